// The port items of the settings thread: port actions, QoS, tagged VLAN,
// multiple VLAN groups, frame counters and PoE of one port of the shown switch.

#include "grv8675_setting_thread.h"

#include "main_window_services.h"
#include "network_controller.h"
#include "setting_item_tables.h"
#include "tzn_standard_c_lib.h"

#include <algorithm>

namespace {

// Compared with GetModelIndex(), which tells single models apart. The family that picks the
// message functions comes from GetModelKind() instead, so the two numbers must not be mixed.
constexpr int kModelGrv8675_24G = 15;

// Describes one port action for the compare, send and store loops. The row does not hold the call
// itself: SendPortAction picks that from the row's index, so table order and switch order have to
// agree.
struct StPortActionRow
{
    // A pointer to the member array, so the same row reads the edited copy and the current record
    // with one expression.
    int (nowData_Port::*field)[kSettingMaxPorts];
    const char *operation;
    // True when the stored value is reduced to 0 or 1, matching what SendPortAction sends for the
    // row. Speed has more than two values and is stored as it is.
    bool asBool;
};

} // namespace

// Entry point for a port item. It settles the port number, fills m_controller and m_mac for the
// helpers below, and hands over to the helper for the item. Helpers compare with m_nowPort, send,
// and update m_nowPort after success. They write result only to report a problem, and one
// MessageUpdate closes the run unless a stop was requested.
void CGRV8675SettingWorker::execKaldoMessage_Port(int item, const QVariant &value, bool explicitPort, int port)
{
    if (m_owner->IsStopRequested())
        return;
    OutputDebugLog(QStringLiteral("CGRV8675SettingThread::execKaldoMessage_Port:L%1: item %2").arg(__LINE__).arg(item));
    // Fetched again for each item. The helpers use m_controller without a test of their own, so
    // the null check below has to come before the switch.
    m_controller = CMainWindowServices::RegisteredController();
    // Must start as done: a helper that finds nothing changed returns without touching it.
    int result = SETTING_MESSAGE_DONE;
    // An explicit port comes as an index from 0 (widened: any int may arrive).
    const long long wide = explicitPort ? static_cast<long long>(port) + 1 : m_display->GetCurrentPort();
    // The widened sum keeps the test valid at the extremes: index 0 becomes port 1, -1 becomes 0
    // and is refused, and the largest int becomes 2147483648 instead of overflowing.
    const bool inRange = wide >= 1 && wide <= PortCount();
    // p counts from 1 and goes to the controller; i counts from 0 and indexes the record arrays.
    // Out of range they are 0 and -1, which is harmless because the switch is not reached then.
    const int p = inRange ? static_cast<int>(wide) : 0;
    const int i = p - 1;
    // The conversion also fills m_mac, the address for the calls that follow. With no controller
    // it is skipped and m_mac keeps its former content.
    if (!m_controller || ConvertByteArrayToMacBytes(m_display->GetMacAddress(), m_mac) != 0) {
        result = SETTING_MESSAGE_FAILED;
    } else if (!inRange) {
        // A port the switch (or the records) do not have: nothing is sent.
        result = SETTING_MESSAGE_FAILED;
    } else {
        const int family = m_display->GetModelKind(m_display->GetMacAddress());
        const unsigned up = static_cast<unsigned>(p);
        // The item decides which type the variant must carry. QVariant hands back a
        // default-constructed value when the type does not fit, so caller and case have to agree
        // on it.
        switch (item) {
        case PORT_ITEM_PORT_ACTION: {
            const nowData_Port edited = value.value<nowData_Port>();
            if (family == 0)
                execPortActionMessage_GRV8675(edited, i, up, result);
            else
                execPortActionMessage_GRV6958(edited, i, up, result);
            break;
        }
        case PORT_ITEM_DSCP_REMARKING:
            PortQos(value.value<QosSetval>(), i, up, result);
            break;
        case PORT_ITEM_VLAN_MODE: {
            const nowData_Port edited = value.value<nowData_Port>();
            if (family == 0)
                execTagVlanSetMessage_GRV8675(&edited, i, up, result);
            else
                execTagVlanSetMessage_GRV6958(&edited, i, up, result);
            // Requested after a failure too, since the GRV8675 path sends several messages and may
            // have changed the mode or the access VLAN before one of them failed.
            RequestStoreRefresh();
            break;
        }
        case PORT_ITEM_MULTIPLE_VLAN_GROUP:
            PortMultipleVlan(value.value<QList<int>>(), i, up, result);
            break;
        case PORT_ITEM_TX_FRAME_COUNTER:
            PortFrameCounter(value.value<nowData_Port>(), i, up, result);
            break;
        case PORT_ITEM_POE_CLASS:
        case PORT_ITEM_POE_SUPPLY:
            PortPoe(item, value.toInt(), i, up, result);
            break;
        default:
            break;
        }
    }
    // A stop that arrives while the helper is sending does not undo anything; m_nowPort keeps what
    // was stored and just the message is dropped.
    if (m_owner->IsStopRequested())
        return;
    emit m_owner->MessageUpdate(ResultText(result));
}

