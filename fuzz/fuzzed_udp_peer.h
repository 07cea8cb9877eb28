/* A UDP peer on the loopback that answers what a client under fuzzing sends
 * with datagrams taken from the fuzz input, for the fuzzers that drive a
 * client against a fuzzed service or device.
 *
 * Input: datagrams one after the other, each a 16-bit big-endian length and
 * that many bytes (at most 1500). An answer of at least a header
 * (little-endian words) gets the request's sequence number, and an opcode of
 * 0 in it becomes the request's. With events on, a datagram of status 2 is
 * an event: it is sent as it is, and the events that follow an answer in the
 * input are sent right after it. */
#ifndef TZN_FUZZED_UDP_PEER_H
#define TZN_FUZZED_UDP_PEER_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#define FUZZED_PEER_EVENT_STATUS 2
#define FUZZED_PEER_MAX_DATAGRAM 1500

/* Opens the non-blocking peer on a free loopback port; -1 on failure.
 * *port is the port, in host order. */
static int fuzzed_peer_open(uint16_t *port)
{
	int peer = socket(AF_INET, SOCK_DGRAM, 0);
	if (peer < 0)
		return -1;
	struct sockaddr_in a;
	memset(&a, 0, sizeof a);
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t alen = sizeof a;
	if (bind(peer, (struct sockaddr *)&a, sizeof a) != 0 || getsockname(peer, (struct sockaddr *)&a, &alen) != 0 ||
	    fcntl(peer, F_SETFL, O_NONBLOCK) != 0) {
		close(peer);
		return -1;
	}
	*port = ntohs(a.sin_port);
	return peer;
}

/* Takes the next datagram of the input into out; 0 once the input is used up. */
static int fuzzed_peer_take(const uint8_t *data, size_t size, size_t *at, uint8_t *out, size_t *len)
{
	if (*at + 2 > size)
		return 0;
	size_t n = ((size_t)data[*at] << 8) | data[*at + 1];
	*at += 2;
	if (n > size - *at)
		n = size - *at;
	if (n > FUZZED_PEER_MAX_DATAGRAM)
		n = FUZZED_PEER_MAX_DATAGRAM;
	memcpy(out, data + *at, n);
	*at += n;
	*len = n;
	return 1;
}

static int fuzzed_peer_is_event(const uint8_t *datagram, size_t len)
{
	return len >= 10 && datagram[8] == FUZZED_PEER_EVENT_STATUS && datagram[9] == 0;
}

/* Answers every request waiting at the peer; 0 once the input is used up.
 * *served counts the requests answered. */
static int fuzzed_peer_serve(int peer, const uint8_t *data, size_t size, size_t *at, int events, int *served)
{
	uint8_t request[FUZZED_PEER_MAX_DATAGRAM];
	struct sockaddr_in from;
	socklen_t len = sizeof from;
	ssize_t n;
	while ((n = recvfrom(peer, request, sizeof request, 0, (struct sockaddr *)&from, &len)) > 0) {
		uint8_t answer[FUZZED_PEER_MAX_DATAGRAM];
		size_t answer_len = 0;
		if (!fuzzed_peer_take(data, size, at, answer, &answer_len))
			return 0;
		if (answer_len >= 10 && n >= 8 && !(events && fuzzed_peer_is_event(answer, answer_len))) {
			memcpy(answer + 4, request + 4, 2);
			if (answer[6] == 0 && answer[7] == 0)
				memcpy(answer + 6, request + 6, 2);
		}
		sendto(peer, answer, answer_len, 0, (struct sockaddr *)&from, len);
		while (events && *at + 2 <= size && fuzzed_peer_is_event(data + *at + 2, size - *at - 2) &&
		       fuzzed_peer_take(data, size, at, answer, &answer_len))
			sendto(peer, answer, answer_len, 0, (struct sockaddr *)&from, len);
		(*served)++;
		len = sizeof from;
	}
	return 1;
}

#endif
