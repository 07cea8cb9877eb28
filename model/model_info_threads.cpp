// The store's worker threads: starting, waking, stopping and reaping them.

#include "model_info.h"

#include "dante_name_threads.h"
#include "main_window_services.h"
#include "model_update_threads.h"
#include "network_manager.h"
#include "poe_supply_all_thread.h"
#include "tzn_standard_c_lib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

namespace {

// How long the interface change waits for the refreshing threads, and how
// long the close waits for the reaper and the store's destructor for
// whatever still runs. Every device query gives up at its next flag check,
// so a thread normally ends within a few turns; a supply-all pass ends after
// the request in progress, which a silent switch holds for its time-outs.
constexpr int kRestartWaitMs = 3000;
// Bounds the wait for the controller in StopRequestAllThread, which goes in steps of kWaitStepMs
// and so takes about 300 steps at most.
constexpr int kControllerWaitMs = 3000;
// One budget shared by the waits of DeleteRemainingThreads, not one for each thread.
constexpr int kDestructorWaitMs = 10000;
constexpr int kWaitStepMs = 10;

// Null when there are no services or they have no manager, as may be the case during start and
// close, so callers test the result.
CNetworkManager *Manager()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetCNetworkManager() : nullptr;
}

QByteArray SelectedMac()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetSelectedMacAddress() : QByteArray();
}

// Accepts null, because the thread members are null once IsFinishAllThread has deleted their
// threads.
bool IsRunning(const QThread *thread)
{
    return thread && thread->isRunning();
}

// The number is a tag from 1 to 8 by which DeleteRemainingThreads tells the kinds of thread apart,
// not a source line.
void LogLeakGuard(int line)
{
    OutputDebugLog(QStringLiteral("****** !!!!! [CModelInfo] Destructor Memory leak Guard. Line:%1 !!!!! *****")
                       .arg(line));
}

// Waits until the thread has ended or the deadline has passed; deletes it
// when it has ended. A thread that still runs is left alive rather than
// destroyed while running (which would end the process).
void WaitAndDelete(QThread *thread, const QElapsedTimer &clock, int line)
{
    if (!thread)
        return;
    LogLeakGuard(line);
    // The clock runs on across calls. If earlier threads took 4000 ms, 6000 ms are left for this
    // one; after 12000 ms the result is 0 and the wait only tests whether the thread has ended.
    // Without the lower bound, a negative rest would turn into a huge unsigned wait.
    const qint64 left = qMax<qint64>(0, kDestructorWaitMs - clock.elapsed());
    if (!thread->wait(static_cast<unsigned long>(left))) {
        OutputDebugLog(QStringLiteral("[CModelInfo] thread still runs at destruction, left alive. Line:%1").arg(line));
        return;
    }
    delete thread;
}

// The Dante lists hold one thread per device: a device that already has
// one is left to it, so repeated requests never stack queries on a device.
template <class T>
void StartOncePerDevice(QMutex &mutex, QList<T *> &list, CModelInfo *owner, const QByteArray &mac)
{
    // Held over both the search and the append, so that two requests for one device cannot both
    // find it absent.
    QMutexLocker lock(&mutex);
    for (T *thread : list) {
        if (thread->GetMacAddr() == mac)
            return;
    }
    auto *thread = new T(owner, mac);
    // Started before the mutex is released. The reaper takes a listed thread that is not running
    // for an ended one and would delete a thread that had yet to start.
    thread->StartThread();
    list.append(thread);
    // Wakes the controller, which sleeps without a time limit while its lists are empty.
    owner->ReaperWake().Pulse();
}

// Only asks the threads to stop and does not wait for them. The mutex keeps the reaper from
// deleting a thread while the loop uses it.
template <class T>
void StopRequestAll(QMutex &mutex, QList<T *> &list)
{
    QMutexLocker lock(&mutex);
    for (T *thread : list)
        thread->StopRequest();
}

} // namespace

