/* Routing answers as a device might send them: the received-length check,
 * then every answer reader and the records they feed, whatever the opcode
 * says, so that each reader meets every shape. The input is handed over in
 * a buffer of exactly its size. */
#include "arcp_message.h"
#include "dgcp_message.h"
#include "dr_records.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* The walk ends at the first index the checked getter refuses. Both lookups by id then run even
   when the list gave no entry. */
static void property_readers(const uint8_t *m)
{
	const uint8_t *e;
	for (unsigned i = 0; (e = dgcp_list_get_checked(m, i, 4)) != NULL; i++) {
		uint32_t v;
		char text[ARCP_PROPERTY_TEXT_SIZE + 1];
		arcp_property_get_value(m, e, &v);
		arcp_property_get_text(m, e, text);
	}
	arcp_property_find(m, 0x8021);
	arcp_property_find_value(m, 1);
}

static void channel_readers(const uint8_t *m)
{
	const uint8_t *e;
	/* Made without an owner or re-query hook. One record takes every entry in turn, so each later
	   entry is compared with the state the earlier ones left. */
	dr_txchannel *tx = dr_txchannel_new(NULL, NULL);
	dr_rxchannel *rx = dr_rxchannel_new(NULL, NULL);
	int changed;
	if (tx)
		for (unsigned i = 0; (e = arcp_txchannel_get(m, i)) != NULL; i++)
			dr_txchannel_apply_entry(tx, e, m, &changed);
	if (rx)
		for (unsigned i = 0; (e = arcp_rxchannel_get(m, i)) != NULL; i++)
			dr_rxchannel_apply_entry(rx, e, m, &changed);
	dr_txchannel_delete(tx);
	dr_rxchannel_delete(rx);

	/* Labels are walked only when the whole answer validates, whereas the flow walks go ahead
	   whatever their validators return. */
	if (arcp_txlabels_validate(m))
		for (unsigned i = 0; (e = arcp_txlabel_get(m, i)) != NULL; i++) {
			char name[DGCP_NAME_SIZE];
			arcp_txlabel_get_name(m, e, name);
		}
	uint16_t slot;
	arcp_txlabel_answer_slot(m, &slot);
	for (unsigned i = 0; (e = arcp_level_get(m, i)) != NULL; i++)
		arcp_level_get_level(e);
	for (unsigned i = 0; (e = dgcp_ranges_get(m, i)) != NULL; i++) {
		uint16_t f, l;
		dgcp_range_expand(e, 512, &f, &l);
	}
	arcp_ranges_check_length(m);
}

static void flow_readers(const uint8_t *m)
{
	const uint8_t *r;
	dgcp_address a;
	arcp_params p;
	arcp_txflows_validate(m);
	for (unsigned i = 0; (r = arcp_txflow_get(m, i)) != NULL; i++) {
		arcp_txflow_ext ext;
		/* The <= also asks for the index equal to the count, one past the last slot: a count of 3
		   asks for 0 to 3. The count comes from the message, so 600 caps the work. */
		for (unsigned k = 0; k <= arcp_txflow_get_slot_count(r) && k < 600; k++)
			arcp_txflow_get_slot(r, k);
		for (unsigned k = 0; k <= arcp_txflow_get_address_count(r) && k < 600; k++)
			arcp_txflow_get_address(m, r, k, &a);
		arcp_txflow_get_ext(m, r, &ext);
		arcp_txflow_get_params(m, r, &p);
	}
	arcp_rxflows_validate(m);
	/* Room for 2 addresses and 64 slot sets of 512 bits. All records load into this one template,
	   so each load meets the sets the previous record filled. */
	dr_rxflow_template *t = dr_rxflow_template_new(2, 512, 64);
	for (unsigned i = 0; (r = arcp_rxflow_get(m, i)) != NULL; i++) {
		arcp_rxflow_ext ext;
		for (unsigned k = 0; k <= arcp_rxflow_get_slot_count(r) && k < 600; k++) {
			/* Null when the slot has no bitmap. Number 17 falls in the second 16-bit word, so a
			   slot of one word tests the bound. */
			const uint8_t *words = arcp_rxflow_get_slot_bitmap(m, r, k);
			if (words)
				arcp_bitmap_test(words, arcp_rxflow_get_words_per_slot(r), 17);
		}
		for (unsigned k = 0; k <= arcp_rxflow_get_address_count(r) && k < 600; k++)
			arcp_rxflow_get_address(m, r, k, &a);
		arcp_rxflow_get_ext(m, r, &ext);
		arcp_rxflow_get_params(m, r, &p);
		if (t)
			dr_rxflow_template_load_slots(t, m, r);
	}
	dr_rxflow_template_free(t);
}

