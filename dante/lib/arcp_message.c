/* ARCP bodies: builders for the requests (and the answers a test responder
 * needs) and bounded readers for the answers. */
#include "arcp_message.h"

#include <string.h>

#include "aud_log.h"

/* Writes ARCP message bodies into a dgcp_buffer and reads them back from received bytes. A body
   starts with fixed fields or a counted entry list; longer data sits in records further on, named
   by 16-bit offsets from the start of the message. Builders reserve the entry or record, allocate
   what it refers to, then store the offset, and several of them put the old length back when a
   later step fails. Readers pass offsets through the dgcp_offset_resolve functions before
   following them. Accessors that take a bare entry or record pointer check nothing, so that
   pointer must come from the matching get or build function. */
static uint16_t msg_len(const uint8_t *msg) { return dgcp_header_get_length(msg); }

/* A fixed field of `width` bytes at `at` lies inside the message. */
static int field_in(const uint8_t *msg, size_t at, size_t width) { return at + width <= msg_len(msg); }

/* Takes the lower of the device's version and ARCP_VERSION_MAX, so the result never exceeds what
   this code supports and an older device keeps its own version. */
uint16_t arcp_min_version(uint16_t device_version)
{
	return device_version < ARCP_VERSION_MAX ? device_version : ARCP_VERSION_MAX;
}

/* ---- Texts ---- */

int arcp_copy_text32(const uint8_t *msg, uint16_t offset, uint16_t lower, char out[DGCP_NAME_SIZE])
{
	size_t len;
	/* Emptied before the first check, so a return of 0 leaves an empty string and callers may use
	   out without looking at the result. */
	out[0] = 0;
	/* Offset zero stands for "no text" and gives 0, the same result as a text that cannot be read. */
	if (!offset)
		return 0;
	const char *t = dgcp_offset_resolve_str_len(msg, offset, lower, &len);
	/* A text of DGCP_NAME_SIZE or more characters is refused, not cut: the copy below moves len +
	   1 bytes, and the terminator needs its place in out. */
	if (!t || len >= DGCP_NAME_SIZE)
		return 0;
	memcpy(out, t, len + 1);
	return 1;
}

/* The name follows the header directly, without an offset, and its terminator counts towards the
   message length: "abc" gives DGCP_HEADER_SIZE + 4. A null or over-long name is refused before the
   buffer is touched. */
int arcp_body_set_name(dgcp_buffer *buf, const char *name)
{
	if (!name)
		return 0;
	size_t n = strlen(name);
	if (n >= DGCP_NAME_SIZE)
		return 0;
	if (!dgcp_set_length_checked(buf, DGCP_HEADER_SIZE + n + 1))
		return 0;
	memcpy(buf->message + DGCP_HEADER_SIZE, name, n + 1);
	return 1;
}

aud_error arcp_body_get_name(const uint8_t *msg, char out[DGCP_NAME_SIZE])
{
	out[0] = 0;
	unsigned len = msg_len(msg);
	if (len <= DGCP_HEADER_SIZE)
		return AUD_ERR_INVALIDDATA;
	/* The search for the terminator stops at the message end, so a name that runs to the last byte
	   without a zero is refused. The subtraction is sound because a message no longer than its
	   header has already returned. */
	const uint8_t *nul = memchr(msg + DGCP_HEADER_SIZE, 0, len - DGCP_HEADER_SIZE);
	if (!nul || nul - (msg + DGCP_HEADER_SIZE) >= DGCP_NAME_SIZE)
		return AUD_ERR_INVALIDDATA;
	/* nul - msg counts from the start of the message; taking off the header and adding one copies
	   the text together with its terminator. */
	memcpy(out, msg + DGCP_HEADER_SIZE, (size_t)(nul - msg) - DGCP_HEADER_SIZE + 1);
	return AUD_SUCCESS;
}

/* ---- Capabilities ---- */

uint16_t arcp_caps_build(dgcp_buffer *buf, const arcp_caps *c)
{
	if (!dgcp_set_length_checked(buf, ARCP_CAPS_SIZE))
		return 0;
	uint8_t *m = buf->message;
	/* The order of this array is the wire order. Word i lands at byte 10 + 2 * i, so flags goes to
	   10, word16 to 16 and max_interfaces (i = 10) to 30, which are the places the arcp_caps_get
	   functions read. Moving an element moves its field. */
	const uint16_t w[11] = {c->flags,         c->tx_channels,   c->rx_channels,  c->word16,
	                        c->tx_flow_slots, c->rx_flow_slots, c->max_tx_flows, c->max_rx_flows,
	                        c->tx_labels,     c->word28,        c->max_interfaces};
	for (int i = 0; i < 11; i++)
		dgcp_put16(m + 10 + 2 * i, w[i]);
	dgcp_put32(m + 32, c->status_bits);
	dgcp_put32(m + 36, 0);
	dgcp_put32(m + 40, 0);
	return ARCP_CAPS_SIZE;
}

/* Gives zero both when the message states a protocol version below min_version and when it ends
   before the field. A caller therefore cannot tell a missing capability from one sent as zero. */
static uint16_t caps16(const uint8_t *msg, unsigned at, uint16_t min_version)
{
	if (dgcp_header_get_protocol(msg) < min_version || !field_in(msg, at, 2))
		return 0;
	return dgcp_get16(msg + at);
}

/* The fields from byte 10 to 20 have no version condition (minimum 0); for them the message length
   alone decides. */
uint16_t arcp_caps_get_flags(const uint8_t *msg) { return caps16(msg, 10, 0); }
uint16_t arcp_caps_get_tx_channel_count(const uint8_t *msg) { return caps16(msg, 12, 0); }
uint16_t arcp_caps_get_rx_channel_count(const uint8_t *msg) { return caps16(msg, 14, 0); }
uint16_t arcp_caps_get_word16(const uint8_t *msg) { return caps16(msg, 16, 0); }
uint16_t arcp_caps_get_tx_flow_slots(const uint8_t *msg) { return caps16(msg, 18, 0); }
uint16_t arcp_caps_get_rx_flow_slots(const uint8_t *msg) { return caps16(msg, 20, 0); }
/* From here on a field also needs a minimum protocol version. In an older message the bytes at
   these places are ignored even when the message is long enough to hold them. */
uint16_t arcp_caps_get_max_tx_flows(const uint8_t *msg) { return caps16(msg, 22, ARCP_VERSION_2_6); }
uint16_t arcp_caps_get_max_rx_flows(const uint8_t *msg) { return caps16(msg, 24, ARCP_VERSION_2_6); }
uint16_t arcp_caps_get_tx_label_count(const uint8_t *msg) { return caps16(msg, 26, ARCP_VERSION_2_6); }
uint16_t arcp_caps_get_word28(const uint8_t *msg) { return caps16(msg, 28, ARCP_VERSION_2_6); }
uint16_t arcp_caps_get_max_interfaces(const uint8_t *msg) { return caps16(msg, 30, ARCP_VERSION_2_6); }
uint16_t arcp_caps_get_error_flags_support(const uint8_t *msg) { return caps16(msg, 36, ARCP_VERSION_2_7_1); }
uint16_t arcp_caps_get_counter_kinds(const uint8_t *msg) { return caps16(msg, 38, ARCP_VERSION_2_7_1); }

/* The one 32-bit capability field: it needs version 2.7 and a message of at least 36 bytes,
   otherwise it reads as zero like the 16-bit fields. */
uint32_t arcp_caps_get_status_bits(const uint8_t *msg)
{
	if (dgcp_header_get_protocol(msg) < ARCP_VERSION_2_7 || !field_in(msg, 32, 4))
		return 0;
	return dgcp_get32(msg + 32);
}

int arcp_caps_is_extended(const uint8_t *msg) { return dgcp_header_get_protocol(msg) > ARCP_VERSION_EXT; }

aud_error arcp_caps_read(const uint8_t *msg, arcp_caps *c)
{
	memset(c, 0, sizeof *c);
	/* The six words up to byte 21 are mandatory, and the rest is optional. A 26-byte message of
	   version 2.6, for example, yields max_tx_flows and max_rx_flows, while tx_labels at byte 26
	   and what follows stay zero without an error. */
	if (!field_in(msg, 20, 2))
		return AUD_ERR_INVALIDDATA;
	c->flags = arcp_caps_get_flags(msg);
	c->tx_channels = arcp_caps_get_tx_channel_count(msg);
	c->rx_channels = arcp_caps_get_rx_channel_count(msg);
	c->word16 = arcp_caps_get_word16(msg);
	c->tx_flow_slots = arcp_caps_get_tx_flow_slots(msg);
	c->rx_flow_slots = arcp_caps_get_rx_flow_slots(msg);
	c->max_tx_flows = arcp_caps_get_max_tx_flows(msg);
	c->max_rx_flows = arcp_caps_get_max_rx_flows(msg);
	c->tx_labels = arcp_caps_get_tx_label_count(msg);
	c->word28 = arcp_caps_get_word28(msg);
	c->max_interfaces = arcp_caps_get_max_interfaces(msg);
	c->status_bits = arcp_caps_get_status_bits(msg);
	c->error_flags_support = arcp_caps_get_error_flags_support(msg);
	c->counter_kinds = arcp_caps_get_counter_kinds(msg);
	return AUD_SUCCESS;
}

/* The answer counts as absent only when one of the two status values comes with nothing after the
   header. The same status with a body is not treated as absent. */
int arcp_caps_is_absent(const uint8_t *msg)
{
	uint16_t s = dgcp_header_get_status(msg);
	return (s == 15 || s == 0x601) && msg_len(msg) == DGCP_HEADER_SIZE;
}

/* ---- Device information ---- */

#define DEVINFO_NAMES 20
/* Fixed places in the device information body: the names record takes 20 to 29, the version record
   32 to 43, and the first two names have fields of their own at 44 and 76. A third name has no
   fixed place and is allocated. */
#define DEVINFO_VERSION 32
#define DEVINFO_NAME1 44
#define DEVINFO_NAME2 76

uint16_t arcp_devinfo_init(dgcp_buffer *buf)
{
	if (!dgcp_set_length_checked(buf, ARCP_DEVINFO_SIZE))
		return 0;
	uint8_t *m = buf->message;
	/* Zeroes the whole body, so offsets that are not set later read as "no text". The names offset
	   at byte 12 also stays zero until arcp_devinfo_set_names fills it, while the version record
	   is linked here. */
	memset(m + DGCP_HEADER_SIZE, 0, ARCP_DEVINFO_SIZE - DGCP_HEADER_SIZE);
	dgcp_put16(m + 14, DEVINFO_VERSION);
	/* The record's size in 16-bit words: 6 words are the 12 bytes up to and including value10. */
	m[DEVINFO_VERSION] = 6;
	dgcp_put16(m + DEVINFO_VERSION + 8, ARCP_VERSION_MAX);
	return ARCP_DEVINFO_SIZE;
}

/* Fills a fixed name field: the text is cut to DGCP_NAME_SIZE - 1 characters and the rest is
   zeroed, so the field is terminated and keeps no bytes of an earlier name. Unlike
   arcp_body_set_name, a long name is shortened here, not refused. */
