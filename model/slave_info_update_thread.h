#ifndef SLAVE_INFO_UPDATE_THREAD_H
#define SLAVE_INFO_UPDATE_THREAD_H

// The agent information poller: every 30 s, or at once on request, while the
// agent list view is shown, refreshes the system name, IP address, serial
// number and firmware revision of every agent row that is on the network,
// then asks the main window to redraw. It runs for the whole life of the
// main window, which is its QObject parent and stops it before it goes.

#include "thread_wake.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>

class CSlaveInfoUpdateThread : public QThread
{
public:
    explicit CSlaveInfoUpdateThread(QObject *mainWindow) : QThread(mainWindow) {}

    // Stop byte = 1 while the thread runs. 0.
    int StopRequest()
    {
        if (isRunning())
            m_wake.Set(m_isStopRequest, 1);
        return 0;
    }
    // Asks for a refresh now (dropped while the map view is shown). 0.
    int UpdateRequest()
    {
        m_wake.Set(m_isUpdateRequest, 1);
        return 0;
    }
    uint8_t GetUpdateRequest() const { return m_isUpdateRequest.load(); }

    // While the worker threads are held idle, how often it looks again even
    // without a wake (the main window wakes it when it lets go).
    static constexpr int kHoldRecheckMs = 100;
    static constexpr qint64 kIntervalMs = 30000;

protected:
    void run() override;

private:
    // Waits up to ms for a stop or a request.
    void WaitTurn(qint64 ms);

    std::atomic<uint8_t> m_isStopRequest{0};
    std::atomic<uint8_t> m_isUpdateRequest{0};
    CThreadWake m_wake;
};

#endif // SLAVE_INFO_UPDATE_THREAD_H
