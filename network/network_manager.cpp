/*
 * Keeps the live picture of the switch network: which switches answer, what hangs on each of their
 * ports, and how that compares with a stored snapshot. ReceiveNetworkData drains replies, notices
 * and events and merges each reply under the four list locks, while
 * DeleteConnectInfoListLostCntOver ages out switches that fell silent. Both paths meet in
 * UpdateNetworkCompareInfo and yield notification bits, which SendNotifyRequest turns into
 * signals. Steps that start threads are queued during a merge and run once the locks are released.
 * Worker threads sit in lists with a lock per kind and are deleted after they end. At close,
 * StopRequestAllThread comes first and IsFinishAllThread is then asked until it returns true.
 */
#include "network_manager.h"

#include "detail_polling_threads.h"

#include "network_compare.h"

#include "device_info_store.h"
#include "event_queue.h"
#include "history_file.h"
#include "keep_alive_state_manager.h"
#include "netmng_thread_controller.h"
#include "network_controller.h"
#include "network_monitor_thread.h"
#include "network_update_threads.h"
#include "term_connect_update_thread.h"
#include "search_reply.h"
#include "tzn_standard_c_lib.h"

#include <QTime>

#include <algorithm>
#include <cstring>

// Shared close flag: the constructor clears it and StopRequestAllThread sets it. While it is set,
// StartPortInfoGetThread and StartIpAddrUpdateThread refuse new work with -1.
std::atomic<bool> CNetworkManager::s_applicationEnd{false};

namespace {

// Result of GetNetworkSearchReply when no reply is left.
constexpr int kNoSearchReplyLeft = 0x50030001;
// Results of GetSearchRequestMacList after which the notices wait.
constexpr int kSearchNoticesBusy = 0x50050002;
// Result of GetEventData when no event is left.
constexpr int kNoEventLeft = 0x50040001;
// Another manager searches this network / has stopped searching.
constexpr int kEventOtherManagerSearch = 0x1000000c;
constexpr int kEventOtherManagerGone = 0x1000000d;
// A notice not repeated for this long means the other manager has gone.
constexpr qint64 kSearchNoticeLifeMs = 30000;
// Turn length used until SetMonitorTiming supplies a positive one.
constexpr int kDefaultTurnMs = 500;
// How long the destructor waits for a thread that was not reaped at close.
constexpr unsigned long kThreadEndWaitMs = 10000;

CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

// Store, controller and services are looked up anew at each use and may be null. Callers then skip
// the step or fall back to a default, so a new use needs the same check.
CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

CNetworkController *Controller()
{
    return CMainWindowServices::RegisteredController();
}

QString Mac(const QByteArray &mac)
{
    return ConvertMacAddressToString(mac);
}

void LinkLog(const char *what, const QByteArray &parent, int port, const QByteArray &mac)
{
    OutputDebugLog(QStringLiteral("%1 Parent:%2  Port:%3  MacAddr:%4")
                       .arg(QString::fromLatin1(what), Mac(parent))
                       .arg(port, 2, 10, QLatin1Char('0'))
                       .arg(Mac(mac)));
}

// An all-zero address stands for "nothing here": as a neighbour slot it means that no switch was
// reported on that port, and a reply whose agent address is zero is not merged into the lists.
bool IsZeroMac(const uint8_t *mac)
{
    static const uint8_t zero[6] = {0, 0, 0, 0, 0, 0};
    return std::memcmp(mac, zero, 6) == 0;
}

// The out-list becomes a copy of the list, taken under its lock. 0.
// The copy is made whole before the lock goes. A copy that still shared the
// list's storage would be copied out by the caller outside the lock, and the
// monitor thread's next in-place write to an entry would not be ordered after
// that copy: Qt 5 tells "no longer shared" with a relaxed load.
template <class T>
int CopyUnderLock(QMutex &mutex, const QList<T> &list, QList<T> &out)
{
    QMutexLocker lock(&mutex);
    out = list;
    out.detach();
    return 0;
}

// The position of the first entry that matches; false (index unchanged) when none does.
template <class T, class Matches>
bool FindFirst(const QList<T> &list, Matches matches, int *index)
{
    for (int i = 0; i < list.size(); ++i) {
        if (matches(list.at(i))) {
            *index = i;
            return true;
        }
    }
    return false;
}

} // namespace

// Creates the thread objects without setting them going, which is left to StartAllThread. Each
// gets this manager as its owner argument, so the manager has to outlive them.
CNetworkManager::CNetworkManager(void *mainWindow)
{
    Q_UNUSED(mainWindow)
    s_applicationEnd.store(false);
    m_networkMonitorThread = new CNetworkMonitorThread(this);
    m_threadController = new CNetmngThreadController(this);
    m_historyFileWriteThread = new CHistoryFileWriteThread(this);
    m_updateFuncStatus = new CUpdateFuncStatus(this);
    m_updateBandwidthUsage = new CUpdateBandwidthUsage(this);
    m_danteClockStatusThread = new CGetDanteClockStatusThread(this);
    // Time zero for the first search interval. DeleteConnectInfoListLostCntOver counts an interval
    // as ended only when a full MonitorIntervalMs has passed since here or since the last
    // interface change.
    m_settleClock.start();
    // The history file is read by its writer thread when it starts.
}

