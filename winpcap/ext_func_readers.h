#ifndef EXT_FUNC_READERS_H
#define EXT_FUNC_READERS_H

// Reads of a switch's bulk status through the extended functions, for the
// store's readers: each answers -1 when the switch cannot serve the read (or
// the read failed), so that the caller falls back on single-parameter reads.
// They run on the caller's thread and reach the controller and the store
// through the main window's services.

#include "bulk_status_records.h"

#include <QByteArray>
#include <QList>

// Reads the three unit status tables of "status-port-all" (selector pairs
// (1, 0), (1, 1), (1, 2), those whose bit is set in bits 0-2 of the fourth
// function value) into the store's detail record. 0, or -1 with the store
// unchanged when the switch does not serve the read or any table fails.
int ExtFunc_GetStatusPortAll(const QByteArray &mac);

// The version-2 "status-port-all" read of attribute 4 (port bandwidth
// usage): selector 2, 4, a, b, c, d and the attribute ids. Needs bit 4 of the
// thirteenth function value. 0 with *answer filled, or -1.
int ExtFunc_GetStatusPortAllV2_AttributeID4(const QByteArray &mac, int a, int b, int c, int d,
                                           const QList<int> &attributeIds, StBulkPortAllV2 *answer);

#endif // EXT_FUNC_READERS_H
