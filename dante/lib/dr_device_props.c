/* Routing device properties, availability and device commands. */
#include "dr_device_props.h"

#include <arpa/inet.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "arcp_message.h"
#include "aud_log.h"
#include "dr_device_private.h"

/* Version words the requests are gated by. */
#define VERSION_2_6_1 0x2601
/* Room for the values of a statistics answer: a whole message less its
   header and the answer's own fields. */
#define STATS_ANSWER_ROOM ((size_t)DGCP_MESSAGE_MAX - 28u)

/* The properties a device may offer, each with its bit in the
   availability masks. */
static const uint16_t property_ids[16] = {
	DR_PROPERTY_TX_STATIC_LATENCY_NS, DR_PROPERTY_TX_ERROR_LATENCY_NS, DR_PROPERTY_TX_FPP,
	DR_PROPERTY_UNICAST_FPP,          DR_PROPERTY_RX_LATENCY_NS,       DR_PROPERTY_RX_LATENCY_MAX_NS,
	DR_PROPERTY_RX_LATENCY_MIN_NS,    DR_PROPERTY_RX_LATENCY_NETWORK_NS, DR_PROPERTY_RX_FPP,
	DR_PROPERTY_RX_FPP_MIN,           DR_PROPERTY_RX_FLOW_DEFAULT_SLOTS, DR_PROPERTY_CLOCK_SUBDOMAIN_NAME,
	DR_PROPERTY_NETWORK_LOOPBACK,     DR_PROPERTY_ADVERT_SCOPE_FIRST,  DR_PROPERTY_ADVERT_SCOPE_SECOND,
	DR_PROPERTY_MULTICAST_PREFIX};

/* Each value is the index of that property in property_ids, the slot in values and the shift for
   the readable and writable masks. The order here and in property_ids must stay the same:
   DR_PROPERTY_RX_LATENCY_NS sits at index 4, so BIT_RX_LATENCY is 4 and its mask is 0x0010. */
enum {
	BIT_TX_LATENCY = 0,
	BIT_TX_ERROR_LATENCY = 1,
	BIT_TX_FPP = 2,
	BIT_UNICAST_FPP = 3,
	BIT_RX_LATENCY = 4,
	BIT_RX_LATENCY_MAX = 5,
	BIT_RX_LATENCY_MIN = 6,
	BIT_RX_LATENCY_NETWORK = 7,
	BIT_RX_FPP = 8,
	BIT_RX_FPP_MIN = 9,
	BIT_RX_DEFAULT_SLOTS = 10,
	BIT_SUBDOMAIN = 11,
	BIT_LOOPBACK = 12,
	BIT_SCOPE_FIRST = 13,
	BIT_SCOPE_SECOND = 14,
	BIT_PREFIX = 15
};

/* One block for each device, zeroed when allocated, so a value that has not been answered yet
   reads as 0 and an array that is not kept is NULL. The answer handlers below fill it and the
   getters read it without sending anything. */
struct dr_device_props {
	/* Taken from the availability answer while the device is QUERYING. A later answer that differs
	   puts the device in ERROR instead of changing them. */
	uint16_t readable, writable;
	/* Latencies are held in nanoseconds. Slot BIT_SUBDOMAIN stays 0, because that property is text
	   and lives in subdomain. */
	uint32_t values[16]; /* by availability bit */
	char subdomain[ARCP_PROPERTY_TEXT_SIZE + 1];
	/* Both ends belong to the range. They stay 0 until a port range answer arrives, and on devices
	   below ARCP 2.6, which are not asked for it. */
	uint16_t port_lowest, port_highest;
	size_t elements; /* receive flows x interfaces */
	/* NULL when the device lacks the flags or when they would not fit one answer. The getter then
	   gives AUD_ERR_NOTSUPPORTED and handle_stats drops the answer. */
	uint16_t *error_flags;
	uint32_t error_words[2];
	/* Indexed by statistic number, then by element. As with error_flags, a NULL entry means the
	   statistic is not kept. */
	uint32_t *stats[DR_RXFLOW_STAT_COUNT];
	uint32_t stats_words[DR_RXFLOW_STAT_COUNT][2];
};

/* The position is the statistic number n used throughout: bit n of counter_kinds, stats[n],
   stats_words[n] and stat_changes[n]. A new statistic has to take the same position in all of
   them. */
static const uint16_t stat_opcodes[DR_RXFLOW_STAT_COUNT] = {ARCP_OP_STATS_EARLY, ARCP_OP_STATS_LATE,
                                                            ARCP_OP_STATS_OUT_OF_ORDER, ARCP_OP_STATS_DROPPED,
                                                            ARCP_OP_STATS_MAX_LATENCY};
/* Same order as stat_opcodes: handle_stats finds n by opcode and reports stat_changes[n]. */
static const uint32_t stat_changes[DR_RXFLOW_STAT_COUNT] = {
	DR_DEVICE_CHANGE_RXFLOW_EARLY_PACKETS, DR_DEVICE_CHANGE_RXFLOW_LATE_PACKETS,
	DR_DEVICE_CHANGE_RXFLOW_OUT_OF_ORDER_PACKETS, DR_DEVICE_CHANGE_RXFLOW_DROPPED_PACKETS,
	DR_DEVICE_CHANGE_RXFLOW_MAX_LATENCY};

/* Gives -1 for an id outside the table. Callers that take ids from a message must test for that
   before they shift by the result or index values with it. */
static int bit_of(uint16_t id)
{
	for (int i = 0; i < 16; i++)
		if (property_ids[i] == id)
			return i;
	return -1;
}

static aud_logger *logger_of(const dr_device *d)
{
	return d->env ? aud_env_get_logger(d->env) : NULL;
}

/* Also proves that d and d->props are not NULL, so callers may read the block directly after it. */
static int active(const dr_device *d)
{
	return d && d->props && d->state == DR_DEVICE_STATE_ACTIVE;
}

/* ---- Allocation ---- */

aud_error dr_device_props_alloc(dr_device *d, const char **message)
{
	/* A block that exists is kept with its values, so calling this again neither leaks nor resets
	   it. */
	if (d->props)
		return AUD_SUCCESS;
	struct dr_device_props *p = calloc(1, sizeof *p);
	if (!p)
		return AUD_ERR_NOMEMORY;
	/* Attached before the arrays are allocated, so that after a failure further down
	   dr_device_props_free still finds the block and releases what was built. The pointers not
	   reached yet are NULL from calloc. */
	d->props = p;
	/* The cast makes the product a size_t. 32 receive flows on 2 interfaces give 64 elements. The
	   arrays keep this size for the life of the block, and handle_stats relies on it. */
	p->elements = (size_t)d->max_rx_flows * d->interfaces;
	if (p->elements) {
		/* One statistics answer carries the values of every flow on every
		   interface: an array larger than one answer can fill is not kept,
		   and the device's answers for it are not stored. */
		if (d->error_flags_support && p->elements * 2u <= STATS_ANSWER_ROOM) {
			/* The test above counts 2 bytes for each flag word in the answer, so 64 elements need
			   128 bytes of room. */
			p->error_flags = calloc(p->elements, sizeof *p->error_flags);
			if (!p->error_flags)
				goto nomem;
		}
		for (unsigned n = 0; n < DR_RXFLOW_STAT_COUNT; n++) {
			/* Bit n of counter_kinds tells whether the device counts statistic n. Counters take 4
			   bytes each in the answer, so 64 elements need 256 bytes; a device can therefore have
			   its error flags kept while its counters are too large. */
			if (!(d->counter_kinds & (1u << n)) || p->elements * 4u > STATS_ANSWER_ROOM)
				continue;
			p->stats[n] = calloc(p->elements, sizeof *p->stats[n]);
			if (!p->stats[n])
				goto nomem;
		}
	}
	return AUD_SUCCESS;
nomem:
	if (message)
		*message = "Querying capabilities";
	return AUD_ERR_NOMEMORY;
}

