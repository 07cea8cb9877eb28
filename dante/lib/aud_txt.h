/* DNS-SD TXT records: a sequence of strings, each a length byte and that
 * many bytes, most of them "key=value". Splitting and building them is done
 * here so that every length byte is checked against the bytes that remain. */
#ifndef AUD_TXT_H
#define AUD_TXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_TXT_ENTRY_SIZE 256

enum {
	AUD_TXT_ERR_SPACE = -1,    /* too small a buffer or too many strings */
	AUD_TXT_ERR_ARGUMENT = -2, /* bad key, missing argument or base */
	AUD_TXT_ERR_OVERRUN = -3,  /* a length byte runs past the record */
	AUD_TXT_ERR_NO_KEY = -4
};

/* One string of a record: the key, a terminator and the value bytes. */
typedef struct aud_txt_entry {
	char buf[AUD_TXT_ENTRY_SIZE];
	uint16_t value_offset; /* 0: the string has no '=' */
	uint16_t value_length;
} aud_txt_entry;

typedef struct aud_txt_reader {
	const uint8_t *pos;
	size_t remaining;
} aud_txt_reader;

typedef struct aud_txt_writer {
	uint8_t *pos;
	size_t remaining;
} aud_txt_writer;

int aud_txt_parse(aud_txt_entry *entries, int max_entries, const void *txt, size_t len);
int aud_txt_count(const void *txt, size_t len);
int aud_txt_reader_next(aud_txt_reader *reader, aud_txt_entry *entry);

const char *aud_txt_entry_get_value(const aud_txt_entry *entry, size_t *len);
size_t aud_txt_entry_get_value_length(const aud_txt_entry *entry);
long long aud_txt_entry_get_number(const aud_txt_entry *entry);
const char *aud_txt_entry_get_key(const aud_txt_entry *entry);

int aud_txt_key_copy(char *dst, const char *key, size_t limit);
int aud_txt_entry_set(aud_txt_entry *entry, const char *key, const void *value, size_t len);
int aud_txt_entry_set_text(aud_txt_entry *entry, const char *key, const char *text);
int aud_txt_entry_set_number(aud_txt_entry *entry, const char *key, long number, int base);
int aud_txt_entry_set_value(aud_txt_entry *entry, const void *value, size_t len);
int aud_txt_entry_set_value_text(aud_txt_entry *entry, const char *text);
int aud_txt_entry_set_value_number(aud_txt_entry *entry, long number, int base);

size_t aud_txt_entry_length(const aud_txt_entry *entry);
int aud_txt_entry_write(const aud_txt_entry *entry, void *dst, size_t size);
int aud_txt_entry_to_text(const aud_txt_entry *entry, char *dst, size_t size);

int aud_txt_encode(const aud_txt_entry *entries, int count, void *buf, size_t size);
size_t aud_txt_encoded_size(const aud_txt_entry *entries, int count);
int aud_txt_writer_add(aud_txt_writer *writer, const aud_txt_entry *entry);
int aud_txt_encode_strings(const char *const *texts, int count, void *buf, size_t size);
int aud_txt_dump(const void *txt, size_t len);

#ifdef __cplusplus
}
#endif

#endif
