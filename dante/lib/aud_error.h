/* Result codes of the audio-network library and their names and texts. */
#ifndef AUD_ERROR_H
#define AUD_ERROR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Signed, because the service-discovery layer passes its negative codes
   through unchanged. */
typedef int32_t aud_error;

enum {
    AUD_SUCCESS = 0,
    AUD_ERR_DONE = 1,
    AUD_ERR_SYSTEM = 2,
    AUD_ERR_INVALIDPARAMETER = 3,
    AUD_ERR_INVALIDDATA = 4,
    AUD_ERR_INVALIDSTATE = 5,
    AUD_ERR_NOMEMORY = 6,
    AUD_ERR_INTERRUPTED = 7,
    AUD_ERR_TRUNCATED = 8,
    AUD_ERR_NOTSUPPORTED = 9,
    AUD_ERR_TIMEDOUT = 10,
    AUD_ERR_NOTFOUND = 11,
    AUD_ERR_DNSSDFAIL = 12,
    AUD_ERR_RANGE = 13,
    AUD_ERR_POLICY = 14,
    AUD_ERR_VERSION = 15,
    AUD_ERR_ACCES = 16,
    AUD_ERR_ADDRINUSE = 17,
    AUD_ERR_ADDRNOTAVAIL = 18,
    AUD_ERR_AFNOSUPPORT = 19,
    AUD_ERR_ALREADY = 20,
    AUD_ERR_BADF = 21,
    AUD_ERR_CONNABORTED = 22,
    AUD_ERR_CONNREFUSED = 23,
    AUD_ERR_CONNRESET = 24,
    AUD_ERR_DESTADDRREQ = 25,
    AUD_ERR_FAULT = 26,
    AUD_ERR_HOSTUNREACH = 27,
    AUD_ERR_INPROGRESS = 28,
    AUD_ERR_ISCONN = 29,
    AUD_ERR_MFILE = 30,
    AUD_ERR_MSGSIZE = 31,
    AUD_ERR_NETDOWN = 32,
    AUD_ERR_NETRESET = 33,
    AUD_ERR_NETUNREACH = 34,
    AUD_ERR_NOBUFS = 35,
    AUD_ERR_NODATA = 36,
    AUD_ERR_NODEV = 37,
    AUD_ERR_NOPROTOOPT = 38,
    AUD_ERR_NORECOVERY = 39,
    AUD_ERR_NOTCONN = 40,
    AUD_ERR_NOTINITIALISED = 41,
    AUD_ERR_NOTSOCK = 42,
    AUD_ERR_PROTONOSUPPORT = 43,
    AUD_ERR_PROTOTYPE = 44,
    AUD_ERR_SHUTDOWN = 45,
    AUD_ERR_SOCKTNOSUPPORT = 46,
    AUD_ERR_TRYAGAIN = 47,
    AUD_ERR_NOTRUNNING = 48
};

/* Room that aud_error_format needs for any code. */
#define AUD_ERROR_FORMAT_SIZE 513

/* Maps an errno value (as left by a failed system or socket call) to a
   library code; a value that the table does not know gives AUD_ERR_SYSTEM. */
aud_error aud_error_from_system(int sys_errno);

/* The code's name ("INVALIDPARAMETER") and description ("invalid
   parameter"); null for a code outside the table. */
const char *aud_error_get_name(aud_error err);
const char *aud_error_get_description(aud_error err);

/* Writes the readable form of a code into buf (at most size - 1 characters
   and a NUL) and returns buf. A size of AUD_ERROR_FORMAT_SIZE always holds
   the whole text. */
char *aud_error_format(aud_error err, char *buf, size_t size);

/* The system's own message for an errno value, in a buffer of the calling
   thread that the next call overwrites; 0 gives an empty text. */
const char *aud_system_error_text(int sys_errno);

#ifdef __cplusplus
}
#endif

#endif
