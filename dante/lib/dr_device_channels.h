/* A routing device's channels and transmit labels: the channel objects and
 * the label table made from the capability counts, their paged queries
 * (started by dr_device_update with kinds 0, 1 and 2), and the batch
 * requests that rename or subscribe receive channels, label transmit
 * channels and create transmit flows. A batch is sent in messages of a
 * fixed number of items, one message at a time on the same request; the
 * caller's item array must stay unchanged until the request completes. */
#ifndef DR_DEVICE_CHANNELS_H
#define DR_DEVICE_CHANNELS_H

#include <stdint.h>

#include "aud_error.h"
#include "dgcp_message.h"
#include "dr_device.h"
#include "dr_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Channels ---- */
/* Count and array of the channel objects (ids 1..count); 5 below ACTIVE. */
aud_error dr_device_get_txchannels(const dr_device *device, uint16_t *count, dr_txchannel *const **channels);
aud_error dr_device_get_rxchannels(const dr_device *device, uint16_t *count, dr_rxchannel *const **channels);
/* By 0-based index or 1-based id; null when out of range. */
dr_txchannel *dr_device_txchannel_at(const dr_device *device, unsigned index);
dr_txchannel *dr_device_txchannel_by_id(const dr_device *device, uint16_t id);
/* Only on an ACTIVE device. */
dr_rxchannel *dr_device_rxchannel_at(const dr_device *device, unsigned index);
dr_rxchannel *dr_device_rxchannel_by_id(const dr_device *device, uint16_t id);
/* The transmit channel whose name or one of whose labels is name. */
dr_txchannel *dr_device_find_txchannel(const dr_device *device, const char *name);

/* ---- Transmit labels ---- */
/* Every used label slot into items (up to *count of them; items may be
 * null); *count becomes the number of used slots. */
aud_error dr_device_get_txlabels(const dr_device *device, unsigned *count, dr_txlabel_info *items);
/* 13 for an id outside 1..label count, 11 for an unused slot. */
aud_error dr_device_get_txlabel(const dr_device *device, uint16_t id, dr_txlabel_info *info);
aud_error dr_device_mark_txlabel_stale(dr_device *device, uint16_t id);

/* ---- Batches ---- */
#define DR_BATCH_TXFLOW_CHANNELS 16

/* An empty name restores the channel's default name. */
typedef struct dr_batch_rxlabel {
	uint16_t rx_channel;
	char name[DGCP_NAME_SIZE];
} dr_batch_rxlabel;

/* Both names empty unsubscribes; the device name "." is the device
 * itself. */
typedef struct dr_batch_subscription {
	uint16_t rx_channel;
	char tx_channel[DGCP_NAME_SIZE];
	char tx_device[DGCP_NAME_SIZE];
} dr_batch_subscription;

/* Channel 0 removes the label. */
typedef struct dr_batch_txlabel {
	uint16_t tx_channel;
	uint16_t slot;
	char label[DGCP_NAME_SIZE];
} dr_batch_txlabel;

typedef struct dr_batch_txflow {
	uint16_t flow;
	uint16_t count;
	uint16_t channels[DR_BATCH_TXFLOW_CHANNELS];
} dr_batch_txflow;

/* 5 unless RESOLVED or ACTIVE or without callback and out; 3 for no items;
 * 3 or 4 for an invalid item (nothing sent). */
aud_error dr_device_batch_rxlabel(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t count,
                                  const dr_batch_rxlabel *items);
aud_error dr_device_batch_subscribe(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t count,
                                    const dr_batch_subscription *items);
aud_error dr_device_batch_txlabel(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t count,
                                  const dr_batch_txlabel *items);
aud_error dr_device_batch_txflow(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t count,
                                 const dr_batch_txflow *items);

#ifdef __cplusplus
}
#endif

#endif
