/* The routing device set: request slots, sequence numbers, the routing
 * socket and the device list. */
#include "dr_devices.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "aud_log.h"
#include "dr_device.h"
#include "dr_device_resolve.h"

struct dr_request {
	int32_t active;
	uint16_t seqnum;
	uint16_t opcode; /* of the last message sent for the request */
	dr_device *device;
	dr_request_fn callback;
	uint32_t code;
	aud_error result;
	dr_batch_data batch;
	uint32_t spare;
	dgcp_buffer *packet;
};

struct dr_handle_pool {
	uint32_t next;
	uint32_t count;
	dr_flow_handle *handles;
};

struct dr_devices {
	aud_env *env;
	dr_handle_pool *pool;
	void *user;
	dr_devices_changed_fn changed;
	uint32_t num_requests;
	int32_t active_requests;
	int32_t next_request;
	struct dr_request *requests;
	uint16_t next_seqnum;
	aud_socket socket;
	dr_device **devices;
	size_t num_devices;
	size_t devices_room;
	aud_interface localhost;
	int processing;
	int changed_pending;
	uint8_t recv_buf[DGCP_MESSAGE_MAX];
	aud_sockaddr source;
	char error_text[DGCP_ERROR_TEXT_SIZE];
};

static aud_logger *logger_of(const dr_devices *d)
{
	return d && d->env ? aud_env_get_logger(d->env) : NULL;
}

/* ---- Handle pool ---- */

static dr_handle_pool *pool_new(uint32_t count)
{
	dr_handle_pool *p = calloc(1, sizeof *p);
	if (!p)
		return NULL;
	p->handles = calloc(count, sizeof *p->handles);
	if (!p->handles) {
		free(p);
		return NULL;
	}
	p->count = count;
	return p;
}

static void pool_free(dr_handle_pool *p)
{
	if (p) {
		free(p->handles);
		free(p);
	}
}

aud_error dr_handle_acquire(dr_handle_pool *pool, void *flow, uint16_t type, dr_flow_handle **handle)
{
	if (!pool || !handle || !flow)
		return AUD_ERR_INVALIDPARAMETER;
	if (*handle) {
		(*handle)->refs++;
		return AUD_SUCCESS;
	}
	for (uint32_t i = 0; i < pool->count; i++) {
		dr_flow_handle *h = &pool->handles[pool->next % pool->count];
		if (h->type == DR_HANDLE_FREE) {
			h->type = type;
			h->flow = flow;
			h->refs = 1;
			*handle = h;
			return AUD_SUCCESS;
		}
		if (h->type == type && h->flow == flow) {
			h->refs++;
			*handle = h;
			return AUD_SUCCESS;
		}
		pool->next = (pool->next + 1) % pool->count;
	}
	return DGCP_ERR_NO_MORE_HANDLES;
}

aud_error dr_handle_release(dr_flow_handle **handle)
{
	if (!handle || !*handle)
		return AUD_ERR_INVALIDPARAMETER;
	dr_flow_handle *h = *handle;
	*handle = NULL;
	if (h->refs == 0)
		return DGCP_ERR_INVALID_HANDLE;
	if (--h->refs == 0) {
		h->type = DR_HANDLE_FREE;
		h->flow = NULL;
	}
	return AUD_SUCCESS;
}

dr_handle_pool *dr_devices_get_handle_pool(dr_devices *devices)
{
	return devices ? devices->pool : NULL;
}

uint32_t dr_devices_num_handles(const dr_devices *devices)
{
	return devices && devices->pool ? devices->pool->count : 0;
}

aud_error dr_devices_set_num_handles(dr_devices *devices, uint32_t count)
{
	if (!devices || !devices->pool)
		return AUD_ERR_INVALIDPARAMETER;
	dr_handle_pool *p = devices->pool;
	for (uint32_t i = 0; i < p->count; i++)
		if (p->handles[i].refs)
			return AUD_ERR_INVALIDSTATE;
	if (count < p->count || count == 0)
		return AUD_ERR_INVALIDPARAMETER;
	dr_flow_handle *h = calloc(count, sizeof *h);
	if (!h)
		return AUD_ERR_NOMEMORY;
	free(p->handles);
	p->handles = h;
	p->count = count;
	p->next = 0;
	return AUD_SUCCESS;
}

