/* Small shared facilities of the audio-network library: bounded texts, the
 * text forms of 8-byte identifiers, name rules, versions, hexadecimal and
 * EUI forms, a 64-bit number reader, a chunked text buffer, two socket
 * helpers and the names of routing states. None keeps state of its own. */
#ifndef AUD_UTIL_H
#define AUD_UTIL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"
#include "aud_list.h"
#include "aud_socket.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Texts ---- */
size_t aud_str_join(char *buf, size_t size, ...); /* texts, then NULL */
int aud_str_is_empty(const char *s);
int aud_str_is_set(const char *s);
size_t aud_str_count_spaces(const char *s, size_t len);
const char *aud_str_skip_prefix(const char *s, const char *prefix);
const char *aud_str_skip_space(const char *s);
const char *aud_str_skip_nonspace(const char *s);
const char *aud_str_skip_while(const char *s, int (*pred)(int));
char aud_str_first_char(const char *s);
int aud_str_is_blank(const char *s);
void aud_str_trim_end(char *s, int (*pred)(int));
char *aud_str_next_token(char *s, char **rest);
char *aud_str_next_line(char *s);
int aud_str_table_find(const char *s, const char *const *table);
int aud_str_table_find_nocase(const char *s, const char *const *table);

/* ---- Identifiers ---- */
#define AUD_ID64_LEN 8
#define AUD_ID64_TEXT_SIZE 18
#define AUD_ID64_HEX_SIZE 17
#define AUD_PROCESS_ID_TEXT_SIZE 23

/* Device, vendor, manufacturer and model identifiers. */
typedef struct aud_id64 {
	uint8_t data[AUD_ID64_LEN];
} aud_id64;

typedef struct aud_process_id {
	aud_id64 device;
	uint16_t process;
} aud_process_id;

#define AUD_ID64_FLAG_CUT 0x2

int aud_id64_from_text(aud_id64 *id, const char *text);
int aud_id64_from_text_len(aud_id64 *id, const char *text, size_t len, unsigned flags);
char *aud_id64_to_text(const aud_id64 *id, char *buf);     /* buf of 18 */
char *aud_id64_to_hex_text(const aud_id64 *id, char *buf); /* buf of 18 */
char *aud_id64_to_hex(const aud_id64 *id, char *buf);      /* buf of 17 */
char *aud_process_id_to_text(const aud_process_id *id, char *buf); /* buf of 23 */
int aud_id64_is_set(const aud_id64 *id);
int aud_id64_equal(const aud_id64 *a, const aud_id64 *b);
int aud_process_id_equal(const aud_process_id *a, const aud_process_id *b);
int aud_id_char_is_valid(int c);

/* ---- Names ---- */
/* Browser names live in 32-byte fields; routing device names in 40. */
#define AUD_NAME_SIZE 32
#define AUD_NAME_VALIDATE_SIZE 33
#define DR_DEVICE_NAME_SIZE 40

enum {
	AUD_NAME_NO_CHECK = 0x1,
	AUD_NAME_CLEAR_ON_ERROR = 0x2,
	AUD_NAME_CUT = 0x4,
	AUD_NAME_LONG = 0x8
};

aud_error dr_device_name_copy(char *dst, const char *name);        /* dst of 40 */
aud_error aud_name_validate_copy(char *dst, const char *name);     /* dst of 33 */
aud_error aud_name_copy(char *dst, const char *name, unsigned flags); /* dst of 32, 40 with LONG */
size_t aud_name_valid_length(const char *name);

typedef struct aud_version {
	uint8_t major;
	uint8_t minor;
	uint16_t bugfix;
} aud_version;

int aud_version_parse(const char *text, aud_version *version);

/* "channel@device[.rest]": the channel name goes to a 32-byte field, the
 * device name (when asked for) to another. */
const char *aud_channel_address_parse(const char *text, char *channel, char *device);

#define AUD_DUAL_LIST_MAX 1024
typedef struct aud_dual_list {
	struct {
		uint32_t count;
		uint32_t values[AUD_DUAL_LIST_MAX];
	} lists[2];
} aud_dual_list;

aud_error aud_dual_list_get(const aud_dual_list *record, unsigned index, uint32_t *count, uint32_t *values);

