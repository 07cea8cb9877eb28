/* Channel, label and flow template records of a routing device. */
#include "dr_records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- Channel sets ---- */

unsigned aud_popcount(const uint8_t *data, size_t bytes)
{
	/* b & (b - 1) drops the lowest set bit, so the inner loop runs once per set bit rather than
	   eight times per byte: 0x29 goes to 0x28, 0x20, 0 and adds three. */
	unsigned n = 0;
	for (size_t i = 0; i < bytes; i++)
		for (uint8_t b = data[i]; b; b &= (uint8_t)(b - 1))
			n++;
	return n;
}

/* A buffer passed in is zeroed and borrowed; with none, one is allocated and marked as owned. Zero
   bytes without a buffer is valid and gives a set of capacity 0 with NULL data. The old contents
   of the struct are overwritten unread, so a set that owns storage must be released first. */
aud_error aud_bitset_init(aud_bitset *set, uint16_t bytes, uint8_t *buffer)
{
	memset(set, 0, sizeof *set);
	if (bytes && !buffer) {
		buffer = calloc(1, bytes);
		if (!buffer)
			return AUD_ERR_NOMEMORY;
		set->owned = 1;
	} else if (buffer) {
		memset(buffer, 0, bytes);
	}
	set->data = buffer;
	set->size = bytes;
	/* The capacity field has 16 bits. 8192 bytes hold 65536 bits, which would wrap to 0, so the
	   value is capped at 65535. */
	set->capacity = (uint16_t)(bytes * 8u > 0xFFFF ? 0xFFFF : bytes * 8u);
	return AUD_SUCCESS;
}

aud_bitset *aud_bitset_alloc(uint16_t bits)
{
	aud_bitset *set = malloc(sizeof *set);
	if (!set)
		return NULL;
	/* The bit count is rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2 bytes. */
	if (aud_bitset_init(set, (uint16_t)((bits + 7u) / 8u), NULL) != AUD_SUCCESS) {
		free(set);
		return NULL;
	}
	/* The init call set the capacity to all bits of the buffer, 16 in the case of 12 requested
	   bits. Narrowing it here keeps the spare bits out of reach of test, set and clear. */
	set->capacity = bits;
	return set;
}

void aud_bitset_release(aud_bitset *set)
{
	/* A borrowed buffer stays with its caller. Zeroing the struct afterwards drops the owned mark
	   too, so a second release frees nothing. */
	if (set->owned)
		free(set->data);
	memset(set, 0, sizeof *set);
}

void aud_bitset_free(aud_bitset *set)
{
	if (!set)
		return;
	aud_bitset_release(set);
	free(set);
}

/* Members are numbered from 1, so k = 10 is byte 1, bit 1. Zero and anything above the capacity
   count as absent, and that check also keeps a set with capacity 0 from touching its NULL data. */
int aud_bitset_test(const aud_bitset *set, unsigned k)
{
	if (k == 0 || k > set->capacity)
		return 0;
	return (set->data[(k - 1) / 8] >> ((k - 1) % 8)) & 1;
}

/* The result tells whether k is in range, not whether the set changed. The count moves only when
   the bit really flips, so setting a member twice keeps it right. */
int aud_bitset_set(aud_bitset *set, unsigned k)
{
	if (k == 0 || k > set->capacity)
		return 0;
	if (!aud_bitset_test(set, k)) {
		set->data[(k - 1) / 8] |= (uint8_t)(1u << ((k - 1) % 8));
		set->count++;
	}
	return 1;
}

/* Like setting, this returns 1 for a number in range even if it was already absent, and lowers the
   count only on a real change. */
int aud_bitset_clear(aud_bitset *set, unsigned k)
{
	if (k == 0 || k > set->capacity)
		return 0;
	if (aud_bitset_test(set, k)) {
		set->data[(k - 1) / 8] &= (uint8_t)~(1u << ((k - 1) % 8));
		set->count--;
	}
	return 1;
}

/* Both ends are inclusive. A first of 0 is raised to 1, and a last beyond the capacity is cut off
   there; a first above last does nothing. */
void aud_bitset_set_range(aud_bitset *set, unsigned first, unsigned last)
{
	for (unsigned k = first ? first : 1; k <= last && k <= set->capacity; k++)
		aud_bitset_set(set, k);
}

void aud_bitset_clear_range(aud_bitset *set, unsigned first, unsigned last)
{
	for (unsigned k = first ? first : 1; k <= last && k <= set->capacity; k++)
		aud_bitset_clear(set, k);
}

void aud_bitset_clear_all(aud_bitset *set)
{
	if (set->data)
		memset(set->data, 0, set->size);
	set->count = 0;
}

/* Needed after whole-byte operations, which bypass the counting in set and clear. It counts every
   bit of every byte, so bits beyond the capacity must be zero before it runs. */
static void recount(aud_bitset *set)
{
	set->count = (uint16_t)(set->data ? aud_popcount(set->data, set->size) : 0);
}

/* Only sets of the same size and capacity can be copied; otherwise 0 is returned and dst is left
   as it was. Ownership of the buffers does not move. */
int aud_bitset_copy(aud_bitset *dst, const aud_bitset *src)
{
	if (dst->size != src->size || dst->capacity != src->capacity)
		return 0;
	if (src->size)
		memcpy(dst->data, src->data, src->size);
	dst->count = src->count;
	return 1;
}

/* The bytes are compared whole, including spare bits above the capacity in the last byte. Two sets
   with the same members compare equal only because those bits are kept at zero. */
int aud_bitset_equal(const aud_bitset *a, const aud_bitset *b)
{
	if (a->capacity != b->capacity || a->size != b->size)
		return 0;
	return a->size == 0 || memcmp(a->data, b->data, a->size) == 0;
}

/* op 0 is union, 1 intersection and 2 difference. Only the bytes both sets have are combined; with
   a shorter src the remaining bytes of dst keep their value under every op. */
static void combine(aud_bitset *dst, const aud_bitset *src, int op)
{
	uint16_t n = dst->size < src->size ? dst->size : src->size;
	for (uint16_t i = 0; i < n; i++)
		dst->data[i] = op == 0 ? (uint8_t)(dst->data[i] | src->data[i])
		               : op == 1 ? (uint8_t)(dst->data[i] & src->data[i])
		                         : (uint8_t)(dst->data[i] & ~src->data[i]);
	/* Only the union can bring in new bits, so the other two operations need no mask. For a
	   capacity of 12 the mask is (1 << 4) - 1 = 0x0F. */
	if (op == 0 && n && dst->capacity % 8) /* keep bits beyond the capacity clear */
		dst->data[dst->size - 1] &= (uint8_t)((1u << (dst->capacity % 8)) - 1);
	recount(dst);
}

void aud_bitset_or(aud_bitset *dst, const aud_bitset *src) { combine(dst, src, 0); }
void aud_bitset_and(aud_bitset *dst, const aud_bitset *src) { combine(dst, src, 1); }
void aud_bitset_and_not(aud_bitset *dst, const aud_bitset *src) { combine(dst, src, 2); }

/* Replaces the contents and returns how many source bytes were not used: with capacity 12 and 5
   bytes given, 2 are read and 3 is returned. A short source leaves the remaining members clear.
   With capacity 0 the result is 0 whatever the length. */
