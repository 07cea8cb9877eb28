#!/usr/bin/env bash
# Installs what is missing, builds the monitor and starts it.
# Raw Ethernet needs root or the capabilities cap_net_raw,cap_net_admin.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$(id -u)" -ne 0 ]; then
  echo "Note: without root the network interface cannot be opened for capture." >&2
fi
exec "$here/build/TZNmonitor" "$@"
