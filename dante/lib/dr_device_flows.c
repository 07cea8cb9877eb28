/* Routing device flow lists, receive templates and flow requests. */
#include "dr_device_flows.h"
#include "dr_device_private.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "arcp_message.h"
#include "aud_log.h"
#include "aud_socket.h"
#include "dr_device_channels.h"
#include "dr_device_props.h"

#define ARCP_VERSION_2_7_0 9984
/* The port a multicast flow address without one is sent with. */
#define FLOW_MULTICAST_PORT 4321
/* Subscription entries one template carries at most. */
#define ARCP_TEMPLATE_MAX_SUBSCRIPTIONS 128

/* ---- Records ---- */

typedef struct flow_address {
	uint32_t addr; /* network order; 0 none */
	uint16_t port;
} flow_address;

/* Both entry kinds start with their handle, so that releasing a handle can
   cut the entry's link to it without knowing the kind. */
typedef struct dr_txflow_entry {
	dr_flow_handle *handle;
	dr_device *device;
	uint16_t id;
	uint16_t flags;
	uint16_t slot_count;
	uint16_t address_count;
	uint16_t address_room;
	uint16_t kind;
	uint32_t param_a;
	uint64_t param_b;
	uint32_t param_d;
	char name[DGCP_NAME_SIZE];
	char text1[DGCP_NAME_SIZE];
	char text2[DGCP_NAME_SIZE];
	uint32_t rate;
	uint16_t encoding;
	uint16_t value8;
	uint32_t latency_ns;
	uint16_t *channels; /* room: the device's slots per flow */
	flow_address *addresses;
} dr_txflow_entry;

typedef struct dr_rxflow_entry {
	dr_flow_handle *handle;
	dr_device *device;
	dr_rxflow_template flow;
	int sets_allocated;
} dr_rxflow_entry;

struct dr_device_flows {
	int has_tx, has_rx;
	dr_txflow_entry *tx;
	uint32_t tx_count, tx_capacity;
	dr_rxflow_entry **rx;
	uint32_t rx_count, rx_capacity;
	/* First id asked for by the page in flight: a "more follows" answer
	   must move past it, so that a device cannot keep a request paging for
	   ever. */
	uint32_t tx_page_from, rx_page_from, template_page_from;
};

static aud_logger *logger_of(const dr_device *d)
{
	return d && d->env ? aud_env_get_logger(d->env) : NULL;
}

static int device_active(const dr_device *d)
{
	return d && d->state == DR_DEVICE_STATE_ACTIVE;
}

static uint16_t version_of(const dr_device *d)
{
	return dr_device_get_protocol_version(d);
}

/* ---- Allocation ---- */

aud_error dr_device_flows_alloc(dr_device *d, const char **message)
{
	if (d->flows)
		return AUD_SUCCESS;
	struct dr_device_flows *f = calloc(1, sizeof *f);
	if (!f) {
		*message = d->tx_channels ? "Querying capabilities, allocating txflows"
		                          : "Querying capabilities, allocating rxflows";
		return AUD_ERR_NOMEMORY;
	}
	f->has_tx = d->tx_channels != 0;
	f->has_rx = d->rx_channels != 0;
	d->flows = f;
	return AUD_SUCCESS;
}

static void cut_handle(dr_flow_handle **link, void *entry)
{
	if (*link && (*link)->flow == entry)
		(*link)->flow = NULL;
	*link = NULL;
}

static void tx_empty(struct dr_device_flows *f)
{
	for (uint32_t i = 0; i < f->tx_count; i++)
		cut_handle(&f->tx[i].handle, &f->tx[i]);
	f->tx_count = 0;
}

/* Receive channels fed by a kind-2 flow wait for the refilled list before
   their subscriptions are trusted again. */
static void rx_mark_pending(dr_device *d, struct dr_device_flows *f)
{
	for (uint32_t i = 0; i < f->rx_count; i++) {
		const dr_rxflow_template *t = &f->rx[i]->flow;
		if (t->params_kind != 2)
			continue;
		for (uint16_t s = 0; s < t->slot_count && s < t->slot_set_count; s++)
			for (unsigned k = aud_bitset_next(&t->slot_sets[s], 0); k; k = aud_bitset_next(&t->slot_sets[s], k)) {
				dr_rxchannel *c = dr_device_rxchannel_by_id(d, (uint16_t)k);
				if (c)
					dr_rxchannel_set_flow_pending(c, 1);
			}
	}
}

static int rx_clear_pending(dr_device *d)
{
	int any = 0;
	for (uint32_t id = 1; id <= d->rx_channels; id++) {
		dr_rxchannel *c = dr_device_rxchannel_by_id(d, (uint16_t)id);
		if (c && c->flow_pending) {
			dr_rxchannel_set_flow_pending(c, 0);
			any = 1;
		}
	}
	return any;
}

static void rx_empty(struct dr_device_flows *f)
{
	for (uint32_t i = 0; i < f->rx_count; i++)
		cut_handle(&f->rx[i]->handle, f->rx[i]);
	f->rx_count = 0;
}

static int has_list(const struct dr_device_flows *f, int tx)
{
	return f && (tx ? f->has_tx : f->has_rx);
}

static void list_empty(struct dr_device_flows *f, int tx)
{
	if (tx)
		tx_empty(f);
	else
		rx_empty(f);
}

/* A refill has gone out: the list starts again from its first page. */
static void refill_started(dr_device *d, struct dr_device_flows *f, int tx)
{
	if (tx) {
		f->tx_page_from = 1;
	} else {
		f->rx_page_from = 1;
		rx_mark_pending(d, f);
	}
	list_empty(f, tx);
}

static uint16_t query_opcode(int tx)
{
	return tx ? ARCP_OP_TXFLOW_QUERY : ARCP_OP_RXFLOW_QUERY;
}

void dr_device_flows_free(dr_device *d)
{
	struct dr_device_flows *f = d ? d->flows : NULL;
	if (!f)
		return;
	tx_empty(f);
	rx_empty(f);
	for (uint32_t i = 0; i < f->tx_capacity; i++) {
		free(f->tx[i].channels);
		free(f->tx[i].addresses);
	}
	free(f->tx);
	for (uint32_t i = 0; i < f->rx_capacity; i++) {
		if (f->rx[i]) {
			dr_rxflow_template_release(&f->rx[i]->flow);
			free(f->rx[i]);
		}
	}
	free(f->rx);
	free(f);
	d->flows = NULL;
}

/* ---- Requests ---- */

static aud_error send_query(dr_device *d, dr_request_id r, uint16_t opcode, uint16_t first)
{
	dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	if (!p)
		return AUD_ERR_INVALIDPARAMETER;
	dgcp_header_init(p->message, version_of(d), 0, opcode);
	if (!dgcp_ranges_init(p) || !dgcp_ranges_add(p, first, 0))
		return AUD_ERR_NOBUFS;
	return dr_devices_send_request(d->set, r, p, d->addresses);
}

static aud_error start_query(dr_device *d, dr_request_fn cb, uint16_t opcode, uint32_t code, dr_request_id *out)
{
	dr_request_id r = NULL;
	aud_error e = dr_devices_new_request(d->set, d, cb, &r);
	if (e != AUD_SUCCESS)
		return e;
	dr_devices_set_request_code(d->set, r, code);
	e = send_query(d, r, opcode, 1);
	if (e != AUD_SUCCESS) {
		dr_devices_cancel_request(d->set, r);
		return e;
	}
	if (out)
		*out = r;
	return AUD_SUCCESS;
}

aud_error dr_device_flows_update(dr_device *d, unsigned kind, dr_request_fn cb, dr_request_id *out)
{
	struct dr_device_flows *f = d->flows;
	int tx = kind == DR_DEVICE_KIND_TXFLOWS;
	if (!d->stale[kind] || !has_list(f, tx)) {
		dr_device_clear_stale(d, kind);
		return AUD_SUCCESS;
	}
	aud_error e = start_query(d, cb, query_opcode(tx), DR_REQUEST_PLAIN, out);
	if (e != AUD_SUCCESS)
		return e;
	refill_started(d, f, tx);
	return AUD_SUCCESS;
}

static aud_error delete_all(dr_device *d, int tx, dr_request_fn cb, dr_request_id *out)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	if (out)
		*out = NULL;
	if (!device_active(d))
		return AUD_ERR_INVALIDSTATE;
	aud_error e = start_query(d, cb, tx ? ARCP_OP_TXFLOW_DELETE_ALL : ARCP_OP_RXFLOW_DELETE_ALL, DR_REQUEST_PLAIN,
	                          out);
	if (e == AUD_SUCCESS && d->flows)
		list_empty(d->flows, tx);
	return e;
}

aud_error dr_device_delete_txflows(dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	return delete_all(device, 1, callback, out);
}

aud_error dr_device_delete_rxflows(dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	return delete_all(device, 0, callback, out);
}

aud_error dr_device_query_rxflow_templates(dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (out)
		*out = NULL;
	if (!device_active(device) || !device->flows || !device->flows->has_rx)
		return AUD_ERR_INVALIDSTATE;
	if (version_of(device) < ARCP_VERSION_2_7_0)
		return AUD_ERR_VERSION;
	aud_error e = start_query(device, callback, ARCP_OP_TEMPLATE_QUERY, DR_REQUEST_PLAIN, out);
	if (e == AUD_SUCCESS)
		device->flows->template_page_from = 1;
	return e;
}

/* ---- Transmit flow answers ---- */

static dr_txflow_entry *tx_find(struct dr_device_flows *f, uint16_t id)
{
	for (uint32_t i = 0; i < f->tx_count; i++)
		if (f->tx[i].id == id)
			return &f->tx[i];
	return NULL;
}

/* The entries move when the array grows: the handles that name them follow. */
static aud_error tx_grow(struct dr_device_flows *f)
{
	uint32_t cap = f->tx_capacity < 5 ? 8 : f->tx_capacity * 2;
	dr_txflow_entry *n = calloc(cap, sizeof *n);
	if (!n)
		return AUD_ERR_NOMEMORY;
	if (f->tx_capacity)
		memcpy(n, f->tx, f->tx_capacity * sizeof *n);
	for (uint32_t i = 0; i < f->tx_count; i++)
		if (n[i].handle && n[i].handle->flow == &f->tx[i])
			n[i].handle->flow = &n[i];
	free(f->tx);
	f->tx = n;
	f->tx_capacity = cap;
	return AUD_SUCCESS;
}

