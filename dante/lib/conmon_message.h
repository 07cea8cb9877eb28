/* ConMon messages (what devices exchange on their channels), the ids and
   channel types they carry, and the subscription records the client keeps. */
#ifndef CONMON_MESSAGE_H
#define CONMON_MESSAGE_H

#include "aud_error.h"
#include "aud_socket.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONMON_MESSAGE_HEAD_SIZE 24
#define CONMON_MESSAGE_MAX_BODY 1448
#define CONMON_MESSAGE_MAX_SIZE (CONMON_MESSAGE_HEAD_SIZE + CONMON_MESSAGE_MAX_BODY)
#define CONMON_NAME_LENGTH 32
#define CONMON_ID_TEXT_SIZE 24
#define CONMON_ADDRESSES_MAX 2
/* "[255.255.255.255:65535,255.255.255.255:65535]" and its NUL. */
#define CONMON_ADDRESSES_TEXT_SIZE 48

typedef struct conmon_device_id { uint8_t data[8]; } conmon_device_id;
typedef struct conmon_vendor_id { uint8_t data[8]; } conmon_vendor_id;

typedef struct conmon_instance_id {
    conmon_device_id device_id;
    uint16_t process_id;
} conmon_instance_id;

extern const conmon_vendor_id CONMON_VENDOR_ID_AUDINATE;

typedef uint16_t conmon_channel_type;
enum {
    CONMON_CHANNEL_TYPE_CONTROL = 0,
    CONMON_CHANNEL_TYPE_METERING = 1,
    CONMON_CHANNEL_TYPE_STATUS = 2,
    CONMON_CHANNEL_TYPE_BROADCAST = 3,
    CONMON_CHANNEL_TYPE_LOCAL = 4,
    CONMON_CHANNEL_TYPE_SERIAL = 5,
    CONMON_CHANNEL_TYPE_KEEPALIVE = 6,
    CONMON_CHANNEL_TYPE_VENDOR_BROADCAST = 7,
    CONMON_CHANNEL_TYPE_MONITORING = 8,
    CONMON_NUM_CHANNEL_TYPES = 9
};

typedef uint16_t conmon_channel_direction;
enum { CONMON_CHANNEL_DIRECTION_TX = 0, CONMON_CHANNEL_DIRECTION_RX = 1 };

/* A whole ConMon message as it travels: header in network order, then the
   body. Byte arrays only, so that it lies over any received buffer. */
typedef struct conmon_message {
    uint8_t class_[2];
    uint8_t size[2];
    uint8_t seqnum[2];
    uint8_t process[2];
    conmon_device_id source;
    conmon_vendor_id vendor;
    uint8_t body[CONMON_MESSAGE_MAX_BODY];
} conmon_message;

/* Header readers; the caller has made sure that 24 bytes are there. A size
   field below 24 gives a body length of 0, never a wrapped one. */
uint16_t conmon_message_get_class(const conmon_message *m);
uint16_t conmon_message_get_size(const conmon_message *m);
uint16_t conmon_message_get_seqnum(const conmon_message *m);
uint16_t conmon_message_get_process(const conmon_message *m);
uint16_t conmon_message_get_body_size(const conmon_message *m);
const conmon_device_id *conmon_message_get_source_device_id(const conmon_message *m);
const conmon_vendor_id *conmon_message_get_vendor_id(const conmon_message *m);
conmon_instance_id conmon_message_get_source_instance_id(const conmon_message *m);
/* 1 when the size field names a whole message of 24..1472 bytes. */
int conmon_message_size_is_valid(uint16_t size);

void conmon_message_set_class(conmon_message *m, uint16_t class_);
void conmon_message_set_size(conmon_message *m, uint16_t size);
void conmon_message_set_seqnum(conmon_message *m, uint16_t seqnum);
void conmon_message_set_vendor_id(conmon_message *m, const conmon_vendor_id *vendor);
void conmon_message_set_source_instance_id(conmon_message *m, const conmon_instance_id *id);
/* Class, size (body + 24), vendor and body in one step; INVALIDPARAMETER for
   a body over 1448 bytes, with nothing written. */
