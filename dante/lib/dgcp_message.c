/* DGCP message framing: header, packet buffer, heap allocation, offset
 * resolution, lists, id ranges, status words and address records. */
#include "dgcp_message.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aud_log.h"

/* ---- Header ---- */

void dgcp_header_init(uint8_t *msg, uint16_t protocol, uint16_t seqnum, uint16_t opcode)
{
	dgcp_put16(msg, protocol);
	dgcp_put16(msg + 2, DGCP_HEADER_SIZE);
	dgcp_put16(msg + 4, seqnum);
	dgcp_put16(msg + 6, opcode);
	dgcp_put16(msg + 8, 0);
}

void dgcp_header_init_default(uint8_t *msg, uint16_t seqnum, uint16_t opcode)
{
	dgcp_header_init(msg, DGCP_PROTOCOL_DEFAULT, seqnum, opcode);
}

uint16_t dgcp_header_get_protocol(const uint8_t *msg) { return dgcp_get16(msg); }
uint16_t dgcp_header_get_length(const uint8_t *msg) { return dgcp_get16(msg + 2); }
uint16_t dgcp_header_get_seqnum(const uint8_t *msg) { return dgcp_get16(msg + 4); }
uint16_t dgcp_header_get_opcode(const uint8_t *msg) { return dgcp_get16(msg + 6); }
uint16_t dgcp_header_get_status(const uint8_t *msg) { return dgcp_get16(msg + 8); }
void dgcp_header_set_protocol(uint8_t *msg, uint16_t v) { dgcp_put16(msg, v); }
void dgcp_header_set_length(uint8_t *msg, uint16_t v) { dgcp_put16(msg + 2, v); }
void dgcp_header_set_seqnum(uint8_t *msg, uint16_t v) { dgcp_put16(msg + 4, v); }
void dgcp_header_set_opcode(uint8_t *msg, uint16_t v) { dgcp_put16(msg + 6, v); }
void dgcp_header_set_status(uint8_t *msg, uint16_t v) { dgcp_put16(msg + 8, v); }

void dgcp_header_set_flagged(uint8_t *msg, uint16_t code)
{
	if ((dgcp_header_get_status(msg) & 0x0FFF) == DGCP_STATUS_SUCCESS)
		dgcp_header_set_status(msg, (uint16_t)(code | DGCP_STATUS_FLAG));
}

int dgcp_header_is_success(const uint8_t *msg)
{
	uint16_t s = dgcp_header_get_status(msg);
	return s == DGCP_STATUS_SUCCESS || (s & DGCP_STATUS_FLAG) != 0;
}

int dgcp_header_is_flagged(const uint8_t *msg) { return (dgcp_header_get_status(msg) & DGCP_STATUS_FLAG) != 0; }
int dgcp_is_request(const uint8_t *msg) { return dgcp_header_get_status(msg) == 0; }
int dgcp_is_response(const uint8_t *msg) { return dgcp_header_get_status(msg) != 0; }

void dgcp_response_init(uint8_t *response, const uint8_t *request)
{
	memmove(response, request, DGCP_HEADER_SIZE);
	dgcp_header_set_length(response, DGCP_HEADER_SIZE);
	dgcp_header_set_status(response, DGCP_STATUS_SUCCESS);
}

int dgcp_response_matches(const uint8_t *response, const uint8_t *request)
{
	return dgcp_is_response(response) && dgcp_is_request(request) &&
	       dgcp_header_get_opcode(response) == dgcp_header_get_opcode(request) &&
	       dgcp_header_get_seqnum(response) == dgcp_header_get_seqnum(request) &&
	       dgcp_header_get_protocol(response) == dgcp_header_get_protocol(request);
}

uint16_t dgcp_body_length(const uint8_t *msg)
{
	uint16_t len = dgcp_header_get_length(msg);
	return len > DGCP_HEADER_SIZE ? (uint16_t)(len - DGCP_HEADER_SIZE) : 0;
}

