"""Firmware images as the simulated switches see them: the firmware columns
of the device-model table, a header reader of the simulator's own (it never
uses the program's code) and a builder of test images for any row.

Image header: the first 100000 bytes of the image (zero past its end); for a
scrambled model, 256 of them XORed with the shipped key table (from the model
code's start for GRV6958-16G, from 0 otherwise; the GRV8675 models never);
container models hold sub-images behind a header of big-endian words: the set
of present sub-images (1, 3, 5 or 7; one, two, two or three entries are
examined), then 32-byte entries (kind at +0, 1 = the image to use; offset at
+8). The model code fills its byte range, padded with zero bytes; the
revision is four big-endian 16-bit fields A B C D at the revision offset
(ASCII models store each minus 0x3030), shown "Rev.A.BB.CC" plus
" (build D)" when D is not 0, except GRV7586-8G/-16G, whose five single bytes
at offset + 3 .. + 7 are shown "Rev.a.bc.de" (ASCII: each minus 0x30).
GRV6958-5G/-8G read 3.7.0 as 3.7.1, GRV6958P-8G 3.8.0 as 3.8.1.
"""

import os

WINDOW = 100000
SCRAMBLED = 256
KEY_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "common", "fw_header_key.bin")

# model name -> (code, first byte, last byte, revision offset, ascii, scrambled)
_ROW4 = (0, 3, 12, False, True)
MODELS = {
    "TZN9": ("TZN9",) + _ROW4,
    "GRV7586-8G": ("GRV7586_8G", 14, 23, 30, True, False),
    "GRV7586-16G": ("GRV7586_16G", 0, 10, 16, True, False),
    "GRV7586-24G": ("GRV7586_24G", 0, 11, 16, True, False),
    "GRV7586-5PoE": ("GRV7586_5P", 14, 23, 30, True, False),
    "GRV7586-10PoE": ("GRV7586_10P", 0, 11, 16, True, False),
    "GRV6958-5G": ("KD93", 12, 15, 24, False, False),
    "GRV6958-8G": ("KD96", 12, 15, 24, False, False),
    "GRV6958-16G": ("KD47", 12, 15, 24, False, True),
    "GRV6958P-8G": ("KDR6", 12, 15, 24, False, False),
    "GRV8675-8G": ("BRQN", 69660, 69663, 69652, False, False),
    "GRV8675-24G": ("BRQN", 69660, 69663, 69652, False, False),
    "GRV8675-8PoE": ("DUNV", 69660, 69663, 69652, False, False),
    "GRW7586P-5G": ("GRW7586P_5G", 14, 24, 30, True, False),
    "GRW7586P-10G": ("GRW7586P10G", 0, 11, 16, True, False),
}
for _names, _code in (
        (("GRV5897-8G",), "PX59"), (("GRV5897-16G",), "PX73"), (("GRV5897-24G",), "PX86"),
        (("GRV5897P-10G",), "GA57"), (("GRV5897P-18G",), "GA63"), (("GRV5897P-28G",), "GA95"),
        (("GRV9768-10KZ",), "OWJ6"), (("GRV7659P-10KZ",), "OWJ8"),
        (("GRV8796-10G", "GRV8796-18GT", "GRV8796-28GT", "GRV8796-52GT",
          "GRW8796-10G", "GRW8796-18GT", "GRW8796-28GT"), "KEVA"),
        (("GRV8796P-10G", "GRV8796P-18G", "GRV8796P-28GT", "GRW6587P-10G"), "LOSD"),
        (("GRV6779-10G", "GRV6779-18GT"), "WUC5"), (("GRV8559-28GT", "GRV8559-52GT"), "WUC7"),
        (("GRV9586-16RU",), "NIK6"), (("GRV7865P-16RU",), "NIK8"), (("GRV5679-16RU", "GRV5679-16DWs"), "NIK9"),
        (("GRV9768-18KZ",), "RE57"), (("GRV9768-26KZ",), "RE93"), (("GRV9768P-18KZ",), "RA57"),
        (("GRV9768P-26KZ",), "RA93"), (("GRV9586-30VQ",), "TRL5"), (("GRV7865P-30VQ",), "TRL6"),
        (("GRV5679-30VQ",), "TRL7"), (("GRV5679-30DJs",), "TRL8")):
    for _name in _names:
        MODELS[_name] = (_code,) + _ROW4

CONTAINER_MODELS = frozenset(["GRV7586-24G", "GRV7586-5PoE", "GRV7586-10PoE", "GRW7586P-5G", "GRW7586P-10G"])
UNSCRAMBLED_MODELS = frozenset(["GRV8675-8G", "GRV8675-24G", "GRV8675-8PoE"])
SHORT_FORM_MODELS = frozenset(["GRV7586-8G", "GRV7586-16G"])
CONTAINER_ENTRIES = {1: 1, 3: 2, 5: 2, 7: 3}


def load_key(path=KEY_PATH):
    with open(path, "rb") as f:
        key = f.read()
    if len(key) != 512:
        raise ValueError("%s: the key table holds %d bytes, not 512" % (path, len(key)))
    return key