// Deletes the ended threads of a list and returns true when none is left. The caller must hold the
// mutex that guards the list. With stop set, threads still running are also asked to end, so
// repeated calls both press for the end and test for it; without it they are left to finish their
// work.
template <class T>
bool CModelInfo::ReapThreadList(QList<T *> &list, bool stop)
{
    bool allEnded = true;
    for (auto it = list.begin(); it != list.end();) {
        T *thread = *it;
        if (thread->isRunning()) {
            if (stop)
                thread->StopRequest();
            allEnded = false;
            ++it;
            continue;
        }
        thread->wait();   // returns at once: the thread has ended
        delete thread;
        // erase returns the position of the next thread; the old iterator is no longer valid, so
        // the loop advances here and not in its header.
        it = list.erase(it);
    }
    return allEnded;
}

// ---- Creation and destruction ------------------------------------------------------

void CModelInfo::CreateUpdateThreads()
{
    m_modelInfoAllUpdateThread = new CModelInfoAllUpdateThread(this);
    m_modelCmnInfoUpdateThread = new CModelCmnInfoUpdateThread(this);
    m_modelCmnInfoUpdateThread->UpdateRequest();
    m_modelDetailInfoUpdateThread = new CModelDetailInfoUpdateThread(this);
    m_modelConnectModelUpdateThread = new CModelConnectModelUpdateThread(this);
    // Only built here; StartAllUpdateThread sets it running.
    m_modelThreadController = new CModelThreadController(this);
}

// Takes over whatever threads are left, asks for their end and waits within one common time
// budget. It reads and nulls the thread members without m_mutexThreadMembers, so no other call may
// be using them by then. Members already deleted by IsFinishAllThread are null and are skipped.
void CModelInfo::DeleteRemainingThreads()
{
    // Set before the lists are emptied, so that StartPoESupplyAllLocked adds no new thread behind
    // the swap.
    m_isThreadClosing.store(true);
    QList<CDanteMakerUpdateThread *> makers;
    QList<CDanteDevNameUpdateThread *> names;
    QList<CPoEPortSupplyAllStartThread *> supplies;
    {
        QMutexLocker lock(&m_mutexDanteMaker);
        // The swap makes the local list the only owner, so the reaper cannot delete the same
        // thread. It also lets the mutex go before the long waits, during which a thread may need
        // it to finish.
        makers.swap(m_danteMakerUpdateThreadList);
    }
    {
        QMutexLocker lock(&m_mutexDanteDevName);
        names.swap(m_danteDevNameUpdateThreadList);
    }
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        supplies.swap(m_poeSupplyAllStartThreadList);
    }

    // Ask everything to end first, so that the threads end side by side.
    if (m_modelInfoAllUpdateThread)
        m_modelInfoAllUpdateThread->StopRequest();
    if (m_modelCmnInfoUpdateThread)
        m_modelCmnInfoUpdateThread->StopRequest();
    if (m_modelDetailInfoUpdateThread)
        m_modelDetailInfoUpdateThread->StopRequest();
    if (m_modelConnectModelUpdateThread)
        m_modelConnectModelUpdateThread->StopRequest();
    if (m_modelThreadController)
        m_modelThreadController->StopRequest();
    for (CPoEPortSupplyAllStartThread *thread : supplies)
        thread->StopRequest();

    QElapsedTimer clock;
    // Started once, after the stop requests, so the waits below share the same 10000 ms.
    clock.start();
    WaitAndDelete(m_modelInfoAllUpdateThread, clock, 1);
    WaitAndDelete(m_modelCmnInfoUpdateThread, clock, 2);
    WaitAndDelete(m_modelDetailInfoUpdateThread, clock, 3);
    WaitAndDelete(m_modelConnectModelUpdateThread, clock, 4);
    for (CDanteMakerUpdateThread *thread : makers)
        WaitAndDelete(thread, clock, 5);
    for (CDanteDevNameUpdateThread *thread : names)
        WaitAndDelete(thread, clock, 6);
    // The controller may still be stopping; it reaps nothing any more, the
    // lists are empty.
    if (m_modelThreadController)
        m_modelThreadController->StopRequest();
    WaitAndDelete(m_modelThreadController, clock, 7);
    for (CPoEPortSupplyAllStartThread *thread : supplies)
        WaitAndDelete(thread, clock, 8);
    // Cleared even for a thread that was left alive; from here on the store no longer refers to
    // it.
    m_modelInfoAllUpdateThread = nullptr;
    m_modelCmnInfoUpdateThread = nullptr;
    m_modelDetailInfoUpdateThread = nullptr;
    m_modelConnectModelUpdateThread = nullptr;
    m_modelThreadController = nullptr;
}

