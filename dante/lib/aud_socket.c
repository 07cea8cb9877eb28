/* UDP sockets and socket addresses over the Linux socket interface. */
#define _GNU_SOURCE
#include "aud_socket.h"
#include "aud_interface.h"
#include "aud_host.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Errors of the socket calls. The clients' read loops stop on TIMEDOUT, so a
 * receive with nothing pending must give it whatever the general table says;
 * and Linux reports an ICMP port-unreachable on a connected UDP socket as
 * ECONNREFUSED, which the clients know as a reset connection. */
static aud_error sock_error(int err)
{
	switch (err) {
	case EAGAIN:
#if EWOULDBLOCK != EAGAIN
	case EWOULDBLOCK:
#endif
	case ETIMEDOUT:
		return AUD_ERR_TIMEDOUT;
	case ECONNREFUSED:
		return AUD_ERR_CONNRESET;
	default:
		return aud_error_from_system(err);
	}
}

/* Reads errno, so it has to run straight after the failed call, before another call can overwrite
   it. */
static aud_error last_error(void)
{
	return sock_error(errno);
}

/* The monotonic clock is used because a step of the wall clock would otherwise stretch or cut
   short a running wait. */
static int64_t mono_ms(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Drops the part below a millisecond: 1 s and 2999 us give 1002. Waits use timeout_ms instead,
   which rounds up. */
int64_t aud_utime_to_ms(const aud_utime *t)
{
	if (!t)
		return 0;
	return (int64_t)t->tv_sec * 1000 + t->tv_usec / 1000;
}

/* Milliseconds to wait for a timeout record, rounded up so that a wait never
 * ends before its time; -1 for none, -2 for a negative time. */
static int64_t timeout_ms(const aud_utime *t)
{
	if (!t)
		return -1;
	/* The sum is taken in microseconds so that the rounding sees the whole value: 1500 us gives 2
	   ms, 1 us gives 1 ms, and zero stays 0, which polls once without waiting. */
	int64_t us = (int64_t)t->tv_sec * 1000000 + t->tv_usec;
	if (us < 0)
		return -2;
	return (us + 999) / 1000;
}

/* poll() that survives signals without waiting longer than asked. */
static int poll_bounded(struct pollfd *fds, nfds_t n, int64_t ms)
{
	/* The end time is fixed once, before the loop. After a signal the remaining time is worked out
	   from it, so repeated signals can't restart the full wait: with 100 ms asked and a signal
	   after 30, the next poll gets about 70. */
	const int64_t end = ms < 0 ? 0 : mono_ms() + ms;
	for (;;) {
		int wait;
		if (ms < 0) {
			wait = -1;
		} else {
			int64_t left = end - mono_ms();
			if (left < 0)
				left = 0;
			wait = left > INT_MAX ? INT_MAX : (int)left;
		}
		int rc = poll(fds, n, wait);
		if (rc >= 0 || errno != EINTR)
			return rc;
		/* A signal that lands at or after the end counts as a timeout, not as an error. */
		if (ms >= 0 && mono_ms() >= end)
			return 0;
	}
}

/* ---- socket set ---- */

void aud_socket_set_zero(aud_socket_set *set)
{
	/* Resetting the counts is enough to empty the set; the old descriptors stay in the arrays but
	   are not read again. */
	if (!set)
		return;
	set->count = 0;
	set->read.count = 0;
	set->write.count = 0;
}

int aud_fd_list_contains(const aud_fd_list *list, aud_socket s)
{
	if (!list)
		return 0;
	/* The count is capped at the array size so that a damaged record can't lead the search past
	   its end. */
	int32_t n = list->count;
	if (n > AUD_SOCKET_SET_MAX)
		n = AUD_SOCKET_SET_MAX;
	for (int32_t i = 0; i < n; i++)
		if (list->fds[i] == s)
			return 1;
	return 0;
}

/* Registers a socket for reading; this function does not touch the write list. Returns 0 for a
   null set, an invalid socket or one already listed, so adding the same socket twice leaves the
   counts as they were. */
int aud_fd_set_add(aud_socket_set *set, aud_socket s)
{
	if (!set || s == AUD_SOCKET_INVALID)
		return 0;
	if (aud_fd_list_contains(&set->read, s))
		return 0;
	if (set->read.count >= 0 && set->read.count < AUD_SOCKET_SET_MAX)
		set->read.fds[set->read.count++] = s;
	set->count++;
	return 1;
}

/* Waits until a socket of the set is ready and lists the ready ones in ready, which may be null. A
   null timeout waits without limit and a negative one is refused. After a timeout or a poll error,
   ready is empty. */
aud_error aud_socket_set_wait(const aud_socket_set *set, const aud_utime *timeout, aud_socket_set *ready)
{
	if (!set)
		return AUD_ERR_INVALIDPARAMETER;
	int64_t ms = timeout_ms(timeout);
	if (ms == -2)
		return AUD_ERR_INVALIDPARAMETER;
	/* Both counts are checked before use, as they decide how many entries are written to the fixed
	   poll array. */
	int32_t nr = set->read.count, nw = set->write.count;
	if (nr < 0 || nr > AUD_SOCKET_SET_MAX || nw < 0 || nw > AUD_SOCKET_SET_MAX)
		return AUD_ERR_INVALIDPARAMETER;

	struct pollfd fds[2 * AUD_SOCKET_SET_MAX];
	nfds_t n = 0;
	/* Read entries come first and write entries after them; the result loop relies on this order
	   to tell them apart. */
	for (int32_t i = 0; i < nr; i++)
		fds[n++] = (struct pollfd){ .fd = set->read.fds[i], .events = POLLIN };
	for (int32_t i = 0; i < nw; i++)
		fds[n++] = (struct pollfd){ .fd = set->write.fds[i], .events = POLLOUT };

	/* The input has been copied to the poll array and to nr and nw by now, so ready may be the
	   same record as set. */
	if (ready)
		aud_socket_set_zero(ready);
	int rc = poll_bounded(fds, n, ms);
	if (rc < 0)
		return last_error();
	if (rc == 0)
		return AUD_ERR_TIMEDOUT;
	if (ready) {
		for (nfds_t i = 0; i < n; i++) {
			/* An error or hang-up is ready too: the read then reports it. */
			if (!(fds[i].revents & (POLLIN | POLLOUT | POLLERR | POLLHUP)))
				continue;
			/* The position tells the list: with two read and one write socket, entries 0 and 1 go
			   to the read list and entry 2 to the write list. A socket listed twice in the input
			   appears once per list in the result. */
			aud_fd_list *l = i < (nfds_t)nr ? &ready->read : &ready->write;
			if (!aud_fd_list_contains(l, fds[i].fd) && l->count < AUD_SOCKET_SET_MAX)
				l->fds[l->count++] = fds[i].fd;
		}
		ready->count = ready->read.count + ready->write.count;
	}
	return AUD_SUCCESS;
}

/* ---- socket life ---- */

aud_error aud_socket_open_udp(aud_socket *slot, int family)
{
	/* The slot must hold the invalid value on entry. Overwriting an open descriptor would leak it,
	   so a slot has to be closed before it is opened again. */
	if (!slot || *slot != AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
	if (fd < 0)
		return last_error();
	/* An unconnected Linux UDP socket never reports ICMP port-unreachable
	 * as a receive error, so nothing needs switching off here. */
	*slot = fd;
	return AUD_SUCCESS;
}

aud_error aud_socket_close(aud_socket *slot)
{
	if (!slot)
		return AUD_ERR_INVALIDPARAMETER;
	/* Closing a closed slot succeeds, so clean-up paths may call this more than once. */
	if (*slot == AUD_SOCKET_INVALID)
		return AUD_SUCCESS;
	/* The slot is cleared before close, so even when close fails the caller can't go on using or
	   closing a number the system may already have given to another file. */
	int fd = *slot;
	*slot = AUD_SOCKET_INVALID;
	/* Linux frees the descriptor even when close reports EINTR: never retry. */
	if (close(fd) != 0 && errno != EINTR)
		return last_error();
	return AUD_SUCCESS;
}

static socklen_t addr_len(const aud_sockaddr *a)
{
	/* Caps the length at the size of the stored address, so the kernel never reads beyond it
	   whatever len says. */
	return a->len > sizeof a->sin ? (socklen_t)sizeof a->sin : (socklen_t)a->len;
}

aud_error aud_socket_bind(aud_socket s, const aud_sockaddr *addr)
{
	if (s == AUD_SOCKET_INVALID || !addr)
		return AUD_ERR_INVALIDPARAMETER;
	if (bind(s, (const struct sockaddr *)&addr->sin, addr_len(addr)) != 0)
		return last_error();
	return AUD_SUCCESS;
}

aud_error aud_socket_connect(aud_socket s, const aud_sockaddr *addr)
{
	if (s == AUD_SOCKET_INVALID || !addr)
		return AUD_ERR_INVALIDPARAMETER;
	/* Once connected, Linux reports a port-unreachable answer to the next
	 * receive (ECONNREFUSED, given to callers as CONNRESET). */
	if (connect(s, (const struct sockaddr *)&addr->sin, addr_len(addr)) != 0)
		return last_error();
	return AUD_SUCCESS;
}

static int family_of(const aud_sockaddr *a)
{
	/* A record too short to hold a family gives 0, for which the system opens no socket, so an
	   unset address fails in aud_socket_open_udp. */
	return a->len >= sizeof(sa_family_t) ? a->sin.sin_family : 0;
}

aud_error aud_socket_open_connected(aud_socket *slot, const aud_sockaddr *addr)
{
	if (!slot || !addr)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = aud_socket_open_udp(slot, family_of(addr));
	if (r != AUD_SUCCESS)
		return r;
	r = aud_socket_connect(*slot, addr);
	/* On failure the slot goes back to invalid and the caller gets the connect error; the result
	   of the close is ignored so that it can't hide the first one. */
	if (r != AUD_SUCCESS)
		aud_socket_close(slot);
	return r;
}

aud_error aud_socket_open_bound(aud_socket *slot, const aud_sockaddr *addr)
{
	if (!slot || !addr)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = aud_socket_open_udp(slot, family_of(addr));
	if (r != AUD_SUCCESS)
		return r;
	/* Same rule as for the connected variant: the caller ends with a bound socket or with an
	   invalid slot, never with a half-prepared one. */
	r = aud_socket_bind(*slot, addr);
	if (r != AUD_SUCCESS)
		aud_socket_close(slot);
	return r;
}

aud_error aud_socket_open_bound_connected(aud_socket *slot, const aud_sockaddr *addr, const aud_interface *iface)
{
	if (!slot || !addr || !iface)
		return AUD_ERR_INVALIDPARAMETER;
	/* An interface without an IPv4 address has nothing to bind to; this is refused before a socket
	   is opened. */
	if (iface->address.sin.sin_family != AF_INET)
		return AUD_ERR_INVALIDDATA;
	aud_error r = aud_socket_open_udp(slot, family_of(addr));
	if (r != AUD_SUCCESS)
		return r;
	/* Binding comes first so that the interface's address becomes the source address. An unbound
	   socket would get its source from the routing table during connect. */
	r = aud_socket_bind(*slot, &iface->address);
	if (r == AUD_SUCCESS)
		r = aud_socket_connect(*slot, addr);
	if (r != AUD_SUCCESS)
		aud_socket_close(slot);
	return r;
}

/* Serves both ends of a socket: peer non-zero asks for the remote address, zero for the local one.
   Asking for the peer of an unconnected socket is an error from the system. */
static aud_error get_name(aud_socket s, aud_sockaddr *addr, int peer)
{
	if (s == AUD_SOCKET_INVALID || !addr)
		return AUD_ERR_INVALIDPARAMETER;
	struct sockaddr_storage ss;
	socklen_t len = sizeof ss;
	memset(&ss, 0, sizeof ss);
	int rc = peer ? getpeername(s, (struct sockaddr *)&ss, &len) : getsockname(s, (struct sockaddr *)&ss, &len);
	if (rc != 0)
		return last_error();
	/* The system may report the full length of an address it had to cut, so the length is capped
	   to what the buffer holds. */
	if (len > sizeof ss)
		len = sizeof ss;
	return aud_sockaddr_from_os(addr, &ss, len);
}

aud_error aud_socket_get_local_address(aud_socket s, aud_sockaddr *addr)
{
	return get_name(s, addr, 0);
}

aud_error aud_socket_get_peer_address(aud_socket s, aud_sockaddr *addr)
{
	return get_name(s, addr, 1);
}

int aud_socket_is_valid(aud_socket s)
{
	return s != AUD_SOCKET_INVALID;
}

int aud_socket_equal(aud_socket a, aud_socket b)
{
	return a == b;
}

/* ---- sending and receiving ---- */

/* A datagram longer than the buffer is cut by the system; the caller gets
 * what fitted and MSGSIZE, never a silently shortened message. */
static aud_error recv_common(aud_socket s, void *buf, size_t *len, aud_sockaddr *from, int flags)
{
	/* On entry len is the room in buf, on return the bytes stored there. A failed receive sets it
	   to 0, so an old size can't be taken for data. */
	if (s == AUD_SOCKET_INVALID || !buf || !len)
		return AUD_ERR_INVALIDPARAMETER;
	struct sockaddr_storage ss;
	struct iovec iov = { .iov_base = buf, .iov_len = *len };
	struct msghdr msg;
	memset(&msg, 0, sizeof msg);
	msg.msg_name = &ss;
	msg.msg_namelen = sizeof ss;
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	ssize_t n = recvmsg(s, &msg, flags);
	if (n < 0) {
		*len = 0;
		return last_error();
	}
	*len = (size_t)n;
	if (from) {
		/* When the system supplies no address the length is 0, and aud_sockaddr_from_os then
		   clears the record. An address of another family is cleared as well, so from never keeps
		   the sender of an earlier datagram. */
		socklen_t nl = msg.msg_namelen > sizeof ss ? (socklen_t)sizeof ss : msg.msg_namelen;
		if (aud_sockaddr_from_os(from, &ss, nl) != AUD_SUCCESS)
			aud_sockaddr_clear(from);
	}
	return (msg.msg_flags & MSG_TRUNC) ? AUD_ERR_MSGSIZE : AUD_SUCCESS;
}

aud_error aud_socket_recv(aud_socket s, void *buf, size_t *len)
{
	return recv_common(s, buf, len, NULL, 0);
}

aud_error aud_socket_recv_peek(aud_socket s, void *buf, size_t *len)
{
	/* The datagram stays queued, so the next receive returns it again; a caller can look at its
	   start before choosing how to read it. */
	return recv_common(s, buf, len, NULL, MSG_PEEK);
}

aud_error aud_socket_recvfrom(aud_socket s, void *buf, size_t *len, aud_sockaddr *from)
{
	return recv_common(s, buf, len, from, 0);
}

/* Receives one datagram along with details of its arrival. The flags field of info works both
   ways: on entry it names the details wanted, on return those that were found. It must therefore
   be set again before each call, and a field of info is valid only when its bit is set afterwards. */
aud_error aud_socket_recvmsg(aud_socket s, void *buf, size_t *len, aud_recv_info *info)
{
	if (s == AUD_SOCKET_INVALID || !buf || !len)
		return AUD_ERR_INVALIDPARAMETER;
	/* The request is saved before the field is cleared, so an early failure returns with no detail
	   marked as present. */
	const uint32_t wanted = info ? info->flags : 0;
	if (info)
		info->flags = 0;

	struct sockaddr_in src;
	memset(&src, 0, sizeof src);
	/* The union gives the byte buffer the alignment that the control message headers need. */
	union {
		char buf[1024];
		struct cmsghdr align;
	} control;
	struct iovec iov = { .iov_base = buf, .iov_len = *len };
	struct msghdr msg;
	memset(&msg, 0, sizeof msg);
	msg.msg_name = &src;
	msg.msg_namelen = sizeof src;
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	msg.msg_control = control.buf;
	msg.msg_controllen = sizeof control.buf;

	ssize_t n = recvmsg(s, &msg, 0);
	if (n < 0) {
		*len = 0;
		return last_error();
	}
	*len = (size_t)n;
	if (!info)
		return (msg.msg_flags & MSG_TRUNC) ? AUD_ERR_MSGSIZE : AUD_SUCCESS;

	if ((wanted & AUD_RECV_SOURCE) && msg.msg_namelen >= sizeof src && src.sin_family == AF_INET) {
		aud_sockaddr_from_os(&info->source, &src, sizeof src);
		info->flags |= AUD_RECV_SOURCE;
	}
	if (wanted & (AUD_RECV_DEST | AUD_RECV_IFINDEX)) {
		/* Destination and interface come from one control message, which the system adds only
		   after aud_socket_set_pktinfo has switched it on. Without it the loop finds nothing and
		   both bits stay clear. */
		for (struct cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
			if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO
			    || c->cmsg_len < CMSG_LEN(sizeof(struct in_pktinfo)))
				continue;
			/* Copied out because the data of a control message need not be aligned for the
			   structure. */
			struct in_pktinfo pi;
			memcpy(&pi, CMSG_DATA(c), sizeof pi);
			if (wanted & AUD_RECV_DEST) {
				/* The control message holds the destination address but no port, so the port is
				   taken from the socket's own local address; it stays 0 if that lookup fails. */
				aud_sockaddr local;
				uint16_t port = 0;
				if (aud_socket_get_local_address(s, &local) == AUD_SUCCESS)
					port = aud_sockaddr_get_port(&local);
				aud_sockaddr_set_ipv4(&info->dest, pi.ipi_addr.s_addr, port);
				info->flags |= AUD_RECV_DEST;
			}
			if (wanted & AUD_RECV_IFINDEX) {
				info->ifindex = (uint32_t)pi.ipi_ifindex;
				info->flags |= AUD_RECV_IFINDEX;
			}
		}
	}
	return (msg.msg_flags & MSG_TRUNC) ? AUD_ERR_MSGSIZE : AUD_SUCCESS;
}

/* Common path of the send functions. A null to needs a connected socket. On return len holds the
   bytes sent, or 0 after a failure, so it must be set again before a retry. */
static aud_error send_common(aud_socket s, const void *buf, size_t *len, const aud_sockaddr *to,
                             const void *control, size_t control_len)
{
	if (s == AUD_SOCKET_INVALID || !buf || !len)
		return AUD_ERR_INVALIDPARAMETER;
	/* The message structures have no const members, hence the casts here and below; sending does
	   not write through these pointers. */
	struct iovec iov = { .iov_base = (void *)buf, .iov_len = *len };
	struct msghdr msg;
	memset(&msg, 0, sizeof msg);
	if (to) {
		msg.msg_name = (void *)&to->sin;
		msg.msg_namelen = addr_len(to);
	}
	msg.msg_iov = &iov;
	msg.msg_iovlen = 1;
	msg.msg_control = (void *)control;
	msg.msg_controllen = control_len;
	ssize_t n = sendmsg(s, &msg, MSG_NOSIGNAL);
	if (n < 0) {
		*len = 0;
		return last_error();
	}
	*len = (size_t)n;
	return AUD_SUCCESS;
}

aud_error aud_socket_send(aud_socket s, const void *buf, size_t *len)
{
	return send_common(s, buf, len, NULL, NULL, 0);
}

aud_error aud_socket_sendto(aud_socket s, const void *buf, size_t *len, const aud_sockaddr *to)
{
	if (!to)
		return AUD_ERR_INVALIDPARAMETER;
	return send_common(s, buf, len, to, NULL, 0);
}

/* Sends with a chosen source address and outgoing interface for this one datagram, without
   changing the socket. A null or non-IPv4 source, or index 0, leaves that choice to the system. */
aud_error aud_socket_sendmsg(aud_socket s, const void *buf, size_t *len, const aud_sockaddr *to,
                             const aud_sockaddr *source, uint32_t ifindex)
{
	union {
		char buf[CMSG_SPACE(sizeof(struct in_pktinfo))];
		struct cmsghdr align;
	} control;
	/* Zeroing covers the padding behind the data as well, since the whole buffer is handed to the
	   kernel. */
	memset(&control, 0, sizeof control);
	struct cmsghdr *c = &control.align;
	c->cmsg_level = IPPROTO_IP;
	c->cmsg_type = IP_PKTINFO;
	c->cmsg_len = CMSG_LEN(sizeof(struct in_pktinfo));
	struct in_pktinfo pi;
	memset(&pi, 0, sizeof pi);
	/* The kernel's field is a signed int, so a larger index would turn negative. */
	if (ifindex > INT_MAX)
		return AUD_ERR_INVALIDPARAMETER;
	pi.ipi_ifindex = (int)ifindex;
	if (source && source->sin.sin_family == AF_INET)
		pi.ipi_spec_dst = source->sin.sin_addr;
	memcpy(CMSG_DATA(c), &pi, sizeof pi);
	return send_common(s, buf, len, to, control.buf, sizeof control.buf);
}

aud_error aud_socket_wait_readable(aud_socket s, const aud_utime *timeout)
{
	/* Waits for one socket; a null timeout waits without limit and zero just looks. Success can
	   also mean a pending error, which the next receive then returns. */
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	int64_t ms = timeout_ms(timeout);
	if (ms == -2)
		return AUD_ERR_INVALIDPARAMETER;
	struct pollfd p = { .fd = s, .events = POLLIN };
	int rc = poll_bounded(&p, 1, ms);
	if (rc < 0)
		return last_error();
	/* poll reports a closed or wrong descriptor as an event, not as a failure, so without this
	   check it would look readable. */
	if (p.revents & POLLNVAL)
		return aud_error_from_system(EBADF);
	return rc == 0 ? AUD_ERR_TIMEDOUT : AUD_SUCCESS;
}

/* Answers in the caller's own array: entries that are not ready are overwritten with the invalid
   value. The caller needs a copy to wait on the same sockets again. After a timeout the whole
   array is invalid, while a refused argument or a poll error leaves it unchanged. */
aud_error aud_socket_wait_any_readable(aud_socket *sockets, size_t count, const aud_utime *timeout)
{
	if (!sockets && count)
		return AUD_ERR_INVALIDPARAMETER;
	int64_t ms = timeout_ms(timeout);
	if (ms == -2)
		return AUD_ERR_INVALIDPARAMETER;
	struct pollfd fds[AUD_SOCKET_SET_MAX];
	nfds_t n = 0;
	for (size_t i = 0; i < count; i++) {
		if (sockets[i] == AUD_SOCKET_INVALID)
			continue;
		/* A socket listed twice takes one place in the poll array. */
		int dup = 0;
		for (nfds_t j = 0; j < n && !dup; j++)
			dup = fds[j].fd == sockets[i];
		if (!dup && n < AUD_SOCKET_SET_MAX)
			fds[n++] = (struct pollfd){ .fd = sockets[i], .events = POLLIN };
	}
	int rc = poll_bounded(fds, n, ms);
	if (rc < 0)
		return last_error();
	/* Each entry is matched by descriptor, as skipped and repeated entries shift the positions.
	   With sockets 5, 7 and 5 and data on 5, the result is 5, invalid, 5. */
	for (size_t i = 0; i < count; i++) {
		int ready = 0;
		for (nfds_t j = 0; j < n; j++)
			if (fds[j].fd == sockets[i] && (fds[j].revents & (POLLIN | POLLERR | POLLHUP)))
				ready = 1;
		if (!ready)
			sockets[i] = AUD_SOCKET_INVALID;
	}
	return rc == 0 ? AUD_ERR_TIMEDOUT : AUD_SUCCESS;
}

/* ---- options ---- */

static aud_error set_int(aud_socket s, int level, int name, int value)
{
	if (setsockopt(s, level, name, &value, sizeof value) != 0)
		return last_error();
	return AUD_SUCCESS;
}

aud_error aud_socket_set_blocking(aud_socket s, int blocking)
{
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	/* The present flags are read first and written back with one bit changed, so the other file
	   status flags survive. */
	int fl = fcntl(s, F_GETFL);
	if (fl < 0)
		return last_error();
	fl = blocking ? (fl & ~O_NONBLOCK) : (fl | O_NONBLOCK);
	if (fcntl(s, F_SETFL, fl) != 0)
		return last_error();
	return AUD_SUCCESS;
}

aud_error aud_socket_set_reuseaddr(aud_socket s, int on)
{
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	/* Exactly 1 switches the option on; other values, 2 or -1 included, switch it off. The
	   packet-info and multicast-loop options follow the same rule. */
	return set_int(s, SOL_SOCKET, SO_REUSEADDR, on == 1);
}

aud_error aud_socket_set_reuseport(aud_socket s, int on)
{
	(void)s;
	(void)on;
	/* Kept as the clients expect: they share ports through address re-use. */
	return AUD_ERR_NOTSUPPORTED;
}

aud_error aud_socket_set_pktinfo(aud_socket s, int on)
{
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	/* Needed before aud_socket_recvmsg can report the destination address or the interface index. */
	return set_int(s, IPPROTO_IP, IP_PKTINFO, on == 1);
}

aud_error aud_socket_set_multicast_loop(aud_socket s, int on)
{
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	return set_int(s, IPPROTO_IP, IP_MULTICAST_LOOP, on == 1);
}

aud_error aud_socket_set_multicast_ttl(aud_socket s, int ttl)
{
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	/* Keeps the low byte, so 256 becomes 0 and -1 becomes 255. */
	return set_int(s, IPPROTO_IP, IP_MULTICAST_TTL, ttl & 0xFF);
}

aud_error aud_socket_set_multicast_interface(aud_socket s, const aud_interface *iface)
{
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	/* Chooses the interface for outgoing multicast by index. With a null iface the request stays
	   zero, which returns the choice to the system. Joining a group is separate and does not
	   affect this. */
	struct ip_mreqn m;
	memset(&m, 0, sizeof m);
	if (iface) {
		if (iface->index > INT_MAX)
			return AUD_ERR_INVALIDPARAMETER;
		m.imr_ifindex = (int)iface->index;
	}
	if (setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) != 0)
		return last_error();
	return AUD_SUCCESS;
}

