#!/usr/bin/env python3
"""The ping sweep's address arithmetic, as Python's ipaddress module sees it.

Reads one case per line and prints one answer per line:
  R <start> <end>   -> "valid <count>" or "invalid"   (a range; start == end for one address)
  N <address> <mask> -> "<network>/<prefix> <hosts> <first> <last>" or "nomask"
A sweep never includes 255.255.255.255, and a /31 or /32 has no host to search.
"""
import ipaddress
import sys

LIMITED_BROADCAST = ipaddress.IPv4Address("255.255.255.255")


def address(text):
    try:
        return ipaddress.IPv4Address(text)
    except ValueError:
        return None


for line in sys.stdin:
    parts = line.rstrip("\n").split("\t")
    if parts[0] == "R":
        start, end = address(parts[1]), address(parts[2])
        if start is None or end is None or LIMITED_BROADCAST in (start, end) or end < start:
            print("invalid")
        else:
            print("valid %d" % (int(end) - int(start) + 1))
    else:
        try:
            net = ipaddress.IPv4Interface("%s/%s" % (parts[1], parts[2])).network
        except ValueError:
            print("nomask")
            continue
        if net.prefixlen >= 31:
            print("%s 0 - -" % net.with_prefixlen)
        else:
            print("%s %d %s %s" % (net.with_prefixlen, net.num_addresses - 2,
                                   net.network_address + 1, net.broadcast_address - 1))
    sys.stdout.flush()
