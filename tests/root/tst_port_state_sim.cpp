// The port-state tab on the demo network's simulated switches (the stacked
// core, a PoE switch, an access point), the window in the near namespace of
// a private veth link: selecting each device in the window's tree shows the
// ports the simulator reports as linked; a link-down notification hides the
// port's icon; a loop notification shows its error icon. With
// TZN_SCREENSHOT_DIR set (and an X display), the screen is taken with
// `import -window root` after each step. Needs root.

#include "add_device_info.h"
#include "model_info.h"
#include "network_manager.h"
#include "sim_window_start.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <memory>

namespace {

constexpr int kSwitches = 12;        // agent 11 is the first access point
constexpr int kSettleMs = 90000;     // discovery of every switch on a loaded machine
constexpr int kDrawMs = 30000;       // the selected device's first reads
constexpr int kCore = 0;
constexpr int kPoe = 2;
constexpr int kAccessPoint = 11;
constexpr int kCoreUnitPorts = 28;   // the stacked core's first member

QString SortedText(QList<int> ports)
{
    std::sort(ports.begin(), ports.end());
    QStringList out;
    for (int p : ports)
        out << QString::number(p);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestPortStateSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void selectionShowsTheLinkedPorts_data();
    void selectionShowsTheLinkedPorts();
    void linkDownHidesTheIcon();
    void loopShowsTheErrorIcon();

private:
    QJsonObject Agent(int i) const { return m_scenario.value(QStringLiteral("agents")).toArray().at(i).toObject(); }
    QString AgentName(int i) const { return Agent(i).value(QStringLiteral("name")).toString(); }
    // The ports the agent's scenario links (speed not 0), up to maxPort.
    QList<int> LinkedPorts(int i, int maxPort) const { return DemoLinkedPorts(Agent(i), maxPort); }
    // The port labels the window shows.
    QList<int> ShownPorts() const;
    // Selects the agent through the window's tree.
    bool Select(int i) { return SelectInSimTree(*m_window, DemoAgentMac(Agent(i)), kSettleMs); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QJsonObject m_scenario;
    QTimer m_modalCloser;
};

void TestPortStateSim::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    const QByteArray nearMac = CNetnsLink().Mac(CNetnsLink::eNear);
    QByteArray scenario;
    QString error;
    QVERIFY2(MakeDemoScenario(kSwitches, nearMac, &scenario, &error), qPrintable(error));
    m_scenario = QJsonDocument::fromJson(scenario).object();
    QVERIFY(Agent(kCore).value(QStringLiteral("model")).toString().contains(QLatin1Char(' ')));   // a stack
    QVERIFY(AgentName(kPoe).startsWith(QLatin1String("poe")));
    QVERIFY(AgentName(kAccessPoint).startsWith(QLatin1String("ap")));

    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, scenario, 900, &error), qPrintable(error));
    QSettings settings;
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 2);
    QVERIFY(ShowSimWindow(m_window, QSize(1400, 900), kSwitches, kSettleMs));
}

void TestPortStateSim::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
}

QList<int> TestPortStateSim::ShownPorts() const
{
    QList<int> out;
    for (int port = 1; port <= 53; ++port) {
        QLabel *label = m_window->PortStateLabel(port);
        if (label && !label->isHidden() && !label->geometry().isEmpty())
            out << port;
    }
    return out;
}

void TestPortStateSim::selectionShowsTheLinkedPorts_data()
{
    QTest::addColumn<int>("agent");
    QTest::addColumn<int>("maxPort");
    QTest::newRow("stacked core, first member") << kCore << kCoreUnitPorts;
    QTest::newRow("PoE switch") << kPoe << 52;
    QTest::newRow("access point") << kAccessPoint << 2;
}

void TestPortStateSim::selectionShowsTheLinkedPorts()
{
    QFETCH(int, agent);
    QFETCH(int, maxPort);
    const QList<int> expected = LinkedPorts(agent, maxPort);
    QVERIFY(!expected.isEmpty());
    QVERIFY(Select(agent));
    QTRY_COMPARE_WITH_TIMEOUT(SortedText(ShownPorts()), SortedText(expected), kDrawMs);
    ScreenshotIfAsked(QStringLiteral("select-%1").arg(AgentName(agent)));
}

void TestPortStateSim::linkDownHidesTheIcon()
{
    QVERIFY(Select(kPoe));
    const QList<int> linked = LinkedPorts(kPoe, 52);
    QTRY_COMPARE_WITH_TIMEOUT(SortedText(ShownPorts()), SortedText(linked), kDrawMs);
    const int port = linked.first();
    const QString name = AgentName(kPoe);
    QVERIFY(m_sim->Command(QStringLiteral("param %1 status-port-speed index=%2 0").arg(name).arg(port))
                .value(QStringLiteral("ok")).toBool());
    QVERIFY(m_sim->Command(QStringLiteral("notify %1 21 %2").arg(name).arg(port))
                .value(QStringLiteral("ok")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->PortStateLabel(port)->isHidden(), kDrawMs);
    QCOMPARE(SortedText(ShownPorts()), SortedText(LinkedPorts(kPoe, 52).mid(1)));
    ScreenshotIfAsked(QStringLiteral("link-down-%1-port%2").arg(name).arg(port));
}

void TestPortStateSim::loopShowsTheErrorIcon()
{
    QVERIFY(Select(kPoe));
    const QList<int> linked = LinkedPorts(kPoe, 52);
    const int port = linked.last();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->PortStateLabel(port)->isHidden(), kDrawMs);
    const QString name = AgentName(kPoe);
    QVERIFY(m_sim->Command(QStringLiteral("param %1 status-loopdetect-port index=%2 1").arg(name).arg(port))
                .value(QStringLiteral("ok")).toBool());
    QVERIFY(m_sim->Command(QStringLiteral("notify %1 loop-detect %2").arg(name).arg(port))
                .value(QStringLiteral("ok")).toBool());
    const int modelNo = m_window->GetCModelInfo()->GetModelNo(DemoAgentMac(Agent(kPoe)));
    const QImage error =
        QImage(CAddDeviceInfoManager::GetInstance()->GetErrorPortImagePath(modelNo, port, 0))
            .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!error.isNull());
    QLabel *label = m_window->PortStateLabel(port);
    QTRY_VERIFY_WITH_TIMEOUT(
        label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32) == error, kDrawMs);
    QVERIFY(!label->isHidden());
    ScreenshotIfAsked(QStringLiteral("loop-%1-port%2").arg(name).arg(port));
}

TZN_TEST_MAIN(TestPortStateSim)
#include "tst_port_state_sim.moc"
