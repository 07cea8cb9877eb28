#include "switch_request_runner.h"

#include <QMetaObject>

CSwitchRequestRunner::CSwitchRequestRunner(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("SwitchRequest"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

CSwitchRequestRunner::~CSwitchRequestRunner()
{
    m_thread.quit();
    m_thread.wait();
}

bool CSwitchRequestRunner::Run(std::function<int()> job, std::function<void(int)> done)
{
    if (m_busy || !job)
        return false;
    m_busy = true;
    emit BusyChanged(true);
    QMetaObject::invokeMethod(
        m_worker,
        [this, job = std::move(job), done = std::move(done)]() {
            const int result = job();
            // Posted to the runner: dropped when the runner is deleted
            // before the event is delivered.
            QMetaObject::invokeMethod(
                this,
                [this, done, result]() {
                    m_busy = false;
                    emit BusyChanged(false);
                    if (done)
                        done(result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}
