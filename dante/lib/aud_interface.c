/* The IPv4 interface list from the Linux kernel: addresses from getifaddrs,
 * kind, speed and link state from /sys/class/net, the default gateway from
 * the kernel's routing table and the name server and search domain from
 * /etc/resolv.conf.
 *
 * Addresses and the routing table follow the calling thread's network
 * namespace; /sys/class/net shows the namespace that sysfs was mounted for.
 * A program that lists another namespace's interfaces therefore runs in it
 * whole (as `ip netns exec` starts it), not in one thread moved there. */
#define _GNU_SOURCE
#include "aud_interface.h"
#include "aud_env.h"
#include "aud_log.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* ARPHRD values of /sys/class/net/<name>/type */
#define ARPHRD_VALUE_LOOPBACK 772
#define ARPHRD_VALUE_IEEE1394 24

/* Reads a small system file whole; returns the bytes read or -1. The text is
 * always terminated. */
static ssize_t read_small_file(const char *path, char *buf, size_t size)
{
	/* One byte is reserved for the terminator, so a buffer of 64 takes at most 63 bytes and a
	   longer file is cut without notice. The kernel may hand out a /proc file in pieces, which is
	   why the read is repeated until it returns 0. */
	if (size == 0)
		return -1;
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	size_t got = 0;
	while (got + 1 < size) {
		ssize_t n = read(fd, buf + got, size - 1 - got);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		got += (size_t)n;
	}
	close(fd);
	buf[got] = '\0';
	return (ssize_t)got;
}

/* Interface names come from the kernel, but a path is only built from one
 * that cannot leave the folder. */