aud_error dgcp_message_check_received(const uint8_t *msg, size_t received)
{
	if (!msg)
		return AUD_ERR_INVALIDPARAMETER;
	if (received < DGCP_HEADER_SIZE) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: message too small (%zu < %u)\n", __func__, received,
		            DGCP_HEADER_SIZE);
		return AUD_ERR_INVALIDDATA;
	}
	uint16_t len = dgcp_header_get_length(msg);
	if (len < DGCP_HEADER_SIZE) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: length %u below the header\n", __func__, len);
		return AUD_ERR_INVALIDDATA;
	}
	if (len > received) {
		/* The datagram was larger than what arrived (cut by the read, or a
		   sender's lie): nothing past the received bytes may be read. */
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: length %u exceeds the %zu bytes received\n", __func__, len,
		            received);
		return AUD_ERR_MSGSIZE;
	}
	return AUD_SUCCESS;
}

/* ---- Packet buffer ---- */

dgcp_buffer *dgcp_buffer_new(uint32_t capacity)
{
	if (capacity == 0)
		capacity = DGCP_MESSAGE_MAX;
	if (capacity > 0xFFFF)
		capacity = 0xFFFF;
	if (capacity < DGCP_HEADER_SIZE)
		capacity = DGCP_HEADER_SIZE;
	dgcp_buffer *buf = calloc(1, sizeof *buf + capacity);
	if (!buf)
		return NULL;
	buf->capacity = capacity;
	buf->room = capacity;
	return buf;
}

void dgcp_buffer_free(dgcp_buffer *buf) { free(buf); }

uint32_t dgcp_buffer_capacity(dgcp_buffer *buf)
{
	if (buf->capacity == 0)
		buf->capacity = DGCP_MESSAGE_MAX;
	if (buf->capacity > buf->room)
		buf->capacity = buf->room;
	return buf->capacity;
}

void dgcp_buffer_set_capacity(dgcp_buffer *buf, uint32_t capacity)
{
	buf->capacity = capacity > buf->room ? buf->room : capacity;
}

uint8_t *dgcp_buffer_data_at(dgcp_buffer *buf, uint16_t n)
{
	return n < buf->room ? buf->message + n : NULL;
}

/* ---- Building ---- */

uint16_t dgcp_alloc(dgcp_buffer *buf, size_t size, unsigned align_log2, uint8_t **out)
{
	if (out)
		*out = NULL;
	if (size == 0 || align_log2 > 2)
		return 0;
	uint32_t cap = dgcp_buffer_capacity(buf);
	uint32_t mask = dgcp_align_mask(align_log2);
	uint32_t len = dgcp_buffer_length(buf);
	if (len & mask) {
		len = (len + mask) & ~mask;
		if (len > cap)
			return 0;
		dgcp_header_set_length(buf->message, (uint16_t)len);
	}
	if (size > cap - len)
		return 0;
	dgcp_header_set_length(buf->message, (uint16_t)(len + size));
	if (out)
		*out = buf->message + len;
	return (uint16_t)len;
}

uint16_t dgcp_alloc_copy(dgcp_buffer *buf, size_t size, unsigned align_log2, const void *src)
{
	uint8_t *p;
	uint16_t off = dgcp_alloc(buf, size, align_log2, &p);
	if (off)
		memcpy(p, src, size);
	return off;
}

uint16_t dgcp_alloc_string_out(dgcp_buffer *buf, const char *text, char **copy)
{
	if (copy)
		*copy = NULL;
	if (!text)
		return 0;
	uint8_t *p;
	size_t n = strlen(text) + 1;
	uint16_t off = dgcp_alloc(buf, n, 0, &p);
	if (off) {
		memcpy(p, text, n);
		if (copy)
			*copy = (char *)p;
	}
	return off;
}

uint16_t dgcp_alloc_string_any(dgcp_buffer *buf, const char *text)
{
	return dgcp_alloc_string_out(buf, text, NULL);
}

uint16_t dgcp_alloc_string(dgcp_buffer *buf, const char *text)
{
	if (!text || !*text)
		return 0;
	return dgcp_alloc_string_out(buf, text, NULL);
}

void dgcp_string_pool_init(dgcp_string_pool *pool, dgcp_string_pool_entry *entries, uint32_t room)
{
	pool->count = 0;
	pool->room = room;
	pool->entries = entries;
}

uint16_t dgcp_string_pool_find(const dgcp_string_pool *pool, const char *text)
{
	if (!pool || !text)
		return 0;
	for (uint32_t i = 0; i < pool->count; i++)
		if (pool->entries[i].copy && aud_strcasecmp(pool->entries[i].copy, text) == 0)
			return pool->entries[i].offset;
	return 0;
}