size_t aud_bitset_load(aud_bitset *set, const uint8_t *src, size_t bytes)
{
	aud_bitset_clear_all(set);
	if (set->capacity == 0 || !src || bytes == 0)
		return 0;
	size_t need = (set->capacity + 7u) / 8u;
	size_t n = bytes < need ? bytes : need;
	memcpy(set->data, src, n);
	/* Spare bits can only arrive with the last byte, so a source that ends earlier needs no mask.
	   It has to happen before the recount, which would otherwise include them. */
	if (n == need && set->capacity % 8)
		set->data[need - 1] &= (uint8_t)((1u << (set->capacity % 8)) - 1);
	recount(set);
	return bytes - n;
}

/* Goes through arcp_bitmap_test bit by bit instead of copying bytes, so the bit order of the
   message words need not match that of the set. Numbers above the capacity are dropped, and NULL
   words leave the set empty. */
void aud_bitset_load_words(aud_bitset *set, const uint8_t *words, uint16_t word_count)
{
	aud_bitset_clear_all(set);
	if (!words)
		return;
	unsigned bits = (unsigned)word_count * 16u;
	for (unsigned k = 1; k <= bits && k <= set->capacity; k++)
		if (arcp_bitmap_test(words, word_count, k))
			aud_bitset_set(set, k);
}

/* The search starts strictly after k, so passing 0 finds the first member and passing each result
   back walks the set. Zero can mark the end because no member has that number. */
unsigned aud_bitset_next(const aud_bitset *set, unsigned k)
{
	for (unsigned i = k + 1; i <= set->capacity; i++)
		if (aud_bitset_test(set, i))
			return i;
	return 0;
}

/* With members 3, 4 and 5, a k of 3 or 4 gives 5. A k that is not a member gives 0. */
unsigned aud_bitset_run_end(const aud_bitset *set, unsigned k)
{
	if (!aud_bitset_test(set, k))
		return 0;
	while (k < set->capacity && aud_bitset_test(set, k + 1))
		k++;
	return k;
}

/* Iterates over runs of neighbouring members. The caller sets *last to 0 before the first call and
   passes both values back unchanged: members 2, 3 and 7 give 2-3, then 7-7, then a return of 0
   with the outputs untouched. */
int aud_bitset_next_run(const aud_bitset *set, unsigned *first, unsigned *last)
{
	unsigned start = aud_bitset_next(set, *last);
	if (!start)
		return 0;
	*first = start;
	*last = aud_bitset_run_end(set, start);
	return 1;
}

unsigned aud_bitset_nth(const aud_bitset *set, unsigned n)
{
	/* n counts from zero and drops only at members, because && skips the decrement elsewhere. With
	   members 2, 3 and 7, n = 1 gives 3, and n = 3 runs off the end and gives 0. */
	for (unsigned k = 1; k <= set->capacity; k++)
		if (aud_bitset_test(set, k) && n-- == 0)
			return k;
	return 0;
}

/* ---- Names ---- */

static int copy_if_different(char *dst, const char *src)
{
	/* The comparison respects case, so a name that changes only in letter case is stored and
	   reported as a change. Both buffers must be terminated; longer text is cut to fit
	   DGCP_NAME_SIZE. */
	if (strcmp(dst, src) == 0)
		return 0;
	snprintf(dst, DGCP_NAME_SIZE, "%s", src);
	return 1;
}

/* ---- Transmit channels ---- */

/* A channel turns stale once; that first time its owner may be asked to query
   the channels of that direction again. */
static int mark_stale(uint32_t *stale, void *device, dr_requery_fn requery, unsigned kind, int notify)
{
	/* No second request goes out while the flag is up; applying a fresh entry lowers it and arms
	   the callback again. */
	if (*stale)
		return 0;
	*stale = 1;
	/* The flag is already set when the callback runs, so a callback that marks the same channel
	   stale returns at once instead of recursing. */
	if (notify && requery)
		requery(device, kind);
	return 1;
}

/* The channel is born stale, so marking it stale does nothing and requests nothing until the first
   entry has been applied. The device pointer is merely stored and handed back to the callback;
   deleting the channel does not free it. */
dr_txchannel *dr_txchannel_new(void *device, dr_requery_fn requery)
{
	dr_txchannel *c = calloc(1, sizeof *c);
	if (!c)
		return NULL;
	c->reference_level = ARCP_LEVEL_UNKNOWN;
	c->stale = 1;
	c->device = device;
	c->requery = requery;
	return c;
}

void dr_txchannel_delete(dr_txchannel *c) { free(c); }
uint16_t dr_txchannel_get_id(const dr_txchannel *c) { return c->id; }
int dr_txchannel_is_stale(const dr_txchannel *c) { return c->stale != 0; }

int dr_txchannel_mark_stale(dr_txchannel *c, int notify)
{
	return mark_stale(&c->stale, c->device, c->requery, DR_UPDATE_TXCHANNELS, notify);
}

void dr_txchannel_request_requery(dr_txchannel *c) { dr_txchannel_mark_stale(c, 1); }

/* The key is cleared before the state is checked, so a channel without an id or encoding yields
   AUD_ERR_INVALIDSTATE and a cleared key, whereas a NULL argument leaves the key alone. */
aud_error dr_txchannel_get_format_key(const dr_txchannel *c, arcp_format_key *key)
{
	if (!c || !key)
		return AUD_ERR_INVALIDPARAMETER;
	arcp_format_key_clear(key);
	if (!c->id || !c->format.encoding)
		return AUD_ERR_INVALIDSTATE;
	arcp_format_key_set_rate(key, c->format.rate);
	arcp_format_key_set_encoding(key, c->format.encoding);
	return AUD_SUCCESS;
}

/* Name and format are parsed into locals before the record is touched. A bad entry therefore
   leaves the channel as it was, still stale if it was stale, and *changed unwritten. */
aud_error dr_txchannel_apply_entry(dr_txchannel *c, const uint8_t *entry, const uint8_t *msg, int *changed)
{
	char name[DGCP_NAME_SIZE];
	arcp_format format;
	int ch = 0;
	if (arcp_txchannel_get_name(msg, entry, name) != AUD_SUCCESS)
		return AUD_ERR_INVALIDPARAMETER;
	if (arcp_txchannel_get_format(msg, entry, &format) != AUD_SUCCESS)
		return AUD_ERR_INVALIDDATA;
	uint16_t id = arcp_txchannel_get_id(entry), flags = arcp_txchannel_get_flags(entry);
	c->stale = 0;
	if (c->id != id) {
		c->id = id;
		ch = 1;
	}
	/* Bits 1 to 3 of the entry flags are kept, shifted down to 0 to 2: 0x0A becomes 5. */
	uint16_t f = (flags >> 1) & 7;
	if (c->flags != f) {
		c->flags = f;
		ch = 1;
	}
	ch |= copy_if_different(c->name, name);
	if (!arcp_format_equal(&c->format, &format)) {
		c->format = format;
		ch = 1;
	}
	/* The level itself is not taken from this entry, only whether one is known. If not, the stored
	   level is forgotten; if so, the stored value stays. */
	if (!(flags & ARCP_TXCHANNEL_LEVEL_KNOWN) && c->reference_level != ARCP_LEVEL_UNKNOWN) {
		c->reference_level = ARCP_LEVEL_UNKNOWN;
		ch = 1;
	}
	if (changed)
		*changed = ch;
	return AUD_SUCCESS;
}

