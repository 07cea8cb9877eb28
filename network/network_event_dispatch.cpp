// Event intake: the device filter, the switch-only gate and the handlers of
// every event code; the periodic re-check of the open cautions; the stack
// links and the duplicate management masters.

#include "network_manager.h"

#include "add_device_info.h"
#include "device_info_store.h"
#include "event_code_table.h"
#include "event_queue.h"
#include "ext_func_readers.h"
#include "network_controller.h"
#include "port_status_word.h"
#include "tzn_device_records.h"
#include "tzn_standard_c_lib.h"

#include <cstring>

namespace {

// Looked up at each use instead of being kept. The result can be null, and callers test it and
// skip the store's part of the work.
CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

CNetworkController *Controller()
{
    return CMainWindowServices::RegisteredController();
}

// An empty array also counts as all zero, because the loop meets no byte that differs.
bool IsAllZero(const QByteArray &mac)
{
    for (char c : mac) {
        if (c != 0)
            return false;
    }
    return true;
}

QByteArray MacOf(const uint8_t *bytes)
{
    QByteArray mac;
    ConvertMacBytesToByteArray(bytes, mac);
    return mac;
}

// The cast prints a negative code as its bit pattern: -1 appears as 0xFFFFFFFF.
void LogReadFailed(const char *function, int line, const char *operation, int code)
{
    OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)", function, line, operation,
                                     static_cast<unsigned>(code)));
}

// Two inclusive ranges, classes 0 to 4 and 5 to 8. Any code numbered between the two ends of a
// range is taken as a start code too, so no other event may be given a number there.
bool IsPoeStartCode(int code)
{
    return (code >= EV_POE_START_CLASS0 && code <= EV_POE_START_CLASS4)
           || (code >= EV_POE_START_CLASS5 && code <= EV_POE_START_CLASS8);
}

// Link status values, as ConvertExtFuncToLinkStatus returns them, that UpdateStackLinkState treats
// as stack ports. It opens and ends no caution on ports with another value.
constexpr int kStackPortLinkA = 6;
constexpr int kStackPortLinkB = 11;
// The unit-table mask bit of unit status table 1 (fourth function value).
constexpr int kTableMaskValue = 3;
// The fifth function value is 1 when the switch answers the bulk peripheral read.
constexpr int kPeripheralValue = 4;

} // namespace

// ---------------------------------------------------------------------------
// Intake

int CNetworkManager::UpdateEventInfo(const StEventData *event)
{
    // Null asks for the periodic re-check of the open cautions instead of reporting an event.
    if (!event)
        return UpdateEventInfo();
    // The empty array selects the overload with a second MAC. EventSurvival needs that MAC, so
    // alive and PoE pause codes arriving this way register nothing.
    return UpdateEventInfo(MacOf(event->deviceMac), event->eventCode, event->port, event->argument1, *event,
                           QByteArray());
}

// Two gates: the device must be known to the compare-match list, and a switch-only code must come
// from a device of model type 0 or 2. An all-zero MAC skips the first gate but not the second.
bool CNetworkManager::PassesEventFilter(const QByteArray &mac, int code)
{
    if (!IsAllZero(mac)) {
        // Held for the list search only; the block ends before the store is asked below.
        QMutexLocker lock(&m_mxMatch);
        int index = 0;
        bool known = SearchCompareMatchInfo(m_compareMatchInfoList, mac, &index);
        // A device without an entry of its own is still known when another entry names it as
        // parent.
        for (int i = 0; !known && i < m_compareMatchInfoList.size(); ++i)
            known = m_compareMatchInfoList.at(i).GetParentMacAddr() == mac;
        if (!known)
            return false;
    }
    if (IsSwitchOnlyEventCode(code)) {
        CDeviceInfoStore *store = Store();
        // Without a store the type falls back to 4, which the next test refuses, so switch-only
        // codes do not pass.
        const int kind = store ? store->GetModelType(mac) : 4;
        if (kind != 0 && kind != 2)
            return false;
    }
    return true;
}

int CNetworkManager::UpdateEventInfo(const QByteArray &mac, int code, int port, int value, const StEventData &event,
                                     const QByteArray &secondMac)
{
    // A filtered event returns 0, the same as a handled one that has nothing to notify. Other
    // results are the handlers' notification bits merged with |.
    if (!PassesEventFilter(mac, code))
        return 0;
    return DispatchEvent(mac, code, port, value, event, secondMac);
}

int CNetworkManager::UpdateEventInfo(const QByteArray &mac, int code, int port, int, const StEventData &,
                                     int level)
{
    // DispatchEvent has no case for these two codes. This overload differs from the one above in
    // its last argument alone, an int level instead of a second MAC, so the type of that argument
    // decides which one runs.
    if (code != EV_POE_SUPPLY_LEVEL && code != EV_POE_MAX_SUPPLY_LEVEL)
        return 0;
    // The level codes count as switch-only here.
    if (!PassesEventFilter(mac, EV_FAN_STOP))
        return 0;
    if (code == EV_POE_SUPPLY_LEVEL)
        return RegistNetworkStatusPoeSupplyLevel(mac, code, port, level);
    return RegistNetworkStatusPoeMaxSupplyLevel(mac, code, port, level);
}

