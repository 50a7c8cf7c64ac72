#!/usr/bin/env bash
# Other processors: cross-builds the program and the unit tests for s390x (big-endian), armhf
# (32 bits, long double no wider than double) and arm64 (NEON), runs the unit tests under
# qemu-user, then runs the program over board cases under qemu and natively and compares
# exit status, standard output and every file the runs leave, byte for byte.
#
#   scripts/test-cross.sh [NATIVE_BINARY]      (default build/vexlomar)
#
# Needs what `scripts/install-deps.sh --cross` installs. Builds into build-cross-<target>
# (CROSS_BUILD_PREFIX), JOBS jobs at a time; boards go to a scratch directory removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

native=$(realpath "${1:-build/vexlomar}")
prefix=$(realpath -m "${CROSS_BUILD_PREFIX:-build-cross}")
targets=(s390x-linux-gnu arm-linux-gnueabihf aarch64-linux-gnu)
declare -A emulators=([s390x-linux-gnu]=qemu-s390x-static [arm-linux-gnueabihf]=qemu-arm-static
  [aarch64-linux-gnu]=qemu-aarch64-static)

[[ -x "$native" ]] || { echo "no native program at $native (make build)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for target in "${targets[@]}"; do
  echo "=== $target: build (${SECONDS} s)"
  # The native build's optimisation, without its debugging information, which only costs time.
  scripts/build.sh "$prefix-$target" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$target.cmake"
  echo "=== $target: unit tests under ${emulators[$target]} (${SECONDS} s)"
  # In one process: under qemu, starting one for each test costs more than the tests.
  "${emulators[$target]}" "$prefix-$target/tests/vexlomar_unit_tests" --gtest_brief=1
done

# --- Board cases --------------------------------------------------------------------------
# Each case function fills the board directory it is given; every case is run a few times in
# a row, so that a counter and a bulletin written by one architecture's run are what its next
# run reads.

lines() { printf '%s\r\n' "$@"; }
config() {  # dir name colour sysop bbs data pause
  lines "$1" "$2" "$3" "$4" "$5" "$6" "$7"
}
# The little-endian bytes of a few counters.
counter() {
  case "$1" in
    1) printf '\x00\x00\x80\x3f' ;; 1.5) printf '\x00\x00\xc0\x3f' ;; 0) printf '\x00\x00\x00\x00' ;;
    -3) printf '\x00\x00\x40\xc0' ;; 0.1) printf '\xcd\xcc\xcc\x3d' ;; 5) printf '\x00\x00\xa0\x40' ;;
    63) printf '\x00\x00\x7c\x42' ;; 64) printf '\x00\x00\x80\x42' ;; 65) printf '\x00\x00\x82\x42' ;;
    1000) printf '\x00\x00\x7a\x44' ;; 2999) printf '\x00\x70\x3b\x45' ;; 3001) printf '\x00\x90\x3b\x45' ;;
    1e8) printf '\x20\xbc\xbe\x4c' ;; 16777217) printf '\x00\x00\x80\x4b' ;;
    *) echo "no bytes for counter $1" >&2; exit 1 ;;
  esac
}
# 3,000 taglines of every length from 1 to 150 bytes, some with a lone LF, an LF CR pair, a
# NUL or a lone CR inside, so that the line counting meets every kind of line end at every
# place in its 64-byte steps; then the ending empty line.
dense_list() {
  local i text
  for ((i = 1; i <= 3000; i++)); do
    printf -v text '%-*s' $((i % 150 + 1)) "L$i"
    case $((i % 7)) in
      1) text="${text:0:3}"$'\n'"${text:3}" ;;
      2) text="${text:0:2}"$'\n\r'"${text:2}" ;;
      3) text="${text}"$'\x00'"x" ;;
      4) text="${text}"$'\r'"CR" ;;
    esac
    printf '%s\r\n' "$text"
  done
  printf '\r\n'
}
taglines=("A modem is just a phone that learned to sing." "Second line" "Third # line" "Fourth & last" "")

