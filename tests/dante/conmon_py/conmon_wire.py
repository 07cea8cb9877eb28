#!/usr/bin/env python3
"""An independent reading of the ConMon server protocol, for the tests.

decode: one hexadecimal datagram per input line, one JSON object per output line.
encode: one JSON object per input line (the form decode prints), one
        hexadecimal datagram per output line.
serve:  lines "d <hex>" or "e <json>", answered as above, one at a time;
        "a <json>" writes an Audinate status body (big-endian throughout).

Written with struct from the message layouts alone; it shares nothing with
the library's C codec.
"""
import json
import socket
import struct
import sys

HDR = struct.Struct('<HHHHH')
CONMON = struct.Struct('>HHHH8s8s')


def cstr(raw):
    return raw.split(b'\0', 1)[0].decode('latin-1')


def ip(raw):
    return socket.inet_ntoa(raw)


def net_old(b, off):
    ifindex, mac, up, speed = struct.unpack_from('<I6sHI', b, off + 64)
    addr, mask = b[off + 80:off + 84], b[off + 84:off + 88]
    return dict(ifindex=ifindex, mac=mac.hex(), up=up, speed=speed, ip=ip(addr), mask=ip(mask),
                gw='0.0.0.0', dns='0.0.0.0')


def net_new(b, off):
    ifindex, extra, up, mac, speed = struct.unpack_from('<IIH6sI', b, off)
    return dict(ifindex=ifindex, mac=mac.hex(), up=up, speed=speed, ip=ip(b[off + 20:off + 24]),
                mask=ip(b[off + 24:off + 28]), gw=ip(b[off + 28:off + 32]), dns=ip(b[off + 32:off + 36]))


def embedded(b, off):
    cls, size, seq, proc, src, vendor = CONMON.unpack_from(b, off)
    return dict(e_class=cls, e_size=size, e_seqnum=seq, e_process=proc, e_source=src.hex(),
                e_vendor=vendor.hex(), e_body=b[off + 24:off + size].hex())


def addresses(b, off):
    count, valid = struct.unpack_from('<HH', b, off)
    out = []
    for i in range(2):
        a = b[off + 4 + 8 * i:off + 8 + 8 * i]
        port, = struct.unpack_from('<H', b, off + 8 + 8 * i)
        out.append([ip(a), port])
    return dict(count=count, valid=valid, list=out)


def subscriptions(b, vers):
    d = {}
    if vers < 0x1100:
        count, = struct.unpack_from('<H', b, 10)
        d['direction'] = 1
        base, stride = 12, 48
    else:
        count, direction = struct.unpack_from('<HH', b, 10)
        d['direction'] = direction
        base, stride = 16, 72
    recs = []
    for n in range(count):
        o = base + stride * n
        flags, ctype = struct.unpack_from('<HH', b, o)
        r = dict(flags=flags, type=ctype, name=cstr(b[o + 4:o + 36]), device_id=b[o + 36:o + 44].hex())
        r['process'], r['status'] = struct.unpack_from('<HH', b, o + 44)
        r['index'] = 0
        if vers >= 0x1100:
            r['index'], = struct.unpack_from('<H', b, o + 48)
            r['avail'], r['active'] = (b[o + 50], b[o + 51]) if vers >= 0x1300 else (0, 0)
            r['addresses'] = addresses(b, o + 52)
        recs.append(r)
    d['records'] = recs
    return d


