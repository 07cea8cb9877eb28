/* Bodies of ConMon messages whose vendor is Audinate: the common header,
   the queries the monitor sends and readers of the status bodies it
   receives. Numbers are big-endian. Every reader takes the body and its
   received length and checks each field against that length; a field that
   the body's version is too old to carry reads as its fixed default. */
#ifndef CONMON_AUDINATE_H
#define CONMON_AUDINATE_H

#include "aud_error.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONMON_AUDINATE_HEADER_SIZE 8
#define CONMON_AUDINATE_VERSION 0x071F
#define CONMON_AUDINATE_NAME_TEXT 128

enum {
    CONMON_AUDINATE_INTERFACE_STATUS = 0x0011,
    CONMON_AUDINATE_INTERFACE_QUERY = 0x0013,
    CONMON_AUDINATE_CLOCKING_STATUS = 0x0020,
    CONMON_AUDINATE_CLOCKING_QUERY = 0x0021,
    CONMON_AUDINATE_IFSTATS_STATUS = 0x0040,
    CONMON_AUDINATE_IFSTATS_QUERY = 0x0041,
    CONMON_AUDINATE_VERSIONS_STATUS = 0x0060,
    CONMON_AUDINATE_VERSIONS_QUERY = 0x0061,
    CONMON_AUDINATE_SRATE_STATUS = 0x0080,
    CONMON_AUDINATE_SRATE_QUERY = 0x0081,
    CONMON_AUDINATE_ENC_STATUS = 0x0082,
    CONMON_AUDINATE_ENC_QUERY = 0x0083,
    CONMON_AUDINATE_SRATE_PULLUP_STATUS = 0x0084,
    CONMON_AUDINATE_SRATE_PULLUP_QUERY = 0x0085,
    CONMON_AUDINATE_MANF_VERSIONS_STATUS = 0x00C0,
    CONMON_AUDINATE_MANF_VERSIONS_QUERY = 0x00C1,
    CONMON_AUDINATE_TX_FLOW_CHANGE = 0x0104,
    CONMON_AUDINATE_RX_FLOW_CHANGE = 0x0105,
    CONMON_AUDINATE_PROPERTY_CHANGE = 0x0106
};

/* "SRATE_STATUS" and the other names the monitor keeps; null otherwise. */
const char *conmon_audinate_type_name(uint16_t type);

/* Common header; 0 when the body is shorter than the header. */
uint16_t conmon_audinate_get_version(const uint8_t *body, size_t len);
uint16_t conmon_audinate_get_type(const uint8_t *body, size_t len);
uint32_t conmon_audinate_get_word(const uint8_t *body, size_t len);

/* A three-part version word: major in bits 24-31, minor in 16-23, patch in
   0-15. */
uint32_t conmon_audinate_version_join(uint8_t major, uint8_t minor, uint16_t patch);
void conmon_audinate_version_split(uint32_t version, uint8_t *major, uint8_t *minor, uint16_t *patch);

/* Writes a query without settings into body (capacity cap) and returns its
   size, 0 for an unknown query type or too little room. The statistics
   query takes its extended form when `extended` is set. */
size_t conmon_audinate_build_query(uint8_t *body, size_t cap, uint16_t type, uint32_t word, int extended);

/* Status bodies as a device writes them (version 0x071F). Each returns the
   body's size, 0 when cap is too small or an argument is missing. */
struct conmon_network_interface;
size_t conmon_audinate_build_srate_status(uint8_t *body, size_t cap, uint16_t type, uint32_t current,
                                          uint32_t second, uint16_t flag, const uint32_t *values, uint16_t count);
size_t conmon_audinate_build_pullup_status(uint8_t *body, size_t cap, uint32_t current, uint32_t second,
                                           const uint32_t *values, uint16_t count);
size_t conmon_audinate_build_interface_status(uint8_t *body, size_t cap, uint16_t device_flags,
                                              const struct conmon_network_interface *interfaces, uint16_t count);
