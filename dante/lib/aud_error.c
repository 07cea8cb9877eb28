#define _GNU_SOURCE
#include "aud_error.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

static const struct {
    const char *name;
    const char *description;
} k_errors[] = {
    {"SUCCESS", "success"},
    {"DONE", "operation done"},
    {"SYSTEM", "system-specific error"},
    {"INVALIDPARAMETER", "invalid parameter"},
    {"INVALIDDATA", "invalid data"},
    {"INVALIDSTATE", "invalid state"},
    {"NOMEMORY", "out of memory"},
    {"INTERRUPTED", "interrupted"},
    {"TRUNCATED", "message truncated"},
    {"NOTSUPPORTED", "operation not supported"},
    {"TIMEDOUT", "operation timed out"},
    {"NOTFOUND", "object or item not found"},
    {"DNSSDFAIL", "DNS-SD system failed"},
    {"RANGE", "data out of range"},
    {"POLICY", "administrative policy violation"},
    {"VERSION", "unsupported version"},
    {"ACCES", "access"},
    {"ADDRINUSE", "address in use"},
    {"ADDRNOTAVAIL", "address not available"},
    {"AFNOSUPPORT", "address family not supported"},
    {"ALREADY", "operation already in progress"},
    {"BADF", "bad file"},
    {"CONNABORTED", "connection aborted"},
    {"CONNREFUSED", "connection refused"},
    {"CONNRESET", "connection reset"},
    {"DESTADDRREQ", "destination address required"},
    {"FAULT", "fault"},
    {"HOSTUNREACH", "host unreachable"},
    {"INPROGRESS", "operation in progress"},
    {"ISCONN", "socket already connected"},
    {"MFILE", "too many open files"},
    {"MSGSIZE", "message too long"},
    {"NETDOWN", "network down"},
    {"NETRESET", "network reset"},
    {"NETUNREACH", "network unreachable"},
    {"NOBUFS", "no buffers"},
    {"NODATA", "no data"},
    {"NODEV", "no such device"},
    {"NOPROTOOPT", "protocol not available"},
    {"NORECOVERY", "non-recoverable error"},
    {"NOTCONN", "not connected"},
    {"NOTINITIALISED", "not initialised"},
    {"NOTSOCK", "not a socket"},
    {"PROTONOSUPPORT", "unsupported protocol"},
    {"PROTOTYPE", "wrong protocol type for socket"},
    {"SHUTDOWN", "socket has shut down"},
    {"SOCKTNOSUPPORT", "socket type not supported"},
    {"TRYAGAIN", "try again"},
    {"NOTRUNNING", "not running"},
};

/* Every errno value that the library's system and socket calls can leave.
   Linux numbers are small and unique, so they are compared whole. */
