// The single-parameter accessors of CWinPcapController against the simulated
// switch (tests/sim/kaldo_sim.py) on a private veth link. Each row installs
// what the agent answers, calls one accessor, and then checks the result, the
// caller's output, and the request that reached the agent (operation, id,
// index elements, value) from the simulator's log, or that none did.

#include "model_support_table.h"
#include "param_table.h"
#include "sim_rig.h"
#include "tzn_result.h"
#include "winpcap_controller.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextCodec>
#include <QtTest>

#include <climits>
#include <cstring>
#include <functional>

namespace {

// Agents and the models the store gives them (the model decides which
// parameters the engine lets through).
const QByteArray kPoe8 = QByteArray::fromHex("022000000001");  // GRV8675-8PoE, group 1
const QByteArray kSw24 = QByteArray::fromHex("022000000002");  // GRV8675-24G, group 0
const QByteArray kPoe10 = QByteArray::fromHex("022000000003"); // GRV5897P-10G, group 15
const QByteArray kKz10 = QByteArray::fromHex("022000000004");  // GRV9768-10KZ, group 16
const QByteArray kAp = QByteArray::fromHex("022000000005");    // VNA867, group 2
const QByteArray kLag = QByteArray::fromHex("022000000006");   // GRV7586-24G, group 10
const QByteArray kG7 = QByteArray::fromHex("022000000007");    // GRV6958-8G, group 7

// The store gives this serial to kSw24 only. switchName_data() joins it to the model name to build
// the name the device has by default, so both places must use this constant.
const char kSerial24[] = "S24A0001";

// The addresses and models repeat the constants above and the m_store.Add() calls in
// initTestCase(). The simulator answers from this copy and the controller looks models up in the
// store, so a change to one agent has to be made in all three places.
const char kScenario[] = R"({
  "agents": [
    {"name": "poe8", "mac": "02:20:00:00:00:01", "model": "GRV8675-8PoE", "system_name": "poe8"},
    {"name": "sw24", "mac": "02:20:00:00:00:02", "model": "GRV8675-24G", "system_name": "sw24"},
    {"name": "poe10", "mac": "02:20:00:00:00:03", "model": "GRV5897P-10G", "system_name": "poe10"},
    {"name": "kz10", "mac": "02:20:00:00:00:04", "model": "GRV9768-10KZ", "system_name": "kz10"},
    {"name": "ap", "mac": "02:20:00:00:00:05", "model": "VNA867", "system_name": "ap"},
    {"name": "lag", "mac": "02:20:00:00:00:06", "model": "GRV7586-24G", "system_name": "lag"},
    {"name": "g7", "mac": "02:20:00:00:00:07", "model": "GRV6958-8G", "system_name": "g7"}
  ]
})";

// Gives a view into the array's own bytes, not a copy, so the array has to outlive the call and
// stay unmodified. The tests pass file constants or row locals, which do.
const uint8_t *Mac(const QByteArray &mac)
{
    return reinterpret_cast<const uint8_t *>(mac.constData());
}

// An unknown key gives -1 and not 0, because toInt() reads a missing "id" in a logged request as
// 0. A misspelt key therefore cannot match a request that carries no id.
int IdOf(const char *key)
{
    const StParamTableEntry *entry = FindParamByName(key);
    return entry ? entry->m_id : -1;
}

// Builds the expected index list in wire order: Ints({3, 2}) is the JSON array [3,2]. Arrays
// compare element by element, so swapped indexes fail a row.
QJsonArray Ints(std::initializer_list<int> values)
{
    QJsonArray out;
    for (int v : values)
        out.append(v);
    return out;
}

// Makes a real QString, so that QVariant::fromValue() stores the same type that Out<QString> puts
// back after the call. A bare literal would give the variant another type.
QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

// One accessor call: the two or three integer arguments of the row, the
// caller's output going in (its previous content) and coming out.
using Accessor = std::function<int(CWinPcapController &, const uint8_t *, int a, int b, QVariant *out)>;

// Turns an accessor with a typed output pointer into one that works on a QVariant, so that one
// table and one test body can drive outputs of type int32, uint8, qint64, double and QString.
template <typename T>
Accessor Out(std::function<int(CWinPcapController &, const uint8_t *, int, int, T *)> call)
{
    // The callable is captured by copy, because the returned lambda is stored in a static map and
    // lives on after this function's parameter is gone.
    return [call](CWinPcapController &c, const uint8_t *mac, int a, int b, QVariant *out) {
        // The typed variable starts with the row's previous content. If the accessor writes
        // nothing, that same content goes back into the variant, which is how a row can tell "kept
        // 77" from "wrote a default".
        T value = out->value<T>();
        // The return code is held until the variant has been refreshed, so the caller sees the
        // output of failed calls as well as of successful ones.
        const int ret = call(c, mac, a, b, &value);
        *out = QVariant::fromValue(value);
        return ret;
    };
}

using C = CWinPcapController;
using U8 = uint8_t;
using I32 = int32_t;
using I64 = qint64;

// Every get, by the name the rows use.
const QMap<QString, Accessor> &Gets()
{
    // Built once, on the first call. Each lambda hides its accessor's own argument order behind
    // (mac, a, b, out). The 64-bit entries copy through a local int64_t, because qint64 is long
    // long while int64_t can be long, and pointers to the two do not convert. The mirroring
    // sources take the port by pointer, hence the local p.
    static const QMap<QString, Accessor> map = {
        {"GetLedBrightness", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetLedBrightness(o, m); })},
        {"GetPSMode", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetPSMode(o, m); })},
        {"GetLoopdetectCount", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetLoopdetectCount(o, m); })},
        {"GetLoopdetectRecovery_timer", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetLoopdetectRecovery_timer(o, m); })},
        {"GetLoopdetectLinkdown", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetLoopdetectLinkdown(o, m); })},
        {"GetMirroringDest", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetMirroringDest(o, m); })},
        {"GetMirroringUse", Out<U8>([](C &c, const uint8_t *m, int, int, U8 *o) { return c.GetMirroringUse(o, m); })},
        {"GetMultipleVlanUse", Out<U8>([](C &c, const uint8_t *m, int, int, U8 *o) { return c.GetMultipleVlanUse(o, m); })},
        {"GetQosSpeedUnit", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetQosSpeedUnit(o, m); })},
        {"GetFanStatus", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetFanStatus(m, o); })},
        {"GetTemperature", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetTemperature(m, o); })},
        {"GetLingAggregationType", Out<I32>([](C &c, const uint8_t *m, int, int, I32 *o) { return c.GetLingAggregationType(m, o); })},
        {"GetIPAddress", Out<QString>([](C &c, const uint8_t *m, int a, int, QString *o) { return c.GetIPAddress(m, o, a); })},
        {"GetFanRpm", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetFanRpm(m, a, o); })},
        {"GetAirlinkEnable", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetAirlinkEnable(m, a, o); })},
        {"GetAirlinkBandwidth", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetAirlinkBandwidth(m, a, o); })},
        {"GetVlanIdEntry", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetVlanIdEntry(m, a, o); })},
        {"GetPortAutoCrossover", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetPortAutoCrossover(o, a, m); })},
        {"GetPortFlowControl", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetPortFlowControl(o, a, m); })},
        {"GetLinkSpeedDownShift", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetLinkSpeedDownShift(o, a, m); })},
        {"GetLoopDetect_Port", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetLoopDetect_Port(o, a, m); })},
        {"GetPortAction", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetPortAction(o, a, m); })},
        {"GetQosPolicingUse", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetQosPolicingUse(o, a, m); })},
        {"GetQosShapingUse", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetQosShapingUse(o, a, m); })},
        {"GetShutoutDataPacket", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetShutoutDataPacket(o, a, m); })},
        {"GetShutoutSwitchControlPacket", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { return c.GetShutoutSwitchControlPacket(o, a, m); })},
        {"GetDscpRemarkingClass", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetDscpRemarkingClass(o, a, m); })},
        {"GetDscpRemarkingType", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetDscpRemarkingType(o, a, m); })},
        {"GetSpeed", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetSpeed(o, a, m); })},
        // a: port, b: unit type
        {"GetQosPolicingSpeed", Out<I32>([](C &c, const uint8_t *m, int a, int b, I32 *o) { return c.GetQosPolicingSpeed(o, b, a, m); })},
        {"GetQosShapingSpeed", Out<I32>([](C &c, const uint8_t *m, int a, int b, I32 *o) { return c.GetQosShapingSpeed(o, b, a, m); })},
        // a: the zero-based port
        {"GetMirroringSrcRx", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { const I32 p = a; return c.GetMirroringSrcRx(&p, o, m); })},
        {"GetMirroringSrcTx", Out<U8>([](C &c, const uint8_t *m, int a, int, U8 *o) { const I32 p = a; return c.GetMirroringSrcTx(&p, o, m); })},
        {"GetPoeClass", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetPoeClass(a, o, m); })},
        {"GetVlanAccess", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetVlanAccess(a, o, m); })},
        {"GetVlanPortMode", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetVlanPortMode(a, o, m); })},
        {"GetStatusComboPort", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetStatusComboPort(m, a, o); })},
        {"GetPortSpeed", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetPortSpeed(m, a, o); })},
        {"GetPoeStatus", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetPoeStatus(m, a, o); })},
        {"GetPoeSupplyStatus", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetPoeSupplyStatus(m, a, o); })},
        {"GetPoeSupplyDetail", Out<double>([](C &c, const uint8_t *m, int a, int, double *o) { return c.GetPoeSupplyDetail(m, a, o); })},
        {"GetPoeDetectClass", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetPoeDetectClass(m, a, o); })},
        {"GetStatusPortSfpRxPower", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetStatusPortSfpRxPower(m, a, o); })},
        {"GetBackupPortStatus", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetBackupPortStatus(m, a, o); })},
        {"GetLoopdetectPortStatus", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetLoopdetectPortStatus(m, a, o); })},
        {"GetPortRxTraffic", Out<I64>([](C &c, const uint8_t *m, int a, int, I64 *o) { int64_t v = *o; const int r = c.GetPortRxTraffic(m, a, &v); *o = v; return r; })},
        {"GetPortTxTraffic", Out<I64>([](C &c, const uint8_t *m, int a, int, I64 *o) { int64_t v = *o; const int r = c.GetPortTxTraffic(m, a, &v); *o = v; return r; })},
        {"GetPortAccessVlan", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetPortAccessVlan(m, a, o); })},
        {"GetPortVlanMode", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.GetPortVlanMode(m, a, o); })},
        // two indexes: a first, b second
        {"GetVlanTrunk", Out<I32>([](C &c, const uint8_t *m, int a, int b, I32 *o) { return c.GetVlanTrunk(a, o, b, m); })},
        {"GetMultipleVlan", Out<I32>([](C &c, const uint8_t *m, int a, int b, I32 *o) { return c.GetMultipleVlan(a, o, b, m); })},
        {"GetFrameCounterRxType", Out<I32>([](C &c, const uint8_t *m, int a, int b, I32 *o) { return c.GetFrameCounterRxType(a, b, o, m); })},
        {"GetFrameCounterTxType", Out<I32>([](C &c, const uint8_t *m, int a, int b, I32 *o) { return c.GetFrameCounterTxType(a, b, o, m); })},
        {"GetStatusCounterFrameRx", Out<I64>([](C &c, const uint8_t *m, int a, int, I64 *o) { int64_t v = *o; const int r = c.GetStatusCounterFrameRx(m, a, &v); *o = v; return r; })},
        {"GetStatusCounterFrameTx", Out<I64>([](C &c, const uint8_t *m, int a, int, I64 *o) { int64_t v = *o; const int r = c.GetStatusCounterFrameTx(m, a, &v); *o = v; return r; })},
        // a: operation
        {"EnergySavingRequest", Out<I32>([](C &c, const uint8_t *m, int a, int, I32 *o) { return c.EnergySavingRequest(m, a, o); })},
    };
    // The map is a function-local static, so the reference stays valid for the rest of the run.
    return map;
}

