#ifndef NETWORK_MANAGER_H
#define NETWORK_MANAGER_H

// CNetworkManager: the in-memory picture of the discovered network (switches,
// links, terminals, the compared tree, cautions and history events) and the
// owner of the network worker threads. Other parts get copies of its lists,
// never references into them; it tells the main window what to redraw
// through the services' signal hooks (SendNotifyRequest).
//
// Lock order: switch, connection, terminal, match, caution, event (any
// subset keeps this order), then at most one thread-list lock or the command
// lock. The search-request lock is taken before the caution and event locks.
//
// The four network lists change only while their locks are held, and every
// writer holds all four for its whole merge (UpdateNetworkInfo and the
// ageing), so no change made by another thread in between is lost. What may
// talk to a device or start a thread (port reads, terminal learning, VLAN and
// IP refreshes) is collected while the locks are held and run after they are
// released, so a slow or silent switch never holds the lists.

#include "device_address_lookup.h"
#include "main_window_services.h"
#include "network_event_codes.h"
#include "snapshot_records.h"
#include "thread_wake.h"
#include "tzn_network_records.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

struct StNetworkSearchInfo;
struct StEventData;
struct StDanteInfo;
class CNetworkMonitorThread;
class CNetmngThreadController;
class CVlanInfoUpdateThread;
class CIpAddrUpdateThread;
class CPortInfoUpdateThread;
class CPortInfoGetThread;
class CUpdateFuncStatus;
class CUpdateBandwidthUsage;
class CGetDanteClockStatusThread;
class CHistoryFileWriteThread;
class CTermConnectUpdateThread;
class QThread;

class CNetworkManager : public CNetworkSearchSwitchSource
{
public:
    // Result bits of the update operations, as SendNotifyRequest takes them.
    enum ENotifyBits {
        kNotifyNetworkState = 1,
        kNotifyMessageArea = 2,
        kNotifyHistoryArea = 4,
        kNotifyDanteInfo = 8,
    };
    // Slots of a search request's switch list.
    static constexpr int kSearchSwitchSlots = 32;

    // mainWindow is the owner (not made a parent); it may be null in tests.
    explicit CNetworkManager(void *mainWindow = nullptr);
    virtual ~CNetworkManager();
    CNetworkManager(const CNetworkManager &) = delete;
    CNetworkManager &operator=(const CNetworkManager &) = delete;

    int Init() { return 0; }
    int StartAllThread();
    int StopRequestAllThread();
    bool IsFinishAllThread();

    // ---- Copies of whole lists (the out-list is replaced) ----
    int GetSlaveConnectInfoList(QList<StSlaveConnectInfo> &out);
    int GetConnectInfoList(QList<StConnectInfo> &out);
    int GetTermConnectInfoList(QList<StTermConnectInfo> &out);
    int GetCompareMatchInfoList(QList<StCompareMatchInfo> &out);
    int GetNetowrkCautionInfo(QList<StNetworkCautionInfo> &out);
    int GetNetworkEventInfo(QList<StNetworkEventInfo> &out);

    // ---- Filtered copies (the out-list is appended to) ----
    // The compared children of a device, sorted by parent MAC and then port.
    int GetConnectInfo(const QByteArray &mac, QList<StCompareMatchInfo> &out);
    // The links below a switch, in list order.
    int GetConnectInfo(const QByteArray &mac, QList<StConnectInfo> &out);
    // The shown terminals (state 0 or 1) below a switch.
    int GetTermConnectInfo(const QByteArray &mac, QList<StTermConnectInfo> &out);
    // The whole compared tree once it holds the PC's own link; else out stays.
    int GetNetworkTreeInfo(QList<StCompareMatchInfo> &out);
    // At most 32 switch MACs, in list order; *count is the number written.
    int GetNetworkSearchSwitchInfo(uint8_t *macs, int *count) override;

    bool IsUnknownTznSeries() const { return m_seriesCheck != 0; }
    int SetRegistDanteFlag(uint8_t flag)
    {
        m_isRegistDante.store(flag);
        return 0;
    }
    // The PC's view of a device's IPv4 address (its own adapters, then the
    // kernel's neighbour table), cached until ClearCmdResult; "" when none.
    QString GetIpAddr(const QByteArray &mac) { return m_addressLookup.GetIpAddr(mac); }
    int ClearCmdResult() { return m_addressLookup.ClearCmdResult(); }
    int ClearConnectInfoListLostCnt();

