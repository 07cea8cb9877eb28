#!/usr/bin/env bash
# Installs what building and running needs and is missing, builds the monitor
# and starts it. Raw Ethernet needs root or the capabilities
# cap_net_raw,cap_net_admin on build/TZNmonitor (which a rebuild drops).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --run
# Only the program (and its translation), not the tests and benchmarks.
TZN_BUILD_TARGETS=TZNmonitor bash "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$(id -u)" -ne 0 ]; then
  echo "Note: without root the network interface cannot be opened for capture." >&2
fi
exec "$here/build/TZNmonitor" "$@"
