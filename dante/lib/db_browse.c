/*
 * Finds devices, channels and AES67 sessions on the network and reports them to an owner that runs
 * its own select-style loop. Starting opens one DNS-SD browse per chosen type plus a SAP socket;
 * the owner then collects the sockets, waits and calls db_browse_process for each pass. A browse
 * reply counts the instance and queues a resolve, which moves from pending to active within a
 * budget, and whose answer goes to the handler in the type's table row. Finished resolves wait on
 * a released list until the pass ends. A DNS-SD failure withdraws what was learnt and restarts the
 * browses after a pause, while SAP keeps running.
 */
#define _GNU_SOURCE
/* The device browser over the DNS-SD client interface. */
#include "db_browse.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "aes67_sap.h"
#include "aud_log.h"
#include "aud_util.h"
#include "db_browse_handlers.h"

/* The DNS-SD "add" flag. A browse reply without it reports that an instance went away. */
#define DNSSD_FLAG_ADD 0x2u
#define RR_TYPE_PTR 12
#define RR_CLASS_IN 1
/* Holds a full type, a comma and the subtype. The longest full type in the table has 20
   characters, which leaves 28 for the subtype beside the comma and the terminator. */
#define BROWSE_TYPE_TEXT_SIZE 50
#define DEFAULT_RESTART_PAUSE_SEC 3

/* One kind of thing to browse for. A row's position is the type index kept in resolves and
   instances and used for the refs and sockets arrays, while bit is its place in the owner's type
   mask. */
typedef struct type_row {
	uint32_t bit;
	const char *description;
	const char *service; /* null: not a DNS-SD type */
	int tcp;
	/* Service and protocol spelled out with the closing dot. It must agree with service and tcp
	   above: browsing and resolving use this text, while reconfirming builds its names from the
	   other two. */
	const char *full_type;
	size_t name_limit; /* names must be shorter */
	db_browse_resolved_fn resolved;
	db_browse_lost_fn lost;
} type_row;

/* Rows are picked by the DB_BROWSE_INDEX constants as well as by loops, so their order must match
   those constants. The AES67 row has null names and handlers; the DNS-SD loops skip it, and no
   browse reply can match it. */
static const type_row k_types[DB_BROWSE_NUM_TYPES] = {
	{0x01, "media device", "_netaudio-arc", 0, "_netaudio-arc._udp.", 32, db_browse_media_device_resolved,
	 db_browse_media_device_lost},
	{0x02, "media channel", "_netaudio-chan", 0, "_netaudio-chan._udp.", 64, db_browse_media_channel_resolved,
	 db_browse_media_channel_lost},
	{0x04, "conmon device", "_netaudio-cmc", 0, "_netaudio-cmc._udp.", 32, db_browse_conmon_device_resolved,
	 db_browse_conmon_device_lost},
	{0x08, "safe mode", "_dante-safe", 0, "_dante-safe._udp.", 32, db_browse_safe_mode_device_resolved,
	 db_browse_safe_mode_device_lost},
	{0x10, "upgrade mode", "_dante-upgr", 0, "_dante-upgr._udp.", 32, db_browse_upgrade_mode_device_resolved,
	 db_browse_upgrade_mode_device_lost},
	{0x20, "via device", "_netaudio-via", 1, "_netaudio-via._tcp.", 32, db_browse_via_device_resolved,
	 db_browse_via_device_lost},
	{0x40, "aes67 device", NULL, 0, NULL, 0, NULL, NULL},
};

/* Gives null when there is no browser or no environment, so LOG can be used before either is known
   to exist. */
static aud_logger *logger_of(const db_browse *b) { return b && b->env ? aud_env_get_logger(b->env) : NULL; }

#define LOG(b, level, ...) aud_log(logger_of(b), level, __VA_ARGS__)

/* The owner tells sessions from tree records by the kind alone. */
_Static_assert(DB_BROWSE_CHANGE_KIND_AES67 == DB_BROWSE_CHANGE_AES67_SESSION,
               "an AES67 session has one change kind");

/* DNS-SD may hand null texts with an error; they are logged as such. */
static const char *safe_text(const char *s) { return s ? s : "(null)"; }

const char *db_browse_type_description(unsigned type_index)
{
	return type_index < DB_BROWSE_NUM_TYPES ? k_types[type_index].description : "none";
}

/* Null has two meanings here: an index outside the table, or the AES67 row, which has no DNS-SD
   name. */
const char *db_browse_type_full_name(unsigned type_index)
{
	return type_index < DB_BROWSE_NUM_TYPES ? k_types[type_index].full_type : NULL;
}

/* Copies at most size - 1 characters and terminates the result; a null source gives an empty
   string. With size 32, a text of 40 characters keeps its first 31. Size must be at least 1, or
   size - 1 wraps round. */
static void copy_bounded(char *dst, size_t size, const char *src)
{
	size_t n = src ? strnlen(src, size - 1) : 0;
	if (n)
		memcpy(dst, src, n);
	dst[n] = '\0';
}

/* ---- Resolve records ---- */

static db_resolve *resolve_of(aud_list_node *n) { return n ? (db_resolve *)n->owner : NULL; }

/* Ends a resolve in any state: closes its DNS-SD reference if it was started, blanks it and moves
   it to the released list. The memory stays valid because this also runs inside the resolve's own
   reply, and db_browse_process looks at the record again after that. */
static void resolve_release(db_resolve *r)
{
	db_browse *b = r->browse;
	const aud_dnssd_api *api = aud_dnssd_api_get();
	if (r->resolving) {
		/* Closing the reference also closes a socket the owner may be waiting on, so the owner has
		   to be told at the end of the pass. */
		b->sockets_changed = 1;
		if (r->ref && api)
			api->RefDeallocate(r->ref);
		r->ref = NULL;
		r->socket = -1;
		r->resolving = 0;
	}
	r->network = 0;
	/* Marks the record as finished. db_browse_process tests for this value to see whether the
	   reply already released it. */
	r->type_index = DB_BROWSE_TYPE_NONE;
	r->name[0] = '\0';
	aud_list_remove(&r->node);
	aud_list_push_back(&b->released, &r->node);
}

/* The actual freeing, put off until the end of a pass or until the browses are stopped. */
static void free_released(db_browse *b)
{
	while (b->released.first) {
		db_resolve *r = resolve_of(b->released.first);
		aud_list_remove(&r->node);
		free(r);
	}
}

static void release_list(aud_list *list)
{
	/* Ends because each release moves the first node to the released list. For the same reason the
	   released list itself must not be passed in. */
	while (list->first)
		resolve_release(resolve_of(list->first));
}

/* Puts a resolve at the end of the pending list; nothing is sent until db_browse_process finds
   room in its budget. A released record is reused before a new one is allocated, and its node
   owner and browse pointer still hold from its first use. */
static aud_error queue_resolve(db_browse *b, unsigned network, unsigned type_index, const char *name)
{
	db_resolve *r = resolve_of(b->released.first);
	if (r) {
		aud_list_remove(&r->node);
	} else {
		r = calloc(1, sizeof *r);
		if (!r)
			return AUD_ERR_NOMEMORY;
		aud_list_node_init(&r->node, r);
		r->browse = b;
	}
	r->network = network;
	r->type_index = type_index;
	copy_bounded(r->name, sizeof r->name, name);
	r->resolving = 0;
	r->ref = NULL;
	r->socket = -1;
	aud_list_push_back(&b->pending, &r->node);
	return AUD_SUCCESS;
}

/* Releases the active and pending resolves of one instance. Only the same
   service type is cancelled: a device's other services share its name. */
