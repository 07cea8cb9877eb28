/* Audinate bodies: header, queries and status readers. */
/* strnlen */
#define _POSIX_C_SOURCE 200809L
#include "conmon_audinate.h"
#include "aud_bytes.h"
#include "conmon_server_message.h"

#include <string.h>

/* Builds and reads Audinate message bodies in flat byte buffers that the caller owns. A body opens
   with eight bytes: version at 0, type at 2, a 32-bit word at 4. The status readers first test
   type and length, here or through a helper, then check the range of what they read and, where a
   field came with a later version, the version too; results go out through pointers that may be
   null. Builders work out the size first, refuse with 0 before writing a byte, then clear the body
   and fill it. Nothing is remembered between calls. */
static int is_type(const uint8_t *body, size_t len, uint16_t type)
{
    return body && len >= CONMON_AUDINATE_HEADER_SIZE && aud_get16(body + 2) == type;
}

/* The names are string literals, so the caller must not free them. Query types have no name here,
   and conmon_audinate_type_known relies on the null to go on to its own lists. */
const char *conmon_audinate_type_name(uint16_t type)
{
    switch (type) {
    case CONMON_AUDINATE_INTERFACE_STATUS: return "INTERFACE_STATUS";
    case CONMON_AUDINATE_CLOCKING_STATUS: return "CLOCKING_STATUS";
    case CONMON_AUDINATE_IFSTATS_STATUS: return "IFSTATS_STATUS";
    case CONMON_AUDINATE_VERSIONS_STATUS: return "VERSIONS_STATUS";
    case CONMON_AUDINATE_SRATE_STATUS: return "SRATE_STATUS";
    case CONMON_AUDINATE_ENC_STATUS: return "ENC_STATUS";
    case CONMON_AUDINATE_SRATE_PULLUP_STATUS: return "SRATE_PULLUP_STATUS";
    case CONMON_AUDINATE_MANF_VERSIONS_STATUS: return "MANF_VERSIONS_STATUS";
    case CONMON_AUDINATE_TX_FLOW_CHANGE: return "TX_FLOW_CHANGE";
    case CONMON_AUDINATE_RX_FLOW_CHANGE: return "RX_FLOW_CHANGE";
    case CONMON_AUDINATE_PROPERTY_CHANGE: return "PROPERTY_CHANGE";
    default: return NULL;
    }
}

/* In this getter and the next two, 0 stands for a null or short body as well as for a stored 0, so
   the result alone does not tell the two apart. */
uint16_t conmon_audinate_get_version(const uint8_t *body, size_t len)
{
    return body && len >= CONMON_AUDINATE_HEADER_SIZE ? aud_get16(body) : 0;
}
uint16_t conmon_audinate_get_type(const uint8_t *body, size_t len)
{
    return body && len >= CONMON_AUDINATE_HEADER_SIZE ? aud_get16(body + 2) : 0;
}
uint32_t conmon_audinate_get_word(const uint8_t *body, size_t len)
{
    return body && len >= CONMON_AUDINATE_HEADER_SIZE ? aud_get32(body + 4) : 0;
}

/* The parts are widened before the shift because a uint8_t would promote to signed int, which a
   major of 128 or more shifted by 24 overflows. Version 4.2.1 gives 0x04020001. */
uint32_t conmon_audinate_version_join(uint8_t major, uint8_t minor, uint16_t patch)
{
    return ((uint32_t)major << 24) | ((uint32_t)minor << 16) | patch;
}

/* Undoes conmon_audinate_version_join. The narrowing casts drop the higher parts: 0x04020001
   shifted right by 16 is 0x0402, and the cast leaves minor 2. A null pointer skips its part. */
void conmon_audinate_version_split(uint32_t version, uint8_t *major, uint8_t *minor, uint16_t *patch)
{
    if (major)
        *major = (uint8_t)(version >> 24);
    if (minor)
        *minor = (uint8_t)(version >> 16);
    if (patch)
        *patch = (uint16_t)version;
}

