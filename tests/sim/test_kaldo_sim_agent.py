"""The simulated agents without a network: frames in, frames out, through the
same dispatcher and control commands that the raw-socket loop uses."""

import hashlib
import json
import time
import os
import sys
import unittest
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kaldo_sim import firmware, params, pdu, scenario, sim as simmod   # noqa: E402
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

    def test_search_answers_switched_off_and_on(self):
        search = {"word": 30, "mac": MANAGER, "switches": []}
        self.assertTrue(self.command("search sw1 off")["ok"])
        replies = self.request(0, 0, search, dst=simmod.SEARCH_GROUP)
        self.assertEqual([m.src for _, _, m in replies], [SW2])
        self.assertTrue(self.command("search sw1 on")["ok"])
        replies = self.request(0, 0, search, dst=simmod.SEARCH_GROUP)
        self.assertEqual(sorted(m.src for _, _, m in replies), sorted([SW1, SW2]))
        self.assertFalse(self.command("search sw1 maybe")["ok"])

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
        # Status 6 that still carries the value held; a set is answered without one.
        self.assertTrue(self.command("behaviour sw1 6+value status-port-speed")["ok"])
        self.assertEqual(self.reply_of(self.param(2, 518, (1,))), (6, 13))
        self.assertEqual(self.reply_of(self.param(0, 518, (1,), value=3)), (6, None))
        # Gets only: the set is still answered, the read then is not.
        self.assertTrue(self.command("behaviour sw1 normal status-port-speed")["ok"])
        self.assertTrue(self.command("behaviour sw1 silent status-port-speed get")["ok"])
        self.assertEqual(self.reply_of(self.param(0, 518, (1,), value=3)), (0, None))
        self.assertEqual(self.param(2, 518, (1,)), [])
        self.assertFalse(self.command("behaviour sw1 silent status-port-speed put")["ok"])
        # One index only: its neighbours are still answered, "normal" ends it.
        self.assertTrue(self.command("behaviour sw1 normal status-port-speed get")["ok"])
        self.assertTrue(self.command("behaviour sw1 silent status-port-speed index=2")["ok"])
        self.assertEqual(self.param(2, 518, (2,)), [])
        self.assertEqual(self.reply_of(self.param(2, 518, (1,))), (0, 3))
        self.assertTrue(self.command("behaviour sw1 9 status-port-speed get index=1")["ok"])
        self.assertEqual(self.reply_of(self.param(2, 518, (1,))), (9, None))
        self.assertEqual(self.reply_of(self.param(0, 518, (1,), value=4)), (0, None))
        self.assertTrue(self.command("behaviour sw1 normal status-port-speed get index=1")["ok"])
        self.assertTrue(self.command("behaviour sw1 normal status-port-speed index=2")["ok"])
        self.assertEqual(self.reply_of(self.param(2, 518, (2,)))[0], 0)
        for bad in ("behaviour sw1 silent index=1", "behaviour sw1 silent status-port-speed index=",
                    "behaviour sw1 silent status-port-speed put index=1", "behaviour sw1 silent status-port-speed index=x"):
            self.assertFalse(self.command(bad)["ok"], bad)

    def test_delay_holds_answers_back(self):
        self.assertTrue(self.command("delay sw1 40")["ok"])
        self.assertEqual(self.param(2, 518, (1,)), [])                       # held
        self.assertIsNotNone(self.sim.held.run_due())
        wait = self.sim.held.run_due()
        for _ in range(100):                                                 # bounded
            if wait is None:
                break
            time.sleep(wait)
            wait = self.sim.held.run_due()
        self.assertEqual(self.reply_of(self.replies()), (0, 5))
        self.assertTrue(self.command("delay sw1 0")["ok"])
        self.assertEqual(self.reply_of(self.param(2, 518, (1,))), (0, 5))
        self.assertFalse(self.command("delay sw1 -5")["ok"])
        self.assertFalse(self.command("delay nobody 5")["ok"])

    def test_delay_of_one_parameter(self):
        self.assertTrue(self.command("delay sw1 40 status-port-speed")["ok"])
        self.assertEqual(self.reply_of(self.param(2, 258)), (0, b"Rev.2.01.05"))   # others at once
        self.assertEqual(self.param(2, 518, (1,)), [])                             # that one held
        wait = self.sim.held.run_due()
        self.assertIsNotNone(wait)
        for _ in range(100):                                                       # bounded
            if wait is None:
                break
            time.sleep(wait)
            wait = self.sim.held.run_due()
        self.assertEqual(self.reply_of(self.replies()), (0, 5))
        self.assertTrue(self.command("delay sw1 0 status-port-speed")["ok"])
        self.assertEqual(self.reply_of(self.param(2, 518, (1,))), (0, 5))
        self.assertFalse(self.command("delay sw1 5 no-such-key")["ok"])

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

    def test_version_two_port_status_members(self):
        # Member block: unit, error word, port count. Port: number, attribute
        # count; its error word is the first value of its attribute 0. Attribute:
        # id, value count, value, then its error word when one is given.
        members = [{"unit": 2, "error": 0, "ports": [
            {"port": 5, "error": 3, "attributes": [{"id": 4, "value": 2000, "error": 0}, {"id": 3, "value": None}]},
            {"port": 6, "attributes": []}]},
            {"unit": 3, "error": 1}]
        self.assertTrue(self.command("ext sw1 status-port-all " + json.dumps({"members": members}))["ok"])
        (_, _, m), = self.request(3, 0, {"a": 0, "part": 0, "operation": 2, "id": 525, "values": [None],
                                         "indexes": []})
        self.assertEqual(m.body["elements"], [2, 0, 2, 5, 3, 0, 1, 3, 4, 2, 2000, 0, 3, 1, None, 6, 0, 3, 1, 0])
        self.assertFalse(self.command('ext sw1 stack-info {"members": []}')["ok"])
        self.assertFalse(self.command('ext sw1 status-port-all {"members": [{"unit": 1, "ports": [{"x": 1}]}]}')["ok"])

    def test_set_is_recorded(self):
        self.request(3, 0, {"a": 0, "part": 0, "operation": 0, "id": 4609, "values": [1, 2, None, 3], "indexes": []})
        s, = self.command("sets")["sets"]
        self.assertEqual((s["kind"], s["id"], s["key"], s["values"]), (3, 4609, "vlan-port-mode-all", [1, 2, None, 3]))