static void copy_name31(uint8_t *dst, const char *src)
{
	size_t n = strlen(src);
	if (n >= DGCP_NAME_SIZE)
		n = DGCP_NAME_SIZE - 1;
	memcpy(dst, src, n);
	memset(dst + n, 0, DGCP_NAME_SIZE - n);
}

int arcp_devinfo_set_names(dgcp_buffer *buf, const char *name, const char *second, const char *third)
{
	uint8_t *m = buf->message;
	/* Needs a body prepared by arcp_devinfo_init; the length check stands for that, since the
	   writes below go to fixed places inside ARCP_DEVINFO_SIZE. */
	if (!name || msg_len(m) < ARCP_DEVINFO_SIZE)
		return 0;
	dgcp_put16(m + 12, DEVINFO_NAMES);
	uint8_t *rec = m + DEVINFO_NAMES;
	memset(rec, 0, 10);
	/* Five 16-bit words, the 10 bytes cleared just above. */
	rec[0] = 5;
	copy_name31(m + DEVINFO_NAME1, name);
	dgcp_put16(rec + 2, DEVINFO_NAME1);
	/* A second name that is missing, empty or equal to the first keeps offset zero.
	   arcp_devinfo_read then gives the first name in its place, so nothing is lost by leaving it
	   out. */
	if (second && *second && strcmp(second, name) != 0) {
		copy_name31(m + DEVINFO_NAME2, second);
		dgcp_put16(rec + 4, DEVINFO_NAME2);
	}
	if (third && *third && strcmp(third, name) != 0) {
		/* The record pointer is used again after this allocation, which relies on the message
		   staying where it is while it grows. If there is no room the call fails with the first
		   two names already written. */
		uint16_t off = dgcp_alloc_string(buf, third);
		if (!off)
			return 0;
		dgcp_put16(rec + 6, off);
	}
	return 1;
}

int arcp_devinfo_set_version(dgcp_buffer *buf, uint32_t software_version, uint16_t arcp_version, uint16_t value10)
{
	uint8_t *m = buf->message;
	/* Call after arcp_devinfo_init: this overwrites the ARCP_VERSION_MAX stored there with the
	   version the caller gives. */
	if (msg_len(m) < ARCP_DEVINFO_SIZE)
		return 0;
	dgcp_put32(m + DEVINFO_VERSION + 4, software_version);
	dgcp_put16(m + DEVINFO_VERSION + 8, arcp_version);
	dgcp_put16(m + DEVINFO_VERSION + 10, value10);
	return 1;
}

static int devinfo_text(dgcp_buffer *buf, unsigned at, const char *text)
{
	uint16_t off = 0;
	if (msg_len(buf->message) < at + 2)
		return 0;
	/* A null or empty text stores offset zero and takes no room. If the allocation fails the
	   function returns before the field is written, so an offset set earlier stays in place. */
	if (text && *text) {
		off = dgcp_alloc_string(buf, text);
		if (!off)
			return 0;
	}
	dgcp_put16(buf->message + at, off);
	return 1;
}

/* The numbers in these three names are the byte positions of the offset fields in the body, not
   text lengths. */
int arcp_devinfo_set_text16(dgcp_buffer *buf, const char *text) { return devinfo_text(buf, 16, text); }
int arcp_devinfo_set_text18(dgcp_buffer *buf, const char *text) { return devinfo_text(buf, 18, text); }
int arcp_devinfo_set_text28(dgcp_buffer *buf, const char *text) { return devinfo_text(buf, 28, text); }

static const uint8_t *devinfo_names(const uint8_t *msg, size_t *room)
{
	if (!field_in(msg, 12, 2))
		return NULL;
	return dgcp_offset_resolve_sized(msg, dgcp_get16(msg + 12), DEVINFO_NAMES, 0, 1, 10, room);
}

int arcp_devinfo_get_third_name(const uint8_t *msg, char out[DGCP_NAME_SIZE])
{
	size_t room;
	out[0] = 0;
	const uint8_t *rec = devinfo_names(msg, &room);
	/* The record has to state at least five words, because the words at bytes 6 and 8 are both
	   read. Its stated size must also fit the bytes that remain, and the word at byte 8 must be
	   non-zero before the offset at 6 is used. */
	if (!rec || rec[0] <= 4 || (size_t)rec[0] * 2 > room || dgcp_get16(rec + 8) == 0)
		return 0;
	return arcp_copy_text32(msg, dgcp_get16(rec + 6), 0, out);
}

/* Only the first name and the version record are mandatory. An error leaves info cleared, since
   each failing check comes before the first field that could be filled. */
aud_error arcp_devinfo_read(const uint8_t *msg, arcp_devinfo *info)
{
	memset(info, 0, sizeof *info);
	size_t room;
	const uint8_t *names = devinfo_names(msg, &room);
	if (!names || !field_in(msg, 14, 2))
		return AUD_ERR_INVALIDDATA;
	/* The version record is found through its offset at byte 14 and need not sit at byte 32, where
	   arcp_devinfo_init places it. Twelve bytes are requested because value10 ends there. */
	const uint8_t *ver = dgcp_offset_resolve(msg, dgcp_get16(msg + 14), DEVINFO_NAMES, 1, 12);
	if (!ver)
		return AUD_ERR_INVALIDDATA;
	if (!arcp_copy_text32(msg, dgcp_get16(names + 2), 0, info->name))
		return AUD_ERR_INVALIDDATA;
	/* A missing or unreadable second name is replaced by the first, and the third is handled the
	   same way below, so on success no name is left for the caller to fill in. */
	if (!dgcp_get16(names + 4) || !arcp_copy_text32(msg, dgcp_get16(names + 4), 0, info->second_name))
		memcpy(info->second_name, info->name, DGCP_NAME_SIZE);
	if (!arcp_devinfo_get_third_name(msg, info->third_name))
		memcpy(info->third_name, info->name, DGCP_NAME_SIZE);
	info->software_version = dgcp_get32(ver + 4);
	info->arcp_version = dgcp_get16(ver + 8);
	info->value10 = dgcp_get16(ver + 10);
	return AUD_SUCCESS;
}

/* ---- Properties ---- */

const uint16_t arcp_property_query_ids[ARCP_PROPERTY_QUERY_COUNT] = {
	0x0201, 0x8204, 0x8205, 0x0210, 0x0211, 0x8301, 0x8302, 0x8306,
	0x0310, 0x0311, 0x0303, 0x8021, 0x00F0, 0x8060, 0x0022};

uint8_t *arcp_property_id_append(dgcp_buffer *buf, uint16_t id)
{
	uint8_t *e = dgcp_list_append(buf, 2);
	if (e)
		dgcp_put16(e, id);
	return e;
}

/* Builds the query from the fixed table, one 2-byte identifier per entry and in table order. A
   return of 0 can leave some identifiers already appended, so the buffer must then not be sent. */
int arcp_property_query_init(dgcp_buffer *buf)
{
	if (!dgcp_list_init_empty(buf))
		return 0;
	for (int i = 0; i < ARCP_PROPERTY_QUERY_COUNT; i++)
		if (!arcp_property_id_append(buf, arcp_property_query_ids[i]))
			return 0;
	return 1;
}

uint8_t *arcp_property_add(dgcp_buffer *buf, uint16_t id, uint16_t raw)
{
	uint8_t *e = dgcp_list_add(buf, 4);
	if (e) {
		dgcp_put16(e, id);
		dgcp_put16(e + 2, raw);
	}
	return e;
}

uint8_t *arcp_property_add_heap(dgcp_buffer *buf, uint16_t id, size_t size, unsigned align_log2, const void *data)
{
	/* The identifier has to carry the ARCP_PROPERTY_HEAP bit: arcp_property_get_value uses that
	   bit to decide whether the second word is the value itself or an offset to it. Without the
	   bit a reader would take the offset for the value. */
	if (!(id & ARCP_PROPERTY_HEAP) || !data)
		return NULL;
	uint8_t *e = dgcp_list_add(buf, 4);
	if (!e)
		return NULL;
	uint16_t off = dgcp_alloc_copy(buf, size, align_log2, data);
	if (!off) {
		/* The entry was counted before its data was allocated; it is taken back here so the list
		   does not end with an entry that has no identifier and no data. */
		dgcp_list_drop_room(buf->message);
		return NULL;
	}
	dgcp_put16(e, id);
	dgcp_put16(e + 2, off);
	return e;
}

/* Writes the same 4-byte entry as arcp_property_add, but through dgcp_list_append. The word is
   stored as given, so an identifier with the heap bit needs an offset here, not a value. */
uint8_t *arcp_property_append(dgcp_buffer *buf, uint16_t id, uint16_t value)
{
	uint8_t *e = dgcp_list_append(buf, 4);
	if (e) {
		dgcp_put16(e, id);
		dgcp_put16(e + 2, value);
	}
	return e;
}

/* Linear search over 4-byte entries; at selects the word to compare, 0 for the identifier and 2
   for the second word. With duplicates the first entry wins. The checked list access returns NULL
   past the end, and that ends the loop. */
static const uint8_t *property_find(const uint8_t *msg, unsigned at, uint16_t v)
{
	const uint8_t *e;
	for (unsigned i = 0; (e = dgcp_list_get_checked(msg, i, 4)) != NULL; i++)
		if (dgcp_get16(e + at) == v)
			return e;
	return NULL;
}

const uint8_t *arcp_property_find(const uint8_t *msg, uint16_t id) { return property_find(msg, 0, id); }
/* Compares the raw second word. For a property with the heap bit that word is an offset, so a
   match there says nothing about the stored value. */
const uint8_t *arcp_property_find_value(const uint8_t *msg, uint16_t value) { return property_find(msg, 2, value); }
uint16_t arcp_property_get_id(const uint8_t *entry) { return dgcp_get16(entry); }
uint16_t arcp_property_get_raw(const uint8_t *entry) { return dgcp_get16(entry + 2); }

aud_error arcp_property_get_value(const uint8_t *msg, const uint8_t *entry, uint32_t *value)
{
	*value = 0;
	/* Without the heap bit the second word is the value, widened to 32 bits. With it, the word is
	   an offset to a 32-bit value that must lie inside the message; if it does not, the value
	   stays zero. */
	if (!(dgcp_get16(entry) & ARCP_PROPERTY_HEAP)) {
		*value = dgcp_get16(entry + 2);
		return AUD_SUCCESS;
	}
	const uint8_t *p = dgcp_offset_resolve(msg, dgcp_get16(entry + 2), 0, 2, 4);
	if (!p)
		return AUD_ERR_INVALIDDATA;
	*value = dgcp_get32(p);
	return AUD_SUCCESS;
}

aud_error arcp_property_get_text(const uint8_t *msg, const uint8_t *entry, char out[ARCP_PROPERTY_TEXT_SIZE + 1])
{
	out[0] = 0;
	/* A property that holds its value directly has no text. It gets a different error from a heap
	   property whose offset is bad, so the caller can tell a wrong question from damaged data. */
	if (!(dgcp_get16(entry) & ARCP_PROPERTY_HEAP))
		return AUD_ERR_INVALIDPARAMETER;
	const uint8_t *p = dgcp_offset_resolve(msg, dgcp_get16(entry + 2), 0, 0, ARCP_PROPERTY_TEXT_SIZE);
	if (!p)
		return AUD_ERR_INVALIDDATA;
	/* The text is a field of fixed size that may be filled to its last byte without a terminator.
	   All of it is copied, and the extra byte of out takes the terminator. */
	memcpy(out, p, ARCP_PROPERTY_TEXT_SIZE);
	out[ARCP_PROPERTY_TEXT_SIZE] = 0;
	return AUD_SUCCESS;
}

