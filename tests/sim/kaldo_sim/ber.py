"""BER elements as Kaldo uses them: one-byte identifiers, definite lengths.

Python values stand for the elements:
    int        INTEGER
    bytes      OCTET STRING (str is written as its UTF-8 bytes)
    None       NULL
    list/tuple SEQUENCE of the elements it holds

The writer produces the canonical form that a conforming peer writes:
constructed elements always take the three-byte length 0x82 hi lo, primitive
ones the shortest of short form, 0x81 n and 0x82 hi lo; an INTEGER is the
minimal big-endian form of its value taken as an unsigned 64-bit number, with
a leading zero byte when the first content byte has its top bit set.

The reader is lenient where the manager's decoder is lenient (it decodes what
such a decoder would accept) but notes every departure from the canonical form
in a complaint list, so that a test can see an encoding fault of the peer even
when the exchange itself worked.
"""

TAG_INTEGER = 0x02
TAG_OCTETS = 0x04
TAG_NULL = 0x05
TAG_SEQUENCE = 0x30
TAG_BODY_BASE = 0x60          # APPLICATION, constructed; tag number = subtype
BODY_MAX_SUBTYPE = 30

MASK64 = (1 << 64) - 1


class DecodeError(Exception):
    """The input is not a PDU the manager's decoder would accept."""


class EncodeError(Exception):
    """A value cannot be written as a Kaldo element."""


# ---------------------------------------------------------------- writing

def primitive_length(n):
    if n < 0:
        raise EncodeError("negative length")
    if n < 0x80:
        return bytes([n])
    if n < 0x100:
        return bytes([0x81, n])
    if n <= 0xFFFF:
        return bytes([0x82, n >> 8, n & 0xFF])
    raise EncodeError("element of %d bytes is too long" % n)


def constructed_length(n):
    if n < 0 or n > 0xFFFF:
        raise EncodeError("constructed element of %d bytes is too long" % n)
    return bytes([0x82, n >> 8, n & 0xFF])


