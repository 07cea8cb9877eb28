// The cautions and history events of the differences between the live
// network and the saved snapshot, and the clean-up of port-bound cautions
// whose port no longer leads anywhere.
#include "network_manager.h"

#include "device_info_store.h"
#include "network_event_codes.h"
#include "snapshot.h"
#include "tzn_standard_c_lib.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {

// Null when there are no main window services or when they hold no snapshot. Its callers below
// test for that before they use the pointer.
CSnapshot *Snapshot()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetCSnapshot() : nullptr;
}

// A range test, so it relies on EV_SNAPSHOT_PORT_DIFF being the lowest and EV_SNAPSHOT_MISSING the
// highest difference code. Whatever value lies between them is taken off the caution list at the
// start of each UpdateNetworkEventInfo run.
bool IsSnapDiffCode(int code)
{
    return code >= EV_SNAPSHOT_PORT_DIFF && code <= EV_SNAPSHOT_MISSING;
}

// Two registrations describe the same difference.
bool SameDifference(const StNetworkCautionInfo &a, const StNetworkCautionInfo &b)
{
    // The time is not compared: DifferenceCaution stamps the current time on each run, so a
    // comparison that included it would not recognise the caution of the run before.
    return a.GetCode() == b.GetCode() && a.GetMacAddr() == b.GetMacAddr() && a.GetMacAddr2() == b.GetMacAddr2()
           && a.GetPortList() == b.GetPortList() && a.GetMacPortInfo().GetMacAddr() == b.GetMacPortInfo().GetMacAddr()
           && a.GetMacPortInfo().GetPort() == b.GetMacPortInfo().GetPort();
}

} // namespace

QList<StSnapConnectInfo> CNetworkManager::GetSnapConnectInfoList() const
{
    const CSnapshot *snapshot = Snapshot();
    // Without a snapshot the list is empty, so the link searches simply find nothing.
    return snapshot ? snapshot->GetSnapConnectInfoList() : QList<StSnapConnectInfo>();
}

bool CNetworkManager::IsSnapshotEmpty() const
{
    const CSnapshot *snapshot = Snapshot();
    // A missing snapshot counts as an empty one.
    return !snapshot || snapshot->IsSnapConnectInfoEmpty();
}

int CNetworkManager::UpdateNetworkEventInfo(const QList<StCompareMatchInfo> &matches)
{
    // Collects the change bits for the caller to send. The caution lock comes first, then the
    // event lock, and both stay held to the end because RegisterDifference appends to both lists
    // without locking.
    int result = 0;
    const QByteArray pc = GetPcMacAddress();
    QMutexLocker cautionLock(&m_mxCaution);
    QMutexLocker eventLock(&m_mxEvent);
    // The differences of the previous run leave the list; each one that is
    // still there comes back as it was, and only a new one (or one that had
    // ended in between) is recorded in the history again. Registering every
    // run anew would repeat the same rows on every change of the network.
    QList<StNetworkCautionInfo> previous;
    for (int i = 0; i < m_networkCautionInfoList.size();) {
        // After takeAt the next entry has moved to index i, so i advances only when the entry
        // stays.
        if (IsSnapDiffCode(m_networkCautionInfoList.at(i).GetCode()))
            previous.append(m_networkCautionInfoList.takeAt(i));
        else
            ++i;
    }
    for (const StCompareMatchInfo &entry : matches) {
        // The PC's own address is not reported as a difference. When that address is not known the
        // test is off, so that it cannot match entries with an empty address.
        if (!pc.isEmpty() && entry.m_macAddr == pc)
            continue;
        switch (entry.m_status) {
        case PORT_UNMATCH:
        case MODEL_UNMATCH:
        case LACK:
            result |= UpdateNetworkEventInfoMismatch(matches, entry, previous);
            break;
        case UNKNOW:
            result |= UpdateNetworkEventInfoUnknown(matches, entry, previous);
            break;
        default:
            break;
        }
    }
    // A difference that did not come back has ended.
    QList<QByteArray> ended;
    // A vanished difference changes the message area even if the same address has another one
    // left. The history row further down needs the address to have none left.
    for (const StNetworkCautionInfo &old : previous) {
        const bool kept = std::any_of(m_networkCautionInfoList.cbegin(), m_networkCautionInfoList.cend(),
                                      [&](const StNetworkCautionInfo &c) { return SameDifference(c, old); });
        if (!kept)
            result |= kNotifyMessageArea;
    }
    // One EV_SNAPSHOT_MATCH row per address, and that address is the parent DifferenceCaution puts
    // first. If ports 3 and 5 of one switch differed and only port 3 is right again, no row is
    // written; once both are right, one row is.
    for (const StNetworkCautionInfo &old : previous) {
        const QByteArray mac = old.GetMacAddr();
        // The list holds the addresses already looked at, whether their differences ended or not,
        // so an address with several old differences is handled once.
        if (ended.contains(mac))
            continue;
        ended.append(mac);
        const bool still = std::any_of(m_networkCautionInfoList.cbegin(), m_networkCautionInfoList.cend(),
                                       [&](const StNetworkCautionInfo &c) {
                                           return c.GetMacAddr() == mac && IsSnapDiffCode(c.GetCode());
                                       });
        if (still)
            continue;
        // The row takes the ports of the first old difference of this address, and port 0 in the
        // pair when that one had no port.
        const QList<uint> ports = old.GetPortList();
        const int firstPort = ports.isEmpty() ? 0 : static_cast<int>(ports.first());
        AppendNetworkEventInfo(StNetworkEventInfo(QDateTime::currentDateTime(), EV_SNAPSHOT_MATCH, mac, mac, ports,
                                                  StMacPortInfo(mac, firstPort)));
        result |= kNotifyHistoryArea;
    }
    return result;
}

