"""Scenario files: which agents the simulator plays and how they behave.

{
  "agents": [
    {
      "name": "sw1",                          optional; names the agent in commands
      "mac": "02:10:00:00:00:01",             required, unique
      "model": "GRV8675-24G",                 model name text of search replies
      "system_name": "switch-1",              system name (also parameter 262)
      "ports": 28,                            neighbour slots sent (default: highest port listed)
      "neighbours": {"1": "02:10:00:00:00:02"},   per port, or a list for ports 1, 2, ...
      "params": [                             parameter values
        {"key": "firmware-revision", "value": "Rev.1.02.03"},
        {"id": 518, "index": 3, "value": 5},
        {"key": "status-port-speed", "value": 11},          no index: any index
        {"key": "status-macaddress-port", "index": 1, "value": {"hex": "..."}, "second": 1},
        {"key": "vlan-trunk", "index": [3, 2], "value": 7},  two-integer index: matched exactly
        {"key": "status-macaddress-port", "index": 2,        paged: a get answers the page its
         "pages": [{"value": {"hex": "..."}, "second": 1},     lead word names (status 6 beyond
                   {"value": {"hex": "..."}, "second": 0}],    the last page); "second" defaults to 0
         "lose_page": {"page": 1, "times": 1}}               that page goes unanswered that many
        {"key": "status-counter-octet-tx", "index": 3, "value": 0, "step": 1000},
                                                             a counter: each get answers the value,
                                                             then adds "step" (modulo 2^64)
                                                             times (default 1; -1: always)
      ],
      "ext": [                                extended-function answers
        {"key": "status-kaldo-info", "elements": [0, 1, [1, 2, 3, "x"]]},
        {"id": 273, "parts": [[...], [...]],   one list per part
         "lose": {"part": 1, "times": 1}},    that part goes unanswered the first "times" times
                                              it is asked (-1: always)
        {"key": "status-port-all", "members": [   the version-2 port status answer, one part,
          {"unit": 1, "error": 0, "ports": [      laid out by port_all_v2_elements
            {"port": 5, "error": 0, "attributes": [{"id": 4, "value": 2000, "error": 0}]}]}]}
      ],
      "behaviour": "normal",                  or "silent", 6, 8, 9, "6+value": how parameter and
                                              extended-function requests are answered;
                                              "silent" also leaves initialisation unanswered
      "param_behaviour": {"firmware-revision": "silent", "262": 8},   the same per id
      "delay": 0,                             milliseconds every answer is held back (a slow switch)
      "param_delay": {"vlan-trunk": 500},     the same for the answers of one parameter or function
      "answer_search": true,                  false: never answers searches
      "search_words": [0, 0],                 the two INTEGERs of the search reply
      "init_busy": 0,                         initialisation replies that say busy (2) first
      "fw_busy": 0,                           firmware start replies (0/2 and 5/0) that say busy (2)
                                              first
      "config": {"hex": "..."},               the configuration file the agent holds, or
      "config": {"size": 2000, "seed": 1},    N deterministic bytes (see config_bytes); default empty
      "config_fail": {"block": 2, "answer": "silent", "times": -1},
                                              that configuration block (read or write; block 0:
                                              the start) goes unanswered, or ("answer": <int>)
                                              is answered with first word (start: status) <int>
                                              and no data; "times" (default -1: always)
      "bulk": {"window": 100,                 windowed bulk transfer (kind 8): the window and block
               "block_size": 1452,            size the start reply announces (default: the ones the
                                              start asked for);
               "start_busy": 0,               start replies that say busy (2) first;
               "propose": [1, 512],           window and block size a busy reply proposes (default:
                                              the two above);
               "drop_acks": [{"block": 2, "times": 1}],
                                              acknowledgements of that block number left unsent the
                                              first "times" times (-1: always);
               "status": 0},                  status of a start reply that is not busy
      "reply_dest": "03:5b:c7:00:e8:13",      Ethernet destination of replies, or "unicast"
                                              (replies to kind 8 always go unicast)
      "notify_dest": "03:5b:c7:00:e8:15",     Ethernet destination of notifications and traps
      "restart_silence": 2.5,                 seconds a restart lasts: the agent answers nothing
                                              (searches included), then comes back (default 0)
      "fw_apply": "image"                     after a complete, sound firmware image (bulk kind 1
                                              with the right size and CRC, or the older method's
                                              blocks up to the empty one) the agent reads the
                                              image's header with the simulator's own reader
                                              (kaldo_sim/firmware.py); an image it cannot read
                                              changes nothing; otherwise it restarts and then
                                              reports as "firmware-revision": the image's revision
                                              ("image", default), its old one ("keep": a rejected
                                              image) or the revision text given here
    }
  ],
  "schedule": {                               optional: control commands run at set times
    "period": 120,                            seconds after which the list starts again
                                              (default: it runs once)
    "events": [{"at": 10, "command": "notify sw1 link-down 3"}]
  }                                           "at" in seconds from the start (below the period);
}                                             each command as on the control channel

Values are JSON as values.json_to_element describes: integers, texts,
{"hex": ...}, {"mac": ...}, null, and lists (nested SEQUENCEs, ext only).
A get finds the value of its exact index first, then the one without index;
a get of a parameter without a value, and an extended-function read without
an entry, are answered with status 6 (not supported). "model-name" and
"system-name" follow "model" and "system_name" unless "params" lists them; a
set changes the value that later gets (and, for the system name, search
replies) answer, and a set-to-default restores the scenario's value. A set
of "ap-ip-vlan-address" at index V with "<address>/<prefix>" or "dhcp" is
taken as a switch takes it: later reads answer "V <text>" at index 1 (the
setting) and, for a fixed address, at index 0 (the current address).

Configuration file transfer (kind 2). A start (2/2) whose first INTEGER a is
2 starts a read: a block request (2/4) numbered b = 1, 2, ... is answered
(2/5) with a = 0, b and the file's bytes (b-1)*512 .. b*512 (empty past the
end, which completes the read). A start with a = 0 starts a write: its value
is the OCTET STRING of the file's CRC-32 (zlib.crc32, four bytes big-endian);
blocks numbered from 1 carry the data (a block sent again replaces the
earlier one); a block shorter than 512 bytes ends the file, whose CRC is then
checked; the agent keeps the file when the CRC matches (a later read returns
it). A file whose first line names another model than the agent's (the line,
without blanks and a leading "#", "!" or ";", has the form of a model name
such as GRV9768-10KZ) is refused instead, standing in for the switch's own
check: its last block is answered with a = 4 and the agent keeps its file. Write blocks are answered with a = 0, b and no data. Every start is
answered (2/3) with status 0 and its own value; a start with any other a
leaves the agent echoing each block back (a = 0, b and the same data).

Windowed bulk transfer (kind 8, replies always unicast). The start (8/0)
carries INTEGER mode, b (file kind), c (file size), the value (OCTET STRING
of the four CRC-32 bytes, big-endian), e (window) and f (block size). Its
reply (8/1) is a = status, b = 0, value NULL, count = window, f = block size.
Data blocks (8/2: a = 0, b = block number 1, 2, ..., 0 for the final empty
block, data) are collected by number; only the last block of each window
(number % window == 0, with the window of the last status-0 start reply) and
the final block are answered (8/3: status, more 0, empty data). At the final
block the collected bytes must have the start's size and CRC, else the status
is 1. A start after a transfer that received blocks begins a new transfer.
"""

