/*
 * Does the work of three one-shot threads: each asks one switch for a part of its state through
 * the network controller and writes the answer to the device info store. A run resolves its MAC,
 * the store and the controller, goes through its requests with stop checks in between, and ends by
 * clearing its stop byte. The store is the meeting point: model name, stack layout, link status
 * and device kind are read from it first, and the results go back into it. Ports of a stack are
 * numbered in blocks of 200 per unit, which both the port and the VLAN code rely on.
 */
#include "network_update_threads.h"

#include "add_device_info.h"
#include "bulk_status_records.h"
#include "device_info_store.h"
#include "main_window_services.h"
#include "network_controller.h"
#include "network_manager.h"
#include "port_status_word.h"
#include "tzn_standard_c_lib.h"

#include <algorithm>

namespace {

// VLAN ids of the stored lists that are no VLAN: the port could not be read,
// and the extra entry of an access point.
constexpr int kVlanReadFailed = -2;
constexpr int kVlanNone = -1;
// At most this many trunk members of a port are listed.
constexpr int kTrunkVlanMax = 9;
// PoE status codes of a port that supplies power.
bool IsPoeSupplying(int status)
{
    // Both ranges include their ends, so 2, 6, 18 and 21 count as supplying while 7 to 17 do not.
    // GetPortInfo asks for a class and a power value only when this holds.
    return (status >= 2 && status <= 6) || (status >= 18 && status <= 21);
}

// May return null, so callers test the pointer before using it; the same goes for Store() and
// Controller() below.
CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

CNetworkController *Controller()
{
    return CMainWindowServices::RegisteredController();
}

// Without registered services nothing is held back: the answer is false and the IP and VLAN runs
// go ahead.
bool ThreadsHeldIdle()
{
    const CMainWindowServices *services = Services();
    return services && services->GetThreadConditionChangeIdle();
}

QString Mac(const QByteArray &mac)
{
    return ConvertMacAddressToString(mac);
}

// The cast to unsigned makes a negative code print as its 32-bit pattern: -1 shows as 0xFFFFFFFF.
void ErrLog(const char *where, int line, const char *what, int code)
{
    OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)", where, line, what,
                                     static_cast<unsigned>(code)));
}

