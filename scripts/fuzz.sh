#!/usr/bin/env bash
# fuzz.sh [seconds] [harness]  (default 60 s, harness kaldo_pdu)
# harness: the name of a fuzz/<harness>_fuzzer.c or .cpp source, such as
# kaldo_pdu (the Kaldo PDU decoder), bulk_status, search_reply, aud_text,
# aud_txt or conmon.
# Builds the libFuzzer harness with clang in build-fuzz/ and runs it for a
# bounded time. The committed seeds in fuzz/corpus/<harness>/ are read but
# never written: new inputs go to build-fuzz/corpus/<harness>/, findings to
# build-fuzz/findings/<harness>/. A finding is fixed in the code and then
# copied into fuzz/corpus/<harness>/ by hand; the test suite replays it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
harness="${2:-kaldo_pdu}"
usage() {
  local names
  names="$(cd "$here/fuzz" && ls ./*_fuzzer.c ./*_fuzzer.cpp 2>/dev/null | sed 's|^\./||; s/_fuzzer\.cp*$//' | sort | paste -sd'|')"
  echo "usage: $0 [seconds] [$names]" >&2
  exit 2
}
case "$seconds" in
  ''|*[!0-9]*) usage ;;
esac
# Only a harness of our own: its name becomes a target and a folder name.
case "$harness" in
  ''|*[!a-z0-9_]*) usage ;;
esac
[ -f "$here/fuzz/${harness}_fuzzer.c" ] || [ -f "$here/fuzz/${harness}_fuzzer.cpp" ] || usage
dir="$here/build-fuzz"
# A raw search reply record is about 5 KB; the other inputs stay smaller.
max_len=4096
[ "$harness" = search_reply ] && max_len=8192

cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTZN_FUZZ=ON >/dev/null
cmake --build "$dir" --target "${harness}_fuzzer"

mkdir -p "$dir/corpus/$harness" "$dir/findings/$harness" "$here/fuzz/corpus/$harness"
"$dir/fuzz/${harness}_fuzzer" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$dir/findings/$harness/" \
  "$dir/corpus/$harness" "$here/fuzz/corpus/$harness"
