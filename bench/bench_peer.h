#ifndef BENCH_PEER_H
#define BENCH_PEER_H

// A compiled switch for the benchmarks: it plays one agent on the far end of
// a private veth pair (CNetnsLink) through an AF_PACKET raw socket, fast
// enough that the program on the near end, not the peer, sets the pace.
//
// It answers parameter requests (every get with a value derived from what
// was asked, so that a benchmark can tell a reply matched to the wrong
// request) and takes bulk transfers whole: the start is acknowledged with
// the window and block size asked for, every window's last block and the
// final empty block are acknowledged, and the final block's status says
// whether size and CRC-32 match the start.
//
// CBenchRig puts the program's side next to it: the link, the main window's
// services naming the near interface, and a controller started on it. The
// thread that calls CBenchRig::Start() moves into the near namespace; use
// the rig from that thread.

#include "controller_rig.h"
#include "netns_link.h"
#include "search_reply.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CBenchPeer
{
public:
    CBenchPeer() = default;
    ~CBenchPeer();
    CBenchPeer(const CBenchPeer &) = delete;
    CBenchPeer &operator=(const CBenchPeer &) = delete;

    // Opens the raw socket on the link's far end and starts answering as the
    // agent with this MAC (6 bytes). False with *error set on failure.
    bool Start(CNetnsLink &link, const QByteArray &agentMac, QString *error);
    // More switches (6-byte MACs) whose parameter requests the peer answers
    // too, each reply in the name of the switch asked; set before Start().
    void SetMoreAgents(const std::vector<QByteArray> &macs);
    // Ends the thread (within one poll interval) and closes the socket.
    void Stop();

    // The value a get of (paramId, index1, index2) is answered with.
    static int64_t ParamValue(int32_t paramId, int32_t index1, int32_t index2);

    // What the last bulk transfer left behind.
    struct StBulkReport {
        bool started = false;
        bool ended = false;         // the final block came
        bool sizeOk = false;
        bool crcOk = false;
        long long blocks = 0;       // data blocks taken (duplicates included)
        long long acks = 0;         // acknowledgements sent
    };
    StBulkReport Bulk() const;

    // Impairs the link at the peer, for a kernel without netem: each request
    // read is lost or taken twice, each reply sent is lost, sent twice, or
    // held back and sent next to the following reply (before or after it,
    // by turns) or after kHoldMs; all percentages 0..100, drawn from a fixed
    // seed.
    void SetImpairment(int lossPercent, int duplicatePercent, int reorderPercent);
    struct StImpairmentCounts {
        long long lost = 0;
        long long duplicated = 0;
        long long reordered = 0;
    };
    StImpairmentCounts Impairments() const;
    static constexpr int kHoldMs = 100;

    // Frames of the protocol the peer has read, and bulk data blocks among them.
    long long Received() const { return m_received.load(); }
    long long BulkBlocks() const { return m_bulkBlocks.load(); }
    long long ParamReplies() const { return m_paramReplies.load(); }

    // Sends a notification of the agent (kind 0 or 1, subtype 20 to 26) with
    // these INTEGER body fields to the notification group address, as a
    // switch reports a port or supply change. False when it could not be sent.
    bool SendNotification(int32_t kind, int32_t subtype, const std::vector<int64_t> &fields);

    // Firmware restarts, for the bulk firmware update: every switch the
    // peer plays takes bulk transfers and answers "firmware-revision" with
    // oldRevision; after a transfer whose size and CRC match, that switch
    // answers nothing for restartMs and then reports newRevision. Set before
    // Start().
    void SetFirmwareRestart(int restartMs, const QByteArray &oldRevision, const QByteArray &newRevision);
    // Switches restarted so far, and when the last of them came back.
    int Restarts() const;
    std::chrono::steady_clock::time_point LastBack() const;

    // The largest image a bulk start may announce.
    static constexpr int kMaxBulkSize = 256 * 1024 * 1024;
    static constexpr int kPollMs = 50;

private:
    void Run();
    void Handle(const uint8_t *frame, size_t length);
    void Answer(const uint8_t *frame);
    void Emit(const uint8_t *frame, size_t length);
    void ReleaseHeld();
    bool Draw(int percent);
    void SendReply(const uint8_t *agent, const uint8_t *ethDestination, bool unicast, int32_t kind, int32_t sequence,
                   const uint8_t *pduDestination, int32_t subtype, const uint8_t *body, size_t bodyLength);

    int m_fd = -1;
    std::thread m_thread;
    std::atomic<int> m_stop{0};
    uint8_t m_agent[6] = {};
    std::vector<QByteArray> m_moreAgents;        // fixed while the thread runs
    uint8_t m_replyAgent[6] = {};                // the switch the message in hand was sent to
    std::unique_ptr<StKaldoMessage> m_message;    // receive thread only

    // Bulk transfer state: written by the receive thread, read under the lock.
    mutable std::mutex m_mxBulk;
    std::vector<uint8_t> m_image;
    std::vector<uint8_t> m_have;     // per block: 1 when taken
    int64_t m_imageSize = 0;
    int64_t m_lastEnd = 0;           // end offset of the highest block taken
    uint8_t m_crc[4] = {};           // as the start announced it
    uint32_t m_crcRegister = 0;      // over the blocks 0 .. m_crcBlocks - 1
    size_t m_crcBlocks = 0;
    int32_t m_window = 0;
    int32_t m_blockSize = 0;
    StBulkReport m_report;

    // Impairment: the percentages may change while the thread runs; the rest
    // belongs to the receive thread.
    std::atomic<int> m_lossPercent{0};
    std::atomic<int> m_duplicatePercent{0};
    std::atomic<int> m_reorderPercent{0};
    uint64_t m_random = 0x2545F4914F6CDD1Dull;
    std::vector<uint8_t> m_held;        // a reply held back, or empty
    bool m_heldGoesFirst = false;
    std::chrono::steady_clock::time_point m_heldSince;
    std::atomic<long long> m_lost{0};
    std::atomic<long long> m_duplicated{0};
    std::atomic<long long> m_reordered{0};

    // Firmware restarts: the settings are fixed while the thread runs; the
    // restart ends per switch are kept under the lock.
    bool IsPlayed(const uint8_t *mac) const;
    bool IsRestarting(const uint8_t *mac);
    bool m_firmwareMode = false;
    int m_restartMs = 0;
    QByteArray m_oldRevision;
    QByteArray m_newRevision;
    int32_t m_revisionId = -1;
    mutable std::mutex m_mxRestart;
    std::map<QByteArray, std::chrono::steady_clock::time_point> m_restartEnd;

    std::atomic<long long> m_received{0};
    std::atomic<long long> m_bulkBlocks{0};
    std::atomic<long long> m_paramReplies{0};
    std::atomic<int32_t> m_notifySequence{1};
};