// Every set and execute: a, b, v are the row's arguments in the order the
// comment gives.
using Setter = std::function<int(CWinPcapController &, const uint8_t *, int a, int b, int v)>;

// The counterpart of Gets() for calls without an output. Executes ignore v, and those without a
// port ignore a as well.
const QMap<QString, Setter> &Sets()
{
    // The cast to U8 keeps the low eight bits of v, so a row's 255 reaches a byte accessor as 255
    // and must not come out as -1 on the wire.
    static const QMap<QString, Setter> map = {
        {"SetLedBrightness", [](C &c, const uint8_t *m, int, int, int v) { return c.SetLedBrightness(v, m); }},
        {"SetPSMode", [](C &c, const uint8_t *m, int, int, int v) { return c.SetPSMode(v, m); }},
        {"SetLoopdetectCount", [](C &c, const uint8_t *m, int, int, int v) { return c.SetLoopdetectCount(v, m); }},
        {"SetLoopdetectRecovery_timer", [](C &c, const uint8_t *m, int, int, int v) { return c.SetLoopdetectRecovery_timer(v, m); }},
        {"SetLoopdetectLinkdown", [](C &c, const uint8_t *m, int, int, int v) { return c.SetLoopdetectLinkdown(v, m); }},
        {"SetMirroringDest", [](C &c, const uint8_t *m, int, int, int v) { return c.SetMirroringDest(v, m); }},
        {"SetMirroringUse", [](C &c, const uint8_t *m, int, int, int v) { return c.SetMirroringUse(static_cast<U8>(v), m); }},
        {"SetQosSpeedUnit", [](C &c, const uint8_t *m, int, int, int v) { return c.SetQosSpeedUnit(v, m); }},
        {"SetMultipleVlanUse", [](C &c, const uint8_t *m, int, int, int v) { return c.SetMultipleVlanUse(static_cast<U8>(v), m); }},
        // a: port
        {"SetClossStraightAutoCorrect", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetClossStraightAutoCorrect(static_cast<U8>(v), a, m); }},
        {"SetLinkSpeedDownShift", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetLinkSpeedDownShift(static_cast<U8>(v), a, m); }},
        {"SetLoopDetect_Port", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetLoopDetect_Port(static_cast<U8>(v), a, m); }},
        {"SetPortAction", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetPortAction(static_cast<U8>(v), a, m); }},
        {"SetSpeed", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetSpeed(v, a, m); }},
        {"SetFlowControl", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetFlowControl(static_cast<U8>(v), a, m); }},
        {"SetQosPolicingUse", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetQosPolicingUse(static_cast<U8>(v), a, m); }},
        {"SetQosShapingUse", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetQosShapingUse(static_cast<U8>(v), a, m); }},
        {"SetShutoutDataPacket", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetShutoutDataPacket(static_cast<U8>(v), a, m); }},
        {"SetShutoutSwitchControlPacket", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetShutoutSwitchControlPacket(static_cast<U8>(v), a, m); }},
        {"SetDscpRemarkingClass", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetDscpRemarkingClass(v, a, m); }},
        {"SetDscpRemarkingType", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetDscpRemarkingType(v, a, m); }},
        {"SetMirroringSrcRx", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetMirroringSrcRx(a, static_cast<U8>(v), m); }},
        {"SetMirroringSrcTx", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetMirroringSrcTx(a, static_cast<U8>(v), m); }},
        {"SetQosPolicingSpeed", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetQosPolicingSpeed(v, a, m); }},
        {"SetQosShapingSpeed", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetQosShapingSpeed(v, a, m); }},
        {"SetPoeClass", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetPoeClass(a, v, m); }},
        // a: port, b: default flag
        {"SetPoeClassSupply", [](C &c, const uint8_t *m, int a, int b, int v) { return c.SetPoeClassSupply(m, a, static_cast<U8>(b), v); }},
        {"SetVlanAccess", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetVlanAccess(a, v, m); }},
        {"SetVlanPortMode", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetVlanPortMode(a, v, m); }},
        // a: port, b: VLAN entry
        {"SetVlanTrunk", [](C &c, const uint8_t *m, int a, int b, int v) { return c.SetVlanTrunk(a, v, b, m); }},
        // a: VLAN entry
        {"SetVlanIdEntry", [](C &c, const uint8_t *m, int a, int, int v) { return c.SetVlanIdEntry(v, a, m); }},
        {"SetMultipleVlan", [](C &c, const uint8_t *m, int a, int b, int v) { return c.SetMultipleVlan(a, v, b, m); }},
        {"SetFrameCounterRxType", [](C &c, const uint8_t *m, int a, int b, int v) { return c.SetFrameCounterRxType(a, b, v, m); }},
        {"SetFrameCounterTxType", [](C &c, const uint8_t *m, int a, int b, int v) { return c.SetFrameCounterTxType(a, b, v, m); }},
        {"ReqRestart", [](C &c, const uint8_t *m, int, int, int) { return c.ReqRestart(m); }},
        {"ClearCounter", [](C &c, const uint8_t *m, int, int, int) { return c.ClearCounter(m); }},
        {"ColdStart", [](C &c, const uint8_t *m, int, int, int) { return c.ColdStart(m); }},
        {"StartPoeSupply", [](C &c, const uint8_t *m, int a, int, int) { return c.StartPoeSupply(m, a); }},
        {"StopPoeSupply", [](C &c, const uint8_t *m, int a, int, int) { return c.StopPoeSupply(m, a); }},
    };
    // As with Gets(), callers get a reference to one shared map and must look a name up before
    // they call its entry.
    return map;
}

} // namespace

// One simulator session and one controller serve all rows. A table row passes through Answer(),
// which installs the reply, then Clear(), which empties the log, then the call, and then the
// checks on result, output and Requests(). cleanup() puts behaviours back but not installed
// values, so a row that depends on a value has to install it itself.
class TestParamAccessors : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots and cleanupTestCase() once after them. The
    // controller started here is shared by every test function.
    void initTestCase();
    void cleanupTestCase();
    // Runs before each row, not just before each function, so a row starts with an empty request
    // log even if its test does not call Clear() itself.
    void init();
    // Runs after each row, also after a failed one, which is why state changed by a row is undone
    // here and not at the end of the test body.
    void cleanup();

    // Qt Test pairs a function with its _data slot by name, so gets_data() feeds gets(). Renaming
    // one without the other would leave the test without its rows.
    void gets_data();
    void gets();
    void sets_data();
    void sets();
    // Stands apart from the get and set tables because EnergySavingRequest() with operation 0
    // reads its value through the same pointer that a get writes to.
    void energySavingSet();
    void switchName_data();
    void switchName();
    void ipAddressSetting_data();
    void ipAddressSetting();
    void textBuffers_data();
    void textBuffers();
    void systemMacAddress();
    void nullArguments();
    void factoryLedMode_data();
    void factoryLedMode();
    void idleCondition_data();
    void idleCondition();

private:
    // Installs the agent's answer: a value for the key at the index ("" or
    // "index=..."), or a behaviour for the key ("6", "8", "9", "silent").
    void Answer(const QByteArray &agent, const char *key, const QString &index, const QString &valueJson,
                const QString &behaviour);
    // The parameter requests the agents received since the last clear.
    QList<QJsonObject> Requests();
    // Exactly one request that matches; the test fails otherwise.
    void CheckOneRequest(const QByteArray &agent, int operation, const char *key, const QJsonArray &index,
                         const QJsonValue &value);

    // Has to be declared before the two references below. Members are initialised in declaration
    // order, and both references bind to objects inside the rig.
    CSimRig m_rig;
    CSimSession &m_sim = m_rig.m_session;
    CTestStore &m_store = m_rig.m_store;
    // Obtained from the rig in initTestCase() and never deleted by this class. It is null before
    // the controller starts and again once cleanupTestCase() begins.
    CWinPcapController *m_controller = nullptr;
    // Behaviours changed by the current row, set back in cleanup().
    QList<QPair<QByteArray, QString>> m_changedBehaviours;
};

// The order matters: the session must run before the store is filled and the controller started,
// and the store must know the models before the first request, since the model decides what the
// engine lets through.
void TestParamAccessors::initTestCase()
{
    // A skip in initTestCase() skips the test functions of the whole class, so an unprivileged run
    // reports a skip rather than a row of failures.
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    // One local encoding for the whole run, whatever the machine's locale.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    QString error;
    // The error text is filled by the rig and becomes the failure message, so the reason for a
    // failed start shows up in the test output.
    QVERIFY2(m_rig.StartSession(kScenario, 600, &error), qPrintable(error));

    // These are the controller's side of the scenario. A model that differs from the scenario
    // would change which rows are sent and which the engine answers by itself.
    m_store.Add(kPoe8, QStringLiteral("GRV8675-8PoE"));
    // The only entry with a serial. Without it the "default name" row of switchName_data() would
    // have no model-and-serial name to match.
    m_store.Add(kSw24, QStringLiteral("GRV8675-24G"), QString(), QString::fromLatin1(kSerial24));
    m_store.Add(kPoe10, QStringLiteral("GRV5897P-10G"));
    m_store.Add(kKz10, QStringLiteral("GRV9768-10KZ"));
    m_store.Add(kAp, QStringLiteral("VNA867"));
    m_store.Add(kLag, QStringLiteral("GRV7586-24G"));
    m_store.Add(kG7, QStringLiteral("GRV6958-8G"));

    // A null return means the controller did not start. The check that follows stops the whole run
    // here, before any test could use the pointer.
    m_controller = m_rig.StartController<CWinPcapController>(&error, false);
    QVERIFY2(m_controller, qPrintable(error));
    // The adapter watcher opens the capture device on its first pass.
    int32_t probe = 0;
    // Repeats the read until the result is something other than TZN_RET_TRANSFER_SEND, for up to
    // 10 seconds. Any other code ends the wait, as only the ability to send matters here. Requests
    // left in the log by these attempts are dropped by the Clear() in init().
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->GetLedBrightness(&probe, Mac(kPoe8)) != TZN_RET_TRANSFER_SEND, 10000);
}

