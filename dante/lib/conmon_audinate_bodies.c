/* The rest of the Audinate bodies: one field table, one list table, and the
   helpers that place and find variable parts. */
/* strnlen */
#define _POSIX_C_SOURCE 200809L
#include "conmon_audinate_bodies.h"
#include "aud_bytes.h"

#include <string.h>

/* Reads and writes message bodies, largely by table. A field read takes a row of k_fields, checks
   type and version in locate_field, finds the enclosing part through locate_base or locate_record,
   and checks the field against that part's limit. Builders with variable parts write a header,
   then let a cursor track the used space while conmon_audinate_alloc reserves each part and stores
   its 16-bit offset; offset_at reads such offsets back. Query setters, bitmaps and range lists
   change an existing body, so the fields they read must be set beforehand. Pointers to parts lead
   into the caller's buffer. */
#define HDR CONMON_AUDINATE_HEADER_SIZE

/* Searches the named types first, then the queries, then the further types. A type added to
   conmon_audinate_type_name is known here at once, but a new query needs an entry in `queries`. */
int conmon_audinate_type_known(uint16_t type)
{
    static const uint16_t further[] = {
        0x0010, 0x0014, 0x0015, 0x0022, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x0050,
        0x0051, 0x0062, 0x0070, 0x0071, 0x0073, 0x0075, 0x0077, 0x0078, 0x0086, 0x0087, 0x0090,
        0x0092, 0x00A0, 0x00A1, 0x00B0, 0x00B1, 0x00D0, 0x00E1, 0x00F0, 0x00F1, 0x0112, 0x0113,
        0x0140, 0x0141, 0x1000, 0x1001, 0x1004, 0x1006, 0xFF01, 0xFF04, 0xFF05,
    };
    static const uint16_t queries[] = {0x13, 0x21, 0x41, 0x61, 0x81, 0x83, 0x85, 0xC1};
    if (conmon_audinate_type_name(type))
        return 1;
    for (size_t i = 0; i < sizeof queries / sizeof queries[0]; i++)
        if (queries[i] == type)
            return 1;
    for (size_t i = 0; i < sizeof further / sizeof further[0]; i++)
        if (further[i] == type)
            return 1;
    return 0;
}

/* Bodies that share a layout read through one table entry. */
static uint16_t layout_of(uint16_t type)
{
    /* Table rows must carry the type on the right-hand side. Type 0x0082 is looked up as 0x0080,
       so a row marked CONMON_AUDINATE_ENC_STATUS would never match. */
    switch (type) {
    case CONMON_AUDINATE_ENC_STATUS: return CONMON_AUDINATE_SRATE_STATUS;
    case CONMON_AUDINATE_RECORDS_0027: return CONMON_AUDINATE_RECORDS_0026;
    default: return type;
    }
}

/* ---- Tables ------------------------------------------------------------- */

enum { U8 = CONMON_AUDINATE_FIELD_U8, U16 = CONMON_AUDINATE_FIELD_U16, U32 = CONMON_AUDINATE_FIELD_U32,
       BYTES = CONMON_AUDINATE_FIELD_BYTES, TEXT = CONMON_AUDINATE_FIELD_TEXT,
       TEXT_AT = CONMON_AUDINATE_FIELD_TEXT_AT };
enum { BODY = CONMON_AUDINATE_BASE_BODY, CLKX = CONMON_AUDINATE_BASE_CLOCK_EXTENSION,
       PORTS = CONMON_AUDINATE_BASE_CLOCK_PORTS, IFSX = CONMON_AUDINATE_BASE_IFSTATS_EXTENSION,
       REC = CONMON_AUDINATE_BASE_RECORD };

/* Both bounds are inclusive. ALL spans every 16-bit version, so such a field is never gated and
   its fallback of 0 shows only when the part around it is absent. */
#define ALL 0x0000, 0xFFFF, 0
#define FROM(v) (v), 0xFFFF, 0
/* For fields whose value in older bodies is not 0: FROM_ELSE(0x0501, 1) makes version 0x0500 read
   as 1. */
