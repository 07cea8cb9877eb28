// The switch settings window live, against simulated switches on a private
// veth link (tests/sim/settings_scenario.py: a GRV8675-24G, a GRV8675-8PoE
// and a GRV6958P-8G). The window is opened as the main window opens it; its
// refresh thread reads the switch through the controller; what the switch
// was asked is the simulator's request log, and what the window holds is
// compared with values read straight from the scenario's JSON.

#include "grv8675_data_update_thread.h"
#include "grv8675_setting_display.h"
#include "grv8675_setting_thread.h"
#include "network_controller.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "sim_rig.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

const QByteArray k24 = QByteArray::fromHex("025300000024");   // GRV8675-24G
const QByteArray kPoe = QByteArray::fromHex("025300000008");  // GRV8675-8PoE
const QByteArray k58 = QByteArray::fromHex("025300000058");   // GRV6958P-8G
constexpr int kVlans = 4;

const char *AgentOf(const QByteArray &mac)
{
    return mac == k24 ? "sw24" : mac == kPoe ? "swpoe" : "sw58";
}

// The QoS speed choices 0..8 and the choices of each speed unit.
const int kQosSpeeds[9] = {1, 4, 1, 5, 10, 5, 10, 30, 17};
const int kUnitFirst[4] = {0, 2, 5, 8};
const int kUnitLast[4] = {1, 4, 7, 8};

int ChoiceOf(int unit, int speed)
{
    for (int c = kUnitFirst[unit]; c <= kUnitLast[unit]; ++c) {
        if (kQosSpeeds[c] == speed)
            return c;
    }
    return -1;
}

QList<vlanData> Registered()
{
    return {vlanData{1, 1, QStringLiteral("default"), 0}, vlanData{2, 101, QStringLiteral("v101"), 0},
            vlanData{3, 102, QStringLiteral("v102"), 0}, vlanData{4, 103, QStringLiteral("v103"), 0}};
}

QString IndexText(const QJsonValue &index)
{
    if (!index.isArray())
        return index.isDouble() ? QString::number(index.toInt()) : QString();
    QStringList parts;
    for (const QJsonValue &v : index.toArray())
        parts << QString::number(v.toInt());
    return parts.join(QLatin1Char(','));
}

// The scenario's values by agent, key and index text.
class CScenario
{
public:
    bool Load(const QByteArray &json)
    {
        m_doc = QJsonDocument::fromJson(json);
        for (const QJsonValue &a : m_doc.object().value("agents").toArray()) {
            const QJsonObject agent = a.toObject();
            const QString name = agent.value("name").toString();
            for (const QJsonValue &p : agent.value("params").toArray()) {
                const QJsonObject e = p.toObject();
                m_values.insert(name + QLatin1Char('/') + e.value("key").toString() + QLatin1Char('/')
                                    + IndexText(e.value("index")),
                                e.value("value").toInt());
            }
            for (const QJsonValue &x : agent.value("ext").toArray()) {
                const QJsonObject e = x.toObject();
                m_ext.insert(name + QLatin1Char('/') + e.value("key").toString(),
                             e.contains("elements") ? e.value("elements").toArray()
                                                    : e.value("parts").toArray().at(0).toArray());
            }
        }
        return !m_values.isEmpty();
    }
    int V(const char *agent, const char *key, const QString &index = QString()) const
    {
        const QString k = QStringLiteral("%1/%2/%3").arg(QLatin1String(agent), QLatin1String(key), index);
        if (!m_values.contains(k))
            qWarning("scenario lacks %s", qPrintable(k));
        return m_values.value(k, -99);
    }
    int V(const char *agent, const char *key, int a, int b = -1) const
    {
        return V(agent, key, b < 0 ? QString::number(a) : QStringLiteral("%1,%2").arg(a).arg(b));
    }
    QJsonArray Ext(const char *agent, const char *key) const
    {
        return m_ext.value(QStringLiteral("%1/%2").arg(QLatin1String(agent), QLatin1String(key)));
    }

private:
    QJsonDocument m_doc;
    QHash<QString, int> m_values;
    QHash<QString, QJsonArray> m_ext;
};

int Flag(int v)
{
    return v != 0 ? 1 : 0;
}

int Dscp(int type, int dscpClass)
{
    if (type == 0)
        return 0;
    if (type == 1 && dscpClass >= 1 && dscpClass <= 4)
        return 5 - dscpClass;
    return -2;
}

int Source(int rx, int tx)
{
    return rx == 0 && tx == 1 ? 1 : rx == 1 && tx == 0 ? 2 : rx == 1 && tx == 1 ? 3 : 0;
}

