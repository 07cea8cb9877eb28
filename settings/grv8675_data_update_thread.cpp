/*
 * Reads a switch's settings one request at a time and stores each result, or a failure mark, in
 * the window's records. StartUpdate copies what the pass needs and starts the thread; run() then
 * picks one of two read sequences by model family. Inside a sequence a value goes from the
 * controller into a local variable, then through Store into the record under the display's lock,
 * and PauseCheck decides whether to go on. A true result from PauseCheck is handed up through the
 * helpers and ends the sequence early. StopUpdate and the waiting thread share the stop and pause
 * flags, m_waitMutex and m_wake.
 */
#include "grv8675_data_update_thread.h"

#include "grv8675_setting_thread.h"
#include "main_window_services.h"
#include "network_controller.h"
#include "setting_display_access.h"
#include "tzn_standard_c_lib.h"

#include <algorithm>
#include <chrono>

namespace {

// Stored in a record field in place of a value that could not be read. It also presets most output
// variables, so a call that reports success without writing its output still leaves the mark.
constexpr int kReadFailed = -2;
constexpr int kBreatherMs = 1;

// A mirroring-all answer as the switch record's mirroring part: the entry
// count is the use value, each entry a group.
StMirroringAll MirroringFromWire(const StBulkMirroringAll &wire)
{
    return StMirroringAll{static_cast<int>(wire.m_entryCount.Integer()), MirroringGroupsFromWire(wire)};
}

// Only the mode carries the failure mark here; the access ID becomes 0 and the list empty. Code
// that reads an entry must therefore look at the mode before it relies on the other two.
void MarkVlanEntryFailed(StPortVlanEntry &entry)
{
    entry.mode = kReadFailed;
    entry.access.vlanId = 0;
    entry.vlanList.clear();
}

// Zero is the one return code taken as success. For any other code the value is dropped, so
// callers may pass whatever the output variable holds.
int ValueOr(int ret, int value)
{
    return ret == 0 ? value : kReadFailed;
}

} // namespace

CGRV8675DataUpdateThread::CGRV8675DataUpdateThread(QObject *parent) : QThread(parent) {}

CGRV8675DataUpdateThread::~CGRV8675DataUpdateThread()
{
    // The stop has to come before the wait: after its pass run() idles until m_stop is set, so
    // wait() alone would not return. Waiting here also keeps the members alive until the thread
    // has finished using them.
    StopUpdate();
    wait();
}

int CGRV8675DataUpdateThread::StartUpdate(CSettingDisplayAccess *display, nowData_Switch *nowSwitch,
                                          nowData_Port *nowPort, std::function<bool()> stillShown)
{
    // Refused before any member is set, so the thread is not started and a null record is never
    // kept.
    if (!display || !nowSwitch || !nowPort)
        return 2;
    m_display = display;
    m_switch = nowSwitch;
    m_port = nowPort;
    m_stillShown = std::move(stillShown);
    // What the pass needs of the window, taken once on the window's thread:
    // the window changes these only when it opens again, with a new thread.
    m_mac = display->GetMacAddress();
    m_grv6958 = display->GetModelKind(m_mac) != 0;
    m_portCount = display->GetPortCount();
    // The port number indexes the fixed per-port arrays of the records, so a larger count would
    // make the port loops write past their end.
    if (m_portCount > kSettingMaxPorts) {
        OutputDebugLog(QStringLiteral("CGRV8675DataUpdateThread::StartUpdate port count %1 cut to %2")
                           .arg(m_portCount)
                           .arg(kSettingMaxPorts));
        m_portCount = kSettingMaxPorts;
    }
    // The count is held between 0 and the number of counter slots, since it bounds the index into
    // the counter arrays. A count of -1 becomes 0 and the frame counter loop is skipped.
    m_frameCounterCount = std::min(std::max(display->GetFrameCounterCount(), 0), kSettingCounterSlots);
    m_controller = CMainWindowServices::RegisteredController();
    // m_stop is not cleared here. An object that has been stopped once leaves run() at once if it
    // is started again, so each opening needs a new object.
    m_pause.store(0);
    m_request.store(true);
    // Comes last because run() reads the members set above without a lock. They must be complete
    // before the thread starts and stay unchanged while it runs.
    start(QThread::InheritPriority);
    return 0;
}

