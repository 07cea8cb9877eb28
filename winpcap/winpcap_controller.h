#ifndef WINPCAP_CONTROLLER_H
#define WINPCAP_CONTROLLER_H

// CWinPcapController: the request engine between the controller facade and
// the raw Ethernet transport. It numbers messages, sends them, waits for the
// matching reply with a time-out and a retry count, and offers the exchanges
// everything above it uses: parameter and extended-function exchanges, the
// initialisation, the network search and its stop, firmware image transfers
// (two variants), configuration file and bulk transfers, and the cancel
// message. Its adapter watcher re-opens the capture device when the PC's
// interfaces change.
//
// Lock order: request lock, then device lock, then the transport's send lock;
// the sequence lock is never held together with another lock.

#include "bulk_status_records.h"
#include "event_queue.h"
#include "kaldo_codec.h"
#include "winpcap_nif.h"
#include "thread_wake.h"
#include "tzn_result.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

struct StParamTableEntry;

class CWinPcapController
{
public:
    static constexpr int kDefaultTimeoutMs = 3000;
    static constexpr int kWatcherIntervalMs = 1000;
    static constexpr int kBusyPauseMs = 1000;
    static constexpr int kInitRetries = 60;
    static constexpr int kTransferRetries = 5;
    static constexpr int kFirmwareRetries = 1;

    // Operation codes of parameter and extended-function requests.
    static constexpr int32_t kOpSet = 0;
    static constexpr int32_t kOpDefault = 1; // the device restores its default
    static constexpr int32_t kOpGet = 2;
    static constexpr int32_t kOpExecute = 3;

    // The port numbers a request may name where the port is checked.
    static constexpr int32_t kPortMin = 1;
    static constexpr int32_t kPortMax = 800;
    static bool IsPortInRange(int32_t port) { return port >= kPortMin && port <= kPortMax; }

    // Reply statuses the engine interprets.
    static constexpr int32_t kStatusDone = 0;
    static constexpr int32_t kStatusBusy = 2;
    static constexpr int32_t kStatusNotSupported = 6;
    static constexpr int32_t kStatusRefused = 8;
    static constexpr int32_t kStatusNoFile = 9;

    CWinPcapController();
    virtual ~CWinPcapController();
    CWinPcapController(const CWinPcapController &) = delete;
    CWinPcapController &operator=(const CWinPcapController &) = delete;

    int Start();
    int Stop();
    bool IsThreadRunning() const;
    int SetTransferCancel(uint8_t value);
    int SetRequestAbort(uint8_t value);
    // Every reply time-out and busy pause of this engine runs at percent
    // (1..100) of its length; 100, the default, is the protocol's own
    // timing. Only for tests that would otherwise sit out real time-outs.
    // 0, or 2 for a percent outside 1..100.
    int SetTimeoutPercent(int percent);
    int GetTimeoutPercent() const { return m_timeoutPercent.load(); }

    // A long transfer to one switch (firmware image, configuration file,
    // bulk file) holds a scope on its thread for as long as it runs. A cancel
    // reaches only the transfers running to the switch it names: transfers to
    // other switches, and transfers started after the cancel, go on.
    class CTransferScope
    {
    public:
        CTransferScope(CWinPcapController &engine, const uint8_t *targetMac);
        ~CTransferScope();
        CTransferScope(const CTransferScope &) = delete;
        CTransferScope &operator=(const CTransferScope &) = delete;

    private:
        friend class CWinPcapController;
        CWinPcapController &m_engine;
        QByteArray m_mac;
        std::atomic<bool> m_cancelled{false};
        CTransferScope *m_outer = nullptr; // the scope this one runs inside, on the same thread
    };
    // Cancels every transfer now running to targetMac; returns how many run.
    int CancelTransfers(const uint8_t *targetMac);
    // How many transfers to targetMac are running.
    int RunningTransfers(const uint8_t *targetMac) const;
    // Whether the transfer of the calling thread must end: its own switch was
    // cancelled, or the engine-wide transfer-cancel flag is set.
    bool IsTransferCancelled() const;

    // A worker thread's own stop byte, for the device requests it makes
    // while the scope lives (scopes nest; the innermost counts). Once the
    // byte is set, no further request, attempt or part is sent and a wait
    // for a reply ends, as with the engine's own stop: a stopped worker does
    // not sit out the time-outs of a device that does not answer.
    class CCallerStopScope
    {
    public:
        explicit CCallerStopScope(const std::atomic<uint8_t> *stop);
        ~CCallerStopScope();
        CCallerStopScope(const CCallerStopScope &) = delete;
        CCallerStopScope &operator=(const CCallerStopScope &) = delete;