static void cancel_resolves(db_browse *b, unsigned network, unsigned type_index, const char *name)
{
	aud_list *lists[2] = {&b->active, &b->pending};
	unsigned i;
	for (i = 0; i < 2; i++) {
		aud_list_node *n = lists[i]->first;
		while (n) {
			/* Taken before the release, which relinks the node into another list and would lead
			   the walk astray. */
			aud_list_node *next = n->next;
			db_resolve *r = resolve_of(n);
			if (r->network == network && r->type_index == type_index && strcmp(r->name, name) == 0)
				resolve_release(r);
			n = next;
		}
	}
}

/* Maps a resolve's network number to an interface. Numbers below num_networks use the configured
   indexes, and the number just past them stands for loopback: with 2 networks, 0 and 1 are
   configured ones and 2 is loopback. It must stay in step with find_network, which hands out these
   numbers. */
uint32_t db_resolve_get_interface_index(const db_resolve *r)
{
	const db_browse *b = r ? r->browse : NULL;
	if (!b)
		return 0;
	if (r->network < b->config.num_networks && r->network < DB_BROWSE_MAX_NETWORKS)
		return b->config.interface_indexes[r->network];
	return b->loopback.index;
}

/* ---- Instance counts ---- */

static db_browse_instance *find_instance(db_browse *b, unsigned network, unsigned type_index, const char *name)
{
	aud_list_node *n;
	/* Network, type and name together form the key, so the same device seen on two networks has
	   two counts. Names are compared with case. */
	for (n = b->instances.first; n; n = n->next) {
		db_browse_instance *i = n->owner;
		if (i->network == network && i->type_index == type_index && strcmp(i->name, name) == 0)
			return i;
	}
	return NULL;
}

/* Forgets the counts without calling any lost handler; withdrawing the matching records is left to
   the caller. */
static void clear_instances(db_browse *b)
{
	while (b->instances.first) {
		db_browse_instance *i = b->instances.first->owner;
		aud_list_remove(&i->node);
		free(i);
	}
}

/* ---- DNS-SD replies ---- */

static void db_dnssd_resolve(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err, const char *fullname,
                          const char *host, uint16_t port_be, uint16_t txt_len, const unsigned char *txt, void *ctx)
{
	/* The context is the resolve itself. It is valid here because its DNS-SD reference is closed
	   before the record can be freed. */
	db_resolve *r = ctx;
	db_browse *b = r->browse;
	char host_name[DB_BROWSE_NAME_SIZE];
	size_t n;
	(void)ref;
	(void)flags;
	(void)fullname;
	if (err != 0) {
		/* One instance that does not resolve is skipped; the others go on. */
		LOG(b, AUD_LOG_ERROR, "%s: Error resolving '%s' using socket %d (dns error=%d)\n", __func__, r->name,
		    (int)r->socket, (int)err);
		resolve_release(r);
		return;
	}
	if (r->network < b->config.num_networks) {
		uint32_t want = db_resolve_get_interface_index(r);
		/* An answer from another interface is dropped but the resolve stays active, so the right
		   interface can still answer before the deadline. */
		if (ifindex != want) {
			LOG(b, AUD_LOG_WARNING, "%s: ignoring resolve for %s on interface %u (not %u)", __func__, r->name,
			    ifindex, want);
			return;
		}
	} else if (ifindex != b->loopback.index) {
		/* A resolve numbered past the configured networks belongs to loopback and accepts answers
		   from there alone. */
		return;
	}
	/* Keeps the host name up to its first dot: "studio-1.local." becomes "studio-1". A null host
	   becomes an empty name, and one too long is cut to fit. */
	n = host ? strcspn(host, ".") : 0;
	if (n > sizeof host_name - 1)
		n = sizeof host_name - 1;
	if (n)
		memcpy(host_name, host, n);
	host_name[n] = '\0';
	LOG(b, AUD_LOG_DEBUG, "%s: Resolved '%s' on network %u using socket %d (hosttarget=%s port=%d)\n", __func__,
	    r->name, r->network, (int)r->socket, safe_text(host), (int)port_be);
	/* The port is handed on in network byte order, as DNS-SD delivers it. */
	if (r->type_index < DB_BROWSE_NUM_TYPES && k_types[r->type_index].resolved)
		k_types[r->type_index].resolved(r, host_name, port_be, txt_len, txt);
	/* One accepted answer completes the resolve. DNS-SD allows a reference to be closed from
	   within its own reply. */
	resolve_release(r);
}

/* Finds which of the browser's networks an interface belongs to and returns 0 if none, in which
   case the advertisement is ignored. Networks whose bit is clear in the enable mask are passed
   over. */
static int find_network(db_browse *b, uint32_t ifindex, unsigned *network)
{
	unsigned n;
	for (n = 0; n < b->config.num_networks && n < DB_BROWSE_MAX_NETWORKS; n++) {
		if (!(b->config.network_enable_mask & (1u << n)))
			continue;
		/* An index of 0 means the network isn't tied to an interface yet, so the first one to
		   report claims it. With one network at 0, a report from interface 3 stores 3, and a later
		   one from interface 5 no longer matches. */
		if (b->config.interface_indexes[n] == 0) {
			LOG(b, AUD_LOG_WARNING,
			    "%s: No interface index filter defined for network %u, setting interface index to %d\n", __func__,
			    n, (int)ifindex);
			b->config.interface_indexes[n] = ifindex;
			*network = n;
			return 1;
		}
		if (b->config.interface_indexes[n] == ifindex) {
			*network = n;
			return 1;
		}
	}
	/* Loopback gets the number after the last configured network, which
	   db_resolve_get_interface_index translates back. A loopback index of 0 means none was found. */
	if (b->config.accept_localhost && b->loopback.index != 0 && ifindex == b->loopback.index) {
		*network = b->config.num_networks;
		return 1;
	}
	return 0;
}

/* Types as DNS-SD hands them back may lack the trailing dot. */
static int type_matches(const char *reported, const char *full)
{
	/* Lengths are taken without a closing dot, so "_netaudio-arc._udp" and "_netaudio-arc._udp."
	   both count 18 characters and match. Case is ignored, as usual for DNS names. */
	size_t a = strlen(reported), b = strlen(full);
	if (a && reported[a - 1] == '.')
		a--;
	if (b && full[b - 1] == '.')
		b--;
	return a == b && strncasecmp(reported, full, a) == 0;
}

