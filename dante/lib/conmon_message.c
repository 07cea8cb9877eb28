/* ConMon messages, ids, channel types and subscription records. */
#include "conmon_message.h"
#include "aud_bytes.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Exactly eight characters with no terminator, so compare it with conmon_vendor_id_equal and never
   treat it as a C string. */
const conmon_vendor_id CONMON_VENDOR_ID_AUDINATE = {{'A', 'u', 'd', 'i', 'n', 'a', 't', 'e'}};

/* The header fields are byte arrays. Reading and writing them through aud_get16 and aud_put16
   keeps the wire's byte order and alignment out of the rest of the code. */
uint16_t conmon_message_get_class(const conmon_message *m) { return aud_get16(m->class_); }
uint16_t conmon_message_get_size(const conmon_message *m) { return aud_get16(m->size); }
uint16_t conmon_message_get_seqnum(const conmon_message *m) { return aud_get16(m->seqnum); }
uint16_t conmon_message_get_process(const conmon_message *m) { return aud_get16(m->process); }

/* Clamps instead of failing: a size field of CONMON_MESSAGE_HEAD_SIZE + 10 gives 10, a shorter one
   than the head gives 0, and one over the maximum gives CONMON_MESSAGE_MAX_BODY. The result says
   what the header claims, not how many bytes arrived, so a receiver still has to compare it with
   the datagram's length. */
uint16_t conmon_message_get_body_size(const conmon_message *m)
{
    uint16_t size = conmon_message_get_size(m);
    /* A short size field must not wrap into a huge body. */
    if (size < CONMON_MESSAGE_HEAD_SIZE)
        return 0;
    if (size > CONMON_MESSAGE_MAX_SIZE)
        return CONMON_MESSAGE_MAX_BODY;
    return (uint16_t)(size - CONMON_MESSAGE_HEAD_SIZE);
}

const conmon_device_id *conmon_message_get_source_device_id(const conmon_message *m) { return &m->source; }
const conmon_vendor_id *conmon_message_get_vendor_id(const conmon_message *m) { return &m->vendor; }

/* Returns a copy, so it outlives the message. The device id stays as raw bytes, while the process
   id becomes a host integer. */
conmon_instance_id conmon_message_get_source_instance_id(const conmon_message *m)
{
    conmon_instance_id id;
    id.device_id = m->source;
    id.process_id = conmon_message_get_process(m);
    return id;
}

/* Both ends count as valid: a size equal to the head is a message with an empty body. Use this to
   reject bad sizes, since conmon_message_get_body_size hides them by clamping. */
int conmon_message_size_is_valid(uint16_t size)
{
    return size >= CONMON_MESSAGE_HEAD_SIZE && size <= CONMON_MESSAGE_MAX_SIZE;
}

void conmon_message_set_class(conmon_message *m, uint16_t class_) { aud_put16(m->class_, class_); }
void conmon_message_set_size(conmon_message *m, uint16_t size) { aud_put16(m->size, size); }
void conmon_message_set_seqnum(conmon_message *m, uint16_t seqnum) { aud_put16(m->seqnum, seqnum); }
void conmon_message_set_vendor_id(conmon_message *m, const conmon_vendor_id *vendor)
{
    /* A null vendor is written as eight zero bytes, so no old vendor id stays behind in a reused
       message. */
    if (vendor)
        m->vendor = *vendor;
    else
        memset(&m->vendor, 0, sizeof m->vendor);
}

void conmon_message_set_source_instance_id(conmon_message *m, const conmon_instance_id *id)
{
    m->source = id->device_id;
    aud_put16(m->process, id->process_id);
}

/* Fills class, size, vendor and body, and leaves the sequence number, source and process alone;
   those have their own setters. On an error nothing in the message has been changed. */
aud_error conmon_message_set_contents(conmon_message *m, uint16_t class_, const conmon_vendor_id *vendor,
                                      const void *body, size_t body_size)
{
    /* The limit is tested on the full size_t, before the cast to 16 bits below. Without it a body
       of 65536 bytes would wrap to the size of a bare head. A null body is fine as long as
       body_size is 0. */
    if (!m || (body_size && !body) || body_size > CONMON_MESSAGE_MAX_BODY)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_message_set_class(m, class_);
    conmon_message_set_size(m, (uint16_t)(body_size + CONMON_MESSAGE_HEAD_SIZE));
    conmon_message_set_vendor_id(m, vendor);
    /* memmove allows body to overlap m->body, so a message can be rebuilt around a body already
       lying in it. The test keeps a null body out of the call. */
    if (body_size)
        memmove(m->body, body, body_size);
    return AUD_SUCCESS;
}

