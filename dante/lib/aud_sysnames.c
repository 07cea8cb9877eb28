/*
 * Translates numeric codes into fixed texts and priority names back into numbers. Dense codes
 * index an array directly, sparse ones go through a switch, and the two priority families share a
 * table type that name_of searches by value and parse by name. The returned texts are static
 * constants, so a caller must neither free nor change them.
 */
#define _GNU_SOURCE
#include "aud_sysnames.h"

#include <stddef.h>
#include <strings.h>

const char *aud_service_state_name(uint32_t state)
{
    static const char *const names[] = {"SERVICE_STOPPED", "SERVICE_START_PENDING", "SERVICE_STOP_PENDING",
                                        "SERVICE_RUNNING", "SERVICE_CONTINUE_PENDING", "SERVICE_PAUSE_PENDING",
                                        "SERVICE_PAUSED"};
    /* States count from 1 while the array counts from 0: state 4 reads names[3],
       "SERVICE_RUNNING". State 0 must be kept out, since it would index before the array. */
    if (state >= 1 && state <= 7)
        return names[state - 1];
    return "UNKNOWN service state";
}

const char *aud_wait_result_name(uint32_t result)
{
    static const char *const objects[] = {"WAIT_OBJECT_0", "WAIT_OBJECT_1", "WAIT_OBJECT_2",
                                          "WAIT_OBJECT_3", "WAIT_OBJECT_4", "WAIT_OBJECT_5"};
    /* result is unsigned, so this one bound is enough to protect the array index. */
    if (result <= 5)
        return objects[result];
    switch (result) {
    case 0x80: return "WAIT_ABANDONED";
    case 0xC0: return "STATUS_USER_APC";
    case 0x102: return "STATUS_TIMEOUT";
    case 0x103: return "STATUS_PENDING";
    case 0xFFFFFFFFu: return "WAIT_FAILED";
    default: return "UNKNOWN wait result";
    }
}

struct named_value {
    const char *name;
    /* Wide enough for both the unsigned class values and the negative thread priorities. */
    int64_t value;
};

static const struct named_value k_priority_classes[] = {
    {"REALTIME", 0x100}, {"HIGH", 0x80}, {"ABOVE NORMAL", 0x8000},
    {"NORMAL", 0x20}, {"BELOW NORMAL", 0x4000}, {"IDLE", 0x40},
};

static const struct named_value k_thread_priorities[] = {
    {"HIGHEST", 2}, {"ABOVE NORMAL", 1}, {"NORMAL", 0}, {"BELOW NORMAL", -1},
    {"LOWEST", -2}, {"IDLE", -15}, {"ERROR RETURN", 0x7FFFFFFF}, {"TIME CRITICAL", 15},
};

/* Callers' values widen to 64 bits without changing, so a thread priority of -1 still matches the
   -1 entry. */
static const char *name_of(const struct named_value *table, size_t n, int64_t value)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].value == value)
            return table[i].name;
    return "UNKNOWN";
}

/* The whole name must match, inner blank included: "above normal" is found, "abovenormal" is not. */
static const struct named_value *parse(const struct named_value *table, size_t n, const char *name)
{
    if (!name)
        return NULL;
    for (size_t i = 0; i < n; ++i)
        if (strcasecmp(table[i].name, name) == 0)
            return &table[i];
    return NULL;
}

const char *aud_priority_class_name(uint32_t value)
{
    return name_of(k_priority_classes, sizeof k_priority_classes / sizeof k_priority_classes[0], value);
}

aud_error aud_priority_class_parse(const char *name, uint32_t *value)
{
    const struct named_value *e = parse(k_priority_classes, sizeof k_priority_classes / sizeof k_priority_classes[0], name);
    /* On failure *value keeps its former content. */
    if (!e || !value)
        return AUD_ERR_INVALIDPARAMETER;
    *value = (uint32_t)e->value;
    return AUD_SUCCESS;
}

const char *aud_thread_priority_name(int32_t value)
{
    return name_of(k_thread_priorities, sizeof k_thread_priorities / sizeof k_thread_priorities[0], value);
}

/* "IDLE" gives -15 here but 0x40 as a priority class, so the two parsers are not interchangeable. */
aud_error aud_thread_priority_parse(const char *name, int32_t *value)
{
    const struct named_value *e = parse(k_thread_priorities, sizeof k_thread_priorities / sizeof k_thread_priorities[0], name);
    if (!e || !value)
        return AUD_ERR_INVALIDPARAMETER;
    *value = (int32_t)e->value;
    return AUD_SUCCESS;
}

const char *aud_existence_name(int32_t value)
{
    switch (value) {
    case 0: return "DONT_CARE";
    case 1: return "MUST_EXIST";
    case 2: return "MUST_NOT_EXIST";
    default: return "???";
    }
}