def decode(b):
    vers, size, seq, op, status = HDR.unpack_from(b, 0)
    d = dict(vers=vers, size=size, seqnum=seq, opcode=op, status=status, length=len(b))
    kind = status & 0x0FFF
    if op == 0x0100 and kind == 0:
        d['name'] = cstr(b[10:42])
        d['keepalive'] = struct.unpack_from('<H', b, 42)[0] if vers >= 0x1400 else 0
    elif op == 0x0100 and kind == 1:
        if vers < 0x1200:
            d['device_name'] = cstr(b[12:44])
            d['device_id'] = b[44:52].hex()
            d['process'], count = struct.unpack_from('<HH', b, 52)
            d['networks'] = [net_old(b, 56 + 88 * i) for i in range(count)]
        else:
            d['flags'], = struct.unpack_from('<H', b, 10)
            d['device_name'] = cstr(b[12:44])
            d['domain'] = cstr(b[44:300])
            d['device_id'] = b[300:308].hex()
            d['process'], count, recsize, first = struct.unpack_from('<HHHH', b, 308)
            if vers >= 0x1400:
                d['server_version'], d['server_build'] = struct.unpack_from('<II', b, 316)
            d['networks'] = [net_new(b, first + recsize * i) for i in range(count)]
    elif op in (0x0200, 0x0501):
        d['device_name'] = cstr(b[10:42])
    elif op == 0x0210:
        d['flag'], = struct.unpack_from('<H', b, 10)
    elif op in (0x0300, 0x0301) and kind in (0, 1):
        d['type'], d['direction'] = struct.unpack_from('<HH', b, 10)
        d['port'] = struct.unpack_from('<H', b, 14)[0] if vers >= 0x1100 else 0
    elif op in (0x0310, 0x0311) and kind == 0:
        d['type'], = struct.unpack_from('<H', b, 10)
        if vers >= 0x1100:
            d['port'], = struct.unpack_from('<H', b, 12)
            d['device_name'] = cstr(b[14:size])
        else:
            d['port'] = 0
            d['device_name'] = cstr(b[12:size])
    elif (op == 0x0310 and kind == 1 and size > 10) or op == 0x0521:
        d.update(subscriptions(b, vers))
    elif op == 0x0400 and kind == 0:
        d['type'], = struct.unpack_from('<H', b, 10)
        if d['type'] == 0:
            d['timeout_s'], d['timeout_us'] = struct.unpack_from('<II', b, 12)
            d['dest'] = cstr(b[20:52])
            d.update(embedded(b, 52))
        else:
            d.update(embedded(b, 12))
    elif op == 0x0500:
        count, = struct.unpack_from('<H', b, 10)
        if vers < 0x1200:
            d['networks'] = [net_old(b, 12 + 88 * i) for i in range(count)]
        else:
            recsize, first = struct.unpack_from('<HH', b, 12)
            d['networks'] = [net_new(b, first + recsize * i) for i in range(count)]
    elif op == 0x0502:
        d['domain'] = cstr(b[10:266])
    elif op in (0x0510, 0x0511):
        d['type'], d['direction'] = struct.unpack_from('<HH', b, 10)
        if op == 0x0511:
            d['source'] = cstr(b[16:48])
            d.update(embedded(b, 48))
        else:
            d.update(embedded(b, 16))
    elif op == 0x0520:
        d['type'], d['direction'], na, nb = struct.unpack_from('<HHHH', b, 10)
        d['num_addresses'] = nb
        entries = []
        for i in range(na):
            dev, proc, cnt, aoff = struct.unpack_from('<8sHHH', b, 20 + 16 * i)
            addrs = []
            for k in range(cnt):
                port, = struct.unpack_from('<H', b, aoff + 8 * k + 4)
                addrs.append([ip(b[aoff + 8 * k:aoff + 8 * k + 4]), port])
            entries.append(dict(device_id=dev.hex(), process=proc, addresses=addrs))
        d['entries'] = entries
    return d


def enc_net_new(n):
    return (struct.pack('<IIH6sI', n['ifindex'], n.get('extra', 0), n['up'], bytes.fromhex(n['mac']), n['speed'])
            + socket.inet_aton(n['ip']) + socket.inet_aton(n['mask']) + socket.inet_aton(n['gw'])
            + socket.inet_aton(n['dns']))


def enc_net_old(n):
    return (b'\0' * 64 + struct.pack('<I6sHI', n['ifindex'], bytes.fromhex(n['mac']), n['up'], n['speed'])
            + socket.inet_aton(n['ip']) + socket.inet_aton(n['mask']))