aud_error aud_socket_set_broadcast(aud_socket s, int on)
{
	/* Here every non-zero value switches the option on, unlike the options that want exactly 1. */
	return set_int(s, SOL_SOCKET, SO_BROADCAST, on != 0);
}

aud_error aud_socket_set_rcvbuf(aud_socket s, int size)
{
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	/* Linux stores twice the requested size to cover its own bookkeeping, after capping the
	   request at a system limit. aud_socket_get_rcvbuf therefore returns 131072 after an accepted
	   request for 65536. */
	return set_int(s, SOL_SOCKET, SO_RCVBUF, size);
}

aud_error aud_socket_set_sndbuf(aud_socket s, int size)
{
	if (s == AUD_SOCKET_INVALID)
		return AUD_ERR_INVALIDPARAMETER;
	return set_int(s, SOL_SOCKET, SO_SNDBUF, size);
}

/* Reads options of the socket level only; an IP-level option would need another level argument. */
static aud_error get_int(aud_socket s, int name, int *value)
{
	if (s == AUD_SOCKET_INVALID || !value)
		return AUD_ERR_INVALIDPARAMETER;
	socklen_t len = sizeof *value;
	if (getsockopt(s, SOL_SOCKET, name, value, &len) != 0)
		return last_error();
	return AUD_SUCCESS;
}

