/*
 * Turns what DNS-SD reports about one service instance into updates of the device tree. A resolved
 * handler takes the browser from its db_resolve, reads the TXT keys through the small readers at
 * the top and passes the values, under network and instance name, to the matching tree update. A
 * lost handler has just the network and the name and asks the tree to take that service out. Both
 * kinds hand the tree the address of the browser's changed flag, which is raised there and not
 * cleared here. A handler that rejects an advertisement returns before it touches the tree.
 */
#define _GNU_SOURCE
/* The device browser's per-type handlers of resolve results and losses. */
#include "db_browse_handlers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aud_log.h"
#include "aud_txt.h"
#include "aud_util.h"

#define MEDIA_TXT_ENTRIES 32
#define VALUE_TEXT_SIZE 64

static aud_logger *logger_of(const db_browse *b) { return b && b->env ? aud_env_get_logger(b->env) : NULL; }

#define LOG(b, level, ...) aud_log(logger_of(b), level, __VA_ARGS__)

/* A TXT value copied out as a terminated text (at most size - 1 bytes).
   Returns the value's own length, or -1 when the key is missing or has an
   empty value. TXT values are not terminated; they are never read past
   their length. */
static int txt_value(uint16_t txt_len, const unsigned char *txt, const char *key, char *out, size_t size)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	uint8_t vlen = 0;
	const void *v;
	size_t n;
	out[0] = '\0';
	if (!api || !txt || !txt_len)
		return -1;
	v = api->TXTRecordGetValuePtr(txt_len, txt, key, &vlen);
	/* TXTRecordGetValuePtr gives null both for an absent key and for a key without a value, and an
	   empty value gives a length of 0; callers see all three as missing. Where bare presence
	   counts, as for 'default' and 'vid', txt_has_key is used instead. */
	if (!v || vlen == 0)
		return -1;
	n = vlen < size - 1 ? vlen : size - 1;
	memcpy(out, v, n);
	out[n] = '\0';
	/* The full length is returned even when the copy was cut: a 100-byte value in a 64-byte buffer
	   copies 63 bytes and returns 100. read_hex_id and read_text_id rely on this to refuse such
	   values. */
	return (int)vlen;
}

static int txt_has_key(uint16_t txt_len, const unsigned char *txt, const char *key)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	return api && txt && txt_len && api->TXTRecordContainsKey(txt_len, txt, key);
}

/* A decimal number of at most max: digits only, nothing after them. */
static int read_decimal(const char *text, unsigned long max, unsigned long *out)
{
	char *end;
	unsigned long v;
	/* strtoul itself would skip leading blanks and take a sign, so "-1" would wrap to a huge
	   number; hence the first character must be a digit. An empty text fails here too. */
	if (text[0] < '0' || text[0] > '9')
		return 0;
	v = strtoul(text, &end, 10);
	/* With a max of 65535, "65535" is taken, "65536" is too large and "12a" stops at the 'a'. On
	   failure *out is left untouched, so callers check the result before they use the number. */
	if (*end != '\0' || v > max)
		return 0;
	*out = v;
	return 1;
}

/* "%u.%u.%u": taken when at least the first number reads; missing parts 0. */
static int read_version(const char *text, aud_version *v)
{
	unsigned a = 0, b = 0, c = 0;
	/* Cleared first, so a text without a leading number leaves 0.0.0 behind. "4.2" gives 4, 2 and
	   0. */
	memset(v, 0, sizeof *v);
	if (sscanf(text, "%u.%u.%u", &a, &b, &c) < 1)
		return 0;
	v->major = (uint8_t)a;
	v->minor = (uint8_t)b;
	v->bugfix = (uint16_t)c;
	return 1;
}

/* The 16 hexadecimal digits of an identifier. 0: taken; 1: missing or of
   another length; 2: fewer than 8 bytes decode. */
