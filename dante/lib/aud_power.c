/*
 * Turns the computer's suspend and resume events into a state of awake, sleeping or waking, and
 * tells the owner through a callback when that state moves. Events enter through
 * aud_power_state_monitor_power_event; with a wake delay set, a resume starts a one-shot timer on
 * the environment's event loop, and its timeout completes the wake-up. Both paths share the state
 * and the pending timer without a lock, so events, timeouts and freeing belong on the event loop's
 * thread.
 */
#define _GNU_SOURCE
#include "aud_power.h"

#include <stdio.h>
#include <stdlib.h>

#include "aud_event_loop.h"
#include "aud_log.h"

struct aud_power_state_monitor {
    aud_env *env;
    /* Set while a wake delay is running and null otherwise; suspend, timeout and free each give it
       up. */
    aud_timer *wake_timer;
    aud_power_state_fn callback;
    void *context;
    aud_utime wake_delay;
    aud_power_state state;
};

aud_error aud_power_state_monitor_new(aud_env *env, const aud_utime *wake_delay, aud_power_state_monitor **out)
{
    if (!env || !out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = NULL;
    if (!aud_env_get_event_loop(env))
        return AUD_ERR_INVALIDDATA;
    aud_power_state_monitor *m = calloc(1, sizeof *m);
    if (!m)
        return AUD_ERR_NOMEMORY;
    m->env = env;
    if (wake_delay) {
        m->wake_delay = *wake_delay;
        aud_utime_normalise(&m->wake_delay);
        /* A negative delay counts as none, so the resume is reported at once. */
        if (m->wake_delay.tv_sec < 0)
            m->wake_delay.tv_sec = m->wake_delay.tv_usec = 0;
    }
    m->state = AUD_POWER_STATE_AWAKE;
    *out = m;
    return AUD_SUCCESS;
}

void aud_power_state_monitor_free(aud_power_state_monitor *m)
{
    if (!m)
        return;
    /* The timer carries m as its user data, so it must go before the memory it points to. */
    if (m->wake_timer)
        aud_timer_delete(m->wake_timer);
    free(m);
}

void aud_power_state_monitor_set_callback(aud_power_state_monitor *m, aud_power_state_fn callback)
{
    if (m)
        m->callback = callback;
}

void aud_power_state_monitor_set_user_data(aud_power_state_monitor *m, void *context)
{
    if (m)
        m->context = context;
}

void *aud_power_state_monitor_get_user_data(const aud_power_state_monitor *m)
{
    return m ? m->context : NULL;
}

aud_power_state aud_power_state_monitor_get_state(const aud_power_state_monitor *m)
{
    return m ? m->state : AUD_POWER_STATE_AWAKE;
}

/* Callers store the new state first, because the callback gets just the monitor and has to read
   the state from it. */
static void changed(aud_power_state_monitor *m)
{
    if (m->callback)
        m->callback(m);
}

void aud_power_state_monitor_power_event(aud_power_state_monitor *m, unsigned event)
{
    if (!m)
        return;
    aud_logger *logger = aud_env_get_logger(m->env);
    aud_log(logger, AUD_LOG_NOTICE, "%s(%p,%u): starting (state=%d)\n", __func__, (void *)m, event, (int)m->state);
    if (event == AUD_POWER_EVENT_SUSPEND) {
        if (m->state != AUD_POWER_STATE_SLEEPING) {
            /* A new sleep during the wake delay cancels the timer; left running, it would report
               awake while the computer sleeps. */
            if (m->wake_timer) {
                aud_timer_delete(m->wake_timer);
                m->wake_timer = NULL;
            }
            m->state = AUD_POWER_STATE_SLEEPING;
            changed(m);
        }
    } else if (event == AUD_POWER_EVENT_RESUME_SUSPEND || event == AUD_POWER_EVENT_RESUME_AUTOMATIC) {
        /* Both resume events arrive after one sleep: only the first counts. */
        if (m->state == AUD_POWER_STATE_SLEEPING) {
            if ((m->wake_delay.tv_sec == 0 && m->wake_delay.tv_usec == 0) || m->wake_timer) {
                m->state = AUD_POWER_STATE_AWAKE;
            } else {
                aud_error err = aud_timer_new_scheduled(aud_env_get_event_loop(m->env),
                                                        aud_power_state_monitor_wake_delay_timeout, NULL,
                                                        &m->wake_delay, m, &m->wake_timer);
                /* Without a timer nothing would end the waking state, so the monitor goes straight
                   to awake. */
                if (err != AUD_SUCCESS) {
                    aud_log(logger, AUD_LOG_ERROR, "%s: error starting wake delay: %u)\n", __func__, (unsigned)err);
                    m->wake_timer = NULL;
                    m->state = AUD_POWER_STATE_AWAKE;
                } else {
                    m->state = AUD_POWER_STATE_WAKING;
                }
            }
            changed(m);
        }
    }
    aud_log(logger, AUD_LOG_NOTICE, "%s(%p,%u): finished\n", __func__, (void *)m, event);
}

void aud_power_state_monitor_wake_delay_timeout(int flag, aud_timer *timer)
{
    if (flag != 0 || !timer)
        return;
    aud_power_state_monitor *m = aud_timer_get_user_data(timer);
    /* A timer that is not the monitor's current one must not end a later delay. */
    if (!m || m->wake_timer != timer)
        return;
    fprintf(stderr, "%s: wakeup delay complete\n", __func__);
    /* A one-shot timer is freed by the loop once it has fired. */
    m->wake_timer = NULL;
    m->state = AUD_POWER_STATE_AWAKE;
    changed(m);
}
