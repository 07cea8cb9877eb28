/* Messages between a ConMon client and the local ConMon server: the header,
   the body of every opcode, their builders and readers, the check every
   received message passes first, and the log printers. */
#ifndef CONMON_SERVER_MESSAGE_H
#define CONMON_SERVER_MESSAGE_H

#include "aud_log.h"
#include "aud_time.h"
#include "conmon_message.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CONMON_SERVER_HEADER_SIZE 10
/* Room for the largest body the system builds: a list of 96 subscriptions. */
#define CONMON_SERVER_MESSAGE_MAX_SIZE 8192
#define CONMON_SERVER_VERSION_MIN 0x1000
#define CONMON_SERVER_VERSION_MAX 0x1FFF
#define CONMON_SERVER_VERSION_CURRENT 0x1500
#define CONMON_DOMAIN_NAME_LENGTH 256
#define CONMON_MAX_NETWORKS 2
#define CONMON_NETWORK_RECORD_OLD_SIZE 88
#define CONMON_NETWORK_RECORD_NEW_SIZE 36
#define CONMON_SUBSCRIPTION_RECORD_OLD_SIZE 48
#define CONMON_SUBSCRIPTION_RECORD_SIZE 72
#define CONMON_SEND_STATUS_NO_RESPONSE 0xF000

typedef struct conmon_server_message {
    uint8_t bytes[CONMON_SERVER_MESSAGE_MAX_SIZE];
} conmon_server_message;

enum {
    CONMON_OPCODE_NULL = 0x0000,
    CONMON_OPCODE_CONNECT = 0x0100,
    CONMON_OPCODE_DISCONNECT = 0x0101,
    CONMON_OPCODE_SET_DANTE_DEVICE_NAME = 0x0200,
    CONMON_OPCODE_SET_REMOTE_CONTROL_ALLOWED = 0x0210,
    CONMON_OPCODE_REGISTER = 0x0300,
    CONMON_OPCODE_DEREGISTER = 0x0301,
    CONMON_OPCODE_SUBSCRIBE = 0x0310,
    CONMON_OPCODE_UNSUBSCRIBE = 0x0311,
    CONMON_OPCODE_ENABLE_TX_METERING = 0x0320,
    CONMON_OPCODE_DISABLE_TX_METERING = 0x0321,
    CONMON_OPCODE_SEND_MESSAGE = 0x0400,
    CONMON_OPCODE_NETWORKS_CHANGED = 0x0500,
    CONMON_OPCODE_DANTE_DEVICE_NAME_CHANGED = 0x0501,
    CONMON_OPCODE_DNS_DOMAIN_NAME_CHANGED = 0x0502,
    CONMON_OPCODE_CHANNEL_MESSAGE = 0x0510,
    CONMON_OPCODE_NAMED_CHANNEL_MESSAGE = 0x0511,
    CONMON_OPCODE_LEGACY_METERING_ADDRESSES = 0x0520,
    CONMON_OPCODE_SUBSCRIPTIONS_CHANGED = 0x0521
};

enum {
    CONMON_STATUS_REQUEST = 0,
    CONMON_STATUS_RESPONSE = 1,
    CONMON_STATUS_EVENT = 2,
    CONMON_STATUS_INVALID_VERSION = 3,
    CONMON_STATUS_INVALID_SIZE = 4,
    CONMON_STATUS_INVALID_OPCODE = 5,
    CONMON_STATUS_INVALID_STATUS = 6,
    CONMON_STATUS_INVALID_DATA = 7,
    CONMON_STATUS_INTERNAL_ERROR = 8,
    CONMON_STATUS_NOT_SUPPORTED = 9,
    CONMON_STATUS_TIMEOUT = 10,
    CONMON_STATUS_INVALID_STATE = 11,
    CONMON_STATUS_NO_BUFFERS = 12,
    CONMON_STATUS_NOT_FOUND = 13
};

/* One network interface of the computer as the server reports it; the
   addresses are kept in network order. */
typedef struct conmon_network_interface {
    char name[64];
    uint32_t ifindex;
    uint32_t extra;
    uint16_t is_up;
    uint8_t mac[6];
    uint32_t link_speed;
    uint32_t ip_address;
    uint32_t netmask;
    uint32_t gateway;
    uint32_t dns_server;
} conmon_network_interface;

typedef struct conmon_networks {
    uint16_t count;
    conmon_network_interface interfaces[CONMON_MAX_NETWORKS];
} conmon_networks;

