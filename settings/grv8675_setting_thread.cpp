/*
 * Carries queued switch settings to the device one at a time on a thread of their own. The two
 * slots only put a request in the queue; run takes it out and hands it to the worker, whose
 * dispatcher looks up the controller and the MAC address, picks the method for the item and turns
 * the returned code into the text it emits. The methods work from copies of the shared records
 * taken under the display's lock, with no lock held while the switch is being asked. The VLAN
 * items and the factory reset also rewrite the registered VLAN list and then ask the store to
 * refresh.
 */
#include "grv8675_setting_thread.h"

#include "main_window_services.h"
#include "model_info.h"
#include "network_controller.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

// Failures are logged under the request's slot, as the other settings code does.
#define LOG_SWITCH_ERR(operation, code)                                                                        \
    OutputDebugLog(QString::asprintf("[ERR][%s][%d] %s Failed. (code:0x%08X)",                                \
                                     "CGRV8675SettingThread::execKaldoMessage_Switch", __LINE__, operation,   \
                                     static_cast<unsigned>(code)))

namespace {

constexpr int kModelGrv6958_16G = 12;
// Eleven attempts have ten pauses between them, so at the default 3000 ms the name is retried for
// about 30 seconds of waiting plus the time of the requests themselves.
constexpr int kNameAttempts = 11;
// Free entry numbers start at 2 because the default VLAN is built with entry number 1; 2 to 255
// leaves 254 numbers for other VLANs.
constexpr int kFirstFreeEntry = 2;
constexpr int kLastFreeEntry = 255;

// Returns a copy, so callers can edit it freely and must hand it back through SetRegisteredVlans.
// Without the main window's services the list is empty.
QList<vlanData> RegisteredVlans()
{
    QList<vlanData> list;
    if (CMainWindowServices *services = CMainWindowServices::GetServices())
        services->GetVlanIdList(&list);
    return list;
}

void SetRegisteredVlans(const QList<vlanData> &list)
{
    if (CMainWindowServices *services = CMainWindowServices::GetServices())
        services->SetVlanIdList(list);
}

// Gives the position in the list, which is neither the VLAN ID nor the entry number; -1 means the
// VLAN is not there. With duplicates the first one wins.
int IndexOfVlanId(const QList<vlanData> &list, int vlanId)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).vlanId == vlanId)
            return i;
    }
    return -1;
}

// Both counts are taken from the lists themselves and not from the group's portCount, so count and
// content sent to the switch cannot disagree. The use value has no place here and is set apart
// from the groups.
StBulkMirroringAll ToWire(const StMirroringAll &all)
{
    StBulkMirroringAll wire;
    wire.m_entryCount = StBulkElement::FromInteger(all.groups.size());
    for (const StMirroringGroup &group : all.groups) {
        StBulkMirroringEntry entry;
        entry.m_number = StBulkElement::FromInteger(group.snifferPort);
        entry.m_pairCount = StBulkElement::FromInteger(group.ports.size());
        for (const StMirroringPort &port : group.ports)
            entry.m_pairList.append({StBulkElement::FromInteger(port.port), StBulkElement::FromInteger(port.direction)});
        wire.m_entryList.append(entry);
    }
    return wire;
}

} // namespace

// The opposite of ToWire, except that portCount is taken over as the switch reported it and is not
// recomputed from the pairs.
QList<StMirroringGroup> MirroringGroupsFromWire(const StBulkMirroringAll &wire)
{
    QList<StMirroringGroup> groups;
    for (const StBulkMirroringEntry &entry : wire.m_entryList) {
        StMirroringGroup group;
        group.snifferPort = static_cast<int>(entry.m_number.Integer());
        group.portCount = static_cast<int>(entry.m_pairCount.Integer());
        for (const StBulkElementPair &pair : entry.m_pairList)
            group.ports.append({static_cast<int>(pair.m_x.Integer()), static_cast<int>(pair.m_y.Integer())});
        groups.append(group);
    }
    return groups;
}

// ======== The thread ========

CGRV8675SettingThread::CGRV8675SettingThread(QObject *parent) : QThread(parent)
{
    RegisterSettingMetaTypes();
    // The display window that owns the thread shows its result texts.
    if (parent && parent->metaObject()->indexOfSlot("updateMessage(QString)") >= 0)
        connect(this, SIGNAL(MessageUpdate(QString)), parent, SLOT(updateMessage(QString)), Qt::QueuedConnection);
}

