/*
 * Puts one interface over two workers: the packet-capture engine inherited from CWinPcapController
 * and the Dante manager in m_danteManager. Start and stop act on both, engine first, and Dante
 * events are converted to the engine's event record and passed to SetEventData. Device settings go
 * out as engine requests; the composite calls combine several of them or interpret the answer
 * text. Where models differ, the device information store gives the model number and the
 * device-model table then selects the method. Dante queries first turn a MAC into the device name
 * that the manager works with. Port counters are picked out of an already received answer without
 * any request.
 */
#include "network_controller.h"

#include "add_device_info.h"
#include "main_window_services.h"
#include "device_info_store.h"
#include "model_support_table.h"
#include "param_table.h"
#include "protocol_conversions.h"
#include "tzn_standard_c_lib.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string>

CNetworkController::CNetworkController()
{
    // The sink is set here, before Start() can run the manager, so it is in place for the first
    // event.
    m_danteManager.SetEventSink(&m_danteEvents);
}

CNetworkController::~CNetworkController()
{
    CWinPcapController::Stop();
    m_danteManager.Stop();
    // The sink is withdrawn only after the manager has stopped. It refers back to this object, so
    // it must not be called once destruction goes on.
    m_danteManager.SetEventSink(nullptr);
    // A thread object that is still joinable when destroyed terminates the process, so the
    // destructor waits here until the thread's work has ended.
    if (m_fwupThread.joinable())
        m_fwupThread.join();
}

void CNetworkController::GetNetworkSearchSwitchInfo(uint8_t *macs, int *count)
{
    // The count is cleared before the other checks, so a caller reads 0 when no source is
    // registered or no buffer is given.
    if (!count)
        return;
    *count = 0;
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkSearchSwitchSource *source = services ? services->GetNetworkSearchSwitchSource() : nullptr;
    if (!source || !macs)
        return;
    // The source reports into a local, and the caller sees only the clamped value: 40 becomes 32
    // and a negative count becomes 0. The clamp limits the count alone, so macs must have room for
    // whatever the source writes.
    int written = 0;
    source->GetNetworkSearchSwitchInfo(macs, &written);
    // The request has room for 32 MACs; a count beyond it would make the
    // engine copy past what was written.
    *count = qBound(0, written, KALDO_SEARCH_SWITCH_MAX);
}

// ---- Lifecycle and engine operations -----------------------------------------

int CNetworkController::Start()
{
    // The return value is always 0 and says nothing about whether either worker came up;
    // IsFinishThread() tells whether they are running.
    CWinPcapController::Start();
    m_danteManager.Start();
    return 0;
}

int CNetworkController::Stop()
{
    CWinPcapController::Stop();
    m_danteManager.Stop();
    return 0;
}

bool CNetworkController::IsFinishThread() const
{
    // Either worker still running gives false, so after Stop() this turns true only when both have
    // ended.
    return !IsThreadRunning() && !m_danteManager.IsRunning();
}

int CNetworkController::ReopenNetworkInterface()
{
    // The old device is closed before the new name is known. Without services or with an empty
    // name the capture therefore stays closed, and the call still returns 0.
    ClosePcapDevice();
    CMainWindowServices *services = CMainWindowServices::GetServices();
    const QString deviceName = services ? services->GetDeviceNameNetworkIF() : QString();
    if (deviceName.isEmpty())
        return 0;
    return OpenPcapDevice(deviceName.toStdString());
}

int CNetworkController::ClearReceiveLists()
{
    CWinPcapController::ClearReceiveLists();
    m_danteManager.Dummy();
    return 0;
}

int CNetworkController::GetNetworkInterfaceList(std::list<StAdapterInfo> *adapters)
{
    if (!adapters)
        return TZN_RET_INVALID_ARGUMENT;
    // Collecting into a local list leaves the caller's list untouched when the enumeration fails.
    // On success the adapters are appended to what the list already holds, not put in its place.
    std::list<StAdapterInfo> found;
    if (CWinPcapController::GetNetworkInterfaceList(&found) != 0)
        return -1;
    for (const StAdapterInfo &adapter : found)
        adapters->push_back(adapter);
    return 0;
}

