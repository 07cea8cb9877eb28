#!/usr/bin/env python3
"""Reads a label settings file (label_setting.nml) on its own, from the file
layout alone, and prints its records and VLANs as JSON. The tests compare
its view with what the program meant to write.

Layout: a UTF-8 file (byte-order mark optional, LF or CR LF line ends);
"[FORMAT]", "TYPE = VESTRA_LABEL_QV", "VERSION = 1.3"; then "[USER_SETTING]"
with lines "<12 hex digits> = v1, v2, ... v11" and "[VLAN_LIST]" with lines
"<id> = "name", "number"". Values are separated by ", "; a backslash makes
the next character literal (so "\\," is a comma inside a value); quoted
values are enclosed in double quotes.
"""
import json
import sys

FIELDS = ["label", "icon", "maker", "model", "snapshot", "power", "alive",
          "poe_pause", "url", "config_file", "config_time"]


def split_values(text):
    """Splits at unescaped commas; each value keeps its escapes."""
    values, current, escaped = [], "", False
    for ch in text:
        if escaped:
            current += ch
            escaped = False
        elif ch == "\\":
            current += ch
            escaped = True
        elif ch == ",":
            values.append(current.strip())
            current = ""
        else:
            current += ch
    values.append(current.strip())
    return values


def unescape(text):
    out, escaped = "", False
    for ch in text:
        if escaped:
            out += ch
            escaped = False
        elif ch == "\\":
            escaped = True
        else:
            out += ch
    return out


def unquote(value):
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        return unescape(value[1:-1])
    return unescape(value)


def main(path):
    with open(path, "rb") as handle:
        text = handle.read().decode("utf-8")
    if text.startswith("\ufeff"):
        text = text[1:]
    lines = text.replace("\r\n", "\n").split("\n")
    if lines[0] != "[FORMAT]" or "VESTRA_LABEL" not in lines[1] or "VERSION" not in lines[2]:
        print("bad format section", file=sys.stderr)
        return 1
    section, users, vlans = None, [], []
    for line in lines[3:]:
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            section = line
            continue
        key, _, rest = line.partition(" = ")
        values = split_values(rest)
        if section == "[USER_SETTING]":
            values += [""] * (len(FIELDS) - len(values))
            record = {"mac": key.strip().lower()}
            for name, value in zip(FIELDS, values):
                record[name] = unquote(value)
            users.append(record)
        elif section == "[VLAN_LIST]":
            vlans.append({"id": int(key), "name": unquote(values[0]),
                          "number": int(unquote(values[1]))})
    json.dump({"users": users, "vlans": vlans}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
