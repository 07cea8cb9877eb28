#ifndef PING_EXECUTE_THREAD_H
#define PING_EXECUTE_THREAD_H

// The alive check of one device: pings its IPv4 address again and again with
// the system's ping, counts the failures up to the configured number, keeps
// the result in the alive-check state of the port's entry in the store and
// tells the main window of every change.
//
// The ping itself is the shared runner's (ping_runner.h): its process is
// created, waited for and released on this thread only; the GUI thread only
// raises the stop flag (which also ends a ping in progress at once) and
// replaces the targets under a lock.

#include "ping_runner.h"

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

enum ePingResultState {
    PING_STATE_NONE = 0,     // nothing to report
    PING_STATE_CHECKING = 1, // the first ping is outstanding
    PING_STATE_UP = 2,
    PING_STATE_DOWN = 3
};
Q_DECLARE_METATYPE(ePingResultState)

class CPingExecuteThread : public QThread
{
    Q_OBJECT
public:
    // The ping program; the alive check never runs anything else.
    static constexpr const char *kDefaultPingProgram = CPingRunner::kDefaultProgram;
    // Half the longest wait for the thread to end once stopped.
    static constexpr int kStartWaitMs = 5000;

    // owner is not kept (the thread has no QObject parent). ipAddr is the
    // device's IPv4 address as text; threadId comes back with PingThreadFinished.
    CPingExecuteThread(QObject *owner, const QByteArray &switchMac, const QByteArray &mac, uint port,
                       const QByteArray &ipAddr, uint threadId);
    ~CPingExecuteThread() override;

    // New targets (any thread); the next result is reported even when it
    // equals the stored state.
    void UpdateTargetInfo(const QByteArray &switchMac, const QByteArray &mac, uint port, const QByteArray &ipAddr);
    void StartThread();
    // Ends the loop and a ping in progress; returns at once.
    void StopRequest();
    bool IsStopRequested() const { return m_isStopRequest.load(); }

    // Another program in place of ping (tests); set before StartThread.
    void SetPingProgram(const QString &program) { m_runner.SetProgram(program); }
    // Called on the ping thread when a finished run's result is about to be
    // reported, before the targets are read (tests: a change of target at
    // that moment); set before StartThread.
    void SetBeforeReportHook(std::function<void()> hook) { m_beforeReport = std::move(hook); }

    // Results of ExecPing.
    static constexpr int kEvaluated = 0;  // the device answered, or ping saw no reply (counted)
    static constexpr int kPingFailed = 1; // the program failed: not started, hung, crashed or
                                          // another exit status (nothing is counted)
    static constexpr int kNoAddress = 2;  // missing or no plain IPv4 address (nothing is run)
    static constexpr int kStopped = -1;   // the stop request ended the ping

    // One ping of ipAddr, waiting at most waitMs for the reply. Only exit
    // status 1 counts as a miss; a failure of the program is logged once
    // per run of failures. Ping thread only.
    int ExecPing(const QByteArray &ipAddr, int waitMs);
    // The address as dotted decimal text, or "" when ipAddr is not exactly
    // an IPv4 address of four decimal numbers 0-255.
    static QString CheckedIpv4Address(const QByteArray &ipAddr);

    // The current targets and the failure count (copies).
    QByteArray GetMacAddress() const;
    QByteArray GetSwitchMacAddress() const;
    QByteArray GetIpAddress() const;
    uint GetPort() const;
    uint GetThreadId() const { return m_threadId; }
    // How many times the ping program was started (or tried), for the
    // pacing checks.
    int GetPingRunCount() const { return m_pingRunCount.load(); }
    // How many ping processes ran: one per run, two when a late "no reply"
    // was checked again (each sends one echo request).
    int GetPingProcessCount() const { return m_pingProcessCount.load(); }

signals:
    void PingStateUpdate(const QByteArray &switchMac);
    void PingDownStateUpdate(const QByteArray &switchMac, uint port, const QByteArray &mac);
    void PingThreadFinished(uint threadId);
    void PingStateChanged(const QByteArray &switchMac, uint port, ePingResultState state, const QByteArray &mac);

protected:
    void run() override;

private:
    // Counts one unanswered ping; the threshold makes the state down.
    void CountFailure();
    // Logs a failure of the ping program, once per run of failures.
    void ReportFailure(const QString &text);
    // Reports m_pingState (up, down, or checking when the state is unknown)
    // when it differs from the stored state or the report is forced; nothing
    // when the targets have changed since the run of that generation began.
    void ReportState(quint64 generation);
    // Sleeps up to ms, ending early on a stop request.
    void WaitInterruptible(qint64 ms);

    mutable QMutex m_mutexTarget;
    QByteArray m_switchMacAddr;
    QByteArray m_macAddr;
    QByteArray m_ipAddr;
    uint m_port = 0;

    // Used on the ping thread only.
    qint64 m_numDownDetect = 3;
    int m_pingState = PING_STATE_NONE;
    quint64 m_downCount = 0;
    bool m_isFailureReported = false;
    bool m_isBadAddressReported = false;

    std::atomic<bool> m_isStopRequest{false};
    std::atomic<bool> m_isForceNotify{false};
    quint64 m_targetGeneration = 0; // counts UpdateTargetInfo calls; under m_mutexTarget
    std::atomic<int> m_pingRunCount{0};
    std::atomic<int> m_pingProcessCount{0};
    const uint m_threadId;

    std::mutex m_waitMutex;
    std::condition_variable m_waitCondition;
    CPingRunner m_runner{&m_isStopRequest};
    std::function<void()> m_beforeReport;
};

#endif // PING_EXECUTE_THREAD_H
