#!/usr/bin/env python3
"""preset_interface.py <settings file> <MAC aa:bb:cc:dd:ee:ff> [NAME=NUMBER ...]

Makes the monitor's settings file (the QSettings INI file of organisation
"Ostrel", application "Quorvane") name that interface as the one chosen at
the last exit ("NetworkIF", the MAC's six bytes), so that the monitor opens
it; each NAME=NUMBER (a setting's name in letters, or "Group/Name", and a
whole number) sets that setting too. Other lines stay as they are; the file
is replaced whole through a temporary file beside it. Run it as the user
who owns the settings."""

import os
import re
import sys
import tempfile


def byte_array_text(mac):
    # QSettings' form of a byte array: every byte as \xHH, so that no byte
    # can run into the next or end the value.
    return "@ByteArray(%s)" % "".join("\\x%02x" % b for b in mac)


def preset(text, mac, numbers=()):
    """The settings text with the interface chosen and the (name, number)
    pairs set; a name may carry its group as "Group/Name"."""
    wanted = {"General": {"NetworkIF": "NetworkIF=" + byte_array_text(mac)}}
    for name, value in numbers:
        group, _, key = name.rpartition("/")
        wanted.setdefault(group or "General", {})[key] = "%s=%d" % (key, value)
    out, done = [], set()

    def rest(group):
        lines = [line for key, line in wanted.get(group, {}).items() if (group, key) not in done]
        done.update((group, key) for key in wanted.get(group, {}))
        return lines

    group = None
    for raw in text.splitlines():
        stripped = raw.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            out += rest(group)
            group = stripped[1:-1]
        elif group in wanted:
            key = re.match(r"([A-Za-z]+)\s*=", stripped)
            if key and key.group(1) in wanted[group]:
                if (group, key.group(1)) not in done:
                    out.append(wanted[group][key.group(1)])
                    done.add((group, key.group(1)))
                continue
        out.append(raw)
    out += rest(group)
    general = rest("General")
    if general:
        out = ["[General]"] + general + [""] + out
    for group in wanted:
        lines = rest(group)
        if lines:
            out += ["", "[%s]" % group] + lines
    return "\n".join(out) + "\n"


def main(argv):
    numbers = [re.fullmatch(r"((?:[A-Za-z]+/)?[A-Za-z]+)=([0-9]{1,9})", a) for a in argv[3:]]
    if len(argv) < 3 or not re.fullmatch(r"(?:[0-9a-fA-F]{2}:){5}[0-9a-fA-F]{2}", argv[2]) or not all(numbers):
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    path, mac = argv[1], bytes.fromhex(argv[2].replace(":", ""))
    numbers = [(m.group(1), int(m.group(2))) for m in numbers]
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
            f.write(preset(text, mac, numbers))
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
