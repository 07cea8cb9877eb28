/*
 * Worker threads that keep device data fresh: two interval polls for function status and
 * bandwidth, a sweep over the Dante devices, and a single-pass reader that loads a switch's port
 * tables and starts the per-port updates. The looping threads are steered by atomic flags. Callers
 * set a flag through m_wake, which ends the thread's current wait; the loop then serves the
 * request or leaves. Between turns a loop sleeps for the rest of its interval, which it reads
 * again from the main window services, so a changed setting takes effect without a restart.
 */
#include "detail_polling_threads.h"

#include "device_info_store.h"
#include "ext_func_readers.h"
#include "main_window_services.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include <QElapsedTimer>

namespace {

CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

// Without registered services this is false, so the threads are not held back.
bool HeldIdle()
{
    const CMainWindowServices *services = Services();
    return services && services->GetThreadConditionChangeIdle();
}

QByteArray SelectedMac()
{
    const CMainWindowServices *services = Services();
    return services ? services->GetSelectedMacAddress() : QByteArray();
}

qint64 FuncStatusIntervalMs()
{
    // The setting is in seconds and is widened before the multiplication, so a large value cannot
    // overflow an int: 30 gives 30000. A result of 0 means no interval is set.
    const CMainWindowServices *services = Services();
    return services ? qint64(services->GetMoniTimeIntFuncStatus()) * 1000 : 0;
}

qint64 BandwidthIntervalMs()
{
    const CMainWindowServices *services = Services();
    return services ? qint64(services->GetMoniTimeIntBandwidthusage()) * 1000 : 0;
}

// Bits 0-2 of the fourth setting value: the status-port-all tables.
constexpr int kTableMaskValue = 3;

} // namespace

// ---- Interval polls -----------------------------------------------------------------

int CRequestedPollThread::UpdateRequest()
{
    // The flag is set before the thread is started, so a fresh run finds the request on its first
    // turn.
    m_wake.Set(m_isUpdateRequest, 1);
    if (!isRunning())
        start(QThread::InheritPriority);
    return 0;
}

int CRequestedPollThread::StopRequest()
{
    // Set only for a running thread; a flag left on an idle one would make its next run end at
    // once. The call does not wait for the thread to finish.
    if (isRunning())
        m_wake.Set(m_isStopRequest, 1);
    return 0;
}

// Sleeps up to ms, but a stop ends the wait early. With requests false a pending update does not:
// its flag stays set while the loop is held, and would otherwise end each wait immediately and
// keep the loop spinning.
void CRequestedPollThread::WaitTurn(qint64 ms, bool requests)
{
    m_wake.WaitFor(ms, [this, requests] {
        return m_isStopRequest.load() != 0 || (requests && m_isUpdateRequest.load() != 0);
    });
}

namespace {

// The rest of an interval that the timer measures (kStepMs when the
// interval is 0 and its setting is read again).
qint64 LeftOf(const QElapsedTimer &timer, qint64 interval)
{
    // With an interval of 30000 and 12000 elapsed the wait is 18000; with 31000 elapsed it is 0,
    // not negative.
    if (interval <= 0 || !timer.isValid())
        return CRequestedPollThread::kStepMs;
    return qMax<qint64>(0, interval - timer.elapsed());
}

} // namespace

// ---- Function-status poll --------------------------------------------------------

