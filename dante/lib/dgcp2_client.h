/* The generic client of the PC's local audio-network services: the 20-byte
 * DGCP2 framing (or the older 10-byte DGCP framing), the aligned body
 * elements, request slots matched by sequence number, and a session kept
 * alive by keepalives that gives up on a silent server.
 *
 * One thread uses a client at a time; it takes no lock of its own. */
#ifndef DGCP2_CLIENT_H
#define DGCP2_CLIENT_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "aud_env.h"
#include "aud_error.h"
#include "aud_socket.h"
#include "aud_time.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
	DGCP2_FRAMING_NONE = 0,
	DGCP2_FRAMING_DGCP = 1,  /* 10-byte header */
	DGCP2_FRAMING_DGCP2 = 2  /* 20-byte header with the client id */
};

#define DGCP2_MAX_DATAGRAM 1472
#define DGCP2_HEADER_SIZE 20
#define DGCP2_DGCP_HEADER_SIZE 10

enum {
	DGCP2_OPCODE_NULL = 0,
	DGCP2_OPCODE_CONNECT = 1,
	DGCP2_OPCODE_DISCONNECT = 2
};

/* Message type, or the status of an answer. */
enum {
	DGCP2_TYPE_REQUEST = 0,
	DGCP2_TYPE_RESPONSE = 1,
	DGCP2_TYPE_EVENT = 2,
	DGCP2_STATUS_OPCODE_ERROR = 48,
	DGCP2_STATUS_UNRECOGNISED_OPCODE = 49,
	DGCP2_STATUS_UNSUPPORTED_OPCODE = 50,
	DGCP2_STATUS_SERVER_ERROR = 128,
	DGCP2_STATUS_NOT_CONNECTED = 129,
	DGCP2_STATUS_TOO_MANY_CLIENTS = 130
};

enum {
	DGCP2_STATE_NOT_CONNECTED = 0,
	DGCP2_STATE_CONNECTING = 1,
	DGCP2_STATE_CONNECTED = 2,
	DGCP2_STATE_DISCONNECTING = 3
};

/* Bits handed to the owner's event handler. */
enum {
	DGCP2_EVENT_STATE = 0x1,
	DGCP2_EVENT_DISCONNECTED = 0x2,
	DGCP2_EVENT_RESPONSE = 0x4,
	DGCP2_EVENT_MESSAGE = 0x8
};

enum {
	DGCP2_CLIENT_FLAG_SERVER_ADDRESS = 0x1,
	DGCP2_CLIENT_FLAG_KEEPALIVES = 0x2
};

typedef struct dgcp2_client_id {
	uint8_t id[8];
	uint16_t port;
} dgcp2_client_id;

/* Text form "%02x..%02x:%d"; 8 * 2 + 1 + 5 + NUL. */
#define DGCP2_CLIENT_ID_TEXT 24
char *dgcp2_client_id_to_string(const dgcp2_client_id *id, char *buf, size_t size);

/* One datagram and where its body starts. The header's length field is the
 * used size: the body in use is length - header_size bytes. */
typedef struct dgcp2_message {
	int framing;
	uint16_t header_size;
	uint16_t max_body;
	uint8_t *body;
	uint8_t msg[DGCP2_MAX_DATAGRAM];
} dgcp2_message;

void dgcp2_message_init(dgcp2_message *m, int framing);
/* Used body bytes, as the header's length says (0 when it says less than a
 * header). */
uint16_t dgcp2_body_size(const dgcp2_message *m);