CGRV8675SettingThread::~CGRV8675SettingThread()
{
    // The order matters: run uses m_worker until it returns, so the worker may be deleted only
    // after wait has seen the thread end.
    Stop();
    wait();
    delete m_worker;
}

int CGRV8675SettingThread::Start(CSettingDisplayAccess *display, nowData_Switch *nowSwitch, nowData_Port *nowPort,
                                 StMirroringAll *editedMirroringAll)
{
    if (!display || !nowSwitch || !nowPort || !editedMirroringAll)
        return 2;
    // A second Start changes nothing and still reports success: the first display and records stay
    // in use.
    if (m_worker)
        return 0;
    m_macAddress = display->GetMacAddress();
    // The worker must exist before the thread starts, because run uses it without a check and
    // Queue drops requests while it is null.
    m_worker = new CGRV8675SettingWorker(this, display, nowSwitch, nowPort, editedMirroringAll);
    start(QThread::InheritPriority);
    return 0;
}

int CGRV8675SettingThread::Stop()
{
    {
        // The flag is set under the mutex although it is atomic: otherwise a waiter that has just
        // tested it and is about to sleep could miss the notification and sleep on.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
        m_requests.clear();
    }
    m_condition.notify_all();
    return 0;
}

bool CGRV8675SettingThread::WaitForStop(int ms)
{
    // Shares the condition with the request queue, so a newly queued request may wake it early;
    // the predicate then sends it back to wait for the rest of the time. A zero or negative ms
    // just reports the present state.
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_condition.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return m_stop.load(); });
}

void CGRV8675SettingThread::run()
{
    for (;;) {
        StRequest request;
        {
            // The lock covers only the taking of the request. It is released before the worker
            // runs, so the window's thread can queue more while the switch is slow to answer.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_condition.wait(lock, [this] { return m_stop.load() || !m_requests.empty(); });
            // Stop is tested before the queue is touched, since Stop also wakes this wait with an
            // empty queue, where front would be invalid.
            if (m_stop.load())
                return;
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        if (request.portItem)
            m_worker->execKaldoMessage_Port(request.item, request.value, request.explicitPort, request.port);
        else
            m_worker->execKaldoMessage_Switch(request.item, request.value);
    }
}

void CGRV8675SettingThread::Queue(StRequest request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Requests sent before Start or after Stop are dropped silently, and no result text
        // follows for them.
        if (m_stop.load() || !m_worker)
            return;
        m_requests.push_back(std::move(request));
    }
    m_condition.notify_all();
}

void CGRV8675SettingThread::execKaldoMessage_Switch(int item, const QVariant &value)
{
    Queue(StRequest{false, item, value, false, 0});
}

void CGRV8675SettingThread::execKaldoMessage_Port(int item, const QVariant &value, bool explicitPort, int port)
{
    Queue(StRequest{true, item, value, explicitPort, port});
}

// ======== The worker: frame and switch items ========

CGRV8675SettingWorker::CGRV8675SettingWorker(CGRV8675SettingThread *owner, CSettingDisplayAccess *display,
                                             nowData_Switch *nowSwitch, nowData_Port *nowPort,
                                             StMirroringAll *editedMirroringAll)
    : m_owner(owner), m_display(display), m_nowSwitch(nowSwitch), m_nowPort(nowPort),
      m_editedMirroringAll(editedMirroringAll)
{
}

// The store refreshes the shown switch on the thread it lives on.
void CGRV8675SettingWorker::RequestStoreRefresh()
{
    // The call is queued with the store as its context object, so it runs in the store's thread,
    // and Qt discards it if the store is destroyed first.
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CModelInfo *store = services ? services->GetCModelInfo() : nullptr;
    if (store)
        QMetaObject::invokeMethod(store, [store] { store->NotifyModelInfoForceUpdateRequest(); }, Qt::QueuedConnection);
}

int CGRV8675SettingWorker::PortCount() const
{
    // Keeps every port loop within kSettingMaxPorts, whatever count the display reports.
    return std::min(m_display->GetPortCount(), kSettingMaxPorts);
}