import json
import zlib
from dataclasses import dataclass, field

from . import params, values

REPLY_GROUP = bytes.fromhex("035bc700e813")
NOTIFY_GROUP = bytes.fromhex("035bc700e815")
UNICAST = "unicast"

BEHAVIOURS = ("normal", "silent", 6, 8, 9, "6+value")

SYSTEM_NAME_ID = params.BY_KEY["system-name"][0]
MODEL_NAME_ID = params.BY_KEY["model-name"][0]
PORT_ALL_ID = params.BY_KEY["status-port-all"][0]


class ScenarioError(Exception):
    pass


CONFIG_BLOCK = 512
MAX_PORTS = 800                 # neighbour slots a search reply can carry
CONFIG_MAX = 64 << 20


@dataclass
class ParamValue:
    value: object                 # element: int, bytes or None
    second: int = 0               # second word of the reply (more pages)
    pages: list = None            # paged value: list of (value, second), chosen by the lead word
    lose_page: tuple = None       # (page, times) left unanswered
    step: int = 0                 # added to an integer value after each get (a running counter)


def parse_step(raw, value, where):
    """The step of a running counter: an integer, and only for an integer value."""
    if isinstance(raw, bool) or not isinstance(raw, int):
        raise ScenarioError("%s: an integer is expected" % where)
    if raw and (isinstance(value, bool) or not isinstance(value, int)):
        raise ScenarioError("%s: a step needs an integer value" % where)
    return raw


