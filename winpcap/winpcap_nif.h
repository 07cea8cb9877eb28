#ifndef WINPCAP_NIF_H
#define WINPCAP_NIF_H

// CWinPcapNIF: the raw Ethernet transport of the Kaldo protocol over libpcap.
// It is the only place where protocol data units touch the wire: it sends an
// encoded PDU as one Ethernet II frame, runs one receive thread that keeps the
// frames of the protocol, decodes them and routes each message by kind and
// subtype (a reply completes its pending request, a search reply or another
// manager's search request goes to a list, a switch notification goes to the
// event queue), and lists the PC's capture adapters.
//
// The request engine owns one CWinPcapNIF and is its only user. The chosen
// adapter's capture name and MAC come from the registered
// CMainWindowServices. Capturing needs root or cap_net_raw,cap_net_admin;
// when a device cannot be opened, libpcap's error text is handed back and
// logged.

#include "event_queue.h"
#include "fd_wake.h"
#include "kaldo_codec.h"

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <atomic>
#include <deque>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct pcap;

// A 6-byte MAC address record.
struct StMacAddress {
    uint8_t addr[KALDO_MAC_SIZE];
};

// One capture adapter: the name libpcap reports, its description and the
// interface's hardware address (zero for loopback and devices without one).
struct StAdapterInfo {
    std::string deviceName;
    std::string description;
    uint8_t mac[KALDO_MAC_SIZE];
};

// A request that waits for its reply.
struct StPendingRequest {
    int32_t sequence;
    int32_t done;        // 0 until the reply arrived
    int32_t matchSource; // 1: only a reply from expectedSource completes the entry
    uint8_t expectedSource[KALDO_MAC_SIZE];
    // The (kind, subtype) that answers the request; -1: any reply.
    int32_t replyKind;
    int32_t replySubtype;
    StKaldoMessage reply;
};

class CWinPcapNIF
{
public:
    // Wire constants.
    static const uint8_t kSearchGroup[KALDO_MAC_SIZE];  // 03:5B:C7:00:E8:12
    static const uint8_t kGroup13[KALDO_MAC_SIZE];      // 03:5B:C7:00:E8:13
    static const uint8_t kCommandGroup[KALDO_MAC_SIZE]; // 03:5B:C7:00:E8:14
    static const uint8_t kGroup15[KALDO_MAC_SIZE];      // 03:5B:C7:00:E8:15
    static constexpr uint16_t kEtherTypeGroup = 0xE812;
    static constexpr uint16_t kEtherTypeUnicast = 0xE813;
    static constexpr int kHeaderSize = 14;
    static constexpr int kFrameBufferSize = 1600;       // a frame is built in this many bytes
    static constexpr int kMaxSendPayload = kFrameBufferSize - kHeaderSize; // 1586
    static constexpr int kMaxReceivePayload = 1600;     // longer payloads are cut
    static constexpr int kSnapLength = 65536;           // send handle
    static constexpr int kReceiveSnapLength = kHeaderSize + kMaxReceivePayload; // receive handle
    static constexpr int kReadTimeoutMs = 50;
    // Longest sleep of the receive thread on a quiet link: a frame, a stop
    // or a change of the capture handle ends it at once.
    static constexpr int kQuietWaitMs = 1000;
    static constexpr int kCaptureBufferBytes = 8 * 1024 * 1024;
    static constexpr int kErrorRunReopenMs = 5000;

    // Results of GetSearchRequestMacList.
    static constexpr int32_t kSearchRequestNone = 0;
    static constexpr int32_t kSearchRequestNoInterfaceMac = 0x50050000;
    static constexpr int32_t kSearchRequestFound = 0x50050001;
    static constexpr int32_t kSearchRequestLockFailed = 0x50050002;

    CWinPcapNIF();
    // Stops and joins the receive thread, closes both handles, frees the lists.
    ~CWinPcapNIF();
    CWinPcapNIF(const CWinPcapNIF &) = delete;
    CWinPcapNIF &operator=(const CWinPcapNIF &) = delete;

    // Opens the receive handle on the capture device (closing open handles
    // first). 0; 2 for an empty name; -1 when libpcap cannot open it, with
    // libpcap's error text in *errorText (when given) and in the log.
    int OpenDevice(const std::string &deviceName, std::string *errorText = nullptr);
    // Closes the receive handle, then the send handle. Returns 0.
    int CloseDevice();
    // How many receive handles have been opened on this transport.
    uint64_t OpenCount() const { return m_openCount.load(); }

