// The search cycle against several simulated switches on a private link:
// a chain of two switches, a two-unit stack, an access point and one switch
// that never answers. The lists fill with the right ports, a switch that
// stops answering is aged out with its links on time, and "empty network" is
// reported once when the last one goes.

#include "log_capture.h"
#include "network_controller.h"
#include "network_manager.h"
#include "sim_rig.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QtTest>

namespace {

const QByteArray kSw1 = QByteArray::fromHex("022000000001");
const QByteArray kSw2 = QByteArray::fromHex("022000000002");
const QByteArray kStack = QByteArray::fromHex("022000000003");
const QByteArray kAp = QByteArray::fromHex("022000000004");
const QByteArray kSilent = QByteArray::fromHex("022000000005");
const QByteArray kDevice = QByteArray::fromHex("02200000000a");
const QString kStackModel = QStringLiteral("GRV8675-24G GRV8675-8G None None");

QString Text(const QByteArray &mac)
{
    return CSimSession::MacText(mac);
}

QString Link(const QByteArray &parent, int port, const QByteArray &mac)
{
    return QStringLiteral("%1/%2/%3").arg(QString::fromLatin1(parent.toHex())).arg(port)
        .arg(QString::fromLatin1(mac.toHex()));
}

// The first stack unit's port count, as the search reply's unit names give it.
int FirstUnitPorts()
{
    QList<int> counts;
    QList<int> offsets;
    CalcStackPortCountList(nullptr, kStackModel.split(QLatin1Char(' ')), 1, counts, offsets);
    return counts.value(0);
}

QByteArray Scenario()
{
    const QString json = QStringLiteral(R"({"agents": [
  {"name": "sw1", "mac": "%1", "model": "GRV8675-24G", "neighbours": {"1": "%2"}},
  {"name": "sw2", "mac": "%2", "model": "GRV7586-8G", "neighbours": {"3": "%1"}},
  {"name": "stack", "mac": "%3", "model": "%6", "neighbours": {"1": "%1", "%7": "%8"}},
  {"name": "ap", "mac": "%4", "model": "VNA579", "neighbours": {"1": "%2"}},
  {"name": "quiet", "mac": "%5", "model": "GRV6958-8G", "answer_search": false}
]})")
                             .arg(Text(kSw1), Text(kSw2), Text(kStack), Text(kAp), Text(kSilent), kStackModel)
                             .arg(FirstUnitPorts() + 1)
                             .arg(Text(kDevice));
    return json.toUtf8();
}

} // namespace

class TestNetworkSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void listsFillAndSilentSwitchAgesOut();
    void removalAtDefaultSettings();

private:
    QStringList Links();
    QList<QByteArray> Switches();
    // Starts the manager with the given timing (0, 0: the real defaults).
    void StartManager(int turnMs, qint64 intervalMs);
    bool AllAnswering();

    CSimRig m_rig;
    CNetworkManager *m_manager = nullptr;
    bool m_simReady = false;
};

void TestNetworkSearch::initTestCase()
{
    TznLogCapture::Install();
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture)");
    QVERIFY(FirstUnitPorts() > 0);
    QString error;
    QVERIFY2(m_rig.StartSession(Scenario(), 400, &error), qPrintable(error));
    QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
    m_simReady = true;
}

void TestNetworkSearch::cleanupTestCase()
{
    TznLogCapture::Restore();
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestNetworkSearch::init()
{
    REQUIRE_SIM();
    QVERIFY(AllAnswering());
}

void TestNetworkSearch::cleanup()
{
    if (!m_manager)
        return;
    m_manager->StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishAllThread(), 30000);
    m_rig.m_services.m_manager = nullptr;
    m_rig.m_services.m_searchSwitchSource = nullptr;
    delete m_manager;
    m_manager = nullptr;
}

bool TestNetworkSearch::AllAnswering()
{
    for (const char *agent : {"sw1", "sw2", "stack", "ap"}) {
        if (!m_rig.Sim(QStringLiteral("search %1 on").arg(QLatin1String(agent))).value("ok").toBool())
            return false;
    }
    return true;
}

void TestNetworkSearch::StartManager(int turnMs, qint64 intervalMs)
{
    m_manager = new CNetworkManager;
    m_manager->SetMonitorTiming(turnMs, intervalMs);
    m_rig.m_services.m_manager = m_manager;
    m_rig.m_services.m_searchSwitchSource = m_manager;
    m_manager->StartAllThread();
}

