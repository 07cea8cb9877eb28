/* A routing device: one Dante device as the routing protocol sees it, opened
 * inside a routing device set either by its Dante name (found through
 * DNS-SD) or by explicit addresses. After its capability sequence (the
 * capability, property-availability and names queries) it is ACTIVE; its
 * contents are then kept as stale flags per kind of data, and every change
 * reaches the owner through one change callback with a bit mask of what
 * changed: while an answer is being handled the bits are collected and
 * reported once at its end.
 *
 * Change and completion callbacks run inside dr_devices_process; they may
 * read the device and start or cancel requests, but a device is closed by
 * its owner only after dr_devices_process has returned, since the answer's
 * handling still uses the device after its callbacks. */
#ifndef DR_DEVICE_H
#define DR_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"
#include "aud_interface.h"
#include "aud_socket.h"
#include "dr_device_resolve.h"
#include "dr_devices.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum dr_device_state {
	DR_DEVICE_STATE_ERROR = 0,
	DR_DEVICE_STATE_RESOLVING = 1,
	DR_DEVICE_STATE_RESOLVED = 2,
	DR_DEVICE_STATE_QUERYING = 3,
	DR_DEVICE_STATE_ACTIVE = 4
} dr_device_state;

/* Change bits. */
enum {
	DR_DEVICE_CHANGE_TXCHANNELS = 0x1,
	DR_DEVICE_CHANGE_RXCHANNELS = 0x2,
	DR_DEVICE_CHANGE_TXLABELS = 0x4,
	DR_DEVICE_CHANGE_TXFLOWS = 0x8,
	DR_DEVICE_CHANGE_RXFLOWS = 0x10,
	DR_DEVICE_CHANGE_PROPERTIES = 0x20,
	DR_DEVICE_CHANGE_NAME = 0x40,
	DR_DEVICE_CHANGE_STATE = 0x80,
	DR_DEVICE_CHANGE_STALE = 0x100,
	DR_DEVICE_CHANGE_STATUS = 0x200,
	DR_DEVICE_CHANGE_ADDRESSES = 0x400,
	DR_DEVICE_CHANGE_RXFLOW_ERROR_FLAGS = 0x800,
	DR_DEVICE_CHANGE_RXFLOW_EARLY_PACKETS = 0x1000,
	DR_DEVICE_CHANGE_RXFLOW_LATE_PACKETS = 0x2000,
	DR_DEVICE_CHANGE_RXFLOW_DROPPED_PACKETS = 0x4000,
	DR_DEVICE_CHANGE_RXFLOW_OUT_OF_ORDER_PACKETS = 0x8000,
	DR_DEVICE_CHANGE_RXFLOW_MAX_LATENCY = 0x10000
};

/* Kinds of data kept as stale flags. */
enum {
	DR_DEVICE_KIND_TXCHANNELS = 0,
	DR_DEVICE_KIND_RXCHANNELS = 1,
	DR_DEVICE_KIND_TXLABELS = 2,
	DR_DEVICE_KIND_TXFLOWS = 3,
	DR_DEVICE_KIND_RXFLOWS = 4,
	DR_DEVICE_KIND_PROPERTIES = 5,
	DR_DEVICE_KIND_COUNT = 6
};

#define DR_DEVICE_NAME_SIZE DGCP_NAME_SIZE
#define DR_DEVICE_STATE_MESSAGE_SIZE 128
/* A device has at most a primary and a secondary network interface. */
#define DR_DEVICE_MAX_INTERFACES 2

typedef void (*dr_device_changed_fn)(dr_device *device, uint32_t changes);

/* ---- Open configuration ---- */
enum { DR_OPEN_ADDRESSES = 0x1, DR_OPEN_INTERFACES = 0x2 };
enum { DR_OPEN_IF_NAME = 0x1, DR_OPEN_IF_INDEX = 0x2 };
typedef struct dr_device_open_config {
	const char *name;
	uint32_t count;
	uint32_t mode;
	struct {
		uint32_t flags;
		char name[64];
		aud_interface iface;
		uint32_t index;
	} interfaces[2];
	struct {
		uint32_t addr; /* network order; 0 unused */
		uint16_t port; /* 0: 4440 */
	} addresses[2];
} dr_device_open_config;

dr_device_open_config *dr_device_open_config_new(const char *name);
void dr_device_open_config_init(dr_device_open_config *config, const char *name);
void dr_device_open_config_delete(dr_device_open_config *config);
void dr_device_open_config_set_address(dr_device_open_config *config, unsigned index, uint32_t addr, uint16_t port);
void dr_device_open_config_set_interface_index(dr_device_open_config *config, unsigned index, uint32_t ifindex);
void dr_device_open_config_set_interface_name(dr_device_open_config *config, unsigned index, const char *name);

/* ---- Opening and closing ---- */
aud_error dr_device_open_with_config(dr_devices *devices, const dr_device_open_config *config, dr_device **out);
aud_error dr_device_open_by_name(dr_devices *devices, const char *name, dr_device **out);
aud_error dr_device_open_by_name_on_interface(dr_devices *devices, const char *name, uint32_t ifindex,
                                              dr_device **out);
aud_error dr_device_open_by_name_on_interfaces(dr_devices *devices, const char *name, unsigned count,
                                               const uint32_t *ifindexes, dr_device **out);
/* Only the indexes whose bit (by position) is set in mask; 3 for count 0 or
 * an empty selection. */
aud_error dr_device_open_by_name_on_selected_interfaces(dr_devices *devices, const char *name, unsigned count,
                                                        const uint32_t *ifindexes, uint32_t mask, dr_device **out);
