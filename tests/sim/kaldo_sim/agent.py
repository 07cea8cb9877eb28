"""One simulated agent: its parameter store and its answers to the manager's
requests, one handler per (kind, subtype)."""

from . import params, values
from .scenario import ParamValue, UNICAST, SYSTEM_NAME_ID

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
        self.param_behaviour = dict(cfg.param_behaviour)
        self.init_busy_left = cfg.init_busy
        self.own_seq = 0
        self.reply_source = None    # a PDU source other than the agent's own MAC (control: reply_source)
        self.firmware = {"kind": None, "head": b"", "blocks": [], "image": bytearray()}

    def label(self):
        return self.name or values.mac_text(self.mac)

    # ------------------------------------------------------------ dispatch

    def handle(self, msg):
        handler = HANDLERS.get((msg.kind, msg.subtype))
        if handler is None:
            self.sim.note(self, msg, "not handled")
            return
        handler(self, msg)

    def mode_for(self, param_id):
        return self.param_behaviour.get(param_id, self.behaviour)

    def reply(self, request, subtype, body):
        reply = self.sim.message(request.kind, request.seq, self.reply_source or self.mac, request.src,
                                 subtype, body)
        if request.kind == 8 or self.cfg.reply_dest == UNICAST:
            self.sim.send(reply, request.src, unicast=True)
        else:
            self.sim.send(reply, self.cfg.reply_dest, unicast=False)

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

    # ------------------------------------------------------------ store

    def lookup(self, param_id, index):
        found = self.store.get((param_id, index))
        if found is None:
            found = self.store.get((param_id, None))
        return found

    def set_value(self, param_id, index, value, second=0):
        self.store[(param_id, index)] = ParamValue(value, second)

    def reset_value(self, param_id, index):
        key = (param_id, index)
        if key in self.cfg.params:
            self.store[key] = self.cfg.params[key]
        else:
            self.store.pop(key, None)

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
    if agent.behaviour != "silent":
        agent.reply(msg, reply_subtype, {"status": STATUS_OK})


def _fw_block(agent, msg, reply_subtype):
    data = bytes(msg.body["data"])
    agent.firmware["blocks"].append([msg.body["block"], len(data)])
    agent.firmware["image"] += data
    if agent.behaviour != "silent":
        agent.reply(msg, reply_subtype, {"status": STATUS_OK})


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


@handles(2, 2)
def on_file_start(agent, msg):
    if agent.behaviour != "silent":
        agent.reply(msg, 3, {"status": STATUS_OK, "value": msg.body["value"]})


@handles(2, 4)
def on_file_block(agent, msg):
    # Echoes the block with a first word of 0 (accepted).
    if agent.behaviour != "silent":
        agent.reply(msg, 5, {"a": 0, "b": msg.body["b"], "data": bytes(msg.body["data"])})


@handles(0, 12)
def on_init(agent, msg):
    if agent.behaviour == "silent":
        return
    status = STATUS_OK
    if agent.init_busy_left > 0:
        agent.init_busy_left -= 1
        status = STATUS_BUSY
    agent.reply(msg, 13, {"status": status})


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

    mode = agent.mode_for(pid)
    answer = "silent" if mode == "silent" else "status %d" % (mode if mode != "normal" else
                                                              _param_status(agent, pid, op, index))
    if op != OP_GET:
        agent.sim.record_set(agent, msg, {
            "flags": b["flags"], "operation": op, "id": pid, "key": params.key_of(pid),
            "index": values.index_to_json(index), "value_kind": kind,
            "value": values.element_to_json(value), "answer": answer,
        })
    if mode == "silent":
        return
    if mode != "normal":
        agent.reply(msg, 9, {"status": mode, "second": 0, "value": None})
        return

    if op == OP_GET:
        found = agent.lookup(pid, index)
        if found is None:
            agent.reply(msg, 9, {"status": STATUS_UNSUPPORTED, "second": 0, "value": None})
        else:
            agent.reply(msg, 9, {"status": STATUS_OK, "second": found.second, "value": found.value})
        return
    if op == OP_SET:
        agent.set_value(pid, index, value)
    elif op == OP_DEFAULT:
        agent.reset_value(pid, index)
    elif op != OP_EXECUTE:
        agent.reply(msg, 9, {"status": STATUS_UNSUPPORTED, "second": 0, "value": None})
        return
    agent.reply(msg, 9, {"status": STATUS_OK, "second": 0, "value": None})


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
    parts = agent.cfg.ext.get(fid)
    if op == OP_GET:
        if mode == "normal" and (parts is None or not 0 <= part < len(parts)):
            if parts is not None:
                agent.sim.complain(agent, msg, "function %d: part %d asked, %d part(s) known" % (fid, part, len(parts)))
            mode = STATUS_UNSUPPORTED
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
        agent.reply(msg, 1, {"status": mode, "part": 0, "elements": []})
        return
    if op == OP_GET:
        more = 1 if part < len(parts) - 1 else 0
        agent.reply(msg, 1, {"status": STATUS_OK, "part": more, "elements": parts[part]})
    else:
        agent.reply(msg, 1, {"status": STATUS_OK, "part": 0, "elements": []})