/* ---- Slots ---- */

static void free_slots(struct dr_request *slots, uint32_t count)
{
	if (!slots)
		return;
	for (uint32_t i = 0; i < count; i++)
		dgcp_buffer_free(slots[i].packet);
	free(slots);
}

static struct dr_request *new_slots(uint32_t count)
{
	struct dr_request *slots = calloc(count, sizeof *slots);
	if (!slots)
		return NULL;
	for (uint32_t i = 0; i < count; i++) {
		slots[i].packet = dgcp_buffer_new(0);
		if (!slots[i].packet) {
			free_slots(slots, count);
			return NULL;
		}
	}
	return slots;
}

/* A request id is valid when it names a slot of this set. */
static int slot_valid(const dr_devices *d, dr_request_id r)
{
	return d && r && r >= d->requests && r < d->requests + d->num_requests;
}

static int check_slot(dr_devices *d, dr_request_id r, const char *op)
{
	if (slot_valid(d, r))
		return 1;
	aud_log(logger_of(d), AUD_LOG_ERROR, "%s: Unknown request id %p\n", op, (void *)r);
	return 0;
}

aud_error dr_devices_set_num_requests(dr_devices *devices, uint32_t count)
{
	if (!devices || count == 0)
		return AUD_ERR_INVALIDPARAMETER;
	if (devices->active_requests)
		return AUD_ERR_INVALIDSTATE;
	struct dr_request *slots = new_slots(count);
	if (!slots)
		return AUD_ERR_NOMEMORY;
	free_slots(devices->requests, devices->num_requests);
	devices->requests = slots;
	devices->num_requests = count;
	devices->next_request = 0;
	return AUD_SUCCESS;
}

uint32_t dr_devices_num_requests(const dr_devices *devices)
{
	return devices ? devices->num_requests : 0;
}

int32_t dr_devices_num_active_requests(const dr_devices *devices)
{
	return devices ? devices->active_requests : 0;
}

uint16_t dr_devices_next_seqnum(const dr_devices *devices)
{
	return devices ? devices->next_seqnum : 0;
}

aud_error dr_devices_new_request(dr_devices *devices, dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	if (!devices || !out)
		return AUD_ERR_INVALIDPARAMETER;
	if ((uint32_t)devices->active_requests >= devices->num_requests)
		return AUD_ERR_NOBUFS;
	uint32_t i = (uint32_t)devices->next_request % devices->num_requests;
	while (devices->requests[i].active)
		i = (i + 1) % devices->num_requests;
	struct dr_request *r = &devices->requests[i];
	r->active = 1;
	r->device = device;
	r->callback = callback;
	r->result = AUD_SUCCESS;
	r->seqnum = 0;
	r->opcode = 0;
	memset(&r->batch, 0, sizeof r->batch);
	devices->active_requests++;
	devices->next_request = (int32_t)((i + 1) % devices->num_requests);
	*out = r;
	return AUD_SUCCESS;
}

dgcp_buffer *dr_devices_get_request_packet(dr_devices *devices, dr_request_id request)
{
	if (!check_slot(devices, request, "dr_devices_get_request_packet"))
		return NULL;
	dgcp_buffer_set_capacity(request->packet, 0);
	return request->packet;
}

aud_error dr_devices_set_request_code(dr_devices *devices, dr_request_id request, uint32_t code)
{
	if (!check_slot(devices, request, "dr_devices_set_request_code"))
		return AUD_ERR_INVALIDPARAMETER;
	request->code = code;
	return AUD_SUCCESS;
}

aud_error dr_devices_get_request_code(dr_devices *devices, dr_request_id request, uint32_t *code)
{
	if (!check_slot(devices, request, "dr_devices_get_request_code") || !code)
		return AUD_ERR_INVALIDPARAMETER;
	*code = request->code;
	return AUD_SUCCESS;
}