int dgcp_alloc_string_pooled(dgcp_buffer *buf, dgcp_string_pool *pool, const char *text, uint16_t *offset)
{
	*offset = 0;
	if (!text || !*text)
		return 1;
	if (pool) {
		uint16_t hit = dgcp_string_pool_find(pool, text);
		if (hit) {
			*offset = hit;
			return 1;
		}
		if (pool->count >= pool->room)
			return 0;
	}
	char *copy;
	uint16_t off = dgcp_alloc_string_out(buf, text, &copy);
	if (!off)
		return 0;
	if (pool) {
		pool->entries[pool->count].offset = off;
		pool->entries[pool->count].copy = copy;
		pool->count++;
	}
	*offset = off;
	return 1;
}

uint16_t dgcp_grow(dgcp_buffer *buf, size_t n)
{
	size_t len = (size_t)dgcp_buffer_length(buf) + n;
	if (len > dgcp_buffer_capacity(buf))
		return 0;
	dgcp_header_set_length(buf->message, (uint16_t)len);
	return (uint16_t)len;
}

uint16_t dgcp_set_body_length(dgcp_buffer *buf, size_t n)
{
	if (n > dgcp_buffer_capacity(buf) - DGCP_HEADER_SIZE)
		return 0;
	dgcp_header_set_length(buf->message, (uint16_t)(DGCP_HEADER_SIZE + n));
	return (uint16_t)(DGCP_HEADER_SIZE + n);
}

uint16_t dgcp_set_length_checked(dgcp_buffer *buf, size_t n)
{
	if (n == 0)
		n = DGCP_HEADER_SIZE;
	if (n > dgcp_buffer_capacity(buf))
		return 0;
	dgcp_header_set_length(buf->message, (uint16_t)n);
	return (uint16_t)n;
}

uint8_t *dgcp_array_alloc(dgcp_buffer *buf, unsigned count, size_t element_size, unsigned head_exp,
                          uint8_t *offset_field)
{
	if (count == 0 || head_exp > 3)
		return NULL;
	size_t head = head_exp <= 1 ? 2 : (size_t)1 << (head_exp - 1);
	size_t size = head + (size_t)count * element_size;
	size_t words = (size + 1) / 2;
	if (words > 255 || count > 255)
		return NULL;
	uint8_t *p;
	uint16_t off = dgcp_alloc(buf, words * 2, element_size >= 4 ? 2 : 1, &p);
	if (!off)
		return NULL;
	memset(p, 0, words * 2);
	p[0] = (uint8_t)words;
	p[1] = 0;
	if (offset_field)
		dgcp_put16(offset_field, off);
	return p;
}

uint8_t *dgcp_offset_list_get_or_alloc(dgcp_buffer *buf, size_t size, uint16_t lower, unsigned align_log2,
                                       uint8_t *offset_field)
{
	if (size < 2 || size / 2 > 255)
		return NULL;
	uint16_t off = dgcp_get16(offset_field);
	if (off) {
		const uint8_t *rec = dgcp_offset_list_resolve(buf->message, off, lower);
		if (rec && rec[0] >= size / 2 && (off & dgcp_align_mask(align_log2)) == 0)
			return (uint8_t *)rec;
		return NULL;
	}
	uint8_t *p;
	off = dgcp_alloc(buf, size, align_log2, &p);
	if (!off)
		return NULL;
	memset(p, 0, size);
	p[0] = (uint8_t)(size / 2);
	dgcp_put16(offset_field, off);
	return p;
}

int dgcp_offset_list_push(uint8_t *list, uint16_t offset)
{
	/* Room in words counts the 2-byte head, one word per offset after it. */
	if (list[0] == 0 || list[1] >= list[0] - 1)
		return 0;
	dgcp_put16(list + 2 + 2 * list[1], offset);
	list[1]++;
	return 1;
}

uint16_t dgcp_offset_list_alloc_push(dgcp_buffer *buf, uint8_t *list, size_t size, unsigned align_log2,
                                     uint8_t **out)
{
	if (list[0] == 0 || list[1] >= list[0] - 1)
		return 0;
	uint16_t off = dgcp_alloc(buf, size, align_log2, out);
	if (off && !dgcp_offset_list_push(list, off))
		return 0;
	return off;
}