int CGRV8675DataUpdateThread::StopUpdate()
{
    {
        // The flags change under the mutex that the waits use. Otherwise a stop could fall between
        // a waiter's test of its condition and its going to sleep, and the notification would be
        // lost.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_stop.store(true);
        m_request.store(true);
        m_pause.store(1);
    }
    m_wake.notify_all();
    return 0;
}

void CGRV8675DataUpdateThread::run()
{
    // Covers a stop that arrives after start() but before the new thread gets here; no request is
    // sent then.
    if (m_stop.load())
        return;
    if (m_pause.load() == 0 && m_request.load()) {
        const bool interrupted = m_grv6958 ? UpdateData_GRV6958() : UpdateData_GRV8675();
        // Interrupted means ended by PauseCheck. A failed read only leaves its mark and the pass
        // goes on, so a switch that answers nothing can still give a complete pass.
        if (!interrupted) {
            m_request.store(false);
            m_passComplete.store(true);
        }
    }
    // One pass per opening; then idle until stopped.
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The condition is tested before sleeping, so a stop requested during the pass ends the thread
    // here without a further notification.
    m_wake.wait(lock, [this] { return m_stop.load(); });
}

bool CGRV8675DataUpdateThread::PauseCheck()
{
    // Tested first so that a pending stop costs no wait. Otherwise the timed wait is the breather,
    // which StopUpdate cuts short through m_wake, and the flag is read again for the result.
    const bool pause = m_pause.load() != 0;
    if (pause)
        return true;
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(kBreatherMs), [this] { return m_pause.load() != 0; });
    return m_pause.load() != 0;
}

void CGRV8675DataUpdateThread::Store(const std::function<void()> &store)
{
    // The checks belong inside the lock, so that the opening cannot be judged current before the
    // lock is gained and be outdated by the time of the store. The callback runs with the lock
    // held and should make no request to the switch.
    m_display->LockData();
    if (!m_stop.load() && (!m_stillShown || m_stillShown()))
        store();
    m_display->UnlockData();
}

int CGRV8675DataUpdateThread::RateValue(int use, int choice)
{
    if (use == 0)
        return 0;
    // The shift by one keeps 0 free for "off": with use on, choice 0 gives 1, choice 8 gives 9,
    // and choice 9 gives -2.
    return (choice >= 0 && choice <= 8) ? choice + 1 : kReadFailed;
}

int CGRV8675DataUpdateThread::MirroringSourceValue(int rx, int tx)
{
    // For answers of 0 or 1 the result equals 2 * rx + tx, so rx 1 with tx 0 gives 2.
    if (rx == 0 && tx == 1)
        return 1;
    if (rx == 1 && tx == 0)
        return 2;
    if (rx == 1 && tx == 1)
        return 3;
    return 0;
}

bool CGRV8675DataUpdateThread::StoreRead(int ret, int value, int *slot)
{
    Counted();
    Store([&] { *slot = ValueOr(ret, value); });
    return PauseCheck();
}

bool CGRV8675DataUpdateThread::ReadPortFlag(int (CNetworkController::*get)(uint8_t *, int32_t, const uint8_t *),
                                            int port, const uint8_t *mac, int *slot)
{
    // The one-byte answer is widened to int when it is passed on, which lets the slot hold -2 as
    // well. The caller must have made sure that m_controller is set.
    uint8_t u = 0;
    const int r = (m_controller->*get)(&u, port, mac);
    return StoreRead(r, u, slot);
}

// ---- GRV6958 models ------------------------------------------------------------

