// Event frames from a simulated switch on a private link, through the
// transport, the event queue and the monitor's drain, into cautions and
// history rows; the re-check asking the simulated switch; the duplicate
// management master; a stacked switch's stack link going down and up.

#include "history_file.h"
#include "log_capture.h"
#include "manager_rows.h"
#include "network_controller.h"
#include "network_manager.h"
#include "search_reply.h"
#include "sim_rig.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

const QByteArray kSwitch = QByteArray::fromHex("025200000001");  // a PoE switch
const QByteArray kSwitch2 = QByteArray::fromHex("025200000002"); // a switch with a backup path
const QByteArray kDevice = QByteArray::fromHex("025200000033"); // on port 3 of each switch
const QByteArray kDevice2 = QByteArray::fromHex("025200000034");
const QByteArray kOther = QByteArray::fromHex("025200000099");  // another management master
const QByteArray kStack = QByteArray::fromHex("025200000003");  // a stack of two units
const QByteArray kDevice3 = QByteArray::fromHex("025200000035"); // on port 1 of the stack
const QString kModel = QStringLiteral("GRV8796P-10G");
const QString kModel2 = QStringLiteral("GRV8675-24G");

// A frame that ends a wait in which something must not happen: a PoE class
// 2 start on port 3 of sw1 gives a history row of its own and no caution.
const QString kMarker = QStringLiteral("notify sw1 poe-port 3 2");
const QString kMarkerRow = QStringLiteral("0x6@3");

const char kScenario[] = R"({"agents": [
  {"name": "sw1", "mac": "02:52:00:00:00:01", "model": "GRV8796P-10G", "ports": 28,
   "neighbours": {"3": "02:52:00:00:00:33"},
   "params": [{"key": "status-poe-state", "index": 3, "value": 6},
              {"key": "status-routebackup-port", "index": 2, "value": 3}]},
  {"name": "sw2", "mac": "02:52:00:00:00:02", "model": "GRV8675-24G", "ports": 28,
   "neighbours": {"3": "02:52:00:00:00:34"},
   "params": [{"key": "status-routebackup-port", "index": 2, "value": 3}]},
  {"name": "stack", "mac": "02:52:00:00:00:03", "model": "GRV8796P-10G GRV8796P-10G None None", "ports": 28,
   "neighbours": {"1": "02:52:00:00:00:35"},
   "ext": [{"key": "stack-info", "elements": [1, 2, 0]}]}
]})";

// Port status words of the stack: link state in bits 0-7, the combo status
// in bits 16-23 (17 to 19 while a stack link is up), the speed code above.
constexpr qint64 kSpeed = qint64(5) << 25;
constexpr qint64 kCopperUp = 2 | kSpeed;
constexpr qint64 kStackDown = 6 | kSpeed;
constexpr qint64 kStackUp = 6 | (17 << 16) | kSpeed;

// The switch's "status-port-all" answer (older form, one table): the unit
// with id 3 (ports from 201) holds a copper port and the stack port 202.
QString PortAllParts(qint64 stackWord)
{
    return QStringLiteral("[[9, 0, 2, 0, 1, 3, 2, 0, %1, %2]]").arg(kCopperUp).arg(stackWord);
}

} // namespace

class TestNetworkEventsSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void frameToCautionAndRow_data();
    void frameToCautionAndRow();
    void recheckEndsOnlyOnRecovery_data();
    void recheckEndsOnlyOnRecovery();
    void duplicateMasterOnceEach();
    void stackLinkDownAndUp();

private:
    // Sends each control line, then drains the event queue until the
    // history holds rows rows.
    bool SendAndDrain(const QStringList &lines, int rows);

    QTemporaryDir m_dataHome;
    CSimRig m_rig;
    std::unique_ptr<CNetworkManager> m_manager;
    bool m_simReady = false;
};

void TestNetworkEventsSim::initTestCase()
{
    TznLogCapture::Install();
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(QByteArray(kScenario), 300, &error), qPrintable(error));
    m_rig.m_store.Add(kSwitch, kModel);
    QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
    m_simReady = true;
}

