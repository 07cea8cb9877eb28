/*
 * Answers questions about the host, such as its name, kernel release, process id and executable
 * folder, and offers small helpers for addresses, memory and file replacement. The host-name
 * functions share read_hostname and the version functions share os_release, so the system call and
 * its error mapping stand in one place. The program's data folder is state kept between calls:
 * aud_set_app_data_dir swaps it under a mutex and aud_get_app_data_path formats from it under the
 * same mutex. Until a folder has been set, asking for a path fails.
 */
#define _GNU_SOURCE
#include "aud_host.h"

#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

/* Copies text into buf when it fits whole; 3 otherwise. */
static aud_error copy_whole(char *buf, size_t size, const char *text)
{
    if (!buf || !text)
        return AUD_ERR_INVALIDPARAMETER;
    size_t len = strlen(text);
    /* The terminator needs a byte too: "Linux" has 5 characters, so a size of 5 is refused and 6
       fits. A refused text leaves buf untouched. */
    if (len >= size)
        return AUD_ERR_INVALIDPARAMETER;
    memcpy(buf, text, len + 1);
    return AUD_SUCCESS;
}

/* The host name, always terminated within HOST_NAME_MAX + 1 bytes. */
static aud_error read_hostname(char name[HOST_NAME_MAX + 1])
{
    if (gethostname(name, HOST_NAME_MAX + 1) != 0) {
        /* An empty name lets aud_get_hostname copy the array even after a failure. */
        name[0] = '\0';
        return aud_error_from_system(errno);
    }
    /* POSIX leaves open whether a cut name is terminated. */
    name[HOST_NAME_MAX] = '\0';
    return AUD_SUCCESS;
}

