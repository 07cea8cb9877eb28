/* Log lines for ConMon server messages and ConMon messages. */
#include "conmon_server_message.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

/* Turns an IPv4 address into dotted text in the caller's buffer, which needs INET_ADDRSTRLEN
   bytes. The address goes into s_addr without swapping, because the interface records already keep
   it in network order. Returning buf lets the call stand directly among printf arguments. */
static const char *dotted(uint32_t addr, char *buf)
{
    struct in_addr a;
    a.s_addr = addr;
    if (!inet_ntop(AF_INET, &a, buf, INET_ADDRSTRLEN))
        snprintf(buf, INET_ADDRSTRLEN, "?");
    return buf;
}

/* The name lookups used below can yield null for a value they don't know, and passing null to %s
   is undefined, so their results go through here first. */
static const char *or_na(const char *s) { return s ? s : "[N/A]"; }

/* Writes one indented line per interface into buf and returns buf, so callers can print the result
   directly. A null list or a count of 0 gives an empty string, and text that doesn't fit is cut
   but still terminated. With a null buf or size 0 nothing is written. */
char *conmon_networks_to_string(const conmon_networks *networks, char *buf, size_t size)
{
    if (!buf || !size)
        return buf;
    /* Terminated before the loop, since with no interfaces the loop writes nothing and callers
       still pass buf to %s. */
    buf[0] = '\0';
    size_t used = 0;
    uint16_t count = networks ? networks->count : 0;
    /* The count comes from the record, while the array holds CONMON_MAX_NETWORKS entries; a count
       of 5 would print 2 lines instead of reading past the array. */
    if (count > CONMON_MAX_NETWORKS)
        count = CONMON_MAX_NETWORKS;
    /* The test on used keeps size - used from wrapping below zero once a line has been cut. */
    for (uint16_t i = 0; i < count && used < size; i++) {
        const conmon_network_interface *n = &networks->interfaces[i];
        /* Four separate buffers, because all four address texts have to exist at once when
           snprintf reads its arguments. */
        char a[INET_ADDRSTRLEN], m[INET_ADDRSTRLEN], g[INET_ADDRSTRLEN], d[INET_ADDRSTRLEN];
        int w = snprintf(buf + used, size - used,
                         "  %d: %d %s/%d %02x:%02x:%02x:%02x:%02x:%02x addr:%s mask:%s gw:%s dns:%s\n", i,
                         (int)n->ifindex, n->is_up ? "up" : "down", (int)n->link_speed, n->mac[0], n->mac[1],
                         n->mac[2], n->mac[3], n->mac[4], n->mac[5], dotted(n->ip_address, a),
                         dotted(n->netmask, m), dotted(n->gateway, g), dotted(n->dns_server, d));
        if (w < 0)
            break;
        /* snprintf returns the length the full line would have had. With size 100 and a line of
           120 characters, used becomes 120, the loop ends and buf holds the first 99 characters. */
        used += (size_t)w;
    }
    return buf;
}

/* Logs the header fields of a ConMon message, one per line, and leaves its body out. There is no
   length argument, so the caller must already know that a whole header lies behind m. A null
   prefix counts as empty and a null message logs nothing. */
void conmon_message_log(aud_logger *logger, aud_log_level level, const char *prefix, const conmon_message *m)
{
    char src[CONMON_ID_TEXT_SIZE], ven[CONMON_ID_TEXT_SIZE];
    if (!prefix)
        prefix = "";
    if (!m)
        return;
    aud_log(logger, level, "%ssize  =%u\n", prefix, conmon_message_get_size(m));
    aud_log(logger, level, "%sseqnum=%u\n", prefix, conmon_message_get_seqnum(m));
    aud_log(logger, level, "%sclass =%u\n", prefix, conmon_message_get_class(m));
    aud_log(logger, level, "%ssource=%s\n", prefix, conmon_device_id_to_string(&m->source, src, sizeof src));
    aud_log(logger, level, "%sprocess=%u\n", prefix, conmon_message_get_process(m));
    aud_log(logger, level, "%svendor=%s\n", prefix, conmon_vendor_id_to_string(&m->vendor, ven, sizeof ven));
}

/* Prints the list shared by a Subscribe response and a Subscriptions Changed event. The list
   header is read first for direction and count, then each record by its number. A record that
   can't be read ends the output, with the lines before it already logged. */