    private:
        const std::atomic<uint8_t> *m_outer;
    };
    // The calling thread's stop byte (of its innermost scope) is set.
    static bool IsCallerStopped();

    int32_t GetSequenceNo();

    // Sends one message of the kind to targetMac (6 bytes). 0, 2, 0x50000001.
    int SendMessage(StKaldoMessage *message, const uint8_t *targetMac, bool wait, int32_t *outSequence,
                    bool useGivenSequence, int32_t givenSequence, int32_t kind);
    // Sends and waits; on success message holds the reply.
    // 0, -1, 2, 0x50000001, 0x50000002.
    int SendAndWait(StKaldoMessage *message, const uint8_t *targetMac, bool wait, int retries,
                    bool useGivenSequence, int32_t givenSequence, int32_t kind, int timeoutMs);
    int SendCancelRequest(const uint8_t *targetMac);

    // One parameter exchange; the caller holds the request lock.
    int ParamRequest(const StParamRequest *request, StParamReply *reply, const uint8_t *targetMac,
                     int allowedDuringIdle);
    // One part of an extended-function exchange; the caller holds the request
    // lock from the first part to the last. The caller owns (and frees) the
    // reply's element array.
    int ExtFuncRequest(const StExtFuncRequest *request, StExtFuncReply *reply, const uint8_t *targetMac);

    static int CheckReplyStatus(int32_t status);
    static int CheckParamReplyStatus(const StParamReply *reply, const StParamTableEntry *entry, int operation);
    static int GetExtFuncTimeout(int32_t functionId);

    int setInitRequest(const uint8_t *targetMac);

    int SendNetworkSearchRequest();
    int SendSearchStop();
    int GetSearchReply(StKaldoMessage *message);
    int GetSearchRequestMacList(QList<QByteArray> *macList);
    int ClearReceiveLists();
    int GetNetworkInterfaceList(std::list<StAdapterInfo> *adapters);
    int OpenPcapDevice(const std::string &deviceName);
    int ClosePcapDevice();
    // The capture device is open: by the window, or by the adapter watcher's
    // first look at the chosen interface.
    bool IsCaptureOpen() const { return m_isDeviceOpen.load(); }
    // How often the capture has been opened (by anyone, the transport's own
    // re-open after read errors too), and how often the adapter watcher has
    // looked at the adapters: what a test reads to see that a change was
    // looked at and left the capture alone.
    uint64_t CaptureOpenCount() const { return m_nif.OpenCount(); }
    uint64_t AdapterWatcherPolls() const { return m_watcherPolls.load(); }
    bool IsVlanInfoTarget(const uint8_t *deviceMac);

    StTznRetWithSwitchResult FwupInitRequest(const uint8_t *targetMac);
    StTznRetWithSwitchResult FwupDataRequest(const uint8_t *targetMac, const uint8_t *image, int length);
    StTznRetWithSwitchResult FwupExInitRequest(const uint8_t *targetMac, const uint8_t *image, int length);
    StTznRetWithSwitchResult FwupExDataRequest(const uint8_t *targetMac, const uint8_t *image, int length);

    int FileTranInitRequest(const uint8_t *targetMac, const StFileTransferStart *request,
                            StFileTransferStartReply *reply);
    int FileTranDataRequest(const uint8_t *targetMac, const StFileTransferData *request,
                            StFileTransferData *reply);
    int BulkFileTransferInit(const uint8_t *targetMac, const StBulkTransferStart *request,
                             StBulkTransferStartReply *reply);
    int BulkFileTransfer(const uint8_t *targetMac, const StBulkTransferData *request,
                         StBulkTransferDataReply *reply, bool wait, int retries, int timeoutMs);

    // ---- Single-parameter accessors (param_accessors.cpp) ----
    // One Kaldo parameter exchange each. Results: 0; 2 for a null pointer,
    // a port outside 1..800 where checked, a bad operation or a short
    // buffer (nothing is sent); -1 for a value the accessor refuses, and for
    // a stop or abort; else the engine's code or the one the reply status
    // maps to. Outputs change only on success unless noted.

