/* DGCP messages: the 10-byte big-endian header of every routing request and
 * answer, the packet buffer a message is built in, the body heap addressed
 * by 16-bit offsets from the first header byte, and the shared body shapes
 * (entry lists, id ranges, counted arrays, offset lists, address records).
 *
 * Builders return the new element's offset (host order) or 0 when the
 * message would outgrow its capacity. Readers return null for any offset
 * that fails its checks and log why. A received message is trusted only
 * after dgcp_message_check_received has held its header length against the
 * bytes that actually arrived; every reader bounds itself by that length. */
#ifndef DGCP_MESSAGE_H
#define DGCP_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

#include "aud_bytes.h"
#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DGCP_HEADER_SIZE 10
#define DGCP_LIST_START 12
#define DGCP_MESSAGE_MAX 1400
#define DGCP_PROTOCOL_DEFAULT 10013
/* Names travel as at most 31 characters and a NUL. */
#define DGCP_NAME_SIZE 32
#define DGCP_ERROR_TEXT_SIZE 513

/* Status codes (low 12 bits) and the flag bit of answers. */
#define DGCP_STATUS_SUCCESS 0x0001
#define DGCP_STATUS_MORE 0x0112
#define DGCP_STATUS_FLAG 0x8000

/* Result codes that only the routing client produces. */
enum {
	DGCP_ERR_INVALID_HANDLE = 256,
	DGCP_ERR_NO_MORE_HANDLES = 257,
	DGCP_ERR_CAPABILITIES_CHANGED = 320,
	DGCP_ERR_LABEL_OWN_NAME = 336,
	DGCP_ERR_LABEL_OTHER_NAME = 337,
	DGCP_ERR_LABEL_ON_OTHER = 338,
	DGCP_ERR_LABEL_UNKNOWN = 339
};

/* ---- Byte order ---- */
static inline uint16_t dgcp_get16(const uint8_t *p) { return aud_get16(p); }
static inline uint32_t dgcp_get32(const uint8_t *p) { return aud_get32(p); }
static inline void dgcp_put16(uint8_t *p, uint16_t v) { aud_put16(p, v); }
static inline void dgcp_put32(uint8_t *p, uint32_t v) { aud_put32(p, v); }

/* ---- Header ---- */
void dgcp_header_init(uint8_t *msg, uint16_t protocol, uint16_t seqnum, uint16_t opcode);
void dgcp_header_init_default(uint8_t *msg, uint16_t seqnum, uint16_t opcode);
uint16_t dgcp_header_get_protocol(const uint8_t *msg);
uint16_t dgcp_header_get_length(const uint8_t *msg);
uint16_t dgcp_header_get_seqnum(const uint8_t *msg);
uint16_t dgcp_header_get_opcode(const uint8_t *msg);
uint16_t dgcp_header_get_status(const uint8_t *msg);
void dgcp_header_set_protocol(uint8_t *msg, uint16_t v);
void dgcp_header_set_length(uint8_t *msg, uint16_t v);
void dgcp_header_set_seqnum(uint8_t *msg, uint16_t v);
void dgcp_header_set_opcode(uint8_t *msg, uint16_t v);
void dgcp_header_set_status(uint8_t *msg, uint16_t v);
/* A plain success (low 12 bits 1) becomes code | 0x8000; others stay. */
void dgcp_header_set_flagged(uint8_t *msg, uint16_t code);
int dgcp_header_is_success(const uint8_t *msg);
int dgcp_header_is_flagged(const uint8_t *msg);
int dgcp_is_request(const uint8_t *msg);
int dgcp_is_response(const uint8_t *msg);
void dgcp_response_init(uint8_t *response, const uint8_t *request);
int dgcp_response_matches(const uint8_t *response, const uint8_t *request);
uint16_t dgcp_body_length(const uint8_t *msg);

/* A datagram of `received` bytes: 4 (invalid data) when it cannot hold a
 * header or its length field is below 10; 31 (message too long) when the
 * length field claims more than arrived, as when a datagram larger than the
 * receive buffer was cut by the read. Only then may the readers below use
 * the header length as their bound. */
aud_error dgcp_message_check_received(const uint8_t *msg, size_t received);

/* ---- Packet buffer ---- */
typedef struct dgcp_buffer {
	uint32_t capacity; /* 0 reads as 1400 */
	uint32_t room;     /* bytes allocated for message[] */
	uint8_t message[];
} dgcp_buffer;

/* A buffer for a message of up to capacity bytes (0: 1400); at most 65535,
 * since offsets are 16-bit. The header is not initialised. */
dgcp_buffer *dgcp_buffer_new(uint32_t capacity);
void dgcp_buffer_free(dgcp_buffer *buf);
uint32_t dgcp_buffer_capacity(dgcp_buffer *buf);
/* Clamped to the allocated room; 0 again means 1400 (or the room when smaller). */
void dgcp_buffer_set_capacity(dgcp_buffer *buf, uint32_t capacity);
uint8_t *dgcp_buffer_data_at(dgcp_buffer *buf, uint16_t n);
static inline uint16_t dgcp_buffer_length(const dgcp_buffer *buf)
{
	return dgcp_header_get_length(buf->message);
}

