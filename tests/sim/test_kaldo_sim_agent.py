"""The simulated agents without a network: frames in, frames out, through the
same dispatcher and control commands that the raw-socket loop uses."""

import json
import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kaldo_sim import pdu, scenario, sim as simmod           # noqa: E402
from kaldo_sim.control import Control                          # noqa: E402

MANAGER = bytes.fromhex("02aa00000001")
SW1 = bytes.fromhex("021000000001")
SW2 = bytes.fromhex("021000000002")

SCENARIO = {
    "agents": [
        {"name": "sw1", "mac": "02:10:00:00:00:01", "model": "GRV8675-24G", "system_name": "core",
         "ports": 4, "neighbours": {"2": "02:10:00:00:00:02"},
         "params": [{"key": "status-port-speed", "value": 11},
                    {"key": "status-port-speed", "index": 1, "value": 5},
                    {"key": "firmware-revision", "value": "Rev.2.01.05"},
                    {"key": "energy-saving", "value": 1}],
         "ext": [{"key": "stack-info", "parts": [[1, 0, 1, [1, 2]], [1, 0, 1, [3, 4]]]}],
         "param_behaviour": {"serial-number": "silent", "led-brightness": 9}},
        {"name": "sw2", "mac": "02:10:00:00:00:02", "model": "GRV7586-8G None", "behaviour": 8,
         "init_busy": 1, "reply_dest": "unicast"},
    ]
}


class FakePort:
    def __init__(self):
        self.frames = []

    def send(self, frame):
        self.frames.append(bytes(frame))


class AgentCase(unittest.TestCase):
    def setUp(self):
        self.port = FakePort()
        self.sim = simmod.Simulator(scenario.parse(json.loads(json.dumps(SCENARIO))), self.port, verbose=-1)
        self.control = Control(self.sim)
        self.seq = 100

    def request(self, kind, subtype, body, dst=SW1, eth_dst=None):
        self.seq += 1
        msg = pdu.Message(kind, self.seq, MANAGER, dst, subtype, body)
        want_dst, ethertype = simmod.expected_destination(kind, dst)
        self.sim.on_frame(simmod.build_frame(eth_dst or want_dst, MANAGER, ethertype, pdu.encode(msg)))
        return self.replies()

    def replies(self):
        out = []
        for frame in self.port.frames:
            msg, complaints = pdu.decode(frame[14:])
            self.assertEqual(complaints, [])
            out.append((frame[:6], int.from_bytes(frame[12:14], "big"), msg))
        self.port.frames.clear()
        return out

    def param(self, op, key_id, index=(), value=None, dst=SW1):
        return self.request(0, 8, {"flags": 0, "operation": op, "id": key_id, "value": value,
                                   "index": list(index)}, dst)

    def command(self, line):
        return json.loads(self.control.execute(line))


class Search(AgentCase):
    def test_every_agent_answers_with_its_identity(self):
        replies = self.request(0, 0, {"word": 30, "mac": MANAGER, "switches": []}, dst=simmod.SEARCH_GROUP)
        self.assertEqual(len(replies), 2)
        by_src = {m.src: (eth, et, m) for eth, et, m in replies}
        eth, et, m = by_src[SW1]
        self.assertEqual((eth, et), (bytes.fromhex("035bc700e813"), 0xE812))
        self.assertEqual((m.kind, m.subtype, m.seq, m.dst), (0, 1, self.seq, MANAGER))
        self.assertEqual((m.body["mac"], m.body["name1"], m.body["name2"]), (SW1, b"GRV8675-24G", b"core"))
        self.assertEqual(m.body["macs"], [bytes(6), SW2, bytes(6), bytes(6)])
        eth, et, m = by_src[SW2]
        self.assertEqual((eth, et), (MANAGER, 0xE813))                # reply_dest unicast
        self.assertEqual((m.body["name1"], m.body["macs"]), (b"GRV7586-8G None", []))

    def test_system_name_follows_a_set(self):
        self.param(0, 262, value=b"renamed")
        replies = self.request(0, 0, {"word": 30, "mac": MANAGER, "switches": []}, dst=simmod.SEARCH_GROUP)
        self.assertIn(b"renamed", [m.body["name2"] for _, _, m in replies])


