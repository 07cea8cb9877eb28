// The settings thread against simulated switches on a private veth link: one
// GRV8675-24G, one GRV8675-8G and one GRV6958P-8G. Each edit goes in through
// the thread's slots, as the display window emits it; what reached the switch
// is read from the simulator's log of writes, in order, next to the result
// text and the current-value records the thread leaves behind. A stand-in
// display window answers the thread's questions about the shown switch.

#include "grv8675_setting_thread.h"
#include "log_capture.h"
#include "model_info.h"
#include "network_controller.h"
#include "setting_common.h"
#include "setting_display_access.h"
#include "setting_item_tables.h"
#include "sim_rig.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// fromHex yields the six raw bytes. These addresses must agree with the scenario below, because
// the log of a switch is looked up by its address.
const QByteArray k24 = QByteArray::fromHex("025200000001");   // GRV8675-24G
const QByteArray k8 = QByteArray::fromHex("025200000002");    // GRV8675-8G
const QByteArray k58 = QByteArray::fromHex("025200000003");   // GRV6958P-8G (PoE on ports 5-8)
const QByteArray kPoe = QByteArray::fromHex("025200000004");  // GRV8675-8PoE

// The third agent starts with flow control off and with one mirroring group, since the tests of
// those two items compare what is read back from it. In the group's values, 1, 5, 2 are use,
// sniffer port and number of ports, followed by the pairs 1, 0 and 2, 1 for port and direction.
const char kScenario[] = R"({"agents": [
  {"name": "sw24", "mac": "02:52:00:00:00:01", "model": "GRV8675-24G", "system_name": "core-24", "ports": 24},
  {"name": "sw8", "mac": "02:52:00:00:00:02", "model": "GRV8675-8G", "system_name": "edge-8", "ports": 8},
  {"name": "sw58", "mac": "02:52:00:00:00:03", "model": "GRV6958P-8G", "system_name": "poe-8", "ports": 8,
   "ext": [{"key": "flow-control-system-use", "parts": [[0, 1]]},
           {"key": "mirroring-all", "parts": [[0, 1, 5, 2, 1, 0, 2, 1]]}]},
  {"name": "swpoe", "mac": "02:52:00:00:00:04", "model": "GRV8675-8PoE", "system_name": "poe-core", "ports": 8}
]})";

// With a second argument the list is filled with that value: Zeros(24, 1) holds 24 ones.
QList<int> Zeros(int count, int value = 0)
{
    QList<int> list;
    for (int k = 0; k < count; ++k)
        list.append(value);
    return list;
}

// An address other than the three named ones counts as model 13, the model of k58.
int ModelIndexOf(const QByteArray &mac)
{
    return mac == k24 ? 15 : mac == k8 ? 14 : mac == kPoe ? 16 : 13;
}

// The display window as the thread sees it, over the shown switch.
class CDisplayStandIn : public CSettingDisplayAccess
{
public:
    QByteArray GetMacAddress() const override { return mac; }
    // The family follows modelIndex and ignores the address. A test can thus change modelIndex
    // after Show() and have the thread treat the same switch as another model.
    int GetModelKind(const QByteArray &) const override { return SettingFamilyOfModel(modelIndex); }
    int GetModelIndex() const override { return modelIndex; }
    int GetPortCount() const override { return portCount; }
    int GetCurrentPort() const override { return currentPort; }
    // Five counter slots on model 15, three on the others. The frame counter case relies on slot
    // index 4 being out of range on the 8-port switch.
    int GetFrameCounterCount() const override { return modelIndex == 15 ? 5 : 3; }
    bool IsNeighbourPort(int port) const override { return neighbours.contains(port); }
    QList<QByteArray> GetSeriesMacList() const override { return series; }
    void RequestSeriesListUpdate() override {}
    // Ports are known for models 14, 15 and 16 only; a switch of the second family counts as
    // having 0 ports.
    int GetSeriesPortCount(const QByteArray &m) const override
    {
        const int index = ModelIndexOf(m);
        return index == 15 ? 24 : (index == 14 || index == 16) ? 8 : 0;
    }
    // Combines the VLANs registered with the main window services with what the store holds for
    // this address. Both have to be filled by the test before the thread asks.
    bool GetPortVlanSetting(const QByteArray &m, int *access, nowData_Port *ports, QString *text) override
    {
        QList<vlanData> registered;
        CMainWindowServices::GetServices()->GetVlanIdList(&registered);
        return GetPortVlanSettingFromStore(&store, m, GetSeriesPortCount(m), registered, access, ports, text);
    }
    QList<vlanData> GetDeleteVlanList() const override { return deleteList; }
    void SetDeleteVlanList(const QList<vlanData> &list) override { deleteList = list; }
    // Guards the records the thread writes while a test reads them. A QMutex cannot be locked
    // twice by the same thread, so the holder must release it before calling anything that locks
    // again.
    void LockData() override { dataMutex.lock(); }
    void UnlockData() override { dataMutex.unlock(); }

    void Reset()
    {
        mac.clear();
        modelIndex = 15;
        portCount = 24;
        currentPort = 1;
        neighbours.clear();
        series.clear();
        // Only k8 is ever given VLAN information, so overwriting its entry with an empty list is
        // enough to undo an earlier test.
        store.UpdateModelVlanInfo(k8, {}, 0);
        deleteList.clear();
    }

    // Sets address, model and port count together, so that they agree. Current port and neighbours
    // are left alone, which lets a case's setup choose them afterwards.
    void Show(const QByteArray &m)
    {
        mac = m;
        modelIndex = ModelIndexOf(m);
        portCount = m == k24 ? 24 : 8;
    }

    QByteArray mac;
    int modelIndex = 15;
    int portCount = 24;
    int currentPort = 1;
    QSet<int> neighbours;
    QList<QByteArray> series;
    // The store, as the VLAN information thread fills it.
    CModelInfo store;
    QList<vlanData> deleteList;
    QMutex dataMutex;
};

// The records as a refreshed window holds them: every value read, all off.
void Refreshed(nowData_Switch &s, nowData_Port &p)
{
    // Starting from a new record sets all the fields not named below to unread, whatever the
    // previous test left there.
    s = nowData_Switch();
    s.name = QStringLiteral("old");
    s.powerSaveMode = 0;
    s.loopDetectCount = 3;
    s.loopDetectAction = 0;
    s.loopDetectRecoveryTime = 300;
    s.mirroringUse = 0;
    // The 8 is what the refused mirroring case expects to find unchanged, since its edit asks for
    // port 2.
    s.mirroringDestPort = 8;
    std::fill(std::begin(s.mirroringSource), std::end(s.mirroringSource), 0);
    s.vlanList = {vlanData{1, 1, QStringLiteral("default"), 0}};
    s.ledMode = s.eee = s.flowControl = s.loopDetect = s.qos = s.igmpSnooping = 0;
    s.mirroringAllUse = 0;
    // The defaults fill in what the loop leaves out, among them access mode on VLAN 1 and the
    // counter types that the 3-slot case finds unchanged as 19. The loop then has to come second,
    // as it replaces several of the defaults with 0.
    ResetPortDataToDefault(&p, 15);
    for (int i = 0; i < kSettingMaxPorts; ++i) {
        p.portUse[i] = p.autoCrossover[i] = p.speed[i] = p.speedDownshift[i] = 0;
        p.flowControl[i] = p.loopDetect[i] = 0;
        p.poeClass[i] = 0;
        // 1 means that no power is supplied, so a request with 0 counts as a change.
        p.poeSupply[i] = 1;
    }
}

using Setup = std::function<void(nowData_Switch &, nowData_Port &, CDisplayStandIn &)>;
using Value = std::function<QVariant(const nowData_Switch &, const nowData_Port &)>;
using Check = std::function<bool(const nowData_Switch &, const nowData_Port &)>;

