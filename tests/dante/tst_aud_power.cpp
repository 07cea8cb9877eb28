// The power-state monitor: its states and callbacks on suspend and resume,
// and the wake delay run by the event loop's timer on a clock of the test's
// own, so that five seconds pass without waiting for them.

#include "aud_env.h"
#include "aud_event_loop.h"
#include "aud_power.h"

#include "test_main.h"

#include <QtTest>

#include <unistd.h>

namespace {

// A monotonic clock that moves only when the loop waits.
struct FakeClock {
    int64_t now_us = 1000000;
    static int64_t now(void *ctx) { return static_cast<FakeClock *>(ctx)->now_us; }
    static int wait(void *ctx, struct pollfd *, size_t, int64_t timeout_us)
    {
        if (timeout_us > 0)
            static_cast<FakeClock *>(ctx)->now_us += timeout_us;
        return 0;
    }
};

struct Calls {
    int count = 0;
    QList<int> states;
};

void onChange(aud_power_state_monitor *m)
{
    auto *calls = static_cast<Calls *>(aud_power_state_monitor_get_user_data(m));
    ++calls->count;
    calls->states.append(int(aud_power_state_monitor_get_state(m)));
}

} // namespace

class TestAudPower : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void needsEventLoop();
    void resumeWithoutSuspend();
    void resumeWithoutDelay();
    void suspendCancelsWakeDelay();
    void wakeDelayCompletes();

private:
    // Runs loop passes of at most 100 ms until the fake clock has moved by
    // the given time (bounded by the number of passes).
    void advance(int64_t us);
    aud_power_state_monitor *make(int delaySeconds);

    aud_env *m_env = nullptr;
    FakeClock m_clock;
    Calls m_calls;
    aud_power_state_monitor *m_monitor = nullptr;
};

void TestAudPower::init()
{
    m_clock = FakeClock();
    m_calls = Calls();
    QCOMPARE(aud_env_new(&m_env, nullptr, nullptr), AUD_SUCCESS);
    QVERIFY(aud_env_get_event_loop(m_env));
    const aud_event_loop_clock clock = {FakeClock::now, FakeClock::wait, &m_clock};
    QCOMPARE(aud_event_loop_set_clock(aud_env_get_event_loop(m_env), &clock), AUD_SUCCESS);
}

void TestAudPower::cleanup()
{
    // The monitor goes before the loop that holds its timer.
    aud_power_state_monitor_free(m_monitor);
    m_monitor = nullptr;
    aud_env_close(m_env);
    m_env = nullptr;
}

aud_power_state_monitor *TestAudPower::make(int delaySeconds)
{
    const aud_utime delay = {delaySeconds, 0};
    aud_power_state_monitor *m = nullptr;
    if (aud_power_state_monitor_new(m_env, &delay, &m) != AUD_SUCCESS)
        return nullptr;
    aud_power_state_monitor_set_callback(m, onChange);
    aud_power_state_monitor_set_user_data(m, &m_calls);
    return m;
}

void TestAudPower::advance(int64_t us)
{
    const int64_t until = m_clock.now_us + us;
    const aud_utime step = {0, 100000};
    for (int i = 0; i < 10000 && m_clock.now_us < until; ++i)
        QCOMPARE(aud_event_loop_run(aud_env_get_event_loop(m_env), &step, nullptr), AUD_SUCCESS);
}

void TestAudPower::needsEventLoop()
{
    // The system's own environment has no event loop.
    aud_env *shared = nullptr;
    QCOMPARE(aud_env_open(&shared), AUD_SUCCESS);
    aud_power_state_monitor *m = reinterpret_cast<aud_power_state_monitor *>(1);
    QCOMPARE(aud_power_state_monitor_new(shared, nullptr, &m), AUD_ERR_INVALIDDATA);
    QVERIFY(!m);
    aud_env_close(shared);
    QCOMPARE(aud_power_state_monitor_new(nullptr, nullptr, &m), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(aud_power_state_monitor_new(m_env, nullptr, nullptr), AUD_ERR_INVALIDPARAMETER);
}

void TestAudPower::resumeWithoutSuspend()
{
    m_monitor = make(5);
    QVERIFY(m_monitor);
    QCOMPARE(aud_power_state_monitor_get_state(m_monitor), AUD_POWER_STATE_AWAKE);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_RESUME_AUTOMATIC);
    aud_power_state_monitor_power_event(m_monitor, 10); // another power event
    QCOMPARE(aud_power_state_monitor_get_state(m_monitor), AUD_POWER_STATE_AWAKE);
    QCOMPARE(m_calls.count, 0);
}

void TestAudPower::resumeWithoutDelay()
{
    m_monitor = make(0);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_SUSPEND);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_SUSPEND);
    QCOMPARE(aud_power_state_monitor_get_state(m_monitor), AUD_POWER_STATE_SLEEPING);
    // Both resume events follow one sleep; the second finds the monitor awake.
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_RESUME_SUSPEND);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_RESUME_AUTOMATIC);
    QCOMPARE(m_calls.states, (QList<int>{2, 1}));
}

void TestAudPower::suspendCancelsWakeDelay()
{
    m_monitor = make(5);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_SUSPEND);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_RESUME_SUSPEND);
    QCOMPARE(aud_power_state_monitor_get_state(m_monitor), AUD_POWER_STATE_WAKING);
    advance(2000000);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_SUSPEND);
    QCOMPARE(aud_power_state_monitor_get_state(m_monitor), AUD_POWER_STATE_SLEEPING);
    QCOMPARE(m_calls.states, (QList<int>{2, 3, 2}));
    // The deleted timer never fires.
    advance(10000000);
    QCOMPARE(aud_power_state_monitor_get_state(m_monitor), AUD_POWER_STATE_SLEEPING);
    QCOMPARE(m_calls.count, 3);
}

void TestAudPower::wakeDelayCompletes()
{
    m_monitor = make(5);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_SUSPEND);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_RESUME_AUTOMATIC);
    advance(4900000);
    QCOMPARE(aud_power_state_monitor_get_state(m_monitor), AUD_POWER_STATE_WAKING);
    advance(200000);
    QCOMPARE(aud_power_state_monitor_get_state(m_monitor), AUD_POWER_STATE_AWAKE);
    QCOMPARE(m_calls.states, (QList<int>{2, 3, 1}));
    // A second sleep runs the same course again.
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_SUSPEND);
    aud_power_state_monitor_power_event(m_monitor, AUD_POWER_EVENT_RESUME_SUSPEND);
    advance(5100000);
    QCOMPARE(m_calls.states, (QList<int>{2, 3, 1, 2, 3, 1}));
}

TZN_TEST_GUILESS_MAIN(TestAudPower)
#include "tst_aud_power.moc"