// What the window holds after a complete pass over a GRV8675 switch, from
// the unread state.
void Expected8675(const CScenario &sc, const char *a, int ports, int counters, nowData_Switch *sw, nowData_Port *pd)
{
    ClearSwitchData(sw);
    ClearPortData(pd);
    sw->vlanList = Registered();
    sw->loopDetectCount = sc.V(a, "loopdetect-count");
    sw->loopDetectAction = sc.V(a, "loopdetect-linkdown");
    sw->loopDetectRecoveryTime = sc.V(a, "loopdetect-recovery-timer");
    sw->mirroringUse = Flag(sc.V(a, "mirroring-use"));
    sw->mirroringDestPort = sc.V(a, "mirroring-dest");
    const int unit = sc.V(a, "qos-speed-unit");
    for (int p = 1; p <= ports; ++p) {
        const int i = p - 1;
        sw->mirroringSource[i] = Source(Flag(sc.V(a, "mirroring-src-rx", p)), Flag(sc.V(a, "mirroring-src-tx", p)));
        pd->portUse[i] = Flag(sc.V(a, "port-use", p));
        pd->autoCrossover[i] = Flag(sc.V(a, "port-auto-crossover", p));
        pd->speed[i] = sc.V(a, "port-speed", p);
        pd->speedDownshift[i] = Flag(sc.V(a, "port-speed-downshift", p));
        pd->flowControl[i] = Flag(sc.V(a, "port-flow-control", p));
        pd->loopDetect[i] = Flag(sc.V(a, "loopdetect-port-use", p));
        pd->blockKaldoFrames[i] = Flag(sc.V(a, "port-blocking-control-packet", p));
        pd->blockOtherFrames[i] = Flag(sc.V(a, "port-blocking-data-packet", p));
        pd->dscpRemarking[i] = Dscp(sc.V(a, "qos-dscp-remark-type", p), sc.V(a, "qos-dscp-remark-class", p));
        pd->txShaping[i] = sc.V(a, "qos-shaping-use", p) == 0 ? 0 : ChoiceOf(unit, sc.V(a, "qos-shaping-speed", p)) + 1;
        pd->rxPolicing[i] =
            sc.V(a, "qos-policing-use", p) == 0 ? 0 : ChoiceOf(unit, sc.V(a, "qos-policing-speed", p)) + 1;
        StPortVlanEntry &e = pd->vlan[i];
        e.mode = sc.V(a, "vlan-port-mode", p);
        const int entry = sc.V(a, "vlan-access", p);
        for (const vlanData &v : Registered()) {
            if (v.entryNumber == entry && v.vlanId == sc.V(a, "vlan-id", entry))
                e.access = v;
        }
        e.vlanList = Registered().mid(1);
        for (vlanData &v : e.vlanList)
            v.flag = sc.V(a, "vlan-trunk", p, v.entryNumber);
        for (int g = 1; g <= ports; ++g)
            pd->multipleVlan[i][g - 1] = sc.V(a, "vlan-multiple", p, g);
        for (int k = 1; k <= counters; ++k) {
            pd->txCounterType[i][k - 1] = sc.V(a, "counter-frame-tx-type", p, k);
            pd->rxCounterType[i][k - 1] = sc.V(a, "counter-frame-rx-type", p, k);
        }
        // A model without PoE answers "not supported", which reads as 0.
        pd->poeClass[i] = ports == 24 ? 0 : sc.V(a, "poe-class", p);
    }
    // The port lists of the ports the pass does not reach are rebuilt from
    // the registered list all the same (flags 0).
    for (int p = ports + 1; p <= kSettingMaxPorts; ++p) {
        pd->vlan[p - 1].vlanList = Registered().mid(1);
        for (vlanData &v : pd->vlan[p - 1].vlanList)
            v.flag = 0;
    }
}

void Expected6958(const CScenario &sc, const char *a, int ports, nowData_Switch *sw, nowData_Port *pd)
{
    ClearSwitchData(sw);
    ClearPortData(pd);
    sw->vlanList = Registered();
    sw->ledMode = sc.V(a, "led-brightness");
    sw->eee = sc.V(a, "energy-saving");
    sw->flowControl = sc.Ext(a, "flow-control-system-use").at(1).toInt();
    sw->loopDetect = sc.Ext(a, "loopdetect-system-use").at(1).toInt();
    sw->qos = sc.Ext(a, "qos-system-use").at(1).toInt();
    sw->igmpSnooping = sc.Ext(a, "igmp-snooping-system-use").at(1).toInt();
    const QJsonArray m = sc.Ext(a, "mirroring-all");
    StMirroringAll all;
    all.use = m.at(1).toInt();
    int k = 2;
    for (int g = 0; g < all.use; ++g) {
        StMirroringGroup group;
        group.snifferPort = m.at(k++).toInt();
        group.portCount = m.at(k++).toInt();
        for (int n = 0; n < group.portCount; ++n, k += 2)
            group.ports.append({m.at(k).toInt(), m.at(k + 1).toInt()});
        all.groups.append(group);
    }
    sw->SetMirroringAll(all);
    for (int p = 1; p <= ports; ++p) {
        const int i = p - 1;
        pd->portUse[i] = Flag(sc.V(a, "port-use", p));
        pd->autoCrossover[i] = Flag(sc.V(a, "port-auto-crossover", p));
        pd->speed[i] = sc.V(a, "port-speed", p);
        pd->blockKaldoFrames[i] = Flag(sc.V(a, "port-blocking-control-packet", p));
        pd->poeSupply[i] = sc.V(a, "status-poe-state", p) == 0 ? 1 : 0;
    }
    // The bulk VLAN answer: port, mode, access VLAN, 0, count, VLAN IDs.
    const QJsonArray e = sc.Ext(a, "vlan-port-vlan-all");
    for (int x = 0; x + 5 <= e.size();) {
        const int port = e.at(x).toInt();
        const int mode = e.at(x + 1).toInt();
        StPortVlanEntry &entry = pd->vlan[port - 1];
        entry.mode = mode;
        entry.access.vlanId = e.at(x + 2).toInt();
        const int count = e.at(x + 4).toInt();
        entry.vlanList.clear();
        for (int n = 0; n < count; ++n) {
            const int id = e.at(x + 5 + n).toInt();
            QString name = QStringLiteral("-");
            bool known = false;
            for (const vlanData &r : sw->vlanList) {
                if (r.vlanId == id)
                    name = r.name, known = true;
            }
            const vlanData v{0, id, name, (mode == 1 && id == entry.access.vlanId) ? 0 : 1};
            entry.vlanList.append(v);
            if (!known)
                sw->vlanList.append(vlanData{0, id, QStringLiteral("-"), v.flag});
        }
        SortVlanList(&sw->vlanList);
        x += 5 + count;
    }
}

