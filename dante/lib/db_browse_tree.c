/*
 * Keeps what the browser has learned as a tree: devices sorted by name, their channels by id and
 * the channels' labels by name. Presence is a bit in a record's flag words, one word for each of
 * two networks, one for the local host and one for their union; a device or channel without bits
 * and children is dropped. Updates find or add a record, set its bit, then raise *changed and call
 * the callback when there is news. Removals clear the bit and prune upwards. Reconfirm and resolve
 * calls go back into the browser for the networks where a record is present.
 */
#define _GNU_SOURCE
/* The device browser's tree of devices, channels and labels. */
#include "db_browse_tree.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "db_browse.h"

#define TREE_INITIAL_DEVICES 8
#define DEVICE_INITIAL_CHANNELS 2
#define CHANNEL_INITIAL_LABELS 1

/* ---- Flag words ---- */

static unsigned num_networks(const db_browse_tree *tree)
{
	/* db_browse_tree_set_num_networks_ref can lend the tree an outside count, which is read afresh
	   on each use; without it the count of 2 from db_browse_tree_new applies. */
	return tree->num_networks ? *tree->num_networks : tree->own_num_networks;
}

/* Networks past the configured ones are the local host. */
static unsigned word_of(const db_browse_tree *tree, unsigned network)
{
	/* Network 0 uses word 1 and network 1 word 2; other numbers share word 3. With one configured
	   network, number 1 therefore already means the local host. The count must be the same when a
	   bit is set and when it is cleared, or the two would use different words. */
	return network < num_networks(tree) && network < 2 ? 1 + network : 3;
}

/* The union is derived: both bit functions rebuild it after each change, so the rest of the code
   can test it without looking at the single networks. */
static void recompute_union(uint32_t *flags) { flags[DB_FLAGS_UNION] = flags[1] | flags[2] | flags[3]; }

/* Returns 1 when the bit was not set before. */
static int set_bit(const db_browse_tree *tree, uint32_t *flags, unsigned network, uint32_t bit)
{
	/* Looks at this network's word and not at the union, so a service seen on a second network
	   counts as news although the record already had it. */
	uint32_t *w = &flags[word_of(tree, network)];
	int was = (*w & bit) != 0;
	*w |= bit;
	recompute_union(flags);
	return !was;
}

/* Returns 1 when the bit was set before. */
static int clear_bit(const db_browse_tree *tree, uint32_t *flags, unsigned network, uint32_t bit)
{
	/* A second loss on the same network finds the bit clear and returns 0, so callers report
	   nothing. The union may still hold the bit through another network, which is why callers test
	   that separately. */
	uint32_t *w = &flags[word_of(tree, network)];
	int was = (*w & bit) != 0;
	*w &= ~bit;
	recompute_union(flags);
	return was;
}

static uint32_t networks_of(const uint32_t *flags, uint32_t bits)
{
	/* The result is a mask of networks, not of services: 1 and 2 for the two networks, 4 for the
	   local host. A record present in words 1 and 3 gives 5. */
	return ((flags[1] & bits) ? 1u : 0u) | ((flags[2] & bits) ? 2u : 0u) | ((flags[3] & bits) ? 4u : 0u);
}

static void set_changed(int *changed)
{
	if (changed)
		*changed = 1;
}

static void notify(db_browse_tree *tree, db_browse_change_kind kind, void *record, db_browse_action action)
{
	/* The change lives on this stack, so a callback may read it during the call but must not keep
	   its address. The kind tells what record points to: a device, a channel or a label. */
	db_browse_change change;
	if (!tree->callback)
		return;
	change.kind = (uint32_t)kind;
	change.record = record;
	tree->callback(tree->browse, &change, action);
}

/* Copies into a 32-byte field; the caller has checked the length. */
static void copy_name(char *dst, const char *src)
{
	/* A null source gives an empty text. The cut is a backstop: the adding functions refuse longer
	   names, since two names cut to the same text could no longer be told apart. */
	size_t n = src ? strnlen(src, DB_BROWSE_NAME_SIZE - 1) : 0;
	if (n)
		memcpy(dst, src, n);
	dst[n] = '\0';
}

static int name_fits(const char *name) { return strnlen(name, DB_BROWSE_NAME_SIZE) < DB_BROWSE_NAME_SIZE; }

/* ---- Freeing ---- */

static void label_free(db_browse_label *l) { free(l); }

static void channel_free(db_browse_channel *c)
{
	unsigned i;
	for (i = 0; i < c->num_labels; i++)
		label_free(c->labels[i]);
	free(c->labels);
	free(c);
}

static void device_free(db_browse_device *d)
{
	unsigned i;
	for (i = 0; i < d->num_channels; i++)
		channel_free(d->channels[i]);
	free(d->channels);
	free(d);
}

static void remove_device_at(db_browse_tree *tree, unsigned index)
{
	/* The order matters: the device leaves the array first, so a callback that walks the tree no
	   longer meets it; it is reported while its memory is still valid and freed last. Callers must
	   not touch it afterwards. */
	db_browse_device *d = tree->devices[index];
	memmove(&tree->devices[index], &tree->devices[index + 1],
	        (tree->num_devices - index - 1) * sizeof tree->devices[0]);
	tree->num_devices--;
	notify(tree, DB_BROWSE_CHANGE_DEVICE, d, DB_BROWSE_REMOVED);
	device_free(d);
}

static int device_index(const db_browse_tree *tree, const db_browse_device *d)
{
	unsigned i;
	for (i = 0; i < tree->num_devices; i++)
		if (tree->devices[i] == d)
			return (int)i;
	return -1;
}

/* Removes the device when it has become empty, reporting it. */
static void drop_device_if_empty(db_browse_tree *tree, db_browse_device *d, int *changed)
{
	int i;
	/* Service bits or channels each keep a device alive, so both must be gone. A caller has to
	   treat d as freed after this call unless it knows better. */
	if (!db_device_is_empty(d))
		return;
	i = device_index(tree, d);
	if (i < 0)
		return;
	set_changed(changed);
	remove_device_at(tree, (unsigned)i);
}

