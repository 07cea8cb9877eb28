"""Command line and main loop of the simulator."""

import argparse
import os
import selectors
import signal
import socket
import stat
import sys
import time
import traceback

from . import scenario
from .control import Control
from .sim import Simulator
from .wire import RawPort

MAX_LINE = 1 << 20


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="kaldo_sim.py",
        description="Plays Kaldo agents (managed switches) on a raw Ethernet interface. "
                    "Prints READY once the interface is bound; commands come on stdin "
                    "(EOF ends the simulator) or, with --control, on a Unix socket.")
    p.add_argument("--ifname", required=True, help="interface to send and receive on")
    p.add_argument("--scenario", required=True, help="JSON scenario file")
    p.add_argument("--control", help="Unix socket path for commands instead of stdin")
    p.add_argument("--timeout", type=float, default=300.0,
                   help="seconds after which the simulator ends by itself (default 300)")
    p.add_argument("-v", "--verbose", action="count", default=0,
                   help="more log lines on stderr (-v notes, -vv every frame sent)")
    args = p.parse_args(argv)
    if not args.timeout > 0:
        p.error("--timeout must be positive")
    return args


def _open_control(path):
    if os.path.lexists(path):
        if not stat.S_ISSOCK(os.lstat(path).st_mode):
            raise OSError("%s exists and is not a socket" % path)
        os.unlink(path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        old = os.umask(0o177)
        try:
            listener.bind(path)
        finally:
            os.umask(old)
        listener.listen(4)
        listener.setblocking(False)
    except OSError:
        listener.close()
        raise
    return listener


class _Lines:
    """Splits a byte stream into lines; refuses absurdly long ones."""

    def __init__(self):
        self.buf = b""

    def feed(self, data):
        self.buf += data
        lines = []
        while b"\n" in self.buf:
            line, self.buf = self.buf.split(b"\n", 1)
            lines.append(line.decode("utf-8", "replace"))
        if len(self.buf) > MAX_LINE:
            self.buf = b""
            lines.append("")     # answered as an error
        return lines


class Scheduler:
    """Runs the scenario's scheduled commands when they fall due, again each
    period; answers that are not ok go to stderr, so a scenario with a wrong
    command shows it without stopping the simulator."""

    def __init__(self, schedule, control, clock=time.monotonic, err=sys.stderr):
        self.events = schedule.events
        self.period = schedule.period
        self.control = control
        self.clock = clock
        self.err = err
        self.start = clock()
        self.next = 0           # index of the next event in the current round
        self.round = 0

    def _due_time(self):
        if self.next >= len(self.events):
            if not self.period or not self.events:
                return None
            self.next = 0
            self.round += 1
        return self.start + self.round * self.period + self.events[self.next][0]

    def run_due(self):
        """Runs what is due; the seconds until the next event (None: no more)."""
        for _ in range(len(self.events) + 1):     # bounded: at most one round per call
            due = self._due_time()
            if due is None:
                return None
            now = self.clock()
            if due > now:
                return due - now
            command = self.events[self.next][1]
            self.next += 1
            answer = self.control.execute(command)
            if not answer.startswith('{"ok":true'):
                print("kaldo_sim: scheduled %r: %s" % (command, answer), file=self.err, flush=True)
        return 0.0


def _stop(signum, frame):
    raise SystemExit(0)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        agents, schedule = scenario.load_with_schedule(args.scenario)
    except scenario.ScenarioError as e:
        print("kaldo_sim: scenario: %s" % e, file=sys.stderr)
        return 2
    try:
        port = RawPort(args.ifname)
    except OSError as e:
        print("kaldo_sim: cannot open %s: %s" % (args.ifname, e), file=sys.stderr)
        return 3

    listener = None
    sel = selectors.DefaultSelector()
    clients = {}
    try:
        if args.control:
            try:
                listener = _open_control(args.control)
            except OSError as e:
                print("kaldo_sim: cannot listen on %s: %s" % (args.control, e), file=sys.stderr)
                return 3
            sel.register(listener, selectors.EVENT_READ, "listener")
        else:
            try:
                sel.register(sys.stdin.fileno(), selectors.EVENT_READ, "stdin")
            except (OSError, ValueError):
                # A regular file or /dev/null cannot be watched for input.
                print("kaldo_sim: standard input cannot carry commands here; use --control",
                      file=sys.stderr)
                return 2
        sel.register(port, selectors.EVENT_READ, "port")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, _stop)

        sim = Simulator(agents, port, verbose=args.verbose)
        control = Control(sim)
        stdin_lines = _Lines()
        deadline = time.monotonic() + args.timeout
        print("READY", flush=True)
        scheduler = Scheduler(schedule, control)

        while not control.quit_requested:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                print("kaldo_sim: time limit of %g s reached" % args.timeout, file=sys.stderr)
                break
            wait = min(remaining, 1.0)
            until_next = scheduler.run_due()
            if until_next is not None:
                wait = min(wait, until_next)
            until_held = sim.held.run_due()
            if until_held is not None:
                wait = min(wait, until_held)
            for key, _ in sel.select(timeout=wait):
                what = key.data
                if what == "port":
                    for frame in port.receive():
                        try:
                            sim.on_frame(frame)
                        except Exception:
                            sim.stats["internal_errors"] += 1
                            traceback.print_exc(file=sys.stderr)
                elif what == "listener":
                    try:
                        conn, _ = listener.accept()
                    except (BlockingIOError, InterruptedError):
                        continue
                    conn.settimeout(5.0)
                    clients[conn] = _Lines()
                    sel.register(conn, selectors.EVENT_READ, "client")
                elif what == "stdin":
                    data = os.read(sys.stdin.fileno(), 65536)
                    if not data:
                        control.quit_requested = True
                        break
                    for line in stdin_lines.feed(data):
                        print(control.execute(line), flush=True)
                else:
                    conn = key.fileobj
                    try:
                        data = conn.recv(65536)
                        for line in clients[conn].feed(data) if data else ():
                            conn.sendall((control.execute(line) + "\n").encode("utf-8"))
                    except OSError:
                        data = b""
                    if not data:
                        sel.unregister(conn)
                        del clients[conn]
                        conn.close()
                if control.quit_requested:
                    break
        return 0
    except BrokenPipeError:
        return 0
    finally:
        for conn in clients:
            conn.close()
        if listener is not None:
            listener.close()
            try:
                os.unlink(args.control)
            except OSError:
                pass
        port.close()
        sel.close()