aud_error conmon_message_set_contents(conmon_message *m, uint16_t class_, const conmon_vendor_id *vendor,
                                      const void *body, size_t body_size);

int conmon_instance_id_equal(const conmon_instance_id *a, const conmon_instance_id *b);
int conmon_vendor_id_equal(const conmon_vendor_id *a, const conmon_vendor_id *b);
/* Text forms into buf of at least CONMON_ID_TEXT_SIZE bytes; "null" for an
   absent id. Both return buf. */
char *conmon_device_id_to_string(const conmon_device_id *id, char *buf, size_t size);
char *conmon_instance_id_to_string(const conmon_instance_id *id, char *buf, size_t size);
char *conmon_vendor_id_to_string(const conmon_vendor_id *id, char *buf, size_t size);

const char *conmon_channel_type_to_string(conmon_channel_type type);
const char *conmon_channel_direction_to_string(conmon_channel_direction dir);

/* Copies text into a name field of `size` bytes: at most size - 1
   characters and always a NUL. Returns the full length of text. */
size_t conmon_name_copy(char *dst, size_t size, const char *text);

/* Subscription status values. */
typedef uint16_t conmon_subscription_status;
enum {
    CONMON_SUBSCRIPTION_STATUS_NONE = 0x0000,
    CONMON_SUBSCRIPTION_STATUS_PREPARING = 0x0001,
    CONMON_SUBSCRIPTION_STATUS_RESOLVED = 0x0002,
    CONMON_SUBSCRIPTION_STATUS_UNRESOLVED = 0x0010,
    CONMON_SUBSCRIPTION_STATUS_UNICAST = 0x0011,
    CONMON_SUBSCRIPTION_STATUS_MULTICAST = 0x0012,
    CONMON_SUBSCRIPTION_STATUS_COMMS_ERROR = 0x0101,
    CONMON_SUBSCRIPTION_STATUS_NO_CONNECTION = 0x0102,
    CONMON_SUBSCRIPTION_STATUS_INVALID_REPLY = 0x0103,
    CONMON_SUBSCRIPTION_STATUS_TX_NO_CHANNEL = 0x0110
};
const char *conmon_subscription_status_to_string(conmon_subscription_status status);

/* Up to two IPv4 addresses of a subscription: address in network order,
   port in host order; bit i of valid marks address i. */
typedef struct conmon_address_entry {
    uint32_t addr;
    uint16_t port;
    uint16_t pad;
} conmon_address_entry;

typedef struct conmon_address_list {
    uint16_t count;
    uint16_t valid;
    conmon_address_entry addresses[CONMON_ADDRESSES_MAX];
} conmon_address_list;

/* "[a.b.c.d:port,...]", "[]" when empty. Returns buf. */
char *conmon_address_list_to_string(const conmon_address_list *list, char *buf, size_t size);

enum {
    CONMON_SUBSCRIPTION_FLAG_CHANNEL_TYPE = 0x01,
    CONMON_SUBSCRIPTION_FLAG_DEVICE_NAME = 0x02,
    CONMON_SUBSCRIPTION_FLAG_INDEX = 0x04,
    CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID = 0x08,
    CONMON_SUBSCRIPTION_FLAG_ADDRESSES = 0x10,
    CONMON_SUBSCRIPTION_FLAG_STATUS = 0x20
};

typedef struct conmon_subscription {
    uint32_t flags;
    conmon_channel_type channel_type;
    char device_name[CONMON_NAME_LENGTH];
    uint16_t index;
    conmon_instance_id instance_id;
    conmon_address_list addresses;
    aud_sockaddr sockaddrs[CONMON_ADDRESSES_MAX];
    conmon_subscription_status status;
    uint16_t connections_available;
    uint16_t connections_active;
} conmon_subscription;