static void db_dnssd_browse(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err, const char *name,
                         const char *type, const char *domain, void *ctx)
{
	db_browse *b = ctx;
	unsigned network, t;
	db_browse_instance *inst;
	(void)ref;
	if (err != 0) {
		LOG(b, AUD_LOG_WARNING, "%s: browse %s.%s.%s failed: %d\n", __func__, safe_text(name), safe_text(type),
		    safe_text(domain), (int)err);
		/* Only noted here. Tearing down the browses would close the very reference whose reply is
		   running, so db_browse_process does it after the call returns. */
		b->restart_needed = 1;
		return;
	}
	if (!name || !type)
		return;
	if (!find_network(b, ifindex, &network)) {
		LOG(b, AUD_LOG_DEBUG, "%s: Ignoring advertisement %s.%s.%s flags=0x%08x on invalid interface index %d",
		    __func__, name, type, safe_text(domain), flags, (int)ifindex);
		return;
	}
	LOG(b, AUD_LOG_DEBUG, "%s: name=\"%s\" type=\"%s\" domain=\"%s\" flags=0x%08x intf=%u (net=%u)\n", __func__, name,
	    type, safe_text(domain), flags, ifindex, network);
	for (t = 0; t < DB_BROWSE_NUM_TYPES; t++)
		if (k_types[t].full_type && type_matches(type, k_types[t].full_type))
			break;
	/* The loop ran to its end without a match, so there is no row whose limits and handlers could
	   be used below. */
	if (t == DB_BROWSE_NUM_TYPES) {
		LOG(b, AUD_LOG_DEBUG, "%s: unknown service type %s\n", __func__, type);
		return;
	}
	/* The limit is exclusive: a device name may have 31 characters and a channel instance 63. */
	if (name[0] == '\0' || strlen(name) >= k_types[t].name_limit) {
		LOG(b, AUD_LOG_DEBUG, "%s: Ignoring invalid name \"%s\" for service type %s\n", __func__, name, type);
		return;
	}
	inst = find_instance(b, network, t, name);
	if (flags & DNSSD_FLAG_ADD) {
		if (inst) {
			/* A repeated report raises the count. If an instance is added twice, the first removal
			   lowers the count from 2 to 1 and it stays; the second one reports it lost. */
			inst->count++;
		} else if ((inst = calloc(1, sizeof *inst)) != NULL) {
			aud_list_node_init(&inst->node, inst);
			inst->network = network;
			inst->type_index = t;
			inst->count = 1;
			copy_bounded(inst->name, sizeof inst->name, name);
			aud_list_push_back(&b->instances, &inst->node);
		}
		/* Each added report queues a resolve, repeated ones included. A reply can't return an
		   error, so running out of memory is left in pass_error for db_browse_process to return. */
		if (queue_resolve(b, network, t, name) != AUD_SUCCESS)
			b->pass_error = AUD_ERR_NOMEMORY;
		return;
	}
	/* Avahi reports an instance once per interface and IP protocol: it is
	   gone when the last of those reports is gone. */
	if (inst && inst->count > 1) {
		inst->count--;
		LOG(b, AUD_LOG_DEBUG, "%s: \"%s\" still advertised %u more time(s)\n", __func__, name, inst->count);
		return;
	}
	if (inst) {
		aud_list_remove(&inst->node);
		free(inst);
	}
	/* No null check is needed, since the one row without a handler has no full type and can't have
	   matched. The name is DNS-SD's text rather than the instance's copy, so it outlives the free
	   above. */
	k_types[t].lost(b, network, name);
	/* Drops resolves still under way for the instance, whose late answer would otherwise bring
	   back what was just reported lost. */
	cancel_resolves(b, network, t, name);
}

/* ---- Starting and stopping the DNS-SD browses ---- */

static void stop_browses(db_browse *b)
{
	/* Closes the DNS-SD browses, then drops all resolves and instance counts. References and
	   sockets are reset as it goes, so it can be called twice or after a start that got only part
	   of the way. */
	const aud_dnssd_api *api = aud_dnssd_api_get();
	unsigned t;
	for (t = 0; t < DB_BROWSE_NUM_TYPES; t++) {
		if (!(b->type_mask & k_types[t].bit))
			continue;
		/* The SAP listener is no DNS-SD browse: a DNS-SD failure leaves it
		   listening (stop_sap). */
		if (t == DB_BROWSE_INDEX_AES67)
			continue;
		/* The owner is told of a socket change only if something was open. */
		if (b->refs[t] || b->sockets[t] != -1) {
			LOG(b, AUD_LOG_DEBUG, "%s: Stopping browsing for type %s using socket %d\n", "db_browse_stop",
			    k_types[t].description, (int)b->sockets[t]);
			b->sockets_changed = 1;
		}
		if (b->refs[t] && api)
			api->RefDeallocate(b->refs[t]);
		b->refs[t] = NULL;
		b->sockets[t] = -1;
	}
	release_list(&b->active);
	release_list(&b->pending);
	/* Must come after both lists have been released, since releasing moves their records to the
	   list freed here. */
	free_released(b);
	clear_instances(b);
}

/* Opens one DNS-SD browse for each chosen type, all or nothing: the first failure closes those
   already open. It is used for the first start and for restarts alike, which is why the SAP socket
   isn't opened here. */
static aud_error start_browses(db_browse *b)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	unsigned t;
	/* A browser for AES67 announcements alone needs no DNS-SD. */
	if (!api && (b->type_mask & DB_BROWSE_TYPE_ALL & ~(uint32_t)DB_BROWSE_TYPE_AES67))
		return AUD_ERR_DNSSDFAIL;
	for (t = 0; t < DB_BROWSE_NUM_TYPES; t++) {
		char type_text[BROWSE_TYPE_TEXT_SIZE];
		int32_t err;
		if (!(b->type_mask & k_types[t].bit))
			continue;
		/* Opened by start_sap once the DNS-SD browses run. */
		if (t == DB_BROWSE_INDEX_AES67)
			continue;
		/* DNS-SD takes a subtype after a comma, as in "_netaudio-arc._udp.,sub", and then reports
		   only instances registered under it. */
		if (b->subtype[0])
			snprintf(type_text, sizeof type_text, "%s,%s", k_types[t].full_type, b->subtype);
		else
			copy_bounded(type_text, sizeof type_text, k_types[t].full_type);
		b->refs[t] = NULL;
		/* Interface 0 asks for all interfaces; find_network sorts the replies afterwards. */
		err = api->Browse(&b->refs[t], b->dnssd_flags, 0, type_text, "local", db_dnssd_browse, b);
		if (err != 0 || !b->refs[t]) {
			if (err == 0)
				b->refs[t] = NULL;
			/* Called before returning so that types started earlier in this loop don't stay open. */
			stop_browses(b);
			LOG(b, AUD_LOG_ERROR, "Error starting %s (%s) browse (dnssd err=%d)\n", k_types[t].description,
			    type_text, (int)err);
			return AUD_ERR_DNSSDFAIL;
		}
		b->sockets[t] = api->RefSockFD(b->refs[t]);
		b->sockets_changed = 1;
		LOG(b, AUD_LOG_DEBUG, "%s: Started browsing for type %s (%s) using socket %d\n", "db_browse_start_config",
		    k_types[t].description, type_text, (int)b->sockets[t]);
	}
	return AUD_SUCCESS;
}

/* ---- AES67 session announcements ---- */

/* The SAP listener reports sessions in its own terms; the owner gets them
   through the same callback and change record as the tree's records. */
static void sap_session_changed(struct db_browse *b, uint32_t kind, db_browse_sap_session *session, int action)
{
	/* The change record lives on the stack, so the owner's callback can use it only while it runs.
	   The session pointer is passed through as it is. */
	db_browse_change change;
	if (!b || !b->device_changed)
		return;
	change.kind = kind;
	change.record = session;
	b->device_changed(b, &change, (db_browse_action)action);
}

/* Closes the SAP socket and drops the sessions without notifications. */
static void stop_sap(db_browse *b)
{
	aud_socket s = b->sockets[DB_BROWSE_INDEX_AES67];
	/* Without the AES67 type no SAP socket was opened by this browser, so there is nothing to
	   close or clear. */
	if (!(b->type_mask & DB_BROWSE_TYPE_AES67))
		return;
	if (s != -1) {
		LOG(b, AUD_LOG_DEBUG, "%s: Stopping browsing for type %s using socket %d\n", "db_browse_stop", "AES67",
		    (int)s);
		b->sockets_changed = 1;
	}
	(void)db_browse_sap_close(b->sap); /* not open: nothing to do */
	b->sockets[DB_BROWSE_INDEX_AES67] = -1;
	db_browse_sap_clear(b->sap);
}

/* Opens the SAP socket on network 0's interface. A failure stops every
   browse; the owner learns whether it lacks an interface index (INVALIDPARAMETER),
   names one that does not exist (NODEV) or could not get a socket (NOTSOCK). */