def name(text, width):
    raw = text.encode('latin-1')[:width - 1]
    return raw + b'\0' * (width - len(raw))


def encode(d):
    vers, op, status, seq = d['vers'], d['opcode'], d.get('status', 0), d.get('seqnum', 0)
    body = b''
    if op == 0x0100 and status == 1:
        nets = d.get('networks', [])
        if vers < 0x1200:
            body = (b'\0\0' + name(d['device_name'], 32) + bytes.fromhex(d['device_id'])
                    + struct.pack('<HH', d['process'], len(nets)) + b''.join(enc_net_old(n) for n in nets))
        else:
            body = (struct.pack('<H', d.get('flags', 0)) + name(d['device_name'], 32) + name(d.get('domain', ''), 256)
                    + bytes.fromhex(d['device_id'])
                    + struct.pack('<HHHHII', d['process'], len(nets), 36, 324, d.get('server_version', 0),
                                  d.get('server_build', 0))
                    + b''.join(enc_net_new(n) for n in nets))
    elif op == 0x0500:
        nets = d['networks']
        if vers < 0x1200:
            body = struct.pack('<H', len(nets)) + b''.join(enc_net_old(n) for n in nets)
        else:
            body = struct.pack('<HHH', len(nets), 36, 16) + b''.join(enc_net_new(n) for n in nets)
    elif op in (0x0310, 0x0521):
        recs = d['records']
        if vers < 0x1100:
            body = struct.pack('<H', len(recs))
        else:
            body = struct.pack('<HHH', len(recs), d['direction'], 0)
        for r in recs:
            rec = (struct.pack('<HH', r['flags'], r['type']) + name(r['name'], 32) + bytes.fromhex(r['device_id'])
                   + struct.pack('<HH', r['process'], r['status']))
            if vers >= 0x1100:
                a = r.get('addresses', dict(count=0, valid=0, list=[['0.0.0.0', 0], ['0.0.0.0', 0]]))
                rec += struct.pack('<HBBHH', r['index'], r.get('avail', 0), r.get('active', 0), a['count'], a['valid'])
                for addr, port in a['list']:
                    rec += socket.inet_aton(addr) + struct.pack('<HH', port, 0)
            body += rec
    elif op in (0x0510, 0x0511):
        ebody = bytes.fromhex(d['e_body'])
        emsg = CONMON.pack(d['e_class'], d.get('e_size', 24 + len(ebody)), d.get('e_seqnum', 0), d.get('e_process', 0),
                           bytes.fromhex(d.get('e_source', '00' * 8)), bytes.fromhex(d['e_vendor'])) + ebody
        body = struct.pack('<HHH', d['type'], d['direction'], 0)
        if op == 0x0511:
            body += name(d['source'], 32)
        body += emsg
    elif op == 0x0520:
        entries = d['entries']
        nb = sum(len(e['addresses']) for e in entries)
        body = struct.pack('<HHHHH', d.get('type', 1), d['direction'], len(entries), nb, 0)
        aoff = 20 + 16 * len(entries)
        tail = b''
        for e in entries:
            body += bytes.fromhex(e['device_id']) + struct.pack('<HHHH', e['process'], len(e['addresses']), aoff, 0)
            for addr, port in e['addresses']:
                tail += socket.inet_aton(addr) + struct.pack('<HH', port, 0)
                aoff += 8
        body += tail
    elif op in (0x0501, 0x0200):
        body = name(d['device_name'], 32)
    elif op == 0x0502:
        body = name(d['domain'], 256)
    size = d.get('size', HDR.size + len(body))
    return HDR.pack(vers, size, seq, op, status) + body


