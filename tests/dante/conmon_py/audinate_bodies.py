#!/usr/bin/env python3
"""An independent reading of the Audinate bodies, for the tests.

serve: one request per input line, one answer per output line:
  "s <json>"  writes a body of a given shape (big-endian), as hex;
  "d <hex>"   reads every field of the body's type, as one JSON object:
              a number, a hex string (opaque bytes), a text, null (absent),
              or "TRUNCATED" / "INVALIDDATA"; fields of records are lists,
              one entry per record the body states.

Written with struct from the body layouts alone; it shares nothing with the
library's C codec.
"""
import json
import struct
import sys

HDR = 8
ALL = (0, 0xFFFF, 0)


def frm(v, d=0):
    return (v, 0xFFFF, d)


class Miss(Exception):
    def __init__(self, why):
        super().__init__(why)
        self.why = why


TRUNC, INVALID, ABSENT = 'TRUNCATED', 'INVALIDDATA', None


def u16(b, at):
    return struct.unpack_from('>H', b, at)[0]


def fits(limit, off, width):
    return 0 <= off and off + width <= limit


def offset_at(b, limit, at):
    """A 16-bit offset from the body's start."""
    if not fits(limit, at, 2):
        raise Miss(TRUNC)
    off = u16(b, at)
    if off == 0:
        raise Miss(ABSENT)
    if off < HDR:
        raise Miss(INVALID)
    if off >= len(b):
        raise Miss(TRUNC)
    return off


# Shared layouts: the encoding status reads as the sample-rate status, 0x27
# as 0x26.
ALIAS = {0x82: 0x80, 0x27: 0x26}

