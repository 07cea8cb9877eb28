/* The ConMon client; see conmon_client.h. */
#include "conmon_client.h"

#include "aud_event_loop.h"
#include "aud_interface.h"
#include "aud_log.h"
#include "conmon_channel.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Seconds that to_state loads into the connection timer of an auto-connected client: 2 s to wait
   for the Connect response, 5 s before the next attempt, 10 s without a valid message before a
   live connection is given up. */
#define CONNECTING_TIMEOUT 2
#define RECONNECT_TIMEOUT 5
#define CONNECTED_TIMEOUT 10
/* Far enough below CONNECTED_TIMEOUT that several keepalives fit into one silence. If the last
   message came at 0 s and nothing else is sent, keepalives leave at 3, 6 and 9 s, and the
   connection times out at 10 s. */
#define KEEPALIVE_INTERVAL 3
/* Keepalive time announced in the Connect request of an auto-connected client. A manual connection
   announces 0, because its keepalive timer is never armed. */
#define AUTO_KEEPALIVE_SECONDS 10

/* One request that waits for its response. The response is matched by seqnum and must then carry
   the same opcode. The caller's request id is a pointer to this slot, so an id is only meaningful
   until its slot is taken by a later request. */
struct conmon_client_request {
    int in_use;
    /* Set for the one slot outside the table that Connect and the keepalive use. Such a slot does
       not count in requests_in_use, and free_slot relies on this flag to leave that count alone. */
    int shared;
    uint16_t seqnum;
    uint16_t opcode;
    conmon_client_response_fn callback;
    void *context;
};

/* A timer that works in two ways. With an event loop the loop's timer object fires a handler, and
   armed stays 0. Without one, armed and deadline are set here and conmon_client_process_sockets
   compares the deadline with the clock. */
typedef struct client_timer {
    aud_timer *timer;   /* with an event loop */
    aud_utime interval; /* zero: not armed */
    int armed;          /* without one: the deadline below is set */
    aud_mtime deadline;
} client_timer;

/* All state of one client. The channels hold pointers to interfaces, server.networks and
   server.instance_id, as well as to both subscription tables, so those members are updated in
   place and the struct must not be moved or copied. */
struct conmon_client {
    aud_env *env;
    aud_logger *logger;
    conmon_client_config config;
    conmon_channels *channels;
    /* Subscriptions of this client to other devices, merged from the server's RX lists. It is
       cleared on every disconnect. */
    conmon_subscription_table *remote;
    /* Receivers of this client's own metering, replaced as a whole by each TX list from the
       server. The metering channel sends to the entries of this table. */
    conmon_subscription_table *local;

    /* Set while the client reconnects by itself. The keepalive and connection timers run only in
       this mode; a manual connection has neither. */
    int auto_connect;
    aud_socket sock;
    conmon_client_state state;
    /* Next sequence number to hand out. It is never 0, because 0 in a message means that no number
       has been given yet. */
    uint16_t next_seqnum;
    client_timer keepalive;
    client_timer connection;

    conmon_server_info server; /* what the server's Connect response told, kept up to date */
    aud_interface interfaces[CONMON_MAX_NETWORKS];

    /* Size of the request table. The table is allocated by the first connection attempt and kept
       until the client is freed, so this must not change in between. */
    uint16_t max_requests;
    uint16_t requests_in_use;
    /* Where the search for a free slot begins. It moves past the slot last taken, so that a freed
       slot, and with it an old request id, is reused as late as possible. */
    uint16_t next_slot;
    conmon_client_request *requests;
    /* The slot for Connect and keepalive. Being apart from the table, it leaves both of them able
       to go out when all ordinary slots are taken. */
    conmon_client_request shared;

    conmon_client_callback sockets_changed;
    conmon_client_callback state_changed;
    conmon_client_callback networks_changed;
    conmon_client_callback device_name_changed;
    conmon_client_callback domain_name_changed;
    conmon_client_subscriptions_fn subscriptions_changed;
    /* Handlers by channel type and direction. Both indexes come from received messages or from
       callers and are checked against the array's bounds before use. */
    conmon_client_monitoring_handler handlers[CONMON_NUM_CHANNEL_TYPES][2];
    conmon_client_control_handler control_handler; /* type 0, direction rx */

    /* One flag for each channel type, set once a global subscription request has been sent and
       cleared by its counterpart or by a disconnect. */
    uint8_t global[CONMON_NUM_CHANNEL_TYPES];
    int tx_metering;
    void *user_data;
    int dispatching;
    /* Set only while the handler of a named channel message runs. Together with named_source it
       lets that handler look up the sender's name by instance id, even if the sender is in no
       table. */
    const conmon_message *named_message;
    char named_source[CONMON_NAME_LENGTH];

    /* The single buffer in which each control request is built. Building a new request overwrites
       the one before, which is fine because a request has been passed to the socket before its
       function returns. */
    conmon_server_message request_buffer;
    conmon_server_message receive_buffer;
    uint8_t channel_buffer[CONMON_MESSAGE_MAX_SIZE];
    /* Entries changed by the latest merge, as handed to the subscriptions callback. They point
       into the remote table, and the next merge overwrites the array, so a callback must not keep
       them. */
    const conmon_subscription *changed[CONMON_CLIENT_SUBSCRIPTIONS];
};

static const conmon_instance_id no_instance_id;

/* ---- configuration ---- */

aud_error conmon_client_config_init(conmon_client_config *config, const char *name)
{
    if (!config)
        return AUD_ERR_INVALIDPARAMETER;
    memset(config, 0, sizeof *config);
    conmon_name_copy(config->name, sizeof config->name, name ? name : "");
    aud_sockaddr_set_ipv4(&config->server_address, htonl(INADDR_LOOPBACK), CONMON_CLIENT_SERVER_PORT);
    config->protocol_version = CONMON_SERVER_VERSION_CURRENT;
    config->channels = CONMON_CLIENT_DEFAULT_CHANNELS;
    return AUD_SUCCESS;
}

/* Gives a config on the heap, to be released with conmon_client_config_release. NULL means that
   memory ran out. */
conmon_client_config *conmon_client_config_create(const char *name)
{
    conmon_client_config *c = malloc(sizeof *c);
    if (c)
        conmon_client_config_init(c, name);
    return c;
}

void conmon_client_config_release(conmon_client_config *config)
{
    free(config);
}

/* Sets the version in which requests are built. It is a starting point only: when an older server
   refuses the Connect request, the client's own copy is lowered to the version of that server. */
aud_error conmon_client_config_set_version(conmon_client_config *c, uint16_t vers)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->protocol_version = vers;
    return AUD_SUCCESS;
}

/* A NULL address restores the default of loopback and usual port, so it does not mean "no
   address". */
aud_error conmon_client_config_set_server_address(conmon_client_config *c, const aud_sockaddr *address)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    if (address)
        c->server_address = *address;
    else
        aud_sockaddr_set_ipv4(&c->server_address, htonl(INADDR_LOOPBACK), CONMON_CLIENT_SERVER_PORT);
    return AUD_SUCCESS;
}

/* Changes only the port of an address already set. With none set, the port is combined with the
   loopback address, so that the result can be used at once. */
aud_error conmon_client_config_set_port(conmon_client_config *c, uint16_t port)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    if (!aud_sockaddr_is_set(&c->server_address))
        aud_sockaddr_set_ipv4(&c->server_address, htonl(INADDR_LOOPBACK), port);
    else
        aud_sockaddr_set_port(&c->server_address, port);
    return AUD_SUCCESS;
}

/* Sets or clears one channel in the mask without touching the others. For bit 3 the mask is 0x8,
   so a value of 0x5 becomes 0xD when switched on and goes back to 0x5 when switched off. */
static aud_error set_channel_bit(conmon_client_config *c, unsigned bit, int on)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    if (on)
        c->channels |= 1u << bit;
    else
        c->channels &= ~(1u << bit);
    return AUD_SUCCESS;
}

aud_error conmon_client_config_set_metering(conmon_client_config *c, int on)
{
    return set_channel_bit(c, CONMON_CHANNEL_TYPE_METERING, on);
}

aud_error conmon_client_config_set_serial(conmon_client_config *c, int on)
{
    return set_channel_bit(c, CONMON_CHANNEL_TYPE_SERIAL, on);
}

aud_error conmon_client_config_set_vendor_broadcast(conmon_client_config *c, int on)
{
    return set_channel_bit(c, CONMON_CHANNEL_TYPE_VENDOR_BROADCAST, on);
}

aud_error conmon_client_config_set_metering_port(conmon_client_config *c, uint16_t port)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->metering_port = port;
    return AUD_SUCCESS;
}

/* The group is an IPv4 address in network order, as the channel set-up expects it. If it is not a
   multicast address, the client opens no vendor broadcast channel of its own. */
aud_error conmon_client_config_set_vendor_broadcast_group(conmon_client_config *c, uint32_t group)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->vendor_broadcast_group = group;
    return AUD_SUCCESS;
}

/* A nonzero value lets conmon_client_new_config go on without a metering channel when its socket
   cannot be set up. With zero that failure ends the creation. */
aud_error conmon_client_config_set_metering_optional(conmon_client_config *c, int optional)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    if ((uint32_t)optional != c->metering_optional)
        c->metering_optional = (uint32_t)optional;
    return AUD_SUCCESS;
}

aud_error conmon_client_config_set_metering_max_messages(conmon_client_config *c, uint32_t n)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->metering_max_messages = n;
    return AUD_SUCCESS;
}

aud_error conmon_client_config_set_serial_max_messages(conmon_client_config *c, uint32_t n)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->serial_max_messages = n;
    return AUD_SUCCESS;
}

aud_error conmon_client_config_set_vendor_broadcast_max_messages(conmon_client_config *c, uint32_t n)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    c->vendor_broadcast_max_messages = n;
    return AUD_SUCCESS;
}

/* Kept in the interface but has no effect: the arguments are ignored and the answer is always
   AUD_ERR_NOTSUPPORTED. */
aud_error conmon_client_config_set_exclusive_address(conmon_client_config *c, int on)
{
    (void)c;
    (void)on;
    return AUD_ERR_NOTSUPPORTED;
}

/* ---- small helpers ---- */

static const char *errtext(aud_error e, char *buf, size_t size)
{
    return aud_error_format(e, buf, size);
}

const char *conmon_client_state_to_string(conmon_client_state state)
{
    switch (state) {
    case CONMON_CLIENT_NO_CONNECTION: return "NO_CONNECTION";
    case CONMON_CLIENT_CONNECTING: return "CONNECTING";
    case CONMON_CLIENT_CONNECTED: return "CONNECTED";
    case CONMON_CLIENT_RECONNECT_PENDING: return "RECONNECT_PENDING";
    default: return "???";
    }
}

/* Read from the config for every request rather than cached, because handle_connect_response may
   lower it. All requests built after that use the lowered version. */
static uint16_t vers_of(const conmon_client *c)
{
    return c->config.protocol_version;
}

static void timer_cancel(client_timer *t)
{
    if (t->timer)
        aud_timer_cancel(t->timer);
    t->armed = 0;
}

