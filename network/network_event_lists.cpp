// The caution list (conditions present now) and the event list (the
// history) of the network manager: the bounded appends, the registrations
// with their identity rules and the deletions. Each operation holds one list
// lock for its whole run; compare-match copies and store reads are taken
// before that lock, never under it.

#include "network_manager.h"

#include "device_info_store.h"
#include "event_queue.h"
#include "history_file.h"
#include "tzn_standard_c_lib.h"

#include <algorithm>

namespace {

// Upper bound on entries, applied to both lists by the two append functions. The registrations and
// deletions answer with the bits below, or 0 when nothing needs to be shown anew, so a caller can
// OR several answers together.
constexpr int kListLimit = 1000;
constexpr int kBitCaution = CNetworkManager::kNotifyMessageArea;
constexpr int kBitEvent = CNetworkManager::kNotifyHistoryArea;

// Can be null, so callers test the pointer before using it.
CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

// This is local system time, so a clock change can give a later row an earlier time. Searches for
// the oldest or newest entry therefore go by list position and do not compare times.
QDateTime Now()
{
    return QDateTime::currentDateTime();
}

// The first (oldest) caution that matches; -1 when none does.
template <class Matches>
int FindCaution(const QList<StNetworkCautionInfo> &list, Matches matches)
{
    // Appends go to the end, so the lowest index is the oldest entry. The returned index holds
    // only while the caller keeps the list lock and has not removed or appended anything.
    for (int i = 0; i < list.size(); ++i) {
        if (matches(list.at(i)))
            return i;
    }
    return -1;
}

// The newest event that matches; -1 when none does.
template <class Matches>
int FindEventNewest(const QList<StNetworkEventInfo> &list, Matches matches)
{
    // Walks backwards because the last row for a condition tells its present state, while earlier
    // rows are history. Starting at size - 1 also covers the empty list: the loop does not run and
    // -1 is returned.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (matches(list.at(i)))
            return i;
    }
    return -1;
}

// Builds a caution for a single port. Registrations without a second device pass mac again as
// secondMac.
StNetworkCautionInfo NewCaution(const QByteArray &mac, int code, int port, int value, const QByteArray &secondMac)
{
    const uint p = static_cast<uint>(port);
    StNetworkCautionInfo caution(Now(), code, mac, secondMac, QList<uint>{p}, StMacPortInfo(mac, port), 1,
                                 QList<uint>{p}, value);
    return caution;
}

// Marks a repeated registration: the state flag, and for a loop the port's
// repeat.
void MarkRepeated(StNetworkCautionInfo &caution, int code, int port)
{
    // The entry keeps its place and its time. Callers return 0 after this, so a repeat does not
    // announce the caution again.
    caution.SetStateFlag(1);
    if (code == EV_LOOP_DETECT)
        caution.AddPort2(static_cast<uint>(port));
}

// The two codes are two degrees of one condition, the send load of a queue. Code that looks for a
// queue's entry must accept both.
bool IsQosCode(int code)
{
    return code == EV_QOS_SEND_HIGH || code == EV_QOS_SEND_LIMIT;
}

} // namespace

// ---------------------------------------------------------------------------
// Bounded appends

int CNetworkManager::AppendNetworkCautionInfo(const StNetworkCautionInfo &caution)
{
    // Makes room before adding: at 1000 entries one is dropped, leaving 999, and the append brings
    // the list back to 1000. The function takes no lock itself, so the caller must hold
    // m_mxCaution. The argument must not refer to an element of this list, because dropping the
    // oldest entry could destroy it.
    while (m_networkCautionInfoList.size() >= kListLimit)
        m_networkCautionInfoList.removeFirst();
    m_networkCautionInfoList.append(caution);
    return 0;
}

// Works like the caution append, with m_mxEvent held by the caller, and also asks for the history
// to be saved. Registrations and end rows both come through here, so neither needs its own save
// request.
int CNetworkManager::AppendNetworkEventInfo(const StNetworkEventInfo &event)
{
    while (m_networkEventInfoList.size() >= kListLimit)
        m_networkEventInfoList.removeFirst();
    m_networkEventInfoList.append(event);
    // The thread may not exist, and while writing is on hold no request is made. The row is in the
    // list either way, so a save requested by a later append can still include it.
    if (m_historyFileWriteThread && !m_historyFileWriteThread->IsWriteHold())
        m_historyFileWriteThread->RequestHistoryFileSave();
    return 0;
}

