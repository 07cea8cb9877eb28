/* Datagrams from the local CMM service, through the DGCP2 element readers
 * and every CMM message reader. The input is the whole datagram (header
 * included); the first byte of the body also picks positions for the
 * element readers, so that odd, unaligned and far positions are tried. */
#include "cmm_client.h"
#include "dgcp2_client.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void element_readers(const dgcp2_message *m, uint16_t pos)
{
	uint16_t count, u16[8];
	uint32_t u32[8], value;
	const uint8_t *values;
	char text[40];
	wchar_t wide[40];
	uint8_t bytes[16];
	size_t len = sizeof text, n;
	aud_sockaddr addr;
	dgcp2_get_list_header(m, pos, &count);
	dgcp2_get_u16_list(m, pos, &count, &values);
	dgcp2_get_u32_list(m, pos, &count, &values);
	dgcp2_read_u16_list(m, pos, u16, 8, &count);
	dgcp2_read_u32_list(m, pos, u32, 8, &count);
	dgcp2_read_bytes(m, pos, bytes, 6);
	n = sizeof bytes;
	dgcp2_read_counted_bytes(m, pos, bytes, &n);
	dgcp2_read_string(m, pos, text, &len);
	dgcp2_read_wide_string(m, pos, wide, 40, &n);
	dgcp2_read_u32_value(m, pos, &value);
	dgcp2_read_address(m, pos, &addr);
	dgcp2_get_u16(m, pos, &count);
	dgcp2_get_u32(m, pos, &value);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < DGCP2_HEADER_SIZE || size > DGCP2_MAX_DATAGRAM)
		return 0;
	dgcp2_message *m = malloc(sizeof *m);
	cmm_status *status = malloc(sizeof *status);
	cmm_interface_list *list = malloc(sizeof *list);
	if (!m || !status || !list)
		goto out;
	dgcp2_message_init(m, DGCP2_FRAMING_DGCP2);
	memcpy(m->msg, data, size);
	/* As the client takes it: only a length field that matches the size. */
	dgcp2_header_set_length(m, (uint16_t)size);
	uint16_t body = dgcp2_body_size(m);
	for (uint16_t pos = 0; pos < body && pos < 64; pos++)
		element_readers(m, pos);
	element_readers(m, 0xFFFE);

	cmm_info info;
	cmm_interface iface;
	cmm_config config;
	cmm_process proc[CMM_MAX_PROCESSES];
	cmm_set_config request;
	uint16_t count;
	cmm_interface ifaces[CMM_MAX_INTERFACES];
	for (uint16_t pos = 0; pos < body && pos < 32; pos += 2) {
		cmm_read_info(m, pos, &info);
		cmm_read_interface(m, pos, &iface);
		cmm_read_interface_list(m, pos, ifaces, CMM_MAX_INTERFACES, &count);
		cmm_read_interface_config(m, pos, &config);
		cmm_read_options(m, pos, list);
		cmm_read_process_list(m, pos, proc, &count);
		cmm_read_status(m, pos, status);
		cmm_read_set_config(m, pos, &request);
	}
	if (cmm_read_status(m, 0, status) == AUD_SUCCESS)
		cmm_print_status(NULL, "", status);
out:
	free(list);
	free(status);
	free(m);
	return 0;
}