// One edit and all that must follow from it. items() runs setup on the records, builds the request
// with value, sends it, and then compares the writes, the result text and the records. The order
// matters: value sees the records as setup left them.
struct StCase
{
    // Only the pointer is kept, so the characters must outlive the list of cases.
    const char *name;
    QByteArray mac;
    bool port;              // a port item (execCommand_Port with explicitPort false)
    int item;
    Setup setup;
    Value value;
    QString failKey;        // the parameter the switch refuses (status 9), or none
    QStringList sets;       // "key[index]=value", "!" and the answer when not status 0
    // Number of the expected result text. In the cases below 1 follows an edit that went through
    // or had nothing to send, 2 a refusal or a value that cannot be sent, 4 a neighbour's port, 6
    // a restart and 12 an abnormal VLAN mode.
    int code;
    Check check;
};

Value Int(int v)
{
    return [v](const nowData_Switch &, const nowData_Port &) { return QVariant(v); };
}

// Edits a copy of the current record, as an edit dialog would. The fixture's record stays as it
// was, and the thread can tell from the difference which parameters have to be sent.
Value EditedSwitch(std::function<void(nowData_Switch &)> edit)
{
    return [edit](const nowData_Switch &s, const nowData_Port &) {
        nowData_Switch e = s;
        edit(e);
        return QVariant::fromValue(e);
    };
}

Value EditedPort(std::function<void(nowData_Port &)> edit)
{
    return [edit](const nowData_Switch &, const nowData_Port &p) {
        nowData_Port e = p;
        edit(e);
        return QVariant::fromValue(e);
    };
}

const Setup kNone = [](nowData_Switch &, nowData_Port &, CDisplayStandIn &) {};
const Check kAny = [](const nowData_Switch &, const nowData_Port &) { return true; };

vlanData V(int entry, int id, const char *name, int flag = 0)
{
    return vlanData{entry, id, QString::fromUtf8(name), flag};
}

// Port 3 is the current port of the port items below.
constexpr int kP = 3;
// The records count ports from 0 and the switch's parameters from 1, so the cases edit index 2 and
// expect port 3 in the log.
constexpr int kI = kP - 1;