aud_error aud_socket_get_rcvbuf(aud_socket s, int *size)
{
	return get_int(s, SO_RCVBUF, size);
}

aud_error aud_socket_get_sndbuf(aud_socket s, int *size)
{
	return get_int(s, SO_SNDBUF, size);
}

/* Sets the longest time a blocking receive waits; when it runs out, the receive returns TIMEDOUT
   through sock_error. Linux takes a zero time as no limit, whereas a zero timeout in
   aud_socket_wait_readable returns at once. */
aud_error aud_socket_set_rcvtimeo(aud_socket s, const aud_utime *timeout)
{
	if (s == AUD_SOCKET_INVALID || !timeout)
		return AUD_ERR_INVALIDPARAMETER;
	int64_t ms = aud_utime_to_ms(timeout);
	if (ms < 0)
		return AUD_ERR_INVALIDPARAMETER;
	/* Splits the milliseconds again: 1500 gives 1 s and 500000 us. */
	struct timeval tv = { .tv_sec = (time_t)(ms / 1000), .tv_usec = (suseconds_t)(ms % 1000) * 1000 };
	if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
		return last_error();
	return AUD_SUCCESS;
}

aud_error aud_socket_set_tos(aud_socket s, int tos)
{
	/* The value is the whole byte of the IP header, with the DSCP in its upper six bits: DSCP 46
	   is passed as 184. */
	return set_int(s, IPPROTO_IP, IP_TOS, tos & 0xFF);
}

