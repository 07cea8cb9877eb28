/* A routing device's transmit and receive flow lists, read through flow
 * handles, and the flow configurations that create, edit and delete flows.
 *
 * The lists are refilled page by page from the device's answers
 * (dr_device_update with DR_DEVICE_KIND_TXFLOWS / DR_DEVICE_KIND_RXFLOWS);
 * emptying a list for a refill cuts every handle taken before, so a held
 * handle then answers 256 (invalid handle) from every getter instead of
 * reading an entry that now names another flow. Handles come from the
 * set's small pool: release each before taking the next.
 *
 * Addresses are IPv4 in network order with their port in host order, as
 * dr_device_get_addresses gives them. Channels are named by their ids
 * (1..count); 0 is an empty slot. */
#ifndef DR_DEVICE_FLOWS_H
#define DR_DEVICE_FLOWS_H

#include <stdint.h>

#include "dr_device.h"
#include "dr_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lists and handles ---- */
/* Entries in the lists (0 without a list). */
uint16_t dr_device_count_txflows(const dr_device *device);
uint16_t dr_device_count_rxflows(const dr_device *device);
/* 3 without a list or for an index out of range; 257 when no handle is free. */
aud_error dr_device_txflow_at(dr_device *device, unsigned index, dr_flow_handle **out);
aud_error dr_device_rxflow_at(dr_device *device, unsigned index, dr_flow_handle **out);
/* 3 without a list, 11 when no entry has the id, 257. */
aud_error dr_device_txflow_by_id(dr_device *device, uint16_t id, dr_flow_handle **out);
aud_error dr_device_rxflow_by_id(dr_device *device, uint16_t id, dr_flow_handle **out);
/* The first receive flow whose slots feed the channel; 11 when none. */
aud_error dr_device_rxflow_for_rxchannel(dr_device *device, const dr_rxchannel *channel, dr_flow_handle **out);
/* Latency in µs of the first receive flow feeding the channel; 0 when none. */
uint32_t dr_device_rxflow_latency_for_rxchannel(const dr_device *device, const dr_rxchannel *channel);
/* Drops the caller's reference; *handle becomes none. 256 when already free. */
aud_error dr_flow_release(dr_flow_handle **handle);
aud_error dr_rxflow_release(dr_flow_handle **handle);

/* Every getter below gives 256 for a handle of the other type or one cut by
 * a refill, and 3 for a missing output. */
/* Both types. */
aud_error dr_flow_get_id(const dr_flow_handle *h, uint16_t *id);
aud_error dr_flow_num_addresses(const dr_flow_handle *h, uint16_t *count);
/* 3 beyond the count. */
aud_error dr_flow_get_address(const dr_flow_handle *h, unsigned n, uint32_t *addr, uint16_t *port);
aud_error dr_flow_num_slots(const dr_flow_handle *h, uint16_t *count);
aud_error dr_flow_get_format(const dr_flow_handle *h, uint32_t *rate, uint16_t *encoding);
aud_error dr_flow_get_latency_us(const dr_flow_handle *h, uint32_t *us);
/* 1 plain, 2 with a parameter record, 0 another extension type. */
aud_error dr_flow_get_kind(const dr_flow_handle *h, uint16_t *kind);
/* The name, text 1/2 (transmit) or second/third text (receive); none when
 * empty. Valid while the handle is. */
aud_error dr_flow_get_name(const dr_flow_handle *h, const char **name);
aud_error dr_flow_get_text(const dr_flow_handle *h, unsigned which, const char **text);
/* 0 unless kind 2. */
aud_error dr_flow_get_params(const dr_flow_handle *h, uint32_t *a, uint64_t *b, uint32_t *d);

/* Transmit flows. */
aud_error dr_flow_is_unicast(const dr_flow_handle *h, int *unicast); /* flag bit 0 clear */
aud_error dr_txflow_get_flags(const dr_flow_handle *h, uint16_t *flags);
aud_error dr_txflow_get_flag1(const dr_flow_handle *h, int *on); /* flag bit 1 */
aud_error dr_txflow_is_enabled(const dr_flow_handle *h, int *enabled); /* flag bit 4 clear */
aud_error dr_txflow_get_slot_channel(const dr_flow_handle *h, unsigned slot, uint16_t *channel_id);
aud_error dr_txflow_get_value8(const dr_flow_handle *h, uint16_t *value);