/* Pointers handed out by the statistic, error flag and subdomain getters point into this block and
   end with it. */
void dr_device_props_free(dr_device *d)
{
	struct dr_device_props *p = d ? d->props : NULL;
	if (!p)
		return;
	free(p->error_flags);
	/* Statistics that were not kept are NULL, which free ignores. */
	for (unsigned n = 0; n < DR_RXFLOW_STAT_COUNT; n++)
		free(p->stats[n]);
	free(p);
	/* Lets a second call return early and makes the getters fall back to 0, NULL or an error. */
	d->props = NULL;
}

/* ---- Getters ---- */

static uint32_t value_of(const dr_device *d, int bit)
{
	/* Needs the block but not the ACTIVE state, so the getters built on it still give the last
	   known value after the device has gone to ERROR. Those built on active_us give 0 then. */
	return d && d->props ? d->props->values[bit] : 0;
}

/* Converts the cached nanoseconds to whole microseconds, rounding down: 1234567 ns reads as 1234
   and 999 ns as 0. A result of 0 can therefore mean not active, not known or below one
   microsecond. */
static uint32_t active_us(const dr_device *d, int bit)
{
	return active(d) ? d->props->values[bit] / 1000u : 0;
}

uint32_t dr_device_get_tx_latency_us(const dr_device *device) { return active_us(device, BIT_TX_LATENCY); }
uint32_t dr_device_get_tx_error_latency_us(const dr_device *device)
{
	return active_us(device, BIT_TX_ERROR_LATENCY);
}
uint32_t dr_device_get_rx_latency_us(const dr_device *device) { return active_us(device, BIT_RX_LATENCY); }
uint32_t dr_device_get_rx_latency_max_us(const dr_device *device) { return active_us(device, BIT_RX_LATENCY_MAX); }
uint32_t dr_device_get_rx_latency_min_us(const dr_device *device) { return active_us(device, BIT_RX_LATENCY_MIN); }
uint32_t dr_device_get_rx_latency_network_us(const dr_device *device)
{
	return active_us(device, BIT_RX_LATENCY_NETWORK);
}
uint32_t dr_device_get_rx_latency_max_ns(const dr_device *device)
{
	/* The unrounded value, for callers to whom the division in active_us would lose too much. */
	return active(device) ? device->props->values[BIT_RX_LATENCY_MAX] : 0;
}
uint32_t dr_device_get_rx_latency_min_ns(const dr_device *device)
{
	return active(device) ? device->props->values[BIT_RX_LATENCY_MIN] : 0;
}
/* The cache holds 32 bits for every property; this getter and the 16-bit ones after it give the
   low half. */
uint16_t dr_device_get_tx_fpp(const dr_device *device) { return (uint16_t)value_of(device, BIT_TX_FPP); }
uint16_t dr_device_get_unicast_fpp(const dr_device *device) { return (uint16_t)value_of(device, BIT_UNICAST_FPP); }
uint16_t dr_device_get_rx_fpp(const dr_device *device) { return (uint16_t)value_of(device, BIT_RX_FPP); }
uint16_t dr_device_get_rx_fpp_min(const dr_device *device) { return (uint16_t)value_of(device, BIT_RX_FPP_MIN); }
uint16_t dr_device_get_rx_flow_default_slots(const dr_device *device)
{
	return (uint16_t)value_of(device, BIT_RX_DEFAULT_SLOTS);
}
uint16_t dr_device_get_network_loopback(const dr_device *device) { return (uint16_t)value_of(device, BIT_LOOPBACK); }
uint16_t dr_device_get_advert_scope_first(const dr_device *device)
{
	return (uint16_t)value_of(device, BIT_SCOPE_FIRST);
}
uint16_t dr_device_get_advert_scope_second(const dr_device *device)
{
	return (uint16_t)value_of(device, BIT_SCOPE_SECOND);
}

/* The text belongs to the device. A later property answer may overwrite it in place, so a caller
   that keeps it needs its own copy. An empty name is given as NULL. */
const char *dr_device_get_clock_subdomain_name(const dr_device *device)
{
	return active(device) && device->props->subdomain[0] ? device->props->subdomain : NULL;
}

aud_error dr_device_get_multicast_prefix(const dr_device *device, uint32_t *prefix)
{
	if (!device || !prefix)
		return AUD_ERR_INVALIDPARAMETER;
	*prefix = 0;
	/* *prefix has been set to 0 by now, so a caller that ignores the error reads 0 and not an old
	   value. */
	if (!active(device))
		return AUD_ERR_INVALIDPARAMETER;
	/* Tells a device that does not offer the prefix from one whose prefix is 0. Of the cached
	   value just the upper 16 bits are handed out: 0xEF450123 is given as 0xEF450000. */
	if (!(device->props->readable & (1u << BIT_PREFIX)))
		return AUD_ERR_NOTSUPPORTED;
	*prefix = device->props->values[BIT_PREFIX] & 0xFFFF0000u;
	return AUD_SUCCESS;
}

/* Either output may be NULL. On an error neither is written. Success with 0 and 0 means that no
   range has been learnt yet or that the device refused the query. */
aud_error dr_device_get_port_range(const dr_device *device, uint16_t *lowest, uint16_t *highest)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (!active(device))
		return AUD_ERR_INVALIDSTATE;
	/* handle_properties does not ask for the range below this version, so the cached zeros would
	   mean nothing. */
	if (device->arcp_version < ARCP_VERSION_2_6)
		return AUD_ERR_VERSION;
	if (lowest)
		*lowest = device->props->port_lowest;
	if (highest)
		*highest = device->props->port_highest;
	return AUD_SUCCESS;
}

/* Gives 0 for a port outside the range and equally when the range cannot be read, for example
   because the device is not ACTIVE. */
int dr_device_port_in_range(const dr_device *device, uint16_t port)
{
	uint16_t lo = 0, hi = 0;
	if (dr_device_get_port_range(device, &lo, &hi) != AUD_SUCCESS)
		return 0;
	return port >= lo && port <= hi;
}

uint16_t dr_device_get_readable_properties(const dr_device *device)
{
	return device && device->props ? device->props->readable : 0;
}

uint16_t dr_device_get_writable_properties(const dr_device *device)
{
	return device && device->props ? device->props->writable : 0;
}

/* Tolerates a missing device or block, so a setter that has passed this test may go on to use
   d->props. */
static int writable(const dr_device *d, int bit)
{
	return d && d->props && (d->props->writable & (1u << bit));
}

int dr_device_can_set_advert_scope(const dr_device *device)
{
	/* Both scopes must be writable, even though dr_device_set_advert_scope can send just one of
	   them. */
	return active(device) && writable(device, BIT_SCOPE_FIRST) && writable(device, BIT_SCOPE_SECOND);
}