CNetworkManager::~CNetworkManager()
{
    // Threads still held here were not reaped at close. Each ends within a
    // turn of its stop request; one that does not is left to the process's
    // end rather than deleted while it runs.
    const auto release = [](QThread *thread, int line, auto stop) {
        // After a complete close IsFinishAllThread has already deleted the monitor and controller
        // threads and set their pointers to null, so nothing is logged for them.
        if (!thread)
            return;
        OutputDebugLog(QStringLiteral("****** !!!!! [CNetworkManager] Destructor Memory leak Guard. Line:%1 !!!!! *****")
                           .arg(line));
        stop();
        if (thread->wait(kThreadEndWaitMs))
            delete thread;
    };
    release(m_networkMonitorThread, 1, [this] { m_networkMonitorThread->StopRequest(); });
    // The reaper goes first: it must not delete a listed thread meanwhile.
    release(m_threadController, 2, [this] { m_threadController->StopRequest(); });
    for (CVlanInfoUpdateThread *thread : m_vlanInfoUpdateThreadList) {
        // One left running must not tell this manager of its end.
        QObject::disconnect(thread, &QThread::finished, nullptr, nullptr);
        release(thread, 3, [thread] { thread->StopRequest(); });
    }
    for (CTermConnectUpdateThread *thread : m_termConnectUpdateThreadList)
        release(thread, 4, [thread] { thread->StopRequest(); });
    for (CIpAddrUpdateThread *thread : m_ipAddrUpdateThreadList)
        release(thread, 5, [thread] { thread->StopRequest(); });
    for (CPortInfoUpdateThread *thread : m_portInfoUpdateThreadList)
        release(thread, 6, [thread] { thread->StopRequest(); });
    for (CPortInfoGetThread *thread : m_portInfoGetThreadList)
        release(thread, 7, [thread] { thread->StopRequest(); });
    // The polling threads end within one step of their stop request (or
    // when the query they run gives up on it).
    const auto releasePolling = [](QThread *thread, auto stop) {
        // No guard line is logged for these three: IsFinishAllThread merely checks that they have
        // ended and leaves their deletion to this point, so still holding them here is normal.
        if (!thread)
            return;
        stop();
        if (thread->wait(kThreadEndWaitMs))
            delete thread;
    };
    releasePolling(m_updateFuncStatus, [this] { m_updateFuncStatus->StopRequest(); });
    releasePolling(m_updateBandwidthUsage, [this] { m_updateBandwidthUsage->StopRequest(); });
    releasePolling(m_danteClockStatusThread, [this] { m_danteClockStatusThread->StopRequest(); });
    // The writer stays until here, so that events registered during close
    // never meet a deleted writer.
    if (m_historyFileWriteThread) {
        m_historyFileWriteThread->StopRequest();
        if (m_historyFileWriteThread->wait(kThreadEndWaitMs))
            delete m_historyFileWriteThread;
        m_historyFileWriteThread = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Life cycle

int CNetworkManager::StartAllThread()
{
    // The monitor thread is asked for a search instead of being given StartThread. The
    // function-status and bandwidth threads are not touched here at all; NotifyFuncStatusChange
    // and NotifyBandwidthUsageChange drive them.
    if (m_networkMonitorThread)
        m_networkMonitorThread->RequestSearch();
    if (m_threadController)
        m_threadController->StartThread();
    if (m_historyFileWriteThread)
        m_historyFileWriteThread->StartThread();
    if (m_danteClockStatusThread)
        m_danteClockStatusThread->StartThread();
    return 0;
}

// Asks the threads to end but does not wait for them; IsFinishAllThread collects them afterwards.
// The flag is set before the lists are walked, so that later calls to the start methods that check
// it return -1 instead of adding a thread nobody has asked to stop.
int CNetworkManager::StopRequestAllThread()
{
    s_applicationEnd.store(true);
    if (m_networkMonitorThread)
        m_networkMonitorThread->StopRequest();
    if (m_threadController)
        m_threadController->StopRequest();
    StopRequestVlanInfoUpdateThread();
    StopRequestTermConnectUpdateThread();
    StopRequestIpAddrUpdateThread();
    StopRequestPortInfoUpdateThread();
    StopRequestPortInfoGetThread();
    if (m_updateFuncStatus)
        m_updateFuncStatus->StopRequest();
    if (m_updateBandwidthUsage)
        m_updateBandwidthUsage->StopRequest();
    if (m_danteClockStatusThread)
        m_danteClockStatusThread->StopRequest();
    if (m_historyFileWriteThread)
        m_historyFileWriteThread->StopRequest();
    return 0;
}

// Meant to be called repeatedly during close, since each call reaps what has ended meanwhile and
// returns without waiting for the rest. One bit stands for each group, and the result is true only
// at 0xFF. If just a port update thread (0x20) is still running, the log shows 0x000000DF.
bool CNetworkManager::IsFinishAllThread()
{
    uint32_t bits = 0;
    if (m_networkMonitorThread && !m_networkMonitorThread->isRunning()) {
        delete m_networkMonitorThread;
        m_networkMonitorThread = nullptr;
    }
    if (!m_networkMonitorThread)
        bits |= 0x01;
    if (m_threadController && !m_threadController->isRunning()) {
        delete m_threadController;
        m_threadController = nullptr;
    }
    if (!m_threadController)
        bits |= 0x08;
    // Passing true repeats the stop request to the VLAN threads that still run, so one started
    // after StopRequestAllThread walked the list is told to stop as well.
    if (IsFinishVlanInfoUpdateThread(true))
        bits |= 0x02;
    if (IsFinishIpAddrUpdateThread())
        bits |= 0x10;
    if (IsFinishPortInfoUpdateThread())
        bits |= 0x20;
    if (!m_historyFileWriteThread || !m_historyFileWriteThread->isRunning())
        bits |= 0x40;
    if (IsFinishTermConnectUpdateThread())
        bits |= 0x04;
    const bool pollingEnded = (!m_updateFuncStatus || !m_updateFuncStatus->isRunning())
                              && (!m_updateBandwidthUsage || !m_updateBandwidthUsage->isRunning())
                              && (!m_danteClockStatusThread || !m_danteClockStatusThread->isRunning());
    // The reaping call stands first in the condition on purpose: with the operands swapped, ended
    // port threads would stay in their list as long as a polling thread runs.
    if (IsFinishPortInfoGetThread() && pollingEnded)
        bits |= 0x80;
    if (bits == 0xFF)
        return true;
    OutputDebugLog(QString::asprintf("[CNetworkManager] Thread End Flg : 0x%08X", bits));
    return false;
}

// ---------------------------------------------------------------------------
// Copies

int CNetworkManager::GetSlaveConnectInfoList(QList<StSlaveConnectInfo> &out)
{
    return CopyUnderLock(m_mxSwitch, m_slaveConnectInfoList, out);
}

int CNetworkManager::GetConnectInfoList(QList<StConnectInfo> &out)
{
    return CopyUnderLock(m_mxConnect, m_connectInfoList, out);
}

int CNetworkManager::GetTermConnectInfoList(QList<StTermConnectInfo> &out)
{
    return CopyUnderLock(m_mxTerm, m_termConnectInfoList, out);
}

int CNetworkManager::GetCompareMatchInfoList(QList<StCompareMatchInfo> &out)
{
    return CopyUnderLock(m_mxMatch, m_compareMatchInfoList, out);
}

int CNetworkManager::GetNetowrkCautionInfo(QList<StNetworkCautionInfo> &out)
{
    return CopyUnderLock(m_mxCaution, m_networkCautionInfoList, out);
}

int CNetworkManager::GetNetworkEventInfo(QList<StNetworkEventInfo> &out)
{
    return CopyUnderLock(m_mxEvent, m_networkEventInfoList, out);
}

// Matches are appended to whatever the caller passed in. The sort then covers the entire out-list,
// which is why it compares the parent before the port, and it runs after the lock is released
// because it touches only the caller's list.
int CNetworkManager::GetConnectInfo(const QByteArray &mac, QList<StCompareMatchInfo> &out)
{
    {
        QMutexLocker lock(&m_mxMatch);
        for (const StCompareMatchInfo &m : m_compareMatchInfoList) {
            if (m.m_parentMacAddr == mac)
                out.append(m);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const StCompareMatchInfo &a, const StCompareMatchInfo &b) {
        const int byParent = qstrcmp(a.m_parentMacAddr, b.m_parentMacAddr);
        if (byParent != 0)
            return byParent < 0;
        // Ports are compared as unsigned, so a negative port sorts behind the real ones: -1
        // becomes 4294967295 and lands after port 48.
        return static_cast<unsigned>(a.m_port) < static_cast<unsigned>(b.m_port);
    });
    return 0;
}

// Appends like the overload above but leaves the links in the order in which they were learned,
// unsorted.
int CNetworkManager::GetConnectInfo(const QByteArray &mac, QList<StConnectInfo> &out)
{
    QMutexLocker lock(&m_mxConnect);
    for (const StConnectInfo &c : m_connectInfoList) {
        if (c.m_parentMacAddr == mac)
            out.append(c);
    }
    return 0;
}

int CNetworkManager::GetTermConnectInfo(const QByteArray &mac, QList<StTermConnectInfo> &out)
{
    QMutexLocker lock(&m_mxTerm);
    for (const StTermConnectInfo &t : m_termConnectInfoList) {
        // Terminals in a state other than 0 or 1 are left out of the answer although they stay in
        // the list.
        if ((t.m_state == 0 || t.m_state == 1) && t.m_parentMacAddr == mac)
            out.append(t);
    }
    return 0;
}

// The tree is handed out only when this PC itself appears in it. Otherwise the out-list stays as
// the caller passed it, and the return value is 0 in both cases, so callers should pass an empty
// list and look at its size.
int CNetworkManager::GetNetworkTreeInfo(QList<StCompareMatchInfo> &out)
{
    const QByteArray pc = GetPcMacAddress();
    QMutexLocker lock(&m_mxMatch);
    int index = 0;
    if (SearchCompareMatchInfo(m_compareMatchInfoList, pc, &index)) {
        out = m_compareMatchInfoList;
        out.detach(); // whole before the lock goes, as in CopyUnderLock
    }
    return 0;
}

// The buffer must have room for kSearchSwitchSlots addresses of 6 bytes each; switches beyond that
// number are dropped. The count is set to zero before the buffer is checked, so a null buffer
// still yields a defined count.
int CNetworkManager::GetNetworkSearchSwitchInfo(uint8_t *macs, int *count)
{
    if (!count)
        return 0;
    *count = 0;
    if (!macs)
        return 0;
    QMutexLocker lock(&m_mxSwitch);
    int written = 0;
    for (const StSlaveConnectInfo &s : m_slaveConnectInfoList) {
        if (written >= kSearchSwitchSlots)
            break;
        // The write position advances only after a successful conversion, so a bad address leaves
        // no gap. With three switches of which the second fails, the third goes to bytes 6 to 11
        // and the count is 2.
        if (ConvertByteArrayToMacBytes(s.m_macAddr, macs + written * 6) == 0)
            ++written;
    }
    *count = written;
    return 0;
}

int CNetworkManager::ClearConnectInfoListLostCnt()
{
    // Gives each known switch its full number of allowed misses again. The found marks are left
    // alone, so a switch that has not answered still gets its first miss at the next ageing.
    QMutexLocker lock(&m_mxSwitch);
    for (StSlaveConnectInfo &s : m_slaveConnectInfoList)
        s.m_lostCount = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Notification and interface change

int CNetworkManager::SendNotifyRequest(int bits, const QString &reason)
{
    QString text = reason;
    // The exchange takes the pending flag and clears it in one step, so a registration is
    // announced once even if two threads arrive here together. It also means that a call with no
    // bits set can still emit a network update.
    if (m_isRegistDante.exchange(0) == 1) {
        text += QStringLiteral(" Regist Dante.");
        bits |= kNotifyNetworkState;
    }
    CMainWindowServices *services = Services();
    // The bits are tested independently, so one call can emit several signals. The log line is
    // written even when there are no services to emit through.
    if (bits & kNotifyNetworkState) {
        OutputDebugLog(QStringLiteral("** [Emit] NotifyNetworkStateUpdate(%1) *****").arg(text));
        if (services)
            services->EmitNotifyNetworkStateUpdate();
    }
    if (bits & kNotifyMessageArea) {
        OutputDebugLog(QStringLiteral("** [Emit] NotifyNotifyMessageDispRequest(%1) *****").arg(text));
        if (services)
            services->EmitNotifyNotifyMessageDispRequest();
    }
    if (bits & kNotifyHistoryArea) {
        OutputDebugLog(QStringLiteral("** [Emit] NotifyHistoryMessageDispRequest(%1) *****").arg(text));
        if (services)
            services->EmitNotifyHistoryMessageDispRequest();
    }
    if (bits & kNotifyDanteInfo) {
        OutputDebugLog(QStringLiteral("** [Emit] NotifyDANTEInfoUpdate(%1) *****").arg(text));
        if (services)
            services->EmitNotifyDANTEInfoUpdate();
    }
    return 0;
}

// Forgets the network read through the old interface and asks for a new search. The lists are
// emptied one at a time, each under its own lock, so a reader in between may see some already
// empty and others still filled.
int CNetworkManager::NotifyNetworkIFChange()
{
    {
        QMutexLocker lock(&m_mxSwitch);
        m_slaveConnectInfoList.clear();
    }
    {
        QMutexLocker lock(&m_mxConnect);
        m_connectInfoList.clear();
    }
    {
        QMutexLocker lock(&m_mxTerm);
        m_termConnectInfoList.clear();
    }
    {
        QMutexLocker lock(&m_mxMatch);
        m_compareMatchInfoList.clear();
    }
    {
        QMutexLocker lock(&m_mxCaution);
        m_networkCautionInfoList.clear();
    }
    // The new network is read whole before its differences count.
    LockNetworkLists();
    // Back to the unsettled state under all four locks. Without this reset the new network would
    // be compared with the snapshot while still half read, and switches that have not answered yet
    // would count as differences.
    m_networkSettled.store(false);
    m_networkSearched = false;
    m_searchIntervalsEnded = 0;
    m_termTableRead.clear();
    m_settleClock.restart();
    UnlockNetworkLists();
    // The history stays: it is the record of what happened before the
    // change too, and the next event rewrites the history files from it.
    {
        // Other managers seen on the old network are dropped without a "gone" event; if one also
        // searches the new network, its next notice registers it afresh.
        QMutexLocker lock(&m_mxSearchRequest);
        m_searchRequestRcvMap.clear();
    }
    StopRequestVlanInfoUpdateThread();
    StopRequestTermConnectUpdateThread();
    if (m_networkMonitorThread)
        m_networkMonitorThread->RequestSearch();
    return 0;
}

int CNetworkManager::NotifySearchIntervalChange()
{
    // The interval itself is not handed over here: MonitorIntervalMs reads the setting anew on
    // each call.
    if (m_networkMonitorThread)
        m_networkMonitorThread->RequestSearch();
    return 0;
}

// Zero or a negative value brings back the default for that argument: 500 ms for the turn, and the
// services' slave setting for the interval.
void CNetworkManager::SetMonitorTiming(int turnMs, qint64 intervalMs)
{
    m_turnMs.store(turnMs);
    m_intervalMs.store(intervalMs);
}

int CNetworkManager::MonitorTurnMs() const
{
    const int turn = m_turnMs.load();
    return turn > 0 ? turn : kDefaultTurnMs;
}

// An interval given through SetMonitorTiming wins. Otherwise the services' value in seconds is
// converted, so 3 gives 3000 ms, which is also the result when there are no services. The cast
// comes before the multiplication so that it is done in 64 bits.
qint64 CNetworkManager::MonitorIntervalMs() const
{
    const qint64 interval = m_intervalMs.load();
    if (interval > 0)
        return interval;
    const CMainWindowServices *services = Services();
    return static_cast<qint64>(services ? services->GetMoniTimeIntSlave() : 3) * 1000;
}

// ---------------------------------------------------------------------------
// Lookups

bool CNetworkManager::SearchSlaveConnectInfo(const QList<StSlaveConnectInfo> &list, const QByteArray &mac,
                                             int *index)
{
    return FindFirst(list, [&](const StSlaveConnectInfo &s) { return s.m_macAddr == mac; }, index);
}

bool CNetworkManager::SearchConnectInfo(const QList<StConnectInfo> &list, const QByteArray &parent, int port,
                                        int *index)
{
    // The port first: these walk lists of every link and terminal of the
    // network on each search reply, and a number is cheaper to compare than
    // an address.
    return FindFirst(
        list, [&](const StConnectInfo &c) { return c.m_port == port && c.m_parentMacAddr == parent; }, index);
}

// Looks for the device as a neighbour, whatever switch it hangs on. A device can be the neighbour
// on several ports, and the first entry in list order is the one returned.
bool CNetworkManager::SearchConnectInfoByMac(const QList<StConnectInfo> &list, const QByteArray &mac, int *index)
{
    return FindFirst(list, [&](const StConnectInfo &c) { return c.m_macAddr == mac; }, index);
}

bool CNetworkManager::SearchConnectInfoByMacPort(const QList<StConnectInfo> &list, const QByteArray &parent,
                                                 int port, const QByteArray &mac, int *index)
{
    return FindFirst(
        list,
        [&](const StConnectInfo &c) { return c.m_port == port && c.m_parentMacAddr == parent && c.m_macAddr == mac; },
        index);
}

bool CNetworkManager::SearchTermConnectInfo(const QList<StTermConnectInfo> &list, const QByteArray &parent,
                                            int port, int *index)
{
    return FindFirst(
        list, [&](const StTermConnectInfo &t) { return t.m_port == port && t.m_parentMacAddr == parent; }, index);
}

bool CNetworkManager::SearchTermConnectInfoByMacPort(const QList<StTermConnectInfo> &list, const QByteArray &parent,
                                                     int port, const QByteArray &mac, int *index)
{
    return FindFirst(
        list,
        [&](const StTermConnectInfo &t) {
            return t.m_port == port && t.m_parentMacAddr == parent && t.m_macAddr == mac;
        },
        index);
}

bool CNetworkManager::SearchCompareMatchInfo(const QList<StCompareMatchInfo> &list, const QByteArray &mac,
                                             int *index)
{
    // The leading :: is needed, because the member of the same name hides the free function inside
    // the class. Note that the free function takes the address before the list.
    return ::SearchCompareMatchInfo(mac, list, *index);
}

bool CNetworkManager::SearchCompareMatchInfoByMacPort(const QList<StCompareMatchInfo> &list,
                                                      const QByteArray &parent, int port, const QByteArray &mac,
                                                      int *index)
{
    return ::SearchCompareMatchInfoByMacPort(parent, port, mac, list, *index);
}

// ---------------------------------------------------------------------------
// Search cycle

void CNetworkManager::LockNetworkLists()
{
    // The order switch, connect, terminal, match is fixed. A thread that takes a second one of
    // these locks in another order could deadlock with this function. The copy getters hold just
    // one at a time and so cannot clash with it.
    m_mxSwitch.lock();
    m_mxConnect.lock();
    m_mxTerm.lock();
    m_mxMatch.lock();
}

void CNetworkManager::UnlockNetworkLists()
{
    m_mxSwitch.unlock();
    m_mxConnect.unlock();
    m_mxTerm.unlock();
    m_mxMatch.unlock();
}

// Runs the queued steps in the order in which the merge added them. It must be called with the
// list locks released, because the steps start threads and take the locks of the thread lists.
void CNetworkManager::RunDeferred(const Deferred &after)
{
    for (const std::function<void()> &step : after)
        step();
}

// Takes the four locks itself, so the caller must not hold them. The returned bits have not been
// announced yet; the caller passes them to SendNotifyRequest.
int CNetworkManager::UpdateNetworkInfo(const StNetworkSearchInfo *reply)
{
    // The merge works on the lists themselves with the four locks held, so
    // that a switch aged out or a terminal learned by another thread in the
    // meantime is neither brought back nor lost.
    Deferred after;
    LockNetworkLists();
    const int bits = UpdateNetworkInfoBody(reply, after);
    UnlockNetworkLists();
    RunDeferred(after);
    return bits;
}

int CNetworkManager::UpdateNetworkInfoBody(const StNetworkSearchInfo *reply, Deferred &after)
{
    // Without a reply there is nothing to merge, and the network-state bit is set so that the
    // comparison is still rebuilt in full.
    int bits = reply ? AnalyzeNetworkSearchInfo(*reply, after) : kNotifyNetworkState;
    CMainWindowServices *services = Services();
    CKeepAliveStateManager *keepAlive = services ? services->GetCKeepAliveStateManager() : nullptr;
    if (keepAlive && keepAlive->isInformationUpdate())
        bits |= kNotifyNetworkState;
    return UpdateNetworkCompareInfo(bits);
}

int CNetworkManager::AnalyzeNetworkSearchInfo(const StNetworkSearchInfo &reply, Deferred &after)
{
    // The store gets the reply before the lists do, because UpdateConnectInfoNewSlave asks it for
    // the switch's port count further down.
    if (CDeviceInfoStore *store = Store())
        store->SetModelDataInfoListFromSearch(reply);
    const int r = UpdateConnectInfoList(reply, after);
    if (r & kNotifyNetworkState) {
        if (CDeviceInfoStore *store = Store())
            store->UpdateSelectedModelInfoRequest();
    }
    return r;
}

int CNetworkManager::UpdateConnectInfoList(const StNetworkSearchInfo &reply, Deferred &after)
{
    // A reply without an agent address cannot be assigned to a switch and changes no list.
    if (IsZeroMac(reply.agentMac))
        return 0;
    QByteArray agent;
    ConvertMacBytesToByteArray(reply.agentMac, agent);
    int index = 0;
    int r = 0;
    if (!SearchSlaveConnectInfo(m_slaveConnectInfoList, agent, &index)) {
        m_slaveConnectInfoList.append(StSlaveConnectInfo(agent, 0, true));
        r = UpdateConnectInfoNewSlave(reply, agent, after);
    } else {
        // The mark says that the switch answered in this interval. The next ageing clears it
        // again, and a switch that then has no new mark is counted as missed.
        m_slaveConnectInfoList[index].m_found = true;
        r = UpdateConnectInfoKnownSlave(reply, agent, after);
    }
    // Addresses are read again only for the switch the user has selected, and only when its links
    // changed. The step is queued because starting the thread takes m_mxIpThread, which is not
    // taken while the lists are held.
    if (r & kNotifyNetworkState) {
        const CMainWindowServices *services = Services();
        if (services && services->GetSelectedMacAddress() == agent)
            after.append([this, agent] { StartIpAddrUpdateThread(agent); });
    }
    return r;
}

int CNetworkManager::UpdateConnectInfoNewSlave(const StNetworkSearchInfo &reply, const QByteArray &agent,
                                               Deferred &after)
{
    // A switch seen for the first time has no links to compare with, so each occupied slot simply
    // becomes a link. The stack lists turn the slot's running number into the port number used in
    // all the lists.
    QList<int> counts;
    QList<int> offsets;
    GetStackPortCountListFromSearchInfo(reply, counts, offsets);
    CDeviceInfoStore *store = Store();
    QList<int> ports;
    // The count comes from the reply and is limited to 0 up to kSearchInfoMacMax, so that a wrong
    // value cannot lead the loop past that number of slots.
    const int slotCount = qBound(0, static_cast<int>(reply.neighbourCount), kSearchInfoMacMax);
    for (int i = 1; i <= slotCount; ++i) {
        // Slots count from 0 and ports from 1: slot 0 is the neighbour on running port 1. The
        // conversion below expects the running number i, not the slot index.
        const uint8_t *slot = reply.neighbourMacs[i - 1];
        if (IsZeroMac(slot))
            continue;
        const int port = ConvertPortNumberToStackPortNumber(i, counts, offsets);
        QByteArray mac;
        ConvertMacBytesToByteArray(slot, mac);
        LinkLog("              [+]", agent, port, mac);
        m_connectInfoList.append(StConnectInfo(agent, port, mac));
        if (store)
            store->SetModelDataInfoListNeighbour(agent, port, mac);
        LinkLog("Model Find(New)!!!", agent, port, mac);
        // A port that leads to another switch is not a terminal port, so what was learned there as
        // a terminal is removed. Otherwise the same port would appear in both lists.
        DeleteTermConnectInfoPort(agent, port, m_termConnectInfoList);
        ports.append(port);
    }
    if (!ports.isEmpty())
        after.append([this, agent, ports] { StartPortInfoGetThread(agent, ports); });
    after.append([this, agent] { UpdateTermConnectUpdateThread(agent); });
    // The port count is read now, while the reply just stored is current, and travels by value in
    // the queued step. The same goes for the agent and the ports, whose local variables are gone
    // when the steps run.
    const int portCount = store ? store->GetModelDataInfoPortCnt(agent) : 0;
    after.append([this, agent, portCount] { StartVlanInfoUpdateThread(agent, portCount); });
    // Reported even when no slot was occupied, since the switch itself is new.
    return kNotifyNetworkState;
}

int CNetworkManager::UpdateConnectInfoKnownSlave(const StNetworkSearchInfo &reply, const QByteArray &agent,
                                                 Deferred &after)
{
    // Compares the reply slot by slot with the links already held and reports only real changes. A
    // lost neighbour, a new one and an exchanged one are all settled in a single pass over the
    // port.
    QList<int> counts;
    QList<int> offsets;
    GetStackPortCountListFromSearchInfo(reply, counts, offsets);
    CDeviceInfoStore *store = Store();
    QList<int> ports;
    int r = 0;
    const int slotCount = qBound(0, static_cast<int>(reply.neighbourCount), kSearchInfoMacMax);
    for (int i = 1; i <= slotCount; ++i) {
        const uint8_t *slot = reply.neighbourMacs[i - 1];
        const int port = ConvertPortNumberToStackPortNumber(i, counts, offsets);
        QByteArray mac;
        if (!IsZeroMac(slot))
            ConvertMacBytesToByteArray(slot, mac);
        int index = 0;
        // The held link goes when the slot is now empty or names another device. If port 5 led to
        // A and the reply names B, A is removed here and B is added further down, so the port
        // never keeps two neighbours.
        if (SearchConnectInfo(m_connectInfoList, agent, port, &index)
            && (mac.isEmpty() || m_connectInfoList.at(index).m_macAddr != mac)) {
            // Copied before the removal, because the entry is still needed for the log and
            // removeAt shifts the list.
            const StConnectInfo lost = m_connectInfoList.at(index);
            if (store)
                store->DelModelPortInfo(agent, port, false);
            LinkLog("Model Lost!!!", lost.m_parentMacAddr, lost.m_port, lost.m_macAddr);
            m_connectInfoList.removeAt(index);
            r |= kNotifyNetworkState;
        }
        // An empty slot says only that no switch is on the port; a terminal learned there stays in
        // its list.
        if (mac.isEmpty())
            continue;
        r |= DeleteTermConnectInfoPort(agent, port, m_termConnectInfoList);
        // The link was known already. It raises no bit and is not added to ports, so an unchanged
        // network starts no port thread on each reply.
        if (SearchConnectInfoByMacPort(m_connectInfoList, agent, port, mac, &index)) {
            LinkLog("              [-]", agent, port, mac);
            continue;
        }
        LinkLog("              [+]", agent, port, mac);
        m_connectInfoList.append(StConnectInfo(agent, port, mac));
        // The store learns of a new neighbour of a known switch as it does
        // of the neighbours of a new one, or the device behind the port
        // stays unknown to it.
        if (store)
            store->SetModelDataInfoListNeighbour(agent, port, mac);
        ports.append(port);
        r |= kNotifyNetworkState;
        LinkLog("Model Find(New)!!!", agent, port, mac);
    }
    if (!ports.isEmpty())
        after.append([this, agent, ports] { StartPortInfoGetThread(agent, ports); });
    return r;
}

// The single point where changed lists become matches, cautions and history. The comparison is
// rebuilt only when the network-state bit is set, whether it came from the caller or from the
// opening just below.
int CNetworkManager::UpdateNetworkCompareInfo(int bits)
{
    // Called with the four network-list locks held. The differences held
    // back so far are registered as soon as the network is settled.
    if (OpenSnapshotDifferences())
        bits |= kNotifyNetworkState;
    if (bits & kNotifyNetworkState) {
        UpdateCompareMatchInfoList(m_connectInfoList, m_termConnectInfoList, m_compareMatchInfoList);
        const QList<StCompareMatchInfo> matches = m_compareMatchInfoList;
        if (CDeviceInfoStore *store = Store())
            store->UpdateModelLabelInfoList(matches);
        // Three cases: without a snapshot its cautions are withdrawn; with one and a settled
        // network the differences are registered; with one but an unsettled network nothing
        // happens, so that a half-read network does not report absent devices.
        if (IsSnapshotEmpty())
            bits |= DeleteNetworkCautionInfoListSnapEvent(nullptr);
        else if (m_networkSettled.load())
            bits |= UpdateNetworkEventInfo(matches);
    }
    // Runs even when nothing in the lists has changed and the bits are 0.
    bits |= UpdatePortEventInfo(m_connectInfoList, m_termConnectInfoList);
    return bits;
}

// Returns true once, at the moment the network becomes settled, and false on later calls until
// NotifyNetworkIFChange resets the state. The network-list locks must be held, as it walks the
// switch list and the set of read tables.
bool CNetworkManager::OpenSnapshotDifferences()
{
    // At least one complete search must have ended first; until then the switch list may still be
    // growing and says nothing about completeness.
    if (m_networkSettled.load() || !m_networkSearched)
        return false;
    // Only switches and access points have a terminal table to read.
    CDeviceInfoStore *store = Store();
    // One unread switch is enough to keep the comparison closed. With three agents, two read and
    // the third of kind 0 still open, the result is false. An empty list passes straight through.
    for (const StSlaveConnectInfo &s : qAsConst(m_slaveConnectInfoList)) {
        if (m_termTableRead.contains(s.m_macAddr))
            continue;
        // Without a store the kind is unknown, and 4 is taken so that such an agent does not hold
        // up the opening for good.
        const int kind = store ? store->GetModelType(s.m_macAddr) : 4;
        if (kind == 0 || kind == 2)
            return false;
    }
    m_networkSettled.store(true);
    OutputDebugLog(QStringLiteral("Network settled: %1 agents searched and read, snapshot differences count from now on.")
                       .arg(m_slaveConnectInfoList.size()));
    return true;
}

// Records that a switch's terminal table has been read and opens the comparison if this was the
// last one outstanding. The four list locks must be held by the caller. UpdateNetworkCompareInfo
// asks for the opening once more and gets false, but the bit passed in makes it compare all the
// same.
int CNetworkManager::NoteTermTableRead(const QByteArray &mac)
{
    m_termTableRead.insert(mac);
    // Only the opening compares: a run that changed nothing has nothing
    // else to re-evaluate.
    return OpenSnapshotDifferences() ? UpdateNetworkCompareInfo(kNotifyNetworkState) : 0;
}

int CNetworkManager::UpdateCompareMatchInfoList(const QList<StConnectInfo> &connects,
                                                const QList<StTermConnectInfo> &terms,
                                                QList<StCompareMatchInfo> &matches)
{
    // The snapshot is fetched anew for each rebuild, so a snapshot changed in the meantime takes
    // effect with the next comparison.
    QList<StSnapConnectInfo> snaps = GetSnapConnectInfoList();
    return ::UpdateCompareMatchInfoList(connects, terms, snaps, matches);
}

// Ends one search interval: switches that answered lose their mark, silent ones gain a miss, and
// those that reach the threshold are removed with everything attached to them. It takes the four
// list locks itself, so it must be called without them.
int CNetworkManager::DeleteConnectInfoListLostCntOver()
{
    const CMainWindowServices *services = Services();
    // With a threshold of 3, a switch that last answered in one interval is counted 1, 2 and 3 in
    // the next three and removed at the third. A single answer in between sets the count back to
    // 0.
    const int threshold = services ? services->GetMoniNumTimeLossDetectSlave() : 3;
    CDeviceInfoStore *store = Store();
    QList<QByteArray> lostSwitches;
    int result = 0;

    LockNetworkLists();
    // This ageing ends a search interval; one that comes sooner after the
    // start or the interface change ended a search of the network before.
    // An interval that brought no reply at all may have lost its search (the
    // first one after opening the interface): the next one decides.
    if (!m_networkSearched && m_settleClock.elapsed() >= MonitorIntervalMs()) {
        ++m_searchIntervalsEnded;
        m_networkSearched = !m_slaveConnectInfoList.isEmpty() || m_searchIntervalsEnded >= 2;
    }
    if (m_slaveConnectInfoList.isEmpty()) {
        // An empty network is announced once and not on each interval; the flag goes back to 0 as
        // soon as the list holds a switch again.
        if (m_isEmptyNetworkNotified == 0) {
            m_isEmptyNetworkNotified = 1;
            result = kNotifyNetworkState;
        }
    } else {
        // The index moves on only past entries that stay. After a removal the next switch has slid
        // into the same position and must be looked at there.
        for (int i = 0; i < m_slaveConnectInfoList.size();) {
            StSlaveConnectInfo &s = m_slaveConnectInfoList[i];
            if (s.m_found) {
                s.m_found = false;
                s.m_lostCount = 0;
                ++i;
                continue;
            }
            s.m_lostCount += 1;
            if (s.m_lostCount < threshold) {
                ++i;
                continue;
            }
            // The address is copied because s refers into the list and is no longer valid after
            // removeAt, while the address is still needed for the clean-up after the unlock.
            const QByteArray sw = s.m_macAddr;
            result |= kNotifyNetworkState;
            lostSwitches.append(sw);
            // Removal goes in three passes: first the terminals on the lost switch, then the links
            // from its own ports, and last the links by which other switches lead to it. Skipping
            // one would leave entries that name a switch no longer listed.
            for (int t = 0; t < m_termConnectInfoList.size();) {
                const StTermConnectInfo term = m_termConnectInfoList.at(t);
                if (term.m_parentMacAddr != sw) {
                    ++t;
                    continue;
                }
                LinkLog("Term Lost!!!", term.m_parentMacAddr, term.m_port, term.m_macAddr);
                if (store)
                    store->DelModelPortInfo(term.m_parentMacAddr, term.m_port, false);
                DeleteCautionEventTermLinkdown(term.m_macAddr);
                // Dante data is held per terminal address, so it goes together with the terminal
                // that carried it.
                if (store)
                    store->ClearDanteInfo(term.m_macAddr);
                m_termConnectInfoList.removeAt(t);
            }
            result |= DeleteCautionEventTermLinkdown(sw);
            for (int c = 0; c < m_connectInfoList.size();) {
                const StConnectInfo link = m_connectInfoList.at(c);
                if (link.m_parentMacAddr != sw) {
                    ++c;
                    continue;
                }
                if (store)
                    store->DelModelPortInfo(link.m_parentMacAddr, link.m_port, false);
                LinkLog("Model Lost!!!", link.m_parentMacAddr, link.m_port, link.m_macAddr);
                m_connectInfoList.removeAt(c);
            }
            // These entries belong to other switches, which may still answer. Their next reply
            // restores the link if the neighbour is still reported on that port.
            for (int c = 0; c < m_connectInfoList.size();) {
                const StConnectInfo link = m_connectInfoList.at(c);
                if (link.m_macAddr != sw) {
                    ++c;
                    continue;
                }
                if (store)
                    store->DelModelPortInfo(link.m_parentMacAddr, link.m_port, false);
                LinkLog("Slave Lost!!!", link.m_parentMacAddr, link.m_port, link.m_macAddr);
                m_connectInfoList.removeAt(c);
            }
            m_slaveConnectInfoList.removeAt(i);
        }
        // Also reached when the loop has just removed the last switch, so the following call finds
        // the list empty and announces that once.
        m_isEmptyNetworkNotified = 0;
    }
    // Called even with no bits set, because the interval that has just ended may be the one that
    // settles the network.
    result |= UpdateNetworkCompareInfo(result);
    UnlockNetworkLists();

    // The lost switches' terminal learning ends; its lock is not taken while
    // the lists are held.
    for (const QByteArray &sw : lostSwitches)
        StopRequestTermConnectUpdateThreadByMac(sw);
    return result;
}

// Tracks which other managers search this network, with a timer per address that runs since the
// last notice. It is useful with an empty list of senders too, since the second loop ages out the
// silent ones.
int CNetworkManager::UpdateSearchRequestRcvNotification(const QList<QByteArray> &senders)
{
    QMutexLocker lock(&m_mxSearchRequest);
    int result = 0;
    for (const QByteArray &mac : senders) {
        auto it = m_searchRequestRcvMap.find(mac);
        if (it != m_searchRequestRcvMap.end()) {
            // A repeated notice only restarts the timer. Registering it again would add an event
            // for each notice the other manager sends.
            it->restart();
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        OutputDebugLog(QStringLiteral("(%1)SearchReqRecived Add(%2) %3")
                           .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), Mac(mac))
                           .arg(timer.elapsed()));
        m_searchRequestRcvMap.insert(mac, timer);
        // The first notice goes to both lists: the caution shows the present state and the event
        // records that it happened.
        result |= RegistNetworkCautionInfoListCmn(mac, kEventOtherManagerSearch, 1, 0);
        result |= RegistNetworkEventInfoListCmn(mac, kEventOtherManagerSearch, 1, 0);
    }
    for (auto it = m_searchRequestRcvMap.begin(); it != m_searchRequestRcvMap.end();) {
        // A manager last heard at second 0 is still kept at 29.9 s and dropped by the first call
        // at or after 30 s.
        if (it->elapsed() < kSearchNoticeLifeMs) {
            ++it;
            continue;
        }
        OutputDebugLog(QStringLiteral("(%1)SearchReqRecived Del(%2) %3")
                           .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), Mac(it.key()))
                           .arg(it->elapsed()));
        // The caution is withdrawn while its end is recorded as a further event. Both need the
        // key, so they come before the erase, which returns the iterator for going on.
        result |= DeleteNetworkCautionInfoListCmn(it.key(), kEventOtherManagerSearch, 1);
        result |= RegistNetworkEventInfoListCmn(it.key(), kEventOtherManagerGone, 1, 0);
        it = m_searchRequestRcvMap.erase(it);
    }
    return result;
}