/* The type alone fixes the size, and conmon_audinate_query_size repeats these sizes for bodies
   without settings, so the two must change together. Settings stay zero here; the
   conmon_audinate_query_* setters fill them in afterwards and check the type written by this call. */
size_t conmon_audinate_build_query(uint8_t *body, size_t cap, uint16_t type, uint32_t word, int extended)
{
    size_t size;
    switch (type) {
    case CONMON_AUDINATE_VERSIONS_QUERY:
    case CONMON_AUDINATE_MANF_VERSIONS_QUERY: size = 8; break;
    case CONMON_AUDINATE_INTERFACE_QUERY:
    case CONMON_AUDINATE_SRATE_QUERY:
    case CONMON_AUDINATE_ENC_QUERY: size = 16; break;
    case CONMON_AUDINATE_IFSTATS_QUERY: size = 20; break;
    case CONMON_AUDINATE_SRATE_PULLUP_QUERY: size = 32; break;
    case CONMON_AUDINATE_CLOCKING_QUERY: size = 40; break;
    default: return 0;
    }
    /* Tested before the memset, so a refused call leaves the buffer as it was. */
    if (!body || cap < size)
        return 0;
    memset(body, 0, size);
    aud_put16(body, CONMON_AUDINATE_VERSION);
    aud_put16(body + 2, type);
    aud_put32(body + 4, word);
    /* Bytes 12 and 16 are the only difference from the plain form, which has the same 20 bytes.
       For the other types `extended` has no effect. */
    if (type == CONMON_AUDINATE_IFSTATS_QUERY && extended) {
        body[12] = 1;
        body[16] = 1;
    }
    return size;
}

/* Callers have already checked that `size` fits. Clearing the whole body first means that a field
   a builder does not set goes out as 0, the word at 4 among them. */
static void write_header(uint8_t *body, size_t size, uint16_t type)
{
    memset(body, 0, size);
    aud_put16(body, CONMON_AUDINATE_VERSION);
    aud_put16(body + 2, type);
}

/* Values are stored one by one because the body is big-endian; a memcpy of the array would give
   the wrong byte order on a little-endian host. */
static void write_values(uint8_t *p, const uint32_t *values, uint16_t count)
{
    for (uint16_t i = 0; i < count; i++)
        aud_put32(p + 4 * (size_t)i, values[i]);
}

size_t conmon_audinate_build_srate_status(uint8_t *body, size_t cap, uint16_t type, uint32_t current,
                                          uint32_t second, uint16_t flag, const uint32_t *values, uint16_t count)
{
    /* 24 fixed bytes and four for each value, so three values make 36 bytes. */
    size_t size = 24 + 4 * (size_t)count;
    /* A null `values` is accepted when count is 0. Only these two types share this layout, so
       another type is refused. */
    if (!body || cap < size || (count && !values) ||
        (type != CONMON_AUDINATE_SRATE_STATUS && type != CONMON_AUDINATE_ENC_STATUS))
        return 0;
    write_header(body, size, type);
    /* The list's offset from the body's start. The list table in conmon_audinate_bodies.c follows
       this field instead of assuming 24, so it must agree with where write_values puts the list. */
    aud_put16(body + 8, 24);
    aud_put16(body + 10, count);
    aud_put32(body + 12, current);
    aud_put32(body + 16, second);
    aud_put16(body + 20, flag);
    write_values(body + 24, values, count);
    return size;
}

size_t conmon_audinate_build_pullup_status(uint8_t *body, size_t cap, uint32_t current, uint32_t second,
                                           const uint32_t *values, uint16_t count)
{
    /* The fixed part runs to 48 because the field table places a 16-byte text at 32. That text and
       the values at 20 and 28 stay zero here. */
    size_t size = 48 + 4 * (size_t)count;
    if (!body || cap < size || (count && !values))
        return 0;
    write_header(body, size, CONMON_AUDINATE_SRATE_PULLUP_STATUS);
    aud_put16(body + 8, 48);
    aud_put16(body + 10, count);
    aud_put32(body + 12, current);
    aud_put32(body + 16, second);
    aud_put32(body + 24, 1);
    write_values(body + 48, values, count);
    return size;
}