class SwitchTables(AgentCase):
    """Sets of whole tables change what later reads answer."""

    def ext(self, op, fid, values):
        (_, _, m), = self.request(3, 0, {"a": 0, "part": 0, "operation": op, "id": fid, "values": values,
                                         "indexes": []})
        return m.body

    def test_mirroring_all_set_then_off(self):
        # Sniffer 3 watching port 5 receive, given nested as the codec may.
        self.assertEqual(self.ext(0, 1541, [None, 1, 3, 1, [5, 1]])["status"], 0)
        self.assertEqual(self.ext(2, 1541, [None])["elements"], [0, 1, 3, 1, 5, 1])
        self.assertEqual(self.ext(0, 1541, [None, 0])["status"], 0)
        self.assertEqual(self.ext(2, 1541, [None])["elements"], [0, 0])
        # A set that does not follow the form changes nothing.
        self.ext(0, 1541, [None, 2, 3, 1])
        self.assertEqual(self.ext(2, 1541, [None])["elements"], [0, 0])

    def test_port_mode_all_rewrites_the_port_vlan_table(self):
        self.assertTrue(self.command("ext sw1 vlan-port-vlan-all " + json.dumps(
            {"parts": [[1, 0, 1, 0, 1, 1, 2, 1, 10, 0, 2, 10, 20]]}))["ok"])
        # Port 1 becomes a trunk port: native 20, joins 10, leaves 30.
        self.ext(0, 4609, [1, 1, 20, 3, 10, 1, 20, 0, 30, 0])
        # Port 2 becomes an access port of VLAN 30; port 3 (new) a trunk port without native.
        self.ext(0, 4609, [2, 0, 30, 0, 3, 1, None, 1, 10, 1])
        self.assertEqual(self.ext(2, 4610, [None])["elements"],
                         [1, 1, 20, 0, 2, 20, 10, 2, 0, 30, 0, 1, 30, 3, 1, 0, 0, 1, 10])

    def test_system_use_set_reads_back(self):
        # flow-control, qos, loopdetect and igmp-snooping system use.
        for fid in (274, 1291, 2058, 6145):
            with self.subTest(fid=fid):
                self.assertEqual(self.ext(0, fid, [None, 1])["status"], 0)
                self.assertEqual(self.ext(2, fid, [None])["elements"], [0, 1])
                self.ext(0, fid, [None, 0])
                self.assertEqual(self.ext(2, fid, [None])["elements"], [0, 0])
        # A set that does not follow the form changes nothing.
        self.ext(0, 274, [1, 2])
        self.assertEqual(self.ext(2, 274, [None])["elements"], [0, 0])

    def test_vlan_parameters_read_back_per_index(self):
        for key, index, value in (("vlan-id", (5,), 30), ("vlan-access", (2,), 5), ("vlan-trunk", (3, 5), 1)):
            pid = params.BY_KEY[key][0]
            with self.subTest(key=key):
                self.param(0, pid, index, value)
                (_, _, m), = self.param(2, pid, index)
                self.assertEqual((m.body["status"], m.body["value"]), (0, value))
        (_, _, m), = self.param(2, params.BY_KEY["vlan-trunk"][0], (3, 6))
        self.assertEqual(m.body["status"], 6)

    def test_address_set_is_answered_as_current_and_setting(self):
        # The set names the VLAN as its index; the reads answer "VLAN text"
        # (index 0 the current address, index 1 the setting). DHCP changes
        # only the setting; a set of another form is kept as sent.
        pid = params.BY_KEY["ap-ip-vlan-address"][0]
        self.command('param sw1 ap-ip-vlan-address index=0 "1 10.0.0.5/16"')
        self.command('param sw1 ap-ip-vlan-address index=1 "1 10.0.0.5/16"')

        def read(index):
            (_, _, m), = self.param(2, pid, (index,))
            return bytes(m.body["value"])

        for value, current, setting in ((b"10.0.0.9/24", b"10 10.0.0.9/24", b"10 10.0.0.9/24"),
                                        (b"dhcp", b"10 10.0.0.9/24", b"10 dhcp"),
                                        (b"junk", b"10 10.0.0.9/24", b"10 dhcp")):
            with self.subTest(value=value):
                (_, _, m), = self.param(0, pid, (10,), value)
                self.assertEqual(m.body["status"], 0)
                self.assertEqual((read(0), read(1)), (current, setting))
        self.assertEqual(read(10), b"junk")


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


