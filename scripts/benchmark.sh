#!/usr/bin/env bash
# Measures the program in one interleaved batch and reports ratios:
#  - a full run with the counter at the last tagline of long CR LF lists, against `cat`,
#    `wc -l` and a one-pass CR counter built here (vector compares over 64 KiB reads: the
#    least a program that looks at every byte can do), with the run's peak memory;
#  - a list of NUL bytes, and one of lines holding NULs (a text list with NULs for its
#    blanks), against that text list;
#  - N runs started together in one board against the same N runs one after another;
#  - the system calls of an ordinary run (strace, when it is there);
# then a run in a board directory crowded with other files, against `ls -f` of it.
#
#   scripts/benchmark.sh [BINARY] [SIZES...]      (defaults: build/vexlomar, 1000 100000 1000000 10000000)
#   scripts/benchmark.sh --count-paths [SIZES...]  instead, the program built once for each way
#                                                  of counting lines this processor has, each
#                                                  fixed to it (VEXLOMAR_COUNT_PATH, in
#                                                  build-bench-PATH), against "plain": no fast
#                                                  count, every line taken by the reader
#   COUNT_PATHS="plain portable sse2"              those ways only (with --count-paths)
#   ROUNDS=15                                      timed runs of each command, taken in turn
#   NODES="40 200"                                 runs started together ("" for none)
#   CROWDED="0 1000 10000 100000"                  other files in the crowded boards ("" for none)
#
# Needs python3, a C compiler (cc) and GNU time (/usr/bin/time); hyperfine for the crowded
# boards; strace for the system calls. Lists are
# generated under $BENCH_DIR (default /tmp/vexlomar-bench).
set -euo pipefail

# The ways of counting that the processor has, from what the kernel says of it.
count_paths_here() {
  local flags
  flags=$(grep -m1 -E '^(flags|Features)[[:space:]]*:' /proc/cpuinfo || true)
  printf '%s\n' plain portable
  case $(uname -m) in
    x86_64)
      echo sse2
      [[ $flags =~ [[:space:]]avx2([[:space:]]|$) && $flags =~ [[:space:]]popcnt([[:space:]]|$) ]] && echo avx2
      [[ $flags =~ [[:space:]]avx512bw([[:space:]]|$) ]] && echo avx512 ;;
    aarch64) echo neon ;;
    arm*) [[ $flags =~ [[:space:]]neon([[:space:]]|$) ]] && echo neon ;;
  esac
  return 0
}

programs=()
trace_calls=1
if [[ ${1:-} == --count-paths ]]; then
  shift
  repo=$(cd "$(dirname "$0")/.." && pwd)
  read -r -a paths <<<"${COUNT_PATHS:-$(count_paths_here | tr '\n' ' ')}"
  for path in "${paths[@]}"; do
    (cd "$repo" && scripts/build.sh "build-bench-$path" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOMAR_TESTS=OFF \
      "-DVEXLOMAR_COUNT_PATH=$path")
    programs+=("$path=$repo/build-bench-$path/vexlomar")
  done
  binary=$repo/build-bench-${paths[0]}/vexlomar
  NODES="" CROWDED="" trace_calls=0
else
  binary=$(realpath "${1:-build/vexlomar}")
  shift || true
  programs=("run=$binary")
fi
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 100000 1000000 10000000)
work=${BENCH_DIR:-/tmp/vexlomar-bench}
mkdir -p -m 0700 -- "$work"
# The boards are made and run in it: a folder another user owns or may write could hold what
# they planted, and the program refuses such a board anyway.
if [[ ! -O $work || -n $(find "$work" -maxdepth 0 -perm /022) ]]; then
  echo "benchmark: $work belongs to another user or others may write it; name another with BENCH_DIR" >&2
  exit 1
fi
[[ -x /usr/bin/time ]] || { echo "GNU time is needed (apt-get install time)" >&2; exit 1; }
if [[ -n "${CROWDED-0 1000 10000 100000}" ]] && ! command -v hyperfine >/dev/null; then
  echo "hyperfine is needed for the crowded boards (apt-get install hyperfine), or CROWDED=\"\"" >&2
  exit 1
fi