/* ---- Transmit label table ---- */

aud_error dr_txlabel_table_new(dr_txlabel_table *t, unsigned device_state, uint16_t size)
{
	/* The table can be created only while the device is being queried, and only once: an existing
	   table gives AUD_ERR_ALREADY until it has been freed. */
	if (device_state != DR_DEVICE_STATE_QUERYING)
		return AUD_ERR_INVALIDSTATE;
	if (size == 0)
		return AUD_ERR_INVALIDDATA;
	if (t->labels)
		return AUD_ERR_ALREADY;
	t->labels = calloc(size, sizeof *t->labels);
	if (!t->labels)
		return AUD_ERR_NOMEMORY;
	t->size = size;
	/* Slots are numbered from 1, one above their index, which leaves 0 free to mean no slot. Each
	   starts stale because nothing has been read into it yet. */
	for (uint16_t i = 0; i < size; i++) {
		t->labels[i].slot = (uint16_t)(i + 1);
		t->labels[i].stale = 1;
	}
	return AUD_SUCCESS;
}

/* Only the array is freed. The channels the labels point to belong to someone else and live on. */
void dr_txlabel_table_free(dr_txlabel_table *t)
{
	free(t->labels);
	t->labels = NULL;
	t->size = 0;
}

dr_txlabel *dr_txlabel_get(dr_txlabel_table *t, uint16_t slot)
{
	return t->labels && slot >= 1 && slot <= t->size ? &t->labels[slot - 1] : NULL;
}

/* A slot without a channel is unused and skipped. The empty name is rejected up front because a
   slot may have a channel but no name yet, and would otherwise match. If several slots match, the
   lowest wins. */
dr_txlabel *dr_txlabel_find(dr_txlabel_table *t, const char *name)
{
	if (!name || !*name)
		return NULL;
	for (uint16_t i = 0; t->labels && i < t->size; i++)
		if (t->labels[i].channel && aud_strcasecmp(t->labels[i].name, name) == 0)
			return &t->labels[i];
	return NULL;
}

dr_txchannel *dr_txlabel_find_channel(dr_txlabel_table *t, const char *name, uint16_t *slot)
{
	dr_txlabel *l = dr_txlabel_find(t, name);
	if (slot)
		*slot = l ? l->slot : 0;
	return l ? l->channel : NULL;
}

uint16_t dr_txlabel_slot_by_name(dr_txlabel_table *t, const char *name)
{
	dr_txlabel *l = dr_txlabel_find(t, name);
	return l ? l->slot : 0;
}

/* With a channel, a NULL or empty name keeps the name already in the slot, so the two can be set
   apart. With a NULL channel the slot is emptied and the name ignored. An invalid name is refused
   before anything in the slot changes. */
aud_error dr_txlabel_set(dr_txlabel_table *t, uint16_t slot, dr_txchannel *channel, const char *name, int stale,
                         int *changed)
{
	dr_txlabel *l = dr_txlabel_get(t, slot);
	int ch = 0;
	if (!l)
		return AUD_ERR_RANGE;
	if (channel) {
		if (name && *name) {
			if (!dgcp_name_is_valid(name))
				return AUD_ERR_INVALIDPARAMETER;
			ch |= copy_if_different(l->name, name);
		}
		if (l->channel != channel) {
			l->channel = channel;
			ch = 1;
		}
	} else if (l->channel || l->name[0]) {
		l->channel = NULL;
		l->name[0] = 0;
		ch = 1;
	}
	/* A zero argument declares the slot fresh. A nonzero one raises the flag only if this call
	   changed something, or leaves it raised, so writing the same label again does not make a
	   fresh slot stale. */
	if (stale)
		l->stale = (l->stale || ch) ? 1 : 0;
	else
		l->stale = 0;
	if (changed)
		*changed = ch;
	return AUD_SUCCESS;
}

/* Empties the slot but leaves its stale flag alone, unlike setting a NULL channel, which also
   updates the flag. */
void dr_txlabel_clear(dr_txlabel_table *t, uint16_t slot)
{
	dr_txlabel *l = dr_txlabel_get(t, slot);
	if (l) {
		l->channel = NULL;
		l->name[0] = 0;
	}
}

/* AUD_ERR_RANGE means there is no such slot, AUD_ERR_NOTFOUND that it exists but has no channel.
   The name is copied out, while the channel pointer is shared and lasts only as long as the
   channel. */
aud_error dr_txlabel_read(dr_txlabel_table *t, uint16_t slot, dr_txlabel_info *info)
{
	dr_txlabel *l = dr_txlabel_get(t, slot);
	if (!l)
		return AUD_ERR_RANGE;
	if (!l->channel)
		return AUD_ERR_NOTFOUND;
	info->channel = l->channel;
	info->slot = l->slot;
	memcpy(info->name, l->name, DGCP_NAME_SIZE);
	return AUD_SUCCESS;
}

/* Returns the number of matches, not the number written: 5 matches with n = 3 fill three entries
   and return 5. A NULL out thus serves to ask for the size first. A NULL channel matches every
   slot in use. */
static unsigned list_labels(dr_txlabel_table *t, const dr_txchannel *c, dr_txlabel_info *out, unsigned n)
{
	unsigned total = 0;
	for (uint16_t i = 0; t->labels && i < t->size; i++) {
		dr_txlabel *l = &t->labels[i];
		if (!l->channel || (c && l->channel != c))
			continue;
		if (out && total < n) {
			out[total].channel = l->channel;
			out[total].slot = l->slot;
			memcpy(out[total].name, l->name, DGCP_NAME_SIZE);
		}
		total++;
	}
	return total;
}

unsigned dr_txlabel_list(dr_txlabel_table *t, dr_txlabel_info *out, unsigned n) { return list_labels(t, NULL, out, n); }

unsigned dr_txchannel_list_labels(const dr_txchannel *c, dr_txlabel_table *t, dr_txlabel_info *out, unsigned n)
{
	return list_labels(t, c, out, n);
}

/* Labels hold plain pointers to channels, and deleting a channel does not look at the table. This
   has to run before the channel is freed, or its slots would point to freed memory. */
void dr_txlabel_drop_channel(dr_txlabel_table *t, const dr_txchannel *c)
{
	for (uint16_t i = 0; t->labels && i < t->size; i++)
		if (t->labels[i].channel == c) {
			t->labels[i].channel = NULL;
			t->labels[i].name[0] = 0;
		}
}

/* Returns 1 only if at least one slot was fresh until now, so a repeated call reports nothing new. */
int dr_txlabel_mark_all_stale(dr_txlabel_table *t)
{
	int any = 0;
	for (uint16_t i = 0; t->labels && i < t->size; i++)
		if (!t->labels[i].stale) {
			t->labels[i].stale = 1;
			any = 1;
		}
	return any;
}

int dr_txchannel_has_label(const dr_txchannel *c, dr_txlabel_table *t, const char *name)
{
	dr_txlabel *l = dr_txlabel_find(t, name);
	return l && l->channel == c;
}

/* Bit 0 of flags compares the channel's own name and bit 1 its labels; with neither set nothing
   matches. The table may be NULL, which rules out label matches only. */