namespace {

// The index is the key that SendPortAction switches on, and the GRV6958 function names rows by it
// as well. Inserting or moving a row means changing all three places.
const StPortActionRow kPortActionRows[] = {
    {&nowData_Port::portUse, "SetPortAction", true},
    {&nowData_Port::autoCrossover, "SetClossStraightAutoCorrect", true},
    {&nowData_Port::speed, "SetSpeed", false},
    {&nowData_Port::speedDownshift, "SetLinkSpeedDownShift", true},
    {&nowData_Port::flowControl, "SetFlowControl", true},
    {&nowData_Port::loopDetect, "SetLoopDetect_Port", true},
    {&nowData_Port::blockKaldoFrames, "SetShutoutSwitchControlPacket", true},
    {&nowData_Port::blockOtherFrames, "SetShutoutDataPacket", true},
};

// Turns a row index into the matching controller call and returns its code, where 0 is success.
// Row 7 is served by the default branch.
int SendPortAction(CNetworkController *c, const uint8_t *mac, int row, int value, int port)
{
    // Any non-zero value counts as on, so 2 and -1 both give 1. The speed row passes value itself.
    const uint8_t on = value != 0 ? 1 : 0;
    switch (row) {
    case 0: return c->SetPortAction(on, port, mac);
    case 1: return c->SetClossStraightAutoCorrect(on, port, mac);
    case 2: return c->SetSpeed(value, port, mac);
    case 3: return c->SetLinkSpeedDownShift(on, port, mac);
    case 4: return c->SetFlowControl(on, port, mac);
    case 5: return c->SetLoopDetect_Port(on, port, mac);
    case 6: return c->SetShutoutSwitchControlPacket(on, port, mac);
    default: return c->SetShutoutDataPacket(on, port, mac);
    }
}

} // namespace

// Sends the rows whose edited value differs from the record and stops at the first failure. Rows
// sent before it stay stored, so a second attempt resumes with the ones still different.
void CGRV8675SettingWorker::execPortActionMessage_GRV8675(const nowData_Port &edited, int i, unsigned p, int &result)
{
    for (int row = 0; row < 8 && result == SETTING_MESSAGE_DONE; ++row) {
        const StPortActionRow &r = kPortActionRows[row];
        const int value = (edited.*(r.field))[i];
        // The record is read and later written in separate Locked calls, with the network call
        // between them outside both. An unread -1 differs from 0 and from 1, so either choice is
        // sent.
        if (value == Locked([&] { return (m_nowPort->*(r.field))[i]; }))
            continue;
        const int ret = SendPortAction(m_controller, m_mac, row, value, static_cast<int>(p));
        if (ret != 0) {
            OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)",
                                             "CGRV8675SettingThread::execPortActionMessage_GRV8675", __LINE__,
                                             r.operation, static_cast<unsigned>(ret)));
            result = SETTING_MESSAGE_FAILED;
            return;
        }
        // Stores the value as it was sent: an edited 2 in a switch row is kept as 1, while a speed
        // of 2 stays 2.
        Locked([&] { (m_nowPort->*(r.field))[i] = r.asBool ? (value != 0 ? 1 : 0) : value; });
    }
}

void CGRV8675SettingWorker::execPortActionMessage_GRV6958(const nowData_Port &edited, int i, unsigned p, int &result)
{
    // These models have no downshift, per-port flow control, per-port loop
    // detection or blocking of other frames.
    for (int row : {0, 1, 2, 6}) {
        // Rows 0, 1, 2 and 6 are port use, crossover, speed and the blocking of Kaldo frames. From
        // here the steps match the GRV8675 loop, including the stop at the first failure.
        const StPortActionRow &r = kPortActionRows[row];
        const int value = (edited.*(r.field))[i];
        if (value == Locked([&] { return (m_nowPort->*(r.field))[i]; }))
            continue;
        const int ret = SendPortAction(m_controller, m_mac, row, value, static_cast<int>(p));
        if (ret != 0) {
            OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)",
                                             "CGRV8675SettingThread::execPortActionMessage_GRV6958", __LINE__,
                                             r.operation, static_cast<unsigned>(ret)));
            result = SETTING_MESSAGE_FAILED;
            return;
        }
        Locked([&] { (m_nowPort->*(r.field))[i] = r.asBool ? (value != 0 ? 1 : 0) : value; });
    }
}

