/*
 * Plays a switch on the far end of a private link and sets up the program's side next to it. One
 * receive thread takes raw Ethernet frames through Run(), Handle() and Answer(); replies go back
 * through SendReply(), which builds the frame, and Emit(), which sends, drops, doubles or delays
 * it. Bulk transfer state and restart times each have a mutex, so that other threads can ask for
 * reports, and the counters are atomics. Settings such as further agents and firmware mode are
 * plain fields and must be in place before Start(). The rig builds link, peer and services in that
 * order and takes the controller, the peer and the link down in Stop().
 */
#include "bench_peer.h"

#include "kaldo_codec.h"
#include "param_table.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const uint8_t kReplyGroup[6] = {0x03, 0x5B, 0xC7, 0x00, 0xE8, 0x13};
const uint8_t kSearchGroup[6] = {0x03, 0x5B, 0xC7, 0x00, 0xE8, 0x12};  // kind 0 requests
const uint8_t kCommandGroup[6] = {0x03, 0x5B, 0xC7, 0x00, 0xE8, 0x14}; // other group requests
constexpr uint16_t kEtherTypeGroup = 0xE812;
constexpr uint16_t kEtherTypeUnicast = 0xE813;
// Two 6-byte MAC addresses and the 2-byte EtherType; the PDU starts right behind them.
constexpr size_t kHeader = 14;
// The shortest Ethernet frame without its checksum; SendReply() fills shorter replies up to it
// with zeros.
constexpr size_t kMinFrame = 60;
constexpr int kBatch = 256;           // frames read per wake-up, at most
constexpr int kSocketBuffer = 8 * 1024 * 1024;
constexpr int32_t kStatusOk = 0;
// Answers both a bulk start that is refused and a final block whose size or CRC does not match.
constexpr int32_t kStatusBadFile = 1;

// CRC-32 (IEEE 802.3, reflected), kept apart from the program's own.
struct CrcTable {
    uint32_t entry[256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};

// Continues a CRC-32 register (start 0xFFFFFFFF, invert at the end).
uint32_t Crc32Update(uint32_t c, const uint8_t *data, size_t length)
{
    // Built on the first call and shared by later ones. Since the register is passed in and out, a
    // file can be summed block by block.
    static const CrcTable table;
    for (size_t i = 0; i < length; ++i)
        c = table.entry[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return c;
}

// A body is written into a fixed buffer; a failed write shows in ok.
struct BodyWriter {
    // The encoders move cursor and lower remaining, so the bytes written are cursor minus the
    // buffer's start. After one failure ok stays false and later calls write nothing, so one test
    // of ok at the end covers the whole body.
    uint8_t *cursor;
    size_t remaining;
    bool ok = true;
    void Integer(int64_t v) { ok = ok && CKaldoCodec::ber_encode_integer(&cursor, &remaining, v) == 0; }
    void Octets(const uint8_t *d, size_t n) { ok = ok && CKaldoCodec::ber_encode_octet_string(&cursor, &remaining, d, n) == 0; }
    void Null() { ok = ok && CKaldoCodec::ber_encode_null(&cursor, &remaining) == 0; }
};

// Writes a BER length in its long form with two length bytes, even where one would do: 300 becomes
// 82 01 2C and 5 becomes 82 00 05. The fixed three bytes let SendReply() reserve the space before
// it knows the length. Holds up to 65535.
void PutLength16(uint8_t *at, size_t length)
{
    at[0] = 0x82;
    at[1] = static_cast<uint8_t>(length >> 8);
    at[2] = static_cast<uint8_t>(length & 0xFF);
}

} // namespace

// ---- Peer -------------------------------------------------------------------

CBenchPeer::~CBenchPeer()
{
    // The thread uses this object's fields, and destroying a std::thread that is still joinable
    // would end the process.
    Stop();
}

// A pure function of its arguments, so a benchmark can work out the expected reply without asking
// the peer. The casts through uint32_t keep a negative index from being sign-extended, and the
// final shift leaves a result below 2^62.
int64_t CBenchPeer::ParamValue(int32_t paramId, int32_t index1, int32_t index2)
{
    uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(paramId)) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(index1)) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(index2)) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<int64_t>(h >> 2); // positive, so it travels in at most 8 bytes
}