void TestParamAccessors::cleanupTestCase()
{
    // Dropped before the rig is stopped, so nothing in this class can reach the controller while
    // the rig is being taken down.
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestParamAccessors::init()
{
    // Tests such as ipAddressSetting() and nullArguments() count requests without clearing the log
    // first and rely on this call. A failure here keeps the row from running against old entries.
    QVERIFY(m_sim.Clear());
}

void TestParamAccessors::cleanup()
{
    // Reset for each row, because idleCondition() leaves by an early return when a comparison
    // fails, and a flag left set would make later requests fail with -1.
    m_rig.m_services.m_idle = false;
    // Goes back to "normal" per agent and key, since behaviours are installed per key. Without
    // this a "silent" or "9" from one row would also answer later rows that use the same
    // parameter.
    for (const auto &changed : m_changedBehaviours)
        m_sim.Command(QStringLiteral("behaviour %1 normal %2").arg(CSimSession::MacText(changed.first), changed.second));
    // Emptied before the check below, because QVERIFY2 returns on failure and the next row would
    // otherwise inherit this row's entries.
    m_changedBehaviours.clear();
    const QJsonArray complaints = m_sim.Complaints();
    // A row whose own checks passed still fails here if the simulator has complaints. The JSON
    // text of the complaints becomes the failure message.
    QVERIFY2(complaints.isEmpty(), qPrintable(CSimSession::JsonText(complaints)));
}

// Behaviour and value are independent: a row may give either, both, as with "6+value", or neither,
// in which case nothing is sent to the simulator. The QVERIFY2 calls mark the test as failed but
// return only from this helper, so the calling test body goes on.
void TestParamAccessors::Answer(const QByteArray &agent, const char *key, const QString &index,
                                const QString &valueJson, const QString &behaviour)
{
    if (!behaviour.isEmpty()) {
        // The key is part of the command, so other parameters of the same agent keep their normal
        // replies.
        const QJsonObject answer =
            m_sim.Command(QStringLiteral("behaviour %1 %2 %3").arg(CSimSession::MacText(agent), behaviour, QLatin1String(key)));
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        // Recorded only once the simulator has accepted the command, so cleanup() undoes exactly
        // what was changed.
        m_changedBehaviours.append({agent, QLatin1String(key)});
    }
    if (!valueJson.isEmpty()) {
        // simplified() removes the double space that an empty index leaves: key "led-brightness"
        // with value 2 ends in "led-brightness 2". It also collapses runs of blanks inside the
        // value, so a JSON text with two blanks in a row would not arrive as written.
        const QJsonObject answer = m_sim.Command(
            QStringLiteral("param %1 %2 %3 %4").arg(CSimSession::MacText(agent), QLatin1String(key), index, valueJson).simplified());
        // A refused value must stop the row from looking valid, as the accessor would otherwise be
        // judged against whatever the agent held before.
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
    }
}

// Fetches the log anew on each call and keeps its order, so two calls in one test can differ if a
// request arrives between them.
QList<QJsonObject> TestParamAccessors::Requests()
{
    QList<QJsonObject> out;
    // The log also holds other traffic, so it has to be filtered before a test can say that
    // nothing, or exactly one thing, was sent.
    for (const QJsonValue &entry : m_sim.Log()) {
        const QJsonObject object = entry.toObject();
        // Both fields must match. toInt() gives 0 for a missing "kind", so the subtype is what
        // keeps entries without these fields out.
        if (object.value(QStringLiteral("kind")).toInt() == 0 && object.value(QStringLiteral("subtype")).toInt() == 8)
            out.append(object);
    }
    return out;
}

// Checks the destination, flags, operation, id, index and value of a single logged request. A
// QCOMPARE that fails here marks the test as failed and leaves this helper, not the test that
// called it.
void TestParamAccessors::CheckOneRequest(const QByteArray &agent, int operation, const char *key,
                                         const QJsonArray &index, const QJsonValue &value)
{
    const QList<QJsonObject> requests = Requests();
    // The count comes first because first() must not be called on an empty list. It also catches a
    // needless resend, which would show as 2.
    QCOMPARE(requests.size(), 1);
    const QJsonObject &request = requests.first();
    const QJsonObject body = request.value(QStringLiteral("body")).toObject();
    // The destination proves that the call addressed the row's agent and not another one on the
    // same link.
    QCOMPARE(request.value(QStringLiteral("dst")).toString(), CSimSession::MacText(agent));
    QCOMPARE(body.value(QStringLiteral("flags")).toInt(), 0);
    QCOMPARE(body.value(QStringLiteral("operation")).toInt(), operation);
    QCOMPARE(body.value(QStringLiteral("id")).toInt(), IdOf(key));
    // A missing "index" reads as an empty array, which is what rows without an index expect.
    QCOMPARE(body.value(QStringLiteral("index")).toArray(), index);
    // value() gives an undefined value for a missing key, and undefined is not equal to null. For
    // gets, defaults and executes the log entry therefore has to carry an explicit null value.
    const QJsonValue sent = body.value(QStringLiteral("value"));
    // Texts are logged as an object with a "hex" member. Comparing that member alone ignores any
    // other members the log may add. A number sent in place of octets reads as an empty string
    // here and fails.
    if (value.isObject()) // octets: compare the bytes
        QCOMPARE(sent.toObject().value(QStringLiteral("hex")).toString(),
                 value.toObject().value(QStringLiteral("hex")).toString());
    else
        QCOMPARE(sent, value);
}

// ---- Gets -------------------------------------------------------------------

void TestParamAccessors::gets_data()
{
    // The columns are matched to the streamed values by position and type, so adding or moving one
    // means changing the row lambda below and the QFETCH list in gets() too.
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QString>("key");
    // Installed and expected index are separate columns: a status row installs no value but still
    // expects its index on the wire.
    QTest::addColumn<QString>("simIndex");  // where the agent's value is installed
    QTest::addColumn<QString>("simValue");  // JSON; "" installs none
    QTest::addColumn<QString>("behaviour"); // "" normal
    // Held as a variant because the type differs per accessor. It must contain the accessor's own
    // type for the comparison with "after" to be exact.
    QTest::addColumn<QVariant>("before");   // the caller's output before the call
    QTest::addColumn<int>("result");
    QTest::addColumn<QVariant>("after");
    // False for calls that must end inside the controller. For those rows the index column is not
    // looked at.
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QJsonArray>("index");  // index elements on the wire

    const QJsonArray none;
    // Shortens the table. The parameter order puts the index before "sent" so that "sent" can
    // default to true, while the columns have them the other way round.
    auto row = [&](const char *name, const QByteArray &agent, const char *accessor, int a, int b, const char *key,
                   const QString &simIndex, const QString &simValue, const QString &behaviour, const QVariant &before,
                   int result, const QVariant &after, const QJsonArray &index, bool sent = true) {
        // Streams in column order, with "sent" ahead of "index". Qt Test aborts on a type that
        // does not fit its column.
        QTest::newRow(name) << agent << QString::fromLatin1(accessor) << a << b << QString::fromLatin1(key) << simIndex
                            << simValue << behaviour << before << result << after << sent << index;
    };
    // 77 is not an expected reading in any row, so finding it afterwards proves that the accessor
    // left the output alone.
    const QVariant i7 = QVariant::fromValue<I32>(77);
    // For flag accessors, whose results are 0 or 1 in this table, 9 plays the same part: it can
    // only be left over from before the call.
    const QVariant b9 = QVariant::fromValue<U8>(9);
    // The explicit types in these helpers matter, since the expected variant should hold the same
    // type that Out<T> stores.
    auto I = [](int v) { return QVariant::fromValue<I32>(v); };
    auto B = [](int v) { return QVariant::fromValue<U8>(static_cast<U8>(v)); };
    // Counters need the 64-bit type. An int could not hold the traffic and frame values used
    // below.
    auto L = [](qint64 v) { return QVariant::fromValue<I64>(v); };

    // No index.
    row("led value", kPoe8, "GetLedBrightness", 0, 0, "led-brightness", "", "2", "", i7, 0, I(2), none);
    row("led status 6 gives -1", kPoe8, "GetLedBrightness", 0, 0, "led-brightness", "", "", "6", i7, 0, I(-1), none);
    row("ps mode", kPoe8, "GetPSMode", 0, 0, "energy-saving", "", "1", "", i7, 0, I(1), none);
    row("loop count", kPoe8, "GetLoopdetectCount", 0, 0, "loopdetect-count", "", "300", "", i7, 0, I(300), none);
    row("loop recovery", kPoe8, "GetLoopdetectRecovery_timer", 0, 0, "loopdetect-recovery-timer", "", "86400", "", i7, 0, I(86400), none);
    row("linkdown 2", kPoe8, "GetLoopdetectLinkdown", 0, 0, "loopdetect-linkdown", "", "2", "", i7, 0, I(2), none);
    // A reading outside the accepted choices is dropped without an error: result 0, output still
    // 77. Callers therefore have to initialise the output, because the return code does not show
    // that it was left alone.
    row("linkdown 5 keeps", kPoe8, "GetLoopdetectLinkdown", 0, 0, "loopdetect-linkdown", "", "5", "", i7, 0, I(77), none);
    row("linkdown status 6", kPoe8, "GetLoopdetectLinkdown", 0, 0, "loopdetect-linkdown", "", "", "6", i7, 0, I(-1), none);
    row("mirroring dest", kPoe8, "GetMirroringDest", 0, 0, "mirroring-dest", "", "5", "", i7, 0, I(5), none);
    row("mirroring dest status 6", kPoe8, "GetMirroringDest", 0, 0, "mirroring-dest", "", "", "6", i7, 0, I(0), none);
    // Here the reply carries both status 6 and the value 8. The status wins: the output is 0, as
    // in the row without a value.
    row("mirroring dest status 6 with a value", kPoe8, "GetMirroringDest", 0, 0, "mirroring-dest", "", "8", "6+value", i7,
        0, I(0), none);
    row("mirroring use 1", kPoe8, "GetMirroringUse", 0, 0, "mirroring-use", "", "1", "", b9, 0, B(1), none);
    // Flags are not all read alike. A raw 2 means off for this accessor but on for the multiple
    // VLAN flag in the next row, so the two conversions cannot be merged.
    row("mirroring use 2 is off", kPoe8, "GetMirroringUse", 0, 0, "mirroring-use", "", "2", "", b9, 0, B(0), none);
    row("multiple vlan use 2 is on", kPoe8, "GetMultipleVlanUse", 0, 0, "vlan-multiple-use", "", "2", "", b9, 0, B(1), none);
    row("qos unit", kPoe8, "GetQosSpeedUnit", 0, 0, "qos-speed-unit", "", "2", "", i7, 0, I(2), none);
    row("fan 1", kPoe8, "GetFanStatus", 0, 0, "status-fan", "", "1", "", i7, 0, I(1), none);
    // Only a change of value is made here, not an error: raw 1 stays 1 and raw 2 becomes 0, while
    // status 6 above all others gives -1.
    row("fan 2 is 0", kPoe8, "GetFanStatus", 0, 0, "status-fan", "", "2", "", i7, 0, I(0), none);
    row("fan status 6", kPoe8, "GetFanStatus", 0, 0, "status-fan", "", "", "6", i7, 0, I(-1), none);
    row("temperature", kPoe8, "GetTemperature", 0, 0, "status-poe-temperature", "", "41", "", i7, 0, I(41), none);
    row("temperature status 6", kPoe8, "GetTemperature", 0, 0, "status-poe-temperature", "", "", "6", i7, 0, I(255), none);
    row("lag 3", kLag, "GetLingAggregationType", 0, 0, "lag-type", "", "3", "", i7, 0, I(3), none);
    // Values outside the known types collapse into 4, at both ends: 7 and -2 both give 4, while 3
    // passes through unchanged.
    row("lag 7 is 4", kLag, "GetLingAggregationType", 0, 0, "lag-type", "", "7", "", i7, 0, I(4), none);
    row("lag -2 is 4", kLag, "GetLingAggregationType", 0, 0, "lag-type", "", "-2", "", i7, 0, I(4), none);
    row("lag status 6", kLag, "GetLingAggregationType", 0, 0, "lag-type", "", "", "6", i7, 0, I(-1), none);
    // The index of this parameter starts at zero, and 0 is really sent as an index element. It is
    // not treated as "no index".
    row("ip address", kPoe10, "GetIPAddress", 0, 0, "ap-ip-vlan-address", "index=0", "\"192.168.0.5\"", "",
        QVariant::fromValue(Text("old")), 0, QVariant::fromValue(Text("192.168.0.5")), Ints({0}));
    // The text is handed over as it came. The leading "1 " is not stripped or parsed by the
    // accessor.
    row("ip address index 1", kPoe10, "GetIPAddress", 1, 0, "ap-ip-vlan-address", "index=1", "\"1 dhcp\"", "",
        QVariant::fromValue(Text("old")), 0, QVariant::fromValue(Text("1 dhcp")), Ints({1}));
    // Status 6 replaces the old text with an empty one. Compare the wrong-kind row further down,
    // where "old" stays.
    row("ip address status 6", kPoe10, "GetIPAddress", 0, 0, "ap-ip-vlan-address", "", "", "6",
        QVariant::fromValue(Text("old")), 0, QVariant::fromValue(QString()), Ints({0}));

    // One index.
    row("fan rpm", kPoe8, "GetFanRpm", 2, 0, "status-fan-rpm", "index=2", "3100", "", i7, 0, I(3100), Ints({2}));
    row("fan rpm status 6", kPoe8, "GetFanRpm", 2, 0, "status-fan-rpm", "", "", "6", i7, 0, I(-1), Ints({2}));
    row("airlink enable", kAp, "GetAirlinkEnable", 1, 0, "airlink-enable", "index=1", "1", "", b9, 0, B(1), Ints({1}));
    // Only 1 counts as on for this flag; the raw 3 gives 0. Index 0 is accepted here, unlike port
    // 0 of the port accessors.
    row("airlink enable 3 is off", kAp, "GetAirlinkEnable", 0, 0, "airlink-enable", "index=0", "3", "", b9, 0, B(0), Ints({0}));
    row("airlink bandwidth", kAp, "GetAirlinkBandwidth", 1, 0, "airlink-bandwidth", "index=1", "40", "", i7, 0, I(40), Ints({1}));
    row("vlan id entry", kPoe8, "GetVlanIdEntry", 4, 0, "vlan-id", "index=4", "100", "", i7, 0, I(100), Ints({4}));
    row("vlan id entry status 6", kPoe8, "GetVlanIdEntry", 4, 0, "vlan-id", "", "", "6", i7, 0, I(-1), Ints({4}));
    // VLAN entries start at 1. Entry 0 is refused with 2 before sending and the output keeps 77.
    row("vlan id entry 0 refused", kPoe8, "GetVlanIdEntry", 0, 0, "vlan-id", "", "", "", i7, 2, I(77), none, false);
    row("auto crossover", kPoe8, "GetPortAutoCrossover", 3, 0, "port-auto-crossover", "index=3", "1", "", b9, 0, B(1), Ints({3}));
    // This flag follows the "not zero is on" reading: raw 2 gives 1, in contrast to the mirroring
    // use flag.
    row("flow control 2 is on", kPoe8, "GetPortFlowControl", 3, 0, "port-flow-control", "index=3", "2", "", b9, 0, B(1), Ints({3}));
    row("downshift 0", kPoe8, "GetLinkSpeedDownShift", 3, 0, "port-speed-downshift", "index=3", "0", "", b9, 0, B(0), Ints({3}));
    row("loop detect port", kPoe8, "GetLoopDetect_Port", 4, 0, "loopdetect-port-use", "index=4", "1", "", b9, 0, B(1), Ints({4}));
    row("port action", kPoe8, "GetPortAction", 4, 0, "port-use", "index=4", "1", "", b9, 0, B(1), Ints({4}));
    row("policing use", kPoe8, "GetQosPolicingUse", 4, 0, "qos-policing-use", "index=4", "1", "", b9, 0, B(1), Ints({4}));
    row("shaping use", kPoe8, "GetQosShapingUse", 4, 0, "qos-shaping-use", "index=4", "0", "", b9, 0, B(0), Ints({4}));
    row("blocking data", kPoe8, "GetShutoutDataPacket", 5, 0, "port-blocking-data-packet", "index=5", "1", "", b9, 0, B(1), Ints({5}));
    row("blocking control", kPoe8, "GetShutoutSwitchControlPacket", 5, 0, "port-blocking-control-packet", "index=5", "1", "", b9, 0, B(1), Ints({5}));
    row("dscp class", kPoe8, "GetDscpRemarkingClass", 5, 0, "qos-dscp-remark-class", "index=5", "6", "", i7, 0, I(6), Ints({5}));
    row("dscp type", kPoe8, "GetDscpRemarkingType", 5, 0, "qos-dscp-remark-type", "index=5", "2", "", i7, 0, I(2), Ints({5}));
    row("speed 3", kPoe8, "GetSpeed", 6, 0, "port-speed", "index=6", "3", "", i7, 0, I(3), Ints({6}));
    // Speeds outside the selectable range, here 7 and 0, leave the output at 77 with result 0, the
    // same pattern as the linkdown reading.
    row("speed 7 keeps", kPoe8, "GetSpeed", 6, 0, "port-speed", "index=6", "7", "", i7, 0, I(77), Ints({6}));
    row("speed 0 keeps", kPoe8, "GetSpeed", 6, 0, "port-speed", "index=6", "0", "", i7, 0, I(77), Ints({6}));
    // The accessor turns a raw speed into a position in a list of choices, and that position
    // depends on the unit as well as the value. Raw 10 with unit 1 is choice 4.
    row("policing unit 1 value 10", kPoe8, "GetQosPolicingSpeed", 2, 1, "qos-policing-speed", "index=2", "10", "", i7, 0, I(4), Ints({2}));
    // The same raw 10 has no choice under unit 0, and the accessor reports -2. The call itself
    // still returns 0.
    row("policing unit 0 value 10", kPoe8, "GetQosPolicingSpeed", 2, 0, "qos-policing-speed", "index=2", "10", "", i7, 0, I(-2), Ints({2}));
    row("policing unit 2 value 30", kPoe8, "GetQosPolicingSpeed", 2, 2, "qos-policing-speed", "index=2", "30", "", i7, 0, I(7), Ints({2}));
    // Raw 1 shows the role of the unit most plainly: it is choice 0 under unit 0 and choice 2
    // under unit 1 in the next row.
    row("policing unit 0 value 1", kPoe8, "GetQosPolicingSpeed", 2, 0, "qos-policing-speed", "index=2", "1", "", i7, 0, I(0), Ints({2}));
    row("policing unit 1 value 1", kPoe8, "GetQosPolicingSpeed", 2, 1, "qos-policing-speed", "index=2", "1", "", i7, 0, I(2), Ints({2}));
    // Unit 4 has no choices at all, so even 17, which is choice 8 under unit 3, gives -2.
    row("policing unit 4", kPoe8, "GetQosPolicingSpeed", 2, 4, "qos-policing-speed", "index=2", "17", "", i7, 0, I(-2), Ints({2}));
    row("shaping unit 3 value 17", kPoe8, "GetQosShapingSpeed", 2, 3, "qos-shaping-speed", "index=2", "17", "", i7, 0, I(8), Ints({2}));
    // Raw 5 under unit 2 is choice 5, while the set table sends the same raw 5 for choice 3.
    // Several choices can share one raw value, so a choice cannot be recovered without its unit.
    row("shaping unit 2 value 5", kPoe8, "GetQosShapingSpeed", 2, 2, "qos-shaping-speed", "index=2", "5", "", i7, 0, I(5), Ints({2}));
    // The caller counts ports from zero and the wire counts from one: port 0 is sent as index 1.
    // Raw 3 counts as on.
    row("mirroring rx port 0 is index 1", kPoe8, "GetMirroringSrcRx", 0, 0, "mirroring-src-rx", "index=1", "3", "", b9, 0, B(1), Ints({1}));
    row("mirroring tx off", kPoe8, "GetMirroringSrcTx", 4, 0, "mirroring-src-tx", "index=5", "0", "", b9, 0, B(0), Ints({5}));
    // Status 6 reads as off. The request still carries index 5 for the caller's port 4.
    row("mirroring tx status 6", kPoe8, "GetMirroringSrcTx", 4, 0, "mirroring-src-tx", "", "", "6", b9, 0, B(0), Ints({5}));
    row("poe class", kPoe8, "GetPoeClass", 2, 0, "poe-class", "index=2", "3", "", i7, 0, I(3), Ints({2}));
    row("vlan access", kPoe8, "GetVlanAccess", 2, 0, "vlan-access", "index=2", "7", "", i7, 0, I(7), Ints({2}));
    row("vlan port mode", kPoe8, "GetVlanPortMode", 2, 0, "vlan-port-mode", "index=2", "1", "", i7, 0, I(1), Ints({2}));
    row("combo 2", kKz10, "GetStatusComboPort", 9, 0, "status-combo-port", "index=9", "2", "", i7, 0, I(2), Ints({9}));
    // Readings above the known states collapse into 3, so 5 gives 3.
    row("combo 5 is 3", kKz10, "GetStatusComboPort", 9, 0, "status-combo-port", "index=9", "5", "", i7, 0, I(3), Ints({9}));
    // Port 801 lies just outside the accepted range 1 to 800. The call returns 2, keeps the output
    // and sends nothing.
    row("combo port 801", kKz10, "GetStatusComboPort", 801, 0, "status-combo-port", "", "", "", i7, 2, I(77), none, false);
    row("port speed 0", kPoe8, "GetPortSpeed", 1, 0, "status-port-speed", "index=1", "0", "", i7, 0, I(0), Ints({1}));
    // Raw 1 is translated to 11, while 0 and 5 pass through. Raw 11 also stays 11, so a result of
    // 11 does not tell which raw value the agent sent.
    row("port speed 1", kPoe8, "GetPortSpeed", 1, 0, "status-port-speed", "index=1", "1", "", i7, 0, I(11), Ints({1}));
    row("port speed 5", kPoe8, "GetPortSpeed", 1, 0, "status-port-speed", "index=1", "5", "", i7, 0, I(5), Ints({1}));
    row("port speed 11", kPoe8, "GetPortSpeed", 1, 0, "status-port-speed", "index=1", "11", "", i7, 0, I(11), Ints({1}));
    // 12 lies in a gap between accepted values and 17 lies past the end; both become 11. 16,
    // between them, is passed on unchanged.
    row("port speed 12", kPoe8, "GetPortSpeed", 1, 0, "status-port-speed", "index=1", "12", "", i7, 0, I(11), Ints({1}));
    row("port speed 16", kPoe8, "GetPortSpeed", 1, 0, "status-port-speed", "index=1", "16", "", i7, 0, I(16), Ints({1}));
    row("port speed 17", kPoe8, "GetPortSpeed", 1, 0, "status-port-speed", "index=1", "17", "", i7, 0, I(11), Ints({1}));
    // Status 6 gives 0 here, the same output as a real raw 0, so callers cannot tell the two
    // apart.
    row("port speed status 6", kPoe8, "GetPortSpeed", 1, 0, "status-port-speed", "", "", "6", i7, 0, I(0), Ints({1}));
    row("port speed port 0", kPoe8, "GetPortSpeed", 0, 0, "status-port-speed", "", "", "", i7, 2, I(77), none, false);
    row("port speed port 801", kPoe8, "GetPortSpeed", 801, 0, "status-port-speed", "", "", "", i7, 2, I(77), none, false);
    // The upper limit itself is valid, even though the switch has far fewer ports: the range check
    // does not look at the model's port count.
    row("port speed port 800", kPoe8, "GetPortSpeed", 800, 0, "status-port-speed", "index=800", "4", "", i7, 0, I(4), Ints({800}));
    row("poe status 3", kPoe8, "GetPoeStatus", 2, 0, "status-poe-state", "index=2", "3", "", i7, 0, I(3), Ints({2}));
    row("poe status 15", kPoe8, "GetPoeStatus", 2, 0, "status-poe-state", "index=2", "15", "", i7, 0, I(15), Ints({2}));
    // An unknown state becomes 15. 22 is the first value past the end, since 21 in the next row is
    // still passed on as it is.
    row("poe status 22", kPoe8, "GetPoeStatus", 2, 0, "status-poe-state", "index=2", "22", "", i7, 0, I(15), Ints({2}));
    row("poe status 21", kPoe8, "GetPoeStatus", 2, 0, "status-poe-state", "index=2", "21", "", i7, 0, I(21), Ints({2}));
    row("poe status status 6", kPoe8, "GetPoeStatus", 2, 0, "status-poe-state", "", "", "6", i7, 0, I(-1), Ints({2}));
    row("poe supply", kPoe8, "GetPoeSupplyStatus", 2, 0, "status-poe-supply", "index=2", "154", "", i7, 0, I(154), Ints({2}));
    row("poe supply status 6", kPoe8, "GetPoeSupplyStatus", 2, 0, "status-poe-supply", "", "", "6", i7, 0, I(-1), Ints({2}));
    // The agent reports tenths and the accessor returns the divided value: 125 becomes 12.5.
    row("poe detail", kPoe10, "GetPoeSupplyDetail", 3, 0, "status-poe-supply-detail", "index=3", "125", "",
        QVariant::fromValue(7.0), 0, QVariant::fromValue(12.5), Ints({3}));
    // Unlike the integer accessors, this one also returns -1 for status 6, in addition to writing
    // -1.0. A caller may test either one.
    row("poe detail status 6", kPoe10, "GetPoeSupplyDetail", 3, 0, "status-poe-supply-detail", "", "", "6",
        QVariant::fromValue(7.0), -1, QVariant::fromValue(-1.0), Ints({3}));
    // This model does not serve the parameter: the engine answers status 6 itself.
    row("poe detail unsupported model", kPoe8, "GetPoeSupplyDetail", 3, 0, "status-poe-supply-detail", "", "", "",
        QVariant::fromValue(7.0), -1, QVariant::fromValue(-1.0), none, false);
    row("poe detect class 4", kPoe8, "GetPoeDetectClass", 2, 0, "status-poe-detect-class", "index=2", "4", "", i7, 0, I(4), Ints({2}));
    // Classes past the known ones collapse: 12 gives 10, while 4 passes through.
    row("poe detect class 12", kPoe8, "GetPoeDetectClass", 2, 0, "status-poe-detect-class", "index=2", "12", "", i7, 0, I(10), Ints({2}));
    row("sfp rx 2", kKz10, "GetStatusPortSfpRxPower", 9, 0, "status-port-sfp-rx-power", "index=9", "2", "", i7, 0, I(2), Ints({9}));
    // For this reading the value past the end becomes -1, the same output that status 6 gives in
    // the next row, and not a separate "unknown" code.
    row("sfp rx 3", kKz10, "GetStatusPortSfpRxPower", 9, 0, "status-port-sfp-rx-power", "index=9", "3", "", i7, 0, I(-1), Ints({9}));
    row("sfp rx status 6", kKz10, "GetStatusPortSfpRxPower", 9, 0, "status-port-sfp-rx-power", "", "", "6", i7, 0, I(-1), Ints({9}));
    // Same folding as for the link aggregation type: 9 is out of range and gives 4.
    row("backup 9 is 4", kPoe8, "GetBackupPortStatus", 2, 0, "status-routebackup-port", "index=2", "9", "", i7, 0, I(4), Ints({2}));
    row("loop port 2", kPoe8, "GetLoopdetectPortStatus", 2, 0, "status-loopdetect-port", "index=2", "2", "", i7, 0, I(2), Ints({2}));
    // 1099511627776 is 2 to the power of 40, so the value survives only if the whole path from
    // reply to caller is 64 bits wide.
    row("rx traffic", kPoe8, "GetPortRxTraffic", 2, 0, "status-counter-octet-rx", "index=2", "1099511627776", "",
        L(5), 0, L(1099511627776LL), Ints({2}));
    row("tx traffic", kPoe8, "GetPortTxTraffic", 2, 0, "status-counter-octet-tx", "index=2", "42", "", L(5), 0, L(42), Ints({2}));
    // Reads the same key as GetVlanAccess() but through the other accessor, which validates its
    // own arguments and gives -1 for status 6.
    row("access vlan", kPoe8, "GetPortAccessVlan", 2, 0, "vlan-access", "index=2", "12", "", i7, 0, I(12), Ints({2}));
    row("access vlan status 6", kPoe8, "GetPortAccessVlan", 2, 0, "vlan-access", "", "", "6", i7, 0, I(-1), Ints({2}));
    // This accessor folds 4 into 3. GetVlanPortMode() reads the same key, so a change in one
    // conversion does not carry over to the other by itself.
    row("vlan mode 4 is 3", kPoe8, "GetPortVlanMode", 2, 0, "vlan-port-mode", "index=2", "4", "", i7, 0, I(3), Ints({2}));

    // Two indexes.
    row("vlan trunk", kPoe8, "GetVlanTrunk", 3, 2, "vlan-trunk", "index=3,2", "1", "", i7, 0, I(1), Ints({3, 2}));
    row("multiple vlan", kPoe8, "GetMultipleVlan", 2, 5, "vlan-multiple", "index=2,5", "1", "", i7, 0, I(1), Ints({2, 5}));
    row("frame rx type", kPoe8, "GetFrameCounterRxType", 1, 2, "counter-frame-rx-type", "index=1,2", "4", "", i7, 0, I(4), Ints({1, 2}));
    row("frame tx type", kPoe8, "GetFrameCounterTxType", 1, 3, "counter-frame-tx-type", "index=1,3", "5", "", i7, 0, I(5), Ints({1, 3}));
    // The caller passes only the port; the accessor adds the second index element 1 itself.
    // 4294967301 is 2 to the power of 32 plus 5, so a 32-bit cut would leave just 5.
    row("frame rx counter", kPoe8, "GetStatusCounterFrameRx", 5, 0, "status-counter-frame-rx", "index=5,1",
        "4294967301", "", L(5), 0, L(4294967301LL), Ints({5, 1}));
    row("frame tx counter", kPoe8, "GetStatusCounterFrameTx", 5, 0, "status-counter-frame-tx", "index=5,1", "9", "",
        L(5), 0, L(9), Ints({5, 1}));
    // Port 0 is refused with 2, and the counter keeps the 5 it held before the call.
    row("frame tx counter port 0", kPoe8, "GetStatusCounterFrameTx", 0, 0, "status-counter-frame-tx", "", "", "",
        L(5), 2, L(5), none, false);

    // Get or set.
    row("energy saving get 3", kG7, "EnergySavingRequest", 2, 0, "energy-saving", "", "3", "", i7, 0, I(1), none);
    // With operation 2 the raw mode is reduced to a flag: 3 gives 1 in the row above and 0 gives 0
    // here. GetPSMode() reads the same key as a plain number.
    row("energy saving get 0", kG7, "EnergySavingRequest", 2, 0, "energy-saving", "", "0", "", i7, 0, I(0), none);
    row("energy saving status 6", kG7, "EnergySavingRequest", 2, 0, "energy-saving", "", "", "6", i7, 0, I(-1), none);
    // Only 0, a set, and 2, a get, are accepted. 1 and 3 are used by other accessors on the wire,
    // but this call refuses them with 2.
    row("energy saving operation 1", kG7, "EnergySavingRequest", 1, 0, "energy-saving", "", "", "", i7, 2, I(77), none, false);
    row("energy saving operation 3", kG7, "EnergySavingRequest", 3, 0, "energy-saving", "", "", "", i7, 2, I(77), none, false);

    // Reply statuses and a value of the wrong kind: the output keeps its content.
    row("status 8", kPoe8, "GetLedBrightness", 0, 0, "led-brightness", "", "", "8", i7, 2, I(77), none);
    row("status 9", kPoe8, "GetLedBrightness", 0, 0, "led-brightness", "", "", "9", i7, TZN_RET_TRANSFER_NO_FILE, I(77), none);
    row("status 8 flag", kPoe8, "GetPortFlowControl", 3, 0, "port-flow-control", "", "", "8", b9, 2, B(9), Ints({3}));
    row("status 9 double", kPoe10, "GetPoeSupplyDetail", 3, 0, "status-poe-supply-detail", "", "", "9",
        QVariant::fromValue(7.0), TZN_RET_TRANSFER_NO_FILE, QVariant::fromValue(7.0), Ints({3}));
    // A text where a number is expected gives -1 and leaves the output alone. Since status 6 can
    // also write -1 as a value, the return code and the output must be judged separately.
    row("octets for an integer", kPoe8, "GetQosSpeedUnit", 0, 0, "qos-speed-unit", "", "\"x\"", "", i7, -1, I(77), none);
    // The reverse case: a number for a text accessor also returns -1, and the caller's "old" is
    // kept rather than cleared.
    row("integer for a text", kPoe10, "GetIPAddress", 0, 0, "ap-ip-vlan-address", "index=0", "5", "",
        QVariant::fromValue(Text("old")), -1, QVariant::fromValue(Text("old")), Ints({0}));
    // The agent receives the request but stays silent, so this row lasts until the engine gives
    // up. gets() expects more than one request for it.
    row("no reply", kPoe8, "GetTemperature", 0, 0, "status-poe-temperature", "", "", "silent", i7,
        TZN_RET_TRANSFER_TIMEOUT, I(77), none);
}

void TestParamAccessors::gets()
{
    QFETCH(QByteArray, agent);
    QFETCH(QString, accessor);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QString, key);
    QFETCH(QString, simIndex);
    QFETCH(QString, simValue);
    QFETCH(QString, behaviour);
    QFETCH(QVariant, before);
    QFETCH(int, result);
    QFETCH(QVariant, after);
    QFETCH(bool, sent);
    QFETCH(QJsonArray, index);

    // QMap::value() returns an empty std::function for an unknown name, and calling that throws.
    // The check turns a misspelt row into a readable failure.
    QVERIFY2(Gets().contains(accessor), qPrintable(accessor));
    // Holds the Latin-1 bytes for the whole test, because the pointers passed to Answer() and
    // CheckOneRequest() point into it.
    const QByteArray keyText = key.toLatin1();
    Answer(agent, keyText.constData(), simIndex, simValue, behaviour);
    // Comes after Answer() so that the log holds only what the call below causes. The installed
    // answer has to survive this Clear(), otherwise the row would read something else.
    QVERIFY(m_sim.Clear());

    QVariant out = before;
    // Works on a copy of "before", so the fetched value stays as the table gave it. The result is
    // compared first; a wrong code ends the row before the output is looked at.
    QCOMPARE(Gets().value(accessor)(*m_controller, Mac(agent), a, b, &out), result);
    QCOMPARE(out, after);
    // Nothing may reach the agent if the arguments were refused or the engine answered by itself
    // for an unsupported model.
    if (!sent) {
        QVERIFY(Requests().isEmpty());
        return;
    }
    // Handled apart because CheckOneRequest() insists on a single request, and an unanswered get
    // is sent twice.
    if (behaviour == QLatin1String("silent")) {
        QCOMPARE(Requests().size(), 2); // the table's one resend of a get
        return;
    }
    // EnergySavingRequest() takes the operation as its argument a, so the row itself says what
    // must be on the wire. The other accessors in this table are plain gets, operation 2.
    const int operation = accessor == QLatin1String("EnergySavingRequest") ? a : 2;
    CheckOneRequest(agent, operation, keyText.constData(), index, QJsonValue());
}