typedef struct conmon_legacy_metering_entry {
    char name[CONMON_NAME_LENGTH];
    conmon_instance_id instance_id;
    conmon_address_list addresses;
} conmon_legacy_metering_entry;

/* What a Connect response tells. */
typedef struct conmon_server_info {
    uint16_t server_flags;
    uint32_t server_version;
    uint32_t server_build;
    char device_name[CONMON_NAME_LENGTH];
    char domain_name[CONMON_DOMAIN_NAME_LENGTH];
    conmon_instance_id instance_id;
    conmon_networks networks;
} conmon_server_info;

/* Header fields, little-endian on the wire whatever the host's order. The
   readers need the 10 header bytes to be there. */
uint16_t conmon_server_message_get_version(const conmon_server_message *m);
uint16_t conmon_server_message_get_size(const conmon_server_message *m);
uint16_t conmon_server_message_get_seqnum(const conmon_server_message *m);
uint16_t conmon_server_message_get_opcode(const conmon_server_message *m);
uint16_t conmon_server_message_get_status(const conmon_server_message *m);
void conmon_server_message_set_seqnum(conmon_server_message *m, uint16_t seqnum);
void conmon_server_message_set_status(conmon_server_message *m, uint16_t status);

const char *conmon_opcode_to_string(uint16_t opcode);
const char *conmon_status_to_string(uint16_t status);
/* The library result of a completed request: only 0..2 are success. */
aud_error conmon_status_to_error(uint16_t status);
/* The status to send for a library result; SUCCESS keeps `ok_status`. */
uint16_t conmon_status_from_error(aud_error err, uint16_t ok_status);

typedef struct conmon_name_value {
    uint16_t value;
    const char *name;
} conmon_name_value;
const char *conmon_name_value_find_name(const conmon_name_value *table, size_t count, uint16_t value);
uint16_t conmon_name_value_find_value(const conmon_name_value *table, size_t count, const char *name,
                                      uint16_t fallback);

/* Client requests. Each writes the header (status 0, seqnum 0) and sets the
   size field, which tells how many bytes to send. */
aud_error conmon_server_message_build_header(conmon_server_message *m, uint16_t vers, uint16_t opcode);
aud_error conmon_server_message_build_tx_metering(conmon_server_message *m, uint16_t vers, int enable);
aud_error conmon_server_message_build_connect(conmon_server_message *m, uint16_t vers, const char *client_name,
                                              uint16_t keepalive_seconds);
aud_error conmon_server_message_build_set_device_name(conmon_server_message *m, uint16_t vers, const char *name);
aud_error conmon_server_message_build_set_remote_control_allowed(conmon_server_message *m, uint16_t vers,
                                                                 int allowed);
aud_error conmon_server_message_build_register(conmon_server_message *m, uint16_t vers, int reg,
                                               conmon_channel_type type, conmon_channel_direction dir,
                                               uint16_t port);
/* A null or empty name is a global subscription. */
aud_error conmon_server_message_build_subscribe(conmon_server_message *m, uint16_t vers, int subscribe,
                                                conmon_channel_type type, const char *name, uint16_t port);
aud_error conmon_server_message_build_send_message(conmon_server_message *m, uint16_t vers,
                                                   conmon_channel_type type, const aud_utime *timeout,
                                                   const char *dest_name, uint16_t class_,
                                                   const conmon_vendor_id *vendor, const void *body,
                                                   size_t body_size);

/* Server side: responses copy vers (at most 0x1500), seqnum and opcode of
   the request and carry status 1; events carry status 2. */
aud_error conmon_server_message_build_response_header(conmon_server_message *m, const conmon_server_message *req);
aud_error conmon_server_message_build_event_header(conmon_server_message *m, uint16_t vers, uint16_t seqnum,
                                                   uint16_t opcode);
aud_error conmon_server_message_build_connect_response(conmon_server_message *m, const conmon_server_message *req,
                                                       const conmon_server_info *info);
aud_error conmon_server_message_build_register_response(conmon_server_message *m,
                                                        const conmon_server_message *req);
aud_error conmon_server_message_build_networks_changed(conmon_server_message *m, uint16_t vers, uint16_t seqnum,
                                                       const conmon_networks *networks);