int CNetworkController::GetNetworkSearchReply(StNetworkSearchInfo *info)
{
    if (!info)
        return TZN_RET_INVALID_ARGUMENT;
    // The sequence number is read once, at the call, so a search started while the reply is being
    // taken does not change which number is used.
    return TakeNetworkSearchReply(&m_nif, m_lastSearchSequence.load(), info);
}

int CNetworkController::SetDanteInterfaceIndex(int index)
{
    m_danteManager.SetInterfaceIndex(index);
    return 0;
}

int CNetworkController::ResetDante()
{
    m_danteManager.Reset();
    return 0;
}

void CNetworkController::SetDanteListChangedHook(std::function<void()> hook)
{
    // DanteDeviceListChanged() holds the same mutex while it runs the hook. Replacing the hook
    // therefore waits for a running call, and afterwards the old hook is not called again. The
    // hook must not call this method itself, because the mutex is not recursive and the thread
    // would block on itself.
    std::lock_guard<std::mutex> lock(m_mxDanteHook);
    m_danteListChanged = std::move(hook);
}

void CNetworkController::CDanteEvents::PostDanteEventRecord(const StDanteEvent &dante)
{
    StEventData event;
    // Zeroing the whole record gives the fields that a Dante event does not fill a defined value,
    // and it supplies the terminator for the name copied below.
    std::memset(&event, 0, sizeof event);
    std::memcpy(event.deviceMac, dante.mac, sizeof event.deviceMac);
    event.eventCode = dante.code;
    static_assert(sizeof event.danteValues == sizeof dante.values, "seven argument words");
    std::memcpy(event.danteValues, dante.values, sizeof event.danteValues);
    event.interfaceIndex = dante.interfaceIndex;
    // The length is bounded by both arrays: a source name without a terminator is not read past
    // its end, and at least one zero byte stays behind the copy. A name that is too long is cut,
    // not rejected.
    const size_t n = strnlen(dante.deviceName, std::min(sizeof dante.deviceName, sizeof event.deviceName - 1));
    std::memcpy(event.deviceName, dante.deviceName, n);
    m_owner.SetEventData(&event);
}

void CNetworkController::CDanteEvents::DanteDeviceListChanged()
{
    // Called under the lock, so that the owner can withdraw the hook before
    // what it reaches goes away.
    std::lock_guard<std::mutex> lock(m_owner.m_mxDanteHook);
    // Calling an empty std::function throws, so an unset or withdrawn hook is skipped.
    if (m_owner.m_danteListChanged)
        m_owner.m_danteListChanged();
}

bool CNetworkController::IsDanteLinkUp(const QByteArray &mac) const
{
    // The answer rests on whether the manager counts the MAC as a Dante device; no separate link
    // state is asked for.
    return m_danteManager.IsDanteDevice(mac);
}

// ---- Parameter operations that differ from the engine's accessors -----------

namespace {

// What the device is given time for when it stops answering while it applies
// a setting.
constexpr int kApplyPauseMs = 2000;

CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

// The device-model table row of the device (the unknown row without a store).
int ModelNo(const uint8_t *targetMac)
{
    CDeviceInfoStore *store = Store();
    if (!store)
        return CAddDeviceInfoManager::kUnknownIndex;
    return store->GetModelNo(QByteArray(reinterpret_cast<const char *>(targetMac), KALDO_MAC_SIZE));
}

} // namespace

int CNetworkController::GetMirroringAll(const uint8_t *targetMac, StBulkMirroringAll *record)
{
    // Get and set share one request method and one record type; the operation code alone tells
    // them apart. The energy-saving and system-use pairs below are built the same way.
    return MirroringAllRequest(targetMac, kOpGet, record);
}

int CNetworkController::SetMirroringAll(const uint8_t *targetMac, StBulkMirroringAll *record)
{
    return MirroringAllRequest(targetMac, kOpSet, record);
}

int CNetworkController::SetVlanPortModeAll(const uint8_t *targetMac, QList<StBulkVlanPortModeEntry> *list)
{
    return VlanPortModeAllRequest(targetMac, kOpSet, list);
}