    // Gets without index. Text buffers must be longer than 64 bytes (the
    // system MAC buffer at least 6); they are cleared and always terminated.
    int GetFirmwareRevision(const uint8_t *targetMac, char *buffer, int length, uint8_t allowedDuringIdle);
    // The same read outside the request lock: replies are matched by their
    // sequence numbers, so reads of many switches may wait at once and a
    // switch that does not answer holds up only its own caller (the revision
    // check after a bulk firmware update reads ~100 restarting switches).
    int GetFirmwareRevisionConcurrent(const uint8_t *targetMac, char *buffer, int length, uint8_t allowedDuringIdle);
    int GetSerialNumber(const uint8_t *targetMac, char *buffer, int length);
    int GetSystemName(const uint8_t *targetMac, char *buffer, int length);
    int GetSystemMacAddress(const uint8_t *targetMac, char *buffer, int length);
    int GetLedBrightness(int32_t *value, const uint8_t *targetMac);
    int GetPSMode(int32_t *value, const uint8_t *targetMac);
    int GetLoopdetectCount(int32_t *value, const uint8_t *targetMac);
    int GetLoopdetectRecovery_timer(int32_t *value, const uint8_t *targetMac);
    int GetLoopdetectLinkdown(int32_t *value, const uint8_t *targetMac);
    int GetMirroringDest(int32_t *value, const uint8_t *targetMac);
    int GetMirroringUse(uint8_t *value, const uint8_t *targetMac);
    int GetMultipleVlanUse(uint8_t *value, const uint8_t *targetMac);
    int GetQosSpeedUnit(int32_t *value, const uint8_t *targetMac);
    int GetFanStatus(const uint8_t *targetMac, int32_t *value);
    int GetTemperature(const uint8_t *targetMac, int32_t *value);
    int GetLingAggregationType(const uint8_t *targetMac, int32_t *value);
    int GetIPAddress(const uint8_t *targetMac, QString *text, int32_t index);