/* Compares the fields one by one, so padding inside the struct cannot make equal ids differ.
   Neither pointer may be null. */
int conmon_instance_id_equal(const conmon_instance_id *a, const conmon_instance_id *b)
{
    return memcmp(a->device_id.data, b->device_id.data, 8) == 0 && a->process_id == b->process_id;
}

int conmon_vendor_id_equal(const conmon_vendor_id *a, const conmon_vendor_id *b)
{
    return memcmp(a->data, b->data, 8) == 0;
}

/* Needs 17 bytes for the full text, 16 hex digits and the terminator; a smaller buffer gets a cut
   but terminated string. A null id prints as "null", and a null or empty buffer is returned
   untouched. */
static char *id8_to_string(const uint8_t *d, char *buf, size_t size)
{
    if (!buf || !size)
        return buf;
    if (!d)
        snprintf(buf, size, "null");
    else
        snprintf(buf, size, "%02x%02x%02x%02x%02x%02x%02x%02x", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    return buf;
}

char *conmon_device_id_to_string(const conmon_device_id *id, char *buf, size_t size)
{
    return id8_to_string(id ? id->data : NULL, buf, size);
}

char *conmon_vendor_id_to_string(const conmon_vendor_id *id, char *buf, size_t size)
{
    return id8_to_string(id ? id->data : NULL, buf, size);
}

/* Device id, a slash and the process id as four hex digits: 16 + 1 + 4 characters and the
   terminator, so 22 bytes hold it whole. */
char *conmon_instance_id_to_string(const conmon_instance_id *id, char *buf, size_t size)
{
    if (!buf || !size)
        return buf;
    if (!id) {
        snprintf(buf, size, "null");
        return buf;
    }
    const uint8_t *d = id->device_id.data;
    snprintf(buf, size, "%02x%02x%02x%02x%02x%02x%02x%02x/%04x", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7],
             id->process_id);
    return buf;
}

/* Indexed by the channel type's value, so the order must follow the enum. The array's length is
   fixed by CONMON_NUM_CHANNEL_TYPES, and a type added without a name would leave a null entry with
   no complaint from the compiler. */
static const char *const k_channel_names[CONMON_NUM_CHANNEL_TYPES] = {
    "control", "metering", "status", "broadcast", "local", "serial", "keepalive", "vendor_broadcast", "monitoring"};

/* Null for a type beyond the table, so test the result before giving it to a "%s". */
const char *conmon_channel_type_to_string(conmon_channel_type type)
{
    return type < CONMON_NUM_CHANNEL_TYPES ? k_channel_names[type] : NULL;
}

const char *conmon_channel_direction_to_string(conmon_channel_direction dir)
{
    return dir == CONMON_CHANNEL_DIRECTION_TX ? "tx" : dir == CONMON_CHANNEL_DIRECTION_RX ? "rx" : NULL;
}

/* Returns the length of the whole text, not of what was copied, so a result of size or more means
   it was cut: "hello" into 4 bytes stores "hel" and returns 5. A null text counts as empty. */
size_t conmon_name_copy(char *dst, size_t size, const char *text)
{
    size_t len = text ? strlen(text) : 0;
    if (!dst || !size)
        return len;
    size_t n = len < size - 1 ? len : size - 1;
    if (n)
        memcpy(dst, text, n);
    /* n is at most size - 1, so this writes at least the terminator. Clearing the whole rest also
       keeps bytes of an earlier, longer name out of the record. */
    memset(dst + n, 0, size - n);
    return len;
}

const char *conmon_subscription_status_to_string(conmon_subscription_status status)
{
    switch (status) {
    case CONMON_SUBSCRIPTION_STATUS_NONE: return "none";
    case CONMON_SUBSCRIPTION_STATUS_PREPARING: return "preparing";
    case CONMON_SUBSCRIPTION_STATUS_RESOLVED: return "resolved";
    case CONMON_SUBSCRIPTION_STATUS_UNRESOLVED: return "unresolved";
    case CONMON_SUBSCRIPTION_STATUS_UNICAST: return "unicast";
    case CONMON_SUBSCRIPTION_STATUS_MULTICAST: return "multicast";
    case CONMON_SUBSCRIPTION_STATUS_COMMS_ERROR: return "comms error";
    case CONMON_SUBSCRIPTION_STATUS_NO_CONNECTION: return "no connection";
    case CONMON_SUBSCRIPTION_STATUS_INVALID_REPLY: return "invalid reply";
    case CONMON_SUBSCRIPTION_STATUS_TX_NO_CHANNEL: return "tx no channel";
    default: return NULL;
    }
}