void CUpdateFuncStatus::run()
{
    // With interval 0 and an invalid timer, the first turn without a request only reads the
    // setting. The next turn finds the timer not yet started and polls at once instead of waiting
    // a full interval.
    qint64 interval = 0;
    QElapsedTimer timer;
    while (m_isStopRequest.load() == 0) {
        if (HeldIdle() || !IsDetailUpdateTarget(SelectedMac())) {
            // A pending request stays pending until a device of the map
            // view is selected again (the main window wakes the thread).
            WaitTurn(kStepMs, false);
            continue;
        }
        if (m_isUpdateRequest.load() == 1) {
            // Cleared before the work, so a request that arrives during it is kept for the next
            // turn.
            m_isUpdateRequest.store(0);
            interval = FuncStatusIntervalMs();
            // This thread only gives the beat; the signal's receivers do the actual status update.
            if (CMainWindowServices *services = Services())
                services->EmitUpdateFuncStatus();
            timer.start();
        } else if (interval <= 0) {
            interval = FuncStatusIntervalMs();
        } else if (!timer.isValid() || timer.elapsed() >= interval) {
            if (CMainWindowServices *services = Services())
                services->EmitUpdateFuncStatus();
            interval = FuncStatusIntervalMs();
            timer.start();
        }
        WaitTurn(LeftOf(timer, interval));
    }
    // Reset on the way out so that the thread can be started again.
    m_isStopRequest.store(0);
}

// ---- Bandwidth-usage sampler ----------------------------------------------------

int CUpdateBandwidthUsage::GetBandwidthUsage(const QByteArray &mac, int kind)
{
    if (kind == 1 || kind == 2)
        return 0;
    if (kind != 0)
        return -1;
    if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore())
        store->GetSwDetailInfo_BandwidthUsage(&m_isStopRequest, &m_isUpdateRequest, mac);
    return 0;
}

void CUpdateBandwidthUsage::run()
{
    qint64 interval = 0;
    QElapsedTimer timer;
    const auto sample = [this] {
        const QByteArray mac = SelectedMac();
        CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
        // With no store the kind becomes 4, which GetBandwidthUsage rejects, so nothing is
        // sampled.
        GetBandwidthUsage(mac, store ? store->GetModelType(mac) : 4);
    };
    while (m_isStopRequest.load() == 0) {
        if (HeldIdle()) {
            WaitTurn(kStepMs, false);
            continue;
        }
        if (m_isUpdateRequest.load() == 1) {
            // Must come before the sample, which watches this same flag and would otherwise see
            // the request it is serving.
            m_isUpdateRequest.store(0);
            interval = BandwidthIntervalMs();
            sample();
            timer.start();
        } else if (interval <= 0) {
            interval = BandwidthIntervalMs();
        } else if (!timer.isValid() || timer.elapsed() >= interval) {
            sample();
            interval = BandwidthIntervalMs();
            // Started after the sample, so the interval counts from its end and a slow device does
            // not cause samples back to back.
            timer.start();
        }
        WaitTurn(LeftOf(timer, interval));
    }
    m_isStopRequest.store(0);
}

// ---- Dante clock-status sweeper ---------------------------------------------------

void CGetDanteClockStatusThread::StartThread()
{
    // A second call while running would add the connections again, and each signal would then run
    // its slot twice.
    if (isRunning())
        return;
    connect(this, &CGetDanteClockStatusThread::GetClockStatusSignal, this,
            &CGetDanteClockStatusThread::GetClockStatusSlot, Qt::AutoConnection);
    connect(this, &CGetDanteClockStatusThread::GetClockStatusForceSignal, this,
            &CGetDanteClockStatusThread::GetClockStatusForceSlot, Qt::AutoConnection);
    start(QThread::InheritPriority);
}

void CGetDanteClockStatusThread::StopRequest()
{
    if (!isRunning())
        return;
    disconnect(this, &CGetDanteClockStatusThread::GetClockStatusSignal, this,
               &CGetDanteClockStatusThread::GetClockStatusSlot);
    disconnect(this, &CGetDanteClockStatusThread::GetClockStatusForceSignal, this,
               &CGetDanteClockStatusThread::GetClockStatusForceSlot);
    m_wake.Set(m_isStopRequest, 1);
}