/* ---- multicast membership ---- */

static aud_error membership(aud_socket s, uint32_t group, uint32_t ifindex, int name)
{
	/* The group is in network byte order. Index 0 lets the system pick the interface; a larger
	   index than int can hold is refused, as the request's field is signed. */
	if (s == AUD_SOCKET_INVALID || !aud_inet_is_multicast(group) || ifindex > INT_MAX)
		return AUD_ERR_INVALIDPARAMETER;
	struct ip_mreqn m;
	memset(&m, 0, sizeof m);
	m.imr_multiaddr.s_addr = group;
	m.imr_ifindex = (int)ifindex;
	if (setsockopt(s, IPPROTO_IP, name, &m, sizeof m) != 0)
		return last_error();
	return AUD_SUCCESS;
}

aud_error aud_socket_join_multicast(aud_socket s, uint32_t group, const aud_interface *iface)
{
	return membership(s, group, iface ? iface->index : 0, IP_ADD_MEMBERSHIP);
}

aud_error aud_socket_leave_multicast(aud_socket s, uint32_t group, const aud_interface *iface)
{
	/* Leave with the interface used for the join, since the system keeps memberships per group and
	   interface. */
	return membership(s, group, iface ? iface->index : 0, IP_DROP_MEMBERSHIP);
}