int dgcp_offset_list_pop(uint8_t *list)
{
	if (list[1] == 0)
		return 0;
	list[1]--;
	dgcp_put16(list + 2 + 2 * list[1], 0);
	return 1;
}

uint8_t dgcp_counted_get_room(const uint8_t *rec) { return rec[0]; }
uint8_t dgcp_counted_get_count(const uint8_t *rec) { return rec[1]; }

aud_error dgcp_counted_set_count(uint8_t *rec, uint8_t count)
{
	if (count > rec[0])
		return AUD_ERR_RANGE;
	rec[1] = count;
	return AUD_SUCCESS;
}

const uint8_t *dgcp_counted_resolve(const uint8_t *msg, uint16_t offset, unsigned align_log2)
{
	size_t room;
	const uint8_t *rec = dgcp_offset_resolve_sized(msg, offset, 0, 0, align_log2, 4, &room);
	if (rec && (size_t)rec[0] * 2 > room)
		return NULL;
	return rec;
}

uint16_t dgcp_list_init(dgcp_buffer *buf, uint8_t room, size_t entry_size)
{
	uint16_t len = dgcp_set_length_checked(buf, DGCP_LIST_START + (size_t)room * entry_size);
	if (!len)
		return 0;
	memset(buf->message + DGCP_HEADER_SIZE, 0, (size_t)len - DGCP_HEADER_SIZE);
	buf->message[10] = room;
	buf->message[11] = 0;
	return len;
}

uint16_t dgcp_list_init_empty(dgcp_buffer *buf)
{
	uint16_t len = dgcp_set_length_checked(buf, DGCP_LIST_START);
	if (len) {
		buf->message[10] = 0;
		buf->message[11] = 0;
	}
	return len;
}

uint8_t *dgcp_list_add(dgcp_buffer *buf, size_t entry_size)
{
	uint8_t *m = buf->message;
	if (m[11] >= m[10])
		return NULL;
	uint8_t *e = m + DGCP_LIST_START + (size_t)m[11] * entry_size;
	memset(e, 0, entry_size);
	m[11]++;
	return e;
}

uint8_t *dgcp_list_append(dgcp_buffer *buf, size_t entry_size)
{
	uint8_t *m = buf->message;
	if (m[11] == 0xFF)
		return NULL;
	uint16_t old = dgcp_buffer_length(buf);
	if (!dgcp_grow(buf, entry_size))
		return NULL;
	uint8_t *e = m + old;
	memset(e, 0, entry_size);
	m[11]++;
	return e;
}

void dgcp_list_drop_room(uint8_t *msg)
{
	if (msg[11])
		msg[11]--;
}

uint16_t dgcp_ranges_init(dgcp_buffer *buf)
{
	return dgcp_list_init_empty(buf);
}

int dgcp_range_invalid(uint16_t first, uint16_t last)
{
	if (first == 0)
		return last == 0;
	return last != 0 && last < first;
}

void dgcp_range_set(uint8_t *entry, uint16_t first, uint16_t last)
{
	dgcp_put16(entry, first);
	dgcp_put16(entry + 2, last);
}

uint8_t *dgcp_ranges_add(dgcp_buffer *buf, uint16_t first, uint16_t last)
{
	if (first == 0 && last == 0)
		return NULL;
	uint8_t *e = dgcp_list_append(buf, 4);
	if (e)
		dgcp_range_set(e, first, last);
	return e;
}

uint8_t *dgcp_ranges_add_id(dgcp_buffer *buf, uint16_t id)
{
	if (id == 0)
		return NULL;
	uint8_t *m = buf->message;
	uint8_t n = m[11];
	if (n) {
		uint8_t *e = m + DGCP_LIST_START + (n - 1) * 4;
		uint16_t f = dgcp_get16(e), l = dgcp_get16(e + 2);
		if (f == 0 && l != 0 && l == id - 1) {
			dgcp_range_set(e, l, id);
			return e;
		}
		if (f != 0 && l != 0 && l == id - 1) {
			dgcp_put16(e + 2, id);
			return e;
		}
	}
	return dgcp_ranges_add(buf, 0, id);
}