// Takes in everything the controller has queued, in a fixed order: search replies first, then
// notices from other managers, then events. The events are thus judged against lists that already
// contain the newest replies.
int CNetworkManager::ReceiveNetworkData()
{
    CNetworkController *controller = Controller();
    if (!controller)
        return 0;
    int bits = 0;
    for (;;) {
        StNetworkSearchInfo reply;
        // Cleared for each round so that nothing of the previous reply is carried over; a field
        // that is not filled then reads as zero, which counts as an empty slot.
        std::memset(&reply, 0, sizeof(reply));
        if (controller->GetNetworkSearchReply(&reply) == kNoSearchReplyLeft)
            break;
        QByteArray agent;
        ConvertMacBytesToByteArray(reply.agentMac, agent);
        OutputDebugLog(QStringLiteral("<- [Recv] NetworkSearch Replay Mac:%1 -----------").arg(Mac(agent)));
        // The bits of all replies and events are gathered for one notification at the end, so ten
        // replies do not cause ten redraws.
        bits |= UpdateNetworkInfo(&reply);
    }
    QList<QByteArray> senders;
    const int noticeResult = controller->GetSearchRequestMacList(&senders);
    // With one of these two results the notices are skipped for this turn, and with them the
    // ageing, so no manager is declared gone on the strength of a list that was not obtained.
    if (noticeResult != kSearchNoticesBusy && noticeResult != 2) {
        SendNotifyRequest(UpdateSearchRequestRcvNotification(senders), QStringLiteral("SearchRequestRecived"));
    }
    for (;;) {
        StEventData event;
        std::memset(&event, 0, sizeof(event));
        if (controller->GetEventData(&event) == kNoEventLeft)
            break;
        QByteArray device;
        ConvertMacBytesToByteArray(event.deviceMac, device);
        OutputDebugLog(QStringLiteral("<- [Recv] GetEventData Mac:%1 Event:%2 Port:%3-----------")
                           .arg(Mac(device))
                           .arg(event.eventCode)
                           .arg(event.port));
        bits |= UpdateEventInfo(&event);
    }
    SendNotifyRequest(bits, QStringLiteral("Network Search."));
    return 0;
}

