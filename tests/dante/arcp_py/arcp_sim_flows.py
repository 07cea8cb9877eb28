"""Flows of the simulated routing device: transmit and receive flow tables
answered page by page, and flow creation and deletion.

Commands:
  {"cmd": "txflows", "flows": [...]}  the transmit flows (arcp_wire e_txflows records)
  {"cmd": "rxflows", "flows": [...]}  the receive flows (arcp_wire e_rxflows records)
  {"cmd": "flow_page", "size": N}     flows per answer page (32 at reset)
  {"cmd": "templates", "templates": [...], "loose": [...]}
                                      the receive flow templates (arcp_wire
                                      e_templates records, each with optional
                                      "subs": [[rx channel, byte, value, tx
                                      channel name], ...]) and loose
                                      subscription records ({"id", "subs"}),
                                      one page

A flow query answers the flows from the first id its id range names, at
most one page, with status 0x112 ("more follows") while flows remain; the
first id asked for is written out as {"flow_query": id, "opcode_asked": op}.
Every 0x3241 request is written out as {"template_request": decoded}; its
templates replace those of their ids, and a loose record's entries replace
(or, with no name, take out) the channels of the template of its id; the
answer carries the templates it touched.
Every 0x2201 / 0x3201 request is written out as {"flow_request": decoded}
(decoded by arcp_wire, not by the library's codec) before it is applied: a
record with neither addresses nor slots deletes the flow of its id, any
other replaces or adds it.
"""
import json
import struct
import sys

import arcp_wire


def setup(device):
    device.txflows = []
    device.rxflows = []
    device.flow_page = 32
    device.handlers[0x2200] = lambda dev, seq, proto, req: query(dev, seq, proto, req, 0x2200, dev.txflows,
                                                                   arcp_wire.e_txflows)
    device.handlers[0x3200] = lambda dev, seq, proto, req: query(dev, seq, proto, req, 0x3200, dev.rxflows,
                                                                   arcp_wire.e_rxflows)
    device.handlers[0x2201] = lambda dev, seq, proto, req: change(dev, seq, req, 'txflows', dev.txflows)
    device.handlers[0x3201] = lambda dev, seq, proto, req: change(dev, seq, req, 'rxflows', dev.rxflows)
    device.handlers[0x2202] = lambda dev, seq, proto, req: clear(dev, seq, req, 0x2202, dev.txflows)
    device.handlers[0x3202] = lambda dev, seq, proto, req: clear(dev, seq, req, 0x3202, dev.rxflows)
    device.commands['txflows'] = lambda dev, c: set_list(dev.txflows, c['flows'])
    device.commands['rxflows'] = lambda dev, c: set_list(dev.rxflows, c['flows'])
    device.templates = []
    device.loose = []
    device.handlers[0x3240] = lambda dev, seq, proto, req: templates_answer(dev.templates, dev.loose, seq, proto,
                                                                            0x3240)
    device.handlers[0x3241] = template_set
    device.commands['templates'] = set_templates
    device.commands['flow_page'] = lambda dev, c: setattr(dev, 'flow_page', c['size'])


def set_list(target, flows):
    target[:] = sorted(flows, key=lambda f: f['id'])


def first_id(req):
    # An id-range list: room, count, then {first, last} entries.
    if len(req) < 16 or req[11] == 0:
        return 1
    return max(struct.unpack_from('>H', req, 12)[0], 1)


def query(dev, seq, proto, req, opcode, flows, encoder):
    # A scripted "normal" answer comes without the request: the first page.
    start = first_id(req)
    sys.stdout.write(json.dumps(dict(flow_query=start, opcode_asked=opcode)) + '\n')
    sys.stdout.flush()
    rest = [f for f in flows if f['id'] >= start]
    page = rest[:dev.flow_page]
    more = len(rest) > len(page)
    return encoder(dict(flows=page, seqnum=seq, protocol=proto, status=0x112 if more else 1))


def reply(seq, opcode):
    return struct.pack('>HHHHH', 10013, 10, seq, opcode, 1)


