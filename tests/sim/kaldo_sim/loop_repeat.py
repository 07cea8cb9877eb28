"""A switch repeats its loop notification while the loop lasts, and the
monitor keeps a loop reported only while it hears it again. An agent whose
status-loopdetect-port is set to 1 for a port (the control's "param") sends
the loop-detect notification for that port every REPEAT_S seconds until the
status reads anything else. The main loop runs the repeats with the held
answers."""

from . import params

REPEAT_S = 2.0
LOOP_STATUS_ID = params.BY_KEY["status-loopdetect-port"][0]
LOOP_DETECT = 23


def looped(agent, port):
    found = agent.lookup(LOOP_STATUS_ID, (port,))
    return found is not None and found.value == 1


def watch(agent, port, interval=REPEAT_S):
    """Starts the repeats for the port; a repeat already running goes on."""
    running = agent.__dict__.setdefault("loop_repeats", set())
    if port in running:
        return
    running.add(port)

    def tick():
        if looped(agent, port):
            agent.notify(LOOP_DETECT, [port])
            agent.sim.held.hold(interval, tick)
        else:
            running.discard(port)

    agent.sim.held.hold(interval, tick)