// ---------------------------------------------------------------------------
// The search's hand-overs to the detail, terminal-learning and snapshot parts.

int CNetworkManager::StartPortInfoGetThread(const QByteArray &mac, const QList<int> &ports)
{
    if (s_applicationEnd.load())
        return -1;
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    const QByteArray selected = services ? services->GetSelectedMacAddress() : QByteArray();
    // Ports are read only for the device selected in the detail view. Being asked about another
    // one is normal during a search and returns 0, not an error.
    if (mac != selected || !IsDetailUpdateTarget(mac))
        return 0;
    QMutexLocker lock(&m_mxPortGetThread);
    for (CPortInfoGetThread *thread : m_portInfoGetThreadList) {
        // The same device with the same ports is not queued twice. A different set of ports gets a
        // thread of its own beside the first.
        if (thread->GetTargetMac() == mac && thread->GetPortList() == ports)
            return 0;
    }
    CPortInfoGetThread *thread = new CPortInfoGetThread(this, mac, ports);
    m_portInfoGetThreadList.append(thread);
    thread->StartThread();
    // Wakes whoever waits on m_reaperWake, as the list now holds something that will need reaping.
    m_reaperWake.Pulse();
    return 0;
}

int CNetworkManager::TerminatePortInfoGetThread()
{
    QMutexLocker lock(&m_mxPortGetThread);
    // Goes backwards so that removeAt does not shift entries still to be visited. Threads that
    // have not finished are left in the list for a later call.
    for (int i = m_portInfoGetThreadList.size() - 1; i >= 0; --i) {
        CPortInfoGetThread *thread = m_portInfoGetThreadList.at(i);
        if (thread->isFinished()) {
            thread->wait();
            m_portInfoGetThreadList.removeAt(i);
            delete thread;
        }
    }
    return 0;
}

