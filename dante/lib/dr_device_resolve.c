/* Address resolution of routing devices through DNS-SD. */
#include "dr_device_resolve.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aud_log.h"
#include "dr_device.h"

/* Finds the IPv4 address of a device by its requested name, separately for each entry of a table.
   Starting an entry opens a DNS-SD resolve; the caller collects its socket, waits, and hands the
   ready set back, and the library then runs the callbacks from inside that processing. A resolve
   answer leaves a host name and port, from which an address query is started, while an answer on
   the loopback interface yields the address at once. Callbacks fill the entry, inform the device
   or set the table's error; the processing code reads the outcome afterwards and closes or
   advances the step. Opening or closing a socket is reported to the device set, since sockets
   collected earlier are then out of date. */
#define TXT_VALUE_MAX 63

static aud_logger *logger_of(const dr_device_addresses *t)
{
	return t && t->device ? aud_env_get_logger(dr_device_get_environment(t->device)) : NULL;
}

static dr_devices *set_of(const dr_device_addresses *t)
{
	return t && t->device ? dr_device_get_set(t->device) : NULL;
}

/* Gives an empty string instead of null, so the result can go straight into a %s format. */
static const char *name_of(const dr_device_addresses *t)
{
	const char *n = t && t->device ? dr_device_get_name(t->device) : NULL;
	return n ? n : "";
}

/* The name the lookups ask for, as opposed to the one from name_of. It too is never null. */
static const char *requested_of(const dr_device_addresses *t)
{
	const char *n = t && t->device ? dr_device_get_requested_name(t->device) : NULL;
	return n ? n : "";
}

/* The PC's loopback interface; index 0 when it could not be found, and
   then answers from any interface are taken. */
static uint32_t localhost_index(const dr_device_addresses *t)
{
	const aud_interface *lo = dr_devices_get_localhost_interface(set_of(t));
	return lo ? lo->index : 0;
}

/* Header and entries share one zeroed block, so a single free releases both and the entries never
   move. That matters because each running lookup holds a pointer to its entry. A null result means
   either a count of 0 or no memory. */
dr_device_addresses *dr_device_addresses_new(dr_device *device, uint32_t count)
{
	if (count == 0)
		return NULL;
	dr_device_addresses *t = calloc(1, sizeof *t + count * sizeof(dr_device_address));
	if (!t)
		return NULL;
	t->device = device;
	t->count = count;
	for (uint32_t i = 0; i < count; i++) {
		t->entries[i].table = t;
		/* Zeroing is not enough here: 0 is a valid descriptor, and an invalid socket is what marks
		   an entry as idle. */
		t->entries[i].socket = AUD_SOCKET_INVALID;
	}
	return t;
}

/* Stops the running resolve or query of an entry; an idle entry is left untouched. The address,
   host target, port and DR_ADDRESS_RESOLVED survive, because the caller may still need them for
   the next step or as the result. */
static void end_step(dr_device_address *e)
{
	if (!aud_socket_is_valid(e->socket))
		return;
	const aud_dnssd_api *api = aud_dnssd_api_get();
	/* Deallocating the reference also closes its socket, so both fields are reset before the set
	   is told that its sockets changed. */
	if (api && e->ref)
		api->RefDeallocate(e->ref);
	e->ref = NULL;
	e->socket = AUD_SOCKET_INVALID;
	dr_devices_sockets_changed(set_of(e->table));
	e->flags &= ~(uint32_t)(DR_ADDRESS_RESOLVING | DR_ADDRESS_QUERYING);
}

void dr_device_addresses_delete(dr_device_addresses *table)
{
	if (!table)
		return;
	/* Running lookups must end before the memory goes, as the library holds entry pointers as
	   callback contexts. */
	for (uint32_t i = 0; i < table->count; i++)
		end_step(&table->entries[i]);
	free(table);
}

/* Starts the lookup of one entry afresh, dropping any running step and earlier result. On failure
   the entry stays idle and unresolved. An interface_index of 0 means that the first answer decides
   the interface. */
