#!/usr/bin/env python3
"""A simulated routing (ARCP) device on UDP, for the tests of the routing client.

    arcp_device_sim.py ADDRESS PORT [ROGUE_ADDRESS]

Answers every request from ADDRESS:PORT with its own codec (arcp_wire for
the capability answer, struct for the rest). It writes one JSON line per
request received ({"seq", "opcode", "from"}) and reads one JSON command per
line on stdin; every command is acknowledged with {"ok": <cmd>}:

  {"cmd": "reset"}               the default capabilities and name
  {"cmd": "caps", ...}           capability answer fields (arcp_wire's "caps";
                                 "protocol" sets the answer's version)
  {"cmd": "name", "name": N}     the device name of the 0x1002 answer
  {"cmd": "devinfo", ...}        the 0x1003 answer: name, second, third,
                                 software [major, minor, patch], arcp
  {"cmd": "hold", "opcode": O}   requests of opcode O are kept unanswered
  {"cmd": "release"}             answers every kept request, in order
  {"cmd": "script", "opcode": O, "replies": [R, ...]}
        the next request of opcode O gets the replies R in turn instead of
        the normal answer. R: {"status", "opcode", "seqdelta", "body" (hex),
        "name", "size" (pad the datagram to this many bytes), "length" (the
        header's length field), "source": "port" (another port of this
        address) or "address" (ROGUE_ADDRESS), "normal": true (the normal
        answer)}

Further opcodes and commands come from extension modules beside this file,
named arcp_sim_*.py: each has setup(device), called at every reset, and may
add device.handlers[opcode] = fn(device, seq, proto, request) -> answer
bytes (or a list of answers, sent in turn) and device.commands[name] =
fn(device, command dict).
"""
import glob
import importlib
import json
import select
import socket
import struct
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import arcp_wire  # noqa: E402

EXTENSIONS = [importlib.import_module(os.path.splitext(os.path.basename(p))[0])
              for p in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'arcp_sim_*.py')))]


def out(obj):
    sys.stdout.write(json.dumps(obj, sort_keys=True) + '\n')
    sys.stdout.flush()


