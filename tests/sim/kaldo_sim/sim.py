"""The simulator core: takes Ethernet frames, hands the manager's requests to
the agents they address, sends the agents' answers, and keeps what a test
asks about afterwards (received sets, a log of requests, complaints about
the manager's encoding)."""

import collections
import sys
import time

from . import ber, delay, params, pdu, values
from .agent import Agent

SEARCH_GROUP = bytes.fromhex("035bc700e812")
COMMAND_GROUP = bytes.fromhex("035bc700e814")
ETHERTYPE_GROUP = 0xE812
ETHERTYPE_UNICAST = 0xE813
ETH_HEADER = 14

LOG_LIMIT = 20000
COMPLAINT_LIMIT = 2000
SET_LIMIT = 20000

# Messages that every agent hears; the others go to the agent the PDU names.
TO_ALL = frozenset([(0, 0), (0, 14)])


def build_frame(dst, src, ethertype, payload):
    return bytes(dst) + bytes(src) + ethertype.to_bytes(2, "big") + bytes(payload)


def expected_destination(kind, pdu_dst):
    """Ethernet destination and EtherType a manager uses for a kind."""
    if kind == 0:
        return SEARCH_GROUP, ETHERTYPE_GROUP
    if kind == 8:
        return pdu_dst, ETHERTYPE_UNICAST
    return COMMAND_GROUP, ETHERTYPE_GROUP


def _index_json(index):
    return [values.mac_text(i) if isinstance(i, (bytes, bytearray)) and len(i) == 6
            else values.element_to_json(i) for i in index]


def log_fields(msg):
    """What the request log keeps of a message: its body as JSON and, for
    parameter and extended-function requests, the decoded fields at the top
    level. Bulk data is logged by length only (a transfer has thousands of
    blocks)."""
    body = msg.body
    key = (msg.kind, msg.subtype)
    if key == (8, 2):
        return {"body": {"a": body["a"], "b": body["b"], "data": {"length": len(body["data"])}}}
    out = {"body": {k: values.element_to_json(v) for k, v in body.items()}}
    if key == (0, 8):
        out.update({"operation": body["operation"], "id": body["id"], "key": params.key_of(body["id"]),
                    "flags": body["flags"], "index": _index_json(body["index"]),
                    "value_kind": values.value_kind(body["value"]),
                    "value": values.element_to_json(body["value"])})
    elif key == (3, 0):
        out.update({"part": body["part"], "operation": body["operation"], "id": body["id"],
                    "key": params.key_of(body["id"]),
                    "values": values.element_to_json(body.get("values")),
                    "indexes": values.element_to_json(body.get("indexes"))})
    return out


