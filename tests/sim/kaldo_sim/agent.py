"""One simulated agent: its parameter store and its answers to the manager's
requests, one handler per (kind, subtype)."""

import hashlib
import re

from . import firmware, params, powered, switch_tables, values
from .scenario import CONFIG_BLOCK, ParamValue, UNICAST, SYSTEM_NAME_ID, crc_bytes

FIRMWARE_REVISION_ID = params.BY_KEY["firmware-revision"][0]

HANDLERS = {}

# Notification subtypes, their kind and the INTEGER fields of their bodies.
NOTIFICATIONS = {
    20: (0, ("port", "speed")),     # link up
    21: (0, ("port",)),             # link down
    22: (0, ()),                    # fan stopped
    23: (0, ("port",)),             # loop detected
    24: (1, ("port", "state")),     # route state
    25: (1, ("port", "state")),     # port supply state
    26: (1, ("state",)),            # supply state
}
NOTIFICATION_NAMES = {
    "link-up": 20, "link-down": 21, "fan-stop": 22, "loop-detect": 23,
    "route": 24, "poe-port": 25, "poe-system": 26,
}

TRAP_DUPLICATE_MASTER = 0x0C01

OP_SET, OP_DEFAULT, OP_GET, OP_EXECUTE = 0, 1, 2, 3
STATUS_OK, STATUS_BUSY, STATUS_UNSUPPORTED = 0, 2, 6
STATUS_WITH_VALUE = "6+value"     # behaviour: status 6 that still carries the value held
BULK_FIRMWARE = 1               # file kind of a bulk start that carries a firmware image
BULK_BAD_FILE = 1               # final bulk block: size or CRC does not match the start
CONFIG_READ, CONFIG_WRITE = 2, 0


def _take(counters, key):
    """True when a loss counter for key is still running: counts it down
    (-1 never runs out)."""
    left = counters.get(key, 0)
    if left == 0:
        return False
    if left > 0:
        counters[key] = left - 1
    return True


def _join(parts):
    """Blocks collected by number, in number order."""
    return b"".join(parts[k] for k in sorted(parts))


def handles(kind, subtype):
    def register(fn):
        HANDLERS[(kind, subtype)] = fn
        return fn
    return register