#define FROM_ELSE(v, d) (v), 0xFFFF, (d)
#define BETWEEN(a, b) (a), (b), 0
/* The gate (since, until, fallback) comes last, as three values. */
#define FIELD(id, name, type, kind, base, list, off, stride, width, mask, ...) \
    [CONMON_AUDINATE_F_##id] = {name, type, kind, base, list, off, stride, width, mask, __VA_ARGS__}
/* A field of the body itself. */
#define BF(id, name, type, kind, off, width, ...) FIELD(id, name, type, kind, BODY, 0, off, 0, width, 0, __VA_ARGS__)
/* A field of record `index` of a list. */
#define RF(id, name, type, list, kind, off, width, ...) \
    FIELD(id, name, type, kind, REC, CONMON_AUDINATE_LIST_##list, off, 0, width, 0, __VA_ARGS__)

#define IF CONMON_AUDINATE_INTERFACE_STATUS
#define CLK CONMON_AUDINATE_CLOCKING_STATUS
#define IFS CONMON_AUDINATE_IFSTATS_STATUS
#define SR CONMON_AUDINATE_SRATE_STATUS
#define PU CONMON_AUDINATE_SRATE_PULLUP_STATUS
#define MANF CONMON_AUDINATE_MANF_VERSIONS_STATUS
#define VERS CONMON_AUDINATE_VERSIONS_STATUS

/* Rows are placed by field id, so their order in the text does not matter, but an id without a row
   would be left all zero. Offsets count from the row's base, and a stride of 28 adds 28 times the
   interface count, which is how the trailer fields are reached. */
static const conmon_audinate_field k_fields[CONMON_AUDINATE_FIELD_COUNT] = {
    BF(IF_COUNT, "count", IF, U16, 8, 2, ALL),
    BF(IF_VALUE_10, "value_10", IF, U16, 10, 2, FROM(0x0201)),
    /* The trailer follows the n interface records. */
    FIELD(IF_EXTENSION_SIZE, "extension_size", IF, U16, BODY, 0, 12, 28, 2, 0, ALL),
    FIELD(IF_EXTENSION_OFFSET, "extension_offset", IF, U16, BODY, 0, 14, 28, 2, 0, ALL),
    FIELD(IF_DEVICE_FLAGS, "device_flags", IF, U16, BODY, 0, 16, 28, 2, 0, FROM(0x0602)),
    RF(IF_LINK_SPEED, "link_speed", IF, INTERFACES, U32, 0, 4, ALL),
    RF(IF_FLAGS, "flags", IF, INTERFACES, U16, 4, 2, ALL),
    RF(IF_MAC, "mac", IF, INTERFACES, BYTES, 6, 6, ALL),
    RF(IF_ADDRESS, "address", IF, INTERFACES, U32, 12, 4, ALL),
    RF(IF_NETMASK, "netmask", IF, INTERFACES, U32, 16, 4, ALL),
    RF(IF_DNS_SERVER, "dns_server", IF, INTERFACES, U32, 20, 4, ALL),
    RF(IF_GATEWAY, "gateway", IF, INTERFACES, U32, 24, 4, ALL),
    RF(IFX_FLAGS, "x_flags", IF, INTERFACE_EXTENSIONS, U16, 0, 2, ALL),
    FIELD(IFX_VALID, "x_valid", IF, U16, REC, CONMON_AUDINATE_LIST_INTERFACE_EXTENSIONS, 0, 0, 2, 0x0004,
          FROM(0x0600)),
    RF(IFX_VALUE_2, "x_value_2", IF, INTERFACE_EXTENSIONS, U16, 2, 2, ALL),
    RF(IFX_VALUE_4, "x_value_4", IF, INTERFACE_EXTENSIONS, U32, 4, 4, ALL),
    RF(IFX_VALUE_8, "x_value_8", IF, INTERFACE_EXTENSIONS, U32, 8, 4, ALL),
    RF(IFX_VALUE_12, "x_value_12", IF, INTERFACE_EXTENSIONS, U32, 12, 4, ALL),
    RF(IFX_VALUE_16, "x_value_16", IF, INTERFACE_EXTENSIONS, U32, 16, 4, ALL),
    RF(IFX_TEXT_A, "x_text_a", IF, INTERFACE_EXTENSIONS, TEXT_AT, 20, 2, FROM(0x070B)),
    RF(IFX_TEXT_B, "x_text_b", IF, INTERFACE_EXTENSIONS, TEXT_AT, 22, 2, FROM(0x070B)),

    BF(CLOCK_LOCK, "lock", CLK, U16, 8, 2, ALL),
    BF(CLOCK_DETAIL, "detail", CLK, U16, 10, 2, ALL),
    BF(CLOCK_SUB_20, "sub_20", CLK, BYTES, 20, 8, FROM(0x0200)),
    BF(CLOCK_SUB_28, "sub_28", CLK, BYTES, 28, 8, FROM(0x0200)),
    BF(CLOCK_SUB_36, "sub_36", CLK, BYTES, 36, 8, FROM(0x0200)),
    BF(CLOCK_LIST_COUNT, "list_count", CLK, U16, 44, 2, ALL),
    BF(CLOCK_EXTENSION_OFFSET, "extension_offset", CLK, U16, 46, 2, ALL),
    RF(CLOCK_LIST_VALUE, "list_value", CLK, CLOCK_VALUES, U32, 0, 4, ALL),
    FIELD(CLOCKX_VALUE_0, "x_value_0", CLK, U16, CLKX, 0, 0, 0, 2, 0, ALL),
    FIELD(CLOCKX_VALUE_2, "x_value_2", CLK, U16, CLKX, 0, 2, 0, 2, 0, ALL),
    FIELD(CLOCKX_VALUE_4, "x_value_4", CLK, U32, CLKX, 0, 4, 0, 4, 0, ALL),
    FIELD(CLOCKX_FLAGS, "x_flags", CLK, U16, CLKX, 0, 10, 0, 2, 0, ALL),
    FIELD(CLOCKX_FLAG_0, "x_flag_0", CLK, U16, CLKX, 0, 10, 0, 2, 0x0001, BETWEEN(0x0603, 0x071E)),
    FIELD(CLOCKX_FLAG_1, "x_flag_1", CLK, U16, CLKX, 0, 10, 0, 2, 0x0002, FROM_ELSE(0x060B, 1)),
    FIELD(CLOCKX_FLAG_2, "x_flag_2", CLK, U16, CLKX, 0, 10, 0, 2, 0x0004, FROM(0x0717)),
    FIELD(CLOCKX_TEXT, "x_text", CLK, TEXT, CLKX, 0, 12, 0, 16, 0, ALL),
    FIELD(CLOCKX_MUTE, "mute", CLK, U16, CLKX, 0, 28, 0, 2, 0, FROM(0x0704)),
    FIELD(CLOCKX_VALUE_30, "x_value_30", CLK, U16, CLKX, 0, 30, 0, 2, 0, FROM(0x0705)),
    FIELD(CLOCKX_PORT_TABLE, "port_table", CLK, U16, CLKX, 0, 32, 0, 2, 0, FROM(0x071C)),
    FIELD(CLOCKX_PORT_TABLE_PRESENT, "port_table_present", CLK, U16, CLKX, 0, 34, 0, 2, 0, FROM(0x071C)),
    FIELD(PORTS_COUNT, "port_count", CLK, U16, PORTS, 0, 0, 0, 2, 0, ALL),
    FIELD(PORTS_VALUE_2, "ports_value_2", CLK, U16, PORTS, 0, 2, 0, 2, 0, ALL),
    FIELD(PORTS_OFFSET, "ports_offset", CLK, U16, PORTS, 0, 4, 0, 2, 0, ALL),
    FIELD(PORTS_RECORD_SIZE, "ports_record_size", CLK, U16, PORTS, 0, 6, 0, 2, 0, ALL),
    RF(PORT_VALUE_0, "port_value_0", CLK, CLOCK_PORTS, U16, 0, 2, ALL),
    RF(PORT_VALUE_2, "port_value_2", CLK, CLOCK_PORTS, U16, 2, 2, ALL),
    RF(PORT_BYTE_4, "port_byte_4", CLK, CLOCK_PORTS, U8, 4, 1, ALL),
    RF(PORT_BYTE_5, "port_byte_5", CLK, CLOCK_PORTS, U8, 5, 1, ALL),
    RF(PORT_BYTE_6, "port_byte_6", CLK, CLOCK_PORTS, U8, 6, 1, ALL),
    RF(PORT_VALUE_8, "port_value_8", CLK, CLOCK_PORTS, U32, 8, 4, ALL),
    RF(PORT_CLOCK_STATE, "port_clock_state", CLK, CLOCK_PORTS, U16, 12, 2, ALL),

    FIELD(IFSTATS_EXTENSION_LENGTH, "x_length", IFS, U16, IFSX, 0, 0, 0, 2, 0, ALL),
    FIELD(IFSTATS_EXTENSION_VALUE, "x_value_16", IFS, U32, IFSX, 0, 16, 0, 4, 0, ALL),

    BF(SRATE_LIST_OFFSET, "list_offset", SR, U16, 8, 2, ALL),
    BF(SRATE_LIST_COUNT, "list_count", SR, U16, 10, 2, ALL),
    BF(SRATE_CURRENT, "current", SR, U32, 12, 4, ALL),
    BF(SRATE_SECOND, "second", SR, U32, 16, 4, ALL),
    BF(SRATE_VALUE_20, "value_20", SR, U16, 20, 2, FROM_ELSE(0x0501, 1)),
    RF(SRATE_LIST_VALUE, "list_value", SR, SRATE_VALUES, U32, 0, 4, ALL),

    BF(PULLUP_LIST_OFFSET, "list_offset", PU, U16, 8, 2, ALL),
    BF(PULLUP_LIST_COUNT, "list_count", PU, U16, 10, 2, ALL),
    BF(PULLUP_CURRENT, "current", PU, U32, 12, 4, ALL),
    BF(PULLUP_SECOND, "second", PU, U32, 16, 4, ALL),
    BF(PULLUP_VALUE_20, "value_20", PU, U16, 20, 2, ALL),
    BF(PULLUP_VALUE_24, "value_24", PU, U32, 24, 4, FROM(0x070F)),
    BF(PULLUP_VALUE_28, "value_28", PU, U32, 28, 4, FROM(0x070F)),
    BF(PULLUP_TEXT, "text", PU, TEXT, 32, 16, FROM(0x0711)),
    RF(PULLUP_LIST_VALUE, "list_value", PU, PULLUP_VALUES, U32, 0, 4, ALL),

    BF(MANF_ID_A, "id_a", MANF, BYTES, 8, 8, ALL),
    BF(MANF_ID_B, "id_b", MANF, BYTES, 16, 8, ALL),
    BF(MANF_ID_C, "id_c", MANF, BYTES, 24, 8, ALL),
    BF(MANF_VERSION_A, "version_a", MANF, U32, 32, 4, ALL),
    BF(MANF_VERSION_B, "version_b", MANF, U32, 36, 4, ALL),
    BF(MANF_VALUE_40, "value_40", MANF, U32, 40, 4, FROM(0x0606)),
    BF(MANF_BUILD_A, "build_a", MANF, U32, 44, 4, FROM(0x0701)),
    BF(MANF_BUILD_B, "build_b", MANF, U32, 48, 4, FROM(0x0701)),
    BF(MANF_MANUFACTURER, "manufacturer", MANF, TEXT, 52, 128, FROM(0x0701)),
    BF(MANF_MODEL, "model", MANF, TEXT, 180, 128, FROM(0x0701)),
    BF(MANF_VALUE_308, "value_308", MANF, U32, 308, 4, FROM(0x0704)),
    BF(MANF_TEXT_312, "text_312", MANF, TEXT, 312, 32, FROM(0x0712)),

    BF(VERS_VERSION_A, "version_a", VERS, U32, 8, 4, ALL),
    BF(VERS_VERSION_B, "version_b", VERS, U32, 12, 4, ALL),
    BF(VERS_PLATFORM, "platform", VERS, BYTES, 20, 8, ALL),
    BF(VERS_CAPABILITIES, "capabilities", VERS, U32, 28, 4, FROM(0x0200)),
    BF(VERS_VALUE_32, "value_32", VERS, U32, 32, 4, FROM(0x0200)),
    BF(VERS_VALUE_36, "value_36", VERS, U32, 36, 4, FROM(0x0704)),
    BF(VERS_BUILD_A, "build_a", VERS, U32, 40, 4, FROM(0x0701)),
    BF(VERS_BUILD_B, "build_b", VERS, U32, 44, 4, FROM(0x0701)),
    BF(VERS_VALUE_48, "value_48", VERS, U32, 48, 4, FROM(0x0704)),
    BF(VERS_VALUE_52, "value_52", VERS, U32, 52, 4, FROM_ELSE(0x0707, 1)),
    BF(VERS_VALUE_58, "value_58", VERS, U16, 58, 2, FROM(0x0709)),
    BF(VERS_VALUE_60, "value_60", VERS, U32, 60, 4, FROM(0x070A)),
    BF(VERS_TEXT_64, "text_64", VERS, TEXT, 64, 128, FROM(0x070C)),
    BF(VERS_VALUE_192, "value_192", VERS, U32, 192, 4, FROM(0x0717)),
    BF(VERS_VALUE_196, "value_196", VERS, U32, 196, 4, FROM(0x071E)),

    BF(0024_COUNT, "count", 0x0024, U16, 8, 2, ALL),
    BF(0024_RECORD_SIZE, "record_size", 0x0024, U16, 10, 2, ALL),
    RF(0024_VALUE_0, "value_0", 0x0024, 0024, U32, 0, 4, ALL),
    RF(0024_VALUE_4, "value_4", 0x0024, 0024, U32, 4, 4, ALL),

    BF(0026_TOTAL_SIZE, "total_size", 0x0026, U16, 8, 2, ALL),
    BF(0026_COUNT, "count", 0x0026, U16, 10, 2, ALL),
    BF(0026_RECORD_OFFSET, "record_offset", 0x0026, U16, 12, 2, ALL),
    BF(0026_RECORD_SIZE, "record_size", 0x0026, U16, 14, 2, ALL),
    RF(0026_RECORD, "record", 0x0026, 0026, BYTES, 0, 10, ALL),

    BF(0071_VALUE_8, "value_8", 0x0071, U32, 8, 4, ALL),
    BF(0071_VALUE_12, "value_12", 0x0071, U32, 12, 4, ALL),
    BF(0071_TEXT, "text", 0x0071, TEXT, 16, 64, ALL),
    BF(0071_VALUE_80, "value_80", 0x0071, U16, 80, 2, ALL),

    RF(00F0_RECORD, "record", 0x00F0, 00F0_RECORDS, BYTES, 0, 12, ALL),
    RF(00F0_VALUE, "value", 0x00F0, 00F0_VALUES, U32, 0, 4, ALL),
    RF(00F0_BYTE_A, "byte_a", 0x00F0, 00F0_BYTES_A, U8, 0, 1, ALL),
    RF(00F0_BYTE_B, "byte_b", 0x00F0, 00F0_BYTES_B, U8, 0, 1, ALL),
    RF(00F0_BYTE_C, "byte_c", 0x00F0, 00F0_BYTES_C, U8, 0, 1, ALL),
};

/* A record list: where its count is, where its first record is (a fixed
   offset, or a 16-bit field holding the offset from the body's start), and
   its record size (fixed, or a 16-bit field). Positions count from the
   list's base; `stride` moves them by that much times the count at 8. */
typedef struct list_desc {
    uint16_t type;
    /* The part that count_at, first and size count from: the body itself or the clock-port table. */
    uint8_t base;
    /* Bodies older than this have no such list, which reads as an empty one. */
    uint16_t since;
    uint16_t count_at;
    uint16_t first;
    /* When set, `first` is the place of a 16-bit offset, and that offset counts from the body's
       start whatever the base is. */
    uint8_t first_is_field;
    uint16_t size;
    /* When set, `size` is the place of a 16-bit record size, and a stored 0 is refused. */
    uint8_t size_is_field;
    /* Moves only the places of the offset and size fields. The place of the count and a fixed
       first record do not move. */
    uint16_t stride;
} list_desc;

/* The extension row shows all the parts at work. With a count of 2 at 8, the stride moves things
   by 56: the record size is read at 12 + 56 = 68 and the first record's offset at 14 + 56 = 70,
   the two places where conmon_audinate_build_interface_status writes them. */
static const list_desc k_lists[CONMON_AUDINATE_LIST_COUNT] = {
    [CONMON_AUDINATE_LIST_INTERFACES] = {IF, BODY, 0, 8, 12, 0, 28, 0, 0},
    [CONMON_AUDINATE_LIST_INTERFACE_EXTENSIONS] = {IF, BODY, 0, 8, 14, 1, 12, 1, 28},
    [CONMON_AUDINATE_LIST_CLOCK_VALUES] = {CLK, BODY, 0, 44, 48, 0, 4, 0, 0},
    /* The header's record size is not consulted: ports step by 16. */
    [CONMON_AUDINATE_LIST_CLOCK_PORTS] = {CLK, PORTS, 0, 0, 4, 1, 16, 0, 0},
    [CONMON_AUDINATE_LIST_SRATE_VALUES] = {SR, BODY, 0, 10, 8, 1, 4, 0, 0},
    [CONMON_AUDINATE_LIST_PULLUP_VALUES] = {PU, BODY, 0, 10, 8, 1, 4, 0, 0},
    [CONMON_AUDINATE_LIST_0024] = {0x0024, BODY, 0, 8, 16, 0, 10, 1, 0},
    [CONMON_AUDINATE_LIST_0026] = {0x0026, BODY, 0, 10, 12, 1, 14, 1, 0},
    [CONMON_AUDINATE_LIST_00F0_RECORDS] = {0x00F0, BODY, 0, 8, 10, 1, 12, 0, 0},
    [CONMON_AUDINATE_LIST_00F0_VALUES] = {0x00F0, BODY, 0, 12, 14, 1, 4, 0, 0},
    [CONMON_AUDINATE_LIST_00F0_BYTES_A] = {0x00F0, BODY, 0, 16, 18, 1, 1, 0, 0},
    [CONMON_AUDINATE_LIST_00F0_BYTES_B] = {0x00F0, BODY, 0, 20, 22, 1, 1, 0, 0},
    [CONMON_AUDINATE_LIST_00F0_BYTES_C] = {0x00F0, BODY, 0, 24, 26, 1, 1, 0, 0},
};

const conmon_audinate_field *conmon_audinate_field_get(conmon_audinate_field_id id)
{
    /* The cast turns a negative id into a very large number, so one comparison covers both ends. */
    return (unsigned)id < CONMON_AUDINATE_FIELD_COUNT ? &k_fields[id] : NULL;
}

/* The result is the field's id, or -1 for a null name or no match. The type is part of the key
   because names such as "count" and "list_value" occur under several types. */
int conmon_audinate_field_find(uint16_t type, const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < CONMON_AUDINATE_FIELD_COUNT; i++)
        if (k_fields[i].type == layout_of(type) && strcmp(k_fields[i].name, name) == 0)
            return i;
    return -1;
}

/* ---- Finding parts ------------------------------------------------------ */

/* A part of the body: [start, limit). */
typedef struct span {
    /* Both are offsets from the body's start. For the body itself the limit is its length, for a
       record the record's end. */
    size_t start, limit;
} span;

/* Callers read the version only after this has succeeded, since it also proves that the header is
   there. The type passed in must be one that layout_of leaves unchanged. */
static int body_is(const uint8_t *body, size_t len, uint16_t type)
{
    return body && len >= HDR && layout_of(aud_get16(body + 2)) == type;
}

/* A 16-bit offset from the body's start, read at `at` (inside `limit`):
   NOTFOUND for 0, INVALIDDATA for one into the header, TRUNCATED past the
   body. */
static aud_error offset_at(const uint8_t *body, size_t len, size_t limit, size_t at, size_t *off)
{
    /* `limit` bounds the field that holds the offset and `len` the place it leads to, because an
       offset stored inside a part may point outside that part. */
    if (!aud_holds(limit, at, 2))
        return AUD_ERR_TRUNCATED;
    *off = aud_get16(body + at);
    /* conmon_audinate_alloc stores 0 for an empty part, so 0 means absent, not damaged. */
    if (*off == 0)
        return AUD_ERR_NOTFOUND;
    if (*off < HDR)
        return AUD_ERR_INVALIDDATA;
    if (*off >= len)
        return AUD_ERR_TRUNCATED;
    return AUD_SUCCESS;
}

/* The count at 8 that trailing positions move by. */
static aud_error stride_count(const uint8_t *body, size_t len, uint16_t stride, size_t *moved)
{
    *moved = 0;
    /* Without a stride the count is not needed, so a body too short to hold it still passes. A
       stride of 28 with a count of 2 gives 56. */
    if (!stride)
        return AUD_SUCCESS;
    if (!aud_holds(len, 8, 2))
        return AUD_ERR_TRUNCATED;
    *moved = (size_t)stride * aud_get16(body + 8);
    return AUD_SUCCESS;
}

/* The caller must have checked the header, as the version is read at once. NOTFOUND means that the
   part does not exist in this body; other errors mean that the body is too short or an offset is
   bad. */
static aud_error locate_base(const uint8_t *body, size_t len, uint8_t base, span *s)
{
    uint16_t vers = aud_get16(body);
    s->start = 0;
    s->limit = len;
    switch (base) {
    case CONMON_AUDINATE_BASE_BODY: return AUD_SUCCESS;
    case CONMON_AUDINATE_BASE_CLOCK_EXTENSION:
        /* Before 0x0400 the value at 46 is not taken as an offset, whatever it holds. */
        if (vers < 0x0400)
            return AUD_ERR_NOTFOUND;
        return offset_at(body, len, len, 46, &s->start);
    case CONMON_AUDINATE_BASE_CLOCK_PORTS: {
        span ext;
        /* The port table is reached through the extension, so a missing extension makes the table
           missing too, with the same error. */
        aud_error e = locate_base(body, len, CONMON_AUDINATE_BASE_CLOCK_EXTENSION, &ext);
        if (e != AUD_SUCCESS)
            return e;
        if (vers < 0x071C)
            return AUD_ERR_NOTFOUND;
        if (!aud_holds(len, ext.start + 32, 4))
            return AUD_ERR_TRUNCATED;
        /* The value at 34 decides whether there is a table. With 0 there the offset at 32 is
           ignored, even if it is not 0. */
        if (aud_get16(body + ext.start + 34) == 0)
            return AUD_ERR_NOTFOUND;
        return offset_at(body, len, len, ext.start + 32, &s->start);
    }
    case CONMON_AUDINATE_BASE_IFSTATS_EXTENSION: {
        if (vers < 0x0713)
            return AUD_ERR_NOTFOUND;
        size_t at;
        /* The interfaces' 16-bit offsets start at 10, and the extension's own offset follows the
           last of them: at 14 for two interfaces. */
        aud_error e = stride_count(body, len, 2, &at);
        if (e != AUD_SUCCESS)
            return e;
        e = offset_at(body, len, len, 10 + at, &s->start);
        if (e != AUD_SUCCESS)
            return e;
        /* The block gives its own length and must lie inside the body. */
        if (!aud_holds(len, s->start, 2))
            return AUD_ERR_TRUNCATED;
        size_t n = aud_get16(body + s->start);
        if (!aud_holds(len, s->start, n))
            return AUD_ERR_TRUNCATED;
        /* Fields are now held to the block's stated length. The value at 16 is four bytes wide, so
           a block stating fewer than 20 bytes gives TRUNCATED even when the body goes on. */
        s->limit = s->start + n;
        return AUD_SUCCESS;
    }
    default: return AUD_ERR_INVALIDPARAMETER;
    }
}

/* List `l`: the count, and where record i lies. */
static aud_error list_header(const uint8_t *body, size_t len, const list_desc *l, span *base, uint16_t *count)
{
    *count = 0;
    /* The type test comes first because it proves that the version can be read. The count has been
       cleared already, so an error leaves it at 0. */
    if (!body_is(body, len, l->type))
        return AUD_ERR_INVALIDDATA;
    if (aud_get16(body) < l->since)
        return AUD_ERR_NOTFOUND;
    aud_error e = locate_base(body, len, l->base, base);
    if (e != AUD_SUCCESS)
        return e;
    /* The count's place is relative to the base: for clock ports it is the first field of the port
       table, not of the body. */
    if (!aud_holds(base->limit, base->start + l->count_at, 2))
        return AUD_ERR_TRUNCATED;
    *count = aud_get16(body + base->start + l->count_at);
    return AUD_SUCCESS;
}

static aud_error locate_record(const uint8_t *body, size_t len, conmon_audinate_list_id id, uint16_t i, span *rec)
{
    if ((unsigned)id >= CONMON_AUDINATE_LIST_COUNT)
        return AUD_ERR_INVALIDPARAMETER;
    const list_desc *l = &k_lists[id];
    span base;
    uint16_t count;
    aud_error e = list_header(body, len, l, &base, &count);
    if (e != AUD_SUCCESS)
        return e;
    /* An index past the end gives NOTFOUND, which also covers every index of an empty list. The
       offset and size fields are not looked at in that case. */
    if (i >= count)
        return AUD_ERR_NOTFOUND;
    size_t moved;
    if ((e = stride_count(body, len, l->stride, &moved)) != AUD_SUCCESS)
        return e;
    size_t first = l->first, size = l->size;
    /* The count has promised a record, so a zero offset here is damage rather than absence and
       becomes INVALIDDATA. */
    if (l->first_is_field && (e = offset_at(body, len, base.limit, base.start + l->first + moved, &first)) !=
                                 AUD_SUCCESS)
        return e == AUD_ERR_NOTFOUND ? AUD_ERR_INVALIDDATA : e;
    if (l->size_is_field) {
        if (!aud_holds(base.limit, base.start + l->size + moved, 2))
            return AUD_ERR_TRUNCATED;
        /* The stated size is the step between records and later the limit for their fields, so a
           body may use longer records than the table knows, and a shorter one gives TRUNCATED only
           for the fields it lacks. A size of 0 would put every record in the same place. */
        size = aud_get16(body + base.start + l->size + moved);
        if (size == 0)
            return AUD_ERR_INVALIDDATA;
    }
    /* An offset read from the body already counts from the body's start; only a fixed one still
       needs the base added. */
    if (!l->first_is_field)
        first += base.start;
    rec->start = first + size * (size_t)i;
    /* Held against the body's length, not the base's limit, since records lie wherever their
       offset leads. */
    if (!aud_holds(len, rec->start, size))
        return AUD_ERR_TRUNCATED;
    rec->limit = rec->start + size;
    return AUD_SUCCESS;
}

aud_error conmon_audinate_list_count(const uint8_t *body, size_t len, conmon_audinate_list_id list, uint16_t *count)
{
    uint16_t n = 0;
    span base;
    aud_error e = (unsigned)list < CONMON_AUDINATE_LIST_COUNT ? list_header(body, len, &k_lists[list], &base, &n)
                                                               : AUD_ERR_INVALIDPARAMETER;
    /* A list that this body does not have counts as empty and is no error. Damage is still
       reported, with a count of 0. */
    if (e == AUD_ERR_NOTFOUND) {
        n = 0;
        e = AUD_SUCCESS;
    }
    if (count)
        *count = e == AUD_SUCCESS ? n : 0;
    return e;
}

/* The pointer leads into `body` and lasts only as long as that buffer. Null stands for every
   reason at once; conmon_audinate_list_count tells whether the list itself could be read. */
const uint8_t *conmon_audinate_list_record(const uint8_t *body, size_t len, conmon_audinate_list_id list, uint16_t i,
                                           size_t *record_size)
{
    span rec;
    if (locate_record(body, len, list, i, &rec) != AUD_SUCCESS)
        return NULL;
    if (record_size)
        *record_size = rec.limit - rec.start;
    return body + rec.start;
}

/* Where field f lies: SUCCESS with its span, or the reason it is not
   there. `gated` tells a body outside the field's versions. */
static aud_error locate_field(const uint8_t *body, size_t len, const conmon_audinate_field *f, uint16_t index,
                              span *at, int *gated)
{
    *gated = 0;
    if (!body_is(body, len, f->type))
        return AUD_ERR_INVALIDDATA;
    uint16_t vers = aud_get16(body);
    /* Outside the gate the body is not examined further, so a field that is too new for a short
       old body gives no TRUNCATED. */
    if (vers < f->since || vers > f->until) {
        *gated = 1;
        return AUD_ERR_NOTFOUND;
    }
    span base;
    /* `index` counts only for fields of a record; for the other bases it is ignored. */
    aud_error e = f->base == CONMON_AUDINATE_BASE_RECORD
                      ? locate_record(body, len, (conmon_audinate_list_id)f->list, index, &base)
                      : locate_base(body, len, f->base, &base);
    if (e != AUD_SUCCESS)
        return e;
    size_t moved;
    if ((e = stride_count(body, len, f->stride, &moved)) != AUD_SUCCESS)
        return e;
    /* Base, offset and stride add up: the device flags with two interfaces lie at 0 + 16 + 56 =
       72. */
    at->start = base.start + f->offset + moved;
    /* Checked against the enclosing part, so a field cannot reach into the next record. */
    if (!aud_holds(base.limit, at->start, f->width))
        return AUD_ERR_TRUNCATED;
    at->limit = at->start + f->width;
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_field(const uint8_t *body, size_t len, conmon_audinate_field_id id, uint16_t index,
                                     uint32_t *value)
{
    const conmon_audinate_field *f = conmon_audinate_field_get(id);
    /* The result has 32 bits, so wider byte fields such as "mac" are refused and must be read
       through conmon_audinate_field_bytes, texts through conmon_audinate_read_text. */
    if (!f || f->kind == TEXT || f->kind == TEXT_AT || f->width > 4)
        return AUD_ERR_INVALIDPARAMETER;
    span at;
    int gated;
    aud_error e = locate_field(body, len, f, index, &at, &gated);
    uint32_t v = f->fallback;
    /* There are three outcomes besides a plain read. A version outside the gate gives the fallback
       with success, an absent part the fallback with NOTFOUND, and a damaged body 0 with its
       error. So value_20 of SRATE_STATUS reads as 1 with success at version 0x0500. */
    if (gated)
        e = AUD_SUCCESS;
    else if (e == AUD_SUCCESS) {
        v = 0;
        /* Big-endian: the bytes 0x12 and 0x34 give 0x1234. One loop serves widths of 1, 2 and 4. */
        for (size_t k = 0; k < f->width; k++)
            v = (v << 8) | body[at.start + k];
        /* A masked field answers yes or no, not the bits themselves: 0x0006 under mask 0x0004
           gives 1. */
        if (f->mask)
            v = (v & f->mask) != 0;
    } else if (e != AUD_ERR_NOTFOUND)
        v = 0;
    if (value)
        *value = v;
    return e;
}

/* Gives the raw bytes of a field of whatever kind, in body order and without its mask. There is no
   fallback: a version outside the gate gives null and NOTFOUND. For a TEXT_AT field the pointer
   leads to the stored offset, not to the text. */
const uint8_t *conmon_audinate_field_bytes(const uint8_t *body, size_t len, conmon_audinate_field_id id,
                                           uint16_t index, aud_error *result)
{
    const conmon_audinate_field *f = conmon_audinate_field_get(id);
    span at;
    int gated;
    aud_error e = f ? locate_field(body, len, f, index, &at, &gated) : AUD_ERR_INVALIDPARAMETER;
    if (result)
        *result = e;
    return e == AUD_SUCCESS ? body + at.start : NULL;
}

aud_error conmon_audinate_read_text(const uint8_t *body, size_t len, conmon_audinate_field_id id, uint16_t index,
                                    char *out, size_t cap)
{
    /* Done before the first check, so that every failure leaves an empty string when there is room
       for one. */
    if (out && cap)
        out[0] = '\0';
    const conmon_audinate_field *f = conmon_audinate_field_get(id);
    if (!f || (f->kind != TEXT && f->kind != TEXT_AT))
        return AUD_ERR_INVALIDPARAMETER;
    span at;
    int gated;
    aud_error e = locate_field(body, len, f, index, &at, &gated);
    if (e != AUD_SUCCESS)
        return e;
    const char *text = (const char *)body + at.start;
    size_t n;
    if (f->kind == TEXT) {
        /* Measured within the field: a full field has no NUL. */
        n = strnlen(text, f->width);
        /* In a fixed field an empty text counts as not present. */
        if (n == 0)
            return AUD_ERR_NOTFOUND;
    } else {
        size_t off;
        /* The field holds only the text's offset, and the text may lie anywhere after the header. */
        e = offset_at(body, len, len, at.start, &off);
        if (e != AUD_SUCCESS)
            return e;
        text = (const char *)body + off;
        n = strnlen(text, len - off);
        /* strnlen reaching the body's end means that no NUL was found. An empty text at a valid
           offset succeeds, unlike an empty fixed field. */
        if (n == len - off)
            return AUD_ERR_TRUNCATED;
    }
    if (out && cap) {
        /* Keeps one byte for the NUL: a text of 10 characters with cap 8 is cut to 7, and the call
           still succeeds. */
        size_t k = n < cap - 1 ? n : cap - 1;
        memcpy(out, text, k);
        out[k] = '\0';
    }
    return AUD_SUCCESS;
}

/* Gives the state at byte 12 of the first port whose byte 6 is 1 and byte 4 is 2. The result 10
   means that no port matched; it lies just past the states that have a name. */
uint16_t conmon_audinate_clock_port_search(const uint8_t *body, size_t len)
{
    uint16_t count = 0;
    /* The error can be ignored because the count is 0 whenever there is one, and then the loop
       does not run. */
    conmon_audinate_list_count(body, len, CONMON_AUDINATE_LIST_CLOCK_PORTS, &count);
    for (uint16_t i = 0; i < count; i++) {
        const uint8_t *p = conmon_audinate_list_record(body, len, CONMON_AUDINATE_LIST_CLOCK_PORTS, i, NULL);
        /* Records lie one after another, so once one is outside the body the later ones are too. */
        if (!p)
            break;
        if (p[6] == 1 && p[4] == 2)
            return aud_get16(p + 12);
    }
    return 10;
}

/* Tries the interface's records in order and reads the first whose bytes 16 and 17 are both 0. A
   record outside the body ends the search with an error, even if a later one would match. */
aud_error conmon_audinate_ifstats_search(const uint8_t *body, size_t len, uint16_t i,
                                         uint32_t counters[CONMON_AUDINATE_IFSTATS_COUNTERS])
{
    uint16_t n;
    aud_error e = conmon_audinate_read_ifstats_record_count(body, len, i, &n);
    if (e != AUD_SUCCESS)
        return e;
    for (uint16_t r = 0; r < n; r++) {
        /* Up to 0x0200 record i lies at 12 + 24 i; later bodies list the
           records' offsets after the interface's count. */
        size_t off;
        if (aud_get16(body) <= 0x0200) {
            off = 12 + 24 * (size_t)i;
        } else {
            size_t list;
            /* First the interface's list, then entry r behind that list's two-byte count. With a
               list at 20, record 1 has its offset at 24. A zero offset counts as damage here,
               because the count has promised the record. */
            if (offset_at(body, len, len, 10 + 2 * (size_t)i, &list) != AUD_SUCCESS ||
                offset_at(body, len, len, list + 2 + 2 * (size_t)r, &off) != AUD_SUCCESS)
                return AUD_ERR_INVALIDDATA;
        }
        if (!aud_holds(len, off, 24))
            return AUD_ERR_TRUNCATED;
        /* The chosen record is read again through the normal reader, which also accepts null
           `counters`. */
        if (body[off + 16] == 0 && body[off + 17] == 0)
            return conmon_audinate_read_ifstats_record(body, len, i, r, counters);
    }
    return AUD_ERR_NOTFOUND;
}

/* ---- Builders ----------------------------------------------------------- */

size_t conmon_audinate_build_bare(uint8_t *body, size_t cap, size_t size, uint16_t type, uint32_t word)
{
    /* The writes below fill the first eight bytes, so a smaller size is refused along with too
       little room. */
    if (!body || size < HDR || cap < size)
        return 0;
    memset(body, 0, size);
    aud_put16(body, CONMON_AUDINATE_VERSION);
    aud_put16(body + 2, type);
    aud_put32(body + 4, word);
    return size;
}

/* Tells how long the query says it is, not whether `len` covers that length; the caller has to
   compare the two. 0 means a type without a known size or too few bytes to tell. */
size_t conmon_audinate_query_size(const uint8_t *body, size_t len)
{
    if (!body || len < HDR)
        return 0;
    switch (aud_get16(body + 2)) {
    case CONMON_AUDINATE_VERSIONS_QUERY:
    case CONMON_AUDINATE_MANF_VERSIONS_QUERY: return 8;
    case CONMON_AUDINATE_INTERFACE_QUERY:
        if (len < 12)
            return 0;
        /* Byte 11 is the first record's offset, 9 the record size and 8 the record count. One
           28-byte record at 16 gives 44; with no offset the query has no settings and is 16 bytes
           long. */
        return body[11] ? (size_t)body[11] + (size_t)body[9] * body[8] : 16;
    case CONMON_AUDINATE_CLOCKING_QUERY: return 40;
    case CONMON_AUDINATE_IFSTATS_QUERY: return 20;
    case CONMON_AUDINATE_SRATE_QUERY:
    case CONMON_AUDINATE_ENC_QUERY: return 16;
    case CONMON_AUDINATE_SRATE_PULLUP_QUERY: return 32;
    default: return 0;
    }
}

/* The length test comes first and keeps the read of the type inside the buffer, since callers pass
   sizes of 16 or more. */
static int query_is(const uint8_t *body, size_t len, uint16_t type, size_t size)
{
    return body && len >= size && aud_get16(body + 2) == type;
}

/* Adds one settings record to a query that conmon_audinate_build_query has already written; the
   type check depends on that. The result, 44, replaces the size returned by the earlier call, and
   `cap` must allow for it. */
size_t conmon_audinate_query_interface_settings(uint8_t *body, size_t cap,
                                                const conmon_audinate_interface_settings *s)
{
    if (!s || !query_is(body, cap, CONMON_AUDINATE_INTERFACE_QUERY, 44))
        return 0;
    /* Only the record is cleared. The device switch at 12 to 15 stays, so the two calls may come
       in either order. */
    memset(body + 16, 0, 28);
    /* These three bytes state one record of 28 bytes at 16, from which conmon_audinate_query_size
       works out the 44. */
    body[8] = 1;
    body[9] = 28;
    body[11] = 16;
    uint8_t *r = body + 16;
    aud_put16(r, s->index);
    aud_put16(r + 2, s->switch_values);
    memcpy(r + 4, &s->address, 4);
    memcpy(r + 8, &s->netmask, 4);
    /* The gateway comes before the DNS server here; in the status record the DNS server comes
       first. */
    memcpy(r + 12, &s->gateway, 4);
    memcpy(r + 16, &s->dns_server, 4);
    aud_put16(r + 20, s->switch_mask);
    return 44;
}

aud_error conmon_audinate_query_interface_device_switch(uint8_t *body, size_t len, int on)
{
    if (!query_is(body, len, CONMON_AUDINATE_INTERFACE_QUERY, 16))
        return AUD_ERR_INVALIDPARAMETER;
    /* The word at 12 marks which switches the query sets, the one at 14 gives their state. Only
       bit 0 changes in either, so other bits already there remain. */
    aud_put16(body + 12, (uint16_t)(aud_get16(body + 12) | 1));
    aud_put16(body + 14, (uint16_t)((aud_get16(body + 14) & ~1u) | (on ? 1u : 0u)));
    return AUD_SUCCESS;
}

/* `bit` does two jobs: it picks the value's place and is itself the flag stored in the word at 8.
   Flags are added with OR, so several calls on one query add up, and a second call for the same
   bit replaces its value. */
aud_error conmon_audinate_query_clocking_value(uint8_t *body, size_t len, unsigned bit, uint16_t value)
{
    size_t at;
    switch (bit) {
    case CONMON_AUDINATE_CLOCKQ_VALUE_10: at = 10; break;
    case CONMON_AUDINATE_CLOCKQ_VALUE_12: at = 12; break;
    case CONMON_AUDINATE_CLOCKQ_VALUE_14: at = 14; break;
    case CONMON_AUDINATE_CLOCKQ_VALUE_36: at = 36; break;
    default: return AUD_ERR_INVALIDPARAMETER;
    }
    if (!query_is(body, len, CONMON_AUDINATE_CLOCKING_QUERY, 40))
        return AUD_ERR_INVALIDPARAMETER;
    aud_put16(body + 8, (uint16_t)(aud_get16(body + 8) | bit));
    aud_put16(body + at, value);
    return AUD_SUCCESS;
}

/* `width` must be at least 1. A longer text is cut without an error, so that a 16-byte field keeps
   15 characters and a NUL. Clearing the field first removes what an earlier, longer text left
   behind. */
static void put_text(uint8_t *p, size_t width, const char *text)
{
    size_t n = strnlen(text, width - 1);
    memset(p, 0, width);
    memcpy(p, text, n);
}

aud_error conmon_audinate_query_clocking_text(uint8_t *body, size_t len, const char *text)
{
    if (!text || !query_is(body, len, CONMON_AUDINATE_CLOCKING_QUERY, 40))
        return AUD_ERR_INVALIDPARAMETER;
    /* The text has its own flag in the same word as the values. Its 16 bytes end at 32, where the
       switches begin. */
    aud_put16(body + 8, (uint16_t)(aud_get16(body + 8) | CONMON_AUDINATE_CLOCKQ_TEXT));
    put_text(body + 16, 16, text);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_query_clocking_switch(uint8_t *body, size_t len, uint16_t bits, int on)
{
    if (!query_is(body, len, CONMON_AUDINATE_CLOCKING_QUERY, 40))
        return AUD_ERR_INVALIDPARAMETER;
    /* Setting the mark at 32 even when `on` is 0 is what makes the call switch something off: bits
       = 2 with on = 0 sets 2 in the mark and clears it in the state at 34. Bits without a mark are
       left as they were. */
    aud_put16(body + 32, (uint16_t)(aud_get16(body + 32) | bits));
    uint16_t v = aud_get16(body + 34);
    aud_put16(body + 34, (uint16_t)(on ? (v | bits) : (v & ~bits)));
    return AUD_SUCCESS;
}

aud_error conmon_audinate_query_value(uint8_t *body, size_t len, uint32_t value)
{
    /* 16 bytes cover both words written below and are the whole length of the two shorter queries
       accepted here. */
    if (!body || len < 16)
        return AUD_ERR_INVALIDPARAMETER;
    uint16_t t = aud_get16(body + 2);
    if (t != CONMON_AUDINATE_SRATE_QUERY && t != CONMON_AUDINATE_ENC_QUERY && t != CONMON_AUDINATE_SRATE_PULLUP_QUERY)
        return AUD_ERR_INVALIDPARAMETER;
    /* Bit 0 marks the value at 12 as given, and conmon_audinate_query_pullup_text uses bit 1. Both
       use OR, so a pull-up query can carry the value and the text, set in either order. */
    aud_put32(body + 8, aud_get32(body + 8) | 1u);
    aud_put32(body + 12, value);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_query_pullup_text(uint8_t *body, size_t len, const char *text)
{
    if (!text || !query_is(body, len, CONMON_AUDINATE_SRATE_PULLUP_QUERY, 32))
        return AUD_ERR_INVALIDPARAMETER;
    aud_put32(body + 8, aud_get32(body + 8) | 2u);
    put_text(body + 16, 16, text);
    return AUD_SUCCESS;
}

size_t conmon_audinate_build_clocking_status(uint8_t *body, size_t cap, uint16_t lock, uint16_t detail,
                                             const uint32_t *values, uint16_t count, int extension, uint16_t mute)
{
    /* The values start at 48 and the extension follows them: two values put it at 56 and make the
       body 88 bytes long, or 56 without the extension. */
    size_t ext = 48 + 4 * (size_t)count;
    size_t size = ext + (extension ? 32 : 0);
    if ((count && !values) || !conmon_audinate_build_bare(body, cap, size, CONMON_AUDINATE_CLOCKING_STATUS, 0))
        return 0;
    aud_put16(body + 8, lock);
    aud_put16(body + 10, detail);
    aud_put16(body + 44, count);
    for (uint16_t i = 0; i < count; i++)
        aud_put32(body + 48 + 4 * (size_t)i, values[i]);
    if (extension) {
        /* Without an extension the offset at 46 keeps the zero from conmon_audinate_build_bare,
           which readers take as absent. */
        aud_put16(body + 46, (uint16_t)ext);
        aud_put16(body + ext + 28, mute);
    }
    return size;
}

/* ---- Variable parts ----------------------------------------------------- */

void conmon_audinate_cursor_init(conmon_audinate_cursor *c, size_t capacity, size_t header)
{
    if (!c)
        return;
    /* A zero argument picks the default. `used` has to start past the fixed part, or the first
       allocation would overwrite it. */
    c->capacity = capacity ? capacity : CONMON_AUDINATE_BODY_MAX;
    c->used = header ? header : HDR;
}

/* Reserves n bytes at the end of the used space and stores their offset in the 16-bit field at
   `field`. A failed call changes neither the cursor nor the body, and `start` is 0 unless room was
   taken. */
aud_error conmon_audinate_alloc(uint8_t *body, conmon_audinate_cursor *c, size_t field, size_t n, size_t align,
                                size_t *start)
{
    if (!body || !c || !aud_holds(c->capacity, field, 2))
        return AUD_ERR_INVALIDPARAMETER;
    if (start)
        *start = 0;
    /* An empty part takes no room, and its zero offset is what offset_at reports as NOTFOUND. */
    if (n == 0) {
        aud_put16(body + field, 0);
        return AUD_SUCCESS;
    }
    if (align < 1)
        align = 1;
    /* Rounds up to the next multiple of the alignment: with 17 bytes used and an alignment of 4
       the part starts at 20, and 8 bytes bring `used` to 28. */
    size_t at = (c->used + align - 1) / align * align;
    /* Offsets are 16 bits wide. */
    if (at < c->used || !aud_holds(c->capacity, at, n) || at > 0xFFFF)
        return AUD_ERR_NOMEMORY;
    /* Clears from the old end, so the padding skipped by the alignment is zero too, and callers
       may leave bytes of the part unset. */
    memset(body + c->used, 0, at + n - c->used);
    c->used = at + n;
    aud_put16(body + field, (uint16_t)at);
    if (start)
        *start = at;
    return AUD_SUCCESS;
}

aud_error conmon_audinate_place_text(uint8_t *body, conmon_audinate_cursor *c, size_t field, const char *text)
{
    size_t at;
    /* A null text takes no room and stores offset 0, while an empty string takes one byte for its
       NUL, so a reader can tell the two apart. */
    size_t n = text ? strlen(text) + 1 : 0;
    aud_error e = conmon_audinate_alloc(body, c, field, n, 1, &at);
    if (e == AUD_SUCCESS && n)
        memcpy(body + at, text, n);
    return e;
}

aud_error conmon_audinate_place_address(uint8_t *body, conmon_audinate_cursor *c, size_t field,
                                        const conmon_audinate_address *a)
{
    if (!a)
        return AUD_ERR_INVALIDPARAMETER;
    size_t at;
    /* The record must be reserved before the name, because the name's offset is stored inside it. */
    aud_error e = conmon_audinate_alloc(body, c, field, CONMON_AUDINATE_ADDRESS_RECORD_SIZE, 4, &at);
    if (e != AUD_SUCCESS)
        return e;
    uint8_t *r = body + at;
    /* The flags say which members are valid. A member without its flag is not written and stays
       zero from the allocation. */
    aud_put32(r, a->flags);
    if (a->flags & CONMON_AUDINATE_ADDR_VALUE_8)
        aud_put16(r + 8, a->value_8);
    if (a->flags & CONMON_AUDINATE_ADDR_VALUE_10)
        aud_put16(r + 10, a->value_10);
    if (a->flags & CONMON_AUDINATE_ADDR_IPV4)
        memcpy(r + 12, &a->ipv4, 4);
    if (a->flags & CONMON_AUDINATE_ADDR_VALUE_20)
        aud_put32(r + 20, a->value_20);
    /* The name goes after the record, with its offset at byte 18 of the record. If there is no
       room for it, that error is returned although the record is already in place. */
    if (a->flags & CONMON_AUDINATE_ADDR_NAME)
        e = conmon_audinate_place_text(body, c, at + 18, a->name);
    return e;
}

/* The 16 bytes are copied as they are, so numbers in them must already be big-endian. */
aud_error conmon_audinate_place_block(uint8_t *body, conmon_audinate_cursor *c, size_t field,
                                      const uint8_t block[16])
{
    size_t at;
    if (!block)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error e = conmon_audinate_alloc(body, c, field, 16, 4, &at);
    if (e == AUD_SUCCESS)
        memcpy(body + at, block, 16);
    return e;
}

/* The reading side of conmon_audinate_alloc: follows the offset at `field` and returns a pointer
   only when n bytes lie in the body. `result` tells an absent part, NOTFOUND, from a bad one. */
const uint8_t *conmon_audinate_placed(const uint8_t *body, size_t len, size_t field, size_t n, size_t align,
                                      aud_error *result)
{
    size_t off = 0;
    aud_error e = body ? offset_at(body, len, len, field, &off) : AUD_ERR_INVALIDPARAMETER;
    if (e == AUD_SUCCESS && !aud_holds(len, off, n))
        e = AUD_ERR_TRUNCATED;
    /* Alignment is that of the offset within the body; the pointer's own alignment depends on
       where the buffer lies, so fields are still read byte by byte or with memcpy. */
    if (e == AUD_SUCCESS && align > 1 && off % align)
        e = AUD_ERR_INVALIDDATA;
    if (result)
        *result = e;
    return e == AUD_SUCCESS ? body + off : NULL;
}

const char *conmon_audinate_placed_text(const uint8_t *body, size_t len, size_t field, aud_error *result)
{
    aud_error e;
    const uint8_t *p = conmon_audinate_placed(body, len, field, 1, 1, &e);
    /* The text must have its NUL before the body ends, so callers may use strlen and strcmp on the
       result. */
    if (p && !memchr(p, 0, len - (size_t)(p - body))) {
        p = NULL;
        e = AUD_ERR_TRUNCATED;
    }
    if (result)
        *result = e;
    return (const char *)p;
}

/* The name in `out` is a pointer into `body`, not a copy, so the buffer must outlive its use. */
aud_error conmon_audinate_read_address(const uint8_t *body, size_t len, size_t field, conmon_audinate_address *out)
{
    aud_error e;
    const uint8_t *r = conmon_audinate_placed(body, len, field, CONMON_AUDINATE_ADDRESS_RECORD_SIZE, 4, &e);
    if (!r)
        return e;
    /* Filled as a local copy, so `out` is left untouched unless the whole record could be read.
       Members without a flag are 0 or null. */
    conmon_audinate_address a;
    memset(&a, 0, sizeof a);
    a.flags = aud_get32(r);
    if (a.flags & CONMON_AUDINATE_ADDR_VALUE_8)
        a.value_8 = aud_get16(r + 8);
    if (a.flags & CONMON_AUDINATE_ADDR_VALUE_10)
        a.value_10 = aud_get16(r + 10);
    if (a.flags & CONMON_AUDINATE_ADDR_IPV4)
        memcpy(&a.ipv4, r + 12, 4);
    if (a.flags & CONMON_AUDINATE_ADDR_VALUE_20)
        a.value_20 = aud_get32(r + 20);
    if (a.flags & CONMON_AUDINATE_ADDR_NAME) {
        a.name = conmon_audinate_placed_text(body, len, (size_t)(r - body) + 18, &e);
        /* A name that is flagged but missing or unterminated fails the whole record, with the
           reason from conmon_audinate_placed_text. */
        if (!a.name)
            return e;
    }
    if (out)
        *out = a;
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_endpoint(const uint8_t *body, size_t len, size_t field, conmon_audinate_endpoint *out)
{
    aud_error e;
    const uint8_t *r = conmon_audinate_placed(body, len, field, 16, 4, &e);
    if (!r)
        return e;
    conmon_audinate_endpoint p;
    memset(&p, 0, sizeof p);
    p.kind = aud_get32(r);
    /* Kinds 1 and 2 carry one pair of 16-bit values, kind 3 two pairs; another kind is refused.
       With two pairs the values fill bytes 4 to 11 of the 16-byte block. */
    int pairs = p.kind == 1 || p.kind == 2 ? 1 : p.kind == 3 ? 2 : 0;
    if (!pairs)
        return AUD_ERR_INVALIDDATA;
    for (int k = 0; k < 2 * pairs; k++)
        p.values[k] = aud_get16(r + 4 + 2 * (size_t)k);
    if (out)
        *out = p;
    return AUD_SUCCESS;
}

/* Decides whether an optional part may be looked for. VERSION means that the body is too old for
   it, NOTFOUND that the flag in the word at 8 is clear. */
static aud_error optional_part(const uint8_t *body, size_t len, uint32_t flag, uint16_t since)
{
    if (!body || len < 12)
        return AUD_ERR_TRUNCATED;
    if (aud_get16(body) < since)
        return AUD_ERR_VERSION;
    return aud_get32(body + 8) & flag ? AUD_SUCCESS : AUD_ERR_NOTFOUND;
}

aud_error conmon_audinate_read_optional_address(const uint8_t *body, size_t len, conmon_audinate_address *out)
{
    /* Flag 0x08 belongs to the offset at 40. The offset is followed only once version and flag
       allow it, since in other bodies those bytes are not taken as an offset. */
    aud_error e = optional_part(body, len, 0x08, 0x0709);
    return e == AUD_SUCCESS ? conmon_audinate_read_address(body, len, 40, out) : e;
}

aud_error conmon_audinate_read_optional_endpoint(const uint8_t *body, size_t len, conmon_audinate_endpoint *out)
{
    aud_error e = optional_part(body, len, 0x10, 0x071A);
    return e == AUD_SUCCESS ? conmon_audinate_read_endpoint(body, len, 42, out) : e;
}

aud_error conmon_audinate_set_optional_address(uint8_t *body, conmon_audinate_cursor *c,
                                               const conmon_audinate_address *a)
{
    /* The used space must already cover the offset fields at 40 and 42, or the new part could be
       laid over them. */
    if (!body || !c || c->used < 44)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error e = conmon_audinate_place_address(body, c, 40, a);
    /* The flag is set only after the part is in place, so a failed call does not announce an
       address. */
    if (e == AUD_SUCCESS)
        aud_put32(body + 8, aud_get32(body + 8) | 0x08);
    return e;
}

aud_error conmon_audinate_set_optional_endpoint(uint8_t *body, conmon_audinate_cursor *c,
                                                const conmon_audinate_endpoint *p)
{
    if (!body || !c || !p || c->used < 44 || p->kind < 1 || p->kind > 3)
        return AUD_ERR_INVALIDPARAMETER;
    /* Starting from zeros makes the values that kinds 1 and 2 do not have go out as 0. */
    uint8_t block[16] = {0};
    aud_put32(block, p->kind);
    /* Kind 3 writes four values, kinds 1 and 2 write two, to match the pairs that
       conmon_audinate_read_endpoint expects. */
    for (int k = 0; k < (p->kind == 3 ? 4 : 2); k++)
        aud_put16(block + 4 + 2 * k, p->values[k]);
    aud_error e = conmon_audinate_place_block(body, c, 42, block);
    if (e == AUD_SUCCESS)
        aud_put32(body + 8, aud_get32(body + 8) | 0x10);
    return e;
}

/* ---- Device record lists ------------------------------------------------ */

#define DEVICE_NAME_MAX 31
/* Both limits count characters without the NUL, and the builder and the reader apply the same
   ones. */
#define DOMAIN_NAME_MAX 255

/* Lays out a 16-byte head, the block of records, then for each device its name, domain, id block
   and address. A name is required, a domain is not. When 0 is returned because a device did not
   pass or fit, part of the body has already been written. */
size_t conmon_audinate_build_device_list(uint8_t *body, size_t cap, uint16_t type,
                                         const conmon_audinate_device_record *records, uint16_t count)
{
    size_t first = 16;
    if ((count && !records) || !conmon_audinate_build_bare(body, cap, first, type, 0))
        return 0;
    conmon_audinate_cursor c;
    conmon_audinate_cursor_init(&c, cap < CONMON_AUDINATE_BODY_MAX ? cap : CONMON_AUDINATE_BODY_MAX, first);
    size_t start;
    /* All records are reserved as one block before any device's parts, because the reader steps
       through them by the record size. */
    if (conmon_audinate_alloc(body, &c, 12, CONMON_AUDINATE_DEVICE_RECORD_SIZE * (size_t)count, 4, &start) !=
        AUD_SUCCESS)
        return 0;
    aud_put16(body + 10, count);
    aud_put16(body + 14, CONMON_AUDINATE_DEVICE_RECORD_SIZE);
    for (uint16_t i = 0; i < count; i++) {
        const conmon_audinate_device_record *r = &records[i];
        size_t rec = start + CONMON_AUDINATE_DEVICE_RECORD_SIZE * (size_t)i, at;
        if (!r->name || strlen(r->name) > DEVICE_NAME_MAX || (r->domain && strlen(r->domain) > DOMAIN_NAME_MAX))
            return 0;
        /* The record holds only offsets: the name's at 0, the domain's at 2, the id block's at 4
           and the address's at 6. A null domain leaves a zero offset. */
        if (conmon_audinate_place_text(body, &c, rec, r->name) != AUD_SUCCESS ||
            conmon_audinate_place_text(body, &c, rec + 2, r->domain) != AUD_SUCCESS ||
            conmon_audinate_alloc(body, &c, rec + 4, 10, 2, &at) != AUD_SUCCESS)
            return 0;
        memcpy(body + at, r->device_id, 8);
        aud_put16(body + at + 8, r->process);
        if (conmon_audinate_alloc(body, &c, rec + 6, 8, 4, &at) != AUD_SUCCESS)
            return 0;
        memcpy(body + at, &r->ipv4, 4);
        aud_put16(body + at + 4, r->port);
    }
    /* Written last, when the cursor has passed every part. conmon_audinate_device_list_get takes
       this number as the end of all it may read. */
    aud_put16(body + 8, (uint16_t)c.used);
    return c.used;
}

aud_error conmon_audinate_device_list_count(const uint8_t *body, size_t len, uint16_t *count)
{
    if (!body || len < 16)
        return AUD_ERR_TRUNCATED;
    if (count)
        *count = aud_get16(body + 10);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_device_list_get(const uint8_t *body, size_t len, uint16_t i,
                                          conmon_audinate_device_record *out)
{
    uint16_t count;
    aud_error e = conmon_audinate_device_list_count(body, len, &count);
    if (e != AUD_SUCCESS)
        return e;
    if (i >= count)
        return AUD_ERR_NOTFOUND;
    /* Nothing is read beyond the used space the body states. */
    size_t end = aud_get16(body + 8);
    /* A stated size beyond the received length means that the end of the body is missing. From
       here on `end` takes the place of `len`. */
    if (end > len)
        return AUD_ERR_TRUNCATED;
    size_t size = aud_get16(body + 14);
    /* Longer records are accepted and stepped over by their stated size; shorter ones would not
       hold all the offsets read below. */
    if (size < CONMON_AUDINATE_DEVICE_RECORD_SIZE)
        return AUD_ERR_INVALIDDATA;
    size_t first;
    if ((e = offset_at(body, end, end, 12, &first)) != AUD_SUCCESS)
        return e == AUD_ERR_NOTFOUND ? AUD_ERR_INVALIDDATA : e;
    size_t rec = first + size * (size_t)i;
    if (!aud_holds(end, rec, size))
        return AUD_ERR_TRUNCATED;
    conmon_audinate_device_record r;
    memset(&r, 0, sizeof r);
    /* Name and domain point into `body`, so the result must not outlive the buffer. */
    r.name = conmon_audinate_placed_text(body, end, rec, &e);
    if (!r.name)
        return e;
    if (strlen(r.name) > DEVICE_NAME_MAX)
        return AUD_ERR_INVALIDDATA;
    r.domain = conmon_audinate_placed_text(body, end, rec + 2, &e);
    /* Here and for the two parts below, NOTFOUND only means that the part was left out, and its
       members stay null or 0. Other errors fail the whole record. */
    if (!r.domain && e != AUD_ERR_NOTFOUND)
        return e;
    if (r.domain && strlen(r.domain) > DOMAIN_NAME_MAX)
        return AUD_ERR_INVALIDDATA;
    const uint8_t *id = conmon_audinate_placed(body, end, rec + 4, 10, 2, &e);
    if (id) {
        memcpy(r.device_id, id, 8);
        r.process = aud_get16(id + 8);
    } else if (e != AUD_ERR_NOTFOUND) {
        return e;
    }
    const uint8_t *addr = conmon_audinate_placed(body, end, rec + 6, 8, 4, &e);
    if (addr) {
        memcpy(&r.ipv4, addr, 4);
        r.port = aud_get16(addr + 4);
    } else if (e != AUD_ERR_NOTFOUND) {
        return e;
    }
    if (out)
        *out = r;
    return AUD_SUCCESS;
}

/* ---- 0x00F0 ------------------------------------------------------------- */

size_t conmon_audinate_build_00f0(uint8_t *body, size_t cap, const uint8_t *records, uint16_t record_count,
                                  const uint32_t *values, uint16_t value_count, const uint8_t *const bytes[3],
                                  const uint16_t byte_counts[3])
{
    /* The head ends after five pairs of count and offset, at 8, 12, 16, 20 and 24, each pair four
       bytes. The list table reads the same places. */
    const size_t header = 28;
    if ((record_count && !records) || (value_count && !values) ||
        !conmon_audinate_build_bare(body, cap, header, CONMON_AUDINATE_PARTS_00F0, 0))
        return 0;
    conmon_audinate_cursor c;
    conmon_audinate_cursor_init(&c, cap < CONMON_AUDINATE_BODY_MAX ? cap : CONMON_AUDINATE_BODY_MAX, header);
    size_t at;
    aud_put16(body + 8, record_count);
    /* Records are copied byte for byte, so their content must already be in body order; the values
       that follow are converted one by one. */
    if (conmon_audinate_alloc(body, &c, 10, 12 * (size_t)record_count, 4, &at) != AUD_SUCCESS)
        return 0;
    if (record_count)
        memcpy(body + at, records, 12 * (size_t)record_count);
    aud_put16(body + 12, value_count);
    if (conmon_audinate_alloc(body, &c, 14, 4 * (size_t)value_count, 4, &at) != AUD_SUCCESS)
        return 0;
    for (uint16_t i = 0; i < value_count; i++)
        aud_put32(body + at + 4 * (size_t)i, values[i]);
    for (int k = 0; k < 3; k++) {
        /* Null byte_counts means three empty arrays. An array that has a count but no data is
           refused. */
        uint16_t n = byte_counts ? byte_counts[k] : 0;
        if (n && (!bytes || !bytes[k]))
            return 0;
        /* The count is the true length, while the room is rounded up: 5 bytes take (5 + 3) / 4 * 4
           = 8, and the 3 spare bytes are zero. */
        aud_put16(body + 16 + 4 * k, n);
        /* Each array takes a whole number of 32-bit words. */
        if (conmon_audinate_alloc(body, &c, 18 + 4 * (size_t)k, ((size_t)n + 3) / 4 * 4, 4, &at) != AUD_SUCCESS)
            return 0;
        if (n)
            memcpy(body + at, bytes[k], n);
    }
    return c.used;
}

/* ---- Channel bitmaps ---------------------------------------------------- */

/* Grows the byte count to cover `bytes`, zero-filling the new bytes. */
static aud_error bitmap_grow(uint8_t *body, size_t cap, size_t bytes)
{
    if (!body || cap < 10)
        return AUD_ERR_INVALIDPARAMETER;
    /* The body must already carry a byte count at 8, 0 for a new bitmap, and one that runs past
       the buffer is refused. */
    size_t count = aud_get16(body + 8);
    if (count + 10 > cap)
        return AUD_ERR_INVALIDDATA;
    /* The bitmap never shrinks: a request within the present size changes nothing. */
    if (bytes <= count)
        return AUD_SUCCESS;
    if (bytes > 0xFFFF || !aud_holds(cap, 10, bytes))
        return AUD_ERR_NOMEMORY;
    /* The new bytes are cleared because the buffer may hold old data there, which would show up as
       set channels. */
    memset(body + 10 + count, 0, bytes - count);
    aud_put16(body + 8, (uint16_t)bytes);
    return AUD_SUCCESS;
}

static aud_error bitmap_done(const uint8_t *body, aud_error e, size_t *size)
{
    /* The body is read only after a success. A null body has been refused by bitmap_grow by then,
       and `size` keeps its old value on error. */
    if (e == AUD_SUCCESS && size)
        *size = 10 + (size_t)aud_get16(body + 8);
    return e;
}

aud_error conmon_audinate_bitmap_set(uint8_t *body, size_t cap, uint16_t channel, size_t *size)
{
    /* Channel 0 sets no bit: channels count from 1. The call still checks the body and reports its
       present size. */
    if (channel == 0)
        return bitmap_done(body, bitmap_grow(body, cap, 0), size);
    /* Channel 1 is bit 0 of the first byte; channel 10 is bit 1 of the second, at offset 11 of the
       body. */
    size_t byte = (size_t)(channel - 1) / 8;
    aud_error e = bitmap_grow(body, cap, byte + 1);
    if (e == AUD_SUCCESS)
        body[10 + byte] |= (uint8_t)(1u << ((channel - 1) % 8));
    return bitmap_done(body, e, size);
}

aud_error conmon_audinate_bitmap_set_range(uint8_t *body, size_t cap, uint16_t a, uint16_t b, size_t *size)
{
    if (b == 0 || (a && b < a))
        return AUD_ERR_INVALIDPARAMETER;
    /* A start of 0 means the single channel b. */
    if (a == 0)
        a = b;
    /* Growing to the last channel first means that a lack of room shows before any bit is set, not
       halfway through the range. */
    aud_error e = bitmap_grow(body, cap, (size_t)(b - 1) / 8 + 1);
    /* The counter has 32 bits because a 16-bit one would wrap after 65535 and never exceed b. */
    for (uint32_t n = a; e == AUD_SUCCESS && n <= b; n++)
        e = conmon_audinate_bitmap_set(body, cap, (uint16_t)n, NULL);
    return bitmap_done(body, e, size);
}

aud_error conmon_audinate_bitmap_set_words(uint8_t *body, size_t cap, const uint32_t *words, uint16_t count,
                                           size_t *size)
{
    /* 2047 words cover channels 1 to 65504. One more word would bring in channel 65536, which does
       not fit a 16-bit channel number. */
    if ((count && !words) || count > 2047)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error e = bitmap_grow(body, cap, 4 * (size_t)count);
    /* Bit k of word w is channel 32w + k + 1, set byte by byte so the host's byte order plays no
       part. Bit 9 of word 1 is channel 42, bit 1 of the byte at 15. Channels already set remain
       set. */
    for (uint16_t w = 0; e == AUD_SUCCESS && w < count; w++)
        for (unsigned k = 0; k < 32; k++)
            if (words[w] & (1u << k))
                body[10 + 4 * (size_t)w + k / 8] |= (uint8_t)(1u << (k % 8));
    return bitmap_done(body, e, size);
}

int conmon_audinate_bitmap_test(const uint8_t *body, size_t len, uint16_t channel)
{
    if (!body || channel == 0 || len < 10)
        return 0;
    size_t byte = (size_t)(channel - 1) / 8;
    /* A channel beyond the byte count is simply not set, and so is one whose byte the received
       length does not cover. */
    if (byte >= aud_get16(body + 8) || !aud_holds(len, 10 + byte, 1))
        return 0;
    return (body[10 + byte] >> ((channel - 1) % 8)) & 1;
}

/* ---- Range lists -------------------------------------------------------- */

aud_error conmon_audinate_ranges_add(uint8_t *body, size_t cap, uint16_t start, uint16_t end, uint32_t id,
                                     size_t *size)
{
    if (!body || cap < 12 || end == 0)
        return AUD_ERR_INVALIDPARAMETER;
    /* A start of 0 means a range of one, `end` alone. */
    if (start == 0)
        start = end;
    if (end < start)
        return AUD_ERR_INVALIDPARAMETER;
    /* The count must have been set before the first call, 0 for an empty list. Records follow at
       12, eight bytes each. */
    size_t count = aud_get16(body + 8);
    if (!aud_holds(cap, 12, 8 * count))
        return AUD_ERR_INVALIDDATA;
    /* Only the last record is tried for merging, so ranges are joined best when added in order; an
       earlier record with the same id stays as it is. */
    if (count) {
        uint8_t *last = body + 12 + 8 * (count - 1);
        uint32_t ls = aud_get16(last), le = aud_get16(last + 2);
        /* Same id, and the ranges overlap or meet end to end. */
        if (aud_get32(last + 4) == id && (uint32_t)start <= le + 1 && (uint32_t)end + 1 >= ls) {
            /* The merged range spans both: 5 to 8 and 9 to 12 with one id become 5 to 12. The
               comparison uses 32 bits, so an end of 65535 plus 1 does not wrap to 0. */
            aud_put16(last, (uint16_t)(start < ls ? start : ls));
            aud_put16(last + 2, (uint16_t)(end > le ? end : le));
            if (size)
                *size = 12 + 8 * count;
            return AUD_SUCCESS;
        }
    }
    /* The count is a 16-bit field, so it may not pass 65535 even when the buffer has room. */
    if (count >= 0xFFFF || !aud_holds(cap, 12 + 8 * count, 8))
        return AUD_ERR_NOMEMORY;
    uint8_t *e = body + 12 + 8 * count;
    aud_put16(e, start);
    aud_put16(e + 2, end);
    aud_put32(e + 4, id);
    aud_put16(body + 8, (uint16_t)(count + 1));
    if (size)
        *size = 12 + 8 * (count + 1);
    return AUD_SUCCESS;
}

/* Gives record i as stored, each result skipped when its pointer is null. NOTFOUND marks the end
   of the list, so a caller can count i up until it appears; TRUNCATED means that the count
   promises more than the body holds. */
aud_error conmon_audinate_ranges_get(const uint8_t *body, size_t len, uint16_t i, uint16_t *start, uint16_t *end,
                                     uint32_t *id)
{
    if (!body || len < 10)
        return AUD_ERR_TRUNCATED;
    if (i >= aud_get16(body + 8))
        return AUD_ERR_NOTFOUND;
    size_t at = 12 + 8 * (size_t)i;
    if (!aud_holds(len, at, 8))
        return AUD_ERR_TRUNCATED;
    if (start)
        *start = aud_get16(body + at);
    if (end)
        *end = aud_get16(body + at + 2);
    if (id)
        *id = aud_get32(body + at + 4);
    return AUD_SUCCESS;
}