size_t conmon_audinate_build_interface_status(uint8_t *body, size_t cap, uint16_t device_flags,
                                              const struct conmon_network_interface *interfaces, uint16_t count)
{
    /* 12 bytes before the records, 28 for each interface, 8 for the trailer and 24 for each
       extension record: 20 + 52n. Two interfaces take 124 bytes. */
    size_t size = 20 + 52 * (size_t)count;
    if (!body || cap < size || (count && !interfaces))
        return 0;
    write_header(body, size, CONMON_AUDINATE_INTERFACE_STATUS);
    aud_put16(body + 8, count);
    for (uint16_t i = 0; i < count; i++) {
        const conmon_network_interface *n = &interfaces[i];
        uint8_t *p = body + 12 + 28 * (size_t)i;
        aud_put32(p, n->link_speed);
        aud_put16(p + 4, n->is_up ? 1 : 0);
        memcpy(p + 6, n->mac, 6);
        /* Addresses are held in network order already, so their bytes are copied as they stand;
           aud_put32 would reverse them on a little-endian host. */
        memcpy(p + 12, &n->ip_address, 4);
        memcpy(p + 16, &n->netmask, 4);
        memcpy(p + 20, &n->dns_server, 4);
        memcpy(p + 24, &n->gateway, 4);
    }
    /* The trailer follows the last interface record, so its place depends on the count. For two
       interfaces it starts at 68, the device flags lie at 72 and the extension records start at
       76. Those records keep their zeros; the trailer only states their size, 24, and their
       offset. */
    size_t trailer = 12 + 28 * (size_t)count;
    aud_put16(body + trailer, 24);
    aud_put16(body + trailer + 2, (uint16_t)(trailer + 8));
    aud_put16(body + trailer + 4, device_flags);
    return size;
}

size_t conmon_audinate_build_manf_versions_status(uint8_t *body, size_t cap, const char *manufacturer,
                                                  const char *model)
{
    /* 344 is the end of the last field in the field table, a 32-byte text at 312. The two names
       have 128 bytes each, at 52 and 180, and the rest stays zero. */
    const size_t size = 344;
    if (!body || cap < size)
        return 0;
    write_header(body, size, CONMON_AUDINATE_MANF_VERSIONS_STATUS);
    conmon_name_copy((char *)body + 52, CONMON_AUDINATE_NAME_TEXT, manufacturer);
    conmon_name_copy((char *)body + 180, CONMON_AUDINATE_NAME_TEXT, model);
    return size;
}