class Agent:
    def __init__(self, cfg, sim):
        self.cfg = cfg
        self.sim = sim
        self.mac = cfg.mac
        self.name = cfg.name
        self.store = dict(cfg.params)
        self.behaviour = cfg.behaviour
        self.answer_delay_ms = cfg.delay_ms     # "delay": every answer held back this long
        self.param_delay_ms = dict(cfg.param_delay)   # id -> ms, the same for one parameter or function
        self.param_behaviour = dict(cfg.param_behaviour)
        self.param_get_behaviour = {}   # id -> behaviour of its gets only (control: behaviour ... get)
        self.param_index_behaviour = {} # (id, index tuple, gets only) -> behaviour of that one index
        self.init_busy_left = cfg.init_busy
        self.fw_busy_left = cfg.fw_busy
        self.ext = dict(cfg.ext)
        # function id -> (part, times left) of an answer part to leave unanswered
        self.ext_lose = {fid: list(loss) for fid, loss in cfg.ext_lose.items()}
        # (id, index) of a paged value -> [page, times left]
        self.page_lose = {k: list(v.lose_page) for k, v in cfg.params.items() if v.lose_page}
        self.config_file = bytes(cfg.config)
        self.config_fail = dict(cfg.config_fail) if cfg.config_fail else None
        self.config_xfer = None     # the last configuration transfer (control: config)
        self.set_bulk(cfg.bulk)
        self.bulk_xfer = None       # the last bulk transfer (control: bulk)
        self.own_seq = 0
        self.reply_source = None    # a PDU source other than the agent's own MAC (control: reply_source)
        self.firmware = {"kind": None, "head": b"", "blocks": [], "image": bytearray()}
        self.restart_silence = cfg.restart_silence     # seconds a restart answers nothing
        self.silent_until = None                        # clock time a running restart ends
        self.restarts = 0
        self.fw_apply = cfg.fw_apply                    # "image", "keep" or a revision text
        self.fw_outcome = None                          # what the last complete image did
        self.powered = dict(cfg.powered)                # port -> (netns, link) it feeds
        self.poe_start_busy_left = cfg.poe_start_busy   # start-poe-supply answers that say busy

    def label(self):
        return self.name or values.mac_text(self.mac)

    # ------------------------------------------------------------ dispatch

    def handle(self, msg):
        if self.restarting():
            self.sim.note(self, msg, "restarting: not answered")
            return
        handler = HANDLERS.get((msg.kind, msg.subtype))
        if handler is None:
            self.sim.note(self, msg, "not handled")
            return
        handler(self, msg)

    def mode_for(self, param_id, operation=None, index=None):
        if index is not None:
            for gets_only in ((True, False) if operation == OP_GET else (False,)):
                mode = self.param_index_behaviour.get((param_id, tuple(index), gets_only))
                if mode is not None:
                    return mode
        if operation == OP_GET and param_id in self.param_get_behaviour:
            return self.param_get_behaviour[param_id]
        return self.param_behaviour.get(param_id, self.behaviour)

    def delay_for(self, param_id):
        return self.param_delay_ms.get(param_id, self.answer_delay_ms)

    def reply(self, request, subtype, body, param_id=None):
        reply = self.sim.message(request.kind, request.seq, self.reply_source or self.mac, request.src,
                                 subtype, body)
        if request.kind == 8 or self.cfg.reply_dest == UNICAST:
            send = lambda: self.sim.send(reply, request.src, unicast=True)
        else:
            send = lambda: self.sim.send(reply, self.cfg.reply_dest, unicast=False)
        delay_ms = self.answer_delay_ms if param_id is None else self.delay_for(param_id)
        if delay_ms > 0:
            self.sim.held.hold(delay_ms / 1000.0, send)
        else:
            send()

    def next_seq(self):
        seq = self.own_seq
        self.own_seq = (self.own_seq + 1) & 0x7FFFFFFF
        return seq

    def send_own(self, kind, subtype, body):
        """A notification or trap to the manager that spoke last."""
        to = self.sim.last_manager or bytes(6)
        msg = self.sim.message(kind, self.next_seq(), self.mac, to, subtype, body)
        if self.cfg.notify_dest == UNICAST:
            if self.sim.last_manager is None:
                raise ValueError("no manager has spoken yet, so there is no unicast destination")
            self.sim.send(msg, self.sim.last_manager, unicast=True)
        else:
            self.sim.send(msg, self.cfg.notify_dest, unicast=False)
        return msg

    # ------------------------------------------------------------ restart

    def restart(self, seconds=None):
        """Plays a restart: the agent answers nothing (searches included) for
        seconds (default: the scenario's "restart_silence"), then answers as
        before. Returns the restart's end in the simulator's milliseconds."""
        if seconds is None:
            seconds = self.restart_silence
        if seconds < 0:
            raise ValueError("a restart cannot last %r seconds" % (seconds,))
        self.silent_until = self.sim.clock() + seconds
        self.restarts += 1
        self.sim.say(1, "%s: restarting for %.3f s" % (self.label(), seconds))
        return int((self.silent_until - self.sim.start) * 1000)

    def restarting(self):
        return self.silent_until is not None and self.sim.clock() < self.silent_until

    def model_name(self):
        """The model the agent plays (the first word of its model text that is not "None")."""
        words = [w for w in self.cfg.model.split() if w != "None"]
        return words[0] if words else ""

    def firmware_received(self, image):
        """A complete, sound image arrived: the agent reads its header with the
        simulator's own reader. An image it cannot read (another model, a
        broken container, no revision) is refused: nothing changes. Otherwise
        it restarts and then reports the image's revision, the old one
        ("keep": a switch that rejects the image after its restart) or the
        revision "fw_apply" names."""
        reading, revision = firmware.read_revision(self.model_name(), bytes(image))
        outcome = {"reader": reading, "image_revision": revision, "sha256": hashlib.sha256(image).hexdigest(),
                   "restarted": False, "revision": None}
        self.fw_outcome = outcome
        if reading != "ok":
            self.sim.say(1, "%s: firmware image refused (%s)" % (self.label(), reading))
            return
        if self.fw_apply == "image":
            outcome["revision"] = revision
        elif self.fw_apply != "keep":
            outcome["revision"] = self.fw_apply
        if outcome["revision"] is not None:
            self.store.pop((FIRMWARE_REVISION_ID, ()), None)
            self.set_value(FIRMWARE_REVISION_ID, None, outcome["revision"].encode("ascii"))
        outcome["restarted"] = True
        self.restart()

    # ------------------------------------------------------------ store

    def lookup(self, param_id, index):
        return self.lookup_key(param_id, index)[1]

    def lookup_key(self, param_id, index):
        """(store key, value) of a get: the exact index first, then any index."""
        key = (param_id, index)
        found = self.store.get(key)
        if found is None:
            key = (param_id, None)
            found = self.store.get(key)
        return key, found

    def set_ext(self, fid, parts):
        self.ext[fid] = parts

    def set_bulk(self, settings):
        self.bulk = dict(settings)
        self.bulk_busy_left = self.bulk["start_busy"]
        self.bulk_drop = dict(self.bulk["drop_acks"])       # block -> times left

    def clear_transfers(self):
        self.config_xfer = None
        self.bulk_xfer = None

    def config_report(self):
        x = self.config_xfer
        if x is None:
            return None
        data = x["data"] if x["direction"] == "read" else _join(x["parts"])
        return {"direction": x["direction"], "crc_expected": x["crc_expected"], "crc_ok": x["crc_ok"],
                "data": data.hex(), "blocks": x["blocks"], "complete": x["complete"],
                "refused": x.get("refused")}

    def bulk_report(self):
        x = self.bulk_xfer
        if x is None:
            return None
        data = _join(x["parts"])
        return {"starts": x["starts"], "blocks": x["blocks"], "size": len(data), "crc_ok": x["crc_ok"],
                "complete": x["complete"], "data_sha256": hashlib.sha256(data).hexdigest()}

    def set_value(self, param_id, index, value, second=0, step=0):
        self.store[(param_id, index)] = ParamValue(value, second, step=step)

    def reset_value(self, param_id, index):
        key = (param_id, index)
        if key in self.cfg.params:
            self.store[key] = self.cfg.params[key]
        else:
            self.store.pop(key, None)

    def factory_reset(self):
        """Every parameter back to the scenario's value (the system name
        included); values the scenario does not give are forgotten."""
        self.store = dict(self.cfg.params)
        self.sim.say(1, "%s: settings back to the scenario's" % self.label())

    def system_name(self):
        found = self.lookup(SYSTEM_NAME_ID, ())
        if found is not None and isinstance(found.value, (bytes, bytearray)):
            return bytes(found.value)
        return self.cfg.system_name.encode("utf-8")

    # ------------------------------------------------------------ own messages

    def notify(self, subtype, args):
        if subtype not in NOTIFICATIONS:
            raise ValueError("notification subtype %d is not one of %s" % (subtype, sorted(NOTIFICATIONS)))
        kind, names = NOTIFICATIONS[subtype]
        if len(args) != len(names):
            raise ValueError("notification %d takes %d integer(s): %s" % (subtype, len(names), " ".join(names) or "none"))
        return self.send_own(kind, subtype, dict(zip(names, args)))

    def trap(self, trap_id, fields):
        """Trap fields are sent flat, except that the duplicate-master trap
        nests everything after its first field in an inner SEQUENCE (unless
        the caller already nested them)."""
        if trap_id == TRAP_DUPLICATE_MASTER and len(fields) > 1 and not any(isinstance(f, list) for f in fields):
            fields = [fields[0], list(fields[1:])]
        return self.send_own(4, 0, {"trap": trap_id, "fields": list(fields)})