def crc(data):
    return (zlib.crc32(data) & 0xFFFFFFFF).to_bytes(4, "big")


TRANSFER_SCENARIO = {
    "agents": [
        {"name": "sw1", "mac": "02:10:00:00:00:01", "model": "GRV8675-24G",
         "params": [{"key": "status-macaddress-port", "index": 2,
                     "pages": [{"value": {"hex": "0a"}, "second": 1}, {"value": {"hex": "0b"}}],
                     "lose_page": {"page": 1, "times": 1}},
                    {"key": "vlan-trunk", "index": [0, 3], "value": 7}],
         "ext": [{"key": "stack-info", "parts": [[1], [2], [3]], "lose": {"part": 1, "times": 1}}],
         "fw_busy": 2,
         "config": {"size": 1100, "seed": 5},
         "bulk": {"window": 2, "block_size": 4, "start_busy": 1, "propose": [1, 512],
                  "drop_acks": [{"block": 2, "times": 1}]}},
        {"name": "sw2", "mac": "02:10:00:00:00:02", "config": {"hex": "0102"},
         "config_fail": {"block": 2, "answer": 9}},
    ]
}


class Transfers(AgentCase):
    """Paged answers, lost parts, configuration and bulk transfers, busy firmware starts."""

    def setUp(self):
        super().setUp()
        self.sim = simmod.Simulator(scenario.parse(json.loads(json.dumps(TRANSFER_SCENARIO))), self.port, verbose=-1)
        self.control = Control(self.sim)

    def get(self, key_id, index=(), flags=0):
        replies = self.request(0, 8, {"flags": flags, "operation": 2, "id": key_id, "value": None,
                                      "index": list(index)})
        return [(m.body["status"], m.body["second"], m.body["value"]) for _, _, m in replies]

    def ext(self, part, fid=273):
        replies = self.request(3, 0, {"a": 0, "part": part, "operation": 2, "id": fid, "values": [None], "indexes": []})
        return [(m.body["part"], m.body["elements"]) for _, _, m in replies]

    def test_pages_follow_the_lead_word_and_a_lost_page_comes_on_retry(self):
        cases = ((0, [(0, 1, b"\x0a")]), (1, []), (1, [(0, 0, b"\x0b")]), (2, [(6, 0, None)]))
        for page, want in cases:
            with self.subTest(page=page):
                self.assertEqual(self.get(772, (2,), flags=page), want)

    def test_two_integer_index_matches_exactly_and_is_logged(self):
        self.assertEqual(self.get(1028, (0, 3)), [(0, 0, 7)])
        self.assertEqual(self.get(1028, (3, 0)), [(6, 0, None)])
        entry = self.command("log sw1")["log"][0]
        self.assertEqual({k: entry[k] for k in ("operation", "id", "key", "flags", "index", "value_kind", "value")},
                         {"operation": 2, "id": 1028, "key": "vlan-trunk", "flags": 0, "index": [0, 3],
                          "value_kind": 2, "value": None})
        self.assertEqual(self.command("complaints")["complaints"], [])

    def test_lost_ext_part_and_run_time_changes(self):
        self.assertEqual(self.ext(0), [(1, [1])])
        self.assertEqual(self.ext(1), [])                       # lost once
        self.assertEqual([self.ext(1), self.ext(2)], [[(1, [2])], [(0, [3])]])
        self.assertTrue(self.command('ext sw1 stack-info [[5, "x"], [6]]')["ok"])
        self.assertTrue(self.command("lose sw1 273 0 -1")["ok"])
        self.assertEqual([self.ext(0), self.ext(0), self.ext(1)], [[], [], [(0, [6])]])
        self.request(3, 0, {"a": 0, "part": 1, "operation": 0, "id": 4609, "values": [1, [2, 3]], "indexes": [4]})
        entry = self.command("log sw1")["log"][-1]
        self.assertEqual({k: entry[k] for k in ("part", "operation", "id", "key", "values", "indexes")},
                         {"part": 1, "operation": 0, "id": 4609, "key": "vlan-port-mode-all",
                          "values": [1, [2, 3]], "indexes": [4]})
        for line in ("ext sw1 273 []", "ext sw1 273 [1]", "lose sw1 273 -1 1", "lose sw1 273"):
            with self.subTest(line=line):
                self.assertFalse(self.command(line)["ok"])

    def test_firmware_starts_busy_first(self):
        # fw_busy 2 counts for both start forms together.
        starts = ((0, 2, {}), (5, 0, {"head": b"h"}), (5, 0, {"head": b"h"}))
        statuses = [m.body["status"] for kind, subtype, body in starts for _, _, m in self.request(kind, subtype, body)]
        self.assertEqual(statuses, [2, 2, 0])

    def config_block(self, block, data=b"", dst=SW1):
        replies = self.request(2, 4, {"a": 0, "b": block, "data": data}, dst)
        return [(m.body["a"], m.body["b"], m.body["data"]) for _, _, m in replies]

    def test_config_read(self):
        held = scenario.config_bytes(1100, 5)
        (_, _, m), = self.request(2, 2, {"a": 2, "b": 0, "value": 2})
        self.assertEqual(m.body["status"], 0)
        got = [self.config_block(b) for b in (1, 2, 3, 4)]
        self.assertEqual(got, [[(0, 1, held[:512])], [(0, 2, held[512:1024])], [(0, 3, held[1024:])], [(0, 4, b"")]])
        report = self.command("config sw1")["config"]
        self.assertEqual((report["direction"], report["complete"], report["blocks"], report["data"], report["crc_expected"]),
                         ("read", True, [[1, 0], [2, 0], [3, 0], [4, 0]], held.hex(), crc(held).hex()))

    def test_config_write_keeps_a_sound_file(self):
        cases = (("sound", bytes(range(256)) * 4, None, True),          # 1024 bytes: ends with an empty block
                 ("short", b"abc", None, True),
                 ("bad crc", b"xyz", b"\0\0\0\0", False))
        for name, data, crc_sent, ok in cases:
            with self.subTest(name):
                self.request(2, 2, {"a": 0, "b": 0, "value": crc_sent or crc(data)})
                blocks = [data[i:i + 512] for i in range(0, len(data), 512)]
                if len(data) % 512 == 0:
                    blocks.append(b"")
                for n, chunk in enumerate(blocks, 1):
                    self.assertEqual(self.config_block(n, chunk), [(0, n, b"")])
                report = self.command("config sw1")["config"]
                self.assertEqual((report["direction"], report["complete"], report["crc_ok"], report["data"]),
                                 ("write", True, ok, data.hex()))
                self.request(2, 2, {"a": 2, "b": 0, "value": 2})
                self.assertEqual(self.config_block(1)[0][2] == data[:512], ok)

    def test_config_of_another_model_is_refused(self):
        # sw1 plays GRV8675-24G: a file naming another model in its first line
        # is refused on its last block with 4 and the held file stays.
        held = scenario.config_bytes(1100, 5)
        cases = (("other model", b"GRV9768-10KZ\nvlan 1\n", 4, "GRV9768-10KZ"),
                 ("commented", b"# GRV9768-10KZ\r\nx", 4, "GRV9768-10KZ"),
                 ("own model", b"GRV8675-24G\nvlan 1\n", 0, None),
                 ("no model line", b"hostname sw1\n", 0, None))
        for name, data, answer, refused in cases:
            with self.subTest(name):
                self.assertTrue(self.command('config_set sw1 {"size": 1100, "seed": 5}')["ok"])
                self.request(2, 2, {"a": 0, "b": 0, "value": crc(data)})
                self.assertEqual(self.config_block(1, data), [(answer, 1, b"")])
                self.assertEqual(self.command("config sw1")["config"]["refused"], refused)
                self.request(2, 2, {"a": 2, "b": 0, "value": 2})
                self.assertEqual(self.config_block(1)[0][2], held[:512] if answer else data)

    def test_config_failure_answer(self):
        self.request(2, 2, {"a": 2, "b": 0, "value": 2}, SW2)
        self.assertEqual(self.config_block(1, dst=SW2), [(0, 1, b"\x01\x02")])
        self.assertEqual(self.config_block(2, dst=SW2), [(9, 2, b"")])
        self.assertTrue(self.command('config_set sw2 {"config_fail": {"block": 1, "answer": "silent", "times": 1}}')["ok"])
        self.assertEqual([self.config_block(1, dst=SW2), self.config_block(1, dst=SW2)], [[], [(0, 1, b"\x01\x02")]])

    def bulk_start(self, size, crc_bytes, window=100, block_size=1452):
        (eth, et, m), = self.request(8, 0, {"mode": 0, "b": 1, "c": size, "value": crc_bytes, "e": window,
                                            "f": block_size}, eth_dst=SW1)
        self.assertEqual((eth, et), (MANAGER, 0xE813))
        return m.body["a"], m.body["count"], m.body["f"]

    def bulk_block(self, block, data=b""):
        replies = self.request(8, 2, {"a": 0, "b": block, "data": data}, eth_dst=SW1)
        return [m.body["status"] for _, _, m in replies]

    def test_bulk_transfer(self):
        data = b"0123456789"                                  # blocks of 4: 1, 2 | 3 | final 0
        self.assertEqual(self.bulk_start(len(data), crc(data)), (2, 1, 512))    # busy, proposes
        self.assertEqual(self.bulk_start(len(data), crc(data)), (0, 2, 4))
        acks = [self.bulk_block(1, b"0123"), self.bulk_block(2, b"4567"),      # ack of 2 dropped once
                self.bulk_block(1, b"0123"), self.bulk_block(2, b"4567"),
                self.bulk_block(3, b"89"), self.bulk_block(0)]
        self.assertEqual(acks, [[], [], [], [0], [], [0]])
        report = self.command("bulk sw1")["bulk"]
        self.assertEqual([(s["c"], s["crc"], s["e"], s["f"]) for s in report["starts"]],
                         [(10, crc(data).hex(), 100, 1452)] * 2)
        self.assertEqual(report["blocks"], [[1, 4], [2, 4], [1, 4], [2, 4], [3, 2], [0, 0]])
        self.assertEqual((report["size"], report["crc_ok"], report["complete"], report["data_sha256"]),
                         (10, True, True, hashlib.sha256(data).hexdigest()))
        self.assertEqual(self.command("log sw1")["log"][-1]["body"], {"a": 0, "b": 0, "data": {"length": 0}})

    def test_bulk_final_block_checks_size_and_crc(self):
        cases = (("crc", b"abcd", crc(b"abce"), 4), ("size", b"abcd", crc(b"abcd"), 5))
        self.assertTrue(self.command('bulk_set sw1 {"window": 100}')["ok"])
        for name, data, crc_sent, size in cases:
            with self.subTest(name):
                self.assertEqual(self.bulk_start(size, crc_sent), (0, 100, 1452))
                self.assertEqual([self.bulk_block(1, data), self.bulk_block(0)], [[], [1]])
                self.assertEqual(self.command("bulk sw1")["bulk"]["crc_ok"], False)
        self.assertFalse(self.command('bulk_set sw1 {"window": "x"}')["ok"])


