#!/usr/bin/env python3
"""A stand-in for the PC's local ConMon service, for the client's tests.

Listens on UDP (127.0.0.1:8900 by default) and answers the ConMon server
protocol with conmon_wire's codec, which shares nothing with the library's C
code. Two known devices, "amp-1" and "amp-2", answer control messages with a
status message on the status channel.

Standard output, one line each:
  ready <port>
  rx <json>        a received request (conmon_wire.decode, plus "t": monotonic seconds)
  tx <json>        what was sent back: opcode, status, size, seqnum, vers
  ok <command>     a control command was carried out
Standard input, one control command a line:
  silent | speak            stop or resume answering (requests are still logged)
  vanish | return           close the socket (the port refuses) or open it again
  downgrade <vers>          answer a Connect of vers 0x1400 or above with "Invalid size" and this vers
  refuse <status>           answer every Connect with this error status (0: accept again)
  status <device> <status>  change a subscription's status and send "Subscriptions Changed"
  event <json>              send an event written as conmon_wire.encode takes it (vers, seqnum, status filled in)
  quit
"""
import argparse
import json
import select
import socket
import struct
import sys
import time

import conmon_wire as wire

HDR = struct.Struct('<HHHHH')
DEVICES = {
    'amp-1': ('0a0b0c0d0e0f0001', 0x0101),
    'amp-2': ('0a0b0c0d0e0f0002', 0x0102),
}
OWN_ID = ('1c2d3e4f50607080', 0x4321)


def out(kind, payload):
    sys.stdout.write('%s %s\n' % (kind, payload))
    sys.stdout.flush()


