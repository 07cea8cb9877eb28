#!/usr/bin/env python3
"""A scenario for the switch settings window: one GRV8675-24G, one
GRV8675-8PoE and one GRV6958P-8G, each holding every parameter that the
window's read pass asks for, with per-port and per-entry indexes.

    python3 tests/sim/settings_scenario.py [--vlans N] > scenario.json

The VLAN table agrees across its parameters: entry 1 is VLAN 1, entry e
(2..N) is VLAN 100 + e - 1 ("vlan-id"); a GRV8675 port's access entry
("vlan-access") and its trunk flags per entry ("vlan-trunk") name those
entries; the GRV6958's bulk answer ("vlan-port-vlan-all") lists the same
VLAN IDs. The values differ between the switches, so a value of one switch
found in another's window shows a mix-up. The tests read the expected values
back from this JSON ("params" and "ext"), not from the program's codec."""

import argparse
import json
import sys

# The speeds that the QoS speed choices 0..8 stand for, and which choices
# belong to each speed unit 0..3.
QOS_SPEEDS = [1, 4, 1, 5, 10, 5, 10, 30, 17]
QOS_UNIT_CHOICES = {0: [0, 1], 1: [2, 3, 4], 2: [5, 6, 7], 3: [8]}


def p(key, value, index=None):
    entry = {"key": key, "value": value}
    if index is not None:
        entry["index"] = index
    return entry


def vlan_ids(vlans):
    """Entry number -> VLAN ID."""
    return {e: (1 if e == 1 else 100 + e - 1) for e in range(1, vlans + 1)}


def grv8675(name, mac, model, ports, seed, vlans, counters, unit):
    out = [
        p("loopdetect-count", 2 + seed),
        p("loopdetect-linkdown", seed % 3),
        p("loopdetect-recovery-timer", 100 * seed),
        p("mirroring-use", 1),
        p("mirroring-dest", seed + 1),
        p("qos-speed-unit", unit),
    ]
    for e, vid in vlan_ids(vlans).items():
        out.append(p("vlan-id", vid, e))
    choices = QOS_UNIT_CHOICES[unit]
    for port in range(1, ports + 1):
        out += [
            p("mirroring-src-rx", (port + seed) % 2, port),
            p("mirroring-src-tx", ((port + seed) // 2) % 2, port),
            p("port-use", (port + seed) % 2, port),
            p("port-auto-crossover", (port + seed + 1) % 2, port),
            p("port-speed", 1 + (port + seed) % 6, port),
            p("port-speed-downshift", (port * seed) % 2, port),
            p("port-flow-control", (port // 2 + seed) % 2, port),
            p("loopdetect-port-use", (port // 3 + seed) % 2, port),
            p("port-blocking-control-packet", (port + 1) % 2, port),
            p("port-blocking-data-packet", (port // 2) % 2, port),
            p("qos-dscp-remark-type", port % 3, port),
            p("qos-dscp-remark-class", (port + seed) % 5, port),
            # Every fourth port has shaping off, every fifth policing off.
            p("qos-shaping-use", 0 if port % 4 == 0 else 1, port),
            p("qos-shaping-speed", QOS_SPEEDS[choices[port % len(choices)]], port),
            p("qos-policing-use", 0 if port % 5 == 0 else 1, port),
            p("qos-policing-speed", QOS_SPEEDS[choices[(port + 1) % len(choices)]], port),
            p("vlan-port-mode", (port + seed) % 2, port),
            p("vlan-access", 1 + (port + seed) % vlans, port),
        ]
        if model.endswith("PoE"):
            out.append(p("poe-class", [0, 4, 5][(port + seed) % 3], port))
        for e in range(2, vlans + 1):
            out.append(p("vlan-trunk", (port + e + seed) % 2, [port, e]))
        for g in range(1, ports + 1):
            out.append(p("vlan-multiple", (port * g + seed) % 2, [port, g]))
        for k in range(1, counters + 1):
            out.append(p("counter-frame-tx-type", (port + k + seed) % 4, [port, k]))
            out.append(p("counter-frame-rx-type", (port + 2 * k) % 4, [port, k]))
    return {"name": name, "mac": mac, "model": model, "system_name": name, "ports": ports, "params": out}


def grv6958(name, mac, model, ports, seed, vlans):
    ids = list(vlan_ids(vlans).values())
    out = [
        p("led-brightness", seed % 3),
        p("energy-saving", 1),
    ]
    elements = []
    for port in range(1, ports + 1):
        out += [
            p("port-use", (port + seed) % 2, port),
            p("port-auto-crossover", (port + 1) % 2, port),
            p("port-speed", 1 + (port + seed) % 6, port),
            p("port-blocking-control-packet", port % 2, port),
            p("status-poe-state", port % 3, port),
        ]
        mode = port % 2
        access = ids[(port + seed) % len(ids)]
        if mode == 0:
            elements += [port, 0, access, 0, 1, access]
        else:
            members = [access] + [v for k, v in enumerate(ids) if (k + port) % 2 == 0 and v != access]
            elements += [port, 1, access, 0, len(members)] + members
    ext = [
        {"key": "flow-control-system-use", "parts": [[0, 1]]},
        {"key": "loopdetect-system-use", "parts": [[0, 0]]},
        {"key": "qos-system-use", "parts": [[0, 1]]},
        {"key": "igmp-snooping-system-use", "parts": [[0, 0]]},
        {"key": "mirroring-all", "parts": [[1, 1, 5, 2, 1, 0, 2, 1]]},
        {"key": "vlan-port-vlan-all", "elements": elements},
    ]
    return {"name": name, "mac": mac, "model": model, "system_name": name, "ports": ports, "params": out,
            "ext": ext}


def scenario(vlans):
    return {"agents": [
        grv8675("sw24", "02:53:00:00:00:24", "GRV8675-24G", 24, 1, vlans, 5, 1),
        grv8675("swpoe", "02:53:00:00:00:08", "GRV8675-8PoE", 8, 2, vlans, 3, 2),
        grv6958("sw58", "02:53:00:00:00:58", "GRV6958P-8G", 8, 3, vlans),
    ]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vlans", type=int, default=4, help="VLAN entries, VLAN 1 included (2..256)")
    args = parser.parse_args()
    if not 2 <= args.vlans <= 256:
        parser.error("--vlans must lie in 2..256")
    json.dump(scenario(args.vlans), sys.stdout, indent=None)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
