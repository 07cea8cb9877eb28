#!/usr/bin/env python3
"""Writes the demo network's scenario for the simulated switch (kaldo_sim.py):
a tree of switches below a core stack of two units (which answers the stack
read with both units), with access points that report their radios, switches
of both settings families (a GRV8675-24G and a GRV6958P-8G, whose settings
window reads every value it shows), PoE ports with powered devices,
terminals in the MAC tables of the edge ports (the demo's Dante devices,
tests/sim/demo_dante.py, among them), VLANs (access ports and
tagged trunks, per port and in the bulk read), a CONFIG on every switch, a
management address for every agent in the demo LAN's subnet (MGMT_NET,
where scripts/demo-network.sh puts the monitor's interface at
MANAGER_ADDRESS), a few terminals that the demo plays as real hosts (HOSTS:
MAC and address, see host_terminals), and a slow schedule of events (a
terminal moving port early on, a link down and up, a loop detected and
cleared, a PoE over-current and its recovery, a terminal moving port).

    python3 tests/sim/demo_scenario.py [--switches N] [--period S] [--pc MAC] [--parts K] [-o FILE]

N (default 12, at least 2) counts every agent, the stack as one; the same
layout scaled up (say 256) serves the benchmarks. Everything follows from
N alone, so two runs with the same N write the same file. With --parts K the
agents are dealt out to K files FILE-1.json .. FILE-K.json (one simulator
each), every scheduled command going with the agent it names.

    python3 tests/sim/demo_scenario.py --switches N --hosts

prints the terminals that the demo plays as hosts, one "NAME MAC
ADDRESS/PREFIX" a line (NAME h1, h2, ...). With --host-netns PREFIX the
scenario's PoE ports that feed such a host power it: the host's interface
HOST_LINK in the namespace PREFIX + NAME goes down while its supply is
stopped.

    python3 tests/sim/demo_scenario.py --vlan-list [-o FILE]

writes the monitor's VLAN list (vlan_setting.ini) that registers the demo's
VLANs under their entry numbers, as a user registers a LAN's VLANs."""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_scenario  # noqa: E402  the settings windows' values, shared with their tests

# Agent MACs 02:d0:00:00:hh:ll, terminal MACs 02:e0:hh:ll:pp:kk (agent index
# hh ll, port pp, terminal kk): locally administered, never a real device's.
LINKED_SPEED = 5          # the speed code linked ports answer; 0 is no link
MAC_PAGE = 8              # MAC table entries per page of a port's table
VLANS = [1, 10, 20, 30]   # entry n of the VLAN table holds VLANS[n - 1]
VLAN_NAMES = {10: "office", 20: "audio", 30: "video"}   # as the demo registers them in the monitor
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
HOST_THIRD_OCTET = 100   # terminals played as hosts: 10.77.100.1 on, clear of the agents
HOST_LINK = "term0"      # a host's interface in its namespace

