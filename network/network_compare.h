#ifndef NETWORK_COMPARE_H
#define NETWORK_COMPARE_H

// The compare-match list: the live network compared with the saved snapshot,
// one entry per live link with its status, plus one entry per snapshot link
// that is missing now. The network manager rebuilds it whenever the search
// cycle reports a change of the network state; the caller holds the lists it
// passes (or passes copies). The store, the keep-alive list and the main
// window are reached through CMainWindowServices.

#include "snapshot_records.h"
#include "tzn_network_records.h"

#include <QByteArray>
#include <QList>

// The position of the first compare-match entry with the MAC / with the
// parent MAC, port and MAC; false (position unchanged) when none has them.
bool SearchCompareMatchInfo(const QByteArray &macAddr, const QList<StCompareMatchInfo> &list, int &position);
bool SearchCompareMatchInfoByMacPort(const QByteArray &parentMacAddr, int port, const QByteArray &macAddr,
                                     const QList<StCompareMatchInfo> &list, int &position);

// Empties matches and rebuilds it from the links and the terminals (those
// with a state other than 0), compared with snaps when it holds any link
// (every entry "OK" otherwise); then follows the watched devices that moved
// (UpdateKeepAliveConnectInfo) and drops repeated entries (same MAC, parent
// MAC, port and status; the first stays). snaps is consumed: what is left in
// it afterwards are the snapshot links also listed as "LACK" by the last
// pass. Returns 0.
int UpdateCompareMatchInfoList(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms,
                               QList<StSnapConnectInfo> &snaps, QList<StCompareMatchInfo> &matches);

// The keep-alive follow-up: a watched device that is not in matches gets an
// "OK" entry at its watched position; one that turns up at another position
// takes its alive check there (store, keep-alive list and the main window's
// RequestConfirmExecutionThreadInfChange). Stores the keep-alive list back
// only when it changed. Returns 0.
int UpdateKeepAliveConnectInfo(QList<StCompareMatchInfo> &matches);

#endif // NETWORK_COMPARE_H
