#ifndef SWITCH_REQUEST_RUNNER_H
#define SWITCH_REQUEST_RUNNER_H

// Runs the blocking requests of a per-switch dialog (each a few exchanges
// with the switch, every one bounded by the controller's time-out) on a
// thread of its own, one at a time, and hands the result back to the
// dialog's thread, as the settings window's thread does for its edits. The
// dialog stays responsive and paints while the switch answers; a second
// request while one runs is refused, so a second click sends nothing twice.
//
// The result reaches done() through a queued call on the runner's own
// thread; once the runner (a child of its dialog) is gone, a pending result
// is dropped with it.

#include <QObject>
#include <QThread>

#include <functional>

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

private:
    QThread m_thread;
    QObject *m_worker = nullptr;   // lives on m_thread; the jobs run in its context
    bool m_busy = false;           // read and written on the owner's thread only
};

#endif // SWITCH_REQUEST_RUNNER_H
