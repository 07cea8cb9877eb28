"""Flows of the simulated routing device: transmit and receive flow tables
answered page by page, and flow creation and deletion.

Commands:
  {"cmd": "txflows", "flows": [...]}  the transmit flows (arcp_wire e_txflows records)
  {"cmd": "rxflows", "flows": [...]}  the receive flows (arcp_wire e_rxflows records)
  {"cmd": "flow_page", "size": N}     flows per answer page (32 at reset)
  {"cmd": "templates", "templates": [...]}  the receive flow templates
                                      (arcp_wire e_templates records), one page

A flow query answers the flows from the first id its id range names, at
most one page, with status 0x112 ("more follows") while flows remain; the
first id asked for is written out as {"flow_query": id, "opcode_asked": op}.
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
    device.handlers[0x3240] = lambda dev, seq, proto, req: arcp_wire.e_templates(
        dict(templates=dev.templates, seqnum=seq, protocol=proto))
    device.commands['templates'] = lambda dev, c: setattr(dev, 'templates', c['templates'])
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
