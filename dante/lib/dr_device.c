/* Routing devices: opening, closing, change reporting, answer dispatch and
 * the capability sequence. */
#include "dr_device.h"
#include "dr_device_private.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "arcp_message.h"
#include "aud_log.h"



/* Opens routing devices by name, network interface or address, takes them from resolving through
   querying to active, and turns their answers into stored state and owner notifications. The open
   calls build a device and add it to its set. A capability query then fixes the table sizes, and
   follow-up queries run on the same request before the device becomes active. Answers enter
   through dr_device_handle_response and address socket events through
   dr_device_process_address_sockets. Both collect change bits while handlers run and pass them to
   the owner in one call afterwards. */
enum { FOLLOW_UP_AVAILABILITY = 0x1, FOLLOW_UP_NAMES = 0x2 };

static aud_logger *logger_of(const dr_device *d)
{
	return d && d->env ? aud_env_get_logger(d->env) : NULL;
}

/* Turns an empty name buffer into NULL, so callers of the name getters built on it need only one
   test for "not known". */
static const char *empty_none(const char *s)
{
	return s && s[0] ? s : NULL;
}

/* ---- Names of states ---- */

const char *dr_device_state_name(int state)
{
	/* Indexed by the state's numeric value, so the order must match dr_device_state. Other code
	   here relies on the same order when it compares states with < and >=. */
	static const char *const names[] = {"ERROR", "RESOLVING", "RESOLVED", "QUERYING", "ACTIVE"};
	return state >= 0 && state <= 4 ? names[state] : "UNKNOWN";
}

/* ---- Change reporting ---- */

void dr_device_report_change(dr_device *device, uint32_t bits)
{
	/* While an answer or socket event is being handled, bits are only merged into pending and
	   end_callback delivers them. Outside that window the owner is called at once, so callers must
	   have finished updating the fields the bits describe. */
	if (!device || !bits)
		return;
	if (device->in_callback)
		device->pending |= bits;
	else if (device->changed)
		device->changed(device, bits);
}

static void begin_callback(dr_device *d)
{
	d->in_callback = 1;
	d->pending = 0;
}

/* Leaves the window and takes a copy of the bits before calling the owner. A change the owner
   makes from inside its callback is therefore reported directly instead of being left in pending. */
static void end_callback(dr_device *d)
{
	d->in_callback = 0;
	uint32_t bits = d->pending;
	d->pending = 0;
	if (bits && d->changed)
		d->changed(d, bits);
}

/* Setting the state the device already has does nothing at all. A second error while in ERROR thus
   keeps the first error code and message. */
void dr_device_set_state(dr_device *device, dr_device_state state, aud_error error, const char *message)
{
	if (!device || device->state == state)
		return;
	/* Logged before the assignment, because the line prints both the new and the old state. */
	aud_log(logger_of(device), AUD_LOG_INFO, "%s(%s): Setting state to %s (was %s)\n", "dr_device_set_state",
	        dr_device_get_name(device), dr_device_state_name(state), dr_device_state_name(device->state));
	/* Error, message and state are all stored before the report, since the owner's callback may
	   run inside it and read them. */
	device->state_error = error;
	snprintf(device->state_message, sizeof device->state_message, "%s", message ? message : "");
	device->state = state;
	dr_device_report_change(device, DR_DEVICE_CHANGE_STATE);
}

/* ---- Open configuration ---- */

void dr_device_open_config_init(dr_device_open_config *config, const char *name)
{
	if (!config)
		return;
	memset(config, 0, sizeof *config);
	/* Only the pointer is kept. The string must stay valid until the open call, which copies it
	   into the device. */
	config->name = name;
}

dr_device_open_config *dr_device_open_config_new(const char *name)
{
	dr_device_open_config *c = calloc(1, sizeof *c);
	if (c)
		c->name = name;
	return c;
}

void dr_device_open_config_delete(dr_device_open_config *config)
{
	free(config);
}

/* Grows count to include the entry and never shrinks it. Filling only index 1 gives a count of 2,
   with entry 0 left blank for the open loops to skip. */
static void cover_entry(dr_device_open_config *c, unsigned index)
{
	if (c->count < index + 1)
		c->count = index + 1;
}

/* An address of 0 blanks the entry and its port but leaves mode and count as they were, so entries
   set earlier stay in force. Indexes above 1 are ignored. */
void dr_device_open_config_set_address(dr_device_open_config *config, unsigned index, uint32_t addr, uint16_t port)
{
	if (!config || index > 1)
		return;
	config->addresses[index].addr = addr;
	config->addresses[index].port = addr ? port : 0;
	if (addr) {
		config->mode |= DR_OPEN_ADDRESSES;
		cover_entry(config, index);
	}
}

/* Index 0 means no interface: it clears the flag for this entry and does not raise count. The
   index and name flags are independent, so one entry can carry both. */
void dr_device_open_config_set_interface_index(dr_device_open_config *config, unsigned index, uint32_t ifindex)
{
	if (!config || index > 1)
		return;
	config->interfaces[index].index = ifindex;
	if (ifindex) {
		config->interfaces[index].flags |= DR_OPEN_IF_INDEX;
		config->mode |= DR_OPEN_INTERFACES;
		cover_entry(config, index);
	} else {
		config->interfaces[index].flags &= ~(uint32_t)DR_OPEN_IF_INDEX;
	}
}

void dr_device_open_config_set_interface_name(dr_device_open_config *config, unsigned index, const char *name)
{
	if (!config || index > 1)
		return;
	/* Truncated to the size of the name field. A NULL name is stored as an empty string and clears
	   the flag below. */
	snprintf(config->interfaces[index].name, sizeof config->interfaces[index].name, "%s", name ? name : "");
	if (name && name[0]) {
		config->interfaces[index].flags |= DR_OPEN_IF_NAME;
		config->mode |= DR_OPEN_INTERFACES;
		cover_entry(config, index);
	} else {
		config->interfaces[index].flags &= ~(uint32_t)DR_OPEN_IF_NAME;
	}
}

/* ---- Opening and closing ---- */

