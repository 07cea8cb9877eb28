/* A routing device's numbered properties (latencies, frames per packet,
 * default flow slots, clock subdomain, network loopback, advert scope,
 * multicast prefix), its port range, its receive-flow error flags and
 * statistics, and the device-wide commands (rename, lockdown, store or
 * clear configuration, reset, ping).
 *
 * Values come from a cache the properties update refills (dr_device_update
 * with DR_DEVICE_KIND_PROPERTIES); every cached value is 0 until read.
 * Requests take a completion callback and give a request id, as every
 * request of the set does. */
#ifndef DR_DEVICE_PROPS_H
#define DR_DEVICE_PROPS_H

#include <stdint.h>

#include "aud_error.h"
#include "dr_device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Property ids as they travel; ids with bit 15 carry their value in the
 * message heap. */
enum dr_property_id {
	DR_PROPERTY_TX_STATIC_LATENCY_NS = 0x8204,
	DR_PROPERTY_TX_ERROR_LATENCY_NS = 0x8205,
	DR_PROPERTY_TX_FPP = 0x0210,
	DR_PROPERTY_UNICAST_FPP = 0x0211,
	DR_PROPERTY_RX_LATENCY_NS = 0x8301,
	DR_PROPERTY_RX_LATENCY_MAX_NS = 0x8302,
	DR_PROPERTY_RX_LATENCY_MIN_NS = 0x8306,
	DR_PROPERTY_RX_LATENCY_NETWORK_NS = 0x8304,
	DR_PROPERTY_RX_FPP = 0x0310,
	DR_PROPERTY_RX_FPP_MIN = 0x0311,
	DR_PROPERTY_RX_FLOW_DEFAULT_SLOTS = 0x0303,
	DR_PROPERTY_CLOCK_SUBDOMAIN_NAME = 0x8021,
	DR_PROPERTY_NETWORK_LOOPBACK = 0x00F0,
	DR_PROPERTY_ADVERT_SCOPE_FIRST = 0x0022,
	DR_PROPERTY_ADVERT_SCOPE_SECOND = 0x0201,
	DR_PROPERTY_MULTICAST_PREFIX = 0x8060
};

/* Receive-flow statistics. */
enum {
	DR_RXFLOW_STAT_EARLY = 0,
	DR_RXFLOW_STAT_LATE = 1,
	DR_RXFLOW_STAT_OUT_OF_ORDER = 2,
	DR_RXFLOW_STAT_DROPPED = 3,
	DR_RXFLOW_STAT_MAX_LATENCY = 4,
	DR_RXFLOW_STAT_COUNT = 5
};

/* ---- Cached values ---- */
/* Whole microseconds; 0 below ACTIVE. */
uint32_t dr_device_get_tx_latency_us(const dr_device *device);
uint32_t dr_device_get_tx_error_latency_us(const dr_device *device);
uint32_t dr_device_get_rx_latency_us(const dr_device *device);
uint32_t dr_device_get_rx_latency_max_us(const dr_device *device);
uint32_t dr_device_get_rx_latency_min_us(const dr_device *device);
uint32_t dr_device_get_rx_latency_network_us(const dr_device *device);
uint32_t dr_device_get_rx_latency_max_ns(const dr_device *device);
uint32_t dr_device_get_rx_latency_min_ns(const dr_device *device);
uint16_t dr_device_get_tx_fpp(const dr_device *device);
uint16_t dr_device_get_unicast_fpp(const dr_device *device);
uint16_t dr_device_get_rx_fpp(const dr_device *device);
uint16_t dr_device_get_rx_fpp_min(const dr_device *device);
uint16_t dr_device_get_rx_flow_default_slots(const dr_device *device);
uint16_t dr_device_get_network_loopback(const dr_device *device);
uint16_t dr_device_get_advert_scope_first(const dr_device *device);
uint16_t dr_device_get_advert_scope_second(const dr_device *device);
/* The text when ACTIVE and non-empty, else null. */
const char *dr_device_get_clock_subdomain_name(const dr_device *device);
/* *prefix: the upper 16 bits of the prefix (host order, lower 16 zero);
 * 9 when the device cannot read it, 3 below ACTIVE. */
