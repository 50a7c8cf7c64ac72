#!/usr/bin/env bash
# Checks that the tools a step uses are there, by asking the tools themselves (a compiler
# builds a small program, cmake tells its version, pkg-config finds the libraries), and does
# nothing more when they are. What is missing is installed with apt-get on Debian and its
# derivatives; anywhere else, or where apt-get is not on PATH, the script names what is
# missing, with the packages of the common distributions, and stops without trying.
#
#   scripts/install-deps.sh [--test] [--package] [--fresh-check] [--cross] [--windows] [--bench] [--format]
#
#   (always)       a C++20 compiler that links static programs, cmake 3.25 or later, ninja:
#                  the program alone (make demo, install, package)
#   --test         pkg-config, GoogleTest and GoogleMock, libvterm, the compiler's address and
#                  undefined-behaviour sanitizers, clang with its fuzzer and sanitizer
#                  runtimes, tmux, screen, infocmp and the terminal descriptions of
#                  ncurses-term, systemd-analyze (it checks the example unit files), strace
#                  (it fails the program's calls), setpriv (it runs the program as node
#                  accounts), setfacl and an exFAT file system through FUSE (a shared board's
#                  ACLs, a board on exFAT): the test suites, the sanitizer build and the fuzz
#                  targets
#   --package      file: make package (CPack reads the program's libraries with it)
#   --fresh-check  mmdebstrap: the new-machine check that CI runs (scripts/fresh-machine-check.sh)
#   --cross        the s390x, armhf and arm64 cross compilers, qemu-user, GoogleTest's
#                  sources: make test-cross
#   --windows      the mingw-w64 cross compiler, GoogleTest's sources, wine: make windows,
#                  make test-windows
#   --bench        hyperfine, python3, GNU time: make bench (scripts/benchmark.sh)
#   --format       clang-format: make format, make format-check (scripts/format.sh)
#
# DEPS=0 in the environment skips every check (make demo DEPS=0). CXX names the compiler to
# check, as it names the one CMake takes. On Debian, apt-get runs through sudo when not run
# as root; its output goes to a log that is shown only when the install fails.
set -euo pipefail

[[ ${DEPS:-1} == 0 ]] && exit 0

want_test=0 want_package=0 want_fresh=0 want_cross=0 want_windows=0 want_bench=0 want_format=0
for option in "$@"; do
  case $option in
    --test) want_test=1 ;;
    --package) want_package=1 ;;
    --fresh-check) want_fresh=1 ;;
    --cross) want_cross=1 ;;
    --windows) want_windows=1 ;;
    --bench) want_bench=1 ;;
    --format) want_format=1 ;;
    *) echo "install-deps: unknown option $option" >&2; exit 2 ;;
  esac
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlomar-install-deps.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT

# ---------------------------------------------------------------------------------------------
# The checks: each says whether one thing is there.

has() { command -v "$1" >/dev/null 2>&1; }

# The compiler CMake would take; asked again after an install.
pick_cxx() {
  cxx=${CXX:-}
  [[ -n $cxx ]] && return
  local candidate
  for candidate in c++ g++ clang++; do
    if has "$candidate"; then cxx=$candidate; return; fi
  done
}
pick_cxx