/* The header (response or event) is already written; appends the list. */
aud_error conmon_server_message_build_subscription_list(conmon_server_message *m, conmon_channel_direction dir,
                                                        const conmon_subscription *records, uint16_t count);
aud_error conmon_server_message_build_channel_message(conmon_server_message *m, uint16_t vers, uint16_t seqnum,
                                                      conmon_channel_type type, conmon_channel_direction dir,
                                                      const char *source_name, const conmon_message *embedded);
aud_error conmon_server_message_build_legacy_metering(conmon_server_message *m, uint16_t vers, uint16_t seqnum,
                                                      conmon_channel_direction dir, uint16_t num_entries,
                                                      const conmon_legacy_metering_entry *entries);
aud_error conmon_server_message_build_legacy_metering_body(conmon_server_message *m, conmon_channel_type type,
                                                           conmon_channel_direction dir, uint16_t num_entries,
                                                           const conmon_legacy_metering_entry *entries);

/* Readers over a received datagram of `len` bytes. Each checks every read
   against len as well as against the header's size; INVALIDDATA for a
   body that does not hold what it claims. */
aud_error conmon_server_message_read_connect_request(const conmon_server_message *m, size_t len,
                                                     char name[CONMON_NAME_LENGTH], uint16_t *keepalive);
aud_error conmon_server_message_read_connect_response(const conmon_server_message *m, size_t len,
                                                      conmon_server_info *info);
aud_error conmon_server_message_read_networks_changed(const conmon_server_message *m, size_t len,
                                                      conmon_networks *networks);
aud_error conmon_server_message_read_remote_control_allowed(const conmon_server_message *m, size_t len,
                                                            int *allowed);
/* "Set Dante Device Name" and "Dante Device Name Changed". */
aud_error conmon_server_message_read_device_name(const conmon_server_message *m, size_t len,
                                                 char name[CONMON_NAME_LENGTH]);
aud_error conmon_server_message_read_domain_name(const conmon_server_message *m, size_t len,
                                                 char domain[CONMON_DOMAIN_NAME_LENGTH]);
aud_error conmon_server_message_read_register(const conmon_server_message *m, size_t len,
                                              conmon_channel_type *type, conmon_channel_direction *dir,
                                              uint16_t *port);
aud_error conmon_server_message_read_subscribe(const conmon_server_message *m, size_t len,
                                               conmon_channel_type *type, char name[CONMON_NAME_LENGTH],
                                               uint16_t *port);
aud_error conmon_server_message_read_subscription_list(const conmon_server_message *m, size_t len,
                                                       conmon_channel_direction *dir, uint16_t *count);
aud_error conmon_server_message_read_subscription(const conmon_server_message *m, size_t len, uint16_t n,
                                                  conmon_subscription *out);
/* Fields of a "Send Message" request; *embedded points into m. */
aud_error conmon_server_message_read_send_message(const conmon_server_message *m, size_t len,
                                                  conmon_channel_type *type, aud_utime *timeout,
                                                  char dest_name[CONMON_NAME_LENGTH],
                                                  const conmon_message **embedded);
/* Fields of a "Channel Message" or "Named Channel Message" event; the
   embedded message's size field is 24..1472 and lies within len. */
aud_error conmon_server_message_read_channel_message(const conmon_server_message *m, size_t len,
                                                     conmon_channel_type *type, conmon_channel_direction *dir,
                                                     char source_name[CONMON_NAME_LENGTH],
                                                     const conmon_message **embedded);
aud_error conmon_server_message_read_legacy_metering_header(const conmon_server_message *m, size_t len,
                                                            conmon_channel_type *type,
                                                            conmon_channel_direction *dir,
                                                            uint16_t *num_entries, uint16_t *num_addresses);
aud_error conmon_server_message_read_legacy_metering_entry(const conmon_server_message *m, size_t len,
                                                           uint16_t n, conmon_legacy_metering_entry *entry);

/* 0 when the datagram may be read, otherwise the status naming its fault. */
uint16_t conmon_server_message_validate(const void *data, size_t len);

/* Log printers; prefix starts every line. */
char *conmon_networks_to_string(const conmon_networks *networks, char *buf, size_t size);
void conmon_server_message_log(aud_logger *logger, aud_log_level level, const char *prefix,
                               const conmon_server_message *m, size_t len);
void conmon_message_log(aud_logger *logger, aud_log_level level, const char *prefix, const conmon_message *m);

#ifdef __cplusplus
}
#endif

#endif