/* Builds "[address:port,address:port]", or "[]" for a null or empty list. Entries are taken by
   count; the valid mask is not looked at. */
char *conmon_address_list_to_string(const conmon_address_list *list, char *buf, size_t size)
{
    if (!buf || !size)
        return buf;
    buf[0] = '\0';
    size_t used = 0;
    unsigned shown = 0;
    uint16_t count = list ? list->count : 0;
    if (count > CONMON_ADDRESSES_MAX)
        count = CONMON_ADDRESSES_MAX;
    /* used can pass size, because snprintf returns the length it wanted to write. Stopping there
       keeps size - used from wrapping to a huge number. */
    for (uint16_t i = 0; i < count && used < size; i++) {
        struct in_addr a;
        char dotted[INET_ADDRSTRLEN];
        /* The address goes into s_addr unchanged, so the list holds it in network order; the port
           is printed as a plain host integer. */
        a.s_addr = list->addresses[i].addr;
        if (!inet_ntop(AF_INET, &a, dotted, sizeof dotted))
            snprintf(dotted, sizeof dotted, "?");
        int n = snprintf(buf + used, size - used, "%c%s:%u", shown ? ',' : '[', dotted,
                         (unsigned)list->addresses[i].port);
        if (n < 0)
            return buf;
        /* With a 10 byte buffer and an entry of 18 characters, used becomes 18: the loop ends, the
           closing bracket is skipped, and buf keeps the first 9 characters and a terminator. */
        used += (size_t)n;
        shown++;
    }
    /* The opening bracket came with the first entry, so just the closing one is due, or both when
       nothing was printed. */
    if (used < size)
        snprintf(buf + used, size - used, shown ? "]" : "[]");
    return buf;
}

/* A zeroed record is also what marks a free slot in a table, since first_free looks for flags of
   0. */
void conmon_subscription_clear(conmon_subscription *s) { memset(s, 0, sizeof *s); }

/* Starts a record known by name. The flags say which fields hold a value; instance id and
   addresses stay unset until their setters run. A name that is too long is cut. */
void conmon_subscription_init_name(conmon_subscription *s, conmon_channel_type type, const char *name,
                                   uint16_t index, conmon_subscription_status status)
{
    conmon_subscription_clear(s);
    s->flags = CONMON_SUBSCRIPTION_FLAG_CHANNEL_TYPE | CONMON_SUBSCRIPTION_FLAG_DEVICE_NAME |
               CONMON_SUBSCRIPTION_FLAG_INDEX | CONMON_SUBSCRIPTION_FLAG_STATUS;
    s->channel_type = type;
    conmon_name_copy(s->device_name, sizeof s->device_name, name);
    s->index = index;
    s->status = status;
}

/* The counterpart for a record known by instance id, with no device name yet. A null id leaves
   zeros but still sets the flag, so callers should pass a real one, as the table's add function
   insists. */
void conmon_subscription_init_instance_id(conmon_subscription *s, conmon_channel_type type,
                                          const conmon_instance_id *id, uint16_t index,
                                          conmon_subscription_status status)
{
    conmon_subscription_clear(s);
    s->flags = CONMON_SUBSCRIPTION_FLAG_CHANNEL_TYPE | CONMON_SUBSCRIPTION_FLAG_INDEX |
               CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID | CONMON_SUBSCRIPTION_FLAG_STATUS;
    s->channel_type = type;
    if (id)
        s->instance_id = *id;
    s->index = index;
    s->status = status;
}

/* Like the other setters below, returns 1 when the record changed and 0 when it already held the
   value, so a caller can tell whether there is news. A null or empty name removes the name. */