// ---------------------------------------------------------------------------
// Caution registration

int CNetworkManager::RegistNetworkCautionInfoListCmn(const QByteArray &mac, int code, int port, int value)
{
    // One caution stands for a mac and code and gathers the ports. Port 1 creates an entry with
    // {1}; port 3 then moves it to the end with {1, 3} and returns the bit again; a second report
    // for port 3 only marks the repeat and returns 0. The value stays that of the first
    // registration.
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        return c.GetMacAddr() == mac && c.GetCode() == code;
    });
    if (i < 0) {
        AppendNetworkCautionInfo(NewCaution(mac, code, port, value, mac));
        return kBitCaution;
    }
    StNetworkCautionInfo &found = m_networkCautionInfoList[i];
    if (found.ContainsPort(static_cast<uint>(port))) {
        MarkRepeated(found, code, port);
        return 0;
    }
    // A new port of a present condition: the caution moves to the end, so
    // the notification area shows it as new.
    StNetworkCautionInfo moved = found;
    // Works on a copy, since the reference into the list is no longer valid once the entry is
    // removed.
    moved.AddPort(static_cast<uint>(port));
    moved.SetTime(Now());
    // Remove first, then append. In a full list this goes from 1000 to 999 and back to 1000, so no
    // other caution is lost. Appending first would drop the oldest entry and shift index i.
    m_networkCautionInfoList.removeAt(i);
    AppendNetworkCautionInfo(moved);
    return kBitCaution;
}

// Variant for conditions without a port. The argument takes the port's place in the identity, so
// the same mac and code can be present several times with different arguments. A repeat leaves the
// existing entry untouched.
int CNetworkManager::RegistNetworkCautionInfoListCmn(const QByteArray &mac, int code, const StEventData &event)
{
    QMutexLocker lock(&m_mxCaution);
    const int argument = event.argument3;
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        return c.GetMacAddr() == mac && c.GetCode() == code && c.GetValue3() == argument;
    });
    if (i >= 0)
        return 0;
    AppendNetworkCautionInfo(StNetworkCautionInfo(Now(), code, mac, mac, {}, StMacPortInfo(), 1, {}, 0, QString(),
                                                  0, argument));
    return kBitCaution;
}

// Here the port belongs to the identity: ports 1 and 3 give two separate cautions, where the
// common registration would give one with both ports. A repeat sets the state flag, and nothing
// moves to the end.
int CNetworkManager::RegistNetworkCautionInfoListCmn1Port(const QByteArray &mac, int code, int port, int value)
{
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        return c.GetMacAddr() == mac && c.GetCode() == code && c.ContainsPort(static_cast<uint>(port));
    });
    if (i >= 0) {
        m_networkCautionInfoList[i].SetStateFlag(1);
        return 0;
    }
    AppendNetworkCautionInfo(NewCaution(mac, code, port, value, mac));
    return kBitCaution;
}

// Identity is mac, port and queue, with the queue number kept in the caution's value. The code is
// left out of the identity so that a queue has one entry, either high or limit, and not one of
// each.
int CNetworkManager::RegistNetworkCautionInfoListCmn1PortQueue(const QByteArray &mac, int code, int port, int queue)
{
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        return IsQosCode(c.GetCode()) && c.GetMacAddr() == mac && c.ContainsPort(static_cast<uint>(port))
               && c.GetValue() == queue;
    });
    if (i >= 0) {
        StNetworkCautionInfo &found = m_networkCautionInfoList[i];
        found.SetStateFlag(1);
        if (found.GetCode() == code)
            return 0;
        // The load changed between high and limit: the entry keeps its place.
        found.SetCode(code);
        found.SetTime(Now());
        // A changed code counts as news, so the bit is returned even though no entry was added.
        // For example, queue 5 going from high to limit gives the bit once, and the next limit
        // report gives 0.
        return kBitCaution;
    }
    AppendNetworkCautionInfo(NewCaution(mac, code, port, queue, mac));
    return kBitCaution;
}

