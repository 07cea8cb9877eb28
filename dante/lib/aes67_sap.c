/* The SAP listener of a device browser and its list of AES67 sessions. */
#define _GNU_SOURCE
#include "aes67_sap.h"

#include <arpa/inet.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "aud_interface.h"
#include "aud_list.h"

/* One known session. The list node sits inside the entry and its owner pointer leads back to it,
   so unlinking needs no search and one free releases both. */
typedef struct sap_entry {
	aud_list_node link;
	aud_mtime announced; /* monotonic, so that a clock change neither ages nor keeps sessions */
	db_browse_sap_session data;
} sap_entry;

struct db_browse_sap {
	struct db_browse *browse;
	aud_list sessions;
	aud_socket socket;
	db_browse_sap_callback callback;
	/* Parse target for each packet, overwritten by the next one. List entries hold their own
	   copies. */
	db_sap_session current;
	aud_logger *logger;
	void *user_data;
	uint32_t num_networks;
	uint32_t interface_index;
	aud_utime age_limit;
	/* Set once the full list has been logged; cleared when a new session finds room again or the
	   list is cleared. */
	int full_reported;
	/* Sized for a whole datagram, one byte left for a terminator. */
	uint8_t buffer[DB_BROWSE_SAP_BUFFER_SIZE];
};

#define SAP_LOG(sap, level, ...)                                                                                       \
	do {                                                                                                           \
		if ((sap)->logger)                                                                                     \
			aud_log((sap)->logger, (level), __VA_ARGS__);                                                  \
	} while (0)

aud_error db_browse_sap_new(struct db_browse *browse, db_browse_sap **out)
{
	if (!out)
		return AUD_ERR_INVALIDPARAMETER;
	*out = NULL;
	db_browse_sap *sap = calloc(1, sizeof *sap);
	if (!sap)
		return AUD_ERR_NOMEMORY;
	sap->browse = browse;
	/* The zero left by calloc would be a valid descriptor number, so the closed state has to be
	   set explicitly. */
	sap->socket = AUD_SOCKET_INVALID;
	aud_list_init(&sap->sessions);
	/* One network with interface index 0: open then takes the first interface listed. */
	sap->num_networks = 1;
	sap->age_limit.tv_sec = DB_BROWSE_SAP_AGE_LIMIT_S;
	*out = sap;
	return AUD_SUCCESS;
}

void db_browse_sap_free(db_browse_sap *sap)
{
	if (!sap)
		return;
	if (aud_socket_is_valid(sap->socket))
		aud_socket_close(&sap->socket);
	db_browse_sap_clear(sap);
	free(sap);
}

void db_browse_sap_set_logger(db_browse_sap *sap, aud_logger *logger)
{
	if (sap)
		sap->logger = logger;
}

void db_browse_sap_set_user_data(db_browse_sap *sap, void *user_data)
{
	if (sap)
		sap->user_data = user_data;
}

/* Takes effect at the next open; a socket already open keeps the membership it joined with. */
void db_browse_sap_set_network(db_browse_sap *sap, uint32_t num_networks, uint32_t interface_index)
{
	if (!sap)
		return;
	sap->num_networks = num_networks;
	sap->interface_index = interface_index;
}

aud_error db_browse_sap_set_callback(db_browse_sap *sap, db_browse_sap_callback callback)
{
	if (!sap)
		return AUD_ERR_INVALIDPARAMETER;
	sap->callback = callback;
	return AUD_SUCCESS;
}

/* Shared exit for failures after the socket exists: it closes the socket and marks it invalid, so
   a failed open leaves the state closed, and passes the error through. */
static aud_error open_failed(db_browse_sap *sap, aud_error e)
{
	aud_socket_close(&sap->socket);
	sap->socket = AUD_SOCKET_INVALID;
	return e;
}