aud_error dr_device_addresses_resolve_address_at_index(dr_device_addresses *table, uint32_t index,
                                                       uint32_t interface_index)
{
	if (!table || index >= table->count)
		return AUD_ERR_INVALIDPARAMETER;
	dr_device_address *e = &table->entries[index];
	end_step(e);
	e->flags &= ~(uint32_t)DR_ADDRESS_RESOLVED;
	e->host_target[0] = 0;
	e->port = 0;
	e->interface_index = interface_index;
	const aud_dnssd_api *api = aud_dnssd_api_get();
	if (!api)
		return AUD_ERR_DNSSDFAIL;
	aud_dnssd_ref ref = NULL;
	/* The resolve itself asks on all interfaces (interface 0); answers are filtered later against
	   the index stored in the entry. The entry is the context, so the table must outlive the
	   reference. */
	int32_t err = api->Resolve(&ref, 0, 0, requested_of(table), DR_ARC_SERVICE_TYPE, DR_ARC_SERVICE_DOMAIN,
	                           device_address_resolve_callback, e);
	if (err != 0 || !ref)
		return AUD_ERR_DNSSDFAIL;
	e->ref = ref;
	e->socket = api->RefSockFD(ref);
	aud_log(logger_of(table), AUD_LOG_DEBUG, "%s: Resolving device '%s' on interface %d using socket %d\n",
	        "dr_device_addresses_resolve_address_at_index", requested_of(table), (int)interface_index,
	        (int)e->socket);
	e->flags |= DR_ADDRESS_RESOLVING;
	dr_devices_sockets_changed(set_of(table));
	return AUD_SUCCESS;
}

/* Sets an address without a lookup. A running step is ended first so that a late answer cannot
   replace it. A null address, or one with family 0, clears the entry instead. */
aud_error dr_device_addresses_set_address(dr_device_addresses *table, uint32_t index, const aud_sockaddr *address)
{
	if (!table || index >= table->count)
		return AUD_ERR_INVALIDPARAMETER;
	dr_device_address *e = &table->entries[index];
	end_step(e);
	if (address && address->sin.sin_family != 0) {
		e->address = *address;
		e->flags |= DR_ADDRESS_RESOLVED;
	} else {
		aud_sockaddr_clear(&e->address);
		e->flags &= ~(uint32_t)DR_ADDRESS_RESOLVED;
	}
	return AUD_SUCCESS;
}

uint32_t dr_device_addresses_count(const dr_device_addresses *table)
{
	return table ? table->count : 0;
}

uint32_t dr_device_addresses_count_resolved(const dr_device_addresses *table)
{
	uint32_t n = 0;
	for (uint32_t i = 0; table && i < table->count; i++)
		if (table->entries[i].flags & DR_ADDRESS_RESOLVED)
			n++;
	return n;
}

/* The pointer leads into the table: it is valid until the table is deleted, and its contents
   change when the entry is set or resolved again. */
const aud_sockaddr *dr_device_addresses_get(const dr_device_addresses *table, uint32_t index)
{
	if (!table || index >= table->count || !(table->entries[index].flags & DR_ADDRESS_RESOLVED))
		return NULL;
	return &table->entries[index].address;
}

/* Tells whether a packet source is one of the resolved addresses. Both IPv4 address and port must
   be equal, so another port on the same host does not match. */
int dr_device_addresses_match(const dr_device_addresses *table, const aud_sockaddr *source)
{
	if (!table || !source || source->sin.sin_family != AF_INET)
		return 0;
	for (uint32_t i = 0; i < table->count; i++) {
		const aud_sockaddr *a = dr_device_addresses_get(table, i);
		if (a && a->sin.sin_family == AF_INET && a->sin.sin_addr.s_addr == source->sin.sin_addr.s_addr &&
		    a->sin.sin_port == source->sin.sin_port)
			return 1;
	}
	return 0;
}

