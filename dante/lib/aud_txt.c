/*
 * Splits DNS-SD TXT data into entries and builds it again. On the way in, aud_txt_parse and
 * aud_txt_count step through the record with an aud_txt_reader, and in parsing each non-empty
 * string becomes an entry whose first '=' is replaced by a terminator. On the way out, the setters
 * fill an entry, aud_txt_entry_write puts the '=' back and aud_txt_writer_add puts the length byte
 * in front. Reader and writer are plain cursors: pos and remaining move together, and only after a
 * string has been accepted.
 */
#define _GNU_SOURCE
/* TXT record splitting and building. */
#include "aud_txt.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "aud_util.h"

/* Fills the entry from one string of n bytes (n <= 255, so key, terminator
   and value always fit the 256-byte buffer). */
static void entry_from_string(aud_txt_entry *entry, const uint8_t *s, size_t n)
{
	const uint8_t *eq = memchr(s, '=', n);
	if (!eq) {
		memcpy(entry->buf, s, n);
		entry->buf[n] = '\0';
		entry->value_offset = 0;
		entry->value_length = 0;
		return;
	}
	memcpy(entry->buf, s, n);
	entry->buf[eq - s] = '\0';
	/* The offset is at least 1 whenever there is an '=', even with an empty key, which leaves 0
	   free to mean that there is none. For "a=bc", n is 4 and eq - s is 1, so the offset is 2 and
	   the length 4 - 1 - 1 = 2. */
	entry->value_offset = (uint16_t)(eq - s + 1);
	entry->value_length = (uint16_t)(n - (size_t)(eq - s) - 1);
	if (n < AUD_TXT_ENTRY_SIZE)
		entry->buf[n] = '\0'; /* a text value is terminated for convenience */
}

/* Returns the length of the string it stepped over. 0 stands both for the end and for an empty
   string, so a caller tells them apart by remaining; the entry is left alone in both cases. After
   an error the reader has not moved. */
int aud_txt_reader_next(aud_txt_reader *reader, aud_txt_entry *entry)
{
	size_t n;
	if (!reader || (!reader->pos && reader->remaining))
		return AUD_TXT_ERR_ARGUMENT;
	if (reader->remaining == 0)
		return 0;
	n = reader->pos[0];
	/* remaining is at least 1 here, so the subtraction cannot wrap; the 1 is the length byte
	   itself. */
	if (n > reader->remaining - 1)
		return AUD_TXT_ERR_OVERRUN;
	if (n && entry)
		entry_from_string(entry, reader->pos + 1, n);
	reader->pos += 1 + n;
	reader->remaining -= 1 + n;
	return (int)n;
}

/* Fills entries in record order and returns how many. Empty strings use no slot, so the zero byte
   that aud_txt_encode appends is not counted. Entries filled before an error stay written. */
int aud_txt_parse(aud_txt_entry *entries, int max_entries, const void *txt, size_t len)
{
	aud_txt_reader r;
	int count = 0;
	if (!txt && len)
		return AUD_TXT_ERR_ARGUMENT;
	r.pos = txt;
	r.remaining = len;
	while (r.remaining > 0) {
		size_t n = r.pos[0];
		int rc;
		/* Tested before the room in entries, so a string that overruns the record is reported as
		   such even when the array is already full. */
		if (n > r.remaining - 1)
			return AUD_TXT_ERR_OVERRUN;
		if (n == 0) {
			r.pos++;
			r.remaining--;
			continue;
		}
		if (!entries || count >= max_entries)
			return AUD_TXT_ERR_SPACE;
		rc = aud_txt_reader_next(&r, &entries[count]);
		if (rc < 0)
			return rc;
		count++;
	}
	return count;
}

int aud_txt_count(const void *txt, size_t len)
{
	aud_txt_reader r;
	int count = 0;
	if (!txt && len)
		return AUD_TXT_ERR_ARGUMENT;
	r.pos = txt;
	r.remaining = len;
	while (r.remaining > 0) {
		/* A successful step consumes at least the length byte, so the loop ends even on a run of
		   zero bytes. */
		int rc = aud_txt_reader_next(&r, NULL);
		if (rc < 0)
			return rc;
		if (rc > 0)
			count++;
	}
	return count;
}

