#!/usr/bin/env bash
# Tries the README's commands the way a new user would, on a new Debian machine: a minimal root
# of the given Debian release (this machine's own when none is given), made with mmdebstrap from
# this machine's package sources (their release names changed to the one asked for), holding
# only apt, git, make, sudo, passwd and ca-certificates, and a clone of this checkout's HEAD (the
# commit, not the work tree). In it, stage by stage:
#
#   as root, in /root/p (mode 0700):   make demo, make test, make package (checked with
#                                      lintian), then the package installed with apt, its
#                                      program run on a copy of the example board, and its
#                                      manual page read with man
#   as an ordinary user, umask 077,    make demo, make test-release, and the installed program
#   in a folder whose path of over     and manual page again; the two makes with dpkg's and
#   200 characters holds a blank, an   apt's commands hidden from PATH (so the tools alone are
#   apostrophe and non-ASCII letters:  what they may rely on), then make demo with cmake
#                                      hidden as well, which must fail with one line naming it
#
#   scripts/fresh-machine-check.sh [RELEASE]     (as root; RELEASE a code name: bookworm, trixie)
#
# Environment: FRESH_WORK_DIR (default /var/tmp) holds the new root for the time of the check;
# FRESH_KEEP=1 leaves it there for a look afterwards; FRESH_FUZZ_SECONDS (default 5) is each
# fuzz target's time inside `make test` there; FRESH_MINUTES (default 40) bounds the whole
# check; VEXLOMAR_WERROR=1 is passed on to the builds inside, which then fail on any compiler
# warning. Every stage has a time limit of its own as well, and its output goes to a log: a
# stage that fails is named, with its log's last lines, and the check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

fail() {
  echo "fresh-machine check: $*" >&2
  exit 1
}

((EUID == 0)) || fail "cannot run: it must run as root (it builds a Debian root with mmdebstrap and enters it with chroot)"
for tool in git chroot mount umount timeout; do
  command -v "$tool" >/dev/null || fail "cannot run: $tool is missing"
done
if ! command -v mmdebstrap >/dev/null; then
  if command -v apt-get >/dev/null; then scripts/install-deps.sh --fresh-check || true; fi
  command -v mmdebstrap >/dev/null || fail "cannot run: mmdebstrap is missing and could not be installed"
fi

host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $host_suite ]] || fail "cannot run: /etc/os-release names no release code name"
suite=${1:-$host_suite}
[[ $suite =~ ^[a-z]+$ ]] || fail "cannot run: '$suite' is not a release code name"
sources=()
if [[ -f /etc/apt/sources.list ]] && grep -q '^[[:space:]]*deb' /etc/apt/sources.list; then
  sources+=(/etc/apt/sources.list)
