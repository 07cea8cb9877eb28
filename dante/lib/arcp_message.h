/* ARCP request and answer bodies over the DGCP framing: opcodes, the
 * capability and device information answers, properties, statistics,
 * channel, label, reference-level and subscription entries, transmit and
 * receive flow records with their extensions, and receive flow templates.
 *
 * Builders return an offset (host order), an entry or record pointer, or
 * 0/null when the message is full. Readers take a message whose header
 * length has been held against the received bytes
 * (dgcp_message_check_received) and never read past that length: every
 * entry, fixed field, array and text is checked to lie inside it first.
 * Names are read into 32-byte fields and are at most 31 characters. */
#ifndef ARCP_MESSAGE_H
#define ARCP_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

#include "dgcp_message.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Protocol versions at which bodies grow. */
#define ARCP_VERSION_2_6 9728   /* 0x2600 */
#define ARCP_VERSION_2_7 9987   /* 0x2703 */
#define ARCP_VERSION_EXT 10000
#define ARCP_VERSION_2_7_1 10001 /* 0x2711 */
#define ARCP_VERSION_MAX 10013  /* 0x271D */

/* The version spoken to a device: the lower of its own and ours. */
uint16_t arcp_min_version(uint16_t device_version);

enum arcp_opcode {
	ARCP_OP_PING = 0x0000,
	ARCP_OP_CAPABILITIES = 0x1000,
	ARCP_OP_DEVICE_RENAME = 0x1001,
	ARCP_OP_DEVICE_NAME = 0x1002,
	ARCP_OP_DEVICE_INFO = 0x1003,
	ARCP_OP_PROPERTY_QUERY = 0x1100,
	ARCP_OP_PROPERTY_SET = 0x1101,
	ARCP_OP_PROPERTY_AVAILABLE = 0x1102,
	ARCP_OP_LOCKDOWN_ON = 0x1601,
	ARCP_OP_LOCKDOWN_OFF = 0x1602,
	ARCP_OP_CONFIG_STORE = 0x1F01,
	ARCP_OP_TX_PROPERTIES_APPLY = 0x1F11,
	ARCP_OP_CONFIG_CLEAR = 0x1F12,
	ARCP_OP_TXCHANNEL_QUERY = 0x2000,
	ARCP_OP_TXLABEL_QUERY = 0x2010,
	ARCP_OP_TXLABEL_SET = 0x2011,
	ARCP_OP_TXCHANNEL_FLAG2_SET = 0x2020,
	ARCP_OP_TXCHANNEL_FLAG2_CLEAR = 0x2021,
	ARCP_OP_TXCHANNEL_FLAG4_SET = 0x2022,
	ARCP_OP_TXCHANNEL_FLAG4_CLEAR = 0x2023,
	ARCP_OP_TXCHANNEL_OPTION_OFF = 0x2030,
	ARCP_OP_TXCHANNEL_OPTION_ON = 0x2031,
	ARCP_OP_TXLEVEL_QUERY = 0x2032,
	ARCP_OP_TXLEVEL_SET = 0x2033,
	ARCP_OP_TXFLOW_QUERY = 0x2200,
	ARCP_OP_TXFLOW_CREATE = 0x2201,
	ARCP_OP_TXFLOW_DELETE_ALL = 0x2202,
	ARCP_OP_RXCHANNEL_QUERY = 0x3000,
	ARCP_OP_RXCHANNEL_RENAME = 0x3001,
	ARCP_OP_RXCHANNEL_SUBSCRIBE = 0x3010,
	ARCP_OP_RXCHANNEL_UNSUBSCRIBE = 0x3014,
	ARCP_OP_RXCHANNEL_OPTION_OFF = 0x3030,
	ARCP_OP_RXCHANNEL_OPTION_ON = 0x3031,
	ARCP_OP_RXFLOW_QUERY = 0x3200,
	ARCP_OP_RXFLOW_CREATE = 0x3201,
	ARCP_OP_RXFLOW_DELETE_ALL = 0x3202,
	ARCP_OP_RX_PROPERTIES_APPLY = 0x3210,
	ARCP_OP_TEMPLATE_QUERY = 0x3240,
	ARCP_OP_TEMPLATE_SET = 0x3241,
	ARCP_OP_PORT_RANGE = 0x3300,
	ARCP_OP_STATS_ERROR_FLAGS = 0x4000,
	ARCP_OP_STATS_EARLY = 0x4010,
	ARCP_OP_STATS_LATE = 0x4011,
	ARCP_OP_STATS_DROPPED = 0x4012,
	ARCP_OP_STATS_OUT_OF_ORDER = 0x4013,
	ARCP_OP_STATS_MAX_LATENCY = 0x4020
};

