// The library event loop on a clock of the test's own: timers added, moved
// and deleted from callbacks, the order of equal deadlines, the next due time
// of a recurring timer, the wait without a deadline, socket handlers that
// remove and re-add themselves, wake handlers, re-entry, and the set that is
// full at 1024 sockets. Freed objects touched again show under ASan.

#include "aud_event_loop.h"
#include "aud_compare.h"

#include "test_main.h"

#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Time stands still unless a wait or a callback moves it; a wait with
// sockets asks the system without blocking, so that ready sockets are real.
struct FakeClock
{
    int64_t now = 1000 * 1000000LL;
    int64_t wallOffset = 1700000000LL * 1000000LL; // the wall clock is this far ahead
    std::vector<int64_t> waits;
    std::vector<size_t> polled;

    static int64_t Now(void *c) { return static_cast<FakeClock *>(c)->now; }
    static int Wait(void *c, struct pollfd *fds, size_t n, int64_t timeout)
    {
        auto *self = static_cast<FakeClock *>(c);
        self->waits.push_back(timeout);
        self->polled.push_back(n);
        if (n) {
            const int rc = poll(fds, static_cast<nfds_t>(n), 0);
            if (rc != 0)
                return rc;
        }
        self->now += timeout;
        return 0;
    }
    static int64_t Wall(void *c)
    {
        auto *self = static_cast<FakeClock *>(c);
        return self->now + self->wallOffset;
    }
    aud_event_loop_clock Clock() { return aud_event_loop_clock{Now, Wait, this}; }
};

struct Fixture
{
    FakeClock clock;
    aud_event_loop *loop = nullptr;
    Fixture()
    {
        aud_event_loop_new(&loop);
        const aud_event_loop_clock c = clock.Clock();
        aud_event_loop_set_clock(loop, &c);
        aud_event_loop_set_wall_clock(loop, FakeClock::Wall, &clock);
    }
    ~Fixture() { aud_event_loop_free(loop); }
    // What the last pass waited; 0 when it did not wait at all.
    int64_t Waited() const { return clock.waits.empty() ? 0 : clock.waits.back(); }
    aud_error Run(int64_t maxUs = 0)
    {
        clock.waits.clear();
        clock.polled.clear();
        const aud_utime w{static_cast<int32_t>(maxUs / 1000000), static_cast<int32_t>(maxUs % 1000000)};
        return aud_event_loop_run(loop, &w, nullptr);
    }
};

// What the callbacks did, in order.
std::vector<QString> g_log;
Fixture *g_fx = nullptr;

void LogTimer(int, aud_timer *t)
{
    g_log.push_back(QString::fromLatin1(static_cast<const char *>(aud_timer_get_user_data(t))));
}

aud_utime Us(int64_t us)
{
    return aud_utime{static_cast<int32_t>(us / 1000000), static_cast<int32_t>(us % 1000000)};
}

} // namespace

class TestAudEventLoop : public QObject
{
    Q_OBJECT

private slots:
    void init() { g_log.clear(); }
    void equalDeadlinesKeepOrder();
    void timerAddedInCallbackWaitsForNextPass();
    void intervalCountsFromPassStart();
    void callbacksDeleteAndRescheduleTimers();
    void waitBounds_data();
    void waitBounds();
    void reusableAndOneShot();
    void reentryRefused();
    void deferredCalls();
    void wakeHandlers();
    void socketHandlerReaddsItself();
    void fullSocketSet();
    void wallClockStep();
    void systemClock();
};

void TestAudEventLoop::equalDeadlinesKeepOrder()
{
    Fixture fx;
    const aud_utime d = Us(500000);
    const char *names[] = {"a", "b", "c", "d"};
    aud_timer *t[4];
    // c before the others, then three on one deadline in the order made.
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, &d, (void *)names[1], &t[1]), AUD_SUCCESS);
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, &d, (void *)names[0], &t[0]), AUD_SUCCESS);
    const aud_utime early = Us(100000);
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, &early, (void *)names[2], &t[2]), AUD_SUCCESS);
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, &d, (void *)names[3], &t[3]), AUD_SUCCESS);
    fx.Run(2000000); // waits until the first deadline only
    QCOMPARE(fx.Waited(), int64_t(100000));
    fx.Run(2000000);
    QCOMPARE(fx.Waited(), int64_t(400000));
    fx.Run(0);
    QCOMPARE(g_log, (std::vector<QString>{"c", "b", "a", "d"}));
}