int CNetworkController::GetEnergySaving(const uint8_t *targetMac, int32_t *value)
{
    return EnergySavingRequest(targetMac, kOpGet, value);
}

// Turns a timeout after a set into success: it logs the event, waits kApplyPauseMs (2000 ms) and
// returns 0. A 0 from a set wrapped in this call therefore does not prove that the device
// confirmed the value. Every other code, errors included, passes through at once without the
// pause.
int CNetworkController::TimeoutAsApplied(int ret, const char *setting)
{
    if (ret != TZN_RET_TRANSFER_TIMEOUT)
        return ret;
    OutputDebugLog(QStringLiteral("[Set]%1 Timeout Detected. 2sec Sleep.").arg(QLatin1String(setting)));
    PauseMs(kApplyPauseMs);
    return 0;
}

int CNetworkController::SetEnergySaving(const uint8_t *targetMac, int32_t *value)
{
    return TimeoutAsApplied(EnergySavingRequest(targetMac, kOpSet, value), "EnergySaving");
}

int CNetworkController::GetFlowControlSystemUse(const uint8_t *targetMac, int32_t *value)
{
    // The system-use calls differ only in the key, which has to match the parameter table. In the
    // model support table the flow-control, loopdetect and igmp-snooping keys belong to groups 7
    // and 8, while qos-system-use also covers groups 16 to 19.
    return SystemUseRequest(targetMac, "flow-control-system-use", kOpGet, value);
}

int CNetworkController::GetQosSystemUse(const uint8_t *targetMac, int32_t *value)
{
    return SystemUseRequest(targetMac, "qos-system-use", kOpGet, value);
}

int CNetworkController::GetLoopdetectSystemUse(const uint8_t *targetMac, int32_t *value)
{
    return SystemUseRequest(targetMac, "loopdetect-system-use", kOpGet, value);
}

int CNetworkController::GetIgmpSnoopingSystemUse(const uint8_t *targetMac, int32_t *value)
{
    return SystemUseRequest(targetMac, "igmp-snooping-system-use", kOpGet, value);
}

int CNetworkController::SetFlowControlSystemUse(const uint8_t *targetMac, int32_t *value)
{
    return TimeoutAsApplied(SystemUseRequest(targetMac, "flow-control-system-use", kOpSet, value),
                            "FlowControlSystemUse");
}

int CNetworkController::SetQosSystemUse(const uint8_t *targetMac, int32_t *value)
{
    // Unlike the flow-control set, this one is not wrapped in TimeoutAsApplied, so a timeout
    // reaches the caller as an error. The loopdetect and igmp-snooping sets below behave the same.
    return SystemUseRequest(targetMac, "qos-system-use", kOpSet, value);
}

int CNetworkController::SetLoopdetectSystemUse(const uint8_t *targetMac, int32_t *value)
{
    return SystemUseRequest(targetMac, "loopdetect-system-use", kOpSet, value);
}

int CNetworkController::SetIgmpSnoopingSystemUse(const uint8_t *targetMac, int32_t *value)
{
    return SystemUseRequest(targetMac, "igmp-snooping-system-use", kOpSet, value);
}

int CNetworkController::GetVlanIdEntry(int32_t *value, int32_t entry, const uint8_t *targetMac)
{
    // The argument order here is the reverse of the engine's: value, entry, MAC against MAC,
    // entry, value.
    return CWinPcapController::GetVlanIdEntry(targetMac, entry, value);
}

int CNetworkController::GetIPAddress(const uint8_t *targetMac, QString *text)
{
    // Some switches answer with their VLAN and prefix ("1 192.168.10.1/24"):
    // every user of the address (the list, web access, the alive check)
    // wants the address alone.
    const int ret = CWinPcapController::GetIPAddress(targetMac, text, 0);
    // The text is reduced only after a successful call. GetIPAddressSetting() goes to the engine
    // directly because it needs the VLAN and prefix that are dropped here.
    if (ret == 0 && text)
        *text = ExtractIpv4Address(*text);
    return ret;
}

int CNetworkController::ChangeSwitchName(QString name, const uint8_t *targetMac)
{
    // The class name in front is needed: this method has the same parameters as the engine's, so
    // an unqualified call would recurse into itself. The same holds for SetIPAddressSetting()
    // below.
    return CWinPcapController::ChangeSwitchName(name, targetMac);
}

