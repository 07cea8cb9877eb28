/*
 * Binds the DNS-SD functions at run time, or uses a table put in their place, and looks that table
 * up again in each call that needs it. A readable socket, seen by the event loop or by a bounded
 * wait, leads to one shared step that peeks before the library reads. A service ties one
 * connection to its context's loop: initialising registers it, removing the handler unregisters it
 * and runs deferred calls, releasing also drops the connection. Deferred calls sit in chains of
 * chunks, and those added during a run wait for the next. Services must be released before their
 * context, whose loop they still use.
 */
#define _GNU_SOURCE
/* The service-discovery layer over Avahi's DNS-SD compatibility library. */
#include "aud_dnssd.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "aud_log.h"

/* Written by load_library alone and handed out only when g_loaded_ok is 1, so callers do not get
   this table with a slot left unbound. */
static aud_dnssd_api g_loaded;
static int g_loaded_ok;
static pthread_once_t g_load_once = PTHREAD_ONCE_INIT;
/* Atomic because it is read and replaced without a lock; null means that the loaded library is
   used. */
static const aud_dnssd_api *_Atomic g_override;

/* Copies a symbol's address into a function pointer slot without the cast
   between object and function pointers that ISO C leaves undefined. */
static int bind_symbol(void *lib, const char *name, void *slot, size_t size)
{
	void *sym = dlsym(lib, name);
	if (!sym) {
		aud_log_raw(AUD_LOG_RAW_ERROR, "aud_dnssd_api_get: %s missing from %s\n", name, AUD_DNSSD_LIBRARY);
		return 0;
	}
	memcpy(slot, &sym, size);
	return 1;
}

static void load_library(void)
{
	/* The library stays loaded for the life of the process: references
	   handed out must never outlive the code behind them. */
	void *lib = dlopen(AUD_DNSSD_LIBRARY, RTLD_NOW | RTLD_LOCAL);
	/* Stays 1 only if every bind succeeds. The &= does not short-circuit, so each missing symbol
	   is logged in a single run, and one missing symbol is enough to withhold the whole table. */
	int ok = 1;
	if (!lib) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "aud_dnssd_api_get: %s not loaded\n", AUD_DNSSD_LIBRARY);
		return;
	}
#define BIND(field, name) ok &= bind_symbol(lib, name, &g_loaded.field, sizeof g_loaded.field)
	BIND(Browse, "DNSServiceBrowse");
	BIND(Resolve, "DNSServiceResolve");
	BIND(QueryRecord, "DNSServiceQueryRecord");
	BIND(ReconfirmRecord, "DNSServiceReconfirmRecord");
	BIND(ConstructFullName, "DNSServiceConstructFullName");
	BIND(RefSockFD, "DNSServiceRefSockFD");
	BIND(ProcessResult, "DNSServiceProcessResult");
	BIND(RefDeallocate, "DNSServiceRefDeallocate");
	BIND(CreateConnection, "DNSServiceCreateConnection");
	BIND(TXTRecordGetValuePtr, "TXTRecordGetValuePtr");
	BIND(TXTRecordContainsKey, "TXTRecordContainsKey");
#undef BIND
	g_loaded_ok = ok;
}

/* An override wins before any load is tried, so the library is not even opened while one is in
   place. The load runs once: if it fails, later calls return null without trying again. */
const aud_dnssd_api *aud_dnssd_api_get(void)
{
	const aud_dnssd_api *o = g_override;
	if (o)
		return o;
	pthread_once(&g_load_once, load_library);
	return g_loaded_ok ? &g_loaded : NULL;
}

/* Keeps the pointer, not a copy, so the table must stay valid while it is in use. A reference is
   processed and released through whichever table is in place at that moment; switch only while no
   references are live. */
void aud_dnssd_api_set(const aud_dnssd_api *api) { g_override = api; }

/* Handles what is waiting on the socket of ref, which must be the socket s that the caller found
   readable. The peek leaves its byte in the queue, so ProcessResult still reads the reply from its
   start. A return of 0 can also mean that nothing was there to read. */
