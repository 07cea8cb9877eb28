/* The client of the PC's local CMM service. */
#include "cmm_client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "aud_event_loop.h"
#include "aud_interface.h"
#include "aud_log.h"

/* Mirrors what the local service last reported and tracks at most one outstanding request. The
   calls run new, optionally set_port, init, start, then process; cmm_client_on_event turns
   protocol events into changes of these fields, and the callback hears of them at the end of each
   such event. */
struct cmm_client {
	aud_env *env;
	uint16_t port;
	aud_socket socket;
	dgcp2_client *dgcp2;
	/* Belongs to the caller: it is handed back by the getter and is not freed by
	   cmm_client_delete. */
	void *user_data;
	/* The Connect or SET_CONFIG request awaiting its answer, or NULL. cmm_client_on_event compares
	   the answered slot with it, so a stale value here would block start and set_system_config
	   with AUD_ERR_INVALIDSTATE. */
	dgcp2_request *pending;
	int state;
	cmm_client_event_fn callback;
	/* The record this client announces on Connect. Its id is the process id, and its locked field
	   follows the entry with the same id in the service's status. */
	cmm_process process;
	/* CMM_KNOWN_ bits telling which of info, interfaces and status hold data from the current
	   session. The getters return NULL while the bit is clear, whatever the record still contains. */
	unsigned known;
	cmm_info info;
	cmm_interface_list interfaces;
	cmm_status status;
	cmm_config config_to_send;
};

static const char *const k_name = "cmm_client";

/* Gives NULL for a missing client or environment, so the result goes straight to the log calls. */
static aud_logger *logger_of(const cmm_client *c)
{
	return c && c->env ? aud_env_get_logger(c->env) : NULL;
}

/* ---- Records -------------------------------------------------------------- */

uint32_t cmm_client_info_get_version(const cmm_info *info) { return info ? info->version : 0; }
uint16_t cmm_client_info_get_max_networks(const cmm_info *info) { return info ? info->max_networks : 0; }

unsigned cmm_interface_list_count(const cmm_interface_list *list) { return list ? list->count : 0; }
uint16_t cmm_interface_list_get_count16(const cmm_interface_list *list) { return list ? list->count : 0; }

/* The index is held to both the count and the array's capacity, so a record with an excessive
   count still cannot lead past the array. The pointer refers into the list and lives as long as it
   does. */
const cmm_interface *cmm_interface_list_get(const cmm_interface_list *list, unsigned n)
{
	return list && n < list->count && n < CMM_MAX_INTERFACES ? &list->interfaces[n] : NULL;
}

const cmm_interface *cmm_config_get_interface(const cmm_config *config, unsigned n)
{
	return config && n < config->count && n < CMM_MAX_CONFIG_INTERFACES ? &config->interfaces[n] : NULL;
}

/* Compares up to the first terminator, so leftover characters behind it do not matter. A name that
   fills the whole field without a terminator is accepted too, which is why the loop ends in
   equality. */
static int name_equal(const wchar_t *a, const wchar_t *b)
{
	for (unsigned i = 0; i < CMM_INTERFACE_NAME_LENGTH; i++) {
		if (a[i] != b[i])
			return 0;
		if (a[i] == 0)
			return 1;
	}
	return 1;
}

const cmm_interface *cmm_interface_list_find(const cmm_interface_list *list, const wchar_t *name)
{
	if (!list || !name)
		return NULL;
	/* A name longer than an entry holds names none of them. */
	size_t len = 0;
	/* The bounded scan reads at most CMM_INTERFACE_NAME_LENGTH characters of the caller's text, so
	   finding out that a name is too long does not depend on its terminator. */
	while (len < CMM_INTERFACE_NAME_LENGTH && name[len])
		len++;
	if (len >= CMM_INTERFACE_NAME_LENGTH)
		return NULL;
	for (unsigned i = 0; i < list->count && i < CMM_MAX_INTERFACES; i++)
		if (name_equal(list->interfaces[i].name, name))
			return &list->interfaces[i];
	return NULL;
}

/* The first entry with this address wins when several adapters share one. */
const cmm_interface *cmm_interface_list_find_mac(const cmm_interface_list *list, const uint8_t mac[6])
{
	if (!list || !mac)
		return NULL;
	for (unsigned i = 0; i < list->count && i < CMM_MAX_INTERFACES; i++)
		if (memcmp(list->interfaces[i].mac, mac, 6) == 0)
			return &list->interfaces[i];
	return NULL;
}

/* Searches the chosen interfaces rather than the available ones. An all-zero address matches a
   placeholder added by cmm_config_add_no_interface. */
const cmm_interface *cmm_config_find_mac(const cmm_config *config, const uint8_t mac[6])
{
	if (!config || !mac)
		return NULL;
	for (unsigned i = 0; i < config->count && i < CMM_MAX_CONFIG_INTERFACES; i++)
		if (memcmp(config->interfaces[i].mac, mac, 6) == 0)
			return &config->interfaces[i];
	return NULL;
}

const uint8_t *cmm_interface_get_mac(const cmm_interface *iface) { return iface ? iface->mac : NULL; }
const wchar_t *cmm_interface_get_name(const cmm_interface *iface) { return iface ? iface->name : NULL; }

/* An entry counts as set when it has a name or a non-zero address; only one with neither is the
   "no interface" placeholder. */
int cmm_interface_is_set(const cmm_interface *iface)
{
	static const uint8_t zero[6];
	return iface && (iface->name[0] != 0 || memcmp(iface->mac, zero, 6) != 0);
}

/* Both the address and the name must agree, so a renamed adapter is a different interface. Two
   placeholders are equal to each other. */
int cmm_interface_equal(const cmm_interface *a, const cmm_interface *b)
{
	return a && b && memcmp(a->mac, b->mac, 6) == 0 && name_equal(a->name, b->name);
}

/* Position matters: the entries A, B and B, A make two different configurations. */
int cmm_config_equal(const cmm_config *a, const cmm_config *b)
{
	if (!a || !b || a->count != b->count)
		return 0;
	for (unsigned i = 0; i < a->count && i < CMM_MAX_CONFIG_INTERFACES; i++)
		if (!cmm_interface_equal(&a->interfaces[i], &b->interfaces[i]))
			return 0;
	return 1;
}

static int interface_list_equal(const cmm_interface_list *a, const cmm_interface_list *b)
{
	if (a->count != b->count)
		return 0;
	for (unsigned i = 0; i < a->count && i < CMM_MAX_INTERFACES; i++)
		if (!cmm_interface_equal(&a->interfaces[i], &b->interfaces[i]))
			return 0;
	return 1;
}

cmm_config *cmm_config_new(void)
{
	return calloc(1, sizeof(cmm_config));
}

void cmm_config_free(cmm_config *config)
{
	free(config);
}

void cmm_config_clear(cmm_config *config)
{
	if (config)
		memset(config, 0, sizeof *config);
}

