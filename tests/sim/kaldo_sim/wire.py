"""The raw Ethernet port: an AF_PACKET socket bound to one interface, in
promiscuous mode so that frames to the group addresses and to every
simulated agent's own MAC arrive."""

import socket
import struct

ETH_P_ALL = 0x0003
SOL_PACKET = 263
PACKET_ADD_MEMBERSHIP = 1
PACKET_MR_PROMISC = 1
PACKET_OUTGOING = 4
MAX_FRAME = 65536
BATCH = 256
# A bulk transfer window (up to 100 frames of 1.5 KB) arrives at once; the
# default socket buffer holds far fewer, and a dropped block costs a window
# retry. SO_RCVBUFFORCE passes rmem_max when running as root.
RECEIVE_BUFFER = 8 << 20
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)


class RawPort:
    def __init__(self, ifname):
        self.ifname = ifname
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        try:
            self.sock.bind((ifname, ETH_P_ALL))
            ifindex = socket.if_nametoindex(ifname)
            # struct packet_mreq: int ifindex; unsigned short type, alen; unsigned char address[8]
            mreq = struct.pack("iHH8s", ifindex, PACKET_MR_PROMISC, 0, b"")
            self.sock.setsockopt(SOL_PACKET, PACKET_ADD_MEMBERSHIP, mreq)
            try:
                self.sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, RECEIVE_BUFFER)
            except OSError:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
            self.sock.setblocking(False)
        except OSError:
            self.sock.close()
            raise

    def fileno(self):
        return self.sock.fileno()

    def receive(self):
        """Up to BATCH frames waiting on the socket, the interface's own
        outgoing ones left out."""
        frames = []
        for _ in range(BATCH):
            try:
                data, addr = self.sock.recvfrom(MAX_FRAME)
            except (BlockingIOError, InterruptedError):
                return frames
            if len(addr) >= 3 and addr[2] == PACKET_OUTGOING:
                continue
            frames.append(data)
        return frames

    def send(self, frame):
        sent = self.sock.send(frame)
        if sent != len(frame):
            raise OSError("only %d of %d bytes sent" % (sent, len(frame)))

    def close(self):
        self.sock.close()
