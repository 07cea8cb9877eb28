/*
 * Runs the worker loops that keep the store's device data fresh and delete its ended helper
 * threads. Requests arrive as atomic flags; each loop rests while the main window holds the
 * threads, serves the flags, does what is due and then sleeps on its wake object until a time, a
 * stop or a request. The stop and update flags are also handed down into the device queries, so
 * that a long reading can break off early. Each loop clears its stop flag as its last act, so that
 * the thread can be started again.
 */
#include "model_update_threads.h"

#include "main_window_services.h"
#include "network_manager.h"
#include "tzn_standard_c_lib.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <algorithm>

CMainWindowServices *CModelWorkerThread::Services()
{
    return CMainWindowServices::GetServices();
}

CNetworkManager *CModelWorkerThread::Manager()
{
    CMainWindowServices *services = Services();
    return services ? services->GetCNetworkManager() : nullptr;
}

// Without services the answer is false, so the workers go on and do not rest forever.
bool CModelWorkerThread::IsIdle()
{
    CMainWindowServices *services = Services();
    return services && services->GetThreadConditionChangeIdle();
}

// Returns true when it rested, and the caller then begins its loop again: the stop is checked
// first and the hold a second time. Requests stay pending in their flags meanwhile.
bool CModelWorkerThread::RestWhileIdle()
{
    if (!IsIdle())
        return false;
    // The main window wakes every waiting thread when it lets go.
    m_wake.WaitFor(kHoldRecheckMs, [this] { return Stopped(); });
    return true;
}

// Sleeps until due, a stop or an update request. A thread with a second request flag passes it as
// extra, or that request would go unnoticed until due. The flags are only read here; the loop
// clears them when it serves them.
void CModelWorkerThread::WaitTurn(CThreadWake::Clock::time_point due, const TznThreadFlag *extra)
{
    m_wake.WaitUntil(due, [this, extra] {
        return Stopped() || m_isUpdateRequest.load() != 0 || (extra && extra->load() != 0);
    });
}

namespace {

using Clock = CThreadWake::Clock;

// When a wait that started at clock's start should end: after ms (a setting
// read again later when ms is 0, polling off).
Clock::time_point DueAfter(const QElapsedTimer &clock, qint64 ms)
{
    // With ms 10000 and 3500 ms gone, 6500 ms are left. With 12000 ms gone the rest is negative
    // and becomes 0, so the wait is due at once.
    const qint64 left = ms > 0 ? ms - clock.elapsed() : CModelWorkerThread::kSettingRecheckMs;
    return Clock::now() + std::chrono::milliseconds(std::max<qint64>(0, left));
}

// The function-status interval in ms (0 while that polling is switched off).
qint64 FuncStatusIntervalMs()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    // The setting is in seconds, so 30 gives 30000. It is widened before the multiplication, which
    // keeps a large setting from overflowing an int. Without services 10 seconds apply.
    return services ? qint64(services->GetMoniTimeIntFuncStatus()) * 1000 : 10000;
}

QByteArray SelectedMac()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetSelectedMacAddress() : QByteArray();
}

} // namespace

// ---- The reaper ----------------------------------------------------------------

void CModelThreadController::run()
{
    while (!Stopped()) {
        // Noted before looking, so that a thread started meanwhile ends the
        // wait below.
        const uint64_t starts = m_wake.Pulses();
        m_store->TerminateDanteMakerUpdateThread();
        m_store->TerminateDanteDevNameUpdateThread();
        m_store->TerminatePoESupplyAllStartThread();
        // With threads listed, the lists are looked through again after kTurnMs. With empty lists
        // the sleep has no time limit and ends when the pulse count differs from the noted one: if
        // 7 was noted and a thread starts before the wait, the count is 8 and the wait ends
        // immediately.
        if (m_store->HasReapableThreads())
            m_wake.WaitFor(kTurnMs, [this] { return Stopped(); });
        else
            m_wake.Wait([this, starts] { return Stopped() || m_wake.Pulses() != starts; });
    }
    // Cleared last: a stop left standing would end the next run at its first check.
    m_isStopRequest.store(0);
}

// ---- All-information thread ------------------------------------------------------

qint64 CModelInfoAllUpdateThread::IntervalMs()
{
    CMainWindowServices *services = Services();
    // Seconds turned into milliseconds. Without services the interval is 1800 seconds, half an
    // hour.
    return services ? qint64(services->GetMoniTimeIntTermInfo()) * 1000 : 1800 * 1000;
}

