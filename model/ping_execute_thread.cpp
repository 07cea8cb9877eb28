#include "ping_execute_thread.h"

#include "device_info_store.h"
#include "main_window_services.h"
#include "tzn_device_records.h"
#include "tzn_standard_c_lib.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <chrono>

namespace {

CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

// The settings, with their defaults while no main window is registered,
// kept inside their ranges.
int IntervalSeconds()
{
    const CMainWindowServices *services = Services();
    return qBound(1, services ? services->GetMoniTimeIntExecution() : 10, 1800);
}

int WaitSeconds()
{
    const CMainWindowServices *services = Services();
    return qBound(1, services ? services->GetMoniTimeWaitResponse() : 1, 60);
}

int DownCount()
{
    const CMainWindowServices *services = Services();
    return qBound(1, services ? services->GetMoniNumDownDetect() : 3, 100);
}

} // namespace

CPingExecuteThread::CPingExecuteThread(QObject *owner, const QByteArray &switchMac, const QByteArray &mac,
                                       uint port, const QByteArray &ipAddr, uint threadId)
    : QThread(nullptr), m_switchMacAddr(switchMac), m_macAddr(mac), m_ipAddr(ipAddr), m_port(port),
      m_numDownDetect(DownCount()), m_threadId(threadId)
{
    Q_UNUSED(owner)
    qRegisterMetaType<ePingResultState>("ePingResultState");
}

CPingExecuteThread::~CPingExecuteThread()
{
    // The owner stops and joins the thread before it deletes it; the ping
    // process belongs to the thread's own run, so nothing is left here.
    if (isRunning()) {
        StopRequest();
        wait(static_cast<unsigned long>(2 * kStartWaitMs));
    }
}

void CPingExecuteThread::UpdateTargetInfo(const QByteArray &switchMac, const QByteArray &mac, uint port,
                                          const QByteArray &ipAddr)
{
    QMutexLocker lock(&m_mutexTarget);
    m_switchMacAddr = switchMac;
    m_macAddr = mac;
    m_port = port;
    m_ipAddr = ipAddr;
    ++m_targetGeneration;
    m_isForceNotify.store(true);
}

void CPingExecuteThread::StartThread()
{
    m_isStopRequest.store(false);
    start(QThread::InheritPriority);
}

void CPingExecuteThread::StopRequest()
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_isStopRequest.store(true);
    }
    m_waitCondition.notify_all();
    m_runner.Interrupt();
}

QByteArray CPingExecuteThread::GetMacAddress() const
{
    QMutexLocker lock(&m_mutexTarget);
    return m_macAddr;
}

QByteArray CPingExecuteThread::GetSwitchMacAddress() const
{
    QMutexLocker lock(&m_mutexTarget);
    return m_switchMacAddr;
}

QByteArray CPingExecuteThread::GetIpAddress() const
{
    QMutexLocker lock(&m_mutexTarget);
    return m_ipAddr;
}

uint CPingExecuteThread::GetPort() const
{
    QMutexLocker lock(&m_mutexTarget);
    return m_port;
}

QString CPingExecuteThread::CheckedIpv4Address(const QByteArray &ipAddr)
{
    return CPingRunner::CheckedIpv4Address(ipAddr);
}

void CPingExecuteThread::run()
{
    m_pingState = PING_STATE_NONE;
    m_downCount = 0;
    m_isFailureReported = false;
    m_isBadAddressReported = false;
    {
        const QByteArray mac = GetMacAddress();
        const uint port = GetPort();
        // The window watches the port before it starts the thread; a check
        // turned off before this start stays off.
        if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore())
            store->SetModelPortInfoConfirmationStateIfWatched(mac, static_cast<int>(port), PING_STATE_CHECKING);
        emit PingStateUpdate(GetSwitchMacAddress());
    }

    while (!m_isStopRequest.load()) {
        const qint64 intervalMs = static_cast<qint64>(IntervalSeconds()) * 1000;
        const int downCount = DownCount();
        if (downCount != m_numDownDetect) {
            m_numDownDetect = downCount;
            m_downCount = 0;
        }
        const int waitMs = WaitSeconds() * 1000;
        QElapsedTimer clock;
        clock.start();

        QByteArray ipAddr;
        quint64 generation = 0;
        {
            QMutexLocker lock(&m_mutexTarget);
            ipAddr = m_ipAddr;
            generation = m_targetGeneration;
        }
        const int result = ExecPing(ipAddr, waitMs);
        if (result == kPingFailed || result == kNoAddress) {
            // Nothing was learnt about the device: its state is unknown
            // again, and no failure of ours counts towards "down".
            m_pingState = PING_STATE_CHECKING;
            ReportState(generation);
        } else if (result == kEvaluated) {
            ReportState(generation);
        }
        m_pingState = PING_STATE_NONE;

        // Every outcome waits for the interval: a missing program or a bad
        // address is tried again then, never in a tight loop.
        WaitInterruptible(intervalMs - clock.elapsed());
    }
    emit PingThreadFinished(m_threadId);
}

