// Terminal learning against a simulated switch that reports its MAC tables
// in pages: new and seen-again terminals, a terminal that goes, those behind
// an access point, a failed bulk status read, the learning thread, and the
// snapshot differences of a terminal moved to another port and back.

#include "log_capture.h"
#include "network_controller.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "search_reply.h"
#include "sim_rig.h"
#include "snapshot.h"
#include "test_helpers.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kSwitch = QByteArray::fromHex("027100000001"); // GRV8675-24G
const QByteArray kAp = QByteArray::fromHex("02710000000a");     // VNA579 on port 6
const QByteArray kT1 = QByteArray::fromHex("00a0de000001");
const QByteArray kT2 = QByteArray::fromHex("00a0de000002");
const QByteArray kT3 = QByteArray::fromHex("00a0de000003"); // behind the access point

// Ports 3, 5 and 6 are up. Port 3 answers its table in two pages; port 6
// (the access point's) also holds the access point itself.
const char kScenario[] = R"({"agents": [
  {"name": "sw", "mac": "02:71:00:00:00:01", "model": "GRV8675-24G", "ports": 8,
   "params": [
     {"key": "serial-number", "value": "S777"},
     {"key": "status-port-speed", "value": 0},
     {"key": "status-port-speed", "index": 3, "value": 5},
     {"key": "status-port-speed", "index": 5, "value": 5},
     {"key": "status-port-speed", "index": 6, "value": 5},
     {"key": "status-macaddress-port", "index": 3,
      "pages": [{"value": {"hex": "00a0de000001"}, "second": 1}, {"value": {"hex": "00a0de000002"}, "second": 0}]},
     {"key": "status-macaddress-port", "index": 5, "value": {"hex": ""}},
     {"key": "status-macaddress-port", "index": 6, "value": {"hex": "02710000000a00a0de000003"}}
   ]}
]})";

QStringList Terms(CNetworkManager &m)
{
    QList<StTermConnectInfo> terms;
    m.GetTermConnectInfoList(terms);
    QStringList out;
    for (const StTermConnectInfo &t : terms) {
        out << QStringLiteral("%1/%2/%3/%4")
                   .arg(QString::fromLatin1(t.GetParentMacAddr().toHex()))
                   .arg(t.GetPort())
                   .arg(QString::fromLatin1(t.GetMacAddr().toHex()))
                   .arg(t.GetState());
    }
    out.sort();
    return out;
}

QString Term(const QByteArray &parent, int port, const QByteArray &mac, int state)
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(QString::fromLatin1(parent.toHex()))
        .arg(port)
        .arg(QString::fromLatin1(mac.toHex()))
        .arg(state);
}

int Count(CNetworkManager &m, int code, bool cautions)
{
    int n = 0;
    if (cautions) {
        QList<StNetworkCautionInfo> list;
        m.GetNetowrkCautionInfo(list);
        for (const StNetworkCautionInfo &c : list)
            n += c.GetCode() == code;
    } else {
        QList<StNetworkEventInfo> list;
        m.GetNetworkEventInfo(list);
        for (const StNetworkEventInfo &e : list)
            n += e.GetCode() == code;
    }
    return n;
}

} // namespace

class TestTermLearning : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void learnsPagesCountsAndDrops();
    void accessPointTerminalsHavePortMinusOne();
    void failedBulkReadKeepsTerminals();
    void threadLearnsWhenFoundAndOnRequest();
    void movedTerminalGivesCautionAndReturnGivesMatch();
    void differencesWaitForTheTerminalTable();