static dr_device *device_alloc(dr_devices *set, uint32_t entries)
{
	/* Zeroed memory gives empty names, no callbacks and no capabilities. The owner can install its
	   changed callback only after the open call has returned the device. */
	dr_device *d = calloc(1, sizeof *d);
	if (!d)
		return NULL;
	d->addresses = dr_device_addresses_new(d, entries);
	if (!d->addresses) {
		free(d);
		return NULL;
	}
	d->set = set;
	d->env = dr_devices_get_environment(set);
	d->arcp_version = DGCP_PROTOCOL_DEFAULT;
	return d;
}

/* Releases what the device owns, then the device itself. It does not touch the set, so a device
   that was added must be removed from it first. */
static void device_free(dr_device *d)
{
	dr_device_flows_free(d);
	dr_device_channels_free(d);
	dr_device_props_free(d);
	dr_device_addresses_delete(d->addresses);
	free(d);
}

/* Opens in one of three ways: fixed addresses, resolving the name on chosen interfaces, or
   resolving it with no interface chosen. Addresses win when a configuration has both modes. On
   failure nothing stays in the set and *out is not written. */
aud_error dr_device_open_with_config(dr_devices *set, const dr_device_open_config *config, dr_device **out)
{
	const char *fn = "dr_device_open_with_config";
	aud_log(aud_env_get_logger(dr_devices_get_environment(set)), AUD_LOG_DEBUG, "%s: starting\n", fn);
	if (!set || !config || !out)
		return AUD_ERR_INVALIDPARAMETER;
	/* Works on a copy, because count and mode are adjusted below and the caller's configuration is
	   const. */
	dr_device_open_config c = *config;
	int named = c.name && c.name[0];
	/* A name with no entries means plain resolving: one address slot and mode 0, which leads to
	   the last branch below. */
	if (named && c.count == 0) {
		c.count = 1;
		c.mode = 0;
	}
	/* Without a name there is nothing to resolve, so only a configuration with addresses can be
	   opened. */
	if (!named && (!(c.mode & DR_OPEN_ADDRESSES) || c.count == 0))
		return AUD_ERR_INVALIDPARAMETER;
	/* The entry arrays hold two elements. The setters respect that, but a caller may have filled
	   in the structure directly. */
	if (c.count > 2)
		c.count = 2;
	dr_device *d = device_alloc(set, c.count);
	if (!d)
		return AUD_ERR_NOMEMORY;
	if (named)
		snprintf(d->requested_name, sizeof d->requested_name, "%s", c.name);
	/* The device joins the set before resolving starts. From here on a failure must remove it
	   again before freeing it, which the shared exit below does. */
	aud_error e = dr_devices_add_device(set, d);
	if (e != AUD_SUCCESS) {
		device_free(d);
		return e;
	}
	if (c.mode & DR_OPEN_ADDRESSES) {
		unsigned used = 0;
		for (uint32_t i = 0; i < c.count; i++) {
			if (!c.addresses[i].addr)
				continue;
			aud_sockaddr a;
			aud_sockaddr_clear(&a);
			/* A port of 0 in the configuration selects the standard ARCP port. */
			aud_sockaddr_set_ipv4(&a, c.addresses[i].addr, c.addresses[i].port ? c.addresses[i].port : DR_ARCP_PORT);
			dr_device_addresses_set_address(d->addresses, i, &a);
			used++;
		}
		d->arcp_version = DGCP_PROTOCOL_DEFAULT;
		/* Given addresses need no resolving, so the device starts out as RESOLVED. The state is
		   assigned directly because no owner is listening yet. */
		d->state = DR_DEVICE_STATE_RESOLVED;
		/* Blank entries were skipped above. If every one was blank there is nowhere to send to,
		   and the open fails. */
		e = used ? AUD_SUCCESS : AUD_ERR_NOTFOUND;
	} else if (c.mode & DR_OPEN_INTERFACES) {
		unsigned started = 0;
		aud_error first = AUD_SUCCESS;
		for (uint32_t i = 0; i < c.count; i++) {
			uint32_t index = 0;
			aud_interface iface;
			/* The interface index is tried first. If that lookup fails and the entry also has a
			   name, the name is tried, so an entry with both survives a changed index. */
			if ((c.interfaces[i].flags & DR_OPEN_IF_INDEX) &&
			    aud_interface_find_by_index(&iface, c.interfaces[i].index) == AUD_SUCCESS) {
				index = iface.index;
			} else if (c.interfaces[i].flags & DR_OPEN_IF_NAME) {
				wchar_t wname[AUD_INTERFACE_NAME_LENGTH];
				aud_mbs_to_wstr(wname, c.interfaces[i].name, AUD_INTERFACE_NAME_LENGTH);
				if (aud_interface_find_by_name(&iface, wname) == AUD_SUCCESS)
					index = iface.index;
			}
			if (!index)
				continue;
			aud_error r = dr_device_addresses_resolve_address_at_index(d->addresses, i, index);
			if (r == AUD_SUCCESS)
				started++;
			else if (first == AUD_SUCCESS)
				first = r;
		}
		d->state = DR_DEVICE_STATE_RESOLVING;
		/* One started interface is enough for success. Otherwise the first resolve error is
		   returned, or NOTFOUND when no entry matched an existing interface. */
		e = started ? AUD_SUCCESS : (first != AUD_SUCCESS ? first : AUD_ERR_NOTFOUND);
	} else {
		d->state = DR_DEVICE_STATE_RESOLVING;
		/* Passes interface index 0, the value the setters treat as no interface. */
		e = dr_device_addresses_resolve_address_at_index(d->addresses, 0, 0);
	}
	if (e != AUD_SUCCESS) {
		dr_devices_remove_device(set, d);
		device_free(d);
		return e;
	}
	aud_log(logger_of(d), AUD_LOG_DEBUG, "%s: finished\n", fn);
	*out = d;
	return AUD_SUCCESS;
}

aud_error dr_device_open_by_name(dr_devices *devices, const char *name, dr_device **out)
{
	dr_device_open_config c;
	dr_device_open_config_init(&c, name);
	return dr_device_open_with_config(devices, &c, out);
}

