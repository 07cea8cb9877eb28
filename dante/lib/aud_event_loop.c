/* The library event loop. Deadlines are 64-bit monotonic microseconds. */
#define _GNU_SOURCE
#include "aud_event_loop.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Runs timers, deferred calls, socket handlers and one-shot wake handlers on the thread that calls
   it, one pass per call to aud_event_loop_run. A pass fires the due timers, runs the deferred
   calls, works out how long it may sleep, polls the sockets for that time and ends with the wake
   handlers. While the running flag is set, deletions and changes asked for by callbacks are mostly
   recorded as states and applied by a later sweep, so that a list being walked keeps its entries.
   Nothing here takes a lock, so a loop and its objects must be used by one thread at a time.
   Callers give absolute times on the wall clock; they are converted to the loop's clock on the way
   in and back on the way out. */
#define US_PER_S 1000000LL
#define DEFAULT_WAIT_US (60 * US_PER_S)
#define WAKE_INITIAL 16

/* What is to happen to a timer, kept apart from which list holds it. Only T_SCHEDULED timers are
   fired; the other states tell settle_timers whether to free, detach or re-sort the timer. */
enum timer_state {
	T_SCHEDULED = 0,
	T_CREATED = 1,
	T_DELETED = 2,
	T_FIRED = 3,
	T_RESCHEDULED = 4,
	T_IDLE = 5
};

/* Names the list that holds a timer. It must match the real list, because unlinking the first or
   last timer also changes that list's head or tail. */
enum timer_place { P_NONE, P_SORTED, P_FIRING, P_PENDING };

struct aud_timer {
	aud_event_loop *loop;
	aud_timer_fn callback;
	void *context;
	int reusable;
	int64_t due;      /* monotonic microseconds */
	/* Zero doubles as the one-shot mark, which is why interval_of refuses a zero interval. */
	int64_t interval; /* microseconds, 0 for a one-shot timer */
	int state;
	int place;
	/* A single pair of links, so a timer can be on one list at a time. */
	aud_timer *prev, *next;
};

typedef struct timer_list {
	aud_timer *head, *tail;
} timer_list;

/* D_ADDED keeps a call made during a pass from running in the first walk that meets it; D_DELETED
   keeps the memory until the sweep in run_deferred. */
enum deferred_state { D_READY = 0, D_ADDED = 1, D_DELETED = 2, D_CALLED = 3 };

struct aud_deferred {
	aud_event_loop *loop;
	aud_deferred_fn callback;
	void *context;
	/* Says whether due holds a time. The due time only shortens the loop's sleep; it does not hold
	   the call back, since run_deferred runs each ready call in every pass. */
	int has_due;
	int64_t due;
	int64_t period;
	int state;
	aud_deferred *next;
};

typedef struct wake_entry {
	aud_wake_fn callback;
	void *context;
} wake_entry;

/* One list per event kind. Handlers beyond the watch limit stay on the list unwatched until
   handler_free makes room. */
typedef struct handler_set {
	aud_socket_handler *head;
	int watched;  /* sockets watched, at most AUD_EVENT_LOOP_SET_MAX */
	int handlers; /* handlers, watched or not */
} handler_set;

struct aud_event_loop {
	/* sorted is ordered by due time, firing holds the batch taken by the current run_timers, and
	   pending collects timers started during a pass while on no list. */
	timer_list sorted, firing, pending;
	aud_deferred *deferred;
	int deferred_running;
	handler_set sets[AUD_EVENT_SET_COUNT];
	int sockets_running;
	/* Two arrays that swap roles: handlers are added to wake[wake_current] while run_wake works
	   through the other. */
	wake_entry *wake[2];
	size_t wake_size[2];
	int wake_current;
	int running;
	aud_event_loop_clock clock;
	int custom_clock;
	/* Read only while a custom clock is set; with the system clock, wall time comes from
	   CLOCK_REALTIME. */
	int64_t (*wall_us)(void *context);
	void *wall_context;
};

/* ---- clock ---- */

static int64_t system_now_us(void *context)
{
	(void)context;
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (int64_t)ts.tv_sec * US_PER_S + ts.tv_nsec / 1000;
}

static int system_wait(void *context, struct pollfd *fds, size_t n, int64_t timeout_us)
{
	(void)context;
	/* The end is fixed once, so that repeated polls after signals do not lengthen the total wait.
	   A negative time-out counts as zero. */
	const int64_t end = system_now_us(NULL) + (timeout_us < 0 ? 0 : timeout_us);
	for (;;) {
		int64_t left = end - system_now_us(NULL);
		if (left < 0)
			left = 0;
		/* Rounded up, since rounding down would turn the last part of a millisecond into a busy
		   loop of zero waits: 1500 us left gives 2 ms, and 1 us gives 1 ms. A wait above INT_MAX
		   ms is served in several rounds. */
		int64_t ms = (left + 999) / 1000;
		int rc = poll(fds, (nfds_t)n, ms > INT_MAX ? INT_MAX : (int)ms);
		if (rc > 0 || (rc < 0 && errno != EINTR))
			return rc;
		/* Woken early by a signal or by the millisecond rounding of poll: the
		 * wait is over only when its time is. */
		if (system_now_us(NULL) >= end)
			return 0;
	}
}

static int64_t loop_now(const aud_event_loop *loop)
{
	return loop->clock.now_us(loop->clock.context);
}

/* The wall clock that callers' absolute times are given on. */
static int64_t wall_now(const aud_event_loop *loop)
{
	/* With a custom clock but no wall function, both scales are the same, so callers' absolute
	   times are read directly as loop times. */
	if (loop->custom_clock)
		return loop->wall_us ? loop->wall_us(loop->wall_context) : loop_now(loop);
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	return (int64_t)ts.tv_sec * US_PER_S + ts.tv_nsec / 1000;
}