/* ---- Statistics and port range ---- */

uint16_t arcp_stats_query_init(dgcp_buffer *buf, int flag)
{
	uint16_t len = dgcp_set_body_length(buf, 6);
	if (len) {
		dgcp_put16(buf->message + 10, flag ? 1 : 0);
		dgcp_put16(buf->message + 12, 1);
		dgcp_put16(buf->message + 14, 0);
	}
	return len;
}

aud_error arcp_stats_read(const uint8_t *msg, uint16_t max_flows, uint16_t max_interfaces, arcp_stats *stats,
                          uint32_t *values, size_t capacity)
{
	memset(stats, 0, sizeof *stats);
	/* One check for all fixed fields: 28 bytes cover everything up to value24. Past this point the
	   fixed reads need no further length test. */
	if (!field_in(msg, 24, 4) || dgcp_get16(msg + 14) != 1)
		return AUD_ERR_INVALIDDATA;
	stats->flows = dgcp_get16(msg + 16);
	stats->per_flow = dgcp_get16(msg + 18);
	stats->value20 = dgcp_get32(msg + 20);
	stats->value24 = dgcp_get32(msg + 24);
	/* The message's counts must equal those the caller expects, as values is laid out by them. On
	   a mismatch stats is still filled, so the counts received can be looked at. */
	if (stats->flows != max_flows || stats->per_flow != max_interfaces)
		return AUD_ERR_INVALIDDATA;
	/* Error flags travel as 16-bit values, all other statistics as 32-bit. With 32 flows and 2
	   values per flow there are 64 values, which take 128 or 256 bytes. */
	size_t width = dgcp_header_get_opcode(msg) == ARCP_OP_STATS_ERROR_FLAGS ? 2 : 4;
	size_t n = (size_t)stats->flows * stats->per_flow;
	/* With no flows or no values per flow there is no array to find, so the offset is not looked
	   at and the result is success. */
	if (n == 0)
		return AUD_SUCCESS;
	const uint8_t *p = dgcp_offset_resolve(msg, dgcp_get16(msg + 10), 0, 1, n * width);
	if (!p)
		return AUD_ERR_INVALIDDATA;
	/* The array is well formed but larger than the caller's space: nothing is copied, and RANGE
	   sets this apart from a damaged message. */
	if (n > capacity)
		return AUD_ERR_RANGE;
	for (size_t i = 0; i < n; i++)
		values[i] = width == 2 ? dgcp_get16(p + 2 * i) : dgcp_get32(p + 4 * i);
	return AUD_SUCCESS;
}

aud_error arcp_port_range_read(const uint8_t *msg, uint16_t *lowest, uint16_t *highest)
{
	*lowest = *highest = 0;
	/* Checking the second field is enough: a message that holds bytes 16 and 17 also holds the
	   first port at 14. Both outputs are zero on failure. */
	if (dgcp_header_get_status(msg) != DGCP_STATUS_SUCCESS || !field_in(msg, 16, 2))
		return AUD_ERR_INVALIDDATA;
	*lowest = dgcp_get16(msg + 14);
	*highest = dgcp_get16(msg + 16);
	return AUD_SUCCESS;
}

/* ---- Format records and keys ---- */

uint16_t arcp_format_alloc(dgcp_buffer *buf, uint32_t rate, uint8_t n, uint8_t **rec)
{
	uint8_t *p;
	/* Layout: rate at 0, slot count n at 4, used count at 5, n encodings from 6, then a trailer of
	   four words. For n = 3 that is 20 bytes, with the slots at 6, 8 and 10 and the trailer at 12,
	   its encoding at 14, value2 at 16 and value3 at 18. */
	size_t size = 14 + 2 * (size_t)n;
	uint16_t off = dgcp_alloc(buf, size, 2, &p);
	if (rec)
		*rec = off ? p : NULL;
	if (!off)
		return 0;
	memset(p, 0, size);
	dgcp_put32(p, rate);
	p[4] = n;
	/* The first trailer byte is the trailer's size in 16-bit words, itself included;
	   arcp_format_read uses it to decide which trailer fields exist. */
	p[6 + 2 * n] = 4;
	return off;
}

void arcp_format_set_slot(uint8_t *rec, unsigned i, uint16_t encoding)
{
	/* A slot past the count given to arcp_format_alloc is ignored, because writing it would run
	   into the trailer. */
	if (i < rec[4])
		dgcp_put16(rec + 6 + 2 * i, encoding);
}

/* The used count is held to the slot count, since arcp_format_read refuses a record that claims
   more. The setters below find the trailer through rec[4], so that byte must keep the value
   arcp_format_alloc wrote. */
void arcp_format_set_used(uint8_t *rec, uint8_t m) { rec[5] = m <= rec[4] ? m : rec[4]; }
void arcp_format_set_encoding(uint8_t *rec, uint16_t encoding) { dgcp_put16(rec + 8 + 2 * rec[4], encoding); }

void arcp_format_set_values(uint8_t *rec, uint16_t value2, uint16_t value3)
{
	dgcp_put16(rec + 10 + 2 * rec[4], value2);
	dgcp_put16(rec + 12 + 2 * rec[4], value3);
}

aud_error arcp_format_read(const uint8_t *rec, size_t room, arcp_format *out)
{
	memset(out, 0, sizeof *out);
	if (!rec || room < 8)
		return AUD_ERR_INVALIDDATA;
	unsigned n = rec[4], m = rec[5];
	size_t trailer = 6 + 2 * (size_t)n;
	/* The trailer starts after all n slots, used or not, so its place follows from n and not from
	   m. At least its first word must fit, as its size is read from there. */
	if (m > n || trailer + 2 > room)
		return AUD_ERR_INVALIDDATA;
	out->rate = dgcp_get32(rec);
	/* Encodings beyond ARCP_FORMAT_MAX_ENCODINGS are dropped without an error; count tells how
	   many were kept. */
	out->count = (uint16_t)(m < ARCP_FORMAT_MAX_ENCODINGS ? m : ARCP_FORMAT_MAX_ENCODINGS);
	for (unsigned i = 0; i < out->count; i++)
		out->encodings[i] = dgcp_get16(rec + 6 + 2 * i);
	/* The trailer's own size says how many of its words it carries. */
	unsigned words = rec[trailer];
	/* Each trailer field needs both a stated size that covers it and the bytes to be there. A
	   trailer of two words gives encoding and leaves value2 and value3 zero. */
	if (words >= 2 && trailer + 4 <= room)
		out->encoding = dgcp_get16(rec + trailer + 2);
	if (words >= 3 && trailer + 6 <= room)
		out->value2 = dgcp_get16(rec + trailer + 4);
	if (words >= 4 && trailer + 8 <= room)
		out->value3 = dgcp_get16(rec + trailer + 6);
	return AUD_SUCCESS;
}

int arcp_format_equal(const arcp_format *a, const arcp_format *b)
{
	if (a->rate != b->rate || a->encoding != b->encoding || a->value2 != b->value2 || a->value3 != b->value3 ||
	    a->count != b->count)
		return 0;
	/* The counts are equal by now, so comparing the first count encodings is enough; elements past
	   count play no part. */
	return memcmp(a->encodings, b->encodings, a->count * sizeof a->encodings[0]) == 0;
}

/* Clear a key before setting it: the rate fills bytes 0 to 3 and the encoding bytes 6 and 7, which
   leaves 4 and 5 to this call. Flow records copy all eight bytes. */
void arcp_format_key_clear(arcp_format_key *key) { memset(key, 0, sizeof *key); }
void arcp_format_key_set_rate(arcp_format_key *key, uint32_t rate) { dgcp_put32(key->bytes, rate); }
void arcp_format_key_set_encoding(arcp_format_key *key, uint16_t encoding) { dgcp_put16(key->bytes + 6, encoding); }
uint32_t arcp_format_key_get_rate(const arcp_format_key *key) { return dgcp_get32(key->bytes); }
uint16_t arcp_format_key_get_encoding(const arcp_format_key *key) { return dgcp_get16(key->bytes + 6); }

/* ---- Parameter records ---- */

void arcp_params_clear(arcp_params *p) { memset(p, 0, sizeof *p); }

uint8_t *arcp_params_write(dgcp_buffer *buf, uint8_t *offset_field, const arcp_params *p)
{
	/* The long form is needed as soon as c or d is present (bits 4 and 8). Presence 0x3 gives 8
	   words, 16 bytes; presence 0x4 gives 14 words, 28 bytes, ending just after d. */
	unsigned words = (p->presence & 0xC) ? 14 : 8;
	uint8_t *r;
	uint16_t off = dgcp_alloc(buf, words * 2u, 2, &r);
	if (!off)
		return NULL;
	memset(r, 0, words * 2u);
	r[0] = (uint8_t)words;
	dgcp_put16(r + 2, (uint16_t)(p->presence & 0xF));
	/* a is copied byte for byte here and in arcp_params_read, so its bytes keep their order,
	   whereas b, c and d go through dgcp_put32 with the high half first. */
	memcpy(r + 4, &p->a, 4);
	dgcp_put32(r + 8, (uint32_t)(p->b >> 32));
	dgcp_put32(r + 12, (uint32_t)p->b);
	if (words == 14) {
		dgcp_put32(r + 16, (uint32_t)(p->c >> 32));
		dgcp_put32(r + 20, (uint32_t)p->c);
		dgcp_put32(r + 24, p->d);
	}
	/* The reference is stored last, so a failed allocation leaves offset_field as it was. */
	dgcp_put16(offset_field, off);
	return r;
}

aud_error arcp_params_read(const uint8_t *msg, uint16_t offset, arcp_params *p)
{
	arcp_params_clear(p);
	size_t room;
	const uint8_t *r = dgcp_offset_resolve_sized(msg, offset, 0, 0, 2, 4, &room);
	/* The first byte is the record's size in 16-bit words. It must cover at least the presence
	   word at byte 2 and must not reach past the bytes that remain. */
	if (!r || r[0] <= 1 || (size_t)r[0] * 2 > room)
		return AUD_ERR_INVALIDDATA;
	size_t size = (size_t)r[0] * 2;
	uint16_t bits = dgcp_get16(r + 2);
	/* A field is taken only if its bit is set and the record reaches the field's end: 8 bytes for
	   a, 16 for b, 24 for c, 28 for d. A 16-byte record with all four bits set therefore ends with
	   presence 3, and p->presence names just the fields that were really read. */
	if ((bits & 1) && size >= 8) {
		memcpy(&p->a, r + 4, 4);
		p->presence |= 1;
	}
	if ((bits & 2) && size >= 16) {
		p->b = ((uint64_t)dgcp_get32(r + 8) << 32) | dgcp_get32(r + 12);
		p->presence |= 2;
	}
	if ((bits & 4) && size >= 24) {
		p->c = ((uint64_t)dgcp_get32(r + 16) << 32) | dgcp_get32(r + 20);
		p->presence |= 4;
	}
	if ((bits & 8) && size >= 28) {
		p->d = dgcp_get32(r + 24);
		p->presence |= 8;
	}
	return AUD_SUCCESS;
}

