/* AES67 stream announcements: SAP header checks and the SDP reader.
 *
 * The description is read line by line against a fixed order of line types;
 * only what an AES67 receiver needs is kept. Oddities that do not stop a
 * stream from being described (unknown attributes, a second media section,
 * over-long texts, repeated single-use lines) are passed over, so that one
 * sender's extras never hide its session. Every read stays inside the
 * length the caller gives. */
#define _GNU_SOURCE
#include "aes67_sdp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "aud_util.h"

/* ---- SAP header ---- */

aud_error sap_header_read(const uint8_t *packet, size_t len, db_sap_header *header)
{
	if (!packet || !header)
		return AUD_ERR_INVALIDPARAMETER;
	if (len < DB_SAP_HEADER_SIZE)
		return AUD_ERR_INVALIDDATA;
	header->flags = packet[0];
	header->auth_length = packet[1];
	header->message_id_hash = (uint16_t)((packet[2] << 8) | packet[3]);
	memcpy(header->source, packet + 4, 4);
	return AUD_SUCCESS;
}

aud_error sap_header_check(const uint8_t *packet, size_t len)
{
	if (!packet)
		return AUD_ERR_INVALIDPARAMETER;
	if (len <= DB_SAP_HEADER_SIZE)
		return AUD_ERR_NODATA;
	db_sap_header h = { 0, 0, 0, { 0, 0, 0, 0 } };
	sap_header_read(packet, len, &h);
	if ((h.flags >> 5) != 1 || (h.flags & 0x3) != 0)
		return AUD_ERR_NOTSUPPORTED;
	static const uint8_t zero[4];
	if (h.message_id_hash == 0 || memcmp(h.source, zero, 4) == 0)
		return AUD_ERR_INVALIDDATA;
	/* Authentication data, the payload type and at least one byte of text. */
	const size_t type_at = DB_SAP_HEADER_SIZE + 4u * h.auth_length;
	if (len < type_at + DB_SAP_PAYLOAD_TYPE_SIZE + 1)
		return AUD_ERR_INVALIDDATA;
	if (memcmp(packet + type_at, DB_SAP_PAYLOAD_TYPE, DB_SAP_PAYLOAD_TYPE_SIZE) != 0)
		return AUD_ERR_INVALIDDATA;
	return AUD_SUCCESS;
}

void sap_header_to_record(const db_sap_header *header, db_sap_session *session)
{
	if (!header || !session)
		return;
	session->message_type = (header->flags & 0x4) ? DB_SAP_MESSAGE_DELETION : DB_SAP_MESSAGE_ANNOUNCEMENT;
	session->message_id_hash = header->message_id_hash;
	memcpy(session->source, header->source, 4);
}

/* ---- small readers ---- */

/* Internal result of the origin and connection lines for an address family
 * other than IPv4: such a session cannot be followed, so the whole
 * description is refused (reported as NOTSUPPORTED). */
#define SDP_ERR_FAMILY AUD_ERR_AFNOSUPPORT

#define SDP_MAX_TOKENS 10

static int is_digit(char c)
{
	return c >= '0' && c <= '9';
}

/* Reads decimal digits at *p (at least one) up to max; advances *p. */
static int read_number(const char **p, uint32_t max, uint32_t *out)
{
	const char *s = *p;
	uint64_t v = 0;
	if (!is_digit(*s))
		return 0;
	while (is_digit(*s)) {
		v = v * 10u + (uint64_t)(*s - '0');
		if (v > max)
			return 0;
		s++;
	}
	*p = s;
	*out = (uint32_t)v;
	return 1;
}

/* The whole text is one decimal number up to max. */
static int read_whole_number(const char *s, uint32_t max, uint32_t *out)
{
	return read_number(&s, max, out) && *s == '\0';
}

/* The whole text is a decimal 64-bit number. */
static int read_whole_u64(const char *s, uint64_t *out)
{
	if (!is_digit(*s))
		return 0;
	char *end = NULL;
	errno = 0;
	unsigned long long v = aud_strtoull(s, &end, 10);
	if (errno == ERANGE || !end || *end != '\0')
		return 0;
	*out = v;
	return 1;
}

static int read_ipv4(const char *s, uint8_t out[4])
{
	struct in_addr a;
	if (inet_pton(AF_INET, s, &a) != 1)
		return 0;
	memcpy(out, &a.s_addr, 4);
	return 1;
}