// Sweeps the connected devices once per interval. An update request does not bring the sweep
// forward; it reads the interval again and starts the count anew. If a request breaks off a sweep,
// the rest of that sweep is dropped and the count starts over on the next turn.
void CModelInfoAllUpdateThread::run()
{
    qint64 interval = IntervalMs();
    QElapsedTimer clock;
    clock.start();
    QList<StConnectInfo> links;
    while (!Stopped()) {
        if (RestWhileIdle())
            continue;
        if (m_isUpdateRequest.load() == 1) {
            // A new interval (or a new interface): wait again from now.
            m_isUpdateRequest.store(0);
            interval = IntervalMs();
            clock.restart();
        } else if (clock.elapsed() >= interval) {
            OutputDebugLog(QStringLiteral("@@ [Timeout] ModelInfoAllUpdateThread @@@@@"));
            // Emptied first, so that without a manager the list of the previous sweep is not used
            // again.
            links.clear();
            if (CNetworkManager *manager = Manager())
                manager->GetConnectInfoList(links);
            Sweep(links);
            clock.restart();
        }
        // A request that came in during the sweep is served on the next turn without sleeping
        // first.
        if (!Stopped() && m_isUpdateRequest.load() == 0)
            WaitTurn(DueAfter(clock, interval));
    }
    m_isStopRequest.store(0);
}

// Returns -1 when a stop or an update request breaks it off between two devices, 0 when it got
// through the list.
int CModelInfoAllUpdateThread::Sweep(const QList<StConnectInfo> &links)
{
    for (const StConnectInfo &link : links) {
        if (m_isStopRequest.load() == 1 || m_isUpdateRequest.load() == 1)
            return -1;
        if (CNetworkManager *manager = Manager())
            manager->UpdateModelInfoAll(&m_isStopRequest, &m_isUpdateRequest, link.GetMacAddr());
        // The time is set for the parent the device hangs on, not for the device itself.
        m_store->SetModelUpdateTime(link.GetParentMacAddr());
    }
    return 0;
}

// ---- Common-information thread -----------------------------------------------------

void CModelCmnInfoUpdateThread::SortForSweep(QList<StModelDataInfo> &records)
{
    // Gives the sweep a fixed order by address, then by model name. An address beginning with 0x0A
    // comes before one beginning with 0x80, and records equal in both keep their order in the
    // store.
    std::stable_sort(records.begin(), records.end(), [](const StModelDataInfo &a, const StModelDataInfo &b) {
        // QByteArray compares byte-wise as unsigned, a prefix first.
        if (a.m_macAddr != b.m_macAddr)
            return a.m_macAddr < b.m_macAddr;
        return a.GetModelName() < b.GetModelName();
    });
}

// Decides whether a sweep asks a device. The nearest node qualifies even when the tree does not
// list it; others need an entry in the tree.
bool CModelCmnInfoUpdateThread::IsSweepTarget(const QByteArray &mac)
{
    CMainWindowServices *services = Services();
    if (services && !mac.isEmpty() && mac == services->GetMACAddressNearestNode())
        return true;
    const bool snapshot = m_store->GetSnapShotEnable(mac);
    QList<StCompareMatchInfo> tree;
    if (CNetworkManager *manager = Manager())
        manager->GetCompareMatchInfoList(tree);
    for (const StCompareMatchInfo &entry : tree) {
        if (entry.GetMacAddr() != mac)
            continue;
        // A device that the snapshot expects but that is missing is not asked.
        if (snapshot && entry.GetStatus() == LACK)
            continue;
        return true;
    }
    return false;
}

// Returns -1 for an address of the wrong length. A kind with no common information gives 0, as
// there is nothing to ask and nothing has failed.
int CModelCmnInfoUpdateThread::UpdateModelCmnInfo(const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return -1;
    switch (m_store->GetModelType(mac)) {
    case CModelInfo::Switch:
    case CModelInfo::WirelessAp:
        return m_store->GetSwCommonInfo(&m_isStopRequest, &m_isUpdateRequest, mac);
    case CModelInfo::Dante:
        return m_store->GetDanteCommonInfo(&m_isStopRequest, &m_isUpdateRequest, mac);
    default:
        return 0;
    }
}