void TestAudEventLoop::timerAddedInCallbackWaitsForNextPass()
{
    Fixture fx;
    g_fx = &fx;
    auto addPast = [](int, aud_timer *) {
        g_log.push_back(QStringLiteral("outer"));
        // Due at once, even in the past: still the next pass's.
        aud_utime past;
        aud_timer *inner = nullptr;
        const aud_utime zero{0, 0};
        aud_utime wallPast{1700000000, 0};
        (void)past;
        aud_timer_new_scheduled(g_fx->loop, LogTimer, &wallPast, &zero, (void *)"inner", &inner);
        aud_timer_new_scheduled(g_fx->loop, LogTimer, nullptr, &zero, (void *)"inner2", &inner);
    };
    aud_timer *t = nullptr;
    const aud_utime zero{0, 0};
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, addPast, nullptr, &zero, nullptr, &t), AUD_SUCCESS);
    fx.Run(1000);
    QCOMPARE(g_log, (std::vector<QString>{"outer"}));
    // The pass waited no time: work is due.
    QCOMPARE(fx.Waited(), int64_t(0));
    fx.Run(1000);
    QCOMPARE(g_log, (std::vector<QString>{"outer", "inner", "inner2"}));
    g_fx = nullptr;
}

void TestAudEventLoop::intervalCountsFromPassStart()
{
    Fixture fx;
    g_fx = &fx;
    auto slow = [](int, aud_timer *) {
        g_log.push_back(QStringLiteral("tick"));
        g_fx->clock.now += 300000; // the callback takes 300 ms
    };
    aud_timer *t = nullptr;
    const aud_utime second = Us(1000000);
    AUD_COMPARE(aud_timer_new_interval(fx.loop, slow, nullptr, &second, nullptr, &t), AUD_SUCCESS);
    QVERIFY(aud_timer_is_interval(t));
    fx.clock.now += 1000000;
    const int64_t passStart = fx.clock.now;
    fx.Run(5000000);
    QCOMPARE(g_log.size(), size_t(1));
    // Due one second after the pass began, not after the callback ended.
    QCOMPARE(passStart + 1000000 - (passStart + 300000), fx.Waited());
    fx.Run(5000000);
    QCOMPARE(g_log.size(), size_t(2));
    const aud_utime bad{0, 0};
    AUD_COMPARE(aud_timer_start_interval(t, nullptr, &bad), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_timer_delete(t), AUD_SUCCESS);
    fx.Run(5000000);
    QCOMPARE(g_log.size(), size_t(2));
    g_fx = nullptr;
}

namespace {
aud_timer *g_victim = nullptr;
aud_timer *g_moved = nullptr;
}

void TestAudEventLoop::callbacksDeleteAndRescheduleTimers()
{
    Fixture fx;
    g_fx = &fx;
    // Both due in this pass: the first deletes the second before its turn,
    // reschedules a third, and deletes itself.
    auto killer = [](int, aud_timer *self) {
        g_log.push_back(QStringLiteral("killer"));
        aud_timer_delete(g_victim);
        const aud_utime d{0, 10};
        aud_timer_start_at(g_moved, nullptr, &d);
        aud_timer_delete(self);
    };
    const aud_utime zero{0, 0};
    aud_timer *k = nullptr;
    AUD_COMPARE(aud_timer_new(fx.loop, killer, nullptr, &k), AUD_SUCCESS);
    AUD_COMPARE(aud_timer_start_at(k, nullptr, &zero), AUD_SUCCESS);
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, &zero, (void *)"victim", &g_victim), AUD_SUCCESS);
    AUD_COMPARE(aud_timer_new(fx.loop, LogTimer, (void *)"moved", &g_moved), AUD_SUCCESS);
    const aud_utime later = Us(30000000);
    AUD_COMPARE(aud_timer_start_at(g_moved, nullptr, &later), AUD_SUCCESS);
    fx.Run(60000000);
    QCOMPARE(g_log, (std::vector<QString>{"killer"}));
    // The moved timer now bounds the wait at 10 us instead of 30 s.
    QCOMPARE(fx.Waited(), int64_t(10));
    fx.Run(60000000);
    QCOMPARE(g_log, (std::vector<QString>{"killer", "moved"}));
    // A reusable one-shot timer is idle after firing and can start again.
    QVERIFY(!aud_timer_is_scheduled(g_moved));
    aud_utime due;
    QCOMPARE(aud_timer_get_due_time(g_moved, &due), 0);
    AUD_COMPARE(aud_timer_start_at(g_moved, nullptr, &zero), AUD_SUCCESS);
    QVERIFY(aud_timer_is_scheduled(g_moved));
    AUD_COMPARE(aud_timer_cancel(g_moved), AUD_SUCCESS);
    fx.Run(0);
    QCOMPARE(g_log.size(), size_t(2));
    aud_timer_delete(g_moved);
    g_fx = nullptr;
}

