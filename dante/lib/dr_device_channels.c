/* Routing device channels, transmit labels and batch requests. */
#include "dr_device_private.h"
#include "dr_device_channels.h"

#include <stdlib.h>
#include <string.h>

#include "arcp_message.h"
#include "aud_log.h"

/* Holds a device's channel tables and transmit label slots, fills them from the device's answers
   and sends batches of changes. Stale marks are the shared state that drives reading: an update
   finds the first marked id, sends a query, and the answer's handler applies the records. One
   request carries a whole exchange, since a handler either reuses its packet for the next page or
   message or completes it. Answers are routed first by the code stored on the request, which marks
   batches, and then by opcode. The tables must be allocated from the device's channel counts
   before channel or label answers can be applied, while a batch can run without them. */
struct dr_device_channels {
	uint16_t tx_count, rx_count;
	dr_txchannel **tx;
	dr_rxchannel **rx;
	dr_txlabel_table labels;
};

static aud_logger *logger_of(const dr_device *d)
{
	return d->env ? aud_env_get_logger(d->env) : NULL;
}

static int active(const dr_device *d)
{
	/* The table pointer is tested as well as the state, so a caller that gets 1 may follow
	   d->channels without a check of its own. */
	return d && d->channels && d->state == DR_DEVICE_STATE_ACTIVE;
}

/* A channel that turned stale by itself asks for its kind to be read
   again; the other channels keep their marks. */
static void requery(void *device, unsigned kind)
{
	dr_device *d = device;
	/* A kind already flagged is left alone, so several channels turning stale before the next read
	   raise a single DR_DEVICE_CHANGE_STALE. The flag is set directly here, without touching the
	   marks of individual channels. */
	if (kind >= DR_DEVICE_KIND_COUNT || !dr_device_has_kind(d, kind) || d->stale[kind])
		return;
	d->stale[kind] = 1;
	dr_device_report_change(d, DR_DEVICE_CHANGE_STALE);
}

/* ---- Allocation ---- */

aud_error dr_device_channels_alloc(dr_device *d, const char **message)
{
	/* A repeated call keeps the existing tables, so channel pointers already handed out stay
	   valid. */
	if (d->channels)
		return AUD_SUCCESS;
	struct dr_device_channels *c = calloc(1, sizeof *c);
	if (!c)
		return AUD_ERR_NOMEMORY;
	/* The tables are attached to the device before they are filled, so dr_device_channels_free can
	   release whatever was built when a later allocation fails. */
	d->channels = c;
	if (message)
		*message = "Querying capabilities";
	if (d->tx_channels) {
		c->tx = calloc(d->tx_channels, sizeof *c->tx);
		if (!c->tx)
			return AUD_ERR_NOMEMORY;
		for (uint16_t i = 0; i < d->tx_channels; i++) {
			c->tx[i] = dr_txchannel_new(d, requery);
			if (!c->tx[i])
				return AUD_ERR_NOMEMORY;
			/* Ids start at 1 while the array starts at 0: with 64 channels, index 0 holds id 1 and
			   index 63 holds id 64. Id 0 is left free to mean none. */
			c->tx[i]->id = (uint16_t)(i + 1);
			/* The count grows only once its channel is stored. If creating the tenth channel
			   fails, it stands at 9 and the release loop never meets an empty entry. */
			c->tx_count = (uint16_t)(i + 1);
		}
		/* Label slots are created only for a device that has transmit channels. Otherwise the
		   table stays zeroed from calloc, and code here tests labels.labels or labels.size before
		   using it. */
		if (d->tx_labels) {
			aud_error e = dr_txlabel_table_new(&c->labels, d->state, d->tx_labels);
			if (e != AUD_SUCCESS)
				return e;
		}
	}
	if (d->rx_channels) {
		c->rx = calloc(d->rx_channels, sizeof *c->rx);
		if (!c->rx)
			return AUD_ERR_NOMEMORY;
		for (uint16_t i = 0; i < d->rx_channels; i++) {
			c->rx[i] = dr_rxchannel_new(d, requery);
			if (!c->rx[i])
				return AUD_ERR_NOMEMORY;
			c->rx[i]->id = (uint16_t)(i + 1);
			c->rx_count = (uint16_t)(i + 1);
		}
	}
	return AUD_SUCCESS;
}

/* Copes with a null device, missing tables and tables that were only partly built. Channel
   pointers and arrays obtained from the getters end here, and clearing d->channels lets a later
   allocation start afresh. */
void dr_device_channels_free(dr_device *d)
{
	struct dr_device_channels *c = d ? d->channels : NULL;
	if (!c)
		return;
	for (uint16_t i = 0; c->tx && i < c->tx_count; i++)
		dr_txchannel_delete(c->tx[i]);
	for (uint16_t i = 0; c->rx && i < c->rx_count; i++)
		dr_rxchannel_delete(c->rx[i]);
	free(c->tx);
	free(c->rx);
	dr_txlabel_table_free(&c->labels);
	free(c);
	d->channels = NULL;
}

/* ---- Getters ---- */

/* Why a channel list cannot be given yet, or AUD_SUCCESS. */
static aud_error channels_readable(const dr_device *device)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	return active(device) ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
}

aud_error dr_device_get_txchannels(const dr_device *device, uint16_t *count, dr_txchannel *const **channels)
{
	aud_error e = channels_readable(device);
	if (e != AUD_SUCCESS)
		return e;
	if (count)
		*count = device->channels->tx_count;
	/* This is the device's own array, not a copy: it lasts until the tables are freed, and it is
	   null with a count of 0 when the device has no transmit channels. */
	if (channels)
		*channels = device->channels->tx;
	return AUD_SUCCESS;
}

