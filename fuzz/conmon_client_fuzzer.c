/* The ConMon client against a fuzzed local service: a UDP peer on the
 * loopback stands in for the service and answers each request the client
 * sends with the next datagram of the input, under the request's sequence
 * number, so that the connect (with its version downgrade), the
 * registrations, a subscription and a status query run as far as the
 * answers take them; events the input puts after an answer arrive
 * unasked. The client is driven as the listener and the query part drive
 * theirs.
 *
 * Input: as fuzzed_udp_peer.h reads it, with events. */
#include "aud_env.h"
#include "aud_socket.h"
#include "conmon_client.h"
#include "conmon_message.h"
#include "fuzzed_udp_peer.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#define MAX_ROUNDS 256
#define QUIET_ROUNDS 3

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

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static aud_env *env;
	if (!env && aud_env_open(&env) != AUD_SUCCESS)
		return 0;
	uint16_t port = 0;
	int peer = fuzzed_peer_open(&port);
	if (peer < 0)
		return 0;
	conmon_client *client = NULL;
	conmon_client_config *config = conmon_client_config_create("fuzz");
	aud_error e = config ? conmon_client_config_set_port(config, port) : AUD_ERR_NOMEMORY;
	if (e == AUD_SUCCESS)
		e = conmon_client_new_config(env, config, &client);
	if (config)
		conmon_client_config_release(config);
	if (e == AUD_SUCCESS && conmon_client_connect(client, on_connected, NULL) == AUD_SUCCESS) {
		size_t at = 0;
		int quiet = 0;
		for (int round = 0; round < MAX_ROUNDS && quiet < QUIET_ROUNDS; round++) {
			int served = 0;
			if (!fuzzed_peer_serve(peer, data, size, &at, 1, &served))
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
