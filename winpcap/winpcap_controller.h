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

#include "event_queue.h"
#include "kaldo_codec.h"
#include "winpcap_nif.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

struct StParamTableEntry;

// Result of the firmware operations.
struct StTznRetWithSwitchResult {
    int32_t result;       // ETznRet
    int32_t switchResult; // the status the switch answered
    int32_t otherError;   // 7 cancelled, 8 stopped, 9 an update already runs, else 0
};

class CWinPcapController
{
public:
    static constexpr int kDefaultTimeoutMs = 3000;
    static constexpr int kWatcherIntervalMs = 1000;
    static constexpr int kBusyPauseMs = 1000;
    static constexpr int kInitRetries = 60;
    static constexpr int kTransferRetries = 5;
    static constexpr int kFirmwareRetries = 1;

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

    int GetLingAggregationType(const uint8_t *targetMac, int32_t *value);

    int setInitRequest(const uint8_t *targetMac);

    int SendNetworkSearchRequest();
    int SendSearchStop();
    int GetSearchReply(StKaldoMessage *message);
    int GetSearchRequestMacList(QList<QByteArray> *macList);
    int ClearReceiveLists();
    int GetNetworkInterfaceList(std::list<StAdapterInfo> *adapters);
    int OpenPcapDevice(const std::string &deviceName);
    int ClosePcapDevice();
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

    // The event queue that switch notifications and Dante events feed.
    int SetEventData(const StEventData *record) { return m_eventQueue.SetEventData(record); }
    int GetEventData(StEventData *record) { return m_eventQueue.GetEventData(record); }

protected:
    // Up to 32 switch MACs to name in a search request; the network manager
    // supplies them through the facade. Default: none.
    virtual void GetNetworkSearchSwitchInfo(uint8_t *macs, int *count);
    // The main window's idle condition (only the firmware revision may be read).
    virtual bool IsIdleConditionSet() const { return false; }
    // True while the store marks a firmware update as running on the device.
    virtual bool IsFwUpdateRunning(const uint8_t *) const { return false; }
    virtual void EmitNotifyStatusFWUpdate(const uint8_t *, int, const StTznRetWithSwitchResult &) {}

    // Sleeps in short steps; false when the stop or abort flag ended it.
    bool PauseMs(int ms) const;
    bool StopOrAbort() const { return m_stop.load() || m_requestAbort.load(); }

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
    std::mutex m_mxRequest;
    std::thread m_adapterWatcher;
    std::atomic<int> m_watcherRunning{0};
    std::atomic<int> m_requestAbort{0};

private:
    void AdapterWatcherProc();
    StTznRetWithSwitchResult FwupStart(const uint8_t *targetMac, int32_t kind, int32_t subtype,
                                       const uint8_t *head, int headLength);
    StTznRetWithSwitchResult FwupBlocks(const uint8_t *targetMac, const uint8_t *image, int length,
                                        int32_t kind, int32_t subtype);
    static void ReleaseReply(StKaldoMessage &message);
};

#endif // WINPCAP_CONTROLLER_H