/* Header. */
void dgcp2_header_init(dgcp2_message *m, uint16_t protocol, uint16_t opcode);
void dgcp2_header_init_event(dgcp2_message *m, uint16_t protocol, uint16_t opcode);
void dgcp2_header_init_response(dgcp2_message *m, const dgcp2_message *request, uint16_t protocol);
uint16_t dgcp2_header_get_protocol(const dgcp2_message *m);
uint16_t dgcp2_header_get_length(const dgcp2_message *m);
uint16_t dgcp2_header_get_seqnum(const dgcp2_message *m);
uint16_t dgcp2_header_get_opcode(const dgcp2_message *m);
uint16_t dgcp2_header_get_type(const dgcp2_message *m);
uint16_t dgcp2_header_get_client_port(const dgcp2_message *m);
void dgcp2_header_set_protocol(dgcp2_message *m, uint16_t v);
void dgcp2_header_set_length(dgcp2_message *m, uint16_t v);
void dgcp2_header_set_seqnum(dgcp2_message *m, uint16_t v);
void dgcp2_header_set_opcode(dgcp2_message *m, uint16_t v);
void dgcp2_header_set_type(dgcp2_message *m, uint16_t v);
void dgcp2_header_set_client_port(dgcp2_message *m, uint16_t v);
void dgcp2_header_set_client(dgcp2_message *m, const dgcp2_client_id *id);
void dgcp2_header_get_client(const dgcp2_message *m, dgcp2_client_id *id);
uint8_t *dgcp2_header_client_id_bytes(dgcp2_message *m);
void dgcp2_header_set_client_id_bytes(dgcp2_message *m, const uint8_t id[8]);
void dgcp2_length_add(dgcp2_message *m, uint16_t n);
const char *dgcp2_opcode_name(uint16_t opcode);
const char *dgcp2_status_name(uint16_t status);
aud_error dgcp2_status_to_error(uint16_t status);

/* Element writers: append at the end of the body and give the element's
 * position (its offset from the body start). 31 when the body would
 * outgrow its maximum, 3 for a missing argument. */
aud_error dgcp2_put_u16_list(dgcp2_message *m, uint16_t count, const uint16_t *values, uint16_t *pos);
aud_error dgcp2_reserve_u16_list(dgcp2_message *m, uint16_t count, uint16_t *pos);
aud_error dgcp2_put_u32_list(dgcp2_message *m, uint16_t count, const uint32_t *values, uint16_t *pos);
aud_error dgcp2_reserve_u32_list(dgcp2_message *m, uint16_t count, uint16_t *pos);
aud_error dgcp2_put_bytes(dgcp2_message *m, const void *data, uint16_t len, uint16_t *pos);
aud_error dgcp2_put_counted_bytes(dgcp2_message *m, const void *data, uint16_t len, uint16_t *pos);
aud_error dgcp2_put_string(dgcp2_message *m, const char *text, uint16_t *pos);
/* Characters beyond 16 bits travel as UTF-16 surrogate pairs, each half in
 * its own 32-bit value. */
aud_error dgcp2_put_wide_string(dgcp2_message *m, const wchar_t *text, uint16_t *pos);
aud_error dgcp2_put_u32(dgcp2_message *m, uint32_t value, uint16_t *pos);
/* Family 0 (empty) or AF_INET; 9 for any other family. */
aud_error dgcp2_put_address(dgcp2_message *m, const aud_sockaddr *addr, uint16_t *pos);
/* n bytes of zeros aligned to align (1, 2 or 4). */
aud_error dgcp2_grow(dgcp2_message *m, uint16_t n, unsigned align, uint16_t *pos);

/* Element readers: 3 for a missing argument, an odd position or a
 * position outside the used body; 4 for an element that runs past it. */
aud_error dgcp2_get_list_header(const dgcp2_message *m, uint16_t pos, uint16_t *count);
aud_error dgcp2_get_u16_list(const dgcp2_message *m, uint16_t pos, uint16_t *count, const uint8_t **values);
aud_error dgcp2_get_u32_list(const dgcp2_message *m, uint16_t pos, uint16_t *count, const uint8_t **values);
/* Copy up to room values; count becomes the element's own count. */
aud_error dgcp2_read_u16_list(const dgcp2_message *m, uint16_t pos, uint16_t *out, uint16_t room, uint16_t *count);
aud_error dgcp2_read_u32_list(const dgcp2_message *m, uint16_t pos, uint32_t *out, uint16_t room, uint16_t *count);
aud_error dgcp2_read_bytes(const dgcp2_message *m, uint16_t pos, void *out, size_t len);
/* len: room on entry, the element's length on return (3 when it does not fit). */
aud_error dgcp2_read_counted_bytes(const dgcp2_message *m, uint16_t pos, void *out, size_t *len);
/* len: room on entry (NUL included), the text's length on return. */
aud_error dgcp2_read_string(const dgcp2_message *m, uint16_t pos, char *out, size_t *len);
/* Stops at 0 or at room - 1 characters, terminates; count gets the
 * characters kept. */