// ---- Sets and executes --------------------------------------------------------

void TestParamAccessors::sets_data()
{
    // Same rule as for gets: the order here, in the row lambda and in QFETCH has to agree.
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("v");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<int>("result");
    // One column serves two purposes: a value of 0 or more names the operation expected on the
    // wire, and -1 says that the call must end before sending.
    QTest::addColumn<int>("operation");    // -1: nothing sent
    QTest::addColumn<QJsonArray>("index");
    QTest::addColumn<QJsonValue>("value"); // null for operations 1 and 3

    const QJsonArray none;
    const QJsonValue null;
    // The behaviour comes last here so that the many rows with a normal agent can omit it,
    // although its column sits before the result.
    auto row = [&](const char *name, const QByteArray &agent, const char *accessor, int a, int b, int v,
                   const char *key, int result, int operation, const QJsonArray &index, const QJsonValue &value,
                   const QString &behaviour = QString()) {
        QTest::newRow(name) << agent << QString::fromLatin1(accessor) << a << b << v << QString::fromLatin1(key)
                            << behaviour << result << operation << index << value;
    };

    // A set has two forms on the wire: operation 0 carries the value, and operation 1 carries none
    // and puts the parameter back to its default. The rows below pin which values take which form.
    row("led 1", kPoe8, "SetLedBrightness", 0, 0, 1, "led-brightness", 0, 0, none, 1);
    // A default is sent as operation 1 without a value, not as operation 0 with the default
    // number. Value 2, which is not a plain on or off, takes the same path.
    row("led 0 default", kPoe8, "SetLedBrightness", 0, 0, 0, "led-brightness", 0, 1, none, null);
    row("led 2 default", kPoe8, "SetLedBrightness", 0, 0, 2, "led-brightness", 0, 1, none, null);
    row("ps mode 1", kPoe8, "SetPSMode", 0, 0, 1, "energy-saving", 0, 0, none, 1);
    row("ps mode 0 default", kPoe8, "SetPSMode", 0, 0, 0, "energy-saving", 0, 1, none, null);
    // Accepted counts are 3 to 65535. 2 and 65536 are one step outside, return -1 and send
    // nothing, whereas a null address gives 2.
    row("loop count 2", kPoe8, "SetLoopdetectCount", 0, 0, 2, "loopdetect-count", -1, -1, none, null);
    row("loop count 65536", kPoe8, "SetLoopdetectCount", 0, 0, 65536, "loopdetect-count", -1, -1, none, null);
    // The lower limit is also the default, so 3 passes the range check and then goes out as
    // operation 1.
    row("loop count 3 default", kPoe8, "SetLoopdetectCount", 0, 0, 3, "loopdetect-count", 0, 1, none, null);
    row("loop count 65535", kPoe8, "SetLoopdetectCount", 0, 0, 65535, "loopdetect-count", 0, 0, none, 65535);
    row("recovery 0", kPoe8, "SetLoopdetectRecovery_timer", 0, 0, 0, "loopdetect-recovery-timer", -1, -1, none, null);
    // One past the upper limit 86400, which itself is accepted and sent below. The lower refused
    // value is 0.
    row("recovery 86401", kPoe8, "SetLoopdetectRecovery_timer", 0, 0, 86401, "loopdetect-recovery-timer", -1, -1, none, null);
    row("recovery 3 default", kPoe8, "SetLoopdetectRecovery_timer", 0, 0, 3, "loopdetect-recovery-timer", 0, 1, none, null);
    row("recovery 86400", kPoe8, "SetLoopdetectRecovery_timer", 0, 0, 86400, "loopdetect-recovery-timer", 0, 0, none, 86400);
    // For this parameter the default is 0; other choices such as 2 travel with their value.
    row("linkdown 0 default", kPoe8, "SetLoopdetectLinkdown", 0, 0, 0, "loopdetect-linkdown", 0, 1, none, null);
    row("linkdown 2", kPoe8, "SetLoopdetectLinkdown", 0, 0, 2, "loopdetect-linkdown", 0, 0, none, 2);
    // The default mirroring destination depends on the model: port 24 for the 24-port switch, port
    // 8 for the 8-port one. The next three rows swap ports and agents to show that the same number
    // is a default on one and a plain value on the other.
    row("mirroring dest 24 on 24G", kSw24, "SetMirroringDest", 0, 0, 24, "mirroring-dest", 0, 1, none, null);
    row("mirroring dest 8 on 24G", kSw24, "SetMirroringDest", 0, 0, 8, "mirroring-dest", 0, 0, none, 8);
    row("mirroring dest 24 on 8PoE", kPoe8, "SetMirroringDest", 0, 0, 24, "mirroring-dest", 0, 0, none, 24);
    row("mirroring dest 8 on 8PoE", kPoe8, "SetMirroringDest", 0, 0, 8, "mirroring-dest", 0, 1, none, null);
    row("mirroring use 0 default", kPoe8, "SetMirroringUse", 0, 0, 0, "mirroring-use", 0, 1, none, null);
    row("mirroring use 1", kPoe8, "SetMirroringUse", 0, 0, 1, "mirroring-use", 0, 0, none, 1);
    // Here the default is the highest choice rather than 0, so the test for "default" cannot be
    // shared between parameters.
    row("qos unit 3 default", kPoe8, "SetQosSpeedUnit", 0, 0, 3, "qos-speed-unit", 0, 1, none, null);
    row("qos unit 1", kPoe8, "SetQosSpeedUnit", 0, 0, 1, "qos-speed-unit", 0, 0, none, 1);
    // This flag has no default form: 0 is sent as operation 0 with the value 0, unlike the
    // mirroring use flag above.
    row("multiple vlan use 0", kPoe8, "SetMultipleVlanUse", 0, 0, 0, "vlan-multiple-use", 0, 0, none, 0);
    // The byte has to be widened without sign. 255 must arrive as 255, where a signed char would
    // send -1.
    row("byte flag 255 zero-extended", kPoe8, "SetMultipleVlanUse", 0, 0, 255, "vlan-multiple-use", 0, 0, none, 255);

    // For the crossover, the downshift and the port action, 1 is the default and goes out as
    // operation 1, while flow control and the shaping and policing flags have 0 as theirs.
    row("crossover 1 default", kPoe8, "SetClossStraightAutoCorrect", 3, 0, 1, "port-auto-crossover", 0, 1, Ints({3}), null);
    row("crossover 0", kPoe8, "SetClossStraightAutoCorrect", 3, 0, 0, "port-auto-crossover", 0, 0, Ints({3}), 0);
    row("downshift 1 default", kPoe8, "SetLinkSpeedDownShift", 3, 0, 1, "port-speed-downshift", 0, 1, Ints({3}), null);
    row("loop port 0", kPoe8, "SetLoopDetect_Port", 3, 0, 0, "loopdetect-port-use", 0, 0, Ints({3}), 0);
    row("port action 1 default", kPoe8, "SetPortAction", 4, 0, 1, "port-use", 0, 1, Ints({4}), null);
    row("speed 1 default", kPoe8, "SetSpeed", 4, 0, 1, "port-speed", 0, 1, Ints({4}), null);
    row("speed 5", kPoe8, "SetSpeed", 4, 0, 5, "port-speed", 0, 0, Ints({4}), 5);
    row("flow control 0 default", kPoe8, "SetFlowControl", 4, 0, 0, "port-flow-control", 0, 1, Ints({4}), null);
    row("flow control 1", kPoe8, "SetFlowControl", 4, 0, 1, "port-flow-control", 0, 0, Ints({4}), 1);
    row("policing use 0 default", kPoe8, "SetQosPolicingUse", 4, 0, 0, "qos-policing-use", 0, 1, Ints({4}), null);
    row("shaping use 1", kPoe8, "SetQosShapingUse", 4, 0, 1, "qos-shaping-use", 0, 0, Ints({4}), 1);
    row("blocking data 1", kPoe8, "SetShutoutDataPacket", 5, 0, 1, "port-blocking-data-packet", 0, 0, Ints({5}), 1);
    row("blocking control 0 default", kPoe8, "SetShutoutSwitchControlPacket", 5, 0, 0, "port-blocking-control-packet", 0, 1, Ints({5}), null);
    row("dscp class 0 default", kPoe8, "SetDscpRemarkingClass", 5, 0, 0, "qos-dscp-remark-class", 0, 1, Ints({5}), null);
    row("dscp type 2", kPoe8, "SetDscpRemarkingType", 5, 0, 2, "qos-dscp-remark-type", 0, 0, Ints({5}), 2);
    // The setter counts ports from zero as its get does: port 0 is index 1 and port 2 is index 3.
    row("mirroring rx port 0 on", kPoe8, "SetMirroringSrcRx", 0, 0, 1, "mirroring-src-rx", 0, 0, Ints({1}), 1);
    // Switching a source off is the default form, so no value is sent, only the index.
    row("mirroring tx port 2 off", kPoe8, "SetMirroringSrcTx", 2, 0, 0, "mirroring-src-tx", 0, 1, Ints({3}), null);
    // The inverse of the get: choice 7 sends 30, and the get reads 30 with unit 2 as choice 7. The
    // unit is not an argument here, so the caller has to set the matching unit separately.
    row("policing choice 7", kPoe8, "SetQosPolicingSpeed", 2, 0, 7, "qos-policing-speed", 0, 0, Ints({2}), 30);
    row("policing choice 0", kPoe8, "SetQosPolicingSpeed", 2, 0, 0, "qos-policing-speed", 0, 0, Ints({2}), 1);
    // -2 is what a get reports when no choice fits. Handing it straight back to the setter is
    // refused with -1 and nothing goes out.
    row("policing choice -2", kPoe8, "SetQosPolicingSpeed", 2, 0, -2, "qos-policing-speed", -1, -1, none, null);
    // 9 is one past the last choice; 8 is accepted below and sends 17. The accepted range is
    // therefore 0 to 8.
    row("policing choice 9", kPoe8, "SetQosPolicingSpeed", 2, 0, 9, "qos-policing-speed", -1, -1, none, null);
    row("shaping choice 8", kPoe8, "SetQosShapingSpeed", 2, 0, 8, "qos-shaping-speed", 0, 0, Ints({2}), 17);
    row("shaping choice 3", kPoe8, "SetQosShapingSpeed", 2, 0, 3, "qos-shaping-speed", 0, 0, Ints({2}), 5);
    row("shaping choice -1", kPoe8, "SetQosShapingSpeed", 2, 0, -1, "qos-shaping-speed", -1, -1, none, null);
    // Class 0 is a real value for this setter and not a default: it goes out as operation 0 with
    // value 0.
    row("poe class 0", kPoe8, "SetPoeClass", 2, 0, 0, "poe-class", 0, 0, Ints({2}), 0);
    // With the default flag set, the class argument 4 is ignored and only the index is sent, as
    // operation 1.
    row("poe class supply default", kPoe8, "SetPoeClassSupply", 2, 1, 4, "poe-class", 0, 1, Ints({2}), null);
    row("poe class supply 3", kPoe8, "SetPoeClassSupply", 2, 0, 3, "poe-class", 0, 0, Ints({2}), 3);
    // This setter reports status 6 as -1, while SetSpeed() below counts the same status as done.
    // The request itself has been sent in both cases.
    row("poe class supply status 6", kPoe8, "SetPoeClassSupply", 2, 0, 3, "poe-class", -1, 0, Ints({2}), 3, "6");
    // It also checks the port and refuses 0 with 2, before anything is sent.
    row("poe class supply port 0", kPoe8, "SetPoeClassSupply", 0, 0, 3, "poe-class", 2, -1, none, null);
    row("vlan access", kPoe8, "SetVlanAccess", 3, 0, 100, "vlan-access", 0, 0, Ints({3}), 100);
    row("vlan port mode", kPoe8, "SetVlanPortMode", 3, 0, 2, "vlan-port-mode", 0, 0, Ints({3}), 2);
    // The value stands between port and entry in the accessor's own signature, so the row guards
    // against mixing up the three numbers: index [3,2], value 1.
    row("vlan trunk", kPoe8, "SetVlanTrunk", 3, 2, 1, "vlan-trunk", 0, 0, Ints({3, 2}), 1);
    row("vlan id entry", kPoe8, "SetVlanIdEntry", 4, 0, 100, "vlan-id", 0, 0, Ints({4}), 100);
    row("multiple vlan", kPoe8, "SetMultipleVlan", 2, 3, 1, "vlan-multiple", 0, 0, Ints({2, 3}), 1);
    row("frame rx type", kPoe8, "SetFrameCounterRxType", 1, 2, 5, "counter-frame-rx-type", 0, 0, Ints({1, 2}), 5);
    // No range check is made on the type: -3 passes through with its sign.
    row("frame tx type negative", kPoe8, "SetFrameCounterTxType", 1, 2, -3, "counter-frame-tx-type", 0, 0, Ints({1, 2}), -3);

    row("set status 8", kPoe8, "SetSpeed", 4, 0, 5, "port-speed", 2, 0, Ints({4}), 5, "8");
    row("set status 9", kPoe8, "SetSpeed", 4, 0, 5, "port-speed", TZN_RET_TRANSFER_NO_FILE, 0, Ints({4}), 5, "9");
    // The setter returns 0 although the agent answered with status 6, so a 0 from a set does not
    // prove that the value took effect.
    row("set status 6 counts as done", kPoe8, "SetSpeed", 4, 0, 5, "port-speed", 0, 0, Ints({4}), 5, "6");
    // This model does not serve the set: the engine refuses it without sending.
    row("set unsupported model", kKz10, "SetVlanAccess", 3, 0, 100, "vlan-access", 0, -1, none, null);

    // Executes use operation 3 and have neither an index nor a value, apart from the two PoE
    // calls, which name a port.
    row("restart", kPoe8, "ReqRestart", 0, 0, 0, "restart", 0, 3, none, null);
    row("clear counter", kPoe8, "ClearCounter", 0, 0, 0, "clear-counter", 0, 3, none, null);
    row("cold start", kG7, "ColdStart", 0, 0, 0, "cold-start", 0, 3, none, null);
    row("start poe", kPoe10, "StartPoeSupply", 2, 0, 0, "start-poe-supply", 0, 3, Ints({2}), null);
    // The upper limit 800 is accepted; 801 in the next row returns 2 and sends nothing.
    row("stop poe", kPoe10, "StopPoeSupply", 800, 0, 0, "stop-poe-supply", 0, 3, Ints({800}), null);
    row("stop poe port 801", kPoe10, "StopPoeSupply", 801, 0, 0, "stop-poe-supply", 2, -1, none, null);
    row("start poe port 0", kPoe10, "StartPoeSupply", 0, 0, 0, "start-poe-supply", 2, -1, none, null);
    // Executes on a port report status 6 as -1, in contrast to the plain sets.
    row("start poe status 6", kPoe10, "StartPoeSupply", 2, 0, 0, "start-poe-supply", -1, 3, Ints({2}), null, "6");
    // The unsupported model also gives -1 here, where an unsupported set above returned 0. Nothing
    // is sent in either case.
    row("stop poe unsupported model", kPoe8, "StopPoeSupply", 2, 0, 0, "stop-poe-supply", -1, -1, none, null);
    row("restart status 9", kPoe8, "ReqRestart", 0, 0, 0, "restart", TZN_RET_TRANSFER_NO_FILE, 3, none, null, "9");
}

