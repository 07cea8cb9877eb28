"""Properties, channel and label tables and batches for the simulated routing device.

Loaded by arcp_device_sim.py. Channels are answered in pages of "page"
entries, a page that leaves channels behind with status 0x112 ("more
follows"). Every batch message received writes {"batch": opcode, "items": n}.
Written with struct and arcp_wire's encoders only.

  {"cmd": "tables", ...}  any of:
      page           channels or labels per answer (default 32)
      props          {"<id>": value} property values (ids in decimal);
                     0x8021 takes a text
      avail          {"<id>": flags} availability entries (bit 0 readable,
                     bit 1 writable)
      port_range     [lowest, highest]
      labels         [[slot, channel, name], ...]
      level          reference level of every transmit channel
      set_answer     [[id, value], ...]: the entries of the next 0x1101
                     answer (by default it carries none)
      stats          {"flows", "per_flow", "values"}: the answer to every
                     statistics or error-flag query
      stuck          true: every channel answer is the first page, with 0x112
      bad_id         an id put into the next channel answer in place of the
                     first channel's, or added to the next label answer
"""
import struct

import arcp_wire

HEAP = 0x8000
SUBDOMAIN = 0x8021


def setup(device):
    device.tables = dict(page=32, props={}, avail={}, port_range=[14336, 14600], labels=[], level=None,
                         bad_id=None, set_answer=None, stats=None)
    for op, fn in ((0x1100, props_answer), (0x1101, set_answer), (0x1102, avail_answer),
                   (0x3300, port_range_answer), (0x2000, tx_answer), (0x3000, rx_answer),
                   (0x2010, labels_answer), (0x2032, levels_answer)):
        device.handlers[op] = fn
    # Another module's answer to these (transmit flows) is kept: the batch
    # is only counted on its way.
    for op in (0x3001, 0x3010, 0x2011, 0x2201):
        device.handlers[op] = counting(device.handlers.get(op))
    for op in (0x4000, 0x4010, 0x4011, 0x4012, 0x4013, 0x4020):
        device.handlers[op] = stats_answer
    device.commands['tables'] = tables_command


def tables_command(device, c):
    for key, value in c.items():
        if key in ('props', 'avail'):
            device.tables[key].update({int(k): v for k, v in value.items()})
        else:
            device.tables[key] = value


def header(seq, opcode, status, length, proto=10013):
    return struct.pack('>HHHHH', proto, length, seq, opcode, status)


def entries(request, size):
    if len(request) < 12:
        return []
    count = request[11]
    return [request[12 + i * size:12 + (i + 1) * size] for i in range(count)
            if 12 + (i + 1) * size <= len(request)]


def ranges(request):
    return [struct.unpack('>HH', e) for e in entries(request, 4)]


def props_answer(device, seq, proto, request):
    ids = [struct.unpack('>H', e)[0] for e in entries(request, 2)]
    known = [(i, device.tables['props'][i]) for i in ids if i in device.tables['props']]
    return property_entries(seq, 0x1100, known)


def set_answer(device, seq, proto, request):
    items = device.tables['set_answer'] or []
    device.tables['set_answer'] = None
    return property_entries(seq, 0x1101, [tuple(i) for i in items])


def stats_answer(device, seq, proto, request):
    j = dict(device.tables['stats'] or dict(flows=0, per_flow=0, values=[]))
    j.update(opcode=struct.unpack_from('>H', request, 6)[0], seqnum=seq)
    return arcp_wire.e_stats(j)


def property_entries(seq, opcode, items):
    """A list of {id, value} entries; ids with bit 15 point into the heap
    (ids 0..2 are refusals and carry the refused id as their value)."""
    b = bytearray(12 + 4 * len(items))
    b[10] = b[11] = len(items)
    for n, (pid, value) in enumerate(items):
        if pid == SUBDOMAIN:
            raw = value.encode('latin-1')[:15].ljust(16, b'\0')
            off = len(b)
            b += raw
        elif pid & HEAP:
            while len(b) % 4:
                b.append(0)
            off = len(b)
            b += struct.pack('>I', value)
        else:
            off = value
        struct.pack_into('>HH', b, 12 + 4 * n, pid, off)
    b[0:10] = header(seq, opcode, 1, len(b))
    return bytes(b)


def avail_answer(device, seq, proto, request):
    items = sorted(device.tables['avail'].items())
    b = bytearray(12 + 4 * len(items))
    b[10] = b[11] = len(items)
    for n, (pid, flags) in enumerate(items):
        struct.pack_into('>HH', b, 12 + 4 * n, pid, flags)
    b[0:10] = header(seq, 0x1102, 1, len(b))
    return bytes(b)


def port_range_answer(device, seq, proto, request):
    lo, hi = device.tables['port_range']
    return header(seq, 0x3300, 1, 18) + struct.pack('>HHHH', 0, 0, lo, hi)


def page_of(device, request, count):
    r = ranges(request)
    first = r[0][0] or r[0][1] if r else 1
    if device.tables.get('stuck'):
        first = 1
    last = min(count, first + device.tables['page'] - 1)
    return first, last, 0x112 if last < count else 1


def take_bad_id(device, chans):
    if device.tables['bad_id'] is not None and chans:
        chans[0]['id'] = device.tables['bad_id']
        device.tables['bad_id'] = None


def tx_answer(device, seq, proto, request):
    first, last, status = page_of(device, request, device.caps['tx_channels'])
    flags = 0x100 if device.tables['level'] is not None else 0
    chans = [dict(id=i, name='Tx-%02d' % i, flags=flags, format=dict(rate=48000, encodings=[24]))
             for i in range(first, last + 1)]
    take_bad_id(device, chans)
    return arcp_wire.e_txchannels(dict(channels=chans, seqnum=seq, status=status))


def rx_answer(device, seq, proto, request):
    first, last, status = page_of(device, request, device.caps['rx_channels'])
    # No format records: 32 of them with the entries would outgrow a datagram.
    chans = [dict(id=i, name='Rx-%02d' % i) for i in range(first, last + 1)]
    take_bad_id(device, chans)
    return arcp_wire.e_rxchannels(dict(channels=chans, seqnum=seq, status=status))


def labels_answer(device, seq, proto, request):
    wanted = set()
    for f, l in ranges(request):
        first = f or l
        last = l or 0xFFFF
        wanted.update(range(first, min(last, 4096) + 1))
    found = [lab for lab in device.tables['labels'] if lab[0] in wanted]
    if device.tables['bad_id'] is not None:
        found.append([device.tables['bad_id'], 1, 'Far'])
        device.tables['bad_id'] = None
    page = device.tables['page']
    status = 0x112 if len(found) > page else 1
    return arcp_wire.e_txlabels(dict(labels=found[:page], seqnum=seq, status=status))


def levels_answer(device, seq, proto, request):
    level = device.tables['level'] or 0
    b = bytearray(12 + 6)
    b[10] = b[11] = 1
    struct.pack_into('>HHH', b, 12, 1, 0, level)
    b[0:10] = header(seq, 0x2032, 1, len(b))
    return bytes(b)


def counting(answer):
    def batch_answer(device, seq, proto, request):
        opcode = struct.unpack_from('>H', request, 6)[0]
        count = request[11] if len(request) >= 12 else 0
        arcp_device_sim_out(dict(batch=opcode, items=count))
        return answer(device, seq, proto, request) if answer else header(seq, opcode, 1, 10)
    return batch_answer


def arcp_device_sim_out(obj):
    import json
    import sys
    sys.stdout.write(json.dumps(obj, sort_keys=True) + '\n')
    sys.stdout.flush()