aud_error dr_device_get_rxchannels(const dr_device *device, uint16_t *count, dr_rxchannel *const **channels)
{
	aud_error e = channels_readable(device);
	if (e != AUD_SUCCESS)
		return e;
	if (count)
		*count = device->channels->rx_count;
	if (channels)
		*channels = device->channels->rx;
	return AUD_SUCCESS;
}

dr_txchannel *dr_device_txchannel_at(const dr_device *device, unsigned index)
{
	/* This lookup needs the tables but not the ACTIVE state, whereas the receive lookup by index
	   refuses until the device is ACTIVE. */
	if (!device || !device->channels || index >= device->channels->tx_count)
		return NULL;
	return device->channels->tx[index];
}

dr_txchannel *dr_device_txchannel_by_id(const dr_device *device, uint16_t id)
{
	/* Id 0 is answered before the subtraction, which would otherwise wrap to a huge index. */
	return id ? dr_device_txchannel_at(device, id - 1u) : NULL;
}

dr_rxchannel *dr_device_rxchannel_at(const dr_device *device, unsigned index)
{
	if (!active(device) || index >= device->channels->rx_count)
		return NULL;
	return device->channels->rx[index];
}

dr_rxchannel *dr_device_rxchannel_by_id(const dr_device *device, uint16_t id)
{
	/* Unlike the lookup by index, this works before the device is ACTIVE. Testing id against 0 and
	   rx_count keeps id - 1 inside the array. */
	if (!device || !device->channels || id == 0 || id > device->channels->rx_count)
		return NULL;
	return device->channels->rx[id - 1];
}

dr_txchannel *dr_device_find_txchannel(const dr_device *device, const char *name)
{
	if (!device || !device->channels || !name || !name[0])
		return NULL;
	struct dr_device_channels *c = device->channels;
	/* Channels are tried in id order, so the lowest id wins when several match. The label table is
	   passed only if it exists. */
	for (uint16_t i = 0; i < c->tx_count; i++)
		if (dr_txchannel_matches(c->tx[i], c->labels.labels ? &c->labels : NULL, name, 3))
			return c->tx[i];
	return NULL;
}

aud_error dr_device_get_txlabels(const dr_device *device, unsigned *count, dr_txlabel_info *items)
{
	if (!device || !count)
		return AUD_ERR_INVALIDPARAMETER;
	if (!device->channels || !device->channels->labels.labels) {
		*count = 0;
		return AUD_SUCCESS;
	}
	dr_txlabel_table *t = &device->channels->labels;
	/* On entry *count is the room in items, on return the number of slots in use, which may be
	   larger. With 5 labels and room for 2, two items are filled and 5 comes back; a null items
	   only counts. */
	unsigned room = items ? *count : 0, used = 0;
	for (uint16_t i = 0; i < t->size; i++) {
		const dr_txlabel *l = &t->labels[i];
		if (!l->channel)
			continue;
		if (used < room) {
			items[used].channel = l->channel;
			items[used].slot = l->slot;
			memcpy(items[used].name, l->name, sizeof items[used].name);
		}
		used++;
	}
	*count = used;
	return AUD_SUCCESS;
}

aud_error dr_device_get_txlabel(const dr_device *device, uint16_t id, dr_txlabel_info *info)
{
	if (!device || !info)
		return AUD_ERR_INVALIDPARAMETER;
	/* The size is 0 when no label slots were allocated, so this test also keeps the null labels
	   array from being indexed. */
	if (!device->channels || id == 0 || id > device->channels->labels.size)
		return AUD_ERR_RANGE;
	const dr_txlabel *l = &device->channels->labels.labels[id - 1];
	/* A slot without a channel is empty. That gives AUD_ERR_NOTFOUND, distinct from AUD_ERR_RANGE
	   for a slot the table does not have. */
	if (!l->channel)
		return AUD_ERR_NOTFOUND;
	info->channel = l->channel;
	info->slot = l->slot;
	memcpy(info->name, l->name, sizeof info->name);
	return AUD_SUCCESS;
}

aud_error dr_device_mark_txlabel_stale(dr_device *device, uint16_t id)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (!device->channels || id == 0 || id > device->channels->labels.size)
		return AUD_ERR_RANGE;
	/* Only this slot is marked. requery then flags the kind without marking other slots, so the
	   next update lists just the slots that need reading. */
	device->channels->labels.labels[id - 1].stale = 1;
	requery(device, DR_DEVICE_KIND_TXLABELS);
	return AUD_SUCCESS;
}

/* ---- Stale marks ---- */

int dr_device_channels_mark_stale(dr_device *d, unsigned kind)
{
	struct dr_device_channels *c = d ? d->channels : NULL;
	if (!c)
		return 0;
	/* Results are gathered with |=, which does not short-circuit, so the loops reach every channel
	   even after one has reported a change. Kinds not held in these tables, such as flows, give 0. */
	int changed = 0;
	if (kind == DR_DEVICE_KIND_TXCHANNELS) {
		for (uint16_t i = 0; i < c->tx_count; i++)
			changed |= dr_txchannel_mark_stale(c->tx[i], 0);
	} else if (kind == DR_DEVICE_KIND_RXCHANNELS) {
		for (uint16_t i = 0; i < c->rx_count; i++)
			changed |= dr_rxchannel_mark_stale(c->rx[i], 0);
	} else if (kind == DR_DEVICE_KIND_TXLABELS && c->labels.labels) {
		changed |= dr_txlabel_mark_all_stale(&c->labels);
	}
	return changed != 0;
}

/* The id of the first stale channel of one direction, 0 when none is. */
static uint16_t first_stale(const struct dr_device_channels *c, int tx)
{
	uint16_t count = tx ? c->tx_count : c->rx_count;
	for (uint16_t i = 0; i < count; i++)
		if (tx ? c->tx[i]->stale : c->rx[i]->stale)
			return (uint16_t)(i + 1);
	return 0;
}

