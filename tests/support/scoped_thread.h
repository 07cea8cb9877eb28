// A thread of a test that is always joined: a failed QCOMPARE returns from the
// test function at once, and a std::thread still joinable then would end the
// whole binary through std::terminate. When the thread is still running as it
// goes out of scope, beforeJoin (optional) first tells its work to end (a stop
// flag, a release), so that join is bounded by the work's own bounds. Join()
// is the test's own, plain join.

#ifndef TZN_SCOPED_THREAD_H
#define TZN_SCOPED_THREAD_H

#include <functional>
#include <thread>
#include <utility>

class CScopedThread
{
public:
    explicit CScopedThread(std::function<void()> work, std::function<void()> beforeJoin = {})
        : m_beforeJoin(std::move(beforeJoin)), m_thread(std::move(work))
    {
    }
    ~CScopedThread()
    {
        if (!m_thread.joinable())
            return;
        if (m_beforeJoin)
            m_beforeJoin();
        m_thread.join();
    }
    CScopedThread(const CScopedThread &) = delete;
    CScopedThread &operator=(const CScopedThread &) = delete;

    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::function<void()> m_beforeJoin;
    std::thread m_thread;
};

#endif // TZN_SCOPED_THREAD_H