static int read_hex_id(uint16_t txt_len, const unsigned char *txt, const char *key, aud_id64 *id)
{
	char text[VALUE_TEXT_SIZE];
	int len = txt_value(txt_len, txt, key, text, sizeof text);
	memset(id, 0, sizeof *id);
	/* The length tested is the advertised one, so a longer identifier is refused and not
	   shortened. The id is already zero here, and mode_device_resolved goes on with that when the
	   key is missing. */
	if (len != 2 * AUD_ID64_LEN)
		return 1;
	if (aud_hex_to_bytes(text, id->data, AUD_ID64_LEN) < AUD_ID64_LEN)
		return 2;
	return 0;
}

/* The identifier in its text form; absent or unreadable: not set. */
static int read_text_id(uint16_t txt_len, const unsigned char *txt, const char *key, aud_id64 *id)
{
	char text[VALUE_TEXT_SIZE];
	int len = txt_value(txt_len, txt, key, text, sizeof text);
	memset(id, 0, sizeof *id);
	if (len < 0 || len >= (int)sizeof text)
		return 0;
	return aud_id64_from_text_len(id, text, (size_t)len, 0);
}

static unsigned network_of(const db_resolve *r) { return r->network; }

/* ---- Resolved handlers ---- */

void db_browse_media_device_resolved(db_resolve *r, const char *host_name, uint16_t port_be, uint16_t txt_len,
                                     const unsigned char *txt)
{
	db_browse *b = r->browse;
	aud_txt_entry *entries;
	/* What is not advertised stays zero, or goes to the tree as a null identifier, and is merged
	   as such: a key that disappears from the record also resets the stored value. */
	aud_version arcp = {0}, arcp_min = {0}, router = {0};
	char router_info[DB_BROWSE_ROUTER_INFO_SIZE] = "";
	aud_id64 mf = {{0}}, model = {{0}};
	int have_mf = 0, have_model = 0, n, i;
	(void)port_be;
	LOG(b, AUD_LOG_DEBUG, "%s: Resolved media device \"%s\"\n", __func__, r->name);
	entries = malloc(MEDIA_TXT_ENTRIES * sizeof *entries);
	n = entries && txt ? aud_txt_parse(entries, MEDIA_TXT_ENTRIES, txt, txt_len) : 0;
	for (i = 0; i < n; i++) {
		size_t vlen;
		const char *key = aud_txt_entry_get_key(&entries[i]);
		const char *value = aud_txt_entry_get_value(&entries[i], &vlen);
		char text[DB_BROWSE_ROUTER_INFO_SIZE];
		size_t cut;
		if (!value || vlen == 0)
			continue; /* a key without a value counts as absent */
		/* text has the same size as router_info, so the copy of cut + 1 bytes below fits and
		   brings the terminator along. */
		cut = vlen < sizeof text - 1 ? vlen : sizeof text - 1;
		memcpy(text, value, cut);
		text[cut] = '\0';
		if (strcmp(key, "arcp_vers") == 0)
			read_version(text, &arcp);
		else if (strcmp(key, "arcp_min") == 0)
			read_version(text, &arcp_min);
		else if (strcmp(key, "router_vers") == 0)
			read_version(text, &router);
		else if (strcmp(key, "router_info") == 0)
			memcpy(router_info, text, cut + 1);
		else if (strcmp(key, "mf") == 0)
			have_mf = vlen < sizeof text && aud_id64_from_text_len(&mf, text, vlen, 0);
		else if (strcmp(key, "model") == 0)
			have_model = vlen < sizeof text && aud_id64_from_text_len(&model, text, vlen, 0);
	}
	free(entries);
	if (db_browse_tree_update_media_device(b->tree, network_of(r), r->name, host_name, &arcp, &arcp_min, &router,
	                                       router_info, have_mf ? &mf : NULL, have_model ? &model : NULL,
	                                       &b->changed) != AUD_SUCCESS)
		LOG(b, AUD_LOG_ERROR, "%s: Error adding media device \"%s\" to tree\n", __func__, r->name);
}

