#!/usr/bin/env bash
# make install and make uninstall: puts a build's program, manual page, documents and examples
# under PREFIX, or removes from PREFIX exactly what installing that build there puts in place.
#
#   scripts/install.sh BUILD_FOLDER PREFIX
#   scripts/install.sh --uninstall BUILD_FOLDER PREFIX
set -euo pipefail
uninstall=false
if [[ ${1:-} == --uninstall ]]; then
  uninstall=true
  shift
fi
build=$1
prefix=$2
# CMake makes the folders on the way with the umask's bits: under umask 022, whatever the
# caller's, everyone may read what is installed.
umask 022

# cmake --install records what it put where in the build folder, which stays its owner's.
manifest=$build/install_manifest.txt
if ! $uninstall; then
  cmake --install "$build" --prefix "$prefix"
  if ((EUID == 0)) && [[ ${SUDO_UID:-0} != 0 && $(stat -c %u -- "$build") == "$SUDO_UID" ]]; then
    chown -- "$SUDO_UID:$SUDO_GID" "$manifest"
  fi
  # Debian's package puts its program in /usr/bin, which comes after /usr/local/bin on PATH.
  package=
  if [[ -e /usr/bin/vexlomar ]] && owner=$(dpkg-query -S /usr/bin/vexlomar 2>/dev/null); then
    package=${owner%%:*}
  fi
  if [[ -n $package && $prefix -ef /usr ]]; then
    cat >&2 <<WARNING
make install: warning: this wrote over the files of the Debian package $package, which dpkg
still counts as its own. Keep one of the two: reinstall the package (sudo apt reinstall
$package) and install elsewhere, or remove the package (sudo apt remove $package) and run
make install again.
WARNING
  elif [[ -n $package ]]; then
    again="sudo make uninstall"
    [[ $prefix == /usr/local ]] || again+=" PREFIX=$(printf '%q' "$prefix")"
    cat >&2 <<WARNING
make install: warning: the Debian package $package is installed as well, so there are two
programs: /usr/bin/vexlomar and $prefix/bin/vexlomar. A shell runs the one whose folder comes
first on PATH (/usr/local/bin before /usr/bin, as Debian sets it), cron's PATH (/usr/bin:/bin)
the package's. Keep one of them: remove the package (sudo apt remove $package), or this install
($again).
WARNING
  fi
  exit 0
fi

# What installing the build puts in place, found by installing it into a scratch folder, then
# removed below PREFIX file by file; of the folders, only those named for the program go, and
# only when nothing else is left in them.
stage=$(mktemp -d)
trap 'rm -rf -- "$stage" "$stage.manifest"' EXIT
# The record of the last real install is kept as it was.
[[ -e $manifest ]] && cp -p -- "$manifest" "$stage.manifest"
cmake --install "$build" --prefix "$stage" >/dev/null
if [[ -e $stage.manifest ]]; then mv -f -- "$stage.manifest" "$manifest"; else rm -f -- "$manifest"; fi
while IFS= read -r -d '' file; do
  rm -fv -- "$prefix/$file"
done < <(find "$stage" -mindepth 1 ! -type d -printf '%P\0')
while IFS= read -r -d '' folder; do
  [[ /$folder/ == */vexlomar/* && -d $prefix/$folder ]] || continue
  if [[ -z $(ls -A -- "$prefix/$folder") ]]; then rmdir -v -- "$prefix/$folder"; fi
done < <(find "$stage" -mindepth 1 -type d -printf '%P\0' | sort -rz)
