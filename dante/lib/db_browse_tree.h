/* The device browser's tree: one record per device name with what each of
 * its services advertises, its channels with their formats and the labels
 * under which channels also advertise. Every record carries one presence
 * word per network; a record lives while some service of it is present on
 * some network, and every addition, change and removal is reported. */
#ifndef DB_BROWSE_TREE_H
#define DB_BROWSE_TREE_H

#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"
#include "aud_formats.h"
#include "aud_util.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Only pointers to the browser are passed or stored here, so an incomplete type is enough and this
   header does not depend on the browser's own. */
struct db_browse;

/* Service bits, the same as the browse types. */
enum {
	/* Each type has a bit of its own so that one word can hold several at once: a device seen
	   through its media and conmon services carries 0x01 | 0x04 = 0x05. */
	DB_BROWSE_TYPE_MEDIA_DEVICE = 0x01,
	DB_BROWSE_TYPE_MEDIA_CHANNEL = 0x02,
	DB_BROWSE_TYPE_CONMON_DEVICE = 0x04,
	DB_BROWSE_TYPE_SAFE_MODE = 0x08,
	DB_BROWSE_TYPE_UPGRADE_MODE = 0x10,
	DB_BROWSE_TYPE_VIA_DEVICE = 0x20,
	DB_BROWSE_TYPE_AES67 = 0x40,
	/* The OR of the seven bits above, 0x01 up to 0x40. A further type at 0x80 would fall outside
	   this mask until it is widened to 0xFF. */
	DB_BROWSE_TYPE_ALL = 0x7F
};

/* Removals of names the tree does not hold. */
enum {
	DB_BROWSE_ERR_NO_DEVICE = 512,
	DB_BROWSE_ERR_NO_CHANNEL = 513
};

/* Flag words: the union, network 0, network 1, the local-host network. */
enum { DB_FLAGS_UNION = 0, DB_FLAGS_WORDS = 4 };

/* Device, host, channel and label names are all arrays of this size inside their records, so a
   change to AUD_NAME_SIZE changes the layout of every record type. The terminator takes one of the
   characters. */
#define DB_BROWSE_NAME_SIZE AUD_NAME_SIZE
/* Leaves room for 63 characters and the terminator. */
#define DB_BROWSE_ROUTER_INFO_SIZE 64

/* Tells the callback which type the untyped record pointer has: a db_browse_device,
   db_browse_channel or db_browse_label for the first three. No session record is declared here, so
   code that handles a change must test the kind before it casts. */
typedef enum db_browse_change_kind {
	DB_BROWSE_CHANGE_DEVICE = 0,
	DB_BROWSE_CHANGE_CHANNEL = 1,
	DB_BROWSE_CHANGE_LABEL = 2,
	DB_BROWSE_CHANGE_AES67_SESSION = 3
} db_browse_change_kind;

/* Passed beside the change rather than inside it, so the same kind and record pair can describe
   any of the three events. */
typedef enum db_browse_action {
	DB_BROWSE_ADDED = 0,
	DB_BROWSE_CHANGED = 1,
	DB_BROWSE_REMOVED = 2
} db_browse_action;

typedef struct db_browse_change {
	/* Holds a db_browse_change_kind, stored as uint32_t so that the field's width does not depend
	   on the size the compiler picks for the enum. */
	uint32_t kind;
	/* On a removal this is still readable during the callback but not afterwards, so a listener
	   has to copy what it needs and drop any pointer to the record before it returns. */
	void *record;
} db_browse_change;

/* Records reported as removed are freed right after the call. */
typedef void (*db_browse_device_changed_fn)(struct db_browse *browse, const db_browse_change *change,
                                            db_browse_action action);

/* Records point up to their owner while owners hold arrays of pointers down to them. That cycle
   needs the names declared before the structs. */
struct db_browse_tree;
struct db_browse_device;
struct db_browse_channel;

typedef struct db_browse_label {
	/* Way back up: from a label, channel->device->tree->browse reaches the browser without a
	   search. */
	struct db_browse_channel *channel;
	/* Word 0 is the union and network n is at index n + 1. If bit 0x02 is set on networks 0 and 1,
	   words 0, 1 and 2 all hold it; when network 0 loses it, word 1 drops the bit but the union
	   keeps it because of network 1. Any write to a network word must therefore bring word 0 up to
	   date. */
	uint32_t flags[DB_FLAGS_WORDS];
	void *user_data;
	char name[DB_BROWSE_NAME_SIZE];
} db_browse_label;