void TestAudEventLoop::waitBounds_data()
{
    QTest::addColumn<bool>("noMaximum");
    QTest::addColumn<qint64>("maxUs");
    QTest::addColumn<qint64>("expect");
    QTest::newRow("no maximum: 60 s") << true << qint64(0) << qint64(60000000);
    QTest::newRow("maximum 250 ms") << false << qint64(250000) << qint64(250000);
    QTest::newRow("carried microseconds") << false << qint64(1500000) << qint64(1500000);
}

void TestAudEventLoop::waitBounds()
{
    QFETCH(bool, noMaximum);
    QFETCH(qint64, maxUs);
    QFETCH(qint64, expect);
    Fixture fx;
    aud_event_loop_stats stats{};
    if (noMaximum) {
        AUD_COMPARE(aud_event_loop_run(fx.loop, nullptr, &stats), AUD_SUCCESS);
    } else {
        // The microseconds part given as more than a million is carried.
        const aud_utime w{static_cast<int32_t>(maxUs / 1000000 - (maxUs >= 1000000 ? 1 : 0)),
                          static_cast<int32_t>(maxUs % 1000000 + (maxUs >= 1000000 ? 1000000 : 0))};
        AUD_COMPARE(aud_event_loop_run(fx.loop, &w, &stats), AUD_SUCCESS);
    }
    QCOMPARE(fx.clock.waits.size(), size_t(1));
    QCOMPARE(fx.clock.waits[0], int64_t(expect));
    QCOMPARE(fx.clock.polled[0], size_t(0));
    const int64_t wakeGap = (int64_t(stats.next_wake.tv_sec) - stats.start.tv_sec) * 1000000
                          + (stats.next_wake.tv_usec - stats.start.tv_usec);
    QCOMPARE(wakeGap, int64_t(expect));
    const aud_utime negative{-1, 0};
    AUD_COMPARE(aud_event_loop_run(fx.loop, &negative, nullptr), AUD_ERR_INVALIDPARAMETER);
}

void TestAudEventLoop::reusableAndOneShot()
{
    Fixture fx;
    aud_timer *t = nullptr;
    const aud_utime d = Us(1000);
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, &d, (void *)"x", &t), AUD_SUCCESS);
    // Only reusable timers may be cancelled.
    AUD_COMPARE(aud_timer_cancel(t), AUD_ERR_INVALIDPARAMETER);
    QVERIFY(!aud_timer_is_reusable(t));
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, nullptr, nullptr, &t), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_timer_new(fx.loop, nullptr, nullptr, &t), AUD_ERR_INVALIDPARAMETER);
    const aud_utime negative{-1, 0};
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, &negative, nullptr, &t), AUD_ERR_INVALIDPARAMETER);
    // The one-shot timer frees itself after firing (ASan judges the rest).
    fx.Run(5000);
    fx.Run(5000);
    QCOMPARE(g_log, (std::vector<QString>{"x"}));

    // Due times read back on the caller's clock.
    aud_timer *r = nullptr;
    AUD_COMPARE(aud_timer_new(fx.loop, LogTimer, (void *)"r", &r), AUD_SUCCESS);
    const aud_utime at = Us(fx.clock.now + fx.clock.wallOffset + 2500000);
    AUD_COMPARE(aud_timer_start_at(r, &at, nullptr), AUD_SUCCESS);
    aud_utime due{};
    QCOMPARE(aud_timer_get_due_time(r, &due), 1);
    QCOMPARE(due.tv_sec, at.tv_sec);
    QCOMPARE(due.tv_usec, at.tv_usec);
    aud_timer_delete(r);
}