int CNetworkManager::StopRequestPortInfoGetThread()
{
    QMutexLocker lock(&m_mxPortGetThread);
    for (CPortInfoGetThread *thread : m_portInfoGetThreadList)
        thread->StopRequest();
    return 0;
}

// Deletes what no longer runs and tells whether the list is empty. Unlike the IP address and port
// update counterparts it does not repeat the stop request, so StopRequestPortInfoGetThread has to
// come before.
bool CNetworkManager::IsFinishPortInfoGetThread()
{
    QMutexLocker lock(&m_mxPortGetThread);
    for (int i = m_portInfoGetThreadList.size() - 1; i >= 0; --i) {
        CPortInfoGetThread *thread = m_portInfoGetThreadList.at(i);
        if (thread->isRunning())
            continue;
        thread->wait();
        m_portInfoGetThreadList.removeAt(i);
        delete thread;
    }
    return m_portInfoGetThreadList.isEmpty();
}

int CNetworkManager::CountPortInfoGetThread()
{
    QMutexLocker lock(&m_mxPortGetThread);
    return m_portInfoGetThreadList.size();
}

int CNetworkManager::NotifyFuncStatusChange(bool on)
{
    if (!m_updateFuncStatus)
        return -1;
    // Switching off is only a request: the object stays and can be asked to update again later.
    // Before that, -1 tells the caller that there is no thread object.
    return on ? m_updateFuncStatus->UpdateRequest() : m_updateFuncStatus->StopRequest();
}

