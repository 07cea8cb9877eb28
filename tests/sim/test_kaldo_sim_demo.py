"""The simulator's schedule of commands and the demo network's scenario."""

import io
import ipaddress
import json
import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import demo_scenario                                           # noqa: E402
from kaldo_sim import loop_repeat, pdu, scenario, sim as simmod  # noqa: E402
from kaldo_sim.control import Control                           # noqa: E402
from kaldo_sim.main import Scheduler                            # noqa: E402
from test_kaldo_sim_agent import FakePort, MANAGER              # noqa: E402

ADDRESS_ID = 4115   # ap-ip-vlan-address
VLAN_ALL_ID = 4610  # vlan-port-vlan-all
STACK_ID = 273      # stack-info
AIRLINK_ID = 4097   # airlink-enable
POE_STATE_ID = 2309  # status-poe-state
ENERGY_SAVING_ID = 263
DSCP_TYPE_ID, DSCP_CLASS_ID = 1281, 1282  # qos-dscp-remark-type, -class

TWO = {"agents": [{"name": "sw1", "mac": "02:10:00:00:00:01", "model": "GRV8675-24G", "ports": 4,
                   "neighbours": {"2": "02:10:00:00:00:02"}},
                  {"name": "sw2", "mac": "02:10:00:00:00:02", "model": "GRV7586-8G"}]}


class Clock:
    def __init__(self):
        self.t = 1000.0

    def __call__(self):
        return self.t


def search(sim, port):
    msg = pdu.Message(0, 1, MANAGER, simmod.SEARCH_GROUP, 0, {"word": 30, "mac": MANAGER, "switches": []})
    sim.on_frame(simmod.build_frame(simmod.SEARCH_GROUP, MANAGER, simmod.ETHERTYPE_GROUP, pdu.encode(msg)))
    out = {}
    for frame in port.frames:
        reply, _ = pdu.decode(frame[14:])
        out[reply.src] = [bytes(m) for m in reply.body["macs"]]
    port.frames.clear()
    return out


class Schedule(unittest.TestCase):
    def setUp(self):
        self.port = FakePort()
        self.sim = simmod.Simulator(scenario.parse(TWO), self.port, verbose=-1)
        self.control = Control(self.sim)
        self.clock = Clock()
        self.err = io.StringIO()

    def scheduler(self, doc):
        return Scheduler(scenario.parse_schedule(doc), self.control, clock=self.clock, err=self.err)

    def test_commands_run_when_due_in_order_and_again_each_period(self):
        s = self.scheduler({"schedule": {"period": 10, "events": [
            {"at": 5, "command": "neighbour sw1 2 none"},
            {"at": 2, "command": "search sw2 off"},
            {"at": 8, "command": "neighbour sw1 2 02:10:00:00:00:02"}]}})
        sw1, sw2 = self.sim.agents
        self.assertAlmostEqual(s.run_due(), 2.0)
        self.clock.t += 2
        self.assertAlmostEqual(s.run_due(), 3.0)
        self.assertFalse(sw2.cfg.answer_search)
        self.clock.t += 3.5
        self.assertAlmostEqual(s.run_due(), 2.5)
        self.assertEqual(sw1.cfg.neighbours[1], bytes(6))
        self.clock.t += 2.5
        s.run_due()
        self.assertEqual(sw1.cfg.neighbours[1], sw2.mac)
        # Next round: at 12 s the search is switched off again (it was on by hand).
        sw2.cfg.answer_search = True
        self.clock.t = 1000.0 + 11.9
        s.run_due()
        self.assertTrue(sw2.cfg.answer_search)
        self.clock.t = 1000.0 + 12.0
        s.run_due()
        self.assertFalse(sw2.cfg.answer_search)
        self.assertEqual(self.err.getvalue(), "")

    def test_late_events_all_run_and_a_failing_one_is_reported(self):
        s = self.scheduler({"schedule": {"events": [
            {"at": 1, "command": "search nobody off"}, {"at": 2, "command": "search sw2 off"}]}})
        self.clock.t += 60
        self.assertIsNone(s.run_due())          # no period: the list ran once
        self.assertFalse(self.sim.agents[1].cfg.answer_search)
        self.assertIn("search nobody off", self.err.getvalue())

    def test_bad_schedules_are_named(self):
        cases = ({"period": -1}, {"events": {}}, {"events": [{"at": 10, "command": "ping"}], "period": 10},
                 {"events": [{"at": 1}]}, {"events": [{"at": 1, "command": "ping\nquit"}]},
                 {"events": [{"at": True, "command": "ping"}]}, {"when": 3})
        for raw in cases:
            with self.subTest(raw=raw):
                with self.assertRaises(scenario.ScenarioError) as cm:
                    scenario.parse_schedule({"schedule": raw})
                self.assertIn("schedule", str(cm.exception))
        self.assertEqual(scenario.parse_schedule(TWO).events, [])
        scenario.parse(dict(TWO, schedule={}))      # a scenario may carry one

    def test_a_loop_is_notified_again_while_its_status_lasts(self):
        # The monitor drops a loop that it does not hear again within a
        # search interval; a looped port's agent repeats the notification
        # until the status clears, a lone notify stays alone.
        clock = Clock()
        sim = simmod.Simulator(scenario.parse(TWO), self.port, clock=clock, verbose=-1)
        control = Control(sim)

        def loop_ports():
            out = []
            for frame in self.port.frames:
                msg, _ = pdu.decode(frame[14:])
                if msg.subtype == loop_repeat.LOOP_DETECT:
                    out.append(msg.body["port"])
            self.port.frames.clear()
            return out

        def run(seconds):
            end = clock.t + seconds
            while clock.t < end:
                clock.t += 0.5
                sim.held.run_due()

        self.assertTrue(json.loads(control.execute("notify sw1 loop-detect 4"))["ok"])
        self.assertEqual(loop_ports(), [4])
        run(10)
        self.assertEqual(loop_ports(), [])
        for _ in range(2):      # set twice: still one repeat
            self.assertTrue(json.loads(control.execute("param sw1 status-loopdetect-port index=3 1"))["ok"])
        run(3 * loop_repeat.REPEAT_S)
        self.assertEqual(loop_ports(), [3, 3, 3])
        self.assertTrue(json.loads(control.execute("param sw1 status-loopdetect-port index=3 0"))["ok"])
        run(3 * loop_repeat.REPEAT_S)
        self.assertEqual(loop_ports(), [])
        self.assertEqual(self.err.getvalue(), "")

    def test_neighbour_command_changes_the_search_reply(self):
        sw1, sw2 = self.sim.agents
        self.assertEqual(json.loads(self.control.execute("neighbour sw1 2 none"))["ok"], True)
        self.assertEqual(json.loads(self.control.execute("neighbour sw2 6 02:10:00:00:00:01"))["ok"], True)
        replies = search(self.sim, self.port)
        self.assertEqual(replies[sw1.mac], [bytes(6)] * 4)
        self.assertEqual(replies[sw2.mac], [bytes(6)] * 5 + [sw1.mac])
        for bad in ("neighbour sw1 0 none", "neighbour sw1 801 none", "neighbour sw1 2 switch",
                    "neighbour sw1 2", "neighbour sw9 2 none"):
            with self.subTest(bad=bad):
                self.assertFalse(json.loads(self.control.execute(bad))["ok"])