def config_bytes(size, seed):
    """The deterministic file of {"size": N, "seed": S}: x = S, then per byte
    x = (x * 1103515245 + 12345) mod 2**31 and the byte is (x >> 16) & 0xFF."""
    out = bytearray(size)
    x = seed & 0x7FFFFFFF
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def crc_bytes(data):
    """The four CRC-32 bytes of data as the transfers carry them (big-endian)."""
    return (zlib.crc32(data) & 0xFFFFFFFF).to_bytes(4, "big")


@dataclass
class AgentConfig:
    mac: bytes
    name: str = ""
    model: str = ""
    system_name: str = ""
    neighbours: list = field(default_factory=list)      # 6-byte MAC per port slot
    params: dict = field(default_factory=dict)          # (id, index tuple or None) -> ParamValue
    ext: dict = field(default_factory=dict)             # function id -> list of parts
    ext_lose: dict = field(default_factory=dict)        # function id -> (part, times)
    behaviour: object = "normal"
    param_behaviour: dict = field(default_factory=dict)  # id -> behaviour
    answer_search: bool = True
    search_words: tuple = (0, 0)
    init_busy: int = 0
    fw_busy: int = 0
    config: bytes = b""
    config_fail: dict = None                            # {"block", "answer", "times"}
    bulk: dict = field(default_factory=dict)            # see parse_bulk
    reply_dest: object = REPLY_GROUP                    # 6 bytes or UNICAST
    notify_dest: object = NOTIFY_GROUP
    restart_silence: float = 0.0                        # seconds a restart answers nothing
    fw_apply: str = "image"                             # see parse_fw_apply
    delay_ms: int = 0                                   # every answer held back this long
    param_delay: dict = field(default_factory=dict)     # id -> ms, for one parameter or function
    powered: dict = field(default_factory=dict)         # port -> (netns, link), see powered.py
    poe_start_busy: int = 0


def parse_behaviour(value, where):
    if isinstance(value, str) and value.strip().isdigit():
        value = int(value)
    if isinstance(value, bool) or value not in BEHAVIOURS:
        raise ScenarioError("%s: behaviour must be one of normal, silent, 6, 8, 9, 6+value (got %r)" % (where, value))
    return value


def _param_id(entry, where):
    if ("id" in entry) == ("key" in entry):
        raise ScenarioError("%s: give exactly one of \"id\" and \"key\"" % where)
    try:
        return params.resolve(entry["id"] if "id" in entry else entry["key"])
    except ValueError as e:
        raise ScenarioError("%s: %s" % (where, e)) from None


def _check_keys(obj, allowed, where):
    if not isinstance(obj, dict):
        raise ScenarioError("%s: an object is expected" % where)
    unknown = set(obj) - set(allowed)
    if unknown:
        raise ScenarioError("%s: unknown field(s) %s" % (where, ", ".join(sorted(unknown))))


def _int(value, where, low=None, high=None):
    if isinstance(value, bool) or not isinstance(value, int):
        raise ScenarioError("%s: an integer is expected" % where)
    if (low is not None and value < low) or (high is not None and value > high):
        raise ScenarioError("%s: %d is out of range" % (where, value))
    return value