    // Emits the main window's signals for the set bits (1 network state, 2
    // notification area, 4 history area, 8 Dante information). 0.
    int SendNotifyRequest(int bits, const QString &reason);
    // The user picked another interface: empty the model, search again. 0.
    int NotifyNetworkIFChange();

    // ---- Setting hooks ----
    int NotifyAgentLossCountChange() { return ClearConnectInfoListLostCnt(); }
    int NotifySearchIntervalChange();
    int NotifyDownDetectCountChange() { return 0; }
    int NotifyExecutionIntervalChange() { return 0; }
    int NotifySurvivalWaitTimeChange() { return 0; }
    // Function-status / bandwidth-usage polling on (request) or off (stop).
    // 0, or -1 when the thread object does not exist.
    int NotifyFuncStatusChange(bool on);
    int NotifyBandwidthUsageChange(bool on);
    // A Dante clock-status sweep at once (the refresh button).
    void GetDanteClockStatusForce();
    // A Dante clock-status sweep at the end of the current interval (the
    // Dante side reported device changes).
    void GetDanteClockStatusRequest();
    CUpdateFuncStatus *GetUpdateFuncStatusThread() const { return m_updateFuncStatus; }
    CUpdateBandwidthUsage *GetUpdateBandwidthUsageThread() const { return m_updateBandwidthUsage; }
    CGetDanteClockStatusThread *GetDanteClockStatusThread() const { return m_danteClockStatusThread; }

    // ---- Search cycle and ageing ----
    // Merges one search reply (or, with null, only re-evaluates the compared
    // tree) into the lists; result bits.
    int UpdateNetworkInfo(const StNetworkSearchInfo *reply);
    // The ageing, once per search interval; result bits.
    int DeleteConnectInfoListLostCntOver();
    // Other managers' search requests seen on the network; result bits.
    int UpdateSearchRequestRcvNotification(const QList<QByteArray> &senders);
    // True once the network has been searched through one whole interval
    // and every managed switch and access point found has had its terminal
    // table read, since the start or the last interface change. Until then
    // the tree shows its comparison marks, but no snapshot difference
    // becomes a caution or a history row: a network still being found
    // would report every device not yet seen as missing.
    bool IsNetworkSettled() const { return m_networkSettled.load(); }
    // Rebuilds the compared tree from the links and terminals; result bits.
    int UpdateCompareMatchInfoList(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms,
                                   QList<StCompareMatchInfo> &matches);

    // ---- Monitor timing. The defaults come from the main window's settings
    // (interval MoniTimeIntSlave s, a 500 ms turn); a value above 0 replaces
    // them, for the tests that cannot wait whole intervals.
    void SetMonitorTiming(int turnMs, qint64 intervalMs);
    int MonitorTurnMs() const;
    qint64 MonitorIntervalMs() const;

