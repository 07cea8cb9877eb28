/* The generic client of the PC's local audio-network services. */
#include "dgcp2_client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "aud_bytes.h"
#include "aud_event_loop.h"
#include "aud_log.h"

/* One request slot. Its message stays in place after sending, because dispatch finds the slot for
   a reply by comparing the reply's seqnum with the one stored in this message. */
struct dgcp2_request {
	dgcp2_client *client;
	unsigned index;
	/* Set by dgcp2_request_alloc and cleared by dgcp2_request_release, which move the client's
	   active_count in step. Only active slots can be sent or matched to a reply. */
	int active;
	dgcp2_message message;
};

/* Serves two forms of use. With an event loop, a socket callback and two timers drive the client;
   without one, the caller polls dgcp2_client_process and the last_send, last_recv and next_timeout
   fields take the place of the timers. */
struct dgcp2_client {
	aud_env *env;
	int use_event_loop;
	/* DGCP2_CLIENT_FLAG_SERVER_ADDRESS selects sendto and recvfrom with a check of the sender;
	   without it the socket must already be connected. DGCP2_CLIENT_FLAG_KEEPALIVES is set by
	   dgcp2_client_set_keepalives. */
	unsigned flags;
	/* When zero, Connect and Disconnect are refused and other opcodes may be sent in whatever
	   state the client is. */
	int session_mode;
	/* When nonzero, a sent Disconnect holds its slot in DGCP2_STATE_DISCONNECTING until the answer
	   comes. When zero, sending it ends the session at once. */
	int wait_for_disconnect;
	dgcp2_client_id id;
	char id_text[DGCP2_CLIENT_ID_TEXT];
	void *user_data;
	int state;
	int framing;
	aud_socket socket;
	int socket_registered;
	aud_sockaddr server;
	/* Taken by each message sent, keepalives included. It wraps from 0xFFFF to 0. */
	uint16_t next_seqnum;
	aud_utime send_interval;
	aud_utime recv_timeout;
	/* Polling form: monotonic, so that a step of the wall clock neither
	   drops a live session nor keeps a dead one. */
	aud_mtime last_send;
	aud_mtime last_recv;
	/* A wall-clock time, not a duration, worked out by compute_next_timeout from the monotonic
	   fields above. */
	aud_utime next_timeout;
	aud_timer *send_timer;
	aud_timer *recv_timer;
	/* When recv_timer was meant to fire. recv_timer_fired compares it with the present to tell a
	   silent server from a timer that ran late. */
	aud_mtime recv_due;
	/* One holder reused for every keepalive, so it remembers just the latest seqnum. A reply to an
	   earlier keepalive is logged as unmatched. */
	dgcp2_message keepalive;
	int sleeping;
	dgcp2_event_fn handler;
	/* An array of pointers to separately allocated slots. Replacing the array frees the slots too,
	   so pointers handed out by dgcp2_request_alloc die with it. */
	dgcp2_request **slots;
	unsigned slot_count;
	unsigned active_count;
	unsigned current_slot;
	/* The single receive buffer. Handlers are given a pointer to it, and the next receive
	   overwrites it, so a handler must copy whatever it wants to keep. */
	dgcp2_message recv;
};

static aud_logger *logger_of(const dgcp2_client *c)
{
	return c && c->env ? aud_env_get_logger(c->env) : NULL;
}

/* Writes the eight id bytes as 16 hex digits, then a colon and the decimal port: bytes 01 to 08
   with port 9000 give "0102030405060708:9000". The longest result needs 23 bytes with its
   terminator, and a smaller buffer gets a cut text. A null id gives an empty text. */
char *dgcp2_client_id_to_string(const dgcp2_client_id *id, char *buf, size_t size)
{
	if (!buf || size == 0)
		return buf;
	if (!id) {
		buf[0] = '\0';
		return buf;
	}
	snprintf(buf, size, "%02x%02x%02x%02x%02x%02x%02x%02x:%d", id->id[0], id->id[1], id->id[2], id->id[3],
	         id->id[4], id->id[5], id->id[6], id->id[7], id->port);
	return buf;
}

/* ---- Message holder and header -------------------------------------------- */

void dgcp2_message_init(dgcp2_message *m, int framing)
{
	if (!m)
		return;
	m->framing = framing;
	/* With an unknown framing body stays NULL and header_size 0, and the writers and readers below
	   refuse such a holder. */
	m->body = NULL;
	m->header_size = 0;
	m->max_body = 0;
	if (framing == DGCP2_FRAMING_DGCP) {
		m->header_size = DGCP2_DGCP_HEADER_SIZE;
		m->max_body = DGCP2_MAX_DATAGRAM - DGCP2_DGCP_HEADER_SIZE;
	} else if (framing == DGCP2_FRAMING_DGCP2) {
		m->header_size = DGCP2_HEADER_SIZE;
		m->max_body = DGCP2_MAX_DATAGRAM - DGCP2_HEADER_SIZE;
	}
	/* body points into this same struct. A holder copied by assignment would still read and write
	   the body of the original. */
	if (m->header_size)
		m->body = m->msg + m->header_size;
	/* Only the header area is cleared. Old body bytes may remain, which is why take zeroes
	   whatever it hands out. */
	memset(m->msg, 0, DGCP2_HEADER_SIZE);
}

/* The length field counts the header too. With header_size 20, a length of 52 gives a body of 32,
   and a length of 20 or less gives 0. The length is capped at DGCP2_MAX_DATAGRAM first, so a wild
   value cannot lead readers past the buffer. */
uint16_t dgcp2_body_size(const dgcp2_message *m)
{
	if (!m || !m->header_size)
		return 0;
	uint16_t len = aud_get16(m->msg + 2);
	if (len > DGCP2_MAX_DATAGRAM)
		len = DGCP2_MAX_DATAGRAM;
	return len > m->header_size ? (uint16_t)(len - m->header_size) : 0;
}

/* Fields are 16 bits wide: protocol at 0, length at 2, seqnum at 4, opcode at 6, type at 8. In
   DGCP2 framing the client port follows at 10 and the id at 12 to 19. Setting the length to
   header_size makes the body empty, so a header call comes before the element writers. The seqnum
   is left 0 until the message is sent. */
static void header_fill(dgcp2_message *m, uint16_t protocol, uint16_t opcode, uint16_t type)
{
	/* The client id and port stay: the client stamps them into its
	   holders once, and every request built there carries them. */
	memset(m->msg, 0, DGCP2_DGCP_HEADER_SIZE);
	aud_put16(m->msg, protocol);
	aud_put16(m->msg + 2, m->header_size);
	aud_put16(m->msg + 6, opcode);
	aud_put16(m->msg + 8, type);
}

void dgcp2_header_init(dgcp2_message *m, uint16_t protocol, uint16_t opcode)
{
	if (m)
		header_fill(m, protocol, opcode, DGCP2_TYPE_REQUEST);
}

void dgcp2_header_init_event(dgcp2_message *m, uint16_t protocol, uint16_t opcode)
{
	if (m)
		header_fill(m, protocol, opcode, DGCP2_TYPE_EVENT);
}

/* Echoes the opcode and seqnum of the request, and its protocol too when the argument is 0. The
   two holders must be different: header_fill zeroes the seqnum of m before the request's is read.
   Sending the result through dgcp2_client_send_message would replace the echoed seqnum with a new
   one. */
void dgcp2_header_init_response(dgcp2_message *m, const dgcp2_message *request, uint16_t protocol)
{
	if (!m || !request)
		return;
	header_fill(m, protocol ? protocol : aud_get16(request->msg), aud_get16(request->msg + 6), DGCP2_TYPE_RESPONSE);
	aud_put16(m->msg + 4, aud_get16(request->msg + 4));
}

/* These accessors work on fixed header offsets and, unlike most functions here, need a non-null
   message. */
uint16_t dgcp2_header_get_protocol(const dgcp2_message *m) { return aud_get16(m->msg); }
uint16_t dgcp2_header_get_length(const dgcp2_message *m) { return aud_get16(m->msg + 2); }
uint16_t dgcp2_header_get_seqnum(const dgcp2_message *m) { return aud_get16(m->msg + 4); }
uint16_t dgcp2_header_get_opcode(const dgcp2_message *m) { return aud_get16(m->msg + 6); }
uint16_t dgcp2_header_get_type(const dgcp2_message *m) { return aud_get16(m->msg + 8); }
uint16_t dgcp2_header_get_client_port(const dgcp2_message *m) { return aud_get16(m->msg + 10); }
void dgcp2_header_set_protocol(dgcp2_message *m, uint16_t v) { aud_put16(m->msg, v); }
void dgcp2_header_set_length(dgcp2_message *m, uint16_t v) { aud_put16(m->msg + 2, v); }
void dgcp2_header_set_seqnum(dgcp2_message *m, uint16_t v) { aud_put16(m->msg + 4, v); }
void dgcp2_header_set_opcode(dgcp2_message *m, uint16_t v) { aud_put16(m->msg + 6, v); }
void dgcp2_header_set_type(dgcp2_message *m, uint16_t v) { aud_put16(m->msg + 8, v); }
void dgcp2_header_set_client_port(dgcp2_message *m, uint16_t v) { aud_put16(m->msg + 10, v); }

