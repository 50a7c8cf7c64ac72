#!/usr/bin/env bash
# Configures and builds one build folder with Ninja, keeping CMake's and the compiler's
# output in FOLDER/build.log: a short line when all went well (and any warnings), the log's
# last lines when it did not.
#
#   scripts/build.sh FOLDER [CMAKE_OPTION...]     (JOBS in the environment: parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p -- "$folder"
log=$folder/build.log
# CI sets VEXLOMAR_WERROR=1: every warning fails its build.
werror=-DVEXLOMAR_WERROR=OFF
[[ ${VEXLOMAR_WERROR:-} == 1 ]] && werror=-DVEXLOMAR_WERROR=ON
start=$SECONDS
# Not `if ! { ...; } >"$log"`: bash takes a log it cannot open for a success there.
if { cmake -S . -B "$folder" -G Ninja "$werror" "$@" && cmake --build "$folder" -j "$jobs"; } >"$log" 2>&1; then
  :
else
  echo "building in $folder failed; the last lines of $log:" >&2
  tail -n 40 -- "$log" >&2
  exit 1
fi
if grep -q 'warning:' -- "$log"; then
  echo "warnings while building in $folder:" >&2
  grep -A4 'warning:' -- "$log" >&2
fi
echo "built $folder in $((SECONDS - start)) s (log: $log)"