/* ---- Transmit channels ---- */

uint8_t *arcp_txchannel_entry_add(dgcp_buffer *buf, uint16_t id, uint16_t flags, uint16_t format, uint16_t name)
{
	/* format and name are offsets of data the caller has already placed in the message, or zero
	   for none. arcp_txchannel_get_format turns a zero format into a cleared one without an error. */
	uint8_t *e = dgcp_list_add(buf, ARCP_TXCHANNEL_ENTRY);
	if (e) {
		dgcp_put16(e, id);
		dgcp_put16(e + 2, flags);
		dgcp_put16(e + 4, format);
		dgcp_put16(e + 6, name);
	}
	return e;
}

const uint8_t *arcp_txchannel_get(const uint8_t *msg, unsigned n)
{
	return dgcp_list_get_checked(msg, n, ARCP_TXCHANNEL_ENTRY);
}

uint16_t arcp_txchannel_get_id(const uint8_t *entry) { return dgcp_get16(entry); }
uint16_t arcp_txchannel_get_flags(const uint8_t *entry) { return dgcp_get16(entry + 2); }

static aud_error format_at(const uint8_t *msg, uint16_t offset, uint16_t lower, arcp_format *out)
{
	size_t room;
	memset(out, 0, sizeof *out);
	/* No format is a valid state: success with a cleared record. An offset that is set but does
	   not resolve is an error. */
	if (!offset)
		return AUD_SUCCESS;
	const uint8_t *r = dgcp_offset_resolve_sized(msg, offset, lower, 0, 2, 8, &room);
	return r ? arcp_format_read(r, room, out) : AUD_ERR_INVALIDDATA;
}

aud_error arcp_txchannel_get_format(const uint8_t *msg, const uint8_t *entry, arcp_format *out)
{
	/* The end of the entry list is handed over as the lower limit, so an offset has to point
	   behind the entries and not into them. */
	return format_at(msg, dgcp_get16(entry + 4), dgcp_list_end(msg, ARCP_TXCHANNEL_ENTRY), out);
}

static aud_error name_at(const uint8_t *msg, uint16_t offset, uint16_t lower, char out[DGCP_NAME_SIZE])
{
	/* A missing, over-long or invalid name ends in the same error with out empty. The second
	   clearing matters for a name that was copied and then failed dgcp_name_is_valid. */
	if (!arcp_copy_text32(msg, offset, lower, out) || !dgcp_name_is_valid(out)) {
		out[0] = 0;
		return AUD_ERR_INVALIDPARAMETER;
	}
	return AUD_SUCCESS;
}

aud_error arcp_txchannel_get_name(const uint8_t *msg, const uint8_t *entry, char out[DGCP_NAME_SIZE])
{
	return name_at(msg, dgcp_get16(entry + 6), dgcp_list_end(msg, ARCP_TXCHANNEL_ENTRY), out);
}

/* ---- Transmit labels ---- */

uint8_t *arcp_txlabel_entry_add(dgcp_buffer *buf, uint16_t slot, uint16_t channel, uint16_t name)
{
	uint8_t *e = dgcp_list_add(buf, ARCP_TXLABEL_ENTRY);
	if (e) {
		dgcp_put16(e, slot);
		dgcp_put16(e + 2, channel);
		dgcp_put16(e + 4, name);
	}
	return e;
}

uint8_t *arcp_txlabel_add(dgcp_buffer *buf, uint16_t slot, uint16_t channel, const char *name)
{
	uint16_t off = 0;
	/* Channel zero makes an entry without a name: name is not looked at and may be null. For any
	   other channel the name must be valid before anything is reserved. */
	if (channel) {
		if (!dgcp_name_is_valid(name))
			return NULL;
		/* Reserve the entry before the heap takes the text. */
		uint8_t *e = arcp_txlabel_entry_add(buf, slot, channel, 0);
		if (!e)
			return NULL;
		off = dgcp_alloc_string(buf, name);
		if (!off) {
			dgcp_list_drop_room(buf->message);
			return NULL;
		}
		dgcp_put16(e + 4, off);
		return e;
	}
	return arcp_txlabel_entry_add(buf, slot, 0, 0);
}

int arcp_txlabels_validate(const uint8_t *msg)
{
	/* The list is validated first because the loop uses dgcp_list_get, which is given no chance to
	   report an entry outside the message. */
	if (!dgcp_list_validate(msg, ARCP_TXLABEL_ENTRY))
		return 0;
	uint16_t lower = dgcp_list_end(msg, ARCP_TXLABEL_ENTRY);
	for (unsigned i = 0; i < dgcp_list_get_count(msg); i++) {
		uint16_t off = dgcp_get16(dgcp_list_get(msg, i, ARCP_TXLABEL_ENTRY) + 4);
		/* Offset zero is an unnamed label and passes. Only the text's place is checked, not its
		   length or characters, so arcp_txlabel_get_name can still refuse a name after this has
		   returned 1. */
		if (off && !dgcp_offset_resolve_str_len(msg, off, lower, NULL))
			return 0;
	}
	return 1;
}

const uint8_t *arcp_txlabel_get(const uint8_t *msg, unsigned n)
{
	return dgcp_list_get_checked(msg, n, ARCP_TXLABEL_ENTRY);
}

uint16_t arcp_txlabel_get_slot(const uint8_t *entry) { return dgcp_get16(entry); }
uint16_t arcp_txlabel_get_channel(const uint8_t *entry) { return dgcp_get16(entry + 2); }

aud_error arcp_txlabel_get_name(const uint8_t *msg, const uint8_t *entry, char out[DGCP_NAME_SIZE])
{
	return name_at(msg, dgcp_get16(entry + 4), dgcp_list_end(msg, ARCP_TXLABEL_ENTRY), out);
}

aud_error arcp_txlabel_answer_slot(const uint8_t *msg, uint16_t *slot)
{
	*slot = 0;
	const uint8_t *e = dgcp_ranges_get(msg, 0);
	if (!e)
		return AUD_ERR_INVALIDDATA;
	uint16_t f = dgcp_range_get_first(e), l = dgcp_range_get_last(e);
	/* The answer names a single slot in last; first is either zero or the same slot. (0, 5) and
	   (5, 5) both give 5, while (4, 5) and (0, 0) are refused. */
	if (l == 0 || (f != 0 && f != l))
		return AUD_ERR_INVALIDDATA;
	*slot = l;
	return AUD_SUCCESS;
}

/* ---- Reference levels ---- */

uint8_t *arcp_level_add(dgcp_buffer *buf, uint16_t first, uint16_t last, uint16_t level)
{
	uint8_t *e = dgcp_list_append(buf, ARCP_LEVEL_ENTRY);
	if (e) {
		dgcp_range_set(e, first, last);
		dgcp_put16(e + 4, level);
	}
	return e;
}

uint8_t *arcp_level_add_merged(dgcp_buffer *buf, uint16_t first, uint16_t last, uint16_t level)
{
	if (dgcp_range_invalid(first, last))
		return NULL;
	uint8_t n = buf->message[11];
	/* Only the last entry is considered for merging. It is extended when its level is equal and
	   dgcp_range_extend accepts the new range; otherwise a new entry is appended. Adding channels
	   in ascending order thus keeps the list shortest, and the returned pointer may be an entry
	   that an earlier call returned. */
	if (n) {
		uint8_t *prev = dgcp_list_get_built(buf, n - 1u, ARCP_LEVEL_ENTRY);
		if (dgcp_get16(prev + 4) == level && dgcp_range_extend(prev, first, last))
			return prev;
	}
	return arcp_level_add(buf, first, last, level);
}

const uint8_t *arcp_level_get(const uint8_t *msg, unsigned n)
{
	return dgcp_list_get_checked(msg, n, ARCP_LEVEL_ENTRY);
}

uint16_t arcp_level_get_level(const uint8_t *entry) { return dgcp_get16(entry + 4); }

/* ---- Receive channels ---- */

uint8_t *arcp_list_add_id20(dgcp_buffer *buf, uint16_t id)
{
	uint8_t *e = dgcp_list_add(buf, ARCP_RXCHANNEL_ENTRY);
	if (e)
		dgcp_put16(e, id);
	return e;
}

const uint8_t *arcp_rxchannel_get(const uint8_t *msg, unsigned n)
{
	return dgcp_list_get_checked(msg, n, ARCP_RXCHANNEL_ENTRY);
}

/* Plain reads from an entry that arcp_rxchannel_get returned. The three offset getters give the
   raw word; it has to be resolved against the message, for example with arcp_copy_text32, before
   it is used. */
uint16_t arcp_rxchannel_get_id(const uint8_t *e) { return dgcp_get16(e); }
uint16_t arcp_rxchannel_get_flags(const uint8_t *e) { return dgcp_get16(e + 2); }
uint16_t arcp_rxchannel_get_sub_channel_offset(const uint8_t *e) { return dgcp_get16(e + 6); }
uint16_t arcp_rxchannel_get_sub_device_offset(const uint8_t *e) { return dgcp_get16(e + 8); }
uint16_t arcp_rxchannel_get_name_offset(const uint8_t *e) { return dgcp_get16(e + 10); }
uint8_t arcp_rxchannel_get_valid_bits(const uint8_t *e) { return e[12]; }
uint8_t arcp_rxchannel_get_flag_bits(const uint8_t *e) { return e[13]; }
uint8_t arcp_rxchannel_get_status(const uint8_t *e) { return e[15]; }

aud_error arcp_rxchannel_get_format(const uint8_t *msg, const uint8_t *entry, arcp_format *out)
{
	return format_at(msg, dgcp_get16(entry + 4), dgcp_list_end(msg, ARCP_RXCHANNEL_ENTRY), out);
}

uint16_t arcp_rxchannel_get_latency(const uint8_t *msg, const uint8_t *entry)
{
	/* The offset at byte 18 has a meaning only when the flag is set. No flag, a bad offset and a
	   record too short for the value all give ARCP_LATENCY_NONE, so a damaged record looks like no
	   latency. */
	if (!(dgcp_get16(entry + 2) & ARCP_RXCHANNEL_HAS_LATENCY))
		return ARCP_LATENCY_NONE;
	size_t room;
	const uint8_t *r = dgcp_offset_resolve_sized(msg, dgcp_get16(entry + 18), 0, 0, 1, 2, &room);
	if (!r || r[0] <= 1 || room < 4)
		return ARCP_LATENCY_NONE;
	return dgcp_get16(r + 2);
}

/* ---- Receive channel requests ---- */

uint8_t *arcp_list_add_id_value(dgcp_buffer *buf, uint16_t id, uint16_t value)
{
	uint8_t *e = dgcp_list_add(buf, 4);
	if (e) {
		dgcp_put16(e, id);
		dgcp_put16(e + 2, value);
	}
	return e;
}

uint8_t *arcp_list_add_id_offsets(dgcp_buffer *buf, uint16_t id, uint16_t a, uint16_t b)
{
	uint8_t *e = dgcp_list_add(buf, 6);
	if (e) {
		dgcp_put16(e, id);
		dgcp_put16(e + 2, a);
		dgcp_put16(e + 4, b);
	}
	return e;
}