static int64_t utime_us(const aud_utime *t)
{
	/* The cast comes before the multiplication because 3000 s is already 3,000,000,000 us, more
	   than 32 bits signed can hold. A tv_usec of a million or more simply carries into the sum. */
	return (int64_t)t->tv_sec * US_PER_S + t->tv_usec;
}

static aud_utime us_utime(int64_t us)
{
	aud_utime t;
	/* C division rounds towards zero, so a negative time needs a borrow to keep tv_usec within 0
	   to 999999: -1 us gives s = 0 and r = -1, which becomes -1 s and 999999 us. */
	int64_t s = us / US_PER_S, r = us % US_PER_S;
	if (r < 0) {
		r += US_PER_S;
		s -= 1;
	}
	/* Seconds that do not fit the 32-bit field are held at its limit instead of wrapping. */
	if (s > INT32_MAX)
		s = INT32_MAX;
	if (s < INT32_MIN)
		s = INT32_MIN;
	t.tv_sec = (int32_t)s;
	t.tv_usec = (int32_t)r;
	return t;
}

/* Carries the distance from the present over to the loop's clock: with wall time 100 s, loop time
   5 s and a target of 102 s, the result is 7 s. The conversion is done once, so setting the wall
   clock later does not move a stored due time. */
static int64_t wall_to_mono(const aud_event_loop *loop, const aud_utime *wall)
{
	return loop_now(loop) + (utime_us(wall) - wall_now(loop));
}

/* Uses the offset between the clocks at the time of the call, so a due time read back can differ
   from the one given if the wall clock was set in between. */
static aud_utime mono_to_wall(const aud_event_loop *loop, int64_t mono)
{
	return us_utime(wall_now(loop) + (mono - loop_now(loop)));
}

/* ---- timer lists ---- */

static void list_remove(timer_list *l, aud_timer *t)
{
	/* The caller must pass the list that really holds the timer; with no neighbour on one side,
	   that list's head or tail is what gets changed. */
	if (t->prev)
		t->prev->next = t->next;
	else
		l->head = t->next;
	if (t->next)
		t->next->prev = t->prev;
	else
		l->tail = t->prev;
	t->prev = t->next = NULL;
}

static void list_append(timer_list *l, aud_timer *t)
{
	t->next = NULL;
	t->prev = l->tail;
	if (l->tail)
		l->tail->next = t;
	else
		l->head = t;
	l->tail = t;
}

static timer_list *place_list(aud_event_loop *loop, int place)
{
	switch (place) {
	case P_SORTED:
		return &loop->sorted;
	case P_FIRING:
		return &loop->firing;
	case P_PENDING:
		return &loop->pending;
	default:
		return NULL;
	}
}

/* Harmless on a timer that is on no list, so callers need not check first. */
static void timer_unlink(aud_timer *t)
{
	timer_list *l = place_list(t->loop, t->place);
	if (l)
		list_remove(l, t);
	t->place = P_NONE;
}

/* After every timer due at the same time or earlier: equal due times fire in
 * the order they were scheduled. */
static void insert_sorted(aud_event_loop *loop, aud_timer *t)
{
	timer_list *l = &loop->sorted;
	/* Searches from the tail: putting a new 20 into 10, 20, 20, 30 stops at the second 20 and
	   links in behind it. A null result means the timer is earlier than all others, or the list is
	   empty. */
	aud_timer *after = l->tail;
	while (after && after->due > t->due)
		after = after->prev;
	if (!after) {
		t->prev = NULL;
		t->next = l->head;
		if (l->head)
			l->head->prev = t;
		else
			l->tail = t;
		l->head = t;
	} else {
		t->prev = after;
		t->next = after->next;
		if (after->next)
			after->next->prev = t;
		else
			l->tail = t;
		after->next = t;
	}
	t->place = P_SORTED;
	t->state = T_SCHEDULED;
}

/* Puts a timer whose due time was just set into the schedule, or, during a
 * pass, where the end of the pass will find it. */
static void timer_schedule(aud_timer *t)
{
	aud_event_loop *loop = t->loop;
	/* Outside a pass no walk can be disturbed, so the timer moves to its sorted position at once. */
	if (!loop->running) {
		timer_unlink(t);
		insert_sorted(loop, t);
		return;
	}
	if (t->place == P_NONE) {
		list_append(&loop->pending, t);
		t->place = P_PENDING;
		t->state = T_RESCHEDULED;
	} else if (t->place != P_PENDING) {
		/* A timer already on the sorted or firing list is only marked. Moving it here could break
		   the walk in run_timers; settle_timers reads the new due time and re-sorts it. */
		t->state = T_RESCHEDULED;
	} else if (t->state != T_CREATED) {
		t->state = T_RESCHEDULED;
	}
}

static void timer_free(aud_timer *t)
{
	timer_unlink(t);
	free(t);
}

/* Gives the end of a pass's changes to the timer lists. */
static void settle_timers(aud_event_loop *loop)
{
	aud_timer *t, *next;
	/* Deleted and cancelled timers leave first. A cancelled one is only detached, because its
	   owner still holds it and may start it again. */
	for (t = loop->sorted.head; t; t = next) {
		next = t->next;
		if (t->state == T_DELETED) {
			timer_free(t);
		} else if (t->state == T_IDLE) {
			timer_unlink(t);
		}
	}
	/* Rescheduled timers of the sorted list move after the loop above so
	 * that they are not met twice. */
	timer_list moved = { NULL, NULL };
	for (t = loop->sorted.head; t; t = next) {
		next = t->next;
		if (t->state == T_RESCHEDULED) {
			/* place still says P_SORTED while the timer is on the local list; it is reset when the
			   timer is taken off below. */
			list_remove(&loop->sorted, t);
			list_append(&moved, t);
		}
	}
	/* This order also decides the firing order among equal due times, since insert_sorted puts
	   each timer behind its equals. */
	timer_list *order[3] = { &loop->firing, &moved, &loop->pending };
	for (int i = 0; i < 3; i++) {
		while ((t = order[i]->head) != NULL) {
			list_remove(order[i], t);
			t->place = P_NONE;
			/* Freeing is possible only here, after the firing walk, so a timer deleted from its
			   own callback stays valid until that callback has returned. */
			if (t->state == T_DELETED)
				free(t);
			else if (t->state == T_IDLE)
				;
			else
				insert_sorted(loop, t);
		}
	}
}