void db_browse_media_channel_resolved(db_resolve *r, const char *host_name, uint16_t port_be, uint16_t txt_len,
                                      const unsigned char *txt)
{
	/* The tree finds a channel by its device's name and its numeric id, so the name must split at
	   '@' and the id must read before anything is stored. The host name is not used here; it is
	   kept per device and comes with the device-level services. */
	db_browse *b = r->browse;
	char device[DB_BROWSE_NAME_SIZE], channel[DB_BROWSE_NAME_SIZE], text[VALUE_TEXT_SIZE];
	unsigned long id, rate;
	aud_formats format;
	const char *p;
	aud_error e;
	(void)host_name;
	(void)port_be;
	LOG(b, AUD_LOG_DEBUG, "%s: starting(channel=\"%s\")\n", __func__, r->name);
	if (!db_browse_split_channel_name(r->name, device, channel)) {
		LOG(b, AUD_LOG_ERROR, "%s: Browse error:... no '@' in name \"%s\"\n", __func__, r->name);
		return;
	}
	/* At most 65535, since the tree keeps channel ids in 16 bits; the casts further down then lose
	   nothing. */
	if (txt_value(txt_len, txt, "id", text, sizeof text) < 0 || !read_decimal(text, UINT16_MAX, &id)) {
		LOG(b, AUD_LOG_ERROR, "%s: Resolve error: txt record 'id' field missing or empty for channel \"%s\"\n",
		    __func__, r->name);
		return;
	}
	if (txt_value(txt_len, txt, "rate", text, sizeof text) < 0 || !read_decimal(text, UINT32_MAX, &rate)) {
		LOG(b, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'rate' field missing or empty for channel \"%s\"\n",
		    __func__, r->name);
		return;
	}
	if (txt_value(txt_len, txt, "enc", text, sizeof text) < 0) {
		LOG(b, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'enc' field missing or empty for channel \"%s\"\n",
		    __func__, r->name);
		return;
	}
	/* Two encodings have one space between them, so a number of spaces equal to the maximum
	   already means one encoding too many. */
	if (aud_str_count_spaces(text, strlen(text)) >= AUD_FORMATS_MAX_ENCODINGS) {
		/* One bad advertisement: this instance is skipped, discovery goes on. */
		LOG(b, AUD_LOG_ERROR, "%s: Resolve error: out of memory while allocating encodings for channel \"%s\"\n",
		    __func__, r->name);
		return;
	}
	aud_formats_init(&format);
	format.sample_rate = (uint32_t)rate;
	/* Reads numbers separated by blanks: "24 16" adds 24, moves past the blank and adds 16. Text
	   that is no number ends the loop and what was read so far is kept, so "24,16" adds just 24.
	   Without the test of end against p such text would loop forever. */
	for (p = text; *p;) {
		char *end;
		unsigned long enc = strtoul(p, &end, 10);
		if (end == p)
			break;
		aud_formats_add_encoding(&format, (aud_encoding)enc);
		p = end;
		while (*p == ' ')
			p++;
	}
	/* The key's presence decides; its value is not read. With it the name becomes the channel's
	   own name, without it a label on the channel with that id, so several names can share one
	   channel. */
	if (txt_has_key(txt_len, txt, "default"))
		e = db_browse_tree_update_default_channel(b->tree, network_of(r), device, channel, (uint16_t)id, &format,
		                                          &b->changed);
	else
		e = db_browse_tree_update_channel_label(b->tree, network_of(r), device, channel, (uint16_t)id, &format,
		                                        &b->changed);
	if (e != AUD_SUCCESS) {
		char etext[AUD_ERROR_FORMAT_SIZE];
		LOG(b, AUD_LOG_ERROR, "%s: Resolve error: failed to add network channel \"%s\": %s\n", __func__, r->name,
		    aud_error_format(e, etext, sizeof etext));
	}
	LOG(b, AUD_LOG_DEBUG, "%s: finished\n", __func__);
}

