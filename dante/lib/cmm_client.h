/* The client of the PC's local CMM service: the service that owns the PC's
 * Dante network configuration (which adapters the PC's Dante device uses,
 * the lock, the processes using the service, the system state).
 *
 * The client keeps a session over UDP on the loopback address, mirrors the
 * service's interface list and system status, and sends SET CONFIG with up to
 * two interfaces. One thread uses a client at a time. */
#ifndef CMM_CLIENT_H
#define CMM_CLIENT_H

#include <stdint.h>
#include <wchar.h>

#include "aud_env.h"
#include "aud_error.h"
#include "aud_socket.h"
#include "aud_time.h"
#include "dgcp2_client.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CMM_PROTOCOL_ID 0x1001
#define CMM_DEFAULT_PORT 8850
#define CMM_INTERFACE_NAME_LENGTH 64
#define CMM_PROCESS_NAME_LENGTH 64
#define CMM_DEVICE_NAME_LENGTH 32
#define CMM_MAX_INTERFACES 16
#define CMM_MAX_CONFIG_INTERFACES 2
#define CMM_MAX_PROCESSES 16

enum {
	CMM_OPCODE_OPTIONS = 0x100,
	CMM_OPCODE_STATE = 0x101,
	CMM_OPCODE_SET_CONFIG = 0x110
};

/* Answer status values of the service, above the DGCP2 ones. */
enum {
	CMM_STATUS_INVALID_API = 256,
	CMM_STATUS_INVALID_DATA = 257,
	CMM_STATUS_INVALID_STATE = 258,
	CMM_STATUS_SYSTEM_ERROR = 259
};

enum {
	CMM_SYSTEM_STATUS_UNKNOWN = 0,
	CMM_SYSTEM_STATUS_READY = 1,
	CMM_SYSTEM_STATUS_CHANGING = 2,
	CMM_SYSTEM_STATUS_INVALID_CONFIG = 3,
	CMM_SYSTEM_STATUS_OPTIONS_CHANGED = 4
};

enum {
	CMM_CONNECTION_NOT_CONNECTED = 0,
	CMM_CONNECTION_CONNECTING = 1,
	CMM_CONNECTION_CONNECTED = 2
};

/* Flags handed to the event callback. */
enum {
	CMM_EVENT_REQUEST_DONE = 0x01,
	CMM_EVENT_CONNECTION = 0x02,
	CMM_EVENT_PROCESS = 0x04,
	CMM_EVENT_INTERFACES = 0x08,
	CMM_EVENT_STATUS = 0x10
};

/* What the client knows. */
enum {
	CMM_KNOWN_INFO = 0x1,
	CMM_KNOWN_INTERFACES = 0x2,
	CMM_KNOWN_STATUS = 0x4
};

enum {
	CMM_SET_CONFIG_CONFIG = 0x1,
	CMM_SET_CONFIG_LOCK = 0x2
};

/* An adapter as the service lists it. The name keeps this platform's wide
 * characters; on the wire each travels as a 16-bit unit. All zero stands
 * for "no interface". */
typedef struct cmm_interface {
	wchar_t name[CMM_INTERFACE_NAME_LENGTH];
	uint8_t mac[6];
} cmm_interface;

typedef struct cmm_interface_list {
	uint16_t count;
	cmm_interface interfaces[CMM_MAX_INTERFACES];
} cmm_interface_list;

/* Primary and, on a redundant system, secondary interface. */
typedef struct cmm_config {
	uint16_t count;
	cmm_interface interfaces[CMM_MAX_CONFIG_INTERFACES];
} cmm_config;

typedef struct cmm_process {
	char name[CMM_PROCESS_NAME_LENGTH];
	uint32_t id;
	uint32_t locked;
} cmm_process;

typedef struct cmm_info {
	uint32_t version; /* byte 0 major, byte 1 minor, bytes 2-3 patch */
	uint16_t max_networks;
} cmm_info;

typedef struct cmm_status {
	uint16_t system_status;
	char dante_device_name[CMM_DEVICE_NAME_LENGTH];
	cmm_config current;
	cmm_config pending;
	uint16_t process_count;
	cmm_process processes[CMM_MAX_PROCESSES];
} cmm_status;