typedef struct db_browse_channel {
	struct db_browse_device *device;
	uint32_t flags[DB_FLAGS_WORDS];
	void *user_data;
	char name[DB_BROWSE_NAME_SIZE];
	/* Label updates give a device name and this id but no channel name, so the id is what ties a
	   label to its channel. */
	uint16_t id;
	aud_formats format;
	aud_encoding_list encodings;
	/* Entries in use, as against max_labels, the slots the array has room for; num_labels must not
	   exceed it. Both are 16 bits wide, which caps a channel at 65535 labels. */
	uint16_t num_labels;
	uint16_t max_labels;
	/* An array of pointers, not of records: when it has to grow, only the pointers move. Label
	   addresses held by a listener stay good until the label itself is freed. */
	db_browse_label **labels;
} db_browse_channel;

/* Merges what separate services advertise under one name. Each nested struct holds one service's
   data, so look at the presence flags before relying on a group: a device known only through
   conmon has nothing advertised for media or via. */
typedef struct db_browse_device {
	struct db_browse_tree *tree;
	uint32_t flags[DB_FLAGS_WORDS];
	/* Opaque to the tree's interface, which offers a getter and a setter but no release hook.
	   Whoever sets it must free it, normally when the removal is reported. db_browse_tree_clear
	   reports nothing, so anything reachable only from here has to be collected before that call. */
	void *user_data;
	char name[DB_BROWSE_NAME_SIZE];
	char host_name[DB_BROWSE_NAME_SIZE];
	struct {
		aud_process_id id;
		aud_id64 vendor_id;
		/* Convert with ntohl before doing arithmetic or ordering on it: the bytes 1, 2, 3, 4 in
		   memory read as 0x04030201 on a little-endian host. */
		uint32_t vendor_broadcast; /* network order */
		aud_id64 manufacturer_id;
		aud_id64 model_id;
	} conmon;
	struct {
		uint16_t port;
		aud_process_id id;
		aud_version min_version;
		aud_version current_version;
	} via;
	/* Manufacturer and model ids appear here as well as in conmon because both services advertise
	   them. Separate copies keep one service's values from overwriting the other's. */
	struct {
		aud_version arcp_version;
		aud_version arcp_min_version;
		aud_version router_version;
		char router_info[DB_BROWSE_ROUTER_INFO_SIZE];
		aud_id64 manufacturer_id;
		aud_id64 model_id;
	} media;
	uint16_t num_channels;
	uint16_t max_channels;
	/* Pointers for the same reason as the labels: each label's channel pointer would go stale if
	   growing this array moved the channel records. */
	db_browse_channel **channels;
	struct {
		aud_process_id id;
		uint16_t value;
	} safe_mode;
	struct {
		aud_process_id id;
		uint16_t value;
	} upgrade_mode;
} db_browse_device;

typedef struct db_browse_tree {
	struct db_browse *browse;
	/* Read through a pointer, so a later change to the lender's field is seen without another
	   call. The lent field must stay alive for as long as the tree points to it. */
	const uint32_t *num_networks;
	uint32_t type_mask;
	db_browse_device_changed_fn callback;
	uint32_t num_devices;
	uint32_t max_devices;
	db_browse_device **devices;
	uint32_t own_num_networks; /* used until the browser lends its own */
} db_browse_tree;

/* ---- Tree ---- */
db_browse_tree *db_browse_tree_new(struct db_browse *browse, uint32_t type_mask);
void db_browse_tree_free(db_browse_tree *tree);
/* Frees every record without notifications. */
void db_browse_tree_clear(db_browse_tree *tree);
/* Reports every label, channel and device as removed and frees them. */
void db_browse_tree_remove_all(db_browse_tree *tree, int *changed);
/* There is one callback slot per tree, so setting another replaces the first. It receives the
   browser, not the tree; the tree can be reached from the reported record. */
void db_browse_tree_set_callback(db_browse_tree *tree, db_browse_device_changed_fn callback);
/* The number of configured networks the tree reads its flag words by: the
   browser's configuration lends its field; without it 2. */
void db_browse_tree_set_num_networks_ref(db_browse_tree *tree, const uint32_t *num_networks);
/* Bounds the index for db_browse_tree_get_device. Do not carry an index across an update or
   removal, since either can alter the list. */
