"""The simulator's own BER codec against the wire form of Kaldo PDUs: fixed
byte sequences, rejected inputs, complaints about non-canonical input, and an
encode/decode round trip of every body."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kaldo_sim import ber, pdu    # noqa: E402

SRC = bytes.fromhex("001122334455")
DST = bytes.fromhex("66778899aabb")

# One sample body per (kind, subtype), with values that reach the long
# length forms, negative and 64-bit integers and nested SEQUENCEs.
SAMPLES = {
    (0, 0): {"word": 30, "mac": SRC, "switches": [bytes([2, 0, 0, 0, 0, i]) for i in range(32)]},
    (0, 1): {"word1": 1, "mac": DST, "word2": -1, "name1": b"GRV7586-8G None None None",
             "name2": "\u30b9\u30a4\u30c3\u30c1", "macs": [bytes(6), DST] * 40},
    (0, 2): {},
    (0, 3): {"status": 2},
    (0, 4): {"block": 7, "data": bytes(range(256)) * 2},
    (0, 5): {"status": 0},
    (0, 6): {},
    (0, 8): {"flags": 1, "operation": 0, "id": 0xFF031B, "value": b"name", "index": [1, 2]},
    (0, 9): {"status": 0, "second": 1, "value": (1 << 63) - 1},
    (0, 12): {},
    (0, 13): {"status": 2},
    (0, 14): {},
    (0, 20): {"port": 5, "speed": 13},
    (0, 21): {"port": 200},
    (0, 22): {},
    (0, 23): {"port": 24},
    (1, 24): {"port": 3, "state": 1},
    (1, 25): {"port": 4, "state": 21},
    (1, 26): {"state": 2},
    (2, 2): {"a": 1, "b": 2, "value": None},
    (2, 3): {"status": 0, "value": b"\x01\x02\x03\x04"},
    (2, 4): {"a": 0, "b": 3, "data": b"x" * 512},
    (2, 5): {"a": 0, "b": 3, "data": b""},
    (3, 0): {"a": 0, "part": 1, "operation": 2, "id": 525, "values": [None], "indexes": [[1, 2, None, 4, [5, 6, 7]]]},
    (3, 1): {"status": 0, "part": 1, "elements": [1, [2, [3, b"abc", None]], -128]},
    (4, 0): {"trap": 0x0C01, "fields": [0, [0, 1, 7, DST]]},
    (5, 0): {"head": b"\xff" * 512},
    (5, 1): {"status": 9},
    (5, 2): {"block": 0x7FFFFFFF, "data": b"\x00"},
    (5, 3): {"status": 6},
    (8, 0): {"mode": 2, "b": 0, "c": 1, "value": 100, "e": 0, "f": 0},
    (8, 1): {"a": 0, "b": 0, "value": b"\x00\x10", "count": 10, "f": 0},
    (8, 2): {"a": 1, "b": 2, "data": b"d" * 1452},
    (8, 3): {"status": 0, "more": 1, "data": b"d" * 1452},
}


def cancel_pdu(seq=5):
    return pdu.encode(pdu.Message(0, seq, SRC, DST, 6, {}))


class GoldenBytes(unittest.TestCase):
    def test_cancel_message(self):
        want = (bytes.fromhex("3082001a020100020105") + b"\x04\x06" + SRC + b"\x04\x06" + DST
                + bytes.fromhex("66820000") + bytes(16))
        self.assertEqual(cancel_pdu(), want)
        self.assertEqual(len(want), 46)

    def test_ids(self):
        for value, want in ((0x0113, "04020113"), (0x010203, "0403010203"),
                            (0x01020304, "040401020304"), (0xFFFF, "0402ffff"), (0x10000, "0403010000")):
            with self.subTest(id=hex(value)):
                self.assertEqual(pdu.encode_id(value).hex(), want)

    def test_integers(self):
        for value, want in ((0, "020100"), (127, "02017f"), (128, "02020080"), (256, "02020100"),
                            (-1, "020900" + "ff" * 8), (-128, "020900" + "ff" * 7 + "80"),
                            ((1 << 63) - 1, "02087f" + "ff" * 7), (1 << 63, "0209008" + "0" * 15)):
            with self.subTest(value=value):
                self.assertEqual(ber.encode_integer(value).hex(), want)

    def test_integer_decoding_rules(self):
        for content, value, canonical in ((b"\x00" + b"\xff" * 8, -1, True), (b"\x80", -128, False),
                                          (b"\x00\x80", 128, True), (b"\x01" + b"\x00" * 8, 0, False)):
            with self.subTest(content=content.hex()):
                complaints = []
                r = ber.Reader(bytes([2, len(content)]) + content, complaints=complaints)
                self.assertEqual(r.read_integer(), value)
                self.assertEqual(not complaints, canonical, complaints)

    def test_lengths(self):
        for n, want in ((0, "00"), (127, "7f"), (128, "8180"), (255, "81ff"), (256, "820100"), (65535, "82ffff")):
            with self.subTest(n=n):
                self.assertEqual(ber.primitive_length(n).hex(), want)
        self.assertEqual(ber.encode_sequence([]).hex(), "30820000")
        with self.assertRaises(ber.EncodeError):
            ber.primitive_length(65536)


class RoundTrip(unittest.TestCase):
    def test_samples_cover_every_body(self):
        self.assertEqual(set(SAMPLES), set(pdu.BODIES))

    def test_every_body(self):
        for (kind, subtype), body in SAMPLES.items():
            with self.subTest(kind=kind, subtype=subtype):
                msg = pdu.Message(kind, 123456, SRC, DST, subtype, body)
                raw = pdu.encode(msg)
                self.assertGreaterEqual(len(raw), 46)
                self.assertEqual(raw[0:2], b"\x30\x82")
                content = int.from_bytes(raw[2:4], "big")
                self.assertTrue(content + 4 == len(raw) or (content + 4 < 46 and len(raw) == 46))
                back, complaints = pdu.decode(raw)
                self.assertEqual(complaints, [])
                want = {k: (v.encode("utf-8") if isinstance(v, str) else v) for k, v in body.items()}
                self.assertEqual(back, pdu.Message(kind, 123456, SRC, DST, subtype, want))
                self.assertEqual(pdu.encode(back), raw)

    def test_optional_fields_may_be_absent(self):
        for kind, subtype, body in ((0, 13, {}), (2, 3, {"status": 0}),
                                    (3, 0, {"a": 0, "part": 0, "operation": 2, "id": 9999})):
            with self.subTest(kind=kind, subtype=subtype):
                back, complaints = pdu.decode(pdu.encode(pdu.Message(kind, 1, SRC, DST, subtype, body)))
                self.assertEqual((back.body, complaints), (body, []))

    def test_encoder_refuses_bad_messages(self):
        bad = (pdu.Message(0, 1, SRC, DST, 7, {}),                       # no such body
               pdu.Message(0, 1, SRC, DST, 3, {}),                       # field missing
               pdu.Message(0, 1, SRC, DST, 3, {"status": 0, "x": 1}),    # unknown field
               pdu.Message(0, 1, SRC, DST, 3, {"status": 1 << 64}),      # beyond 64 bits
               pdu.Message(0, 1, SRC, DST, 8, {"flags": 0, "operation": 2, "id": 1 << 32,
                                               "value": None, "index": []}))
        for msg in bad:
            with self.subTest(msg=msg):
                with self.assertRaises(ber.EncodeError):
                    pdu.encode(msg)


class Rejected(unittest.TestCase):
    def test_rejected_inputs(self):
        good = cancel_pdu()
        param = pdu.encode(pdu.Message(0, 1, SRC, DST, 9, {"status": 0, "second": 0, "value": 5}))
        cases = {
            "empty": b"",
            "outer tag not 0x30": b"\x31" + good[1:],
            "context-specific body tag": good[:26] + b"\xa6" + good[27:],
            "primitive application body tag": good[:26] + b"\x46" + good[27:],
            "kind 6": pdu.encode(pdu.Message(0, 5, SRC, DST, 6, {})).replace(b"\x02\x01\x00", b"\x02\x01\x06", 1),
            "unknown subtype": good[:26] + b"\x7e" + good[27:],
            "value of a wrong identifier": param.replace(b"\x02\x01\x05\x00", b"\x01\x01\x05\x00", 1),
            "element past the end": param[:param.index(b"\x02\x01\x05")] + b"\x02\x05\x05",
            "no body": good[:26],
        }
        for name, raw in cases.items():
            with self.subTest(name=name):
                with self.assertRaises(ber.DecodeError):
                    pdu.decode(raw)


class Complaints(unittest.TestCase):
    """Input the manager's decoder accepts but a canonical encoder never writes."""

    def complaints(self, raw):
        _, found = pdu.decode(raw)
        return found

    def test_canonical_input_has_none(self):
        self.assertEqual(self.complaints(cancel_pdu()), [])

    def test_departures_are_noticed(self):
        good = cancel_pdu()
        long_src = good[:10] + b"\x04\x81\x06" + good[12:]
        cases = {
            "wrong outer length": (good[:3] + b"\x1b" + good[4:], "outer length says 27"),
            "unpadded": (good[:30], "not padded"),
            "non-zero padding": (good[:45] + b"\x01", "padding is not all zero"),
            "long-form primitive length": (long_src[:3] + b"\x1b" + long_src[4:46], "primitive length 6 in 2 bytes"),
            "short-form constructed length": (b"\x30\x18" + good[4:26] + b"\x66\x00" + bytes(20),
                                              "not in the three-byte form"),
            "short source": (good[:3] + b"\x19" + good[4:10] + b"\x04\x05" + good[12:17] + good[18:] + b"\x00",
                             "not 6 bytes"),
        }
        for name, (raw, want) in cases.items():
            with self.subTest(name=name):
                found = self.complaints(raw)
                self.assertTrue(found and all(want in c for c in found), found)

    def test_id_not_in_its_shortest_form(self):
        raw = pdu.encode(pdu.Message(0, 1, SRC, DST, 8, {"flags": 0, "operation": 2, "id": 0x113,
                                                          "value": None, "index": []}))
        raw = raw.replace(b"\x04\x02\x01\x13", b"\x04\x04\x00\x00\x01\x13", 1)
        raw = raw[:3] + bytes([raw[3] + 2]) + raw[4:]
        body = raw.index(b"\x68\x82")
        raw = raw[:body + 3] + bytes([raw[body + 3] + 2]) + raw[body + 4:]
        msg, complaints = pdu.decode(raw)
        self.assertEqual(msg.body["id"], 0x113)
        self.assertEqual(len(complaints), 1, complaints)


if __name__ == "__main__":
    unittest.main()