aud_error db_browse_sap_open(db_browse_sap *sap, const char *group)
{
	static const char *const fn = "db_browse_sap_open";
	if (!sap || !group)
		return AUD_ERR_INVALIDPARAMETER;
	/* Refused only when both are zero; an interface index alone is enough to go on. This case also
	   closes a socket that is already open, while a malformed group further down returns without
	   touching it. */
	if (sap->num_networks == 0 && sap->interface_index == 0) {
		if (aud_socket_is_valid(sap->socket))
			aud_socket_close(&sap->socket);
		sap->socket = AUD_SOCKET_INVALID;
		return AUD_ERR_INVALIDPARAMETER;
	}
	struct in_addr g;
	if (inet_pton(AF_INET, group, &g) != 1)
		return AUD_ERR_INVALIDPARAMETER;
	aud_sockaddr local;
	aud_sockaddr_set_any(&local, AF_INET, DB_BROWSE_SAP_PORT);

	aud_error e;
	if (!aud_socket_is_valid(sap->socket)) {
		e = aud_socket_open_udp(&sap->socket, AF_INET);
		if (e != AUD_SUCCESS) {
			SAP_LOG(sap, AUD_LOG_ERROR, "%s: failed to create aes67 udp socket\n", fn);
			sap->socket = AUD_SOCKET_INVALID;
			return e;
		}
	}
	/* Other listeners on this host share the well-known port. */
	if (aud_socket_set_reuseaddr(sap->socket, 1) != AUD_SUCCESS)
		SAP_LOG(sap, AUD_LOG_WARNING, "%s: failed to setopt for reusing aes67 sap address : erronum (%d)\n", fn,
		        errno);
	/* Both reuse options must be set before the bind, which is where they count. A failure here is
	   just logged, as the bind itself shows whether the port can be shared. */
	if (aud_socket_set_reuseport(sap->socket, 1) != AUD_SUCCESS)
		SAP_LOG(sap, AUD_LOG_WARNING, "%s: failed to setopt for reusing aes67 sap port : erronum (%d)\n", fn, errno);
	/* The owner reads only after a wait says readable; a datagram taken by
	 * another listener in between must not block its thread. */
	aud_socket_set_blocking(sap->socket, 0);
	e = aud_socket_bind(sap->socket, &local);
	if (e != AUD_SUCCESS) {
		SAP_LOG(sap, AUD_LOG_ERROR, "%s: failed to listen bind() for aes67\n", fn);
		return open_failed(sap, e);
	}

	aud_interface *list = NULL;
	size_t count = 0;
	e = aud_interface_list(&list, &count);
	if (e != AUD_SUCCESS) {
		SAP_LOG(sap, AUD_LOG_ERROR, "%s: failed to get interface list: %s (%d)\n", fn, aud_error_get_name(e), e);
		return open_failed(sap, e);
	}
	uint32_t index = 0;
	int found = 0;
	/* With interfaces 2 and 3 listed, a configured index of 0 picks 2, 3 picks 3, and 5 finds
	   nothing and ends in NODEV. */
	for (size_t i = 0; i < count; i++) {
		if (sap->interface_index == 0 || list[i].index == sap->interface_index) {
			index = list[i].index;
			found = 1;
			break;
		}
	}
	/* The index has been copied out, so the list can be released here for the found and the
	   missing case alike. */
	aud_interface_list_free(list);
	if (!found) {
		SAP_LOG(sap, AUD_LOG_ERROR, "%s: failed to get active interface index : %d\n", fn,
		        (int)sap->interface_index);
		return open_failed(sap, AUD_ERR_NODEV);
	}
	/* inet_pton left the group in network byte order, and it is passed on like that. */
	e = aud_socket_join_multicast_addr(sap->socket, g.s_addr, index);
	if (e != AUD_SUCCESS) {
		SAP_LOG(sap, AUD_LOG_ERROR, "%s: failed to add membership to interface index %d, %s (%d)\n", fn,
		        (int)index, aud_error_get_name(e), e);
		return open_failed(sap, e);
	}
	return AUD_SUCCESS;
}

/* Known sessions survive a close: they stay in the list and go on ageing until they are removed or
   cleared. */
aud_error db_browse_sap_close(db_browse_sap *sap)
{
	if (!sap)
		return AUD_ERR_INVALIDPARAMETER;
	if (!aud_socket_is_valid(sap->socket))
		return AUD_ERR_SOCKTNOSUPPORT;
	aud_socket_close(&sap->socket);
	sap->socket = AUD_SOCKET_INVALID;
	return AUD_SUCCESS;
}

aud_socket db_browse_sap_get_socket(const db_browse_sap *sap)
{
	return sap ? sap->socket : AUD_SOCKET_INVALID;
}

aud_error db_browse_sap_get_sockets(const db_browse_sap *sap, aud_socket_set *set)
{
	if (!sap || !set)
		return AUD_ERR_INVALIDPARAMETER;
	if (aud_socket_is_valid(sap->socket))
		aud_fd_set_add(set, sap->socket);
	return AUD_SUCCESS;
}

static void notify(db_browse_sap *sap, sap_entry *entry, int action)
{
	if (sap->callback)
		sap->callback(sap->browse, DB_BROWSE_CHANGE_KIND_AES67, &entry->data, action);
}

