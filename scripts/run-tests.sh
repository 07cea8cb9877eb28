#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: once
# as built for use, once under AddressSanitizer and UndefinedBehaviorSanitizer.
# TZN_TEST_REGEX limits the tests that run; TZN_SKIP_SANITIZERS=1 skips the
# second build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"

jobs="$(nproc)"
regex=()
if [ -n "${TZN_TEST_REGEX:-}" ]; then
  regex=(-R "$TZN_TEST_REGEX")
fi

run_suite() {
  local dir="$1"; shift
  bash "$here/scripts/build.sh" "$dir" "$@"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${regex[@]}")
}

run_suite "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${TZN_SKIP_SANITIZERS:-0}" != "1" ]; then
  run_suite "$here/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DTZN_SANITIZE=ON
fi