int conmon_subscription_set_device_name(conmon_subscription *s, const char *name)
{
    if (!name || !name[0]) {
        int had = (s->flags & CONMON_SUBSCRIPTION_FLAG_DEVICE_NAME) != 0;
        s->flags &= ~(uint32_t)CONMON_SUBSCRIPTION_FLAG_DEVICE_NAME;
        memset(s->device_name, 0, sizeof s->device_name);
        return had;
    }
    /* The name is cut before it is compared. Otherwise a name too long for the record would differ
       from its stored form and count as a change on each call. This comparison does respect case,
       so new capitals are a change although lookups ignore them. */
    char copy[CONMON_NAME_LENGTH];
    conmon_name_copy(copy, sizeof copy, name);
    if ((s->flags & CONMON_SUBSCRIPTION_FLAG_DEVICE_NAME) && strcmp(copy, s->device_name) == 0)
        return 0;
    memcpy(s->device_name, copy, sizeof copy);
    s->flags |= CONMON_SUBSCRIPTION_FLAG_DEVICE_NAME;
    return 1;
}

int conmon_subscription_set_instance_id(conmon_subscription *s, const conmon_instance_id *id)
{
    if (!id) {
        static const conmon_instance_id zero;
        /* Taken before the field is wiped. Leftover bytes without the flag also count as a change. */
        int changed = (s->flags & CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID) ||
                      !conmon_instance_id_equal(&s->instance_id, &zero);
        s->flags &= ~(uint32_t)CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID;
        memset(&s->instance_id, 0, sizeof s->instance_id);
        return changed;
    }
    if ((s->flags & CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID) && conmon_instance_id_equal(id, &s->instance_id))
        return 0;
    s->instance_id = *id;
    s->flags |= CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID;
    return 1;
}

/* Looks at every slot the record has, even those beyond count or without a valid bit, so a
   difference in an unused slot makes two lists unequal. */
static int address_lists_equal(const conmon_address_list *a, const conmon_address_list *b)
{
    if (a->count != b->count || a->valid != b->valid)
        return 0;
    for (unsigned i = 0; i < CONMON_ADDRESSES_MAX; i++)
        if (a->addresses[i].addr != b->addresses[i].addr || a->addresses[i].port != b->addresses[i].port)
            return 0;
    return 1;
}

/* Stores the list and refreshes the socket addresses derived from it; a null list clears both. */
int conmon_subscription_set_addresses(conmon_subscription *s, const conmon_address_list *list)
{
    if (!list) {
        static const conmon_address_list zero;
        int changed = (s->flags & CONMON_SUBSCRIPTION_FLAG_ADDRESSES) || !address_lists_equal(&s->addresses, &zero);
        s->flags &= ~(uint32_t)CONMON_SUBSCRIPTION_FLAG_ADDRESSES;
        memset(&s->addresses, 0, sizeof s->addresses);
        memset(s->sockaddrs, 0, sizeof s->sockaddrs);
        return changed;
    }
    /* The limits are applied to a copy, which leaves the caller's list alone and lets an oversized
       list compare equal to its stored form next time. */
    conmon_address_list copy = *list;
    /* The record holds two addresses; a larger count from the wire is cut. */
    if (copy.count > CONMON_ADDRESSES_MAX)
        copy.count = CONMON_ADDRESSES_MAX;
    /* Keeps the valid bits of slots that exist: with two slots the mask is 3, so 0x7 becomes 0x3. */
    copy.valid &= (uint16_t)((1u << CONMON_ADDRESSES_MAX) - 1);
    if ((s->flags & CONMON_SUBSCRIPTION_FLAG_ADDRESSES) && address_lists_equal(&copy, &s->addresses))
        return 0;
    s->addresses = copy;
    s->flags |= CONMON_SUBSCRIPTION_FLAG_ADDRESSES;
    /* Must come after the flag is set, because the update returns early, with the socket addresses
       cleared, when the flag is missing. */
    conmon_subscription_update_sockaddrs(s);
    return 1;
}

int conmon_subscription_set_status(conmon_subscription *s, conmon_subscription_status status)
{
    if ((s->flags & CONMON_SUBSCRIPTION_FLAG_STATUS) && s->status == status)
        return 0;
    s->status = status;
    s->flags |= CONMON_SUBSCRIPTION_FLAG_STATUS;
    return 1;
}

/* Connections that are no longer available cannot stay active: with active 0x3, a new mask of 0x1
   leaves active 0x1. The return value covers a change in either field. */
int conmon_subscription_set_connections_available(conmon_subscription *s, uint16_t mask)
{
    uint16_t active = (uint16_t)(s->connections_active & mask);
    if (s->connections_available == mask && s->connections_active == active)
        return 0;
    s->connections_available = mask;
    s->connections_active = active;
    return 1;
}