/* Copies at most size - 1 characters and terminates; 1 when the text was cut. */
static int copy_text(char *dst, size_t size, const char *src)
{
	size_t n = strlen(src);
	int cut = n >= size;
	if (cut)
		n = size - 1;
	memcpy(dst, src, n);
	dst[n] = '\0';
	return cut;
}

/* A line value goes to a work buffer before it is cut into tokens. */
typedef struct sdp_work {
	char text[DB_SDP_LINE_MAX + 1];
	char *tokens[SDP_MAX_TOKENS];
	int count;
} sdp_work;

/* TRUNCATED when the value does not fit the work buffer. */
static aud_error work_load(sdp_work *w, const char *value)
{
	if (strlen(value) > DB_SDP_LINE_MAX)
		return AUD_ERR_TRUNCATED;
	strcpy(w->text, value);
	w->count = 0;
	return AUD_SUCCESS;
}

/* Splits the work buffer (from start) at white space into at most
 * SDP_MAX_TOKENS tokens. */
static void work_tokens(sdp_work *w, char *start)
{
	char *s = start;
	w->count = 0;
	while (*s && w->count < SDP_MAX_TOKENS) {
		while (*s == ' ' || *s == '\t')
			s++;
		if (!*s)
			break;
		w->tokens[w->count++] = s;
		while (*s && *s != ' ' && *s != '\t')
			s++;
		if (*s)
			*s++ = '\0';
	}
}

/* Splits text in place at sep into at most max parts; returns the number of
 * parts, or max + 1 when there are more. */
static int split_at(char *text, char sep, char **parts, int max)
{
	int n = 0;
	char *s = text;
	for (;;) {
		if (n == max)
			return max + 1;
		parts[n++] = s;
		char *next = strchr(s, sep);
		if (!next)
			return n;
		*next = '\0';
		s = next + 1;
	}
}

/* ---- line handlers ---- */

static aud_error on_origin(db_sdp_description *d, const char *value)
{
	sdp_work w;
	aud_error e = work_load(&w, value);
	if (e)
		return e;
	work_tokens(&w, w.text);
	if (w.count != 6)
		return AUD_ERR_INVALIDDATA;
	if (strcmp(w.tokens[3], "IN") != 0)
		return AUD_ERR_NOTSUPPORTED;
	if (strcmp(w.tokens[4], "IP4") != 0)
		return SDP_ERR_FAMILY;
	uint8_t addr[4];
	uint64_t id, version;
	if (!read_ipv4(w.tokens[5], addr) || !read_whole_u64(w.tokens[1], &id) ||
	    !read_whole_u64(w.tokens[2], &version))
		return AUD_ERR_INVALIDDATA;
	d->origin_session_id = id;
	d->origin_session_version = version;
	d->origin_address_type = DB_SDP_ADDRTYPE_IPV4;
	memcpy(d->origin_address, addr, 4);
	copy_text(d->origin_username, sizeof d->origin_username, w.tokens[0]);
	d->line_flags |= DB_SDP_LINE_ORIGIN;
	return AUD_SUCCESS;
}

static aud_error on_session_name(db_sdp_description *d, const char *value)
{
	if (!*value)
		return AUD_ERR_INVALIDDATA;
	return copy_text(d->session_name, sizeof d->session_name, value) ? AUD_ERR_TRUNCATED : AUD_SUCCESS;
}

static aud_error on_session_info(db_sdp_description *d, const char *value)
{
	return copy_text(d->session_info, sizeof d->session_info, value) ? AUD_ERR_TRUNCATED : AUD_SUCCESS;
}

static aud_error on_media_title(db_sdp_description *d, const char *value)
{
	return copy_text(d->media_title, sizeof d->media_title, value) ? AUD_ERR_TRUNCATED : AUD_SUCCESS;
}