bool CGetDanteClockStatusThread::GetClockStatusAll()
{
    QList<StCompareMatchInfo> tree;
    if (m_owner)
        m_owner->GetNetworkTreeInfo(tree);
    CMainWindowServices *services = Services();
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    bool changed = false;
    for (const StCompareMatchInfo &node : tree) {
        // Checked before each device, so a stop waits for one clock request at most. Changes found
        // up to then are still announced below.
        if (m_isStopRequest.load() == 1)
            break;
        // The cheaper test comes first, so only Dante devices are asked. A result of 0 from
        // GetClockStatus is what counts as a change.
        if (services && store && services->IsDanteDevice(node.GetMacAddr())
            && store->GetClockStatus(node.GetMacAddr(), false) == 0)
            changed = true;
    }
    if (changed && services) {
        OutputDebugLog(QStringLiteral("Tree update by acquiring Dante clock status."));
        services->EmitNotifyDanteClockStatus();
    }
    return changed;
}

void CGetDanteClockStatusThread::run()
{
    const CMainWindowServices *services = Services();
    if (!services || !services->IsDanteEnable())
        return;
    QElapsedTimer timer;
    timer.start();
    // A periodic request is left out on purpose: it must not end the wait, but is served when the
    // interval is over.
    const auto woken = [this] { return m_isStopRequest.load() != 0 || m_isForceRequest.load() != 0; };
    while (m_isStopRequest.load() == 0) {
        if (m_isForceRequest.load() == 1) {
            OutputDebugLog(QStringLiteral("Get Dante clock status via update button."));
            GetClockStatusAll();
            m_isForceRequest.store(0);
            // A forced sweep starts a new interval. A periodic request that was already pending
            // stays set and is served when that one ends.
            timer.start();
        } else {
            // Requests within one interval give one sweep at its end; with
            // polling off the sweeps still keep a floor apart.
            const qint64 interval = qMax(FuncStatusIntervalMs(), kMinSweepIntervalMs);
            if (timer.elapsed() > interval) {
                if (m_isPeriodicRequest.load() == 1) {
                    OutputDebugLog(QStringLiteral("Obtain Dante clock status with periodic updates."));
                    GetClockStatusAll();
                    m_isPeriodicRequest.store(0);
                }
                timer.start();
            }
        }
        // Due once the interval has passed (read again then).
        const qint64 interval = qMax(FuncStatusIntervalMs(), kMinSweepIntervalMs);
        // The extra millisecond matches the strict comparison above. At exactly 60000 of 60000 the
        // sweep is not due yet; after 1 ms more it is, so the loop does not turn with a wait of 0.
        m_wake.WaitFor(qMax<qint64>(0, interval - timer.elapsed()) + 1, woken);
    }
}

// ---- Port-table reader ----------------------------------------------------------

int CPortInfoGetThread::StartThread()
{
    start(QThread::InheritPriority);
    return 0;
}

int CPortInfoGetThread::StopRequest()
{
    if (isRunning())
        m_isStopRequest.store(1);
    return 0;
}

// The bulk request runs once, before any port thread starts, so that the tables are loaded for all
// of them. If it fails, no port is updated and the result is -1.
int CPortInfoGetThread::GetPortInfoAll()
{
    if (m_portList.isEmpty())
        return 0;
    if (ExtFunc_GetStatusPortAll(m_macAddr) != 0)
        return -1;
    StModelDataInfo record;
    if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore())
        store->GetModelDataInfo(m_macAddr, record);
    // Tells each port thread which tables the switch offers. Bit 0, the link table, also decides
    // whether the stack link state is refreshed below.
    const uint8_t mask = static_cast<uint8_t>(record.GetFuncInfo().GetValue(kTableMaskValue) & 0x07);
    if (!m_owner)
        return 0;
    for (int port : m_portList)
        m_owner->StartPortInfoUpdateThread(m_macAddr, static_cast<uint32_t>(port), mask);
    if (mask & 0x01)
        m_owner->SendNotifyRequest(m_owner->UpdateStackLinkState(m_macAddr), QStringLiteral("Update StackLinkState."));
    return 0;
}

void CPortInfoGetThread::run()
{
    // A single pass: while the threads are held idle the request is dropped, not postponed.
    if (!HeldIdle())
        GetPortInfoAll();
    m_isStopRequest.store(0);
}