QString CGRV8675SettingWorker::ResultText(int code) const
{
    return CGRV8675SettingCommon().getMessageTable(code);
}

void CGRV8675SettingWorker::execKaldoMessage_Switch(int item, const QVariant &value)
{
    if (m_owner->IsStopRequested())
        return;
    OutputDebugLog(QStringLiteral("CGRV8675SettingThread::execKaldoMessage_Switch:L%1: item %2").arg(__LINE__).arg(item));
    // The controller and m_mac are set anew for each request. The methods called below use both
    // without checking them, so they must be reached through this lookup.
    m_controller = CMainWindowServices::RegisteredController();
    int code = SETTING_MESSAGE_DONE;
    QString text;
    if (!m_controller || ConvertByteArrayToMacBytes(m_display->GetMacAddress(), m_mac) != 0) {
        code = SETTING_MESSAGE_FAILED;
    } else {
        switch (item) {
        case SW_ITEM_SWITCH_NAME: {
            const QString name = value.toString();
            const int ret = m_controller->ChangeSwitchName(name, m_mac);
            if (ret != 0) {
                LOG_SWITCH_ERR("ChangeSwitchName", ret);
                code = SETTING_MESSAGE_FAILED;
            } else {
                // The record follows the switch: the name is stored only after the switch took it,
                // so a failed request leaves the old name on show.
                Locked([&] { m_nowSwitch->name = name; });
            }
            break;
        }
        case SW_ITEM_POWER_SAVING:
            code = SwitchPowerSaving(value.toInt());
            break;
        case SW_ITEM_LOOP_DETECT_THRESHOLD:
            code = SwitchLoopDetect(value.value<nowData_Switch>());
            break;
        case SW_ITEM_MIRRORING_MODE:
            code = SwitchMirroring(value.value<nowData_Switch>());
            break;
        case SW_ITEM_VLAN_ID:
            code = SwitchVlanList(value.value<QList<vlanData>>());
            break;
        case SW_ITEM_LED_MODE:
        case SW_ITEM_EEE:
        case SW_ITEM_FLOW_CONTROL:
        case SW_ITEM_LOOP_DETECT:
        case SW_ITEM_QOS:
        case SW_ITEM_IGMP_SNOOPING:
            code = SwitchSystemUse(item, value.toInt());
            break;
        case SW_ITEM_PORT_MIRRORING:
            code = SwitchMirroringAll();
            break;
        case SW_ITEM_FRAME_COUNTER_RESET: {
            const int ret = m_controller->ClearCounter(m_mac);
            if (ret != 0) {
                LOG_SWITCH_ERR("ClearCounter", ret);
                code = SETTING_MESSAGE_FAILED;
            }
            break;
        }
        case SW_ITEM_RESTART: {
            const int ret = m_controller->ReqRestart(m_mac);
            if (ret != 0) {
                LOG_SWITCH_ERR("ReqRestart", ret);
                code = SETTING_MESSAGE_FAILED;
            } else {
                code = SETTING_MESSAGE_RESTARTED;
            }
            break;
        }
        case SW_ITEM_FACTORY_RESET:
            // The factory reset builds its own text, because its result can list VLAN IDs that no
            // single code could express. An empty text falls back to the text of the code.
            text = FactoryReset(value.value<InitReqSetval>());
            break;
        default:
            break;
        }
    }
    // Checked again because Stop may have come during the request. This also covers the empty text
    // that FactoryReset returns when its waiting is cut short, so no result is emitted for it.
    if (m_owner->IsStopRequested())
        return;
    emit m_owner->MessageUpdate(text.isEmpty() ? ResultText(code) : text);
}

int CGRV8675SettingWorker::SwitchPowerSaving(int value)
{
    // Only the two setters are skipped when the mode is unchanged; the restart below is requested
    // either way. If the restart fails after the mode was recorded, a repeat of the same request
    // goes straight to the restart.
    if (Locked([&] { return m_nowSwitch->powerSaveMode; }) != value) {
        int ret = m_controller->SetLedBrightness(value, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetLedBrightness", ret);
            return SETTING_MESSAGE_FAILED;
        }
        ret = m_controller->SetPSMode(value, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetPSMode", ret);
            return SETTING_MESSAGE_FAILED;
        }
        Locked([&] { m_nowSwitch->powerSaveMode = value; });
    }
    const int ret = m_controller->ReqRestart(m_mac);
    if (ret != 0) {
        LOG_SWITCH_ERR("ReqRestart", ret);
        return SETTING_MESSAGE_FAILED;
    }
    return SETTING_MESSAGE_RESTARTED;
}