class DemoScenario(unittest.TestCase):
    def check(self, n):
        doc = json.loads(json.dumps(demo_scenario.build(n, 240.0)))
        agents = scenario.parse(doc)
        self.assertEqual(len(agents), n)
        port = FakePort()
        sim = simmod.Simulator(agents, port, verbose=-1)
        replies = search(sim, port)
        self.assertEqual(len(replies), n)
        # Every link is named from both ends, and every agent hangs on the
        # tree below the core (no island, no cycle).
        by_mac = {a.mac: a for a in agents}
        edges = set()
        for a in agents:
            for slot, mac in enumerate(replies[a.mac], 1):
                if mac != bytes(6):
                    self.assertIn(mac, by_mac, "%s port %d" % (a.name, slot))
                    self.assertIn(a.mac, replies[mac])
                    edges.add(frozenset((a.mac, mac)))
        self.assertEqual(len(edges), n - 1)
        seen, todo = set(), [agents[0].mac]
        while todo:
            mac = todo.pop()
            seen.add(mac)
            todo += [m for m in replies[mac] if m != bytes(6) and m not in seen]
        self.assertEqual(len(seen), n)
        # Every scheduled command is one the simulator takes.
        control = Control(sim)
        for at, command in scenario.parse_schedule(doc).events:
            answer = json.loads(control.execute(command))
            self.assertTrue(answer["ok"], (at, command, answer))
        return agents

    def test_demo_network(self):
        agents = self.check(12)
        models = [a.model for a in agents]
        self.assertEqual(len(models[0].split()), 2, "the core is a stack of two units")
        self.assertIn("VNA856", models, "an access point")
        self.assertTrue(any("P-" in m for m in models), "a PoE switch")
        self.assertGreater(sum(1 for a in agents for (pid, _), v in a.params.items()
                               if pid == 772 and (v.value or v.pages)), 12, "terminals in MAC tables")

    def answer(self, sim, port, agent, kind, body):
        msg = pdu.Message(kind, 1, MANAGER, agent.mac, 0 if kind == 3 else 8, body)
        dst, ethertype = simmod.expected_destination(kind, agent.mac)
        sim.on_frame(simmod.build_frame(dst, MANAGER, ethertype, pdu.encode(msg)))
        self.assertEqual(len(port.frames), 1, agent.name)
        return pdu.decode(port.frames.pop()[14:])[0].body

    def test_every_size_holds_the_whole_mix(self):
        # Both settings families (one with PoE), the stack answering with both
        # units, access points with radios, a CONFIG of its own model on every
        # switch, tagged VLANs, PoE powered devices and hosts: at the default
        # size and scaled up.
        for n in (12, 256):
            with self.subTest(switches=n):
                agents = self.check(n)
                port = FakePort()
                sim = simmod.Simulator(agents, port, verbose=-1)
                models = [a.model for a in agents]
                self.assertTrue(any(m.startswith("GRV8675-") for m in models))
                self.assertTrue(any(m.startswith("GRV6958P-") for m in models), "a GRV6958 with PoE")
                self.assertGreaterEqual(models.count("GRV6958P-8G"), n // 12)
                stack = self.answer(sim, port, agents[0], 3, {"a": 0, "part": 0, "operation": 2, "id": STACK_ID,
                                                               "values": [None], "indexes": []})
                elements = stack["elements"]
                self.assertEqual(elements[1:3], [2, 2], "stacking on, two units")
                self.assertEqual([elements[3], elements[12]], [1, 2])
                for a in agents:
                    first = a.config.split(b"\n", 1)[0].decode("ascii")
                    self.assertEqual(first, "! " + a.model.split()[0], a.name)
                    if a.model == "VNA856":
                        for radio in (1, 2):
                            body = self.answer(sim, port, a, 0, {"flags": 0, "operation": 2, "id": AIRLINK_ID,
                                                                  "value": None, "index": [radio]})
                            self.assertEqual((body["status"], body["value"]), (0, 1), (a.name, radio))
                # Tagged: every link is a trunk port carrying every VLAN.
                tagged = 0
                for a in demo_scenario.build(n, 240.0)["agents"]:
                    bulk = next(e["elements"] for e in a["ext"] if e["key"] == "vlan-port-vlan-all")
                    tagged += sum(1 for k in range(len(bulk) - 1) if bulk[k:k + 2] == [1, demo_scenario.MGMT_VLAN]
                                  and bulk[k + 3] == len(demo_scenario.VLANS))
                self.assertGreaterEqual(tagged, 2 * (n - 1))
                powered = sum(1 for a in agents for (pid, index), v in a.params.items()
                              if pid == POE_STATE_ID and index and v.value == demo_scenario.POE_CLASS2)
                self.assertGreater(powered, n // 12)
                hosts = demo_scenario.host_terminals(n)
                self.assertGreaterEqual(len(hosts), 3)
                self.assertEqual(len({h[3] for h in hosts}), len(hosts))

    def test_agents_answer_their_management_address(self):
        # Each agent answers the address read (index 0) like a real switch,
        # with VLAN and prefix, each with its own address in the demo LAN's
        # subnet, none the monitor's own.
        agents = self.check(12)
        port = FakePort()
        sim = simmod.Simulator(agents, port, verbose=-1)
        manager, prefix = demo_scenario.MANAGER_ADDRESS.split("/")
        net = ipaddress.ip_network("%s/%s" % (manager, prefix), strict=False)
        seen = set()
        for seq, a in enumerate(agents, 1):
            msg = pdu.Message(0, seq, MANAGER, a.mac, 8, {"flags": 0, "operation": 2, "id": ADDRESS_ID,
                                                          "value": None, "index": [0]})
            dst, ethertype = simmod.expected_destination(0, a.mac)
            sim.on_frame(simmod.build_frame(dst, MANAGER, ethertype, pdu.encode(msg)))
            self.assertEqual(len(port.frames), 1, a.name)
            reply, _ = pdu.decode(port.frames.pop()[14:])
            self.assertEqual(reply.body["status"], 0, a.name)
            vlan, _, address = bytes(reply.body["value"]).decode("ascii").partition(" ")
            self.assertEqual(vlan, str(demo_scenario.MGMT_VLAN))
            interface = ipaddress.ip_interface(address)
            self.assertEqual(interface.network, net)
            self.assertNotEqual(str(interface.ip), manager)
            seen.add(interface.ip)
        self.assertEqual(len(seen), len(agents))
        # The largest demo still fits the subnet.
        self.assertIn(ipaddress.ip_address(demo_scenario.agent_address(3999)), net)

    def test_settings_families_answer_what_their_windows_show(self):
        # The GRV8675's power saving comes from the monitor's common read of
        # the switch, the GRV6958's from its window; both must answer it, or
        # the window shows "取得中" for good. The GRV8675's DSCP remarking is
        # a pair that a switch reports: type 0, or type 1 with a class 1..4
        # (anything else reads as a failure in its window).
        for n in (12, 256):
            with self.subTest(switches=n):
                agents = self.check(n)
                port = FakePort()
                sim = simmod.Simulator(agents, port, verbose=-1)
                families = [(i, a) for i, a in enumerate(agents) if a.model.startswith(("GRV8675-", "GRV6958"))]
                self.assertGreaterEqual(len(families), 2 * (n // 12))

                def get(a, pid, index):
                    body = self.answer(sim, port, a, 0, {"flags": 0, "operation": 2, "id": pid,
                                                          "value": None, "index": index})
                    self.assertEqual(body["status"], 0, (a.name, pid, index))
                    return body["value"]

                for i, a in families:
                    self.assertIn(get(a, ENERGY_SAVING_ID, []), (0, 1), a.name)
                    if not a.model.startswith("GRV8675-"):
                        continue
                    for p in demo_scenario.ports_of(i):
                        pair = (get(a, DSCP_TYPE_ID, [p]), get(a, DSCP_CLASS_ID, [p]))
                        self.assertTrue(pair == (0, 0) or (pair[0] == 1 and 1 <= pair[1] <= 4), (a.name, p, pair))

    def test_agents_answer_the_bulk_vlan_read_like_their_ports(self):
        # The monitor reads a switch's VLANs with the one bulk read: every
        # agent answers it in one part, every port once, with the VLANs its
        # per-port reads give (links trunk all VLANs, terminals' ports are
        # in their access VLAN), so the demo's list shows VLAN IDs.
        doc = json.loads(json.dumps(demo_scenario.build(12, 240.0)))
        agents = self.check(12)
        port = FakePort()
        sim = simmod.Simulator(agents, port, verbose=-1)
        for seq, (a, raw) in enumerate(zip(agents, doc["agents"]), 1):
            msg = pdu.Message(3, seq, MANAGER, a.mac, 0, {"a": 0, "part": 0, "operation": 2, "id": VLAN_ALL_ID,
                                                          "values": [None], "indexes": []})
            dst, ethertype = simmod.expected_destination(3, a.mac)
            sim.on_frame(simmod.build_frame(dst, MANAGER, ethertype, pdu.encode(msg)))
            self.assertEqual(len(port.frames), 1, a.name)
            reply, _ = pdu.decode(port.frames.pop()[14:])
            self.assertEqual((reply.body["status"], reply.body["part"]), (0, 0), a.name)
            rest, bulk = list(reply.body["elements"]), {}
            while rest:
                number, mode, native, _, count = rest[:5]
                ids, rest = rest[5:5 + count], rest[5 + count:]
                self.assertEqual(len(ids), count, a.name)
                self.assertNotIn(number, bulk, a.name)
                bulk[number] = sorted(ids) if mode == 1 else [native]
                self.assertIn(mode, (0, 1))
                # Ports carry the monitor's numbers (the stack's second unit
                # from 201), the neighbour table the search reply's slots.
                slot = demo_scenario.slot_of(seq - 1, number)
                self.assertEqual(mode == 1, str(slot) in raw["neighbours"], (a.name, number))
            self.assertEqual(sorted(bulk), demo_scenario.ports_of(seq - 1), a.name)
            self.assertEqual(demo_scenario.slot_of(seq - 1, max(bulk)), raw["ports"], a.name)
            for param in raw["params"]:
                if param["key"] == "port-vlan-id-all" and param.get("index", [0, 0])[1]:
                    hexes = param["value"]["hex"]
                    per_port = sorted(int(hexes[k:k + 4], 16) for k in range(0, len(hexes), 4))
                    self.assertEqual(bulk[param["index"][1]], per_port, (a.name, param["index"]))

    def test_scaled_for_benchmarks(self):
        self.check(256)

    def test_dealt_out_to_simulators(self):
        doc = demo_scenario.build(12, 240.0)
        parts = demo_scenario.split(json.loads(json.dumps(doc)), 3)
        names = [a["name"] for part in parts for a in part["agents"]]
        self.assertEqual(sorted(names), sorted(a["name"] for a in doc["agents"]))
        self.assertEqual(sum(len(p["schedule"]["events"]) for p in parts), len(doc["schedule"]["events"]))
        for part in parts:
            # Each simulator knows every agent its own commands name.
            control = Control(simmod.Simulator(scenario.parse(part), FakePort(), verbose=-1))
            for at, command in scenario.parse_schedule(part).events:
                answer = json.loads(control.execute(command))
                self.assertTrue(answer["ok"], (at, command, answer))


if __name__ == "__main__":
    unittest.main()