#define ARCP_LEVEL_UNKNOWN 0x7FFF
#define ARCP_LATENCY_NONE 0x7FFF
#define ARCP_BATCH_MAX 32
#define ARCP_TXLABEL_BATCH_MAX 16
#define ARCP_SUBSCRIPTION_ROOM 20

/* ---- Texts ---- */
/* The text that offset names, copied into out (32 bytes); out is emptied
 * and 0 returned when the offset is 0 or the text does not resolve or is
 * 32 bytes or longer. */
int arcp_copy_text32(const uint8_t *msg, uint16_t offset, uint16_t lower, char out[DGCP_NAME_SIZE]);
/* 0x1001 request / 0x1002 answer: the name inline at offset 10. */
int arcp_body_set_name(dgcp_buffer *buf, const char *name);
aud_error arcp_body_get_name(const uint8_t *msg, char out[DGCP_NAME_SIZE]);

/* ---- Capabilities (0x1000) ---- */
typedef struct arcp_caps {
	uint16_t flags; /* bit 8: 0x1003 device information; bit 9: 0x2032 levels */
	uint16_t tx_channels;
	uint16_t rx_channels;
	uint16_t word16;
	uint16_t tx_flow_slots;
	uint16_t rx_flow_slots;
	uint16_t max_tx_flows;
	uint16_t max_rx_flows;
	uint16_t tx_labels;
	uint16_t word28;
	uint16_t max_interfaces;
	uint32_t status_bits;
	uint16_t error_flags_support;
	uint16_t counter_kinds;
} arcp_caps;

#define ARCP_CAPS_DEVICE_INFO 0x0100
#define ARCP_CAPS_LEVELS 0x0200
#define ARCP_CAPS_SIZE 44

uint16_t arcp_caps_build(dgcp_buffer *buf, const arcp_caps *caps);
/* Each field reads 0 when the answer's version is too old to carry it or
 * the answer is too short to hold it. */
uint16_t arcp_caps_get_flags(const uint8_t *msg);
uint16_t arcp_caps_get_tx_channel_count(const uint8_t *msg);
uint16_t arcp_caps_get_rx_channel_count(const uint8_t *msg);
uint16_t arcp_caps_get_word16(const uint8_t *msg);
uint16_t arcp_caps_get_tx_flow_slots(const uint8_t *msg);
uint16_t arcp_caps_get_rx_flow_slots(const uint8_t *msg);
uint16_t arcp_caps_get_max_tx_flows(const uint8_t *msg);
uint16_t arcp_caps_get_max_rx_flows(const uint8_t *msg);
uint16_t arcp_caps_get_tx_label_count(const uint8_t *msg);
uint16_t arcp_caps_get_word28(const uint8_t *msg);
uint16_t arcp_caps_get_max_interfaces(const uint8_t *msg);
uint32_t arcp_caps_get_status_bits(const uint8_t *msg);
uint16_t arcp_caps_get_error_flags_support(const uint8_t *msg);
uint16_t arcp_caps_get_counter_kinds(const uint8_t *msg);
int arcp_caps_is_extended(const uint8_t *msg);
/* All fields; 4 when the answer cannot hold the fields up to offset 22. */
aud_error arcp_caps_read(const uint8_t *msg, arcp_caps *caps);
/* A 10-byte answer with status 15 or 0x601: the device has no capabilities. */
int arcp_caps_is_absent(const uint8_t *msg);

/* ---- Device information (0x1003) ---- */
typedef struct arcp_devinfo {
	char name[DGCP_NAME_SIZE];
	char second_name[DGCP_NAME_SIZE];
	char third_name[DGCP_NAME_SIZE];
	uint32_t software_version; /* major, minor, patch in the top three bytes */
	uint16_t arcp_version;
	uint16_t value10;
} arcp_devinfo;

