#!/usr/bin/env python3
"""Crafts SAP announcements (RFC 2974) carrying SDP descriptions (RFC 4566)
and sends them to the SAP group 239.255.255.255, port 9875, from a given
IPv4 address. Written from the RFCs on its own, so that it shares nothing
with the library's reader.

  sap_announce.py --source 10.1.2.3 --scenario fields|bound|age

Prints one JSON list to stdout: per packet sent, what a receiver that keeps a
session list is expected to do with it ("added", "changed", "removed",
"none" or "dropped").
"""
import argparse
import json
import socket
import struct
import sys
import time

GROUP = "239.255.255.255"
PORT = 9875


def sap_packet(sdp, msg_hash, source, deletion=False, auth_words=0,
               payload_type=True, encrypted=False):
    flags = 1 << 5                      # version 1, IPv4 source
    if deletion:
        flags |= 1 << 2
    if encrypted:
        flags |= 1 << 1
    head = struct.pack("!BBH4s", flags, auth_words, msg_hash, socket.inet_aton(source))
    auth = bytes((0x20 + i) & 0xFF for i in range(4 * auth_words))
    ptype = b"application/sdp\x00" if payload_type else b""
    return head + auth + ptype + sdp.encode("ascii")


def sdp_text(session_id, version, origin, name, lines):
    head = ["v=0",
            "o=- %d %d IN IP4 %s" % (session_id, version, origin),
            "s=%s" % name]
    return "\r\n".join(head + lines) + "\r\n"


def aes67(group, port, rtpmap, ptime, clock, extra_session=(), extra_media=(), info=None,
          conn_suffix="/32", title=None):
    lines = []
    if info is not None:
        lines.append("i=%s" % info)
    lines += ["c=IN IP4 %s%s" % (group, conn_suffix), "t=0 0"]
    lines += list(extra_session)
    lines += ["m=audio %s RTP/AVP 96" % port]
    if title is not None:
        lines.append("i=%s" % title)
    lines += ["a=rtpmap:96 %s" % rtpmap, "a=ptime:%s" % ptime,
              "a=ts-refclk:ptp=%s" % clock, "a=mediaclk:direct=%d" % 0]
    lines += list(extra_media)
    return lines


def scenario_fields(source):
    a_id, b_id = 1311738121, 4000000001
    a_lines = aes67("239.69.1.10", 5004, "L24/48000/2", "1",
                    "IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0",
                    extra_session=["a=keywds:Dante", "a=recvonly"], info="2 channels: Left, Right")
    # Longer than one small receive buffer: the media section starts past byte 900.
    padding = ["a=x-note-%02d:%s" % (i, "n" * 40) for i in range(20)]
    b_lines = aes67("239.69.2.20", "5006/2", "L16/44100/8", "0.25",
                    "IEEE1588-2008:AC-DE-48-FF-FE-00-11-22:domain-nmbr=3",
                    extra_session=["a=keywds:AES67 Dante", "a=sendonly"] + padding,
                    conn_suffix="/15/2", title="Foyer feed")
    a2_lines = aes67("239.69.1.10", 5004, "L24/96000/4", "0.5",
                     "IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0",
                     extra_session=["a=keywds:Dan"], extra_media=["a=sendrecv"])
    packets = [
        (sap_packet(sdp_text(a_id, 1, "192.0.2.10", "Stage Left", a_lines), 0x1001, source), "added"),
        (sap_packet(sdp_text(b_id, 7, "192.0.2.20", "Foyer", b_lines), 0x2002, source, auth_words=2),
         "added"),
        (sap_packet(sdp_text(55, 1, "192.0.2.30", "No type", a_lines), 0x3003, source,
                    payload_type=False), "dropped"),
        (sap_packet(sdp_text(a_id, 1, "192.0.2.10", "Stage Left", a_lines), 0x1001, source), "none"),
        (sap_packet(sdp_text(a_id, 2, "192.0.2.10", "Stage Left 2", a2_lines), 0x1003, source),
         "changed"),
        (sap_packet(sdp_text(b_id, 7, "192.0.2.20", "Foyer", ["t=0 0"]), 0x2002, source,
                    deletion=True), "removed"),
        (sap_packet(sdp_text(99, 1, "192.0.2.99", "Gone", ["t=0 0"]), 0x4004, source,
                    deletion=True), "none"),
        (sap_packet(sdp_text(77, 1, "192.0.2.77", "Secret", a_lines), 0x5005, source,
                    encrypted=True), "dropped"),
    ]
    return packets


def scenario_bound(source):
    lines = aes67("239.69.3.1", 5004, "L24/48000/2", "1", "IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0")
    return [(sap_packet(sdp_text(1000 + i, 1, "192.0.2.50", "Flood %d" % i, lines), 0x100 + i, source),
             "added" if i < 256 else "none") for i in range(260)]


def scenario_age(source):
    lines = aes67("239.69.4.1", 5004, "L24/48000/2", "1", "IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0")
    return [(sap_packet(sdp_text(4242, 1, "192.0.2.42", "Short lived", lines), 0x4242, source), "added")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--scenario", required=True, choices=["fields", "bound", "age"])
    ap.add_argument("--gap", type=float, default=0.005)
    args = ap.parse_args()
    packets = {"fields": scenario_fields, "bound": scenario_bound, "age": scenario_age}[args.scenario](
        args.source)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((args.source, 0))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.source))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    for data, _ in packets:
        s.sendto(data, (GROUP, PORT))
        time.sleep(args.gap)
    s.close()
    json.dump([expect for _, expect in packets], sys.stdout)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