typedef struct cmm_set_config {
	uint16_t flags;
	cmm_config config;
	uint32_t lock;
} cmm_set_config;

typedef struct cmm_client cmm_client;
typedef void (*cmm_client_event_fn)(cmm_client *client, unsigned flags, aud_error result);

/* Client life. */
cmm_client *cmm_client_new(aud_env *env);
aud_error cmm_client_set_port(cmm_client *c, uint16_t port);
aud_error cmm_client_init(cmm_client *c, const char *name);
/* Keepalive send interval and silence limit (10 s and 31 s unless set);
 * call after cmm_client_init. */
aud_error cmm_client_set_keepalive_times(cmm_client *c, const aud_utime *send_interval, const aud_utime *recv_timeout);
aud_error cmm_client_start(cmm_client *c);
aud_error cmm_client_stop(cmm_client *c);
aud_error cmm_client_set_system_config(cmm_client *c, const cmm_set_config *request);
aud_error cmm_client_cancel_request(cmm_client *c);
aud_error cmm_client_process(cmm_client *c, aud_utime *next_timeout);
void cmm_client_set_sleeping(cmm_client *c, int sleeping);
void cmm_client_close(cmm_client *c);
void cmm_client_delete(cmm_client *c);

int cmm_client_get_state(const cmm_client *c);
aud_socket cmm_client_get_socket(const cmm_client *c);
void *cmm_client_get_user_data(const cmm_client *c);
cmm_client_event_fn cmm_client_get_event_callback(const cmm_client *c);
int cmm_client_has_pending(const cmm_client *c);
aud_utime cmm_client_get_next_timeout(const cmm_client *c);
const cmm_info *cmm_client_get_info(const cmm_client *c);
const cmm_interface_list *cmm_client_get_interfaces(const cmm_client *c);
const cmm_status *cmm_client_get_status(const cmm_client *c);
const cmm_process *cmm_client_get_process(const cmm_client *c);
cmm_config *cmm_client_get_config_to_send(cmm_client *c);
dgcp2_client *cmm_client_get_dgcp2(const cmm_client *c);
void cmm_client_set_user_data(cmm_client *c, void *context);
void cmm_client_set_event_callback(cmm_client *c, cmm_client_event_fn callback);

/* Info. */
uint32_t cmm_client_info_get_version(const cmm_info *info);
uint16_t cmm_client_info_get_max_networks(const cmm_info *info);

/* Interfaces and configs. */
unsigned cmm_interface_list_count(const cmm_interface_list *list);
uint16_t cmm_interface_list_get_count16(const cmm_interface_list *list);
const cmm_interface *cmm_interface_list_get(const cmm_interface_list *list, unsigned n);
const cmm_interface *cmm_config_get_interface(const cmm_config *config, unsigned n);
const cmm_interface *cmm_interface_list_find(const cmm_interface_list *list, const wchar_t *name);
const cmm_interface *cmm_interface_list_find_mac(const cmm_interface_list *list, const uint8_t mac[6]);
const cmm_interface *cmm_config_find_mac(const cmm_config *config, const uint8_t mac[6]);
const uint8_t *cmm_interface_get_mac(const cmm_interface *iface);
const wchar_t *cmm_interface_get_name(const cmm_interface *iface);
int cmm_interface_is_set(const cmm_interface *iface);
int cmm_interface_equal(const cmm_interface *a, const cmm_interface *b);
int cmm_config_equal(const cmm_config *a, const cmm_config *b);
cmm_config *cmm_config_new(void);
void cmm_config_free(cmm_config *config);
void cmm_config_clear(cmm_config *config);
aud_error cmm_config_add_interface(cmm_config *config, const cmm_interface_list *list, const uint8_t mac[6]);
aud_error cmm_config_add_no_interface(cmm_config *config);
int cmm_config_check(const cmm_config *config, const cmm_info *info, const cmm_interface_list *list);
/* The PC's multicast-capable, non-loopback adapters of kind 1 (kinds 3 and
 * 4 too when asked), at most 16. */
