/* The ConMon channel sockets a client owns itself (metering, serial, vendor
   broadcast): set-up per network, multicast membership, the receive path
   with its checks and duplicate suppression, and sending. */
#ifndef CONMON_CHANNEL_H
#define CONMON_CHANNEL_H

#include "aud_env.h"
#include "aud_interface.h"
#include "aud_socket.h"
#include "aud_time.h"
#include "conmon_message.h"
#include "conmon_server_message.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t conmon_channel_kind;
enum {
    CONMON_CHANNEL_KIND_PUSH = 0,
    CONMON_CHANNEL_KIND_PASSIVE_ANYCAST = 1,
    CONMON_CHANNEL_KIND_REMOTE_ANYCAST = 3,
    CONMON_CHANNEL_KIND_REMOTE_MULTICAST = 4,
    CONMON_CHANNEL_KIND_MULTICAST_ONLY = 5,
    CONMON_CHANNEL_KIND_COMBO_UNICAST_RECV = 6,
    CONMON_CHANNEL_KIND_COMBO_MULTICAST_RECV = 7,
    CONMON_CHANNEL_KIND_LOCAL = 8,
    CONMON_CHANNEL_KIND_SUBSCRIBE_ONLY = 9,
    CONMON_CHANNEL_KIND_NONE = 0xFFFF
};

#define CONMON_CHANNEL_HISTORY_CAPACITY 32
#define CONMON_CHANNEL_HISTORY_WINDOW 2
#define CONMON_CHANNEL_DEFAULT_MAX_MESSAGES 32
#define CONMON_SERIAL_GROUP 0xE80000E8u /* 224.0.0.232, host order */
#define CONMON_SERIAL_PORT 8705
#define CONMON_VENDOR_BROADCAST_PORT 8707

typedef struct conmon_channel_history_entry {
    uint16_t seqnum;
    conmon_instance_id instance_id;
    uint16_t networks; /* bit n: seen on network n */
    aud_sockaddr sources[CONMON_MAX_NETWORKS];
    aud_mtime first; /* monotonic, so that a clock step neither hides nor repeats messages */
} conmon_channel_history_entry;

typedef struct conmon_channel_history {
    uint16_t capacity;
    uint16_t window;
    uint16_t next;
    conmon_channel_history_entry entries[CONMON_CHANNEL_HISTORY_CAPACITY];
} conmon_channel_history;

void conmon_channel_history_init(conmon_channel_history *h);
/* 1 for a new message (recorded in the next slot), 0 for one already seen
   within the window (its network bit and source are added). */
int conmon_channel_history_check(conmon_channel_history *h, const conmon_instance_id *id, uint16_t seqnum,
                                 uint16_t network, const aud_sockaddr *source, const aud_mtime *now);

typedef struct conmon_channels conmon_channels;
typedef struct conmon_channel conmon_channel;
typedef void (*conmon_channel_callback)(conmon_channel *channel, const conmon_message *message, void *context);

/* networks and interfaces belong to the client and are read through these
   pointers, so that a networks change reaches the channels. */
conmon_channels *conmon_channels_new(aud_env *env, aud_interface *interfaces, const conmon_networks *networks,
                                     uint32_t type_mask, int loopback);
void conmon_channels_delete(conmon_channels *set);
conmon_channel *conmon_channels_get_channel(conmon_channels *set, conmon_channel_type type);
/* Closes and frees the channel of a type, for a client that goes on without it. */
void conmon_channels_remove_channel(conmon_channels *set, conmon_channel_type type);
void conmon_channels_set_instance_id(conmon_channels *set, const conmon_instance_id *id);
aud_error conmon_channels_initialise(conmon_channels *set);
void conmon_channels_update_tx_multicast_sockets(conmon_channels *set);
void conmon_channels_update_sockets(conmon_channels *set);
aud_error conmon_channels_get_sockets(conmon_channels *set, aud_socket_set *sockets);
aud_error conmon_channels_process(conmon_channels *set);
void conmon_channels_close_tx_sockets(conmon_channels *set);
int conmon_channels_transmits_multicast(const conmon_channels *set);
aud_socket conmon_channels_get_tx_socket(const conmon_channels *set, uint16_t network);

