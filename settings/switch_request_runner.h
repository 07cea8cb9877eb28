#ifndef SWITCH_REQUEST_RUNNER_H
#define SWITCH_REQUEST_RUNNER_H

// Runs the blocking requests of a per-switch dialog (each a few exchanges
// with the switch, every one bounded by the controller's time-out) on a
// thread of its own, one at a time, and hands the result back to the
// dialog's thread, as the settings window's thread does for its edits: the
// job is handed over under a mutex with a condition, the result under the
// same mutex with a queued signal. The dialog stays responsive and paints
// while the switch answers; a second request while one runs is refused, so
// a second click sends nothing twice. Once the runner (a child of its
// dialog) is gone, a pending result is dropped with it.

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

class CSwitchRequestRunner : public QObject
{
    Q_OBJECT
public:
    explicit CSwitchRequestRunner(QObject *parent = nullptr);
    // Ends the thread once the request in progress is over (bounded by the
    // controller's time-out; the dialogs do not close while one runs).
    ~CSwitchRequestRunner() override;

    // Starts job on the request thread; done(result of job) follows on this
    // object's thread. False, with nothing started, while a request runs.
    bool Run(std::function<int()> job, std::function<void(int)> done);
    bool IsBusy() const { return m_busy; }

signals:
    // true as a request starts, false just before its done() runs (which
    // may start the next one).
    void BusyChanged(bool busy);
    // From the request thread: a result is waiting.
    void JobEnded();

private slots:
    void TakeResult();

private:
    void Loop();

    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;                    // guards the four below
    std::condition_variable m_condition;   // a job handed over, or the stop
    std::function<int()> m_job;
    bool m_stop = false;
    bool m_ended = false;
    int m_result = 0;
    // The owner's thread only.
    std::function<void(int)> m_done;
    bool m_busy = false;
};

#endif // SWITCH_REQUEST_RUNNER_H