static aud_error on_connection(db_sdp_description *d, const char *value)
{
	if (d->line_flags & DB_SDP_LINE_CONNECTION)
		return AUD_ERR_ALREADY;
	sdp_work w;
	aud_error e = work_load(&w, value);
	if (e)
		return e;
	work_tokens(&w, w.text);
	if (w.count == 0)
		return AUD_ERR_INVALIDDATA;
	if (strcmp(w.tokens[0], "IN") != 0)
		return AUD_ERR_NOTSUPPORTED;
	if (w.count != 3)
		return AUD_ERR_INVALIDDATA;
	if (strcmp(w.tokens[1], "IP4") != 0)
		return SDP_ERR_FAMILY;
	char *parts[3];
	int n = split_at(w.tokens[2], '/', parts, 3);
	uint8_t addr[4];
	uint32_t ttl = 0, count = 1;
	if (n > 3 || !read_ipv4(parts[0], addr) || (n >= 2 && !read_whole_number(parts[1], 255, &ttl)) ||
	    (n == 3 && !read_whole_number(parts[2], 255, &count)))
		return AUD_ERR_INVALIDDATA;
	memcpy(d->connection_address, addr, 4);
	d->connection_ttl = (uint8_t)ttl;
	d->connection_num_addresses = (uint8_t)count;
	d->line_flags |= DB_SDP_LINE_CONNECTION;
	return AUD_SUCCESS;
}

static aud_error on_timing(db_sdp_description *d, const char *value)
{
	if (d->line_flags & DB_SDP_LINE_TIMING)
		return AUD_ERR_ALREADY;
	const char *p = value;
	while (*p == ' ' || *p == '\t')
		p++;
	uint32_t start;
	if (!read_number(&p, UINT32_MAX, &start))
		return AUD_ERR_INVALIDDATA;
	d->line_flags |= DB_SDP_LINE_TIMING;
	return AUD_SUCCESS;
}

static aud_error on_media(db_sdp_description *d, const char *value)
{
	sdp_work w;
	aud_error e = work_load(&w, value);
	if (e)
		return e;
	work_tokens(&w, w.text);
	if (w.count < 4)
		return AUD_ERR_INVALIDDATA;
	if (strcmp(w.tokens[0], "audio") != 0 || strcmp(w.tokens[2], "RTP/AVP") != 0)
		return AUD_ERR_NOTSUPPORTED;
	if (d->line_flags & DB_SDP_LINE_MEDIA)
		return AUD_ERR_ALREADY;
	char *parts[2];
	int n = split_at(w.tokens[1], '/', parts, 2);
	uint32_t port, ports = 1, pt;
	if (n > 2 || !read_whole_number(parts[0], 65535, &port) ||
	    (n == 2 && !read_whole_number(parts[1], 65535, &ports)) || !read_whole_number(w.tokens[3], 255, &pt))
		return AUD_ERR_INVALIDDATA;
	d->media_port = (uint16_t)port;
	d->media_num_ports = (uint16_t)ports;
	d->payload_type = (uint8_t)pt;
	d->line_flags |= DB_SDP_LINE_MEDIA;
	return AUD_SUCCESS;
}

static aud_error attr_keywords(db_sdp_description *d, sdp_work *w, char *rest)
{
	if (*rest != ':')
		return AUD_ERR_INVALIDDATA;
	work_tokens(w, rest + 1);
	/* The whole word: "Dan" or "DanteX" names something else. */
	for (int i = 0; i < w->count; i++)
		if (strcmp(w->tokens[i], "Dante") == 0)
			d->dante_keyword = 1;
	return AUD_SUCCESS;
}

static aud_error attr_rtpmap(db_sdp_description *d, const char *rest)
{
	if (d->attribute_flags & DB_SDP_ATTR_RTPMAP)
		return AUD_ERR_ALREADY;
	/* ":<payload type> L<bits>/<rate>/<channels>"; a map that does not name
	 * all four (another encoding, no channel count) says nothing we use. */
	const char *p = rest;
	uint32_t pt, bits, rate, channels;
	if (*p++ != ':' || !read_number(&p, UINT32_MAX, &pt))
		return AUD_SUCCESS;
	while (*p == ' ' || *p == '\t')
		p++;
	if (*p++ != 'L' || !read_number(&p, UINT32_MAX, &bits) || *p++ != '/' ||
	    !read_number(&p, UINT32_MAX, &rate) || *p++ != '/' || !read_number(&p, 65535, &channels))
		return AUD_SUCCESS;
	if (pt != d->payload_type)
		return AUD_ERR_NOTSUPPORTED;
	if (bits != 16 && bits != 24 && bits != 32)
		return AUD_ERR_NOTSUPPORTED;
	d->bits_per_sample = (uint16_t)bits;
	d->sample_rate = rate;
	d->channels = (uint16_t)channels;
	d->attribute_flags |= DB_SDP_ATTR_RTPMAP;
	return AUD_SUCCESS;
}