def audinate(d):
    """An Audinate status body from its fields, big-endian, laid out by hand with struct."""
    vers, t = d['version'], d['type']
    head = struct.pack('>HHI', vers, t, 0)
    if t in (0x80, 0x82):
        vals = d.get('values', [])
        body = head + struct.pack('>HHIIHH', 24, len(vals), d['current'], d['second'], d['flag'], 0)
        body += b''.join(struct.pack('>I', v) for v in vals)
    elif t == 0x84:
        vals = d.get('values', [])
        body = head + struct.pack('>HHIIHHII', 48, len(vals), d['current'], d['second'], 0, 0, 1, 0) + b'\0' * 16
        body += b''.join(struct.pack('>I', v) for v in vals)
    elif t == 0x60:
        body = head + bytes(12) + name(d['platform'], 9)[:8]
        body += struct.pack('>I', d['capabilities']) + b'\0' * (200 - 32)
    elif t == 0xC0:
        body = head + b'\0' * 44 + name(d['manufacturer'], 128) + name(d['model'], 128) + b'\0' * 36
    elif t == 0x11:
        recs = d['interfaces']
        n = len(recs)
        body = head + struct.pack('>HH', n, 0)
        for r in recs:
            body += (struct.pack('>IH6s', r['speed'], r['flags'], bytes.fromhex(r['mac'])) + socket.inet_aton(r['ip'])
                     + socket.inet_aton(r['mask']) + socket.inet_aton(r['dns']) + socket.inet_aton(r['gw']))
        body += struct.pack('>HHHH', 24, 20 + 28 * n, d['device_flags'], 0) + b'\0' * (24 * n)
    elif t == 0x20:
        ports = d.get('ports', [])
        ext = 48 + 4 * len(d.get('list', []))
        body = head + struct.pack('>HH', d['lock'], d['detail']) + b'\0' * 32
        body += struct.pack('>HH', len(d.get('list', [])), ext if d.get('extension', True) else 0)
        body += b''.join(struct.pack('>I', v) for v in d.get('list', []))
        table = ext + 36 if ports else 0
        body += struct.pack('>HHIHH', 0, 0, 0, 0, 0) + b'\0' * 16
        body += struct.pack('>HHHH', d.get('mute', 0), 0, table, 1 if ports else 0)
        if ports:
            body += struct.pack('>HHHH', len(ports), 0, table + 8, 16)
            for st in ports:
                body += struct.pack('>HHBBBBIHH', 0, 0, 2, 0, 1, 0, 0, st, 0)
    elif t == 0x40:
        ifaces = d['interfaces']
        a = len(ifaces)
        rec = lambda c: struct.pack('>IIIIII', c[0], c[1], c[2], c[3], 0, c[4])
        if vers <= 0x0200:
            body = head + struct.pack('>HH', a, 0) + b''.join(rec(i[0]) for i in ifaces)
        else:
            lists_at = 10 + 2 * a
            lists_at += lists_at % 4
            lists = b''
            offsets = []
            for i in ifaces:
                offsets.append(lists_at + len(lists))
                lists += struct.pack('>H', len(i)) + b'\0\0' * len(i)
            recs_at = lists_at + len(lists)
            recs_at += recs_at % 4
            body = bytearray(head + struct.pack('>H', a) + b''.join(struct.pack('>H', o) for o in offsets))
            body += bytes(lists_at - len(body)) + lists
            body += bytes(recs_at - len(body))
            for n, i in enumerate(ifaces):
                for r, c in enumerate(i):
                    struct.pack_into('>H', body, offsets[n] + 2 + 2 * r, len(body))
                    body += rec(c)
            body = bytes(body)
    else:
        body = head
    return body


def main():
    mode = sys.argv[1]
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        if mode == 'serve':
            mode_here, line = line[0], line[2:]
        else:
            mode_here = mode[0]
        try:
            if mode_here == 'a':
                print(audinate(json.loads(line)).hex())
            elif mode_here == 'd':
                print(json.dumps(decode(bytes.fromhex(line)), sort_keys=True))
            else:
                print(encode(json.loads(line)).hex())
        except (ValueError, KeyError, struct.error) as e:
            # A reply for every line keeps the caller in step.
            print('!' + repr(e))
        sys.stdout.flush()


if __name__ == '__main__':
    main()