// Builds the whole list anew on each call. items_data() hands out positions and items() looks its
// case up by position in a second list, so the order must be the same on each call.
QList<StCase> Cases()
{
    QList<StCase> cases;
    // ---- switch items ----
    cases << StCase{"name", k24, false, SW_ITEM_SWITCH_NAME, kNone, [](auto &, auto &) { return QVariant(QStringLiteral("core-x")); },
                    {}, {"system-name[]=core-x"}, 1, [](auto &s, auto &) { return s.name == QLatin1String("core-x"); }};
    // Two parameters make up this setting and the restart comes last. A restart sent earlier would
    // hit a switch that has only half of the change.
    cases << StCase{"power saving changed", k8, false, SW_ITEM_POWER_SAVING, kNone, Int(1), {},
                    {"led-brightness[]=1", "energy-saving[]=1", "restart[]=null"}, 6,
                    [](auto &s, auto &) { return s.powerSaveMode == 1; }};
    // Choosing the value already in the record skips both parameters but still restarts the
    // switch.
    cases << StCase{"power saving unchanged restarts only", k8, false, SW_ITEM_POWER_SAVING, kNone, Int(0), {},
                    {"restart[]=null"}, 6, kAny};
    // The brightness was accepted, but the refusal of the second parameter ends the sequence: no
    // restart follows, and the record keeps 0 because the setting was not completed.
    cases << StCase{"power saving stops at the first refusal", k8, false, SW_ITEM_POWER_SAVING, kNone, Int(1),
                    "energy-saving", {"led-brightness[]=1", "energy-saving[]=1!status 9"}, 2,
                    [](auto &s, auto &) { return s.powerSaveMode == 0; }};
    // All three values differ from the refreshed record's 3, 0 and 300, so three writes are
    // expected.
    cases << StCase{"loop detection with recovery", k24, false, SW_ITEM_LOOP_DETECT_THRESHOLD, kNone,
                    EditedSwitch([](nowData_Switch &e) { e.loopDetectCount = 7; e.loopDetectAction = 2; e.loopDetectRecoveryTime = 60; }),
                    {}, {"loopdetect-count[]=7", "loopdetect-linkdown[]=2", "loopdetect-recovery-timer[]=60"}, 1,
                    [](auto &s, auto &) { return s.loopDetectCount == 7 && s.loopDetectAction == 2 && s.loopDetectRecoveryTime == 60; }};
    // Count and action are unchanged here and the action is 0. The new time is then not sent, the
    // request still counts as done, and the record keeps 300.
    cases << StCase{"loop detection timer alone is not sent", k24, false, SW_ITEM_LOOP_DETECT_THRESHOLD, kNone,
                    EditedSwitch([](nowData_Switch &e) { e.loopDetectRecoveryTime = 60; }), {}, {}, 1,
                    [](auto &s, auto &) { return s.loopDetectRecoveryTime == 300; }};
    // A source value is split into a receive and a transmit parameter: 3 sends 1 for both, while 1
    // sends the default for receive and 1 for transmit. Ports that did not change are left out of
    // the log.
    cases << StCase{"mirroring within the port count", k8, false, SW_ITEM_MIRRORING_MODE, kNone,
                    EditedSwitch([](nowData_Switch &e) {
                        e.mirroringUse = 1;
                        e.mirroringDestPort = 2;
                        e.mirroringSource[0] = 3;
                        e.mirroringSource[2] = 1;
                        // Index 9 would be port 10. It is not sent and its record stays 0, so
                        // edits past the port count leave no trace.
                        e.mirroringSource[9] = 2;   // beyond the 8 ports
                    }),
                    {}, {"mirroring-use[]=1", "mirroring-dest[]=2", "mirroring-src-rx[1]=1", "mirroring-src-tx[1]=1",
                         "mirroring-src-rx[3]=default", "mirroring-src-tx[3]=1"}, 1,
                    [](auto &s, auto &) { return s.mirroringSource[0] == 3 && s.mirroringSource[2] == 1 && s.mirroringSource[9] == 0; }};
    // Steps taken before the refusal stay in the record: the use becomes 1, the destination keeps
    // 8, and the source, whose turn never came, keeps 0.
    cases << StCase{"mirroring stops at the refused destination", k8, false, SW_ITEM_MIRRORING_MODE, kNone,
                    EditedSwitch([](nowData_Switch &e) { e.mirroringUse = 1; e.mirroringDestPort = 2; e.mirroringSource[0] = 3; }),
                    "mirroring-dest", {"mirroring-use[]=1", "mirroring-dest[]=2!status 9"}, 2,
                    [](auto &s, auto &) { return s.mirroringUse == 1 && s.mirroringDestPort == 8 && s.mirroringSource[0] == 0; }};
    // On this family LED mode and energy saving are separate items, so only one parameter is
    // written and no restart follows.
    cases << StCase{"led mode", k58, false, SW_ITEM_LED_MODE, kNone, Int(1), {}, {"led-brightness[]=1"}, 1,
                    [](auto &s, auto &) { return s.ledMode == 1; }};
    cases << StCase{"eee read back", k58, false, SW_ITEM_EEE, kNone, Int(1), {}, {"energy-saving[]=1"}, 1,
                    [](auto &s, auto &) { return s.eee == 1; }};
    // The log shows an extended function as a flat list of values, with null where the request
    // carries none.
    cases << StCase{"flow control read back", k58, false, SW_ITEM_FLOW_CONTROL, kNone, Int(1), {},
                    {"flow-control-system-use=[null,1]"}, 1, [](auto &s, auto &) { return s.flowControl == 1; }};
    cases << StCase{"loop detection use", k58, false, SW_ITEM_LOOP_DETECT, kNone, Int(1), {},
                    {"loopdetect-system-use=[null,1]"}, 1, [](auto &s, auto &) { return s.loopDetect == 1; }};
    cases << StCase{"qos use refused", k58, false, SW_ITEM_QOS, kNone, Int(1), "qos-system-use",
                    {"qos-system-use=[null,1]!status 9"}, 2, [](auto &s, auto &) { return s.qos == 0; }};
    // The requested 0 equals the record, so nothing is sent, yet the result is the same text as
    // after a successful edit.
    cases << StCase{"igmp snooping unchanged", k58, false, SW_ITEM_IGMP_SNOOPING, kNone, Int(0), {}, {}, 1, kAny};
    cases << StCase{"mirroring groups unchanged", k58, false, SW_ITEM_PORT_MIRRORING, kNone, Int(0), {}, {}, 1, kAny};
    cases << StCase{"frame counter reset", k24, false, SW_ITEM_FRAME_COUNTER_RESET, kNone, Int(0), {},
                    {"clear-counter[]=null"}, 1, kAny};
    cases << StCase{"restart", k58, false, SW_ITEM_RESTART, kNone, Int(0), {}, {"restart[]=null"}, 6, kAny};
    // These items have nothing to write when they reach the thread. They must still produce a
    // result text, since a caller waits for one.
    for (int item : {SW_ITEM_LABEL, SW_ITEM_SNAPSHOT, SW_ITEM_MIRRORING_PORT_1, SW_ITEM_VLAN_1, SW_ITEM_FIRMWARE_UPDATE,
                     SW_ITEM_CONFIG_IMPORT}) {
        // The cases hold bare pointers into these names, so the names must outlive the returned
        // list. A QByteArray keeps its characters on the heap, and they stay where they are when
        // the list grows, which each call to Cases() makes it do by six names.
        static QList<QByteArray> names;
        names << QByteArray("item ") + QByteArray::number(item) + " sends nothing";
        cases << StCase{names.last().constData(), k24, false, item, kNone, Int(1), {}, {}, 1, kAny};
    }

    // ---- port items (current port 3) ----
    cases << StCase{"port action", k24, true, PORT_ITEM_PORT_ACTION, kNone,
                    EditedPort([](nowData_Port &e) { e.portUse[kI] = 1; e.speed[kI] = 6; e.blockOtherFrames[kI] = 5; }), {},
                    {"port-use[3]=default", "port-speed[3]=6", "port-blocking-data-packet[3]=1"}, 1,
                    [](auto &, auto &p) { return p.portUse[kI] == 1 && p.speed[kI] == 6 && p.blockOtherFrames[kI] == 1; }};
    // Six fields are edited but only two writes are expected. The others have no per-port
    // parameter on this family, and the check on the downshift shows that their records are not
    // touched either.
    cases << StCase{"port action on the other family", k58, true, PORT_ITEM_PORT_ACTION, kNone,
                    EditedPort([](nowData_Port &e) {
                        e.autoCrossover[kI] = 1;
                        e.speedDownshift[kI] = e.flowControl[kI] = e.loopDetect[kI] = e.blockOtherFrames[kI] = 1;
                        e.blockKaldoFrames[kI] = 1;
                    }),
                    {}, {"port-auto-crossover[3]=default", "port-blocking-control-packet[3]=1"}, 1,
                    [](auto &, auto &p) { return p.speedDownshift[kI] == 0 && p.blockKaldoFrames[kI] == 1; }};
    // The parameters go out in a fixed order, use before speed before flow control. The refused
    // speed keeps its old value, flow control is not reached, and the use that was already
    // accepted stays changed.
    cases << StCase{"port action stops at the refused speed", k24, true, PORT_ITEM_PORT_ACTION, kNone,
                    EditedPort([](nowData_Port &e) { e.portUse[kI] = 1; e.speed[kI] = 6; e.flowControl[kI] = 1; }),
                    "port-speed", {"port-use[3]=default", "port-speed[3]=6!status 9"}, 2,
                    [](auto &, auto &p) { return p.portUse[kI] == 1 && p.speed[kI] == 0 && p.flowControl[kI] == 0; }};
    // Returns a value builder for a case. The numbers are captured by copy, because the inner
    // function runs long after this call has ended.
    auto qos = [](int remark, int shaping, int shapingSpeed, int policing) {
        return [=](const nowData_Switch &, const nowData_Port &) {
            QosSetval q;
            q.dscpType = 1;
            q.dscpClass = 3;
            q.speedUnit = 1;
            q.dscpRemarking = remark;
            q.shaping = shaping;
            q.shapingSpeed = shapingSpeed;
            q.policing = policing;
            q.policingSpeed = 7;
            return QVariant::fromValue(q);
        };
    };
    // Policing must be on beforehand, or switching it off would be no change and nothing would be
    // sent.
    const Setup policingOn = [](nowData_Switch &, nowData_Port &p, CDisplayStandIn &) { p.rxPolicing[kI] = 3; };
    // DSCP type 1 with class 3 is recorded as 2, by the 5 minus class rule. The shaping speed goes
    // out as 10 while the record keeps the code 4. Switching policing off sends the default for
    // its use and 1 for its speed, so the 7 in the request is not used.
    cases << StCase{"qos on the 24-port model", k24, true, PORT_ITEM_DSCP_REMARKING, policingOn, qos(2, 4, 4, 0), {},
                    {"qos-dscp-remark-type[3]=1", "qos-dscp-remark-class[3]=3", "qos-speed-unit[]=1",
                     "qos-shaping-use[3]=1", "qos-shaping-speed[3]=10", "qos-policing-use[3]=default", "qos-policing-speed[3]=1"},
                    1, [](auto &, auto &p) { return p.dscpRemarking[kI] == 2 && p.txShaping[kI] == 4 && p.rxPolicing[kI] == 0; }};
    cases << StCase{"qos shaping kept without a speed", k24, true, PORT_ITEM_DSCP_REMARKING, kNone, qos(0, 4, -2, 0), {},
                    {}, 1, [](auto &, auto &p) { return p.txShaping[kI] == 4; }};
    // The request is the same as for the 24-port switch, but shaping and policing are neither sent
    // nor recorded here: shaping stays 0 and policing stays 3.
    cases << StCase{"qos on the 8-port model is the remarking only", k8, true, PORT_ITEM_DSCP_REMARKING, policingOn,
                    qos(2, 4, 4, 0), {}, {"qos-dscp-remark-type[3]=1", "qos-dscp-remark-class[3]=3", "qos-speed-unit[]=1"}, 1,
                    [](auto &, auto &p) { return p.txShaping[kI] == 0 && p.rxPolicing[kI] == 3; }};
    const Setup trunkNeighbour = [](nowData_Switch &, nowData_Port &, CDisplayStandIn &d) { d.neighbours = {kP}; };
    // A port that leads to a neighbouring device may not become a trunk port. The request is
    // turned down before anything is sent, and the mode stays 0.
    cases << StCase{"trunk with a neighbour", k24, true, PORT_ITEM_VLAN_MODE, trunkNeighbour,
                    EditedPort([](nowData_Port &e) { e.vlan[kI].mode = 1; }), {}, {}, 4,
                    [](auto &, auto &p) { return p.vlan[kI].mode == 0; }};
    // VLAN 200 is the first entry in the record but the second in the edited list below. Matching
    // by position would change the wrong VLAN.
    const Setup shortList = [](nowData_Switch &, nowData_Port &p, CDisplayStandIn &) {
        p.vlan[kI].vlanList = {V(3, 200, "b")};
    };
    // The switch refers to VLANs by entry number, so vlan-id[2]=100 has to tie entry 2 to VLAN 100
    // before vlan-trunk[3,2] can use it.
    cases << StCase{"trunk matched by entry and id", k24, true, PORT_ITEM_VLAN_MODE, shortList,
                    EditedPort([](nowData_Port &e) { e.vlan[kI].mode = 1; e.vlan[kI].vlanList = {V(2, 100, "a", 1), V(3, 200, "b", 0)}; }),
                    {}, {"vlan-port-mode[3]=1", "vlan-id[2]=100", "vlan-trunk[3,2]=1", "vlan-id[3]=200", "vlan-trunk[3,3]=0"}, 1,
                    [](auto &, auto &p) {
                        // VLAN 200 was found by entry and id and updated in place, while VLAN 100
                        // was new and went to the end. That is why the order differs from the
                        // edited list.
                        return p.vlan[kI].mode == 1 && p.vlan[kI].vlanList == QList<vlanData>{V(3, 200, "b", 0), V(2, 100, "a", 1)};
                    }};
    // The access VLAN is sent as its entry number, 2, and not as its id. Its id line comes once,
    // ahead of the access write; the trunk write for entry 2 needs no second one.
    cases << StCase{"hybrid skips the access entry", k8, true, PORT_ITEM_VLAN_MODE, kNone,
                    EditedPort([](nowData_Port &e) {
                        e.vlan[kI].mode = 2;
                        e.vlan[kI].access = V(2, 100, "a");
                        e.vlan[kI].vlanList = {V(2, 100, "a", 0), V(3, 200, "b", 1)};
                    }),
                    {}, {"vlan-port-mode[3]=2", "vlan-id[2]=100", "vlan-access[3]=2", "vlan-trunk[3,2]=0", "vlan-id[3]=200",
                         "vlan-trunk[3,3]=1"}, 1,
                    [](auto &, auto &p) { return p.vlan[kI].mode == 2 && p.vlan[kI].access == V(2, 100, "a"); }};
    // The mode was accepted and is recorded. The membership was refused, so the list stays empty,
    // and VLAN 200 is not tried.
    cases << StCase{"tagged VLAN trunk stops at the refused entry", k8, true, PORT_ITEM_VLAN_MODE, kNone,
                    EditedPort([](nowData_Port &e) { e.vlan[kI].mode = 1; e.vlan[kI].vlanList = {V(2, 100, "a", 1), V(3, 200, "b", 1)}; }),
                    "vlan-trunk", {"vlan-port-mode[3]=1", "vlan-id[2]=100", "vlan-trunk[3,2]=1!status 9"}, 2,
                    [](auto &, auto &p) { return p.vlan[kI].mode == 1 && p.vlan[kI].vlanList.isEmpty(); }};
    // Modes beyond 2 are turned down with their own message, and no request goes out.
    cases << StCase{"tagged VLAN mode 3 is abnormal", k8, true, PORT_ITEM_VLAN_MODE, kNone,
                    EditedPort([](nowData_Port &e) { e.vlan[kI].mode = 3; }), {}, {}, 12, kAny};
    // This family takes the whole setting in one request: port 3, mode 1, access id 10, a count of
    // 2, then the pairs 10, 0 and 20, 1 of VLAN id and flag. Entry numbers play no part, which is
    // why they are 0 here.
    cases << StCase{"other family trunk in one request", k58, true, PORT_ITEM_VLAN_MODE, kNone,
                    EditedPort([](nowData_Port &e) { e.vlan[kI].mode = 1; e.vlan[kI].access = V(0, 10, "n"); e.vlan[kI].vlanList = {V(0, 10, "n", 0), V(0, 20, "t", 1)}; }),
                    {}, {"vlan-port-mode-all=[3,1,10,2,10,0,20,1]"}, 1,
                    [](auto &, auto &p) { return p.vlan[kI].mode == 1 && p.vlan[kI].vlanList.size() == 2; }};
    // Hybrid mode exists only in the first family. Here it ends as a failure without a request,
    // and the record keeps mode 0.
    cases << StCase{"other family hybrid fails unsent", k58, true, PORT_ITEM_VLAN_MODE, kNone,
                    EditedPort([](nowData_Port &e) { e.vlan[kI].mode = 2; }), {}, {}, 2,
                    [](auto &, auto &p) { return p.vlan[kI].mode == 0; }};
    cases << StCase{"multiple VLAN groups", k24, true, PORT_ITEM_MULTIPLE_VLAN_GROUP, kNone,
                    [](auto &, auto &) {
                        // Index 1 is group 2, hence vlan-multiple[3,2]=1. Index 29 lies beyond the
                        // 24 groups and must be ignored, not written past the end of the record.
                        QList<int> groups = Zeros(30);   // longer than the 24 groups
                        groups[1] = 1;
                        groups[29] = 1;
                        return QVariant::fromValue(groups);
                    },
                    {}, {"vlan-multiple-use[]=1", "vlan-multiple[3,2]=1"}, 1,
                    [](auto &, auto &p) { return p.multipleVlan[kI][1] == 1 && p.multipleVlan[kI][0] == 0; }};
    // When no group remains, the use is switched off first and then the one membership that
    // changed is cleared. Index 4 in the record is group 5 in the log.
    cases << StCase{"multiple VLAN all off", k24, true, PORT_ITEM_MULTIPLE_VLAN_GROUP,
                    [](nowData_Switch &, nowData_Port &p, CDisplayStandIn &) { p.multipleVlan[kI][4] = 1; },
                    [](auto &, auto &) { return QVariant::fromValue(Zeros(24)); }, {},
                    {"vlan-multiple-use[]=0", "vlan-multiple[3,5]=0"}, 1, kAny};
    // Slots count from 1 on the switch, so index 1 is written as slot 2 and index 2 as slot 3.
    // Index 4 does not exist on this model: it is not sent and its record keeps the default 19.
    cases << StCase{"frame counters of the 3-slot model", k8, true, PORT_ITEM_TX_FRAME_COUNTER, kNone,
                    EditedPort([](nowData_Port &e) { e.txCounterType[kI][1] = 7; e.rxCounterType[kI][2] = 21; e.txCounterType[kI][4] = 9; }),
                    {}, {"counter-frame-tx-type[3,2]=7", "counter-frame-rx-type[3,3]=21"}, 1,
                    [](auto &, auto &p) { return p.txCounterType[kI][1] == 7 && p.txCounterType[kI][4] == 19; }};
    cases << StCase{"poe class", kPoe, true, PORT_ITEM_POE_CLASS, kNone, Int(2), {}, {"poe-class[3]=2"}, 1,
                    [](auto &, auto &p) { return p.poeClass[kI] == 2; }};
    // This model supplies power on ports 5 to 8 only, so these cases cannot use the usual port 3.
    // Their records are checked at index 4.
    const Setup poePort = [](nowData_Switch &, nowData_Port &, CDisplayStandIn &d) { d.currentPort = 5; };
    // The sense is the reverse of a usual switch: 0 starts the supply and 1 stops it. Each of them
    // is a parameter of its own that carries no value.
    cases << StCase{"poe supply 0 starts", k58, true, PORT_ITEM_POE_SUPPLY, poePort, Int(0), {}, {"start-poe-supply[5]=null"}, 1,
                    [](auto &, auto &p) { return p.poeSupply[4] == 0; }};
    // The refreshed record already holds 1, so the setup lowers it to 0 first to make the request
    // a change.
    cases << StCase{"poe supply 1 stops", k58, true, PORT_ITEM_POE_SUPPLY,
                    [](nowData_Switch &, nowData_Port &p, CDisplayStandIn &d) { d.currentPort = 5; p.poeSupply[4] = 0; }, Int(1), {},
                    {"stop-poe-supply[5]=null"}, 1, [](auto &, auto &p) { return p.poeSupply[4] == 1; }};
    cases << StCase{"poe supply 2 fails unsent", k58, true, PORT_ITEM_POE_SUPPLY, poePort, Int(2), {}, {}, 2,
                    [](auto &, auto &p) { return p.poeSupply[4] == 1; }};
    return cases;
}

} // namespace

class TestSettingThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void items_data();
    void items();
    void mirroringGroupsChanged();
    void outOfRangePorts_data();
    void outOfRangePorts();
    void createVlanSendsNothing_data();
    void createVlanSendsNothing();
    void deleteVlanTouchesOnlyItsMemberships();
    void factoryResetRenamesTheRestartedSwitch();
    void factoryResetGivesUpOnASilentSwitch();
    void factoryResetKeepsVlansInUse();
    void coldStartOfTheOtherFamily_data();
    void coldStartOfTheOtherFamily();
    void editsDuringResetKeepTheirOrder();
    void eeeOnASilentSwitch();

private:
    // Runs one request through a fresh thread; the result text (empty when
    // none came within timeoutMs).
    QString Run(bool port, int item, const QVariant &value, bool explicitPort = false, int portIndex = 0,
                int timeoutMs = 30000);
    QStringList Sets(const QByteArray &mac);
    QString Text(int code) const { return CGRV8675SettingCommon().getMessageTable(code); }
    QList<vlanData> Registered();

    // Becomes true only when session and controller are both up. Until then init leaves the
    // simulator alone.
    bool m_simReady = false;
    CSimRig m_rig;
    // A reference into m_rig, so m_rig has to stay declared before it.
    CSimSession &m_session = m_rig.m_session;
    CNetworkController *m_controller = nullptr;
    CDisplayStandIn m_display;
    nowData_Switch m_switch;
    nowData_Port m_port;
    StMirroringAll m_mirroring;
    // Interval given to the thread that Run() creates. A test that changes it must put it back,
    // because init does not.
    int m_retryMs = 200;
};

