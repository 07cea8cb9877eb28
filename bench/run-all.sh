#!/usr/bin/env bash
# run-all.sh [--only REGEX] [--list]
# Runs every benchmark of bench/ once, with the arguments that bench/README.md
# gives for its figures, and keeps each one's whole output and a summary in
# bench/results/<UTC date and time>/ (not committed). Run as root, from any
# folder: it installs what is missing (scripts/install-deps.sh --bench),
# builds everything into build/ (RelWithDebInfo; some benchmarks start the
# program itself and the demo network), waits until the one-minute load
# average is below 2 (five minutes at the most, said in the summary), then
# runs the benchmarks one after the other.
#   --only REGEX  only the benchmarks whose name matches REGEX (extended)
#   --list        print the benchmarks that would run, and exit
# Exit status: 0 when every benchmark exited 0; 1 when one did not, ran out
# of time or could not start (the others run all the same); 2 on a usage
# error or when not run as root.
set -euo pipefail
# Background jobs stay in this script's process group, so that setsid makes
# each one the leader of a new session in place, without forking: the pid in
# $! is then its process group's too.
set +m
here="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  echo "usage: $0 [--only REGEX] [--list]" >&2
  exit 2
}

only=""
list_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --only) [ $# -ge 2 ] || usage; only="$2"; shift 2 ;;
    --list) list_only=1; shift ;;
    *) usage ;;
  esac
done

# The load beside some runs: three CPU hogs a processor, so that the machine
# is as busy as during a loaded test run.
stress_cpus=$((3 * $(nproc)))
# Stands for the run's results folder in an argument.
demo256='{results}/demo256.json'

# The benchmarks, in the order they run, one row each:
#   time limit in seconds, load beside it ("-" or "stress": stress-ng --cpu
#   $stress_cpus), environment ("-" or "offscreen": QT_QPA_PLATFORM=offscreen),
#   the benchmark and its arguments.
# The limits are several times what a run takes on the README's machine: one
# that hangs is stopped there, reported, and the next one starts. The loaded
# runs come last, so that no other run starts while their load is still in
# the load average.
row_limit=() row_load=() row_env=() row_name=() row_first=() row_argc=() row_args=()
row() {
  row_limit+=("$1") row_load+=("$2") row_env+=("$3") row_name+=("$4")
  row_first+=("${#row_args[@]}") row_argc+=("$(($# - 4))")
  shift 4
  row_args+=("$@")
}
row  600 -      -         bench_kaldo_codec
row  600 -      -         bench_winpcap_receive 20 200000
row 1200 -      -         bench_winpcap_controller 5 --runs 3
row  600 -      -         bench_bulk_transfer 5 8 100
row  900 -      -         bench_network_discovery 3 10
row  900 -      -         bench_network_discovery 3 500
row  900 -      -         bench_network_discovery 3 10 "$demo256"
row  900 -      -         bench_history_write 200 500
row  600 -      -         bench_detail_read 10
row  900 -      -         bench_term_learning 3
row  600 -      -         bench_snapshot_compare 10
row  900 -      offscreen bench_device_views 20
row  600 -      offscreen bench_gui_latency
row 1800 -      -         bench_idle_cost 12 64 256
row  600 -      offscreen bench_event_flood
row  600 -      offscreen bench_history_view 20
row  900 -      offscreen bench_ping_sweep 1
row  600 -      offscreen bench_port_state 50
row 1200 -      -         bench_fwup_thread 4096 5000 16 64 128
row  600 -      offscreen bench_detail_text 200
row  900 -      offscreen bench_whole_map
row  600 -      offscreen bench_dante_panel 200
row  600 -      offscreen bench_usage_tabs 50
row  900 -      offscreen bench_settings_refresh 50
row  600 -      offscreen bench_agent_view 21
row  600 -      -         bench_alive_check 20 256
row 1200 -      offscreen bench_worker_latencies
row 1200 -      offscreen bench_window_responsiveness
row 2700 -      -         bench_window_probe 256 64
row 1200 stress offscreen bench_ping_sweep 1 --loaded
row  900 stress -         bench_alive_check 60 16 --loaded

