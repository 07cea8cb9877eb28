#ifndef THREAD_WAKE_H
#define THREAD_WAKE_H

// The waiting point of a worker thread. A thread sleeps here until its own
// deadline (on the monotonic clock) or until its condition holds; whoever
// changes that condition (a stop or request setter, a producer) does it
// through Set or calls Notify afterwards, so the thread wakes at once instead
// of finding out on its next poll. Conditions that every worker reads (the
// main window holding the workers idle, the device it shows) wake all
// waiting threads of the process through WakeAll.
//
// One thread waits on one CThreadWake; any number of threads may set and
// notify. A wait may return early (a WakeAll, a spurious wake-up): callers
// loop and check their deadline again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CThreadWake
{
public:
    using Clock = std::chrono::steady_clock;

    CThreadWake();
    ~CThreadWake();
    CThreadWake(const CThreadWake &) = delete;
    CThreadWake &operator=(const CThreadWake &) = delete;

    // Stores value into flag and wakes the waiting thread.
    template <class T, class V>
    void Set(std::atomic<T> &flag, V value)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            flag.store(static_cast<T>(value));
        }
        m_condition.notify_all();
    }
    // Wakes the waiting thread after its condition changed elsewhere (the
    // change must be visible before this call).
    void Notify();
    // Counts one occurrence of something the waiting thread reacts to (a new
    // worker to watch) and wakes it. A thread that notes Pulses() before it
    // looks, and waits for a different count, misses none.
    void Pulse()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pulses.fetch_add(1);
        }
        m_condition.notify_all();
    }
    uint64_t Pulses() const { return m_pulses.load(); }

    // Waits until done() holds, the deadline passes or a WakeAll arrives;
    // returns done(). done() runs under the wake's lock: it reads atomics
    // only and takes no other lock.
    template <class Done>
    bool WaitUntil(Clock::time_point deadline, Done done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!TakeBroadcast())
            m_condition.wait_until(lock, deadline, [&] { return done() || BroadcastPending(); });
        TakeBroadcast();
        return done();
    }
    // The same for ms milliseconds from now (ms <= 0: no wait).
    template <class Done>
    bool WaitFor(int64_t ms, Done done)
    {
        if (ms <= 0)
            return done();
        return WaitUntil(Clock::now() + std::chrono::milliseconds(ms), done);
    }
    // Like WaitUntil, but a WakeAll does not end it: only done() or the
    // deadline does. For a thread whose turn does not read the shared
    // conditions.
    template <class Done>
    bool SleepUntil(Clock::time_point deadline, Done done)
    {
        while (!WaitUntil(deadline, done)) {
            if (Clock::now() >= deadline)
                return false;
        }
        return true;
    }
    template <class Done>
    bool SleepFor(int64_t ms, Done done)
    {
        if (ms <= 0)
            return done();
        return SleepUntil(Clock::now() + std::chrono::milliseconds(ms), done);
    }
    // The same as WaitUntil without a deadline.
    template <class Done>
    bool Wait(Done done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!TakeBroadcast())
            m_condition.wait(lock, [&] { return done() || BroadcastPending(); });
        TakeBroadcast();
        return done();
    }

    // Wakes every thread of the process that waits on a CThreadWake (or the
    // next wait of one that does not wait now) once.
    static void WakeAll();

private:
    // Under m_mutex: a WakeAll came since this wake last looked.
    bool BroadcastPending() const { return s_generation.load() != m_seenGeneration; }
    // Under m_mutex: notes the WakeAlls seen so far; true when one was new.
    bool TakeBroadcast()
    {
        const uint64_t now = s_generation.load();
        const bool fresh = now != m_seenGeneration;
        m_seenGeneration = now;
        return fresh;
    }

    std::mutex m_mutex;
    std::condition_variable m_condition;
    uint64_t m_seenGeneration;
    std::atomic<uint64_t> m_pulses{0};
    static std::atomic<uint64_t> s_generation;
};

#endif // THREAD_WAKE_H