aud_error aud_get_hostname(char *buf, size_t size)
{
    if (!buf || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    char name[HOST_NAME_MAX + 1];
    aud_error err = read_hostname(name);
    /* The copy also runs after a failure and leaves an empty text, on which aud_gethostname relies
       when it drops the error. */
    snprintf(buf, size, "%s", name);
    return err;
}

aud_error aud_gethostname(char *buf, size_t size)
{
    if (!buf || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    (void)aud_get_hostname(buf, size);
    return AUD_SUCCESS;
}

aud_error aud_get_hostname_len(char *buf, size_t *len)
{
    char name[HOST_NAME_MAX + 1];
    aud_error err = read_hostname(name);
    if (err != AUD_SUCCESS)
        return err;
    /* For "studio" 7 is stored. A stored value above the one passed in tells the caller that the
       copy was cut. */
    if (len) {
        if (buf && *len > 0)
            snprintf(buf, *len, "%s", name);
        *len = strlen(name) + 1;
    }
    return AUD_SUCCESS;
}

aud_error aud_inet_aton(const char *text, uint32_t *addr)
{
    if (!text || !addr)
        return AUD_ERR_INVALIDPARAMETER;
    struct in_addr in;
    if (inet_aton(text, &in) == 0)
        return AUD_ERR_INVALIDPARAMETER;
    *addr = in.s_addr;
    return AUD_SUCCESS;
}

void *aud_memdup(const void *src, size_t len)
{
    /* malloc(0) may return null, so an empty block asks for one byte and null keeps its one
       meaning. */
    void *p = malloc(len ? len : 1);
    if (p && src && len)
        memcpy(p, src, len);
    return p;
}

aud_error aud_get_os_name(char *buf, size_t size)
{
    struct utsname u;
    if (uname(&u) != 0)
        return copy_whole(buf, size, "Linux");
    return copy_whole(buf, size, u.sysname);
}

aud_error aud_get_os_vendor(char *buf, size_t size)
{
    return copy_whole(buf, size, "Linux");
}

/* Major and minor number of the kernel release ("6.8.0-45-generic"). */
static aud_error os_release(unsigned *major, unsigned *minor)
{
    struct utsname u;
    if (uname(&u) != 0)
        return aud_error_from_system(errno);
    unsigned a = 0, b = 0;
    /* One number is enough: "6" gives 6 and 0, because b starts at 0. */
    if (sscanf(u.release, "%u.%u", &a, &b) < 1)
        return AUD_ERR_SYSTEM;
    *major = a;
    *minor = b;
    return AUD_SUCCESS;
}

aud_error aud_get_os_version(char *buf, size_t size)
{
    if (!buf)
        return AUD_ERR_INVALIDPARAMETER;
    unsigned major, minor;
    aud_error err = os_release(&major, &minor);
    if (err != AUD_SUCCESS)
        return err;
    int n = snprintf(buf, size, "%u.%u", major, minor);
    if (n < 0)
        return AUD_ERR_SYSTEM;
    if ((size_t)n >= size)
        return AUD_ERR_INVALIDPARAMETER;
    return AUD_SUCCESS;
}

aud_error aud_get_os_version_numbers(uint8_t *major, uint8_t *minor)
{
    unsigned a, b;
    aud_error err = os_release(&a, &b);
    if (err != AUD_SUCCESS)
        return err;
    if (major)
        *major = (uint8_t)a;
    if (minor)
        *minor = (uint8_t)b;
    return AUD_SUCCESS;
}

aud_error aud_get_process_id(uint32_t *pid)
{
    if (!pid)
        return AUD_ERR_INVALIDPARAMETER;
    *pid = (uint32_t)getpid();
    return AUD_SUCCESS;
}

int aud_file_replace(const char *source, const char *target)
{
    if (!source || !target)
        return -1;
    /* rename works within one filesystem; across two it fails and the target stays as it was. */
    return rename(source, target) == 0 ? 0 : -1;
}

aud_error aud_get_module_dir(char *buf, size_t size)
{
    if (!buf || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    char path[PATH_MAX];
    /* readlink writes no terminator, so one byte is held back for it. */
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0)
        return aud_error_from_system(errno);
    path[n] = '\0';
    char *slash = strrchr(path, '/');
    /* "/usr/bin/app" becomes "/usr/bin", while "/app" keeps its slash and becomes "/" instead of
       an empty text. */
    if (slash)
        *(slash == path ? slash + 1 : slash) = '\0';
    if ((size_t)snprintf(buf, size, "%s", path) >= size)
        return AUD_ERR_TRUNCATED;
    return AUD_SUCCESS;
}

static pthread_mutex_t g_data_lock = PTHREAD_MUTEX_INITIALIZER;
/* Heap copy owned here and guarded by g_data_lock; null means no folder is set. */
static char *g_data_dir;

aud_error aud_set_app_data_dir(const char *dir)
{
    char *copy = NULL;
    if (dir) {
        /* Copied before the lock is taken, so running out of memory leaves the earlier folder in
           force. */
        copy = strdup(dir);
        if (!copy)
            return AUD_ERR_NOMEMORY;
    }
    pthread_mutex_lock(&g_data_lock);
    char *old = g_data_dir;
    g_data_dir = copy;
    pthread_mutex_unlock(&g_data_lock);
    free(old);
    return AUD_SUCCESS;
}

aud_error aud_get_app_data_path(char *buf, size_t size, const char *sub_path)
{
    if (!buf || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    buf[0] = '\0';
    aud_error err = AUD_SUCCESS;
    pthread_mutex_lock(&g_data_lock);
    if (!g_data_dir) {
        err = AUD_ERR_NOTINITIALISED;
    } else {
        /* Formatted while the lock is held, since a concurrent aud_set_app_data_dir frees the old
           text. "/data" with "a.cfg" gives "/data/Audinate/a.cfg". */
        int n = sub_path ? snprintf(buf, size, "%s/Audinate/%s", g_data_dir, sub_path)
                         : snprintf(buf, size, "%s/Audinate", g_data_dir);
        if (n < 0 || (size_t)n >= size) {
            buf[0] = '\0';
            err = AUD_ERR_TRUNCATED;
        }
    }
    pthread_mutex_unlock(&g_data_lock);
    return err;
}