    // ---- Worker-thread registry. One list per kind, each behind its own
    // lock (never held together with another thread-list lock, nor while
    // waiting for a thread); a start for a target that already has a thread
    // of the kind starts nothing. The reaper deletes ended threads.
    // VLAN refresh of the device selected in the tree (-1 for any other
    // device or in the agent-list view); the forced form serves the
    // whole-map update.
    virtual int StartVlanInfoUpdateThread(const QByteArray &mac, int portCount);
    int StartVlanInfoUpdateThreadForce(const QByteArray &mac, int portCount);
    int StartVlanInfoUpdateThreadBody(const QByteArray &mac, int portCount, bool force);
    // -1 once close has begun.
    virtual int StartIpAddrUpdateThread(const QByteArray &mac);
    // tableMask: which unit status tables of the switch's detail record hold
    // the port's words (CPortInfoUpdateThread).
    int StartPortInfoUpdateThread(const QByteArray &mac, uint32_t port, uint8_t tableMask);
    // Reaping: ended threads are deleted and leave their list. 0.
    // True while a VLAN, IP-address, port-update or port-read thread is
    // listed (running or ended and not yet reaped).
    bool HasReapableThreads();
    // Where the reaper waits; each start of such a thread pulses it.
    CThreadWake &ReaperWake() { return m_reaperWake; }
    int TerminateVlanInfoUpdateThread();
    int TerminateIpAddrUpdateThread();
    int TerminatePortInfoUpdateThread();
    int TerminatePortInfoGetThread();
    bool IsFinishPortInfoGetThread();
    int CountPortInfoGetThread();
    // Stop-request every thread of the list. 0.
    int StopRequestVlanInfoUpdateThread();
    int StopRequestIpAddrUpdateThread();
    int StopRequestPortInfoUpdateThread();
    int StopRequestPortInfoGetThread();
    // Reap the ended threads, stop-request the running ones (the VLAN list
    // only with stop set) and tell whether none runs any more. Never waits.
    bool IsFinishVlanInfoUpdateThread(bool stop);
    // Waits on wake, the calling thread's own, until no VLAN refresh thread
    // runs any more (true). The end of each refresh thread wakes it, so the
    // caller sees the last one end at once; it gives up (false) at deadline
    // or once *cancel (nullable; set through wake.Set) is non-zero. stop as
    // for IsFinishVlanInfoUpdateThread.
    bool WaitFinishVlanInfoUpdateThread(CThreadWake &wake, CThreadWake::Clock::time_point deadline, bool stop,
                                        const std::atomic<uint8_t> *cancel);
    bool IsFinishIpAddrUpdateThread();
    bool IsFinishPortInfoUpdateThread();
    // Threads listed now (running or ended and not yet reaped).
    int CountVlanInfoUpdateThread();
    int CountIpAddrUpdateThread();
    int CountPortInfoUpdateThread();

    // ---- Terminal learning. The flags are the calling thread's stop and
    // request bytes; a set byte ends a run before its merge, so a half-learned
    // list never replaces the old one. No device request is made while a
    // network list lock is held.
    // Refreshes the store's port records and Dante marks of a switch from
    // its MAC tables; nothing is merged. 0.
    virtual int UpdateModelInfoAll(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                                   const QByteArray &mac);
    // Asks the terminal learning of the switch for a refresh after delayMs.
    virtual int NotifyTermConnectInfoForceUpdateRequest(const QByteArray &mac, int delayMs);
    // One learning run of the switch or access point mac and its merge into
    // the terminal list. 0, or -1 when interrupted or a query failed.
    virtual int UpdateTermConnectInfo(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                                      const QByteArray &mac);
    // The terminals on the ports of a switch (state 0) appended to out. 0, or
    // -1 on interruption or a failed query.
    int UpdateTermConnectInfoSW(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                                const QByteArray &mac, const QList<StConnectInfo> &connects,
                                QList<StTermConnectInfo> &out);
    // The terminals behind an access point (port -1), read from the switch
    // port it hangs on. 0, or -1 on a failed query.
    int UpdateTermConnectInfoWLAP(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                                  const QByteArray &mac, const QList<StConnectInfo> &connects,
                                  QList<StTermConnectInfo> &out);
    // As UpdateTermConnectInfoSW, taking the link codes from the store.
    int UpdateTermConnectInfoSW_UpdateMacAddr(const std::atomic<uint8_t> *stop,
                                              const std::atomic<uint8_t> *request, const QByteArray &mac,
                                              const QList<StConnectInfo> &connects, QList<StTermConnectInfo> &out);
    // The save thread's refresh of one device; nothing is merged. 0.
    int UpdateTermConnectInfoForSnapshot(const std::atomic<uint8_t> *stop, const QByteArray &mac,
                                         const QList<StConnectInfo> &connects, QList<StTermConnectInfo> &out);
    // Terminal-learning threads listed now.
    int CountTermConnectUpdateThread();
    // Stop-requests the running learning threads and deletes the ended
    // ones; true when none runs any more. Never waits.
    bool IsFinishTermConnectUpdateThread();
    // Device requests made by learning runs since the start (for measuring).
    quint64 TermLearningRequestCount() const { return m_termRequestCount.load(); }

    // ---- The monitor thread's drain (one turn without a search) ----
    int ReceiveNetworkData();
    // Trap and notification intake: one record of the controller's event
    // queue (MAC, port and value taken from the record), or with null the
    // periodic re-check. Notification bits.
    virtual int UpdateEventInfo(const StEventData *event);