# name: (kind, place, offset, stride, width, mask, gate). place is "body", a
# part ("clock_ext", "ports", "ifstats_ext") or a record list; stride moves
# the offset by that much times the count at 8.
FIELDS = {
    0x11: {
        'count': ('u', 'body', 8, 0, 2, 0, ALL),
        'value_10': ('u', 'body', 10, 0, 2, 0, frm(0x0201)),
        'extension_size': ('u', 'body', 12, 28, 2, 0, ALL),
        'extension_offset': ('u', 'body', 14, 28, 2, 0, ALL),
        'device_flags': ('u', 'body', 16, 28, 2, 0, frm(0x0602)),
        'link_speed': ('u', 'interfaces', 0, 0, 4, 0, ALL),
        'flags': ('u', 'interfaces', 4, 0, 2, 0, ALL),
        'mac': ('b', 'interfaces', 6, 0, 6, 0, ALL),
        'address': ('u', 'interfaces', 12, 0, 4, 0, ALL),
        'netmask': ('u', 'interfaces', 16, 0, 4, 0, ALL),
        'dns_server': ('u', 'interfaces', 20, 0, 4, 0, ALL),
        'gateway': ('u', 'interfaces', 24, 0, 4, 0, ALL),
        'x_flags': ('u', 'if_ext', 0, 0, 2, 0, ALL),
        'x_valid': ('u', 'if_ext', 0, 0, 2, 0x0004, frm(0x0600)),
        'x_value_2': ('u', 'if_ext', 2, 0, 2, 0, ALL),
        'x_value_4': ('u', 'if_ext', 4, 0, 4, 0, ALL),
        'x_value_8': ('u', 'if_ext', 8, 0, 4, 0, ALL),
        'x_value_12': ('u', 'if_ext', 12, 0, 4, 0, ALL),
        'x_value_16': ('u', 'if_ext', 16, 0, 4, 0, ALL),
        'x_text_a': ('ta', 'if_ext', 20, 0, 2, 0, frm(0x070B)),
        'x_text_b': ('ta', 'if_ext', 22, 0, 2, 0, frm(0x070B)),
    },
    0x20: {
        'lock': ('u', 'body', 8, 0, 2, 0, ALL),
        'detail': ('u', 'body', 10, 0, 2, 0, ALL),
        'sub_20': ('b', 'body', 20, 0, 8, 0, frm(0x0200)),
        'sub_28': ('b', 'body', 28, 0, 8, 0, frm(0x0200)),
        'sub_36': ('b', 'body', 36, 0, 8, 0, frm(0x0200)),
        'list_count': ('u', 'body', 44, 0, 2, 0, ALL),
        'extension_offset': ('u', 'body', 46, 0, 2, 0, ALL),
        'list_value': ('u', 'clock_values', 0, 0, 4, 0, ALL),
        'x_value_0': ('u', 'clock_ext', 0, 0, 2, 0, ALL),
        'x_value_2': ('u', 'clock_ext', 2, 0, 2, 0, ALL),
        'x_value_4': ('u', 'clock_ext', 4, 0, 4, 0, ALL),
        'x_flags': ('u', 'clock_ext', 10, 0, 2, 0, ALL),
        'x_flag_0': ('u', 'clock_ext', 10, 0, 2, 0x1, (0x0603, 0x071E, 0)),
        'x_flag_1': ('u', 'clock_ext', 10, 0, 2, 0x2, frm(0x060B, 1)),
        'x_flag_2': ('u', 'clock_ext', 10, 0, 2, 0x4, frm(0x0717)),
        'x_text': ('t', 'clock_ext', 12, 0, 16, 0, ALL),
        'mute': ('u', 'clock_ext', 28, 0, 2, 0, frm(0x0704)),
        'x_value_30': ('u', 'clock_ext', 30, 0, 2, 0, frm(0x0705)),
        'port_table': ('u', 'clock_ext', 32, 0, 2, 0, frm(0x071C)),
        'port_table_present': ('u', 'clock_ext', 34, 0, 2, 0, frm(0x071C)),
        'port_count': ('u', 'ports', 0, 0, 2, 0, ALL),
        'ports_value_2': ('u', 'ports', 2, 0, 2, 0, ALL),
        'ports_offset': ('u', 'ports', 4, 0, 2, 0, ALL),
        'ports_record_size': ('u', 'ports', 6, 0, 2, 0, ALL),
        'port_value_0': ('u', 'clock_ports', 0, 0, 2, 0, ALL),
        'port_value_2': ('u', 'clock_ports', 2, 0, 2, 0, ALL),
        'port_byte_4': ('u', 'clock_ports', 4, 0, 1, 0, ALL),
        'port_byte_5': ('u', 'clock_ports', 5, 0, 1, 0, ALL),
        'port_byte_6': ('u', 'clock_ports', 6, 0, 1, 0, ALL),
        'port_value_8': ('u', 'clock_ports', 8, 0, 4, 0, ALL),
        'port_clock_state': ('u', 'clock_ports', 12, 0, 2, 0, ALL),
    },
    0x40: {
        'x_length': ('u', 'ifstats_ext', 0, 0, 2, 0, ALL),
        'x_value_16': ('u', 'ifstats_ext', 16, 0, 4, 0, ALL),
    },
    0x80: {
        'list_offset': ('u', 'body', 8, 0, 2, 0, ALL),
        'list_count': ('u', 'body', 10, 0, 2, 0, ALL),
        'current': ('u', 'body', 12, 0, 4, 0, ALL),
        'second': ('u', 'body', 16, 0, 4, 0, ALL),
        'value_20': ('u', 'body', 20, 0, 2, 0, frm(0x0501, 1)),
        'list_value': ('u', 'srate_values', 0, 0, 4, 0, ALL),
    },
    0x84: {
        'list_offset': ('u', 'body', 8, 0, 2, 0, ALL),
        'list_count': ('u', 'body', 10, 0, 2, 0, ALL),
        'current': ('u', 'body', 12, 0, 4, 0, ALL),
        'second': ('u', 'body', 16, 0, 4, 0, ALL),
        'value_20': ('u', 'body', 20, 0, 2, 0, ALL),
        'value_24': ('u', 'body', 24, 0, 4, 0, frm(0x070F)),
        'value_28': ('u', 'body', 28, 0, 4, 0, frm(0x070F)),
        'text': ('t', 'body', 32, 0, 16, 0, frm(0x0711)),
        'list_value': ('u', 'pullup_values', 0, 0, 4, 0, ALL),
    },
    0xC0: {
        'id_a': ('b', 'body', 8, 0, 8, 0, ALL),
        'id_b': ('b', 'body', 16, 0, 8, 0, ALL),
        'id_c': ('b', 'body', 24, 0, 8, 0, ALL),
        'version_a': ('u', 'body', 32, 0, 4, 0, ALL),
        'version_b': ('u', 'body', 36, 0, 4, 0, ALL),
        'value_40': ('u', 'body', 40, 0, 4, 0, frm(0x0606)),
        'build_a': ('u', 'body', 44, 0, 4, 0, frm(0x0701)),
        'build_b': ('u', 'body', 48, 0, 4, 0, frm(0x0701)),
        'manufacturer': ('t', 'body', 52, 0, 128, 0, frm(0x0701)),
        'model': ('t', 'body', 180, 0, 128, 0, frm(0x0701)),
        'value_308': ('u', 'body', 308, 0, 4, 0, frm(0x0704)),
        'text_312': ('t', 'body', 312, 0, 32, 0, frm(0x0712)),
    },
    0x60: {
        'version_a': ('u', 'body', 8, 0, 4, 0, ALL),
        'version_b': ('u', 'body', 12, 0, 4, 0, ALL),
        'platform': ('b', 'body', 20, 0, 8, 0, ALL),
        'capabilities': ('u', 'body', 28, 0, 4, 0, frm(0x0200)),
        'value_32': ('u', 'body', 32, 0, 4, 0, frm(0x0200)),
        'value_36': ('u', 'body', 36, 0, 4, 0, frm(0x0704)),
        'build_a': ('u', 'body', 40, 0, 4, 0, frm(0x0701)),
        'build_b': ('u', 'body', 44, 0, 4, 0, frm(0x0701)),
        'value_48': ('u', 'body', 48, 0, 4, 0, frm(0x0704)),
        'value_52': ('u', 'body', 52, 0, 4, 0, frm(0x0707, 1)),
        'value_58': ('u', 'body', 58, 0, 2, 0, frm(0x0709)),
        'value_60': ('u', 'body', 60, 0, 4, 0, frm(0x070A)),
        'text_64': ('t', 'body', 64, 0, 128, 0, frm(0x070C)),
        'value_192': ('u', 'body', 192, 0, 4, 0, frm(0x0717)),
        'value_196': ('u', 'body', 196, 0, 4, 0, frm(0x071E)),
    },
    0x24: {
        'count': ('u', 'body', 8, 0, 2, 0, ALL),
        'record_size': ('u', 'body', 10, 0, 2, 0, ALL),
        'value_0': ('u', 'r24', 0, 0, 4, 0, ALL),
        'value_4': ('u', 'r24', 4, 0, 4, 0, ALL),
    },
    0x26: {
        'total_size': ('u', 'body', 8, 0, 2, 0, ALL),
        'count': ('u', 'body', 10, 0, 2, 0, ALL),
        'record_offset': ('u', 'body', 12, 0, 2, 0, ALL),
        'record_size': ('u', 'body', 14, 0, 2, 0, ALL),
        'record': ('b', 'r26', 0, 0, 10, 0, ALL),
    },
    0x71: {
        'value_8': ('u', 'body', 8, 0, 4, 0, ALL),
        'value_12': ('u', 'body', 12, 0, 4, 0, ALL),
        'text': ('t', 'body', 16, 0, 64, 0, ALL),
        'value_80': ('u', 'body', 80, 0, 2, 0, ALL),
    },
    0xF0: {
        'record': ('b', 'f0_records', 0, 0, 12, 0, ALL),
        'value': ('u', 'f0_values', 0, 0, 4, 0, ALL),
        'byte_a': ('u', 'f0_a', 0, 0, 1, 0, ALL),
        'byte_b': ('u', 'f0_b', 0, 0, 1, 0, ALL),
        'byte_c': ('u', 'f0_c', 0, 0, 1, 0, ALL),
    },
}