aud_error dr_device_get_multicast_prefix(const dr_device *device, uint32_t *prefix);
/* 5 below ACTIVE, 15 below protocol version 2.6.0. */
aud_error dr_device_get_port_range(const dr_device *device, uint16_t *lowest, uint16_t *highest);
int dr_device_port_in_range(const dr_device *device, uint16_t port);
/* Readable and writable property masks (bit per property). */
uint16_t dr_device_get_readable_properties(const dr_device *device);
uint16_t dr_device_get_writable_properties(const dr_device *device);
int dr_device_can_set_advert_scope(const dr_device *device);
int dr_device_can_set_unicast_performance(const dr_device *device);
int dr_device_can_set_network_loopback(const dr_device *device);
/* The values of statistic n for every receive flow and interface (element
 * of flow f, interface i at f - 1 + i x maximum receive flow id), their
 * count and the answer's two words. 3 for n above 4, 9 when the device
 * keeps no such statistic. */
aud_error dr_device_get_rxflow_statistic(const dr_device *device, unsigned n, const uint32_t **values,
                                         size_t *count, uint32_t words[2]);
aud_error dr_device_get_rxflow_error_flags(const dr_device *device, const uint16_t **values, size_t *count,
                                           uint32_t words[2]);

/* ---- Setters ---- */
/* requery non-zero: a changed value makes the device apply it (receive or
 * transmit side). 15 for a device below protocol version 2.6.1. */
aud_error dr_device_set_rx_latency(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                   uint32_t latency_us, int requery);
aud_error dr_device_set_rx_latency_network_us(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                              uint32_t latency_us, int requery);
aud_error dr_device_set_rx_fpp(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t fpp,
                               int requery);
aud_error dr_device_set_rx_flow_default_slots(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                              uint16_t slots);
aud_error dr_device_set_rx_performance_us(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                          uint32_t latency_us, uint16_t fpp);
aud_error dr_device_set_tx_performance_us(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                          uint32_t latency_us, uint16_t fpp);
aud_error dr_device_set_unicast_performance_us(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                               uint32_t latency_us, uint16_t fpp);
aud_error dr_device_set_network_loopback(dr_device *device, dr_request_fn callback, dr_request_id *out, int on);
/* Either value may be null (left as it is); values 0..3. */
aud_error dr_device_set_advert_scope(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                     const uint16_t *first, const uint16_t *second);
/* prefix: IPv4 address in host order, inside 239.0.0.0/8. */
aud_error dr_device_set_multicast_prefix(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                         uint32_t prefix);
aud_error dr_device_set_txchannel_signal_reflevel(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                                  int16_t level);

/* ---- Device commands ---- */
/* Only on the local routing service (5 otherwise). */
aud_error dr_device_set_lockdown(dr_device *device, dr_request_fn callback, dr_request_id *out, int on);
/* name null or empty: the device's default. Without out no answer is
 * awaited. 4 for an invalid name. */
aud_error dr_device_set_name(dr_device *device, dr_request_fn callback, dr_request_id *out, const char *name);
aud_error dr_device_store_config(dr_device *device, dr_request_fn callback, dr_request_id *out);
aud_error dr_device_clear_config(dr_device *device, dr_request_fn callback, dr_request_id *out);
/* Sent without awaiting an answer; the device is then in its final ERROR
 * state and must be reopened. */
aud_error dr_device_reset(dr_device *device);
aud_error dr_device_ping(dr_device *device, dr_request_fn callback, dr_request_id *out);
aud_error dr_device_query_rxflow_statistic(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                           unsigned n, int reset);
aud_error dr_device_query_rxflow_error_flags(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                             int reset);

#ifdef __cplusplus
}
#endif

#endif