/* Appends a copy of the list's entry, so the configuration stays valid after the list changes. A
   full configuration gives AUD_ERR_INVALIDPARAMETER and an unlisted address AUD_ERR_INVALIDDATA;
   in both cases nothing is added. The order of calls decides the position, the first one filling
   entry 0. */
aud_error cmm_config_add_interface(cmm_config *config, const cmm_interface_list *list, const uint8_t mac[6])
{
	if (!config || !list || !mac || config->count >= CMM_MAX_CONFIG_INTERFACES)
		return AUD_ERR_INVALIDPARAMETER;
	const cmm_interface *found = cmm_interface_list_find_mac(list, mac);
	if (!found)
		return AUD_ERR_INVALIDDATA;
	config->interfaces[config->count++] = *found;
	return AUD_SUCCESS;
}

/* Takes up a position with a zeroed entry. Calling this and then cmm_config_add_interface gives a
   count of 2 with the real interface at index 1. */
aud_error cmm_config_add_no_interface(cmm_config *config)
{
	if (!config || config->count >= CMM_MAX_CONFIG_INTERFACES)
		return AUD_ERR_INVALIDPARAMETER;
	memset(&config->interfaces[config->count++], 0, sizeof(cmm_interface));
	return AUD_SUCCESS;
}

/* Accepts a configuration when its count is between 1 and both limits, and at least one set entry
   is in the list. The first match decides, so an absent interface beside a present one does not
   fail the check. With max_networks 1, a count of 2 is refused; a configuration of placeholders
   only is refused as well. */
int cmm_config_check(const cmm_config *config, const cmm_info *info, const cmm_interface_list *list)
{
	if (!config || !info || !list || config->count < 1 || config->count > CMM_MAX_CONFIG_INTERFACES ||
	    config->count > info->max_networks)
		return 0;
	/* The same interface cannot serve both positions of a pair. */
	if (config->count == 2 && cmm_interface_equal(&config->interfaces[0], &config->interfaces[1]))
		return 0;
	for (unsigned i = 0; i < config->count; i++) {
		const cmm_interface *e = &config->interfaces[i];
		if (!cmm_interface_is_set(e))
			continue;
		for (unsigned j = 0; j < list->count && j < CMM_MAX_INTERFACES; j++)
			if (cmm_interface_equal(e, &list->interfaces[j]))
				return 1;
	}
	return 0;
}

/* Loopback adapters and those without multicast are refused whatever their kind. Wired ones then
   pass; wireless and virtual ones pass only on request, and other kinds not at all. */
int cmm_adapter_is_usable(const aud_interface *iface, int include_other_kinds)
{
	if (!iface || iface->loopback || !iface->multicast)
		return 0;
	if (iface->kind == AUD_INTERFACE_KIND_WIRED)
		return 1;
	return include_other_kinds &&
	       (iface->kind == AUD_INTERFACE_KIND_WIRELESS || iface->kind == AUD_INTERFACE_KIND_VIRTUAL);
}

aud_error cmm_interface_list_from_system(cmm_interface_list *list, int include_other_kinds)
{
	if (!list)
		return AUD_ERR_INVALIDPARAMETER;
	/* Cleared before the system is asked, so a failed query leaves an empty list instead of old
	   entries. */
	memset(list, 0, sizeof *list);
	aud_interface *all = NULL;
	size_t n = 0;
	aud_error r = aud_interface_list(&all, &n);
	if (r != AUD_SUCCESS)
		return r;
	/* Only usable adapters use up places, so the limit applies to what is kept and not to what the
	   system reports. Finding none is still a success, with a count of 0. */
	for (size_t i = 0; i < n && list->count < CMM_MAX_INTERFACES; i++) {
		if (!cmm_adapter_is_usable(&all[i], include_other_kinds))
			continue;
		cmm_interface *e = &list->interfaces[list->count++];
		aud_wstr_copy(e->name, all[i].name, CMM_INTERFACE_NAME_LENGTH);
		memcpy(e->mac, all[i].mac, 6);
	}
	aud_interface_list_free(all);
	return AUD_SUCCESS;
}

uint16_t cmm_status_get_system_status(const cmm_status *s) { return s ? s->system_status : 0; }
const char *cmm_status_get_dante_device_name(const cmm_status *s) { return s ? s->dante_device_name : NULL; }
const cmm_config *cmm_status_get_interfaces(const cmm_status *s) { return s ? &s->current : NULL; }

/* The pending configuration has a meaning only while the system is changing; in any other status
   the caller gets NULL even if the field is filled. */
const cmm_config *cmm_status_get_pending_config(const cmm_status *s)
{
	return s && s->system_status == CMM_SYSTEM_STATUS_CHANGING ? &s->pending : NULL;
}

uint16_t cmm_status_get_process_count(const cmm_status *s) { return s ? s->process_count : 0; }

const cmm_process *cmm_status_get_process(const cmm_status *s, unsigned n)
{
	return s && n < s->process_count && n < CMM_MAX_PROCESSES ? &s->processes[n] : NULL;
}

const char *cmm_process_get_name(const cmm_process *p) { return p ? p->name : NULL; }
uint32_t cmm_process_get_id(const cmm_process *p) { return p ? p->id : 0; }
/* The state reported here is the lock flag: non-zero while the process is locked. */
uint32_t cmm_process_get_state(const cmm_process *p) { return p ? p->locked : 0; }

int cmm_process_equal(const cmm_process *a, const cmm_process *b)
{
	return a && b && a->id == b->id && a->locked == b->locked &&
	       strncmp(a->name, b->name, CMM_PROCESS_NAME_LENGTH) == 0;
}

/* Decides whether cmm_client_store_status raises an event, so a field left out here would change
   unnoticed. The processes are compared by position: the same ones in another order count as a
   change. */
int cmm_status_equal(const cmm_status *a, const cmm_status *b)
{
	if (!a || !b || a->system_status != b->system_status || a->process_count != b->process_count ||
	    strncmp(a->dante_device_name, b->dante_device_name, CMM_DEVICE_NAME_LENGTH) != 0 ||
	    !cmm_config_equal(&a->current, &b->current) || !cmm_config_equal(&a->pending, &b->pending))
		return 0;
	for (unsigned i = 0; i < a->process_count && i < CMM_MAX_PROCESSES; i++)
		if (!cmm_process_equal(&a->processes[i], &b->processes[i]))
			return 0;
	return 1;
}

const char *cmm_system_status_name(uint16_t status)
{
	switch (status) {
	case CMM_SYSTEM_STATUS_UNKNOWN: return "Unknown";
	case CMM_SYSTEM_STATUS_READY: return "Ready";
	case CMM_SYSTEM_STATUS_CHANGING: return "Changing";
	case CMM_SYSTEM_STATUS_INVALID_CONFIG: return "Invalid Config";
	case CMM_SYSTEM_STATUS_OPTIONS_CHANGED: return "Options Changed";
	default: return "???";
	}
}

/* Only the codes particular to this service are named here; the rest, including those of an
   ordinary response, go to the general protocol's table. */
