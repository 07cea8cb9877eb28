/* The rest of the Audinate bodies: every field of the status bodies read
   through one table of offsets, widths and version gates, the record lists
   of the bodies that carry them, the query settings, the helpers that place
   variable parts in a body, channel bitmaps and range lists.

   All numbers are big-endian on the wire. A reader takes the body and its
   received length and checks every position it follows (a field, a record,
   an offset found in the body, a text and its NUL) against that length. */
#ifndef CONMON_AUDINATE_BODIES_H
#define CONMON_AUDINATE_BODIES_H

#include "aud_error.h"
#include "conmon_audinate.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Body types that the library knows beyond those the monitor uses; they are
   named by number, as nothing in the monitor gives them a meaning. */
enum {
    CONMON_AUDINATE_RECORDS_0024 = 0x0024,
    CONMON_AUDINATE_RECORDS_0026 = 0x0026,
    CONMON_AUDINATE_RECORDS_0027 = 0x0027,
    CONMON_AUDINATE_VALUES_0071 = 0x0071,
    CONMON_AUDINATE_PARTS_00F0 = 0x00F0
};

/* 1 for a type of the library's body set (the monitor's queries, status
   and change bodies and the further types), 0 otherwise. */
int conmon_audinate_type_known(uint16_t type);

/* ---- Fields ------------------------------------------------------------ */

typedef enum conmon_audinate_field_kind {
    CONMON_AUDINATE_FIELD_U8,
    CONMON_AUDINATE_FIELD_U16,
    CONMON_AUDINATE_FIELD_U32,
    CONMON_AUDINATE_FIELD_BYTES, /* opaque bytes (identifiers, sub-records) */
    CONMON_AUDINATE_FIELD_TEXT,  /* fixed-width text, absent when empty */
    CONMON_AUDINATE_FIELD_TEXT_AT /* 16-bit offset of a text elsewhere in the body */
} conmon_audinate_field_kind;

/* Where a field's offset counts from. */
typedef enum conmon_audinate_field_base {
    CONMON_AUDINATE_BASE_BODY,
    CONMON_AUDINATE_BASE_CLOCK_EXTENSION, /* CLOCKING_STATUS from 0x0400, offset at 46 */
    CONMON_AUDINATE_BASE_CLOCK_PORTS,     /* its clock-port table header, from 0x071C */
    CONMON_AUDINATE_BASE_IFSTATS_EXTENSION, /* IFSTATS_STATUS from 0x0713 */
    CONMON_AUDINATE_BASE_RECORD           /* record `index` of the field's list */
} conmon_audinate_field_base;

/* Record lists. */
typedef enum conmon_audinate_list_id {
    CONMON_AUDINATE_LIST_INTERFACES,
    CONMON_AUDINATE_LIST_INTERFACE_EXTENSIONS,
    CONMON_AUDINATE_LIST_CLOCK_VALUES,
    CONMON_AUDINATE_LIST_CLOCK_PORTS,
    CONMON_AUDINATE_LIST_SRATE_VALUES, /* SRATE_STATUS and ENC_STATUS */
    CONMON_AUDINATE_LIST_PULLUP_VALUES,
    CONMON_AUDINATE_LIST_0024,
    CONMON_AUDINATE_LIST_0026, /* 0x0026 and 0x0027 */
    CONMON_AUDINATE_LIST_00F0_RECORDS,
    CONMON_AUDINATE_LIST_00F0_VALUES,
    CONMON_AUDINATE_LIST_00F0_BYTES_A,
    CONMON_AUDINATE_LIST_00F0_BYTES_B,
    CONMON_AUDINATE_LIST_00F0_BYTES_C,
    CONMON_AUDINATE_LIST_COUNT
} conmon_audinate_list_id;

typedef struct conmon_audinate_field {
    const char *name;  /* unique within its body type */
    uint16_t type;     /* body type (SRATE_STATUS stands for ENC_STATUS too, 0x0026 for 0x0027) */
    uint8_t kind;      /* conmon_audinate_field_kind */
    uint8_t base;      /* conmon_audinate_field_base */
    uint8_t list;      /* conmon_audinate_list_id, for BASE_RECORD */
    uint16_t offset;   /* from the base */
    uint16_t stride;   /* the offset moves by stride x the 16-bit count at 8 */
    uint16_t width;    /* bytes */
    uint32_t mask;     /* nonzero: the field reads 1 when any of these bits is set */
    uint16_t since;    /* first body version that carries the field */
    uint16_t until;    /* last body version that carries it */
    uint32_t fallback; /* what the field reads in bodies outside since..until */
} conmon_audinate_field;