/* Searches from slot `from` upwards, with 0 taken as 1, and gives 0 when no stale slot is left.
   The test of id itself ends the loop for a table of 65535 slots, where the 16-bit id wraps from
   65535 to 0. */
static uint16_t next_stale_label(const struct dr_device_channels *c, uint16_t from)
{
	for (uint16_t id = from ? from : 1; id && id <= c->labels.size; id++)
		if (c->labels.labels[id - 1].stale)
			return id;
	return 0;
}

/* ---- Queries ---- */

/* Writes the query of opcode into the request's packet and sends it. */
static aud_error send_range_query(dr_device *d, dr_request_id r, uint16_t opcode, uint16_t first)
{
	/* The packet belongs to the request and is overwritten for each page. Whatever is needed from
	   the previous query, such as the id read by asked_from, has to be taken before this runs. */
	dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	if (!p)
		return AUD_ERR_INVALIDPARAMETER;
	dgcp_header_init(p->message, dr_device_get_protocol_version(d), 0, opcode);
	if (!dgcp_ranges_init(p) || !dgcp_ranges_add(p, first, 0))
		return AUD_ERR_NOBUFS;
	return dr_devices_send_request(d->set, r, p, d->addresses);
}

/* Lists every stale label slot from `from` on, as many as one message
   holds; the rest waits for the next page. */
static aud_error send_label_query(dr_device *d, dr_request_id r, uint16_t from)
{
	struct dr_device_channels *c = d->channels;
	dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	if (!p)
		return AUD_ERR_INVALIDPARAMETER;
	dgcp_header_init(p->message, dr_device_get_protocol_version(d), 0, ARCP_OP_TXLABEL_QUERY);
	if (!dgcp_ranges_init(p))
		return AUD_ERR_NOBUFS;
	for (uint16_t id = next_stale_label(c, from); id; id = next_stale_label(c, (uint16_t)(id + 1))) {
		if (!dgcp_ranges_add_id(p, id))
			break;
		/* Needed for a table of 65535 slots: id + 1 would wrap to 0, which next_stale_label takes
		   as 1, and the list would begin again from the first stale slot. */
		if (id == c->labels.size)
			break;
	}
	return dr_devices_send_request(d->set, r, p, d->addresses);
}

static aud_error start_query(dr_device *d, dr_request_fn cb, dr_request_id *out,
                             aud_error (*send)(dr_device *, dr_request_id, uint16_t, uint16_t), uint16_t opcode,
                             uint16_t first)
{
	dr_request_id r = NULL;
	aud_error e = dr_devices_new_request(d->set, d, cb, &r);
	if (e != AUD_SUCCESS)
		return e;
	/* The plain code keeps the dispatcher from treating the answer as part of a batch. */
	dr_devices_set_request_code(d->set, r, DR_REQUEST_PLAIN);
	e = send(d, r, opcode, first);
	if (e != AUD_SUCCESS) {
		/* A query that could not be sent is withdrawn here, and the caller learns of the failure
		   from the return value. *out is written only on success, so no cancelled id gets out. */
		dr_devices_cancel_request(d->set, r);
		return e;
	}
	if (out)
		*out = r;
	return AUD_SUCCESS;
}

/* Gives send_label_query the signature that start_query expects. The opcode is dropped because the
   label query writes its own. */
static aud_error send_labels(dr_device *d, dr_request_id r, uint16_t opcode, uint16_t first)
{
	(void)opcode;
	return send_label_query(d, r, first);
}

aud_error dr_device_channels_update(dr_device *d, unsigned kind, dr_request_fn cb, dr_request_id *out)
{
	struct dr_device_channels *c = d->channels;
	uint16_t first = 0;
	/* For channels the marks on the single channels decide what is asked, whatever the kind's flag
	   says. Labels need both the kind's flag and a stale slot. */
	if (c && (kind == DR_DEVICE_KIND_TXCHANNELS || kind == DR_DEVICE_KIND_RXCHANNELS))
		first = first_stale(c, kind == DR_DEVICE_KIND_TXCHANNELS);
	else if (c && kind == DR_DEVICE_KIND_TXLABELS && d->stale[kind] && c->tx_count && c->labels.size)
		first = next_stale_label(c, 1);
	/* No stale id was found, or the kind has no query here, so the kind is cleared and success
	   returned without creating a request. The callback is then not tied to anything. */
	if (!first) {
		dr_device_clear_stale(d, kind);
		return AUD_SUCCESS;
	}
	if (kind == DR_DEVICE_KIND_TXLABELS)
		return start_query(d, cb, out, send_labels, ARCP_OP_TXLABEL_QUERY, first);
	return start_query(d, cb, out, send_range_query,
	                   kind == DR_DEVICE_KIND_TXCHANNELS ? ARCP_OP_TXCHANNEL_QUERY : ARCP_OP_RXCHANNEL_QUERY, first);
}

/* The first id the request's packet asked for. */
static uint16_t asked_from(dr_device *d, dr_request_id r)
{
	const dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	const uint8_t *e = p ? dgcp_ranges_get(p->message, 0) : NULL;
	if (!e)
		return 0;
	uint16_t f = dgcp_range_get_first(e);
	/* When the range has no first id, its last field supplies the id. A result of 0 means nothing
	   could be read, and any next id then counts as progress. */
	return f ? f : dgcp_range_get_last(e);
}

/* ---- Channel answers ---- */

