/* Names of service states, wait results, priorities and existence rules, as
   the library's diagnostics print them and its settings parse them. */
#ifndef AUD_SYSNAMES_H
#define AUD_SYSNAMES_H

#include <stdint.h>

#include "aud_error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 "SERVICE_STOPPED" .. 7 "SERVICE_PAUSED", else "UNKNOWN service state". */
const char *aud_service_state_name(uint32_t state);
/* 0-5 "WAIT_OBJECT_0".."WAIT_OBJECT_5", 0x80, 0xC0, 0x102, 0x103, and
   0xFFFFFFFF "WAIT_FAILED"; else "UNKNOWN wait result". */
const char *aud_wait_result_name(uint32_t result);
/* Process priority classes: "REALTIME" 0x100, "HIGH" 0x80, "ABOVE NORMAL"
   0x8000, "NORMAL" 0x20, "BELOW NORMAL" 0x4000, "IDLE" 0x40; "UNKNOWN". */
const char *aud_priority_class_name(uint32_t value);
/* By name ignoring case; 3 for an unknown name or a null argument. */
aud_error aud_priority_class_parse(const char *name, uint32_t *value);
/* Thread priorities: "HIGHEST" 2 .. "TIME CRITICAL" 15; "UNKNOWN". */
const char *aud_thread_priority_name(int32_t value);
aud_error aud_thread_priority_parse(const char *name, int32_t *value);
/* 0 "DONT_CARE", 1 "MUST_EXIST", 2 "MUST_NOT_EXIST", else "???". */
const char *aud_existence_name(int32_t value);

#ifdef __cplusplus
}
#endif

#endif