// Searches a local copy of the compare-match list for a device below the parent's port. An empty
// wanted accepts the first device found there; otherwise the result is wanted itself or empty.
// Empty thus means that no suitable device is on the port.
QByteArray CNetworkManager::DeviceOnPort(const QByteArray &parent, int port, const QByteArray &wanted)
{
    QList<StCompareMatchInfo> matches;
    GetCompareMatchInfoList(matches);
    for (const StCompareMatchInfo &m : matches) {
        if (m.GetParentMacAddr() == parent && m.GetPort() == port
            && (wanted.isEmpty() || m.GetMacAddr() == wanted))
            return m.GetMacAddr();
    }
    return QByteArray();
}

// Gives an empty text when no store is registered, so the registration goes on without an address.
QString CNetworkManager::DetailIpAddr(const QByteArray &mac)
{
    CDeviceInfoStore *store = Store();
    if (!store)
        return QString();
    StModelDetailInfo detail;
    store->GetModelDetailInfo(mac, detail);
    return detail.GetIpAddr();
}

int CNetworkManager::RegistNetworkCautionInfoList1Port1Row(const QByteArray &mac, int code, int port, int value,
                                                           quint8 hidden, const QByteArray &secondMac)
{
    // A caution of this kind needs a known device on the port; without one, nothing is registered
    // and 0 is returned. With secondMac given, device equals secondMac from here on.
    const QByteArray device = DeviceOnPort(mac, port, secondMac);
    if (device.isEmpty())
        return 0;
    const QString address = DetailIpAddr(device);
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        if (c.GetMacAddr() != mac || c.GetCode() != code)
            return false;
        // Without a secondMac the caller named no device, so the port identifies the caution, even
        // if another device has been matched on that port since.
        return secondMac.isEmpty() ? c.ContainsPort(static_cast<uint>(port)) : c.GetMacAddr2() == device;
    });
    if (i >= 0 && m_networkCautionInfoList.at(i).ContainsPort(static_cast<uint>(port))) {
        MarkRepeated(m_networkCautionInfoList[i], code, port);
        return 0;
    }
    StNetworkCautionInfo caution = NewCaution(mac, code, port, value, device);
    // The text is the device's address at registration; a repeat returns earlier and does not
    // refresh it.
    caution.SetText(address);
    caution.SetFlag2(hidden);
    AppendNetworkCautionInfo(caution);
    return kBitCaution;
}

// Takes the second device from the caller and does not look it up in the compare-match list, so it
// need not be known on the port. The address stored as text is that of secondMac.
int CNetworkManager::RegistNetworkCautionInfoListKaldoMasterDuplicate(const QByteArray &mac, int code, int port,
                                                                     int value, const QByteArray &secondMac)
{
    const QString address = DetailIpAddr(secondMac);
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        return c.GetMacAddr() == mac && c.GetCode() == code && c.GetMacAddr2() == secondMac;
    });
    if (i >= 0 && m_networkCautionInfoList.at(i).ContainsPort(static_cast<uint>(port))) {
        MarkRepeated(m_networkCautionInfoList[i], code, port);
        return 0;
    }
    StNetworkCautionInfo caution = NewCaution(mac, code, port, value, secondMac);
    caution.SetText(address);
    AppendNetworkCautionInfo(caution);
    return kBitCaution;
}

// ---------------------------------------------------------------------------
// Event registration

int CNetworkManager::RegistNetworkEventInfoListCmn(const QByteArray &mac, int code, int port, int value)
{
    // No search for an earlier row: each call adds one, even for the same mac, code and port.
    // Callers must report changes, not states.
    QMutexLocker lock(&m_mxEvent);
    AppendNetworkEventInfo(StNetworkEventInfo(Now(), code, mac, mac, QList<uint>{static_cast<uint>(port)},
                                              StMacPortInfo(mac, port), value));
    return kBitEvent;
}

