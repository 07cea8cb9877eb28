/*
 * Converts between text and checked values (tokens, identifiers, names, versions, hexadecimal,
 * EUIs, integers) and keeps a growing text buffer. The conversions share no state: they work on
 * the caller's buffers, whose sizes they mostly cannot check, and the EUI and identifier functions
 * are built on the hexadecimal ones. The text buffer is a list of chunks whose used counts add up
 * to its length. Appending and inserting add or split chunks, and aud_strbuf_get_string joins them
 * into one when a plain C string is wanted.
 */
#define _GNU_SOURCE
/* Shared text, identifier, name, hexadecimal and buffer facilities. */
#include "aud_util.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* ---- Texts ---- */

size_t aud_str_join(char *buf, size_t size, ...)
{
	/* Appends to the text already in buf and returns the length the whole result would have had,
	   so a return of size or more means it was cut. With size 8, "abc" joined with "defgh" leaves
	   "abcdefg" and returns 8. The arguments must end with a null char pointer, which stops the
	   loop. */
	va_list ap;
	size_t used, total;
	const char *t;
	if (!buf || size == 0)
		return 0;
	used = strnlen(buf, size);
	/* A buffer that is already full, or has no terminator within size, is left as it is and gives
	   0. */
	if (used >= size - 1)
		return 0;
	total = used;
	va_start(ap, size);
	while ((t = va_arg(ap, const char *)) != NULL) {
		size_t n = strlen(t);
		if (used < size - 1) {
			size_t room = size - 1 - used;
			size_t take = n < room ? n : room;
			memcpy(buf + used, t, take);
			used += take;
		}
		/* Counted even after the room has run out, so that the caller learns the full length. */
		total += n;
	}
	va_end(ap);
	buf[used] = '\0';
	return total;
}

int aud_str_is_empty(const char *s) { return !s || !*s; }
int aud_str_is_set(const char *s) { return s && *s; }

size_t aud_str_count_spaces(const char *s, size_t len)
{
	size_t i, n = 0;
	if (!s)
		return 0;
	for (i = 0; i < len && s[i]; i++)
		if (s[i] == ' ')
			n++;
	return n;
}

/* Returns the text after the prefix, or NULL when s does not start with it. An empty prefix
   matches and returns s itself. */
const char *aud_str_skip_prefix(const char *s, const char *prefix)
{
	size_t n;
	if (!s || !prefix)
		return NULL;
	n = strlen(prefix);
	return strncmp(s, prefix, n) == 0 ? s + n : NULL;
}

const char *aud_str_skip_space(const char *s)
{
	if (!s)
		return NULL;
	while (*s && isspace((unsigned char)*s))
		s++;
	return s;
}

const char *aud_str_skip_nonspace(const char *s)
{
	if (!s)
		return NULL;
	while (*s && !isspace((unsigned char)*s))
		s++;
	return s;
}

const char *aud_str_skip_while(const char *s, int (*pred)(int))
{
	if (!s || !pred)
		return s;
	while (*s && pred((unsigned char)*s))
		s++;
	return s;
}

/* Null, empty and blank text all give '\0', which is what aud_str_is_blank relies on. */
char aud_str_first_char(const char *s)
{
	s = aud_str_skip_space(s);
	return s ? *s : '\0';
}

int aud_str_is_blank(const char *s) { return aud_str_first_char(s) == '\0'; }

void aud_str_trim_end(char *s, int (*pred)(int))
{
	size_t n;
	if (!s || !pred)
		return;
	n = strlen(s);
	while (n > 0 && pred((unsigned char)s[n - 1]))
		n--;
	s[n] = '\0';
}

/* Cuts the token out of s in place, so s must be writable. Feeding rest back in walks the words:
   "a b" gives "a", then "b" with rest at the final terminator, then NULL. */
char *aud_str_next_token(char *s, char **rest)
{
	char *start, *end;
	if (rest)
		*rest = NULL;
	if (!s)
		return NULL;
	start = (char *)aud_str_skip_space(s);
	if (!*start)
		return NULL;
	end = (char *)aud_str_skip_nonspace(start);
	if (*end) {
		*end = '\0';
		end++;
	}
	if (rest)
		*rest = end;
	return start;
}

/* Ends the current line in place and returns the start of the next. NULL means no line end was
   found; a line end at the very end of the text gives an empty string instead. */
char *aud_str_next_line(char *s)
{
	char *p;
	if (!s)
		return NULL;
	p = s + strcspn(s, "\r\n");
	if (!*p)
		return NULL;
	/* A CR and LF pair in either order is one line end, while "\n\n" is two, so empty lines are
	   kept. */
	if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
		p[0] = '\0';
		return p + 2;
	}
	p[0] = '\0';
	return p + 1;
}

/* Returns the index of the entry, -1 for no match, or -2 when s abbreviates more than one entry.
   The table ends with a null pointer. */
static int table_find(const char *s, const char *const *table, int nocase)
{
	int i, found = -1;
	size_t n;
	if (!s || !table)
		return -1;
	n = strlen(s);
	/* Exact matches go first: with "one" and "on" in the table, "on" gives 1 instead of counting
	   as an ambiguous abbreviation. */
	for (i = 0; table[i]; i++) {
		if ((nocase ? strcasecmp(table[i], s) : strcmp(table[i], s)) == 0)
			return i;
	}
	for (i = 0; table[i]; i++) {
		if ((nocase ? strncasecmp(table[i], s, n) : strncmp(table[i], s, n)) == 0) {
			if (found >= 0)
				return -2;
			found = i;
		}
	}
	return found;
}

int aud_str_table_find(const char *s, const char *const *table) { return table_find(s, table, 0); }
int aud_str_table_find_nocase(const char *s, const char *const *table) { return table_find(s, table, 1); }

