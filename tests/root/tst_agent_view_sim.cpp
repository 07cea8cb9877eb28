// The agent view on the demo network's simulated switches: the routes of
// the agent list follow the simulator's topology (the core a stack, its
// ports unit.port), a switch that goes dark after the snapshot was saved
// moves to route "-" in red, and the refresh button asks the agent poller,
// which reads the agents (the simulator sees the requests). The window
// lives in the near namespace of a private veth link. Needs root.

#include "log_capture.h"
#include "network_manager.h"
#include "sim_window_start.h"
#include "snapshot.h"
#include "tzn_standard_c_lib.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

constexpr int kSwitches = 8;   // the stacked core, its children and one second hop
constexpr int kSettleMs = 120000;
constexpr int kCorePortsPerUnit = 26;   // 28 ports a unit, two of them stack ports

} // namespace

class TestAgentViewSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void routesFollowTheTopology();
    void refreshAsksThePoller();
    void darkSwitchMovesToDash();

private:
    // MAC text -> route, from the scenario.
    QMap<QString, QString> ExpectedRoutes() const;
    QMap<QString, QString> ShownRoutes() const;
    // The routes without those behind the core's second stack unit.
    QMap<QString, QString> FirstUnit(QMap<QString, QString> routes) const
    {
        const QMap<QString, QString> expected = ExpectedRoutes();
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            if (it.value().startsWith(QLatin1String("PC-2.")))
                routes.remove(it.key());
        }
        return routes;
    }
    QTableWidget *List() const { return m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget_Slaves")); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QJsonArray m_agents;
    QTimer m_modalCloser;
};

void TestAgentViewSim::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    const QByteArray nearMac = CNetnsLink().Mac(CNetnsLink::eNear);
    QByteArray scenario;
    QString error;
    QVERIFY2(MakeDemoScenario(kSwitches, nearMac, &scenario, &error), qPrintable(error));
    m_agents = QJsonDocument::fromJson(scenario).object().value(QStringLiteral("agents")).toArray();
    QCOMPARE(m_agents.size(), kSwitches);

    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, scenario, 900, &error), qPrintable(error));
    QSettings settings;
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 2);
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntFuncStatusCB"), false);

    QVERIFY(ShowSimWindow(m_window, QSize(1400, 800), kSwitches, kSettleMs));
}

void TestAgentViewSim::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
}

QMap<QString, QString> TestAgentViewSim::ExpectedRoutes() const
{
    // Walk from the core: every neighbour but the one it came from is a
    // child. The core is a stack of two units: slot p is unit 1 port p up
    // to 26, then unit 2 port p - 26.
    QMap<QString, QJsonObject> byMac;
    for (const QJsonValue &agent : m_agents)
        byMac.insert(agent.toObject().value(QStringLiteral("mac")).toString(), agent.toObject());
    const QJsonObject core = m_agents.first().toObject();
    QMap<QString, QString> routes;
    QList<QPair<QJsonObject, QString>> pending{{core, QString()}};
    routes.insert(core.value(QStringLiteral("mac")).toString(), QStringLiteral("PC"));
    while (!pending.isEmpty()) {
        const auto [agent, from] = pending.takeFirst();
        const QString mac = agent.value(QStringLiteral("mac")).toString();
        const bool isCore = agent == core;
        const QJsonObject neighbours = agent.value(QStringLiteral("neighbours")).toObject();
        for (auto it = neighbours.constBegin(); it != neighbours.constEnd(); ++it) {
            const QString child = it.value().toString();
            if (child == from || !byMac.contains(child) || routes.contains(child))
                continue;
            const int port = it.key().toInt();
            const QString portText =
                !isCore ? QString::number(port)
                        : port <= kCorePortsPerUnit ? QStringLiteral("1.%1").arg(port)
                                                    : QStringLiteral("2.%1").arg(port - kCorePortsPerUnit);
            routes.insert(child, routes.value(mac) + QLatin1Char('-') + portText);
            pending.append({byMac.value(child), mac});
        }
    }
    return routes;
}

QMap<QString, QString> TestAgentViewSim::ShownRoutes() const
{
    QMap<QString, QString> routes;
    QTableWidget *table = List();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 1) && table->item(row, 7))
            routes.insert(table->item(row, 7)->text(), table->item(row, 1)->text());
    }
    return routes;
}

