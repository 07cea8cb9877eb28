/* Routing device flow lists, receive templates and flow requests. */
#include "dr_device_private.h"

aud_error dr_device_flows_alloc(dr_device *d, const char **message)
{
	(void)d;
	(void)message;
	return AUD_SUCCESS;
}

void dr_device_flows_free(dr_device *d)
{
	(void)d;
}

int dr_device_flows_handle(dr_device *d, dr_request_id r, const uint8_t *msg, size_t length, uint16_t status,
                           int ok)
{
	(void)d;
	(void)r;
	(void)msg;
	(void)length;
	(void)status;
	(void)ok;
	return 0;
}

aud_error dr_device_flows_update(dr_device *d, unsigned kind, dr_request_fn cb, dr_request_id *out)
{
	(void)cb;
	(void)out;
	dr_device_clear_stale(d, kind);
	return AUD_SUCCESS;
}
