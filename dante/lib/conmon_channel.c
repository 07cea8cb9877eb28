/* ConMon channel sockets of a client; see conmon_channel.h. */
#include "conmon_channel.h"

#include "aud_event_loop.h"
#include "aud_log.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

/* Capability bits of a channel kind. The code below tests these bits far more than the kind
   itself: the send bits choose the paths in conmon_channel_send_message, KIND_RECV_MULTICAST
   decides group membership and which destination addresses are accepted, and KIND_EVENT_LOOP
   decides who reads the sockets. A new kind must get its row in kind_flags, or it neither sends
   nor joins a group. */
#define KIND_SENDS_SUBSCRIBERS 0x1
#define KIND_SENDS_MULTICAST 0x2
#define KIND_RECV_MULTICAST 0x4
#define KIND_EVENT_LOOP 0x8
#define KIND_SOCKETS 0x10

/* The channels of one client plus the multicast sending sockets they share. env, networks and
   interfaces are borrowed: they are read again on later updates and sends, so they must outlive
   the set. The index n means the same network in networks, interfaces, tx_sockets and
   tx_interface_set. */
struct conmon_channels {
    aud_env *env;
    const conmon_networks *networks;
    aud_interface *interfaces;
    int loopback;
    int transmits_multicast;
    conmon_instance_id own_id;
    /* Owned by the set, indexed by channel type. A null slot is a type left out of the mask or
       removed later, so loops over the array must test for it. */
    conmon_channel *channels[CONMON_NUM_CHANNEL_TYPES];
    /* 1 once the outgoing interface of tx_sockets[n] has been set. conmon_channel_send_message
       skips multicast on networks where this is 0, so a message cannot leave through an interface
       the system picked by itself. */
    int tx_interface_set[CONMON_MAX_NETWORKS];
    aud_socket tx_sockets[CONMON_MAX_NETWORKS];
};

/* One channel: its ports and addresses, up to two sockets, its group memberships and the state for
   spotting duplicates. It is registered with the event loop by pointer, so it must stay at the
   same address until conmon_channel_terminate_sockets has run. */
struct conmon_channel {
    /* Null until a set adopts the channel. Without an owner the channel has no multicast sending
       sockets, and loopback counts as off. */
    conmon_channels *owner;
    conmon_channel_type type;
    conmon_channel_kind kind;
    conmon_address_list addresses;
    const conmon_networks *networks;
    aud_interface *interfaces;
    /* Filled in by conmon_channel_initialise_remote_unicast; find_network compares it for
       REMOTE_ANYCAST channels alone. */
    aud_interface loopback_interface;
    uint16_t unicast_port;
    uint16_t multicast_port;
    aud_sockaddr multicast_address;
    /* Bound to the multicast port when there is one, else to the unicast port. Group joins are
       made on this socket. */
    aud_socket normal;
    /* Opened just when both ports are set and differ, and bound to the unicast port. Otherwise it
       stays AUD_SOCKET_INVALID. */
    aud_socket alternate;
    /* The interface address (network order) at the time of the join, 0 when not a member. Keeping
       the address instead of a plain flag lets conmon_channel_update_sockets notice that an
       interface has changed its address. */
    uint32_t joined[CONMON_MAX_NETWORKS];
    conmon_channel_callback callback;
    void *context;
    conmon_channel_history history;
    /* Borrowed, not freed with the channel. Sending to subscribers walks tables[0]; a null there
       turns that path off. */
    conmon_subscription_table *tables[2];
    /* The number the next stamped message gets; it wraps from 65535 to 0. */
    uint16_t seqnum;
    uint32_t max_messages;
    aud_env *env;
    /* Receive buffer shared by both sockets. The callback gets a pointer into it, so a message
       must be copied if it is needed after the callback returns: the next datagram overwrites it. */
    uint8_t buffer[CONMON_MESSAGE_MAX_SIZE];
};

static const char *kind_name(conmon_channel_kind kind)
{
    switch (kind) {
    case CONMON_CHANNEL_KIND_PUSH: return "PUSH";
    case CONMON_CHANNEL_KIND_PASSIVE_ANYCAST: return "PASSIVE_ANYCAST";
    case CONMON_CHANNEL_KIND_REMOTE_ANYCAST: return "REMOTE_ANYCAST";
    case CONMON_CHANNEL_KIND_REMOTE_MULTICAST: return "REMOTE_MULTICAST";
    case CONMON_CHANNEL_KIND_MULTICAST_ONLY: return "MULTICAST_ONLY";
    case CONMON_CHANNEL_KIND_COMBO_UNICAST_RECV: return "COMBO_UNICAST_RECV";
    case CONMON_CHANNEL_KIND_COMBO_MULTICAST_RECV: return "COMBO_MULTICAST_RECV";
    case CONMON_CHANNEL_KIND_LOCAL: return "LOCAL";
    case CONMON_CHANNEL_KIND_SUBSCRIBE_ONLY: return "SUBSCRIBE_ONLY";
    default: return "???";
    }
}

/* Maps a kind to its capability bits. Kinds without a case here (NONE, PASSIVE_ANYCAST, LOCAL,
   SUBSCRIBE_ONLY) yield 0: their initialisers open no socket, and conmon_channel_send_message
   returns success for them without sending. */
static unsigned kind_flags(conmon_channel_kind kind)
{
    switch (kind) {
    case CONMON_CHANNEL_KIND_PUSH: return KIND_SENDS_SUBSCRIBERS | KIND_EVENT_LOOP | KIND_SOCKETS;
    case CONMON_CHANNEL_KIND_REMOTE_ANYCAST: return KIND_SENDS_SUBSCRIBERS | KIND_SOCKETS;
    case CONMON_CHANNEL_KIND_REMOTE_MULTICAST: return KIND_SENDS_MULTICAST | KIND_RECV_MULTICAST | KIND_SOCKETS;
    case CONMON_CHANNEL_KIND_MULTICAST_ONLY:
        return KIND_SENDS_MULTICAST | KIND_RECV_MULTICAST | KIND_EVENT_LOOP | KIND_SOCKETS;
    case CONMON_CHANNEL_KIND_COMBO_UNICAST_RECV:
        return KIND_SENDS_SUBSCRIBERS | KIND_SENDS_MULTICAST | KIND_EVENT_LOOP | KIND_SOCKETS;
    case CONMON_CHANNEL_KIND_COMBO_MULTICAST_RECV:
        return KIND_SENDS_SUBSCRIBERS | KIND_SENDS_MULTICAST | KIND_RECV_MULTICAST | KIND_EVENT_LOOP | KIND_SOCKETS;
    default: return 0;
    }
}

static aud_logger *logger_of(aud_env *env)
{
    return env ? aud_env_get_logger(env) : NULL;
}

/* Channel name for log lines; the placeholder keeps a null pointer out of the %s arguments. */
static const char *cname(const conmon_channel *c)
{
    const char *n = conmon_channel_type_to_string(c->type);
    return n ? n : "???";
}

static const char *err_text(aud_error e, char *buf, size_t size)
{
    return aud_error_format(e, buf, size);
}

/* Number of networks to loop over, 0 for a null list. The clamp matters because the result bounds
   indexes into arrays of CONMON_MAX_NETWORKS entries, whatever count the caller's list states. */
static uint16_t network_count(const conmon_networks *n)
{
    if (!n)
        return 0;
    return n->count > CONMON_MAX_NETWORKS ? CONMON_MAX_NETWORKS : n->count;
}

/* ---- history ---- */