aud_error conmon_audinate_read_srate(const uint8_t *body, size_t len, uint32_t *current, uint32_t *second,
                                     uint16_t *flag)
{
    if (!is_type(body, len, CONMON_AUDINATE_SRATE_STATUS) && !is_type(body, len, CONMON_AUDINATE_ENC_STATUS))
        return AUD_ERR_INVALIDDATA;
    if (!aud_holds(len, 12, 8))
        return AUD_ERR_INVALIDDATA;
    uint16_t vers = aud_get16(body);
    /* Bodies newer than 0x0500 must reach byte 22; older ones need only the two words up to byte
       20. Both checks come before the first store, so an error leaves the outputs untouched. */
    if (vers > 0x0500 && !aud_holds(len, 20, 2))
        return AUD_ERR_INVALIDDATA;
    if (current)
        *current = aud_get32(body + 12);
    if (second)
        *second = aud_get32(body + 16);
    if (flag)
        *flag = vers <= 0x0500 ? 1 : aud_get16(body + 20);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_pullup(const uint8_t *body, size_t len, uint32_t *current, uint32_t *second)
{
    /* One range check covers both words, the eight bytes from 12. */
    if (!is_type(body, len, CONMON_AUDINATE_SRATE_PULLUP_STATUS) || !aud_holds(len, 12, 8))
        return AUD_ERR_INVALIDDATA;
    if (current)
        *current = aud_get32(body + 12);
    if (second)
        *second = aud_get32(body + 16);
    return AUD_SUCCESS;
}

/* Platforms and the first version at which each counts as capable, used for bodies older than
   0x0707. The array is eight bytes wide so that the initialiser pads short names with zeros, and
   the memcmp with the body's field depends on that padding. */
static const struct {
    char platform[8];
    uint16_t since;
} k_capable[] = {
    {"CAP6", 0x0604}, {"Bklyn", 0x0605}, {"Bklyn2", 0x0609}, {"PCIe", 0x0605}, {"KQ24", 0x0704}, {"DLM", 0x0704},
};

/* From 0x0707 the body carries the answer as a bit; before that the platform and version decide.
   "Bklyn" gives 0 at version 0x0604 and 1 at 0x0605. A body of another type or too short also
   gives 0. */
int conmon_audinate_capability_test(const uint8_t *body, size_t len)
{
    if (!is_type(body, len, CONMON_AUDINATE_VERSIONS_STATUS) || !aud_holds(len, 20, 8))
        return 0;
    uint16_t vers = aud_get16(body);
    if (vers >= 0x0707)
        return aud_holds(len, 28, 4) && (aud_get32(body + 28) & CONMON_AUDINATE_CAPABILITY_BIT) != 0;
    /* All eight bytes compare, so that "Bklyn" is not "Bklyn2". */
    for (size_t i = 0; i < sizeof k_capable / sizeof k_capable[0]; i++)
        if (memcmp(body + 20, k_capable[i].platform, 8) == 0)
            return vers >= k_capable[i].since;
    return 0;
}

aud_error conmon_audinate_read_capabilities(const uint8_t *body, size_t len, uint32_t *capabilities)
{
    if (!is_type(body, len, CONMON_AUDINATE_VERSIONS_STATUS))
        return AUD_ERR_INVALIDDATA;
    uint16_t vers = aud_get16(body);
    uint32_t cap = 0;
    /* Below 0x0200 there is no capability word, so a body too short for one is still accepted
       there. */
    if (vers >= 0x0200) {
        if (!aud_holds(len, 28, 4))
            return AUD_ERR_INVALIDDATA;
        cap = aud_get32(body + 28);
    }
    /* From 0x0707 the test looks at the same bit of the same word, so the OR changes nothing. In
       older bodies it can add a bit that the word itself lacks. */
    if (conmon_audinate_capability_test(body, len))
        cap |= CONMON_AUDINATE_CAPABILITY_BIT;
    if (capabilities)
        *capabilities = cap;
    return AUD_SUCCESS;
}

/* Serves both name readers, with `off` as the start of the field. `out` is cleared before the
   first check, so every failure leaves an empty text. NOTFOUND means an older version or an empty
   field, INVALIDDATA another type or a body that ends before the field. */
static aud_error read_manf_text(const uint8_t *body, size_t len, size_t off, char out[CONMON_AUDINATE_NAME_TEXT])
{
    if (out)
        memset(out, 0, CONMON_AUDINATE_NAME_TEXT);
    if (!is_type(body, len, CONMON_AUDINATE_MANF_VERSIONS_STATUS))
        return AUD_ERR_INVALIDDATA;
    if (aud_get16(body) < 0x0701)
        return AUD_ERR_NOTFOUND;
    if (off >= len)
        return AUD_ERR_INVALIDDATA;
    /* The body may end inside the field: with len 60 and off 52 only 8 bytes are searched.
       Bounding strnlen this way keeps an unterminated name from being read past the body. */
    size_t avail = len - off < CONMON_AUDINATE_NAME_TEXT ? len - off : CONMON_AUDINATE_NAME_TEXT;
    size_t n = strnlen((const char *)body + off, avail);
    if (n == 0)
        return AUD_ERR_NOTFOUND;
    /* A field filled to all 128 bytes has no NUL. Its last byte is dropped, and the zero left
       there by the memset ends the text. */
    if (n > CONMON_AUDINATE_NAME_TEXT - 1)
        n = CONMON_AUDINATE_NAME_TEXT - 1;
    if (out)
        memcpy(out, body + off, n);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_manufacturer_name(const uint8_t *body, size_t len,
                                                 char out[CONMON_AUDINATE_NAME_TEXT])
{
    return read_manf_text(body, len, 52, out);
}

aud_error conmon_audinate_read_model_name(const uint8_t *body, size_t len, char out[CONMON_AUDINATE_NAME_TEXT])
{
    return read_manf_text(body, len, 180, out);
}

/* The count is given as the body states it, without a check that so many records follow;
   conmon_audinate_read_interface checks the one record it is asked for. */
aud_error conmon_audinate_read_interface_count(const uint8_t *body, size_t len, uint16_t *count)
{
    if (!is_type(body, len, CONMON_AUDINATE_INTERFACE_STATUS) || !aud_holds(len, 8, 2))
        return AUD_ERR_INVALIDDATA;
    if (count)
        *count = aud_get16(body + 8);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_interface(const uint8_t *body, size_t len, uint16_t i, conmon_audinate_interface *out)
{
    uint16_t n;
    aud_error e = conmon_audinate_read_interface_count(body, len, &n);
    if (e != AUD_SUCCESS)
        return e;
    if (i >= n)
        return AUD_ERR_INVALIDPARAMETER;
    /* Records start at 12 and are 28 bytes long, so interface 1 lies at 40. The whole record is
       checked at once, even when `out` is null. */
    size_t off = 12 + 28 * (size_t)i;
    if (!aud_holds(len, off, 28))
        return AUD_ERR_INVALIDDATA;
    if (out) {
        const uint8_t *p = body + off;
        out->link_speed = aud_get32(p);
        out->flags = aud_get16(p + 4);
        memcpy(out->mac, p + 6, 6);
        memcpy(&out->ip_address, p + 12, 4);
        memcpy(&out->netmask, p + 16, 4);
        memcpy(&out->dns_server, p + 20, 4);
        memcpy(&out->gateway, p + 24, 4);
    }
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_device_flags(const uint8_t *body, size_t len, uint16_t *flags)
{
    uint16_t n;
    aud_error e = conmon_audinate_read_interface_count(body, len, &n);
    if (e != AUD_SUCCESS)
        return e;
    /* Tested before the trailer's range, because a body this old need not hold the flags at all. */
    if (aud_get16(body) <= 0x0601) {
        if (flags)
            *flags = 0;
        return AUD_SUCCESS;
    }
    /* The trailer starts at 12 + 28n and the flags lie 4 bytes into it: at 72 for two interfaces. */
    size_t off = 16 + 28 * (size_t)n;
    if (!aud_holds(len, off, 2))
        return AUD_ERR_INVALIDDATA;
    if (flags)
        *flags = aud_get16(body + off);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_ifstats_count(const uint8_t *body, size_t len, uint16_t *count)
{
    if (!is_type(body, len, CONMON_AUDINATE_IFSTATS_STATUS) || !aud_holds(len, 8, 2))
        return AUD_ERR_INVALIDDATA;
    if (count)
        *count = aud_get16(body + 8);
    return AUD_SUCCESS;
}

/* Offset of interface i's record list, 0 when the body does not hold it. */
static size_t ifstats_list(const uint8_t *body, size_t len, uint16_t i)
{
    /* The 16-bit offsets start right after the count at 8, so interface 2 has its entry at 14. */
    size_t at = 10 + 2 * (size_t)i;
    if (!aud_holds(len, at, 2))
        return 0;
    size_t off = aud_get16(body + at);
    /* 0 can mean failure because an offset inside the header is refused anyway. Only the list's
       own count is known to lie in the body, not the entries after it. */
    return off >= CONMON_AUDINATE_HEADER_SIZE && aud_holds(len, off, 2) ? off : 0;
}

aud_error conmon_audinate_read_ifstats_record_count(const uint8_t *body, size_t len, uint16_t i, uint16_t *count)
{
    uint16_t a;
    aud_error e = conmon_audinate_read_ifstats_count(body, len, &a);
    if (e != AUD_SUCCESS)
        return e;
    if (i >= a)
        return AUD_ERR_INVALIDPARAMETER;
    /* These bodies have no lists, so 1 is given without looking at the record;
       conmon_audinate_read_ifstats_record checks that the body holds it. */
    if (aud_get16(body) <= 0x0200) {
        if (count)
            *count = 1;
        return AUD_SUCCESS;
    }
    size_t list = ifstats_list(body, len, i);
    if (!list)
        return AUD_ERR_INVALIDDATA;
    if (count)
        *count = aud_get16(body + list);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_ifstats_record(const uint8_t *body, size_t len, uint16_t i, uint16_t r,
                                              uint32_t counters[CONMON_AUDINATE_IFSTATS_COUNTERS])
{
    uint16_t n;
    aud_error e = conmon_audinate_read_ifstats_record_count(body, len, i, &n);
    if (e != AUD_SUCCESS)
        return e;
    if (r >= n)
        return AUD_ERR_INVALIDPARAMETER;
    size_t off;
    if (aud_get16(body) <= 0x0200) {
        off = 12 + 24 * (size_t)i;
    } else {
        /* ifstats_list cannot return 0 here, since the record count above came through the same
           list. Entries follow the list's two-byte count: with a list at 20, record 1 has its
           offset at 24. */
        size_t at = ifstats_list(body, len, i) + 2 + 2 * (size_t)r;
        if (!aud_holds(len, at, 2))
            return AUD_ERR_INVALIDDATA;
        off = aud_get16(body + at);
    }
    if (off < CONMON_AUDINATE_HEADER_SIZE || !aud_holds(len, off, 24))
        return AUD_ERR_INVALIDDATA;
    /* The counters' places in a 24-byte record. The word at 16 is left out;
       conmon_audinate_ifstats_search tests its first two bytes to choose a record. */
    static const size_t at[CONMON_AUDINATE_IFSTATS_COUNTERS] = {0, 4, 8, 12, 20};
    /* With null `counters` the loop does not run, and the call only tells whether the record can
       be read. */
    for (int k = 0; counters && k < CONMON_AUDINATE_IFSTATS_COUNTERS; k++)
        counters[k] = aud_get32(body + off + at[k]);
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_clock_lock(const uint8_t *body, size_t len, uint16_t *state, uint16_t *detail)
{
    if (!is_type(body, len, CONMON_AUDINATE_CLOCKING_STATUS) || !aud_holds(len, 8, 4))
        return AUD_ERR_INVALIDDATA;
    if (state)
        *state = aud_get16(body + 8);
    if (detail)
        *detail = aud_get16(body + 10);
    return AUD_SUCCESS;
}

/* The extension must hold at least this much. The port table's fields at 32 and 34 lie beyond it
   and have a check of their own. */
#define CLOCK_EXTENSION_SIZE 32

/* The extension's offset, or 0 when the body has none or it does not lie
   wholly inside the body. */
static size_t clock_extension(const uint8_t *body, size_t len)
{
    /* The order matters: the version is read only after is_type has shown that the header is
       there. */
    if (!is_type(body, len, CONMON_AUDINATE_CLOCKING_STATUS) || aud_get16(body) < 0x0400 || !aud_holds(len, 46, 2))
        return 0;
    size_t off = aud_get16(body + 46);
    if (off < CONMON_AUDINATE_HEADER_SIZE || !aud_holds(len, off, CLOCK_EXTENSION_SIZE))
        return 0;
    return off;
}

aud_error conmon_audinate_read_clock_mute(const uint8_t *body, size_t len, uint16_t *mute)
{
    if (!is_type(body, len, CONMON_AUDINATE_CLOCKING_STATUS))
        return AUD_ERR_INVALIDDATA;
    size_t ext = clock_extension(body, len);
    /* A body without an extension still succeeds with 0. The test of `ext` also keeps the read at
       ext + 28 from being made with no extension found. */
    if (mute)
        *mute = ext && aud_get16(body) > 0x0703 ? aud_get16(body + ext + 28) : 0;
    return AUD_SUCCESS;
}

/* The port table's header offset, or 0 when absent or out of the body. */
static size_t clock_port_table(const uint8_t *body, size_t len)
{
    size_t ext = clock_extension(body, len);
    /* The table's two fields sit past the older extension's 32 bytes. */
    if (!ext || aud_get16(body) < 0x071C || !aud_holds(len, ext + 32, 4) || aud_get16(body + ext + 34) == 0)
        return 0;
    size_t off = aud_get16(body + ext + 32);
    /* Eight bytes cover the table's header, from which the count at 0 and the records' offset at 4
       are read. */
    if (off < CONMON_AUDINATE_HEADER_SIZE || !aud_holds(len, off, 8))
        return 0;
    return off;
}

aud_error conmon_audinate_read_clock_port_count(const uint8_t *body, size_t len, uint16_t *count)
{
    if (!is_type(body, len, CONMON_AUDINATE_CLOCKING_STATUS))
        return AUD_ERR_INVALIDDATA;
    /* A table that is absent or lies outside the body reads as no ports, with success.
       conmon_audinate_list_count is stricter and reports an error for a table outside the body. */
    size_t table = clock_port_table(body, len);
    if (count)
        *count = table ? aud_get16(body + table) : 0;
    return AUD_SUCCESS;
}

aud_error conmon_audinate_read_clock_port_state(const uint8_t *body, size_t len, uint16_t i, uint16_t *state)
{
    uint16_t count;
    aud_error e = conmon_audinate_read_clock_port_count(body, len, &count);
    if (e != AUD_SUCCESS)
        return e;
    if (i >= count)
        return AUD_ERR_INVALIDPARAMETER;
    /* A count above i proves that the table was found, so `table` is not 0. The records' offset
       counts from the body's start, not from the table: with 100 stored there, port 2 lies at 132
       and its state at 144. */
    size_t table = clock_port_table(body, len);
    /* Records step by 16 bytes whatever the header's record size says. */
    size_t off = (size_t)aud_get16(body + table + 4) + 16 * (size_t)i;
    if (!aud_holds(len, off, 16))
        return AUD_ERR_INVALIDDATA;
    if (state)
        *state = aud_get16(body + off + 12);
    return AUD_SUCCESS;
}

/* The state is the index into the names, so their order must not change. State 10, which
   conmon_audinate_clock_port_search returns when no port matches, is one past the last name and
   gives "unknown". */
const char *conmon_audinate_clock_state_name(uint16_t state)
{
    static const char *const names[] = {"STARTUP", "INITIALIZING", "FAULTY",       "DISABLED", "LISTENING",
                                        "PRE_MASTER", "MASTER",    "PASSIVE", "UNCALIBRATED", "SLAVE"};
    return state < sizeof names / sizeof names[0] ? names[state] : "unknown";
}

/* Indices 0 to 6 have names. As with the clock states, position is the mapping, so a name inserted
   in the middle would shift those after it. */
const char *conmon_audinate_sync_state_name(uint16_t state)
{
    static const char *const names[] = {"FAULTY", "RESET", "SYNCING", "SYNC", "UNKNOWN", "DELAY RESET", "NONE"};
    return state < sizeof names / sizeof names[0] ? names[state] : "unknown";
}
