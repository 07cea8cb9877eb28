// The window's start with a saved snapshot, on the demo network's layout of
// six simulated switches with terminals in their MAC tables and the PC on
// the core's port 1: a start on the unchanged network writes no difference
// row and raises no difference caution, while the tree is still being
// learned as well as after; a switch that is switched off afterwards gets
// its rows. The window lives in the near namespace of a private veth link,
// so its traffic reaches only the simulator. Needs root.

#include "network_event_codes.h"
#include "network_manager.h"
#include "sim_window_start.h"
#include "snapshot.h"
#include "tzn_standard_c_lib.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kSwitches = 6;
// Discovery and the first reading of every MAC table on a loaded machine.
constexpr int kSettleMs = 90000;

bool IsDifference(int code)
{
    return code >= EV_SNAPSHOT_MATCH && code <= EV_SNAPSHOT_MISSING;
}

// "code second-MAC" of every difference row or caution.
template <class Row>
QStringList DifferenceRows(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows) {
        if (IsDifference(row.GetCode()))
            out << QStringLiteral("%1 %2").arg(row.GetCode()).arg(QString::fromLatin1(row.GetMacAddr2().toHex()));
    }
    return out;
}

} // namespace

class TestSnapshotStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void startOnTheSavedNetworkWritesNoDifference();
    void switchedOffSwitchGetsItsRows();

private:
    CNetworkManager *Manager() const { return m_window->GetCNetworkManager(); }
    QStringList Events() const
    {
        QList<StNetworkEventInfo> events;
        Manager()->GetNetworkEventInfo(events);
        return DifferenceRows(events);
    }
    QStringList Cautions() const
    {
        QList<StNetworkCautionInfo> cautions;
        Manager()->GetNetowrkCautionInfo(cautions);
        return DifferenceRows(cautions);
    }
    // Starts a window and waits until its network is read whole: every
    // switch found, every terminal of the scenario learned, and the
    // manager settled.
    bool StartWindow();

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QJsonObject m_scenario;
    int m_terminals = 0; // in the scenario's MAC tables, the PC included
    QTimer m_modalCloser;
};

void TestSnapshotStartup::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    // The demo network's layout, its slow event schedule pushed a day away.
    const QByteArray nearMac = CNetnsLink().Mac(CNetnsLink::eNear);
    QByteArray scenario;
    QString error;
    QVERIFY2(MakeDemoScenario(kSwitches, nearMac, &scenario, &error), qPrintable(error));
    m_scenario = QJsonDocument::fromJson(scenario).object();
    QCOMPARE(m_scenario.value(QStringLiteral("agents")).toArray().size(), kSwitches);
    for (const QJsonValue &agent : m_scenario.value(QStringLiteral("agents")).toArray()) {
        // Every port's terminals, those of the stacked core's second unit
        // (ports from 201) included: the core answers its stack read.
        for (const QJsonValue &param : agent.toObject().value(QStringLiteral("params")).toArray()) {
            const QJsonObject p = param.toObject();
            if (p.value(QStringLiteral("key")).toString() != QLatin1String("status-macaddress-port"))
                continue;
            QJsonArray pages = p.value(QStringLiteral("pages")).toArray();
            if (pages.isEmpty())
                pages.append(p);
            for (const QJsonValue &page : pages)
                m_terminals += page.toObject().value(QStringLiteral("value")).toObject().value(QStringLiteral("hex")).toString().size() / 12;
        }
    }
    QVERIFY(m_terminals > 20);

    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, scenario, 900, &error), qPrintable(error));
    QCOMPARE(m_sim->NearMac(), nearMac);
    QSettings settings;
    // The shortest search interval and loss count the settings allow.
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 2);
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniNumTimeLossDetectSlave"), 2);
}

void TestSnapshotStartup::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
}