/* Uses at most the first two indexes. Zero indexes do not count as entries, so a list holding only
   zeros opens the device as dr_device_open_by_name would. */
aud_error dr_device_open_by_name_on_interfaces(dr_devices *devices, const char *name, unsigned count,
                                               const uint32_t *ifindexes, dr_device **out)
{
	if (count == 0 || !ifindexes)
		return AUD_ERR_INVALIDPARAMETER;
	dr_device_open_config c;
	dr_device_open_config_init(&c, name);
	for (unsigned i = 0; i < count && i < 2; i++)
		dr_device_open_config_set_interface_index(&c, i, ifindexes[i]);
	return dr_device_open_with_config(devices, &c, out);
}

aud_error dr_device_open_by_name_on_interface(dr_devices *devices, const char *name, uint32_t ifindex,
                                              dr_device **out)
{
	return dr_device_open_by_name_on_interfaces(devices, name, 1, &ifindex, out);
}

aud_error dr_device_open_by_name_on_selected_interfaces(dr_devices *devices, const char *name, unsigned count,
                                                        const uint32_t *ifindexes, uint32_t mask, dr_device **out)
{
	if (count == 0 || !ifindexes)
		return AUD_ERR_INVALIDPARAMETER;
	uint32_t chosen[2];
	unsigned n = 0;
	/* Picks the first two interfaces whose mask bit is set: with count 3 and mask 0x6 these are
	   ifindexes[1] and ifindexes[2]. The bound of 32 keeps the shift within the width of the mask. */
	for (unsigned i = 0; i < count && i < 32 && n < 2; i++)
		if (mask & (1u << i))
			chosen[n++] = ifindexes[i];
	if (n == 0)
		return AUD_ERR_INVALIDPARAMETER;
	return dr_device_open_by_name_on_interfaces(devices, name, n, chosen, out);
}

/* Opens without a name, so the device is known by address only until it answers with its own name.
   A NULL ports array selects the standard port for both entries. */
aud_error dr_device_open_addresses_ports(dr_devices *devices, unsigned count, const uint32_t *addrs,
                                         const uint16_t *ports, dr_device **out)
{
	if (count == 0 || !addrs)
		return AUD_ERR_INVALIDPARAMETER;
	dr_device_open_config c;
	dr_device_open_config_init(&c, NULL);
	for (unsigned i = 0; i < count && i < 2; i++)
		dr_device_open_config_set_address(&c, i, addrs[i], ports ? ports[i] : 0);
	return dr_device_open_with_config(devices, &c, out);
}

aud_error dr_device_open_addresses(dr_devices *devices, unsigned count, const uint32_t *addrs, dr_device **out)
{
	return dr_device_open_addresses_ports(devices, count, addrs, NULL, out);
}

/* Opens a device at an address the caller already knows, with a single address slot and no
   resolving. An arcp_version of 0 selects the default. The local mark makes dr_device_get_name use
   only the name the device itself reports. */
aud_error dr_device_open_local_sockaddr(dr_devices *set, const aud_sockaddr *address, uint16_t arcp_version,
                                        dr_device **out)
{
	const char *fn = "dr_device_open_local_sockaddr";
	aud_logger *lg = aud_env_get_logger(dr_devices_get_environment(set));
	aud_log(lg, AUD_LOG_DEBUG, "%s: starting\n", fn);
	if (!set || !address || !out)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error e = dr_devices_enable_protocol(set, address->sin.sin_family == AF_INET ? 2 : address->sin.sin_family);
	if (e != AUD_SUCCESS) {
		aud_log(lg, AUD_LOG_ERROR, "%s: failed to enable protocol %d\n", fn, (int)address->sin.sin_family);
		return e;
	}
	dr_device *d = device_alloc(set, 1);
	if (!d)
		return AUD_ERR_NOMEMORY;
	dr_device_addresses_set_address(d->addresses, 0, address);
	d->local = 1;
	d->arcp_version = arcp_version ? arcp_version : DGCP_PROTOCOL_DEFAULT;
	/* If the set refuses the device it never became a member, so freeing it is enough here. */
	e = dr_devices_add_device(set, d);
	if (e != AUD_SUCCESS) {
		device_free(d);
		return e;
	}
	d->state = DR_DEVICE_STATE_RESOLVED;
	aud_log(lg, AUD_LOG_DEBUG, "%s: finished\n", fn);
	*out = d;
	return AUD_SUCCESS;
}

aud_error dr_device_open_local_port_version(dr_devices *devices, uint16_t port, uint16_t arcp_version,
                                            dr_device **out)
{
	aud_sockaddr a;
	aud_sockaddr_clear(&a);
	aud_sockaddr_set_ipv4(&a, htonl(0x7F000001u), port ? port : DR_ARCP_PORT);
	return dr_device_open_local_sockaddr(devices, &a, arcp_version, out);
}

void dr_device_close(dr_device *device)
{
	if (!device)
		return;
	aud_log(logger_of(device), AUD_LOG_DEBUG, "%s: starting, device '%s'\n", "dr_device_close",
	        dr_device_get_name(device));
	/* Fetched while the device still exists, because the last log line runs after it has been
	   freed. */
	aud_logger *lg = logger_of(device);
	dr_devices_remove_device(device->set, device);
	device_free(device);
	aud_log(lg, AUD_LOG_DEBUG, "%s: finished\n", "dr_device_close");
}

/* Sends a rename and then closes the device without waiting for an answer. On success the pointer
   is no longer valid. If building or sending the message fails, the device stays open in state
   ERROR and the caller still has to close it. */