# The rows that run.
selected=()
for i in "${!row_name[@]}"; do
  if [ -z "$only" ] || [[ "${row_name[$i]}" =~ $only ]]; then
    selected+=("$i")
  fi
done
if [ ${#selected[@]} -eq 0 ]; then
  echo "run-all.sh: no benchmark matches '$only'" >&2
  exit 2
fi

# The row's arguments into the array args, the results folder put in.
row_args_of() {
  local a
  args=()
  for a in "${row_args[@]:${row_first[$1]}:${row_argc[$1]}}"; do
    args+=("${a//\{results\}/${results:-bench/results/<date>}}")
  done
}
# The row as the summary names it: the benchmark and its arguments.
row_label() {
  row_args_of "$1"
  label="${row_name[$1]}${args[*]:+ ${args[*]}}"
}
load_label() {
  if [ "${row_load[$1]}" = stress ]; then
    echo "stress-ng --cpu $stress_cpus"
  else
    echo "none"
  fi
}

if [ "$list_only" = 1 ]; then
  n=0
  for i in "${selected[@]}"; do
    n=$((n + 1))
    row_label "$i"
    prefix=""
    [ "${row_env[$i]}" != offscreen ] || prefix="QT_QPA_PLATFORM=offscreen "
    beside=""
    [ "${row_load[$i]}" != stress ] || beside="  (beside $(load_label "$i"))"
    printf '%2d  %s%s%s  [limit %s s]\n' "$n" "$prefix" "$label" "$beside" "${row_limit[$i]}"
  done
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "run-all.sh: must run as root (most benchmarks make network namespaces and veth links)" >&2
  exit 2
fi

cd "$here"
commit="$(git rev-parse --short=12 HEAD 2>/dev/null || echo unknown)"
changes="$(git status --porcelain 2>/dev/null | wc -l)"
bash scripts/install-deps.sh --bench
# Everything: some benchmarks start the program and the demo network's
# helpers. A caller's TZN_BUILD_TARGETS would build only some of them.
env -u TZN_BUILD_TARGETS bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTZN_BENCH=ON

started_utc="$(date -u '+%Y-%m-%d %H:%M:%S UTC')"
results="bench/results/$(date -u '+%Y%m%dT%H%M%SZ')"
mkdir -p bench/results
mkdir "$results"

now_us() {
  local t=$EPOCHREALTIME
  echo "${t//[.,]/}"
}
seconds_of() {  # microseconds as seconds with one decimal
  printf '%d.%d' $(($1 / 1000000)) $((($1 % 1000000) / 100000))
}
load1() {
  local la _rest
  read -r la _rest </proc/loadavg
  echo "$la"
}

# Whether a process of group $1 still lives (a zombie does not count).
group_alive() {
  local f stat state _ppid pgrp _rest
  for f in /proc/[0-9]*/stat; do
    { read -r stat <"$f"; } 2>/dev/null || continue
    # The command name in parentheses may hold spaces: the fields after it.
    read -r state _ppid pgrp _rest <<<"${stat##*) }"
    if [ "$pgrp" = "$1" ] && [ "$state" != Z ]; then
      return 0
    fi
  done
  return 1
}
# Stops the process group that $1 leads (one started here with setsid):
# TERM to all of it, which gives a benchmark the time to remove its
# namespaces, KILL to what is left after 15 s; then reaps the leader.
stop_group() {
  local pgid=$1 i
  kill -TERM -- "-$pgid" 2>/dev/null || true
  for ((i = 0; i < 75; i++)); do
    group_alive "$pgid" || break
    sleep 0.2
  done
  if group_alive "$pgid"; then
    kill -KILL -- "-$pgid" 2>/dev/null || true
    for ((i = 0; i < 25; i++)); do
      group_alive "$pgid" || break
      sleep 0.2
    done
  fi
  # Only a dead leader is waited for: the wait then returns at once.
  if ! group_alive "$pgid"; then
    wait "$pgid" 2>/dev/null || true
  else
    echo "run-all.sh: process group $pgid did not end" >&2
  fi
}

bench_pid=""
load_pid=""
stop_load() {
  if [ -n "$load_pid" ]; then
    stop_group "$load_pid"
    load_pid=""
  fi
}
stop_running() {
  if [ -n "$bench_pid" ]; then
    stop_group "$bench_pid"
    bench_pid=""
  fi
  stop_load
}

# One entry per run, for the summary.
sum_label=() sum_load=() sum_la0=() sum_la1=() sum_time=() sum_status=()
failures=0
total=${#selected[@]}

write_summary() {
  local mem cpu k
  cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  mem="$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
  {
    echo "# Benchmark run of $started_utc"
    echo
    if [ "$changes" -eq 0 ]; then
      echo "- commit: $commit, no uncommitted changes"
    else
      echo "- commit: $commit, with uncommitted changes ($changes paths in git status)"
    fi
    echo "- machine: $(nproc) processors, ${cpu:-CPU model unknown}, $mem memory, kernel $(uname -r)"
    [ -z "$settle_note" ] || echo "- load average after the build: $settle_note"
    echo "- ended: $(date -u '+%Y-%m-%d %H:%M:%S UTC'); ${#sum_label[@]} of $total run, $failures not ok"
    echo "- each benchmark's output: NN-name.txt beside this file"
    echo
    echo "| # | benchmark | beside | load at start | load at end | time | status |"
    echo "|---|---|---|---|---|---|---|"
    for k in "${!sum_label[@]}"; do
      echo "| $((k + 1)) | \`${sum_label[$k]}\` | ${sum_load[$k]} | ${sum_la0[$k]} | ${sum_la1[$k]} | ${sum_time[$k]} s | ${sum_status[$k]} |"
    done
  } >"$results/summary.md"
}
finish() {
  write_summary
  echo
  cat "$results/summary.md"
  echo
  echo "Results: $here/$results"
}

# How the build's load settled before the first benchmark, for the summary.
settle_note=""
# The row under way, for the report of an interrupted run.
current_label=""
current_load=""
current_la0=""
current_start=0
on_signal() {  # $1: the signal's name, $2: its number
  # Cleaning up is bounded; a second signal meanwhile would only cut it short.
  trap '' INT TERM HUP
  echo
  echo "run-all.sh: $1: stopping the benchmark under way" >&2
  stop_running
  if [ -n "$current_label" ]; then
    sum_label+=("$current_label") sum_load+=("$current_load") sum_la0+=("$current_la0") sum_la1+=("$(load1)")
    sum_time+=("$(seconds_of $(($(now_us) - current_start)))") sum_status+=("interrupted ($1)")
    failures=$((failures + 1))
  fi
  finish
  exit $((128 + $2))
}
trap stop_running EXIT
trap 'on_signal INT 2' INT
trap 'on_signal TERM 15' TERM
trap 'on_signal HUP 1' HUP

# The demo network's mix at 256 switches, for the discovery run that names it.
needs_demo256=0
for i in "${selected[@]}"; do
  for a in "${row_args[@]:${row_first[$i]}:${row_argc[$i]}}"; do
    [ "$a" != "$demo256" ] || needs_demo256=1
  done
done
if [ "$needs_demo256" = 1 ] &&
   ! timeout 120 python3 tests/sim/demo_scenario.py --switches 256 -o "$results/demo256.json" \
       >"$results/00-demo_scenario.txt" 2>&1 </dev/null; then
  echo "run-all.sh: the 256-switch demo scenario was not written (see $results/00-demo_scenario.txt)" >&2
fi

# The build's compilers (and the scenario's writer) are still in the load
# average; the first benchmarks would measure beside them. Wait until the
# one-minute load average is below 2, five minutes at the most.
settle_limit=300
settle_start=$(now_us)
la="$(load1)"
load_settled() { [ "${la%%.*}" -lt 2 ]; }
if load_settled; then
  settle_note="below 2 ($la) at once"
else
  echo "run-all.sh: waiting until the one-minute load average ($la) is below 2 (at most $settle_limit s) ..."
  while ! load_settled && [ $(($(now_us) - settle_start)) -lt $((settle_limit * 1000000)) ]; do
    sleep 5
    la="$(load1)"
  done
  waited="$(seconds_of $(($(now_us) - settle_start)))"
  if load_settled; then
    settle_note="below 2 ($la) after $waited s of waiting"
    echo "run-all.sh: load average $la after $waited s"
  else
    settle_note="still $la after $waited s of waiting; the benchmarks started all the same"
    echo "run-all.sh: the load average is $settle_note"
  fi
fi

n=0
for i in "${selected[@]}"; do
  n=$((n + 1))
  row_label "$i"
  name="${row_name[$i]}"
  limit="${row_limit[$i]}"
  out="$results/$(printf '%02d' "$n")-$name.txt"
  # The figures are taken with the debug output off, as a user runs the
  # program (it makes some runs ten times as long), and offscreen only where
  # the row says so.
  cmd=(env -u QT_QPA_PLATFORM -u QT_LOGGING_RULES)
  [ "${row_env[$i]}" != offscreen ] || cmd+=(QT_QPA_PLATFORM=offscreen)
  cmd+=("build/bench/$name" "${args[@]}")
  beside=""
  [ "${row_load[$i]}" != stress ] || beside=" (beside $(load_label "$i"))"
  printf '[%d/%d] %s%s ... ' "$n" "$total" "$label" "$beside"
  printf '$ %s\n\n' "${cmd[*]}$beside" >"$out"

  current_label="$label"
  current_load="$(load_label "$i")"
  current_la0="$(load1)"
  current_start=$(now_us)
  status=""
  if [ ! -x "build/bench/$name" ]; then
    status="not built"
  elif [ "${row_load[$i]}" = stress ]; then
    # Its own time-out too, so that it cannot outlive this script.
    setsid stress-ng --cpu "$stress_cpus" --timeout "$((limit + 120))s" >>"$out" 2>&1 </dev/null &
    load_pid=$!
    # A moment for its workers to start, so that the benchmark begins loaded.
    sleep 3
    if ! group_alive "$load_pid"; then
      stop_load
      status="stress-ng did not start"
    fi
    current_la0="$(load1)"
    current_start=$(now_us)
  fi
  rc=0
  end_us=$current_start
  la1="$current_la0"
  if [ -z "$status" ]; then
    # A session of its own: a stop reaches every process the benchmark
    # started, and the terminal's Ctrl-C reaches only this script.
    setsid timeout --kill-after=30 "$limit" "${cmd[@]}" >>"$out" 2>&1 </dev/null &
    bench_pid=$!
    wait "$bench_pid" || rc=$?
    end_us=$(now_us)
    la1="$(load1)"
    # What the benchmark left running in its group goes too.
    if group_alive "$bench_pid"; then
      echo "run-all.sh: processes of the benchmark outlived it; stopped" >>"$out"
    fi
    stop_group "$bench_pid"
    bench_pid=""
  fi
  stop_load
  elapsed_us=$((end_us - current_start))
  elapsed="$(seconds_of "$elapsed_us")"
  current_label=""

  if [ -n "$status" ]; then
    echo "FAILED ($status) $elapsed s"
    status="failed: $status"
  elif [ "$rc" -eq 0 ]; then
    echo "ok $elapsed s"
    status="ok"
  elif [ "$rc" -eq 124 ] || { [ "$rc" -eq 137 ] && [ "$elapsed_us" -ge $((limit * 1000000)) ]; }; then
    echo "TIMED OUT (limit $limit s) $elapsed s"
    status="timed out ($limit s)"
  else
    echo "FAILED (exit $rc) $elapsed s"
    status="failed $rc"
  fi
  [ "$status" = ok ] || failures=$((failures + 1))
  sum_label+=("$label") sum_load+=("$current_load") sum_la0+=("$current_la0") sum_la1+=("$la1")
  sum_time+=("$elapsed") sum_status+=("$status")
done

finish
if [ "$failures" -ne 0 ]; then
  exit 1
fi