// ---- Requests --------------------------------------------------------------------------

int CModelInfo::StartAllUpdateThread()
{
    QMutexLocker members(&m_mutexThreadMembers);
    if (m_modelInfoAllUpdateThread)
        m_modelInfoAllUpdateThread->UpdateRequest();
    // The controller is started at the first request and left alone afterwards while it runs.
    if (m_modelThreadController && !m_modelThreadController->isRunning())
        m_modelThreadController->start(QThread::InheritPriority);
    return 0;
}

// Covers the common, detail and connect-model threads, the same three that
// RestartModelInfoUpdateThread stops. The all-information thread and the controller are not
// counted.
bool CModelInfo::IsAnyRefreshThreadRunning()
{
    QMutexLocker members(&m_mutexThreadMembers);
    return IsRunning(m_modelCmnInfoUpdateThread) || IsRunning(m_modelDetailInfoUpdateThread)
           || IsRunning(m_modelConnectModelUpdateThread);
}

// Works in three steps: ask the refreshing threads to stop, wait for them, then set the
// all-information and common threads going again. The detail and connect-model threads are not
// restarted here; they come back with their next request. The members mutex is free during the
// wait, so other requests are not held up by it.
int CModelInfo::RestartModelInfoUpdateThread()
{
    {
        QMutexLocker members(&m_mutexThreadMembers);
        if (m_modelCmnInfoUpdateThread)
            m_modelCmnInfoUpdateThread->StopRequest();
        if (m_modelDetailInfoUpdateThread)
            m_modelDetailInfoUpdateThread->StopRequest();
        if (m_modelConnectModelUpdateThread)
            m_modelConnectModelUpdateThread->StopRequest();
    }

    // The threads end at their next flag check. The caller is the interface
    // change's own thread, never the GUI thread; the wait is bounded, and a
    // thread still busy at its end goes on below.
    QList<QThread *> threads;
    {
        QMutexLocker members(&m_mutexThreadMembers);
        // The casts give the list one element type, without which the three different pointer
        // types could not form an initializer list.
        for (QThread *thread : {static_cast<QThread *>(m_modelCmnInfoUpdateThread),
                                static_cast<QThread *>(m_modelDetailInfoUpdateThread),
                                static_cast<QThread *>(m_modelConnectModelUpdateThread)})
            if (thread)
                threads.append(thread);
    }
    // A point in time shared by the three waits: when the first thread takes 2000 ms, 1000 ms
    // remain for the other two together.
    const QDeadlineTimer deadline(kRestartWaitMs);
    for (QThread *thread : qAsConst(threads)) {
        if (!thread->wait(deadline)) {
            OutputDebugLog(QStringLiteral("[CModelInfo] RestartModelInfoUpdateThread: threads still run after %1 ms")
                               .arg(kRestartWaitMs));
            // The common deadline has passed, so waiting for the remaining threads would bring
            // nothing more.
            break;
        }
    }

    QMutexLocker members(&m_mutexThreadMembers);
    if (m_modelInfoAllUpdateThread)
        m_modelInfoAllUpdateThread->UpdateRequest();
    if (m_modelCmnInfoUpdateThread) {
        // One that is still busy keeps running and reads its interval again.
        if (m_modelCmnInfoUpdateThread->isRunning())
            m_modelCmnInfoUpdateThread->ClearStopRequest();
        m_modelCmnInfoUpdateThread->UpdateRequest();
    }
    return 0;
}

// The all-information thread answers this by reading its interval again and counting from now; it
// does not sweep at once.
int CModelInfo::NotifyModelInfoAllUpdateRequest()
{
    QMutexLocker members(&m_mutexThreadMembers);
    if (m_modelInfoAllUpdateThread)
        m_modelInfoAllUpdateThread->UpdateRequest();
    return 0;
}

// Requests a sweep over the recorded devices. Returns -1 when the thread no longer exists, for
// instance once IsFinishAllThread has deleted it.
int CModelInfo::NotifyModelCmnInfoAllUpdateRequest()
{
    QMutexLocker members(&m_mutexThreadMembers);
    if (!m_modelCmnInfoUpdateThread)
        return -1;
    m_modelCmnInfoUpdateThread->AllUpdateRequest();
    return 0;
}