static void remove_channel_at(db_browse_device *d, unsigned index)
{
	/* Same order as in remove_device_at: out of the array, reported, freed. The changed flag is
	   left to the callers, which raise it themselves. */
	db_browse_channel *c = d->channels[index];
	memmove(&d->channels[index], &d->channels[index + 1], (d->num_channels - index - 1) * sizeof d->channels[0]);
	d->num_channels--;
	notify(d->tree, DB_BROWSE_CHANGE_CHANNEL, c, DB_BROWSE_REMOVED);
	channel_free(c);
}

static void drop_channel_if_empty(db_browse_device *d, db_browse_channel *c, int *changed)
{
	unsigned i;
	if (!db_channel_is_empty(c))
		return;
	for (i = 0; i < d->num_channels; i++) {
		if (d->channels[i] == c) {
			set_changed(changed);
			remove_channel_at(d, i);
			return;
		}
	}
}

/* ---- Tree ---- */

db_browse_tree *db_browse_tree_new(struct db_browse *browse, uint32_t type_mask)
{
	db_browse_tree *tree = calloc(1, sizeof *tree);
	if (!tree)
		return NULL;
	tree->devices = calloc(TREE_INITIAL_DEVICES, sizeof tree->devices[0]);
	if (!tree->devices) {
		free(tree);
		return NULL;
	}
	tree->browse = browse;
	tree->type_mask = type_mask;
	tree->max_devices = TREE_INITIAL_DEVICES;
	tree->own_num_networks = 2;
	return tree;
}

void db_browse_tree_clear(db_browse_tree *tree)
{
	unsigned i;
	if (!tree)
		return;
	/* Frees everything without calling the callback, unlike db_browse_tree_remove_all. The device
	   array keeps its grown size, so the tree can be filled again. */
	for (i = 0; i < tree->num_devices; i++)
		device_free(tree->devices[i]);
	tree->num_devices = 0;
}

void db_browse_tree_free(db_browse_tree *tree)
{
	if (!tree)
		return;
	db_browse_tree_clear(tree);
	free(tree->devices);
	free(tree);
}

void db_browse_tree_remove_all(db_browse_tree *tree, int *changed)
{
	if (!tree)
		return;
	/* Works from the inside out, so labels and channels are reported while their parent is still
	   there. Taking the last entry of each array means that nothing has to be shifted. */
	while (tree->num_devices) {
		db_browse_device *d = tree->devices[tree->num_devices - 1];
		while (d->num_channels) {
			db_browse_channel *c = d->channels[d->num_channels - 1];
			while (c->num_labels) {
				/* The count drops before the report, so a callback that walks the channel does not
				   meet the label that is about to be freed. */
				db_browse_label *l = c->labels[--c->num_labels];
				notify(tree, DB_BROWSE_CHANGE_LABEL, l, DB_BROWSE_REMOVED);
				label_free(l);
			}
			remove_channel_at(d, d->num_channels - 1u);
		}
		set_changed(changed);
		remove_device_at(tree, tree->num_devices - 1u);
	}
}

void db_browse_tree_set_callback(db_browse_tree *tree, db_browse_device_changed_fn callback)
{
	if (tree)
		tree->callback = callback;
}

void db_browse_tree_set_num_networks_ref(db_browse_tree *tree, const uint32_t *n)
{
	/* The address is kept, not the number, so what it points to must stay valid as long as the
	   tree uses it. */
	if (tree)
		tree->num_networks = n;
}

uint32_t db_browse_tree_get_num_devices(const db_browse_tree *tree) { return tree ? tree->num_devices : 0; }

db_browse_device *db_browse_tree_get_device(const db_browse_tree *tree, uint32_t index)
{
	return tree && index < tree->num_devices ? tree->devices[index] : NULL;
}

db_browse_device *db_browse_tree_find_device(const db_browse_tree *tree, const char *name)
{
	unsigned i;
	if (!tree || !name)
		return NULL;
	for (i = 0; i < tree->num_devices; i++)
		if (strcasecmp(tree->devices[i]->name, name) == 0)
			return tree->devices[i];
	return NULL;
}

db_browse_device *db_browse_tree_find_device_by_id(const db_browse_tree *tree, const aud_process_id *id)
{
	unsigned i;
	if (!tree || !id)
		return NULL;
	for (i = 0; i < tree->num_devices; i++) {
		db_browse_device *d = tree->devices[i];
		/* The identifier is compared just where the conmon service is present; elsewhere the field
		   is zero, and a search for a zero id would match those devices. */
		if ((d->flags[DB_FLAGS_UNION] & DB_BROWSE_TYPE_CONMON_DEVICE) &&
		    memcmp(&d->conmon.id.device, &id->device, sizeof id->device) == 0 &&
		    d->conmon.id.process == id->process)
			return d;
	}
	return NULL;
}

aud_error db_browse_tree_find_or_add_device(db_browse_tree *tree, const char *name, db_browse_device **out,
                                            int *created)
{
	unsigned i;
	db_browse_device *d;
	if (created)
		*created = 0;
	if (!tree || !name || !out)
		return AUD_ERR_INVALIDPARAMETER;
	/* The array is sorted by strcasecmp, so the first greater name ends the search and i is where
	   a new device goes. With "amp" and "mic" stored, "Desk" stops at "mic" with i = 1. When no
	   name is greater, i equals num_devices and the device is appended. */
	for (i = 0; i < tree->num_devices; i++) {
		int cmp = strcasecmp(tree->devices[i]->name, name);
		if (cmp == 0) {
			*out = tree->devices[i];
			return AUD_SUCCESS;
		}
		if (cmp > 0)
			break;
	}
	/* Needed just for new names: a stored name leaves room for its terminator, so an overlong one
	   cannot have matched above. */
	if (!name_fits(name))
		return AUD_ERR_INVALIDPARAMETER;
	/* Growing comes before the device is allocated, so a failure at any step leaves the devices
	   and their count as they were. The result of realloc goes to a separate variable, because the
	   old array stays valid and in use when it fails. */
	if (tree->num_devices == tree->max_devices) {
		uint32_t cap = tree->max_devices ? tree->max_devices * 2 : TREE_INITIAL_DEVICES;
		db_browse_device **grown = realloc(tree->devices, cap * sizeof grown[0]);
		if (!grown)
			return AUD_ERR_NOMEMORY;
		tree->devices = grown;
		tree->max_devices = cap;
	}
	d = calloc(1, sizeof *d);
	if (!d)
		return AUD_ERR_NOMEMORY;
	/* Without channel browsing the array stays null with a capacity of 0, and find_or_add_channel
	   starts it on first use. */
	if (tree->type_mask & DB_BROWSE_TYPE_MEDIA_CHANNEL) {
		d->channels = calloc(DEVICE_INITIAL_CHANNELS, sizeof d->channels[0]);
		if (!d->channels) {
			free(d);
			return AUD_ERR_NOMEMORY;
		}
		d->max_channels = DEVICE_INITIAL_CHANNELS;
	}
	d->tree = tree;
	copy_name(d->name, name);
	memmove(&tree->devices[i + 1], &tree->devices[i], (tree->num_devices - i) * sizeof tree->devices[0]);
	tree->devices[i] = d;
	tree->num_devices++;
	*out = d;
	if (created)
		*created = 1;
	return AUD_SUCCESS;
}

