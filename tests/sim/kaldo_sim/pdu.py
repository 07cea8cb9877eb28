"""Kaldo PDUs: the outer SEQUENCE with kind, sequence, source and destination,
then one APPLICATION-tagged body whose tag number is the subtype.

A message body is a dict whose keys are the field names of BODIES below.
Field kinds:
    INT     INTEGER
    OCTETS  OCTET STRING (bytes)
    MAC     OCTET STRING that must hold 6 bytes
    VALUE   INTEGER, OCTET STRING or NULL (int, bytes or None)
    ID      parameter or function id: OCTET STRING of 2, 3 or 4 bytes, big-endian
    TRAPID  trap id: OCTET STRING of 2 bytes, big-endian
    SEQ     SEQUENCE of any elements (nested lists)
Fields marked optional may be absent at the end of a body.
"""

from dataclasses import dataclass, field

from . import ber

PDU_MIN_LENGTH = 46

INT, OCTETS, MAC, VALUE, ID, TRAPID, SEQ = "int", "octets", "mac", "value", "id", "trapid", "seq"


@dataclass(frozen=True)
class Field:
    name: str
    kind: str
    optional: bool = False


def _f(*field_defs):
    out = []
    for field_def in field_defs:
        name, kind = field_def.split(":")
        optional = name.endswith("?")
        out.append(Field(name.rstrip("?"), kind, optional))
    return tuple(out)


# (kind, subtype) -> fields, in wire order.
BODIES = {
    (0, 0): _f("word:int", "mac:mac", "switches:seq"),                        # search request
    (0, 1): _f("word1:int", "mac:octets", "word2:int", "name1:octets",
               "name2:octets", "macs:seq"),                                     # search reply
    (0, 2): _f(),                                                               # firmware start
    (0, 3): _f("status:int"),
    (0, 4): _f("block:int", "data:octets"),                                     # firmware block
    (0, 5): _f("status:int"),
    (0, 6): _f(),                                                               # cancel
    (0, 8): _f("flags:int", "operation:int", "id:id", "value:value", "index:seq"),  # parameter request
    (0, 9): _f("status:int", "second:int", "value:value"),                      # parameter reply
    (0, 12): _f(),                                                              # initialisation
    (0, 13): _f("status?:int"),                                                 # initialisation reply
    (0, 14): _f(),                                                              # search stop
    (0, 20): _f("port:int", "speed:int"),                                       # link up
    (0, 21): _f("port:int"),                                                    # link down
    (0, 22): _f(),                                                              # fan stopped
    (0, 23): _f("port:int"),                                                    # loop detected
    (1, 24): _f("port:int", "state:int"),                                       # route state
    (1, 25): _f("port:int", "state:int"),                                       # port supply state
    (1, 26): _f("state:int"),                                                   # supply state
    (2, 2): _f("a:int", "b:int", "value:value"),                                # file transfer start
    (2, 3): _f("status:int", "value?:value"),
    (2, 4): _f("a:int", "b:int", "data:octets"),
    (2, 5): _f("a:int", "b:int", "data:octets"),
    (3, 0): _f("a:int", "part:int", "operation:int", "id:id",
               "values?:seq", "indexes?:seq"),                                  # extended function
    (3, 1): _f("status:int", "part:int", "elements:seq"),
    (4, 0): _f("trap:trapid", "fields:seq"),                                    # trap
    (5, 0): _f("head:octets"),                                                  # firmware start (kind 5)
    (5, 1): _f("status:int"),
    (5, 2): _f("block:int", "data:octets"),
    (5, 3): _f("status:int"),
    (8, 0): _f("mode:int", "b:int", "c:int", "value:value", "e:int", "f:int"),  # bulk transfer start
    (8, 1): _f("a:int", "b:int", "value:value", "count:int", "f:int"),
    (8, 2): _f("a:int", "b:int", "data:octets"),                                # bulk data
    (8, 3): _f("status:int", "more:int", "data:octets"),
}

