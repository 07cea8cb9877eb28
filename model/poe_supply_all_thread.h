#ifndef POE_SUPPLY_ALL_THREAD_H
#define POE_SUPPLY_ALL_THREAD_H

// One pass that asks a switch to supply PoE on every port its model can
// power, started by the store when a search reply creates a switch's record
// or changes its make-up. The thread has no QObject parent (it is created on
// network threads); the store's list owns it, stop-requests it at close,
// waits for it and deletes it once it has ended.

#include <QByteArray>
#include <QThread>

#include <atomic>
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

protected:
    void run() override;

private:
    std::atomic<uint8_t> m_isStopRequest{0};
    CModelInfo *const m_store;
    const QByteArray m_macAddr;
};

#endif // POE_SUPPLY_ALL_THREAD_H