    // Gets with one index.
    int GetFanRpm(const uint8_t *targetMac, int32_t fan, int32_t *value);
    int GetAirlinkEnable(const uint8_t *targetMac, int32_t radio, uint8_t *value);
    int GetAirlinkBandwidth(const uint8_t *targetMac, int32_t radio, int32_t *value);
    int GetVlanIdEntry(const uint8_t *targetMac, int32_t entry, int32_t *value);
    int GetPortAutoCrossover(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetPortFlowControl(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetLinkSpeedDownShift(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetLoopDetect_Port(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetPortAction(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetQosPolicingUse(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetQosShapingUse(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetShutoutDataPacket(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetShutoutSwitchControlPacket(uint8_t *value, int32_t port, const uint8_t *targetMac);
    int GetDscpRemarkingClass(int32_t *value, int32_t port, const uint8_t *targetMac);
    int GetDscpRemarkingType(int32_t *value, int32_t port, const uint8_t *targetMac);
    int GetSpeed(int32_t *value, int32_t port, const uint8_t *targetMac);
    // The choice index 0..8 of the QoS speed table, or -2.
    int GetQosPolicingSpeed(int32_t *choice, int32_t unitType, int32_t port, const uint8_t *targetMac);
    int GetQosShapingSpeed(int32_t *choice, int32_t unitType, int32_t port, const uint8_t *targetMac);
    // zeroBasedPort is the caller's port index; the device counts from 1.
    int GetMirroringSrcRx(const int32_t *zeroBasedPort, uint8_t *value, const uint8_t *targetMac);
    int GetMirroringSrcTx(const int32_t *zeroBasedPort, uint8_t *value, const uint8_t *targetMac);
    int GetPoeClass(int32_t port, int32_t *value, const uint8_t *targetMac);
    int GetVlanAccess(int32_t port, int32_t *value, const uint8_t *targetMac);
    int GetVlanPortMode(int32_t port, int32_t *value, const uint8_t *targetMac);
    int GetStatusComboPort(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetPortSpeed(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetPoeStatus(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetPoeSupplyStatus(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetPoeSupplyDetail(const uint8_t *targetMac, int32_t port, double *value);
    int GetPoeDetectClass(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetStatusPortSfpRxPower(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetBackupPortStatus(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetLoopdetectPortStatus(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetPortRxTraffic(const uint8_t *targetMac, int32_t port, int64_t *value);
    int GetPortTxTraffic(const uint8_t *targetMac, int32_t port, int64_t *value);
    int GetPortAccessVlan(const uint8_t *targetMac, int32_t port, int32_t *value);
    int GetPortVlanMode(const uint8_t *targetMac, int32_t port, int32_t *value);

    // Gets with two indexes.
    int GetVlanTrunk(int32_t port, int32_t *value, int32_t entry, const uint8_t *targetMac);
    int GetMultipleVlan(int32_t first, int32_t *value, int32_t second, const uint8_t *targetMac);
    int GetFrameCounterRxType(int32_t first, int32_t second, int32_t *value, const uint8_t *targetMac);
    int GetFrameCounterTxType(int32_t first, int32_t second, int32_t *value, const uint8_t *targetMac);
    int GetStatusCounterFrameRx(const uint8_t *targetMac, int32_t port, int64_t *value);
    int GetStatusCounterFrameTx(const uint8_t *targetMac, int32_t port, int64_t *value);

    // Sets: operation 0 with the value, or a set-to-default where the
    // device's default is asked for.
    int ChangeSwitchName(const QString &name, const uint8_t *targetMac);
    int SetLedBrightness(int32_t value, const uint8_t *targetMac);
    int SetPSMode(int32_t value, const uint8_t *targetMac);
    int SetLoopdetectCount(int32_t count, const uint8_t *targetMac);
    int SetLoopdetectRecovery_timer(int32_t seconds, const uint8_t *targetMac);
    int SetLoopdetectLinkdown(int32_t value, const uint8_t *targetMac);
    int SetMirroringDest(int32_t port, const uint8_t *targetMac);
    int SetMirroringUse(uint8_t value, const uint8_t *targetMac);
    int SetQosSpeedUnit(int32_t unit, const uint8_t *targetMac);
    int SetMultipleVlanUse(uint8_t value, const uint8_t *targetMac);
    int SetClossStraightAutoCorrect(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetLinkSpeedDownShift(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetLoopDetect_Port(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetPortAction(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetSpeed(int32_t value, int32_t port, const uint8_t *targetMac);
    int SetFlowControl(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetQosPolicingUse(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetQosShapingUse(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetShutoutDataPacket(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetShutoutSwitchControlPacket(uint8_t value, int32_t port, const uint8_t *targetMac);
    int SetDscpRemarkingClass(int32_t value, int32_t port, const uint8_t *targetMac);
    int SetDscpRemarkingType(int32_t value, int32_t port, const uint8_t *targetMac);
    int SetMirroringSrcRx(int32_t zeroBasedPort, uint8_t value, const uint8_t *targetMac);
    int SetMirroringSrcTx(int32_t zeroBasedPort, uint8_t value, const uint8_t *targetMac);
    // choice: index 0..8 of the QoS speed table; the table entry is sent.
    int SetQosPolicingSpeed(int32_t choice, int32_t port, const uint8_t *targetMac);
    int SetQosShapingSpeed(int32_t choice, int32_t port, const uint8_t *targetMac);
    int SetPoeClass(int32_t port, int32_t poeClass, const uint8_t *targetMac);
    int SetPoeClassSupply(const uint8_t *targetMac, int32_t port, uint8_t toDefault, int32_t poeClass);
    int SetVlanAccess(int32_t port, int32_t vlan, const uint8_t *targetMac);
    int SetVlanPortMode(int32_t port, int32_t mode, const uint8_t *targetMac);
    int SetVlanTrunk(int32_t port, int32_t value, int32_t entry, const uint8_t *targetMac);
    int SetVlanIdEntry(int32_t vlanId, int32_t entry, const uint8_t *targetMac);
    int SetMultipleVlan(int32_t first, int32_t value, int32_t second, const uint8_t *targetMac);
    int SetFrameCounterRxType(int32_t first, int32_t second, int32_t value, const uint8_t *targetMac);
    int SetFrameCounterTxType(int32_t first, int32_t second, int32_t value, const uint8_t *targetMac);
    int SetIPAddressSetting(const uint8_t *targetMac, const QString &address, const QString &netmask,
                            int32_t index, uint8_t dhcp);

    // operation 0 (set *value) or 2 (get into *value).
    int EnergySavingRequest(const uint8_t *targetMac, int32_t operation, int32_t *value);

    // Executes.
    int ReqRestart(const uint8_t *targetMac);
    int ClearCounter(const uint8_t *targetMac);
    int ColdStart(const uint8_t *targetMac);
    int StartPoeSupply(const uint8_t *targetMac, int32_t port);
    int StopPoeSupply(const uint8_t *targetMac, int32_t port);

    // Sends nothing: 0 when the buffer is given and the mode is below 5, else 2.
    int SetFactoryLedMode(int32_t mode, const uint8_t *buffer);

    // The speeds behind the QoS choice indexes 0..8 (policing and shaping
    // share them); the unit type 0..3 says which indexes apply.
    static constexpr int kQosSpeedChoiceCount = 9;
    static const int32_t kQosSpeedTable[kQosSpeedChoiceCount];

    // What one exchange sends; filled by the accessors, run by ParamExchange.
    struct StParamCall;
    // Runs one exchange under the request lock. 0 with *reply holding a
    // status of 0 or 6, else the result to return.
    int ParamExchange(const StParamCall &call, const uint8_t *targetMac, StParamReply *reply);
    // ---- end of single-parameter accessors ----

    // ---- Extended-function, paged and list reads (ext_func_accessors.cpp) ----
    // The record and list types come from bulk_status_records.h. Results as
    // for the single-parameter accessors: 0; 2 for a null pointer, a port
    // outside 1..800 or a bad operation or variant (nothing sent); -1 for a
    // key missing from the parameter table, a stop or abort, a parse error,
    // or where noted; else the engine's code or the one the reply status
    // maps to. Every exchange of one call runs under the request lock, held
    // from the first part or page to the last (GetPortTrunkVlanList: per
    // request).
    //
    // Multi-part reads: a part that gets no reply restarts the read from part
    // 0 (the output emptied first where it was cleared at the start), at most
    // five times without progress; after that a silent part 0 ends the read
    // with 0x50000002 and a later silent part is skipped. Status 6 (not
    // supported) gives -1 unless noted.

    // "setting-info", "stack-info", "status-kaldo-info" (whole tables).
    int GetSettingInfo(const uint8_t *targetMac, StBulkSettingInfo *out);
    int GetStackInfo(const uint8_t *targetMac, QList<StBulkStackGroup> *out);
    int GetStatusKaldoInfo(const uint8_t *targetMac, StBulkKaldoInfo *out);
    // "status-peripheral-all" for the selector's words and peripheral ids.
    int GetStatusPeripheralAll(const uint8_t *targetMac, StStatusPeripheralAllRequest selector,
                               QList<StBulkPeripheralBlock> *out);
    // "status-port-all", older form, for one selector pair.
    int GetStatusPortAll(const uint8_t *targetMac, QList<StBulkPortAllGroup> *out, int32_t first,
                         int32_t second);
    // "status-port-all", version-2 form.
    int GetStatusPortAllV2Id4(const uint8_t *targetMac, QList<StBulkPortAllV2Group> *out,
                              StStatusPortAllV2Request selector);
    // "vlan-port-vlan-all"; status 6 gives an empty list and 0.
    int VlanPortVlanAll(const uint8_t *targetMac, QList<StBulkVlanPortVlanGroup> *out);
    // "mirroring-all": operation 2 reads into *record, operation 0 writes it
    // (entry count, then per entry number, pair count and pairs). A set
    // succeeds on status 6.
    int MirroringAllRequest(const uint8_t *targetMac, int32_t operation, StBulkMirroringAll *record);
    // "vlan-port-mode-all": operation 2 reads into *list (emptied first),
    // operation 0 writes it. A set succeeds on status 6.
    int VlanPortModeAllRequest(const uint8_t *targetMac, int32_t operation,
                               QList<StBulkVlanPortModeEntry> *list);
    // One of the "*-system-use" keys: operation 2 reads *value (left as it
    // was on status 6 or without an INTEGER in the second reply element),
    // operation 0 writes it. A set of "flow-control-system-use" is tried once.
    int SystemUseRequest(const uint8_t *targetMac, const std::string &key, int32_t operation, int32_t *value);

    // Paged and list reads; the list is emptied first.
    // The 6-byte MAC addresses learned on a port, each once.
    int GetMacAddressPortList(const uint8_t *targetMac, int32_t port, QList<QByteArray> *list);
    // (VLAN id, page) pairs of pages 0 and 1 of a port; variant 0..3 (2 keeps
    // VLAN 1 beyond the eight ids of a page). Status 6: the single pair (-1, -1).
    int GetPortVlanIdAll(const uint8_t *targetMac, int32_t variant, int32_t port,
                         QList<QPair<int, int>> *list);
    // An access point port's registered VLAN numbers (octet + 1, at most 9).
    // Status 6: the single entry -1.
    int GetApVlanRegisterList(const uint8_t *targetMac, int32_t port, QList<int> *list);
    // The VLAN entries 1..9 a port is a trunk member of. Status 6: the single entry -1.
    int GetPortTrunkVlanList(const uint8_t *targetMac, int32_t port, QList<int> *list);
    // ---- end of extended-function, paged and list reads ----

    // The event queue that switch notifications and Dante events feed.
    int SetEventData(const StEventData *record) { return m_eventQueue.SetEventData(record); }
    int GetEventData(StEventData *record) { return m_eventQueue.GetEventData(record); }
    // Records waiting in the event queue.
    size_t EventDataCount() const { return m_eventQueue.Size(); }
    // The event queue's bound, and the records dropped at it.
    size_t EventDataCapacity() const { return m_eventQueue.Capacity(); }
    long long EventDataDropped() const { return m_eventQueue.Dropped(); }
    // See CEventQueue::HasData and CEventQueue::SetArrivalWake.
    bool HasEventData() const { return m_eventQueue.HasData(); }
    void SetEventArrivalWake(CThreadWake *wake) { m_eventQueue.SetArrivalWake(wake); }

protected:
    // Up to 32 switch MACs to name in a search request; the network manager
    // supplies them through the facade. Default: none.
    virtual void GetNetworkSearchSwitchInfo(uint8_t *macs, int *count);
    // The main window's idle condition (only the firmware revision may be
    // read): CMainWindowServices::GetThreadConditionChangeIdle(), false
    // without services.
    virtual bool IsIdleConditionSet() const;
    // True while the registered store marks a firmware update as running on
    // the device; false while there is no store.
    static bool IsFwUpdateRunning(const uint8_t *deviceMac);
    // Hands a firmware transfer's progress (bytes sent, or -1 on failure) to
    // the registered store, which tells the agent dialog.
    static void EmitNotifyStatusFWUpdate(const uint8_t *deviceMac, int value,
                                         const StTznRetWithSwitchResult &result);

    // Sleeps in short steps (ms scaled like the time-outs); false when the
    // stop or abort flag (or the caller's stop) ended it.
    bool PauseMs(int ms);
    // A time-out or pause of ms at the engine's time-out percent (0 stays 0).
    int ScaledMs(int ms) const;
    bool StopOrAbort() const { return m_stop.load() || m_requestAbort.load() || IsCallerStopped(); }

    // Busy answers (initialisation, firmware start and blocks) are retried at
    // most this many times, so one device cannot keep the request lock for ever.
    int m_busyRetryLimit = kInitRetries + 1;

    // Declared before the transport: the receive thread posts into it until
    // the transport's destructor has joined that thread.
    CEventQueue m_eventQueue;
    std::atomic<int> m_stop{0};
    int32_t m_sequence = 0;
    std::mutex m_mxSequence;
    std::atomic<int32_t> m_lastSearchSequence{-1};
    std::mutex m_mxDevice;
    CWinPcapNIF m_nif;
    std::atomic<int> m_transferCancel{0};
    // The running transfer scopes, for a cancel to find its switch's transfers.
    mutable std::mutex m_mxTransfers;
    std::list<CTransferScope *> m_transfers;
    // Pulsed whenever a transfer scope starts or ends, a firmware update
    // thread ends, or the engine stops: what a cancel waits on.
    CThreadWake m_transfersWake;
    std::mutex m_mxRequest;
    std::thread m_adapterWatcher;
    std::atomic<int> m_watcherRunning{0};
    // A capture device was opened through OpenPcapDevice (or the watcher)
    // and not closed since.
    std::atomic<bool> m_isDeviceOpen{false};
    // What the capture was last opened (or closed) on, under the device
    // lock: the interface's name and CaptureBase() at the time. The watcher
    // opens it again only when that changes; the generation counts every
    // such record, so that a round of the watcher that read the adapters
    // before an open by the window leaves that open alone.
    std::string m_captureName;
    std::string m_captureBase;
    bool m_captureKnown = false;
    std::atomic<uint64_t> m_captureGeneration{0};
    std::atomic<uint64_t> m_watcherPolls{0};
    CThreadWake m_watcherWake; // the adapter watcher's wait; Stop wakes it
    std::atomic<int> m_requestAbort{0};
    std::atomic<int> m_timeoutPercent{100};

private:
    void AdapterWatcherProc();
    void RememberCaptureLocked(const std::string &name, const std::string &base);
    StTznRetWithSwitchResult FwupStart(const uint8_t *targetMac, int32_t kind, int32_t subtype,
                                       const uint8_t *head, int headLength);
    StTznRetWithSwitchResult FwupBlocks(const uint8_t *targetMac, const uint8_t *image, int length,
                                        int32_t kind, int32_t subtype);
    static void ReleaseReply(StKaldoMessage &message);
};

#endif // WINPCAP_CONTROLLER_H
