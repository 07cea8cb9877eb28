/* The library's two loggers: the environment logger (aud_log) with six
   outputs, and the process-wide raw logger (aud_log_raw). */
#ifndef AUD_LOG_H
#define AUD_LOG_H

#include <netinet/in.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "aud_error.h"
#include "aud_time.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define AUD_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define AUD_PRINTF_LIKE(f, a)
#endif

/* Environment logger levels: lower is more severe. */
typedef enum aud_log_level {
    AUD_LOG_NONE = 0,
    AUD_LOG_CRITICAL = 1,
    AUD_LOG_ERROR = 2,
    AUD_LOG_WARNING = 3,
    AUD_LOG_NOTICE = 4,
    AUD_LOG_INFO = 5,
    AUD_LOG_DEBUG = 6,
    AUD_LOG_VERBOSE = 7,
    AUD_LOG_UNDEF = 8
} aud_log_level;

/* The six outputs, in the order they are written. */
typedef enum aud_log_output {
    AUD_LOG_OUTPUT_NETWORK = 0,
    AUD_LOG_OUTPUT_STDOUT = 1,
    AUD_LOG_OUTPUT_STDERR = 2,
    AUD_LOG_OUTPUT_FILE = 3,
    AUD_LOG_OUTPUT_DEBUGGER = 4,
    AUD_LOG_OUTPUT_CALLBACK = 5,
    AUD_LOG_OUTPUT_COUNT = 6
} aud_log_output;

/* Time-stamp bits (the debugger line never carries one). */
enum {
    AUD_LOG_TS_NETWORK = 0x01,
    AUD_LOG_TS_STDOUT = 0x02,
    AUD_LOG_TS_STDERR = 0x04,
    AUD_LOG_TS_FILE = 0x08,
    AUD_LOG_TS_CALLBACK = 0x10,
    AUD_LOG_TS_DEFAULT = 0x0E
};

/* Two network destinations per logger. */
#define AUD_LOG_NET_DESTINATIONS 2
/* Text bytes per network log datagram. */
#define AUD_LOG_NET_DATAGRAM 1458
/* The environment logger's own format buffer. */
#define AUD_LOG_BUFFER_SIZE 16384
/* Longest logger name (without the NUL). */
#define AUD_LOG_NAME_MAX 127
/* The time-stamp text: "Jan  2 02:03:55" and a NUL. */
#define AUD_LOG_TIMESTAMP_SIZE 16

typedef struct aud_logger aud_logger;

/* Called with the time-stamp text (null when the callback output has none),
   the level, the text and its length. */
typedef void (*aud_log_callback)(aud_logger *logger, const char *timestamp,
                                 aud_log_level level, const char *text, size_t len);

/* "Jan  2 02:03:55" of a wall-clock time, or of now when t is null. */
char *aud_log_timestamp(const aud_utime *t, char buf[AUD_LOG_TIMESTAMP_SIZE]);

/* --- environment logger --- */

aud_logger *aud_logger_new(void);
void aud_logger_free(aud_logger *logger);

void aud_log(aud_logger *logger, aud_log_level level, const char *format, ...)
    AUD_PRINTF_LIKE(3, 4);
void aud_log_at(aud_logger *logger, aud_log_level level, const aud_utime *when,
                const char *format, ...) AUD_PRINTF_LIKE(4, 5);
void aud_log_v(aud_logger *logger, aud_log_level level, const char *format, va_list args);
void aud_log_format(aud_logger *logger, aud_log_level level, const aud_utime *when,
                    const char *format, va_list args);
void aud_log_text(aud_logger *logger, aud_log_level level, const char *text);
void aud_log_text_at(aud_logger *logger, aud_log_level level, const aud_utime *when,
                     const char *text);
/* Writes one formatted text of len bytes through every output whose level
   admits it. */
void aud_log_write(aud_logger *logger, aud_log_level level, const aud_utime *when,
                   const char *text, size_t len);

void aud_logger_set_level(aud_logger *logger, aud_log_level level);
aud_error aud_logger_set_output_level(aud_logger *logger, aud_log_output output,
                                      aud_log_level level);
aud_log_level aud_logger_get_output_level(const aud_logger *logger, aud_log_output output);
aud_log_level aud_logger_get_max_level(const aud_logger *logger);
void aud_logger_set_timestamps(aud_logger *logger, int on);
void aud_logger_set_output_timestamp(aud_logger *logger, unsigned bit, int on);
unsigned aud_logger_get_timestamps(const aud_logger *logger);
void aud_logger_set_name(aud_logger *logger, const char *name);
const char *aud_logger_get_name(const aud_logger *logger);
void aud_logger_set_file(aud_logger *logger, FILE *file);
FILE *aud_logger_get_file(const aud_logger *logger);
void aud_logger_set_callback(aud_logger *logger, aud_log_callback callback);
void aud_logger_set_callback_context(aud_logger *logger, void *context);
void *aud_logger_get_callback_context(const aud_logger *logger);