/* ---- Identifiers ---- */

int aud_id_char_is_valid(int c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
	       c == '_';
}

/* Reads either plain text or '_' followed by hexadecimal digits, and returns 1 on success. A len
   of 0 means the whole text. Unused trailing bytes stay zero, and a refused text leaves the
   identifier zeroed. */
int aud_id64_from_text_len(aud_id64 *id, const char *text, size_t len, unsigned flags)
{
	size_t i;
	if (!id)
		return 0;
	memset(id, 0, sizeof *id);
	if (!text)
		return 0;
	if (len == 0)
		len = strlen(text);
	else if (strnlen(text, len) != len)
		return 0; /* the length must be used up by the text itself */
	if (len == 0)
		return 0;
	/* Digits come in pairs, one pair for each byte: "_4142" gives the bytes 0x41 and 0x42. A plain
	   text can therefore not begin with '_'. */
	if (text[0] == '_') {
		size_t digits = len - 1;
		if (digits < 2 || digits > 2 * AUD_ID64_LEN || digits % 2)
			return 0;
		for (i = 0; i < digits; i += 2) {
			uint8_t hi = aud_hex_digit_value(text[1 + i]);
			uint8_t lo = aud_hex_digit_value(text[2 + i]);
			if (hi > 15 || lo > 15) {
				/* Earlier pairs may already be stored, so the identifier is cleared again. */
				memset(id, 0, sizeof *id);
				return 0;
			}
			id->data[i / 2] = (uint8_t)(hi << 4 | lo);
		}
		return 1;
	}
	if (len > AUD_ID64_LEN) {
		/* Too long a plain text is refused unless the caller asked for it to be cut to
		   AUD_ID64_LEN bytes. */
		if (!(flags & AUD_ID64_FLAG_CUT))
			return 0;
		len = AUD_ID64_LEN;
	}
	memcpy(id->data, text, len);
	return 1;
}

int aud_id64_from_text(aud_id64 *id, const char *text) { return aud_id64_from_text_len(id, text, 0, 0); }

/* Drops trailing zero bytes only; the bytes 41 00 42 followed by zeros count as 3. */
static size_t id64_used(const aud_id64 *id)
{
	size_t n = AUD_ID64_LEN;
	while (n > 0 && id->data[n - 1] == 0)
		n--;
	return n;
}

/* Writes the form that aud_id64_from_text reads back. buf needs 2 * AUD_ID64_LEN + 2 bytes for the
   '_', the digits and the terminator. */
char *aud_id64_to_hex_text(const aud_id64 *id, char *buf)
{
	size_t n, i;
	if (!buf)
		return NULL;
	if (!id) {
		buf[0] = '\0';
		return buf;
	}
	n = id64_used(id);
	buf[0] = '_';
	if (n == 0) {
		/* A zero identifier still gets one pair of digits, because the reader refuses a '_' alone.
		   The 3 includes the terminator. */
		memcpy(buf + 1, "00", 3);
		return buf;
	}
	for (i = 0; i < n; i++) {
		buf[1 + 2 * i] = aud_hex_digit_char(id->data[i] >> 4);
		buf[2 + 2 * i] = aud_hex_digit_char(id->data[i] & 0xf);
	}
	buf[1 + 2 * n] = '\0';
	return buf;
}

char *aud_id64_to_text(const aud_id64 *id, char *buf)
{
	size_t n, i;
	if (!buf)
		return NULL;
	if (!id)
		return aud_id64_to_hex_text(id, buf);
	n = id64_used(id);
	/* Plain text beginning with '_' would be read back as hexadecimal, so such an identifier is
	   written in the hexadecimal form. The same goes for one with a character outside the valid
	   set, an inner zero byte included. */
	if (n == 0 || id->data[0] == '_')
		return aud_id64_to_hex_text(id, buf);
	for (i = 0; i < n; i++)
		if (!aud_id_char_is_valid(id->data[i]))
			return aud_id64_to_hex_text(id, buf);
	memcpy(buf, id->data, n);
	buf[n] = '\0';
	return buf;
}

/* Unlike aud_id64_to_hex_text, this has a fixed width: no '_' and trailing zero bytes written out. */
char *aud_id64_to_hex(const aud_id64 *id, char *buf)
{
	if (!buf)
		return NULL;
	if (!id) {
		buf[0] = '\0';
		return buf;
	}
	aud_bytes_to_hex(id->data, AUD_ID64_LEN, buf);
	return buf;
}

char *aud_process_id_to_text(const aud_process_id *id, char *buf)
{
	if (!buf)
		return NULL;
	if (!id) {
		buf[0] = '\0';
		return buf;
	}
	aud_bytes_to_hex(id->device.data, AUD_ID64_LEN, buf);
	/* Offset 16 has to equal 2 * AUD_ID64_LEN, so that the colon overwrites the terminator left
	   after the digits. */
	snprintf(buf + 16, AUD_PROCESS_ID_TEXT_SIZE - 16, ":%d", (int)id->process);
	return buf;
}

int aud_id64_is_set(const aud_id64 *id) { return id && id64_used(id) != 0; }

/* Two null pointers do not count as equal. */
int aud_id64_equal(const aud_id64 *a, const aud_id64 *b)
{
	return a && b && memcmp(a->data, b->data, AUD_ID64_LEN) == 0;
}

int aud_process_id_equal(const aud_process_id *a, const aud_process_id *b)
{
	return a && b && aud_id64_equal(&a->device, &b->device) && a->process == b->process;
}

/* ---- Names ---- */

/* '.', '=' and '@' separate the parts of instance names and TXT strings. */
static int name_has_separator(const char *name) { return strpbrk(name, ".=@") != NULL; }