int dr_device_can_set_unicast_performance(const dr_device *device)
{
	/* The limit itself is refused: 0x2600 gives 0, while 0x2601 goes on to the property test. */
	if (!device || !device->props || device->arcp_version <= 0x2600)
		return 0;
	const int bits[] = {BIT_TX_ERROR_LATENCY, BIT_UNICAST_FPP, BIT_RX_LATENCY, BIT_RX_FPP};
	for (unsigned i = 0; i < sizeof bits / sizeof bits[0]; i++) {
		uint16_t m = (uint16_t)(1u << bits[i]);
		/* A property that can be read but not written rules the setting out. One that is not
		   readable is passed over, so a device that offers none of the four still gives 1. */
		if ((device->props->readable & m) && !(device->props->writable & m))
			return 0;
	}
	return 1;
}

int dr_device_can_set_network_loopback(const dr_device *device)
{
	return writable(device, BIT_LOOPBACK);
}

/* Hands out the cached array, not a copy. The next statistics answer changes it in place, so look
   at it again after a change is reported. Each output may be NULL. */
aud_error dr_device_get_rxflow_statistic(const dr_device *device, unsigned n, const uint32_t **values,
                                         size_t *count, uint32_t words[2])
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (n >= DR_RXFLOW_STAT_COUNT)
		return AUD_ERR_INVALIDPARAMETER;
	/* Covers a counter the device does not have as well as one whose array was too large to keep. */
	if (!device->props || !device->props->stats[n])
		return AUD_ERR_NOTSUPPORTED;
	if (values)
		*values = device->props->stats[n];
	if (count)
		*count = device->props->elements;
	if (words) {
		words[0] = device->props->stats_words[n][0];
		words[1] = device->props->stats_words[n][1];
	}
	return AUD_SUCCESS;
}

/* Works as dr_device_get_rxflow_statistic does, including the lifetime of the array, but with
   16-bit elements. */
aud_error dr_device_get_rxflow_error_flags(const dr_device *device, const uint16_t **values, size_t *count,
                                           uint32_t words[2])
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (!device->props || !device->props->error_flags)
		return AUD_ERR_NOTSUPPORTED;
	if (values)
		*values = device->props->error_flags;
	if (count)
		*count = device->props->elements;
	if (words) {
		words[0] = device->props->error_words[0];
		words[1] = device->props->error_words[1];
	}
	return AUD_SUCCESS;
}

/* ---- Requests ---- */

/* A new request with the header of opcode written; the caller adds the
   body and sends it with send_new. */
static aud_error begin(dr_device *d, dr_request_fn cb, uint16_t opcode, uint32_t code, dr_request_id *r,
                       dgcp_buffer **p)
{
	aud_error e = dr_devices_new_request(d->set, d, cb, r);
	if (e != AUD_SUCCESS)
		return e;
	/* The code stays with the request until its answer. handle_property_set and
	   handle_availability read it back to decide what follows. */
	dr_devices_set_request_code(d->set, *r, code);
	*p = dr_devices_get_request_packet(d->set, *r);
	if (!*p) {
		/* The request exists already, so it has to be cancelled here or it would stay registered
		   with no one holding its id. */
		dr_devices_cancel_request(d->set, *r);
		return AUD_ERR_INVALIDPARAMETER;
	}
	dgcp_header_init((*p)->message, dr_device_get_protocol_version(d), 0, opcode);
	return AUD_SUCCESS;
}

/* Takes the result of building the body as built, so callers have a single exit: a body that did
   not fit and a send that failed both cancel the request. *out is written on success alone, which
   is why callers clear it first. */
static aud_error send_new(dr_device *d, dr_request_id r, dgcp_buffer *p, aud_error built, dr_request_id *out)
{
	aud_error e = built;
	if (e == AUD_SUCCESS)
		e = dr_devices_send_request(d->set, r, p, d->addresses);
	if (e != AUD_SUCCESS) {
		dr_devices_cancel_request(d->set, r);
		return e;
	}
	if (out)
		*out = r;
	return AUD_SUCCESS;
}

/* One property of a set request. */
typedef struct prop_value {
	uint16_t id;
	/* For an id with the ARCP_PROPERTY_HEAP bit all 32 bits are sent, for the others the low 16. */
	uint32_t value;
} prop_value;

static aud_error add_property(dgcp_buffer *p, uint16_t id, uint32_t value)
{
	/* An entry has just 16 bits for its value. Ids with this bit carry a four-byte value in the
	   message's heap instead. */
	if (id & ARCP_PROPERTY_HEAP) {
		uint8_t be[4];
		dgcp_put32(be, value);
		return arcp_property_add_heap(p, id, 4, 2, be) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
	}
	return arcp_property_add(p, id, (uint16_t)value) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
}

/* Sends n properties in one request. The code decides what happens after the answer: with a
   nonzero code handle_property_set sends the apply requests for the sides that changed, with 0 it
   stops at updating the cache. */
static aud_error set_properties(dr_device *d, dr_request_fn cb, dr_request_id *out, uint32_t code,
                                const prop_value *values, unsigned n)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	if (out)
		*out = NULL;
	dr_request_id r = NULL;
	dgcp_buffer *p = NULL;
	aud_error e = begin(d, cb, ARCP_OP_PROPERTY_SET, code, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	/* An entry is 4 bytes, the id and a 16-bit word; handle_property_set reads the request's list
	   back with the same size. The loop stops at the first property that does not fit, and
	   send_new then cancels the whole request, so no partial set goes out. */
	e = dgcp_list_init(p, (uint8_t)n, 4) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
	for (unsigned i = 0; i < n && e == AUD_SUCCESS; i++)
		e = add_property(p, values[i].id, values[i].value);
	return send_new(d, r, p, e, out);
}

/* Versions are compared as packed words: 0x2600 is below, 0x2601 is not. */
static int below_2_6_1(const dr_device *d)
{
	return d->arcp_version < VERSION_2_6_1;
}

static const char *name_of(const dr_device *d)
{
	return dr_device_get_name(d);
}

/* One property set on its own. requery asks the device to send the value
   back once it holds it, which it can only do from 2.6.1 on. The log line
   is written only for a request that is going to be made. */
static aud_error set_one_property(dr_device *d, dr_request_fn cb, dr_request_id *out, uint16_t id, uint32_t value,
                                  int requery, const char *format, ...) AUD_PRINTF_LIKE(7, 8);
static aud_error set_one_property(dr_device *d, dr_request_fn cb, dr_request_id *out, uint16_t id, uint32_t value,
                                  int requery, const char *format, ...)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	/* Checked before the log line and before a request is taken, so a refused call leaves no
	   trace. */
	if (requery && below_2_6_1(d))
		return AUD_ERR_VERSION;
	va_list args;
	va_start(args, format);
	aud_log_v(logger_of(d), AUD_LOG_DEBUG, format, args);
	va_end(args);
	prop_value v[] = {{id, value}};
	/* requery travels as the request code, 1 or 0, and takes effect when the answer comes in. */
	return set_properties(d, cb, out, requery ? 1u : 0u, v, 1);
}

/* The property is in nanoseconds and 32 bits wide, so the largest latency it can hold is 4294967
   us; 2000 us is sent as 2000000. The same range holds for the other setters that take
   microseconds. */