# The one-pass counter: counts CRs 64 bytes at a time, with AVX2 where the processor has it.
# Built on every run (well under a second), so that it is always the source below.
counter="$work/count-crs"
cat > "$work/count-crs.c" <<'C'
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
__attribute__((target("avx2,popcnt"))) static uint64_t crsAvx2(const unsigned char* p, size_t n) {
  uint64_t c = 0;
  const __m256i cr = _mm256_set1_epi8('\r');
  for (size_t i = 0; i + 64 <= n; i += 64) {
    __m256i a = _mm256_load_si256((const __m256i*)(p + i)), b = _mm256_load_si256((const __m256i*)(p + i + 32));
    uint64_t m = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr)) |
                 (uint64_t)(uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)) << 32;
    c += (uint64_t)__builtin_popcountll(m);
  }
  return c;
}
static uint64_t crsSse2(const unsigned char* p, size_t n) {
  uint64_t c = 0;
  const __m128i cr = _mm_set1_epi8('\r');
  for (size_t i = 0; i + 16 <= n; i += 16)
    c += (uint64_t)__builtin_popcount((unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128((const __m128i*)(p + i)), cr)));
  return c;
}
#endif
int main(int argc, char** argv) {
  static unsigned char buffer[65536] __attribute__((aligned(4096)));
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
#if defined(__x86_64__)
  int avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif
  uint64_t total = 0;
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    size_t whole = (size_t)got & ~(size_t)63, i = whole;
#if defined(__x86_64__)
    total += avx2 ? crsAvx2(buffer, whole) : crsSse2(buffer, whole);
#else
    i = 0;
#endif
    for (; i < (size_t)got; ++i) total += buffer[i] == '\r';
  }
  printf("%llu\n", (unsigned long long)total);
  return got < 0;
}
C
cc -O2 -o "$counter" "$work/count-crs.c"

config=$'\r\nbullet1\r\n5\r\nBench\r\nBench Board\r\n\r\n\r\n'
make_list() {  # make_list FILE LINES: CR LF taglines of 30 to 70 characters and the empty line
  [[ -f "$1" ]] || python3 - "$1" "$2" <<'PY'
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
}
make_board() {  # make_board DIR LIST COUNTER
  mkdir -p "$1"
  ln -sfn -- "$2" "$1/VEXLOMAR.DAT"
  printf '%s' "$config" > "$1/vexlomar.cfg"
  python3 -c "import struct,sys; open(sys.argv[1],'wb').write(struct.pack('<f', float(sys.argv[2])))" "$1/counter.start" "$3"
}

for n in "${sizes[@]}"; do
  make_list "$work/list-$n" "$n"
  make_board "$work/board-$n" "$work/list-$n" "$n"
done
# NULs, text, and the text with NULs for its blanks, of the size of the largest list but at
# most 200 MB: the run reads each to its end (the NULs are one empty line, then the end of
# the data).
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -n 1)
odd_size=$(python3 -c "import os,sys; print(min(os.path.getsize(sys.argv[1]), 200000000))" "$work/list-$largest")
# Both are written the same way, in large pieces: how a file was written changes what the
# kernel's copy of it costs by half.
if [[ ! -f "$work/nul-lines-$odd_size" ]]; then
  python3 - "$work/list-$largest" "$odd_size" "$work/nuls-$odd_size" "$work/text-$odd_size" "$work/nul-lines-$odd_size" <<'PY'
import sys
source, size, nuls, text, nul_lines = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
with open(nuls, "wb") as out:
    for start in range(0, size, 1 << 20):
        out.write(bytes(min(1 << 20, size - start)))
with open(source, "rb") as into:
    data = into.read(size - 2)
data = data[: data.rfind(b"\r\n") + 2] + b"\r\n"
for path, contents in ((text, data), (nul_lines, data.replace(b" ", b"\0"))):
    with open(path, "wb") as out:
        for start in range(0, len(contents), 1 << 20):
            out.write(contents[start : start + (1 << 20)])
PY
fi
make_board "$work/board-nuls" "$work/nuls-$odd_size" 2
# Its lines, counted by the counter: the CRs, less the one of the closing empty line.
text_lines=$(($("$counter" "$work/text-$odd_size") - 1))
make_board "$work/board-text" "$work/text-$odd_size" "$text_lines"
make_board "$work/board-nul-lines" "$work/nul-lines-$odd_size" "$text_lines"
read -r -a nodes <<<"${NODES-40 200}"
for n in "${nodes[@]}"; do
  make_list "$work/list-nodes" 1000
  make_board "$work/nodes-$n" "$work/list-nodes" 1