void conmon_channel_history_init(conmon_channel_history *h)
{
    /* Zeroing marks each entry as free, since an entry whose networks mask is 0 is skipped in the
       search. */
    memset(h, 0, sizeof *h);
    h->capacity = CONMON_CHANNEL_HISTORY_CAPACITY;
    h->window = CONMON_CHANNEL_HISTORY_WINDOW;
}

/* Returns 1 for a new message and records it, 0 for a copy of one already seen. Source id and
   sequence number identify a message, so the same one arriving over two networks is delivered
   once. Example: number 7 arrives on network 0, is stored with mask 0x1 and gives 1; the copy on
   network 1 turns the mask into 0x3 and gives 0. */
int conmon_channel_history_check(conmon_channel_history *h, const conmon_instance_id *id, uint16_t seqnum,
                                 uint16_t network, const aud_sockaddr *source, const aud_mtime *now)
{
    /* An index out of range is booked as network 0, which keeps the shift and the sources index
       below within bounds. */
    if (network >= CONMON_MAX_NETWORKS)
        network = 0;
    for (uint16_t i = 0; i < h->capacity; i++) {
        conmon_channel_history_entry *e = &h->entries[i];
        if (!e->networks || e->seqnum != seqnum)
            continue;
        /* With a null id the sequence number alone decides, so equal numbers from different
           senders then count as copies. */
        if (id && !conmon_instance_id_equal(&e->instance_id, id))
            continue;
        /* The window runs from the first arrival and is not extended by copies. Once it has
           passed, the same number counts as new, which is needed because 16-bit numbers wrap and a
           restarted sender begins again at 0. */
        aud_utime window = { (int32_t)h->window, 0 };
        aud_mtime end;
        aud_mtime_add(&end, &e->first, &window);
        if (aud_mtime_compare(now, &end) >= 0)
            continue;
        e->networks |= (uint16_t)(1u << network);
        if (source)
            e->sources[network] = *source;
        return 0;
    }
    /* The entries form a ring: a new message replaces the one at next, the oldest, even if its
       window is still open. After capacity further new messages a late copy is therefore no longer
       recognised. */
    conmon_channel_history_entry *e = &h->entries[h->next];
    memset(e, 0, sizeof *e);
    e->seqnum = seqnum;
    e->networks = (uint16_t)(1u << network);
    if (source)
        e->sources[network] = *source;
    e->first = *now;
    if (id)
        e->instance_id = *id;
    h->next = (uint16_t)((h->next + 1) % h->capacity);
    return 1;
}

/* ---- channel set ---- */

conmon_channels *conmon_channels_new(aud_env *env, aud_interface *interfaces, const conmon_networks *networks,
                                     uint32_t type_mask, int loopback)
{
    /* Creates the set with one uninitialised channel per bit in type_mask; mask 0x5 creates types
       0 and 2. No socket is opened here: each channel still needs one of the
       conmon_channel_initialise_ calls, and after those the set needs conmon_channels_initialise. */
    conmon_channels *set = calloc(1, sizeof *set);
    if (!set)
        return NULL;
    set->env = env;
    set->interfaces = interfaces;
    set->networks = networks;
    set->loopback = loopback;
    /* The zeros from calloc do not mean "no socket", as 0 can be a real descriptor, so the invalid
       value is written explicitly. */
    for (int n = 0; n < CONMON_MAX_NETWORKS; n++)
        set->tx_sockets[n] = AUD_SOCKET_INVALID;
    for (conmon_channel_type t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        if (!(type_mask & (1u << t)))
            continue;
        conmon_channel *c = conmon_channel_new(t, env, interfaces, networks);
        if (!c) {
            /* Frees the channels made so far; the slots not yet reached are null, which
               conmon_channel_free accepts. */
            conmon_channels_delete(set);
            return NULL;
        }
        /* The owner must be in place before the channel's sockets are opened, because open_one
           reads the loopback setting through it. */
        c->owner = set;
        set->channels[t] = c;
    }
    return set;
}

void conmon_channels_delete(conmon_channels *set)
{
    if (!set)
        return;
    for (int t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++)
        conmon_channel_free(set->channels[t]);
    free(set);
}

/* The returned channel still belongs to the set. Null means a type out of range or a type the set
   does not hold. */
conmon_channel *conmon_channels_get_channel(conmon_channels *set, conmon_channel_type type)
{
    if (!set || type >= CONMON_NUM_CHANNEL_TYPES)
        return NULL;
    return set->channels[type];
}

void conmon_channels_remove_channel(conmon_channels *set, conmon_channel_type type)
{
    if (!set || type >= CONMON_NUM_CHANNEL_TYPES)
        return;
    /* Freeing closes the channel's sockets. Clearing the slot afterwards keeps the loops over the
       set and the final delete away from the freed pointer. */
    conmon_channel_free(set->channels[type]);
    set->channels[type] = NULL;
}

/* Sets the id by which conmon_channel_check_received recognises the client's own looped-back
   messages. A null id stores zeros, which means "unassigned" and switches that check off. */
void conmon_channels_set_instance_id(conmon_channels *set, const conmon_instance_id *id)
{
    if (!set)
        return;
    if (id)
        set->own_id = *id;
    else
        memset(&set->own_id, 0, sizeof set->own_id);
}

/* Reflects the kinds found by the last conmon_channels_initialise; it is 0 before that call. */
int conmon_channels_transmits_multicast(const conmon_channels *set)
{
    return set ? set->transmits_multicast : 0;
}

aud_socket conmon_channels_get_tx_socket(const conmon_channels *set, uint16_t network)
{
    if (!set || network >= CONMON_MAX_NETWORKS)
        return AUD_SOCKET_INVALID;
    return set->tx_sockets[network];
}

/* Closes the sending sockets of the set, not those of the channels. A later
   conmon_channels_initialise opens them again. */
void conmon_channels_close_tx_sockets(conmon_channels *set)
{
    if (!set)
        return;
    for (int n = 0; n < CONMON_MAX_NETWORKS; n++) {
        if (aud_socket_is_valid(set->tx_sockets[n]))
            aud_socket_close(&set->tx_sockets[n]);
        set->tx_sockets[n] = AUD_SOCKET_INVALID;
        /* The mark belongs to the socket: a socket opened after a reconnect
           must have its outgoing interface set again. */
        set->tx_interface_set[n] = 0;
    }
}

/* Opens the multicast sending sockets when at least one channel sends multicast. Call it after the
   channels have been initialised: the decision comes from their kinds, and a channel still at kind
   NONE counts for nothing. Sockets already open are kept, so it can be called again. */
aud_error conmon_channels_initialise(conmon_channels *set)
{
    if (!set)
        return AUD_ERR_INVALIDPARAMETER;
    set->transmits_multicast = 0;
    for (int t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++)
        if (set->channels[t] && (kind_flags(set->channels[t]->kind) & KIND_SENDS_MULTICAST))
            set->transmits_multicast = 1;
    if (!set->transmits_multicast)
        return AUD_SUCCESS;
    /* Opens a socket for each possible network, not just those listed now, so a network that
       appears later needs just its interface set. */
    for (int n = 0; n < CONMON_MAX_NETWORKS; n++) {
        if (aud_socket_is_valid(set->tx_sockets[n]))
            continue;
        aud_error e = aud_socket_open_udp(&set->tx_sockets[n], AF_INET);
        if (e == AUD_SUCCESS) {
            /* On Linux multicast loopback is decided by the sending socket:
               without it no local receiver (another program of this PC, or
               our own channel) would see what we send. */
            aud_error le = aud_socket_set_multicast_loop(set->tx_sockets[n], set->loopback ? 1 : 0);
            /* A loopback failure is logged and tolerated: sending to other hosts still works
               without it. */
            if (le != AUD_SUCCESS) {
                char eb[AUD_ERROR_FORMAT_SIZE];
                aud_log(logger_of(set->env), AUD_LOG_WARNING, "%s: Error %s multicast loopback: %s\n",
                        __func__, set->loopback ? "enabling" : "disabling", err_text(le, eb, sizeof eb));
            }
        }
        if (e != AUD_SUCCESS) {
            char eb[AUD_ERROR_FORMAT_SIZE];
            aud_log(logger_of(set->env), AUD_LOG_ERROR,
                    "%s: Error initialising tx multicast socket on interface %d: %s\n", __func__, n,
                    err_text(e, eb, sizeof eb));
            /* All or nothing: the sockets opened in earlier rounds are closed too before the error
               is returned. */
            conmon_channels_close_tx_sockets(set);
            return e;
        }
    }
    conmon_channels_update_tx_multicast_sockets(set);
    return AUD_SUCCESS;
}