/* ---- Building ---- */
static inline uint32_t dgcp_align_mask(unsigned align_log2)
{
	return (1u << align_log2) - 1u;
}
/* Space at the end of the message, after padding the length to 2^align.
 * The space is not cleared. */
uint16_t dgcp_alloc(dgcp_buffer *buf, size_t size, unsigned align_log2, uint8_t **out);
uint16_t dgcp_alloc_copy(dgcp_buffer *buf, size_t size, unsigned align_log2, const void *src);
uint16_t dgcp_alloc_string(dgcp_buffer *buf, const char *text);
uint16_t dgcp_alloc_string_any(dgcp_buffer *buf, const char *text);
uint16_t dgcp_alloc_string_out(dgcp_buffer *buf, const char *text, char **copy);

typedef struct dgcp_string_pool_entry {
	uint16_t offset;
	const char *copy;
} dgcp_string_pool_entry;
typedef struct dgcp_string_pool {
	uint32_t count;
	uint32_t room;
	dgcp_string_pool_entry *entries;
} dgcp_string_pool;
void dgcp_string_pool_init(dgcp_string_pool *pool, dgcp_string_pool_entry *entries, uint32_t room);
uint16_t dgcp_string_pool_find(const dgcp_string_pool *pool, const char *text);
/* 1 with *offset set (0 for a null or empty text), 0 when the pool is full
 * or the message has no room. */
int dgcp_alloc_string_pooled(dgcp_buffer *buf, dgcp_string_pool *pool, const char *text, uint16_t *offset);

uint16_t dgcp_grow(dgcp_buffer *buf, size_t n);
uint16_t dgcp_set_body_length(dgcp_buffer *buf, size_t n);
uint16_t dgcp_set_length_checked(dgcp_buffer *buf, size_t n);

/* Counted array record: byte 0 room (size in 16-bit words, head included),
 * byte 1 used elements, then the elements after a head of 2 bytes
 * (exponent 0 or 1) or 2^(exponent-1) bytes. Stores the record's offset in
 * *offset_field (big-endian) and returns the record, or null. */
uint8_t *dgcp_array_alloc(dgcp_buffer *buf, unsigned count, size_t element_size, unsigned head_exp,
                          uint8_t *offset_field);
uint8_t *dgcp_offset_list_get_or_alloc(dgcp_buffer *buf, size_t size, uint16_t lower, unsigned align_log2,
                                       uint8_t *offset_field);
int dgcp_offset_list_push(uint8_t *list, uint16_t offset);
uint16_t dgcp_offset_list_alloc_push(dgcp_buffer *buf, uint8_t *list, size_t size, unsigned align_log2,
                                     uint8_t **out);
int dgcp_offset_list_pop(uint8_t *list);
uint8_t dgcp_counted_get_room(const uint8_t *rec);
uint8_t dgcp_counted_get_count(const uint8_t *rec);
aud_error dgcp_counted_set_count(uint8_t *rec, uint8_t count);
const uint8_t *dgcp_counted_resolve(const uint8_t *msg, uint16_t offset, unsigned align_log2);

/* Entry lists: byte 10 room, byte 11 count, entries from offset 12. */
uint16_t dgcp_list_init(dgcp_buffer *buf, uint8_t room, size_t entry_size);
uint16_t dgcp_list_init_empty(dgcp_buffer *buf);
uint8_t *dgcp_list_add(dgcp_buffer *buf, size_t entry_size);
uint8_t *dgcp_list_append(dgcp_buffer *buf, size_t entry_size);
void dgcp_list_drop_room(uint8_t *msg);

/* Id ranges: {first, last}; {0, n} the single id n, {a, 0} a to the end. */
uint16_t dgcp_ranges_init(dgcp_buffer *buf);
uint8_t *dgcp_ranges_add_id(dgcp_buffer *buf, uint16_t id);
uint8_t *dgcp_ranges_add(dgcp_buffer *buf, uint16_t first, uint16_t last);
int dgcp_range_invalid(uint16_t first, uint16_t last);
void dgcp_range_set(uint8_t *entry, uint16_t first, uint16_t last);
/* Host order; 1 when merged (or the new range was invalid), 0 when the
 * ranges neither touch nor overlap. */
int dgcp_range_merge(uint16_t *first, uint16_t *last, uint16_t a, uint16_t b);
int dgcp_range_extend(uint8_t *entry, uint16_t first, uint16_t last);
int dgcp_range_clip(uint16_t *first, uint16_t *last, uint16_t highest);

