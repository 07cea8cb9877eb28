/* What a routing device keeps of its device: transmit and receive channel
 * records, the transmit label table, receive flow templates with their slot
 * channel sets, the channel set bit array, and the names of change bits and
 * properties used in logs and change notifications.
 *
 * The records apply query answers (read through the ARCP codecs) and report
 * whether anything changed. Sending requests is the device's business: a
 * record only asks its owner for a re-query through the hook it was made
 * with. */
#ifndef DR_RECORDS_H
#define DR_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "arcp_message.h"
#include "dgcp_message.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Channel sets: bit k (1 .. capacity) is bit (k - 1) % 8 of byte (k - 1) / 8 ---- */
typedef struct aud_bitset {
	uint16_t count;    /* set bits */
	uint16_t capacity; /* bits */
	uint16_t size;     /* bytes */
	uint8_t owned;
	uint8_t *data;
} aud_bitset;

unsigned aud_popcount(const uint8_t *data, size_t bytes);
/* A set over `bytes` bytes, in buffer or (null) an owned zeroed one. */
aud_error aud_bitset_init(aud_bitset *set, uint16_t bytes, uint8_t *buffer);
aud_bitset *aud_bitset_alloc(uint16_t bits);
void aud_bitset_free(aud_bitset *set);
void aud_bitset_release(aud_bitset *set);
int aud_bitset_set(aud_bitset *set, unsigned k);
int aud_bitset_clear(aud_bitset *set, unsigned k);
int aud_bitset_test(const aud_bitset *set, unsigned k);
void aud_bitset_set_range(aud_bitset *set, unsigned first, unsigned last);
void aud_bitset_clear_range(aud_bitset *set, unsigned first, unsigned last);
void aud_bitset_clear_all(aud_bitset *set);
int aud_bitset_copy(aud_bitset *dst, const aud_bitset *src);
int aud_bitset_equal(const aud_bitset *a, const aud_bitset *b);
void aud_bitset_or(aud_bitset *dst, const aud_bitset *src);
void aud_bitset_and(aud_bitset *dst, const aud_bitset *src);
void aud_bitset_and_not(aud_bitset *dst, const aud_bitset *src);
/* Copies whole bytes, masks the last to the capacity, recounts; returns
 * the source bytes left over. */
size_t aud_bitset_load(aud_bitset *set, const uint8_t *src, size_t bytes);
/* Loads a receive flow slot bitmap: `words` 16-bit big-endian words,
 * channel n at bit (n - 1) % 16 of word (n - 1) / 16. */
void aud_bitset_load_words(aud_bitset *set, const uint8_t *words, uint16_t word_count);
unsigned aud_bitset_next(const aud_bitset *set, unsigned k);
unsigned aud_bitset_run_end(const aud_bitset *set, unsigned k);
int aud_bitset_next_run(const aud_bitset *set, unsigned *first, unsigned *last);
unsigned aud_bitset_nth(const aud_bitset *set, unsigned n);

/* ---- Owner hook: a record that became stale asks for a re-query ---- */
enum dr_update_kind {
	DR_UPDATE_TXCHANNELS = 0,
	DR_UPDATE_RXCHANNELS = 1,
	DR_UPDATE_TXLABELS = 2,
	DR_UPDATE_TXFLOWS = 3,
	DR_UPDATE_RXFLOWS = 4
};
typedef void (*dr_requery_fn)(void *device, unsigned kind);

/* ---- Transmit channels ---- */
typedef struct dr_txchannel {
	uint16_t id;
	uint16_t flags; /* values 1, 2, 4 */
	uint16_t reference_level;
	char name[DGCP_NAME_SIZE];
	arcp_format format;
	uint32_t stale;
	void *device;
	dr_requery_fn requery;
} dr_txchannel;

dr_txchannel *dr_txchannel_new(void *device, dr_requery_fn requery);
void dr_txchannel_delete(dr_txchannel *c);
uint16_t dr_txchannel_get_id(const dr_txchannel *c);
int dr_txchannel_is_stale(const dr_txchannel *c);
/* 1 when newly marked; with notify the owner is asked to re-query. */
int dr_txchannel_mark_stale(dr_txchannel *c, int notify);
void dr_txchannel_request_requery(dr_txchannel *c);
/* 5 without an id or encoding, 3 for a null record. */
aud_error dr_txchannel_get_format_key(const dr_txchannel *c, arcp_format_key *key);
/* Applies a 0x2000 answer entry; 3 for an invalid name (nothing changed). */
aud_error dr_txchannel_apply_entry(dr_txchannel *c, const uint8_t *entry, const uint8_t *msg, int *changed);

/* ---- Transmit label table ---- */
typedef struct dr_txlabel {
	uint16_t slot;
	char name[DGCP_NAME_SIZE];
	uint32_t stale;
	dr_txchannel *channel; /* null: free slot */
} dr_txlabel;

typedef struct dr_txlabel_table {
	uint16_t size;
	dr_txlabel *labels;
} dr_txlabel_table;