aud_error dr_device_set_rx_latency(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                   uint32_t latency_us, int requery)
{
	return set_one_property(device, callback, out, DR_PROPERTY_RX_LATENCY_NS, latency_us * 1000u, requery,
	                        "%s: setting device %s latency to %uus\n", "dr_device_set_rx_latency", name_of(device),
	                        latency_us);
}

aud_error dr_device_set_rx_latency_network_us(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                              uint32_t latency_us, int requery)
{
	return set_one_property(device, callback, out, DR_PROPERTY_RX_LATENCY_NETWORK_NS, latency_us * 1000u, requery,
	                        "%s: setting device %s network latency to %uus\n", "dr_device_set_rx_latency_network_us",
	                        name_of(device), latency_us);
}

aud_error dr_device_set_rx_fpp(dr_device *device, dr_request_fn callback, dr_request_id *out, uint16_t fpp,
                               int requery)
{
	return set_one_property(device, callback, out, DR_PROPERTY_RX_FPP, fpp, requery,
	                        "%s: setting device %s rx fpp to %u\n", "dr_device_set_rx_fpp", name_of(device),
	                        (unsigned)fpp);
}

/* Always read back, so it needs 2.6.1 whatever the caller wants. */
aud_error dr_device_set_rx_flow_default_slots(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                              uint16_t slots)
{
	return set_one_property(device, callback, out, DR_PROPERTY_RX_FLOW_DEFAULT_SLOTS, slots, 1,
	                        "%s(%s): setting rx default slots=%u\n", "dr_device_set_rx_flow_default_slots",
	                        name_of(device), (unsigned)slots);
}

static int router_below_3(const dr_device *d)
{
	return d->router_major < 3;
}

aud_error dr_device_set_rx_performance_us(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                          uint32_t latency_us, uint16_t fpp)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	/* These combined setters use request code 1, so they need the version that set_one_property
	   demands for a requery. */
	if (below_2_6_1(device))
		return AUD_ERR_VERSION;
	aud_log(logger_of(device), AUD_LOG_DEBUG, "%s(%s): setting rx performance properties to: latency=%uus fpp=%u\n",
	        "dr_device_set_rx_performance_us", name_of(device), latency_us, (unsigned)fpp);
	/* The third entry is spare room for the network latency added below; n tells how many are
	   sent. */
	prop_value v[3] = {{DR_PROPERTY_RX_LATENCY_NS, latency_us * 1000u}, {DR_PROPERTY_RX_FPP, fpp}, {0, 0}};
	unsigned n = 2;
	/* Router version 2 gets three properties, version 3 and up two. */
	if (router_below_3(device))
		v[n++] = (prop_value){DR_PROPERTY_RX_LATENCY_NETWORK_NS, 1};
	return set_properties(device, callback, out, 1, v, n);
}

/* Both properties belong to the transmit side, so on a device that is not local a changed value
   makes handle_property_set send the transmit apply request. */
aud_error dr_device_set_tx_performance_us(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                          uint32_t latency_us, uint16_t fpp)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (below_2_6_1(device))
		return AUD_ERR_VERSION;
	prop_value v[] = {{DR_PROPERTY_TX_STATIC_LATENCY_NS, latency_us * 1000u}, {DR_PROPERTY_TX_FPP, fpp}};
	return set_properties(device, callback, out, 1, v, 2);
}

aud_error dr_device_set_unicast_performance_us(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                               uint32_t latency_us, uint16_t fpp)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (below_2_6_1(device))
		return AUD_ERR_VERSION;
	aud_log(logger_of(device), AUD_LOG_DEBUG,
	        "%s(%s): setting unicast performance properties to: latency=%uus fpp=%u\n",
	        "dr_device_set_unicast_performance_us", name_of(device), latency_us, (unsigned)fpp);
	/* Room for the largest case: three entries that are sent to every device, the unicast fpp when
	   writable and the network latency for routers below version 3. A version 3 router without a
	   writable unicast fpp gets three. */
	prop_value v[5];
	unsigned n = 0;
	/* Transmit error latency and receive latency are sent with the same value. From the answer the
	   cache takes both out of the receive latency entry; handle_property_set skips the entry for
	   this one. */
	v[n++] = (prop_value){DR_PROPERTY_TX_ERROR_LATENCY_NS, latency_us * 1000u};
	/* Left out when the device would refuse it, since one refused property makes the whole request
	   complete with an error. */
	if (writable(device, BIT_UNICAST_FPP))
		v[n++] = (prop_value){DR_PROPERTY_UNICAST_FPP, fpp};
	v[n++] = (prop_value){DR_PROPERTY_RX_LATENCY_NS, latency_us * 1000u};
	v[n++] = (prop_value){DR_PROPERTY_RX_FPP, fpp};
	if (router_below_3(device))
		v[n++] = (prop_value){DR_PROPERTY_RX_LATENCY_NETWORK_NS, 1000};
	return set_properties(device, callback, out, 1, v, n);
}

aud_error dr_device_set_network_loopback(dr_device *device, dr_request_fn callback, dr_request_id *out, int on)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	aud_log(logger_of(device), AUD_LOG_DEBUG, "%s: setting device %s network loopback to %s\n",
	        "dr_device_set_network_loopback", name_of(device), on ? "true" : "false");
	/* Any nonzero on is sent as 1. The request code is 0, so no apply request follows. */
	prop_value v[] = {{DR_PROPERTY_NETWORK_LOOPBACK, on ? 1u : 0u}};
	return set_properties(device, callback, out, 0, v, 1);
}

aud_error dr_device_set_advert_scope(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                     const uint16_t *first, const uint16_t *second)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	/* At least one scope must be given, and each one given must be 0 to 3. A NULL scope is left
	   out of the request, which does not touch its value on the device. */
	if ((!first && !second) || (first && *first >= 4) || (second && *second >= 4))
		return AUD_ERR_INVALIDPARAMETER;
	if (!dr_device_can_set_advert_scope(device))
		return AUD_ERR_NOTSUPPORTED;
	aud_log(logger_of(device), AUD_LOG_DEBUG, "%s(%s): setting advert scope (%p/%u,%p/%u)\n",
	        "dr_device_set_advert_scope", name_of(device), (const void *)first, first ? (unsigned)*first : 0u,
	        (const void *)second, second ? (unsigned)*second : 0u);
	prop_value v[2];
	unsigned n = 0;
	if (first)
		v[n++] = (prop_value){DR_PROPERTY_ADVERT_SCOPE_FIRST, *first};
	if (second)
		v[n++] = (prop_value){DR_PROPERTY_ADVERT_SCOPE_SECOND, *second};
	return set_properties(device, callback, out, 0, v, n);
}

aud_error dr_device_set_multicast_prefix(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                         uint32_t prefix)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	/* Also makes sure the block exists, which the cache write after sending depends on. */
	if (!writable(device, BIT_PREFIX))
		return AUD_ERR_NOTSUPPORTED;
	if (((prefix >> 24) & 0xEF) != 0xEF)
		return AUD_ERR_INVALIDDATA;
	prop_value v[] = {{DR_PROPERTY_MULTICAST_PREFIX, prefix}};
	/* Once the request is sent the cache takes the full prefix without reporting a change. An
	   answer that repeats the value then finds it equal and reports none either. If sending fails,
	   the cached value stays as it was. */
	aud_error e = set_properties(device, callback, out, 0, v, 1);
	/* The device takes it at once; its answer only confirms. */
	if (e == AUD_SUCCESS)
		device->props->values[BIT_PREFIX] = prefix;
	return e;
}