int CGRV8675SettingWorker::SwitchLoopDetect(const nowData_Switch &edited)
{
    // One copy serves all comparisons. Each value is recorded as soon as it is accepted, so after
    // a failure half way a repeated request sends only what is still different.
    const nowData_Switch now = Locked([&] { return *m_nowSwitch; });
    if (edited.loopDetectCount != now.loopDetectCount) {
        const int ret = m_controller->SetLoopdetectCount(edited.loopDetectCount, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetLoopdetectCount", ret);
            return SETTING_MESSAGE_FAILED;
        }
        Locked([&] { m_nowSwitch->loopDetectCount = edited.loopDetectCount; });
    }
    if (edited.loopDetectAction != now.loopDetectAction) {
        const int ret = m_controller->SetLoopdetectLinkdown(edited.loopDetectAction, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetLoopdetectLinkdown", ret);
            return SETTING_MESSAGE_FAILED;
        }
        Locked([&] { m_nowSwitch->loopDetectAction = edited.loopDetectAction; });
    }
    // The recovery timer only means something while ports recover by themselves.
    if (edited.loopDetectAction == 2 && edited.loopDetectRecoveryTime != now.loopDetectRecoveryTime) {
        const int ret = m_controller->SetLoopdetectRecovery_timer(edited.loopDetectRecoveryTime, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetLoopdetectRecovery_timer", ret);
            return SETTING_MESSAGE_FAILED;
        }
        Locked([&] { m_nowSwitch->loopDetectRecoveryTime = edited.loopDetectRecoveryTime; });
    }
    return SETTING_MESSAGE_DONE;
}

int CGRV8675SettingWorker::SwitchMirroring(const nowData_Switch &edited)
{
    const nowData_Switch now = Locked([&] { return *m_nowSwitch; });
    if (edited.mirroringUse != now.mirroringUse) {
        const int ret = m_controller->SetMirroringUse(edited.mirroringUse != 0, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetMirroringUse", ret);
            return SETTING_MESSAGE_FAILED;
        }
        // The setter takes a bool, so the record is brought to 0 or 1 as well.
        Locked([&] { m_nowSwitch->mirroringUse = edited.mirroringUse != 0 ? 1 : 0; });
    }
    if (edited.mirroringDestPort != now.mirroringDestPort) {
        const int ret = m_controller->SetMirroringDest(edited.mirroringDestPort, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetMirroringDest", ret);
            return SETTING_MESSAGE_FAILED;
        }
        Locked([&] { m_nowSwitch->mirroringDestPort = edited.mirroringDestPort; });
    }
    for (int i = 0; i < PortCount(); ++i) {
        // The source value holds two directions: 1 is transmit, 2 is receive, 3 is both, and other
        // values switch both off. Going from 3 to 1, for example, sends receive off and then
        // transmit on.
        const int s = edited.mirroringSource[i];
        if (s == now.mirroringSource[i])
            continue;
        int ret = m_controller->SetMirroringSrcRx(i, s == 2 || s == 3, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetMirroringSrcRx", ret);
            return SETTING_MESSAGE_FAILED;
        }
        ret = m_controller->SetMirroringSrcTx(i, s == 1 || s == 3, m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("SetMirroringSrcTx", ret);
            return SETTING_MESSAGE_FAILED;
        }
        // Recorded only after both directions were accepted. If the second one fails, the port
        // still counts as different and a repeat sends both again.
        Locked([&] { m_nowSwitch->mirroringSource[i] = s; });
    }
    return SETTING_MESSAGE_DONE;
}