#define ARCP_DEVINFO_SIZE 108
uint16_t arcp_devinfo_init(dgcp_buffer *buf);
int arcp_devinfo_set_names(dgcp_buffer *buf, const char *name, const char *second, const char *third);
int arcp_devinfo_set_version(dgcp_buffer *buf, uint32_t software_version, uint16_t arcp_version, uint16_t value10);
int arcp_devinfo_set_text16(dgcp_buffer *buf, const char *text);
int arcp_devinfo_set_text18(dgcp_buffer *buf, const char *text);
int arcp_devinfo_set_text28(dgcp_buffer *buf, const char *text);
int arcp_devinfo_get_third_name(const uint8_t *msg, char out[DGCP_NAME_SIZE]);
/* 4 when either record or the device name does not resolve. */
aud_error arcp_devinfo_read(const uint8_t *msg, arcp_devinfo *info);

/* ---- Properties (0x1100, 0x1101, 0x1102) ---- */
#define ARCP_PROPERTY_HEAP 0x8000
#define ARCP_PROPERTY_QUERY_COUNT 15
#define ARCP_PROPERTY_TEXT_SIZE 16
extern const uint16_t arcp_property_query_ids[ARCP_PROPERTY_QUERY_COUNT];

uint8_t *arcp_property_id_append(dgcp_buffer *buf, uint16_t id);
/* The whole 0x1100 query body. */
int arcp_property_query_init(dgcp_buffer *buf);
uint8_t *arcp_property_add(dgcp_buffer *buf, uint16_t id, uint16_t raw);
uint8_t *arcp_property_add_heap(dgcp_buffer *buf, uint16_t id, size_t size, unsigned align_log2, const void *data);
uint8_t *arcp_property_append(dgcp_buffer *buf, uint16_t id, uint16_t value);
const uint8_t *arcp_property_find(const uint8_t *msg, uint16_t id);
const uint8_t *arcp_property_find_value(const uint8_t *msg, uint16_t value);
uint16_t arcp_property_get_id(const uint8_t *entry);
uint16_t arcp_property_get_raw(const uint8_t *entry);
/* The value: inline, or the 32-bit heap value of an id with bit 15. */
aud_error arcp_property_get_value(const uint8_t *msg, const uint8_t *entry, uint32_t *value);
/* The 16-byte heap text of an id with bit 15 (0x8021), terminated. */
aud_error arcp_property_get_text(const uint8_t *msg, const uint8_t *entry, char out[ARCP_PROPERTY_TEXT_SIZE + 1]);

/* ---- Statistics (0x4000-0x4020) and port range (0x3300) ---- */
uint16_t arcp_stats_query_init(dgcp_buffer *buf, int flag);
typedef struct arcp_stats {
	uint16_t flows;
	uint16_t per_flow;
	uint32_t value20;
	uint32_t value24;
} arcp_stats;
/* Checks the answer against the device's maximum rx flows and interfaces
 * and copies flows x interfaces values (16-bit for 0x4000, else 32-bit)
 * into values (room for `capacity`). 4 for a malformed answer or counts
 * that differ, 13 when the values exceed the caller's room. */
aud_error arcp_stats_read(const uint8_t *msg, uint16_t max_flows, uint16_t max_interfaces, arcp_stats *stats,
                          uint32_t *values, size_t capacity);
aud_error arcp_port_range_read(const uint8_t *msg, uint16_t *lowest, uint16_t *highest);

/* ---- Format records and keys ---- */
#define ARCP_FORMAT_MAX_ENCODINGS 10
typedef struct arcp_format {
	uint32_t rate;
	uint16_t encoding;
	uint16_t value2;
	uint16_t value3;
	uint16_t count;
	uint16_t encodings[ARCP_FORMAT_MAX_ENCODINGS];
} arcp_format;

uint16_t arcp_format_alloc(dgcp_buffer *buf, uint32_t rate, uint8_t n, uint8_t **rec);
void arcp_format_set_slot(uint8_t *rec, unsigned i, uint16_t encoding);
void arcp_format_set_used(uint8_t *rec, uint8_t m);
void arcp_format_set_encoding(uint8_t *rec, uint16_t encoding);
void arcp_format_set_values(uint8_t *rec, uint16_t value2, uint16_t value3);
/* room: bytes from rec to the end of the message. 4 when the record's
 * encodings or trailer run past it. */
aud_error arcp_format_read(const uint8_t *rec, size_t room, arcp_format *out);
int arcp_format_equal(const arcp_format *a, const arcp_format *b);