/* Binds each sending socket to the interface of its network. It runs from initialise, from
   conmon_channels_update_sockets and from each conmon_channels_get_sockets call, so a network that
   had no address or link at first is picked up on a later pass. */
void conmon_channels_update_tx_multicast_sockets(conmon_channels *set)
{
    if (!set)
        return;
    aud_logger *lg = logger_of(set->env);
    aud_log(lg, AUD_LOG_INFO, "%s: starting\n", __func__);
    if (!set->transmits_multicast)
        return;
    uint16_t count = network_count(set->networks);
    for (uint16_t n = 0; n < count; n++) {
        /* The mark is cleared just by conmon_channels_close_tx_sockets, so a network already set
           is left alone here. */
        if (set->tx_interface_set[n]) {
            aud_log(lg, AUD_LOG_INFO, "%s: Already set multicast interface for network %d\n", __func__, n);
            continue;
        }
        const aud_interface *iface = &set->interfaces[n];
        /* All three conditions must hold. If one fails the mark stays 0, multicast sends skip this
           network, and the next call tries again. */
        if (iface->address.sin.sin_addr.s_addr != 0 && iface->link_up && aud_socket_is_valid(set->tx_sockets[n])) {
            aud_error e = aud_socket_set_multicast_interface(set->tx_sockets[n], iface);
            if (e == AUD_SUCCESS) {
                set->tx_interface_set[n] = 1;
                aud_log(lg, AUD_LOG_INFO, "%s: Set multicast interface for tx multicast socket on network %d\n",
                        __func__, n);
            } else {
                char eb[AUD_ERROR_FORMAT_SIZE];
                aud_log(lg, AUD_LOG_WARNING,
                        "%s: Unable to set multicast interface for tx multicast socket on network %d: %s\n",
                        __func__, n, err_text(e, eb, sizeof eb));
            }
        } else {
            aud_log(lg, AUD_LOG_INFO, "%s: Not setting multicast interface for network %d: no address or link down\n",
                    __func__, n);
        }
    }
}

/* To be called after addresses or link states have changed. It passes refresh = 1 so that each
   channel that receives multicast also copies the new addresses from the network list. */
void conmon_channels_update_sockets(conmon_channels *set)
{
    if (!set)
        return;
    conmon_channels_update_tx_multicast_sockets(set);
    for (int t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++)
        if (set->channels[t])
            conmon_channel_update_sockets(set->channels[t], 1);
}

/* Adds the open receiving sockets to the caller's set without clearing it first. Sockets read by
   the event loop are added as well; the sending sockets are not. It also retries the outgoing
   interfaces, so polling alone is enough to pick up a network that has come up. */
aud_error conmon_channels_get_sockets(conmon_channels *set, aud_socket_set *sockets)
{
    if (!set || !sockets)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_channels_update_tx_multicast_sockets(set);
    for (int t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        conmon_channel *c = set->channels[t];
        if (!c)
            continue;
        if (aud_socket_is_valid(c->normal))
            aud_fd_set_add(sockets, c->normal);
        if (aud_socket_is_valid(c->alternate))
            aud_fd_set_add(sockets, c->alternate);
    }
    return AUD_SUCCESS;
}

/* Reads the channels in order of type and stops at the first error; the channels after it are not
   read in that call. */
aud_error conmon_channels_process(conmon_channels *set)
{
    if (!set)
        return AUD_ERR_INVALIDPARAMETER;
    for (int t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        if (!set->channels[t])
            continue;
        aud_error e = conmon_channel_process(set->channels[t]);
        if (e != AUD_SUCCESS)
            return e;
    }
    return AUD_SUCCESS;
}

/* ---- channel ---- */

conmon_channel *conmon_channel_new(conmon_channel_type type, aud_env *env, aud_interface *interfaces,
                                   const conmon_networks *networks)
{
    /* Makes a channel of kind NONE without ports or sockets. networks and interfaces are kept as
       pointers and followed on later updates. */
    conmon_channel *c = calloc(1, sizeof *c);
    if (!c)
        return NULL;
    c->type = type;
    c->kind = CONMON_CHANNEL_KIND_NONE;
    c->env = env;
    c->interfaces = interfaces;
    c->networks = networks;
    c->normal = AUD_SOCKET_INVALID;
    c->alternate = AUD_SOCKET_INVALID;
    c->max_messages = CONMON_CHANNEL_DEFAULT_MAX_MESSAGES;
    conmon_channel_history_init(&c->history);
    return c;
}

/* The sockets go first: the event loop holds the channel as its handler's context and would
   otherwise call back with freed memory. For the same reason a message callback must not free its
   own channel, which is still used after the callback returns. */
void conmon_channel_free(conmon_channel *c)
{
    if (!c)
        return;
    conmon_channel_terminate_sockets(c);
    free(c);
}

/* Stores the ports and the group address and builds the unicast address list: one entry per
   network, all with the same port. With two networks the count is 2 and valid is 0x3. */
static void initialise_addresses(conmon_channel *c, uint16_t unicast_port, uint16_t multicast_port, uint32_t group)
{
    memset(&c->addresses, 0, sizeof c->addresses);
    c->unicast_port = unicast_port;
    c->multicast_port = multicast_port;
    aud_sockaddr_clear(&c->multicast_address);
    if (group || multicast_port)
        aud_sockaddr_set_ipv4(&c->multicast_address, group, multicast_port);
    /* A channel without a unicast port leaves here with an empty address list. */
    if (!unicast_port)
        return;
    uint16_t count = network_count(c->networks);
    c->addresses.count = count;
    for (uint16_t n = 0; n < count; n++) {
        c->addresses.addresses[n].addr = c->networks->interfaces[n].ip_address;
        c->addresses.addresses[n].port = unicast_port;
        c->addresses.valid |= (uint16_t)(1u << n);
    }
    char text[CONMON_ADDRESSES_TEXT_SIZE];
    aud_log(logger_of(c->env), AUD_LOG_DEBUG, "%s(%s): unicast channel addresses are %s\n", __func__, cname(c),
            conmon_address_list_to_string(&c->addresses, text, sizeof text));
}

/* Declared ahead because open_one registers it with the event loop. */
static void socket_handler(int flag, aud_socket s, int set, void *context);

/* Opens and binds one socket and arranges how it is read. Failures to open, bind, get destination
   information or set up reading are returned; failures of the re-use and loopback options are just
   logged. On an error the socket may be left open in *slot, and initialise_sockets closes it. */
