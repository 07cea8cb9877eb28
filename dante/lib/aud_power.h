/* The power-state monitor: follows the computer's sleep and wake-up, and can
   hold back the report of being awake for a while after a resume, so that
   the network has time to come back. It needs an environment with an event
   loop, whose timer runs the wake delay. */
#ifndef AUD_POWER_H
#define AUD_POWER_H

#include "aud_env.h"
#include "aud_time.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct aud_power_state_monitor aud_power_state_monitor;
typedef struct aud_timer aud_timer;

typedef enum aud_power_state {
    AUD_POWER_STATE_AWAKE = 1,
    AUD_POWER_STATE_SLEEPING = 2,
    AUD_POWER_STATE_WAKING = 3 /* resumed, wake delay running */
} aud_power_state;

/* Power events as the system numbers them. */
enum {
    AUD_POWER_EVENT_SUSPEND = 4,
    AUD_POWER_EVENT_RESUME_SUSPEND = 7,
    AUD_POWER_EVENT_RESUME_AUTOMATIC = 18
};

/* Called on every change of state, on the event loop's thread. */
typedef void (*aud_power_state_fn)(aud_power_state_monitor *monitor);

/* 3 for a null environment or out pointer, 4 (INVALIDDATA) when the
   environment has no event loop, 6 when out of memory. A null or zero wake
   delay reports the resume at once. Starts awake. */
aud_error aud_power_state_monitor_new(aud_env *env, const aud_utime *wake_delay,
                                      aud_power_state_monitor **out);
/* Deletes a running wake timer and frees the monitor; null does nothing. */
void aud_power_state_monitor_free(aud_power_state_monitor *monitor);

void aud_power_state_monitor_set_callback(aud_power_state_monitor *monitor, aud_power_state_fn callback);
void aud_power_state_monitor_set_user_data(aud_power_state_monitor *monitor, void *context);
void *aud_power_state_monitor_get_user_data(const aud_power_state_monitor *monitor);
aud_power_state aud_power_state_monitor_get_state(const aud_power_state_monitor *monitor);

/* Hands the monitor one power event of the system (suspend, either resume;
   others change nothing). Linux has no power broadcast to a window: whatever
   follows the system's sleep (the login manager's prepare-for-sleep signal,
   for one) calls this on the event loop's thread. */
void aud_power_state_monitor_power_event(aud_power_state_monitor *monitor, unsigned event);

/* The wake timer's callback. */
void aud_power_state_monitor_wake_delay_timeout(int flag, aud_timer *timer);

#ifdef __cplusplus
}
#endif

#endif