static int safe_ifname(const char *name)
{
	size_t n = name ? strnlen(name, IF_NAMESIZE) : 0;
	/* The length test comes first, so strchr and strcmp run only on a name known to end within
	   IF_NAMESIZE bytes. */
	if (n == 0 || n >= IF_NAMESIZE || strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return 0;
	return 1;
}

static int sys_path(char *path, size_t size, const char *ifname, const char *item)
{
	int n = snprintf(path, size, "/sys/class/net/%s/%s", ifname, item);
	/* A cut path could name a different entry, so it counts as a failure. */
	return n > 0 && (size_t)n < size;
}

static int sys_read_long(const char *ifname, const char *item, long *value)
{
	char path[128], text[64];
	if (!sys_path(path, sizeof path, ifname, item) || read_small_file(path, text, sizeof text) <= 0)
		return 0;
	/* The newline after the number is ignored, and end == text means there was no number at all.
	   Negative values pass, so callers check the range themselves. On failure *value is left
	   alone. */
	char *end = NULL;
	errno = 0;
	long v = strtol(text, &end, 0);
	if (errno != 0 || end == text)
		return 0;
	*value = v;
	return 1;
}

static int sys_exists(const char *ifname, const char *item)
{
	char path[128];
	struct stat st;
	return sys_path(path, sizeof path, ifname, item) && stat(path, &st) == 0;
}

/* The order of the tests matters. A wireless adapter usually has a device link as well, so its own
   entries are looked for before that link is read. Whatever stays undecided or unreadable counts
   as wired. */
aud_interface_kind aud_interface_get_kind(const char *ifname)
{
	if (!safe_ifname(ifname))
		return AUD_INTERFACE_KIND_WIRED;
	long type = 0;
	if (sys_read_long(ifname, "type", &type)) {
		if (type == ARPHRD_VALUE_LOOPBACK)
			return AUD_INTERFACE_KIND_LOOPBACK;
		if (type == ARPHRD_VALUE_IEEE1394)
			return AUD_INTERFACE_KIND_IEEE1394;
	}
	if (sys_exists(ifname, "wireless") || sys_exists(ifname, "phy80211"))
		return AUD_INTERFACE_KIND_WIRELESS;
	char path[128], target[PATH_MAX];
	if (sys_path(path, sizeof path, ifname, "device")) {
		ssize_t n = readlink(path, target, sizeof target - 1);
		/* ENOENT alone could also mean that the interface has just vanished; an existing "type"
		   entry rules that out. errno is tested first because sys_exists may overwrite it. */
		if (n < 0) {
			/* No device behind it: a software interface (dummy, veth,
			 * bridge, tunnel). */
			if (errno == ENOENT && sys_exists(ifname, "type"))
				return AUD_INTERFACE_KIND_VIRTUAL;
			return AUD_INTERFACE_KIND_WIRED;
		}
		target[n] = '\0';
		if (strstr(target, "/bluetooth/") || strstr(target, "bluetooth"))
			return AUD_INTERFACE_KIND_BLUETOOTH;
	}
	return AUD_INTERFACE_KIND_WIRED;
}

/* Sorts by the numeric value of the kind, then by index. This is the order of the finished list,
   so it also decides which record a finder meets first when several match. Neither pointer may be
   null. */
int aud_interface_compare(const aud_interface *a, const aud_interface *b)
{
	if (a->kind != b->kind)
		return a->kind < b->kind ? -1 : 1;
	if (a->index != b->index)
		return a->index < b->index ? -1 : 1;
	return 0;
}

static int compare_qsort(const void *a, const void *b)
{
	return aud_interface_compare(a, b);
}

/* ---- parsers of the system's texts ---- */

/* The next line of text[pos..len): its start and length without the newline. */
static int next_line(const char *text, size_t len, size_t *pos, const char **line, size_t *line_len)
{
	if (*pos >= len)
		return 0;
	size_t start = *pos, end = start;
	/* The last line needs no newline. "a\n\nb" yields "a", an empty line and "b", after which *pos
	   equals len and the next call returns 0. */
	while (end < len && text[end] != '\n')
		end++;
	*line = text + start;
	*line_len = end - start;
	*pos = end < len ? end + 1 : end;
	return 1;
}

/* The next blank-separated word of a line, at most size-1 bytes kept. */
static int next_word(const char *line, size_t len, size_t *pos, char *word, size_t size)
{
	size_t i = *pos;
	while (i < len && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
		i++;
	if (i >= len)
		return 0;
	size_t n = 0;
	/* An overlong word is consumed to its end although its tail is dropped; otherwise the rest
	   would be taken for the next column. The size must be at least 1, as the terminator is
	   written in any case. */
	while (i < len && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
		if (n + 1 < size)
			word[n++] = line[i];
		i++;
	}
	word[n] = '\0';
	*pos = i;
	return 1;
}

void aud_interface_parse_resolv_conf(const char *text, size_t len, aud_sockaddr *dns_server,
                                     char *suffix, size_t suffix_size)
{
	/* The results are cleared before text is looked at, so a null text or one without usable
	   entries still leaves them defined. */
	if (dns_server)
		aud_sockaddr_clear(dns_server);
	if (suffix && suffix_size)
		suffix[0] = '\0';
	if (!text)
		return;
	int have_dns = 0, have_suffix = 0;
	size_t pos = 0, line_len;
	const char *line;
	while (next_line(text, len, &pos, &line, &line_len)) {
		size_t wp = 0;
		char key[16], value[256];
		if (!next_word(line, line_len, &wp, key, sizeof key) || key[0] == '#' || key[0] == ';')
			continue;
		if (!next_word(line, line_len, &wp, value, sizeof value))
			continue;
		if (strcmp(key, "nameserver") == 0 && !have_dns && dns_server) {
			struct in_addr a;
			if (inet_pton(AF_INET, value, &a) == 1) {
				aud_sockaddr_set_ipv4(dns_server, a.s_addr, 0);
				have_dns = 1;
			}
		} else if ((strcmp(key, "search") == 0 || strcmp(key, "domain") == 0) && !have_suffix && suffix
		           && suffix_size) {
			/* Takes the first domain of the first such line: "search a.lan b.lan" gives "a.lan".
			   Later search and domain lines are ignored. */
			aud_str_copy(suffix, value, suffix_size);
			have_suffix = 1;
		}
	}
}

static int hex_u32(const char *word, uint32_t *value)
{
	size_t n = strlen(word);
	/* Eight hex digits fill 32 bits exactly, so the shift below cannot push a digit out. */
	if (n == 0 || n > 8)
		return 0;
	uint32_t v = 0;
	for (size_t i = 0; i < n; i++) {
		int c = (unsigned char)word[i], d;
		if (c >= '0' && c <= '9')
			d = c - '0';
		else if (c >= 'a' && c <= 'f')
			d = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			d = c - 'A' + 10;
		else
			return 0;
		v = (v << 4) | (uint32_t)d;
	}
	*value = v;
	return 1;
}

/* Returns 1 with the gateway of the first default route listed for ifname, or 0 with *gateway
   untouched. The metric column is not read, so among several default routes the order in the text
   decides. */
int aud_interface_parse_route(const char *text, size_t len, const char *ifname, uint32_t *gateway)
{
	if (!text || !ifname || !gateway)
		return 0;
	size_t pos = 0, line_len;
	const char *line;
	int first = 1;
	while (next_line(text, len, &pos, &line, &line_len)) {
		if (first) { /* the column heads */
			first = 0;
			continue;
		}
		size_t wp = 0;
		char name[IF_NAMESIZE + 1], dest[16], gw[16], flags[16];
		/* The leading columns are interface, destination, gateway and flags; a line with fewer
		   words is skipped. */
		if (!next_word(line, line_len, &wp, name, sizeof name) || !next_word(line, line_len, &wp, dest, sizeof dest)
		    || !next_word(line, line_len, &wp, gw, sizeof gw) || !next_word(line, line_len, &wp, flags, sizeof flags))
			continue;
		uint32_t d, g, f;
		if (strcmp(name, ifname) != 0 || !hex_u32(dest, &d) || !hex_u32(gw, &g) || !hex_u32(flags, &f))
			continue;
		/* RTF_UP and RTF_GATEWAY; the kernel prints the network-order
		 * address as a number of the host's order, so the value read back
		 * is the address as it lies in memory. */
		if (d == 0 && (f & 0x3) == 0x3 && g != 0) {
			*gateway = g;
			return 1;
		}
	}
	return 0;
}

/* ---- building the list ---- */

static aud_error errno_error(int err)
{
	if (err == ENOMEM)
		return AUD_ERR_NOMEMORY;
	return aud_error_from_system(err);
}

/* A whole system text file into a fresh buffer (at most max bytes). */
static char *read_text_file(const char *path, size_t max, size_t *len)
{
	/* The extra byte holds the terminator that read_small_file adds. The caller frees the buffer;
	   null means either no memory or a file that could not be opened. */
	char *buf = malloc(max + 1);
	if (!buf)
		return NULL;
	ssize_t n = read_small_file(path, buf, max + 1);
	if (n < 0) {
		free(buf);
		return NULL;
	}
	*len = (size_t)n;
	return buf;
}

static void fill_link(aud_interface *rec, const char *name, unsigned flags)
{
	char path[128], state[32] = "";
	/* The state starts out empty because read_small_file leaves the buffer alone when the file
	   cannot be opened. Such an interface is then reported as down. */
	if (sys_path(path, sizeof path, name, "operstate"))
		read_small_file(path, state, sizeof state);
	/* Loopback and some software interfaces never report their state; the
	 * running flag is then the kernel's answer. */
	int up = strncmp(state, "up", 2) == 0;
	if (!up && strncmp(state, "unknown", 7) == 0)
		up = (flags & IFF_UP) && (flags & IFF_RUNNING);
	rec->link_up = up && (flags & IFF_UP) ? 1 : 0;
	rec->link_speed = 0;
	long speed = 0;
	/* The speed is in megabits per second. Drivers that do not know it report -1 or fail the read,
	   and both end as 0 here. */
	if (rec->link_up && sys_read_long(name, "speed", &speed) && speed > 0 && speed <= (long)UINT32_MAX)
		rec->link_speed = (uint32_t)speed;
}

static aud_interface *find_name(aud_interface *list, size_t count, const char *name)
{
	for (size_t i = 0; i < count; i++)
		if (strcmp(list[i].adapter_name, name) == 0)
			return &list[i];
	return NULL;
}

static uint32_t mask_value(const struct sockaddr *sa)
{
	struct sockaddr_in sin;
	/* Copying instead of casting the pointer avoids any assumption about its alignment. The result
	   stays in network order. */
	memcpy(&sin, sa, sizeof sin);
	return sin.sin_addr.s_addr;
}

/* Builds one record per interface from a snapshot of the system. On success the caller owns *out
   and releases it with aud_interface_list_free; a null list with a count of 0 is also a success.
   On failure both outputs stay null and 0, provided the two pointers were given. */
aud_error aud_interface_list_with_env(struct aud_env *env, aud_interface **out, size_t *count)
{
	/* Linux reports whole interface indexes, so the index warning of
	 * truncating systems never applies; the link line is still written. */
	aud_logger *logger = env ? env->logger : NULL;
	if (!out || !count)
		return AUD_ERR_INVALIDPARAMETER;
	*out = NULL;
	*count = 0;

	struct ifaddrs *ifa = NULL;
	if (getifaddrs(&ifa) != 0)
		return errno_error(errno);

	size_t room = 0;
	/* getifaddrs returns a node per address, not per interface, so the number of nodes is an upper
	   bound for the records. An interface with a packet, an IPv4 and an IPv6 node adds three
	   places and fills one. */
	for (struct ifaddrs *p = ifa; p; p = p->ifa_next)
		room++;
	if (room == 0) {
		freeifaddrs(ifa);
		return AUD_SUCCESS;
	}
	aud_interface *list = calloc(room, sizeof *list);
	if (!list) {
		freeifaddrs(ifa);
		return AUD_ERR_NOMEMORY;
	}

	size_t n = 0;
	for (struct ifaddrs *p = ifa; p; p = p->ifa_next) {
		if (!p->ifa_name || !safe_ifname(p->ifa_name))
			continue;
		/* Nodes of the same name are merged into one record, whichever of them comes first. */
		aud_interface *rec = find_name(list, n, p->ifa_name);
		if (!rec) {
			unsigned index = if_nametoindex(p->ifa_name);
			if (index == 0)
				continue; /* gone since the list was taken */
			/* The place is taken only once the index is known, so a vanished interface leaves no
			   half-filled record. calloc has zeroed the fields that may never be set, such as mac
			   and gateway. */
			rec = &list[n++];
			aud_str_copy(rec->adapter_name, p->ifa_name, sizeof rec->adapter_name);
			aud_mbs_to_wstr(rec->name, p->ifa_name, AUD_INTERFACE_NAME_LENGTH);
			rec->index = index;
			rec->pktinfo_index = index;
			rec->kind = aud_interface_get_kind(p->ifa_name);
			rec->loopback = (p->ifa_flags & IFF_LOOPBACK) ? 1 : 0;
			rec->multicast = (p->ifa_flags & IFF_MULTICAST) ? 1 : 0;
			fill_link(rec, p->ifa_name, p->ifa_flags);
		}
		/* A node may carry no address. Its interface has been recorded above and stays in the
		   list. */
		if (!p->ifa_addr)
			continue;
		if (p->ifa_addr->sa_family == AF_PACKET) {
			struct sockaddr_ll ll;
			memcpy(&ll, p->ifa_addr, sizeof ll);
			/* Hardware addresses longer than six bytes are cut to the first six, and shorter ones
			   are padded with zeros. */
			size_t hl = ll.sll_halen < 6 ? ll.sll_halen : 6;
			memset(rec->mac, 0, sizeof rec->mac);
			memcpy(rec->mac, ll.sll_addr, hl);
		} else if (p->ifa_addr->sa_family == AF_INET && !aud_sockaddr_is_set(&rec->address)) {
			/* The first IPv4 address and its mask stay with the record; further ones are skipped
			   here and can be read with aud_interface_get_ipv4_addresses. */
			aud_sockaddr_from_os(&rec->address, p->ifa_addr, sizeof(struct sockaddr_in));
			rec->address.sin.sin_port = 0;
			if (p->ifa_netmask)
				aud_sockaddr_set_ipv4(&rec->netmask, mask_value(p->ifa_netmask), 0);
		}
	}
	freeifaddrs(ifa);

	size_t len = 0;
	/* /proc/net leads to the main thread's namespace, which may differ from this thread's, so it
	   is only the fallback. */
	char *route = read_text_file("/proc/thread-self/net/route", 1 << 20, &len);
	if (!route)
		route = read_text_file("/proc/net/route", 1 << 20, &len);
	size_t rlen = 0;
	char *resolv = read_text_file("/etc/resolv.conf", 1 << 16, &rlen);
	aud_sockaddr dns;
	char suffix[AUD_INTERFACE_DNS_SUFFIX_LENGTH];
	/* Called even when the file could not be read: with a null text it still clears dns and
	   suffix, which are copied into the records below. */
	aud_interface_parse_resolv_conf(resolv, rlen, &dns, suffix, sizeof suffix);
	for (size_t i = 0; i < n; i++) {
		uint32_t gw;
		if (route && aud_interface_parse_route(route, len, list[i].adapter_name, &gw))
			aud_sockaddr_set_ipv4(&list[i].gateway, gw, 0);
		/* The resolver is the host's, not an adapter's: every interface
		 * but loopback reaches it. */
		if (!list[i].loopback) {
			list[i].dns_server = dns;
			aud_str_copy(list[i].dns_suffix, suffix, sizeof list[i].dns_suffix);
		}
	}
	free(route);
	free(resolv);

	if (n == 0) {
		free(list);
		return AUD_SUCCESS;
	}
	for (size_t i = 0; i < n && logger; i++) {
		/* Widened before multiplying, because 10000 megabits already give 10000000000, more than
		   32 bits hold. */
		const unsigned long long bps = (unsigned long long)list[i].link_speed * 1000000ull;
		aud_log(logger, AUD_LOG_DEBUG, "%s: UP=%u TX=%llu RX=%llu\n", __func__, (unsigned)list[i].link_up, bps, bps);
	}
	/* Sorting moves the records, so it has to wait until the pointers from find_name are no longer
	   in use. */
	if (n > 1)
		qsort(list, n, sizeof *list, compare_qsort);
	*out = list;
	*count = n;
	return AUD_SUCCESS;
}

aud_error aud_interface_list(aud_interface **out, size_t *count)
{
	return aud_interface_list_with_env(NULL, out, count);
}

void aud_interface_list_free(aud_interface *list)
{
	free(list);
}

typedef int (*match_fn)(const aud_interface *rec, const void *key);

/* Takes a fresh list for each search and copies the hit out before freeing that list. With a null
   out the call merely tells whether a match exists. The list is sorted, so the lowest kind and
   then the lowest index wins. */
static aud_error find_first(aud_interface *out, match_fn match, const void *key)
{
	aud_interface *list = NULL;
	size_t count = 0;
	aud_error r = aud_interface_list(&list, &count);
	if (r != AUD_SUCCESS)
		return r;
	r = AUD_ERR_NOTFOUND;
	for (size_t i = 0; i < count; i++) {
		if (match(&list[i], key)) {
			if (out)
				*out = list[i];
			r = AUD_SUCCESS;
			break;
		}
	}
	aud_interface_list_free(list);
	return r;
}

static int match_index(const aud_interface *rec, const void *key)
{
	return rec->index == *(const uint32_t *)key;
}

static int match_name(const aud_interface *rec, const void *key)
{
	return aud_wstr_compare(rec->name, (const wchar_t *)key) == 0;
}

static int match_mac(const aud_interface *rec, const void *key)
{
	/* Records that got no hardware address hold six zeros, so a key of zeros matches the first of
	   them. */
	return memcmp(rec->mac, key, 6) == 0;
}

static int match_loopback(const aud_interface *rec, const void *key)
{
	(void)key;
	return rec->loopback != 0;
}

static int match_selector(const aud_interface *rec, const void *key)
{
	/* Conditions whose flag is missing are not tested. With both flags set both must hold, and
	   with neither set the first record of the list matches. */
	const aud_interface_selector *sel = key;
	if ((sel->flags & AUD_INTERFACE_SELECT_NAME) && aud_wstr_compare(rec->name, sel->name) != 0)
		return 0;
	if ((sel->flags & AUD_INTERFACE_SELECT_INDEX) && rec->index != sel->index)
		return 0;
	return 1;
}

aud_error aud_interface_find_by_index(aud_interface *out, uint32_t index)
{
	return find_first(out, match_index, &index);
}

aud_error aud_interface_find_by_name(aud_interface *out, const wchar_t *name)
{
	if (!name)
		return AUD_ERR_INVALIDPARAMETER;
	return find_first(out, match_name, name);
}

aud_error aud_interface_find(aud_interface *out, const aud_interface_identifier *id)
{
	if (!id)
		return AUD_ERR_INVALIDPARAMETER;
	/* Index 0 stands for "not given", as the kernel numbers interfaces from 1. Exactly one of
	   index and name must be present. */
	if (id->index != 0) {
		if (id->name)
			return AUD_ERR_INVALIDPARAMETER;
		return aud_interface_find_by_index(out, id->index);
	}
	if (!id->name)
		return AUD_ERR_INVALIDPARAMETER;
	wchar_t wname[129];
	/* The name is converted with the same function that filled the records, so both sides of the
	   comparison follow the same locale rules. */
	aud_mbs_to_wstr(wname, id->name, sizeof wname / sizeof wname[0]);
	return aud_interface_find_by_name(out, wname);
}

aud_error aud_interface_find_matching(aud_interface *out, const aud_interface_selector *sel)
{
	if (!sel)
		return AUD_ERR_INVALIDPARAMETER;
	return find_first(out, match_selector, sel);
}

aud_error aud_interface_find_by_mac(aud_interface *out, const uint8_t mac[6])
{
	if (!mac)
		return AUD_ERR_INVALIDPARAMETER;
	return find_first(out, match_mac, mac);
}

aud_error aud_interface_find_loopback(aud_interface *out)
{
	return find_first(out, match_loopback, NULL);
}

/* Rewrites the selectors in place, judging them all against a single snapshot. The call succeeds
   even if some stay unresolved, so the caller has to look at the flags of each one. */
aud_error aud_interface_resolve(aud_interface_selector *selectors, size_t count)
{
	if (!selectors || count == 0)
		return AUD_ERR_INVALIDPARAMETER;
	aud_interface *list = NULL;
	size_t n = 0;
	aud_error r = aud_interface_list(&list, &n);
	if (r != AUD_SUCCESS)
		return r;
	/* An empty list comes back as null, so there is nothing to free. */
	if (n == 0)
		return AUD_ERR_NOTFOUND;
	for (size_t i = 0; i < count; i++) {
		aud_interface_selector *s = &selectors[i];
		const aud_interface *hit = NULL;
		for (size_t j = 0; j < n && !hit; j++) {
			/* The index outranks the name here, unlike in match_selector. A selector with both
			   flags and an outdated name is found by its index and gets the current name. With
			   neither flag there is no hit. */
			if (s->flags & AUD_INTERFACE_SELECT_INDEX)
				hit = list[j].index == s->index ? &list[j] : NULL;
			else if (s->flags & AUD_INTERFACE_SELECT_NAME)
				hit = aud_wstr_compare(list[j].name, s->name) == 0 ? &list[j] : NULL;
		}
		if (hit) {
			aud_wcslcpy(s->name, hit->name, AUD_INTERFACE_NAME_LENGTH);
			s->index = hit->index;
			s->flags = AUD_INTERFACE_SELECT_NAME | AUD_INTERFACE_SELECT_INDEX;
		} else {
			/* Zero flags mark the selector as unresolved; its name and index keep their old
			   contents. */
			s->flags = 0;
		}
	}
	aud_interface_list_free(list);
	return AUD_SUCCESS;
}

aud_error aud_interface_get_ipv4_addresses(const aud_interface *iface, size_t *count, aud_ipv4_address_pair *out)
{
	/* A null out is allowed together with a count of 0, which merely asks how many addresses there
	   are. */
	if (!iface || !count || (!out && *count))
		return AUD_ERR_INVALIDPARAMETER;
	const size_t room = *count;
	*count = 0;
	struct ifaddrs *ifa = NULL;
	if (getifaddrs(&ifa) != 0)
		return errno_error(errno);
	int seen = 0;
	size_t found = 0;
	for (struct ifaddrs *p = ifa; p; p = p->ifa_next) {
		if (!p->ifa_name || if_nametoindex(p->ifa_name) != iface->index)
			continue;
		seen = 1;
		if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET)
			continue;
		if (found < room) {
			aud_sockaddr_from_os(&out[found].address, p->ifa_addr, sizeof(struct sockaddr_in));
			aud_sockaddr_clear(&out[found].netmask);
			if (p->ifa_netmask)
				aud_sockaddr_set_ipv4(&out[found].netmask, mask_value(p->ifa_netmask), 0);
		}
		/* Counting goes on past the room: with room for 2 and three addresses, two are written and
		   *count becomes 3, which tells the caller to come back with a larger array. */
		found++;
	}
	freeifaddrs(ifa);
	*count = found;
	/* Success with a count of 0 means the interface exists but has no IPv4 address; NOTFOUND means
	   no node had its index. */
	return seen ? AUD_SUCCESS : AUD_ERR_NOTFOUND;
}

aud_error aud_interface_add_ip_address(const aud_interface *iface, const aud_sockaddr *addr, const aud_sockaddr *mask)
{
	if (!iface || !addr || !mask)
		return AUD_ERR_INVALIDPARAMETER;
	if (addr->sin.sin_family != AF_INET)
		return AUD_ERR_NOTSUPPORTED;
	/* Addresses of the PC's adapters are the administrator's to set. */
	return AUD_ERR_NOTSUPPORTED;
}

aud_error aud_interface_delete_ip_address(const aud_interface *iface, const aud_sockaddr *addr)
{
	if (!iface || !addr)
		return AUD_ERR_INVALIDPARAMETER;
	return AUD_ERR_NOTSUPPORTED;
}

/* ---- text helpers ---- */

size_t aud_mbs_to_wstr(wchar_t *dst, const char *src, size_t max_chars)
{
	if (!src) {
		if (dst && max_chars)
			dst[0] = L'\0';
		return 0;
	}
	mbstate_t st;
	memset(&st, 0, sizeof st);
	size_t total = 0, out = 0;
	const char *p = src;
	size_t left = strlen(src);
	int stopped = 0;
	while (left > 0) {
		wchar_t wc;
		size_t n = mbrtowc(&wc, p, left, &st);
		/* A malformed or incomplete sequence ends the text. What was converted before it is kept
		   and counted. */
		if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
			stopped = 1;
			break;
		}
		if (dst && !stopped && out < max_chars)
			dst[out++] = wc;
		total++;
		p += n;
		left -= n;
	}
	/* With room for 4, "hello" first fills all four places. The last is then overwritten by the
	   end, leaving "hel", and the return value 5 shows that the text was cut. */
	if (dst && max_chars) {
		/* The last place of the room holds the end of the text. */
		if (out >= max_chars)
			out = max_chars - 1;
		dst[out] = L'\0';
	}
	return total;
}