/* ---- Reading ---- */
/* upper 0: no upper bound beyond the message length. */
const uint8_t *dgcp_offset_resolve_sized(const uint8_t *msg, uint16_t offset, uint16_t lower, uint16_t upper,
                                         unsigned align_log2, size_t min_size, size_t *room);
const uint8_t *dgcp_offset_resolve(const uint8_t *msg, uint16_t offset, uint16_t lower, unsigned align_log2,
                                   size_t min_size);
const char *dgcp_offset_resolve_str_len(const uint8_t *msg, uint16_t offset, uint16_t lower, size_t *len);
const char *dgcp_offset_resolve_string(const uint8_t *msg, uint16_t offset, uint16_t lower, uint16_t upper,
                                       size_t *len);
const uint8_t *dgcp_offset_array_resolve(const uint8_t *outer_field, const uint8_t *msg, unsigned n,
                                         unsigned align_log2);
/* An offset list record {room, count, offsets}: the record must hold its
 * room (or, counted, its used entries) inside the message. */
const uint8_t *dgcp_offset_list_resolve(const uint8_t *msg, uint16_t offset, uint16_t lower);
const uint8_t *dgcp_offset_list_resolve_counted(const uint8_t *msg, uint16_t offset, uint16_t lower);

uint8_t dgcp_list_get_count(const uint8_t *msg);
/* Unchecked: only after the body was validated. */
const uint8_t *dgcp_list_get(const uint8_t *msg, unsigned n, size_t entry_size);
uint8_t *dgcp_list_get_built(dgcp_buffer *buf, unsigned n, size_t entry_size);
uint16_t dgcp_list_end(const uint8_t *msg, size_t entry_size);
/* 1 when the count byte and every entry lie inside the message length. */
int dgcp_list_validate(const uint8_t *msg, size_t entry_size);
/* Entry n, or null when n is not below the count or the entry ends past
 * the message length. */
const uint8_t *dgcp_list_get_checked(const uint8_t *msg, unsigned n, size_t entry_size);

uint8_t dgcp_ranges_count(const uint8_t *msg);
const uint8_t *dgcp_ranges_get(const uint8_t *msg, unsigned n);
uint16_t dgcp_range_get_first(const uint8_t *entry);
uint16_t dgcp_range_get_last(const uint8_t *entry);
unsigned dgcp_range_expand(const uint8_t *entry, uint16_t highest, uint16_t *first, uint16_t *last);
int dgcp_pointer_check(const uint8_t *msg, const void *address);
uint16_t dgcp_offset_distance(uint16_t a, uint16_t b);

/* ---- Status and errors ---- */
aud_error dgcp_status_to_error(uint16_t status);
char *dgcp_error_text(aud_error code, char buf[DGCP_ERROR_TEXT_SIZE]);

/* ---- Names ---- */
int dgcp_name_is_valid(const char *name);
int dgcp_name_is_local(const char *name);

/* ---- Address records ---- */
#define DGCP_AF_INET 2
#define DGCP_AF_INET6 6
#define DGCP_ADDRESS_TEXT_SIZE 48

/* Byte for byte the record as it travels: size, family, port (big-endian),
 * 4 or 16 address bytes. */
typedef struct dgcp_address {
	uint8_t size;
	uint8_t family;
	uint8_t port[2];
	uint8_t addr[16];
} dgcp_address;

void dgcp_address_init(dgcp_address *a, uint8_t family);
/* IPv4 from dotted text (null: 0.0.0.0) and a port; 0 when rejected. */
int dgcp_address_from_string(dgcp_address *a, const char *text, uint16_t port);
int dgcp_address_equal(const dgcp_address *a, const dgcp_address *b);
int dgcp_address_equal_no_port(const dgcp_address *a, const dgcp_address *b);
int dgcp_address_is_multicast(const dgcp_address *a);
int dgcp_address_is_any(const dgcp_address *a);
/* Host order; 0xFFFFFFFF for another family. */
uint32_t dgcp_address_get_ipv4(const dgcp_address *a);
uint16_t dgcp_address_get_port(const dgcp_address *a);
void dgcp_address_set_port(dgcp_address *a, uint16_t port);
/* *size: room without the NUL; returns with the full length of the text. */
char *dgcp_address_to_string(const dgcp_address *a, char *buf, size_t *size);
char *dgcp_address_to_string_port(const dgcp_address *a, char *buf, size_t *size);
/* Bytes of a record as it must lie in a message: 8, 20 or 2. */
size_t dgcp_address_record_size(uint8_t family);
/* Reads an address record of a message into *a: 1, or 0 when the record is
 * shorter than its family needs (room is what the resolver reported). */
int dgcp_address_read(dgcp_address *a, const uint8_t *rec, size_t room);

/* ---- Shared helpers ---- */
int aud_strcasecmp(const char *a, const char *b);
int aud_addr_port_compare(uint32_t addr_a, uint16_t port_a, uint32_t addr_b, uint16_t port_b);

#ifdef __cplusplus
}
#endif

#endif