int CNetworkManager::NotifyBandwidthUsageChange(bool on)
{
    if (!m_updateBandwidthUsage)
        return -1;
    return on ? m_updateBandwidthUsage->UpdateRequest() : m_updateBandwidthUsage->StopRequest();
}

void CNetworkManager::GetDanteClockStatusForce()
{
    if (m_danteClockStatusThread)
        emit m_danteClockStatusThread->GetClockStatusForceSignal();
}

void CNetworkManager::GetDanteClockStatusRequest()
{
    if (m_danteClockStatusThread)
        emit m_danteClockStatusThread->GetClockStatusSignal();
}

// ---------------------------------------------------------------------------
// Worker-thread registry

namespace {

// Reaps one thread list under its lock: ended threads are deleted and leave
// the list; running ones are stop-requested when stop is set. True when none
// runs any more. Never waits for a thread.
template <typename Thread>
bool ReapThreadList(QMutex &lock, QList<Thread *> &list, bool stop)
{
    QMutexLocker locker(&lock);
    bool finished = true;
    // The index stays put after a removal, because the next thread moves into the freed position.
    for (int i = 0; i < list.size();) {
        Thread *thread = list.at(i);
        if (thread->isRunning()) {
            if (stop)
                thread->StopRequest();
            finished = false;
            ++i;
            continue;
        }
        // isRunning() turns false only after run() has returned; wait()
        // then returns at once and makes the end visible to this thread.
        thread->wait();
        // Deleted while the list lock is held, so nobody walking the list can meet the pointer in
        // between.
        delete thread;
        list.removeAt(i);
    }
    return finished;
}

template <typename Thread>
int StopThreadList(QMutex &lock, const QList<Thread *> &list)
{
    QMutexLocker locker(&lock);
    // The threads stay in the list after the request; a later reaping call removes them once they
    // have ended.
    for (Thread *thread : list)
        thread->StopRequest();
    return 0;
}

} // namespace