static const struct {
    int sys;
    aud_error err;
} k_errno_map[] = {
    {0, AUD_SUCCESS},
    {EINVAL, AUD_ERR_INVALIDPARAMETER},
    {ENOMEM, AUD_ERR_NOMEMORY},
    {EINTR, AUD_ERR_INTERRUPTED},
    {EOPNOTSUPP, AUD_ERR_NOTSUPPORTED},
    {ENOSYS, AUD_ERR_NOTSUPPORTED},
    /* A receive on a non-blocking socket with nothing pending, and a receive
       time-out (SO_RCVTIMEO): the clients' read loops stop on TIMEDOUT. */
    {EAGAIN, AUD_ERR_TIMEDOUT},
    {ETIMEDOUT, AUD_ERR_TIMEDOUT},
    {ENOENT, AUD_ERR_NOTFOUND},
    {ENOTDIR, AUD_ERR_NOTFOUND},
    {EACCES, AUD_ERR_ACCES},
    {EPERM, AUD_ERR_ACCES},
    {EADDRINUSE, AUD_ERR_ADDRINUSE},
    {EADDRNOTAVAIL, AUD_ERR_ADDRNOTAVAIL},
    {EAFNOSUPPORT, AUD_ERR_AFNOSUPPORT},
    {EALREADY, AUD_ERR_ALREADY},
    {ECONNABORTED, AUD_ERR_CONNABORTED},
    /* The library opens UDP sockets only: Linux reports an ICMP port
       unreachable on a connected UDP socket as ECONNREFUSED, which the
       clients must see as the peer having gone (CONNRESET). */
    {ECONNREFUSED, AUD_ERR_CONNRESET},
    {ECONNRESET, AUD_ERR_CONNRESET},
    {EDESTADDRREQ, AUD_ERR_DESTADDRREQ},
    {EFAULT, AUD_ERR_FAULT},
    {EHOSTUNREACH, AUD_ERR_HOSTUNREACH},
    {EHOSTDOWN, AUD_ERR_HOSTUNREACH},
    {EINPROGRESS, AUD_ERR_INPROGRESS},
    {EISCONN, AUD_ERR_ISCONN},
    {EMFILE, AUD_ERR_MFILE},
    {ENFILE, AUD_ERR_MFILE},
    {EMSGSIZE, AUD_ERR_MSGSIZE},
    {ENETDOWN, AUD_ERR_NETDOWN},
    {ENETRESET, AUD_ERR_NETRESET},
    {ENETUNREACH, AUD_ERR_NETUNREACH},
    {ENONET, AUD_ERR_NETUNREACH},
    {ENOBUFS, AUD_ERR_NOBUFS},
    {ENODATA, AUD_ERR_NODATA},
    /* An interface index that no longer exists (multicast interface, packet
       information source). */
    {ENODEV, AUD_ERR_NODEV},
    {ENXIO, AUD_ERR_NODEV},
    {ENOPROTOOPT, AUD_ERR_NOPROTOOPT},
    {ENOTCONN, AUD_ERR_NOTCONN},
    /* A descriptor that is closed is as unusable as one that is no socket;
       the network log output drops a destination on NOTSOCK. */
    {ENOTSOCK, AUD_ERR_NOTSOCK},
    {EBADF, AUD_ERR_NOTSOCK},
    {EPROTONOSUPPORT, AUD_ERR_PROTONOSUPPORT},
    {EPROTOTYPE, AUD_ERR_PROTOTYPE},
    {ESHUTDOWN, AUD_ERR_SHUTDOWN},
    {EPIPE, AUD_ERR_SHUTDOWN},
    {ESOCKTNOSUPPORT, AUD_ERR_SOCKTNOSUPPORT},
};

aud_error aud_error_from_system(int sys_errno)
{
    for (size_t i = 0; i < sizeof k_errno_map / sizeof k_errno_map[0]; ++i) {
        if (k_errno_map[i].sys == sys_errno)
            return k_errno_map[i].err;
    }
    return AUD_ERR_SYSTEM;
}

const char *aud_error_get_name(aud_error err)
{
    if (err < 0 || (size_t)err >= sizeof k_errors / sizeof k_errors[0])
        return NULL;
    return k_errors[err].name;
}

const char *aud_error_get_description(aud_error err)
{
    if (err < 0 || (size_t)err >= sizeof k_errors / sizeof k_errors[0])
        return NULL;
    return k_errors[err].description;
}

char *aud_error_format(aud_error err, char *buf, size_t size)
{
    if (!buf || size == 0)
        return buf;
    const char *name = aud_error_get_name(err);
    const char *desc = aud_error_get_description(err);
    if (err == AUD_SUCCESS) {
        snprintf(buf, size, "%s", desc);
    } else if (err == AUD_ERR_SYSTEM) {
        /* No system number travels with the code, so the text names the
           code itself. */
        snprintf(buf, size, "System error: %s: (0x%04x)", desc, (unsigned)err);
    } else {
        snprintf(buf, size, "%s: (0x%04x=%s)", desc ? desc : "(null)", (unsigned)err,
                 name ? name : "(null)");
    }
    return buf;
}

const char *aud_system_error_text(int sys_errno)
{
    /* One buffer per thread: the text is asked for by clients on several
       threads at once. */
    static _Thread_local char text[1024];
    if (sys_errno == 0) {
        text[0] = '\0';
        return text;
    }
    /* The GNU form may return a static string instead of filling the buffer. */
    const char *msg = strerror_r(sys_errno, text, sizeof text);
    if (msg != text)
        snprintf(text, sizeof text, "%s", msg ? msg : "");
    return text;
}