/* Meant for DGCP2 framing, whose header reaches this far. The shorter DGCP header ends before
   these bytes, so there they would fall into the body; the client checks the framing before each
   call. */
void dgcp2_header_set_client(dgcp2_message *m, const dgcp2_client_id *id)
{
	if (!m || !id)
		return;
	aud_put16(m->msg + 10, id->port);
	memcpy(m->msg + 12, id->id, 8);
}

void dgcp2_header_get_client(const dgcp2_message *m, dgcp2_client_id *id)
{
	if (!m || !id)
		return;
	id->port = aud_get16(m->msg + 10);
	memcpy(id->id, m->msg + 12, 8);
}

uint8_t *dgcp2_header_client_id_bytes(dgcp2_message *m)
{
	return m ? m->msg + 12 : NULL;
}

void dgcp2_header_set_client_id_bytes(dgcp2_message *m, const uint8_t id[8])
{
	if (m && id)
		memcpy(m->msg + 12, id, 8);
}

/* For a caller that wrote body bytes directly. It neither checks max_body nor clears anything, and
   the sum wraps at 65536, so the caller must know that the room is there. */
void dgcp2_length_add(dgcp2_message *m, uint16_t n)
{
	aud_put16(m->msg + 2, (uint16_t)(aud_get16(m->msg + 2) + n));
}

const char *dgcp2_opcode_name(uint16_t opcode)
{
	switch (opcode) {
	case DGCP2_OPCODE_NULL: return "Null";
	case DGCP2_OPCODE_CONNECT: return "Connect";
	case DGCP2_OPCODE_DISCONNECT: return "Disconnect";
	default: return "???";
	}
}

const char *dgcp2_status_name(uint16_t status)
{
	switch (status) {
	case DGCP2_TYPE_REQUEST: return "Request";
	case DGCP2_TYPE_RESPONSE: return "Response";
	case DGCP2_TYPE_EVENT: return "Event";
	case DGCP2_STATUS_OPCODE_ERROR: return "Opcode error";
	case DGCP2_STATUS_UNRECOGNISED_OPCODE: return "Unrecognised opcode";
	case DGCP2_STATUS_UNSUPPORTED_OPCODE: return "Unsupported opcode";
	case DGCP2_STATUS_SERVER_ERROR: return "Server error";
	case DGCP2_STATUS_NOT_CONNECTED: return "Not connected";
	case DGCP2_STATUS_TOO_MANY_CLIENTS: return "Too many clients";
	default: return "?";
	}
}

/* Maps the type field of a reply to a library error. The refusals 20 and 22 of
   dgcp2_version_negotiate become AUD_ERR_VERSION, and a value not listed becomes AUD_ERR_SYSTEM. */
aud_error dgcp2_status_to_error(uint16_t status)
{
	switch (status) {
	case 0: case 1: case 2: return AUD_SUCCESS;
	case 16: case 20: case 21: case 22: return AUD_ERR_VERSION;
	case 32: case 33: case 34: case 35: return AUD_ERR_MSGSIZE;
	case 48: case 49: case 64: return AUD_ERR_INVALIDDATA;
	case 50: return AUD_ERR_NOTSUPPORTED;
	case 129: return AUD_ERR_NOTCONN;
	case 130: return AUD_ERR_NOBUFS;
	default: return AUD_ERR_SYSTEM;
	}
}

/* ---- Element writers ------------------------------------------------------ */

/* Pads the body with zeros to align, then takes n bytes; the payload's
   position goes to *pos. */
static aud_error take(dgcp2_message *m, unsigned align, size_t n, uint16_t *pos)
{
	if (!m || !m->body)
		return AUD_ERR_INVALIDPARAMETER;
	size_t used = dgcp2_body_size(m);
	size_t start = used;
	/* Rounds up to the alignment: with 5 bytes used and align 4, (5 + 3) / 4 * 4 puts the payload
	   at 8. */
	if (align > 1)
		start = (start + align - 1) / align * align;
	/* Tested before anything is written, so a message that is too full keeps its length and
	   contents and can still be sent. */
	if (start + n > m->max_body)
		return AUD_ERR_MSGSIZE;
	/* Clears the padding and the payload together. Callers rely on this for string terminators,
	   pad bytes and the zero values of reserved lists. */
	memset(m->body + used, 0, start + n - used);
	dgcp2_header_set_length(m, (uint16_t)(m->header_size + start + n));
	*pos = (uint16_t)start;
	return AUD_SUCCESS;
}

/* Rounds up to an even number: 5 becomes 6 and 6 stays 6. */
static size_t even(size_t n)
{
	return (n + 1) & ~(size_t)1;
}

/* Takes the count and zeroed room for the values: a count of 3 takes 2 + 6 = 8 bytes. The caller
   can fill the values later with dgcp2_set_u16 at *pos + 2 + 2 * i. */
aud_error dgcp2_reserve_u16_list(dgcp2_message *m, uint16_t count, uint16_t *pos)
{
	if (!pos)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = take(m, 2, 2 + (size_t)count * 2, pos);
	if (r == AUD_SUCCESS)
		aud_put16(m->body + *pos, count);
	return r;
}

/* With values NULL this still succeeds and leaves a list of zeros. */
aud_error dgcp2_put_u16_list(dgcp2_message *m, uint16_t count, const uint16_t *values, uint16_t *pos)
{
	aud_error r = dgcp2_reserve_u16_list(m, count, pos);
	if (r == AUD_SUCCESS && values)
		for (uint16_t i = 0; i < count; i++)
			aud_put16(m->body + *pos + 2 + 2 * i, values[i]);
	return r;
}

/* The values of a 32-bit list start on the first 4-byte boundary after
   the count. */
static size_t u32_values_at(size_t pos)
{
	/* A count at 2 has its values at 4, right behind it. A count at 4 has them at 8, with two pad
	   bytes between. */
	return (pos + 2 + 3) / 4 * 4;
}