aud_error dr_device_close_rename(dr_device *device, const char *name)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	dgcp_buffer *p = dgcp_buffer_new(0);
	if (!p)
		return AUD_ERR_NOMEMORY;
	dgcp_header_init(p->message, dr_device_get_protocol_version(device), 0, ARCP_OP_DEVICE_RENAME);
	aud_error e = arcp_body_set_name(p, name) ? AUD_SUCCESS : AUD_ERR_INVALIDPARAMETER;
	/* No request id is passed, since the device will be gone before a reply could be matched to
	   it. The buffer therefore belongs to this function and is freed on both outcomes. */
	if (e == AUD_SUCCESS)
		e = dr_devices_send_request(device->set, NULL, p, device->addresses);
	dgcp_buffer_free(p);
	if (e != AUD_SUCCESS) {
		dr_device_set_state(device, DR_DEVICE_STATE_ERROR, e, "CloseRename: Error setting name");
		return e;
	}
	dr_device_close(device);
	return AUD_SUCCESS;
}

/* ---- Owner hooks and getters ---- */

void dr_device_set_changed_callback(dr_device *device, dr_device_changed_fn fn)
{
	if (device)
		device->changed = fn;
}

dr_device_changed_fn dr_device_get_changed_callback(const dr_device *device)
{
	return device ? device->changed : NULL;
}

void dr_device_set_user_data(dr_device *device, void *user)
{
	if (device)
		device->user = user;
}

void *dr_device_get_user_data(const dr_device *device)
{
	return device ? device->user : NULL;
}

dr_device_state dr_device_get_state(const dr_device *device)
{
	return device ? device->state : DR_DEVICE_STATE_ERROR;
}

aud_error dr_device_get_state_error(const dr_device *device)
{
	return device ? device->state_error : AUD_ERR_INVALIDPARAMETER;
}

const char *dr_device_get_state_message(const dr_device *device)
{
	return device ? device->state_message : NULL;
}

/* The status word has meaning only once the capability sequence has ended, so earlier states get
   INVALIDSTATE and *status is left alone. */
aud_error dr_device_get_status(const dr_device *device, uint32_t *status)
{
	if (!device || !status)
		return AUD_ERR_INVALIDPARAMETER;
	if (device->state != DR_DEVICE_STATE_ACTIVE)
		return AUD_ERR_INVALIDSTATE;
	*status = device->status;
	return AUD_SUCCESS;
}

const char *dr_device_get_name(const dr_device *device)
{
	if (!device)
		return NULL;
	/* Local devices use their own reported name even while it is still empty. Others prefer the
	   advertised name, then the reported one, then the name they were opened with. The result
	   points into the device and changes with it. */
	if (device->local)
		return device->current_name;
	if (device->advertised_name[0])
		return device->advertised_name;
	if (device->current_name[0])
		return device->current_name;
	return device->requested_name;
}

const char *dr_device_get_current_name(const dr_device *device)
{
	return device ? empty_none(device->current_name) : NULL;
}

const char *dr_device_get_advertised_or_current_name(const dr_device *device)
{
	if (!device)
		return NULL;
	return device->advertised_name[0] ? device->advertised_name : empty_none(device->current_name);
}

const char *dr_device_get_requested_name(const dr_device *device)
{
	return device ? empty_none(device->requested_name) : NULL;
}

const char *dr_device_get_second_name(const dr_device *device)
{
	return device ? empty_none(device->second_name) : NULL;
}

/* Returns the full number of address slots, which can exceed count, so a caller can pass 0 to
   learn the size. Slots without an address are written as zeros. Either output array may be NULL. */
unsigned dr_device_get_addresses(const dr_device *device, unsigned count, uint32_t *addrs, uint16_t *ports)
{
	if (!device)
		return 0;
	unsigned n = dr_device_addresses_count(device->addresses);
	for (unsigned i = 0; i < n && i < count; i++) {
		const aud_sockaddr *a = dr_device_addresses_get(device->addresses, i);
		if (addrs)
			addrs[i] = a ? a->sin.sin_addr.s_addr : 0;
		if (ports)
			ports[i] = a ? aud_sockaddr_get_port(a) : 0;
	}
	return n;
}

/* Relies on the state order, in which ERROR is the lowest value and so counts as not resolved. */
static int resolved_or_later(const dr_device *d)
{
	return d && d->state >= DR_DEVICE_STATE_RESOLVED;
}

/* Guards the capability getters below. The fields are already filled during QUERYING, but callers
   see 0 until the follow-up queries are done, and again after an error. */
static int active(const dr_device *d)
{
	return d && d->state == DR_DEVICE_STATE_ACTIVE;
}

aud_error dr_device_get_first_address(const dr_device *device, uint32_t *addr, uint16_t *port)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (!resolved_or_later(device))
		return AUD_ERR_INVALIDSTATE;
	const aud_sockaddr *a = dr_device_addresses_get(device->addresses, 0);
	if (addr)
		*addr = a ? a->sin.sin_addr.s_addr : 0;
	if (port)
		*port = a ? aud_sockaddr_get_port(a) : 0;
	return AUD_SUCCESS;
}

aud_error dr_device_get_arcp_version(const dr_device *device, unsigned *major, unsigned *minor, unsigned *patch)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (!resolved_or_later(device))
		return AUD_ERR_INVALIDSTATE;
	/* The version word holds major in the top 4 bits, minor in the next 4 and patch in the low 8:
	   0x2708 reads as 2.7.8. */
	if (major)
		*major = device->arcp_version >> 12;
	if (minor)
		*minor = (device->arcp_version >> 8) & 0xF;
	if (patch)
		*patch = device->arcp_version & 0xFF;
	return AUD_SUCCESS;
}

uint16_t dr_device_get_arcp_version_word(const dr_device *device)
{
	return device ? device->arcp_version : 0;
}

uint16_t dr_device_get_protocol_version(const dr_device *device)
{
	if (!device)
		return DGCP_PROTOCOL_DEFAULT;
	/* Messages are sent in the lower of the device's version and the default one, so an older
	   device is not addressed in a newer format. */
	return device->arcp_version < DGCP_PROTOCOL_DEFAULT ? device->arcp_version : DGCP_PROTOCOL_DEFAULT;
}

aud_error dr_device_get_router_version(const dr_device *device, unsigned *major, unsigned *minor, unsigned *patch)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (!resolved_or_later(device))
		return AUD_ERR_INVALIDSTATE;
	/* These stay 0.0.0 until a device info answer or dr_device_set_router_version fills them, even
	   though the call already succeeds from RESOLVED on. */
	if (major)
		*major = device->router_major;
	if (minor)
		*minor = device->router_minor;
	if (patch)
		*patch = device->router_patch;
	return AUD_SUCCESS;
}