static void handle_channels(dr_device *d, dr_request_id r, const uint8_t *msg, uint16_t status, int tx)
{
	/* Applies the answer's entries one by one, then does one of three things: asks for the next
	   page, goes on to the reference levels, or clears the kind and completes the request. In the
	   first two the request stays open, so its owner sees a single completion. */
	struct dr_device_channels *c = d->channels;
	uint16_t count = tx ? c->tx_count : c->rx_count;
	uint32_t change = tx ? DR_DEVICE_CHANGE_TXCHANNELS : DR_DEVICE_CHANGE_RXCHANNELS;
	unsigned kind = tx ? DR_DEVICE_KIND_TXCHANNELS : DR_DEVICE_KIND_RXCHANNELS;
	int changed = 0;
	aud_error err = AUD_SUCCESS;
	unsigned n = dgcp_list_get_count(msg);
	for (unsigned i = 0; i < n; i++) {
		const uint8_t *e = tx ? arcp_txchannel_get(msg, i) : arcp_rxchannel_get(msg, i);
		if (!e) {
			err = AUD_ERR_INVALIDDATA;
			break;
		}
		uint16_t id = tx ? arcp_txchannel_get_id(e) : arcp_rxchannel_get_id(e);
		/* The tables were sized from the reported channel counts, so an id beyond them means the
		   counts no longer hold. The device goes to the error state, as the id has no entry to
		   index. */
		if (id == 0 || id > count) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED,
			                    tx ? "TxChannelQuery: invalid ID" : "RxChannelQuery: invalid ID");
			err = DGCP_ERR_CAPABILITIES_CHANGED;
			break;
		}
		int ch = 0;
		err = tx ? dr_txchannel_apply_entry(c->tx[id - 1], e, msg, &ch)
		         : dr_rxchannel_apply_entry(c->rx[id - 1], e, msg, &ch);
		changed |= ch;
		if (err != AUD_SUCCESS)
			break;
	}
	/* Entries applied before a bad one keep their new contents, so their change is reported even
	   when the request is about to fail. */
	if (changed)
		dr_device_report_change(d, change);
	if (err != AUD_SUCCESS) {
		dr_devices_complete_request(d->set, r, err);
		return;
	}
	if ((status & 0x0FFF) == DGCP_STATUS_MORE) {
		/* For example, a query from id 1 that leaves 33 as the first stale channel continues from
		   33. If the next page leaves 33 stale again, 33 > 33 fails and no further page is asked
		   for. */
		uint16_t next = first_stale(c, tx);
		/* Only a page that moved on asks for the next one, so that a
		   device repeating itself cannot keep the query going. */
		if (next && next > asked_from(d, r)) {
			aud_error e = send_range_query(d, r, tx ? ARCP_OP_TXCHANNEL_QUERY : ARCP_OP_RXCHANNEL_QUERY, next);
			if (e != AUD_SUCCESS)
				dr_devices_complete_request(d->set, r, e);
			return;
		}
	}
	/* On a device with levels, a transmit channel read has a second step on the same request. The
	   kind stays stale until handle_levels has taken that answer. */
	if (tx && (d->caps_flags & ARCP_CAPS_LEVELS) && dgcp_header_get_opcode(msg) == ARCP_OP_TXCHANNEL_QUERY) {
		aud_error e = send_range_query(d, r, ARCP_OP_TXLEVEL_QUERY, 1);
		if (e != AUD_SUCCESS)
			dr_devices_complete_request(d->set, r, e);
		return;
	}
	dr_device_clear_stale(d, kind);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