aud_error dgcp2_reserve_u32_list(dgcp2_message *m, uint16_t count, uint16_t *pos)
{
	if (!m || !m->body || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	/* Must give the same start that take will choose for align 2, because the gap between count
	   and values depends on it. For three values, a start of 2 needs 2 + 12 = 14 bytes and a start
	   of 4 needs 4 + 12 = 16. */
	size_t start = even(dgcp2_body_size(m));
	size_t n = u32_values_at(start) - start + (size_t)count * 4;
	aud_error r = take(m, 2, n, pos);
	if (r == AUD_SUCCESS)
		aud_put16(m->body + *pos, count);
	return r;
}

aud_error dgcp2_put_u32_list(dgcp2_message *m, uint16_t count, const uint32_t *values, uint16_t *pos)
{
	aud_error r = dgcp2_reserve_u32_list(m, count, pos);
	if (r == AUD_SUCCESS && values) {
		size_t at = u32_values_at(*pos);
		for (uint16_t i = 0; i < count; i++)
			aud_put32(m->body + at + 4 * (size_t)i, values[i]);
	}
	return r;
}

/* Stores no length, so the reader must know it. An odd length gets one zero pad byte, and NULL
   data reserves zeroed room. With len 0 *pos is the end of the body, a position the readers reject
   until something is written there. */
aud_error dgcp2_put_bytes(dgcp2_message *m, const void *data, uint16_t len, uint16_t *pos)
{
	if (!pos)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = take(m, 2, even(len), pos);
	if (r == AUD_SUCCESS && data && len)
		memcpy(m->body + *pos, data, len);
	return r;
}

/* The stored count is the true length and leaves out the pad byte: five bytes take 2 + 6 = 8 in
   the body and are counted as 5. */
aud_error dgcp2_put_counted_bytes(dgcp2_message *m, const void *data, uint16_t len, uint16_t *pos)
{
	if (!pos || (!data && len))
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = take(m, 2, 2 + even(len), pos);
	if (r == AUD_SUCCESS) {
		aud_put16(m->body + *pos, len);
		if (len)
			memcpy(m->body + *pos + 2, data, len);
	}
	return r;
}

aud_error dgcp2_put_string(dgcp2_message *m, const char *text, uint16_t *pos)
{
	if (!m || !m->body || !text || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	size_t start = even(dgcp2_body_size(m));
	/* Asks for two bytes at least, since even an empty text takes its terminator and one pad byte. */
	if (start + 2 > m->max_body)
		return AUD_ERR_MSGSIZE;
	/* Bounded by the room left: a longer text is cut, never overrun. */
	size_t room = m->max_body - start - 1;
	size_t len = 0;
	/* The bound is tested before text[len] is read, so no byte past the room is looked at. The cut
	   is made by bytes and may split a multi-byte character. */
	while (len < room && text[len])
		len++;
	aud_error r = take(m, 2, even(len + 1), pos);
	/* The terminator is not copied; it comes from the zeros of take. "abc" takes 4 bytes and "ab"
	   takes 4 as well, the last two of them zero. */
	if (r == AUD_SUCCESS)
		memcpy(m->body + *pos, text, len);
	return r;
}

/* Stores UTF-16 units, each in a 32-bit word, with a zero word at the end. Unlike dgcp2_put_string
   it does not cut a text that is too long but returns AUD_ERR_MSGSIZE with the message unchanged. */
aud_error dgcp2_put_wide_string(dgcp2_message *m, const wchar_t *text, uint16_t *pos)
{
	if (!text || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	/* Counts the words first so that take can reserve them in one step. The test for a two-unit
	   character must stay the same as in the writing loop, or the loop would write beyond what was
	   reserved. */
	size_t units = 0;
	for (const wchar_t *p = text; *p; p++)
		units += ((uint32_t)*p > 0xFFFF && (uint32_t)*p <= 0x10FFFF) ? 2 : 1;
	aud_error r = take(m, 4, (units + 1) * 4, pos);
	if (r != AUD_SUCCESS)
		return r;
	uint8_t *out = m->body + *pos;
	for (const wchar_t *p = text; *p; p++) {
		uint32_t ch = (uint32_t)*p;
		if (ch > 0xFFFF && ch <= 0x10FFFF) {
			/* Splits a character above 0xFFFF into a surrogate pair: 0x1F600 becomes 0xF600, whose
			   upper ten bits give 0xD83D and whose lower ten bits give 0xDE00. */
			ch -= 0x10000;
			aud_put32(out, 0xD800 + (ch >> 10));
			aud_put32(out + 4, 0xDC00 + (ch & 0x3FF));
			out += 8;
		} else {
			aud_put32(out, ch & 0xFFFF);
			out += 4;
		}
	}
	return AUD_SUCCESS;
}

aud_error dgcp2_put_u32(dgcp2_message *m, uint32_t value, uint16_t *pos)
{
	if (!pos)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = take(m, 4, 4, pos);
	if (r == AUD_SUCCESS)
		aud_put32(m->body + *pos, value);
	return r;
}

/* An IPv4 address takes 8 bytes: family, port, then the four address bytes. An unset address takes
   just a zero family of 2 bytes, and other families are refused. */
aud_error dgcp2_put_address(dgcp2_message *m, const aud_sockaddr *addr, uint16_t *pos)
{
	if (!addr || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	int family = addr->sin.sin_family;
	if (!addr->len)
		family = 0;
	if (family != 0 && family != AF_INET)
		return AUD_ERR_NOTSUPPORTED;
	aud_error r = take(m, 4, family ? 8 : 2, pos);
	if (r != AUD_SUCCESS)
		return r;
	aud_put16(m->body + *pos, (uint16_t)family);
	if (family) {
		aud_put16(m->body + *pos + 2, ntohs(addr->sin.sin_port));
		/* s_addr is already in network byte order and is copied as it lies, while the port above
		   goes through ntohs because aud_put16 takes a host value. */
		memcpy(m->body + *pos + 4, &addr->sin.sin_addr.s_addr, 4);
	}
	return AUD_SUCCESS;
}

/* Gives the caller a zeroed block of n bytes to fill. The size is not rounded to even, so the next
   writer adds its own padding. */
aud_error dgcp2_grow(dgcp2_message *m, uint16_t n, unsigned align, uint16_t *pos)
{
	if (!pos || (align != 1 && align != 2 && align != 4))
		return AUD_ERR_INVALIDPARAMETER;
	return take(m, align, n, pos);
}

/* ---- Element readers ------------------------------------------------------ */

const uint8_t *dgcp2_body_at(const dgcp2_message *m, uint16_t pos, size_t size)
{
	if (!m || !m->body)
		return NULL;
	size_t used = dgcp2_body_size(m);
	/* The order of the tests matters: used - pos cannot wrap once pos is known to be below used. A
	   position at the very end is refused even for size 0. */
	if (pos >= used || size > used - pos)
		return NULL;
	return m->body + pos;
}

/* The element writers other than dgcp2_grow start at even offsets, so an odd position cannot be
   one of theirs. A bad position is the caller's error, AUD_ERR_INVALIDPARAMETER; an element that
   runs past the body is mostly reported as AUD_ERR_INVALIDDATA. */
static aud_error check_pos(const dgcp2_message *m, uint16_t pos)
{
	if (!m || !m->body || (pos & 1) || pos >= dgcp2_body_size(m))
		return AUD_ERR_INVALIDPARAMETER;
	return AUD_SUCCESS;
}

aud_error dgcp2_get_list_header(const dgcp2_message *m, uint16_t pos, uint16_t *count)
{
	aud_error r = check_pos(m, pos);
	/* Keeps the error of check_pos when there is one. This form, used by several readers below,
	   relies on AUD_SUCCESS being zero. */
	if (r != AUD_SUCCESS || !count)
		return r ? r : AUD_ERR_INVALIDPARAMETER;
	const uint8_t *p = dgcp2_body_at(m, pos, 2);
	if (!p)
		return AUD_ERR_INVALIDDATA;
	*count = aud_get16(p);
	return AUD_SUCCESS;
}

/* A counted list whose values of `width` bytes start at `at`: all of it must
   lie inside the body. */
static aud_error get_list(const dgcp2_message *m, uint16_t pos, size_t at, size_t width, uint16_t *count,
                          const uint8_t **values)
{
	uint16_t n;
	aud_error r = dgcp2_get_list_header(m, pos, &n);
	if (r != AUD_SUCCESS)
		return r;
	/* The size covers the count, the gap and the values. A 32-bit list at 4 with three values has
	   its values at 8, so 4 + 12 = 16 bytes must be present. The outputs are set only after this
	   test. */
	if (!dgcp2_body_at(m, pos, at - pos + (size_t)n * width))
		return AUD_ERR_INVALIDDATA;
	if (count)
		*count = n;
	/* The values stay in the message, in wire order. Read them with aud_get16 or aud_get32, and
	   only while the message is unchanged. */
	if (values)
		*values = m->body + at;
	return AUD_SUCCESS;
}

aud_error dgcp2_get_u16_list(const dgcp2_message *m, uint16_t pos, uint16_t *count, const uint8_t **values)
{
	return get_list(m, pos, (size_t)pos + 2, 2, count, values);
}

aud_error dgcp2_get_u32_list(const dgcp2_message *m, uint16_t pos, uint16_t *count, const uint8_t **values)
{
	return get_list(m, pos, u32_values_at(pos), 4, count, values);
}

/* Copies at most room values but reports the full count: a list of 10 read with room 4 fills four
   entries and sets *count to 10. A call with room 0 and a NULL out just asks for the count. */
aud_error dgcp2_read_u16_list(const dgcp2_message *m, uint16_t pos, uint16_t *out, uint16_t room, uint16_t *count)
{
	uint16_t n;
	const uint8_t *v;
	if (!out && room)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = dgcp2_get_u16_list(m, pos, &n, &v);
	if (r != AUD_SUCCESS)
		return r;
	for (uint16_t i = 0; i < n && i < room; i++)
		out[i] = aud_get16(v + 2 * i);
	if (count)
		*count = n;
	return AUD_SUCCESS;
}

/* Follows the same rules as dgcp2_read_u16_list: a *count above room tells the caller that values
   were left out. */
aud_error dgcp2_read_u32_list(const dgcp2_message *m, uint16_t pos, uint32_t *out, uint16_t room, uint16_t *count)
{
	uint16_t n;
	const uint8_t *v;
	if (!out && room)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = dgcp2_get_u32_list(m, pos, &n, &v);
	if (r != AUD_SUCCESS)
		return r;
	for (uint16_t i = 0; i < n && i < room; i++)
		out[i] = aud_get32(v + 4 * (size_t)i);
	if (count)
		*count = n;
	return AUD_SUCCESS;
}

/* The length comes from the caller and not from the message, so running past the body is
   AUD_ERR_INVALIDPARAMETER here. */
aud_error dgcp2_read_bytes(const dgcp2_message *m, uint16_t pos, void *out, size_t len)
{
	aud_error r = check_pos(m, pos);
	if (r != AUD_SUCCESS || (!out && len))
		return r ? r : AUD_ERR_INVALIDPARAMETER;
	const uint8_t *p = dgcp2_body_at(m, pos, len);
	if (!p)
		return AUD_ERR_INVALIDPARAMETER;
	if (len)
		memcpy(out, p, len);
	return AUD_SUCCESS;
}

/* *len is the room in out on entry and the number of bytes copied on return. Data that does not
   fit is not cut: the call fails and *len keeps its value. */
aud_error dgcp2_read_counted_bytes(const dgcp2_message *m, uint16_t pos, void *out, size_t *len)
{
	aud_error r = check_pos(m, pos);
	if (r != AUD_SUCCESS || !len)
		return r ? r : AUD_ERR_INVALIDPARAMETER;
	const uint8_t *p = dgcp2_body_at(m, pos, 2);
	if (!p)
		return AUD_ERR_INVALIDDATA;
	uint16_t n = aud_get16(p);
	if (!dgcp2_body_at(m, pos, 2 + (size_t)n))
		return AUD_ERR_INVALIDDATA;
	if (n > *len || (!out && n))
		return AUD_ERR_INVALIDPARAMETER;
	if (n)
		memcpy(out, p + 2, n);
	*len = n;
	return AUD_SUCCESS;
}

aud_error dgcp2_read_string(const dgcp2_message *m, uint16_t pos, char *out, size_t *len)
{
	aud_error r = check_pos(m, pos);
	if (r != AUD_SUCCESS || !out || !len || *len == 0)
		return r ? r : AUD_ERR_INVALIDPARAMETER;
	size_t avail = dgcp2_body_size(m) - pos;
	const uint8_t *p = m->body + pos;
	/* The search stops at the end of the body, so a text without a terminator is refused and never
	   read beyond the message. */
	const uint8_t *nul = memchr(p, 0, avail);
	if (!nul)
		return AUD_ERR_INVALIDDATA;
	size_t n = (size_t)(nul - p);
	/* A long text is cut to leave room for the terminator: "abcdef" read with *len 4 gives "abc"
	   and sets *len to 3. */
	if (n > *len - 1)
		n = *len - 1;
	memcpy(out, p, n);
	out[n] = '\0';
	*len = n;
	return AUD_SUCCESS;
}

/* The reverse of dgcp2_put_wide_string, which aligns its text to 4, hence the test of the low two
   bits of pos. room counts wide characters including the terminator. */
aud_error dgcp2_read_wide_string(const dgcp2_message *m, uint16_t pos, wchar_t *out, size_t room, size_t *count)
{
	aud_error r = check_pos(m, pos);
	if (r != AUD_SUCCESS || !out || room == 0 || (pos & 3))
		return r ? r : AUD_ERR_INVALIDPARAMETER;
	size_t avail = (dgcp2_body_size(m) - pos) / 4;
	const uint8_t *p = m->body + pos;
	size_t n = 0, i = 0;
	int terminated = 0;
	while (i < avail) {
		uint16_t unit = (uint16_t)aud_get32(p + 4 * i);
		i++;
		if (unit == 0) {
			terminated = 1;
			break;
		}
		/* Comes after the test for the zero word, so a text of exactly room - 1 characters is
		   still seen to end properly. */
		if (n >= room - 1)
			break;
		uint32_t ch = unit;
		/* A high unit is joined only with a low unit right behind it; a lone surrogate is passed
		   on as it is. */
		if (unit >= 0xD800 && unit < 0xDC00 && i < avail) {
			uint16_t low = (uint16_t)aud_get32(p + 4 * i);
			if (low >= 0xDC00 && low < 0xE000) {
				/* The pair 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. */
				ch = 0x10000 + (((uint32_t)unit - 0xD800) << 10) + (low - 0xDC00);
				i++;
			}
		}
		out[n++] = (wchar_t)ch;
	}
	out[n] = L'\0';
	/* Stopping without a terminator is an error only if out still had room, which means that the
	   body ran out. If out was full the text is merely cut, and the call succeeds. */
	if (!terminated && n < room - 1)
		return AUD_ERR_INVALIDDATA;
	if (count)
		*count = n;
	return AUD_SUCCESS;
}

/* Needs a position that is a multiple of four, as dgcp2_put_u32 produces. dgcp2_get_u32 has no
   such condition. */
aud_error dgcp2_read_u32_value(const dgcp2_message *m, uint16_t pos, uint32_t *value)
{
	aud_error r = check_pos(m, pos);
	if (r != AUD_SUCCESS || !value || (pos & 3))
		return r ? r : AUD_ERR_INVALIDPARAMETER;
	const uint8_t *p = dgcp2_body_at(m, pos, 4);
	if (!p)
		return AUD_ERR_INVALIDDATA;
	*value = aud_get32(p);
	return AUD_SUCCESS;
}

aud_error dgcp2_read_address(const dgcp2_message *m, uint16_t pos, aud_sockaddr *addr)
{
	aud_error r = check_pos(m, pos);
	if (r != AUD_SUCCESS || !addr)
		return r ? r : AUD_ERR_INVALIDPARAMETER;
	const uint8_t *p = dgcp2_body_at(m, pos, 2);
	if (!p)
		return AUD_ERR_INVALIDDATA;
	uint16_t family = aud_get16(p);
	/* An unset address is only its 2-byte family, so the full 8 bytes are asked for only after
	   this case. */
	if (family == 0) {
		aud_sockaddr_clear(addr);
		return AUD_SUCCESS;
	}
	if (family != AF_INET || !(p = dgcp2_body_at(m, pos, 8)))
		return AUD_ERR_INVALIDDATA;
	uint32_t a;
	/* Copied by memcpy because p need not be aligned for a 32-bit read. The bytes stay in network
	   order. */
	memcpy(&a, p + 4, 4);
	return aud_sockaddr_set_ipv4(addr, a, aud_get16(p + 2));
}

/* For fields inside a structure: it takes odd positions too and has one error for everything that
   can go wrong. */
aud_error dgcp2_get_u16(const dgcp2_message *m, uint16_t pos, uint16_t *value)
{
	const uint8_t *p = value ? dgcp2_body_at(m, pos, 2) : NULL;
	if (!p)
		return AUD_ERR_INVALIDPARAMETER;
	*value = aud_get16(p);
	return AUD_SUCCESS;
}

aud_error dgcp2_get_u32(const dgcp2_message *m, uint16_t pos, uint32_t *value)
{
	const uint8_t *p = value ? dgcp2_body_at(m, pos, 4) : NULL;
	if (!p)
		return AUD_ERR_INVALIDPARAMETER;
	*value = aud_get32(p);
	return AUD_SUCCESS;
}

/* Changes bytes that already belong to the body and never extends it. Take the room first with a
   reserve call or dgcp2_grow. */
aud_error dgcp2_set_u16(dgcp2_message *m, uint16_t pos, uint16_t value)
{
	if (!dgcp2_body_at(m, pos, 2))
		return AUD_ERR_INVALIDPARAMETER;
	aud_put16(m->body + pos, value);
	return AUD_SUCCESS;
}

aud_error dgcp2_set_u32(dgcp2_message *m, uint16_t pos, uint32_t value)
{
	if (!dgcp2_body_at(m, pos, 4))
		return AUD_ERR_INVALIDPARAMETER;
	aud_put32(m->body + pos, value);
	return AUD_SUCCESS;
}

/* ---- Version words -------------------------------------------------------- */

unsigned dgcp2_version_major(uint16_t version) { return version >> 12; }
/* A version word holds the major number in its top 4 bits and the minor in the lower 12: 0x2003 is
   major 2, minor 3. */
unsigned dgcp2_version_minor(uint16_t version) { return version & 0x0FFF; }
int dgcp2_version_is_set(uint16_t version) { return version != 0; }

/* Returns 1 when the version is accepted and 20 or 22 when its major or minor number is below the
   lowest supported one. *version is changed only on acceptance. */
uint16_t dgcp2_version_negotiate(const dgcp2_version_range *supported, uint16_t *version)
{
	if (!supported || !version)
		return 0;
	if (dgcp2_version_major(*version) < dgcp2_version_major(supported->low))
		return 20;
	if (dgcp2_version_minor(*version) < dgcp2_version_minor(supported->low))
		return 22;
	/* A newer peer is brought down to our highest version: with high 0x2005, an offer of 0x2009
	   becomes 0x2005. */
	if (*version > supported->high)
		*version = supported->high;
	return 1;
}

/* Gives the highest version in both ranges, ends included, or 0 if they do not meet: 0x1000 to
   0x2003 and 0x2000 to 0x3000 give 0x2003. */
uint16_t dgcp2_version_overlap(const dgcp2_version_range *a, const dgcp2_version_range *b)
{
	if (!a || !b || a->low > b->high || b->low > a->high)
		return 0;
	return a->high < b->high ? a->high : b->high;
}

/* A version above the range is lowered to its top, and one below it gives 0, the value that
   dgcp2_version_is_set treats as unset. */
uint16_t dgcp2_version_clip(const dgcp2_version_range *supported, uint16_t version)
{
	if (!supported || version < supported->low)
		return 0;
	return version < supported->high ? version : supported->high;
}

/* ---- Client --------------------------------------------------------------- */

static void notify(dgcp2_client *c, unsigned bits, dgcp2_request *slot, const dgcp2_message *m, aud_error e)
{
	/* The handler runs inside the client's own call, and callers go on using c afterwards, so a
	   handler must not free the client. The slot it receives may already be released. */
	if (c->handler)
		c->handler(c, bits, slot, m, e);
}

static void recv_timer_fired(int flag, aud_timer *timer);
static void send_timer_fired(int flag, aud_timer *timer);
static void socket_readable(int flag, aud_socket s, int set, void *context);

/* NULL means the polling form; the functions below use this to decide whether there are timers and
   a registered socket to handle. */
static aud_event_loop *loop_of(const dgcp2_client *c)
{
	return c->use_event_loop ? aud_env_get_event_loop(c->env) : NULL;
}

static void free_slots(dgcp2_client *c)
{
	for (unsigned i = 0; i < c->slot_count; i++)
		free(c->slots[i]);
	free(c->slots);
	c->slots = NULL;
	c->slot_count = 0;
	c->active_count = 0;
}

/* Builds the complete new set before freeing the old one, so running out of memory leaves the
   client with the slots it had. */
static aud_error make_slots(dgcp2_client *c, unsigned n)
{
	dgcp2_request **slots = calloc(n, sizeof *slots);
	if (!slots)
		return AUD_ERR_NOMEMORY;
	for (unsigned i = 0; i < n; i++) {
		slots[i] = calloc(1, sizeof *slots[i]);
		if (!slots[i]) {
			for (unsigned j = 0; j < i; j++)
				free(slots[j]);
			free(slots);
			return AUD_ERR_NOMEMORY;
		}
		slots[i]->client = c;
		slots[i]->index = i;
		dgcp2_message_init(&slots[i]->message, c->framing);
		if (c->framing == DGCP2_FRAMING_DGCP2)
			dgcp2_header_set_client(&slots[i]->message, &c->id);
	}
	free_slots(c);
	c->slots = slots;
	c->slot_count = n;
	return AUD_SUCCESS;
}

/* The event-loop form needs an env that has a loop, while the polling form accepts a NULL env and
   then has no logger. Without with_slot there are no slots, and dgcp2_request_alloc fails with
   AUD_ERR_NOTFOUND until dgcp2_client_set_slot_count is called. */
dgcp2_client *dgcp2_client_new(aud_env *env, int use_event_loop, int framing, int with_slot)
{
	if (use_event_loop && (!env || !aud_env_get_event_loop(env)))
		return NULL;
	dgcp2_client *c = calloc(1, sizeof *c);
	if (!c)
		return NULL;
	c->env = env;
	c->use_event_loop = use_event_loop;
	c->framing = framing;
	c->socket = AUD_SOCKET_INVALID;
	dgcp2_message_init(&c->recv, framing);
	dgcp2_message_init(&c->keepalive, framing);
	if (with_slot && make_slots(c, 1) != AUD_SUCCESS) {
		free(c);
		return NULL;
	}
	return c;
}

aud_error dgcp2_client_set_slot_count(dgcp2_client *c, unsigned n)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	/* Changing the count frees the old slots, so no request may be in use. A count of 0 is taken
	   as 1. */
	if (c->state != DGCP2_STATE_NOT_CONNECTED || c->active_count)
		return AUD_ERR_INVALIDSTATE;
	return make_slots(c, n ? n : 1);
}

aud_error dgcp2_client_initialise(dgcp2_client *c, const dgcp2_client_id *id, aud_socket s, int session_mode,
                                  int wait_for_disconnect, const aud_sockaddr *server)
{
	if (!c || !aud_socket_is_valid(s))
		return AUD_ERR_INVALIDPARAMETER;
	if (id) {
		c->id = *id;
	} else {
		/* Without a given id, the id bytes are zero and the socket's local port tells clients
		   apart, so the socket should be bound by now. If the port cannot be read it stays 0. */
		aud_sockaddr local;
		memset(&c->id, 0, sizeof c->id);
		if (aud_socket_get_local_address(s, &local) == AUD_SUCCESS)
			c->id.port = aud_sockaddr_get_port(&local);
	}
	c->socket = s;
	c->session_mode = session_mode;
	c->wait_for_disconnect = wait_for_disconnect;
	if (server && aud_sockaddr_is_set(server)) {
		c->server = *server;
		c->flags |= DGCP2_CLIENT_FLAG_SERVER_ADDRESS;
	} else {
		aud_sockaddr_clear(&c->server);
		c->flags &= ~(unsigned)DGCP2_CLIENT_FLAG_SERVER_ADDRESS;
	}
	if (c->framing == DGCP2_FRAMING_DGCP2) {
		/* Slots made before this call carry the earlier id, so they and the keepalive are stamped
		   again. */
		for (unsigned i = 0; i < c->slot_count; i++)
			dgcp2_header_set_client(&c->slots[i]->message, &c->id);
		dgcp2_header_set_client(&c->keepalive, &c->id);
	}
	dgcp2_client_id_to_string(&c->id, c->id_text, sizeof c->id_text);
	aud_log(logger_of(c), AUD_LOG_INFO, "%s: Client id is now %s\n", "dgcp2_client_initialise", c->id_text);
	aud_event_loop *loop = loop_of(c);
	if (loop) {
		/* The loop keeps c as its context, so the client must live until dgcp2_client_close
		   removes the socket. socket_registered is set only on success, so that close does not
		   remove what was never added. */
		aud_error r = aud_event_loop_add_socket(loop, s, AUD_EVENT_SET_READ, socket_readable, c);
		if (r != AUD_SUCCESS)
			return r;
		c->socket_registered = 1;
	}
	return AUD_SUCCESS;
}

static aud_error restart_recv_timer(dgcp2_client *c)
{
	aud_event_loop *loop = loop_of(c);
	if (!loop)
		return AUD_SUCCESS;
	/* The timer is made at the first use and restarted from then on, so every later call just
	   moves the deadline. */
	if (!c->recv_timer) {
		aud_error r = aud_timer_new(loop, recv_timer_fired, c, &c->recv_timer);
		if (r != AUD_SUCCESS)
			return r;
		aud_timer_set_name(c->recv_timer, "dgcp2_client", "keepalive recv");
	}
	aud_mtime now;
	aud_mtime_now(&now);
	/* Written at each restart; a stale value would make recv_timer_fired take a punctual timer for
	   a late one. */
	aud_mtime_add(&c->recv_due, &now, &c->recv_timeout);
	return aud_timer_start_at(c->recv_timer, NULL, &c->recv_timeout);
}

aud_error dgcp2_client_set_keepalives(dgcp2_client *c, uint16_t protocol, const aud_utime *send_interval,
                                      const aud_utime *recv_timeout)
{
	if (!c || !send_interval || !recv_timeout || protocol == 0)
		return AUD_ERR_INVALIDPARAMETER;
	c->send_interval = *send_interval;
	c->recv_timeout = *recv_timeout;
	/* This wipes the whole header, so the opcode and then the client id have to be set after it. */
	dgcp2_message_init(&c->keepalive, c->framing);
	dgcp2_header_init(&c->keepalive, protocol, DGCP2_OPCODE_NULL);
	if (c->framing == DGCP2_FRAMING_DGCP2)
		dgcp2_header_set_client(&c->keepalive, &c->id);
	c->flags |= DGCP2_CLIENT_FLAG_KEEPALIVES;
	/* Both clocks start from now, so that neither deadline has already passed when the client
	   first checks them. */
	aud_mtime_now(&c->last_send);
	c->last_recv = c->last_send;
	aud_event_loop *loop = loop_of(c);
	if (loop) {
		if (!c->send_timer) {
			aud_error r = aud_timer_new(loop, send_timer_fired, c, &c->send_timer);
			if (r != AUD_SUCCESS)
				return r;
			aud_timer_set_name(c->send_timer, "dgcp2_client", "keepalive send");
		}
		/* The timers may run before there is a session. Their callbacks check the state and do
		   nothing until then. */
		aud_error r = aud_timer_start_interval(c->send_timer, NULL, send_interval);
		if (r == AUD_SUCCESS)
			r = restart_recv_timer(c);
		return r;
	}
	return AUD_SUCCESS;
}

void dgcp2_client_set_user_data(dgcp2_client *c, void *context)
{
	if (c)
		c->user_data = context;
}

void dgcp2_client_set_event_handler(dgcp2_client *c, dgcp2_event_fn handler)
{
	if (c)
		c->handler = handler;
}

/* Hands out the first free slot with an empty message. The caller fills in a header and elements,
   then calls dgcp2_client_send_request. AUD_ERR_NOBUFS means that all slots are busy. */
aud_error dgcp2_request_alloc(dgcp2_client *c, dgcp2_request **slot)
{
	if (!c || !slot)
		return AUD_ERR_INVALIDPARAMETER;
	if (c->slot_count == 0)
		return AUD_ERR_NOTFOUND;
	for (unsigned i = 0; i < c->slot_count; i++) {
		dgcp2_request *r = c->slots[i];
		if (!r->active) {
			r->active = 1;
			c->active_count++;
			c->current_slot = i;
			dgcp2_message_init(&r->message, c->framing);
			/* dgcp2_message_init has just cleared the id, and dgcp2_header_init leaves this area
			   alone, so the stamp made here lasts until the request is sent. */
			if (c->framing == DGCP2_FRAMING_DGCP2)
				dgcp2_header_set_client(&r->message, &c->id);
			*slot = r;
			return AUD_SUCCESS;
		}
	}
	return AUD_ERR_NOBUFS;
}

void dgcp2_request_release(dgcp2_request *slot)
{
	/* An inactive slot is ignored, so a second release cannot lower active_count twice. The
	   message stays readable until the slot is allocated again. */
	if (!slot || !slot->active)
		return;
	slot->active = 0;
	if (slot->client->active_count)
		slot->client->active_count--;
}

dgcp2_message *dgcp2_request_message(dgcp2_request *slot) { return slot ? &slot->message : NULL; }
unsigned dgcp2_request_index(const dgcp2_request *slot) { return slot ? slot->index : 0; }
int dgcp2_request_is_active(const dgcp2_request *slot) { return slot ? slot->active : 0; }
dgcp2_client *dgcp2_request_client(const dgcp2_request *slot) { return slot ? slot->client : NULL; }

/* Decides from the session state what may be sent. A client that is not connected may only
   connect, one waiting for an answer to Connect or Disconnect may only disconnect, and a connected
   one may send all but another Connect. */
aud_error dgcp2_client_check_opcode(dgcp2_client *c, uint16_t opcode)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	if (!c->session_mode)
		return (opcode == DGCP2_OPCODE_CONNECT || opcode == DGCP2_OPCODE_DISCONNECT) ? AUD_ERR_INVALIDPARAMETER
		                                                                            : AUD_SUCCESS;
	switch (c->state) {
	case DGCP2_STATE_NOT_CONNECTED:
		return opcode == DGCP2_OPCODE_CONNECT ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
	case DGCP2_STATE_CONNECTING:
	case DGCP2_STATE_DISCONNECTING:
		return opcode == DGCP2_OPCODE_DISCONNECT ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
	case DGCP2_STATE_CONNECTED:
		return opcode == DGCP2_OPCODE_CONNECT ? AUD_ERR_INVALIDSTATE : AUD_SUCCESS;
	default:
		return AUD_ERR_INVALIDSTATE;
	}
}

aud_error dgcp2_client_send_message(dgcp2_client *c, dgcp2_message *m)
{
	if (!c || !m)
		return AUD_ERR_INVALIDPARAMETER;
	if (!aud_socket_is_valid(c->socket))
		return AUD_ERR_INVALIDSTATE;
	/* The number is written into the message itself, so a slot carries it until the reply arrives.
	   It is used up even when the call then fails. */
	uint16_t seq = c->next_seqnum++;
	dgcp2_header_set_seqnum(m, seq);
	size_t len = dgcp2_header_get_length(m);
	/* The length field decides how many bytes leave the buffer, so it must cover the header and
	   stay within one datagram. */
	if (len < m->header_size || len > DGCP2_MAX_DATAGRAM)
		return AUD_ERR_INVALIDPARAMETER;
	aud_log(logger_of(c), AUD_LOG_DEBUG, "%s: sending message (seqnum=0x%04x, opcode=0x%04x len=0x%04zx)\n",
	        "dgcp2_client_send_message", seq, dgcp2_header_get_opcode(m), len);
	if (c->flags & DGCP2_CLIENT_FLAG_SERVER_ADDRESS)
		return aud_socket_sendto(c->socket, m->msg, &len, &c->server);
	return aud_socket_send(c->socket, m->msg, &len);
}

/* A sent request starts the send interval afresh, so keepalives go out only when no request was
   sent for that long. */
static void note_sent(dgcp2_client *c)
{
	if (!(c->flags & DGCP2_CLIENT_FLAG_KEEPALIVES))
		return;
	if (c->send_timer)
		aud_timer_start_interval(c->send_timer, NULL, &c->send_interval);
	else
		aud_mtime_now(&c->last_send);
}

static void note_received(dgcp2_client *c)
{
	if (c->use_event_loop)
		restart_recv_timer(c);
	else
		aud_mtime_now(&c->last_recv);
}

/* Sends an allocated slot and moves the session state. A slot refused for its opcode is released
   here, but after most send errors it stays active, and the caller must release it or send it
   again. */
aud_error dgcp2_client_send_request(dgcp2_request *slot)
{
	if (!slot || !slot->active)
		return AUD_ERR_INVALIDPARAMETER;
	dgcp2_client *c = slot->client;
	uint16_t opcode = dgcp2_header_get_opcode(&slot->message);
	aud_error r = dgcp2_client_check_opcode(c, opcode);
	if (r != AUD_SUCCESS) {
		dgcp2_request_release(slot);
		return r;
	}
	r = dgcp2_client_send_message(c, &slot->message);
	if (r == AUD_SUCCESS) {
		if (opcode == DGCP2_OPCODE_CONNECT && c->session_mode) {
			c->state = DGCP2_STATE_CONNECTING;
			/* A Connect that is never answered ends like a silent server:
			   the wait for its answer runs from now. */
			note_received(c);
			notify(c, DGCP2_EVENT_STATE, slot, NULL, AUD_SUCCESS);
		} else if (opcode == DGCP2_OPCODE_DISCONNECT && c->session_mode) {
			if (c->wait_for_disconnect) {
				c->state = DGCP2_STATE_DISCONNECTING;
			} else {
				/* Released before the event, since no answer is awaited. If one still comes,
				   dispatch finds no active slot for it and ignores it. */
				dgcp2_request_release(slot);
				c->state = DGCP2_STATE_NOT_CONNECTED;
			}
			notify(c, DGCP2_EVENT_STATE, slot, NULL, AUD_SUCCESS);
		}
		note_sent(c);
		return AUD_SUCCESS;
	}
	/* A server that refuses the Disconnect is no longer there, so the session counts as ended and
	   the caller gets success. */
	if (opcode == DGCP2_OPCODE_DISCONNECT && (r == AUD_ERR_CONNREFUSED || r == AUD_ERR_CONNRESET)) {
		c->state = DGCP2_STATE_NOT_CONNECTED;
		dgcp2_request_release(slot);
		notify(c, DGCP2_EVENT_STATE, slot, NULL, AUD_SUCCESS);
		return AUD_SUCCESS;
	}
	return r;
}

/* The server is gone: every request still waiting ends with the session. */
static void server_vanished(dgcp2_client *c)
{
	aud_log(logger_of(c), AUD_LOG_ERROR, "%s: server has disappeared, disconnecting!\n", "dgcp2_client");
	/* The state and slots are settled before the event, so a handler may start a new Connect from
	   inside it. There is one event without a slot, not one for each request, and the handler must
	   give up its waiting requests itself. */
	c->state = DGCP2_STATE_NOT_CONNECTED;
	for (unsigned i = 0; i < c->slot_count; i++)
		dgcp2_request_release(c->slots[i]);
	notify(c, DGCP2_EVENT_STATE | DGCP2_EVENT_DISCONNECTED, NULL, NULL, AUD_ERR_TIMEDOUT);
}

static void handle_response(dgcp2_client *c, dgcp2_request *slot, const dgcp2_message *m)
{
	uint16_t opcode = dgcp2_header_get_opcode(m);
	uint16_t type = dgcp2_header_get_type(m);
	unsigned bits = DGCP2_EVENT_RESPONSE;
	if (opcode == DGCP2_OPCODE_CONNECT) {
		if (c->state == DGCP2_STATE_CONNECTING) {
			/* Only a plain response means connected; another type, such as
			   DGCP2_STATUS_TOO_MANY_CLIENTS, puts the client back to not connected. The event
			   carries AUD_SUCCESS in both cases, so a handler must look at the type in the
			   message. */
			c->state = type == DGCP2_TYPE_RESPONSE ? DGCP2_STATE_CONNECTED : DGCP2_STATE_NOT_CONNECTED;
			bits |= DGCP2_EVENT_STATE;
			notify(c, bits, slot, m, AUD_SUCCESS);
		}
	} else if (opcode == DGCP2_OPCODE_DISCONNECT) {
		/* The type is not looked at here: an answer that reports an error ends the session as
		   well. */
		if (c->state != DGCP2_STATE_NOT_CONNECTED) {
			c->state = DGCP2_STATE_NOT_CONNECTED;
			bits |= DGCP2_EVENT_STATE;
			notify(c, bits, slot, m, AUD_SUCCESS);
		}
	} else if (c->session_mode && c->state != DGCP2_STATE_CONNECTED) {
		return;
	}
	/* Done before the event below, so the handler can allocate the slot again at once. The reply
	   is in the receive holder and is not affected. */
	dgcp2_request_release(slot);
	notify(c, bits, slot, m, AUD_SUCCESS);
}

static void dispatch(dgcp2_client *c, size_t size)
{
	dgcp2_message *m = &c->recv;
	aud_logger *log = logger_of(c);
	/* Comes before any header field is read, because behind a short datagram the buffer still
	   holds bytes of an earlier one. */
	if (size < m->header_size) {
		aud_log(log, AUD_LOG_WARNING, "%s: message too small (%u < %u)\n", "dgcp2_client_process",
		        (unsigned)size, (unsigned)m->header_size);
		return;
	}
	/* The length must match exactly. From here on dgcp2_body_size covers only bytes that really
	   arrived, which the element readers depend on. */
	if (dgcp2_header_get_length(m) != size) {
		aud_log(log, AUD_LOG_WARNING, "%s: invalid size in message (msg=%u, recved=%u)\n",
		        "dgcp2_client_process", (unsigned)dgcp2_header_get_length(m), (unsigned)size);
		return;
	}
	uint16_t type = dgcp2_header_get_type(m);
	/* A reply saying that we are not connected is no sign of a living session, so it does not push
	   the deadline out. */
	if ((c->flags & DGCP2_CLIENT_FLAG_KEEPALIVES) && type != DGCP2_STATUS_NOT_CONNECTED) {
		aud_log(log, AUD_LOG_DEBUG, "%s: Got a server message, updating keepalives...\n", "dgcp2_client_process");
		note_received(c);
	}
	/* Events answer no request and are not matched by seqnum. They are dropped in every state but
	   connected. */
	if (type == DGCP2_TYPE_EVENT) {
		if (c->state == DGCP2_STATE_CONNECTED)
			notify(c, DGCP2_EVENT_MESSAGE, NULL, m, AUD_SUCCESS);
		return;
	}
	uint16_t seq = dgcp2_header_get_seqnum(m);
	for (unsigned i = 0; i < c->slot_count; i++) {
		dgcp2_request *r = c->slots[i];
		if (r->active && dgcp2_header_get_seqnum(&r->message) == seq) {
			handle_response(c, r, m);
			return;
		}
	}
	/* Keepalives use no slot, so their answer is recognised by the seqnum left in the keepalive
	   holder. */
	if ((c->flags & DGCP2_CLIENT_FLAG_KEEPALIVES) && dgcp2_header_get_seqnum(&c->keepalive) == seq &&
	    dgcp2_header_get_opcode(m) == DGCP2_OPCODE_NULL) {
		aud_log(log, AUD_LOG_VERBOSE, "%s: Got a keepalive response\n", "dgcp2_client_process");
		return;
	}
	aud_log(log, AUD_LOG_INFO, "%s: No active request for non-event message with seqnum 0x%04x: ignoring message\n",
	        "dgcp2_client_process", seq);
}

/* Finds the earlier deadline. Last received at 100 s with a timeout of 15 gives 115; last sent at
   103 s with an interval of 5 gives 108, so a connected client wakes at 108. While connecting no
   keepalives are sent, and the result is 115. */
static void compute_next_timeout(dgcp2_client *c, aud_utime *out)
{
	aud_mtime recv_deadline, send_deadline;
	aud_mtime_add(&recv_deadline, &c->last_recv, &c->recv_timeout);
	aud_mtime_add(&send_deadline, &c->last_send, &c->send_interval);
	const aud_mtime *first = &recv_deadline;
	if (c->state == DGCP2_STATE_CONNECTED && aud_mtime_compare(&send_deadline, &recv_deadline) < 0)
		first = &send_deadline;
	aud_mtime_to_wall(out, first);
}

/* Reads until the socket has nothing more to give. In the polling form the caller must come back
   by *next_timeout even if no data arrives; zero there means that no deadline was set. */
aud_error dgcp2_client_process(dgcp2_client *c, aud_utime *next_timeout)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	aud_logger *log = logger_of(c);
	if (next_timeout)
		next_timeout->tv_sec = next_timeout->tv_usec = 0;
	/* Bounded: a flood of datagrams cannot keep the caller here for ever. */
	for (int round = 0; round < 256; round++) {
		aud_log(log, AUD_LOG_VERBOSE, "%s: starting\n", "dgcp2_client_process");
		/* Looked at in every round, because a handler called from dispatch may have closed the
		   client. */
		if (!aud_socket_is_valid(c->socket))
			return AUD_ERR_INVALIDSTATE;
		/* The receive call takes the room and returns the datagram's size in the same variable, so
		   it is set anew each round. */
		size_t size = sizeof c->recv.msg;
		aud_sockaddr from;
		aud_sockaddr_clear(&from);
		aud_error r = (c->flags & DGCP2_CLIENT_FLAG_SERVER_ADDRESS)
		                  ? aud_socket_recvfrom(c->socket, c->recv.msg, &size, &from)
		                  : aud_socket_recv(c->socket, c->recv.msg, &size);
		/* An empty socket is the normal way out. The keepalive check waits until here so that
		   datagrams already queued can first refresh last_recv, and a caller that polls late does
		   not lose a live session. */
		if (r == AUD_ERR_TIMEDOUT || r == AUD_ERR_TRYAGAIN) {
			aud_log(log, AUD_LOG_VERBOSE, "%s: timed out\n", "dgcp2_client_process");
			if (!c->use_event_loop && (c->flags & DGCP2_CLIENT_FLAG_KEEPALIVES) &&
			    (c->state == DGCP2_STATE_CONNECTED || c->state == DGCP2_STATE_CONNECTING)) {
				dgcp2_client_check_keepalives(c);
				/* The check may have just ended the session, and then there is no deadline to
				   report. */
				if (next_timeout && c->state != DGCP2_STATE_NOT_CONNECTED)
					*next_timeout = c->next_timeout;
			}
			return AUD_SUCCESS;
		}
		/* On a datagram socket this tells that an earlier send found nobody listening. The session
		   ends, and the handler gets AUD_ERR_CONNRESET for both codes. */
		if (r == AUD_ERR_CONNRESET || r == AUD_ERR_CONNREFUSED) {
			aud_log(log, AUD_LOG_ERROR, "%s: error recving (CONNRESET): disconnecting\n", "dgcp2_client_process");
			c->state = DGCP2_STATE_NOT_CONNECTED;
			for (unsigned i = 0; i < c->slot_count; i++)
				dgcp2_request_release(c->slots[i]);
			notify(c, DGCP2_EVENT_STATE, NULL, NULL, AUD_ERR_CONNRESET);
			return AUD_ERR_CONNRESET;
		}
		if (r != AUD_SUCCESS) {
			char text[AUD_ERROR_FORMAT_SIZE];
			aud_log(log, AUD_LOG_ERROR, "%s: error recving: %s\n", "dgcp2_client_process",
			        aud_error_format(r, text, sizeof text));
			return r;
		}
		char src[64] = "";
		if (c->flags & DGCP2_CLIENT_FLAG_SERVER_ADDRESS)
			aud_sockaddr_to_string(&from, src, sizeof src);
		aud_log(log, AUD_LOG_VERBOSE, "%s: read a message (size=%u source=%s\n", "dgcp2_client_process",
		        (unsigned)size, src);
		/* An unconnected socket takes datagrams from any sender, so those from elsewhere are
		   dropped before they can refresh the keepalives or match a request. */
		if ((c->flags & DGCP2_CLIENT_FLAG_SERVER_ADDRESS) && !aud_sockaddr_equal(&from, &c->server)) {
			char server[64];
			aud_log(log, AUD_LOG_WARNING, "%s: not from server (server=%s address=%s)\n", "dgcp2_client_process",
			        aud_sockaddr_to_string(&c->server, server, sizeof server), src);
			continue;
		}
		dispatch(c, size);
	}
	return AUD_SUCCESS;
}

/* The polling counterpart of the two timer callbacks. It does nothing while the client sleeps or
   when there is no session to watch. */
aud_error dgcp2_client_check_keepalives(dgcp2_client *c)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	if (c->sleeping || !(c->flags & DGCP2_CLIENT_FLAG_KEEPALIVES))
		return AUD_SUCCESS;
	if (c->state != DGCP2_STATE_CONNECTED && c->state != DGCP2_STATE_CONNECTING)
		return AUD_SUCCESS;
	aud_mtime now, deadline;
	aud_mtime_now(&now);
	aud_mtime_add(&deadline, &c->last_recv, &c->recv_timeout);
	/* The receive deadline is tested first, so a server given up for lost is sent no further
	   keepalive. Reaching the deadline exactly already counts. */
	if (aud_mtime_compare(&now, &deadline) >= 0) {
		server_vanished(c);
		return AUD_SUCCESS;
	}
	/* Keepalives belong to a session: none while the Connect waits. */
	aud_mtime_add(&deadline, &c->last_send, &c->send_interval);
	if (c->state == DGCP2_STATE_CONNECTED && aud_mtime_compare(&now, &deadline) >= 0) {
		aud_error r = dgcp2_client_send_message(c, &c->keepalive);
		aud_log(logger_of(c), AUD_LOG_INFO, "%s: keepalive interval has expired, sending keepalive (seqnum=0x%04x)!\n",
		        "dgcp2_client_check_keepalives", dgcp2_header_get_seqnum(&c->keepalive));
		/* Set even if the send failed, so that the next try waits a full interval. */
		c->last_send = now;
		if (r != AUD_SUCCESS && r != AUD_ERR_CONNRESET)
			return r;
	}
	compute_next_timeout(c, &c->next_timeout);
	return AUD_SUCCESS;
}

