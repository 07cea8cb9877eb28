#ifndef MODEL_UPDATE_THREADS_H
#define MODEL_UPDATE_THREADS_H

// The store's long-lived worker threads. They do no protocol work of their
// own: they call the store's device queries and the network manager, which
// talk to the devices and store what they read. Each is a QThread without a
// QObject parent, owned by the store; its run() sets the stop byte back to 0
// as its last step, so a finished thread can be started again by its next
// request.
//
// Every loop sleeps until its next due time, a stop or a request (the
// setters wake it), sleeps without a deadline while the main window holds
// the worker threads idle, and hands its stop and request bytes to each
// device query, which gives up as soon as either reads 1.

#include "model_info.h"
#include "thread_wake.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>

class CMainWindowServices;
class CNetworkManager;

// What the four workers and the reaper have in common: the store they work
// for (their owner, which outlives them), the stop byte and the request byte.
class CModelWorkerThread : public QThread
{
public:
    // wake: where the thread waits (null: a wake of its own).
    CModelWorkerThread(CModelInfo *store, uint8_t initialRequest, CThreadWake *wake = nullptr)
        : m_isUpdateRequest(initialRequest), m_store(store), m_wake(wake ? *wake : m_ownWake)
    {
    }

    // Sets the stop byte, only while the thread runs. 0.
    int StopRequest()
    {
        if (isRunning())
            m_wake.Set(m_isStopRequest, 1);
        return 0;
    }
    // Sets the request byte and starts the thread when it does not run. 0.
    int UpdateRequest()
    {
        m_wake.Set(m_isUpdateRequest, 1);
        if (!isRunning())
            start(QThread::InheritPriority);
        return 0;
    }

    // Withdraws a stop request that the thread has not acted on yet.
    void ClearStopRequest() { m_isStopRequest.store(0); }
    uint8_t GetStopRequest() const { return m_isStopRequest.load(); }
    uint8_t GetUpdateRequest() const { return m_isUpdateRequest.load(); }

    // The reaper's turn while it has threads to watch.
    static constexpr int kTurnMs = 10;
    // While the function-status interval is 0 (polling off), how often a
    // thread reads that setting again.
    static constexpr int kSettingRecheckMs = 1000;
    // While the threads are held idle, how often a thread looks again even
    // without a wake (the hold's owner wakes them when it lets go).
    static constexpr int kHoldRecheckMs = 100;

protected:
    // The main window's services, or null while none is registered.
    static CMainWindowServices *Services();
    static CNetworkManager *Manager();
    // True while the main window holds the worker threads idle.
    static bool IsIdle();
    // Waits while the threads are held idle and returns true when it did,
    // so a loop looks at its state again.
    bool RestWhileIdle();
    bool Stopped() const { return m_isStopRequest.load() != 0; }
    // Waits until the deadline, a stop or a request (or any of extra's
    // bytes reading 1).
    void WaitTurn(CThreadWake::Clock::time_point due, const TznThreadFlag *extra = nullptr);

    TznThreadFlag m_isStopRequest{0};
    TznThreadFlag m_isUpdateRequest;
    CModelInfo *const m_store;
    CThreadWake m_ownWake;
    CThreadWake &m_wake;
};

// Deletes the store's finished Dante name threads and PoE supply-all threads
// every turn while there are any; with none it sleeps until the store
// starts one. It ignores the idle flag.
class CModelThreadController : public CModelWorkerThread
{
public:
    explicit CModelThreadController(CModelInfo *store) : CModelWorkerThread(store, 0, &store->ReaperWake()) {}

protected:
    void run() override;
};

// Every terminal-information interval, refreshes the terminals behind every
// device-to-device link and stamps the update time of each link's parent. A
// request restarts the waiting (with the interval read again) and ends a
// sweep in progress.
class CModelInfoAllUpdateThread : public CModelWorkerThread
{
public:
    explicit CModelInfoAllUpdateThread(CModelInfo *store) : CModelWorkerThread(store, 1) {}

    // The interval in ms as the settings give it now.
    static qint64 IntervalMs();

protected:
    void run() override;

private:
    // One pass over the links: 0, or -1 when a stop or a request ended it.
    int Sweep(const QList<StConnectInfo> &links);
};

// Every function-status interval, refreshes the common information of the
// selected device; on request, sweeps every device of the store.
class CModelCmnInfoUpdateThread : public CModelWorkerThread
{
public:
    explicit CModelCmnInfoUpdateThread(CModelInfo *store) : CModelWorkerThread(store, 1) {}

    // Asks for one sweep over all devices; only while the thread runs. 0.
    int AllUpdateRequest()
    {
        if (isRunning())
            m_wake.Set(m_isAllUpdateRequest, 1);
        return 0;
    }
    uint8_t GetAllUpdateRequest() const { return m_isAllUpdateRequest.load(); }

    // The records in the order of a sweep: ascending MAC bytes (a shorter MAC
    // first on a common prefix), equal MACs by model name.
    static void SortForSweep(QList<StModelDataInfo> &records);

protected:
    void run() override;

private:
    // True when the full sweep visits the device (see run()).
    bool IsSweepTarget(const QByteArray &mac);
    // Reads the device's common information by its kind: the query's
    // result, 0 for a kind without a query, -1 for a MAC that is not 6 bytes.
    int UpdateModelCmnInfo(const QByteArray &mac);

    TznThreadFlag m_isAllUpdateRequest{0};
};

// On a new selection (request), reads the selected device's detail
// information once; then again every function-status interval for a Dante
// device, or on a second-stage request for the other kinds.
class CModelDetailInfoUpdateThread : public CModelWorkerThread
{
public:
    explicit CModelDetailInfoUpdateThread(CModelInfo *store) : CModelWorkerThread(store, 1) {}

    // Asks for one second stage now; only while the thread runs. 0.
    int UpdateRequest2nd()
    {
        if (isRunning())
            m_wake.Set(m_isUpdateRequest2nd, 1);
        return 0;
    }
    uint8_t GetUpdateRequest2nd() const { return m_isUpdateRequest2nd.load(); }

protected:
    void run() override;

private:
    // The detail query of the kind; firstReading picks the Dante query. -1
    // for a kind without a query.
    int UpdateModelDetailInfo(const QByteArray &mac, int kind, bool firstReading);

    TznThreadFlag m_isUpdateRequest2nd{0};
};

// Reads common and detail information of every device directly below one
// switch, once per request; ends when no new request came meanwhile.
class CModelConnectModelUpdateThread : public CModelWorkerThread
{
public:
    explicit CModelConnectModelUpdateThread(CModelInfo *store) : CModelWorkerThread(store, 1) {}

    // Hands over the switch and sets the request byte; starts the thread
    // when it does not run (or is just ending). 0.
    int UpdateRequest(const QByteArray &mac);
    QByteArray GetMacAddr();

protected:
    void run() override;

private:
    // One pass over the links below the switch: 0, or -1 when the list is
    // empty or a stop or request ended it.
    int Sweep(const QByteArray &switchMac, const QList<StConnectInfo> &links);

    // Guards m_macAddr and m_isEnding: the requesting thread writes them
    // while the worker reads them.
    QMutex m_mutexMac;
    QByteArray m_macAddr;
    // Set by run() once it has decided to end; a request that sees it waits
    // for that end and starts the thread again.
    bool m_isEnding = false;
};

#endif // MODEL_UPDATE_THREADS_H
