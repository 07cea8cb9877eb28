// The window's start-up as the user runs it, against a simulated switch on
// a private link: the first search goes out on the opened interface at
// once, start after start, instead of one search interval later; and a
// search that cannot be sent is logged as failed, not as sent. The program
// logs the end of a search interval before the periodic search it leads
// to, so the first search sent is told to be the one sent at the start by
// the order of the log, whatever the machine's speed; and every search the
// window logged as sent must reach the switch. How soon it comes is a
// figure of bench_window_responsiveness. Needs root.

#include "log_capture.h"
#include "sim_window_start.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const char kScenario[] = R"({"agents": [
  {"name": "core", "mac": "02:53:00:00:00:01", "model": "GRV9768-10KZ"}
]})";

// The search interval the test sets (the longest there is): the periodic
// search comes no sooner than this after the monitor thread starts.
constexpr int kIntervalSeconds = 10;

bool IsSearch(const QJsonValue &entry)
{
    const QJsonObject e = entry.toObject();
    return e.value(QStringLiteral("kind")).toInt(-1) == 0 && e.value(QStringLiteral("subtype")).toInt(-1) == 0;
}

} // namespace

class TestStartupSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstSearchReachesTheSwitchOnEveryStart();
    void searchWithoutInterfaceIsLoggedAsFailed();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    QTimer m_modalCloser;
};

void TestStartupSearch::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    TznLogCapture::Install();
    QString error;
    QVERIFY2(StartSimWindowTest(m_home, m_modalCloser, 50, m_sim, kScenario, 600, &error), qPrintable(error));
    QSettings().setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), kIntervalSeconds);
}

void TestStartupSearch::cleanupTestCase()
{
    if (m_sim)
        m_sim->Stop();
    TznLogCapture::Restore();
}

void TestStartupSearch::firstSearchReachesTheSwitchOnEveryStart()
{
    const QRegularExpression sent(QStringLiteral("\\[Send\\] NetworkSearch Request -"));
    const QString intervalPassed = QStringLiteral("NetworkMonitor: search interval passed");
    QStringList faults;
    for (int start = 0; start < 20; ++start) {
        QVERIFY(m_sim->Clear());
        TznLogCapture::Clear();
        auto window = std::make_unique<TZNmonitor>();
        QCOMPARE(window->GetMacAddressNetworkIFArray(), m_sim->NearMac());
        QCOMPARE(window->GetMoniTimeIntSlave(), kIntervalSeconds);
        // The bound only ends a start whose search never comes: even a
        // lost first search is followed by a periodic one within it.
        QVERIFY2(QTest::qWaitFor([&] { return !TznLogCapture::LogLines().filter(sent).isEmpty(); }, 60000),
                 qPrintable(QStringLiteral("start %1: no search sent").arg(start + 1)));
        // Stopped, so that no more searches go out while the switch's log is read.
        window.reset();
        const QStringList lines = TznLogCapture::LogLines();
        int firstSent = -1;
        int firstInterval = -1;
        int sentCount = 0;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).contains(sent)) {
                ++sentCount;
                if (firstSent < 0)
                    firstSent = i;
            } else if (firstInterval < 0 && lines.at(i).contains(intervalPassed)) {
                firstInterval = i;
            }
        }
        if (firstInterval >= 0 && firstInterval < firstSent)
            faults << QStringLiteral("start %1: the first search waited for the interval").arg(start + 1);
        // Every search sent reaches the switch; one lost on the wire would
        // leave the switch's count short for good.
        const auto seen = [&] {
            const QJsonArray log = m_sim->Log();
            return int(std::count_if(log.begin(), log.end(), IsSearch));
        };
        if (!QTest::qWaitFor([&] { return seen() >= sentCount; }, 30000))
            faults << QStringLiteral("start %1: %2 of %3 searches reached the switch").arg(start + 1).arg(seen()).arg(sentCount);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestStartupSearch::searchWithoutInterfaceIsLoggedAsFailed()
{
    // The link gone: the window starts with nothing to open, and its first
    // search cannot be sent.
    QVERIFY(m_sim->Link().RemoveLink());
    TznLogCapture::Clear();
    auto window = std::make_unique<TZNmonitor>();
    QVERIFY(window->GetMacAddressNetworkIFArray().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
        !TznLogCapture::LogLines().filter(QStringLiteral("NetworkSearch Request failed")).isEmpty(), 5000);
    QVERIFY(TznLogCapture::LogLines().filter(QRegularExpression(QStringLiteral("\\[Send\\] NetworkSearch Request -"))).isEmpty());
    window.reset();
    QVERIFY(m_sim->Link().AddLink());
}

TZN_TEST_MAIN(TestStartupSearch)
#include "tst_startup_search.moc"
