#!/usr/bin/env python3
"""A stand-in for the PC's local CMM service, for tests.

It speaks the DGCP2 framing (20-byte header, aligned body elements) with its
own reading of the message layouts; it never uses the program's C code.

    cmm_service.py --config FILE --log FILE [--port 8850]

The config file (JSON) gives what the service reports:
    {"version": [4, 2, 7], "max_networks": 2, "device_name": "pc-dante",
     "interfaces": [["eth0", "02:00:00:00:00:01"], ...],
     "current": ["eth0", "eth1"]        (names; "" for no interface)
     "apply_delay": 0.3,                (seconds a new config stays pending)
     "answer_connect": true, "answer_keepalive": true,
     "set_config_status": 1,            (status of SET CONFIG answers)
     "malformed_answer": false}         (answer SET CONFIG with a short root)

Every datagram received is written to the log as one JSON line
{"opcode", "type", "seq", "len", "body"} with the body decoded.
Codec helpers double as the tests' independent decoder:
    cmm_service.py --decode HEXFILE   prints the decoded message as JSON.
"""
import argparse
import json
import os
import select
import socket
import struct
import sys
import time

PROTOCOL = 0x1001
HEADER = 20
OP_NULL, OP_CONNECT, OP_DISCONNECT = 0, 1, 2
OP_OPTIONS, OP_STATE, OP_SET_CONFIG = 0x100, 0x101, 0x110
T_REQUEST, T_RESPONSE, T_EVENT = 0, 1, 2


# ---- Codec ------------------------------------------------------------------

class Writer:
    """Appends elements to a body; positions count from the body start."""

    def __init__(self):
        self.b = bytearray()

    def _align(self, n):
        while len(self.b) % n:
            self.b.append(0)

    def u16_list(self, values):
        self._align(2)
        pos = len(self.b)
        self.b += struct.pack(">H", len(values))
        for v in values:
            self.b += struct.pack(">H", v)
        return pos

    def set_u16(self, pos, v):
        struct.pack_into(">H", self.b, pos, v)

    def text(self, s):
        self._align(2)
        pos = len(self.b)
        self.b += s.encode("utf-8") + b"\0"
        self._align(2)
        return pos

    def wide(self, s):
        self._align(4)
        pos = len(self.b)
        units = s.encode("utf-16-be")
        for i in range(0, len(units), 2):
            self.b += struct.pack(">I", struct.unpack(">H", units[i:i + 2])[0])
        self.b += struct.pack(">I", 0)
        return pos

    def raw(self, data):
        self._align(2)
        pos = len(self.b)
        self.b += data
        self._align(2)
        return pos

    def u32(self, v):
        self._align(4)
        pos = len(self.b)
        self.b += struct.pack(">I", v)
        return pos

    # CMM structures: each a 16-bit list of positions or inline values.
    def interface(self, name, mac):
        root = self.u16_list([0, 0])
        self.set_u16(root + 2, self.wide(name))
        self.set_u16(root + 4, self.raw(mac))
        return root

    def interface_list(self, entries):
        root = self.u16_list([0] * len(entries))
        for i, (name, mac) in enumerate(entries):
            self.set_u16(root + 2 + 2 * i, self.interface(name, mac))
        return root

    def config(self, entries):
        root = self.u16_list([0])
        self.set_u16(root + 2, self.interface_list(entries))
        return root

    def process(self, name, pid, locked):
        root = self.u16_list([0, 0, 1 if locked else 0])
        self.set_u16(root + 2, self.text(name))
        self.set_u16(root + 4, self.u32(pid))
        return root

    def status(self, st):
        root = self.u16_list([st["status"], 0, 0, 0, 0])
        self.set_u16(root + 4, self.text(st["device_name"]))
        self.set_u16(root + 6, self.config(st["current"]))
        if st.get("pending") is not None:
            self.set_u16(root + 8, self.config(st["pending"]))
        plist = self.u16_list([0] * len(st["processes"]))
        for i, p in enumerate(st["processes"]):
            self.set_u16(plist + 2 + 2 * i, self.process(*p))
        self.set_u16(root + 10, plist)
        return root


