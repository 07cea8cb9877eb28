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
        {"key": "status-macaddress-port", "index": 1, "value": {"hex": "..."}, "second": 1}
      ],
      "ext": [                                extended-function answers
        {"key": "status-kaldo-info", "elements": [0, 1, [1, 2, 3, "x"]]},
        {"id": 273, "parts": [[...], [...]]}   one list per part
      ],
      "behaviour": "normal",                  or "silent", 6, 8, 9: how parameter and
                                              extended-function requests are answered;
                                              "silent" also leaves initialisation unanswered
      "param_behaviour": {"firmware-revision": "silent", "262": 8},   the same per id
      "answer_search": true,                  false: never answers searches
      "search_words": [0, 0],                 the two INTEGERs of the search reply
      "init_busy": 0,                         initialisation replies that say busy (2) first
      "reply_dest": "03:5b:c7:00:e8:13",      Ethernet destination of replies, or "unicast"
                                              (replies to kind 8 always go unicast)
      "notify_dest": "03:5b:c7:00:e8:15"      Ethernet destination of notifications and traps
    }
  ]
}

Values are JSON as values.json_to_element describes: integers, texts,
{"hex": ...}, {"mac": ...}, null, and lists (nested SEQUENCEs, ext only).
A get finds the value of its exact index first, then the one without index;
a get of a parameter without a value, and an extended-function read without
an entry, are answered with status 6 (not supported). "model-name" and
"system-name" follow "model" and "system_name" unless "params" lists them; a
set changes the value that later gets (and, for the system name, search
replies) answer, and a set-to-default restores the scenario's value.
"""

import json
from dataclasses import dataclass, field

from . import params, values

REPLY_GROUP = bytes.fromhex("035bc700e813")
NOTIFY_GROUP = bytes.fromhex("035bc700e815")
UNICAST = "unicast"

BEHAVIOURS = ("normal", "silent", 6, 8, 9)

SYSTEM_NAME_ID = params.BY_KEY["system-name"][0]
MODEL_NAME_ID = params.BY_KEY["model-name"][0]


class ScenarioError(Exception):
    pass


@dataclass
class ParamValue:
    value: object                 # element: int, bytes or None
    second: int = 0               # second word of the reply (more pages)


@dataclass
class AgentConfig:
    mac: bytes
    name: str = ""
    model: str = ""
    system_name: str = ""
    neighbours: list = field(default_factory=list)      # 6-byte MAC per port slot
    params: dict = field(default_factory=dict)          # (id, index tuple or None) -> ParamValue
    ext: dict = field(default_factory=dict)             # function id -> list of parts
    behaviour: object = "normal"
    param_behaviour: dict = field(default_factory=dict)  # id -> behaviour
    answer_search: bool = True
    search_words: tuple = (0, 0)
    init_busy: int = 0
    reply_dest: object = REPLY_GROUP                    # 6 bytes or UNICAST
    notify_dest: object = NOTIFY_GROUP


def parse_behaviour(value, where):
    if isinstance(value, str) and value.strip().isdigit():
        value = int(value)
    if isinstance(value, bool) or value not in BEHAVIOURS:
        raise ScenarioError("%s: behaviour must be one of normal, silent, 6, 8, 9 (got %r)" % (where, value))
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


def parse_agent(raw, where):
    _check_keys(raw, ("name", "mac", "model", "system_name", "ports", "neighbours", "params", "ext",
                      "behaviour", "param_behaviour", "answer_search", "search_words", "init_busy",
                      "reply_dest", "notify_dest"), where)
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
    ports = _int(raw["ports"], where + ".ports", 0, 800) if "ports" in raw else None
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
        _check_keys(entry, ("id", "key", "index", "value", "second"), w)
        pid = _param_id(entry, w)
        if "value" not in entry:
            raise ScenarioError("%s: \"value\" is required" % w)
        try:
            index = values.index_from_json(entry.get("index"), w + ".index")
            value = values.json_to_element(entry["value"], w + ".value")
        except ValueError as e:
            raise ScenarioError(str(e)) from None
        if isinstance(value, list):
            raise ScenarioError("%s.value: a parameter value cannot be a list" % w)
        second = _int(entry.get("second", 0), w + ".second", -(1 << 31), (1 << 31) - 1)
        cfg.params[(pid, index)] = ParamValue(value, second)

    elist = raw.get("ext", [])
    if not isinstance(elist, list):
        raise ScenarioError("%s.ext: a list is expected" % where)
    for i, entry in enumerate(elist):
        w = "%s.ext[%d]" % (where, i)
        _check_keys(entry, ("id", "key", "elements", "parts"), w)
        fid = _param_id(entry, w)
        if ("elements" in entry) == ("parts" in entry):
            raise ScenarioError("%s: give exactly one of \"elements\" and \"parts\"" % w)
        parts = [entry["elements"]] if "elements" in entry else entry["parts"]
        if not isinstance(parts, list) or not parts or not all(isinstance(p, list) for p in parts):
            raise ScenarioError("%s: elements must be a list, parts a non-empty list of lists" % w)
        try:
            cfg.ext[fid] = [values.json_to_element(p, w) for p in parts]
        except ValueError as e:
            raise ScenarioError(str(e)) from None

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
    if "reply_dest" in raw:
        cfg.reply_dest = _dest(raw["reply_dest"], where + ".reply_dest")
    if "notify_dest" in raw:
        cfg.notify_dest = _dest(raw["notify_dest"], where + ".notify_dest")
    return cfg


def parse(doc):
    _check_keys(doc, ("agents",), "scenario")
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


def load(path):
    try:
        with open(path, "r", encoding="utf-8") as f:
            doc = json.load(f)
    except OSError as e:
        raise ScenarioError("cannot read %s: %s" % (path, e.strerror)) from None
    except json.JSONDecodeError as e:
        raise ScenarioError("%s: not valid JSON: %s" % (path, e)) from None
    return parse(doc)