static aud_error add_txflow(dr_device *d, struct dr_device_flows *f, const uint8_t *msg, const uint8_t *rec)
{
	uint16_t id = arcp_txflow_get_id(rec);
	uint16_t slots = arcp_txflow_get_slot_count(rec);
	/* The slot array is sized by the device's own limit: a record that
	   claims more slots must not be copied into it. */
	if (slots > d->tx_flow_slots) {
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED, "AddTxFlow: NumSlots > MaxSlots");
		return DGCP_ERR_CAPABILITIES_CHANGED;
	}
	dr_txflow_entry *t = tx_find(f, id);
	int added = 0;
	if (!t) {
		if (f->tx_count == f->tx_capacity && tx_grow(f) != AUD_SUCCESS) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
			return AUD_ERR_NOMEMORY;
		}
		t = &f->tx[f->tx_count];
		/* A reused entry keeps its arrays. */
		uint16_t *channels = t->channels;
		flow_address *addresses = t->addresses;
		uint16_t room = t->address_room;
		memset(t, 0, sizeof *t);
		t->channels = channels;
		t->addresses = addresses;
		t->address_room = room;
		t->device = d;
		t->id = id;
		added = 1;
	}
	arcp_format_key key;
	arcp_txflow_get_key(rec, &key);
	t->flags = arcp_txflow_get_flags(rec);
	t->rate = arcp_format_key_get_rate(&key);
	t->encoding = arcp_format_key_get_encoding(&key);
	arcp_txflow_ext ext;
	t->kind = 1;
	t->param_a = 0;
	t->param_b = 0;
	t->param_d = 0;
	if (version_of(d) >= ARCP_VERSION_2_6 && arcp_txflow_get_ext(msg, rec, &ext) == AUD_SUCCESS) {
		memcpy(t->name, ext.name, sizeof t->name);
		memcpy(t->text1, ext.text1, sizeof t->text1);
		memcpy(t->text2, ext.text2, sizeof t->text2);
		t->latency_ns = ext.latency_ns;
		t->value8 = ext.value8;
		arcp_params p;
		if (ext.type >= 2) {
			t->kind = 0;
			if (ext.type == ARCP_FLOW_TYPE_PARAMS && arcp_txflow_get_params(msg, rec, &p) == AUD_SUCCESS) {
				t->kind = 2;
				t->param_a = p.a;
				t->param_b = p.b;
				t->param_d = p.d;
			}
		}
	} else {
		snprintf(t->name, sizeof t->name, "%u", (unsigned)id);
		t->text1[0] = 0;
		t->text2[0] = 0;
		t->value8 = 0;
		t->latency_ns = 0;
	}
	t->slot_count = slots;
	if (slots && !t->channels) {
		t->channels = calloc(d->tx_flow_slots, sizeof *t->channels);
		if (!t->channels) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
			return AUD_ERR_NOMEMORY;
		}
	}
	for (uint16_t i = 0; i < slots; i++) {
		uint16_t c = arcp_txflow_get_slot(rec, i);
		t->channels[i] = c <= d->tx_channels ? c : 0;
	}
	uint16_t n = arcp_txflow_get_address_count(rec);
	if (n > t->address_room) {
		flow_address *a = realloc(t->addresses, n * sizeof *a);
		if (!a) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
			return AUD_ERR_NOMEMORY;
		}
		t->addresses = a;
		t->address_room = n;
	}
	t->address_count = n;
	for (uint16_t i = 0; i < n; i++) {
		dgcp_address a;
		t->addresses[i].addr = 0;
		t->addresses[i].port = 0;
		if (arcp_txflow_get_address(msg, rec, i, &a) == AUD_SUCCESS && a.family == DGCP_AF_INET) {
			t->addresses[i].addr = htonl(dgcp_address_get_ipv4(&a));
			t->addresses[i].port = dgcp_address_get_port(&a);
		}
	}
	if (added)
		f->tx_count++;
	return AUD_SUCCESS;
}

/* ---- Receive flow answers ---- */

static dr_rxflow_entry *rx_find(struct dr_device_flows *f, uint16_t id)
{
	for (uint32_t i = 0; i < f->rx_count; i++)
		if (f->rx[i]->flow.id == id)
			return f->rx[i];
	return NULL;
}

/* The next free entry of the receive list, with its slot sets and address
   room; null (the device in ERROR with the caller's texts) when memory ran
   out. */
static dr_rxflow_entry *rx_next(dr_device *d, struct dr_device_flows *f, uint16_t id, const char *list_text,
                                const char *flow_text)
{
	if (f->rx_count == f->rx_capacity) {
		uint32_t cap = f->rx_capacity < 3 ? 4 : f->rx_capacity * 2;
		dr_rxflow_entry **n = realloc(f->rx, cap * sizeof *n);
		if (!n) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED, list_text);
			return NULL;
		}
		f->rx = n;
		for (uint32_t i = f->rx_capacity; i < cap; i++)
			n[i] = NULL;
		f->rx_capacity = cap;
	}
	dr_rxflow_entry *e = f->rx[f->rx_count];
	if (!e) {
		e = calloc(1, sizeof *e);
		if (!e) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED, list_text);
			return NULL;
		}
		f->rx[f->rx_count] = e;
	}
	e->device = d;
	if (!e->sets_allocated) {
		aud_error r = AUD_SUCCESS;
		if (d->rx_flow_slots)
			r = dr_rxflow_template_alloc_slots(&e->flow, d->rx_flow_slots, d->rx_channels);
		if (r == AUD_SUCCESS && d->interfaces)
			r = dr_rxflow_template_alloc_addresses(&e->flow, d->interfaces);
		if (r != AUD_SUCCESS) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED, flow_text);
			return NULL;
		}
		e->sets_allocated = 1;
	}
	e->flow.id = id;
	return e;
}

static aud_error add_rxflow(dr_device *d, struct dr_device_flows *f, const uint8_t *msg, const uint8_t *rec,
                            int *channels_changed)
{
	uint16_t id = arcp_rxflow_get_id(rec);
	uint16_t slots = arcp_rxflow_get_slot_count(rec);
	uint16_t ifaces = arcp_rxflow_get_address_count(rec);
	if (slots > d->rx_flow_slots) {
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED, "AddRxFlow: NumSlots > MaxSlots");
		return DGCP_ERR_CAPABILITIES_CHANGED;
	}
	if (ifaces > d->interfaces) {
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED,
		                    "AddRxFlow: NumInterfaces > MaxInterfaces");
		return DGCP_ERR_CAPABILITIES_CHANGED;
	}
	dr_rxflow_entry *e = rx_find(f, id);
	int added = 0;
	if (!e) {
		e = rx_next(d, f, id, "AddRxFlow: Allocating Memory For Flows", "AddRxFlow: Allocating Memory For Flow");
		if (!e)
			return AUD_ERR_NOMEMORY;
		added = 1;
	}
	dr_rxflow_template *t = &e->flow;
	dr_rxflow_template_clear(t);
	t->id = id;
	uint16_t flags = arcp_rxflow_get_flags(rec);
	arcp_format_key key;
	arcp_rxflow_get_key(rec, &key);
	t->rate = arcp_format_key_get_rate(&key);
	t->encoding = arcp_format_key_get_encoding(&key);
	t->options = (uint16_t)(((flags >> 1) & 1u) | (((flags >> 9) & 1u) << 1));
	t->mode = (flags & 1u) ? 0 : 0x780;
	t->params_kind = 1;
	uint32_t active = 0;
	if (version_of(d) >= ARCP_VERSION_2_6) {
		arcp_rxflow_ext ext;
		if (arcp_rxflow_get_ext(msg, rec, &ext) != AUD_SUCCESS)
			return AUD_ERR_INVALIDDATA;
		t->latency_ns = ext.latency_ns;
		t->value_a = ext.value;
		active = ext.interface_mask;
		if (ext.size >= 8 && ext.type >= 2) {
			t->params_kind = 0;
			if (ext.type == ARCP_FLOW_TYPE_PARAMS && arcp_rxflow_get_params(msg, rec, &t->params) == AUD_SUCCESS)
				t->params_kind = 2;
		}
	} else {
		t->mode = 0;
	}
	/* The bitmaps are words of the record's own size; the sets keep only
	   the device's channel ids. */
	if (slots) {
		aud_error r = dr_rxflow_template_load_slots(t, msg, rec);
		if (r != AUD_SUCCESS)
			return r;
	}
	t->slot_count = slots;
	/* A receive channel fed by a parameter flow knows its slot's number. */
	for (uint16_t s = 0; t->params_kind == 2 && s < slots; s++)
		for (unsigned k = aud_bitset_next(&t->slot_sets[s], 0); k; k = aud_bitset_next(&t->slot_sets[s], k)) {
			dr_rxchannel *c = dr_device_rxchannel_by_id(d, (uint16_t)k);
			if (c)
				dr_rxchannel_set_slot(c, (uint16_t)(s + 1));
		}
	t->address_count = ifaces;
	for (uint16_t i = 0; i < ifaces; i++) {
		dgcp_address a;
		if (arcp_rxflow_get_address(msg, rec, i, &a) == AUD_SUCCESS && a.family == DGCP_AF_INET)
			t->addresses[i].address = a;
		else
			memset(&t->addresses[i].address, 0, sizeof t->addresses[i].address);
		t->addresses[i].active = (uint8_t)((active >> i) & 1u);
	}
	if (added)
		f->rx_count++;
	if (t->mode)
		*channels_changed = 1;
	return AUD_SUCCESS;
}

/* Templates of a 0x3240 / 0x3241 answer, by template id. */
static aud_error add_rxtemplate(dr_device *d, struct dr_device_flows *f, const arcp_template *src,
                                const dr_rxflow_template **stored)
{
	if (src->slot_count > d->rx_flow_slots) {
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED,
		                    "AddRxTemplate: NumSlots > MaxSlots");
		return DGCP_ERR_CAPABILITIES_CHANGED;
	}
	if (src->address_count > d->interfaces) {
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED,
		                    "AddRxTemplate: NumInterfaces > MaxInterfaces");
		return DGCP_ERR_CAPABILITIES_CHANGED;
	}
	dr_rxflow_entry *e = rx_find(f, src->id);
	int added = 0;
	if (!e) {
		e = rx_next(d, f, src->id, "AddRxTemplate: Allocating Memory for flows",
		            "AddRxTemplate: Allocating Memory for flow");
		if (!e)
			return AUD_ERR_NOMEMORY;
		added = 1;
	}
	dr_rxflow_template *t = &e->flow;
	dr_rxflow_template_clear(t);
	t->id = src->id;
	t->options = src->options;
	t->mode = src->mode;
	memcpy(t->name, src->name, sizeof t->name);
	memcpy(t->text2, src->text2, sizeof t->text2);
	memcpy(t->text3, src->text3, sizeof t->text3);
	t->rate = arcp_format_key_get_rate(&src->key);
	t->encoding = arcp_format_key_get_encoding(&src->key);
	t->latency_ns = src->latency_ns;
	t->value_a = src->value36;
	t->value_c = src->value38;
	t->byte_value = src->byte41;
	t->params_kind = 1;
	t->slot_count = src->slot_count;
	t->address_count = src->address_count;
	for (uint16_t i = 0; i < src->address_count; i++) {
		t->addresses[i].address = src->addresses[i].address;
		t->addresses[i].active = src->addresses[i].active;
	}
	if (added)
		f->rx_count++;
	*stored = t;
	return AUD_SUCCESS;
}