void TestSettingThread::initTestCase()
{
    TznLogCapture::Install();
    RegisterSettingMetaTypes();
    // Leaves the function before m_simReady is set.
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 600, &error), qPrintable(error));
    // These model names must match the agents of the scenario.
    m_rig.m_store.Add(k24, QStringLiteral("GRV8675-24G"));
    m_rig.m_store.Add(k8, QStringLiteral("GRV8675-8G"));
    m_rig.m_store.Add(k58, QStringLiteral("GRV6958P-8G"));
    m_rig.m_store.Add(kPoe, QStringLiteral("GRV8675-8PoE"));
    m_controller = m_rig.StartController<CNetworkController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
    m_simReady = true;
}

void TestSettingThread::cleanupTestCase()
{
    TznLogCapture::Restore();
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestSettingThread::init()
{
    if (!m_simReady)
        return;
    // An earlier test may have left a switch silent for up to 600 seconds. It has to answer again
    // before the next test talks to it.
    for (const char *agent : {"sw24", "sw8", "sw58", "swpoe"}) {
        // Every switch back to normal: answering, no restart going on.
        QVERIFY(m_session.Command(QStringLiteral("restart %1 0").arg(agent)).value("ok").toBool());
        QVERIFY(m_session.Command(QStringLiteral("restart_silence %1 0").arg(agent)).value("ok").toBool());
    }
    // The tests compare the complete list of writes, so entries of the previous test must be gone.
    QVERIFY(m_session.Clear());
    Refreshed(m_switch, m_port);
    // Taken from the refreshed record, so that the edited mirroring state equals the current one
    // until a test changes it.
    m_mirroring = m_switch.MirroringAll();
    m_display.Reset();
    // Reset() puts the port back to 1, so port 3 has to be chosen after it.
    m_display.currentPort = kP;
    m_rig.m_services.SetVlanIdList({V(1, 1, "default")});
}

QString TestSettingThread::Run(bool port, int item, const QVariant &value, bool explicitPort, int portIndex,
                               int timeoutMs)
{
    // Every request gets a new thread, so no queue or retry interval carries over from one test to
    // the next.
    CGRV8675SettingThread thread;
    thread.SetRetryIntervalMs(m_retryMs);
    QStringList texts;
    // The fixture is the context object, so a signal emitted in the other thread is queued to this
    // one. The list is then touched by the test thread alone.
    connect(&thread, &CGRV8675SettingThread::MessageUpdate, this, [&texts](const QString &text) { texts << text; });
    // The thread works on the fixture's own records through these pointers, which is how the tests
    // see its changes. The text returned on failure fails the caller's comparison with a readable
    // reason.
    if (thread.Start(&m_display, &m_switch, &m_port, &m_mirroring) != 0)
        return QStringLiteral("not started");
    if (port)
        thread.execKaldoMessage_Port(item, value, explicitPort, portIndex);
    else
        thread.execKaldoMessage_Switch(item, value);
    QElapsedTimer timer;
    timer.start();
    // qWait runs the event loop, without which the queued result would not be delivered. The loop
    // ends with the first text or when the time is up.
    while (texts.isEmpty() && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    // value(0) returns an empty text when nothing arrived, where at(0) would be out of range.
    return texts.value(0);
}

// Turns the simulator's record of writes into short lines that a case can list. Port 3 and entry 2
// give vlan-trunk[3,2]=1, a parameter without an index gives empty brackets, and a refused write
// ends in !status 9.
QStringList TestSettingThread::Sets(const QByteArray &mac)
{
    QStringList sets;
    const QJsonArray entries = m_session.Command(QStringLiteral("sets ") + CSimSession::MacText(mac)).value("sets").toArray();
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        QString text = e.value("key").toString();
        if (e.contains("part")) {
            // An extended function: its values, flat.
            text += QLatin1Char('=') + CSimSession::JsonText(e.value("values"));
        } else {
            QStringList index;
            for (const QJsonValue &i : e.value("index").toArray())
                index << CSimSession::JsonText(i);
            const QJsonValue value = e.value("value");
            // Some values arrive as an object whose text field holds the readable form; the others
            // are shown as their JSON.
            const QString shown = value.isObject() ? value.toObject().value("text").toString() : CSimSession::JsonText(value);
            // A set-to-default (operation 1) carries no value: the switch takes its own default.
            const bool toDefault = e.value("operation").toInt() == 1;
            // Both places are filled in one call, so a percent sign inside a value is not taken
            // for a further placeholder.
            text += QStringLiteral("[%1]=%2").arg(index.join(QLatin1Char(',')),
                                                  toDefault ? QStringLiteral("default")
                                                  : shown.isEmpty() && value.isNull() ? QStringLiteral("null") : shown);
        }
        // The answer is added only when it is not plain success, which keeps the expected lines
        // short and makes a refusal stand out.
        const QString answer = e.value("answer").toString();
        if (answer != QLatin1String("status 0"))
            text += QLatin1Char('!') + answer;
        sets << text;
    }
    return sets;
}

QList<vlanData> TestSettingThread::Registered()
{
    QList<vlanData> list;
    m_rig.m_services.GetVlanIdList(&list);
    return list;
}

// Only the position goes into the table. A case holds functions, which a data column cannot carry
// without registering a type for them.
void TestSettingThread::items_data()
{
    QTest::addColumn<int>("index");
    const QList<StCase> cases = Cases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void TestSettingThread::items()
{
    REQUIRE_SIM();
    QFETCH(int, index);
    const StCase c = Cases().at(index);
    // The switch is chosen before the case's setup runs, because the setup may adjust the display
    // further, such as its current port or neighbours.
    m_display.Show(c.mac);
    c.setup(m_switch, m_port, m_display);
    const QString agent = CSimSession::MacText(c.mac);
    // From here the switch answers status 9 to this one parameter and treats the others as usual.
    if (!c.failKey.isEmpty())
        QVERIFY(m_session.Command(QStringLiteral("behaviour %1 9 %2").arg(agent, c.failKey)).value("ok").toBool());
    const QString text = Run(c.port, c.item, c.value(m_switch, m_port));
    // The refusal is lifted before any comparison. A failing QCOMPARE leaves the function at once
    // and would pass the refusing switch on to later rows.
    if (!c.failKey.isEmpty())
        QVERIFY(m_session.Command(QStringLiteral("behaviour %1 normal %2").arg(agent, c.failKey)).value("ok").toBool());
    // Whole lists are compared, so a missing write, an additional one and a wrong order all fail.
    QCOMPARE(Sets(c.mac), c.sets);
    QCOMPARE(text, Text(c.code));
    QVERIFY(c.check(m_switch, m_port));
}

void TestSettingThread::mirroringGroupsChanged()
{
    REQUIRE_SIM();
    m_display.Show(k58);
    // As the mirroring dialog leaves the edited record: one group, sniffer
    // port 5, ports 1 (both directions) and 2 (receive); the switch answers
    // the read-back with the same group.
    m_mirroring.use = 1;
    m_mirroring.groups = {StMirroringGroup{5, 2, {StMirroringPort{1, 0}, StMirroringPort{2, 1}}}};
    // The request carries no value. The thread takes the edited groups from the record it was
    // given at Start() and compares them with those of the switch record.
    QCOMPARE(Run(false, SW_ITEM_PORT_MIRRORING, QVariant()), Text(1));
    // The null is followed by use 1, sniffer port 5, two ports, and the pairs 1, 0 and 2, 1.
    QCOMPARE(Sets(k58), QStringList{"mirroring-all=[null,1,5,2,1,0,2,1]"});
    QCOMPARE(m_switch.MirroringAll(), m_mirroring);
}

void TestSettingThread::outOfRangePorts_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<bool>("explicitPort");
    QTest::addColumn<int>("port");   // index when explicit, else the current port
    QTest::addColumn<int>("item");

    QTest::newRow("index 8 of 8 ports") << k8 << true << 8 << int(PORT_ITEM_PORT_ACTION);
    QTest::newRow("index -1") << k24 << true << -1 << int(PORT_ITEM_POE_CLASS);
    QTest::newRow("current port 0") << k8 << false << 0 << int(PORT_ITEM_VLAN_MODE);
    QTest::newRow("current port 25 of 24") << k24 << false << 25 << int(PORT_ITEM_MULTIPLE_VLAN_GROUP);
    QTest::newRow("current port 9 of 8, other family") << k58 << false << 9 << int(PORT_ITEM_VLAN_MODE);
    // The largest int: adding 1 to get the port number would overflow, so the index must be
    // checked before it is converted.
    QTest::newRow("huge index") << k24 << true << 0x7FFFFFFF << int(PORT_ITEM_TX_FRAME_COUNTER);
}

void TestSettingThread::outOfRangePorts()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, mac);
    QFETCH(bool, explicitPort);
    QFETCH(int, port);
    QFETCH(int, item);
    m_display.Show(mac);
    m_display.currentPort = port;
    // All ports of the copy are changed, so whichever port a faulty range check let through, there
    // would be something to send and the log would show it.
    nowData_Port edited = m_port;
    for (auto &entry : edited.vlan)
        entry.mode = 1;
    std::fill(std::begin(edited.portUse), std::end(edited.portUse), 1);
    // Each item expects its own type: a list of groups, a plain number or a complete port record.
    // A value of the wrong type could fail for that reason and hide the range check.
    const QVariant value = item == PORT_ITEM_MULTIPLE_VLAN_GROUP ? QVariant::fromValue(Zeros(24, 1))
                           : item == PORT_ITEM_POE_CLASS        ? QVariant(2)
                                                                : QVariant::fromValue(edited);
    // The same number is handed over as index and has been set as current port; explicitPort
    // decides which of the two counts.
    QCOMPARE(Run(true, item, value, explicitPort, port), Text(2));
    // The full log is looked at and not just the writes, so no other kind of request can slip
    // through.
    QCOMPARE(m_session.Log(CSimSession::MacText(mac)).size(), 0);
}