/* Receive flows. */
aud_error dr_rxflow_get_slot_channel_count(const dr_flow_handle *h, unsigned slot, uint16_t *count);
/* Receive channel id of entry k of slot n; 3 out of range. */
aud_error dr_rxflow_get_slot_channel(const dr_flow_handle *h, unsigned slot, unsigned k, uint16_t *channel_id);
aud_error dr_rxflow_get_interface_active(const dr_flow_handle *h, uint32_t *bits); /* 15 below ARCP 2.6.0 */
/* Whether the first address is multicast (224.0.0.0/4); 36 without one. */
aud_error dr_rxflow_is_multicast(const dr_flow_handle *h, int *multicast);
aud_error dr_rxflow_get_options(const dr_flow_handle *h, uint16_t *options);
/* Whether the flow is of type 1 (by id), 2 (by transmitting device and flow
 * name) or 3 (by transmitting device and slot count); 3 for another type. */
aud_error dr_rxflow_is_type(const dr_flow_handle *h, unsigned type, int *yes);
/* Statistic n (DR_RXFLOW_STAT_*) and the error flags of this flow on
 * interface iface, from the device's last statistics answer: 36 while the
 * device keeps no such values, 3 for a bad n or interface. */
aud_error dr_rxflow_get_statistic(const dr_flow_handle *h, unsigned n, unsigned iface, uint32_t *value);
aud_error dr_rxflow_get_error_flags(const dr_flow_handle *h, unsigned iface, uint16_t *flags);

/* ---- Deleting all flows: 0x2202 / 0x3202; the local list is emptied after the send ---- */
aud_error dr_device_delete_txflows(dr_device *device, dr_request_fn callback, dr_request_id *out);
aud_error dr_device_delete_rxflows(dr_device *device, dr_request_fn callback, dr_request_id *out);

/* ---- Receive flow templates: 0x3240, ids 1 to the end, page by page ---- */
/* 5 unless ACTIVE or without a receive list, 15 below ARCP 2.7.0. */
aud_error dr_device_query_rxflow_templates(dr_device *device, dr_request_fn callback, dr_request_id *out);

/* ---- Transmit flow configurations ---- */
typedef struct dr_txflow_config dr_txflow_config;
/* Slot count 1..slots per flow, else 3; 5 unless ACTIVE with a transmit list. */
aud_error dr_txflow_config_new(dr_device *device, uint16_t id, uint16_t slots, dr_txflow_config **out);
aud_error dr_txflow_config_new_type2(dr_device *device, uint16_t id, uint16_t slots, dr_txflow_config **out);
/* A copy of an existing flow (3 for one with flag bit 0 set). */
aud_error dr_txflow_config_from_flow(const dr_flow_handle *h, dr_txflow_config **out);
void dr_txflow_config_delete(dr_txflow_config *c);
/* The channel goes to that slot and leaves any other. */
aud_error dr_txflow_config_set_slot_channel(dr_txflow_config *c, unsigned slot, uint16_t channel_id);
aud_error dr_txflow_config_set_slot(dr_txflow_config *c, unsigned slot, uint16_t channel_id);
aud_error dr_txflow_config_get_slot(const dr_txflow_config *c, unsigned slot, uint16_t *channel_id);
aud_error dr_txflow_config_remove_channel(dr_txflow_config *c, uint16_t channel_id);
/* addr 0 clears the interface's address. */
aud_error dr_txflow_config_set_address(dr_txflow_config *c, unsigned iface, uint32_t addr, uint16_t port);
/* Type and flag setters need a new configuration (5 otherwise). */
aud_error dr_txflow_config_set_type(dr_txflow_config *c, unsigned type);
aud_error dr_txflow_config_set_flag1(dr_txflow_config *c, int on);
aud_error dr_txflow_config_set_enabled(dr_txflow_config *c, int on);
aud_error dr_txflow_config_set_latency_us(dr_txflow_config *c, uint32_t us);
/* A valid name or empty, else 3. */
aud_error dr_txflow_config_set_name(dr_txflow_config *c, const char *name);
aud_error dr_txflow_config_set_rate(dr_txflow_config *c, uint32_t rate);
aud_error dr_txflow_config_set_encoding(dr_txflow_config *c, uint16_t encoding);
aud_error dr_txflow_config_set_value8(dr_txflow_config *c, uint16_t value);
/* Sends 0x2201; on success the configuration is freed and the transmit
 * flows go stale: the request completes once the refreshed list is in. */