// Replaces the list and drops entries that are not 6 bytes long without a word; the 6-byte
// comparisons in IsPlayed() and Handle() rely on that. The list has no lock, so it must not change
// while the thread runs.
void CBenchPeer::SetMoreAgents(const std::vector<QByteArray> &macs)
{
    m_moreAgents.clear();
    for (const QByteArray &mac : macs) {
        if (mac.size() == 6)
            m_moreAgents.push_back(mac);
    }
}

// Turns firmware mode on for the rest of the object's life. A negative restart time counts as 0,
// and m_revisionId is -1 when the parameter table does not have the name.
void CBenchPeer::SetFirmwareRestart(int restartMs, const QByteArray &oldRevision, const QByteArray &newRevision)
{
    m_firmwareMode = true;
    m_restartMs = std::max(0, restartMs);
    m_oldRevision = oldRevision;
    m_newRevision = newRevision;
    const StParamTableEntry *entry = FindParamByName("firmware-revision");
    m_revisionId = entry ? entry->m_id : -1;
}

// Counts switches, not transfers: a second good transfer to the same switch overwrites its entry.
// A switch still in its silent time is counted already.
int CBenchPeer::Restarts() const
{
    std::lock_guard<std::mutex> lock(m_mxRestart);
    return static_cast<int>(m_restartEnd.size());
}

// The result may lie in the future while a switch is still silent, and is the clock's epoch when
// none has restarted.
std::chrono::steady_clock::time_point CBenchPeer::LastBack() const
{
    std::lock_guard<std::mutex> lock(m_mxRestart);
    std::chrono::steady_clock::time_point last{};
    for (const auto &entry : m_restartEnd)
        last = std::max(last, entry.second);
    return last;
}

bool CBenchPeer::IsPlayed(const uint8_t *mac) const
{
    return std::memcmp(mac, m_agent, 6) == 0
           || std::any_of(m_moreAgents.begin(), m_moreAgents.end(),
                          [mac](const QByteArray &more) { return std::memcmp(more.constData(), mac, 6) == 0; });
}

// The entry stays in the map after its time has passed, because Answer() takes its presence as the
// sign that the switch has the new revision.
bool CBenchPeer::IsRestarting(const uint8_t *mac)
{
    std::lock_guard<std::mutex> lock(m_mxRestart);
    const auto found = m_restartEnd.find(QByteArray(reinterpret_cast<const char *>(mac), 6));
    return found != m_restartEnd.end() && std::chrono::steady_clock::now() < found->second;
}

bool CBenchPeer::Start(CNetnsLink &link, const QByteArray &agentMac, QString *error)
{
    // Comes before any field is touched, so a second Start() never changes the state under a
    // running thread.
    Stop();
    if (agentMac.size() != 6) {
        *error = QStringLiteral("the agent MAC must have 6 bytes");
        return false;
    }
    std::memcpy(m_agent, agentMac.constData(), 6);
    std::memcpy(m_replyAgent, m_agent, 6);
    m_fd = link.OpenRawSocket(CNetnsLink::eFar);
    if (m_fd < 0) {
        *error = QStringLiteral("no raw socket on the far end");
        return false;
    }
    // A window of bulk blocks arrives in one burst; the default buffer holds fewer.
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &kSocketBuffer, sizeof(kSocketBuffer)) != 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof(kSocketBuffer));
#ifdef PACKET_IGNORE_OUTGOING
    // Keeps the kernel from handing the peer its own frames. Run() also tests the packet type,
    // which covers systems without this option.
    const int one = 1;
    ::setsockopt(m_fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof(one));
#endif
    m_message.reset(new StKaldoMessage);
    // A reply held back in an earlier run must not go out in this one.
    m_held.clear();
    m_lost.store(0);
    m_duplicated.store(0);
    m_reordered.store(0);
    m_received.store(0);
    m_bulkBlocks.store(0);
    m_paramReplies.store(0);
    // Stop() above has set the flag; it has to be cleared before the thread exists, or Run() would
    // return at once.
    m_stop.store(0);
    m_thread = std::thread(&CBenchPeer::Run, this);
    return true;
}

