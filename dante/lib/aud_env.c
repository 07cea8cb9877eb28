/*
 * Hands out environments that pair a logger with an event loop: one static, reference-counted
 * instance shared by the process, and private ones on the heap. Flag bits record which parts an
 * environment owns, and closing or replacing a part frees only owned ones. The first shared open
 * starts the platform and the last close shuts it down, both under the lock; private environments
 * touch neither the lock nor the platform. Each successful open needs its own close.
 */
#define _GNU_SOURCE
#include "aud_env.h"

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include "aud_log.h"

#if defined(__has_include)
#if __has_include("aud_event_loop.h")
#include "aud_event_loop.h"
/* Without the header, loop_new answers AUD_ERR_NOTSUPPORTED and loop_free does nothing, so only
   environments given a loop, or needing none, can be made. */
#define AUD_ENV_HAVE_EVENT_LOOP 1
#endif
#endif

/* The shared environment's count is changed by threads that open and close
   it at different times (the wrappers, the subscriber thread, the interface
   configuration), so it and the parts it owns are kept under this lock. It
   is taken only here and never while calling out, so it nests under any
   lock of the caller's. */
static pthread_mutex_t g_env_lock = PTHREAD_MUTEX_INITIALIZER;
/* Open exactly while ref_count is above 0. Being static, it is not freed, and its flags lack
   AUD_ENV_FLAG_PRIVATE, which is how aud_env_close tells it from a heap one. */
static aud_env g_shared;

/* Changed atomically because the platform calls are public and can run outside the lock; relaxed
   order suffices, as no other data depends on these counts. */
static unsigned g_startups;
static unsigned g_shutdowns;

static aud_error loop_new(aud_event_loop **out)
{
#ifdef AUD_ENV_HAVE_EVENT_LOOP
    return aud_event_loop_new(out);
#else
    *out = NULL;
    return AUD_ERR_NOTSUPPORTED;
#endif
}

static void loop_free(aud_event_loop *loop)
{
#ifdef AUD_ENV_HAVE_EVENT_LOOP
    if (loop)
        aud_event_loop_free(loop);
#else
    (void)loop;
#endif
}

aud_error aud_platform_startup(void)
{
    /* Nothing else to start on Linux: sockets need no library start-up, the
       packet-information receive is a plain recvmsg, and there is no window
       class or event source to register. */
    srand((unsigned)time(NULL));
    __atomic_add_fetch(&g_startups, 1, __ATOMIC_RELAXED);
    return AUD_SUCCESS;
}

aud_error aud_platform_shutdown(void)
{
    __atomic_add_fetch(&g_shutdowns, 1, __ATOMIC_RELAXED);
    return AUD_SUCCESS;
}

unsigned aud_platform_startup_count(void)
{
    return __atomic_load_n(&g_startups, __ATOMIC_RELAXED);
}

unsigned aud_platform_shutdown_count(void)
{
    return __atomic_load_n(&g_shutdowns, __ATOMIC_RELAXED);
}

/* First open of the shared environment; the lock is held. */
static aud_error shared_first_open(aud_logger *logger, aud_event_loop *loop, int make_loop)
{
    /* New parts are held in locals until nothing more can fail, so a failed open leaves g_shared
       closed and the next open starts afresh. */
    aud_logger *own_logger = NULL;
    aud_event_loop *own_loop = NULL;
    if (!logger) {
        own_logger = aud_logger_new();
        if (!own_logger)
            return AUD_ERR_NOMEMORY;
    }
    if (make_loop) {
        aud_error err = loop_new(&own_loop);
        if (err != AUD_SUCCESS) {
            aud_logger_free(own_logger);
            return err == AUD_ERR_NOTSUPPORTED ? err : AUD_ERR_NOMEMORY;
        }
    }
    /* A failed start-up shows later as socket errors. */
    (void)aud_platform_startup();
    g_shared.logger = own_logger ? own_logger : logger;
    g_shared.event_loop = own_loop ? own_loop : loop;
    /* Only parts made here are marked as owned. A plain aud_env_open gives 0x2, with a loop made
       as well 0x2 | 0x4 = 0x6, and a caller's logger and loop give 0. */
    g_shared.flags = (own_logger ? AUD_ENV_FLAG_OWN_LOGGER : 0u) | (own_loop ? AUD_ENV_FLAG_OWN_EVENT_LOOP : 0u);
    g_shared.ref_count = 1;
    return AUD_SUCCESS;
}