aud_error aud_socket_join_multicast_addr(aud_socket s, uint32_t group, uint32_t ifindex)
{
	return membership(s, group, ifindex, IP_ADD_MEMBERSHIP);
}

aud_error aud_socket_leave_multicast_addr(aud_socket s, uint32_t group, uint32_t ifindex)
{
	return membership(s, group, ifindex, IP_DROP_MEMBERSHIP);
}

/* ---- address records ---- */

aud_error aud_sockaddr_set_ipv4(aud_sockaddr *a, uint32_t addr, uint16_t port)
{
	if (!a)
		return AUD_ERR_INVALIDPARAMETER;
	/* Clearing the record first also zeroes the padding of the socket address, which
	   aud_sockaddr_equal compares along with the rest. */
	memset(a, 0, sizeof *a);
	a->len = sizeof a->sin;
	a->sin.sin_family = AF_INET;
	/* The port arrives in host byte order and is converted here, while the address is expected in
	   network byte order already and is stored as it is. */
	a->sin.sin_port = htons(port);
	a->sin.sin_addr.s_addr = addr;
	return AUD_SUCCESS;
}

aud_error aud_sockaddr_set_ipv4_ptr(aud_sockaddr *a, const uint32_t *addr, uint16_t port)
{
	if (!addr)
		return AUD_ERR_INVALIDPARAMETER;
	return aud_sockaddr_set_ipv4(a, *addr, port);
}