/* Adds the sockets of running lookups to what the set already holds; idle entries add nothing. */
aud_error dr_device_addresses_get_sockets(const dr_device_addresses *table, aud_socket_set *set)
{
	if (!table || !set)
		return AUD_ERR_INVALIDPARAMETER;
	for (uint32_t i = 0; i < table->count; i++)
		if (aud_socket_is_valid(table->entries[i].socket))
			aud_fd_set_add(set, table->entries[i].socket);
	return AUD_SUCCESS;
}

/* An answer on another interface than the entry's (or the PC's own) is
   someone else's view of a device of the same name. */
static int interface_accepted(dr_device_address *e, uint32_t ifindex)
{
	if (e->interface_index == 0) {
		e->interface_index = ifindex;
		return 1;
	}
	uint32_t lo = localhost_index(e->table);
	return lo == 0 || ifindex == e->interface_index || ifindex == lo;
}

/* A TXT value copied out as text: 0 missing or empty, -1 too long, 1 read. */
static int txt_value(const aud_dnssd_api *api, uint16_t len, const unsigned char *txt, const char *key,
                     char out[TXT_VALUE_MAX + 1])
{
	uint8_t vlen = 0;
	const void *v = api->TXTRecordGetValuePtr(len, txt, key, &vlen);
	if (!v || vlen == 0)
		return 0;
	/* TXT values carry a length and no terminator. 63 bytes plus the added zero just fill the
	   buffer; a value of 64 is refused, not cut. */
	if (vlen > TXT_VALUE_MAX)
		return -1;
	memcpy(out, v, vlen);
	out[vlen] = 0;
	return 1;
}

/* Reads both versions into the device; 0 when one is missing or unusable
   (logged), and then the answer is not taken: the resolve goes on, and a
   later record that carries them arrives as an update of this one. */
static int read_versions(dr_device_addresses *t, const aud_dnssd_api *api, uint16_t len, const unsigned char *txt)
{
	aud_logger *lg = logger_of(t);
	char value[TXT_VALUE_MAX + 1];
	unsigned a, b, c;
	/* Both fields are examined even if the first fails, so one pass logs every problem. A good
	   version is stored in the device even when the other one makes the result 0. */
	int ok = 1;
	int got = txt_value(api, len, txt, "arcp_vers", value);
	if (got == 0) {
		aud_log(lg, AUD_LOG_ERROR, "%s: txt record has missing or empty field 'arcp_vers'\n",
		        "device_address_resolve_callback");
		ok = 0;
	} else if (got < 0 || sscanf(value, "%u.%u.%u", &a, &b, &c) != 3) {
		aud_log(lg, AUD_LOG_ERROR, "%s: error parsing txt record field 'arcp_vers'\n",
		        "device_address_resolve_callback");
		ok = 0;
	} else {
		/* Packs the version into 16 bits: 4 for the first number, 4 for the second, 8 for the
		   third. 2.7.1 gives 0x2000 | 0x700 | 0x01 = 0x2701. Higher bits of each number are
		   dropped. */
		uint16_t v = (uint16_t)(((a & 0xF) << 12) | ((b << 8) & 0xF00) | (c & 0xFF));
		dr_device_set_arcp_version(t->device, v);
		aud_log(lg, AUD_LOG_DEBUG, "%s: device %s has arcp version %u.%u.%u (0x%04x)\n",
		        "device_address_resolve_callback", requested_of(t), a, b, c, v);
	}
	got = txt_value(api, len, txt, "router_vers", value);
	if (got == 0) {
		aud_log(lg, AUD_LOG_ERROR, "%s: txt record has missing or empty field 'router_vers'\n",
		        "device_address_resolve_callback");
		/* Unlike arcp_vers, a first number of 0 is refused here. */
		ok = 0;
	} else if (got < 0 || sscanf(value, "%u.%u.%u", &a, &b, &c) != 3 || a == 0) {
		aud_log(lg, AUD_LOG_ERROR, "%s: error parsing txt record field 'router_vers'\n",
		        "device_address_resolve_callback");
		ok = 0;
	} else {
		dr_device_set_router_version(t->device, (uint8_t)a, (uint8_t)b, (uint16_t)c);
		aud_log(lg, AUD_LOG_DEBUG, "%s: device %s has apec version %u.%u.%u\n", "device_address_resolve_callback",
		        requested_of(t), a, b, c);
	}
	return ok;
}