/* Starts the timer anew from now with its current interval. A zero interval means that the state
   does not use this timer. In that case a running loop timer is not stopped here; to_state has
   cancelled it before. */
static void timer_arm(conmon_client *c, client_timer *t)
{
    if (!t->interval.tv_sec && !t->interval.tv_usec) {
        aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished (no timeout interval)\n", __func__);
        t->armed = 0;
        return;
    }
    if (t->timer) {
        aud_timer_start_interval(t->timer, NULL, &t->interval);
        aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished (updated recurring timer to %lu.%06lu)\n", __func__,
                (unsigned long)t->interval.tv_sec, (unsigned long)t->interval.tv_usec);
        return;
    }
    /* Without an event loop the deadline is kept on the monotonic clock, so that setting the
       system time neither triggers nor delays a timeout. The wall time below serves the log line
       only. */
    aud_mtime now;
    aud_mtime_now(&now);
    aud_mtime_add(&t->deadline, &now, &t->interval);
    t->armed = 1;
    aud_utime wall;
    aud_mtime_to_wall(&wall, &t->deadline);
    aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished (next connection timeout is now %lu.%06lu\n", __func__,
            (unsigned long)wall.tv_sec, (unsigned long)wall.tv_usec);
}

/* Re-arms a timer of the current state (after a message or a request). */
static void timer_rearm(conmon_client *c, client_timer *t)
{
    if (!c->auto_connect) {
        aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished (manually connected)\n", __func__);
        return;
    }
    timer_arm(c, t);
}

/* The one place where an existing client changes state. It also sets up the timers that belong to
   the new state, so assigning c->state directly would leave the timers of the old state running. */
static void to_state(conmon_client *c, conmon_client_state next, const char *reporter, const char *reason, int notify)
{
    /* Going to the current state does nothing at all: no timer is restarted and no callback runs.
       Callers that want a new deadline in the same state must arm the timer themselves, as
       handle_connection_timeout does. */
    if (next == c->state)
        return;
    aud_log(c->logger, AUD_LOG_INFO, "%s(%s): %s->%s (%s)\n", "conmon_client_to_state_inner",
            reporter ? reporter : "???", conmon_client_state_to_string(c->state), conmon_client_state_to_string(next),
            reason ? reason : "???");
    if (c->auto_connect) {
        /* Both timers are stopped and their intervals cleared first, so that each state below
           names only the timers it needs. NO_CONNECTION names none, and the timer_arm calls at the
           end then find zero intervals and start nothing. */
        timer_cancel(&c->keepalive);
        timer_cancel(&c->connection);
        memset(&c->keepalive.interval, 0, sizeof c->keepalive.interval);
        memset(&c->connection.interval, 0, sizeof c->connection.interval);
        c->state = next;
        switch (next) {
        case CONMON_CLIENT_CONNECTING:
            c->connection.interval.tv_sec = CONNECTING_TIMEOUT;
            break;
        case CONMON_CLIENT_RECONNECT_PENDING:
            c->connection.interval.tv_sec = RECONNECT_TIMEOUT;
            break;
        case CONMON_CLIENT_CONNECTED:
            /* The only state that uses both timers: the connection timer is pushed back by each
               valid message from the server, the keepalive timer by each tracked request that is
               sent. */
            c->connection.interval.tv_sec = CONNECTED_TIMEOUT;
            c->keepalive.interval.tv_sec = KEEPALIVE_INTERVAL;
            break;
        default:
            break;
        }
        timer_arm(c, &c->connection);
        timer_arm(c, &c->keepalive);
    } else {
        c->state = next;
        timer_cancel(&c->keepalive);
        timer_cancel(&c->connection);
        aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished (manually connected)\n", __func__);
    }
    /* Comes last, when state and timers already agree, so that the callback sees the new state
       through the getters. */
    if (notify && c->state_changed)
        c->state_changed(c);
}

/* Releases a slot without telling anyone. Calling it twice is harmless, since a free slot is left
   alone and the count is not lowered again. The context stays in place for a callback that runs
   after its slot was freed. */
static void free_slot(conmon_client *c, conmon_client_request *r)
{
    if (!r || !r->in_use)
        return;
    r->in_use = 0;
    r->callback = NULL;
    if (!r->shared && c->requests_in_use)
        c->requests_in_use--;
}

/* Ends a request with its result. The callback runs while the slot is still taken, so requests it
   sends get other slots, and its id and context remain valid until it returns. If the callback
   cancels the request itself, the later free_slot does nothing. */
static void complete(conmon_client *c, conmon_client_request *r, aud_error result)
{
    if (!r->in_use)
        return;
    if (r->callback)
        r->callback(c, r, result);
    free_slot(c, r);
}

/* Hands out 1 to 65535 and then begins at 1 again: after 65535 the addition gives 0, which is
   replaced by 1. */
static uint16_t take_seqnum(conmon_client *c)
{
    uint16_t s = c->next_seqnum;
    c->next_seqnum = (uint16_t)(c->next_seqnum + 1);
    if (!c->next_seqnum)
        c->next_seqnum = 1;
    return s;
}

/* Numbers a message only if its field is still 0. This relies on the request buffer having been
   cleared before the message was built; with old contents the previous number would be sent again
   and the response could match the wrong request. */
static void give_seqnum(conmon_client *c, conmon_server_message *m)
{
    if (!conmon_server_message_get_seqnum(m))
        conmon_server_message_set_seqnum(m, take_seqnum(c));
}

static aud_error send_datagram(conmon_client *c, const conmon_server_message *m)
{
    if (!aud_socket_is_valid(c->sock))
        return AUD_ERR_NOTCONN;
    size_t len = conmon_server_message_get_size(m);
    return aud_socket_send(c->sock, m->bytes, &len);
}

/* Sends the request in the request buffer through the request table. */
static aud_error send_request(conmon_client *c, conmon_client_response_fn cb, conmon_client_request_id *out)
{
    conmon_server_message *m = &c->request_buffer;
    if (out)
        *out = NULL;
    if (c->state == CONMON_CLIENT_NO_CONNECTION)
        return AUD_ERR_NOTCONN;
    /* Nobody wants the answer, so no slot is taken. If the server's flags say it can, it is asked
       to send no response at all; otherwise a response arrives that matches no slot and is merely
       logged. */
    if (!cb && !out) {
        if (c->server.server_flags & 1)
            conmon_server_message_set_status(m, (uint16_t)(conmon_server_message_get_status(m) |
                                                           CONMON_SEND_STATUS_NO_RESPONSE));
        give_seqnum(c, m);
        return send_datagram(c, m);
    }
    /* All slots are taken, or there is no table yet. The caller gets AUD_ERR_NOBUFS and nothing
       has been sent. */
    if (!c->requests || c->requests_in_use >= c->max_requests)
        return AUD_ERR_NOBUFS;
    conmon_client_request *r = NULL;
    /* Searches the table once around, beginning at next_slot. With 4 slots, next_slot 3 and slots
       3 and 0 taken, it tries 3, 0 and 1, takes 1 and leaves next_slot at 2. */
    for (uint16_t i = 0; i < c->max_requests; i++) {
        uint16_t k = (uint16_t)((c->next_slot + i) % c->max_requests);
        if (!c->requests[k].in_use) {
            r = &c->requests[k];
            c->next_slot = (uint16_t)((k + 1) % c->max_requests);
            break;
        }
    }
    if (!r)
        return AUD_ERR_NOBUFS;
    /* The slot is reserved before the send so that one free_slot undoes everything if the datagram
       is refused. In that case the callback is not called; the caller learns of the failure from
       the return value. */
    r->in_use = 1;
    r->shared = 0;
    r->context = NULL;
    r->callback = NULL;
    c->requests_in_use++;
    give_seqnum(c, m);
    aud_error e = send_datagram(c, m);
    if (e != AUD_SUCCESS) {
        free_slot(c, r);
        return e;
    }
    /* A request shows the server that the client is alive just as a keepalive does, so the next
       keepalive is counted from here. */
    timer_rearm(c, &c->keepalive);
    /* Filling these in after the send is early enough, because responses are read only by
       conmon_client_process_sockets and not during the send. */
    r->seqnum = conmon_server_message_get_seqnum(m);
    r->opcode = conmon_server_message_get_opcode(m);
    r->callback = cb;
    if (out)
        *out = r;
    return AUD_SUCCESS;
}

/* Sends the request buffer through the slot shared by Connect and the
   keepalive. A refused datagram leaves the slot free. */
static aud_error send_shared(conmon_client *c, conmon_client_response_fn cb)
{
    conmon_server_message *m = &c->request_buffer;
    /* Only one Connect or keepalive can be outstanding. conmon_client_send_keepalive therefore
       frees an unanswered keepalive before it comes here. */
    if (c->shared.in_use)
        return AUD_ERR_INVALIDSTATE;
    give_seqnum(c, m);
    aud_error e = send_datagram(c, m);
    if (e != AUD_SUCCESS)
        return e;
    timer_rearm(c, &c->keepalive);
    c->shared.in_use = 1;
    c->shared.shared = 1;
    c->shared.seqnum = conmon_server_message_get_seqnum(m);
    c->shared.opcode = conmon_server_message_get_opcode(m);
    c->shared.callback = cb;
    c->shared.context = NULL;
    return AUD_SUCCESS;
}

/* Ends the control connection at socket level and closes the channels' transmit sockets. It
   changes neither state nor requests; disconnect_helper does that. With no socket open it does
   nothing, so it may be called again. */
static void close_control_socket(conmon_client *c, int send_disconnect, int notify)
{
    if (!aud_socket_is_valid(c->sock))
        return;
    /* The channels read the networks through a pointer, so from here on they see none. */
    c->server.networks.count = 0;
    aud_event_loop *loop = aud_env_get_event_loop(c->env);
    /* The loop must forget the socket before it is closed, since the system may give the same
       number to the next socket opened. */
    if (loop)
        aud_event_loop_remove_socket(loop, c->sock, AUD_EVENT_SET_READ);
    if (send_disconnect) {
        conmon_server_message *m = &c->request_buffer;
        /* Clearing the header also clears the sequence number, so that give_seqnum assigns a new
           one. The result of the send is ignored: the connection ends either way. */
        memset(m->bytes, 0, CONMON_SERVER_HEADER_SIZE);
        conmon_server_message_build_header(m, vers_of(c), CONMON_OPCODE_DISCONNECT);
        give_seqnum(c, m);
        send_datagram(c, m);
    }
    aud_socket_close(&c->sock);
    /* Marked invalid before the callback below, so that an application which collects its sockets
       there no longer gets the closed one. */
    c->sock = AUD_SOCKET_INVALID;
    conmon_channels_close_tx_sockets(c->channels);
    if (notify && c->sockets_changed)
        c->sockets_changed(c);
}

/* Takes the client back to an unconnected state, whatever the cause. Ordinary requests are dropped
   without their callbacks; only a waiting manual Connect is told the reason, and only if notify is
   set. An auto-connected client goes to RECONNECT_PENDING, a manual one to NO_CONNECTION. */