/* Fires the batch that is due at now, then settles the lists. A timer that a callback restarts
   with no delay is not added to the batch, so it cannot keep the pass from ending. */
static void run_timers(aud_event_loop *loop, int64_t now, aud_event_loop_stats *stats)
{
	/* The due timers leave the sorted list first, so that whatever the
	 * callbacks do to the lists cannot disturb the walk. */
	while (loop->sorted.head && loop->sorted.head->due <= now) {
		aud_timer *t = loop->sorted.head;
		list_remove(&loop->sorted, t);
		list_append(&loop->firing, t);
		t->place = P_FIRING;
	}
	for (aud_timer *t = loop->firing.head; t; t = t->next) {
		/* An earlier callback of the same batch may have deleted, cancelled or restarted this
		   timer; it must not fire then. */
		if (t->state != T_SCHEDULED)
			continue;
		if (t->interval == 0) {
			/* The state is set before the call so that the callback can override it: a reusable
			   timer can be started again from its own callback, while a plain one-shot refuses
			   with AUD_ERR_INVALIDSTATE. */
			t->state = t->reusable ? T_IDLE : T_DELETED;
			t->callback(0, t);
		} else {
			t->state = T_FIRED;
			t->callback(0, t);
			/* If the state is unchanged, the callback left the timer alone and the next due time
			   counts from this pass, not from the missed time. With an interval of 100 ms, due at
			   1000 ms and run at 1250 ms, it is next due at 1350 ms; missed periods are dropped. */
			if (t->state == T_FIRED)
				t->due = now + t->interval;
		}
		if (stats) {
			stats->timer_callbacks++;
			stats->callbacks++;
		}
	}
	settle_timers(loop);
}

/* ---- deferred calls ---- */

static void run_deferred(aud_event_loop *loop, aud_event_loop_stats *stats)
{
	loop->deferred_running = 1;
	for (aud_deferred *d = loop->deferred; d; d = d->next) {
		if (d->state != D_READY)
			continue;
		/* Marked and cleared before the call, so that a delete or a new delay made by the callback
		   itself is kept. */
		d->state = D_CALLED;
		d->has_due = 0;
		d->callback(0, d);
		if (stats) {
			stats->deferred_calls++;
			stats->callbacks++;
		}
	}
	loop->deferred_running = 0;
	aud_deferred **pp = &loop->deferred;
	while (*pp) {
		aud_deferred *d = *pp;
		/* Memory is released only after the walk, since a callback may delete its own call or one
		   further along. The remaining calls, including those just added, become ready for the
		   next pass. */
		if (d->state == D_DELETED) {
			*pp = d->next;
			free(d);
		} else {
			d->state = D_READY;
			pp = &d->next;
		}
	}
}

/* ---- sockets ---- */

static aud_socket_handler *find_handler(aud_event_loop *loop, aud_socket s, int set)
{
	/* Also returns handlers marked as removed (state 2); callers must check the state themselves. */
	for (aud_socket_handler *h = loop->sets[set].head; h; h = h->next)
		if (h->socket == s)
			return h;
	return NULL;
}

/* Unlinks and frees a handler at once, so it may run only when no walk depends on this handler:
   outside a pass, or in the closing sweep of run_sockets. */
static void handler_free(aud_event_loop *loop, aud_socket_handler *h)
{
	handler_set *hs = &loop->sets[h->set];
	aud_socket_handler **pp = &hs->head;
	while (*pp && *pp != h)
		pp = &(*pp)->next;
	if (*pp)
		*pp = h->next;
	if (h->watched)
		hs->watched--;
	hs->handlers--;
	free(h);
	/* A freed place lets a handler that found no room be watched now. */
	for (aud_socket_handler *o = hs->head; o && hs->watched < AUD_EVENT_LOOP_SET_MAX; o = o->next) {
		if (!o->watched && o->state != 2) {
			o->watched = 1;
			hs->watched++;
		}
	}
}

/* Indexed by set number, so the order must match the set constants and aud_event_loop_set_name. */
static const short set_events[AUD_EVENT_SET_COUNT] = { POLLIN, POLLOUT, POLLPRI };

/* Waits until wake at the latest, calls the handlers of ready sockets, then applies removals. Each
   watched handler has its own pollfd, so a socket in two sets is polled through two entries. */
