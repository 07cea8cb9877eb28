#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: once
# as built for use, once under AddressSanitizer and UndefinedBehaviorSanitizer;
# then the tests that run threads (CTest label "threads") a third time under
# ThreadSanitizer, where a race report fails the test.
# TZN_TEST_REGEX limits the tests that run, TZN_BUILD_TARGETS the targets
# built (see build.sh); TZN_SKIP_SANITIZERS=1 skips the second and third builds;
# TZN_KEEP_BUILDS=1 keeps CI's build folders after their suites passed. When CI is set (CI runs .ci/run with CI=true), warnings stop
# the build; a user's build only reports them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --test

# Most tests wait on their simulated switches and helper programs rather
# than compute, so a small machine still runs four at a time.
tests_at_once="$(nproc)"
[ "$tests_at_once" -ge 4 ] || tests_at_once=4
regex=()
if [ -n "${TZN_TEST_REGEX:-}" ]; then
  regex=(-R "$TZN_TEST_REGEX")
fi
# Given on every run, so a build folder configured once for CI does not keep
# it for a user's run and the other way round.
werror=OFF
if [ -n "${CI:-}" ] && [ "${CI}" != "false" ]; then
  werror=ON
fi

# In CI a build folder is removed once its suite has passed: the three
# builds together take more disk than a build machine may have free, and a
# failed suite keeps its folder for a look.
drop_after_pass() {
  if [ "$werror" = ON ] && [ "${TZN_KEEP_BUILDS:-0}" != "1" ]; then
    rm -rf "$1"
  fi
}

# The next build runs beside a suite, at a lower priority: most tests wait on
# their simulated switches, so the build takes the processor time they leave
# and a small machine does not wait for the two one after the other. Its
# output is shown when it is collected.
next_pid=""
next_log=""
stop_next_build() {
  if [ -n "$next_pid" ]; then
    kill -- "-$next_pid" 2>/dev/null || true
    wait "$next_pid" 2>/dev/null || true
  fi
  [ -z "$next_log" ] || rm -f "$next_log"
}
trap stop_next_build EXIT
trap 'exit 143' TERM INT HUP
start_next_build() {
  next_log="$(mktemp)"
  # A session of its own, so that stopping it stops its compilers too.
  nice -n 10 setsid "$@" >"$next_log" 2>&1 </dev/null &
  next_pid=$!
}
collect_next_build() {
  local rc=0
  wait "$next_pid" || rc=$?
  next_pid=""
  cat "$next_log"
  rm -f "$next_log"
  next_log=""
  return "$rc"
}

# One suite in a build folder; when it fails, why each failed test failed
# comes last, where a long log's end still shows it.
run_suite() {
  local dir="$1"
  shift
  local rc=0
  (cd "$dir" && ctest --output-on-failure -j "$tests_at_once" "$@") || rc=$?
  [ "$rc" = 0 ] || bash "$here/scripts/failure-digest.sh" "$dir" || true
  return "$rc"
}

sanitize_build=(bash "$here/scripts/build.sh" "$here/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DTZN_SANITIZE=ON
                -DTZN_BENCH=OFF -DTZN_WERROR="$werror")
# Only the threaded tests are built and run; the options of the race
# detector (a report fails the test, the suppressions) come with each test
# (tests/CMakeLists.txt).
tsan_build=(env TZN_BUILD_TARGETS="${TZN_BUILD_TARGETS:-tzn_threaded_tests}"
            bash "$here/scripts/build.sh" "$here/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTZN_TSAN=ON
            -DTZN_BENCH=OFF -DTZN_WERROR="$werror")
sanitizers=1
[ "${TZN_SKIP_SANITIZERS:-0}" != "1" ] || sanitizers=0

bash "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTZN_WERROR="$werror"
[ "$sanitizers" = 0 ] || start_next_build "${sanitize_build[@]}"
run_suite "$here/build" "${regex[@]}"
drop_after_pass "$here/build"
[ "$sanitizers" = 1 ] || exit 0

collect_next_build
start_next_build "${tsan_build[@]}"
run_suite "$here/build-sanitize" "${regex[@]}"
drop_after_pass "$here/build-sanitize"

collect_next_build
run_suite "$here/build-tsan" -L threads "${regex[@]}"
drop_after_pass "$here/build-tsan"