# ---------------------------------------------------------------- handlers

@handles(0, 0)
def on_search(agent, msg):
    if not agent.cfg.answer_search:
        return
    w1, w2 = agent.cfg.search_words
    agent.reply(msg, 1, {
        "word1": w1, "mac": agent.mac, "word2": w2,
        "name1": agent.cfg.model.encode("utf-8"), "name2": agent.system_name(),
        "macs": list(agent.cfg.neighbours),
    })


@handles(0, 6)
def on_cancel(agent, msg):
    pass            # the log already holds it; there is nothing in progress to stop


@handles(0, 14)
def on_search_stop(agent, msg):
    pass


def _fw_start(agent, msg, reply_subtype, head):
    agent.firmware = {"kind": msg.kind, "head": bytes(head), "blocks": [], "image": bytearray()}
    if agent.behaviour == "silent":
        return
    status = STATUS_OK
    if agent.fw_busy_left > 0:
        agent.fw_busy_left -= 1
        status = STATUS_BUSY
    agent.reply(msg, reply_subtype, {"status": status})


def _fw_block(agent, msg, reply_subtype):
    data = bytes(msg.body["data"])
    fw = agent.firmware
    fw["blocks"].append([msg.body["block"], len(data)])
    fw["image"] += data
    if agent.behaviour != "silent":
        agent.reply(msg, reply_subtype, {"status": STATUS_OK})
    # The empty block ends the image; the extended start carried its first
    # bytes, which must match.
    if not data and fw["image"] and fw["image"].startswith(fw["head"]):
        agent.firmware_received(fw["image"])


