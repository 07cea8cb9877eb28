#!/usr/bin/env bash
# make-screenshot.sh [OUTPUT.png]
#
# Makes the README's picture of the main window (default docs/main-window.png):
# installs what is missing (scripts/install-deps.sh --test: Xvfb, xdotool and
# ImageMagick are in that set), builds the monitor as run-monitor.sh does,
# starts a private Xvfb server and on it the demo network with the program's
# own start (scripts/demo-network.sh), sizes the window to the screen, waits
# until every switch of the demo is in the tree, selects the top switch (the
# core stack) with a click, waits until its detail panel and device list are
# filled and a search turn has passed, takes the window and writes it as a PNG
# with a reduced palette. The window's texts are English (LANG=C.UTF-8), as
# on any system whose language is not Japanese.
#
# Needs root (through sudo when run by another user) for the demo network.
# Everything it started (Xvfb, the demo network and its monitor) ends with it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/docs/main-window.png}"
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
[ -d "$(dirname "$out")" ] || { echo "screenshot: no folder $(dirname "$out")" >&2; exit 2; }

width=1920
height=1000
switches=12            # the demo's default network
top_mac=02:d0:00:00:00:00
# Where the top switch's row of the tree is, in the window at width x height
# (the click is checked through the monitor's debug lines below).
tree_row_x=203
tree_row_y=561

bash "$here/scripts/install-deps.sh" --test
TZN_BUILD_TARGETS=TZNmonitor bash "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

work="$(mktemp -d /tmp/tzn-screenshot.XXXXXXXX)"
chmod 0755 "$work"
xvfb_pid=""
demo_pid=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2>/dev/null; then
    kill -TERM "$demo_pid" 2>/dev/null || true
    for _ in $(seq 1 150); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  [ -z "$demo_pid" ] || wait "$demo_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf -- "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() { echo "screenshot: $*" >&2; [ ! -f "$work/demo.log" ] || tail -n 20 "$work/demo.log" >&2; exit 1; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    kill -0 "$demo_pid" 2>/dev/null || return 1
    sleep 0.2
  done
}

# A private X server on a free display number, reached through its file
# socket (the monitor runs in the demo's network namespace).
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
display=":$(tr -dc 0-9 <"$work/display")"
export DISPLAY="$display"

# The demo with the monitor's debug lines on, which say when the tree and the
# detail panel are filled; bounded, so that it ends by itself in any case.
"${as_root[@]}" env DISPLAY="$display" LANG=C.UTF-8 QT_LOGGING_RULES="tzn.log=true" \
  bash "$here/scripts/demo-network.sh" --switches "$switches" --seconds 600 >"$work/demo.log" 2>&1 &
demo_pid=$!

# The window, at the size of the screen.
window_id() { xdotool search --name '^Ostrel Quorvane$' 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_id)" ]; }
wait_for 180 has_window || fail "the main window did not show"
wid="$(window_id)"
xdotool windowmove --sync "$wid" 0 0 windowsize --sync "$wid" "$width" "$height" 2>/dev/null \
  || xdotool windowmove "$wid" 0 0 windowsize "$wid" "$width" "$height"

# Every switch in the tree: the tree's items are made with a debug line each
# (the top one and the other switches, whose MACs are 02:d0:00:00:hh:ll).
tree_switches() {
  [ "$(grep -o 'CreateTreeItem 02:d0:00:00:[0-9a-f:]*' "$work/demo.log" | sort -u | wc -l)" -ge $((switches - 1)) ]
}
wait_for 120 tree_switches || fail "the tree did not show all $switches switches"

# Select the top switch and wait until its detail and its ports are drawn,
# then for the end of the next search turn, by which its links' addresses and
# names are in the list.
lines_before="$(wc -l <"$work/demo.log")"
after_click() { tail -n +"$lines_before" "$work/demo.log" | grep -q -- "$1"; }
xdotool mousemove "$tree_row_x" "$tree_row_y" click 1
wait_for 30 after_click "on_treeWidget_itemChanged mac=$top_mac" \
  || fail "the click did not select the top switch in the tree"
wait_for 30 after_click "updateDetailDevInfo $top_mac" || fail "the detail panel was not filled"
wait_for 30 after_click "updateConnectPortInfo $top_mac" || fail "the ports were not drawn"
lines_before="$(wc -l <"$work/demo.log")"
wait_for 30 after_click "NetworkMonitor: search interval passed" || fail "no search turn passed"
# The pointer away from the tree, so that no row shows it hovering.
xdotool mousemove "$((width - 1))" "$((height - 1))"
sleep 1

import -window "$wid" "$work/shot.png"
convert "$work/shot.png" +dither -colors 256 "PNG8:$work/small.png"
install -m 0644 "$work/small.png" "$out"
echo "screenshot: wrote $out ($(stat -c %s "$out") bytes)"