/* make_loop counts only for the first open. If the environment is already open without a loop,
   asking for one just adds a reference, so the caller should check aud_env_get_event_loop. */
static aud_error shared_open(aud_env **out, int make_loop)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error err = AUD_SUCCESS;
    pthread_mutex_lock(&g_env_lock);
    if (g_shared.ref_count > 0)
        ++g_shared.ref_count;
    else
        err = shared_first_open(NULL, NULL, make_loop);
    pthread_mutex_unlock(&g_env_lock);
    *out = err == AUD_SUCCESS ? &g_shared : NULL;
    return err;
}

aud_error aud_env_open(aud_env **out)
{
    return shared_open(out, 0);
}

aud_error aud_env_open_with_event_loop(aud_env **out)
{
    return shared_open(out, 1);
}

/* A null loop is stored as it is; none is made here. With a null out the environment is open all
   the same and can be reached through aud_env_get_shared. On failure a logger passed in stays
   untouched. */
aud_error aud_env_init(aud_env **out, aud_logger *logger, aud_event_loop *loop)
{
    aud_error err;
    pthread_mutex_lock(&g_env_lock);
    if (g_shared.ref_count > 0)
        err = AUD_ERR_INVALIDSTATE;
    else
        err = shared_first_open(logger, loop, 0);
    pthread_mutex_unlock(&g_env_lock);
    if (out)
        *out = err == AUD_SUCCESS ? &g_shared : NULL;
    return err;
}

/* On failure *out is null and whatever was made so far is freed, but not the caller's logger or
   loop. The count stays 1 and is not consulted on close, so a single aud_env_close frees the
   environment. */
aud_error aud_env_new(aud_env **out, aud_logger *logger, aud_event_loop *loop)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = NULL;
    aud_env *env = calloc(1, sizeof *env);
    if (!env)
        return AUD_ERR_NOMEMORY;
    env->flags = AUD_ENV_FLAG_PRIVATE;
    env->ref_count = 1;
    if (logger) {
        env->logger = logger;
    } else {
        env->logger = aud_logger_new();
        if (!env->logger) {
            free(env);
            return AUD_ERR_NOMEMORY;
        }
        env->flags |= AUD_ENV_FLAG_OWN_LOGGER;
    }
    if (loop) {
        env->event_loop = loop;
    } else {
        aud_error err = loop_new(&env->event_loop);
        if (err != AUD_SUCCESS) {
            /* The loop is made last, so only an owned logger needs undoing here. */
            if (env->flags & AUD_ENV_FLAG_OWN_LOGGER)
                aud_logger_free(env->logger);
            free(env);
            return err == AUD_ERR_NOTSUPPORTED ? err : AUD_ERR_NOMEMORY;
        }
        env->flags |= AUD_ENV_FLAG_OWN_EVENT_LOOP;
    }
    *out = env;
    return AUD_SUCCESS;
}

/* The logger stays null and unowned, so closing skips it; aud_env_set_logger can supply one later. */
aud_error aud_env_new_loop_only(aud_env **out, aud_event_loop *loop)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = NULL;
    aud_env *env = calloc(1, sizeof *env);
    if (!env)
        return AUD_ERR_NOMEMORY;
    env->flags = AUD_ENV_FLAG_PRIVATE;
    env->ref_count = 1;
    if (loop) {
        env->event_loop = loop;
    } else {
        aud_error err = loop_new(&env->event_loop);
        if (err != AUD_SUCCESS) {
            free(env);
            return err == AUD_ERR_NOTSUPPORTED ? err : AUD_ERR_NOMEMORY;
        }
        env->flags |= AUD_ENV_FLAG_OWN_EVENT_LOOP;
    }
    *out = env;
    return AUD_SUCCESS;
}

