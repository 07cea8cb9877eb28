/* ConMon server-protocol bodies: builders, readers, validation, printers.
   Every number of the server protocol is little-endian on the wire and is
   written byte by byte, so that the host's own order never leaks out. */
/* strnlen */
#define _POSIX_C_SOURCE 200809L
#include "conmon_server_message.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

/* Turns ConMon server requests, responses and events into wire bytes and back, with the version in
   the header choosing the layout. A builder lets write_header stamp a bare header, puts the body
   at fixed offsets and then records the final length with set_size. The list and metering body
   builders work on a header that is already in place. A reader first cuts the received length with
   usable and checks the result before it touches a field. conmon_server_message_validate judges a
   raw datagram independently of the readers, and the only shared state is two constant name
   tables. */
#define HDR CONMON_SERVER_HEADER_SIZE

/* Low byte first: the bytes 34 12 read as 0x1234. No length check here or in the other byte
   helpers, so the caller must have proved that the bytes exist. */
static uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint32_t rd32(const uint8_t *p)
{
    /* Each byte is widened to uint32_t before the shift. As a plain int, a top byte of 0x80 or
       more shifted by 24 would overflow the sign bit. */
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static void wr16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static void wr32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
/* Addresses stay in network order: copied as they lie. */
static uint32_t rdaddr(const uint8_t *p)
{
    /* Copied with memcpy because an address may lie at any offset, where a direct 32-bit load
       could be misaligned. */
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
/* The counterpart of rdaddr; using wr32 here would reverse the address on a big-endian host. */
static void wraddr(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

/* A text field of `width` bytes at `off`, of which only the part inside
   the datagram counts. Copies at most out_size - 1 characters. */
static void read_name(const uint8_t *msg, size_t len, size_t off, size_t width, char *out, size_t out_size)
{
    /* An offset at or past the end leaves nothing to read, which gives an empty name instead of a
       wrapped subtraction. */
    size_t avail = off < len ? len - off : 0;
    if (avail > width)
        avail = width;
    /* The search stops at the field's end, so a name that fills its field without a NUL is still
       accepted. */
    size_t n = avail ? strnlen((const char *)msg + off, avail) : 0;
    /* Keeps room for the NUL: 32 characters in a 32-byte field come out as the first 31. out_size
       must be at least 1, or the subtraction wraps. */
    if (n > out_size - 1)
        n = out_size - 1;
    memcpy(out, msg + off, n);
    /* Zeroing the whole tail both terminates the text and removes whatever the output buffer held
       before. */
    memset(out + n, 0, out_size - n);
}

/* 1 when a NUL lies within the field's first 32 bytes inside the datagram. */
static int name_terminated(const uint8_t *msg, size_t len, size_t off)
{
    if (off >= len)
        return 0;
    /* With a 20-byte datagram and a field at 10, only 10 bytes are searched; a NUL that would come
       later does not count. */
    size_t avail = len - off;
    if (avail > CONMON_NAME_LENGTH)
        avail = CONMON_NAME_LENGTH;
    return memchr(msg + off, 0, avail) != NULL;
}

/* Gives the number of characters that a 32-byte name field can hold, at most 31, so that sizes
   computed from it agree with what write_name stores. A null name counts as empty. */
static size_t name_length(const char *name)
{
    size_t n = name ? strnlen(name, CONMON_NAME_LENGTH) : 0;
    return n > CONMON_NAME_LENGTH - 1 ? CONMON_NAME_LENGTH - 1 : n;
}

/* The header getters check neither pointer nor length; callers must hold at least a full header.
   Fields lie at 0 version, 2 size, 4 sequence number, 6 opcode and 8 status. */
uint16_t conmon_server_message_get_version(const conmon_server_message *m) { return rd16(m->bytes); }
uint16_t conmon_server_message_get_size(const conmon_server_message *m) { return rd16(m->bytes + 2); }
uint16_t conmon_server_message_get_seqnum(const conmon_server_message *m) { return rd16(m->bytes + 4); }
uint16_t conmon_server_message_get_opcode(const conmon_server_message *m) { return rd16(m->bytes + 6); }
uint16_t conmon_server_message_get_status(const conmon_server_message *m) { return rd16(m->bytes + 8); }
void conmon_server_message_set_seqnum(conmon_server_message *m, uint16_t seqnum) { wr16(m->bytes + 4, seqnum); }
void conmon_server_message_set_status(conmon_server_message *m, uint16_t status) { wr16(m->bytes + 8, status); }
/* Replaces the bare header size left by write_header once the body is laid out. The value is cut
   to 16 bits, so builders with variable bodies check their limits before they get here. */
static void set_size(conmon_server_message *m, size_t size) { wr16(m->bytes + 2, (uint16_t)size); }

/* Searched from the front by value, so the order is free but a repeated value would hide the later
   entry. */
static const conmon_name_value k_opcodes[] = {
    {CONMON_OPCODE_NULL, "NULL"},
    {CONMON_OPCODE_CONNECT, "Connect"},
    {CONMON_OPCODE_DISCONNECT, "Disconnect"},
    {CONMON_OPCODE_SET_DANTE_DEVICE_NAME, "Set Dante Device Name"},
    {CONMON_OPCODE_SET_REMOTE_CONTROL_ALLOWED, "SET_REMOTE_CONTROL_ALLOWED"},
    {CONMON_OPCODE_REGISTER, "Register"},
    {CONMON_OPCODE_DEREGISTER, "Deregister"},
    {CONMON_OPCODE_SUBSCRIBE, "Subscribe"},
    {CONMON_OPCODE_UNSUBSCRIBE, "Unsubscribe"},
    {CONMON_OPCODE_ENABLE_TX_METERING, "Enable Tx Metering"},
    {CONMON_OPCODE_DISABLE_TX_METERING, "Disable Tx Metering"},
    {CONMON_OPCODE_SEND_MESSAGE, "Send Message"},
    {CONMON_OPCODE_NETWORKS_CHANGED, "Networks Changed"},
    {CONMON_OPCODE_DANTE_DEVICE_NAME_CHANGED, "Dante Device Name Changed"},
    {CONMON_OPCODE_DNS_DOMAIN_NAME_CHANGED, "DNS_DOMAIN_NAME_CHANGED"},
    {CONMON_OPCODE_CHANNEL_MESSAGE, "Channel Message"},
    {CONMON_OPCODE_NAMED_CHANNEL_MESSAGE, "Named Channel Message"},
    {CONMON_OPCODE_LEGACY_METERING_ADDRESSES, "Legacy Metering Addresses"},
    {CONMON_OPCODE_SUBSCRIPTIONS_CHANGED, "Subscriptions Changed"},
};

/* Indexed by search, not by position. The values are the status with its top four bits removed, as
   conmon_status_to_string passes them. */
static const conmon_name_value k_statuses[] = {
    {0, "Request"},         {1, "Response"},       {2, "Event"},          {3, "Invalid version"},
    {4, "Invalid size"},    {5, "Invalid opcode"}, {6, "Invalid status"}, {7, "Invalid data"},
    {8, "Internal error"},  {9, "Not Supported"},  {10, "Timeout"},       {11, "Invalid State"},
    {12, "No Buffers"},     {13, "Not Found"},
};

/* Works on real arrays only; on a pointer parameter it would divide the pointer's size instead. */
#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

/* Linear search in which the first match wins. A null table or an unknown value gives NULL, so a
   caller that prints the result must handle that. The returned text belongs to the table. */
const char *conmon_name_value_find_name(const conmon_name_value *table, size_t count, uint16_t value)
{
    for (size_t i = 0; table && i < count; i++)
        if (table[i].value == value)
            return table[i].name;
    return NULL;
}

/* The reverse search, exact and case-sensitive, skipping entries without a name. The fallback
   stands for a null table, a null name and no match alike, so choose one that cannot be mistaken
   for a real value. */
uint16_t conmon_name_value_find_value(const conmon_name_value *table, size_t count, const char *name,
                                      uint16_t fallback)
{
    for (size_t i = 0; table && name && i < count; i++)
        if (table[i].name && strcmp(table[i].name, name) == 0)
            return table[i].value;
    return fallback;
}

/* NULL for an opcode that is not in the table, not a placeholder text. */
const char *conmon_opcode_to_string(uint16_t opcode)
{
    return conmon_name_value_find_name(k_opcodes, COUNT_OF(k_opcodes), opcode);
}

const char *conmon_status_to_string(uint16_t status)
{
    /* The top four bits are not part of the status number: 0x1001 is looked up as 1 and prints as
       "Response". */
    return conmon_name_value_find_name(k_statuses, COUNT_OF(k_statuses), (uint16_t)(status & 0x0FFF));
}

/* Request, Response and Event are kinds of message rather than failures, so all three map to
   success. The mapping loses detail: size, opcode, status and data errors become one code, and
   anything not listed becomes a system error. */
aud_error conmon_status_to_error(uint16_t status)
{
    switch (status) {
    case CONMON_STATUS_REQUEST:
    case CONMON_STATUS_RESPONSE:
    case CONMON_STATUS_EVENT: return AUD_SUCCESS;
    case CONMON_STATUS_INVALID_VERSION: return AUD_ERR_VERSION;
    case CONMON_STATUS_INVALID_SIZE:
    case CONMON_STATUS_INVALID_OPCODE:
    case CONMON_STATUS_INVALID_STATUS:
    case CONMON_STATUS_INVALID_DATA: return AUD_ERR_INVALIDDATA;
    case CONMON_STATUS_NOT_SUPPORTED: return AUD_ERR_NOTSUPPORTED;
    case CONMON_STATUS_TIMEOUT: return AUD_ERR_TIMEDOUT;
    case CONMON_STATUS_INVALID_STATE: return AUD_ERR_INVALIDSTATE;
    case CONMON_STATUS_NO_BUFFERS: return AUD_ERR_NOBUFS;
    case CONMON_STATUS_NOT_FOUND: return AUD_ERR_NOTFOUND;
    default: return AUD_ERR_SYSTEM;
    }
}

/* ok_status lets the caller say what success looks like on the wire, for instance a Response. A
   trip through both mappings is not exact: Invalid size becomes AUD_ERR_INVALIDDATA and comes back
   as Invalid data. */
uint16_t conmon_status_from_error(aud_error err, uint16_t ok_status)
{
    switch (err) {
    case AUD_SUCCESS: return ok_status;
    case AUD_ERR_INVALIDPARAMETER:
    case AUD_ERR_INVALIDDATA: return CONMON_STATUS_INVALID_DATA;
    case AUD_ERR_INVALIDSTATE: return CONMON_STATUS_INVALID_STATE;
    case AUD_ERR_NOTSUPPORTED: return CONMON_STATUS_NOT_SUPPORTED;
    case AUD_ERR_TIMEDOUT: return CONMON_STATUS_TIMEOUT;
    case AUD_ERR_NOTFOUND: return CONMON_STATUS_NOT_FOUND;
    case AUD_ERR_NOBUFS: return CONMON_STATUS_NO_BUFFERS;
    default: return CONMON_STATUS_INTERNAL_ERROR;
    }
}

/* ---- builders ---- */

static void write_header(conmon_server_message *m, uint16_t vers, uint16_t seqnum, uint16_t opcode,
                         uint16_t status)
{
    /* Only the header is cleared. Body bytes keep whatever the buffer held before, so each builder
       has to write or clear all the bytes that its size covers. */
    memset(m->bytes, 0, HDR);
    wr16(m->bytes, vers);
    /* Starting from the header's own size makes a message without a body complete as it stands;
       builders with a body overwrite this. */
    wr16(m->bytes + 2, HDR);
    wr16(m->bytes + 4, seqnum);
    wr16(m->bytes + 6, opcode);
    wr16(m->bytes + 8, status);
}

/* width counts the NUL, so a 32-byte field takes at most 31 characters and longer names are cut. */
static void write_name(uint8_t *p, size_t width, const char *name)
{
    conmon_name_copy((char *)p, width, name);
}

/* Gives a whole request with no body and sequence number 0; conmon_server_message_set_seqnum can
   number it afterwards. */
aud_error conmon_server_message_build_header(conmon_server_message *m, uint16_t vers, uint16_t opcode)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    write_header(m, vers, 0, opcode, CONMON_STATUS_REQUEST);
    return AUD_SUCCESS;
}

/* The opcode alone carries the on or off choice, so there is no body, and the null check is left
   to the header builder. */
aud_error conmon_server_message_build_tx_metering(conmon_server_message *m, uint16_t vers, int enable)
{
    return conmon_server_message_build_header(
        m, vers, enable ? CONMON_OPCODE_ENABLE_TX_METERING : CONMON_OPCODE_DISABLE_TX_METERING);
}

aud_error conmon_server_message_build_connect(conmon_server_message *m, uint16_t vers, const char *client_name,
                                              uint16_t keepalive_seconds)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    write_header(m, vers, 0, CONMON_OPCODE_CONNECT, CONMON_STATUS_REQUEST);
    write_name(m->bytes + 10, CONMON_NAME_LENGTH, client_name);
    /* From 0x1400 the name field always travels at its full 32 bytes, because the keepalive has a
       fixed place behind it: 10 + 32 = 42, plus 2 gives 44. */
    if (vers >= 0x1400) {
        wr16(m->bytes + 42, keepalive_seconds);
        set_size(m, 44);
    } else {
        /* Older versions send only the used part of the name: header, characters and NUL. "abc"
           gives 11 + 3 = 14 bytes. */
        set_size(m, 11 + name_length(client_name));
    }
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_set_device_name(conmon_server_message *m, uint16_t vers, const char *name)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    write_header(m, vers, 0, CONMON_OPCODE_SET_DANTE_DEVICE_NAME, CONMON_STATUS_REQUEST);
    write_name(m->bytes + 10, CONMON_NAME_LENGTH, name);
    /* The whole field is sent however short the name is, 10 + 32 = 42, which is the least that
       conmon_server_message_read_device_name accepts. */
    set_size(m, 42);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_set_remote_control_allowed(conmon_server_message *m, uint16_t vers,
                                                                 int allowed)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    write_header(m, vers, 0, CONMON_OPCODE_SET_REMOTE_CONTROL_ALLOWED, CONMON_STATUS_REQUEST);
    /* Reduced to 0 or 1 before the value is narrowed to 16 bits; otherwise a true value such as
       65536 would be sent as 0. */
    wr16(m->bytes + 10, allowed ? 1 : 0);
    set_size(m, 12);
    return AUD_SUCCESS;
}

/* One layout serves both Register and Deregister. conmon_server_message_read_register decodes it
   by the same version rule, so the two must change together. */
aud_error conmon_server_message_build_register(conmon_server_message *m, uint16_t vers, int reg,
                                               conmon_channel_type type, conmon_channel_direction dir,
                                               uint16_t port)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    write_header(m, vers, 0, reg ? CONMON_OPCODE_REGISTER : CONMON_OPCODE_DEREGISTER, CONMON_STATUS_REQUEST);
    wr16(m->bytes + 10, type);
    wr16(m->bytes + 12, dir);
    /* The port exists from 0x1100 on. Before that the argument is dropped and the body ends after
       the direction, at 14. */
    if (vers >= 0x1100) {
        wr16(m->bytes + 14, port);
        set_size(m, 16);
    } else {
        set_size(m, 14);
    }
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_subscribe(conmon_server_message *m, uint16_t vers, int subscribe,
                                                conmon_channel_type type, const char *name, uint16_t port)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    write_header(m, vers, 0, subscribe ? CONMON_OPCODE_SUBSCRIBE : CONMON_OPCODE_UNSUBSCRIBE,
                 CONMON_STATUS_REQUEST);
    wr16(m->bytes + 10, type);
    /* Unlike in Register, the port comes before the name, so from 0x1100 the name moves from 12 to
       14. Readers and validation depend on the same shift. */
    size_t name_off = 12;
    if (vers >= 0x1100) {
        wr16(m->bytes + 12, port);
        name_off = 14;
    }
    size_t n = name_length(name);
    write_name(m->bytes + name_off, CONMON_NAME_LENGTH, name);
    /* The fields and the name with its NUL; but never shorter than the two
       bytes of a name field that the server's own check asks for, which a
       global subscription (empty name) would otherwise miss by one. */
    size_t size = name_off + n + 1;
    /* At 0x1100 an empty name gives 14 + 0 + 1 = 15, raised to 16, while "a" already gives 16.
       Below 0x1100 the same step raises 13 to 14. */
    if (size < name_off + 2)
        size = name_off + 2;
    set_size(m, size);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_send_message(conmon_server_message *m, uint16_t vers,
                                                   conmon_channel_type type, const aud_utime *timeout,
                                                   const char *dest_name, uint16_t class_,
                                                   const conmon_vendor_id *vendor, const void *body,
                                                   size_t body_size)
{
    /* The body is checked before anything is written, so a refused call leaves m as it was. A null
       body is fine as long as its size is 0. */
    if (!m || body_size > CONMON_MESSAGE_MAX_BODY || (body_size && !body))
        return AUD_ERR_INVALIDPARAMETER;
    write_header(m, vers, 0, CONMON_OPCODE_SEND_MESSAGE, CONMON_STATUS_REQUEST);
    wr16(m->bytes + 10, type);
    size_t off = 12;
    /* Only control messages name a destination and carry a timeout, which moves the embedded
       message from 12 to 52. For other channel types both arguments are ignored. */
    if (type == CONMON_CHANNEL_TYPE_CONTROL) {
        /* A null timeout is sent as zero seconds and zero microseconds. Each part is cut to 32
           bits. */
        wr32(m->bytes + 12, timeout ? (uint32_t)timeout->tv_sec : 0);
        wr32(m->bytes + 16, timeout ? (uint32_t)timeout->tv_usec : 0);
        write_name(m->bytes + 20, CONMON_NAME_LENGTH, dest_name);
        off = 52;
    }
    /* The cast is possible at any offset because conmon_message consists of byte arrays and so
       needs no alignment. */
    conmon_message *e = (conmon_message *)(m->bytes + off);
    /* conmon_message_set_contents fills class, size, vendor and body only; without this, the
       sequence number and source fields would carry old buffer bytes. */
    memset(e, 0, CONMON_MESSAGE_HEAD_SIZE);
    /* The result can be dropped because the one error it has, a body over 1448 bytes, was ruled
       out above. */
    conmon_message_set_contents(e, class_, vendor, body, body_size);
    /* A control message with a 100-byte body comes to 52 + 24 + 100 = 176. This outer size is
       little-endian, while the size inside the embedded header is in network order. */
    set_size(m, off + CONMON_MESSAGE_HEAD_SIZE + body_size);
    return AUD_SUCCESS;
}

/* Answers in the peer's version, but no higher than the current one. The builders that go on to
   write versioned bodies read the result back from m to pick the layout. */
static uint16_t response_version(uint16_t vers)
{
    return vers < CONMON_SERVER_VERSION_CURRENT ? vers : CONMON_SERVER_VERSION_CURRENT;
}

aud_error conmon_server_message_build_response_header(conmon_server_message *m, const conmon_server_message *req)
{
    if (!m || !req)
        return AUD_ERR_INVALIDPARAMETER;
    /* All three values are taken before write_header clears m, so m and req may be the same buffer
       here. */
    uint16_t vers = conmon_server_message_get_version(req);
    uint16_t seq = conmon_server_message_get_seqnum(req);
    uint16_t op = conmon_server_message_get_opcode(req);
    write_header(m, response_version(vers), seq, op, CONMON_STATUS_RESPONSE);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_event_header(conmon_server_message *m, uint16_t vers, uint16_t seqnum,
                                                   uint16_t opcode)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    /* Events take their version from the caller rather than from a request, with the same upper
       limit as responses. */
    write_header(m, response_version(vers), seqnum, opcode, CONMON_STATUS_EVENT);
    return AUD_SUCCESS;
}

/* The first 64 bytes of the old record stay zero and the fields end at 88. It has no place for
   extra, gateway or dns_server, so these are lost for older peers. */
static void write_network_old(uint8_t *p, const conmon_network_interface *n)
{
    memset(p, 0, CONMON_NETWORK_RECORD_OLD_SIZE);
    wr32(p + 64, n->ifindex);
    memcpy(p + 68, n->mac, 6);
    wr16(p + 74, n->is_up);
    wr32(p + 76, n->link_speed);
    wraddr(p + 80, n->ip_address);
    wraddr(p + 84, n->netmask);
}

/* Not the old record moved forward: here is_up comes before the MAC address, and four values
   follow that the old layout lacks or orders otherwise. Bytes are laid down by offset, so the
   struct's own padding never matters. */
static void write_network_new(uint8_t *p, const conmon_network_interface *n)
{
    memset(p, 0, CONMON_NETWORK_RECORD_NEW_SIZE);
    wr32(p, n->ifindex);
    wr32(p + 4, n->extra);
    wr16(p + 8, n->is_up);
    memcpy(p + 10, n->mac, 6);
    wr32(p + 16, n->link_speed);
    wraddr(p + 20, n->ip_address);
    wraddr(p + 24, n->netmask);
    wraddr(p + 28, n->gateway);
    wraddr(p + 32, n->dns_server);
}

static void read_network_old(const uint8_t *p, conmon_network_interface *n)
{
    /* Clears the fields that the old record cannot supply, so that a missing gateway or DNS server
       reads as 0. */
    memset(n, 0, sizeof *n);
    n->ifindex = rd32(p + 64);
    memcpy(n->mac, p + 68, 6);
    n->is_up = rd16(p + 74);
    n->link_speed = rd32(p + 76);
    n->ip_address = rdaddr(p + 80);
    n->netmask = rdaddr(p + 84);
}

/* Offsets must match write_network_new one for one; the last field ends at 36. */
static void read_network_new(const uint8_t *p, conmon_network_interface *n)
{
    memset(n, 0, sizeof *n);
    n->ifindex = rd32(p);
    n->extra = rd32(p + 4);
    n->is_up = rd16(p + 8);
    memcpy(n->mac, p + 10, 6);
    n->link_speed = rd32(p + 16);
    n->ip_address = rdaddr(p + 20);
    n->netmask = rdaddr(p + 24);
    n->gateway = rdaddr(p + 28);
    n->dns_server = rdaddr(p + 32);
}

/* Limits the count to the size of the interfaces array, so loops driven by it stay inside, and
   treats a null list as empty. */
static uint16_t network_count(const conmon_networks *n)
{
    if (!n)
        return 0;
    return n->count < CONMON_MAX_NETWORKS ? n->count : CONMON_MAX_NETWORKS;
}

aud_error conmon_server_message_build_connect_response(conmon_server_message *m, const conmon_server_message *req,
                                                       const conmon_server_info *info)
{
    if (!m || !req || !info)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_server_message_build_response_header(m, req);
    /* Read back from m, not from req: a request newer than the current version was lowered, and
       the body must follow the version that the header announces. */
    uint16_t vers = conmon_server_message_get_version(m);
    uint16_t count = network_count(&info->networks);
    if (vers < 0x1200) {
        /* Clears the fixed part so that bytes 10 and 11, which this layout does not set, go out as
           zero. */
        memset(m->bytes + HDR, 0, 56 - HDR);
        write_name(m->bytes + 12, CONMON_NAME_LENGTH, info->device_name);
        memcpy(m->bytes + 44, info->instance_id.device_id.data, 8);
        wr16(m->bytes + 52, info->instance_id.process_id);
        wr16(m->bytes + 54, count);
        for (uint16_t i = 0; i < count; i++)
            write_network_old(m->bytes + 56 + CONMON_NETWORK_RECORD_OLD_SIZE * i, &info->networks.interfaces[i]);
        set_size(m, 56 + CONMON_NETWORK_RECORD_OLD_SIZE * count);
        return AUD_SUCCESS;
    }
    /* Clears everything up to the first record. For versions 0x1200 up to 0x1400 this is also what
       makes the version and build fields at 316 and 320 read as zero. */
    memset(m->bytes + HDR, 0, 324 - HDR);
    wr16(m->bytes + 10, info->server_flags);
    write_name(m->bytes + 12, CONMON_NAME_LENGTH, info->device_name);
    conmon_name_copy((char *)m->bytes + 44, CONMON_DOMAIN_NAME_LENGTH, info->domain_name);
    memcpy(m->bytes + 300, info->instance_id.device_id.data, 8);
    wr16(m->bytes + 308, info->instance_id.process_id);
    wr16(m->bytes + 310, count);
    /* The message states its own record size and, in the next field, the offset of the first
       record. The reader walks the records by these two values instead of by constants. */
    wr16(m->bytes + 312, CONMON_NETWORK_RECORD_NEW_SIZE);
    wr16(m->bytes + 314, 324);
    if (vers >= 0x1400) {
        wr32(m->bytes + 316, info->server_version);
        wr32(m->bytes + 320, info->server_build);
    }
    for (uint16_t i = 0; i < count; i++)
        write_network_new(m->bytes + 324 + CONMON_NETWORK_RECORD_NEW_SIZE * i, &info->networks.interfaces[i]);
    /* The size follows the clamped count, not the count in info, so it covers exactly the records
       written. */
    set_size(m, 324 + CONMON_NETWORK_RECORD_NEW_SIZE * count);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_register_response(conmon_server_message *m,
                                                        const conmon_server_message *req)
{
    if (!m || !req)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_server_message_build_response_header(m, req);
    /* The echoed part is type and direction, plus the port from 0x1100 on, which are the same
       lengths that the request builder uses. */
    uint16_t size = conmon_server_message_get_version(req) >= 0x1100 ? 16 : 14;
    /* Reads 14 or 16 bytes of the request without checking that they were received, so validate it
       first. m and req must be different buffers, because memcpy does not allow overlap. */
    memcpy(m->bytes + HDR, req->bytes + HDR, (size_t)size - HDR);
    set_size(m, size);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_networks_changed(conmon_server_message *m, uint16_t vers, uint16_t seqnum,
                                                       const conmon_networks *networks)
{
    if (!m || !networks)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_server_message_build_event_header(m, vers, seqnum, CONMON_OPCODE_NETWORKS_CHANGED);
    /* The header builder may have lowered the version, and the record layout has to match the one
       sent. */
    vers = conmon_server_message_get_version(m);
    uint16_t count = network_count(networks);
    wr16(m->bytes + 10, count);
    if (vers < 0x1200) {
        for (uint16_t i = 0; i < count; i++)
            write_network_old(m->bytes + 12 + CONMON_NETWORK_RECORD_OLD_SIZE * i, &networks->interfaces[i]);
        set_size(m, 12 + CONMON_NETWORK_RECORD_OLD_SIZE * count);
    } else {
        /* Record size and offset of the first record, in that order, as in the connect response.
           The old layout has neither, so its records start at 12 instead of 16. */
        wr16(m->bytes + 12, CONMON_NETWORK_RECORD_NEW_SIZE);
        wr16(m->bytes + 14, 16);
        for (uint16_t i = 0; i < count; i++)
            write_network_new(m->bytes + 16 + CONMON_NETWORK_RECORD_NEW_SIZE * i, &networks->interfaces[i]);
        set_size(m, 16 + CONMON_NETWORK_RECORD_NEW_SIZE * count);
    }
    return AUD_SUCCESS;
}

/* Always fills 20 bytes: count, valid mask and two slots of 8 bytes, each an address, a port and
   two zero bytes. Slot 1 therefore has its address at 12 and its port at 16. A null list leaves
   all of it zero. */
static void write_addresses(uint8_t *p, const conmon_address_list *a)
{
    memset(p, 0, 20);
    if (!a)
        return;
    wr16(p, a->count);
    wr16(p + 2, a->valid);
    for (unsigned i = 0; i < CONMON_ADDRESSES_MAX; i++) {
        wraddr(p + 4 + 8 * i, a->addresses[i].addr);
        wr16(p + 8 + 8 * i, a->addresses[i].port);
    }
}

/* Reads the same 20 bytes, whose presence the caller must have checked; both slots are filled
   whatever the count says. */
static void read_addresses(const uint8_t *p, conmon_address_list *a)
{
    memset(a, 0, sizeof *a);
    a->count = rd16(p);
    a->valid = rd16(p + 2);
    for (unsigned i = 0; i < CONMON_ADDRESSES_MAX; i++) {
        a->addresses[i].addr = rdaddr(p + 4 + 8 * i);
        a->addresses[i].port = rd16(p + 8 + 8 * i);
    }
}

/* The count at 10 is all that precedes the old records. From 0x1100 a direction at 12 and two zero
   bytes follow, which puts the first record at 16. */
static size_t subscription_base(uint16_t vers) { return vers < 0x1100 ? 12 : 16; }
/* The old record ends with the status at 46; the newer one adds index, connection masks and
   addresses. Base and stride must be taken for the same version, or every record is read from the
   wrong place. */
static size_t subscription_stride(uint16_t vers)
{
    return vers < 0x1100 ? CONMON_SUBSCRIPTION_RECORD_OLD_SIZE : CONMON_SUBSCRIPTION_RECORD_SIZE;
}

aud_error conmon_server_message_build_subscription_list(conmon_server_message *m, conmon_channel_direction dir,
                                                        const conmon_subscription *records, uint16_t count)
{
    if (!m || (count && !records))
        return AUD_ERR_INVALIDPARAMETER;
    /* The header must already be in m, because its version decides the layout. Call a response or
       event header builder first. */
    uint16_t vers = conmon_server_message_get_version(m);
    size_t base = subscription_base(vers), stride = subscription_stride(vers);
    /* Checked before the first write, so on AUD_ERR_NOBUFS the message still holds just its
       earlier content. */
    if (base + stride * count > CONMON_SERVER_MESSAGE_MAX_SIZE)
        return AUD_ERR_NOBUFS;
    memset(m->bytes + HDR, 0, base - HDR);
    wr16(m->bytes + 10, count);
    if (vers >= 0x1100)
        wr16(m->bytes + 12, dir);
    for (uint16_t i = 0; i < count; i++) {
        const conmon_subscription *s = &records[i];
        uint8_t *p = m->bytes + base + stride * i;
        memset(p, 0, stride);
        const conmon_instance_id *id = conmon_subscription_get_instance_id(s);
        const conmon_address_list *addr = conmon_subscription_get_addresses(s);
        /* Bit 0 says that the instance id is filled in, bit 1 that the addresses are. Bit 1 is
           never set below 0x1100, where the record has no room for them. */
        uint16_t flags = (uint16_t)((id ? 1 : 0) | (addr && vers >= 0x1100 ? 2 : 0));
        wr16(p, flags);
        wr16(p + 2, s->channel_type);
        write_name(p + 4, CONMON_NAME_LENGTH, conmon_subscription_get_device_name(s));
        if (id) {
            memcpy(p + 36, id->device_id.data, 8);
            wr16(p + 44, id->process_id);
        }
        wr16(p + 46, s->status);
        if (vers >= 0x1100) {
            wr16(p + 48, s->index);
            /* Peers from 0x1100 up to 0x1300 get zero in these two bytes from the memset above.
               Each mask is cut to its low 8 bits. */
            if (vers >= 0x1300) {
                p[50] = (uint8_t)s->connections_available;
                p[51] = (uint8_t)s->connections_active;
            }
            write_addresses(p + 52, addr);
        }
    }
    set_size(m, base + stride * count);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_channel_message(conmon_server_message *m, uint16_t vers, uint16_t seqnum,
                                                      conmon_channel_type type, conmon_channel_direction dir,
                                                      const char *source_name, const conmon_message *embedded)
{
    if (!m || !embedded)
        return AUD_ERR_INVALIDPARAMETER;
    /* The length comes from the embedded header itself, so that many bytes must really lie behind
       the pointer; only the range 24..1472 is checked here. */
    uint16_t esize = conmon_message_get_size(embedded);
    if (!conmon_message_size_is_valid(esize))
        return AUD_ERR_INVALIDPARAMETER;
    /* The presence of a source name picks the opcode, and by the opcode the reader knows whether
       the message starts at 16 or 48. */
    conmon_server_message_build_event_header(
        m, vers, seqnum, source_name ? CONMON_OPCODE_NAMED_CHANNEL_MESSAGE : CONMON_OPCODE_CHANNEL_MESSAGE);
    wr16(m->bytes + 10, type);
    wr16(m->bytes + 12, dir);
    wr16(m->bytes + 14, 0);
    size_t off = 16;
    if (source_name) {
        write_name(m->bytes + 16, CONMON_NAME_LENGTH, source_name);
        off = 48;
    }
    /* memmove allows the embedded message to lie in m already, for instance at 52, from where it
       slides to 48. Everything before the target offset has been overwritten by now, so it must
       not start lower than that. */
    memmove(m->bytes + off, embedded, esize);
    set_size(m, off + esize);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_build_legacy_metering_body(conmon_server_message *m, conmon_channel_type type,
                                                           conmon_channel_direction dir, uint16_t num_entries,
                                                           const conmon_legacy_metering_entry *entries)
{
    if (!m || (num_entries && !entries))
        return AUD_ERR_INVALIDPARAMETER;
    size_t total = 0;
    /* First pass: the addresses are counted with the same limit of two per entry that the writing
       loop uses. The two limits must agree, or the size would not match the data. */
    for (uint16_t i = 0; i < num_entries; i++) {
        uint16_t c = entries[i].addresses.count;
        total += c < CONMON_ADDRESSES_MAX ? c : CONMON_ADDRESSES_MAX;
    }
    /* Fixed part, 16 bytes per entry and 8 per address: two entries with two and one addresses
       give 20 + 32 + 24 = 76. */
    size_t size = 20 + 16 * (size_t)num_entries + 8 * total;
    if (size > CONMON_SERVER_MESSAGE_MAX_SIZE)
        return AUD_ERR_NOBUFS;
    /* Covers the unused bytes at 18, at the end of each entry and after each port, which nothing
       below writes. */
    memset(m->bytes + HDR, 0, size - HDR);
    wr16(m->bytes + 10, type);
    wr16(m->bytes + 12, dir);
    wr16(m->bytes + 14, num_entries);
    wr16(m->bytes + 16, (uint16_t)total);
    /* Addresses of all entries share one area behind the entry array. In the example above it
       starts at 52, so entry 0 points to 52, entry 1 to 68, and the area ends at 76. */
    size_t addr_off = 20 + 16 * (size_t)num_entries;
    for (uint16_t i = 0; i < num_entries; i++) {
        const conmon_legacy_metering_entry *e = &entries[i];
        uint16_t c = e->addresses.count < CONMON_ADDRESSES_MAX ? e->addresses.count : CONMON_ADDRESSES_MAX;
        uint8_t *p = m->bytes + 20 + 16 * i;
        memcpy(p, e->instance_id.device_id.data, 8);
        wr16(p + 8, e->instance_id.process_id);
        wr16(p + 10, c);
        /* Counted from the start of the whole message, not from the entry. It is written even for
           an entry without addresses. */
        wr16(p + 12, (uint16_t)addr_off);
        for (uint16_t k = 0; k < c; k++) {
            wraddr(m->bytes + addr_off, e->addresses.addresses[k].addr);
            wr16(m->bytes + addr_off + 4, e->addresses.addresses[k].port);
            addr_off += 8;
        }
    }
    set_size(m, size);
    return AUD_SUCCESS;
}

/* The header has to come first, since the body builder only sets the fields from 10 on and the
   size. If the body does not fit, the new header stays in m. */
aud_error conmon_server_message_build_legacy_metering(conmon_server_message *m, uint16_t vers, uint16_t seqnum,
                                                      conmon_channel_direction dir, uint16_t num_entries,
                                                      const conmon_legacy_metering_entry *entries)
{
    if (!m)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_server_message_build_event_header(m, vers, seqnum, CONMON_OPCODE_LEGACY_METERING_ADDRESSES);
    return conmon_server_message_build_legacy_metering_body(m, CONMON_CHANNEL_TYPE_METERING, dir, num_entries,
                                                            entries);
}

/* ---- readers ---- */

/* The bytes a reader may use: the datagram, cut to the size field when
   that is shorter. */
static size_t usable(const conmon_server_message *m, size_t len)
{
    /* Length 0 stands for a null message too, so the minimum length test in each reader also keeps
       it from following a null pointer. */
    if (!m || len < HDR)
        return 0;
    size_t size = conmon_server_message_get_size(m);
    /* With 60 bytes received, a size field of 44 gives 44 and one of 80 gives 60. The result can
       be shorter than the header when the size field is, so readers still need their own minimum. */
    return size < len ? size : len;
}

aud_error conmon_server_message_read_connect_request(const conmon_server_message *m, size_t len,
                                                     char name[CONMON_NAME_LENGTH], uint16_t *keepalive)
{
    len = usable(m, len);
    /* Header plus one byte of name. The name need not be complete or terminated, since read_name
       ends it. */
    if (len < 11)
        return AUD_ERR_INVALIDDATA;
    if (name)
        read_name(m->bytes, len, 10, CONMON_NAME_LENGTH, name, CONMON_NAME_LENGTH);
    /* The version alone is not enough: a 0x1400 message cut before byte 44 gives a keepalive of 0
       instead of an error. */
    if (keepalive)
        *keepalive = conmon_server_message_get_version(m) >= 0x1400 && len >= 44 ? rd16(m->bytes + 42) : 0;
    return AUD_SUCCESS;
}

static void read_networks_at(const uint8_t *msg, size_t len, uint16_t count, size_t first, size_t stride,
                             int old_layout, conmon_networks *out)
{
    memset(out, 0, sizeof *out);
    if (count > CONMON_MAX_NETWORKS)
        count = CONMON_MAX_NETWORKS;
    /* The count is stored before the records are read. A truncated message therefore reports its
       claimed number of networks, at most CONMON_MAX_NETWORKS, with the missing ones left zero. */
    out->count = count;
    size_t need = old_layout ? CONMON_NETWORK_RECORD_OLD_SIZE : CONMON_NETWORK_RECORD_NEW_SIZE;
    /* A record size below the record's own fields leaves the entries
       empty; a record that would end past the datagram is not read. */
    if (stride < need)
        return;
    for (uint16_t i = 0; i < count; i++) {
        size_t off = first + stride * i;
        /* Comparing off with len first keeps len - off from wrapping. Later records lie further
           on, so the loop can stop at the first one that does not fit. */
        if (off > len || len - off < need)
            break;
        if (old_layout)
            read_network_old(msg + off, &out->interfaces[i]);
        else
            read_network_new(msg + off, &out->interfaces[i]);
    }
}

aud_error conmon_server_message_read_connect_response(const conmon_server_message *m, size_t len,
                                                      conmon_server_info *info)
{
    if (!info)
        return AUD_ERR_INVALIDPARAMETER;
    /* Cleared before any check, so a caller that ignores the error sees an empty record and not
       old data. */
    memset(info, 0, sizeof *info);
    len = usable(m, len);
    /* Version 0 for an unusable message leads into the old branch, where the length test rejects
       it before m is read. */
    uint16_t vers = len ? conmon_server_message_get_version(m) : 0;
    if (vers < 0x1200) {
        if (len < 56)
            return AUD_ERR_INVALIDDATA;
        read_name(m->bytes, len, 12, CONMON_NAME_LENGTH, info->device_name, sizeof info->device_name);
        memcpy(info->instance_id.device_id.data, m->bytes + 44, 8);
        info->instance_id.process_id = rd16(m->bytes + 52);
        read_networks_at(m->bytes, len, rd16(m->bytes + 54), 56, CONMON_NETWORK_RECORD_OLD_SIZE, 1,
                         &info->networks);
        return AUD_SUCCESS;
    }
    /* All fixed fields up to the first record are required, even below 0x1400 where the last eight
       bytes are unused. */
    if (len < 324)
        return AUD_ERR_INVALIDDATA;
    info->server_flags = rd16(m->bytes + 10);
    read_name(m->bytes, len, 12, CONMON_NAME_LENGTH, info->device_name, sizeof info->device_name);
    read_name(m->bytes, len, 44, CONMON_DOMAIN_NAME_LENGTH, info->domain_name, sizeof info->domain_name);
    memcpy(info->instance_id.device_id.data, m->bytes + 300, 8);
    info->instance_id.process_id = rd16(m->bytes + 308);
    if (vers >= 0x1400) {
        info->server_version = rd32(m->bytes + 316);
        info->server_build = rd32(m->bytes + 320);
    }
    /* Offset and record size come from the message. Records longer than the fields known here are
       stepped over correctly, since only the known part of each is read. */
    read_networks_at(m->bytes, len, rd16(m->bytes + 310), rd16(m->bytes + 314), rd16(m->bytes + 312), 0,
                     &info->networks);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_read_networks_changed(const conmon_server_message *m, size_t len,
                                                      conmon_networks *networks)
{
    if (!networks)
        return AUD_ERR_INVALIDPARAMETER;
    memset(networks, 0, sizeof *networks);
    len = usable(m, len);
    if (len < 12)
        return AUD_ERR_INVALIDDATA;
    uint16_t count = rd16(m->bytes + 10);
    if (conmon_server_message_get_version(m) < 0x1200) {
        read_networks_at(m->bytes, len, count, 12, CONMON_NETWORK_RECORD_OLD_SIZE, 1, networks);
        return AUD_SUCCESS;
    }
    /* The new layout puts record size and first offset at 12 and 14, so it needs four bytes more
       than the old one before they can be read. */
    if (len < 16)
        return AUD_ERR_INVALIDDATA;
    read_networks_at(m->bytes, len, count, rd16(m->bytes + 14), rd16(m->bytes + 12), 0, networks);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_read_remote_control_allowed(const conmon_server_message *m, size_t len,
                                                            int *allowed)
{
    len = usable(m, len);
    if (len < 12)
        return AUD_ERR_INVALIDDATA;
    /* Any nonzero value counts as allowed, though the builder sends only 0 or 1. */
    if (allowed)
        *allowed = rd16(m->bytes + 10) != 0;
    return AUD_SUCCESS;
}

/* The opcode is not looked at; any message with a 32-byte name at 10 can be read. */
aud_error conmon_server_message_read_device_name(const conmon_server_message *m, size_t len,
                                                 char name[CONMON_NAME_LENGTH])
{
    len = usable(m, len);
    if (len < 42)
        return AUD_ERR_INVALIDDATA;
    if (name)
        read_name(m->bytes, len, 10, CONMON_NAME_LENGTH, name, CONMON_NAME_LENGTH);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_read_domain_name(const conmon_server_message *m, size_t len,
                                                 char domain[CONMON_DOMAIN_NAME_LENGTH])
{
    len = usable(m, len);
    /* Header plus the full domain field, 10 + 256; a shorter field is refused here, not cut. */
    if (len < 266)
        return AUD_ERR_INVALIDDATA;
    if (domain)
        read_name(m->bytes, len, 10, CONMON_DOMAIN_NAME_LENGTH, domain, CONMON_DOMAIN_NAME_LENGTH);
    return AUD_SUCCESS;
}

/* Fits requests and also the responses of conmon_server_message_build_register_response, which
   echo the same fields. All outputs are optional and stay untouched on an error. */
aud_error conmon_server_message_read_register(const conmon_server_message *m, size_t len,
                                              conmon_channel_type *type, conmon_channel_direction *dir,
                                              uint16_t *port)
{
    len = usable(m, len);
    if (len < 14)
        return AUD_ERR_INVALIDDATA;
    int has_port = conmon_server_message_get_version(m) >= 0x1100;
    if (has_port && len < 16)
        return AUD_ERR_INVALIDDATA;
    if (type)
        *type = rd16(m->bytes + 10);
    if (dir)
        *dir = rd16(m->bytes + 12);
    /* Port 0 tells the caller that an older peer sent none. */
    if (port)
        *port = has_port ? rd16(m->bytes + 14) : 0;
    return AUD_SUCCESS;
}

aud_error conmon_server_message_read_subscribe(const conmon_server_message *m, size_t len,
                                               conmon_channel_type *type, char name[CONMON_NAME_LENGTH],
                                               uint16_t *port)
{
    len = usable(m, len);
    /* len is tested first because it is 0 for a null message, whose version must not be read. */
    int has_port = len && conmon_server_message_get_version(m) >= 0x1100;
    size_t name_off = has_port ? 14 : 12;
    /* One byte of name is enough, so an empty name, which is how a global subscription is written,
       is accepted. */
    if (len < name_off + 1)
        return AUD_ERR_INVALIDDATA;
    if (type)
        *type = rd16(m->bytes + 10);
    if (port)
        *port = has_port ? rd16(m->bytes + 12) : 0;
    if (name)
        read_name(m->bytes, len, name_off, CONMON_NAME_LENGTH, name, CONMON_NAME_LENGTH);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_read_subscription_list(const conmon_server_message *m, size_t len,
                                                       conmon_channel_direction *dir, uint16_t *count)
{
    len = usable(m, len);
    /* Defaults are set before the checks, so even a failed call leaves a count of 0. Messages
       below 0x1100 have no direction field and keep the RX given here. */
    if (dir)
        *dir = CONMON_CHANNEL_DIRECTION_RX;
    if (count)
        *count = 0;
    /* A Subscribe response of the bare header carries no list. */
    if (len == HDR)
        return AUD_SUCCESS;
    uint16_t vers = len ? conmon_server_message_get_version(m) : 0;
    size_t base = subscription_base(vers);
    if (len < base)
        return AUD_ERR_INVALIDDATA;
    uint16_t n = rd16(m->bytes + 10);
    /* The whole list has to fit. A count that reaches past the end is refused outright, where the
       network reader would return the records that are there. */
    if (base + subscription_stride(vers) * n > len)
        return AUD_ERR_INVALIDDATA;
    if (dir && vers >= 0x1100)
        *dir = rd16(m->bytes + 12);
    if (count)
        *count = n;
    return AUD_SUCCESS;
}

aud_error conmon_server_message_read_subscription(const conmon_server_message *m, size_t len, uint16_t n,
                                                  conmon_subscription *out)
{
    uint16_t count;
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    /* Repeats the length check on every call, which proves that all counted records are present
       and makes the unchecked reads below possible. */
    aud_error e = conmon_server_message_read_subscription_list(m, len, NULL, &count);
    if (e != AUD_SUCCESS)
        return e;
    if (n >= count)
        return AUD_ERR_INVALIDPARAMETER;
    uint16_t vers = conmon_server_message_get_version(m);
    const uint8_t *p = m->bytes + subscription_base(vers) + subscription_stride(vers) * n;
    uint16_t flags = rd16(p);
    conmon_channel_type type = rd16(p + 2);
    char name[CONMON_NAME_LENGTH];
    /* Treats the record as a small message of 36 bytes with its name at 4, so the search for the
       NUL cannot run into the instance id. */
    read_name(p, CONMON_NAME_LENGTH + 4, 4, CONMON_NAME_LENGTH, name, sizeof name);
    conmon_instance_id id;
    memcpy(id.device_id.data, p + 36, 8);
    id.process_id = rd16(p + 44);
    uint16_t status = rd16(p + 46);
    uint16_t index = vers >= 0x1100 ? rd16(p + 48) : 0;
    /* The name decides how the record is set up. The id is used only when the name is empty and
       flag bit 0 says that an id was sent. */
    if (name[0] || !(flags & 1))
        conmon_subscription_init_name(out, type, name, index, status);
    else
        conmon_subscription_init_instance_id(out, type, &id, index, status);
    /* An empty name field means that there is no name, so null is passed on instead of an empty
       string. */
    if (!name[0])
        conmon_subscription_set_device_name(out, NULL);
    /* Needed for a record set up by name that also has a resolved id; after a setup by id it only
       repeats the value. */
    if (flags & 1)
        conmon_subscription_set_instance_id(out, &id);
    /* Below 0x1100 a record ends before byte 52, so the flag must not be trusted there: the read
       would hit the next record. */
    if (vers >= 0x1100 && (flags & 2)) {
        conmon_address_list a;
        read_addresses(p + 52, &a);
        conmon_subscription_set_addresses(out, &a);
    }
    /* Bytes 50 and 51 carry the two masks only from 0x1300 on. For older versions the setters are
       not called. */
    if (vers >= 0x1300) {
        conmon_subscription_set_connections_available(out, p[50]);
        conmon_subscription_set_connections_active(out, p[51]);
    }
    return AUD_SUCCESS;
}

/* The embedded message at `off`: its size field must name a whole ConMon
   message (24..1472 bytes) that ends within the datagram. */
static const conmon_message *embedded_at(const conmon_server_message *m, size_t len, size_t off)
{
    /* The order matters: with off past len, the subtraction would wrap to a huge value and pass
       the test. */
    if (off > len || len - off < CONMON_MESSAGE_HEAD_SIZE)
        return NULL;
    /* Points into the received datagram without copying, so the result is valid only as long as
       that buffer is unchanged. */
    const conmon_message *e = (const conmon_message *)(m->bytes + off);
    uint16_t esize = conmon_message_get_size(e);
    if (!conmon_message_size_is_valid(esize) || esize > len - off)
        return NULL;
    return e;
}

aud_error conmon_server_message_read_send_message(const conmon_server_message *m, size_t len,
                                                  conmon_channel_type *type, aud_utime *timeout,
                                                  char dest_name[CONMON_NAME_LENGTH],
                                                  const conmon_message **embedded)
{
    len = usable(m, len);
    if (len < 12)
        return AUD_ERR_INVALIDDATA;
    /* Everything is collected in locals first. The outputs are written only after the embedded
       message has passed, so a failed call changes none of them. */
    conmon_channel_type t = rd16(m->bytes + 10);
    size_t off = 12;
    aud_utime to = {0, 0};
    char name[CONMON_NAME_LENGTH] = {0};
    if (t == CONMON_CHANNEL_TYPE_CONTROL) {
        if (len < 52)
            return AUD_ERR_INVALIDDATA;
        /* The cast restores a negative value that was sent as 32 bits: 0xFFFFFFFF becomes -1. */
        to.tv_sec = (int32_t)rd32(m->bytes + 12);
        to.tv_usec = (int32_t)rd32(m->bytes + 16);
        read_name(m->bytes, len, 20, CONMON_NAME_LENGTH, name, sizeof name);
        off = 52;
    }
    const conmon_message *e = embedded_at(m, len, off);
    if (!e)
        return AUD_ERR_INVALIDDATA;
    if (type)
        *type = t;
    if (timeout)
        *timeout = to;
    if (dest_name)
        memcpy(dest_name, name, sizeof name);
    if (embedded)
        *embedded = e;
    return AUD_SUCCESS;
}

aud_error conmon_server_message_read_channel_message(const conmon_server_message *m, size_t len,
                                                     conmon_channel_type *type, conmon_channel_direction *dir,
                                                     char source_name[CONMON_NAME_LENGTH],
                                                     const conmon_message **embedded)
{
    len = usable(m, len);
    if (len < 16)
        return AUD_ERR_INVALIDDATA;
    /* The opcode gives the offset of the embedded message. A plain channel message returns an
       empty source name, and any other opcode is a caller's mistake, reported as an invalid
       parameter and not as bad data. */
    uint16_t op = conmon_server_message_get_opcode(m);
    size_t off = 16;
    char name[CONMON_NAME_LENGTH] = {0};
    if (op == CONMON_OPCODE_NAMED_CHANNEL_MESSAGE) {
        if (len < 48)
            return AUD_ERR_INVALIDDATA;
        read_name(m->bytes, len, 16, CONMON_NAME_LENGTH, name, sizeof name);
        off = 48;
    } else if (op != CONMON_OPCODE_CHANNEL_MESSAGE) {
        return AUD_ERR_INVALIDPARAMETER;
    }
    const conmon_message *e = embedded_at(m, len, off);
    if (!e)
        return AUD_ERR_INVALIDDATA;
    if (type)
        *type = rd16(m->bytes + 10);
    if (dir)
        *dir = rd16(m->bytes + 12);
    if (source_name)
        memcpy(source_name, name, sizeof name);
    if (embedded)
        *embedded = e;
    return AUD_SUCCESS;
}

/* Checks the 20 fixed bytes only. Whether the counted entries and addresses are really present is
   left to the entry reader. */
aud_error conmon_server_message_read_legacy_metering_header(const conmon_server_message *m, size_t len,
                                                            conmon_channel_type *type,
                                                            conmon_channel_direction *dir,
                                                            uint16_t *num_entries, uint16_t *num_addresses)
{
    len = usable(m, len);
    if (len < 20)
        return AUD_ERR_INVALIDDATA;
    if (type)
        *type = rd16(m->bytes + 10);
    if (dir)
        *dir = rd16(m->bytes + 12);
    if (num_entries)
        *num_entries = rd16(m->bytes + 14);
    if (num_addresses)
        *num_addresses = rd16(m->bytes + 16);
    return AUD_SUCCESS;
}

aud_error conmon_server_message_read_legacy_metering_entry(const conmon_server_message *m, size_t len,
                                                           uint16_t n, conmon_legacy_metering_entry *entry)
{
    uint16_t a;
    if (!entry)
        return AUD_ERR_INVALIDPARAMETER;
    memset(entry, 0, sizeof *entry);
    len = usable(m, len);
    /* len is already cut, and cutting it again inside changes nothing. A null message has length 0
       and is refused there. */
    aud_error e = conmon_server_message_read_legacy_metering_header(m, len, NULL, NULL, &a, NULL);
    if (e != AUD_SUCCESS)
        return e;
    if (n >= a)
        return AUD_ERR_INVALIDPARAMETER;
    size_t entry_off = 20 + 16 * (size_t)n;
    size_t entries_end = 20 + 16 * (size_t)a;
    /* The whole entry array has to be present, not just entry n, because its end is also the
       lowest offset allowed for addresses. */
    if (entries_end > len)
        return AUD_ERR_INVALIDDATA;
    const uint8_t *p = m->bytes + entry_off;
    memcpy(entry->instance_id.device_id.data, p, 8);
    entry->instance_id.process_id = rd16(p + 8);
    uint16_t count = rd16(p + 10);
    /* Any addresses beyond the two that an entry can hold are ignored, not treated as an error. */
    if (count > CONMON_ADDRESSES_MAX)
        count = CONMON_ADDRESSES_MAX;
    size_t addr_off = rd16(p + 12);
    /* The addresses lie behind the entry array and within the datagram;
       an offset pointing into the header or the entries is refused. */
    if (count && (addr_off < entries_end || addr_off > len || (len - addr_off) / 8 < count))
        return AUD_ERR_INVALIDDATA;
    /* Set only after the range check. When that check fails, the entry already has its instance id
       but an address count of 0. */
    entry->addresses.count = count;
    for (uint16_t k = 0; k < count; k++) {
        entry->addresses.addresses[k].addr = rdaddr(m->bytes + addr_off + 8 * k);
        entry->addresses.addresses[k].port = rd16(m->bytes + addr_off + 8 * k + 4);
        /* The message carries no valid mask for these entries, so each address read is marked
           here; two addresses give 3. */
        entry->addresses.valid |= (uint16_t)(1u << k);
    }
    return AUD_SUCCESS;
}

/* ---- validation ---- */

static uint16_t embedded_check(const uint8_t *msg, size_t len, size_t off)
{
    /* Returns 0 when the embedded message fits, otherwise a status. The callers in this file turn
       any nonzero result into Invalid data. */
    if (off > len || len - off < CONMON_MESSAGE_HEAD_SIZE)
        return CONMON_STATUS_INVALID_SIZE;
    /* High byte first, unlike rd16: embedded ConMon headers are in network order, so the bytes 00
       18 mean 24. */
    uint16_t esize = (uint16_t)((msg[off + 2] << 8) | msg[off + 3]);
    /* Below 24 the body length would wrap; above 1472 no ConMon message
       fits. */
    if (!conmon_message_size_is_valid(esize))
        return CONMON_STATUS_INVALID_DATA;
    if (len < off + esize)
        return CONMON_STATUS_INVALID_DATA;
    return 0;
}

/* Returns 0 for an acceptable datagram, otherwise the status to report. The checks build on each
   other: the header must be there before its fields are read, and the version must be known before
   a layout is chosen. */
uint16_t conmon_server_message_validate(const void *data, size_t len)
{
    const uint8_t *msg = data;
    if (!msg || len < HDR)
        return CONMON_STATUS_INVALID_SIZE;
    uint16_t vers = rd16(msg);
    if (vers < CONMON_SERVER_VERSION_MIN || vers > CONMON_SERVER_VERSION_MAX)
        return CONMON_STATUS_INVALID_VERSION;
    /* The size field must equal the received length exactly. This is stricter than usable, which
       lets a reader work with a longer or shorter datagram. */
    if (len != rd16(msg + 2))
        return CONMON_STATUS_INVALID_SIZE;
    uint16_t kind = rd16(msg + 8) & 0x0FFF;
    /* Statuses above Event report a failure and pass with no check of opcode or body. A message
       accepted here can therefore still be too short for a reader, which is why readers test the
       length themselves. */
    if (kind > CONMON_STATUS_EVENT)
        return 0;
    uint16_t op = rd16(msg + 6);
    int req = kind == CONMON_STATUS_REQUEST, resp = kind == CONMON_STATUS_RESPONSE;
    switch (op) {
    /* These carry no fields, so a body of any length is accepted and ignored. */
    case CONMON_OPCODE_NULL:
    case CONMON_OPCODE_DISCONNECT:
    case CONMON_OPCODE_ENABLE_TX_METERING:
    case CONMON_OPCODE_DISABLE_TX_METERING: return 0;

    case CONMON_OPCODE_CONNECT:
        if (req) {
            /* Must come before the length test below: once a NUL is known to lie inside the
               datagram, strnlen cannot run past its end. */
            if (!name_terminated(msg, len, 10))
                return CONMON_STATUS_INVALID_DATA;
            if (len < strnlen((const char *)msg + 10, CONMON_NAME_LENGTH) + 11)
                return CONMON_STATUS_INVALID_SIZE;
            return 0;
        }
        if (resp) {
            if (vers < 0x1200) {
                if (len <= 55)
                    return CONMON_STATUS_INVALID_SIZE;
                /* The count at 54 must account for every byte behind the fixed part, so both
                   missing and extra bytes are refused. */
                if (len != 56 + (size_t)CONMON_NETWORK_RECORD_OLD_SIZE * rd16(msg + 54))
                    return CONMON_STATUS_INVALID_DATA;
                return 0;
            }
            if (len <= 323)
                return CONMON_STATUS_INVALID_SIZE;
            /* Uses the offset and record size that the message states: offset 324 with two records
               of 36 bytes requires exactly 396. */
            if (len != rd16(msg + 314) + (size_t)rd16(msg + 310) * rd16(msg + 312))
                return CONMON_STATUS_INVALID_DATA;
            return 0;
        }
        return CONMON_STATUS_INVALID_STATUS;

    /* The kind is not looked at, so requests, responses and events alike need the full 32-byte
       name field. */
    case CONMON_OPCODE_SET_DANTE_DEVICE_NAME:
    case CONMON_OPCODE_DANTE_DEVICE_NAME_CHANGED: return len < 42 ? CONMON_STATUS_INVALID_SIZE : 0;
    case CONMON_OPCODE_SET_REMOTE_CONTROL_ALLOWED: return len < 12 ? CONMON_STATUS_INVALID_SIZE : 0;
    case CONMON_OPCODE_DNS_DOMAIN_NAME_CHANGED: return len < 266 ? CONMON_STATUS_INVALID_SIZE : 0;

    case CONMON_OPCODE_REGISTER:
    case CONMON_OPCODE_DEREGISTER:
        if (req) {
            if (len < (vers < 0x1100 ? 14u : 16u))
                return CONMON_STATUS_INVALID_SIZE;
            uint16_t dir = rd16(msg + 12);
            /* Channel type 0, control, is allowed for registering, while Subscribe below refuses
               it. The direction must be TX or RX. */
            if (rd16(msg + 10) >= CONMON_NUM_CHANNEL_TYPES || dir > 1)
                return CONMON_STATUS_INVALID_DATA;
            return 0;
        }
        return resp ? 0 : CONMON_STATUS_INVALID_STATUS;

    case CONMON_OPCODE_SUBSCRIBE:
    case CONMON_OPCODE_UNSUBSCRIBE:
        if (req) {
            /* Fixed fields plus two bytes of name, the minimum that
               conmon_server_message_build_subscribe pads an empty name to. */
            if (len < (vers < 0x1100 ? 14u : 16u))
                return CONMON_STATUS_INVALID_SIZE;
            uint16_t type = rd16(msg + 10);
            if (type == 0 || type >= CONMON_NUM_CHANNEL_TYPES)
                return CONMON_STATUS_INVALID_DATA;
            if (!name_terminated(msg, len, vers < 0x1100 ? 12 : 14))
                return CONMON_STATUS_INVALID_DATA;
            return 0;
        }
        if (resp) {
            /* Only Subscribe answers with a list, and one of just the header is complete.
               Unsubscribe responses pass at any length. */
            if (op == CONMON_OPCODE_SUBSCRIBE && len > HDR) {
                size_t base = subscription_base(vers);
                /* The base test comes first so that the count is known to exist. Bytes behind the
                   last record are tolerated, unlike in the network lists. */
                if (len < base ||
                    len < base + subscription_stride(vers) * (size_t)rd16(msg + 10))
                    return CONMON_STATUS_INVALID_SIZE;
            }
            return 0;
        }
        return CONMON_STATUS_INVALID_STATUS;

    case CONMON_OPCODE_SEND_MESSAGE:
        if (req) {
            /* 12 bytes of fields and the 24-byte embedded header, the least that any channel type
               needs. */
            if (len < 36)
                return CONMON_STATUS_INVALID_SIZE;
            uint16_t type = rd16(msg + 10);
            if (type >= CONMON_NUM_CHANNEL_TYPES)
                return CONMON_STATUS_INVALID_DATA;
            if (type == CONMON_CHANNEL_TYPE_CONTROL) {
                /* A control message has its embedded header at 52, so at least 52 + 24 = 76 bytes
                   are needed, and its destination name must end within its field. */
                if (len <= 75 || !name_terminated(msg, len, 20))
                    return CONMON_STATUS_INVALID_DATA;
                return embedded_check(msg, len, 52) ? CONMON_STATUS_INVALID_DATA : 0;
            }
            return embedded_check(msg, len, 12) ? CONMON_STATUS_INVALID_DATA : 0;
        }
        return resp ? 0 : CONMON_STATUS_INVALID_STATUS;

    case CONMON_OPCODE_NETWORKS_CHANGED:
        if (kind != CONMON_STATUS_EVENT)
            return CONMON_STATUS_INVALID_STATUS;
        if (vers < 0x1200) {
            if (len < 12)
                return CONMON_STATUS_INVALID_SIZE;
            return len != 12 + (size_t)CONMON_NETWORK_RECORD_OLD_SIZE * rd16(msg + 10) ? CONMON_STATUS_INVALID_DATA
                                                                                        : 0;
        }
        /* Guarantees the count, record size and offset fields before the count is used. */
        if (len < 16)
            return CONMON_STATUS_INVALID_SIZE;
        return len != 16 + (size_t)CONMON_NETWORK_RECORD_NEW_SIZE * rd16(msg + 10) ? CONMON_STATUS_INVALID_DATA : 0;

    case CONMON_OPCODE_CHANNEL_MESSAGE:
        if (kind != CONMON_STATUS_EVENT)
            return CONMON_STATUS_INVALID_STATUS;
        /* 16 bytes of fields plus the 24-byte embedded header; the check below then compares the
           embedded size with what is left. */
        if (len < 40)
            return CONMON_STATUS_INVALID_SIZE;
        return embedded_check(msg, len, 16) ? CONMON_STATUS_INVALID_DATA : 0;

    case CONMON_OPCODE_NAMED_CHANNEL_MESSAGE:
        if (kind != CONMON_STATUS_EVENT)
            return CONMON_STATUS_INVALID_STATUS;
        /* As above with a 32-byte source name in between: 48 + 24 = 72. */
        if (len < 72)
            return CONMON_STATUS_INVALID_SIZE;
        return embedded_check(msg, len, 48) ? CONMON_STATUS_INVALID_DATA : 0;

    case CONMON_OPCODE_LEGACY_METERING_ADDRESSES:
        if (kind != CONMON_STATUS_EVENT)
            return CONMON_STATUS_INVALID_STATUS;
        if (len < 20)
            return CONMON_STATUS_INVALID_SIZE;
        /* An entry takes 16 bytes, or two units of 8. Two entries and three addresses give 20 + 8
           * (3 + 4) = 76, the size the builder computes. Offsets inside the entries are checked
           only when an entry is read. */
        return len != 20 + 8 * ((size_t)rd16(msg + 16) + 2 * (size_t)rd16(msg + 14)) ? CONMON_STATUS_INVALID_DATA
                                                                                        : 0;

    case CONMON_OPCODE_SUBSCRIPTIONS_CHANGED: {
        if (kind != CONMON_STATUS_EVENT)
            return CONMON_STATUS_INVALID_STATUS;
        /* Same list layout as a Subscribe response, but a bare header is not enough here: the
           count must be present even when it is 0. */
        size_t base = subscription_base(vers);
        if (len < base || len < base + subscription_stride(vers) * (size_t)rd16(msg + 10))
            return CONMON_STATUS_INVALID_SIZE;
        return 0;
    }
    /* Reached only by requests, responses and events, since failure statuses have already
       returned. */
    default: return CONMON_STATUS_NOT_SUPPORTED;
    }
}