/* The pointer leads into the entry's own buffer. A string "key" gives NULL, while "key=" gives a
   non-null pointer with length 0. */
const char *aud_txt_entry_get_value(const aud_txt_entry *entry, size_t *len)
{
	if (len)
		*len = 0;
	if (!entry || !entry->value_offset)
		return NULL;
	if (len)
		*len = entry->value_length;
	return entry->buf + entry->value_offset;
}

size_t aud_txt_entry_get_value_length(const aud_txt_entry *entry)
{
	return entry && entry->value_offset ? entry->value_length : 0;
}

long long aud_txt_entry_get_number(const aud_txt_entry *entry)
{
	char text[AUD_TXT_ENTRY_SIZE];
	size_t n;
	const char *v = aud_txt_entry_get_value(entry, &n);
	if (!v)
		return 0;
	if (n >= sizeof text)
		n = sizeof text - 1;
	memcpy(text, v, n);
	text[n] = '\0';
	/* Base 0 lets the prefix choose: "0x1f" gives 31, "010" gives 8 and "12" gives 12. Text after
	   the digits is ignored. */
	return (long long)aud_strtoull(text, NULL, 0);
}

const char *aud_txt_entry_get_key(const aud_txt_entry *entry) { return entry ? entry->buf : NULL; }

/* dst needs limit + 1 bytes, since limit leaves out the terminator. The first pass only checks, so
   a refused key leaves dst untouched; the second lowers the case. */
int aud_txt_key_copy(char *dst, const char *key, size_t limit)
{
	size_t i;
	if (!dst || !key)
		return AUD_TXT_ERR_ARGUMENT;
	for (i = 0; key[i]; i++) {
		unsigned char c = (unsigned char)key[i];
		if (c == '=' || !isprint(c))
			return AUD_TXT_ERR_ARGUMENT;
		if (i >= limit)
			return AUD_TXT_ERR_SPACE;
	}
	for (i = 0; key[i]; i++)
		dst[i] = (char)tolower((unsigned char)key[i]);
	dst[i] = '\0';
	return (int)i;
}

/* Key and value are checked before the entry changes, so a refused set
   leaves the entry as it was. */
int aud_txt_entry_set(aud_txt_entry *entry, const char *key, const void *value, size_t len)
{
	char k[AUD_TXT_ENTRY_SIZE];
	int klen;
	if (!entry)
		return AUD_TXT_ERR_ARGUMENT;
	klen = aud_txt_key_copy(k, key, AUD_TXT_ENTRY_SIZE - 1);
	if (klen < 0)
		return klen;
	/* Key, '=' and value together may reach 255, the largest length byte: with a 5-byte key, 249
	   value bytes pass and 250 do not. */
	if (value && (size_t)klen + 1 + len >= AUD_TXT_ENTRY_SIZE)
		return AUD_TXT_ERR_SPACE;
	memcpy(entry->buf, k, (size_t)klen + 1);
	if (value) {
		/* The key is already written and memcpy allows no overlap, so value must not point into
		   this entry's buffer. */
		memcpy(entry->buf + klen + 1, value, len);
		if ((size_t)klen + 1 + len < AUD_TXT_ENTRY_SIZE)
			entry->buf[klen + 1 + len] = '\0';
		entry->value_offset = (uint16_t)(klen + 1);
		entry->value_length = (uint16_t)len;
	} else {
		entry->value_offset = 0;
		entry->value_length = 0;
	}
	return 0;
}

int aud_txt_entry_set_text(aud_txt_entry *entry, const char *key, const char *text)
{
	return aud_txt_entry_set(entry, key, text, text ? strlen(text) : 0);
}

/* In base 16 a negative number appears as its unsigned pattern: with a 64-bit long, -1 becomes
   0xffffffffffffffff. An unsupported base gives a negative result, which the callers pass on. */