// Creating a VLAN changes only the lists kept by the program. An entry number of 0 asks for a
// number to be assigned: with 1 and 2 taken, VLAN 100 gets 3.
void TestSettingThread::createVlanSendsNothing_data()
{
    QTest::addColumn<QList<vlanData>>("current");    // the window's list before the edit
    QTest::addColumn<QList<vlanData>>("received");
    QTest::addColumn<QList<vlanData>>("after");      // the window's list after it
    // The two resulting lists are ordered differently. The window's goes by VLAN id, so 100 stands
    // before 200, while the registered one goes by entry number, so 2 stands before 3 or 7.
    QTest::addColumn<QList<vlanData>>("registered");

    const vlanData d = V(1, 1, "default");
    // The new VLAN appended by the display, without an entry number, and
    // VLAN 200 renamed on the way.
    QTest::newRow("appended") << QList<vlanData>{d, V(2, 200, "b")} << QList<vlanData>{d, V(2, 200, "b2"), V(0, 100, "a")}
                              << QList<vlanData>{d, V(3, 100, "a"), V(2, 200, "b2")}
                              << QList<vlanData>{d, V(2, 200, "b2"), V(3, 100, "a")};
    // The edited list, whose new VLAN the window already holds under the
    // entry number it chose.
    QTest::newRow("edited list") << QList<vlanData>{d, V(7, 100, "a"), V(2, 200, "b")}
                                 << QList<vlanData>{d, V(7, 100, "a"), V(2, 200, "b")}
                                 << QList<vlanData>{d, V(7, 100, "a"), V(2, 200, "b")}
                                 << QList<vlanData>{d, V(2, 200, "b"), V(7, 100, "a")};
}

void TestSettingThread::createVlanSendsNothing()
{
    REQUIRE_SIM();
    QFETCH(QList<vlanData>, current);
    QFETCH(QList<vlanData>, received);
    QFETCH(QList<vlanData>, after);
    QFETCH(QList<vlanData>, registered);
    m_display.Show(k24);
    m_rig.m_services.SetVlanIdList({V(1, 1, "default"), V(2, 200, "b")});
    m_switch.vlanList = current;
    // The ports carry VLAN 200 only. Their lists are compared at the end to show that a new VLAN
    // does not join existing trunk ports by itself.
    for (int i = 0; i < 4; ++i) {
        m_port.vlan[i].mode = 1;   // trunk ports, member of 200
        m_port.vlan[i].vlanList = {V(2, 200, "b", 1)};
    }
    QCOMPARE(Run(false, SW_ITEM_VLAN_ID, QVariant::fromValue(received)), Text(1));
    QCOMPARE(m_session.Log(CSimSession::MacText(k24)).size(), 0);
    // In the second row this list equals the received one. VLAN 100 keeps entry 7, though 3 is
    // free, and appears once.
    QCOMPARE(m_switch.vlanList, after);
    QCOMPARE(Registered(), registered);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_port.vlan[i].vlanList, QList<vlanData>{V(2, 200, "b", 1)});
}

