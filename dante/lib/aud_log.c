/*
 * Holds two independent loggers: aud_logger objects, and one process-wide raw logger kept in
 * g_raw. In both, a message is first compared with a cached threshold read without the lock, then
 * formatted where needed and handed to the outputs that take its level, under a recursive mutex.
 * The scales run opposite ways: for aud_logger a smaller number is more severe, for the raw logger
 * a larger one. Both send network lines as UDP datagrams, and both report a failed send through
 * themselves while keeping that report off the path that failed.
 */
#define _GNU_SOURCE
#include "aud_log.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "aud_format.h"

/* Room for the debugger line, which Linux has no reader for. */
#define DEBUG_LINE_SIZE 2048
/* Room for the lines that report a failing network destination. */
#define NET_ERROR_LINE_SIZE 512

/* For a ctime text such as "Thu Jan  1 00:00:00 1970" the result is "Jan  1 00:00:00", without
   weekday and year. A text shorter than 19 characters gives an empty stamp. Returns buf. */
char *aud_log_timestamp(const aud_utime *t, char buf[AUD_LOG_TIMESTAMP_SIZE])
{
    char ct[AUD_CTIME_SIZE];
    aud_ctime(t, ct);
    /* Month, day and time: the ctime text from its fifth character on. */
    if (strlen(ct) >= 4 + 15)
        snprintf(buf, AUD_LOG_TIMESTAMP_SIZE, "%15.15s", ct + 4);
    else
        buf[0] = '\0';
    return buf;
}

/* Opens a UDP socket for log datagrams, sending through the interface of
   the given index when one is given. */
static int open_log_socket(unsigned ifindex, aud_error *err)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        *err = aud_error_from_system(errno);
        return -1;
    }
    /* IP_MULTICAST_IF picks the interface for multicast datagrams only; unicast ones follow the
       routing table. Index 0 leaves the choice to the system. */
    if (ifindex != 0) {
        struct ip_mreqn mreq;
        memset(&mreq, 0, sizeof mreq);
        mreq.imr_ifindex = (int)ifindex;
        if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &mreq, sizeof mreq) != 0) {
            *err = aud_error_from_system(errno);
            close(fd);
            return -1;
        }
    }
    *err = AUD_SUCCESS;
    return fd;
}

/* ------------------------------------------------------------------ */
/* Environment logger                                                   */

struct log_net_dest {
    /* A destination is sent to only while it has both an address and an open socket; sock is -1
       when closed. The interface index is kept while the socket is closed and applied when it
       opens. */
    struct sockaddr_in addr;
    int has_addr;
    unsigned ifindex;
    int sock;
};

struct aud_logger {
    /* Recursive: a failing network destination is reported through the same
       logger from inside its write. Clients of one environment log from
       several threads, and the format buffer is shared by all of them. */
    pthread_mutex_t lock;
    char name[AUD_LOG_NAME_MAX + 1];
    int max_level; /* read without the lock on the fast path (atomic) */
    /* The highest level number each output takes. max_level is the largest of these and has to be
       recomputed after a change, or the fast path would drop or admit the wrong messages. */
    int levels[AUD_LOG_OUTPUT_COUNT];
    unsigned ts_bits;
    FILE *file;
    struct log_net_dest net[AUD_LOG_NET_DESTINATIONS];
    aud_log_callback callback;
    void *callback_context;
    char *buf;
    size_t buf_size;
    /* Set while buf belongs to the caller; such a buffer is neither freed nor resized here. */
    int buf_caller;
};

/* Indexed by level number, so the order must follow the enum. aud_log_write also uses the first
   letter of a name as the level mark in network datagrams. */
static const char *const k_level_names[] = {"None", "Critical", "Error", "Warning",
                                            "Notice", "Info", "Debug", "Verbose"};

const char *aud_log_level_name(aud_log_level level)
{
    if ((int)level < 0 || (int)level > AUD_LOG_VERBOSE)
        return "Undef";
    return k_level_names[level];
}

/* Takes a number or a name in any letter case: "3" and "warning" both give level 3. Digits are
   read up to the first other character, so "3x" is 3 too, while "9" is beyond the last level and
   gives AUD_LOG_UNDEF. */
aud_log_level aud_log_level_parse(const char *text)
{
    if (!text)
        return AUD_LOG_UNDEF;
    if (text[0] >= '0' && text[0] <= '9') {
        unsigned long v = strtoul(text, NULL, 10);
        return v <= AUD_LOG_VERBOSE ? (aud_log_level)v : AUD_LOG_UNDEF;
    }
    for (int i = 0; i <= AUD_LOG_VERBOSE; ++i) {
        if (strcasecmp(text, k_level_names[i]) == 0)
            return (aud_log_level)i;
    }
    return AUD_LOG_UNDEF;
}

/* Zeroed memory leaves the maximum level at 0, so a new logger admits nothing until a level is
   set. Returns null when memory runs out. */
aud_logger *aud_logger_new(void)
{
    aud_logger *lg = calloc(1, sizeof *lg);
    if (!lg)
        return NULL;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&lg->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    lg->ts_bits = AUD_LOG_TS_DEFAULT;
    /* 0 is a valid descriptor, so a closed socket has to be marked with -1 explicitly. */
    for (int i = 0; i < AUD_LOG_NET_DESTINATIONS; ++i)
        lg->net[i].sock = -1;
    return lg;
}