static void disconnect_helper(conmon_client *c, int send_disconnect, aud_error reason, int notify)
{
    close_control_socket(c, send_disconnect, notify);
    if (c->requests)
        for (uint16_t i = 0; i < c->max_requests; i++)
            free_slot(c, &c->requests[i]);
    c->requests_in_use = 0;
    /* Handlers, the control handler and global subscriptions belong to one connection. An
       application that reconnects, even automatically, has to register and subscribe again, for
       instance when the state callback reports CONNECTED. */
    memset(c->handlers, 0, sizeof c->handlers);
    c->control_handler = NULL;
    memset(c->global, 0, sizeof c->global);
    c->server.device_name[0] = 0;
    memset(&c->server.networks, 0, sizeof c->server.networks);
    conmon_subscription_table_clear(c->remote);
    c->server.instance_id = no_instance_id;
    conmon_channels_set_instance_id(c->channels, NULL);
    if (!c->auto_connect) {
        /* The callback is fetched first because free_slot clears it. It is called after the change
           of state, so that it can start a new connection at once. */
        conmon_client_response_fn cb = c->shared.in_use ? c->shared.callback : NULL;
        free_slot(c, &c->shared);
        to_state(c, CONMON_CLIENT_NO_CONNECTION, "conmon_client_disconnect_helper", "manual connection disconnected",
                 notify);
        if (notify && cb)
            cb(c, &c->shared, reason);
    } else {
        free_slot(c, &c->shared);
        to_state(c, CONMON_CLIENT_RECONNECT_PENDING, "conmon_client_disconnect_helper", "auto-connection disconnected",
                 notify);
    }
}

static void handle_socket_event(int flag, aud_socket s, int set, void *context);

/* Opens the control socket and sends Connect, for both manual and automatic connections.
   AUD_SUCCESS means only that the attempt has begun; its outcome arrives later in
   handle_connect_response or through a timeout. */
static aud_error connect_internal(conmon_client *c, conmon_client_response_fn cb, int notify)
{
    char eb[AUD_ERROR_FORMAT_SIZE];
    if (aud_socket_is_valid(c->sock)) {
        aud_log(c->logger, AUD_LOG_WARNING, "%s: Already connected", __func__);
        return AUD_ERR_ISCONN;
    }
    if (!c->requests) {
        /* Allocated once and kept across reconnects. After this, conmon_client_set_max_requests
           refuses to change the size. */
        c->requests = calloc(c->max_requests, sizeof *c->requests);
        if (!c->requests)
            return AUD_ERR_NOMEMORY;
    }
    aud_sockaddr server = c->config.server_address;
    if (!aud_sockaddr_is_set(&server)) {
        aud_error e = aud_sockaddr_resolve(&server, AF_INET, "127.0.0.1", "8900");
        if (e != AUD_SUCCESS) {
            aud_log(c->logger, AUD_LOG_ERROR, "%s: Unknown address %s port %s", __func__, "127.0.0.1", "8900");
            return e;
        }
    }
    /* An address may have been given without a port; the usual server port is filled into the
       local copy, and the config stays as it was. */
    if (!aud_sockaddr_get_port(&server))
        aud_sockaddr_set_port(&server, CONMON_CLIENT_SERVER_PORT);
    aud_error e = aud_socket_open_connected(&c->sock, &server);
    if (e != AUD_SUCCESS) {
        aud_log(c->logger, AUD_LOG_ERROR, "%s: Error initialising socket", __func__);
        c->sock = AUD_SOCKET_INVALID;
        return e;
    }
    aud_log(c->logger, AUD_LOG_DEBUG, "%s: opened conmon client socket %d\n", __func__, (int)c->sock);
    /* The socket must not block, because conmon_client_process_sockets reads it without first
       checking whether anything is waiting. A failure is only logged. */
    if (aud_socket_set_blocking(c->sock, 0) != AUD_SUCCESS)
        aud_log(c->logger, AUD_LOG_WARNING, "%s: Could not set conmon socket %d to blocking", __func__, (int)c->sock);
    aud_event_loop *loop = aud_env_get_event_loop(c->env);
    if (loop) {
        e = aud_event_loop_add_socket(loop, c->sock, AUD_EVENT_SET_READ, handle_socket_event, c);
        if (e != AUD_SUCCESS) {
            aud_log(c->logger, AUD_LOG_WARNING, "%s: Could not add ConMon socket %d to event loop: %s (%d)", __func__,
                    (int)c->sock, errtext(e, eb, sizeof eb), (int)e);
            aud_socket_close(&c->sock);
            c->sock = AUD_SOCKET_INVALID;
            return e;
        }
    } else {
        aud_log(c->logger, AUD_LOG_NOTICE, "%s: No event loop in env, assuming application is managing sockets",
                __func__);
        /* Without an event loop the application waits on the sockets itself and must learn of the
           new one here. With a loop this callback is not needed for opening. */
        if (notify && c->sockets_changed)
            c->sockets_changed(c);
    }
    conmon_server_message *m = &c->request_buffer;
    memset(m->bytes, 0, CONMON_CLIENT_BUFFER_SIZE);
    conmon_server_message_build_connect(m, vers_of(c), c->config.name,
                                        c->auto_connect ? AUTO_KEEPALIVE_SECONDS : 0);
    /* Goes through the shared slot, so Connect needs no free slot in the request table and its id
       is always the address of that slot. */
    e = send_shared(c, cb);
    if (e == AUD_ERR_INVALIDSTATE || (e != AUD_SUCCESS && !c->auto_connect)) {
        /* A manual connection has no timer to recover a Connect that never
           left: it ends here instead of waiting in CONNECTING for ever. */
        close_control_socket(c, 0, notify);
        return e;
    }
    /* An auto-connected client comes here even if the datagram could not be sent. The 2 s timer of
       CONNECTING then takes it to RECONNECT_PENDING, and 5 s later it tries again. */
    to_state(c, CONMON_CLIENT_CONNECTING, "conmon_client_connect_internal", "Connecting", notify);
    return AUD_SUCCESS;
}

/* Acts on an expired connection timer according to the state. Silence while CONNECTING or
   CONNECTED ends the connection, which leads to RECONNECT_PENDING; expiry in that state starts the
   next attempt. This cycle goes on until the application disconnects. */
static void handle_connection_timeout(conmon_client *c)
{
    switch (c->state) {
    case CONMON_CLIENT_CONNECTING:
    case CONMON_CLIENT_CONNECTED:
        disconnect_helper(c, 1, AUD_ERR_TIMEDOUT, 1);
        break;
    case CONMON_CLIENT_RECONNECT_PENDING:
        if (connect_internal(c, NULL, 1) != AUD_SUCCESS)
            timer_arm(c, &c->connection); /* try again after the reconnect interval */
        break;
    default:
        aud_log(c->logger, AUD_LOG_WARNING, "%s: Ignoring event in unexpected state %s\n", __func__,
                conmon_client_state_to_string(c->state));
        break;
    }
}

/* ---- creation ---- */

static void channel_dispatch(conmon_channel *channel, const conmon_message *m, void *context);

/* Called by the event loop. A nonzero flag means that the timer did not fire but the call has
   another cause, so nothing may be treated as a timeout then. */
static void cc_handle_connection_timeout(int flag, aud_timer *timer)
{
    conmon_client *c = aud_timer_get_user_data(timer);
    if (!c)
        return;
    if (flag) {
        aud_log(c->logger, AUD_LOG_INFO, "%s: finished (cause != FIRED)\n", __func__);
        return;
    }
    aud_log(c->logger, AUD_LOG_INFO, "%s: connection timed out\n", __func__);
    handle_connection_timeout(c);
}

static void cc_handle_send_keepalive(int flag, aud_timer *timer)
{
    conmon_client *c = aud_timer_get_user_data(timer);
    if (!c)
        return;
    if (flag) {
        aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished (cause != FIRED)\n", __func__);
        return;
    }
    /* The state may have changed since the timer was started; a keepalive makes sense only on a
       completed connection. */
    if (c->state != CONMON_CLIENT_CONNECTED) {
        aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished (not connected)\n", __func__);
        return;
    }
    aud_log(c->logger, AUD_LOG_DEBUG, "%s: sending keepalive\n", __func__);
    conmon_client_send_keepalive(c);
}

/* Builds a client that is not yet connected. The config is copied, so later changes to the
   caller's config have no effect. Every failure goes through conmon_client_free, which copes with
   a client that is only partly built, and leaves *out NULL. */