# The core is a stack of two GRV8796-28GT. Its ports are named as the
# monitor names a stack's ports: unit 1's port k is k, unit 2's is 200 + k
# (UNIT_BASE), and the per-port values answer to those numbers. Its search
# reply counts the ports serially without each unit's two stack ports
# (26 = 28 - 2 a unit): unit 2's port k is neighbour slot 26 + k.
UNIT_BASE = 200
STACK_UNIT_PORTS = 26
# Per kind: model text, uplink port, downlink ports (in the order children
# take them), edge ports (terminals), PoE ports.
KINDS = {
    "core": ("GRV8796-28GT GRV8796-28GT", None, [2, 3, 202, 203, 4, 204],
             list(range(5, 13)) + list(range(205, 213)), []),
    "dist": ("GRV8796-18GT", 17, [1, 2, 3], list(range(4, 13)), []),
    "poe": ("GRV8796P-10G", 9, [8, 10], list(range(1, 8)), list(range(1, 9))),
    "edge": ("GRV5897-16G", 16, [1, 2], list(range(3, 13)), []),
    "ap": ("VNA856", 1, [], [2], []),
    # The two settings families; the GRV6958P-8G supplies PoE on ports 1-4.
    "s8675": ("GRV8675-24G", 24, [], list(range(1, 9)), []),
    "s6958": ("GRV6958P-8G", 8, [], list(range(1, 7)), [1, 2, 3, 4]),
}
SETTINGS_KINDS = ("s8675", "s6958")
# Agent i > 0 takes its kind from its place: every twelfth an access point,
# and in each twelve one switch of each settings family.
CYCLE = ["dist", "dist", "poe", "edge"]
PLACES = {5: "s8675", 7: "s6958", 11: "ap"}
# The stack answers the stack read (two units, stacking on) after the
# setting read says it stacks (value 3 is 2; no slot modules, no bulk
# status tables).
STACK_SETTING = [1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
STACK_ON = 2
# The same record of a switch on its own: the monitor asks every model that
# serves it, and a switch that did not answer would be logged as failing.
ALONE_SETTING = [1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
SECOND_UNIT_MAC = "02:d0:ff:00:00:02"
# Access points: radios 1 and 2 on, each with its bandwidth.
AP_RADIOS = {1: 20, 2: 80}


def kind_of(i):
    if i == 0:
        return "core"
    return PLACES.get(i % 12, CYCLE[i % 4])


def slot_of(i, port):
    """The search reply's neighbour slot of agent i's port."""
    if kind_of(i) == "core" and port > UNIT_BASE:
        return STACK_UNIT_PORTS + port - UNIT_BASE
    return port


def ports_of(i):
    """Agent i's port numbers, as its per-port values and the monitor name them."""
    if kind_of(i) == "core":
        unit = list(range(1, STACK_UNIT_PORTS + 1))
        return unit + [UNIT_BASE + p for p in unit]
    kind = KINDS[kind_of(i)]
    if kind_of(i) in SETTINGS_KINDS:
        return list(range(1, int(re.search(r"-(\d+)", kind[0]).group(1)) + 1))
    return list(range(1, max([kind[1] or 0] + kind[2] + kind[3]) + 1))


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


def vlan_port_vlan_all(ports, trunks, access):
    """The bulk VLAN read's answer (vlan-port-vlan-all) for these ports:
    per port its number, its mode (0 access, 1 trunk), its access VLAN (a
    trunk's native one), 0, the count of its trunk VLANs and those VLANs.
    Trunk ports carry every VLAN with the management VLAN native; an access
    port is in its own VLAN, the management VLAN unless access names one."""
    elements = []
    for port in ports:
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


def config_text(i, access, trunks):
    """The CONFIG that agent i holds, as a switch writes it: its model on the
    first line (a switch refuses a file of another model), then its name,
    management address, VLANs and ports."""
    lines = ["! %s" % KINDS[kind_of(i)][0].split()[0],
             "hostname %s" % system_name(i),
             "vlan database",
             " vlan %s" % ",".join(str(v) for v in VLANS),
             "interface vlan %d" % MGMT_VLAN,
             " ip address %s/%d" % (agent_address(i), MGMT_PREFIX)]
    for port in ports_of(i):
        lines.append("interface port %d" % port)
        if port in trunks:
            lines += [" switchport mode trunk", " switchport trunk allowed vlan %s" % ",".join(str(v) for v in VLANS)]
        else:
            lines.append(" switchport access vlan %d" % access.get(port, MGMT_VLAN))
    return "\n".join(lines + ["end", ""])


def system_name(i):
    kind = kind_of(i)
    return "core-stack" if kind == "core" else "%s-%02d" % (kind, i)


def settings_family(i, trunks, access):
    """The values the settings window of agent i's family reads (the GRV8675's
    per-port reads, the GRV6958's bulk reads), from the settings window's own
    scenario, with the VLAN table, the ports' VLANs and the PoE states the
    demo gives them."""
    kind = kind_of(i)
    ports = ports_of(i)
    seed = 1 + i % 5
    if kind == "s8675":
        doc = settings_scenario.grv8675(agent_name(i), agent_mac(i), KINDS[kind][0], len(ports), seed,
                                        len(VLANS), 3, i % 4)
    else:
        doc = settings_scenario.grv6958(agent_name(i), agent_mac(i), KINDS[kind][0], len(ports), seed, len(VLANS))
    # The settings window's own scenario also plays DSCP pairs that a switch
    # never reports (its window shows them as read failures); the demo's
    # switch holds sound ones.
    own = ("vlan-id", "vlan-port-mode", "vlan-access", "vlan-trunk", "status-poe-state",
           "energy-saving", "qos-dscp-remark-type", "qos-dscp-remark-class")
    params = [p for p in doc["params"] if p["key"] not in own]
    ext = [e for e in doc.get("ext", []) if e["key"] != "vlan-port-vlan-all"]
    # Power saving: the GRV8675 window shows what the monitor's common read
    # of the switch stored, the GRV6958 window reads it itself.
    params.append({"key": "energy-saving", "value": i % 2})
    if kind == "s8675":
        for port in ports:
            # Type 0 (no remarking) on every third port, else type 1 with a
            # class 1..4.
            remark = port % 3 != 0
            params += [{"key": "qos-dscp-remark-type", "index": port, "value": 1 if remark else 0},
                       {"key": "qos-dscp-remark-class", "index": port, "value": 1 + port % 4 if remark else 0}]
        entry_of = {v: e for e, v in enumerate(VLANS, 1)}
        for port in ports:
            trunk = port in trunks
            params += [{"key": "vlan-port-mode", "index": port, "value": 1 if trunk else 0},
                       {"key": "vlan-access", "index": port,
                        "value": entry_of[MGMT_VLAN if trunk else access.get(port, MGMT_VLAN)]}]
            params += [{"key": "vlan-trunk", "index": [port, e], "value": 1 if trunk else 0}
                       for e in range(2, len(VLANS) + 1)]
    return params, ext


def host_terminals(n):
    """The terminals that the demo plays as real hosts, [(agent, port, MAC,
    address)]: the first on the core's first edge port, one on each of the
    first PoE switch's first two PoE ports that have terminals, and one on the
    first GRV6958P's first PoE port that has one."""
    terminals = {(i, port): [terminal_mac(i, port, k) for k in range(terminal_count(i, port))]
                 for i in range(n) for port in KINDS[kind_of(i)][3]}
    chosen = [(0, KINDS["core"][3][0])]
    for kind, count in (("poe", 2), ("s6958", 1)):
        first = _first(n, kind)
        if first is not None:
            chosen += [(first, p) for p in KINDS[kind][4] if terminals.get((first, p))][:count]
    return [(i, port, terminals[(i, port)][0], "%s.%d.%d" % (MGMT_NET, HOST_THIRD_OCTET, k))
            for k, (i, port) in enumerate(chosen, 1)]


def build(n, period, pc=None, host_netns=None):
    import demo_dante  # the Dante devices' places; it takes the subnet from here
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
        ext = []
        access = {}
        for port in edge:
            entry = 2 + (i + port) % (len(VLANS) - 1)
            access[port] = VLANS[entry - 1]
        if kind in SETTINGS_KINDS:
            family, ext = settings_family(i, set(neighbours[i]), access)
            params = family + params
        params += [{"key": "vlan-id", "index": e, "value": v} for e, v in enumerate(VLANS, 1)]
        for port in sorted(neighbours[i]):
            params += [{"key": "status-port-speed", "index": port, "value": LINKED_SPEED},
                       {"key": "port-vlan-id-all", "index": [0, port],
                        "value": {"hex": "".join("%04x" % v for v in VLANS)}}]
        for port in edge:
            count = terminal_count(i, port)
            entry = VLANS.index(access[port]) + 1
            if kind not in SETTINGS_KINDS:
                params += [{"key": "vlan-port-mode", "index": port, "value": 0},
                           {"key": "vlan-access", "index": port, "value": entry}]
            params.append({"key": "port-vlan-id-all", "index": [0, port], "value": {"hex": "%04x" % access[port]}})
            macs = [terminal_mac(i, port, k) for k in range(count)] + demo_dante.macs_on(i, port)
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
        if kind == "ap":
            for radio, bandwidth in sorted(AP_RADIOS.items()):
                params += [{"key": "airlink-enable", "index": radio, "value": 1},
                           {"key": "airlink-bandwidth", "index": radio, "value": bandwidth}]
        if kind == "core":
            # Both units of the stack: unit number, two words, model, MAC,
            # serial number and three words each.
            units = [[u, 0, 0, model.split()[u - 1], {"mac": mac}, "S%08d-%d" % (1000 + i, u), 0, 0, 0]
                     for u, mac in ((1, agent_mac(i)), (2, SECOND_UNIT_MAC))]
            ext += [{"key": "setting-info", "elements": STACK_SETTING},
                    {"key": "stack-info", "elements": [1, STACK_ON, len(units)] + [v for u in units for v in u]}]
        elif not any(e["key"] == "setting-info" for e in ext):
            ext.append({"key": "setting-info", "elements": ALONE_SETTING})
        powered = {}
        if host_netns:
            for k, (agent, port, _, _) in enumerate(host_terminals(n), 1):
                if agent == i and port in poe:
                    powered[str(port)] = {"netns": "%sh%d" % (host_netns, k), "link": HOST_LINK}
        if pc and i == 0:
            # The monitoring PC hangs on the core's port 1, so the monitor
            # finds itself in the network like on a real LAN.
            params += [{"key": "status-port-speed", "index": PC_PORT, "value": LINKED_SPEED},
                       dict({"key": "status-macaddress-port", "index": PC_PORT}, **mac_table([pc]))]
        ports = ports_of(i)
        trunks = set(neighbours[i])
        # The same VLANs as the per-port reads give, in the one bulk read
        # that the monitor (and the GRV6958's settings window) prefers.
        ext.append({"key": "vlan-port-vlan-all", "elements": vlan_port_vlan_all(ports, trunks, access)})
        agents.append({"name": agent_name(i), "mac": agent_mac(i), "model": model,
                       "system_name": system_name(i),
                       "ports": slot_of(i, ports[-1]),
                       "neighbours": {str(slot_of(i, p)): m for p, m in sorted(neighbours[i].items())},
                       "params": params,
                       "ext": ext,
                       "config": {"hex": config_text(i, access, trunks).encode("ascii").hex()}})
        if powered:
            agents[-1]["powered"] = powered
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
    def move(src, dst_agent, start, end):
        """The first terminal of src (agent, port) moves to dst_agent's first
        empty edge port at start, and back at end."""
        dst_port = next((p for p in KINDS[kind_of(dst_agent)][3] if not terminals[(dst_agent, p)]),
                        KINDS[kind_of(dst_agent)][3][0])
        moving = terminals[src][:1] or [terminal_mac(src[0], src[1], 0)]
        before_src, before_dst = terminals[src], terminals[(dst_agent, dst_port)]
        at(start, table_command(src[0], src[1], [m for m in before_src if m not in moving]),
           table_command(dst_agent, dst_port, before_dst + moving))
        at(end, table_command(src[0], src[1], before_src), table_command(dst_agent, dst_port, before_dst))

    last = n - 1 if kind_of(n - 1) != "ap" else n - 2
    # Early on, a terminal of the core's third edge port moves to the first
    # GRV8675 (or the last agent), and back; later one of its second edge
    # port moves to the last agent.
    early = _first(n, "s8675")
    move((0, KINDS["core"][3][2]), early if early is not None else last, 40, 150)
    move((0, KINDS["core"][3][1]), last, 190, 230)
    return {"period": period, "events": events}


def vlan_list():
    """The monitor's vlan_setting.ini for the demo's VLANs (entry 1, VLAN 1,
    is the monitor's own default)."""
    lines = ["[VLAN_LIST]"]
    lines += ["VLAN%d=%d,%s,%d" % (e, v, VLAN_NAMES[v], e) for e, v in enumerate(VLANS, 1) if e > 1]
    return "\n".join(lines) + "\n"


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
    p.add_argument("--hosts", action="store_true",
                   help="print the terminals played as hosts (MAC ADDRESS/PREFIX) instead of the scenario")
    p.add_argument("--vlan-list", action="store_true", help="write the monitor's VLAN list instead of the scenario")
    p.add_argument("--host-netns", help="namespace names' start of the hosts that PoE ports power")
    p.add_argument("-o", "--output", help="file to write (default: standard output); with --parts, "
                                          "the files' common start")
    args = p.parse_args(argv)
    if not 2 <= args.switches <= 4000:
        p.error("--switches must be from 2 to 4000")
    if not 10 <= args.period <= 86400:
        p.error("--period must be from 10 to 86400 seconds")
    if not 1 <= args.parts <= args.switches:
        p.error("--parts must be from 1 to the number of switches")
    if args.host_netns and not re.fullmatch(r"[A-Za-z0-9_.][A-Za-z0-9_.-]{0,40}", args.host_netns):
        p.error("--host-netns must be a namespace name's start")
    if args.pc and not re.fullmatch(r"[0-9a-fA-F]{2}(:[0-9a-fA-F]{2}){5}", args.pc):
        p.error("--pc must be a MAC address such as 02:d1:00:00:00:01")
    if args.hosts:
        for k, (_, _, mac, address) in enumerate(host_terminals(args.switches), 1):
            sys.stdout.write("h%d %s %s/%d\n" % (k, mac, address, MGMT_PREFIX))
        return 0

    def write(text, path):
        if path:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        else:
            sys.stdout.write(text)

    if args.vlan_list:
        write(vlan_list(), args.output)
        return 0
    doc = build(args.switches, args.period, args.pc, args.host_netns)
    if args.parts > 1:
        if not args.output:
            p.error("--parts needs --output")
        for k, part in enumerate(split(doc, args.parts), 1):
            write(json.dumps(part, indent=1) + "\n", "%s-%d.json" % (args.output, k))
        return 0
    write(json.dumps(doc, indent=1) + "\n", args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