// The program's side of a benchmark against CBenchPeer: the link and the
// peer as the far end of a CControllerRig.
class CBenchRig : public CControllerRig
{
public:
    CBenchRig() = default;
    ~CBenchRig() override;

    // Makes the link, enters its near namespace, starts the peer as the agent
    // and makes m_services (with m_store and the near interface) the
    // process's services.
    bool Start(const QByteArray &agentMac, QString *error);

    // Frames the kernel counted on one end's interface (rx_packets), or -1.
    long long RxPackets(CNetnsLink::ESide side) const;

    // Stops the controller, the peer, withdraws the services and removes the link.
    bool Stop(QString *error = nullptr);

    CNetnsLink m_link;
    CBenchPeer m_peer;
};

// The search reply that puts the peer's switch on the manager's list, with
// one neighbour in its third port slot.
inline std::unique_ptr<StNetworkSearchInfo> PeerSearchReply(const QByteArray &agent, const QByteArray &neighbour)
{
    std::unique_ptr<StNetworkSearchInfo> r(new StNetworkSearchInfo);
    std::memset(r.get(), 0, sizeof(*r));
    std::memcpy(r->agentMac, agent.constData(), 6);
    std::memcpy(r->neighbourMacs[2], neighbour.constData(), 6);
    r->neighbourCount = 3;
    return r;
}

#endif // BENCH_PEER_H
