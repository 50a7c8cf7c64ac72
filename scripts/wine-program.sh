#!/usr/bin/env bash
# Stands in for the program when the end-to-end tests drive the Windows build: runs
# VEXLOMAR_WINDOWS_EXE under wine with the arguments given. WINEPREFIX and WINEDEBUG come from
# the caller (scripts/test-windows.sh). In a terminal, where the harness gives a file in
# VEXLOMAR_KEY_WAIT_FILE, the program runs under VEXLOMAR_KEY_WAIT_WATCH, which tells the
# harness through that file when a key is awaited.
#
# Wine runs only in a prefix of the user's own: a scenario run as the ordinary user takes
# VEXLOMAR_WINEPREFIX_UNPRIVILEGED.
if [[ ! -O "$WINEPREFIX" && -n "${VEXLOMAR_WINEPREFIX_UNPRIVILEGED:-}" ]]; then
  export WINEPREFIX="$VEXLOMAR_WINEPREFIX_UNPRIVILEGED"
fi
# The tests make a full disk with a file-size limit. The Linux program ignores the signal a
# write past it raises, so the write comes back short; a Windows program cannot, so the
# signal is ignored here and stays ignored across the exec, and the short write reaches the
# program as Windows reports a full disk.
trap '' XFSZ
# Without address randomisation: wine's fixed mappings would now and then find their place
# taken and the start fail.
if [[ -n "${VEXLOMAR_KEY_WAIT_FILE:-}" && -n "${VEXLOMAR_KEY_WAIT_WATCH:-}" ]]; then
  exec setarch -R wine "$VEXLOMAR_KEY_WAIT_WATCH" "$VEXLOMAR_KEY_WAIT_FILE" "$VEXLOMAR_WINDOWS_EXE" "$@"
fi
exec setarch -R wine "$VEXLOMAR_WINDOWS_EXE" "$@"
