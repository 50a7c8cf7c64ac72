#!/usr/bin/env bash
# Runs the tests of the Windows program under wine: the cross-built unit tests; the console
# tests, which need a console and get wine's on a pseudo-terminal; then the end-to-end
# scenarios, whose harness (built for Linux) drives vexlomar.exe under wine in scratch boards:
# redirected, and in the harness's pseudo-terminal, where wine's console draws the program's
# cells and makes its key records from what the harness types. Both builds must exist:
#   scripts/test-windows.sh WINDOWS_BUILD LINUX_BUILD
# Wine gets scratch prefixes of its own, made by their first start and removed at the end:
# one for this user and one for the ordinary user some scenarios run as. A persistent wine
# server for each spares every process the server's start-up; should this script be killed,
# the servers end a minute after their last client. Wine runs without address
# randomisation throughout (see cmake/toolchains/x86_64-w64-mingw32.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

windows_build=${1:-build-windows-test}
linux_build=${2:-build-test}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[[ $windows_build == /* ]] || windows_build=$PWD/$windows_build
[[ $linux_build == /* ]] || linux_build=$PWD/$linux_build
exe="$windows_build/vexlomar.exe"
e2e="$linux_build/tests/vexlomar_e2e_tests"
console_tests="$windows_build/tests/vexlomar_console_tests.exe"
watch="$windows_build/tests/keywait-watch.exe"
for needed in "$exe" "$console_tests" "$watch" "$e2e"; do
  [[ -x "$needed" ]] || { echo "missing $needed: build it first (make test-windows)" >&2; exit 1; }
done

# The redirected scenarios that apply to the Windows program. Left out, and why:
# - Killed.*: counts the program's own system calls, which under wine are wine's;
# - DiskFull.NoRoomForTheCounter...: the full disk is made by a file-size limit, and wine
#   reports a write the limit refuses outright as a device failure, not a full disk;
# - the other SeveralNodes.* scenarios: the test holds or probes the board's lock the POSIX
#   way (flock), which the Windows program's named mutex does not meet;
# - Redirected/Streams.* with a standard stream closed: wine, a POSIX program itself, opens
#   files of its own into the closed descriptor before the Windows program starts;
# - Harness*: tests of the harness itself, not of the program.
scenarios=(
  'OrdinaryRun.WithOutputRedirected*'
  'Rotation.*'
  'Names.*'
  'Files.*'
  'EveryByte.Redirected*'
  'Redirected.*'
  'DiskFull.BulletinThatDoesNotFit*'
  'Redirected/Streams.*/ReportToAFullDevice'
  'Redirected/Streams.*/PipeWhoseReaderIsGone'
  'Redirected/Streams.*/ErrorStopToAFullDevice'
  'Refused.*'
  'LongNames.*'
  'FailedRun.*'
  'Boards/CauseLines.*'
  'SeveralNodes.FortyRunsStartedTogether*'
  'SeveralNodes.BoardsSideBySide*'
)
# The scenarios in a terminal, against the same expected screens as the Linux program. Left
# out, and why:
# - OrdinaryRun.LeavesTheTerminalsCursor...: it checks the sequences the Linux program sends a
#   terminal; wine's console sends its own, and the console's cursor and modes are checked by
#   the console tests;
# - CursorStyle.*: the terminal's cursor style, asked and put back, is the Linux program's;
# - TerminalKeys.*, TypeAhead.*, Multiplexer.*: what the terminal sends is read by wine's
#   console, not by the program. Wine's makes Alt and the key of Esc and a key sent together,
#   knows neither st's keys nor the pseudo-terminal's erase character, and takes keys typed
#   before it started as the terminal's normal mode turned them (Enter as a line feed, which
#   is Ctrl-J);
# - Interrupt.Sigint..., EndingSignals.*, Stopped.*: POSIX signals, which the Windows program
#   does not have (Ctrl-C typed is in Interrupt.CtrlC...);
# - TerminalSize.Resized...: wine's console does not follow the terminal's size once started.
terminal_scenarios=(
  'OrdinaryRun.DrawsBannerAndReport*'
  'OrdinaryRun.KeepsToTheTopLeftCorner*'
  'OrdinaryRun.IsClippedOnASmallerTerminal'
  'EarlyStops.*'
  'ErrorStop.*'
  'FirstRun.*'
  'Interrupt.CtrlC*'
  'EveryByte.OnTheTerminal*'
  'TerminalSize.SetUpDialog*'
  'SmallWindow.*'
  'DiskFull.WhileTheSetUpDialog*'
  'EditingKeys.*'
  'ReportScreen.*'
)
filter=$(IFS=:; echo "${scenarios[*]}")
terminal_filter=$(IFS=:; echo "${terminal_scenarios[*]}")

scratch=$(mktemp -d /tmp/vexlomar-wine-XXXXXX)
chmod 755 "$scratch"  # the ordinary user's prefix lies inside
unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
other_prefix="$scratch/other"
other_server=false
cleanup() {
  WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true
  if $other_server; then "${unprivileged[@]}" env WINEPREFIX="$other_prefix" wineserver -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Wine's own messages off: the scenarios expect nothing on standard error. WINEDEBUG from the
# caller turns them on to find out why wine fails.
export WINEPREFIX="$scratch/prefix" WINEDEBUG="${WINEDEBUG:--all}"
# No window may open: a dialog of wine's own would wait for a click that never comes.
unset DISPLAY WAYLAND_DISPLAY
start=$SECONDS
mkdir "$WINEPREFIX"
# Started here, outside any terminal of the tests: a server that a run started would hold the
# run's pseudo-terminal open for seconds after the run had ended.
wineserver -p60
# Wine without its 32-bit half says so at every first start; the prefix is made all the same.
setarch -R wine wineboot --init </dev/null >/dev/null 2>&1 || true
if ((EUID == 0)); then
  mkdir "$other_prefix"
  chown 65534:65534 "$other_prefix"
  "${unprivileged[@]}" env WINEPREFIX="$other_prefix" wineserver -p60
  other_server=true
  "${unprivileged[@]}" env WINEPREFIX="$other_prefix" setarch -R wine wineboot --init </dev/null >/dev/null 2>&1 || true
  export VEXLOMAR_WINEPREFIX_UNPRIVILEGED="$other_prefix"
fi
# Wine ends the process that keeps its desktop a few seconds after its last user, and one
# started again from within a run in a terminal takes the keys the run was to get: it is held
# from here until the end.
setsid setarch -R wine "$watch" --hold-desktop </dev/null >/dev/null 2>&1 &
echo "wine prefixes ready in $((SECONDS - start)) s"

echo "--- unit tests under wine"
JOBS=$jobs scripts/run-ctest.sh "$windows_build"

echo "--- the console host and whole runs in a console: wine's, standing on a pseudo-terminal"
# The tests' own output goes to a file; the terminal is only the console's. The command
# string is fixed: the paths reach it through the environment.
console_log="$scratch/console.log"
console_status=0
VEXLOMAR_CONSOLE_TESTS="$console_tests" VEXLOMAR_CONSOLE_LOG="$console_log" \
  timeout 300 script -qec 'exec setarch -R wine "$VEXLOMAR_CONSOLE_TESTS" --gtest_brief=1 >"$VEXLOMAR_CONSOLE_LOG" 2>&1' \
  /dev/null >/dev/null </dev/null || console_status=$?
cat "$console_log"
((console_status == 0)) || { echo "console tests failed (status $console_status)" >&2; exit 1; }

echo "--- redirected end-to-end scenarios against vexlomar.exe under wine"
# Some scenarios run as the ordinary user, who may not be able to reach the checkout (a clone
# inside a folder only its owner may enter): they get the program and its stand-in from the
# scratch folder, which everyone may enter.
mkdir -m 0755 "$scratch/program"
install -m 0755 -- "$exe" "$scratch/program/vexlomar.exe"
install -m 0755 -- scripts/wine-program.sh "$scratch/program/wine-program.sh"
install -m 0755 -- "$watch" "$scratch/program/keywait-watch.exe"
export VEXLOMAR_E2E_PROGRAM="$scratch/program/wine-program.sh" VEXLOMAR_WINDOWS_EXE="$scratch/program/vexlomar.exe"
"$e2e" --gtest_filter="$filter" --gtest_brief=1 </dev/null

echo "--- end-to-end scenarios in a terminal against vexlomar.exe in wine's console"
VEXLOMAR_KEY_WAIT_WATCH="$scratch/program/keywait-watch.exe" \
  "$e2e" --gtest_filter="$terminal_filter" --gtest_brief=1 </dev/null