// The thread is joined before the socket is closed, since it may still be polling that descriptor.
// May be called repeatedly or without a Start(), but not from the receive thread, which cannot
// join itself.
void CBenchPeer::Stop()
{
    m_stop.store(1);
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CBenchPeer::StBulkReport CBenchPeer::Bulk() const
{
    std::lock_guard<std::mutex> lock(m_mxBulk);
    return m_report;
}

void CBenchPeer::Run()
{
    std::vector<uint8_t> buffer(4096);
    while (!m_stop.load()) {
        pollfd waitFd;
        waitFd.fd = m_fd;
        waitFd.events = POLLIN;
        waitFd.revents = 0;
        // A reply held back goes out at the latest kHoldMs later.
        const int pollMs = m_held.empty() ? kPollMs : 5;
        // With a reply held back the wait is 5 ms instead of kPollMs, so on a quiet link that
        // reply leaves about 100 to 105 ms after it was held. The check below comes before the
        // test of ready for the same reason: a timeout must release it too.
        const int ready = ::poll(&waitFd, 1, pollMs);
        if (!m_held.empty() && std::chrono::steady_clock::now() - m_heldSince >= std::chrono::milliseconds(kHoldMs))
            ReleaseHeld();
        if (ready <= 0)
            continue;
        // The limit brings the loop back to the stop flag and the held reply even when frames
        // never stop coming.
        for (int i = 0; i < kBatch; ++i) {
            sockaddr_ll from;
            socklen_t fromLength = sizeof(from);
            const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr *>(&from), &fromLength);
            // Usually the queue is simply empty, as MSG_DONTWAIT returns instead of waiting; other
            // errors also end the batch and lead back to poll().
            if (n < 0)
                break;
            if (from.sll_pkttype == PACKET_OUTGOING)
                continue;
            Handle(buffer.data(), static_cast<size_t>(n));
        }
    }
}

// Filters in three steps: EtherType and Ethernet address, then decoding, then the destination
// inside the PDU. What passes is counted, may be dropped by a restart or the loss setting, and
// goes to Answer() once or twice.
void CBenchPeer::Handle(const uint8_t *frame, size_t length)
{
    // Makes the EtherType bytes readable and leaves at least one byte to decode.
    if (length <= kHeader)
        return;
    const uint16_t etherType = static_cast<uint16_t>((frame[12] << 8) | frame[13]);
    if (etherType == kEtherTypeGroup) {
        if (std::memcmp(frame, kSearchGroup, 6) != 0 && std::memcmp(frame, kCommandGroup, 6) != 0)
            return;
    } else if (etherType == kEtherTypeUnicast) {
        if (std::memcmp(frame, m_agent, 6) != 0 && !(m_firmwareMode && IsPlayed(frame)))
            return;
    } else {
        return;
    }
    StKaldoMessage &m = *m_message;
    if (CKaldoCodec::pdu_decode(&m, frame + kHeader, length - kHeader) != 0)
        return;
    // Group requests for different switches share one Ethernet address, so the PDU's destination
    // decides who is asked.
    if (std::memcmp(m.destination, m_agent, 6) != 0) {
        // Another switch the peer plays: parameter requests only.
        const bool more = ((m.kind == 0 && m.subtype == 8) || (m_firmwareMode && m.kind == 8))
                          && std::any_of(m_moreAgents.begin(), m_moreAgents.end(), [&m](const QByteArray &mac) {
                                 return std::memcmp(mac.constData(), m.destination, 6) == 0;
                             });
        if (!more)
            return;
    }
    // Set before the restart check and Answer(), which both use it as the switch in question.
    std::memcpy(m_replyAgent, m.destination, 6);
    // Counted before the loss draw, so requests the impairment drops, and those a restarting
    // switch ignores, are included.
    m_received.fetch_add(1);
    if (m_firmwareMode && IsRestarting(m_replyAgent))
        return;
    if (Draw(m_lossPercent.load())) {
        m_lost.fetch_add(1);
        return;
    }
    Answer(frame);
    // The request is processed again in full, not just answered again: a duplicated bulk block
    // raises the block count twice.
    if (Draw(m_duplicatePercent.load())) {
        m_duplicated.fetch_add(1);
        Answer(frame);
    }
}

