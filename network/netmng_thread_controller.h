#ifndef NETMNG_THREAD_CONTROLLER_H
#define NETMNG_THREAD_CONTROLLER_H

// The reaper of the network worker threads: every 10 ms while any are listed
// it deletes the ended VLAN, IP-address, port-update and port-read threads
// from their lists; with none listed it sleeps until the manager starts one.

#include <QThread>

#include <atomic>
#include <cstdint>

class CNetworkManager;

class CNetmngThreadController : public QThread
{
public:
    explicit CNetmngThreadController(CNetworkManager *manager) : m_manager(manager) {}

    void StartThread() { start(QThread::InheritPriority); }
    void StopRequest();

    static constexpr int kTurnMs = 10;

protected:
    void run() override;

private:
    CNetworkManager *m_manager;
    std::atomic<uint8_t> m_stop{0};
};

#endif // NETMNG_THREAD_CONTROLLER_H