class Restart(AgentCase):
    """A restart answers nothing, searches included, for its silence, then
    the agent answers as before; other agents go on answering."""

    def setUp(self):
        self.now = 100.0
        doc = json.loads(json.dumps(SCENARIO))
        doc["agents"][0]["restart_silence"] = 4
        self.port = FakePort()
        self.sim = simmod.Simulator(scenario.parse(doc), self.port, clock=lambda: self.now, verbose=-1)
        self.control = Control(self.sim)
        self.seq = 100

    def answered(self):
        search = self.request(0, 0, {"word": 30, "mac": MANAGER, "switches": []}, dst=simmod.SEARCH_GROUP)
        return sorted(m.src for _, _, m in search) == [SW1, SW2], len(self.param(2, 5))

    def test_silence_lasts_the_set_time(self):
        self.assertEqual(self.command("restart sw1"), {"ok": True, "until_ms": 4000})
        self.now += 3.9
        self.assertEqual(self.answered(), (False, 0))
        state = self.command("restarts sw1")
        self.assertEqual((state["restarts"], state["restarting"]), (1, True))
        self.assertEqual(len(self.param(2, 5, dst=SW2)), 1)          # the other agent still answers
        self.assertEqual(self.command("log sw1")["log"][-1]["kind"], 0)  # unanswered requests are logged
        self.now += 0.1
        self.assertEqual(self.answered(), (True, 1))
        self.assertFalse(self.command("restarts sw1")["restarting"])

    def test_silence_from_the_command_and_a_changed_default(self):
        self.assertTrue(self.command("restart sw1 0.5")["ok"])
        self.now += 0.5
        self.assertEqual(self.answered(), (True, 1))
        self.assertTrue(self.command("restart_silence sw1 1")["ok"])
        self.sim.find_agent("sw1").restart()
        self.assertEqual(self.answered(), (False, 0))
        self.now += 1
        self.assertEqual(self.answered(), (True, 1))
        for line in ("restart sw1 -1", "restart sw1 nan", "restart sw1 x", "restart_silence sw1",
                     "restart nobody", "restart_silence sw1 3601"):
            with self.subTest(line=line):
                self.assertFalse(self.command(line)["ok"])

    def test_restart_requests_silence_and_the_resets_restore_the_settings(self):
        name_id = params.BY_KEY["system-name"][0]
        speed_id = params.BY_KEY["status-port-speed"][0]
        for label, request, resets in (("restart", ("param", "restart"), False),
                                       ("cold-start", ("param", "cold-start"), True),
                                       ("initialise", ("init",), True)):
            with self.subTest(request=label):
                self.now += 10
                self.assertEqual(self.param(0, name_id, value=b"renamed")[0][2].body["status"], 0)
                self.assertEqual(self.param(0, speed_id, index=(1,), value=99)[0][2].body["status"], 0)
                if request[0] == "param":
                    replies = self.param(3, params.BY_KEY[request[1]][0])
                else:
                    replies = self.request(0, 12, {})
                self.assertEqual(len(replies), 1)                  # answered, then restarting
                self.assertEqual(self.answered(), (False, 0))
                self.now += 4
                name = self.param(2, name_id)[0][2].body["value"]
                speed = self.param(2, speed_id, index=(1,))[0][2].body["value"]
                self.assertEqual((name, speed), (b"core", 5) if resets else (b"renamed", 99))