aud_error dr_txflow_config_commit(dr_txflow_config *c, dr_request_fn callback, dr_request_id *out);
/* 0x2201 with the id alone; releases the handle. 3 for a flow with flag bit 0. */
aud_error dr_txflow_delete(dr_flow_handle **h, dr_request_fn callback, dr_request_id *out);

/* ---- Receive flow configurations ---- */
typedef struct dr_rxflow_config dr_rxflow_config;
/* ARCP 2.6.0 or later (15), slot count 1..slots per flow (3). */
aud_error dr_rxflow_config_new(dr_device *device, uint16_t id, uint16_t slots, dr_rxflow_config **out);
/* Both options set and a parameter record (kind 2). */
aud_error dr_rxflow_config_new_with_params(dr_device *device, uint16_t id, uint16_t slots, dr_rxflow_config **out);
/* A copy of an existing flow's slots (mode copy). */
aud_error dr_rxflow_config_from_flow(const dr_flow_handle *h, dr_rxflow_config **out);
void dr_rxflow_config_delete(dr_rxflow_config *c);
/* The channel is fed by that slot only; 5 unless a new flow by id. */
aud_error dr_rxflow_config_set_slot_channel(dr_rxflow_config *c, unsigned slot, uint16_t channel_id);
aud_error dr_rxflow_config_clear_slot(dr_rxflow_config *c, unsigned slot);
aud_error dr_rxflow_config_remove_channel(dr_rxflow_config *c, uint16_t channel_id);
/* A multicast address (224.0.0.0/4) with any port, or address 0 with a
 * port; anything else 3. addr and port both 0 clear the interface. */
aud_error dr_rxflow_config_set_address(dr_rxflow_config *c, unsigned iface, uint32_t addr, uint16_t port);
aud_error dr_rxflow_config_set_multicast_address(dr_rxflow_config *c, unsigned iface, uint32_t addr,
                                                 uint16_t port);
aud_error dr_rxflow_config_set_latency_us(dr_rxflow_config *c, uint32_t us);
/* 1 or 2 (0 means 1), else 3. */
aud_error dr_rxflow_config_set_option(dr_rxflow_config *c, unsigned option, int on);
aud_error dr_rxflow_config_set_params(dr_rxflow_config *c, uint32_t a, uint64_t b, uint32_t d);
/* Flows by name (ARCP 2.7.0 or later, else 15; ACTIVE, else 5; names
 * valid, else 3): type 2 takes the transmitting device's flow of that
 * name, type 3 a flow of that many slots from the transmitting device.
 * Their channels are named channel entries, not slots. */
aud_error dr_rxflow_config_new_by_name(dr_device *device, uint16_t id, const char *tx_device, const char *tx_flow,
                                       dr_rxflow_config **out);
aud_error dr_rxflow_config_new_by_device(dr_device *device, uint16_t id, const char *tx_device, uint16_t slots,
                                         dr_rxflow_config **out);
/* A configuration of an existing flow of type 2 or 3 (3 for another),
 * holding the channels the device says that flow carries. */
aud_error dr_rxflow_config_edit(const dr_flow_handle *h, dr_rxflow_config **out);
/* Receive channel channel_id takes transmit channel tx_channel (and leaves
 * any other entry); 5 for a configuration of type 1. */
aud_error dr_rxflow_config_set_named_channel(dr_rxflow_config *c, uint16_t channel_id, const char *tx_channel);
/* The channel leaves the flow; an edited flow sends it unsubscribed. */
aud_error dr_rxflow_config_remove_named_channel(dr_rxflow_config *c, uint16_t channel_id);
/* 11 when the channel is in no entry. Valid while the configuration is. */
aud_error dr_rxflow_config_get_named_channel(const dr_rxflow_config *c, uint16_t channel_id, const char **tx_channel);
/* Type 1 (or a device below ARCP 2.7.0): sends 0x3201; on success the
 * configuration is freed and the request completes once the refreshed
 * receive list is in. Types 2 and 3: 0x3241 with the template (a new
 * flow) and one subscription record of at most 128 entries (35 when they
 * do not fit); the request completes when the device's templates are
 * applied. A type 2 or 3 for a device below ARCP 2.7.0 is freed: 15. */
aud_error dr_rxflow_config_commit(dr_rxflow_config *c, dr_request_fn callback, dr_request_id *out);
/* 0x3201 with the id alone; releases the handle. */
aud_error dr_rxflow_delete(dr_flow_handle **h, dr_request_fn callback, dr_request_id *out);

#ifdef __cplusplus
}
#endif

#endif
