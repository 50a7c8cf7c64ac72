#!/usr/bin/env bash
# Runs a command as the user who called sudo, when this runs as root under sudo in a checkout of
# that user's (`sudo make install`), so that the build it makes leaves nothing in the checkout
# that only root may change; anywhere else as it is.
#
#   scripts/sudo-user.sh COMMAND...
set -euo pipefail
cd "$(dirname "$0")/.."
if ((EUID == 0)) && [[ ${SUDO_UID:-0} != 0 && $(stat -c %u .) == "$SUDO_UID" ]]; then
  home=$(getent passwd "$SUDO_UID" | cut -d: -f6)
  exec setpriv --reuid="$SUDO_UID" --regid="$SUDO_GID" --init-groups env HOME="${home:-/}" "$@"
fi
exec "$@"
