#ifndef TERM_CONNECT_UPDATE_THREAD_H
#define TERM_CONNECT_UPDATE_THREAD_H

#include "thread_wake.h"

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <cstdint>

class CNetworkManager;

// Learns the terminals of one managed switch or access point: once when the
// device is found and again whenever RequestUpdate asks. Between runs it
// sleeps until a request, its due time or a stop arrives, so that hundreds of
// idle devices cost nothing.
class CTermConnectUpdateThread : public QThread
{
    Q_OBJECT
public:
    // manager learns the device; it outlives the thread.
    CTermConnectUpdateThread(const QByteArray &mac, CNetworkManager *manager);
    ~CTermConnectUpdateThread() override;

    // Asks for one learning run after delayMs, while the thread runs (else
    // nothing). A request during a run interrupts it; the new run follows. 0.
    int RequestUpdate(int delayMs);
    // Asks the thread to end, while it runs. 0.
    int StopRequest();
    QByteArray GetMacAddr() const { return m_macAddr; }

protected:
    void run() override;

private:
    // While the main window holds its worker threads idle, how often the
    // thread looks again even without a wake (the main window wakes every
    // waiting thread when it lets go).
    static constexpr int kIdleRecheckMs = 100;

    const QByteArray m_macAddr;
    CNetworkManager *const m_manager;
    std::atomic<uint8_t> m_isStopRequest{0};
    std::atomic<uint8_t> m_isUpdateRequest{0};
    std::atomic<int> m_delayMs{0};
    std::atomic<bool> m_running{false};
    CThreadWake m_wake;
};

#endif // TERM_CONNECT_UPDATE_THREAD_H