@handles(0, 2)
def on_fw_start(agent, msg):
    _fw_start(agent, msg, 3, b"")


@handles(0, 4)
def on_fw_block(agent, msg):
    _fw_block(agent, msg, 5)


@handles(5, 0)
def on_fw_ex_start(agent, msg):
    _fw_start(agent, msg, 1, msg.body["head"])


@handles(5, 2)
def on_fw_ex_block(agent, msg):
    _fw_block(agent, msg, 3)


# The answer to the last block of a CONFIG that names another model.
CONFIG_OTHER_MODEL = 4
_MODEL_LINE = re.compile(r"^[A-Z]{2,}[0-9]{2,}[-A-Z0-9]*$")


def config_other_model(agent, data):
    """The model that the file's first line names when it is not the agent's
    own (None otherwise). A first line names a model when, without blanks and
    a leading "#", "!" or ";", it has the form of a model name (GRV9768-10KZ)."""
    first = data.split(b"\n", 1)[0].decode("ascii", "replace").strip().lstrip("#!;").strip()
    if not _MODEL_LINE.match(first):
        return None
    return None if first == agent.model_name() else first


def _config_failure(agent, block):
    """The configured failure answer for a configuration block (0: the start):
    "silent", a status, or None when the block is answered normally."""
    fail = agent.config_fail
    if fail is None or fail["block"] != block or fail["times"] == 0:
        return None
    if fail["times"] > 0:
        fail["times"] -= 1
    return fail["answer"]


@handles(2, 2)
def on_file_start(agent, msg):
    a, value = msg.body["a"], msg.body["value"]
    if a == CONFIG_READ:
        agent.config_xfer = {"direction": "read", "crc_expected": crc_bytes(agent.config_file).hex(),
                             "crc_ok": None, "data": agent.config_file, "blocks": [], "complete": False}
    elif a == CONFIG_WRITE:
        if not isinstance(value, (bytes, bytearray)) or len(value) != 4:
            agent.sim.complain(agent, msg, "configuration write start without the four CRC bytes: %r" % (value,))
        crc = bytes(value).hex() if isinstance(value, (bytes, bytearray)) else None
        agent.config_xfer = {"direction": "write", "crc_expected": crc, "crc_ok": None, "parts": {},
                             "blocks": [], "complete": False}
    else:
        agent.config_xfer = None        # blocks are echoed
    if agent.behaviour == "silent":
        return
    failure = _config_failure(agent, 0)
    if failure == "silent":
        return
    agent.reply(msg, 3, {"status": STATUS_OK if failure is None else failure, "value": value})


@handles(2, 4)
def on_file_block(agent, msg):
    block, data = msg.body["b"], bytes(msg.body["data"])
    x = agent.config_xfer
    if x is None:
        # No read or write started: the block is echoed with a first word of 0 (accepted).
        if agent.behaviour != "silent":
            agent.reply(msg, 5, {"a": 0, "b": block, "data": data})
        return
    x["blocks"].append([block, len(data)])
    if agent.behaviour == "silent":
        return
    failure = _config_failure(agent, block)
    if failure == "silent":
        return
    if failure is not None:
        agent.reply(msg, 5, {"a": failure, "b": block, "data": b""})
        return
    if block < 1:
        agent.sim.complain(agent, msg, "configuration block number %d (blocks count from 1)" % block)
        agent.reply(msg, 5, {"a": 0, "b": block, "data": b""})
        return
    if x["direction"] == "read":
        start = (block - 1) * CONFIG_BLOCK
        chunk = agent.config_file[start:start + CONFIG_BLOCK]
        if not chunk:
            x["complete"] = True
        agent.reply(msg, 5, {"a": 0, "b": block, "data": chunk})
        return
    if len(data) > CONFIG_BLOCK:
        agent.sim.complain(agent, msg, "configuration block of %d bytes" % len(data))
    x["parts"][block] = data
    if len(data) < CONFIG_BLOCK and not x["complete"]:
        x["complete"] = True
        whole = _join({k: v for k, v in x["parts"].items() if k <= block})
        x["crc_ok"] = crc_bytes(whole).hex() == x["crc_expected"]
        other = config_other_model(agent, whole)
        if other is not None:
            # The switch's own check of the file, played here by the first
            # line: a file of another model is refused and nothing changes.
            x["refused"] = other
            agent.sim.say(1, "%s: CONFIG of %s refused" % (agent.label(), other))
            agent.reply(msg, 5, {"a": CONFIG_OTHER_MODEL, "b": block, "data": b""})
            return
        if x["crc_ok"]:
            agent.config_file = whole
    agent.reply(msg, 5, {"a": 0, "b": block, "data": b""})