const char *cmm_status_name(uint16_t status)
{
	switch (status) {
	case CMM_STATUS_INVALID_API: return "Invalid API";
	case CMM_STATUS_INVALID_DATA: return "Invalid Data";
	case CMM_STATUS_INVALID_STATE: return "Invalid State";
	case CMM_STATUS_SYSTEM_ERROR: return "System error";
	default: return dgcp2_status_name(status);
	}
}

/* Turns the type of an answer into the result given to the callback. As with the names, codes not
   particular to this service are left to the general protocol. */
aud_error cmm_status_to_error(uint16_t status)
{
	switch (status) {
	case CMM_STATUS_INVALID_API:
	case CMM_STATUS_INVALID_DATA: return AUD_ERR_INVALIDDATA;
	case CMM_STATUS_INVALID_STATE: return AUD_ERR_INVALIDSTATE;
	case CMM_STATUS_SYSTEM_ERROR: return AUD_ERR_SYSTEM;
	default: return dgcp2_status_to_error(status);
	}
}

/* ---- Printers ------------------------------------------------------------- */

static void print_entries(aud_logger *log, const char *prefix, const cmm_interface *e, unsigned n)
{
	for (unsigned i = 0; i < n; i++) {
		char name[CMM_INTERFACE_NAME_LENGTH * 4];
		aud_wstr_to_str(name, sizeof name, e[i].name);
		const uint8_t *m = e[i].mac;
		aud_log(log, AUD_LOG_DEBUG, "%sInterface %d: %s (%02x:%02x:%02x:%02x:%02x:%02x)\n", prefix, (int)i, name,
		        m[0], m[1], m[2], m[3], m[4], m[5]);
	}
}

/* The count is limited to the array's size before printing, so an oversized count cannot make the
   printer read past the entries. */
void cmm_print_interfaces(aud_logger *log, const char *prefix, const cmm_config *config)
{
	if (config)
		print_entries(log, prefix ? prefix : "", config->interfaces,
		              config->count < CMM_MAX_CONFIG_INTERFACES ? config->count : CMM_MAX_CONFIG_INTERFACES);
}

void cmm_print_interface_list(aud_logger *log, const char *prefix, const cmm_interface_list *list)
{
	if (list)
		print_entries(log, prefix ? prefix : "", list->interfaces,
		              list->count < CMM_MAX_INTERFACES ? list->count : CMM_MAX_INTERFACES);
}

void cmm_print_status(aud_logger *log, const char *prefix, const cmm_status *s)
{
	if (!s)
		return;
	if (!prefix)
		prefix = "";
	char inner[128];
	/* Nested interfaces are indented two spaces deeper: a prefix of two spaces becomes four. A
	   long prefix is cut to fit the buffer. */
	snprintf(inner, sizeof inner, "%s  ", prefix);
	aud_log(log, AUD_LOG_DEBUG, "%sSystem status: %s\n", prefix, cmm_system_status_name(s->system_status));
	/* The precision limits the read to the field, which need not hold a terminator when the name
	   fills it. */
	aud_log(log, AUD_LOG_DEBUG, "%sDevice Name: %.*s\n", prefix, CMM_DEVICE_NAME_LENGTH, s->dante_device_name);
	aud_log(log, AUD_LOG_DEBUG, "%sCurrent config:\n", prefix);
	cmm_print_interfaces(log, inner, &s->current);
	aud_log(log, AUD_LOG_DEBUG, "%sPending config:\n", prefix);
	cmm_print_interfaces(log, inner, &s->pending);
	aud_log(log, AUD_LOG_DEBUG, "%sProcesses:\n", prefix);
	for (unsigned i = 0; i < s->process_count && i < CMM_MAX_PROCESSES; i++)
		aud_log(log, AUD_LOG_DEBUG, "%s  %d: %.*s %d %s\n", prefix, (int)i, CMM_PROCESS_NAME_LENGTH,
		        s->processes[i].name, (int)s->processes[i].id, s->processes[i].locked ? "true" : "false");
}

/* Prints only the parts whose flag is set, as the other fields carry no meaning in the request. */
void cmm_print_config(aud_logger *log, const char *prefix, const cmm_set_config *request)
{
	if (!request)
		return;
	if (!prefix)
		prefix = "";
	if (request->flags & CMM_SET_CONFIG_CONFIG) {
		aud_log(log, AUD_LOG_DEBUG, "%sConfig:\n", prefix);
		cmm_print_interfaces(log, prefix, &request->config);
	}
	if (request->flags & CMM_SET_CONFIG_LOCK)
		aud_log(log, AUD_LOG_DEBUG, "%sLock: %s\n", prefix, request->lock ? "true" : "false");
}

/* ---- Writers -------------------------------------------------------------- */

#define TRY(expr)                                                                                                     \
	do {                                                                                                          \
		aud_error try_r_ = (expr);                                                                            \
		if (try_r_ != AUD_SUCCESS)                                                                            \
			return try_r_;                                                                                \
	} while (0)

/* The root list holds the positions of the name and the id, and the lock flag itself. It is
   reserved first and filled in once the positions are known. TRY leaves the function at the first
   failure, so *pos is set only for a complete record; what was already written stays in the
   message, which the caller must then discard. */