// The row has no port; the event's argument is stored in it instead.
int CNetworkManager::RegistNetworkEventInfoListCmn(const QByteArray &mac, int code, const StEventData &event)
{
    QMutexLocker lock(&m_mxEvent);
    AppendNetworkEventInfo(StNetworkEventInfo(Now(), code, mac, mac, {}, StMacPortInfo(), 0, QString(), 0, 0,
                                              QString(), 0, event.argument3));
    return kBitEvent;
}

int CNetworkManager::RegistNetworkEventInfoList1Port1Row(const QByteArray &mac, int code, int port)
{
    QMutexLocker lock(&m_mxEvent);
    const int i = FindEventNewest(m_networkEventInfoList, [&](const StNetworkEventInfo &e) {
        // The port is also kept in value 2, because the end row no longer has it in its port list.
        // A start on port 3 writes a row with {3}; its end writes one with an empty list and value
        // 2 still 3. The next start finds that end row, sees that port 3 is not on, and writes a
        // new row.
        return e.GetMacAddr() == mac && e.GetCode() == code && e.GetValue2() == port;
    });
    if (i >= 0 && m_networkEventInfoList.at(i).ContainsPort(static_cast<uint>(port)))
        return 0;
    AppendNetworkEventInfo(StNetworkEventInfo(Now(), code, mac, mac, QList<uint>{static_cast<uint>(port)},
                                              StMacPortInfo(), 0, QString::number(port), port));
    return kBitEvent;
}

int CNetworkManager::RegistNetworkEventInfoListLoopTrap(const QByteArray &mac, int code, int port)
{
    // The newest row for mac and code holds the full set of ports now affected, so it alone
    // decides whether the port is new. Port 1 gives a row with {1}, port 3 a further row with {1,
    // 3}, and another report for port 3 gives nothing.
    QMutexLocker lock(&m_mxEvent);
    const int i = FindEventNewest(m_networkEventInfoList, [&](const StNetworkEventInfo &e) {
        return e.GetMacAddr() == mac && e.GetCode() == code;
    });
    if (i < 0) {
        AppendNetworkEventInfo(
            StNetworkEventInfo(Now(), code, mac, mac, QList<uint>{static_cast<uint>(port)}, StMacPortInfo()));
        return kBitEvent;
    }
    if (m_networkEventInfoList.at(i).ContainsPort(static_cast<uint>(port)))
        return 0;
    // One row per change: the row carries every port the condition is on now.
    StNetworkEventInfo row = m_networkEventInfoList.at(i);
    // Changes a copy, so the earlier row stays in the history as it was.
    row.AddPort(static_cast<uint>(port));
    row.SetTime(Now());
    AppendNetworkEventInfo(row);
    return kBitEvent;
}

int CNetworkManager::RegistNetworkEventInfoListKaldoMasterDuplicate(const QByteArray &mac, int code, int port,
                                                                   int value, const QByteArray &secondMac)
{
    QMutexLocker lock(&m_mxEvent);
    AppendNetworkEventInfo(StNetworkEventInfo(Now(), code, mac, secondMac, QList<uint>{static_cast<uint>(port)},
                                              StMacPortInfo(mac, port), value));
    return kBitEvent;
}

int CNetworkManager::RegistNetworkEventInfoListPoeStartStop(const QByteArray &mac, int code, int port, int value,
                                                           const QByteArray &secondMac)
{
    // The separate test for an empty secondMac is needed because DeviceOnPort takes an empty
    // address to mean whatever device is there. Without it, a row without a second device could be
    // written.
    if (DeviceOnPort(mac, port, secondMac).isEmpty() || secondMac.isEmpty())
        return 0;
    const QString address = DetailIpAddr(secondMac);
    QMutexLocker lock(&m_mxEvent);
    AppendNetworkEventInfo(StNetworkEventInfo(Now(), code, mac, secondMac, QList<uint>{static_cast<uint>(port)},
                                              StMacPortInfo(mac, port), value, QString(), 0, 0, address));
    return kBitEvent;
}

int CNetworkManager::RegistNetworkEventInfoListSafemode(const QByteArray &mac, int code, int port,
                                                       const QString &deviceName)
{
    QMutexLocker lock(&m_mxEvent);
    AppendNetworkEventInfo(StNetworkEventInfo(Now(), code, mac, mac, QList<uint>{static_cast<uint>(port)},
                                              StMacPortInfo(), 0, deviceName));
    return kBitEvent;
}

