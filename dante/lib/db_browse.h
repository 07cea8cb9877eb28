/* The device browser: discovers audio devices, their channels and their
 * safe-mode and upgrade services by DNS-SD on one or two networks, resolves
 * every advertised instance and keeps what it learns in its device tree.
 * It never waits by itself: the owner collects its sockets, waits on them
 * and hands the readable set back to db_browse_process, all on one thread. */
#ifndef DB_BROWSE_H
#define DB_BROWSE_H

#include <stdint.h>

#include "aud_dnssd.h"
#include "aud_env.h"
#include "aud_error.h"
#include "aud_interface.h"
#include "aud_list.h"
#include "aud_socket.h"
#include "aud_time.h"
#include "db_browse_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rows of the type table; DB_BROWSE_TYPE_NONE marks a released resolve. */
enum {
	DB_BROWSE_INDEX_MEDIA_DEVICE = 0,
	DB_BROWSE_INDEX_MEDIA_CHANNEL = 1,
	DB_BROWSE_INDEX_CONMON_DEVICE = 2,
	DB_BROWSE_INDEX_SAFE_MODE = 3,
	DB_BROWSE_INDEX_UPGRADE_MODE = 4,
	DB_BROWSE_INDEX_VIA_DEVICE = 5,
	DB_BROWSE_INDEX_AES67 = 6,
	DB_BROWSE_NUM_TYPES = 7,
	DB_BROWSE_TYPE_NONE = 7
};

enum {
	DB_BROWSE_DNSSD_MODE_SHARED = 1,
	DB_BROWSE_DNSSD_MODE_PER_OPERATION = 2
};

#define DB_BROWSE_MAX_NETWORKS 2
#define DB_BROWSE_INSTANCE_NAME_SIZE 64
#define DB_BROWSE_SUBTYPE_SIZE 18
#define DB_BROWSE_DEFAULT_MAX_RESOLVES 16

typedef struct db_browse_config {
	uint32_t num_networks;
	uint32_t interface_indexes[DB_BROWSE_MAX_NETWORKS];
	uint32_t network_enable_mask;
	uint32_t accept_localhost;
	uint32_t resolve_timeout_sec;
	uint32_t resolve_timeout_usec;
} db_browse_config;

struct db_browse;

typedef struct db_resolve {
	struct db_browse *browse;
	int resolving;
	unsigned network;
	unsigned type_index;
	char name[DB_BROWSE_INSTANCE_NAME_SIZE];
	aud_dnssd_ref ref;
	aud_socket socket;
	aud_list_node node;
	aud_mtime deadline;
} db_resolve;

/* One advertised instance as DNS-SD counts it: Avahi reports an instance
   once per interface and IP protocol, so it is gone only when every report
   of it is gone. */
typedef struct db_browse_instance {
	aud_list_node node;
	unsigned network;
	unsigned type_index;
	uint32_t count;
	char name[DB_BROWSE_INSTANCE_NAME_SIZE];
} db_browse_instance;

struct db_browse_sap;

typedef void (*db_browse_changed_fn)(struct db_browse *browse);
typedef void (*db_browse_sockets_changed_fn)(struct db_browse *browse);

typedef struct db_browse {
	aud_env *env;
	aud_interface loopback;
	db_browse_config config;
	int running;
	uint32_t type_mask;
	db_browse_tree *tree;
	char subtype[DB_BROWSE_SUBTYPE_SIZE];
	int dnssd_mode;
	aud_dnssd_ref shared_ref;
	aud_socket shared_socket;
	uint32_t dnssd_flags;
	aud_dnssd_ref refs[DB_BROWSE_NUM_TYPES];
	aud_socket sockets[DB_BROWSE_NUM_TYPES];
	/* AES67 session announcements; its socket sits in the AES67 row. */
	struct db_browse_sap *sap;
	uint32_t num_types;
	uint32_t max_resolves;
	aud_list active;
	aud_list pending;
	aud_list released;
	aud_list instances;
	void *user_data;
	db_browse_device_changed_fn device_changed;
	db_browse_changed_fn changed_callback;
	db_browse_sockets_changed_fn sockets_changed_callback;
	aud_mtime pass_time;
	aud_error pass_error;
	int sockets_changed;
	int changed;
	/* A browse or daemon error stops the DNS-SD browses; they start again
	   after this pause. */
	int restart_needed;
	int restart_pending;
	aud_mtime restart_at;
	aud_utime restart_pause;
	uint32_t restarts;
	int reconfirm_unsupported_logged;
} db_browse;