aud_error aud_sockaddr_set_any(aud_sockaddr *a, int family, uint16_t port)
{
	/* Family 0 counts as a missing argument here, but aud_sockaddr_set_loopback answers
	   NOTSUPPORTED for it. */
	if (!a || family == 0)
		return AUD_ERR_INVALIDPARAMETER;
	if (family != AF_INET)
		return AUD_ERR_NOTSUPPORTED;
	return aud_sockaddr_set_ipv4(a, htonl(INADDR_ANY), port);
}

aud_error aud_sockaddr_set_loopback(aud_sockaddr *a, int family, uint16_t port)
{
	if (!a)
		return AUD_ERR_INVALIDPARAMETER;
	if (family != AF_INET)
		return AUD_ERR_NOTSUPPORTED;
	return aud_sockaddr_set_ipv4(a, htonl(INADDR_LOOPBACK), port);
}

aud_error aud_sockaddr_from_string(aud_sockaddr *a, int family, const char *text, uint16_t port)
{
	if (!a || !text || family == 0)
		return AUD_ERR_INVALIDPARAMETER;
	if (family != AF_INET)
		return AUD_ERR_NOTSUPPORTED;
	/* The text is parsed into a local variable, so a bad one leaves the caller's record unchanged. */
	uint32_t addr = 0;
	if (aud_inet_aton(text, &addr) != AUD_SUCCESS)
		return AUD_ERR_INVALIDPARAMETER;
	return aud_sockaddr_set_ipv4(a, addr, port);
}