class FirmwareRestart(AgentCase):
    """A complete, sound firmware image restarts the agent, which then
    reports the revision its own header reader found (or what fw_apply says);
    an image it cannot read, or a bulk file with a bad CRC, changes nothing."""

    def setUp(self):
        self.now = 100.0
        doc = {"agents": [{"name": "sw1", "mac": "02:10:00:00:00:01", "model": "GRV9768-10KZ",
                           "restart_silence": 5, "bulk": {"window": 2},
                           "params": [{"key": "firmware-revision", "value": "Rev.1.00.00"}]}]}
        self.port = FakePort()
        self.sim = simmod.Simulator(scenario.parse(doc), self.port, clock=lambda: self.now, verbose=-1)
        self.control = Control(self.sim)
        self.seq = 100

    def bulk(self, image, good_crc=True):
        self.request(8, 0, {"mode": 0, "b": 1, "c": len(image), "e": 2, "f": 1452,
                            "value": crc(image if good_crc else image + b"x")}, eth_dst=SW1)
        for n, at in enumerate(range(0, len(image), 1452)):
            self.request(8, 2, {"a": 0, "b": n + 1, "data": image[at:at + 1452]}, eth_dst=SW1)
        return [m.body["status"] for _, _, m in self.request(8, 2, {"a": 0, "b": 0, "data": b""}, eth_dst=SW1)]

    def older(self, image):
        self.request(0, 2, {})
        for n, at in enumerate(range(0, len(image), 1024)):
            self.request(0, 4, {"block": n, "data": image[at:at + 1024]})
        self.request(0, 4, {"block": 99, "data": b""})

    def revision(self):
        replies = self.param(2, scenario.params.BY_KEY["firmware-revision"][0])
        return replies[0][2].body["value"] if replies else None

    def test_image_revision_after_the_silence(self):
        image = firmware.build_image("GRV9768-10KZ", (2, 1, 5, 7), size=5000)
        self.assertEqual(self.bulk(image), [0])
        state = self.command("restarts sw1")
        self.assertEqual((state["restarts"], state["restarting"]), (1, True))
        self.assertEqual(state["firmware"]["sha256"], hashlib.sha256(image).hexdigest())
        self.assertIsNone(self.revision())
        self.now += 5
        self.assertEqual(self.revision(), b"Rev.2.01.05 (build 7)")

    def test_apply_modes_and_refusals(self):
        good = firmware.build_image("GRV9768-10KZ", (3, 0, 1, 0), size=3000)
        other = firmware.build_image("GRV9768-10KZ", (3, 0, 1, 0), size=3000, code="OWJ8")
        cases = (("keep", lambda: self.bulk(good), 1, b"Rev.1.00.00"),
                 ("Rev.9.09.09", lambda: self.bulk(good), 1, b"Rev.9.09.09"),
                 ("image", lambda: self.older(good), 1, b"Rev.3.00.01"),
                 ("image", lambda: self.bulk(other), 0, b"Rev.1.00.00"),
                 ("image", lambda: self.bulk(good, good_crc=False), 0, b"Rev.1.00.00"))
        for apply, send, restarts, revision in cases:
            with self.subTest(apply=apply, restarts=restarts, revision=revision):
                self.setUp()
                self.assertTrue(self.command("fw_apply sw1 " + apply)["ok"])
                send()
                self.now += 5
                self.assertEqual(self.command("restarts sw1")["restarts"], restarts)
                self.assertEqual(self.revision(), revision)