static aud_error open_one(conmon_channel *c, aud_socket *slot, const char *which, uint16_t port, int reuse,
                          int port_reuse)
{
    aud_logger *lg = logger_of(c->env);
    char eb[AUD_ERROR_FORMAT_SIZE];
    aud_error e = aud_socket_open_udp(slot, AF_INET);
    if (e != AUD_SUCCESS) {
        aud_log(lg, AUD_LOG_ERROR, "%s(%s/%s): Error initialising socket: %s\n", __func__, cname(c), which,
                err_text(e, eb, sizeof eb));
        return e;
    }
    /* The re-use options have to be set before the bind below, as they affect whether the bind
       succeeds when another socket holds the port. */
    if (reuse) {
        aud_log(lg, AUD_LOG_DEBUG, "%s(%s/%s): socket is %d, setting socket re-use\n", __func__, cname(c), which,
                (int)*slot);
        e = aud_socket_set_reuseaddr(*slot, 1);
        if (e != AUD_SUCCESS)
            aud_log(lg, AUD_LOG_ERROR, "%s(%s/%s): Error enabling address re-use: %s\n", __func__, cname(c), which,
                    err_text(e, eb, sizeof eb));
    }
    if (port_reuse) {
        e = aud_socket_set_reuseport(*slot, 1);
        if (e == AUD_ERR_NOTSUPPORTED)
            aud_log(lg, AUD_LOG_NOTICE, "%s(%s/%s): Can't enable port re-use, continuing anyway: %s\n", __func__,
                    cname(c), which, err_text(e, eb, sizeof eb));
        else if (e != AUD_SUCCESS)
            aud_log(lg, AUD_LOG_ERROR, "%s(%s/%s): Error enabling port re-use: %s\n", __func__, cname(c), which,
                    err_text(e, eb, sizeof eb));
    }
    aud_sockaddr any;
    /* Binds to the wildcard address, so one socket serves all networks. With port 0 the system
       picks a free port, which conmon_channel_initialise_remote_unicast reads back. */
    aud_sockaddr_set_any(&any, AF_INET, port);
    aud_log(lg, AUD_LOG_DEBUG, "%s(%s/%s): binding to address 0x%08x:%u\n", __func__, cname(c), which, 0u,
            (unsigned)port);
    e = aud_socket_bind(*slot, &any);
    if (e != AUD_SUCCESS) {
        char at[64];
        aud_log(lg, AUD_LOG_ERROR, "%s(%s/%s): Error binding to %s: %s\n", __func__, cname(c), which,
                aud_sockaddr_to_string(&any, at, sizeof at), err_text(e, eb, sizeof eb));
        return e;
    }
    /* find_network needs the destination and interface index of each datagram. Without them it
       would reject everything received, so this failure ends the setup. */
    e = aud_socket_set_pktinfo(*slot, 1);
    if (e != AUD_SUCCESS) {
        aud_log(lg, AUD_LOG_ERROR, "%s(%s/%s): Error enabling recv destination: %s\n", __func__, cname(c), which,
                err_text(e, eb, sizeof eb));
        return e;
    }
    unsigned flags = kind_flags(c->kind);
    /* Applies just to the normal socket, as that is the one that joins the group. */
    if ((flags & KIND_RECV_MULTICAST) && slot == &c->normal) {
        int on = c->owner ? c->owner->loopback : 0;
        aud_log(lg, AUD_LOG_NOTICE, "%s(%s/%s): %s multicast loopback\n", __func__, cname(c), which,
                on ? "enabling" : "disabling");
        e = aud_socket_set_multicast_loop(*slot, on);
        if (e != AUD_SUCCESS)
            aud_log(lg, AUD_LOG_WARNING, "%s(%s/%s): Error %s multicast loopback: %s\n", __func__, cname(c), which,
                    on ? "enabling" : "disabling", err_text(e, eb, sizeof eb));
    }
    aud_event_loop *loop = c->env ? aud_env_get_event_loop(c->env) : NULL;
    /* The channel itself is the handler's context, so the handler must be removed before the
       channel is freed. */
    if ((flags & KIND_EVENT_LOOP) && loop) {
        e = aud_event_loop_set_socket_handler(loop, *slot, AUD_EVENT_SET_READ, socket_handler, c,
                                              AUD_EVENT_ADD_HANDLER);
        if (e != AUD_SUCCESS) {
            aud_log(lg, AUD_LOG_ERROR, "%s(%s/%s): Error adding socket to event loop: %s\n", __func__, cname(c),
                    which, err_text(e, eb, sizeof eb));
            return e;
        }
    } else {
        /* Without an event loop every kind is read by the caller-driven path. */
        e = aud_socket_set_blocking(*slot, 0);
        /* Treated as fatal because process_socket reads until nothing is waiting; on a blocking
           socket that last read would hang the caller. */
        if (e != AUD_SUCCESS) {
            aud_log(lg, AUD_LOG_ERROR, "%s(%s/%s): Error making socket non-blocking: %s\n", __func__, cname(c),
                    which, err_text(e, eb, sizeof eb));
            return e;
        }
    }
    return AUD_SUCCESS;
}

/* Opens the sockets the ports call for, then joins the group. Kind and ports must already be set.
   Either everything is open on return or nothing is. */
static aud_error initialise_sockets(conmon_channel *c)
{
    aud_logger *lg = logger_of(c->env);
    aud_log(lg, AUD_LOG_DEBUG, "%s(%s): creating socket\n", __func__, cname(c));
    /* With unicast port 4000 and multicast port 5000 the normal socket gets 5000 and the alternate
       4000. If both are 5000, or just one is set, a single socket is opened. */
    uint16_t normal_port = c->multicast_port ? c->multicast_port : c->unicast_port;
    unsigned flags = kind_flags(c->kind);
    /* REMOTE_ANYCAST is the one kind that binds without address re-use, so its port is not shared
       that way. Port re-use is asked for by the kinds that receive multicast, where several
       programs on a host may need the same port. */
    aud_error e = open_one(c, &c->normal, "normal", normal_port, c->kind != CONMON_CHANNEL_KIND_REMOTE_ANYCAST,
                           (flags & KIND_RECV_MULTICAST) != 0);
    if (e == AUD_SUCCESS && conmon_channel_has_alternate_socket(c))
        e = open_one(c, &c->alternate, "alternate", c->unicast_port, 1, 0);
    /* Also closes the normal socket when it was the alternate one that failed. */
    if (e != AUD_SUCCESS) {
        conmon_channel_terminate_sockets(c);
        return e;
    }
    aud_log(lg, AUD_LOG_DEBUG, "%s(%s): finished\n", __func__, cname(c));
    /* Makes the first joins. No refresh is needed, as the addresses have just been taken from the
       network list or are filled in by the caller afterwards. */
    conmon_channel_update_sockets(c, 0);
    return AUD_SUCCESS;
}

/* Sets the kind before any socket is opened, since open_one and conmon_channel_update_sockets act
   on its flags. fn is the public function's name for the log. */
static void start(conmon_channel *c, conmon_channel_kind kind, const char *fn)
{
    aud_log(logger_of(c->env), AUD_LOG_DEBUG, "%s(%s): initialising channel as %s\n", fn, cname(c), kind_name(kind));
    c->kind = kind;
    c->seqnum = 0;
}

/* A push channel has no multicast port, so it uses one socket. It is the one kind
   conmon_channel_send_message_to accepts. */
aud_error conmon_channel_initialise_push(conmon_channel *c, uint16_t port)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    start(c, CONMON_CHANNEL_KIND_PUSH, __func__);
    initialise_addresses(c, port, 0, 0);
    return initialise_sockets(c);
}