@handles(8, 0)
def on_bulk_start(agent, msg):
    b = msg.body
    x = agent.bulk_xfer
    if x is None or x["blocks"]:
        x = agent.bulk_xfer = {"starts": [], "parts": {}, "blocks": [], "crc_ok": None, "complete": False,
                               "window": None, "crc": None, "file_size": None}
    crc = b["value"]
    x["starts"].append({"mode": b["mode"], "b": b["b"], "c": b["c"],
                        "crc": bytes(crc).hex() if isinstance(crc, (bytes, bytearray)) else values.element_to_json(crc),
                        "e": b["e"], "f": b["f"]})
    if not isinstance(crc, (bytes, bytearray)) or len(crc) != 4:
        agent.sim.complain(agent, msg, "bulk start without the four CRC bytes: %r" % (crc,))
    x["crc"], x["file_size"] = crc, b["c"]
    if agent.behaviour == "silent":
        return
    cfg = agent.bulk
    window = cfg["window"] if cfg["window"] is not None else b["e"]
    block_size = cfg["block_size"] if cfg["block_size"] is not None else b["f"]
    if agent.bulk_busy_left > 0:
        agent.bulk_busy_left -= 1
        status = STATUS_BUSY
        if cfg["propose"] is not None:
            window, block_size = cfg["propose"]
    else:
        status = cfg["status"]
        if status == STATUS_OK:
            x["window"] = window
    agent.reply(msg, 1, {"a": status, "b": 0, "value": None, "count": window, "f": block_size})


@handles(8, 2)
def on_bulk_block(agent, msg):
    block, data = msg.body["b"], msg.body["data"]
    x = agent.bulk_xfer
    if x is None:
        agent.sim.complain(agent, msg, "bulk block %d without a start" % block)
        return
    x["blocks"].append([block, len(data)])
    if block != 0:
        x["parts"][block] = bytes(data)
        window = x["window"]
        if not window or block % window != 0:
            return
        status = STATUS_OK
    else:
        if data:
            agent.sim.complain(agent, msg, "final bulk block carries %d bytes" % len(data))
        whole = _join(x["parts"])
        x["complete"] = True
        x["crc_ok"] = len(whole) == x["file_size"] and crc_bytes(whole) == x["crc"]
        status = STATUS_OK if x["crc_ok"] else BULK_BAD_FILE
    if agent.behaviour == "silent" or _take(agent.bulk_drop, block):
        return
    agent.reply(msg, 3, {"status": status, "more": 0, "data": b""})
    if block == 0 and x["crc_ok"] and x["starts"][-1]["b"] == BULK_FIRMWARE:
        agent.firmware_received(whole)


@handles(0, 12)
def on_init(agent, msg):
    if agent.behaviour == "silent":
        return
    status = STATUS_OK
    if agent.init_busy_left > 0:
        agent.init_busy_left -= 1
        status = STATUS_BUSY
    agent.reply(msg, 13, {"status": status})
    if status == STATUS_OK:
        # The initialise request: factory settings, then a restart.
        agent.factory_reset()
        agent.restart()