private:
    int Learn(const QByteArray &mac)
    {
        const std::atomic<uint8_t> stop{0};
        const std::atomic<uint8_t> request{0};
        return m_manager->UpdateTermConnectInfo(&stop, &request, mac);
    }
    // A manager as at the start, with a search interval of 1 ms: its first
    // ageing ends its first search.
    void NewManager()
    {
        m_manager.reset(new CNetworkManager);
        m_manager->SetMonitorTiming(0, 1);
        m_rig.m_services.m_manager = m_manager.get();
    }
    // The monitor's first ageing, at the end of its first search interval.
    void EndFirstSearch()
    {
        QTest::qWait(2); // the interval (1 ms) since the start passes
        m_manager->DeleteConnectInfoListLostCntOver();
    }
    // The switch found by a search reply whose slots carry these MACs, and
    // the learning thread it started ended: the test learns by hand.
    bool FindSwitch(const QList<QByteArray> &slotMacs)
    {
        m_manager->UpdateNetworkInfo(MakeSearchReply(kSwitch, slotMacs).get());
        m_manager->StopRequestAllThread();
        return WaitFor([this] { return m_manager->IsFinishAllThread(); }, 5000);
    }
    bool Sim(const QString &line)
    {
        return m_rig.Sim(line).value(QStringLiteral("ok")).toBool();
    }

    QTemporaryDir m_dataHome;
    CSimRig m_rig;
    std::unique_ptr<CNetworkManager> m_manager;
    bool m_simReady = false;
    QByteArray kPc;
};

void TestTermLearning::initTestCase()
{
    TznLogCapture::Install();
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(QByteArray(kScenario), 300, &error), qPrintable(error));
    QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
    m_simReady = true;
}

