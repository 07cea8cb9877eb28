// The window's start-up as the user runs it, against a simulated switch on
// a private link: the first search goes out on the opened interface at
// once, start after start, instead of one search interval later; and a
// search that cannot be sent is logged as failed, not as sent. The search
// interval is set to its longest, so that a lost first search shows as a
// wait of ten seconds: a search seen before that interval has passed since
// the window was made can only be the first one. How soon it comes is a
// figure of bench_window_responsiveness. Needs root.

#include "log_capture.h"
#include "sim_window_start.h"
#include "tznmonitor.h"

#include <QApplication>
#include <QElapsedTimer>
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
    QStringList missed;
    for (int start = 0; start < 20; ++start) {
        QVERIFY(m_sim->Clear());
        // Started before the window: the monitor thread, and so its first
        // periodic search, comes later than this.
        QElapsedTimer sinceStart;
        sinceStart.start();
        auto window = std::make_unique<TZNmonitor>();
        QCOMPARE(window->GetMacAddressNetworkIFArray(), m_sim->NearMac());
        QCOMPARE(window->GetMoniTimeIntSlave(), kIntervalSeconds);
        // A search seen while less than one interval has passed is the one
        // sent at the start; at the interval's end the periodic one could
        // stand for a lost first search.
        bool seen = false;
        while (!seen && sinceStart.elapsed() < kIntervalSeconds * 1000) {
            const QJsonArray log = m_sim->Log();
            seen = std::any_of(log.begin(), log.end(), IsSearch) && sinceStart.elapsed() < kIntervalSeconds * 1000;
            if (!seen)
                QTest::qWait(5);
        }
        if (!seen)
            missed << QStringLiteral("start %1").arg(start + 1);
        window.reset();
    }
    QVERIFY2(missed.isEmpty(),
             qPrintable(QStringLiteral("no search within the first interval on ") + missed.join(QStringLiteral(", "))));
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

QTEST_MAIN(TestStartupSearch)
#include "tst_startup_search.moc"