class Reader:
    def __init__(self, body):
        self.b = bytes(body)

    def _need(self, pos, n):
        if pos % 2 or pos + n > len(self.b):
            raise ValueError("element at %d (+%d) outside body of %d" % (pos, n, len(self.b)))

    def u16_list(self, pos):
        self._need(pos, 2)
        n = struct.unpack_from(">H", self.b, pos)[0]
        self._need(pos, 2 + 2 * n)
        return list(struct.unpack_from(">%dH" % n, self.b, pos + 2))

    def text(self, pos):
        self._need(pos, 1)
        end = self.b.index(b"\0", pos)
        return self.b[pos:end].decode("utf-8", "replace")

    def wide(self, pos):
        if pos % 4:
            raise ValueError("wide text not on a 4-byte boundary")
        units = []
        while True:
            self._need(pos, 4)
            v = struct.unpack_from(">I", self.b, pos)[0]
            pos += 4
            if v == 0:
                break
            units.append(v & 0xFFFF)
        return struct.pack(">%dH" % len(units), *units).decode("utf-16-be", "replace")

    def raw(self, pos, n):
        self._need(pos, n)
        return self.b[pos:pos + n]

    def u32(self, pos):
        if pos % 4:
            raise ValueError("32-bit value not on a 4-byte boundary")
        self._need(pos, 4)
        return struct.unpack_from(">I", self.b, pos)[0]

    def interface(self, pos):
        items = self.u16_list(pos)
        return [self.wide(items[0]), mac_text(self.raw(items[1], 6))]

    def config(self, pos):
        items = self.u16_list(pos)
        return [self.interface(p) for p in self.u16_list(items[0])]

    def process(self, pos):
        items = self.u16_list(pos)
        return [self.text(items[0]), self.u32(items[1]), items[2]]

    def info(self, pos):
        v = self.u16_list(pos)
        return {"version": v[0:3], "max_networks": v[3]}

    def status(self, pos):
        it = self.u16_list(pos)
        return {"status": it[0], "device_name": self.text(it[1]), "current": self.config(it[2]),
                "pending": self.config(it[3]) if it[3] else None,
                "processes": [self.process(p) for p in self.u16_list(it[4])]}

    def set_config(self, pos):
        it = self.u16_list(pos)
        return {"flags": it[0], "config": self.config(it[1]) if it[0] & 1 else None,
                "lock": it[2] if it[0] & 2 else None}

    def options(self, pos):
        it = self.u16_list(pos)
        return [self.interface(p) for p in self.u16_list(it[0])]


def mac_text(b):
    return ":".join("%02x" % x for x in b)


def mac_bytes(text):
    return bytes(int(x, 16) for x in text.split(":"))


def header(opcode, mtype, seq, body_len, client=b"\0" * 10):
    return struct.pack(">HHHHH", PROTOCOL, HEADER + body_len, seq, opcode, mtype) + client


def decode(data, from_service=False):
    """Splits a datagram and decodes its body by opcode and direction."""
    if len(data) < HEADER:
        raise ValueError("short datagram")
    proto, length, seq, opcode, mtype = struct.unpack_from(">HHHHH", data, 0)
    port = struct.unpack_from(">H", data, 10)[0]
    out = {"protocol": proto, "len": length, "seq": seq, "opcode": opcode, "type": mtype,
           "client_port": port, "client_id": data[12:20].hex()}
    r = Reader(data[HEADER:length])
    body = None
    if length > HEADER:
        if opcode == OP_CONNECT:
            body = r.info(0) if from_service else r.process(0)
        elif opcode == OP_SET_CONFIG:
            body = r.status(0) if from_service else r.set_config(0)
        elif opcode == OP_STATE:
            body = r.status(0)
        elif opcode == OP_OPTIONS:
            body = r.options(0)
    out["body"] = body
    return out


# ---- Service ----------------------------------------------------------------

