"""The switch tables that sets of whole tables change, so that later reads
answer what was set, as a switch's VLAN and mirroring tables do.

- "mirroring-all" (set form: NULL, INTEGER group count n, then per group
  INTEGER sniffer port, INTEGER pair count m and m pairs port, direction)
  replaces the groups that a get answers (get form: one ignored element, n,
  then the groups as set). A count of 0 switches mirroring off: the get
  answers [0, 0].
- "vlan-port-mode-all" (set form, entries back to back: INTEGER port,
  INTEGER mode, the access or native VLAN ID as INTEGER or NULL, INTEGER
  pair count m and m pairs VLAN ID, join) rewrites that port's group of
  "vlan-port-vlan-all" (port, mode, VLAN ID, 0, count, VLAN IDs): an access
  port lists its VLAN, a trunk port its native VLAN (when it has one) and
  every VLAN it joins.

- "flow-control-system-use", "qos-system-use", "loopdetect-system-use" and
  "igmp-snooping-system-use" (set form: NULL, then INTEGER the use value)
  replace the value a get answers (get form: one ignored element, then the
  value).

The single parameters of the VLAN table ("vlan-id" per entry, "vlan-access"
per port, "vlan-trunk" per port and entry) need nothing here: a set stores
the value under its exact index, which later gets answer.
"""

from . import params

MIRRORING_ALL = params.BY_KEY["mirroring-all"][0]
VLAN_PORT_MODE_ALL = params.BY_KEY["vlan-port-mode-all"][0]
VLAN_PORT_VLAN_ALL = params.BY_KEY["vlan-port-vlan-all"][0]
SYSTEM_USE = {params.BY_KEY[key][0] for key in ("flow-control-system-use", "qos-system-use",
                                                 "loopdetect-system-use", "igmp-snooping-system-use")}


def flatten(value):
    """The primitive elements of a decoded value, nested SEQUENCEs opened."""
    if isinstance(value, (list, tuple)):
        out = []
        for item in value:
            out += flatten(item)
        return out
    return [value]


def _ints(items):
    return all(isinstance(i, int) and not isinstance(i, bool) for i in items)


def mirroring_groups(flat):
    """[(sniffer, [(port, direction), ...]), ...] of a set's elements, or None
    when they do not follow the set form."""
    if len(flat) < 2 or flat[0] is not None or not _ints(flat[1:]):
        return None
    count, pos, groups = flat[1], 2, []
    for _ in range(count):
        if pos + 2 > len(flat):
            return None
        sniffer, pairs = flat[pos], flat[pos + 1]
        pos += 2
        if pairs < 0 or pos + 2 * pairs > len(flat):
            return None
        groups.append((sniffer, [(flat[pos + 2 * k], flat[pos + 2 * k + 1]) for k in range(pairs)]))
        pos += 2 * pairs
    return groups if pos == len(flat) else None


def port_mode_entries(flat):
    """[(port, mode, vlan_id or None, [(vlan, join), ...]), ...] of a set's
    elements, or None when they do not follow the set form."""
    pos, entries = 0, []
    while pos < len(flat):
        if pos + 4 > len(flat):
            return None
        port, mode, vid, pairs = flat[pos:pos + 4]
        if not _ints([port, mode, pairs]) or not (vid is None or _ints([vid])) or pairs < 0:
            return None
        pos += 4
        if pos + 2 * pairs > len(flat) or not _ints(flat[pos:pos + 2 * pairs]):
            return None
        entries.append((port, mode, vid, [(flat[pos + 2 * k], flat[pos + 2 * k + 1]) for k in range(pairs)]))
        pos += 2 * pairs
    return entries


def port_vlan_groups(parts):
    """The groups of a vlan-port-vlan-all answer: {port: [header..., values...]}
    in their order (a list of (port, group))."""
    flat = flatten(parts)
    groups, pos = [], 0
    while pos + 5 <= len(flat):
        count = flat[pos + 4]
        if not isinstance(count, int) or pos + 5 + count > len(flat):
            break
        groups.append((flat[pos], flat[pos:pos + 5 + count]))
        pos += 5 + count
    return groups


def apply_set(agent, msg, fid, value):
    """Applies an answered set of a whole table to what later gets read."""
    flat = flatten(value)
    if fid == MIRRORING_ALL:
        groups = mirroring_groups(flat)
        if groups is None:
            agent.sim.complain(agent, msg, "mirroring-all set does not follow the set form: %r" % (flat,))
            return
        elements = [0, len(groups)]
        for sniffer, pairs in groups:
            elements += [sniffer, len(pairs)]
            for port, direction in pairs:
                elements += [port, direction]
        agent.set_ext(fid, [elements])
    elif fid in SYSTEM_USE:
        if len(flat) != 2 or flat[0] is not None or not _ints(flat[1:]):
            agent.sim.complain(agent, msg, "%s set does not follow the set form: %r" % (params.key_of(fid), flat))
            return
        agent.set_ext(fid, [[0, flat[1]]])
    elif fid == VLAN_PORT_MODE_ALL:
        entries = port_mode_entries(flat)
        if entries is None:
            agent.sim.complain(agent, msg, "vlan-port-mode-all set does not follow the set form: %r" % (flat,))
            return
        groups = port_vlan_groups(agent.ext.get(VLAN_PORT_VLAN_ALL, []))
        for port, mode, vid, pairs in entries:
            vid = 0 if vid is None or vid < 0 else vid
            if mode == 0:
                members = [vid]
            else:
                members = ([vid] if vid > 0 else []) + [v for v, join in pairs if join == 1 and v != vid]
            group = [port, mode, vid, 0, len(members)] + members
            for k, (key, _) in enumerate(groups):
                if key == port:
                    groups[k] = (port, group)
                    break
            else:
                groups.append((port, group))
        elements = []
        for _, group in sorted(groups, key=lambda g: g[0]):
            elements += group
        agent.set_ext(VLAN_PORT_VLAN_ALL, [elements])