def _dest(value, where):
    if value == UNICAST:
        return UNICAST
    try:
        return values.parse_mac(value)
    except ValueError as e:
        raise ScenarioError("%s: %s" % (where, e)) from None


def _neighbours(raw, ports, where):
    slots = {}
    if isinstance(raw, list):
        for i, mac in enumerate(raw):
            if mac is not None:
                slots[i + 1] = mac
    elif isinstance(raw, dict):
        for port, mac in raw.items():
            try:
                p = int(port)
            except ValueError:
                raise ScenarioError("%s: port %r is not a number" % (where, port)) from None
            if not 1 <= p <= 800:
                raise ScenarioError("%s: port %d is outside 1..800" % (where, p))
            slots[p] = mac
    else:
        raise ScenarioError("%s: a list or an object is expected" % where)
    count = max(slots, default=0) if ports is None else ports
    if slots and max(slots) > count:
        raise ScenarioError("%s: port %d is beyond \"ports\" (%d)" % (where, max(slots), count))
    out = []
    for p in range(1, count + 1):
        mac = slots.get(p)
        try:
            out.append(values.parse_mac(mac) if mac is not None else bytes(6))
        except ValueError as e:
            raise ScenarioError("%s: port %d: %s" % (where, p, e)) from None
    return out


def parse_loss(raw, what, where):
    """{"<what>": n, "times": t} -> (n, t); t -1 means always."""
    _check_keys(raw, (what, "times"), where)
    if what not in raw:
        raise ScenarioError("%s: \"%s\" is required" % (where, what))
    n = _int(raw[what], "%s.%s" % (where, what), 0, (1 << 31) - 1)
    times = _int(raw.get("times", 1), where + ".times", -1, (1 << 31) - 1)
    return (n, times)


def parse_parts(raw, where):
    """Extended-function answer parts: a non-empty list of lists (one per part)."""
    if not isinstance(raw, list) or not raw or not all(isinstance(p, list) for p in raw):
        raise ScenarioError("%s: parts must be a non-empty list of lists" % where)
    try:
        return [values.json_to_element(p, where) for p in raw]
    except ValueError as e:
        raise ScenarioError(str(e)) from None


def port_all_v2_elements(members, where):
    """The flat element list of a version-2 "status-port-all" answer.

    Each member block is unit id, error word, port count; each port entry is
    port number, attribute count, then its attributes; each attribute is id,
    value count, then its values. The error words of the lower levels ride
    inside that shape: a port's error word is the first value of its
    attribute 0, an attribute's error word the value after the attribute's
    own value. A port or attribute given without "error" sends none (a
    reader takes that as no error). A value or error word of null is sent as
    NULL."""
    if not isinstance(members, list):
        raise ScenarioError("%s: a list of member blocks is expected" % where)
    out = []
    for i, member in enumerate(members):
        w = "%s[%d]" % (where, i)
        _check_keys(member, ("unit", "error", "ports"), w)
        ports = member.get("ports", [])
        if not isinstance(ports, list):
            raise ScenarioError("%s.ports: a list is expected" % w)
        out += [_int(member.get("unit"), w + ".unit"), _int(member.get("error", 0), w + ".error"), len(ports)]
        for j, port in enumerate(ports):
            pw = "%s.ports[%d]" % (w, j)
            _check_keys(port, ("port", "error", "attributes"), pw)
            attributes = port.get("attributes", [])
            if not isinstance(attributes, list):
                raise ScenarioError("%s.attributes: a list is expected" % pw)
            body = []
            if "error" in port:
                body += [0, 1, _word(port["error"], pw + ".error")]
            for k, attribute in enumerate(attributes):
                aw = "%s.attributes[%d]" % (pw, k)
                _check_keys(attribute, ("id", "value", "error"), aw)
                vals = [_word(attribute.get("value"), aw + ".value")]
                if "error" in attribute:
                    vals.append(_word(attribute["error"], aw + ".error"))
                body += [_int(attribute.get("id"), aw + ".id"), len(vals)] + vals
            out += [_int(port.get("port"), pw + ".port"), len(attributes) + (1 if "error" in port else 0)] + body
    return out