static aud_error run_sockets(aud_event_loop *loop, int64_t now, int64_t wake, aud_event_loop_stats *stats)
{
	size_t total = 0;
	for (int s = 0; s < AUD_EVENT_SET_COUNT; s++)
		total += (size_t)loop->sets[s].watched;

	/* A wake time already past gives a zero wait, which still polls the sockets once. */
	int64_t wait_us = wake > now ? wake - now : 0;
	if (stats && (stats->flags & AUD_EVENT_STATS_WAIT_TIMES))
		stats->before_wait = mono_to_wall(loop, loop_now(loop));

	aud_error result = AUD_SUCCESS;
	if (total == 0) {
		/* With nothing to watch, the wait is a plain sleep until the next deadline. */
		if (wait_us > 0)
			loop->clock.wait(loop->clock.context, NULL, 0, wait_us);
	} else {
		struct pollfd *fds = calloc(total, sizeof *fds);
		if (!fds)
			return AUD_ERR_NOMEMORY;
		size_t n = 0;
		for (int s = 0; s < AUD_EVENT_SET_COUNT; s++) {
			for (aud_socket_handler *h = loop->sets[s].head; h; h = h->next) {
				/* Reset on each round, so that an unwatched handler cannot pick up a result
				   through an old index. */
				h->poll_index = -1;
				if (h->watched && n < total) {
					h->poll_index = (int)n;
					fds[n].fd = h->socket;
					fds[n].events = set_events[s];
					n++;
				}
			}
		}
		int rc = loop->clock.wait(loop->clock.context, fds, n, wait_us);
		if (rc < 0) {
			/* The cause is taken from errno, so a custom wait function must set it when it returns
			   a negative value. */
			result = aud_error_from_system(errno);
		} else if (rc > 0) {
			loop->sockets_running = 1;
			for (int s = 0; s < AUD_EVENT_SET_COUNT; s++) {
				for (aud_socket_handler *h = loop->sets[s].head; h; h = h->next) {
					/* Skips handlers added (state 1) or removed (state 2) by earlier callbacks of
					   this walk; the results in fds were not gathered for them. */
					if (h->state != 0 || h->poll_index < 0 || (size_t)h->poll_index >= n)
						continue;
					short ev = fds[h->poll_index].revents;
					/* poll reports POLLERR and POLLHUP even when they were not asked for; they
					   count as readiness for the read set only. */
					short want = set_events[s] | (s == AUD_EVENT_SET_READ ? (POLLERR | POLLHUP) : 0);
					if (!(ev & want))
						continue;
					h->callback(0, h->socket, s, h->context);
					if (stats) {
						stats->socket_callbacks[s]++;
						stats->callbacks++;
					}
				}
			}
			loop->sockets_running = 0;
		}
		free(fds);
	}
	if (stats && (stats->flags & AUD_EVENT_STATS_WAIT_TIMES))
		stats->after_wait = mono_to_wall(loop, loop_now(loop));

	for (int s = 0; s < AUD_EVENT_SET_COUNT; s++) {
		aud_socket_handler *h = loop->sets[s].head, *next;
		for (; h; h = next) {
			/* Taken before handler_free releases the current entry. Handlers added during the
			   callbacks become active here for the next round. */
			next = h->next;
			if (h->state == 2)
				handler_free(loop, h);
			else
				h->state = 0;
		}
	}
	return result;
}

/* Adds, replaces or removes the handler of one socket and set. AUD_EVENT_ADD_HANDLER insists that
   none is present, AUD_EVENT_CHANGE_HANDLER that one is, and the remaining mode accepts both. A
   null callback means removal, which that remaining mode treats as success even when there is
   nothing to remove. */
aud_error aud_event_loop_set_socket_handler(aud_event_loop *loop, aud_socket s, int set,
                                            aud_socket_handler_fn callback, void *context, int mode)
{
	if (!loop || set < 0 || set >= AUD_EVENT_SET_COUNT || s == AUD_SOCKET_INVALID || mode < 0 || mode > 2)
		return AUD_ERR_INVALIDPARAMETER;
	aud_socket_handler *h = find_handler(loop, s, set);
	/* A handler removed in this pass counts as absent but can come back. */
	int present = h && h->state != 2;
	if (!callback) {
		if (mode == AUD_EVENT_ADD_HANDLER)
			return AUD_ERR_INVALIDPARAMETER;
		if (!present)
			return mode == AUD_EVENT_CHANGE_HANDLER ? AUD_ERR_NOTFOUND : AUD_SUCCESS;
		/* Inside a pass run_sockets may be walking this list, so the handler is only marked and
		   its closing sweep frees it. */
		if (loop->running)
			h->state = 2;
		else
			handler_free(loop, h);
		return AUD_SUCCESS;
	}
	if (present && mode == AUD_EVENT_ADD_HANDLER)
		return AUD_ERR_ALREADY;
	if (!present && mode == AUD_EVENT_CHANGE_HANDLER)
		return AUD_ERR_NOTFOUND;
	if (h) {
		/* Reviving a removed handler while socket callbacks run gives state 1, so the new callback
		   is not called for an event polled on behalf of the old one. */
		if (h->state == 2)
			h->state = loop->sockets_running ? 1 : 0;
		h->callback = callback;
		h->context = context;
		return AUD_SUCCESS;
	}
	h = calloc(1, sizeof *h);
	if (!h)
		return AUD_ERR_NOMEMORY;
	h->socket = s;
	h->set = set;
	h->callback = callback;
	h->context = context;
	h->state = loop->sockets_running ? 1 : 0;
	h->poll_index = -1;
	handler_set *hs = &loop->sets[set];
	/* Above the limit the handler is still accepted, but it gets no events until a watched one of
	   the same set is freed. */
	if (hs->watched < AUD_EVENT_LOOP_SET_MAX) {
		h->watched = 1;
		hs->watched++;
	}
	hs->handlers++;
	aud_socket_handler **pp = &hs->head;
	while (*pp)
		pp = &(*pp)->next;
	*pp = h;
	return AUD_SUCCESS;
}

aud_error aud_event_loop_add_socket(aud_event_loop *loop, aud_socket s, int set,
                                    aud_socket_handler_fn callback, void *context)
{
	return aud_event_loop_set_socket_handler(loop, s, set, callback, context, AUD_EVENT_ADD_HANDLER);
}

