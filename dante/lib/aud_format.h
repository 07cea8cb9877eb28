/* Bounded text formatting of the audio-network library. */
#ifndef AUD_FORMAT_H
#define AUD_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* printf-style formatting that writes at most size - 1 characters and a NUL
   and returns the length the complete output has (so a null buffer with
   size 0 measures), or -1 when a conversion fails. The conversion that
   writes a count back through a pointer (%n) is not one: it is copied as
   text and takes no argument. Besides the C forms it accepts "I64" (as
   "ll"), "I32", "I" (as "z") and "w" (as "l"). */
int aud_vformat(char *buf, size_t size, const char *format, va_list args);
int aud_format_bounded(char *buf, size_t size, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/* Measures, allocates length + 1 bytes and formats into them; the length,
   or -1 when out is null, memory runs out or a conversion fails (*out is
   then null). */
int aud_vasprintf(char **out, const char *format, va_list args);
int aud_asprintf(char **out, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#ifdef __cplusplus
}
#endif

#endif
