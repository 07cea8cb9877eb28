#!/usr/bin/env python3
"""An independent reading and writing of the routing protocol's messages, for the tests.

decode: lines "<kind> <hex>", one JSON object per output line.
encode: one JSON object per input line ({"kind": ..., ...}), one hexadecimal
        message per output line.
serve:  lines "d <kind> <hex>" or "e <json>", answered as above, one at a time.

Written with struct from the message layouts alone (10-byte big-endian
header, body heap addressed by offsets from the first header byte); it
shares nothing with the library's C codec.
"""
import json
import struct
import sys

HDR = struct.Struct('>HHHHH')


def u8(b, o):
    return b[o]


def u16(b, o):
    return struct.unpack_from('>H', b, o)[0]


def u32(b, o):
    return struct.unpack_from('>I', b, o)[0]


def text(b, off):
    if off == 0:
        return None
    end = b.index(b'\0', off)
    return b[off:end].decode('latin-1')


def header(b):
    proto, length, seq, op, status = HDR.unpack_from(b, 0)
    return dict(protocol=proto, length=length, seqnum=seq, opcode=op, status=status)


def address(b, off):
    if off == 0:
        return None
    size, fam, port = struct.unpack_from('>BBH', b, off)
    if fam == 2:
        return dict(size=size, family=2, port=port, ip='.'.join(str(x) for x in b[off + 4:off + 8]))
    if fam == 6:
        return dict(size=size, family=6, port=port, ip=b[off + 4:off + 20].hex())
    return dict(size=size, family=fam)


def params(b, off):
    if off == 0:
        return None
    size, _, bits = struct.unpack_from('>BBH', b, off)
    p = dict(size=size, bits=bits)
    if bits & 1:
        p['a'] = b[off + 4:off + 8].hex()
    if bits & 2:
        p['b'] = struct.unpack_from('>Q', b, off + 8)[0]
    if bits & 4 and size >= 12:
        p['c'] = struct.unpack_from('>Q', b, off + 16)[0]
    if bits & 8 and size >= 14:
        p['d'] = u32(b, off + 24)
    return p


def entries(b, size):
    count = b[11]
    return [b[12 + i * size:12 + (i + 1) * size] for i in range(count)]


def d_ranges(b):
    return dict(room=b[10], ranges=[list(struct.unpack('>HH', e)) for e in entries(b, 4)])


CAPS = [('flags', 10, 0), ('tx_channels', 12, 0), ('rx_channels', 14, 0), ('word16', 16, 0),
        ('tx_flow_slots', 18, 0), ('rx_flow_slots', 20, 0), ('max_tx_flows', 22, 9728),
        ('max_rx_flows', 24, 9728), ('tx_labels', 26, 9728), ('word28', 28, 9728),
        ('max_interfaces', 30, 9728)]


def d_caps(b):
    h = header(b)
    out = {}
    for name, off, vers in CAPS:
        out[name] = u16(b, off) if h['protocol'] >= vers and off + 2 <= h['length'] else 0
    out['status_bits'] = u32(b, 32) if h['protocol'] >= 9987 and h['length'] >= 36 else 0
    out['error_flags_support'] = u16(b, 36) if h['protocol'] >= 10001 and h['length'] >= 38 else 0
    out['counter_kinds'] = u16(b, 38) if h['protocol'] >= 10001 and h['length'] >= 40 else 0
    return out


def d_props(b):
    out = []
    for e in entries(b, 4):
        pid, v = struct.unpack('>HH', e)
        if pid == 0x8021:
            out.append([pid, b[v:v + 16].split(b'\0')[0].decode('latin-1')])
        elif pid & 0x8000:
            assert v % 4 == 0
            out.append([pid, u32(b, v)])
        else:
            out.append([pid, v])
    return dict(room=b[10], props=out)


def d_prop_ids(b):
    return dict(ids=[u16(e, 0) for e in entries(b, 2)])


def d_txlabels(b):
    return dict(labels=[[u16(e, 0), u16(e, 2), text(b, u16(e, 4))] for e in entries(b, 6)])