class Device:
    def __init__(self, addr, port, rogue_addr):
        self.main = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.main.bind((addr, port))
        self.other_port = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.other_port.bind((addr, 0))
        self.other_addr = None
        if rogue_addr:
            self.other_addr = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.other_addr.bind((rogue_addr, port))
        self.reset()

    def reset(self):
        self.caps = dict(kind='caps', tx_channels=4, rx_channels=8, tx_flow_slots=4, rx_flow_slots=4,
                         max_tx_flows=32, max_rx_flows=32, tx_labels=64, max_interfaces=1, flags=0,
                         status_bits=0x20000)
        self.name = 'tzn-sim'
        self.devinfo = dict(name='tzn-sim', second='tzn-sim-2', third=None, software=[4, 2, 1], arcp=10013)
        self.held_opcodes = set()
        self.held = []
        self.scripts = {}
        self.handlers = {}
        self.commands = {}
        for ext in EXTENSIONS:
            ext.setup(self)

    def header(self, seq, opcode, status, length):
        return struct.pack('>HHHHH', 10013, length, seq, opcode, status)

    def normal(self, seq, opcode, proto, data=b''):
        if opcode in self.handlers:
            return self.handlers[opcode](self, seq, proto, data)
        if opcode == 0x1000:
            j = dict(self.caps)
            j['seqnum'] = seq
            j.setdefault('protocol', proto)
            return arcp_wire.e_caps(j)
        if opcode == 0x1002:
            return self.named(seq, opcode, 1, self.name)
        if opcode == 0x1003:
            return self.device_info(seq)
        return self.header(seq, opcode, 1, 10)

    def device_info(self, seq):
        # Offsets 12 and 14 name the names record (at 20, five words: size,
        # name, second, third, flag) and the version record (at 32: software
        # version in the top three bytes of +4, ARCP version at +8).
        d = self.devinfo
        b = bytearray(44)

        def put(t):
            if t is None:
                return 0
            off = len(b)
            b.extend(t.encode('latin-1') + b'\0')
            return off
        name, second, third = put(d['name']), put(d['second']), put(d['third'])
        struct.pack_into('>HH', b, 12, 20, 32)
        struct.pack_into('>BBHHHH', b, 20, 5, 0, name, second, third, 1 if third else 0)
        major, minor, patch = d['software']
        struct.pack_into('>IHH', b, 36, (major << 24) | (minor << 16) | (patch << 8), d['arcp'], 0)
        struct.pack_into('>HHHHH', b, 0, 10013, len(b), seq, 0x1003, 1)
        return bytes(b)

    def named(self, seq, opcode, status, name):
        body = name.encode('latin-1') + b'\0'
        return self.header(seq, opcode, status, 10 + len(body)) + body

    def scripted(self, seq, opcode, proto, r):
        if r.get('normal'):
            msg = bytearray(self.normal(seq, opcode, proto))
        elif 'name' in r:
            msg = bytearray(self.named(seq, opcode, 1, r['name']))
        else:
            body = bytes.fromhex(r.get('body', ''))
            msg = bytearray(self.header(seq, opcode, 1, 10 + len(body)) + body)
        struct.pack_into('>H', msg, 4, (seq + r.get('seqdelta', 0)) & 0xFFFF)
        struct.pack_into('>H', msg, 6, r.get('opcode', opcode))
        if 'status' in r:
            struct.pack_into('>H', msg, 8, r['status'])
        if 'size' in r and r['size'] > len(msg):
            msg += bytes(r['size'] - len(msg))
        struct.pack_into('>H', msg, 2, r.get('length', min(len(msg), 0xFFFF)))
        sock = self.main
        if r.get('source') == 'port':
            sock = self.other_port
        elif r.get('source') == 'address':
            sock = self.other_addr
        return sock, bytes(msg)

    def request(self, data, peer):
        if len(data) < 10:
            return
        proto, length, seq, opcode, status = struct.unpack_from('>HHHHH', data, 0)
        out(dict(seq=seq, opcode=opcode, status=status, length=length, protocol=proto, **{'from': peer[1]}))
        if opcode in self.scripts and self.scripts[opcode]:
            for r in self.scripts.pop(opcode):
                sock, msg = self.scripted(seq, opcode, proto, r)
                sock.sendto(msg, peer)
            return
        if opcode in self.held_opcodes:
            self.held.append((seq, opcode, proto, peer, data))
            return
        answer = self.normal(seq, opcode, proto, data)
        for msg in answer if isinstance(answer, list) else [answer]:
            self.main.sendto(msg, peer)

    def command(self, line):
        c = json.loads(line)
        cmd = c.pop('cmd')
        if cmd == 'reset':
            self.reset()
        elif cmd == 'caps':
            self.caps.update(c)
        elif cmd == 'devinfo':
            self.devinfo.update(c)
        elif cmd == 'name':
            self.name = c['name']
        elif cmd == 'hold':
            self.held_opcodes.add(c['opcode'])
        elif cmd == 'release':
            self.held_opcodes.clear()
            for seq, opcode, proto, peer, data in self.held:
                answer = self.normal(seq, opcode, proto, data)
                for msg in answer if isinstance(answer, list) else [answer]:
                    self.main.sendto(msg, peer)
            self.held = []
        elif cmd == 'script':
            self.scripts[c['opcode']] = c['replies']
        elif cmd in self.commands:
            self.commands[cmd](self, c)
        out(dict(ok=cmd))

    def run(self):
        out(dict(ready=self.main.getsockname()[1]))
        pending = b''
        while True:
            r, _, _ = select.select([sys.stdin, self.main], [], [], 30)
            if not r:
                return  # nobody talks to us any more
            if sys.stdin in r:
                chunk = os.read(0, 65536)
                if not chunk:
                    return
                pending += chunk
                while b'\n' in pending:
                    line, pending = pending.split(b'\n', 1)
                    if line.strip():
                        self.command(line.decode())
            if self.main in r:
                data, peer = self.main.recvfrom(65535)
                self.request(data, peer)


if __name__ == '__main__':
    Device(sys.argv[1], int(sys.argv[2]), sys.argv[3] if len(sys.argv) > 3 else None).run()