aud_error aud_event_loop_remove_socket(aud_event_loop *loop, aud_socket s, int set)
{
	return aud_event_loop_set_socket_handler(loop, s, set, NULL, NULL, AUD_EVENT_CHANGE_HANDLER);
}

aud_socket_handler *aud_event_loop_find_socket_handler(aud_event_loop *loop, aud_socket s, int set)
{
	if (!loop || set < 0 || set >= AUD_EVENT_SET_COUNT)
		return NULL;
	aud_socket_handler *h = find_handler(loop, s, set);
	return (h && h->state != 2) ? h : NULL;
}

const char *aud_event_loop_set_name(int set)
{
	switch (set) {
	case 0:
		return "READ";
	case 1:
		return "WRITE";
	case 2:
		return "EXCEPTION";
	default:
		return "???";
	}
}

/* ---- wake handlers ---- */

uint32_t aud_wake_id_make(uint32_t index, int second_array)
{
	/* The low 31 bits hold index + 1 and the top bit the array, so 0 is not a valid id: index 4
	   gives 5 in the first array and 0x80000005 in the second. */
	return ((index + 1) & 0x7FFFFFFFu) | (second_array ? 0x80000000u : 0);
}

uint32_t aud_wake_id_index(uint32_t id)
{
	return (id & 0x7FFFFFFFu) - 1;
}

/* Looks only at the array that takes new handlers, which is the one the next run_wake will work
   through. */
static int wake_waiting(const aud_event_loop *loop)
{
	const int c = loop->wake_current;
	for (size_t i = 0; i < loop->wake_size[c]; i++)
		if (loop->wake[c][i].callback)
			return 1;
	return 0;
}

/* Registers a callback for one call at the end of a pass. The first free slot is used, so slots
   and their ids are used again once cleared. */
aud_error aud_event_loop_add_wake_handler(aud_event_loop *loop, uint32_t *id, aud_wake_fn callback, void *context)
{
	if (!loop || !callback)
		return AUD_ERR_INVALIDPARAMETER;
	const int c = loop->wake_current;
	if (!loop->wake[c])
		return AUD_ERR_NOTINITIALISED;
	size_t i = 0;
	while (i < loop->wake_size[c] && loop->wake[c][i].callback)
		i++;
	if (i == loop->wake_size[c]) {
		size_t size = loop->wake_size[c] * 2;
		/* Keeps index + 1 within the 31 bits of an id. Doubling from 16, the largest size that
		   passes is 0x40000000. */
		if (size > 0x7FFFFFFEu)
			return AUD_ERR_NOMEMORY;
		wake_entry *grown = realloc(loop->wake[c], size * sizeof *grown);
		if (!grown)
			return AUD_ERR_NOMEMORY;
		/* realloc leaves the new half undefined, and a slot counts as free only when its callback
		   is null. */
		memset(grown + loop->wake_size[c], 0, (size - loop->wake_size[c]) * sizeof *grown);
		loop->wake[c] = grown;
		loop->wake_size[c] = size;
	}
	loop->wake[c][i].callback = callback;
	loop->wake[c][i].context = context;
	if (id)
		*id = aud_wake_id_make((uint32_t)i, c);
	return AUD_SUCCESS;
}

aud_error aud_event_loop_remove_wake_handler(aud_event_loop *loop, uint32_t id, aud_wake_fn callback, void *context)
{
	if (!loop)
		return AUD_ERR_INVALIDPARAMETER;
	const int c = (id & 0x80000000u) ? 1 : 0;
	const uint32_t i = aud_wake_id_index(id);
	if ((id & 0x7FFFFFFFu) == 0 || !loop->wake[c] || i >= loop->wake_size[c])
		return AUD_ERR_NOTFOUND;
	wake_entry *e = &loop->wake[c][i];
	/* A slot may have been given to another handler since the id was issued; comparing callback
	   and context keeps an old id from removing a different registration. */
	if (!e->callback || e->callback != callback || e->context != context)
		return AUD_ERR_NOTFOUND;
	e->callback = NULL;
	e->context = NULL;
	return AUD_SUCCESS;
}

/* Calls and clears each handler of the current array after switching additions to the other one.
   flag is 0 at the end of a pass and 1 when the loop is being freed. */
static void run_wake(aud_event_loop *loop, int flag, aud_event_loop_stats *stats)
{
	const int prev = loop->wake_current;
	loop->wake_current = !prev;
	/* The array may not move while its entries run: new handlers go to the
	 * other one, and this one only has entries cleared. */
	for (size_t i = 0; i < loop->wake_size[prev]; i++) {
		/* Copied and cleared before the call, so each registration runs once. Reading the slot
		   only at its turn also means that a handler removed by an earlier one is skipped. */
		wake_entry e = loop->wake[prev][i];
		if (!e.callback)
			continue;
		loop->wake[prev][i].callback = NULL;
		loop->wake[prev][i].context = NULL;
		e.callback(flag, loop, aud_wake_id_make((uint32_t)i, prev), e.context);
		if (stats) {
			stats->wake_handlers++;
			stats->callbacks++;
		}
	}
}

/* ---- the loop ---- */

aud_error aud_event_loop_new(aud_event_loop **out)
{
	if (!out)
		return AUD_ERR_INVALIDPARAMETER;
	aud_event_loop *loop = calloc(1, sizeof *loop);
	if (!loop)
		return AUD_ERR_NOMEMORY;
	for (int i = 0; i < 2; i++) {
		loop->wake[i] = calloc(WAKE_INITIAL, sizeof(wake_entry));
		loop->wake_size[i] = WAKE_INITIAL;
		if (!loop->wake[i]) {
			/* The loop was zeroed by calloc, so an array not yet allocated is null and free
			   ignores it. */
			free(loop->wake[0]);
			free(loop->wake[1]);
			free(loop);
			return AUD_ERR_NOMEMORY;
		}
	}
	aud_event_loop_set_clock(loop, NULL);
	*out = loop;
	return AUD_SUCCESS;
}