QStringList TestNetworkSearch::Links()
{
    QList<StConnectInfo> links;
    m_manager->GetConnectInfoList(links);
    QStringList out;
    for (const StConnectInfo &c : links)
        out << Link(c.m_parentMacAddr, c.m_port, c.m_macAddr);
    out.sort();
    return out;
}

QList<QByteArray> TestNetworkSearch::Switches()
{
    QList<StSlaveConnectInfo> list;
    m_manager->GetSlaveConnectInfoList(list);
    QList<QByteArray> out;
    for (const StSlaveConnectInfo &s : list)
        out << s.m_macAddr;
    std::sort(out.begin(), out.end());
    return out;
}

void TestNetworkSearch::listsFillAndSilentSwitchAgesOut()
{
    const int turnMs = 50;
    const qint64 intervalMs = 400;
    const int threshold = m_rig.m_services.m_moniNumTimeLossDetectSlave;
    StartManager(turnMs, intervalMs);

    // Every answering switch is in, in spite of the one that never answers.
    // (How soon after the first search: bench_network_discovery.)
    const QList<QByteArray> all{kSw1, kSw2, kStack, kAp};
    QTRY_COMPARE_WITH_TIMEOUT(Switches(), all, 30000);
    QStringList expected{Link(kSw1, 1, kSw2), Link(kSw2, 3, kSw1), Link(kStack, 1, kSw1),
                         Link(kStack, 201, kDevice), Link(kAp, 1, kSw2)};
    expected.sort();
    QCOMPARE(Links(), expected);
    // The lists stay as they are over several searches.
    QTest::qWait(int(intervalMs * (threshold + 1)));
    QCOMPARE(Switches(), all);
    QCOMPARE(Links(), expected);

    // The stack stops answering: it goes with its links after the loss count.
    QElapsedTimer silent;
    QVERIFY(m_rig.Sim(QStringLiteral("search stack off")).value("ok").toBool());
    silent.start();
    QTRY_COMPARE_WITH_TIMEOUT(Switches(), (QList<QByteArray>{kSw1, kSw2, kAp}), 30000);
    // Not before the searches it missed; how late after them is a figure of
    // the machine.
    const qint64 took = silent.elapsed();
    QVERIFY2(took >= (threshold - 1) * intervalMs, qPrintable(QString::number(took)));
    expected = QStringList{Link(kSw1, 1, kSw2), Link(kSw2, 3, kSw1), Link(kAp, 1, kSw2)};
    expected.sort();
    QCOMPARE(Links(), expected);

    // sw2 and the access point go; then sw1, the last one, goes alone.
    QVERIFY(m_rig.Sim(QStringLiteral("search sw2 off")).value("ok").toBool());
    QVERIFY(m_rig.Sim(QStringLiteral("search ap off")).value("ok").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(Switches(), QList<QByteArray>{kSw1}, 30000);
    // The link below sw1 to sw2 went with sw2; sw1 still sees sw2's MAC
    // behind its port 1, so its next reply brings that link back.
    QTRY_COMPARE_WITH_TIMEOUT(Links(), QStringList{Link(kSw1, 1, kSw2)}, 30000);
    TznLogCapture::Clear();
    QVERIFY(m_rig.Sim(QStringLiteral("search sw1 off")).value("ok").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(Switches().isEmpty(), 30000);
    QTest::qWait(int(intervalMs * 4));
    // One report for the removal, one for the empty network, none after.
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral("NotifyNetworkStateUpdate(Retry Over.)")), 2);
    QCOMPARE(Links(), QStringList());
}

void TestNetworkSearch::removalAtDefaultSettings()
{
    // The real timing: a 3 s interval and a loss count of 3, so a switch
    // goes 9 to 12 s after it stopped answering (a turn of 500 ms more),
    // never sooner; later only on a busy machine.
    StartManager(0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(Switches(), (QList<QByteArray>{kSw1, kSw2, kStack, kAp}), 30000);
    QVERIFY(m_rig.Sim(QStringLiteral("search ap off")).value("ok").toBool());
    QElapsedTimer silent;
    silent.start();
    QTRY_COMPARE_WITH_TIMEOUT(Switches(), (QList<QByteArray>{kSw1, kSw2, kStack}), 60000);
    const qint64 took = silent.elapsed();
    QVERIFY2(took >= 8500, qPrintable(QString::number(took)));
}

TZN_TEST_GUILESS_MAIN(TestNetworkSearch)
#include "tst_network_search.moc"