/* Unlinks, reports as removed, frees. */
static void remove_entry(db_browse_sap *sap, sap_entry *entry)
{
	/* Unlinked before the report, so a callback that asks for the session count no longer finds
	   this one counted. The record itself stays readable until the free below. */
	aud_list_remove(&entry->link);
	notify(sap, entry, DB_BROWSE_SAP_REMOVED);
	free(entry);
}

/* Linear search, bounded by the session limit. db_sap_session_same decides identity; the
   description hash is compared separately by the caller, so a changed description still finds its
   old entry. */
static sap_entry *find_entry(db_browse_sap *sap, const db_sap_session *session)
{
	for (aud_list_node *n = sap->sessions.first; n; n = n->next) {
		sap_entry *entry = n->owner;
		if (db_sap_session_same(&entry->data.session, session))
			return entry;
	}
	return NULL;
}

/* Receives one datagram, parses it into current and matches it against the list. A known session
   is removed, refreshed or updated; an unknown one is added if there is room. The callback runs
   after the list has been brought up to date. */
aud_error db_browse_sap_process(aud_socket socket, db_browse_sap *sap)
{
	static const char *const fn = "db_browse_sap_process";
	if (!sap || !aud_socket_is_valid(socket) || socket != sap->socket)
		return AUD_ERR_INVALIDPARAMETER;
	/* Capacity on the way in, received length on the way out: 65535 of the 65536 bytes, which
	   keeps the last one free. */
	size_t len = sizeof sap->buffer - 1;
	aud_error e = aud_socket_recv(socket, sap->buffer, &len);
	if (e == AUD_ERR_MSGSIZE) {
		SAP_LOG(sap, AUD_LOG_WARNING, "%s: dropped a SAP packet larger than %u bytes\n", fn,
		        (unsigned)(sizeof sap->buffer - 1));
		return e;
	}
	if (e == AUD_ERR_TIMEDOUT || e == AUD_ERR_TRYAGAIN)
		return e; /* nothing waiting: another listener on the port took it */
	if (e != AUD_SUCCESS) {
		SAP_LOG(sap, AUD_LOG_ERROR, "%s: failed to get aes67 socket data - errno - %d\n", fn, errno);
		return e;
	}
	if (get_sdp_parsed_structure(sap->buffer, len, &sap->current) != AUD_SUCCESS) {
		SAP_LOG(sap, AUD_LOG_WARNING, "%s: failed to parse SAP + SDP packet\n", fn);
		return AUD_ERR_INVALIDDATA;
	}

	aud_mtime now;
	aud_mtime_now(&now);
	sap_entry *entry = find_entry(sap, &sap->current);
	if (entry) {
		if (sap->current.message_type == DB_SAP_MESSAGE_DELETION) {
			remove_entry(sap, entry);
			return AUD_SUCCESS;
		}
		/* Refreshed before the hash is compared, so a plain repeat keeps the session alive without
		   a notification. */
		entry->announced = now;
		/* The same hash announces the same description again. */
		if (entry->data.session.message_id_hash == sap->current.message_id_hash)
			return AUD_SUCCESS;
		/* Replaces the session part alone; the user data stays as it was at the first
		   announcement. */
		entry->data.session = sap->current;
		notify(sap, entry, DB_BROWSE_SAP_CHANGED);
		return AUD_SUCCESS;
	}
	/* A deletion for an unknown session has nothing to remove. Without this check it would be
	   added as a new session below. */
	if (sap->current.message_type == DB_SAP_MESSAGE_DELETION)
		return AUD_SUCCESS;
	/* Reached by new sessions only, so with 256 known the existing ones can still be refreshed,
	   changed and deleted. */
	if (sap->sessions.count >= DB_BROWSE_SAP_MAX_SESSIONS) {
		/* Once per spell of a full list, so that a flood does not flood the log. */
		if (!sap->full_reported)
			SAP_LOG(sap, AUD_LOG_WARNING, "%s: %u AES67 sessions known, further announcements dropped\n", fn,
			        (unsigned)DB_BROWSE_SAP_MAX_SESSIONS);
		sap->full_reported = 1;
		return AUD_ERR_NOBUFS;
	}
	sap->full_reported = 0;
	entry = calloc(1, sizeof *entry);
	if (!entry)
		return AUD_ERR_NOMEMORY;
	/* Sets the owner pointer through which the list walks get from a node to its entry. */
	aud_list_node_init(&entry->link, entry);
	entry->announced = now;
	entry->data.user_data = sap->user_data;
	entry->data.session = sap->current;
	/* In the list before the notification, so the count seen by the callback includes the new
	   session. */
	aud_list_push_back(&sap->sessions, &entry->link);
	notify(sap, entry, DB_BROWSE_SAP_ADDED);
	return AUD_SUCCESS;
}

