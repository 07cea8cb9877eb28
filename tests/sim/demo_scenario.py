#!/usr/bin/env python3
"""Writes the demo network's scenario for the simulated switch (kaldo_sim.py):
a tree of switches below a core stack of two units, with access points, PoE
ports with powered devices, terminals in the MAC tables of the edge ports,
VLANs (per port and in the bulk read), a management address for every agent
in the demo LAN's subnet (MGMT_NET, where scripts/demo-network.sh puts the
monitor's interface at MANAGER_ADDRESS), and a slow schedule of events (a link down and up, a loop detected
and cleared, a PoE over-current and its recovery, a terminal moving port).

    python3 tests/sim/demo_scenario.py [--switches N] [--period S] [--pc MAC] [--parts K] [-o FILE]

N (default 12, at least 2) counts every agent, the stack as one; the same
layout scaled up (say 256) serves the benchmarks. Everything follows from
N alone, so two runs with the same N write the same file. With --parts K the
agents are dealt out to K files FILE-1.json .. FILE-K.json (one simulator
each), every scheduled command going with the agent it names."""

import argparse
import json
import re
import sys

# Agent MACs 02:d0:00:00:hh:ll, terminal MACs 02:e0:hh:ll:pp:kk (agent index
# hh ll, port pp, terminal kk): locally administered, never a real device's.
LINKED_SPEED = 5          # the speed code linked ports answer; 0 is no link
MAC_PAGE = 8              # MAC table entries per page of a port's table
VLANS = [1, 10, 20, 30]   # entry n of the VLAN table holds VLANS[n - 1]
POE_NO_DEVICE = 1         # PoE port states: 1 no device, 2..6 class 0..4
POE_CLASS2, POE_CLASS4 = 4, 6
POE_STOPPED = 7           # neither idle nor supplying: the supply stopped
POE_NOTE_OVER_CURRENT = 6  # the supply-state notifications' over-current
POE_NOTE_CLASS2 = 2        # and start of a class 2 supply
PC_PORT = 1                # the core's port that the monitoring PC hangs on (--pc)
# The demo LAN's management subnet: the monitor's interface has the first
# address (scripts/demo-network.sh), agent i answers 10.77.(1 + i // 250).
# (1 + i % 250). Real switches answer the address read with the management
# VLAN, a blank, the address and its prefix length.
MGMT_NET, MGMT_PREFIX = "10.77", 16
MANAGER_ADDRESS = "%s.0.1/%d" % (MGMT_NET, MGMT_PREFIX)
MGMT_VLAN = VLANS[0]

# Per kind: model text, uplink port, downlink ports (in the order children
# take them), edge ports (terminals), PoE ports. A stack's second unit's
# port k is slot 28 + k of its search reply.
KINDS = {
    "core": ("GRV8796-28GT GRV8796-28GT", None, [2, 3, 30, 31, 4, 32],
             list(range(5, 13)) + list(range(33, 41)), []),
    "dist": ("GRV8796-18GT", 17, [1, 2, 3], list(range(4, 13)), []),
    "poe": ("GRV8796P-10G", 9, [8, 10], list(range(1, 8)), list(range(1, 9))),
    "edge": ("GRV5897-16G", 16, [1, 2], list(range(3, 13)), []),
    "ap": ("VNA856", 1, [], [2], []),
}
# Agent i > 0 takes its kind from its place: every twelfth an access point.
CYCLE = ["dist", "dist", "poe", "edge"]


def kind_of(i):
    if i == 0:
        return "core"
    if i % 12 == 11:
        return "ap"
    return CYCLE[i % 4]


def agent_mac(i):
    return "02:d0:00:00:%02x:%02x" % (i >> 8, i & 0xFF)


def terminal_mac(i, port, k):
    return "02:e0:%02x:%02x:%02x:%02x" % (i >> 8, i & 0xFF, port & 0xFF, k & 0xFF)


