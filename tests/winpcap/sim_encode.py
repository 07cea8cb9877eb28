"""Encodes Kaldo messages with the simulator's own codec, as independent
fixtures for the C++ tests. Reads a JSON list of messages on stdin
({"kind", "seq", "src", "dst", "subtype", "body"}; any {"hex": "..."} is a
byte string) and prints one hex PDU per line."""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sim"))

from kaldo_sim import pdu  # noqa: E402


def _bytes(value):
    if isinstance(value, dict) and set(value) == {"hex"}:
        return bytes.fromhex(value["hex"])
    if isinstance(value, dict):
        return {k: _bytes(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_bytes(v) for v in value]
    return value


def main():
    for item in json.load(sys.stdin):
        msg = pdu.Message(item["kind"], item.get("seq", 1), _bytes(item["src"]), _bytes(item["dst"]),
                          item["subtype"], _bytes(item["body"]))
        print(pdu.encode(msg).hex())


if __name__ == "__main__":
    main()
