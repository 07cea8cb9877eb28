/*
 * Reads the wall and monotonic clocks, calculates with times held as seconds plus a fraction,
 * converts between the two clocks, sleeps and formats dates. Sums and differences are formed in 64
 * bits, brought into range by carry and only then narrowed. The fraction of an aud_utime is
 * microseconds for the arithmetic, but nanoseconds for aud_time_now_ns, aud_time_from_ms and
 * aud_sleep_ns. The type does not show which, so callers must keep the two kinds apart.
 */
#define _GNU_SOURCE
#include "aud_time.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#define USEC_PER_SEC 1000000
#define NSEC_PER_SEC 1000000000

/* Seconds beyond 32 bits stick at the nearest limit instead of wrapping to the opposite sign. */
static int32_t clamp_sec(int64_t s)
{
    if (s > INT32_MAX)
        return INT32_MAX;
    if (s < INT32_MIN)
        return INT32_MIN;
    return (int32_t)s;
}

/* Seconds and a sub-second part of any sign to seconds and 0..unit-1. */
static void carry(int64_t *sec, int64_t *sub, int64_t unit)
{
    int64_t q = *sub / unit;
    int64_t r = *sub % unit;
    /* C division truncates toward zero, so a negative remainder borrows one second: 0 s and -1 us
       become -1 s and 999999 us. */
    if (r < 0) {
        r += unit;
        --q;
    }
    *sec += q;
    *sub = r;
}

void aud_utime_normalise(aud_utime *t)
{
    if (!t)
        return;
    int64_t s = t->tv_sec, us = t->tv_usec;
    carry(&s, &us, USEC_PER_SEC);
    t->tv_sec = clamp_sec(s);
    t->tv_usec = (int32_t)us;
}

/* Expects normalised values, because seconds decide first: {0, 1500000} would rank below {1, 0}. */
int aud_utime_compare(const aud_utime *a, const aud_utime *b)
{
    if (a->tv_sec != b->tv_sec)
        return a->tv_sec < b->tv_sec ? -1 : 1;
    if (a->tv_usec != b->tv_usec)
        return a->tv_usec < b->tv_usec ? -1 : 1;
    return 0;
}

/* Both inputs are read into locals before out is written, so out may be the same record as a or b. */
void aud_utime_add(aud_utime *out, const aud_utime *a, const aud_utime *b)
{
    int64_t s = (int64_t)a->tv_sec + b->tv_sec;
    int64_t us = (int64_t)a->tv_usec + b->tv_usec;
    carry(&s, &us, USEC_PER_SEC);
    out->tv_sec = clamp_sec(s);
    out->tv_usec = (int32_t)us;
}

/* A negative result keeps a positive fraction: {1, 200000} minus {2, 500000} gives {-2, 700000},
   which means -1.3 s. */
void aud_utime_sub(aud_utime *out, const aud_utime *a, const aud_utime *b)
{
    int64_t s = (int64_t)a->tv_sec - b->tv_sec;
    int64_t us = (int64_t)a->tv_usec - b->tv_usec;
    carry(&s, &us, USEC_PER_SEC);
    out->tv_sec = clamp_sec(s);
    out->tv_usec = (int32_t)us;
}

aud_error aud_time_now(aud_utime *now)
{
    if (!now)
        return AUD_ERR_INVALIDPARAMETER;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    now->tv_sec = (int32_t)ts.tv_sec;
    now->tv_usec = (int32_t)(ts.tv_nsec / 1000);
    return AUD_SUCCESS;
}

aud_error aud_time_now_ns(aud_utime *now)
{
    if (!now)
        return AUD_ERR_INVALIDPARAMETER;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    now->tv_sec = (int32_t)ts.tv_sec;
    now->tv_usec = (int32_t)ts.tv_nsec;
    return AUD_SUCCESS;
}

/* The fraction is in nanoseconds: 1500 ms gives {1, 500000000}. Pass it to aud_sleep_ns, not
   aud_sleep, which would take the fraction for 500 seconds. */