static void send_timer_fired(int flag, aud_timer *timer)
{
	dgcp2_client *c = aud_timer_get_user_data(timer);
	/* Between sessions the ticks are ignored and the timer itself is left alone, so keepalives
	   resume once the client is connected. */
	if (flag || !c || c->state != DGCP2_STATE_CONNECTED)
		return;
	aud_log(logger_of(c), AUD_LOG_DEBUG, "%s: keepalive interval has expired, sending keepalive!\n", "dgcp2_client");
	dgcp2_client_send_message(c, &c->keepalive);
}

static void recv_timer_fired(int flag, aud_timer *timer)
{
	dgcp2_client *c = aud_timer_get_user_data(timer);
	if (flag || !c)
		return;
	aud_logger *log = logger_of(c);
	aud_log(log, AUD_LOG_INFO, "%s: starting.\n", "dgcp2_client_recv_timer");
	if (c->state != DGCP2_STATE_CONNECTED && c->state != DGCP2_STATE_CONNECTING)
		return;
	aud_mtime now;
	aud_mtime_now(&now);
	/* How far past its due time the timer fired. If the whole process was held up, the silence
	   says nothing about the server. */
	aud_utime late = aud_mtime_until(&c->recv_due, &now);
	const char *why = NULL;
	if (c->sleeping)
		why = "%s: keepalive timer fired wile sleeping, rescheduling. Not disconnecting.\n";
	else if (late.tv_sec > 5)
		why = "%s: keepalive timer was excessively delayed and therefore unreliable. Not disconnecting.\n";
	/* The delay is compared in whole seconds: 5.9 s late still ends the session, while 6 s late
	   starts the wait again. */
	if (why) {
		aud_log(log, AUD_LOG_ERROR, why, "dgcp2_client_recv_timer");
		/* If the timer cannot be restarted nothing would watch the server any more, so the code
		   falls through and ends the session. */
		aud_error r = restart_recv_timer(c);
		if (r == AUD_SUCCESS)
			return;
		char text[AUD_ERROR_FORMAT_SIZE];
		aud_log(log, AUD_LOG_ERROR, "%s: error resetting keepalive, disconnecting: %s\n", "dgcp2_client_recv_timer",
		        aud_error_format(r, text, sizeof text));
	}
	server_vanished(c);
}

