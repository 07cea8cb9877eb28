/* The routing device set: the one UDP socket over which every routing
 * (ARCP) request goes out and every answer comes back, a fixed table of
 * request slots with their message buffers, the 16-bit sequence counter,
 * the open routing devices and a small pool of flow query handles.
 *
 * The set has no thread and no timer: its owner asks for the sockets to
 * watch, waits on them, and hands back the ready set. Requests never time
 * out here; an unanswered request keeps its slot until it is cancelled or
 * its device closes, and the owner bounds its own waiting.
 *
 * An answer is taken only when its sequence number and opcode are those of
 * an active slot and it comes from an address and port the slot's device
 * was resolved to; anything else is logged and dropped, so another host
 * cannot complete a request or feed values into a device. */
#ifndef DR_DEVICES_H
#define DR_DEVICES_H

#include <stddef.h>
#include <stdint.h>

#include "aud_env.h"
#include "aud_error.h"
#include "aud_interface.h"
#include "aud_socket.h"
#include "dgcp_message.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DR_DEVICES_NUM_REQUESTS 16
#define DR_DEVICES_NUM_HANDLES 1
#define DR_ARCP_PORT 4440

typedef struct dr_devices dr_devices;
typedef struct dr_device dr_device;
typedef struct dr_device_addresses dr_device_addresses;
/* A request is named by its slot. */
typedef struct dr_request *dr_request_id;

typedef void (*dr_devices_changed_fn)(dr_devices *devices);
typedef void (*dr_request_fn)(dr_device *device, dr_request_id request, aud_error result);

/* What a request is doing, so that an answer's handler can tell. */
enum dr_request_code {
	DR_REQUEST_PLAIN = 0,
	DR_REQUEST_FOLLOW_UP = 1,
	DR_REQUEST_RXFLOW_FROM_EXISTING = 2,
	DR_REQUEST_RXFLOW_DELETE = 3,
	DR_REQUEST_BATCH_SUBSCRIBE = 4,
	DR_REQUEST_BATCH_TXLABEL = 5,
	DR_REQUEST_BATCH_RXLABEL = 6,
	DR_REQUEST_BATCH_TXFLOW = 7
};

typedef struct dr_batch_data {
	uint16_t total;
	uint16_t done;
	void *items;
} dr_batch_data;

/* Flow query handles. */
enum { DR_HANDLE_FREE = 0, DR_HANDLE_TXFLOW = 1, DR_HANDLE_RXFLOW = 2 };
typedef struct dr_flow_handle {
	uint16_t type;
	uint16_t refs;
	void *flow;
} dr_flow_handle;
typedef struct dr_handle_pool dr_handle_pool;

/* ---- Owner ---- */
aud_error dr_devices_new(aud_env *env, dr_devices **out);
/* 3 for no set; 5 while devices are still open (nothing freed). */
aud_error dr_devices_delete(dr_devices *devices);
void dr_devices_set_user_data(dr_devices *devices, void *user);
void *dr_devices_get_user_data(const dr_devices *devices);
void dr_devices_set_changed_callback(dr_devices *devices, dr_devices_changed_fn fn);
dr_devices_changed_fn dr_devices_get_changed_callback(const dr_devices *devices);
/* Adds the routing socket and every running address-resolution socket. */
aud_error dr_devices_get_sockets(dr_devices *devices, aud_socket_set *set);
/* Handles the ready sockets; ready may be edited (processed resolution
 * sockets are taken out). 40 when the routing socket is closed. */
aud_error dr_devices_process(dr_devices *devices, aud_socket_set *ready);

/* ---- Requests ---- */
/* 35 when every slot is in use. */
aud_error dr_devices_new_request(dr_devices *devices, dr_device *device, dr_request_fn callback,
                                 dr_request_id *out);
dgcp_buffer *dr_devices_get_request_packet(dr_devices *devices, dr_request_id request);
aud_error dr_devices_set_request_code(dr_devices *devices, dr_request_id request, uint32_t code);
aud_error dr_devices_get_request_code(dr_devices *devices, dr_request_id request, uint32_t *code);
dr_batch_data *dr_devices_get_batch_data(dr_devices *devices, dr_request_id request);
aud_error dr_devices_set_request_result(dr_devices *devices, dr_request_id request, aud_error result);
/* Sends packet (the slot's own or another) to every resolved address of the
 * table under a new sequence number, kept in the slot when request is given.
 * 0 when one send went out; else the first send error; 5 with nothing
 * resolved. */
aud_error dr_devices_send_request(dr_devices *devices, dr_request_id request, dgcp_buffer *packet,
                                  dr_device_addresses *addresses);
aud_error dr_devices_complete_request(dr_devices *devices, dr_request_id request, aud_error result);
aud_error dr_devices_cancel_request(dr_devices *devices, dr_request_id request);
void dr_devices_free_request(dr_devices *devices, dr_request_id request);
int dr_devices_is_request_active(dr_devices *devices, dr_request_id request);
/* The active slot whose last message carried seqnum and opcode, or none. */
dr_request_id dr_devices_find_request(dr_devices *devices, uint16_t seqnum, uint16_t opcode);
aud_error dr_devices_set_num_requests(dr_devices *devices, uint32_t count);
uint32_t dr_devices_num_requests(const dr_devices *devices);
int32_t dr_devices_num_active_requests(const dr_devices *devices);
/* The sequence number the next send uses. */
uint16_t dr_devices_next_seqnum(const dr_devices *devices);

/* ---- Devices ---- */
aud_error dr_devices_add_device(dr_devices *devices, dr_device *device);
/* Cancels the device's active requests (no callbacks) and unlinks it. */
aud_error dr_devices_remove_device(dr_devices *devices, dr_device *device);
size_t dr_devices_count_devices(const dr_devices *devices);
void dr_devices_sockets_changed(dr_devices *devices);
/* 2 (IPv4) opens the routing socket when closed; any other gives 3. */
aud_error dr_devices_enable_protocol(dr_devices *devices, int protocol);
aud_env *dr_devices_get_environment(const dr_devices *devices);
const aud_interface *dr_devices_get_localhost_interface(const dr_devices *devices);
aud_socket dr_devices_get_socket(const dr_devices *devices);

/* ---- Flow handles ---- */
dr_handle_pool *dr_devices_get_handle_pool(dr_devices *devices);
aud_error dr_devices_set_num_handles(dr_devices *devices, uint32_t count);
uint32_t dr_devices_num_handles(const dr_devices *devices);
/* *handle keeps the handle a flow record already holds (one more reference);
 * 257 when none is free. */
aud_error dr_handle_acquire(dr_handle_pool *pool, void *flow, uint16_t type, dr_flow_handle **handle);
/* 256 for a handle without references; *handle becomes none. */
aud_error dr_handle_release(dr_flow_handle **handle);

#ifdef __cplusplus
}
#endif

#endif