/* Field identifiers, one per field of the tables; the order of the table. */
typedef enum conmon_audinate_field_id {
    /* INTERFACE_STATUS */
    CONMON_AUDINATE_F_IF_COUNT,
    CONMON_AUDINATE_F_IF_VALUE_10,
    CONMON_AUDINATE_F_IF_EXTENSION_SIZE,
    CONMON_AUDINATE_F_IF_EXTENSION_OFFSET,
    CONMON_AUDINATE_F_IF_DEVICE_FLAGS,
    CONMON_AUDINATE_F_IF_LINK_SPEED,
    CONMON_AUDINATE_F_IF_FLAGS,
    CONMON_AUDINATE_F_IF_MAC,
    CONMON_AUDINATE_F_IF_ADDRESS,
    CONMON_AUDINATE_F_IF_NETMASK,
    CONMON_AUDINATE_F_IF_DNS_SERVER,
    CONMON_AUDINATE_F_IF_GATEWAY,
    CONMON_AUDINATE_F_IFX_FLAGS,
    CONMON_AUDINATE_F_IFX_VALID,
    CONMON_AUDINATE_F_IFX_VALUE_2,
    CONMON_AUDINATE_F_IFX_VALUE_4,
    CONMON_AUDINATE_F_IFX_VALUE_8,
    CONMON_AUDINATE_F_IFX_VALUE_12,
    CONMON_AUDINATE_F_IFX_VALUE_16,
    CONMON_AUDINATE_F_IFX_TEXT_A,
    CONMON_AUDINATE_F_IFX_TEXT_B,
    /* CLOCKING_STATUS */
    CONMON_AUDINATE_F_CLOCK_LOCK,
    CONMON_AUDINATE_F_CLOCK_DETAIL,
    CONMON_AUDINATE_F_CLOCK_SUB_20,
    CONMON_AUDINATE_F_CLOCK_SUB_28,
    CONMON_AUDINATE_F_CLOCK_SUB_36,
    CONMON_AUDINATE_F_CLOCK_LIST_COUNT,
    CONMON_AUDINATE_F_CLOCK_EXTENSION_OFFSET,
    CONMON_AUDINATE_F_CLOCK_LIST_VALUE,
    CONMON_AUDINATE_F_CLOCKX_VALUE_0,
    CONMON_AUDINATE_F_CLOCKX_VALUE_2,
    CONMON_AUDINATE_F_CLOCKX_VALUE_4,
    CONMON_AUDINATE_F_CLOCKX_FLAGS,
    CONMON_AUDINATE_F_CLOCKX_FLAG_0,
    CONMON_AUDINATE_F_CLOCKX_FLAG_1,
    CONMON_AUDINATE_F_CLOCKX_FLAG_2,
    CONMON_AUDINATE_F_CLOCKX_TEXT,
    CONMON_AUDINATE_F_CLOCKX_MUTE,
    CONMON_AUDINATE_F_CLOCKX_VALUE_30,
    CONMON_AUDINATE_F_CLOCKX_PORT_TABLE,
    CONMON_AUDINATE_F_CLOCKX_PORT_TABLE_PRESENT,
    CONMON_AUDINATE_F_PORTS_COUNT,
    CONMON_AUDINATE_F_PORTS_VALUE_2,
    CONMON_AUDINATE_F_PORTS_OFFSET,
    CONMON_AUDINATE_F_PORTS_RECORD_SIZE,
    CONMON_AUDINATE_F_PORT_VALUE_0,
    CONMON_AUDINATE_F_PORT_VALUE_2,
    CONMON_AUDINATE_F_PORT_BYTE_4,
    CONMON_AUDINATE_F_PORT_BYTE_5,
    CONMON_AUDINATE_F_PORT_BYTE_6,
    CONMON_AUDINATE_F_PORT_VALUE_8,
    CONMON_AUDINATE_F_PORT_CLOCK_STATE,
    /* IFSTATS_STATUS */
    CONMON_AUDINATE_F_IFSTATS_EXTENSION_LENGTH,
    CONMON_AUDINATE_F_IFSTATS_EXTENSION_VALUE,
    /* SRATE_STATUS, ENC_STATUS */
    CONMON_AUDINATE_F_SRATE_LIST_OFFSET,
    CONMON_AUDINATE_F_SRATE_LIST_COUNT,
    CONMON_AUDINATE_F_SRATE_CURRENT,
    CONMON_AUDINATE_F_SRATE_SECOND,
    CONMON_AUDINATE_F_SRATE_VALUE_20,
    CONMON_AUDINATE_F_SRATE_LIST_VALUE,
    /* SRATE_PULLUP_STATUS */
    CONMON_AUDINATE_F_PULLUP_LIST_OFFSET,
    CONMON_AUDINATE_F_PULLUP_LIST_COUNT,
    CONMON_AUDINATE_F_PULLUP_CURRENT,
    CONMON_AUDINATE_F_PULLUP_SECOND,
    CONMON_AUDINATE_F_PULLUP_VALUE_20,
    CONMON_AUDINATE_F_PULLUP_VALUE_24,
    CONMON_AUDINATE_F_PULLUP_VALUE_28,
    CONMON_AUDINATE_F_PULLUP_TEXT,
    CONMON_AUDINATE_F_PULLUP_LIST_VALUE,
    /* MANF_VERSIONS_STATUS */
    CONMON_AUDINATE_F_MANF_ID_A,
    CONMON_AUDINATE_F_MANF_ID_B,
    CONMON_AUDINATE_F_MANF_ID_C,
    CONMON_AUDINATE_F_MANF_VERSION_A,
    CONMON_AUDINATE_F_MANF_VERSION_B,
    CONMON_AUDINATE_F_MANF_VALUE_40,
    CONMON_AUDINATE_F_MANF_BUILD_A,
    CONMON_AUDINATE_F_MANF_BUILD_B,
    CONMON_AUDINATE_F_MANF_MANUFACTURER,
    CONMON_AUDINATE_F_MANF_MODEL,
    CONMON_AUDINATE_F_MANF_VALUE_308,
    CONMON_AUDINATE_F_MANF_TEXT_312,
    /* VERSIONS_STATUS */
    CONMON_AUDINATE_F_VERS_VERSION_A,
    CONMON_AUDINATE_F_VERS_VERSION_B,
    CONMON_AUDINATE_F_VERS_PLATFORM,
    CONMON_AUDINATE_F_VERS_CAPABILITIES,
    CONMON_AUDINATE_F_VERS_VALUE_32,
    CONMON_AUDINATE_F_VERS_VALUE_36,
    CONMON_AUDINATE_F_VERS_BUILD_A,
    CONMON_AUDINATE_F_VERS_BUILD_B,
    CONMON_AUDINATE_F_VERS_VALUE_48,
    CONMON_AUDINATE_F_VERS_VALUE_52,
    CONMON_AUDINATE_F_VERS_VALUE_58,
    CONMON_AUDINATE_F_VERS_VALUE_60,
    CONMON_AUDINATE_F_VERS_TEXT_64,
    CONMON_AUDINATE_F_VERS_VALUE_192,
    CONMON_AUDINATE_F_VERS_VALUE_196,
    /* 0x0024 */
    CONMON_AUDINATE_F_0024_COUNT,
    CONMON_AUDINATE_F_0024_RECORD_SIZE,
    CONMON_AUDINATE_F_0024_VALUE_0,
    CONMON_AUDINATE_F_0024_VALUE_4,
    /* 0x0026, 0x0027 */
    CONMON_AUDINATE_F_0026_TOTAL_SIZE,
    CONMON_AUDINATE_F_0026_COUNT,
    CONMON_AUDINATE_F_0026_RECORD_OFFSET,
    CONMON_AUDINATE_F_0026_RECORD_SIZE,
    CONMON_AUDINATE_F_0026_RECORD,
    /* 0x0071 */
    CONMON_AUDINATE_F_0071_VALUE_8,
    CONMON_AUDINATE_F_0071_VALUE_12,
    CONMON_AUDINATE_F_0071_TEXT,
    CONMON_AUDINATE_F_0071_VALUE_80,
    /* 0x00F0 */
    CONMON_AUDINATE_F_00F0_RECORD,
    CONMON_AUDINATE_F_00F0_VALUE,
    CONMON_AUDINATE_F_00F0_BYTE_A,
    CONMON_AUDINATE_F_00F0_BYTE_B,
    CONMON_AUDINATE_F_00F0_BYTE_C,
    CONMON_AUDINATE_FIELD_COUNT
} conmon_audinate_field_id;