int dr_txchannel_matches(const dr_txchannel *c, dr_txlabel_table *t, const char *name, unsigned flags)
{
	if (!name || !*name)
		return 0;
	if ((flags & 1) && aud_strcasecmp(c->name, name) == 0)
		return 1;
	return (flags & 2) && t && dr_txchannel_has_label(c, t, name);
}

/* ---- Receive channels ---- */

dr_rxchannel *dr_rxchannel_new(void *device, dr_requery_fn requery)
{
	dr_rxchannel *c = calloc(1, sizeof *c);
	if (!c)
		return NULL;
	c->stale = 1;
	c->latency = ARCP_LATENCY_NONE;
	c->device = device;
	c->requery = requery;
	return c;
}

void dr_rxchannel_delete(dr_rxchannel *c) { free(c); }
int dr_rxchannel_is_stale(const dr_rxchannel *c) { return c->stale != 0; }

int dr_rxchannel_mark_stale(dr_rxchannel *c, int notify)
{
	return mark_stale(&c->stale, c->device, c->requery, DR_UPDATE_RXCHANNELS, notify);
}

void dr_rxchannel_request_requery(dr_rxchannel *c) { dr_rxchannel_mark_stale(c, 1); }
void dr_rxchannel_set_slot(dr_rxchannel *c, uint16_t slot) { c->slot = slot; }
void dr_rxchannel_set_flow_pending(dr_rxchannel *c, uint32_t pending) { c->flow_pending = pending; }

/* Flow and status are stored before the names are checked, so even an AUD_ERR_INVALIDPARAMETER
   return may have changed the record, and *changed says so. Channel and device count only as a
   pair: if either is missing or empty, the whole stored subscription is cleared. */
aud_error dr_rxchannel_set_subscription(dr_rxchannel *c, uint16_t flow, const char *channel, const char *device,
                                        uint8_t status, int *changed)
{
	int ch = 0;
	if (c->sub_flow != flow) {
		c->sub_flow = flow;
		ch = 1;
	}
	if (c->sub_status != status) {
		c->sub_status = status;
		ch = 1;
	}
	if (channel && *channel && device && *device) {
		/* The local device name is accepted only if the channel allows it, so local_allowed has to
		   be up to date before this is called. */
		int device_ok = dgcp_name_is_valid(device) || (dgcp_name_is_local(device) && c->local_allowed);
		if (!dgcp_name_is_valid(channel) || !device_ok) {
			if (changed)
				*changed = ch;
			return AUD_ERR_INVALIDPARAMETER;
		}
		/* The joined text is rebuilt together with its two parts so that they cannot drift apart:
		   channel Mic1 on device Stage gives Mic1@Stage. */
		if (strcmp(c->sub_channel, channel) != 0 || strcmp(c->sub_device, device) != 0) {
			snprintf(c->sub_channel, sizeof c->sub_channel, "%s", channel);
			snprintf(c->sub_device, sizeof c->sub_device, "%s", device);
			snprintf(c->subscription, sizeof c->subscription, "%s@%s", channel, device);
			ch = 1;
		}
	} else if (c->sub_channel[0] || c->sub_device[0] || c->subscription[0]) {
		c->sub_channel[0] = c->sub_device[0] = c->subscription[0] = 0;
		ch = 1;
	}
	if (changed)
		*changed = ch;
	return AUD_SUCCESS;
}

/* Fields are stored as they are read, unlike in the transmit version. On a bad entry the fields
   before the failing one stay updated, the channel no longer counts as stale, and every exit
   passes through out so that *changed reports what was altered. */
aud_error dr_rxchannel_apply_entry(dr_rxchannel *c, const uint8_t *entry, const uint8_t *msg, int *changed)
{
	int ch = 0;
	uint16_t lower = dgcp_list_end(msg, ARCP_RXCHANNEL_ENTRY);
	uint16_t flags = arcp_rxchannel_get_flags(entry);
	aud_error err = AUD_SUCCESS;
	c->stale = 0;
	if (c->id != arcp_rxchannel_get_id(entry)) {
		c->id = arcp_rxchannel_get_id(entry);
		ch = 1;
	}
	/* Offset 0 means the entry carries no name, so a stored one is erased rather than kept. */
	uint16_t name_off = arcp_rxchannel_get_name_offset(entry);
	if (name_off) {
		char name[DGCP_NAME_SIZE];
		if (!arcp_copy_text32(msg, name_off, lower, name) || !dgcp_name_is_valid(name)) {
			err = AUD_ERR_INVALIDPARAMETER;
			goto out;
		}
		ch |= copy_if_different(c->name, name);
	} else if (c->name[0]) {
		c->name[0] = 0;
		ch = 1;
	}
	/* Flags of 0x28 give status 2 from bits 4 and 5, and local 1 from bit 3. This must come before
	   the subscription below, whose check of a local device name reads local_allowed. */
	uint16_t status = (flags >> 4) & 3, local = (flags >> 3) & 1;
	if (c->status_bits != status || c->local_allowed != local) {
		c->status_bits = status;
		c->local_allowed = local;
		ch = 1;
	}
	arcp_format format;
	if (arcp_rxchannel_get_format(msg, entry, &format) != AUD_SUCCESS) {
		err = AUD_ERR_INVALIDDATA;
		goto out;
	}
	if (!arcp_format_equal(&c->format, &format)) {
		c->format = format;
		ch = 1;
	}
	/* One flag per interface the record has room for, however many valid
	   bits the device sets. */
	uint8_t valid = arcp_rxchannel_get_valid_bits(entry), bits = arcp_rxchannel_get_flag_bits(entry);
	/* The walk ends at the first interface whose valid bit is clear: with valid bits 0x05 only
	   interface 0 is read. Interfaces not reached keep their earlier flags. */
	for (unsigned i = 0; i < DR_RXCHANNEL_INTERFACES && ((valid >> i) & 1); i++) {
		uint8_t f = (bits >> i) & 1;
		if (c->interface_flags[i] != f) {
			c->interface_flags[i] = f;
			ch = 1;
		}
	}
	uint16_t latency = arcp_rxchannel_get_latency(msg, entry);
	if (c->latency != latency) {
		c->latency = latency;
		ch = 1;
	}
	/* The raw bytes are compared as well, so a change in bits the loop did not reach is still
	   reported. */
	if (c->valid_bits != valid || c->flag_bits != bits) {
		c->valid_bits = valid;
		c->flag_bits = bits;
		ch = 1;
	}
	/* The buffers start empty, so an offset of 0 becomes an empty name, and one missing half is
	   enough to clear the stored subscription. */
	char sub_channel[DGCP_NAME_SIZE] = "", sub_device[DGCP_NAME_SIZE] = "";
	uint16_t sc = arcp_rxchannel_get_sub_channel_offset(entry), sd = arcp_rxchannel_get_sub_device_offset(entry);
	if ((sc && !arcp_copy_text32(msg, sc, lower, sub_channel)) ||
	    (sd && !arcp_copy_text32(msg, sd, lower, sub_device))) {
		err = AUD_ERR_INVALIDPARAMETER;
		goto out;
	}
	int sub_changed = 0;
	/* Flow 0 is passed each time, so a nonzero flow stored earlier is reset here and counts as a
	   change. */
	err = dr_rxchannel_set_subscription(c, 0, sub_channel, sub_device, arcp_rxchannel_get_status(entry),
	                                    &sub_changed);
	ch |= sub_changed;
out:
	if (changed)
		*changed = ch;
	return err;
}