class Parameters(AgentCase):
    def reply_of(self, replies):
        self.assertEqual(len(replies), 1)
        m = replies[0][2]
        self.assertEqual((m.kind, m.subtype, m.seq), (0, 9, self.seq))
        return m.body["status"], m.body["value"]

    def test_gets(self):
        cases = ((518, (1,), (0, 5)), (518, (3,), (0, 11)), (258, (), (0, b"Rev.2.01.05")),
                 (260, (), (0, b"GRV8675-24G")), (266, (), (6, None)))
        for pid, index, want in cases:
            with self.subTest(pid=pid, index=index):
                self.assertEqual(self.reply_of(self.param(2, pid, index)), want)

    def test_set_is_recorded_and_read_back_and_default_restores(self):
        self.assertEqual(self.reply_of(self.param(0, 263, value=0)), (0, None))
        self.assertEqual(self.reply_of(self.param(2, 263)), (0, 0))
        self.assertEqual(self.reply_of(self.param(1, 263)), (0, None))
        self.assertEqual(self.reply_of(self.param(2, 263)), (0, 1))
        sets = self.command("sets sw1")["sets"]
        self.assertEqual([(s["operation"], s["key"], s["value"], s["answer"]) for s in sets],
                         [(0, "energy-saving", 0, "status 0"), (1, "energy-saving", None, "status 0")])
        self.assertEqual(self.command("sets sw2")["sets"], [])

    def test_behaviours(self):
        self.assertEqual(self.param(2, 259), [])                                 # silent per id
        self.assertEqual(self.reply_of(self.param(2, 264)), (9, None))          # status 9 per id
        self.assertEqual(self.reply_of(self.param(0, 262, value=b"x", dst=SW2)), (8, None))  # agent-wide
        self.assertEqual(self.command("sets sw2")["sets"][0]["answer"], "status 8")
        self.assertTrue(self.command("behaviour sw1 silent")["ok"])
        self.assertEqual(self.param(2, 518, (1,)), [])
        self.assertTrue(self.command("behaviour sw1 normal")["ok"])
        self.assertTrue(self.command('param sw1 status-port-speed index=1 13')["ok"])
        self.assertEqual(self.reply_of(self.param(2, 518, (1,))), (0, 13))

    def test_shape_faults_are_complaints(self):
        self.param(2, 518)                      # port index missing
        self.param(0, 263, value=b"1")          # an octet string for an integer parameter
        self.param(2, 258, value=5)             # a get carrying a value
        self.request(0, 8, {"flags": 0, "operation": 2, "id": 258, "value": None, "index": []},
                     eth_dst=simmod.COMMAND_GROUP)
        whats = [c["what"] for c in self.command("complaints")["complaints"]]
        self.assertEqual(len(whats), 4, whats)
        self.command("clear")
        self.param(2, 518, (2,))
        self.assertEqual(self.command("complaints")["complaints"], [])


class ExtendedFunctions(AgentCase):
    def test_parts_and_unknown_functions(self):
        for part, more, elements in ((0, 1, [1, 0, 1, [1, 2]]), (1, 0, [1, 0, 1, [3, 4]])):
            (_, _, m), = self.request(3, 0, {"a": 0, "part": part, "operation": 2, "id": 273,
                                            "values": [None], "indexes": []})
            self.assertEqual((m.kind, m.subtype, m.body), (3, 1, {"status": 0, "part": more, "elements": elements}))
        (_, _, m), = self.request(3, 0, {"a": 0, "part": 0, "operation": 2, "id": 279, "values": [None], "indexes": []})
        self.assertEqual(m.body, {"status": 6, "part": 0, "elements": []})

    def test_set_is_recorded(self):
        self.request(3, 0, {"a": 0, "part": 0, "operation": 0, "id": 4609, "values": [1, 2, None, 3], "indexes": []})
        s, = self.command("sets")["sets"]
        self.assertEqual((s["kind"], s["id"], s["key"], s["values"]), (3, 4609, "vlan-port-mode-all", [1, 2, None, 3]))


class OwnMessages(AgentCase):
    def test_initialisation_busy_then_done(self):
        self.assertEqual([m.body["status"] for _, _, m in self.request(0, 12, {}, dst=SW2)], [2])
        self.assertEqual([m.body["status"] for _, _, m in self.request(0, 12, {}, dst=SW2)], [0])

    def test_notifications_and_traps(self):
        self.request(0, 6, {})                  # the manager speaks first: notifications go to it
        cases = (("notify sw1 link-up 3 13", 0, 20, {"port": 3, "speed": 13}),
                 ("notify sw1 26 1", 1, 26, {"state": 1}),
                 ("trap sw1 0x0101 17 3 42", 4, 0, {"trap": 0x0101, "fields": [17, 3, 42]}),
                 ("trap sw1 0x0C01 0 0 1 7 02:10:00:00:00:02", 4, 0,
                  {"trap": 0x0C01, "fields": [0, [0, 1, 7, SW2]]}),
                 ("trap sw1 0x0303 [1, [2, null]]", 4, 0, {"trap": 0x0303, "fields": [1, [2, None]]}))
        for line, kind, subtype, body in cases:
            with self.subTest(line=line):
                self.assertTrue(self.command(line)["ok"])
                (eth, et, m), = self.replies()
                self.assertEqual((eth, et), (bytes.fromhex("035bc700e815"), 0xE812))
                self.assertEqual((m.kind, m.subtype, m.src, m.dst, m.body), (kind, subtype, SW1, MANAGER, body))

    def test_bad_commands_answer_errors(self):
        for line in ("notify sw9 20 1 1", "notify sw1 20 1", "notify sw1 27", "trap sw1 0x10000",
                     "param sw1 no-such-key 1", "param sw1 258 {bad", "behaviour sw1 7", "frobnicate", ""):
            with self.subTest(line=line):
                answer = self.command(line)
                self.assertFalse(answer["ok"])
                self.assertTrue(answer["error"])
        self.assertEqual(self.port.frames, [])


class Scenarios(unittest.TestCase):
    def test_faults_are_named(self):
        cases = (({"agents": []}, "non-empty"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "colour": 1}]}, "colour"),
                 ({"agents": [{"mac": "02:10:00:00:00:0"}]}, "agents[0].mac"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "params": [{"key": "nope", "value": 1}]}]}, "nope"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "ports": 2, "neighbours": {"3": "02:10:00:00:00:02"}}]},
                  "beyond"),
                 ({"agents": [{"mac": "02:10:00:00:00:01"}, {"mac": "02-10-00-00-00-01"}]}, "twice"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "behaviour": 7}]}, "behaviour"))
        for doc, want in cases:
            with self.subTest(want=want):
                with self.assertRaises(scenario.ScenarioError) as cm:
                    scenario.parse(doc)
                self.assertIn(want, str(cm.exception))

    def test_example_scenario_loads(self):
        agents = scenario.load(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                            "scenarios", "two_switches.json"))
        self.assertEqual(len(agents), 2)


if __name__ == "__main__":
    unittest.main()
