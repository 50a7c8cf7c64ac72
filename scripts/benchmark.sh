#!/usr/bin/env bash
# Times a full run with the counter at the last tagline of long lists, side by side with
# `cat` and `sed` on the same list, and reports the ratios and the run's peak memory. Then
# times a run in a board directory crowded with other files, side by side with `ls -f` of it.
#
#   scripts/benchmark.sh [BINARY] [SIZES...]      (defaults: build/vexlomar, 1000 100000 1000000 10000000)
#   CROWDED="0 1000 10000 100000"                  other files in the crowded boards ("" for none)
#
# Needs hyperfine, python3 and GNU time (/usr/bin/time, for the peak memory). Lists are generated under $BENCH_DIR (default /tmp/vexlomar-bench).
set -euo pipefail

binary=$(realpath "${1:-build/vexlomar}")
shift || true
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 100000 1000000 10000000)
work=${BENCH_DIR:-/tmp/vexlomar-bench}
mkdir -p "$work"
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }

printf '%10s %10s %10s %10s %12s %12s %10s\n' lines run_ms cat_ms sed_ms run/cat sed/run peak_KiB
for n in "${sizes[@]}"; do
  board="$work/board-$n"
  mkdir -p "$board"
  if [[ ! -f "$board/VEXLOMAR.DAT" ]]; then
    python3 - "$board/VEXLOMAR.DAT" "$n" <<'PY'
import random, sys
path, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(n)
words = "modem caller sysop upload bulletin board door game node baud line file echo mail net".split()
with open(path, "wb", buffering=1 << 20) as out:
    for i in range(n):
        text = f"{i + 1}"
        while len(text) < 70:
            text += " " + rng.choice(words)
        text = text[: rng.randint(30, 70)]
        out.write(text.encode() + b"\r\n")
    out.write(b"\r\n")
PY
  fi
  printf '\r\nbullet1\r\n5\r\nBench\r\nBench Board\r\n\r\n\r\n' > "$board/vexlomar.cfg"
  python3 -c "import struct,sys; open(sys.argv[1],'wb').write(struct.pack('<f', float(sys.argv[2])))" \
    "$board/counter.start" "$n"
  list="$board/VEXLOMAR.DAT"
  # hyperfine takes shell command lines, so the program goes in under a fixed name: its own
  # path may hold any character.
  ln -sfn -- "$binary" "$board/program-under-test"
  cat "$list" > /dev/null  # warm the cache
  (cd "$board" && hyperfine --style none --warmup 2 --min-runs 5 --export-json "$board/times.json" \
    --prepare "cp counter.start tagpos.dat" \
    -n run "./program-under-test > /dev/null" \
    -n cat "cat VEXLOMAR.DAT > /dev/null" \
    -n sed "sed -n '${n}p;${n}q' VEXLOMAR.DAT > /dev/null" > /dev/null)
  peak=$(cd "$board" && cp counter.start tagpos.dat && /usr/bin/time -f %M "$binary" 2>&1 >/dev/null | tail -1)
  python3 - "$board/times.json" "$n" "$peak" <<'PY'
import json, sys
results = {r["command"]: r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"]}
run, cat, sed = results["run"], results["cat"], results["sed"]
print(f"{sys.argv[2]:>10} {run:10.2f} {cat:10.2f} {sed:10.2f} {run / cat:12.2f} {sed / run:12.2f} {sys.argv[3]:>10}")
PY
done

# A board directory that the run shares with other files: half with 8.3 names, half with
# long names, none of them the run's. The run's cost against one `ls -f` of the directory,
# in time (median) and in CPU (user + system, mean).
read -r -a crowded <<<"${CROWDED-0 1000 10000 100000}"
((${#crowded[@]})) || exit 0
echo
printf '%10s %10s %10s %10s %10s %10s\n' others run_ms run_cpu ls_ms ls_cpu run/ls
for n in "${crowded[@]}"; do
  board="$work/crowded-$n"
  if [[ ! -f "$board/VEXLOMAR.DAT" ]]; then
    mkdir -p "$board"
    python3 - "$board" "$n" <<'PY'
import os, sys
board, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    name = f"msg{i:05d}.txt" if i % 2 == 0 else f"Upload from caller {i}.zip"
    open(os.path.join(board, name), "wb").close()
with open(os.path.join(board, "VEXLOMAR.DAT"), "wb") as out:
    out.write(b"First tagline\r\nSecond tagline\r\nThird tagline\r\n\r\n")
PY
  fi
  printf '\r\nbullet1\r\n5\r\nBench\r\nBench Board\r\n\r\n\r\n' > "$board/vexlomar.cfg"
  printf '\x00\x00\x00\x40' > "$board/counter.start"  # 2: the same line on every run
  ln -sfn -- "$binary" "$board/program-under-test"
  # Without a shell: a run of an empty board takes about a millisecond. Output goes nowhere.
  (cd "$board" && hyperfine -N --style none --warmup 3 --min-runs 20 --export-json "$board/times.json" \
    --prepare "cp counter.start tagpos.dat" -n run ./program-under-test -n ls "ls -f" > /dev/null)
  python3 - "$board/times.json" "$n" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
run, ls = results["run"], results["ls"]
ms = lambda r: r["median"] * 1000
cpu = lambda r: (r["user"] + r["system"]) * 1000
print(f"{sys.argv[2]:>10} {ms(run):10.2f} {cpu(run):10.2f} {ms(ls):10.2f} {cpu(ls):10.2f} {ms(run) / ms(ls):10.2f}")
PY
done