def d_levels(b):
    return dict(levels=[list(struct.unpack('>HHH', e)) for e in entries(b, 6)])


def d_renames(b):
    return dict(renames=[[u16(e, 0), text(b, u16(e, 2))] for e in entries(b, 4)])


def d_subscriptions(b):
    return dict(room=b[10], subs=[[u16(e, 0), text(b, u16(e, 2)), text(b, u16(e, 4)), u16(e, 2), u16(e, 4)]
                                  for e in entries(b, 6)])


def txflow(b, off):
    assert off % 4 == 0
    fid, flags = struct.unpack_from('>HH', b, off)
    rate, enc = u32(b, off + 4), u16(b, off + 10)
    a, s = struct.unpack_from('>HH', b, off + 12)
    addrs = [address(b, u16(b, off + 16 + 2 * i)) for i in range(a)]
    slots = [u16(b, off + 16 + 2 * a + 2 * i) for i in range(s)]
    xo = u16(b, off + 16 + 2 * (a + s))
    f = dict(id=fid, flags=flags, rate=rate, encoding=enc, addresses=addrs, slots=slots)
    if xo:
        words = b[xo]
        x = dict(size=words, value2=u16(b, xo + 2), text1=text(b, u16(b, xo + 4)), text2=text(b, u16(b, xo + 6)),
                 value8=u16(b, xo + 8), name=text(b, u16(b, xo + 10)), latency=u32(b, xo + 12),
                 type=u16(b, xo + 16))
        if x['type'] == 3:
            x['params'] = params(b, u16(b, xo + 18))
        f['ext'] = x
    return f


def bitmap(b, off, w):
    if off == 0:
        return None
    assert off % 2 == 0
    chans = []
    for word in range(w):
        v = u16(b, off + 2 * word)
        for bit in range(16):
            if v & (1 << bit):
                chans.append(word * 16 + bit + 1)
    return chans


def rxflow(b, off):
    assert off % 4 == 0
    fid, flags = struct.unpack_from('>HH', b, off)
    rate, enc = u32(b, off + 4), u16(b, off + 10)
    a, s, w = struct.unpack_from('>HHH', b, off + 12)
    addrs = [address(b, u16(b, off + 18 + 2 * i)) for i in range(a)]
    slots = [bitmap(b, u16(b, off + 18 + 2 * a + 2 * i), w) for i in range(s)]
    xo = u16(b, off + 18 + 2 * (a + s))
    f = dict(id=fid, flags=flags, rate=rate, encoding=enc, words=w, addresses=addrs, slots=slots)
    if xo:
        assert xo % 4 == 0
        x = dict(value=u16(b, xo), mask=u16(b, xo + 2), size=b[xo + 4], latency=u32(b, xo + 8),
                 type=u16(b, xo + 12))
        if x['type'] == 3:
            x['params'] = params(b, u16(b, xo + 14))
        f['ext'] = x
    return f


def d_txflows(b):
    return dict(flows=[txflow(b, u16(e, 0)) for e in entries(b, 2)])


def d_rxflows(b):
    return dict(flows=[rxflow(b, u16(e, 0)) for e in entries(b, 2)])


def subrec(b, off):
    tid, nxt, n = struct.unpack_from('>HHH', b, off)
    subs = []
    for k in range(n):
        e = off + 8 + 8 * k
        subs.append([u16(b, e), b[e + 3], u16(b, e + 4), text(b, u16(b, e + 6))])
    return tid, nxt, subs