/* dst needs DR_DEVICE_NAME_SIZE bytes. Separators are not checked here, and a name that is too
   long leaves dst empty. */
aud_error dr_device_name_copy(char *dst, const char *name)
{
	size_t n;
	if (!dst)
		return AUD_ERR_INVALIDPARAMETER;
	dst[0] = '\0';
	if (!name)
		return AUD_SUCCESS;
	n = strnlen(name, DR_DEVICE_NAME_SIZE);
	if (n >= DR_DEVICE_NAME_SIZE)
		return AUD_ERR_TRUNCATED;
	memcpy(dst, name, n + 1);
	return AUD_SUCCESS;
}

aud_error aud_name_validate_copy(char *dst, const char *name)
{
	size_t n;
	if (!dst)
		return AUD_ERR_INVALIDPARAMETER;
	dst[0] = '\0';
	if (!name)
		return AUD_SUCCESS;
	if (name_has_separator(name))
		return AUD_ERR_INVALIDDATA;
	n = strnlen(name, AUD_NAME_VALIDATE_SIZE);
	/* The name is cut to fit and still reported as truncated, so dst holds usable text despite the
	   error. */
	if (n >= AUD_NAME_VALIDATE_SIZE) {
		memcpy(dst, name, AUD_NAME_VALIDATE_SIZE - 1);
		dst[AUD_NAME_VALIDATE_SIZE - 1] = '\0';
		return AUD_ERR_TRUNCATED;
	}
	memcpy(dst, name, n + 1);
	return AUD_SUCCESS;
}

/* Copies a name under the given flags. AUD_NAME_LONG raises the limit to DR_DEVICE_NAME_SIZE and
   also turns the separator check off. A refused name leaves dst as it was, unless AUD_NAME_CUT or
   AUD_NAME_CLEAR_ON_ERROR applies. */
aud_error aud_name_copy(char *dst, const char *name, unsigned flags)
{
	size_t limit = (flags & AUD_NAME_LONG) ? DR_DEVICE_NAME_SIZE : AUD_NAME_SIZE;
	size_t n;
	if (!dst)
		return AUD_ERR_INVALIDPARAMETER;
	if (!name || !*name) {
		dst[0] = '\0';
		return AUD_SUCCESS;
	}
	if (!(flags & (AUD_NAME_NO_CHECK | AUD_NAME_LONG)) && name_has_separator(name)) {
		if (flags & AUD_NAME_CLEAR_ON_ERROR)
			dst[0] = '\0';
		return AUD_ERR_INVALIDDATA;
	}
	n = strnlen(name, limit);
	if (n >= limit) {
		/* Cutting takes precedence over clearing when both flags are set, and the result is
		   reported as truncated either way. */
		if (flags & AUD_NAME_CUT) {
			memcpy(dst, name, limit - 1);
			dst[limit - 1] = '\0';
		} else if (flags & AUD_NAME_CLEAR_ON_ERROR) {
			dst[0] = '\0';
		}
		return AUD_ERR_TRUNCATED;
	}
	memcpy(dst, name, n + 1);
	return AUD_SUCCESS;
}

size_t aud_name_valid_length(const char *name)
{
	if (!name || name_has_separator(name))
		return 0;
	return strlen(name);
}

/* Reads one run of decimal digits no greater than max; the run must end at
   the given terminator character. */
static const char *read_bounded_number(const char *p, unsigned long max, char term, unsigned long *out)
{
	unsigned long v = 0;
	int digits = 0;
	while (*p >= '0' && *p <= '9') {
		v = v * 10 + (unsigned long)(*p - '0');
		/* Testing after each digit keeps v at or below max before the next multiplication, so a
		   long run of digits cannot overflow it. */
		if (v > max)
			return NULL;
		p++;
		digits++;
	}
	if (!digits || *p != term)
		return NULL;
	*out = v;
	return p;
}

/* Needs exactly three numbers: "4.2.1023" gives 4, 2 and 1023, while "4.2" and "256.0.0" are
   refused. version is written after the last number has passed, so a failure leaves it unchanged. */
int aud_version_parse(const char *text, aud_version *version)
{
	unsigned long a, b, c;
	const char *p = text;
	if (!text || !version)
		return 0;
	if (!(p = read_bounded_number(p, 255, '.', &a)))
		return 0;
	if (!(p = read_bounded_number(p + 1, 255, '.', &b)))
		return 0;
	if (!(p = read_bounded_number(p + 1, 65535, '\0', &c)))
		return 0;
	version->major = (uint8_t)a;
	version->minor = (uint8_t)b;
	version->bugfix = (uint16_t)c;
	return 1;
}

/* Both names land in 32-byte fields, so each may have at most 31
   characters: a longer one would write past its field. */
const char *aud_channel_address_parse(const char *text, char *channel, char *device)
{
	const char *p, *at, *q;
	size_t n;
	if (!text || !channel)
		return NULL;
	if (text[0] == '\0' || text[0] == '@' || text[0] == '.')
		return NULL;
	for (p = text; *p && *p != '@' && *p != '.'; p++)
		;
	if (*p != '@')
		return NULL;
	at = p;
	n = (size_t)(at - text);
	if (n >= AUD_NAME_SIZE)
		return NULL;
	/* With no device buffer the part after '@' is returned as it stands, neither checked nor
	   split. */
	if (!device) {
		memcpy(channel, text, n);
		channel[n] = '\0';
		return at + 1;
	}
	q = at + 1;
	if (*q == '@' || *q == '.')
		return NULL;
	for (p = q; *p && *p != '.' && *p != '@'; p++)
		;
	if (*p == '@')
		return NULL;
	if ((size_t)(p - q) >= AUD_NAME_SIZE)
		return NULL;
	memcpy(channel, text, n);
	channel[n] = '\0';
	memcpy(device, q, (size_t)(p - q));
	device[p - q] = '\0';
	return *p == '.' ? p + 1 : p;
}