// Requests the second stage, which reads the device chosen at the last first stage again. A new
// selection is picked up only through UpdateRequest, as in NotifyModelInfoForceUpdateRequest.
int CModelInfo::NotifyModelDetailInfoUpdateRequest()
{
    QMutexLocker members(&m_mutexThreadMembers);
    if (!m_modelDetailInfoUpdateThread)
        return -1;
    m_modelDetailInfoUpdateThread->UpdateRequest2nd();
    return 0;
}

// Refreshes everything shown for the selected device: its details, then its VLAN, address and
// terminal data, and last the names of the Dante devices connected to it. With no valid selection
// there is nothing to do, which counts as success.
int CModelInfo::NotifyModelInfoForceUpdateRequest()
{
    const QByteArray mac = SelectedMac();
    if (!IsMacAddressLength(mac))
        return 0;
    SetModelUpdateTime(mac);
    {
        // Held just for the request. The calls below go into the network manager and take other
        // locks, so they run without it.
        QMutexLocker members(&m_mutexThreadMembers);
        if (m_modelDetailInfoUpdateThread)
            m_modelDetailInfoUpdateThread->UpdateRequest();
    }
    if (CNetworkManager *manager = Manager()) {
        manager->StartVlanInfoUpdateThread(mac, GetModelDataInfoPortCnt(mac));
        manager->StartIpAddrUpdateThread(mac);
        manager->NotifyTermConnectInfoForceUpdateRequest(mac, 0);
    }
    UpdateDanteDevNameTerm(mac);
    return 0;
}

// Despite the single device in the name, the common thread sweeps the recorded devices; only the
// address update is limited to the selected one.
int CModelInfo::UpdateSelectedModelInfoRequest()
{
    {
        QMutexLocker members(&m_mutexThreadMembers);
        if (m_modelCmnInfoUpdateThread)
            m_modelCmnInfoUpdateThread->AllUpdateRequest();
    }
    if (CNetworkManager *manager = Manager())
        manager->StartIpAddrUpdateThread(SelectedMac());
    return 0;
}

int CModelInfo::RequestModelConnectModelUpdate(const QByteArray &mac)
{
    QMutexLocker members(&m_mutexThreadMembers);
    if (m_modelConnectModelUpdateThread)
        m_modelConnectModelUpdateThread->UpdateRequest(mac);
    return 0;
}

// Only asks for the stop; the thread object stays, and IsAnyRefreshThreadRunning tells whether a
// refresh thread still runs.
int CModelInfo::StopRequestModelDetailInfoUpdateThread()
{
    QMutexLocker members(&m_mutexThreadMembers);
    if (m_modelDetailInfoUpdateThread)
        m_modelDetailInfoUpdateThread->StopRequest();
    return 0;
}

int CModelInfo::StopRequestModelConnectModelUpdateThread()
{
    QMutexLocker members(&m_mutexThreadMembers);
    if (m_modelConnectModelUpdateThread)
        m_modelConnectModelUpdateThread->StopRequest();
    return 0;
}

// ---- Close ---------------------------------------------------------------------------

int CModelInfo::StopRequestAllThread()
{
    // Set first, so that no supply-all thread starts while the others are being stopped. The
    // common and detail threads are not asked here; IsFinishAllThread does that when it is polled.
    m_isThreadClosing.store(true);
    {
        QMutexLocker members(&m_mutexThreadMembers);
        if (m_modelInfoAllUpdateThread)
            m_modelInfoAllUpdateThread->StopRequest();
        if (m_modelConnectModelUpdateThread)
            m_modelConnectModelUpdateThread->StopRequest();
        if (m_modelThreadController) {
            QElapsedTimer clock;
            clock.start();
            // The stop is repeated at each step of 10 ms for up to 3000 ms. The members mutex
            // stays held meanwhile, which the controller can bear: its turns take the list mutexes
            // but not this one. A change that made the reaper need this mutex would turn the wait
            // into a full time-out.
            while (m_modelThreadController->isRunning() && clock.elapsed() < kControllerWaitMs) {
                m_modelThreadController->StopRequest();
                m_modelThreadController->wait(kWaitStepMs);
            }
        }
    }
    StopRequestDanteMakerUpdateThread();
    StopRequestDanteDevNameUpdateThread();
    // Taken only after the Dante lists are done, so the list mutexes are not held together.
    QMutexLocker lock(&m_mutexModelDataInfo);
    for (CPoEPortSupplyAllStartThread *thread : m_poeSupplyAllStartThreadList)
        thread->StopRequest();
    return 0;
}