aud_error dr_device_set_txchannel_signal_reflevel(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                                  int16_t level)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	if (out)
		*out = NULL;
	aud_log(logger_of(device), AUD_LOG_DEBUG, "%s: setting device %s signal reference level to %d\n",
	        "dr_device_set_txchannel_signal_reflevel", name_of(device), (int)level);
	dr_request_id r = NULL;
	dgcp_buffer *p = NULL;
	aud_error e = begin(device, callback, ARCP_OP_TXLEVEL_SET, DR_REQUEST_PLAIN, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	/* The level is signed but travels as its 16-bit pattern: -10 is sent as 0xFFF6. */
	e = dgcp_list_init_empty(p) && arcp_level_add(p, 1, 0, (uint16_t)level) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
	return send_new(device, r, p, e, out);
}

/* A request without a body, logged as it is made. */
static aud_error simple_command(dr_device *d, dr_request_fn cb, dr_request_id *out, uint16_t opcode,
                                const char *format, ...) AUD_PRINTF_LIKE(5, 6);
static aud_error simple_command(dr_device *d, dr_request_fn cb, dr_request_id *out, uint16_t opcode,
                                const char *format, ...)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	va_list args;
	va_start(args, format);
	aud_log_v(logger_of(d), AUD_LOG_DEBUG, format, args);
	va_end(args);
	/* The log line comes first, so a command that cannot be started has still been logged. */
	return dr_device_start_simple(d, cb, opcode, DR_REQUEST_PLAIN, out);
}

aud_error dr_device_set_lockdown(dr_device *device, dr_request_fn callback, dr_request_id *out, int on)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	/* Lockdown can be changed on the local device alone; for a remote one nothing is logged or
	   sent. */
	if (!device->local)
		return AUD_ERR_INVALIDSTATE;
	/* The cached status does not change here. handle_lockdown sets or clears its bit when the
	   device confirms. */
	return simple_command(device, callback, out, on ? ARCP_OP_LOCKDOWN_ON : ARCP_OP_LOCKDOWN_OFF,
	                      "%s: %s lockdown for device %s\n", "dr_device_set_lockdown", on ? "setting" : " clearing",
	                      name_of(device));
}

/* Accepts 1 to 31 letters, digits and hyphens, with no hyphen at either end: "ab-1" passes, "-ab",
   "ab-" and "a_b" do not. The ranges are spelled out, so the result does not depend on the locale.
   name must not be NULL. */
static int valid_device_name(const char *name)
{
	size_t n = strlen(name);
	if (n < 1 || n > 31)
		return 0;
	for (size_t i = 0; i < n; i++) {
		char c = name[i];
		int alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
		if (!alnum && (c != '-' || i == 0 || i == n - 1))
			return 0;
	}
	return 1;
}

/* A request nobody waits for the answer to: sent once, it takes no request
   slot. A name, when given, is its body. */
static aud_error send_unanswered(dr_device *d, uint16_t opcode, const char *name)
{
	dgcp_buffer *p = dgcp_buffer_new(0);
	if (!p)
		return AUD_ERR_NOMEMORY;
	dgcp_header_init(p->message, dr_device_get_protocol_version(d), 0, opcode);
	/* A NULL name leaves the message without a body, while an empty one is still written as a
	   name. dr_device_set_name relies on this difference. */
	aud_error e = !name || arcp_body_set_name(p, name) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
	/* The NULL request id means no answer is matched to this message, so the result tells whether
	   it was sent, not whether the device obeyed. */
	if (e == AUD_SUCCESS)
		e = dr_devices_send_request(d->set, NULL, p, d->addresses);
	/* The buffer belongs to this function and is released whether or not the send worked. */
	dgcp_buffer_free(p);
	return e;
}

aud_error dr_device_set_name(dr_device *device, dr_request_fn callback, dr_request_id *out, const char *name)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	/* NULL and the empty name skip the check and are both sent as an empty name. */
	if (name && name[0] && !valid_device_name(name))
		return AUD_ERR_INVALIDDATA;
	aud_log(logger_of(device), AUD_LOG_DEBUG, "%s: renaming device '%s' to '%s'\n", "dr_device_set_name",
	        name_of(device), name ? name : "");
	/* Without out no request is created, so callback is not called and the answer goes unseen.
	   Pass out when the result matters. */
	if (!out)
		return send_unanswered(device, ARCP_OP_DEVICE_RENAME, name ? name : "");
	*out = NULL;
	dr_request_id r = NULL;
	dgcp_buffer *p = NULL;
	aud_error e = begin(device, callback, ARCP_OP_DEVICE_RENAME, DR_REQUEST_PLAIN, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	e = arcp_body_set_name(p, name ? name : "") ? AUD_SUCCESS : AUD_ERR_NOBUFS;
	return send_new(device, r, p, e, out);
}

aud_error dr_device_store_config(dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	return simple_command(device, callback, out, ARCP_OP_CONFIG_STORE, "%s: storing config for device %s\n",
	                      "dr_device_store_config", name_of(device));
}

aud_error dr_device_clear_config(dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	return simple_command(device, callback, out, ARCP_OP_CONFIG_CLEAR, "%s: clearing config for device %s\n",
	                      "dr_device_clear_config", name_of(device));
}

aud_error dr_device_reset(dr_device *device)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	aud_log(logger_of(device), AUD_LOG_DEBUG, "%s: resetting device '%s'\n", "dr_device_reset", name_of(device));
	/* Sends the same opcode as dr_device_clear_config, but does not wait for an answer. */
	aud_error e = send_unanswered(device, ARCP_OP_CONFIG_CLEAR, NULL);
	if (e != AUD_SUCCESS)
		return e;
	/* Reached once the message has been sent. Leaving ACTIVE makes the getters that test for it
	   stop giving values from before the reset. The error code is AUD_SUCCESS because nothing
	   failed; the text gives the reason. */
	dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_SUCCESS, "Device was reset");
	return AUD_SUCCESS;
}

/* An error status passed on to dr_device_props_handle still completes the ping with success: any
   reply shows that the device is reachable. */
aud_error dr_device_ping(dr_device *device, dr_request_fn callback, dr_request_id *out)
{
	return simple_command(device, callback, out, ARCP_OP_PING, "%s: pinging device '%s'\n", "dr_device_ping",
	                      name_of(device));
}

static aud_error query_stats(dr_device *d, dr_request_fn cb, dr_request_id *out, uint16_t opcode, int reset)
{
	if (out)
		*out = NULL;
	if (d->state != DR_DEVICE_STATE_ACTIVE)
		return AUD_ERR_INVALIDSTATE;
	dr_request_id r = NULL;
	dgcp_buffer *p = NULL;
	aud_error e = begin(d, cb, opcode, DR_REQUEST_PLAIN, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	e = arcp_stats_query_init(p, reset) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
	return send_new(d, r, p, e, out);
}

aud_error dr_device_query_rxflow_statistic(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                           unsigned n, int reset)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	/* Tested before n, so on a device that is not ACTIVE a bad n gives AUD_ERR_INVALIDSTATE. */
	if (device->state != DR_DEVICE_STATE_ACTIVE)
		return AUD_ERR_INVALIDSTATE;
	if (n >= DR_RXFLOW_STAT_COUNT)
		return AUD_ERR_INVALIDPARAMETER;
	/* Sent even when no array is kept for n. handle_stats then completes the request with success
	   and stores nothing, so the getter is what tells whether values exist. */
	return query_stats(device, callback, out, stat_opcodes[n], reset);
}