int CNetworkController::SetIPAddressSetting(const uint8_t *targetMac, QString address, QString netmask,
                                            int32_t index, uint8_t dhcp)
{
    return CWinPcapController::SetIPAddressSetting(targetMac, address, netmask, index, dhcp);
}

// ---- Composite operations ----------------------------------------------------

int CNetworkController::GetMacAddrConnectPort(const uint8_t *targetMac, int32_t port, QList<QByteArray> *list,
                                              int32_t linkState)
{
    // A linkState of -1 means that the caller does not know the state, and it is then fetched with
    // one more request. A caller that already has it saves that exchange.
    if (linkState == -1) {
        const int ret = GetPortSpeed(targetMac, port, &linkState);
        if (ret != 0)
            return ret;
    }
    // Terminals are learned only on a port that is linked up (8: link down,
    // 11 and 12: no valid speed).
    if (linkState < 2 || linkState > 16 || linkState == 8 || linkState == 11 || linkState == 12)
        return 0;
    // Only states 2 to 7, 9, 10 and 13 to 16 get here. For the others the method has already
    // returned 0 with the list untouched, so a caller should pass an empty list to read that as no
    // terminals.
    const int ret = GetMacAddressPortList(targetMac, port, list);
    if (ret != 0)
        return ret;
    // Walking from the end keeps the remaining indexes valid: removeAt() shifts the later entries
    // down, and a forward loop would skip the neighbour of each removed one.
    for (int i = list->size() - 1; i >= 0; --i) {
        const QByteArray &mac = list->at(i);
        // The lowest bit of the first byte marks a group address (multicast or broadcast), which
        // is no single terminal. A first byte of 0x01 or 0xFF is removed, 0x00 or 0x02 is kept.
        if (!mac.isEmpty() && (static_cast<uint8_t>(mac.at(0)) & 0x01) != 0)
            list->removeAt(i);
    }
    return 0;
}

// Delivers pairs of a VLAN id and a flag. Methods 0 and 1 collect entry numbers, flag the access
// entry 1 and the others 0, and translate them with GetVlanIdEntryList(). The other methods read
// the port's ids with GetPortVlanIdAll(). Methods 0 and 1 append their ids, so the caller should
// pass an empty list.
int CNetworkController::GetVlanId(const uint8_t *targetMac, int32_t port, QList<QPair<int, int>> *out)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    const int method = CAddDeviceInfoManager::GetInstance()->GetVlanIdGetType(ModelNo(targetMac));
    switch (method) {
    case 0: {
        // Access points: the registered entries of the port, then its access entry.
        if (!out)
            return TZN_RET_INVALID_ARGUMENT;
        QList<int> registered;
        int ret = GetApVlanRegisterList(targetMac, port, &registered);
        if (ret != 0)
            return ret;
        QList<QPair<int, int>> entries;
        // The order of collection is the order of the result: registered entries 3 and 5 with
        // access entry 2 give (3,0), (5,0), (2,1) before translation.
        for (int entry : registered)
            entries.append(qMakePair(entry, 0));
        int32_t access = 0;
        ret = GetPortAccessVlan(targetMac, port, &access);
        if (ret != 0)
            return ret;
        entries.append(qMakePair(static_cast<int>(access), 1));
        return GetVlanIdEntryList(targetMac, entries, out);
    }
    case 1: {
        if (!out)
            return TZN_RET_INVALID_ARGUMENT;
        int32_t mode = 0;
        int ret = GetPortVlanMode(targetMac, port, &mode);
        if (ret != 0)
            return ret;
        // A mode of -1 is passed on as the single pair (-1,-1) with return value 0, the same
        // marker that GetVlanIdEntryList() leaves. Callers have to test for it, since the return
        // code does not show it.
        if (mode == -1) {
            out->clear();
            out->append(qMakePair(-1, -1));
            return 0;
        }
        QList<QPair<int, int>> entries;
        // Mode 1 reads the trunk list, mode 0 the access entry and mode 2 both, trunk first. With
        // trunk entries 4 and 7 and access entry 2, mode 2 collects (4,0), (7,0), (2,1). Any other
        // mode collects nothing and ends with 0.
        if (mode == 1 || mode == 2) {
            QList<int> trunk;
            ret = GetPortTrunkVlanList(targetMac, port, &trunk);
            if (ret != 0)
                return ret;
            for (int entry : trunk)
                entries.append(qMakePair(entry, 0));
        }
        if (mode == 0 || mode == 2) {
            int32_t access = 0;
            ret = GetPortAccessVlan(targetMac, port, &access);
            if (ret != 0)
                return ret;
            entries.append(qMakePair(static_cast<int>(access), 1));
        }
        return GetVlanIdEntryList(targetMac, entries, out);
    }
    case 2: {
        const int ret = GetPortVlanIdAll(targetMac, 2, port, out);
        if (ret == 0) {
            // VLAN 1 gets the flag that methods 0 and 1 give the access entry. Of the ids 1, 10
            // and 20 only the first is changed; the others keep the flag they came with.
            for (QPair<int, int> &pair : *out)
                if (pair.first == 1)
                    pair.second = 1;
        }
        return ret;
    }
    default:
        // The flags stay as GetPortVlanIdAll() delivers them; VLAN 1 gets no special treatment
        // here.
        return GetPortVlanIdAll(targetMac, 3, port, out);
    }
}