int CGRV8675SettingWorker::SwitchSystemUse(int item, int value)
{
    // A pointer to member lets one body compare and store six different fields. The default
    // branches stand for IGMP snooping, so a new item added to the caller's case list needs its
    // own branch in both switches here.
    int nowData_Switch::*field = nullptr;
    const char *operation = "";
    switch (item) {
    case SW_ITEM_LED_MODE: field = &nowData_Switch::ledMode; operation = "SetLedBrightness"; break;
    case SW_ITEM_EEE: field = &nowData_Switch::eee; operation = "Set EEE"; break;
    case SW_ITEM_FLOW_CONTROL: field = &nowData_Switch::flowControl; operation = "Set FlowControl"; break;
    case SW_ITEM_LOOP_DETECT: field = &nowData_Switch::loopDetect; operation = "Set LoopDetect"; break;
    case SW_ITEM_QOS: field = &nowData_Switch::qos; operation = "Set QoS"; break;
    default: field = &nowData_Switch::igmpSnooping; operation = "Set IGMP Snooping"; break;
    }
    if (Locked([&] { return m_nowSwitch->*field; }) == value)
        return SETTING_MESSAGE_DONE;
    // The setters take a pointer, so they get a copy; the comparison and the record below keep
    // using the untouched value.
    int32_t sent = value;
    int ret = 0;
    switch (item) {
    case SW_ITEM_LED_MODE: ret = m_controller->SetLedBrightness(value, m_mac); break;
    case SW_ITEM_EEE: ret = m_controller->SetEnergySaving(m_mac, &sent); break;
    case SW_ITEM_FLOW_CONTROL: ret = m_controller->SetFlowControlSystemUse(m_mac, &sent); break;
    case SW_ITEM_LOOP_DETECT: ret = m_controller->SetLoopdetectSystemUse(m_mac, &sent); break;
    case SW_ITEM_QOS: ret = m_controller->SetQosSystemUse(m_mac, &sent); break;
    default: ret = m_controller->SetIgmpSnoopingSystemUse(m_mac, &sent); break;
    }
    if (ret == 0 && (item == SW_ITEM_EEE || item == SW_ITEM_FLOW_CONTROL)) {
        // These two setters report a time-out as success after their pause:
        // only a value that reads back as sent counts as set.
        int32_t readBack = -1;
        ret = item == SW_ITEM_EEE ? m_controller->GetEnergySaving(m_mac, &readBack)
                                  : m_controller->GetFlowControlSystemUse(m_mac, &readBack);
        // A mismatch is turned into -1 so that it takes the common failure path; it is logged as
        // code 0xFFFFFFFF.
        if (ret == 0 && readBack != value)
            ret = -1;
    }
    if (ret != 0) {
        LOG_SWITCH_ERR(operation, ret);
        return SETTING_MESSAGE_FAILED;
    }
    Locked([&] { m_nowSwitch->*field = value; });
    return SETTING_MESSAGE_DONE;
}

int CGRV8675SettingWorker::SwitchMirroringAll()
{
    const StMirroringAll edited = Locked([&] { return *m_editedMirroringAll; });
    // The groups travel as one block, so a single difference sends the whole set, and equality
    // sends nothing.
    if (edited == Locked([&] { return m_nowSwitch->MirroringAll(); }))
        return SETTING_MESSAGE_DONE;
    StBulkMirroringAll wire = ToWire(edited);
    int ret = m_controller->SetMirroringAll(m_mac, &wire);
    if (ret != 0) {
        LOG_SWITCH_ERR("SetMirroringAll", ret);
        return SETTING_MESSAGE_FAILED;
    }
    // What the switch reports back goes into the record, not what was sent. If this read fails the
    // record keeps its former groups.
    StBulkMirroringAll readBack;
    ret = m_controller->GetMirroringAll(m_mac, &readBack);
    if (ret != 0) {
        LOG_SWITCH_ERR("GetMirroringAll", ret);
        return SETTING_MESSAGE_FAILED;
    }
    // The wire carries the groups only; the use value is the one just set.
    Locked([&] { m_nowSwitch->SetMirroringAll(StMirroringAll{edited.use, MirroringGroupsFromWire(readBack)}); });
    return SETTING_MESSAGE_DONE;
}