// The word at the position of the port's unit in a unit status table; 0 when
// the unit or the position is missing.
quint32 UnitWord(const StUnitStatusTable &table, uint32_t unit, uint8_t position, const QString &modelName,
                 uint32_t port)
{
    // The entries carry stack ids, so each id is turned into its port base and compared with the
    // block of the port. For port 405 the caller passes unit 2, which matches the entry whose base
    // is 400. The first match decides; later entries are not looked at.
    for (const StUnitStatusEntry &entry : table.m_unitList) {
        if (static_cast<uint32_t>(ConvertStackIdToPortBase(entry.m_unitId)) != unit * 200)
            continue;
        // The list may be shorter than the port number suggests, so the position is checked before
        // the access. The caller cannot tell the 0 returned here from a word that is really 0.
        if (position >= entry.m_listA.size()) {
            OutputDebugLog(QString::asprintf("[ERR][%s][%d] PortNumOverRange Model:%s PortNum:%d MsgCountPort:%d",
                                             "CPortInfoUpdateThread::GetPortInfo", __LINE__,
                                             modelName.toUtf8().constData(), static_cast<int>(port),
                                             static_cast<int>(entry.m_listA.size())));
            return 0;
        }
        return static_cast<quint32>(entry.m_listA.at(position));
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Port information

void CPortInfoUpdateThread::run()
{
    // This run does not look at the idle hold, unlike the other two. The result is dropped: on -1
    // the store has simply not been written.
    GetPortInfo();
    // Cleared last, because a byte left at 1 would make the next start of the same object give up
    // at its first check.
    m_stop.store(0);
}

// Reads the speed first, since PoE and combo state are of interest only on a port with a link.
// Each value comes from the stored unit status word when its bit in m_tableMask is set, and
// otherwise from a request to the switch. A failed speed read gives up without storing anything; a
// failed PoE or combo read is logged, leaves its value at zero and the record is still stored.
int CPortInfoUpdateThread::GetPortInfo()
{
    uint8_t macBytes[6];
    if (!IsMacAddressLength(m_macAddr) || ConvertByteArrayToMacBytes(m_macAddr, macBytes) != 0)
        return -1;
    CDeviceInfoStore *store = Store();
    CNetworkController *controller = Controller();
    if (!store || !controller)
        return -1;
    StModelDataInfo record;
    store->GetModelDataInfo(m_macAddr, record);
    const QString modelName = record.GetModelName();
    CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    const int modelIndex = models->GetIndex(modelName);
    const uint32_t firstShared = models->GetFirstSharedPort(modelIndex);
    // Splits the port number into its unit and its place there. Port 405 gives unit 2 and position
    // 4, because numbers within a unit start at 1 and list positions at 0. A number that is a
    // multiple of 200 wraps to position 255, which UnitWord turns into 0 for shorter lists.
    const uint32_t unit = m_port / 200;
    const uint8_t position = static_cast<uint8_t>((m_port % 200) - 1);

    const StModelDetailInfo &detail = record.m_detailInfo;
    quint32 words[3] = {0, 0, 0};
    const StUnitStatusTable *tables[3] = {&detail.m_unitStatusTable1, &detail.m_unitStatusTable2,
                                          &detail.m_unitStatusTable3};
    // Words whose mask bit is clear stay 0. The code below therefore tests the mask, not the word,
    // to choose between table and request.
    for (int k = 0; k < 3; ++k) {
        if (m_tableMask & (1u << k))
            words[k] = UnitWord(*tables[k], unit, position, modelName, m_port);
    }
    const int32_t port = static_cast<int32_t>(m_port);
    const char *where = "CPortInfoUpdateThread::GetPortInfo";

    int32_t speed = 0;
    if (m_tableMask & 0x01) {
        speed = ConvertExtFuncToPortSpeed(words[0]);
    } else {
        const int ret = controller->GetPortSpeed(macBytes, port, &speed);
        if (ret != 0) {
            ErrLog(where, __LINE__, "GetPortSpeed", ret);
            return -1;
        }
    }
    if (Stopped())
        return -1;

    int poeClass = 0;
    int32_t poeStatus = 0;
    double poePower = 0.0;
    int comboState = 0;
    // With speed 0 no further request is made, and the zeros set above go to the store as the
    // port's PoE and combo state.
    if (speed != 0) {
        // With table 2 at hand the port's own word decides, so single ports can be left out.
        // Without it only the model is known, and all ports of a model with PoE control are asked.
        const bool readPoe = (m_tableMask & 0x02) ? ConvertExtFuncToPoeFunction(words[1]) == 2
                                                  : models->IsPoeControlSupported(modelIndex);
        if (readPoe) {
            if (m_tableMask & 0x02) {
                poeStatus = ConvertExtFuncToPoeStatus(words[1]);
            } else {
                const int ret = controller->GetPoeStatus(macBytes, port, &poeStatus);
                if (ret != 0) {
                    ErrLog(where, __LINE__, "GetPoeStatus", ret);
                    poeStatus = 0;
                }
            }
            if (IsPoeSupplying(poeStatus)) {
                poeClass = ConvertPoeStatusToPoeClass(poeStatus);
                int ret = 0;
                // Three sources for the power: the table 3 word, the detail request, or, for
                // models that do not report power, the integer of the supply status request. Only
                // the two requests can set ret. When one fails, the power becomes 0.0 while the
                // status and class already found are kept.
                if (models->IsPoePowerReported(modelIndex)) {
                    if (m_tableMask & 0x04)
                        poePower = ConvertExtFuncToPoeSupplyPower(words[2]);
                    else
                        ret = controller->GetPoeSupplyDetail(macBytes, port, &poePower);
                } else {
                    int32_t supply = 0;
                    ret = controller->GetPoeSupplyStatus(macBytes, port, &supply);
                    if (ret == 0)
                        poePower = supply;
                }
                if (ret != 0) {
                    ErrLog(where, __LINE__, "GetPoeSupplyStatus", ret);
                    poePower = 0.0;
                }
                if (Stopped())
                    return -1;
            } else {
                poeClass = 0;
            }
        }
        // A first shared port of 0xFFFF skips the combo part altogether. With table 1 the word
        // itself says whether its combo status is valid. Without it only ports from the first
        // shared one on are asked: if that is 25, port 24 causes no request and port 25 does.
        if (firstShared != 0xFFFF) {
            if (m_tableMask & 0x01) {
                if (!IsExtFuncComboStatusInvalid(words[0]))
                    comboState = ConvertExtFuncToComboPortStatus(words[0]);
            } else if (m_port >= firstShared) {
                int32_t combo = 0;
                int ret = controller->GetStatusComboPort(macBytes, port, &combo);
                if (ret != 0)
                    ErrLog(where, __LINE__, "GetStatusComboPort", ret);
                else
                    comboState = combo;
                if (Stopped())
                    return -1;
                // Read only when the link words did not come from table 1. The value has its own
                // store call, separate from the port record below. A failed request is only
                // logged, and sfp, which starts at 0, is stored all the same.
                if (models->IsSfpRxPowerSupported(modelIndex)) {
                    int32_t sfp = 0;
                    ret = controller->GetStatusPortSfpRxPower(macBytes, port, &sfp);
                    if (ret != 0)
                        ErrLog(where, __LINE__, "GetStatusPortSfpRxPower", ret);
                    if (Stopped())
                        return -1;
                    store->SetModelPortInfoSfpRecvPortStatus(m_macAddr, port, sfp);
                }
            }
        }
    } else {
        poeStatus = 0;
    }
    store->SetModelPortInfo(m_macAddr, port, speed, poeClass, poeStatus, poePower, comboState);
    return 0;
}

// ---------------------------------------------------------------------------
// IP addresses

void CIpAddrUpdateThread::run()
{
    if (!ThreadsHeldIdle())
        GetConnectModelIpAddr();
    m_stop.store(0);
}

// Works in two passes: first the devices connected around the switch, which are asked for their
// address themselves, then the terminals on its ports, whose address the manager looks up.
// Addresses are stored one by one, so a stop keeps those already written but skips the list
// refresh at the end.
int CIpAddrUpdateThread::GetConnectModelIpAddr()
{
    if (!m_manager)
        return -1;
    const QByteArray pc = GetPcMacAddress();
    QList<StConnectInfo> connects;
    m_manager->GetConnectInfo(m_macAddr, connects);
    m_manager->ClearCmdResult();
    CDeviceInfoStore *store = Store();
    CNetworkController *controller = Controller();

    for (const StConnectInfo &c : connects) {
        if (Stopped())
            return -1;
        const QByteArray &mac = c.m_macAddr;
        // This PC is among the connected devices but is not sent a request; its address comes from
        // the manager.
        if (mac == pc) {
            const QString address = m_manager->GetIpAddr(mac);
            if (store)
                store->SetModelDataIpAddr(mac, address);
            continue;
        }
        // One entry that is not a MAC leaves only itself without an
        // address: the other devices, the terminals below and the list's
        // refresh still follow.
        uint8_t macBytes[6];
        if (ConvertByteArrayToMacBytes(mac, macBytes) != 0)
            continue;
        const int kind = store ? store->GetModelType(mac) : 4;
        if (kind != 0 && kind != 2)
            continue;
        if (!controller)
            continue;
        QString address;
        const int ret = controller->GetIPAddress(macBytes, &address);
        // A failed request leaves the stored address as it was and moves on to the next device.
        if (ret != 0) {
            ErrLog("CIpAddrUpdateThread::GetConnectModelIpAddr", __LINE__, "GetIPAddress", ret);
            continue;
        }
        if (store)
            store->SetModelDataIpAddr(mac, address);
    }

    // Every terminal on the switch's ports, however many learning runs have
    // seen it, not only the newly learned ones: a host learned from the MAC
    // table before it is heard on the network (switched on later, or not
    // spoken to yet) would otherwise never get its address, and with it
    // neither its alive check nor its PoE auto pause.
    QList<StTermConnectInfo> terms;
    m_manager->GetTermConnectInfoList(terms);
    for (const StTermConnectInfo &t : terms) {
        // The list covers terminals of other switches too; only those whose parent is this
        // thread's switch are handled.
        if (t.m_parentMacAddr != m_macAddr)
            continue;
        if (Stopped())
            return -1;
        // A host that does not answer drops out of the neighbour table: it
        // keeps the address it had, or its alive check, which follows the
        // stored address, would ping nothing and never see it come back
        // (after its PoE restart, say).
        const QString address = m_manager->GetIpAddr(t.m_macAddr);
        if (store && !address.isEmpty())
            store->SetModelDataIpAddr(t.m_macAddr, address);
    }

    CMainWindowServices *services = Services();
    // The refresh is asked for only when this switch is the selected one.
    if (services && services->GetSelectedMacAddress() == m_macAddr) {
        OutputDebugLog(QStringLiteral("** [Emit] NotifyListUpdateRequest *****"));
        services->EmitNotifyListUpdateRequest();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// VLAN information

void CVlanInfoUpdateThread::run()
{
    {
        // A stop ends the device requests too, not only the loop between
        // them: a switch that does not answer would otherwise hold the
        // thread (and the request lock) for all its parts' retries.
        CWinPcapController::CCallerStopScope requests(&m_stop);
        if (!ThreadsHeldIdle())
            GetVlanInfo();
    }
    // Comes after the inner block has closed: the requests scope holds a pointer to this byte, so
    // it must be gone before the byte returns to 0.
    m_stop.store(0);
}

void CVlanInfoUpdateThread::SortVlanIdList(QList<StVlanIdInfo> &list)
{
    // For example (10,1), (5,1), (10,0) becomes (5,1), (10,0), (10,1). With tag mode 0 first, the
    // untagged entry leads where an id occurs twice.
    std::stable_sort(list.begin(), list.end(), [](const StVlanIdInfo &a, const StVlanIdInfo &b) {
        if (a.m_vlanId != b.m_vlanId)
            return a.m_vlanId < b.m_vlanId;
        return a.m_tagMode < b.m_tagMode;
    });
}

namespace {

// Turns a running port index into the number the port is stored under; outside a stack the two are
// the same.
int PortNumber(int i, const QList<int> &counts, const QList<int> &offsets, bool stack)
{
    return stack ? ConvertPortNumberToStackPortNumber(i, counts, offsets) : i;
}

// (VLAN id, untagged flag) pairs of one port as the per-port read gives them.
QList<StVlanIdInfo> FromVlanIdPairs(const QList<QPair<int, int>> &pairs)
{
    QList<StVlanIdInfo> list;
    for (const QPair<int, int> &p : pairs)
        list.append(StVlanIdInfo(p.first, p.second == 1 ? 0 : 1));
    CVlanInfoUpdateThread::SortVlanIdList(list);
    return list;
}

} // namespace

// Each group carries the port in header field 0, the mode in 1, the access VLAN in 2 and the
// number of trunk values in 4. Mode 0 yields just the access VLAN, untagged. In other modes the
// values are listed, and the one equal to the access VLAN is untagged: access 1 with values 1, 10,
// 20 gives (1,0), (10,1), (20,1). An access VLAN that is not among the values is not added.
QList<StPortVlanInfo> CVlanInfoUpdateThread::BuildFromVlanPortVlanAll(const QList<StBulkVlanPortVlanGroup> &reply,
                                                                      int portCount, const QList<int> &counts,
                                                                      const QList<int> &offsets)
{
    const bool stack = !counts.isEmpty();
    QList<StPortVlanInfo> result;
    for (const StBulkVlanPortVlanGroup &group : reply) {
        const int port = static_cast<int>(group.m_header[0].Integer());
        const int64_t mode = group.m_header[1].Integer();
        const int access = static_cast<int>(group.m_header[2].Integer());
        QList<StVlanIdInfo> list;
        if (mode == 0) {
            list.append(StVlanIdInfo(access, 0));
        } else {
            // The count element and the values received may differ when a
            // reply was cut; only what arrived is read.
            const int count = static_cast<int>(
                std::min<int64_t>(group.m_header[4].Integer(), group.m_valueList.size()));
            // If the count says 12 but 5 values arrived, 5 are read; if all 12 arrived, the list
            // ends after the first nine, taken in reply order before sorting.
            for (int i = 0; i < count && i < kTrunkVlanMax; ++i) {
                const int id = static_cast<int>(group.m_valueList.at(i).Integer());
                list.append(StVlanIdInfo(id, id == access ? 0 : 1));
            }
        }
        SortVlanIdList(list);
        result.append(StPortVlanInfo(port, list));
    }
    // The fill goes by how many groups came, not by the ports they name. Three groups with
    // portCount 5 add entries for indexes 4 and 5; an empty reply marks each port as not read.
    for (int i = reply.size() + 1; i <= portCount; ++i)
        result.append(StPortVlanInfo(PortNumber(i, counts, offsets, stack), {StVlanIdInfo(kVlanReadFailed, 0)}));
    return result;
}

// Returns 0 even when the request fails, since the failure is carried by the entries: the caller
// finds the read-failed id on the ports.
int CVlanInfoUpdateThread::GetVlanInfoExtFunction(const uint8_t *macBytes, QList<StPortVlanInfo> &result)
{
    CNetworkController *controller = Controller();
    StModelDataInfo record;
    if (CDeviceInfoStore *store = Store())
        store->GetModelDataInfo(m_macAddr, record);
    QList<int> counts;
    QList<int> offsets;
    // The two lists stay empty outside a stack, which is how BuildFromVlanPortVlanAll knows to use
    // plain port numbers.
    if (record.GetStackStatus() != 0)
        GetStackPortCountList(record, counts, offsets);
    QList<StBulkVlanPortVlanGroup> reply;
    const int ret = controller ? controller->VlanPortVlanAll(macBytes, &reply) : -1;
    if (ret != 0) {
        ErrLog("CVlanInfoUpdateThread::GetVlanInfoExtFunction", __LINE__, "VlanPortVlanAll", ret);
        // Drops anything a failed request may have left behind, so that no port is built from half
        // a reply.
        reply.clear();
    }
    result.append(BuildFromVlanPortVlanAll(reply, m_portCount, counts, offsets));
    return 0;
}

// Takes the bulk read when the switch supports it and otherwise asks port by port. All entries are
// gathered in result and stored by one call at the end, so each early return leaves the store's
// VLAN lists untouched.
int CVlanInfoUpdateThread::GetVlanInfo()
{
    if (m_macAddr.size() != 6) {
        OutputDebugLog(QStringLiteral("CVlanInfoUpdateThread::GetVlanInfo is illegal mac 1 Mac: %1").arg(Mac(m_macAddr)));
        return -1;
    }
    uint8_t macBytes[6];
    if (ConvertByteArrayToMacBytes(m_macAddr, macBytes) != 0) {
        OutputDebugLog(QStringLiteral("CVlanInfoUpdateThread::GetVlanInfo is illegal mac 2 Mac: %1").arg(Mac(m_macAddr)));
        return -1;
    }
    CDeviceInfoStore *store = Store();
    CNetworkController *controller = Controller();
    if (!store || !controller)
        return -1;

    QList<StPortVlanInfo> result;
    if (controller->IsSupportExFunction(m_macAddr, "vlan-port-vlan-all", 2)) {
        OutputDebugLog(QStringLiteral("CVlanInfoUpdateThread::GetVlanInfo support ex function Mac: %1").arg(Mac(m_macAddr)));
        GetVlanInfoExtFunction(macBytes, result);
        // A read cut short by a stop is no failure of the switch: what is
        // known stays.
        if (Stopped())
            return -1;
    } else {
        StModelDataInfo record;
        store->GetModelDataInfo(m_macAddr, record);
        const QList<StModelPortInfo> portInfos = record.GetPortInfoList();
        if (record.GetStackStatus() != 0) {
            QList<int> counts;
            QList<int> offsets;
            GetStackPortCountList(record, counts, offsets);
            // In a stack each port is asked, whatever its link status, unlike the branch for
            // single switches below. The request and the stored entry use the stack port number n;
            // the log shows the running index i.
            for (int i = 1; i <= m_portCount; ++i) {
                if (Stopped())
                    return -1;
                const int n = ConvertPortNumberToStackPortNumber(i, counts, offsets);
                OutputDebugLog(QStringLiteral("CVlanInfoUpdateThread::GetVlanInfo non support ex function is stack Mac: %1 port: %2")
                                   .arg(Mac(m_macAddr))
                                   .arg(i));
                QList<QPair<int, int>> pairs;
                const int ret = controller->GetVlanId(macBytes, n, &pairs);
                QList<StVlanIdInfo> list;
                if (ret != 0) {
                    OutputDebugLog(QString::asprintf("[ERR][%s][%d] GetVlanId Failed. is stack Mac: %s (code:0x%08X)",
                                                     "CVlanInfoUpdateThread::GetVlanInfo", __LINE__,
                                                     Mac(m_macAddr).toLatin1().constData(),
                                                     static_cast<unsigned>(ret)));
                    // A failed port gets the read-failed entry and the loop goes on, so one bad
                    // answer does not cost the other ports their lists.
                    list.append(StVlanIdInfo(kVlanReadFailed, 0));
                } else {
                    OutputDebugLog(QStringLiteral("CVlanInfoUpdateThread::GetVlanInfo non support ex function is stack success Mac: %1 port: %2")
                                       .arg(Mac(m_macAddr))
                                       .arg(i));
                    list = FromVlanIdPairs(pairs);
                }
                result.append(StPortVlanInfo(n, list));
            }
        } else {
            for (int i = 1; i <= m_portCount; ++i) {
                if (Stopped())
                    return -1;
                // A port without a status record has no link; it never takes
                // the status of the port before it.
                int status = 0;
                for (const StModelPortInfo &p : portInfos) {
                    if (p.m_port == i) {
                        status = p.m_portStatus;
                        break;
                    }
                }
                // A port without a link is not asked and gets no entry at all, which differs from
                // the read-failed entry of a port that was asked in vain.
                if (status == 0)
                    continue;
                OutputDebugLog(QStringLiteral("CVlanInfoUpdateThread::GetVlanInfo non support ex function is not stack Mac: %1 port: %2")
                                   .arg(Mac(m_macAddr))
                                   .arg(i));
                QList<QPair<int, int>> pairs;
                const int ret = controller->GetVlanId(macBytes, i, &pairs);
                QList<StVlanIdInfo> list;
                if (ret != 0) {
                    OutputDebugLog(QString::asprintf("[ERR][%s][%d] GetVlanId Failed. Mac: %s (code:0x%08X)",
                                                     "CVlanInfoUpdateThread::GetVlanInfo", __LINE__,
                                                     Mac(m_macAddr).toLatin1().constData(),
                                                     static_cast<unsigned>(ret)));
                    list.append(StVlanIdInfo(kVlanReadFailed, 0));
                } else {
                    OutputDebugLog(QStringLiteral("CVlanInfoUpdateThread::GetVlanInfo non support ex function is not stack success Mac: %1 port: %2")
                                       .arg(Mac(m_macAddr))
                                       .arg(i));
                    list = FromVlanIdPairs(pairs);
                }
                result.append(StPortVlanInfo(i, list));
            }
        }
    }
    // Added after either way of reading. Here kVlanNone stands in for the port number as well as
    // the VLAN id, so the entry cannot clash with a real port.
    if (store->GetModelType(m_macAddr) == 2)
        result.append(StPortVlanInfo(kVlanNone, {StVlanIdInfo(kVlanNone, 0)}));
    store->UpdateModelVlanInfo(m_macAddr, result, 1);
    return 0;
}