def _scramble_start(model):
    code, start = MODELS[model][0], MODELS[model][1]
    return start if model == "GRV6958-16G" else 0


def _xor(buf, at, key):
    """XORs the 256 bytes from at (those that exist) with the key table."""
    for i in range(min(SCRAMBLED, len(buf) - at)):
        buf[at + i] ^= key[i]


def _sub_image_start(data):
    """Offset of the sub-image to use, or None for a broken container."""
    if len(data) < 4:
        return None
    entries = CONTAINER_ENTRIES.get(int.from_bytes(data[0:4], "big"))
    if entries is None or len(data) < 4 + 32 * entries:
        return None
    for k in range(entries):
        entry = 4 + 32 * k
        if int.from_bytes(data[entry:entry + 4], "big") == 1:
            offset = int.from_bytes(data[entry + 8:entry + 12], "big")
            return offset if offset < len(data) else None
    return None


def read_revision(model, data, key=None):
    """("ok", revision text) or (reason, None), reason one of "model"
    (not an image of that model, or a model without a firmware row),
    "corrupt", "revision" (the revision fields lie past the end)."""
    row = MODELS.get(model)
    if row is None:
        return "model", None
    code, first, last, rev, ascii_digits, scrambled = row
    base = 0
    if model in CONTAINER_MODELS:
        base = _sub_image_start(data)
        if base is None:
            return "corrupt", None
    available = min(WINDOW, len(data) - base)
    buf = bytearray(data[base:base + available]) + bytearray(WINDOW - available)
    if scrambled and model not in UNSCRAMBLED_MODELS:
        _xor(buf, _scramble_start(model), key if key is not None else load_key())
    if available <= last:
        return "corrupt", None
    want = code.encode("ascii")
    want += bytes(last - first + 1 - len(want))
    if bytes(buf[first:last + 1]) != want:
        return "model", None
    if available < rev + 8:
        return "revision", None
    if model in SHORT_FORM_MODELS:
        d = [(b - (0x30 if ascii_digits else 0)) & 0xFF for b in buf[rev + 3:rev + 8]]
        return "ok", "Rev.%d.%d%d.%d%d" % tuple(d)
    fields = [(int.from_bytes(buf[rev + 2 * i:rev + 2 * i + 2], "big") - (0x3030 if ascii_digits else 0)) & 0xFFFF
              for i in range(4)]
    a, b, c, d = fields
    if model in ("GRV6958-5G", "GRV6958-8G") and (a, b, c) == (3, 7, 0):
        c = 1
    if model == "GRV6958P-8G" and (a, b, c) == (3, 8, 0):
        c = 1
    text = "Rev.%d.%02d.%02d" % (a, b, c)
    return "ok", text + (" (build %d)" % d if d else "")


def filler(size, seed):
    out = bytearray(size)
    x = (seed * 2654435761 + 12345) & 0xFFFFFFFF
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return out


def build_image(model, fields, size=4096, seed=1, key=None, container=None, code=None):
    """An image of model carrying the revision fields: (A, B, C, D) words, or
    for the GRV7586-8G/-16G form the five digits. ASCII models get their
    digits as the table says. code replaces the model code (a wrong-model
    image). container (container models): {"set": s, "kinds": [...],
    "offset": n (default 1024)}; every entry names that offset, where the
    image itself follows. The result is at least big enough for its header
    unless size says less."""
    c, first, last, rev, ascii_digits, scrambled = MODELS[model]
    body = filler(max(size, 0), seed)
    need = max(last + 1, rev + 8)
    if len(body) < need:
        body += bytearray(need - len(body))
    want = (code if code is not None else c).encode("ascii")
    body[first:last + 1] = want + bytes(last - first + 1 - len(want))
    if model in SHORT_FORM_MODELS:
        if len(fields) != 5:
            raise ValueError("%s takes five revision digits" % model)
        body[rev + 3:rev + 8] = bytes((v + (0x30 if ascii_digits else 0)) & 0xFF for v in fields)
    else:
        if len(fields) != 4:
            raise ValueError("%s takes four revision fields" % model)
        for i, v in enumerate(fields):
            body[rev + 2 * i:rev + 2 * i + 2] = ((v + (0x3030 if ascii_digits else 0)) & 0xFFFF).to_bytes(2, "big")
    if scrambled and model not in UNSCRAMBLED_MODELS:
        _xor(body, _scramble_start(model), key if key is not None else load_key())
    if size < len(body):
        body = body[:max(size, 0)]
    if container is None:
        return bytes(body)
    kinds = list(container.get("kinds", [1]))
    offset = container.get("offset", 1024)
    head = bytearray(container["set"].to_bytes(4, "big"))
    for kind in kinds:
        entry = bytearray(32)
        entry[0:4] = kind.to_bytes(4, "big")
        entry[8:12] = offset.to_bytes(4, "big")
        head += entry
    if len(head) > offset:
        raise ValueError("the container header does not fit below offset %d" % offset)
    return bytes(head + bytearray(offset - len(head)) + body)