def _word(value, where):
    return None if value is None else _int(value, where)


def _param_element(raw, where):
    try:
        value = values.json_to_element(raw, where)
    except ValueError as e:
        raise ScenarioError(str(e)) from None
    if isinstance(value, list):
        raise ScenarioError("%s: a parameter value cannot be a list" % where)
    return value


def _second(raw, where):
    return _int(raw, where, -(1 << 31), (1 << 31) - 1)


def parse_pages(raw, where):
    if not isinstance(raw, list) or not raw:
        raise ScenarioError("%s: a non-empty list of pages is expected" % where)
    pages = []
    for i, page in enumerate(raw):
        w = "%s[%d]" % (where, i)
        _check_keys(page, ("value", "second"), w)
        if "value" not in page:
            raise ScenarioError("%s: \"value\" is required" % w)
        pages.append((_param_element(page["value"], w + ".value"), _second(page.get("second", 0), w + ".second")))
    return pages


def parse_config(raw, where):
    """{"hex": ...} or {"size": N, "seed": S} -> the file's bytes."""
    if isinstance(raw, dict) and "hex" in raw:
        _check_keys(raw, ("hex",), where)
        try:
            data = bytes.fromhex(str(raw["hex"]).replace(" ", ""))
        except ValueError:
            raise ScenarioError("%s.hex: bad hex text" % where) from None
    else:
        _check_keys(raw, ("size", "seed"), where)
        if "size" not in raw:
            raise ScenarioError("%s: give \"hex\" or \"size\" (and \"seed\")" % where)
        data = config_bytes(_int(raw["size"], where + ".size", 0, CONFIG_MAX),
                            _int(raw.get("seed", 0), where + ".seed", 0, (1 << 31) - 1))
    if len(data) > CONFIG_MAX:
        raise ScenarioError("%s: the file is larger than %d bytes" % (where, CONFIG_MAX))
    return data


def parse_config_fail(raw, where):
    _check_keys(raw, ("block", "answer", "times"), where)
    if "block" not in raw or "answer" not in raw:
        raise ScenarioError("%s: \"block\" and \"answer\" are required" % where)
    answer = raw["answer"]
    if answer != "silent":
        answer = _int(answer, where + ".answer", -(1 << 31), (1 << 31) - 1)
    return {"block": _int(raw["block"], where + ".block", 0, (1 << 31) - 1), "answer": answer,
            "times": _int(raw.get("times", -1), where + ".times", -1, (1 << 31) - 1)}


def parse_bulk(raw, where):
    """The "bulk" settings as a dict with every key present (None where the
    start's own value applies)."""
    _check_keys(raw, ("window", "block_size", "start_busy", "propose", "drop_acks", "status"), where)
    out = {"window": None, "block_size": None, "start_busy": 0, "propose": None, "drop_acks": {}, "status": 0}
    if "window" in raw:
        out["window"] = _int(raw["window"], where + ".window", 0, (1 << 31) - 1)
    if "block_size" in raw:
        out["block_size"] = _int(raw["block_size"], where + ".block_size", 0, (1 << 31) - 1)
    if "start_busy" in raw:
        out["start_busy"] = _int(raw["start_busy"], where + ".start_busy", 0, (1 << 31) - 1)
    if "propose" in raw:
        pr = raw["propose"]
        if not isinstance(pr, list) or len(pr) != 2:
            raise ScenarioError("%s.propose: a list [window, block size] is expected" % where)
        out["propose"] = tuple(_int(v, where + ".propose", -(1 << 31), (1 << 31) - 1) for v in pr)
    if "drop_acks" in raw:
        if not isinstance(raw["drop_acks"], list):
            raise ScenarioError("%s.drop_acks: a list is expected" % where)
        for i, d in enumerate(raw["drop_acks"]):
            block, times = parse_loss(d, "block", "%s.drop_acks[%d]" % (where, i))
            out["drop_acks"][block] = times
    if "status" in raw:
        out["status"] = _int(raw["status"], where + ".status", -(1 << 31), (1 << 31) - 1)
    return out