# probe NAME COMPILER FLAGS...: whether the compiler builds and links the source of that
# name; started early in the background (started_probe), its answer waited for when asked.
probe() {
  local name=$1 compiler=$2
  shift 2
  if [[ -f $scratch/$name.status ]]; then
    return "$(cat -- "$scratch/$name.status")"
  fi
  # A compiler given with options of its own ("g++ -m32"), as CMake takes one from CXX.
  local -a command
  read -r -a command <<<"$compiler"
  ((${#command[@]})) && has "${command[0]}" &&
    "${command[@]}" "$@" -o "$scratch/$name" "$scratch/$name.cpp" >"$scratch/$name.log" 2>&1
}
started_probe() {
  local name=$1
  ( status=0; probe "$@" || status=$?; echo "$status" >"$scratch/$name.status.new" &&
    mv -- "$scratch/$name.status.new" "$scratch/$name.status" ) &
}
cat >"$scratch/cxx20.cpp" <<'CPP'
#include <bit>
#include <compare>
#include <concepts>
#include <span>
#include <string>
struct Point { int x; int y; auto operator<=>(const Point&) const = default; };
int main() {
  std::string text = "ab";
  return std::countr_zero(2u) - static_cast<int>(std::span(text).size()) + 1 + (Point{1, 2} < Point{1, 3} ? 0 : 1);
}
CPP
cp "$scratch/cxx20.cpp" "$scratch/sanitized.cpp"
cat >"$scratch/fuzzer.cpp" <<'CPP'
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
CPP

cxx_flags=(-std=c++20 -static)
sanitizer_flags=(-std=c++20 -fsanitize=address,undefined)
fuzzer_flags=(-fsanitize=fuzzer,address,undefined)
check_cxx() { probe cxx20 "$cxx" "${cxx_flags[@]}"; }
check_cmake() {
  local version
  version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
  [[ -n $version ]] || return 1
  read -r major minor <<<"$version"
  ((major > 3 || (major == 3 && minor >= 25)))
}
# CMake's Ninja generator takes any of these names.
check_ninja() { has ninja || has ninja-build || has samu; }
check_pkg_config() { has pkg-config; }
check_gtest() { has pkg-config && pkg-config --exists gtest gtest_main gmock; }
check_vterm() { has pkg-config && pkg-config --exists vterm; }
check_sanitizers() { probe sanitized "$cxx" "${sanitizer_flags[@]}"; }
check_clang() { probe fuzzer clang++ "${fuzzer_flags[@]}"; }
check_tmux() { has tmux; }
check_screen() { has screen; }
check_infocmp() { has infocmp; }
# Descriptions that only the larger collection holds.
check_terminfo() { has infocmp && infocmp st-256color >/dev/null 2>&1 && infocmp putty-256color >/dev/null 2>&1; }
# The example unit files' test asks for it by this path.
check_systemd_analyze() { [[ -x /usr/bin/systemd-analyze ]]; }
check_clang_format() { has clang-format; }
# The tests look for these where Debian puts them.
check_strace() { [[ -x /usr/bin/strace || -x /bin/strace ]]; }
check_setpriv() { [[ -x /usr/bin/setpriv ]]; }
check_setfacl() { [[ -x /usr/bin/setfacl || -x /bin/setfacl ]]; }
check_exfat() {
  [[ -x /usr/sbin/mkfs.exfat || -x /sbin/mkfs.exfat ]] && [[ -x /usr/sbin/mount.exfat-fuse || -x /sbin/mount.exfat-fuse ]]
}
check_file() { has file; }
check_mmdebstrap() { has mmdebstrap; }
check_cross() { has s390x-linux-gnu-g++ && has arm-linux-gnueabihf-g++ && has aarch64-linux-gnu-g++; }
check_qemu() { has qemu-s390x-static && has qemu-arm-static && has qemu-aarch64-static; }
check_gtest_sources() { [[ -f /usr/src/googletest/CMakeLists.txt ]]; }
check_mingw() { has x86_64-w64-mingw32-g++-posix; }
check_wine() { has wine && { has wine64 || [[ -x /usr/lib/wine/wine64 ]]; }; }
check_hyperfine() { has hyperfine; }
check_python() { has python3; }
check_time() { [[ -x /usr/bin/time ]]; }

# ---------------------------------------------------------------------------------------------
# What each step needs, and its packages: Debian (apt), Fedora (dnf), Arch (pacman), openSUSE
# (zypper), Alpine (apk); "-" where this list knows of none there.

families=(apt dnf pacman zypper apk)
declare -A family_names=([apt]="Debian and Ubuntu" [dnf]=Fedora [pacman]=Arch [zypper]=openSUSE [apk]=Alpine)
declare -A install_commands=([apt]="apt-get install" [dnf]="dnf install" [pacman]="pacman -S" [zypper]="zypper install" [apk]="apk add")
needs=()
need() { needs+=("$*"); }

need "cxx|a C++20 compiler that links static programs${CXX:+ (CXX=$CXX)}|build-essential|gcc-c++ libstdc++-static glibc-static|gcc|gcc-c++ glibc-devel-static|g++"
need "cmake|cmake 3.25 or later|cmake|cmake|cmake|cmake|cmake"
need "ninja|ninja|ninja-build|ninja-build|ninja|ninja|samurai"
if ((want_test)); then
  need "pkg_config|pkg-config|pkg-config|pkgconf-pkg-config|pkgconf|pkgconf|pkgconf"
  need "gtest|GoogleTest and GoogleMock|libgtest-dev libgmock-dev|gtest-devel gmock-devel|gtest|gtest-devel gmock-devel|gtest-dev"
  need "vterm|libvterm|libvterm-dev|libvterm-devel|libvterm|libvterm-devel|libvterm-dev"
  need "sanitizers|the compiler's address and undefined-behaviour sanitizers|build-essential|libasan libubsan|gcc|libasan8 libubsan1|-"
  need "clang|clang with its fuzzer and sanitizer runtimes|clang libclang-rt-dev|clang compiler-rt|clang compiler-rt|clang llvm-compiler-rt|clang compiler-rt"
  need "tmux|tmux|tmux|tmux|tmux|tmux|tmux"
  need "screen|GNU screen|screen|screen|screen|screen|screen"
  need "infocmp|infocmp|ncurses-bin|ncurses|ncurses|ncurses-utils|ncurses"
  need "terminfo|the terminal descriptions of ncurses-term|ncurses-term|ncurses-term|ncurses|terminfo|ncurses-terminfo"
  need "systemd_analyze|systemd-analyze (/usr/bin)|systemd|systemd|systemd|systemd|-"
  need "strace|strace|strace|strace|strace|strace|strace"
  need "setpriv|setpriv (/usr/bin)|util-linux|util-linux|util-linux|util-linux|setpriv"
  need "setfacl|setfacl|acl|acl|acl|acl|acl"
  need "exfat|mkfs.exfat and mount.exfat-fuse|exfatprogs exfat-fuse|exfatprogs fuse-exfat|exfatprogs -|exfatprogs fuse-exfat|exfatprogs fuse-exfat"
fi
((want_package)) && need "file|file|file|file|file|file|file"
((want_fresh)) && need "mmdebstrap|mmdebstrap|mmdebstrap|mmdebstrap|mmdebstrap|-|-"
if ((want_cross)); then
  need "cross|the s390x, armhf and arm64 cross compilers|g++-s390x-linux-gnu g++-arm-linux-gnueabihf g++-aarch64-linux-gnu|-|-|-|-"
  need "qemu|qemu-user (qemu-s390x-static, qemu-arm-static, qemu-aarch64-static)|qemu-user-static|-|-|-|-"
fi
((want_cross || want_windows)) && need "gtest_sources|GoogleTest's sources in /usr/src/googletest|googletest|-|-|-|-"
if ((want_windows)); then
  need "mingw|the mingw-w64 cross compiler (posix threads)|g++-mingw-w64-x86-64|-|-|-|-"
  need "wine|wine, with its 64-bit loader|wine wine64|-|-|-|-"
fi
((want_format)) && need "clang_format|clang-format|clang-format|clang-tools-extra|clang|clang-tools|clang-extra-tools"
if ((want_bench)); then
  need "hyperfine|hyperfine|hyperfine|hyperfine|hyperfine|hyperfine|hyperfine"
  need "python|python3|python3|python3|python|python3|python3"
  need "time|GNU time (/usr/bin/time)|time|time|time|time|-"
fi

# Sets missing (the descriptions), packages and unpackaged (each family's, as " name name").
find_missing() {
  missing=()
  packages=() unpackaged=()
  local entry key description names index name
  local -a per_family
  for entry in "${needs[@]}"; do
    IFS='|' read -r key description names <<<"$entry"
    "check_$key" && continue
    missing+=("$description")
    IFS='|' read -r -a per_family <<<"$names"
    for index in "${!families[@]}"; do
      for name in ${per_family[$index]:--}; do
        if [[ $name == - ]]; then
          unpackaged[${families[$index]}]+="; $description"
        elif [[ " ${packages[${families[$index]}]:-} " != *" $name "* ]]; then
          packages[${families[$index]}]+=" $name"
        fi
      done
    done
  done
}
declare -a missing
declare -A packages unpackaged
# The compilers' probes take the longest: all at once.
started_probe cxx20 "$cxx" "${cxx_flags[@]}"
if ((want_test)); then
  started_probe sanitized "$cxx" "${sanitizer_flags[@]}"
  started_probe fuzzer clang++ "${fuzzer_flags[@]}"
fi
wait
find_missing
((${#missing[@]})) || exit 0

# ---------------------------------------------------------------------------------------------
# Installing on Debian and its derivatives; naming the packages anywhere else.

# The family of this system, from the ID and ID_LIKE of /etc/os-release.
family=
if [[ -r /etc/os-release ]]; then
  ids=" $(sed -n 's/^\(ID\|ID_LIKE\)=//p' /etc/os-release | tr -d '"' | tr '\n' ' ') "
  case $ids in
    *" debian "* | *" ubuntu "*) family=apt ;;
    *" fedora "* | *" rhel "* | *" centos "*) family=dnf ;;
    *" arch "*) family=pacman ;;
    *" suse "* | *" opensuse "* | *opensuse-*) family=zypper ;;
    *" alpine "*) family=apk ;;
  esac
fi
list() {
  local text=${missing[0]} item
  for item in "${missing[@]:1}"; do text+=", $item"; done
  echo "$text"
}
# A family's packages, and what it has none for.
packages_of() {
  echo "${packages[$1]:- (none)}${unpackaged[$1]:+ (no package known for${unpackaged[$1]#;})}"
}
hint="then run this again (or skip this check with DEPS=0)"

if [[ $family != apt ]] || ! has apt-get; then
  if [[ -n $family && $family != apt ]]; then
    echo "install-deps: missing $(list); install with: ${install_commands[$family]}$(packages_of "$family"); $hint" >&2
  elif [[ $family == apt ]]; then
    echo "install-deps: missing $(list) (Debian's packages:$(packages_of apt)), and there is no apt-get here: install them another way, $hint" >&2
  else
    line="install-deps: missing $(list); the packages:"
    for each in "${families[@]}"; do line+=" ${family_names[$each]}:$(packages_of "$each");"; done
    echo "$line $hint" >&2
  fi
  exit 1
fi

read -r -a apt_packages <<<"${packages[apt]}"
sudo=()
if ((EUID != 0)); then
  if ! has sudo; then
    echo "install-deps: missing $(list): not root and no sudo here, so install${packages[apt]} as root" >&2
    exit 1
  fi
  sudo=(sudo)
  # Asked before apt's output goes to the log, so that a password prompt is seen.
  sudo -v
fi
echo "installing with apt-get: ${apt_packages[*]}"
log=$(mktemp "${TMPDIR:-/tmp}/vexlomar-install-deps.XXXXXX")
if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
       "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${apt_packages[@]}"
     } </dev/null >"$log" 2>&1; then
  echo "installing ${apt_packages[*]} failed; the last lines of apt-get's output (all of it in $log):" >&2
  tail -n 30 -- "$log" >&2
  exit 1
fi
rm -f -- "$log"
echo "installed: ${apt_packages[*]}"
# A package may be there and still not be enough (an older release's cmake).
rm -f -- "$scratch"/*.status
pick_cxx
find_missing
if ((${#missing[@]})); then
  echo "install-deps: still missing after the install: $(list)" >&2
  exit 1
fi