    // ---- Event intake and dispatch. Notification bits.
    // The single entry: the device filter, the switch-only gate, then the
    // code's handler. secondMac is the device on the port (codes 56 to 59).
    int UpdateEventInfo(const QByteArray &mac, int code, int port, int value, const StEventData &event,
                        const QByteArray &secondMac = QByteArray());
    // The PoE level changes (codes 54 and 60) of the detail panel.
    int UpdateEventInfo(const QByteArray &mac, int code, int port, int value, const StEventData &event,
                        int level);
    // The periodic re-check of the open cautions (once per search interval).
    int UpdateEventInfo();
    int CheckEventInfo(const QByteArray &mac, int code, int port);
    int CheckEventInfo(const QByteArray &mac, int code, int port, const QByteArray &secondMac);

    // ---- Stack links and duplicate management masters. Notification bits.
    int UpdateStackLinkState(const QByteArray &mac);
    int UpdateEventStackInfo(const QByteArray &mac);
    bool CheckEventStackLinkDownNotice(const QByteArray &mac, int port);
    bool GetEventStackLinkDownNotice(const QByteArray &mac, QList<uint> *ports);
    // state 0: the other master is seen on the port, 1: it is gone.
    // Virtual so that tests can watch what the store reports.
    virtual int UpdateKaldoMasterDuplicate(const QByteArray &mac, qint64 port, qint64 state, const QByteArray &otherMac);
    int RegistKaldoMasterDuplicate(const QByteArray &mac, qint64 port, const QByteArray &otherMac);
    int DeleteKaldoMasterDuplicate(const QByteArray &mac, qint64 port, const QByteArray &otherMac);

    // ---- Caution and event lists. Each operation takes the caution or the
    // event lock for its whole run and returns notification bits (2 caution
    // list changed, 4 event list changed).
    // The bounded appends; the caller holds the list's lock.
    int AppendNetworkCautionInfo(const StNetworkCautionInfo &caution);
    int AppendNetworkEventInfo(const StNetworkEventInfo &event);
    virtual int RegistNetworkCautionInfoListCmn(const QByteArray &mac, int code, int port, int value);
    int RegistNetworkCautionInfoListCmn(const QByteArray &mac, int code, const StEventData &event);
    int RegistNetworkCautionInfoListCmn1Port(const QByteArray &mac, int code, int port, int value);
    int RegistNetworkCautionInfoListCmn1PortQueue(const QByteArray &mac, int code, int port, int queue);
    int RegistNetworkCautionInfoList1Port1Row(const QByteArray &mac, int code, int port, int value, quint8 hidden,
                                              const QByteArray &secondMac);
    int RegistNetworkCautionInfoListKaldoMasterDuplicate(const QByteArray &mac, int code, int port, int value,
                                                        const QByteArray &secondMac);
    virtual int RegistNetworkEventInfoListCmn(const QByteArray &mac, int code, int port, int value);
    int RegistNetworkEventInfoListCmn(const QByteArray &mac, int code, const StEventData &event);
    int RegistNetworkEventInfoList1Port1Row(const QByteArray &mac, int code, int port);
    int RegistNetworkEventInfoListLoopTrap(const QByteArray &mac, int code, int port);
    int RegistNetworkEventInfoListKaldoMasterDuplicate(const QByteArray &mac, int code, int port, int value,
                                                      const QByteArray &secondMac);
    int RegistNetworkEventInfoListPoeStartStop(const QByteArray &mac, int code, int port, int value,
                                              const QByteArray &secondMac);
    int RegistNetworkEventInfoListSafemode(const QByteArray &mac, int code, int port, const QString &deviceName);
    // The result text of a switch setting that no settings window showed.
    int RegistNetworkEventInfoListSettingResult(const QByteArray &mac, const QString &text);
    int RegistNetworkStatusPoeSupplyLevel(const QByteArray &mac, int code, int port, int level);
    int RegistNetworkStatusPoeMaxSupplyLevel(const QByteArray &mac, int code, int port, int level);
    virtual int DeleteNetworkCautionInfoListCmn(const QByteArray &mac, int code, int port);
    int DeleteNetworkCautionInfoListCmn(const QByteArray &mac, int code, int port, const QByteArray &secondMac);
    int DeleteNetworkCautionInfoListCmn(const QByteArray &mac, int code, const StEventData &event);
    int DeleteNetworkCautionInfoList1Port1Row(const QByteArray &mac, int code, int port,
                                              const QByteArray &secondMac);
    int DeleteNetworkCautionInfoListCmn1Port1Queue(const QByteArray &mac, int port, int queue);
    int DeleteNetworkCautionInfoListKaldoMasterDuplicate(const QByteArray &mac, int code, int port,
                                                        const QByteArray &secondMac);
    // Removes the snapshot-difference cautions (24 to 27); each removed one
    // is first appended to removed when it is not null.
    int DeleteNetworkCautionInfoListSnapEvent(QList<StNetworkCautionInfo> *removed);
    int DeleteNetworkEventInfoList1Port1Row(const QByteArray &mac, int code, int port);
    int DeleteNetworkEventInfoListLoopTrap(const QByteArray &mac, int code, int port);
    // Ends a condition: removes its caution and records its end.
    virtual int DeleteEventCaution(const QByteArray &mac, int code, int port);
    int DeleteEventCautionSurvival(const QByteArray &mac, int code, int port, const QByteArray &secondMac);
    // The cautions of a device that went away.
    virtual int DeleteCautionEventTermLinkdown(const QByteArray &mac);
    int DeleteAllNetworkEventInfo();
    // 2 when a QoS caution of the port is at its limit (51), 1 when one is
    // high (50), else 0.
    int GetQosSendPortStatus(const QByteArray &mac, int port);

