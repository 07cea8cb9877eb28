"""Powered ports: a PoE port whose supply feeds a real device. A device here
is a network interface in a named network namespace; the agent's answered
"stop-poe-supply" for the port takes its link down, "start-poe-supply" brings
it up again (after the answer, as a device boots once power is back), as
cutting and restoring power would. The command runs as an argument list (no
shell), and what it did goes into the request's record.

Scenario:  "powered": {"3": {"netns": "dev1", "link": "d1"}},
           "poe_start_busy": 2     start requests answered busy (2) first
Control:   powered <agent> <port> <netns> <link>|none
           poe_start_busy <agent> <times>
"""

import re
import subprocess

from . import params

STOP_ID = params.BY_KEY["stop-poe-supply"][0]
START_ID = params.BY_KEY["start-poe-supply"][0]
IP_TIMEOUT_S = 10

# Names as ip(8) and the kernel take them; nothing that could read as an option.
_NAME = re.compile(r"^[A-Za-z0-9_.][A-Za-z0-9_.-]{0,14}$")
_NETNS = re.compile(r"^[A-Za-z0-9_.][A-Za-z0-9_.-]{0,63}$")


class PoweredError(ValueError):
    pass


def parse_device(netns, link, where):
    if not isinstance(netns, str) or not _NETNS.match(netns):
        raise PoweredError("%s: %r is no namespace name" % (where, netns))
    if not isinstance(link, str) or not _NAME.match(link):
        raise PoweredError("%s: %r is no interface name" % (where, link))
    return (netns, link)


def port_of(index):
    """The port of a PoE request's index (unit, port) or (port)."""
    ints = [i for i in index if isinstance(i, int)]
    return ints[-1] if ints else None


def switch_power(agent, pid, index):
    """Runs the link change a stop or start on a powered port stands for; the
    record of what ran, or None when the port feeds no device."""
    port = port_of(index)
    device = agent.powered.get(port)
    if device is None:
        return None
    netns, link = device
    state = "down" if pid == STOP_ID else "up"
    argv = ["ip", "-n", netns, "link", "set", link, state]
    try:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=IP_TIMEOUT_S, check=False)
        rc, err = done.returncode, done.stderr.decode("utf-8", "replace").strip()
    except (OSError, subprocess.TimeoutExpired) as e:
        rc, err = -1, str(e)
    agent.sim.say(1, "%s: port %d power %s: %s -> %d" % (agent.label(), port, state, " ".join(argv), rc))
    return {"port": port, "state": state, "argv": argv, "rc": rc, "error": err}


def take_start_busy(agent):
    """True when this start request is to be answered busy."""
    if agent.poe_start_busy_left > 0:
        agent.poe_start_busy_left -= 1
        return True
    return False