dr_batch_data *dr_devices_get_batch_data(dr_devices *devices, dr_request_id request)
{
	if (!check_slot(devices, request, "dr_devices_get_batch_data"))
		return NULL;
	return &request->batch;
}

aud_error dr_devices_set_request_result(dr_devices *devices, dr_request_id request, aud_error result)
{
	if (!check_slot(devices, request, "dr_devices_set_request_result"))
		return AUD_ERR_INVALIDPARAMETER;
	request->result = result;
	return AUD_SUCCESS;
}

void dr_devices_free_request(dr_devices *devices, dr_request_id request)
{
	if (!slot_valid(devices, request) || !request->active)
		return;
	request->active = 0;
	request->code = 0;
	request->device = NULL;
	request->callback = NULL;
	devices->active_requests--;
}

aud_error dr_devices_complete_request(dr_devices *devices, dr_request_id request, aud_error result)
{
	if (!check_slot(devices, request, "dr_devices_complete_request"))
		return AUD_ERR_INVALIDPARAMETER;
	if (!request->active)
		return AUD_ERR_INVALIDSTATE;
	dr_request_fn cb = request->callback;
	dr_device *device = request->device;
	if (request->result != AUD_SUCCESS)
		result = request->result;
	/* Freed before the callback, so that the callback may start its next
	   request at once. */
	dr_devices_free_request(devices, request);
	if (cb)
		cb(device, request, result);
	return AUD_SUCCESS;
}

aud_error dr_devices_cancel_request(dr_devices *devices, dr_request_id request)
{
	if (!check_slot(devices, request, "dr_devices_cancel_request"))
		return AUD_ERR_INVALIDPARAMETER;
	dr_devices_free_request(devices, request);
	return AUD_SUCCESS;
}

int dr_devices_is_request_active(dr_devices *devices, dr_request_id request)
{
	if (!check_slot(devices, request, "dr_devices_is_request_active"))
		return 0;
	return request->active;
}

dr_request_id dr_devices_find_request(dr_devices *devices, uint16_t seqnum, uint16_t opcode)
{
	if (!devices)
		return NULL;
	for (uint32_t i = 0; i < devices->num_requests; i++) {
		struct dr_request *r = &devices->requests[i];
		if (r->active && r->seqnum == seqnum && r->opcode == opcode)
			return r;
	}
	return NULL;
}

aud_error dr_devices_send_request(dr_devices *devices, dr_request_id request, dgcp_buffer *packet,
                                  dr_device_addresses *addresses)
{
	if (!devices || !packet || !addresses)
		return AUD_ERR_INVALIDPARAMETER;
	if (request && !check_slot(devices, request, "dr_devices_send_request"))
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t len = dgcp_buffer_length(packet);
	uint16_t seq = devices->next_seqnum++;
	dgcp_header_set_seqnum(packet->message, seq);
	if (request) {
		request->seqnum = seq;
		request->opcode = dgcp_header_get_opcode(packet->message);
	}
	uint32_t count = dr_device_addresses_count(addresses);
	if (count == 0)
		return AUD_ERR_INVALIDSTATE;
	unsigned ok = 0, failed = 0;
	aud_error first = AUD_SUCCESS;
	for (uint32_t i = 0; i < count; i++) {
		const aud_sockaddr *to = dr_device_addresses_get(addresses, i);
		if (!to)
			continue;
		size_t n = len;
		aud_error e = aud_socket_sendto(devices->socket, packet->message, &n, to);
		if (e == AUD_SUCCESS) {
			ok++;
		} else {
			if (!failed)
				first = e;
			failed++;
		}
	}
	if (ok)
		return AUD_SUCCESS;
	return failed ? first : AUD_ERR_INVALIDSTATE;
}

/* ---- Devices ---- */

aud_error dr_devices_add_device(dr_devices *devices, dr_device *device)
{
	if (!devices || !device)
		return AUD_ERR_INVALIDPARAMETER;
	if (devices->num_devices == devices->devices_room) {
		size_t room = devices->devices_room ? devices->devices_room * 2 : 8;
		dr_device **list = realloc(devices->devices, room * sizeof *list);
		if (!list)
			return AUD_ERR_NOMEMORY;
		devices->devices = list;
		devices->devices_room = room;
	}
	devices->devices[devices->num_devices++] = device;
	return AUD_SUCCESS;
}