namespace {

// Appends the caution (and, when it is new, its event); the caller holds
// the caution and event locks. Result bits.
int RegisterDifference(CNetworkManager &manager, const StNetworkCautionInfo &caution,
                       const QList<StNetworkCautionInfo> &previous)
{
    for (const StNetworkCautionInfo &old : previous) {
        if (SameDifference(old, caution)) {
            // The old caution goes back rather than the new one, so it keeps the time at which the
            // difference was first seen. No bit is returned because nothing visible changed.
            manager.AppendNetworkCautionInfo(old);
            return 0;
        }
    }
    manager.AppendNetworkCautionInfo(caution);
    manager.AppendNetworkEventInfo(StNetworkEventInfo(caution.GetTime(), caution.GetCode(), caution.GetMacAddr(),
                                                      caution.GetMacAddr2(), caution.GetPortList(),
                                                      caution.GetMacPortInfo()));
    return CNetworkManager::kNotifyMessageArea | CNetworkManager::kNotifyHistoryArea;
}

// The parent goes first and the device second, with the port on the parent as a list of one. The
// match rows of UpdateNetworkEventInfo depend on that order.
StNetworkCautionInfo DifferenceCaution(int code, const StCompareMatchInfo &entry, const StMacPortInfo &pair)
{
    return StNetworkCautionInfo(QDateTime::currentDateTime(), code, entry.m_parentMacAddr, entry.m_macAddr,
                                QList<uint>{static_cast<uint>(entry.m_port)}, pair, 1);
}

} // namespace

int CNetworkManager::UpdateNetworkEventInfoMismatch(const QList<StCompareMatchInfo> &matches,
                                                    const StCompareMatchInfo &entry,
                                                    const QList<StNetworkCautionInfo> &previous)
{
    int code = 0;
    // This pair, the device with the port it was compared on, stays for MODEL_UNMATCH and LACK;
    // only PORT_UNMATCH replaces it.
    StMacPortInfo pair(entry.m_macAddr, entry.m_port);
    switch (entry.m_status) {
    case PORT_UNMATCH: {
        code = EV_SNAPSHOT_PORT_DIFF;
        QByteArray mac;
        int port = 0;
        // The caution is registered even without a snapshot or a counterpart; mac and port then
        // keep the empty address and 0 unless the lookup fills them.
        if (const CSnapshot *snapshot = Snapshot())
            snapshot->GetConnectPortUnmatchInfo(matches, entry.m_parentMacAddr, entry.m_macAddr, mac, port);
        pair = StMacPortInfo(mac, port);
        break;
    }
    case MODEL_UNMATCH:
        code = EV_SNAPSHOT_DEVICE_DIFF;
        break;
    case LACK:
        code = EV_SNAPSHOT_MISSING;
        break;
    default:
        return 0;
    }
    return RegisterDifference(*this, DifferenceCaution(code, entry, pair), previous);
}