aud_error cmm_write_process(dgcp2_message *m, const cmm_process *p, uint16_t *pos)
{
	if (!m || !p || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t root, name, id;
	char text[CMM_PROCESS_NAME_LENGTH + 1];
	/* The whole field is copied and a terminator added behind it, so a name that fills the field
	   is still a proper string for the writer. */
	memcpy(text, p->name, CMM_PROCESS_NAME_LENGTH);
	text[CMM_PROCESS_NAME_LENGTH] = '\0';
	TRY(dgcp2_reserve_u16_list(m, 3, &root));
	TRY(dgcp2_put_string(m, text, &name));
	TRY(dgcp2_put_u32(m, p->id, &id));
	/* Item i lies at root + 2 + 2 * i, so the three items are at offsets 2, 4 and 6. */
	dgcp2_set_u16(m, root + 2, name);
	dgcp2_set_u16(m, root + 4, id);
	dgcp2_set_u16(m, root + 6, p->locked ? 1 : 0);
	*pos = root;
	return AUD_SUCCESS;
}

/* Writes a list of positions, one for each process record. A NULL array is accepted when count is
   0 and gives an empty list. */
aud_error cmm_write_process_list(dgcp2_message *m, const cmm_process *p, uint16_t count, uint16_t *pos)
{
	if (!m || (!p && count) || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t root, item;
	TRY(dgcp2_reserve_u16_list(m, count, &root));
	for (uint16_t i = 0; i < count; i++) {
		TRY(cmm_write_process(m, &p[i], &item));
		dgcp2_set_u16(m, (uint16_t)(root + 2 + 2 * i), item);
	}
	*pos = root;
	return AUD_SUCCESS;
}

aud_error cmm_write_info(dgcp2_message *m, const cmm_info *info, uint16_t *pos)
{
	if (!m || !info || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	/* The version is split into its two low bytes and the upper 16 bits: 0x00010203 is sent as 3,
	   2, 1. cmm_read_info puts it together in the same order, so the two must change together. */
	uint16_t v[4] = {(uint16_t)(info->version & 0xFF), (uint16_t)((info->version >> 8) & 0xFF),
	                 (uint16_t)(info->version >> 16), info->max_networks};
	return dgcp2_put_u16_list(m, 4, v, pos);
}

/* Writes a list of two positions, one for the wide name and one for the six address bytes. The
   name gets an added terminator for the same reason as in cmm_write_process. */
aud_error cmm_write_interface(dgcp2_message *m, const cmm_interface *iface, uint16_t *pos)
{
	if (!m || !iface || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t root, name, mac;
	wchar_t text[CMM_INTERFACE_NAME_LENGTH + 1];
	memcpy(text, iface->name, sizeof iface->name);
	text[CMM_INTERFACE_NAME_LENGTH] = L'\0';
	TRY(dgcp2_reserve_u16_list(m, 2, &root));
	TRY(dgcp2_put_wide_string(m, text, &name));
	TRY(dgcp2_put_bytes(m, iface->mac, 6, &mac));
	dgcp2_set_u16(m, root + 2, name);
	dgcp2_set_u16(m, root + 4, mac);
	*pos = root;
	return AUD_SUCCESS;
}

/* Works as cmm_write_process_list does: the positions are filled in one by one as the entries are
   written, and count 0 gives an empty list. */
aud_error cmm_write_interface_list(dgcp2_message *m, const cmm_interface *ifaces, uint16_t count, uint16_t *pos)
{
	if (!m || (!ifaces && count) || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t root, item;
	TRY(dgcp2_reserve_u16_list(m, count, &root));
	for (uint16_t i = 0; i < count; i++) {
		TRY(cmm_write_interface(m, &ifaces[i], &item));
		dgcp2_set_u16(m, (uint16_t)(root + 2 + 2 * i), item);
	}
	*pos = root;
	return AUD_SUCCESS;
}

/* Wraps the interface list in a root list of one item, the form cmm_read_interface_config expects.
   The order of the entries decides what an older service gets: with protocol 0x1000 and two
   interfaces only entry 0 is sent, with 0x1001 both are. */
aud_error cmm_write_interface_config(dgcp2_message *m, const cmm_config *config, uint16_t protocol, uint16_t *pos)
{
	if (!m || !config || !pos || config->count > CMM_MAX_CONFIG_INTERFACES)
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t root, list;
	/* Services of the older protocol take one interface only. */
	uint16_t count = config->count;
	if (protocol <= 0x1000 && count > 1)
		count = 1;
	TRY(dgcp2_reserve_u16_list(m, 1, &root));
	TRY(cmm_write_interface_list(m, config->interfaces, count, &list));
	dgcp2_set_u16(m, root + 2, list);
	*pos = root;
	return AUD_SUCCESS;
}

aud_error cmm_write_options(dgcp2_message *m, const cmm_interface_list *list, uint16_t *pos)
{
	/* An oversized count is refused here, since cmm_write_interface_list trusts the count it is
	   given and would read past the array. */
	if (!m || !list || !pos || list->count > CMM_MAX_INTERFACES)
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t root, inner;
	TRY(dgcp2_reserve_u16_list(m, 1, &root));
	TRY(cmm_write_interface_list(m, list->interfaces, list->count, &inner));
	dgcp2_set_u16(m, root + 2, inner);
	*pos = root;
	return AUD_SUCCESS;
}

aud_error cmm_write_status(dgcp2_message *m, const cmm_status *s, uint16_t *pos)
{
	if (!m || !s || !pos || s->process_count > CMM_MAX_PROCESSES)
		return AUD_ERR_INVALIDPARAMETER;
	/* A pending position of 0 stands for "no pending configuration", and cmm_read_status takes it
	   that way. */
	uint16_t root, name, current, pending = 0, procs;
	char text[CMM_DEVICE_NAME_LENGTH + 1];
	memcpy(text, s->dante_device_name, CMM_DEVICE_NAME_LENGTH);
	text[CMM_DEVICE_NAME_LENGTH] = '\0';
	TRY(dgcp2_reserve_u16_list(m, 5, &root));
	TRY(dgcp2_put_string(m, text, &name));
	TRY(cmm_write_interface_config(m, &s->current, CMM_PROTOCOL_ID, &current));
	/* The pending configuration goes out only while the system is changing, in line with
	   cmm_status_get_pending_config. */
	if (s->system_status == CMM_SYSTEM_STATUS_CHANGING)
		TRY(cmm_write_interface_config(m, &s->pending, CMM_PROTOCOL_ID, &pending));
	TRY(cmm_write_process_list(m, s->processes, s->process_count, &procs));
	dgcp2_set_u16(m, root + 2, s->system_status);
	dgcp2_set_u16(m, root + 4, name);
	dgcp2_set_u16(m, root + 6, current);
	dgcp2_set_u16(m, root + 8, pending);
	dgcp2_set_u16(m, root + 10, procs);
	*pos = root;
	return AUD_SUCCESS;
}

/* The three items are the flags, the position of the configuration and the lock value. The flags
   say which of the other two count; without the configuration flag its position is sent as 0. */
aud_error cmm_write_set_config(dgcp2_message *m, const cmm_set_config *request, uint16_t protocol, uint16_t *pos)
{
	if (!m || !request || !pos)
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t root, config = 0;
	TRY(dgcp2_reserve_u16_list(m, 3, &root));
	if (request->flags & CMM_SET_CONFIG_CONFIG)
		TRY(cmm_write_interface_config(m, &request->config, protocol, &config));
	dgcp2_set_u16(m, root + 2, request->flags);
	dgcp2_set_u16(m, root + 4, config);
	if (request->flags & CMM_SET_CONFIG_LOCK) {
		fprintf(stderr, "writing lock value %d\n", (int)request->lock);
		dgcp2_set_u16(m, root + 6, request->lock ? 1 : 0);
	}
	*pos = root;
	return AUD_SUCCESS;
}

/* ---- Readers -------------------------------------------------------------- */

/* The items of a root list that must hold at least min of them. */
static aud_error root_items(const dgcp2_message *m, uint16_t pos, uint16_t min, uint16_t *items, uint16_t room,
                            uint16_t *count)
{
	uint16_t n;
	aud_error r = dgcp2_read_u16_list(m, pos, items, room, &n);
	if (r != AUD_SUCCESS)
		return r;
	/* The callers index their fixed items without further checks, so a shorter list has to fail
	   here. Longer lists pass, and the count may exceed the room in items. */
	if (n < min)
		return AUD_ERR_NODATA;
	if (count)
		*count = n;
	return AUD_SUCCESS;
}

aud_error cmm_read_process(const dgcp2_message *m, uint16_t pos, cmm_process *p)
{
	uint16_t it[3];
	if (!p)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 3, it, 3, NULL));
	/* The record is built in a local copy and handed over at the end, so a malformed message
	   leaves the caller's record untouched. The other record readers below follow the same rule. */
	cmm_process out;
	memset(&out, 0, sizeof out);
	size_t len = sizeof out.name;
	TRY(dgcp2_read_string(m, it[0], out.name, &len));
	TRY(dgcp2_read_u32_value(m, it[1], &out.id));
	/* Any non-zero value becomes 1, so that comparing lock flags later does not report a change
	   between two ways of saying locked. */
	out.locked = it[2] ? 1 : 0;
	*p = out;
	return AUD_SUCCESS;
}

aud_error cmm_read_info(const dgcp2_message *m, uint16_t pos, cmm_info *info)
{
	uint16_t it[4];
	if (!info)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 4, it, 4, NULL));
	/* Reverses cmm_write_info: the items 3, 2, 1 become 0x00010203. Only the low byte of the first
	   two items is used. */
	info->version = (uint32_t)(it[0] & 0xFF) | ((uint32_t)(it[1] & 0xFF) << 8) | ((uint32_t)it[2] << 16);
	info->max_networks = it[3];
	return AUD_SUCCESS;
}

aud_error cmm_read_interface(const dgcp2_message *m, uint16_t pos, cmm_interface *iface)
{
	uint16_t it[2];
	if (!iface)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 2, it, 2, NULL));
	cmm_interface out;
	memset(&out, 0, sizeof out);
	size_t n;
	TRY(dgcp2_read_wide_string(m, it[0], out.name, CMM_INTERFACE_NAME_LENGTH, &n));
	TRY(dgcp2_read_bytes(m, it[1], out.mac, 6));
	*iface = out;
	return AUD_SUCCESS;
}