/* ---- Hexadecimal and EUI ---- */
char aud_hex_digit_char(unsigned v);
char aud_hex_nibble_char(unsigned v);
uint8_t aud_hex_digit_value(int c);
int aud_hex_digit_value_signed(int c);
size_t aud_bytes_to_hex(const uint8_t *bytes, size_t len, char *out);
size_t aud_bytes_to_hex_sep(const uint8_t *bytes, size_t len, char *out, const char *sep, size_t group);
size_t aud_bytes_to_hex_sepchar(const uint8_t *bytes, size_t len, char *out, char sep, size_t group);
size_t aud_hex_to_bytes(const char *text, uint8_t *out, size_t len);
size_t aud_hex_to_bytes_skip(const char *text, uint8_t *out, size_t len);
size_t aud_hex_to_bytes_space(const char *text, uint8_t *out, size_t len);
size_t aud_hex_to_bytes_sep(const char *text, uint8_t *out, size_t len, char sep, size_t group);
size_t aud_hex_to_bytes_sep1(const char *text, uint8_t *out, size_t len, char sep);

#define AUD_EUI48_TEXT_SIZE 18
#define AUD_EUI64_TEXT_SIZE 20
aud_error aud_eui48_from_text(uint8_t eui[6], const char *text);
char *aud_eui48_to_text(const uint8_t eui[6], char *text);
aud_error aud_eui48_from_hex(uint8_t eui[6], const char *text);
char *aud_eui48_to_hex(const uint8_t eui[6], char *text);
aud_error aud_eui64_from_text(uint8_t eui[8], const char *text);
char *aud_eui64_to_text(const uint8_t eui[8], char *text);
aud_error aud_eui64_from_hex(uint8_t eui[8], const char *text);
char *aud_eui64_to_hex(const uint8_t eui[8], char *text);
void aud_eui48_to_eui64(uint8_t out[8], const uint8_t eui48[6]);
int aud_eui64_to_eui48(uint8_t out[6], const uint8_t eui64[8]);

/* ---- Numbers and sockets ---- */
unsigned long long aud_strtoull(const char *text, char **end, int base);
int aud_fd_set_remove(aud_socket_set *set, aud_socket s);
aud_error aud_socket_sendto_chunked(aud_socket s, const void *data, size_t *len, const aud_sockaddr *to,
                                    size_t chunk);

/* ---- Chunked text buffer ---- */
typedef struct aud_strbuf_chunk {
	aud_list_node node;
	char *text;
	size_t capacity;
	size_t used;
	char *owned;
} aud_strbuf_chunk;

typedef struct aud_strbuf {
	aud_list chunks;
	size_t length;
	size_t chunk_size;
} aud_strbuf;

aud_error aud_strbuf_new(aud_strbuf **buf, size_t chunk_size);
aud_error aud_strbuf_new_copy(aud_strbuf **buf, const aud_strbuf *src);
void aud_strbuf_free(aud_strbuf *buf);
void aud_strbuf_clear(aud_strbuf *buf);
size_t aud_strbuf_length(const aud_strbuf *buf);
aud_error aud_strbuf_append_char(aud_strbuf *buf, char c);
aud_error aud_strbuf_insert_char(aud_strbuf *buf, size_t pos, char c);
aud_error aud_strbuf_append_text(aud_strbuf *buf, const char *text);
aud_error aud_strbuf_insert_text(aud_strbuf *buf, size_t pos, const char *text);
int aud_strbuf_append_format(aud_strbuf *buf, const char *format, ...)
#if defined(__GNUC__)
	__attribute__((format(printf, 2, 3)))
#endif
	;
aud_error aud_strbuf_append_buffer(aud_strbuf *buf, const aud_strbuf *other);
aud_error aud_strbuf_insert_buffer(aud_strbuf *buf, size_t pos, const aud_strbuf *other);
char aud_strbuf_char_at(const aud_strbuf *buf, size_t pos);
aud_error aud_strbuf_copy_range(const aud_strbuf *buf, char *dst, size_t start, size_t len);
char *aud_strbuf_to_string(const aud_strbuf *buf);
const char *aud_strbuf_get_string(aud_strbuf *buf);

/* ---- Names of routing receive statuses (the device states are named
 * with the routing device, dr_device.h) ---- */
const char *dr_rxstatus_name(unsigned status);

#ifdef __cplusplus
}
#endif

#endif