def d_templates(b):
    out = []
    off = u16(b, 12)
    while off:
        assert off % 4 == 0 and b[off] == 44
        t = dict(id=u16(b, off + 2), options=u32(b, off + 8), mode=u32(b, off + 12), name=text(b, u16(b, off + 16)),
                 text3=text(b, u16(b, off + 18)), text2=text(b, u16(b, off + 20)), slots=u16(b, off + 22),
                 rate=u32(b, off + 24), encoding=u16(b, off + 30), latency=u32(b, off + 32),
                 v36=u16(b, off + 36), v38=u16(b, off + 38), b41=b[off + 41])
        ao = u16(b, off + 42)
        if ao:
            n = b[ao + 1]
            t['addresses'] = [[b[ao + 2 + 4 * i], address(b, u16(b, ao + 4 + 4 * i))] for i in range(n)]
        so = u16(b, off + 6)
        if so:
            t['subs'] = subrec(b, so)[2]
        out.append(t)
        off = u16(b, off + 4)
    loose = []
    off = u16(b, 14)
    while off:
        tid, nxt, subs = subrec(b, off)
        loose.append(dict(id=tid, subs=subs))
        off = nxt
    return dict(room=b[10], templates=out, loose=loose)


def d_devinfo(b):
    no, vo = u16(b, 12), u16(b, 14)
    names = dict(size=b[no], name=text(b, u16(b, no + 2)), second=text(b, u16(b, no + 4)),
                 third=text(b, u16(b, no + 6)), flag=u16(b, no + 8))
    return dict(names_at=no, version_at=vo, names=names, software=u32(b, vo + 4), arcp=u16(b, vo + 8),
                value10=u16(b, vo + 10), text16=text(b, u16(b, 16)), text18=text(b, u16(b, 18)),
                text28=text(b, u16(b, 28)))


def d_stats_query(b):
    return dict(words=[u16(b, 10), u16(b, 12), u16(b, 14)])


def d_name(b):
    return dict(name=text(b, 10))


DECODERS = dict(ranges=d_ranges, caps=d_caps, props=d_props, prop_ids=d_prop_ids, txlabels=d_txlabels,
                levels=d_levels, renames=d_renames, subscriptions=d_subscriptions, txflows=d_txflows,
                rxflows=d_rxflows, templates=d_templates, devinfo=d_devinfo, stats_query=d_stats_query,
                name=d_name, header=lambda b: {})


def decode(kind, b):
    out = header(b)
    assert out['length'] == len(b), 'length field %d, message %d' % (out['length'], len(b))
    out.update(DECODERS[kind](b))
    return out


# ---- Encoding answers ----

class Heap:
    """A message under construction: fixed part first, heap appended."""

    def __init__(self, fixed):
        self.b = bytearray(fixed)

    def put(self, data, align=1):
        while len(self.b) % align:
            self.b.append(0)
        off = len(self.b)
        self.b += data
        return off

    def text(self, t):
        return 0 if t is None else self.put(t.encode('latin-1') + b'\0')

    def u16(self, off, v):
        struct.pack_into('>H', self.b, off, v)

    def finish(self, j, opcode):
        struct.pack_into('>HHHHH', self.b, 0, j.get('protocol', 10013), j.get('length', len(self.b)),
                         j.get('seqnum', 1), j.get('opcode', opcode), j.get('status', 1))
        return bytes(self.b)


def fmt_record(h, f):
    encs = f.get('encodings', [])
    n = f.get('slots', len(encs))
    rec = struct.pack('>IBB', f['rate'], n, f.get('used', len(encs)))
    rec += b''.join(struct.pack('>H', e) for e in (encs + [0] * n)[:n])
    rec += struct.pack('>BBHHH', f.get('trailer', 4), 0, f.get('encoding', 0), f.get('v2', 0), f.get('v3', 0))
    return h.put(rec, 4)


def e_caps(j):
    h = Heap(44)
    vals = [j.get(name, 0) for name, _, _ in CAPS]
    struct.pack_into('>11H', h.b, 10, *vals)
    struct.pack_into('>IHH', h.b, 32, j.get('status_bits', 0), j.get('error_flags_support', 0),
                     j.get('counter_kinds', 0))
    if 'cut' in j:
        h.b = h.b[:j['cut']]
    return h.finish(j, 0x1000)


def e_txchannels(j):
    chans = j['channels']
    h = Heap(12 + 8 * len(chans))
    h.b[10] = h.b[11] = len(chans)
    for i, c in enumerate(chans):
        fo = fmt_record(h, c['format']) if 'format' in c else 0
        no = h.text(c.get('name'))
        struct.pack_into('>HHHH', h.b, 12 + 8 * i, c['id'], c.get('flags', 0), fo, no)
    return h.finish(j, 0x2000)