# What a manager sends to agents; the rest is what agents send.
REQUESTS = frozenset([(0, 0), (0, 2), (0, 4), (0, 6), (0, 8), (0, 12), (0, 14),
                      (2, 2), (2, 4), (3, 0), (5, 0), (5, 2), (8, 0), (8, 2)])


@dataclass
class Message:
    kind: int
    seq: int
    src: bytes
    dst: bytes
    subtype: int
    body: dict = field(default_factory=dict)


# ---------------------------------------------------------------- ids

def encode_id(value):
    """Id as OCTET STRING: 2 bytes up to 0xFFFF, 3 up to 0xFFFFFF, else 4."""
    if isinstance(value, bool) or not isinstance(value, int) or value < 0 or value > 0xFFFFFFFF:
        raise ber.EncodeError("id %r out of range" % (value,))
    size = 2 if value <= 0xFFFF else (3 if value <= 0xFFFFFF else 4)
    return ber.encode_octets(value.to_bytes(size, "big"))


def _decode_id(reader):
    raw = reader.read_octets()
    if not 1 <= len(raw) <= 4:
        raise ber.DecodeError("id of %d bytes" % len(raw))
    value = int.from_bytes(raw, "big")
    canonical = 2 if value <= 0xFFFF else (3 if value <= 0xFFFFFF else 4)
    if len(raw) != canonical:
        reader.complain("id 0x%X in %d bytes, not %d" % (value, len(raw), canonical))
    return value


def _decode_trap_id(reader):
    raw = reader.read_octets()
    if len(raw) != 2:
        reader.complain("trap id of %d bytes" % len(raw))
    return int.from_bytes((raw + b"\x00\x00")[:2], "big")


# ---------------------------------------------------------------- encoding

def _encode_field(f, value):
    if f.kind == INT:
        return ber.encode_integer(value)
    if f.kind in (OCTETS, MAC):
        return ber.encode_octets(value)
    if f.kind == VALUE:
        if isinstance(value, (list, tuple)):
            raise ber.EncodeError("field %s takes a single value" % f.name)
        return ber.encode_element(value)
    if f.kind == ID:
        return encode_id(value)
    if f.kind == TRAPID:
        if not isinstance(value, int) or not 0 <= value <= 0xFFFF:
            raise ber.EncodeError("trap id %r out of range" % (value,))
        return ber.encode_octets(value.to_bytes(2, "big"))
    if f.kind == SEQ:
        return ber.encode_sequence(value)
    raise ber.EncodeError("unknown field kind %s" % f.kind)


def encode_body(kind, subtype, body):
    fields = BODIES.get((kind, subtype))
    if fields is None:
        raise ber.EncodeError("no body for kind %d subtype %d" % (kind, subtype))
    parts = []
    missing_optional = False
    for f in fields:
        if f.name not in body:
            if not f.optional:
                raise ber.EncodeError("kind %d subtype %d: field %s missing" % (kind, subtype, f.name))
            missing_optional = True
            continue
        if missing_optional:
            raise ber.EncodeError("field %s follows an absent optional field" % f.name)
        parts.append(_encode_field(f, body[f.name]))
    unknown = set(body) - {f.name for f in fields}
    if unknown:
        raise ber.EncodeError("kind %d subtype %d: unknown fields %s" % (kind, subtype, sorted(unknown)))
    return ber.encode_constructed(ber.TAG_BODY_BASE + subtype, b"".join(parts))


def encode(msg, pad=True):
    """The PDU bytes of a message, padded with zero bytes to 46 bytes."""
    if not 0 <= msg.subtype <= ber.BODY_MAX_SUBTYPE:
        raise ber.EncodeError("subtype %d out of range" % msg.subtype)
    content = (ber.encode_integer(msg.kind) + ber.encode_integer(msg.seq)
               + ber.encode_octets(msg.src) + ber.encode_octets(msg.dst)
               + encode_body(msg.kind, msg.subtype, msg.body))
    pdu = ber.encode_constructed(ber.TAG_SEQUENCE, content)
    if pad and len(pdu) < PDU_MIN_LENGTH:
        pdu += bytes(PDU_MIN_LENGTH - len(pdu))
    return pdu