/* The table: entry `id`, null outside it. */
const conmon_audinate_field *conmon_audinate_field_get(conmon_audinate_field_id id);
/* The identifier of field `name` of body type `type`, -1 when none. */
int conmon_audinate_field_find(uint16_t type, const char *name);

/* A numeric field (U8, U16, U32, or BYTES of at most 4 bytes) in host
   order. `index` picks the record of a list field, and is ignored
   otherwise. Results:
     SUCCESS       the field, or its fallback in a body outside the
                   field's versions;
     INVALIDDATA   not a body of the field's type, or shorter than the
                   header, or a record whose offset is below the header;
     NOTFOUND      the part the field lies in is absent (no extension, no
                   port table, an index not below the list's count); the
                   value reads as the fallback;
     TRUNCATED     the field, its part or its record is not wholly inside
                   the received length. */
aud_error conmon_audinate_read_field(const uint8_t *body, size_t len, conmon_audinate_field_id id, uint16_t index,
                                     uint32_t *value);
/* The bytes of any field, checked to lie inside the received length; null
   with the result as above (NOTFOUND as well for a field the body is too
   old to carry). */
const uint8_t *conmon_audinate_field_bytes(const uint8_t *body, size_t len, conmon_audinate_field_id id,
                                           uint16_t index, aud_error *result);