aud_error conmon_client_new_config(aud_env *env, const conmon_client_config *config, conmon_client **out)
{
    if (!env || !config || !out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = NULL;
    conmon_client *c = calloc(1, sizeof *c);
    if (!c)
        return AUD_ERR_NOMEMORY;
    c->env = env;
    c->logger = aud_env_get_logger(env);
    c->config = *config;
    c->sock = AUD_SOCKET_INVALID;
    c->next_seqnum = 1;
    c->max_requests = CONMON_CLIENT_MAX_REQUESTS;
    c->shared.shared = 1;
    aud_error e = conmon_subscription_table_new(CONMON_CLIENT_SUBSCRIPTIONS, &c->remote);
    if (e == AUD_SUCCESS)
        e = conmon_subscription_table_new(CONMON_CLIENT_SUBSCRIPTIONS, &c->local);
    if (e != AUD_SUCCESS) {
        conmon_client_free(c);
        return e;
    }
    /* Only these channel types get sockets in the client. Messages of the other enabled types
       travel through the server over the control socket. */
    uint32_t own = c->config.channels & CONMON_CLIENT_OWN_CHANNELS;
    /* Without a multicast group there is nothing to join or send to, so the client opens no
       channel. The type stays enabled in the config, and sending on it then goes through the
       server. */
    if ((own & (1u << CONMON_CHANNEL_TYPE_VENDOR_BROADCAST)) &&
        !aud_inet_is_multicast(c->config.vendor_broadcast_group))
        own &= ~(1u << CONMON_CHANNEL_TYPE_VENDOR_BROADCAST);
    /* Loopback on: other programs of this PC and our own channels hear what
       we send; our own messages are dropped by their instance id. */
    c->channels = conmon_channels_new(env, c->interfaces, &c->server.networks, own, 1);
    if (!c->channels) {
        conmon_client_free(c);
        return AUD_ERR_NOMEMORY;
    }
    /* Hands over the address of the member that each Connect response fills in. */
    conmon_channels_set_instance_id(c->channels, &c->server.instance_id);
    conmon_channel *ch = conmon_channels_get_channel(c->channels, CONMON_CHANNEL_TYPE_METERING);
    if (ch) {
        /* The order of the tables matters: the channel sends to every subscriber in the first, so
           this must be the local table with the receivers of our metering. */
        e = conmon_channel_initialise_remote_unicast(ch, c->config.metering_port, c->local, c->remote);
        if (e != AUD_SUCCESS) {
            if (!c->config.metering_optional) {
                conmon_client_free(c);
                return e;
            }
            /* Optional metering: the channel is removed, and later lookups of this type return no
               channel, so that metering messages are sent through the server. */
            conmon_channels_remove_channel(c->channels, CONMON_CHANNEL_TYPE_METERING);
        } else {
            conmon_channel_set_max_messages(ch, c->config.metering_max_messages);
            conmon_channel_set_callback(ch, channel_dispatch, c);
        }
    }
    ch = conmon_channels_get_channel(c->channels, CONMON_CHANNEL_TYPE_SERIAL);
    if (ch) {
        e = conmon_channel_initialise_remote_multicast(ch, CONMON_SERIAL_PORT, htonl(CONMON_SERIAL_GROUP));
        if (e != AUD_SUCCESS) {
            conmon_client_free(c);
            return e;
        }
        conmon_channel_set_max_messages(ch, c->config.serial_max_messages);
        conmon_channel_set_callback(ch, channel_dispatch, c);
    }
    ch = conmon_channels_get_channel(c->channels, CONMON_CHANNEL_TYPE_VENDOR_BROADCAST);
    if (ch) {
        e = conmon_channel_initialise_remote_multicast(ch, CONMON_VENDOR_BROADCAST_PORT,
                                                       c->config.vendor_broadcast_group);
        if (e != AUD_SUCCESS) {
            conmon_client_free(c);
            return e;
        }
        conmon_channel_set_max_messages(ch, c->config.vendor_broadcast_max_messages);
        conmon_channel_set_callback(ch, channel_dispatch, c);
    }
    aud_event_loop *loop = aud_env_get_event_loop(env);
    /* Timers exist only with an event loop. Otherwise both timer pointers stay NULL, timer_arm
       records deadlines, and the application has to call conmon_client_process_sockets in time for
       them. */
    if (loop) {
        e = aud_timer_new(loop, cc_handle_send_keepalive, c, &c->keepalive.timer);
        if (e == AUD_SUCCESS)
            e = aud_timer_new(loop, cc_handle_connection_timeout, c, &c->connection.timer);
        if (e != AUD_SUCCESS) {
            conmon_client_free(c);
            return e;
        }
        aud_timer_set_name(c->keepalive.timer, "conmon_client_new_config", "keepalive send");
        aud_timer_set_name(c->connection.timer, "conmon_client_new_config", "connection timeout");
    }
    *out = c;
    return AUD_SUCCESS;
}

aud_error conmon_client_new_named(aud_env *env, conmon_client **out, const char *name)
{
    conmon_client_config config;
    conmon_client_config_init(&config, name);
    return conmon_client_new_config(env, &config, out);
}

/* Like conmon_client_new_named, but with a server address; a NULL server means the default one on
   this machine. */
aud_error conmon_client_new_with_server(aud_env *env, const char *name, const aud_sockaddr *server,
                                        conmon_client **out)
{
    conmon_client_config config;
    conmon_client_config_init(&config, name);
    conmon_client_config_set_server_address(&config, server);
    return conmon_client_new_config(env, &config, out);
}

/* Ends the client and frees what it owns. It also serves as the clean-up for a creation that
   failed halfway, hence the checks on each part. It must not be called from one of the client's
   own callbacks, as the code around those callbacks goes on using the client. */
aud_error conmon_client_free(conmon_client *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    /* No callback runs during this disconnect (notify is 0). The check matters for a partly built
       client too: without a socket, disconnect_helper is not entered and does not touch channels
       that were never made. */
    if (aud_socket_is_valid(c->sock))
        disconnect_helper(c, 1, AUD_SUCCESS, 0);
    /* The timers carry the client as their user data, so they have to go before its memory does.
       For an auto-connected client the disconnect above may just have started one of them. */
    if (c->keepalive.timer)
        aud_timer_delete(c->keepalive.timer);
    if (c->connection.timer)
        aud_timer_delete(c->connection.timer);
    free(c->requests);
    conmon_subscription_table_free(c->remote);
    conmon_subscription_table_free(c->local);
    if (c->channels) {
        conmon_channels_close_tx_sockets(c->channels);
        conmon_channels_delete(c->channels);
    }
    free(c);
    return AUD_SUCCESS;
}

/* ---- connection ---- */

aud_error conmon_client_connect(conmon_client *c, conmon_client_response_fn cb, conmon_client_request_id *id)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    if (id)
        *id = NULL;
    if (c->auto_connect) {
        aud_log(c->logger, AUD_LOG_WARNING, "%s: Invalid state auto-reconnect enabled", __func__);
        return AUD_ERR_INVALIDSTATE;
    }
    if (c->state != CONMON_CLIENT_NO_CONNECTION) {
        aud_log(c->logger, AUD_LOG_WARNING, "%s: Invalid state (Already connecting / connected)", __func__);
        return AUD_ERR_INVALIDSTATE;
    }
    aud_error e = connect_internal(c, cb, 1);
    if (e == AUD_SUCCESS && id)
        *id = &c->shared;
    return e;
}

/* Switches to automatic connection and returns AUD_SUCCESS even if the first attempt fails, since
   that only means waiting for the next one. A client that is already connected manually, or is
   connecting, is refused. */
aud_error conmon_client_auto_connect(conmon_client *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->auto_connect)
        return AUD_SUCCESS;
    if (c->state != CONMON_CLIENT_NO_CONNECTION)
        return AUD_ERR_INVALIDSTATE;
    /* Must be set before the attempt, because the Connect message announces a keepalive time, and
       to_state starts timers, only in this mode. */
    c->auto_connect = 1;
    if (connect_internal(c, NULL, 1) != AUD_SUCCESS)
        to_state(c, CONMON_CLIENT_RECONNECT_PENDING, "conmon_client_auto_connect", "Connection attempt failed", 1);
    return AUD_SUCCESS;
}

/* Ends the connection and, for an auto-connected client, the reconnecting as well. */
aud_error conmon_client_disconnect(conmon_client *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log(c->logger, AUD_LOG_INFO, "%s: disconnecting", __func__);
    /* In automatic mode this step goes to RECONNECT_PENDING and the next one to NO_CONNECTION, so
       the state callback may run twice for one call. */
    disconnect_helper(c, 1, AUD_SUCCESS, 1);
    if (c->auto_connect) {
        /* auto_connect is still set here so that to_state takes the branch that clears the timer
           intervals. Only then is the mode switched off. */
        to_state(c, CONMON_CLIENT_NO_CONNECTION, "conmon_client_disconnect", "disabling auto-connection", 1);
        c->auto_connect = 0;
        timer_cancel(&c->keepalive);
        timer_cancel(&c->connection);
    }
    return AUD_SUCCESS;
}

conmon_client_state conmon_client_get_state(const conmon_client *c)
{
    return c ? c->state : CONMON_CLIENT_NO_CONNECTION;
}

int conmon_client_is_auto_connect(const conmon_client *c)
{
    return c ? c->auto_connect : 0;
}

/* Allowed only without a connection. The new port is used by the next attempt. */
aud_error conmon_client_set_server_port(conmon_client *c, uint16_t port)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->state != CONMON_CLIENT_NO_CONNECTION)
        return AUD_ERR_INVALIDSTATE;
    return conmon_client_config_set_port(&c->config, port);
}

/* Guard of the getters below, which return NULL unless the connection is complete. What they
   return otherwise points into the client and changes with later events, so a caller that needs a
   value for longer must copy it. */
static int connected(const conmon_client *c)
{
    return c && c->state == CONMON_CLIENT_CONNECTED;
}

const char *conmon_client_get_dante_device_name(const conmon_client *c)
{
    return connected(c) ? c->server.device_name : NULL;
}

const char *conmon_client_get_dns_domain_name(const conmon_client *c)
{
    return connected(c) ? c->server.domain_name : NULL;
}

const conmon_instance_id *conmon_client_get_instance_id(const conmon_client *c)
{
    return connected(c) ? &c->server.instance_id : NULL;
}

const conmon_networks *conmon_client_get_networks(const conmon_client *c)
{
    return connected(c) ? &c->server.networks : NULL;
}

const uint32_t *conmon_client_get_server_version(const conmon_client *c)
{
    return connected(c) ? &c->server.server_version : NULL;
}

const uint32_t *conmon_client_get_server_build(const conmon_client *c)
{
    return connected(c) ? &c->server.server_build : NULL;
}

uint16_t conmon_client_get_protocol_version(const conmon_client *c)
{
    return c ? c->config.protocol_version : 0;
}

/* Unlike the getters above, this one does not ask for a connection: after a disconnect it still
   gives the flags from the last Connect response. */
uint16_t conmon_client_get_server_flags(const conmon_client *c)
{
    return c ? c->server.server_flags : 0;
}

/* ---- sockets and processing ---- */

aud_socket conmon_client_get_socket(const conmon_client *c)
{
    return c ? c->sock : AUD_SOCKET_INVALID;
}

/* Adds the control socket, if there is one, and the channel sockets to the set. */
aud_error conmon_client_get_sockets(conmon_client *c, aud_socket_set *sockets)
{
    if (!c || !sockets)
        return AUD_ERR_INVALIDPARAMETER;
    /* While an auto-connected client waits to reconnect, having no control socket is normal and
       not an error. */
    if (!aud_socket_is_valid(c->sock) && !c->auto_connect)
        return AUD_ERR_INVALIDSTATE;
    if (aud_socket_is_valid(c->sock))
        aud_fd_set_add(sockets, c->sock);
    return conmon_channels_get_sockets(c->channels, sockets);
}

/* Gives the earlier of the two deadlines as an absolute wall time, not as a duration. Zero means
   that there is nothing to wait for: a manual connection, no armed timer, or timers run by an
   event loop. With the connection timeout 10 s away and the keepalive 3 s away, it returns the
   keepalive's. */
aud_error conmon_client_get_next_timeout(const conmon_client *c, aud_utime *next)
{
    if (!c || !next)
        return AUD_ERR_INVALIDPARAMETER;
    next->tv_sec = 0;
    next->tv_usec = 0;
    if (!c->auto_connect)
        return AUD_SUCCESS;
    const aud_mtime *best = NULL;
    if (c->connection.armed)
        best = &c->connection.deadline;
    if (c->keepalive.armed && (!best || aud_mtime_compare(&c->keepalive.deadline, best) < 0))
        best = &c->keepalive.deadline;
    if (best)
        aud_mtime_to_wall(next, best);
    return AUD_SUCCESS;
}

/* Takes in a subscription list from an event or a Subscribe response. An RX list is merged:
   entries it does not mention stay. A TX list replaces the local table, and is ignored unless TX
   metering is on. An error in the middle of an RX list keeps the entries merged so far, and
   changed_count covers them. */