// Translates entry numbers into VLAN ids with one request per entry and carries each flag over.
// When a request fails, its code is returned at once and the ids appended so far stay in the list.
int CNetworkController::GetVlanIdEntryList(const uint8_t *targetMac, const QList<QPair<int, int>> &entries,
                                           QList<QPair<int, int>> *out)
{
    if (!out)
        return TZN_RET_INVALID_ARGUMENT;
    for (const QPair<int, int> &entry : entries) {
        // One -1, as an entry number here or as a translated id below, discards everything
        // collected and leaves only the marker (-1,-1), still with return value 0.
        if (entry.first == -1) {
            out->clear();
            out->append(qMakePair(-1, -1));
            return 0;
        }
        // Entry number 0 stands for no entry. It is passed over without a request, so a port whose
        // access entry is 0 adds no pair.
        if (entry.first == 0)
            continue;
        int32_t vlanId = 0;
        const int ret = CWinPcapController::GetVlanIdEntry(targetMac, entry.first, &vlanId);
        if (ret != 0)
            return ret;
        if (vlanId == -1) {
            out->clear();
            out->append(qMakePair(-1, -1));
            return 0;
        }
        out->append(qMakePair(static_cast<int>(vlanId), entry.second));
    }
    return 0;
}

int CNetworkController::GetIPAddressSetting(const uint8_t *targetMac, QString *address, QString *netmask,
                                            uint8_t *dhcp, int32_t *vlan)
{
    if (!address || !netmask || !dhcp || !vlan)
        return TZN_RET_INVALID_ARGUMENT;
    QString text;
    const int ret = CWinPcapController::GetIPAddress(targetMac, &text, 1);
    if (ret != 0)
        return ret;
    // "<vlan> dhcp" or "<vlan> <address>/<prefix length>".
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return -1;
    bool isNumber = false;
    // toInt() returns 0 for text that is no number, so the flag is needed to tell a bad answer
    // from VLAN 0.
    const int vlanId = text.left(blank).toInt(&isNumber, 10);
    if (!isNumber)
        return -1;
    if (text.contains(QLatin1String("dhcp"))) {
        *vlan = vlanId;
        *dhcp = 1;
        // A DHCP answer carries no address, so address and netmask keep what the caller had in
        // them; they may be used only when dhcp is 0.
        return 0;
    }
    // With "1 ", a 12-character address and "/24", blank is 1 and slash is 14. The address is then
    // the 12 characters from index 2, and the prefix text from index 15 is "24".
    const int slash = text.indexOf(QLatin1Char('/'), blank + 1);
    if (slash < 0)
        return -1;
    // The netmask is worked out in a local before any output is written, so an unusable prefix
    // length returns -1 with all four outputs unchanged.
    QString mask;
    if (!PrefixLengthToNetmask(text.mid(slash + 1), mask))
        return -1;
    *vlan = vlanId;
    *dhcp = 0;
    *address = text.mid(blank + 1, slash - blank - 1);
    *netmask = mask;
    return 0;
}