def _index_key(agent, msg, index, param_id):
    """The index elements as a hashable tuple; complains about a shape that
    does not fit the parameter's index kind."""
    key = []
    for item in index:
        if isinstance(item, list):
            agent.sim.complain(agent, msg, "parameter %d: nested SEQUENCE in the index" % param_id)
            item = tuple(item)
        key.append(item)
    row = params.BY_ID.get(param_id)
    if row is not None:
        want = params.index_shape(row[3])
        got = tuple("mac" if isinstance(i, (bytes, bytearray)) and len(i) == 6
                    else "int" if isinstance(i, int) else "other" for i in key)
        if got != want:
            agent.sim.complain(agent, msg, "parameter %d (%s): index %s, index kind %d wants %s" % (
                param_id, row[1], list(got), row[3], list(want)))
    return tuple(key)


@handles(0, 8)
def on_param(agent, msg):
    b = msg.body
    pid, op, value = b["id"], b["operation"], b["value"]
    row = params.BY_ID.get(pid)
    if row is None:
        agent.sim.complain(agent, msg, "parameter id %d (0x%X) has no key" % (pid, pid))
    index = _index_key(agent, msg, b["index"], pid)
    kind = values.value_kind(value)
    if op == OP_SET:
        if row is not None and kind != row[2]:
            agent.sim.complain(agent, msg, "set of %s carries value kind %d, the parameter has %d" % (row[1], kind, row[2]))
    elif op in (OP_DEFAULT, OP_GET, OP_EXECUTE):
        if kind != 2:
            agent.sim.complain(agent, msg, "operation %d carries a value of kind %d, not NULL" % (op, kind))
    else:
        agent.sim.complain(agent, msg, "unknown operation %d" % op)

    mode = agent.mode_for(pid, op, index)
    with_value = mode == STATUS_WITH_VALUE
    if with_value:
        mode = STATUS_UNSUPPORTED
    power = None
    power_after_answer = False
    if op == OP_EXECUTE and mode == "normal" and pid in (powered.STOP_ID, powered.START_ID):
        if pid == powered.START_ID:
            # The supply comes back as the answer leaves; the device then
            # boots, so its link comes up after the answer.
            if powered.take_start_busy(agent):
                mode = STATUS_BUSY
            else:
                power_after_answer = True
        else:
            power = powered.switch_power(agent, pid, index)
    answer = "silent" if mode == "silent" else "status %d" % (mode if mode != "normal" else
                                                              _param_status(agent, pid, op, index))
    if op != OP_GET:
        fields = {
            "flags": b["flags"], "operation": op, "id": pid, "key": params.key_of(pid),
            "index": values.index_to_json(index), "value_kind": kind,
            "value": values.element_to_json(value), "answer": answer,
        }
        if power is not None:
            fields["power"] = power
        record = agent.sim.record_set(agent, msg, fields)
    if mode == "silent":
        return
    if mode != "normal":
        # Some firmware answers status 6 and still sends the value it holds.
        found = agent.lookup(pid, index) if with_value and op == OP_GET else None
        value = found.value if found is not None and found.pages is None else None
        agent.reply(msg, 9, {"status": mode, "second": 0, "value": value}, pid)
        return

    if op == OP_GET:
        key, found = agent.lookup_key(pid, index)
        if found is None:
            agent.reply(msg, 9, {"status": STATUS_UNSUPPORTED, "second": 0, "value": None}, pid)
        elif found.pages is not None:
            page = b["flags"]
            if not 0 <= page < len(found.pages):
                agent.reply(msg, 9, {"status": STATUS_UNSUPPORTED, "second": 0, "value": None}, pid)
                return
            loss = agent.page_lose.get(key)
            if loss is not None and loss[0] == page and loss[1] != 0:
                if loss[1] > 0:
                    loss[1] -= 1
                agent.sim.note(agent, msg, "page %d of parameter %d left unanswered" % (page, pid))
                return
            value, second = found.pages[page]
            agent.reply(msg, 9, {"status": STATUS_OK, "second": second, "value": value}, pid)
        else:
            agent.reply(msg, 9, {"status": STATUS_OK, "second": found.second, "value": found.value}, pid)
            if found.step:
                # A running counter: a new entry, so the scenario's own value
                # stays for a set-to-default.
                agent.store[key] = ParamValue((found.value + found.step) % (1 << 64), found.second,
                                              step=found.step)
        return
    if op == OP_SET:
        if not (pid == ADDRESS_ID and apply_address(agent, index, value)):
            agent.set_value(pid, index, value)
    elif op == OP_DEFAULT:
        agent.reset_value(pid, index)
    elif op != OP_EXECUTE:
        agent.reply(msg, 9, {"status": STATUS_UNSUPPORTED, "second": 0, "value": None}, pid)
        return
    agent.reply(msg, 9, {"status": STATUS_OK, "second": 0, "value": None}, pid)
    if power_after_answer:
        power = powered.switch_power(agent, pid, index)
        if power is not None:
            record["power"] = power
    if op == OP_EXECUTE:
        _after_execute(agent, pid)