// Meant to be polled after StopRequestAllThread until it returns true. Each call deletes the
// threads that have ended and sets one bit for each kind that is gone; a thread deleted by an
// earlier call is null and counts as gone. With only the connect-model thread left, the log shows
// 0x77, which is 0x7F without 0x08.
bool CModelInfo::IsFinishAllThread()
{
    QMutexLocker members(&m_mutexThreadMembers);
    uint32_t bits = 0;
    if (!m_modelInfoAllUpdateThread) {
        bits |= 0x01;
    } else if (!m_modelInfoAllUpdateThread->isRunning()) {
        delete m_modelInfoAllUpdateThread;
        m_modelInfoAllUpdateThread = nullptr;
        bits |= 0x01;
    }
    if (m_modelCmnInfoUpdateThread) {
        // Repeated at each poll, since this thread and the detail thread get their closing stop
        // here and not in StopRequestAllThread.
        m_modelCmnInfoUpdateThread->StopRequest();
        if (!m_modelCmnInfoUpdateThread->isRunning()) {
            delete m_modelCmnInfoUpdateThread;
            m_modelCmnInfoUpdateThread = nullptr;
            bits |= 0x02;
        }
    } else {
        bits |= 0x02;
    }
    if (m_modelDetailInfoUpdateThread) {
        if (m_modelDetailInfoUpdateThread->isRunning()) {
            m_modelDetailInfoUpdateThread->StopRequest();
        } else {
            delete m_modelDetailInfoUpdateThread;
            m_modelDetailInfoUpdateThread = nullptr;
            bits |= 0x04;
        }
    } else {
        bits |= 0x04;
    }
    if (!m_modelConnectModelUpdateThread) {
        bits |= 0x08;
    } else if (!m_modelConnectModelUpdateThread->isRunning()) {
        delete m_modelConnectModelUpdateThread;
        m_modelConnectModelUpdateThread = nullptr;
        bits |= 0x08;
    }
    if (!m_modelThreadController) {
        bits |= 0x10;
    } else if (!m_modelThreadController->isRunning()) {
        delete m_modelThreadController;
        m_modelThreadController = nullptr;
        bits |= 0x10;
    }
    // Released before the list mutexes are taken below, so the two kinds of lock are not nested.
    // The locker remembers this and does not unlock again at the end.
    members.unlock();
    if (IsFinishDanteMakerUpdateThread())
        bits |= 0x20;
    if (IsFinishDanteDevNameUpdateThread())
        bits |= 0x40;
    // The supply-all passes are stopped between ports and waited for too.
    const bool suppliesEnded = IsFinishPoESupplyAllStartThread();
    if (bits == 0x7F && suppliesEnded)
        return true;
    OutputDebugLog(QString::asprintf("[CModelInfo] Thread End Flg : 0x%08X", bits));
    if (!suppliesEnded)
        OutputDebugLog(QStringLiteral("[CModelInfo] PoE supply-all threads still run"));
    return false;
}

// ---- PoE supply-all threads ----------------------------------------------------------------

void CModelInfo::StartPoESupplyAllLocked(const QByteArray &mac)
{
    // The caller must hold m_mutexModelDataInfo, which guards this list. Clearing out the ended
    // threads first leaves fewer to search, and it happens during the close too, when no new pass
    // is started.
    ReapThreadList(m_poeSupplyAllStartThreadList, false);
    if (m_isThreadClosing.load())
        return;
    // A pass for the switch still under way takes the request over.
    for (CPoEPortSupplyAllStartThread *running : qAsConst(m_poeSupplyAllStartThreadList)) {
        // When the running pass does not accept the request, a new thread is started for the same
        // switch.
        if (running->GetMacAddr() == mac && running->RequestAgain())
            return;
    }
    auto *thread = new CPoEPortSupplyAllStartThread(this, mac);
    m_poeSupplyAllStartThreadList.append(thread);
    // Listed and started under one hold of the mutex, so the reaper cannot meet the thread before
    // it runs and take it for ended.
    thread->start(QThread::InheritPriority);
    m_reaperWake.Pulse();
}