int dr_device_is_safe_mode(const dr_device *device)
{
	return device ? device->safe_mode : 0;
}

int dr_device_is_local(const dr_device *device)
{
	return device ? device->local : 0;
}

uint16_t dr_device_count_txchannels(const dr_device *device)
{
	return active(device) ? device->tx_channels : 0;
}

uint16_t dr_device_count_rxchannels(const dr_device *device)
{
	return active(device) ? device->rx_channels : 0;
}

uint16_t dr_device_count_interfaces(const dr_device *device)
{
	return active(device) ? device->interfaces : 0;
}

uint16_t dr_device_get_max_txflows(const dr_device *device)
{
	return active(device) ? device->max_tx_flows : 0;
}

uint16_t dr_device_get_max_rxflows(const dr_device *device)
{
	return active(device) ? device->max_rx_flows : 0;
}

uint16_t dr_device_get_max_txlabels(const dr_device *device)
{
	return active(device) ? device->tx_labels : 0;
}

uint16_t dr_device_count_txflow_slots(const dr_device *device)
{
	return active(device) ? device->tx_flow_slots : 0;
}

uint16_t dr_device_count_rxflow_slots(const dr_device *device)
{
	return active(device) ? device->rx_flow_slots : 0;
}

uint32_t dr_device_get_capability_flags(const dr_device *device)
{
	return active(device) ? device->caps_flags : 0;
}

int dr_device_has_reflevels(const dr_device *device)
{
	return device && (device->caps_flags & ARCP_CAPS_LEVELS) != 0;
}

int dr_device_supports_templates(const dr_device *device)
{
	/* 9984 is 0x2700, version 2.7.0 in the version word's layout. The test uses the version
	   actually spoken, not the one the device claims. */
	return dr_device_get_protocol_version(device) >= 9984;
}

dr_device_addresses *dr_device_get_address_table(const dr_device *device)
{
	return device ? device->addresses : NULL;
}

dr_devices *dr_device_get_set(const dr_device *device)
{
	return device ? device->set : NULL;
}

aud_env *dr_device_get_environment(const dr_device *device)
{
	return device ? device->env : NULL;
}

void dr_device_set_arcp_version(dr_device *device, uint16_t version)
{
	if (device)
		device->arcp_version = version ? version : DGCP_PROTOCOL_DEFAULT;
}

void dr_device_set_router_version(dr_device *device, uint8_t major, uint8_t minor, uint16_t patch)
{
	if (!device)
		return;
	device->router_major = major;
	device->router_minor = minor;
	device->router_patch = patch;
}

void dr_device_set_safe_mode(dr_device *device, int on)
{
	if (device)
		device->safe_mode = on != 0;
}

aud_error dr_device_cancel_request(dr_device *device, dr_request_id request)
{
	return device ? dr_devices_cancel_request(device->set, request) : AUD_ERR_INVALIDPARAMETER;
}

int dr_device_is_request_active(dr_device *device, dr_request_id request)
{
	return device ? dr_devices_is_request_active(device->set, request) : 0;
}

/* ---- Stale kinds ---- */

int dr_device_has_kind(const dr_device *device, unsigned kind)
{
	if (!device)
		return 0;
	/* Reads the stored counts and not the public getters, because mark_all_stale runs during
	   QUERYING, when the getters still return 0. Values outside the known kinds also reach the
	   default, so callers check the range themselves. */
	switch (kind) {
	case DR_DEVICE_KIND_RXCHANNELS:
	case DR_DEVICE_KIND_RXFLOWS:
		return device->rx_channels != 0;
	case DR_DEVICE_KIND_TXCHANNELS:
	case DR_DEVICE_KIND_TXLABELS:
	case DR_DEVICE_KIND_TXFLOWS:
		return device->tx_channels != 0;
	default:
		return 1;
	}
}

int dr_device_is_stale(const dr_device *device, unsigned kind)
{
	return device && kind < DR_DEVICE_KIND_COUNT ? (int)device->stale[kind] : 0;
}

void dr_device_mark_stale(dr_device *device, unsigned kind)
{
	if (!device || kind >= DR_DEVICE_KIND_COUNT || !dr_device_has_kind(device, kind))
		return;
	/* A report goes out only if something became stale, either the flag here or something within
	   the channels. Repeated marking stays silent. */
	int changed = !device->stale[kind];
	device->stale[kind] = 1;
	/* Channel tables are informed only once the device is ACTIVE. The comparison depends on the
	   channel and label kinds being numbered up to TXLABELS. */
	if (device->state == DR_DEVICE_STATE_ACTIVE && kind <= DR_DEVICE_KIND_TXLABELS &&
	    dr_device_channels_mark_stale(device, kind))
		changed = 1;
	if (changed)
		dr_device_report_change(device, DR_DEVICE_CHANGE_STALE);
}

aud_error dr_device_update(dr_device *device, dr_request_fn callback, dr_request_id *out, unsigned kind)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	/* Cleared first, so that the caller does not keep an old id when the update is refused. */
	if (out)
		*out = NULL;
	if (device->state != DR_DEVICE_STATE_ACTIVE)
		return AUD_ERR_INVALIDSTATE;
	switch (kind) {
	case DR_DEVICE_KIND_TXCHANNELS:
	case DR_DEVICE_KIND_RXCHANNELS:
	case DR_DEVICE_KIND_TXLABELS:
		return dr_device_channels_update(device, kind, callback, out);
	case DR_DEVICE_KIND_TXFLOWS:
	case DR_DEVICE_KIND_RXFLOWS:
		return dr_device_flows_update(device, kind, callback, out);
	case DR_DEVICE_KIND_PROPERTIES:
		return dr_device_props_update(device, callback, out);
	default:
		return AUD_ERR_INVALIDPARAMETER;
	}
}