// Returns -1 without starting anything unless the device is the selected one and the detail view
// covers it. The merge queues this call for each new switch, so for most devices of a larger
// network that is the usual outcome.
int CNetworkManager::StartVlanInfoUpdateThread(const QByteArray &mac, int portCount)
{
    const CMainWindowServices *services = Services();
    const QByteArray selected = services ? services->GetSelectedMacAddress() : QByteArray();
    if (!IsDetailUpdateTarget(selected) || mac != selected)
        return -1;
    return StartVlanInfoUpdateThreadBody(mac, portCount, false);
}

// Leaves out the check for the selected device; the other conditions in the body apply unchanged.
int CNetworkManager::StartVlanInfoUpdateThreadForce(const QByteArray &mac, int portCount)
{
    return StartVlanInfoUpdateThreadBody(mac, portCount, true);
}

int CNetworkManager::StartVlanInfoUpdateThreadBody(const QByteArray &mac, int portCount, bool force)
{
    uint8_t macBytes[6];
    if (ConvertByteArrayToMacBytes(mac, macBytes) != 0)
        return -1;
    CNetworkController *controller = Controller();
    // Without a controller the device is treated like one that cannot tell its VLANs and gets the
    // plain table below.
    if (controller && controller->IsVlanInfoTarget(macBytes)) {
        QMutexLocker lock(&m_mxVlanThread);
        for (CVlanInfoUpdateThread *thread : m_vlanInfoUpdateThreadList) {
            // One thread per device: while one is listed, even ended but not yet reaped, a further
            // request returns 0 and starts nothing.
            if (thread->GetMacAddr() == mac)
                return 0;
        }
        // Only the log line tells the forced refresh apart; the thread is
        // started either way.
        if (force)
            OutputDebugLog(
                QStringLiteral("CNetworkManager::StartVlanInfoUpdateThreadBody support get vlan id command Mac: %1")
                    .arg(Mac(mac)));
        auto *thread = new CVlanInfoUpdateThread(this, mac, portCount);
        // Emitted on the thread itself at its end.
        QObject::connect(thread, &QThread::finished, thread, [this] { OnVlanInfoUpdateThreadEnd(); },
                         Qt::DirectConnection);
        // Counted, and the end handler connected, before the start. A very short run could
        // otherwise end before it was counted, and WaitFinishVlanInfoUpdateThread would work with
        // a wrong number.
        m_vlanThreadsRunning.fetch_add(1);
        thread->StartThread();
        m_vlanInfoUpdateThreadList.append(thread);
        m_reaperWake.Pulse();
        return 0;
    }

    // A model that cannot tell its VLANs gets a table without VLANs.
    CDeviceInfoStore *store = Store();
    if (!store)
        return 0;
    StModelDataInfo record;
    store->GetModelDataInfo(mac, record);
    QList<int> counts;
    QList<int> offsets;
    const bool stack = record.GetStackStatus() != 0;
    if (stack)
        GetStackPortCountList(record, counts, offsets);
    QList<StPortVlanInfo> list;
    // Each port gets exactly one VLAN entry with id -1. A device with three ports that is not a
    // stack yields ports 1, 2 and 3; in a stack the running number is converted first, as for the
    // neighbour slots.
    for (int i = 1; i <= portCount; ++i) {
        const int port = stack ? ConvertPortNumberToStackPortNumber(i, counts, offsets) : i;
        list.append(StPortVlanInfo(port, {StVlanIdInfo(-1, 0)}));
    }
    if (force)
        OutputDebugLog(
            QStringLiteral("CNetworkManager::StartVlanInfoUpdateThreadBody non support get vlan id command Mac: %1")
                .arg(Mac(mac)));
    store->UpdateModelVlanInfo(mac, list, 1);
    return 0;
}