static aud_error merge_subscriptions(conmon_client *c, size_t len, unsigned *changed_count)
{
    const conmon_server_message *m = &c->receive_buffer;
    conmon_channel_direction dir;
    uint16_t count;
    *changed_count = 0;
    aud_error e = conmon_server_message_read_subscription_list(m, len, &dir, &count);
    if (e != AUD_SUCCESS)
        return e;
    /* Before version 0x1100 the direction that was read is not used, and such lists are taken as
       RX. */
    if (conmon_server_message_get_version(m) < 0x1100)
        dir = CONMON_CHANNEL_DIRECTION_RX;
    if (dir == CONMON_CHANNEL_DIRECTION_RX) {
        if (!c->remote)
            return AUD_ERR_INVALIDSTATE;
        for (uint16_t n = 0; n < count; n++) {
            conmon_subscription rec;
            e = conmon_server_message_read_subscription(m, len, n, &rec);
            if (e != AUD_SUCCESS)
                return e;
            const char *name = conmon_subscription_get_device_name(&rec);
            conmon_subscription *r =
                conmon_subscription_table_find_name(c->remote, rec.channel_type, name ? name : "", 0);
            int changed = 0;
            if (!r) {
                e = conmon_subscription_table_add_name(c->remote, rec.channel_type, name ? name : "", 0, rec.status,
                                                       &r);
                if (e != AUD_SUCCESS)
                    return e;
                /* A new entry counts as changed even if none of the setters below alters it. */
                changed = 1;
            }
            /* Each setter reports whether it altered the entry. The results are joined with |= and
               not with ||, because || would skip the remaining setters after the first change and
               leave old values behind. */
            changed |= conmon_subscription_set_instance_id(r, conmon_subscription_get_instance_id(&rec));
            changed |= conmon_subscription_set_addresses(r, conmon_subscription_get_addresses(&rec));
            changed |= conmon_subscription_set_status(r, rec.status);
            changed |= conmon_subscription_set_connections_available(r, rec.connections_available);
            changed |= conmon_subscription_set_connections_active(r, rec.connections_active);
            if (changed) {
                conmon_subscription_update_sockaddrs(r);
                /* The array has a fixed size. Changes beyond it are still made in the table but
                   are not listed for the callback. */
                if (*changed_count < CONMON_CLIENT_SUBSCRIPTIONS)
                    c->changed[(*changed_count)++] = r;
            }
        }
    } else if (c->tx_metering) {
        /* Position n of the list goes to slot n of the emptied table. The first unreadable record
           is cleared and ends the loop, so the table holds the valid records before it, and the
           function still returns AUD_SUCCESS. */
        conmon_subscription_table_clear(c->local);
        for (uint16_t n = 0; n < count && n < CONMON_CLIENT_SUBSCRIPTIONS; n++) {
            conmon_subscription *r = conmon_subscription_table_at(c->local, n);
            if (conmon_server_message_read_subscription(m, len, n, r) != AUD_SUCCESS) {
                conmon_subscription_clear(r);
                break;
            }
            conmon_subscription_update_sockaddrs(r);
        }
    }
    return AUD_SUCCESS;
}

/* Brings interfaces and channel sockets into line with c->server.networks, which must be up to
   date before the call. After a Connect the channels are initialised as well; after a networks
   change their sockets are only updated. */
static void init_interfaces_and_channels(conmon_client *c, int after_connect)
{
    char eb[AUD_ERROR_FORMAT_SIZE];
    aud_error e = AUD_SUCCESS;
    memset(c->interfaces, 0, sizeof c->interfaces);
    /* The count comes from the server, so it is limited to the size of the arrays. */
    uint16_t count = c->server.networks.count > CONMON_MAX_NETWORKS ? CONMON_MAX_NETWORKS : c->server.networks.count;
    /* Stops at the first interface that cannot be found, and the channels are then left as they
       are. A network with index 0 is no error; its interface stays zeroed. */
    for (uint16_t n = 0; n < count && e == AUD_SUCCESS; n++)
        if (c->server.networks.interfaces[n].ifindex)
            e = aud_interface_find_by_index(&c->interfaces[n], c->server.networks.interfaces[n].ifindex);
    if (e != AUD_SUCCESS) {
        aud_log(c->logger, AUD_LOG_WARNING, "%s: Error initialising interfaces: %s", __func__,
                errtext(e, eb, sizeof eb));
        return;
    }
    if (after_connect) {
        e = conmon_channels_initialise(c->channels);
        if (e != AUD_SUCCESS)
            aud_log(c->logger, AUD_LOG_WARNING, "%s: Error initialising channel sockets: %s", __func__,
                    errtext(e, eb, sizeof eb));
    }
    conmon_channels_update_sockets(c->channels);
}

/* Handles a message the server sent on its own account. The copies in c->server are updated before
   the callbacks run, so that the getters give the new values, and a callback runs only if
   something has really changed. */
static aud_error handle_event(conmon_client *c, size_t len)
{
    const conmon_server_message *m = &c->receive_buffer;
    aud_error e = AUD_SUCCESS;
    c->dispatching = 1;
    switch (conmon_server_message_get_opcode(m)) {
    case CONMON_OPCODE_NETWORKS_CHANGED: {
        conmon_networks n;
        /* The structs are compared byte by byte below. Without this clearing, bytes the reader
           leaves untouched would hold stack contents and could look like a change. */
        memset(&n, 0, sizeof n);
        e = conmon_server_message_read_networks_changed(m, len, &n);
        if (e == AUD_SUCCESS && memcmp(&n, &c->server.networks, sizeof n) != 0) {
            /* Assigned before the channels are updated, because they read the networks through a
               pointer to this member. */
            c->server.networks = n;
            init_interfaces_and_channels(c, 0);
            if (c->networks_changed)
                c->networks_changed(c);
        }
        break;
    }
    case CONMON_OPCODE_DANTE_DEVICE_NAME_CHANGED: {
        char name[CONMON_NAME_LENGTH];
        e = conmon_server_message_read_device_name(m, len, name);
        if (e == AUD_SUCCESS && strncmp(name, c->server.device_name, sizeof name) != 0) {
            memcpy(c->server.device_name, name, sizeof name);
            if (c->device_name_changed)
                c->device_name_changed(c);
        }
        break;
    }
    case CONMON_OPCODE_DNS_DOMAIN_NAME_CHANGED: {
        char domain[CONMON_DOMAIN_NAME_LENGTH];
        e = conmon_server_message_read_domain_name(m, len, domain);
        if (e == AUD_SUCCESS && strncmp(domain, c->server.domain_name, sizeof domain) != 0) {
            memcpy(c->server.domain_name, domain, sizeof domain);
            if (c->domain_name_changed)
                c->domain_name_changed(c);
        }
        break;
    }
    case CONMON_OPCODE_CHANNEL_MESSAGE:
    case CONMON_OPCODE_NAMED_CHANNEL_MESSAGE: {
        conmon_channel_type type;
        conmon_channel_direction dir;
        char source[CONMON_NAME_LENGTH];
        const conmon_message *emb = NULL;
        e = conmon_server_message_read_channel_message(m, len, &type, &dir, source, &emb);
        /* Type and direction index the handler table, so values outside it end the handling here,
           and the message is dropped. */
        if (e != AUD_SUCCESS || !emb || type >= CONMON_NUM_CHANNEL_TYPES || dir > 1)
            break;
        if (conmon_server_message_get_opcode(m) == CONMON_OPCODE_CHANNEL_MESSAGE) {
            if (type == CONMON_CHANNEL_TYPE_CONTROL) {
                if (c->control_handler)
                    c->control_handler(c, emb, emb->body);
            } else if (c->handlers[type][dir]) {
                c->handlers[type][dir](c, type, dir, emb, emb->body);
            }
        } else if (c->handlers[type][dir]) {
            /* The name that came with the message is available to
               conmon_client_get_device_name_by_instance_id for as long as the handler runs, and is
               withdrawn right after it. */
            c->named_message = emb;
            memcpy(c->named_source, source, sizeof source);
            c->handlers[type][dir](c, type, dir, emb, emb->body);
            c->named_message = NULL;
        }
        break;
    }
    case CONMON_OPCODE_SUBSCRIPTIONS_CHANGED: {
        unsigned changed = 0;
        e = merge_subscriptions(c, len, &changed);
        /* Called even if the merge ended with an error, since the entries before the faulty one
           have already changed. */
        if (changed && c->subscriptions_changed)
            c->subscriptions_changed(c, changed, c->changed);
        break;
    }
    default:
        break;
    }
    c->dispatching = 0;
    return e;
}

/* Finds the waiting request for a response. Only slots in use count, because a freed slot keeps
   its old number; a late response to a cancelled request therefore finds nothing and is only
   logged. */
static conmon_client_request *find_request(conmon_client *c, uint16_t seqnum)
{
    if (c->shared.in_use && c->shared.seqnum == seqnum)
        return &c->shared;
    if (c->requests)
        for (uint16_t i = 0; i < c->max_requests; i++)
            if (c->requests[i].in_use && c->requests[i].seqnum == seqnum)
                return &c->requests[i];
    return NULL;
}

/* Deals with the answer to Connect: asks again in an older version, reports an error, or completes
   the connection. Only the shared slot can complete one, since Connect is sent through no other. */
static aud_error handle_connect_response(conmon_client *c, conmon_client_request *r, size_t len, uint16_t status)
{
    const conmon_server_message *m = &c->receive_buffer;
    uint16_t resp_vers = conmon_server_message_get_version(m);
    /* Happens at most once for a connection attempt: afterwards our version is below 0x1400 and
       this condition can no longer be true. If we speak 0x1400 and the answer has 0x1100, the
       second Connect uses 0x1100, and another refusal is handled as an ordinary error below. */
    if ((status & 0x0FFF) == CONMON_STATUS_INVALID_SIZE && r->shared && vers_of(c) >= 0x1400 && resp_vers < 0x1400) {
        /* An older service: speak its version and ask again. */
        c->config.protocol_version = resp_vers;
        /* Saved because free_slot clears it. The slot must be free before send_shared, which
           refuses one that is in use. */
        conmon_client_response_fn cb = c->shared.callback;
        free_slot(c, &c->shared);
        conmon_server_message *q = &c->request_buffer;
        memset(q->bytes, 0, CONMON_CLIENT_BUFFER_SIZE);
        conmon_server_message_build_connect(q, vers_of(c), c->config.name,
                                            c->auto_connect ? AUTO_KEEPALIVE_SECONDS : 0);
        return send_shared(c, cb);
    }
    aud_error result = conmon_status_to_error(status);
    int ok = status == CONMON_STATUS_RESPONSE;
    if (ok && !r->shared) {
        aud_log(c->logger, AUD_LOG_NOTICE, "%s: connection handle mismatch, ignoring message!\n", "process_message");
        return AUD_SUCCESS;
    }
    if (!r->shared) {
        complete(c, r, result);
        return AUD_SUCCESS;
    }
    if (ok) {
        conmon_server_info info;
        memset(&info, 0, sizeof info);
        aud_error e = conmon_server_message_read_connect_response(m, len, &info);
        /* A positive answer that cannot be read counts as a refusal, so that the client is never
           CONNECTED without valid server data. */
        if (e != AUD_SUCCESS) {
            ok = 0;
            result = e;
        } else {
            /* The order matters: the channels read networks and instance id from this member, so
               it is filled before they are given the id and initialised. */
            c->server = info;
            c->server.device_name[sizeof c->server.device_name - 1] = 0;
            c->server.domain_name[sizeof c->server.domain_name - 1] = 0;
            conmon_channels_set_instance_id(c->channels, &c->server.instance_id);
            init_interfaces_and_channels(c, 1);
        }
    }
    if (c->auto_connect) {
        /* In this mode Connect was sent without a callback, so the application hears of the result
           only through the state callback. */
        free_slot(c, &c->shared);
        if (ok) {
            to_state(c, CONMON_CLIENT_CONNECTED, "process_message", "auto-connection completed", 1);
        } else {
            /* The socket goes too, or the next attempt would find it open. */
            close_control_socket(c, 0, 1);
            to_state(c, CONMON_CLIENT_RECONNECT_PENDING, "process_message", "auto-connection failed", 1);
        }
        return AUD_SUCCESS;
    }
    /* The callback is copied, the slot freed and the state changed before the callback runs. It
       can therefore send its first requests straight away. */
    conmon_client_response_fn cb = c->shared.callback;
    free_slot(c, &c->shared);
    if (ok)
        to_state(c, CONMON_CLIENT_CONNECTED, "process_message", "manual connection completed", 1);
    if (cb)
        cb(c, &c->shared, result);
    /* The state is checked again because the callback may already have disconnected the client
       itself. */
    if (!ok && c->state == CONMON_CLIENT_CONNECTING)
        disconnect_helper(c, 0, result, 1); /* a refused manual Connect ends the connection */
    return AUD_SUCCESS;
}

