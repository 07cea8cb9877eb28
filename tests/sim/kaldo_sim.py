#!/usr/bin/env python3
"""Plays one or many Kaldo agents (managed switches) on a raw Ethernet
interface, for tests that run the manager against them.

    ip netns exec <ns> python3 tests/sim/kaldo_sim.py --ifname <veth> \
        --scenario <file.json> [--control <socket path>] [--timeout <s>] [-v]

It prints READY once the interface is bound. Commands (see kaldo_sim/control.py)
come one per line on stdin, or on the Unix socket given with --control; each
is answered with one JSON line. The simulator ends on "quit", on EOF of stdin
(without --control), on SIGTERM, or after --timeout seconds (default 300).
Scenario files are described in kaldo_sim/scenario.py."""

import os
import sys

sys.dont_write_bytecode = True          # leave no caches in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kaldo_sim.main import main          # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