fi
for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f $file ]] && sources+=("$file")
done
((${#sources[@]})) || fail "cannot run: this machine has no apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d/)"

base=${FRESH_WORK_DIR:-/var/tmp}
# The clean-up matches mount points by path, so the folder's name is kept plain.
[[ $base =~ ^/[A-Za-z0-9._/-]*$ ]] || fail "cannot run: FRESH_WORK_DIR must be an absolute path of letters, digits, '.', '_', '-' and '/'"
free_kib=$(df -Pk -- "$base" | awk 'NR == 2 { print $4 }')
((free_kib > 4 * 1024 * 1024)) || fail "cannot run: less than 4 GiB free in $base"
deadline=$((SECONDS + ${FRESH_MINUTES:-40} * 60))
work=$(mktemp -d "$base/vexlomar-fresh.XXXXXX")
root=$work/root
logs=$work/logs
mkdir -p "$logs"
# Another release's root comes from the same mirrors under that release's names (bookworm,
# bookworm-updates and bookworm-security become trixie, trixie-updates and trixie-security).
if [[ $suite != "$host_suite" ]]; then
  mkdir "$work/sources"
  renamed=()
  for file in "${sources[@]}"; do
    copy=$work/sources/$(basename -- "$file")
    sed "s/\\b$host_suite\\b/$suite/g" -- "$file" >"$copy"
    renamed+=("$copy")
  done
  sources=("${renamed[@]}")
fi

# ---------------------------------------------------------------------------------------------
# Clean-up, on every way out: end what still runs inside the root, unmount what this script
# mounted, and only then remove the root (never through a mount that is still there).

mounted_below() {
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo
}

end_processes_inside() {
  local link pid
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    [[ $pid == "$$" ]] && continue
    if [[ $(readlink "$link" 2>/dev/null) == "$root" ]]; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
}

clean_up() {
  local status=$?
  trap - EXIT INT TERM HUP
  [[ -z $stage_pid ]] || kill -KILL -- -"$stage_pid" 2>/dev/null || true
  end_processes_inside
  # /proc and /dev, and whatever mmdebstrap had mounted if it was stopped half-way: the
  # deepest first.
  local point
  while read -r point; do
    umount -- "$point" 2>/dev/null || { sleep 1; umount -- "$point" 2>/dev/null; } || umount -l -- "$point" || true
  done < <(mounted_below | sort -r)
  if [[ -n $(mounted_below) ]]; then
    echo "fresh-machine check: still mounted, so $work is left in place:" >&2
    mounted_below >&2
    ((status)) || status=1
  elif [[ ${FRESH_KEEP:-} == 1 ]]; then
    echo "fresh-machine check: the root is kept in $root, the logs in $logs"
  else
    rm -rf --one-file-system -- "$work"
  fi
  exit "$status"
}
stage_pid=
trap clean_up EXIT
trap 'echo "fresh-machine check: interrupted" >&2; exit 130' INT
trap 'echo "fresh-machine check: terminated" >&2; exit 143' TERM
trap 'echo "fresh-machine check: hung up" >&2; exit 129' HUP

# ---------------------------------------------------------------------------------------------
# Stages.

summary=()
number=0
commit=$(git -C "$repo" rev-parse --short HEAD)

# stage NAME MINUTES COMMAND...: runs the command with its output in a log of its own, within
# its time limit and what is left of the whole check's.
stage() {
  local name=$1 minutes=$2
  shift 2
  number=$((number + 1))
  local log
  log=$logs/$(printf '%02d' "$number")-${name//[^A-Za-z0-9]/-}.log
  local limit=$((minutes * 60)) left=$((deadline - SECONDS))
  ((left < limit)) && limit=$left
  ((limit > 0)) || fail "no time left for stage '$name' (FRESH_MINUTES=${FRESH_MINUTES:-40})"
  echo "fresh-machine check: $name ..."
  local start=$SECONDS status=0
  # The stage runs in a process group of its own, so that the watchdog can end all of it.
  set -m
  ( "$@" ) </dev/null >"$log" 2>&1 &
  stage_pid=$!
  set +m
  ( timeout "$limit" tail --pid="$stage_pid" -f /dev/null ||
      { kill -TERM -- -"$stage_pid"; sleep 20; kill -KILL -- -"$stage_pid"; } ) >/dev/null 2>&1 &
  wait "$stage_pid" || status=$?
  stage_pid=
  local took=$((SECONDS - start))
  if ((status != 0)); then
    end_processes_inside
    local why="exit status $status"
    ((took >= limit)) && why="over its time limit of $limit s"
    summary+=("$(printf '  %-48s FAILED  %5d s' "$name" "$took")")
    printf '%s\n' "fresh-machine check: stage '$name' FAILED ($why, after $took s); the last lines of its log:" >&2
    tail -n 60 -- "$log" | sed 's/^/  | /' >&2
    print_summary >&2
    exit 1
  fi
  summary+=("$(printf '  %-48s ok      %5d s' "$name" "$took")")
  echo "fresh-machine check: $name: ok in $took s"
}

print_summary() {
  echo "fresh-machine check of $commit on Debian $suite, stage by stage:"
  printf '%s\n' "${summary[@]}"
}

# Runs a command inside the root with a clean environment, as a new login would have it.
inside() {
  local user=$1
  shift
  local home=/root
  [[ $user == root ]] || home=/home/$user
  # Warnings as errors for every build inside when the check runs with them.
  local -a environment=(env -i "HOME=$home" "USER=$user" "LOGNAME=$user" SHELL=/bin/bash
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "VEXLOMAR_WERROR=${VEXLOMAR_WERROR:-}")
  if [[ $user == root ]]; then
    chroot "$root" "${environment[@]}" "$@"
  else
    chroot "$root" setpriv "--reuid=$user" "--regid=$user" --init-groups "${environment[@]}" "$@"
  fi
}

build_root() {
  mmdebstrap --variant=apt --include=git,make,sudo,passwd,ca-certificates "$suite" "$root" "${sources[@]}"
  # apt inside the root checks the sources against the keyrings they name; Debian's come with
  # the root, any other source's are copied from this machine.
  local keyring
  while read -r keyring; do
    if [[ -f $keyring && ! -e $root$keyring ]]; then
      mkdir -p -- "$(dirname -- "$root$keyring")"
      cp -- "$keyring" "$root$keyring"
    fi
  done < <(cat -- "${sources[@]}" | sed -n 's/^Signed-By:[[:space:]]*\(\/.*\)$/\1/p; s/.*signed-by=\(\/[^] ]*\).*/\1/p')
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  # Unmounting the copy must not reach back into this machine's own /dev.
  mount --make-rslave "$root/dev"
}

clone_head() {
  git -C "$repo" bundle create "$root/srv/head.bundle" HEAD
  chmod 0644 "$root/srv/head.bundle"
  inside root git -c advice.detachedHead=false clone /srv/head.bundle /root/p
  inside root git -C /root/p log -1 --format='cloned %H %s'
}

# make demo's output: the screen's report, and no more than a few lines before its first one.
check_demo_output() {
  grep -q '^Wrote record 1 to bullet1\.asc\.' "$1" || { echo "the demo showed no report"; return 1; }
  local before
  before=$(awk '/^Quorvane Tags/ { print NR - 1; exit }' "$1")
  ((${before:-999} <= 12)) || { echo "${before:-all the} lines of output before the demo's screen"; return 1; }
}

root_demo() {
  inside root bash -c 'cd /root/p && make demo' | tee "$work/root-demo.out"
  check_demo_output "$work/root-demo.out"
  # Only the program's build packages, and only the program.
  if inside root dpkg-query -W -f='${Status}\n' libgtest-dev 2>/dev/null | grep -q 'ok installed'; then
    echo "make demo installed the test packages"
    return 1
  fi
  inside root grep -qx 'VEXLOMAR_TESTS:BOOL=OFF' /root/p/build/CMakeCache.txt ||
    { echo "make demo configured the test suites"; return 1; }
}

root_test() {
  inside root env "FUZZ_SECONDS=${FRESH_FUZZ_SECONDS:-5}" bash -c 'cd /root/p && make test'
}

root_package() {
  inside root bash -c '
    set -euo pipefail
    cd /root/p
    make package
    deb=$(ls build-package/vexlomar_*.deb)
    dpkg-deb -I "$deb"
    dpkg-deb -c "$deb"
    # Linked as Debian packages are, with the dependencies its libraries give.
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends == *libc6* ]] || { echo "the package does not depend on the C library: ${depends:-nothing}"; exit 1; }
    if dpkg-deb -c "$deb" | awk "\$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)\$/ || \$2 != \"root/root\"" | grep .; then
      echo "entries above are not root-owned with the usual modes"; exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian
    lintian --fail-on error "$deb"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$PWD/$deb"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends man-db
    [[ $(command -v vexlomar) == /usr/bin/vexlomar ]]
    board=$(mktemp -d)
    cp -R examples/board/. "$board"
    (cd "$board" && vexlomar) | tee "$board.out"
    grep -q "Wrote record 1 to bullet1.asc." "$board.out"
    grep -q "A modem is just a phone" "$board/bullet1.asc"
    rm -rf "$board" "$board.out"
    MANPAGER=cat man vexlomar > /tmp/man.out
    head -n 12 /tmp/man.out
    grep -q "write the next tagline bulletin" /tmp/man.out
    rm /tmp/man.out
  '
}

# Over 200 characters, with a blank, an apostrophe and non-ASCII letters.
user_checkout="/home/tester/o'neil boards/Grüße/$(printf 'a folder with a long name, part %d of 5 ' 1 2 3 4 5)/p"

user_set_up() {
  inside root useradd --create-home --shell /bin/bash tester
  # A home that no one else may enter, as many systems make them.
  inside root chmod 0700 /home/tester
  inside tester bash -c 'umask 077 && mkdir -p -- "$(dirname -- "$1")" &&
    git -c advice.detachedHead=false clone /srv/head.bundle "$1" && ls -ld ~ "$1"' bash "$user_checkout"
}

# Views of the commands on PATH, as links, without those of dpkg and apt (no-packages) and
# without cmake too (no-cmake): a machine with the tools and no Debian package manager.
hide_package_manager() {
  inside root bash -c '
    set -euo pipefail
    for view in no-packages no-cmake; do
      mkdir -p "/opt/$view"
      for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
        for file in "$dir"/*; do
          name=${file##*/}
          case $name in apt | apt-* | dpkg | dpkg-*) continue ;; esac
          [[ $view == no-cmake && $name == cmake ]] && continue
          [[ -e /opt/$view/$name || -L /opt/$view/$name ]] || ln -s -- "$file" "/opt/$view/$name"
        done
      done
    done
    PATH=/opt/no-packages
    ! command -v apt-get && ! command -v dpkg-query && ! command -v dpkg && command -v cmake
  '
}