/* Handles one message from the server: an event goes to handle_event, anything else is matched
   with a waiting request. A message that fails validation is dropped before it can touch any
   state, and it does not push back the connection timeout. */
static aud_error process_message(conmon_client *c, size_t len)
{
    const conmon_server_message *m = &c->receive_buffer;
    uint16_t fault = conmon_server_message_validate(m->bytes, len);
    if (fault) {
        aud_log(c->logger, AUD_LOG_ERROR, "%s: Error validating: %s!", __func__, conmon_status_to_string(fault));
        return AUD_ERR_INVALIDDATA;
    }
    uint16_t status = conmon_server_message_get_status(m);
    uint16_t seqnum = conmon_server_message_get_seqnum(m);
    uint16_t opcode = conmon_server_message_get_opcode(m);
    if (status == CONMON_STATUS_EVENT) {
        aud_error e = handle_event(c, len);
        /* Any valid message shows that the server is alive, so the 10 s begin again even if
           handling the event failed. */
        timer_rearm(c, &c->connection);
        return e;
    }
    conmon_client_request *r = find_request(c, seqnum);
    aud_error result = AUD_SUCCESS;
    if (!r) {
        aud_log(c->logger, AUD_LOG_INFO, "%s: Unhandled response seqnum=0x%04x opcode=0x%04x", __func__, seqnum,
                opcode);
    } else if (opcode != r->opcode) {
        aud_log(c->logger, AUD_LOG_ERROR, "%s: Response seqnum=0x%04x has opcode 0x%04x, expected 0x%04x", __func__,
                seqnum, opcode, r->opcode);
        /* The number fits but the opcode does not, so the content cannot be the answer. The
           request is ended with an error so that its slot is not held any longer. */
        complete(c, r, AUD_ERR_INVALIDDATA);
    } else {
        aud_error mapped = conmon_status_to_error(status);
        int ok = status == CONMON_STATUS_RESPONSE;
        switch (opcode) {
        case CONMON_OPCODE_CONNECT:
            result = handle_connect_response(c, r, len, status);
            /* After a failed Connect, to_state has already set the timer that the new state needs,
               so it must not be restarted below. */
            if (c->state == CONMON_CLIENT_NO_CONNECTION || c->state == CONMON_CLIENT_RECONNECT_PENDING)
                return result; /* nothing to keep alive */
            break;
        case CONMON_OPCODE_NULL:
            /* The answer to a keepalive. Nobody waits for it; it frees the slot for the next one,
               and the timer below is pushed back as for any message. */
            if (r->shared)
                free_slot(c, r);
            else
                complete(c, r, mapped);
            break;
        case CONMON_OPCODE_SET_DANTE_DEVICE_NAME:
            if (r->shared)
                break;
            if (ok) {
                char name[CONMON_NAME_LENGTH];
                /* Updated before the request is completed, so that the callback already gets the
                   new name from the getter. */
                if (conmon_server_message_read_device_name(m, len, name) == AUD_SUCCESS)
                    memcpy(c->server.device_name, name, sizeof name);
            }
            complete(c, r, mapped);
            break;
        case CONMON_OPCODE_SUBSCRIBE:
            if (r->shared)
                break;
            if (ok && len > CONMON_SERVER_HEADER_SIZE) {
                unsigned changed = 0;
                /* The answer may carry a list. It is merged before the request is completed, so
                   that the callback finds the subscription in the table; the general subscriptions
                   callback follows after it. */
                aud_error me = merge_subscriptions(c, len, &changed);
                complete(c, r, AUD_SUCCESS);
                if (me != AUD_SUCCESS)
                    result = me;
                if (changed && c->subscriptions_changed)
                    c->subscriptions_changed(c, changed, c->changed);
            } else {
                complete(c, r, mapped);
            }
            break;
        case CONMON_OPCODE_ENABLE_TX_METERING:
            if (r->shared)
                break;
            if (ok)
                c->tx_metering = 1;
            complete(c, r, mapped);
            break;
        default:
            if (!r->shared)
                complete(c, r, mapped);
            break;
        }
    }
    timer_rearm(c, &c->connection);
    return result;
}

/* The client's working step: reads one datagram from the control socket, lets the channels read
   theirs, then checks the deadlines. The socket set is not consulted; as the control socket does
   not block, a call with nothing waiting simply goes on. next_timeout receives the time by which
   the next call is due. */
aud_error conmon_client_process_sockets(conmon_client *c, const aud_socket_set *sockets, aud_utime *next_timeout)
{
    (void)sockets;
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    char eb[AUD_ERROR_FORMAT_SIZE];
    aud_error result = AUD_SUCCESS;
    /* Set by errors that end this call early. Channels or deadlines not handled now are taken up
       by the next call. */
    int skip_deadlines = 0;
    if (aud_socket_is_valid(c->sock)) {
        size_t len = CONMON_CLIENT_BUFFER_SIZE;
        aud_error e = aud_socket_recv(c->sock, c->receive_buffer.bytes, &len);
        if (e == AUD_SUCCESS) {
            /* The result is not passed on: a faulty message is a matter for the log and does not
               make the call fail. */
            process_message(c, len);
        } else if (e == AUD_ERR_MSGSIZE) {
            aud_log(c->logger, AUD_LOG_ERROR, "%s: Error validating: %s!", __func__, "Invalid size");
        } else if (e == AUD_ERR_TIMEDOUT) {
            /* nothing waiting */
        } else if (e == AUD_ERR_INTERRUPTED) {
            result = e;
            skip_deadlines = 1;
        } else if ((e == AUD_ERR_CONNREFUSED || e == AUD_ERR_CONNRESET) &&
                   (c->state == CONMON_CLIENT_CONNECTING || c->state == CONMON_CLIENT_CONNECTED)) {
            /* Nobody listens on the service's port: the connection is over,
               whichever way it was made. */
            aud_log(c->logger, AUD_LOG_INFO,
                    "%s: Got a CONNREFUSED while waiting for a connect response, aborting connect\n", __func__);
            if (c->state == CONMON_CLIENT_CONNECTED && c->auto_connect)
                free_slot(c, &c->shared);
            /* No Disconnect message is sent, since nobody would receive it. A waiting manual
               Connect gets this error as its result. */
            disconnect_helper(c, 0, e, 1);
            skip_deadlines = 1;
        } else {
            aud_log(c->logger, AUD_LOG_ERROR, "%s: Error reading socket %d: %s", __func__, (int)c->sock,
                    errtext(e, eb, sizeof eb));
            result = e;
            skip_deadlines = 1;
        }
    }
    if (!skip_deadlines) {
        aud_error e = conmon_channels_process(c->channels);
        if (e != AUD_SUCCESS) {
            aud_log(c->logger, AUD_LOG_ERROR, "%s: Error processing channels: %s", __func__, errtext(e, eb, sizeof eb));
            result = e;
            skip_deadlines = 1;
        }
    }
    /* Only for an application without an event loop; otherwise the loop's timers call the same
       actions, and doing it here too would run them twice. */
    if (!skip_deadlines && c->auto_connect && !aud_env_get_event_loop(c->env)) {
        aud_mtime now;
        aud_mtime_now(&now);
        if (c->connection.armed && aud_mtime_compare(&now, &c->connection.deadline) > 0) {
            aud_log(c->logger, AUD_LOG_DEBUG, "%s: time to process connection timeout\n", __func__);
            /* Armed before the handling, as a recurring timer would be. If the handling changes
               the state, to_state replaces this deadline with the one for the new state. */
            timer_arm(c, &c->connection); /* recurring */
            handle_connection_timeout(c);
        }
        /* The clock is read again because the handling above may have taken time. It may also have
           disarmed the keepalive: a timeout while CONNECTED leads to RECONNECT_PENDING, which uses
           none. */
        aud_mtime_now(&now);
        if (c->keepalive.armed && aud_mtime_compare(&now, &c->keepalive.deadline) > 0) {
            aud_log(c->logger, AUD_LOG_DEBUG, "%s: time to send keepalive\n", __func__);
            timer_arm(c, &c->keepalive);
            if (c->state == CONMON_CLIENT_CONNECTED)
                conmon_client_send_keepalive(c);
        }
    }
    /* Computed last, so that it reflects each timer that was started or stopped during this call. */
    if (next_timeout)
        conmon_client_get_next_timeout(c, next_timeout);
    return result;
}

aud_error conmon_client_process(conmon_client *c)
{
    return conmon_client_process_sockets(c, NULL, NULL);
}

/* Called by the event loop when the control socket can be read. A nonzero flag marks a call for
   another reason. The comparison with c->sock drops events for a socket the client no longer uses. */
static void handle_socket_event(int flag, aud_socket s, int set, void *context)
{
    conmon_client *c = context;
    if (flag)
        return;
    if (!c) {
        fprintf(stderr, "%s: invalid client for socket %u\n", __func__, (unsigned)s);
        return;
    }
    if (set != AUD_EVENT_SET_READ || s != c->sock) {
        aud_log(c->logger, AUD_LOG_ERROR, "%s: unhandled event type %u for socket %d\n", __func__, (unsigned)set,
                (int)s);
        return;
    }
    conmon_client_process_sockets(c, NULL, NULL);
}

/* ---- requests ---- */

#define START(c) aud_log((c)->logger, AUD_LOG_DEBUG, "%s: starting", __func__)

/* Common end of the request functions: logs the outcome under the caller's name and returns the
   error unchanged. */
static aud_error finish(conmon_client *c, const char *fn, aud_error e)
{
    if (e != AUD_SUCCESS) {
        char eb[AUD_ERROR_FORMAT_SIZE];
        aud_log(c->logger, AUD_LOG_ERROR, "%s: error sending message: %s", fn, errtext(e, eb, sizeof eb));
    } else {
        aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished", fn);
    }
    return e;
}

/* Clears the whole buffer for a new request. This sets the sequence number to 0, which is what
   makes give_seqnum assign a fresh one. */
