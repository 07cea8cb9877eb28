#!/usr/bin/env bash
# build.sh <build folder> [extra CMake options...]
# TZN_BUILD_TARGETS (names separated by spaces) builds only those targets and
# what they need; unset, everything is built.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
targets=()
for t in ${TZN_BUILD_TARGETS:-}; do
  [[ "$t" =~ ^[A-Za-z0-9_.+-]+$ && "$t" != -* ]] || { echo "build.sh: bad target name: $t" >&2; exit 2; }
  targets+=(--target "$t")
done
cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