int CNetworkManager::StartIpAddrUpdateThread(const QByteArray &mac)
{
    // Checked because this start is also queued by the merge, which may still be finishing a reply
    // when the close begins.
    if (s_applicationEnd.load())
        return -1;
    QMutexLocker lock(&m_mxIpThread);
    for (CIpAddrUpdateThread *thread : m_ipAddrUpdateThreadList) {
        if (thread->GetMacAddr() == mac)
            return 0;
    }
    auto *thread = new CIpAddrUpdateThread(this, mac);
    thread->StartThread();
    m_ipAddrUpdateThreadList.append(thread);
    m_reaperWake.Pulse();
    return 0;
}

int CNetworkManager::StartPortInfoUpdateThread(const QByteArray &mac, uint32_t port, uint8_t tableMask)
{
    QMutexLocker lock(&m_mxPortUpdateThread);
    for (CPortInfoUpdateThread *thread : m_portInfoUpdateThreadList) {
        // Device and port together identify the work, so several ports of one device can be read
        // side by side.
        if (thread->GetMacAddr() == mac && thread->GetPort() == port)
            return 0;
    }
    auto *thread = new CPortInfoUpdateThread(this, mac, port, tableMask);
    thread->StartThread();
    m_portInfoUpdateThreadList.append(thread);
    m_reaperWake.Pulse();
    return 0;
}

// Tells whether there is anything to look after, running threads included. The locks are taken one
// after the other, never two together, and the answer may be out of date once it is returned. The
// terminal-learning threads are not covered here.
bool CNetworkManager::HasReapableThreads()
{
    const auto listed = [](QMutex &lock, const auto &list) {
        QMutexLocker locker(&lock);
        return !list.isEmpty();
    };
    return listed(m_mxVlanThread, m_vlanInfoUpdateThreadList) || listed(m_mxIpThread, m_ipAddrUpdateThreadList)
           || listed(m_mxPortUpdateThread, m_portInfoUpdateThreadList)
           || listed(m_mxPortGetThread, m_portInfoGetThreadList);
}

// Clears away ended threads without disturbing the running ones, as do the IP address and port
// update versions below; stopping is a separate request.
int CNetworkManager::TerminateVlanInfoUpdateThread()
{
    ReapThreadList(m_mxVlanThread, m_vlanInfoUpdateThreadList, false);
    return 0;
}

int CNetworkManager::TerminateIpAddrUpdateThread()
{
    ReapThreadList(m_mxIpThread, m_ipAddrUpdateThreadList, false);
    return 0;
}

int CNetworkManager::TerminatePortInfoUpdateThread()
{
    ReapThreadList(m_mxPortUpdateThread, m_portInfoUpdateThreadList, false);
    return 0;
}

int CNetworkManager::StopRequestVlanInfoUpdateThread()
{
    return StopThreadList(m_mxVlanThread, m_vlanInfoUpdateThreadList);
}

int CNetworkManager::StopRequestIpAddrUpdateThread()
{
    return StopThreadList(m_mxIpThread, m_ipAddrUpdateThreadList);
}

int CNetworkManager::StopRequestPortInfoUpdateThread()
{
    return StopThreadList(m_mxPortUpdateThread, m_portInfoUpdateThreadList);
}

bool CNetworkManager::IsFinishVlanInfoUpdateThread(bool stop)
{
    return ReapThreadList(m_mxVlanThread, m_vlanInfoUpdateThreadList, stop);
}

// Runs on the ending thread itself through the direct connection. The count goes down before the
// pulse, so a waiter woken by it already sees the new number. It stays clear of m_mxVlanThread,
// which a reaping or starting thread may hold at that moment.
void CNetworkManager::OnVlanInfoUpdateThreadEnd()
{
    m_vlanThreadsRunning.fetch_sub(1);
    std::lock_guard<std::mutex> lock(m_mxVlanEndWaiters);
    for (CThreadWake *wake : qAsConst(m_vlanEndWaiters))
        wake->Pulse();
}

bool CNetworkManager::WaitFinishVlanInfoUpdateThread(CThreadWake &wake, CThreadWake::Clock::time_point deadline,
                                                     bool stop, const std::atomic<uint8_t> *cancel)
{
    {
        // Registered before the first look at the threads, so an end that happens right after that
        // look still reaches this wake.
        std::lock_guard<std::mutex> lock(m_mxVlanEndWaiters);
        m_vlanEndWaiters.append(&wake);
    }
    const auto cancelled = [cancel] { return cancel && cancel->load() != 0; };
    bool finished = false;
    for (;;) {
        // Noted before the look: an end between the look and the wait
        // changes the count, and the wait returns at once.
        const uint64_t pulses = wake.Pulses();
        // Reaps what has ended and, with stop, stop-requests the rest; a
        // thread that has just ended may still look running to it.
        finished = IsFinishVlanInfoUpdateThread(stop) || m_vlanThreadsRunning.load() == 0;
        // The threads are looked at before the clock, so a deadline already past still gets one
        // look and returns true if everything has ended. Cancelling or running out of time gives
        // false.
        if (finished || cancelled() || CThreadWake::Clock::now() >= deadline)
            break;
        wake.WaitUntil(deadline, [&] { return wake.Pulses() != pulses || cancelled(); });
    }
    // OnVlanInfoUpdateThreadEnd pulses under this same lock, so once the entry is gone no thread
    // touches the caller's wake any more and it may be destroyed.
    std::lock_guard<std::mutex> lock(m_mxVlanEndWaiters);
    m_vlanEndWaiters.removeOne(&wake);
    return finished;
}

bool CNetworkManager::IsFinishIpAddrUpdateThread()
{
    // True means that each call also repeats the stop request to threads still running, so this is
    // for closing and not for a mere look at the state.
    return ReapThreadList(m_mxIpThread, m_ipAddrUpdateThreadList, true);
}

bool CNetworkManager::IsFinishPortInfoUpdateThread()
{
    return ReapThreadList(m_mxPortUpdateThread, m_portInfoUpdateThreadList, true);
}

// Like the two counts below, it includes threads that have ended but are not yet reaped, so it can
// be above the number really running.
int CNetworkManager::CountVlanInfoUpdateThread()
{
    QMutexLocker lock(&m_mxVlanThread);
    return m_vlanInfoUpdateThreadList.size();
}

int CNetworkManager::CountIpAddrUpdateThread()
{
    QMutexLocker lock(&m_mxIpThread);
    return m_ipAddrUpdateThreadList.size();
}

int CNetworkManager::CountPortInfoUpdateThread()
{
    QMutexLocker lock(&m_mxPortUpdateThread);
    return m_portInfoUpdateThreadList.size();
}