aud_utime aud_time_from_ms(uint32_t ms)
{
    aud_utime t = {(int32_t)(ms / 1000), (int32_t)((ms % 1000) * 1000000u)};
    return t;
}

time_t aud_time(void)
{
    return time(NULL);
}

aud_error aud_mtime_now(aud_mtime *now)
{
    if (!now)
        return AUD_ERR_INVALIDPARAMETER;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    now->sec = (int64_t)ts.tv_sec;
    now->usec = (int32_t)(ts.tv_nsec / 1000);
    return AUD_SUCCESS;
}

/* The 64-bit seconds need no clamping here, unlike in aud_utime_add. */
void aud_mtime_add(aud_mtime *out, const aud_mtime *t, const aud_utime *d)
{
    int64_t s = t->sec + (int64_t)d->tv_sec;
    int64_t us = (int64_t)t->usec + d->tv_usec;
    carry(&s, &us, USEC_PER_SEC);
    out->sec = s;
    out->usec = (int32_t)us;
}

int aud_mtime_compare(const aud_mtime *a, const aud_mtime *b)
{
    if (a->sec != b->sec)
        return a->sec < b->sec ? -1 : 1;
    if (a->usec != b->usec)
        return a->usec < b->usec ? -1 : 1;
    return 0;
}

/* Gives the time left until later, or zero when that moment is reached or past, so the result is
   never negative. From {5, 900000} to {7, 100000} the raw difference 2 s and -800000 us carries to
   {1, 200000}. */
aud_utime aud_mtime_until(const aud_mtime *earlier, const aud_mtime *later)
{
    aud_utime d = {0, 0};
    if (aud_mtime_compare(later, earlier) <= 0)
        return d;
    int64_t s = later->sec - earlier->sec;
    int64_t us = (int64_t)later->usec - earlier->usec;
    carry(&s, &us, USEC_PER_SEC);
    /* A span too long for 32-bit seconds becomes the largest normalised value, fraction included. */
    if (s > INT32_MAX) {
        d.tv_sec = INT32_MAX;
        d.tv_usec = USEC_PER_SEC - 1;
    } else {
        d.tv_sec = (int32_t)s;
        d.tv_usec = (int32_t)us;
    }
    return d;
}

/* Measures how far wall lies from the present and applies that distance to the monotonic clock: a
   wall time 3 s ahead becomes monotonic now plus 3 s. Later steps of the system clock do not move
   the result. */
aud_error aud_mtime_from_wall(aud_mtime *out, const aud_utime *wall)
{
    if (!out || !wall)
        return AUD_ERR_INVALIDPARAMETER;
    /* The clocks are read back to back because any delay between the readings adds to the error of
       the conversion. */
    struct timespec rt, mt;
    clock_gettime(CLOCK_REALTIME, &rt);
    clock_gettime(CLOCK_MONOTONIC, &mt);
    /* Offset of the wall time from now, in 64-bit microseconds. */
    int64_t off = ((int64_t)wall->tv_sec - (int64_t)rt.tv_sec) * USEC_PER_SEC
                  + (int64_t)wall->tv_usec - (int64_t)(rt.tv_nsec / 1000);
    int64_t s = (int64_t)mt.tv_sec;
    int64_t us = (int64_t)(mt.tv_nsec / 1000) + off;
    carry(&s, &us, USEC_PER_SEC);
    out->sec = s;
    out->usec = (int32_t)us;
    return AUD_SUCCESS;
}

/* The reverse of aud_mtime_from_wall, using the clock offset at the moment of the call. The
   seconds are clamped, as the wall record holds only 32 bits. */