/* Runs inside dt_dns_sd_process_result and cannot return a result, so failures go into the table's
   error, which dr_device_address_process_socket checks next. Returning without an error leaves the
   resolve open for further answers. */
void device_address_resolve_callback(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err,
                                     const char *fullname, const char *host, uint16_t port_be, uint16_t txt_len,
                                     const unsigned char *txt, void *ctx)
{
	(void)ref;
	dr_device_address *e = ctx;
	if (!e)
		return;
	dr_device_addresses *t = e->table;
	aud_logger *lg = logger_of(t);
	if (err != 0) {
		aud_log(lg, AUD_LOG_ERROR, "%s: dnssd error resolving record '%s': %d\n", "device_address_resolve_callback",
		        fullname ? fullname : "", (int)err);
		t->error = AUD_ERR_DNSSDFAIL;
		return;
	}
	if (!interface_accepted(e, ifindex)) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: Resolved device '%s' on invalid interface index %u using socket %d\n",
		        "device_address_resolve_callback", requested_of(t), ifindex, (int)e->socket);
		return;
	}
	/* A non-zero port means a host name is waiting to be queried, so later answers must not swap
	   host or port underneath it. */
	if (e->port != 0 || (e->flags & DR_ADDRESS_RESOLVED))
		return; /* an earlier answer was taken */
	const aud_dnssd_api *api = aud_dnssd_api_get();
	/* Without TXT data the length is forced to 0, so the version fields count as missing and the
	   answer is not taken. */
	if (!api || !txt)
		txt_len = 0;
	/* The presence of the key is enough; its value is not read. A record with it is accepted
	   without any version fields. */
	const int safe = api && txt_len && api->TXTRecordContainsKey(txt_len, txt, "safe");
	if (!api) {
		t->error = AUD_ERR_DNSSDFAIL;
		return;
	}
	if (!safe && !read_versions(t, api, txt_len, txt))
		return;
	uint16_t port = ntohs(port_be);
	aud_log(lg, AUD_LOG_DEBUG, "%s: Resolved device '%s' using socket %d\n", "device_address_resolve_callback",
	        requested_of(t), (int)e->socket);
	aud_log(lg, AUD_LOG_DEBUG, "%s: interface_index=%u flags=0x%08x fullname=%s hosttarget=%s port=%u)\n",
	        "device_address_resolve_callback", ifindex, flags, fullname ? fullname : "", host ? host : "",
	        (unsigned)port);
	uint32_t lo = localhost_index(t);
	/* No query is needed here, as the interface's own address is known. The lookup of li cannot be
	   null, because lo came from the same interface and is not 0. Port and host target are emptied
	   so that no query follows. */
	if (lo != 0 && ifindex == lo) {
		/* The device is this PC itself. */
		const aud_interface *li = dr_devices_get_localhost_interface(set_of(t));
		aud_sockaddr_set_ipv4(&e->address, li->address.sin.sin_addr.s_addr, port);
		e->flags |= DR_ADDRESS_RESOLVED;
		e->host_target[0] = 0;
		e->port = 0;
	} else {
		/* Host name and port are kept until the resolve is closed; a non-empty host target is the
		   sign to start the query. */
		snprintf(e->host_target, sizeof e->host_target, "%s", host ? host : "");
		e->port = port;
	}
	if (safe) {
		aud_log(lg, AUD_LOG_ERROR, "%s: txt record has 'safe' key, marking as being in safe mode\n",
		        "device_address_resolve_callback");
		dr_device_set_safe_mode(t->device, 1);
	}
}

/* Takes the first usable address and joins it with the port from the resolve step. Errors travel
   through the table, as in the resolve callback. */
