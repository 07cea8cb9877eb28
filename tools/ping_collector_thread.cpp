/*
 * Runs a ping sweep with one distributing thread and a set of workers around a shared queue.
 * slotSetPingData checks the request and stores it under the mutex, which wakes run(); run()
 * pushes one address after another and then closes the queue. The results come back through
 * slotPingSendFinished, and the sweep is reported as done once their number equals the expected
 * total. A stop sets one flag, empties the queue and is passed on to the workers.
 */
#include "ping_collector_thread.h"

#include "ping_send_thread.h"
#include "ping_sweep_addresses.h"
#include "tzn_standard_c_lib.h"

namespace {
// A stopped thread ends within a kill of its ping; this bound only guards
// the destructor against a thread that never returns.
constexpr unsigned long kEndWaitMs = 10000;
} // namespace

CPingCollectorThread::CPingCollectorThread(QObject *parent, int waitSeconds, const QString &program)
    : QThread(parent)
{
    qRegisterMetaType<ePingStatus>("ePingStatus");
    qRegisterMetaType<stPingFinishData>("stPingFinishData");
    // QThread emits finished from the ending thread, so the call is queued to the thread this
    // object lives on and m_endedThreads needs no lock.
    connect(this, &QThread::finished, this, &CPingCollectorThread::slotThreadEnded);
    for (int i = 0; i < kWorkerCount; ++i) {
        auto *worker = new CPingSendThread(this, &m_queue, waitSeconds, program);
        m_workers.append(worker);
        connect(this, &CPingCollectorThread::signalStop, worker, &CPingSendThread::slotStop);
        connect(worker, &CPingSendThread::signalPingSendFinished, this, &CPingCollectorThread::slotPingSendFinished);
        connect(worker, &QThread::finished, this, &CPingCollectorThread::slotThreadEnded);
        worker->start(QThread::InheritPriority);
    }
    OutputDebugLog(QStringLiteral("作成したpingスレッド数 %1").arg(kWorkerCount));
}

CPingCollectorThread::~CPingCollectorThread()
{
    // This must come before the waits: it wakes run() whether it sleeps on m_wake or inside Push.
    slotStop();
    bool ended = wait(kEndWaitMs);
    for (CPingSendThread *worker : qAsConst(m_workers)) {
        disconnect(this, nullptr, worker, nullptr);
        disconnect(worker, nullptr, this, nullptr);
        // wait() stands first in the expression so that a worker is still waited for after an
        // earlier one timed out.
        ended = worker->wait(kEndWaitMs) && ended;
    }
    if (!ended) {
        // Deleting a running thread would abort the program; leave it to
        // the process's end instead.
        OutputDebugLog(QStringLiteral("CPingCollectorThread: a thread did not end; left running"));
        for (CPingSendThread *worker : qAsConst(m_workers))
            worker->setParent(nullptr);
        return;
    }
    qDeleteAll(m_workers);
    m_workers.clear();
    OutputDebugLog(QStringLiteral("CPingCollectorThread destroyed"));
}

void CPingCollectorThread::slotSetPingData(const QVariant &status, const QString &first, const QString &last)
{
    // A collector serves one sweep; a second call is ignored, even after a refused first one.
    if (m_isStarted)
        return;
    m_isStarted = true;
    const ePingStatus kind = status.value<ePingStatus>();
    qint64 count = 0;
    const bool known = kind == PING_STATUS_SINGLE || kind == PING_STATUS_RANGE || kind == PING_STATUS_NETWORK_SEARCH;
    quint32 start = 0;
    quint32 end = 0;
    if (!known || !PingSweep::IsValidSweep(first, last, kind != PING_STATUS_SINGLE, &count)
        || count > PingSweep::kMostAddresses || !PingSweep::ParseIpv4(first, start)
        || (kind != PING_STATUS_SINGLE && !PingSweep::ParseIpv4(last, end))) {
        OutputDebugLog(QStringLiteral("CPingCollectorThread refused the sweep %1 \"%2\" - \"%3\"")
                           .arg(int(kind))
                           .arg(QString::fromUtf8(first.toUtf8().toPercentEncoding(" .:;/")),
                                QString::fromUtf8(last.toUtf8().toPercentEncoding(" .:;/"))));
        m_totalCount = 0;
        emit signalPingDoneAll();
        return;
    }
    // The last address is not parsed for a single ping; equal bounds make run() push exactly one
    // address.
    if (kind == PING_STATUS_SINGLE)
        end = start;
    m_totalCount = count;
    m_reportedCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pingStatus = kind;
        m_startAddr = start;
        m_endAddr = end;
        m_hasData = true;
    }
    m_wake.notify_all();
}

void CPingCollectorThread::run()
{
    quint32 start = 0;
    quint32 end = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also catches a request or a stop that came before this thread got here.
        m_wake.wait(lock, [this] { return m_hasData || m_stop.load(); });
        if (m_stop.load())
            return;
        start = m_startAddr;
        end = m_endAddr;
    }
    // The queue holds the distribution up while the workers are busy.
    for (quint64 address = start; address <= end; ++address) {
        if (m_stop.load() || !m_queue.Push(static_cast<quint32>(address)))
            return;
    }
    m_queue.Close();
}

void CPingCollectorThread::slotPingSendFinished(const QVariant &data)
{
    if (m_stop.load())
        return;
    const stPingFinishData result = data.value<stPingFinishData>();
    ++m_reportedCount;
    emit signalPingDoneOne(result.result, result.resultText, result.ipAddress);
    // The receiver may have stopped the sweep meanwhile.
    if (!m_stop.load() && m_reportedCount == m_totalCount)
        emit signalPingDoneAll();
}

void CPingCollectorThread::slotStop()
{
    {
        // Setting the flag under the mutex keeps it from falling between run()'s check and its
        // sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    m_queue.Stop();
    emit signalStop();
}

void CPingCollectorThread::slotThreadEnded()
{
    ++m_endedThreads;
    if (IsAllThreadsEnded())
        emit signalAllThreadsEnded();
}