void aud_env_close(aud_env *env)
{
    if (!env)
        return;
    if (env->flags & AUD_ENV_FLAG_PRIVATE) {
        if (env->flags & AUD_ENV_FLAG_OWN_EVENT_LOOP)
            loop_free(env->event_loop);
        if (env->flags & AUD_ENV_FLAG_OWN_LOGGER)
            aud_logger_free(env->logger);
        free(env);
        return;
    }
    aud_logger *logger = NULL;
    aud_event_loop *loop = NULL;
    int last = 0;
    pthread_mutex_lock(&g_env_lock);
    /* After two opens the count is 2: the first close leaves 1 and frees nothing, the second
       reaches 0 and takes the parts. A close while the count is 0 has no effect. */
    if (env == &g_shared && g_shared.ref_count > 0 && --g_shared.ref_count == 0) {
        if (g_shared.flags & AUD_ENV_FLAG_OWN_LOGGER)
            logger = g_shared.logger;
        if (g_shared.flags & AUD_ENV_FLAG_OWN_EVENT_LOOP)
            loop = g_shared.event_loop;
        /* Detached under the lock and freed after it, so an open that follows at once builds its
           own parts and cannot pick up the ones being freed. */
        g_shared.logger = NULL;
        g_shared.event_loop = NULL;
        g_shared.flags &= ~(uint32_t)(AUD_ENV_FLAG_OWN_LOGGER | AUD_ENV_FLAG_OWN_EVENT_LOOP);
        last = 1;
        /* Shut down before the lock goes, so that an open racing in behind
           starts the platform again after this shut-down, not before it. */
        (void)aud_platform_shutdown();
    }
    pthread_mutex_unlock(&g_env_lock);
    if (last) {
        loop_free(loop);
        aud_logger_free(logger);
    }
}

/* The old logger is freed only after the new one is in place, and pointers fetched earlier with
   aud_env_get_logger are then no longer valid. Passing the owned logger back frees nothing and
   hands its ownership to the caller. */
aud_error aud_env_set_logger(aud_env *env, aud_logger *logger)
{
    if (!env || !logger)
        return AUD_ERR_INVALIDPARAMETER;
    aud_logger *old = NULL;
    int shared = !(env->flags & AUD_ENV_FLAG_PRIVATE);
    if (shared)
        pthread_mutex_lock(&g_env_lock);
    if (env->flags & AUD_ENV_FLAG_OWN_LOGGER)
        old = env->logger;
    env->logger = logger;
    env->flags &= ~(uint32_t)AUD_ENV_FLAG_OWN_LOGGER;
    if (shared)
        pthread_mutex_unlock(&g_env_lock);
    if (old && old != logger)
        aud_logger_free(old);
    return AUD_SUCCESS;
}

/* Unlike the logger, the loop may be null, which leaves the environment without one. */
aud_error aud_env_set_event_loop(aud_env *env, aud_event_loop *loop)
{
    if (!env)
        return AUD_ERR_INVALIDPARAMETER;
    aud_event_loop *old = NULL;
    int shared = !(env->flags & AUD_ENV_FLAG_PRIVATE);
    if (shared)
        pthread_mutex_lock(&g_env_lock);
    if (env->flags & AUD_ENV_FLAG_OWN_EVENT_LOOP)
        old = env->event_loop;
    env->event_loop = loop;
    env->flags &= ~(uint32_t)AUD_ENV_FLAG_OWN_EVENT_LOOP;
    if (shared)
        pthread_mutex_unlock(&g_env_lock);
    if (old && old != loop)
        loop_free(old);
    return AUD_SUCCESS;
}

/* Adds no reference: the result is usable only while some opener still holds one, and it must not
   be closed on the strength of this call. */
aud_env *aud_env_get_shared(void)
{
    pthread_mutex_lock(&g_env_lock);
    aud_env *env = g_shared.ref_count > 0 ? &g_shared : NULL;
    pthread_mutex_unlock(&g_env_lock);
    return env;
}

/* The loop is borrowed and lasts until it is replaced or the environment is closed, if the
   environment owns it. */
aud_event_loop *aud_env_get_event_loop(const aud_env *env)
{
    return env ? env->event_loop : NULL;
}

aud_logger *aud_env_get_logger(const aud_env *env)
{
    return env ? env->logger : NULL;
}