int CNetworkManager::RegistNetworkEventInfoListSettingResult(const QByteArray &mac, const QString &text)
{
    // Belongs to the device as a whole, so the port list stays empty. The outcome is carried by
    // the text, and each call adds a row.
    QMutexLocker lock(&m_mxEvent);
    AppendNetworkEventInfo(
        StNetworkEventInfo(Now(), EV_SETTING_RESULT, mac, mac, QList<uint>(), StMacPortInfo(), 0, text));
    return kBitEvent;
}

int CNetworkManager::RegistNetworkStatusPoeSupplyLevel(const QByteArray &mac, int code, int port, int level)
{
    QMutexLocker lock(&m_mxEvent);
    const int i = FindEventNewest(m_networkEventInfoList, [&](const StNetworkEventInfo &e) {
        return e.GetMacAddr() == mac && e.GetCode() == code;
    });
    // Writes a row only when the level changes. With no earlier row, level 0 counts as the
    // starting state: the reports 0, 2, 2, 0 give two rows, one for 2 and one for the return to 0.
    // The port is stored but not compared.
    if (i >= 0 ? m_networkEventInfoList.at(i).GetValue3() == level : level == 0)
        return 0;
    AppendNetworkEventInfo(StNetworkEventInfo(Now(), code, mac, mac, QList<uint>{static_cast<uint>(port)},
                                              StMacPortInfo(), 0, QString(), 0, level));
    return kBitEvent;
}

// Same rule as for the supply level, but the level is kept in value 4. The search compares mac and
// code alone, so the two kinds of level need different codes.
int CNetworkManager::RegistNetworkStatusPoeMaxSupplyLevel(const QByteArray &mac, int code, int port, int level)
{
    QMutexLocker lock(&m_mxEvent);
    const int i = FindEventNewest(m_networkEventInfoList, [&](const StNetworkEventInfo &e) {
        return e.GetMacAddr() == mac && e.GetCode() == code;
    });
    if (i >= 0 ? m_networkEventInfoList.at(i).GetValue4() == level : level == 0)
        return 0;
    AppendNetworkEventInfo(StNetworkEventInfo(Now(), code, mac, mac, QList<uint>{static_cast<uint>(port)},
                                              StMacPortInfo(), 0, QString(), 0, 0, QString(), level));
    return kBitEvent;
}

// ---------------------------------------------------------------------------
// Deletion

namespace {

// Takes the port out of the caution at i: the last port removes the caution,
// otherwise the rest moves to the end with the current time.
int RemovePortFromCaution(QList<StNetworkCautionInfo> &list, int i, int port,
                          const std::function<void(const StNetworkCautionInfo &)> &append)
{
    // The port must be in the caution, otherwise nothing changes and 0 is returned. The bit is
    // returned for a partial removal too: from {1, 3}, taking out 3 leaves {1} as the last entry,
    // and taking out 1 then removes the caution.
    if (i < 0 || !list.at(i).ContainsPort(static_cast<uint>(port)))
        return 0;
    StNetworkCautionInfo rest = list.at(i);
    // Taken out before the append, so the shorter entry replaces the old one and a full list loses
    // no other caution.
    list.removeAt(i);
    if (rest.GetPortCount() >= 2) {
        rest.RemovePort(static_cast<uint>(port));
        rest.SetTime(Now());
        append(rest);
    }
    return kBitCaution;
}

} // namespace

int CNetworkManager::DeleteNetworkCautionInfoListCmn(const QByteArray &mac, int code, int port)
{
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        return c.GetMacAddr() == mac && c.GetCode() == code;
    });
    // The lambda lets the free function add the remaining caution through the bounded append,
    // under the lock already held here.
    return RemovePortFromCaution(m_networkCautionInfoList, i, port,
                                 [this](const StNetworkCautionInfo &c) { AppendNetworkCautionInfo(c); });
}