void TestNetworkEventsSim::cleanupTestCase()
{
    TznLogCapture::Restore();
    if (!m_simReady)
        return;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestNetworkEventsSim::init()
{
    if (!m_simReady)
        return;
    QFile::remove(HistoryCsvPath());
    m_rig.m_store.Clear();
    m_rig.m_store.Add(kSwitch, kModel);
    m_rig.m_store.Add(kSwitch2, kModel2);
    m_rig.Sim(QStringLiteral("behaviour sw1 normal"));
    m_rig.Sim(QStringLiteral("behaviour sw2 normal"));
    m_rig.Sim(QStringLiteral("param sw1 status-poe-state index=3 6"));
    m_rig.Sim(QStringLiteral("param sw2 status-routebackup-port index=2 3"));
    m_manager.reset(new CNetworkManager);
    m_manager->UpdateNetworkInfo(MakeSearchReply(kSwitch, {QByteArray(), QByteArray(), kDevice}).get());
    m_manager->UpdateNetworkInfo(MakeSearchReply(kSwitch2, {QByteArray(), QByteArray(), kDevice2}).get());
    // Events left from the case before.
    m_manager->ReceiveNetworkData();
    QList<StNetworkEventInfo> events;
    m_manager->GetNetworkEventInfo(events);
    QVERIFY(events.isEmpty());
}

void TestNetworkEventsSim::cleanup()
{
    m_manager.reset();
}

bool TestNetworkEventsSim::SendAndDrain(const QStringList &lines, int rows)
{
    for (const QString &line : lines) {
        const QJsonObject answer = m_rig.Sim(line);
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            qWarning("%s: %s", qPrintable(line), qPrintable(answer.value(QStringLiteral("error")).toString()));
            return false;
        }
    }
    QElapsedTimer timer;
    timer.start();
    do {
        m_manager->ReceiveNetworkData();
        QList<StNetworkEventInfo> events;
        m_manager->GetNetworkEventInfo(events);
        if (events.size() >= rows)
            return true;
        QTest::qWait(10);
    } while (timer.elapsed() < 5000);
    return false;
}

void TestNetworkEventsSim::frameToCautionAndRow_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("cautions");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("loop") << QStringList({"notify sw1 loop-detect 3", "notify sw1 loop-detect 5"})
                          << QStringList({"0x2@3,5"}) << QStringList({"0x2@3", "0x2@3,5"});
    QTest::newRow("fan stop") << QStringList({"notify sw1 fan-stop"}) << QStringList({"0x1@0"})
                              << QStringList({"0x1@0"});
    QTest::newRow("PoE over-current") << QStringList({"notify sw1 poe-port 3 6"}) << QStringList({"0xb@3"})
                                      << QStringList({"0xb@3"});
    QTest::newRow("PoE over budget, a model with its caution")
        << QStringList({"notify sw1 poe-port 3 8"}) << QStringList({"0xc@3"}) << QStringList({"0xc@3"});
    QTest::newRow("PoE class 2 start") << QStringList({"notify sw1 poe-port 3 2"}) << QStringList()
                                       << QStringList({"0x6@3"});
    QTest::newRow("PoE system states") << QStringList({"notify sw1 poe-system 0", "notify sw1 poe-system 1",
                                                       "notify sw1 poe-system 2"})
                                       << QStringList({"0x12@0", "0x10@0", "0x11@0"})
                                       << QStringList({"0x12@0", "0x10@0", "0x11@0"});
    QTest::newRow("backup path and back") << QStringList({"notify sw2 route 2 3", "notify sw2 route 2 1"})
                                          << QStringList() << QStringList({"0x13@2", "0x14@2"});
    QTest::newRow("SFP receive power low") << QStringList({"trap sw1 0x0201 9 1"}) << QStringList({"0x2f@9"})
                                           << QStringList({"0x2f@9"});
    QTest::newRow("SFP low, then normal") << QStringList({"trap sw1 0x0201 9 1", "trap sw1 0x0201 9 0"})
                                          << QStringList() << QStringList({"0x2f@9", "0x31@9"});
    QTest::newRow("QoS transmit load") << QStringList({"trap sw1 0x0501 4 2 1", "trap sw1 0x0501 4 2 2"})
                                       << QStringList({"0x33@4"}) << QStringList({"0x32@4", "0x33@4"});
    QTest::newRow("trap: fan stopped and runs again")
        << QStringList({"trap sw1 0x0101 3 4 2", "trap sw1 0x0101 3 4 5", "trap sw1 0x0101 3 0 2"})
        << QStringList({"0x20030000@"}) << QStringList({"0x20030000@", "0x20030000@", "0x20030001@"});
    QTest::newRow("trap: CPU temperature") << QStringList({"trap sw1 0x0101 4 2 70"}) << QStringList({"0x20040000@"})
                                           << QStringList({"0x20040000@"});
}