/* Subscriptions are reached two ways: from each template record, then along their own chain. A
   message of 80 bytes allows 80 / 8 + 1 = 11 steps per walk. */
static void template_readers(const uint8_t *m)
{
	/* A chain may loop back on itself: walk no more records than fit. */
	unsigned limit = dgcp_header_get_length(m) / 8u + 1u;
	const uint8_t *r = NULL, *s;
	arcp_template t;
	arcp_template_subscription subs[8];
	uint16_t id, n;
	for (unsigned i = 0; i < limit && (r = arcp_template_next(m, r)) != NULL; i++) {
		arcp_template_read(m, r, &t);
		if ((s = arcp_template_get_subscriptions(m, r)) != NULL)
			arcp_template_read_subscriptions(m, s, &id, subs, 8, &n);
	}
	/* The first loop can leave a record here; null makes the second walk start at the beginning. */
	s = NULL;
	for (unsigned i = 0; i < limit && (s = arcp_template_next_subscriptions(m, s)) != NULL; i++)
		arcp_template_read_subscriptions(m, s, &id, subs, 8, &n);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	/* The readers below get no size, only the message, so its length field must first be checked
	   against the bytes received. */
	if (dgcp_message_check_received(data, size) != AUD_SUCCESS)
		return 0;
	const uint8_t *m = data;
	arcp_caps caps;
	arcp_devinfo info;
	arcp_stats stats;
	uint32_t values[64];
	uint16_t lo, hi;
	char name[DGCP_NAME_SIZE];

	arcp_caps_read(m, &caps);
	arcp_caps_is_absent(m);
	arcp_body_get_name(m, name);
	arcp_devinfo_read(m, &info);
	/* The two halves of one message word become separate arguments: 0x0203 passes 3 and 2. The
	   last argument is the room in values. */
	arcp_stats_read(m, dgcp_get16(m + 4) & 0xFF, dgcp_get16(m + 4) >> 8, &stats, values, 64);
	arcp_port_range_read(m, &lo, &hi);
	dgcp_offset_list_resolve(m, dgcp_header_get_seqnum(m), 0);
	dgcp_offset_list_resolve_counted(m, dgcp_header_get_seqnum(m), 0);
	dgcp_counted_resolve(m, dgcp_header_get_seqnum(m), 1);
	/* Twelve bytes keep the 16-bit value at offset 10 inside the message; the mask holds the
	   sequence number to 0 to 7. */
	if (dgcp_header_get_length(m) >= 12)
		dgcp_offset_array_resolve(m + 10, m, dgcp_header_get_seqnum(m) & 7, 1);
	uint32_t la[8], lb[8];
	unsigned na, nb;
	arcp_masked_record masked;
	dgcp_address a;
	arcp_body_get_two_lists(m, la, &na, lb, &nb, 8);
	arcp_body_get_masked_record(m, &masked);
	for (unsigned i = 0; i < 4; i++)
		arcp_body_get_address(m, i, &a);
	if (dgcp_header_get_length(m) >= 12)
		for (unsigned i = 0; i < 8; i++)
			arcp_ifbytes_get(m, m + 10, m[8], i);
	property_readers(m);
	channel_readers(m);
	flow_readers(m);
	template_readers(m);
	return 0;
}