/* Stores the mask as given, without comparing it with the available one. Set the available mask
   first when both change. */
int conmon_subscription_set_connections_active(conmon_subscription *s, uint16_t mask)
{
    if (s->connections_active == mask)
        return 0;
    s->connections_active = mask;
    return 1;
}

/* The socket addresses are a derived copy, so code that writes the address list directly has to
   call this afterwards. Slots without a valid bit stay zeroed. */
void conmon_subscription_update_sockaddrs(conmon_subscription *s)
{
    memset(s->sockaddrs, 0, sizeof s->sockaddrs);
    if (!(s->flags & CONMON_SUBSCRIPTION_FLAG_ADDRESSES))
        return;
    for (unsigned i = 0; i < CONMON_ADDRESSES_MAX; i++)
        if (s->addresses.valid & (1u << i))
            aud_sockaddr_set_ipv4(&s->sockaddrs[i], s->addresses.addresses[i].addr, s->addresses.addresses[i].port);
}

conmon_channel_type conmon_subscription_get_channel_type(const conmon_subscription *s) { return s->channel_type; }

/* Null tells a record without a name from one with a name. The pointer leads into the record and
   follows its later changes. */
const char *conmon_subscription_get_device_name(const conmon_subscription *s)
{
    return (s->flags & CONMON_SUBSCRIPTION_FLAG_DEVICE_NAME) ? s->device_name : NULL;
}

const conmon_instance_id *conmon_subscription_get_instance_id(const conmon_subscription *s)
{
    return (s->flags & CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID) ? &s->instance_id : NULL;
}

const conmon_address_list *conmon_subscription_get_addresses(const conmon_subscription *s)
{
    return (s->flags & CONMON_SUBSCRIPTION_FLAG_ADDRESSES) ? &s->addresses : NULL;
}

/* Returned without looking at the status flag, so a cleared record reads as status value 0. */
conmon_subscription_status conmon_subscription_get_status(const conmon_subscription *s) { return s->status; }
uint16_t conmon_subscription_get_connections_available(const conmon_subscription *s)
{
    return s->connections_available;
}
uint16_t conmon_subscription_get_connections_active(const conmon_subscription *s) { return s->connections_active; }

/* Device names compare without regard to ASCII letter case, whatever the
   locale says. */
static int name_equal_nocase(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca = (unsigned char)(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = (unsigned char)(cb - 'A' + 'a');
        if (ca != cb)
            return 0;
        /* Both strings end here, since the bytes were just found equal. Stopping keeps bytes
           behind the terminator out of the comparison. */
        if (!ca)
            return 1;
    }
    return 1;
}

/* The search name is cut the way stored names are, so a name that was too long to store whole is
   still found by its full text. */
static int matches_type_name(const conmon_subscription *s, conmon_channel_type type, const char *name)
{
    char key[CONMON_NAME_LENGTH];
    conmon_name_copy(key, sizeof key, name);
    return s->channel_type == type && name_equal_nocase(s->device_name, key, CONMON_NAME_LENGTH);
}

/* The index is part of the key here: the same type and name under another index is another record.
   conmon_subscription_table_find_type_name leaves the index out. */
int conmon_subscription_matches_name(const conmon_subscription *s, conmon_channel_type type, const char *name,
                                     uint16_t index)
{
    return (s->flags & 0x07) && s->index == index && matches_type_name(s, type, name);
}

int conmon_subscription_matches_instance_id(const conmon_subscription *s, conmon_channel_type type,
                                            const conmon_instance_id *id, uint16_t index)
{
    return (s->flags & 0x0D) && id && s->channel_type == type && s->index == index &&
           conmon_instance_id_equal(&s->instance_id, id);
}

/* out is cleared before anything can fail, so after an error it holds null unless out itself was
   null. The table has a fixed size and the caller frees it with conmon_subscription_table_free. */
aud_error conmon_subscription_table_new(uint16_t count, conmon_subscription_table **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = NULL;
    conmon_subscription_table *t = calloc(1, sizeof *t);
    if (!t)
        return AUD_ERR_NOMEMORY;
    /* Zeroed memory means free slots. A count of 0 still allocates one record, because calloc of
       nothing may return null and would look like lack of memory; t->count stays 0, so that record
       is never reached. */
    t->records = calloc(count ? count : 1, sizeof *t->records);
    if (!t->records) {
        free(t);
        return AUD_ERR_NOMEMORY;
    }
    t->count = count;
    *out = t;
    return AUD_SUCCESS;
}