size_t aud_wstr_to_mbs(char *dst, const wchar_t *src, size_t max_bytes)
{
	if (!src) {
		if (dst && max_bytes)
			dst[0] = '\0';
		return 0;
	}
	mbstate_t st;
	memset(&st, 0, sizeof st);
	size_t total = 0, out = 0;
	int full = 0, stopped = 0;
	for (const wchar_t *p = src; *p; p++) {
		char mb[MB_LEN_MAX];
		size_t n = wcrtomb(mb, *p, &st);
		if (n == (size_t)-1) {
			/* A character the code set lacks ends the text. */
			stopped = 1;
			break;
		}
		/* The strict comparison keeps a byte for the terminator, and a character is copied whole
		   or not at all. Once one does not fit, full also stops shorter ones after it, so the
		   result stays a true beginning of the text. In UTF-8 with 4 bytes of room, "abé" gives
		   "ab" and returns 4. */
		if (dst && !full && out + n < max_bytes) {
			memcpy(dst + out, mb, n);
			out += n;
		} else {
			full = 1;
		}
		total += n;
	}
	(void)stopped;
	if (dst && max_bytes)
		dst[out] = '\0';
	return total;
}

/* The size counts characters, not bytes. The return value is the full source length, so a result
   of size or more means the copy was cut. A null source gives an empty text. */