int32_t dt_dns_sd_process_result(aud_socket s, aud_dnssd_ref ref)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	int fd;
	uint8_t byte;
	ssize_t n;
	if (!api || !ref)
		return AUD_DNSSD_ERR_BAD_PARAM;
	fd = api->RefSockFD(ref);
	if (fd != s) {
		aud_log_raw(AUD_LOG_RAW_ERROR, "%s: Mismatch between passed socket (%d) and service ref fd (%d)\n",
		            __func__, (int)s, fd);
		return AUD_DNSSD_ERR_BAD_PARAM;
	}
	/* Processing blocks until a whole reply is in; a peek that never waits
	   tells first whether anything (or only the peer's close) is there. */
	n = recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
	if (n < 0) {
		if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
			return 0; /* woken without a reply: nothing to do yet */
		return aud_error_from_system(errno);
	}
	if (n == 0) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: Got nothing to read ..conmon blocks here\n", __func__);
		return AUD_DNSSD_ERR_BAD_STATE;
	}
	return api->ProcessResult(ref);
}

/* Waits for one reply, for half a second when timeout is null. 0 means that the socket became
   readable and the processing step was run, whatever that step returned;
   AUD_DNSSD_ERR_NONE_PENDING means that the time ran out, and -1 that the wait itself failed. */
int32_t dt_dnssd_sdref_process_one(aud_dnssd_ref ref, const aud_utime *timeout)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	aud_utime limit = {0, 500000};
	aud_mtime now, deadline;
	aud_socket s;
	if (!api || !ref)
		return AUD_DNSSD_ERR_BAD_PARAM;
	if (timeout)
		limit = *timeout;
	aud_utime_normalise(&limit);
	s = api->RefSockFD(ref);
	/* The monotonic clock: a step of the wall clock must neither cut the
	   wait short nor stretch it. */
	aud_mtime_now(&now);
	/* The deadline is fixed once and each pass waits only for the remainder. With the default
	   500000 microseconds, a signal after 200 ms leaves a second wait of about 300 ms, so repeated
	   signals cannot prolong the call. */
	aud_mtime_add(&deadline, &now, &limit);
	for (;;) {
		aud_utime left;
		aud_error e;
		aud_mtime_now(&now);
		left = aud_mtime_until(&now, &deadline);
		e = aud_socket_wait_readable(s, &left);
		if (e == AUD_SUCCESS) {
			dt_dns_sd_process_result(s, ref);
			return 0;
		}
		aud_mtime_now(&now);
		left = aud_mtime_until(&now, &deadline);
		if (e == AUD_ERR_INTERRUPTED || e == AUD_ERR_TIMEDOUT) {
			int has_time = left.tv_sec > 0 || left.tv_usec > 0;
			if (!has_time) {
				if (e == AUD_ERR_INTERRUPTED)
					aud_log_raw(AUD_LOG_RAW_WARNING, "%s: interrupted (%d.%06ld remains), timed out\n",
					            __func__, (int)left.tv_sec, (long)left.tv_usec);
				return AUD_DNSSD_ERR_NONE_PENDING;
			}
			aud_log_raw(AUD_LOG_RAW_DEBUG,
			            e == AUD_ERR_INTERRUPTED ? "%s: interrupted (%d.%06ld remains), restarting\n"
			                                     : "%s: early return from wait (%d.%06ld remains), restarting\n",
			            __func__, (int)left.tv_sec, (long)left.tv_usec);
			continue;
		}
		{
			char text[AUD_ERROR_FORMAT_SIZE];
			aud_log_raw(AUD_LOG_RAW_ERROR, "%s: %s (%d)\n", __func__, aud_error_format(e, text, sizeof text),
			            (int)e);
		}
		return -1;
	}
}

/* ---- Deferred calls ---- */

static void chain_free(dt_dnssd_deferred_chunk *c)
{
	while (c) {
		dt_dnssd_deferred_chunk *next = c->next;
		free(c);
		c = next;
	}
}

/* Picks the list that adding, removing and running must agree on: the context's for a shared
   service, otherwise the service's own. dt_dnssd_init_service sets shared to 0, which selects the
   service's own list. */
static dt_dnssd_deferred_list *service_list(dt_dnssd_service *service)
{
	return service->shared && service->context ? &service->context->deferred : &service->deferred;
}