/* A caller's buffer (size must be non-zero, else 3), or with buf null an
   owned one of size bytes (5 while a caller's buffer is in use). */
aud_error aud_logger_set_buffer(aud_logger *logger, char *buf, size_t size);
aud_error aud_logger_set_buffer_size(aud_logger *logger, size_t size);
/* Uses the caller's buffer; a null buffer or size 0 forgets it. */
void aud_logger_use_buffer(aud_logger *logger, char *buf, size_t size);
/* Non-zero while the logger holds a format buffer (the defaults hold none). */
int aud_logger_has_buffer(const aud_logger *logger);

/* Network destinations. The address is the system's IPv4 socket address and
   the interface an interface index (0: the system's choice), so that the
   logger stands below the socket and interface modules, which log through
   it. A null address clears the destination and closes its socket. */
aud_error aud_logger_set_net_address(aud_logger *logger, unsigned dest,
                                     const struct sockaddr_in *addr);
aud_error aud_logger_set_net_interface(aud_logger *logger, unsigned dest, unsigned ifindex);
aud_error aud_logger_net_open(aud_logger *logger, unsigned dest);
void aud_logger_net_close(aud_logger *logger, unsigned dest);
/* The destination's socket, -1 when closed. */
int aud_logger_net_socket(const aud_logger *logger, unsigned dest);

const char *aud_log_level_name(aud_log_level level);
/* A number 0-7 (larger numbers 8), or a level name in any case; else 8. */
aud_log_level aud_log_level_parse(const char *text);

/* --- raw logger --- */

typedef enum aud_log_raw_level {
    AUD_LOG_RAW_NO_ERROR = 0,
    AUD_LOG_RAW_DEBUG = 1,
    AUD_LOG_RAW_INFO = 2,
    AUD_LOG_RAW_NOTICE = 3,
    AUD_LOG_RAW_WARNING = 4,
    AUD_LOG_RAW_ERROR = 5,
    AUD_LOG_RAW_CRITICAL = 6,
    AUD_LOG_RAW_FATAL = 7,
    AUD_LOG_RAW_UNDEFINED = 8
} aud_log_raw_level;

enum {
    AUD_LOG_RAW_FLAG_STDOUT = 0x01,
    AUD_LOG_RAW_FLAG_STDERR = 0x02,
    AUD_LOG_RAW_FLAG_SYSLOG = 0x04,
    AUD_LOG_RAW_FLAG_NETWORK = 0x10,
    AUD_LOG_RAW_FLAG_FILE = 0x20
};

/* Longest network interface name of the raw logger (without the NUL). */
#define AUD_LOG_RAW_IFNAME_MAX 63
/* The raw logger's network line buffer. */
#define AUD_LOG_RAW_NET_BUFFER 4096

/* A growable text buffer's record as the raw logger reads it. */
typedef struct aud_log_text_buffer {
    char *text;
    size_t len;
} aud_log_text_buffer;

void aud_log_raw(aud_log_raw_level level, const char *format, ...) AUD_PRINTF_LIKE(2, 3);
void aud_log_raw_text(aud_log_raw_level level, const char *text);
void aud_log_raw_buffer(aud_log_raw_level level, const aud_log_text_buffer *buffer);

aud_error aud_log_raw_set_flags(unsigned flags);
unsigned aud_log_raw_get_flags(void);
void aud_log_raw_set_level(aud_log_raw_level level);
aud_log_raw_level aud_log_raw_get_level(void);
void aud_log_raw_set_net_level(aud_log_raw_level level);
void aud_log_raw_set_timestamps(int stream_on, int net_on);
/* The threshold below which nothing is written. */
aud_log_raw_level aud_log_raw_get_min_level(void);
void aud_log_raw_set_file(FILE *file);
FILE *aud_log_raw_get_file(void);
FILE *aud_log_raw_get_stream(void);
void aud_log_raw_set_net_address(const struct sockaddr_in *addr);
/* An interface name (copied, at most 63 characters); null clears it. */
void aud_log_raw_set_net_interface(const char *name);
/* A caller's format buffer; null or size 0 forgets it. */
void aud_log_raw_set_buffer(char *buf, size_t size);
/* Back to the built-in defaults (closes the network socket). */
void aud_log_raw_reset(void);

const char *aud_log_raw_level_name(aud_log_raw_level level);
int aud_log_raw_syslog_priority(aud_log_raw_level level);

#ifdef __cplusplus
}
#endif

#endif