    // Sends payload (the encoded PDU, length bytes) as one frame: kind 0 to the
    // search group, kind 8 to deviceMac (6 bytes) with EtherType 0xE813, every
    // other kind to the command group; the source is the chosen interface's MAC.
    // 0; 0x50000001 when the send handle cannot be opened, the library refuses
    // the frame or the payload exceeds kMaxSendPayload; -1 when no interface MAC
    // or capture device name is known; 2 for an absent payload or device MAC.
    int SendPacket(const uint8_t *payload, int length, int kind, const uint8_t *deviceMac);

    // Starts the receive thread once per object; later calls do nothing.
    void StartReceiveThread();
    // Asks the receive loop to end after its current step (at most one read time-out).
    void StopReceiveThread();
    bool IsReceiveThreadRunning() const;

    // expectedSource (6 bytes, optional): the device the request is addressed
    // to; a reply with this sequence from any other source is dropped.
    // replyKind and replySubtype (when not -1): the only message that answers
    // the request; a reply of another kind or subtype carrying the sequence
    // is dropped, and what it owns (an element array) is freed.
    void AddPendingRequest(int32_t sequence, const uint8_t *expectedSource = nullptr, int32_t replyKind = -1,
                           int32_t replySubtype = -1);
    void RemovePendingRequest(int32_t sequence);
    // Copies the first entry with the sequence: 0, or -1 when there is none.
    // A done extended-function reply hands its element array over to the
    // caller (who frees it); the entry keeps the rest of the reply.
    int GetPendingReply(StPendingRequest *entry, int32_t sequence);
    // Takes the reply of the first entry with the sequence once it is done:
    // 0 with the reply (and its element array) in *reply and the entry
    // removed; 1 while it is not done; -1 when there is no entry; 2 absent reply.
    int TakePendingReply(int32_t sequence, StKaldoMessage *reply);
    // Blocks until the entry with the sequence is done, it vanished,
    // WakePendingWaiters was called, or timeoutMs passed (monotonic clock).
    // A reply wakes only the waiters of its own entry.
    void WaitPendingReply(int32_t sequence, int timeoutMs);
    // The same, also ending at once when WakePendingWaiters was called since
    // PendingWakeCount() returned wakeCount: read the count before checking
    // the flags whose setters wake the waiters, and no wake falls between.
    void WaitPendingReply(int32_t sequence, int timeoutMs, uint64_t wakeCount);
    uint64_t PendingWakeCount() const { return m_wakeCount.load(); }
    // Blocks until WakePendingWaiters was called since PendingWakeCount()
    // returned wakeCount, or timeoutMs passed (monotonic clock): a pause that
    // a stop or abort ends at once.
    void WaitForWake(int timeoutMs, uint64_t wakeCount);
    // Wakes every WaitPendingReply and WaitForWake (used when a stop or abort
    // flag is set).
    void WakePendingWaiters();

    // Takes the reply to the search with this sequence, discarding replies to
    // other searches in front of it: 0x50030000 taken, 0x50030001 none, 2 absent out.
    int GetSearchReply(StKaldoMessage *message, int32_t sequence);
    // Source MACs of other managers' search requests since the last call.
    int GetSearchRequestMacList(QList<QByteArray> *macList);
    // Empties the three receive lists; only before the receive thread delivers anything.
    int ClearReceiveLists();

    // Bound of the search-reply and search-request lists; the oldest entries
    // go first, so a flood of frames cannot grow memory without end. The
    // search-reply list keeps each reply as its received PDU and is bounded
    // by those bytes as well; the search-request list keeps only the
    // senders' MACs, each once.
    static constexpr size_t kMaxReceiveListEntries = 10000;
    static constexpr size_t kMaxSearchReplyBytes = 4 * 1024 * 1024;
    // What the lists hold now (entries, and the bytes of the stored replies).
    size_t GetSearchReplyCount();
    size_t GetSearchReplyBytes();
    size_t GetSearchRequestCount();

    // Lists the capture devices: 0 with at least one entry, -1 none, 2 absent
    // list, 3 when libpcap cannot list devices.
    static int GetAdapterList(std::list<StAdapterInfo> *adapters);
    // Writes the search group address: 0, or 2 for an absent target.
    static int SetMulticastDestination(StMacAddress *target);

    // Where switch notifications and traps go; null drops them. Set by the owner.
    void SetEventQueueEntry(CEventQueueEntry *entry);

    // Counters of the receive handle since it was opened: 0, or -1 without one.
    int GetCaptureStats(unsigned *received, unsigned *dropped);
    // The same for the send handle, which is never read: its filter keeps
    // the kernel from queueing any frame for it, so received stays 0.
    int GetSendCaptureStats(unsigned *received, unsigned *dropped);