void dr_device_clear_stale(dr_device *device, unsigned kind)
{
	if (!device || kind >= DR_DEVICE_KIND_COUNT || !device->stale[kind])
		return;
	device->stale[kind] = 0;
	dr_device_report_change(device, DR_DEVICE_CHANGE_STALE);
}

/* ---- Requests ---- */

aud_error dr_device_send_simple(dr_device *d, dr_request_id r, uint16_t opcode)
{
	/* Uses the packet that belongs to the request. This lets the capability sequence send several
	   queries in a row under one request id. */
	dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	if (!p)
		return AUD_ERR_INVALIDPARAMETER;
	dgcp_header_init(p->message, dr_device_get_protocol_version(d), 0, opcode);
	return dr_devices_send_request(d->set, r, p, d->addresses);
}

aud_error dr_device_start_simple(dr_device *d, dr_request_fn cb, uint16_t opcode, uint32_t code, dr_request_id *out)
{
	dr_request_id r = NULL;
	aud_error e = dr_devices_new_request(d->set, d, cb, &r);
	if (e != AUD_SUCCESS)
		return e;
	/* The code is set before sending, because handle_names reads it from the request to decide
	   what follows the answer. */
	dr_devices_set_request_code(d->set, r, code);
	e = dr_device_send_simple(d, r, opcode);
	if (e != AUD_SUCCESS) {
		/* A request that was never sent would get no answer, so it is withdrawn here. *out is
		   written only on success. */
		dr_devices_cancel_request(d->set, r);
		return e;
	}
	if (out)
		*out = r;
	return AUD_SUCCESS;
}

aud_error dr_device_query_capabilities(dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (device->state < DR_DEVICE_STATE_RESOLVED)
		return AUD_ERR_INVALIDSTATE;
	aud_error e = dr_device_start_simple(device, callback, ARCP_OP_CAPABILITIES, DR_REQUEST_PLAIN, out);
	if (e != AUD_SUCCESS)
		return e;
	/* Both follow-ups are armed once the query has gone out; the answer may still drop one or
	   both. */
	device->follow_ups = FOLLOW_UP_AVAILABILITY | FOLLOW_UP_NAMES;
	/* An ACTIVE device stays ACTIVE during a repeated query, and its answer is then compared with
	   the stored capabilities instead of building the tables again. */
	if (device->state == DR_DEVICE_STATE_RESOLVED)
		dr_device_set_state(device, DR_DEVICE_STATE_QUERYING, AUD_SUCCESS, NULL);
	return AUD_SUCCESS;
}

aud_error dr_device_query_names(dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (device->state < DR_DEVICE_STATE_RESOLVED)
		return AUD_ERR_INVALIDSTATE;
	uint16_t op = (device->caps_flags & ARCP_CAPS_DEVICE_INFO) ? ARCP_OP_DEVICE_INFO : ARCP_OP_DEVICE_NAME;
	/* The FOLLOW_UP code marks a query outside the capability sequence: handle_names completes
	   such a request, while PLAIN makes it take the next sequence step. */
	return dr_device_start_simple(device, callback, op, DR_REQUEST_FOLLOW_UP, out);
}

/* The capability sequence's next step: the follow-up queries on the same
   request, then ACTIVE. */
void dr_device_sequence_next(dr_device *d, dr_request_id r)
{
	/* Each bit is cleared before its query is sent, so the next call moves on. Starting from 0x3,
	   the first call asks for property availability, the second for names, and the third finds 0
	   and finishes. */
	if (d->follow_ups & FOLLOW_UP_AVAILABILITY) {
		d->follow_ups &= ~(uint32_t)FOLLOW_UP_AVAILABILITY;
		dr_devices_set_request_code(d->set, r, DR_REQUEST_PLAIN);
		aud_error e = dr_device_send_simple(d, r, ARCP_OP_PROPERTY_AVAILABLE);
		if (e != AUD_SUCCESS)
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, e, "QueryCapabilities: Error sending PROP_AVAIL query");
		return;
	}
	if (d->follow_ups & FOLLOW_UP_NAMES) {
		d->follow_ups &= ~(uint32_t)FOLLOW_UP_NAMES;
		dr_devices_set_request_code(d->set, r, DR_REQUEST_PLAIN);
		uint16_t op = (d->caps_flags & ARCP_CAPS_DEVICE_INFO) ? ARCP_OP_DEVICE_INFO : ARCP_OP_DEVICE_NAME;
		aud_error e = dr_device_send_simple(d, r, op);
		if (e != AUD_SUCCESS)
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, e, "QueryCapabilities: Error sending NAMES query");
		return;
	}
	/* Becomes ACTIVE before the request is completed, so a completion callback that looks at the
	   state finds the device ready. After a repeated query there is no state change. */
	if (d->state == DR_DEVICE_STATE_QUERYING)
		dr_device_set_state(d, DR_DEVICE_STATE_ACTIVE, AUD_SUCCESS, NULL);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

static void mark_all_stale(dr_device *d)
{
	for (unsigned k = 0; k < DR_DEVICE_KIND_COUNT; k++)
		dr_device_mark_stale(d, k);
}

/* Checks the capability answer, derives the status word and then either builds the tables
   (QUERYING) or verifies that nothing changed (ACTIVE). In the other states the answer puts the
   device into ERROR. */