class Service:
    def __init__(self, cfg, log, port):
        self.cfg = cfg
        self.log = open(log, "a", buffering=1)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.ifaces = [(n, mac_bytes(m)) for n, m in cfg["interfaces"]]
        self.by_name = dict(self.ifaces)
        self.clients = {}
        self.st = {"status": 1, "device_name": cfg.get("device_name", "pc-dante"),
                   "current": self.entries(cfg.get("current", [])), "pending": None, "processes": []}
        self.apply_at = None

    def entries(self, names):
        return [(n, self.by_name[n]) if n else ("", b"\0" * 6) for n in names]

    def send(self, addr, opcode, mtype, seq, w=None):
        body = bytes(w.b) if w else b""
        self.sock.sendto(header(opcode, mtype, seq, len(body)) + body, addr)

    def event(self, opcode, build):
        for addr in list(self.clients):
            w = Writer()
            build(w)
            self.send(addr, opcode, T_EVENT, 0, w)

    def state_event(self):
        self.event(OP_STATE, lambda w: w.status(self.st))

    def handle(self, data, addr):
        try:
            msg = decode(data)
        except Exception as e:  # noqa: BLE001 - a test wants to see what came
            self.log.write(json.dumps({"error": str(e), "hex": data.hex()}) + "\n")
            return
        self.log.write(json.dumps(msg) + "\n")
        op, seq = msg["opcode"], msg["seq"]
        if op == OP_NULL:
            if self.cfg.get("answer_keepalive", True):
                self.send(addr, OP_NULL, T_RESPONSE, seq)
        elif op == OP_CONNECT:
            if not self.cfg.get("answer_connect", True):
                return
            self.clients[addr] = msg["body"]
            name, pid, locked = msg["body"]
            self.st["processes"] = [p for p in self.st["processes"] if p[1] != pid] + [[name, pid, locked]]
            w = Writer()
            ver = self.cfg.get("version", [4, 2, 7])
            w.u16_list([ver[0], ver[1], ver[2], self.cfg.get("max_networks", 2)])
            self.send(addr, OP_CONNECT, T_RESPONSE, seq, w)
            self.event(OP_OPTIONS, lambda w2: w2.config(self.ifaces))
            self.state_event()
        elif op == OP_DISCONNECT:
            self.clients.pop(addr, None)
            self.send(addr, OP_DISCONNECT, T_RESPONSE, seq)
        elif op == OP_SET_CONFIG:
            status = self.cfg.get("set_config_status", 1)
            req = msg["body"] or {}
            cfg = req.get("config") or []
            known = all(n == "" or self.by_name.get(n) == mac_bytes(m) for n, m in cfg)
            if not known:
                status = 257
            if status != 1:
                self.send(addr, OP_SET_CONFIG, status, seq)
                return
            if self.cfg.get("malformed_answer"):
                # A root list too short to be a status.
                w = Writer()
                w.u16_list([1, 0])
                self.send(addr, OP_SET_CONFIG, T_RESPONSE, seq, w)
                return
            self.st["status"] = 2
            self.st["pending"] = [(n, mac_bytes(m)) for n, m in cfg]
            w = Writer()
            w.status(self.st)
            self.send(addr, OP_SET_CONFIG, T_RESPONSE, seq, w)
            self.apply_at = time.monotonic() + float(self.cfg.get("apply_delay", 0.2))

    def run(self):
        while True:
            timeout = None
            if self.apply_at is not None:
                timeout = max(0.0, self.apply_at - time.monotonic())
            ready, _, _ = select.select([self.sock], [], [], timeout)
            if ready:
                data, addr = self.sock.recvfrom(2048)
                self.handle(data, addr)
            if self.apply_at is not None and time.monotonic() >= self.apply_at:
                self.apply_at = None
                self.st["current"] = self.st["pending"]
                self.st["pending"] = None
                self.st["status"] = 1
                self.state_event()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--config")
    ap.add_argument("--log")
    ap.add_argument("--port", type=int, default=8850)
    ap.add_argument("--decode")
    ap.add_argument("--from-service", action="store_true")
    a = ap.parse_args()
    if a.decode:
        with open(a.decode) as f:
            data = bytes.fromhex(f.read().strip())
        try:
            print(json.dumps(decode(data, a.from_service)))
        except Exception as e:  # noqa: BLE001
            print(json.dumps({"error": str(e)}))
            return 1
        return 0
    with open(a.config) as f:
        cfg = json.load(f)
    svc = Service(cfg, a.log, a.port)
    # Tells the test that the socket is bound.
    print("ready", flush=True)
    signal_safe_run(svc)
    return 0


def signal_safe_run(svc):
    try:
        svc.run()
    except KeyboardInterrupt:
        pass
    finally:
        os.sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