typedef struct arcp_format_key {
	uint8_t bytes[8];
} arcp_format_key;
void arcp_format_key_clear(arcp_format_key *key);
void arcp_format_key_set_rate(arcp_format_key *key, uint32_t rate);
void arcp_format_key_set_encoding(arcp_format_key *key, uint16_t encoding);
uint32_t arcp_format_key_get_rate(const arcp_format_key *key);
uint16_t arcp_format_key_get_encoding(const arcp_format_key *key);

/* ---- Parameter records ---- */
typedef struct arcp_params {
	uint32_t presence; /* bits 0-3: A, B, C, D */
	uint32_t a;        /* as it lies on the wire */
	uint64_t b;
	uint64_t c;
	uint32_t d;
	uint32_t reserved;
} arcp_params;
void arcp_params_clear(arcp_params *p);
uint8_t *arcp_params_write(dgcp_buffer *buf, uint8_t *offset_field, const arcp_params *p);
aud_error arcp_params_read(const uint8_t *msg, uint16_t offset, arcp_params *p);

/* ---- Transmit channels (0x2000 answer, 8-byte entries) ---- */
#define ARCP_TXCHANNEL_ENTRY 8
#define ARCP_TXCHANNEL_LEVEL_KNOWN 0x0100
uint8_t *arcp_txchannel_entry_add(dgcp_buffer *buf, uint16_t id, uint16_t flags, uint16_t format, uint16_t name);
const uint8_t *arcp_txchannel_get(const uint8_t *msg, unsigned n);
uint16_t arcp_txchannel_get_id(const uint8_t *entry);
uint16_t arcp_txchannel_get_flags(const uint8_t *entry);
aud_error arcp_txchannel_get_format(const uint8_t *msg, const uint8_t *entry, arcp_format *out);
/* 3 for a missing or invalid name. */
aud_error arcp_txchannel_get_name(const uint8_t *msg, const uint8_t *entry, char out[DGCP_NAME_SIZE]);

/* ---- Transmit labels (0x2010 answer, 0x2011 request; 6-byte entries) ---- */
#define ARCP_TXLABEL_ENTRY 6
uint8_t *arcp_txlabel_add(dgcp_buffer *buf, uint16_t slot, uint16_t channel, const char *name);
uint8_t *arcp_txlabel_entry_add(dgcp_buffer *buf, uint16_t slot, uint16_t channel, uint16_t name);
int arcp_txlabels_validate(const uint8_t *msg);
const uint8_t *arcp_txlabel_get(const uint8_t *msg, unsigned n);
uint16_t arcp_txlabel_get_slot(const uint8_t *entry);
uint16_t arcp_txlabel_get_channel(const uint8_t *entry);
aud_error arcp_txlabel_get_name(const uint8_t *msg, const uint8_t *entry, char out[DGCP_NAME_SIZE]);
/* The 0x2011 answer: the slot that now holds the label; 4 otherwise. */
aud_error arcp_txlabel_answer_slot(const uint8_t *msg, uint16_t *slot);

/* ---- Reference levels (0x2032, 0x2033; 6-byte entries) ---- */
#define ARCP_LEVEL_ENTRY 6
uint8_t *arcp_level_add(dgcp_buffer *buf, uint16_t first, uint16_t last, uint16_t level);
uint8_t *arcp_level_add_merged(dgcp_buffer *buf, uint16_t first, uint16_t last, uint16_t level);
const uint8_t *arcp_level_get(const uint8_t *msg, unsigned n);
uint16_t arcp_level_get_level(const uint8_t *entry);

/* ---- Receive channels (0x3000 answer, 20-byte entries) ---- */
#define ARCP_RXCHANNEL_ENTRY 20
#define ARCP_RXCHANNEL_LOCAL_ALLOWED 0x0008
#define ARCP_RXCHANNEL_HAS_LATENCY 0x0100
uint8_t *arcp_list_add_id20(dgcp_buffer *buf, uint16_t id);
const uint8_t *arcp_rxchannel_get(const uint8_t *msg, unsigned n);
uint16_t arcp_rxchannel_get_id(const uint8_t *entry);
uint16_t arcp_rxchannel_get_flags(const uint8_t *entry);
uint8_t arcp_rxchannel_get_valid_bits(const uint8_t *entry);
uint8_t arcp_rxchannel_get_flag_bits(const uint8_t *entry);
uint8_t arcp_rxchannel_get_status(const uint8_t *entry);
uint16_t arcp_rxchannel_get_name_offset(const uint8_t *entry);
uint16_t arcp_rxchannel_get_sub_channel_offset(const uint8_t *entry);
uint16_t arcp_rxchannel_get_sub_device_offset(const uint8_t *entry);
aud_error arcp_rxchannel_get_format(const uint8_t *msg, const uint8_t *entry, arcp_format *out);
/* The latency record's first element, or 0x7FFF. */
uint16_t arcp_rxchannel_get_latency(const uint8_t *msg, const uint8_t *entry);