def parse_agent(raw, where):
    _check_keys(raw, ("name", "mac", "model", "system_name", "ports", "neighbours", "params", "ext",
                      "behaviour", "param_behaviour", "answer_search", "search_words", "init_busy",
                      "reply_dest", "notify_dest", "fw_busy", "config", "config_fail", "bulk",
                      "restart_silence", "fw_apply", "delay", "param_delay", "powered", "poe_start_busy"), where)
    if "mac" not in raw:
        raise ScenarioError("%s: \"mac\" is required" % where)
    try:
        mac = values.parse_mac(raw["mac"])
    except ValueError as e:
        raise ScenarioError("%s.mac: %s" % (where, e)) from None
    cfg = AgentConfig(mac=mac)
    for text_field in ("name", "model", "system_name"):
        if text_field in raw:
            if not isinstance(raw[text_field], str):
                raise ScenarioError("%s.%s: a text is expected" % (where, text_field))
            setattr(cfg, text_field, raw[text_field])
    ports = _int(raw["ports"], where + ".ports", 0, MAX_PORTS) if "ports" in raw else None
    cfg.neighbours = _neighbours(raw.get("neighbours", []), ports, where + ".neighbours")

    # Identity parameters follow the agent's fields unless listed explicitly.
    # (the model name is the first word of the model text that is not "None":
    # a stack master lists its members' models, "None" for empty slots).
    words = [w for w in cfg.model.split() if w != "None"]
    if words:
        cfg.params[(MODEL_NAME_ID, None)] = ParamValue(words[0].encode("utf-8"))
    cfg.params[(SYSTEM_NAME_ID, None)] = ParamValue(cfg.system_name.encode("utf-8"))

    plist = raw.get("params", [])
    if not isinstance(plist, list):
        raise ScenarioError("%s.params: a list is expected" % where)
    for i, entry in enumerate(plist):
        w = "%s.params[%d]" % (where, i)
        _check_keys(entry, ("id", "key", "index", "value", "second", "pages", "lose_page", "step"), w)
        pid = _param_id(entry, w)
        if ("value" in entry) == ("pages" in entry):
            raise ScenarioError("%s: give exactly one of \"value\" and \"pages\"" % w)
        try:
            index = values.index_from_json(entry.get("index"), w + ".index")
        except ValueError as e:
            raise ScenarioError(str(e)) from None
        if "pages" in entry:
            if "second" in entry:
                raise ScenarioError("%s: \"second\" belongs to each page" % w)
            lose = parse_loss(entry["lose_page"], "page", w + ".lose_page") if "lose_page" in entry else None
            cfg.params[(pid, index)] = ParamValue(None, 0, parse_pages(entry["pages"], w + ".pages"), lose)
        else:
            if "lose_page" in entry:
                raise ScenarioError("%s: \"lose_page\" needs \"pages\"" % w)
            value = _param_element(entry["value"], w + ".value")
            step = parse_step(entry.get("step", 0), value, w + ".step")
            cfg.params[(pid, index)] = ParamValue(value, _second(entry.get("second", 0), w + ".second"), step=step)

    elist = raw.get("ext", [])
    if not isinstance(elist, list):
        raise ScenarioError("%s.ext: a list is expected" % where)
    for i, entry in enumerate(elist):
        w = "%s.ext[%d]" % (where, i)
        _check_keys(entry, ("id", "key", "elements", "parts", "members", "lose"), w)
        fid = _param_id(entry, w)
        if sum(k in entry for k in ("elements", "parts", "members")) != 1:
            raise ScenarioError("%s: give exactly one of \"elements\", \"parts\" and \"members\"" % w)
        if "elements" in entry and not isinstance(entry["elements"], list):
            raise ScenarioError("%s: elements must be a list" % w)
        if "members" in entry:
            if fid != PORT_ALL_ID:
                raise ScenarioError("%s: \"members\" is the form of status-port-all only" % w)
            entry = dict(entry, elements=port_all_v2_elements(entry["members"], w + ".members"))
        cfg.ext[fid] = parse_parts([entry["elements"]] if "elements" in entry else entry["parts"], w)
        if "lose" in entry:
            cfg.ext_lose[fid] = parse_loss(entry["lose"], "part", w + ".lose")

    if "behaviour" in raw:
        cfg.behaviour = parse_behaviour(raw["behaviour"], where + ".behaviour")
    pb = raw.get("param_behaviour", {})
    if not isinstance(pb, dict):
        raise ScenarioError("%s.param_behaviour: an object is expected" % where)
    for name, mode in pb.items():
        w = "%s.param_behaviour[%s]" % (where, name)
        try:
            pid = params.resolve(name)
        except ValueError as e:
            raise ScenarioError("%s: %s" % (w, e)) from None
        cfg.param_behaviour[pid] = parse_behaviour(mode, w)
    if "delay" in raw:
        cfg.delay_ms = _int(raw["delay"], where + ".delay", 0, 600000)
    pd = raw.get("param_delay", {})
    if not isinstance(pd, dict):
        raise ScenarioError("%s.param_delay: an object is expected" % where)
    for name, ms in pd.items():
        w = "%s.param_delay[%s]" % (where, name)
        try:
            pid = params.resolve(name)
        except ValueError as e:
            raise ScenarioError("%s: %s" % (w, e)) from None
        cfg.param_delay[pid] = _int(ms, w, 0, 600000)
    if "answer_search" in raw:
        if not isinstance(raw["answer_search"], bool):
            raise ScenarioError("%s.answer_search: true or false is expected" % where)
        cfg.answer_search = raw["answer_search"]
    if "search_words" in raw:
        sw = raw["search_words"]
        if not isinstance(sw, list) or len(sw) != 2:
            raise ScenarioError("%s.search_words: a list of two integers is expected" % where)
        cfg.search_words = tuple(_int(v, where + ".search_words", -(1 << 63), (1 << 63) - 1) for v in sw)
    if "init_busy" in raw:
        cfg.init_busy = _int(raw["init_busy"], where + ".init_busy", 0, 1000)
    if "fw_busy" in raw:
        cfg.fw_busy = _int(raw["fw_busy"], where + ".fw_busy", 0, 1000)
    if "config" in raw:
        cfg.config = parse_config(raw["config"], where + ".config")
    if "config_fail" in raw:
        cfg.config_fail = parse_config_fail(raw["config_fail"], where + ".config_fail")
    cfg.bulk = parse_bulk(raw.get("bulk", {}), where + ".bulk")
    if "reply_dest" in raw:
        cfg.reply_dest = _dest(raw["reply_dest"], where + ".reply_dest")
    if "notify_dest" in raw:
        cfg.notify_dest = _dest(raw["notify_dest"], where + ".notify_dest")
    if "restart_silence" in raw:
        cfg.restart_silence = parse_seconds(raw["restart_silence"], where + ".restart_silence")
    if "fw_apply" in raw:
        cfg.fw_apply = parse_fw_apply(raw["fw_apply"], where + ".fw_apply")
    if "powered" in raw:
        cfg.powered = parse_powered(raw["powered"], where + ".powered")
    if "poe_start_busy" in raw:
        cfg.poe_start_busy = _int(raw["poe_start_busy"], where + ".poe_start_busy", 0, 1000)
    return cfg


