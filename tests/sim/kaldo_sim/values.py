"""Conversions between the JSON that scenarios and the control channel use and
the element values of the codec, and MAC address texts."""

import re

_MAC_RE = re.compile(r"^[0-9A-Fa-f]{2}([:-]?)[0-9A-Fa-f]{2}(\1[0-9A-Fa-f]{2}){4}$")


def parse_mac(text):
    """b'\\x00...' from "02:10:00:01:02:03", "02-10-00-01-02-03" or "021000010203"."""
    if isinstance(text, (bytes, bytearray)) and len(text) == 6:
        return bytes(text)
    if not isinstance(text, str) or not _MAC_RE.match(text.strip()):
        raise ValueError("not a MAC address: %r" % (text,))
    return bytes.fromhex(re.sub(r"[:-]", "", text.strip()))


def mac_text(mac):
    return ":".join("%02x" % b for b in mac)


def is_mac_text(text):
    return isinstance(text, str) and bool(_MAC_RE.match(text.strip()))


def json_to_element(value, where="value"):
    """JSON to element:
        integer              INTEGER
        "text"               OCTET STRING of its UTF-8 bytes
        {"hex": "0a0b"}      OCTET STRING of those bytes
        {"mac": "00:..."}    OCTET STRING of the 6 address bytes
        {"text": "..."}      OCTET STRING of its UTF-8 bytes
        null                 NULL
        [ ... ]              SEQUENCE
    """
    if value is None:
        return None
    if isinstance(value, bool):
        raise ValueError("%s: true/false is not an element" % where)
    if isinstance(value, int):
        if value < -(1 << 63) or value >= (1 << 64):
            raise ValueError("%s: %d does not fit in 64 bits" % (where, value))
        return value
    if isinstance(value, str):
        return value.encode("utf-8")
    if isinstance(value, list):
        return [json_to_element(v, "%s[%d]" % (where, i)) for i, v in enumerate(value)]
    if isinstance(value, dict) and len(value) == 1:
        (k, v), = value.items()
        if k == "hex" and isinstance(v, str):
            try:
                return bytes.fromhex(v.replace(":", "").replace(" ", ""))
            except ValueError:
                raise ValueError("%s: bad hex text %r" % (where, v)) from None
        if k == "mac":
            return parse_mac(v)
        if k == "text" and isinstance(v, str):
            return v.encode("utf-8")
    raise ValueError("%s: cannot make an element of %r" % (where, value))


def element_to_json(value):
    """Element to JSON: bytes become {"hex": ..., "text": ...} (text only when
    the bytes are UTF-8 without control characters)."""
    if value is None or isinstance(value, int):
        return value
    if isinstance(value, (bytes, bytearray)):
        out = {"hex": bytes(value).hex()}
        try:
            text = bytes(value).decode("utf-8")
            if all(ch >= " " for ch in text):
                out["text"] = text
        except UnicodeDecodeError:
            pass
        return out
    if isinstance(value, (list, tuple)):
        return [element_to_json(v) for v in value]
    return repr(value)


def value_kind(element):
    """0 INTEGER, 1 OCTET STRING, 2 NULL, 3 SEQUENCE."""
    if element is None:
        return 2
    if isinstance(element, int):
        return 0
    if isinstance(element, (bytes, bytearray)):
        return 1
    return 3


def index_from_json(value, where="index"):
    """Index of a parameter value: null or "*" (any index), an integer, a MAC
    text, or a list of those. Returns None for any index, else a tuple."""
    if value is None or value == "*":
        return None
    items = value if isinstance(value, list) else [value]
    out = []
    for item in items:
        if isinstance(item, bool):
            raise ValueError("%s: true/false is not an index" % where)
        if isinstance(item, int):
            out.append(item)
        elif is_mac_text(item):
            out.append(parse_mac(item))
        elif isinstance(item, str):
            try:
                out.append(int(item, 0))
            except ValueError:
                raise ValueError("%s: %r is neither a number nor a MAC" % (where, item)) from None
        else:
            raise ValueError("%s: %r is neither a number nor a MAC" % (where, item))
    return tuple(out)


def index_to_json(index):
    if index is None:
        return "*"
    return [mac_text(i) if isinstance(i, (bytes, bytearray)) else i for i in index]