ADDRESS_ID = params.BY_KEY["ap-ip-vlan-address"][0]
CURRENT_ADDRESS, ADDRESS_SETTING = (0,), (1,)
_ADDRESS_SET = re.compile(rb"^(dhcp|[0-9]{1,3}(\.[0-9]{1,3}){3}/[0-9]{1,2})$")


def apply_address(agent, index, value):
    """A set of the management address names the VLAN it lives in as its
    index and carries "<address>/<prefix length>" or "dhcp". The switch takes
    it at once: its reads then answer "<VLAN> <text>" as the setting (index
    1) and, for a fixed address, as the current address (index 0; with DHCP
    the current address stays until a server gives another). False (nothing
    applied) for a set of another form, which is then stored as sent."""
    if len(index) != 1 or not isinstance(index[0], int) or not isinstance(value, (bytes, bytearray)):
        return False
    text = bytes(value)
    if not _ADDRESS_SET.match(text):
        return False
    answer = b"%d %s" % (index[0], text)
    agent.set_value(ADDRESS_ID, ADDRESS_SETTING, answer)
    if text != b"dhcp":
        agent.set_value(ADDRESS_ID, CURRENT_ADDRESS, answer)
    agent.sim.say(1, "%s: management address now %s" % (agent.label(), answer.decode("ascii")))
    return True


RESTART_ID = params.BY_KEY["restart"][0]
COLD_START_ID = params.BY_KEY["cold-start"][0]


def _after_execute(agent, pid):
    """An answered "restart" restarts the agent; an answered "cold-start"
    also returns its settings to the scenario's."""
    if pid == COLD_START_ID:
        agent.factory_reset()
    if pid in (RESTART_ID, COLD_START_ID):
        agent.restart()


def _param_status(agent, pid, op, index):
    if op == OP_GET:
        return STATUS_OK if agent.lookup(pid, index) is not None else STATUS_UNSUPPORTED
    return STATUS_OK if op in (OP_SET, OP_DEFAULT, OP_EXECUTE) else STATUS_UNSUPPORTED


@handles(3, 0)
def on_ext_func(agent, msg):
    b = msg.body
    fid, part, op = b["id"], b["part"], b["operation"]
    if fid not in params.BY_ID:
        agent.sim.complain(agent, msg, "function id %d (0x%X) has no key" % (fid, fid))
    mode = agent.mode_for(fid)
    if mode == STATUS_WITH_VALUE:
        mode = STATUS_UNSUPPORTED
    parts = agent.ext.get(fid)
    if op == OP_GET:
        if mode == "normal" and (parts is None or not 0 <= part < len(parts)):
            if parts is not None:
                agent.sim.complain(agent, msg, "function %d: part %d asked, %d part(s) known" % (fid, part, len(parts)))
            mode = STATUS_UNSUPPORTED
        loss = agent.ext_lose.get(fid)
        if mode == "normal" and loss is not None and loss[0] == part and loss[1] != 0:
            if loss[1] > 0:
                loss[1] -= 1
            agent.sim.note(agent, msg, "part %d of function %d left unanswered" % (part, fid))
            return
    else:
        answer = "silent" if mode == "silent" else "status %d" % (0 if mode == "normal" else mode)
        agent.sim.record_set(agent, msg, {
            "operation": op, "id": fid, "key": params.key_of(fid), "part": part,
            "values": values.element_to_json(b.get("values")),
            "indexes": values.element_to_json(b.get("indexes")), "answer": answer,
        })
    if mode == "silent":
        return
    if mode != "normal":
        agent.reply(msg, 1, {"status": mode, "part": 0, "elements": []}, fid)
        return
    if op == OP_GET:
        more = 1 if part < len(parts) - 1 else 0
        agent.reply(msg, 1, {"status": STATUS_OK, "part": more, "elements": parts[part]}, fid)
    else:
        if op == OP_SET:
            switch_tables.apply_set(agent, msg, fid, b.get("values"))
        agent.reply(msg, 1, {"status": STATUS_OK, "part": 0, "elements": []}, fid)