# ---------------------------------------------------------------- decoding

def _decode_field(reader, f):
    if f.kind == INT:
        return reader.read_integer()
    if f.kind == OCTETS:
        return reader.read_octets()
    if f.kind == MAC:
        raw = reader.read_octets()
        if len(raw) != 6:
            reader.complain("field %s: MAC of %d bytes" % (f.name, len(raw)))
        return raw
    if f.kind == VALUE:
        return reader.read_value()
    if f.kind == ID:
        return _decode_id(reader)
    if f.kind == TRAPID:
        return _decode_trap_id(reader)
    if f.kind == SEQ:
        return reader.read_sequence()
    raise ber.DecodeError("unknown field kind %s" % f.kind)


def decode(payload):
    """Decodes one PDU. Returns (message, complaints); complaints lists every
    way in which the bytes differ from the canonical encoding. Raises
    ber.DecodeError for input the manager's decoder would reject too."""
    payload = bytes(payload)
    complaints = []
    top = ber.Reader(payload, complaints=complaints, context="pdu")
    if top.peek_tag() != ber.TAG_SEQUENCE:
        raise ber.DecodeError("first byte is not 0x30")
    top.pos = 1
    declared = top.read_length(True)
    start = top.pos
    r = ber.Reader(payload, start, len(payload), complaints, "pdu")
    kind = r.read_integer()
    seq = r.read_integer()
    src = r.read_octets()
    dst = r.read_octets()
    if len(src) != 6 or len(dst) != 6:
        r.complain("source or destination is not 6 bytes (%d, %d)" % (len(src), len(dst)))
    tag = r.peek_tag()
    if tag is None:
        raise ber.DecodeError("body missing")
    if tag & 0xE0 != ber.TAG_BODY_BASE:
        raise ber.DecodeError("body identifier 0x%02X is not APPLICATION constructed" % tag)
    subtype = tag & 0x1F
    fields = BODIES.get((kind, subtype))
    if fields is None:
        raise ber.DecodeError("unknown kind %d subtype %d" % (kind, subtype))
    r.pos += 1
    body_len = r.read_length(True)
    body_start = r.pos
    body_end = body_start + body_len
    if body_end > len(payload):
        r.complain("body length %d runs past the payload" % body_len)
        body_end = len(payload)
    br = ber.Reader(payload, body_start, len(payload), complaints, "body %d/%d" % (kind, subtype))
    body = {}
    for f in fields:
        if f.optional:
            tag = br.peek_tag() if br.pos < body_end else None
            if tag is None or tag in (0x00,):
                break
        body[f.name] = _decode_field(br, f)
    if br.pos != body_end:
        br.complain("body length says %d bytes, fields take %d" % (body_len, br.pos - body_start))
    end = max(br.pos, body_end)
    if declared != end - start:
        r.complain("outer length says %d bytes, content is %d" % (declared, end - start))
    trailing = payload[end:]
    if end < PDU_MIN_LENGTH:
        if len(payload) < PDU_MIN_LENGTH:
            r.complain("PDU of %d bytes is not padded to %d" % (len(payload), PDU_MIN_LENGTH))
        if any(trailing):
            r.complain("padding is not all zero bytes")
        if len(payload) > PDU_MIN_LENGTH:
            r.complain("%d bytes beyond the padded length" % (len(payload) - PDU_MIN_LENGTH))
    elif trailing:
        r.complain("%d bytes after a PDU that needs no padding" % len(trailing))
    return Message(kind, seq, src, dst, subtype, body), complaints