static aud_error start_sap(db_browse *b)
{
	static const char *const fn = "db_browse_start_config";
	const char *desc = k_types[DB_BROWSE_INDEX_AES67].description;
	aud_error e;
	if (!(b->type_mask & DB_BROWSE_TYPE_AES67))
		return AUD_SUCCESS;
	/* Set before opening, because the listener joins on the interface named here. Only network 0
	   is used, however many are configured. */
	db_browse_sap_set_network(b->sap, b->config.num_networks, b->config.interface_indexes[0]);
	e = db_browse_sap_open(b->sap, DB_BROWSE_SAP_GROUP);
	if (e == AUD_SUCCESS) {
		b->sockets[DB_BROWSE_INDEX_AES67] = db_browse_sap_get_socket(b->sap);
		b->sockets_changed = 1;
		LOG(b, AUD_LOG_DEBUG, "%s: Started browsing for type %s (%s) using socket %d\n", fn, desc, "SAP",
		    (int)b->sockets[DB_BROWSE_INDEX_AES67]);
		return AUD_SUCCESS;
	}
	/* The DNS-SD browses are already running at this point, so a failed start has to close them as
	   well. */
	stop_browses(b);
	stop_sap(b);
	if (e == AUD_ERR_INVALIDPARAMETER) {
		LOG(b, AUD_LOG_ERROR, "%s: Interface index number must be provided for browsing %s\n", fn, desc);
		return AUD_ERR_INVALIDPARAMETER;
	}
	if (e == AUD_ERR_NODEV)
		return AUD_ERR_NODEV;
	LOG(b, AUD_LOG_ERROR, "%s: Error creating socket for type %s, err=%d)\n", fn, desc, 0);
	return AUD_ERR_NOTSOCK;
}

/* A browse or daemon error: everything the browser learnt through DNS-SD
   is withdrawn (reported, so that the owner's view follows) and the browses
   start again after a pause. */
static void fail_browses(db_browse *b)
{
	/* The pause is copied and counted from the current time: a failure at 10 s with a pause of 3 s
	   allows the next attempt from 13 s on. The SAP listener and its sessions aren't touched. */
	aud_utime pause = b->restart_pause;
	stop_browses(b);
	/* Passing the changed flag lets finish_pass call the owner's changed callback once for the
	   whole withdrawal. */
	db_browse_tree_remove_all(b->tree, &b->changed);
	b->restart_needed = 0;
	b->restart_pending = 1;
	aud_mtime_now(&b->restart_at);
	aud_mtime_add(&b->restart_at, &b->restart_at, &pause);
	LOG(b, AUD_LOG_WARNING, "%s: DNS-SD browsing failed, starting again in %d.%06d s\n", "db_browse_process",
	    (int)pause.tv_sec, (int)pause.tv_usec);
}

/* Runs at the start of each pass while a restart is waiting, and does nothing before the time is
   reached. Each failed attempt moves the time on by another pause, so a missing daemon is retried
   at that pace. */
static void try_restart(db_browse *b)
{
	if (aud_mtime_compare(&b->pass_time, &b->restart_at) < 0)
		return;
	if (start_browses(b) == AUD_SUCCESS) {
		b->restart_pending = 0;
		b->restarts++;
		LOG(b, AUD_LOG_NOTICE, "%s: DNS-SD browsing started again\n", "db_browse_process");
		return;
	}
	aud_mtime_add(&b->restart_at, &b->pass_time, &b->restart_pause);
}

/* ---- Life ---- */

aud_error db_browse_new(aud_env *env, uint32_t type_mask, db_browse **out)
{
	db_browse *b;
	aud_error e;
	unsigned t;
	if (!out)
		return AUD_ERR_INVALIDPARAMETER;
	*out = NULL;
	/* At least one known type must be chosen. Unknown bits next to a known one are accepted and
	   dropped when the mask is stored. */
	if (!(type_mask & DB_BROWSE_TYPE_ALL))
		return AUD_ERR_INVALIDPARAMETER;
	b = calloc(1, sizeof *b);
	if (!b)
		return AUD_ERR_NOMEMORY;
	b->env = env;
	LOG(b, AUD_LOG_DEBUG, "%s: creating new browse (types=0x%08x)\n", __func__, type_mask);
	b->type_mask = type_mask & DB_BROWSE_TYPE_ALL;
	b->dnssd_mode = DB_BROWSE_DNSSD_MODE_PER_OPERATION;
	b->max_resolves = DB_BROWSE_DEFAULT_MAX_RESOLVES;
	b->shared_socket = -1;
	b->restart_pause.tv_sec = DEFAULT_RESTART_PAUSE_SEC;
	for (t = 0; t < DB_BROWSE_NUM_TYPES; t++) {
		b->sockets[t] = -1;
		/* Counts the AES67 type too. The socket limits below are worked out from this number. */
		if (b->type_mask & k_types[t].bit)
			b->num_types++;
	}
	aud_list_init(&b->active);
	aud_list_init(&b->pending);
	aud_list_init(&b->released);
	aud_list_init(&b->instances);
	db_browse_config_init(&b->config);
	b->tree = db_browse_tree_new(b, b->type_mask);
	if (!b->tree) {
		free(b);
		return AUD_ERR_NOMEMORY;
	}
	/* The tree keeps a pointer into the embedded config, so it sees a new number of networks when
	   db_browse_start_config overwrites the struct. The config must therefore stay part of the
	   browser and not be replaced by a pointer. */
	db_browse_tree_set_num_networks_ref(b->tree, &b->config.num_networks);
	e = db_browse_sap_new(b, &b->sap);
	if (e != AUD_SUCCESS) {
		LOG(b, AUD_LOG_WARNING, "%s: Error getting AES67 SAP structure : %d\n", __func__, (int)e);
		db_browse_tree_free(b->tree);
		free(b);
		return e;
	}
	db_browse_sap_set_logger(b->sap, logger_of(b));
	db_browse_sap_set_callback(b->sap, sap_session_changed);
	e = aud_interface_find_loopback(&b->loopback);
	if (e == AUD_SUCCESS) {
		LOG(b, AUD_LOG_DEBUG, "%s: Found localhost interface with index %d\n", __func__, (int)b->loopback.index);
	} else {
		/* A missing loopback isn't fatal. Index 0 makes find_network treat loopback as absent, and
		   browsing goes on for the other interfaces. */
		memset(&b->loopback, 0, sizeof b->loopback);
		LOG(b, AUD_LOG_WARNING, "%s: Error getting localhost interface index: %d\n", __func__, (int)e);
	}
	*out = b;
	return AUD_SUCCESS;
}

/* Stops first, since stopping still uses the tree and the SAP listener freed after it. Null is
   accepted. */
aud_error db_browse_free(db_browse *b)
{
	if (!b)
		return AUD_SUCCESS;
	db_browse_stop(b);
	db_browse_tree_free(b->tree);
	db_browse_sap_free(b->sap);
	free(b);
	return AUD_SUCCESS;
}

void db_browse_config_init(db_browse_config *c)
{
	if (!c)
		return;
	/* Leaves the interface indexes at 0, which makes each network take the first interface that
	   reports. The other defaults are one network, all networks enabled, loopback accepted and 30
	   s for a resolve. */
	memset(c, 0, sizeof *c);
	c->num_networks = 1;
	c->network_enable_mask = 0xFFFFFFFFu;
	c->accept_localhost = 1;
	c->resolve_timeout_sec = 30;
}

/* Starts browsing with a copy of config. Indexes that find_network fills in later go into that
   copy, and the caller's struct stays as it was. On failure nothing is left running and the tree
   is empty. */