// Parameter requests (kind 0, subtype 8) get subtype 9 back; for kind 8, a start of subtype 0 gets
// 1 and data of subtype 2 gets 3. Other messages get no answer. Each reply repeats the request's
// sequence and goes to its source, so the sender can match it.
void CBenchPeer::Answer(const uint8_t *frame)
{
    const StKaldoMessage &m = *m_message;
    uint8_t body[64];
    BodyWriter w{body, sizeof(body)};
    if (m.kind == 0 && m.subtype == 8) {
        // For indexKind 2 the first index counts as 0 whatever indexValue1 holds, so the value to
        // expect is ParamValue(id, 0, indexValue2). Operations other than a get are acknowledged
        // with a NULL value and change nothing here.
        const StParamRequest &r = m.body.paramRequest;
        w.Integer(kStatusOk);
        w.Integer(0);
        if (m_firmwareMode && r.operation == CWinPcapController::kOpGet && r.paramId == m_revisionId) {
            std::lock_guard<std::mutex> lock(m_mxRestart);
            // Handle() has already dropped requests that came during the silent time, so an entry
            // here means the restart is over.
            const bool updated = m_restartEnd.count(QByteArray(reinterpret_cast<const char *>(m_replyAgent), 6)) != 0;
            const QByteArray &revision = updated ? m_newRevision : m_oldRevision;
            w.Octets(reinterpret_cast<const uint8_t *>(revision.constData()), static_cast<size_t>(revision.size()));
        } else if (r.operation == CWinPcapController::kOpGet)
            w.Integer(ParamValue(r.paramId, r.indexKind == 2 ? 0 : r.indexValue1, r.indexValue2));
        else
            w.Null();
        if (w.ok) {
            SendReply(m_replyAgent, kReplyGroup, false, 0, m.sequence, m.source, 9, body,
                      static_cast<size_t>(w.cursor - body));
            m_paramReplies.fetch_add(1);
        }
        return;
    }
    if (m.kind != 8)
        return;

    const uint8_t *manager = frame + 6; // bulk replies go back to the sender's own address
    if (m.subtype == 0) {
        const StBulkTransferStart &s = m.body.bulkStart;
        // The later arithmetic depends on these limits: block numbers are taken modulo the window
        // and the size is divided by the block size, so neither may be 0, and the 4 octets are
        // copied as the CRC.
        const bool good = s.c > 0 && s.c <= kMaxBulkSize && s.e >= 1 && s.f >= 1
                          && s.f <= static_cast<int32_t>(KALDO_BULK_DATA_SIZE) && s.valueKind == KALDO_VALUE_OCTETS
                          && s.octetLength == 4;
        {
            std::lock_guard<std::mutex> lock(m_mxBulk);
            // A new start discards the previous transfer's report, even when the start itself is
            // refused.
            m_report = StBulkReport();
            m_report.started = good;
            if (good) {
                m_imageSize = s.c;
                m_window = s.e;
                m_blockSize = s.f;
                m_lastEnd = 0;
                m_crcRegister = 0xFFFFFFFFu;
                m_crcBlocks = 0;
                std::memcpy(m_crc, s.value.octets, 4);
                m_image.assign(static_cast<size_t>(s.c), 0);
                // Rounds up so that a short last block has its own slot: 2500 bytes in blocks of
                // 1000 give (2500 + 999) / 1000 = 3.
                m_have.assign(static_cast<size_t>((s.c + s.f - 1) / s.f), 0);
            } else {
                m_image.clear();
                m_have.clear();
                m_imageSize = 0;
            }
        }
        // A refused start is answered too, with the bad status and the same window and block size
        // as asked for.
        w.Integer(good ? kStatusOk : kStatusBadFile);
        w.Integer(0);
        w.Null();
        w.Integer(s.e);
        w.Integer(s.f);
        if (w.ok)
            SendReply(m_replyAgent, manager, true, 8, m.sequence, m.source, 1, body,
                      static_cast<size_t>(w.cursor - body));
        return;
    }
    if (m.subtype != 2)
        return;

    const StBulkTransferData &d = m.body.bulkData;
    bool acknowledge = false;
    int32_t status = kStatusOk;
    {
        std::lock_guard<std::mutex> lock(m_mxBulk);
        // Data without an accepted start is ignored and not acknowledged.
        if (!m_report.started)
            return;
        if (d.b > 0) {
            m_bulkBlocks.fetch_add(1);
            // Blocks are numbered from 1, which leaves 0 and below for the final block. Numbers
            // past the end of the image fail the next test and are not stored.
            const size_t index = static_cast<size_t>(d.b) - 1;
            if (index < m_have.size()) {
                const int64_t offset = static_cast<int64_t>(index) * m_blockSize;
                // The last block may be shorter: with 2500 bytes in blocks of 1000, index 2 starts
                // at 2000 and must bring exactly 500.
                const int64_t expected = std::min<int64_t>(m_blockSize, m_imageSize - offset);
                // A block of the wrong length is not taken: the file will be short.
                if (d.dataLength == expected) {
                    std::memcpy(m_image.data() + offset, d.data, static_cast<size_t>(expected));
                    m_have[index] = 1;
                    m_lastEnd = std::max(m_lastEnd, offset + expected);
                    ++m_report.blocks;
                    // The checksum follows the blocks as they come in order,
                    // so that the final block is not kept waiting for it.
                    while (m_crcBlocks < m_have.size() && m_have[m_crcBlocks]) {
                        // If blocks 1, 3, 2 arrive, the register covers one block after the first
                        // two arrivals and all three after the last, because the loop then also
                        // picks up the waiting block 3.
                        const int64_t at = static_cast<int64_t>(m_crcBlocks) * m_blockSize;
                        const size_t n = static_cast<size_t>(std::min<int64_t>(m_blockSize, m_imageSize - at));
                        m_crcRegister = Crc32Update(m_crcRegister, m_image.data() + at, n);
                        ++m_crcBlocks;
                    }
                }
            }
            // Depends on the number alone: with a window of 4, blocks 4, 8 and 12 are acknowledged
            // even if others are missing. A gap shows in the final status.
            acknowledge = d.b % m_window == 0;
        } else {
            m_report.ended = true;
            // The highest end offset alone would miss a gap in the middle, so each block's mark is
            // checked as well.
            m_report.sizeOk = m_lastEnd == m_imageSize
                              && std::all_of(m_have.begin(), m_have.end(), [](uint8_t h) { return h != 0; });
            const uint32_t crc = m_crcBlocks == m_have.size() ? ~m_crcRegister : 0;
            // The CRC is compared with its highest byte first: 0xCBF43926 becomes CB F4 39 26.
            const uint8_t bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                      static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
            m_report.crcOk = m_report.sizeOk && std::memcmp(bytes, m_crc, 4) == 0;
            status = m_report.crcOk ? kStatusOk : kStatusBadFile;
            acknowledge = true;
            if (m_firmwareMode && m_report.crcOk) {
                // Taken while m_mxBulk is held. The other users of m_mxRestart hold no second
                // lock, and this order has to stay the same everywhere to rule out a deadlock.
                std::lock_guard<std::mutex> restartLock(m_mxRestart);
                m_restartEnd[QByteArray(reinterpret_cast<const char *>(m_replyAgent), 6)] =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(m_restartMs);
            }
        }
        // Counts the decision to acknowledge; Emit() may still lose the frame.
        if (acknowledge)
            ++m_report.acks;
    }
    if (!acknowledge)
        return;
    // Sent after the lock is released, so Bulk() does not wait for the socket. The final block is
    // still acknowledged in firmware mode, as the silence is enforced in Handle(), before this
    // point.
    w.Integer(status);
    w.Integer(0);
    w.Octets(nullptr, 0);
    if (w.ok)
        SendReply(m_replyAgent, manager, true, 8, m.sequence, m.source, 3, body, static_cast<size_t>(w.cursor - body));
}