/* ---- Device-level updates ---- */

static int copy_text_field(char *dst, size_t size, const char *src)
{
	/* The text is cut to what the field can hold and then compared. Comparing the uncut source
	   would find a long text different from its stored form each time and report a change on every
	   resolve. size must not exceed the size of tmp. */
	char tmp[DB_BROWSE_ROUTER_INFO_SIZE];
	size_t n = src ? strnlen(src, size - 1) : 0;
	if (n)
		memcpy(tmp, src, n);
	tmp[n] = '\0';
	if (strcmp(dst, tmp) == 0)
		return 0;
	memcpy(dst, tmp, n + 1);
	return 1;
}

static int copy_bytes(void *dst, const void *src, size_t n)
{
	if (memcmp(dst, src, n) == 0)
		return 0;
	memcpy(dst, src, n);
	return 1;
}

/* An optional identifier: null clears a set one. */
static int copy_id(aud_id64 *dst, const aud_id64 *src)
{
	static const aud_id64 zero;
	return copy_bytes(dst, src ? src : &zero, sizeof *dst);
}

/* The device identifier and its process id compare and copy as one unit. */
static int copy_process_id(aud_process_id *dst, const aud_process_id *src)
{
	int c = 0;
	static const aud_process_id zero;
	if (!src)
		src = &zero;
	c |= copy_bytes(&dst->device, &src->device, sizeof dst->device);
	if (dst->process != src->process) {
		dst->process = src->process;
		c = 1;
	}
	return c;
}

static int copy_version(aud_version *dst, const aud_version *src)
{
	static const aud_version zero;
	return copy_bytes(dst, src ? src : &zero, sizeof *dst);
}

/* Steps shared by every device-level update: find or add, presence bit,
   host name. */
static aud_error begin_update(db_browse_tree *tree, unsigned network, const char *name, const char *host_name,
                              uint32_t bit, db_browse_device **out, int *created, int *change)
{
	aud_error e;
	if (!tree || !name)
		return AUD_ERR_INVALIDPARAMETER;
	/* On success *out, *created and *change are all set, and the caller joins its own differences
	   to *change. The host name is one field for all services of the device, so the last one to
	   resolve decides it. */
	e = db_browse_tree_find_or_add_device(tree, name, out, created);
	if (e != AUD_SUCCESS)
		return e;
	*change = set_bit(tree, (*out)->flags, network, bit);
	*change |= copy_text_field((*out)->host_name, DB_BROWSE_NAME_SIZE, host_name);
	return AUD_SUCCESS;
}

static aud_error end_update(db_browse_tree *tree, db_browse_device *d, int created, int change, int *changed)
{
	/* A repeated resolve with equal data ends here without a callback. A device made by this
	   update is reported once, as added, and not as changed as well. */
	if (!change && !created)
		return AUD_SUCCESS;
	set_changed(changed);
	notify(tree, DB_BROWSE_CHANGE_DEVICE, d, created ? DB_BROWSE_ADDED : DB_BROWSE_CHANGED);
	return AUD_SUCCESS;
}

aud_error db_browse_tree_update_media_device(db_browse_tree *tree, unsigned network, const char *name,
                                             const char *host_name, const aud_version *arcp_version,
                                             const aud_version *arcp_min_version,
                                             const aud_version *router_version, const char *router_info,
                                             const aud_id64 *manufacturer_id, const aud_id64 *model_id,
                                             int *changed)
{
	db_browse_device *d;
	int created, c;
	aud_error e = begin_update(tree, network, name, host_name, DB_BROWSE_TYPE_MEDIA_DEVICE, &d, &created, &c);
	if (e != AUD_SUCCESS)
		return e;
	c |= copy_version(&d->media.arcp_version, arcp_version);
	c |= copy_version(&d->media.arcp_min_version, arcp_min_version);
	c |= copy_version(&d->media.router_version, router_version);
	c |= copy_text_field(d->media.router_info, sizeof d->media.router_info, router_info);
	c |= copy_id(&d->media.manufacturer_id, manufacturer_id);
	c |= copy_id(&d->media.model_id, model_id);
	return end_update(tree, d, created, c, changed);
}

aud_error db_browse_tree_update_conmon_device(db_browse_tree *tree, unsigned network, const char *name,
                                              const char *host_name, const aud_process_id *id,
                                              const aud_id64 *vendor_id, uint32_t vendor_broadcast,
                                              const aud_id64 *manufacturer_id, const aud_id64 *model_id,
                                              int *changed)
{
	db_browse_device *d;
	int created, c;
	aud_error e = begin_update(tree, network, name, host_name, DB_BROWSE_TYPE_CONMON_DEVICE, &d, &created, &c);
	if (e != AUD_SUCCESS)
		return e;
	c |= copy_process_id(&d->conmon.id, id);
	c |= copy_id(&d->conmon.vendor_id, vendor_id);
	if (d->conmon.vendor_broadcast != vendor_broadcast) {
		d->conmon.vendor_broadcast = vendor_broadcast;
		c = 1;
	}
	c |= copy_id(&d->conmon.manufacturer_id, manufacturer_id);
	c |= copy_id(&d->conmon.model_id, model_id);
	return end_update(tree, d, created, c, changed);
}