uint8_t *arcp_list_add_id_text(dgcp_buffer *buf, uint16_t id, const char *text)
{
	uint8_t *e = arcp_list_add_id_value(buf, id, 0);
	/* A null text yields an entry with offset zero. An empty string is not null and goes on to the
	   allocation like any other text. */
	if (!e || !text)
		return e;
	uint16_t off = dgcp_alloc_string(buf, text);
	if (!off) {
		dgcp_list_drop_room(buf->message);
		return NULL;
	}
	dgcp_put16(e + 2, off);
	return e;
}

uint16_t arcp_subscriptions_init(dgcp_buffer *buf, uint8_t room)
{
	return dgcp_list_init(buf, room, ARCP_SUBSCRIPTION_ROOM);
}

/* Looks for a text already used by a subscription, in the two offset words (bytes 2 and 4) of each
   6-byte entry. Case is ignored, so after "Left" a request for "LEFT" returns the first text and
   that spelling is the one sent. Zero means not found. */
uint16_t arcp_find_pooled_text(const uint8_t *msg, const char *text)
{
	uint8_t n = msg[11];
	for (unsigned i = 0; i < n; i++) {
		const uint8_t *e = dgcp_list_get(msg, i, 6);
		for (int k = 2; k <= 4; k += 2) {
			uint16_t off = dgcp_get16(e + k);
			const char *t = off ? dgcp_offset_resolve_str_len(msg, off, 0, NULL) : NULL;
			if (t && aud_strcasecmp(t, text) == 0)
				return off;
		}
	}
	return 0;
}

static uint16_t pooled_text(dgcp_buffer *buf, const char *text)
{
	uint16_t off = arcp_find_pooled_text(buf->message, text);
	return off ? off : dgcp_alloc_string(buf, text);
}

uint8_t *arcp_subscription_add(dgcp_buffer *buf, uint16_t rx_channel, const char *tx_channel, const char *tx_device)
{
	int has_channel = tx_channel && *tx_channel, has_device = tx_device && *tx_device;
	/* A subscription names both a channel and a device, or neither. Neither leaves both offsets
	   unset; just one is refused before the buffer changes. */
	if (has_channel != has_device)
		return NULL;
	/* Saved before the entry and texts are added: if the channel's text fits but the device's does
	   not, the first text has to go as well. */
	uint16_t len = arcp_length_save(buf);
	uint8_t *e = dgcp_list_add(buf, 6);
	if (!e)
		return NULL;
	dgcp_put16(e, rx_channel);
	if (!has_channel)
		return e;
	uint16_t c = pooled_text(buf, tx_channel);
	uint16_t d = c ? pooled_text(buf, tx_device) : 0;
	if (!c || !d) {
		dgcp_list_drop_room(buf->message);
		arcp_length_restore(buf, len);
		/* dgcp_list_drop_room takes the entry out of the count, but its bytes still hold the
		   receive channel; they are cleared so that this place starts from zero when it is used
		   again. */
		memset(e, 0, 6);
		return NULL;
	}
	dgcp_put16(e + 2, c);
	dgcp_put16(e + 4, d);
	return e;
}

/* ---- Generic helpers ---- */

uint16_t arcp_offsets_init(dgcp_buffer *buf, uint8_t room)
{
	/* Room for more than 20 offsets is cut to 20, so a caller cannot count on getting the number
	   it asked for. */
	return dgcp_list_init(buf, room > 20 ? 20 : room, 2);
}

/* Returns 1 only when the message is exactly as long as its ranges need: with 3 ranges,
   DGCP_LIST_START + 12. Otherwise it returns an error code, one for too long and one for too
   short, so compare the result with 1 and do not test it for truth. */
int arcp_ranges_check_length(const uint8_t *msg)
{
	size_t want = DGCP_LIST_START + 4 * (size_t)dgcp_list_get_count(msg);
	size_t len = msg_len(msg);
	return len == want ? 1 : len > want ? AUD_ERR_NOBUFS : AUD_ERR_NETUNREACH;
}

/* Save and restore undo allocations by setting the header's length back. They do not touch the
   entry count, which is why the error paths also call dgcp_list_drop_room. */
uint16_t arcp_length_save(const dgcp_buffer *buf) { return dgcp_buffer_length(buf); }
void arcp_length_restore(dgcp_buffer *buf, uint16_t length) { dgcp_header_set_length(buf->message, length); }

uint8_t *arcp_body_add_address(dgcp_buffer *buf, const dgcp_address *a)
{
	if (!a || a->family != DGCP_AF_INET)
		return NULL;
	uint16_t len = arcp_length_save(buf);
	uint8_t *e = dgcp_list_add(buf, 2);
	if (!e)
		return NULL;
	/* Only the port and the four address bytes are taken from the caller; the other bytes of the
	   record come from dgcp_address_init. Port and address are copied as they are, with no change
	   of byte order. */
	dgcp_address copy;
	dgcp_address_init(&copy, DGCP_AF_INET);
	memcpy(copy.port, a->port, 2);
	memcpy(copy.addr, a->addr, 4);
	uint8_t *r;
	uint16_t off = dgcp_alloc(buf, 8, 2, &r);
	if (!off) {
		dgcp_list_drop_room(buf->message);
		arcp_length_restore(buf, len);
		return NULL;
	}
	memcpy(r, &copy, 8);
	dgcp_put16(e, off);
	/* This is the address record, not the list entry that points to it. */
	return r;
}

aud_error arcp_body_get_address(const uint8_t *msg, unsigned n, dgcp_address *a)
{
	memset(a, 0, sizeof *a);
	const uint8_t *e = dgcp_list_get_checked(msg, n, 2);
	/* RANGE means there is no entry n, INVALIDDATA an entry whose address cannot be read, so a
	   caller can step through the entries until RANGE. */
	if (!e)
		return AUD_ERR_RANGE;
	size_t room;
	const uint8_t *r = dgcp_offset_resolve_sized(msg, dgcp_get16(e), dgcp_list_end(msg, 2), 0, 2, 8, &room);
	return r && dgcp_address_read(a, r, room) ? AUD_SUCCESS : AUD_ERR_INVALIDDATA;
}

aud_error arcp_body_put_two_lists(dgcp_buffer *buf, const uint32_t *a, unsigned na, const uint32_t *b,
                                  unsigned nb)
{
	const uint32_t *lists[2] = {a, b};
	unsigned counts[2] = {na, nb};
	if (na > ARCP_TWO_LISTS_MAX || nb > ARCP_TWO_LISTS_MAX || !dgcp_set_body_length(buf, 6))
		return AUD_ERR_NOBUFS;
	uint8_t *rec = buf->message + DGCP_HEADER_SIZE;
	/* The fixed record is 3 words long and refers to 2 lists; arcp_body_get_two_lists checks both
	   numbers as minimums. The two offsets follow at message bytes 12 and 14. */
	rec[0] = 3;
	rec[1] = 2;
	dgcp_put16(rec + 2, 0);
	dgcp_put16(rec + 4, 0);
	for (int i = 0; i < 2; i++) {
		uint8_t *arr;
		size_t size = 2 + 2 * (size_t)counts[i];
		uint16_t off = dgcp_alloc(buf, size, 1, &arr);
		if (!off)
			return AUD_ERR_NOBUFS;
		/* An array starts with its size in words and its count: 3 values take 8 bytes and store 4
		   and 3. An empty list still gets its 2-byte head and a non-zero offset. Values are sent
		   as 16 bits, so higher bits are dropped. */
		arr[0] = (uint8_t)(size / 2);
		arr[1] = (uint8_t)counts[i];
		for (unsigned k = 0; k < counts[i]; k++)
			dgcp_put16(arr + 2 + 2 * k, (uint16_t)lists[i][k]);
		dgcp_put16(rec + 2 + 2 * i, off);
	}
	return AUD_SUCCESS;
}

aud_error arcp_body_get_two_lists(const uint8_t *msg, uint32_t *a, unsigned *na, uint32_t *b, unsigned *nb,
                                  unsigned capacity)
{
	uint32_t *lists[2] = {a, b};
	unsigned *counts[2] = {na, nb};
	*na = *nb = 0;
	if (!field_in(msg, DGCP_HEADER_SIZE, 6) || msg[11] < 2 || msg[10] < 3)
		return AUD_ERR_INVALIDDATA;
	for (int i = 0; i < 2; i++) {
		size_t room;
		const uint8_t *arr = dgcp_offset_resolve_sized(msg, dgcp_get16(msg + 12 + 2 * i), 0, 0, 1, 2, &room);
		/* The stated size must fit the message, and the count must fit the stated size: an array
		   of 4 words holds at most 3 values next to its head. */
		if (!arr || (size_t)arr[0] * 2 > room || (size_t)arr[1] + 1 > arr[0])
			return AUD_ERR_INVALIDDATA;
		/* Values beyond capacity are left out without an error, and the count returned is the
		   number copied, not the number sent. */
		unsigned n = arr[1] < capacity ? arr[1] : capacity;
		for (unsigned k = 0; k < n; k++)
			lists[i][k] = dgcp_get16(arr + 2 + 2 * k);
		*counts[i] = n;
	}
	return AUD_SUCCESS;
}

aud_error arcp_body_put_masked_record(dgcp_buffer *buf, const arcp_masked_record *r)
{
	if (!dgcp_set_body_length(buf, 32))
		return AUD_ERR_NOBUFS;
	uint8_t *m = buf->message;
	memset(m + DGCP_HEADER_SIZE, 0, 32);
	/* The record follows at byte 16 and is named by this offset. The reader goes through the
	   offset too, so it accepts the record at another place. Only the low three bits of mask are
	   kept on both sides. */
	dgcp_put16(m + 12, 16);
	dgcp_put32(m + 16, r->mask & 7);
	dgcp_put32(m + 20, r->mask2);
	dgcp_put16(m + 24, r->value1);
	dgcp_put16(m + 26, r->value2);
	dgcp_put32(m + 28, r->value3);
	return AUD_SUCCESS;
}

aud_error arcp_body_get_masked_record(const uint8_t *msg, arcp_masked_record *r)
{
	memset(r, 0, sizeof *r);
	if (!field_in(msg, 12, 2))
		return AUD_ERR_INVALIDDATA;
	const uint8_t *p = dgcp_offset_resolve(msg, dgcp_get16(msg + 12), 14, 2, 16);
	if (!p)
		return AUD_ERR_INVALIDDATA;
	r->mask = dgcp_get32(p) & 7;
	r->mask2 = dgcp_get32(p + 4);
	r->value1 = dgcp_get16(p + 8);
	r->value2 = dgcp_get16(p + 10);
	r->value3 = dgcp_get32(p + 12);
	return AUD_SUCCESS;
}

/* Bytes needed so that each set bit can be used as an index: the highest set bit plus one. Mask
   0x05 needs 3 bytes, with position 1 unused, and mask 0 needs none. */
static unsigned ifbytes_size(uint8_t mask)
{
	unsigned n = 0;
	for (unsigned i = 0; i < 8; i++)
		if (mask & (1u << i))
			n = i + 1;
	return n;
}

void arcp_ifbytes_init(uint8_t *offset_field) { dgcp_put16(offset_field, 0); }

const uint8_t *arcp_ifbytes_get_array(const uint8_t *msg, const uint8_t *offset_field, uint8_t mask)
{
	unsigned n = ifbytes_size(mask);
	uint16_t off = dgcp_get16(offset_field);
	return n && off ? dgcp_offset_resolve(msg, off, 0, 0, n) : NULL;
}