void device_address_query_callback(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err,
                                   const char *fullname, uint16_t rrtype, uint16_t rrclass, uint16_t rdlen,
                                   const void *rdata, uint32_t ttl, void *ctx)
{
	(void)ref;
	(void)fullname;
	(void)rrtype;
	(void)rrclass;
	(void)ttl;
	dr_device_address *e = ctx;
	/* The port is cleared once an address is taken, so 0 here means that further addresses of the
	   same host are ignored. */
	if (!e || e->port == 0)
		return;
	dr_device_addresses *t = e->table;
	aud_logger *lg = logger_of(t);
	if (err != 0) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: dnssd error querying device %s: %d\n", "device_address_query_callback",
		        requested_of(t), (int)err);
		t->error = AUD_ERR_DNSSDFAIL;
		return;
	}
	if (!interface_accepted(e, ifindex)) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: Query result for %s on invalid interface %u\n",
		        "device_address_query_callback", requested_of(t), ifindex);
		return;
	}
	/* An IPv4 address record holds exactly 4 bytes; any other length ends the lookup with an
	   error. */
	if (rdlen != 4 || !rdata) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: invalid rdlen querying device %s: %d\n", "device_address_query_callback",
		        requested_of(t), (int)rdlen);
		t->error = AUD_ERR_INVALIDDATA;
		return;
	}
	const uint8_t *b = rdata;
	char text[16];
	snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
	aud_log(lg, AUD_LOG_DEBUG, "%s: queried device %s on interface %u using socket %d (flags=0x%08x host=%s)\n",
	        "device_address_query_callback", requested_of(t), ifindex, (int)e->socket, flags, text);
	uint32_t addr;
	/* The bytes are already in network order and are copied unchanged; memcpy avoids relying on
	   the alignment of rdata. */
	memcpy(&addr, b, 4);
	aud_sockaddr_set_ipv4(&e->address, addr, e->port);
	e->host_target[0] = 0;
	e->flags |= DR_ADDRESS_RESOLVED;
	/* Cleared only after the port has gone into the address above. */
	e->port = 0;
}

/* Handles one ready socket and moves its entry on: resolve, then query, then resolved. *resolved
   is set to 1 when an address was found and otherwise left alone, so the caller must initialise
   it. Success without it means that the lookup is still going on. */