/* Records the port and addresses without opening a socket, so conmon_channel_process finds nothing
   to read. */
aud_error conmon_channel_initialise_passive_anycast(conmon_channel *c, uint16_t port)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    start(c, CONMON_CHANNEL_KIND_PASSIVE_ANYCAST, __func__);
    initialise_addresses(c, port, 0, 0);
    return AUD_SUCCESS;
}

/* Has the same kind as the passive anycast channel but leaves ports and addresses as they were,
   empty on a new channel. */
aud_error conmon_channel_initialise_passive_multicast(conmon_channel *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    start(c, CONMON_CHANNEL_KIND_PASSIVE_ANYCAST, __func__);
    return AUD_SUCCESS;
}

/* Opens the socket first and fills in the addresses afterwards, because the port may be known just
   after the bind. With port 0, if the system picks 49321, each address in the list carries 49321.
   A missing loopback interface ends the call before a socket is opened, but the kind is already
   set by then. */
aud_error conmon_channel_initialise_remote_unicast(conmon_channel *c, uint16_t port, conmon_subscription_table *t1,
                                                   conmon_subscription_table *t2)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log(logger_of(c->env), AUD_LOG_DEBUG, "%s (%s): initialising channel as REMOTE_ANYCAST\n", __func__,
            cname(c));
    c->kind = CONMON_CHANNEL_KIND_REMOTE_ANYCAST;
    c->seqnum = 0;
    c->tables[0] = t1;
    c->tables[1] = t2;
    /* Set directly because initialise_sockets takes the port to bind from here, before
       initialise_addresses has run. */
    c->unicast_port = port;
    if (aud_interface_find_loopback(&c->loopback_interface) != AUD_SUCCESS)
        return AUD_ERR_NOTFOUND;
    aud_error e = initialise_sockets(c);
    if (e != AUD_SUCCESS)
        return e;
    aud_sockaddr local;
    e = aud_socket_get_local_address(c->normal, &local);
    if (e != AUD_SUCCESS) {
        /* Without its port the channel cannot state its addresses, so the socket just opened is
           closed again. */
        conmon_channel_terminate_sockets(c);
        return e;
    }
    initialise_addresses(c, aud_sockaddr_get_port(&local), 0, 0);
    conmon_channel_update_sockets(c, 0);
    return AUD_SUCCESS;
}

/* Common path of the multicast and combo initialisers. Tables and ports are stored before the
   sockets are opened, because a socket in the event loop can deliver as soon as it is registered.
   Null tables mean that nothing is sent to subscribers. */
static aud_error init_multicast_kind(conmon_channel *c, conmon_channel_kind kind, const char *fn, uint16_t uport,
                                     uint16_t mport, uint32_t group, conmon_subscription_table *t1,
                                     conmon_subscription_table *t2)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    start(c, kind, fn);
    c->tables[0] = t1;
    c->tables[1] = t2;
    initialise_addresses(c, uport, mport, group);
    return initialise_sockets(c);
}

aud_error conmon_channel_initialise_remote_multicast(conmon_channel *c, uint16_t port, uint32_t group)
{
    return init_multicast_kind(c, CONMON_CHANNEL_KIND_REMOTE_MULTICAST, __func__, 0, port, group, NULL, NULL);
}

aud_error conmon_channel_initialise_multicast(conmon_channel *c, uint16_t port, uint32_t group)
{
    return init_multicast_kind(c, CONMON_CHANNEL_KIND_MULTICAST_ONLY, __func__, 0, port, group, NULL, NULL);
}

/* Sends to the group as well as to subscribers but does not join the group; a datagram that was
   addressed to a multicast address is dropped in conmon_channel_process_message. */
aud_error conmon_channel_initialise_combo_unicast_recv(conmon_channel *c, uint16_t uport, uint16_t mport,
                                                       uint32_t group, conmon_subscription_table *t1,
                                                       conmon_subscription_table *t2)
{
    return init_multicast_kind(c, CONMON_CHANNEL_KIND_COMBO_UNICAST_RECV, __func__, uport, mport, group, t1, t2);
}

/* The counterpart that joins the group: it sends both ways too, but accepts datagrams addressed to
   a multicast address and drops those sent to a unicast one. */
aud_error conmon_channel_initialise_combo_multicast_recv(conmon_channel *c, uint16_t uport, uint16_t mport,
                                                         uint32_t group, conmon_subscription_table *t1,
                                                         conmon_subscription_table *t2)
{
    return init_multicast_kind(c, CONMON_CHANNEL_KIND_COMBO_MULTICAST_RECV, __func__, uport, mport, group, t1, t2);
}

/* Sets just the kind and restarts the sequence numbers; the channel has no ports, addresses or
   sockets. */
aud_error conmon_channel_initialise_local(conmon_channel *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    start(c, CONMON_CHANNEL_KIND_LOCAL, __func__);
    return AUD_SUCCESS;
}

aud_error conmon_channel_initialise_subscribe_only(conmon_channel *c, uint16_t port)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    start(c, CONMON_CHANNEL_KIND_SUBSCRIBE_ONLY, __func__);
    initialise_addresses(c, port, 0, 0);
    return AUD_SUCCESS;
}

/* Brings the group memberships in line with the current interfaces. Calling it again without a
   change joins and leaves nothing, and a join that failed is tried again. Kinds that do not
   receive multicast return at once, so their address list is not refreshed here either. */
void conmon_channel_update_sockets(conmon_channel *c, int refresh)
{
    if (!c || !(kind_flags(c->kind) & KIND_RECV_MULTICAST))
        return;
    uint16_t count = network_count(c->networks);
    if (refresh) {
        /* Copies just the IP addresses; the ports and the valid mask stay as initialise_addresses
           set them. */
        for (uint16_t n = 0; n < CONMON_ADDRESSES_MAX && n < count; n++)
            if (c->addresses.valid & (1u << n))
                c->addresses.addresses[n].addr = c->networks->interfaces[n].ip_address;
    }
    aud_logger *lg = logger_of(c->env);
    uint32_t group = c->multicast_address.sin.sin_addr.s_addr;
    /* Goes over all possible networks, not just those listed: one that has dropped out of the list
       reads as down, and its membership is left. The leave still uses that interface's index, so
       the interfaces array must keep the entry. */
    for (uint16_t n = 0; n < CONMON_MAX_NETWORKS; n++) {
        const aud_interface *iface = &c->interfaces[n];
        uint32_t addr = n < count ? iface->address.sin.sin_addr.s_addr : 0;
        int up = n < count && iface->link_up;
        aud_log(lg, AUD_LOG_INFO, "%s(%s/%d): link=%s iface=0x%08x join=0x%08x \n", __func__, cname(c), n,
                up ? "up" : "down", ntohl(addr), ntohl(c->joined[n]));
        char eb[AUD_ERROR_FORMAT_SIZE];
        /* A membership is given up when the link is down or the address has changed. If the
           address goes from A to B, the group is left, joined becomes 0, and the block below joins
           again and stores B, all in one pass. */
        if (c->joined[n] && (!up || addr != c->joined[n])) {
            aud_error e = aud_socket_leave_multicast_addr(c->normal, group, iface->index);
            if (e == AUD_SUCCESS)
                aud_log(lg, AUD_LOG_INFO, "%s(%s/%d): dropped multicast membership\n", __func__, cname(c), n);
            else
                aud_log(lg, AUD_LOG_ERROR, "%s(%s/%d): Error dropping membership: %s\n", __func__, cname(c), n,
                        err_text(e, eb, sizeof eb));
            /* Cleared even when leaving failed, so that a stale entry does not block the next
               join. */
            c->joined[n] = 0;
        }
        /* joined is set just after a successful join. After a failure it stays 0, and the next
           update tries again. */
        if (up && addr && addr != c->joined[n] && aud_socket_is_valid(c->normal)) {
            aud_error e = aud_socket_join_multicast_addr(c->normal, group, iface->index);
            if (e == AUD_SUCCESS) {
                c->joined[n] = addr;
                aud_log(lg, AUD_LOG_INFO, "%s(%s/%d): Added multicast membership\n", __func__, cname(c), n);
            } else {
                aud_log(lg, AUD_LOG_ERROR, "%s(%s/%d): Error adding multicast membership: %s\n", __func__, cname(c),
                        n, err_text(e, eb, sizeof eb));
            }
        }
    }
}