// Serves two needs: a sweep over the recorded devices on request, and a timed reading of the
// selected device alone. The sweep goes first and leaves the clock untouched, so a timed reading
// that fell due meanwhile follows on the next turn.
void CModelCmnInfoUpdateThread::run()
{
    QElapsedTimer clock;
    clock.start();
    m_isUpdateRequest.store(1);
    qint64 interval = FuncStatusIntervalMs();
    while (!Stopped()) {
        if (RestWhileIdle())
            continue;
        if (m_isUpdateRequest.load() == 1) {
            interval = FuncStatusIntervalMs();
            m_isUpdateRequest.store(0);
        }
        if (m_isAllUpdateRequest.load() == 1) {
            QList<StModelDataInfo> records;
            // The sweep works on a copy, so the store may change while devices are being asked.
            m_store->GetModelDataInfoList(records);
            SortForSweep(records);
            for (const StModelDataInfo &record : records) {
                if (m_isStopRequest.load() == 1)
                    break;
                const QByteArray mac = record.GetMacAddr();
                if (!IsSweepTarget(mac))
                    continue;
                OutputDebugLog(QStringLiteral("%1[%2] [%3]ModelCmnInfoUpdateThread.")
                                   .arg(QStringLiteral("CModelCmnInfoUpdateThread::run"))
                                   .arg(221)
                                   .arg(ConvertMacAddressToString(mac)));
                UpdateModelCmnInfo(mac);
            }
            m_isAllUpdateRequest.store(0);
            continue;
        }
        if (clock.elapsed() < interval) {
            WaitTurn(DueAfter(clock, interval), &m_isAllUpdateRequest);
            continue;
        }
        // Restarted before the reading, so its duration counts toward the interval: after a
        // reading of 2000 ms at an interval of 10000, about 8000 remain.
        clock.restart();
        // An interval of 0 passes the test above, as no elapsed time is below 0. It leads to no
        // reading, only to a fresh look at the setting and a wait of kSettingRecheckMs.
        if (interval > 0) {
            const QByteArray selected = SelectedMac();
            if (IsDetailUpdateTarget(selected))
                UpdateModelCmnInfo(selected);
        }
        interval = FuncStatusIntervalMs();
        if (!Stopped() && m_isUpdateRequest.load() == 0 && m_isAllUpdateRequest.load() == 0)
            WaitTurn(DueAfter(clock, interval), &m_isAllUpdateRequest);
    }
    m_isStopRequest.store(0);
}

// ---- Detail thread ---------------------------------------------------------------

int CModelDetailInfoUpdateThread::UpdateModelDetailInfo(const QByteArray &mac, int kind, bool firstReading)
{
    // Only Dante has a lighter or different second reading; switches and access points are read
    // the same way at both stages. Other kinds give -1.
    switch (kind) {
    case CModelInfo::Switch:
        return m_store->GetSwDetailInfo(&m_isStopRequest, &m_isUpdateRequest, mac);
    case CModelInfo::Dante:
        return firstReading ? m_store->GetDanteDetailInfo(&m_isStopRequest, &m_isUpdateRequest, mac)
                            : m_store->GetDanteDetailInfo2nd(&m_isStopRequest, &m_isUpdateRequest, mac);
    case CModelInfo::WirelessAp:
        return m_store->GetWlapDetailInfo(&m_isStopRequest, &m_isUpdateRequest, mac);
    default:
        return -1;
    }
}

// Works in two stages. An update request reads the selected device and fixes mac and kind; after
// that the same device is read again, for Dante at each interval and for other kinds only on a
// second-stage request. A changed selection therefore takes effect with the next update request.
void CModelDetailInfoUpdateThread::run()
{
    QByteArray mac;
    int kind = CModelInfo::Unknown;
    qint64 interval = 0;
    QElapsedTimer clock;
    clock.start();
    while (!Stopped()) {
        if (RestWhileIdle())
            continue;
        if (m_isUpdateRequest.load() == 1) {
            m_isUpdateRequest.store(0);
            OutputDebugLog(QStringLiteral("@@ [Timeout] ModelDetailInfoUpdateThread 1st. @@@@@"));
            // Kept across turns, so the second stage reads this device even if the selection has
            // moved on.
            mac = SelectedMac();
            kind = m_store->GetModelType(mac);
            interval = FuncStatusIntervalMs();
            m_store->SetPortStatisticsOption(0);
            UpdateModelDetailInfo(mac, kind, true);
            clock.restart();
        } else if (kind != CModelInfo::Dante && m_isUpdateRequest2nd.load() == 0) {
            // Switches and access points are read again only when asked.
        } else if (interval == 0) {
            // Polling switched off: a pending second stage waits for it.
            interval = FuncStatusIntervalMs();
        } else if (clock.elapsed() >= interval || m_isUpdateRequest2nd.load() == 1) {
            OutputDebugLog(QStringLiteral("@@ [Timeout] ModelDetailInfoUpdateThread 2nd. @@@@@"));
            UpdateModelDetailInfo(mac, kind, false);
            interval = FuncStatusIntervalMs();
            // Restarted after the reading, so the next interval counts from its end and a slow
            // device gets a full pause.
            clock.restart();
            m_isUpdateRequest2nd.store(0);
        }
        // A new first-stage request skips the sleep.
        if (Stopped() || m_isUpdateRequest.load() != 0)
            continue;
        const bool pending2nd = m_isUpdateRequest2nd.load() != 0;
        if (kind != CModelInfo::Dante && !pending2nd) {
            // Without a time limit, as nothing falls due by itself for these kinds; only a stop or
            // one of the two requests ends the sleep.
            m_wake.Wait([this] {
                return Stopped() || m_isUpdateRequest.load() != 0 || m_isUpdateRequest2nd.load() != 0;
            });
        } else if (interval == 0) {
            // Polling off: a pending second stage waits for the setting.
            WaitTurn(Clock::now() + std::chrono::milliseconds(kSettingRecheckMs));
        } else {
            WaitTurn(DueAfter(clock, interval), &m_isUpdateRequest2nd);
        }
    }
    m_isStopRequest.store(0);
}