void db_browse_conmon_device_resolved(db_resolve *r, const char *host_name, uint16_t port_be, uint16_t txt_len,
                                      const unsigned char *txt)
{
	/* Unlike the safe-mode and upgrade handlers, this one skips the device when id or process
	   cannot be read: db_browse_tree_find_device_by_id matches on exactly these two. */
	db_browse *b = r->browse;
	aud_process_id id;
	aud_id64 vid = {{0}}, mf, model;
	uint32_t vba = 0;
	char text[VALUE_TEXT_SIZE];
	unsigned long process;
	int rc;
	(void)port_be;
	memset(&id, 0, sizeof id);
	rc = read_hex_id(txt_len, txt, "id", &id.device);
	if (rc) {
		LOG(b, AUD_LOG_ERROR,
		    rc == 1 ? "%s: Resolve Error: txt record 'id' field missing or empty for conmon device \"%s\"\n"
		            : "%s: Resolve Error: txt record 'id' field has insufficient data for conmon device \"%s\"\n",
		    __func__, r->name);
		return;
	}
	if (txt_value(txt_len, txt, "process", text, sizeof text) < 0 || !read_decimal(text, UINT16_MAX, &process)) {
		LOG(b, AUD_LOG_ERROR,
		    "%s: Resolve Error: txt record 'process' field missing or empty for conmon device \"%s\"\n", __func__,
		    r->name);
		return;
	}
	id.process = (uint16_t)process;
	/* 'vid' is optional, but once present it must be complete, or the device is skipped. When it
	   is absent, the zero vid is merged and replaces a stored one. */
	if (txt_has_key(txt_len, txt, "vid")) {
		rc = read_hex_id(txt_len, txt, "vid", &vid);
		if (rc) {
			LOG(b, AUD_LOG_ERROR,
			    rc == 1 ? "%s: Resolve Error: txt record 'vid' field missing or empty for conmon device \"%s\"\n"
			            : "%s: Resolve Error: txt record 'vid' field has insufficient data for conmon device \"%s\"\n",
			    __func__, r->name);
			return;
		}
	}
	if (txt_value(txt_len, txt, "vba", text, sizeof text) >= 0) {
		unsigned a, c, d, e;
		/* The limits keep each part within one byte, as the casts would turn 256 into 0. The bytes
		   are stored in the order they are written, which is network byte order; a bad text is
		   logged and leaves the address at 0. */
		if (sscanf(text, "%u.%u.%u.%u", &a, &c, &d, &e) == 4 && a < 256 && c < 256 && d < 256 && e < 256) {
			uint8_t bytes[4] = {(uint8_t)a, (uint8_t)c, (uint8_t)d, (uint8_t)e};
			memcpy(&vba, bytes, sizeof vba);
		} else {
			LOG(b, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'vba' has invalid data for conmon device \"%s\"\n",
			    __func__, r->name);
		}
	}
	/* An unreadable 'mf' or 'model' leaves its flag at 0 and reaches the tree as null, so it does
	   not cost the device its entry. */
	int have_mf = read_text_id(txt_len, txt, "mf", &mf);
	int have_model = read_text_id(txt_len, txt, "model", &model);
	LOG(b, AUD_LOG_DEBUG, "%s: Adding conmon device \"%s\" (target_name='%s')\n", __func__, r->name,
	    host_name ? host_name : "");
	if (db_browse_tree_update_conmon_device(b->tree, network_of(r), r->name, host_name, &id, &vid, vba,
	                                        have_mf ? &mf : NULL, have_model ? &model : NULL,
	                                        &b->changed) != AUD_SUCCESS)
		LOG(b, AUD_LOG_ERROR, "%s: Error adding conmon device \"%s\" to tree\n", __func__, r->name);
}

/* Safe-mode and upgrade-mode devices are merged with what could be read:
   a device in that state may advertise less than it normally does. */
