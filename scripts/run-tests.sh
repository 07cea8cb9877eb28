#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: once
# as built for use, once under AddressSanitizer and UndefinedBehaviorSanitizer;
# then the tests that run threads (CTest label "threads") a third time under
# ThreadSanitizer, where a race report fails the test.
# TZN_TEST_REGEX limits the tests that run, TZN_BUILD_TARGETS the targets
# built (see build.sh); TZN_SKIP_SANITIZERS=1 skips the second and third builds. When CI is set (CI runs .ci/run with CI=true), warnings stop
# the build; a user's build only reports them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --test

jobs="$(nproc)"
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

run_suite() {
  local dir="$1"; shift
  bash "$here/scripts/build.sh" "$dir" "$@" -DTZN_WERROR="$werror"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${regex[@]}")
}

run_suite "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${TZN_SKIP_SANITIZERS:-0}" != "1" ]; then
  run_suite "$here/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DTZN_SANITIZE=ON
  # Only the threaded tests are built and run; the options of the race
  # detector (a report fails the test, the suppressions) come with each test
  # (tests/CMakeLists.txt).
  TZN_BUILD_TARGETS="${TZN_BUILD_TARGETS:-tzn_threaded_tests}" \
    bash "$here/scripts/build.sh" "$here/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTZN_TSAN=ON \
    -DTZN_WERROR="$werror"
  (cd "$here/build-tsan" && ctest --output-on-failure -j "$jobs" -L threads "${regex[@]}")
fi