/* Limits how many datagrams one conmon_channel_process call reads per socket; 0 restores the
   default, as a limit of 0 would stop all reading. */
void conmon_channel_set_max_messages(conmon_channel *c, uint32_t n)
{
    if (c)
        c->max_messages = n ? n : CONMON_CHANNEL_DEFAULT_MAX_MESSAGES;
}

/* There is one callback per channel, and a new one replaces the old. With a null callback messages
   are still read and entered in the history, but not delivered. */
void conmon_channel_set_callback(conmon_channel *c, conmon_channel_callback cb, void *context)
{
    if (!c)
        return;
    c->callback = cb;
    c->context = context;
}

int conmon_channel_socket_is_valid(const conmon_channel *c)
{
    return c && aud_socket_is_valid(c->normal);
}

/* True just when both ports are nonzero and differ. It looks at the ports alone and does not say
   whether the socket is open. */
int conmon_channel_has_alternate_socket(const conmon_channel *c)
{
    return c && c->unicast_port && c->multicast_port && c->unicast_port != c->multicast_port;
}

/* A null channel gives 0xFFFF, not 0, because 0 is a real channel type. */
conmon_channel_type conmon_channel_get_type(const conmon_channel *c) { return c ? c->type : 0xFFFF; }
conmon_channel_kind conmon_channel_get_kind(const conmon_channel *c) { return c ? c->kind : CONMON_CHANNEL_KIND_NONE; }
uint16_t conmon_channel_get_port(const conmon_channel *c) { return c ? c->unicast_port : 0; }
uint16_t conmon_channel_get_port2(const conmon_channel *c) { return c ? c->multicast_port : 0; }
aud_socket conmon_channel_get_socket(const conmon_channel *c) { return c ? c->normal : AUD_SOCKET_INVALID; }
const conmon_address_list *conmon_channel_get_addresses(const conmon_channel *c) { return c ? &c->addresses : NULL; }
conmon_channels *conmon_channel_get_owner(const conmon_channel *c) { return c ? c->owner : NULL; }

/* Stamps the message and moves the counter on. Sending does not do this, so the caller must stamp
   each new message first: receivers that see the same source and number again within their window
   drop it as a copy. */
void conmon_channel_next_seqnum(conmon_channel *c, conmon_message *m)
{
    if (!c || !m)
        return;
    conmon_message_set_seqnum(m, c->seqnum);
    c->seqnum++;
}

/* Exact, case-sensitive match against the names of all types; 0xFFFF when the name is null or
   unknown. */
conmon_channel_type conmon_channel_type_from_name(const char *name)
{
    if (!name)
        return 0xFFFF;
    for (conmon_channel_type t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        const char *n = conmon_channel_type_to_string(t);
        if (n && strcmp(n, name) == 0)
            return t;
    }
    return 0xFFFF;
}

/* ---- sending ---- */

aud_error conmon_channel_send_message(conmon_channel *c, const conmon_message *m)
{
    /* Sends one message on each network, to the group, to the subscribers or to both, as the
       kind's flags say. An error does not stop the loop; the first one is returned at the end.
       Success does not prove that anything left: it is also the result when no network is ready or
       nobody subscribes. */
    if (!c || !m)
        return AUD_ERR_INVALIDPARAMETER;
    uint16_t size = conmon_message_get_size(m);
    if (!conmon_message_size_is_valid(size))
        return AUD_ERR_INVALIDPARAMETER;
    aud_logger *lg = logger_of(c->env);
    unsigned flags = kind_flags(c->kind);
    aud_error first = AUD_SUCCESS;
    uint16_t count = network_count(c->networks);
    uint16_t seq = conmon_message_get_seqnum(m);
    char at[64], eb[AUD_ERROR_FORMAT_SIZE];
    for (uint16_t n = 0; n < count; n++) {
        if (flags & KIND_SENDS_MULTICAST) {
            /* A network whose outgoing interface is not set yet is passed over without an error. */
            if (!c->owner || !c->owner->tx_interface_set[n])
                continue;
            aud_log(lg, AUD_LOG_DEBUG, "%s(%s/%d): Sending message %d to multicast address %s\n", __func__, cname(c),
                    n, seq, aud_sockaddr_to_string(&c->multicast_address, at, sizeof at));
            /* Set anew for each send, because the length is passed by address and the call may
               change it. */
            size_t len = size;
            aud_error e = aud_socket_sendto(c->owner->tx_sockets[n], m, &len, &c->multicast_address);
            if (e != AUD_SUCCESS) {
                aud_log(lg, AUD_LOG_ERROR, "%s(%s/%d): Error sending message %d to %s (%s)\n", __func__, cname(c), n,
                        seq, at, err_text(e, eb, sizeof eb));
                if (first == AUD_SUCCESS)
                    first = e;
            }
        }
        if ((flags & KIND_SENDS_SUBSCRIBERS) && c->tables[0]) {
            aud_log(lg, AUD_LOG_DEBUG, "%s(%s/%d): Sending message %d to subscribers\n", __func__, cname(c), n, seq);
            /* When there are two sockets, subscribers are served from the alternate one, so that
               their copies carry the unicast port as source port. */
            aud_socket s = aud_socket_is_valid(c->alternate) ? c->alternate : c->normal;
            conmon_subscription_table *t = c->tables[0];
            for (uint16_t i = 0; i < conmon_subscription_table_count(t); i++) {
                conmon_subscription *r = conmon_subscription_table_used_at(t, i);
                if (!r || !(r->flags & CONMON_SUBSCRIPTION_FLAG_ADDRESSES))
                    continue;
                /* A subscriber gets a copy just on networks for which it gave an address. With
                   count 2 and valid 0x1 it is reached on network 0 and skipped on network 1. */
                if (r->addresses.count <= n || !(r->addresses.valid & (1u << n)))
                    continue;
                size_t len = size;
                aud_sockaddr_to_string(&r->sockaddrs[n], at, sizeof at);
                aud_error e = aud_socket_sendto(s, m, &len, &r->sockaddrs[n]);
                if (e != AUD_SUCCESS) {
                    aud_log(lg, AUD_LOG_ERROR, "%s(%s/network %d): Error sending message %d to %s (%s)\n", __func__,
                            cname(c), n, seq, at, err_text(e, eb, sizeof eb));
                    if (first == AUD_SUCCESS)
                        first = e;
                } else {
                    aud_log(lg, AUD_LOG_DEBUG, "%s(%s/network %d): Sent message %d to %s\n", __func__, cname(c), n,
                            seq, at);
                }
            }
        }
    }
    return first;
}

/* Sends to an explicit address list from a push channel, or delivers locally when the list is
   null. sent_mask gets bit i for each address i that was sent to, and is cleared first so that it
   is defined on early returns too. */