/* ---- Receive channel requests ---- */
uint8_t *arcp_list_add_id_value(dgcp_buffer *buf, uint16_t id, uint16_t value);
uint8_t *arcp_list_add_id_offsets(dgcp_buffer *buf, uint16_t id, uint16_t a, uint16_t b);
/* 0x3001 entry: a null text asks for the default name (offset 0). */
uint8_t *arcp_list_add_id_text(dgcp_buffer *buf, uint16_t id, const char *text);
/* 0x3010 body with room entries of 20 bytes reserved. */
uint16_t arcp_subscriptions_init(dgcp_buffer *buf, uint8_t room);
uint16_t arcp_find_pooled_text(const uint8_t *msg, const char *text);
uint8_t *arcp_subscription_add(dgcp_buffer *buf, uint16_t rx_channel, const char *tx_channel, const char *tx_device);

/* ---- Generic list helpers ---- */
uint16_t arcp_offsets_init(dgcp_buffer *buf, uint8_t room);
/* 1 exactly 12 + 4 x count, 35 longer, 34 shorter. */
int arcp_ranges_check_length(const uint8_t *msg);
uint16_t arcp_length_save(const dgcp_buffer *buf);
/* An IPv4 address record in the heap, its offset appended to the body's
 * offset list (arcp_offsets_init); the record n that the list names. */
uint8_t *arcp_body_add_address(dgcp_buffer *buf, const dgcp_address *a);
aud_error arcp_body_get_address(const uint8_t *msg, unsigned n, dgcp_address *a);

/* Two lists of 16-bit values: a counted record at offset 10 naming two
 * counted arrays. Values are kept as 32-bit in the host record. 35 when the
 * message has no room (or a list is too long for one array), 4 when a
 * received body is malformed. */
#define ARCP_TWO_LISTS_MAX 254
aud_error arcp_body_put_two_lists(dgcp_buffer *buf, const uint32_t *a, unsigned na, const uint32_t *b,
                                  unsigned nb);
aud_error arcp_body_get_two_lists(const uint8_t *msg, uint32_t *a, unsigned *na, uint32_t *b, unsigned *nb,
                                  unsigned capacity);

typedef struct arcp_masked_record {
	uint32_t mask; /* bits 0-2 */
	uint32_t mask2;
	uint16_t value1;
	uint16_t value2;
	uint32_t value3;
} arcp_masked_record;
/* A 32-byte body whose word at 12 names the record. */
aud_error arcp_body_put_masked_record(dgcp_buffer *buf, const arcp_masked_record *r);
aud_error arcp_body_get_masked_record(const uint8_t *msg, arcp_masked_record *r);

/* A byte per interface, named by an offset word; the array's size is the
 * position of the mask's highest set bit plus one. */
void arcp_ifbytes_init(uint8_t *offset_field);
const uint8_t *arcp_ifbytes_get_array(const uint8_t *msg, const uint8_t *offset_field, uint8_t mask);
/* 255 for a position outside the mask or an absent array. */
uint8_t arcp_ifbytes_get(const uint8_t *msg, const uint8_t *offset_field, uint8_t mask, unsigned pos);
/* Allocates the array on first use; 0 outside the mask or without room. */
int arcp_ifbytes_set(dgcp_buffer *buf, uint8_t *offset_field, uint8_t mask, unsigned pos, uint8_t value);
void arcp_length_restore(dgcp_buffer *buf, uint16_t length);

/* ---- Channel bitmaps: bit (n - 1) % 16 of word (n - 1) / 16 ---- */
int arcp_bitmap_test(const uint8_t *words, uint16_t word_count, unsigned n);
int arcp_bitmap_set(uint8_t *words, uint16_t word_count, unsigned n);

