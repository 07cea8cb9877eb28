// The window's start-up as the user runs it, against a simulated switch on
// a private link: the first search goes out on the opened interface at
// once, start after start, instead of one search interval later; and a
// search that cannot be sent is logged as failed, not as sent. The search
// interval is set to its longest, so that a lost first search shows as a
// wait of ten seconds. Needs root.

#include "log_capture.h"
#include "sim_window_start.h"
#include "timing_slack.h"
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

// How soon after the window is up its first search must have reached the
// switch; the next search would come ten seconds later.
constexpr int kFirstSearchMs = 200;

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
    QSettings().setValue(QStringLiteral("MoniTimeIntSlave"), 10);
}

void TestStartupSearch::cleanupTestCase()
{
    if (m_sim)
        m_sim->Stop();
    TznLogCapture::Restore();
}

void TestStartupSearch::firstSearchReachesTheSwitchOnEveryStart()
{
    QStringList late;
    for (int start = 0; start < 20; ++start) {
        QVERIFY(m_sim->Clear());
        auto window = std::make_unique<TZNmonitor>();
        QElapsedTimer sinceStart;
        sinceStart.start();
        QCOMPARE(window->GetMacAddressNetworkIFArray(), m_sim->NearMac());
        // Waits for the search itself, a little beyond the limit, so that a
        // late one is told apart from a lost one in the message.
        qint64 seenAfter = -1;
        while (sinceStart.elapsed() < 3 * kFirstSearchMs * TimingSlack()) {
            const QJsonArray log = m_sim->Log();
            if (std::any_of(log.begin(), log.end(), IsSearch)) {
                seenAfter = sinceStart.elapsed();
                break;
            }
            QTest::qWait(5);
        }
        if (seenAfter < 0 || seenAfter > kFirstSearchMs * TimingSlack())
            late << QStringLiteral("start %1: %2").arg(start + 1).arg(
                seenAfter < 0 ? QStringLiteral("no search") : QStringLiteral("%1 ms").arg(seenAfter));
        window.reset();
    }
    QVERIFY2(late.isEmpty(), qPrintable(late.join(QStringLiteral(", "))));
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
