#ifndef NETWORK_MONITOR_THREAD_H
#define NETWORK_MONITOR_THREAD_H

// The heartbeat of the network model: sends the network search once per
// interval, drains the replies, other managers' search notices and switch
// events on every other turn, and ages silent switches once per interval.

#include "thread_wake.h"

#include <QThread>

#include <atomic>
#include <cstdint>

class CNetworkManager;

class CNetworkMonitorThread : public QThread
{
public:
    explicit CNetworkMonitorThread(CNetworkManager *manager);

    // The next turn sends a search (and reads the interval again); starts
    // the thread when it does not run.
    void RequestSearch();
    // Ends the loop after the current turn (only when the thread runs).
    void StopRequest();

protected:
    void run() override;

private:
    // Sleeps one turn, returning early on a stop or search request or when
    // an event waits in the controller's queue (the queue wakes it).
    void SleepTurn(int ms);

    CNetworkManager *m_manager;
    std::atomic<uint8_t> m_stop{0};
    std::atomic<uint8_t> m_request{1};
    CThreadWake m_wake;
};

#endif // NETWORK_MONITOR_THREAD_H