static void socket_readable(int flag, aud_socket s, int set, void *context)
{
	(void)s;
	(void)set;
	/* No deadline is asked for, since the timers keep track of it in this form. The result is
	   dropped; session changes reach the user through the event handler. */
	if (!flag && context)
		dgcp2_client_process(context, NULL);
}

void dgcp2_client_set_sleeping(dgcp2_client *c, int sleeping)
{
	/* Both sides are reduced to 0 or 1, so repeating a state, even with another nonzero value,
	   does nothing. */
	if (!c || !!sleeping == c->sleeping)
		return;
	c->sleeping = !!sleeping;
	aud_logger *log = logger_of(c);
	aud_log(log, AUD_LOG_INFO, "%s: client is now %s\n", "dgcp2_client_set_sleeping",
	        c->sleeping ? "sleeping" : "awake");
	if (c->sleeping || !(c->flags & DGCP2_CLIENT_FLAG_KEEPALIVES))
		return;
	/* The silence during sleep must not count against the server, so the wait starts again on
	   waking: through last_recv for the polling form and through the timer for the event loop. */
	aud_mtime_now(&c->last_recv);
	if (c->recv_timer) {
		aud_error r = restart_recv_timer(c);
		if (r == AUD_SUCCESS)
			aud_log(log, AUD_LOG_INFO, "%s: pushed recv timer out!\n", "dgcp2_client_set_sleeping");
		else
			aud_log(log, AUD_LOG_ERROR, "%s: error pushing recv timer: 0x%04x!\n", "dgcp2_client_set_sleeping",
			        (unsigned)r);
	} else {
		aud_log(log, AUD_LOG_DEBUG, "%s: didn't push recv timer (no events or no timer)!\n",
		        "dgcp2_client_set_sleeping");
	}
}