static void handle_capabilities(dr_device *d, dr_request_id r, const uint8_t *msg)
{
	arcp_caps caps;
	memset(&caps, 0, sizeof caps);
	uint32_t status_word;
	uint16_t interfaces = 1;
	/* An absent capability body describes a device with no channels and no interfaces. The zeroed
	   caps stand for that, and clearing the follow-ups lets the sequence finish at once. */
	if (arcp_caps_is_absent(msg)) {
		d->follow_ups = 0;
		interfaces = 0;
		status_word = 2;
	} else {
		aud_error e = arcp_caps_read(msg, &caps);
		if (e != AUD_SUCCESS) {
			dr_devices_complete_request(d->set, r, e);
			return;
		}
		/* Taken from the answer's own header. Answers before 2.6, or with a count of 0, are
		   treated as having one interface. */
		uint16_t version = dgcp_header_get_protocol(msg);
		if (version >= ARCP_VERSION_2_6 && caps.max_interfaces)
			interfaces = caps.max_interfaces;
		if (version >= ARCP_VERSION_2_7) {
			/* The answer's bits are moved into the smaller status word: 0x30002 gives 1 | 2 | 4 =
			   7, and 0x10000 alone gives 2. */
			if (caps.status_bits & 0x20000) {
				status_word = 1 | ((caps.status_bits & 0x10000) ? 2u : 0u);
			} else {
				/* With this bit clear the names query is dropped and the advertised name is taken
				   as the current one. A local device does not use an advertised name, so it is
				   left out. */
				d->follow_ups &= ~(uint32_t)FOLLOW_UP_NAMES;
				if (!d->local && d->advertised_name[0])
					snprintf(d->current_name, sizeof d->current_name, "%s", d->advertised_name);
				status_word = (caps.status_bits & 0x10000) ? 2u : 0u;
			}
			if (caps.status_bits & 0x2)
				status_word |= 4;
		} else {
			status_word = (caps.tx_channels == 0 && caps.rx_channels == 0) ? 2u : 0u;
		}
	}
	/* The protocol knows a primary and a secondary network; an answer
	   claiming more describes no device and would size every per-interface
	   table by it. */
	if (interfaces > DR_DEVICE_MAX_INTERFACES) {
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, AUD_ERR_RANGE, "Querying capabilities: too many interfaces");
		dr_devices_complete_request(d->set, r, AUD_ERR_RANGE);
		return;
	}
	if (d->state == DR_DEVICE_STATE_QUERYING) {
		/* The counts are stored before the allocators run, since those receive only the device and
		   must read their sizes from it. */
		d->caps_flags = caps.flags;
		d->tx_channels = caps.tx_channels;
		d->rx_channels = caps.rx_channels;
		d->tx_flow_slots = caps.tx_flow_slots;
		d->rx_flow_slots = caps.rx_flow_slots;
		d->max_tx_flows = caps.max_tx_flows;
		d->max_rx_flows = caps.max_rx_flows;
		d->tx_labels = caps.tx_labels;
		d->interfaces = interfaces;
		d->error_flags_support = caps.error_flags_support;
		d->counter_kinds = caps.counter_kinds;
		d->status = status_word;
		d->has_caps = 1;
		const char *message = "Querying capabilities";
		/* Channels, flows and properties are allocated in turn, stopping at the first failure. The
		   message is passed by address, so an allocator can replace the general text with its own. */
		aud_error e = dr_device_channels_alloc(d, &message);
		if (e == AUD_SUCCESS)
			e = dr_device_flows_alloc(d, &message);
		if (e == AUD_SUCCESS)
			e = dr_device_props_alloc(d, &message);
		if (e != AUD_SUCCESS) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, e, message);
			dr_devices_complete_request(d->set, r, e);
			return;
		}
		/* Must follow the counts, which decide the kinds the device has. A device with no receive
		   channels gets no stale receive channels or flows. */
		mark_all_stale(d);
		dr_device_sequence_next(d, r);
	} else if (d->state == DR_DEVICE_STATE_ACTIVE) {
		/* The tables were built for the first answer's numbers. If, say, tx_channels drops from 64
		   to 32, they no longer fit, so the device goes to ERROR and is not resized in place. The
		   status word may change and is only reported. */
		if (d->caps_flags != caps.flags || d->tx_channels != caps.tx_channels ||
		    d->rx_channels != caps.rx_channels || d->tx_flow_slots != caps.tx_flow_slots ||
		    d->rx_flow_slots != caps.rx_flow_slots || d->max_tx_flows != caps.max_tx_flows ||
		    d->max_rx_flows != caps.max_rx_flows || d->tx_labels != caps.tx_labels ||
		    d->interfaces != interfaces) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED, "Querying capabilities");
			dr_devices_complete_request(d->set, r, DGCP_ERR_CAPABILITIES_CHANGED);
			return;
		}
		mark_all_stale(d);
		if (d->status != status_word) {
			d->status = status_word;
			dr_device_report_change(d, DR_DEVICE_CHANGE_STATUS);
		}
		dr_device_sequence_next(d, r);
	} else {
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDSTATE, "Querying capabilities");
		dr_devices_complete_request(d->set, r, AUD_ERR_INVALIDSTATE);
	}
}

/* Reports a name change only when the text differs, including by case alone. An empty value clears
   the field. */
static void set_name_field(dr_device *d, char *field, size_t size, const char *value)
{
	if (strcmp(field, value) != 0) {
		snprintf(field, size, "%s", value);
		dr_device_report_change(d, DR_DEVICE_CHANGE_NAME);
	}
}

static void set_status_bit0(dr_device *d, int on)
{
	uint32_t s = on ? (d->status | 1u) : (d->status & ~1u);
	if (s != d->status) {
		d->status = s;
		dr_device_report_change(d, DR_DEVICE_CHANGE_STATUS);
	}
}

/* Takes the names from either a name answer or a fuller device info answer, then continues the
   capability sequence or completes the request, depending on the request code. */
