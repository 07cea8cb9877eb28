/* The PC's IPv4 network interfaces as the audio-network library sees them,
 * listed anew from the system on every call, and the small text helpers the
 * library's names go through. */
#ifndef AUD_INTERFACE_H
#define AUD_INTERFACE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "aud_error.h"
#include "aud_time.h"
#include "aud_socket.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_INTERFACE_NAME_LENGTH 64
#define AUD_INTERFACE_DNS_SUFFIX_LENGTH 64
#define AUD_INTERFACE_ADAPTER_NAME_LENGTH 256

typedef enum aud_interface_kind {
	AUD_INTERFACE_KIND_UNKNOWN = 0,
	AUD_INTERFACE_KIND_WIRED = 1,
	AUD_INTERFACE_KIND_LOOPBACK = 2,
	AUD_INTERFACE_KIND_WIRELESS = 3,
	AUD_INTERFACE_KIND_VIRTUAL = 4,
	AUD_INTERFACE_KIND_IEEE1394 = 5,
	AUD_INTERFACE_KIND_BLUETOOTH = 6
} aud_interface_kind;

typedef struct aud_interface {
	wchar_t name[AUD_INTERFACE_NAME_LENGTH];
	uint32_t index;
	uint32_t kind;
	uint8_t mac[8];
	aud_sockaddr address;
	aud_sockaddr netmask;
	uint32_t link_speed; /* Mbit/s, 0 when unknown or down */
	uint32_t link_up;
	uint32_t loopback;
	uint32_t multicast;
	/* The index that packet information reports; the whole index on Linux. */
	uint32_t pktinfo_index;
	aud_sockaddr gateway;
	aud_sockaddr dns_server;
	char dns_suffix[AUD_INTERFACE_DNS_SUFFIX_LENGTH];
	char adapter_name[AUD_INTERFACE_ADAPTER_NAME_LENGTH];
} aud_interface;

enum {
	AUD_INTERFACE_SELECT_NAME = 1,
	AUD_INTERFACE_SELECT_INDEX = 2
};

typedef struct aud_interface_selector {
	uint32_t flags;
	wchar_t name[AUD_INTERFACE_NAME_LENGTH];
	uint32_t index;
} aud_interface_selector;

typedef struct aud_interface_identifier {
	const char *name;
	uint32_t index;
} aud_interface_identifier;

typedef struct aud_ipv4_address_pair {
	aud_sockaddr address;
	aud_sockaddr netmask;
} aud_ipv4_address_pair;

struct aud_env;

aud_error aud_interface_list_with_env(struct aud_env *env, aud_interface **list, size_t *count);
aud_error aud_interface_list(aud_interface **list, size_t *count);
void aud_interface_list_free(aud_interface *list);
aud_error aud_interface_find_by_index(aud_interface *out, uint32_t index);
aud_error aud_interface_find_by_name(aud_interface *out, const wchar_t *name);
aud_error aud_interface_find(aud_interface *out, const aud_interface_identifier *id);
aud_error aud_interface_find_matching(aud_interface *out, const aud_interface_selector *sel);
aud_error aud_interface_find_by_mac(aud_interface *out, const uint8_t mac[6]);
aud_error aud_interface_find_loopback(aud_interface *out);
aud_error aud_interface_resolve(aud_interface_selector *selectors, size_t count);
/* count: room on entry, addresses found on return (may exceed the room). */
aud_error aud_interface_get_ipv4_addresses(const aud_interface *iface, size_t *count, aud_ipv4_address_pair *out);
aud_error aud_interface_add_ip_address(const aud_interface *iface, const aud_sockaddr *addr, const aud_sockaddr *mask);
aud_error aud_interface_delete_ip_address(const aud_interface *iface, const aud_sockaddr *addr);
/* Kind of the named interface from /sys/class/net. */
aud_interface_kind aud_interface_get_kind(const char *ifname);
int aud_interface_compare(const aud_interface *a, const aud_interface *b);

/* Parsers of the system's texts, exposed for their tests. text holds len
 * bytes and need not be terminated. */
/* First IPv4 name server and the first domain of "search" or "domain". */
void aud_interface_parse_resolv_conf(const char *text, size_t len, aud_sockaddr *dns_server,
                                     char *suffix, size_t suffix_size);
/* The default gateway of ifname in the kernel's routing table text; 1 when found. */
int aud_interface_parse_route(const char *text, size_t len, const char *ifname, uint32_t *gateway);

/* Text and name helpers */
size_t aud_mbs_to_wstr(wchar_t *dst, const char *src, size_t max_chars);
size_t aud_wstr_to_mbs(char *dst, const wchar_t *src, size_t max_bytes);
size_t aud_wcslcpy(wchar_t *dst, const wchar_t *src, size_t size);
size_t aud_str_copy(char *dst, const char *src, size_t size);
size_t aud_wstr_copy(wchar_t *dst, const wchar_t *src, size_t size);
char *aud_wstr_to_str(char *dst, size_t size, const wchar_t *src);
size_t aud_str_append(char *dst, const char *src, size_t size);
size_t aud_wstr_append(wchar_t *dst, const wchar_t *src, size_t size);
int aud_wstr_compare(const wchar_t *a, const wchar_t *b);
int aud_str_equal_nocase(const char *a, const char *b);
int aud_mac_is_zero(const uint8_t mac[6]);
int aud_name_check(const char *name);
int aud_label_check(const char *label);
int aud_char_is_reserved(char c);
int aud_char_is_alnum(char c);
int aud_char_is_label(char c);

#ifdef __cplusplus
}
#endif

#endif /* AUD_INTERFACE_H */