class FirmwareImages(unittest.TestCase):
    """The simulator's own header reader over images of its own builder."""

    def test_reader_table(self):
        cases = (
            ("GRV6958-16G", (1, 2, 3, 0), {}, ("ok", "Rev.1.02.03")),          # scrambled from the code start
            ("GRV8675-24G", (2, 0, 16, 0), {"size": 70000}, ("ok", "Rev.2.00.16")),
            ("GRV8675-24G", (2, 0, 16, 0), {"size": 69000}, ("corrupt", None)),
            ("GRV7586-24G", (1, 5, 2, 0), {"container": {"set": 7, "kinds": [0, 0, 1]}}, ("ok", "Rev.1.05.02")),
            ("GRV7586-24G", (1, 5, 2, 0), {"container": {"set": 3, "kinds": [0, 0, 1]}}, ("corrupt", None)),
            ("GRV7586-24G", (1, 5, 2, 0), {"container": {"set": 2, "kinds": [1]}}, ("corrupt", None)),
            ("GRV6958-8G", (3, 7, 0, 0), {}, ("ok", "Rev.3.07.01")),
            ("GRV6958P-8G", (3, 8, 0, 5), {}, ("ok", "Rev.3.08.01 (build 5)")),
            ("GRV7586-8G", (1, 2, 3, 4, 5), {}, ("ok", "Rev.1.23.45")),
            ("GRV9768-10KZ", (1, 0, 0, 0), {"code": "OWJ8"}, ("model", None)),
            ("GRV9768-10KZ", (1, 0, 0, 0), {"size": 14}, ("revision", None)),
        )
        for model, fields, options, want in cases:
            with self.subTest(model=model, options=options):
                self.assertEqual(firmware.read_revision(model, firmware.build_image(model, fields, **options)), want)


