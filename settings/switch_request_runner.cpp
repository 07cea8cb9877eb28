/*
 * Run leaves a job in m_job, Loop takes it on the request thread and leaves the result in
 * m_result, and the queued JobEnded brings TakeResult to the owner's thread. m_busy spans the
 * whole trip, so there is one job and one result at most.
 */
#include "switch_request_runner.h"

#include <QThread>

CSwitchRequestRunner::CSwitchRequestRunner(QObject *parent) : QObject(parent)
{
    connect(this, &CSwitchRequestRunner::JobEnded, this, &CSwitchRequestRunner::TakeResult, Qt::QueuedConnection);
    m_thread.reset(QThread::create([this] { Loop(); }));
    m_thread->setObjectName(QStringLiteral("SwitchRequest"));
    m_thread->start();
}

CSwitchRequestRunner::~CSwitchRequestRunner()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_condition.notify_all();
    m_thread->wait();
}

bool CSwitchRequestRunner::Run(std::function<int()> job, std::function<void(int)> done)
{
    if (m_busy || !job)
        return false;
    m_busy = true;
    m_done = std::move(done);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = std::move(job);
    }
    m_condition.notify_all();
    emit BusyChanged(true);
    return true;
}

void CSwitchRequestRunner::Loop()
{
    for (;;) {
        std::function<int()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The stop is tested before the job, so a job not yet taken when the runner is
            // destroyed is dropped, not run.
            m_condition.wait(lock, [this] { return m_stop || m_job; });
            if (m_stop)
                return;
            job = std::move(m_job);
            m_job = nullptr;
        }
        // Runs without the mutex, so the owner's thread never waits for the switch just to take
        // the lock.
        const int result = job();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_result = result;
            m_ended = true;
        }
        emit JobEnded();
    }
}

void CSwitchRequestRunner::TakeResult()
{
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ended)
            return;
        m_ended = false;
        result = m_result;
    }
    // Busy is cleared and m_done emptied before the calls below, because either may call Run again
    // and set both anew.
    m_busy = false;
    std::function<void(int)> done = std::move(m_done);
    m_done = nullptr;
    emit BusyChanged(false);
    if (done)
        done(result);
}