class Service:
    def __init__(self, port):
        self.port = port
        self.sock = None
        self.silent = False
        self.downgrade = None
        self.refuse = 0
        self.subs = {}          # (type, name) -> status
        self.registered = set()  # (type, direction)
        self.peer = None
        self.event_seq = 0
        self.peer_vers = 0x1500
        self.open()

    def open(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(('127.0.0.1', self.port))

    def close(self):
        if self.sock:
            self.sock.close()
            self.sock = None

    def send(self, data):
        if not self.sock or not self.peer:
            return
        vers, size, seq, op, status = HDR.unpack_from(data, 0)
        self.sock.sendto(data, self.peer)
        out('tx', json.dumps(dict(vers=vers, size=size, seqnum=seq, opcode=op, status=status, length=len(data))))

    def header(self, vers, seq, op, status):
        return HDR.pack(vers, 10, seq, op, status)

    def record(self, ctype, name, status):
        dev = DEVICES.get(name)
        r = dict(flags=0, type=ctype, name=name, device_id='00' * 8, process=0, status=status, index=0,
                 avail=1, active=1 if status in (0x0011, 0x0012) else 0)
        if dev:
            r['flags'] = 1
            r['device_id'], r['process'] = dev
        return r

    def subscription_list(self, vers, seq, op, status):
        recs = [self.record(t, n, s) for (t, n), s in self.subs.items()]
        return wire.encode(dict(vers=vers, opcode=op, status=status, seqnum=seq, direction=1, records=recs))

    def next_event_seq(self):
        self.event_seq = (self.event_seq + 1) & 0xFFFF
        return self.event_seq

    def handle(self, data, peer):
        try:
            d = wire.decode(data)
        except (struct.error, ValueError, IndexError) as exc:
            out('bad', json.dumps(dict(error=str(exc), hex=data.hex())))
            return
        d['t'] = time.monotonic()
        out('rx', json.dumps(d))
        if self.silent:
            return
        self.peer = peer
        vers, op, seq = d['vers'], d['opcode'], d['seqnum']
        if d['status'] & 0xF000:
            return  # the client wants no answer
        rv = min(vers, 0x1500)
        self.peer_vers = rv
        if op == 0x0100:
            if self.refuse:
                self.send(self.header(rv, seq, op, self.refuse))
                return
            if self.downgrade is not None and vers >= 0x1400:
                self.send(self.header(self.downgrade, seq, op, 4))
                return
            lo = socket.if_nametoindex('lo')
            net = dict(ifindex=lo, mac='020000000001', up=1, speed=1000, ip='127.0.0.1', mask='255.0.0.0',
                       gw='0.0.0.0', dns='0.0.0.0')
            self.send(wire.encode(dict(vers=rv, opcode=op, status=1, seqnum=seq, flags=0, device_name='TZNPC',
                                       domain='quorvane.local', device_id=OWN_ID[0], process=OWN_ID[1],
                                       networks=[net], server_version=0x01000504, server_build=77)))
        elif op == 0x0310:
            status = 0x0011 if d['device_name'] in DEVICES else 0x0010
            self.subs[(d['type'], d['device_name'])] = status
            self.send(self.subscription_list(rv, seq, op, 1))
        elif op == 0x0311:
            self.subs.pop((d['type'], d['device_name']), None)
            self.send(self.header(rv, seq, op, 1))
        elif op in (0x0300, 0x0301):
            key = (d['type'], d['direction'])
            if op == 0x0300:
                self.registered.add(key)
            else:
                self.registered.discard(key)
            self.send(self.header(rv, seq, op, 1))
        elif op == 0x0400:
            dest = d.get('dest', '')
            if d['type'] != 0 or dest not in DEVICES:
                self.send(self.header(rv, seq, op, 13))
                return
            self.send(self.header(rv, seq, op, 1))
            if (2, 1) in self.registered:
                dev_id, proc = DEVICES[dest]
                self.send(wire.encode(dict(vers=rv, opcode=0x0511, status=2, seqnum=self.next_event_seq(), type=2,
                                           direction=1, source=dest, e_class=d['e_class'], e_seqnum=seq,
                                           e_process=proc, e_source=dev_id, e_vendor=d['e_vendor'],
                                           e_body=d['e_body'])))
        elif op in (0x0000, 0x0101, 0x0200, 0x0210, 0x0320, 0x0321):
            self.send(self.header(rv, seq, op, 1))
        else:
            self.send(self.header(rv, seq, op, 5))

    def command(self, line):
        words = line.split()
        if not words:
            return True
        cmd = words[0]
        if cmd == 'quit':
            return False
        if cmd == 'silent':
            self.silent = True
        elif cmd == 'speak':
            self.silent = False
        elif cmd == 'vanish':
            self.close()
        elif cmd == 'return':
            if not self.sock:
                self.open()
        elif cmd == 'downgrade' and len(words) == 2:
            self.downgrade = int(words[1], 0)
        elif cmd == 'event' and len(words) >= 2:
            d = json.loads(line.split(None, 1)[1])
            d.setdefault('vers', self.peer_vers)
            d.setdefault('seqnum', self.next_event_seq())
            d.setdefault('status', 2)
            self.send(wire.encode(d))
        elif cmd == 'refuse' and len(words) == 2:
            self.refuse = int(words[1], 0)
        elif cmd == 'status' and len(words) == 3:
            for key in self.subs:
                if key[1] == words[1]:
                    self.subs[key] = int(words[2], 0)
            self.send(self.subscription_list(self.peer_vers, self.next_event_seq(), 0x0521, 2))
        else:
            out('error', json.dumps(dict(command=line)))
            return True
        out('ok', cmd)
        return True

    def run(self):
        out('ready', str(self.port))
        while True:
            rlist = [sys.stdin] + ([self.sock] if self.sock else [])
            ready, _, _ = select.select(rlist, [], [], 0.5)
            if sys.stdin in ready:
                line = sys.stdin.readline()
                if not line or not self.command(line.strip()):
                    return
            if self.sock and self.sock in ready:
                try:
                    data, peer = self.sock.recvfrom(8192)
                except OSError:
                    continue
                self.handle(data, peer)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--port', type=int, default=8900)
    args = ap.parse_args()
    Service(args.port).run()


if __name__ == '__main__':
    main()