// Variant for cautions that are told apart by their second device as well.
int CNetworkManager::DeleteNetworkCautionInfoListCmn(const QByteArray &mac, int code, int port,
                                                     const QByteArray &secondMac)
{
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        return c.GetMacAddr() == mac && c.GetCode() == code && c.GetMacAddr2() == secondMac;
    });
    return RemovePortFromCaution(m_networkCautionInfoList, i, port,
                                 [this](const StNetworkCautionInfo &c) { AppendNetworkCautionInfo(c); });
}

// Counterpart of the registration by argument. It removes every match and tells from the list size
// whether there was one; the remaining cautions keep their order.
int CNetworkManager::DeleteNetworkCautionInfoListCmn(const QByteArray &mac, int code, const StEventData &event)
{
    QMutexLocker lock(&m_mxCaution);
    const int before = m_networkCautionInfoList.size();
    const int argument = event.argument3;
    m_networkCautionInfoList.erase(
        std::remove_if(m_networkCautionInfoList.begin(), m_networkCautionInfoList.end(),
                       [&](const StNetworkCautionInfo &c) {
                           return c.GetMacAddr() == mac && c.GetCode() == code && c.GetValue3() == argument;
                       }),
        m_networkCautionInfoList.end());
    return m_networkCautionInfoList.size() != before ? kBitCaution : 0;
}

// Removes the whole entry, since this kind holds one port. The given secondMac is compared
// directly, without a compare-match lookup, so the caution can still be removed after the device
// has left the port.
int CNetworkManager::DeleteNetworkCautionInfoList1Port1Row(const QByteArray &mac, int code, int port,
                                                           const QByteArray &secondMac)
{
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        if (c.GetMacAddr() != mac || c.GetCode() != code)
            return false;
        return secondMac.isEmpty() ? c.ContainsPort(static_cast<uint>(port)) : c.GetMacAddr2() == secondMac;
    });
    if (i < 0 || !m_networkCautionInfoList.at(i).ContainsPort(static_cast<uint>(port)))
        return 0;
    m_networkCautionInfoList.removeAt(i);
    return kBitCaution;
}

// Takes no code, because the queue's entry may be high or limit at this moment.
int CNetworkManager::DeleteNetworkCautionInfoListCmn1Port1Queue(const QByteArray &mac, int port, int queue)
{
    QMutexLocker lock(&m_mxCaution);
    const int before = m_networkCautionInfoList.size();
    m_networkCautionInfoList.erase(
        std::remove_if(m_networkCautionInfoList.begin(), m_networkCautionInfoList.end(),
                       [&](const StNetworkCautionInfo &c) {
                           return IsQosCode(c.GetCode()) && c.GetMacAddr() == mac
                                  && c.ContainsPort(static_cast<uint>(port)) && c.GetValue() == queue;
                       }),
        m_networkCautionInfoList.end());
    return m_networkCautionInfoList.size() != before ? kBitCaution : 0;
}

int CNetworkManager::DeleteNetworkCautionInfoListKaldoMasterDuplicate(const QByteArray &mac, int code, int port,
                                                                     const QByteArray &secondMac)
{
    QMutexLocker lock(&m_mxCaution);
    const int i = FindCaution(m_networkCautionInfoList, [&](const StNetworkCautionInfo &c) {
        return c.GetMacAddr() == mac && c.GetCode() == code && c.GetMacAddr2() == secondMac;
    });
    if (i < 0 || !m_networkCautionInfoList.at(i).ContainsPort(static_cast<uint>(port)))
        return 0;
    m_networkCautionInfoList.removeAt(i);
    return kBitCaution;
}

int CNetworkManager::DeleteNetworkCautionInfoListSnapEvent(QList<StNetworkCautionInfo> *removed)
{
    QMutexLocker lock(&m_mxCaution);
    int bits = 0;
    for (int i = 0; i < m_networkCautionInfoList.size();) {
        const int code = m_networkCautionInfoList.at(i).GetCode();
        // The range test depends on the order of the event codes: a code placed between these two
        // would be removed here as well.
        if (code >= EV_SNAPSHOT_PORT_DIFF && code <= EV_SNAPSHOT_MISSING) {
            // The caller's list is optional. It receives copies, added after whatever it already
            // holds.
            if (removed)
                removed->append(m_networkCautionInfoList.at(i));
            // The next entry moves into index i, so i advances only when nothing was removed.
            m_networkCautionInfoList.removeAt(i);
            bits = kBitCaution;
        } else {
            ++i;
        }
    }
    return bits;
}