    // ---- History files ("history.csv", "history.txt" in the data folder).
    // Reads the newest rows of "history.csv" into the event list, before the
    // events registered meanwhile. Run by the history writer thread as it
    // starts, so that a large file never holds up the window and no write
    // replaces the file before it was read. 0, 0x60000001 or 0x60000002.
    int ReadHistoryFile();
    int SaveHistoryFile(const QString &path);
    int DeleteHistoryFile();
    CHistoryFileWriteThread *HistoryWriter() const { return m_historyFileWriteThread; }

protected:
    // ---- The search's hand-overs to the detail, terminal-learning and
    // snapshot parts; virtual so that tests can watch them. Those that may
    // talk to a device or start a thread are only ever called with no list
    // lock held.
    virtual int StartPortInfoGetThread(const QByteArray &mac, const QList<int> &ports);
    virtual int UpdateTermConnectUpdateThread(const QByteArray &mac);
    // The terminal learning of one switch / of every switch.
    virtual int StopRequestTermConnectUpdateThreadByMac(const QByteArray &mac);
    virtual int StopRequestTermConnectUpdateThread();
    // Terminal learning's clean-up of one switch port (terminal list held).
    virtual int DeleteTermConnectInfoPort(const QByteArray &parentMac, int port, QList<StTermConnectInfo> &terms);
    // Snapshot-difference events (caution and event locks taken inside).
    virtual int UpdateNetworkEventInfo(const QList<StCompareMatchInfo> &matches);
    virtual int UpdatePortEventInfo(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms);
    // The snapshot's links (a copy, consumed by the comparison); empty, and
    // so every live link "OK", until a snapshot can be opened.
    virtual QList<StSnapConnectInfo> GetSnapConnectInfoList() const;
    virtual bool IsSnapshotEmpty() const;
    // Difference registration helpers (caution and event locks held).
    int UpdateNetworkEventInfoMismatch(const QList<StCompareMatchInfo> &matches, const StCompareMatchInfo &entry,
                                       const QList<StNetworkCautionInfo> &previous);
    int UpdateNetworkEventInfoUnknown(const QList<StCompareMatchInfo> &matches, const StCompareMatchInfo &entry,
                                      const QList<StNetworkCautionInfo> &previous);
    // Forwards a loop state of a port to the store. 0.
    int UpdatePortLoopStatus(const QByteArray &mac, int kind, int port, uint8_t loop);