def integer_content(value):
    if isinstance(value, bool) or not isinstance(value, int):
        raise EncodeError("INTEGER needs an int, got %r" % (value,))
    if value < -(1 << 63) or value > MASK64:
        raise EncodeError("INTEGER %d does not fit in 64 bits" % value)
    u = value & MASK64
    content = u.to_bytes(max(1, (u.bit_length() + 7) // 8), "big")
    if content[0] & 0x80:
        content = b"\x00" + content
    return content


def encode_integer(value):
    content = integer_content(value)
    return bytes([TAG_INTEGER]) + primitive_length(len(content)) + content


def encode_octets(data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    data = bytes(data)
    return bytes([TAG_OCTETS]) + primitive_length(len(data)) + data


def encode_null():
    return bytes([TAG_NULL, 0x00])


def encode_constructed(tag, content):
    return bytes([tag]) + constructed_length(len(content)) + content


def encode_sequence(elements):
    return encode_constructed(TAG_SEQUENCE, b"".join(encode_element(e) for e in elements))


def encode_element(value):
    if value is None:
        return encode_null()
    if isinstance(value, bool):
        raise EncodeError("booleans are not Kaldo elements")
    if isinstance(value, int):
        return encode_integer(value)
    if isinstance(value, (bytes, bytearray, str)):
        return encode_octets(value)
    if isinstance(value, (list, tuple)):
        return encode_sequence(value)
    raise EncodeError("no Kaldo element for %r" % (value,))


# ---------------------------------------------------------------- reading

def decode_integer_content(content):
    """Value of INTEGER content bytes: more than eight keep the last eight,
    fewer are sign-extended from the first byte."""
    if not content:
        return 0
    return int.from_bytes(content[-8:], "big", signed=True)


class Reader:
    """A cursor over data[pos:end] that checks every length before reading."""

    def __init__(self, data, pos=0, end=None, complaints=None, context=""):
        self.data = bytes(data)
        self.pos = pos
        self.end = len(self.data) if end is None else end
        if not 0 <= self.pos <= self.end <= len(self.data):
            raise DecodeError("reader bounds out of range")
        self.complaints = complaints if complaints is not None else []
        self.context = context

    def complain(self, text):
        where = "%s@%d" % (self.context, self.pos) if self.context else "@%d" % self.pos
        self.complaints.append("%s: %s" % (where, text))

    def remaining(self):
        return self.end - self.pos

    def at_end(self):
        return self.pos >= self.end

    def peek_tag(self):
        if self.pos >= self.end:
            return None
        return self.data[self.pos]

    def _byte(self):
        if self.pos >= self.end:
            raise DecodeError("input ends at offset %d" % self.pos)
        b = self.data[self.pos]
        self.pos += 1
        return b

    def read_length(self, constructed):
        first = self._byte()
        if first < 0x80:
            n = first
            form = 1
        else:
            count = first & 0x7F
            if count == 0:
                self.complain("indefinite length form 0x80 (read as 0)")
                return 0
            if count > 4:
                raise DecodeError("length of %d bytes" % count)
            if self.remaining() < count:
                raise DecodeError("length bytes run past the input")
            n = int.from_bytes(self.data[self.pos:self.pos + count], "big")
            self.pos += count
            form = 1 + count
        if constructed:
            if form != 3:
                self.complain("constructed length %d not in the three-byte form" % n)
        else:
            canonical = 1 if n < 0x80 else (2 if n < 0x100 else 3)
            if form != canonical:
                self.complain("primitive length %d in %d bytes, not %d" % (n, form, canonical))
        return n

    def read_header(self, constructed):
        tag = self._byte()
        n = self.read_length(constructed)
        return tag, n

    def _content(self, n):
        if n > self.remaining():
            raise DecodeError("element of %d bytes runs past the input (%d left)" % (n, self.remaining()))
        content = self.data[self.pos:self.pos + n]
        self.pos += n
        return content

    def expect(self, tag, name):
        got = self.peek_tag()
        if got != tag:
            raise DecodeError("%s expected (0x%02X), found %s" % (
                name, tag, "end of input" if got is None else "0x%02X" % got))

    def read_integer(self):
        self.expect(TAG_INTEGER, "INTEGER")
        _, n = self.read_header(False)
        content = self._content(n)
        if n == 0:
            self.complain("INTEGER without content")
        value = decode_integer_content(content)
        if content and content != integer_content(value):
            self.complain("INTEGER %d not in its canonical form (%s)" % (value, content.hex()))
        return value

    def read_octets(self):
        self.expect(TAG_OCTETS, "OCTET STRING")
        _, n = self.read_header(False)
        return self._content(n)

    def read_null(self):
        self.expect(TAG_NULL, "NULL")
        _, n = self.read_header(False)
        if n != 0:
            raise DecodeError("NULL with length %d" % n)
        return None

    def read_value(self):
        """An INTEGER, OCTET STRING or NULL, whichever comes next."""
        tag = self.peek_tag()
        if tag == TAG_INTEGER:
            return self.read_integer()
        if tag == TAG_OCTETS:
            return self.read_octets()
        if tag == TAG_NULL:
            return self.read_null()
        raise DecodeError("value expected, found %s" % ("end of input" if tag is None else "0x%02X" % tag))

    def read_constructed(self, tag, name):
        """Reads a constructed header; returns a Reader over its content."""
        self.expect(tag, name)
        _, n = self.read_header(True)
        if n > self.remaining():
            raise DecodeError("%s of %d bytes runs past the input (%d left)" % (name, n, self.remaining()))
        inner = Reader(self.data, self.pos, self.pos + n, self.complaints, self.context)
        self.pos += n
        return inner

    def read_sequence(self):
        """A SEQUENCE and everything in it, nested SEQUENCEs as lists."""
        inner = self.read_constructed(TAG_SEQUENCE, "SEQUENCE")
        items = []
        while not inner.at_end():
            items.append(inner.read_element())
        return items

    def read_element(self):
        tag = self.peek_tag()
        if tag == TAG_SEQUENCE:
            return self.read_sequence()
        return self.read_value()