int CNetworkController::GetWirelessApEnable(const uint8_t *targetMac, int32_t radio, uint8_t *bandwidthInUse,
                                            uint8_t *enabled)
{
    if (!bandwidthInUse || !enabled)
        return TZN_RET_INVALID_ARGUMENT;
    *bandwidthInUse = 0;
    *enabled = 0;
    int ret = GetAirlinkEnable(targetMac, radio, enabled);
    // A radio that is switched off ends here with 0 and no bandwidth request, leaving
    // bandwidthInUse at 0. A failed request leaves through the same line with its error code.
    if (ret != 0 || *enabled == 0)
        return ret;
    int32_t bandwidth = 0;
    ret = GetAirlinkBandwidth(targetMac, radio, &bandwidth);
    // If only the bandwidth request fails, enabled already holds the device's answer while the
    // return value reports the error.
    if (ret != 0)
        return ret;
    *bandwidthInUse = bandwidth > 0 ? 1 : 0;
    return 0;
}

// Request 1 stops the supply and request 2 starts it; the model's PoE kind decides which command
// does so. Request 0 depends on the kind: kind 1 treats it as a start, while kinds 2 and 3 return
// 0 without sending anything.
int CNetworkController::SetPoeSupply(const uint8_t *targetMac, int32_t port, int32_t request)
{
    if (!targetMac || request < 0 || request > 2)
        return TZN_RET_INVALID_ARGUMENT;
    const int kind = CAddDeviceInfoManager::GetInstance()->GetPoeKind(ModelNo(targetMac));
    switch (kind) {
    case 1:
        return request == 1 ? StopPoeSupply(targetMac, port) : StartPoeSupply(targetMac, port);
    case 2:
        // These models pause the supply by setting the port's PoE class to 0.
        if (request == 0)
            return 0;
        // The third argument is the class setting: 0 pauses the supply for request 1, and 1 brings
        // it back for request 2.
        return request == 1 ? SetPoeClassSupply(targetMac, port, 0, 0) : SetPoeClassSupply(targetMac, port, 1, 0);
    case 3:
        if (request == 0)
            return 0;
        return request == 1 ? StopPoeSupply(targetMac, port) : StartPoeSupply(targetMac, port);
    default:
        return TZN_RET_INVALID_ARGUMENT;
    }
}

// Passes a key through three checks: it must exist in the parameter table, the model's group must
// support the operation, and some models also need a minimum firmware revision. The table lookups
// come first, because the last check may need an exchange with the device. Whatever cannot be
// established gives false.
bool CNetworkController::IsSupportExFunction(const QByteArray &mac, const std::string &key, int operation)
{
    uint8_t macBytes[KALDO_MAC_SIZE];
    if (ConvertByteArrayToMacBytes(mac, macBytes) != 0)
        return false;
    const StParamTableEntry *entry = FindParamByName(key);
    if (!entry || !IsModelSupportParam(macBytes, entry->m_id, operation))
        return false;

    // These models serve the extended functions only from a firmware revision on.
    CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    // The name has to match exactly. Models not listed below are accepted on the support table
    // alone, without a look at their revision.
    const QString modelName = models->GetDeviceInfo(ModelNo(macBytes)).m_modelName;
    QString minimumRevision;
    if (modelName == QLatin1String("GRV5968-8G") || modelName == QLatin1String("GRV5968-16G")
        || modelName == QLatin1String("GRV5968-24G"))
        minimumRevision = QStringLiteral("Rev.2.00.6");
    else if (modelName == QLatin1String("VNA579"))
        minimumRevision = QStringLiteral("Rev.12.00.16");
    else
        return true;

    CDeviceInfoStore *store = Store();
    if (!store)
        return false;
    StModelDetailInfo detail;
    store->GetModelDetailInfo(mac, detail);
    // The stored revision is preferred. Only when it is empty is the device asked, which makes
    // this query wait for an answer, and a failed request counts as not supported.
    QString revision = detail.GetFirmwareRevision();
    if (revision.isEmpty()) {
        char buffer[128] = {};
        if (GetFirmwareRevision(macBytes, buffer, static_cast<int>(sizeof buffer), 0) != 0)
            return false;
        revision = ConvertDeviceTextToString(buffer, static_cast<int>(sizeof buffer));
    }
    // Only the comparison result 3 is accepted; every other result refuses the function.
    return CompareRevisionString(revision, minimumRevision) == 3;
}