aud_error db_browse_tree_update_safe_mode_device(db_browse_tree *tree, unsigned network, const char *name,
                                                 const char *host_name, const aud_process_id *id,
                                                 uint16_t safe_value, int *changed)
{
	db_browse_device *d;
	int created, c;
	aud_error e = begin_update(tree, network, name, host_name, DB_BROWSE_TYPE_SAFE_MODE, &d, &created, &c);
	if (e != AUD_SUCCESS)
		return e;
	/* The value alone follows the device's state and is no news by itself. */
	d->safe_mode.value = safe_value;
	c |= copy_process_id(&d->safe_mode.id, id);
	return end_update(tree, d, created, c, changed);
}

aud_error db_browse_tree_update_upgrade_mode_device(db_browse_tree *tree, unsigned network, const char *name,
                                                    const char *host_name, const aud_process_id *id,
                                                    uint16_t upgrade_value, int *changed)
{
	db_browse_device *d;
	int created, c;
	aud_error e = begin_update(tree, network, name, host_name, DB_BROWSE_TYPE_UPGRADE_MODE, &d, &created, &c);
	if (e != AUD_SUCCESS)
		return e;
	/* As in safe mode, a new value alone is stored without a report; a callback sees it with the
	   next change of another kind. */
	d->upgrade_mode.value = upgrade_value;
	c |= copy_process_id(&d->upgrade_mode.id, id);
	return end_update(tree, d, created, c, changed);
}

aud_error db_browse_tree_update_via_device(db_browse_tree *tree, unsigned network, const char *name,
                                           const char *host_name, uint16_t port, const aud_process_id *id,
                                           const aud_version *min_version, const aud_version *current_version,
                                           int *changed)
{
	db_browse_device *d;
	int created, c;
	aud_error e = begin_update(tree, network, name, host_name, DB_BROWSE_TYPE_VIA_DEVICE, &d, &created, &c);
	if (e != AUD_SUCCESS)
		return e;
	if (d->via.port != port) {
		d->via.port = port;
		c = 1;
	}
	c |= copy_process_id(&d->via.id, id);
	c |= copy_version(&d->via.min_version, min_version);
	c |= copy_version(&d->via.current_version, current_version);
	return end_update(tree, d, created, c, changed);
}

/* ---- Channels and labels ---- */

static aud_error find_or_add_channel(db_browse_device *d, uint16_t id, const aud_formats *format,
                                     db_browse_channel **out, int *created)
{
	unsigned i;
	db_browse_channel *c;
	*created = 0;
	/* Channels are sorted by id, so the first greater id marks the place for a new one. An
	   existing channel is returned as it stands; format is used just for a new channel. */
	for (i = 0; i < d->num_channels; i++) {
		if (d->channels[i]->id == id) {
			*out = d->channels[i];
			return AUD_SUCCESS;
		}
		if (d->channels[i]->id > id)
			break;
	}
	if (d->num_channels == d->max_channels) {
		/* Capacities are kept in 16 bits and double from 2, so 32768 is the largest. The next
		   step, 65536, would be stored as 0 and is refused instead. */
		unsigned cap = d->max_channels ? d->max_channels * 2u : DEVICE_INITIAL_CHANNELS;
		db_browse_channel **grown;
		if (cap > UINT16_MAX)
			return AUD_ERR_NOMEMORY;
		grown = realloc(d->channels, cap * sizeof grown[0]);
		if (!grown)
			return AUD_ERR_NOMEMORY;
		d->channels = grown;
		d->max_channels = (uint16_t)cap;
	}
	c = calloc(1, sizeof *c);
	if (!c)
		return AUD_ERR_NOMEMORY;
	c->labels = calloc(CHANNEL_INITIAL_LABELS, sizeof c->labels[0]);
	if (!c->labels) {
		free(c);
		return AUD_ERR_NOMEMORY;
	}
	c->max_labels = CHANNEL_INITIAL_LABELS;
	c->device = d;
	c->id = id;
	if (format)
		aud_formats_copy(&c->format, format);
	else
		aud_formats_init(&c->format);
	/* The encoding accessors index this list and not the format, so it is derived here, after both
	   branches have filled the format. */
	aud_formats_to_encoding_list(&c->format, &c->encodings);
	memmove(&d->channels[i + 1], &d->channels[i], (d->num_channels - i) * sizeof d->channels[0]);
	/* Reporting is left to the callers: at this point the channel has neither name, bit nor label
	   and still counts as empty. */
	d->channels[i] = c;
	d->num_channels++;
	*out = c;
	*created = 1;
	return AUD_SUCCESS;
}

static aud_error find_or_add_label(db_browse_channel *c, const char *name, db_browse_label **out, int *created)
{
	unsigned i;
	db_browse_label *l;
	*created = 0;
	if (!name_fits(name))
		return AUD_ERR_INVALIDPARAMETER;
	for (i = 0; i < c->num_labels; i++) {
		/* Label names are compared with case, unlike device names, so "Mic" and "mic" are two
		   labels. */
		int cmp = strcmp(c->labels[i]->name, name);
		if (cmp == 0) {
			*out = c->labels[i];
			return AUD_SUCCESS;
		}
		if (cmp > 0)
			break;
	}
	if (c->num_labels == c->max_labels) {
		unsigned cap = c->max_labels ? c->max_labels * 2u : CHANNEL_INITIAL_LABELS;
		db_browse_label **grown;
		if (cap > UINT16_MAX)
			return AUD_ERR_NOMEMORY;
		grown = realloc(c->labels, cap * sizeof grown[0]);
		if (!grown)
			return AUD_ERR_NOMEMORY;
		c->labels = grown;
		c->max_labels = (uint16_t)cap;
	}
	l = calloc(1, sizeof *l);
	if (!l)
		return AUD_ERR_NOMEMORY;
	l->channel = c;
	copy_name(l->name, name);
	memmove(&c->labels[i + 1], &c->labels[i], (c->num_labels - i) * sizeof c->labels[0]);
	c->labels[i] = l;
	c->num_labels++;
	*out = l;
	*created = 1;
	return AUD_SUCCESS;
}