void CBenchPeer::SendReply(const uint8_t *agent, const uint8_t *ethDestination, bool unicast, int32_t kind,
                           int32_t sequence, const uint8_t *pduDestination, int32_t subtype, const uint8_t *body,
                           size_t bodyLength)
{
    uint8_t frame[256];
    // The zeros also serve as padding for replies shorter than kMinFrame.
    std::memset(frame, 0, sizeof(frame));
    std::memcpy(frame, ethDestination, 6);
    std::memcpy(frame + 6, agent, 6); // the switch's own address, as its replies carry it
    const uint16_t etherType = unicast ? kEtherTypeUnicast : kEtherTypeGroup;
    frame[12] = static_cast<uint8_t>(etherType >> 8);
    frame[13] = static_cast<uint8_t>(etherType & 0xFF);

    // SEQUENCE { kind, sequence, source, destination, [APPLICATION subtype] { body } }
    uint8_t *pdu = frame + kHeader;
    // Skips 4 bytes for the outer tag and length, which are filled in last, once the end is known.
    BodyWriter w{pdu + 4, sizeof(frame) - kHeader - 4};
    w.Integer(kind);
    w.Integer(sequence);
    w.Octets(agent, 6);
    w.Octets(pduDestination, 6);
    // The body needs 4 more bytes for its own tag and length. A reply that does not fit is dropped
    // without a sign to the caller.
    if (!w.ok || w.remaining < 4 + bodyLength)
        return;
    uint8_t *bodyHeader = w.cursor;
    // 0x60 marks a constructed application tag and the low five bits carry the number, so subtype
    // 9 gives 0x69. This one-byte form holds for subtypes up to 30.
    bodyHeader[0] = static_cast<uint8_t>(0x60 + subtype);
    PutLength16(bodyHeader + 1, bodyLength);
    std::memcpy(bodyHeader + 4, body, bodyLength);
    uint8_t *end = bodyHeader + 4 + bodyLength;
    pdu[0] = 0x30;
    PutLength16(pdu + 1, static_cast<size_t>(end - (pdu + 4)));
    const size_t total = std::max(kMinFrame, static_cast<size_t>(end - frame));
    Emit(frame, total);
}