# make, with PATH on one of the views.
user_make() {
  local view=$1
  shift
  inside tester env "PATH=/opt/$view" bash -c 'umask 077 && cd -- "$1" && shift && make "$@"' bash "$user_checkout" "$@"
}

user_demo() {
  user_make no-packages demo | tee "$work/user-demo.out"
  check_demo_output "$work/user-demo.out"
}

user_test_release() {
  user_make no-packages test-release
}

user_without_cmake() {
  local status=0
  user_make no-cmake demo BUILD=build-without-cmake >"$work/no-cmake.out" 2>&1 || status=$?
  cat -- "$work/no-cmake.out"
  ((status != 0)) || { echo "make demo went on without cmake"; return 1; }
  # Its own line, and make's line naming the target that failed.
  [[ $(grep -c '^install-deps: missing cmake 3.25 or later[ ,;(]' "$work/no-cmake.out") == 1 ]] ||
    { echo "no line names cmake as missing"; return 1; }
  (($(grep -vc '^make: \*\*\*' "$work/no-cmake.out") == 1)) || { echo "more than the one line"; return 1; }
}

user_installed() {
  inside tester bash -c '
    set -euo pipefail
    umask 077
    board=~/board
    cp -R "$1/examples/board" "$board"
    (cd "$board" && vexlomar) | tee ~/run.out
    grep -q "Wrote record 1 to bullet1.asc." ~/run.out
    MANPAGER=cat man vexlomar > ~/man.out
    grep -q "write the next tagline bulletin" ~/man.out
  ' bash "$user_checkout"
}

echo "fresh-machine check of $commit in $work (Debian $suite, from ${sources[*]})"
stage "build a minimal Debian root (mmdebstrap)" 15 build_root
stage "clone HEAD into /root/p" 2 clone_head
stage "root: make demo" 15 root_demo
stage "root: make test" 30 root_test
stage "root: make package, install it with apt, run it" 10 root_package
stage "user: clone HEAD, umask 077, unusual path" 2 user_set_up
stage "hide dpkg and apt from PATH" 2 hide_package_manager
stage "user: make demo, without dpkg and apt" 10 user_demo
stage "user: make test-release, without dpkg and apt" 15 user_test_release
stage "user: make demo without cmake names it" 2 user_without_cmake
stage "user: the installed program and its manual page" 2 user_installed
print_summary