/* The channel's device, reported when it is new. */
static aud_error channel_device(db_browse_tree *tree, const char *device_name, db_browse_device **d,
                                int *changed)
{
	int created;
	aud_error e = db_browse_tree_find_or_add_device(tree, device_name, d, &created);
	if (e != AUD_SUCCESS)
		return e;
	if (created) {
		set_changed(changed);
		notify(tree, DB_BROWSE_CHANGE_DEVICE, *d, DB_BROWSE_ADDED);
	}
	return AUD_SUCCESS;
}

/* The channel with this id on the named device, each added when new. A device
   made only for a channel that could not be added goes again. */
static aud_error device_channel(db_browse_tree *tree, const char *device_name, const char *name, uint16_t channel_id,
                                const aud_formats *format, db_browse_device **d, db_browse_channel **c,
                                int *created, int *changed)
{
	if (!tree || !device_name || !name)
		return AUD_ERR_INVALIDPARAMETER;
	/* Tested before the device is added; otherwise a device made for a name that cannot be stored
	   would be reported as added and at once as removed. */
	if (!name_fits(name))
		return AUD_ERR_INVALIDPARAMETER;
	aud_error e = channel_device(tree, device_name, d, changed);
	if (e != AUD_SUCCESS)
		return e;
	e = find_or_add_channel(*d, channel_id, format, c, created);
	/* A device that has services or other channels survives this. One that was new is reported as
	   removed after its report as added, so *d must not be used after a failure. */
	if (e != AUD_SUCCESS)
		drop_device_if_empty(tree, *d, changed);
	return e;
}

aud_error db_browse_tree_update_default_channel(db_browse_tree *tree, unsigned network, const char *device_name,
                                                const char *channel_name, uint16_t channel_id,
                                                const aud_formats *format, int *changed)
{
	db_browse_device *d;
	db_browse_channel *c;
	int created;
	aud_error e = device_channel(tree, device_name, channel_name, channel_id, format, &d, &c, &created, changed);
	if (e != AUD_SUCCESS)
		return e;
	/* For a new channel the bit is always new, so it cannot leave here without its name and its
	   report. */
	if (!set_bit(tree, c->flags, network, DB_BROWSE_TYPE_MEDIA_CHANNEL))
		return AUD_SUCCESS;
	copy_name(c->name, channel_name);
	set_changed(changed);
	notify(tree, DB_BROWSE_CHANGE_CHANNEL, c, created ? DB_BROWSE_ADDED : DB_BROWSE_CHANGED);
	return AUD_SUCCESS;
}

aud_error db_browse_tree_update_channel_label(db_browse_tree *tree, unsigned network, const char *device_name,
                                              const char *label_name, uint16_t channel_id,
                                              const aud_formats *format, int *changed)
{
	db_browse_device *d;
	db_browse_channel *c;
	db_browse_label *l;
	int created;
	aud_error e = device_channel(tree, device_name, label_name, channel_id, format, &d, &c, &created, changed);
	if (e != AUD_SUCCESS)
		return e;
	/* A label may arrive before the channel's default name. The channel is then made with an empty
	   name and no bits of its own, and the label alone keeps it in the tree. */
	if (created) {
		set_changed(changed);
		notify(tree, DB_BROWSE_CHANGE_CHANNEL, c, DB_BROWSE_ADDED);
	}
	e = find_or_add_label(c, label_name, &l, &created);
	/* The channel may have been made a moment ago for this label. It has to go first, because the
	   device counts as empty just when its last channel has gone. */
	if (e != AUD_SUCCESS) {
		drop_channel_if_empty(d, c, changed);
		drop_device_if_empty(tree, d, changed);
		return e;
	}
	/* The bit goes to the label and not to the channel, so db_channel_get_flags tells about the
	   default name alone. */
	if (!set_bit(tree, l->flags, network, DB_BROWSE_TYPE_MEDIA_CHANNEL))
		return AUD_SUCCESS;
	set_changed(changed);
	notify(tree, DB_BROWSE_CHANGE_LABEL, l, created ? DB_BROWSE_ADDED : DB_BROWSE_CHANGED);
	return AUD_SUCCESS;
}

/* ---- Removals ---- */

static aud_error remove_device_part(db_browse_tree *tree, unsigned network, const char *name, uint32_t bit,
                                    int *changed)
{
	db_browse_device *d;
	if (!tree || !name)
		return AUD_ERR_INVALIDPARAMETER;
	/* The same rule as additions: a device that was added under one
	   spelling must go under any other, or it would stay behind. */
	d = db_browse_tree_find_device(tree, name);
	if (!d)
		return DB_BROWSE_ERR_NO_DEVICE;
	if (!clear_bit(tree, d->flags, network, bit))
		return AUD_SUCCESS;
	/* Each service's fields hold one copy for all networks, so these records are cleared when the
	   last network has lost the service. For a device on networks 0 and 1, the loss on network 0
	   keeps them. */
	if (!(d->flags[DB_FLAGS_UNION] & bit)) {
		switch (bit) {
		case DB_BROWSE_TYPE_CONMON_DEVICE:
			memset(&d->conmon, 0, sizeof d->conmon);
			break;
		case DB_BROWSE_TYPE_MEDIA_DEVICE:
			memset(&d->media, 0, sizeof d->media);
			break;
		case DB_BROWSE_TYPE_VIA_DEVICE:
			memset(&d->via, 0, sizeof d->via);
			break;
		default:
			break;
		}
	}
	/* The host name is shared by the services, so it stays until the last of them has gone. A
	   device kept by its channels alone then has an empty host name. */
	if (d->flags[DB_FLAGS_UNION] == 0)
		d->host_name[0] = '\0';
	set_changed(changed);
	/* Another service, another network or a channel still holds the device, so the loss is a
	   change. Otherwise remove_device_at reports the removal, and the loss gives one report, not
	   two. */
	if (!db_device_is_empty(d)) {
		notify(tree, DB_BROWSE_CHANGE_DEVICE, d, DB_BROWSE_CHANGED);
		return AUD_SUCCESS;
	}
	remove_device_at(tree, (unsigned)device_index(tree, d));
	return AUD_SUCCESS;
}