aud_error db_browse_start_config(db_browse *b, const db_browse_config *config)
{
	char list[128];
	size_t used = 0;
	unsigned n;
	aud_error e;
	if (!b || !config)
		return AUD_ERR_INVALIDPARAMETER;
	/* A waiting restart counts as running; db_browse_stop clears both states. */
	if (b->running || b->restart_pending)
		return AUD_ERR_INVALIDSTATE;
	if (config->num_networks < 1 || config->num_networks > DB_BROWSE_MAX_NETWORKS)
		return AUD_ERR_INVALIDPARAMETER;
	db_browse_tree_clear(b->tree);
	b->config = *config;
	list[0] = '\0';
	for (n = 0; n < b->config.num_networks; n++) {
		int w = snprintf(list + used, sizeof list - used, "%s%u", n ? "," : "", b->config.interface_indexes[n]);
		/* The list is for the log alone, so when it no longer fits it is cut and the start goes
		   on. */
		if (w < 0 || (size_t)w >= sizeof list - used)
			break;
		used += (size_t)w;
	}
	LOG(b, AUD_LOG_DEBUG, "%s: starting browse on %d interfaces: %s\n", __func__, (int)b->config.num_networks, list);
	/* DNS-SD comes first. If the SAP socket then fails, start_sap itself closes the browses opened
	   here. */
	e = start_browses(b);
	if (e == AUD_SUCCESS)
		e = start_sap(b);
	if (e != AUD_SUCCESS) {
		db_browse_tree_clear(b->tree);
		return e;
	}
	b->running = 1;
	return AUD_SUCCESS;
}

/* Starts with the defaults: one network that takes the first interface to report. */
aud_error db_browse_start(db_browse *b)
{
	db_browse_config c;
	db_browse_config_init(&c);
	return db_browse_start_config(b, &c);
}

/* Ends all browsing and cancels a waiting restart, so a new start is accepted afterwards. Stopping
   a browser that isn't running is allowed. The settings and the last config are kept. */
aud_error db_browse_stop(db_browse *b)
{
	if (!b)
		return AUD_ERR_INVALIDPARAMETER;
	stop_browses(b);
	stop_sap(b);
	db_browse_tree_clear(b->tree);
	b->restart_pending = 0;
	b->restart_needed = 0;
	b->running = 0;
	return AUD_SUCCESS;
}

/* ---- The owner's loop ---- */

aud_error db_browse_get_sockets(db_browse *b, aud_socket_set *set)
{
	/* Adds to the set without emptying it, so the owner can mix in its own sockets. The result
	   goes out of date whenever a pass opens or closes a socket, which the sockets-changed
	   callback announces. */
	aud_list_node *n;
	unsigned t;
	if (!b || !set)
		return AUD_ERR_INVALIDPARAMETER;
	if (!b->running)
		return AUD_ERR_INVALIDSTATE;
	for (t = 0; t < DB_BROWSE_NUM_TYPES; t++) {
		if (!(b->type_mask & k_types[t].bit))
			continue;
		if (t == DB_BROWSE_INDEX_AES67)
			db_browse_sap_get_sockets(b->sap, set);
		else if (b->sockets[t] != -1)
			aud_fd_set_add(set, b->sockets[t]);
	}
	/* Only active resolves have a socket; pending ones haven't been sent. */
	for (n = b->active.first; n; n = n->next)
		if (resolve_of(n)->socket != -1)
			aud_fd_set_add(set, resolve_of(n)->socket);
	return AUD_SUCCESS;
}

/* Sends one resolve and sets its deadline. The record stays in whatever list it is in: on success
   the caller moves it to active, and on an error the caller releases it. */
static aud_error resolve_start(db_browse *b, db_resolve *r)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	aud_utime timeout;
	int32_t err;
	if (r->resolving) {
		LOG(b, AUD_LOG_ERROR, "Error resolving %s: already resolving\n", r->name);
		return AUD_ERR_INVALIDSTATE;
	}
	if (!api)
		return AUD_ERR_DNSSDFAIL;
	r->ref = NULL;
	err = api->Resolve(&r->ref, b->dnssd_flags, db_resolve_get_interface_index(r), r->name,
	                   k_types[r->type_index].full_type, "local", db_dnssd_resolve, r);
	if (err != 0 || !r->ref) {
		LOG(b, AUD_LOG_ERROR, "Error resolving %s: %d\n", r->name, (int)err);
		r->ref = NULL;
		return AUD_ERR_DNSSDFAIL;
	}
	r->socket = api->RefSockFD(r->ref);
	b->sockets_changed = 1;
	timeout.tv_sec = (int32_t)b->config.resolve_timeout_sec;
	/* Microseconds of a million or more are carried into the seconds: 1 s with 2500000 us becomes
	   3 s and 500000 us. */
	timeout.tv_usec = (int32_t)(b->config.resolve_timeout_usec % 1000000u);
	timeout.tv_sec += (int32_t)(b->config.resolve_timeout_usec / 1000000u);
	aud_mtime_add(&r->deadline, &b->pass_time, &timeout);
	/* Set only once a reference exists, because resolve_release closes the reference on the
	   strength of this flag. */
	r->resolving = 1;
	LOG(b, AUD_LOG_DEBUG, "%s: resolve '%s' initiated using socket %d\n", "db_resolve_resolve", r->name,
	    (int)r->socket);
	return AUD_SUCCESS;
}

/* Asks DNS-SD to check whether a PTR record still holds. A platform without this feature counts as
   success and is logged once per browser, so callers needn't tell the platforms apart. The result
   pointer may be null. */
static void reconfirm_record(db_browse *b, uint32_t ifindex, const char *fullname, uint16_t rdlen,
                             const void *rdata, int32_t *result)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	int32_t err = api ? api->ReconfirmRecord(0, ifindex, fullname, RR_TYPE_PTR, RR_CLASS_IN, rdlen, rdata)
	                  : AUD_DNSSD_ERR_UNSUPPORTED;
	if (err == AUD_DNSSD_ERR_UNSUPPORTED) {
		/* Avahi has no reconfirmation; say so once and go on without it. */
		if (!b->reconfirm_unsupported_logged)
			LOG(b, AUD_LOG_NOTICE, "%s: DNS-SD reconfirmation is not supported here (%d); skipped\n",
			    "db_browse_reconfirm", (int)err);
		b->reconfirm_unsupported_logged = 1;
		err = 0;
	}
	if (result)
		*result = err;
}

/* Gives up resolves whose deadline lies before this pass and asks for their records to be
   reconfirmed, so that a stale advertisement can disappear. */
static void time_out_resolves(db_browse *b)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	aud_list_node *n = b->active.first;
	while (n) {
		aud_list_node *next = n->next;
		db_resolve *r = resolve_of(n);
		if (aud_mtime_compare(&r->deadline, &b->pass_time) < 0) {
			char fullname[AUD_DNSSD_FULLNAME_SIZE];
			uint32_t ifindex = db_resolve_get_interface_index(r);
			unsigned t = r->type_index;
			char name[DB_BROWSE_INSTANCE_NAME_SIZE];
			fullname[0] = '\0';
			if (api && api->ConstructFullName(fullname, r->name, k_types[t].full_type, "local") != 0)
				fullname[0] = '\0';
			/* Interface, type and name are saved first, as resolve_release blanks the record and
			   the log and reconfirmation still need them. */
			copy_bounded(name, sizeof name, r->name);
			LOG(b, AUD_LOG_DEBUG, "%s: Resolve %s/%s (%s) timed out, removing and reconfirming\n",
			    "db_browse_process", k_types[t].description, name, fullname);
			resolve_release(r);
			/* Without a full name there is nothing to ask about, so the resolve is simply dropped. */
			if (fullname[0])
				reconfirm_record(b, ifindex, fullname, 0, NULL, NULL);
		}
		n = next;
	}
}