int CNetworkManager::DispatchEvent(const QByteArray &mac, int code, int port, int value, const StEventData &event,
                                   const QByteArray &secondMac)
{
    switch (code) {
    case EV_POE_STOP:
    case EV_POE_CLASS_OVER:
    case EV_POE_CLASS4_PREEMPT:
    case EV_POE_OVER_TEMP:
    case EV_POE_FAN_STOP:
    case EV_POE_POWER_FAIL:
    case EV_SNAPSHOT_MATCH:
    case EV_SNAPSHOT_SAVE_START:
    case EV_SNAPSHOT_SAVE_DONE:
    case EV_SNAPSHOT_SAVE_ABORT:
    case EV_SNAPSHOT_SAVE_FAIL:
    case EV_POE_GUARD_BAND:
        // These codes go to the event list only; no caution is opened that something would have to
        // end later.
        return RegistNetworkEventInfoListCmn(mac, code, port, value);
    case EV_SNAPSHOT_NONE:
    case EV_SNAPSHOT_FILE_INVALID:
    case EV_SNAPSHOT_FILE_BAD_VALUE:
    case EV_SNAPSHOT_FILE_DUP_MAC:
    case EV_LABEL_FILE_INVALID:
    case EV_LABEL_FILE_BAD_VALUE:
    case EV_LABEL_FILE_DUP_MAC:
        // Caution only: no entry is made in the event list.
        return RegistNetworkCautionInfoListCmn(mac, code, port, value);
    case EV_BACKUP_PATH:
    case EV_SNAPSHOT_PORT_DIFF:
    case EV_SNAPSHOT_DEVICE_DIFF:
    case EV_SNAPSHOT_UNKNOWN_DEVICE:
    case EV_SNAPSHOT_MISSING:
    case EV_DANTE_CLOCK_UNLOCK:
        // Bitwise | and not ||: both calls must run, and || would skip the second as soon as the
        // first returned a bit. C++ does not fix which operand runs first, so neither call may
        // depend on the other.
        return RegistNetworkCautionInfoListCmn(mac, code, port, value)
               | RegistNetworkEventInfoListCmn(mac, code, port, value);
    case EV_FAN_STOP:
    case EV_POE_SYSTEM_STOP:
    case EV_POWER_FAIL:
    case EV_POE_SYSTEM_OVER_SUPPLY:
        return EventConditionFamily(mac, code, port, value);
    case EV_LOOP_DETECT:
        return EventLoop(mac, port);
    case EV_MASTER_PATH:
        return EventEndedBy(mac, code, EV_BACKUP_PATH, port, value);
    case EV_DANTE_CLOCK_LOCK:
        return EventEndedBy(mac, code, EV_DANTE_CLOCK_UNLOCK, port, value);
    case EV_POE_OVER_CURRENT:
        return RegistNetworkCautionInfoList1Port1Row(mac, code, port, value, 1, QByteArray())
               | RegistNetworkEventInfoList1Port1Row(mac, code, port);
    // Whether a caution is opened depends on the model; the event is registered in every case.
    // Without a store the model is unknown and no caution is opened.
    case EV_POE_OVER_SUPPLY: {
        int bits = 0;
        CDeviceInfoStore *store = Store();
        if (store && CAddDeviceInfoManager::GetInstance()->IsPoeOverBudgetCaution(store->GetModelNo(mac)))
            bits |= RegistNetworkCautionInfoList1Port1Row(mac, code, port, value, 0, QByteArray());
        return bits | RegistNetworkEventInfoList1Port1Row(mac, code, port);
    }
    // Link changes register no caution or event and return 0. They only request updates, with 3000
    // as the second argument for a link that came up and 0 for one that went down.
    case EV_LINK_UP:
        if (Store())
            Store()->NotifyModelDetailInfoUpdateRequest();
        NotifyTermConnectInfoForceUpdateRequest(mac, 3000);
        return 0;
    case EV_LINK_DOWN:
        NotifyTermConnectInfoForceUpdateRequest(mac, 0);
        return 0;
    case EV_SFP_RX_LOW:
    case EV_SFP_RX_HIGH:
    case EV_SFP_RX_NORMAL:
        return EventSfp(mac, code, port, value);
    case EV_QOS_SEND_HIGH:
    case EV_QOS_SEND_LIMIT:
    case EV_QOS_SEND_NORMAL:
        // The queue number comes from argument2; value, which holds argument1 for events received
        // as a structure, is not used here.
        return EventQos(mac, code, port, event.argument2);
    case EV_ALIVE_LOST:
    case EV_ALIVE_OK:
    case EV_POE_PAUSE_STOP:
    case EV_POE_PAUSE_START:
        return EventSurvival(mac, code, port, value, secondMac);
    case EV_STACK_INFO_CHANGE:
        return UpdateEventStackInfo(mac);
    case EV_KALDO_MASTER_DUPLICATE:
    case EV_KALDO_MASTER_DUPLICATE_END:
        // State 0 reports the start of a duplicate and 1 its end, the two values
        // UpdateKaldoMasterDuplicate tests for.
        return UpdateKaldoMasterDuplicate(mac, port, code == EV_KALDO_MASTER_DUPLICATE ? 0 : 1,
                                          MacOf(event.peerMac));
    case EV_DANTE_PRIMARY_DOWN:
    case EV_DANTE_SECONDARY_DOWN:
    case EV_DANTE_PRIMARY_UP:
    case EV_DANTE_SECONDARY_UP:
    case EV_DANTE_SAFE_MODE:
    case EV_DANTE_RX_FLOW:
    case EV_DANTE_TX_FLOW:
    case EV_DANTE_SAMPLE_RATE:
    case EV_DANTE_ENCODING:
    case EV_DANTE_LATENCY:
    case EV_DANTE_INTERFACE:
    case EV_DANTE_CLOCK:
    case EV_DANTE_PULLUP:
    case EV_DANTE_SAFE_MODE_NOTICE:
        return EventDante(mac, code, port, value, event);
    default:
        // The start codes are tested before the trap table, so a code found in both is handled as
        // a PoE start. A code found in neither is dropped with 0.
        if (IsPoeStartCode(code))
            return EventEndedBy(mac, code, EV_POE_OVER_SUPPLY, port, value);
        if (FindTrapTableRowByEventCode(code))
            return EventExtended(mac, code, event);
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Handlers

int CNetworkManager::EventConditionFamily(const QByteArray &mac, int code, int port, int value)
{
    // Each code sent through here also has a case in the periodic re-check, which can end the
    // caution later without a recovery event.
    return RegistNetworkCautionInfoListCmn(mac, code, port, value) | RegistNetworkEventInfoListLoopTrap(mac, code, port);
}

int CNetworkManager::EventLoop(const QByteArray &mac, int port)
{
    // The status set to 1 here goes back to 0 in CheckEventLoopTrap, once the re-check no longer
    // finds the port reported.
    if (Store())
        Store()->UpdateModelDataInfoLoopStatus(EV_LOOP_DETECT, mac, port, 1);
    return EventConditionFamily(mac, EV_LOOP_DETECT, port, 0);
}

// code is the recovery that arrived and endedCode the caution it closes. The recovery is entered
// in the event list whether or not such a caution was open.
int CNetworkManager::EventEndedBy(const QByteArray &mac, int code, int endedCode, int port, int value)
{
    int bits = 0;
    if (endedCode == EV_POE_OVER_SUPPLY) {
        // Over-budget cautions hold one port each; the port's own caution is
        // the one that ends, whichever other port's caution came first.
        bits |= DeleteNetworkCautionInfoList1Port1Row(mac, endedCode, port, QByteArray());
    } else {
        bits |= DeleteNetworkCautionInfoListCmn(mac, endedCode, port);
    }
    return bits | RegistNetworkEventInfoListCmn(mac, code, port, value);
}

// Low and high exclude each other, so each removes the other's caution before registering its own,
// and normal removes both. A port going from low to high thus loses the low caution, gains the
// high one and has its stored status changed from 1 to 2; normal stores 0.
int CNetworkManager::EventSfp(const QByteArray &mac, int code, int port, int value)
{
    int bits = 0;
    int status = 0;
    if (code == EV_SFP_RX_LOW) {
        bits |= DeleteNetworkCautionInfoListCmn(mac, EV_SFP_RX_HIGH, port);
        bits |= RegistNetworkCautionInfoListCmn1Port(mac, code, port, value);
        status = 1;
    } else if (code == EV_SFP_RX_HIGH) {
        bits |= DeleteNetworkCautionInfoListCmn(mac, EV_SFP_RX_LOW, port);
        bits |= RegistNetworkCautionInfoListCmn1Port(mac, code, port, value);
        status = 2;
    } else {
        bits |= DeleteNetworkCautionInfoListCmn(mac, EV_SFP_RX_HIGH, port);
        bits |= DeleteNetworkCautionInfoListCmn(mac, EV_SFP_RX_LOW, port);
    }
    bits |= RegistNetworkEventInfoListCmn(mac, code, port, value);
    if (Store())
        Store()->SetModelPortInfoSfpRecvPortStatus(mac, port, status);
    return bits;
}

int CNetworkManager::EventQos(const QByteArray &mac, int code, int port, int queue)
{
    int bits = 0;
    // A return to normal ends the caution of this one queue; other queues of the port are not
    // named in the call.
    if (code == EV_QOS_SEND_NORMAL)
        bits |= DeleteNetworkCautionInfoListCmn1Port1Queue(mac, port, queue);
    else
        bits |= RegistNetworkCautionInfoListCmn1PortQueue(mac, code, port, queue);
    bits |= RegistNetworkEventInfoListCmn(mac, code, port, queue);
    // Asked for after the caution change above and not derived from the code, because the event
    // speaks for one queue while the stored status belongs to the whole port.
    const int status = GetQosSendPortStatus(mac, port);
    if (Store())
        Store()->SetModelPortInfoSfpSendPortStatus(mac, port, status);
    return bits;
}

int CNetworkManager::EventSurvival(const QByteArray &mac, int code, int port, int value, const QByteArray &secondMac)
{
    // The second MAC tells which device on the port is meant. Without it neither list is touched.
    if (secondMac.isEmpty())
        return 0;
    int bits = 0;
    // The two PoE pause codes match neither branch: they leave the cautions alone and are only
    // entered in the event list.
    if (code == EV_ALIVE_LOST)
        bits |= RegistNetworkCautionInfoList1Port1Row(mac, code, port, value, 0, secondMac);
    else if (code == EV_ALIVE_OK)
        bits |= DeleteNetworkCautionInfoList1Port1Row(mac, EV_ALIVE_LOST, port, secondMac);
    return bits | RegistNetworkEventInfoListPoeStartStop(mac, code, port, value, secondMac);
}

int CNetworkManager::EventExtended(const QByteArray &mac, int code, const StEventData &event)
{
    int bits = 0;
    // A code that does not open a caution ends one. Clearing the lowest bit gives the code of that
    // caution: 101 ends 100, while an even code stays as it is. New pairs must therefore use an
    // even number for the start and the next odd one for the end.
    if (IsEventCautionRegist(code) == 1)
        bits |= RegistNetworkCautionInfoListCmn(mac, code, event);
    else
        bits |= DeleteNetworkCautionInfoListCmn(mac, code & ~1, event);
    // Decided separately from the caution, so a code can change the cautions without leaving an
    // event.
    if (IsEventHistoryRegist(code) == 1)
        bits |= RegistNetworkEventInfoListCmn(mac, code, event);
    return bits;
}

// ---------------------------------------------------------------------------
// Dante events

int CNetworkManager::EventDanteLink(const QByteArray &mac, int code, int port, int value, const StDanteInfo &stored,
                                    const StEventData &event)
{
    // Judges the step from the stored state to the reported one, so stored must still hold the
    // values from before the event. Unless the node mode is 1 on both sides, nothing is registered
    // or removed.
    if (stored.m_nodeMode != 1 || event.danteValues[0] != 1)
        return 0;
    // In these link values 1 stands for up and 2 for down; p and s are the stored primary and
    // secondary links, p2 and s2 the reported ones.
    const int p = stored.m_primaryLink;
    const int s = stored.m_secondaryLink;
    const int p2 = event.danteValues[2];
    const int s2 = event.danteValues[4];
    switch (code) {
    case EV_DANTE_PRIMARY_DOWN:
        // Needs both links up before and only the primary down now: stored 1/1 with 2/1 reported
        // counts, stored 2/1 with 2/1 reported does not. A caution for the other link is removed,
        // since that link is reported up.
        if (p == 1 && s == 1 && p2 == 2 && s2 == 1)
            return DeleteNetworkCautionInfoListCmn(mac, EV_DANTE_SECONDARY_DOWN, port)
                   | RegistNetworkCautionInfoListCmn(mac, code, port, value)
                   | RegistNetworkEventInfoListCmn(mac, code, port, value);
        return 0;
    case EV_DANTE_SECONDARY_DOWN:
        if (p == 1 && s == 1 && p2 == 1 && s2 == 2)
            return DeleteNetworkCautionInfoListCmn(mac, EV_DANTE_PRIMARY_DOWN, port)
                   | RegistNetworkCautionInfoListCmn(mac, code, port, value)
                   | RegistNetworkEventInfoListCmn(mac, code, port, value);
        return 0;
    case EV_DANTE_PRIMARY_UP:
    case EV_DANTE_SECONDARY_UP: {
        // The named link must have been the only one down, and both must be up now: for the
        // primary, stored 2/1 and reported 1/1. With both links up, both cautions can go.
        const bool up = code == EV_DANTE_PRIMARY_UP ? (p == 2 && s == 1 && p2 == 1 && s2 == 1)
                                                    : (p == 1 && s == 2 && p2 == 1 && s2 == 1);
        if (!up)
            return 0;
        return DeleteNetworkCautionInfoListCmn(mac, EV_DANTE_PRIMARY_DOWN, port)
               | DeleteNetworkCautionInfoListCmn(mac, EV_DANTE_SECONDARY_DOWN, port)
               | RegistNetworkEventInfoListCmn(mac, code, port, value);
    }
    default:
        return 0;
    }
}

// Reads the stored record, changes the fields the code speaks of and writes the whole record back,
// so that fields the event does not carry keep their values. The interface and clock cases store
// the record and return on their own; link and safe mode codes leave it unchanged.
int CNetworkManager::EventDante(const QByteArray &mac, int code, int port, int value, const StEventData &event)
{
    // A notice counts only when its first value is 1. It is then handled as a plain safe mode
    // event, so the method calls itself once at most.
    if (code == EV_DANTE_SAFE_MODE_NOTICE) {
        if (event.danteValues[0] != 1)
            return 0;
        return EventDante(mac, EV_DANTE_SAFE_MODE, port, value, event);
    }
    // Handled before the store is asked for, so safe mode is registered even when there is none.
    if (code == EV_DANTE_SAFE_MODE) {
        const char *name = event.deviceName;
        return RegistNetworkEventInfoListSafemode(mac, code, port,
                                                  ConvertDeviceTextToString(name, static_cast<int>(sizeof(event.deviceName))));
    }
    CDeviceInfoStore *store = Store();
    if (!store)
        return 0;
    StDanteInfo info;
    store->GetDanteInfo(mac, info);
    // The range takes in every code from primary down to secondary up, so other events must not be
    // numbered between them. These codes are compared with the stored record but do not update it.
    if (code >= EV_DANTE_PRIMARY_DOWN && code <= EV_DANTE_SECONDARY_UP)
        return EventDanteLink(mac, code, port, value, info, event);

    const int *v = event.danteValues;
    CMainWindowServices *services = CMainWindowServices::GetServices();
    // Only the device selected in the main window asks for a refresh of its Dante data. The test
    // for an empty MAC keeps an event without a device from matching an empty selection.
    const bool selected = services && !mac.isEmpty() && services->GetSelectedMacAddress() == mac;
    int bits = selected ? kNotifyDanteInfo : 0;
    switch (code) {
    case EV_DANTE_RX_FLOW:
        info.m_rxFlowMax = v[0];
        info.m_rxFlowValue = v[1];
        info.m_rxFlowUsed1 = v[2];
        info.m_rxFlowUsed2 = v[3];
        break;
    case EV_DANTE_TX_FLOW:
        info.m_txFlowMax = v[0];
        info.m_txFlowValue = v[1];
        info.m_txFlowUsed1 = v[2];
        info.m_txFlowUsed2 = v[3];
        break;
    case EV_DANTE_SAMPLE_RATE:
        info.m_sampleRate = v[0];
        break;
    case EV_DANTE_ENCODING:
        info.m_bitDepth = v[0];
        break;
    case EV_DANTE_LATENCY:
        info.m_latency = v[0];
        break;
    case EV_DANTE_PULLUP:
        info.m_pullUpDown = v[0];
        break;
    case EV_DANTE_INTERFACE: {
        // Discards the refresh bit set above; this case returns only what the caution and event
        // calls report.
        bits = 0;
        // Must run before the fields are overwritten below, or the stored and reported links would
        // be equal and no change would be seen. Down and up are both tried, but at most one
        // applies: down needs both stored links at 1, up needs one of them at 2.
        if (info.m_nodeMode == 1 && v[0] == 1) {
            if (event.interfaceIndex != 0) {
                bits |= EventDanteLink(mac, EV_DANTE_PRIMARY_DOWN, port, value, info, event);
                bits |= EventDanteLink(mac, EV_DANTE_PRIMARY_UP, port, value, info, event);
            } else {
                bits |= EventDanteLink(mac, EV_DANTE_SECONDARY_DOWN, port, value, info, event);
                bits |= EventDanteLink(mac, EV_DANTE_SECONDARY_UP, port, value, info, event);
            }
        } else {
            // EventDanteLink ignores reports unless both modes are 1, so link cautions still open
            // when the mode is left are removed here.
            for (int ended : {EV_DANTE_PRIMARY_DOWN, EV_DANTE_SECONDARY_DOWN, EV_DANTE_PRIMARY_UP, EV_DANTE_SECONDARY_UP})
                bits |= DeleteNetworkCautionInfoListCmn(mac, ended, port);
        }
        info.m_nodeMode = v[0];
        info.m_primarySpeed = v[1];
        info.m_primaryLink = v[2];
        info.m_secondarySpeed = v[3];
        info.m_secondaryLink = v[4];
        store->SetDanteInfo(mac, info);
        return bits;
    }
    case EV_DANTE_CLOCK: {
        // The flags are the first two bytes of the value array in memory, mute and then lock, so
        // v[0] is not read as a number in this case. The states start at v[1].
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(event.danteValues);
        const bool mute = bytes[0] != 0;
        const bool locked = bytes[1] == 1;
        // Registers a change only, which is why the comparison comes before m_clockLocked is set
        // below: a second report of the same lock state adds nothing. Reports with another
        // interface index still update the record.
        if (event.interfaceIndex == 0 && info.m_clockLocked != locked) {
            bits |= locked ? EventEndedBy(mac, EV_DANTE_CLOCK_LOCK, EV_DANTE_CLOCK_UNLOCK, port, value)
                           : RegistNetworkCautionInfoListCmn(mac, EV_DANTE_CLOCK_UNLOCK, port, value)
                                 | RegistNetworkEventInfoListCmn(mac, EV_DANTE_CLOCK_UNLOCK, port, value);
        }
        info.m_mute = mute;
        info.m_clockLocked = locked;
        QStringList states;
        // Builds six entries in the order of v[1] to v[6]. An unknown number becomes "-" instead
        // of being left out, so each entry keeps its place: 1, 2, 0 begins the list with Leader,
        // Follower, "-".
        for (int i = 1; i <= 6; ++i) {
            switch (v[i]) {
            case 1: states << QStringLiteral("Leader"); break;
            case 2: states << QStringLiteral("Follower"); break;
            case 3: states << QStringLiteral("Listening"); break;
            case 4: states << QStringLiteral("Pre-Leader"); break;
            case 5: states << QStringLiteral("Passive"); break;
            default: states << QStringLiteral("-"); break;
            }
        }
        info.m_clockStatusList = states;
        store->SetDanteInfo(mac, info);
        // Emitted after the record is stored, so that a receiver reading the store finds the new
        // states.
        if (services)
            services->EmitNotifyDanteClockStatus();
        return bits;
    }
    default:
        return 0;
    }
    store->SetDanteInfo(mac, info);
    return bits;
}

// ---------------------------------------------------------------------------
// The periodic re-check

int CNetworkManager::UpdateEventInfo()
{
    // The checks walk this separate list, because they can remove cautions from the manager's own
    // list on the way.
    QList<StNetworkCautionInfo> cautions;
    GetNetowrkCautionInfo(cautions);
    int bits = 0;
    for (const StNetworkCautionInfo &c : cautions) {
        // Cautions with a code not listed here are passed over and stay as they are.
        switch (c.GetCode()) {
        case EV_FAN_STOP:
        case EV_LOOP_DETECT:
        case EV_POE_OVER_CURRENT:
        case EV_POE_OVER_SUPPLY:
        case EV_POE_SYSTEM_STOP:
        case EV_POWER_FAIL:
        case EV_POE_SYSTEM_OVER_SUPPLY:
        case EV_BACKUP_PATH:
            // One caution can hold several ports, and each is checked by itself, since one port
            // may have recovered while another has not.
            for (uint port : c.GetPortList())
                bits |= CheckEventInfo(c.GetMacAddr(), c.GetCode(), static_cast<int>(port));
            break;
        case EV_ALIVE_LOST:
            // The second MAC goes along because the check has to find that particular device on
            // the port.
            for (uint port : c.GetPortList())
                bits |= CheckEventInfo(c.GetMacAddr(), c.GetCode(), static_cast<int>(port), c.GetMacAddr2());
            break;
        default:
            break;
        }
    }
    QList<StConnectInfo> connects;
    QList<StTermConnectInfo> terms;
    GetConnectInfoList(connects);
    GetTermConnectInfoList(terms);
    bits |= UpdatePortEventInfo(connects, terms);
    {
        QMutexLocker lock(&m_mxCaution);
        // Done last, after the checks have used both marks. CheckEventPoeContTrap ends a caution
        // whose flag is 0 and CheckEventLoopTrap ends a port missing from the second list, so such
        // a caution outlives the next re-check only if its mark has been set again by then.
        for (StNetworkCautionInfo &c : m_networkCautionInfoList) {
            c.SetStateFlag(0);
            c.SetPortList2(QList<uint>());
        }
    }
    return bits;
}

int CNetworkManager::CheckEventInfo(const QByteArray &mac, int code, int port)
{
    switch (code) {
    case EV_FAN_STOP:
        return CheckEventFanTrap(mac, code, port);
    case EV_LOOP_DETECT:
        return CheckEventLoopTrap(mac, code, port);
    case EV_POE_OVER_CURRENT:
        return CheckEventPoeTrapOverCurrent(mac, code, port);
    case EV_POE_OVER_SUPPLY:
        return CheckEventPoeTrapOverSupply(mac, code, port);
    case EV_POE_SYSTEM_STOP:
        return CheckEventPoeContTrapOverTemp(mac, code, port);
    case EV_POWER_FAIL:
        return CheckEventPoeContTrapPowerFailure(mac, code, port);
    case EV_POE_SYSTEM_OVER_SUPPLY:
        return CheckEventPoeContTrapOverSupply(mac, code, port);
    case EV_BACKUP_PATH:
        return CheckEventBkupTrapBlocking(mac, code, port);
    default:
        return 0;
    }
}

int CNetworkManager::CheckEventInfo(const QByteArray &mac, int code, int port, const QByteArray &secondMac)
{
    if (code != EV_ALIVE_LOST)
        return 0;
    return CheckEventAliveLost(mac, code, port, secondMac);
}

// A device read that fails (no answer, a firmware update in progress, a busy
// engine) tells nothing about the condition: it stays open, and only an
// answer that shows the recovery ends it.
int CNetworkManager::CheckEventFanTrap(const QByteArray &mac, int code, int port)
{
    CDeviceInfoStore *store = Store();
    CNetworkController *controller = Controller();
    uint8_t bytes[6];
    if (!store || !controller || ConvertByteArrayToMacBytes(mac, bytes) != 0)
        return 0;
    StModelDataInfo record;
    store->GetModelDataInfo(mac, record);
    // Counts as stopped until an answer shows otherwise.
    int stopped = 1;
    int ret = 0;
    // Switches that answer the bulk read are judged by all their units, the others by the single
    // fan status.
    if (record.GetFuncInfo().GetValue(kPeripheralValue) == 1) {
        StStatusPeripheralAllRequest selector;
        selector.m_first = 1;
        selector.m_second = 1;
        selector.m_idList = {0};
        StBulkPeripheralAll answer;
        ret = controller->GetStatusPeripheralAll(bytes, selector, &answer);
        if (ret == 0) {
            QList<StPeripheralInfo> units;
            ConvertExtFuncToPeripheralInfo(&answer, &units);
            // With an answer at hand the assumption turns round: the fans count as running unless
            // some unit reports state 1. One such unit is enough to keep the caution.
            stopped = 0;
            for (const StPeripheralInfo &unit : units) {
                if (unit.m_state == 1) {
                    stopped = 1;
                    break;
                }
            }
        }
    } else {
        int32_t value = 1;
        ret = controller->GetFanStatus(bytes, &value);
        stopped = value;
    }
    // Tested before stopped is used, because after a failed read that value says nothing about the
    // fan.
    if (ret != 0) {
        LogReadFailed("CNetworkManager::CheckEventFanTrap", __LINE__, "GetFanStatus", ret);
        return 0;
    }
    return stopped == 0 ? DeleteEventCaution(mac, code, port) : 0;
}

int CNetworkManager::CheckEventLoopTrap(const QByteArray &mac, int code, int port)
{
    QList<StNetworkCautionInfo> cautions;
    GetNetowrkCautionInfo(cautions);
    for (const StNetworkCautionInfo &c : cautions) {
        if (c.GetMacAddr() != mac || c.GetCode() != EV_LOOP_DETECT)
            continue;
        // The port is still marked as looping since the last re-check, so its caution stays.
        if (c.ContainsPort2(static_cast<uint>(port)))
            return 0;
        if (Store())
            Store()->UpdateModelDataInfoLoopStatus(EV_LOOP_DETECT, mac, port, 0);
        // The network state bit is added whatever the deletion returns, because the loop status
        // kept in the store is part of this change.
        return DeleteEventCaution(mac, code, port) | kNotifyNetworkState;
    }
    return 0;
}

// Shared by the over-current and over-supply checks. The code selects the caution to end and the
// name used in the log; the device is read in the same way for both.
int CNetworkManager::CheckEventPoeTrap(const QByteArray &mac, int code, int port)
{
    CNetworkController *controller = Controller();
    uint8_t bytes[6];
    if (!controller || ConvertByteArrayToMacBytes(mac, bytes) != 0)
        return 0;
    // Starts outside the range 1 to 6 that ends the caution, so recovery has to come from the
    // answer.
    int32_t status = 0;
    const int ret = controller->GetPoeStatus(bytes, port, &status);
    if (ret != 0) {
        LogReadFailed(code == EV_POE_OVER_CURRENT ? "CNetworkManager::CheckEventPoeTrapOverCurrent"
                                                  : "CNetworkManager::CheckEventPoeTrapOverSupply",
                      __LINE__, "GetPoeStatus", ret);
        return 0;
    }
    // 1 no device, 2 to 6 supplying class 0 to 4: the supply works again.
    if (status >= 1 && status <= 6)
        return DeleteEventCaution(mac, code, port);
    return 0;
}

int CNetworkManager::CheckEventPoeTrapOverCurrent(const QByteArray &mac, int code, int port)
{
    return CheckEventPoeTrap(mac, code, port);
}

int CNetworkManager::CheckEventPoeTrapOverSupply(const QByteArray &mac, int code, int port)
{
    return CheckEventPoeTrap(mac, code, port);
}

// The device is not asked here. The first caution with this MAC and code decides by its state
// flag: 0 means it was not marked since the last re-check, and it ends. The port plays no part in
// the search and is only passed on to the deletion.
int CNetworkManager::CheckEventPoeContTrap(const QByteArray &mac, int code, int port)
{
    QList<StNetworkCautionInfo> cautions;
    GetNetowrkCautionInfo(cautions);
    for (const StNetworkCautionInfo &c : cautions) {
        if (c.GetMacAddr() == mac && c.GetCode() == code)
            return c.GetStateFlag() == 0 ? DeleteEventCaution(mac, code, port) : 0;
    }
    return 0;
}

int CNetworkManager::CheckEventPoeContTrapOverTemp(const QByteArray &mac, int code, int port)
{
    return CheckEventPoeContTrap(mac, code, port);
}

int CNetworkManager::CheckEventPoeContTrapPowerFailure(const QByteArray &mac, int code, int port)
{
    return CheckEventPoeContTrap(mac, code, port);
}

int CNetworkManager::CheckEventPoeContTrapOverSupply(const QByteArray &mac, int code, int port)
{
    return CheckEventPoeContTrap(mac, code, port);
}

int CNetworkManager::CheckEventBkupTrapBlocking(const QByteArray &mac, int code, int port)
{
    CNetworkController *controller = Controller();
    uint8_t bytes[6];
    if (!controller || ConvertByteArrayToMacBytes(mac, bytes) != 0)
        return 0;
    // Starts at a value that does not end the caution; only 0 or 1 in the answer does.
    int32_t status = 4;
    const int ret = controller->GetBackupPortStatus(bytes, port, &status);
    if (ret != 0) {
        LogReadFailed("CNetworkManager::CheckEventBkupTrapBlocking", __LINE__, "GetBackupPortStatus", ret);
        return 0;
    }
    return (status == 0 || status == 1) ? DeleteEventCaution(mac, code, port) : 0;
}

int CNetworkManager::CheckEventAliveLost(const QByteArray &mac, int code, int port, const QByteArray &secondMac)
{
    // While the device is still found on the port the caution stays, since being listed does not
    // prove that it answers; EV_ALIVE_OK ends that case. It ends here once the device is gone from
    // the port or when there is no second MAC to look for.
    if (!DeviceOnPort(mac, port, secondMac).isEmpty() && !secondMac.isEmpty())
        return 0;
    return DeleteEventCautionSurvival(mac, code, port, secondMac);
}

// ---------------------------------------------------------------------------
// Stack links

bool CNetworkManager::CheckEventStackLinkDownNotice(const QByteArray &mac, int port)
{
    // The lock is released on return, so the result describes the list at that moment only.
    // UpdateStackLinkState calls this without holding m_mxCaution.
    QMutexLocker lock(&m_mxCaution);
    for (const StNetworkCautionInfo &c : m_networkCautionInfoList) {
        if (c.GetMacAddr() == mac && c.GetCode() == EV_STACK_LINK_DOWN && c.ContainsPort(static_cast<uint>(port)))
            return true;
    }
    return false;
}

bool CNetworkManager::GetEventStackLinkDownNotice(const QByteArray &mac, QList<uint> *ports)
{
    if (!ports)
        return false;
    bool found = false;
    QMutexLocker lock(&m_mxCaution);
    for (const StNetworkCautionInfo &c : m_networkCautionInfoList) {
        if (c.GetMacAddr() == mac && c.GetCode() == EV_STACK_LINK_DOWN) {
            // Appends without clearing, so the caller passes an empty list to get this device's
            // ports alone. All matching cautions contribute.
            ports->append(c.GetPortList());
            found = true;
        }
    }
    return found;
}

// Brings the stack link cautions into line with the unit status table in the store. It reads
// nothing from the device, so the table has to be refreshed before the call, as
// UpdateEventStackInfo does.
int CNetworkManager::UpdateStackLinkState(const QByteArray &mac)
{
    StModelDetailInfo detail;
    if (Store())
        Store()->GetModelDetailInfo(mac, detail);
    // Starts with every port that has an open caution. Ports met in the table are struck off, and
    // the loop at the end clears those that remain.
    QList<uint> left;
    GetEventStackLinkDownNotice(mac, &left);
    int bits = 0;
    const StUnitStatusTable table = detail.GetUnitStatusTable1();
    // Below 2 no unit is looked at, so every port stays in left and all stack link cautions of the
    // device end.
    if (table.m_value3 >= 2) {
        for (const StUnitStatusEntry &unit : table.m_unitList) {
            const int base = ConvertStackIdToPortBase(unit.m_unitId);
            for (int p = 1; p <= unit.m_listA.size(); ++p) {
                const quint32 word = static_cast<quint32>(unit.m_listA.at(p - 1));
                // p counts from 1 within the unit while the list index starts at 0: with a base of
                // 50, the third word, at index 2, belongs to port 53.
                const int port = base + p;
                // Struck off before the link value is tested, so that the closing loop touches
                // only ports the table does not list at all.
                left.removeOne(static_cast<uint>(port));
                const int link = ConvertExtFuncToLinkStatus(word);
                if (link != kStackPortLinkA && link != kStackPortLinkB)
                    continue;
                const int speed = ConvertExtFuncToPortSpeed(word);
                // Only a change is registered: a valid status ends an open caution, an invalid one
                // opens a caution where none exists. The other two combinations do nothing, so
                // repeating the call with the same table adds no entries.
                if (!IsExtFuncComboStatusInvalid(word)) {
                    if (CheckEventStackLinkDownNotice(mac, port)) {
                        bits |= DeleteNetworkCautionInfoList1Port1Row(mac, EV_STACK_LINK_DOWN, port, QByteArray());
                        bits |= RegistNetworkEventInfoListCmn(mac, EV_STACK_LINK_UP, port, speed);
                    }
                } else if (!CheckEventStackLinkDownNotice(mac, port)) {
                    bits |= RegistNetworkCautionInfoListCmn1Port(mac, EV_STACK_LINK_DOWN, port, speed);
                    bits |= RegistNetworkEventInfoListCmn(mac, EV_STACK_LINK_DOWN, port, speed);
                }
            }
        }
    }
    // Cautions of ports the table no longer lists end without an event.
    for (uint port : left)
        bits |= DeleteNetworkCautionInfoList1Port1Row(mac, EV_STACK_LINK_DOWN, static_cast<int>(port), QByteArray());
    return bits;
}

int CNetworkManager::UpdateEventStackInfo(const QByteArray &mac)
{
    CDeviceInfoStore *store = Store();
    CNetworkController *controller = Controller();
    uint8_t bytes[6];
    if (!store || !controller || ConvertByteArrayToMacBytes(mac, bytes) != 0)
        return 0;
    StModelDataInfo record;
    store->GetModelDataInfo(mac, record);
    StBulkStackInfo answer;
    const int ret = controller->GetStackInfo(bytes, &answer);
    if (ret != 0) {
        LogReadFailed("CNetworkManager::UpdateEventStackInfo", __LINE__, "GetStackInfo", ret);
        return 0;
    }
    StStackInfo stack;
    ConvertExtFuncToStackInfoList(answer, stack);
    // The port status read stands first and therefore runs even when the mask bit is clear. The
    // links are compared only if it returned 0 and the lowest bit is set: a function value of 5
    // passes, 4 does not.
    if (ExtFunc_GetStatusPortAll(mac) == 0 && (record.GetFuncInfo().GetValue(kTableMaskValue) & 0x01))
        return UpdateStackLinkState(mac);
    return 0;
}

// ---------------------------------------------------------------------------
// Duplicate management masters

int CNetworkManager::UpdateKaldoMasterDuplicate(const QByteArray &mac, qint64 port, qint64 state,
                                                const QByteArray &otherMac)
{
    CDeviceInfoStore *store = Store();
    if (!store)
        return 0;
    // Held from reading the map to writing it back; otherwise two reports could start from the
    // same copy and one change would be lost. It is still held while cautions and events are
    // registered, so any lock taken there comes after this one.
    QMutexLocker lock(&m_mxKaldoDuplicate);
    QMap<QByteArray, qint64> map;
    store->GetKaldoDuplicateDataMap(mac, map);
    // The map goes from the other master's MAC to the port it was first reported on. Only a start
    // from an unknown master and an end from a known one act; a repeated start keeps the first
    // port, and an end without a start returns 0.
    const bool known = map.contains(otherMac);
    if (!known && state == 0) {
        map.insert(otherMac, port);
        store->SetKaldoDuplicateDataMap(mac, map);
        return RegistKaldoMasterDuplicate(mac, port, otherMac);
    }
    if (known && state == 1) {
        // The caution holds the port the master was seen on; an end reported
        // on another port must still remove it, or it would outlive its
        // map entry with nothing left to end it.
        const int bits = DeleteKaldoMasterDuplicate(mac, map.value(otherMac), otherMac);
        // Removed only after the port has been read from it above; for a missing key, value()
        // would return 0 as the port.
        map.remove(otherMac);
        store->SetKaldoDuplicateDataMap(mac, map);
        return bits;
    }
    return 0;
}

int CNetworkManager::RegistKaldoMasterDuplicate(const QByteArray &mac, qint64 port, const QByteArray &otherMac)
{
    const int p = static_cast<int>(port);
    return RegistNetworkCautionInfoListKaldoMasterDuplicate(mac, EV_KALDO_MASTER_DUPLICATE, p, 0, otherMac)
           | RegistNetworkEventInfoListKaldoMasterDuplicate(mac, EV_KALDO_MASTER_DUPLICATE, p, 0, otherMac);
}

// The caution is looked up under the start code it was opened with, while the event is entered
// under the end code.
int CNetworkManager::DeleteKaldoMasterDuplicate(const QByteArray &mac, qint64 port, const QByteArray &otherMac)
{
    const int p = static_cast<int>(port);
    return DeleteNetworkCautionInfoListKaldoMasterDuplicate(mac, EV_KALDO_MASTER_DUPLICATE, p, otherMac)
           | RegistNetworkEventInfoListKaldoMasterDuplicate(mac, EV_KALDO_MASTER_DUPLICATE_END, p, 0, otherMac);
}