namespace {

// The end of a condition on one port is a new row whose port list no longer
// holds the port.
bool AppendEndRow(QList<StNetworkEventInfo> &list, int i, int port, StNetworkEventInfo &row)
{
    // Without a row that still shows the port there is nothing to end, for instance when the start
    // was dropped at the limit or the history was cleared. On success this only fills row; adding
    // it to the list is left to the caller.
    if (i < 0 || !list.at(i).ContainsPort(static_cast<uint>(port)))
        return false;
    row = list.at(i);
    row.RemovePort(static_cast<uint>(port));
    row.SetTime(Now());
    return true;
}

} // namespace

// End rows go through the bounded append and ask for a history write like
// every other row: unbounded and unwritten, they would pile up past the
// limit and be lost when the program ends before the next event.
int CNetworkManager::DeleteNetworkEventInfoList1Port1Row(const QByteArray &mac, int code, int port)
{
    QMutexLocker lock(&m_mxEvent);
    const int i = FindEventNewest(m_networkEventInfoList, [&](const StNetworkEventInfo &e) {
        return e.GetMacAddr() == mac && e.GetCode() == code && e.GetValue2() == port;
    });
    StNetworkEventInfo row;
    // A second end report finds the end row itself, which no longer lists the port, and so adds
    // nothing.
    if (!AppendEndRow(m_networkEventInfoList, i, port, row))
        return 0;
    AppendNetworkEventInfo(row);
    return kBitEvent;
}

int CNetworkManager::DeleteNetworkEventInfoListLoopTrap(const QByteArray &mac, int code, int port)
{
    // Ends one port of the shared condition: after a row with {1, 3}, the end on port 1 adds a row
    // with {3}. The newest row therefore still shows which ports remain affected.
    QMutexLocker lock(&m_mxEvent);
    const int i = FindEventNewest(m_networkEventInfoList, [&](const StNetworkEventInfo &e) {
        return e.GetMacAddr() == mac && e.GetCode() == code;
    });
    StNetworkEventInfo row;
    if (!AppendEndRow(m_networkEventInfoList, i, port, row))
        return 0;
    AppendNetworkEventInfo(row);
    return kBitEvent;
}

// Chooses the deletions by code. Caution and event deletions take their own locks one after the
// other, so the two are not held together here.
int CNetworkManager::DeleteEventCaution(const QByteArray &mac, int code, int port)
{
    switch (code) {
    case EV_FAN_STOP:
    case EV_LOOP_DETECT:
    case EV_POE_SYSTEM_STOP:
    case EV_POWER_FAIL:
    case EV_POE_SYSTEM_OVER_SUPPLY:
        // The single | matters: both deletions must run and both bits must be kept. With ||, a
        // removed caution would skip the end row in the history.
        return DeleteNetworkCautionInfoListCmn(mac, code, port) | DeleteNetworkEventInfoListLoopTrap(mac, code, port);
    case EV_POE_OVER_CURRENT:
    case EV_POE_OVER_SUPPLY:
        // The over-current caution is hidden, but it goes with its condition
        // too: left behind, it would be re-checked against the switch forever.
        return DeleteNetworkCautionInfoList1Port1Row(mac, code, port, QByteArray())
               | DeleteNetworkEventInfoList1Port1Row(mac, code, port);
    // The end of this condition has an event code of its own, so a new row is written in place of
    // an end row. The event bit is returned even when no caution was present.
    case EV_BACKUP_PATH:
        return DeleteNetworkCautionInfoListCmn(mac, code, port)
               | RegistNetworkEventInfoListCmn(mac, EV_MASTER_PATH, port, 0);
    // For these codes only the caution list is changed; the history gets no end row.
    case EV_LINK_UP:
    case EV_SNAPSHOT_PORT_DIFF:
    case EV_SNAPSHOT_DEVICE_DIFF:
    case EV_SNAPSHOT_UNKNOWN_DEVICE:
    case EV_SNAPSHOT_MISSING:
    case EV_SNAPSHOT_NONE:
    case EV_SNAPSHOT_FILE_INVALID:
    case EV_SNAPSHOT_FILE_BAD_VALUE:
    case EV_SNAPSHOT_FILE_DUP_MAC:
    case EV_LABEL_FILE_INVALID:
    case EV_LABEL_FILE_BAD_VALUE:
    case EV_LABEL_FILE_DUP_MAC:
    case EV_DANTE_CLOCK_UNLOCK:
    case EV_DANTE_PRIMARY_DOWN:
    case EV_DANTE_SECONDARY_DOWN:
    case EV_DANTE_SAFE_MODE:
    case EV_SFP_RX_LOW:
    case EV_SFP_RX_HIGH:
    case EV_QOS_SEND_HIGH:
    case EV_QOS_SEND_LIMIT:
        return DeleteNetworkCautionInfoListCmn(mac, code, port);
    default:
        return 0;
    }
}

