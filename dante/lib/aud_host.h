/* Host, operating-system and file helpers of the audio-network library. */
#ifndef AUD_HOST_H
#define AUD_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Host name into buf (always terminated); 3 for a null buffer or size 0.
   A system failure leaves an empty text and still gives 0. */
aud_error aud_gethostname(char *buf, size_t size);
/* The same, but a system failure is returned mapped. */
aud_error aud_get_hostname(char *buf, size_t size);
/* Reads the host name; when len is given, copies at most *len bytes of it
   (terminated) into buf when one is given, and stores the name's length
   plus one in *len. */
aud_error aud_get_hostname_len(char *buf, size_t *len);

/* Dotted IPv4 text (any form the C library's inet_aton takes) to a
   network-order address; 3 for a text it rejects or a null argument. */
aud_error aud_inet_aton(const char *text, uint32_t *addr);

/* Allocated copy of a block, null when out of memory. */
void *aud_memdup(const void *src, size_t len);

/* The kernel's name ("Linux"), vendor and "major.minor" release, bounded
   into buf; 3 for a null buffer or when the text does not fit. */
aud_error aud_get_os_name(char *buf, size_t size);
aud_error aud_get_os_vendor(char *buf, size_t size);
aud_error aud_get_os_version(char *buf, size_t size);
aud_error aud_get_os_version_numbers(uint8_t *major, uint8_t *minor);
aud_error aud_get_process_id(uint32_t *pid);

/* Replaces target by source in one rename (the target is never missing in
   between); 0 on success, -1 on failure. */
int aud_file_replace(const char *source, const char *target);

/* The folder of the running executable, bounded into buf. */
aud_error aud_get_module_dir(char *buf, size_t size);

/* The program's data folder, which the application hands in at start
   (copied; null forgets it). The library writes its own files below
   "<folder>/Audinate". */
aud_error aud_set_app_data_dir(const char *dir);
/* "<folder>/Audinate" and "/<sub_path>" when one is given, bounded into buf.
   41 (NOTINITIALISED) while no folder was handed in, 3 for a null buffer,
   8 (TRUNCATED) when the path does not fit. */
aud_error aud_get_app_data_path(char *buf, size_t size, const char *sub_path);

#ifdef __cplusplus
}
#endif

#endif
