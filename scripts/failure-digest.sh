#!/usr/bin/env bash
# Prints, for each test that failed in a CTest run, the lines that say why:
# Qt Test's failures and their locations, sanitizer reports with the first
# frames of their stacks, fatal messages and the totals, then the test's
# last lines. A failed suite's whole output runs to many thousand lines, and
# what a CI log keeps of it is its start and its end; this digest comes at
# the end.
# Usage: failure-digest.sh BUILD_DIR
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -r "$log" ] || exit 0
echo "=== why the failed tests failed ($(basename "$1")) ==="
awk '
  function flush_test() {
    if (failed) print "--- " name
    if (failed && n > 0) {
      for (i = 1; i <= n; ++i) print kept[i]
      if (dropped > 0) print "    (" dropped " more lines of the same kinds left out)"
    }
    if (failed) {
      # Where it stood at the end: a hang or a crash names no failure.
      print "    its last lines:"
      for (i = (t > 8 ? t - 7 : 1); i <= t; ++i) print "    " last[i % 8]
    }
    n = 0; t = 0; dropped = 0; failed = 0; frames = 0
  }
  function keep(line) {
    if (n < 80) kept[++n] = line; else ++dropped
  }
  / Testing: / { flush_test(); name = $NF; inside = 0; next }
  /^Output:$/ { inside = 1; next }
  /^<end of output>$/ { inside = 0; next }
  /^Test Failed\./ || /^Test (Not Run|Timeout)/ { failed = 1; next }
  !inside { next }
  /^-+$/ { next }
  { ++t; last[t % 8] = $0 }
  /WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|^SUMMARY: / {
    keep($0); frames = 8; next
  }
  frames > 0 && /^ *#[0-9]+ / { keep($0); --frames; next }
  /^ *((Read|Write|Atomic read|Atomic write) of size|Previous|Location is|Thread T[0-9]+ .*created by|Mutex M[0-9]+ )/ { keep($0); frames = 6; next }
  /^FAIL!|^XPASS|^QFATAL|^ *Loc: |^Totals: |Received signal|Segmentation fault|Aborted/ { keep($0); next }
  END { flush_test() }
' "$log"