# name: (part, count at, first record (int: fixed, from the part; tuple:
# the 16-bit field at that place gives it), record size (int or tuple),
# stride)
LISTS = {
    'interfaces': ('body', 8, 12, 28, 0),
    'if_ext': ('body', 8, ('f', 14), ('f', 12), 28),
    'clock_values': ('body', 44, 48, 4, 0),
    'clock_ports': ('ports', 0, ('f', 4), 16, 0),
    'srate_values': ('body', 10, ('f', 8), 4, 0),
    'pullup_values': ('body', 10, ('f', 8), 4, 0),
    'r24': ('body', 8, 16, ('f', 10), 0),
    'r26': ('body', 10, ('f', 12), ('f', 14), 0),
    'f0_records': ('body', 8, ('f', 10), 12, 0),
    'f0_values': ('body', 12, ('f', 14), 4, 0),
    'f0_a': ('body', 16, ('f', 18), 1, 0),
    'f0_b': ('body', 20, ('f', 22), 1, 0),
    'f0_c': ('body', 24, ('f', 26), 1, 0),
}


def part(b, name):
    """(start, limit) of a part of the body."""
    vers = u16(b, 0)
    if name == 'body':
        return 0, len(b)
    if name == 'clock_ext':
        if vers < 0x0400:
            raise Miss(ABSENT)
        return offset_at(b, len(b), 46), len(b)
    if name == 'ports':
        ext, _ = part(b, 'clock_ext')
        if vers < 0x071C:
            raise Miss(ABSENT)
        if not fits(len(b), ext + 32, 4):
            raise Miss(TRUNC)
        if u16(b, ext + 34) == 0:
            raise Miss(ABSENT)
        return offset_at(b, len(b), ext + 32), len(b)
    if name == 'ifstats_ext':
        if vers < 0x0713:
            raise Miss(ABSENT)
        if not fits(len(b), 8, 2):
            raise Miss(TRUNC)
        start = offset_at(b, len(b), 10 + 2 * u16(b, 8))
        if not fits(len(b), start, 2):
            raise Miss(TRUNC)
        n = u16(b, start)
        if not fits(len(b), start, n):
            raise Miss(TRUNC)
        return start, start + n
    raise ValueError(name)


