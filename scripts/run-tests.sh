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

run_suite() {
  local dir="$1"; shift
  bash "$here/scripts/build.sh" "$dir" "$@" -DTZN_WERROR="$werror"
  (cd "$dir" && ctest --output-on-failure -j "$tests_at_once" "${regex[@]}")
  drop_after_pass "$dir"
}

run_suite "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${TZN_SKIP_SANITIZERS:-0}" != "1" ]; then
  run_suite "$here/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DTZN_SANITIZE=ON -DTZN_BENCH=OFF
  # Only the threaded tests are built and run; the options of the race
  # detector (a report fails the test, the suppressions) come with each test
  # (tests/CMakeLists.txt).
  TZN_BUILD_TARGETS="${TZN_BUILD_TARGETS:-tzn_threaded_tests}" \
    bash "$here/scripts/build.sh" "$here/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTZN_TSAN=ON -DTZN_BENCH=OFF \
    -DTZN_WERROR="$werror"
  (cd "$here/build-tsan" && ctest --output-on-failure -j "$tests_at_once" -L threads "${regex[@]}")
  drop_after_pass "$here/build-tsan"
fi