// ---- Dante queries -----------------------------------------------------------

int CNetworkController::GetDanteDeviceName(const QByteArray &mac, QString *name) const
{
    return m_danteManager.GetDeviceName(mac, name);
}

// Runs a Dante query for a device known by its MAC. Missing outputs are rejected before the
// lookup, and a failed lookup returns its own code without running the query. The query runs
// before this method returns, so the callers' lambdas can capture their parameters by reference.
template <typename Query>
int CNetworkController::QueryDanteByMac(const QByteArray &mac, bool outputsGiven, Query query)
{
    if (!outputsGiven)
        return TZN_RET_INVALID_ARGUMENT;
    QString name;
    const int ret = m_danteManager.GetDeviceName(mac, &name);
    return ret != 0 ? ret : query(name);
}

int CNetworkController::GetDanteBitDepth(const QByteArray &mac, int *value)
{
    return QueryDanteByMac(mac, value != nullptr,
                           [&](const QString &name) { return m_danteManager.GetBitDepth(name, value); });
}

int CNetworkController::GetDanteMuteStatus(const QByteArray &mac, unsigned char *mute,
                                           unsigned char *clockLock, QStringList *portClockStates)
{
    return QueryDanteByMac(mac, mute && clockLock && portClockStates, [&](const QString &name) {
        return m_danteManager.GetMuteStatus(name, mute, clockLock, portClockStates);
    });
}

int CNetworkController::GetDanteMode(const QByteArray &mac, int *values)
{
    // The mode query is given the MAC as well as the resolved name; the other queries work from
    // the name.
    return QueryDanteByMac(mac, values != nullptr,
                           [&](const QString &name) { return m_danteManager.GetMode(name, values, mac); });
}

int CNetworkController::GetDanteInputFlow(const QByteArray &mac, int *values)
{
    return QueryDanteByMac(mac, values != nullptr,
                           [&](const QString &name) { return m_danteManager.GetInputFlow(name, values); });
}

int CNetworkController::GetDanteOutputFlow(const QByteArray &mac, int *values)
{
    return QueryDanteByMac(mac, values != nullptr,
                           [&](const QString &name) { return m_danteManager.GetOutputFlow(name, values); });
}

int CNetworkController::GetDanteLatency(const QByteArray &mac, int *value)
{
    return QueryDanteByMac(mac, value != nullptr,
                           [&](const QString &name) { return m_danteManager.GetLatency(name, value); });
}

int CNetworkController::GetDanteManufacturerName(const QByteArray &mac, QString *manufacturer,
                                                 QString *model)
{
    return QueryDanteByMac(mac, manufacturer && model, [&](const QString &name) {
        return m_danteManager.GetManufacturerName(name, manufacturer, model);
    });
}

int CNetworkController::GetDantePortStatus(const QByteArray &mac, int *values, int interfaceSelector)
{
    return QueryDanteByMac(mac, values != nullptr, [&](const QString &name) {
        return m_danteManager.GetPortStatus(name, values, interfaceSelector);
    });
}

int CNetworkController::GetDantePullUpDown(const QByteArray &mac, int *value)
{
    return QueryDanteByMac(mac, value != nullptr,
                           [&](const QString &name) { return m_danteManager.GetPullUpDown(name, value); });
}

int CNetworkController::GetDanteSampleRate(const QByteArray &mac, int *value)
{
    return QueryDanteByMac(mac, value != nullptr,
                           [&](const QString &name) { return m_danteManager.GetSampleRate(name, value); });
}

// ---- Port counters out of a version-2 status-port-all answer -----------------