/* Subscriptions a template answer carries: each names a receive channel
   and the transmit channel that feeds it, from the device the template
   names (its second text). A loose record (template null) belongs to no
   flow; its device is that of the listed template of its id, if any.
   Entries naming no channel of this device, or with names that are not
   valid, are passed over: one bad entry must not hide the others. */
static int apply_subscriptions(dr_device *d, const uint8_t *msg, const uint8_t *sub, const dr_rxflow_template *t)
{
	arcp_template_subscription entries[ARCP_TEMPLATE_MAX_SUBSCRIPTIONS];
	uint16_t tid = 0, n = 0;
	if (arcp_template_read_subscriptions(msg, sub, &tid, entries, ARCP_TEMPLATE_MAX_SUBSCRIPTIONS, &n) !=
	    AUD_SUCCESS)
		return 0;
	const char *device = NULL;
	uint16_t flow = 0;
	if (t) {
		device = t->text2;
		flow = t->id;
	} else {
		const dr_rxflow_entry *owner = d->flows ? rx_find(d->flows, tid) : NULL;
		if (owner)
			device = owner->flow.text2;
	}
	int any = 0;
	for (uint16_t k = 0; k < n; k++) {
		dr_rxchannel *c = dr_device_rxchannel_by_id(d, entries[k].rx_channel);
		if (!c)
			continue;
		int changed = 0;
		dr_rxchannel_set_subscription(c, flow, entries[k].name, device, entries[k].byte_value, &changed);
		any |= changed;
	}
	/* A template's record lists every channel it carries: a channel it
	   carried before and no longer lists has left it. A record longer than
	   we keep says nothing about the rest. */
	int complete = dgcp_get16(sub + 4) <= ARCP_TEMPLATE_MAX_SUBSCRIPTIONS;
	for (uint32_t id = 1; flow && complete && id <= d->rx_channels; id++) {
		dr_rxchannel *c = dr_device_rxchannel_by_id(d, (uint16_t)id);
		if (!c || c->sub_flow != flow)
			continue;
		int listed = 0;
		for (uint16_t k = 0; k < n && !listed; k++)
			listed = entries[k].rx_channel == id;
		if (!listed) {
			int changed = 0;
			dr_rxchannel_set_subscription(c, 0, NULL, NULL, 0, &changed);
			any |= changed;
		}
	}
	return any;
}

static int is_more(uint16_t status)
{
	return (status & 0x0FFF) == DGCP_STATUS_MORE;
}

/* The next page from highest + 1, on the same request; 1 when it went out,
   0 when the request was completed here. */
static int next_page(dr_device *d, dr_request_id r, uint16_t opcode, uint32_t *from, uint32_t highest,
                     uint32_t change)
{
	if (highest < *from || highest >= 0xFFFF) {
		/* "More follows" that does not move on: the answer is not usable. */
		dr_device_report_change(d, change);
		dr_devices_complete_request(d->set, r, AUD_ERR_INVALIDDATA);
		return 0;
	}
	*from = highest + 1;
	aud_error e = send_query(d, r, opcode, (uint16_t)*from);
	if (e != AUD_SUCCESS) {
		dr_device_report_change(d, change);
		dr_devices_complete_request(d->set, r, e);
		return 0;
	}
	return 1;
}

/* What tells a transmit list answer from a receive one. */
typedef struct flow_list_answer {
	int tx;
	const char *name;
	const char *invalid_id;
	unsigned kind;
	uint32_t change;
	int (*validate)(const uint8_t *msg);
	const uint8_t *(*record)(const uint8_t *msg, unsigned n);
	uint16_t (*record_id)(const uint8_t *rec);
	aud_error (*add)(dr_device *d, struct dr_device_flows *f, const uint8_t *msg, const uint8_t *rec,
	                 int *channels_changed);
} flow_list_answer;

static aud_error add_txflow_record(dr_device *d, struct dr_device_flows *f, const uint8_t *msg, const uint8_t *rec,
                                   int *channels_changed)
{
	(void)channels_changed;
	return add_txflow(d, f, msg, rec);
}

static const flow_list_answer TXFLOW_ANSWER = {
	1, "TxFlowQuery", "TxFlowQuery: Invalid ID", DR_DEVICE_KIND_TXFLOWS, DR_DEVICE_CHANGE_TXFLOWS,
	arcp_txflows_validate, arcp_txflow_get, arcp_txflow_get_id, add_txflow_record,
};

static const flow_list_answer RXFLOW_ANSWER = {
	0, "RxFlowQuery", "RxFlowQuery: Invalid ID", DR_DEVICE_KIND_RXFLOWS, DR_DEVICE_CHANGE_RXFLOWS,
	arcp_rxflows_validate, arcp_rxflow_get, arcp_rxflow_get_id, add_rxflow,
};

static void handle_flow_list(dr_device *d, dr_request_id r, const uint8_t *msg, uint16_t status,
                             const flow_list_answer *a)
{
	struct dr_device_flows *f = d->flows;
	/* A device without channels of that direction keeps no list: nothing to
	   store. */
	if (!has_list(f, a->tx)) {
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		return;
	}
	if (!a->validate(msg)) {
		aud_log(logger_of(d), AUD_LOG_ERROR, "%s: malformed answer dropped\n", a->name);
		dr_device_report_change(d, a->change);
		dr_devices_complete_request(d->set, r, AUD_ERR_INVALIDDATA);
		return;
	}
	uint16_t max_id = a->tx ? d->max_tx_flows : d->max_rx_flows;
	uint32_t highest = 0;
	int channels_changed = 0;
	for (unsigned i = 0; i < dgcp_list_get_count(msg); i++) {
		const uint8_t *rec = a->record(msg, i);
		uint16_t id = a->record_id(rec);
		if (id > max_id) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED, a->invalid_id);
			dr_devices_complete_request(d->set, r, DGCP_ERR_CAPABILITIES_CHANGED);
			return;
		}
		aud_error e = a->add(d, f, msg, rec, &channels_changed);
		if (e != AUD_SUCCESS) {
			dr_device_report_change(d, a->change);
			dr_devices_complete_request(d->set, r, e);
			return;
		}
		if (id > highest)
			highest = id;
	}
	if (channels_changed)
		dr_device_report_change(d, DR_DEVICE_CHANGE_RXCHANNELS);
	if (is_more(status)) {
		next_page(d, r, query_opcode(a->tx), a->tx ? &f->tx_page_from : &f->rx_page_from, highest, a->change);
		return;
	}
	if (!a->tx && rx_clear_pending(d))
		dr_device_report_change(d, DR_DEVICE_CHANGE_RXCHANNELS);
	dr_device_clear_stale(d, a->kind);
	dr_device_report_change(d, a->change);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

