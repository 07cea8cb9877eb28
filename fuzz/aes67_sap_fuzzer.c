/* AES67 announcements: SAP packets and the SDP descriptions inside them. The
 * first byte picks the path: even, the whole input is a SAP packet; odd, the
 * rest is an SDP text on its own. Every input is handed over in a writable
 * buffer of exactly its size (the reader ends lines in place), and every text
 * field of the record must come back terminated inside its field. */
#include "aes67_sdp.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void check_terminated(const char *text, size_t size)
{
	if (memchr(text, '\0', size) == NULL)
		abort();
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	uint8_t *copy = malloc(size);
	if (!copy)
		return 0;
	memcpy(copy, data, size);
	db_sap_session s;
	memset(&s, 0, sizeof s);
	aud_error e;
	if ((data[0] & 1) == 0)
		e = get_sdp_parsed_structure(copy, size, &s);
	else
		e = sdp_parse(&s, (char *)copy + 1, size - 1);
	if (e == AUD_SUCCESS) {
		const db_sdp_description *d = &s.sdp;
		check_terminated(d->origin_username, sizeof d->origin_username);
		check_terminated(d->session_name, sizeof d->session_name);
		check_terminated(d->session_info, sizeof d->session_info);
		check_terminated(d->ptp_domain, sizeof d->ptp_domain);
		check_terminated(d->media_title, sizeof d->media_title);
		if (!(d->line_flags & DB_SDP_LINE_ORIGIN) || d->session_name[0] == '\0')
			abort();
	}
	free(copy);
	return 0;
}