/* Cancels the service's entries in both chains by clearing fn and leaving the slot where it is.
   Counts and indexes do not move, so this may be called from a deferred function while
   run_deferred is walking the running chain. The service is compared because a context's list can
   hold entries of several services. */
static void clear_nodes_for_service(dt_dnssd_service *service, int *found)
{
	dt_dnssd_deferred_list *list = service_list(service);
	dt_dnssd_deferred_chunk *chains[2] = {list->current, list->running};
	int i;
	for (i = 0; i < 2; i++) {
		dt_dnssd_deferred_chunk *c;
		for (c = chains[i]; c; c = c->next) {
			uint32_t k;
			for (k = 0; k < c->count && k < DT_DNSSD_DEFERRED_CHUNK; k++) {
				if (c->entries[k].service == service && c->entries[k].fn) {
					aud_log_raw(AUD_LOG_RAW_DEBUG, "%s: %p at index %u, context %p\n", __func__,
					            (void *)service, (unsigned)k, c->entries[k].argument);
					c->entries[k].fn = NULL;
					if (found)
						*found = 1;
				}
			}
		}
	}
}

/* Queues fn with its argument, once per pair: a pair already waiting in the current chain gives 0
   and adds nothing. The running chain is not searched, so a deferred function can queue itself
   again for the next run. */
int32_t dt_dnssd_service_add_deferred(dt_dnssd_service *service, dt_dnssd_deferred_fn fn, void *argument)
{
	dt_dnssd_deferred_list *list;
	dt_dnssd_deferred_chunk *c, *last = NULL;
	if (!service || !fn)
		return AUD_DNSSD_ERR_BAD_PARAM;
	list = service_list(service);
	for (c = list->current; c; c = c->next) {
		uint32_t k;
		for (k = 0; k < c->count && k < DT_DNSSD_DEFERRED_CHUNK; k++)
			if (c->entries[k].fn == fn && c->entries[k].argument == argument)
				return 0;
		last = c;
	}
	/* Slots of cancelled entries are not reused, so a chunk is full after 32 additions; the 33rd
	   goes to index 0 of a new chunk, which calloc starts with count 0 and no successor. */
	if (!last || last->count >= DT_DNSSD_DEFERRED_CHUNK) {
		c = calloc(1, sizeof *c);
		if (!c)
			return AUD_DNSSD_ERR_ALLOC;
		if (last)
			last->next = c;
		else
			list->current = c;
		last = c;
	}
	last->entries[last->count].fn = fn;
	last->entries[last->count].argument = argument;
	last->entries[last->count].service = service;
	last->count++;
	return 0;
}

static int clear_first(dt_dnssd_deferred_chunk *c, dt_dnssd_deferred_fn fn, void *argument)
{
	for (; c; c = c->next) {
		uint32_t k;
		for (k = 0; k < c->count && k < DT_DNSSD_DEFERRED_CHUNK; k++)
			if (c->entries[k].fn == fn && c->entries[k].argument == argument) {
				c->entries[k].fn = NULL;
				return 1;
			}
	}
	return 0;
}

/* With both fn and argument null, cancels everything queued for this service; otherwise the first
   match in each chain. */
int32_t dt_dnssd_service_remove_deferred(dt_dnssd_service *service, dt_dnssd_deferred_fn fn, void *argument)
{
	dt_dnssd_deferred_list *list;
	int a, b;
	if (!service)
		return AUD_DNSSD_ERR_BAD_PARAM;
	list = service_list(service);
	if (!fn && !argument) {
		if (!list->current && !list->running)
			return AUD_DNSSD_ERR_NONE_PENDING;
		clear_nodes_for_service(service, NULL);
		return 0;
	}
	/* Both searches are made before the results are combined, since the same pair may stand in the
	   running chain and, queued again, in the current one. */
	a = clear_first(list->current, fn, argument);
	b = clear_first(list->running, fn, argument);
	return a || b ? 0 : AUD_DNSSD_ERR_NONE_PENDING;
}

/* Moves the current chain to the running slot and calls its entries in the order they were added.
   The non-null running pointer also guards against re-entry: a run started from a deferred
   function returns at once. */