static void handle_levels(dr_device *d, dr_request_id r, const uint8_t *msg)
{
	struct dr_device_channels *c = d->channels;
	int changed = 0;
	const uint8_t *e;
	for (unsigned i = 0; (e = arcp_level_get(msg, i)) != NULL; i++) {
		uint16_t first = 0, last = 0;
		if (!dgcp_range_expand(e, c->tx_count, &first, &last))
			continue;
		uint16_t level = arcp_level_get_level(e);
		/* The counter is wider than last, so with last at 65535 it reaches 65536 and the loop
		   ends, where a 16-bit counter would wrap. A range starting at 0 is skipped, since id - 1
		   would lie outside the array. */
		for (unsigned id = first; id >= 1 && id <= last; id++) {
			if (c->tx[id - 1]->reference_level != level) {
				c->tx[id - 1]->reference_level = level;
				changed = 1;
			}
		}
	}
	if (changed)
		dr_device_report_change(d, DR_DEVICE_CHANGE_TXCHANNELS);
	dr_device_clear_stale(d, DR_DEVICE_KIND_TXCHANNELS);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

static void handle_channel_flags(dr_device *d, dr_request_id r, uint16_t opcode)
{
	struct dr_device_channels *c = d->channels;
	/* The changed channels are taken from the request's own packet, not from the answer, so that
	   packet must still hold the ranges that were sent. */
	const dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	/* The opcode gives both the bit and the direction. ARCP_OP_TXCHANNEL_FLAG4_CLEAR, for
	   instance, yields flag 4 and set 0, turning flags of 6 into 2. */
	uint16_t flag = (opcode == ARCP_OP_TXCHANNEL_FLAG2_SET || opcode == ARCP_OP_TXCHANNEL_FLAG2_CLEAR) ? 2 : 4;
	int set = opcode == ARCP_OP_TXCHANNEL_FLAG2_SET || opcode == ARCP_OP_TXCHANNEL_FLAG4_SET;
	const uint8_t *e;
	for (unsigned i = 0; p && (e = dgcp_ranges_get(p->message, i)) != NULL; i++) {
		uint16_t first = 0, last = 0;
		if (!dgcp_range_expand(e, c->tx_count, &first, &last))
			continue;
		for (unsigned id = first; id >= 1 && id <= last; id++) {
			if (set)
				c->tx[id - 1]->flags |= flag;
			else
				c->tx[id - 1]->flags &= (uint16_t)~flag;
		}
	}
	dr_device_report_change(d, DR_DEVICE_CHANGE_TXCHANNELS);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

/* ---- Label answers ---- */

/* Answer record k, its slot checked against the table; null past the end,
   *bad when its slot lies outside the table. */
static const uint8_t *label_record(dr_device *d, const uint8_t *msg, unsigned k, int *bad)
{
	if (k >= dgcp_list_get_count(msg))
		return NULL;
	const uint8_t *e = arcp_txlabel_get(msg, k);
	/* An unreadable record counts as bad too. Since the end of the list and a bad record both
	   return null, *bad is what tells the caller which it was. */
	if (!e || arcp_txlabel_get_slot(e) == 0 || arcp_txlabel_get_slot(e) > d->channels->labels.size) {
		*bad = 1;
		return NULL;
	}
	return e;
}

/* Walks the requested slots and the answer's records side by side, so a requested slot without a
   record is taken as empty. If 3, 4 and 5 were asked and records come for 3 and 5, slot 4 is
   emptied. If only 3 came and more is to follow, 4 and 5 are left for the next page. This relies
   on records arriving in the order of the request. */
static void handle_labels(dr_device *d, dr_request_id r, const uint8_t *msg, uint16_t status)
{
	struct dr_device_channels *c = d->channels;
	dr_txlabel_table *t = &c->labels;
	const dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	int more = (status & 0x0FFF) == DGCP_STATUS_MORE;
	int bad = 0, changed = 0;
	unsigned k = 0;
	const uint8_t *cur = t->labels ? label_record(d, msg, k, &bad) : NULL;
	uint16_t last_handled = 0;
	const uint8_t *range;
	for (unsigned i = 0; !bad && t->labels && p && (range = dgcp_ranges_get(p->message, i)) != NULL; i++) {
		uint16_t first = 0, last = 0;
		if (!dgcp_range_expand(range, t->size, &first, &last))
			continue;
		for (unsigned id = first; id >= 1 && id <= last && !bad; id++) {
			/* A page that goes on later leaves the rest of the request
			   for the next page. */
			if (more && !cur)
				break;
			int ch = 0;
			if (cur && arcp_txlabel_get_slot(cur) == id) {
				char name[DGCP_NAME_SIZE];
				/* A record that names an unknown channel or has an unreadable name empties its
				   slot, and the rest of the answer is still applied. */
				dr_txchannel *channel = dr_device_txchannel_by_id(d, arcp_txlabel_get_channel(cur));
				if (!channel || arcp_txlabel_get_name(msg, cur, name) != AUD_SUCCESS)
					dr_txlabel_set(t, (uint16_t)id, NULL, NULL, 0, &ch);
				else
					dr_txlabel_set(t, (uint16_t)id, channel, name, 0, &ch);
				/* Moves on only after a match, so a record for a later slot waits until the walk
				   reaches it. A bad record found here ends both loops after the current slot has
				   been counted. */
				cur = label_record(d, msg, ++k, &bad);
			} else {
				dr_txlabel_set(t, (uint16_t)id, NULL, NULL, 0, &ch);
			}
			changed |= ch;
			last_handled = (uint16_t)id;
		}
	}
	if (bad) {
		if (changed)
			dr_device_report_change(d, DR_DEVICE_CHANGE_TXLABELS);
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED,
		                    "TxLabelQuery: invalid ID in response");
		dr_devices_complete_request(d->set, r, DGCP_ERR_CAPABILITIES_CHANGED);
		return;
	}
	/* Another page is requested only if this one handled a slot and stale ones remain. A page that
	   moved nothing leaves last_handled at 0 and ends the query instead of repeating it. */
	if (more && last_handled && next_stale_label(c, last_handled)) {
		if (changed)
			dr_device_report_change(d, DR_DEVICE_CHANGE_TXLABELS);
		aud_error e = send_label_query(d, r, last_handled);
		if (e != AUD_SUCCESS)
			dr_devices_complete_request(d->set, r, e);
		return;
	}
	dr_device_clear_stale(d, DR_DEVICE_KIND_TXLABELS);
	/* The final page reports the labels even when no slot changed, while earlier pages report only
	   real changes. */
	dr_device_report_change(d, DR_DEVICE_CHANGE_TXLABELS);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

/* A single label change (not a batch): the answer names the slot that now
   holds the label. */
static void handle_label_change(dr_device *d, dr_request_id r, const uint8_t *msg)
{
	struct dr_device_channels *c = d->channels;
	dr_txlabel_table *t = &c->labels;
	const dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	/* The answer gives only a slot, so the channel and name that were asked for are read back from
	   the request's packet. */
	const uint8_t *q = p ? arcp_txlabel_get(p->message, 0) : NULL;
	/* Failure is the starting value: any check below that does not hold leaves it in place, and
	   the request completes with it. */
	aud_error result = AUD_ERR_INVALIDDATA;
	if (q && t->labels) {
		uint16_t slot = arcp_txlabel_get_slot(q), chan = arcp_txlabel_get_channel(q);
		char name[DGCP_NAME_SIZE] = "";
		int has_label = dgcp_get16(q + 4) && arcp_txlabel_get_name(p->message, q, name) == AUD_SUCCESS;
		if (has_label) {
			uint16_t answered = 0;
			dr_txchannel *channel = dr_device_txchannel_by_id(d, chan);
			/* The answer must hold exactly one record, with a slot inside the table. If the
			   request named a slot, it must be the same one; a request with slot 0 accepts the
			   slot the device chose. */
			if (dgcp_list_get_count(msg) == 1 && arcp_txlabel_answer_slot(msg, &answered) == AUD_SUCCESS &&
			    answered <= t->size && (slot == 0 || slot == answered) && channel) {
				/* A name stays in one slot only, compared without regard to case. If a label held
				   in slot 2 is now answered in slot 5, slot 2 is cleared before 5 is set. */
				for (uint16_t i = 0; i < t->size; i++)
					if (i + 1 != answered && t->labels[i].channel && aud_strcasecmp(t->labels[i].name, name) == 0)
						dr_txlabel_clear(t, (uint16_t)(i + 1));
				int ch = 0;
				result = dr_txlabel_set(t, answered, channel, name, 0, &ch);
				if (ch)
					dr_device_report_change(d, DR_DEVICE_CHANGE_TXLABELS);
			}
		} else if (chan == 0 && slot && slot <= t->size) {
			dr_txlabel_clear(t, slot);
			dr_device_report_change(d, DR_DEVICE_CHANGE_TXLABELS);
			result = AUD_SUCCESS;
		}
	}
	if (result == AUD_ERR_INVALIDDATA)
		dr_device_report_change(d, DR_DEVICE_CHANGE_TXLABELS);
	dr_devices_complete_request(d->set, r, result);
}

/* ---- Batches ---- */

typedef struct batch_kind {
	/* Stored on the request when the batch starts; batch_of uses it to find this description again
	   when an answer arrives. */
	uint32_t code;
	uint16_t opcode;
	/* The most items one message may carry. fill_batch passes the count on as a uint8_t, so this
	   must not exceed 255. */
	uint16_t per_message;
	/* Marked stale when the last message has been answered, so that the results are read back from
	   the device. */
	unsigned stale_kind;
} batch_kind;

/* The helpers below tell the kinds apart by the address of these objects, so a copy of one would
   not be recognised. */
static const batch_kind kind_rxlabel = {DR_REQUEST_BATCH_RXLABEL, ARCP_OP_RXCHANNEL_RENAME, ARCP_BATCH_MAX,
                                        DR_DEVICE_KIND_RXCHANNELS};
static const batch_kind kind_subscribe = {DR_REQUEST_BATCH_SUBSCRIBE, ARCP_OP_RXCHANNEL_SUBSCRIBE, 16,
                                          DR_DEVICE_KIND_RXCHANNELS};
static const batch_kind kind_txlabel = {DR_REQUEST_BATCH_TXLABEL, ARCP_OP_TXLABEL_SET, ARCP_TXLABEL_BATCH_MAX,
                                        DR_DEVICE_KIND_TXLABELS};
static const batch_kind kind_txflow = {DR_REQUEST_BATCH_TXFLOW, ARCP_OP_TXFLOW_CREATE, ARCP_BATCH_MAX,
                                       DR_DEVICE_KIND_TXFLOWS};

static const batch_kind *batch_of(uint32_t code)
{
	switch (code) {
	case DR_REQUEST_BATCH_RXLABEL:
		return &kind_rxlabel;
	case DR_REQUEST_BATCH_SUBSCRIBE:
		return &kind_subscribe;
	case DR_REQUEST_BATCH_TXLABEL:
		return &kind_txlabel;
	case DR_REQUEST_BATCH_TXFLOW:
		return &kind_txflow;
	default:
		return NULL;
	}
}

/* A name field of an item: terminated inside its 32 bytes. */
static int field_ok(const char *s)
{
	/* This has to pass before a field is read as a string, because the name checks would otherwise
	   run past a field without a terminator. */
	return memchr(s, 0, DGCP_NAME_SIZE) != NULL;
}

static int empty(const char *s)
{
	return s[0] == 0;
}

/* Runs over the whole batch before a request is created, so one wrong item rejects the batch with
   nothing sent. */
static aud_error check_items(const batch_kind *k, uint16_t count, const void *items)
{
	for (uint16_t i = 0; i < count; i++) {
		if (k == &kind_rxlabel) {
			const dr_batch_rxlabel *it = (const dr_batch_rxlabel *)items + i;
			if (it->rx_channel == 0 || !field_ok(it->name) || (!empty(it->name) && !dgcp_name_is_valid(it->name)))
				return AUD_ERR_INVALIDDATA;
		} else if (k == &kind_subscribe) {
			const dr_batch_subscription *it = (const dr_batch_subscription *)items + i;
			if (it->rx_channel == 0 || !field_ok(it->tx_channel) || !field_ok(it->tx_device))
				return AUD_ERR_INVALIDPARAMETER;
			/* Channel and device go together: both empty means unsubscribe, both given means
			   subscribe, and one without the other is refused. The device may also be a name that
			   dgcp_name_is_local accepts. */
			if (!empty(it->tx_channel)) {
				if (empty(it->tx_device) || !dgcp_name_is_valid(it->tx_channel) ||
				    !(dgcp_name_is_valid(it->tx_device) || dgcp_name_is_local(it->tx_device)))
					return AUD_ERR_INVALIDPARAMETER;
			} else if (!empty(it->tx_device)) {
				return AUD_ERR_INVALIDPARAMETER;
			}
		} else if (k == &kind_txlabel) {
			const dr_batch_txlabel *it = (const dr_batch_txlabel *)items + i;
			if (!field_ok(it->label) || (it->tx_channel == 0 && empty(it->label)) ||
			    (!empty(it->label) && !dgcp_name_is_valid(it->label)))
				return AUD_ERR_INVALIDPARAMETER;
		} else {
			const dr_batch_txflow *it = (const dr_batch_txflow *)items + i;
			/* The upper limit matters later, when add_item reads count entries from the item's
			   channels array. */
			if ((it->flow == 0 && it->count == 0) || it->count > DR_BATCH_TXFLOW_CHANNELS)
				return AUD_ERR_INVALIDPARAMETER;
		}
	}
	return AUD_SUCCESS;
}

/* Item i of the batch into the message; 0 when it does not fit. */
static int add_item(const batch_kind *k, dgcp_buffer *p, const void *items, unsigned i)
{
	if (k == &kind_rxlabel) {
		const dr_batch_rxlabel *it = (const dr_batch_rxlabel *)items + i;
		return arcp_list_add_id_text(p, it->rx_channel, empty(it->name) ? NULL : it->name) != NULL;
	}
	if (k == &kind_subscribe) {
		const dr_batch_subscription *it = (const dr_batch_subscription *)items + i;
		return arcp_subscription_add(p, it->rx_channel, it->tx_channel, it->tx_device) != NULL;
	}
	if (k == &kind_txlabel) {
		const dr_batch_txlabel *it = (const dr_batch_txlabel *)items + i;
		return arcp_txlabel_add(p, it->slot, it->tx_channel, it->label) != NULL;
	}
	const dr_batch_txflow *it = (const dr_batch_txflow *)items + i;
	uint8_t *rec = arcp_txflow_build(p, it->flow, NULL, 0, it->count);
	if (!rec)
		return 0;
	for (unsigned s = 0; s < it->count; s++)
		arcp_txflow_build_set_slot(rec, s, it->channels[s]);
	return 1;
}

static void mark_batch(dr_device *d, const batch_kind *k, const void *items, unsigned from, unsigned n)
{
	/* A batch may also run on a device that is only RESOLVED; there is then nothing to mark. */
	if (d->state != DR_DEVICE_STATE_ACTIVE || !d->channels)
		return;
	if (k == &kind_rxlabel) {
		if (d->rx_channels)
			dr_device_mark_stale(d, DR_DEVICE_KIND_RXCHANNELS);
	} else if (k == &kind_txlabel) {
		if (d->tx_channels)
			dr_device_mark_stale(d, DR_DEVICE_KIND_TXLABELS);
	} else if (k == &kind_txflow) {
		if (d->tx_channels)
			dr_device_mark_stale(d, DR_DEVICE_KIND_TXFLOWS);
	} else if (d->rx_channels) {
		/* Subscriptions mark just the channels named in this message, for example items 16 to 31
		   when from is 16 and n is 16. The other kinds of batch mark their whole kind. */
		for (unsigned i = from; i < from + n; i++) {
			dr_rxchannel *c = dr_device_rxchannel_by_id(d, ((const dr_batch_subscription *)items)[i].rx_channel);
			if (c)
				dr_rxchannel_mark_stale(c, 0);
		}
		if (from == 0)
			requery(d, DR_DEVICE_KIND_RXCHANNELS);
	}
}

/* The next message of the batch, in the request's packet. */
static aud_error fill_batch(dr_device *d, dr_request_id r, const batch_kind *k)
{
	dr_batch_data *b = dr_devices_get_batch_data(d->set, r);
	dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	if (!b || !p || b->done >= b->total)
		return AUD_ERR_INVALIDPARAMETER;
	/* A subscription batch of 40 items goes out as 16, 16 and 8, provided the items fit, with one
	   call for each message. */
	unsigned n = b->total - b->done;
	if (n > k->per_message)
		n = k->per_message;
	dgcp_header_init(p->message, dr_device_get_protocol_version(d), 0, k->opcode);
	uint16_t ok;
	if (k == &kind_subscribe)
		ok = arcp_subscriptions_init(p, (uint8_t)n);
	else
		ok = dgcp_list_init(p, (uint8_t)n,
		                    k == &kind_rxlabel ? 4 : k == &kind_txlabel ? ARCP_TXLABEL_ENTRY : 2);
	if (!ok)
		return AUD_ERR_NOBUFS;
	/* Items that would outgrow the message go in the next one. */
	unsigned added = 0;
	while (added < n && add_item(k, p, b->items, b->done + added))
		added++;
	/* An item too large for an empty message would never fit in a later one either, so the batch
	   fails here instead of sending messages without progress. */
	if (added == 0)
		return AUD_ERR_NOBUFS;
	/* Must come before done is advanced, since done is still the index of this message's first
	   item. */
	mark_batch(d, k, b->items, b->done, added);
	b->done = (uint16_t)(b->done + added);
	return AUD_SUCCESS;
}

static int all_unsubscribe(uint16_t count, const dr_batch_subscription *items)
{
	for (uint16_t i = 0; i < count; i++)
		if (!empty(items[i].tx_channel) || !empty(items[i].tx_device))
			return 0;
	return 1;
}

/* Checks the state and the items, creates the request and sends the first message; continue_batch
   sends the others as answers come in. *out is cleared early and set only once the send has
   succeeded. */
static aud_error start_batch(dr_device *d, dr_request_fn cb, dr_request_id *out, uint16_t count, const void *items,
                             const batch_kind *k, const char *what)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	if (out)
		*out = NULL;
	/* RESOLVED is enough, so a batch can be sent before the capabilities are known. The callback
	   and out are required here, and a missing one is reported as a wrong state. */
	if ((d->state != DR_DEVICE_STATE_RESOLVED && d->state != DR_DEVICE_STATE_ACTIVE) || !cb || !out)
		return AUD_ERR_INVALIDSTATE;
	if (count == 0 || !items)
		return AUD_ERR_INVALIDPARAMETER;
	aud_error e = check_items(k, count, items);
	if (e != AUD_SUCCESS)
		return e;
	aud_log(logger_of(d), AUD_LOG_DEBUG, what, dr_device_get_name(d), (int)count);
	dr_request_id r = NULL;
	e = dr_devices_new_request(d->set, d, cb, &r);
	if (e != AUD_SUCCESS)
		return e;
	dr_batch_data *b = dr_devices_get_batch_data(d->set, r);
	dgcp_buffer *p = dr_devices_get_request_packet(d->set, r);
	if (!b || !p) {
		dr_devices_cancel_request(d->set, r);
		return AUD_ERR_INVALIDPARAMETER;
	}
	b->total = count;
	b->done = 0;
	/* The items are not copied. The caller's array must stay valid and unchanged until the batch
	   ends, because later messages are built from it as answers arrive. */
	b->items = (void *)(uintptr_t)items;
	dr_devices_set_request_code(d->set, r, k->code);
	if (k == &kind_subscribe && all_unsubscribe(count, items)) {
		/* One unsubscribe message for every channel; it is not continued. */
		const dr_batch_subscription *it = items;
		dgcp_header_init(p->message, dr_device_get_protocol_version(d), 0, ARCP_OP_RXCHANNEL_UNSUBSCRIBE);
		e = dgcp_ranges_init(p) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
		for (uint16_t i = 0; i < count && e == AUD_SUCCESS; i++) {
			if (!dgcp_ranges_add_id(p, it[i].rx_channel))
				break;
			/* done follows the ids actually written, so the marking below covers exactly the
			   channels named in the message. */
			b->done = (uint16_t)(i + 1);
		}
		if (e == AUD_SUCCESS && d->state == DR_DEVICE_STATE_ACTIVE && d->rx_channels) {
			for (uint16_t i = 0; i < b->done; i++) {
				dr_rxchannel *c = dr_device_rxchannel_by_id(d, it[i].rx_channel);
				if (c)
					dr_rxchannel_mark_stale(c, 0);
			}
			requery(d, DR_DEVICE_KIND_RXFLOWS);
			requery(d, DR_DEVICE_KIND_RXCHANNELS);
		}
		/* Replaces the batch code set above, so the answer is not taken as a cue to send another
		   message. */
		dr_devices_set_request_code(d->set, r, DR_REQUEST_PLAIN);
	} else {
		e = fill_batch(d, r, k);
	}
	if (e == AUD_SUCCESS)
		e = dr_devices_send_request(d->set, r, p, d->addresses);
	/* The caller gets the error directly and the request is withdrawn. Stale marks made while the
	   message was built stay set. */
	if (e != AUD_SUCCESS) {
		dr_devices_cancel_request(d->set, r);
		return e;
	}
	*out = r;
	return AUD_SUCCESS;
}

aud_error dr_device_batch_rxlabel(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t count,
                                  const dr_batch_rxlabel *items)
{
	return start_batch(device, callback, out, count, items, &kind_rxlabel, "%s: batch labelling (%d items)\n");
}

aud_error dr_device_batch_subscribe(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t count,
                                    const dr_batch_subscription *items)
{
	return start_batch(device, callback, out, count, items, &kind_subscribe, "%s: batch subscribing (%d items)\n");
}

aud_error dr_device_batch_txlabel(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t count,
                                  const dr_batch_txlabel *items)
{
	return start_batch(device, callback, out, count, items, &kind_txlabel, "%s: batch labelling (%d items)\n");
}

aud_error dr_device_batch_txflow(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t count,
                                 const dr_batch_txflow *items)
{
	return start_batch(device, callback, out, count, items, &kind_txflow, "%s: batch flows (%d items)\n");
}

static void continue_batch(dr_device *d, dr_request_id r, const batch_kind *k)
{
	dr_batch_data *b = dr_devices_get_batch_data(d->set, r);
	/* done counts items already sent, so reaching total when an answer arrives means the last
	   message was answered. The answer's contents are not applied; the kind is marked stale so
	   that a later update reads the outcome. */
	if (!b || b->done >= b->total) {
		if (d->state == DR_DEVICE_STATE_ACTIVE)
			dr_device_mark_stale(d, k->stale_kind);
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		return;
	}
	aud_error e = fill_batch(d, r, k);
	if (e == AUD_SUCCESS)
		e = dr_devices_send_request(d->set, r, dr_devices_get_request_packet(d->set, r), d->addresses);
	if (e != AUD_SUCCESS)
		dr_devices_complete_request(d->set, r, e);
}

/* ---- Dispatch ---- */

int dr_device_channels_handle(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status,
                              int ok)
{
	(void)length;
	if (!ok)
		return 0;
	uint16_t opcode = dgcp_header_get_opcode(msg);
	uint32_t code = 0;
	dr_devices_get_request_code(d->set, r, &code);
	const batch_kind *k = batch_of(code);
	/* Batches are tested before the tables because they may run without them, and before the
	   opcode switch because ARCP_OP_TXLABEL_SET also serves single label changes, which need
	   handle_label_change. */
	if (k && k->opcode == opcode) {
		continue_batch(d, r, k);
		return 1;
	}
	if (!d->channels) {
		switch (opcode) {
		case ARCP_OP_TXCHANNEL_QUERY:
		case ARCP_OP_RXCHANNEL_QUERY:
		case ARCP_OP_TXLABEL_QUERY:
		case ARCP_OP_TXLABEL_SET:
		case ARCP_OP_TXLEVEL_QUERY:
		case ARCP_OP_TXLEVEL_SET:
			/* Tables come with the capabilities: nothing to fill. */
			dr_devices_complete_request(d->set, r, AUD_ERR_INVALIDSTATE);
			return 1;
		default:
			return 0;
		}
	}
	switch (opcode) {
	case ARCP_OP_TXCHANNEL_QUERY:
		handle_channels(d, r, msg, status, 1);
		return 1;
	case ARCP_OP_RXCHANNEL_QUERY:
		handle_channels(d, r, msg, status, 0);
		return 1;
	/* Query and set answers share one handler, which takes the levels from the records of the
	   answer itself. */
	case ARCP_OP_TXLEVEL_QUERY:
	case ARCP_OP_TXLEVEL_SET:
		handle_levels(d, r, msg);
		return 1;
	case ARCP_OP_TXCHANNEL_FLAG2_SET:
	case ARCP_OP_TXCHANNEL_FLAG2_CLEAR:
	case ARCP_OP_TXCHANNEL_FLAG4_SET:
	case ARCP_OP_TXCHANNEL_FLAG4_CLEAR:
		handle_channel_flags(d, r, opcode);
		return 1;
	case ARCP_OP_TXLABEL_QUERY:
		handle_labels(d, r, msg, status);
		return 1;
	case ARCP_OP_TXLABEL_SET:
		handle_label_change(d, r, msg);
		return 1;
	/* Returning 0 tells the caller that the answer was not handled here and its request is still
	   open. A return of 1 means the request was completed or carried on. */
	default:
		return 0;
	}
}