/* Pointers handed out by the find and add functions lead into records and die with it. */
void conmon_subscription_table_free(conmon_subscription_table *t)
{
    if (!t)
        return;
    free(t->records);
    free(t);
}

/* Frees the slots but keeps the memory and the count, so the table can be filled again at once. */
void conmon_subscription_table_clear(conmon_subscription_table *t)
{
    if (t)
        memset(t->records, 0, (size_t)t->count * sizeof *t->records);
}

uint16_t conmon_subscription_table_count(const conmon_subscription_table *t) { return t ? t->count : 0; }

conmon_subscription *conmon_subscription_table_at(conmon_subscription_table *t, uint16_t i)
{
    return t && i < t->count ? &t->records[i] : NULL;
}

/* Null means either a free slot or an index past the end. Loop up to
   conmon_subscription_table_count and skip nulls; stopping at the first one would miss records
   behind a gap. */
conmon_subscription *conmon_subscription_table_used_at(conmon_subscription_table *t, uint16_t i)
{
    conmon_subscription *s = conmon_subscription_table_at(t, i);
    return s && s->flags ? s : NULL;
}

conmon_subscription *conmon_subscription_table_find_name(conmon_subscription_table *t, conmon_channel_type type,
                                                         const char *name, uint16_t index)
{
    for (uint16_t i = 0; t && i < t->count; i++)
        if (conmon_subscription_matches_name(&t->records[i], type, name, index))
            return &t->records[i];
    return NULL;
}

conmon_subscription *conmon_subscription_table_find_type_name(conmon_subscription_table *t,
                                                              conmon_channel_type type, const char *name)
{
    /* The flag test matters for records made from an instance id: their name is blank and would
       otherwise match an empty or null search name. */
    for (uint16_t i = 0; t && i < t->count; i++)
        if ((t->records[i].flags & CONMON_SUBSCRIPTION_FLAG_DEVICE_NAME) &&
            matches_type_name(&t->records[i], type, name))
            return &t->records[i];
    return NULL;
}

conmon_subscription *conmon_subscription_table_find_instance_id(conmon_subscription_table *t,
                                                                conmon_channel_type type,
                                                                const conmon_instance_id *id, uint16_t index)
{
    for (uint16_t i = 0; t && i < t->count; i++)
        if (conmon_subscription_matches_instance_id(&t->records[i], type, id, index))
            return &t->records[i];
    return NULL;
}

/* Takes the lowest free slot: after slot 1 of three used slots is removed, the next record goes
   into slot 1, ahead of older ones. Slot order is therefore not the order of adding. */
static conmon_subscription *first_free(conmon_subscription_table *t)
{
    for (uint16_t i = 0; t && i < t->count; i++)
        if (!t->records[i].flags)
            return &t->records[i];
    return NULL;
}

/* Does not look for an existing record, so search first or the table holds duplicates. A full
   table gives AUD_ERR_NOBUFS and does not grow. out may be null; otherwise it gets a pointer into
   the table. */
aud_error conmon_subscription_table_add_name(conmon_subscription_table *t, conmon_channel_type type,
                                             const char *name, uint16_t index, conmon_subscription_status status,
                                             conmon_subscription **out)
{
    if (!t)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_subscription *s = first_free(t);
    if (!s)
        return AUD_ERR_NOBUFS;
    conmon_subscription_init_name(s, type, name, index, status);
    if (out)
        *out = s;
    return AUD_SUCCESS;
}

aud_error conmon_subscription_table_add_instance_id(conmon_subscription_table *t, conmon_channel_type type,
                                                    const conmon_instance_id *id, uint16_t index,
                                                    conmon_subscription_status status, conmon_subscription **out)
{
    /* A null id is refused, while adding by name accepts a null name and stores it as empty. */
    if (!t || !id)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_subscription *s = first_free(t);
    if (!s)
        return AUD_ERR_NOBUFS;
    conmon_subscription_init_instance_id(s, type, id, index, status);
    if (out)
        *out = s;
    return AUD_SUCCESS;
}

/* Clears the slot in place and moves nothing, so pointers and indexes of other records stay good.
   The removed pointer must be dropped: the next add may reuse its slot for a different
   subscription. */
void conmon_subscription_table_remove(conmon_subscription *s)
{
    if (s)
        conmon_subscription_clear(s);
}