// Fields that do not fit the 64-byte body give false. True means the notification was passed to
// SendReply(); the impairment settings apply to it as to a reply.
bool CBenchPeer::SendNotification(int32_t kind, int32_t subtype, const std::vector<int64_t> &fields)
{
    static const uint8_t kNotifyGroup[6] = {0x03, 0x5b, 0xc7, 0x00, 0xe8, 0x15};
    static const uint8_t kNobody[6] = {0, 0, 0, 0, 0, 0};
    if (m_fd < 0)
        return false;
    uint8_t body[64];
    BodyWriter w{body, sizeof(body)};
    for (int64_t field : fields)
        w.Integer(field);
    if (!w.ok)
        return false;
    SendReply(m_agent, kNotifyGroup, false, kind, m_notifySequence.fetch_add(1), kNobody, subtype, body,
              static_cast<size_t>(w.cursor - body));
    return true;
}

bool CBenchPeer::Draw(int percent)
{
    // Returns before the generator moves, so an impairment that is off does not shift the draws of
    // the others.
    if (percent <= 0)
        return false;
    // xorshift64*: cheap, and the same sequence of draws in every run.
    m_random ^= m_random >> 12;
    m_random ^= m_random << 25;
    m_random ^= m_random >> 27;
    // The shift leaves 31 bits, so the int is not negative, and the remainder is 0 to 99: 25
    // percent is true for 0 to 24, and 100 percent for all.
    return static_cast<int>(((m_random * 0x2545F4914F6CDD1Dull) >> 33) % 100) < percent;
}