// Field by field, so that a failure names the field.
QStringList Differences(const nowData_Switch &a, const nowData_Switch &b, const nowData_Port &pa,
                        const nowData_Port &pb)
{
    QStringList out;
    auto cmp = [&out](const QString &name, int x, int y) {
        if (x != y)
            out << QStringLiteral("%1: %2 != %3").arg(name).arg(x).arg(y);
    };
    cmp("loopDetectCount", a.loopDetectCount, b.loopDetectCount);
    cmp("loopDetectAction", a.loopDetectAction, b.loopDetectAction);
    cmp("loopDetectRecoveryTime", a.loopDetectRecoveryTime, b.loopDetectRecoveryTime);
    cmp("mirroringUse", a.mirroringUse, b.mirroringUse);
    cmp("mirroringDestPort", a.mirroringDestPort, b.mirroringDestPort);
    cmp("ledMode", a.ledMode, b.ledMode);
    cmp("eee", a.eee, b.eee);
    cmp("flowControl", a.flowControl, b.flowControl);
    cmp("loopDetect", a.loopDetect, b.loopDetect);
    cmp("qos", a.qos, b.qos);
    cmp("igmpSnooping", a.igmpSnooping, b.igmpSnooping);
    if (!(a.MirroringAll() == b.MirroringAll()))
        out << QStringLiteral("mirroringAll");
    auto vlans = [](const QList<vlanData> &l) {
        QStringList t;
        for (const vlanData &v : l)
            t << QStringLiteral("%1:%2:%3:%4").arg(v.entryNumber).arg(v.vlanId).arg(v.name).arg(v.flag);
        return t.join(QLatin1Char(' '));
    };
    if (vlans(a.vlanList) != vlans(b.vlanList))
        out << QStringLiteral("switch vlanList: %1 != %2").arg(vlans(a.vlanList), vlans(b.vlanList));
    for (int i = 0; i < kSettingMaxPorts; ++i) {
        const QString p = QStringLiteral("port %1 ").arg(i + 1);
        cmp(p + "mirroringSource", a.mirroringSource[i], b.mirroringSource[i]);
        cmp(p + "portUse", pa.portUse[i], pb.portUse[i]);
        cmp(p + "autoCrossover", pa.autoCrossover[i], pb.autoCrossover[i]);
        cmp(p + "speed", pa.speed[i], pb.speed[i]);
        cmp(p + "speedDownshift", pa.speedDownshift[i], pb.speedDownshift[i]);
        cmp(p + "flowControl", pa.flowControl[i], pb.flowControl[i]);
        cmp(p + "loopDetect", pa.loopDetect[i], pb.loopDetect[i]);
        cmp(p + "blockKaldoFrames", pa.blockKaldoFrames[i], pb.blockKaldoFrames[i]);
        cmp(p + "blockOtherFrames", pa.blockOtherFrames[i], pb.blockOtherFrames[i]);
        cmp(p + "dscpRemarking", pa.dscpRemarking[i], pb.dscpRemarking[i]);
        cmp(p + "txShaping", pa.txShaping[i], pb.txShaping[i]);
        cmp(p + "rxPolicing", pa.rxPolicing[i], pb.rxPolicing[i]);
        cmp(p + "poeClass", pa.poeClass[i], pb.poeClass[i]);
        cmp(p + "poeSupply", pa.poeSupply[i], pb.poeSupply[i]);
        cmp(p + "vlan mode", pa.vlan[i].mode, pb.vlan[i].mode);
        cmp(p + "access entry", pa.vlan[i].access.entryNumber, pb.vlan[i].access.entryNumber);
        cmp(p + "access id", pa.vlan[i].access.vlanId, pb.vlan[i].access.vlanId);
        if (vlans(pa.vlan[i].vlanList) != vlans(pb.vlan[i].vlanList))
            out << p + QStringLiteral("vlanList: %1 != %2").arg(vlans(pa.vlan[i].vlanList), vlans(pb.vlan[i].vlanList));
        for (int g = 0; g < kSettingMultipleVlanGroups; ++g)
            cmp(p + QStringLiteral("multipleVlan %1").arg(g + 1), pa.multipleVlan[i][g], pb.multipleVlan[i][g]);
        for (int k = 0; k < kSettingCounterSlots; ++k) {
            cmp(p + QStringLiteral("tx counter %1").arg(k + 1), pa.txCounterType[i][k], pb.txCounterType[i][k]);
            cmp(p + QStringLiteral("rx counter %1").arg(k + 1), pa.rxCounterType[i][k], pb.rxCounterType[i][k]);
        }
    }
    return out;
}

// The reads of a GRV8675 pass, in order, as "key[index]".
QStringList Order8675(int ports, int counters, bool poe)
{
    QStringList o;
    o << "loopdetect-count[]" << "loopdetect-linkdown[]" << "loopdetect-recovery-timer[]" << "mirroring-use[]"
      << "mirroring-dest[]";
    for (int p = 1; p <= ports; ++p)
        o << QStringLiteral("mirroring-src-rx[%1]").arg(p) << QStringLiteral("mirroring-src-tx[%1]").arg(p);
    for (int p = 1; p <= ports; ++p) {
        for (const char *key : {"port-use", "port-auto-crossover", "port-speed", "port-speed-downshift",
                                "port-flow-control", "loopdetect-port-use", "port-blocking-control-packet",
                                "port-blocking-data-packet", "qos-dscp-remark-class", "qos-dscp-remark-type"})
            o << QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(p);
        o << "qos-speed-unit[]";
        for (const char *key : {"qos-shaping-use", "qos-shaping-speed", "qos-policing-use", "qos-policing-speed",
                                "vlan-port-mode", "vlan-access"})
            o << QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(p);
        o << QStringLiteral("vlan-id[*]");   // the access entry's, whatever it is
        for (int e = 2; e <= kVlans; ++e)
            o << QStringLiteral("vlan-trunk[%1,%2]").arg(p).arg(e) << QStringLiteral("vlan-id[%1]").arg(e);
        for (int g = 1; g <= ports; ++g)
            o << QStringLiteral("vlan-multiple[%1,%2]").arg(p).arg(g);
        for (int k = 1; k <= counters; ++k)
            o << QStringLiteral("counter-frame-tx-type[%1,%2]").arg(p).arg(k)
              << QStringLiteral("counter-frame-rx-type[%1,%2]").arg(p).arg(k);
        // The request engine does not send what the model lacks.
        if (poe)
            o << QStringLiteral("poe-class[%1]").arg(p);
    }
    return o;
}

