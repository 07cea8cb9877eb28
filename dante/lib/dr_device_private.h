/* The routing device's record, shared by the modules that keep its parts:
 * the device itself (dr_device.c), its properties and device commands
 * (dr_device_props.c), its channels, labels and batches
 * (dr_device_channels.c) and its flows (dr_device_flows.c). Each part's
 * module owns its block: it allocates it when the capability answer is
 * stored, answers the opcodes that are its own and frees it on close. */
#ifndef DR_DEVICE_PRIVATE_H
#define DR_DEVICE_PRIVATE_H

#include "dr_device.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dr_device {
	dr_devices *set;
	aud_env *env;
	void *user;
	int local;
	dr_device_changed_fn changed;
	dr_device_addresses *addresses;
	dr_device_state state;
	uint32_t stale[DR_DEVICE_KIND_COUNT];
	int safe_mode;
	uint8_t router_major, router_minor;
	uint16_t router_patch;
	uint16_t arcp_version;
	char requested_name[DR_DEVICE_NAME_SIZE];
	char advertised_name[DR_DEVICE_NAME_SIZE];
	char current_name[DGCP_NAME_SIZE];
	char second_name[DGCP_NAME_SIZE];
	uint32_t status;
	uint32_t caps_flags;
	uint16_t interfaces;
	uint16_t tx_channels, rx_channels;
	uint16_t max_tx_flows, max_rx_flows;
	uint16_t tx_labels;
	uint16_t tx_flow_slots, rx_flow_slots;
	uint16_t error_flags_support, counter_kinds;
	int has_caps;
	int in_callback;
	uint32_t pending;
	uint32_t follow_ups;
	aud_error state_error;
	char state_message[DR_DEVICE_STATE_MESSAGE_SIZE];

	/* Properties, availability, port range, receive-flow error flags and
	   statistics (dr_device_props.c). */
	struct dr_device_props *props;

	/* Channel objects and the transmit label table (dr_device_channels.c). */
	struct dr_device_channels *channels;

	/* Flow lists and receive templates (dr_device_flows.c). */
	struct dr_device_flows *flows;
};

/* Each module's share of the device. alloc runs when a capability answer is
 * stored in QUERYING (the counts are set); an error sets the device to ERROR
 * with the returned text's message. free runs on close and tolerates a block
 * that was never allocated. */
aud_error dr_device_props_alloc(dr_device *d, const char **message);
void dr_device_props_free(dr_device *d);
aud_error dr_device_channels_alloc(dr_device *d, const char **message);
void dr_device_channels_free(dr_device *d);
aud_error dr_device_flows_alloc(dr_device *d, const char **message);
void dr_device_flows_free(dr_device *d);

/* Answer handlers: return 1 when the answer's opcode belongs to the module
 * (it then completes or continues the request itself), 0 otherwise. `ok` is
 * 1 for a success or "more follows" status (or flag bit 15), 0 for the error
 * statuses that the device passes on (bits 8-11 set or bits 4-11 = 0x03). */
int dr_device_props_handle(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status,
                           int ok);
int dr_device_channels_handle(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status,
                              int ok);
int dr_device_flows_handle(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status,
                           int ok);

/* The update query of one kind on an ACTIVE device (kinds 0-2 channels and
 * labels, 3-4 flows, 5 properties). A kind that needs no query clears its
 * stale flag and gives 0 with *out left NULL. */
aud_error dr_device_channels_update(dr_device *d, unsigned kind, dr_request_fn cb, dr_request_id *out);
aud_error dr_device_flows_update(dr_device *d, unsigned kind, dr_request_fn cb, dr_request_id *out);
aud_error dr_device_props_update(dr_device *d, dr_request_fn cb, dr_request_id *out);

/* Marking kind 0, 1 or 2 stale on an ACTIVE device also marks every channel
 * or label slot of that kind. */
/* Returns 1 when any mark changed. */
int dr_device_channels_mark_stale(dr_device *d, unsigned kind);

/* Shared request helpers of dr_device.c. */
aud_error dr_device_send_simple(dr_device *d, dr_request_id r, uint16_t opcode);
aud_error dr_device_start_simple(dr_device *d, dr_request_fn cb, uint16_t opcode, uint32_t code, dr_request_id *out);
/* The capability sequence's next step after the availability answer. */
void dr_device_sequence_next(dr_device *d, dr_request_id r);

#ifdef __cplusplus
}
#endif

#endif