aud_error conmon_channel_send_message_to(conmon_channel *c, const conmon_message *m,
                                         const conmon_address_list *addresses, uint16_t *sent_mask)
{
    if (sent_mask)
        *sent_mask = 0;
    if (!c || !m)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->kind != CONMON_CHANNEL_KIND_PUSH)
        return AUD_ERR_INVALIDSTATE;
    uint16_t size = conmon_message_get_size(m);
    if (!conmon_message_size_is_valid(size))
        return AUD_ERR_INVALIDPARAMETER;
    aud_logger *lg = logger_of(c->env);
    /* Local delivery calls the callback directly, within this call, without the checks and the
       duplicate history of the receive path. sent_mask stays 0 although the result is success. */
    if (!addresses) {
        aud_log(lg, AUD_LOG_INFO, "%s(%s): fired loopback message\n", __func__, cname(c));
        if (c->callback)
            c->callback(c, m, c->context);
        return AUD_SUCCESS;
    }
    char text[CONMON_ADDRESSES_TEXT_SIZE];
    aud_log(lg, AUD_LOG_DEBUG, "%s(%s): Sending message to addresses %s\n", __func__, cname(c),
            conmon_address_list_to_string(addresses, text, sizeof text));
    conmon_message_log(lg, AUD_LOG_DEBUG, "  ", m);
    aud_error first = AUD_SUCCESS;
    uint16_t ok = 0;
    for (uint16_t i = 0; i < CONMON_ADDRESSES_MAX && i < addresses->count; i++) {
        /* Entries that are not marked valid or have port 0 are skipped and do not count as errors. */
        if (!(addresses->valid & (1u << i)) || !addresses->addresses[i].port)
            continue;
        aud_sockaddr to;
        aud_sockaddr_set_ipv4(&to, addresses->addresses[i].addr, addresses->addresses[i].port);
        size_t len = size;
        aud_error e = aud_socket_sendto(c->normal, m, &len, &to);
        if (e == AUD_SUCCESS) {
            ok |= (uint16_t)(1u << i);
        } else {
            char eb[AUD_ERROR_FORMAT_SIZE];
            aud_log(lg, AUD_LOG_WARNING, "%s(%s/%d): Error sending message: %s\n", __func__, cname(c), i,
                    err_text(e, eb, sizeof eb));
            if (first == AUD_SUCCESS)
                first = e;
        }
    }
    if (sent_mask)
        *sent_mask = ok;
    /* One successful send is enough. If the second of three sends fails, the mask is 0x5 and the
       result is success; if all fail, the first error is returned. A list without a usable entry
       gives success with mask 0, so a caller who needs to know must look at the mask. */
    return ok ? AUD_SUCCESS : first;
}

/* ---- receiving ---- */

aud_error conmon_channel_check_received(conmon_channel *c, const void *data, size_t len)
{
    /* Checks a datagram before anything in it is used: SUCCESS to go on, INVALIDDATA for a bad
       length, ALREADY for the client's own message. c must not be null. */
    aud_logger *lg = logger_of(c->env);
    /* Has to come first: the size field read below lies in the message head, which a shorter
       datagram does not fully contain. */
    if (len < CONMON_MESSAGE_HEAD_SIZE) {
        aud_log(lg, AUD_LOG_ERROR, "%s(%s) receved invalid message: size %u < conmon message head size %d\n",
                __func__, cname(c), (unsigned)len, CONMON_MESSAGE_HEAD_SIZE);
        return AUD_ERR_INVALIDDATA;
    }
    const conmon_message *m = data;
    uint16_t size = conmon_message_get_size(m);
    if (size != len || !conmon_message_size_is_valid(size)) {
        aud_log(lg, AUD_LOG_ERROR, "%s(%s) receved invalid message: size %u != expected size %d\n", __func__,
                cname(c), (unsigned)len, size);
        return AUD_ERR_INVALIDDATA;
    }
    /* Static storage starts as zeros, the same value conmon_channels_set_instance_id stores for a
       null id. */
    static const conmon_instance_id unassigned;
    /* Own messages come back just when loopback is on. While the client has no id the check is
       skipped, since a zero id would match other senders that have none yet. */
    if (c->owner && c->owner->loopback && !conmon_instance_id_equal(&c->owner->own_id, &unassigned)) {
        conmon_instance_id src = conmon_message_get_source_instance_id(m);
        if (conmon_instance_id_equal(&src, &c->owner->own_id)) {
            aud_log(lg, AUD_LOG_DEBUG, "%s(%s) recv'ed message from self, ignoring\n", __func__, cname(c));
            return AUD_ERR_ALREADY;
        }
    }
    return AUD_SUCCESS;
}

/* Finds the network index for the interface a datagram came in on. Returns 1 with *network set, or
   0 with it untouched, after which the datagram is dropped. The index is below network_count, or 0
   for the loopback case. */
static int find_network(conmon_channel *c, const aud_recv_info *info, uint16_t *network)
{
    aud_logger *lg = logger_of(c->env);
    if (!(info->flags & AUD_RECV_SOURCE)) {
        aud_log(lg, AUD_LOG_ERROR, "%s(%s) error recving message: no 'from' information\n", __func__, cname(c));
        return 0;
    }
    if (!(info->flags & AUD_RECV_DEST)) {
        aud_log(lg, AUD_LOG_ERROR, "%s(%s) error recving message: no 'to' information\n", __func__, cname(c));
        return 0;
    }
    if (!(info->flags & AUD_RECV_IFINDEX)) {
        aud_log(lg, AUD_LOG_ERROR, "%s(%s) error recving message: no 'index' information\n", __func__, cname(c));
        return 0;
    }
    uint16_t count = network_count(c->networks);
    for (uint16_t n = 0; n < count; n++)
        if (c->networks->interfaces[n].ifindex == info->ifindex) {
            *network = n;
            return 1;
        }
    /* Second attempt: the index reported with a packet can differ from the interface's normal one,
       so the separate pktinfo_index is compared as well. The first loop has to finish before this,
       so an exact match on any network wins. */
    for (uint16_t n = 0; n < count; n++)
        if (c->interfaces[n].pktinfo_index == info->ifindex) {
            aud_log(lg, AUD_LOG_DEBUG, "%s(%s) inferring network %u from index %u and pktinfo_index %u\n", __func__,
                    cname(c), n, info->ifindex, c->interfaces[n].pktinfo_index);
            *network = n;
            return 1;
        }
    /* Messages from programs on the same host can arrive over the loopback interface, which is in
       no network list. For REMOTE_ANYCAST they are booked as network 0. */
    if (c->kind == CONMON_CHANNEL_KIND_REMOTE_ANYCAST && info->ifindex == c->loopback_interface.index) {
        aud_log(lg, AUD_LOG_INFO, "%s(%s): mapping localhost index %d to network id 0\n", __func__, cname(c),
                (int)info->ifindex);
        *network = 0;
        return 1;
    }
    aud_log(lg, AUD_LOG_ERROR, "%s(%s): error finding network id for interface index %d\n", __func__, cname(c),
            (int)info->ifindex);
    return 0;
}