/* Closes the network sockets, but leaves the FILE and a caller's buffer to their owner. No other
   thread may still be using the logger, since its mutex is destroyed here. */
void aud_logger_free(aud_logger *lg)
{
    if (!lg)
        return;
    for (int i = 0; i < AUD_LOG_NET_DESTINATIONS; ++i) {
        if (lg->net[i].sock >= 0)
            close(lg->net[i].sock);
    }
    if (!lg->buf_caller)
        free(lg->buf);
    pthread_mutex_destroy(&lg->lock);
    free(lg);
}

/* Relaxed order is enough because the value guards no other data. A thread may see the old maximum
   for a moment after a change; output_takes decides again under the lock. */
static int load_max(const aud_logger *lg)
{
    return __atomic_load_n(&lg->max_level, __ATOMIC_RELAXED);
}

static void recompute_max(aud_logger *lg)
{
    int m = 0;
    for (int i = 0; i < AUD_LOG_OUTPUT_COUNT; ++i)
        if (lg->levels[i] > m)
            m = lg->levels[i];
    __atomic_store_n(&lg->max_level, m, __ATOMIC_RELAXED);
}

/* Whether a message of this level gets past the maximum at all. */
static int admits(const aud_logger *lg, aud_log_level level)
{
    /* Level 0 is refused even when outputs are on, since it means "no logging" and not a message's
       rank. A null logger admits nothing. */
    return lg && (int)level > 0 && (int)level <= load_max(lg);
}

/* With an output at Warning (3), Critical (1), Error (2) and Warning pass, and Notice (4) does
   not. This check is needed besides the maximum, which may come from a different output. */
static int output_takes(const aud_logger *lg, aud_log_output out, aud_log_level level)
{
    return lg->levels[out] != AUD_LOG_NONE && (int)level <= lg->levels[out];
}

static void stdio_write(FILE *stream, const char *ts, aud_log_level level, const char *text, size_t len)
{
    if (ts)
        fprintf(stream, "%s ", ts);
    fprintf(stream, "%s ", aud_log_level_name(level));
    fwrite(text, 1, len, stream);
    /* Ends the line only when the text does not do so itself, so messages with and without a
       newline look the same. */
    if (len == 0 || text[len - 1] != '\n')
        fputc('\n', stream);
    fflush(stream);
}

static void net_send(aud_logger *lg, const char *data, size_t len);

void aud_log_write(aud_logger *lg, aud_log_level level, const aud_utime *when, const char *text, size_t len)
{
    /* The text needs no terminator; len alone bounds it. An empty message is dropped here, before
       any output sees a bare prefix. */
    if (!admits(lg, level) || !text || len == 0)
        return;
    pthread_mutex_lock(&lg->lock);
    /* The stamp is made once, so the outputs show the same time for one message. Each output's own
       bit then decides whether it is passed on. */
    char ts[AUD_LOG_TIMESTAMP_SIZE] = "";
    if (lg->ts_bits)
        aud_log_timestamp(when, ts);
    if (output_takes(lg, AUD_LOG_OUTPUT_STDOUT, level))
        stdio_write(stdout, (lg->ts_bits & AUD_LOG_TS_STDOUT) ? ts : NULL, level, text, len);
    if (output_takes(lg, AUD_LOG_OUTPUT_STDERR, level))
        stdio_write(stderr, (lg->ts_bits & AUD_LOG_TS_STDERR) ? ts : NULL, level, text, len);
    if (lg->file && output_takes(lg, AUD_LOG_OUTPUT_FILE, level))
        stdio_write(lg->file, (lg->ts_bits & AUD_LOG_TS_FILE) ? ts : NULL, level, text, len);
    if (output_takes(lg, AUD_LOG_OUTPUT_NETWORK, level)) {
        /* First datagram: time stamp, blank, level letter, blank, then as
           much text as fits; the rest follows as plain text. */
        char first[AUD_LOG_NET_DATAGRAM];
        size_t n = 0;
        if (lg->ts_bits & AUD_LOG_TS_NETWORK) {
            size_t tl = strlen(ts);
            n = tl < sizeof first ? tl : sizeof first;
            memcpy(first, ts, n);
        }
        /* A stamp of 15 characters and these 3 bytes make an 18-byte header, for example with " E
           " for an error. Without a stamp the datagram begins with the blank. */
        const char head[3] = {' ', aud_log_level_name(level)[0], ' '};
        for (size_t i = 0; i < sizeof head && n < sizeof first; ++i)
            first[n++] = head[i];
        size_t take = len < sizeof first - n ? len : sizeof first - n;
        memcpy(first + n, text, take);
        net_send(lg, first, n + take);
        /* Text beyond the first datagram goes out in full-size pieces with a shorter last one, and
           carries neither stamp nor level mark. A receiver has to join the pieces by order of
           arrival. */
        for (size_t pos = take; pos < len;) {
            size_t chunk = len - pos < AUD_LOG_NET_DATAGRAM ? len - pos : AUD_LOG_NET_DATAGRAM;
            net_send(lg, text + pos, chunk);
            pos += chunk;
        }
    }
    if (output_takes(lg, AUD_LOG_OUTPUT_DEBUGGER, level)) {
        /* Linux has no debugger output channel; the line is only built. */
        char line[DEBUG_LINE_SIZE];
        if (lg->name[0])
            snprintf(line, sizeof line, "%s:%s:%.*s", lg->name, aud_log_level_name(level), (int)(len > 2000 ? 2000 : len), text);
        else
            snprintf(line, sizeof line, "%s:%.*s", aud_log_level_name(level), (int)(len > 2000 ? 2000 : len), text);
    }
    /* Runs with the lock held, so a callback must not wait for another thread that is itself
       trying to log here. A null stamp tells it that stamps are off for this output. */
    if (lg->callback && output_takes(lg, AUD_LOG_OUTPUT_CALLBACK, level))
        lg->callback(lg, (lg->ts_bits & AUD_LOG_TS_CALLBACK) ? ts : NULL, level, text, len);
    pthread_mutex_unlock(&lg->lock);
}