    // One step of the receive loop (read, filter, decode, dispatch).
    void ReceivePacket();
    // Filters, decodes and dispatches one captured frame (Ethernet header
    // included, capturedLength bytes). Anything that is not Kaldo traffic for
    // this PC, too short, or not decodable is dropped.
    void HandleFrame(const uint8_t *frame, size_t capturedLength);

private:
    void ReceiveThreadProc();
    int OpenReceiveHandle(const std::string &deviceName, std::string *errorText, bool logError);
    void WaitIdle();
    // Ends the receive thread's sleep on the capture descriptor: called after
    // anything that it must see at once (a stop, a closed or new handle).
    void WakeReceiver();
    // The receive thread's sleep: until the descriptor is readable, a wake
    // or kQuietWaitMs.
    void WaitReadable(int captureFd);
    bool TryReopen(bool logFailure);
    // payload and length: the PDU the message was decoded from.
    void Dispatch(std::unique_ptr<StKaldoMessage> &message, const uint8_t *payload, size_t length);
    // Hands the message to the pending entry with its sequence, which gives
    // its previous reply buffer back in exchange; false (message not taken)
    // when no entry answers to it.
    bool CompletePendingRequest(std::unique_ptr<StKaldoMessage> &message);
    void AddSearchReply(const StKaldoMessage &message, const uint8_t *payload, size_t length);
    void AddSearchRequest(const StKaldoMessage &message);
    static void ReleaseOwnedData(StKaldoMessage &message);

    // A request that waits for its reply, with the buffer the reply lands in
    // and the condition only its own waiters wait on. Slots are kept for
    // reuse, so that a request costs no allocation and no 16 KB clearing,
    // and live as long as the transport: a thread may still wake or read a
    // slot after letting go of the lock.
    struct StPendingSlot;
    using PendingSlotPtr = std::unique_ptr<StPendingSlot>;
    // All under m_mxPending.
    PendingSlotPtr NewPendingSlot();
    // The first entry with the sequence taken out of the table; a later
    // entry with the same sequence takes its place.
    PendingSlotPtr DetachPendingSlot(int32_t sequence);
    // Ends the slot's request (its waiters wake) and keeps it for reuse.
    void RetirePendingSlot(PendingSlotPtr slot);
    void ClearPendingLocked();
    StPendingSlot *FindPendingSlot(int32_t sequence) const;

    std::thread m_receiveThread;
    std::atomic<int> m_stop{0};
    // Set the stop flag through RequestStop, which also ends a WaitIdle.
    void RequestStop();
    std::mutex m_mxStopWait;
    std::condition_variable m_cvStop;
    CFdWake m_receiverWake; // given by WakeReceiver, taken by WaitReadable
    std::atomic<int> m_running{0};
    std::atomic<uint64_t> m_openCount{0};
    std::atomic<int> m_started{0};
    pcap *m_receiveHandle = nullptr;
    pcap *m_sendHandle = nullptr;
    // A search reply as it arrived: decoded again when it is taken, so that
    // an entry costs its PDU's bytes rather than a whole 16 KB message.
    struct StStoredSearchReply {
        int32_t sequence;
        std::vector<uint8_t> pdu;
    };
    std::deque<uint64_t> m_searchRequests;         // sender MACs, in order of arrival
    std::unordered_set<uint64_t> m_searchRequestSet; // the same, for the once-per-sender check
    std::list<StStoredSearchReply> m_searchReplies;
    size_t m_searchReplyBytes = 0;                   // under m_mxSearchReply
    // The first pending entry of each sequence (later ones with the same
    // sequence queue behind it), found by the sequence in one step.
    using PendingTable = std::unordered_map<int32_t, PendingSlotPtr>;
    PendingTable m_pending;
    std::vector<PendingSlotPtr> m_spareSlots;            // under m_mxPending
    std::vector<PendingTable::node_type> m_spareNodes;   // under m_mxPending
    static constexpr size_t kMaxSpareSlots = 64;       // spares beyond keep no reply buffer
    QMutex m_mxSearchRequest;
    std::mutex m_mxSearchReply;
    std::mutex m_mxPending;
    std::atomic<uint64_t> m_wakeCount{0}; // raised under m_mxPending by WakePendingWaiters
    std::condition_variable m_cvWake;     // with m_mxPending: the waiters of WaitForWake
    bool m_searchReplyOverflow = false;   // under m_mxSearchReply: one log line per run
    bool m_searchRequestOverflow = false; // under m_mxSearchRequest
    std::mutex m_mxSend;
    std::mutex m_mxPcapDevice;
    std::atomic<CEventQueueEntry *> m_eventQueueEntry{nullptr};
    bool m_reopenFailureLogged = false; // receive thread only
    uint8_t m_sendFrame[kFrameBufferSize];                 // under m_mxSend
    uint8_t m_receiveFrame[kHeaderSize + kMaxReceivePayload]; // receive thread only
};

#endif // WINPCAP_NIF_H