/* The structure is copied, but its context must stay valid as long as the clock is in use. A null
   clock, or one lacking either function, selects the system clock. Due times already stored are
   not converted, so set the clock before starting timers. */
aud_error aud_event_loop_set_clock(aud_event_loop *loop, const aud_event_loop_clock *clock)
{
	if (!loop)
		return AUD_ERR_INVALIDPARAMETER;
	if (loop->running)
		return AUD_ERR_INVALIDSTATE;
	if (clock && clock->now_us && clock->wait) {
		loop->clock = *clock;
		loop->custom_clock = 1;
	} else {
		loop->clock.now_us = system_now_us;
		loop->clock.wait = system_wait;
		loop->clock.context = NULL;
		loop->custom_clock = 0;
	}
	return AUD_SUCCESS;
}

aud_error aud_event_loop_set_wall_clock(aud_event_loop *loop, int64_t (*wall_us)(void *context), void *context)
{
	if (!loop)
		return AUD_ERR_INVALIDPARAMETER;
	if (loop->running)
		return AUD_ERR_INVALIDSTATE;
	loop->wall_us = wall_us;
	loop->wall_context = context;
	return AUD_SUCCESS;
}

/* Frees the loop with all its timers, deferred calls and socket handlers, so callers' pointers to
   them end here too. Refused during a pass, which would go on using the freed loop. */
aud_error aud_event_loop_free(aud_event_loop *loop)
{
	if (!loop)
		return AUD_ERR_INVALIDPARAMETER;
	if (loop->running)
		return AUD_ERR_INVALIDSTATE;
	loop->running = 1; /* the wake handlers below may not start a pass */
	timer_list *lists[3] = { &loop->sorted, &loop->firing, &loop->pending };
	for (int i = 0; i < 3; i++) {
		aud_timer *t;
		while ((t = lists[i]->head) != NULL) {
			list_remove(lists[i], t);
			free(t);
		}
	}
	while (loop->deferred) {
		aud_deferred *d = loop->deferred;
		loop->deferred = d->next;
		free(d);
	}
	for (int s = 0; s < AUD_EVENT_SET_COUNT; s++) {
		while (loop->sets[s].head) {
			aud_socket_handler *h = loop->sets[s].head;
			loop->sets[s].head = h->next;
			free(h);
		}
	}
	/* The first run covers the handlers already registered, the second those they add meanwhile.
	   Timers, deferred calls and sockets are gone by now, so a handler called with flag 1 must not
	   use its old pointers to them. */
	run_wake(loop, 1, NULL);
	run_wake(loop, 1, NULL);
	free(loop->wake[0]);
	free(loop->wake[1]);
	free(loop);
	return AUD_SUCCESS;
}

/* Finds the earliest of the wait limit, the first timer and the deferred due times. At 1000 ms
   with a 60 s limit, a timer due at 1250 ms and a new 100 ms period, the result is 1100 ms. */
static int64_t next_wake(aud_event_loop *loop, int64_t now, int64_t max_wait)
{
	int64_t wake = now + max_wait;
	if (loop->sorted.head && loop->sorted.head->due < wake)
		wake = loop->sorted.head->due;
	for (aud_deferred *d = loop->deferred; d; d = d->next) {
		if (d->state == D_DELETED)
			continue;
		/* A period is armed here, after run_deferred cleared the old due time, so it counts from
		   the start of the current pass. An explicit due time set by the callback takes
		   precedence. */
		if (!d->has_due && d->period > 0) {
			d->due = now + d->period;
			d->has_due = 1;
		}
		if (d->has_due && d->due < wake)
			wake = d->due;
	}
	/* Waiting wake handlers cancel the sleep; the sockets are still polled, then run_wake calls
	   the handlers. */
	if (wake_waiting(loop))
		wake = now;
	return wake;
}

/* Runs one pass and returns; callers repeat it. Without max_wait the sleep is limited to 60 s, and
   a zero max_wait polls without blocking. A call from inside a callback is refused with
   AUD_ERR_INVALIDSTATE. */
aud_error aud_event_loop_run(aud_event_loop *loop, const aud_utime *max_wait, aud_event_loop_stats *stats)
{
	if (!loop)
		return AUD_ERR_INVALIDPARAMETER;
	int64_t max_us = DEFAULT_WAIT_US;
	if (max_wait) {
		max_us = utime_us(max_wait);
		if (max_wait->tv_sec < 0 || max_us < 0)
			return AUD_ERR_INVALIDPARAMETER;
	}
	if (loop->running)
		return AUD_ERR_INVALIDSTATE;
	if (stats) {
		/* flags is an input as well as part of the result, so it is saved across the clearing. */
		uint32_t flags = stats->flags;
		memset(stats, 0, sizeof *stats);
		stats->flags = (flags & 1) ? flags : 2;
	}
	const int64_t now = loop_now(loop);
	if (stats)
		stats->start = mono_to_wall(loop, now);
	loop->running = 1;

	run_timers(loop, now, stats);
	run_deferred(loop, stats);
	const int64_t wake = next_wake(loop, now, max_us);
	if (stats)
		stats->next_wake = mono_to_wall(loop, wake);
	/* The clock is read again so that time spent in the callbacks is taken off the sleep: with
	   wake at 1100 ms and callbacks lasting until 1030 ms, 70 ms remain. A failed wait does not
	   keep the wake handlers from running. */
	aud_error result = run_sockets(loop, loop_now(loop), wake, stats);
	run_wake(loop, 0, stats);

	loop->running = 0;
	return result;
}