/* ---- Receive flow templates ---- */

void dr_rxflow_template_init(dr_rxflow_template *t) { memset(t, 0, sizeof *t); }

/* Each set frees its own buffer before the array that holds the sets goes. The final init leaves
   an empty template that can be filled again or released a second time. */
void dr_rxflow_template_release(dr_rxflow_template *t)
{
	for (uint16_t i = 0; t->slot_sets && i < t->slot_set_count; i++)
		aud_bitset_release(&t->slot_sets[i]);
	free(t->slot_sets);
	free(t->addresses);
	dr_rxflow_template_init(t);
}

/* Calling this again with the same n succeeds and keeps the existing sets and their contents; bits
   is not compared then. A different n is refused, as arrays are never resized. */
aud_error dr_rxflow_template_alloc_slots(dr_rxflow_template *t, uint16_t n, uint16_t bits)
{
	if (!n || !bits)
		return AUD_ERR_INVALIDPARAMETER;
	if (t->slot_sets)
		return t->slot_set_count == n ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
	aud_bitset *sets = calloc(n, sizeof *sets);
	if (!sets)
		return AUD_ERR_NOMEMORY;
	for (uint16_t i = 0; i < n; i++) {
		if (aud_bitset_init(&sets[i], (uint16_t)((bits + 7u) / 8u), NULL) != AUD_SUCCESS) {
			/* Entry i allocated nothing, so the unwinding starts one below it: a failure at i = 2
			   releases sets 1 and 0. */
			while (i--)
				aud_bitset_release(&sets[i]);
			free(sets);
			return AUD_ERR_NOMEMORY;
		}
		sets[i].capacity = bits;
	}
	/* The array is attached only once every set has its buffer, so a failure leaves the template
	   unchanged. */
	t->slot_sets = sets;
	t->slot_set_count = n;
	return AUD_SUCCESS;
}

aud_error dr_rxflow_template_alloc_addresses(dr_rxflow_template *t, uint16_t n)
{
	if (!n)
		return AUD_ERR_INVALIDPARAMETER;
	if (t->addresses)
		return t->address_room == n ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
	t->addresses = calloc(n, sizeof *t->addresses);
	if (!t->addresses)
		return AUD_ERR_NOMEMORY;
	t->address_room = n;
	return AUD_SUCCESS;
}

dr_rxflow_template *dr_rxflow_template_new(uint16_t addresses, uint16_t bits, uint16_t slots)
{
	if (!addresses || !bits || !slots)
		return NULL;
	dr_rxflow_template *t = calloc(1, sizeof *t);
	if (!t)
		return NULL;
	/* AUD_SUCCESS is zero, so either step failing enters the branch. The zeroed struct lets the
	   free function cope with a template that has its slot sets but no addresses. */
	if (dr_rxflow_template_alloc_slots(t, slots, bits) || dr_rxflow_template_alloc_addresses(t, addresses)) {
		dr_rxflow_template_free(t);
		return NULL;
	}
	return t;
}

void dr_rxflow_template_free(dr_rxflow_template *t)
{
	if (!t)
		return;
	dr_rxflow_template_release(t);
	free(t);
}

/* Empties the template but keeps its arrays for reuse. The pointers and their sizes are saved
   around the init, whose memset would otherwise lose them; address_room and slot_set_count must
   travel with them because they describe the allocations. */
void dr_rxflow_template_clear(dr_rxflow_template *t)
{
	aud_bitset *slots = t->slot_sets;
	dr_rxflow_address *addresses = t->addresses;
	uint16_t sets = t->slot_set_count, room = t->address_room;
	for (uint16_t i = 0; slots && i < sets; i++)
		aud_bitset_clear_all(&slots[i]);
	if (addresses)
		memset(addresses, 0, room * sizeof *addresses);
	dr_rxflow_template_init(t);
	t->slot_sets = slots;
	t->slot_set_count = sets;
	t->addresses = addresses;
	t->address_room = room;
}

void dr_rxflow_template_clear_address_flags(dr_rxflow_template *t)
{
	for (uint16_t i = 0; t->addresses && i < t->address_room; i++)
		t->addresses[i].active = 0;
}

/* The slots compared run up to the larger slot_count, which may exceed the sets allocated on
   either side. */
static int slots_differ(const dr_rxflow_template *a, const dr_rxflow_template *b)
{
	uint16_t n = a->slot_count > b->slot_count ? a->slot_count : b->slot_count;
	for (uint16_t i = 0; i < n; i++) {
		const aud_bitset *x = i < a->slot_set_count ? &a->slot_sets[i] : NULL;
		const aud_bitset *y = i < b->slot_set_count ? &b->slot_sets[i] : NULL;
		if (!x || !y) {
			/* A slot with no set behind it is treated as empty, so it differs only from a set that
			   has members. */
			if ((x && x->count) || (y && y->count))
				return 1;
			continue;
		}
		if (!aud_bitset_equal(x, y))
			return 1;
	}
	return 0;
}

/* Stricter than the slot comparison: an entry within the larger address_count that one side has no
   room for is a difference in itself. */
static int addresses_differ(const dr_rxflow_template *a, const dr_rxflow_template *b)
{
	uint16_t n = a->address_count > b->address_count ? a->address_count : b->address_count;
	for (uint16_t i = 0; i < n; i++) {
		const dr_rxflow_address *x = i < a->address_room ? &a->addresses[i] : NULL;
		const dr_rxflow_address *y = i < b->address_room ? &b->addresses[i] : NULL;
		if (!x || !y)
			return 1;
		if (x->active != y->active || memcmp(&x->address, &y->address, sizeof x->address) != 0)
			return 1;
	}
	return 0;
}

/* Returns a mask with a bit for each difference, 0 for none. Bits in ignored are left out, and a
   nonzero field_mask narrows the rest; a zero field_mask means no narrowing. A NULL config
   compares everything the modes select. */
