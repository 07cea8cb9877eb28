/* UDP sockets, socket address records and the socket set of the audio-network
 * library: a thin layer over the Linux socket interface. Every socket of the
 * library is an IPv4 UDP socket. */
#ifndef AUD_SOCKET_H
#define AUD_SOCKET_H

#include <stddef.h>
#include <stdint.h>
#include <netinet/in.h>

#include "aud_error.h"
#include "aud_time.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t aud_socket;
#define AUD_SOCKET_INVALID ((aud_socket)-1)

/* The system address travels with its own length so that it can be handed to
 * the system calls unchanged; family 0 means an empty record. */
typedef struct aud_sockaddr {
	uint8_t len;
	struct sockaddr_in sin;
} aud_sockaddr;

/* Items of a receive information record. */
enum {
	AUD_RECV_SOURCE = 0x1,
	AUD_RECV_DEST = 0x2,
	AUD_RECV_IFINDEX = 0x8
};

/* What aud_socket_recvmsg tells about one datagram. The arrival interface
 * index is kept whole: interfaces numbered 256 and above must still match. */
typedef struct aud_recv_info {
	uint32_t flags;
	aud_sockaddr source;
	aud_sockaddr dest;
	uint32_t ifindex;
} aud_recv_info;

/* The most sockets one set watches. */
#define AUD_SOCKET_SET_MAX 1024

/* Descriptors are held by value, so any descriptor number fits (Linux fd_set
 * stops at 1024); the set is waited on with poll(). */
typedef struct aud_fd_list {
	int32_t count;
	aud_socket fds[AUD_SOCKET_SET_MAX];
} aud_fd_list;

typedef struct aud_socket_set {
	int32_t count;     /* distinct sockets offered, even those without room */
	aud_fd_list read;
	aud_fd_list write; /* left empty by the clients of this system */
} aud_socket_set;

/* Socket set */
void aud_socket_set_zero(aud_socket_set *set);
/* Adds s to the read set unless present; count grows for every new socket,
 * room or not. Returns 1 when s was new. */
int aud_fd_set_add(aud_socket_set *set, aud_socket s);
int aud_fd_list_contains(const aud_fd_list *list, aud_socket s);
/* Waits until a socket of set is readable (or writable for its write list)
 * or the timeout (none waits forever) runs out. ready, when given, receives
 * the sockets that are ready. 0 when some are, TIMEDOUT when none. */
aud_error aud_socket_set_wait(const aud_socket_set *set, const aud_utime *timeout, aud_socket_set *ready);

/* Socket life */
aud_error aud_socket_open_udp(aud_socket *slot, int family);
aud_error aud_socket_close(aud_socket *slot);
aud_error aud_socket_bind(aud_socket s, const aud_sockaddr *addr);
aud_error aud_socket_connect(aud_socket s, const aud_sockaddr *addr);
aud_error aud_socket_open_connected(aud_socket *slot, const aud_sockaddr *addr);
aud_error aud_socket_open_bound(aud_socket *slot, const aud_sockaddr *addr);
struct aud_interface;
aud_error aud_socket_open_bound_connected(aud_socket *slot, const aud_sockaddr *addr, const struct aud_interface *iface);
aud_error aud_socket_get_local_address(aud_socket s, aud_sockaddr *addr);
aud_error aud_socket_get_peer_address(aud_socket s, aud_sockaddr *addr);
int aud_socket_is_valid(aud_socket s);
int aud_socket_equal(aud_socket a, aud_socket b);

/* Sending and receiving; len is the room or size on entry, bytes moved on return. */
aud_error aud_socket_recv(aud_socket s, void *buf, size_t *len);
aud_error aud_socket_recv_peek(aud_socket s, void *buf, size_t *len);
aud_error aud_socket_recvfrom(aud_socket s, void *buf, size_t *len, aud_sockaddr *from);
aud_error aud_socket_recvmsg(aud_socket s, void *buf, size_t *len, aud_recv_info *info);
aud_error aud_socket_send(aud_socket s, const void *buf, size_t *len);
aud_error aud_socket_sendto(aud_socket s, const void *buf, size_t *len, const aud_sockaddr *to);
/* Sends with the source address and outgoing interface index named (either 0
 * leaves the choice to the system). */