/* Reports a failed send on destination i; the lock is held. */
static void net_error(aud_logger *lg, int i, aud_error err)
{
    struct log_net_dest *d = &lg->net[i];
    int fd = d->sock;
    char line[NET_ERROR_LINE_SIZE];
    if (err == AUD_ERR_NOTSOCK) {
        /* Without address and socket, net_send skips this destination, so the report below cannot
           come back to it. It stays off until an address is set again. */
        d->has_addr = 0;
        memset(&d->addr, 0, sizeof d->addr);
        if (fd >= 0)
            close(fd);
        d->sock = -1;
        snprintf(line, sizeof line, "aud_log: bad network logging socket %d - network logging disabled: %s (%d)",
                 fd, aud_error_get_name(err), (int)err);
        /* Formatted apart from the logger's buffer, which may hold the very
           text whose sending failed. */
        aud_log_text(lg, AUD_LOG_ERROR, line);
        return;
    }
    char addr[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &d->addr.sin_addr, addr, sizeof addr);
    snprintf(line, sizeof line, "aud_log: network logging to %s:%u (fd %d) failed: %s (%d)", addr,
             (unsigned)ntohs(d->addr.sin_port), fd, aud_error_get_name(err), (int)err);
    /* The line must not go back to the destination that failed. */
    d->sock = -1;
    /* The remaining outputs and destinations still get this line. Should another destination fail
       while sending it, that one is hidden in its turn, so the nesting ends once all of them are
       hidden. Afterwards the socket is put back and the next datagram tries it again. */
    aud_log_text(lg, AUD_LOG_NOTICE, line);
    d->sock = fd;
}

/* Sends the same datagram to each destination that is ready; a failure on one does not keep the
   others from getting it. The lock must be held, since net_error may change the entries. */
static void net_send(aud_logger *lg, const char *data, size_t len)
{
    for (int i = 0; i < AUD_LOG_NET_DESTINATIONS; ++i) {
        struct log_net_dest *d = &lg->net[i];
        if (d->sock < 0 || !d->has_addr)
            continue;
        ssize_t rc = sendto(d->sock, data, len, MSG_NOSIGNAL, (const struct sockaddr *)&d->addr, sizeof d->addr);
        if (rc < 0)
            net_error(lg, i, aud_error_from_system(errno));
        else if (rc == 0 && len > 0)
            net_error(lg, i, AUD_ERR_FAULT);
    }
}

/* Formats into the logger's one buffer and writes from it. The lock is held from formatting to
   writing, as another thread could otherwise overwrite the text in between; aud_log_write takes it
   a second time, which the recursive mutex allows. */
void aud_log_format(aud_logger *lg, aud_log_level level, const aud_utime *when, const char *format, va_list args)
{
    if (!admits(lg, level) || !format)
        return;
    pthread_mutex_lock(&lg->lock);
    /* The buffer is allocated at the first admitted message, so a logger that stays silent costs
       no memory for it. If the allocation fails, this message is dropped and the next one tries
       again. */
    if (!lg->buf && !lg->buf_caller) {
        lg->buf = malloc(AUD_LOG_BUFFER_SIZE);
        if (lg->buf)
            lg->buf_size = AUD_LOG_BUFFER_SIZE;
    }
    if (lg->buf && lg->buf_size > 0) {
        int n = aud_vformat(lg->buf, lg->buf_size, format, args);
        if (n > 0) {
            /* Limits the length to what the buffer can hold besides the terminator: with a 64-byte
               buffer and a result of 100, 63 bytes are written. */
            size_t len = (size_t)n < lg->buf_size - 1 ? (size_t)n : lg->buf_size - 1;
            aud_log_write(lg, level, when, lg->buf, len);
        }
    }
    pthread_mutex_unlock(&lg->lock);
}

void aud_log(aud_logger *lg, aud_log_level level, const char *format, ...)
{
    /* Tested before the argument list is started, so a message that is switched off costs little
       more than one atomic read. */
    if (!admits(lg, level))
        return;
    va_list ap;
    va_start(ap, format);
    aud_log_format(lg, level, NULL, format, ap);
    va_end(ap);
}

void aud_log_at(aud_logger *lg, aud_log_level level, const aud_utime *when, const char *format, ...)
{
    if (!admits(lg, level))
        return;
    va_list ap;
    va_start(ap, format);
    aud_log_format(lg, level, when, format, ap);
    va_end(ap);
}