namespace {

// Ports of a stack are numbered in blocks of 200 per member: 1 to 200 for member 1, 201 to 400 for
// member 2, and up to 800 for member 4.
constexpr int kStackPortStep = 200;
constexpr int kStackMemberMax = 4;
constexpr int64_t kRxOctetsAttribute = 3;
constexpr int64_t kTxOctetsAttribute = 4;
// The attribute id under which a port entry carries its own error word.
constexpr int64_t kPortErrorAttribute = 0;

// An error word reads as clear only when it is the INTEGER 0; a NULL or an
// octet string in its place is no success either.
bool IsClearErrorWord(const StBulkElement &word)
{
    return word.IsInteger() && word.Integer() == 0;
}

// A port entry's error word: the first value of its attribute 0; a port that
// sends no such attribute reports none.
bool IsPortClear(const StBulkPortAllV2Port &port)
{
    // Only the first attribute 0 decides. If it is present but carries no value the port counts as
    // failed, whereas a port without it counts as clear.
    for (const StBulkPortAllV2Attribute &attribute : port.m_attributeList) {
        if (attribute.m_id.Integer() == kPortErrorAttribute)
            return !attribute.m_valueList.isEmpty() && IsClearErrorWord(attribute.m_valueList.first());
    }
    return true;
}

// The counter of the first attribute with that id whose error word (its
// second value; none sent means none) is clear: the attribute's first value,
// which must be an INTEGER (a NULL or an octet string is how the switch marks
// a counter it could not read).
bool FindCounter(const StBulkPortAllV2Port &port, int64_t attributeId, int64_t *counter)
{
    // An unusable attribute is passed over, so a later one with the same id can still supply the
    // counter. Values {5000, 0} and {5000} give 5000, while {5000, 2} and a NULL first value are
    // skipped. Without a match the output is not written.
    for (const StBulkPortAllV2Attribute &attribute : port.m_attributeList) {
        if (attribute.m_id.Integer() != attributeId)
            continue;
        if (attribute.m_valueList.size() >= 2 && !IsClearErrorWord(attribute.m_valueList.at(1)))
            continue;
        if (attribute.m_valueList.isEmpty() || !attribute.m_valueList.first().IsInteger())
            continue;
        *counter = attribute.m_valueList.first().Integer();
        return true;
    }
    return false;
}

} // namespace

// Finds a port's octet counters in the answer: first receives the sent octets and second the
// received ones.
int CNetworkController::GetPortTrafficFromStatusPortAll(const StBulkPortAllV2 &list, int port,
                                                        int64_t *first, int64_t *second, int variant)
{
    if (!first || !second)
        return TZN_RET_INVALID_ARGUMENT;
    int member = 1;
    // Port 405 becomes 205 and then 5, which makes it port 5 of member 3. The strict comparison
    // keeps port 200 in member 1, and port 801 would be member 5, which is refused below.
    while (port > kStackPortStep) {
        port -= kStackPortStep;
        ++member;
    }
    if (member > kStackMemberMax)
        return -1;
    // In variant 2 the unit ids run one ahead of the member number, so member 1 is looked up as
    // unit 2; otherwise the two are equal.
    const int64_t unitId = variant == 2 ? member + 1 : member;
    // Only what the switch read without error counts: the member block,
    // the port entry and each attribute carry their own error word.
    for (const StBulkPortAllV2Group &group : list) {
        // Header: unit id, error word, port count.
        if (group.m_header[0].Integer() != unitId || !IsClearErrorWord(group.m_header[1]))
            continue;
        for (const StBulkPortAllV2Port &entry : group.m_portList) {
            if (entry.m_number.Integer() != port || !IsPortClear(entry))
                continue;
            // Both counters go into locals first, so the outputs are written as a pair or not at
            // all. An entry with only one usable counter is skipped and the search goes on.
            int64_t tx = 0;
            int64_t rx = 0;
            if (!FindCounter(entry, kTxOctetsAttribute, &tx) || !FindCounter(entry, kRxOctetsAttribute, &rx))
                continue;
            *first = tx;
            *second = rx;
            return 0;
        }
    }
    // Reached when no matching entry was free of errors; both outputs are then unchanged, so -1
    // cannot be mistaken for counters of 0.
    return -1;
}