static conmon_server_message *fresh_request(conmon_client *c)
{
    memset(c->request_buffer.bytes, 0, CONMON_CLIENT_BUFFER_SIZE);
    return &c->request_buffer;
}

/* Asks the config whether a type was enabled, not whether the client has a channel for it. The
   test for 32 comes first because shifting a 32-bit value by its width or more is undefined. */
static int channel_enabled(conmon_client *c, conmon_channel_type type, const char *fn)
{
    if (type < 32 && (c->config.channels & (1u << type)))
        return 1;
    aud_log(c->logger, AUD_LOG_ERROR, "%s: not initialised", fn);
    return 0;
}

/* Sends a control message to a device by name, always by way of the server. Errors found here are
   returned and the callback is not called; AUD_SUCCESS means that the request was sent, and the
   server's answer goes to the callback. */
aud_error conmon_client_send_control_message(conmon_client *c, conmon_client_response_fn cb,
                                             conmon_client_request_id *id, const char *device_name, uint16_t class_,
                                             const conmon_vendor_id *vendor, const void *body, size_t body_size,
                                             const aud_utime *timeout)
{
    if (!c || !vendor || (!body && body_size))
        return AUD_ERR_INVALIDPARAMETER;
    START(c);
    if (body_size > CONMON_MESSAGE_MAX_BODY)
        return AUD_ERR_INVALIDPARAMETER;
    /* Messages with this vendor id must have a body of at least 8 bytes; 7 are refused with
       AUD_ERR_MSGSIZE. Bodies of other vendors may be shorter or empty. */
    if (body_size < 8 && conmon_vendor_id_equal(vendor, &CONMON_VENDOR_ID_AUDINATE)) {
        aud_log(c->logger, AUD_LOG_ERROR, "%s: message (body) size too small %u\n", __func__, (unsigned)body_size);
        return AUD_ERR_MSGSIZE;
    }
    aud_error e = conmon_server_message_build_send_message(fresh_request(c), vers_of(c), CONMON_CHANNEL_TYPE_CONTROL,
                                                           timeout, device_name, class_, vendor, body, body_size);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    return finish(c, __func__, e);
}

/* Sends a message on one of the monitoring channels, in one of two ways: straight from the
   client's own channel socket if it has a channel for the type, otherwise as a request to the
   server. */
aud_error conmon_client_send_monitoring_message(conmon_client *c, conmon_client_response_fn cb,
                                                conmon_client_request_id *id, conmon_channel_type type,
                                                uint16_t class_, const conmon_vendor_id *vendor, const void *body,
                                                size_t body_size)
{
    if (id)
        *id = NULL;
    if (!c || !vendor || (!body && body_size) || type >= CONMON_NUM_CHANNEL_TYPES)
        return AUD_ERR_INVALIDPARAMETER;
    START(c);
    if (!channel_enabled(c, type, __func__))
        return AUD_ERR_NOTINITIALISED;
    if (body_size > CONMON_MESSAGE_MAX_BODY)
        return AUD_ERR_INVALIDPARAMETER;
    if (body_size < 8 && conmon_vendor_id_equal(vendor, &CONMON_VENDOR_ID_AUDINATE)) {
        aud_log(c->logger, AUD_LOG_ERROR, "%s: message (body) size too small %u channel type %d\n", __func__,
                (unsigned)body_size, type);
        return AUD_ERR_MSGSIZE;
    }
    conmon_channel *ch = conmon_channels_get_channel(c->channels, type);
    /* On this way there is no server response: the callback is never called and *id stays NULL.
       The return value is the whole result. */
    if (ch && (type == CONMON_CHANNEL_TYPE_METERING || type == CONMON_CHANNEL_TYPE_SERIAL ||
               type == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST)) {
        conmon_message *msg = (conmon_message *)c->channel_buffer;
        memset(msg, 0, CONMON_MESSAGE_HEAD_SIZE);
        aud_error e = conmon_message_set_contents(msg, class_, vendor, body, body_size);
        if (e != AUD_SUCCESS)
            return e;
        /* Receivers know the sender by this id, and so does this client when its own multicast
           comes back to it. The sequence number comes from the channel and not from the control
           connection's counter. */
        conmon_message_set_source_instance_id(msg, &c->server.instance_id);
        conmon_channel_next_seqnum(ch, msg);
        e = conmon_channel_send_message(ch, msg);
        if (e != AUD_SUCCESS) {
            char eb[AUD_ERROR_FORMAT_SIZE];
            aud_log(c->logger, AUD_LOG_DEBUG, "%s: error sending %s message: %s", __func__,
                    conmon_channel_type_to_string(type), errtext(e, eb, sizeof eb));
            return e;
        }
        aud_log(c->logger, AUD_LOG_DEBUG, "%s: finished", __func__);
        return AUD_SUCCESS;
    }
    aud_error e = conmon_server_message_build_send_message(fresh_request(c), vers_of(c), type, NULL, NULL, class_,
                                                           vendor, body, body_size);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    return finish(c, __func__, e);
}

/* Sets the handler for one type and direction, or removes it with NULL, and tells the server where
   that is needed. The registration lasts for one connection: disconnect_helper clears the
   handlers. */
aud_error conmon_client_register_monitoring_messages(conmon_client *c, conmon_client_response_fn cb,
                                                     conmon_client_request_id *id, conmon_channel_type type,
                                                     conmon_channel_direction dir,
                                                     conmon_client_monitoring_handler handler)
{
    if (id)
        *id = NULL;
    if (!c || type >= CONMON_NUM_CHANNEL_TYPES || dir > 1)
        return AUD_ERR_INVALIDPARAMETER;
    START(c);
    if (!channel_enabled(c, type, __func__))
        return AUD_ERR_NOTINITIALISED;
    /* Stored before the request is sent, so that the first message after the server's answer
       already finds its handler. */
    c->handlers[type][dir] = handler;
    /* No request is sent for these two types, so the callback is not called and *id stays NULL. */
    if (type == CONMON_CHANNEL_TYPE_SERIAL || type == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST)
        return AUD_SUCCESS; /* heard on our own channel sockets */
    uint16_t port = 0;
    conmon_channel *ch = conmon_channels_get_channel(c->channels, type);
    /* The server is told the port of our own channel for this type, or 0 if there is none. */
    if (ch)
        port = conmon_channel_get_port(ch);
    aud_error e =
        conmon_server_message_build_register(fresh_request(c), vers_of(c), handler != NULL, type, dir, port);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    return finish(c, __func__, e);
}

aud_error conmon_client_register_control_messages(conmon_client *c, conmon_client_response_fn cb,
                                                  conmon_client_request_id *id, conmon_client_control_handler handler)
{
    if (id)
        *id = NULL;
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    START(c);
    c->control_handler = handler;
    aud_error e = conmon_server_message_build_register(fresh_request(c), vers_of(c), handler != NULL,
                                                       CONMON_CHANNEL_TYPE_CONTROL, CONMON_CHANNEL_DIRECTION_RX, 0);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    return finish(c, __func__, e);
}

/* Common part of the four subscribe functions. A NULL name stands for all devices (global), and
   subscribe chooses between subscribing and unsubscribing. */
static aud_error subscribe_common(conmon_client *c, conmon_client_response_fn cb, conmon_client_request_id *id,
                                  conmon_channel_type type, const char *name, int subscribe, const char *fn)
{
    if (id)
        *id = NULL;
    if (!c || type >= CONMON_NUM_CHANNEL_TYPES)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log(c->logger, AUD_LOG_DEBUG, "%s: starting", fn);
    if (!channel_enabled(c, type, fn))
        return AUD_ERR_NOTINITIALISED;
    uint16_t port = 0;
    if (type == CONMON_CHANNEL_TYPE_METERING)
        port = conmon_channel_get_port(conmon_channels_get_channel(c->channels, type));
    aud_error e = conmon_server_message_build_subscribe(fresh_request(c), vers_of(c), subscribe, type, name, port);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    return finish(c, fn, e);
}

/* Subscribes to one device. The remote table is not changed here; the entry appears when the
   server's response or an event lists it. */
aud_error conmon_client_subscribe(conmon_client *c, conmon_client_response_fn cb, conmon_client_request_id *id,
                                  conmon_channel_type type, const char *device_name)
{
    if (!device_name || !device_name[0])
        return AUD_ERR_INVALIDPARAMETER;
    return subscribe_common(c, cb, id, type, device_name, 1, __func__);
}

aud_error conmon_client_unsubscribe(conmon_client *c, conmon_client_response_fn cb, conmon_client_request_id *id,
                                    conmon_channel_type type, const char *device_name)
{
    if (!device_name || !device_name[0])
        return AUD_ERR_INVALIDPARAMETER;
    aud_error e = subscribe_common(c, cb, id, type, device_name, 0, __func__);
    if (e == AUD_SUCCESS) {
        /* Removed as soon as the request has been sent, without waiting for the answer. Pointers
           to this entry that the application got from a lookup must not be used after that. */
        conmon_subscription *r = conmon_subscription_table_find_type_name(c->remote, type, device_name);
        if (r)
            conmon_subscription_table_remove(r);
    }
    return e;
}

aud_error conmon_client_subscribe_global(conmon_client *c, conmon_client_response_fn cb, conmon_client_request_id *id,
                                         conmon_channel_type type)
{
    aud_error e = subscribe_common(c, cb, id, type, NULL, 1, __func__);
    /* Records that the request was sent, not that the server agreed; a refusal reaches only the
       callback. */
    if (e == AUD_SUCCESS)
        c->global[type] = 1;
    return e;
}

aud_error conmon_client_unsubscribe_global(conmon_client *c, conmon_client_response_fn cb,
                                           conmon_client_request_id *id, conmon_channel_type type)
{
    aud_error e = subscribe_common(c, cb, id, type, NULL, 0, __func__);
    if (e == AUD_SUCCESS)
        c->global[type] = 0;
    return e;
}

aud_error conmon_client_set_dante_device_name(conmon_client *c, conmon_client_response_fn cb,
                                              conmon_client_request_id *id, const char *name)
{
    if (!c || !name)
        return AUD_ERR_INVALIDPARAMETER;
    START(c);
    aud_error e = conmon_server_message_build_set_device_name(fresh_request(c), vers_of(c), name);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    return finish(c, __func__, e);
}

aud_error conmon_client_set_remote_control_allowed(conmon_client *c, conmon_client_response_fn cb,
                                                   conmon_client_request_id *id, int allowed)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    START(c);
    aud_error e = conmon_server_message_build_set_remote_control_allowed(fresh_request(c), vers_of(c), allowed);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    return finish(c, __func__, e);
}