QStringList Order6958(int ports)
{
    QStringList o;
    o << "led-brightness[]" << "energy-saving[]" << "flow-control-system-use" << "loopdetect-system-use"
      << "mirroring-all" << "qos-system-use" << "igmp-snooping-system-use";
    for (int p = 1; p <= ports; ++p) {
        for (const char *key : {"port-use", "port-auto-crossover", "port-speed", "port-blocking-control-packet"})
            o << QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(p);
        if (p <= 2)
            o << "vlan-port-vlan-all";
        o << QStringLiteral("status-poe-state[%1]").arg(p);
    }
    return o;
}

QPushButton *CellButton(QTableWidget *table, int row, int column)
{
    QWidget *cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QPushButton *>() : nullptr;
}

} // namespace

class TestSettingsRefresh : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void freeVlanNumbers_data();
    void freeVlanNumbers();
    void passOfAGrv8675_data();
    void passOfAGrv8675();
    void passOfAGrv6958();
    void shapingCodes_data();
    void shapingCodes();
    void silentItem_data();
    void silentItem();
    void slowSwitchKeepsTheWindowResponsive();
    void reopenForAnotherSwitch();
    void sectionsButtonsAndRows();

private:
    // Opens the window afresh for mac (after another switch, so the records
    // start unread) and waits for its pass to end.
    bool OpenAndRead(const QByteArray &mac, int timeoutMs = 60000);
    CGRV8675DataUpdateThread *Refresh() const;
    QStringList Reads(const QByteArray &mac);
    QTableWidget *Table(bool switchTable) const
    {
        return m_display->findChild<QTableWidget *>(switchTable ? "tableWidget_switch" : "tableWidget_port");
    }
    void ShowPort(int port);
    // With TZN_SCREENSHOT_DIR set, the window's picture goes there (to look at).
    void Screenshot(const QString &name);

    bool m_simReady = false;
    CSimRig m_rig;
    CSimSession &m_session = m_rig.m_session;
    CNetworkController *m_controller = nullptr;
    CScenario m_scenario;
    CGRV8675SettingDisplay *m_display = nullptr;
};

void TestSettingsRefresh::initTestCase()
{
    RegisterSettingMetaTypes();
    if (!CSimSession::Available())
        return;
    QProcess gen;
    gen.start(QStringLiteral("python3"),
              {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/sim/settings_scenario.py"),
               QStringLiteral("--vlans"), QString::number(kVlans)});
    QVERIFY(gen.waitForFinished(120000));
    QCOMPARE(gen.exitCode(), 0);
    const QByteArray json = gen.readAllStandardOutput();
    QVERIFY(m_scenario.Load(json));
    QString error;
    QVERIFY2(m_rig.StartSession(json, 900, &error), qPrintable(error));
    m_rig.m_store.Add(k24, QStringLiteral("GRV8675-24G"));
    m_rig.m_store.Add(kPoe, QStringLiteral("GRV8675-8PoE"));
    m_rig.m_store.Add(k58, QStringLiteral("GRV6958P-8G"));
    m_controller = m_rig.StartController<CNetworkController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
    // The controller keeps its real time-outs: a loaded machine may answer
    // late, and a read that timed out would be shown as failed.
    m_simReady = true;
}