aud_error aud_mtime_to_wall(aud_utime *out, const aud_mtime *t)
{
    if (!out || !t)
        return AUD_ERR_INVALIDPARAMETER;
    struct timespec rt, mt;
    clock_gettime(CLOCK_REALTIME, &rt);
    clock_gettime(CLOCK_MONOTONIC, &mt);
    int64_t s = (int64_t)rt.tv_sec + (t->sec - (int64_t)mt.tv_sec);
    int64_t us = (int64_t)(rt.tv_nsec / 1000) + (int64_t)t->usec - (int64_t)(mt.tv_nsec / 1000);
    carry(&s, &us, USEC_PER_SEC);
    out->tv_sec = clamp_sec(s);
    out->tv_usec = (int32_t)us;
    return AUD_SUCCESS;
}

/* Sleeps ms milliseconds on the monotonic clock. With resume set, a signal
   only shortens the remaining time; otherwise it ends the sleep with 7. */
static aud_error sleep_ms64(int64_t ms, int resume)
{
    /* The deadline is absolute, so going round the loop after a signal does not lengthen the
       sleep. ms must not be negative; the callers see to that. */
    struct timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    due.tv_sec += (time_t)(ms / 1000);
    due.tv_nsec += (long)(ms % 1000) * 1000000L;
    /* Both parts are below one second, so a single carry is enough. */
    if (due.tv_nsec >= NSEC_PER_SEC) {
        due.tv_nsec -= NSEC_PER_SEC;
        ++due.tv_sec;
    }
    for (;;) {
        int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL);
        if (rc == 0)
            return AUD_SUCCESS;
        /* clock_nanosleep returns the error number itself and does not set errno. */
        if (rc != EINTR)
            return aud_error_from_system(rc);
        if (!resume)
            return AUD_ERR_INTERRUPTED;
    }
}

/* Rounds up to whole milliseconds so that the sleep is not shorter than asked: 1500 us becomes 2
   ms. A signal ends it early with AUD_ERR_INTERRUPTED. */
aud_error aud_sleep(const aud_utime *duration)
{
    if (!duration || duration->tv_sec < 0 || duration->tv_usec < 0)
        return AUD_ERR_INVALIDPARAMETER;
    return sleep_ms64((int64_t)duration->tv_sec * 1000 + ((int64_t)duration->tv_usec + 999) / 1000, 0);
}

/* Same as aud_sleep with the fraction in nanoseconds; even 1 ns rounds up to 1 ms. */
aud_error aud_sleep_ns(const aud_utime *duration)
{
    if (!duration || duration->tv_sec < 0 || duration->tv_usec < 0)
        return AUD_ERR_INVALIDPARAMETER;
    return sleep_ms64((int64_t)duration->tv_sec * 1000 + ((int64_t)duration->tv_usec + 999999) / 1000000, 0);
}

aud_error aud_sleep_seconds(int32_t seconds)
{
    if (seconds < 0)
        return AUD_ERR_INVALIDPARAMETER;
    return sleep_ms64((int64_t)seconds * 1000, 0);
}

/* Carries on after signals, unlike the other sleeps here, so callers need no retry loop. */
aud_error aud_sleep_ms(uint32_t ms)
{
    sleep_ms64(ms, 1);
    return AUD_SUCCESS;
}

aud_error aud_yield(void)
{
    sched_yield();
    return AUD_SUCCESS;
}

/* Writes local time with fixed English names whatever the locale; a null t means the present. */
char *aud_ctime(const aud_utime *t, char buf[AUD_CTIME_SIZE])
{
    static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!buf)
        return NULL;
    /* Set first so that the early returns below leave an empty string in buf. */
    buf[0] = '\0';
    time_t secs = t ? (time_t)t->tv_sec : time(NULL);
    struct tm tm;
    if (!localtime_r(&secs, &tm))
        return buf;
    long year = (long)tm.tm_year + 1900;
    /* Guards the two table lookups and holds the year to four digits, which keeps the text at 25
       characters or fewer, newline included. */
    if (tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11 || year < 0 || year > 9999)
        return buf;
    /* The day of the month is padded with a blank, not a zero: day 2 reads
       " 2", as the C library writes it. */
    snprintf(buf, AUD_CTIME_SIZE, "%.3s %.3s %2d %02d:%02d:%02d %ld\n", days[tm.tm_wday],
             months[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, year);
    return buf;
}