void TestTermLearning::cleanupTestCase()
{
    TznLogCapture::Restore();
    if (!m_simReady)
        return;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestTermLearning::init()
{
    if (!m_simReady)
        return;
    m_rig.m_store.Clear();
    m_rig.m_store.Add(kSwitch, QStringLiteral("GRV8675-24G"));
    m_rig.m_store.Add(kAp, QStringLiteral("VNA579"));
    m_rig.m_store.SetPortCount(kSwitch, 8);
    // The PC hangs on port 1 of the switch.
    kPc = m_rig.m_services.GetMacAddressNetworkIFArray();
    QCOMPARE(kPc.size(), 6);
    QVERIFY(Sim(QStringLiteral("param sw status-macaddress-port index=5 {\"hex\": \"\"}")));
    NewManager();
}

void TestTermLearning::cleanup()
{
    // Port 3 back to both terminals (in one page after the first case).
    if (m_simReady)
        Sim(QStringLiteral("param sw status-macaddress-port index=3 {\"hex\": \"00a0de00000100a0de000002\"}"));
    // The learning threads read the services' manager: they end first.
    if (m_manager) {
        m_manager->StopRequestAllThread();
        QVERIFY(WaitFor([this] { return m_manager->IsFinishAllThread(); }, 10000));
    }
    m_rig.m_services.m_manager = nullptr;
    m_manager.reset();
}

void TestTermLearning::learnsPagesCountsAndDrops()
{
    REQUIRE_SIM();
    // Known: the PC on port 1, the access point on port 6.
    QVERIFY(FindSwitch({kPc, QByteArray(), QByteArray(), QByteArray(), QByteArray(), kAp}));
    QCOMPARE(Learn(kSwitch), 0);
    QCOMPARE(Terms(*m_manager), QStringList({Term(kSwitch, 3, kT1, 1), Term(kSwitch, 3, kT2, 1)}));
    // The serial number the store lacked was read and kept.
    StModelDetailInfo detail;
    m_rig.m_store.GetModelDetailInfo(kSwitch, detail);
    QCOMPARE(detail.GetSerialNo(), QStringLiteral("S777"));
    QList<StTermConnectInfo> shown;
    m_manager->GetTermConnectInfo(kSwitch, shown);
    QCOMPARE(shown.size(), 2);

    QCOMPARE(Learn(kSwitch), 0);
    QCOMPARE(Terms(*m_manager), QStringList({Term(kSwitch, 3, kT1, 2), Term(kSwitch, 3, kT2, 2)}));
    shown.clear();
    m_manager->GetTermConnectInfo(kSwitch, shown);
    QCOMPARE(shown.size(), 0);

    QVERIFY(Sim(QStringLiteral("param sw status-macaddress-port index=3 {\"hex\": \"00a0de000001\"}")));
    TznLogCapture::Clear();
    QCOMPARE(Learn(kSwitch), 0);
    QCOMPARE(Terms(*m_manager), QStringList({Term(kSwitch, 3, kT1, 3)}));
    QVERIFY(TznLogCapture::LogLines().filter(QStringLiteral("Model Lost(Term)!!!")).size() == 1);
}

void TestTermLearning::accessPointTerminalsHavePortMinusOne()
{
    REQUIRE_SIM();
    QVERIFY(FindSwitch({kPc, QByteArray(), QByteArray(), QByteArray(), QByteArray(), kAp}));
    QCOMPARE(Learn(kAp), 0);
    QCOMPARE(Terms(*m_manager), QStringList({Term(kAp, -1, kT3, 1)}));
}

void TestTermLearning::failedBulkReadKeepsTerminals()
{
    REQUIRE_SIM();
    QVERIFY(FindSwitch({kPc}));
    QCOMPARE(Learn(kSwitch), 0);
    const QStringList before = Terms(*m_manager);
    QVERIFY(!before.isEmpty());
    // The switch says it serves the bulk port status, but the read fails:
    // the run ends without touching the terminals.
    StModelFuncInfo func;
    func.SetValue(3, 1);
    m_rig.m_store.SetFuncInfo(kSwitch, func);
    QCOMPARE(Learn(kSwitch), -1);
    QCOMPARE(Terms(*m_manager), before);
    QCOMPARE(Count(*m_manager, EV_SNAPSHOT_MISSING, true), 0);
}

void TestTermLearning::threadLearnsWhenFoundAndOnRequest()
{
    REQUIRE_SIM();
    // The first reply starts the device's learning thread, which learns at
    // once; a request makes it learn again.
    m_manager->UpdateNetworkInfo(MakeSearchReply(kSwitch, {kPc}).get());
    QVERIFY(WaitFor([this] { return Terms(*m_manager).size() == 2; }, 10000));
    QCOMPARE(m_manager->CountTermConnectUpdateThread(), 1);
    QVERIFY(Terms(*m_manager).first().endsWith(QStringLiteral("/1")));
    m_manager->NotifyTermConnectInfoForceUpdateRequest(kSwitch, 0);
    QVERIFY(WaitFor([this] { return Terms(*m_manager).first().endsWith(QStringLiteral("/2")); }, 10000));
    // A second reply of the same switch does not make a second thread.
    m_manager->UpdateNetworkInfo(MakeSearchReply(kSwitch, {kPc}).get());
    QCOMPARE(m_manager->CountTermConnectUpdateThread(), 1);
    m_manager->StopRequestAllThread();
    QVERIFY(WaitFor([this] { return m_manager->IsFinishAllThread(); }, 5000));
    QCOMPARE(m_manager->CountTermConnectUpdateThread(), 0);
}

void TestTermLearning::movedTerminalGivesCautionAndReturnGivesMatch()
{
    REQUIRE_SIM();
    CSnapshot snapshot(&m_rig.m_services);
    m_rig.m_services.m_snapshot = &snapshot;
    QVERIFY(FindSwitch({kPc}));
    EndFirstSearch();
    QCOMPARE(Learn(kSwitch), 0);
    QVERIFY(m_manager->IsNetworkSettled());
    QCOMPARE(snapshot.NotifySaveSnapshotFile(false), 0);
    QCOMPARE(snapshot.GetSnapConnectInfoList().size(), 3); // the PC and two terminals

    // T1 moves to port 5.
    QVERIFY(Sim(QStringLiteral("param sw status-macaddress-port index=3 {\"hex\": \"00a0de000002\"}")));
    QVERIFY(Sim(QStringLiteral("param sw status-macaddress-port index=5 {\"hex\": \"00a0de000001\"}")));
    QCOMPARE(Learn(kSwitch), 0);
    QList<StNetworkCautionInfo> cautions;
    m_manager->GetNetowrkCautionInfo(cautions);
    QCOMPARE(Count(*m_manager, EV_SNAPSHOT_PORT_DIFF, true), 1);
    QCOMPARE(Count(*m_manager, EV_SNAPSHOT_PORT_DIFF, false), 1);
    for (const StNetworkCautionInfo &c : cautions) {
        if (c.GetCode() != EV_SNAPSHOT_PORT_DIFF)
            continue;
        QCOMPARE(c.GetMacAddr2(), kT1);
        QCOMPARE(c.GetPortList(), QList<uint>({5}));
        QCOMPARE(c.GetMacPortInfo().GetPort(), 3);
    }
    // Learned again where it is: the same difference, no new row.
    QCOMPARE(Learn(kSwitch), 0);
    QCOMPARE(Count(*m_manager, EV_SNAPSHOT_PORT_DIFF, false), 1);

    // Back on port 3.
    QVERIFY(Sim(QStringLiteral("param sw status-macaddress-port index=3 {\"hex\": \"00a0de00000100a0de000002\"}")));
    QVERIFY(Sim(QStringLiteral("param sw status-macaddress-port index=5 {\"hex\": \"\"}")));
    QCOMPARE(Learn(kSwitch), 0);
    QCOMPARE(Count(*m_manager, EV_SNAPSHOT_PORT_DIFF, true), 0);
    QCOMPARE(Count(*m_manager, EV_SNAPSHOT_MATCH, false), 1);
    m_rig.m_services.m_snapshot = nullptr;
}

void TestTermLearning::differencesWaitForTheTerminalTable()
{
    REQUIRE_SIM();
    CSnapshot snapshot(&m_rig.m_services);
    m_rig.m_services.m_snapshot = &snapshot;
    QVERIFY(FindSwitch({kPc}));
    QCOMPARE(Learn(kSwitch), 0);
    QCOMPARE(snapshot.NotifySaveSnapshotFile(false), 0);
    QCOMPARE(snapshot.GetSnapConnectInfoList().size(), 3); // the PC and two terminals

    // A start on the same network: the reply comes, the search interval
    // ends, but the switch's terminal table is not read yet.
    m_rig.m_services.m_manager = nullptr;
    NewManager();
    QVERIFY(FindSwitch({kPc}));
    EndFirstSearch();
    QList<StCompareMatchInfo> tree;
    m_manager->GetCompareMatchInfoList(tree);
    QCOMPARE(std::count_if(tree.cbegin(), tree.cend(), [](const StCompareMatchInfo &m) { return m.m_status == LACK; }),
             2);
    QVERIFY(!m_manager->IsNetworkSettled());
    // Read: nothing differs, so nothing was ever written.
    QCOMPARE(Learn(kSwitch), 0);
    QVERIFY(m_manager->IsNetworkSettled());
    for (int code = EV_SNAPSHOT_MATCH; code <= EV_SNAPSHOT_MISSING; ++code) {
        QCOMPARE(Count(*m_manager, code, true), 0);
        QCOMPARE(Count(*m_manager, code, false), 0);
    }

    // T2 leaves: now that is a difference.
    QVERIFY(Sim(QStringLiteral("param sw status-macaddress-port index=3 {\"hex\": \"00a0de000001\"}")));
    QCOMPARE(Learn(kSwitch), 0);
    QCOMPARE(Count(*m_manager, EV_SNAPSHOT_MISSING, true), 1);
    QCOMPARE(Count(*m_manager, EV_SNAPSHOT_MISSING, false), 1);
    m_rig.m_services.m_snapshot = nullptr;
}

TZN_TEST_GUILESS_MAIN(TestTermLearning)
#include "tst_term_learning.moc"
