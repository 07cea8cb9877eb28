/* The audio-network library's event loop: socket handlers, timers, deferred
 * calls and wake handlers, run one pass at a time by the loop's owner.
 *
 * Times handed in and out are aud_utime records; inside, every deadline is
 * kept as 64-bit microseconds of a monotonic clock, so that a step of the
 * wall clock neither stalls nor fires the timers, and 2038 passes unnoticed.
 * Absolute times given by callers are wall-clock times and are turned into
 * the monotonic scale when they arrive. */
#ifndef AUD_EVENT_LOOP_H
#define AUD_EVENT_LOOP_H

#include <poll.h>
#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"
#include "aud_time.h"
#include "aud_socket.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct aud_event_loop aud_event_loop;
typedef struct aud_timer aud_timer;
typedef struct aud_deferred aud_deferred;

/* flag is 0 for a normal call, 1 when the loop is being freed. */
typedef void (*aud_timer_fn)(int flag, aud_timer *timer);
typedef void (*aud_deferred_fn)(int flag, aud_deferred *call);
typedef void (*aud_socket_handler_fn)(int flag, aud_socket s, int set, void *context);
typedef void (*aud_wake_fn)(int flag, aud_event_loop *loop, uint32_t id, void *context);

enum { AUD_EVENT_SET_READ = 0, AUD_EVENT_SET_WRITE = 1, AUD_EVENT_SET_EXCEPTION = 2, AUD_EVENT_SET_COUNT = 3 };

/* The most sockets one set watches; handlers beyond it are kept unwatched. */
#define AUD_EVENT_LOOP_SET_MAX 1024

typedef struct aud_socket_handler {
	aud_socket socket;
	int set;
	aud_socket_handler_fn callback;
	void *context;
	int state;   /* 0 active, 1 added during a pass, 2 removed during a pass */
	int watched; /* in the set's watched sockets */
	int poll_index;
	struct aud_socket_handler *next;
} aud_socket_handler;

enum { AUD_EVENT_SET_HANDLER = 0, AUD_EVENT_CHANGE_HANDLER = 1, AUD_EVENT_ADD_HANDLER = 2 };

/* Statistics of one pass. */
enum { AUD_EVENT_STATS_WAIT_TIMES = 0x4 };
typedef struct aud_event_loop_stats {
	uint32_t flags;
	uint32_t callbacks;
	uint32_t timer_callbacks;
	uint32_t deferred_calls;
	uint32_t socket_callbacks[AUD_EVENT_SET_COUNT];
	uint32_t wake_handlers;
	aud_utime start;
	aud_utime next_wake;
	aud_utime before_wait;
	aud_utime after_wait;
} aud_event_loop_stats;

/* The clock and the wait of a loop. now_us reads a monotonic clock in
 * microseconds; wait polls fds (n may be 0: then it only sleeps) for at most
 * timeout_us and returns what poll() returns. Tests put a clock of their own
 * here; absolute times of callers are then read on that clock too, unless a
 * wall clock is set as well. */
typedef struct aud_event_loop_clock {
	int64_t (*now_us)(void *context);
	int (*wait)(void *context, struct pollfd *fds, size_t n, int64_t timeout_us);
	void *context;
} aud_event_loop_clock;

aud_error aud_event_loop_new(aud_event_loop **loop);
aud_error aud_event_loop_free(aud_event_loop *loop);
/* A null clock restores the system's. */
aud_error aud_event_loop_set_clock(aud_event_loop *loop, const aud_event_loop_clock *clock);
/* With a clock of the caller's: the wall clock (microseconds since 1970)
 * that callers' absolute times are on; null reads them on the clock itself. */
aud_error aud_event_loop_set_wall_clock(aud_event_loop *loop, int64_t (*wall_us)(void *context), void *context);
aud_error aud_event_loop_run(aud_event_loop *loop, const aud_utime *max_wait, aud_event_loop_stats *stats);
aud_error aud_event_loop_poll_sockets(aud_event_loop *loop, aud_event_loop_stats *stats);

aud_error aud_event_loop_set_socket_handler(aud_event_loop *loop, aud_socket s, int set,
                                            aud_socket_handler_fn callback, void *context, int mode);
aud_error aud_event_loop_add_socket(aud_event_loop *loop, aud_socket s, int set,
                                    aud_socket_handler_fn callback, void *context);
aud_error aud_event_loop_remove_socket(aud_event_loop *loop, aud_socket s, int set);
aud_socket_handler *aud_event_loop_find_socket_handler(aud_event_loop *loop, aud_socket s, int set);
const char *aud_event_loop_set_name(int set);

aud_error aud_event_loop_add_deferred(aud_event_loop *loop, aud_deferred_fn callback, void *context,
                                      aud_deferred **call);
aud_error aud_deferred_delete(aud_deferred *call);
aud_error aud_deferred_set_delay(aud_deferred *call, const aud_utime *delay);
aud_error aud_deferred_set_period(aud_deferred *call, const aud_utime *period);
/* Due times are wall-clock; a null due clears it. get gives 0 when none. */
aud_error aud_deferred_set_due(aud_deferred *call, const aud_utime *due);
int aud_deferred_get_due(const aud_deferred *call, aud_utime *due);
void aud_deferred_set_user_data(aud_deferred *call, void *context);
void *aud_deferred_get_user_data(const aud_deferred *call);

uint32_t aud_wake_id_make(uint32_t index, int second_array);
uint32_t aud_wake_id_index(uint32_t id);
aud_error aud_event_loop_add_wake_handler(aud_event_loop *loop, uint32_t *id, aud_wake_fn callback, void *context);
aud_error aud_event_loop_remove_wake_handler(aud_event_loop *loop, uint32_t id, aud_wake_fn callback, void *context);

aud_error aud_timer_new(aud_event_loop *loop, aud_timer_fn callback, void *context, aud_timer **timer);
aud_error aud_timer_new_scheduled(aud_event_loop *loop, aud_timer_fn callback, const aud_utime *when,
                                  const aud_utime *delay, void *context, aud_timer **timer);
aud_error aud_timer_new_interval(aud_event_loop *loop, aud_timer_fn callback, const aud_utime *start,
                                 const aud_utime *interval, void *context, aud_timer **timer);
aud_error aud_timer_start_at(aud_timer *timer, const aud_utime *when, const aud_utime *delay);
aud_error aud_timer_start_interval(aud_timer *timer, const aud_utime *start, const aud_utime *interval);
aud_error aud_timer_cancel(aud_timer *timer);
aud_error aud_timer_delete(aud_timer *timer);
/* 1 with the wall-clock due time when the timer is scheduled, else 0. */
int aud_timer_get_due_time(const aud_timer *timer, aud_utime *due);
int aud_timer_is_scheduled(const aud_timer *timer);
int aud_timer_is_interval(const aud_timer *timer);
int aud_timer_is_reusable(const aud_timer *timer);
void *aud_timer_get_user_data(const aud_timer *timer);
void aud_timer_set_user_data(aud_timer *timer, void *context);
void aud_timer_set_name(aud_timer *timer, const char *function, const char *purpose);
aud_error aud_timer_fire(aud_timer *timer);

#ifdef __cplusplus
}
#endif

#endif /* AUD_EVENT_LOOP_H */
