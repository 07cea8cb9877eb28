/* The library's connection to the local ConMon service (UDP 127.0.0.1:8900):
   connect and keep alive, requests with their completion callbacks,
   subscriptions, control and monitoring messages, the service's events, and
   recovery when the service goes silent or away.

   A client takes no locks and starts no threads: one thread at a time drives
   it, either through the environment's event loop or by collecting its
   sockets and deadline (conmon_client_get_sockets, conmon_client_get_next_timeout),
   waiting, and calling conmon_client_process_sockets. Every callback runs on
   that thread inside those calls. */
#ifndef CONMON_CLIENT_H
#define CONMON_CLIENT_H

#include "aud_env.h"
#include "aud_socket.h"
#include "aud_time.h"
#include "conmon_message.h"
#include "conmon_server_message.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CONMON_CLIENT_SERVER_PORT 8900
/* One bit per channel type, numbered like the name table in conmon_message.c: 0x15D is bits 0, 2,
   3, 4, 6 and 8, so control, status, broadcast, local, keepalive and monitoring. */
#define CONMON_CLIENT_DEFAULT_CHANNELS 0x15Du
/* Bits 1, 5 and 7. The two masks share no bit and together make 0x1FF, the nine channel types, so
   a new type needs a place in one of them. */
#define CONMON_CLIENT_OWN_CHANNELS 0xA2u /* metering, serial, vendor_broadcast */
#define CONMON_CLIENT_MAX_REQUESTS 10
#define CONMON_CLIENT_BUFFER_SIZE 6940
#define CONMON_CLIENT_SUBSCRIPTIONS 96

/* Settings for a client, gathered before it exists. conmon_client_config_init fills a struct the
   caller provides; conmon_client_config_create hands out one that goes back through
   conmon_client_config_release. */
typedef struct conmon_client_config {
    /* The terminator takes one of these bytes, so the longest name has CONMON_NAME_LENGTH - 1
       characters. */
    char name[CONMON_NAME_LENGTH];
    aud_sockaddr server_address;
    uint16_t protocol_version;
    uint32_t channels;
    uint16_t metering_port;
    uint32_t vendor_broadcast_group; /* network order */
    uint32_t metering_optional;
    uint32_t metering_max_messages;
    uint32_t serial_max_messages;
    uint32_t vendor_broadcast_max_messages;
} conmon_client_config;

aud_error conmon_client_config_init(conmon_client_config *config, const char *name);
/* There is no error code here, so a failure can show only as a null pointer; test it before using
   the setters. */
conmon_client_config *conmon_client_config_create(const char *name);
void conmon_client_config_release(conmon_client_config *config);
/* This is the version to start from. The service may lower it, so ask
   conmon_client_get_protocol_version what is in use on a live client. */
aud_error conmon_client_config_set_version(conmon_client_config *config, uint16_t vers);
/* Null restores 127.0.0.1:8900. */
aud_error conmon_client_config_set_server_address(conmon_client_config *config, const aud_sockaddr *address);
/* A socket address carries its own port, so a later conmon_client_config_set_server_address
   replaces the one set here. Set the address first, then the port. */
aud_error conmon_client_config_set_port(conmon_client_config *config, uint16_t port);
/* The three switches from here on stand for the channels of CONMON_CLIENT_OWN_CHANNELS, none of
   which is in CONMON_CLIENT_DEFAULT_CHANNELS. */
aud_error conmon_client_config_set_metering(conmon_client_config *config, int on);
aud_error conmon_client_config_set_serial(conmon_client_config *config, int on);
aud_error conmon_client_config_set_vendor_broadcast(conmon_client_config *config, int on);
aud_error conmon_client_config_set_metering_port(conmon_client_config *config, uint16_t port);
/* The field behind this is in network order: an s_addr from inet_pton fits as it is, while a host
   order constant needs htonl first. */
