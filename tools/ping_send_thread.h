#ifndef PING_SEND_THREAD_H
#define PING_SEND_THREAD_H

// One worker of the ping sweep: takes addresses from the sweep's queue and
// pings them one after the other with the shared runner, reporting each
// result to the collector through a queued signal. It ends when the queue
// is closed and empty, or at once on a stop (the ping in progress is
// killed and not reported).

#include "ping_runner.h"

#include <QMetaType>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>

class CPingAddressQueue;
class CPingSendThread;

// The result of one address.
struct stPingFinishData
{
    CPingSendThread *sender = nullptr; // the worker that reports
    int result = CPingRunner::eCouldNotRun; // CPingRunner::EResult
    QString resultText;                // what went wrong, for eCouldNotRun
    QString ipAddress;                 // "%1.%2.%3.%4"
};
Q_DECLARE_METATYPE(stPingFinishData)

class CPingSendThread : public QThread
{
    Q_OBJECT
public:
    // queue is the collector's and outlives the thread.
    CPingSendThread(QObject *collector, CPingAddressQueue *queue, int waitSeconds, const QString &program);
    ~CPingSendThread() override;

signals:
    void signalPingSendFinished(const QVariant &data);

public slots:
    // Any thread; returns at once.
    void slotStop();

protected:
    void run() override;

private:
    CPingAddressQueue *const m_queue;
    const int m_waitSeconds;
    std::atomic<bool> m_stop{false};
    CPingRunner m_runner{&m_stop};
};

#endif // PING_SEND_THREAD_H