def parse_powered(raw, where):
    """{"<port>": {"netns": ..., "link": ...}}: the devices PoE ports feed."""
    from . import powered
    if not isinstance(raw, dict):
        raise ScenarioError("%s: an object of ports is expected" % where)
    out = {}
    for key, device in raw.items():
        w = "%s.%s" % (where, key)
        try:
            port = int(key)
        except ValueError:
            raise ScenarioError("%s: a port number is expected" % w) from None
        if not 1 <= port <= 1024 or not isinstance(device, dict) or set(device) != {"netns", "link"}:
            raise ScenarioError("%s: a port with {\"netns\", \"link\"} is expected" % w)
        try:
            out[port] = powered.parse_device(device["netns"], device["link"], w)
        except powered.PoweredError as e:
            raise ScenarioError(str(e)) from None
    return out


def parse_fw_apply(raw, where):
    """What a firmware image does after the restart: "image", "keep" or a
    revision text (ASCII, at most 64 characters)."""
    if not isinstance(raw, str) or not raw or len(raw) > 64 or not raw.isascii() or not raw.isprintable():
        raise ScenarioError("%s: \"image\", \"keep\" or a revision text is expected" % where)
    return raw


RESTART_MAX = 3600


def parse_seconds(raw, where):
    """A restart's silence: seconds from 0 to RESTART_MAX (fractions allowed)."""
    if isinstance(raw, bool) or not isinstance(raw, (int, float)) or not 0 <= raw <= RESTART_MAX:
        raise ScenarioError("%s: seconds from 0 to %d are expected" % (where, RESTART_MAX))
    return float(raw)


