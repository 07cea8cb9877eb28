#ifndef NETWORK_MONITOR_THREAD_H
#define NETWORK_MONITOR_THREAD_H

// The heartbeat of the network model: sends the network search once per
// interval, drains the replies, other managers' search notices and switch
// events on every other turn, and ages silent switches once per interval.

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
    // Sleeps one turn in short steps, returning early on a stop request or
    // when an event waits in the controller's queue.
    void SleepTurn(int ms);

    CNetworkManager *m_manager;
    std::atomic<uint8_t> m_stop{0};
    std::atomic<uint8_t> m_request{1};
};

#endif // NETWORK_MONITOR_THREAD_H