/* Each setter returns 1 when the record changed, 0 when it already held the
   value. */
void conmon_subscription_init_name(conmon_subscription *s, conmon_channel_type type, const char *name,
                                   uint16_t index, conmon_subscription_status status);
void conmon_subscription_init_instance_id(conmon_subscription *s, conmon_channel_type type,
                                          const conmon_instance_id *id, uint16_t index,
                                          conmon_subscription_status status);
int conmon_subscription_set_device_name(conmon_subscription *s, const char *name);
int conmon_subscription_set_instance_id(conmon_subscription *s, const conmon_instance_id *id);
int conmon_subscription_set_addresses(conmon_subscription *s, const conmon_address_list *list);
int conmon_subscription_set_status(conmon_subscription *s, conmon_subscription_status status);
int conmon_subscription_set_connections_available(conmon_subscription *s, uint16_t mask);
int conmon_subscription_set_connections_active(conmon_subscription *s, uint16_t mask);
void conmon_subscription_update_sockaddrs(conmon_subscription *s);
void conmon_subscription_clear(conmon_subscription *s);

conmon_channel_type conmon_subscription_get_channel_type(const conmon_subscription *s);
const char *conmon_subscription_get_device_name(const conmon_subscription *s);
const conmon_instance_id *conmon_subscription_get_instance_id(const conmon_subscription *s);
const conmon_address_list *conmon_subscription_get_addresses(const conmon_subscription *s);
conmon_subscription_status conmon_subscription_get_status(const conmon_subscription *s);
uint16_t conmon_subscription_get_connections_available(const conmon_subscription *s);
uint16_t conmon_subscription_get_connections_active(const conmon_subscription *s);
int conmon_subscription_matches_name(const conmon_subscription *s, conmon_channel_type type, const char *name,
                                     uint16_t index);
int conmon_subscription_matches_instance_id(const conmon_subscription *s, conmon_channel_type type,
                                            const conmon_instance_id *id, uint16_t index);

typedef struct conmon_subscription_table {
    uint16_t count;
    conmon_subscription *records;
} conmon_subscription_table;

aud_error conmon_subscription_table_new(uint16_t count, conmon_subscription_table **out);
void conmon_subscription_table_free(conmon_subscription_table *t);
void conmon_subscription_table_clear(conmon_subscription_table *t);
uint16_t conmon_subscription_table_count(const conmon_subscription_table *t);
conmon_subscription *conmon_subscription_table_at(conmon_subscription_table *t, uint16_t i);
/* As above, but null for a free slot. */
conmon_subscription *conmon_subscription_table_used_at(conmon_subscription_table *t, uint16_t i);
conmon_subscription *conmon_subscription_table_find_name(conmon_subscription_table *t, conmon_channel_type type,
                                                         const char *name, uint16_t index);
conmon_subscription *conmon_subscription_table_find_type_name(conmon_subscription_table *t,
                                                              conmon_channel_type type, const char *name);
conmon_subscription *conmon_subscription_table_find_instance_id(conmon_subscription_table *t,
                                                                conmon_channel_type type,
                                                                const conmon_instance_id *id, uint16_t index);
/* Into the first free slot; NOBUFS (table unchanged) when none is free. */
aud_error conmon_subscription_table_add_name(conmon_subscription_table *t, conmon_channel_type type,
                                             const char *name, uint16_t index, conmon_subscription_status status,
                                             conmon_subscription **out);
aud_error conmon_subscription_table_add_instance_id(conmon_subscription_table *t, conmon_channel_type type,
                                                    const conmon_instance_id *id, uint16_t index,
                                                    conmon_subscription_status status, conmon_subscription **out);
void conmon_subscription_table_remove(conmon_subscription *s);

#ifdef __cplusplus
}
#endif

#endif
