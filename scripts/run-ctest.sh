#!/usr/bin/env bash
# Runs a build folder's tests with CTest, then names each skipped test with the reason it gave,
# which CTest itself shows only in its verbose output.
#
#   scripts/run-ctest.sh FOLDER [CTEST_OPTION...]     (JOBS in the environment: parallel tests)
set -uo pipefail
folder=$1
shift
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
ctest --test-dir "$folder" --output-on-failure -j "$jobs" "$@"
status=$?
log=$folder/Testing/Temporary/LastTest.log
if [[ -f $log ]]; then
  # A GoogleTest skip reads "file:line: Skipped", then the message, then "[  SKIPPED ] name".
  skipped=$(awk '
    /^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = ""; inReason = 0; next }
    /: Skipped$/ { inReason = 1; next }
    inReason && /^\[  SKIPPED \]/ { inReason = 0; next }
    inReason { reason = reason (reason == "" ? "" : " ") $0; next }
    /^Skip regular expression found/ { print "  " name ": " (reason == "" ? "(no reason given)" : reason) }
  ' "$log")
  [[ -z $skipped ]] || printf 'Skipped, and why:\n%s\n' "$skipped"
fi
exit "$status"
