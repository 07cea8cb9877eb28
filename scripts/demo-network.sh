#!/usr/bin/env bash
# demo-network.sh [--switches N] [--user NAME] [--seconds S] [--monitor PROGRAM]
#                  [--terminal-interval S]
#
# Runs the monitor on a demo network of simulated switches, all on this
# machine and invisible to its real network: private network namespaces, one
# holding a bridge (the LAN), two holding the simulated switches
# (tests/sim/kaldo_sim.py with the scenario of tests/sim/demo_scenario.py,
# N switches, default 12), one for each terminal that is a real host (its
# MAC in a switch's MAC table, an address in the management subnet; those on
# PoE ports lose their link while the switch stops their supply), one for
# each Dante device (tests/sim/demo_dante.py; when Avahi is installed) and
# one, the manager's, holding the monitor on its interface tzndemo0, which
# has the first address of the demo LAN's management subnet (the switches
# answer theirs in it), with an avahi-daemon and the ConMon stand-in for it. The monitor runs as NAME (default: the user who called
# sudo, else the caller) with settings, data and runtime folders of its own
# in a temporary folder, so that the user's own settings stay untouched; its
# settings name tzndemo0 as the chosen interface. Everything is torn down
# when the monitor exits, after S seconds when --seconds is given, or when
# the script is interrupted. The monitor reads the switches' terminal tables
# every 30 s (--terminal-interval S: every S seconds, 10 to 86400; a user's
# default is 1800), so that a terminal's move shows soon.
#
# Needs root (sudo) for the namespaces. A monitor run by a user other than
# root captures through the capabilities cap_net_raw,cap_net_admin on its
# file (the build grants them when it may; see README).
#
# Standard output gets lines starting "demo: " that name the namespaces, the
# interface, the monitor's process and folders; the monitor's own output
# goes to this script's.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