// Handles remarking first, then the two rates. A failure in one step ends the function, so later
// steps are not tried.
void CGRV8675SettingWorker::PortQos(const QosSetval &q, int i, unsigned p, int &result)
{
    const int port = static_cast<int>(p);
    // Logs, sets result and returns nothing, which lets callers write "return fail(...)" in a void
    // function. The line number logged is the lambda's own, so the operation name is what
    // identifies the failing call.
    auto fail = [&](const char *operation, int ret) {
        OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)",
                                         "CGRV8675SettingThread::execKaldoMessage_Port", __LINE__, operation,
                                         static_cast<unsigned>(ret)));
        result = SETTING_MESSAGE_FAILED;
    };
    // The combined selection alone decides; type and class are not compared separately and both go
    // out when it differs.
    if (q.dscpRemarking != Locked([&] { return m_nowPort->dscpRemarking[i]; })) {
        int ret = m_controller->SetDscpRemarkingType(q.dscpType, port, m_mac);
        if (ret != 0)
            return fail("SetDscpRemarkingType", ret);
        ret = m_controller->SetDscpRemarkingClass(q.dscpClass, port, m_mac);
        if (ret != 0)
            return fail("SetDscpRemarkingClass", ret);
        // -1 means there is no unit to send. The call takes no port, unlike its neighbours.
        if (q.speedUnit != -1) {
            ret = m_controller->SetQosSpeedUnit(q.speedUnit, m_mac);
            if (ret != 0)
                return fail("SetQosSpeedUnit", ret);
        }
        // Stored after the last call of the group, so a failure halfway leaves the old selection
        // and a retry sends the whole group again.
        Locked([&] { m_nowPort->dscpRemarking[i] = q.dscpRemarking; });
    }
    // Shaping and policing exist on the 24-port model only.
    if (m_display->GetModelIndex() != kModelGrv8675_24G)
        return;
    // Lets shaping and policing share one loop. selection is compared and stored; speed is the
    // value for the controller and is not kept in the record.
    struct StRate {
        int selection;
        int speed;
        int (nowData_Port::*field)[kSettingMaxPorts];
        bool shaping;
    };
    for (const StRate &rate : {StRate{q.shaping, q.shapingSpeed, &nowData_Port::txShaping, true},
                               StRate{q.policing, q.policingSpeed, &nowData_Port::rxPolicing, false}}) {
        if (rate.selection == Locked([&] { return (m_nowPort->*(rate.field))[i]; }))
            continue;
        // Selection 3 with speed 5 sends use 1 and speed 5. Selection 0 sends use 0 and speed 2
        // whatever speed holds. A positive selection with speed -2 sends nothing and goes straight
        // to the store.
        if (!(rate.selection > 0 && rate.speed == -2)) {
            const uint8_t use = rate.selection > 0 ? 1 : 0;
            // Switched off, the speed goes back to its lowest setting.
            const int speed = rate.selection > 0 ? rate.speed : 2;
            int ret = rate.shaping ? m_controller->SetQosShapingUse(use, port, m_mac)
                                   : m_controller->SetQosPolicingUse(use, port, m_mac);
            if (ret != 0)
                return fail(rate.shaping ? "SetQosShapingUse" : "SetQosPolicingUse", ret);
            ret = rate.shaping ? m_controller->SetQosShapingSpeed(speed, port, m_mac)
                               : m_controller->SetQosPolicingSpeed(speed, port, m_mac);
            if (ret != 0)
                return fail(rate.shaping ? "SetQosShapingSpeed" : "SetQosPolicingSpeed", ret);
        }
        Locked([&] { (m_nowPort->*(rate.field))[i] = rate.selection; });
    }
}