void TestSettingsRefresh::cleanupTestCase()
{
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestSettingsRefresh::init()
{
    m_display = new CGRV8675SettingDisplay(nullptr);
    if (!m_simReady)
        return;
    m_rig.m_services.SetVlanIdList(Registered());
    QVERIFY(m_session.Clear());
}

void TestSettingsRefresh::cleanup()
{
    // Deleting the window stops and joins whatever of it still runs.
    delete m_display;
    m_display = nullptr;
    if (!m_simReady)
        return;
    for (const char *agent : {"sw24", "swpoe", "sw58"})
        QVERIFY(m_session.Command(QStringLiteral("delay %1 0").arg(QLatin1String(agent))).value("ok").toBool());
}

CGRV8675DataUpdateThread *TestSettingsRefresh::Refresh() const
{
    // The one of the current opening: the others have been stopped.
    for (CGRV8675DataUpdateThread *t : m_display->findChildren<CGRV8675DataUpdateThread *>()) {
        if (!t->isFinished() && t->isRunning() && !t->IsPassComplete())
            return t;
    }
    const auto all = m_display->findChildren<CGRV8675DataUpdateThread *>();
    return all.isEmpty() ? nullptr : all.last();
}

bool TestSettingsRefresh::OpenAndRead(const QByteArray &mac, int timeoutMs)
{
    // Another switch first: the records start unread.
    m_display->OpenSwitch(mac == k58 ? k24 : k58);
    m_display->close();
    m_display->OpenSwitch(mac);
    m_display->show();
    CGRV8675DataUpdateThread *thread = nullptr;
    for (CGRV8675DataUpdateThread *t : m_display->findChildren<CGRV8675DataUpdateThread *>())
        thread = t;   // the newest is the last child
    if (!thread)
        return false;
    return QTest::qWaitFor([thread] { return thread->IsPassComplete(); }, int(timeoutMs * TimingSlack()));
}

QStringList TestSettingsRefresh::Reads(const QByteArray &mac)
{
    QStringList reads;
    for (const QJsonValue &v : m_session.Log(QString::fromLatin1(AgentOf(mac)))) {
        const QJsonObject e = v.toObject();
        const QString key = e.value("key").toString();
        if (key.isEmpty() || e.value("operation").toInt() != 2)
            continue;
        if (e.contains("part"))
            reads << key;
        else
            reads << QStringLiteral("%1[%2]").arg(key, IndexText(e.value("index")));
    }
    return reads;
}

void TestSettingsRefresh::ShowPort(int port)
{
    m_display->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    m_display->findChild<QListWidget *>("listwidget_port")->setCurrentRow(port - 1);
}

void TestSettingsRefresh::Screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("TZN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    m_display->resize(900, 700);
    QTest::qWait(250);   // two redraw ticks
    m_display->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// ---- Free VLAN numbers -----------------------------------------------------------

void TestSettingsRefresh::freeVlanNumbers_data()
{
    QTest::addColumn<QList<int>>("entries");
    QTest::addColumn<int>("freeEntry");
    QTest::newRow("1, 2, 4 give 3") << QList<int>{1, 2, 4} << 3;
    QTest::newRow("only the default: 2") << QList<int>{1} << 2;
    QList<int> all;
    for (int e = 1; e <= 256; ++e)
        all << e;
    QTest::newRow("all used: none, never the default's 1") << all << 0;
    QList<int> upTo255;
    for (int e = 1; e <= 255; ++e)
        upTo255 << e;
    QTest::newRow("256 is beyond the registrable range") << upTo255 << 0;
}

void TestSettingsRefresh::freeVlanNumbers()
{
    QFETCH(QList<int>, entries);
    QFETCH(int, freeEntry);
    QList<vlanData> list;
    for (int e : entries)
        list << vlanData{e, e, QString(), 0};
    QCOMPARE(CGRV8675SettingDisplay::GetFreeVlanEntryNumber(list), freeEntry);
    if (!m_simReady)
        return;   // the registered list comes through the rig's services
    // The free VLAN ID of the shown switch: 133 only while 133 is free.
    QList<vlanData> ids{vlanData{1, 1, QString(), 0}};
    for (int id = 101; id <= 132; ++id)
        ids << vlanData{id - 99, id, QString(), 0};
    m_rig.m_services.SetVlanIdList(ids);
    m_display->ReadVlanSettingFile();
    QCOMPARE(m_display->GetFreeVlanId(), 133);
    m_rig.m_services.SetVlanIdList(ids + QList<vlanData>{vlanData{35, 133, QString(), 0}});
    m_display->ReadVlanSettingFile();
    QCOMPARE(m_display->GetFreeVlanId(), 0);
}

// ---- A complete pass -------------------------------------------------------------

void TestSettingsRefresh::passOfAGrv8675_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("counters");
    QTest::newRow("GRV8675-24G") << k24 << 24 << 5;
    QTest::newRow("GRV8675-8PoE") << kPoe << 8 << 3;
}

void TestSettingsRefresh::passOfAGrv8675()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, mac);
    QFETCH(int, ports);
    QFETCH(int, counters);
    QVERIFY(OpenAndRead(mac));
    nowData_Switch sw;
    nowData_Port pd;
    m_display->CopyRecords(&sw, &pd);
    nowData_Switch esw;
    nowData_Port epd;
    Expected8675(m_scenario, AgentOf(mac), ports, counters, &esw, &epd);
    const QStringList diff = Differences(sw, esw, pd, epd);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.mid(0, 20).join(QLatin1Char('\n'))));

    // The reads in the pass's order and argument forms; the access entry's
    // VLAN ID read names the entry the port's access read answered.
    QStringList reads = Reads(mac);
    QStringList want = Order8675(ports, counters, mac == kPoe);
    int p = 0;
    for (int k = 0; k < want.size(); ++k) {
        if (want.at(k) == QLatin1String("vlan-access[1]") || want.at(k).startsWith(QLatin1String("vlan-access[")))
            ++p;
        if (want.at(k) == QLatin1String("vlan-id[*]"))
            want[k] = QStringLiteral("vlan-id[%1]").arg(m_scenario.V(AgentOf(mac), "vlan-access", p));
    }
    const int tail = reads.size() - want.size();
    QVERIFY2(tail >= 0, qPrintable(QStringLiteral("%1 reads, %2 expected").arg(reads.size()).arg(want.size())));
    // Whatever the opening before made (the other switch) is not this agent's.
    QCOMPARE(reads.mid(tail), want);
    const QString model = QString::fromLatin1(QTest::currentDataTag());
    m_display->onButtonPortMirroringOpenClose();
    Screenshot(model + QStringLiteral("-switch"));
    ShowPort(3);
    m_display->onButtonTagVlanOpenClose();
    Screenshot(model + QStringLiteral("-port"));
}

void TestSettingsRefresh::passOfAGrv6958()
{
    REQUIRE_SIM();
    QVERIFY(OpenAndRead(k58));
    nowData_Switch sw;
    nowData_Port pd;
    m_display->CopyRecords(&sw, &pd);
    nowData_Switch esw;
    nowData_Port epd;
    Expected6958(m_scenario, "sw58", 8, &esw, &epd);
    const QStringList diff = Differences(sw, esw, pd, epd);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.mid(0, 20).join(QLatin1Char('\n'))));
    QStringList reads = Reads(k58);
    const QStringList want = Order6958(8);
    QVERIFY(reads.size() >= want.size());
    QCOMPARE(reads.mid(reads.size() - want.size()), want);
    // The bulk answer's VLANs not registered are named "-" in the switch list.
    QVERIFY(!sw.vlanList.isEmpty());

    // The port tab shows a trunk port's member VLANs.
    ShowPort(1);
    const vlanData firstMember = [&] {
        for (const vlanData &v : pd.vlan[0].vlanList) {
            if (v.flag == 1)
                return v;
        }
        return vlanData{};
    }();
    QCOMPARE(pd.vlan[0].mode, 1);
    QTRY_VERIFY_WITH_TIMEOUT(Table(false)->item(PORT_ITEM_TRUNK_VLAN, 2)->text().contains(QString::number(firstMember.vlanId)),
                             5000 * TimingSlack());
    m_display->onButtonTagVlanOpenClose();
    Screenshot(QStringLiteral("GRV6958P-8G-port"));
    m_display->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(0);
    Screenshot(QStringLiteral("GRV6958P-8G-switch"));
}