/* Takes over an address from a system call. IPv4 is copied, a missing one (family 0 or fewer bytes
   than a family needs) gives a cleared record and success, and another family is refused. The
   checks come before the clearing, so a refused address leaves the target as it was. */
aud_error aud_sockaddr_from_os(aud_sockaddr *a, const void *os, size_t len)
{
	if (!a || !os)
		return AUD_ERR_INVALIDPARAMETER;
	sa_family_t family = 0;
	/* The family is copied out because the source pointer carries no promise of alignment. */
	if (len >= sizeof family)
		memcpy(&family, os, sizeof family);
	if (family != 0 && family != AF_INET)
		return AUD_ERR_NOTSUPPORTED;
	if (family == AF_INET && len < sizeof a->sin)
		return AUD_ERR_INVALIDPARAMETER;
	memset(a, 0, sizeof *a);
	if (family == AF_INET) {
		memcpy(&a->sin, os, sizeof a->sin);
		a->len = sizeof a->sin;
	}
	return AUD_SUCCESS;
}

static aud_error resolver_error(int rc)
{
	switch (rc) {
	case EAI_AGAIN:
		return AUD_ERR_TRYAGAIN;
	case EAI_BADFLAGS:
		return AUD_ERR_INVALIDPARAMETER;
	case EAI_FAIL:
		return AUD_ERR_FAULT;
	case EAI_FAMILY:
	case EAI_SOCKTYPE:
		return AUD_ERR_NOTSUPPORTED;
	case EAI_MEMORY:
		return AUD_ERR_NOMEMORY;
	case EAI_NONAME:
#ifdef EAI_NODATA
	case EAI_NODATA:
#endif
		return AUD_ERR_NODATA;
	case EAI_SERVICE:
		return AUD_ERR_NOTFOUND;
	/* Here the real cause is in errno, so this function has to be called directly after
	   getaddrinfo. */
	case EAI_SYSTEM:
		return last_error();
	default:
		return AUD_ERR_SYSTEM;
	}
}

aud_error aud_sockaddr_resolve(aud_sockaddr *a, int family, const char *host, const char *service)
{
	if (!a || (!host && !service))
		return AUD_ERR_INVALIDPARAMETER;
	/* The record holds an IPv4 address only. */
	if (family != 0 && family != AF_INET)
		return AUD_ERR_NOTSUPPORTED;
	struct addrinfo hints;
	memset(&hints, 0, sizeof hints);
	/* Family 0 searches without restriction, yet the loop below accepts IPv4 alone; a host with
	   nothing but IPv6 addresses gives NOTFOUND. */
	hints.ai_family = family == 0 ? AF_UNSPEC : family;
	/* Naming one socket type keeps the resolver from listing each address once per type. */
	hints.ai_socktype = SOCK_DGRAM;
	hints.ai_protocol = IPPROTO_UDP;
	struct addrinfo *res = NULL;
	int rc = getaddrinfo(host, service, &hints, &res);
	if (rc != 0)
		return resolver_error(rc);
	aud_error r = AUD_ERR_NOTFOUND;
	/* The first IPv4 result wins, in the resolver's order. The address is copied into the record,
	   so the list can be freed afterwards. */
	for (struct addrinfo *ai = res; ai; ai = ai->ai_next) {
		if (ai->ai_family == AF_INET && ai->ai_addr) {
			r = aud_sockaddr_from_os(a, ai->ai_addr, ai->ai_addrlen);
			break;
		}
	}
	freeaddrinfo(res);
	return r;
}