// Five ports cover the ways a VLAN can be in use: access, trunk, hybrid, a neighbour's trunk port,
// and a port that has nothing to do with it. Only ports that use the deleted VLAN may receive a
// request.
void TestSettingThread::deleteVlanTouchesOnlyItsMemberships()
{
    REQUIRE_SIM();
    m_display.Show(k24);
    const QList<vlanData> before{V(1, 1, "default"), V(2, 100, "a"), V(3, 200, "b")};
    m_rig.m_services.SetVlanIdList(before);
    m_switch.vlanList = before;
    m_port.vlan[0].access = V(2, 100, "a");                                              // access on 100
    m_port.vlan[1].mode = 1;                                                             // trunk member of both
    m_port.vlan[1].vlanList = {V(2, 100, "a", 1), V(3, 200, "b", 1)};
    m_port.vlan[2].mode = 2;                                                             // hybrid: access 200, tagged 100
    m_port.vlan[2].access = V(3, 200, "b");
    m_port.vlan[2].vlanList = {V(2, 100, "a", 1)};
    m_port.vlan[3].mode = 1;                                                             // trunk with a neighbour
    m_port.vlan[4].access = V(3, 200, "b");                                              // access on the other VLAN
    // Neighbours are port numbers, so 4 is the trunk port set up at index 3.
    m_display.neighbours = {4};
    // The thread learns which VLAN to remove from this list and not from the shortened one in the
    // request. It has to be empty afterwards, or the next edit would delete the VLAN again.
    m_display.deleteList = {V(2, 100, "a")};
    // The edited list without VLAN 100; the first port's request is refused
    // and the clean-up goes on with the others.
    QVERIFY(m_session.Command(QStringLiteral("behaviour sw24 9 vlan-access")).value("ok").toBool());
    const QString text = Run(false, SW_ITEM_VLAN_ID, QVariant::fromValue(QList<vlanData>{before.at(0), before.at(2)}));
    // Set back to normal before the comparisons, since a failing one leaves the function.
    QVERIFY(m_session.Command(QStringLiteral("behaviour sw24 normal vlan-access")).value("ok").toBool());
    // Port 1 would move to entry 1, the default VLAN, and is refused. Ports 2 and 3 lose entry 2,
    // each after an id line that ties the entry to VLAN 100. Port 4 leads to a neighbour and port
    // 5 is on another VLAN, so neither appears.
    QCOMPARE(Sets(k24), (QStringList{"vlan-access[1]=1!status 9", "vlan-id[2]=100", "vlan-trunk[2,2]=0", "vlan-id[2]=100",
                                     "vlan-trunk[3,2]=0"}));
    QCOMPARE(text, Text(4));   // the last code set: the neighbour's port
    QCOMPARE(m_port.vlan[0].access, V(2, 100, "a"));   // refused: kept
    // Only the deleted VLAN left the trunk; VLAN 200 keeps its flag.
    QCOMPARE(m_port.vlan[1].vlanList, QList<vlanData>{V(3, 200, "b", 1)});
    QCOMPARE(m_port.vlan[2].access, V(3, 200, "b"));
    QVERIFY(m_port.vlan[2].vlanList.isEmpty());
    QCOMPARE(m_switch.vlanList, (QList<vlanData>{V(1, 1, "default"), V(3, 200, "b")}));
    QCOMPARE(Registered(), (QList<vlanData>{V(1, 1, "default"), V(3, 200, "b")}));
    QVERIFY(m_display.deleteList.isEmpty());
}

// A reset wipes the switch's name, so the thread writes the requested one back as soon as the
// switch answers again. The records and the registered VLANs go to their factory state on the way.
void TestSettingThread::factoryResetRenamesTheRestartedSwitch()
{
    REQUIRE_SIM();
    m_display.Show(k24);
    // The switch keeps quiet for 1.5 seconds after its restart, longer than the retry interval of
    // 200 ms, so the first attempt meets silence.
    QVERIFY(m_session.Command(QStringLiteral("restart_silence sw24 1.5")).value("ok").toBool());
    QVERIFY(m_session.Command(QStringLiteral("param sw24 system-name \"renamed\"")).value("ok").toBool());
    InitReqSetval request;
    request.name = QStringLiteral("core-kept");
    QCOMPARE(Run(false, SW_ITEM_FACTORY_RESET, QVariant::fromValue(request)), Text(10));
    // Unanswered during the restart, then taken once the switch is back.
    QCOMPARE(Sets(k24), QStringList{"system-name[]=core-kept"});
    const QJsonArray log = m_session.Log(CSimSession::MacText(k24));
    QCOMPARE(log.first().toObject().value("subtype").toInt(), 12);   // the initialise request first
    // Sets() showed a single accepted write. Counting the log entries for the name shows the
    // unanswered ones too: two or more prove that the thread tried again.
    int attempts = 0;
    for (const QJsonValue &v : log)
        attempts += v.toObject().value("key").toString() == QLatin1String("system-name") ? 1 : 0;
    QVERIFY2(attempts >= 2, qPrintable(QString::number(attempts)));
    QCOMPARE(m_switch.name, QStringLiteral("core-kept"));
    // The factory destination is the last port of the 24-port model, where the refreshed record
    // had 8.
    QCOMPARE(m_switch.mirroringDestPort, 24);
    QCOMPARE(m_switch.vlanList, QList<vlanData>{V(1, 1, "default")});
    QCOMPARE(Registered(), QList<vlanData>{V(1, 1, "default")});
    QCOMPARE(m_port.vlan[0].mode, 0);
}

// The thread must not wait for ever. After a limited number of attempts it reports failure,
// although the reset itself was accepted and the records already hold the factory values.
void TestSettingThread::factoryResetGivesUpOnASilentSwitch()
{
    REQUIRE_SIM();
    m_display.Show(k8);
    QVERIFY(m_session.Command(QStringLiteral("restart_silence sw8 600")).value("ok").toBool());
    // After the reset itself nothing is answered: eleven names, each with the
    // engine's retries, at a tenth of the real time-outs. The other tests
    // keep them whole, as a loaded machine may answer late.
    QCOMPARE(m_controller->SetTimeoutPercent(10), 0);
    // The guard restores the full time-outs on any way out of the function, including a failing
    // comparison.
    const auto realTimeouts = qScopeGuard([this] { m_controller->SetTimeoutPercent(100); });
    // A short pause between attempts keeps the test quick. It is put back right after Run()
    // returns, ahead of the comparisons, because the guard above covers only the time-outs.
    m_retryMs = 50;
    InitReqSetval request;
    request.name = QStringLiteral("edge-kept");
    // Eleven attempts, each with retries, can outlast the usual 30 seconds, so Run() is given 120.
    const QString text = Run(false, SW_ITEM_FACTORY_RESET, QVariant::fromValue(request), false, 0, 120000);
    m_retryMs = 200;
    QCOMPARE(text, Text(2));
    int attempts = 0;
    for (const QJsonValue &v : m_session.Log(CSimSession::MacText(k8)))
        attempts += v.toObject().value("key").toString() == QLatin1String("system-name") ? 1 : 0;
    // Eleven attempts, each with the request engine's own retries.
    QVERIFY2(attempts >= 11, qPrintable(QString::number(attempts)));
    // The records hold the factory state; the name was not given back.
    QCOMPARE(m_switch.name, QString());
}

// VLANs that another switch of the series still uses survive the reset. VLANs 100, 200 and 300 are
// found on ports 1 and 2 of the other switch. VLAN 400 is only on port 9 of an 8-port switch,
// which does not count, so it is dropped.
void TestSettingThread::factoryResetKeepsVlansInUse()
{
    REQUIRE_SIM();
    m_display.Show(k24);
    const QList<vlanData> registered{V(1, 1, "default"), V(2, 100, "a"), V(3, 200, "b"), V(4, 300, "c"), V(5, 400, "d")};
    m_rig.m_services.SetVlanIdList(registered);
    m_display.series = {k8};
    // The 8-port switch of the series: port 1 untagged in 100, port 2
    // tagged in 300 and 200, port 9 beyond its ports.
    m_display.store.UpdateModelVlanInfo(k8,
                                        {StPortVlanInfo(1, {StVlanIdInfo(100, 0)}),
                                         StPortVlanInfo(2, {StVlanIdInfo(1, 0), StVlanIdInfo(300, 1), StVlanIdInfo(200, 1)}),
                                         StPortVlanInfo(9, {StVlanIdInfo(400, 0)})},
                                        0);
    // The name equals the one the switch has in the scenario, so this test is about the VLANs
    // alone.
    InitReqSetval request;
    request.name = QStringLiteral("core-24");
    request.vlanList = registered;
    const QString text = Run(false, SW_ITEM_FACTORY_RESET, QVariant::fromValue(request));
    // The message is followed by the ids in ascending order, though port 2 lists 300 before 200.
    // The default VLAN 1 is kept as well but not mentioned.
    QCOMPARE(text, Text(9) + QStringLiteral("100,200,300\n"));
    const QList<vlanData> kept{V(1, 1, "default"), V(2, 100, "a"), V(3, 200, "b"), V(4, 300, "c")};
    QCOMPARE(m_switch.vlanList, kept);
    QCOMPARE(Registered(), kept);
    // The last port is looked at to show that the kept VLANs reach all 24 ports. Its list leaves
    // out the default VLAN, hence mid(1).
    QCOMPARE(m_port.vlan[23].vlanList, kept.mid(1));
}