def agent_address(i):
    return "%s.%d.%d" % (MGMT_NET, 1 + i // 250, 1 + i % 250)


def address_answer(i):
    """The agent's answer to the address read, as real switches give it."""
    return "%d %s/%d" % (MGMT_VLAN, agent_address(i), MGMT_PREFIX)


def agent_name(i):
    return "%s%03d" % (kind_of(i), i)


def terminal_count(i, port):
    """Terminals on an edge port: 0 to 3, with one long table (two pages) on
    the core's first edge port."""
    if i == 0 and port == 5:
        return MAC_PAGE + 3
    return (i * 7 + port * 3) % 4


def mac_table(macs):
    """A status-macaddress-port entry's value or pages for these MACs."""
    hexes = [m.replace(":", "") for m in macs]
    if len(hexes) <= MAC_PAGE:
        return {"value": {"hex": "".join(hexes)}}
    pages = [hexes[n:n + MAC_PAGE] for n in range(0, len(hexes), MAC_PAGE)]
    return {"pages": [{"value": {"hex": "".join(p)}, "second": 1 if n + 1 < len(pages) else 0}
                      for n, p in enumerate(pages)]}


def vlan_port_vlan_all(count, trunks, access):
    """The bulk VLAN read's answer (vlan-port-vlan-all) for ports 1..count:
    per port its number, its mode (0 access, 1 trunk), its access VLAN (a
    trunk's native one), 0, the count of its trunk VLANs and those VLANs.
    Trunk ports carry every VLAN with the management VLAN native; an access
    port is in its own VLAN, the management VLAN unless access names one."""
    elements = []
    for port in range(1, count + 1):
        if port in trunks:
            elements += [port, 1, MGMT_VLAN, 0, len(VLANS)] + VLANS
        else:
            elements += [port, 0, access.get(port, MGMT_VLAN), 0, 0]
    return elements


def build_tree(n):
    """parent[i], the parent's downlink port and the child's uplink port."""
    links = {}
    free = [(0, list(KINDS["core"][2]))]
    for i in range(1, n):
        while not free[0][1]:
            free.pop(0)
        parent, ports = free[0]
        links[i] = (parent, ports.pop(0), KINDS[kind_of(i)][1])
        free.append((i, list(KINDS[kind_of(i)][2])))
    return links


def build(n, period, pc=None):
    links = build_tree(n)
    neighbours = {i: {} for i in range(n)}
    for child, (parent, down, up) in links.items():
        neighbours[parent][down] = agent_mac(child)
        neighbours[child][up] = agent_mac(parent)
    agents = []
    terminals = {}
    for i in range(n):
        kind = kind_of(i)
        model, _, _, edge, poe = KINDS[kind]
        params = [
            {"key": "firmware-revision", "value": "Rev.%d.%02d.%02d" % (2 + i % 2, i % 7, i % 13)},
            {"key": "serial-number", "value": "S%08d" % (1000 + i)},
            # The current address (index 0) and the setting (index 1).
            {"key": "ap-ip-vlan-address", "index": 0, "value": address_answer(i)},
            {"key": "ap-ip-vlan-address", "index": 1, "value": address_answer(i)},
            {"key": "status-port-speed", "value": 0},
            {"key": "status-loopdetect-port", "value": 0},
            {"key": "vlan-port-mode", "value": 1},
            # A port's VLAN list is read as page 0 and page 1 (index: page,
            # port); every list here fits page 0, so any other is empty.
            {"key": "port-vlan-id-all", "value": {"hex": ""}},
        ]
        params += [{"key": "vlan-id", "index": e, "value": v} for e, v in enumerate(VLANS, 1)]
        for port in sorted(neighbours[i]):
            params += [{"key": "status-port-speed", "index": port, "value": LINKED_SPEED},
                       {"key": "port-vlan-id-all", "index": [0, port],
                        "value": {"hex": "".join("%04x" % v for v in VLANS)}}]
        access = {}
        for port in edge:
            count = terminal_count(i, port)
            entry = 2 + (i + port) % (len(VLANS) - 1)
            access[port] = VLANS[entry - 1]
            params += [{"key": "vlan-port-mode", "index": port, "value": 0},
                       {"key": "vlan-access", "index": port, "value": entry},
                       {"key": "port-vlan-id-all", "index": [0, port], "value": {"hex": "%04x" % VLANS[entry - 1]}}]
            macs = [terminal_mac(i, port, k) for k in range(count)]
            terminals[(i, port)] = macs
            params.append(dict({"key": "status-macaddress-port", "index": port}, **mac_table(macs)))
            if count:
                params.append({"key": "status-port-speed", "index": port, "value": LINKED_SPEED})
        if poe:
            params.append({"key": "status-poe-state", "value": POE_NO_DEVICE})
            params.append({"key": "status-poe-supply-detail", "value": 0})
            for port in poe:
                child = next((c for c, (p, d, _) in links.items() if p == i and d == port), None)
                if child is not None and kind_of(child) == "ap":
                    state, tenths = POE_CLASS4, 128
                elif terminals.get((i, port)):
                    state, tenths = POE_CLASS2, 45 + port
                else:
                    continue
                params += [{"key": "status-poe-state", "index": port, "value": state},
                           {"key": "status-poe-supply-detail", "index": port, "value": tenths}]
        if pc and i == 0:
            # The monitoring PC hangs on the core's port 1, so the monitor
            # finds itself in the network like on a real LAN.
            params += [{"key": "status-port-speed", "index": PC_PORT, "value": LINKED_SPEED},
                       dict({"key": "status-macaddress-port", "index": PC_PORT}, **mac_table([pc]))]
        count = 56 if kind == "core" else max([KINDS[kind][1] or 0] + KINDS[kind][2] + edge)
        agents.append({"name": agent_name(i), "mac": agent_mac(i), "model": model,
                       "system_name": ("core-stack" if kind == "core" else "%s-%02d" % (kind, i)),
                       "ports": count,
                       "neighbours": {str(p): m for p, m in sorted(neighbours[i].items())},
                       "params": params,
                       # The same VLANs as the per-port reads give, in the
                       # one bulk read that the monitor prefers.
                       "ext": [{"key": "vlan-port-vlan-all",
                                "elements": vlan_port_vlan_all(count, set(neighbours[i]), access)}]})
    return {"agents": agents, "schedule": schedule(n, period, terminals)}


def _first(n, kind):
    return next((i for i in range(n) if kind_of(i) == kind), None)


def schedule(n, period, terminals):
    """The slow events, spread over the period, on the first agents of each kind."""
    events = []

    def at(t, *commands):
        events.extend({"at": round(t * period / 240.0, 1), "command": c} for c in commands)

    def table_command(i, port, macs):
        return "param %s status-macaddress-port index=%d %s" % (
            agent_name(i), port, json.dumps({"hex": "".join(m.replace(":", "") for m in macs)}))

    dist = _first(n, "dist")
    if dist is not None:
        port = next(p for p in KINDS["dist"][3] if terminals[(dist, p)])
        name = agent_name(dist)
        at(20, "notify %s link-down %d" % (name, port),
           "param %s status-port-speed index=%d 0" % (name, port),
           table_command(dist, port, []))
        at(50, "notify %s link-up %d %d" % (name, port, LINKED_SPEED),
           "param %s status-port-speed index=%d %d" % (name, port, LINKED_SPEED),
           table_command(dist, port, terminals[(dist, port)]))
    edge = _first(n, "edge") if _first(n, "edge") is not None else 0
    loop_port = KINDS[kind_of(edge)][3][-1]
    at(80, "notify %s loop-detect %d" % (agent_name(edge), loop_port),
       "param %s status-loopdetect-port index=%d 1" % (agent_name(edge), loop_port))
    at(110, "param %s status-loopdetect-port index=%d 0" % (agent_name(edge), loop_port))
    poe = _first(n, "poe")
    if poe is not None:
        port = next(p for p in KINDS["poe"][4] if terminals.get((poe, p)))
        name = agent_name(poe)
        at(140, "notify %s poe-port %d %d" % (name, port, POE_NOTE_OVER_CURRENT),
           "param %s status-poe-state index=%d %d" % (name, port, POE_STOPPED),
           "param %s status-poe-supply-detail index=%d 0" % (name, port))
        at(170, "notify %s poe-port %d %d" % (name, port, POE_NOTE_CLASS2),
           "param %s status-poe-state index=%d %d" % (name, port, POE_CLASS2),
           "param %s status-poe-supply-detail index=%d %d" % (name, port, 45 + port))
    # A terminal of the core's second edge port moves to the last agent's
    # first empty edge port, and back.
    src = (0, KINDS["core"][3][1])
    dst_agent = n - 1 if kind_of(n - 1) != "ap" else n - 2
    dst_port = next((p for p in KINDS[kind_of(dst_agent)][3] if not terminals[(dst_agent, p)]),
                    KINDS[kind_of(dst_agent)][3][0])
    moving = terminals[src][:1] or [terminal_mac(0, src[1], 0)]
    before_src, before_dst = terminals[src], terminals[(dst_agent, dst_port)]
    at(190, table_command(0, src[1], [m for m in before_src if m not in moving]),
       table_command(dst_agent, dst_port, before_dst + moving))
    at(230, table_command(0, src[1], before_src), table_command(dst_agent, dst_port, before_dst))
    return {"period": period, "events": events}


def split(doc, parts):
    """The scenario dealt out to that many scenarios: agent i to part i % parts."""
    out = [{"agents": doc["agents"][k::parts], "schedule": {"period": doc["schedule"]["period"], "events": []}}
           for k in range(parts)]
    part_of = {a["name"]: k % parts for k, a in enumerate(doc["agents"])}
    for event in doc["schedule"]["events"]:
        out[part_of[event["command"].split()[1]]]["schedule"]["events"].append(event)
    return out


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--switches", type=int, default=12, help="agents in the scenario (default 12)")
    p.add_argument("--period", type=float, default=240.0,
                   help="seconds after which the events start again (default 240)")
    p.add_argument("--pc", help="the monitoring PC's MAC, put in the core's port 1 MAC table")
    p.add_argument("--parts", type=int, default=1, help="simulators to deal the agents out to (default 1)")
    p.add_argument("-o", "--output", help="file to write (default: standard output); with --parts, "
                                          "the files' common start")
    args = p.parse_args(argv)
    if not 2 <= args.switches <= 4000:
        p.error("--switches must be from 2 to 4000")
    if not 10 <= args.period <= 86400:
        p.error("--period must be from 10 to 86400 seconds")
    if not 1 <= args.parts <= args.switches:
        p.error("--parts must be from 1 to the number of switches")
    if args.pc and not re.fullmatch(r"[0-9a-fA-F]{2}(:[0-9a-fA-F]{2}){5}", args.pc):
        p.error("--pc must be a MAC address such as 02:d1:00:00:00:01")
    doc = build(args.switches, args.period, args.pc)
    if args.parts > 1:
        if not args.output:
            p.error("--parts needs --output")
        for k, part in enumerate(split(doc, args.parts), 1):
            with open("%s-%d.json" % (args.output, k), "w", encoding="utf-8") as f:
                f.write(json.dumps(part, indent=1) + "\n")
        return 0
    text = json.dumps(doc, indent=1) + "\n"
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