aud_error db_browse_tree_remove_media_device(db_browse_tree *tree, unsigned network, const char *name,
                                             int *changed)
{
	return remove_device_part(tree, network, name, DB_BROWSE_TYPE_MEDIA_DEVICE, changed);
}

aud_error db_browse_tree_remove_conmon_device(db_browse_tree *tree, unsigned network, const char *name,
                                              int *changed)
{
	return remove_device_part(tree, network, name, DB_BROWSE_TYPE_CONMON_DEVICE, changed);
}

aud_error db_browse_tree_remove_safe_mode_device(db_browse_tree *tree, unsigned network, const char *name,
                                                 int *changed)
{
	return remove_device_part(tree, network, name, DB_BROWSE_TYPE_SAFE_MODE, changed);
}

aud_error db_browse_tree_remove_upgrade_mode_device(db_browse_tree *tree, unsigned network, const char *name,
                                                    int *changed)
{
	return remove_device_part(tree, network, name, DB_BROWSE_TYPE_UPGRADE_MODE, changed);
}

aud_error db_browse_tree_remove_via_device(db_browse_tree *tree, unsigned network, const char *name,
                                           int *changed)
{
	return remove_device_part(tree, network, name, DB_BROWSE_TYPE_VIA_DEVICE, changed);
}

aud_error db_browse_tree_remove_channel(db_browse_tree *tree, unsigned network, const char *device_name,
                                        const char *name, int *changed)
{
	db_browse_device *d;
	unsigned i, j;
	if (!tree || !device_name || !name)
		return AUD_ERR_INVALIDPARAMETER;
	d = db_browse_tree_find_device(tree, device_name);
	if (!d)
		return DB_BROWSE_ERR_NO_DEVICE;
	for (i = 0; i < d->num_channels; i++) {
		db_browse_channel *c = d->channels[i];
		/* A channel's default name is tried before its labels. The union test leaves out channels
		   known through labels alone, whose empty name would otherwise match an empty search name. */
		if ((c->flags[DB_FLAGS_UNION] & DB_BROWSE_TYPE_MEDIA_CHANNEL) && strcmp(c->name, name) == 0) {
			if (!clear_bit(tree, c->flags, network, DB_BROWSE_TYPE_MEDIA_CHANNEL))
				return AUD_SUCCESS; /* present on another network only */
			set_changed(changed);
			if (c->flags[DB_FLAGS_UNION] == 0)
				c->name[0] = '\0';
			if (!db_channel_is_empty(c)) {
				notify(tree, DB_BROWSE_CHANGE_CHANNEL, c, DB_BROWSE_CHANGED);
				return AUD_SUCCESS;
			}
			remove_channel_at(d, i);
			drop_device_if_empty(tree, d, changed);
			return AUD_SUCCESS;
		}
		for (j = 0; j < c->num_labels; j++) {
			db_browse_label *l = c->labels[j];
			if (strcmp(l->name, name) != 0)
				continue;
			if (!clear_bit(tree, l->flags, network, DB_BROWSE_TYPE_MEDIA_CHANNEL))
				return AUD_SUCCESS;
			set_changed(changed);
			if (l->flags[DB_FLAGS_UNION] == 0) {
				/* The label leaves the array before it is reported and freed, then the channel is
				   tested and then the device: each test for emptiness needs the count that the
				   step before has lowered. drop_channel_if_empty may free c but leaves d valid for
				   the last call. */
				memmove(&c->labels[j], &c->labels[j + 1], (c->num_labels - j - 1) * sizeof c->labels[0]);
				c->num_labels--;
				notify(tree, DB_BROWSE_CHANGE_LABEL, l, DB_BROWSE_REMOVED);
				label_free(l);
				drop_channel_if_empty(d, c, changed);
				drop_device_if_empty(tree, d, changed);
			}
			return AUD_SUCCESS;
		}
	}
	return DB_BROWSE_ERR_NO_CHANNEL;
}

/* ---- Device accessors ---- */

db_browse_tree *db_device_get_tree(const db_browse_device *d) { return d ? d->tree : NULL; }
uint32_t db_device_get_flags(const db_browse_device *d) { return d ? d->flags[DB_FLAGS_UNION] : 0; }
uint32_t db_device_get_network_flags(const db_browse_device *d, unsigned slot)
{
	/* Slots are 0 and 1 for the networks and 2 for the local host, however many networks are
	   configured. This differs from the network numbers used in updates, where the local host
	   follows the configured ones. */
	return d && slot < 3 ? d->flags[1 + slot] : 0;
}
uint32_t db_device_get_local_flags(const db_browse_device *d) { return d ? d->flags[3] : 0; }
uint32_t db_device_get_networks(const db_browse_device *d, uint32_t bits) { return d ? networks_of(d->flags, bits) : 0; }
void *db_device_get_user_data(const db_browse_device *d) { return d ? d->user_data : NULL; }
void db_device_set_user_data(db_browse_device *d, void *user_data)
{
	if (d)
		d->user_data = user_data;
}
const char *db_device_get_name(const db_browse_device *d) { return d ? d->name : NULL; }
const char *db_device_get_host_name(const db_browse_device *d) { return d ? d->host_name : NULL; }

static int has(const db_browse_device *d, uint32_t bit) { return d && (d->flags[DB_FLAGS_UNION] & bit); }

const aud_process_id *db_device_get_id(const db_browse_device *d)
{
	/* The conmon identifier wins when the device advertises both services. The pointer leads into
	   the device itself, so it is valid no longer than the device and its contents follow later
	   updates. */
	if (has(d, DB_BROWSE_TYPE_CONMON_DEVICE))
		return &d->conmon.id;
	if (has(d, DB_BROWSE_TYPE_VIA_DEVICE))
		return &d->via.id;
	return NULL;
}

const aud_id64 *db_device_get_manufacturer_id(const db_browse_device *d)
{
	/* The service bit alone is not enough, as the identifier is optional in both records: a conmon
	   device without one falls through to the media record. */
	if (has(d, DB_BROWSE_TYPE_CONMON_DEVICE) && aud_id64_is_set(&d->conmon.manufacturer_id))
		return &d->conmon.manufacturer_id;
	if (has(d, DB_BROWSE_TYPE_MEDIA_DEVICE) && aud_id64_is_set(&d->media.manufacturer_id))
		return &d->media.manufacturer_id;
	return NULL;
}