/* A text field into out (always terminated; at most cap - 1 characters).
   NOTFOUND for an empty text, an offset 0 or a body too old to carry it;
   TRUNCATED when the field, or for TEXT_AT the text with its NUL, is not
   inside the received length. */
aud_error conmon_audinate_read_text(const uint8_t *body, size_t len, conmon_audinate_field_id id, uint16_t index,
                                    char *out, size_t cap);

/* Record lists: the number of records the body states (0 when the list is
   absent or the body too old), and record i as a pointer into the body, null
   when i is not below the count or the record is not wholly inside the
   received length. */
aud_error conmon_audinate_list_count(const uint8_t *body, size_t len, conmon_audinate_list_id list, uint16_t *count);
const uint8_t *conmon_audinate_list_record(const uint8_t *body, size_t len, conmon_audinate_list_id list, uint16_t i,
                                           size_t *record_size);

/* CLOCKING_STATUS: the clock state of the first port whose byte 6 is 1 and
   byte 4 is 2, or 10 when none is (or the body has no port table). */
uint16_t conmon_audinate_clock_port_search(const uint8_t *body, size_t len);
/* IFSTATS_STATUS: the counters of the first record of interface i whose
   bytes 16 and 17 are zero; NOTFOUND when no record is. */
aud_error conmon_audinate_ifstats_search(const uint8_t *body, size_t len, uint16_t i,
                                         uint32_t counters[CONMON_AUDINATE_IFSTATS_COUNTERS]);

/* ---- Builders ---------------------------------------------------------- */

/* The common header of any type (version 0x071F) and zeros up to size;
   returns size, 0 when cap is too small or size is below the header. */
size_t conmon_audinate_build_bare(uint8_t *body, size_t cap, size_t size, uint16_t type, uint32_t word);
/* A query's size from its bytes: bare 8, interface 16 (or byte 11 + byte 9
   x byte 8 when byte 11 is nonzero), clocking 40, statistics 20, sample
   rate and encoding 16, pull-up 32; 0 for no query or a short body. */
size_t conmon_audinate_query_size(const uint8_t *body, size_t len);

/* Interface query settings: turns a 16-byte interface query into 44 bytes
   with one settings record. switch_mask names the switch bits being set
   (0x02 static addresses with the four values, 0x08, 0x10, 0x20); the
   addresses are in network order. Returns the new size, 0 on no room or a
   body that is no interface query. */
typedef struct conmon_audinate_interface_settings {
    uint16_t index;
    uint16_t switch_values;
    uint16_t switch_mask;
    uint32_t address, netmask, gateway, dns_server;
} conmon_audinate_interface_settings;
size_t conmon_audinate_query_interface_settings(uint8_t *body, size_t cap,
                                                const conmon_audinate_interface_settings *settings);
/* The device-level switch of an interface query (mask bit at 12, value bit
   at 14). */
aud_error conmon_audinate_query_interface_device_switch(uint8_t *body, size_t len, int on);