class Scenarios(unittest.TestCase):
    def test_faults_are_named(self):
        cases = (({"agents": []}, "non-empty"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "colour": 1}]}, "colour"),
                 ({"agents": [{"mac": "02:10:00:00:00:0"}]}, "agents[0].mac"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "params": [{"key": "nope", "value": 1}]}]}, "nope"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "ports": 2, "neighbours": {"3": "02:10:00:00:00:02"}}]},
                  "beyond"),
                 ({"agents": [{"mac": "02:10:00:00:00:01"}, {"mac": "02-10-00-00-00-01"}]}, "twice"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "behaviour": 7}]}, "behaviour"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "params": [
                     {"key": "vlan-trunk", "value": 1, "pages": [{"value": 1}]}]}]}, "exactly one"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "params": [
                     {"key": "vlan-trunk", "value": 1, "lose_page": {"page": 0}}]}]}, "needs"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "ext": [
                     {"id": 273, "parts": [[1]], "lose": {"times": 1}}]}]}, "part"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "config": {"hex": "zz"}}]}, "config.hex"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "config_fail": {"block": 1}}]}, "answer"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "bulk": {"propose": [1]}}]}, "propose"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "restart_silence": -1}]}, "restart_silence"),
                 ({"agents": [{"mac": "02:10:00:00:00:01", "restart_silence": True}]}, "restart_silence"))
        for doc, want in cases:
            with self.subTest(want=want):
                with self.assertRaises(scenario.ScenarioError) as cm:
                    scenario.parse(doc)
                self.assertIn(want, str(cm.exception))

    def test_example_scenario_loads(self):
        agents = scenario.load(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                            "scenarios", "two_switches.json"))
        self.assertEqual(len(agents), 2)