static void handle_templates(dr_device *d, dr_request_id r, const uint8_t *msg, uint16_t status)
{
	struct dr_device_flows *f = d->flows;
	uint16_t opcode = dgcp_header_get_opcode(msg);
	if (!f || !f->has_rx) {
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		return;
	}
	if (opcode == ARCP_OP_TEMPLATE_SET && (status & 0x0FFF) != DGCP_STATUS_SUCCESS && !is_more(status))
		dr_devices_set_request_result(d->set, r, dgcp_status_to_error(status));
	uint32_t highest = 0;
	int channels_changed = 0;
	/* A chain that loops back is held by the number of records the message
	   can hold at all. */
	unsigned steps = dgcp_header_get_length(msg) / ARCP_TEMPLATE_SIZE;
	const uint8_t *rec = arcp_template_next(msg, NULL);
	for (unsigned n = 0; rec && n < steps; n++, rec = arcp_template_next(msg, rec)) {
		arcp_template t;
		const dr_rxflow_template *stored = NULL;
		aud_error e = arcp_template_read(msg, rec, &t);
		if (e == AUD_SUCCESS && t.id > d->max_rx_flows)
			e = AUD_ERR_INVALIDDATA;
		if (e == AUD_SUCCESS)
			e = add_rxtemplate(d, f, &t, &stored);
		if (e != AUD_SUCCESS && e != AUD_ERR_DONE) {
			if (channels_changed)
				dr_device_report_change(d, DR_DEVICE_CHANGE_RXCHANNELS);
			dr_device_report_change(d, DR_DEVICE_CHANGE_RXFLOWS);
			dr_devices_complete_request(d->set, r, e);
			return;
		}
		const uint8_t *sub = arcp_template_get_subscriptions(msg, rec);
		if (sub && stored)
			channels_changed |= apply_subscriptions(d, msg, sub, stored);
		if (t.id > highest)
			highest = t.id;
	}
	/* Loose records, walked no further than the message could hold them. */
	steps = dgcp_header_get_length(msg) / 8u;
	const uint8_t *sub = arcp_template_next_subscriptions(msg, NULL);
	for (unsigned n = 0; sub && n < steps; n++, sub = arcp_template_next_subscriptions(msg, sub))
		channels_changed |= apply_subscriptions(d, msg, sub, NULL);
	if (channels_changed)
		dr_device_report_change(d, DR_DEVICE_CHANGE_RXCHANNELS);
	if (opcode == ARCP_OP_TEMPLATE_QUERY && is_more(status)) {
		next_page(d, r, ARCP_OP_TEMPLATE_QUERY, &f->template_page_from, highest, DR_DEVICE_CHANGE_RXFLOWS);
		return;
	}
	if (opcode == ARCP_OP_TEMPLATE_QUERY)
		dr_device_clear_stale(d, DR_DEVICE_KIND_RXFLOWS);
	dr_device_report_change(d, DR_DEVICE_CHANGE_RXFLOWS);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

/* A flow was created, changed or deleted: the list is read again on the
   same request, which completes only when the refreshed list is in. */
static void handle_flow_change(dr_device *d, dr_request_id r, uint16_t status, int tx)
{
	struct dr_device_flows *f = d->flows;
	if ((status & 0x0FFF) != DGCP_STATUS_SUCCESS && !is_more(status))
		dr_devices_set_request_result(d->set, r, dgcp_status_to_error(status));
	if (!has_list(f, tx)) {
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		return;
	}
	dr_device_mark_stale(d, tx ? DR_DEVICE_KIND_TXFLOWS : DR_DEVICE_KIND_RXFLOWS);
	dr_devices_set_request_code(d->set, r, DR_REQUEST_PLAIN);
	aud_error e = send_query(d, r, query_opcode(tx), 1);
	if (e != AUD_SUCCESS) {
		dr_devices_complete_request(d->set, r, e);
		return;
	}
	refill_started(d, f, tx);
}

int dr_device_flows_handle(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status,
                           int ok)
{
	(void)length;
	if (!ok)
		return 0;
	uint32_t code = 0;
	switch (dgcp_header_get_opcode(msg)) {
	case ARCP_OP_TXFLOW_QUERY:
		handle_flow_list(d, r, msg, status, &TXFLOW_ANSWER);
		return 1;
	case ARCP_OP_RXFLOW_QUERY:
		handle_flow_list(d, r, msg, status, &RXFLOW_ANSWER);
		return 1;
	case ARCP_OP_TEMPLATE_QUERY:
	case ARCP_OP_TEMPLATE_SET:
		handle_templates(d, r, msg, status);
		return 1;
	case ARCP_OP_TXFLOW_CREATE:
		/* A batch of transmit flows is the batch requests' business. */
		dr_devices_get_request_code(d->set, r, &code);
		if (code == DR_REQUEST_BATCH_TXFLOW)
			return 0;
		handle_flow_change(d, r, status, 1);
		return 1;
	case ARCP_OP_RXFLOW_CREATE:
		handle_flow_change(d, r, status, 0);
		return 1;
	default:
		return 0;
	}
}

/* ---- Lists and handles ---- */

uint16_t dr_device_count_txflows(const dr_device *device)
{
	return device && device->flows ? (uint16_t)device->flows->tx_count : 0;
}

uint16_t dr_device_count_rxflows(const dr_device *device)
{
	return device && device->flows ? (uint16_t)device->flows->rx_count : 0;
}

static aud_error take_handle(dr_device *d, void *entry, dr_flow_handle **link, uint16_t type, dr_flow_handle **out)
{
	if (!out)
		return AUD_ERR_INVALIDPARAMETER;
	/* The entry's link may name a pool slot that was freed and taken by
	   another flow since: only a live handle of this entry is shared. */
	dr_flow_handle *h = *link;
	if (h && (h->flow != entry || h->type != type || !h->refs))
		h = NULL;
	aud_error e = dr_handle_acquire(dr_devices_get_handle_pool(d->set), entry, type, &h);
	if (e != AUD_SUCCESS)
		return e;
	*link = h;
	*out = h;
	return AUD_SUCCESS;
}

/* The list's entry at index, or of that id (index ignored); null when there
   is none. Both entry kinds start with their handle link. */
static void *list_entry(struct dr_device_flows *f, int tx, int by_id, unsigned index, uint16_t id)
{
	if (by_id)
		return tx ? (void *)tx_find(f, id) : (void *)rx_find(f, id);
	if (index >= (tx ? f->tx_count : f->rx_count))
		return NULL;
	return tx ? (void *)&f->tx[index] : (void *)f->rx[index];
}

static aud_error flow_handle_of(dr_device *device, int tx, int by_id, unsigned index, uint16_t id,
                                dr_flow_handle **out)
{
	if (!device || !out || !has_list(device->flows, tx))
		return AUD_ERR_INVALIDPARAMETER;
	void *entry = list_entry(device->flows, tx, by_id, index, id);
	if (!entry)
		return by_id ? AUD_ERR_NOTFOUND : AUD_ERR_INVALIDPARAMETER;
	return take_handle(device, entry, (dr_flow_handle **)entry, tx ? DR_HANDLE_TXFLOW : DR_HANDLE_RXFLOW, out);
}

aud_error dr_device_txflow_at(dr_device *device, unsigned index, dr_flow_handle **out)
{
	return flow_handle_of(device, 1, 0, index, 0, out);
}

aud_error dr_device_rxflow_at(dr_device *device, unsigned index, dr_flow_handle **out)
{
	return flow_handle_of(device, 0, 0, index, 0, out);
}

aud_error dr_device_txflow_by_id(dr_device *device, uint16_t id, dr_flow_handle **out)
{
	return flow_handle_of(device, 1, 1, 0, id, out);
}

aud_error dr_device_rxflow_by_id(dr_device *device, uint16_t id, dr_flow_handle **out)
{
	return flow_handle_of(device, 0, 1, 0, id, out);
}

static dr_rxflow_entry *rx_feeding(const dr_device *d, const dr_rxchannel *c)
{
	if (!d || !c || !d->flows)
		return NULL;
	const struct dr_device_flows *f = d->flows;
	for (uint32_t i = 0; i < f->rx_count; i++) {
		const dr_rxflow_template *t = &f->rx[i]->flow;
		for (uint16_t s = 0; s < t->slot_count && s < t->slot_set_count; s++)
			if (aud_bitset_test(&t->slot_sets[s], c->id))
				return f->rx[i];
	}
	return NULL;
}

aud_error dr_device_rxflow_for_rxchannel(dr_device *device, const dr_rxchannel *channel, dr_flow_handle **out)
{
	if (!device || !channel || !out)
		return AUD_ERR_INVALIDPARAMETER;
	dr_rxflow_entry *e = rx_feeding(device, channel);
	return e ? take_handle(device, e, &e->handle, DR_HANDLE_RXFLOW, out) : AUD_ERR_NOTFOUND;
}

uint32_t dr_device_rxflow_latency_for_rxchannel(const dr_device *device, const dr_rxchannel *channel)
{
	const dr_rxflow_entry *e = rx_feeding(device, channel);
	return e ? e->flow.latency_ns / 1000u : 0;
}

aud_error dr_flow_release(dr_flow_handle **handle)
{
	if (!handle || !*handle)
		return AUD_ERR_INVALIDPARAMETER;
	dr_flow_handle *h = *handle;
	void *entry = h->flow;
	aud_error e = dr_handle_release(handle);
	/* The last reference gone: the entry no longer names the pool slot,
	   which the next acquire may give to another flow. */
	if (e == AUD_SUCCESS && h->refs == 0 && entry) {
		dr_flow_handle **link = (dr_flow_handle **)entry;
		if (*link == h)
			*link = NULL;
	}
	return e;
}

aud_error dr_rxflow_release(dr_flow_handle **handle)
{
	return dr_flow_release(handle);
}

/* ---- Getters ---- */

static const dr_txflow_entry *tx_of(const dr_flow_handle *h)
{
	return h && h->refs && h->type == DR_HANDLE_TXFLOW ? h->flow : NULL;
}

static const dr_rxflow_entry *rx_of(const dr_flow_handle *h)
{
	return h && h->refs && h->type == DR_HANDLE_RXFLOW ? h->flow : NULL;
}

#define FLOW_OR_INVALID(h, out)                                                                                        \
	const dr_txflow_entry *t = tx_of(h);                                                                           \
	const dr_rxflow_entry *x = rx_of(h);                                                                           \
	if (!(out))                                                                                                    \
		return AUD_ERR_INVALIDPARAMETER;                                                                       \
	if (!t && !x)                                                                                                  \
		return DGCP_ERR_INVALID_HANDLE

aud_error dr_flow_get_id(const dr_flow_handle *h, uint16_t *id)
{
	FLOW_OR_INVALID(h, id);
	*id = t ? t->id : x->flow.id;
	return AUD_SUCCESS;
}

aud_error dr_flow_num_addresses(const dr_flow_handle *h, uint16_t *count)
{
	FLOW_OR_INVALID(h, count);
	*count = t ? t->address_count : x->flow.address_count;
	return AUD_SUCCESS;
}

aud_error dr_flow_get_address(const dr_flow_handle *h, unsigned n, uint32_t *addr, uint16_t *port)
{
	FLOW_OR_INVALID(h, addr);
	if (t) {
		if (n >= t->address_count)
			return AUD_ERR_INVALIDPARAMETER;
		*addr = t->addresses[n].addr;
		if (port)
			*port = t->addresses[n].port;
		return AUD_SUCCESS;
	}
	if (n >= x->flow.address_count)
		return AUD_ERR_INVALIDPARAMETER;
	const dgcp_address *a = &x->flow.addresses[n].address;
	*addr = a->family == DGCP_AF_INET ? htonl(dgcp_address_get_ipv4(a)) : 0;
	if (port)
		*port = a->family == DGCP_AF_INET ? dgcp_address_get_port(a) : 0;
	return AUD_SUCCESS;
}

aud_error dr_flow_num_slots(const dr_flow_handle *h, uint16_t *count)
{
	FLOW_OR_INVALID(h, count);
	*count = t ? t->slot_count : x->flow.slot_count;
	return AUD_SUCCESS;
}

aud_error dr_flow_get_format(const dr_flow_handle *h, uint32_t *rate, uint16_t *encoding)
{
	FLOW_OR_INVALID(h, rate);
	*rate = t ? t->rate : x->flow.rate;
	if (encoding)
		*encoding = t ? t->encoding : x->flow.encoding;
	return AUD_SUCCESS;
}

aud_error dr_flow_get_latency_us(const dr_flow_handle *h, uint32_t *us)
{
	FLOW_OR_INVALID(h, us);
	*us = (t ? t->latency_ns : x->flow.latency_ns) / 1000u;
	return AUD_SUCCESS;
}

aud_error dr_flow_get_kind(const dr_flow_handle *h, uint16_t *kind)
{
	FLOW_OR_INVALID(h, kind);
	*kind = t ? t->kind : x->flow.params_kind;
	return AUD_SUCCESS;
}

static const char *none_if_empty(const char *s)
{
	return s[0] ? s : NULL;
}

aud_error dr_flow_get_name(const dr_flow_handle *h, const char **name)
{
	FLOW_OR_INVALID(h, name);
	*name = none_if_empty(t ? t->name : x->flow.name);
	return AUD_SUCCESS;
}

aud_error dr_flow_get_text(const dr_flow_handle *h, unsigned which, const char **text)
{
	FLOW_OR_INVALID(h, text);
	if (which != 1 && which != 2)
		return AUD_ERR_INVALIDPARAMETER;
	if (t)
		*text = none_if_empty(which == 1 ? t->text1 : t->text2);
	else
		*text = none_if_empty(which == 1 ? x->flow.text2 : x->flow.text3);
	return AUD_SUCCESS;
}

aud_error dr_flow_get_params(const dr_flow_handle *h, uint32_t *a, uint64_t *b, uint32_t *d)
{
	FLOW_OR_INVALID(h, a);
	int kind2 = t ? t->kind == 2 : x->flow.params_kind == 2;
	*a = !kind2 ? 0 : t ? t->param_a : x->flow.params.a;
	if (b)
		*b = !kind2 ? 0 : t ? t->param_b : x->flow.params.b;
	if (d)
		*d = !kind2 ? 0 : t ? t->param_d : x->flow.params.d;
	return AUD_SUCCESS;
}

#define TX_OR_INVALID(h, out)                                                                                          \
	const dr_txflow_entry *t = tx_of(h);                                                                           \
	if (!(out))                                                                                                    \
		return AUD_ERR_INVALIDPARAMETER;                                                                       \
	if (!t)                                                                                                        \
		return DGCP_ERR_INVALID_HANDLE

aud_error dr_flow_is_unicast(const dr_flow_handle *h, int *unicast)
{
	TX_OR_INVALID(h, unicast);
	*unicast = (t->flags & 0x1) == 0;
	return AUD_SUCCESS;
}

aud_error dr_txflow_get_flags(const dr_flow_handle *h, uint16_t *flags)
{
	TX_OR_INVALID(h, flags);
	*flags = t->flags;
	return AUD_SUCCESS;
}

aud_error dr_txflow_is_enabled(const dr_flow_handle *h, int *enabled)
{
	TX_OR_INVALID(h, enabled);
	*enabled = (t->flags & 0x10) == 0;
	return AUD_SUCCESS;
}

aud_error dr_txflow_get_slot_channel(const dr_flow_handle *h, unsigned slot, uint16_t *channel_id)
{
	TX_OR_INVALID(h, channel_id);
	if (slot >= t->slot_count)
		return AUD_ERR_INVALIDPARAMETER;
	*channel_id = t->channels[slot];
	return AUD_SUCCESS;
}

aud_error dr_txflow_get_value8(const dr_flow_handle *h, uint16_t *value)
{
	TX_OR_INVALID(h, value);
	*value = t->value8;
	return AUD_SUCCESS;
}

#define RX_OR_INVALID(h, out)                                                                                          \
	const dr_rxflow_entry *x = rx_of(h);                                                                           \
	if (!(out))                                                                                                    \
		return AUD_ERR_INVALIDPARAMETER;                                                                       \
	if (!x)                                                                                                        \
		return DGCP_ERR_INVALID_HANDLE

aud_error dr_rxflow_get_slot_channel_count(const dr_flow_handle *h, unsigned slot, uint16_t *count)
{
	RX_OR_INVALID(h, count);
	if (slot >= x->flow.slot_count || slot >= x->flow.slot_set_count)
		return AUD_ERR_INVALIDPARAMETER;
	*count = x->flow.slot_sets[slot].count;
	return AUD_SUCCESS;
}

aud_error dr_rxflow_get_slot_channel(const dr_flow_handle *h, unsigned slot, unsigned k, uint16_t *channel_id)
{
	RX_OR_INVALID(h, channel_id);
	if (slot >= x->flow.slot_count || slot >= x->flow.slot_set_count || k >= x->flow.slot_sets[slot].count)
		return AUD_ERR_INVALIDPARAMETER;
	*channel_id = (uint16_t)aud_bitset_nth(&x->flow.slot_sets[slot], k);
	return AUD_SUCCESS;
}

aud_error dr_rxflow_get_interface_active(const dr_flow_handle *h, uint32_t *bits)
{
	RX_OR_INVALID(h, bits);
	if (version_of(x->device) < ARCP_VERSION_2_6)
		return AUD_ERR_VERSION;
	uint32_t b = 0;
	for (uint16_t i = 0; i < x->flow.address_count && i < 32; i++)
		if (x->flow.addresses[i].active)
			b |= 1u << i;
	*bits = b;
	return AUD_SUCCESS;
}

aud_error dr_rxflow_is_multicast(const dr_flow_handle *h, int *multicast)
{
	RX_OR_INVALID(h, multicast);
	for (uint16_t i = 0; i < x->flow.address_count; i++) {
		const dgcp_address *a = &x->flow.addresses[i].address;
		if (a->family != DGCP_AF_INET || dgcp_address_get_ipv4(a) == 0)
			continue;
		/* The class-D range decides, whatever prefix a device uses. */
		*multicast = dgcp_address_is_multicast(a);
		return AUD_SUCCESS;
	}
	return AUD_ERR_NODATA;
}

aud_error dr_rxflow_get_options(const dr_flow_handle *h, uint16_t *options)
{
	RX_OR_INVALID(h, options);
	*options = x->flow.options;
	return AUD_SUCCESS;
}

/* ---- Transmit flow configurations ---- */

enum { TXCONFIG_NEW = 1, TXCONFIG_FROM_FLOW = 2 };

struct dr_txflow_config {
	int state;
	dr_device *device;
	uint16_t id;
	uint16_t slot_count;
	uint16_t interfaces;
	uint16_t type;
	int flag1;
	int enabled;
	int has_latency;
	uint32_t latency_ns;
	uint16_t value8;
	uint32_t rate;
	uint16_t encoding;
	char name[DGCP_NAME_SIZE];
	uint16_t *slots;
	flow_address *addresses; /* per interface, allocated on first use */
};

static aud_error txconfig_make(dr_device *d, uint16_t id, uint16_t slots, uint16_t type, dr_txflow_config **out)
{
	if (!d || !out)
		return AUD_ERR_INVALIDPARAMETER;
	if (!device_active(d) || !d->flows || !d->flows->has_tx)
		return AUD_ERR_INVALIDSTATE;
	if (slots < 1 || slots > d->tx_flow_slots || id < 1 || id > d->max_tx_flows)
		return AUD_ERR_INVALIDPARAMETER;
	dr_txflow_config *c = calloc(1, sizeof *c);
	if (!c)
		return AUD_ERR_NOMEMORY;
	c->slots = calloc(slots, sizeof *c->slots);
	if (!c->slots) {
		free(c);
		return AUD_ERR_NOMEMORY;
	}
	c->state = TXCONFIG_NEW;
	c->device = d;
	c->id = id;
	c->slot_count = slots;
	c->interfaces = d->interfaces;
	c->type = type;
	c->enabled = 1;
	*out = c;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_new(dr_device *device, uint16_t id, uint16_t slots, dr_txflow_config **out)
{
	return txconfig_make(device, id, slots, 1, out);
}

aud_error dr_txflow_config_new_type2(dr_device *device, uint16_t id, uint16_t slots, dr_txflow_config **out)
{
	return txconfig_make(device, id, slots, 2, out);
}

void dr_txflow_config_delete(dr_txflow_config *c)
{
	if (!c)
		return;
	free(c->slots);
	free(c->addresses);
	free(c);
}

aud_error dr_txflow_config_from_flow(const dr_flow_handle *h, dr_txflow_config **out)
{
	TX_OR_INVALID(h, out);
	if (t->flags & 0x1)
		return AUD_ERR_INVALIDPARAMETER;
	if (!t->slot_count)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error e = txconfig_make(t->device, t->id, t->slot_count, t->kind == 2 ? 2 : 1, out);
	if (e != AUD_SUCCESS)
		return e;
	dr_txflow_config *c = *out;
	c->state = TXCONFIG_FROM_FLOW;
	memcpy(c->slots, t->channels, t->slot_count * sizeof *c->slots);
	c->flag1 = (t->flags & 0x2) != 0;
	c->enabled = (t->flags & 0x10) == 0;
	c->latency_ns = t->latency_ns;
	c->has_latency = t->latency_ns != 0;
	c->value8 = t->value8;
	c->rate = t->rate;
	c->encoding = t->encoding;
	memcpy(c->name, t->name, sizeof c->name);
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_slot(dr_txflow_config *c, unsigned slot, uint16_t channel_id)
{
	if (!c || slot >= c->slot_count || channel_id > c->device->tx_channels)
		return AUD_ERR_INVALIDPARAMETER;
	c->slots[slot] = channel_id;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_remove_channel(dr_txflow_config *c, uint16_t channel_id)
{
	if (!c || !channel_id)
		return AUD_ERR_INVALIDPARAMETER;
	for (uint16_t i = 0; i < c->slot_count; i++)
		if (c->slots[i] == channel_id)
			c->slots[i] = 0;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_slot_channel(dr_txflow_config *c, unsigned slot, uint16_t channel_id)
{
	if (!c || slot >= c->slot_count || channel_id > c->device->tx_channels)
		return AUD_ERR_INVALIDPARAMETER;
	if (channel_id)
		dr_txflow_config_remove_channel(c, channel_id);
	c->slots[slot] = channel_id;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_get_slot(const dr_txflow_config *c, unsigned slot, uint16_t *channel_id)
{
	if (!c || !channel_id || slot >= c->slot_count)
		return AUD_ERR_INVALIDPARAMETER;
	*channel_id = c->slots[slot];
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_address(dr_txflow_config *c, unsigned iface, uint32_t addr, uint16_t port)
{
	if (!c || iface >= c->interfaces)
		return AUD_ERR_INVALIDPARAMETER;
	if (!c->addresses) {
		c->addresses = calloc(c->interfaces, sizeof *c->addresses);
		if (!c->addresses)
			return AUD_ERR_NOMEMORY;
	}
	c->addresses[iface].addr = addr;
	c->addresses[iface].port = addr ? port : 0;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_type(dr_txflow_config *c, unsigned type)
{
	if (!c || type > 2)
		return AUD_ERR_INVALIDPARAMETER;
	if (c->state != TXCONFIG_NEW)
		return AUD_ERR_INVALIDSTATE;
	c->type = type ? (uint16_t)type : 1;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_flag1(dr_txflow_config *c, int on)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	if (c->state != TXCONFIG_NEW)
		return AUD_ERR_INVALIDSTATE;
	c->flag1 = on != 0;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_enabled(dr_txflow_config *c, int on)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	if (c->state != TXCONFIG_NEW)
		return AUD_ERR_INVALIDSTATE;
	c->enabled = on != 0;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_latency_us(dr_txflow_config *c, uint32_t us)
{
	if (!c || us > UINT32_MAX / 1000u)
		return AUD_ERR_INVALIDPARAMETER;
	c->latency_ns = us * 1000u;
	c->has_latency = 1;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_name(dr_txflow_config *c, const char *name)
{
	if (!c || !name || (name[0] && !dgcp_name_is_valid(name)))
		return AUD_ERR_INVALIDPARAMETER;
	snprintf(c->name, sizeof c->name, "%s", name);
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_rate(dr_txflow_config *c, uint32_t rate)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	c->rate = rate;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_encoding(dr_txflow_config *c, uint16_t encoding)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	c->encoding = encoding;
	return AUD_SUCCESS;
}

aud_error dr_txflow_config_set_value8(dr_txflow_config *c, uint16_t value)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	c->value8 = value;
	return AUD_SUCCESS;
}

static void ipv4_record(dgcp_address *a, uint32_t addr, uint16_t port)
{
	dgcp_address_init(a, DGCP_AF_INET);
	memcpy(a->addr, &addr, 4); /* network order, as the record carries it */
	if (port == 0 && aud_inet_is_multicast(addr))
		port = FLOW_MULTICAST_PORT;
	dgcp_address_set_port(a, port);
}

static aud_error new_request(dr_device *d, dr_request_fn cb, uint16_t opcode, uint32_t code, dr_request_id *r,
                             dgcp_buffer **p)
{
	aud_error e = dr_devices_new_request(d->set, d, cb, r);
	if (e != AUD_SUCCESS)
		return e;
	dr_devices_set_request_code(d->set, *r, code);
	*p = dr_devices_get_request_packet(d->set, *r);
	dgcp_header_init((*p)->message, version_of(d), 0, opcode);
	/* One flow record: its offset is the list's single entry. */
	if (!dgcp_list_init(*p, 1, 2)) {
		dr_devices_cancel_request(d->set, *r);
		return AUD_ERR_NOBUFS;
	}
	return AUD_SUCCESS;
}

static aud_error finish_request(dr_device *d, dr_request_id r, dgcp_buffer *p, int built, dr_request_id *out)
{
	aud_error e = built ? dr_devices_send_request(d->set, r, p, d->addresses) : AUD_ERR_NOBUFS;
	if (e != AUD_SUCCESS) {
		dr_devices_cancel_request(d->set, r);
		return e;
	}
	if (out)
		*out = r;
	return AUD_SUCCESS;
}

/* Older routers take a flow's format from its channels: the first slot's
   channel, else the device's first transmit channel. The local service and
   routers from 3.0.0 on take the configured one. */
static void txconfig_format_key(const dr_txflow_config *c, arcp_format_key *key)
{
	dr_device *d = c->device;
	arcp_format_key_clear(key);
	if (!d->local && d->router_major < 3) {
		const dr_txchannel *ch = NULL;
		for (uint16_t i = 0; i < c->slot_count && !ch; i++)
			if (c->slots[i])
				ch = dr_device_txchannel_by_id(d, c->slots[i]);
		if (!ch)
			ch = dr_device_txchannel_at(d, 0);
		if (ch && dr_txchannel_get_format_key(ch, key) == AUD_SUCCESS)
			return;
		arcp_format_key_clear(key);
	}
	arcp_format_key_set_rate(key, c->rate);
	arcp_format_key_set_encoding(key, c->encoding);
}

aud_error dr_txflow_config_commit(dr_txflow_config *c, dr_request_fn callback, dr_request_id *out)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	dr_device *d = c->device;
	if (out)
		*out = NULL;
	if (!device_active(d))
		return AUD_ERR_INVALIDSTATE;
	uint16_t naddr = 0;
	for (uint16_t i = 0; c->addresses && i < c->interfaces; i++)
		if (c->addresses[i].addr)
			naddr = (uint16_t)(i + 1);
	dr_request_id r;
	dgcp_buffer *p;
	aud_error e = new_request(d, callback, ARCP_OP_TXFLOW_CREATE, DR_REQUEST_PLAIN, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	arcp_format_key key;
	txconfig_format_key(c, &key);
	uint8_t *rec = arcp_txflow_build(p, c->id, &key, naddr, c->slot_count);
	int ok = rec != NULL;
	if (ok) {
		uint16_t flags = (uint16_t)((c->flag1 ? 0x2 : 0) | (naddr ? 0x4 : 0) | (c->enabled ? 0 : 0x10));
		arcp_txflow_build_set_flags(rec, flags);
		for (uint16_t i = 0; i < c->slot_count; i++)
			arcp_txflow_build_set_slot(rec, i, c->slots[i]);
	}
	/* The heap grows behind the record: every pointer into the message is
	   taken again from its offset after an allocation. */
	uint16_t rec_off = ok ? (uint16_t)(rec - p->message) : 0;
	for (uint16_t i = 0; ok && i < naddr; i++) {
		dgcp_address a;
		ipv4_record(&a, c->addresses[i].addr, c->addresses[i].port);
		ok = arcp_txflow_build_set_address(p, p->message + rec_off, i, c->addresses[i].addr ? &a : NULL);
	}
	if (ok) {
		uint8_t *ext = arcp_txflow_build_get_ext(p, p->message + rec_off);
		ok = ext != NULL;
		if (ok) {
			uint16_t ext_off = (uint16_t)(ext - p->message);
			dgcp_string_pool_entry entries[2];
			dgcp_string_pool pool;
			dgcp_string_pool_init(&pool, entries, 2);
			if (c->has_latency)
				arcp_txflow_build_set_value12(ext, c->latency_ns);
			arcp_txflow_build_set_value8(ext, c->value8);
			arcp_txflow_build_set_type(ext, c->type == 2 ? ARCP_FLOW_TYPE_PARAMS : 1);
			ok = arcp_txflow_build_set_name(p, &pool, p->message + ext_off, c->name);
		}
	}
	e = finish_request(d, r, p, ok, out);
	if (e != AUD_SUCCESS)
		return e;
	dr_txflow_config_delete(c);
	dr_device_mark_stale(d, DR_DEVICE_KIND_TXFLOWS);
	return AUD_SUCCESS;
}

aud_error dr_txflow_delete(dr_flow_handle **h, dr_request_fn callback, dr_request_id *out)
{
	if (!h)
		return AUD_ERR_INVALIDPARAMETER;
	const dr_txflow_entry *t = tx_of(*h);
	if (!t)
		return DGCP_ERR_INVALID_HANDLE;
	if (t->flags & 0x1)
		return AUD_ERR_INVALIDPARAMETER;
	dr_device *d = t->device;
	if (out)
		*out = NULL;
	if (!device_active(d))
		return AUD_ERR_INVALIDSTATE;
	dr_request_id r;
	dgcp_buffer *p;
	aud_error e = new_request(d, callback, ARCP_OP_TXFLOW_CREATE, DR_REQUEST_PLAIN, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	e = finish_request(d, r, p, arcp_txflow_build(p, t->id, NULL, 0, 0) != NULL, out);
	if (e != AUD_SUCCESS)
		return e;
	dr_flow_release(h);
	return AUD_SUCCESS;
}

/* ---- Receive flow configurations ---- */

enum { RXCONFIG_MODE_NEW = 0, RXCONFIG_MODE_EDIT = 1, RXCONFIG_MODE_COPY = 2 };
enum { RXCONFIG_VALUE_SET = 0x10000, RXCONFIG_VALUE64_SET = 0x20000 };

/* The receive channels a flow by name takes from one transmit channel. */
typedef struct rxconfig_named {
	char name[DGCP_NAME_SIZE];
	aud_bitset set;
} rxconfig_named;

struct dr_rxflow_config {
	unsigned type;
	unsigned mode;
	dr_device *device;
	dr_rxflow_template flow;
	uint8_t *address_set; /* per interface, allocated with the first address */
	uint32_t flags;
	/* Types 2 and 3: the named channel entries, and the channels taken out
	   of the flow being edited (they are sent unsubscribed). */
	rxconfig_named *named;
	uint16_t named_count, named_room;
	aud_bitset dropped;
};

static aud_error rxconfig_make(dr_device *d, uint16_t id, uint16_t slots, dr_rxflow_config **out)
{
	if (!d || !out)
		return AUD_ERR_INVALIDPARAMETER;
	if (!device_active(d) || !d->flows || !d->flows->has_rx)
		return AUD_ERR_INVALIDSTATE;
	if (version_of(d) < ARCP_VERSION_2_6)
		return AUD_ERR_VERSION;
	if (slots < 1 || slots > d->rx_flow_slots || id < 1 || id > d->max_rx_flows)
		return AUD_ERR_INVALIDPARAMETER;
	dr_rxflow_config *c = calloc(1, sizeof *c);
	if (!c)
		return AUD_ERR_NOMEMORY;
	if (dr_rxflow_template_alloc_slots(&c->flow, slots, d->rx_channels) != AUD_SUCCESS ||
	    (d->interfaces && dr_rxflow_template_alloc_addresses(&c->flow, d->interfaces) != AUD_SUCCESS)) {
		dr_rxflow_template_release(&c->flow);
		free(c);
		return AUD_ERR_NOMEMORY;
	}
	c->type = 1;
	c->mode = RXCONFIG_MODE_NEW;
	c->device = d;
	c->flow.id = id;
	c->flow.slot_count = slots;
	c->flow.params_kind = 1;
	*out = c;
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_new(dr_device *device, uint16_t id, uint16_t slots, dr_rxflow_config **out)
{
	return rxconfig_make(device, id, slots, out);
}

aud_error dr_rxflow_config_new_with_params(dr_device *device, uint16_t id, uint16_t slots, dr_rxflow_config **out)
{
	aud_error e = rxconfig_make(device, id, slots, out);
	if (e == AUD_SUCCESS) {
		(*out)->flow.options = 0x3;
		(*out)->flow.params_kind = 2;
	}
	return e;
}

void dr_rxflow_config_delete(dr_rxflow_config *c)
{
	if (!c)
		return;
	for (uint16_t i = 0; i < c->named_count; i++)
		aud_bitset_release(&c->named[i].set);
	free(c->named);
	aud_bitset_release(&c->dropped);
	dr_rxflow_template_release(&c->flow);
	free(c->address_set);
	free(c);
}

aud_error dr_rxflow_config_from_flow(const dr_flow_handle *h, dr_rxflow_config **out)
{
	RX_OR_INVALID(h, out);
	const dr_rxflow_template *src = &x->flow;
	if (!src->slot_count)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error e = rxconfig_make(x->device, src->id, src->slot_count, out);
	if (e != AUD_SUCCESS)
		return e;
	dr_rxflow_config *c = *out;
	c->mode = RXCONFIG_MODE_COPY;
	for (uint16_t i = 0; i < src->slot_count && i < src->slot_set_count && i < c->flow.slot_set_count; i++)
		aud_bitset_copy(&c->flow.slot_sets[i], &src->slot_sets[i]);
	c->flow.options = src->options;
	c->flow.latency_ns = src->latency_ns;
	return AUD_SUCCESS;
}

static int rxconfig_slot_ok(const dr_rxflow_config *c, unsigned slot)
{
	return c && slot < c->flow.slot_count && slot < c->flow.slot_set_count;
}

aud_error dr_rxflow_config_remove_channel(dr_rxflow_config *c, uint16_t channel_id)
{
	if (!c || channel_id < 1 || channel_id > c->device->rx_channels)
		return AUD_ERR_INVALIDPARAMETER;
	for (uint16_t i = 0; i < c->flow.slot_set_count; i++)
		aud_bitset_clear(&c->flow.slot_sets[i], channel_id);
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_set_slot_channel(dr_rxflow_config *c, unsigned slot, uint16_t channel_id)
{
	/* Flows by name have no slots to fill, and an existing flow's slots are
	   the device's. */
	if (c && (c->type != 1 || c->mode != RXCONFIG_MODE_NEW))
		return AUD_ERR_INVALIDSTATE;
	if (!rxconfig_slot_ok(c, slot) || channel_id < 1 || channel_id > c->device->rx_channels)
		return AUD_ERR_INVALIDPARAMETER;
	dr_rxflow_config_remove_channel(c, channel_id);
	aud_bitset_set(&c->flow.slot_sets[slot], channel_id);
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_clear_slot(dr_rxflow_config *c, unsigned slot)
{
	if (!rxconfig_slot_ok(c, slot))
		return AUD_ERR_INVALIDPARAMETER;
	aud_bitset_clear_all(&c->flow.slot_sets[slot]);
	return AUD_SUCCESS;
}

static aud_error rxconfig_address(dr_rxflow_config *c, unsigned iface, uint32_t addr, uint16_t port,
                                  int multicast_only)
{
	if (!c || iface >= c->flow.address_room)
		return AUD_ERR_INVALIDPARAMETER;
	int multicast = aud_inet_is_multicast(addr);
	if (addr && !multicast)
		return AUD_ERR_INVALIDPARAMETER;
	if (multicast_only && !multicast)
		return AUD_ERR_INVALIDPARAMETER;
	/* A unicast flow is received on a port the device offers for it. */
	if (!addr && port && !dr_device_port_in_range(c->device, port))
		return AUD_ERR_INVALIDPARAMETER;
	if (!c->address_set) {
		c->address_set = calloc(c->flow.address_room, 1);
		if (!c->address_set)
			return AUD_ERR_NOMEMORY;
	}
	dr_rxflow_address *a = &c->flow.addresses[iface];
	if (!addr && !port) {
		memset(a, 0, sizeof *a);
		c->address_set[iface] = 0;
		return AUD_SUCCESS;
	}
	ipv4_record(&a->address, addr, port);
	c->address_set[iface] = 1;
	if (c->flow.address_count < iface + 1)
		c->flow.address_count = (uint16_t)(iface + 1);
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_set_address(dr_rxflow_config *c, unsigned iface, uint32_t addr, uint16_t port)
{
	return rxconfig_address(c, iface, addr, port, 0);
}

aud_error dr_rxflow_config_set_multicast_address(dr_rxflow_config *c, unsigned iface, uint32_t addr, uint16_t port)
{
	return rxconfig_address(c, iface, addr, port, 1);
}

aud_error dr_rxflow_config_set_latency_us(dr_rxflow_config *c, uint32_t us)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	/* The device's own bounds; a bound it has not told is no bound. */
	uint64_t ns = (uint64_t)us * 1000u;
	uint32_t lowest = dr_device_get_rx_latency_min_ns(c->device);
	uint32_t highest = dr_device_get_rx_latency_max_ns(c->device);
	if (ns > UINT32_MAX || ns < lowest || (highest && ns > highest))
		return AUD_ERR_RANGE;
	c->flow.latency_ns = (uint32_t)ns;
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_set_option(dr_rxflow_config *c, unsigned option, int on)
{
	if (!c || option > 2)
		return AUD_ERR_INVALIDPARAMETER;
	uint16_t bit = option == 2 ? 0x2 : 0x1;
	c->flow.options = (uint16_t)(on ? (c->flow.options | bit) : (c->flow.options & ~bit));
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_set_params(dr_rxflow_config *c, uint32_t a, uint64_t b, uint32_t d)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	c->flow.params.presence = 0x1 | 0x2 | 0x8;
	c->flow.params.a = a;
	c->flow.params.b = b;
	c->flow.params.d = d;
	c->flags |= RXCONFIG_VALUE_SET | RXCONFIG_VALUE64_SET;
	return AUD_SUCCESS;
}

static aud_error rxconfig_commit_template(dr_rxflow_config *c, dr_request_fn callback, dr_request_id *out);

aud_error dr_rxflow_config_commit(dr_rxflow_config *c, dr_request_fn callback, dr_request_id *out)
{
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	if (out)
		*out = NULL;
	if (c->type == 0)
		return AUD_ERR_INVALIDSTATE;
	dr_device *d = c->device;
	if (c->type >= 2) {
		/* Flows by name are templates, which older devices do not know. */
		if (version_of(d) < ARCP_VERSION_2_7_0) {
			dr_rxflow_config_delete(c);
			return AUD_ERR_VERSION;
		}
		return rxconfig_commit_template(c, callback, out);
	}
	if (!device_active(d))
		return AUD_ERR_INVALIDSTATE;
	if (c->flow.params_kind == 2 &&
	    (c->flags & (RXCONFIG_VALUE_SET | RXCONFIG_VALUE64_SET)) != (RXCONFIG_VALUE_SET | RXCONFIG_VALUE64_SET)) {
		dr_rxflow_config_delete(c);
		return AUD_ERR_INVALIDPARAMETER;
	}
	uint16_t naddr = c->address_set ? c->flow.address_count : 0;
	if (c->address_set) {
		int any = 0;
		for (uint16_t i = 0; i < naddr; i++)
			any |= c->address_set[i];
		if (!any)
			return AUD_ERR_INVALIDDATA;
	}
	uint16_t words = (uint16_t)((d->rx_channels + 15u) / 16u);
	dr_request_id r;
	dgcp_buffer *p;
	uint32_t code = c->mode == RXCONFIG_MODE_NEW ? 1u : DR_REQUEST_RXFLOW_FROM_EXISTING;
	aud_error e = new_request(d, callback, ARCP_OP_RXFLOW_CREATE, code, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	arcp_format_key key;
	arcp_format_key_clear(&key);
	arcp_format_key_set_rate(&key, c->flow.rate);
	arcp_format_key_set_encoding(&key, c->flow.encoding);
	uint8_t *rec = arcp_rxflow_build(p, c->flow.id, &key, naddr, c->flow.slot_count, words);
	int ok = rec != NULL;
	uint16_t rec_off = ok ? (uint16_t)(rec - p->message) : 0;
	if (ok) {
		uint16_t flags = (c->flow.options & 0x2) ? 512 : 1;
		if (c->flow.options & 0x1)
			flags |= 0x2;
		arcp_rxflow_build_set_flags(rec, flags);
		for (uint16_t s = 0; s < c->flow.slot_count && s < c->flow.slot_set_count; s++) {
			uint8_t *bm = arcp_rxflow_build_get_slot_bitmap(p, rec, s);
			for (unsigned k = aud_bitset_next(&c->flow.slot_sets[s], 0); bm && k;
			     k = aud_bitset_next(&c->flow.slot_sets[s], k))
				arcp_bitmap_set(bm, words, k);
		}
	}
	if (ok && c->mode != RXCONFIG_MODE_COPY) {
		uint8_t *ext = arcp_rxflow_build_get_ext(p, p->message + rec_off);
		ok = ext != NULL;
		if (ok) {
			arcp_rxflow_build_set_ext_values(ext, 0, 0, c->flow.latency_ns);
			if (c->flow.params_kind == 2)
				ok = arcp_rxflow_build_set_params(p, ext, &c->flow.params);
		}
	}
	for (uint16_t i = 0; ok && i < naddr; i++)
		ok = arcp_rxflow_build_set_address(p, p->message + rec_off, i,
		                                   c->address_set[i] ? &c->flow.addresses[i].address : NULL);
	e = finish_request(d, r, p, ok, out);
	if (e != AUD_SUCCESS)
		return e;
	dr_rxflow_config_delete(c);
	return AUD_SUCCESS;
}

aud_error dr_rxflow_delete(dr_flow_handle **h, dr_request_fn callback, dr_request_id *out)
{
	if (!h)
		return AUD_ERR_INVALIDPARAMETER;
	const dr_rxflow_entry *x = rx_of(*h);
	if (!x)
		return DGCP_ERR_INVALID_HANDLE;
	dr_device *d = x->device;
	if (out)
		*out = NULL;
	if (!device_active(d))
		return AUD_ERR_INVALIDSTATE;
	dr_request_id r;
	dgcp_buffer *p;
	aud_error e = new_request(d, callback, ARCP_OP_RXFLOW_CREATE, DR_REQUEST_RXFLOW_DELETE, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	e = finish_request(d, r, p, arcp_rxflow_build(p, x->flow.id, NULL, 0, 0, 0) != NULL, out);
	if (e != AUD_SUCCESS)
		return e;
	dr_flow_release(h);
	return AUD_SUCCESS;
}

/* ---- Receive flows by name (templates) ---- */

/* Mode words of a flow by transmitting device and flow name, and of one by
   transmitting device and slot count: the fields that identify them. */
#define RXCONFIG_MODE_BY_NAME (DR_TPL_TEXT2 | DR_TPL_TEXT3)
#define RXCONFIG_MODE_BY_DEVICE (DR_TPL_TEXT2 | DR_TPL_SLOT_COUNT)

static aud_error rxconfig_named_init(dr_rxflow_config *c)
{
	return aud_bitset_init(&c->dropped, (uint16_t)((c->device->rx_channels + 7u) / 8u), NULL);
}

/* tx_flow names the transmitting flow of a type-2 flow; a type-3 flow takes
   slots 1..slots per flow. Refused in the order: version, state, names,
   id and slot count. */
static aud_error rxconfig_by_name_make(dr_device *d, uint16_t id, const char *tx_device, unsigned type,
                                       const char *tx_flow, uint16_t slots, dr_rxflow_config **out)
{
	if (!d || !out)
		return AUD_ERR_INVALIDPARAMETER;
	*out = NULL;
	if (version_of(d) < ARCP_VERSION_2_7_0)
		return AUD_ERR_VERSION;
	if (!device_active(d) || !d->flows || !d->flows->has_rx)
		return AUD_ERR_INVALIDSTATE;
	if (!tx_device || !dgcp_name_is_valid(tx_device))
		return AUD_ERR_INVALIDPARAMETER;
	if (type == 2 && (!tx_flow || !dgcp_name_is_valid(tx_flow)))
		return AUD_ERR_INVALIDPARAMETER;
	if (type == 3 && (slots < 1 || slots > d->rx_flow_slots))
		return AUD_ERR_INVALIDPARAMETER;
	if (id < 1 || id > d->max_rx_flows)
		return AUD_ERR_INVALIDPARAMETER;
	dr_rxflow_config *c = calloc(1, sizeof *c);
	if (!c)
		return AUD_ERR_NOMEMORY;
	c->device = d;
	if ((d->interfaces && dr_rxflow_template_alloc_addresses(&c->flow, d->interfaces) != AUD_SUCCESS) ||
	    rxconfig_named_init(c) != AUD_SUCCESS) {
		dr_rxflow_config_delete(c);
		return AUD_ERR_NOMEMORY;
	}
	c->type = type;
	c->mode = RXCONFIG_MODE_NEW;
	c->flow.id = id;
	c->flow.slot_count = type == 3 ? slots : 0;
	c->flow.params_kind = 1;
	c->flow.mode = type == 2 ? RXCONFIG_MODE_BY_NAME : RXCONFIG_MODE_BY_DEVICE;
	snprintf(c->flow.text2, sizeof c->flow.text2, "%s", tx_device);
	if (type == 2)
		snprintf(c->flow.text3, sizeof c->flow.text3, "%s", tx_flow);
	*out = c;
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_new_by_name(dr_device *device, uint16_t id, const char *tx_device, const char *tx_flow,
                                       dr_rxflow_config **out)
{
	return rxconfig_by_name_make(device, id, tx_device, 2, tx_flow, 0, out);
}

aud_error dr_rxflow_config_new_by_device(dr_device *device, uint16_t id, const char *tx_device, uint16_t slots,
                                         dr_rxflow_config **out)
{
	return rxconfig_by_name_make(device, id, tx_device, 3, NULL, slots, out);
}

static rxconfig_named *rxconfig_named_find(const dr_rxflow_config *c, const char *name)
{
	for (uint16_t i = 0; i < c->named_count; i++)
		if (strcasecmp(c->named[i].name, name) == 0)
			return &c->named[i];
	return NULL;
}

static const rxconfig_named *rxconfig_named_of(const dr_rxflow_config *c, uint16_t channel_id)
{
	for (uint16_t i = 0; i < c->named_count; i++)
		if (aud_bitset_test(&c->named[i].set, channel_id))
			return &c->named[i];
	return NULL;
}

static int rxconfig_is_by_name(const dr_rxflow_config *c)
{
	return c && (c->type == 2 || c->type == 3);
}

aud_error dr_rxflow_config_set_named_channel(dr_rxflow_config *c, uint16_t channel_id, const char *tx_channel)
{
	if (!c || !tx_channel || !dgcp_name_is_valid(tx_channel))
		return AUD_ERR_INVALIDPARAMETER;
	if (!rxconfig_is_by_name(c))
		return AUD_ERR_INVALIDSTATE;
	if (channel_id < 1 || channel_id > c->device->rx_channels)
		return AUD_ERR_INVALIDPARAMETER;
	rxconfig_named *n = rxconfig_named_find(c, tx_channel);
	if (!n) {
		if (c->named_count == c->named_room) {
			uint16_t room = c->named_room ? (uint16_t)(c->named_room * 2u) : 4u;
			rxconfig_named *grown = realloc(c->named, room * sizeof *grown);
			if (!grown)
				return AUD_ERR_NOMEMORY;
			c->named = grown;
			c->named_room = room;
		}
		n = &c->named[c->named_count];
		memset(n, 0, sizeof *n);
		if (aud_bitset_init(&n->set, c->dropped.size, NULL) != AUD_SUCCESS)
			return AUD_ERR_NOMEMORY;
		snprintf(n->name, sizeof n->name, "%s", tx_channel);
		c->named_count++;
	}
	/* A receive channel takes one transmit channel at a time. */
	dr_rxflow_config_remove_named_channel(c, channel_id);
	aud_bitset_clear(&c->dropped, channel_id);
	aud_bitset_set(&n->set, channel_id);
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_remove_named_channel(dr_rxflow_config *c, uint16_t channel_id)
{
	if (!c || channel_id < 1 || channel_id > c->device->rx_channels)
		return AUD_ERR_INVALIDPARAMETER;
	if (!rxconfig_is_by_name(c))
		return AUD_ERR_INVALIDSTATE;
	for (uint16_t i = 0; i < c->named_count; i++)
		if (aud_bitset_clear(&c->named[i].set, channel_id))
			aud_bitset_set(&c->dropped, channel_id);
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_get_named_channel(const dr_rxflow_config *c, uint16_t channel_id, const char **tx_channel)
{
	if (!c || !tx_channel)
		return AUD_ERR_INVALIDPARAMETER;
	*tx_channel = NULL;
	if (!rxconfig_is_by_name(c))
		return AUD_ERR_INVALIDSTATE;
	const rxconfig_named *n = rxconfig_named_of(c, channel_id);
	if (!n)
		return AUD_ERR_NOTFOUND;
	*tx_channel = n->name;
	return AUD_SUCCESS;
}

aud_error dr_rxflow_config_edit(const dr_flow_handle *h, dr_rxflow_config **out)
{
	RX_OR_INVALID(h, out);
	*out = NULL;
	const dr_rxflow_template *src = &x->flow;
	unsigned type = dr_rxflow_template_kind(src);
	if (type != 2 && type != 3)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error e = rxconfig_by_name_make(x->device, src->id, src->text2, type, src->text3,
	                                    type == 3 ? src->slot_count : 1, out);
	if (e != AUD_SUCCESS)
		return e;
	dr_rxflow_config *c = *out;
	c->mode = RXCONFIG_MODE_EDIT;
	c->flow.slot_count = src->slot_count;
	c->flow.options = src->options;
	c->flow.mode = src->mode;
	memcpy(c->flow.name, src->name, sizeof c->flow.name);
	memcpy(c->flow.text3, src->text3, sizeof c->flow.text3);
	c->flow.rate = src->rate;
	c->flow.encoding = src->encoding;
	c->flow.latency_ns = src->latency_ns;
	c->flow.value_a = src->value_a;
	c->flow.value_c = src->value_c;
	c->flow.byte_value = src->byte_value;
	/* The channels the device says this flow carries are its entries. */
	dr_device *d = x->device;
	for (uint32_t id = 1; id <= d->rx_channels; id++) {
		const dr_rxchannel *ch = dr_device_rxchannel_by_id(d, (uint16_t)id);
		if (!ch || ch->sub_flow != src->id || !ch->sub_channel[0])
			continue;
		e = dr_rxflow_config_set_named_channel(c, id, ch->sub_channel);
		if (e != AUD_SUCCESS && e != AUD_ERR_INVALIDPARAMETER) {
			dr_rxflow_config_delete(c);
			*out = NULL;
			return e;
		}
	}
	return AUD_SUCCESS;
}

/* Opcode 0x3241: a new flow goes out as a template record with its
   subscriptions; an edited one as its subscription record alone. */
static aud_error rxconfig_commit_template(dr_rxflow_config *c, dr_request_fn callback, dr_request_id *out)
{
	dr_device *d = c->device;
	if (!device_active(d))
		return AUD_ERR_INVALIDSTATE;
	arcp_template_subscription entries[ARCP_TEMPLATE_MAX_SUBSCRIPTIONS];
	uint16_t n = 0;
	for (uint32_t id = 1; id <= d->rx_channels; id++) {
		const rxconfig_named *named = rxconfig_named_of(c, (uint16_t)id);
		int dropped = c->mode == RXCONFIG_MODE_EDIT && aud_bitset_test(&c->dropped, id);
		if (!named && !dropped)
			continue;
		/* One record holds no more: the request cannot be made. */
		if (n == ARCP_TEMPLATE_MAX_SUBSCRIPTIONS)
			return AUD_ERR_NOBUFS;
		memset(&entries[n], 0, sizeof entries[n]);
		entries[n].rx_channel = (uint16_t)id;
		if (named)
			memcpy(entries[n].name, named->name, sizeof entries[n].name);
		n++;
	}
	dr_request_id r = NULL;
	aud_error e = dr_devices_new_request(d->set, d, callback, &r);
	if (e != AUD_SUCCESS)
		return e;
	dr_devices_set_request_code(d->set, r,
	                            c->mode == RXCONFIG_MODE_NEW ? DR_REQUEST_FOLLOW_UP : DR_REQUEST_RXFLOW_FROM_EXISTING);
	dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	int ok = p != NULL;
	if (ok) {
		dgcp_header_init(p->message, version_of(d), 0, ARCP_OP_TEMPLATE_SET);
		ok = arcp_templates_init(p) != 0;
	}
	dgcp_string_pool_entry pool_entries[ARCP_TEMPLATE_MAX_SUBSCRIPTIONS + 4];
	dgcp_string_pool pool;
	dgcp_string_pool_init(&pool, pool_entries, ARCP_TEMPLATE_MAX_SUBSCRIPTIONS + 4);
	uint8_t *rec = NULL;
	if (ok && c->mode == RXCONFIG_MODE_NEW) {
		arcp_template t;
		memset(&t, 0, sizeof t);
		t.id = c->flow.id;
		t.options = c->flow.options;
		t.mode = c->flow.mode | (c->flow.latency_ns ? DR_TPL_LATENCY : 0u);
		memcpy(t.name, c->flow.name, sizeof t.name);
		memcpy(t.text2, c->flow.text2, sizeof t.text2);
		memcpy(t.text3, c->flow.text3, sizeof t.text3);
		t.slot_count = c->flow.slot_count;
		arcp_format_key_clear(&t.key);
		arcp_format_key_set_rate(&t.key, c->flow.rate);
		arcp_format_key_set_encoding(&t.key, c->flow.encoding);
		t.latency_ns = c->flow.latency_ns;
		t.value36 = c->flow.value_a;
		t.value38 = c->flow.value_c;
		t.byte41 = c->flow.byte_value;
		uint16_t naddr = c->address_set ? c->flow.address_count : 0;
		for (uint16_t i = 0; i < naddr && t.address_count < ARCP_TEMPLATE_MAX_ADDRESSES; i++) {
			t.addresses[t.address_count].active = c->address_set[i];
			if (c->address_set[i])
				t.addresses[t.address_count].address = c->flow.addresses[i].address;
			t.address_count++;
		}
		rec = arcp_template_add(p, &pool, &t);
		ok = rec != NULL;
	}
	if (ok)
		ok = arcp_template_add_subscriptions(p, &pool, rec, c->flow.id, entries, n) != NULL;
	if (!ok) {
		dr_devices_cancel_request(d->set, r);
		return AUD_ERR_NOBUFS;
	}
	e = dr_devices_send_request(d->set, r, p, d->addresses);
	if (e != AUD_SUCCESS) {
		dr_devices_cancel_request(d->set, r);
		return e;
	}
	if (out)
		*out = r;
	dr_rxflow_config_delete(c);
	return AUD_SUCCESS;
}

/* ---- Receive flow statistics and type ---- */

aud_error dr_rxflow_get_statistic(const dr_flow_handle *h, unsigned n, unsigned iface, uint32_t *value)
{
	RX_OR_INVALID(h, value);
	if (n >= DR_RXFLOW_STAT_COUNT)
		return AUD_ERR_INVALIDPARAMETER;
	const uint32_t *values = NULL;
	size_t count = 0;
	if (dr_device_get_rxflow_statistic(x->device, n, &values, &count, NULL) != AUD_SUCCESS)
		return AUD_ERR_NODATA;
	/* Flow f, interface i at f - 1 + i x maximum receive flow id. */
	size_t at = (size_t)x->flow.id - 1u + (size_t)iface * x->device->max_rx_flows;
	if (x->flow.id < 1 || iface >= x->device->interfaces || at >= count)
		return AUD_ERR_INVALIDPARAMETER;
	*value = values[at];
	return AUD_SUCCESS;
}

aud_error dr_rxflow_get_error_flags(const dr_flow_handle *h, unsigned iface, uint16_t *flags)
{
	RX_OR_INVALID(h, flags);
	const uint16_t *values = NULL;
	size_t count = 0;
	if (dr_device_get_rxflow_error_flags(x->device, &values, &count, NULL) != AUD_SUCCESS)
		return AUD_ERR_NODATA;
	size_t at = (size_t)x->flow.id - 1u + (size_t)iface * x->device->max_rx_flows;
	if (x->flow.id < 1 || iface >= x->device->interfaces || at >= count)
		return AUD_ERR_INVALIDPARAMETER;
	*flags = values[at];
	return AUD_SUCCESS;
}

aud_error dr_rxflow_is_type(const dr_flow_handle *h, unsigned type, int *yes)
{
	RX_OR_INVALID(h, yes);
	if (type < 1 || type > 3)
		return AUD_ERR_INVALIDPARAMETER;
	*yes = dr_rxflow_template_kind(&x->flow) == type;
	return AUD_SUCCESS;
}

aud_error dr_txflow_get_flag1(const dr_flow_handle *h, int *on)
{
	const dr_txflow_entry *x = tx_of(h);
	if (!on)
		return AUD_ERR_INVALIDPARAMETER;
	if (!x)
		return DGCP_ERR_INVALID_HANDLE;
	*on = (x->flags >> 1) & 1u;
	return AUD_SUCCESS;
}