static int format_number(char *out, size_t size, long number, int base)
{
	if (base == 10)
		return snprintf(out, size, "%ld", number);
	if (base == 16)
		return snprintf(out, size, "0x%lx", (unsigned long)number);
	return AUD_TXT_ERR_ARGUMENT;
}

int aud_txt_entry_set_number(aud_txt_entry *entry, const char *key, long number, int base)
{
	char text[32];
	int n = format_number(text, sizeof text, number, base);
	if (n < 0)
		return n;
	/* A key of up to 233 bytes leaves room for any number. */
	if (key && strlen(key) > 233)
		return AUD_TXT_ERR_SPACE;
	return aud_txt_entry_set(entry, key, text, (size_t)n);
}

int aud_txt_entry_set_value(aud_txt_entry *entry, const void *value, size_t len)
{
	size_t klen;
	if (!entry)
		return AUD_TXT_ERR_ARGUMENT;
	/* The key is whatever stands before the first terminator in buf, so the entry must have been
	   filled or zeroed before this call. */
	klen = strnlen(entry->buf, AUD_TXT_ENTRY_SIZE);
	if (klen == 0 || klen >= AUD_TXT_ENTRY_SIZE)
		return AUD_TXT_ERR_NO_KEY;
	if (!value) {
		entry->value_offset = 0;
		entry->value_length = 0;
		return 0;
	}
	if (klen + 1 + len >= AUD_TXT_ENTRY_SIZE)
		return AUD_TXT_ERR_SPACE;
	/* memmove, because value may be part of the entry's present value. */
	memmove(entry->buf + klen + 1, value, len);
	entry->buf[klen + 1 + len] = '\0';
	entry->value_offset = (uint16_t)(klen + 1);
	entry->value_length = (uint16_t)len;
	return 0;
}

int aud_txt_entry_set_value_text(aud_txt_entry *entry, const char *text)
{
	return aud_txt_entry_set_value(entry, text, text ? strlen(text) : 0);
}

int aud_txt_entry_set_value_number(aud_txt_entry *entry, long number, int base)
{
	char text[32];
	int n = format_number(text, sizeof text, number, base);
	if (n < 0)
		return n;
	return aud_txt_entry_set_value(entry, text, (size_t)n);
}

size_t aud_txt_entry_length(const aud_txt_entry *entry)
{
	size_t klen;
	if (!entry)
		return 0;
	klen = strnlen(entry->buf, AUD_TXT_ENTRY_SIZE - 1);
	/* The '=' takes the place of the terminator, so "a=bc" counts 1 + 1 + 2 = 4; the length byte
	   is not included. */
	return entry->value_offset ? klen + 1 + entry->value_length : klen;
}

int aud_txt_entry_write(const aud_txt_entry *entry, void *dst, size_t size)
{
	size_t klen, total;
	uint8_t *d = dst;
	if (!dst)
		return AUD_TXT_ERR_ARGUMENT;
	if (!entry)
		return AUD_TXT_ERR_ARGUMENT;
	/* The total is checked before the first copy, so a refused write leaves dst untouched. */
	total = aud_txt_entry_length(entry);
	if (total > size || total > 255)
		return AUD_TXT_ERR_SPACE;
	klen = strnlen(entry->buf, AUD_TXT_ENTRY_SIZE - 1);
	memcpy(d, entry->buf, klen);
	if (entry->value_offset) {
		d[klen] = '=';
		memcpy(d + klen + 1, entry->buf + entry->value_offset, entry->value_length);
	}
	return (int)total;
}

/* Holds one byte back for the terminator. A value may contain NUL bytes, so the returned length
   can exceed strlen(dst). */
int aud_txt_entry_to_text(const aud_txt_entry *entry, char *dst, size_t size)
{
	int n;
	if (!dst || size == 0)
		return AUD_TXT_ERR_ARGUMENT;
	n = aud_txt_entry_write(entry, dst, size - 1);
	if (n < 0) {
		dst[0] = '\0';
		return n;
	}
	dst[n] = '\0';
	return n;
}

