#!/usr/bin/env python3
"""Writes a test firmware image (see kaldo_sim/firmware.py):

  fw_image.py --model GRV9768-10KZ --fields 2,1,5,0 --out image.bin
      [--size N] [--seed S] [--code TEXT] [--container '{"set": 3, "kinds": [0, 0, 1]}']
  fw_image.py --read --model M --in image.bin     prints the simulator's reading as JSON
"""

import argparse
import json
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kaldo_sim import firmware  # noqa: E402


def main(argv):
    p = argparse.ArgumentParser(prog="fw_image.py")
    p.add_argument("--model", required=True)
    p.add_argument("--fields", default="1,0,0,0")
    p.add_argument("--size", type=int, default=4096)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--code")
    p.add_argument("--container")
    p.add_argument("--out")
    p.add_argument("--read", action="store_true")
    p.add_argument("--in", dest="inp")
    args = p.parse_args(argv)
    if args.model not in firmware.MODELS:
        p.error("no firmware row for model %r" % args.model)
    if args.read:
        with open(args.inp, "rb") as f:
            status, text = firmware.read_revision(args.model, f.read())
        print(json.dumps({"status": status, "revision": text}))
        return 0
    fields = [int(v, 0) for v in args.fields.split(",")]
    container = json.loads(args.container) if args.container else None
    data = firmware.build_image(args.model, fields, size=args.size, seed=args.seed, code=args.code,
                                container=container)
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