void TestAudEventLoop::reentryRefused()
{
    Fixture fx;
    g_fx = &fx;
    static aud_error nested, freed;
    auto reenter = [](int, aud_timer *) {
        nested = aud_event_loop_run(g_fx->loop, nullptr, nullptr);
        freed = aud_event_loop_free(g_fx->loop);
    };
    aud_timer *t = nullptr;
    const aud_utime zero{0, 0};
    aud_timer_new_scheduled(fx.loop, reenter, nullptr, &zero, nullptr, &t);
    fx.Run(0);
    AUD_COMPARE(nested, AUD_ERR_INVALIDSTATE);
    AUD_COMPARE(freed, AUD_ERR_INVALIDSTATE);
    AUD_COMPARE(aud_event_loop_free(nullptr), AUD_ERR_INVALIDPARAMETER);
    g_fx = nullptr;
}

void TestAudEventLoop::deferredCalls()
{
    Fixture fx;
    static int calls = 0;
    calls = 0;
    auto once = [](int, aud_deferred *d) {
        ++calls;
        aud_deferred_delete(d); // freed at the end of the pass
    };
    auto every = [](int, aud_deferred *) { ++calls; };
    aud_deferred *a = nullptr, *b = nullptr;
    AUD_COMPARE(aud_event_loop_add_deferred(fx.loop, once, nullptr, &a), AUD_SUCCESS);
    AUD_COMPARE(aud_event_loop_add_deferred(fx.loop, every, nullptr, &b), AUD_SUCCESS);
    const aud_utime period = Us(20000);
    AUD_COMPARE(aud_deferred_set_period(b, &period), AUD_SUCCESS);
    fx.Run(1000000);
    QCOMPARE(calls, 2);
    // A call with a period bounds the wait by it.
    QCOMPARE(fx.Waited(), int64_t(20000));
    fx.Run(1000000);
    QCOMPARE(calls, 3);
    const aud_utime negative{0, -5};
    AUD_COMPARE(aud_deferred_set_delay(b, &negative), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_deferred_set_period(b, &negative), AUD_ERR_INVALIDPARAMETER);
    aud_deferred_delete(b);
}

void TestAudEventLoop::wakeHandlers()
{
    Fixture fx;
    static int woke = 0;
    woke = 0;
    auto wake = [](int flag, aud_event_loop *, uint32_t, void *) { woke += flag ? 100 : 1; };
    uint32_t id = 0;
    AUD_COMPARE(aud_event_loop_add_wake_handler(fx.loop, &id, wake, nullptr), AUD_SUCCESS);
    AUD_COMPARE(aud_event_loop_remove_wake_handler(fx.loop, id, wake, &woke), AUD_ERR_NOTFOUND);
    AUD_COMPARE(aud_event_loop_remove_wake_handler(fx.loop, id, wake, nullptr), AUD_SUCCESS);
    fx.Run(1000);
    QCOMPARE(woke, 0);
    QCOMPARE(fx.Waited(), int64_t(1000));

    // More than the first 16 entries: the array grows.
    for (int i = 0; i < 40; ++i)
        AUD_COMPARE(aud_event_loop_add_wake_handler(fx.loop, &id, wake, nullptr), AUD_SUCCESS);
    QCOMPARE(aud_wake_id_index(id), uint32_t(39));
    fx.Run(1000);
    // Waiting handlers make the pass not wait; each runs once.
    QCOMPARE(fx.Waited(), int64_t(0));
    QCOMPARE(woke, 40);
    fx.Run(1000);
    QCOMPARE(woke, 40);
    // Handlers still waiting when the loop is freed hear it with flag 1.
    AUD_COMPARE(aud_event_loop_add_wake_handler(fx.loop, &id, wake, nullptr), AUD_SUCCESS);
    QVERIFY(id & 0x80000000u);
    aud_event_loop_free(fx.loop);
    fx.loop = nullptr;
    QCOMPARE(woke, 140);
    AUD_COMPARE(aud_event_loop_add_wake_handler(nullptr, &id, wake, nullptr), AUD_ERR_INVALIDPARAMETER);
}

