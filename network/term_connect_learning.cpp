// Terminal learning: which end devices hang on which switch port (and behind
// which access point), read from the switches' MAC tables and merged into the
// terminal list.
#include "network_manager.h"

#include "device_info_store.h"
#include "ext_func_readers.h"
#include "network_controller.h"
#include "port_status_word.h"
#include "term_connect_update_thread.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>

#include <cstring>

namespace {

// The function value whose low three bits name the unit status tables of
// the bulk "status-port-all" read; bit 0 also says that the read carries
// every port's link code.
constexpr int kTableMaskValue = 3;
constexpr int kSerialBufferSize = 65;

// Null while no store is registered. A run then treats the device as type 4, for which no
// terminals are read.
CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

CNetworkController *Controller()
{
    return CMainWindowServices::RegisteredController();
}

// A null pointer counts as not set, so a caller may leave a flag out.
bool IsSet(const std::atomic<uint8_t> *flag)
{
    return flag && flag->load() != 0;
}

void LogFailed(const char *function, int line, const char *operation, int code)
{
    // The cast prints a negative code as its bit pattern: -1 appears as 0xFFFFFFFF.
    OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)", function, line, operation,
                                     static_cast<unsigned>(code)));
}

void LostTermLog(const StTermConnectInfo &t)
{
    // Ports are padded to two digits, 7 as 07; the -1 of an access point's terminals already fills
    // both places.
    OutputDebugLog(QStringLiteral("Model Lost(Term)!!!  Parent:%1  Port:%2  MacAddr:%3")
                       .arg(ConvertMacAddressToString(t.m_parentMacAddr))
                       .arg(t.m_port, 2, 10, QLatin1Char('0'))
                       .arg(ConvertMacAddressToString(t.m_macAddr)));
}

// The Dante check of one learned address: a Dante device whose interface is
// up gets its name read, one that is not up loses its Dante mark.
void CheckDanteAddress(CDeviceInfoStore *store, CNetworkController *controller, const QByteArray &address,
                       bool startNameThread)
{
    // Addresses of other types pass through untouched. A null controller would count as a link
    // that is down and clear the mark, but BeginSwitchRead has ruled that out for
    // LearnPortTerminals.
    if (!store || store->GetModelType(address) != 1)
        return;
    if (controller && controller->IsDanteLinkUp(address)) {
        if (startNameThread)
            store->StartDanteDevNameUpdateThread(address);
    } else {
        store->ClearModelTypeDante(address);
    }
}

// What every read of one switch's ports starts from: the switch's MAC as
// bytes, the store and the controller, and the ports that lead to another
// network device (what answers there is that device's, not a terminal).
struct StSwitchRead {
    uint8_t bytes[6] = {};
    CDeviceInfoStore *store = nullptr;
    CNetworkController *controller = nullptr;
    QList<int> usedPorts;
};

// false when mac is not a MAC or the store or the controller is missing.
bool BeginSwitchRead(const QByteArray &mac, const QList<StConnectInfo> &connects, StSwitchRead &read)
{
    // When this returns false, read may be only partly filled and must not be used.
    if (ConvertByteArrayToMacBytes(mac, read.bytes) != 0)
        return false;
    read.store = Store();
    read.controller = Controller();
    if (!read.store || !read.controller)
        return false;
    for (const StConnectInfo &link : connects) {
        // Only links below this switch mark a port. The link to its own parent is stored with the
        // parent's port number, so it says nothing about the ports here.
        if (link.m_parentMacAddr == mac)
            read.usedPorts.append(link.m_port);
    }
    return true;
}