/* Serves only sockets that are ready now; timers, deferred calls and wake handlers wait for a full
   pass. */
aud_error aud_event_loop_poll_sockets(aud_event_loop *loop, aud_event_loop_stats *stats)
{
	if (!loop)
		return AUD_ERR_INVALIDPARAMETER;
	if (loop->running)
		return AUD_ERR_INVALIDSTATE;
	if (stats) {
		uint32_t flags = stats->flags;
		memset(stats, 0, sizeof *stats);
		stats->flags = (flags & 1) ? flags : 2;
	}
	loop->running = 1;
	const int64_t now = loop_now(loop);
	aud_error result = run_sockets(loop, now, now, stats);
	loop->running = 0;
	return result;
}

/* ---- deferred calls ---- */

aud_error aud_event_loop_add_deferred(aud_event_loop *loop, aud_deferred_fn callback, void *context,
                                      aud_deferred **call)
{
	if (!loop || !callback || !call)
		return AUD_ERR_INVALIDPARAMETER;
	aud_deferred *d = calloc(1, sizeof *d);
	if (!d)
		return AUD_ERR_NOMEMORY;
	d->loop = loop;
	d->callback = callback;
	d->context = context;
	d->state = loop->running ? D_ADDED : D_READY;
	/* Appended at the end, so calls run in the order they were added. */
	aud_deferred **pp = &loop->deferred;
	while (*pp)
		pp = &(*pp)->next;
	*pp = d;
	*call = d;
	return AUD_SUCCESS;
}

aud_error aud_deferred_delete(aud_deferred *d)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	aud_event_loop *loop = d->loop;
	/* The entry may be the one now running or lie ahead in a walk, so it stays linked until the
	   next sweep of run_deferred. */
	if (loop->running) {
		d->state = D_DELETED;
		return AUD_SUCCESS;
	}
	aud_deferred **pp = &loop->deferred;
	while (*pp && *pp != d)
		pp = &(*pp)->next;
	if (*pp)
		*pp = d->next;
	free(d);
	return AUD_SUCCESS;
}

/* Makes the loop wake after the delay. It holds for one round, because run_deferred clears the due
   time on each call; null clears it at once. */
aud_error aud_deferred_set_delay(aud_deferred *d, const aud_utime *delay)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	if (!delay) {
		d->has_due = 0;
		return AUD_SUCCESS;
	}
	int64_t us = utime_us(delay);
	if (delay->tv_sec < 0 || us < 0)
		return AUD_ERR_INVALIDPARAMETER;
	d->due = loop_now(d->loop) + us;
	d->has_due = 1;
	return AUD_SUCCESS;
}

/* Takes effect through next_wake, which arms it only when no due time is set. Null or zero turns
   it off, and an invalid period also turns off the previous one before the error is returned. */
aud_error aud_deferred_set_period(aud_deferred *d, const aud_utime *period)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	if (!period) {
		d->period = 0;
		return AUD_SUCCESS;
	}
	int64_t us = utime_us(period);
	if (period->tv_sec < 0 || us < 0) {
		d->period = 0;
		return AUD_ERR_INVALIDPARAMETER;
	}
	d->period = us;
	return AUD_SUCCESS;
}

aud_error aud_deferred_set_due(aud_deferred *d, const aud_utime *due)
{
	if (!d)
		return AUD_ERR_INVALIDPARAMETER;
	/* A time of zero means no due time, the same as null. */
	if (!due || (due->tv_sec == 0 && due->tv_usec == 0)) {
		d->has_due = 0;
		return AUD_SUCCESS;
	}
	d->due = wall_to_mono(d->loop, due);
	d->has_due = 1;
	return AUD_SUCCESS;
}

int aud_deferred_get_due(const aud_deferred *d, aud_utime *due)
{
	if (!d || !d->has_due)
		return 0;
	if (due)
		*due = mono_to_wall(d->loop, d->due);
	return 1;
}

void aud_deferred_set_user_data(aud_deferred *d, void *context)
{
	if (d)
		d->context = context;
}

void *aud_deferred_get_user_data(const aud_deferred *d)
{
	return d ? d->context : NULL;
}

/* ---- timers ---- */

static aud_error timer_alloc(aud_event_loop *loop, aud_timer_fn callback, void *context, aud_timer **out)
{
	if (!loop || !callback || !out)
		return AUD_ERR_INVALIDPARAMETER;
	aud_timer *t = calloc(1, sizeof *t);
	if (!t)
		return AUD_ERR_NOMEMORY;
	t->loop = loop;
	t->callback = callback;
	t->context = context;
	/* Idle and on no list: a new timer does nothing until timer_schedule is called for it. */
	t->state = T_IDLE;
	t->place = P_NONE;
	*out = t;
	return AUD_SUCCESS;
}

/* Due time of "at when plus delay, or now plus delay"; 0 when both are missing
 * or the delay is negative. */
static int due_of(const aud_event_loop *loop, const aud_utime *when, const aud_utime *delay, int64_t *due)
{
	if (!when && !delay)
		return 0;
	int64_t d = 0;
	if (delay) {
		d = utime_us(delay);
		/* The seconds are checked on their own because a large tv_usec can hide a negative value:
		   -1 s and 2,000,000 us add up to a positive second but are still refused. */
		if (delay->tv_sec < 0 || d < 0)
			return 0;
	}
	*due = (when ? wall_to_mono(loop, when) : loop_now(loop)) + d;
	return 1;
}

static int interval_of(const aud_utime *interval, int64_t *us)
{
	if (!interval)
		return 0;
	*us = utime_us(interval);
	return interval->tv_sec >= 0 && *us > 0;
}