/* ---- Life ---- */
aud_error db_browse_new(aud_env *env, uint32_t type_mask, db_browse **out);
aud_error db_browse_free(db_browse *browse);
void db_browse_config_init(db_browse_config *config);
aud_error db_browse_start_config(db_browse *browse, const db_browse_config *config);
aud_error db_browse_start(db_browse *browse);
aud_error db_browse_stop(db_browse *browse);

/* ---- The owner's loop ---- */
aud_error db_browse_get_sockets(db_browse *browse, aud_socket_set *set);
/* ready: the readable sockets (processed ones are taken out). next, when
   given, receives the wall-clock time of the next deadline, zero when
   there is none. */
aud_error db_browse_process(db_browse *browse, aud_socket_set *ready, aud_utime *next);
/* The time left until the next deadline (a resolve's time-out, a restart
   of the browses or the ageing of an AES67 session); 0 when there is none,
   and *has_deadline says which. */
aud_utime db_browse_get_next_timeout(const db_browse *browse, int *has_deadline);

/* ---- Settings ---- */
aud_error db_browse_set_max_sockets(db_browse *browse, uint32_t n);
uint32_t db_browse_get_max_sockets(const db_browse *browse);
uint32_t db_browse_get_min_sockets(const db_browse *browse);
aud_error db_browse_set_dnssd_mode(db_browse *browse, int mode);
int db_browse_get_dnssd_mode(const db_browse *browse);
int db_browse_get_default_dnssd_mode(void);
aud_error db_browse_set_subtype(db_browse *browse, const char *subtype);
aud_error db_browse_set_subtype_id(db_browse *browse, const aud_id64 *id);
/* The pause before the browses start again after a browse or daemon error
   (3 s by default). */
aud_error db_browse_set_restart_pause(db_browse *browse, const aud_utime *pause);
uint32_t db_browse_get_restart_count(const db_browse *browse);
void db_browse_set_user_data(db_browse *browse, void *user_data);
void *db_browse_get_user_data(const db_browse *browse);
void db_browse_set_device_changed_callback(db_browse *browse, db_browse_device_changed_fn fn);
db_browse_device_changed_fn db_browse_get_device_changed_callback(const db_browse *browse);
void db_browse_set_changed_callback(db_browse *browse, db_browse_changed_fn fn);
db_browse_changed_fn db_browse_get_changed_callback(const db_browse *browse);
void db_browse_set_sockets_changed_callback(db_browse *browse, db_browse_sockets_changed_fn fn);
db_browse_sockets_changed_fn db_browse_get_sockets_changed_callback(const db_browse *browse);
const db_browse_config *db_browse_get_config(const db_browse *browse);
uint32_t db_browse_get_num_networks(const db_browse *browse);
uint32_t db_browse_get_interface_index(const db_browse *browse, unsigned network);
uint32_t db_browse_get_accept_localhost(const db_browse *browse);
db_browse_tree *db_browse_get_tree(const db_browse *browse);
/* The AES67 session listener (see aes67_sap.h), e.g. to shorten its ageing. */
struct db_browse_sap *db_browse_get_sap(const db_browse *browse);
/* Counts of resolves that are running and waiting, for the owner's view. */
uint32_t db_browse_get_num_active_resolves(const db_browse *browse);
uint32_t db_browse_get_num_pending_resolves(const db_browse *browse);

/* ---- Names, reconfirming and re-resolving ---- */
/* "channel@device": 0 when there is no '@'. Both outputs hold 32 bytes. */
int db_browse_split_channel_name(const char *instance, char *device, char *channel);
aud_error db_browse_reconfirm(db_browse *browse, const char *instance, const char *service, int tcp,
                              const char *domain, uint32_t ifindex);
aud_error db_browse_reconfirm_channel(db_browse *browse, const char *channel, const char *device,
                                      unsigned network);
aud_error db_browse_reconfirm_device(db_browse *browse, const char *device, unsigned network, uint32_t bits);
aud_error db_browse_resolve_device(db_browse *browse, const char *device, unsigned network, uint32_t bits);
uint32_t db_resolve_get_interface_index(const db_resolve *resolve);

/* Type table lookups. */
const char *db_browse_type_description(unsigned type_index);
const char *db_browse_type_full_name(unsigned type_index);

#ifdef __cplusplus
}
#endif

#endif
