#!/usr/bin/env python3
"""preset_interface.py <settings file> <MAC aa:bb:cc:dd:ee:ff>

Makes the monitor's settings file (the QSettings INI file of organisation
"Ostrel", application "Quorvane") name that interface as the one chosen at
the last exit ("NetworkIF", the MAC's six bytes), so that the monitor opens
it. Other lines stay as they are; the file is replaced whole through a
temporary file beside it. Run it as the user who owns the settings."""

import os
import re
import sys
import tempfile


def byte_array_text(mac):
    # QSettings' form of a byte array: every byte as \xHH, so that no byte
    # can run into the next or end the value.
    return "@ByteArray(%s)" % "".join("\\x%02x" % b for b in mac)


def preset(text, mac):
    line = "NetworkIF=" + byte_array_text(mac)
    lines = text.splitlines()
    out, in_general, done = [], False, False
    for raw in lines:
        stripped = raw.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            if in_general and not done:
                out.append(line)
                done = True
            in_general = stripped == "[General]"
        elif in_general and re.match(r"NetworkIF\s*=", stripped):
            if not done:
                out.append(line)
                done = True
            continue
        out.append(raw)
    if in_general and not done:
        out.append(line)
        done = True
    if not done:
        out = ["[General]", line, ""] + out
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3 or not re.fullmatch(r"(?:[0-9a-fA-F]{2}:){5}[0-9a-fA-F]{2}", argv[2]):
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    path, mac = argv[1], bytes.fromhex(argv[2].replace(":", ""))
    try:
        with open(path, "r", encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        text = ""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, mode=0o700, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".Quorvane.conf.")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(preset(text, mac))
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