bool TestSnapshotStartup::StartWindow()
{
    m_window = std::make_unique<TZNmonitor>();
    QList<StSlaveConnectInfo> switches;
    QList<StTermConnectInfo> terms;
    const bool done = QTest::qWaitFor(
        [&] {
            Manager()->GetSlaveConnectInfoList(switches);
            Manager()->GetTermConnectInfoList(terms);
            return Manager()->IsNetworkSettled() && switches.size() == kSwitches && terms.size() == m_terminals;
        },
        kSettleMs);
    if (!done)
        qWarning("settled %d, %d switches, %d of %d terminals", Manager()->IsNetworkSettled(),
                 static_cast<int>(switches.size()), static_cast<int>(terms.size()), m_terminals);
    return done;
}

void TestSnapshotStartup::startOnTheSavedNetworkWritesNoDifference()
{
    // The first start saves the network as it found it.
    QVERIFY(StartWindow());
    QCOMPARE(m_window->GetCSnapshot()->NotifySaveSnapshotFile(false), 0);
    const QList<StSnapConnectInfo> saved = m_window->GetCSnapshot()->GetSnapConnectInfoList();
    QVERIFY(saved.size() >= 2 * (kSwitches - 1) + m_terminals);
    m_window.reset();

    // The second start reads it back and compares every reply with it while
    // the network is still being found and learned.
    QVERIFY(StartWindow());
    QCOMPARE(m_window->GetCSnapshot()->GetSnapConnectInfoList().size(), saved.size());
    QCOMPARE(Cautions(), QStringList());
    QCOMPARE(Events(), QStringList());
    // The comparison shows every saved device where it was.
    QList<StCompareMatchInfo> tree;
    Manager()->GetCompareMatchInfoList(tree);
    QStringList differing;
    for (const StCompareMatchInfo &entry : qAsConst(tree)) {
        if (entry.GetStatus() != OK)
            differing << QString::fromLatin1(entry.GetMacAddr().toHex());
    }
    QCOMPARE(differing, QStringList());
}

void TestSnapshotStartup::switchedOffSwitchGetsItsRows()
{
    QVERIFY(m_window);
    QVERIFY(Manager()->IsNetworkSettled());
    // The last agent goes dark: it answers no search, and the core's port
    // that led to it no longer names it.
    const QJsonArray agents = m_scenario.value(QStringLiteral("agents")).toArray();
    const QJsonObject core = agents.first().toObject();
    const QJsonObject gone = agents.last().toObject();
    const QString goneMac = gone.value(QStringLiteral("mac")).toString();
    const QJsonObject neighbours = core.value(QStringLiteral("neighbours")).toObject();
    QString port;
    for (auto it = neighbours.constBegin(); it != neighbours.constEnd(); ++it) {
        if (it.value().toString() == goneMac)
            port = it.key();
    }
    QVERIFY2(!port.isEmpty(), "the last agent hangs on the core");
    QVERIFY(m_sim->Command(QStringLiteral("search %1 off").arg(goneMac)).value(QStringLiteral("ok")).toBool());
    QVERIFY(m_sim->Command(QStringLiteral("neighbour %1 %2 none").arg(core.value(QStringLiteral("name")).toString(), port))
                .value(QStringLiteral("ok"))
                .toBool());

    // Its link is missing: one caution and one row for it, below the core.
    const QString missing =
        QStringLiteral("%1 %2").arg(int(EV_SNAPSHOT_MISSING)).arg(QString(goneMac).remove(QLatin1Char(':')));
    QTRY_VERIFY_WITH_TIMEOUT(Cautions().contains(missing), kSettleMs);
    QCOMPARE(Events().count(missing), 1);
    // Nothing else differs but what hung below it.
    for (const QString &row : Cautions())
        QVERIFY2(row.startsWith(QString::number(EV_SNAPSHOT_MISSING)), qPrintable(row));
}

TZN_TEST_MAIN(TestSnapshotStartup)
#include "tst_snapshot_startup.moc"