/* On entry count is the room in values, on return the number available. With 5 stored and room for
   3, three are copied and count becomes 5, which tells the caller to come back with more room. A
   count of 0 with null values simply asks for the number. */
aud_error aud_dual_list_get(const aud_dual_list *record, unsigned index, uint32_t *count, uint32_t *values)
{
	uint32_t have, take;
	if (!record || !count)
		return AUD_ERR_INVALIDPARAMETER;
	if (index > 1) {
		*count = 0;
		return AUD_SUCCESS;
	}
	have = record->lists[index].count;
	if (have > AUD_DUAL_LIST_MAX)
		have = AUD_DUAL_LIST_MAX; /* a corrupt count never reads past the record */
	take = *count < have ? *count : have;
	if (take && !values)
		return AUD_ERR_INVALIDPARAMETER;
	if (take)
		memcpy(values, record->lists[index].values, take * sizeof *values);
	*count = have;
	return AUD_SUCCESS;
}

/* ---- Hexadecimal and EUI ---- */

static const char hex_digits[] = "0123456789abcdef";

char aud_hex_digit_char(unsigned v) { return v < 16 ? hex_digits[v] : '?'; }
char aud_hex_nibble_char(unsigned v) { return hex_digits[v & 0xf]; }

/* Returns 255 for a character that is no digit, so callers test for a value above 15. */
uint8_t aud_hex_digit_value(int c)
{
	if (c >= '0' && c <= '9')
		return (uint8_t)(c - '0');
	if (c >= 'a' && c <= 'f')
		return (uint8_t)(c - 'a' + 10);
	if (c >= 'A' && c <= 'F')
		return (uint8_t)(c - 'A' + 10);
	return 255;
}

int aud_hex_digit_value_signed(int c)
{
	uint8_t v = aud_hex_digit_value(c);
	return v == 255 ? -1 : v;
}

/* out needs two characters for each byte, the separators and a terminator. The bytes 0a 1b 2c with
   ":" and group 1 give "0a:1b:2c" and return 8. A null or empty separator, or group 0, writes the
   digits without a break. */
size_t aud_bytes_to_hex_sep(const uint8_t *bytes, size_t len, char *out, const char *sep, size_t group)
{
	size_t i, o = 0, seplen = sep ? strlen(sep) : 0;
	if (!out)
		return 0;
	if (!bytes)
		len = 0;
	for (i = 0; i < len; i++) {
		out[o++] = hex_digits[bytes[i] >> 4];
		out[o++] = hex_digits[bytes[i] & 0xf];
		/* The last condition keeps a separator from trailing after the final byte. */
		if (seplen && group && (i + 1) % group == 0 && i + 1 < len) {
			memcpy(out + o, sep, seplen);
			o += seplen;
		}
	}
	out[o] = '\0';
	return o;
}

size_t aud_bytes_to_hex(const uint8_t *bytes, size_t len, char *out)
{
	return aud_bytes_to_hex_sep(bytes, len, out, NULL, 0);
}

size_t aud_bytes_to_hex_sepchar(const uint8_t *bytes, size_t len, char *out, char sep, size_t group)
{
	char s[2] = {sep, '\0'};
	return aud_bytes_to_hex_sep(bytes, len, out, s, group);
}

/* Text that ends early is filled up with zeros and still returns len: "abc" with len 3 gives ab c0
   00. A result below len means that a character which is no digit was met, and counts the bytes
   finished before it. */
size_t aud_hex_to_bytes(const char *text, uint8_t *out, size_t len)
{
	size_t i;
	if (!text || !out)
		return 0;
	for (i = 0; i < len; i++) {
		uint8_t hi, lo;
		if (text[0] == '\0') {
			memset(out + i, 0, len - i);
			return len;
		}
		hi = aud_hex_digit_value(text[0]);
		if (hi > 15)
			return i;
		if (text[1] == '\0') {
			out[i] = (uint8_t)(hi << 4);
			if (i + 1 < len)
				memset(out + i + 1, 0, len - i - 1);
			return len;
		}
		lo = aud_hex_digit_value(text[1]);
		if (lo > 15)
			return i;
		out[i] = (uint8_t)(hi << 4 | lo);
		text += 2;
	}
	return len;
}

/* Collects digits one by one; between two digits the filter decides
   whether a character is skipped (1) or ends the reading (0). */
static size_t hex_to_bytes_filtered(const char *text, uint8_t *out, size_t len, int any_separator)
{
	size_t n = 0;
	int half = 0;
	uint8_t acc = 0;
	if (!text || !out)
		return 0;
	/* The two digits of a byte may themselves be apart: "1 2" gives 0x12. A single digit left at
	   the end is dropped. When other characters are skipped, letters a to f inside a word still
	   count as digits. */
	for (; *text && n < len; text++) {
		uint8_t v = aud_hex_digit_value(*text);
		if (v > 15) {
			if (any_separator || isspace((unsigned char)*text))
				continue;
			break;
		}
		if (half) {
			out[n++] = (uint8_t)(acc << 4 | v);
			half = 0;
		} else {
			acc = v;
			half = 1;
		}
	}
	return n;
}

size_t aud_hex_to_bytes_skip(const char *text, uint8_t *out, size_t len)
{
	return hex_to_bytes_filtered(text, out, len, 1);
}

size_t aud_hex_to_bytes_space(const char *text, uint8_t *out, size_t len)
{
	return hex_to_bytes_filtered(text, out, len, 0);
}