// Item 34: the received list against the current one. A new VLAN is only
// registered (with a free entry number) and a rename only changes the
// registered list: the switch learns a VLAN when a port joins it. The VLANs
// of the display's deletion list leave every port of the switch and then
// the registered list. The clean-up goes on past a failing port.
int CGRV8675SettingWorker::SwitchVlanList(const QList<vlanData> &received)
{
    int code = SETTING_MESSAGE_DONE;
    // Both lists are edited as copies and published together at the end. Until then m_nowSwitch
    // still holds the old VLANs, which CleanUpVlan reads for its default VLAN.
    QList<vlanData> current = Locked([&] { return m_nowSwitch->vlanList; });
    QList<vlanData> registered = RegisteredVlans();
    QList<vlanData> deletions;
    for (const vlanData &vlan : m_display->GetDeleteVlanList()) {
        // VLAN 1 is never deleted, since ports fall back to it, and a VLAN listed twice is cleaned
        // up once.
        if (vlan.vlanId != 1 && IndexOfVlanId(deletions, vlan.vlanId) < 0)
            deletions.append(vlan);
    }
    for (const vlanData &wanted : received) {
        // A VLAN in both lists counts as deleted: it must not be registered again just before its
        // removal.
        if (IndexOfVlanId(deletions, wanted.vlanId) >= 0)
            continue;
        // The registered list: a rename changes the name, a new VLAN takes
        // the entry number it came with when that one is free, else the
        // first free one.
        int entry = 0;
        const int reg = IndexOfVlanId(registered, wanted.vlanId);
        if (reg >= 0) {
            registered[reg].name = wanted.name;
            entry = registered.at(reg).entryNumber;
        } else {
            // A number counts as taken when a different VLAN holds it in either list. Both are
            // searched because the shown switch and the registered list need not contain the same
            // VLANs.
            auto usedByOther = [&](int number) {
                auto other = [&](const QList<vlanData> &list) {
                    return std::any_of(list.cbegin(), list.cend(), [&](const vlanData &v) {
                        return v.entryNumber == number && v.vlanId != wanted.vlanId;
                    });
                };
                return other(current) || other(registered);
            };
            if (wanted.entryNumber >= kFirstFreeEntry && wanted.entryNumber <= kLastFreeEntry
                && !usedByOther(wanted.entryNumber))
                entry = wanted.entryNumber;
            // The loop is skipped when the wanted number was accepted, as entry is then no longer
            // 0. Example: VLAN 100 arrives with entry 0 while other VLANs hold 2 and 3; 0 is out
            // of range, the search passes 2 and 3, and VLAN 100 gets 4.
            for (int number = kFirstFreeEntry; number <= kLastFreeEntry && entry == 0; ++number) {
                if (!usedByOther(number))
                    entry = number;
            }
            if (entry == 0) {
                code = SETTING_MESSAGE_FAILED;   // no entry left
                // Only this VLAN is left out; the remaining ones and the deletions are still
                // handled, and the request ends with the failure text.
                continue;
            }
            registered.append(vlanData{entry, wanted.vlanId, wanted.name, 0});
        }
        const int at = IndexOfVlanId(current, wanted.vlanId);
        if (at >= 0)
            current[at].name = wanted.name;
        else
            current.append(vlanData{entry, wanted.vlanId, wanted.name, 0});
    }
    const int portCount = PortCount();
    for (const vlanData &vlan : deletions) {
        const int at = IndexOfVlanId(current, vlan.vlanId);
        // The current list's version is preferred because its entry number is the one the shown
        // switch's record uses; the deletion list's copy serves when the VLAN is not in that
        // record.
        const vlanData target = at >= 0 ? current.at(at) : vlan;
        const int result = CleanUpVlan(target, portCount);
        // A later success does not clear an earlier problem. Among several problems the last one
        // decides the result text.
        if (result != SETTING_MESSAGE_DONE)
            code = result;
        if (at >= 0)
            current.removeAt(at);
        const int reg = IndexOfVlanId(registered, vlan.vlanId);
        if (reg >= 0)
            registered.removeAt(reg);
    }
    SortVlanList(&current);
    Locked([&] { m_nowSwitch->vlanList = current; });
    SetRegisteredVlans(registered);
    if (!deletions.isEmpty())
        m_display->SetDeleteVlanList(QList<vlanData>());
    RequestStoreRefresh();
    return code;
}