case_ordinary() { config "" bullet1 5 Bob "The Board" "" "" >"$1/vexlomar.cfg"; lines "${taglines[@]}" >"$1/VEXLOMAR.DAT"; }
case_random_colour() { case_ordinary "$1"; config "" bullet1 R Bob "The Board" "" "" >"$1/vexlomar.cfg"; }
case_picture_marks() {
  config "" Bull 7 "Sys Op  " "Board" "" "^P" >"$1/vexlomar.cfg"
  lines "Costs \$\$## and **# to .# call" "a \\  \\ b & c ! d" "x ###.## y" "_# kept" "" >"$1/VEXLOMAR.DAT"
}
case_fraction() { case_ordinary "$1"; counter 1.5 >"$1/tagpos.dat"; }
case_tenth() { case_ordinary "$1"; counter 0.1 >"$1/tagpos.dat"; }
case_negative() { case_ordinary "$1"; counter -3 >"$1/tagpos.dat"; }
case_huge() { case_ordinary "$1"; counter 1e8 >"$1/tagpos.dat"; }
case_unrepresentable() { case_ordinary "$1"; counter 16777217 >"$1/tagpos.dat"; }
case_no_name() { config "" "" 5 Bob "The Board" "" "" >"$1/vexlomar.cfg"; lines A "" >"$1/VEXLOMAR.DAT"; }
case_no_list_long_name() {
  config "" "$(printf 'n%.0s' {1..60})" 5 Bob "The Board" "" "" >"$1/vexlomar.cfg"
  counter 1.5 >"$1/tagpos.dat"
}
case_dense() {  # counter at $2
  config "" bullet1 3 Bob "The Board" "" "" >"$1/vexlomar.cfg"
  [[ -f "$scratch/dense.lst" ]] || dense_list >"$scratch/dense.lst"
  cp "$scratch/dense.lst" "$1/VEXLOMAR.DAT"
  counter "$2" >"$1/tagpos.dat"
}
case_other_list_and_directory() {
  mkdir "$1/Misc"
  config "misc/" bull 9 Bob "The Board" "other.lst" "%P" >"$1/VexLomar.Cfg"
  lines "unused" "" >"$1/vexlomar.dat"
  lines "One" "Two" "" >"$1/Other.Lst"
  printf 'old' >"$1/Misc/BULL.ASC"
}
case_crowded() {
  case_ordinary "$1"
  local i
  for ((i = 0; i < 2000; i++)); do : >"$1/upload $i.zip"; done
  : >"$1/TAGPOS.DATX"  # the same 8.3 form as the counter, after it in byte order
}
case_no_ending_line() { config "" bullet1 5 Bob "The Board" "" "" >"$1/vexlomar.cfg"; lines A B >"$1/VEXLOMAR.DAT"; }
case_end_mark() { config "" bullet1 5 Bob "The Board" "" "" >"$1/vexlomar.cfg"; printf 'A\r\nB\r\n\x1aC\r\n\r\n' >"$1/VEXLOMAR.DAT"; }
case_bad_name() { config "" bulletin1 5 Bob "The Board" "" "" >"$1/vexlomar.cfg"; lines A "" >"$1/VEXLOMAR.DAT"; }
case_read_only_counter() { case_ordinary "$1"; counter 5 >"$1/tagpos.dat"; chmod 0444 "$1/tagpos.dat"; }
case_set_up() { lines "Hello" "World" "" >"$1/VEXLOMAR.DAT"; }
answers_set_up=$'\rbullet2\r3\rSys Op\rThe Board\r\r%P\r'

cases=(ordinary random_colour picture_marks fraction tenth negative huge unrepresentable no_name
       no_list_long_name "dense 1" "dense 63" "dense 64" "dense 65" "dense 1000" "dense 2999" "dense 3001"
       other_list_and_directory crowded no_ending_line end_mark bad_name read_only_counter set_up)
runs=3

# One run of a program in a board: exit status and standard output into the board's record
# beside it. A session of its own, so that the program finds no terminal to draw on.
run_in() {
  local board=$1 record=$2 keys=$3
  shift 3
  local status=0
  printf '%s' "$keys" >"$record.in"
  (cd "$board" && setsid -w "$@" <"$record.in" >"$record.out" 2>"$record.err") || status=$?
  echo "$status" >"$record.status"
}

failures=0
compared=0
for target in "${targets[@]}"; do
  cross=("${emulators[$target]}" "$prefix-$target/vexlomar")
  echo "=== $target: ${#cases[@]} board cases, $runs runs each, against the native build (${SECONDS} s)"
  for entry in "${cases[@]}"; do
    read -r name argument <<<"$entry"
    keys=""
    [[ "$name" == set_up ]] && keys=$answers_set_up
    for side in native cross; do
      mkdir -p "$scratch/$side/board" "$scratch/$side/records"
      "case_$name" "$scratch/$side/board" ${argument:+"$argument"}
    done
    for ((run = 1; run <= runs; run++)); do
      run_in "$scratch/native/board" "$scratch/native/records/$run" "$keys" "$native"
      run_in "$scratch/cross/board" "$scratch/cross/records/$run" "$keys" "${cross[@]}"
      if ! diff -r "$scratch/native" "$scratch/cross" >"$scratch/diff" 2>&1; then
        echo "DIFFERS: $target, case $entry, run $run"
        head -n 20 "$scratch/diff"
        failures=$((failures + 1))
        break
      fi
      compared=$((compared + 1))
    done
    chmod -R u+w "$scratch/native" "$scratch/cross"
    rm -rf "$scratch/native" "$scratch/cross"
  done
done

echo "=== done (${SECONDS} s)"
echo "cross: $compared passed, $failures failed"
((failures == 0))