/* Takes the client off the loop and forgets the socket without closing it or sending a Disconnect,
   so both remain the caller's task. */
void dgcp2_client_close(dgcp2_client *c)
{
	if (!c)
		return;
	aud_event_loop *loop = loop_of(c);
	/* Must come before c->socket is reset below, as the loop finds the entry by the socket. */
	if (loop && c->socket_registered)
		aud_event_loop_remove_socket(loop, c->socket, AUD_EVENT_SET_READ);
	c->socket_registered = 0;
	if (c->send_timer)
		aud_timer_delete(c->send_timer);
	if (c->recv_timer)
		aud_timer_delete(c->recv_timer);
	/* Cleared so that a second close, or dgcp2_client_free after a close, does not delete the
	   timers twice. */
	c->send_timer = c->recv_timer = NULL;
	c->socket = AUD_SOCKET_INVALID;
	c->next_seqnum = 0;
}

void dgcp2_client_free(dgcp2_client *c)
{
	if (!c)
		return;
	/* Comes first because the loop and the timers hold c as their context and could otherwise call
	   back into freed memory. */
	dgcp2_client_close(c);
	free_slots(c);
	free(c);
}

int dgcp2_client_get_state(const dgcp2_client *c) { return c ? c->state : DGCP2_STATE_NOT_CONNECTED; }
void *dgcp2_client_get_user_data(const dgcp2_client *c) { return c ? c->user_data : NULL; }
int dgcp2_client_is_sleeping(const dgcp2_client *c) { return c ? c->sleeping : 0; }
unsigned dgcp2_client_get_slot_count(const dgcp2_client *c) { return c ? c->slot_count : 0; }
unsigned dgcp2_client_get_active_count(const dgcp2_client *c) { return c ? c->active_count : 0; }
dgcp2_event_fn dgcp2_client_get_event_handler(const dgcp2_client *c) { return c ? c->handler : NULL; }
uint16_t dgcp2_client_get_next_seqnum(const dgcp2_client *c) { return c ? c->next_seqnum : 0; }

void dgcp2_client_set_next_seqnum(dgcp2_client *c, uint16_t seqnum)
{
	if (c)
		c->next_seqnum = seqnum;
}

/* Gives the deadline found by the last keepalive check; it is not worked out anew. Zero is
   returned in the event-loop form and without keepalives. */
aud_utime dgcp2_client_get_next_timeout(const dgcp2_client *c)
{
	aud_utime none = {0, 0};
	if (!c || c->use_event_loop || !(c->flags & DGCP2_CLIENT_FLAG_KEEPALIVES))
		return none;
	return c->next_timeout;
}