int dgcp_range_merge(uint16_t *first, uint16_t *last, uint16_t a, uint16_t b)
{
	if (dgcp_range_invalid(a, b))
		return 1;
	if (dgcp_range_invalid(*first, *last)) {
		*first = a;
		*last = b;
		return 1;
	}
	uint16_t f = *first, l = *last;
	if (f == 0)
		f = l;
	if (a == 0)
		a = b;
	if (a < f) {
		if (b != 0 && (uint32_t)b + 1 < f)
			return 0;
		f = a;
	} else if (l != 0 && a > (uint32_t)l + 1) {
		return 0;
	}
	if (l != 0)
		l = b == 0 ? 0 : (b > l ? b : l);
	*first = f;
	*last = l;
	return 1;
}

int dgcp_range_extend(uint8_t *entry, uint16_t first, uint16_t last)
{
	if (dgcp_range_invalid(first, last))
		return 0;
	uint16_t f = dgcp_get16(entry), l = dgcp_get16(entry + 2);
	if (!dgcp_range_merge(&f, &l, first, last))
		return 0;
	dgcp_range_set(entry, f, l);
	return 1;
}

int dgcp_range_clip(uint16_t *first, uint16_t *last, uint16_t highest)
{
	if (*first == 0) {
		if (*last == 0 || *last > highest)
			return 0;
		*first = *last;
	} else if (*last == 0 || *last > highest) {
		*last = highest;
	}
	return *first <= *last;
}

/* ---- Reading ---- */

static const char *const k_range_text = "%s: offset %u not in range %u .. %u\n";

const uint8_t *dgcp_offset_resolve_sized(const uint8_t *msg, uint16_t offset, uint16_t lower, uint16_t upper,
                                         unsigned align_log2, size_t min_size, size_t *room)
{
	static const char fn[] = "dgcp_offset_resolve_sized";
	if (room)
		*room = 0;
	if (offset == 0)
		return NULL;
	unsigned lo = lower > DGCP_HEADER_SIZE ? lower : DGCP_HEADER_SIZE;
	unsigned len = dgcp_header_get_length(msg);
	unsigned end = len;
	if (upper) {
		if (lo >= upper) {
			aud_log_raw(AUD_LOG_RAW_WARNING, "%s: upper bound %u < lower bound %u\n", fn, upper, lo);
			return NULL;
		}
		if (upper < end)
			end = upper;
	}
	if (offset < lo || offset >= end) {
		aud_log_raw(AUD_LOG_RAW_WARNING, k_range_text, fn, offset, lo, end);
		return NULL;
	}
	size_t r = end - offset;
	if (r < min_size) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: max size %zu < min size %zu\n", fn, r, min_size);
		return NULL;
	}
	uint32_t mask = dgcp_align_mask(align_log2);
	if (offset & mask) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: offset %u mismatched alignment %u (%x)\n", fn, offset, align_log2,
		            mask);
		return NULL;
	}
	if (room)
		*room = r;
	return msg + offset;
}

const uint8_t *dgcp_offset_resolve(const uint8_t *msg, uint16_t offset, uint16_t lower, unsigned align_log2,
                                   size_t min_size)
{
	return dgcp_offset_resolve_sized(msg, offset, lower, 0, align_log2, min_size, NULL);
}

const char *dgcp_offset_resolve_str_len(const uint8_t *msg, uint16_t offset, uint16_t lower, size_t *len)
{
	static const char fn[] = "dgcp_offset_resolve_str_len";
	if (len)
		*len = 0;
	if (offset == 0)
		return NULL;
	unsigned lo = lower > DGCP_HEADER_SIZE ? lower : DGCP_HEADER_SIZE;
	unsigned end = dgcp_header_get_length(msg);
	if (offset < lo || offset >= end) {
		aud_log_raw(AUD_LOG_RAW_WARNING, k_range_text, fn, offset, lo, end);
		return NULL;
	}
	const uint8_t *nul = memchr(msg + offset, 0, end - offset);
	if (!nul) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: string offset %u does not terminate within packet len %u\n", fn,
		            offset, end - offset);
		return NULL;
	}
	if (len)
		*len = (size_t)(nul - (msg + offset));
	return (const char *)(msg + offset);
}