// Reads the addresses the switch has learnt on port and adds each as a
// terminal of that port, after its Dante check; the controller's code when
// the read fails (then nothing is added).
int LearnPortTerminals(const StSwitchRead &read, const QByteArray &mac, int port, int speed, bool startNameThread,
                       QList<StTermConnectInfo> &out)
{
    QList<QByteArray> addresses;
    const int ret = read.controller->GetMacAddrConnectPort(read.bytes, port, &addresses, speed);
    if (ret != 0)
        return ret;
    for (const QByteArray &address : addresses) {
        CheckDanteAddress(read.store, read.controller, address, startNameThread);
        // State 0 is a placeholder: the merge in UpdateTermConnectInfo gives a new terminal state
        // 1 and takes a known one's count from its old record.
        out.append(StTermConnectInfo(mac, port, address, 0));
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Threads

int CNetworkManager::UpdateTermConnectUpdateThread(const QByteArray &mac)
{
    // Held from the search to the append, so that two callers cannot both find no thread for mac
    // and create two.
    QMutexLocker lock(&m_mxTermThread);
    for (CTermConnectUpdateThread *thread : m_termConnectUpdateThreadList) {
        if (thread->GetMacAddr() != mac)
            continue;
        // A running thread is told to update without delay; one that has ended is started again,
        // so a device keeps the same thread object.
        if (thread->isRunning())
            thread->RequestUpdate(0);
        else
            thread->start(QThread::InheritPriority);
        return 0;
    }
    // Once the application is ending no new thread is made, so the list that
    // IsFinishTermConnectUpdateThread empties does not gain entries.
    if (s_applicationEnd.load())
        return 0;
    auto *thread = new CTermConnectUpdateThread(mac, this);
    thread->start(QThread::InheritPriority);
    m_termConnectUpdateThreadList.append(thread);
    return 0;
}

int CNetworkManager::NotifyTermConnectInfoForceUpdateRequest(const QByteArray &mac, int delayMs)
{
    QMutexLocker lock(&m_mxTermThread);
    for (CTermConnectUpdateThread *thread : m_termConnectUpdateThreadList) {
        // An address without a thread is ignored; the result is 0 in both cases.
        if (thread->GetMacAddr() == mac)
            thread->RequestUpdate(delayMs);
    }
    return 0;
}

int CNetworkManager::StopRequestTermConnectUpdateThreadByMac(const QByteArray &mac)
{
    QMutexLocker lock(&m_mxTermThread);
    for (CTermConnectUpdateThread *thread : m_termConnectUpdateThreadList) {
        // This only asks. The thread stays in the list until IsFinishTermConnectUpdateThread finds
        // it ended and deletes it.
        if (thread->GetMacAddr() == mac)
            thread->StopRequest();
    }
    return 0;
}

int CNetworkManager::StopRequestTermConnectUpdateThread()
{
    QMutexLocker lock(&m_mxTermThread);
    for (CTermConnectUpdateThread *thread : m_termConnectUpdateThreadList)
        thread->StopRequest();
    return 0;
}

int CNetworkManager::CountTermConnectUpdateThread()
{
    QMutexLocker lock(&m_mxTermThread);
    // Counts threads that have ended as well, as long as they have not been deleted.
    return m_termConnectUpdateThreadList.size();
}

// ---------------------------------------------------------------------------
// Clean-up of a port that leads to a managed device

int CNetworkManager::DeleteTermConnectInfoPort(const QByteArray &parentMac, int port,
                                               QList<StTermConnectInfo> &terms)
{
    // Takes no lock itself: if terms is a shared list, the caller must hold its lock.
    int bits = 0;
    for (int i = 0; i < terms.size();) {
        const StTermConnectInfo &t = terms.at(i);
        if (t.m_port != port || t.m_parentMacAddr != parentMac) {
            ++i;
            continue;
        }
        // The log and the caution clean-up come before removeAt because t refers to the entry
        // inside the list and is invalid afterwards.
        LostTermLog(t);
        bits |= DeleteCautionEventTermLinkdown(t.m_macAddr);
        terms.removeAt(i);
    }
    return bits;
}

// ---------------------------------------------------------------------------
// One learning run and its merge

int CNetworkManager::UpdateTermConnectInfo(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                                           const QByteArray &mac)
{
    // A run queries the devices first, without the network list locks, then merges the result
    // under them and starts follow-up work after their release. A run that fails or is interrupted
    // returns -1 before the merge, so the terminal list keeps its former content.
    CDeviceInfoStore *store = Store();
    CNetworkController *controller = Controller();
    uint8_t bytes[6];
    int bits = 0;
    bool changed = false;
    if (store && controller && ConvertByteArrayToMacBytes(mac, bytes) == 0) {
        StModelDetailInfo detail;
        store->GetModelDetailInfo(mac, detail);
        // The serial number is asked for only while the store has none. A failure is logged and
        // does not end the run; the next run asks again.
        if (detail.GetSerialNo().isEmpty()) {
            char buffer[kSerialBufferSize];
            // Zeroed first, so that a text shorter than the buffer is followed by zero bytes.
            std::memset(buffer, 0, sizeof(buffer));
            m_termRequestCount.fetch_add(1);
            const int ret = controller->GetSerialNumber(bytes, buffer, kSerialBufferSize);
            if (ret != 0) {
                LogFailed(Q_FUNC_INFO, __LINE__, "GetSerialNumber", ret);
            } else {
                const QString serial = ConvertDeviceTextToString(buffer, kSerialBufferSize);
                // An empty text or a lone "@" is not taken as a serial number; the field stays
                // empty and is asked for again next time.
                if (!serial.isEmpty() && serial != QLatin1String("@")) {
                    detail.m_serialNo = serial;
                    // Stored before the next call, which gets only the address and so cannot
                    // receive the new detail from here.
                    store->SetModelDetailInfo(mac, detail);
                    store->UpdateModelDataInfoModelNo(mac);
                    bits |= kNotifyNetworkState;
                    changed = true;
                }
            }
        }
    }
    if (store)
        store->SetModelDataInfoList_Stack(mac);

    QList<StConnectInfo> connects;
    // A copy, so the queries below can take their time while the link list stays free for others.
    // The merge uses the same copy.
    GetConnectInfoList(connects);
    // For types other than 0 and 2 nothing is read and ret stays 0. The merge still runs and then
    // ends the terminals the device had.
    const int kind = store ? store->GetModelType(mac) : 4;
    QList<StTermConnectInfo> learned;
    int ret = 0;
    if (kind == 0)
        ret = UpdateTermConnectInfoSW(stop, request, mac, connects, learned);
    else if (kind == 2)
        ret = UpdateTermConnectInfoWLAP(stop, request, mac, connects, learned);
    // A failed query ends the run as an interruption does: the terminals
    // stay as the last complete run left them.
    if (IsSet(stop) || IsSet(request))
        return -1;
    if (ret != 0) {
        // Not asked again before a request: the snapshot differences do not
        // wait for it.
        LockNetworkLists();
        bits = NoteTermTableRead(mac);
        UnlockNetworkLists();
        SendNotifyRequest(bits, QStringLiteral("Update Term Connect."));
        return -1;
    }

    uint8_t tableMask = 0;
    if (controller && controller->IsSupportExFunction(mac, "status-port-all", 2) && store) {
        StModelDataInfo record;
        store->GetModelDataInfo(mac, record);
        // Stays 0 unless the switch supports the bulk read. Only the low three bits are kept, so a
        // function value of 0x0D gives 0x05.
        tableMask = static_cast<uint8_t>(record.GetFuncInfo().GetValue(kTableMaskValue) & 0x07);
    }
    // Which learned addresses are managed devices is asked before the locks.
    QList<bool> managed;
    managed.reserve(learned.size());
    for (const StTermConnectInfo &t : learned) {
        const int k = store ? store->GetModelType(t.m_macAddr) : 4;
        // Runs parallel to learned. Types 0, 2 and 3 count as managed; the others, Dante devices
        // of type 1 among them, may be terminals.
        managed.append(k == 0 || k == 2 || k == 3);
    }
    QList<bool> dante;
    dante.reserve(learned.size());
    // A result of 0 means that the address is a target. Like managed, the list is filled before
    // the locks and matches learned by index.
    for (const StTermConnectInfo &t : learned)
        dante.append(store && store->IsDanteTarget(t.m_macAddr) == 0);

    // Collects calls that have to wait until the network lists are unlocked; RunDeferred makes
    // them.
    Deferred after;
    LockNetworkLists();
    QList<StTermConnectInfo> old;
    // All terminals of this device leave the shared list. Those seen again are put back below, and
    // what is still in old at the end is lost.
    for (int i = 0; i < m_termConnectInfoList.size();) {
        if (m_termConnectInfoList.at(i).m_parentMacAddr == mac)
            old.append(m_termConnectInfoList.takeAt(i));
        else
            ++i;
    }
    // A port where a managed device is seen leads to it: the addresses
    // learned there belong below that device.
    QList<QPair<QByteArray, int>> managedPorts;
    // A pass of its own, since the managed address may come after others on its port. If port 5
    // shows a terminal and then a switch, the terminal must be dropped too, although it was learnt
    // first.
    for (int i = 0; i < learned.size(); ++i) {
        if (managed.at(i))
            managedPorts.append(qMakePair(learned.at(i).m_parentMacAddr, learned.at(i).m_port));
    }
    QList<StTermConnectInfo> fresh;
    QList<bool> freshDante;
    for (int i = 0; i < learned.size(); ++i) {
        if (managedPorts.contains(qMakePair(learned.at(i).m_parentMacAddr, learned.at(i).m_port)))
            continue;
        fresh.append(learned.at(i));
        // Appended together with fresh, so that the two lists keep the same index.
        freshDante.append(dante.at(i));
    }
    for (int i = 0; i < fresh.size(); ++i) {
        StTermConnectInfo t = fresh.at(i);
        int index = 0;
        // A port with a link to another network device holds no terminals. An old record on such a
        // port stays in old and is reported as lost.
        if (SearchConnectInfo(connects, t.m_parentMacAddr, t.m_port, &index))
            continue;
        if (SearchTermConnectInfoByMacPort(old, t.m_parentMacAddr, t.m_port, t.m_macAddr, &index)) {
            StTermConnectInfo seen = old.takeAt(index);
            // A terminal seen again keeps its old record and counts up, from 1 on first sight to 2
            // in the next run. It must leave old here, or it would be treated as lost.
            seen.SetState(seen.GetState() + 1);
            m_termConnectInfoList.append(seen);
            const QByteArray parent = seen.m_parentMacAddr;
            const uint32_t port = static_cast<uint32_t>(seen.m_port);
            // The lambda captures copies because it runs after the locks are released, when seen
            // no longer exists.
            after.append([this, parent, port, tableMask] { StartPortInfoUpdateThread(parent, port, tableMask); });
            changed = true;
            continue;
        }
        OutputDebugLog(QStringLiteral("Found new terminal (Mac:%1)").arg(ConvertMacAddressToString(t.m_macAddr)));
        // A new terminal starts at 1, which tells it from one that has been seen before.
        t.SetState(1);
        m_termConnectInfoList.append(t);
        if (store) {
            store->SetModelDataInfoListNeighbour(t.m_parentMacAddr, t.m_port, t.m_macAddr);
            StCompareMatchInfo label(t.m_parentMacAddr, t.m_port, t.m_macAddr, OK);
            label.SetKind(0);
            store->UpdateModelLabelInfoList(QList<StCompareMatchInfo>{label});
            if (freshDante.at(i)) {
                const QByteArray address = t.m_macAddr;
                after.append([store, address] { store->StartDanteDevNameUpdateThread(address); });
            }
        }
        changed = true;
    }
    m_termTableRead.insert(mac);
    // False only when the device had no terminals, none was found now and no serial number was
    // learnt. A terminal seen again sets changed as well, so such a run also refreshes the
    // network.
    const bool notify = !old.isEmpty() || changed;
    // A run without changes skips UpdateNetworkInfoBody, so the table read is noted here, but only
    // until the network has settled.
    if (!notify && !m_networkSettled.load())
        bits |= NoteTermTableRead(mac);
    if (notify) {
        // Only lost terminals are left in old now; their link-down cautions and Dante data go with
        // them.
        for (const StTermConnectInfo &t : old) {
            LostTermLog(t);
            bits |= DeleteCautionEventTermLinkdown(t.m_macAddr);
            if (store)
                store->ClearDanteInfo(t.m_macAddr);
        }
        // Comes last because the terminal list is complete only now. It also receives after and
        // can queue work of its own, so RunDeferred has to follow it.
        bits |= UpdateNetworkInfoBody(nullptr, after);
    }
    UnlockNetworkLists();
    RunDeferred(after);
    if (notify) {
        SendNotifyRequest(bits, QStringLiteral("Update Term Connect."));
        const CMainWindowServices *services = CMainWindowServices::GetServices();
        // The addresses are refreshed at once only for the device selected in the window.
        if (services && services->GetSelectedMacAddress() == mac)
            StartIpAddrUpdateThread(mac);
    } else if (bits != 0) {
        SendNotifyRequest(bits, QStringLiteral("Update Term Connect."));
    }
    return 0;
}

int CNetworkManager::UpdateTermConnectInfoSW(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                                             const QByteArray &mac, const QList<StConnectInfo> &connects,
                                             QList<StTermConnectInfo> &out)
{
    StSwitchRead read;
    // On -1, out may still hold the terminals of the ports already read; UpdateTermConnectInfo
    // discards its list in that case.
    if (!BeginSwitchRead(mac, connects, read))
        return -1;
    CDeviceInfoStore *const store = read.store;
    CNetworkController *const controller = read.controller;
    StModelDataInfo record;
    store->GetModelDataInfo(mac, record);
    const int flags = record.GetFuncInfo().GetValue(kTableMaskValue) & 0x07;
    QList<int> counts;
    QList<int> offsets;
    GetStackPortCountList(record, counts, offsets);

    QMap<int, int> bulkSpeeds;
    const bool bulk = (flags & 0x01) != 0;
    if (bulk) {
        m_termRequestCount.fetch_add(1);
        // Without the bulk answer every port would read as down and the
        // run would drop the switch's terminals; it fails instead, and the
        // next request tries again.
        if (ExtFunc_GetStatusPortAll(mac) != 0) {
            LogFailed(Q_FUNC_INFO, __LINE__, "ExtFunc_GetStatusPortAll", -1);
            return -1;
        }
        // Reported straight away, as the bulk answer is already in, and not held back until the
        // merge.
        SendNotifyRequest(UpdateStackLinkState(mac), QStringLiteral("Update StackLinkState."));
        StModelDetailInfo detail;
        // Read only after the bulk query, whose answer reaches this method through the store.
        store->GetModelDetailInfo(mac, detail);
        const StUnitStatusTable table = detail.GetUnitStatusTable1();
        for (const StUnitStatusEntry &unit : table.m_unitList) {
            const int base = ConvertStackIdToPortBase(unit.m_unitId);
            // Entry j belongs to port j + 1 of the unit: with a base of 200, entry 0 is port 201.
            // This is the stack numbering under which the loop below looks the speeds up.
            for (int j = 0; j < unit.m_listA.size(); ++j)
                bulkSpeeds.insert(base + j + 1, ConvertExtFuncToPortSpeed(static_cast<quint32>(unit.m_listA.at(j))));
        }
    }
    const int portCount = store->GetModelDataInfoPortCnt(mac);
    for (int i = 1; i <= portCount; ++i) {
        // i runs through the ports of the whole stack without gaps, while port is the stack
        // number. The store, the controller and usedPorts are all addressed with port.
        const int port = ConvertPortNumberToStackPortNumber(i, counts, offsets);
        // Tested before each port, and again after a speed query, so that an interrupted run does
        // not begin another read of the switch.
        if (IsSet(stop) || IsSet(request))
            return -1;
        int32_t speed = 0;
        if (bulk) {
            // A port that the bulk table does not list counts as down.
            speed = bulkSpeeds.value(port, 0);
        } else {
            m_termRequestCount.fetch_add(1);
            const int ret = controller->GetPortSpeed(read.bytes, port, &speed);
            if (ret != 0) {
                LogFailed(Q_FUNC_INFO, __LINE__, "GetPortSpeed", ret);
                return -1;
            }
            if (IsSet(stop) || IsSet(request))
                return -1;
        }
        // The port record is updated before the test for used ports, so a port that leads to
        // another network device keeps a current speed; only its addresses are skipped.
        if (speed != 0)
            store->SetModelPortInfo(mac, port, speed, 0, 0, 0, 0, 0, 1, 0.0, 0, 4);
        else
            store->DelModelPortInfo(mac, port, false);
        if (read.usedPorts.contains(port))
            continue;
        m_termRequestCount.fetch_add(1);
        const int ret = LearnPortTerminals(read, mac, port, speed, true, out);
        if (ret != 0) {
            LogFailed(Q_FUNC_INFO, __LINE__, "GetMacAddrConnectPort", ret);
            return -1;
        }
    }
    return 0;
}

int CNetworkManager::UpdateTermConnectInfoWLAP(const std::atomic<uint8_t> *, const std::atomic<uint8_t> *,
                                               const QByteArray &mac, const QList<StConnectInfo> &connects,
                                               QList<StTermConnectInfo> &out)
{
    int index = 0;
    // The terminals of an access point are read from the switch port it hangs on, so its own link
    // is needed. Without one the result is 0 with nothing learnt, which the merge takes as a
    // complete answer.
    if (!SearchConnectInfoByMac(connects, mac, &index))
        return 0;
    const StConnectInfo link = connects.at(index);
    uint8_t bytes[6];
    CNetworkController *controller = Controller();
    if (!controller || ConvertByteArrayToMacBytes(link.m_parentMacAddr, bytes) != 0)
        return -1;
    QList<QByteArray> addresses;
    // This is the only address query of the run, which is why the stop and request flags are not
    // looked at here.
    m_termRequestCount.fetch_add(1);
    const int ret = controller->GetMacAddrConnectPort(bytes, link.m_port, &addresses, -1);
    if (ret != 0) {
        LogFailed(Q_FUNC_INFO, __LINE__, "GetMacAddrConnectPort", ret);
        return -1;
    }
    CDeviceInfoStore *store = Store();
    for (const QByteArray &address : addresses) {
        // The access point shows up on that switch port itself and is not its own terminal.
        if (address == mac)
            continue;
        // A Dante device that is not up is left out, but unlike in CheckDanteAddress it keeps its
        // mark.
        if (store && store->GetModelType(address) == 1 && !controller->IsDanteLinkUp(address))
            continue;
        // The access point becomes the parent, and -1 stands for the port because its terminals
        // hang on no numbered port.
        out.append(StTermConnectInfo(mac, -1, address, 0));
    }
    return 0;
}

int CNetworkManager::UpdateTermConnectInfoSW_UpdateMacAddr(const std::atomic<uint8_t> *stop,
                                                           const std::atomic<uint8_t> *request, const QByteArray &mac,
                                                           const QList<StConnectInfo> &connects,
                                                           QList<StTermConnectInfo> &out)
{
    StSwitchRead read;
    if (!BeginSwitchRead(mac, connects, read))
        return -1;
    CDeviceInfoStore *const store = read.store;
    QList<StModelPortInfo> portInfo;
    // This variant takes the port speeds from the store and sends no speed queries, unlike
    // UpdateTermConnectInfoSW.
    store->GetModelPortInfo(mac, portInfo);
    const int portCount = store->GetModelDataInfoPortCnt(mac);
    for (int port = 1; port <= portCount; ++port) {
        if (IsSet(stop) || IsSet(request))
            return -1;
        if (read.usedPorts.contains(port))
            continue;
        // A port without a stored record keeps speed 0 and counts as down.
        int speed = 0;
        for (const StModelPortInfo &p : portInfo) {
            if (p.GetPort() == port) {
                speed = p.GetPortStatus();
                break;
            }
        }
        if (speed == 0)
            store->DelModelPortInfo(mac, port, false);
        m_termRequestCount.fetch_add(1);
        // The false means that no Dante name is read; a Dante device that is not up still loses
        // its mark.
        const int ret = LearnPortTerminals(read, mac, port, speed, false, out);
        if (ret != 0) {
            LogFailed(Q_FUNC_INFO, __LINE__, "GetMacAddrConnectPort", ret);
            return -1;
        }
    }
    return 0;
}

int CNetworkManager::UpdateModelInfoAll(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                                        const QByteArray &mac)
{
    CDeviceInfoStore *store = Store();
    if (!store || store->GetModelType(mac) != 0)
        return 0;
    QList<StConnectInfo> connects;
    GetConnectInfoList(connects);
    // The learnt terminals are thrown away. What remains of the run is its effect on the store:
    // port records deleted for speed 0 and Dante marks cleared.
    QList<StTermConnectInfo> dropped;
    UpdateTermConnectInfoSW_UpdateMacAddr(stop, request, mac, connects, dropped);
    return 0;
}

int CNetworkManager::UpdateTermConnectInfoForSnapshot(const std::atomic<uint8_t> *stop, const QByteArray &mac,
                                                      const QList<StConnectInfo> &connects,
                                                      QList<StTermConnectInfo> &out)
{
    CDeviceInfoStore *store = Store();
    // Stays 0, so an update request cannot interrupt this read; only stop can. The result is 0
    // even after a failed or stopped query, so the caller has to look at stop itself.
    const std::atomic<uint8_t> noRequest{0};
    const int kind = store ? store->GetModelType(mac) : 4;
    if (kind == 0)
        UpdateTermConnectInfoSW(stop, &noRequest, mac, connects, out);
    else if (kind == 2)
        UpdateTermConnectInfoWLAP(stop, &noRequest, mac, connects, out);
    return 0;
}

bool CNetworkManager::IsFinishTermConnectUpdateThread()
{
    QMutexLocker lock(&m_mxTermThread);
    bool allEnded = true;
    for (int i = 0; i < m_termConnectUpdateThreadList.size();) {
        CTermConnectUpdateThread *thread = m_termConnectUpdateThreadList.at(i);
        if (thread->isRunning()) {
            // A running thread is asked to stop and left in the list without waiting. The caller
            // calls again until the result is true.
            thread->StopRequest();
            allEnded = false;
            ++i;
            continue;
        }
        // The thread has left its run, so this wait is short; it makes sure that the thread is
        // gone before its object is deleted.
        thread->wait();
        delete thread;
        m_termConnectUpdateThreadList.removeAt(i);
    }
    return allEnded;
}