/* Clocking query settings; each sets its bit in the field mask at 8. */
enum {
    CONMON_AUDINATE_CLOCKQ_VALUE_10 = 0x01,
    CONMON_AUDINATE_CLOCKQ_VALUE_12 = 0x02,
    CONMON_AUDINATE_CLOCKQ_VALUE_14 = 0x04,
    CONMON_AUDINATE_CLOCKQ_TEXT = 0x08,
    CONMON_AUDINATE_CLOCKQ_VALUE_36 = 0x20
};
aud_error conmon_audinate_query_clocking_value(uint8_t *body, size_t len, unsigned bit, uint16_t value);
aud_error conmon_audinate_query_clocking_text(uint8_t *body, size_t len, const char *text);
/* Boolean switches: the bits in the mask at 32 and their values at 34. */
aud_error conmon_audinate_query_clocking_switch(uint8_t *body, size_t len, uint16_t bits, int on);
/* Sample rate, encoding or pull-up query: the new value (mask bit 0). */
aud_error conmon_audinate_query_value(uint8_t *body, size_t len, uint32_t value);
/* Pull-up query: the text at 16 (mask bit 1). */
aud_error conmon_audinate_query_pullup_text(uint8_t *body, size_t len, const char *text);

/* CLOCKING_STATUS as a device writes it: lock state and detail, the
   32-bit list at 48 and, when `extension` is set, a zeroed 32-byte
   extension after it with the mute flag. Size 48 + 4 x count (+ 32). */
size_t conmon_audinate_build_clocking_status(uint8_t *body, size_t cap, uint16_t lock, uint16_t detail,
                                             const uint32_t *values, uint16_t count, int extension, uint16_t mute);

/* ---- Variable parts ---------------------------------------------------- */

typedef struct conmon_audinate_cursor {
    size_t capacity; /* 0 stands for 1448 */
    size_t used;
} conmon_audinate_cursor;

#define CONMON_AUDINATE_BODY_MAX 1448

/* used starts at header (8 when 0). */
void conmon_audinate_cursor_init(conmon_audinate_cursor *c, size_t capacity, size_t header);
/* Allocates n bytes aligned to `align` (1, 2, 4 or 8) and stores their
   start in the 16-bit field at `field`; n = 0 stores 0. NOMEMORY when the
   body has no room. The body buffer must hold the capacity. */
aud_error conmon_audinate_alloc(uint8_t *body, conmon_audinate_cursor *c, size_t field, size_t n, size_t align,
                                size_t *start);
/* A text with its NUL; a null text stores 0. */
aud_error conmon_audinate_place_text(uint8_t *body, conmon_audinate_cursor *c, size_t field, const char *text);

/* Address record (24 bytes): the flag word tells which fields are set. */
enum {
    CONMON_AUDINATE_ADDR_VALUE_8 = 0x02,
    CONMON_AUDINATE_ADDR_VALUE_10 = 0x04,
    CONMON_AUDINATE_ADDR_IPV4 = 0x08,
    CONMON_AUDINATE_ADDR_NAME = 0x10,
    CONMON_AUDINATE_ADDR_VALUE_20 = 0x20
};
#define CONMON_AUDINATE_ADDRESS_RECORD_SIZE 24
typedef struct conmon_audinate_address {
    uint32_t flags;
    uint16_t value_8;
    uint16_t value_10;
    uint32_t ipv4; /* network order */
    const char *name;
    uint32_t value_20;
} conmon_audinate_address;
aud_error conmon_audinate_place_address(uint8_t *body, conmon_audinate_cursor *c, size_t field,
                                        const conmon_audinate_address *a);
aud_error conmon_audinate_place_block(uint8_t *body, conmon_audinate_cursor *c, size_t field,
                                      const uint8_t block[16]);

/* Reading placed parts back through the 16-bit offset at `field`:
   NOTFOUND for offset 0, TRUNCATED for a part not inside the body,
   INVALIDDATA for a misaligned one. */
const uint8_t *conmon_audinate_placed(const uint8_t *body, size_t len, size_t field, size_t n, size_t align,
                                      aud_error *result);
/* A placed text must end with its NUL inside the body. */
const char *conmon_audinate_placed_text(const uint8_t *body, size_t len, size_t field, aud_error *result);
/* An address record; its name, when flagged, is checked as a placed text
   and returned through out->name (pointing into the body). */
aud_error conmon_audinate_read_address(const uint8_t *body, size_t len, size_t field, conmon_audinate_address *out);

/* An endpoint block (16 bytes): a 32-bit kind, then two 16-bit values
   (kinds 1 and 2) or two pairs of them (kind 3). */