/* Reads into the caller's array directly: after a failure some entries may be overwritten while
   *count is not. The callers here therefore pass scratch records. */
aud_error cmm_read_interface_list(const dgcp2_message *m, uint16_t pos, cmm_interface *out, uint16_t room,
                                  uint16_t *count)
{
	uint16_t items[CMM_MAX_INTERFACES];
	uint16_t n;
	/* The room is checked against the local array of positions, which would otherwise overflow. */
	if (!out || !count || room > CMM_MAX_INTERFACES)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 0, items, room, &n));
	/* Entries beyond the room are dropped without an error. With room for 2 and a list of 3, the
	   first 2 are kept. */
	uint16_t kept = n < room ? n : room;
	for (uint16_t i = 0; i < kept; i++)
		TRY(cmm_read_interface(m, items[i], &out[i]));
	*count = kept;
	return AUD_SUCCESS;
}

/* Succeeds only with at least one interface: an empty list gives AUD_ERR_NODATA. More entries than
   a configuration can hold are cut. */
aud_error cmm_read_interface_config(const dgcp2_message *m, uint16_t pos, cmm_config *config)
{
	uint16_t it[1];
	if (!config)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 1, it, 1, NULL));
	cmm_config out;
	memset(&out, 0, sizeof out);
	TRY(cmm_read_interface_list(m, it[0], out.interfaces, CMM_MAX_CONFIG_INTERFACES, &out.count));
	if (out.count == 0)
		return AUD_ERR_NODATA;
	*config = out;
	return AUD_SUCCESS;
}

aud_error cmm_read_options(const dgcp2_message *m, uint16_t pos, cmm_interface_list *list)
{
	uint16_t it[1];
	if (!list)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 1, it, 1, NULL));
	cmm_interface_list *out = calloc(1, sizeof *out);
	if (!out)
		return AUD_ERR_NOMEMORY;
	/* From here to the end the result is carried in r, because TRY would return without freeing
	   the scratch list. */
	aud_error r = cmm_read_interface_list(m, it[0], out->interfaces, CMM_MAX_INTERFACES, &out->count);
	/* A service that offers no interface at all is reported as AUD_ERR_NODATA, so the client keeps
	   the list it had. */
	if (r == AUD_SUCCESS && out->count == 0)
		r = AUD_ERR_NODATA;
	if (r == AUD_SUCCESS)
		*list = *out;
	free(out);
	return r;
}

/* Cuts a long list to CMM_MAX_PROCESSES entries and accepts an empty one. As with the interfaces,
   a failure can leave part of the array written. */
aud_error cmm_read_process_list(const dgcp2_message *m, uint16_t pos, cmm_process *out, uint16_t *count)
{
	uint16_t items[CMM_MAX_PROCESSES];
	uint16_t n;
	if (!out || !count)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 0, items, CMM_MAX_PROCESSES, &n));
	uint16_t kept = n < CMM_MAX_PROCESSES ? n : CMM_MAX_PROCESSES;
	for (uint16_t i = 0; i < kept; i++)
		TRY(cmm_read_process(m, items[i], &out[i]));
	*count = kept;
	return AUD_SUCCESS;
}

aud_error cmm_read_status(const dgcp2_message *m, uint16_t pos, cmm_status *s)
{
	uint16_t it[5];
	if (!s)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 5, it, 5, NULL));
	cmm_status *out = calloc(1, sizeof *out);
	if (!out)
		return AUD_ERR_NOMEMORY;
	/* Each step runs only if the ones before it succeeded, and the caller's status is replaced
	   only when the whole chain did. */
	out->system_status = it[0];
	size_t len = sizeof out->dante_device_name;
	aud_error r = dgcp2_read_string(m, it[1], out->dante_device_name, &len);
	if (r == AUD_SUCCESS)
		r = cmm_read_interface_config(m, it[2], &out->current);
	/* Position 0 means that no change is under way; the pending configuration then stays zeroed
	   from the allocation. */
	if (r == AUD_SUCCESS && it[3] != 0)
		r = cmm_read_interface_config(m, it[3], &out->pending);
	if (r == AUD_SUCCESS)
		r = cmm_read_process_list(m, it[4], out->processes, &out->process_count);
	if (r == AUD_SUCCESS)
		*s = *out;
	free(out);
	return r;
}

aud_error cmm_read_set_config(const dgcp2_message *m, uint16_t pos, cmm_set_config *request)
{
	uint16_t it[3];
	if (!request)
		return AUD_ERR_INVALIDPARAMETER;
	TRY(root_items(m, pos, 3, it, 3, NULL));
	cmm_set_config out;
	memset(&out, 0, sizeof out);
	out.flags = it[0];
	/* The position is followed only when the flag is set, since the writer sends 0 there
	   otherwise. */
	if (out.flags & CMM_SET_CONFIG_CONFIG)
		TRY(cmm_read_interface_config(m, it[1], &out.config));
	if (out.flags & CMM_SET_CONFIG_LOCK)
		out.lock = it[2] ? 1 : 0;
	*request = out;
	return AUD_SUCCESS;
}

uint16_t cmm_message_get_opcode(const dgcp2_message *m) { return m ? dgcp2_header_get_opcode(m) : 0; }
uint16_t cmm_message_get_type(const dgcp2_message *m) { return m ? dgcp2_header_get_type(m) : 0; }

