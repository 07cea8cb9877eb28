#ifndef DANTE_NAME_THREADS_H
#define DANTE_NAME_THREADS_H

// The short-lived per-device Dante threads of the store. A device-name
// thread reads the Dante device name, manufacturer and model of one Dante
// device through the controller once, and fills the device record and the
// user's label defaults with them. The maker thread has the same list
// handling and does no work. Neither has a QObject parent: the store's lists
// own them, and they may be created on network threads.

#include <QByteArray>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cstdint>

class CModelInfo;

class CDanteNameThreadBase : public QThread
{
public:
    CDanteNameThreadBase(CModelInfo *store, const QByteArray &mac) : m_store(store), m_macAddr(mac) {}

    QByteArray GetMacAddr()
    {
        QMutexLocker lock(&m_mutexMac);
        return m_macAddr;
    }
    void SetMacAddr(const QByteArray &mac)
    {
        QMutexLocker lock(&m_mutexMac);
        m_macAddr = mac;
    }
    int StartThread()
    {
        start(QThread::InheritPriority);
        return 0;
    }
    // Sets the stop byte while the thread runs; the pass is short and does
    // not look at it. 0.
    int StopRequest()
    {
        if (isRunning())
            m_isStopRequest.store(1);
        return 0;
    }
    uint8_t GetStopRequest() const { return m_isStopRequest.load(); }

protected:
    std::atomic<uint8_t> m_isStopRequest{0};
    CModelInfo *const m_store;

private:
    QMutex m_mutexMac;
    QByteArray m_macAddr;
};

class CDanteDevNameUpdateThread : public CDanteNameThreadBase
{
public:
    using CDanteNameThreadBase::CDanteNameThreadBase;

protected:
    void run() override;
};

class CDanteMakerUpdateThread : public CDanteNameThreadBase
{
public:
    using CDanteNameThreadBase::CDanteNameThreadBase;

protected:
    void run() override {}
};

#endif // DANTE_NAME_THREADS_H
