#!/usr/bin/env python3
"""The demo network's Dante devices (scripts/demo-network.sh): each a host in
a namespace of its own with the MAC that the stand-in ConMon service
(tests/dante/conmon_py/conmon_service.py) gives the device of that name, an
address in the demo's management subnet, its routing side answered by the
simulated routing device (tests/dante/arcp_py/arcp_device_sim.py) and its
services published on an avahi-daemon of its own; the core switch's MAC
tables hold them (tests/sim/demo_scenario.py puts them there).

    python3 tests/sim/demo_dante.py --devices

prints the devices, one "NAME MAC ADDRESS/PREFIX ID PROCESS" a line (the
ConMon service's device id and process of NAME, which its published ConMon
service names).

Their daemons and buses are configured by tests/sim/avahi_ns.py.

    python3 tests/sim/demo_dante.py --run-device NAME [--timeout S]
    python3 tests/sim/demo_dante.py --run-conmon [--timeout S]

run the routing simulator of device NAME at its address, loaded with the
device's flows and latency, or the stand-in ConMon service on 127.0.0.1 with
its devices answering status queries; "READY" on standard output once it
answers. Both keep the simulator awake until S seconds (default a week) have
passed or they are terminated, and then end it."""

import argparse
import json
import os
import select
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DANTE_TESTS = os.path.join(HERE, "..", "dante")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(DANTE_TESTS, "conmon_py"))
from demo_scenario import MGMT_NET, MGMT_PREFIX  # noqa: E402
import conmon_service  # noqa: E402  the stand-in ConMon service's devices
ARCP_PORT = 4440
CONMON_SERVICE_PORT = 8800
DEVICE_THIRD_OCTET = 101   # Dante devices: 10.77.101.1 on, clear of the agents and hosts
# Per device of the stand-in ConMon service: the core's port it hangs on, and
# its routing side: transmit and receive flows at most, transmit flows in use
# (the first `multicast` of them multicast), receive latency in microseconds.
PLACES = {
    "amp-1": (10, dict(max_tx=64, max_rx=32, tx=40, multicast=10, latency=3000500)),
    "amp-2": (210, dict(max_tx=32, max_rx=16, tx=6, multicast=2, latency=1000000)),
}


def _device(name):
    """Name, MAC (the service's first interface of that device), device id
    and process (as the service knows them), port, routing side."""
    raw = conmon_service.SIM_STATUS[name][0x11]["interfaces"][0]["mac"]
    dev_id, process = conmon_service.DEVICES[name]
    return (name, ":".join(raw[n:n + 2] for n in range(0, 12, 2)), dev_id, process) + PLACES[name]


DEVICES = [_device(name) for name in sorted(PLACES)]
CORE = 0


def address(k):
    return "%s.%d.%d" % (MGMT_NET, DEVICE_THIRD_OCTET, k)


def macs_on(agent, port):
    """The Dante devices' MACs in this agent's port's MAC table."""
    return [d[1] for d in DEVICES if agent == CORE and d[4] == port]


def commands(name):
    """The routing simulator's commands for the device: its capabilities,
    transmit flows, receive flows (one multicast, one unicast from the other
    device, one without an address) and latency properties."""
    k, (_, _, _, _, _, r) = next((k, d) for k, d in enumerate(DEVICES, 1) if d[0] == name)
    other = address(2 if k == 1 else 1)
    rx = [dict(id=n, words=1, addresses=a, slots=[[n]], ext=dict(latency=1000000, mask=1))
          for n, a in ((1, [dict(ip="239.1.2.%d" % k, port=5004)]), (2, [dict(ip=other, port=14336)]), (3, []))]
    return [dict(cmd="caps", tx_channels=8, rx_channels=8, tx_flow_slots=4, rx_flow_slots=4,
                 max_tx_flows=r["max_tx"], max_rx_flows=r["max_rx"], max_interfaces=1, status_bits=0),
            dict(cmd="name", name=name),
            dict(cmd="txflows", flows=[dict(id=n, flags=1 if n <= r["multicast"] else 0, slots=[1])
                                       for n in range(1, r["tx"] + 1)]),
            dict(cmd="rxflows", flows=rx),
            dict(cmd="tables", props={str(0x8204): 1250000, str(0x8205): 2000000,
                                      str(0x8301): r["latency"], str(0x8302): 5000000})]


def serve(argv, setup, ready, timeout):
    """Runs the simulator argv with a pipe on its input, sends the setup lines,
    waits (bounded) for each acknowledgement ready(line, n) and then keeps
    it awake with an empty line every 5 s until the time is up or a signal
    comes."""
    stop = []
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: stop.append(1))
    child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    try:
        pending = list(setup)
        end = time.monotonic() + 60
        buffered = b""
        acked = 0
        sent = False
        while time.monotonic() < end and not stop:
            if not sent and buffered.count(b"\n") >= 1:
                for line in pending:
                    child.stdin.write(line.encode() + b"\n")
                sent = True
            if sent and acked >= len(pending):
                break
            r, _, _ = select.select([child.stdout], [], [], 1)
            if r:
                chunk = os.read(child.stdout.fileno(), 65536)
                if not chunk:
                    break
                buffered += chunk
                acked = sum(1 for line in buffered.split(b"\n") if ready(line))
        if not sent or acked < len(pending):
            sys.stderr.write("demo_dante: %s did not start: %s\n" % (argv[-1], buffered.decode(errors="replace")))
            return 1
        print("READY", flush=True)
        # The simulators' own output (one line a request) is not needed.
        devnull = os.open(os.devnull, os.O_WRONLY)
        end = time.monotonic() + timeout
        while not stop and time.monotonic() < end and child.poll() is None:
            r, _, _ = select.select([child.stdout], [], [], 5)
            if r:
                os.write(devnull, os.read(child.stdout.fileno(), 65536))
            child.stdin.write(b"\n")
        return 0
    except (BrokenPipeError, OSError) as e:
        sys.stderr.write("demo_dante: %s\n" % e)
        return 1
    finally:
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(3)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    g = p.add_mutually_exclusive_group(required=True)
    g.add_argument("--devices", action="store_true", help="print the devices")
    g.add_argument("--run-device", metavar="NAME", help="run the routing simulator of this device")
    g.add_argument("--run-conmon", action="store_true", help="run the stand-in ConMon service")
    p.add_argument("--timeout", type=int, default=604800, help="seconds to run at most (default a week)")
    args = p.parse_args(argv)
    if args.devices:
        for k, (name, mac, dev_id, process, _, _) in enumerate(DEVICES, 1):
            sys.stdout.write("%s %s %s/%d %s %d\n" % (name, mac, address(k), MGMT_PREFIX, dev_id, process))
        return 0
    if args.run_device:
        names = [d[0] for d in DEVICES]
        if args.run_device not in names:
            p.error("--run-device takes one of %s" % ", ".join(names))
        k = names.index(args.run_device) + 1
        setup = [json.dumps(c) for c in commands(args.run_device)]
        return serve([sys.executable, "-B", os.path.join(DANTE_TESTS, "arcp_py", "arcp_device_sim.py"),
                      address(k), str(ARCP_PORT)], setup,
                     lambda line: line.startswith(b'{"ok"'), args.timeout)
    return serve([sys.executable, "-B", os.path.join(DANTE_TESTS, "conmon_py", "conmon_service.py")],
                 ["answer on"], lambda line: line.startswith(b"ok answer"), args.timeout)


if __name__ == "__main__":
    sys.exit(main())
