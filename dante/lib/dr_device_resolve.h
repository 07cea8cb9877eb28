/* Where a routing device is: its one or two address entries. A device named
 * by its Dante name is found through DNS-SD: the "_netaudio-arc._udp"
 * instance of that name gives a host, a port and a TXT record (ARCP and
 * router versions, safe mode), then an A query gives the host's IPv4
 * address. Each step runs on its own DNS-SD socket, which the device set
 * watches for its owner and closes as soon as the step is done. A device
 * opened with explicit addresses fills its entries directly. */
#ifndef DR_DEVICE_RESOLVE_H
#define DR_DEVICE_RESOLVE_H

#include <stddef.h>
#include <stdint.h>

#include "aud_dnssd.h"
#include "aud_error.h"
#include "aud_socket.h"
#include "dr_devices.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DR_ARC_SERVICE_TYPE "_netaudio-arc._udp."
#define DR_ARC_SERVICE_DOMAIN "local"
#define DR_HOST_TARGET_SIZE 1010

enum {
	DR_ADDRESS_RESOLVED = 0x1,
	DR_ADDRESS_RESOLVING = 0x2,
	DR_ADDRESS_QUERYING = 0x4
};

typedef struct dr_device_address {
	dr_device_addresses *table;
	uint32_t flags;
	uint32_t interface_index;
	aud_dnssd_ref ref;
	aud_socket socket;
	char host_target[DR_HOST_TARGET_SIZE];
	uint16_t port;
	aud_sockaddr address;
} dr_device_address;

struct dr_device_addresses {
	dr_device *device;
	uint32_t count;
	aud_error error; /* left by a DNS-SD callback; never reset */
	dr_device_address entries[];
};

dr_device_addresses *dr_device_addresses_new(dr_device *device, uint32_t count);
void dr_device_addresses_delete(dr_device_addresses *table);
/* 0, or 12 when DNS-SD refuses (or is not available). */
aud_error dr_device_addresses_resolve_address_at_index(dr_device_addresses *table, uint32_t index,
                                                       uint32_t interface_index);
/* A given address with a family becomes the entry's resolved address; none
 * clears it. */
aud_error dr_device_addresses_set_address(dr_device_addresses *table, uint32_t index, const aud_sockaddr *address);
aud_error dr_device_addresses_process_sockets(dr_device_addresses *table, aud_socket_set *ready, int *resolved);
aud_error dr_device_address_process_socket(dr_device_address *entry, int *resolved);
aud_error dr_device_addresses_get_sockets(const dr_device_addresses *table, aud_socket_set *set);
uint32_t dr_device_addresses_count(const dr_device_addresses *table);
uint32_t dr_device_addresses_count_resolved(const dr_device_addresses *table);
const aud_sockaddr *dr_device_addresses_get(const dr_device_addresses *table, uint32_t index);
/* 1 when source is the address and port of a resolved entry. */
int dr_device_addresses_match(const dr_device_addresses *table, const aud_sockaddr *source);

/* The DNS-SD answers (exposed so that tests can feed them directly). */
void device_address_resolve_callback(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err,
                                     const char *fullname, const char *host, uint16_t port_be, uint16_t txt_len,
                                     const unsigned char *txt, void *ctx);
void device_address_query_callback(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err,
                                   const char *fullname, uint16_t rrtype, uint16_t rrclass, uint16_t rdlen,
                                   const void *rdata, uint32_t ttl, void *ctx);

#ifdef __cplusplus
}
#endif

#endif
