"""The control channel: one command per line, one JSON object per answer line
({"ok": true, ...} or {"ok": false, "error": "..."}).

  ping                                   alive check
  agents                                 the agents played
  stats                                  frame counters
  sets [<agent>]                         parameter and extended-function writes received
  log [<agent>]                          every request received (for one agent: those it was sent);
                                         each entry: t_ms, src, dst, kind, subtype, seq, body; a
                                         parameter request (0/8) also operation, id, key, flags
                                         (the lead word: a paged read's page), index (integers,
                                         MAC texts), value_kind (0 INTEGER, 1 OCTET STRING, 2 NULL)
                                         and value; an extended-function request (3/0) also part,
                                         operation, id, key, values and indexes (the two SEQUENCEs);
                                         bulk data (8/2) only a, b and {"length": n} as data
  complaints                             ways in which received PDUs departed from the canonical form
  clear                                  forgets sets, log, complaints and the records of the
                                         configuration and bulk transfers (not the files held)
  notify <agent> <subtype|name> <int>... notification: 20 link-up port speed, 21 link-down port,
                                         22 fan-stop, 23 loop-detect port, 24 route port state,
                                         25 poe-port port state, 26 poe-system state
  trap <agent> <id> <field>...           trap, id as 0x0101 etc.; fields are integers and MACs,
                                         or one JSON list of elements
  param <agent> <id|key> [index=<i>[,<j>]|index=*] <JSON value> [step=<n>]
                                         changes a parameter value the agent answers; with a
                                         step the value runs on by n after each get (a counter;
                                         setting a lower value plays a counter reset);
                                         status-loopdetect-port set to 1 for a port makes the
                                         agent repeat the loop-detect notification for it every
                                         2 s until the status reads otherwise (loop_repeat.py)
  behaviour <agent> <normal|silent|6|8|9|6+value> [<id|key> [get] [index=<i>[,<j>]]]
                                         changes how the agent answers (all requests, or one id;
                                         with "get" only the gets of that id, as a switch that
                                         takes a setting and then cannot be read; with an index
                                         only the requests of that index, "normal" ending it);
                                         6+value answers a get with status 6 and the value held
  firmware <agent>                       the last firmware transfer: start kind, head, blocks, image
  ext <agent> <id|key> <JSON parts>      replaces an extended-function answer: a list of parts
                                         (each a list of elements), or {"elements": [...]}, or for
                                         status-port-all {"members": [...]} (the version-2 answer,
                                         as in the scenario)
  lose <agent> <id|key> <part> <times>   leaves that part of the function unanswered the next
                                         <times> times it is asked (-1: always, 0: no more)
  config <agent>                         the last configuration transfer: {"direction": "read" |
                                         "write", "crc_expected": hex, "crc_ok": bool|null, "data":
                                         hex (the file read, or the bytes written so far in block
                                         order), "blocks": [[number, length], ...], "complete": bool,
                                         "refused": the other model a refused file named, or null},
                                         or null when there was none
  config_held <agent>                    {"held": hex}: the configuration file the agent holds now
  config_set <agent> <JSON object>       replaces the scenario's "config" (when the object has
                                         "hex" or "size") and/or "config_fail" ({"config_fail":
                                         {...} or null}); e.g. {"size": 900, "seed": 3}
  bulk <agent>                           the last bulk transfer: {"starts": [{mode, b, c, crc (hex
                                         of the value's bytes), e, f}, ...], "blocks": [[number,
                                         length], ...] (in arrival order), "size": bytes collected,
                                         "crc_ok": bool|null, "complete": bool, "data_sha256": hex
                                         of the bytes collected, in block order}, or null
  bulk_set <agent> <JSON object>         replaces the "bulk" settings (as in the scenario; the
                                         busy and drop counters start again)
  reply_source <agent> <mac|own>         the agent's replies carry another source MAC (or its own again)
  search <agent> <on|off>                the agent answers network searches (on) or stays silent to
                                         them (off), as a switch that was switched off
  neighbour <agent> <port> <mac|none>    the MAC the agent's search replies name on that port slot
                                         (none: nothing there, as after a link down); slots up to
                                         the port are added when the list is shorter
  restart <agent> [<seconds>]            plays a restart now: the agent answers nothing (searches
                                         included) for that time (default: its "restart_silence"),
                                         then answers again; {"until_ms": end of the silence}
  restart_silence <agent> <seconds>      the silence of later restarts (as "restart_silence" in
                                         the scenario)
  restarts <agent>                       {"restarts": restarts played, "restarting": bool,
                                         "firmware": what the last complete firmware image did:
                                         {"reader": "ok" | "model" | "corrupt" | "revision",
                                         "image_revision", "sha256" (of the image), "restarted",
                                         "revision" (reported after the restart)} or null}
                                         (an answered "restart" request plays a restart; an
                                         answered "cold-start" or initialise request first returns
                                         every parameter to the scenario's value, system name
                                         included, then plays a restart)
  fw_apply <agent> <image|keep|<revision>>  what later firmware images do (as "fw_apply" in the
                                         scenario)
  delay <agent> <ms> [<id|key>]          holds each of the agent's answers back by ms milliseconds
                                         (a slow switch; 0: answers at once again); with a parameter
                                         or function, only its answers (overriding the agent's
                                         delay for it); notifications and traps are not held
  powered <agent> <port> <netns> <link>|none
                                         the device a PoE port feeds: an answered stop-poe-supply
                                         for the port runs `ip -n <netns> link set <link> down`,
                                         start-poe-supply `up`; the set record's "power" holds
                                         the command and its exit code (powered.py)
  poe_start_busy <agent> <times>         answers the next <times> start-poe-supply requests with
                                         busy (2) and leaves the supply off
  quit                                   ends the simulator

<agent> is an agent's name or MAC.
"""

