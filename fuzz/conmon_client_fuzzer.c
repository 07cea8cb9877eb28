/* The ConMon client against a fuzzed local service: a UDP peer on the
 * loopback stands in for the service and answers each request the client
 * sends with the next datagram of the input, under the request's sequence
 * number, so that the connect (with its version downgrade), the
 * registrations, a subscription and a status query run as far as the
 * answers take them; events the input puts after an answer arrive
 * unasked. The client is driven as the listener and the query part drive
 * theirs.
 *
 * Input: datagrams one after the other, each a 16-bit big-endian length and
 * that many bytes. A datagram of at least a header (little-endian words)
 * that is not an event (status 2) gets the request's sequence number, and
 * an opcode of 0 in it becomes the request's; each event that follows an answer is sent right
 * after it. */
#include "aud_env.h"
#include "aud_socket.h"
#include "conmon_client.h"
#include "conmon_message.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#define MAX_ROUNDS 256
#define QUIET_ROUNDS 3
#define EVENT_STATUS 2

static const struct {
	conmon_channel_type type;
	conmon_channel_direction dir;
} k_registrations[] = {
    {CONMON_CHANNEL_TYPE_STATUS, CONMON_CHANNEL_DIRECTION_TX},
    {CONMON_CHANNEL_TYPE_BROADCAST, CONMON_CHANNEL_DIRECTION_TX},
    {CONMON_CHANNEL_TYPE_STATUS, CONMON_CHANNEL_DIRECTION_RX},
};

static size_t g_bodies;

static void ignore_response(conmon_client *client, conmon_client_request_id id, aud_error result)
{
	(void)client;
	(void)id;
	(void)result;
}

static void on_monitoring(conmon_client *client, conmon_channel_type type, conmon_channel_direction dir,
                          const conmon_message *message, const uint8_t *body)
{
	(void)client;
	(void)type;
	(void)dir;
	/* What the listener reads of every message before its body. */
	uint16_t n = conmon_message_get_body_size(message);
	if (body && n)
		g_bodies += body[0] + body[n - 1];
}

static void on_connected(conmon_client *client, conmon_client_request_id id, aud_error result)
{
	(void)id;
	if (result != AUD_SUCCESS)
		return;
	for (size_t i = 0; i < sizeof k_registrations / sizeof k_registrations[0]; i++)
		conmon_client_register_monitoring_messages(client, ignore_response, NULL, k_registrations[i].type,
		                                           k_registrations[i].dir, on_monitoring);
	conmon_client_subscribe(client, ignore_response, NULL, CONMON_CHANNEL_TYPE_KEEPALIVE, "amp-1");
	/* An interface status query, as the query part sends it. */
	static const uint8_t query[12] = {0x07, 0x1F, 0x00, 0x13, 0, 0, 0, 0, 0, 0, 0, 0};
	const aud_utime timeout = {2, 0};
	conmon_client_send_control_message(client, ignore_response, NULL, "amp-1", 0xFFFF,
	                                   &CONMON_VENDOR_ID_AUDINATE, query, sizeof query, &timeout);
}

static int take(const uint8_t *data, size_t size, size_t *at, uint8_t *out, size_t *len)
{
	if (*at + 2 > size)
		return 0;
	size_t n = ((size_t)data[*at] << 8) | data[*at + 1];
	*at += 2;
	if (n > size - *at)
		n = size - *at;
	if (n > 1500)
		n = 1500;
	memcpy(out, data + *at, n);
	*at += n;
	*len = n;
	return 1;
}

static int is_event(const uint8_t *data, size_t size, size_t at)
{
	return at + 2 + 10 <= size && data[at + 2 + 8] == EVENT_STATUS && data[at + 2 + 9] == 0;
}

/* Answers every request waiting at the peer; 0 once the input is used up. */
static int serve(int peer, const uint8_t *data, size_t size, size_t *at, int *served)
{
	uint8_t request[1500];
	struct sockaddr_in from;
	socklen_t len = sizeof from;
	ssize_t n;
	while ((n = recvfrom(peer, request, sizeof request, 0, (struct sockaddr *)&from, &len)) > 0) {
		uint8_t answer[1500];
		size_t answer_len = 0;
		if (!take(data, size, at, answer, &answer_len))
			return 0;
		if (answer_len >= 10 && n >= 8 && !(answer[8] == EVENT_STATUS && answer[9] == 0)) {
			memcpy(answer + 4, request + 4, 2);
			if (answer[6] == 0 && answer[7] == 0)
				memcpy(answer + 6, request + 6, 2);
		}
		sendto(peer, answer, answer_len, 0, (struct sockaddr *)&from, len);
		while (is_event(data, size, *at) && take(data, size, at, answer, &answer_len))
			sendto(peer, answer, answer_len, 0, (struct sockaddr *)&from, len);
		(*served)++;
		len = sizeof from;
	}
	return 1;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static aud_env *env;
	if (!env && aud_env_open(&env) != AUD_SUCCESS)
		return 0;
	int peer = socket(AF_INET, SOCK_DGRAM, 0);
	if (peer < 0)
		return 0;
	struct sockaddr_in a;
	memset(&a, 0, sizeof a);
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t alen = sizeof a;
	if (bind(peer, (struct sockaddr *)&a, sizeof a) != 0 || getsockname(peer, (struct sockaddr *)&a, &alen) != 0 ||
	    fcntl(peer, F_SETFL, O_NONBLOCK) != 0) {
		close(peer);
		return 0;
	}
	conmon_client *client = NULL;
	conmon_client_config *config = conmon_client_config_create("fuzz");
	aud_error e = config ? conmon_client_config_set_port(config, ntohs(a.sin_port)) : AUD_ERR_NOMEMORY;
	if (e == AUD_SUCCESS)
		e = conmon_client_new_config(env, config, &client);
	if (config)
		conmon_client_config_release(config);
	if (e == AUD_SUCCESS && conmon_client_connect(client, on_connected, NULL) == AUD_SUCCESS) {
		size_t at = 0;
		int quiet = 0;
		for (int round = 0; round < MAX_ROUNDS && quiet < QUIET_ROUNDS; round++) {
			int served = 0;
			if (!serve(peer, data, size, &at, &served))
				break;
			aud_socket_set sockets, ready;
			aud_socket_set_zero(&sockets);
			aud_socket_set_zero(&ready);
			if (conmon_client_get_sockets(client, &sockets) != AUD_SUCCESS)
				break;
			const aud_utime step = {0, 2000};
			int got = aud_socket_set_wait(&sockets, &step, &ready) == AUD_SUCCESS;
			if (got)
				conmon_client_process_sockets(client, &ready, NULL);
			quiet = (served || got) ? 0 : quiet + 1;
		}
		(void)conmon_client_get_state(client);
		(void)conmon_client_get_dante_device_name(client);
		(void)conmon_client_get_networks(client);
	}
	if (client)
		conmon_client_free(client);
	close(peer);
	return 0;
}