/* Ends every pass, including one cut short by an error. Each owner callback runs at most once
   however many changes there were, and since b is used after them, a callback must not free the
   browser. */
static void finish_pass(db_browse *b, aud_utime *next)
{
	free_released(b);
	if (b->changed && b->changed_callback)
		b->changed_callback(b);
	if (b->sockets_changed && b->sockets_changed_callback)
		b->sockets_changed_callback(b);
	/* Before the next deadline is taken, so that it names a session still
	   to age out rather than one already past. */
	if (db_browse_sap_get_num_sessions(b->sap) > 0)
		db_browse_sap_age(b->sap);
	if (next) {
		int has;
		/* The time left is measured on the monotonic clock, but next is a wall-clock time: 2.5 s
		   left at 1000.0 gives 1002.5. A next of zero means that nothing is due. */
		aud_utime left = db_browse_get_next_timeout(b, &has);
		next->tv_sec = 0;
		next->tv_usec = 0;
		if (has) {
			aud_utime now;
			aud_time_now(&now);
			aud_utime_add(next, &now, &left);
		}
	}
}

/* One pass of the owner's loop: a due restart, answered resolves, timeouts, browses, SAP, then
   queued resolves. Ready may be null, in which case only the timed and queued work is done.
   Sockets that were handled are taken out of ready. */
aud_error db_browse_process(db_browse *b, aud_socket_set *ready, aud_utime *next)
{
	aud_list_node *n;
	unsigned t;
	aud_socket sap_socket;
	if (!b)
		return AUD_ERR_INVALIDPARAMETER;
	if (!b->running)
		return AUD_ERR_INVALIDSTATE;
	/* A single time for the whole pass, so resolves started together get the same deadline. */
	aud_mtime_now(&b->pass_time);
	b->pass_error = AUD_SUCCESS;
	b->sockets_changed = 0;
	b->changed = 0;

	if (b->restart_pending)
		try_restart(b);

	/* Resolves that answered. */
	n = b->active.first;
	while (n && ready) {
		/* The reply may release r and relink its node, so the next node is taken beforehand. The
		   socket is copied for the same reason, as a release resets it. */
		aud_list_node *nx = n->next;
		db_resolve *r = resolve_of(n);
		aud_socket s = r->socket;
		if (s != -1 && aud_fd_list_contains(&ready->read, s)) {
			int32_t err;
			LOG(b, AUD_LOG_DEBUG, "%s: processing resolve %p (type=%d name=%s sdref=%p s=%u)\n", __func__,
			    (void *)r, (int)r->type_index, r->name, (void *)r->ref, (unsigned)s);
			err = dt_dns_sd_process_result(s, r->ref);
			LOG(b, AUD_LOG_DEBUG, "%s: processed resolve %p with err %d\n", __func__, (void *)r, (int)err);
			aud_fd_set_remove(ready, s);
			/* A type index of NONE means the reply ran and released the record itself; releasing
			   or logging it a second time would act on a blank record. */
			if (err != 0 && r->type_index != DB_BROWSE_TYPE_NONE) {
				/* This instance's connection failed: it alone is dropped. */
				LOG(b, AUD_LOG_ERROR, "%s: Error resolving '%s' using socket %d (dns error=%d)\n", __func__,
				    r->name, (int)s, (int)err);
				resolve_release(r);
			}
		}
		n = nx;
	}

	/* After the answers, so a reply that is already waiting wins over a deadline that has just
	   passed. */
	time_out_resolves(b);

	/* The browses. */
	for (t = 0; t < DB_BROWSE_NUM_TYPES && !b->restart_pending; t++) {
		aud_socket s = b->sockets[t];
		int32_t err;
		if (!(b->type_mask & k_types[t].bit) || s == -1 || !ready || !aud_fd_list_contains(&ready->read, s))
			continue;
		/* The SAP socket is read below, also while the browses wait for
		   a restart. */
		if (t == DB_BROWSE_INDEX_AES67)
			continue;
		LOG(b, AUD_LOG_DEBUG, "%s: processing %s socket %d\n", __func__, k_types[t].description, (int)s);
		err = dt_dns_sd_process_result(s, b->refs[t]);
		aud_fd_set_remove(ready, s);
		if (err != 0) {
			LOG(b, AUD_LOG_WARNING, "%s: processing %s socket %d failed: %d\n", __func__, k_types[t].description,
			    (int)s, (int)err);
			b->restart_needed = 1;
		}
		/* The flag may come from the error above or from within a browse reply. fail_browses also
		   sets restart_pending, which ends this loop before it reaches the sockets just closed. */
		if (b->restart_needed)
			fail_browses(b);
		/* An error from a reply ends the pass early. SAP and the queued resolves then wait for the
		   next pass, but the callbacks and the next deadline are still handled. */
		if (b->pass_error != AUD_SUCCESS) {
			aud_error e = b->pass_error;
			finish_pass(b, next);
			return e;
		}
	}

	/* One AES67 announcement. A packet that cannot be read or parsed is
	   logged by the listener and dropped; the pass goes on. */
	sap_socket = b->sockets[DB_BROWSE_INDEX_AES67];
	if ((b->type_mask & DB_BROWSE_TYPE_AES67) && sap_socket != -1 && ready &&
	    aud_fd_list_contains(&ready->read, sap_socket)) {
		LOG(b, AUD_LOG_DEBUG, "%s: processing SAP socket %d\n", __func__, (int)sap_socket);
		(void)db_browse_sap_process(sap_socket, b->sap);
		aud_fd_set_remove(ready, sap_socket);
	}

	/* Queued resolves, within the budget. */
	while (!b->restart_pending && b->active.count < b->max_resolves && b->pending.first) {
		db_resolve *r = resolve_of(b->pending.first);
		/* A resolve that can't be started is dropped and the loop ends. The others stay pending
		   for the next pass instead of failing one after another. */
		if (resolve_start(b, r) != AUD_SUCCESS) {
			resolve_release(r);
			break;
		}
		aud_list_remove(&r->node);
		aud_list_push_back(&b->active, &r->node);
	}

	finish_pass(b, next);
	return AUD_SUCCESS;
}

/* Returns the time left until the earliest of three deadlines: the oldest active resolve, a
   waiting restart and the next SAP session to age out. Without a deadline the result is zero, so
   has_deadline is what tells that apart from something due now. */
aud_utime db_browse_get_next_timeout(const db_browse *b, int *has_deadline)
{
	aud_utime zero = {0, 0};
	aud_mtime now, at;
	int has = 0;
	if (b && b->active.first) {
		/* The first active resolve is enough: they are appended in order of start and share one
		   timeout, so the list is sorted by deadline. */
		at = resolve_of(b->active.first)->deadline;
		has = 1;
	}
	if (b && b->restart_pending && (!has || aud_mtime_compare(&b->restart_at, &at) < 0)) {
		at = b->restart_at;
		has = 1;
	}
	if (b && db_browse_sap_get_num_sessions(b->sap) > 0) {
		aud_utime wall;
		aud_mtime due;
		/* SAP deadlines are wall-clock times and must be converted before they can be compared
		   with the monotonic ones. A zero time is taken as no deadline. */
		if (db_browse_sap_get_next_deadline(b->sap, &wall) == AUD_SUCCESS &&
		    (wall.tv_sec || wall.tv_usec) && aud_mtime_from_wall(&due, &wall) == AUD_SUCCESS &&
		    (!has || aud_mtime_compare(&due, &at) < 0)) {
			at = due;
			has = 1;
		}
	}
	if (has_deadline)
		*has_deadline = has;
	if (!has)
		return zero;
	aud_mtime_now(&now);
	return aud_mtime_until(&now, &at);
}