uint32_t dr_rxflow_template_compare(const dr_rxflow_template *a, const dr_rxflow_template *b,
                                    const dr_rxflow_compare_config *config)
{
	dr_rxflow_compare_config none = {0, 0, 0};
	if (!config)
		config = &none;
	uint32_t c = ~config->ignored;
	if (config->field_mask)
		c &= config->field_mask;
	/* Mode bits that differ are results in themselves, and field contents are then compared only
	   where both sides have the bit. Modes 5 and 6 give result 3 and leave only bit 4 to compare.
	   If the modes agree, a's alone will do. */
	uint32_t result = c & (a->mode ^ b->mode);
	uint32_t fields = result ? (a->mode & b->mode & c) : (a->mode & c);
	if (result && config->stop_at_first)
		return result;
	/* With stop_at_first this order decides which field is reported. DR_TPL_PARAMS is not in the
	   list, so differing params do not show up here and callers that care compare them on their
	   own. */
	static const uint32_t order[] = {DR_TPL_OPTION0, DR_TPL_OPTION1,    DR_TPL_NAME,          DR_TPL_FORMAT,
	                                 DR_TPL_VALUE_A, DR_TPL_LATENCY,    DR_TPL_TEXT2,         DR_TPL_TEXT3,
	                                 DR_TPL_SLOT_COUNT, DR_TPL_ADDRESS_COUNT, DR_TPL_SLOTS, DR_TPL_ADDRESSES};
	for (size_t i = 0; i < sizeof order / sizeof order[0]; i++) {
		uint32_t bit = order[i];
		if (!(fields & bit))
			continue;
		int differ = 0;
		switch (bit) {
		case DR_TPL_OPTION0: differ = (a->options ^ b->options) & 1; break;
		case DR_TPL_OPTION1: differ = ((a->options ^ b->options) >> 1) & 1; break;
		case DR_TPL_NAME: differ = aud_strcasecmp(a->name, b->name) != 0; break;
		case DR_TPL_FORMAT: differ = a->rate != b->rate || a->encoding != b->encoding; break;
		case DR_TPL_VALUE_A: differ = a->value_a != b->value_a; break;
		case DR_TPL_LATENCY: differ = a->latency_ns != b->latency_ns; break;
		case DR_TPL_TEXT2: differ = strcmp(a->text2, b->text2) != 0; break;
		case DR_TPL_TEXT3: differ = strcmp(a->text3, b->text3) != 0; break;
		case DR_TPL_SLOT_COUNT: differ = a->slot_count != b->slot_count; break;
		case DR_TPL_ADDRESS_COUNT: differ = a->address_count != b->address_count; break;
		case DR_TPL_SLOTS: differ = slots_differ(a, b); break;
		case DR_TPL_ADDRESSES: differ = addresses_differ(a, b); break;
		}
		if (differ) {
			result |= bit;
			if (config->stop_at_first)
				return result;
		}
	}
	return result;
}

/* Looks only at mode bits and the fields they select; a difference in a field that neither mode
   marks goes unnoticed. */
int dr_rxflow_template_same(const dr_rxflow_template *a, const dr_rxflow_template *b)
{
	dr_rxflow_compare_config cfg = {0, 0, 1};
	return dr_rxflow_template_compare(a, b, &cfg) == 0;
}

/* Compares the stored values whatever the mode bits say, and includes the id, params, value_c and
   byte_value, which the comparison by mode leaves out. The name must also match in case here. */
int dr_rxflow_template_equal(const dr_rxflow_template *a, const dr_rxflow_template *b)
{
	return a->id == b->id && a->options == b->options && a->mode == b->mode && strcmp(a->name, b->name) == 0 &&
	       a->rate == b->rate && a->encoding == b->encoding && a->value_a == b->value_a &&
	       a->latency_ns == b->latency_ns && strcmp(a->text2, b->text2) == 0 && strcmp(a->text3, b->text3) == 0 &&
	       a->params_kind == b->params_kind && memcmp(&a->params, &b->params, sizeof a->params) == 0 &&
	       a->slot_count == b->slot_count && a->address_count == b->address_count && !slots_differ(a, b) &&
	       !addresses_differ(a, b) && a->value_c == b->value_c && a->byte_value == b->byte_value;
}

/* Copies from b the fields in field_mask that differ, and the mode bits in mode_mask. The optional
   outputs report what changed and are written only on success. If an allocation fails, the mode
   and the simple fields have already been copied. */
aud_error dr_rxflow_template_merge(dr_rxflow_template *a, const dr_rxflow_template *b, uint32_t field_mask,
                                   uint32_t mode_mask, uint32_t *fields, uint32_t *mode_changed)
{
	uint32_t copied = 0;
	/* With a's mode 0xF0, b's 0x0F and a mask of 0x3C, the new mode is 0xC0 | 0x0C = 0xCC, and the
	   changed bits are 0x3C. */
	uint32_t mode = (a->mode & ~mode_mask) | (b->mode & mode_mask);
	uint32_t mc = mode ^ a->mode;
	a->mode = mode;
	/* The comparison reads a field_mask of 0 as no limit, whereas here it means copy nothing.
	   Masking the result below with the original value restores that meaning. */
	dr_rxflow_compare_config all = {field_mask ? field_mask : 0xFFFFFFFFu, 0, 0};
	/* Compare every field regardless of the mode word. */
	dr_rxflow_template ta = *a;
	/* Setting both modes to all ones makes them equal and selects every field. The copies are
	   shallow and share the slot sets and addresses of the originals, so they may be read but must
	   not be released. */
	ta.mode = 0xFFFFFFFFu;
	dr_rxflow_template tb = *b;
	tb.mode = 0xFFFFFFFFu;
	uint32_t diff = dr_rxflow_template_compare(&ta, &tb, &all) & field_mask;
	if (diff & DR_TPL_OPTION0)
		a->options = (uint16_t)((a->options & ~1u) | (b->options & 1u));
	if (diff & DR_TPL_OPTION1)
		a->options = (uint16_t)((a->options & ~2u) | (b->options & 2u));
	if (diff & DR_TPL_NAME)
		memcpy(a->name, b->name, DGCP_NAME_SIZE);
	if (diff & DR_TPL_FORMAT) {
		a->rate = b->rate;
		a->encoding = b->encoding;
	}
	if (diff & DR_TPL_VALUE_A)
		a->value_a = b->value_a;
	if (diff & DR_TPL_LATENCY)
		a->latency_ns = b->latency_ns;
	if (diff & DR_TPL_TEXT2)
		memcpy(a->text2, b->text2, DGCP_NAME_SIZE);
	if (diff & DR_TPL_TEXT3)
		memcpy(a->text3, b->text3, DGCP_NAME_SIZE);
	if (diff & DR_TPL_SLOT_COUNT)
		a->slot_count = b->slot_count;
	if (diff & DR_TPL_ADDRESS_COUNT)
		a->address_count = b->address_count;
	/* The comparison does not cover params, so they are checked here and their bit is added to the
	   report by hand. */
	if ((field_mask & DR_TPL_PARAMS) &&
	    (a->params_kind != b->params_kind || memcmp(&a->params, &b->params, sizeof a->params) != 0)) {
		a->params_kind = b->params_kind;
		a->params = b->params;
		diff |= DR_TPL_PARAMS;
	}
	/* A template without sets takes on the shape of b's. Existing ones are not resized: sets of a
	   with no partner of the same size in b are emptied, and sets of b beyond a's are dropped. */
	if (diff & DR_TPL_SLOTS) {
		if (b->slot_set_count && !a->slot_sets &&
		    dr_rxflow_template_alloc_slots(a, b->slot_set_count, b->slot_sets[0].capacity) != AUD_SUCCESS)
			return AUD_ERR_NOMEMORY;
		for (uint16_t i = 0; i < a->slot_set_count; i++) {
			if (i < b->slot_set_count && a->slot_sets[i].size == b->slot_sets[i].size)
				aud_bitset_copy(&a->slot_sets[i], &b->slot_sets[i]);
			else
				aud_bitset_clear_all(&a->slot_sets[i]);
		}
	}
	/* Existing room is kept here too: with room for 2 against 4 in b, only the first two entries
	   are copied, and in the reverse case the last two of a are zeroed. */
	if (diff & DR_TPL_ADDRESSES) {
		if (b->address_room && !a->addresses &&
		    dr_rxflow_template_alloc_addresses(a, b->address_room) != AUD_SUCCESS)
			return AUD_ERR_NOMEMORY;
		for (uint16_t i = 0; i < a->address_room; i++) {
			if (i < b->address_room)
				a->addresses[i] = b->addresses[i];
			else
				memset(&a->addresses[i], 0, sizeof a->addresses[i]);
		}
	}
	copied = diff;
	if (fields)
		*fields = copied;
	if (mode_changed)
		*mode_changed = mc;
	return AUD_SUCCESS;
}