/* Returns 255 when the position is not in the mask or no array is found. A byte stored as 255
   looks the same, so that number cannot serve as a real value. */
uint8_t arcp_ifbytes_get(const uint8_t *msg, const uint8_t *offset_field, uint8_t mask, unsigned pos)
{
	if (pos >= 8 || !(mask & (1u << pos)))
		return 255;
	const uint8_t *arr = arcp_ifbytes_get_array(msg, offset_field, mask);
	return arr ? arr[pos] : 255;
}

int arcp_ifbytes_set(dgcp_buffer *buf, uint8_t *offset_field, uint8_t mask, unsigned pos, uint8_t value)
{
	if (pos >= 8 || !(mask & (1u << pos)))
		return 0;
	unsigned n = ifbytes_size(mask);
	/* The first call finds no array and allocates one sized by mask; later calls find it through
	   the offset. Use the same mask for each call on a field, because the size is worked out from
	   it again each time. */
	uint8_t *arr = (uint8_t *)arcp_ifbytes_get_array(buf->message, offset_field, mask);
	if (!arr) {
		uint16_t off = dgcp_alloc(buf, n, 0, &arr);
		if (!off)
			return 0;
		/* 255 is what arcp_ifbytes_get reports for "no value", so positions that have not been set
		   yet read as unset. */
		memset(arr, 255, n);
		dgcp_put16(offset_field, off);
	}
	arr[pos] = value;
	return 1;
}

int arcp_bitmap_test(const uint8_t *words, uint16_t word_count, unsigned n)
{
	/* Numbers count from 1: 1 is bit 0 of the first word, 16 its bit 15 and 17 bit 0 of the second
	   word. Zero and numbers past the last word read as not set, and arcp_bitmap_set refuses them. */
	if (n == 0 || (n - 1) / 16 >= word_count)
		return 0;
	return (dgcp_get16(words + 2 * ((n - 1) / 16)) >> ((n - 1) % 16)) & 1;
}

int arcp_bitmap_set(uint8_t *words, uint16_t word_count, unsigned n)
{
	if (n == 0 || (n - 1) / 16 >= word_count)
		return 0;
	uint8_t *w = words + 2 * ((n - 1) / 16);
	dgcp_put16(w, (uint16_t)(dgcp_get16(w) | (1u << ((n - 1) % 16))));
	return 1;
}

/* ---- Flow records: shared ---- */

/* The record that list entry n names, whole inside the message: its fixed
 * part, both arrays and the extension offset after them. */
static const uint8_t *flow_get(const uint8_t *msg, unsigned n, size_t fixed, size_t min)
{
	const uint8_t *e = dgcp_list_get_checked(msg, n, 2);
	if (!e)
		return NULL;
	size_t room;
	const uint8_t *r = dgcp_offset_resolve_sized(msg, dgcp_get16(e), dgcp_list_end(msg, 2), 0, 2, min, &room);
	if (!r)
		return NULL;
	/* The counts at 12 and 14 decide how long the record is, so min has to cover those two words
	   before they are read. One address and four slots with a fixed part of 16 need 16 + 10 + 2 =
	   28 bytes. */
	size_t need = fixed + 2 * ((size_t)dgcp_get16(r + 12) + dgcp_get16(r + 14)) + 2;
	if (need > room) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: flow record of %zu bytes runs past the message (%zu)\n",
		            "arcp_flow_get", need, room);
		return NULL;
	}
	return r;
}

/* After this succeeds, each record below the list count can be fetched. The offsets inside a
   record (addresses, bitmaps, extension) are not covered; the functions that follow them check
   them one by one. */
static int flows_validate(const uint8_t *msg, size_t fixed, size_t min)
{
	if (!dgcp_list_validate(msg, 2))
		return 0;
	for (unsigned i = 0; i < dgcp_list_get_count(msg); i++)
		if (!flow_get(msg, i, fixed, min))
			return 0;
	return 1;
}

static uint8_t *flow_build(dgcp_buffer *buf, uint16_t id, const arcp_format_key *key, uint16_t a, uint16_t s,
                           size_t fixed)
{
	uint16_t len = arcp_length_save(buf);
	uint8_t *e = dgcp_list_add(buf, 2);
	if (!e)
		return NULL;
	uint8_t *r;
	/* Fixed part, one word per address and slot, and the extension offset. The counts are final:
	   the places of the slots and of the extension offset are computed from them, so they cannot
	   change once something has been written. */
	size_t size = fixed + 2 * ((size_t)a + s) + 2;
	uint16_t off = dgcp_alloc(buf, size, 2, &r);
	if (!off) {
		dgcp_list_drop_room(buf->message);
		arcp_length_restore(buf, len);
		return NULL;
	}
	memset(r, 0, size);
	dgcp_put16(r, id);
	if (key)
		memcpy(r + 4, key->bytes, 8);
	dgcp_put16(r + 12, a);
	dgcp_put16(r + 14, s);
	/* The entry is pointed at the record only once the record is filled. The caller gets the
	   record, not the entry, and uses it for the setters. */
	dgcp_put16(e, off);
	return r;
}

static int flow_set_address(dgcp_buffer *buf, uint8_t *slot_field, const dgcp_address *a)
{
	if (!a) {
		/* A null address clears the reference. Setting an address twice allocates a second record
		   and leaves the first one unused in the message. */
		dgcp_put16(slot_field, 0);
		return 1;
	}
	size_t size = dgcp_address_record_size(a->family);
	dgcp_address copy;
	dgcp_address_init(&copy, a->family);
	memcpy(copy.port, a->port, 2);
	memcpy(copy.addr, a->addr, size > 4 ? size - 4 : 0);
	uint16_t off = dgcp_alloc_copy(buf, size, 2, &copy);
	if (!off)
		return 0;
	dgcp_put16(slot_field, off);
	return 1;
}

static aud_error flow_address(const uint8_t *msg, uint16_t offset, dgcp_address *a)
{
	size_t room;
	memset(a, 0, sizeof *a);
	/* Offset zero is an address that was not given (NOTFOUND), unlike an offset that leads nowhere
	   usable (INVALIDDATA). */
	if (!offset)
		return AUD_ERR_NOTFOUND;
	const uint8_t *r = dgcp_offset_resolve_sized(msg, offset, 0, 0, 2, 2, &room);
	return r && dgcp_address_read(a, r, room) ? AUD_SUCCESS : AUD_ERR_INVALIDDATA;
}

/* The flow's extension block behind the offset in `field`, added zeroed on
   first use with its size in words at byte `words_at`. */
static uint8_t *flow_ext(dgcp_buffer *buf, uint8_t *field, size_t size, size_t words_at)
{
	uint16_t off = dgcp_get16(field);
	/* The offset is used without a check, which holds only for a message being built here;
	   received extensions go through the resolving getters. */
	if (off)
		return buf->message + off;
	uint8_t *x;
	off = dgcp_alloc(buf, size, 2, &x);
	if (!off)
		return NULL;
	memset(x, 0, size);
	x[words_at] = (uint8_t)(size / 2);
	dgcp_put16(field, off);
	return x;
}

/* For texts a record can do without: one that is missing or unreadable becomes empty and the rest
   of the record is still used. */
static void copy_text_or_empty(const uint8_t *msg, uint16_t offset, char out[DGCP_NAME_SIZE])
{
	if (!arcp_copy_text32(msg, offset, 0, out))
		out[0] = 0;
}

/* ---- Transmit flows ---- */

#define TXF_FIXED 16
/* After the fixed part come the address offsets, the slots and one extension offset. With one
   address and four slots they sit at 16, 18 to 24 and 26. Slot and extension places depend on the
   counts at 12 and 14, so the record must already hold those. */
#define TXF_ADDR(r, n) ((r) + TXF_FIXED + 2 * (n))
#define TXF_SLOT(r, n) ((r) + TXF_FIXED + 2 * (dgcp_get16((r) + 12) + (n)))
#define TXF_EXT(r) ((r) + TXF_FIXED + 2 * (dgcp_get16((r) + 12) + dgcp_get16((r) + 14)))

uint8_t *arcp_txflow_build(dgcp_buffer *buf, uint16_t id, const arcp_format_key *key, uint16_t addresses,
                           uint16_t slots)
{
	return flow_build(buf, id, key, addresses, slots, TXF_FIXED);
}

void arcp_txflow_build_set_flags(uint8_t *rec, uint16_t flags) { dgcp_put16(rec + 2, flags); }

int arcp_txflow_build_set_address(dgcp_buffer *buf, uint8_t *rec, unsigned n, const dgcp_address *a)
{
	if (n >= dgcp_get16(rec + 12))
		return 0;
	return flow_set_address(buf, TXF_ADDR(rec, n), a);
}

int arcp_txflow_build_set_slot(uint8_t *rec, unsigned n, uint16_t channel)
{
	if (n >= dgcp_get16(rec + 14))
		return 0;
	dgcp_put16(TXF_SLOT(rec, n), channel);
	return 1;
}

uint8_t *arcp_txflow_build_get_ext(dgcp_buffer *buf, uint8_t *rec)
{
	return flow_ext(buf, TXF_EXT(rec), ARCP_TXFLOW_EXT_WORDS * 2, 0);
}

void arcp_txflow_build_set_value2(uint8_t *ext, uint16_t v) { dgcp_put16(ext + 2, v); }

int arcp_txflow_build_set_texts(dgcp_buffer *buf, dgcp_string_pool *pool, uint8_t *ext, const char *t1,
                                const char *t2)
{
	uint16_t a, b;
	/* Both texts are obtained before either offset is written, so a failure leaves the extension's
	   text fields unchanged. */
	if (!dgcp_alloc_string_pooled(buf, pool, t1, &a) || !dgcp_alloc_string_pooled(buf, pool, t2, &b))
		return 0;
	dgcp_put16(ext + 4, a);
	dgcp_put16(ext + 6, b);
	return 1;
}

void arcp_txflow_build_set_value8(uint8_t *ext, uint16_t v) { dgcp_put16(ext + 8, v); }

int arcp_txflow_build_set_name(dgcp_buffer *buf, dgcp_string_pool *pool, uint8_t *ext, const char *name)
{
	uint16_t off;
	if (!dgcp_alloc_string_pooled(buf, pool, name, &off))
		return 0;
	dgcp_put16(ext + 10, off);
	return 1;
}

void arcp_txflow_build_set_value12(uint8_t *ext, uint32_t latency_ns) { dgcp_put32(ext + 12, latency_ns); }
void arcp_txflow_build_set_type(uint8_t *ext, uint16_t type) { dgcp_put16(ext + 16, type); }

int arcp_txflow_build_set_params(dgcp_buffer *buf, uint8_t *ext, const arcp_params *p)
{
	if (!arcp_params_write(buf, ext + 18, p))
		return 0;
	/* The type is set along with the parameters because arcp_txflow_get_ext takes the word at 18
	   for a parameter offset only with this type. Setting another type afterwards hides the
	   parameters from readers. */
	dgcp_put16(ext + 16, ARCP_FLOW_TYPE_PARAMS);
	return 1;
}