/* ---- Transmit flows (0x2200 answer, 0x2201 request) ---- */
#define ARCP_TXFLOW_MIN 16
#define ARCP_TXFLOW_EXT_WORDS 10
#define ARCP_FLOW_TYPE_PARAMS 3
uint8_t *arcp_txflow_build(dgcp_buffer *buf, uint16_t id, const arcp_format_key *key, uint16_t addresses,
                           uint16_t slots);
void arcp_txflow_build_set_flags(uint8_t *rec, uint16_t flags);
int arcp_txflow_build_set_address(dgcp_buffer *buf, uint8_t *rec, unsigned n, const dgcp_address *a);
int arcp_txflow_build_set_slot(uint8_t *rec, unsigned n, uint16_t channel);
uint8_t *arcp_txflow_build_get_ext(dgcp_buffer *buf, uint8_t *rec);
void arcp_txflow_build_set_value2(uint8_t *ext, uint16_t v);
int arcp_txflow_build_set_texts(dgcp_buffer *buf, dgcp_string_pool *pool, uint8_t *ext, const char *t1,
                                const char *t2);
void arcp_txflow_build_set_value8(uint8_t *ext, uint16_t v);
int arcp_txflow_build_set_name(dgcp_buffer *buf, dgcp_string_pool *pool, uint8_t *ext, const char *name);
void arcp_txflow_build_set_value12(uint8_t *ext, uint32_t latency_ns);
void arcp_txflow_build_set_type(uint8_t *ext, uint16_t type);
int arcp_txflow_build_set_params(dgcp_buffer *buf, uint8_t *ext, const arcp_params *p);

int arcp_txflows_validate(const uint8_t *msg);
/* Record n of the answer, or null when it does not lie whole inside the
 * message (its arrays and extension offset included). */
const uint8_t *arcp_txflow_get(const uint8_t *msg, unsigned n);
uint16_t arcp_txflow_get_id(const uint8_t *rec);
uint16_t arcp_txflow_get_flags(const uint8_t *rec);
void arcp_txflow_get_key(const uint8_t *rec, arcp_format_key *key);
uint16_t arcp_txflow_get_address_count(const uint8_t *rec);
uint16_t arcp_txflow_get_slot_count(const uint8_t *rec);
/* The channel of slot n, 0 for an empty slot or n beyond the count. */
uint16_t arcp_txflow_get_slot(const uint8_t *rec, unsigned n);
aud_error arcp_txflow_get_address(const uint8_t *msg, const uint8_t *rec, unsigned n, dgcp_address *a);

typedef struct arcp_txflow_ext {
	uint8_t size; /* words; 0 when the flow has none */
	uint16_t value2;
	char text1[DGCP_NAME_SIZE];
	char text2[DGCP_NAME_SIZE];
	uint16_t value8;
	char name[DGCP_NAME_SIZE];
	uint32_t latency_ns;
	uint16_t type;
	uint16_t params_offset;
} arcp_txflow_ext;
/* 11 when the flow has no extension or the version is 9728 or lower. */
aud_error arcp_txflow_get_ext(const uint8_t *msg, const uint8_t *rec, arcp_txflow_ext *ext);
aud_error arcp_txflow_get_params(const uint8_t *msg, const uint8_t *rec, arcp_params *p);

/* ---- Receive flows (0x3200 answer, 0x3201 request) ---- */
#define ARCP_RXFLOW_MIN 20
#define ARCP_RXFLOW_EXT_SIZE 16
uint8_t *arcp_rxflow_build(dgcp_buffer *buf, uint16_t id, const arcp_format_key *key, uint16_t addresses,
                           uint16_t slots, uint16_t words_per_slot);
void arcp_rxflow_build_set_flags(uint8_t *rec, uint16_t flags);
int arcp_rxflow_build_set_address(dgcp_buffer *buf, uint8_t *rec, unsigned n, const dgcp_address *a);
uint8_t *arcp_rxflow_build_get_slot_bitmap(dgcp_buffer *buf, uint8_t *rec, unsigned n);
uint8_t *arcp_rxflow_build_get_ext(dgcp_buffer *buf, uint8_t *rec);
void arcp_rxflow_build_set_ext_values(uint8_t *ext, uint16_t value, uint16_t interface_mask, uint32_t latency_ns);
void arcp_rxflow_build_set_type(uint8_t *ext, uint16_t type);
int arcp_rxflow_build_set_params(dgcp_buffer *buf, uint8_t *ext, const arcp_params *p);