int aud_txt_writer_add(aud_txt_writer *writer, const aud_txt_entry *entry)
{
	int n;
	if (!writer || !writer->pos || !entry)
		return AUD_TXT_ERR_ARGUMENT;
	if (writer->remaining < 1)
		return AUD_TXT_ERR_ARGUMENT;
	/* The body is placed one byte ahead and the length byte filled in once the size is known. On
	   failure the writer stays where it was. */
	n = aud_txt_entry_write(entry, writer->pos + 1, writer->remaining - 1);
	if (n < 0)
		return n;
	writer->pos[0] = (uint8_t)n;
	writer->pos += 1 + n;
	writer->remaining -= 1 + (size_t)n;
	return n + 1;
}

int aud_txt_encode(const aud_txt_entry *entries, int count, void *buf, size_t size)
{
	aud_txt_writer w;
	int i;
	if (!buf || (!entries && count > 0))
		return AUD_TXT_ERR_ARGUMENT;
	w.pos = buf;
	w.remaining = size;
	for (i = 0; i < count; i++) {
		int rc = aud_txt_writer_add(&w, &entries[i]);
		if (rc < 0)
			return rc;
	}
	if (w.remaining < 1)
		return AUD_TXT_ERR_ARGUMENT;
	*w.pos = 0;
	/* The closing zero byte was not taken from remaining, hence the + 1: a single "a=bc" uses 5
	   bytes and returns 6, as aud_txt_encoded_size predicts. */
	return (int)(size - w.remaining + 1);
}

size_t aud_txt_encoded_size(const aud_txt_entry *entries, int count)
{
	size_t total = 1;
	int i;
	for (i = 0; entries && i < count; i++)
		total += 1 + aud_txt_entry_length(&entries[i]);
	return total;
}

int aud_txt_encode_strings(const char *const *texts, int count, void *buf, size_t size)
{
	uint8_t *p = buf;
	size_t used = 0;
	int i;
	if (!buf || (!texts && count > 0))
		return AUD_TXT_ERR_ARGUMENT;
	for (i = 0; i < count; i++) {
		size_t n;
		/* A null text is left out, whereas an empty one is written as a zero length byte. */
		if (!texts[i])
			continue;
		n = strlen(texts[i]);
		/* used never exceeds size, so size - used cannot wrap. */
		if (n > 255 || size - used < 1 + n)
			return AUD_TXT_ERR_SPACE;
		p[used] = (uint8_t)n;
		memcpy(p + used + 1, texts[i], n);
		used += 1 + n;
	}
	if (size - used < 1)
		return AUD_TXT_ERR_SPACE;
	p[used++] = 0;
	return (int)used;
}

/* Prints a line for each string; "a=bc" at offset 0 shows length 4, key a, bytes 62 63 and the
   text 'bc'. Unlike aud_txt_count, it stops at the first zero length byte. */
int aud_txt_dump(const void *txt, size_t len)
{
	const uint8_t *d = txt;
	size_t o = 0;
	if (!txt && len)
		return AUD_TXT_ERR_ARGUMENT;
	while (o < len) {
		size_t n = d[o], i;
		const uint8_t *s, *eq;
		if (n == 0) {
			printf("%3d:  0:\n", (int)o);
			return 0;
		}
		if (n > len - o - 1) {
			printf("*insufficient data* (%d of %d bytes)\n", (int)(len - o - 1), (int)n);
			return -1;
		}
		s = d + o + 1;
		eq = memchr(s, '=', n);
		printf("%3d: %3d: ", (int)o, (int)n);
		fwrite(s, 1, eq ? (size_t)(eq - s) : n, stdout);
		putchar(' ');
		if (eq) {
			size_t vlen = n - (size_t)(eq - s) - 1;
			putchar('=');
			for (i = 0; i < vlen; i++)
				printf(" %02x", eq[1 + i]);
			if (vlen == 1)
				printf("  (1 byte) '");
			else
				printf("  (%d bytes) '", (int)vlen);
			for (i = 0; i < vlen; i++)
				putchar(isprint(eq[1 + i]) ? eq[1 + i] : '*');
			putchar('\'');
		}
		putchar('\n');
		o += 1 + n;
	}
	return 0;
}