void aud_sockaddr_clear(aud_sockaddr *a)
{
	if (a)
		memset(a, 0, sizeof *a);
}

int aud_sockaddr_is_set(const aud_sockaddr *a)
{
	return a && a->sin.sin_family != 0;
}

int aud_sockaddr_is_any(const aud_sockaddr *a)
{
	if (!a)
		return 0;
	return a->sin.sin_family == 0 || (a->sin.sin_family == AF_INET && a->sin.sin_addr.s_addr == 0);
}

int aud_sockaddr_is_loopback(const aud_sockaddr *a)
{
	return a && a->sin.sin_family == AF_INET && a->sin.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
}

int aud_inet_is_multicast(uint32_t addr)
{
	return (ntohl(addr) & 0xF0000000u) == 0xE0000000u;
}

int aud_sockaddr_is_multicast(const aud_sockaddr *a)
{
	return a && a->sin.sin_family == AF_INET && aud_inet_is_multicast(a->sin.sin_addr.s_addr);
}

int aud_sockaddr_equal(const aud_sockaddr *a, const aud_sockaddr *b)
{
	/* Unset records never compare equal, not even to each other. */
	if (!a || !b || a->sin.sin_family == 0 || b->sin.sin_family == 0)
		return 0;
	/* A byte compare of family, port, address and padding, so both records need zeroed padding, as
	   aud_sockaddr_set_ipv4 leaves it. */
	return memcmp(&a->sin, &b->sin, addr_len(a)) == 0;
}

/* Ignores the port, for telling whether two endpoints are on the same address. */
int aud_sockaddr_equal_address(const aud_sockaddr *a, const aud_sockaddr *b)
{
	return a && b && a->sin.sin_family == AF_INET && b->sin.sin_family == AF_INET
	    && a->sin.sin_addr.s_addr == b->sin.sin_addr.s_addr;
}

uint16_t aud_sockaddr_get_port(const aud_sockaddr *a)
{
	return (a && a->sin.sin_family == AF_INET) ? ntohs(a->sin.sin_port) : 0;
}

/* Returns the port as stored, in network byte order: on a little-endian machine port 4440 (0x1158)
   reads as 0x5811. As with aud_sockaddr_get_port, 0 also stands for a null or non-IPv4 record. */
uint16_t aud_sockaddr_get_port_raw(const aud_sockaddr *a)
{
	return (a && a->sin.sin_family == AF_INET) ? a->sin.sin_port : 0;
}

aud_error aud_sockaddr_set_port(aud_sockaddr *a, uint16_t port)
{
	if (!a)
		return AUD_ERR_INVALIDPARAMETER;
	/* A port needs an address record to belong to, so the address has to be set first; setting the
	   address later would replace the port. */
	if (a->sin.sin_family != AF_INET)
		return AUD_ERR_AFNOSUPPORT;
	a->sin.sin_port = htons(port);
	return AUD_SUCCESS;
}

char *aud_inet_ntoa_copy(uint32_t addr, char *buf, size_t size)
{
	if (!buf || size == 0)
		return NULL;
	/* In network byte order the first octet is first in memory, so reading byte by byte works on
	   either endianness. */
	const uint8_t *b = (const uint8_t *)&addr;
	int n = snprintf(buf, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
	/* A cut address could pass for another valid one, so a short buffer gives an empty text and
	   null. 16 bytes hold the longest address with its NUL. */
	if (n < 0 || (size_t)n >= size) {
		buf[0] = '\0';
		return NULL;
	}
	return buf;
}

char *aud_sockaddr_address_to_string(const aud_sockaddr *a, char *buf, size_t size)
{
	if (!buf || size == 0)
		return buf;
	buf[0] = '\0';
	/* The result of the copy is ignored on purpose: a short buffer is left empty by it, and this
	   function returns buf, not null, so the result can go straight into a log call. */
	if (a && a->sin.sin_family == AF_INET)
		aud_inet_ntoa_copy(a->sin.sin_addr.s_addr, buf, size);
	return buf;
}

char *aud_sockaddr_to_string(const aud_sockaddr *a, char *buf, size_t size)
{
	if (!buf || size == 0)
		return buf;
	buf[0] = '\0';
	if (!a || a->sin.sin_family != AF_INET)
		return buf;
	const uint8_t *b = (const uint8_t *)&a->sin.sin_addr.s_addr;
	int n = snprintf(buf, size, "%u.%u.%u.%u:%u (len=%u)", b[0], b[1], b[2], b[3],
	                 (unsigned)ntohs(a->sin.sin_port), (unsigned)a->len);
	if (n < 0 || (size_t)n >= size)
		buf[0] = '\0';
	return buf;
}