size_t aud_hex_to_bytes_sep(const char *text, uint8_t *out, size_t len, char sep, size_t group)
{
	size_t n;
	if (!text || !out)
		return 0;
	if (group == 0)
		group = 1;
	for (n = 0; n < len; n++) {
		uint8_t hi, lo;
		/* The separator is required before each group but the first; a missing one ends the
		   reading. */
		if (n > 0 && n % group == 0) {
			if (*text != sep)
				return n;
			text++;
		}
		hi = aud_hex_digit_value(text[0]);
		if (hi > 15)
			return n;
		/* text[1] is read only once text[0] has proved to be a digit, so the reading cannot run
		   past the terminator. */
		lo = aud_hex_digit_value(text[1]);
		if (lo > 15)
			return n;
		out[n] = (uint8_t)(hi << 4 | lo);
		text += 2;
	}
	return n;
}

size_t aud_hex_to_bytes_sep1(const char *text, uint8_t *out, size_t len, char sep)
{
	return aud_hex_to_bytes_sep(text, out, len, sep, 1);
}

static aud_error eui_from_text(uint8_t *eui, size_t len, const char *text, size_t group)
{
	/* Decoded here first, so eui keeps its old bytes when the text is refused. len must not exceed
	   8. */
	uint8_t tmp[8];
	if (!eui || !text)
		return AUD_ERR_INVALIDPARAMETER;
	if (aud_hex_to_bytes_sep(text, tmp, len, ':', group) != len)
		return AUD_ERR_INVALIDDATA;
	memcpy(eui, tmp, len);
	return AUD_SUCCESS;
}

static aud_error eui_from_hex(uint8_t *eui, size_t len, const char *text)
{
	uint8_t tmp[8];
	if (!eui || !text)
		return AUD_ERR_INVALIDPARAMETER;
	/* aud_hex_to_bytes zero-fills short text, so the error arises only from a character that is no
	   hexadecimal digit. */
	if (aud_hex_to_bytes(text, tmp, len) != len)
		return AUD_ERR_TRUNCATED;
	memcpy(eui, tmp, len);
	return AUD_SUCCESS;
}

aud_error aud_eui48_from_text(uint8_t eui[6], const char *text) { return eui_from_text(eui, 6, text, 1); }
/* Groups of two bytes: the text has the shape 0011:2233:4455:6677, whereas EUI-48 has a colon
   after each byte. */
aud_error aud_eui64_from_text(uint8_t eui[8], const char *text) { return eui_from_text(eui, 8, text, 2); }
aud_error aud_eui48_from_hex(uint8_t eui[6], const char *text) { return eui_from_hex(eui, 6, text); }
aud_error aud_eui64_from_hex(uint8_t eui[8], const char *text) { return eui_from_hex(eui, 8, text); }

char *aud_eui48_to_text(const uint8_t eui[6], char *text)
{
	if (text && eui)
		aud_bytes_to_hex_sepchar(eui, 6, text, ':', 1);
	return text;
}

/* text needs 20 bytes: 16 digits, 3 colons and the terminator. A null eui leaves text unchanged. */
char *aud_eui64_to_text(const uint8_t eui[8], char *text)
{
	if (text && eui)
		aud_bytes_to_hex_sepchar(eui, 8, text, ':', 2);
	return text;
}

char *aud_eui48_to_hex(const uint8_t eui[6], char *text)
{
	if (text && eui)
		aud_bytes_to_hex(eui, 6, text);
	return text;
}

char *aud_eui64_to_hex(const uint8_t eui[8], char *text)
{
	if (text && eui)
		aud_bytes_to_hex(eui, 8, text);
	return text;
}

/* Inserts ff fe in the middle and copies the first byte unchanged, without flipping the
   universal/local bit as IPv6 interface identifiers do. The arrays must not overlap, since out[3]
   is written before eui48[3] is read. */
void aud_eui48_to_eui64(uint8_t out[8], const uint8_t eui48[6])
{
	if (!out || !eui48)
		return;
	out[0] = eui48[0];
	out[1] = eui48[1];
	out[2] = eui48[2];
	out[3] = 0xff;
	out[4] = 0xfe;
	out[5] = eui48[3];
	out[6] = eui48[4];
	out[7] = eui48[5];
}

int aud_eui64_to_eui48(uint8_t out[6], const uint8_t eui64[8])
{
	if (!out || !eui64)
		return 0;
	out[0] = eui64[0];
	out[1] = eui64[1];
	out[2] = eui64[2];
	out[3] = eui64[5];
	out[4] = eui64[6];
	out[5] = eui64[7];
	/* The six bytes are written whatever the middle holds; the result says whether it was ff fe.
	   eui64 is read after out has been filled, so the two must not overlap. */
	return eui64[3] == 0xff && eui64[4] == 0xfe;
}

/* ---- Numbers and sockets ---- */

static int digit_value36(int c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'z')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'Z')
		return c - 'A' + 10;
	/* Larger than the highest base, so the terminator and other characters end the digit loop. */
	return 99;
}

/* Works like the C library's strtoull but accepts null text. When no digits are found, end stays
   at the start of the text and the result is 0. */