const aud_id64 *db_device_get_model_id(const db_browse_device *d)
{
	if (has(d, DB_BROWSE_TYPE_CONMON_DEVICE) && aud_id64_is_set(&d->conmon.model_id))
		return &d->conmon.model_id;
	if (has(d, DB_BROWSE_TYPE_MEDIA_DEVICE) && aud_id64_is_set(&d->media.model_id))
		return &d->media.model_id;
	return NULL;
}

const aud_id64 *db_device_get_vendor_id(const db_browse_device *d)
{
	return has(d, DB_BROWSE_TYPE_CONMON_DEVICE) && aud_id64_is_set(&d->conmon.vendor_id) ? &d->conmon.vendor_id
	                                                                                        : NULL;
}

uint32_t db_device_get_vendor_broadcast_address(const db_browse_device *d)
{
	return has(d, DB_BROWSE_TYPE_CONMON_DEVICE) ? d->conmon.vendor_broadcast : 0;
}

/* Without a media service the versions are zero and not null, as the record starts zeroed and is
   zeroed again when the service is lost; null means a null device. */
const aud_version *db_device_get_arcp_version(const db_browse_device *d) { return d ? &d->media.arcp_version : NULL; }
const aud_version *db_device_get_arcp_min_version(const db_browse_device *d)
{
	return d ? &d->media.arcp_min_version : NULL;
}
const aud_version *db_device_get_router_version(const db_browse_device *d)
{
	return d ? &d->media.router_version : NULL;
}
const char *db_device_get_router_info(const db_browse_device *d) { return d ? d->media.router_info : NULL; }
uint16_t db_device_get_via_port(const db_browse_device *d)
{
	return has(d, DB_BROWSE_TYPE_VIA_DEVICE) ? d->via.port : 0;
}
const aud_version *db_device_get_via_min_version(const db_browse_device *d)
{
	return has(d, DB_BROWSE_TYPE_VIA_DEVICE) ? &d->via.min_version : NULL;
}
const aud_version *db_device_get_via_current_version(const db_browse_device *d)
{
	return has(d, DB_BROWSE_TYPE_VIA_DEVICE) ? &d->via.current_version : NULL;
}
const aud_process_id *db_device_get_safe_mode_id(const db_browse_device *d)
{
	static const aud_process_id zero;
	/* The handler merges safe-mode devices even without an identifier, so an all-zero one is given
	   as null while the mode's bit stays visible in the flags. */
	return has(d, DB_BROWSE_TYPE_SAFE_MODE) && memcmp(&d->safe_mode.id, &zero, sizeof zero) != 0
	           ? &d->safe_mode.id
	           : NULL;
}
uint16_t db_device_get_safe_value(const db_browse_device *d) { return d ? d->safe_mode.value : 0; }
uint16_t db_device_get_upgrade_value(const db_browse_device *d) { return d ? d->upgrade_mode.value : 0; }
uint16_t db_device_get_num_channels(const db_browse_device *d) { return d ? d->num_channels : 0; }
db_browse_channel *db_device_get_channel(const db_browse_device *d, unsigned index)
{
	return d && index < d->num_channels ? d->channels[index] : NULL;
}

db_browse_channel *db_device_find_channel(const db_browse_device *d, const char *name, unsigned search)
{
	unsigned i, j;
	if (!d || !name)
		return NULL;
	for (i = 0; i < d->num_channels; i++) {
		db_browse_channel *c = d->channels[i];
		/* search is a mask: 1 looks at the channels' own names, 2 at the labels, 3 at both.
		   Channels are taken in id order, so the lowest id wins, even when it matches by a label
		   and a later channel by its own name. */
		if ((search & 1) && strcmp(c->name, name) == 0)
			return c;
		if (search & 2)
			for (j = 0; j < c->num_labels; j++)
				if (strcmp(c->labels[j]->name, name) == 0)
					return c;
	}
	return NULL;
}

int db_device_is_empty(const db_browse_device *d)
{
	return d && d->flags[DB_FLAGS_UNION] == 0 && d->num_channels == 0;
}

/* ---- Channel accessors ---- */

db_browse_device *db_channel_get_device(const db_browse_channel *c) { return c ? c->device : NULL; }
uint32_t db_channel_get_flags(const db_browse_channel *c) { return c ? c->flags[DB_FLAGS_UNION] : 0; }
uint32_t db_channel_get_network_flags(const db_browse_channel *c, unsigned slot)
{
	return c && slot < 3 ? c->flags[1 + slot] : 0;
}
uint32_t db_channel_get_local_flags(const db_browse_channel *c) { return c ? c->flags[3] : 0; }
uint32_t db_channel_get_networks(const db_browse_channel *c, uint32_t bits)
{
	return c ? networks_of(c->flags, bits) : 0;
}
void *db_channel_get_user_data(const db_browse_channel *c) { return c ? c->user_data : NULL; }
void db_channel_set_user_data(db_browse_channel *c, void *user_data)
{
	if (c)
		c->user_data = user_data;
}
const char *db_channel_get_name(const db_browse_channel *c) { return c ? c->name : NULL; }
uint16_t db_channel_get_id(const db_browse_channel *c) { return c ? c->id : 0; }
const aud_formats *db_channel_get_format(const db_browse_channel *c) { return c ? &c->format : NULL; }
uint32_t db_channel_get_sample_rate(const db_browse_channel *c) { return c ? c->format.sample_rate : 0; }
uint16_t db_channel_get_num_encodings(const db_browse_channel *c) { return c ? c->encodings.count : 0; }
aud_encoding db_channel_get_encoding(const db_browse_channel *c, unsigned index)
{
	return c && index < c->encodings.count && index < AUD_FORMATS_MAX_ENCODINGS ? c->encodings.encodings[index] : 0;
}
uint16_t db_channel_get_num_labels(const db_browse_channel *c) { return c ? c->num_labels : 0; }
db_browse_label *db_channel_get_label(const db_browse_channel *c, unsigned index)
{
	return c && index < c->num_labels ? c->labels[index] : NULL;
}
int db_channel_is_empty(const db_browse_channel *c)
{
	return c && c->flags[DB_FLAGS_UNION] == 0 && c->num_labels == 0;
}