switches=12
run_user=""
seconds=""
monitor="$here/build/TZNmonitor"
terminal_interval=30
usage() { sed -n '2,3p' "$0" | sed 's/^# //' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --switches) [ $# -ge 2 ] || usage; switches="$2"; shift 2 ;;
    --user) [ $# -ge 2 ] || usage; run_user="$2"; shift 2 ;;
    --seconds) [ $# -ge 2 ] || usage; seconds="$2"; shift 2 ;;
    --monitor) [ $# -ge 2 ] || usage; monitor="$2"; shift 2 ;;
    --terminal-interval) [ $# -ge 2 ] || usage; terminal_interval="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[[ "$switches" =~ ^[0-9]{1,4}$ ]] && [ "$switches" -ge 2 ] || { echo "demo: --switches wants 2 to 4000" >&2; exit 2; }
[ -z "$seconds" ] || [[ "$seconds" =~ ^[0-9]{1,7}$ ]] || { echo "demo: --seconds wants a whole number" >&2; exit 2; }
[[ "$terminal_interval" =~ ^[0-9]{2,5}$ ]] && [ "$terminal_interval" -ge 10 ] && [ "$terminal_interval" -le 86400 ] \
  || { echo "demo: --terminal-interval wants 10 to 86400 seconds" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "demo: the demo network needs root for its network namespaces: sudo bash $0" >&2
  exit 1
fi
if [ -z "$run_user" ]; then
  run_user="${SUDO_USER:-$(id -un)}"
fi
[[ "$run_user" =~ ^[A-Za-z0-9_][A-Za-z0-9_.-]*\$?$ ]] || { echo "demo: bad user name: $run_user" >&2; exit 2; }
run_uid="$(id -u -- "$run_user")" || { echo "demo: no user $run_user" >&2; exit 2; }
run_gid="$(id -g -- "$run_user")"
case "$monitor" in /*) ;; *) monitor="$PWD/$monitor" ;; esac
[ -x "$monitor" ] || { echo "demo: no monitor program at $monitor (build it first)" >&2; exit 1; }

as_user=(setpriv --reuid="$run_uid" --regid="$run_gid" --init-groups --)
if ! "${as_user[@]}" test -x "$monitor"; then
  echo "demo: user $run_user cannot run $monitor (a folder on its path is closed to that user)" >&2
  exit 1
fi

tag="tzn-demo-$$"
ns_lan="$tag-lan"
ns_mgr="$tag-mgr"
sim_count=2
ns_sims=()
for k in $(seq 1 "$sim_count"); do ns_sims+=("$tag-sim$k"); done
nif=tzndemo0
nif_mac=02:d1:00:00:00:01

tmp=""
pids=()
made_ns=()
# The process that setsid made the leader of a new session in a namespace
# (setsid may have forked, so $! is not it): a session leader there that
# this script did not start before.
leader_in() {
  local p k stat known fields
  for _ in $(seq 1 100); do
    for p in $(ip netns pids "$1" 2>/dev/null); do
      known=0
      for k in "${pids[@]}"; do [ "$k" != "$p" ] || known=1; done
      stat="$(cat "/proc/$p/stat" 2>/dev/null)" || continue
      # Fields after the name: state, parent, group, session.
      read -r -a fields <<<"${stat##*) }"
      [ "$known" -eq 0 ] && [ "${fields[3]:-}" = "$p" ] && { echo "$p"; return 0; }
    done
    sleep 0.1
  done
  echo "demo: nothing started in $1" >&2
  return 1
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  # Each process was started in a session of its own: end its whole group,
  # politely first, then for good after a bounded wait.
  local p
  for p in "${pids[@]}"; do kill -TERM -- "-$p" 2>/dev/null || true; done
  for _ in $(seq 1 50); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -KILL -- "-$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  local ns
  for ns in "${made_ns[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  [ -z "$tmp" ] || rm -rf -- "$tmp"
  echo "demo: stopped; namespaces and processes removed"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

tmp="$(mktemp -d /tmp/tzn-demo.XXXXXXXX)"
chmod 0711 "$tmp"
mkdir -m 0700 "$tmp/sim" "$tmp/user"
for d in home config data cache run; do mkdir -m 0700 "$tmp/user/$d"; done
chown -R "$run_uid:$run_gid" "$tmp/user"

# The LAN: a bridge in its own namespace, one veth from it to each of the
# other namespaces. Without spanning tree its ports forward at once; IPv6 is
# off so that the LAN carries only what the monitor and the switches send.
quiet_ns() {
  echo 1 | ip netns exec "$1" tee /proc/sys/net/ipv6/conf/all/disable_ipv6 \
    /proc/sys/net/ipv6/conf/default/disable_ipv6 >/dev/null 2>&1 || true
}
ip netns add "$ns_lan"; made_ns+=("$ns_lan")
quiet_ns "$ns_lan"
ip -n "$ns_lan" link add br0 type bridge stp_state 0
ip -n "$ns_lan" link set br0 up
attach() { # namespace, interface name there, bridge port name
  ip netns add "$1"; made_ns+=("$1")
  quiet_ns "$1"
  ip -n "$ns_lan" link add "$3" type veth peer name "$2" netns "$1"
  ip -n "$ns_lan" link set "$3" master br0 up
  ip -n "$1" link set lo up
}
attach "$ns_mgr" "$nif" p-mgr
ip -n "$ns_mgr" link set "$nif" address "$nif_mac" up
# The PC sits in the management subnet of the simulated switches, as on a
# real LAN; the scenario writer names the address.
mgr_address="$(python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1]); import demo_scenario; print(demo_scenario.MANAGER_ADDRESS)' "$here/tests/sim")"
ip -n "$ns_mgr" addr add "$mgr_address" dev "$nif"
for k in $(seq 1 "$sim_count"); do
  attach "${ns_sims[$((k - 1))]}" sim0 "p-sim$k"
  ip -n "${ns_sims[$((k - 1))]}" link set sim0 up
done
# Terminals that are real hosts: a namespace each on the LAN, with the MAC
# that a switch's MAC table names and an address in the management subnet
# (the scenario writer names them). Each greets the monitor's address now
# and then, as hosts on a LAN talk, so the PC's neighbour table knows it.
host_ns=()
while read -r name mac address; do
  [[ "$name" =~ ^h[0-9]+$ && "$mac" =~ ^([0-9a-f]{2}:){5}[0-9a-f]{2}$ && "$address" =~ ^[0-9./]+$ ]] \
    || { echo "demo: bad host line: $name $mac $address" >&2; exit 1; }
  attach "$tag-$name" term0 "p-$name"
  ip -n "$tag-$name" link set term0 address "$mac" up
  ip -n "$tag-$name" addr add "$address" dev term0
  host_ns+=("$tag-$name")
done < <(python3 -B "$here/tests/sim/demo_scenario.py" --switches "$switches" --hosts)

# The simulated switches, dealt out to the simulators; each ends by itself
# a minute after the bounded run or after a week.
python3 -B "$here/tests/sim/demo_scenario.py" --switches "$switches" --pc "$nif_mac" --parts "$sim_count" \
  --host-netns "$tag-" -o "$tmp/sim/scenario"
sim_limit=$(( ${seconds:-604800} + 60 ))
for k in $(seq 1 "$sim_count"); do
  setsid ip netns exec "${ns_sims[$((k - 1))]}" python3 -B "$here/tests/sim/kaldo_sim.py" --ifname sim0 \
    --scenario "$tmp/sim/scenario-$k.json" --control "$tmp/sim/control-$k.sock" --timeout "$sim_limit" \
    </dev/null >"$tmp/sim/sim-$k.log" 2>&1 &
  pids+=("$(leader_in "${ns_sims[$((k - 1))]}")")
done
for k in $(seq 1 "$sim_count"); do
  for _ in $(seq 1 100); do
    grep -q '^READY' "$tmp/sim/sim-$k.log" 2>/dev/null && break
    kill -0 "${pids[$((k - 1))]}" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^READY' "$tmp/sim/sim-$k.log" || { echo "demo: simulator $k did not start:" >&2; cat "$tmp/sim/sim-$k.log" >&2; exit 1; }
done

for ns in "${host_ns[@]}"; do
  setsid ip netns exec "$ns" ping -q -n -i 10 "${mgr_address%/*}" </dev/null >/dev/null 2>&1 &
  pids+=("$(leader_in "$ns")")
done

# Dante devices, when Avahi is installed: each a host on the LAN (the MAC
# the stand-in ConMon service gives it, plugged into the core; see
# tests/sim/demo_dante.py) with its routing side simulated and its services
# published on an avahi-daemon of its own; the manager's namespace gets an
# avahi-daemon on tzndemo0 and the ConMon service on its loopback. Each
# daemon has a system bus of its own (a socket in the demo's folder) and a
# /run of its own (a tmpfs in the mount namespace of its "ip netns exec"),
# so none meets the machine's daemon or another demo daemon.
dante_bus_env=()
dante_missing=""
for tool in avahi-daemon avahi-publish dbus-daemon; do
  command -v "$tool" >/dev/null || PATH="$PATH:/usr/sbin:/sbin" command -v "$tool" >/dev/null \
    || dante_missing="${dante_missing:-$tool}"
done
wait_line() { # file, text, what: bounded wait for text in a daemon's output file
  for _ in $(seq 1 300); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "demo: $3 did not start:" >&2; cat "$1" >&2; return 1
}
# Each step below says when it fails (these functions run where "set -e"
# does not act): the demo then goes on without Dante devices.
dante_pids=()
started_in() { # namespace: the process just started there, as one to end
  local p
  p="$(leader_in "$1")" || return 1
  pids+=("$p")
  dante_pids+=("$p")
}
avahi_in() { # namespace, host name, interface: its bus and daemon
  local bus="$tmp/dante/bus-$2"
  python3 -B "$here/tests/sim/avahi_ns.py" --bus-conf "$bus" >"$tmp/dante/bus-$2.conf" || return 1
  python3 -B "$here/tests/sim/avahi_ns.py" --avahi-conf "$2" "$3" >"$tmp/dante/avahi-$2.conf" || return 1
  setsid ip netns exec "$1" dbus-daemon --config-file="$tmp/dante/bus-$2.conf" --nofork --nopidfile \
    </dev/null >"$tmp/dante/bus-$2.log" 2>&1 &
  started_in "$1" || return 1
  for _ in $(seq 1 100); do [ -S "$bus" ] && break; sleep 0.1; done
  [ -S "$bus" ] || { echo "demo: the bus for $2 did not start" >&2; cat "$tmp/dante/bus-$2.log" >&2; return 1; }
  # shellcheck disable=SC2016
  setsid ip netns exec "$1" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus" PATH="$PATH:/usr/sbin:/sbin" \
    sh -c 'mount -t tmpfs -o mode=0755 tzn-demo-run /run && mkdir /run/avahi-daemon && exec "$@"' sh \
    avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$tmp/dante/avahi-$2.conf" \
    </dev/null >"$tmp/dante/avahi-$2.log" 2>&1 &
  started_in "$1" || return 1
  wait_line "$tmp/dante/avahi-$2.log" "Server startup complete" "avahi-daemon for $2"
}
publish_in() { # namespace, host name, log name, avahi-publish arguments...
  local ns="$1" host="$2" log="$tmp/dante/publish-$3.log"
  shift 3
  setsid ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$tmp/dante/bus-$host" \
    avahi-publish -s "$@" </dev/null >"$log" 2>&1 &
  started_in "$ns" || return 1
  wait_line "$log" "Established" "avahi-publish $*"
}
dante_count=0
start_dante() {
  mkdir -m 0711 "$tmp/dante" || return 1
  avahi_in "$ns_mgr" tzndemo "$nif" || return 1
  setsid ip netns exec "$ns_mgr" python3 -B "$here/tests/sim/demo_dante.py" --run-conmon --timeout "$sim_limit" \
    </dev/null >"$tmp/dante/conmon.log" 2>&1 &
  started_in "$ns_mgr" || return 1
  wait_line "$tmp/dante/conmon.log" "^READY" "the ConMon service" || return 1
  local name mac address dev_id process
  while read -r name mac address dev_id process; do
    [[ "$name" =~ ^amp-[0-9]+$ && "$mac" =~ ^([0-9a-f]{2}:){5}[0-9a-f]{2}$ && "$address" =~ ^[0-9./]+$
       && "$dev_id" =~ ^[0-9a-f]{16}$ && "$process" =~ ^[0-9]+$ ]] \
      || { echo "demo: bad Dante device line: $name $mac $address" >&2; return 1; }
    attach "$tag-$name" dante0 "p-$name" || return 1
    ip -n "$tag-$name" link set dante0 address "$mac" up || return 1
    ip -n "$tag-$name" addr add "$address" dev dante0 || return 1
    setsid ip netns exec "$tag-$name" python3 -B "$here/tests/sim/demo_dante.py" --run-device "$name" \
      --timeout "$sim_limit" </dev/null >"$tmp/dante/device-$name.log" 2>&1 &
    started_in "$tag-$name" || return 1
    wait_line "$tmp/dante/device-$name.log" "^READY" "the routing side of $name" || return 1
    avahi_in "$tag-$name" "$name" dante0 || return 1
    publish_in "$tag-$name" "$name" "$name-arc" "$name" _netaudio-arc._udp 4440 arcp_vers=2.7.41 \
      router_vers=4.2.1 || return 1
    publish_in "$tag-$name" "$name" "$name-cmc" "$name" _netaudio-cmc._udp 8800 "id=$dev_id" \
      "process=$process" || return 1
    dante_count=$((dante_count + 1))
  done < <(python3 -B "$here/tests/sim/demo_dante.py" --devices)
  [ "$dante_count" -gt 0 ]
}
if [ -n "$dante_missing" ]; then
  echo "demo: no Dante devices: $dante_missing is not installed (scripts/install-deps.sh --run)"
elif start_dante; then
  dante_bus_env=(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$tmp/dante/bus-tzndemo" AVAHI_COMPAT_NOWARN=1)
else
  # What started stays until the end, unused.
  dante_count=0
  echo "demo: no Dante devices: their Avahi daemons could not run here (see above)"
fi

# The monitor's own folders, with the demo interface as its chosen one, and
# its terminal tables' interval.
user_env=(HOME="$tmp/user/home" XDG_CONFIG_HOME="$tmp/user/config" XDG_DATA_HOME="$tmp/user/data"
          XDG_CACHE_HOME="$tmp/user/cache" XDG_RUNTIME_DIR="$tmp/user/run"
          PATH=/usr/local/bin:/usr/bin:/bin LANG="${LANG:-C.UTF-8}" "${dante_bus_env[@]}")
"${as_user[@]}" env -i "${user_env[@]}" python3 -B "$here/scripts/preset_interface.py" \
  "$tmp/user/config/Ostrel/Quorvane.conf" "$nif_mac" BasicConfigInfo/MoniTimeIntTermInfo="$terminal_interval"
# The demo's VLANs registered in the monitor, as a user registers a LAN's
# VLANs, so that the settings windows name them.
"${as_user[@]}" mkdir -p "$tmp/user/data/Ostrel/Quorvane"
"${as_user[@]}" env -i "${user_env[@]}" python3 -B "$here/tests/sim/demo_scenario.py" --vlan-list \
  -o "$tmp/user/data/Ostrel/Quorvane/vlan_setting.ini"
# The window reaches the display through its file socket (the abstract one
# belongs to the machine's own network namespace). QT_LOGGING_RULES passes
# through, so that "tzn.log=true" shows the monitor's debug lines.
for v in DISPLAY QT_QPA_PLATFORM LANGUAGE LC_ALL LC_MESSAGES QT_LOGGING_RULES; do
  [ -z "${!v:-}" ] || user_env+=("$v=${!v}")
done
xauth="${XAUTHORITY:-}"
if [ -z "$xauth" ]; then
  user_home="$(getent passwd "$run_user" | cut -d: -f6)"
  [ -z "$user_home" ] || [ ! -f "$user_home/.Xauthority" ] || xauth="$user_home/.Xauthority"
fi
[ -z "$xauth" ] || user_env+=(XAUTHORITY="$xauth")
# A folder for screenshots of the window (the tests' TZN_SCREENSHOT_DIR), when
# one is named: an existing folder by its full path, nothing else.
shots="${TZN_SCREENSHOT_DIR:-}"
if [ -n "$shots" ]; then
  if [[ "$shots" == /* && "$shots" != *[[:cntrl:]]* ]] && [ -d "$shots" ]; then
    user_env+=(TZN_SCREENSHOT_DIR="$shots")
  else
    echo "demo: TZN_SCREENSHOT_DIR is not an existing folder named by its full path; it is not passed on" >&2
  fi
fi

echo "demo: LAN of $switches simulated switches in the namespaces $tag-*"
echo "demo: manager namespace $ns_mgr, interface $nif ($nif_mac)"
[ "$dante_count" -eq 0 ] || echo "demo: $dante_count Dante devices in the namespaces $tag-amp-*"
setsid ip netns exec "$ns_mgr" "${as_user[@]}" env -i "${user_env[@]}" "$monitor" &
monitor_pid="$(leader_in "$ns_mgr")"
pids+=("$monitor_pid")
echo "demo: monitor pid $monitor_pid as user $run_user"
echo "demo: monitor folders $tmp/user (settings in config/, data in data/, runtime folder run/)"
[ "${#dante_pids[@]}" -eq 0 ] || echo "demo: Dante pids ${dante_pids[*]}"
echo "demo: simulator pids ${pids[*]:0:$sim_count}"
echo "demo: simulator control sockets $tmp/sim/control-*.sock"

if [ -n "$seconds" ]; then
  end=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$end" ] && kill -0 "$monitor_pid" 2>/dev/null; do sleep 1; done
  if kill -0 "$monitor_pid" 2>/dev/null; then
    echo "demo: $seconds s are up"
    exit 0
  fi
fi
# Not a child of this shell when setsid forked: watch it instead of wait.
while kill -0 "$monitor_pid" 2>/dev/null; do sleep 1; done
echo "demo: the monitor ended"