// One deleted VLAN leaves every port: an access port on it goes back to VLAN
// 1, a trunk or hybrid port stops being a member. Returns the last code set.
int CGRV8675SettingWorker::CleanUpVlan(const vlanData &vlan, int portCount)
{
    int code = SETTING_MESSAGE_DONE;
    // Taken once before the ports are visited. An empty VLAN list gets a built-in VLAN 1, because
    // first must not be called on an empty list.
    const vlanData defaultVlan = Locked([&] {
        return m_nowSwitch->vlanList.isEmpty() ? vlanData{1, 1, QStringLiteral("default"), 0}
                                               : m_nowSwitch->vlanList.first();
    });
    // Ports are numbered from 1 towards the controller and the display, but from 0 in the records,
    // hence p - 1 throughout.
    for (int p = 1; p <= portCount; ++p) {
        if (m_owner->IsStopRequested())
            break;
        // A copy of the port's entry, so the mode and access VLAN tested below stay the same while
        // the steps change the record.
        const StPortVlanEntry e = Locked([&] { return m_nowPort->vlan[p - 1]; });
        auto backToDefault = [&]() {
            const int ret = m_controller->SetVlanAccess(p, 1, m_mac);
            if (ret != 0)
                return false;
            Locked([&] { m_nowPort->vlan[p - 1].access = defaultVlan; });
            return true;
        };
        auto leave = [&]() {
            // SetVlanTrunk names the VLAN by its entry number alone, so the pair of ID and number
            // is sent first. With VLAN 100 on entry 4, the calls are (100, 4) and then port p, 0,
            // 4. The record changes only if both succeed.
            if (m_controller->SetVlanIdEntry(vlan.vlanId, vlan.entryNumber, m_mac) != 0
                || m_controller->SetVlanTrunk(p, 0, vlan.entryNumber, m_mac) != 0)
                return false;
            Locked([&] {
                QList<vlanData> &list = m_nowPort->vlan[p - 1].vlanList;
                // Runs from the end so that removing an element does not shift those still to be
                // visited.
                for (int k = list.size() - 1; k >= 0; --k) {
                    if (list.at(k).vlanId == vlan.vlanId)
                        list.removeAt(k);
                }
            });
            return true;
        };
        switch (e.mode) {
        case 0:
            if (e.access.vlanId == vlan.vlanId && !backToDefault())
                code = SETTING_MESSAGE_FAILED;
            break;
        case 1:
            // A trunk port that leads to a neighbour is not touched: its membership stays, and a
            // code of its own tells the user why.
            if (m_display->IsNeighbourPort(p))
                code = SETTING_MESSAGE_NEIGHBOUR_TRUNK;
            else if (!leave())
                code = SETTING_MESSAGE_FAILED;
            break;
        case 2:
            // The access VLAN is moved first. If that fails, the short circuit skips leave, and
            // the port keeps its membership.
            if ((e.access.vlanId == vlan.vlanId && !backToDefault()) || !leave())
                code = SETTING_MESSAGE_FAILED;
            break;
        default:
            code = SETTING_MESSAGE_ABNORMAL;
            break;
        }
    }
    return code;
}