void TestParamAccessors::sets()
{
    QFETCH(QByteArray, agent);
    QFETCH(QString, accessor);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, v);
    QFETCH(QString, key);
    QFETCH(QString, behaviour);
    QFETCH(int, result);
    QFETCH(int, operation);
    QFETCH(QJsonArray, index);
    QFETCH(QJsonValue, value);

    // Guards against calling the empty function that QMap::value() returns for a name that is not
    // in the map.
    QVERIFY2(Sets().contains(accessor), qPrintable(accessor));
    const QByteArray keyText = key.toLatin1();
    // Sets install no value, so this only changes the agent's behaviour and does nothing in rows
    // with an empty one.
    Answer(agent, keyText.constData(), QString(), QString(), behaviour);
    QVERIFY(m_sim.Clear());

    QCOMPARE(Sets().value(accessor)(*m_controller, Mac(agent), a, b, v), result);
    // A negative operation ends the row here; the key, index and value columns are then only for
    // the reader.
    if (operation < 0) {
        QVERIFY(Requests().isEmpty());
        return;
    }
    CheckOneRequest(agent, operation, keyText.constData(), index, value);
}

void TestParamAccessors::energySavingSet()
{
    int32_t value = 1;
    // The value to set goes in through the pointer. The log was emptied by init(), so the one
    // request found next belongs to this call.
    QCOMPARE(m_controller->EnergySavingRequest(Mac(kG7), 0, &value), 0);
    CheckOneRequest(kG7, 0, "energy-saving", QJsonArray(), 1);

    // A device that does not answer: the engine's code, the value kept.
    Answer(kG7, "energy-saving", QString(), QString(), QStringLiteral("silent"));
    // Removes the first half's request from the log, so that the count at the end covers only the
    // unanswered set.
    QVERIFY(m_sim.Clear());
    // Set again because the first call was free to write to it. The later comparison then really
    // shows that the timeout left the value alone.
    value = 1;
    // The cast gives both sides of QCOMPARE the same type, as the macro does not convert between
    // them.
    QCOMPARE(m_controller->EnergySavingRequest(Mac(kG7), 0, &value), static_cast<int>(TZN_RET_TRANSFER_TIMEOUT));
    QCOMPARE(value, 1);
    // The parameter table allows a set of this key no resend.
    QCOMPARE(Requests().size(), 1);
}

