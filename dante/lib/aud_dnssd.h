/* The service-discovery layer: the DNS-SD client interface bound at run time
 * from Avahi's compatibility library, the one reply-processing step every
 * user shares, and a service wrapper with event-loop registration and
 * deferred clean-up calls. */
#ifndef AUD_DNSSD_H
#define AUD_DNSSD_H

#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"
#include "aud_event_loop.h"
#include "aud_socket.h"
#include "aud_time.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_DNSSD_LIBRARY "libdns_sd.so.1"

/* Codes of the DNS-SD client interface that this layer gives itself. */
enum {
	AUD_DNSSD_ERR_NO_MEMORY = -65539,
	AUD_DNSSD_ERR_BAD_PARAM = -65540,
	AUD_DNSSD_ERR_BAD_STATE = -65542,
	AUD_DNSSD_ERR_UNSUPPORTED = -65544,
	/* the layer's own: out of memory, no connection, nothing pending / timed out */
	AUD_DNSSD_ERR_ALLOC = -255,
	AUD_DNSSD_ERR_CONNECTION = -254,
	AUD_DNSSD_ERR_NONE_PENDING = -246
};

/* An operation of the interface: opaque, owned by the library. */
typedef struct aud_dnssd_op *aud_dnssd_ref;

typedef void (*aud_dnssd_browse_reply)(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err,
                                        const char *name, const char *type, const char *domain, void *ctx);
typedef void (*aud_dnssd_resolve_reply)(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err,
                                         const char *fullname, const char *host, uint16_t port_be,
                                         uint16_t txt_len, const unsigned char *txt, void *ctx);
typedef void (*aud_dnssd_query_reply)(aud_dnssd_ref ref, uint32_t flags, uint32_t ifindex, int32_t err,
                                       const char *fullname, uint16_t rrtype, uint16_t rrclass,
                                       uint16_t rdlen, const void *rdata, uint32_t ttl, void *ctx);

/* The interface's functions as bound from the library. */
typedef struct aud_dnssd_api {
	int32_t (*Browse)(aud_dnssd_ref *ref, uint32_t flags, uint32_t ifindex, const char *type,
	                  const char *domain, aud_dnssd_browse_reply reply, void *ctx);
	int32_t (*Resolve)(aud_dnssd_ref *ref, uint32_t flags, uint32_t ifindex, const char *name,
	                   const char *type, const char *domain, aud_dnssd_resolve_reply reply, void *ctx);
	int32_t (*QueryRecord)(aud_dnssd_ref *ref, uint32_t flags, uint32_t ifindex, const char *fullname,
	                       uint16_t rrtype, uint16_t rrclass, aud_dnssd_query_reply reply, void *ctx);
	int32_t (*ReconfirmRecord)(uint32_t flags, uint32_t ifindex, const char *fullname, uint16_t rrtype,
	                           uint16_t rrclass, uint16_t rdlen, const void *rdata);
	int (*ConstructFullName)(char *out, const char *service, const char *type, const char *domain);
	int (*RefSockFD)(aud_dnssd_ref ref);
	int32_t (*ProcessResult)(aud_dnssd_ref ref);
	void (*RefDeallocate)(aud_dnssd_ref ref);
	int32_t (*CreateConnection)(aud_dnssd_ref *ref);
	const void *(*TXTRecordGetValuePtr)(uint16_t len, const void *txt, const char *key, uint8_t *value_len);
	int (*TXTRecordContainsKey)(uint16_t len, const void *txt, const char *key);
} aud_dnssd_api;

/* Room that DNSServiceConstructFullName may fill. */
#define AUD_DNSSD_FULLNAME_SIZE 1024

/* Loads the library once per process; null when it or one of its
   functions is missing (then service discovery stays off). */
const aud_dnssd_api *aud_dnssd_api_get(void);
/* Puts another implementation of the same calls in place (null: back to the
   loaded library); for platforms with another DNS-SD client. */
void aud_dnssd_api_set(const aud_dnssd_api *api);

int32_t dt_dns_sd_process_result(aud_socket s, aud_dnssd_ref ref);
int32_t dt_dnssd_sdref_process_one(aud_dnssd_ref ref, const aud_utime *timeout);

/* ---- Service wrapper ---- */
#define DT_DNSSD_DEFERRED_CHUNK 32

typedef void (*dt_dnssd_deferred_fn)(void *argument_ptr);

struct dt_dnssd_service;

typedef struct dt_dnssd_deferred_entry {
	dt_dnssd_deferred_fn fn;
	void *argument;
	struct dt_dnssd_service *service;
} dt_dnssd_deferred_entry;

typedef struct dt_dnssd_deferred_chunk {
	uint32_t count;
	struct dt_dnssd_deferred_chunk *next;
	dt_dnssd_deferred_entry entries[DT_DNSSD_DEFERRED_CHUNK];
} dt_dnssd_deferred_chunk;

typedef struct dt_dnssd_deferred_list {
	dt_dnssd_deferred_chunk *current;
	dt_dnssd_deferred_chunk *running;
} dt_dnssd_deferred_list;

typedef struct dt_dnssd {
	aud_event_loop *loop;
	char *domain; /* null: "local" */
	dt_dnssd_deferred_list deferred;
} dt_dnssd;

typedef struct dt_dnssd_service {
	dt_dnssd *context;
	aud_dnssd_ref ref;
	int shared;
	dt_dnssd_deferred_list deferred;
} dt_dnssd_service;

typedef struct dt_dnssd_ref_holder {
	int active;
	aud_dnssd_ref ref;
} dt_dnssd_ref_holder;

int32_t dnssd_init(aud_event_loop *loop, dt_dnssd **out, unsigned flags);
int32_t dnssd_init_shared(void);
void dt_dnssd_release(dt_dnssd *context);
int32_t dt_dnssd_init_service(dt_dnssd *context, dt_dnssd_service *service);
void dt_dnssd_service_handle_event_callback(int flag, aud_socket s, int set, void *service);
int32_t dt_dnssd_remove_handler(dt_dnssd_service *service);
int32_t dt_dnssd_service_release(dt_dnssd_service *service);
int32_t dt_dnssd_service_add_deferred(dt_dnssd_service *service, dt_dnssd_deferred_fn fn, void *argument);
int32_t dt_dnssd_service_remove_deferred(dt_dnssd_service *service, dt_dnssd_deferred_fn fn, void *argument);
void dt_dnssd_service_run_deferred(dt_dnssd_service *service, unsigned flags);
aud_error dt_dnssd_set_domain(dt_dnssd *context, const char *domain);
const char *dt_dnssd_get_domain(const dt_dnssd *context);
void dt_dnssd_ref_release(dt_dnssd_ref_holder *holder);
int dt_dnssd_service_get_shared(const dt_dnssd_service *service);

/* Kept for callers of other platforms; nothing to do here (0, 1, 0). */
int dt_dnssd_nop_init(void);
int dt_dnssd_nop_supported(void);
int dt_dnssd_nop_term(void);

#ifdef __cplusplus
}
#endif

#endif
