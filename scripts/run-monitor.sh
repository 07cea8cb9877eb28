#!/usr/bin/env bash
# run-monitor.sh                     the monitor on a demo network of simulated
#                                    switches (scripts/demo-network.sh)
# run-monitor.sh --interface NAME    the monitor on that network interface
#
# Installs what building and running needs and is missing, builds the
# monitor (only the program) and starts it as the user who ran this script
# (the one who called sudo, if it ran through sudo). The monitor sends and
# captures raw Ethernet through the capabilities cap_net_raw,cap_net_admin on
# its file, which the build grants when it runs as root; otherwise this
# script asks sudo to grant them. The demo network needs root for its network
# namespaces (through sudo when run by another user).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

interface=""
case "${1:-}" in
  '') ;;
  --interface)
    [ $# -eq 2 ] || { echo "usage: $0 [--interface NAME]" >&2; exit 2; }
    interface="$2"
    [[ "$interface" =~ ^[A-Za-z0-9_.:@][A-Za-z0-9_.:@-]{0,14}$ ]] && [ -e "/sys/class/net/$interface" ] \
      || { echo "run-monitor: no network interface '$interface' (see: ip link)" >&2; exit 2; } ;;
  *) echo "usage: $0 [--interface NAME]" >&2; exit 2 ;;
esac

bash "$here/scripts/install-deps.sh" --run
# Only the program (and its translation), not the tests and benchmarks.
TZN_BUILD_TARGETS=TZNmonitor bash "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exe="$here/build/TZNmonitor"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# A build by another user than root could not grant the capabilities.
if [ "$(id -u)" -ne 0 ] && ! getcap "$exe" 2>/dev/null | grep -q 'cap_net_admin.*cap_net_raw\|cap_net_raw.*cap_net_admin'; then
  echo "Granting the monitor its capture rights: sudo setcap cap_net_raw,cap_net_admin+ep $exe"
  sudo setcap cap_net_raw,cap_net_admin+ep "$exe" \
    || echo "Note: not granted; the monitor will say at start what it lacks." >&2
fi

if [ -z "$interface" ]; then
  exec "${as_root[@]}" bash "$here/scripts/demo-network.sh" --monitor "$exe"
fi

# A real interface: the user's own settings name it as the chosen one.
user="${SUDO_USER:-$(id -un)}"
mac="$(cat "/sys/class/net/$interface/address")"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  # Back to the user who called sudo, with that user's own home.
  home="$(getent passwd "$user" | cut -d: -f6)"
  as_user=(setpriv --reuid="$(id -u -- "$user")" --regid="$(id -g -- "$user")" --init-groups --
           env HOME="$home" USER="$user" LOGNAME="$user")
else
  as_user=(env)
  home="$HOME"
fi
conf="${XDG_CONFIG_HOME:-$home/.config}/Ostrel/Quorvane.conf"
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  conf="$home/.config/Ostrel/Quorvane.conf"
fi
"${as_user[@]}" python3 -B "$here/scripts/preset_interface.py" "$conf" "$mac"
exec "${as_user[@]}" "$exe"
