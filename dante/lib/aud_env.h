/* The library environment every client is created from, and the platform
   start-up and shut-down that the shared environment runs. */
#ifndef AUD_ENV_H
#define AUD_ENV_H

#include <stdint.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct aud_logger aud_logger;
typedef struct aud_event_loop aud_event_loop;

enum {
    AUD_ENV_FLAG_PRIVATE = 0x1,      /* made by aud_env_new*, freed by its close */
    AUD_ENV_FLAG_OWN_LOGGER = 0x2,   /* the environment frees its logger */
    AUD_ENV_FLAG_OWN_EVENT_LOOP = 0x4 /* the environment frees its event loop */
};

typedef struct aud_env {
    aud_logger *logger;
    aud_event_loop *event_loop;
    int32_t ref_count;
    uint32_t flags;
} aud_env;

/* The shared environment: the first open starts the platform and makes an
   owned logger with default settings; every open adds one reference.
   3 for a null out pointer, 6 when the logger cannot be made. The count is
   kept under a lock of its own, so that threads may open and close it
   without any lock of the caller's. */
aud_error aud_env_open(aud_env **out);
/* As aud_env_open, but the first open also makes an owned event loop. */
aud_error aud_env_open_with_event_loop(aud_env **out);
/* Opens the shared environment with the caller's logger (not owned; null
   makes an owned one) and event loop (never owned). 5 when it is open
   already. out may be null. */
aud_error aud_env_init(aud_env **out, aud_logger *logger, aud_event_loop *loop);
/* A private environment (reference count 1); a missing logger or event loop
   is made and owned. No platform start-up. */
aud_error aud_env_new(aud_env **out, aud_logger *logger, aud_event_loop *loop);
/* A private environment without logger, with the given or a new owned loop. */
aud_error aud_env_new_loop_only(aud_env **out, aud_event_loop *loop);
/* Private: frees the owned parts and the environment. Shared: drops one
   reference; the last one frees the owned parts and shuts the platform down.
   Null does nothing. */
void aud_env_close(aud_env *env);
/* Frees the environment's logger when it owns it, then stores the new one
   (not owned). 3 for a null argument. */
aud_error aud_env_set_logger(aud_env *env, aud_logger *logger);
/* Stores the event loop (not owned); the old one is freed when owned. */
aud_error aud_env_set_event_loop(aud_env *env, aud_event_loop *loop);
/* The shared environment while it is open, else null. */
aud_env *aud_env_get_shared(void);
aud_event_loop *aud_env_get_event_loop(const aud_env *env);
aud_logger *aud_env_get_logger(const aud_env *env);

/* Platform start-up and shut-down, run by the shared environment's first
   open and last close: the random seed. The socket layer of Linux needs no
   start-up and the receive-with-packet-information call is always there. */
aud_error aud_platform_startup(void);
aud_error aud_platform_shutdown(void);
/* How often the platform has been started and shut down, for tests. */
unsigned aud_platform_startup_count(void);
unsigned aud_platform_shutdown_count(void);

#ifdef __cplusplus
}
#endif

#endif
