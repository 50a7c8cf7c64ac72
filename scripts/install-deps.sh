#!/usr/bin/env bash
# Installs the Debian packages that are missing for the build and, with the options, for more:
#
#   scripts/install-deps.sh [--test] [--package] [--fresh-check] [--cross] [--windows] [--bench] [--format]
#
#   (always)       build-essential cmake ninja-build: the program alone (make demo, install, package)
#   --test         pkg-config libgtest-dev libgmock-dev libvterm-dev clang libclang-rt-dev tmux screen
#                  systemd (its systemd-analyze checks the example unit files):
#                  the test suites, the sanitizer build and the fuzz targets (make test)
#   --package      file: make package (CPack reads the program's libraries with it)
#   --fresh-check  mmdebstrap: the new-machine check that CI runs (scripts/fresh-machine-check.sh)
#   --cross        g++-s390x-linux-gnu g++-arm-linux-gnueabihf qemu-user-static googletest:
#                  make test-cross
#   --windows      g++-mingw-w64-x86-64 googletest wine wine64: make windows, make test-windows
#   --bench        hyperfine python3 time: make bench (scripts/benchmark.sh)
#   --format       clang-format: make format, make format-check (scripts/format.sh)
#
# Uses sudo when not run as root. Does nothing on a machine that has them all. apt's own output
# goes to a log that is shown only when the install fails.
set -euo pipefail

packages=(build-essential cmake ninja-build)
for option in "$@"; do
  case $option in
    --test) packages+=(pkg-config libgtest-dev libgmock-dev libvterm-dev clang libclang-rt-dev tmux screen systemd) ;;
    # make test-cross: cross compilers, qemu-user, and GoogleTest's sources to build for the target.
    --cross) packages+=(g++-s390x-linux-gnu g++-arm-linux-gnueabihf qemu-user-static googletest) ;;
    --package) packages+=(file) ;;
    --fresh-check) packages+=(mmdebstrap) ;;
    --bench) packages+=(hyperfine python3 time) ;;
    --format) packages+=(clang-format) ;;
    # make windows, make test-windows: the mingw-w64 cross compiler, GoogleTest's sources for
    # its tests, and wine to run them.
    --windows) packages+=(g++-mingw-w64-x86-64 googletest wine wine64) ;;
    *) echo "install-deps: unknown option $option" >&2; exit 2 ;;
  esac
done

# A package counts as there when it is installed or when an installed package provides it
# (as a newer release may have another package take over a name).
declare -A present=()
while read -r name; do
  [[ -n $name ]] && present[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null | awk -F'|' '
  $1 ~ /^.i/ {
    print $2
    count = split($3, provided, /, */)
    for (i = 1; i <= count; i++) { sub(/[ (].*/, "", provided[i]); print provided[i] }
  }')
missing=()
for package in "${packages[@]}"; do
  [[ -n ${present[$package]:-} ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

if ! command -v apt-get >/dev/null; then
  echo "missing packages: ${missing[*]} (no apt-get here: install them by hand)" >&2
  exit 1
fi
sudo=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "missing packages: ${missing[*]} (not root and no sudo here: install them as root)" >&2
    exit 1
  fi
  sudo=(sudo)
  # Asked before apt's output goes to the log, so that a password prompt is seen.
  sudo -v
fi
echo "installing with apt-get: ${missing[*]}"
log=$(mktemp "${TMPDIR:-/tmp}/vexlomar-install-deps.XXXXXX")
if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
       "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
     } </dev/null >"$log" 2>&1; then
  echo "installing ${missing[*]} failed; the last lines of apt-get's output (all of it in $log):" >&2
  tail -n 30 -- "$log" >&2
  exit 1
fi
rm -f -- "$log"
echo "installed: ${missing[*]}"