size_t conmon_audinate_build_manf_versions_status(uint8_t *body, size_t cap, const char *manufacturer,
                                                  const char *model);

/* SRATE_STATUS / ENC_STATUS: current value (12), second value (16), the
   16-bit value at 20 (1 in bodies of version 0x0500 and older). */
aud_error conmon_audinate_read_srate(const uint8_t *body, size_t len, uint32_t *current, uint32_t *second,
                                     uint16_t *flag);
/* SRATE_PULLUP_STATUS: current (12) and second (16) pull-up. */
aud_error conmon_audinate_read_pullup(const uint8_t *body, size_t len, uint32_t *current, uint32_t *second);

/* VERSIONS_STATUS: capability word (0 before version 0x0200), with the
   result of the capability test in bit 0x00080000. */
#define CONMON_AUDINATE_CAPABILITY_BIT 0x00080000u
aud_error conmon_audinate_read_capabilities(const uint8_t *body, size_t len, uint32_t *capabilities);
int conmon_audinate_capability_test(const uint8_t *body, size_t len);

/* MANF_VERSIONS_STATUS: names from version 0x0701; an empty field or an
   older body gives an empty text and NOTFOUND. */
aud_error conmon_audinate_read_manufacturer_name(const uint8_t *body, size_t len,
                                                 char out[CONMON_AUDINATE_NAME_TEXT]);
aud_error conmon_audinate_read_model_name(const uint8_t *body, size_t len, char out[CONMON_AUDINATE_NAME_TEXT]);

/* INTERFACE_STATUS. */
typedef struct conmon_audinate_interface {
    uint32_t link_speed;
    uint16_t flags;
    uint8_t mac[6];
    uint32_t ip_address; /* network order, as all addresses */
    uint32_t netmask;
    uint32_t dns_server;
    uint32_t gateway;
} conmon_audinate_interface;
aud_error conmon_audinate_read_interface_count(const uint8_t *body, size_t len, uint16_t *count);
/* INVALIDPARAMETER for an index not below the count, INVALIDDATA for a
   record that the body does not hold. */
aud_error conmon_audinate_read_interface(const uint8_t *body, size_t len, uint16_t i, conmon_audinate_interface *out);
/* Device flags; 0 in bodies of version 0x0601 and older. */
aud_error conmon_audinate_read_device_flags(const uint8_t *body, size_t len, uint16_t *flags);

/* IFSTATS_STATUS: interface count, the number of statistics records of
   interface i, and the five counters of its record r (the 32-bit words at
   0, 4, 8, 12 and 20). Up to version 0x0200 every interface has exactly one
   record, at 12 + 24 * i. */
#define CONMON_AUDINATE_IFSTATS_COUNTERS 5
aud_error conmon_audinate_read_ifstats_count(const uint8_t *body, size_t len, uint16_t *count);
aud_error conmon_audinate_read_ifstats_record_count(const uint8_t *body, size_t len, uint16_t i, uint16_t *count);
aud_error conmon_audinate_read_ifstats_record(const uint8_t *body, size_t len, uint16_t i, uint16_t r,
                                              uint32_t counters[CONMON_AUDINATE_IFSTATS_COUNTERS]);

/* CLOCKING_STATUS. */
aud_error conmon_audinate_read_clock_lock(const uint8_t *body, size_t len, uint16_t *state, uint16_t *detail);
/* Mute flag of the extension; 0 without an extension or in bodies of
   version 0x0703 and older. */
aud_error conmon_audinate_read_clock_mute(const uint8_t *body, size_t len, uint16_t *mute);
/* Clock-port table (from version 0x071C): port count, and the state of
   port i. */
aud_error conmon_audinate_read_clock_port_count(const uint8_t *body, size_t len, uint16_t *count);
aud_error conmon_audinate_read_clock_port_state(const uint8_t *body, size_t len, uint16_t i, uint16_t *state);
const char *conmon_audinate_clock_state_name(uint16_t state);
const char *conmon_audinate_sync_state_name(uint16_t state);

#ifdef __cplusplus
}
#endif

#endif