int CNetworkManager::UpdateNetworkEventInfoUnknown(const QList<StCompareMatchInfo> &matches,
                                                   const StCompareMatchInfo &entry,
                                                   const QList<StNetworkCautionInfo> &previous)
{
    // Two unknown devices wired to each other appear twice, each as the
    // other's parent: only one of them is reported.
    const QList<StSnapConnectInfo> snaps = GetSnapConnectInfoList();
    for (const StCompareMatchInfo &p : matches) {
        // Looks for the mirror entry: p hangs below this device, and this device hangs below p.
        if (p.m_status != UNKNOW || p.m_macAddr != entry.m_parentMacAddr || p.m_parentMacAddr != entry.m_macAddr)
            continue;
        int position = 0;
        // Only the two results matter here; position is overwritten and not read.
        const bool entryParentKnown = SearchSnapConnectInfoByParent(entry.m_parentMacAddr, snaps, position);
        const bool otherParentKnown = SearchSnapConnectInfoByParent(p.m_parentMacAddr, snaps, position);
        // An entry whose parent has links in the snapshot is registered. If neither address is a
        // parent there, the smaller parent address decides: with parents that differ only in a
        // last byte of 01 and 02, the entry below 01 is kept and its mirror returns 0.
        const bool register_ = entryParentKnown
                               || (!otherParentKnown && qstrcmp(entry.m_parentMacAddr, p.m_parentMacAddr) < 0);
        if (!register_)
            return 0;
        break;
    }
    return RegisterDifference(*this, DifferenceCaution(EV_SNAPSHOT_UNKNOWN_DEVICE, entry,
                                                       StMacPortInfo(entry.m_macAddr, entry.m_port)),
                              previous);
}

int CNetworkManager::UpdatePortEventInfo(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms)
{
    // Only cautions are touched, so the event lock is not needed and no history row is written.
    QMutexLocker lock(&m_mxCaution);
    int result = 0;
    for (int i = 0; i < m_networkCautionInfoList.size();) {
        StNetworkCautionInfo &caution = m_networkCautionInfoList[i];
        const int code = caution.GetCode();
        if (code != EV_SFP_RX_LOW && code != EV_SFP_RX_HIGH && code != EV_QOS_SEND_HIGH
            && code != EV_QOS_SEND_LIMIT) {
            ++i;
            continue;
        }
        const QByteArray mac = caution.GetMacAddr();
        QList<uint> ports = caution.GetPortList();
        bool changed = false;
        for (int p = 0; p < ports.size();) {
            int index = 0;
            const int port = static_cast<int>(ports.at(p));
            // One hit in either list keeps the port. A caution for ports 3 and 7 of which only 7
            // still leads somewhere shrinks to port 7; with neither left it is removed whole.
            if (!SearchConnectInfo(connects, mac, port, &index) && !SearchTermConnectInfo(terms, mac, port, &index)) {
                ports.removeAt(p);
                changed = true;
            } else {
                ++p;
            }
        }
        if (!changed) {
            ++i;
            continue;
        }
        result |= kNotifyMessageArea;
        if (ports.isEmpty()) {
            m_networkCautionInfoList.removeAt(i);
        } else {
            // ports is a local copy, so the shortened list has to be written back.
            caution.SetPortList(ports);
            ++i;
        }
    }
    return result;
}

int CNetworkManager::UpdatePortLoopStatus(const QByteArray &mac, int kind, int port, uint8_t loop)
{
    // The store takes the kind before the address, unlike this method. Without a store the status
    // is dropped, and the result is 0 either way.
    if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore())
        store->UpdateModelDataInfoLoopStatus(kind, mac, port, loop);
    return 0;
}
