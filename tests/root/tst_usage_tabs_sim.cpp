// The usage tabs on the demo network's simulated switches, the window in the
// near namespace of a private veth link: the octet counters the simulator
// runs on show as usage steps on the bandwidth tab, and the PoE states it
// reports as the PoE tab's pictures. With TZN_SCREENSHOT_DIR set (and an X
// display), the screen is taken with `import -window root` after each step.
// Needs root.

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
#include <QTabWidget>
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

} // namespace

class TestUsageTabsSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void countersShowAsUsageSteps();
    void poeStatesShowOnThePoETab();

private:
    QJsonObject Agent(int i) const { return m_scenario.value(QStringLiteral("agents")).toArray().at(i).toObject(); }
    QString AgentName(int i) const { return Agent(i).value(QStringLiteral("name")).toString(); }
    QList<int> LinkedPorts(int i, int maxPort) const { return DemoLinkedPorts(Agent(i), maxPort); }
    // The PoE state the scenario gives each port that has one.
    QMap<int, int> PoeStates(int i) const;
    bool Select(int i) { return SelectInSimTree(*m_window, DemoAgentMac(Agent(i)), kSettleMs); }
    QLabel *Label(const QString &name) const { return m_window->findChild<QLabel *>(name); }
    QTabWidget *Tabs() const { return m_window->findChild<QTabWidget *>(QStringLiteral("tabWidgetSlaveImage")); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QJsonObject m_scenario;
    QTimer m_modalCloser;
};

void TestUsageTabsSim::initTestCase()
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

    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 100, m_sim, scenario, 900, &error), qPrintable(error));
    QSettings settings;
    settings.setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 2);
    QVERIFY(ShowSimWindow(m_window, QSize(1400, 900), kSwitches, kSettleMs));
}

void TestUsageTabsSim::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
}

QMap<int, int> TestUsageTabsSim::PoeStates(int i) const
{
    QMap<int, int> out;
    for (const QJsonValue &value : Agent(i).value(QStringLiteral("params")).toArray()) {
        const QJsonObject p = value.toObject();
        if (p.value(QStringLiteral("key")).toString() == QLatin1String("status-poe-state")
            && p.contains(QStringLiteral("index")))
            out[p.value(QStringLiteral("index")).toInt()] = p.value(QStringLiteral("value")).toInt();
    }
    return out;
}

void TestUsageTabsSim::countersShowAsUsageSteps()
{
    const QList<int> linked = LinkedPorts(kPoe, 24);
    QVERIFY(linked.size() >= 2);
    const int busy = linked.first();
    const int idle = linked.last();
    const QString name = AgentName(kPoe);
    // About 400 Mbit/s each way on the busy port at a sample every 3 s;
    // the idle port's counters stand still.
    for (const char *key : {"status-counter-octet-tx", "status-counter-octet-rx"}) {
        QVERIFY(m_sim->Command(QStringLiteral("param %1 %2 index=%3 1000 step=150000000").arg(name, QLatin1String(key)).arg(busy))
                    .value(QStringLiteral("ok")).toBool());
        QVERIFY(m_sim->Command(QStringLiteral("param %1 %2 index=%3 1000").arg(name, QLatin1String(key)).arg(idle))
                    .value(QStringLiteral("ok")).toBool());
    }
    QVERIFY(Select(kPoe));
    Tabs()->setCurrentIndex(1);
    const QByteArray mac = DemoAgentMac(Agent(kPoe));
    CModelInfo *store = m_window->GetCModelInfo();
    const int modelNo = store->GetModelNo(mac);
    CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    auto shows = [&](int port, int step) {
        QLabel *label = Label(QStringLiteral("labelUsagePort%1").arg(port));
        const QImage expected =
            QImage(table->GetBandwidthImagePath(modelNo, port, 0, step, 6, false)).convertToFormat(QImage::Format_ARGB32);
        return label && !label->isHidden()
               && label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32) == expected;
    };
    // The busy port climbs above the lowest step; which step depends on the
    // sampling times, so any of them counts.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int step = 1; step <= 10; ++step) {
                if (shows(busy, step))
                    return true;
            }
            return false;
        }(),
        kDrawMs);
    QVERIFY(shows(idle, 0));
    ScreenshotIfAsked(QStringLiteral("bandwidth-%1").arg(name));
}

void TestUsageTabsSim::poeStatesShowOnThePoETab()
{
    const QMap<int, int> states = PoeStates(kPoe);
    QVERIFY(!states.isEmpty());
    QVERIFY(Select(kPoe));
    QCOMPARE(Tabs()->count(), 3);
    Tabs()->setCurrentIndex(2);
    const QByteArray mac = DemoAgentMac(Agent(kPoe));
    const int modelNo = m_window->GetCModelInfo()->GetModelNo(mac);
    CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        QLabel *label = Label(QStringLiteral("labelPoEFeedingPort%1").arg(it.key()));
        QVERIFY(label);
        const QImage expected =
            QImage(table->GetPoeImagePath(modelNo, it.key(), it.value(), 0)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!expected.isNull(), qPrintable(QString::number(it.key())));
        QTRY_VERIFY_WITH_TIMEOUT(!label->isHidden() && label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(
                                                           QImage::Format_ARGB32) == expected,
                                 kDrawMs);
    }
    ScreenshotIfAsked(QStringLiteral("poe-%1").arg(AgentName(kPoe)));
}

TZN_TEST_MAIN(TestUsageTabsSim)
#include "tst_usage_tabs_sim.moc"