// ---- Switch name ----------------------------------------------------------------

void TestParamAccessors::switchName_data()
{
    // There is no key or index column because the system name has a single instance without an
    // index.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("operation"); // -1: nothing sent

    // Gives "GRV8675-24G_S24A0001": model, underscore and serial as stored for kSw24. That name
    // goes out as operation 1, a return to the default, and not as text.
    QTest::newRow("default name") << QStringLiteral("GRV8675-24G_") + QLatin1String(kSerial24) << 0 << 1;
    // An empty name counts as a request for the default as well, so it cannot be used to store an
    // empty text.
    QTest::newRow("empty") << QString() << 0 << 1;
    QTest::newRow("plain") << QStringLiteral("rack-7 core") << 0 << 0;
    // The comparison with the default needs the whole string: the model name alone, without
    // underscore and serial, is sent as ordinary text.
    QTest::newRow("model name only") << QStringLiteral("GRV8675-24G") << 0 << 0;
    // Six characters of three bytes each, 18 bytes in UTF-8.
    QTest::newRow("non-ASCII") << QString::fromUtf8("スイッチ一号") << 0 << 0;
    // At most what a read of the name returns whole: 64 bytes of UTF-8.
    QTest::newRow("64 bytes") << QString(64, QLatin1Char('n')) << 0 << 0;
    // The first length past the limit. The call returns -1 and no shortened name is sent.
    QTest::newRow("65 bytes") << QString(65, QLatin1Char('n')) << -1 << -1;
    QTest::newRow("72 bytes") << QString(72, QLatin1Char('n')) << -1 << -1;
    // 21 characters of 3 bytes are 63 bytes; a 22nd would end inside the limit's
    // last character: refused whole, never cut.
    QTest::newRow("63 bytes of 21 characters") << QString::fromUtf8("ス").repeated(21) << 0 << 0;
    // 22 times 3 is 66 bytes. Only 22 characters are involved, so a limit counted in characters
    // would let this through.
    QTest::newRow("66 bytes of 22 characters") << QString::fromUtf8("ス").repeated(22) << -1 << -1;
    // 62 plus 3 is 65 bytes in 63 characters, which again fails only if bytes are counted.
    QTest::newRow("62 ASCII bytes and one 3-byte character")
        << QString(62, QLatin1Char('n')) + QString::fromUtf8("ス") << -1 << -1;
}

