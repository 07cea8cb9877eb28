/* Routing device properties, availability and device commands. */
#include <stdlib.h>

#include "arcp_message.h"
#include "dr_device_private.h"

aud_error dr_device_props_alloc(dr_device *d, const char **message)
{
	(void)d;
	(void)message;
	return AUD_SUCCESS;
}

void dr_device_props_free(dr_device *d)
{
	(void)d;
}

int dr_device_props_handle(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status, int ok)
{
	(void)length;
	(void)status;
	if (!ok || dgcp_header_get_opcode(msg) != ARCP_OP_PROPERTY_AVAILABLE)
		return 0;
	/* The capability sequence goes on whatever the availability says. */
	uint32_t code = 0;
	dr_devices_get_request_code(d->set, r, &code);
	if (code == DR_REQUEST_PLAIN && d->state == DR_DEVICE_STATE_QUERYING)
		dr_device_sequence_next(d, r);
	else
		dr_devices_complete_request(d->set, r, AUD_SUCCESS);
	return 1;
}

aud_error dr_device_props_update(dr_device *d, dr_request_fn cb, dr_request_id *out)
{
	(void)cb;
	(void)out;
	dr_device_clear_stale(d, DR_DEVICE_KIND_PROPERTIES);
	return AUD_SUCCESS;
}