// ---- QoS rates -------------------------------------------------------------------

void TestSettingsRefresh::shapingCodes_data()
{
    QTest::addColumn<int>("unit");
    for (int unit = 0; unit <= 3; ++unit)
        QTest::newRow(qPrintable(QStringLiteral("unit %1").arg(unit))) << unit;
}

void TestSettingsRefresh::shapingCodes()
{
    REQUIRE_SIM();
    QFETCH(int, unit);
    // Ports 1..8 of the GRV8675-8PoE run through the unit's choices; port 4
    // has shaping off and port 5 policing off, port 8 answers a speed that
    // belongs to no choice of the unit.
    auto param = [this](const QString &line) { return m_session.Command(QStringLiteral("param swpoe ") + line).value("ok").toBool(); };
    QVERIFY(param(QStringLiteral("qos-speed-unit %1").arg(unit)));
    QMap<int, int> wantShaping;
    QMap<int, int> wantPolicing;
    const int choices = kUnitLast[unit] - kUnitFirst[unit] + 1;
    for (int p = 1; p <= 8; ++p) {
        const int choice = kUnitFirst[unit] + p % choices;
        const int speed = p == 8 ? 999 : kQosSpeeds[choice];
        QVERIFY(param(QStringLiteral("qos-shaping-use index=%1 %2").arg(p).arg(p == 4 ? 0 : 1)));
        QVERIFY(param(QStringLiteral("qos-policing-use index=%1 %2").arg(p).arg(p == 5 ? 0 : 1)));
        QVERIFY(param(QStringLiteral("qos-shaping-speed index=%1 %2").arg(p).arg(speed)));
        QVERIFY(param(QStringLiteral("qos-policing-speed index=%1 %2").arg(p).arg(speed)));
        wantShaping[p] = p == 4 ? 0 : p == 8 ? -2 : choice + 1;
        wantPolicing[p] = p == 5 ? 0 : p == 8 ? -2 : choice + 1;
    }
    const bool read = OpenAndRead(kPoe);
    // Back to the scenario's values for the other tests.
    QVERIFY(param(QStringLiteral("qos-speed-unit %1").arg(m_scenario.V("swpoe", "qos-speed-unit"))));
    for (int p = 1; p <= 8; ++p) {
        for (const char *key : {"qos-shaping-use", "qos-policing-use", "qos-shaping-speed", "qos-policing-speed"})
            QVERIFY(param(QStringLiteral("%1 index=%2 %3").arg(QLatin1String(key)).arg(p).arg(m_scenario.V("swpoe", key, p))));
    }
    QVERIFY(read);
    nowData_Port pd;
    m_display->CopyRecords(nullptr, &pd);
    for (int p = 1; p <= 8; ++p) {
        QVERIFY2(pd.txShaping[p - 1] == wantShaping[p],
                 qPrintable(QStringLiteral("port %1 shaping %2, expected %3").arg(p).arg(pd.txShaping[p - 1]).arg(wantShaping[p])));
        QVERIFY2(pd.rxPolicing[p - 1] == wantPolicing[p],
                 qPrintable(QStringLiteral("port %1 policing %2, expected %3").arg(p).arg(pd.rxPolicing[p - 1]).arg(wantPolicing[p])));
    }
}

// ---- A read that fails -----------------------------------------------------------

void TestSettingsRefresh::silentItem_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row");     // the port row that shows the failure
    QTest::newRow("vlan-access") << kPoe << "vlan-access" << int(PORT_ITEM_ACCESS_VLAN);
    QTest::newRow("vlan-trunk") << kPoe << "vlan-trunk" << int(PORT_ITEM_TRUNK_VLAN);
    QTest::newRow("qos-shaping-speed") << kPoe << "qos-shaping-speed" << int(PORT_ITEM_TX_SHAPING);
    QTest::newRow("status-poe-state") << k58 << "status-poe-state" << int(PORT_ITEM_POE_SUPPLY);
}

void TestSettingsRefresh::silentItem()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, mac);
    QFETCH(QString, key);
    QFETCH(int, row);
    nowData_Switch esw;
    nowData_Port epd;
    if (mac == k58)
        Expected6958(m_scenario, "sw58", 8, &esw, &epd);
    else
        Expected8675(m_scenario, "swpoe", 8, 3, &esw, &epd);
    // Port 1's item only (its first trunk VLAN's membership for the trunk):
    // the same read of port 2 must still be answered, and the real time-outs
    // stay short enough in total.
    const bool trunk = key == QLatin1String("vlan-trunk");
    QVERIFY(!trunk || !epd.vlan[0].vlanList.isEmpty());
    const QString index = trunk ? QStringLiteral("1,%1").arg(epd.vlan[0].vlanList.at(0).entryNumber) : QStringLiteral("1");
    const QString agent = QString::fromLatin1(AgentOf(mac));
    const QString silence = QStringLiteral("behaviour %1 %3 %2 index=").arg(agent, key) + index;
    QVERIFY(m_session.Command(silence.arg(QStringLiteral("silent"))).value("ok").toBool());
    const bool read = OpenAndRead(mac, 120000);
    QVERIFY(m_session.Command(silence.arg(QStringLiteral("normal"))).value("ok").toBool());
    QVERIFY(read);

    nowData_Switch sw;
    nowData_Port pd;
    m_display->CopyRecords(&sw, &pd);
    // Only the silent item's own field fails.
    if (key == QLatin1String("vlan-access"))
        epd.vlan[0].access = vlanData{-2, -2, QString(), 0};
    else if (trunk)
        epd.vlan[0].vlanList[0].flag = -2;
    else if (key == QLatin1String("qos-shaping-speed"))
        epd.txShaping[0] = -2;
    else
        epd.poeSupply[0] = -2;
    const QStringList diff = Differences(sw, esw, pd, epd);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.mid(0, 20).join(QLatin1Char('\n'))));

    // The row says so (port 1 is a PoE supply port of the GRV6958P-8G).
    ShowPort(1);
    if (row == PORT_ITEM_TRUNK_VLAN || row == PORT_ITEM_TX_SHAPING)
        m_display->onButtonTagVlanOpenClose();
    const QString failed = CGRV8675SettingCommon().getOtherStringTable(SETTING_TEXT_READ_FAILED);
    QTRY_VERIFY_WITH_TIMEOUT(Table(false)->item(row, 2)->text().contains(failed), 5000 * TimingSlack());
}