static void mode_device_resolved(const char *fn, db_resolve *r, const char *host_name, uint16_t txt_len,
                                 const unsigned char *txt, int upgrade)
{
	/* fn is the calling handler's name for the log, as __func__ would name this helper. Each read
	   below has a fallback and none returns early, so the mode reaches the tree even when id and
	   process are missing. */
	db_browse *b = r->browse;
	aud_process_id id;
	char text[VALUE_TEXT_SIZE];
	unsigned long value = 0, process = 0;
	int rc;
	aud_error e;
	memset(&id, 0, sizeof id);
	if (txt_value(txt_len, txt, upgrade ? "upgr" : "safe", text, sizeof text) >= 0 &&
	    !read_decimal(text, UINT16_MAX, &value))
		value = 0;
	rc = read_hex_id(txt_len, txt, "id", &id.device);
	if (rc == 1)
		LOG(b, AUD_LOG_ERROR,
		    upgrade ? "%s: Resolve Error: txt record 'id' field missing or empty for upgrade mode conmon device \"%s\"\n"
		            : "%s: Resolve Error: txt record 'id' field missing or empty for safe mode conmon device \"%s\"\n",
		    fn, r->name);
	else if (rc == 2)
		LOG(b, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'id' field has insufficient data for conmon device \"%s\"\n",
		    fn, r->name);
	if (txt_value(txt_len, txt, "process", text, sizeof text) < 0 || !read_decimal(text, UINT16_MAX, &process)) {
		process = 0;
		LOG(b, AUD_LOG_ERROR,
		    "%s: Resolve Error: txt record 'process' field missing or empty for conmon device \"%s\"\n", fn,
		    r->name);
	}
	/* When the record has neither id nor process, the whole identifier is zero and
	   db_device_get_safe_mode_id later reports none. */
	id.process = (uint16_t)process;
	if (upgrade)
		e = db_browse_tree_update_upgrade_mode_device(b->tree, network_of(r), r->name, host_name, &id,
		                                              (uint16_t)value, &b->changed);
	else
		e = db_browse_tree_update_safe_mode_device(b->tree, network_of(r), r->name, host_name, &id,
		                                           (uint16_t)value, &b->changed);
	if (e != AUD_SUCCESS)
		LOG(b, AUD_LOG_ERROR,
		    upgrade ? "%s: Error adding upgrade mode device \"%s\" on network %u to tree\n"
		            : "%s: Error adding safe mode device \"%s\" on network %u to tree\n",
		    fn, r->name, network_of(r));
}

void db_browse_safe_mode_device_resolved(db_resolve *r, const char *host_name, uint16_t port_be,
                                         uint16_t txt_len, const unsigned char *txt)
{
	(void)port_be;
	mode_device_resolved(__func__, r, host_name, txt_len, txt, 0);
}

void db_browse_upgrade_mode_device_resolved(db_resolve *r, const char *host_name, uint16_t port_be,
                                            uint16_t txt_len, const unsigned char *txt)
{
	(void)port_be;
	mode_device_resolved(__func__, r, host_name, txt_len, txt, 1);
}