class PoweredPort(AgentCase):
    """Port 3 of sw1 feeds a device: a veth link in a namespace of the
    test (as root), else a namespace that does not exist (the command fails
    and says so in the record)."""

    STOP = params.BY_KEY["stop-poe-supply"][0]
    START = params.BY_KEY["start-poe-supply"][0]

    def setUp(self):
        super().setUp()
        self.ns = "tzn-simpow-%d" % os.getpid()
        self.root = os.geteuid() == 0
        if self.root:
            import subprocess
            subprocess.run(["ip", "netns", "add", self.ns], check=True)
            self.addCleanup(subprocess.run, ["ip", "netns", "del", self.ns], check=False)
            subprocess.run(["ip", "-n", self.ns, "link", "add", "d1", "type", "veth", "peer", "name", "d1p"],
                           check=True)
            subprocess.run(["ip", "-n", self.ns, "link", "set", "d1", "up"], check=True)
        self.assertTrue(self.command("powered sw1 3 %s d1" % self.ns)["ok"])

    def link_up(self):
        import subprocess
        out = subprocess.run(["ip", "-n", self.ns, "-o", "link", "show", "d1"], capture_output=True, text=True,
                             check=True).stdout
        return ",UP" in out or "<UP" in out

    def test_stop_and_start_switch_the_link_and_are_recorded(self):
        for pid, state in ((self.STOP, "down"), (self.START, "up")):
            (_, _, m), = self.param(3, pid, (1, 3))
            self.assertEqual(m.body["status"], 0)
            power = self.command("sets sw1")["sets"][-1]["power"]
            self.assertEqual(power["argv"], ["ip", "-n", self.ns, "link", "set", "d1", state])
            self.assertEqual(power["state"], state)
            if self.root:
                self.assertEqual(power["rc"], 0)
                self.assertEqual(self.link_up(), state == "up")
            else:
                self.assertNotEqual(power["rc"], 0)
        # Another port feeds nothing.
        self.param(3, self.STOP, (1, 4))
        self.assertNotIn("power", self.command("sets sw1")["sets"][-1])

    def test_busy_starts_leave_the_supply_off(self):
        self.assertTrue(self.command("poe_start_busy sw1 2")["ok"])
        self.param(3, self.STOP, (1, 3))
        answers = [self.param(3, self.START, (1, 3))[0][2].body["status"] for _ in range(3)]
        self.assertEqual(answers, [2, 2, 0])
        starts = [s for s in self.command("sets sw1")["sets"] if s["key"] == "start-poe-supply"]
        self.assertEqual([s["answer"] for s in starts], ["status 2", "status 2", "status 0"])
        self.assertEqual(["power" in s for s in starts], [False, False, True])
        if self.root:
            self.assertTrue(self.link_up())

    def test_names_that_could_be_options_are_refused(self):
        for line in ("powered sw1 3 -all d1", "powered sw1 3 ns -d1", "powered sw1 3 ns d1;x",
                     "powered sw1 3 ns", "poe_start_busy sw1 -1"):
            self.assertFalse(self.command(line)["ok"], line)
        with self.assertRaises(scenario.ScenarioError):
            scenario.parse({"agents": [{"mac": "02:10:00:00:00:09", "powered": {"3": {"netns": "--x", "link": "d1"}}}]})
        self.assertTrue(self.command("powered sw1 3 none")["ok"])
        self.param(3, self.STOP, (1, 3))
        self.assertNotIn("power", self.command("sets sw1")["sets"][-1])


@unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "needs a raw socket (root)")
class CommandInput(unittest.TestCase):
    def test_unwatchable_stdin_is_a_clear_error(self):
        import subprocess
        here = os.path.dirname(os.path.abspath(__file__))
        done = subprocess.run(
            [sys.executable, os.path.join(here, "kaldo_sim.py"), "--ifname", "lo",
             "--scenario", os.path.join(here, "scenarios", "two_switches.json")],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 2)
        self.assertIn("use --control", done.stderr)
        self.assertNotIn("Traceback", done.stderr)

if __name__ == "__main__":
    unittest.main()