typedef struct dr_txlabel_info {
	dr_txchannel *channel;
	uint16_t slot;
	char name[DGCP_NAME_SIZE];
} dr_txlabel_info;

#define DR_DEVICE_STATE_QUERYING 3
/* Only while the device is QUERYING (5), size non-zero (4), once (20). */
aud_error dr_txlabel_table_new(dr_txlabel_table *t, unsigned device_state, uint16_t size);
void dr_txlabel_table_free(dr_txlabel_table *t);
dr_txlabel *dr_txlabel_get(dr_txlabel_table *t, uint16_t slot);
dr_txlabel *dr_txlabel_find(dr_txlabel_table *t, const char *name);
dr_txchannel *dr_txlabel_find_channel(dr_txlabel_table *t, const char *name, uint16_t *slot);
uint16_t dr_txlabel_slot_by_name(dr_txlabel_table *t, const char *name);
aud_error dr_txlabel_set(dr_txlabel_table *t, uint16_t slot, dr_txchannel *channel, const char *name, int stale,
                         int *changed);
void dr_txlabel_clear(dr_txlabel_table *t, uint16_t slot);
aud_error dr_txlabel_read(dr_txlabel_table *t, uint16_t slot, dr_txlabel_info *info);
unsigned dr_txlabel_list(dr_txlabel_table *t, dr_txlabel_info *out, unsigned n);
void dr_txlabel_drop_channel(dr_txlabel_table *t, const dr_txchannel *c);
int dr_txlabel_mark_all_stale(dr_txlabel_table *t);
unsigned dr_txchannel_list_labels(const dr_txchannel *c, dr_txlabel_table *t, dr_txlabel_info *out, unsigned n);
int dr_txchannel_has_label(const dr_txchannel *c, dr_txlabel_table *t, const char *name);
/* flags bit 0: the canonical name; bit 1: a label. */
int dr_txchannel_matches(const dr_txchannel *c, dr_txlabel_table *t, const char *name, unsigned flags);

/* ---- Receive channels ---- */
#define DR_RXCHANNEL_INTERFACES 2
#define DR_SUBSCRIPTION_TEXT_SIZE 64

typedef struct dr_rxchannel {
	uint16_t id;
	uint32_t stale;
	uint16_t local_allowed;
	uint16_t latency;
	arcp_format format;
	char name[DGCP_NAME_SIZE];
	uint16_t status_bits;
	uint16_t slot;
	char sub_channel[DGCP_NAME_SIZE];
	char sub_device[DGCP_NAME_SIZE];
	uint8_t sub_status;
	uint16_t sub_flow;
	uint32_t flow_pending;
	uint8_t interface_flags[DR_RXCHANNEL_INTERFACES];
	uint8_t valid_bits;
	uint8_t flag_bits;
	char subscription[DR_SUBSCRIPTION_TEXT_SIZE];
	void *device;
	dr_requery_fn requery;
} dr_rxchannel;

dr_rxchannel *dr_rxchannel_new(void *device, dr_requery_fn requery);
void dr_rxchannel_delete(dr_rxchannel *c);
int dr_rxchannel_is_stale(const dr_rxchannel *c);
int dr_rxchannel_mark_stale(dr_rxchannel *c, int notify);
void dr_rxchannel_request_requery(dr_rxchannel *c);
void dr_rxchannel_set_slot(dr_rxchannel *c, uint16_t slot);
void dr_rxchannel_set_flow_pending(dr_rxchannel *c, uint32_t pending);
/* Applies a 0x3000 answer entry; 3 at the first invalid name. */
aud_error dr_rxchannel_apply_entry(dr_rxchannel *c, const uint8_t *entry, const uint8_t *msg, int *changed);
aud_error dr_rxchannel_set_subscription(dr_rxchannel *c, uint16_t flow, const char *channel, const char *device,
                                        uint8_t status, int *changed);

/* ---- Receive flow templates ---- */
enum {
	DR_TPL_OPTION0 = 0x0001,
	DR_TPL_NAME = 0x0002,
	DR_TPL_FORMAT = 0x0004,
	DR_TPL_VALUE_A = 0x0008,
	DR_TPL_LATENCY = 0x0010,
	DR_TPL_TEXT2 = 0x0020,
	DR_TPL_TEXT3 = 0x0040,
	DR_TPL_SLOT_COUNT = 0x0080,
	DR_TPL_ADDRESS_COUNT = 0x0100,
	DR_TPL_SLOTS = 0x0200,
	DR_TPL_ADDRESSES = 0x0400,
	DR_TPL_PARAMS = 0x4000,
	DR_TPL_OPTION1 = 0x8000
};

typedef struct dr_rxflow_address {
	dgcp_address address;
	uint8_t active;
} dr_rxflow_address;

