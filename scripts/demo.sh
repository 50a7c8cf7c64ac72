#!/usr/bin/env bash
# Runs the program on a copy of the example board, then shows the bulletin it wrote. The copy
# is made once, so repeated runs rotate through its taglines.
#
#   scripts/demo.sh PROGRAM BOARD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath -- "$1")
board=$2
[[ -d $board ]] || cp -R -- examples/board "$board"
status=0
(cd -- "$board" && exec "$program") || status=$?
echo "--- $board/bullet1.asc ---"
cat -- "$board/bullet1.asc"
exit "$status"