void TestParamAccessors::switchName()
{
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(int, operation);

    // A desktop whose local encoding is not UTF-8 (Shift-JIS takes two bytes
    // where UTF-8 takes three) must not change what the device is sent.
    QTextCodec *const localCodec = QTextCodec::codecForLocale();
    // Can be null if Qt was built without this codec, so it is checked before the process-wide
    // codec is replaced.
    QTextCodec *const shiftJis = QTextCodec::codecForName("Shift-JIS");
    QVERIFY(shiftJis);
    QTextCodec::setCodecForLocale(shiftJis);
    const int got = m_controller->ChangeSwitchName(name, Mac(kSw24));
    // Put back before the first QCOMPARE, because a failed comparison returns at once and would
    // leave Shift-JIS in force for later tests.
    QTextCodec::setCodecForLocale(localCodec);
    QCOMPARE(got, result);
    if (operation < 0) {
        QVERIFY(Requests().isEmpty());
        return;
    }
    // UTF-8 whatever the locale of the process.
    const QByteArray encoded = name.toUtf8();
    // For the default form the expected value is null, so rows with operation 1 also prove that
    // the name text itself was not sent.
    const QJsonValue value = operation == 0 ? QJsonValue(QJsonObject{{"hex", QString::fromLatin1(encoded.toHex())}})
                                            : QJsonValue();
    CheckOneRequest(kSw24, operation, "system-name", QJsonArray(), value);
    if (operation == 0) {
        // The octet length is the byte count of the encoding, without terminator.
        const QList<QJsonObject> requests = Requests();
        // The log gives two hex digits per byte, so half the digit count is the octet length: 36
        // digits for the 18 bytes of the non-ASCII row.
        const QString hex = requests.first()
                                .value(QStringLiteral("body")).toObject()
                                .value(QStringLiteral("value")).toObject()
                                .value(QStringLiteral("hex")).toString();
        QCOMPARE(hex.size() / 2, encoded.size());
    }
}

// ---- IP address setting ----------------------------------------------------------

void TestParamAccessors::ipAddressSetting_data()
{
    // The index and the DHCP flag are separate columns, and both index 0 and index 1 are used, so
    // the index cannot be fixed in the accessor.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("dhcp");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("octets"); // empty: nothing sent

    QTest::newRow("dhcp") << QString() << QString() << 0 << 1 << 0 << QByteArray("dhcp");
    // With the flag set, neither text is validated: "x" and "y" would be refused in the static
    // case, yet the call returns 0.
    QTest::newRow("dhcp ignores the address") << QStringLiteral("x") << QStringLiteral("y") << 1 << 1 << 0
                                              << QByteArray("dhcp");
    QTest::newRow("static /24") << QStringLiteral("192.168.0.10") << QStringLiteral("255.255.255.0") << 0 << 0 << 0
                                << QByteArray("192.168.0.10/24");
    QTest::newRow("normalised") << QStringLiteral("010.001.000.009") << QStringLiteral("255.255.240.0") << 1 << 0
                                << 0 << QByteArray("10.1.0.9/20");
    // A netmask whose ones are not contiguous has no prefix length, so it is refused with 2.
    QTest::newRow("netmask with a hole") << QStringLiteral("192.168.0.10") << QStringLiteral("255.0.255.0") << 0 << 0
                                         << 2 << QByteArray();
    QTest::newRow("address out of range") << QStringLiteral("192.168.0.256") << QStringLiteral("255.255.255.0") << 0
                                          << 0 << 2 << QByteArray();
    // The whole string has to be an address. A valid beginning followed by other characters is
    // refused and nothing is sent.
    QTest::newRow("address with a command") << QStringLiteral("192.168.0.1;reboot") << QStringLiteral("255.255.255.0")
                                            << 0 << 0 << 2 << QByteArray();
}

void TestParamAccessors::ipAddressSetting()
{
    QFETCH(QString, address);
    QFETCH(QString, netmask);
    QFETCH(int, index);
    QFETCH(int, dhcp);
    QFETCH(int, result);
    QFETCH(QByteArray, octets);

    QCOMPARE(m_controller->SetIPAddressSetting(Mac(kPoe10), address, netmask, index, static_cast<uint8_t>(dhcp)),
             result);
    // Empty expected octets mark a refused row, since an accepted call sends at least "dhcp" or an
    // address.
    if (octets.isEmpty()) {
        QVERIFY(Requests().isEmpty());
        return;
    }
    // The text is compared byte by byte as hex, so a terminator sent along by mistake would show
    // up as an extra 00.
    CheckOneRequest(kPoe10, 0, "ap-ip-vlan-address", Ints({index}),
                    QJsonObject{{"hex", QString::fromLatin1(octets.toHex())}});
}

// ---- Text buffers ----------------------------------------------------------------

void TestParamAccessors::textBuffers_data()
{
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("reply"); // empty: status 6
    // The length told to the accessor. The test allocates more than that to see whether it is
    // respected.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("text");  // what the buffer holds before its terminator

    // One octet longer than fits into a 65-byte buffer together with its terminator, so it
    // separates truncation from overflow.
    const QByteArray full(65, 'R');
    QTest::newRow("revision") << QStringLiteral("GetFirmwareRevision") << QStringLiteral("firmware-revision") << QByteArray("Rev.3.01.02") << 65 << 0
                              << QByteArray("Rev.3.01.02");
    // The last byte is kept for the terminator: 65 octets into 65 bytes leave 64 characters.
    // Truncation still returns 0.
    QTest::newRow("revision 65 octets into 65") << QStringLiteral("GetFirmwareRevision") << QStringLiteral("firmware-revision") << full << 65 << 0
                                                << full.left(64);
    QTest::newRow("revision 65 octets into 100") << QStringLiteral("GetFirmwareRevision") << QStringLiteral("firmware-revision") << full << 100 << 0
                                                 << full;
    // Buffers below 65 bytes are refused with 2, even though the one-character reply would fit.
    QTest::newRow("revision buffer 64") << QStringLiteral("GetFirmwareRevision") << QStringLiteral("firmware-revision") << QByteArray("x") << 64 << 2
                                        << QByteArray();
    QTest::newRow("serial") << QStringLiteral("GetSerialNumber") << QStringLiteral("serial-number") << QByteArray("S0001") << 65 << 0
                            << QByteArray("S0001");
    QTest::newRow("serial 65 octets") << QStringLiteral("GetSerialNumber") << QStringLiteral("serial-number") << full << 65 << 0 << full.left(64);
    // Status 6 gives an empty text and result 0, so the buffer is all zeros and not left as it
    // was.
    QTest::newRow("serial status 6") << QStringLiteral("GetSerialNumber") << QStringLiteral("serial-number") << QByteArray() << 65 << 0
                                     << QByteArray();
    QTest::newRow("serial buffer 0") << QStringLiteral("GetSerialNumber") << QStringLiteral("serial-number") << QByteArray("x") << 0 << 2
                                     << QByteArray();
    QTest::newRow("system name") << QStringLiteral("GetSystemName") << QStringLiteral("system-name") << QByteArray("core") << 80 << 0
                                 << QByteArray("core");
    QTest::newRow("system name 65 octets") << QStringLiteral("GetSystemName") << QStringLiteral("system-name") << full << 65 << 0 << full.left(64);
}