void CGRV8675DataUpdateThread::BulkVlan(const uint8_t *mac)
{
    QList<StBulkVlanPortVlanGroup> reply;
    // The request is made before Store, so the lock is held only while the whole reply is merged
    // into the records.
    const int ret = m_controller ? m_controller->VlanPortVlanAll(mac, &reply) : -1;
    Counted();
    Store([&] {
        nowData_Port &pd = *m_port;
        if (ret != 0) {
            for (StPortVlanEntry &entry : pd.vlan)
                MarkVlanEntryFailed(entry);
            return;
        }
        QList<vlanData> &switchList = m_switch->vlanList;
        for (const StBulkVlanPortVlanGroup &record : reply) {
            // The header holds the port, the mode and the access VLAN ID, in that order. Ports
            // count from 1, so port 3 fills vlan[2]. A port out of range ends the whole reply, and
            // entries not reached keep their earlier contents.
            const int64_t port = record.m_header[0].Integer();
            if (port < 1 || port > kSettingMaxPorts)
                break;
            StPortVlanEntry &entry = pd.vlan[port - 1];
            const int64_t mode = record.m_header[1].Integer();
            // Unlike a bad port, a bad mode costs only this port's entry; the next records are
            // still read.
            if (mode < 0 || mode > 1) {
                MarkVlanEntryFailed(entry);
                continue;
            }
            entry.mode = static_cast<int>(mode);
            entry.access.vlanId = static_cast<int>(record.m_header[2].Integer());
            entry.vlanList.clear();
            for (const StBulkElement &value : record.m_valueList) {
                const int id = static_cast<int>(value.Integer());
                // The last value is 0 only for the access VLAN of a port in mode 1. With mode 1,
                // access ID 10 and values 10 and 20, the two get 0 and 1; in mode 0 both get 1.
                entry.vlanList.append(vlanData{0, id, QStringLiteral("-"), (mode == 1 && id == entry.access.vlanId) ? 0 : 1});
            }
            for (vlanData &v : entry.vlanList) {
                // A VLAN the switch list already knows lends its name to the port's entry. An
                // unknown one is added under the name "-", so a later port with the same ID finds
                // it and no duplicate arises.
                auto found = std::find_if(switchList.begin(), switchList.end(),
                                          [&](const vlanData &s) { return s.vlanId == v.vlanId; });
                if (found != switchList.end())
                    v.name = found->name;
                else
                    switchList.append(v);
            }
            SortVlanList(&switchList);
        }
    });
}

bool CGRV8675DataUpdateThread::UpdateData_GRV6958()
{
    unsigned char mac[6] = {};
    ConvertByteArrayToMacBytes(m_mac, mac);
    CNetworkController *c = m_controller;
    if (!c)
        return false;
    nowData_Switch &sw = *m_switch;
    nowData_Port &pd = *m_port;

    // The variable is shared by many reads and set again before each one, so that a value left
    // from one setting cannot end up in another's field.
    int32_t v = kReadFailed;
    int ret = c->GetLedBrightness(&v, mac);
    if (StoreRead(ret, v, &sw.ledMode))
        return true;
    v = kReadFailed;
    ret = c->GetEnergySaving(mac, &v);
    if (StoreRead(ret, v, &sw.eee))
        return true;
    v = kReadFailed;
    ret = c->GetFlowControlSystemUse(mac, &v);
    if (StoreRead(ret, v, &sw.flowControl))
        return true;
    v = kReadFailed;
    ret = c->GetLoopdetectSystemUse(mac, &v);
    if (StoreRead(ret, v, &sw.loopDetect))
        return true;
    {
        StBulkMirroringAll wire;
        ret = c->GetMirroringAll(mac, &wire);
        Counted();
        // A failed read gives the failure mark as the use value and no groups, replacing what was
        // stored before.
        const StMirroringAll all = ret == 0 ? MirroringFromWire(wire) : StMirroringAll{kReadFailed, {}};
        Store([&] { sw.SetMirroringAll(all); });
        if (PauseCheck())
            return true;
    }
    v = kReadFailed;
    ret = c->GetQosSystemUse(mac, &v);
    if (StoreRead(ret, v, &sw.qos))
        return true;
    v = kReadFailed;
    ret = c->GetIgmpSnoopingSystemUse(mac, &v);
    if (StoreRead(ret, v, &sw.igmpSnooping))
        return true;

    for (int p = 1; p <= m_portCount; ++p) {
        const int i = p - 1;
        if (ReadPortFlag(&CNetworkController::GetPortAction, p, mac, &pd.portUse[i]))
            return true;
        if (ReadPortFlag(&CNetworkController::GetPortAutoCrossover, p, mac, &pd.autoCrossover[i]))
            return true;
        v = 1;
        ret = c->GetSpeed(&v, p, mac);
        if (StoreRead(ret, v, &pd.speed[i]))
            return true;
        if (ReadPortFlag(&CNetworkController::GetShutoutSwitchControlPacket, p, mac, &pd.blockKaldoFrames[i]))
            return true;
        // One reply carries records for many ports, so this request is tied to the first two ports
        // instead of being repeated for each.
        if (p == 1 || p == 2) {
            BulkVlan(mac);
            if (PauseCheck())
                return true;
        }
        v = kReadFailed;
        ret = c->GetPoeStatus(mac, p, &v);
        Counted();
        // The answer is turned round for the record: status 0 is stored as 1 and any other status
        // as 0, while a failed read gives -2.
        Store([&] { pd.poeSupply[i] = ret != 0 ? kReadFailed : (v == 0 ? 1 : 0); });
        if (PauseCheck() || PauseCheck())
            return true;
    }
    return false;
}