aud_error conmon_client_config_set_vendor_broadcast_group(conmon_client_config *config, uint32_t group);
aud_error conmon_client_config_set_metering_optional(conmon_client_config *config, int optional);
aud_error conmon_client_config_set_metering_max_messages(conmon_client_config *config, uint32_t n);
aud_error conmon_client_config_set_serial_max_messages(conmon_client_config *config, uint32_t n);
aud_error conmon_client_config_set_vendor_broadcast_max_messages(conmon_client_config *config, uint32_t n);
/* Address sharing with other programs: not offered on this platform. */
aud_error conmon_client_config_set_exclusive_address(conmon_client_config *config, int on);

/* The pointer getters for the service's data answer in one of these states and give null in the
   other three, so code that runs while connecting or waiting to reconnect must expect null. */
typedef enum conmon_client_state {
    CONMON_CLIENT_NO_CONNECTION = 0,
    CONMON_CLIENT_CONNECTING = 1,
    CONMON_CLIENT_CONNECTED = 2,
    CONMON_CLIENT_RECONNECT_PENDING = 3
} conmon_client_state;

/* Callers see just the name of the struct and hold pointers to it, so its fields can change
   without touching them. */
typedef struct conmon_client conmon_client;
typedef struct conmon_client_request conmon_client_request;
/* An id is the address of the request itself, not a number. Don't keep it as a lasting key: once
   the request is gone, the same value may name another one. */
typedef conmon_client_request *conmon_client_request_id;

/* No context argument is passed. A callback finds its own data through
   conmon_client_get_user_data. */
typedef void (*conmon_client_callback)(conmon_client *client);
/* Carries the outcome of a request, apart from the error code the starting call returned.
   Per-request data comes from conmon_client_request_get_context(id). */
typedef void (*conmon_client_response_fn)(conmon_client *client, conmon_client_request_id id, aud_error result);
/* changed is an array of count pointers to read-only records. Table records are cleared and reused
   in place, so copy whatever must outlast the callback. */
typedef void (*conmon_client_subscriptions_fn)(conmon_client *client, unsigned count,
                                               const conmon_subscription *const *changed);
/* type and dir name the channel the message belongs to, so one function can serve several
   registrations. body comes without a length; take it from conmon_message_get_body_size(message). */
typedef void (*conmon_client_monitoring_handler)(conmon_client *client, conmon_channel_type type,
                                                 conmon_channel_direction dir, const conmon_message *message,
                                                 const uint8_t *body);
typedef void (*conmon_client_control_handler)(conmon_client *client, const conmon_message *message,
                                              const uint8_t *body);

/* The three constructors return the client through out, and conmon_client_free ends its life. Mind
   the argument order: conmon_client_new_named takes out before the name, the other two take it
   last. */
aud_error conmon_client_new_config(aud_env *env, const conmon_client_config *config, conmon_client **out);
aud_error conmon_client_new_named(aud_env *env, conmon_client **out, const char *name);
aud_error conmon_client_new_with_server(aud_env *env, const char *name, const aud_sockaddr *server,
                                        conmon_client **out);
aud_error conmon_client_free(conmon_client *client);

/* Completion is reported through the callback, so a successful return does not yet mean
   CONMON_CLIENT_CONNECTED. */
aud_error conmon_client_connect(conmon_client *client, conmon_client_response_fn callback,
                                conmon_client_request_id *id);
/* Takes neither callback nor id. Follow its progress with the state changed callback or
   conmon_client_get_state. */
aud_error conmon_client_auto_connect(conmon_client *client);
aud_error conmon_client_disconnect(conmon_client *client);
conmon_client_state conmon_client_get_state(const conmon_client *client);
const char *conmon_client_state_to_string(conmon_client_state state);
int conmon_client_is_auto_connect(const conmon_client *client);
aud_error conmon_client_set_server_port(conmon_client *client, uint16_t port);