/* Creates an idle timer that survives its firings; the owner starts it with one of the start
   functions and must delete it in the end. */
aud_error aud_timer_new(aud_event_loop *loop, aud_timer_fn callback, void *context, aud_timer **timer)
{
	aud_error r = timer_alloc(loop, callback, context, timer);
	if (r == AUD_SUCCESS)
		(*timer)->reusable = 1;
	return r;
}

/* The loop frees this timer after its single callback, so the pointer must not be used after that,
   and aud_timer_delete is only for stopping it earlier. */
aud_error aud_timer_new_scheduled(aud_event_loop *loop, aud_timer_fn callback, const aud_utime *when,
                                  const aud_utime *delay, void *context, aud_timer **timer)
{
	int64_t due;
	if (!loop || !callback || !timer || !due_of(loop, when, delay, &due))
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = timer_alloc(loop, callback, context, timer);
	if (r != AUD_SUCCESS)
		return r;
	(*timer)->due = due;
	if (loop->running)
		(*timer)->state = T_CREATED;
	timer_schedule(*timer);
	return AUD_SUCCESS;
}

aud_error aud_timer_new_interval(aud_event_loop *loop, aud_timer_fn callback, const aud_utime *start,
                                 const aud_utime *interval, void *context, aud_timer **timer)
{
	int64_t iv;
	if (!loop || !callback || !timer || !interval_of(interval, &iv))
		return AUD_ERR_INVALIDPARAMETER;
	aud_error r = timer_alloc(loop, callback, context, timer);
	if (r != AUD_SUCCESS)
		return r;
	aud_timer *t = *timer;
	t->interval = iv;
	/* Without a start time the first firing comes one full interval from now, not at once. */
	t->due = start ? wall_to_mono(loop, start) : loop_now(loop) + iv;
	if (loop->running)
		t->state = T_CREATED;
	timer_schedule(t);
	return AUD_SUCCESS;
}

aud_error aud_timer_start_at(aud_timer *t, const aud_utime *when, const aud_utime *delay)
{
	int64_t due;
	if (!t || !due_of(t->loop, when, delay, &due))
		return AUD_ERR_INVALIDPARAMETER;
	/* A one-shot timer that was not made reusable is gone once it fired. */
	if (t->state == T_DELETED)
		return AUD_ERR_INVALIDSTATE;
	/* Turns a former interval timer back into a one-shot. */
	t->interval = 0;
	t->due = due;
	timer_schedule(t);
	return AUD_SUCCESS;
}

aud_error aud_timer_start_interval(aud_timer *t, const aud_utime *start, const aud_utime *interval)
{
	int64_t iv;
	if (!t || !interval_of(interval, &iv))
		return AUD_ERR_INVALIDPARAMETER;
	if (t->state == T_DELETED)
		return AUD_ERR_INVALIDSTATE;
	t->interval = iv;
	t->due = start ? wall_to_mono(t->loop, start) : loop_now(t->loop) + iv;
	timer_schedule(t);
	return AUD_SUCCESS;
}

/* Stops a reusable timer but keeps it for a later start. During a pass it stays on its list as
   T_IDLE, which run_timers skips and settle_timers detaches. */
aud_error aud_timer_cancel(aud_timer *t)
{
	if (!t || !t->reusable)
		return AUD_ERR_INVALIDPARAMETER;
	if (t->state == T_DELETED)
		return AUD_ERR_INVALIDSTATE;
	t->state = T_IDLE;
	if (!t->loop->running)
		timer_unlink(t);
	return AUD_SUCCESS;
}

aud_error aud_timer_delete(aud_timer *t)
{
	if (!t)
		return AUD_ERR_INVALIDPARAMETER;
	/* A timer on a list may be part of a walk, so it is only marked during a pass. One on no list
	   cannot be reached by the loop and is freed at once, even inside a pass. */
	if (t->loop->running && t->place != P_NONE) {
		t->state = T_DELETED;
		return AUD_SUCCESS;
	}
	timer_free(t);
	return AUD_SUCCESS;
}

/* Inside an interval timer's callback this still gives the time that has just come due, because
   run_timers moves it on only after the callback returns. */
int aud_timer_get_due_time(const aud_timer *t, aud_utime *due)
{
	if (!t || t->state == T_IDLE || t->state == T_DELETED)
		return 0;
	if (due)
		*due = mono_to_wall(t->loop, t->due);
	return 1;
}

/* Answers for reusable timers only; others give 0 even while they wait. T_FIRED counts because an
   interval timer goes back into the schedule after its callback. */
int aud_timer_is_scheduled(const aud_timer *t)
{
	return t && t->reusable
	    && (t->state == T_SCHEDULED || t->state == T_FIRED || t->state == T_RESCHEDULED);
}

/* Cancelling leaves the interval in place, so a cancelled interval timer still gives 1 until
   aud_timer_start_at clears it. */
int aud_timer_is_interval(const aud_timer *t)
{
	return t && t->interval != 0;
}

int aud_timer_is_reusable(const aud_timer *t)
{
	return t && t->reusable;
}

void *aud_timer_get_user_data(const aud_timer *t)
{
	return t ? t->context : NULL;
}

void aud_timer_set_user_data(aud_timer *t, void *context)
{
	if (t)
		t->context = context;
}

void aud_timer_set_name(aud_timer *t, const char *function, const char *purpose)
{
	(void)t;
	(void)function;
	(void)purpose;
}

/* Calls the callback directly without touching state or due time, so a scheduled firing still
   takes place. The callback may delete the timer, so it must not be used after the call. */
aud_error aud_timer_fire(aud_timer *t)
{
	if (!t || !t->callback)
		return AUD_ERR_INVALIDPARAMETER;
	t->callback(0, t);
	return AUD_SUCCESS;
}
