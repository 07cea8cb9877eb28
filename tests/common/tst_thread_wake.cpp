// The waiting point of the worker threads: a thread that waits with a
// deadline far away wakes at once for a set flag, a notified change, a
// pulse or a process-wide wake; a process-wide wake that comes before the
// wait is not lost; a pulse counted before the wait ends it; the deadline
// ends a wait that nothing else ends.

#include "thread_wake.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

namespace {

// Longer than any test may take: a wait that returns did not time out.
constexpr int64_t kFarMs = 600000;
// How long a test waits for the waiting thread to come back.
constexpr auto kBounded = std::chrono::seconds(10);

} // namespace

class TestThreadWake : public QObject
{
    Q_OBJECT
private slots:
    void wakesAtOnce_data();
    void wakesAtOnce();
    void broadcastBeforeTheWaitIsNotLost();
    void pulseBeforeTheWaitEndsIt();
    void deadlineEndsAWait();
};

void TestThreadWake::wakesAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("done");
    QTest::newRow("set stop flag") << QStringLiteral("set") << true;
    QTest::newRow("change then notify") << QStringLiteral("notify") << true;
    QTest::newRow("pulse") << QStringLiteral("pulse") << true;
    QTest::newRow("wake all, flag unset") << QStringLiteral("all") << false;
}

void TestThreadWake::wakesAtOnce()
{
    QFETCH(QString, how);
    QFETCH(bool, done);
    CThreadWake wake;
    std::atomic<uint8_t> stop{0};
    std::atomic<bool> waiting{false};
    const uint64_t pulses = wake.Pulses();
    auto waiter = std::async(std::launch::async, [&] {
        waiting.store(true);
        return wake.WaitFor(kFarMs, [&] { return stop.load() != 0 || wake.Pulses() != pulses; });
    });
    QTRY_VERIFY_WITH_TIMEOUT(waiting.load(), 10000);
    // Whether the waiter sleeps already or is just about to: either way the
    // wake ends its wait.
    if (how == QLatin1String("set")) {
        wake.Set(stop, 1);
    } else if (how == QLatin1String("notify")) {
        stop.store(1);
        wake.Notify();
    } else if (how == QLatin1String("pulse")) {
        wake.Pulse();
    } else {
        CThreadWake::WakeAll();
    }
    QVERIFY2(waiter.wait_for(kBounded) == std::future_status::ready, "the waiting thread did not wake");
    QCOMPARE(waiter.get(), done);
}

void TestThreadWake::broadcastBeforeTheWaitIsNotLost()
{
    // A thread that read a shared condition and then gets to its wait after
    // the condition changed must not sleep through the change.
    CThreadWake wake;
    CThreadWake::WakeAll();
    auto waiter = std::async(std::launch::async, [&] { return wake.WaitFor(kFarMs, [] { return false; }); });
    QVERIFY2(waiter.wait_for(kBounded) == std::future_status::ready, "the earlier wake was lost");
    QCOMPARE(waiter.get(), false);
}

void TestThreadWake::pulseBeforeTheWaitEndsIt()
{
    // The reapers' pattern: note the count, look, then wait for a new count.
    CThreadWake wake;
    const uint64_t seen = wake.Pulses();
    wake.Pulse(); // a worker started while the reaper looked
    auto waiter = std::async(std::launch::async, [&] { return wake.Wait([&] { return wake.Pulses() != seen; }); });
    QVERIFY2(waiter.wait_for(kBounded) == std::future_status::ready, "the pulse was lost");
    QVERIFY(waiter.get());
}

void TestThreadWake::deadlineEndsAWait()
{
    // SleepFor also sleeps through process-wide wakes.
    CThreadWake wake;
    std::atomic<bool> stopWaking{false};
    auto noise = std::async(std::launch::async, [&] {
        while (!stopWaking.load()) {
            CThreadWake::WakeAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!wake.SleepFor(100, [] { return false; }));
    QVERIFY(clock.elapsed() >= 100);
    stopWaking.store(true);
    noise.get();
}

TZN_TEST_GUILESS_MAIN(TestThreadWake)
#include "tst_thread_wake.moc"