void CBenchPeer::Emit(const uint8_t *frame, size_t length)
{
    // A full socket buffer loses the frame, as a busy switch would; the requester times out.
    if (Draw(m_lossPercent.load())) {
        m_lost.fetch_add(1);
        return;
    }
    // At most one reply is held at a time, so while one waits the next is sent without a draw for
    // holding.
    if (m_held.empty() && Draw(m_reorderPercent.load())) {
        m_held.assign(frame, frame + length);
        // The first held reply goes out before its successor, the second after it, and so on by
        // turns.
        m_heldGoesFirst = (m_reordered.fetch_add(1) % 2) == 0;
        m_heldSince = std::chrono::steady_clock::now();
        return;
    }
    if (!m_held.empty() && m_heldGoesFirst)
        ReleaseHeld();
    (void)::send(m_fd, frame, length, MSG_DONTWAIT);
    if (Draw(m_duplicatePercent.load())) {
        m_duplicated.fetch_add(1);
        (void)::send(m_fd, frame, length, MSG_DONTWAIT);
    }
    // Sends a held reply that goes second. One that went first has already been cleared by
    // ReleaseHeld(), so it is not sent twice.
    if (!m_held.empty())
        ReleaseHeld();
}

void CBenchPeer::ReleaseHeld()
{
    (void)::send(m_fd, m_held.data(), m_held.size(), MSG_DONTWAIT);
    // An empty m_held is the sign that nothing waits; callers test for that before they call.
    m_held.clear();
}

// Values outside the range are clamped, 150 to 100 for example. The three are stored one by one,
// so a running thread may briefly see old and new settings together.
void CBenchPeer::SetImpairment(int lossPercent, int duplicatePercent, int reorderPercent)
{
    m_lossPercent.store(std::max(0, std::min(100, lossPercent)));
    m_duplicatePercent.store(std::max(0, std::min(100, duplicatePercent)));
    m_reorderPercent.store(std::max(0, std::min(100, reorderPercent)));
}

CBenchPeer::StImpairmentCounts CBenchPeer::Impairments() const
{
    StImpairmentCounts counts;
    // Requests and replies lost are added up in one number; the same goes for duplicates.
    counts.lost = m_lost.load();
    counts.duplicated = m_duplicated.load();
    counts.reordered = m_reordered.load();
    return counts;
}

// ---- Rig --------------------------------------------------------------------

CBenchRig::~CBenchRig()
{
    // Needed here because C++ destroys m_peer and m_link before the base class destructor runs,
    // while the controller still works over them.
    Stop(nullptr);
}

bool CBenchRig::Start(const QByteArray &agentMac, QString *error)
{
    if (!CNetnsLink::HasPrivileges()) {
        SetError(error, QStringLiteral("needs root (network namespaces and raw capture)"));
        return false;
    }
    if (!m_link.Create(1800)) {
        SetError(error, QStringLiteral("link: ") + m_link.ErrorText());
        return false;
    }
    if (!m_link.Enter(CNetnsLink::eNear)) {
        SetError(error, QStringLiteral("entering the near namespace: ") + m_link.ErrorText());
        Stop(nullptr);
        return false;
    }
    // The peer writes through its error pointer without testing it, so it gets a string of its
    // own.
    QString peerError;
    if (!m_peer.Start(m_link, agentMac, &peerError)) {
        SetError(error, QStringLiteral("peer: ") + peerError);
        Stop(nullptr);
        return false;
    }
    // Comes last because the interface name and MAC exist only once the link has been made.
    InstallServices(m_link.Interface(CNetnsLink::eNear), m_link.Mac(CNetnsLink::eNear));
    return true;
}

// Reads the counter through a child process started with ip, so the calling thread stays in its
// namespace. Blocks for up to 5 seconds, plus one more if the child has to be killed.
long long CBenchRig::RxPackets(CNetnsLink::ESide side) const
{
    QProcess cat;
    cat.start(QStringLiteral("ip"),
              m_link.ExecArguments(side, QStringLiteral("cat"),
                                   {QStringLiteral("/sys/class/net/%1/statistics/rx_packets")
                                        .arg(m_link.Interface(side))}));
    if (!cat.waitForFinished(5000) || cat.exitCode() != 0) {
        if (cat.state() != QProcess::NotRunning) {
            cat.kill();
            cat.waitForFinished(1000);
        }
        return -1;
    }
    bool ok = false;
    const long long n = cat.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

bool CBenchRig::Stop(QString *error)
{
    // The controller ends first, while the peer can still answer it. The peer and the link are
    // taken down even if this fails, and the result reports this step alone.
    const bool ended = StopControllerAndServices(error);
    m_peer.Stop();
    m_link.Destroy();
    return ended;
}