// True while a list has a thread, running or ended, so the controller keeps looking until each one
// is deleted. The mutexes are taken one after another and not nested, which keeps this call free
// of any lock order.
bool CModelInfo::HasReapableThreads()
{
    {
        QMutexLocker lock(&m_mutexDanteMaker);
        if (!m_danteMakerUpdateThreadList.isEmpty())
            return true;
    }
    {
        QMutexLocker lock(&m_mutexDanteDevName);
        if (!m_danteDevNameUpdateThreadList.isEmpty())
            return true;
    }
    QMutexLocker lock(&m_mutexModelDataInfo);
    return !m_poeSupplyAllStartThreadList.isEmpty();
}

// Stops nothing despite its name: it deletes the passes that have ended and lets running ones go
// on. The controller calls it on each turn.
int CModelInfo::TerminatePoESupplyAllStartThread()
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    ReapThreadList(m_poeSupplyAllStartThreadList, false);
    return 0;
}

// Also asks running passes to stop, so it belongs to the close and must not serve as a plain
// query.
bool CModelInfo::IsFinishPoESupplyAllStartThread()
{
    QMutexLocker lock(&m_mutexModelDataInfo);
    return ReapThreadList(m_poeSupplyAllStartThreadList, true);
}

// ---- Dante name threads ---------------------------------------------------------------------

int CModelInfo::StartDanteDevNameUpdateThread(const QByteArray &mac)
{
    StartOncePerDevice(m_mutexDanteDevName, m_danteDevNameUpdateThreadList, this, mac);
    return 0;
}

int CModelInfo::StopRequestDanteDevNameUpdateThread()
{
    StopRequestAll(m_mutexDanteDevName, m_danteDevNameUpdateThreadList);
    return 0;
}

// Called by the controller to delete ended threads; running ones are neither stopped nor waited
// for.
int CModelInfo::TerminateDanteDevNameUpdateThread()
{
    IsFinishDanteDevNameUpdateThread();
    return 0;
}

// Does not ask for a stop, unlike the supply-all counterpart, so during the close
// StopRequestDanteDevNameUpdateThread has to come first.
bool CModelInfo::IsFinishDanteDevNameUpdateThread()
{
    QMutexLocker lock(&m_mutexDanteDevName);
    return ReapThreadList(m_danteDevNameUpdateThreadList, false);
}

// Starts a name query for each Dante device among the terminals of a switch. The terminals are
// first copied to a local list, which stays empty without a manager, and a device that already has
// a thread gets no second one.
int CModelInfo::UpdateDanteDevNameTerm(const QByteArray &switchMac)
{
    QList<StTermConnectInfo> terms;
    if (CNetworkManager *manager = Manager())
        manager->GetTermConnectInfo(switchMac, terms);
    for (const StTermConnectInfo &term : terms) {
        if (IsDanteTarget(term.GetMacAddr()) == 0)
            StartDanteDevNameUpdateThread(term.GetMacAddr());
    }
    return 0;
}

int CModelInfo::StartDanteMakerUpdateThread(const QByteArray &mac)
{
    StartOncePerDevice(m_mutexDanteMaker, m_danteMakerUpdateThreadList, this, mac);
    return 0;
}

int CModelInfo::StopRequestDanteMakerUpdateThread()
{
    StopRequestAll(m_mutexDanteMaker, m_danteMakerUpdateThreadList);
    return 0;
}

// The maker counterpart of TerminateDanteDevNameUpdateThread, with the result dropped because the
// controller asks HasReapableThreads afterwards.
int CModelInfo::TerminateDanteMakerUpdateThread()
{
    IsFinishDanteMakerUpdateThread();
    return 0;
}

// True once the list is empty. It sets no stop, so the close calls
// StopRequestDanteMakerUpdateThread before polling this.
bool CModelInfo::IsFinishDanteMakerUpdateThread()
{
    QMutexLocker lock(&m_mutexDanteMaker);
    return ReapThreadList(m_danteMakerUpdateThreadList, false);
}
