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
      bad_id         an id put into the next channel answer in place of the
                     first channel's, or added to the next label answer
"""
import struct

import arcp_wire

HEAP = 0x8000
SUBDOMAIN = 0x8021


def setup(device):
    device.tables = dict(page=32, props={}, avail={}, port_range=[14336, 14600], labels=[], level=None,
                         bad_id=None)
    for op, fn in ((0x1100, props_answer), (0x1101, status_only), (0x1102, avail_answer),
                   (0x3300, port_range_answer), (0x2000, tx_answer), (0x3000, rx_answer),
                   (0x2010, labels_answer), (0x2032, levels_answer)):
        device.handlers[op] = fn
    for op in (0x3001, 0x3010, 0x2011, 0x2201):
        device.handlers[op] = batch_answer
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


def status_only(device, seq, proto, request):
    return header(seq, struct.unpack_from('>H', request, 6)[0], 1, 10)


def props_answer(device, seq, proto, request):
    ids = [struct.unpack('>H', e)[0] for e in entries(request, 2)]
    known = [i for i in ids if i in device.tables['props']]
    b = bytearray(12 + 4 * len(known))
    b[10] = b[11] = len(known)
    for n, pid in enumerate(known):
        value = device.tables['props'][pid]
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
    b[0:10] = header(seq, 0x1100, 1, len(b))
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


def batch_answer(device, seq, proto, request):
    opcode = struct.unpack_from('>H', request, 6)[0]
    count = request[11] if len(request) >= 12 else 0
    arcp_device_sim_out(dict(batch=opcode, items=count))
    return header(seq, opcode, 1, 10)


def arcp_device_sim_out(obj):
    import json
    import sys
    sys.stdout.write(json.dumps(obj, sort_keys=True) + '\n')
    sys.stdout.flush()