static void run_deferred(dt_dnssd_deferred_list *list)
{
	dt_dnssd_deferred_chunk *c;
	if (list->running)
		return; /* already running further up the stack: the new chain waits */
	list->running = list->current;
	list->current = NULL;
	for (c = list->running; c; c = c->next) {
		uint32_t k;
		for (k = 0; k < c->count && k < DT_DNSSD_DEFERRED_CHUNK; k++) {
			dt_dnssd_deferred_fn fn = c->entries[k].fn;
			if (fn) {
				/* Cleared before the call, so that the entry no longer counts as pending while its
				   function runs. The function receives the address of the argument slot, not the
				   argument, and that slot is freed with the chain after the run. */
				c->entries[k].fn = NULL;
				fn(&c->entries[k].argument);
			}
		}
	}
	c = list->running;
	list->running = NULL;
	chain_free(c);
}

/* Bit 0 of flags turns the call into a no-op. */
void dt_dnssd_service_run_deferred(dt_dnssd_service *service, unsigned flags)
{
	if (!service || (flags & 0x1))
		return;
	run_deferred(service_list(service));
}

/* ---- Context and service ---- */

int32_t dnssd_init(aud_event_loop *loop, dt_dnssd **out, unsigned flags)
{
	dt_dnssd *d;
	if (!out)
		return AUD_DNSSD_ERR_BAD_PARAM;
	*out = NULL;
	if (flags & 0x1)
		aud_log_raw(AUD_LOG_RAW_WARNING,
		            "%s: shared mode not supported - initialising as non-shared mDNS connection\n", __func__);
	d = calloc(1, sizeof *d);
	if (!d)
		return AUD_DNSSD_ERR_ALLOC;
	/* The loop is borrowed: dt_dnssd_release does not free it, and it must outlast the services
	   registered on it. */
	d->loop = loop;
	*out = d;
	return 0;
}

int32_t dnssd_init_shared(void)
{
	aud_log_raw(AUD_LOG_RAW_WARNING, "%s: shared mode not supported - initialising as non-shared mDNS connection\n",
	            __func__);
	return 0;
}

/* Calls still queued on the context's list are dropped without being run. */
void dt_dnssd_release(dt_dnssd *context)
{
	if (!context) {
		aud_log_raw(AUD_LOG_RAW_WARNING, "%s: null handle\n", __func__);
		return;
	}
	chain_free(context->deferred.current);
	chain_free(context->deferred.running);
	free(context->domain);
	free(context);
}

aud_error dt_dnssd_set_domain(dt_dnssd *context, const char *domain)
{
	char *copy = NULL;
	if (!context)
		return AUD_ERR_INVALIDPARAMETER;
	if (domain) {
		/* Copied before the old string is freed, so a failed allocation keeps the old domain, and
		   the string from dt_dnssd_get_domain may itself be passed in. */
		copy = strdup(domain);
		if (!copy)
			return AUD_ERR_NOMEMORY;
	}
	free(context->domain);
	context->domain = copy;
	return AUD_SUCCESS;
}

/* The result belongs to the context and is valid until the next dt_dnssd_set_domain or the
   context's release. */
const char *dt_dnssd_get_domain(const dt_dnssd *context)
{
	return context && context->domain ? context->domain : "local";
}

void dt_dnssd_ref_release(dt_dnssd_ref_holder *holder)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	if (!holder || !holder->active)
		return;
	/* Cleared first, so a second release of the same holder does nothing and the reference is
	   deallocated once. */
	holder->active = 0;
	if (holder->ref && api)
		api->RefDeallocate(holder->ref);
	holder->ref = NULL;
}

int dt_dnssd_service_get_shared(const dt_dnssd_service *service) { return service ? service->shared : 0; }

/* Opens a connection and registers its socket. The structure is zeroed first, so a service still
   in use must be released before it is initialised again. The loop keeps the service's address as
   callback context, so the structure must not move or be freed until release. */