class Simulator:
    def __init__(self, agent_configs, port, clock=time.monotonic, verbose=0, err=sys.stderr):
        self.port = port
        self.clock = clock
        self.start = clock()
        self.verbose = verbose
        self.err = err
        self.agents = [Agent(cfg, self) for cfg in agent_configs]
        self.by_mac = {a.mac: a for a in self.agents}
        self.sets = collections.deque(maxlen=SET_LIMIT)
        self.log = collections.deque(maxlen=LOG_LIMIT)
        self.complaints = collections.deque(maxlen=COMPLAINT_LIMIT)
        self.stats = collections.Counter()
        self.last_manager = None
        self.held = delay.HeldAnswers(clock)

    # ------------------------------------------------------------ helpers

    def now_ms(self):
        return int((self.clock() - self.start) * 1000)

    def say(self, level, text):
        if self.verbose >= level:
            print("kaldo_sim: " + text, file=self.err, flush=True)

    def find_agent(self, ref):
        for a in self.agents:
            if a.name and a.name == ref:
                return a
        try:
            mac = values.parse_mac(ref)
        except ValueError:
            raise KeyError("no agent %r" % ref) from None
        if mac not in self.by_mac:
            raise KeyError("no agent %r" % ref)
        return self.by_mac[mac]

    @staticmethod
    def message(kind, seq, src, dst, subtype, body):
        return pdu.Message(kind, seq, bytes(src), bytes(dst), subtype, body)

    def _context(self, agent, msg):
        out = {"t_ms": self.now_ms()}
        if agent is not None:
            out["agent"] = values.mac_text(agent.mac)
        if msg is not None:
            out.update({"src": values.mac_text(msg.src), "kind": msg.kind,
                        "subtype": msg.subtype, "seq": msg.seq})
        return out

    def complain(self, agent, msg, text):
        entry = self._context(agent, msg)
        entry["what"] = text
        self.complaints.append(entry)
        self.stats["complaints"] += 1
        self.say(0, "complaint: %s (%s)" % (text, {k: v for k, v in entry.items() if k != "what"}))

    def note(self, agent, msg, text):
        self.say(1, "%s: kind %d subtype %d seq %d: %s" % (
            agent.label() if agent else "-", msg.kind, msg.subtype, msg.seq, text))

    def record_set(self, agent, msg, fields):
        entry = self._context(agent, msg)
        entry.update(fields)
        self.sets.append(entry)
        return entry

    # ------------------------------------------------------------ sending

    def send(self, msg, eth_dst, unicast):
        try:
            payload = pdu.encode(msg)
        except ber.EncodeError as e:
            self.stats["encode_errors"] += 1
            self.say(0, "cannot encode kind %d subtype %d: %s" % (msg.kind, msg.subtype, e))
            raise
        frame = build_frame(eth_dst, msg.src, ETHERTYPE_UNICAST if unicast else ETHERTYPE_GROUP, payload)
        try:
            self.port.send(frame)
        except OSError as e:
            self.stats["send_errors"] += 1
            self.say(0, "send of %d bytes failed: %s" % (len(frame), e))
            return False
        self.stats["sent"] += 1
        self.say(2, "sent kind %d subtype %d seq %d from %s" % (msg.kind, msg.subtype, msg.seq, values.mac_text(msg.src)))
        return True

    # ------------------------------------------------------------ receiving

    def on_frame(self, frame):
        frame = bytes(frame)
        if len(frame) < ETH_HEADER:
            return
        dst, src = frame[0:6], frame[6:12]
        ethertype = int.from_bytes(frame[12:14], "big")
        if ethertype not in (ETHERTYPE_GROUP, ETHERTYPE_UNICAST):
            return
        if src in self.by_mac:
            return          # an agent's own frame seen again
        if dst not in (SEARCH_GROUP, COMMAND_GROUP) and dst not in self.by_mac:
            return          # replies and notifications of other agents, other managers' unicasts
        self.stats["received"] += 1
        payload = frame[ETH_HEADER:]
        try:
            msg, complaints = pdu.decode(payload)
        except ber.DecodeError as e:
            self.stats["undecodable"] += 1
            self.complain(None, None, "undecodable PDU from %s: %s (%s)" % (
                values.mac_text(src), e, payload[:48].hex()))
            return
        for text in complaints:
            self.complain(None, msg, text)
        key = (msg.kind, msg.subtype)
        entry = self._context(None, msg)
        entry["dst"] = values.mac_text(msg.dst)
        entry.update(log_fields(msg))
        self.log.append(entry)
        if key not in pdu.REQUESTS:
            self.say(1, "ignored kind %d subtype %d from %s" % (msg.kind, msg.subtype, values.mac_text(src)))
            return
        want_dst, want_type = expected_destination(msg.kind, msg.dst)
        if dst != want_dst or ethertype != want_type:
            self.complain(None, msg, "sent to %s with EtherType 0x%04X; kind %d goes to %s with 0x%04X" % (
                values.mac_text(dst), ethertype, msg.kind, values.mac_text(want_dst), want_type))
        if msg.src != src:
            self.complain(None, msg, "PDU source %s differs from the frame source %s" % (
                values.mac_text(msg.src), values.mac_text(src)))
        self.last_manager = src
        self.stats["requests"] += 1
        if key in TO_ALL:
            for agent in self.agents:
                agent.handle(msg)
            return
        agent = self.by_mac.get(msg.dst)
        if agent is None:
            self.say(1, "kind %d subtype %d seq %d for %s: no such agent" % (
                msg.kind, msg.subtype, msg.seq, values.mac_text(msg.dst)))
            return
        agent.handle(msg)
