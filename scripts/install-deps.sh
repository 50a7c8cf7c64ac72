#!/usr/bin/env bash
# Installs the Debian packages the build needs (and, with --test, the tests too) when any is
# missing. Uses sudo when not run as root. Does nothing on a machine that has them all.
set -euo pipefail

packages=(build-essential cmake ninja-build)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(pkg-config libgtest-dev libgmock-dev libvterm-dev clang libclang-rt-14-dev)
fi
# The Windows build: the mingw-w64 cross compiler, GoogleTest's sources for its tests, and
# wine to run them.
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-x86-64 googletest wine wine64)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
((${#missing[@]})) || exit 0

if ! command -v apt-get >/dev/null; then
  echo "missing packages: ${missing[*]} (no apt-get here: install them by hand)" >&2
  exit 1
fi
sudo=()
((EUID == 0)) || sudo=(sudo)
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