/* Answer only while CONNECTED; null otherwise. */
const char *conmon_client_get_dante_device_name(const conmon_client *client);
const char *conmon_client_get_dns_domain_name(const conmon_client *client);
const conmon_instance_id *conmon_client_get_instance_id(const conmon_client *client);
const conmon_networks *conmon_client_get_networks(const conmon_client *client);
/* Version and build come as pointers so that null, meaning not connected, can be told from a value
   of zero. */
const uint32_t *conmon_client_get_server_version(const conmon_client *client);
const uint32_t *conmon_client_get_server_build(const conmon_client *client);
/* The protocol version the client speaks now (lowered by the service). */
uint16_t conmon_client_get_protocol_version(const conmon_client *client);
/* Returned by value, so there is no null to signal a missing connection; check the state before
   relying on a zero. */
uint16_t conmon_client_get_server_flags(const conmon_client *client);

/* A single socket. A loop that waits on it alone does not notice traffic on the channels' sockets,
   so use conmon_client_get_sockets for waiting. */
aud_socket conmon_client_get_socket(const conmon_client *client);
aud_error conmon_client_get_sockets(conmon_client *client, aud_socket_set *sockets);
/* Reads at most one datagram from the service, the channels' sockets, and
   handles the deadlines due; next_timeout, when given, gets the next one
   (an absolute wall-clock time, {0, 0} when none). */
aud_error conmon_client_process_sockets(conmon_client *client, const aud_socket_set *sockets,
                                        aud_utime *next_timeout);
aud_error conmon_client_process(conmon_client *client);
/* The time is absolute, so subtract the current time to get a wait: a deadline of 102.5 s at 100.0
   s means 2.5 s. Test for {0, 0} before subtracting; taken as a deadline it lies long past, and
   the loop would spin. */
aud_error conmon_client_get_next_timeout(const conmon_client *client, aud_utime *next_timeout);

/* Requests. body_size over 1448: INVALIDPARAMETER; an Audinate body under 8
   bytes: MSGSIZE. */
aud_error conmon_client_send_control_message(conmon_client *client, conmon_client_response_fn callback,
                                             conmon_client_request_id *id, const char *device_name,
                                             uint16_t class_, const conmon_vendor_id *vendor, const void *body,
                                             size_t body_size, const aud_utime *timeout);
/* Addressed to a channel by type instead of to a device by name, and there is no timeout to pass. */
aud_error conmon_client_send_monitoring_message(conmon_client *client, conmon_client_response_fn callback,
                                                conmon_client_request_id *id, conmon_channel_type type,
                                                uint16_t class_, const conmon_vendor_id *vendor, const void *body,
                                                size_t body_size);
/* Handlers are kept by type and direction, as conmon_client_get_monitoring_message_handler looks
   them up, so tx and rx of one channel are registered separately. */
aud_error conmon_client_register_monitoring_messages(conmon_client *client, conmon_client_response_fn callback,
                                                     conmon_client_request_id *id, conmon_channel_type type,
                                                     conmon_channel_direction dir,
                                                     conmon_client_monitoring_handler handler);
aud_error conmon_client_register_control_messages(conmon_client *client, conmon_client_response_fn callback,
                                                  conmon_client_request_id *id,
                                                  conmon_client_control_handler handler);
/* A subscription is named by its type and device name. The record lookups in conmon_message.c
   ignore ASCII case, so "Stage" and "stage" mean the same device there. */
aud_error conmon_client_subscribe(conmon_client *client, conmon_client_response_fn callback,
                                  conmon_client_request_id *id, conmon_channel_type type, const char *device_name);
aud_error conmon_client_unsubscribe(conmon_client *client, conmon_client_response_fn callback,
                                    conmon_client_request_id *id, conmon_channel_type type,
                                    const char *device_name);
/* Covers a channel type without naming a device. Its state is asked for with
   conmon_client_is_subscribed_global, which also takes just the type. */
aud_error conmon_client_subscribe_global(conmon_client *client, conmon_client_response_fn callback,
                                         conmon_client_request_id *id, conmon_channel_type type);