void TestNetworkEventsSim::frameToCautionAndRow()
{
    REQUIRE_SIM();
    QFETCH(QStringList, lines);
    QFETCH(QStringList, cautions);
    QFETCH(QStringList, rows);
    QVERIFY(SendAndDrain(lines, rows.size()));
    QCOMPARE(CautionRows(*m_manager, 16), cautions);
    QCOMPARE(EventRows(*m_manager, 16), rows);
    // The rows reach "history.csv" once the writer runs.
    m_manager->StartAllThread();
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8([] {
        QFile f(HistoryCsvPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }()).count(QLatin1Char('\n')), rows.size(), 5000);
    m_manager->StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishAllThread(), 10000);
}

void TestNetworkEventsSim::recheckEndsOnlyOnRecovery_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("stillValue");
    QTest::addColumn<int>("recoveredValue");
    QTest::addColumn<QString>("caution");
    QTest::addColumn<QStringList>("endRows");
    QTest::newRow("PoE over-current") << "sw1" << "notify sw1 poe-port 3 6" << "status-poe-state" << 3 << 18 << 2 << "0xb@3"
                                      << QStringList({"0xb@"});
    QTest::newRow("backup path") << "sw2" << "notify sw2 route 2 3" << "status-routebackup-port" << 2 << 3 << 1 << "0x13@2"
                                 << QStringList({"0x14@2"});
}

void TestNetworkEventsSim::recheckEndsOnlyOnRecovery()
{
    REQUIRE_SIM();
    QFETCH(QString, agent);
    QFETCH(QString, start);
    QFETCH(QString, key);
    QFETCH(int, port);
    QFETCH(int, stillValue);
    QFETCH(int, recoveredValue);
    QFETCH(QString, caution);
    QFETCH(QStringList, endRows);
    QVERIFY(SendAndDrain({start}, 1));
    QCOMPARE(CautionRows(*m_manager, 16), QStringList({caution}));
    const QStringList started = EventRows(*m_manager, 16);
    // A switch that stays silent tells nothing: the condition stays open.
    QVERIFY(m_rig.Sim(QStringLiteral("behaviour %1 silent %2").arg(agent, key)).value(QStringLiteral("ok")).toBool());
    m_manager->UpdateEventInfo();
    QCOMPARE(CautionRows(*m_manager, 16), QStringList({caution}));
    QCOMPARE(EventRows(*m_manager, 16), started);
    // An answer that shows the condition still present keeps it too.
    QVERIFY(m_rig.Sim(QStringLiteral("behaviour %1 normal %2").arg(agent, key)).value(QStringLiteral("ok")).toBool());
    QVERIFY(m_rig.Sim(QStringLiteral("param %1 %2 index=%3 %4").arg(agent, key).arg(port).arg(stillValue)).value(QStringLiteral("ok")).toBool());
    m_manager->UpdateEventInfo();
    QCOMPARE(CautionRows(*m_manager, 16), QStringList({caution}));
    QCOMPARE(EventRows(*m_manager, 16), started);
    // The recovery ends it.
    QVERIFY(m_rig.Sim(QStringLiteral("param %1 %2 index=%3 %4").arg(agent, key).arg(port).arg(recoveredValue)).value(QStringLiteral("ok")).toBool());
    m_manager->UpdateEventInfo();
    QVERIFY(CautionRows(*m_manager, 16).isEmpty());
    QCOMPARE(EventRows(*m_manager, 16), started + endRows);
}

