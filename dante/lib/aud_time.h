/* Time values, clocks and sleeps of the audio-network library. */
#ifndef AUD_TIME_H
#define AUD_TIME_H

#include <stdint.h>
#include <time.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Wall-clock time since 1970 or a duration: seconds and microseconds
   0..999999 (nanoseconds for the *_ns helpers). Callers keep these fields;
   deadlines inside the library are kept as aud_mtime instead, so that they
   neither overflow in 2038 nor move when the system clock is set. */
typedef struct aud_utime {
    int32_t tv_sec;
    int32_t tv_usec;
} aud_utime;

/* A point on the monotonic clock: 64-bit seconds and microseconds
   0..999999. Only differences between two of them mean anything. */
typedef struct aud_mtime {
    int64_t sec;
    int32_t usec;
} aud_mtime;

/* Room that aud_ctime needs: 24 characters, a newline and a NUL. */
#define AUD_CTIME_SIZE 26

/* Carries microseconds of a million or more into the seconds (and borrows
   for negative microseconds). */
void aud_utime_normalise(aud_utime *t);
/* <0, 0, >0 as a is before, equal to or after b (both normalised). */
int aud_utime_compare(const aud_utime *a, const aud_utime *b);
/* a + b, normalised; the seconds saturate at the int32 range. */
void aud_utime_add(aud_utime *out, const aud_utime *a, const aud_utime *b);
/* a - b, normalised; the seconds saturate at the int32 range. */
void aud_utime_sub(aud_utime *out, const aud_utime *a, const aud_utime *b);

/* Wall clock (CLOCK_REALTIME). 3 for a null argument. */
aud_error aud_time_now(aud_utime *now);
/* The same with nanoseconds in the second field. */
aud_error aud_time_now_ns(aud_utime *now);
/* {ms / 1000 seconds, (ms mod 1000) * 1000000 nanoseconds} */
aud_utime aud_time_from_ms(uint32_t ms);
/* C time in seconds. */
time_t aud_time(void);

/* Monotonic clock (CLOCK_MONOTONIC). 3 for a null argument. */
aud_error aud_mtime_now(aud_mtime *now);
/* t + d, with d a duration (normalised first; negative durations subtract). */
void aud_mtime_add(aud_mtime *out, const aud_mtime *t, const aud_utime *d);
/* <0, 0, >0 as a is before, equal to or after b. */
int aud_mtime_compare(const aud_mtime *a, const aud_mtime *b);
/* later - earlier as a duration, 0 when later is not after earlier; a
   difference beyond the int32 seconds range saturates. */
aud_utime aud_mtime_until(const aud_mtime *earlier, const aud_mtime *later);
/* Turns an absolute wall-clock time into the monotonic point that lies as far
   from now, so that a caller's absolute deadline can be kept monotonically. */
aud_error aud_mtime_from_wall(aud_mtime *out, const aud_utime *wall);
/* The inverse: the wall-clock time at which a monotonic point falls. */
aud_error aud_mtime_to_wall(aud_utime *out, const aud_mtime *t);

/* Sleeps seconds * 1000 + (microseconds + 999) / 1000 milliseconds on the
   monotonic clock. 3 for a null argument or a negative field; 7 when a
   signal ends the sleep early. */
aud_error aud_sleep(const aud_utime *duration);
/* The same with nanoseconds: (nanoseconds + 999999) / 1000000 ms. */
aud_error aud_sleep_ns(const aud_utime *duration);
/* Whole seconds; 3 when negative, 7 when a signal ends it early. */
aud_error aud_sleep_seconds(int32_t seconds);
/* Milliseconds, resumed after signals; always 0. */
aud_error aud_sleep_ms(uint32_t ms);
/* Gives up the rest of the time slice; always 0. */
aud_error aud_yield(void);

/* The C library's ctime form of a wall-clock time ("Wed Jan  2 02:03:55
   1980\n") in local time, written into buf (AUD_CTIME_SIZE bytes), or of now
   when t is null. A year that does not fit in four digits gives an empty
   text. Returns buf. */
char *aud_ctime(const aud_utime *t, char buf[AUD_CTIME_SIZE]);

#ifdef __cplusplus
}
#endif

#endif
