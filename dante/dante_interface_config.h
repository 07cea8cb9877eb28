#ifndef DANTE_INTERFACE_CONFIG_H
#define DANTE_INTERFACE_CONFIG_H

// The PC's own Dante software decides on which adapters the PC takes part
// in Dante (a primary and, on a redundant system, a secondary interface).
// These functions ask its local CMM service, through a short-lived client,
// which adapters those are, and make an adapter the primary one.
//
// Both run on the caller's (GUI) thread. Every wait on the service shares
// one bound (DanteInterfaceConfigBoundMs), so that a PC without the service,
// or a service that never answers, costs the caller at most that long.
// Progress lines go to the debug log.

#include <cstdint>

#include "cmm_client.h"

// The whole time one call may wait on the service: 1.5 s.
constexpr int kDanteInterfaceConfigBoundMs = 1500;

// The bound in force; tests may set another one (0 or less restores the
// default).
int DanteInterfaceConfigBoundMs();
void SetDanteInterfaceConfigBoundMs(int ms);

// The MACs of the interfaces the service has configured now: entry 0 goes to
// primary, entry 1 to secondary; an output whose entry the configuration
// lacks is left as it was. 0, or the library error that ended the exchange
// (10 when the service did not answer in time, 24 when none listens).
int GetDanteConfiguredInterfaceMacs(uint8_t primary[6], uint8_t secondary[6]);

// Makes the adapter named primary the configured primary interface (null:
// none). With a secondary name, that adapter becomes the secondary one (4 on
// a system of one network). Without one, a redundant system keeps its
// configured secondary unless that is the adapter just made primary. 4 for
// an adapter the service does not list (nothing is sent); else 0 or the
// library error of the exchange.
int ConfigureDanteInterfaces(const wchar_t *primary, const wchar_t *secondary);

// Waits up to one second (or maxWaitMs when that is shorter) for the
// client's socket, then processes the client once. Not after a failed wait.
int PollCmmClient(cmm_client *client, int maxWaitMs = 1000);

#endif
