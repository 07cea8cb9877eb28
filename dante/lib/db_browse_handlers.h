/* What the device browser does with each service type: a resolved handler
 * that reads the instance's host, port and TXT keys and merges them into the
 * device tree, and a lost handler that takes the service out again. A bad
 * advertisement is logged and skipped; it never stops the browser. */
#ifndef DB_BROWSE_HANDLERS_H
#define DB_BROWSE_HANDLERS_H

#include <stdint.h>

#include "db_browse.h"

#ifdef __cplusplus
extern "C" {
#endif

/* host_name: the first label of the resolved host; port in network order. */
typedef void (*db_browse_resolved_fn)(db_resolve *resolve, const char *host_name, uint16_t port_be,
                                      uint16_t txt_len, const unsigned char *txt);
typedef void (*db_browse_lost_fn)(db_browse *browse, unsigned network, const char *name);

void db_browse_media_device_resolved(db_resolve *resolve, const char *host_name, uint16_t port_be,
                                     uint16_t txt_len, const unsigned char *txt);
void db_browse_media_channel_resolved(db_resolve *resolve, const char *host_name, uint16_t port_be,
                                      uint16_t txt_len, const unsigned char *txt);
void db_browse_conmon_device_resolved(db_resolve *resolve, const char *host_name, uint16_t port_be,
                                      uint16_t txt_len, const unsigned char *txt);
void db_browse_safe_mode_device_resolved(db_resolve *resolve, const char *host_name, uint16_t port_be,
                                         uint16_t txt_len, const unsigned char *txt);
void db_browse_upgrade_mode_device_resolved(db_resolve *resolve, const char *host_name, uint16_t port_be,
                                            uint16_t txt_len, const unsigned char *txt);
void db_browse_via_device_resolved(db_resolve *resolve, const char *host_name, uint16_t port_be,
                                   uint16_t txt_len, const unsigned char *txt);

void db_browse_media_device_lost(db_browse *browse, unsigned network, const char *name);
void db_browse_media_channel_lost(db_browse *browse, unsigned network, const char *name);
void db_browse_conmon_device_lost(db_browse *browse, unsigned network, const char *name);
void db_browse_safe_mode_device_lost(db_browse *browse, unsigned network, const char *name);
void db_browse_upgrade_mode_device_lost(db_browse *browse, unsigned network, const char *name);
void db_browse_via_device_lost(db_browse *browse, unsigned network, const char *name);

#ifdef __cplusplus
}
#endif

#endif