static aud_error attr_ptime(db_sdp_description *d, const char *rest)
{
	if (d->attribute_flags & DB_SDP_ATTR_PTIME)
		return AUD_ERR_ALREADY;
	const char *p = rest;
	uint32_t ms;
	if (*p++ != ':' || !read_number(&p, UINT32_MAX / 1000u - 1u, &ms))
		return AUD_ERR_INVALIDDATA;
	/* Milliseconds with a fraction: the digits after the point count by their
	 * place ("0.5" is 500 us, "0.25" 250 us); microseconds end the precision. */
	uint32_t us = 0, scale = 100;
	if (*p == '.') {
		for (p++; is_digit(*p) && scale > 0; p++, scale /= 10)
			us += (uint32_t)(*p - '0') * scale;
	}
	d->packet_time_us = ms * 1000u + us;
	d->attribute_flags |= DB_SDP_ATTR_PTIME;
	return AUD_SUCCESS;
}

static int read_clock_identity(const char *s, uint8_t out[8])
{
	/* Eight hexadecimal pairs joined by '-': 23 characters. */
	if (strlen(s) != 23)
		return 0;
	for (int i = 0; i < 8; i++) {
		const char *b = s + 3 * i;
		int hi = aud_hex_digit_value_signed(b[0]);
		int lo = aud_hex_digit_value_signed(b[1]);
		if (hi < 0 || lo < 0 || (i < 7 && b[2] != '-'))
			return 0;
		out[i] = (uint8_t)(hi << 4 | lo);
	}
	return 1;
}

static aud_error attr_refclk(db_sdp_description *d, char *rest)
{
	if (d->attribute_flags & DB_SDP_ATTR_REFCLK)
		return AUD_ERR_ALREADY;
	char *parts[3];
	int n = split_at(rest, ':', parts, 3);
	if (strcmp(parts[0], "IEEE1588-2008") != 0)
		return AUD_ERR_NOTSUPPORTED;
	uint8_t id[8];
	if (n < 2 || !read_clock_identity(parts[1], id))
		return AUD_ERR_INVALIDDATA;
	if (id[3] != 0xFF || id[4] != 0xFE)
		return AUD_ERR_NOTSUPPORTED;
	d->ptp_grandmaster[0] = id[0];
	d->ptp_grandmaster[1] = id[1];
	d->ptp_grandmaster[2] = id[2];
	d->ptp_grandmaster[3] = id[5];
	d->ptp_grandmaster[4] = id[6];
	d->ptp_grandmaster[5] = id[7];
	d->ptp_domain[0] = '\0';
	if (n >= 3) {
		/* A fourth ':' part stays in the domain text. */
		const char *domain = parts[2];
		if (n > 3)
			parts[2][strlen(parts[2])] = ':';
		if (strncmp(domain, "domain-nmbr=", 12) == 0 || strncmp(domain, "domain-name=", 12) == 0)
			domain += 12;
		copy_text(d->ptp_domain, sizeof d->ptp_domain, domain);
	}
	d->attribute_flags |= DB_SDP_ATTR_REFCLK;
	return AUD_SUCCESS;
}

static aud_error attr_mediaclk(db_sdp_description *d, const char *rest)
{
	if (d->attribute_flags & DB_SDP_ATTR_MEDIACLK)
		return AUD_ERR_ALREADY;
	const char *p = rest;
	uint32_t offset;
	if (strncmp(p, ":direct=", 8) != 0)
		return AUD_ERR_INVALIDDATA;
	p += 8;
	if (!read_number(&p, UINT32_MAX, &offset))
		return AUD_ERR_INVALIDDATA;
	d->media_clock_offset = offset;
	d->attribute_flags |= DB_SDP_ATTR_MEDIACLK;
	return AUD_SUCCESS;
}

static aud_error on_attribute(db_sdp_description *d, const char *value)
{
	sdp_work w;
	aud_error e = work_load(&w, value);
	if (e)
		return e;
	char *a = w.text;
	if (strncmp(a, "keywds", 6) == 0)
		return attr_keywords(d, &w, a + 6);
	if (strncmp(a, "rtpmap", 6) == 0)
		return attr_rtpmap(d, a + 6);
	if (strcmp(a, "sendonly") == 0) {
		d->direction = DB_SDP_DIRECTION_SENDONLY;
		return AUD_SUCCESS;
	}
	if (strcmp(a, "recvonly") == 0) {
		d->direction = DB_SDP_DIRECTION_RECVONLY;
		return AUD_SUCCESS;
	}
	if (strcmp(a, "sendrecv") == 0) {
		d->direction = DB_SDP_DIRECTION_SENDRECV;
		return AUD_SUCCESS;
	}
	if (strncmp(a, "ptime", 5) == 0)
		return attr_ptime(d, a + 5);
	if (strncmp(a, "ts-refclk:ptp=", 14) == 0)
		return attr_refclk(d, a + 14);
	if (strncmp(a, "mediaclk", 8) == 0)
		return attr_mediaclk(d, a + 8);
	return AUD_ERR_NOTSUPPORTED;
}

