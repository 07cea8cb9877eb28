/* The SAP listener of a device browser: the socket that receives AES67
 * stream announcements (group 239.255.255.255, UDP port 9875), the list of
 * announced sessions, their change notifications and the ageing of sessions
 * that are no longer announced.
 *
 * Like the browser that owns it, the state takes no locks and starts no
 * threads: the owner adds the socket to its wait set, hands a readable socket
 * to db_browse_sap_process and ages the list once per processing pass. Every
 * notification runs inside those calls, on the owner's thread. */
#ifndef AES67_SAP_H
#define AES67_SAP_H

#include <stddef.h>
#include <stdint.h>

#include "aes67_sdp.h"
#include "aud_error.h"
#include "aud_log.h"
#include "aud_socket.h"
#include "aud_time.h"

#ifdef __cplusplus
extern "C" {
#endif

struct db_browse;

#define DB_BROWSE_SAP_GROUP "239.255.255.255"
#define DB_BROWSE_SAP_PORT 9875
/* Room for the largest UDP payload over IPv4; the text is terminated after it. */
#define DB_BROWSE_SAP_BUFFER_SIZE 65536
/* Sessions kept at most; announcements of further sessions are dropped. */
#define DB_BROWSE_SAP_MAX_SESSIONS 256
/* A session not announced for this long is removed. */
#define DB_BROWSE_SAP_AGE_LIMIT_S 3600

/* The change-record kind of an AES67 session, next to the device tree's
 * device (0), channel (1) and label (2). */
#define DB_BROWSE_CHANGE_KIND_AES67 3

/* Actions of a notification: added, changed, removed. */
enum {
	DB_BROWSE_SAP_ADDED = 0,
	DB_BROWSE_SAP_CHANGED = 1,
	DB_BROWSE_SAP_REMOVED = 2
};

/* What a notification points to: the browser's user data as it was when the
 * session was first announced, followed by the session record. Valid only
 * during the call; a removed session is freed right after it. */
typedef struct db_browse_sap_session {
	void *user_data;
	db_sap_session session;
} db_browse_sap_session;

/* Called as (owning browser, DB_BROWSE_CHANGE_KIND_AES67, session, action).
 * The browser turns kind and record into its own change record and hands
 * them to its device-changed callback. */
typedef void (*db_browse_sap_callback)(struct db_browse *browse, uint32_t kind,
                                       db_browse_sap_session *session, int action);

typedef struct db_browse_sap db_browse_sap;

/* Allocates the state: socket -1, no sessions, no logger. NOMEMORY. */
aud_error db_browse_sap_new(struct db_browse *browse, db_browse_sap **out);
/* Closes the socket, frees every session without notifications and the state. */
void db_browse_sap_free(db_browse_sap *sap);

/* What the owning browser lends: its logger (may be null: nothing is
 * logged), its user data for new sessions, and its configured number of
 * networks with the interface index of network 0 (0: the first interface). */
void db_browse_sap_set_logger(db_browse_sap *sap, aud_logger *logger);
void db_browse_sap_set_user_data(db_browse_sap *sap, void *user_data);
void db_browse_sap_set_network(db_browse_sap *sap, uint32_t num_networks, uint32_t interface_index);
aud_error db_browse_sap_set_callback(db_browse_sap *sap, db_browse_sap_callback callback);

/* Opens the socket on port 9875 and joins group (dotted text) on the
 * network's interface. INVALIDPARAMETER without a network or interface
 * index, NODEV when the configured interface is missing, else the error of
 * the socket call that failed. */
aud_error db_browse_sap_open(db_browse_sap *sap, const char *group);
/* SOCKTNOSUPPORT when the socket was not open. */
aud_error db_browse_sap_close(db_browse_sap *sap);
aud_socket db_browse_sap_get_socket(const db_browse_sap *sap);
/* Adds the socket, when open, to the owner's read set. */
aud_error db_browse_sap_get_sockets(const db_browse_sap *sap, aud_socket_set *set);

/* Receives and handles one packet when socket is the state's readable socket:
 * adds, changes or removes a session and notifies. A packet that is not
 * taken is dropped with a log line: INVALIDDATA when it cannot be parsed,
 * MSGSIZE when it is larger than the buffer, NOBUFS for a new session while
 * DB_BROWSE_SAP_MAX_SESSIONS are known, NOMEMORY; otherwise the receive error
 * (TIMEDOUT when nothing was waiting). The owner goes on with its pass. */
aud_error db_browse_sap_process(aud_socket socket, db_browse_sap *sap);

uint32_t db_browse_sap_get_num_sessions(const db_browse_sap *sap);
/* Removes, with notifications, every session not announced for the age
 * limit. */
aud_error db_browse_sap_age(db_browse_sap *sap);
/* The wall-clock time at which the oldest session ages out, zero when no
 * session exists; lets an owner wake up for it. */
aud_error db_browse_sap_get_next_deadline(const db_browse_sap *sap, aud_utime *deadline);
/* The age limit (DB_BROWSE_SAP_AGE_LIMIT_S seconds by default); INVALIDPARAMETER
 * for a negative or zero duration. */
aud_error db_browse_sap_set_age_limit(db_browse_sap *sap, const aud_utime *limit);
/* Frees every session without notifications. */
aud_error db_browse_sap_clear(db_browse_sap *sap);

/* The parsed description of a session as a notification passes it. */
aud_error db_browse_sap_session_get_description(const db_browse_sap_session *session,
                                                const db_sdp_description **out);
/* The record of the packet handled last (parsed or not). */
const db_sap_session *db_browse_sap_get_current(const db_browse_sap *sap);

#ifdef __cplusplus
}
#endif

#endif /* AES67_SAP_H */
