#!/usr/bin/env bash
# Times a full run with the counter at the last tagline of long lists, side by side with
# `cat` and `sed` on the same list, and reports the ratios and the run's peak memory.
#
#   scripts/benchmark.sh [BINARY] [SIZES...]      (defaults: build/vexlomar, 1000 100000 1000000 10000000)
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