void conmon_channel_process_message(conmon_channel *c, const conmon_message *m, size_t len,
                                    const aud_sockaddr *source, const aud_sockaddr *dest, uint16_t network)
{
    /* Filters by destination, drops copies and calls the callback for new messages. It does no
       length or ownership check itself: conmon_channel_check_received has to pass first. source
       and dest may be null, and a null dest skips the filter. */
    aud_logger *lg = logger_of(c->env);
    aud_mtime now;
    aud_mtime_now(&now);
    char from[64] = "", to[64] = "";
    if (source)
        aud_sockaddr_to_string(source, from, sizeof from);
    if (dest)
        aud_sockaddr_to_string(dest, to, sizeof to);
    aud_log(lg, AUD_LOG_DEBUG, "%s(%s): got a message (length=%lu from=%s to=%s network_id=%d)\n", __func__,
            cname(c), (unsigned long)len, from, to, network);
    if (dest) {
        /* The sockets are bound to the wildcard address, so the port alone does not tell whether a
           datagram was sent to a group or to this host. Each kind accepts just one of the two. */
        int mc = aud_sockaddr_is_multicast(dest);
        if ((kind_flags(c->kind) & KIND_RECV_MULTICAST) && !mc) {
            aud_log(lg, AUD_LOG_DEBUG, "%s(%s): ignoring unexpected unicast message\n", __func__, cname(c));
            return;
        }
        if (!(kind_flags(c->kind) & KIND_RECV_MULTICAST) && mc) {
            aud_log(lg, AUD_LOG_DEBUG, "%s(%s): ignoring unexpected multicast message\n", __func__, cname(c));
            return;
        }
    }
    conmon_instance_id id = conmon_message_get_source_instance_id(m);
    /* The message enters the history before the callback runs. Filtered messages returned above
       and are not recorded, so they cannot hide a later accepted copy. */
    if (conmon_channel_history_check(&c->history, &id, conmon_message_get_seqnum(m), network, source, &now)) {
        if (c->callback)
            c->callback(c, m, c->context);
        aud_log(lg, AUD_LOG_DEBUG, "%s(%s): finished (new message)\n", __func__, cname(c));
    } else {
        aud_log(lg, AUD_LOG_DEBUG, "%s(%s): finished (duplicate message)\n", __func__, cname(c));
    }
}

/* One datagram; TIMEDOUT when none is waiting. */
static aud_error receive_one(conmon_channel *c, aud_socket s)
{
    /* Reads, checks and dispatches one datagram. A datagram that is dropped as invalid, the
       client's own or from an unknown network still gives SUCCESS, so a bad one does not stop the
       caller's loop; other results come from the socket. */
    aud_recv_info info;
    memset(&info, 0, sizeof info);
    info.flags = AUD_RECV_SOURCE | AUD_RECV_DEST | AUD_RECV_IFINDEX;
    /* The buffer's capacity on entry, the received length afterwards. */
    size_t len = sizeof c->buffer;
    aud_error e = aud_socket_recvmsg(s, c->buffer, &len, &info);
    if (e == AUD_ERR_MSGSIZE)
        return AUD_SUCCESS; /* larger than any ConMon message: dropped */
    if (e != AUD_SUCCESS)
        return e;
    aud_logger *lg = logger_of(c->env);
    aud_log(lg, AUD_LOG_DEBUG, "\n");
    aud_log(lg, AUD_LOG_DEBUG, "-------------------------------------------------------\n");
    aud_log(lg, AUD_LOG_INFO, "%s(%s): got message\n", __func__, cname(c));
    /* The size field is checked here too: the body length of a message whose
       field claims more or less than arrived would read past the datagram. */
    if (conmon_channel_check_received(c, c->buffer, len) != AUD_SUCCESS)
        return AUD_SUCCESS;
    uint16_t network = 0;
    if (!find_network(c, &info, &network))
        return AUD_SUCCESS;
    conmon_channel_process_message(c, (const conmon_message *)c->buffer, len, &info.source, &info.dest, network);
    return AUD_SUCCESS;
}

/* Reads until nothing is waiting or max_messages reads are done, whichever comes first. Dropped
   datagrams use up the limit too. What is left stays queued in the socket for the next call, so a
   busy channel cannot hold up the others without end. */
static aud_error process_socket(conmon_channel *c, aud_socket s)
{
    for (uint32_t i = 0; i < c->max_messages; i++) {
        aud_error e = receive_one(c, s);
        if (e == AUD_ERR_TIMEDOUT)
            return AUD_SUCCESS;
        if (e != AUD_SUCCESS) {
            char eb[AUD_ERROR_FORMAT_SIZE];
            aud_log(logger_of(c->env), AUD_LOG_ERROR, "%s(%s): error recving: %s\n", __func__, cname(c),
                    err_text(e, eb, sizeof eb));
            return e;
        }
    }
    return AUD_SUCCESS;
}

/* Caller-driven reading. The normal socket is read first and an error there leaves the alternate
   unread. Each socket has its own max_messages limit, so with 10 one call handles at most 20
   datagrams. */
aud_error conmon_channel_process(conmon_channel *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    aud_event_loop *loop = c->env ? aud_env_get_event_loop(c->env) : NULL;
    /* Reading here as well would compete with the handler for the same datagrams, and these
       sockets were not made non-blocking by open_one. */
    if ((kind_flags(c->kind) & KIND_EVENT_LOOP) && loop)
        return AUD_SUCCESS; /* read by the event loop's handler */
    if (aud_socket_is_valid(c->normal)) {
        aud_error e = process_socket(c, c->normal);
        if (e != AUD_SUCCESS)
            return e;
    }
    if (aud_socket_is_valid(c->alternate))
        return process_socket(c, c->alternate);
    return AUD_SUCCESS;
}

/* Event loop entry: reads one datagram per call. There is no caller to hand an error to, so it is
   logged; TIMEDOUT just means that nothing was waiting. */
static void socket_handler(int flag, aud_socket s, int set, void *context)
{
    (void)set;
    conmon_channel *c = context;
    if (flag == 1 || !c)
        return;
    aud_logger *lg = logger_of(c->env);
    aud_log(lg, AUD_LOG_DEBUG, "%s(%s): starting\n", __func__, cname(c));
    aud_error e = receive_one(c, s);
    if (e != AUD_SUCCESS && e != AUD_ERR_TIMEDOUT) {
        char eb[AUD_ERROR_FORMAT_SIZE];
        aud_log(lg, AUD_LOG_ERROR, "%s(%s) error recving message: %s\n", __func__, cname(c),
                err_text(e, eb, sizeof eb));
    }
}

/* Closes both sockets and forgets the memberships. It can be called repeatedly and on a
   half-opened channel, as invalid slots are skipped. Kind, ports, addresses and the duplicate
   history are kept. */
void conmon_channel_terminate_sockets(conmon_channel *c)
{
    if (!c)
        return;
    aud_event_loop *loop = c->env ? aud_env_get_event_loop(c->env) : NULL;
    aud_socket *slots[2] = { &c->alternate, &c->normal };
    const char *names[2] = { "alternate", "normal" };
    for (int i = 0; i < 2; i++) {
        if (!aud_socket_is_valid(*slots[i]))
            continue;
        /* Must come before the close: afterwards the system can give the same descriptor number to
           a new socket, and the loop would still tie it to this channel. */
        if (loop)
            aud_event_loop_remove_socket(loop, *slots[i], AUD_EVENT_SET_READ);
        aud_socket_close(slots[i]);
        *slots[i] = AUD_SOCKET_INVALID;
        aud_log(logger_of(c->env), AUD_LOG_DEBUG, "%s(%s/%s): closed socket\n", __func__, cname(c), names[i]);
    }
    /* Closing a socket ends its group memberships, so the record has to go too; otherwise a
       reopened socket would count as already joined and receive no multicast. */
    memset(c->joined, 0, sizeof c->joined);
}

/* Reports success in all cases, also for a null channel, which the call below ignores. */
aud_error conmon_channel_terminate(conmon_channel *c)
{
    conmon_channel_terminate_sockets(c);
    return AUD_SUCCESS;
}