aud_error cmm_interface_list_from_system(cmm_interface_list *list, int include_other_kinds);
struct aud_interface;
int cmm_adapter_is_usable(const struct aud_interface *iface, int include_other_kinds);

/* Status. */
uint16_t cmm_status_get_system_status(const cmm_status *s);
const char *cmm_status_get_dante_device_name(const cmm_status *s);
const cmm_config *cmm_status_get_interfaces(const cmm_status *s);
const cmm_config *cmm_status_get_pending_config(const cmm_status *s);
uint16_t cmm_status_get_process_count(const cmm_status *s);
const cmm_process *cmm_status_get_process(const cmm_status *s, unsigned n);
const char *cmm_process_get_name(const cmm_process *p);
uint32_t cmm_process_get_id(const cmm_process *p);
uint32_t cmm_process_get_state(const cmm_process *p);
int cmm_process_equal(const cmm_process *a, const cmm_process *b);
int cmm_status_equal(const cmm_status *a, const cmm_status *b);
const char *cmm_system_status_name(uint16_t status);
const char *cmm_status_name(uint16_t status);
aud_error cmm_status_to_error(uint16_t status);

/* Printers (debug lines through the environment's logger). */
void cmm_print_interfaces(aud_logger *log, const char *prefix, const cmm_config *config);
void cmm_print_interface_list(aud_logger *log, const char *prefix, const cmm_interface_list *list);
void cmm_print_status(aud_logger *log, const char *prefix, const cmm_status *s);
void cmm_print_config(aud_logger *log, const char *prefix, const cmm_set_config *request);

/* Message writers and readers; each element is written at the body's end
 * and its position returned. The readers check every position and length
 * and give 36 for a root list that is too short. */
aud_error cmm_write_process(dgcp2_message *m, const cmm_process *p, uint16_t *pos);
aud_error cmm_write_process_list(dgcp2_message *m, const cmm_process *p, uint16_t count, uint16_t *pos);
aud_error cmm_write_info(dgcp2_message *m, const cmm_info *info, uint16_t *pos);
aud_error cmm_write_interface(dgcp2_message *m, const cmm_interface *iface, uint16_t *pos);
aud_error cmm_write_interface_list(dgcp2_message *m, const cmm_interface *ifaces, uint16_t count, uint16_t *pos);
aud_error cmm_write_interface_config(dgcp2_message *m, const cmm_config *config, uint16_t protocol, uint16_t *pos);
aud_error cmm_write_options(dgcp2_message *m, const cmm_interface_list *list, uint16_t *pos);
aud_error cmm_write_status(dgcp2_message *m, const cmm_status *s, uint16_t *pos);
aud_error cmm_write_set_config(dgcp2_message *m, const cmm_set_config *request, uint16_t protocol, uint16_t *pos);
aud_error cmm_read_process(const dgcp2_message *m, uint16_t pos, cmm_process *p);
aud_error cmm_read_info(const dgcp2_message *m, uint16_t pos, cmm_info *info);
aud_error cmm_read_interface(const dgcp2_message *m, uint16_t pos, cmm_interface *iface);
/* Keeps at most room entries (16 or 2); count becomes the number kept. */
aud_error cmm_read_interface_list(const dgcp2_message *m, uint16_t pos, cmm_interface *out, uint16_t room,
                                  uint16_t *count);
aud_error cmm_read_interface_config(const dgcp2_message *m, uint16_t pos, cmm_config *config);
aud_error cmm_read_options(const dgcp2_message *m, uint16_t pos, cmm_interface_list *list);
aud_error cmm_read_process_list(const dgcp2_message *m, uint16_t pos, cmm_process *out, uint16_t *count);
aud_error cmm_read_status(const dgcp2_message *m, uint16_t pos, cmm_status *s);
aud_error cmm_read_set_config(const dgcp2_message *m, uint16_t pos, cmm_set_config *request);
uint16_t cmm_message_get_opcode(const dgcp2_message *m);
uint16_t cmm_message_get_type(const dgcp2_message *m);

#ifdef __cplusplus
}
#endif

#endif