done

# Every command of the batch is run once per round, in turn, so that a change in the
# machine's load falls on all of them alike; medians of the rounds.
python3 - "$binary" "$counter" "$work" "${ROUNDS:-15}" "$odd_size" "${sizes[*]}" "${nodes[*]:-}" "${programs[@]}" <<'PY'
import os, shutil, statistics, subprocess, sys, time

binary, counter, work, rounds, odd_size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
sizes = [int(s) for s in sys.argv[6].split()]
nodes = [int(s) for s in sys.argv[7].split()] if sys.argv[7] else []
programs = dict(entry.split("=", 1) for entry in sys.argv[8:])  # label: program
devnull = os.open(os.devnull, os.O_RDWR)

def spawn(argv, cwd):
    return subprocess.Popen(argv, cwd=cwd, stdin=devnull, stdout=devnull, stderr=devnull)

def reset(board):
    shutil.copyfile(os.path.join(board, "counter.start"), os.path.join(board, "tagpos.dat"))

# Waited for through its Popen: one dropped unwaited is reaped by the next Popen made. A run
# that failed (one that refused a board others may write, say) would time only its refusal.
def waited(process, argv, cwd, check=True):
    if process.wait() != 0 and check:
        sys.exit(f"benchmark: {argv[0]} in {cwd} ended with status {process.returncode}: nothing is timed")

def timed(argv, cwd, board=None, check=True):
    if board: reset(board)
    start = time.perf_counter()
    waited(spawn(argv, cwd), argv, cwd, check)
    return time.perf_counter() - start

def peak(board):  # KiB, from GNU time: a child forked here would count this process too
    reset(board)
    out = subprocess.run(["/usr/bin/time", "-f", "%M", binary], cwd=board, stdin=devnull,
                         stdout=devnull, stderr=subprocess.PIPE, text=True).stderr
    return out.strip().splitlines()[-1] if out.strip() else "?"

def together(board, n, row):
    reset(board)
    start = time.perf_counter()
    if row:
        for _ in range(n): waited(spawn([binary], board), [binary], board)
    else:
        for p in [spawn([binary], board) for _ in range(n)]: waited(p, [binary], board)
    return time.perf_counter() - start

jobs = {}
lists = ("nuls", "text", "nul-lines")
for n in sizes:
    board = os.path.join(work, f"board-{n}")
    for label, program in programs.items():
        jobs[(label, n)] = lambda board=board, program=program: timed([program], board, board)
    jobs[("count", n)] = lambda board=board: timed([counter, "VEXLOMAR.DAT"], board)
    if "run" in programs:
        jobs[("cat", n)] = lambda board=board: timed(["cat", "VEXLOMAR.DAT"], board)
        jobs[("wc", n)] = lambda board=board: timed(["wc", "-l", "VEXLOMAR.DAT"], board)
# The NULs are one line that no CR ends: the run reads them to the end and stops there with
# "Input past end of file", as it should.
for kind in lists:
    board = os.path.join(work, f"board-{kind}")
    for label, program in programs.items():
        jobs[(label, kind)] = lambda board=board, program=program, kind=kind: timed([program], board, board, kind != "nuls")
for n in nodes:
    board = os.path.join(work, f"nodes-{n}")
    jobs[("row", n)] = lambda board=board, n=n: together(board, n, True)
    jobs[("together", n)] = lambda board=board, n=n: together(board, n, False)

for job in jobs.values(): job()  # warm the cache
times = {key: [] for key in jobs}
for _ in range(rounds):
    for key, job in jobs.items():
        times[key].append(job())
ms = {key: statistics.median(values) * 1000 for key, values in times.items()}

megabytes = f"{int(odd_size) / 1e6:.0f} MB"
if "run" in programs:
    print(f"{'lines':>10} {'run ms':>9} {'cat ms':>9} {'wc ms':>9} {'count ms':>9} {'run/cat':>8} {'run/wc':>8} {'run/count':>9} {'peak KiB':>9}")
    for n in sizes:
        run, cat, wc, count = ms[("run", n)], ms[("cat", n)], ms[("wc", n)], ms[("count", n)]
        print(f"{n:>10} {run:9.2f} {cat:9.2f} {wc:9.2f} {count:9.2f} {run / cat:8.2f} {run / wc:8.2f} {run / count:9.2f} {peak(os.path.join(work, f'board-{n}')):>9}")
    print()
    nuls, text, nul_lines = (ms[("run", kind)] for kind in lists)
    print(f"lists of {megabytes}: NULs {nuls:.2f} ms, text {text:.2f} ms, lines holding NULs {nul_lines:.2f} ms;"
          f" NULs/text {nuls / text:.2f}, lines holding NULs/text {nul_lines / text:.2f}")