def moved(b, stride):
    if not stride:
        return 0
    if not fits(len(b), 8, 2):
        raise Miss(TRUNC)
    return stride * u16(b, 8)


def list_count(b, name):
    where, count_at = LISTS[name][0], LISTS[name][1]
    start, limit = part(b, where)
    if not fits(limit, start + count_at, 2):
        raise Miss(TRUNC)
    return u16(b, start + count_at)


def record(b, name, i):
    where, count_at, first, size, stride = LISTS[name]
    start, limit = part(b, where)
    if not fits(limit, start + count_at, 2):
        raise Miss(TRUNC)
    if i >= u16(b, start + count_at):
        raise Miss(ABSENT)
    m = moved(b, stride)
    if isinstance(first, tuple):
        try:
            first = offset_at(b, limit, start + first[1] + m)
        except Miss as e:
            raise Miss(INVALID if e.why is ABSENT else e.why)
    else:
        first += start
    if isinstance(size, tuple):
        if not fits(limit, start + size[1] + m, 2):
            raise Miss(TRUNC)
        size = u16(b, start + size[1] + m)
        if size == 0:
            raise Miss(INVALID)
    at = first + size * i
    if not fits(len(b), at, size):
        raise Miss(TRUNC)
    return at, at + size


def read(b, field, i):
    kind, where, off, stride, width, mask, (since, until, fallback) = field
    vers = u16(b, 0)
    if vers < since or vers > until:
        return None if kind in ('t', 'ta', 'b') else fallback
    try:
        start, limit = record(b, where, i) if where in LISTS else part(b, where)
        at = start + off + moved(b, stride)
        if not fits(limit, at, width):
            raise Miss(TRUNC)
        raw = b[at:at + width]
        if kind == 'u':
            v = int.from_bytes(raw, 'big')
            return (1 if v & mask else 0) if mask else v
        if kind == 'b':
            return raw.hex()
        if kind == 't':
            text = raw.split(b'\0', 1)[0]
            return text.decode('latin-1') if text else None
        # A text placed elsewhere: its NUL must come before the body's end.
        toff = offset_at(b, len(b), at)
        end = b.find(b'\0', toff)
        if end < 0:
            raise Miss(TRUNC)
        return b[toff:end].decode('latin-1')
    except Miss as e:
        if e.why is ABSENT and kind == 'u':
            return None
        return e.why


