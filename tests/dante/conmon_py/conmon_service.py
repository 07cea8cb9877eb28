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
  answer on|off             simulated devices answer Audinate queries with their status bodies (off: echo)
  delay <device> <ms>       hold that device's status answers back this long
  announce <device> <type>  the device sends its status body of this type unasked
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
        self.answering = False
        self.delays = {}         # device -> seconds
        self.pending = []        # (due, data, peer)
        self.monitors = {}       # (type, direction) -> peer that registered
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
                self.monitors[key] = peer
            else:
                self.registered.discard(key)
            self.send(self.header(rv, seq, op, 1))
        elif op == 0x0400:
            dest = d.get('dest', '')
            if d['type'] != 0 or dest not in DEVICES:
                self.send(self.header(rv, seq, op, 13))
                return
            self.send(self.header(rv, seq, op, 1))
            if self.answering:
                answer_query(self, dest, d, rv)
            elif (2, 1) in self.registered:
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
        elif cmd in ('answer', 'delay', 'announce') and sim_command(self, words):
            pass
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
            ready, _, _ = select.select(rlist, [], [], pending_wait(self, 0.5))
            send_due(self)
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


# ---- Simulated devices' Audinate status answers ----------------------------

AUDINATE_VENDOR = b'Audinate'.hex()

# What each simulated device reports, as conmon_wire.audinate builds it.
SIM_STATUS = {
    'amp-1': {
        0x11: dict(type=0x11, device_flags=1, interfaces=[
            dict(speed=1000, flags=1, mac='001dc1000001', ip='10.0.0.11', mask='255.255.255.0', dns='0.0.0.0',
                 gw='10.0.0.1'),
            dict(speed=100, flags=0, mac='001dc1000002', ip='10.0.1.11', mask='255.255.255.0', dns='0.0.0.0',
                 gw='0.0.0.0')]),
        0x80: dict(type=0x80, current=48000, second=96000, flag=1, values=[44100, 48000, 96000]),
        0x82: dict(type=0x82, current=24, second=32, flag=1, values=[16, 24, 32, 32]),
        0x84: dict(type=0x84, current=3, second=5, values=[0, 1, 2, 3]),
        0x20: dict(type=0x20, lock=3, detail=3, mute=1, list=[7], ports=[6, 9, 0, 4, 5, 7, 6]),
        0x40: dict(type=0x40, interfaces=[[[101, 102, 103, 104, 105]], [[201, 202, 203, 204, 205]]]),
        0xC0: dict(type=0xC0, manufacturer='Quorvane Audio', model='Stage Box 16'),
        0x60: dict(type=0x60, platform='PCIe', capabilities=0x8 | 0x10 | 0x200),
    },
    'amp-2': {
        0x11: dict(type=0x11, device_flags=0, interfaces=[
            dict(speed=100, flags=1, mac='001dc1000021', ip='10.0.0.12', mask='255.255.255.0', dns='0.0.0.0',
                 gw='10.0.0.1')]),
        0x80: dict(type=0x80, current=44100, second=0, flag=1, values=[44100]),
        0x82: dict(type=0x82, current=16, second=0, flag=1, values=[16]),
        0x84: dict(type=0x84, current=0, second=0, values=[0]),
        0x20: dict(type=0x20, lock=1, detail=0, mute=0, list=[], ports=[9]),
        0x40: dict(type=0x40, interfaces=[[[11, 12, 13, 14, 15]]]),
        0xC0: dict(type=0xC0, manufacturer='Other Maker', model='Wall Plate'),
        0x60: dict(type=0x60, platform='PCIe', capabilities=0x8),
    },
}

# Query type -> the status type that answers it.
QUERY_ANSWERS = {0x13: 0x11, 0x21: 0x20, 0x41: 0x40, 0x61: 0x60, 0x81: 0x80, 0x83: 0x82, 0x85: 0x84, 0xC1: 0xC0}


def status_body(device, stype):
    fields = SIM_STATUS.get(device, {}).get(stype)
    if fields is None:
        return None
    return wire.audinate(dict(fields, version=0x071F))


def status_message(svc, device, body):
    """The device's status body as a monitoring message on the status channel."""
    dev_id, proc = DEVICES[device]
    return wire.encode(dict(vers=svc.peer_vers, opcode=0x0511, status=2, seqnum=svc.next_event_seq(), type=2,
                            direction=1, source=device, e_class=0xFFFF, e_seqnum=0, e_process=proc,
                            e_source=dev_id, e_vendor=AUDINATE_VENDOR, e_body=body.hex()))


def queue_status(svc, device, body, delay):
    peer = svc.monitors.get((2, 1))
    if peer is None or body is None:
        return
    svc.pending.append((time.monotonic() + delay, status_message(svc, device, body), peer))


def answer_query(svc, device, d, vers):
    """Relays an Audinate query to the named simulated device, whose answer
    goes to the client registered for status messages."""
    raw = bytes.fromhex(d.get('e_body', ''))
    if d.get('e_vendor') != AUDINATE_VENDOR or len(raw) < 8:
        return
    qtype = struct.unpack_from('>H', raw, 2)[0]
    stype = QUERY_ANSWERS.get(qtype)
    if stype is None:
        return
    queue_status(svc, device, status_body(device, stype), svc.delays.get(device, 0.0))


def pending_wait(svc, most):
    if not svc.pending:
        return most
    return max(0.0, min(most, min(p[0] for p in svc.pending) - time.monotonic()))


def send_due(svc):
    now = time.monotonic()
    due = [p for p in svc.pending if p[0] <= now]
    svc.pending = [p for p in svc.pending if p[0] > now]
    for _, data, peer in sorted(due, key=lambda p: p[0]):
        if svc.sock:
            svc.sock.sendto(data, peer)
            out('tx', json.dumps(dict(opcode=0x0511, length=len(data), to=peer[1])))


def sim_command(svc, words):
    if words[0] == 'answer' and len(words) == 2:
        svc.answering = words[1] == 'on'
        return True
    if words[0] == 'delay' and len(words) == 3:
        svc.delays[words[1]] = int(words[2], 0) / 1000.0
        return True
    if words[0] == 'announce' and len(words) == 3 and words[1] in DEVICES:
        queue_status(svc, words[1], status_body(words[1], int(words[2], 0)), 0.0)
        return True
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--port', type=int, default=8900)
    args = ap.parse_args()
    Service(args.port).run()


if __name__ == '__main__':
    main()