unsigned long long aud_strtoull(const char *text, char **end, int base)
{
	const char *p = text;
	const char *digits_start;
	unsigned long long v = 0;
	int neg = 0, overflow = 0, any = 0;
	if (end)
		*end = (char *)text;
	if (!text)
		return 0;
	if (base < 0 || base == 1 || base > 36) {
		errno = EINVAL;
		return 0;
	}
	while (isspace((unsigned char)*p))
		p++;
	if (*p == '+' || *p == '-') {
		neg = *p == '-';
		p++;
	}
	/* "0x" counts as a prefix only when a hexadecimal digit follows it;
	   otherwise the '0' alone is the number. */
	if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
	    digit_value36((unsigned char)p[2]) < 16) {
		p += 2;
		base = 16;
	} else if (base == 0) {
		/* The leading '0' is not skipped, so a lone "0" still counts as a digit. "017" gives 15,
		   while "08" gives 0 and ends at the '8'. */
		base = p[0] == '0' ? 8 : 10;
	}
	digits_start = p;
	for (;; p++) {
		int d = digit_value36((unsigned char)*p);
		if (d >= base)
			break;
		any = 1;
		/* Tests whether v * base + d would still fit, without computing it. After an overflow the
		   loop goes on, so that end lands behind the whole number. */
		if (v > (ULLONG_MAX - (unsigned)d) / (unsigned)base)
			overflow = 1;
		else
			v = v * (unsigned)base + (unsigned)d;
	}
	if (!any || p == digits_start)
		return 0;
	if (end)
		*end = (char *)p;
	if (overflow) {
		errno = ERANGE;
		return ULLONG_MAX;
	}
	/* Negation wraps as in strtoull: "-1" gives ULLONG_MAX without setting errno. */
	return neg ? 0ULL - v : v;
}

/* Removes the first match from the read list and returns its index, or -1. Later sockets move down
   one place, so a caller looping upwards has to look at the returned index again. */
int aud_fd_set_remove(aud_socket_set *set, aud_socket s)
{
	int32_t i, n;
	if (!set)
		return -1;
	n = set->read.count;
	if (n > AUD_SOCKET_SET_MAX)
		n = AUD_SOCKET_SET_MAX;
	for (i = 0; i < n; i++) {
		if (set->read.fds[i] == s) {
			memmove(&set->read.fds[i], &set->read.fds[i + 1], (size_t)(n - i - 1) * sizeof(aud_socket));
			set->read.count = n - 1;
			if (set->count > 0)
				set->count--;
			return i;
		}
	}
	return -1;
}

/* len carries the total in and the number of bytes sent out, also after an error. 2500 bytes with
   a chunk of 1000 go out as 1000, 1000 and 500 if each send takes its full step. Success can come
   with a smaller len when a send takes nothing, so callers compare the two. */
aud_error aud_socket_sendto_chunked(aud_socket s, const void *data, size_t *len, const aud_sockaddr *to,
                                    size_t chunk)
{
	const uint8_t *p = data;
	size_t total, sent = 0;
	if (!len || (!data && *len) || chunk == 0)
		return AUD_ERR_INVALIDPARAMETER;
	total = *len;
	while (sent < total) {
		size_t step = total - sent < chunk ? total - sent : chunk;
		size_t n = step;
		aud_error e = aud_socket_sendto(s, p + sent, &n, to);
		if (e != AUD_SUCCESS) {
			*len = sent;
			return e;
		}
		sent += n;
		if (n == 0)
			break; /* a send that takes nothing would loop for ever */
	}
	*len = sent;
	return AUD_SUCCESS;
}

/* ---- Chunked text buffer ---- */

#define STRBUF_DEFAULT_CHUNK 64

static aud_strbuf_chunk *chunk_new(size_t capacity)
{
	aud_strbuf_chunk *c = calloc(1, sizeof *c);
	if (!c)
		return NULL;
	c->owned = malloc(capacity ? capacity : 1);
	if (!c->owned) {
		free(c);
		return NULL;
	}
	/* The node keeps a pointer to its chunk, through which the list walks below get from node to
	   chunk. */
	aud_list_node_init(&c->node, c);
	c->text = c->owned;
	c->capacity = capacity;
	return c;
}

/* insert_bytes also calls this for a chunk that was never linked, so aud_list_remove must accept a
   node that has merely been initialised. */
static void chunk_free(aud_strbuf_chunk *c)
{
	if (!c)
		return;
	aud_list_remove(&c->node);
	free(c->owned);
	free(c);
}

aud_error aud_strbuf_new(aud_strbuf **buf, size_t chunk_size)
{
	aud_strbuf *b;
	if (!buf)
		return AUD_ERR_INVALIDPARAMETER;
	*buf = NULL;
	b = calloc(1, sizeof *b);
	if (!b)
		return AUD_ERR_NOMEMORY;
	aud_list_init(&b->chunks);
	b->chunk_size = chunk_size ? chunk_size : STRBUF_DEFAULT_CHUNK;
	*buf = b;
	return AUD_SUCCESS;
}

void aud_strbuf_clear(aud_strbuf *buf)
{
	if (!buf)
		return;
	/* The loop advances because chunk_free unlinks the first node. The buffer itself stays usable
	   afterwards. */
	while (buf->chunks.first)
		chunk_free(buf->chunks.first->owner);
	buf->length = 0;
}

void aud_strbuf_free(aud_strbuf *buf)
{
	if (!buf)
		return;
	aud_strbuf_clear(buf);
	free(buf);
}

size_t aud_strbuf_length(const aud_strbuf *buf) { return buf ? buf->length : 0; }

/* Finds the chunk holding the position and the offset inside it; a
   position at the very end gives no chunk. */
static aud_strbuf_chunk *chunk_at(const aud_strbuf *buf, size_t pos, size_t *offset)
{
	aud_list_node *n;
	for (n = buf->chunks.first; n; n = n->next) {
		aud_strbuf_chunk *c = n->owner;
		/* With chunks of 5 and 3 characters, position 6 passes the first and gives offset 1 in the
		   second. Empty chunks are passed over. */
		if (pos < c->used) {
			*offset = pos;
			return c;
		}
		pos -= c->used;
	}
	*offset = 0;
	return NULL;
}