def e_rxchannels(j):
    chans = j['channels']
    h = Heap(12 + 20 * len(chans))
    h.b[10] = h.b[11] = len(chans)
    for i, c in enumerate(chans):
        fo = fmt_record(h, c['format']) if 'format' in c else 0
        sc, sd, no = h.text(c.get('sub_channel')), h.text(c.get('sub_device')), h.text(c.get('name'))
        lo = 0
        if 'latency' in c:
            lo = h.put(struct.pack('>BBH', c.get('latency_words', 2), 1, c['latency']), 2)
        struct.pack_into('>HHHHHHBBHHH', h.b, 12 + 20 * i, c['id'], c.get('flags', 0), fo, sc, sd, no,
                         c.get('valid', 0), c.get('ifflags', 0), c.get('status', 0), 0, lo)
    return h.finish(j, 0x3000)


def e_txlabels(j):
    labels = j['labels']
    h = Heap(12 + 6 * len(labels))
    h.b[10] = h.b[11] = len(labels)
    for i, (slot, chan, name) in enumerate(labels):
        struct.pack_into('>HHH', h.b, 12 + 6 * i, slot, chan, h.text(name))
    if j.get('unterminated'):
        # The last label's text loses its terminator: the message ends inside it.
        h.b = h.b[:-1]
    return h.finish(j, 0x2010)


def addr_record(h, a):
    if a is None:
        return 0
    ip = bytes(int(x) for x in a['ip'].split('.'))
    return h.put(struct.pack('>BBH', 8, 2, a.get('port', 0)) + ip, 4)


def params_record(h, p):
    words = 14 if p.get('bits', 0) & 0xC else 8
    rec = bytearray(words * 2)
    struct.pack_into('>BBH', rec, 0, words, 0, p.get('bits', 0))
    rec[4:8] = bytes.fromhex(p.get('a', '00000000'))
    struct.pack_into('>Q', rec, 8, p.get('b', 0))
    if words == 14:
        struct.pack_into('>QI', rec, 16, p.get('c', 0), p.get('d', 0))
    return h.put(bytes(rec), 4)


def e_txflows(j):
    flows = j['flows']
    h = Heap(12 + 2 * len(flows))
    h.b[10] = h.b[11] = len(flows)
    for i, f in enumerate(flows):
        a, s = len(f.get('addresses', [])), len(f.get('slots', []))
        ro = h.put(bytes(18 + 2 * (a + s)), 4)
        h.u16(12 + 2 * i, ro)
        struct.pack_into('>HHIHHHH', h.b, ro, f['id'], f.get('flags', 0), f.get('rate', 0), 0,
                         f.get('encoding', 0), a, f.get('declared_slots', s))
        for k, ad in enumerate(f.get('addresses', [])):
            h.u16(ro + 16 + 2 * k, addr_record(h, ad))
        for k, ch in enumerate(f.get('slots', [])):
            h.u16(ro + 16 + 2 * a + 2 * k, ch)
        x = f.get('ext')
        if x:
            xo = h.put(bytes(2 * x.get('size', 10)), 4)
            h.b[xo] = x.get('size', 10)
            ext = [(2, x.get('value2', 0)), (4, h.text(x.get('text1'))), (6, h.text(x.get('text2'))),
                   (8, x.get('value8', 0)), (10, h.text(x.get('name')))]
            for o, v in ext:
                if o + 2 <= 2 * h.b[xo]:
                    h.u16(xo + o, v)
            if 2 * h.b[xo] >= 16:
                struct.pack_into('>I', h.b, xo + 12, x.get('latency', 0))
            if 2 * h.b[xo] >= 20:
                h.u16(xo + 16, x.get('type', 1))
                if 'params' in x:
                    h.u16(xo + 18, params_record(h, x['params']))
            h.u16(ro + 16 + 2 * (a + s), xo)
    return h.finish(j, 0x2200)