def decode(b):
    if len(b) < HDR:
        return {'error': INVALID}
    t = ALIAS.get(u16(b, 2), u16(b, 2))
    out = {}
    for name, field in FIELDS.get(t, {}).items():
        where = field[1]
        if where in LISTS:
            try:
                n = list_count(b, where)
            except Miss:
                n = 0
            out[name] = [read(b, field, i) for i in range(min(n, 40))]
        else:
            out[name] = read(b, field, 0)
    return out


# ---- Bodies of a given shape ----------------------------------------------

def pattern(n, seed):
    """Bytes that differ from their neighbours, so that a field read at the
    wrong place shows."""
    return bytearray(((i * 37 + seed) * 11 + (i >> 3)) & 0xFF for i in range(n))


def put16(b, at, v):
    struct.pack_into('>H', b, at, v)


def put_text(b, at, width, text):
    raw = text.encode('latin-1')[:width - 1]
    b[at:at + width] = raw + b'\0' * (width - len(raw))


def shape(d):
    t, vers, seed = d['type'], d['version'], d.get('seed', 1)
    if t == 0x11:
        n = d['count']
        texts = b'eth0\0secondary\0'
        size = 20 + 52 * n
        b = pattern(size, seed) + texts
        put16(b, 8, n)
        put16(b, 12 + 28 * n, 24)
        put16(b, 14 + 28 * n, 20 + 28 * n)
        for i in range(n):
            x = 20 + 28 * n + 24 * i
            put16(b, x + 20, size)
            put16(b, x + 22, size + 5 if i == 0 else 0)
    elif t == 0x20:
        c, ports = d['list'], d.get('ports', 0)
        ext = 48 + 4 * c
        table = ext + 36
        size = table + 8 + 16 * ports
        b = pattern(size, seed)
        put16(b, 44, c)
        put16(b, 46, ext if d.get('extension', True) else 0)
        put_text(b, ext + 12, 16, d.get('text', 'grandmaster'))
        put16(b, ext + 32, table)
        put16(b, ext + 34, 1 if ports else 0)
        put16(b, table, ports)
        put16(b, table + 4, table + 8)
        for p in range(ports):
            r = table + 8 + 16 * p
            b[r + 4], b[r + 6] = (2, 1) if p == d.get('chosen', -1) else (1, 0)
    elif t == 0x40:
        a = d['count']
        ext_at = 10 + 2 * a
        lists = (ext_at + 2 + 3) // 4 * 4
        recs = lists + 4 * a
        block = recs + 24 * a
        size = block + d.get('block', 24)
        b = pattern(size, seed)
        put16(b, 8, a)
        for i in range(a):
            put16(b, 10 + 2 * i, lists + 4 * i)
            put16(b, lists + 4 * i, 1)
            put16(b, lists + 4 * i + 2, recs + 24 * i)
        put16(b, ext_at, block)
        put16(b, block, d.get('block', 24))
    elif t in (0x80, 0x82, 0x84):
        c = d['count']
        first = 48 if t == 0x84 else 24
        b = pattern(first + 4 * c, seed)
        put16(b, 8, first)
        put16(b, 10, c)
        if t == 0x84:
            put_text(b, 32, 16, d.get('text', 'pull-up'))
    elif t == 0xC0:
        b = pattern(344, seed)
        put_text(b, 52, 128, d.get('manufacturer', 'Maker'))
        put_text(b, 180, 128, d.get('model', 'Stage Box 16'))
        put_text(b, 312, 32, d.get('text', 'variant'))
    elif t == 0x60:
        b = pattern(200, seed)
        b[20:28] = d.get('platform', 'PCIe').encode().ljust(8, b'\0')
        put_text(b, 64, 128, d.get('text', 'firmware'))
    elif t == 0x24:
        c = d['count']
        b = pattern(16 + 8 * c, seed)
        put16(b, 8, c)
        put16(b, 10, 8)
    elif t in (0x26, 0x27):
        c = d['count']
        size = 16 + 10 * c
        b = pattern(size, seed)
        put16(b, 8, size)
        put16(b, 10, c)
        put16(b, 12, 16)
        put16(b, 14, 10)
    elif t == 0x71:
        b = pattern(84, seed)
        put_text(b, 16, 64, d.get('text', 'label'))
    elif t == 0xF0:
        return f0(d, vers)
    else:
        raise ValueError('no shape for type %#x' % t)
    b[0:8] = struct.pack('>HHI', vers, t, 0)
    for at, width, value in d.get('poke', []):
        b[at:at + width] = value.to_bytes(width, 'big')
    return bytes(b)