size_t aud_wcslcpy(wchar_t *dst, const wchar_t *src, size_t size)
{
	size_t n = src ? wcslen(src) : 0;
	if (dst && size) {
		size_t c = n < size - 1 ? n : size - 1;
		if (c)
			memcpy(dst, src, c * sizeof *dst);
		dst[c] = L'\0';
	}
	return n;
}

size_t aud_wstr_copy(wchar_t *dst, const wchar_t *src, size_t size)
{
	return aud_wcslcpy(dst, src, size);
}

/* Byte version of aud_wcslcpy with the same return rule: copying "abcdef" into 4 bytes stores
   "abc" and returns 6. The cut falls on a byte, so it can split a multibyte character. */
size_t aud_str_copy(char *dst, const char *src, size_t size)
{
	size_t n = src ? strlen(src) : 0;
	if (dst && size) {
		size_t c = n < size - 1 ? n : size - 1;
		if (c)
			memcpy(dst, src, c);
		dst[c] = '\0';
	}
	return n;
}

char *aud_wstr_to_str(char *dst, size_t size, const wchar_t *src)
{
	if (!dst || size == 0)
		return dst;
	dst[0] = '\0';
	if (!src)
		return dst;
	/* One character beyond ASCII switches the whole text to hexadecimal codes, plain letters
	   included: "é1" becomes "00e9 0031". */
	int ascii = 1;
	for (const wchar_t *p = src; *p; p++)
		if ((unsigned long)*p > 0x7F)
			ascii = 0;
	size_t out = 0;
	if (ascii) {
		for (const wchar_t *p = src; *p && out + 1 < size; p++)
			dst[out++] = (char)*p;
		dst[out] = '\0';
		return dst;
	}
	const char *sep = "";
	for (const wchar_t *p = src; *p; p++) {
		char item[16];
		int n = snprintf(item, sizeof item, "%s%04lx", sep, (unsigned long)*p);
		/* An item that does not fit with its separator and the terminator is left out whole, so
		   the text never ends in a partial code. */
		if (n < 0 || out + (size_t)n >= size)
			break;
		memcpy(dst + out, item, (size_t)n);
		out += (size_t)n;
		sep = " ";
	}
	dst[out] = '\0';
	return dst;
}