conmon_channel *conmon_channel_new(conmon_channel_type type, aud_env *env, aud_interface *interfaces,
                                   const conmon_networks *networks);
void conmon_channel_free(conmon_channel *channel);
aud_error conmon_channel_initialise_push(conmon_channel *channel, uint16_t port);
aud_error conmon_channel_initialise_passive_anycast(conmon_channel *channel, uint16_t port);
aud_error conmon_channel_initialise_passive_multicast(conmon_channel *channel);
aud_error conmon_channel_initialise_remote_unicast(conmon_channel *channel, uint16_t port,
                                                   conmon_subscription_table *table1,
                                                   conmon_subscription_table *table2);
/* group: IPv4 address in network order. */
aud_error conmon_channel_initialise_remote_multicast(conmon_channel *channel, uint16_t port, uint32_t group);
aud_error conmon_channel_initialise_multicast(conmon_channel *channel, uint16_t port, uint32_t group);
aud_error conmon_channel_initialise_combo_unicast_recv(conmon_channel *channel, uint16_t unicast_port,
                                                       uint16_t multicast_port, uint32_t group,
                                                       conmon_subscription_table *table1,
                                                       conmon_subscription_table *table2);
aud_error conmon_channel_initialise_combo_multicast_recv(conmon_channel *channel, uint16_t unicast_port,
                                                         uint16_t multicast_port, uint32_t group,
                                                         conmon_subscription_table *table1,
                                                         conmon_subscription_table *table2);
aud_error conmon_channel_initialise_local(conmon_channel *channel);
aud_error conmon_channel_initialise_subscribe_only(conmon_channel *channel, uint16_t port);
void conmon_channel_update_sockets(conmon_channel *channel, int refresh_addresses);

void conmon_channel_set_max_messages(conmon_channel *channel, uint32_t n);
void conmon_channel_set_callback(conmon_channel *channel, conmon_channel_callback callback, void *context);
int conmon_channel_socket_is_valid(const conmon_channel *channel);
int conmon_channel_has_alternate_socket(const conmon_channel *channel);
conmon_channel_type conmon_channel_get_type(const conmon_channel *channel);
conmon_channel_kind conmon_channel_get_kind(const conmon_channel *channel);
uint16_t conmon_channel_get_port(const conmon_channel *channel);
uint16_t conmon_channel_get_port2(const conmon_channel *channel);
aud_socket conmon_channel_get_socket(const conmon_channel *channel);
const conmon_address_list *conmon_channel_get_addresses(const conmon_channel *channel);
conmon_channels *conmon_channel_get_owner(const conmon_channel *channel);
void conmon_channel_next_seqnum(conmon_channel *channel, conmon_message *message);
conmon_channel_type conmon_channel_type_from_name(const char *name);

/* For every network: to the group (multicast kinds) and to every subscriber
   of the first table (subscriber kinds). The first error, or SUCCESS. */
aud_error conmon_channel_send_message(conmon_channel *channel, const conmon_message *message);
/* PUSH kind only. Without addresses the message loops back to the callback. */
aud_error conmon_channel_send_message_to(conmon_channel *channel, const conmon_message *message,
                                         const conmon_address_list *addresses, uint16_t *sent_mask);
/* Reads both sockets, at most the per-call number of datagrams each. */
aud_error conmon_channel_process(conmon_channel *channel);
/* The checks every received datagram passes before the history: 24 bytes at
   least, a size field of 24..1472 that equals the length, and (with the
   loopback flag) not our own. SUCCESS when it may be delivered. */
aud_error conmon_channel_check_received(conmon_channel *channel, const void *data, size_t len);
/* Destination check and duplicate suppression of one received message. */
void conmon_channel_process_message(conmon_channel *channel, const conmon_message *message, size_t len,
                                    const aud_sockaddr *source, const aud_sockaddr *dest, uint16_t network);
aud_error conmon_channel_terminate(conmon_channel *channel);
void conmon_channel_terminate_sockets(conmon_channel *channel);

#ifdef __cplusplus
}
#endif

#endif