int32_t dt_dnssd_init_service(dt_dnssd *context, dt_dnssd_service *service)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	aud_dnssd_ref ref = NULL;
	int32_t rc;
	aud_error e;
	if (!context || !service)
		return AUD_DNSSD_ERR_BAD_PARAM;
	memset(service, 0, sizeof *service);
	rc = api ? api->CreateConnection(&ref) : AUD_DNSSD_ERR_UNSUPPORTED;
	if (rc != 0 || !ref) {
		aud_log_raw(AUD_LOG_RAW_ERROR, "%s: failed to initialise DNS-SD connection: %d\n", __func__, (int)rc);
		return AUD_DNSSD_ERR_CONNECTION;
	}
	e = aud_event_loop_add_socket(context->loop, api->RefSockFD(ref), AUD_EVENT_SET_READ,
	                              dt_dnssd_service_handle_event_callback, service);
	if (e != AUD_SUCCESS) {
		api->RefDeallocate(ref);
		return e;
	}
	/* Set only after registration has succeeded; after a failure the context stays null, and
	   dt_dnssd_remove_handler then answers AUD_ERR_INVALIDSTATE. */
	service->context = context;
	service->ref = ref;
	service->shared = 0;
	return 0;
}

int32_t dt_dnssd_remove_handler(dt_dnssd_service *service)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	aud_error e = AUD_SUCCESS;
	if (!service || !service->context)
		return AUD_ERR_INVALIDSTATE;
	if (!service->shared && service->ref && api) {
		aud_socket s = api->RefSockFD(service->ref);
		e = aud_event_loop_remove_socket(service->context->loop, s, AUD_EVENT_SET_READ);
		if (e != AUD_SUCCESS) {
			char text[AUD_ERROR_FORMAT_SIZE];
			aud_log_raw(AUD_LOG_RAW_ERROR, "%s(%p): Failed to delete event for socket %d: %s (%d)\n", __func__,
			            (void *)service, (int)s, aud_error_format(e, text, sizeof text), (int)e);
		}
	}
	/* Run even when the socket could not be removed; the caller still gets that error. */
	dt_dnssd_service_run_deferred(service, 0);
	return e;
}

/* Cancels the service's own deferred calls before dt_dnssd_remove_handler would run them; a caller
   that wants them run must do so beforehand. The handler goes before the reference, because the
   socket number is asked from the live reference. The structure is zeroed, not freed: its storage
   stays the caller's. */
int32_t dt_dnssd_service_release(dt_dnssd_service *service)
{
	const aud_dnssd_api *api = aud_dnssd_api_get();
	int32_t rc;
	if (!service)
		return AUD_ERR_INVALIDPARAMETER;
	clear_nodes_for_service(service, NULL);
	rc = dt_dnssd_remove_handler(service);
	if (service->context && service->ref && api)
		api->RefDeallocate(service->ref);
	chain_free(service->deferred.current);
	chain_free(service->deferred.running);
	memset(service, 0, sizeof *service);
	return rc;
}

void dt_dnssd_service_handle_event_callback(int flag, aud_socket s, int set, void *context)
{
	dt_dnssd_service *service = context;
	const aud_dnssd_api *api = aud_dnssd_api_get();
	int fd;
	int32_t rc;
	if (!service) {
		aud_log_raw(AUD_LOG_RAW_ERROR, "%s(%d,%d,%d,%p): Null context\n", __func__, flag, (int)s, set, context);
		return;
	}
	/* -1 stands for no table or no reference and so fails the comparison with a real socket. */
	fd = api && service->ref ? api->RefSockFD(service->ref) : -1;
	if (fd != s) {
		aud_log_raw(AUD_LOG_RAW_ERROR,
		            "%s(%d,%d,%d,%p): Mismatch between passed socket (%d) and service ref fd (%d)\n", __func__,
		            flag, (int)s, set, context, (int)s, fd);
		return;
	}
	rc = dt_dns_sd_process_result(s, service->ref);
	if (rc != 0) {
		aud_log_raw(AUD_LOG_RAW_ERROR, "%s(%d,%d,%d,%p): dt_dns_sd_process_result failed: %d\n", __func__, flag,
		            (int)s, set, context, (int)rc);
		/* A failed step, the peer's close included, ends the service and takes its socket off the
		   loop, which would otherwise keep reporting it readable. The owner then finds the
		   structure zeroed. */
		dt_dnssd_service_release(service);
	}
}

/* Entry points that the layer keeps for its callers and that have nothing
   to do on this platform. */
int dt_dnssd_nop_init(void) { return 0; }
int dt_dnssd_nop_supported(void) { return 1; }
int dt_dnssd_nop_term(void) { return 0; }