static void log_subscriptions(aud_logger *logger, aud_log_level level, const char *prefix,
                              const conmon_server_message *m, size_t len)
{
    conmon_channel_direction dir;
    uint16_t count;
    if (conmon_server_message_read_subscription_list(m, len, &dir, &count) != AUD_SUCCESS)
        return;
    aud_log(logger, level, "%sdirection=%s num_subscriptions=%d:\n", prefix,
            or_na(conmon_channel_direction_to_string(dir)), count);
    for (uint16_t i = 0; i < count; i++) {
        conmon_subscription s;
        char index[8], id[CONMON_ID_TEXT_SIZE], addr[CONMON_ADDRESSES_TEXT_SIZE];
        if (conmon_server_message_read_subscription(m, len, i, &s) != AUD_SUCCESS)
            return;
        snprintf(index, sizeof index, "%u", s.index);
        /* Both getters return null when the record has no such value, so each result is tested
           before it is turned into text. */
        const conmon_instance_id *iid = conmon_subscription_get_instance_id(&s);
        const conmon_address_list *al = conmon_subscription_get_addresses(&s);
        aud_log(logger, level, "%s  '%s@%s/%s': status=%s instance_id=%s addresses=%s connections=%x/%x\n", prefix,
                or_na(conmon_channel_type_to_string(s.channel_type)), or_na(conmon_subscription_get_device_name(&s)),
                (s.flags & CONMON_SUBSCRIPTION_FLAG_INDEX) ? index : "[N/A]",
                or_na(conmon_subscription_status_to_string(s.status)),
                iid ? conmon_instance_id_to_string(iid, id, sizeof id) : "[N/A]",
                al ? conmon_address_list_to_string(al, addr, sizeof addr) : "[N/A]", s.connections_active,
                s.connections_available);
    }
}

/* Logs the header of any message of at least 10 bytes, then the body in the form its opcode and
   kind call for. The header goes out before the check, so a message that is refused still leaves
   its version, size, opcode and status in the log. */