/* addrs in network order; ports 0 (or none) mean 4440. */
aud_error dr_device_open_addresses_ports(dr_devices *devices, unsigned count, const uint32_t *addrs,
                                         const uint16_t *ports, dr_device **out);
aud_error dr_device_open_addresses(dr_devices *devices, unsigned count, const uint32_t *addrs, dr_device **out);
aud_error dr_device_open_local_sockaddr(dr_devices *devices, const aud_sockaddr *address, uint16_t arcp_version,
                                        dr_device **out);
aud_error dr_device_open_local_port_version(dr_devices *devices, uint16_t port, uint16_t arcp_version,
                                            dr_device **out);
void dr_device_close(dr_device *device);
/* Sends a rename to name (no answer awaited) and closes; when the send
 * fails the device stays open in the error state. */
aud_error dr_device_close_rename(dr_device *device, const char *name);

/* ---- Capability sequence, names, stale kinds ---- */
/* 5 unless RESOLVED or later (and not ERROR). */
aud_error dr_device_query_capabilities(dr_device *device, dr_request_fn callback, dr_request_id *out);
aud_error dr_device_query_names(dr_device *device, dr_request_fn callback, dr_request_id *out);
/* Sends the update query of a stale kind (DR_DEVICE_KIND_*): 5 unless
 * ACTIVE, 3 for an unknown kind; a kind that needs no query is cleared and
 * gives 0 with *out NULL. */
aud_error dr_device_update(dr_device *device, dr_request_fn callback, dr_request_id *out, unsigned kind);
int dr_device_is_stale(const dr_device *device, unsigned kind);
void dr_device_mark_stale(dr_device *device, unsigned kind);
void dr_device_clear_stale(dr_device *device, unsigned kind);
int dr_device_has_kind(const dr_device *device, unsigned kind);
aud_error dr_device_cancel_request(dr_device *device, dr_request_id request);
int dr_device_is_request_active(dr_device *device, dr_request_id request);

/* ---- Owner hooks ---- */
void dr_device_set_changed_callback(dr_device *device, dr_device_changed_fn fn);
dr_device_changed_fn dr_device_get_changed_callback(const dr_device *device);
void dr_device_set_user_data(dr_device *device, void *user);
void *dr_device_get_user_data(const dr_device *device);

/* ---- Getters ---- */
dr_device_state dr_device_get_state(const dr_device *device);
aud_error dr_device_get_state_error(const dr_device *device);
const char *dr_device_get_state_message(const dr_device *device);
const char *dr_device_state_name(int state);
aud_error dr_device_get_status(const dr_device *device, uint32_t *status);
const char *dr_device_get_name(const dr_device *device);
const char *dr_device_get_current_name(const dr_device *device);
const char *dr_device_get_advertised_or_current_name(const dr_device *device);
const char *dr_device_get_requested_name(const dr_device *device);
const char *dr_device_get_second_name(const dr_device *device);
/* Address (network order) and port of every entry up to count; the number
 * of entries. */
unsigned dr_device_get_addresses(const dr_device *device, unsigned count, uint32_t *addrs, uint16_t *ports);
aud_error dr_device_get_first_address(const dr_device *device, uint32_t *addr, uint16_t *port);
aud_error dr_device_get_arcp_version(const dr_device *device, unsigned *major, unsigned *minor, unsigned *patch);
uint16_t dr_device_get_arcp_version_word(const dr_device *device);
uint16_t dr_device_get_protocol_version(const dr_device *device);
aud_error dr_device_get_router_version(const dr_device *device, unsigned *major, unsigned *minor, unsigned *patch);
int dr_device_is_safe_mode(const dr_device *device);
int dr_device_is_local(const dr_device *device);
uint16_t dr_device_count_txchannels(const dr_device *device);
uint16_t dr_device_count_rxchannels(const dr_device *device);
uint16_t dr_device_count_interfaces(const dr_device *device);
uint16_t dr_device_get_max_txflows(const dr_device *device);
uint16_t dr_device_get_max_rxflows(const dr_device *device);
uint16_t dr_device_get_max_txlabels(const dr_device *device);
uint16_t dr_device_count_txflow_slots(const dr_device *device);
uint16_t dr_device_count_rxflow_slots(const dr_device *device);
uint32_t dr_device_get_capability_flags(const dr_device *device);
int dr_device_has_reflevels(const dr_device *device);
int dr_device_supports_templates(const dr_device *device);
dr_device_addresses *dr_device_get_address_table(const dr_device *device);
dr_devices *dr_device_get_set(const dr_device *device);
aud_env *dr_device_get_environment(const dr_device *device);

/* ---- Used by the set and the address resolution ---- */
/* One answer matched to request (already held against its source). */
void dr_device_handle_response(dr_device *device, dr_request_id request, const aud_sockaddr *source,
                               const uint8_t *msg, size_t length);
/* The device's ready resolution sockets, inside its change deferral. */
aud_error dr_device_process_address_sockets(dr_device *device, aud_socket_set *ready);
void dr_device_set_state(dr_device *device, dr_device_state state, aud_error error, const char *message);
void dr_device_report_change(dr_device *device, uint32_t bits);
void dr_device_set_arcp_version(dr_device *device, uint16_t version);
void dr_device_set_router_version(dr_device *device, uint8_t major, uint8_t minor, uint16_t patch);
void dr_device_set_safe_mode(dr_device *device, int on);

#ifdef __cplusplus
}
#endif

/* Properties and device commands; channels, labels and batches. */
#include "dr_device_props.h"
#include "dr_device_channels.h"

#endif