// ---- A slow switch ---------------------------------------------------------------

void TestSettingsRefresh::slowSwitchKeepsTheWindowResponsive()
{
    REQUIRE_SIM();
    QVERIFY(m_session.Command(QStringLiteral("delay sw24 500")).value("ok").toBool());
    m_display->OpenSwitch(k24);
    m_display->show();
    CGRV8675DataUpdateThread *thread = m_display->findChildren<CGRV8675DataUpdateThread *>().last();
    // Two reads come in on each tab while the window's event loop runs.
    const int readsBefore = thread->ReadCount();
    QTRY_VERIFY_WITH_TIMEOUT(thread->ReadCount() >= readsBefore + 2, 30000 * TimingSlack());
    ShowPort(3);
    const int readsOnPortTab = thread->ReadCount();
    QTRY_VERIFY_WITH_TIMEOUT(thread->ReadCount() >= readsOnPortTab + 2, 30000 * TimingSlack());
    QVERIFY(!thread->IsPassComplete());

    // Now the switch holds its answers far beyond the read's own time-out:
    // the next request stays unanswered at the switch until the controller
    // gives it up. Once the switch has it, the window's redraw, which takes
    // the records' lock, runs to its end on this thread again and again
    // while the read still waits: a read that held the lock, or ran on this
    // thread, would end (and be counted) before each redraw could finish.
    // The redraws only need the controller's own time-out for their turn.
    QVERIFY(m_session.Command(QStringLiteral("delay sw24 60000")).value("ok").toBool());
    const int logged = m_session.Log(QStringLiteral("sw24")).size();
    QTRY_VERIFY_WITH_TIMEOUT(m_session.Log(QStringLiteral("sw24")).size() > logged, 30000 * TimingSlack());
    const int pending = thread->ReadCount();
    for (int redraw = 0; redraw < 3; ++redraw)
        QMetaObject::invokeMethod(m_display, "timeout_GRV8675Config", Qt::DirectConnection);
    QCOMPARE(thread->ReadCount(), pending);

    // Closing does not wait for the read in progress; the thread ends with
    // it (at the controller's time-out), starts no other read, and is
    // deleted: no thread of the opening is left behind.
    QPointer<CGRV8675DataUpdateThread> guard(thread);
    std::atomic<int> readsAtEnd{-1};
    connect(thread, &QThread::finished, thread, [thread, &readsAtEnd] { readsAtEnd.store(thread->ReadCount()); },
            Qt::DirectConnection);
    const int readsAtClose = thread->ReadCount();
    m_display->close();
    QVERIFY(m_display->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!guard || guard->isFinished(), 60000 * TimingSlack());
    QVERIFY(readsAtEnd.load() >= 0);
    // (A read of two values counts two.)
    QVERIFY2(readsAtEnd.load() <= readsAtClose + 2,
             qPrintable(QStringLiteral("%1 reads after the close").arg(readsAtEnd.load() - readsAtClose)));
    QTRY_VERIFY_WITH_TIMEOUT(m_display->findChildren<CGRV8675DataUpdateThread *>().isEmpty(), 10000 * TimingSlack());
}

// ---- Close and open again for another switch --------------------------------------

void TestSettingsRefresh::reopenForAnotherSwitch()
{
    REQUIRE_SIM();
    auto untouched = [](const nowData_Switch &, const nowData_Port &pd) {
        // The GRV8675-8PoE has 8 ports: ports 9..24 hold nothing of it.
        for (int i = 8; i < kSettingMaxPorts; ++i) {
            if (pd.portUse[i] != -1 || pd.speed[i] != -1 || pd.vlan[i].mode != -1 || pd.multipleVlan[i][0] != -1
                || pd.txCounterType[i][0] != -1 || pd.poeClass[i] != -1)
                return false;
        }
        return true;
    };
    for (int round = 0; round < 100; ++round) {
        m_display->OpenSwitch(k24);
        m_display->show();
        QTest::qWait(round % 7);
        m_display->close();
        m_display->OpenSwitch(kPoe);
        m_display->show();
        QTest::qWait(round % 5);
        nowData_Switch sw;
        nowData_Port pd;
        m_display->CopyRecords(&sw, &pd);
        QVERIFY2(untouched(sw, pd), qPrintable(QStringLiteral("round %1: a GRV8675-24G value in the 8PoE's records").arg(round)));
        m_display->close();
    }
    // The last opening reads its switch alone.
    m_display->OpenSwitch(kPoe);
    m_display->show();
    CGRV8675DataUpdateThread *thread = m_display->findChildren<CGRV8675DataUpdateThread *>().last();
    QTRY_VERIFY_WITH_TIMEOUT(thread->IsPassComplete(), 60000 * TimingSlack());
    nowData_Switch sw;
    nowData_Port pd;
    m_display->CopyRecords(&sw, &pd);
    nowData_Switch esw;
    nowData_Port epd;
    Expected8675(m_scenario, "swpoe", 8, 3, &esw, &epd);
    const QStringList diff = Differences(sw, esw, pd, epd);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.mid(0, 20).join(QLatin1Char('\n'))));
    // Every earlier opening's thread has ended and gone; one runs (idle).
    QTRY_COMPARE_WITH_TIMEOUT(m_display->findChildren<CGRV8675DataUpdateThread *>().size(), 1, 10000 * TimingSlack());
    QTRY_VERIFY_WITH_TIMEOUT(m_display->findChildren<CGRV8675SettingThread *>().size() <= 2, 10000 * TimingSlack());
}