namespace {
struct SocketCase
{
    Fixture *fx;
    int calls = 0;
    char drained[8];
};

void Readd(int, aud_socket s, int set, void *ctx)
{
    auto *c = static_cast<SocketCase *>(ctx);
    ++c->calls;
    (void)!read(s, c->drained, sizeof c->drained);
    aud_event_loop_remove_socket(c->fx->loop, s, set);
    aud_event_loop_add_socket(c->fx->loop, s, set, Readd, ctx);
}

void Count(int, aud_socket, int, void *ctx)
{
    ++*static_cast<int *>(ctx);
}
} // namespace

void TestAudEventLoop::socketHandlerReaddsItself()
{
    Fixture fx;
    int sv[2];
    QVERIFY(socketpair(AF_UNIX, SOCK_DGRAM, 0, sv) == 0);
    SocketCase c{&fx, 0, {}};
    AUD_COMPARE(aud_event_loop_add_socket(fx.loop, sv[0], AUD_EVENT_SET_READ, Readd, &c), AUD_SUCCESS);
    AUD_COMPARE(aud_event_loop_add_socket(fx.loop, sv[0], AUD_EVENT_SET_READ, Readd, &c), AUD_ERR_ALREADY);
    AUD_COMPARE(aud_event_loop_set_socket_handler(fx.loop, sv[0], AUD_EVENT_SET_WRITE, Readd, &c,
                                                  AUD_EVENT_CHANGE_HANDLER),
                AUD_ERR_NOTFOUND);
    AUD_COMPARE(aud_event_loop_add_socket(fx.loop, AUD_SOCKET_INVALID, 0, Readd, &c), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_event_loop_add_socket(fx.loop, sv[0], 3, Readd, &c), AUD_ERR_INVALIDPARAMETER);
    for (int round = 1; round <= 3; ++round) {
        QVERIFY(write(sv[1], "x", 1) == 1);
        fx.Run(1000);
        QCOMPARE(c.calls, round);
        QVERIFY(aud_event_loop_find_socket_handler(fx.loop, sv[0], AUD_EVENT_SET_READ) != nullptr);
        QCOMPARE((fx.clock.polled.empty() ? size_t(0) : fx.clock.polled.back()), size_t(1));
    }
    // Removed for good: no longer polled.
    AUD_COMPARE(aud_event_loop_remove_socket(fx.loop, sv[0], AUD_EVENT_SET_READ), AUD_SUCCESS);
    QVERIFY(aud_event_loop_find_socket_handler(fx.loop, sv[0], AUD_EVENT_SET_READ) == nullptr);
    fx.Run(1000);
    QCOMPARE((fx.clock.polled.empty() ? size_t(0) : fx.clock.polled.back()), size_t(0));

    // A writable socket in the write set, dispatched with its set index.
    int writes = 0;
    AUD_COMPARE(aud_event_loop_add_socket(fx.loop, sv[1], AUD_EVENT_SET_WRITE, Count, &writes), AUD_SUCCESS);
    aud_event_loop_stats stats{};
    AUD_COMPARE(aud_event_loop_poll_sockets(fx.loop, &stats), AUD_SUCCESS);
    QCOMPARE(writes, 1);
    QCOMPARE(stats.socket_callbacks[AUD_EVENT_SET_WRITE], uint32_t(1));
    QCOMPARE(QString::fromLatin1(aud_event_loop_set_name(AUD_EVENT_SET_EXCEPTION)), QStringLiteral("EXCEPTION"));
    QCOMPARE(QString::fromLatin1(aud_event_loop_set_name(7)), QStringLiteral("???"));
    close(sv[0]);
    close(sv[1]);
}