QString CGRV8675SettingWorker::FactoryReset(const InitReqSetval &request)
{
    const CGRV8675SettingCommon texts;
    // Family 0 is reset with setInitRequest and gets its name restored below; other families take
    // a cold start and skip the name step.
    const int family = m_display->GetModelKind(m_display->GetMacAddress());
    const int modelIndex = m_display->GetModelIndex();
    if (family == 0) {
        const int ret = m_controller->setInitRequest(m_mac);
        if (ret != 0) {
            LOG_SWITCH_ERR("setInitRequest", ret);
            return texts.getMessageTable(SETTING_MESSAGE_FAILED);
        }
    } else {
        const int ret = m_controller->ColdStart(m_mac);
        // The GRV6958-16G may restart before it answers: only a missing
        // answer is forgiven there, a refusal is not.
        const bool accepted = ret == 0 || (modelIndex == kModelGrv6958_16G && ret == static_cast<int>(TZN_RET_TRANSFER_TIMEOUT));
        if (!accepted) {
            LOG_SWITCH_ERR("setInitRequest", ret);
            return texts.getMessageTable(SETTING_MESSAGE_FAILED);
        }
    }
    // Done only once the reset was accepted. Both records change under one lock, so no reader sees
    // a reset switch with the old ports.
    Locked([&] {
        ResetSwitchDataToDefault(m_nowSwitch, modelIndex);
        ResetPortDataToDefault(m_nowPort, modelIndex);
    });

    if (family == 0) {
        // The switch restarts: give it its name back once it answers again.
        int ret = -1;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            // There is no pause before the first attempt. A Stop ends the wait at once, and the
            // empty text tells the caller that there is nothing to report.
            if (attempt > 0 && m_owner->WaitForStop(m_owner->RetryIntervalMs()))
                return QString();
            ret = m_controller->ChangeSwitchName(request.name, m_mac);
            if (ret == 0)
                break;
        }
        if (ret != 0) {
            LOG_SWITCH_ERR("ChangeSwitchName", ret);
            return texts.getMessageTable(SETTING_MESSAGE_FAILED);
        }
        Locked([&] { m_nowSwitch->name = request.name; });
    }

    // The VLANs that another switch of the series still uses stay registered.
    QList<vlanData> newList{vlanData{1, 1, QStringLiteral("default"), 0}};
    // IDs already kept, used to add each VLAN once and to name them in the result. The count stops
    // at 32, so the highest index written is 32, the last of the 33 places.
    int kept[33];
    kept[0] = -1;
    std::fill(kept + 1, kept + 33, 0);
    int keptCount = 0;
    auto record = [&](int vlanId) {
        kept[keptCount] = vlanId;
        keptCount = std::min(keptCount + 1, 32);
    };
    // Requested before the loop, which goes through the series list switch by switch.
    m_display->RequestSeriesListUpdate();
    for (const QByteArray &mac : m_display->GetSeriesMacList()) {
        nowData_Port ports;
        ClearPortData(&ports);
        const int n = std::min(m_display->GetSeriesPortCount(mac), kSettingMaxPorts);
        int access[kSettingMaxPorts];
        // Filled with -1 beforehand, so a port for which no access VLAN is delivered is passed
        // over below.
        std::fill(access, access + kSettingMaxPorts, -1);
        QString text;
        m_display->GetPortVlanSetting(mac, access, &ports, &text);
        for (int i = 0; i < n; ++i) {
            const int id = access[i];
            if (id != 1 && id != -1 && !ContainsValue(id, kept, keptCount)) {
                // An access port delivers only an ID. Name and entry number must come from the
                // request's VLAN list, so an ID missing there is not kept.
                const int at = IndexOfVlanId(request.vlanList, id);
                if (at >= 0) {
                    newList.append(request.vlanList.at(at));
                    record(id);
                }
            }
            for (const vlanData &t : ports.vlan[i].vlanList) {
                // Trunk entries bring their own name and entry number and need no lookup. Only
                // those with flag 1 count; VLAN 1 is left out because newList already starts with
                // it.
                if (t.vlanId != 1 && t.flag == 1 && !ContainsValue(t.vlanId, kept, keptCount)) {
                    newList.append(vlanData{t.entryNumber, t.vlanId, t.name, 0});
                    record(t.vlanId);
                }
            }
        }
    }
    QString result;
    if (keptCount > 0) {
        // Sorted for the text only: kept IDs 20 and 10 appear as "10,20" after the message,
        // followed by a line break.
        std::sort(kept, kept + keptCount);
        QString ids;
        for (int k = 0; k < keptCount; ++k)
            ids += (k == 0 ? QStringLiteral("%1") : QStringLiteral(",%1")).arg(kept[k]);
        result = texts.getMessageTable(SETTING_MESSAGE_RESET_VLAN_KEPT) + ids + QLatin1Char('\n');
    } else {
        result = texts.getMessageTable(SETTING_MESSAGE_RESET);
    }
    // The list is complete and sorted before it goes to the switch record, the ports and the
    // registered list, so all three start from the same order.
    SortVlanList(&newList);
    const int portCount = PortCount();
    Locked([&] {
        m_nowSwitch->vlanList = newList;
        for (int i = 0; i < portCount; ++i) {
            QList<vlanData> &trunk = m_nowPort->vlan[i].vlanList;
            // The ports get the kept VLANs with flag 0, the opposite of the flag 1 that marked a
            // VLAN as in use in the loop above.
            for (const vlanData &vlan : newList)
                trunk.append(vlanData{vlan.entryNumber, vlan.vlanId, vlan.name, 0});
            if (!trunk.isEmpty())
                trunk.removeFirst();
        }
    });
    SetRegisteredVlans(newList);
    RequestStoreRefresh();
    return result;
}