// ---- Sections, buttons and rows ----------------------------------------------------

void TestSettingsRefresh::sectionsButtonsAndRows()
{
    REQUIRE_SIM();
    QTableWidget *sw = Table(true);
    QTableWidget *port = Table(false);
    // The loop-detection button waits for its three values. The switch does
    // not answer the first of them, and the read waits its whole time-out:
    // the button stays closed until that read has given up.
    QVERIFY(m_session.Command(QStringLiteral("behaviour sw24 silent loopdetect-count")).value("ok").toBool());
    const auto answerAgain = qScopeGuard([this] { m_session.Command(QStringLiteral("behaviour sw24 normal loopdetect-count")); });
    m_display->OpenSwitch(k58);
    m_display->close();
    m_display->OpenSwitch(k24);
    m_display->show();
    QPushButton *loop = CellButton(sw, SW_ITEM_LOOP_DETECT_THRESHOLD, 3);
    QVERIFY(loop);
    QTRY_VERIFY_WITH_TIMEOUT(!loop->isEnabled(), 30000 * TimingSlack());
    QVERIFY(m_session.Command(QStringLiteral("behaviour sw24 normal loopdetect-count")).value("ok").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(loop->isEnabled(), 30000 * TimingSlack());

    // Sections start closed and open by their header buttons.
    QVERIFY(sw->isRowHidden(SW_ITEM_MIRRORING_PORT_1));
    CellButton(sw, SW_ITEM_MIRRORING_TITLE, 1)->click();
    QVERIFY(!sw->isRowHidden(SW_ITEM_MIRRORING_MODE));
    QVERIFY(!sw->isRowHidden(SW_ITEM_MIRRORING_PORT_24));
    CellButton(sw, SW_ITEM_MIRRORING_TITLE, 1)->click();
    QVERIFY(sw->isRowHidden(SW_ITEM_MIRRORING_PORT_1));
    CellButton(sw, SW_ITEM_VLAN_ID, 1)->click();
    for (int row = SW_ITEM_VLAN_1; row <= SW_ITEM_VLAN_33; ++row)
        QCOMPARE(sw->isRowHidden(row), row - SW_ITEM_VLAN_1 >= kVlans);
    // The 24-port model shows shaping and policing and five counters.
    QVERIFY(!port->isRowHidden(PORT_ITEM_TX_SHAPING));
    QVERIFY(!port->isRowHidden(PORT_ITEM_RX_FRAME_COUNTER_5));
    QVERIFY(port->isRowHidden(PORT_ITEM_POE_CLASS));
    QTRY_VERIFY_WITH_TIMEOUT(m_display->findChildren<CGRV8675DataUpdateThread *>().last()->IsPassComplete(),
                             60000 * TimingSlack());
    // The first switch to the port tab hides the table until a port is chosen.
    m_display->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    QVERIFY(port->isHidden());
    m_display->findChild<QListWidget *>("listwidget_port")->setCurrentRow(0);
    QVERIFY(!port->isHidden());
    QPushButton *basic = CellButton(port, PORT_ITEM_PORT_ACTION, 3);
    QTRY_VERIFY_WITH_TIMEOUT(basic && basic->isEnabled(), 30000 * TimingSlack());
    // The family's own item names: the GRV8675 models block Kaldo frames.
    const CGRV8675SettingCommon texts;
    QCOMPARE(port->item(PORT_ITEM_KALDO_BLOCK, 1)->text(), texts.getItemNameTablePort(PORT_ITEM_KALDO_BLOCK, true, false));
    m_display->close();

    // The 8-port PoE model: no shaping and policing rows, three counters, PoE class.
    m_display->OpenSwitch(kPoe);
    m_display->show();
    QVERIFY(port->isRowHidden(PORT_ITEM_TX_SHAPING));
    QVERIFY(port->isRowHidden(PORT_ITEM_RX_POLICING));
    QVERIFY(!port->isRowHidden(PORT_ITEM_TX_FRAME_COUNTER + 2));
    QVERIFY(port->isRowHidden(PORT_ITEM_TX_FRAME_COUNTER + 3));
    QVERIFY(port->isRowHidden(PORT_ITEM_RX_FRAME_COUNTER_5));
    QVERIFY(!port->isRowHidden(PORT_ITEM_POE_CLASS));
    QVERIFY(port->isRowHidden(PORT_ITEM_POE_SUPPLY));
    CellButton(sw, SW_ITEM_MIRRORING_TITLE, 1)->click();
    QVERIFY(!sw->isRowHidden(SW_ITEM_MIRRORING_PORT_1 + 7));
    QVERIFY(sw->isRowHidden(SW_ITEM_MIRRORING_PORT_1 + 8));
    m_display->close();
    // Closing collapses every section again.
    QVERIFY(sw->isRowHidden(SW_ITEM_MIRRORING_PORT_1));

    // The GRV6958P-8G: PoE supply only on its supply ports (the model table
    // leaves ports 5..8 out).
    m_display->OpenSwitch(k58);
    m_display->show();
    ShowPort(5);
    QVERIFY(port->isRowHidden(PORT_ITEM_POE_SUPPLY));
    ShowPort(1);
    QVERIFY(!port->isRowHidden(PORT_ITEM_POE_SUPPLY));
    QCOMPARE(port->item(PORT_ITEM_KALDO_BLOCK, 1)->text(),
             texts.getItemNameTablePort_GRV6958(PORT_ITEM_KALDO_BLOCK, true, false));
    QVERIFY(port->isRowHidden(PORT_ITEM_POE_CLASS));
    m_display->close();
}

TZN_TEST_MAIN(TestSettingsRefresh)
#include "tst_settings_refresh.moc"