// What silence means depends on the model. Model 12 restarts before it can answer, so a missing
// answer counts as success there, but an explicit refusal is still a failure. Model 13 normally
// answers, so silence is a failure.
void TestSettingThread::coldStartOfTheOtherFamily_data()
{
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<int>("code");

    QTest::newRow("answered") << 13 << "normal" << 10;
    QTest::newRow("16G restarts before it answers") << 12 << "silent" << 10;
    QTest::newRow("16G refuses") << 12 << "9" << 2;
    QTest::newRow("8G unanswered") << 13 << "silent" << 2;
}

void TestSettingThread::coldStartOfTheOtherFamily()
{
    REQUIRE_SIM();
    QFETCH(int, modelIndex);
    QFETCH(QString, behaviour);
    QFETCH(int, code);
    m_display.Show(k58);
    // One simulated switch plays both models. The index must be changed after Show(), which would
    // set it back to 13.
    m_display.modelIndex = modelIndex;
    QVERIFY(m_session.Command(QStringLiteral("behaviour sw58 %1 cold-start").arg(behaviour)).value("ok").toBool());
    InitReqSetval request;
    request.name = QStringLiteral("poe-8");
    const QString text = Run(false, SW_ITEM_FACTORY_RESET, QVariant::fromValue(request));
    // Back to normal before the comparisons, so that a failure does not leave the switch silent or
    // refusing.
    QVERIFY(m_session.Command(QStringLiteral("behaviour sw58 normal cold-start")).value("ok").toBool());
    QCOMPARE(text, Text(code));
    const QStringList sets = Sets(k58);
    // Only the beginning is compared, because a refused or unanswered request carries its answer
    // at the end of the line.
    QVERIFY2(!sets.isEmpty() && sets.first().startsWith("cold-start[]=null"), qPrintable(sets.join(" | ")));
    QVERIFY(!sets.join(' ').contains("system-name"));   // this family keeps its name itself
    // Factory values after a reset; the records as they were after a failure.
    QCOMPARE(m_switch.powerSaveMode, code == 10 ? 1 : 0);
}

// Requests run one after the other in the order they were made. Two edits arrive while the reset
// is still waiting for its switch; they must neither overtake it nor get lost, and the caller's
// thread must stay free all the while.
void TestSettingThread::editsDuringResetKeepTheirOrder()
{
    REQUIRE_SIM();
    m_display.Show(k24);
    // The switch stays silent after the reset until the test lets it answer
    // again; the thread retries its name all the while, a second apart.
    QVERIFY(m_session.Command(QStringLiteral("restart_silence sw24 600")).value("ok").toBool());
    // The thread is created here and not through Run(), which would wait for the first result and
    // leave no moment for queueing the edits.
    CGRV8675SettingThread thread;
    thread.SetRetryIntervalMs(1000);
    QStringList texts;
    connect(&thread, &CGRV8675SettingThread::MessageUpdate, this, [&texts](const QString &text) { texts << text; });
    QCOMPARE(thread.Start(&m_display, &m_switch, &m_port, &m_mirroring), 0);

    // A GUI-thread timer that must keep ticking while the thread waits on
    // the silent switch: its ticks before the first result came.
    int ticksBeforeResult = 0;
    QTimer ticker;
    // The timer lives in the test thread's event loop. Its ticks therefore show that handing over
    // requests did not block this thread.
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (texts.isEmpty())
            ++ticksBeforeResult;
    });
    ticker.start(20);

    InitReqSetval request;
    request.name = QStringLiteral("reset-name");
    thread.execKaldoMessage_Switch(SW_ITEM_FACTORY_RESET, QVariant::fromValue(request));
    // Wait until the reset is retrying its name on the silent switch, then
    // queue two edits.
    const auto nameAsked = [this] {
        for (const QJsonValue &v : m_session.Log(CSimSession::MacText(k24)))
            if (v.toObject().value("key").toString() == QLatin1String("system-name"))
                return true;
        return false;
    };
    // A logged attempt at the name proves that the reset request itself is done and the waiting
    // has begun. Queueing earlier would not test an edit during the retries.
    QTRY_VERIFY_WITH_TIMEOUT(nameAsked(), 30000);
    thread.execKaldoMessage_Switch(SW_ITEM_SWITCH_NAME, QStringLiteral("after-1"));
    // Read under the window's data lock: the reset may be writing the
    // factory values into the records at this moment.
    m_display.LockData();
    nowData_Switch edited = m_switch;
    // The lock is held just for the copy. Keeping it longer would stop the thread as soon as it
    // wanted to write to the records.
    m_display.UnlockData();
    edited.loopDetectCount = 9;
    thread.execKaldoMessage_Switch(SW_ITEM_LOOP_DETECT_THRESHOLD, QVariant::fromValue(edited));
    // The GUI thread's timer runs while the thread waits; only then does the
    // switch answer again.
    QTRY_VERIFY_WITH_TIMEOUT(ticksBeforeResult >= 2 || !texts.isEmpty(), 30000);
    // The wait above also ends when a result arrives. That would mean the reset did not wait for
    // the silent switch, and it is reported here with the text instead of as a time-out.
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join(" | ")));
    // Ends the restart at once, so the next attempt at the name is answered.
    QVERIFY(m_session.Command(QStringLiteral("restart sw24 0")).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 3, 30000);
    ticker.stop();
    // One text per request: 10 for the reset, then 1 for each of the edits.
    QCOMPARE(texts, (QStringList{Text(10), Text(1), Text(1)}));
    QStringList sets = Sets(k24);
    QVERIFY2(sets.size() >= 3, qPrintable(sets.join(" | ")));
    // Only the last three writes are compared, so a repeated write of the reset's name ahead of
    // them does no harm.
    QCOMPARE(sets.mid(sets.size() - 3),
             (QStringList{"system-name[]=reset-name", "system-name[]=after-1", "loopdetect-count[]=9"}));
    // The edit made later wins over the name the reset gave back.
    QCOMPARE(m_switch.name, QStringLiteral("after-1"));
}

// No answer is treated like a refusal: the result is the failure text and the record keeps 0, as
// nothing shows that the switch took the value.
void TestSettingThread::eeeOnASilentSwitch()
{
    REQUIRE_SIM();
    m_display.Show(k58);
    QVERIFY(m_session.Command(QStringLiteral("behaviour sw58 silent energy-saving")).value("ok").toBool());
    const QString text = Run(false, SW_ITEM_EEE, 1);
    // The switch answers again before the comparisons, since a failing one would end the function
    // here.
    QVERIFY(m_session.Command(QStringLiteral("behaviour sw58 normal energy-saving")).value("ok").toBool());
    QCOMPARE(text, Text(2));
    QCOMPARE(m_switch.eee, 0);
}

TZN_TEST_GUILESS_MAIN(TestSettingThread)
#include "tst_setting_thread.moc"
