#!/usr/bin/env bash
# fuzz.sh [seconds]  (default 60)
# Builds the libFuzzer harness of the Kaldo PDU decoder with clang in
# build-fuzz/ and runs it for a bounded time. The committed seeds in
# fuzz/corpus/kaldo_pdu/ are read but never written: new inputs go to
# build-fuzz/corpus/kaldo_pdu/, findings to build-fuzz/findings/. A finding
# is fixed in the code and then copied into fuzz/corpus/kaldo_pdu/ by hand.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac
dir="$here/build-fuzz"

cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTZN_FUZZ=ON >/dev/null
cmake --build "$dir" --target kaldo_pdu_fuzzer

mkdir -p "$dir/corpus/kaldo_pdu" "$dir/findings"
"$dir/fuzz/kaldo_pdu_fuzzer" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$dir/findings/" \
  "$dir/corpus/kaldo_pdu" "$here/fuzz/corpus/kaldo_pdu"