aud_error dr_rxflow_template_merge_default(dr_rxflow_template *a, const dr_rxflow_template *b, uint32_t *fields,
                                           uint32_t *mode_changed)
{
	/* Bits 11 to 13 are left out of both masks, so those parts of a survive. The mode mask has
	   bits 16 and 17 in addition. */
	return dr_rxflow_template_merge(a, b, 0xC7FF, 0x3C7FF, fields, mode_changed);
}

/* Takes over just the active flags and byte_value, not the addresses themselves. A change in
   either is reported under the one bit DR_TPL_ADDRESSES; entries beyond the smaller room are not
   looked at. */
uint32_t dr_rxflow_template_merge_address_flags(dr_rxflow_template *a, const dr_rxflow_template *b)
{
	uint32_t changed = 0;
	uint16_t n = a->address_room < b->address_room ? a->address_room : b->address_room;
	for (uint16_t i = 0; i < n; i++)
		if (a->addresses[i].active != b->addresses[i].active) {
			a->addresses[i].active = b->addresses[i].active;
			changed = DR_TPL_ADDRESSES;
		}
	if (a->byte_value != b->byte_value) {
		a->byte_value = b->byte_value;
		changed = DR_TPL_ADDRESSES;
	}
	return changed;
}

unsigned dr_rxflow_template_kind(const dr_rxflow_template *t)
{
	/* All bits of a pattern must be present, and the order settles overlaps: 0x7E0 contains all
	   three patterns and gives 1, while 0xE0 contains the last two and gives 2. */
	if (t->mode) {
		if ((t->mode & 0x780) == 0x780)
			return 1;
		if ((t->mode & 0x60) == 0x60)
			return 2;
		if ((t->mode & 0xA0) == 0xA0)
			return 3;
		return 0;
	}
	/* Without any mode bits the kind follows from the contents: text2 is required, text3 then
	   decides for 4, and otherwise a nonzero slot count gives 5. */
	if (!t->text2[0])
		return 0;
	if (t->text3[0])
		return 4;
	return t->slot_count ? 5 : 0;
}

int dr_rxflow_template_is_kind_2_or_3(const dr_rxflow_template *t)
{
	unsigned k = dr_rxflow_template_kind(t);
	return k == 2 || k == 3;
}

/* The slot count from the record is checked against the allocated sets before anything is
   modified, so a refused record leaves the template intact. */
aud_error dr_rxflow_template_load_slots(dr_rxflow_template *t, const uint8_t *msg, const uint8_t *rec)
{
	uint16_t s = arcp_rxflow_get_slot_count(rec), w = arcp_rxflow_get_words_per_slot(rec);
	if (s > t->slot_set_count)
		return AUD_ERR_RANGE;
	/* All sets are emptied, including those past the new count, so no members of an earlier record
	   linger. A slot without a bitmap then simply stays empty. */
	for (uint16_t i = 0; i < t->slot_set_count; i++)
		aud_bitset_clear_all(&t->slot_sets[i]);
	for (uint16_t i = 0; i < s; i++) {
		const uint8_t *words = arcp_rxflow_get_slot_bitmap(msg, rec, i);
		if (words)
			aud_bitset_load_words(&t->slot_sets[i], words, w);
	}
	t->slot_count = s;
	return AUD_SUCCESS;
}

/* ---- Request bodies ---- */

/* 336 when the label is this channel's canonical name, 337 when another's. */
static aud_error label_name_check(const dr_txchannel *c, dr_txchannel *const *channels, unsigned n,
                                  const char *label)
{
	if (aud_strcasecmp(c->name, label) == 0)
		return DGCP_ERR_LABEL_OWN_NAME;
	/* The list of channels may be NULL or have gaps; with NULL only the channel's own name is
	   checked. */
	for (unsigned i = 0; channels && i < n; i++)
		if (channels[i] && channels[i] != c && aud_strcasecmp(channels[i]->name, label) == 0)
			return DGCP_ERR_LABEL_OTHER_NAME;
	return AUD_SUCCESS;
}

/* Adding or removing a label needs a channel the device has numbered, and a
   label that is a valid name and no channel's own. */
static aud_error label_usable(const dr_txchannel *c, dr_txchannel *const *channels, unsigned n, const char *label)
{
	if (!c->id)
		return AUD_ERR_INVALIDSTATE;
	if (!dgcp_name_is_valid(label))
		return AUD_ERR_INVALIDPARAMETER;
	return label_name_check(c, channels, n, label);
}

/* The one-entry label request; *send turns 1 once it is ready to go. */
static aud_error label_request(dgcp_buffer *req, uint16_t slot, uint16_t channel, const char *label, int *send)
{
	dgcp_header_set_opcode(req->message, ARCP_OP_TXLABEL_SET);
	/* *send is raised only after the entry has been added. The builders set it to 0 first, so an
	   AUD_ERR_NOBUFS return never leaves it at 1, although the opcode is already written by then. */
	if (!dgcp_list_init(req, 1, ARCP_TXLABEL_ENTRY) || !arcp_txlabel_add(req, slot, channel, label))
		return AUD_ERR_NOBUFS;
	*send = 1;
	return AUD_SUCCESS;
}

/* Success does not always mean there is a request: if the channel already has the label, *send
   stays 0 and req is untouched. Callers have to look at both. */
aud_error dr_txchannel_build_add_label(const dr_txchannel *c, dr_txchannel *const *channels, unsigned n,
                                       dr_txlabel_table *t, const char *label, unsigned flags, dgcp_buffer *req,
                                       int *send)
{
	*send = 0;
	aud_error e = label_usable(c, channels, n, label);
	if (e)
		return e;
	dr_txlabel *l = dr_txlabel_find(t, label);
	if (l && l->channel == c)
		return AUD_SUCCESS;
	/* Bit 0 of flags permits taking a label away from another channel. The request then reuses
	   that label's slot; a label not yet in the table goes out with slot 0, which no entry has. */
	if (l && !(flags & 1))
		return DGCP_ERR_LABEL_ON_OTHER;
	return label_request(req, l ? l->slot : 0, c->id, label, send);
}

aud_error dr_txchannel_build_remove_label(const dr_txchannel *c, dr_txchannel *const *channels, unsigned n,
                                          dr_txlabel_table *t, const char *label, dgcp_buffer *req, int *send)
{
	*send = 0;
	aud_error e = label_usable(c, channels, n, label);
	if (e)
		return e;
	dr_txlabel *l = dr_txlabel_find(t, label);
	if (!l)
		return DGCP_ERR_LABEL_UNKNOWN;
	if (l->channel != c)
		return DGCP_ERR_LABEL_ON_OTHER;
	/* Removal is the same request with channel 0 and no text for the label's slot. */
	return label_request(req, l->slot, 0, NULL, send);
}