size_t aud_str_append(char *dst, const char *src, size_t size)
{
	/* Without a terminator within size bytes, have equals size and dst is left unchanged. */
	size_t have = dst ? strnlen(dst, size) : 0;
	size_t add = src ? strlen(src) : 0;
	if (!dst || have >= size)
		return have + add;
	/* With size 8, "abcde" plus "wxyz" has room for two more bytes: dst becomes "abcdewx" and 9 is
	   returned. A result of size or more again means a cut. */
	size_t c = add < size - 1 - have ? add : size - 1 - have;
	if (c)
		memcpy(dst + have, src, c);
	dst[have + c] = '\0';
	return have + add;
}

/* Works as aud_str_append does, but size and result count wide characters, hence the factor in the
   memcpy. */
size_t aud_wstr_append(wchar_t *dst, const wchar_t *src, size_t size)
{
	size_t have = dst ? wcsnlen(dst, size) : 0;
	size_t add = src ? wcslen(src) : 0;
	if (!dst || have >= size)
		return have + add;
	size_t c = add < size - 1 - have ? add : size - 1 - have;
	if (c)
		memcpy(dst + have, src, c * sizeof *dst);
	dst[have + c] = L'\0';
	return have + add;
}

int aud_wstr_compare(const wchar_t *a, const wchar_t *b)
{
	/* Null sorts before any text and equals another null, so callers may pass missing names. */
	if (!a || !b)
		return a == b ? 0 : (a ? 1 : -1);
	return wcscmp(a, b);
}