/* ---- Client --------------------------------------------------------------- */

static void cmm_client_notify(cmm_client *c, unsigned flags, aud_error result)
{
	/* Without flags the callback is not called, so an error that changes nothing the client
	   reports stays silent. */
	if (flags && c->callback)
		c->callback(c, flags, result);
}

static void cmm_client_set_state(cmm_client *c, int state, unsigned *flags)
{
	/* An unchanged state is neither logged nor flagged, so repeated protocol events cause no
	   repeated connection events. */
	if (c->state == state)
		return;
	aud_log(logger_of(c), AUD_LOG_INFO, "%s: state is now %u (was %u)\n", "_cmm_client_set_connection_state",
	        (unsigned)state, (unsigned)c->state);
	c->state = state;
	*flags |= CMM_EVENT_CONNECTION;
}

/* Raises no event of its own; the change to connected, made right after it, tells the caller that
   the info can be read. */
static void cmm_client_set_info(cmm_client *c, const cmm_info *info)
{
	c->info = *info;
	c->known |= CMM_KNOWN_INFO;
}

static void cmm_client_set_own_locked(cmm_client *c, uint32_t locked, unsigned *flags)
{
	/* Compares plain values, so callers pass 0 or 1. */
	if (c->process.locked != locked) {
		c->process.locked = locked;
		*flags |= CMM_EVENT_PROCESS;
	}
}

static void cmm_client_store_options(cmm_client *c, const cmm_interface_list *list, unsigned *flags)
{
	/* Marked as known even when the list is equal to the stored one; only a difference raises an
	   event. */
	c->known |= CMM_KNOWN_INTERFACES;
	if (!interface_list_equal(&c->interfaces, list)) {
		c->interfaces = *list;
		*flags |= CMM_EVENT_INTERFACES;
	}
}

/* Keeps the status and derives this client's own lock from it. An equal status returns early, as
   the lock cannot have changed either. */
static void cmm_client_store_status(cmm_client *c, const cmm_status *s, unsigned *flags)
{
	c->known |= CMM_KNOWN_STATUS;
	if (cmm_status_equal(&c->status, s))
		return;
	c->status = *s;
	*flags |= CMM_EVENT_STATUS;
	/* Finds this client by its process id. If the service does not list it, the lock flag keeps
	   its last value. */
	for (unsigned i = 0; i < s->process_count && i < CMM_MAX_PROCESSES; i++)
		if (s->processes[i].id == c->process.id) {
			cmm_client_set_own_locked(c, s->processes[i].locked ? 1 : 0, flags);
			break;
		}
}

/* The session ended: nothing the service told is known any more. */
static void forget_session(cmm_client *c, unsigned *flags)
{
	/* An unanswered request counts as done when the session ends, so the caller is not left
	   waiting. If the answer came in the same event, pending is already NULL and the flag is not
	   raised twice. */
	if (c->pending) {
		c->pending = NULL;
		*flags |= CMM_EVENT_REQUEST_DONE;
	}
	/* Only records that were known raise an event, so a failed first connection does not announce
	   interfaces or a status that never arrived. */
	if (c->known & CMM_KNOWN_INTERFACES) {
		memset(&c->interfaces, 0, sizeof c->interfaces);
		*flags |= CMM_EVENT_INTERFACES;
	}
	if (c->known & CMM_KNOWN_STATUS) {
		memset(&c->status, 0, sizeof c->status);
		*flags |= CMM_EVENT_STATUS;
		cmm_client_set_own_locked(c, 0, flags);
	}
	/* Cleared after the checks above, which depend on it. This also hides the info record, which
	   is not zeroed. */
	c->known = 0;
	cmm_client_set_state(c, CMM_CONNECTION_NOT_CONNECTED, flags);
}

static void cmm_client_on_event(dgcp2_client *d, unsigned bits, dgcp2_request *slot, const dgcp2_message *m,
                                aud_error error)
{
	cmm_client *c = dgcp2_client_get_user_data(d);
	if (!c)
		return;
	aud_logger *log = logger_of(c);
	aud_log(log, AUD_LOG_DEBUG, "%s: flags=0x%08x\n", k_name, bits);
	/* The steps below collect their changes here, so one protocol event leads to at most one
	   callback, made when all records are up to date. */
	unsigned flags = 0;
	aud_error result = AUD_SUCCESS;
	/* The answer to the outstanding request ends it first, so that a
	   refused Connect reports the service's status, not a plain drop. */
	if ((bits & DGCP2_EVENT_RESPONSE) && slot && slot == c->pending) {
		c->pending = NULL;
		flags |= CMM_EVENT_REQUEST_DONE;
		/* The type of the answer becomes the result for the callback; an event without a message
		   gives AUD_ERR_NODATA. */
		result = m ? cmm_status_to_error(dgcp2_header_get_type(m)) : AUD_ERR_NODATA;
	}
	if (bits & DGCP2_EVENT_DISCONNECTED) {
		forget_session(c, &flags);
	} else if (bits & DGCP2_EVENT_STATE) {
		int st = dgcp2_client_get_state(d);
		if (st == DGCP2_STATE_CONNECTING) {
			cmm_client_set_state(c, CMM_CONNECTION_CONNECTING, &flags);
		} else if (st == DGCP2_STATE_CONNECTED) {
			cmm_info info;
			/* The message that completes the connection may carry the service's info. If it is
			   missing or unreadable the client still becomes connected, and cmm_client_get_info
			   returns NULL. */
			if (m && cmm_read_info(m, 0, &info) == AUD_SUCCESS)
				cmm_client_set_info(c, &info);
			cmm_client_set_state(c, CMM_CONNECTION_CONNECTED, &flags);
		} else {
			/* Any state other than connecting or connected is treated as the end of the session. */
			forget_session(c, &flags);
		}
	}
	if ((bits & DGCP2_EVENT_RESPONSE) && slot) {
		/* The command is taken from the request that was sent and not from the answer, so a
		   missing answer can still be reported for SET_CONFIG. */
		dgcp2_message *req = dgcp2_request_message(slot);
		if (dgcp2_header_get_opcode(req) == CMM_OPCODE_SET_CONFIG) {
			if (m) {
				uint16_t type = dgcp2_header_get_type(m);
				/* A refusal is logged but does not end the handling: its message may hold a status
				   too, and a readable one is stored. */
				if (type != DGCP2_TYPE_RESPONSE)
					aud_log(log, AUD_LOG_ERROR, "%s: SET_CONFIG response status=%s\n", k_name, cmm_status_name(type));
				cmm_status *s = calloc(1, sizeof *s);
				aud_error r = s ? cmm_read_status(m, 0, s) : AUD_ERR_NOMEMORY;
				/* A malformed answer tells nothing about the service's state:
				   the mirrored records stay as they were. */
				if (r == AUD_SUCCESS) {
					aud_log(log, AUD_LOG_DEBUG, "%s: SET_CONFIG: state is now:\n", k_name);
					cmm_print_status(log, "  ", s);
					cmm_client_store_status(c, s, &flags);
				} else if (type == DGCP2_TYPE_RESPONSE) {
					/* Only an ordinary response is expected to hold a status, so an unreadable one
					   is not logged as an error for a refusal, which was logged above. */
					char text[AUD_ERROR_FORMAT_SIZE];
					aud_log(log, AUD_LOG_ERROR, "%s: Error reading state: %s\n", k_name,
					        aud_error_format(r, text, sizeof text));
				}
				free(s);
			} else {
				aud_log(log, AUD_LOG_ERROR, "%s: SET_CONFIG failed: no response\n", k_name);
			}
		}
	}
	/* Messages the service sends on its own: the available interfaces or its state. Other opcodes
	   are ignored, and an unreadable message is logged and leaves the stored records alone. */
	if ((bits & DGCP2_EVENT_MESSAGE) && m) {
		uint16_t opcode = dgcp2_header_get_opcode(m);
		char text[AUD_ERROR_FORMAT_SIZE];
		if (opcode == CMM_OPCODE_OPTIONS) {
			cmm_interface_list *list = calloc(1, sizeof *list);
			aud_error r = list ? cmm_read_options(m, 0, list) : AUD_ERR_NOMEMORY;
			if (r != AUD_SUCCESS) {
				aud_log(log, AUD_LOG_ERROR, "%s: Error reading options: %s\n", k_name,
				        aud_error_format(r, text, sizeof text));
			} else {
				aud_log(log, AUD_LOG_DEBUG, "%s: options are:", k_name);
				cmm_print_interface_list(log, "  ", list);
				cmm_client_store_options(c, list, &flags);
			}
			free(list);
		} else if (opcode == CMM_OPCODE_STATE) {
			cmm_status *s = calloc(1, sizeof *s);
			aud_error r = s ? cmm_read_status(m, 0, s) : AUD_ERR_NOMEMORY;
			if (r != AUD_SUCCESS) {
				aud_log(log, AUD_LOG_ERROR, "%s: Error reading state: %s\n", k_name,
				        aud_error_format(r, text, sizeof text));
			} else {
				aud_log(log, AUD_LOG_DEBUG, "%s: state is:", k_name);
				cmm_print_status(log, "  ", s);
				cmm_client_store_status(c, s, &flags);
			}
			free(s);
		}
	}
	/* An error from the protocol layer takes precedence over the status in the answer. The
	   callback comes last, so getters called from it already see the new records. */
	cmm_client_notify(c, flags, error != AUD_SUCCESS ? error : result);
}

