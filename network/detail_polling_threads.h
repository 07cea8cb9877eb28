#ifndef DETAIL_POLLING_THREADS_H
#define DETAIL_POLLING_THREADS_H

// The network manager's polling threads that keep the selected device's
// details fresh while the user watches them: the function-status poll, the
// bandwidth-usage sampler, the Dante clock-status sweeper and the one-pass
// port-table reader. They reach the store through CDeviceInfoStore and the
// main window through CMainWindowServices.
//
// Each has a stop byte and a request byte (std::atomic, written by other
// threads); its loop sleeps until its next due time and the setters wake it.
// The queries it runs watch the same bytes, so a stop or a new request ends
// a running query.
// run() clears the stop byte as its last step, so a finished thread can be
// started again.

#include "thread_wake.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>

class CNetworkManager;

// The interval polls start and stop alike: a request is served at once (the
// request byte starts set, so the first pass runs when the thread starts).
// While nothing is to be polled (the threads held idle, no device shown) or
// the interval is 0, they look again every kStepMs.
class CRequestedPollThread : public QThread
{
public:
    // Request byte = 1; starts the thread when it does not run. 0.
    int UpdateRequest();
    // Stop byte = 1 while the thread runs. 0.
    int StopRequest();

    static constexpr int kStepMs = 500;

protected:
    explicit CRequestedPollThread(CNetworkManager *owner) : m_owner(owner) {}

    // Waits up to ms for a stop or a request (a request only when
    // requests is set).
    void WaitTurn(qint64 ms, bool requests = true);

    CNetworkManager *const m_owner;
    std::atomic<uint8_t> m_isStopRequest{0};
    std::atomic<uint8_t> m_isUpdateRequest{1};
    CThreadWake m_wake;
};

// Every function-status interval, asks the main window to refresh the
// selected switch (EmitUpdateFuncStatus); a request is served at once.
class CUpdateFuncStatus : public CRequestedPollThread
{
public:
    explicit CUpdateFuncStatus(CNetworkManager *owner) : CRequestedPollThread(owner) {}

protected:
    void run() override;
};

// Every bandwidth interval, samples the selected switch's port counters. A
// new request ends a running sample and starts the next at once.
class CUpdateBandwidthUsage : public CRequestedPollThread
{
public:
    explicit CUpdateBandwidthUsage(CNetworkManager *owner) : CRequestedPollThread(owner) {}

    // Kind 0 (switch): one sample, 0; kinds 1 and 2: nothing, 0; others -1.
    int GetBandwidthUsage(const QByteArray &mac, int kind);

protected:
    void run() override;
};

// Reads the clock status of every Dante device of the network tree: on a
// periodic request at most once per function-status interval, on a forced
// request (the refresh button) at once.
class CGetDanteClockStatusThread : public QThread
{
    Q_OBJECT
public:
    explicit CGetDanteClockStatusThread(CNetworkManager *owner) : m_owner(owner) {}

    // Connects the signals to the slots and starts the thread when it does not run.
    void StartThread();
    // Disconnects them and sets the stop byte while the thread runs.
    void StopRequest();
    // One sweep over the network tree; true when a device answered.
    bool GetClockStatusAll();

    // Periodic sweeps are at least this far apart, also while the
    // function-status interval is 0 (polling off).
    static constexpr qint64 kMinSweepIntervalMs = 1000;

    uint8_t GetPeriodicRequest() const { return m_isPeriodicRequest.load(); }

signals:
    void GetClockStatusSignal();
    void GetClockStatusForceSignal();

public slots:
    // A periodic request is served at the end of the interval; a forced
    // one wakes the thread at once.
    void GetClockStatusSlot() { m_isPeriodicRequest.store(1); }
    void GetClockStatusForceSlot() { m_wake.Set(m_isForceRequest, 1); }

protected:
    void run() override;

private:
    CNetworkManager *const m_owner;
    std::atomic<uint8_t> m_isPeriodicRequest{0};
    std::atomic<uint8_t> m_isForceRequest{0};
    std::atomic<uint8_t> m_isStopRequest{0};
    CThreadWake m_wake;
};

// One pass for one switch: reads its bulk port tables, then starts one port
// update thread per listed port. Skipped while the main window holds the
// worker threads idle.
class CPortInfoGetThread : public QThread
{
public:
    CPortInfoGetThread(CNetworkManager *owner, const QByteArray &mac, const QList<int> &ports)
        : m_owner(owner), m_macAddr(mac), m_portList(ports)
    {
    }

    int StartThread();
    int StopRequest();
    QByteArray GetTargetMac() const { return m_macAddr; }
    QList<int> GetPortList() const { return m_portList; }
    // 0, or -1 when the bulk tables could not be read (no port thread started).
    int GetPortInfoAll();

protected:
    void run() override;

private:
    CNetworkManager *const m_owner;
    const QByteArray m_macAddr;
    const QList<int> m_portList;
    std::atomic<uint8_t> m_isStopRequest{0};
};

#endif // DETAIL_POLLING_THREADS_H