/* ---- Settings ---- */

aud_error db_browse_set_max_sockets(db_browse *b, uint32_t n)
{
	if (!b)
		return AUD_ERR_INVALIDPARAMETER;
	/* Each type needs a socket and at least one must remain for resolves. With 3 types the least
	   is 4, and a limit of 8 allows 5 resolves at a time. */
	if (n < b->num_types + 1)
		return AUD_ERR_INVALIDPARAMETER;
	if (b->running)
		return AUD_ERR_INVALIDSTATE;
	b->max_resolves = n - b->num_types;
	return AUD_SUCCESS;
}

uint32_t db_browse_get_max_sockets(const db_browse *b)
{
	if (!b)
		return 0;
	return b->num_types + (b->dnssd_mode == DB_BROWSE_DNSSD_MODE_SHARED ? 1 : b->max_resolves);
}

uint32_t db_browse_get_min_sockets(const db_browse *b)
{
	if (!b)
		return 0;
	return b->dnssd_mode == DB_BROWSE_DNSSD_MODE_SHARED ? 1 : b->num_types + 1;
}

aud_error db_browse_set_dnssd_mode(db_browse *b, int mode)
{
	if (!b)
		return AUD_ERR_INVALIDPARAMETER;
	/* Shared mode is refused before the running check, so the answer is the same in any state. A
	   mode of 0 selects the default, which is the per-operation mode. */
	if (mode == DB_BROWSE_DNSSD_MODE_SHARED)
		return AUD_ERR_NOTSUPPORTED;
	if (b->running)
		return AUD_ERR_INVALIDSTATE;
	if (mode != 0 && mode != DB_BROWSE_DNSSD_MODE_PER_OPERATION)
		return AUD_ERR_INVALIDPARAMETER;
	b->dnssd_mode = DB_BROWSE_DNSSD_MODE_PER_OPERATION;
	return AUD_SUCCESS;
}

int db_browse_get_dnssd_mode(const db_browse *b) { return b ? b->dnssd_mode : 0; }
int db_browse_get_default_dnssd_mode(void) { return DB_BROWSE_DNSSD_MODE_PER_OPERATION; }

aud_error db_browse_set_subtype(db_browse *b, const char *subtype)
{
	if (!b)
		return AUD_ERR_INVALIDPARAMETER;
	/* Cleared before the length check, so a subtype that is too long leaves none set rather than
	   the previous one. A change takes effect when the browses next start, restarts included. */
	b->subtype[0] = '\0';
	if (!subtype || !subtype[0])
		return AUD_SUCCESS;
	if (strlen(subtype) >= DB_BROWSE_SUBTYPE_SIZE)
		return AUD_ERR_TRUNCATED;
	copy_bounded(b->subtype, sizeof b->subtype, subtype);
	return AUD_SUCCESS;
}

aud_error db_browse_set_subtype_id(db_browse *b, const aud_id64 *id)
{
	char text[AUD_ID64_TEXT_SIZE];
	if (!b)
		return AUD_ERR_INVALIDPARAMETER;
	/* A null id removes the subtype, just as a null text does. */
	if (!id)
		return db_browse_set_subtype(b, NULL);
	return db_browse_set_subtype(b, aud_id64_to_text(id, text));
}

/* Sets the wait before a restart; negative parts are refused. A restart already waiting keeps its
   time, and the new pause applies from the next failure or failed attempt. */
aud_error db_browse_set_restart_pause(db_browse *b, const aud_utime *pause)
{
	if (!b || !pause || pause->tv_sec < 0 || pause->tv_usec < 0)
		return AUD_ERR_INVALIDPARAMETER;
	b->restart_pause = *pause;
	aud_utime_normalise(&b->restart_pause);
	return AUD_SUCCESS;
}

/* Counts restarts that succeeded; failed attempts aren't included. */
uint32_t db_browse_get_restart_count(const db_browse *b) { return b ? b->restarts : 0; }
void db_browse_set_user_data(db_browse *b, void *user_data)
{
	if (!b)
		return;
	b->user_data = user_data;
	/* Sessions announced from now on carry it. */
	db_browse_sap_set_user_data(b->sap, user_data);
}
void *db_browse_get_user_data(const db_browse *b) { return b ? b->user_data : NULL; }

void db_browse_set_device_changed_callback(db_browse *b, db_browse_device_changed_fn fn)
{
	if (!b)
		return;
	b->device_changed = fn;
	/* The tree keeps the function for its own records, so it has to be told of each change as
	   well. */
	db_browse_tree_set_callback(b->tree, fn);
	/* The SAP listener reaches it through sap_session_changed at each call. */
}

db_browse_device_changed_fn db_browse_get_device_changed_callback(const db_browse *b)
{
	return b ? b->device_changed : NULL;
}
void db_browse_set_changed_callback(db_browse *b, db_browse_changed_fn fn)
{
	if (b)
		b->changed_callback = fn;
}
db_browse_changed_fn db_browse_get_changed_callback(const db_browse *b) { return b ? b->changed_callback : NULL; }
void db_browse_set_sockets_changed_callback(db_browse *b, db_browse_sockets_changed_fn fn)
{
	if (b)
		b->sockets_changed_callback = fn;
}
db_browse_sockets_changed_fn db_browse_get_sockets_changed_callback(const db_browse *b)
{
	return b ? b->sockets_changed_callback : NULL;
}
/* Points into the browser rather than at a copy, so its values change with the next start and when
   find_network fills in an interface index. */
const db_browse_config *db_browse_get_config(const db_browse *b) { return b ? &b->config : NULL; }
uint32_t db_browse_get_num_networks(const db_browse *b) { return b ? b->config.num_networks : 0; }
uint32_t db_browse_get_interface_index(const db_browse *b, unsigned network)
{
	/* Checked against the array size and not the number of networks in use. A result of 0 can
	   therefore also mean a network with no interface yet. */
	return b && network < DB_BROWSE_MAX_NETWORKS ? b->config.interface_indexes[network] : 0;
}
uint32_t db_browse_get_accept_localhost(const db_browse *b) { return b ? b->config.accept_localhost : 0; }
db_browse_tree *db_browse_get_tree(const db_browse *b) { return b ? b->tree : NULL; }
struct db_browse_sap *db_browse_get_sap(const db_browse *b) { return b ? b->sap : NULL; }
uint32_t db_browse_get_num_active_resolves(const db_browse *b) { return b ? b->active.count : 0; }
uint32_t db_browse_get_num_pending_resolves(const db_browse *b) { return b ? b->pending.count : 0; }

/* ---- Names, reconfirming and re-resolving ---- */

int db_browse_split_channel_name(const char *instance, char *device, char *channel)
{
	/* Splits at the first @: "out1@stage" gives channel "out1" and device "stage", and any further
	   @ stays in the device. Each output may be null; otherwise it needs DB_BROWSE_NAME_SIZE
	   bytes, and longer parts are cut. */
	const char *at;
	size_t n;
	if (!instance || !(at = strchr(instance, '@')))
		return 0;
	if (channel) {
		n = (size_t)(at - instance);
		if (n > DB_BROWSE_NAME_SIZE - 1)
			n = DB_BROWSE_NAME_SIZE - 1;
		memcpy(channel, instance, n);
		channel[n] = '\0';
	}
	if (device)
		copy_bounded(device, DB_BROWSE_NAME_SIZE, at + 1);
	return 1;
}