cmm_client *cmm_client_new(aud_env *env)
{
	cmm_client *c = calloc(1, sizeof *c);
	if (!c)
		return NULL;
	c->env = env;
	/* Set explicitly because the zero left by calloc is a valid descriptor number. */
	c->socket = AUD_SOCKET_INVALID;
	/* The protocol client is told whether the environment has an event loop. Without this client
	   nothing else works, so a failure undoes the whole creation. */
	c->dgcp2 = dgcp2_client_new(env, env && aud_env_get_event_loop(env) != NULL, DGCP2_FRAMING_DGCP2, 1);
	if (!c->dgcp2) {
		free(c);
		return NULL;
	}
	return c;
}

/* Takes effect at the next cmm_client_init, which reads the port; 0 selects CMM_DEFAULT_PORT. */
aud_error cmm_client_set_port(cmm_client *c, uint16_t port)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	c->port = port;
	return AUD_SUCCESS;
}

/* Opens a non-blocking socket to the service on the loopback address, hands it to the protocol
   client and prepares the own process record. It sends no Connect: that is the task of
   cmm_client_start, which needs the record filled here. */
aud_error cmm_client_init(cmm_client *c, const char *name)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	aud_logger *log = logger_of(c);
	aud_sockaddr server;
	aud_error r = aud_sockaddr_set_loopback(&server, AF_INET, c->port ? c->port : CMM_DEFAULT_PORT);
	if (r == AUD_SUCCESS)
		r = aud_socket_open_connected(&c->socket, &server);
	if (r != AUD_SUCCESS)
		return r;
	aud_log(log, AUD_LOG_INFO, "%s: opened cmm client socket %d\n", k_name, (int)c->socket);
	r = aud_socket_set_blocking(c->socket, 0);
	if (r == AUD_SUCCESS)
		r = dgcp2_client_initialise(c->dgcp2, NULL, c->socket, 1, 0, NULL);
	/* Send every 10 seconds and give up after 31 without receiving. With a peer that keeps the
	   same pace, three intervals make 30 seconds, so a single late message does not end the
	   session. */
	aud_utime send = {10, 0}, recv = {31, 0};
	if (r == AUD_SUCCESS)
		r = dgcp2_client_set_keepalives(c->dgcp2, CMM_PROTOCOL_ID, &send, &recv);
	if (r != AUD_SUCCESS) {
		/* Both are closed after a failure in the later steps, protocol client first, so that it
		   does not hold a closed socket. */
		dgcp2_client_close(c->dgcp2);
		aud_socket_close(&c->socket);
		return r;
	}
	dgcp2_client_set_user_data(c->dgcp2, c);
	dgcp2_client_set_event_handler(c->dgcp2, cmm_client_on_event);
	memset(&c->process, 0, sizeof c->process);
	if (name) {
		/* The name is cut to one character less than the field, and the terminator is set by hand
		   because strncpy adds none when the text is too long. */
		strncpy(c->process.name, name, CMM_PROCESS_NAME_LENGTH - 1);
		c->process.name[CMM_PROCESS_NAME_LENGTH - 1] = '\0';
	}
	c->process.id = (uint32_t)getpid();
	c->process.locked = 0;
	return AUD_SUCCESS;
}

/* Replaces the times set by cmm_client_init, and so needs the open socket that init provides. */
aud_error cmm_client_set_keepalive_times(cmm_client *c, const aud_utime *send_interval, const aud_utime *recv_timeout)
{
	if (!c || !aud_socket_is_valid(c->socket))
		return AUD_ERR_INVALIDPARAMETER;
	return dgcp2_client_set_keepalives(c->dgcp2, CMM_PROTOCOL_ID, send_interval, recv_timeout);
}

/* Sends Connect with the own process record and returns without waiting. The outcome comes through
   the callback: CMM_EVENT_REQUEST_DONE for the answer and CMM_EVENT_CONNECTION for a change of
   state. */
aud_error cmm_client_start(cmm_client *c)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	if (c->pending)
		return AUD_ERR_INVALIDSTATE;
	dgcp2_request *slot;
	aud_error r = dgcp2_request_alloc(c->dgcp2, &slot);
	if (r != AUD_SUCCESS)
		return r;
	dgcp2_message *m = dgcp2_request_message(slot);
	dgcp2_header_init(m, CMM_PROTOCOL_ID, DGCP2_OPCODE_CONNECT);
	uint16_t pos;
	r = cmm_write_process(m, &c->process, &pos);
	if (r != AUD_SUCCESS) {
		/* The slot was allocated but not sent, so it must be given back here. */
		dgcp2_request_release(slot);
		return r;
	}
	c->pending = slot;
	r = dgcp2_client_send_request(slot);
	if (r != AUD_SUCCESS) {
		dgcp2_request_release(slot);
		c->pending = NULL;
	}
	return r;
}