static void handle_names(dr_device *d, dr_request_id r, const uint8_t *msg, uint16_t status)
{
	uint32_t code = 0;
	dr_devices_get_request_code(d->set, r, &code);
	uint16_t scode = status & 0x0FFF;
	if (scode == DGCP_STATUS_SUCCESS || scode == DGCP_STATUS_MORE) {
		if (dgcp_header_get_opcode(msg) == ARCP_OP_DEVICE_NAME) {
			char name[DGCP_NAME_SIZE];
			if (arcp_body_get_name(msg, name) == AUD_SUCCESS) {
				set_name_field(d, d->current_name, sizeof d->current_name, name);
				if (!d->local)
					set_status_bit0(d, strcasecmp(d->current_name, d->advertised_name) != 0);
			}
		} else {
			arcp_devinfo info;
			if (arcp_devinfo_read(msg, &info) == AUD_SUCCESS) {
				set_name_field(d, d->current_name, sizeof d->current_name, info.name);
				set_name_field(d, d->second_name, sizeof d->second_name,
				               info.second_name[0] ? info.second_name : info.name);
				/* A third name that differs from the first becomes the advertised name and sets
				   bit 0. If it is empty or equal, the advertised name is cleared, and
				   dr_device_get_name falls back to the current name. */
				if (info.third_name[0] && strcasecmp(info.third_name, info.name) != 0) {
					set_name_field(d, d->advertised_name, sizeof d->advertised_name, info.third_name);
					set_status_bit0(d, 1);
				} else {
					set_name_field(d, d->advertised_name, sizeof d->advertised_name, "");
					set_status_bit0(d, 0);
				}
				/* The top three bytes hold major, minor and patch; the lowest is dropped.
				   0x04020100 is stored as 4.2.1. */
				d->router_major = (uint8_t)(info.software_version >> 24);
				d->router_minor = (uint8_t)(info.software_version >> 16);
				d->router_patch = (uint8_t)(info.software_version >> 8);
				/* A version of 0 keeps the one already known. */
				if (info.arcp_version)
					d->arcp_version = info.arcp_version;
			}
		}
		/* The sequence goes on even if the body could not be read; the names then simply keep
		   their old values. */
		if (code == DR_REQUEST_PLAIN)
			dr_device_sequence_next(d, r);
		else
			dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		return;
	}
	/* Within the sequence, a status from 0x30 to 0x3F does not stop the device from becoming
	   ACTIVE. The advertised name stands in for the missing one. A separate names query gets the
	   error instead. */
	if (scode >= 0x30 && scode <= 0x3F && code == DR_REQUEST_PLAIN) {
		if (!d->local && d->advertised_name[0])
			snprintf(d->current_name, sizeof d->current_name, "%s", d->advertised_name);
		dr_device_sequence_next(d, r);
		return;
	}
	dr_devices_complete_request(d->set, r, dgcp_status_to_error(status));
}

static void dispatch(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status)
{
	switch (dgcp_header_get_opcode(msg)) {
	case ARCP_OP_CAPABILITIES:
		handle_capabilities(d, r, msg);
		return;
	case ARCP_OP_DEVICE_NAME:
	case ARCP_OP_DEVICE_INFO:
		handle_names(d, r, msg, status);
		return;
	default:
		break;
	}
	/* Offered to each handler in turn until one returns nonzero, meaning it has taken charge of
	   the request. The last argument is 1 for answers accepted here and 0 on the error path in
	   dr_device_handle_response. */
	if (dr_device_props_handle(d, r, msg, length, status, 1) ||
	    dr_device_channels_handle(d, r, msg, length, status, 1) ||
	    dr_device_flows_handle(d, r, msg, length, status, 1))
		return;
	/* An answer that no handler claims still has to end its request, or the request would stay
	   open. */
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

void dr_device_handle_response(dr_device *device, dr_request_id request, const aud_sockaddr *source,
                               const uint8_t *msg, size_t length)
{
	if (!device || !request || !msg || length < DGCP_HEADER_SIZE)
		return;
	/* An answer from an address the device does not have fails the request and puts the whole
	   device into ERROR, before any of its content is used. */
	if (!dr_device_addresses_match(device->addresses, source)) {
		aud_log(logger_of(device), AUD_LOG_ERROR, "%s: Message source port does not match any known addresses!\n",
		        "dr_device_handle_response");
		dr_devices_complete_request(device->set, request, AUD_ERR_ADDRNOTAVAIL);
		dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDDATA,
		                    "Invalid source port in recved message");
		return;
	}
	/* From here to end_callback the handlers' reports are merged, so an answer that changes name,
	   status and state reaches the owner as one call. */
	begin_callback(device);
	uint16_t status = dgcp_header_get_status(msg);
	/* The low 12 bits are the status code; DGCP_STATUS_FLAG is tested on the full word. In the
	   error test below, 0x122 matches by its top digit and 0x031 by its middle one, while 0x022
	   matches neither. */
	uint16_t code = status & 0x0FFF;
	uint16_t opcode = dgcp_header_get_opcode(msg);
	/* "More follows" is a success whose handler asks for the next page. */
	if (code == DGCP_STATUS_SUCCESS || code == DGCP_STATUS_MORE || (status & DGCP_STATUS_FLAG)) {
		dispatch(device, request, msg, length, status);
	} else if (opcode == ARCP_OP_CAPABILITIES && arcp_caps_is_absent(msg)) {
		/* A capability answer with an error status and an absent body is still usable: it
		   describes a device without channels. */
		handle_capabilities(device, request, msg);
	} else if ((code & 0xF00) != 0 || (code & 0xFF0) == 0x030) {
		/* Names, properties and port range answers read their own error
		   statuses. */
		if (opcode == ARCP_OP_DEVICE_NAME)
			handle_names(device, request, msg, status);
		else if (!dr_device_props_handle(device, request, msg, length, status, 0))
			dr_devices_complete_request(device->set, request, dgcp_status_to_error(status));
	} else if (opcode == ARCP_OP_PING) {
		/* Any answer shows the device is there. */
		dr_devices_complete_request(device->set, request, AUD_SUCCESS);
	} else {
		dr_devices_complete_request(device->set, request, dgcp_status_to_error(status));
	}
	end_callback(device);
}

aud_error dr_device_process_address_sockets(dr_device *device, aud_socket_set *ready)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	/* The address change and the move to RESOLVED are merged and reach the owner in one call. */
	begin_callback(device);
	int resolved = 0;
	aud_error e = dr_device_addresses_process_sockets(device->addresses, ready, &resolved);
	if (resolved) {
		dr_device_report_change(device, DR_DEVICE_CHANGE_ADDRESSES);
		/* Only a device still waiting for its address moves on. A later address update must not
		   throw a QUERYING or ACTIVE device back to RESOLVED. */
		if (device->state == DR_DEVICE_STATE_RESOLVING &&
		    dr_device_addresses_count_resolved(device->addresses) > 0)
			dr_device_set_state(device, DR_DEVICE_STATE_RESOLVED, AUD_SUCCESS, NULL);
	}
	end_callback(device);
	return e;
}
