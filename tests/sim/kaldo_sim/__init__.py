"""Simulated Kaldo agents for tests: codec (ber, pdu), parameter table
(params), scenario files (scenario), agents (agent), the frame dispatcher
(sim), the raw Ethernet port (wire), the control channel (control) and the
command line (main)."""