aud_error dr_device_address_process_socket(dr_device_address *e, int *resolved)
{
	if (!e)
		return AUD_ERR_INVALIDPARAMETER;
	dr_device_addresses *t = e->table;
	aud_logger *lg = logger_of(t);
	const char *fn = "dr_device_address_process_socket";
	struct pollfd p = {.fd = e->socket, .events = POLLIN, .revents = 0};
	/* A timeout of 0 only looks. Reading a DNS-SD socket with nothing waiting would block the
	   thread, so n == 0 is refused and the step stays open. */
	int n = poll(&p, 1, 0);
	if (n < 0) {
		fprintf(stderr,
		        "%s(device=%s state=%d sdref=%p socket=%d): ERROR, about to read blocked mDNS socket (select "
		        "returned %d) errno=%d\n",
		        fn, name_of(t), (int)dr_device_get_state(t->device), (void *)e->ref, (int)e->socket, n, errno);
	} else if (n == 0) {
		fprintf(stderr,
		        "%s(device=%s state=%d sdref=%p socket=%d): ERROR, about to read blocked mDNS socket (select "
		        "returned %d)\n",
		        fn, name_of(t), (int)dr_device_get_state(t->device), (void *)e->ref, (int)e->socket, n);
		return AUD_ERR_INVALIDSTATE;
	}
	aud_log(lg, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result starting!\n", fn);
	/* The callbacks run during this call; the checks below read what they left in the entry and
	   table. */
	int32_t dns = dt_dns_sd_process_result(e->socket, e->ref);
	if (dns != 0) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, dns error=%d!\n", fn, (int)dns);
		end_step(e);
		return AUD_ERR_DNSSDFAIL;
	}
	if (t->error != AUD_SUCCESS) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, audinate error=%d!\n", fn, (int)t->error);
		end_step(e);
		return t->error;
	}
	if (e->flags & DR_ADDRESS_QUERYING) {
		if (e->flags & DR_ADDRESS_RESOLVED) {
			aud_log(lg, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, queried an address\n", fn);
			end_step(e);
			if (resolved)
				*resolved = 1;
		} else {
			aud_log(lg, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, query still pending\n", fn);
		}
		return AUD_SUCCESS;
	}
	if (!(e->flags & DR_ADDRESS_RESOLVING))
		return AUD_ERR_INVALIDSTATE;
	if (e->flags & DR_ADDRESS_RESOLVED) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, resolved an address\n", fn);
		end_step(e);
		if (resolved)
			*resolved = 1;
		return AUD_SUCCESS;
	}
	/* No answer was accepted, perhaps because of its interface or versions, so the resolve stays
	   open and waits for another. */
	if (!e->host_target[0]) {
		aud_log(lg, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, resolve still pending\n", fn);
		return AUD_SUCCESS;
	}
	/* The resolve is closed before the query takes over the entry's single reference and socket.
	   Host target and port survive this and are used by the query and its callback. */
	end_step(e);
	aud_log(lg, AUD_LOG_DEBUG, "%s: dt_dns_sd_process_result finished, resolve finished, time to query\n", fn);
	const aud_dnssd_api *api = aud_dnssd_api_get();
	aud_dnssd_ref ref = NULL;
	/* Flags 0: Avahi's compatibility library refuses any other. */
	int32_t qerr = api ? api->QueryRecord(&ref, 0, 0, e->host_target, 1, 1, device_address_query_callback, e)
	                   : AUD_DNSSD_ERR_UNSUPPORTED;
	if (qerr != 0 || !ref) {
		aud_log(lg, AUD_LOG_ERROR, "%s: Error querying device %s: %d\n", fn, requested_of(t), (int)qerr);
		return AUD_ERR_DNSSDFAIL;
	}
	e->ref = ref;
	e->flags |= DR_ADDRESS_QUERYING;
	e->socket = api->RefSockFD(ref);
	aud_log(lg, AUD_LOG_DEBUG, "%s: Querying device %s using socket %d\n", fn, requested_of(t), (int)e->socket);
	dr_devices_sockets_changed(set_of(t));
	return AUD_SUCCESS;
}

/* Fills the gap with the last element, so order is not kept: removing 5 from {5, 7, 9} leaves {9,
   7}. A socket not in the list changes nothing. */
static void ready_remove(aud_socket_set *ready, aud_socket s)
{
	aud_fd_list *l = &ready->read;
	for (int32_t i = 0; i < l->count; i++) {
		if (l->fds[i] == s) {
			l->fds[i] = l->fds[--l->count];
			return;
		}
	}
}

/* Processes each entry whose socket is ready and takes that socket out of the set. It stops at the
   first error; the ready sockets of later entries then remain in the set. */
aud_error dr_device_addresses_process_sockets(dr_device_addresses *table, aud_socket_set *ready, int *resolved)
{
	if (!table || !ready)
		return AUD_ERR_INVALIDPARAMETER;
	for (uint32_t i = 0; i < table->count; i++) {
		dr_device_address *e = &table->entries[i];
		/* Kept in a local because processing may close this socket and put the query's new one in
		   the entry, while the ready set still lists the old number. */
		aud_socket s = e->socket;
		if (!aud_socket_is_valid(s) || !aud_fd_list_contains(&ready->read, s))
			continue;
		aud_error r = dr_device_address_process_socket(e, resolved);
		aud_log(logger_of(table), AUD_LOG_DEBUG, "%s: removing processed socket %d (%s) from active sockets\n",
		        "dr_device_addresses_process_sockets", (int)s, name_of(table));
		/* Done even after a failure: a closed descriptor's number can be reused, and its old ready
		   mark would then seem to belong to another socket. */
		ready_remove(ready, s);
		if (r != AUD_SUCCESS)
			return r;
	}
	return AUD_SUCCESS;
}