def parse(doc):
    _check_keys(doc, ("agents", "schedule"), "scenario")
    agents_raw = doc.get("agents")
    if not isinstance(agents_raw, list) or not agents_raw:
        raise ScenarioError("scenario: \"agents\" must be a non-empty list")
    agents = [parse_agent(a, "agents[%d]" % i) for i, a in enumerate(agents_raw)]
    seen_macs, seen_names = set(), set()
    for i, a in enumerate(agents):
        if a.mac in seen_macs:
            raise ScenarioError("agents[%d]: MAC %s appears twice" % (i, values.mac_text(a.mac)))
        seen_macs.add(a.mac)
        if a.name:
            if a.name in seen_names or values.is_mac_text(a.name):
                raise ScenarioError("agents[%d]: name %r is used twice or looks like a MAC" % (i, a.name))
            seen_names.add(a.name)
    return agents


@dataclass
class Schedule:
    period: float = 0.0          # 0: the events run once
    events: list = field(default_factory=list)   # (at seconds, command line), sorted by time


def parse_schedule(doc):
    """The scenario's "schedule" (an empty one when it has none)."""
    raw = doc.get("schedule") if isinstance(doc, dict) else None
    if raw is None:
        return Schedule()
    where = "schedule"
    _check_keys(raw, ("period", "events"), where)
    period = raw.get("period", 0)
    if isinstance(period, bool) or not isinstance(period, (int, float)) or not 0 <= period <= 86400:
        raise ScenarioError("%s.period: seconds from 0 to 86400 are expected" % where)
    events = raw.get("events", [])
    if not isinstance(events, list):
        raise ScenarioError("%s.events: a list is expected" % where)
    out = []
    for i, entry in enumerate(events):
        w = "%s.events[%d]" % (where, i)
        _check_keys(entry, ("at", "command"), w)
        at = entry.get("at")
        if isinstance(at, bool) or not isinstance(at, (int, float)) or at < 0 or (period and at >= period):
            raise ScenarioError("%s.at: seconds from 0, below the period, are expected" % w)
        command = entry.get("command")
        if not isinstance(command, str) or not command.strip() or "\n" in command:
            raise ScenarioError("%s.command: one command line is expected" % w)
        out.append((float(at), command.strip()))
    out.sort(key=lambda e: e[0])
    return Schedule(float(period), out)


def read_document(path):
    try:
        with open(path, "r", encoding="utf-8") as f:
            doc = json.load(f)
    except OSError as e:
        raise ScenarioError("cannot read %s: %s" % (path, e.strerror)) from None
    except json.JSONDecodeError as e:
        raise ScenarioError("%s: not valid JSON: %s" % (path, e)) from None
    return doc


def load(path):
    return parse(read_document(path))


def load_with_schedule(path):
    """(agent configurations, schedule) of a scenario file."""
    doc = read_document(path)
    return parse(doc), parse_schedule(doc)