aud_error dr_device_query_rxflow_error_flags(dr_device *device, dr_request_fn callback, dr_request_id *out,
                                             int reset)
{
	if (!device)
		return AUD_ERR_INVALIDPARAMETER;
	return query_stats(device, callback, out, ARCP_OP_STATS_ERROR_FLAGS, reset);
}

/* ---- Properties update ---- */

aud_error dr_device_props_update(dr_device *d, dr_request_fn cb, dr_request_id *out)
{
	/* Properties that are up to date need no request. *out is not written on this path, so the
	   caller must have set it to NULL. */
	if (!d->stale[DR_DEVICE_KIND_PROPERTIES])
		return AUD_SUCCESS;
	dr_request_id r = NULL;
	dgcp_buffer *p = NULL;
	/* Starts an exchange of up to two steps on one request: the property answer first, then, from
	   ARCP 2.6 on, the port range. The request completes after the last step. */
	aud_error e = begin(d, cb, ARCP_OP_PROPERTY_QUERY, DR_REQUEST_PLAIN, &r, &p);
	if (e != AUD_SUCCESS)
		return e;
	e = arcp_property_query_init(p) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
	return send_new(d, r, p, e, out);
}

/* ---- Answers ---- */

static void finish_properties(dr_device *d, dr_request_id r)
{
	/* Cleared before the request completes, and just when the whole exchange went through. An
	   update that fails in between leaves the kind stale, so the next one asks again. */
	dr_device_clear_stale(d, DR_DEVICE_KIND_PROPERTIES);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

static void handle_availability(dr_device *d, dr_request_id r, const uint8_t *msg, uint16_t status)
{
	struct dr_device_props *p = d->props;
	/* The status code is in the low 12 bits; the flag bits above it are ignored. */
	uint16_t code = status & 0x0FFF;
	if (code != DGCP_STATUS_SUCCESS && code != DGCP_STATUS_MORE) {
		aud_error e = dgcp_status_to_error(status);
		/* Neither accepted status arrived, so the request must not complete with success even if
		   the conversion finds no error in it. */
		if (e == AUD_SUCCESS)
			e = AUD_ERR_INVALIDDATA;
		dr_device_set_state(d, DR_DEVICE_STATE_ERROR, e, "QueryCapabilities: Error handling PROP_AVAIL");
		dr_devices_complete_request(d->set, r, e);
		return;
	}
	if (p) {
		uint16_t readable = 0, writable_mask = 0;
		const uint8_t *e;
		/* Entries are 4 bytes, an id and its flags; NULL marks the end of the list or an entry
		   that does not fit the message. */
		for (unsigned i = 0; (e = dgcp_list_get_checked(msg, i, 4)) != NULL; i++) {
			int bit = bit_of(dgcp_get16(e));
			/* Ids outside the table have no bit, and shifting by -1 would be undefined, so they
			   are skipped. */
			if (bit < 0)
				continue;
			/* Flag bit 0 means readable, bit 1 writable. Flags of 3 for DR_PROPERTY_RX_FPP set
			   0x0100 in both masks; flags of 1 set it in readable alone. */
			uint16_t flags = dgcp_get16(e + 2);
			if (flags & 1)
				readable |= (uint16_t)(1u << bit);
			if (flags & 2)
				writable_mask |= (uint16_t)(1u << bit);
		}
		/* The first answer defines the masks. Once the device is past QUERYING they are taken as
		   fixed, and a difference means that what was set up from the capabilities no longer
		   holds, so the device goes to ERROR. */
		if (d->state == DR_DEVICE_STATE_QUERYING) {
			p->readable = readable;
			p->writable = writable_mask;
		} else if (p->readable != readable || p->writable != writable_mask) {
			dr_device_set_state(d, DR_DEVICE_STATE_ERROR, DGCP_ERR_CAPABILITIES_CHANGED,
			                    "QueryCapabilities: Error updating PROP_AVAIL");
			dr_devices_complete_request(d->set, r, DGCP_ERR_CAPABILITIES_CHANGED);
			return;
		}
	}
	/* The request code tells a query that is part of the capability sequence, DR_REQUEST_PLAIN,
	   from one that ends with this answer. */
	uint32_t code_r = 0;
	dr_devices_get_request_code(d->set, r, &code_r);
	/* The capability sequence goes on with the names query. */
	if (code_r == DR_REQUEST_PLAIN)
		dr_device_sequence_next(d, r);
	else
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

static void handle_properties(dr_device *d, dr_request_id r, const uint8_t *msg, int ok)
{
	struct dr_device_props *p = d->props;
	if (!p) {
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		return;
	}
	int changed = 0;
	/* Walks the ids that were asked for, not the ones that came back. A property missing from the
	   answer, or unreadable in it, is thereby reset to 0 or to empty text; with ok at 0 that
	   happens to all of them. */
	for (unsigned i = 0; i < ARCP_PROPERTY_QUERY_COUNT; i++) {
		uint16_t id = arcp_property_query_ids[i];
		int bit = bit_of(id);
		const uint8_t *e = ok ? arcp_property_find(msg, id) : NULL;
		if (id == DR_PROPERTY_CLOCK_SUBDOMAIN_NAME) {
			char text[ARCP_PROPERTY_TEXT_SIZE + 1] = "";
			/* Drops whatever a failed read may have left in the buffer. */
			if (e && arcp_property_get_text(msg, e, text) != AUD_SUCCESS)
				text[0] = 0;
			if (strcmp(text, p->subdomain) != 0) {
				/* Both buffers have the same size, so the terminator is copied with the text. */
				memcpy(p->subdomain, text, sizeof text);
				changed = 1;
			}
			continue;
		}
		uint32_t v = 0;
		if (e && arcp_property_get_value(msg, e, &v) != AUD_SUCCESS)
			v = 0;
		if (bit >= 0 && p->values[bit] != v) {
			p->values[bit] = v;
			changed = 1;
		}
	}
	/* One report covers all values that changed, and an answer that repeats the cache reports
	   nothing. */
	if (changed)
		dr_device_report_change(d, DR_DEVICE_CHANGE_PROPERTIES);
	if (d->arcp_version < ARCP_VERSION_2_6) {
		finish_properties(d, r);
		return;
	}
	/* The same request goes on with the port range query, so it is not completed here unless
	   sending fails. The kind stays stale until handle_port_range has finished. */
	aud_error e = dr_device_send_simple(d, r, ARCP_OP_PORT_RANGE);
	if (e != AUD_SUCCESS)
		dr_devices_complete_request(d->set, r, e);
}

static void handle_port_range(dr_device *d, dr_request_id r, const uint8_t *msg, uint16_t status)
{
	struct dr_device_props *p = d->props;
	uint16_t lo = 0, hi = 0;
	if ((status & 0x0FFF) == DGCP_STATUS_SUCCESS) {
		if (arcp_port_range_read(msg, &lo, &hi) != AUD_SUCCESS) {
			dr_devices_complete_request(d->set, r, AUD_ERR_INVALIDDATA);
			return;
		}
	} else if ((status & 0x0FF0) != 0x0030) {
		/* Statuses 0x030 to 0x03F do not come here: they go on with the range as 0 to 0 and the
		   update succeeds. Others, such as 0x101, end the request with their error and leave the
		   properties stale. */
		dr_devices_complete_request(d->set, r, dgcp_status_to_error(status));
		return;
	}
	if (p && (p->port_lowest != lo || p->port_highest != hi)) {
		p->port_lowest = lo;
		p->port_highest = hi;
		dr_device_report_change(d, DR_DEVICE_CHANGE_PROPERTIES);
	}
	finish_properties(d, r);
}

/* How a value of a set answer lands in the cache. */
enum { SIDE_NONE = 0, SIDE_TX = 1, SIDE_RX = 2 };

/* Tells for which ids a 0 in a set answer means that the device did not name the value.
   handle_property_set then keeps the cached one and marks the properties stale so they are read
   again. */
static int zero_is_unknown(const dr_device *d, uint16_t id)
{
	switch (id) {
	case DR_PROPERTY_TX_STATIC_LATENCY_NS:
	case DR_PROPERTY_TX_FPP:
	case DR_PROPERTY_UNICAST_FPP:
	case DR_PROPERTY_RX_LATENCY_NS:
	case DR_PROPERTY_RX_LATENCY_NETWORK_NS:
	case DR_PROPERTY_MULTICAST_PREFIX:
	case DR_PROPERTY_RX_FPP:
	case DR_PROPERTY_RX_FLOW_DEFAULT_SLOTS:
		return 1;
	case DR_PROPERTY_RX_FPP_MIN:
		/* From 0x2603 on a minimum of 0 counts as not known; below that it is stored as a real
		   value. */
		return d->arcp_version >= 0x2603;
	default:
		return 0;
	}
}

/* Picks the apply request a changed value calls for. Loopback and the advert scopes belong to
   neither side and call for none. */
static int side_of(uint16_t id)
{
	switch (id) {
	case DR_PROPERTY_TX_STATIC_LATENCY_NS:
	case DR_PROPERTY_TX_FPP:
	case DR_PROPERTY_UNICAST_FPP:
		return SIDE_TX;
	case DR_PROPERTY_RX_LATENCY_NS:
	case DR_PROPERTY_RX_LATENCY_NETWORK_NS:
	case DR_PROPERTY_MULTICAST_PREFIX:
	case DR_PROPERTY_RX_FPP:
	case DR_PROPERTY_RX_FPP_MIN:
	case DR_PROPERTY_RX_FLOW_DEFAULT_SLOTS:
		return SIDE_RX;
	default:
		return SIDE_NONE;
	}
}

/* Sends an apply request for every id that no answer is awaited for. */
static aud_error send_apply(dr_device *d, uint16_t opcode)
{
	dgcp_buffer *p = dgcp_buffer_new(0);
	if (!p)
		return AUD_ERR_NOMEMORY;
	dgcp_header_init(p->message, dr_device_get_protocol_version(d), 0, opcode);
	/* The pair 1, 0 is how this code writes the range that stands for every id. */
	aud_error e = dgcp_ranges_init(p) && dgcp_ranges_add(p, 1, 0) ? AUD_SUCCESS : AUD_ERR_NOBUFS;
	if (e == AUD_SUCCESS)
		e = dr_devices_send_request(d->set, NULL, p, d->addresses);
	dgcp_buffer_free(p);
	return e;
}

/* Matches the device's answer against the properties this side asked for, updates the cache from
   the accepted ones and, for a nonzero request code, sends the apply requests. One bad property
   does not stop the others from being processed. */
static void handle_property_set(dr_device *d, dr_request_id r, const uint8_t *msg)
{
	struct dr_device_props *p = d->props;
	uint32_t code = 0;
	dr_devices_get_request_code(d->set, r, &code);
	const dgcp_buffer *req = dr_devices_get_request_packet(d->set, r);
	aud_error result = AUD_SUCCESS;
	int unknown = 0, changed = 0, tx_side = 0, rx_side = 0;
	const uint8_t *qe;
	/* Walks the list in the stored request packet, which is why the packet has to be there until
	   the answer is handled. */
	for (unsigned i = 0; p && req && (qe = dgcp_list_get_checked(req->message, i, 4)) != NULL; i++) {
		uint16_t id = dgcp_get16(qe);
		const uint8_t *found = NULL, *ae;
		int refused = 0;
		for (unsigned j = 0; (ae = dgcp_list_get_checked(msg, j, 4)) != NULL; j++) {
			uint16_t aid = dgcp_get16(ae);
			/* An answer entry whose id is 0, 1 or 2 is a refusal and names the refused property in
			   its second word. Any other entry carries the property itself. The first entry that
			   matches decides. */
			if (aid <= 2 && dgcp_get16(ae + 2) == id) {
				refused = 1;
				break;
			}
			if (aid == id) {
				found = ae;
				break;
			}
		}
		if (refused) {
			/* The first error is kept as the result; later ones do not replace it. */
			if (result == AUD_SUCCESS)
				result = AUD_ERR_INVALIDDATA;
			/* After a refusal the cached value can no longer be relied on, so the next update
			   reads the properties again. */
			dr_device_mark_stale(d, DR_DEVICE_KIND_PROPERTIES);
			continue;
		}
		/* A property the answer does not mention counts as accepted with the value that was
		   requested. The entry and its message must be chosen together, because a heap value is
		   looked up in the message that holds the entry. */
		const uint8_t *src = found ? msg : req->message;
		const uint8_t *entry = found ? found : qe;
		uint32_t v = 0;
		/* For a heap property the second word leads to the value; 0 means that there is none. */
		if ((id & ARCP_PROPERTY_HEAP) && dgcp_get16(entry + 2) == 0) {
			if (result == AUD_SUCCESS)
				result = AUD_ERR_INVALIDDATA;
			continue;
		}
		/* The subdomain name is text and has no number to store, so it is passed over without an
		   error. */
		if (id == DR_PROPERTY_CLOCK_SUBDOMAIN_NAME || arcp_property_get_value(src, entry, &v) != AUD_SUCCESS) {
			if (id != DR_PROPERTY_CLOCK_SUBDOMAIN_NAME && result == AUD_SUCCESS)
				result = AUD_ERR_INVALIDDATA;
			continue;
		}
		int bit = bit_of(id);
		if (bit < 0)
			continue;
		switch (id) {
		case DR_PROPERTY_TX_ERROR_LATENCY_NS:
		case DR_PROPERTY_RX_LATENCY_MAX_NS:
		case DR_PROPERTY_RX_LATENCY_MIN_NS:
			/* Skips to the next requested property: these are not taken from a set answer. The
			   transmit error latency is updated from the receive latency further down. */
			continue;
		case DR_PROPERTY_NETWORK_LOOPBACK:
			v = v ? 1u : 0u;
			/* fall through */
		case DR_PROPERTY_ADVERT_SCOPE_FIRST:
		case DR_PROPERTY_ADVERT_SCOPE_SECOND:
			/* These accept 0 as a real value and set neither side flag, so they do not lead to an
			   apply request. */
			if (p->values[bit] != v) {
				p->values[bit] = v;
				changed = 1;
			}
			continue;
		default:
			break;
		}
		if (v == 0 && zero_is_unknown(d, id)) {
			unknown = 1;
			continue;
		}
		if (p->values[bit] != v) {
			p->values[bit] = v;
			changed = 1;
			if (side_of(id) == SIDE_TX)
				tx_side = 1;
			else if (side_of(id) == SIDE_RX)
				rx_side = 1;
		}
		/* The receive latency is the latency a unicast transmitter
		   promises as well. */
		if (id == DR_PROPERTY_RX_LATENCY_NS && p->values[BIT_TX_ERROR_LATENCY] != v) {
			/* Setting a receive latency of 2000000 ns thus fills both latency slots. It also marks
			   the transmit side as changed, so both apply requests may be due from a single
			   receive property. */
			p->values[BIT_TX_ERROR_LATENCY] = v;
			changed = 1;
			tx_side = 1;
		}
	}
	if (unknown)
		dr_device_mark_stale(d, DR_DEVICE_KIND_PROPERTIES);
	if (changed)
		dr_device_report_change(d, DR_DEVICE_CHANGE_PROPERTIES);
	/* Apply requests are sent just for sides whose cached values really changed. Setting the
	   values the device already had sends none. */
	if (code) {
		aud_error e = AUD_SUCCESS;
		/* The local device gets no transmit apply request; the receive one below is sent to local
		   and remote devices alike. */
		if (tx_side && !d->local)
			e = send_apply(d, ARCP_OP_TX_PROPERTIES_APPLY);
		if (rx_side) {
			aud_error e2 = send_apply(d, ARCP_OP_RX_PROPERTIES_APPLY);
			/* The receive request is sent even if the transmit one failed, and the first of the
			   two errors is kept. */
			if (e == AUD_SUCCESS)
				e = e2;
		}
		/* An error from the properties themselves takes precedence over one from sending. */
		if (result == AUD_SUCCESS)
			result = e;
	}
	/* The apply requests have no answer to wait for, so completion means they were sent, not that
	   they took effect. */
	dr_devices_complete_request(d->set, r, result);
}

static void handle_stats(dr_device *d, dr_request_id r, const uint8_t *msg, uint16_t opcode)
{
	struct dr_device_props *p = d->props;
	/* Stays -1 for the error flags, which are not in stat_opcodes. Every use of n as an index
	   below must therefore come after a test of flags. */
	int n = -1;
	for (int i = 0; i < DR_RXFLOW_STAT_COUNT; i++)
		if (stat_opcodes[i] == opcode)
			n = i;
	int flags = opcode == ARCP_OP_STATS_ERROR_FLAGS;
	/* An answer for something that is not kept is no failure: the request completes with success
	   and the cache is left alone. */
	if (!p || (flags ? !p->error_flags : (n < 0 || !p->stats[n]))) {
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		return;
	}
	/* The answer is read into a scratch array first, so one that arcp_stats_read rejects leaves
	   the cached values untouched. */
	uint32_t *values = calloc(p->elements ? p->elements : 1, sizeof *values);
	if (!values) {
		dr_devices_complete_request(d->set, r, AUD_ERR_NOMEMORY);
		return;
	}
	arcp_stats st;
	aud_error e = arcp_stats_read(msg, d->max_rx_flows, d->interfaces, &st, values, p->elements);
	if (e != AUD_SUCCESS) {
		free(values);
		dr_devices_complete_request(d->set, r, AUD_ERR_INVALIDDATA);
		return;
	}
	int changed = 0;
	for (size_t i = 0; i < p->elements; i++) {
		if (flags) {
			/* Error flags are cached as 16 bits, so the comparison uses the narrowed value;
			   otherwise a set upper half would look like a change every time. */
			if (p->error_flags[i] != (uint16_t)values[i]) {
				p->error_flags[i] = (uint16_t)values[i];
				changed = 1;
			}
		} else if (p->stats[n][i] != values[i]) {
			p->stats[n][i] = values[i];
			changed = 1;
		}
	}
	free(values);
	uint32_t *words = flags ? p->error_words : p->stats_words[n];
	/* Refreshed by each answer that could be read. A change in these two words alone is not
	   reported. */
	words[0] = st.value20;
	words[1] = st.value24;
	if (changed)
		dr_device_report_change(d, flags ? DR_DEVICE_CHANGE_RXFLOW_ERROR_FLAGS : stat_changes[n]);
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

static void handle_lockdown(dr_device *d, dr_request_id r, uint16_t opcode, uint16_t status)
{
	if ((status & 0x0FFF) == DGCP_STATUS_SUCCESS) {
		/* Lockdown is the bit of value 4 in the device status; the other bits are kept. Status 1
		   becomes 5 when it goes on and 1 again when it goes off. */
		uint32_t s = opcode == ARCP_OP_LOCKDOWN_ON ? (d->status | 4u) : (d->status & ~4u);
		if (s != d->status) {
			d->status = s;
			dr_device_report_change(d, DR_DEVICE_CHANGE_STATUS);
		}
	}
	dr_devices_complete_request(d->set, r, AUD_SUCCESS);
}

int dr_device_props_handle(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status, int ok)
{
	(void)length;
	/* The opcode alone decides whether the answer belongs here. Returning 1 means the request has
	   been completed or continued, so the caller must not complete it again. */
	uint16_t opcode = dgcp_header_get_opcode(msg);
	if (!ok) {
		/* Only these read their own error statuses. */
		if (opcode == ARCP_OP_PROPERTY_QUERY)
			handle_properties(d, r, msg, 0);
		else if (opcode == ARCP_OP_PORT_RANGE)
			handle_port_range(d, r, msg, status);
		else if (opcode == ARCP_OP_PING)
			dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		else
			return 0;
		return 1;
	}
	switch (opcode) {
	case ARCP_OP_PROPERTY_AVAILABLE:
		handle_availability(d, r, msg, status);
		return 1;
	case ARCP_OP_PROPERTY_QUERY:
		/* Masking off the top four bits keeps flag bit 15 from turning a success into a reset of
		   all cached properties. */
		handle_properties(d, r, msg, (status & 0x0FFF) == DGCP_STATUS_SUCCESS);
		return 1;
	case ARCP_OP_PROPERTY_SET:
		handle_property_set(d, r, msg);
		return 1;
	case ARCP_OP_PORT_RANGE:
		handle_port_range(d, r, msg, status);
		return 1;
	case ARCP_OP_LOCKDOWN_ON:
	case ARCP_OP_LOCKDOWN_OFF:
		handle_lockdown(d, r, opcode, status);
		return 1;
	case ARCP_OP_TX_PROPERTIES_APPLY:
		/* The device asks for everything to be read again. */
		for (unsigned k = 0; k < DR_DEVICE_KIND_COUNT; k++)
			dr_device_mark_stale(d, k);
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
		return 1;
	case ARCP_OP_STATS_ERROR_FLAGS:
	case ARCP_OP_STATS_EARLY:
	case ARCP_OP_STATS_LATE:
	case ARCP_OP_STATS_DROPPED:
	case ARCP_OP_STATS_OUT_OF_ORDER:
	case ARCP_OP_STATS_MAX_LATENCY:
		handle_stats(d, r, msg, opcode);
		return 1;
	default:
		/* Not one of this module's opcodes: the request is untouched and still has to be completed
		   by someone else. */
		return 0;
	}
}