aud_error aud_socket_sendmsg(aud_socket s, const void *buf, size_t *len, const aud_sockaddr *to,
                             const aud_sockaddr *source, uint32_t ifindex);
aud_error aud_socket_wait_readable(aud_socket s, const aud_utime *timeout);
aud_error aud_socket_wait_any_readable(aud_socket *sockets, size_t count, const aud_utime *timeout);

/* Options */
aud_error aud_socket_set_blocking(aud_socket s, int blocking);
aud_error aud_socket_set_reuseaddr(aud_socket s, int on);
aud_error aud_socket_set_reuseport(aud_socket s, int on);
aud_error aud_socket_set_pktinfo(aud_socket s, int on);
aud_error aud_socket_set_multicast_loop(aud_socket s, int on);
aud_error aud_socket_set_multicast_ttl(aud_socket s, int ttl);
aud_error aud_socket_set_multicast_interface(aud_socket s, const struct aud_interface *iface);
aud_error aud_socket_set_broadcast(aud_socket s, int on);
aud_error aud_socket_set_rcvbuf(aud_socket s, int size);
aud_error aud_socket_set_sndbuf(aud_socket s, int size);
aud_error aud_socket_get_rcvbuf(aud_socket s, int *size);
aud_error aud_socket_get_sndbuf(aud_socket s, int *size);
aud_error aud_socket_set_rcvtimeo(aud_socket s, const aud_utime *timeout);
aud_error aud_socket_set_tos(aud_socket s, int tos);
int64_t aud_utime_to_ms(const aud_utime *t);

/* Multicast membership; group in network order. */
aud_error aud_socket_join_multicast(aud_socket s, uint32_t group, const struct aud_interface *iface);
aud_error aud_socket_leave_multicast(aud_socket s, uint32_t group, const struct aud_interface *iface);
/* The interface given directly by its index (0: the system's choice). */
aud_error aud_socket_join_multicast_addr(aud_socket s, uint32_t group, uint32_t ifindex);
aud_error aud_socket_leave_multicast_addr(aud_socket s, uint32_t group, uint32_t ifindex);

/* Address records; IPv4 addresses in network order, ports in host order
 * unless named raw. */
aud_error aud_sockaddr_set_ipv4(aud_sockaddr *a, uint32_t addr, uint16_t port);
aud_error aud_sockaddr_set_ipv4_ptr(aud_sockaddr *a, const uint32_t *addr, uint16_t port);
aud_error aud_sockaddr_set_any(aud_sockaddr *a, int family, uint16_t port);
aud_error aud_sockaddr_set_loopback(aud_sockaddr *a, int family, uint16_t port);
aud_error aud_sockaddr_from_string(aud_sockaddr *a, int family, const char *text, uint16_t port);
/* os points to len readable bytes of a system socket address. */
aud_error aud_sockaddr_from_os(aud_sockaddr *a, const void *os, size_t len);
aud_error aud_sockaddr_resolve(aud_sockaddr *a, int family, const char *host, const char *service);
void aud_sockaddr_clear(aud_sockaddr *a);
int aud_sockaddr_is_set(const aud_sockaddr *a);
int aud_sockaddr_is_any(const aud_sockaddr *a);
int aud_sockaddr_is_loopback(const aud_sockaddr *a);
int aud_sockaddr_is_multicast(const aud_sockaddr *a);
int aud_inet_is_multicast(uint32_t addr);
int aud_sockaddr_equal(const aud_sockaddr *a, const aud_sockaddr *b);
int aud_sockaddr_equal_address(const aud_sockaddr *a, const aud_sockaddr *b);
uint16_t aud_sockaddr_get_port(const aud_sockaddr *a);
uint16_t aud_sockaddr_get_port_raw(const aud_sockaddr *a);
aud_error aud_sockaddr_set_port(aud_sockaddr *a, uint16_t port);
char *aud_sockaddr_to_string(const aud_sockaddr *a, char *buf, size_t size);
char *aud_sockaddr_address_to_string(const aud_sockaddr *a, char *buf, size_t size);
char *aud_inet_ntoa_copy(uint32_t addr, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* AUD_SOCKET_H */