// groups holds one value per group, 1 for member. For port 3 with {0, 1, 0} over a record of
// zeros, use 1 is sent, then one SetMultipleVlan with port 3, value 1, group 2.
void CGRV8675SettingWorker::PortMultipleVlan(const QList<int> &groups, int i, unsigned p, int &result)
{
    const bool use = groups.contains(1);
    // Sent without a comparison, so it goes out even when no group changed. An empty list gives 0
    // and leaves the loop nothing to do.
    if (m_controller->SetMultipleVlanUse(use ? 1 : 0, m_mac) != 0) {
        result = SETTING_MESSAGE_FAILED;
        return;
    }
    // The cap keeps g inside the record's group array when the list is longer.
    const int count = std::min(static_cast<int>(groups.size()), kSettingMultipleVlanGroups);
    for (int g = 0; g < count; ++g) {
        const int value = groups.at(g);
        if (value == Locked([&] { return m_nowPort->multipleVlan[i][g]; }))
            continue;
        if (m_controller->SetMultipleVlan(static_cast<int>(p), value, g + 1, m_mac) != 0) {
            result = SETTING_MESSAGE_FAILED;
            return;
        }
        // Stored group by group: after a failure the groups already accepted are not sent again.
        Locked([&] { m_nowPort->multipleVlan[i][g] = value; });
    }
}

void CGRV8675SettingWorker::PortFrameCounter(const nowData_Port &edited, int i, unsigned p, int &result)
{
    // The smaller count protects the fixed slot arrays; a count of zero or less skips the loop.
    // The controller numbers the slots from 1, hence c + 1 in both calls.
    const int slotCount = std::min(m_display->GetFrameCounterCount(), kSettingCounterSlots);
    for (int c = 0; c < slotCount; ++c) {
        const int tx = edited.txCounterType[i][c];
        // Transmit and receive are compared separately, so changing one side of a slot does not
        // resend the other.
        if (tx != Locked([&] { return m_nowPort->txCounterType[i][c]; })) {
            if (m_controller->SetFrameCounterTxType(static_cast<int>(p), c + 1, tx, m_mac) != 0) {
                result = SETTING_MESSAGE_FAILED;
                return;
            }
            Locked([&] { m_nowPort->txCounterType[i][c] = tx; });
        }
        const int rx = edited.rxCounterType[i][c];
        if (rx != Locked([&] { return m_nowPort->rxCounterType[i][c]; })) {
            if (m_controller->SetFrameCounterRxType(static_cast<int>(p), c + 1, rx, m_mac) != 0) {
                result = SETTING_MESSAGE_FAILED;
                return;
            }
            Locked([&] { m_nowPort->rxCounterType[i][c] = rx; });
        }
    }
}

void CGRV8675SettingWorker::PortPoe(int item, int value, int i, unsigned p, int &result)
{
    const int port = static_cast<int>(p);
    if (item == PORT_ITEM_POE_CLASS) {
        // value is the class code as the record keeps it, not a position in a choice list.
        if (value == Locked([&] { return m_nowPort->poeClass[i]; }))
            return;
        if (m_controller->SetPoeClass(port, value, m_mac) != 0) {
            result = SETTING_MESSAGE_FAILED;
            return;
        }
        Locked([&] { m_nowPort->poeClass[i] = value; });
        return;
    }
    // Comes before the range test, so an unchanged value outside 0 and 1, such as an unread -1,
    // ends as done with nothing sent.
    if (value == Locked([&] { return m_nowPort->poeSupply[i]; }))
        return;
    // 0 (有効) starts the supply, 1 (無効) stops it.
    if (value != 0 && value != 1) {
        result = SETTING_MESSAGE_FAILED;
        return;
    }
    // The record and the call use different codes: 0 is sent as 2 and 1 is sent as 1. The address
    // is the first argument here, not the last as in SetPoeClass.
    if (m_controller->SetPoeSupply(m_mac, port, value == 0 ? 2 : 1) != 0) {
        result = SETTING_MESSAGE_FAILED;
        return;
    }
    Locked([&] { m_nowPort->poeSupply[i] = value; });
}

// ======== Tagged VLAN ========