void db_browse_via_device_resolved(db_resolve *r, const char *host_name, uint16_t port_be, uint16_t txt_len,
                                   const unsigned char *txt)
{
	db_browse *b = r->browse;
	aud_process_id id;
	aud_version vmin, vcur;
	char text[VALUE_TEXT_SIZE];
	unsigned long process;
	/* The port arrives in network order; taking its two bytes high first gives the same number on
	   any host. Bytes 0x11 and 0x5C make 0x115C, which is 4444. */
	const uint8_t *pb = (const uint8_t *)&port_be;
	uint16_t port = (uint16_t)(pb[0] << 8 | pb[1]);
	int rc;
	memset(&id, 0, sizeof id);
	rc = read_hex_id(txt_len, txt, "id", &id.device);
	if (rc) {
		LOG(b, AUD_LOG_ERROR,
		    rc == 1 ? "%s: Resolve Error: txt record 'id' field missing or empty for via device \"%s\"\n"
		            : "%s: Resolve Error: txt record 'id' field has insufficient data for via device \"%s\"\n",
		    __func__, r->name);
		return;
	}
	if (txt_value(txt_len, txt, "process", text, sizeof text) < 0 || !read_decimal(text, UINT16_MAX, &process)) {
		LOG(b, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'process' field missing or empty for via device \"%s\"\n",
		    __func__, r->name);
		return;
	}
	id.process = (uint16_t)process;
	/* A missing and an unreadable 'vers_min' are told apart for the log alone; both skip the
	   device, as does a bad 'vers_curr', so no via device is stored from here with a made-up
	   version. */
	if (txt_value(txt_len, txt, "vers_min", text, sizeof text) < 0) {
		LOG(b, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'vers_min' field missing or empty for via device \"%s\"\n",
		    __func__, r->name);
		return;
	}
	if (!read_version(text, &vmin)) {
		LOG(b, AUD_LOG_ERROR, "%s: Resolve Error: txt record 'vers_min' has invalid data for via device \"%s\"\n",
		    __func__, r->name);
		return;
	}
	if (txt_value(txt_len, txt, "vers_curr", text, sizeof text) < 0 || !read_version(text, &vcur)) {
		LOG(b, AUD_LOG_ERROR,
		    "%s: Resolve Error: txt record 'vers_curr' field missing or invalid for via device \"%s\"\n", __func__,
		    r->name);
		return;
	}
	LOG(b, AUD_LOG_DEBUG, "%s: Adding via device \"%s\" (target_name='%s' target_port=%d)\n", __func__, r->name,
	    host_name ? host_name : "", port);
	if (db_browse_tree_update_via_device(b->tree, network_of(r), r->name, host_name, port, &id, &vmin, &vcur,
	                                     &b->changed) != AUD_SUCCESS)
		LOG(b, AUD_LOG_ERROR, "%s: Error adding via device \"%s\" to tree\n", __func__, r->name);
}

/* ---- Lost handlers ---- */

void db_browse_media_device_lost(db_browse *b, unsigned network, const char *name)
{
	/* The removal's result is ignored, here and in the handlers below: a loss may name an instance
	   that never got into the tree, which then answers with an error code and changes nothing. */
	db_browse_tree_remove_media_device(b->tree, network, name, &b->changed);
}

void db_browse_media_channel_lost(db_browse *b, unsigned network, const char *name)
{
	char device[DB_BROWSE_NAME_SIZE], channel[DB_BROWSE_NAME_SIZE];
	if (!db_browse_split_channel_name(name, device, channel)) {
		LOG(b, AUD_LOG_ERROR, "%s: Browse error:... no '@' in name \"%s\"\n", __func__, name);
		return;
	}
	/* The channel id is not known at a loss, so the tree searches the channels' own names and
	   their labels for this name. */
	db_browse_tree_remove_channel(b->tree, network, device, channel, &b->changed);
}

void db_browse_conmon_device_lost(db_browse *b, unsigned network, const char *name)
{
	LOG(b, AUD_LOG_DEBUG, "%s: Removing conmon device \"%s\" from network %u\n", __func__, name, network);
	db_browse_tree_remove_conmon_device(b->tree, network, name, &b->changed);
}

void db_browse_safe_mode_device_lost(db_browse *b, unsigned network, const char *name)
{
	LOG(b, AUD_LOG_DEBUG, "%s: Removing safe mode device \"%s\" from network %u\n", __func__, name, network);
	db_browse_tree_remove_safe_mode_device(b->tree, network, name, &b->changed);
}

void db_browse_upgrade_mode_device_lost(db_browse *b, unsigned network, const char *name)
{
	LOG(b, AUD_LOG_DEBUG, "%s: Removing upgrade mode device \"%s\" from network %u\n", __func__, name, network);
	db_browse_tree_remove_upgrade_mode_device(b->tree, network, name, &b->changed);
}

void db_browse_via_device_lost(db_browse *b, unsigned network, const char *name)
{
	LOG(b, AUD_LOG_DEBUG, "%s: Removing via device \"%s\" from network %u\n", __func__, name, network);
	db_browse_tree_remove_via_device(b->tree, network, name, &b->changed);
}
