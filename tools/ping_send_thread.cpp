/*
 * Pings addresses popped from a shared queue on a worker thread and emits one result per completed
 * ping. A stop flag checked before and after each ping ends the loop.
 */
#include "ping_send_thread.h"

#include "ping_address_queue.h"
#include "ping_sweep_addresses.h"
#include "tzn_standard_c_lib.h"

CPingSendThread::CPingSendThread(QObject *collector, CPingAddressQueue *queue, int waitSeconds,
                                 const QString &program)
    : QThread(collector), m_queue(queue), m_waitSeconds(waitSeconds)
{
    m_runner.SetProgram(program);
}

CPingSendThread::~CPingSendThread()
{
    OutputDebugLog(QStringLiteral("CPingSendThread destroyed"));
}

void CPingSendThread::slotStop()
{
    m_stop.store(true);
    // The flag goes first, so that the loop finds it set once the interrupted ping returns.
    m_runner.Interrupt();
}

void CPingSendThread::run()
{
    quint32 address = 0;
    while (!m_stop.load() && m_queue->Pop(address)) {
        stPingFinishData data;
        data.sender = this;
        data.ipAddress = PingSweep::Ipv4Text(address);
        const CPingRunner::StResult run = m_runner.Run(data.ipAddress, m_waitSeconds);
        // A ping that finished just as the stop came is dropped too.
        if (run.result == CPingRunner::eStopped || m_stop.load())
            break;
        data.result = run.result;
        data.resultText = run.detail;
        emit signalPingSendFinished(QVariant::fromValue(data));
    }
}