uint32_t db_browse_tree_get_num_devices(const db_browse_tree *tree);
db_browse_device *db_browse_tree_get_device(const db_browse_tree *tree, uint32_t index);
/* Names are matched ignoring case, for lookups, additions and removals alike. */
db_browse_device *db_browse_tree_find_device(const db_browse_tree *tree, const char *name);
db_browse_device *db_browse_tree_find_device_by_id(const db_browse_tree *tree, const aud_process_id *id);
aud_error db_browse_tree_find_or_add_device(db_browse_tree *tree, const char *name, db_browse_device **device,
                                            int *created);

/* ---- Updates and removals; changed (may be null) is set to 1 when the tree changes ---- */
aud_error db_browse_tree_update_media_device(db_browse_tree *tree, unsigned network, const char *name,
                                             const char *host_name, const aud_version *arcp_version,
                                             const aud_version *arcp_min_version,
                                             const aud_version *router_version, const char *router_info,
                                             const aud_id64 *manufacturer_id, const aud_id64 *model_id,
                                             int *changed);
/* As in the other updates, changed is only ever raised to 1. Set it to 0 beforehand; one variable
   can then be passed through several calls to learn whether any of them altered the tree. */
aud_error db_browse_tree_update_conmon_device(db_browse_tree *tree, unsigned network, const char *name,
                                              const char *host_name, const aud_process_id *id,
                                              const aud_id64 *vendor_id, uint32_t vendor_broadcast,
                                              const aud_id64 *manufacturer_id, const aud_id64 *model_id,
                                              int *changed);
aud_error db_browse_tree_update_safe_mode_device(db_browse_tree *tree, unsigned network, const char *name,
                                                 const char *host_name, const aud_process_id *id,
                                                 uint16_t safe_value, int *changed);
aud_error db_browse_tree_update_upgrade_mode_device(db_browse_tree *tree, unsigned network, const char *name,
                                                    const char *host_name, const aud_process_id *id,
                                                    uint16_t upgrade_value, int *changed);
aud_error db_browse_tree_update_via_device(db_browse_tree *tree, unsigned network, const char *name,
                                           const char *host_name, uint16_t port, const aud_process_id *id,
                                           const aud_version *min_version, const aud_version *current_version,
                                           int *changed);
/* Takes both the channel's name and its id, whereas a label update has only the id to identify the
   channel. */
aud_error db_browse_tree_update_default_channel(db_browse_tree *tree, unsigned network, const char *device_name,
                                                const char *channel_name, uint16_t channel_id,
                                                const aud_formats *format, int *changed);
aud_error db_browse_tree_update_channel_label(db_browse_tree *tree, unsigned network, const char *device_name,
                                              const char *label_name, uint16_t channel_id,
                                              const aud_formats *format, int *changed);

/* Withdraws the service on one network only. If media is present on networks 0 and 1, removing it
   on 0 leaves the device in the tree because network 1 still has it. */
aud_error db_browse_tree_remove_media_device(db_browse_tree *tree, unsigned network, const char *name,
                                             int *changed);
aud_error db_browse_tree_remove_conmon_device(db_browse_tree *tree, unsigned network, const char *name,
                                              int *changed);
aud_error db_browse_tree_remove_safe_mode_device(db_browse_tree *tree, unsigned network, const char *name,
                                                 int *changed);
aud_error db_browse_tree_remove_upgrade_mode_device(db_browse_tree *tree, unsigned network, const char *name,
                                                    int *changed);
aud_error db_browse_tree_remove_via_device(db_browse_tree *tree, unsigned network, const char *name,
                                           int *changed);
/* Serves default names and labels alike: no id or kind is passed, so the name alone selects what
   is withdrawn. */
aud_error db_browse_tree_remove_channel(db_browse_tree *tree, unsigned network, const char *device_name,
                                        const char *name, int *changed);

/* ---- Device accessors ---- */
db_browse_tree *db_device_get_tree(const db_browse_device *d);
uint32_t db_device_get_flags(const db_browse_device *d);
/* Slots do not count the union, so they sit one below the flag word index: slot 0 is word 1 and
   slot 2, the local host, is word 3. */