/* Switches on or off the sending of this client's own metering to subscribers. */
aud_error conmon_client_set_tx_metering_enabled(conmon_client *c, conmon_client_response_fn cb,
                                                conmon_client_request_id *id, int enabled)
{
    if (id)
        *id = NULL;
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    START(c);
    if (!channel_enabled(c, CONMON_CHANNEL_TYPE_METERING, __func__))
        return AUD_ERR_NOTINITIALISED;
    /* Nothing to change, so nothing is sent: the callback is not called and *id stays NULL. Both
       sides are reduced to 0 or 1 first, so that 2 and 1 count as the same setting. */
    if ((enabled != 0) == (c->tx_metering != 0))
        return AUD_SUCCESS;
    aud_error e = conmon_server_message_build_tx_metering(fresh_request(c), vers_of(c), enabled);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    if (e == AUD_SUCCESS && !enabled) {
        /* Switching off works at once: with the local table empty, the metering channel has nobody
           left to send to, whatever the server answers. */
        c->tx_metering = 0;
        conmon_subscription_table_clear(c->local);
    }
    return finish(c, __func__, e);
}

/* Sends the same empty message as the keepalive, but as an ordinary request with a slot and
   callback of its own, so an application can use it to test whether the server answers. */
aud_error conmon_client_send_noop(conmon_client *c, conmon_client_response_fn cb, conmon_client_request_id *id)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log(c->logger, AUD_LOG_VERBOSE, "%s: starting", __func__);
    aud_error e = conmon_server_message_build_header(fresh_request(c), vers_of(c), CONMON_OPCODE_NULL);
    if (e == AUD_SUCCESS)
        e = send_request(c, cb, id);
    return finish(c, __func__, e);
}

/* Sends an empty message through the shared slot and expects no callback. While a Connect is
   outstanding the slot is not freed, and send_shared answers AUD_ERR_INVALIDSTATE. */
aud_error conmon_client_send_keepalive(conmon_client *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->shared.in_use && c->shared.opcode == CONMON_OPCODE_NULL)
        free_slot(c, &c->shared); /* an earlier keepalive went unanswered */
    conmon_server_message_build_header(fresh_request(c), vers_of(c), CONMON_OPCODE_NULL);
    aud_error e = send_shared(c, NULL);
    if (e != AUD_SUCCESS) {
        char eb[AUD_ERROR_FORMAT_SIZE];
        aud_log(c->logger, AUD_LOG_ERROR, "%s: error sending keepalive message: %s", __func__,
                errtext(e, eb, sizeof eb));
    }
    return e;
}

/* Gives up waiting for a response; the callback will not be called. The message itself cannot be
   recalled, and a late response is only logged. An id that is no longer pending is accepted and
   does nothing. */
aud_error conmon_client_cancel_request(conmon_client *c, conmon_client_request_id id)
{
    if (!c || !id || !id->in_use)
        return AUD_SUCCESS;
    if (id == &c->shared) {
        /* Cancelling a manual Connect ends the connection attempt as a whole, without state or
           response callback. In automatic mode the Connect belongs to the client itself and is
           left alone. */
        if (id->opcode == CONMON_OPCODE_CONNECT) {
            if (!c->auto_connect)
                disconnect_helper(c, 1, AUD_SUCCESS, 0);
        } else {
            free_slot(c, id);
        }
        return AUD_SUCCESS;
    }
    free_slot(c, id);
    return AUD_SUCCESS;
}

int conmon_client_request_is_pending(const conmon_client *c, conmon_client_request_id id)
{
    (void)c;
    return id && id->in_use;
}

/* Frees the slot only. Unlike conmon_client_cancel_request, it does not end the connection attempt
   when the id is that of a Connect. */
void conmon_client_request_release(conmon_client *c, conmon_client_request_id id)
{
    if (c && id)
        free_slot(c, id);
}

/* Call this after the request was sent, when the id is known: sending sets the context to NULL.
   The callback can then read it back from the id it is given. */
void conmon_client_request_set_context(conmon_client_request_id id, void *context)
{
    if (id)
        id->context = context;
}

void *conmon_client_request_get_context(conmon_client_request_id id)
{
    return id ? id->context : NULL;
}

/* ---- lookups, callbacks, settings ---- */

static void channel_dispatch(conmon_channel *channel, const conmon_message *m, void *context)
{
    conmon_client *c = context;
    conmon_channel_type type = conmon_channel_get_type(channel);
    if (!c || type >= CONMON_NUM_CHANNEL_TYPES)
        return;
    conmon_instance_id src = conmon_message_get_source_instance_id(m);
    conmon_channel_direction dir = conmon_instance_id_equal(&src, &c->server.instance_id) ? CONMON_CHANNEL_DIRECTION_TX
                                                                                   : CONMON_CHANNEL_DIRECTION_RX;
    if (c->handlers[type][dir])
        c->handlers[type][dir](c, type, dir, m, m->body);
}

conmon_subscription *conmon_client_find_subscription(conmon_client *c, conmon_channel_type type,
                                                     const char *device_name)
{
    if (!c || !device_name)
        return NULL;
    return conmon_subscription_table_find_name(c->remote, type, device_name, 0);
}

/* Looks for the client's own device first and then in the remote table. The result points into the
   client or into a table entry and is valid only as long as that data is unchanged. */
const conmon_instance_id *conmon_client_get_instance_id_by_name(conmon_client *c, const char *device_name)
{
    if (!c || !device_name || !device_name[0])
        return NULL;
    if (c->server.device_name[0] && aud_str_equal_nocase(device_name, c->server.device_name))
        return &c->server.instance_id;
    for (uint16_t i = 0; i < conmon_subscription_table_count(c->remote); i++) {
        conmon_subscription *r = conmon_subscription_table_used_at(c->remote, i);
        /* An entry may exist by name before its instance id is known; without the flag the id must
           not be handed out. */
        if (!r || !(r->flags & CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID))
            continue;
        if (strncmp(r->device_name, device_name, CONMON_NAME_LENGTH) == 0)
            return &r->instance_id;
    }
    return NULL;
}

/* The reverse lookup, in three steps: our own device, the remote table, and last the sender of the
   named message that is being handled at this moment. */
const char *conmon_client_get_device_name_by_instance_id(conmon_client *c, const conmon_instance_id *id)
{
    if (!c || !id)
        return NULL;
    /* While not connected our own id is the cleared one. The second comparison keeps a caller's
       cleared id from being taken for this device. */
    if (conmon_instance_id_equal(id, &c->server.instance_id) && !conmon_instance_id_equal(id, &no_instance_id))
        return c->server.device_name;
    for (uint16_t i = 0; i < conmon_subscription_table_count(c->remote); i++) {
        conmon_subscription *r = conmon_subscription_table_used_at(c->remote, i);
        /* In the table only the 8 bytes of the device id are compared, so that entries match
           whatever the rest of the instance id says. */
        if (r && (r->flags & CONMON_SUBSCRIPTION_FLAG_INSTANCE_ID) &&
            memcmp(r->instance_id.device_id.data, id->device_id.data, 8) == 0)
            return r->device_name;
    }
    /* This name lives in a buffer that the next named message overwrites; a handler that wants to
       keep it must copy it. */
    if (c->dispatching && c->named_message) {
        conmon_instance_id src = conmon_message_get_source_instance_id(c->named_message);
        if (conmon_instance_id_equal(&src, id))
            return c->named_source;
    }
    return NULL;
}

uint16_t conmon_client_num_subscriptions(const conmon_client *c)
{
    return c ? conmon_subscription_table_count(c->remote) : 0;
}

/* The index counts only the entries in use, from 0 to conmon_client_num_subscriptions - 1.
   Removing an entry may shift the later ones, so an index should not be kept across changes. */
conmon_subscription *conmon_client_subscription_at(conmon_client *c, uint16_t i)
{
    return c ? conmon_subscription_table_used_at(c->remote, i) : NULL;
}

int conmon_client_is_subscribed_global(const conmon_client *c, conmon_channel_type type)
{
    return c && type < CONMON_NUM_CHANNEL_TYPES ? c->global[type] : 0;
}

int conmon_client_is_tx_metering_enabled(const conmon_client *c)
{
    return c ? c->tx_metering : 0;
}

aud_error conmon_client_get_control_message_handler(const conmon_client *c, conmon_client_control_handler *handler)
{
    if (!c || !handler)
        return AUD_ERR_INVALIDPARAMETER;
    /* In RECONNECT_PENDING the call succeeds, but the disconnect has cleared the handlers, so the
       result is NULL unless one was registered since. */
    if (c->state == CONMON_CLIENT_NO_CONNECTION || c->state == CONMON_CLIENT_CONNECTING)
        return AUD_ERR_NOTCONN;
    *handler = c->control_handler;
    return AUD_SUCCESS;
}

aud_error conmon_client_get_monitoring_message_handler(const conmon_client *c, conmon_channel_type type,
                                                       conmon_channel_direction dir,
                                                       conmon_client_monitoring_handler *handler)
{
    if (!c || !handler || type >= CONMON_NUM_CHANNEL_TYPES || dir > 1)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->state == CONMON_CLIENT_NO_CONNECTION || c->state == CONMON_CLIENT_CONNECTING)
        return AUD_ERR_NOTCONN;
    *handler = c->handlers[type][dir];
    return AUD_SUCCESS;
}

void conmon_client_set_networks_changed_callback(conmon_client *c, conmon_client_callback cb)
{
    if (c)
        c->networks_changed = cb;
}

void conmon_client_set_dante_device_name_changed_callback(conmon_client *c, conmon_client_callback cb)
{
    if (c)
        c->device_name_changed = cb;
}

void conmon_client_set_dns_domain_name_changed_callback(conmon_client *c, conmon_client_callback cb)
{
    if (c)
        c->domain_name_changed = cb;
}

void conmon_client_set_subscriptions_changed_callback(conmon_client *c, conmon_client_subscriptions_fn cb)
{
    if (c)
        c->subscriptions_changed = cb;
}

/* The callback matters chiefly to applications without an event loop: it tells them to collect the
   sockets again. It also runs when the control socket is closed, with or without a loop. */
void conmon_client_set_sockets_changed_callback(conmon_client *c, conmon_client_callback cb)
{
    if (c)
        c->sockets_changed = cb;
}

void conmon_client_set_state_changed_callback(conmon_client *c, conmon_client_callback cb)
{
    if (c)
        c->state_changed = cb;
}

/* Must be called before the first connection attempt, which allocates the table with this size.
   Zero is refused, because the slot search divides by the limit. */
aud_error conmon_client_set_max_requests(conmon_client *c, uint16_t limit)
{
    if (!c || !limit)
        return AUD_ERR_INVALIDPARAMETER;
    if (c->requests)
        return AUD_ERR_INVALIDSTATE;
    c->max_requests = limit;
    return AUD_SUCCESS;
}

uint16_t conmon_client_get_max_requests(const conmon_client *c)
{
    return c ? c->max_requests : 0;
}

/* Counts ordinary requests only; an outstanding Connect or keepalive is not included. */
uint16_t conmon_client_get_requests_in_use(const conmon_client *c)
{
    return c ? c->requests_in_use : 0;
}

void conmon_client_set_user_data(conmon_client *c, void *data)
{
    if (c)
        c->user_data = data;
}

void *conmon_client_get_user_data(const conmon_client *c)
{
    return c ? c->user_data : NULL;
}

aud_env *conmon_client_get_env(const conmon_client *c)
{
    return c ? c->env : NULL;
}
