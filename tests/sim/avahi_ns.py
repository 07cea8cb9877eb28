#!/usr/bin/env python3
"""Configurations for an avahi-daemon of a network namespace's own, as the
demo network (scripts/demo-network.sh) and the DNS-SD tests
(tests/dante/avahi_rig.h) run them: never the machine's daemon or bus.

    python3 tests/sim/avahi_ns.py --bus-conf SOCKET

prints a private system bus's configuration: avahi-daemon wants the system
bus, and the machine's must not see these daemons. It listens on SOCKET and
is open to every user (the daemon runs as root, its clients may not).

    python3 tests/sim/avahi_ns.py --avahi-conf HOST INTERFACE [--ipv6]

prints an avahi-daemon.conf for HOST on INTERFACE only: IPv4 (and IPv6 with
--ipv6), no wide area, no workstation or hardware records, a rate limit
that a test's bursts stay under."""

import argparse
import re
import sys


def bus_conf(socket_path):
    return ('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            '<busconfig><type>system</type><listen>unix:path=%s</listen><auth>EXTERNAL</auth>\n'
            '<policy context="default"><allow user="*"/><allow own="*"/>'
            '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/></policy>\n'
            '</busconfig>\n' % socket_path)


def avahi_conf(host, interface, ipv6=False):
    return ("[server]\nhost-name=%s\nuse-ipv4=yes\nuse-ipv6=%s\nallow-interfaces=%s\n"
            "enable-dbus=yes\nratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
            "[wide-area]\nenable-wide-area=no\n"
            "[publish]\npublish-hinfo=no\npublish-workstation=no\n" % (host, "yes" if ipv6 else "no", interface))


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    g = p.add_mutually_exclusive_group(required=True)
    g.add_argument("--bus-conf", metavar="SOCKET", help="print a private system bus's configuration")
    g.add_argument("--avahi-conf", nargs=2, metavar=("HOST", "INTERFACE"), help="print an avahi-daemon.conf")
    p.add_argument("--ipv6", action="store_true", help="the daemon uses IPv6 as well")
    args = p.parse_args(argv)
    if args.bus_conf:
        # The path goes into XML and a D-Bus address: none of their special
        # characters.
        if not re.fullmatch(r"/[^<>&\"',;=\s]+", args.bus_conf):
            p.error("--bus-conf wants an absolute path without blanks or any of <>&\"',;=")
        sys.stdout.write(bus_conf(args.bus_conf))
        return 0
    host, interface = args.avahi_conf
    if not re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9-]{0,62}", host) or not re.fullmatch(r"[A-Za-z0-9_.@-]{1,15}",
                                                                                     interface):
        p.error("--avahi-conf wants a host name and an interface name")
    sys.stdout.write(avahi_conf(host, interface, args.ipv6))
    return 0


if __name__ == "__main__":
    sys.exit(main())