static aud_error append_bytes(aud_strbuf *buf, const char *text, size_t n)
{
	aud_strbuf_chunk *last = buf->chunks.last ? buf->chunks.last->owner : NULL;
	while (n > 0) {
		size_t room, take;
		if (!last || last->used == last->capacity) {
			/* The new chunk takes the whole rest at once. With 10 bytes of room, 100 to add and a
			   chunk size of 64, 10 go into the last chunk and 90 into a new one. If this
			   allocation fails, the first 10 stay in the buffer and are counted in length. */
			last = chunk_new(n > buf->chunk_size ? n : buf->chunk_size);
			if (!last)
				return AUD_ERR_NOMEMORY;
			aud_list_push_back(&buf->chunks, &last->node);
		}
		room = last->capacity - last->used;
		take = n < room ? n : room;
		memcpy(last->text + last->used, text, take);
		last->used += take;
		buf->length += take;
		text += take;
		n -= take;
	}
	return AUD_SUCCESS;
}

static aud_error insert_bytes(aud_strbuf *buf, size_t pos, const char *text, size_t n)
{
	size_t off;
	aud_strbuf_chunk *c, *fresh;
	/* The end position is an append, since chunk_at has no chunk for it; positions beyond the end
	   are refused. */
	if (pos >= buf->length)
		return pos == buf->length ? append_bytes(buf, text, n) : AUD_ERR_INVALIDPARAMETER;
	if (n == 0)
		return AUD_SUCCESS;
	c = chunk_at(buf, pos, &off);
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	/* Both allocations come before the existing chunk is touched, so running out of memory leaves
	   the text unchanged. */
	fresh = chunk_new(n);
	if (!fresh)
		return AUD_ERR_NOMEMORY;
	memcpy(fresh->text, text, n);
	fresh->used = n;
	if (off > 0) {
		/* Split the chunk: its tail moves to a chunk of its own after the
		   inserted text. */
		size_t tail_len = c->used - off;
		aud_strbuf_chunk *tail = chunk_new(tail_len);
		if (!tail) {
			chunk_free(fresh);
			return AUD_ERR_NOMEMORY;
		}
		memcpy(tail->text, c->text + off, tail_len);
		tail->used = tail_len;
		c->used = off;
		aud_list_insert_after(&c->node, &tail->node);
		/* Inserted second, directly after c, so that it lands before the tail: "XY" put at 2 in
		   "hello" gives the chunks "he", "XY" and "llo". */
		aud_list_insert_after(&c->node, &fresh->node);
	} else {
		aud_list_insert_before(&c->node, &fresh->node);
	}
	buf->length += n;
	return AUD_SUCCESS;
}

aud_error aud_strbuf_append_char(aud_strbuf *buf, char c)
{
	if (!buf)
		return AUD_ERR_INVALIDPARAMETER;
	return append_bytes(buf, &c, 1);
}

aud_error aud_strbuf_insert_char(aud_strbuf *buf, size_t pos, char c)
{
	if (!buf)
		return AUD_ERR_INVALIDPARAMETER;
	return insert_bytes(buf, pos, &c, 1);
}

aud_error aud_strbuf_append_text(aud_strbuf *buf, const char *text)
{
	if (!buf)
		return AUD_ERR_INVALIDPARAMETER;
	if (!text || !*text)
		return AUD_SUCCESS;
	return append_bytes(buf, text, strlen(text));
}

aud_error aud_strbuf_insert_text(aud_strbuf *buf, size_t pos, const char *text)
{
	if (!buf)
		return AUD_ERR_INVALIDPARAMETER;
	if (!text || !*text)
		return AUD_SUCCESS;
	return insert_bytes(buf, pos, text, strlen(text));
}

/* Formats twice: once to measure, once into a chunk of exactly that size. The argument list has to
   be started again because the first pass uses it up. Returns the number of characters added, or
   -1 with the buffer unchanged. */
int aud_strbuf_append_format(aud_strbuf *buf, const char *format, ...)
{
	va_list ap;
	int n;
	aud_strbuf_chunk *c;
	if (!buf || !format)
		return -1;
	va_start(ap, format);
	n = vsnprintf(NULL, 0, format, ap);
	va_end(ap);
	if (n < 0)
		return -1;
	c = chunk_new((size_t)n + 1);
	if (!c)
		return -1;
	va_start(ap, format);
	vsnprintf(c->text, (size_t)n + 1, format, ap);
	va_end(ap);
	c->used = (size_t)n;
	c->capacity = (size_t)n; /* the terminator's byte is not text room */
	aud_list_push_back(&buf->chunks, &c->node);
	buf->length += (size_t)n;
	return n;
}

aud_error aud_strbuf_append_buffer(aud_strbuf *buf, const aud_strbuf *other)
{
	/* A null buf is passed on with position 0 and refused there. */
	return aud_strbuf_insert_buffer(buf, buf ? buf->length : 0, other);
}

aud_error aud_strbuf_insert_buffer(aud_strbuf *buf, size_t pos, const aud_strbuf *other)
{
	char *copy;
	aud_error e;
	if (!buf || !other)
		return AUD_ERR_INVALIDPARAMETER;
	if (other->length == 0)
		return AUD_SUCCESS;
	/* A copy first: the other buffer may be this one. */
	copy = aud_strbuf_to_string(other);
	if (!copy)
		return AUD_ERR_NOMEMORY;
	e = insert_bytes(buf, pos, copy, strlen(copy) < other->length ? strlen(copy) : other->length);
	free(copy);
	return e;
}

char aud_strbuf_char_at(const aud_strbuf *buf, size_t pos)
{
	size_t off;
	aud_strbuf_chunk *c;
	if (!buf || pos >= buf->length)
		return '\0';
	c = chunk_at(buf, pos, &off);
	return c ? c->text[off] : '\0';
}