void conmon_server_message_log(aud_logger *logger, aud_log_level level, const char *prefix,
                               const conmon_server_message *m, size_t len)
{
    if (!prefix)
        prefix = "";
    if (!m || len < CONMON_SERVER_HEADER_SIZE)
        return;
    uint16_t vers = conmon_server_message_get_version(m);
    uint16_t op = conmon_server_message_get_opcode(m);
    uint16_t status = conmon_server_message_get_status(m);
    /* The low 12 bits tell request, response, event or error; the top four may carry a marker such
       as CONMON_SEND_STATUS_NO_RESPONSE. A status of 0xF000 gives kind 0 and is printed as a
       request. */
    uint16_t kind = status & 0x0FFF;
    aud_log(logger, level, "%svers  =0x%04x\n", prefix, vers);
    aud_log(logger, level, "%ssize  =0x%04x\n", prefix, conmon_server_message_get_size(m));
    aud_log(logger, level, "%sseqnum=0x%04x\n", prefix, conmon_server_message_get_seqnum(m));
    aud_log(logger, level, "%sopcode=0x%04x (%s)\n", prefix, op, or_na(conmon_opcode_to_string(op)));
    aud_log(logger, level, "%sstatus=0x%04x (%s)\n", prefix, status, or_na(conmon_status_to_string(status)));
    /* Bodies are read only from a message that passed the check. */
    if (kind > CONMON_STATUS_EVENT || conmon_server_message_validate(m, len) != 0)
        return;

    /* One buffer serves every reader that returns a name. It has the 256 bytes of a domain name,
       which the domain reader requires. */
    char name[CONMON_DOMAIN_NAME_LENGTH], text[512], id[CONMON_ID_TEXT_SIZE];
    switch (op) {
    case CONMON_OPCODE_CONNECT:
        if (kind == CONMON_STATUS_REQUEST) {
            uint16_t keepalive = 0;
            conmon_server_message_read_connect_request(m, len, name, &keepalive);
            aud_log(logger, level, "%sname=%s\n", prefix, name);
            /* The keepalive that was read is shown from version 0x1400 on. For a 0x1300 client the
               log gives a fixed 0, whatever the reader left in the variable. */
            if (vers >= 0x1400)
                aud_log(logger, level, "%s=keepalive=%u\n", prefix, keepalive);
            else
                aud_log(logger, level, "%skeepalive=0\n", prefix);
        } else if (kind == CONMON_STATUS_RESPONSE) {
            conmon_server_info info;
            if (conmon_server_message_read_connect_response(m, len, &info) != AUD_SUCCESS)
                return;
            aud_log(logger, level, "%sserver_flags=0x%04x\n", prefix, info.server_flags);
            /* The version is packed with its first number in the lowest byte: 0x00050201 with
               build 7 prints as 1.2.5.7. */
            aud_log(logger, level, "%sserver_version=%u.%u.%u.%u\n", prefix, info.server_version & 0xFF,
                    (info.server_version >> 8) & 0xFF, info.server_version >> 16, info.server_build);
            aud_log(logger, level, "%sdante_device_name=%s\n", prefix, info.device_name);
            aud_log(logger, level, "%sdns_domain_name=%s\n", prefix, info.domain_name);
            aud_log(logger, level, "%sid=%s\n", prefix, conmon_instance_id_to_string(&info.instance_id, id, sizeof id));
            /* The interface lines follow on lines of their own, as each one from
               conmon_networks_to_string ends in a newline. With no networks the text after the
               colon is empty. */
            aud_log(logger, level, "%snetworks=%d:\n%s", prefix, info.networks.count,
                    conmon_networks_to_string(&info.networks, text, sizeof text));
        }
        break;
    case CONMON_OPCODE_REGISTER:
    case CONMON_OPCODE_DEREGISTER:
        if (kind == CONMON_STATUS_REQUEST) {
            conmon_channel_type type;
            conmon_channel_direction dir;
            uint16_t port;
            if (conmon_server_message_read_register(m, len, &type, &dir, &port) != AUD_SUCCESS)
                return;
            /* For the control channel, direction and port are left out of the line, although the
               reader fills them. */
            if (type == CONMON_CHANNEL_TYPE_CONTROL)
                aud_log(logger, level, "%scontrol\n", prefix);
            else
                aud_log(logger, level, "%s%s-%s/%u\n", prefix, or_na(conmon_channel_direction_to_string(dir)),
                        or_na(conmon_channel_type_to_string(type)), port);
        }
        break;
    case CONMON_OPCODE_SUBSCRIBE:
    case CONMON_OPCODE_UNSUBSCRIBE:
        if (kind == CONMON_STATUS_REQUEST) {
            conmon_channel_type type;
            uint16_t port;
            if (conmon_server_message_read_subscribe(m, len, &type, name, &port) != AUD_SUCCESS)
                return;
            /* Versions below 0x1100 are logged without a port, so the port variable isn't used for
               them. */
            if (vers < 0x1100)
                aud_log(logger, level, "%s%s@%s\n", prefix, or_na(conmon_channel_type_to_string(type)), name);
            else
                aud_log(logger, level, "%s%s@%s/%u\n", prefix, or_na(conmon_channel_type_to_string(type)), name,
                        port);
        } else if (kind == CONMON_STATUS_RESPONSE && op == CONMON_OPCODE_SUBSCRIBE) {
            /* Only the response to Subscribe is printed as a list; for an Unsubscribe response the
               header lines are all that is logged. */
            log_subscriptions(logger, level, prefix, m, len);
        }
        break;
    case CONMON_OPCODE_SUBSCRIPTIONS_CHANGED: log_subscriptions(logger, level, prefix, m, len); break;
    case CONMON_OPCODE_SEND_MESSAGE:
        if (kind == CONMON_STATUS_REQUEST) {
            conmon_channel_type type;
            aud_utime to;
            const conmon_message *e;
            if (conmon_server_message_read_send_message(m, len, &type, &to, name, &e) != AUD_SUCCESS)
                return;
            /* Timeout and destination name are shown for the control channel alone. Microseconds
               are padded to six digits, so 1 s and 5000 us reads 1.005000. */
            if (type == CONMON_CHANNEL_TYPE_CONTROL)
                aud_log(logger, level, "%schannel=control timeout=%u.%06u device_name=%s\n", prefix,
                        (unsigned)to.tv_sec, (unsigned)to.tv_usec, name);
            else
                aud_log(logger, level, "%schannel=%s\n", prefix, or_na(conmon_channel_type_to_string(type)));
            /* The embedded message is not a copy: e points into m, so it can be used only as long
               as m's bytes stay in place. */
            aud_log(logger, level, "%ssize=0x%04x class=0x%04x\n", prefix, conmon_message_get_size(e),
                    conmon_message_get_class(e));
        }
        break;
    case CONMON_OPCODE_SET_DANTE_DEVICE_NAME:
    case CONMON_OPCODE_DANTE_DEVICE_NAME_CHANGED:
        /* Request and event share one reader and there is no test of the kind; if the reader
           refuses the body, no name line appears. */
        if (conmon_server_message_read_device_name(m, len, name) == AUD_SUCCESS)
            aud_log(logger, level, "dante_device_name=%s\n", name);
        break;
    case CONMON_OPCODE_SET_REMOTE_CONTROL_ALLOWED: {
        int allowed = 0;
        if (conmon_server_message_read_remote_control_allowed(m, len, &allowed) == AUD_SUCCESS)
            aud_log(logger, level, "remote_control_allowed=%s\n", allowed ? "true" : "false");
        break;
    }
    case CONMON_OPCODE_NETWORKS_CHANGED: {
        conmon_networks n;
        if (conmon_server_message_read_networks_changed(m, len, &n) == AUD_SUCCESS)
            aud_log(logger, level, "networks=%d:\n%s", n.count, conmon_networks_to_string(&n, text, sizeof text));
        break;
    }
    case CONMON_OPCODE_DNS_DOMAIN_NAME_CHANGED:
        if (conmon_server_message_read_domain_name(m, len, name) == AUD_SUCCESS)
            aud_log(logger, level, "dns_domain_name=%s\n", name);
        break;
    case CONMON_OPCODE_CHANNEL_MESSAGE:
    case CONMON_OPCODE_NAMED_CHANNEL_MESSAGE: {
        conmon_channel_type type;
        conmon_channel_direction dir;
        const conmon_message *e;
        if (conmon_server_message_read_channel_message(m, len, &type, &dir, name, &e) != AUD_SUCCESS)
            return;
        const char *d = or_na(conmon_channel_direction_to_string(dir));
        const char *t = or_na(conmon_channel_type_to_string(type));
        /* The source name is printed for the named opcode alone. A plain channel message shows
           direction and type, or just control for the control channel. */
        if (op == CONMON_OPCODE_NAMED_CHANNEL_MESSAGE)
            aud_log(logger, level, "%schannel=%s-%s  source='%s' size=0x%04x class=0x%04x\n", prefix, d, t, name,
                    conmon_message_get_size(e), conmon_message_get_class(e));
        else if (type == CONMON_CHANNEL_TYPE_CONTROL)
            aud_log(logger, level, "%schannel=control size=0x%04x class=0x%04x\n", prefix,
                    conmon_message_get_size(e), conmon_message_get_class(e));
        else
            aud_log(logger, level, "%schannel=%s-%s  size=0x%04x class=0x%04x\n", prefix, d, t,
                    conmon_message_get_size(e), conmon_message_get_class(e));
        break;
    }
    case CONMON_OPCODE_LEGACY_METERING_ADDRESSES: {
        conmon_channel_type type;
        conmon_channel_direction dir;
        uint16_t a, b;
        if (conmon_server_message_read_legacy_metering_header(m, len, &type, &dir, &a, &b) != AUD_SUCCESS)
            return;
        aud_log(logger, level, "%schannel=%s-%s subscriptions=%d addresses=%d\n", prefix, dir ? "rx" : "tx",
                or_na(conmon_channel_type_to_string(type)), a, b);
        /* Here a is the number of entries and b the number of addresses from the header. Entries
           are fetched one at a time by index, and the first unreadable one ends the output. */
        for (uint16_t i = 0; i < a; i++) {
            conmon_legacy_metering_entry e;
            char addr[CONMON_ADDRESSES_TEXT_SIZE];
            if (conmon_server_message_read_legacy_metering_entry(m, len, i, &e) != AUD_SUCCESS)
                return;
            aud_log(logger, level, "%s  %u: id=%s addresses=%s\n", prefix, i,
                    conmon_instance_id_to_string(&e.instance_id, id, sizeof id),
                    conmon_address_list_to_string(&e.addresses, addr, sizeof addr));
        }
        break;
    }
    /* Opcodes without a case, such as Disconnect, are covered by the header lines above. */
    default: break;
    }
}