/* ---- line order ---- */

enum {
	ROW_REQUIRED = 0x2,
	ROW_REPEAT = 0x4,
	ROW_GROUP = 0x8,
	ROW_MEMBER = 0x10
};

typedef aud_error (*sdp_handler)(db_sdp_description *d, const char *value);

typedef struct sdp_row {
	char type;
	const char *name;
	sdp_handler handler;
	uint32_t flags;
} sdp_row;

static const sdp_row k_rows[] = {
	{ 'v', "version", NULL, ROW_REQUIRED },
	{ 'o', "origin", on_origin, ROW_REQUIRED },
	{ 'c', "connection", on_connection, 0 },
	{ 's', "session name", on_session_name, ROW_REQUIRED },
	{ 'i', "session info", on_session_info, 0 },
	{ 'u', "uri", NULL, 0 },
	{ 'e', "e-mail", NULL, 0 },
	{ 'p', "phone", NULL, 0 },
	{ 'c', "connection", on_connection, ROW_REPEAT },
	{ 'b', "bandwidth", NULL, ROW_REPEAT },
	{ 't', "time", on_timing, ROW_REQUIRED | ROW_REPEAT | ROW_GROUP },
	{ 'r', "repeat", NULL, ROW_REPEAT | ROW_MEMBER },
	{ 'z', "time zone", NULL, 0 },
	{ 'k', "encryption key", NULL, 0 },
	{ 'a', "attribute", on_attribute, ROW_REPEAT },
	{ 'm', "media", on_media, ROW_REPEAT | ROW_GROUP },
	{ 'i', "title", on_media_title, ROW_MEMBER },
	{ 'c', "connection", on_connection, ROW_REPEAT | ROW_MEMBER },
	{ 'b', "bandwidth", NULL, ROW_REPEAT | ROW_MEMBER },
	{ 'k', "encryption key", NULL, ROW_MEMBER },
	{ 'a', "attribute", on_attribute, ROW_REPEAT | ROW_MEMBER },
};
#define ROW_COUNT ((int)(sizeof k_rows / sizeof k_rows[0]))

typedef struct sdp_walk {
	int current;       /* row of the previous line */
	int group;         /* start row of the open group, -1 when none */
	int group_end;     /* its last member row */
	uint32_t matched;  /* one bit per row */
} sdp_walk;

#define WALK_END (-1)
#define WALK_MISSING (-2)

/* The row of the next line of type t, WALK_END when the table runs out or
 * WALK_MISSING when a required row would be passed over unmatched. */
static int walk_find(sdp_walk *w, char t)
{
	int r = (k_rows[w->current].flags & ROW_REPEAT) ? w->current : w->current + 1;
	int returned = 0;
	for (;;) {
		if (w->group >= 0 && r > w->group_end) {
			/* Leaving the group's members: another instance may follow. */
			if (!returned) {
				returned = 1;
				if (k_rows[w->group].type == t)
					return w->group;
			}
			r = w->group_end + 1;
			w->group = -1;
		}
		if (r >= ROW_COUNT)
			return WALK_END;
		const sdp_row *row = &k_rows[r];
		if (row->flags & ROW_MEMBER) {
			if (row->type == t && w->group >= 0 && r > w->group && r <= w->group_end)
				return r;
		} else if (row->type == t) {
			return r;
		} else if ((row->flags & ROW_REQUIRED) && !(w->matched & (1u << r))) {
			return WALK_MISSING;
		}
		r++;
	}
}

static int group_end_of(int start)
{
	int r = start + 1;
	while (r < ROW_COUNT && (k_rows[r].flags & ROW_MEMBER))
		r++;
	return r - 1;
}

static int is_letter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/* Cuts the next line off the text: NODATA at the end of the text,
 * INVALIDDATA for a line without "<letter>=" or without its line end. */