void TestAudEventLoop::fullSocketSet()
{
    Fixture fx;
    int count = 0;
    // Handler numbers only: the fake wait polls nothing real for them.
    for (int i = 0; i < AUD_EVENT_LOOP_SET_MAX + 1; ++i)
        AUD_COMPARE(aud_event_loop_add_socket(fx.loop, 100000 + i, AUD_EVENT_SET_READ, Count, &count), AUD_SUCCESS);
    QVERIFY(aud_event_loop_find_socket_handler(fx.loop, 100000 + AUD_EVENT_LOOP_SET_MAX, AUD_EVENT_SET_READ));
    fx.Run(1000);
    QCOMPARE((fx.clock.polled.empty() ? size_t(0) : fx.clock.polled.back()), size_t(AUD_EVENT_LOOP_SET_MAX));
    // A freed place lets the 1025th be watched.
    AUD_COMPARE(aud_event_loop_remove_socket(fx.loop, 100000, AUD_EVENT_SET_READ), AUD_SUCCESS);
    fx.Run(1000);
    QCOMPARE((fx.clock.polled.empty() ? size_t(0) : fx.clock.polled.back()), size_t(AUD_EVENT_LOOP_SET_MAX));
    QCOMPARE(count, 0);
}

void TestAudEventLoop::wallClockStep()
{
    Fixture fx;
    aud_timer *t = nullptr, *at = nullptr;
    const aud_utime tenSeconds = Us(10000000);
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, nullptr, &tenSeconds, (void *)"delay", &t), AUD_SUCCESS);
    aud_utime due{};
    QCOMPARE(aud_timer_get_due_time(t, &due), 1);
    // A time given on the wall clock keeps its distance from now.
    AUD_COMPARE(aud_timer_new_scheduled(fx.loop, LogTimer, &due, nullptr, (void *)"at", &at), AUD_SUCCESS);

    // The wall clock is set an hour ahead, then a day back: the deadlines
    // neither fire early nor move away.
    fx.clock.wallOffset += 3600LL * 1000000;
    fx.Run(60000000);
    QCOMPARE(g_log.size(), size_t(0));
    QCOMPARE(fx.Waited(), int64_t(10000000));
    fx.clock.now -= 10000000; // back to the start, for the second step
    fx.clock.wallOffset -= 86400LL * 1000000;
    fx.Run(60000000);
    QCOMPARE(fx.Waited(), int64_t(10000000));
    fx.Run(60000000);
    QCOMPARE(g_log, (std::vector<QString>{"delay", "at"}));
}

void TestAudEventLoop::systemClock()
{
    // The loop's own clock and wait: a timer 30 ms ahead ends the wait of a
    // pass that may wait a minute, not early and not at the end of that
    // minute (the bound is half of it, for a busy machine).
    aud_event_loop *loop = nullptr;
    AUD_COMPARE(aud_event_loop_new(&loop), AUD_SUCCESS);
    static QElapsedTimer clock;
    static qint64 firedAt;
    firedAt = -1;
    auto note = [](int, aud_timer *) { firedAt = clock.elapsed(); };
    aud_timer *t = nullptr;
    const aud_utime d{0, 30000};
    clock.start();
    AUD_COMPARE(aud_timer_new_scheduled(loop, note, nullptr, &d, nullptr, &t), AUD_SUCCESS);
    // A pass runs the timers due at its start, then waits: the pass whose
    // wait the timer ended runs nothing, the one after it runs the timer.
    // Once the timer is due the passes wait no more, or the test would sit
    // out the minute of the pass that runs it.
    const aud_utime most{60, 0};
    const aud_utime none{0, 0};
    while (firedAt < 0 && clock.elapsed() < 30000)
        AUD_COMPARE(aud_event_loop_run(loop, clock.elapsed() < 30 ? &most : &none, nullptr), AUD_SUCCESS);
    QVERIFY(firedAt >= 30);
    QVERIFY2(firedAt < 30000, qPrintable(QString::number(firedAt)));
    // Its due time reads back on the wall clock, about now plus the delay.
    aud_timer *r = nullptr;
    AUD_COMPARE(aud_timer_new(loop, LogTimer, (void *)"r", &r), AUD_SUCCESS);
    const aud_utime minute{60, 0};
    AUD_COMPARE(aud_timer_start_at(r, nullptr, &minute), AUD_SUCCESS);
    aud_utime due{};
    QCOMPARE(aud_timer_get_due_time(r, &due), 1);
    const qint64 ahead = qint64(due.tv_sec) - QDateTime::currentSecsSinceEpoch();
    QVERIFY2(ahead >= 30 && ahead <= 61, qPrintable(QString::number(ahead)));
    AUD_COMPARE(aud_event_loop_free(loop), AUD_SUCCESS);
}

TZN_TEST_GUILESS_MAIN(TestAudEventLoop)
#include "tst_aud_event_loop.moc"