// ---- GRV8675 models -------------------------------------------------------------

bool CGRV8675DataUpdateThread::UpdateData_GRV8675()
{
    unsigned char mac[6] = {};
    ConvertByteArrayToMacBytes(m_mac, mac);
    CNetworkController *c = m_controller;
    if (!c)
        return false;
    nowData_Switch &sw = *m_switch;
    nowData_Port &pd = *m_port;

    int32_t v = kReadFailed;
    int ret = c->GetLoopdetectCount(&v, mac);
    if (StoreRead(ret, v, &sw.loopDetectCount))
        return true;
    v = kReadFailed;
    ret = c->GetLoopdetectLinkdown(&v, mac);
    if (StoreRead(ret, v, &sw.loopDetectAction))
        return true;
    v = kReadFailed;
    ret = c->GetLoopdetectRecovery_timer(&v, mac);
    if (StoreRead(ret, v, &sw.loopDetectRecoveryTime))
        return true;
    {
        uint8_t u = 0;
        ret = c->GetMirroringUse(&u, mac);
        if (StoreRead(ret, u, &sw.mirroringUse))
            return true;
    }
    v = kReadFailed;
    ret = c->GetMirroringDest(&v, mac);
    if (StoreRead(ret, v, &sw.mirroringDestPort))
        return true;
    // This loop counts ports from 0 for the controller, whereas the port loop below counts from 1.
    // One failed direction spoils the pair: rx 1 with no tx answer is stored as -2, not as 2.
    for (int32_t index = 0; index < m_portCount; ++index) {
        uint8_t rx = 0;
        uint8_t tx = 0;
        const int r1 = c->GetMirroringSrcRx(&index, &rx, mac);
        const int r2 = c->GetMirroringSrcTx(&index, &tx, mac);
        m_readCount.fetch_add(2);
        Store([&] { sw.mirroringSource[index] = (r1 == 0 && r2 == 0) ? MirroringSourceValue(rx, tx) : kReadFailed; });
        if (PauseCheck())
            return true;
    }

    for (int p = 1; p <= m_portCount; ++p) {
        const int i = p - 1;
        if (ReadPortFlag(&CNetworkController::GetPortAction, p, mac, &pd.portUse[i]))
            return true;
        if (ReadPortFlag(&CNetworkController::GetPortAutoCrossover, p, mac, &pd.autoCrossover[i]))
            return true;
        v = 1;
        ret = c->GetSpeed(&v, p, mac);
        if (StoreRead(ret, v, &pd.speed[i]))
            return true;
        if (ReadPortFlag(&CNetworkController::GetLinkSpeedDownShift, p, mac, &pd.speedDownshift[i]))
            return true;
        if (ReadPortFlag(&CNetworkController::GetPortFlowControl, p, mac, &pd.flowControl[i]))
            return true;
        if (ReadPortFlag(&CNetworkController::GetLoopDetect_Port, p, mac, &pd.loopDetect[i]))
            return true;
        if (ReadPortFlag(&CNetworkController::GetShutoutSwitchControlPacket, p, mac, &pd.blockKaldoFrames[i]))
            return true;
        if (ReadPortFlag(&CNetworkController::GetShutoutDataPacket, p, mac, &pd.blockOtherFrames[i]))
            return true;

        // DSCP remarking: class, then type; both must answer.
        {
            int32_t dscpClass = 0;
            int32_t type = 0;
            const int r1 = c->GetDscpRemarkingClass(&dscpClass, p, mac);
            const int r2 = c->GetDscpRemarkingType(&type, p, mac);
            m_readCount.fetch_add(2);
            // The type is passed first although the class was read first. Both are int32_t, so the
            // compiler would not notice a swap.
            Store([&] { pd.dscpRemarking[i] = (r1 == 0 && r2 == 0) ? DscpTypeClassToValue(type, dscpClass) : kReadFailed; });
        }

        // Shaping and policing: the unit (asked again for each port), then
        // each one's use and speed.
        {
            int32_t unit = 0;
            const int rUnit = c->GetQosSpeedUnit(&unit, mac);
            Counted();
            // Both start as failed, so without a unit, which the speed reads need as an argument,
            // both fields get the mark and no further request is made.
            int shaping = kReadFailed;
            int policing = kReadFailed;
            if (rUnit == 0) {
                // The speed is requested even when use is 0, so a failed speed read gives -2 also
                // for a rate that is off. With use 1 and choice 4 the result is 5.
                auto rate = [&](int (CNetworkController::*getUse)(uint8_t *, int32_t, const uint8_t *),
                                int (CNetworkController::*getSpeed)(int32_t *, int32_t, int32_t, const uint8_t *)) {
                    uint8_t use = 0;
                    int32_t choice = kReadFailed;
                    const int r1 = (c->*getUse)(&use, p, mac);
                    Counted();
                    if (r1 != 0)
                        return kReadFailed;
                    const int r2 = (c->*getSpeed)(&choice, unit, p, mac);
                    Counted();
                    return r2 != 0 ? kReadFailed : RateValue(use, choice);
                };
                shaping = rate(&CNetworkController::GetQosShapingUse, &CNetworkController::GetQosShapingSpeed);
                policing = rate(&CNetworkController::GetQosPolicingUse, &CNetworkController::GetQosPolicingSpeed);
            }
            Store([&] {
                pd.txShaping[i] = shaping;
                pd.rxPolicing[i] = policing;
            });
            if (PauseCheck())
                return true;
        }

        v = kReadFailed;
        ret = c->GetVlanPortMode(p, &v, mac);
        if (StoreRead(ret, v, &pd.vlan[i].mode))
            return true;

        // The access VLAN: its entry number, then that entry's VLAN ID.
        {
            int32_t entry = kReadFailed;
            int32_t id = kReadFailed;
            const int r1 = c->GetVlanAccess(p, &entry, mac);
            Counted();
            // Preset to a failure because the second request depends on the entry number from the
            // first and is skipped without it.
            int r2 = -1;
            if (r1 == 0) {
                r2 = c->GetVlanIdEntry(&id, entry, mac);
                Counted();
            }
            Store([&] {
                vlanData &access = pd.vlan[i].access;
                // The two failures stay distinguishable: without an entry number both numbers are
                // -2, while a failed ID lookup keeps the entry number.
                if (r1 != 0) {
                    access = vlanData{kReadFailed, kReadFailed, QString(), 0};
                    return;
                }
                if (r2 != 0) {
                    access = vlanData{entry, kReadFailed, QString(), 0};
                    return;
                }
                const QList<vlanData> &list = sw.vlanList;
                bool matched = false;
                for (const vlanData &s : list) {
                    // Entry number and ID must both agree, since an entry of the list may hold
                    // another ID than the switch reports. The whole list element is copied,
                    // including its name.
                    if (s.entryNumber == entry && s.vlanId == id) {
                        access = s;
                        matched = true;
                    }
                }
                // Without a match the first VLAN of the list is used; with an empty list the
                // access value stays as it was.
                if (!matched && !list.isEmpty())
                    access = list.first();
            });
        }

        // Trunk membership per element of the port's VLAN list. The element
        // is looked up again before the store: the settings thread may have
        // removed VLANs meanwhile.
        for (int j = 0;; ++j) {
            vlanData element;
            bool have = false;
            m_display->LockData();
            if (j < pd.vlan[i].vlanList.size()) {
                element = pd.vlan[i].vlanList.at(j);
                have = true;
            }
            m_display->UnlockData();
            if (!have)
                break;
            int32_t trunk = 0;
            int32_t id = kReadFailed;
            const int r1 = c->GetVlanTrunk(p, &trunk, element.entryNumber, mac);
            // An entry number of 0 or less is not looked up on the switch; the -1 makes the
            // element's flag a failed read.
            const int r2 = element.entryNumber > 0 ? c->GetVlanIdEntry(&id, element.entryNumber, mac) : -1;
            m_readCount.fetch_add(2);
            Store([&] {
                QList<vlanData> &list = pd.vlan[i].vlanList;
                if (j >= list.size() || list.at(j).entryNumber != element.entryNumber
                    || list.at(j).vlanId != element.vlanId)
                    return;
                vlanData &target = list[j];
                // The trunk answer belongs to the entry number, so it counts only if the switch
                // still has the same VLAN there. If the record says entry 3 is VLAN 30 and the
                // switch answers 40, the flag becomes 0.
                if (r1 != 0 || r2 != 0)
                    target.flag = kReadFailed;
                else
                    target.flag = target.vlanId == id ? trunk : 0;
            });
            if (PauseCheck())
                return true;
        }
        // With an empty VLAN list the loop above ends without a check, so this one covers the
        // access VLAN reads.
        if (PauseCheck())
            return true;

        // Groups count from 1 on the switch and from 0 in the record: port 2, group 3 goes to
        // multipleVlan[1][2]. The limit keeps the group index inside the array.
        for (int g = 1; g <= std::min(m_portCount, kSettingMultipleVlanGroups); ++g) {
            v = kReadFailed;
            ret = c->GetMultipleVlan(p, &v, g, mac);
            if (StoreRead(ret, v, &pd.multipleVlan[i][g - 1]))
                return true;
        }

        for (int k = 1; k <= m_frameCounterCount; ++k) {
            int32_t txType = kReadFailed;
            int32_t rxType = kReadFailed;
            const int r1 = c->GetFrameCounterTxType(p, k, &txType, mac);
            const int r2 = c->GetFrameCounterRxType(p, k, &rxType, mac);
            m_readCount.fetch_add(2);
            // The two directions are judged separately, so one failed answer leaves the other's
            // value usable.
            Store([&] {
                pd.txCounterType[i][k - 1] = ValueOr(r1, txType);
                pd.rxCounterType[i][k - 1] = ValueOr(r2, rxType);
            });
            if (PauseCheck())
                return true;
        }

        v = kReadFailed;
        ret = c->GetPoeClass(p, &v, mac);
        Counted();
        Store([&] { pd.poeClass[i] = ValueOr(ret, v); });
        // The second check runs only if the first found no stop, so each port ends with two
        // breathers.
        if (PauseCheck() || PauseCheck())
            return true;
    }
    return false;
}
