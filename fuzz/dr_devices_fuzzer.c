/* The routing device set against a fuzzed device: a UDP peer on the
 * loopback answers each request the set sends with the next answer of the
 * input, under the request's sequence number, so that the capability
 * sequence, the follow-up queries and the pages of the channel, flow and
 * label lists run as far as the answers take them. The device is driven as
 * the routing part drives it: its capabilities once it is resolved, then an
 * update of every stale kind once it is active; its counts and flows are
 * read at the end.
 *
 * Input: as fuzzed_udp_peer.h reads it, without events. */
#include "aud_env.h"
#include "aud_socket.h"
#include "dr_device.h"
#include "dr_device_flows.h"
#include "dr_devices.h"
#include "fuzzed_udp_peer.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* Rounds of request and answer; each ends when nothing more comes. */
#define MAX_ROUNDS 512
#define QUIET_ROUNDS 3

static int g_in_flight;

static void request_done(dr_device *device, dr_request_id request, aud_error result)
{
	(void)device;
	(void)request;
	(void)result;
	if (g_in_flight > 0)
		g_in_flight--;
}

/* Moves the device on, as the routing part does. */
static void advance(dr_device *d, int *caps_asked)
{
	dr_request_id id = NULL;
	dr_device_state state = dr_device_get_state(d);
	if (state == DR_DEVICE_STATE_RESOLVED && !*caps_asked) {
		if (dr_device_query_capabilities(d, request_done, &id) == AUD_SUCCESS)
			g_in_flight++;
		*caps_asked = 1;
	} else if (state == DR_DEVICE_STATE_ACTIVE && g_in_flight == 0) {
		for (unsigned kind = 0; kind < DR_DEVICE_KIND_COUNT; kind++)
			if (dr_device_is_stale(d, kind) && dr_device_update(d, request_done, &id, kind) == AUD_SUCCESS)
				g_in_flight++;
	}
}

/* What the routing part reads of an active device. */
static void read_counts(dr_device *d)
{
	if (dr_device_get_state(d) != DR_DEVICE_STATE_ACTIVE)
		return;
	(void)dr_device_count_rxchannels(d);
	(void)dr_device_count_txchannels(d);
	(void)dr_device_get_max_rxflows(d);
	(void)dr_device_get_rx_latency_us(d);
	uint16_t flows = dr_device_count_rxflows(d);
	for (unsigned i = 0; i < flows; i++) {
		dr_flow_handle *h = NULL;
		if (dr_device_rxflow_at(d, i, &h) != AUD_SUCCESS)
			break;
		uint16_t addresses = 0;
		if (dr_flow_num_addresses(h, &addresses) == AUD_SUCCESS)
			for (unsigned k = 0; k < addresses; k++) {
				uint32_t addr;
				uint16_t port;
				dr_flow_get_address(h, k, &addr, &port);
			}
		dr_flow_release(&h);
	}
	flows = dr_device_count_txflows(d);
	for (unsigned i = 0; i < flows; i++) {
		dr_flow_handle *h = NULL;
		if (dr_device_txflow_at(d, i, &h) != AUD_SUCCESS)
			break;
		int unicast;
		dr_flow_is_unicast(h, &unicast);
		dr_flow_release(&h);
	}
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
	dr_devices *set = NULL;
	dr_device *d = NULL;
	const uint32_t addr = htonl(INADDR_LOOPBACK);
	if (dr_devices_new(env, &set) != AUD_SUCCESS) {
		close(peer);
		return 0;
	}
	g_in_flight = 0;
	if (dr_device_open_addresses_ports(set, 1, &addr, &port, &d) == AUD_SUCCESS) {
		size_t at = 0;
		int caps_asked = 0, quiet = 0;
		for (int round = 0; round < MAX_ROUNDS && quiet < QUIET_ROUNDS; round++) {
			advance(d, &caps_asked);
			int served = 0;
			if (!fuzzed_peer_serve(peer, data, size, &at, 0, &served))
				break;
			aud_socket_set sockets, ready;
			aud_socket_set_zero(&sockets);
			aud_socket_set_zero(&ready);
			if (dr_devices_get_sockets(set, &sockets) != AUD_SUCCESS)
				break;
			const aud_utime step = {0, 2000};
			int got = aud_socket_set_wait(&sockets, &step, &ready) == AUD_SUCCESS;
			if (got)
				dr_devices_process(set, &ready);
			quiet = (served || got) ? 0 : quiet + 1;
		}
		read_counts(d);
		dr_device_close(d);
	}
	dr_devices_delete(set);
	close(peer);
	return 0;
}