    // ---- Lookups; the caller holds the list's lock. True with *index set
    // when an entry matches.
    static bool SearchSlaveConnectInfo(const QList<StSlaveConnectInfo> &list, const QByteArray &mac, int *index);
    static bool SearchConnectInfo(const QList<StConnectInfo> &list, const QByteArray &parent, int port, int *index);
    static bool SearchConnectInfoByMac(const QList<StConnectInfo> &list, const QByteArray &mac, int *index);
    static bool SearchConnectInfoByMacPort(const QList<StConnectInfo> &list, const QByteArray &parent, int port,
                                           const QByteArray &mac, int *index);
    static bool SearchTermConnectInfo(const QList<StTermConnectInfo> &list, const QByteArray &parent, int port,
                                      int *index);
    static bool SearchTermConnectInfoByMacPort(const QList<StTermConnectInfo> &list, const QByteArray &parent,
                                               int port, const QByteArray &mac, int *index);
    static bool SearchCompareMatchInfo(const QList<StCompareMatchInfo> &list, const QByteArray &mac, int *index);
    static bool SearchCompareMatchInfoByMacPort(const QList<StCompareMatchInfo> &list, const QByteArray &parent,
                                                int port, const QByteArray &mac, int *index);

    // The locks, in their order.
    QMutex m_mxSwitch;
    QMutex m_mxConnect;
    QMutex m_mxTerm;
    QMutex m_mxMatch;
    QMutex m_mxCaution;
    QMutex m_mxEvent;
    QMutex m_mxSearchRequest;
    // The worker-thread list locks; only one of them at a time.
    QMutex m_mxVlanThread;
    QMutex m_mxIpThread;
    QMutex m_mxPortUpdateThread;
    QMutex m_mxPortGetThread;
    CThreadWake m_reaperWake;

private:
    // Work that must run after the list locks are released.
    using Deferred = QList<std::function<void()>>;

    int UpdateNetworkInfoBody(const StNetworkSearchInfo *reply, Deferred &after);
    int AnalyzeNetworkSearchInfo(const StNetworkSearchInfo &reply, Deferred &after);
    int UpdateConnectInfoList(const StNetworkSearchInfo &reply, Deferred &after);
    int UpdateConnectInfoNewSlave(const StNetworkSearchInfo &reply, const QByteArray &agent, Deferred &after);
    int UpdateConnectInfoKnownSlave(const StNetworkSearchInfo &reply, const QByteArray &agent, Deferred &after);
    int UpdateNetworkCompareInfo(int bits);
    // With the four list locks held: true when the network has just become
    // settled (IsNetworkSettled).
    bool OpenSnapshotDifferences();
    // With the four list locks held: the terminal table of mac has been read
    // (or its read failed: it is not read again before a request); when that
    // settles the network, the comparison runs with its differences. Result
    // bits.
    int NoteTermTableRead(const QByteArray &mac);
    static void RunDeferred(const Deferred &after);
    void LockNetworkLists();
    void UnlockNetworkLists();

    QList<StSlaveConnectInfo> m_slaveConnectInfoList;
    QList<StConnectInfo> m_connectInfoList;
    QList<StTermConnectInfo> m_termConnectInfoList;
    QList<StCompareMatchInfo> m_compareMatchInfoList;
    QList<StNetworkCautionInfo> m_networkCautionInfoList;
    QList<StNetworkEventInfo> m_networkEventInfoList;
    int32_t m_seriesCheck = 0;
    std::atomic<uint8_t> m_isRegistDante{0};
    // The address tables, behind their own (command) lock.
    CDeviceAddressLookup m_addressLookup;
    uint8_t m_isEmptyNetworkNotified = 0;   // under the four network-list locks
    QMap<QByteArray, QElapsedTimer> m_searchRequestRcvMap;
    // Whether the network is settled (IsNetworkSettled); the rest under the
    // four network-list locks. The clock runs from the start or the
    // interface change: an ageing that comes less than one interval after
    // it ends a search made before it.
    std::atomic<bool> m_networkSettled{false};
    bool m_networkSearched = false;
    int m_searchIntervalsEnded = 0;
    QSet<QByteArray> m_termTableRead;
    QElapsedTimer m_settleClock;