int arcp_rxflows_validate(const uint8_t *msg);
const uint8_t *arcp_rxflow_get(const uint8_t *msg, unsigned n);
uint16_t arcp_rxflow_get_id(const uint8_t *rec);
uint16_t arcp_rxflow_get_flags(const uint8_t *rec);
void arcp_rxflow_get_key(const uint8_t *rec, arcp_format_key *key);
uint16_t arcp_rxflow_get_address_count(const uint8_t *rec);
uint16_t arcp_rxflow_get_slot_count(const uint8_t *rec);
uint16_t arcp_rxflow_get_words_per_slot(const uint8_t *rec);
aud_error arcp_rxflow_get_address(const uint8_t *msg, const uint8_t *rec, unsigned n, dgcp_address *a);
/* The bitmap of slot n: words_per_slot 16-bit words, resolved with their
 * full size; null when absent or not inside the message. */
const uint8_t *arcp_rxflow_get_slot_bitmap(const uint8_t *msg, const uint8_t *rec, unsigned n);

typedef struct arcp_rxflow_ext {
	uint16_t value;
	uint16_t interface_mask;
	uint8_t size;
	uint32_t latency_ns;
	uint16_t type;
	uint16_t params_offset;
} arcp_rxflow_ext;
aud_error arcp_rxflow_get_ext(const uint8_t *msg, const uint8_t *rec, arcp_rxflow_ext *ext);
aud_error arcp_rxflow_get_params(const uint8_t *msg, const uint8_t *rec, arcp_params *p);

/* ---- Receive flow templates (0x3240, 0x3241) ---- */
#define ARCP_TEMPLATE_SIZE 44
#define ARCP_TEMPLATE_MAX_ADDRESSES 4
#define ARCP_TEMPLATES_BODY 18

typedef struct arcp_template_address {
	uint8_t active;
	dgcp_address address;
} arcp_template_address;

typedef struct arcp_template {
	uint16_t id;
	uint16_t options;
	uint32_t mode;
	char name[DGCP_NAME_SIZE];
	char text2[DGCP_NAME_SIZE];
	char text3[DGCP_NAME_SIZE];
	uint16_t slot_count;
	arcp_format_key key;
	uint32_t latency_ns;
	uint16_t value36;
	uint16_t value38;
	uint8_t byte41;
	uint16_t address_count;
	arcp_template_address addresses[ARCP_TEMPLATE_MAX_ADDRESSES];
} arcp_template;

typedef struct arcp_template_subscription {
	uint16_t rx_channel;
	uint8_t byte_value;
	uint16_t value;
	char name[DGCP_NAME_SIZE];
} arcp_template_subscription;

uint16_t arcp_templates_init(dgcp_buffer *buf);
/* The new record, linked in front; on failure the message and pool are
 * rolled back and null returned. */
uint8_t *arcp_template_add(dgcp_buffer *buf, dgcp_string_pool *pool, const arcp_template *t);
/* Subscriptions of the template rec (or, rec null, a loose record put in
 * front of the loose chain). Rolled back on failure. */
uint8_t *arcp_template_add_subscriptions(dgcp_buffer *buf, dgcp_string_pool *pool, uint8_t *rec,
                                         uint16_t template_id, const arcp_template_subscription *entries,
                                         uint16_t count);
/* The next template record after prev (null: the first). A caller walks at
 * most length / 44 steps, so a chain that loops back cannot hold it. */
const uint8_t *arcp_template_next(const uint8_t *msg, const uint8_t *prev);
const uint8_t *arcp_template_next_subscriptions(const uint8_t *msg, const uint8_t *prev);
aud_error arcp_template_read(const uint8_t *msg, const uint8_t *rec, arcp_template *t);
/* The subscription record that a template names. */
const uint8_t *arcp_template_get_subscriptions(const uint8_t *msg, const uint8_t *rec);
/* Keeps at most capacity entries; *count gets the number kept. */
aud_error arcp_template_read_subscriptions(const uint8_t *msg, const uint8_t *sub, uint16_t *template_id,
                                           arcp_template_subscription *entries, uint16_t capacity,
                                           uint16_t *count);

#ifdef __cplusplus
}
#endif

#endif