typedef struct conmon_audinate_endpoint {
    uint32_t kind;
    uint16_t values[4];
} conmon_audinate_endpoint;
aud_error conmon_audinate_read_endpoint(const uint8_t *body, size_t len, size_t field,
                                        conmon_audinate_endpoint *out);

/* Bodies with an optional address record (flag 0x08 in the word at 8,
   offset at 40; from body version 0x0709, VERSION before) and an optional
   endpoint block (flag 0x10, offset at 42; from 0x071A). NOTFOUND when the
   flag is clear. */
aud_error conmon_audinate_read_optional_address(const uint8_t *body, size_t len, conmon_audinate_address *out);
aud_error conmon_audinate_read_optional_endpoint(const uint8_t *body, size_t len, conmon_audinate_endpoint *out);
/* Builders: place the part with the cursor (which must already stand past
   the offsets at 40 and 42) and set its flag. */
aud_error conmon_audinate_set_optional_address(uint8_t *body, conmon_audinate_cursor *c,
                                               const conmon_audinate_address *a);
aud_error conmon_audinate_set_optional_endpoint(uint8_t *body, conmon_audinate_cursor *c,
                                                const conmon_audinate_endpoint *p);

/* Device record lists: count at 10, records from 12, record size at 14, end
   of the used space at 8. Each record holds four 16-bit offsets: the device
   name (at most 31 characters), the domain name (at most 255), the instance
   id (8 bytes and a 16-bit process id) and an IPv4 address with a port. */
typedef struct conmon_audinate_device_record {
    const char *name;   /* into the body */
    const char *domain; /* into the body, null when absent */
    uint8_t device_id[8];
    uint16_t process;
    uint32_t ipv4; /* network order */
    uint16_t port;
} conmon_audinate_device_record;
#define CONMON_AUDINATE_DEVICE_RECORD_SIZE 8
/* A list body of `type` holding `count` records and their parts; returns
   its size, 0 on no room or a name too long. */
size_t conmon_audinate_build_device_list(uint8_t *body, size_t cap, uint16_t type,
                                         const conmon_audinate_device_record *records, uint16_t count);
aud_error conmon_audinate_device_list_count(const uint8_t *body, size_t len, uint16_t *count);
aud_error conmon_audinate_device_list_get(const uint8_t *body, size_t len, uint16_t i,
                                          conmon_audinate_device_record *out);

/* 0x00F0: five variable parts (12-byte records, 32-bit values and three
   byte arrays, each rounded up to 4 bytes), placed from 28. */
size_t conmon_audinate_build_00f0(uint8_t *body, size_t cap, const uint8_t *records, uint16_t record_count,
                                  const uint32_t *values, uint16_t value_count, const uint8_t *const bytes[3],
                                  const uint16_t byte_counts[3]);

/* ---- Channel bitmaps and range lists ------------------------------------ */

/* A bitmap body: byte count at 8, the bytes from 10. Each setter takes the
   body's capacity and returns the new body size through *size. Channel n
   (from 1) is bit (n - 1) mod 8 of byte (n - 1) / 8; channel 0 sets
   nothing. */
aud_error conmon_audinate_bitmap_set(uint8_t *body, size_t cap, uint16_t channel, size_t *size);
/* Channels a..b; a = 0 means b alone; b = 0 or b < a is INVALIDPARAMETER. */
aud_error conmon_audinate_bitmap_set_range(uint8_t *body, size_t cap, uint16_t a, uint16_t b, size_t *size);
/* Word w bit k stands for channel 32 w + k + 1, stored low byte first. */
aud_error conmon_audinate_bitmap_set_words(uint8_t *body, size_t cap, const uint32_t *words, uint16_t count,
                                           size_t *size);
/* 1 when channel n is set; 0 when not, or when its byte is past the count
   or the received length. */
int conmon_audinate_bitmap_test(const uint8_t *body, size_t len, uint16_t channel);

/* A range list body: count at 8, 8-byte entries {start, end, 32-bit id}
   from 12. Adding widens the last entry when it has the same id and the new
   range overlaps or touches it. */
aud_error conmon_audinate_ranges_add(uint8_t *body, size_t cap, uint16_t start, uint16_t end, uint32_t id,
                                     size_t *size);
aud_error conmon_audinate_ranges_get(const uint8_t *body, size_t len, uint16_t i, uint16_t *start, uint16_t *end,
                                     uint32_t *id);

#ifdef __cplusplus
}
#endif

#endif