aud_error dr_devices_remove_device(dr_devices *devices, dr_device *device)
{
	if (!devices || !device)
		return AUD_ERR_INVALIDPARAMETER;
	for (uint32_t i = 0; i < devices->num_requests; i++)
		if (devices->requests[i].active && devices->requests[i].device == device)
			dr_devices_free_request(devices, &devices->requests[i]);
	for (size_t i = 0; i < devices->num_devices; i++) {
		if (devices->devices[i] == device) {
			memmove(&devices->devices[i], &devices->devices[i + 1],
			        (devices->num_devices - i - 1) * sizeof *devices->devices);
			devices->num_devices--;
			return AUD_SUCCESS;
		}
	}
	return AUD_ERR_NOTFOUND;
}

size_t dr_devices_count_devices(const dr_devices *devices)
{
	return devices ? devices->num_devices : 0;
}

void dr_devices_sockets_changed(dr_devices *devices)
{
	if (!devices)
		return;
	if (devices->processing)
		devices->changed_pending = 1;
	else if (devices->changed)
		devices->changed(devices);
}

static aud_error enable_socket_inet(dr_devices *d)
{
	if (aud_socket_is_valid(d->socket))
		return AUD_SUCCESS;
	aud_log(logger_of(d), AUD_LOG_DEBUG, "%s: creating INET socket\n", "dr_devices_enable_socket_inet");
	aud_error e = aud_socket_open_udp(&d->socket, AF_INET);
	if (e == AUD_SUCCESS)
		e = aud_socket_set_blocking(d->socket, 0);
	if (e != AUD_SUCCESS) {
		aud_socket_close(&d->socket);
		d->socket = AUD_SOCKET_INVALID;
		return e;
	}
	dr_devices_sockets_changed(d);
	return AUD_SUCCESS;
}

aud_error dr_devices_enable_protocol(dr_devices *devices, int protocol)
{
	if (!devices)
		return AUD_ERR_INVALIDPARAMETER;
	if (protocol != 2) {
		aud_log(logger_of(devices), AUD_LOG_ERROR, "%s: unsupported protocol %d\n", "dr_devices_enable_protocol",
		        protocol);
		return AUD_ERR_INVALIDPARAMETER;
	}
	return enable_socket_inet(devices);
}

/* ---- Life ---- */

aud_error dr_devices_new(aud_env *env, dr_devices **out)
{
	if (!out)
		return AUD_ERR_INVALIDPARAMETER;
	dr_devices *d = calloc(1, sizeof *d);
	if (!d)
		return AUD_ERR_NOMEMORY;
	d->env = env;
	d->socket = AUD_SOCKET_INVALID;
	aud_error e = aud_interface_find_loopback(&d->localhost);
	if (e == AUD_SUCCESS) {
		aud_log(logger_of(d), AUD_LOG_DEBUG, "%s: Found localhost interface with index %d\n", "dr_devices_new",
		        (int)d->localhost.index);
	} else {
		memset(&d->localhost, 0, sizeof d->localhost);
		aud_log(logger_of(d), AUD_LOG_WARNING, "%s: Error getting localhost interface index: %d\n",
		        "dr_devices_new", (int)e);
	}
	d->pool = pool_new(DR_DEVICES_NUM_HANDLES);
	d->requests = new_slots(DR_DEVICES_NUM_REQUESTS);
	if (!d->pool || !d->requests) {
		pool_free(d->pool);
		free_slots(d->requests, DR_DEVICES_NUM_REQUESTS);
		free(d);
		return AUD_ERR_NOMEMORY;
	}
	d->num_requests = DR_DEVICES_NUM_REQUESTS;
	e = enable_socket_inet(d);
	if (e != AUD_SUCCESS) {
		pool_free(d->pool);
		free_slots(d->requests, d->num_requests);
		free(d);
		return e;
	}
	aud_log(logger_of(d), AUD_LOG_DEBUG, "%s: opened arcp comms socket %d\n", "dr_devices_new", (int)d->socket);
	*out = d;
	return AUD_SUCCESS;
}