/* Appends one DNS label (a length byte and the text). */
static int put_label(uint8_t *buf, size_t size, size_t *used, const char *text, size_t len)
{
	/* DNS allows labels of 1 to 63 bytes. On failure neither the buffer nor used has changed. */
	if (len == 0 || len > 63 || *used + 1 + len > size)
		return 0;
	buf[(*used)++] = (uint8_t)len;
	memcpy(buf + *used, text, len);
	*used += len;
	return 1;
}

/* Asks DNS-SD to check the PTR record that leads from a service type to one instance. The owner
   name is built as text and the instance name as DNS labels; "amp" under
   "_netaudio-arc._udp.local" takes 4 + 14 + 5 + 6 + 1 = 30 bytes. */
aud_error db_browse_reconfirm(db_browse *b, const char *instance, const char *service, int tcp, const char *domain,
                              uint32_t ifindex)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	char owner[AUD_DNSSD_FULLNAME_SIZE], type[80], dom[AUD_NAME_SIZE * 8];
	uint8_t rdata[AUD_DNSSD_FULLNAME_SIZE];
	size_t used = 0;
	const char *p;
	int32_t err;
	if (!b || !instance || !service)
		return AUD_ERR_INVALIDPARAMETER;
	if (!domain)
		domain = "local";
	if (!api)
		return AUD_ERR_DNSSDFAIL;
	snprintf(type, sizeof type, "%s.%s", service, tcp ? "_tcp" : "_udp");
	snprintf(dom, sizeof dom, "%s.", domain);
	/* With no instance name this yields the service type's own name, which owns the PTR record. */
	if (api->ConstructFullName(owner, NULL, type, dom) != 0)
		return AUD_ERR_DNSSDFAIL;
	/* The instance goes in as one label, so dots in it don't split it, but it can't be longer than
	   63 bytes. */
	if (!put_label(rdata, sizeof rdata, &used, instance, strlen(instance)) ||
	    !put_label(rdata, sizeof rdata, &used, service, strlen(service)) ||
	    !put_label(rdata, sizeof rdata, &used, tcp ? "_tcp" : "_udp", 4))
		return AUD_ERR_INVALIDPARAMETER;
	/* Adds one label per part of the domain. Empty parts are skipped, so a closing dot makes no
	   difference. */
	for (p = domain; *p;) {
		size_t n = strcspn(p, ".");
		if (n && !put_label(rdata, sizeof rdata, &used, p, n))
			return AUD_ERR_INVALIDPARAMETER;
		p += n;
		if (*p == '.')
			p++;
	}
	if (used + 1 > sizeof rdata)
		return AUD_ERR_INVALIDPARAMETER;
	/* A zero length byte, the root label, ends a DNS name. */
	rdata[used++] = 0;
	LOG(b, AUD_LOG_DEBUG, "%s: reconfirming PTR '%s'->'%s.%s.%s.%s.'\n", __func__, owner, instance, service,
	    tcp ? "_tcp" : "_udp", domain);
	reconfirm_record(b, ifindex, owner, (uint16_t)used, rdata, &err);
	return err == 0 ? AUD_SUCCESS : AUD_ERR_DNSSDFAIL;
}

static aud_error network_ifindex(const db_browse *b, unsigned network, uint32_t *ifindex)
{
	*ifindex = network < b->config.num_networks && network < DB_BROWSE_MAX_NETWORKS
	               ? b->config.interface_indexes[network]
	               : b->loopback.index;
	/* Uses the same numbering as db_resolve_get_interface_index but refuses an index of 0, which
	   DNS-SD would take as every interface. A network that no interface has claimed yet gives
	   INVALIDSTATE. */
	return *ifindex ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
}

aud_error db_browse_reconfirm_channel(db_browse *b, const char *channel, const char *device, unsigned network)
{
	char instance[DB_BROWSE_INSTANCE_NAME_SIZE];
	uint32_t ifindex;
	aud_error e;
	if (!b || !channel || !device)
		return AUD_ERR_INVALIDPARAMETER;
	e = network_ifindex(b, network, &ifindex);
	if (e != AUD_SUCCESS)
		return e;
	/* A name that doesn't fit is refused, since a cut one would refer to another record. The cast
	   also catches a negative result, which becomes a huge number. */
	if ((size_t)snprintf(instance, sizeof instance, "%s@%s", channel, device) >= sizeof instance)
		return AUD_ERR_INVALIDPARAMETER;
	return db_browse_reconfirm(b, instance, k_types[DB_BROWSE_INDEX_MEDIA_CHANNEL].service, 0, "local", ifindex);
}

aud_error db_browse_reconfirm_device(db_browse *b, const char *device, unsigned network, uint32_t bits)
{
	/* Media channels are missing because their instances need a channel name too;
	   db_browse_reconfirm_channel handles those. */
	static const unsigned order[] = {DB_BROWSE_INDEX_MEDIA_DEVICE, DB_BROWSE_INDEX_CONMON_DEVICE,
	                                 DB_BROWSE_INDEX_SAFE_MODE, DB_BROWSE_INDEX_UPGRADE_MODE,
	                                 DB_BROWSE_INDEX_VIA_DEVICE};
	uint32_t ifindex;
	unsigned i;
	aud_error e;
	if (!b || !device)
		return AUD_ERR_INVALIDPARAMETER;
	e = network_ifindex(b, network, &ifindex);
	if (e != AUD_SUCCESS)
		return e;
	for (i = 0; i < sizeof order / sizeof order[0]; i++) {
		const type_row *row = &k_types[order[i]];
		if (!(bits & row->bit))
			continue;
		e = db_browse_reconfirm(b, device, row->service, row->tcp, "local", ifindex);
		/* Stops at the first failure; requests already made for earlier types stay in effect. */
		if (e != AUD_SUCCESS)
			return e;
	}
	return AUD_SUCCESS;
}

/* Uses the same key as cancel_resolves, over active and pending resolves alike; released ones
   don't count. */
static int resolve_exists(const db_browse *b, unsigned network, unsigned type_index, const char *name)
{
	const aud_list *lists[2] = {&b->active, &b->pending};
	unsigned i;
	for (i = 0; i < 2; i++) {
		const aud_list_node *n;
		for (n = lists[i]->first; n; n = n->next) {
			const db_resolve *r = n->owner;
			if (r->network == network && r->type_index == type_index && strcmp(r->name, name) == 0)
				return 1;
		}
	}
	return 0;
}

/* Queues new resolves for a known device, one per chosen type in the order below. They are sent by
   a later db_browse_process, so success here means queued and not answered. */
aud_error db_browse_resolve_device(db_browse *b, const char *device, unsigned network, uint32_t bits)
{
	static const unsigned order[] = {DB_BROWSE_INDEX_MEDIA_DEVICE, DB_BROWSE_INDEX_CONMON_DEVICE,
	                                 DB_BROWSE_INDEX_SAFE_MODE, DB_BROWSE_INDEX_UPGRADE_MODE};
	uint32_t ifindex;
	unsigned i;
	aud_error e;
	if (!b || !device)
		return AUD_ERR_INVALIDPARAMETER;
	e = network_ifindex(b, network, &ifindex);
	if (e != AUD_SUCCESS)
		return e;
	for (i = 0; i < sizeof order / sizeof order[0]; i++) {
		if (!(bits & k_types[order[i]].bit))
			continue;
		/* One resolve under way ends the call: types earlier in the order remain queued, and later
		   ones aren't looked at. */
		if (resolve_exists(b, network, order[i], device))
			return AUD_ERR_INPROGRESS;
		e = queue_resolve(b, network, order[i], device);
		if (e != AUD_SUCCESS) {
			b->pass_error = e;
			return e;
		}
	}
	return AUD_SUCCESS;
}
