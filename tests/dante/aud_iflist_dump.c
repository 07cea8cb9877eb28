/* Prints the library's interface list, one interface a line, tab-separated:
 * name index kind mac address netmask up loopback multicast speed pktinfo
 * gateway dns suffix. The interface test runs it inside a namespace of its
 * own with `ip netns exec`, which gives it that namespace's /sys as well. */
#include "aud_interface.h"

#include <locale.h>
#include <stdio.h>

int main(void)
{
	setlocale(LC_ALL, "");
	aud_interface *list = NULL;
	size_t count = 0;
	aud_error r = aud_interface_list(&list, &count);
	if (r != AUD_SUCCESS) {
		fprintf(stderr, "aud_interface_list: %d\n", (int)r);
		return 1;
	}
	for (size_t i = 0; i < count; i++) {
		const aud_interface *f = &list[i];
		char name[128], addr[32], mask[32], gw[32], dns[32];
		aud_wstr_to_mbs(name, f->name, sizeof name);
		printf("%s\t%u\t%u\t%02x:%02x:%02x:%02x:%02x:%02x\t%s\t%s\t%u\t%u\t%u\t%u\t%u\t%s\t%s\t%s\n", name,
		       (unsigned)f->index, (unsigned)f->kind, f->mac[0], f->mac[1], f->mac[2], f->mac[3], f->mac[4],
		       f->mac[5], aud_sockaddr_address_to_string(&f->address, addr, sizeof addr),
		       aud_sockaddr_address_to_string(&f->netmask, mask, sizeof mask), (unsigned)f->link_up,
		       (unsigned)f->loopback, (unsigned)f->multicast, (unsigned)f->link_speed, (unsigned)f->pktinfo_index,
		       aud_sockaddr_address_to_string(&f->gateway, gw, sizeof gw),
		       aud_sockaddr_address_to_string(&f->dns_server, dns, sizeof dns), f->dns_suffix);
	}
	aud_interface_list_free(list);
	return 0;
}