aud_error dr_devices_delete(dr_devices *devices)
{
	if (!devices)
		return AUD_ERR_INVALIDPARAMETER;
	if (devices->num_devices)
		return AUD_ERR_INVALIDSTATE;
	free_slots(devices->requests, devices->num_requests);
	if (aud_socket_is_valid(devices->socket)) {
		aud_log(logger_of(devices), AUD_LOG_DEBUG, "%s: closing arcp comms socket %d\n", "dr_devices_delete",
		        (int)devices->socket);
		aud_socket_close(&devices->socket);
	}
	pool_free(devices->pool);
	free(devices->devices);
	free(devices);
	return AUD_SUCCESS;
}

void dr_devices_set_user_data(dr_devices *devices, void *user)
{
	if (devices)
		devices->user = user;
}

void *dr_devices_get_user_data(const dr_devices *devices)
{
	return devices ? devices->user : NULL;
}

void dr_devices_set_changed_callback(dr_devices *devices, dr_devices_changed_fn fn)
{
	if (devices)
		devices->changed = fn;
}

dr_devices_changed_fn dr_devices_get_changed_callback(const dr_devices *devices)
{
	return devices ? devices->changed : NULL;
}

aud_env *dr_devices_get_environment(const dr_devices *devices)
{
	return devices ? devices->env : NULL;
}

const aud_interface *dr_devices_get_localhost_interface(const dr_devices *devices)
{
	return devices ? &devices->localhost : NULL;
}

aud_socket dr_devices_get_socket(const dr_devices *devices)
{
	return devices ? devices->socket : AUD_SOCKET_INVALID;
}

aud_error dr_devices_get_sockets(dr_devices *devices, aud_socket_set *set)
{
	if (!devices || !set)
		return AUD_ERR_INVALIDPARAMETER;
	if (aud_socket_is_valid(devices->socket)) {
		aud_log(logger_of(devices), AUD_LOG_DEBUG, "%s: adding 'devices' socket %d\n", "dr_devices_get_sockets",
		        (int)devices->socket);
		aud_fd_set_add(set, devices->socket);
	}
	for (size_t i = 0; i < devices->num_devices; i++)
		dr_device_addresses_get_sockets(dr_device_get_address_table(devices->devices[i]), set);
	return AUD_SUCCESS;
}

/* ---- Receiving ---- */

static void process_message(dr_devices *d, size_t received, size_t whole)
{
	const uint8_t *msg = d->recv_buf;
	char src[64];
	aud_logger *lg = logger_of(d);
	aud_log(lg, AUD_LOG_DEBUG, "%s: Got a message (%u bytes)\n", "dr_devices_process_message", (unsigned)whole);
	if (received < DGCP_HEADER_SIZE) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: Dropping a runt message (%u bytes)\n", "dr_devices_process_message",
		        (unsigned)received);
		return;
	}
	uint16_t seq = dgcp_header_get_seqnum(msg);
	uint16_t opcode = dgcp_header_get_opcode(msg);
	uint16_t status = dgcp_header_get_status(msg);
	if (status == 0) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: Unexpected request seqnum=0x%04x opcode=0x%04x\n",
		        "dr_devices_process_message", seq, opcode);
		return;
	}
	dr_request_id r = dr_devices_find_request(d, seq, opcode);
	if (!r) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: Unhandled response seqnum=0x%04x opcode=0x%04x\n",
		        "dr_devices_process_message", seq, opcode);
		return;
	}
	/* Only the device the request went to may answer it: another host (or
	   another port of the same host) must not complete a request or push
	   the device into its final error state. */
	if (!dr_device_addresses_match(dr_device_get_address_table(r->device), &d->source)) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: Response seqnum=0x%04x opcode=0x%04x from unknown source %s dropped\n",
		        "dr_devices_process_message", seq, opcode, aud_sockaddr_to_string(&d->source, src, sizeof src));
		return;
	}
	/* A datagram larger than the receive buffer was cut by the read: its
	   answer cannot be used, but its request must not wait for ever. */
	aud_error e = whole > received ? AUD_ERR_MSGSIZE : dgcp_message_check_received(msg, received);
	if (e != AUD_SUCCESS) {
		aud_log(lg, AUD_LOG_ERROR, "%s: Response seqnum=0x%04x opcode=0x%04x unusable (%u of %u bytes): %s\n",
		        "dr_devices_process_message", seq, opcode, (unsigned)received, (unsigned)whole,
		        dgcp_error_text(e, d->error_text));
		dr_devices_complete_request(d, r, e);
		return;
	}
	dr_device_handle_response(r->device, r, &d->source, msg, dgcp_header_get_length(msg));
	aud_log(lg, AUD_LOG_DEBUG, "%s: finished\n", "dr_devices_process_message");
}