void CGRV8675SettingWorker::execTagVlanSetMessage_GRV8675(const nowData_Port *edited, int i, unsigned p, int &result)
{
    const int port = static_cast<int>(p);
    const StPortVlanEntry &e = edited->vlan[i];
    // 0 is access, 1 trunk and 2 hybrid. Anything else, an unread mode included, is refused before
    // the first message.
    if (e.mode < 0 || e.mode > 2) {
        result = SETTING_MESSAGE_ABNORMAL;
        return;
    }
    // Refused before anything is sent, and with its own result code so that the user sees a
    // specific text. Hybrid mode passes this test.
    if (e.mode == 1 && m_display->IsNeighbourPort(port)) {
        result = SETTING_MESSAGE_NEIGHBOUR_TRUNK;
        return;
    }
    if (m_controller->SetVlanPortMode(port, e.mode, m_mac) != 0) {
        result = SETTING_MESSAGE_FAILED;
        return;
    }
    // Stored at once because the switch has accepted it. If a later step fails, the record holds
    // the new mode beside the old access VLAN or list.
    Locked([&] { m_nowPort->vlan[i].mode = e.mode; });
    if (e.mode == 0 || e.mode == 2) {
        // The entry has to be written before the port refers to it by number. If that write fails,
        // the second call is not made.
        if (m_controller->SetVlanIdEntry(e.access.vlanId, e.access.entryNumber, m_mac) != 0
            || m_controller->SetVlanAccess(port, e.access.entryNumber, m_mac) != 0) {
            result = SETTING_MESSAGE_FAILED;
            return;
        }
        Locked([&] { m_nowPort->vlan[i].access = e.access; });
        if (e.mode == 0)
            return;
    }
    // Every element is sent whatever its flag, so leaving a VLAN (flag not 1) reaches the switch
    // as well as joining one.
    for (const vlanData &t : e.vlanList) {
        // On a hybrid port the access VLAN's entry was written just before.
        const bool sameAsAccess = e.mode == 2 && (t.vlanId == e.access.vlanId || t.entryNumber == e.access.entryNumber);
        // With hybrid access VLAN 10 in entry 2 and a list of 10 in entry 2 and 20 in entry 3,
        // just entry 3 is written here, but both get SetVlanTrunk below.
        if (!sameAsAccess && m_controller->SetVlanIdEntry(t.vlanId, t.entryNumber, m_mac) != 0) {
            result = SETTING_MESSAGE_FAILED;
            return;
        }
        if (m_controller->SetVlanTrunk(port, t.flag, t.entryNumber, m_mac) != 0) {
            result = SETTING_MESSAGE_FAILED;
            return;
        }
        // The current list may have changed meanwhile: the element is found
        // by entry number and VLAN ID, and appended when it is not there.
        Locked([&] {
            QList<vlanData> &list = m_nowPort->vlan[i].vlanList;
            auto found = std::find_if(list.begin(), list.end(), [&t](const vlanData &v) { return v.SameVlan(t); });
            if (found != list.end())
                *found = t;
            else
                list.append(t);
        });
    }
}

void CGRV8675SettingWorker::execTagVlanSetMessage_GRV6958(const nowData_Port *edited, int i, unsigned p, int &result)
{
    if (i >= m_display->GetPortCount()) {
        result = SETTING_MESSAGE_FAILED;
        return;
    }
    const StPortVlanEntry &e = edited->vlan[i];
    // Collects the port's whole setting for a single message. VLANs are named by ID here, while
    // the GRV8675 calls work with entry numbers.
    StVlanPortModeAll record;
    record.port = static_cast<int>(p);
    record.accessVlanId = e.access.vlanId;
    if (e.mode == 0) {
        record.trunkMode = 0;
    } else if (e.mode == 1) {
        record.trunkMode = 1;
        for (const vlanData &t : e.vlanList)
            record.trunkVlans.append(StVlanTrunkJoin{t.vlanId, t.flag});
        // Taken from the list, so the pair count in the message agrees with the pairs appended
        // below.
        record.count = record.trunkVlans.size();
    } else {
        // Hybrid and unread modes end here, before anything is sent.
        result = SETTING_MESSAGE_FAILED;
        return;
    }
    StBulkVlanPortModeEntry wire;
    wire.m_a = StBulkElement::FromInteger(record.port);
    wire.m_b = StBulkElement::FromInteger(record.trunkMode);
    wire.m_c = StBulkElement::FromInteger(record.accessVlanId);
    wire.m_pairCount = StBulkElement::FromInteger(record.count);
    for (const StVlanTrunkJoin &join : record.trunkVlans)
        wire.m_pairList.append({StBulkElement::FromInteger(join.vlanId), StBulkElement::FromInteger(join.join)});
    // The controller call takes a list of ports; this one carries a single entry.
    QList<StBulkVlanPortModeEntry> list{wire};
    if (m_controller->SetVlanPortModeAll(m_mac, &list) != 0) {
        result = SETTING_MESSAGE_FAILED;
        return;
    }
    // One message carries everything, so the entry is replaced as a whole after success and stays
    // untouched after a failure.
    Locked([&] { m_nowPort->vlan[i] = e; });
}