const char *dgcp_offset_resolve_string(const uint8_t *msg, uint16_t offset, uint16_t lower, uint16_t upper,
                                       size_t *len)
{
	size_t room;
	if (len)
		*len = 0;
	const uint8_t *p = dgcp_offset_resolve_sized(msg, offset, lower, upper, 0, 1, &room);
	if (!p)
		return NULL;
	const uint8_t *nul = memchr(p, 0, room);
	if (!nul) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: string offset %u does not terminate within packet len %zu\n",
		            "dgcp_offset_resolve_string", offset, room);
		return NULL;
	}
	if (len)
		*len = (size_t)(nul - p);
	return (const char *)p;
}

const uint8_t *dgcp_offset_array_resolve(const uint8_t *outer_field, const uint8_t *msg, unsigned n,
                                         unsigned align_log2)
{
	size_t room;
	const uint8_t *inner = dgcp_offset_resolve_sized(msg, dgcp_get16(outer_field), 0, 0, 1, 2, &room);
	if (!inner)
		return NULL;
	if (n >= inner[1] || 2 + 2 * (size_t)n + 2 > room)
		return NULL;
	uint16_t off = dgcp_get16(inner + 2 + 2 * n);
	if (off == 0)
		return NULL;
	unsigned len = dgcp_header_get_length(msg);
	if (off <= 9 || off >= len) {
		aud_log_raw(AUD_LOG_RAW_WARNING, k_range_text, "dgcp_offset_array_resolve", off, DGCP_HEADER_SIZE, len);
		return NULL;
	}
	uint32_t mask = dgcp_align_mask(align_log2);
	if (off & mask) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: offset %u mismatched alignment %u (%x)\n",
		            "dgcp_offset_array_resolve", off, align_log2, mask);
		return NULL;
	}
	return msg + off;
}

const uint8_t *dgcp_offset_list_resolve(const uint8_t *msg, uint16_t offset, uint16_t lower)
{
	size_t room;
	const uint8_t *rec = dgcp_offset_resolve_sized(msg, offset, lower, 0, 1, 2, &room);
	if (!rec || (size_t)rec[0] * 2 > room || rec[1] + 1 > rec[0])
		return NULL;
	return rec;
}

const uint8_t *dgcp_offset_list_resolve_counted(const uint8_t *msg, uint16_t offset, uint16_t lower)
{
	size_t room;
	const uint8_t *rec = dgcp_offset_resolve_sized(msg, offset, lower, 0, 1, 2, &room);
	if (!rec || 2 + (size_t)rec[1] * 2 > room)
		return NULL;
	return rec;
}

uint8_t dgcp_list_get_count(const uint8_t *msg)
{
	return dgcp_header_get_length(msg) >= DGCP_LIST_START ? msg[11] : 0;
}

const uint8_t *dgcp_list_get(const uint8_t *msg, unsigned n, size_t entry_size)
{
	return msg + DGCP_LIST_START + n * entry_size;
}

uint8_t *dgcp_list_get_built(dgcp_buffer *buf, unsigned n, size_t entry_size)
{
	return buf->message + DGCP_LIST_START + n * entry_size;
}

uint16_t dgcp_list_end(const uint8_t *msg, size_t entry_size)
{
	size_t end = DGCP_LIST_START + (size_t)dgcp_list_get_count(msg) * entry_size;
	return end > 0xFFFF ? 0xFFFF : (uint16_t)end;
}

int dgcp_list_validate(const uint8_t *msg, size_t entry_size)
{
	unsigned len = dgcp_header_get_length(msg);
	if (len < DGCP_LIST_START)
		return 0;
	return DGCP_LIST_START + (size_t)msg[11] * entry_size <= len;
}

const uint8_t *dgcp_list_get_checked(const uint8_t *msg, unsigned n, size_t entry_size)
{
	if (n >= dgcp_list_get_count(msg))
		return NULL;
	if (DGCP_LIST_START + ((size_t)n + 1) * entry_size > dgcp_header_get_length(msg))
		return NULL;
	return dgcp_list_get(msg, n, entry_size);
}

uint8_t dgcp_ranges_count(const uint8_t *msg) { return dgcp_list_get_count(msg); }

const uint8_t *dgcp_ranges_get(const uint8_t *msg, unsigned n)
{
	return dgcp_list_get_checked(msg, n, 4);
}

uint16_t dgcp_range_get_first(const uint8_t *entry) { return dgcp_get16(entry); }
uint16_t dgcp_range_get_last(const uint8_t *entry) { return dgcp_get16(entry + 2); }