def e_rxflows(j):
    flows = j['flows']
    h = Heap(12 + 2 * len(flows))
    h.b[10] = h.b[11] = len(flows)
    for i, f in enumerate(flows):
        a, s, w = len(f.get('addresses', [])), len(f.get('slots', [])), f['words']
        ro = h.put(bytes(20 + 2 * (a + s)), 4)
        h.u16(12 + 2 * i, ro)
        struct.pack_into('>HHIHHHHH', h.b, ro, f['id'], f.get('flags', 0), f.get('rate', 0), 0,
                         f.get('encoding', 0), a, s, w)
        for k, ad in enumerate(f.get('addresses', [])):
            h.u16(ro + 18 + 2 * k, addr_record(h, ad))
        for k, chans in enumerate(f.get('slots', [])):
            words = [0] * w
            for c in chans:
                words[(c - 1) // 16] |= 1 << ((c - 1) % 16)
            bo = h.put(b''.join(struct.pack('>H', v) for v in words), 2)
            h.u16(ro + 18 + 2 * a + 2 * k, bo)
        x = f.get('ext')
        if x:
            xo = h.put(bytes(16), 4)
            struct.pack_into('>HHBBHIHH', h.b, xo, x.get('value', 0), x.get('mask', 0), 8, 0, 0,
                             x.get('latency', 0), x.get('type', 1), 0)
            if 'params' in x:
                h.u16(xo + 14, params_record(h, x['params']))
            h.u16(ro + 18 + 2 * (a + s), xo)
    return h.finish(j, 0x3200)


def e_stats(j):
    h = Heap(28)
    vals = j['values']
    width = 2 if j['opcode'] == 0x4000 else 4
    vo = h.put(b''.join(struct.pack('>H' if width == 2 else '>I', v) for v in vals), 2)
    struct.pack_into('>HHHHHII', h.b, 10, vo, 0, j.get('ok', 1), j['flows'], j['per_flow'], j.get('v20', 0),
                     j.get('v24', 0))
    return h.finish(j, j['opcode'])


def e_templates(j):
    h = Heap(18)
    h.b[10] = 8
    for t in j['templates']:
        ro = h.put(bytes(44), 4)
        h.b[ro] = 44
        struct.pack_into('>HHHII', h.b, ro + 2, t['id'], u16(h.b, 12), 0, t.get('options', 0), t.get('mode', 0))
        struct.pack_into('>HHHH', h.b, ro + 16, h.text(t.get('name')), h.text(t.get('text3')),
                         h.text(t.get('text2')), t.get('slots', 0))
        struct.pack_into('>IHHIHHBB', h.b, ro + 24, t.get('rate', 0), 0, t.get('encoding', 0),
                         t.get('latency', 0), t.get('v36', 0), t.get('v38', 0), 0, t.get('b41', 0))
        if 'addresses' in t:
            lst = bytearray(2 + 4 * len(t['addresses']))
            lst[1] = len(t['addresses'])
            lo = h.put(bytes(lst), 2)
            for i, (active, ad) in enumerate(t['addresses']):
                h.b[lo + 2 + 4 * i] = active
                h.u16(lo + 4 + 4 * i, addr_record(h, ad))
            h.u16(ro + 42, lo)
        h.u16(12, ro)
    return h.finish(j, 0x3240)


ENCODERS = dict(txlabels=e_txlabels, caps=e_caps, txchannels=e_txchannels, rxchannels=e_rxchannels, txflows=e_txflows,
                rxflows=e_rxflows, stats=e_stats, templates=e_templates)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else 'decode'
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            if mode == 'serve':
                op, line = line.split(' ', 1)
            else:
                op = 'd' if mode == 'decode' else 'e'
            if op == 'd':
                kind, hx = line.split(' ', 1)
                print(json.dumps(decode(kind, bytes.fromhex(hx)), sort_keys=True))
            else:
                j = json.loads(line)
                print(ENCODERS[j['kind']](j).hex())
        except Exception as e:  # one answer per line, even for a bad one
            print(json.dumps(dict(error='%s: %s' % (type(e).__name__, e))))
        sys.stdout.flush()


if __name__ == '__main__':
    main()