void TestNetworkEventsSim::duplicateMasterOnceEach()
{
    REQUIRE_SIM();
    const QString mac = QStringLiteral("02:52:00:00:00:99");
    // Each pair of copies is followed by a marker frame (kMarker): once its
    // row is there, both copies came before it through the same link and
    // queue, so a second caution or row of the duplicate would show, however
    // late the second copy came.
    QVERIFY(SendAndDrain({"trap sw1 0x0C01 0 0 0 5 " + mac, "trap sw1 0x0C01 0 0 0 5 " + mac, kMarker}, 2));
    QCOMPARE(CautionRows(*m_manager, 16), QStringList({"0x43@5"}));
    QCOMPARE(EventRows(*m_manager, 16), QStringList({"0x43@5", kMarkerRow}));
    QList<StNetworkCautionInfo> cautions;
    m_manager->GetNetowrkCautionInfo(cautions);
    QCOMPARE(cautions.value(0).GetMacAddr2(), kOther);
    QVERIFY(SendAndDrain({"trap sw1 0x0C01 0 0 1 5 " + mac, "trap sw1 0x0C01 0 0 1 5 " + mac, kMarker}, 4));
    QVERIFY(CautionRows(*m_manager, 16).isEmpty());
    QCOMPARE(EventRows(*m_manager, 16), QStringList({"0x43@5", kMarkerRow, "0x44@5", kMarkerRow}));
}

void TestNetworkEventsSim::stackLinkDownAndUp()
{
    REQUIRE_SIM();
    m_rig.m_store.Add(kStack, kModel);
    StModelFuncInfo func;
    func.SetValue(3, 0x01);  // unit status table 1 is read
    m_rig.m_store.SetFuncInfo(kStack, func);
    // A device behind it puts the stack into the network tree.
    m_manager->UpdateNetworkInfo(MakeSearchReply(kStack, {kDevice3}).get());
    const auto stackChanged = [this](qint64 word) {
        return QStringList({QStringLiteral("ext stack status-port-all ") + PortAllParts(word),
                            QStringLiteral("trap stack 0x0102 1 0")});
    };
    // The switch says its stack changed; the port statuses it answers then
    // show the stack port down.
    QVERIFY(SendAndDrain(stackChanged(kStackDown), 1));
    QCOMPARE(CautionRows(*m_manager, 16), QStringList({"0x1000000a@202"}));
    QCOMPARE(EventRows(*m_manager, 16), QStringList({"0x1000000a@202"}));
    // Told again while the link is still down: still one caution, one row.
    // The drain reads the port statuses of the trap before it takes the
    // marker frame sent after it, so once the marker's row is there a second
    // row of the stack link would be there too.
    QVERIFY(SendAndDrain({QStringLiteral("trap stack 0x0102 1 0"), kMarker}, 2));
    QCOMPARE(CautionRows(*m_manager, 16), QStringList({"0x1000000a@202"}));
    QCOMPARE(EventRows(*m_manager, 16), QStringList({"0x1000000a@202", kMarkerRow}));
    // The link is back: the caution ends with a row of its own.
    QVERIFY(SendAndDrain(stackChanged(kStackUp), 3));
    QVERIFY(CautionRows(*m_manager, 16).isEmpty());
    QCOMPARE(EventRows(*m_manager, 16), QStringList({"0x1000000a@202", kMarkerRow, "0x1000000b@202"}));
    QList<StNetworkEventInfo> events;
    m_manager->GetNetworkEventInfo(events);
    QCOMPARE(events.value(0).GetMacAddr(), kStack);
    QCOMPARE(events.value(2).GetMacAddr(), kStack);
}

TZN_TEST_GUILESS_MAIN(TestNetworkEventsSim)
#include "tst_network_events_sim.moc"