unsigned dgcp_range_expand(const uint8_t *entry, uint16_t highest, uint16_t *first, uint16_t *last)
{
	uint16_t f = dgcp_get16(entry), l = dgcp_get16(entry + 2);
	if (dgcp_range_invalid(f, l))
		return 0;
	if (f == 0)
		f = l;
	if (f > highest)
		return 0;
	if (l == 0 || l > highest)
		l = highest;
	if (first)
		*first = f;
	if (last)
		*last = l;
	return (unsigned)(l - f + 1);
}

int dgcp_pointer_check(const uint8_t *msg, const void *address)
{
	const uint8_t *p = address;
	if (p < msg)
		return -1;
	if (p >= msg + dgcp_header_get_length(msg))
		return 1;
	return 0;
}

uint16_t dgcp_offset_distance(uint16_t a, uint16_t b)
{
	return b < a ? 0 : (uint16_t)(b - a);
}

/* ---- Status and errors ---- */

aud_error dgcp_status_to_error(uint16_t status)
{
	switch (status & 0x7FF0) {
	case 0x000: return AUD_SUCCESS;
	case 0x010: return AUD_ERR_VERSION;
	case 0x020: return AUD_ERR_MSGSIZE;
	case 0x030: return AUD_ERR_NOTSUPPORTED;
	case 0x0F0: return AUD_ERR_INVALIDSTATE;
	case 0x100: return AUD_ERR_INVALIDDATA;
	case 0x110: return AUD_ERR_MSGSIZE;
	default: return AUD_ERR_FAULT;
	}
}

char *dgcp_error_text(aud_error code, char buf[DGCP_ERROR_TEXT_SIZE])
{
	const char *t = NULL;
	switch (code) {
	case DGCP_ERR_INVALID_HANDLE: t = "invalid handle"; break;
	case DGCP_ERR_NO_MORE_HANDLES: t = "no more handles"; break;
	case DGCP_ERR_CAPABILITIES_CHANGED: t = "capabilities changed"; break;
	case DGCP_ERR_LABEL_OWN_NAME: t = "label error: the name is the canonical name of this channel"; break;
	case DGCP_ERR_LABEL_OTHER_NAME: t = "label error: the name is the canonical name of another channel"; break;
	case DGCP_ERR_LABEL_ON_OTHER: t = "label error: the label exists on another channel"; break;
	case DGCP_ERR_LABEL_UNKNOWN: t = "label error: the label doesn't exist"; break;
	default: return aud_error_format(code, buf, DGCP_ERROR_TEXT_SIZE);
	}
	snprintf(buf, DGCP_ERROR_TEXT_SIZE, "%s", t);
	return buf;
}

/* ---- Names ---- */

int dgcp_name_is_valid(const char *name)
{
	if (!name)
		return 0;
	size_t n = 0;
	for (; name[n]; n++) {
		if (n + 1 >= DGCP_NAME_SIZE)
			return 0;
		if (name[n] == '.' || name[n] == '=' || name[n] == '@')
			return 0;
	}
	return n >= 1;
}

int dgcp_name_is_local(const char *name)
{
	return name && name[0] == '.' && name[1] == 0;
}

/* ---- Address records ---- */

size_t dgcp_address_record_size(uint8_t family)
{
	return family == DGCP_AF_INET ? 8 : family == DGCP_AF_INET6 ? 20 : 2;
}

void dgcp_address_init(dgcp_address *a, uint8_t family)
{
	memset(a, 0, sizeof *a);
	if (family == DGCP_AF_INET || family == DGCP_AF_INET6) {
		a->size = (uint8_t)dgcp_address_record_size(family);
		a->family = family;
	} else {
		a->size = 2;
	}
}