def change(dev, seq, req, kind, flows):
    if not req:
        return reply(seq, 0x2201 if kind == 'txflows' else 0x3201)
    decoded = arcp_wire.decode(kind, bytes(req))
    sys.stdout.write(json.dumps(dict(flow_request=decoded), sort_keys=True) + '\n')
    sys.stdout.flush()
    for rec in decoded['flows']:
        flows[:] = [f for f in flows if f['id'] != rec['id']]
        if rec['addresses'] or rec['slots']:
            f = dict(id=rec['id'], flags=rec['flags'], rate=rec['rate'], encoding=rec['encoding'],
                     addresses=[a for a in rec['addresses'] if a], slots=rec['slots'])
            if kind == 'rxflows':
                f['words'] = rec['words']
                f['slots'] = [s or [] for s in rec['slots']]
                f['ext'] = dict(latency=rec.get('ext', {}).get('latency', 0), mask=1)
            flows.append(f)
    flows.sort(key=lambda f: f['id'])
    return reply(seq, decoded['opcode'])


def clear(dev, seq, req, opcode, flows):
    flows[:] = []
    return reply(seq, opcode)


def set_templates(dev, c):
    dev.templates = c['templates']
    dev.loose = c.get('loose', [])


def sub_record(h, tid, nxt, subs):
    rec = bytearray(8 + 8 * len(subs))
    struct.pack_into('>HHHH', rec, 0, tid, nxt, len(subs), 0)
    for k, (rx, bval, val, _) in enumerate(subs):
        struct.pack_into('>HBBH', rec, 8 + 8 * k, rx, 0, bval, val)
    so = h.put(bytes(rec), 2)
    # A name the message already holds is named again, not repeated.
    pool = h.__dict__.setdefault('pool', {})
    for k, (_, _, _, name) in enumerate(subs):
        if name not in pool:
            pool[name] = h.text(name)
        h.u16(so + 14 + 8 * k, pool[name])
    return so


def templates_answer(templates, loose, seq, proto, opcode):
    """Templates (arcp_wire's records) with their subscription records and
    the loose chain added behind them."""
    h = arcp_wire.Heap(0)
    h.b = bytearray(arcp_wire.e_templates(dict(templates=templates, seqnum=seq, protocol=proto)))
    by_id = {t['id']: t for t in templates}
    off = arcp_wire.u16(h.b, 12)
    while off:
        subs = by_id[arcp_wire.u16(h.b, off + 2)].get('subs')
        if subs is not None:
            h.u16(off + 6, sub_record(h, arcp_wire.u16(h.b, off + 2), 0, subs))
        off = arcp_wire.u16(h.b, off + 4)
    for rec in loose:
        h.u16(14, sub_record(h, rec['id'], arcp_wire.u16(h.b, 14), rec['subs']))
    return h.finish(dict(seqnum=seq, protocol=proto, opcode=opcode), opcode)


def template_set(dev, seq, proto, req):
    decoded = arcp_wire.decode('templates', bytes(req))
    sys.stdout.write(json.dumps(dict(template_request=decoded), sort_keys=True) + '\n')
    sys.stdout.flush()
    touched = []
    for t in decoded['templates']:
        stored = dict(id=t['id'], options=t['options'], mode=t['mode'], name=t['name'], text2=t['text2'],
                      text3=t['text3'], slots=t['slots'], rate=t['rate'], encoding=t['encoding'],
                      latency=t['latency'], subs=[s for s in t.get('subs', []) if s[3]])
        dev.templates = [x for x in dev.templates if x['id'] != t['id']] + [stored]
        touched.append(t['id'])
    for rec in decoded['loose']:
        target = next((x for x in dev.templates if x['id'] == rec['id']), None)
        if target is None:
            continue
        named = {s[0]: s for s in rec['subs']}
        kept = [s for s in target.get('subs', []) if s[0] not in named]
        target['subs'] = sorted(kept + [s for s in rec['subs'] if s[3]])
        touched.append(rec['id'])
    answer = [x for x in dev.templates if x['id'] in touched]
    return templates_answer(answer, [], seq, proto, 0x3241)