/* dst needs len + 1 bytes. A range that does not lie wholly inside the text gives an empty string
   and an error. */
aud_error aud_strbuf_copy_range(const aud_strbuf *buf, char *dst, size_t start, size_t len)
{
	aud_list_node *n;
	size_t skip = start, out = 0;
	if (!buf || !dst)
		return AUD_ERR_INVALIDPARAMETER;
	/* Written as a subtraction because start + len could wrap. */
	if (start > buf->length || len > buf->length - start) {
		dst[0] = '\0';
		return AUD_ERR_INVALIDPARAMETER;
	}
	for (n = buf->chunks.first; n && out < len; n = n->next) {
		aud_strbuf_chunk *c = n->owner;
		size_t take;
		/* skip is what remains of start. With "he", "XY" and "llo", start 1 and len 4 take "e",
		   "XY" and "l". */
		if (skip >= c->used) {
			skip -= c->used;
			continue;
		}
		take = c->used - skip;
		if (take > len - out)
			take = len - out;
		memcpy(dst + out, c->text + skip, take);
		out += take;
		skip = 0;
	}
	dst[out] = '\0';
	return AUD_SUCCESS;
}

/* The caller frees the result. An empty buffer gives an empty string, not NULL. */
char *aud_strbuf_to_string(const aud_strbuf *buf)
{
	char *s;
	if (!buf)
		return NULL;
	s = malloc(buf->length + 1);
	if (!s)
		return NULL;
	aud_strbuf_copy_range(buf, s, 0, buf->length);
	return s;
}

aud_error aud_strbuf_new_copy(aud_strbuf **buf, const aud_strbuf *src)
{
	aud_error e;
	if (!buf || !src)
		return AUD_ERR_INVALIDPARAMETER;
	e = aud_strbuf_new(buf, src->chunk_size);
	if (e != AUD_SUCCESS)
		return e;
	e = aud_strbuf_append_buffer(*buf, src);
	if (e != AUD_SUCCESS) {
		/* The half-made copy is released and the pointer cleared, so the caller has nothing to
		   free after an error. */
		aud_strbuf_free(*buf);
		*buf = NULL;
	}
	return e;
}

/* The result belongs to the buffer and must not be freed; clearing or freeing the buffer ends its
   life. An empty buffer gives NULL. */
const char *aud_strbuf_get_string(aud_strbuf *buf)
{
	aud_strbuf_chunk *one;
	if (!buf || buf->length == 0)
		return NULL;
	/* One chunk with room for the terminator is already compact. */
	if (buf->chunks.count == 1) {
		one = buf->chunks.first->owner;
		if (one->used < one->capacity) {
			/* The terminator is not counted in used, so a later append overwrites it. */
			one->text[one->used] = '\0';
			return one->text;
		}
	}
	/* Allocated and filled before the old chunks go, so a failure keeps the text. The extra byte
	   lets the next call take the short way above. */
	one = chunk_new(buf->length + 1);
	if (!one)
		return NULL;
	aud_strbuf_copy_range(buf, one->text, 0, buf->length);
	one->used = buf->length;
	{
		/* aud_strbuf_clear sets the length to 0, so it is saved here and put back once the joined
		   chunk is linked. */
		size_t len = buf->length;
		aud_strbuf_clear(buf);
		aud_list_push_back(&buf->chunks, &one->node);
		buf->length = len;
	}
	return one->text;
}

/* ---- Names of routing receive statuses ---- */

const char *dr_rxstatus_name(unsigned status)
{
	static const struct {
		uint8_t value;
		const char *name;
	} names[] = {
		{0, "NONE"}, {1, "UNRESOLVED"}, {2, "RESOLVED"}, {3, "RESOLVE_FAIL"}, {4, "SUBSCRIBE_SELF"},
		{7, "IDLE"}, {8, "IN_PROGRESS"}, {9, "DYNAMIC"}, {10, "STATIC"}, {14, "MANUAL"},
		{15, "NO_CONNECTION"}, {16, "CHANNEL_FORMAT"}, {17, "BUNDLE_FORMAT"}, {18, "NO_RX"},
		{19, "RX_FAIL"}, {20, "NO_TX"}, {21, "TX_FAIL"}, {22, "QOS_FAIL_RX"}, {23, "QOS_FAIL_TX"},
		{24, "TX_REJECTED_ADDR"}, {25, "INVALID_MSG"}, {26, "CHANNEL_LATENCY"}, {27, "CLOCK_DOMAIN"},
		{28, "UNSUPPORTED"}, {29, "RX_LINK_DOWN"}, {30, "TX_LINK_DOWN"}, {31, "DYNAMIC_PROTOCOL"},
		{32, "INVALID_CHANNEL"}, {33, "TX_SCHEDULER_FAILURE"}, {34, "SUBSCRIBE_SELF_POLICY"},
		{64, "TEMPLATE_MISMATCH_DEVICE"}, {65, "TEMPLATE_MISMATCH_FORMAT"},
		{66, "TEMPLATE_MISSING_CHANNEL"}, {67, "TEMPLATE_MISMATCH_CONFIG"}, {68, "TEMPLATE_FULL"},
		{96, "TX_ACCESS_CONTROL_DENIED"}, {97, "TX_ACCESS_CONTROL_PENDING"}, {255, "SYSTEM_FAIL"},
	};
	size_t i;
	/* Only the low byte counts: 0x102 is looked up as 2 and gives "RESOLVED". The values have
	   gaps, hence a search instead of an index; an unlisted one such as 5 gives "?". */
	status &= 0xff;
	for (i = 0; i < sizeof names / sizeof names[0]; i++)
		if (names[i].value == status)
			return names[i].name;
	return "?";
}