/* ---- Label accessors ---- */

db_browse_channel *db_label_get_channel(const db_browse_label *l) { return l ? l->channel : NULL; }
uint32_t db_label_get_flags(const db_browse_label *l) { return l ? l->flags[DB_FLAGS_UNION] : 0; }
uint32_t db_label_get_network_flags(const db_browse_label *l, unsigned slot)
{
	return l && slot < 3 ? l->flags[1 + slot] : 0;
}
uint32_t db_label_get_local_flags(const db_browse_label *l) { return l ? l->flags[3] : 0; }
uint32_t db_label_get_networks(const db_browse_label *l, uint32_t bits) { return l ? networks_of(l->flags, bits) : 0; }
void *db_label_get_user_data(const db_browse_label *l) { return l ? l->user_data : NULL; }
void db_label_set_user_data(db_browse_label *l, void *user_data)
{
	if (l)
		l->user_data = user_data;
}
const char *db_label_get_name(const db_browse_label *l) { return l ? l->name : NULL; }

/* ---- Reconfirming and re-resolving ---- */

/* Networks as the browser numbers them: the configured ones, then the local host. */
static aud_error for_each_network(const db_browse_tree *tree, const uint32_t *flags, uint32_t bits,
                                  aud_error (*fn)(void *ctx, unsigned network), void *ctx, int with_local)
{
	unsigned n, nets = num_networks(tree);
	aud_error e;
	/* Word 1 + n is the one word_of picks for network n. The first error ends the walk, so later
	   networks then get no call. */
	for (n = 0; n < nets && n < 2; n++) {
		if (flags[1 + n] & bits) {
			e = fn(ctx, n);
			if (e != AUD_SUCCESS)
				return e;
		}
	}
	/* The local host's number is the count itself: 2 with two networks, 1 with one. word_of maps
	   that number back to word 3. */
	if (with_local && (flags[3] & bits))
		return fn(ctx, nets);
	return AUD_SUCCESS;
}

/* Carries the record through the untyped ctx of for_each_network. The callback decides what must
   be set: the device ones need device and bits, the channel one needs channel and uses label when
   it is given. */
struct walk_ctx {
	db_browse_device *device;
	db_browse_channel *channel;
	db_browse_label *label;
	uint32_t bits;
};

static aud_error reconfirm_device_on(void *ctx, unsigned network)
{
	struct walk_ctx *w = ctx;
	return db_browse_reconfirm_device(w->device->tree->browse, w->device->name, network, w->bits);
}

static aud_error reconfirm_channel_on(void *ctx, unsigned network)
{
	struct walk_ctx *w = ctx;
	/* A given label wins over the channel's own name, so one callback serves both walks. The
	   device is reached through the channel, as the device field is not set for them. */
	const char *name = w->label ? w->label->name : w->channel->name;
	return db_browse_reconfirm_channel(w->channel->device->tree->browse, name, w->channel->device->name, network);
}

static aud_error resolve_device_on(void *ctx, unsigned network)
{
	struct walk_ctx *w = ctx;
	return db_browse_resolve_device(w->device->tree->browse, w->device->name, network, w->bits);
}

aud_error db_label_reconfirm(db_browse_label *l)
{
	struct walk_ctx w = {0};
	if (!l)
		return AUD_ERR_INVALIDPARAMETER;
	w.channel = l->channel;
	w.label = l;
	return for_each_network(l->channel->device->tree, l->flags, DB_BROWSE_TYPE_MEDIA_CHANNEL, reconfirm_channel_on,
	                        &w, 1);
}

aud_error db_channel_reconfirm(db_browse_channel *c, int include_labels)
{
	struct walk_ctx w = {0};
	unsigned i;
	aud_error e;
	if (!c)
		return AUD_ERR_INVALIDPARAMETER;
	w.channel = c;
	/* A channel known through its labels alone has no bits of its own, so nothing is asked about
	   its empty name. */
	e = for_each_network(c->device->tree, c->flags, DB_BROWSE_TYPE_MEDIA_CHANNEL, reconfirm_channel_on, &w, 1);
	if (e != AUD_SUCCESS || !include_labels)
		return e;
	for (i = 0; i < c->num_labels; i++) {
		e = db_label_reconfirm(c->labels[i]);
		if (e != AUD_SUCCESS)
			return e;
	}
	return AUD_SUCCESS;
}

aud_error db_device_reconfirm(db_browse_device *d, uint32_t bits, int include_channels)
{
	struct walk_ctx w = {0};
	unsigned i;
	aud_error e;
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	w.device = d;
	/* Here 0 means all services. The walk visits a network when at least one of the bits is
	   present there and passes the whole mask on, so db_browse_reconfirm_device may get bits of
	   services that are absent on it. */
	w.bits = bits ? bits : DB_BROWSE_TYPE_ALL;
	e = for_each_network(d->tree, d->flags, w.bits, reconfirm_device_on, &w, 1);
	if (e != AUD_SUCCESS || !include_channels)
		return e;
	for (i = 0; i < d->num_channels; i++) {
		/* Channels and their labels are reconfirmed whatever bits says; the mask limits just the
		   call for the device itself. */
		e = db_channel_reconfirm(d->channels[i], 1);
		if (e != AUD_SUCCESS)
			return e;
	}
	return AUD_SUCCESS;
}

aud_error db_device_resolve(db_browse_device *d, uint32_t bits)
{
	struct walk_ctx w = {0};
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	if (bits & (DB_BROWSE_TYPE_MEDIA_CHANNEL | DB_BROWSE_TYPE_VIA_DEVICE | DB_BROWSE_TYPE_AES67))
		return AUD_ERR_NOTSUPPORTED;
	w.device = d;
	w.bits = bits;
	/* Unlike in db_device_reconfirm, a mask of 0 matches no network here, and the call succeeds
	   without doing anything. The last argument leaves the local host out. */
	return for_each_network(d->tree, d->flags, bits, resolve_device_on, &w, 0);
}