static aud_error next_line(char *text, size_t len, size_t *pos, char *type, const char **value)
{
	size_t p = *pos;
	if (p >= len)
		return AUD_ERR_NODATA;
	if (len - p < 2 || !is_letter(text[p]) || text[p + 1] != '=')
		return AUD_ERR_INVALIDDATA;
	size_t e = p + 2;
	while (e < len && text[e] != '\r' && text[e] != '\n')
		e++;
	if (e >= len)
		return AUD_ERR_INVALIDDATA;
	text[e] = '\0';
	*type = text[p];
	*value = text + p + 2;
	e++;
	while (e < len && (text[e] == '\r' || text[e] == '\n'))
		e++;
	*pos = e;
	return AUD_SUCCESS;
}

static int tolerated(aud_error e)
{
	return e == AUD_ERR_TRUNCATED || e == AUD_ERR_NOTSUPPORTED || e == AUD_ERR_ALREADY;
}

aud_error sdp_parse(db_sap_session *session, char *text, size_t len)
{
	if (!session || !text)
		return AUD_ERR_INVALIDPARAMETER;
	db_sdp_description *d = &session->sdp;
	memset(d, 0, sizeof *d);
	d->connection_num_addresses = 1;
	d->media_num_ports = 1;

	size_t pos = 0;
	char type;
	const char *value;
	aud_error e = next_line(text, len, &pos, &type, &value);
	if (e)
		return AUD_ERR_INVALIDDATA;
	uint32_t version;
	if (type != 'v' || !read_whole_number(value, UINT32_MAX, &version))
		return AUD_ERR_INVALIDDATA;
	if (version != 0)
		return AUD_ERR_NOTSUPPORTED;

	sdp_walk w = { 0, -1, -1, 1u };
	int skip_group = 0;
	for (;;) {
		e = next_line(text, len, &pos, &type, &value);
		if (e == AUD_ERR_NODATA)
			break;
		if (e)
			return e;
		int r = walk_find(&w, type);
		if (r == WALK_END)
			break;
		if (r == WALK_MISSING)
			return AUD_ERR_INVALIDDATA;
		const sdp_row *row = &k_rows[r];
		w.current = r;
		w.matched |= 1u << r;
		if (row->flags & ROW_GROUP) {
			w.group = r;
			w.group_end = group_end_of(r);
			skip_group = 0;
		}
		if (!row->handler || ((row->flags & ROW_MEMBER) && skip_group))
			continue;
		e = row->handler(d, value);
		if (e == AUD_SUCCESS)
			continue;
		if (!tolerated(e))
			return e == SDP_ERR_FAMILY ? AUD_ERR_NOTSUPPORTED : e;
		/* An unsupported or second media section goes with its attributes. */
		if (row->flags & ROW_GROUP)
			skip_group = 1;
	}
	/* Every description names its origin, session and time; the origin is the
	 * session's identity, so one that could not be read leaves nothing to
	 * follow. */
	for (int r = 0; r < ROW_COUNT; r++)
		if ((k_rows[r].flags & ROW_REQUIRED) && !(w.matched & (1u << r)))
			return AUD_ERR_INVALIDDATA;
	if (!(d->line_flags & DB_SDP_LINE_ORIGIN))
		return AUD_ERR_NOTSUPPORTED;
	return AUD_SUCCESS;
}

aud_error get_sdp_parsed_structure(uint8_t *packet, size_t len, db_sap_session *session)
{
	if (!packet || !session)
		return AUD_ERR_INVALIDPARAMETER;
	if (sap_header_check(packet, len) != AUD_SUCCESS) {
		printf("%s : sanity check error\n", __func__);
		return AUD_ERR_INVALIDDATA;
	}
	db_sap_header h = { 0, 0, 0, { 0, 0, 0, 0 } };
	if (sap_header_read(packet, len, &h) != AUD_SUCCESS)
		return AUD_ERR_INVALIDDATA;
	memset(session, 0, sizeof *session);
	sap_header_to_record(&h, session);
	const size_t text_at = DB_SAP_HEADER_SIZE + 4u * h.auth_length + DB_SAP_PAYLOAD_TYPE_SIZE;
	if (sdp_parse(session, (char *)packet + text_at, len - text_at) != AUD_SUCCESS)
		return AUD_ERR_NOTSUPPORTED;
	return AUD_SUCCESS;
}

int db_sap_session_same(const db_sap_session *a, const db_sap_session *b)
{
	return a && b && a->sdp.origin_session_id == b->sdp.origin_session_id &&
	       memcmp(a->sdp.origin_address, b->sdp.origin_address, 4) == 0;
}