int dgcp_address_from_string(dgcp_address *a, const char *text, uint16_t port)
{
	dgcp_address_init(a, DGCP_AF_INET);
	dgcp_put16(a->port, port);
	if (!text)
		return 1;
	unsigned v[4];
	char tail;
	if (sscanf(text, "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
		return 0;
	for (int i = 0; i < 4; i++) {
		if (v[i] > 255)
			return 0;
		a->addr[i] = (uint8_t)v[i];
	}
	return 1;
}

static size_t address_bytes(const dgcp_address *a)
{
	return a->family == DGCP_AF_INET ? 4 : a->family == DGCP_AF_INET6 ? 16 : 0;
}

static int address_equal(const dgcp_address *a, const dgcp_address *b, int port)
{
	if (!a || !b)
		return !a && !b;
	if (a->size != b->size || a->family != b->family || address_bytes(a) == 0)
		return 0;
	if (port && memcmp(a->port, b->port, 2) != 0)
		return 0;
	return memcmp(a->addr, b->addr, address_bytes(a)) == 0;
}

int dgcp_address_equal(const dgcp_address *a, const dgcp_address *b) { return address_equal(a, b, 1); }
int dgcp_address_equal_no_port(const dgcp_address *a, const dgcp_address *b) { return address_equal(a, b, 0); }

int dgcp_address_is_multicast(const dgcp_address *a)
{
	if (a->family == DGCP_AF_INET)
		return (a->addr[0] & 0xF0) == 0xE0;
	if (a->family == DGCP_AF_INET6)
		return a->addr[0] == 0xFF;
	return 0;
}

int dgcp_address_is_any(const dgcp_address *a)
{
	size_t n = address_bytes(a);
	if (!n)
		return 0;
	for (size_t i = 0; i < n; i++)
		if (a->addr[i])
			return 0;
	return 1;
}

uint32_t dgcp_address_get_ipv4(const dgcp_address *a)
{
	return a->family == DGCP_AF_INET ? dgcp_get32(a->addr) : 0xFFFFFFFFu;
}

uint16_t dgcp_address_get_port(const dgcp_address *a)
{
	return address_bytes(a) ? dgcp_get16(a->port) : 0;
}

void dgcp_address_set_port(dgcp_address *a, uint16_t port)
{
	if (address_bytes(a))
		dgcp_put16(a->port, port);
}

static char *address_text(const dgcp_address *a, char *buf, size_t *size, int port)
{
	char t[DGCP_ADDRESS_TEXT_SIZE + 8];
	int n;
	if (!a)
		n = snprintf(t, sizeof t, "null");
	else if (a->family == DGCP_AF_INET)
		n = snprintf(t, sizeof t, "%u.%u.%u.%u", a->addr[0], a->addr[1], a->addr[2], a->addr[3]);
	else if (a->family == DGCP_AF_INET6) {
		n = 0;
		for (int i = 0; i < 8; i++)
			n += snprintf(t + n, sizeof t - (size_t)n, i ? ":%x" : "%x", dgcp_get16(a->addr + 2 * i));
	} else
		n = snprintf(t, sizeof t, "<unknown>");
	if (port && a && address_bytes(a))
		n += snprintf(t + n, sizeof t - (size_t)n, ".%u", dgcp_get16(a->port));
	if (buf && size) {
		size_t copy = (size_t)n < *size ? (size_t)n : *size;
		memcpy(buf, t, copy);
		buf[copy] = 0;
	}
	if (size)
		*size = (size_t)n;
	return buf;
}

char *dgcp_address_to_string(const dgcp_address *a, char *buf, size_t *size) { return address_text(a, buf, size, 0); }
char *dgcp_address_to_string_port(const dgcp_address *a, char *buf, size_t *size)
{
	return address_text(a, buf, size, 1);
}

int dgcp_address_read(dgcp_address *a, const uint8_t *rec, size_t room)
{
	memset(a, 0, sizeof *a);
	if (!rec || room < 2)
		return 0;
	size_t need = dgcp_address_record_size(rec[1]);
	if (room < need || rec[0] < need)
		return 0;
	memcpy(a, rec, need);
	a->size = (uint8_t)need;
	return 1;
}

/* ---- Shared helpers ---- */

int aud_strcasecmp(const char *a, const char *b)
{
	for (;; a++, b++) {
		int ca = tolower((unsigned char)*a), cb = tolower((unsigned char)*b);
		if (ca != cb || ca == 0)
			return ca - cb;
	}
}

int aud_addr_port_compare(uint32_t addr_a, uint16_t port_a, uint32_t addr_b, uint16_t port_b)
{
	if (addr_a != addr_b)
		return addr_a < addr_b ? -1 : 1;
	if (port_a != port_b)
		return port_a < port_b ? -1 : 1;
	return 0;
}