void aud_log_v(aud_logger *lg, aud_log_level level, const char *format, va_list args)
{
    aud_log_format(lg, level, NULL, format, args);
}

void aud_log_text(aud_logger *lg, aud_log_level level, const char *text)
{
    if (text)
        aud_log_write(lg, level, NULL, text, strlen(text));
}

void aud_log_text_at(aud_logger *lg, aud_log_level level, const aud_utime *when, const char *text)
{
    if (text)
        aud_log_write(lg, level, when, text, strlen(text));
}

static int valid_level(aud_log_level level)
{
    return (int)level >= 0 && (int)level <= AUD_LOG_VERBOSE;
}

/* Puts all outputs on the same level, replacing levels set for single ones; 0 silences the logger.
   An invalid level changes nothing. */
void aud_logger_set_level(aud_logger *lg, aud_log_level level)
{
    if (!lg || !valid_level(level))
        return;
    pthread_mutex_lock(&lg->lock);
    for (int i = 0; i < AUD_LOG_OUTPUT_COUNT; ++i)
        lg->levels[i] = (int)level;
    recompute_max(lg);
    pthread_mutex_unlock(&lg->lock);
}

aud_error aud_logger_set_output_level(aud_logger *lg, aud_log_output out, aud_log_level level)
{
    if (!lg || (int)out < 0 || out >= AUD_LOG_OUTPUT_COUNT || !valid_level(level))
        return AUD_ERR_INVALIDPARAMETER;
    pthread_mutex_lock(&lg->lock);
    /* Changes one output only. The maximum is then computed from all outputs, because lowering the
       highest one may lower it too. */
    lg->levels[out] = (int)level;
    recompute_max(lg);
    pthread_mutex_unlock(&lg->lock);
    return AUD_SUCCESS;
}

aud_log_level aud_logger_get_output_level(const aud_logger *lg, aud_log_output out)
{
    if (!lg || (int)out < 0 || out >= AUD_LOG_OUTPUT_COUNT)
        return AUD_LOG_NONE;
    return (aud_log_level)lg->levels[out];
}

aud_log_level aud_logger_get_max_level(const aud_logger *lg)
{
    return lg ? (aud_log_level)load_max(lg) : AUD_LOG_NONE;
}

void aud_logger_set_timestamps(aud_logger *lg, int on)
{
    if (!lg)
        return;
    pthread_mutex_lock(&lg->lock);
    /* 63 sets the lowest six bits at once; aud_logger_set_output_timestamp changes chosen bits
       afterwards. */
    lg->ts_bits = on ? 63u : 0u;
    pthread_mutex_unlock(&lg->lock);
}

void aud_logger_set_output_timestamp(aud_logger *lg, unsigned bit, int on)
{
    if (!lg)
        return;
    pthread_mutex_lock(&lg->lock);
    if (on)
        lg->ts_bits |= bit;
    else
        lg->ts_bits &= ~bit;
    pthread_mutex_unlock(&lg->lock);
}

unsigned aud_logger_get_timestamps(const aud_logger *lg)
{
    return lg ? lg->ts_bits : 0u;
}

void aud_logger_set_name(aud_logger *lg, const char *name)
{
    if (!lg)
        return;
    pthread_mutex_lock(&lg->lock);
    /* The name is copied and cut to AUD_LOG_NAME_MAX characters. Null becomes the empty name,
       which drops the prefix. */
    snprintf(lg->name, sizeof lg->name, "%s", name ? name : "");
    pthread_mutex_unlock(&lg->lock);
}

const char *aud_logger_get_name(const aud_logger *lg)
{
    return lg ? lg->name : NULL;
}

/* The logger borrows the FILE: it closes neither this one nor the one it replaces. Null turns file
   output off whatever its level. */
void aud_logger_set_file(aud_logger *lg, FILE *file)
{
    if (!lg)
        return;
    pthread_mutex_lock(&lg->lock);
    lg->file = file;
    pthread_mutex_unlock(&lg->lock);
}

FILE *aud_logger_get_file(const aud_logger *lg)
{
    return lg ? lg->file : NULL;
}

/* The callback gets the logger but not the context as an argument; it fetches that with
   aud_logger_get_callback_context. */
void aud_logger_set_callback(aud_logger *lg, aud_log_callback callback)
{
    if (!lg)
        return;
    pthread_mutex_lock(&lg->lock);
    lg->callback = callback;
    pthread_mutex_unlock(&lg->lock);
}

void aud_logger_set_callback_context(aud_logger *lg, void *context)
{
    if (!lg)
        return;
    pthread_mutex_lock(&lg->lock);
    lg->callback_context = context;
    pthread_mutex_unlock(&lg->lock);
}

void *aud_logger_get_callback_context(const aud_logger *lg)
{
    return lg ? lg->callback_context : NULL;
}

/* Sizes the logger's own buffer. A caller's buffer cannot be resized and gives
   AUD_ERR_INVALIDSTATE. */