import json

from . import loop_repeat, params, powered, scenario, values
from .agent import NOTIFICATION_NAMES


class CommandError(Exception):
    pass


def _int(token, what):
    try:
        return int(token, 0)
    except ValueError:
        raise CommandError("%s: %r is not a number" % (what, token)) from None


def _agent(sim, ref):
    try:
        return sim.find_agent(ref)
    except KeyError as e:
        raise CommandError(str(e.args[0])) from None


def _param_id(token):
    try:
        return params.resolve(token)
    except ValueError as e:
        raise CommandError(str(e)) from None


def _need(tokens, count, usage):
    if len(tokens) < count:
        raise CommandError("usage: " + usage)


def _trap_fields(tokens):
    if len(tokens) == 1 and tokens[0].startswith("["):
        try:
            return values.json_to_element(json.loads(tokens[0]), "fields")
        except (ValueError, json.JSONDecodeError) as e:
            raise CommandError("trap fields: %s" % e) from None
    out = []
    for t in tokens:
        if values.is_mac_text(t):
            out.append(values.parse_mac(t))
        else:
            out.append(_int(t, "trap field"))
    return out


class Control:
    def __init__(self, sim):
        self.sim = sim
        self.quit_requested = False

    def execute(self, line):
        """Answer to one command line, as one JSON text."""
        try:
            answer = self._execute(line.strip())
            answer = dict(ok=True, **answer)
        except CommandError as e:
            answer = {"ok": False, "error": str(e)}
        except (ValueError, OverflowError) as e:
            answer = {"ok": False, "error": str(e)}
        return json.dumps(answer, separators=(",", ":"))

    def _execute(self, line):
        if not line:
            raise CommandError("empty command")
        cmd = line.split(None, 1)[0]
        handler = getattr(self, "cmd_" + cmd, None)
        if handler is None:
            raise CommandError("unknown command %r (try help)" % cmd)
        return handler(line)

    # ------------------------------------------------------------ commands

    def cmd_help(self, line):
        return {"help": __doc__.strip().splitlines()}

    def cmd_ping(self, line):
        return {"t_ms": self.sim.now_ms()}

    def cmd_quit(self, line):
        self.quit_requested = True
        return {}

    def cmd_agents(self, line):
        return {"agents": [{"name": a.name, "mac": values.mac_text(a.mac), "model": a.cfg.model}
                           for a in self.sim.agents]}

    def cmd_stats(self, line):
        return {"stats": dict(self.sim.stats)}

    def _filtered(self, line, items, key):
        tokens = line.split()
        if len(tokens) == 1:
            return list(items)
        mac = values.mac_text(_agent(self.sim, tokens[1]).mac)
        return [i for i in items if i.get(key) == mac]

    def cmd_sets(self, line):
        return {"sets": self._filtered(line, self.sim.sets, "agent")}

    def cmd_log(self, line):
        return {"log": self._filtered(line, self.sim.log, "dst")}

    def cmd_complaints(self, line):
        return {"complaints": list(self.sim.complaints)}

    def cmd_clear(self, line):
        self.sim.sets.clear()
        self.sim.log.clear()
        self.sim.complaints.clear()
        for agent in self.sim.agents:
            agent.clear_transfers()
        return {}

    def cmd_notify(self, line):
        tokens = line.split()
        _need(tokens, 3, "notify <agent> <subtype|name> <int>...")
        agent = _agent(self.sim, tokens[1])
        sub = NOTIFICATION_NAMES.get(tokens[2])
        if sub is None:
            sub = _int(tokens[2], "subtype")
        args = [_int(t, "notification field") for t in tokens[3:]]
        msg = agent.notify(sub, args)
        return {"seq": msg.seq}

    def cmd_trap(self, line):
        tokens = line.split(None, 3)
        _need(tokens, 3, "trap <agent> <id> <field>...")
        agent = _agent(self.sim, tokens[1])
        trap_id = _int(tokens[2], "trap id")
        if not 0 <= trap_id <= 0xFFFF:
            raise CommandError("trap id 0x%X is outside 16 bits" % trap_id)
        rest = tokens[3] if len(tokens) > 3 else ""
        fields = _trap_fields([rest.strip()] if rest.strip().startswith("[") else rest.split())
        msg = agent.trap(trap_id, fields)
        return {"seq": msg.seq}

    def cmd_param(self, line):
        tokens = line.split(None, 3)
        _need(tokens, 4, "param <agent> <id|key> [index=...] <JSON value>")
        agent = _agent(self.sim, tokens[1])
        pid = _param_id(tokens[2])
        rest = tokens[3].strip()
        index = None
        if rest.startswith("index="):
            index_text, _, rest = rest.partition(" ")
            index_text = index_text[len("index="):]
            index = values.index_from_json(None if index_text == "*" else [s for s in index_text.split(",") if s], "index")
        step = 0
        head, sep, tail = rest.rpartition(" step=")
        if sep:
            rest = head.strip()
            step = _int(tail.strip(), "step")
        try:
            value = values.json_to_element(json.loads(rest), "value")
        except json.JSONDecodeError as e:
            raise CommandError("value is not JSON: %s" % e) from None
        if isinstance(value, list):
            raise CommandError("a parameter value cannot be a list")
        if step and (isinstance(value, bool) or not isinstance(value, int)):
            raise CommandError("param: a step needs an integer value")
        agent.set_value(pid, index, value, step=step)
        if pid == loop_repeat.LOOP_STATUS_ID and index and value == 1:
            loop_repeat.watch(agent, index[0])
        return {}

    def cmd_behaviour(self, line):
        tokens = line.split()
        usage = "behaviour <agent> <normal|silent|6|8|9|6+value> [<id|key> [get] [index=<i>[,<j>]]]"
        _need(tokens, 3, usage)
        agent = _agent(self.sim, tokens[1])
        try:
            mode = scenario.parse_behaviour(tokens[2], "behaviour")
        except scenario.ScenarioError as e:
            raise CommandError(str(e)) from None
        if len(tokens) > 3 and tokens[-1].startswith("index="):
            if len(tokens) < 5:
                raise CommandError("behaviour: an index needs an id or key: " + usage)
            try:
                index = values.index_from_json([s for s in tokens[-1][len("index="):].split(",") if s], "index")
            except ValueError as e:
                raise CommandError(str(e)) from None
            if not index:
                raise CommandError("behaviour: the index is empty")
            tokens = tokens[:-1]
            if len(tokens) > 4 and tokens[4] != "get":
                raise CommandError("behaviour: %r is not \"get\"" % tokens[4])
            key = (_param_id(tokens[3]), index, len(tokens) > 4)
            if mode == "normal":
                agent.param_index_behaviour.pop(key, None)
            else:
                agent.param_index_behaviour[key] = mode
            return {}
        if len(tokens) > 5:
            raise CommandError(usage)
        if len(tokens) > 4:
            if tokens[4] != "get":
                raise CommandError("behaviour: %r is not \"get\"" % tokens[4])
            agent.param_get_behaviour[_param_id(tokens[3])] = mode
        elif len(tokens) > 3:
            agent.param_behaviour[_param_id(tokens[3])] = mode
        else:
            agent.behaviour = mode
        return {}

    def cmd_delay(self, line):
        tokens = line.split()
        _need(tokens, 3, "delay <agent> <ms> [<id|key>]")
        agent = _agent(self.sim, tokens[1])
        ms = _int(tokens[2], "delay")
        if ms < 0:
            raise CommandError("delay: %d is negative" % ms)
        if len(tokens) > 3:
            agent.param_delay_ms[_param_id(tokens[3])] = ms
        else:
            agent.answer_delay_ms = ms
        return {}

    def cmd_reply_source(self, line):
        tokens = line.split()
        _need(tokens, 3, "reply_source <agent> <mac|own>")
        agent = _agent(self.sim, tokens[1])
        if tokens[2] == "own":
            agent.reply_source = None
        elif values.is_mac_text(tokens[2]):
            agent.reply_source = values.parse_mac(tokens[2])
        else:
            raise CommandError("reply_source: %r is neither a MAC nor own" % tokens[2])
        return {}

    def cmd_search(self, line):
        tokens = line.split()
        _need(tokens, 3, "search <agent> <on|off>")
        agent = _agent(self.sim, tokens[1])
        if tokens[2] not in ("on", "off"):
            raise CommandError("search: on or off is expected (got %r)" % tokens[2])
        agent.cfg.answer_search = tokens[2] == "on"
        return {}

    def cmd_neighbour(self, line):
        tokens = line.split()
        _need(tokens, 4, "neighbour <agent> <port> <mac|none>")
        agent = _agent(self.sim, tokens[1])
        port = _int(tokens[2], "port")
        if not 1 <= port <= scenario.MAX_PORTS:
            raise CommandError("neighbour: port %d is outside 1..%d" % (port, scenario.MAX_PORTS))
        if tokens[3] == "none":
            mac = bytes(6)
        elif values.is_mac_text(tokens[3]):
            mac = values.parse_mac(tokens[3])
        else:
            raise CommandError("neighbour: %r is neither a MAC nor none" % tokens[3])
        slots = agent.cfg.neighbours
        while len(slots) < port:
            slots.append(bytes(6))
        slots[port - 1] = mac
        return {}

    def cmd_firmware(self, line):
        tokens = line.split()
        _need(tokens, 2, "firmware <agent>")
        fw = _agent(self.sim, tokens[1]).firmware
        return {"firmware": {"kind": fw["kind"], "head": fw["head"].hex(), "blocks": fw["blocks"],
                             "image": bytes(fw["image"]).hex()}}

    def _transfer_agent(self, line, usage):
        tokens = line.split()
        _need(tokens, 2, usage)
        return _agent(self.sim, tokens[1])

    def cmd_ext(self, line):
        tokens = line.split(None, 3)
        _need(tokens, 4, "ext <agent> <id|key> <JSON parts>")
        agent = _agent(self.sim, tokens[1])
        fid = _param_id(tokens[2])
        try:
            raw = json.loads(tokens[3])
        except json.JSONDecodeError as e:
            raise CommandError("parts are not JSON: %s" % e) from None
        if isinstance(raw, dict) and set(raw) == {"members"}:
            if fid != scenario.PORT_ALL_ID:
                raise CommandError("\"members\" is the form of status-port-all only")
            try:
                raw = [scenario.port_all_v2_elements(raw["members"], "members")]
            except scenario.ScenarioError as e:
                raise CommandError(str(e)) from None
        elif isinstance(raw, dict) and set(raw) == {"elements"} and isinstance(raw["elements"], list):
            raw = [raw["elements"]]
        elif isinstance(raw, dict) and set(raw) == {"parts"}:
            raw = raw["parts"]
        try:
            agent.set_ext(fid, scenario.parse_parts(raw, "parts"))
        except scenario.ScenarioError as e:
            raise CommandError(str(e)) from None
        return {}

    def cmd_lose(self, line):
        tokens = line.split()
        _need(tokens, 5, "lose <agent> <id|key> <part> <times>")
        agent = _agent(self.sim, tokens[1])
        fid = _param_id(tokens[2])
        part = _int(tokens[3], "part")
        times = _int(tokens[4], "times")
        if part < 0 or times < -1:
            raise CommandError("lose: part must be 0 or more, times -1 or more")
        agent.ext_lose[fid] = [part, times]
        return {}

    def cmd_config(self, line):
        return {"config": self._transfer_agent(line, "config <agent>").config_report()}

    def cmd_config_held(self, line):
        tokens = line.split()
        _need(tokens, 2, "config_held <agent>")
        return {"held": _agent(self.sim, tokens[1]).config_file.hex()}

    def cmd_config_set(self, line):
        tokens = line.split(None, 2)
        _need(tokens, 3, "config_set <agent> <JSON object>")
        agent = _agent(self.sim, tokens[1])
        try:
            raw = json.loads(tokens[2])
        except json.JSONDecodeError as e:
            raise CommandError("settings are not JSON: %s" % e) from None
        if not isinstance(raw, dict):
            raise CommandError("config_set: a JSON object is expected")
        raw = dict(raw)
        fail = raw.pop("config_fail", False)
        try:
            data = scenario.parse_config(raw, "config") if raw else None
            fail = scenario.parse_config_fail(fail, "config_fail") if fail else fail
        except scenario.ScenarioError as e:
            raise CommandError(str(e)) from None
        if data is not None:
            agent.config_file = data
        if fail is not False:
            agent.config_fail = fail
        return {}

    def cmd_bulk(self, line):
        return {"bulk": self._transfer_agent(line, "bulk <agent>").bulk_report()}

    def cmd_bulk_set(self, line):
        tokens = line.split(None, 2)
        _need(tokens, 3, "bulk_set <agent> <JSON object>")
        agent = _agent(self.sim, tokens[1])
        try:
            agent.set_bulk(scenario.parse_bulk(json.loads(tokens[2]), "bulk"))
        except json.JSONDecodeError as e:
            raise CommandError("settings are not JSON: %s" % e) from None
        except scenario.ScenarioError as e:
            raise CommandError(str(e)) from None
        return {}

    def cmd_restart(self, line):
        tokens = line.split()
        _need(tokens, 2, "restart <agent> [<seconds>]")
        agent = _agent(self.sim, tokens[1])
        seconds = None
        if len(tokens) > 2:
            seconds = _seconds(tokens[2], "restart")
        return {"until_ms": agent.restart(seconds)}

    def cmd_restart_silence(self, line):
        tokens = line.split()
        _need(tokens, 3, "restart_silence <agent> <seconds>")
        _agent(self.sim, tokens[1]).restart_silence = _seconds(tokens[2], "restart_silence")
        return {}

    def cmd_restarts(self, line):
        agent = self._transfer_agent(line, "restarts <agent>")
        return {"restarts": agent.restarts, "restarting": agent.restarting(), "firmware": agent.fw_outcome}

    def cmd_fw_apply(self, line):
        tokens = line.split(None, 2)
        _need(tokens, 3, "fw_apply <agent> <image|keep|<revision>>")
        agent = _agent(self.sim, tokens[1])
        try:
            agent.fw_apply = scenario.parse_fw_apply(tokens[2].strip(), "fw_apply")
        except scenario.ScenarioError as e:
            raise CommandError(str(e)) from None
        return {}

    def cmd_powered(self, line):
        tokens = line.split()
        _need(tokens, 4, "powered <agent> <port> <netns> <link>|none")
        agent = _agent(self.sim, tokens[1])
        port = _int(tokens[2], "port")
        if tokens[3] == "none":
            agent.powered.pop(port, None)
            return {}
        _need(tokens, 5, "powered <agent> <port> <netns> <link>|none")
        try:
            agent.powered[port] = powered.parse_device(tokens[3], tokens[4], "powered")
        except powered.PoweredError as e:
            raise CommandError(str(e)) from None
        return {}

    def cmd_poe_start_busy(self, line):
        tokens = line.split()
        _need(tokens, 3, "poe_start_busy <agent> <times>")
        times = _int(tokens[2], "times")
        if times < 0:
            raise CommandError("times: %d is negative" % times)
        _agent(self.sim, tokens[1]).poe_start_busy_left = times
        return {}


def _seconds(token, what):
    try:
        return scenario.parse_seconds(float(token), what)
    except ValueError:
        raise CommandError("%s: %r is not a number of seconds" % (what, token)) from None
    except scenario.ScenarioError as e:
        raise CommandError(str(e)) from None