int arcp_txflows_validate(const uint8_t *msg) { return flows_validate(msg, TXF_FIXED, ARCP_TXFLOW_MIN); }
const uint8_t *arcp_txflow_get(const uint8_t *msg, unsigned n) { return flow_get(msg, n, TXF_FIXED, ARCP_TXFLOW_MIN); }
uint16_t arcp_txflow_get_id(const uint8_t *rec) { return dgcp_get16(rec); }
uint16_t arcp_txflow_get_flags(const uint8_t *rec) { return dgcp_get16(rec + 2); }
void arcp_txflow_get_key(const uint8_t *rec, arcp_format_key *key) { memcpy(key->bytes, rec + 4, 8); }
uint16_t arcp_txflow_get_address_count(const uint8_t *rec) { return dgcp_get16(rec + 12); }
uint16_t arcp_txflow_get_slot_count(const uint8_t *rec) { return dgcp_get16(rec + 14); }

uint16_t arcp_txflow_get_slot(const uint8_t *rec, unsigned n)
{
	/* A slot past the count gives zero, the same as a slot that was left at the zero flow_build
	   wrote. */
	return n < dgcp_get16(rec + 14) ? dgcp_get16(TXF_SLOT(rec, n)) : 0;
}

aud_error arcp_txflow_get_address(const uint8_t *msg, const uint8_t *rec, unsigned n, dgcp_address *a)
{
	if (n >= dgcp_get16(rec + 12)) {
		memset(a, 0, sizeof *a);
		return AUD_ERR_INVALIDPARAMETER;
	}
	return flow_address(msg, dgcp_get16(TXF_ADDR(rec, n)), a);
}

aud_error arcp_txflow_get_ext(const uint8_t *msg, const uint8_t *rec, arcp_txflow_ext *ext)
{
	memset(ext, 0, sizeof *ext);
	/* Transmit flow extensions are read only above version 2.6; the receive side accepts 2.6
	   itself. For an older message the extension word is not looked at. */
	if (dgcp_header_get_protocol(msg) <= ARCP_VERSION_2_6)
		return AUD_ERR_NOTFOUND;
	uint16_t off = dgcp_get16(TXF_EXT(rec));
	if (!off)
		return AUD_ERR_NOTFOUND;
	size_t room;
	const uint8_t *x = dgcp_offset_resolve_sized(msg, off, 0, 0, 1, 4, &room);
	if (!x || (size_t)x[0] * 2 > room)
		return AUD_ERR_INVALIDDATA;
	/* The extension states its size in words, and each field is read only if that size reaches the
	   field's end: latency_ns at bytes 12 to 15 needs 8 words, type 9 and the parameter offset 10.
	   Fields past the stated size stay zero or empty. */
	unsigned words = x[0];
	ext->size = (uint8_t)words;
	ext->value2 = dgcp_get16(x + 2);
	if (words >= 3)
		copy_text_or_empty(msg, dgcp_get16(x + 4), ext->text1);
	if (words >= 4)
		copy_text_or_empty(msg, dgcp_get16(x + 6), ext->text2);
	if (words >= 5)
		ext->value8 = dgcp_get16(x + 8);
	if (words >= 6)
		copy_text_or_empty(msg, dgcp_get16(x + 10), ext->name);
	if (words >= 8)
		ext->latency_ns = dgcp_get32(x + 12);
	if (words >= 9)
		ext->type = dgcp_get16(x + 16);
	if (words >= 10 && ext->type == ARCP_FLOW_TYPE_PARAMS)
		ext->params_offset = dgcp_get16(x + 18);
	return AUD_SUCCESS;
}

aud_error arcp_txflow_get_params(const uint8_t *msg, const uint8_t *rec, arcp_params *p)
{
	arcp_txflow_ext ext;
	arcp_params_clear(p);
	aud_error e = arcp_txflow_get_ext(msg, rec, &ext);
	if (e)
		return e;
	if (!ext.params_offset)
		return AUD_ERR_NOTFOUND;
	return arcp_params_read(msg, ext.params_offset, p);
}

/* ---- Receive flows ---- */

#define RXF_FIXED 18
/* Same order as in a transmit flow, but the fixed part is 18 bytes because the words-per-slot
   count sits at 16. A slot word here is the offset of a channel bitmap, not a channel number. */
#define RXF_ADDR(r, n) ((r) + RXF_FIXED + 2 * (n))
#define RXF_SLOT(r, n) ((r) + RXF_FIXED + 2 * (dgcp_get16((r) + 12) + (n)))
#define RXF_EXT(r) ((r) + RXF_FIXED + 2 * (dgcp_get16((r) + 12) + dgcp_get16((r) + 14)))

uint8_t *arcp_rxflow_build(dgcp_buffer *buf, uint16_t id, const arcp_format_key *key, uint16_t addresses,
                           uint16_t slots, uint16_t words_per_slot)
{
	/* Taken before flow_build, so one restore removes both the record and a bitmap block that did
	   not work out. */
	uint16_t len = arcp_length_save(buf);
	uint8_t *r = flow_build(buf, id, key, addresses, slots, RXF_FIXED);
	if (!r)
		return NULL;
	dgcp_put16(r + 16, words_per_slot);
	if (slots && words_per_slot) {
		uint8_t *b;
		size_t per = 2 * (size_t)words_per_slot;
		uint16_t off = dgcp_alloc(buf, slots * per, 1, &b);
		/* All bitmaps share one block, and slot i starts at off + i * per. With 4 slots of 2 words
		   and off = 100 the slots get 100, 104, 108 and 112. The block must end within 0xFFFF, or
		   the later offsets would wrap in their 16-bit words. */
		if (!off || (size_t)off + slots * per > 0xFFFF) {
			dgcp_list_drop_room(buf->message);
			arcp_length_restore(buf, len);
			return NULL;
		}
		memset(b, 0, slots * per);
		for (unsigned i = 0; i < slots; i++)
			dgcp_put16(RXF_SLOT(r, i), (uint16_t)(off + i * per));
	}
	return r;
}

void arcp_rxflow_build_set_flags(uint8_t *rec, uint16_t flags) { dgcp_put16(rec + 2, flags); }

int arcp_rxflow_build_set_address(dgcp_buffer *buf, uint8_t *rec, unsigned n, const dgcp_address *a)
{
	if (n >= dgcp_get16(rec + 12))
		return 0;
	return flow_set_address(buf, RXF_ADDR(rec, n), a);
}

uint8_t *arcp_rxflow_build_get_slot_bitmap(dgcp_buffer *buf, uint8_t *rec, unsigned n)
{
	if (n >= dgcp_get16(rec + 14))
		return NULL;
	uint16_t off = dgcp_get16(RXF_SLOT(rec, n));
	/* Zero here means the flow was built with no words per slot. Otherwise the bitmap is ready for
	   arcp_bitmap_set, with the flow's words-per-slot count as word_count. */
	return off ? buf->message + off : NULL;
}

uint8_t *arcp_rxflow_build_get_ext(dgcp_buffer *buf, uint8_t *rec)
{
	/* The size byte sits at 4 in this extension, behind value and interface_mask, and not at 0 as
	   in the transmit one. */
	return flow_ext(buf, RXF_EXT(rec), ARCP_RXFLOW_EXT_SIZE, 4);
}

void arcp_rxflow_build_set_ext_values(uint8_t *ext, uint16_t value, uint16_t interface_mask, uint32_t latency_ns)
{
	dgcp_put16(ext, value);
	dgcp_put16(ext + 2, interface_mask);
	dgcp_put32(ext + 8, latency_ns);
}

void arcp_rxflow_build_set_type(uint8_t *ext, uint16_t type) { dgcp_put16(ext + 12, type); }

int arcp_rxflow_build_set_params(dgcp_buffer *buf, uint8_t *ext, const arcp_params *p)
{
	if (!arcp_params_write(buf, ext + 14, p))
		return 0;
	dgcp_put16(ext + 12, ARCP_FLOW_TYPE_PARAMS);
	return 1;
}

int arcp_rxflows_validate(const uint8_t *msg) { return flows_validate(msg, RXF_FIXED, ARCP_RXFLOW_MIN); }
const uint8_t *arcp_rxflow_get(const uint8_t *msg, unsigned n) { return flow_get(msg, n, RXF_FIXED, ARCP_RXFLOW_MIN); }
uint16_t arcp_rxflow_get_id(const uint8_t *rec) { return dgcp_get16(rec); }
uint16_t arcp_rxflow_get_flags(const uint8_t *rec) { return dgcp_get16(rec + 2); }
void arcp_rxflow_get_key(const uint8_t *rec, arcp_format_key *key) { memcpy(key->bytes, rec + 4, 8); }
uint16_t arcp_rxflow_get_address_count(const uint8_t *rec) { return dgcp_get16(rec + 12); }
uint16_t arcp_rxflow_get_slot_count(const uint8_t *rec) { return dgcp_get16(rec + 14); }
uint16_t arcp_rxflow_get_words_per_slot(const uint8_t *rec) { return dgcp_get16(rec + 16); }

aud_error arcp_rxflow_get_address(const uint8_t *msg, const uint8_t *rec, unsigned n, dgcp_address *a)
{
	if (n >= dgcp_get16(rec + 12)) {
		memset(a, 0, sizeof *a);
		return AUD_ERR_INVALIDPARAMETER;
	}
	return flow_address(msg, dgcp_get16(RXF_ADDR(rec, n)), a);
}

const uint8_t *arcp_rxflow_get_slot_bitmap(const uint8_t *msg, const uint8_t *rec, unsigned n)
{
	uint16_t w = dgcp_get16(rec + 16);
	if (n >= dgcp_get16(rec + 14) || w == 0)
		return NULL;
	/* The bitmap is w 16-bit words: all 2w bytes must be inside. */
	return dgcp_offset_resolve(msg, dgcp_get16(RXF_SLOT(rec, n)), 0, 1, 2 * (size_t)w);
}

aud_error arcp_rxflow_get_ext(const uint8_t *msg, const uint8_t *rec, arcp_rxflow_ext *ext)
{
	memset(ext, 0, sizeof *ext);
	if (dgcp_header_get_protocol(msg) < ARCP_VERSION_2_6)
		return AUD_ERR_NOTFOUND;
	uint16_t off = dgcp_get16(RXF_EXT(rec));
	if (!off)
		return AUD_ERR_NOTFOUND;
	size_t room;
	const uint8_t *x = dgcp_offset_resolve_sized(msg, off, 0, 0, 2, 12, &room);
	if (!x)
		return AUD_ERR_INVALIDDATA;
	ext->value = dgcp_get16(x);
	ext->interface_mask = dgcp_get16(x + 2);
	ext->size = x[4];
	ext->latency_ns = dgcp_get32(x + 8);
	/* The first 12 bytes are enough for the basic values. Type and parameter offset need a stated
	   size of 8 words and 16 bytes really present; a shorter extension is still accepted, with
	   both left zero. */
	if (ext->size >= 8 && room >= 16) {
		ext->type = dgcp_get16(x + 12);
		if (ext->type == ARCP_FLOW_TYPE_PARAMS)
			ext->params_offset = dgcp_get16(x + 14);
	}
	return AUD_SUCCESS;
}