int CPingExecuteThread::ExecPing(const QByteArray &ipAddr, int waitMs)
{
    if (ipAddr.isEmpty())
        return kNoAddress;
    const QString address = CheckedIpv4Address(ipAddr);
    if (address.isEmpty()) {
        // Only a plain IPv4 address ever reaches the ping program.
        if (!m_isBadAddressReported) {
            OutputDebugLog(QStringLiteral("CPingExecuteThread::ExecPing refused address \"%1\"")
                               .arg(QString::fromUtf8(ipAddr.toPercentEncoding(" .:;/"))));
            m_isBadAddressReported = true;
        }
        return kNoAddress;
    }
    m_isBadAddressReported = false;

    m_pingRunCount.fetch_add(1);
    const int waitSeconds = qMax(1, (waitMs + 999) / 1000);
    const CPingRunner::StResult run = m_runner.Run(address, waitSeconds);
    m_pingProcessCount.fetch_add(run.pings);
    switch (run.result) {
    case CPingRunner::eAnswered:
        m_pingState = PING_STATE_UP;
        m_downCount = 0;
        m_isFailureReported = false;
        return kEvaluated;
    case CPingRunner::eNoAnswer:
        CountFailure();
        m_isFailureReported = false;
        return kEvaluated;
    case CPingRunner::eStopped:
        return kStopped;
    case CPingRunner::eNoAddress:
        return kNoAddress;
    case CPingRunner::eCouldNotRun:
        break;
    }
    // Ping's own errors ("Operation not permitted", exit status 2), a crash
    // or a hang say nothing about the device.
    ReportFailure(run.detail);
    return kPingFailed;
}

void CPingExecuteThread::ReportFailure(const QString &text)
{
    // Once per run of failures; a completed ping clears it.
    if (m_isFailureReported)
        return;
    OutputDebugLog(QStringLiteral("CPingExecuteThread::ExecPing ") + text);
    m_isFailureReported = true;
}

void CPingExecuteThread::CountFailure()
{
    ++m_downCount;
    if (m_downCount >= static_cast<quint64>(m_numDownDetect)) {
        m_pingState = PING_STATE_DOWN;
        m_downCount = 0;
    }
}

void CPingExecuteThread::ReportState(quint64 generation)
{
    if (m_pingState != PING_STATE_UP && m_pingState != PING_STATE_DOWN && m_pingState != PING_STATE_CHECKING)
        return;
    if (m_beforeReport)
        m_beforeReport();
    QByteArray switchMac;
    QByteArray mac;
    uint port = 0;
    bool forced = false;
    {
        QMutexLocker lock(&m_mutexTarget);
        // A run of an older target says nothing about the current one: its
        // report, and the forced report that the change asked for, wait for
        // a run of the new target. The targets are read with this check, so
        // that a change that comes later leaves both to that run.
        if (generation != m_targetGeneration)
            return;
        switchMac = m_switchMacAddr;
        mac = m_macAddr;
        port = m_port;
        forced = m_isForceNotify.load();
    }
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    int stored = PING_STATE_NONE;
    if (store) {
        StModelDataInfo record;
        store->GetModelDataInfo(mac, record);
        int position = 0;
        if (record.FindPortSurvivalInfo(static_cast<int>(port), position))
            stored = record.GetPortSurvivalInfoList().at(position).GetConfirmState();
    }
    if (stored == m_pingState && !forced)
        return;
    // The window may end the check, or move it to the device's new port,
    // at any moment (from its own thread or the comparison's): a port that
    // is no longer watched takes no report, and the forced report that a
    // move asked for waits for a run of the new target.
    if (store && !store->SetModelPortInfoConfirmationStateIfWatched(mac, static_cast<int>(port), m_pingState))
        return;
    {
        QMutexLocker lock(&m_mutexTarget);
        if (generation == m_targetGeneration)
            m_isForceNotify.store(false);
    }
    const auto state = static_cast<ePingResultState>(m_pingState);
    emit PingStateUpdate(switchMac);
    emit PingStateChanged(switchMac, port, state, mac);
    if (state == PING_STATE_DOWN)
        emit PingDownStateUpdate(switchMac, port, mac);
}

void CPingExecuteThread::WaitInterruptible(qint64 ms)
{
    if (ms <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_waitCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_isStopRequest.load(); });
}
