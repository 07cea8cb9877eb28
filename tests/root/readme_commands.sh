#!/usr/bin/env bash
# Runs the README's two set-up commands from a fresh clone in a temporary
# folder: the test command (limited to one quick test and to building what it
# needs, no second build) must pass, and the monitor command must build and
# start the program, which is still running when the time is up.
set -euo pipefail
src="$1"
readme="$src/README.md"

extract() { # the line after the marker comment
  awk -v m="$1" 'found { if ($0 !~ /^```/) { print; exit } } index($0, m) { found = 1 }' "$readme"
}
run_cmd="$(extract '<!-- run-command -->')"
test_cmd="$(extract '<!-- test-command -->')"
[ -n "$run_cmd" ] || { echo "README has no run command"; exit 1; }
[ -n "$test_cmd" ] || { echo "README has no test command"; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
git clone --quiet "$src" "$tmp/clone"
cd "$tmp/clone"

# The clone builds with the compiler cache of the caller (if any), not one
# in its temporary home.
if command -v ccache >/dev/null && [ -z "${CCACHE_DIR:-}" ]; then
  CCACHE_DIR="$(ccache -k cache_dir)"; export CCACHE_DIR
fi
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"

echo "== $test_cmd"
out="$(TZN_TEST_REGEX='^tst_translation$' TZN_BUILD_TARGETS=tst_translation TZN_SKIP_SANITIZERS=1 \
  bash -c "$test_cmd" 2>&1)" || { echo "$out"; exit 1; }
echo "$out" | tail -n 3
echo "$out" | grep -q '100% tests passed, 0 tests failed out of 1' || { echo "test command ran no test"; exit 1; }

echo "== $run_cmd"
# The command builds the program before it starts it on the demo network,
# which takes a while on a loaded machine: wait (bounded) until the started
# program listens on its window server (in the runtime folder the demo gives
# it), then check that it keeps running.
# Run by root itself (not through sudo): the demo starts the monitor as root.
# The log is there before the command starts: the background job opens it
# only once it runs, which on a loaded machine can come after the first look.
: >"$tmp/run.log"
setsid env -u SUDO_USER bash -c "$run_cmd" >>"$tmp/run.log" 2>&1 &
run_pid=$!
# Its own group once setsid has run; before that only the job itself.
trap 'kill -- -"$run_pid" 2>/dev/null || kill "$run_pid" 2>/dev/null || true; wait "$run_pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
deadline=$((SECONDS + 1200))
socket=""
until [ -n "$socket" ] && [ -S "$socket" ]; do
  folder="$(sed -n 's/^demo: monitor folders \([^ ]*\) .*/\1/p' "$tmp/run.log" | head -n 1)"
  [ -z "$folder" ] || socket="$folder/run/Tzn-Monitor_MultiStart"
  if ! kill -0 "$run_pid" 2>/dev/null; then
    tail -n 20 "$tmp/run.log"; echo "the monitor command ended before the monitor listened"; exit 1
  fi
  [ "$SECONDS" -lt "$deadline" ] || { tail -n 20 "$tmp/run.log"; echo "the monitor never started"; exit 1; }
  sleep 1
done
sleep 5
tail -n 5 "$tmp/run.log"
[ -x build/TZNmonitor ] || { echo "the monitor was not built"; exit 1; }
kill -0 "$run_pid" 2>/dev/null || { echo "the monitor did not keep running"; exit 1; }
grep -q '^demo: monitor pid' "$tmp/run.log" || { echo "the monitor did not start on the demo network"; exit 1; }
echo "README commands pass"