uint32_t db_device_get_network_flags(const db_browse_device *d, unsigned slot); /* 0, 1, 2 = local host */
uint32_t db_device_get_local_flags(const db_browse_device *d);
uint32_t db_device_get_networks(const db_browse_device *d, uint32_t bits);
void *db_device_get_user_data(const db_browse_device *d);
void db_device_set_user_data(db_browse_device *d, void *user_data);
const char *db_device_get_name(const db_browse_device *d);
const char *db_device_get_host_name(const db_browse_device *d);
const aud_process_id *db_device_get_id(const db_browse_device *d);
/* The record stores this id twice, under conmon and under media, while callers get a single
   pointer. It points to const data, so it is for reading only. */
const aud_id64 *db_device_get_manufacturer_id(const db_browse_device *d);
const aud_id64 *db_device_get_model_id(const db_browse_device *d);
const aud_id64 *db_device_get_vendor_id(const db_browse_device *d);
uint32_t db_device_get_vendor_broadcast_address(const db_browse_device *d);
const aud_version *db_device_get_arcp_version(const db_browse_device *d);
const aud_version *db_device_get_arcp_min_version(const db_browse_device *d);
const aud_version *db_device_get_router_version(const db_browse_device *d);
const char *db_device_get_router_info(const db_browse_device *d);
uint16_t db_device_get_via_port(const db_browse_device *d);
const aud_version *db_device_get_via_min_version(const db_browse_device *d);
const aud_version *db_device_get_via_current_version(const db_browse_device *d);
const aud_process_id *db_device_get_safe_mode_id(const db_browse_device *d);
uint16_t db_device_get_safe_value(const db_browse_device *d);
uint16_t db_device_get_upgrade_value(const db_browse_device *d);
uint16_t db_device_get_num_channels(const db_browse_device *d);
db_browse_channel *db_device_get_channel(const db_browse_device *d, unsigned index);
/* search bit 1: default names, bit 2: label names */
db_browse_channel *db_device_find_channel(const db_browse_device *d, const char *name, unsigned search);
int db_device_is_empty(const db_browse_device *d);

/* ---- Channel accessors ---- */
db_browse_device *db_channel_get_device(const db_browse_channel *c);
uint32_t db_channel_get_flags(const db_browse_channel *c);
uint32_t db_channel_get_network_flags(const db_browse_channel *c, unsigned slot);
uint32_t db_channel_get_local_flags(const db_browse_channel *c);
uint32_t db_channel_get_networks(const db_browse_channel *c, uint32_t bits);
void *db_channel_get_user_data(const db_browse_channel *c);
void db_channel_set_user_data(db_browse_channel *c, void *user_data);
const char *db_channel_get_name(const db_browse_channel *c);
uint16_t db_channel_get_id(const db_browse_channel *c);
const aud_formats *db_channel_get_format(const db_browse_channel *c);
uint32_t db_channel_get_sample_rate(const db_browse_channel *c);
uint16_t db_channel_get_num_encodings(const db_browse_channel *c);
/* Valid indexes run from 0 to db_channel_get_num_encodings minus 1. */
aud_encoding db_channel_get_encoding(const db_browse_channel *c, unsigned index);
uint16_t db_channel_get_num_labels(const db_browse_channel *c);
db_browse_label *db_channel_get_label(const db_browse_channel *c, unsigned index);
int db_channel_is_empty(const db_browse_channel *c);

/* ---- Label accessors ---- */
db_browse_channel *db_label_get_channel(const db_browse_label *l);
uint32_t db_label_get_flags(const db_browse_label *l);
uint32_t db_label_get_network_flags(const db_browse_label *l, unsigned slot);
uint32_t db_label_get_local_flags(const db_browse_label *l);
uint32_t db_label_get_networks(const db_browse_label *l, uint32_t bits);
void *db_label_get_user_data(const db_browse_label *l);
void db_label_set_user_data(db_browse_label *l, void *user_data);
const char *db_label_get_name(const db_browse_label *l);

/* ---- Asking the browser to reconfirm or re-resolve what a device advertises ---- */
aud_error db_device_reconfirm(db_browse_device *d, uint32_t bits, int include_channels);
aud_error db_channel_reconfirm(db_browse_channel *c, int include_labels);
aud_error db_label_reconfirm(db_browse_label *l);
/* The bits are the DB_BROWSE_TYPE values, as for db_device_reconfirm: 0x05 names the media and
   conmon services and leaves the others alone. */
aud_error db_device_resolve(db_browse_device *d, uint32_t bits);

#ifdef __cplusplus
}
#endif

#endif