    // Dispatch handlers and re-checks (network_event_dispatch.cpp).
    int DispatchEvent(const QByteArray &mac, int code, int port, int value, const StEventData &event,
                      const QByteArray &secondMac);
    bool PassesEventFilter(const QByteArray &mac, int code);
    int EventLoop(const QByteArray &mac, int port);
    int EventConditionFamily(const QByteArray &mac, int code, int port, int value);
    int EventEndedBy(const QByteArray &mac, int code, int endedCode, int port, int value);
    int EventSfp(const QByteArray &mac, int code, int port, int value);
    int EventQos(const QByteArray &mac, int code, int port, int queue);
    int EventSurvival(const QByteArray &mac, int code, int port, int value, const QByteArray &secondMac);
    int EventExtended(const QByteArray &mac, int code, const StEventData &event);
    int EventDante(const QByteArray &mac, int code, int port, int value, const StEventData &event);
    int EventDanteLink(const QByteArray &mac, int code, int port, int value, const StDanteInfo &stored,
                       const StEventData &event);
    int CheckEventFanTrap(const QByteArray &mac, int code, int port);
    int CheckEventLoopTrap(const QByteArray &mac, int code, int port);
    int CheckEventPoeTrapOverCurrent(const QByteArray &mac, int code, int port);
    int CheckEventPoeTrapOverSupply(const QByteArray &mac, int code, int port);
    int CheckEventPoeContTrapOverTemp(const QByteArray &mac, int code, int port);
    int CheckEventPoeContTrapPowerFailure(const QByteArray &mac, int code, int port);
    int CheckEventPoeContTrapOverSupply(const QByteArray &mac, int code, int port);
    int CheckEventPoeContTrap(const QByteArray &mac, int code, int port);
    int CheckEventPoeTrap(const QByteArray &mac, int code, int port);
    int CheckEventBkupTrapBlocking(const QByteArray &mac, int code, int port);
    int CheckEventAliveLost(const QByteArray &mac, int code, int port, const QByteArray &secondMac);
    // The IP address text of a device's detail record ("" when none).
    static QString DetailIpAddr(const QByteArray &mac);
    // The device on (parent, port) in a copy of the compare-match list:
    // with a non-empty wanted MAC only that device. Empty when none.
    QByteArray DeviceOnPort(const QByteArray &parent, int port, const QByteArray &wanted);

    QMutex m_mxKaldoDuplicate;
    CHistoryFileWriteThread *m_historyFileWriteThread = nullptr;
    CNetworkMonitorThread *m_networkMonitorThread = nullptr;
    CNetmngThreadController *m_threadController = nullptr;
    // The worker threads, owned by their lists.
    QList<CVlanInfoUpdateThread *> m_vlanInfoUpdateThreadList;
    // The wakes of the threads in WaitFinishVlanInfoUpdateThread; the end of
    // every VLAN refresh thread pulses them. The lock is never taken inside
    // a wake's own lock.
    std::mutex m_mxVlanEndWaiters;
    QList<CThreadWake *> m_vlanEndWaiters;
    // VLAN refresh threads started and not yet at their end; counted here
    // rather than read from isRunning(), so that a waiter woken by an end
    // never finds that thread still running.
    std::atomic<int> m_vlanThreadsRunning{0};
    void OnVlanInfoUpdateThreadEnd();
    QList<CIpAddrUpdateThread *> m_ipAddrUpdateThreadList;
    QList<CPortInfoUpdateThread *> m_portInfoUpdateThreadList;
    // One terminal-learning thread per managed device; ended ones stay
    // listed and are started again when the device is found again.
    QMutex m_mxTermThread;
    QList<CTermConnectUpdateThread *> m_termConnectUpdateThreadList;
    std::atomic<quint64> m_termRequestCount{0};
    QList<CPortInfoGetThread *> m_portInfoGetThreadList;
    CUpdateFuncStatus *m_updateFuncStatus = nullptr;
    CUpdateBandwidthUsage *m_updateBandwidthUsage = nullptr;
    CGetDanteClockStatusThread *m_danteClockStatusThread = nullptr;

    std::atomic<int> m_turnMs{0};
    std::atomic<qint64> m_intervalMs{0};
    // Set at close; IP refreshes are refused from then on.
    static std::atomic<bool> s_applicationEnd;
};

#endif // NETWORK_MANAGER_H