int aud_str_equal_nocase(const char *a, const char *b)
{
	if (a == b)
		return 1;
	if (!a || !b)
		return 0;
	return strcasecmp(a, b) == 0;
}

int aud_mac_is_zero(const uint8_t mac[6])
{
	/* A missing address counts as zero, so a result of 0 also tells the caller that the pointer is
	   not null. */
	if (!mac)
		return 1;
	for (int i = 0; i < 6; i++)
		if (mac[i])
			return 0;
	return 1;
}

int aud_char_is_reserved(char c)
{
	return c == '.' || c == '=' || c == '@';
}

int aud_char_is_alnum(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int aud_char_is_label(char c)
{
	return aud_char_is_alnum(c) || c == '-';
}

int aud_name_check(const char *name)
{
	if (!name)
		return 0;
	/* Looks at no more than 32 bytes, which is enough to tell a valid length of 1 to 31 from a
	   longer one. Bytes other than the reserved characters are accepted, spaces included. */
	size_t n = strnlen(name, 32);
	if (n < 1 || n > 31)
		return 0;
	for (size_t i = 0; i < n; i++)
		if (aud_char_is_reserved(name[i]))
			return 0;
	return 1;
}

int aud_label_check(const char *label)
{
	if (!label)
		return 0;
	size_t n = strnlen(label, 32);
	if (n < 1 || n > 31)
		return 0;
	for (size_t i = 0; i < n; i++)
		if (!aud_char_is_label(label[i]))
			return 0;
	/* The loop has limited the characters to letters, digits and hyphens, so this rejects a hyphen
	   at either end: "a-1" passes, "-a" and "a-" do not. n is at least 1 here, which keeps the
	   index n - 1 in range. */
	return aud_char_is_alnum(label[0]) && label[n - 1] != '-';
}