aud_error aud_logger_set_buffer_size(aud_logger *lg, size_t size)
{
    if (!lg || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error err = AUD_SUCCESS;
    pthread_mutex_lock(&lg->lock);
    if (lg->buf_caller) {
        err = AUD_ERR_INVALIDSTATE;
    } else if (lg->buf && lg->buf_size >= size) {
        /* Shrinking only lowers the limit and keeps the block. Going from 4096 to 1024 and then to
           2048 therefore allocates anew, as only the 1024 is remembered. */
        lg->buf_size = size;
    } else {
        /* The new block is obtained before the old one is freed, so on failure the logger keeps a
           working buffer. The old content is not carried over. */
        char *nb = calloc(1, size);
        if (!nb) {
            err = AUD_ERR_NOMEMORY;
        } else {
            free(lg->buf);
            lg->buf = nb;
            lg->buf_size = size;
        }
    }
    pthread_mutex_unlock(&lg->lock);
    return err;
}

aud_error aud_logger_set_buffer(aud_logger *lg, char *buf, size_t size)
{
    if (!lg || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    if (!buf)
        return aud_logger_set_buffer_size(lg, size);
    aud_logger_use_buffer(lg, buf, size);
    return AUD_SUCCESS;
}

/* The caller keeps ownership of buf and must leave it valid until another buffer is set or the
   logger is freed. */
void aud_logger_use_buffer(aud_logger *lg, char *buf, size_t size)
{
    if (!lg)
        return;
    pthread_mutex_lock(&lg->lock);
    if (!lg->buf_caller)
        free(lg->buf);
    if (buf && size > 0) {
        lg->buf = buf;
        lg->buf_size = size;
        lg->buf_caller = 1;
    } else {
        /* Back to the logger's own buffer, which aud_log_format allocates when it next needs it. */
        lg->buf = NULL;
        lg->buf_size = 0;
        lg->buf_caller = 0;
    }
    pthread_mutex_unlock(&lg->lock);
}

int aud_logger_has_buffer(const aud_logger *lg)
{
    return lg && lg->buf != NULL;
}

aud_error aud_logger_net_open(aud_logger *lg, unsigned dest)
{
    if (!lg || dest >= AUD_LOG_NET_DESTINATIONS)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error err = AUD_SUCCESS;
    pthread_mutex_lock(&lg->lock);
    struct log_net_dest *d = &lg->net[dest];
    /* A socket that is already open counts as success and is kept. On failure sock stays at -1, so
       the call can be repeated. */
    if (d->sock < 0)
        d->sock = open_log_socket(d->ifindex, &err);
    pthread_mutex_unlock(&lg->lock);
    return err;
}

/* Address and interface index are kept, so aud_logger_net_open can resume sending to the same
   place. */
void aud_logger_net_close(aud_logger *lg, unsigned dest)
{
    if (!lg || dest >= AUD_LOG_NET_DESTINATIONS)
        return;
    pthread_mutex_lock(&lg->lock);
    if (lg->net[dest].sock >= 0)
        close(lg->net[dest].sock);
    lg->net[dest].sock = -1;
    pthread_mutex_unlock(&lg->lock);
}

int aud_logger_net_socket(const aud_logger *lg, unsigned dest)
{
    if (!lg || dest >= AUD_LOG_NET_DESTINATIONS)
        return -1;
    return lg->net[dest].sock;
}

/* Setting an address also opens the socket, through the interface index set before. Null clears
   the address and closes the socket. */
aud_error aud_logger_set_net_address(aud_logger *lg, unsigned dest, const struct sockaddr_in *addr)
{
    if (!lg || dest >= AUD_LOG_NET_DESTINATIONS)
        return AUD_ERR_INVALIDPARAMETER;
    if (addr && addr->sin_family != AF_INET)
        return AUD_ERR_AFNOSUPPORT;
    if (!addr) {
        pthread_mutex_lock(&lg->lock);
        memset(&lg->net[dest].addr, 0, sizeof lg->net[dest].addr);
        lg->net[dest].has_addr = 0;
        pthread_mutex_unlock(&lg->lock);
        aud_logger_net_close(lg, dest);
        return AUD_SUCCESS;
    }
    pthread_mutex_lock(&lg->lock);
    /* The address stays stored even if opening fails; a later aud_logger_net_open is then enough
       to start sending. */
    lg->net[dest].addr = *addr;
    lg->net[dest].has_addr = 1;
    aud_error err = aud_logger_net_open(lg, dest);
    pthread_mutex_unlock(&lg->lock);
    return err;
}

aud_error aud_logger_set_net_interface(aud_logger *lg, unsigned dest, unsigned ifindex)
{
    if (!lg || dest >= AUD_LOG_NET_DESTINATIONS)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error err = AUD_SUCCESS;
    pthread_mutex_lock(&lg->lock);
    struct log_net_dest *d = &lg->net[dest];
    /* Stored first, so the index holds for later sockets even if the open one refuses it. For an
       open socket the change takes effect at once, and 0 returns multicast to the system's choice. */
    d->ifindex = ifindex;
    if (d->sock >= 0) {
        struct ip_mreqn mreq;
        memset(&mreq, 0, sizeof mreq);
        mreq.imr_ifindex = (int)ifindex;
        if (setsockopt(d->sock, IPPROTO_IP, IP_MULTICAST_IF, &mreq, sizeof mreq) != 0)
            err = aud_error_from_system(errno);
    }
    pthread_mutex_unlock(&lg->lock);
    return err;
}

/* ------------------------------------------------------------------ */
/* Raw logger                                                           */

static const char *const k_raw_names[] = {"No error", "Debug", "Info", "Notice", "Warning",
                                          "Error", "Critical error", "Fatal error"};

const char *aud_log_raw_level_name(aud_log_raw_level level)
{
    if ((int)level < 0 || (int)level > AUD_LOG_RAW_FATAL)
        return "Undefined error";
    return k_raw_names[level];
}

/* The two highest levels share priority 1, and a level outside the table gives 2. */
int aud_log_raw_syslog_priority(aud_log_raw_level level)
{
    static const int prio[] = {5, 6, 5, 4, 3, 2, 1, 1};
    if ((int)level < 0 || (int)level > AUD_LOG_RAW_FATAL)
        return 2;
    return prio[level];
}

struct raw_settings {
    /* Flags choose the outputs. The streams and the file share one level and one stamp switch,
       while the network has its own pair. The FILE and buf are borrowed from the caller; the
       socket is owned here. */
    unsigned flags;
    int stream_level;
    int stream_ts;
    FILE *file;
    int net_level;
    int net_ts;
    struct sockaddr_in addr;
    int has_addr;
    char ifname[AUD_LOG_RAW_IFNAME_MAX + 1];
    int sock;
    char *buf;
    size_t buf_size;
};

static const struct raw_settings k_raw_defaults = {
    AUD_LOG_RAW_FLAG_STDERR, AUD_LOG_RAW_WARNING, 1, NULL, AUD_LOG_RAW_INFO, 0, {0}, 0, "", -1, NULL, 0};

/* The raw logger is written from any thread; its settings, its one socket and
   a caller's format buffer are kept under this lock, which is recursive
   because a failing network send is reported through the raw logger. */
static pthread_mutex_t g_raw_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
/* These values must match k_raw_defaults, and the threshold below must be what
   raw_update_threshold gives for them: only stderr is on, so it is the stream level, Warning. */
static struct raw_settings g_raw = {
    AUD_LOG_RAW_FLAG_STDERR, AUD_LOG_RAW_WARNING, 1, NULL, AUD_LOG_RAW_INFO, 0, {0}, 0, "", -1, NULL, 0};
static int g_raw_threshold = AUD_LOG_RAW_WARNING;
/* Set while this thread sends a network line, so that a failure to send is
   not sent again. */
static _Thread_local int t_raw_in_net;

/* Must run with the lock held after each change to flags or levels. The threshold is the lowest
   level an enabled output takes: with streams at Warning (4) and the network at Info (2) it is 2.
   With no output on, it stays at AUD_LOG_RAW_UNDEFINED. */
static void raw_update_threshold(void)
{
    int t = AUD_LOG_RAW_UNDEFINED;
    unsigned f = g_raw.flags;
    if (f & AUD_LOG_RAW_FLAG_SYSLOG) {
        /* With the system-log flag set, level 0 and up is admitted, whatever the other outputs
           take. */
        t = 0;
    } else {
        if (f & (AUD_LOG_RAW_FLAG_STDOUT | AUD_LOG_RAW_FLAG_STDERR | AUD_LOG_RAW_FLAG_FILE))
            t = g_raw.stream_level < t ? g_raw.stream_level : t;
        if (f & AUD_LOG_RAW_FLAG_NETWORK)
            t = g_raw.net_level < t ? g_raw.net_level : t;
    }
    __atomic_store_n(&g_raw_threshold, t, __ATOMIC_RELAXED);
}

static int raw_admits(aud_log_raw_level level)
{
    return (int)level >= __atomic_load_n(&g_raw_threshold, __ATOMIC_RELAXED);
}

static void raw_stdio_write(FILE *stream, const char *ts, aud_log_raw_level level, const char *text, size_t len)
{
    /* The shared threshold may have been lowered by the network level or the system-log flag, so
       the streams need a test of their own. */
    if ((int)level < g_raw.stream_level)
        return;
    if (ts)
        fprintf(stream, "%s ", ts);
    fprintf(stream, "%s: ", aud_log_raw_level_name(level));
    fwrite(text, 1, len, stream);
    if (len == 0 || text[len - 1] != '\n')
        fputc('\n', stream);
    fflush(stream);
}

static void raw_net_write(aud_log_raw_level level, const char *ts, const char *text, size_t len)
{
    /* The flag belongs to the thread, so a report made during a send still reaches the streams but
       stops here instead of sending again without end. */
    if (t_raw_in_net || (int)level < g_raw.net_level)
        return;
    t_raw_in_net = 1;
    char line[AUD_LOG_RAW_NET_BUFFER];
    size_t n = 0;
    if (g_raw.net_ts && ts) {
        int w = snprintf(line, sizeof line, "%s ", ts);
        /* A stamp that does not fit whole is dropped, and the line then starts with the level
           letter. */
        n = w > 0 && (size_t)w < sizeof line ? (size_t)w : 0;
    }
    /* The precision of %.*s is an int, so the length is capped at the line size before the cast;
       more could not fit anyway. */
    int w = snprintf(line + n, sizeof line - n, "%c %.*s", aud_log_raw_level_name(level)[0],
                     (int)(len > sizeof line ? sizeof line : len), text);
    /* On a cut line snprintf returns the length it wanted, so n is set to the last usable
       position. Example without a stamp: "hello" at Warning gives "W hello", n is 7, and 8 bytes
       are sent with the NUL. */
    if (w > 0)
        n += (size_t)w < sizeof line - n ? (size_t)w : sizeof line - n - 1;
    if (g_raw.sock >= 0 && g_raw.has_addr) {
        /* The text and its NUL, in datagrams of at most one log datagram. */
        size_t total = n + 1;
        for (size_t pos = 0; pos < total;) {
            size_t chunk = total - pos < AUD_LOG_NET_DATAGRAM ? total - pos : AUD_LOG_NET_DATAGRAM;
            ssize_t rc = sendto(g_raw.sock, line + pos, chunk, MSG_NOSIGNAL, (const struct sockaddr *)&g_raw.addr,
                                sizeof g_raw.addr);
            if (rc < 0) {
                aud_error err = aud_error_from_system(errno);
                /* The nested call may reuse the shared format buffer; that does no harm, because
                   what is being sent is the local copy in line. The remaining pieces are given up. */
                aud_log_raw(AUD_LOG_RAW_NOTICE, "%s: network logging failed: %s (%d)", "log_socket",
                            aud_error_get_name(err), (int)err);
                break;
            }
            pos += chunk;
        }
    }
    t_raw_in_net = 0;
}

/* Writes len bytes of text; the lock is held. */
static void raw_write(aud_log_raw_level level, const char *text, size_t len)
{
    /* Tested again although the callers did so, since the threshold may have changed while they
       waited for the lock. */
    if (!raw_admits(level) || !text || len == 0)
        return;
    char ts[AUD_LOG_TIMESTAMP_SIZE] = "";
    if (g_raw.stream_ts || g_raw.net_ts)
        aud_log_timestamp(NULL, ts);
    const char *sts = g_raw.stream_ts ? ts : NULL;
    if (g_raw.flags & AUD_LOG_RAW_FLAG_STDOUT)
        raw_stdio_write(stdout, sts, level, text, len);
    if (g_raw.flags & AUD_LOG_RAW_FLAG_STDERR)
        raw_stdio_write(stderr, sts, level, text, len);
    if ((g_raw.flags & AUD_LOG_RAW_FLAG_FILE) && g_raw.file)
        raw_stdio_write(g_raw.file, sts, level, text, len);
    /* The system-log output is formatted but not written: the program keeps
       its diagnostics out of the system's log. */
    if (g_raw.flags & AUD_LOG_RAW_FLAG_NETWORK)
        raw_net_write(level, ts, text, len);
}

void aud_log_raw_text(aud_log_raw_level level, const char *text)
{
    if (!raw_admits(level) || !text)
        return;
    pthread_mutex_lock(&g_raw_lock);
    raw_write(level, text, strlen(text));
    pthread_mutex_unlock(&g_raw_lock);
}

/* With a caller's buffer the text is cut to its size; without one it is allocated at full length
   for this call and freed again. The lock covers both formatting and writing, which protects the
   shared buffer. */
void aud_log_raw(aud_log_raw_level level, const char *format, ...)
{
    if (!raw_admits(level) || !format)
        return;
    va_list ap;
    pthread_mutex_lock(&g_raw_lock);
    if (g_raw.buf && g_raw.buf_size > 0) {
        va_start(ap, format);
        int n = aud_vformat(g_raw.buf, g_raw.buf_size, format, ap);
        va_end(ap);
        if (n > 0)
            raw_write(level, g_raw.buf, strlen(g_raw.buf));
    } else {
        /* Starts as null so that the free below is harmless if formatting sets nothing. */
        char *text = NULL;
        va_start(ap, format);
        int n = aud_vasprintf(&text, format, ap);
        va_end(ap);
        if (n > 0)
            raw_write(level, text, (size_t)n);
        free(text);
    }
    pthread_mutex_unlock(&g_raw_lock);
}

/* The text may lack a terminator, and ends at len or at an earlier NUL. With a caller's buffer
   set, bytes are copied by length, so the source must be readable up to len even past a NUL. */
void aud_log_raw_buffer(aud_log_raw_level level, const aud_log_text_buffer *buffer)
{
    if (!raw_admits(level) || !buffer || !buffer->text)
        return;
    pthread_mutex_lock(&g_raw_lock);
    if (g_raw.buf && g_raw.buf_size > 0) {
        size_t n = buffer->len < g_raw.buf_size - 1 ? buffer->len : g_raw.buf_size - 1;
        memcpy(g_raw.buf, buffer->text, n);
        g_raw.buf[n] = '\0';
        raw_write(level, g_raw.buf, strlen(g_raw.buf));
    } else {
        raw_write(level, buffer->text, strnlen(buffer->text, buffer->len));
    }
    pthread_mutex_unlock(&g_raw_lock);
}

aud_error aud_log_raw_set_flags(unsigned flags)
{
    aud_error err = AUD_SUCCESS;
    pthread_mutex_lock(&g_raw_lock);
    /* Replaces the whole set of flags; a bit left out switches its output off. */
    g_raw.flags = flags;
    if (flags & AUD_LOG_RAW_FLAG_NETWORK) {
        if (g_raw.sock < 0) {
            unsigned ifindex = g_raw.ifname[0] ? if_nametoindex(g_raw.ifname) : 0;
            /* The name is resolved when the socket is opened. If it is unknown, the flag stays set
               but nothing is sent; calling again with the network flag retries. */
            if (g_raw.ifname[0] && ifindex == 0)
                err = AUD_ERR_NOTFOUND;
            else
                g_raw.sock = open_log_socket(ifindex, &err);
        }
    } else if (g_raw.sock >= 0) {
        close(g_raw.sock);
        g_raw.sock = -1;
    }
    raw_update_threshold();
    pthread_mutex_unlock(&g_raw_lock);
    return err;
}

unsigned aud_log_raw_get_flags(void)
{
    pthread_mutex_lock(&g_raw_lock);
    unsigned f = g_raw.flags;
    pthread_mutex_unlock(&g_raw_lock);
    return f;
}

void aud_log_raw_set_level(aud_log_raw_level level)
{
    pthread_mutex_lock(&g_raw_lock);
    g_raw.stream_level = (int)level;
    raw_update_threshold();
    pthread_mutex_unlock(&g_raw_lock);
}

aud_log_raw_level aud_log_raw_get_level(void)
{
    pthread_mutex_lock(&g_raw_lock);
    int l = g_raw.stream_level;
    pthread_mutex_unlock(&g_raw_lock);
    return (aud_log_raw_level)l;
}

void aud_log_raw_set_net_level(aud_log_raw_level level)
{
    pthread_mutex_lock(&g_raw_lock);
    g_raw.net_level = (int)level;
    raw_update_threshold();
    pthread_mutex_unlock(&g_raw_lock);
}

void aud_log_raw_set_timestamps(int stream_on, int net_on)
{
    pthread_mutex_lock(&g_raw_lock);
    g_raw.stream_ts = stream_on != 0;
    g_raw.net_ts = net_on != 0;
    pthread_mutex_unlock(&g_raw_lock);
}

aud_log_raw_level aud_log_raw_get_min_level(void)
{
    return (aud_log_raw_level)__atomic_load_n(&g_raw_threshold, __ATOMIC_RELAXED);
}

void aud_log_raw_set_file(FILE *file)
{
    pthread_mutex_lock(&g_raw_lock);
    g_raw.file = file;
    pthread_mutex_unlock(&g_raw_lock);
}

FILE *aud_log_raw_get_file(void)
{
    pthread_mutex_lock(&g_raw_lock);
    FILE *f = g_raw.file;
    pthread_mutex_unlock(&g_raw_lock);
    return f;
}

FILE *aud_log_raw_get_stream(void)
{
    /* Picks one stream for callers that want to write directly: the file first, then stderr, then
       stdout. The file flag without a file falls through to the others, and null means that no
       stream is on. */
    FILE *s = NULL;
    pthread_mutex_lock(&g_raw_lock);
    if ((g_raw.flags & AUD_LOG_RAW_FLAG_FILE) && g_raw.file)
        s = g_raw.file;
    else if (g_raw.flags & AUD_LOG_RAW_FLAG_STDERR)
        s = stderr;
    else if (g_raw.flags & AUD_LOG_RAW_FLAG_STDOUT)
        s = stdout;
    pthread_mutex_unlock(&g_raw_lock);
    return s;
}

/* Only stores the address; the socket is opened by the network flag, and sending needs both. Null
   or another address family clears it. */
void aud_log_raw_set_net_address(const struct sockaddr_in *addr)
{
    pthread_mutex_lock(&g_raw_lock);
    if (addr && addr->sin_family == AF_INET) {
        g_raw.addr = *addr;
        g_raw.has_addr = 1;
    } else {
        memset(&g_raw.addr, 0, sizeof g_raw.addr);
        g_raw.has_addr = 0;
    }
    pthread_mutex_unlock(&g_raw_lock);
}

/* Takes effect when the socket is next opened. To move an open one, clear the network flag with
   aud_log_raw_set_flags and set it again. */
void aud_log_raw_set_net_interface(const char *name)
{
    pthread_mutex_lock(&g_raw_lock);
    snprintf(g_raw.ifname, sizeof g_raw.ifname, "%s", name ? name : "");
    pthread_mutex_unlock(&g_raw_lock);
}

/* The buffer stays the caller's and must remain valid until it is replaced or the raw logger is
   reset. Null or size 0 goes back to allocating for each message. */
void aud_log_raw_set_buffer(char *buf, size_t size)
{
    pthread_mutex_lock(&g_raw_lock);
    if (buf && size > 0) {
        g_raw.buf = buf;
        g_raw.buf_size = size;
    } else {
        g_raw.buf = NULL;
        g_raw.buf_size = 0;
    }
    pthread_mutex_unlock(&g_raw_lock);
}

void aud_log_raw_reset(void)
{
    pthread_mutex_lock(&g_raw_lock);
    /* Closed before the defaults overwrite its descriptor with -1, which would leak it. The FILE
       and the buffer are merely forgotten, as they belong to the caller. */
    if (g_raw.sock >= 0)
        close(g_raw.sock);
    g_raw = k_raw_defaults;
    raw_update_threshold();
    pthread_mutex_unlock(&g_raw_lock);
}