uint32_t db_browse_sap_get_num_sessions(const db_browse_sap *sap)
{
	return sap ? sap->sessions.count : 0;
}

/* Reaching the limit counts as aged: announced at 100 s with a limit of 3600 s, a session goes at
   3700 s, the instant that db_browse_sap_get_next_deadline gives for it. */
static int aged(const db_browse_sap *sap, const sap_entry *entry, const aud_mtime *now)
{
	aud_utime silent = aud_mtime_until(&entry->announced, now);
	return aud_utime_compare(&silent, &sap->age_limit) >= 0;
}

aud_error db_browse_sap_age(db_browse_sap *sap)
{
	if (!sap)
		return AUD_ERR_INVALIDPARAMETER;
	/* Read once, so that all sessions in this pass are measured against the same instant, however
	   long the callbacks take. */
	aud_mtime now;
	aud_mtime_now(&now);
	/* A notification may change the list: start over after each removal. */
	int again = 1;
	while (again) {
		again = 0;
		for (aud_list_node *n = sap->sessions.first; n; n = n->next) {
			sap_entry *entry = n->owner;
			if (aged(sap, entry, &now)) {
				/* Frees the entry that n belongs to, so the inner loop must be left without
				   reading n->next. */
				remove_entry(sap, entry);
				again = 1;
				break;
			}
		}
	}
	return AUD_SUCCESS;
}

aud_error db_browse_sap_get_next_deadline(const db_browse_sap *sap, aud_utime *deadline)
{
	if (!sap || !deadline)
		return AUD_ERR_INVALIDPARAMETER;
	/* Zero is the answer for an empty list and is set first, so that the early return below still
	   gives a defined value. */
	deadline->tv_sec = 0;
	deadline->tv_usec = 0;
	const sap_entry *oldest = NULL;
	/* The whole list is searched because a refreshed entry keeps its place: the first entry is the
	   one added earliest, not necessarily the one silent longest. With announcements at 100 s and
	   40 s and a limit of 3600 s, the deadline is 3640 s. */
	for (const aud_list_node *n = sap->sessions.first; n; n = n->next) {
		const sap_entry *entry = n->owner;
		if (!oldest || aud_mtime_compare(&entry->announced, &oldest->announced) < 0)
			oldest = entry;
	}
	if (!oldest)
		return AUD_SUCCESS;
	aud_mtime due;
	aud_mtime_add(&due, &oldest->announced, &sap->age_limit);
	/* The conversion holds for the wall clock as it is now; after a clock change the deadline has
	   to be asked for again. */
	return aud_mtime_to_wall(deadline, &due);
}

aud_error db_browse_sap_set_age_limit(db_browse_sap *sap, const aud_utime *limit)
{
	if (!sap || !limit || limit->tv_sec < 0 || limit->tv_usec < 0 || (limit->tv_sec == 0 && limit->tv_usec == 0))
		return AUD_ERR_INVALIDPARAMETER;
	/* Entries store when they were announced, not when they expire, so a new limit also applies to
	   sessions already known. */
	sap->age_limit = *limit;
	/* The check above lets a microsecond part of a million or more through, so the stored copy is
	   brought into normal form before it is compared or added. */
	aud_utime_normalise(&sap->age_limit);
	return AUD_SUCCESS;
}

/* Unlike remove_entry this does not call the callback, so an owner that mirrors the sessions must
   drop its own copies. The socket stays open, and later announcements add the sessions afresh. */
aud_error db_browse_sap_clear(db_browse_sap *sap)
{
	if (!sap)
		return AUD_ERR_INVALIDPARAMETER;
	while (sap->sessions.first) {
		sap_entry *entry = sap->sessions.first->owner;
		aud_list_remove(&entry->link);
		free(entry);
	}
	sap->full_reported = 0;
	return AUD_SUCCESS;
}

/* Hands out a pointer into the session record, not a copy, so it is valid no longer than the
   record itself. */
aud_error db_browse_sap_session_get_description(const db_browse_sap_session *session,
                                                const db_sdp_description **out)
{
	if (!session || !out)
		return AUD_ERR_INVALIDPARAMETER;
	*out = &session->session.sdp;
	return AUD_SUCCESS;
}

/* Points into the state: the next packet overwrites the contents, and freeing the state ends its
   life. */
const db_sap_session *db_browse_sap_get_current(const db_browse_sap *sap)
{
	return sap ? &sap->current : NULL;
}