aud_error conmon_client_unsubscribe_global(conmon_client *client, conmon_client_response_fn callback,
                                           conmon_client_request_id *id, conmon_channel_type type);
aud_error conmon_client_set_dante_device_name(conmon_client *client, conmon_client_response_fn callback,
                                              conmon_client_request_id *id, const char *name);
aud_error conmon_client_set_remote_control_allowed(conmon_client *client, conmon_client_response_fn callback,
                                                   conmon_client_request_id *id, int allowed);
aud_error conmon_client_set_tx_metering_enabled(conmon_client *client, conmon_client_response_fn callback,
                                                conmon_client_request_id *id, int enabled);
/* An ordinary request with id and callback, so its answer can be awaited;
   conmon_client_send_keepalive offers neither. */
aud_error conmon_client_send_noop(conmon_client *client, conmon_client_response_fn callback,
                                  conmon_client_request_id *id);
aud_error conmon_client_send_keepalive(conmon_client *client);
aud_error conmon_client_cancel_request(conmon_client *client, conmon_client_request_id id);
int conmon_client_request_is_pending(const conmon_client *client, conmon_client_request_id id);
/* Treat the id as dead afterwards. The context functions take the id alone, with no client to
   check it against. */
void conmon_client_request_release(conmon_client *client, conmon_client_request_id id);
void conmon_client_request_set_context(conmon_client_request_id id, void *context);
void *conmon_client_request_get_context(conmon_client_request_id id);

/* Lookups */
conmon_subscription *conmon_client_find_subscription(conmon_client *client, conmon_channel_type type,
                                                     const char *device_name);
/* This lookup and the next are opposites: name to instance id, and instance id to name. */
const conmon_instance_id *conmon_client_get_instance_id_by_name(conmon_client *client, const char *device_name);
const char *conmon_client_get_device_name_by_instance_id(conmon_client *client, const conmon_instance_id *id);
uint16_t conmon_client_num_subscriptions(const conmon_client *client);
conmon_subscription *conmon_client_subscription_at(conmon_client *client, uint16_t i);
int conmon_client_is_subscribed_global(const conmon_client *client, conmon_channel_type type);
int conmon_client_is_tx_metering_enabled(const conmon_client *client);
aud_error conmon_client_get_control_message_handler(const conmon_client *client,
                                                    conmon_client_control_handler *handler);
aud_error conmon_client_get_monitoring_message_handler(const conmon_client *client, conmon_channel_type type,
                                                       conmon_channel_direction dir,
                                                       conmon_client_monitoring_handler *handler);

/* Callbacks and settings */
void conmon_client_set_networks_changed_callback(conmon_client *client, conmon_client_callback cb);
void conmon_client_set_dante_device_name_changed_callback(conmon_client *client, conmon_client_callback cb);
void conmon_client_set_dns_domain_name_changed_callback(conmon_client *client, conmon_client_callback cb);
void conmon_client_set_subscriptions_changed_callback(conmon_client *client, conmon_client_subscriptions_fn cb);
/* A loop that keeps its own socket set must collect it again when this fires, or it goes on
   waiting on the old sockets. */
void conmon_client_set_sockets_changed_callback(conmon_client *client, conmon_client_callback cb);
void conmon_client_set_state_changed_callback(conmon_client *client, conmon_client_callback cb);
/* Only before the first connect, and only to a nonzero limit. */
aud_error conmon_client_set_max_requests(conmon_client *client, uint16_t limit);
uint16_t conmon_client_get_max_requests(const conmon_client *client);
/* Compare with conmon_client_get_max_requests to see the room left: 7 in use of 10 leaves 3. */
uint16_t conmon_client_get_requests_in_use(const conmon_client *client);
void conmon_client_set_user_data(conmon_client *client, void *data);
void *conmon_client_get_user_data(const conmon_client *client);
aud_env *conmon_client_get_env(const conmon_client *client);

#ifdef __cplusplus
}
#endif

#endif