aud_error dgcp2_read_wide_string(const dgcp2_message *m, uint16_t pos, wchar_t *out, size_t room, size_t *count);
aud_error dgcp2_read_u32_value(const dgcp2_message *m, uint16_t pos, uint32_t *value);
aud_error dgcp2_read_address(const dgcp2_message *m, uint16_t pos, aud_sockaddr *addr);
const uint8_t *dgcp2_body_at(const dgcp2_message *m, uint16_t pos, size_t size);
aud_error dgcp2_get_u16(const dgcp2_message *m, uint16_t pos, uint16_t *value);
aud_error dgcp2_get_u32(const dgcp2_message *m, uint16_t pos, uint32_t *value);
aud_error dgcp2_set_u16(dgcp2_message *m, uint16_t pos, uint16_t value);
aud_error dgcp2_set_u32(dgcp2_message *m, uint16_t pos, uint32_t value);

/* Version words: major in bits 12-15, minor in bits 0-11. */
typedef struct dgcp2_version_range {
	uint16_t low;
	uint16_t high;
} dgcp2_version_range;
uint16_t dgcp2_version_negotiate(const dgcp2_version_range *supported, uint16_t *version);
uint16_t dgcp2_version_overlap(const dgcp2_version_range *a, const dgcp2_version_range *b);
uint16_t dgcp2_version_clip(const dgcp2_version_range *supported, uint16_t version);
unsigned dgcp2_version_major(uint16_t version);
unsigned dgcp2_version_minor(uint16_t version);
int dgcp2_version_is_set(uint16_t version);

/* The client. */
typedef struct dgcp2_client dgcp2_client;
typedef struct dgcp2_request dgcp2_request;

typedef void (*dgcp2_event_fn)(dgcp2_client *client, unsigned bits, dgcp2_request *slot,
                               const dgcp2_message *message, aud_error error);

dgcp2_client *dgcp2_client_new(aud_env *env, int use_event_loop, int framing, int with_slot);
aud_error dgcp2_client_initialise(dgcp2_client *c, const dgcp2_client_id *id, aud_socket s, int session_mode,
                                  int wait_for_disconnect, const aud_sockaddr *server);
aud_error dgcp2_client_set_keepalives(dgcp2_client *c, uint16_t protocol, const aud_utime *send_interval,
                                      const aud_utime *recv_timeout);
aud_error dgcp2_client_set_slot_count(dgcp2_client *c, unsigned n);
void dgcp2_client_set_user_data(dgcp2_client *c, void *context);
void dgcp2_client_set_event_handler(dgcp2_client *c, dgcp2_event_fn handler);
aud_error dgcp2_request_alloc(dgcp2_client *c, dgcp2_request **slot);
void dgcp2_request_release(dgcp2_request *slot);
dgcp2_message *dgcp2_request_message(dgcp2_request *slot);
unsigned dgcp2_request_index(const dgcp2_request *slot);
int dgcp2_request_is_active(const dgcp2_request *slot);
dgcp2_client *dgcp2_request_client(const dgcp2_request *slot);
aud_error dgcp2_client_check_opcode(dgcp2_client *c, uint16_t opcode);
aud_error dgcp2_client_send_request(dgcp2_request *slot);
aud_error dgcp2_client_send_message(dgcp2_client *c, dgcp2_message *m);
/* Reads and hands on every pending datagram; next_timeout (may be null)
 * gets the wall-clock time of the next keepalive deadline when the owner
 * polls, else {0, 0}. */
aud_error dgcp2_client_process(dgcp2_client *c, aud_utime *next_timeout);
aud_error dgcp2_client_check_keepalives(dgcp2_client *c);
void dgcp2_client_set_sleeping(dgcp2_client *c, int sleeping);
void dgcp2_client_close(dgcp2_client *c);
void dgcp2_client_free(dgcp2_client *c);

int dgcp2_client_get_state(const dgcp2_client *c);
void *dgcp2_client_get_user_data(const dgcp2_client *c);
aud_utime dgcp2_client_get_next_timeout(const dgcp2_client *c);
int dgcp2_client_is_sleeping(const dgcp2_client *c);
unsigned dgcp2_client_get_slot_count(const dgcp2_client *c);
unsigned dgcp2_client_get_active_count(const dgcp2_client *c);
dgcp2_event_fn dgcp2_client_get_event_handler(const dgcp2_client *c);
uint16_t dgcp2_client_get_next_seqnum(const dgcp2_client *c);
/* For tests: the sequence number the next message gets. */
void dgcp2_client_set_next_seqnum(dgcp2_client *c, uint16_t seqnum);

#ifdef __cplusplus
}
#endif

#endif