int CNetworkManager::DeleteEventCautionSurvival(const QByteArray &mac, int code, int port,
                                                const QByteArray &secondMac)
{
    // Codes other than these two are refused with 0, so a wrong call cannot remove another kind of
    // caution.
    if (code != EV_ALIVE_LOST && code != EV_ALIVE_OK)
        return 0;
    return DeleteNetworkCautionInfoListCmn(mac, code, port, secondMac);
}

// Drops the cautions of one device that have the listed codes, whatever their port. Its other
// cautions stay, and the event list is not touched.
int CNetworkManager::DeleteCautionEventTermLinkdown(const QByteArray &mac)
{
    static const int kCodes[] = {EV_DANTE_CLOCK_UNLOCK, EV_DANTE_PRIMARY_DOWN, EV_DANTE_SECONDARY_DOWN,
                                 EV_DANTE_SAFE_MODE,    EV_SFP_RX_LOW,         EV_SFP_RX_HIGH,
                                 EV_QOS_SEND_HIGH,      EV_QOS_SEND_LIMIT,     EV_STACK_LINK_DOWN,
                                 EV_KALDO_MASTER_DUPLICATE};
    bool removed = false;
    bool duplicateRemoved = false;
    {
        // The inner block ends the caution lock before the store is called below.
        QMutexLocker lock(&m_mxCaution);
        for (int i = 0; i < m_networkCautionInfoList.size();) {
            const StNetworkCautionInfo &c = m_networkCautionInfoList.at(i);
            if (c.GetMacAddr() == mac && std::find(std::begin(kCodes), std::end(kCodes), c.GetCode()) != std::end(kCodes)) {
                // Must be read before the removal, because c refers to the entry inside the list.
                duplicateRemoved |= c.GetCode() == EV_KALDO_MASTER_DUPLICATE;
                m_networkCautionInfoList.removeAt(i);
                removed = true;
            } else {
                ++i;
            }
        }
    }
    // The store's lock is not taken under the caution lock.
    if (duplicateRemoved && Store())
        Store()->ClearKaldoDuplicateDataMap(mac);
    return removed ? kBitCaution : 0;
}

int CNetworkManager::DeleteAllNetworkEventInfo()
{
    // The lock covers both steps, so no row can be added between emptying the list and deleting
    // the file. Afterwards the change checks start afresh: a supply level of 0 is again taken as
    // the starting state and gives no row.
    QMutexLocker lock(&m_mxEvent);
    m_networkEventInfoList.clear();
    DeleteHistoryFile();
    return 0;
}

// Sums up the queues of one port: 0 for no load caution, 1 for high, 2 for limit. With queue 1
// high and queue 2 at limit the result is 2.
int CNetworkManager::GetQosSendPortStatus(const QByteArray &mac, int port)
{
    QMutexLocker lock(&m_mxCaution);
    int status = 0;
    for (const StNetworkCautionInfo &c : m_networkCautionInfoList) {
        if (!IsQosCode(c.GetCode()) || c.GetMacAddr() != mac || !c.ContainsPort(static_cast<uint>(port)))
            continue;
        // Limit is the highest result, so the search can stop here; after a high entry it must go
        // on, since a later queue may be at limit.
        if (c.GetCode() == EV_QOS_SEND_LIMIT)
            return 2;
        status = 1;
    }
    return status;
}