void TestParamAccessors::textBuffers()
{
    QFETCH(QString, accessor);
    QFETCH(QString, key);
    QFETCH(QByteArray, reply);
    QFETCH(int, length);
    QFETCH(int, result);
    QFETCH(QByteArray, text);

    const QByteArray keyText = key.toLatin1();
    // An empty reply column cannot install an empty text; it stands for an agent that answers with
    // status 6.
    if (reply.isEmpty())
        Answer(kPoe8, keyText.constData(), QString(), QString(), QStringLiteral("6"));
    else
        Answer(kPoe8, keyText.constData(), QString(),
               QStringLiteral("{\"hex\": \"%1\"}").arg(QString::fromLatin1(reply.toHex())), QString());
    QVERIFY(m_sim.Clear());

    // The buffer sits inside a larger block whose tail must stay untouched.
    constexpr int kGuard = 16;
    // Filled with a byte that is neither zero nor part of any reply, so both written and cleared
    // bytes can be told from untouched ones. The 16 extra bytes hold the pattern even when the
    // length is 0.
    QByteArray block(length + kGuard, '\xA5');
    // data() gives writable memory inside the block. The block must not be resized while the
    // accessor uses this pointer.
    char *buffer = block.data();
    int ret = 0;
    if (accessor == QLatin1String("GetFirmwareRevision"))
        ret = m_controller->GetFirmwareRevision(Mac(kPoe8), buffer, length, 0);
    else if (accessor == QLatin1String("GetSerialNumber"))
        ret = m_controller->GetSerialNumber(Mac(kPoe8), buffer, length);
    else
        ret = m_controller->GetSystemName(Mac(kPoe8), buffer, length);
    QCOMPARE(ret, result);
    // Checked before the split on the result, so refused calls are held to the same bound as
    // successful ones.
    QCOMPARE(block.mid(length), QByteArray(kGuard, '\xA5'));
    if (result != 0) {
        // A refused call may not even clear the buffer: the whole block, including the part the
        // caller offered, still has the pattern.
        QCOMPARE(block, QByteArray(length + kGuard, '\xA5'));
        QVERIFY(Requests().isEmpty());
        return;
    }
    // Cleared over the whole length, the text, and always a terminator.
    QCOMPARE(block.left(text.size()), text);
    // For a text of 64 in a length of 65 this is exactly one zero byte, the terminator. For
    // shorter texts it shows that the rest was cleared too.
    QCOMPARE(block.mid(text.size(), length - text.size()), QByteArray(length - text.size(), '\0'));
    CheckOneRequest(kPoe8, 2, keyText.constData(), QJsonArray(), QJsonValue());
}

void TestParamAccessors::systemMacAddress()
{
    const QByteArray address = QByteArray::fromHex("00a0de112233");
    // The value is given as a "mac" object instead of a number or hex text, so the agent answers
    // with an address type.
    Answer(kPoe8, "system-macaddress", QString(), QStringLiteral("{\"mac\": \"00:a0:de:11:22:33\"}"), QString());
    QVERIFY(m_sim.Clear());

    // Five usable bytes are one too few for an address; the other eight are the guard.
    QByteArray block(5 + 8, '\xA5');
    // Too short a buffer is refused with 2. The checks that follow show that no partial address
    // was written and no request was sent.
    QCOMPARE(m_controller->GetSystemMacAddress(Mac(kPoe8), block.data(), 5), 2);
    QCOMPARE(block, QByteArray(13, '\xA5'));
    QVERIFY(Requests().isEmpty());

    // A six-byte buffer takes the whole address; nothing is written beyond it.
    block = QByteArray(6 + 8, '\xA5');
    QCOMPARE(m_controller->GetSystemMacAddress(Mac(kPoe8), block.data(), 6), 0);
    QCOMPARE(block.left(6), address);
    QCOMPARE(block.mid(6), QByteArray(8, '\xA5'));

    block = QByteArray(8 + 8, '\xA5');
    QCOMPARE(m_controller->GetSystemMacAddress(Mac(kPoe8), block.data(), 8), 0);
    // In a longer buffer the two bytes after the address are set to zero, while the guard behind
    // the announced length keeps its pattern.
    QCOMPARE(block.left(8), address + QByteArray(2, '\0'));
    QCOMPARE(block.mid(8), QByteArray(8, '\xA5'));
}

// ---- Arguments refused before anything is sent ------------------------------------

void TestParamAccessors::nullArguments()
{
    // Each call has one bad argument and otherwise usable ones, so a 2 can only come from that
    // argument. No answers are installed, because no call may get as far as the agent.
    CWinPcapController &c = *m_controller;
    const uint8_t *mac = Mac(kPoe8);
    int32_t i32 = 0;
    uint8_t u8 = 0;
    int64_t i64 = 0;
    double d = 0;
    QString text;
    char buffer[80];

    QCOMPARE(c.GetLedBrightness(nullptr, mac), 2);
    QCOMPARE(c.GetLedBrightness(&i32, nullptr), 2);
    QCOMPARE(c.GetMirroringUse(nullptr, mac), 2);
    QCOMPARE(c.GetFanStatus(mac, nullptr), 2);
    QCOMPARE(c.GetIPAddress(mac, nullptr, 0), 2);
    QCOMPARE(c.GetIPAddress(nullptr, &text, 0), 2);
    QCOMPARE(c.GetMirroringSrcRx(nullptr, &u8, mac), 2);
    QCOMPARE(c.GetPoeSupplyDetail(mac, 1, nullptr), 2);
    QCOMPARE(c.GetPoeSupplyDetail(nullptr, 1, &d), 2);
    QCOMPARE(c.GetPortRxTraffic(mac, 1, nullptr), 2);
    // Not a null but a port one past the limit of 800, refused with the same code 2.
    QCOMPARE(c.GetStatusCounterFrameRx(mac, 801, &i64), 2);
    QCOMPARE(c.GetVlanTrunk(1, nullptr, 1, mac), 2);
    QCOMPARE(c.GetFirmwareRevision(mac, nullptr, 80, 0), 2);
    QCOMPARE(c.GetFirmwareRevision(nullptr, buffer, 80, 0), 2);
    QCOMPARE(c.GetSystemMacAddress(mac, nullptr, 80), 2);
    QCOMPARE(c.EnergySavingRequest(mac, 2, nullptr), 2);
    QCOMPARE(c.EnergySavingRequest(nullptr, 2, &i32), 2);
    QCOMPARE(c.SetSpeed(5, 1, nullptr), 2);
    // The count 10 is within range, so the 2 comes from the missing address. A bad count would
    // have given -1.
    QCOMPARE(c.SetLoopdetectCount(10, nullptr), 2);
    QCOMPARE(c.SetQosPolicingSpeed(1, 1, nullptr), 2);
    QCOMPARE(c.ChangeSwitchName(QStringLiteral("x"), nullptr), 2);
    // With the DHCP flag set the empty texts are no reason to refuse, which leaves the null
    // address as the cause.
    QCOMPARE(c.SetIPAddressSetting(nullptr, QString(), QString(), 0, 1), 2);
    QCOMPARE(c.ReqRestart(nullptr), 2);
    QCOMPARE(c.StartPoeSupply(nullptr, 1), 2);
    // The zero-based port is sent as port plus one, and INT_MAX plus one overflows an int. The
    // accessor has to refuse the port before it adds.
    QCOMPARE(c.SetMirroringSrcTx(INT_MAX, 1, mac), 2);
    // One check covers all the calls above, because the log has not been cleared since init().
    QVERIFY(Requests().isEmpty());
}

// ---- SetFactoryLedMode ----------------------------------------------------------------

// While the main window holds its worker threads idle, only a firmware-revision
// read that is allowed during idle reaches the switch; every other request is
// refused with -1 before anything is sent.
void TestParamAccessors::idleCondition_data()
{
    // The flag applies to the firmware revision only; GetSerialNumber() has no such argument, so
    // its rows carry a 0 that is not used.
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<int>("allowedDuringIdle");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("requests");

    // Both conditions are needed: this is the firmware revision and the caller passes 1. The next
    // row drops the flag and is refused.
    QTest::newRow("revision allowed during idle") << QStringLiteral("GetFirmwareRevision") << 1 << true << 0 << 1;
    QTest::newRow("revision without the flag") << QStringLiteral("GetFirmwareRevision") << 0 << true << -1 << 0;
    QTest::newRow("another parameter") << QStringLiteral("GetSerialNumber") << 0 << true << -1 << 0;
    // The control row: the same call that gave -1 succeeds once the idle flag is off, so the
    // refusal above came from the flag.
    QTest::newRow("another parameter, not idle") << QStringLiteral("GetSerialNumber") << 0 << false << 0 << 1;
}

void TestParamAccessors::idleCondition()
{
    QFETCH(QString, accessor);
    QFETCH(int, allowedDuringIdle);
    QFETCH(bool, idle);
    QFETCH(int, result);
    QFETCH(int, requests);

    // The controller asks the rig's services for this flag. cleanup() sets it back to false after
    // each row.
    m_rig.m_services.m_idle = idle;
    char buffer[80] = {};
    // No answer is installed here; the row only looks at the return code and the number of
    // requests, not at the text.
    const int ret = accessor == QLatin1String("GetFirmwareRevision")
                        ? m_controller->GetFirmwareRevision(Mac(kPoe8), buffer, int(sizeof buffer),
                                                            static_cast<uint8_t>(allowedDuringIdle))
                        : m_controller->GetSerialNumber(Mac(kPoe8), buffer, int(sizeof buffer));
    QCOMPARE(ret, result);
    // Needed besides the result, as a -1 could also come from a reply. A count of 0 shows that the
    // request was held back.
    QCOMPARE(Requests().size(), requests);
}

void TestParamAccessors::factoryLedMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("withBuffer");
    QTest::addColumn<int>("result");
    // The accepted modes run from 0 to 4. Both ends are tested, and 5 in a later row is the first
    // one refused with 2.
    QTest::newRow("mode 0") << 0 << true << 0;
    QTest::newRow("mode 4") << 4 << true << 0;
    QTest::newRow("mode 5") << 5 << true << 2;
    // Mode 1 is valid, so the 2 comes from the null buffer alone.
    QTest::newRow("no buffer") << 1 << false << 2;
}

void TestParamAccessors::factoryLedMode()
{
    QFETCH(int, mode);
    QFETCH(bool, withBuffer);
    QFETCH(int, result);
    const uint8_t buffer[4] = {0, 0, 0, 0};
    // The buffer content is constant, because only the mode and the presence of the buffer decide
    // the result in these rows.
    QCOMPARE(m_controller->SetFactoryLedMode(mode, withBuffer ? buffer : nullptr), result);
    // Holds for accepted modes too: a result of 0 does not mean that a parameter request went out.
    // Requests() filters by kind and subtype, so it says nothing about other traffic.
    QVERIFY(Requests().isEmpty());
}

// The .moc include below is needed because the class with Q_OBJECT is defined in this .cpp file
// and not in a header. Without it the class's meta-object code would be missing at link time.
TZN_TEST_GUILESS_MAIN(TestParamAccessors)
#include "tst_param_accessors.moc"