aud_error dr_devices_process_dapi_socket(dr_devices *devices, aud_socket s);

aud_error dr_devices_process_dapi_socket(dr_devices *devices, aud_socket s)
{
	/* A bounded number of datagrams per call keeps one busy peer from
	   holding the owner's loop. */
	for (unsigned n = 0; n < 1024; n++) {
		struct sockaddr_in from;
		socklen_t fromlen = sizeof from;
		/* MSG_TRUNC: the datagram's whole length, even when the buffer cut it. */
		ssize_t got = recvfrom(s, devices->recv_buf, sizeof devices->recv_buf, MSG_TRUNC | MSG_DONTWAIT,
		                       (struct sockaddr *)&from, &fromlen);
		if (got < 0) {
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				return AUD_SUCCESS;
			if (errno == EINTR)
				return AUD_ERR_INTERRUPTED;
			aud_error e = aud_error_from_system(errno);
			aud_log(logger_of(devices), AUD_LOG_ERROR, "%s: Error reading socket %d: %s\n",
			        "dr_devices_process_dapi_socket", (int)s, dgcp_error_text(e, devices->error_text));
			return e;
		}
		aud_sockaddr_clear(&devices->source);
		aud_sockaddr_from_os(&devices->source, &from, fromlen);
		size_t whole = (size_t)got;
		size_t received = whole < sizeof devices->recv_buf ? whole : sizeof devices->recv_buf;
		process_message(devices, received, whole);
	}
	return AUD_SUCCESS;
}

static void ready_remove(aud_socket_set *ready, aud_socket s)
{
	aud_fd_list *l = &ready->read;
	for (int32_t i = 0; i < l->count; i++) {
		if (l->fds[i] == s) {
			l->fds[i] = l->fds[--l->count];
			return;
		}
	}
}

aud_error dr_devices_process(dr_devices *devices, aud_socket_set *ready)
{
	if (!devices)
		return AUD_ERR_INVALIDPARAMETER;
	if (!aud_socket_is_valid(devices->socket))
		return AUD_ERR_NOTCONN;
	devices->processing = 1;
	if (ready) {
		/* A device may close (and leave the list) from its own callback:
		   walk by index and re-check the count. */
		for (size_t i = 0; i < devices->num_devices; i++) {
			dr_device *dev = devices->devices[i];
			aud_error e = dr_device_process_address_sockets(dev, ready);
			if (e != AUD_SUCCESS)
				aud_log(logger_of(devices), AUD_LOG_ERROR, "%s: Error processing sockets: %s\n",
				        "dr_devices_process", dgcp_error_text(e, devices->error_text));
		}
	}
	aud_error result = AUD_SUCCESS;
	if (!ready || aud_fd_list_contains(&ready->read, devices->socket)) {
		result = dr_devices_process_dapi_socket(devices, devices->socket);
		if (ready)
			ready_remove(ready, devices->socket);
	}
	devices->processing = 0;
	if (devices->changed_pending) {
		devices->changed_pending = 0;
		if (devices->changed)
			devices->changed(devices);
	}
	return result;
}
