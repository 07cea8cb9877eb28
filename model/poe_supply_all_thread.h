#ifndef POE_SUPPLY_ALL_THREAD_H
#define POE_SUPPLY_ALL_THREAD_H

// One pass that asks a switch to supply PoE on every port its model can
// power, started by the store when a search reply creates a switch's record
// or changes its make-up. The thread has no QObject parent (it is created on
// network threads); the store's list owns it, stop-requests it at close,
// waits for it and deletes it once it has ended. One pass per switch runs
// at a time: a request while it runs makes it go over the ports once more.
// Ports that an alive check's PoE pause holds off are left alone.

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <mutex>
#include <cstdint>

class CModelInfo;

class CPoEPortSupplyAllStartThread : public QThread
{
public:
    CPoEPortSupplyAllStartThread(CModelInfo *store, const QByteArray &mac) : m_store(store), m_macAddr(mac) {}

    QByteArray GetMacAddr() const { return m_macAddr; }
    // Ends the pass before its next port; only while the thread runs. 0.
    int StopRequest()
    {
        if (isRunning())
            m_isStopRequest.store(1);
        return 0;
    }

    // Merges a new request into this pass: true when the pass will go over
    // the ports again, false when it has ended (start another).
    bool RequestAgain()
    {
        std::lock_guard<std::mutex> lock(m_againMutex);
        if (m_ended)
            return false;
        m_again = true;
        return true;
    }

protected:
    void run() override;

private:
    // One round over the ports.
    void SupplyAll();
    std::mutex m_againMutex;
    bool m_again = false; // under m_againMutex
    bool m_ended = false; // under m_againMutex
    std::atomic<uint8_t> m_isStopRequest{0};
    CModelInfo *const m_store;
    const QByteArray m_macAddr;
};

#endif // POE_SUPPLY_ALL_THREAD_H