/* With no session under way there is nothing to end, and the call succeeds. Otherwise it abandons
   the outstanding request and sends Disconnect; the records are cleared when the protocol client
   reports the end of the session. */
aud_error cmm_client_stop(cmm_client *c)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	int st = dgcp2_client_get_state(c->dgcp2);
	if (st != DGCP2_STATE_CONNECTING && st != DGCP2_STATE_CONNECTED)
		return AUD_SUCCESS;
	if (c->pending) {
		dgcp2_request_release(c->pending);
		c->pending = NULL;
	}
	dgcp2_request *slot;
	aud_error r = dgcp2_request_alloc(c->dgcp2, &slot);
	if (r != AUD_SUCCESS)
		return r;
	/* This slot is not stored as pending, so its answer raises no CMM_EVENT_REQUEST_DONE. */
	dgcp2_header_init(dgcp2_request_message(slot), CMM_PROTOCOL_ID, DGCP2_OPCODE_DISCONNECT);
	r = dgcp2_client_send_request(slot);
	if (r != AUD_SUCCESS)
		dgcp2_request_release(slot);
	return r;
}

/* Sends the request and returns at once. The answer arrives in cmm_client_on_event, which stores
   the status it holds. A second call before that gives AUD_ERR_INVALIDSTATE, as there is one place
   for an outstanding request. The request is written into the message, so it need not outlive the
   call. */
aud_error cmm_client_set_system_config(cmm_client *c, const cmm_set_config *request)
{
	if (!c || !request)
		return AUD_ERR_INVALIDPARAMETER;
	if (c->pending)
		return AUD_ERR_INVALIDSTATE;
	aud_logger *log = logger_of(c);
	dgcp2_request *slot;
	aud_error r = dgcp2_request_alloc(c->dgcp2, &slot);
	if (r != AUD_SUCCESS)
		return r;
	dgcp2_message *m = dgcp2_request_message(slot);
	dgcp2_header_init(m, CMM_PROTOCOL_ID, CMM_OPCODE_SET_CONFIG);
	uint16_t pos;
	r = cmm_write_set_config(m, request, CMM_PROTOCOL_ID, &pos);
	if (r != AUD_SUCCESS) {
		dgcp2_request_release(slot);
		return r;
	}
	aud_log(log, AUD_LOG_DEBUG, "%s: Sending SET CONFIG request with config:\n", k_name);
	cmm_print_config(log, "  ", request);
	r = dgcp2_client_send_request(slot);
	if (r != AUD_SUCCESS) {
		dgcp2_request_release(slot);
		return r;
	}
	c->pending = slot;
	aud_log(log, AUD_LOG_DEBUG, "%s: Sent request, request id is %p\n", k_name, (void *)slot);
	return AUD_SUCCESS;
}

/* Gives the slot back and frees the place for a new request. This function makes no callback, so
   the caller must not wait for CMM_EVENT_REQUEST_DONE. */
aud_error cmm_client_cancel_request(cmm_client *c)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	if (!c->pending)
		return AUD_ERR_INVALIDSTATE;
	dgcp2_request_release(c->pending);
	c->pending = NULL;
	return AUD_SUCCESS;
}

aud_error cmm_client_process(cmm_client *c, aud_utime *next_timeout)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	return dgcp2_client_process(c->dgcp2, next_timeout);
}

void cmm_client_set_sleeping(cmm_client *c, int sleeping)
{
	if (c)
		dgcp2_client_set_sleeping(c->dgcp2, sleeping);
}

void cmm_client_close(cmm_client *c)
{
	if (!c)
		return;
	/* The protocol client is closed before the socket it works on. */
	dgcp2_client_close(c->dgcp2);
	if (aud_socket_is_valid(c->socket))
		aud_socket_close(&c->socket);
	/* Marks the socket as gone, so that a later cmm_client_delete does not close the descriptor
	   number again after it may have been reused. */
	c->socket = AUD_SOCKET_INVALID;
	c->pending = NULL;
}

/* Closes first, then frees the protocol client and the client itself. Every pointer obtained from
   the getters ends with it. */
void cmm_client_delete(cmm_client *c)
{
	if (!c)
		return;
	cmm_client_close(c);
	dgcp2_client_free(c->dgcp2);
	free(c);
}

int cmm_client_get_state(const cmm_client *c) { return c ? c->state : CMM_CONNECTION_NOT_CONNECTED; }
aud_socket cmm_client_get_socket(const cmm_client *c) { return c ? c->socket : AUD_SOCKET_INVALID; }
void *cmm_client_get_user_data(const cmm_client *c) { return c ? c->user_data : NULL; }
cmm_client_event_fn cmm_client_get_event_callback(const cmm_client *c) { return c ? c->callback : NULL; }
int cmm_client_has_pending(const cmm_client *c) { return c && c->pending != NULL; }

/* Without a client this gives a time of zero. */
aud_utime cmm_client_get_next_timeout(const cmm_client *c)
{
	aud_utime none = {0, 0};
	return c ? dgcp2_client_get_next_timeout(c->dgcp2) : none;
}

/* This getter and the next two return NULL until the service has supplied the record in the
   current session. The pointers refer to the client's own copies, which later events overwrite, so
   a caller that needs the old values must copy them. */
const cmm_info *cmm_client_get_info(const cmm_client *c)
{
	return c && (c->known & CMM_KNOWN_INFO) ? &c->info : NULL;
}

const cmm_interface_list *cmm_client_get_interfaces(const cmm_client *c)
{
	return c && (c->known & CMM_KNOWN_INTERFACES) ? &c->interfaces : NULL;
}

const cmm_status *cmm_client_get_status(const cmm_client *c)
{
	return c && (c->known & CMM_KNOWN_STATUS) ? &c->status : NULL;
}

const cmm_process *cmm_client_get_process(const cmm_client *c) { return c ? &c->process : NULL; }
/* A place in the client where the caller can prepare a configuration. cmm_client_set_system_config
   does not look at it and sends only the request passed to it. */
cmm_config *cmm_client_get_config_to_send(cmm_client *c) { return c ? &c->config_to_send : NULL; }
dgcp2_client *cmm_client_get_dgcp2(const cmm_client *c) { return c ? c->dgcp2 : NULL; }

void cmm_client_set_user_data(cmm_client *c, void *context)
{
	if (c)
		c->user_data = context;
}

/* Replaces the earlier callback; NULL turns notification off while the records are still kept up
   to date. */
void cmm_client_set_event_callback(cmm_client *c, cmm_client_event_fn callback)
{
	if (c)
		c->callback = callback;
}