typedef struct dr_rxflow_template {
	uint16_t id;
	uint16_t options; /* bit 0, bit 1 */
	uint32_t mode;
	char name[DGCP_NAME_SIZE];
	uint32_t rate;
	uint16_t encoding;
	uint16_t value_a;
	uint32_t latency_ns;
	char text2[DGCP_NAME_SIZE];
	char text3[DGCP_NAME_SIZE];
	uint16_t params_kind; /* 1 none, 2 parameter record */
	arcp_params params;
	uint16_t slot_count;
	uint16_t slot_set_count;   /* channel sets allocated */
	aud_bitset *slot_sets;
	uint16_t address_count;
	uint16_t address_room;
	dr_rxflow_address *addresses;
	uint16_t value_c;
	uint8_t byte_value;
} dr_rxflow_template;

typedef struct dr_rxflow_compare_config {
	uint32_t field_mask;
	uint32_t ignored;
	int stop_at_first;
} dr_rxflow_compare_config;

dr_rxflow_template *dr_rxflow_template_new(uint16_t addresses, uint16_t bits, uint16_t slots);
void dr_rxflow_template_free(dr_rxflow_template *t);
void dr_rxflow_template_init(dr_rxflow_template *t);
void dr_rxflow_template_release(dr_rxflow_template *t);
aud_error dr_rxflow_template_alloc_addresses(dr_rxflow_template *t, uint16_t n);
aud_error dr_rxflow_template_alloc_slots(dr_rxflow_template *t, uint16_t n, uint16_t bits);
void dr_rxflow_template_clear(dr_rxflow_template *t);
void dr_rxflow_template_clear_address_flags(dr_rxflow_template *t);
uint32_t dr_rxflow_template_compare(const dr_rxflow_template *a, const dr_rxflow_template *b,
                                    const dr_rxflow_compare_config *config);
int dr_rxflow_template_same(const dr_rxflow_template *a, const dr_rxflow_template *b);
int dr_rxflow_template_equal(const dr_rxflow_template *a, const dr_rxflow_template *b);
/* Copies from b into a; *fields gets the fields copied, *mode_changed the
 * mode bits that changed. 6 when slot sets could not be made. */
aud_error dr_rxflow_template_merge(dr_rxflow_template *a, const dr_rxflow_template *b, uint32_t field_mask,
                                   uint32_t mode_mask, uint32_t *fields, uint32_t *mode_changed);
aud_error dr_rxflow_template_merge_default(dr_rxflow_template *a, const dr_rxflow_template *b, uint32_t *fields,
                                           uint32_t *mode_changed);
uint32_t dr_rxflow_template_merge_address_flags(dr_rxflow_template *a, const dr_rxflow_template *b);
unsigned dr_rxflow_template_kind(const dr_rxflow_template *t);
int dr_rxflow_template_is_kind_2_or_3(const dr_rxflow_template *t);
/* The slot bitmaps of a receive flow answer record go into the slot sets. */
aud_error dr_rxflow_template_load_slots(dr_rxflow_template *t, const uint8_t *msg, const uint8_t *rec);

/* ---- Request bodies of the channel operations ----
 * Each checks the operation's rules against the records and, when a request
 * is due, builds its body into req (header already initialised by the
 * caller, who sends it from a request slot and marks the record stale).
 * *send is 0 when the operation needs no request. The records themselves
 * are not changed: the device's re-query brings the answer. */
/* channels: the device's tx channel records (n of them), to find a label
 * that is another channel's canonical name. */
aud_error dr_txchannel_build_add_label(const dr_txchannel *c, dr_txchannel *const *channels, unsigned n,
                                       dr_txlabel_table *t, const char *label, unsigned flags, dgcp_buffer *req,
                                       int *send);
aud_error dr_txchannel_build_remove_label(const dr_txchannel *c, dr_txchannel *const *channels, unsigned n,
                                          dr_txlabel_table *t, const char *label, dgcp_buffer *req, int *send);
aud_error dr_txchannel_build_replace_label(const dr_txchannel *c, dr_txchannel *const *channels, unsigned n,
                                           dr_txlabel_table *t, const char *old_label, const char *new_label,
                                           unsigned flags, dgcp_buffer *req, int *send);
/* 0x2020/0x2021 (flag 2), 0x2030/0x2031 (option), 0x2033 (level): the
 * opcode is set here. */
aud_error dr_txchannel_build_set_flag(const dr_txchannel *c, int on, dgcp_buffer *req);
aud_error dr_txchannel_build_set_option(const dr_txchannel *c, int on, dgcp_buffer *req);
aud_error dr_txchannel_build_set_reflevel(const dr_txchannel *c, uint16_t level, dgcp_buffer *req);
/* 0x3001; a null name asks for the default name. */
aud_error dr_rxchannel_build_set_name(const dr_rxchannel *c, const char *name, dgcp_buffer *req);
/* 0x3010 with a channel (no entry when the device name is missing), else 0x3014. */
aud_error dr_rxchannel_build_subscribe(const dr_rxchannel *c, const char *tx_channel, const char *tx_device,
                                       dgcp_buffer *req);
aud_error dr_rxchannel_build_set_option(const dr_rxchannel *c, int on, dgcp_buffer *req);

/* ---- Names ---- */
const char *dr_device_change_name(unsigned bit);
const char *dr_property_name(unsigned index);

#ifdef __cplusplus
}
#endif

#endif