// ---- Connect-model thread ------------------------------------------------------------

int CModelConnectModelUpdateThread::UpdateRequest(const QByteArray &mac)
{
    bool ending = false;
    {
        // The address, the request flag and the look at m_isEnding belong together under this
        // lock. The run decides to end under the same lock, so it either sees the request or has
        // already set m_isEnding.
        QMutexLocker lock(&m_mutexMac);
        m_macAddr = mac;
        m_wake.Set(m_isUpdateRequest, 1);
        ending = m_isEnding;
    }
    // A run that has already decided to end would miss the request: let it
    // end (it only clears its stop byte) and start again.
    if (ending)
        wait(1000);
    if (!isRunning())
        start(QThread::InheritPriority);
    return 0;
}

QByteArray CModelConnectModelUpdateThread::GetMacAddr()
{
    QMutexLocker lock(&m_mutexMac);
    return m_macAddr;
}

// Reads the devices linked to a switch one by one. It returns -1 for an empty list or when a stop
// or a new request breaks it off; the run does not use the result but looks at the flags itself.
int CModelConnectModelUpdateThread::Sweep(const QByteArray &switchMac, const QList<StConnectInfo> &links)
{
    if (links.isEmpty())
        return -1;
    for (const StConnectInfo &link : links) {
        if (m_isStopRequest.load() == 1 || m_isUpdateRequest.load() == 1)
            return -1;
        const QByteArray mac = link.GetMacAddr();
        switch (m_store->GetModelType(mac)) {
        case CModelInfo::Switch:
            m_store->GetSwCommonInfo(&m_isStopRequest, &m_isUpdateRequest, mac);
            m_store->GetSwDetailInfo(&m_isStopRequest, &m_isUpdateRequest, mac);
            if (CNetworkManager *manager = Manager())
                manager->UpdateTermConnectInfo(&m_isStopRequest, &m_isUpdateRequest, switchMac);
            break;
        case CModelInfo::Dante:
            m_store->GetDanteCommonInfo(&m_isStopRequest, &m_isUpdateRequest, mac);
            m_store->GetDanteDetailInfo(&m_isStopRequest, &m_isUpdateRequest, mac);
            break;
        default:
            break;
        }
    }
    return 0;
}

// Runs only as long as there are requests. Just the latest address is kept: if B is requested
// while the devices of A are read, the sweep breaks off, the flag is found set and the next turn
// reads B.
void CModelConnectModelUpdateThread::run()
{
    {
        QMutexLocker lock(&m_mutexMac);
        m_isEnding = false;
    }
    while (!Stopped()) {
        if (RestWhileIdle())
            continue;
        OutputDebugLog(QStringLiteral("@@ [Execute] ModelConnectModelUpdateThread @@@@@"));
        QByteArray switchMac;
        {
            // Clearing the flag and reading the address under one lock keeps them paired.
            // Otherwise a request arriving between the two steps could lose its flag while the old
            // address is used.
            QMutexLocker lock(&m_mutexMac);
            m_isUpdateRequest.store(0);
            switchMac = m_macAddr;
        }
        QList<StConnectInfo> links;
        if (CNetworkManager *manager = Manager())
            manager->GetConnectInfo(switchMac, links);
        Sweep(switchMac, links);
        // The last look at the flag and the decision to end are one step under the lock, so no
        // request can slip in between them.
        QMutexLocker lock(&m_mutexMac);
        if (m_isUpdateRequest.load() == 0) {
            m_isEnding = true;
            break;
        }
    }
    {
        // Needed for a loop ended by a stop; after the break above the value is already set.
        QMutexLocker lock(&m_mutexMac);
        m_isEnding = true;
    }
    m_isStopRequest.store(0);
}