else:
    # Each way of counting against the first, the plain reader where it was asked for.
    first = next(iter(programs))
    print(f"run ms, each way of counting (and its time / {first}'s):")
    print(f"{'lines':>22}" + "".join(f"{label:>17}" for label in programs) + f"{'one-pass counter':>17}")
    rows = [(f"{n}", n) for n in sizes] + [(f"{kind} ({megabytes})", kind) for kind in lists]
    for name, key in rows:
        cells = [f"{ms[(label, key)]:8.2f} ({ms[(label, key)] / ms[(first, key)]:4.2f})" for label in programs]
        counter_cell = f"{ms[('count', key)]:8.2f}" if ("count", key) in ms else ""
        print(f"{name:>22}" + "".join(f"{cell:>17}" for cell in cells) + f"{counter_cell:>17}")
    print()
    print("lines holding NULs / text: " + ", ".join(
        f"{label} {ms[(label, 'nul-lines')] / ms[(label, 'text')]:.2f}" for label in programs))
if nodes:
    print()
    print(f"{'runs':>6} {'in a row ms':>12} {'together ms':>12} {'together/row':>13}")
    for n in nodes:
        row, tog = ms[("row", n)], ms[("together", n)]
        print(f"{n:>6} {row:12.1f} {tog:12.1f} {tog / row:13.2f}")
PY

# The system calls of an ordinary run (short list, counter, bulletin written), redirected
# and on a pseudo-terminal, beside those of the one-pass counter on the same list.
if ((trace_calls)) && command -v strace >/dev/null; then
  board="$work/board-syscalls"
  mkdir -p "$board"
  printf 'First tagline\r\nSecond tagline\r\nThird tagline\r\n\r\n' > "$board/VEXLOMAR.DAT"
  printf '%s' "$config" > "$board/vexlomar.cfg"
  calls() { awk '/^[0-9]+ +[a-z_0-9]+\(/ {n++} END {print n}' "$1"; }
  writes() { grep -cE '^[0-9]+ +write\(1,' "$1" || true; }
  (cd "$board" && printf '\0\0\0\x40' > tagpos.dat && strace -f -o "$work/trace-redirected" "$binary" > /dev/null)
  (cd "$board" && strace -f -o "$work/trace-counter" "$counter" VEXLOMAR.DAT > /dev/null)
  echo
  echo "system calls: ordinary run redirected $(calls "$work/trace-redirected") ($(writes "$work/trace-redirected") writes of the report);" \
    "one-pass counter $(calls "$work/trace-counter")"
  if command -v script >/dev/null; then
    (cd "$board" && printf '\0\0\0\x40' > tagpos.dat &&
      TRACE="$work/trace-terminal" BINARY="$binary" script -qc 'strace -f -o "$TRACE" "$BINARY"' /dev/null > /dev/null)
    echo "system calls: ordinary run on a terminal $(calls "$work/trace-terminal") ($(writes "$work/trace-terminal") writes to the terminal)"
  fi
fi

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
  printf '%s' "$config" > "$board/vexlomar.cfg"
  printf '\x00\x00\x00\x40' > "$board/counter.start"  # 2: the same line on every run
  ln -sfn -- "$binary" "$board/program-under-test"
  # Without a shell: a run of an empty board takes about a millisecond. Output goes nowhere.
  (cd "$board" && hyperfine -N --style none --warmup 3 --min-runs 20 --export-json "$board/times.json" \
    --prepare "cp counter.start tagpos.dat" -n run ./program-under-test -n ls "ls -f" > /dev/null 2>&1)
  python3 - "$board/times.json" "$n" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
run, ls = results["run"], results["ls"]
ms = lambda r: r["median"] * 1000
cpu = lambda r: (r["user"] + r["system"]) * 1000
print(f"{sys.argv[2]:>10} {ms(run):10.2f} {cpu(run):10.2f} {ms(ls):10.2f} {cpu(ls):10.2f} {ms(run) / ms(ls):10.2f}")
PY
done