void TestAgentViewSim::routesFollowTheTopology()
{
    // The agent list is filled while it is shown.
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_Slaves")), Qt::LeftButton);
    const QMap<QString, QString> expected = ExpectedRoutes();
    QCOMPARE(expected.size(), kSwitches);
    QVERIFY(expected.values().contains(QStringLiteral("PC-2.2")));   // a port of the core's second unit
    auto text = [](const QMap<QString, QString> &routes) {
        QStringList lines;
        for (auto it = routes.constBegin(); it != routes.constEnd(); ++it)
            lines << it.key() + QLatin1Char('=') + it.value();
        return lines.join(QLatin1Char(' '));
    };
    // The agents on the core's first unit and behind them; those on its
    // second unit are compared apart (below).
    const QMap<QString, QString> firstUnit = FirstUnit(expected);
    const bool matched = QTest::qWaitFor([&] { return FirstUnit(ShownRoutes()) == firstUnit; }, kSettleMs);
    Q_UNUSED(matched);   // the comparison below shows both sides
    QCOMPARE(text(FirstUnit(ShownRoutes())), text(firstUnit));
    QCOMPARE(ShownRoutes().size(), expected.size());
    // The core's second unit: its port k is slot 26 + k of the search
    // reply (each unit's two stack ports are not counted), shown as 2.k.
    QCOMPARE(text(ShownRoutes()), text(expected));
    // In route order: the core first.
    QCOMPARE(List()->item(0, 1)->text(), QStringLiteral("PC"));
}

void TestAgentViewSim::refreshAsksThePoller()
{
    // The agent list view is shown: the poller reads the agents' names.
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_Slaves")), Qt::LeftButton);
    QCOMPARE(m_window->GetDispSlavesMode(), 1);
    const QString last = m_agents.last().toObject().value(QStringLiteral("name")).toString();
    auto asked = [&] {
        return CSimSession::RequestedKeys(m_sim->Log(last)).contains(QStringLiteral("system-name"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), kSettleMs);
    // The button asks at once: the poller logs that its next pass comes from
    // a request, not from its 30 s turn, and reads the agents again. A pass
    // that was still running when the button was clicked does not swallow
    // the click.
    QVERIFY(m_sim->Clear());
    TznLogCapture::Install();
    TznLogCapture::Clear();
    auto *refresh = m_window->findChild<QToolButton *>(QStringLiteral("toolButtonRefresh_Slaves"));
    QVERIFY(refresh->isEnabled());
    QTest::mouseClick(refresh, Qt::LeftButton);
    auto requestedPass = [] {
        for (const QString &line : TznLogCapture::LogLines()) {
            if (line.contains(QLatin1String("[CSlaveInfoUpdateThread::run]"))
                && line.endsWith(QLatin1String("] Pass:request")))
                return true;
        }
        return false;
    };
    const bool passed = QTest::qWaitFor(requestedPass, kSettleMs);
    TznLogCapture::Restore();
    QLoggingCategory::setFilterRules(QStringLiteral("tzn.log=false"));
    QVERIFY2(passed, "the poller made no pass for the click");
    QTRY_VERIFY_WITH_TIMEOUT(asked(), kSettleMs);

    // A look at the view, for the one who runs it by hand.
    if (qEnvironmentVariableIsSet("TZN_AGENT_VIEW_SHOT"))
        m_window->grab().save(qEnvironmentVariable("TZN_AGENT_VIEW_SHOT"));
}

void TestAgentViewSim::darkSwitchMovesToDash()
{
    QCOMPARE(m_window->GetCSnapshot()->NotifySaveSnapshotFile(false), 0);
    // The second-hop agent goes dark: it answers no search, and the port of
    // its parent no longer names it.
    const QJsonObject gone = m_agents.last().toObject();
    const QString goneMac = gone.value(QStringLiteral("mac")).toString();
    QString parentName, port;
    for (const QJsonValue &value : m_agents) {
        const QJsonObject agent = value.toObject();
        if (agent == gone)
            continue;
        const QJsonObject neighbours = agent.value(QStringLiteral("neighbours")).toObject();
        for (auto it = neighbours.constBegin(); it != neighbours.constEnd(); ++it) {
            if (it.value().toString() == goneMac) {
                parentName = agent.value(QStringLiteral("name")).toString();
                port = it.key();
            }
        }
    }
    QVERIFY(!parentName.isEmpty());
    QVERIFY(m_sim->Command(QStringLiteral("search %1 off").arg(goneMac)).value(QStringLiteral("ok")).toBool());
    QVERIFY(m_sim->Command(QStringLiteral("neighbour %1 %2 none").arg(parentName, port))
                .value(QStringLiteral("ok"))
                .toBool());
    QTRY_COMPARE_WITH_TIMEOUT(ShownRoutes().value(goneMac), QStringLiteral("-"), kSettleMs);
    QTableWidget *table = List();
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 7) && table->item(r, 7)->text() == goneMac)
            row = r;
    }
    QVERIFY(row >= 0);
    QCOMPARE(table->item(row, 3)->background().color(), QColor(244, 20, 0));
    QVERIFY(!table->cellWidget(row, 0));
    // The others keep their routes.
    QMap<QString, QString> expected = ExpectedRoutes();
    expected[goneMac] = QStringLiteral("-");
    QCOMPARE(FirstUnit(ShownRoutes()), FirstUnit(expected));
}

TZN_TEST_MAIN(TestAgentViewSim)
#include "tst_agent_view_sim.moc"