/* The new label goes into the slot of the old one, so a single request does both steps. The old
   label must be on this channel, which is checked before the new name is tested for conflicts. */
aud_error dr_txchannel_build_replace_label(const dr_txchannel *c, dr_txchannel *const *channels, unsigned n,
                                           dr_txlabel_table *t, const char *old_label, const char *new_label,
                                           unsigned flags, dgcp_buffer *req, int *send)
{
	*send = 0;
	if (!c->id)
		return AUD_ERR_INVALIDSTATE;
	if (!old_label || !*old_label || !dgcp_name_is_valid(new_label))
		return AUD_ERR_INVALIDPARAMETER;
	dr_txlabel *old = dr_txlabel_find(t, old_label);
	if (!old || old->channel != c)
		return AUD_ERR_NOTFOUND;
	aud_error e = label_name_check(c, channels, n, new_label);
	if (e)
		return e;
	dr_txlabel *l = dr_txlabel_find(t, new_label);
	/* A new label that this channel already has is not refused, and the request is still built.
	   This allows changing just the letter case of a label. */
	if (l && l->channel != c && !(flags & 1))
		return DGCP_ERR_LABEL_ON_OTHER;
	return label_request(req, old->slot, c->id, new_label, send);
}

static aud_error single_id_request(uint16_t id, uint16_t opcode, dgcp_buffer *req)
{
	/* An id of 0 means the device has not numbered the channel yet, so there is nothing to
	   address; req is left alone. */
	if (!id)
		return AUD_ERR_INVALIDSTATE;
	dgcp_header_set_opcode(req->message, opcode);
	if (!dgcp_ranges_init(req) || !dgcp_ranges_add(req, 0, id))
		return AUD_ERR_NOBUFS;
	return AUD_SUCCESS;
}

aud_error dr_txchannel_build_set_flag(const dr_txchannel *c, int on, dgcp_buffer *req)
{
	return single_id_request(c->id, on ? ARCP_OP_TXCHANNEL_FLAG2_SET : ARCP_OP_TXCHANNEL_FLAG2_CLEAR, req);
}

aud_error dr_txchannel_build_set_option(const dr_txchannel *c, int on, dgcp_buffer *req)
{
	return single_id_request(c->id, on ? ARCP_OP_TXCHANNEL_OPTION_ON : ARCP_OP_TXCHANNEL_OPTION_OFF, req);
}

aud_error dr_txchannel_build_set_reflevel(const dr_txchannel *c, uint16_t level, dgcp_buffer *req)
{
	if (!c->id)
		return AUD_ERR_INVALIDSTATE;
	dgcp_header_set_opcode(req->message, ARCP_OP_TXLEVEL_SET);
	if (!dgcp_list_init_empty(req) || !arcp_level_add(req, 0, c->id, level))
		return AUD_ERR_NOBUFS;
	return AUD_SUCCESS;
}

aud_error dr_rxchannel_build_set_name(const dr_rxchannel *c, const char *name, dgcp_buffer *req)
{
	/* NULL bypasses the name check and is passed on as the text, while an empty string is checked
	   like any other name. */
	if (name && !dgcp_name_is_valid(name))
		return AUD_ERR_INVALIDPARAMETER;
	if (!c->id)
		return AUD_ERR_INVALIDSTATE;
	dgcp_header_set_opcode(req->message, ARCP_OP_RXCHANNEL_RENAME);
	if (!dgcp_list_init(req, 1, 4) || !arcp_list_add_id_text(req, c->id, name))
		return AUD_ERR_NOBUFS;
	return AUD_SUCCESS;
}

/* An empty or NULL tx_channel turns the call into an unsubscribe request. In the other case all
   names are checked before the opcode is written, so a refused call does not disturb req. */
aud_error dr_rxchannel_build_subscribe(const dr_rxchannel *c, const char *tx_channel, const char *tx_device,
                                       dgcp_buffer *req)
{
	if (!c->id)
		return AUD_ERR_INVALIDSTATE;
	if (!tx_channel || !*tx_channel)
		return single_id_request(c->id, ARCP_OP_RXCHANNEL_UNSUBSCRIBE, req);
	if (!dgcp_name_is_valid(tx_channel))
		return AUD_ERR_INVALIDPARAMETER;
	if (tx_device && *tx_device) {
		/* The local name is tested first because it has its own condition, the permission last
		   read from the device, and a refusal of its own, AUD_ERR_NOTSUPPORTED. */
		if (dgcp_name_is_local(tx_device)) {
			if (!c->local_allowed)
				return AUD_ERR_NOTSUPPORTED;
		} else if (!dgcp_name_is_valid(tx_device)) {
			return AUD_ERR_INVALIDPARAMETER;
		}
	}
	dgcp_header_set_opcode(req->message, ARCP_OP_RXCHANNEL_SUBSCRIBE);
	if (!arcp_subscriptions_init(req, 1))
		return AUD_ERR_NOBUFS;
	if (tx_device && *tx_device && !arcp_subscription_add(req, c->id, tx_channel, tx_device))
		return AUD_ERR_NOBUFS;
	return AUD_SUCCESS;
}

aud_error dr_rxchannel_build_set_option(const dr_rxchannel *c, int on, dgcp_buffer *req)
{
	return single_id_request(c->id, on ? ARCP_OP_RXCHANNEL_OPTION_ON : ARCP_OP_RXCHANNEL_OPTION_OFF, req);
}

/* ---- Names ---- */

const char *dr_device_change_name(unsigned bit)
{
	/* Indexed by bit number, not by mask: the change mask 0x4 is bit 2, TXLABELS. The position of
	   each string is therefore its meaning, and new ones belong at the end. */
	static const char *const names[] = {"TXCHANNELS",
	                                    "RXCHANNELS",
	                                    "TXLABELS",
	                                    "TXFLOWS",
	                                    "RXFLOWS",
	                                    "PROPERTIES",
	                                    "NAME",
	                                    "STATE",
	                                    "STALE",
	                                    "STATUS",
	                                    "ADDRESSES",
	                                    "RXFLOW_ERROR_FLAGS",
	                                    "RXFLOW_EARLY_PACKETS",
	                                    "RXFLOW_LATE_PACKETS",
	                                    "RXFLOW_DROPPED_PACKETS",
	                                    "RXFLOW_OUT_OF_ORDER_PACKETS",
	                                    "RXFLOW_MAX_LATENCY"};
	return bit < sizeof names / sizeof names[0] ? names[bit] : "UNKNOWN";
}

const char *dr_property_name(unsigned index)
{
	static const char *const names[] = {"TX_STATIC_LATENCY_NS", "TX_ERROR_LATENCY_NS",   "TX_FPP",
	                                    "RX_LATENCY_NS",        "RX_LATENCY_MAX_NS",     "RX_LATENCY_MIN_NS",
	                                    "RX_LATENCY_NETWORK_NS", "RX_FPP",               "RX_FPP_MIN",
	                                    "RX_FLOW_DEFAULT_SLOTS", "CLOCK_SUBDOMAIN_NAME", "NETWORK_LOOPBACK"};
	/* The limit follows the array, so adding a name needs no other edit. The strings are static
	   and must not be freed. */
	return index < sizeof names / sizeof names[0] ? names[index] : "?";
}