def f0(d, vers):
    """Five parts after a 28-byte head, each on a 4-byte boundary, byte
    arrays padded to whole words."""
    recs = bytes.fromhex(d.get('records', ''))
    vals = d.get('values', [])
    arrays = [bytes.fromhex(x) for x in d.get('bytes', ['', '', ''])]
    head = bytearray(struct.pack('>HHI', vers, 0xF0, 0) + bytes(20))
    tail = bytearray()
    parts = [(len(recs) // 12, recs), (len(vals), b''.join(struct.pack('>I', v) for v in vals))]
    parts += [(len(a), a + b'\0' * (-len(a) % 4)) for a in arrays]
    for k, (count, raw) in enumerate(parts):
        struct.pack_into('>HH', head, 8 + 4 * k, count, 28 + len(tail) if raw else 0)
        tail += raw
    return bytes(head + tail)


def build(d):
    """Bodies the library's builders write, from their inputs."""
    t, word = d['type'], d.get('word', 0)
    if d.get('what') == 'clocking':
        vals = d['values']
        ext = 48 + 4 * len(vals)
        b = bytearray(struct.pack('>HHIHH', 0x071F, 0x20, 0, d['lock'], d['detail']) + bytes(32))
        b += struct.pack('>HH', len(vals), ext if d['extension'] else 0)
        b += b''.join(struct.pack('>I', v) for v in vals)
        if d['extension']:
            b += bytes(28) + struct.pack('>HH', d['mute'], 0)
        return bytes(b)
    if d.get('what') == 'f0':
        return f0(d, 0x071F)
    if d.get('what') == 'devices':
        # Records first (four offsets each), then per record: name, domain,
        # instance id (2-aligned), address (4-aligned).
        recs = d['records']
        b = bytearray(struct.pack('>HHI', 0x071F, t, 0) + bytes(8))
        first = 16
        b += bytes(8 * len(recs))
        for i, r in enumerate(recs):
            at = first + 8 * i
            name = r['name'].encode() + b'\0'
            struct.pack_into('>H', b, at, len(b))
            b += name
            if r.get('domain') is not None:
                struct.pack_into('>H', b, at + 2, len(b))
                b += r['domain'].encode() + b'\0'
            b += bytes(-len(b) % 2)
            struct.pack_into('>H', b, at + 4, len(b))
            b += bytes.fromhex(r['device_id']) + struct.pack('>H', r['process'])
            b += bytes(-len(b) % 4)
            struct.pack_into('>H', b, at + 6, len(b))
            b += bytes(int(x) for x in r['ip'].split('.')) + struct.pack('>HH', r['port'], 0)
        struct.pack_into('>HHHH', b, 8, len(b), len(recs), first if recs else 0, 8)
        return bytes(b)
    if d.get('what') == 'optional':
        # 44-byte head; address record (24 bytes, 4-aligned) then its name,
        # then the 16-byte endpoint block.
        b = bytearray(struct.pack('>HHI', 0x071F, t, 0) + bytes(36))
        flags = 0
        a = d.get('address')
        if a:
            flags |= 0x08
            struct.pack_into('>H', b, 40, len(b))
            rec = bytearray(24)
            struct.pack_into('>I', rec, 0, a['flags'])
            if a['flags'] & 0x02:
                struct.pack_into('>H', rec, 8, a['value_8'])
            if a['flags'] & 0x04:
                struct.pack_into('>H', rec, 10, a['value_10'])
            if a['flags'] & 0x08:
                rec[12:16] = bytes(int(x) for x in a['ip'].split('.'))
            if a['flags'] & 0x20:
                struct.pack_into('>I', rec, 20, a['value_20'])
            at = len(b)
            b += rec
            if a['flags'] & 0x10:
                struct.pack_into('>H', b, at + 18, len(b))
                b += a['name'].encode() + b'\0'
        e = d.get('endpoint')
        if e:
            flags |= 0x10
            b += bytes(-len(b) % 4)
            struct.pack_into('>H', b, 42, len(b))
            vals = e['values'] + [0] * (6 - len(e['values']))
            b += struct.pack('>I6H', e['kind'], *vals)
        struct.pack_into('>I', b, 8, flags)
        return bytes(b)
    if d.get('what') == 'query':
        sizes = {0x13: 16, 0x21: 40, 0x41: 20, 0x61: 8, 0x81: 16, 0x83: 16, 0x85: 32, 0xC1: 8}
        b = bytearray(struct.pack('>HHI', 0x071F, t, word) + bytes(sizes[t] - 8))
        s = d.get('settings', {})
        if t == 0x13 and 'interface' in s:
            i = s['interface']
            b[8], b[9], b[11] = 1, 28, 16
            b += struct.pack('>HH', i['index'], i['values'])
            b += b''.join(bytes(int(x) for x in ip.split('.')) for ip in (i['ip'], i['mask'], i['gw'], i['dns']))
            b += struct.pack('>HH', i['mask_bits'], 0) + bytes(4)
        if t == 0x13 and 'device_switch' in s:
            struct.pack_into('>HH', b, 12, 1, 1 if s['device_switch'] else 0)
        if t == 0x21:
            mask = 0
            for bit, at in ((0x01, 10), (0x02, 12), (0x04, 14), (0x20, 36)):
                if str(bit) in s:
                    mask |= bit
                    struct.pack_into('>H', b, at, s[str(bit)])
            if 'text' in s:
                mask |= 0x08
                put_text(b, 16, 16, s['text'])
            if 'switches' in s:
                struct.pack_into('>HH', b, 32, s['switches'][0], s['switches'][1])
            struct.pack_into('>H', b, 8, mask)
        if t in (0x81, 0x83, 0x85):
            mask = 0
            if 'value' in s:
                mask |= 1
                struct.pack_into('>I', b, 12, s['value'])
            if 'text' in s:
                mask |= 2
                put_text(b, 16, 16, s['text'])
            struct.pack_into('>I', b, 8, mask)
        return bytes(b)
    raise ValueError('nothing to build')


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        mode, arg = line[0], line[2:]
        try:
            if mode == 's':
                print(shape(json.loads(arg)).hex())
            elif mode == 'b':
                print(build(json.loads(arg)).hex())
            else:
                print(json.dumps(decode(bytes.fromhex(arg)), sort_keys=True))
        except (ValueError, KeyError, struct.error, IndexError) as e:
            # A reply for every line keeps the caller in step.
            print('!' + repr(e))
        sys.stdout.flush()


if __name__ == '__main__':
    main()