aud_error arcp_rxflow_get_params(const uint8_t *msg, const uint8_t *rec, arcp_params *p)
{
	arcp_rxflow_ext ext;
	arcp_params_clear(p);
	aud_error e = arcp_rxflow_get_ext(msg, rec, &ext);
	if (e)
		return e;
	if (!ext.params_offset)
		return AUD_ERR_NOTFOUND;
	return arcp_params_read(msg, ext.params_offset, p);
}

/* ---- Templates ---- */

uint16_t arcp_templates_init(dgcp_buffer *buf)
{
	uint16_t len = dgcp_set_length_checked(buf, ARCP_TEMPLATES_BODY);
	if (len) {
		uint8_t *m = buf->message;
		m[10] = 8;
		m[11] = 0;
		/* Two chains start in the body: templates at 12 and subscription blocks at 14. Zero ends a
		   chain, so both begin empty. */
		dgcp_put16(m + 12, 0);
		dgcp_put16(m + 14, 0);
	}
	return len;
}

static int template_write_addresses(dgcp_buffer *buf, uint8_t *rec, const arcp_template *t)
{
	/* Addresses past ARCP_TEMPLATE_MAX_ADDRESSES are left out without an error. With no addresses
	   nothing is allocated and the template's list offset stays zero. */
	uint16_t n = t->address_count > ARCP_TEMPLATE_MAX_ADDRESSES ? ARCP_TEMPLATE_MAX_ADDRESSES : t->address_count;
	if (!n)
		return 1;
	uint8_t *list;
	uint16_t off = dgcp_alloc(buf, 2 + 4 * (size_t)n, 1, &list);
	if (!off)
		return 0;
	memset(list, 0, 2 + 4 * (size_t)n);
	list[1] = (uint8_t)n;
	for (unsigned i = 0; i < n; i++) {
		const arcp_template_address *a = &t->addresses[i];
		list[2 + 4 * i] = a->active;
		/* An entry without a usable IPv4 address keeps its place and its active byte, with offset
		   zero. Entry i is at 2 + 4 * i and its offset two bytes further, so the positions match
		   the caller's array. */
		if (a->address.family != DGCP_AF_INET || a->address.size == 0)
			continue;
		uint16_t ao = dgcp_alloc_copy(buf, 8, 2, &a->address);
		if (!ao)
			return 0;
		/* The size byte is set to the 8 bytes that were copied, whatever size the caller's address
		   states. */
		buf->message[ao] = 8;
		dgcp_put16(list + 4 + 4 * i, ao);
	}
	dgcp_put16(rec + 42, off);
	return 1;
}

uint8_t *arcp_template_add(dgcp_buffer *buf, dgcp_string_pool *pool, const arcp_template *t)
{
	uint16_t len = arcp_length_save(buf);
	/* The pool's count is saved together with the length: after a failure, pooled texts added by
	   this call would lie behind the restored end of the message, and later records must not reuse
	   them. */
	uint32_t pool_count = pool ? pool->count : 0;
	uint8_t *r;
	uint16_t off = dgcp_alloc(buf, ARCP_TEMPLATE_SIZE, 2, &r);
	uint16_t name, t2, t3;
	if (!off)
		goto fail;
	memset(r, 0, ARCP_TEMPLATE_SIZE);
	r[0] = ARCP_TEMPLATE_SIZE;
	dgcp_put16(r + 2, t->id);
	dgcp_put32(r + 8, t->options);
	dgcp_put32(r + 12, t->mode);
	if (!dgcp_alloc_string_pooled(buf, pool, t->name, &name) || !dgcp_alloc_string_pooled(buf, pool, t->text3, &t3) ||
	    !dgcp_alloc_string_pooled(buf, pool, t->text2, &t2))
		goto fail;
	dgcp_put16(r + 16, name);
	dgcp_put16(r + 18, t3);
	dgcp_put16(r + 20, t2);
	dgcp_put16(r + 22, t->slot_count);
	memcpy(r + 24, t->key.bytes, 8);
	dgcp_put32(r + 32, t->latency_ns);
	dgcp_put16(r + 36, t->value36);
	dgcp_put16(r + 38, t->value38);
	r[41] = t->byte41;
	if (!template_write_addresses(buf, r, t))
		goto fail;
	/* Linked only when everything else has succeeded, and at the front of the chain: the new
	   record takes over the old head. Templates added as A, B are read back as B, A. */
	dgcp_put16(r + 4, dgcp_get16(buf->message + 12));
	dgcp_put16(buf->message + 12, off);
	return r;
fail:
	arcp_length_restore(buf, len);
	if (pool)
		pool->count = pool_count;
	return NULL;
}

uint8_t *arcp_template_add_subscriptions(dgcp_buffer *buf, dgcp_string_pool *pool, uint8_t *rec,
                                         uint16_t template_id, const arcp_template_subscription *entries,
                                         uint16_t count)
{
	uint16_t len = arcp_length_save(buf);
	uint32_t pool_count = pool ? pool->count : 0;
	uint8_t *s;
	/* An 8-byte head and 8 bytes per subscription, so 3 subscriptions take 32 bytes. */
	size_t size = 8 + 8 * (size_t)count;
	uint16_t off = dgcp_alloc(buf, size, 1, &s);
	if (!off)
		goto fail;
	memset(s, 0, size);
	dgcp_put16(s, template_id);
	dgcp_put16(s + 4, count);
	for (unsigned k = 0; k < count; k++) {
		uint8_t *e = s + 8 + 8 * k;
		uint16_t name;
		if (!dgcp_alloc_string_pooled(buf, pool, entries[k].name, &name))
			goto fail;
		dgcp_put16(e, entries[k].rx_channel);
		e[3] = entries[k].byte_value;
		dgcp_put16(e + 4, entries[k].value);
		dgcp_put16(e + 6, name);
	}
	/* With a template record the block belongs to that template and is reached through its word at
	   6. Without one it goes to the front of the message-wide chain at 14, linked through its own
	   word at 2. */
	if (rec) {
		dgcp_put16(rec + 6, off);
	} else {
		dgcp_put16(s + 2, dgcp_get16(buf->message + 14));
		dgcp_put16(buf->message + 14, off);
	}
	return s;
fail:
	arcp_length_restore(buf, len);
	if (pool)
		pool->count = pool_count;
	return NULL;
}

static const uint8_t *template_at(const uint8_t *msg, uint16_t off)
{
	return off ? dgcp_offset_resolve(msg, off, ARCP_TEMPLATES_BODY, 2, ARCP_TEMPLATE_SIZE) : NULL;
}

static const uint8_t *subscriptions_at(const uint8_t *msg, uint16_t off)
{
	size_t room;
	if (!off)
		return NULL;
	const uint8_t *s = dgcp_offset_resolve_sized(msg, off, ARCP_TEMPLATES_BODY, 0, 1, 8, &room);
	/* The count in the head is checked against the bytes that remain, so a block returned from
	   here holds all the entries it states. */
	if (!s || 8 + 8 * (size_t)dgcp_get16(s + 4) > room)
		return NULL;
	return s;
}

/* Pass NULL to start, then the previous record until NULL comes back. An offset that does not
   resolve also gives NULL, so a damaged chain looks like one that ends early. */
const uint8_t *arcp_template_next(const uint8_t *msg, const uint8_t *prev)
{
	if (!prev)
		return field_in(msg, 12, 2) ? template_at(msg, dgcp_get16(msg + 12)) : NULL;
	return template_at(msg, dgcp_get16(prev + 4));
}

const uint8_t *arcp_template_next_subscriptions(const uint8_t *msg, const uint8_t *prev)
{
	if (!prev)
		return field_in(msg, 14, 2) ? subscriptions_at(msg, dgcp_get16(msg + 14)) : NULL;
	return subscriptions_at(msg, dgcp_get16(prev + 2));
}

const uint8_t *arcp_template_get_subscriptions(const uint8_t *msg, const uint8_t *rec)
{
	return subscriptions_at(msg, dgcp_get16(rec + 6));
}

aud_error arcp_template_read(const uint8_t *msg, const uint8_t *r, arcp_template *t)
{
	memset(t, 0, sizeof *t);
	t->id = dgcp_get16(r + 2);
	t->options = (uint16_t)dgcp_get32(r + 8);
	t->mode = dgcp_get32(r + 12);
	copy_text_or_empty(msg, dgcp_get16(r + 16), t->name);
	copy_text_or_empty(msg, dgcp_get16(r + 18), t->text3);
	copy_text_or_empty(msg, dgcp_get16(r + 20), t->text2);
	t->slot_count = dgcp_get16(r + 22);
	memcpy(t->key.bytes, r + 24, 8);
	t->latency_ns = dgcp_get32(r + 32);
	t->value36 = dgcp_get16(r + 36);
	t->value38 = dgcp_get16(r + 38);
	t->byte41 = r[41];
	uint16_t off = dgcp_get16(r + 42);
	if (!off)
		return AUD_SUCCESS;
	size_t room;
	const uint8_t *list = dgcp_offset_resolve_sized(msg, off, 0, 0, 1, 2, &room);
	/* The list is checked against the count it states, before that count is cut to
	   ARCP_TEMPLATE_MAX_ADDRESSES; a list that does not fit is refused even if the part to be kept
	   would. */
	if (!list || 2 + 4 * (size_t)list[1] > room)
		return AUD_ERR_INVALIDDATA;
	unsigned n = list[1] > ARCP_TEMPLATE_MAX_ADDRESSES ? ARCP_TEMPLATE_MAX_ADDRESSES : list[1];
	t->address_count = (uint16_t)n;
	for (unsigned i = 0; i < n; i++) {
		t->addresses[i].active = list[2 + 4 * i];
		uint16_t ao = dgcp_get16(list + 4 + 4 * i);
		/* Offset zero is an entry without an address and stays cleared. A set offset that cannot
		   be read fails the whole call, although the fields before it are already filled in t. */
		if (ao && flow_address(msg, ao, &t->addresses[i].address) != AUD_SUCCESS)
			return AUD_ERR_INVALIDDATA;
	}
	return AUD_SUCCESS;
}

aud_error arcp_template_read_subscriptions(const uint8_t *msg, const uint8_t *s, uint16_t *template_id,
                                           arcp_template_subscription *entries, uint16_t capacity,
                                           uint16_t *count)
{
	*count = 0;
	if (template_id)
		*template_id = dgcp_get16(s);
	if (s < msg)
		return AUD_ERR_INVALIDDATA;
	/* The block's place is worked out from the two pointers, so s has to point into this same
	   message. Head and entries are checked against the message length again here. */
	size_t at = (size_t)(s - msg);
	if (at + 8 > msg_len(msg))
		return AUD_ERR_INVALIDDATA;
	uint16_t n = dgcp_get16(s + 4);
	if (at + 8 + 8 * (size_t)n > msg_len(msg))
		return AUD_ERR_INVALIDDATA;
	/* Entries beyond capacity are dropped without an error; *count is the number written to
	   entries, not the number in the block. */
	if (n > capacity)
		n = capacity;
	for (unsigned k = 0; k < n; k++) {
		const uint8_t *e = s + 8 + 8 * k;
		entries[k].rx_channel = dgcp_get16(e);
		entries[k].byte_value = e[3];
		entries[k].value = dgcp_get16(e + 4);
		copy_text_or_empty(msg, dgcp_get16(e + 6), entries[k].name);
	}
	*count = n;
	return AUD_SUCCESS;
}
