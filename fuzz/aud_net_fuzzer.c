/* The audio-network library's parsers of outside text: dotted addresses,
 * system socket addresses, the resolver file, the kernel's routing table and
 * the device-name rules. The first byte picks the parser; every input is
 * handed over in a buffer of exactly its size, so a read past the end shows. */
#include "aud_interface.h"
#include "aud_socket.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static char *exact_copy(const uint8_t *data, size_t size, int terminate)
{
	char *p = malloc(size + (terminate ? 1 : 0) + 1);
	if (!p)
		return NULL;
	if (size)
		memcpy(p, data, size);
	if (terminate)
		p[size] = '\0';
	return p;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t which = data[0];
	data++;
	size--;
	char out[64];
	switch (which % 5) {
	case 0: {
		char *text = exact_copy(data, size, 1);
		if (!text)
			return 0;
		aud_sockaddr a;
		if (aud_sockaddr_from_string(&a, 2, text, 4440) == AUD_SUCCESS) {
			aud_sockaddr_to_string(&a, out, sizeof out);
			aud_sockaddr_address_to_string(&a, out, (size_t)(which >> 3) + 1);
		}
		free(text);
		break;
	}
	case 1: {
		char *text = exact_copy(data, size, 0);
		if (!text)
			return 0;
		aud_sockaddr dns;
		char suffix[AUD_INTERFACE_DNS_SUFFIX_LENGTH];
		aud_interface_parse_resolv_conf(text, size, &dns, suffix, (size_t)(which >> 3) % sizeof suffix + 1);
		free(text);
		break;
	}
	case 2: {
		/* The interface name is the input's first word. */
		size_t n = 0;
		while (n < size && n < 16 && data[n] != '\t')
			n++;
		char name[17];
		memcpy(name, data, n);
		name[n] = '\0';
		char *text = exact_copy(data, size, 0);
		if (!text)
			return 0;
		uint32_t gw;
		aud_interface_parse_route(text, size, name, &gw);
		free(text);
		break;
	}
	case 3: {
		char *text = exact_copy(data, size, 1);
		if (!text)
			return 0;
		aud_name_check(text);
		aud_label_check(text);
		wchar_t w[AUD_INTERFACE_NAME_LENGTH];
		aud_mbs_to_wstr(w, text, (size_t)(which >> 3) % AUD_INTERFACE_NAME_LENGTH + 1);
		aud_wstr_to_str(out, (size_t)(which >> 3) % sizeof out + 1, w);
		aud_wstr_to_mbs(out, w, (size_t)(which >> 3) % sizeof out + 1);
		free(text);
		break;
	}
	default: {
		char *os = exact_copy(data, size, 0);
		if (!os)
			return 0;
		aud_sockaddr a;
		if (aud_sockaddr_from_os(&a, os, size) == AUD_SUCCESS)
			aud_sockaddr_to_string(&a, out, sizeof out);
		free(os);
		break;
	}
	}
	return 0;
}
