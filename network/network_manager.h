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
#include "snapshot_records.h"
#include "tzn_network_records.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

struct StNetworkSearchInfo;
struct StEventData;
class CNetworkMonitorThread;
class CNetmngThreadController;
class CVlanInfoUpdateThread;
class CIpAddrUpdateThread;
class CPortInfoUpdateThread;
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

    // ---- Search cycle and ageing ----
    // Merges one search reply (or, with null, only re-evaluates the compared
    // tree) into the lists; result bits.
    int UpdateNetworkInfo(const StNetworkSearchInfo *reply);
    // The ageing, once per search interval; result bits.
    int DeleteConnectInfoListLostCntOver();
    // Other managers' search requests seen on the network; result bits.
    int UpdateSearchRequestRcvNotification(const QList<QByteArray> &senders);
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
    int TerminateVlanInfoUpdateThread();
    int TerminateIpAddrUpdateThread();
    int TerminatePortInfoUpdateThread();
    int TerminatePortInfoGetThread() { return 0; }
    // Stop-request every thread of the list. 0.
    int StopRequestVlanInfoUpdateThread();
    int StopRequestIpAddrUpdateThread();
    int StopRequestPortInfoUpdateThread();
    int StopRequestPortInfoGetThread() { return 0; }
    // Reap the ended threads, stop-request the running ones (the VLAN list
    // only with stop set) and tell whether none runs any more. Never waits.
    bool IsFinishVlanInfoUpdateThread(bool stop);
    bool IsFinishIpAddrUpdateThread();
    bool IsFinishPortInfoUpdateThread();
    // Threads listed now (running or ended and not yet reaped).
    int CountVlanInfoUpdateThread();
    int CountIpAddrUpdateThread();
    int CountPortInfoUpdateThread();

    // ---- What the store's update threads ask of the terminal learning.
    // Seams until terminal learning exists: each does nothing and returns 0.
    // The flags are the calling thread's stop and request bytes.
    // Refreshes what is known about the terminals behind the device mac.
    virtual int UpdateModelInfoAll(const std::atomic<uint8_t> * /*stop*/, const std::atomic<uint8_t> * /*request*/,
                                   const QByteArray & /*mac*/)
    {
        return 0;
    }
    // Reads the terminals learned by the switch mac.
    virtual int UpdateTermConnectInfo(const std::atomic<uint8_t> * /*stop*/,
                                      const std::atomic<uint8_t> * /*request*/, const QByteArray & /*mac*/)
    {
        return 0;
    }
    // Asks the terminal learning of the switch mac to run now.
    virtual int NotifyTermConnectInfoForceUpdateRequest(const QByteArray & /*mac*/, int /*flag*/) { return 0; }

    // ---- The monitor thread's drain (one turn without a search) ----
    int ReceiveNetworkData();
    // Trap and notification intake (an event record, or with null the
    // periodic re-check); a seam until event intake exists: 0.
    virtual int UpdateEventInfo(const StEventData *event);
    // A switch's report of another management-protocol master (its MAC, the
    // reported value and state); result bits. A seam until cautions exist: 0.
    virtual int UpdateKaldoMasterDuplicate(const QByteArray & /*switchMac*/, qint64 /*value*/, qint64 /*state*/,
                                           const QByteArray & /*otherMac*/)
    {
        return 0;
    }
    // Ends the condition of (mac, code, port) with its recovery event;
    // result bits. A seam until cautions exist: 0.
    virtual int DeleteEventCaution(const QByteArray & /*mac*/, int /*code*/, int /*port*/) { return 0; }

protected:
    // ---- Seams to parts that are not built yet. Each does nothing and
    // returns 0; the later parts fill them. Those that may talk to a device
    // or start a thread are only ever called with no list lock held.
    virtual int StartPortInfoGetThread(const QByteArray &mac, const QList<int> &ports);
    virtual int UpdateTermConnectUpdateThread(const QByteArray &mac);
    // The terminal learning of one switch / of every switch.
    virtual int StopRequestTermConnectUpdateThreadByMac(const QByteArray &mac);
    virtual int StopRequestTermConnectUpdateThread();
    // Terminal learning's clean-up of one switch port (terminal list held).
    virtual int DeleteTermConnectInfoPort(const QByteArray &parentMac, int port, QList<StTermConnectInfo> &terms);
    // Cautions and events (caution and event locks taken inside).
    virtual int DeleteCautionEventTermLinkdown(const QByteArray &mac);
    virtual int RegistNetworkCautionInfoListCmn(const QByteArray &mac, int code, int port, int value);
    virtual int DeleteNetworkCautionInfoListCmn(const QByteArray &mac, int code, int port);
    virtual int RegistNetworkEventInfoListCmn(const QByteArray &mac, int code, int port, int value);
    virtual int DeleteNetworkCautionInfoListSnapEvent(int flag);
    virtual int UpdateNetworkEventInfo(const QList<StCompareMatchInfo> &matches);
    virtual int UpdatePortEventInfo(const QList<StConnectInfo> &connects, const QList<StTermConnectInfo> &terms);
    // The snapshot's links (a copy, consumed by the comparison); empty, and
    // so every live link "OK", until a snapshot can be opened.
    virtual QList<StSnapConnectInfo> GetSnapConnectInfoList() const { return {}; }
    virtual bool IsSnapshotEmpty() const { return true; }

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

private:
    // Work that must run after the list locks are released.
    using Deferred = QList<std::function<void()>>;

    int UpdateNetworkInfoBody(const StNetworkSearchInfo *reply, Deferred &after);
    int AnalyzeNetworkSearchInfo(const StNetworkSearchInfo &reply, Deferred &after);
    int UpdateConnectInfoList(const StNetworkSearchInfo &reply, Deferred &after);
    int UpdateConnectInfoNewSlave(const StNetworkSearchInfo &reply, const QByteArray &agent, Deferred &after);
    int UpdateConnectInfoKnownSlave(const StNetworkSearchInfo &reply, const QByteArray &agent, Deferred &after);
    int UpdateNetworkCompareInfo(int bits);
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

    CNetworkMonitorThread *m_networkMonitorThread = nullptr;
    CNetmngThreadController *m_threadController = nullptr;
    // The worker threads, owned by their lists.
    QList<CVlanInfoUpdateThread *> m_vlanInfoUpdateThreadList;
    QList<CIpAddrUpdateThread *> m_ipAddrUpdateThreadList;
    QList<CPortInfoUpdateThread *> m_portInfoUpdateThreadList;

    std::atomic<int> m_turnMs{0};
    std::atomic<qint64> m_intervalMs{0};
    // Set at close; IP refreshes are refused from then on.
    static std::atomic<bool> s_applicationEnd;
};

#endif // NETWORK_MANAGER_H
