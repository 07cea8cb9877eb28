#include "winpcap_nif.h"

#include "main_window_services.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <QMutexLocker>
#include <QString>

#include <pcap/pcap.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>

const uint8_t CWinPcapNIF::kSearchGroup[KALDO_MAC_SIZE] = {0x03, 0x5B, 0xC7, 0x00, 0xE8, 0x12};
const uint8_t CWinPcapNIF::kGroup13[KALDO_MAC_SIZE] = {0x03, 0x5B, 0xC7, 0x00, 0xE8, 0x13};
const uint8_t CWinPcapNIF::kCommandGroup[KALDO_MAC_SIZE] = {0x03, 0x5B, 0xC7, 0x00, 0xE8, 0x14};
const uint8_t CWinPcapNIF::kGroup15[KALDO_MAC_SIZE] = {0x03, 0x5B, 0xC7, 0x00, 0xE8, 0x15};

namespace {

// Transport state shared by every CWinPcapNIF of the process.
std::atomic<uint64_t> g_ownMac{0};             // source MAC of the last frame sent; 0: none yet
std::atomic<int> g_reopenFailed{0};            // an automatic re-open of the receive handle failed
std::atomic<int64_t> g_errorStartTick{-1};     // start of the current receive error run (ms), -1: none
std::atomic<int32_t> g_expectedFragmentCount{0}; // from the last bulk-transfer start reply
std::atomic<int32_t> g_fragmentCounter{0};     // bulk data replies since the last completed one

// Only the protocol's EtherTypes leave the kernel; the acceptance rules below still apply.
const char kCaptureFilter[] = "ether proto 0xe812 or ether proto 0xe813";

int64_t MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t MacToWord(const uint8_t *mac)
{
    uint64_t word = 0;
    for (size_t i = 0; i < KALDO_MAC_SIZE; ++i)
        word = (word << 8) | mac[i];
    return word;
}

bool SameMac(const uint8_t *a, const uint8_t *b)
{
    return std::memcmp(a, b, KALDO_MAC_SIZE) == 0;
}

QString CaptureDeviceQName()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetDeviceNameNetworkIF() : QString();
}

std::string CaptureDeviceName()
{
    return CaptureDeviceQName().toStdString();
}

bool InterfaceMac(uint8_t *mac)
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    return services && services->GetMacAddressNetworkIF(mac) == 0;
}

// The capture filter, without the frames the PC sends itself when its MAC
// is known: those come back to the capture as copies that would wake the
// receive loop for nothing, once per request or bulk block sent.
std::string ReceiveFilter()
{
    std::string filter = kCaptureFilter;
    uint8_t mac[KALDO_MAC_SIZE] = {};
    if (!InterfaceMac(mac) || std::all_of(mac, mac + KALDO_MAC_SIZE, [](uint8_t b) { return b == 0; }))
        return filter;
    char own[3 * KALDO_MAC_SIZE];
    std::snprintf(own, sizeof(own), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return "(" + filter + ") and not ether src " + own;
}

QString ErrorText(pcap_t *handle, int status)
{
    const char *text = handle ? pcap_geterr(handle) : nullptr;
    if (text && *text)
        return QString::fromLocal8Bit(text);
    return QString::fromLocal8Bit(pcap_statustostr(status));
}

} // namespace

CWinPcapNIF::CWinPcapNIF()
{
    std::memset(m_sendFrame, 0, sizeof(m_sendFrame));
    std::memset(m_receiveFrame, 0, sizeof(m_receiveFrame));
    g_errorStartTick.store(-1);
    g_reopenFailed.store(0);
}

CWinPcapNIF::~CWinPcapNIF()
{
    // The owner sets the stop flag first; setting it again keeps a forgotten
    // stop from blocking the join for ever.
    RequestStop();
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    CloseDevice();
    {
        std::lock_guard<std::mutex> lock(m_mxPending);
        ClearPendingLocked();
    }
}

void CWinPcapNIF::ReleaseOwnedData(StKaldoMessage &message)
{
    if (message.kind == 3 && message.subtype == 1 && message.body.extFuncReply.elements) {
        std::free(message.body.extFuncReply.elements);
        message.body.extFuncReply.elements = nullptr;
        message.body.extFuncReply.elementCount = 0;
    }
}

// ---- Handles ---------------------------------------------------------------

int CWinPcapNIF::OpenDevice(const std::string &deviceName, std::string *errorText)
{
    return OpenReceiveHandle(deviceName, errorText, true);
}

int CWinPcapNIF::OpenReceiveHandle(const std::string &deviceName, std::string *errorText, bool logError)
{
    if (errorText)
        errorText->clear();
    if (deviceName.empty())
        return TZN_RET_INVALID_ARGUMENT;
    bool open;
    {
        std::lock_guard<std::mutex> lock(m_mxPcapDevice);
        open = m_receiveHandle != nullptr;
    }
    if (open)
        CloseDevice();

    QString reason;
    bool opened = false;
    {
        std::lock_guard<std::mutex> lock(m_mxPcapDevice);
        char errbuf[PCAP_ERRBUF_SIZE];
        errbuf[0] = '\0';
        pcap_t *handle = pcap_create(deviceName.c_str(), errbuf);
        if (!handle) {
            reason = QString::fromLocal8Bit(errbuf);
        } else {
            // Only the first 1600 payload bytes are ever read. Capturing no
            // more keeps the ring's slots small: with the frame size taken
            // from 65536 bytes an 8 MB ring holds barely a hundred frames.
            pcap_set_snaplen(handle, kReceiveSnapLength);
            pcap_set_promisc(handle, 1);
            pcap_set_timeout(handle, kReadTimeoutMs);
            // Frames are handed over as they arrive: a reply does not wait
            // for a capture block to fill or time out.
            pcap_set_immediate_mode(handle, 1);
            // Room for a burst of search replies while the thread is busy.
            pcap_set_buffer_size(handle, kCaptureBufferBytes);
            const int status = pcap_activate(handle);
            if (status < 0) {
                reason = ErrorText(handle, status);
                pcap_close(handle);
                handle = nullptr;
            } else {
                if (status > 0)
                    OutputDebugLog(QStringLiteral("CWinPcapNIF::OpenDevice:L%1: %2 (%3)")
                                       .arg(__LINE__)
                                       .arg(ErrorText(handle, status), QString::fromStdString(deviceName)));
                // Reads never block: on Linux the read time-out only runs once a
                // frame has arrived, so a blocking read on a quiet link would
                // never return to see the stop flag or let the handle be closed.
                // The receive loop waits on the descriptor itself instead,
                // bounded by the read time-out.
                if (pcap_setnonblock(handle, 1, errbuf) != 0) {
                    reason = QString::fromLocal8Bit(errbuf);
                    pcap_close(handle);
                    handle = nullptr;
                }
            }
            if (handle) {
                bpf_program program;
                const std::string filter = ReceiveFilter();
                if (pcap_compile(handle, &program, filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0
                    && pcap_compile(handle, &program, kCaptureFilter, 1, PCAP_NETMASK_UNKNOWN) != 0) {
                    TZN_LOG_ERR(QStringLiteral("pcap_compile ") + ErrorText(handle, PCAP_ERROR), PCAP_ERROR);
                } else {
                    if (pcap_setfilter(handle, &program) != 0)
                        TZN_LOG_ERR(QStringLiteral("pcap_setfilter ") + ErrorText(handle, PCAP_ERROR), PCAP_ERROR);
                    pcap_freecode(&program);
                }
                if (m_receiveHandle) // another thread opened one meanwhile
                    pcap_close(m_receiveHandle);
                m_receiveHandle = handle;
                m_openCount.fetch_add(1);
                opened = true;
            }
        }
    }
    if (opened)
        WakeReceiver();
    if (!opened) {
        if (reason.isEmpty())
            reason = QStringLiteral("unknown error");
        if (errorText)
            *errorText = reason.toStdString();
        if (logError)
            OutputDebugLog(QStringLiteral(" >>>> device open err. reason : ") + reason + QStringLiteral(" >>>> "));
        return -1;
    }
    return 0;
}

int CWinPcapNIF::CloseDevice()
{
    {
        std::lock_guard<std::mutex> lock(m_mxPcapDevice);
        if (m_receiveHandle) {
            pcap_stat stats;
            if (pcap_stats(m_receiveHandle, &stats) == 0)
                OutputDebugLog(QStringLiteral("CWinPcapNIF::CloseDevice:L%1: received:%2 dropped:%3 ifdropped:%4")
                                   .arg(__LINE__)
                                   .arg(stats.ps_recv)
                                   .arg(stats.ps_drop)
                                   .arg(stats.ps_ifdrop));
            pcap_close(m_receiveHandle);
            m_receiveHandle = nullptr;
        }
    }
    // The receive thread may sleep on the closed handle's descriptor.
    WakeReceiver();
    {
        std::lock_guard<std::mutex> lock(m_mxSend);
        if (m_sendHandle) {
            pcap_close(m_sendHandle);
            m_sendHandle = nullptr;
        }
    }
    return 0;
}

namespace {

// The kernel's counts of one capture handle; false when it has none.
bool ReadCaptureStats(pcap_t *handle, unsigned *received, unsigned *dropped)
{
    pcap_stat stats;
    if (!handle || pcap_stats(handle, &stats) != 0)
        return false;
    if (received)
        *received = stats.ps_recv;
    if (dropped)
        *dropped = stats.ps_drop;
    return true;
}

} // namespace

int CWinPcapNIF::GetCaptureStats(unsigned *received, unsigned *dropped)
{
    std::lock_guard<std::mutex> lock(m_mxPcapDevice);
    unsigned seen = 0;
    unsigned lost = 0;
    if (!ReadCaptureStats(m_receiveHandle, &seen, &lost))
        return -1;
    if (received)
        *received = seen;
    if (dropped)
        *dropped = lost;
    if (lost != 0)
        OutputDebugLog(QStringLiteral("CWinPcapNIF::GetCaptureStats:L%1: received:%2 dropped:%3")
                           .arg(__LINE__)
                           .arg(seen)
                           .arg(lost));
    return 0;
}

int CWinPcapNIF::GetSendCaptureStats(unsigned *received, unsigned *dropped)
{
    std::lock_guard<std::mutex> lock(m_mxSend);
    return ReadCaptureStats(m_sendHandle, received, dropped) ? 0 : -1;
}

// ---- Sending ---------------------------------------------------------------

int CWinPcapNIF::SendPacket(const uint8_t *payload, int length, int kind, const uint8_t *deviceMac)
{
    if (!payload || length < 0 || (kind == 8 && !deviceMac))
        return TZN_RET_INVALID_ARGUMENT;
    if (length > kMaxSendPayload) {
        TZN_LOG_ERR(QStringLiteral("SendPacket payload of %1 bytes").arg(length), TZN_RET_TRANSFER_SEND);
        return TZN_RET_TRANSFER_SEND;
    }

    std::lock_guard<std::mutex> lock(m_mxSend);
    const uint8_t *destination = kCommandGroup;
    uint16_t etherType = kEtherTypeGroup;
    if (kind == 0) {
        destination = kSearchGroup;
    } else if (kind == 8) {
        destination = deviceMac;
        etherType = kEtherTypeUnicast;
    }

    uint8_t source[KALDO_MAC_SIZE];
    if (!InterfaceMac(source))
        return TZN_RET_ABORTED;
    std::memcpy(m_sendFrame, destination, KALDO_MAC_SIZE);
    std::memcpy(m_sendFrame + 6, source, KALDO_MAC_SIZE);
    m_sendFrame[12] = static_cast<uint8_t>(etherType >> 8);
    m_sendFrame[13] = static_cast<uint8_t>(etherType & 0xFF);
    if (length > 0)
        std::memcpy(m_sendFrame + kHeaderSize, payload, static_cast<size_t>(length));
    g_ownMac.store(MacToWord(source));

    // Converted only when the handle is opened: this runs for every frame sent.
    const QString deviceName = CaptureDeviceQName();
    if (deviceName.isEmpty())
        return TZN_RET_ABORTED;

    if (!m_sendHandle) {
        char errbuf[PCAP_ERRBUF_SIZE];
        errbuf[0] = '\0';
        m_sendHandle = pcap_open_live(deviceName.toStdString().c_str(), kSnapLength, 1, kReadTimeoutMs, errbuf);
        if (!m_sendHandle) {
            TZN_LOG_ERR(QStringLiteral("pcap_open_live ") + QString::fromLocal8Bit(errbuf), TZN_RET_TRANSFER_SEND);
            return TZN_RET_TRANSFER_SEND;
        }
        // The send handle is never read: a filter that takes no frame keeps
        // the kernel from queueing a copy of all the link's traffic for it.
        bpf_insn rejectAll = BPF_STMT(BPF_RET | BPF_K, 0);
        bpf_program program;
        program.bf_len = 1;
        program.bf_insns = &rejectAll;
        if (pcap_setfilter(m_sendHandle, &program) != 0)
            OutputDebugLog(QStringLiteral("CWinPcapNIF::SendPacket:L%1: send handle filter: %2")
                               .arg(__LINE__)
                               .arg(ErrorText(m_sendHandle, PCAP_ERROR)));
    }
    if (pcap_sendpacket(m_sendHandle, m_sendFrame, length + kHeaderSize) != 0) {
        TZN_LOG_ERR(QStringLiteral("pcap_sendpacket ") + ErrorText(m_sendHandle, PCAP_ERROR), TZN_RET_TRANSFER_SEND);
        return TZN_RET_TRANSFER_SEND;
    }
    return 0;
}

// ---- Receive thread --------------------------------------------------------

void CWinPcapNIF::StartReceiveThread()
{
    int expected = 0;
    if (m_running.load() || !m_started.compare_exchange_strong(expected, 1))
        return;
    m_receiveThread = std::thread(&CWinPcapNIF::ReceiveThreadProc, this);
}

void CWinPcapNIF::StopReceiveThread()
{
    RequestStop();
}

void CWinPcapNIF::RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mxStopWait);
        m_stop.store(1);
    }
    m_cvStop.notify_all();
    WakeReceiver();
}

void CWinPcapNIF::WakeReceiver()
{
    m_receiverWake.Wake();
}

void CWinPcapNIF::WaitReadable(int captureFd)
{
    pollfd fds[2];
    fds[0].fd = captureFd;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = m_receiverWake.Fd();
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    // Without its wake descriptor the thread falls back to short sleeps, so
    // that a stop is still seen soon.
    const bool withWake = fds[1].fd >= 0;
    if (::poll(fds, withWake ? 2 : 1, withWake ? kQuietWaitMs : kReadTimeoutMs) > 0 && withWake
        && (fds[1].revents & POLLIN))
        m_receiverWake.Take();
}

bool CWinPcapNIF::IsReceiveThreadRunning() const
{
    return m_running.load() != 0;
}

void CWinPcapNIF::ReceiveThreadProc()
{
    m_running.store(1);
    while (!m_stop.load())
        ReceivePacket();
    m_running.store(0);
}

void CWinPcapNIF::WaitIdle()
{
    // Without a usable handle a step costs one read time-out, as a read would.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    std::unique_lock<std::mutex> lock(m_mxStopWait);
    m_cvStop.wait_until(lock, until, [this] { return m_stop.load() != 0; });
}

bool CWinPcapNIF::TryReopen(bool logFailure)
{
    std::string reason;
    if (OpenReceiveHandle(CaptureDeviceName(), &reason, logFailure) == 0) {
        g_reopenFailed.store(0);
        m_reopenFailureLogged = false;
        OutputDebugLog(QStringLiteral(" >>>> success device re-open. >>>> "));
        return true;
    }
    if (logFailure) {
        OutputDebugLog(QStringLiteral(" >>>> failed device re-open. >>>> "));
        m_reopenFailureLogged = true;
    }
    return false;
}

void CWinPcapNIF::ReceivePacket()
{
    if (g_reopenFailed.load()) {
        // Re-open on every step until it works, one log line per run of failures.
        if (!TryReopen(!m_reopenFailureLogged))
            WaitIdle();
        return;
    }

    int result = 0;
    size_t captured = 0;
    int captureFd = -1;
    QString errorText;
    {
        std::unique_lock<std::mutex> lock(m_mxPcapDevice);
        if (!m_receiveHandle) {
            lock.unlock();
            WaitIdle();
            return;
        }
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        result = pcap_next_ex(m_receiveHandle, &header, &data);
        if (result == 1 && header && data) {
            // The captured data is only valid until the next read or close: copy it now.
            captured = header->caplen;
            if (captured > sizeof(m_receiveFrame))
                captured = sizeof(m_receiveFrame);
            std::memcpy(m_receiveFrame, data, captured);
        } else if (result == 0) {
            captureFd = pcap_get_selectable_fd(m_receiveHandle);
        } else if (result == PCAP_ERROR) {
            errorText = ErrorText(m_receiveHandle, PCAP_ERROR);
        }
    }

    if (result == 0) {
        // Nothing queued: sleep on the descriptor without the handle's lock,
        // so that the statistics and a close need not wait for a frame. A
        // close wakes the sleep after it (WakeReceiver), so a descriptor
        // number given to another file meanwhile holds the sleep no longer
        // than that; the next step reads under the lock.
        if (captureFd >= 0)
            WaitReadable(captureFd);
        else
            WaitIdle();
        g_errorStartTick.store(-1);
        return;
    }
    if (result == 1) {
        HandleFrame(m_receiveFrame, captured);
        g_errorStartTick.store(-1);
        return;
    }
    if (result == PCAP_ERROR_BREAK) {
        g_errorStartTick.store(-1);
        return;
    }

    // A read error. Reads go on for 5 seconds of errors, then one re-open.
    const int64_t now = MonotonicMs();
    int64_t start = g_errorStartTick.load();
    if (start == -1) {
        g_errorStartTick.store(now);
        start = now;
    }
    if (now - start < kErrorRunReopenMs) {
        WaitIdle(); // a failing handle answers at once; do not spin on it
        return;
    }
    g_errorStartTick.store(-1);
    OutputDebugLog(QStringLiteral(" >>>> packet receive failed. reason : ") + errorText + QStringLiteral(" >>>> "));
    OutputDebugLog(QStringLiteral(" >>>> try device re-open. >>>> "));
    m_reopenFailureLogged = false;
    if (!TryReopen(true)) {
        g_reopenFailed.store(1);
        WaitIdle();
    }
}

// ---- Frames ----------------------------------------------------------------

void CWinPcapNIF::HandleFrame(const uint8_t *frame, size_t capturedLength)
{
    if (!frame || capturedLength <= static_cast<size_t>(kHeaderSize))
        return;
    const uint8_t *destination = frame;
    const uint16_t etherType = static_cast<uint16_t>((frame[12] << 8) | frame[13]);
    bool accepted = false;
    if (etherType == kEtherTypeGroup) {
        accepted = SameMac(destination, kSearchGroup) || SameMac(destination, kGroup13)
                   || SameMac(destination, kGroup15);
    } else if (etherType == kEtherTypeUnicast) {
        // Unicast replies can only follow a send, which sets the own MAC.
        const uint64_t own = g_ownMac.load();
        accepted = own != 0 && MacToWord(destination) == own;
    }
    if (!accepted)
        return;

    size_t payloadLength = capturedLength - kHeaderSize;
    if (payloadLength > static_cast<size_t>(kMaxReceivePayload))
        payloadLength = kMaxReceivePayload;
    // The message is decoded on the heap: a reply changes places with its
    // pending entry's previous buffer instead of being copied (16 KB).
    thread_local std::unique_ptr<StKaldoMessage> decoded;
    if (!decoded)
        decoded.reset(new StKaldoMessage());
    if (CKaldoCodec::pdu_decode(decoded.get(), frame + kHeaderSize, payloadLength) != 0)
        return;
    Dispatch(decoded, frame + kHeaderSize, payloadLength);
}

void CWinPcapNIF::Dispatch(std::unique_ptr<StKaldoMessage> &decoded, const uint8_t *payload, size_t length)
{
    StKaldoMessage &message = *decoded;
    const int kind = message.kind;
    const int subtype = message.subtype;
    bool reply = false;
    bool notification = false;
    switch (kind) {
    case 0:
        if (subtype == 0) {
            AddSearchRequest(message);
            return;
        }
        if (subtype == 1) {
            AddSearchReply(message, payload, length);
            return;
        }
        reply = subtype == 3 || subtype == 5 || subtype == 9 || subtype == 13;
        notification = subtype >= 20 && subtype <= 23;
        break;
    case 1:
        notification = subtype >= 24 && subtype <= 26;
        break;
    case 2:
        reply = subtype == 3 || subtype == 5;
        break;
    case 3:
        reply = subtype == 1;
        break;
    case 4:
        notification = subtype == 0;
        break;
    case 5:
        reply = subtype == 1 || subtype == 3;
        break;
    case 8:
        if (subtype == 1) {
            g_expectedFragmentCount.store(message.body.bulkStartReply.fragmentCount);
            reply = true;
        } else if (subtype == 3) {
            if (message.fragmentMode == KALDO_BULK_MODE_FRAGMENTS) {
                // The codec keeps the fragments; the reply that ends the set carries them all.
                const int32_t count = g_fragmentCounter.fetch_add(1) + 1;
                if (count == g_expectedFragmentCount.load() || message.body.bulkDataReply.more == 0) {
                    g_fragmentCounter.store(0);
                    reply = true;
                }
            } else if (message.fragmentMode == 0) {
                reply = true;
            }
        }
        break;
    default:
        break;
    }

    if (reply) {
        if (!CompletePendingRequest(decoded))
            ReleaseOwnedData(message);
        return;
    }
    if (notification) {
        if (CEventQueueEntry *entry = m_eventQueueEntry.load())
            entry->PostNotification(message);
        return;
    }
    ReleaseOwnedData(message);
}

// ---- Lists -----------------------------------------------------------------

struct CWinPcapNIF::StPendingSlot {
    int32_t sequence = 0;
    int32_t done = 0;
    int32_t matchSource = 0;
    uint8_t expectedSource[KALDO_MAC_SIZE] = {};
    int32_t replyKind = -1;
    int32_t replySubtype = -1;
    // Changes whenever the slot's request ends: a waiter whose count no
    // longer matches knows its entry vanished, even if the slot serves
    // another request by then.
    uint64_t use = 0;
    int waiters = 0;         // threads in WaitPendingReply on this slot
    PendingSlotPtr queued;   // a later entry with the same sequence
    std::unique_ptr<StKaldoMessage> reply; // while the slot is in use
    std::condition_variable cv;
};

CWinPcapNIF::StPendingSlot *CWinPcapNIF::FindPendingSlot(int32_t sequence) const
{
    const auto found = m_pending.find(sequence);
    return found == m_pending.end() ? nullptr : found->second.get();
}

CWinPcapNIF::PendingSlotPtr CWinPcapNIF::NewPendingSlot()
{
    PendingSlotPtr slot;
    if (m_spareSlots.empty()) {
        slot.reset(new StPendingSlot);
    } else {
        slot = std::move(m_spareSlots.back());
        m_spareSlots.pop_back();
    }
    if (!slot->reply)
        slot->reply.reset(new StKaldoMessage()); // zeroed: nothing to release yet
    return slot;
}

CWinPcapNIF::PendingSlotPtr CWinPcapNIF::DetachPendingSlot(int32_t sequence)
{
    const auto found = m_pending.find(sequence);
    if (found == m_pending.end())
        return PendingSlotPtr();
    PendingSlotPtr slot = std::move(found->second);
    if (slot->queued) {
        found->second = std::move(slot->queued);
    } else {
        PendingTable::node_type node = m_pending.extract(found);
        if (m_spareNodes.size() < kMaxSpareSlots)
            m_spareNodes.push_back(std::move(node));
    }
    return slot;
}

void CWinPcapNIF::RetirePendingSlot(PendingSlotPtr slot)
{
    ReleaseOwnedData(*slot->reply);
    slot->queued.reset();
    slot->done = 0;
    ++slot->use;
    if (slot->waiters > 0)
        slot->cv.notify_all();
    // The slot itself lives as long as the transport: a waiter or the
    // receive thread may still touch it after letting go of the lock. Only
    // the reply buffers of more spares than are likely needed again go.
    if (m_spareSlots.size() >= kMaxSpareSlots)
        slot->reply.reset();
    m_spareSlots.push_back(std::move(slot));
}

void CWinPcapNIF::ClearPendingLocked()
{
    while (!m_pending.empty()) {
        const int32_t sequence = m_pending.begin()->first;
        while (PendingSlotPtr slot = DetachPendingSlot(sequence))
            RetirePendingSlot(std::move(slot));
    }
}

bool CWinPcapNIF::CompletePendingRequest(std::unique_ptr<StKaldoMessage> &message)
{
    std::unique_lock<std::mutex> lock(m_mxPending);
    StPendingSlot *entry = FindPendingSlot(message->sequence);
    if (!entry)
        return false;
    // Sequence numbers alone do not identify the device: a reply from
    // anyone but the addressed device counts as unsolicited.
    if (entry->matchSource && std::memcmp(entry->expectedSource, message->source, KALDO_MAC_SIZE) != 0)
        return false;
    // Anyone on the link sees the sequence of a request sent to a group
    // address: only the message that answers this kind of request is its
    // reply. Taking another would hand its body to the waiter as if it
    // were the expected one (a bulk start reply read as an element array).
    if ((entry->replyKind >= 0 && message->kind != entry->replyKind)
        || (entry->replySubtype >= 0 && message->subtype != entry->replySubtype))
        return false;
    // A second reply with the same sequence replaces the first one.
    ReleaseOwnedData(*entry->reply);
    entry->reply.swap(message);
    entry->done = 1;
    // Only this request's own waiters wake, after the lock is free for them
    // (slots outlive their requests, so a late wake finds one, at worst of
    // another request, whose waiters check their entry again).
    const bool wake = entry->waiters > 0;
    lock.unlock();
    if (wake)
        entry->cv.notify_all();
    return true;
}

void CWinPcapNIF::AddPendingRequest(int32_t sequence, const uint8_t *expectedSource, int32_t replyKind,
                                    int32_t replySubtype)
{
    std::lock_guard<std::mutex> lock(m_mxPending);
    PendingSlotPtr slot = NewPendingSlot();
    slot->sequence = sequence;
    slot->done = 0;
    slot->replyKind = replyKind;
    slot->replySubtype = replySubtype;
    slot->matchSource = expectedSource ? 1 : 0;
    if (expectedSource)
        std::memcpy(slot->expectedSource, expectedSource, KALDO_MAC_SIZE);
    else
        std::memset(slot->expectedSource, 0, KALDO_MAC_SIZE);

    const auto found = m_pending.find(sequence);
    if (found != m_pending.end()) {
        // The sequence is taken: this entry waits behind the first one.
        StPendingSlot *last = found->second.get();
        while (last->queued)
            last = last->queued.get();
        last->queued = std::move(slot);
        return;
    }
    if (m_spareNodes.empty()) {
        m_pending.emplace(sequence, std::move(slot));
        return;
    }
    PendingTable::node_type node = std::move(m_spareNodes.back());
    m_spareNodes.pop_back();
    node.key() = sequence;
    node.mapped() = std::move(slot);
    m_pending.insert(std::move(node));
}

int CWinPcapNIF::TakePendingReply(int32_t sequence, StKaldoMessage *reply)
{
    if (!reply)
        return TZN_RET_INVALID_ARGUMENT;
    PendingSlotPtr slot;
    {
        std::lock_guard<std::mutex> lock(m_mxPending);
        const StPendingSlot *entry = FindPendingSlot(sequence);
        if (!entry)
            return TZN_RET_ABORTED;
        if (!entry->done)
            return 1;
        slot = DetachPendingSlot(sequence);
        // Waiters of the entry learn now that it is gone; the slot itself
        // is nobody else's until it is retired below.
        ++slot->use;
        if (slot->waiters > 0)
            slot->cv.notify_all();
    }
    // The copy is made outside the lock, which the receive thread needs.
    *reply = *slot->reply;
    if (slot->reply->kind == 3 && slot->reply->subtype == 1) {
        // The caller now owns the element array.
        slot->reply->body.extFuncReply.elements = nullptr;
        slot->reply->body.extFuncReply.elementCount = 0;
    }
    std::lock_guard<std::mutex> lock(m_mxPending);
    RetirePendingSlot(std::move(slot));
    return 0;
}

void CWinPcapNIF::WaitPendingReply(int32_t sequence, int timeoutMs)
{
    WaitPendingReply(sequence, timeoutMs, m_wakeCount.load());
}

void CWinPcapNIF::WaitPendingReply(int32_t sequence, int timeoutMs, uint64_t wakeCount)
{
    if (timeoutMs <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mxPending);
    StPendingSlot *entry = FindPendingSlot(sequence);
    if (!entry || entry->done)
        return;
    const uint64_t use = entry->use;
    ++entry->waiters;
    entry->cv.wait_until(lock, deadline, [&]() {
        return m_wakeCount.load() != wakeCount || entry->use != use || entry->done != 0;
    });
    --entry->waiters;
}

void CWinPcapNIF::WaitForWake(int timeoutMs, uint64_t wakeCount)
{
    if (timeoutMs <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mxPending);
    m_cvWake.wait_until(lock, deadline, [&]() { return m_wakeCount.load() != wakeCount; });
}

void CWinPcapNIF::WakePendingWaiters()
{
    std::lock_guard<std::mutex> lock(m_mxPending);
    m_wakeCount.fetch_add(1);
    m_cvWake.notify_all();
    for (const auto &first : m_pending) {
        for (StPendingSlot *entry = first.second.get(); entry; entry = entry->queued.get()) {
            if (entry->waiters > 0)
                entry->cv.notify_all();
        }
    }
}

void CWinPcapNIF::RemovePendingRequest(int32_t sequence)
{
    std::lock_guard<std::mutex> lock(m_mxPending);
    if (PendingSlotPtr slot = DetachPendingSlot(sequence))
        RetirePendingSlot(std::move(slot));
}

int CWinPcapNIF::GetPendingReply(StPendingRequest *entry, int32_t sequence)
{
    if (!entry)
        return TZN_RET_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mxPending);
    StPendingSlot *stored = FindPendingSlot(sequence);
    if (!stored)
        return TZN_RET_ABORTED;
    entry->sequence = stored->sequence;
    entry->done = stored->done;
    entry->matchSource = stored->matchSource;
    std::memcpy(entry->expectedSource, stored->expectedSource, KALDO_MAC_SIZE);
    entry->replyKind = stored->replyKind;
    entry->replySubtype = stored->replySubtype;
    if (!stored->done) {
        std::memset(&entry->reply, 0, sizeof(entry->reply));
        return 0;
    }
    entry->reply = *stored->reply;
    if (stored->reply->kind == 3 && stored->reply->subtype == 1) {
        // The caller now owns the element array; the entry must not free it.
        stored->reply->body.extFuncReply.elements = nullptr;
        stored->reply->body.extFuncReply.elementCount = 0;
    }
    return 0;
}

void CWinPcapNIF::AddSearchReply(const StKaldoMessage &message, const uint8_t *payload, size_t length)
{
    if (!payload || length == 0)
        return;
    StStoredSearchReply stored;
    stored.sequence = message.sequence;
    stored.pdu.assign(payload, payload + length);
    const size_t bytes = stored.pdu.size();

    std::lock_guard<std::mutex> lock(m_mxSearchReply);
    bool dropped = false;
    while (!m_searchReplies.empty()
           && (m_searchReplies.size() >= kMaxReceiveListEntries || m_searchReplyBytes + bytes > kMaxSearchReplyBytes)) {
        m_searchReplyBytes -= m_searchReplies.front().pdu.size();
        m_searchReplies.pop_front();
        dropped = true;
    }
    if (dropped) {
        if (!m_searchReplyOverflow)
            OutputDebugLog(QStringLiteral("CWinPcapNIF::AddSearchReply:L%1: list full, dropping the oldest replies").arg(__LINE__));
        m_searchReplyOverflow = true;
    } else {
        m_searchReplyOverflow = false;
    }
    m_searchReplyBytes += bytes;
    m_searchReplies.push_back(std::move(stored));
}

void CWinPcapNIF::AddSearchRequest(const StKaldoMessage &message)
{
    // Only the sender is ever used: keep its MAC, once.
    const uint64_t sender = MacToWord(message.source);
    // Holders keep this lock only to move the list out; give up only when stopping.
    while (!m_mxSearchRequest.tryLock(100)) {
        if (m_stop.load())
            return;
    }
    if (m_searchRequestSet.count(sender) == 0) {
        if (m_searchRequests.size() >= kMaxReceiveListEntries) {
            m_searchRequestSet.erase(m_searchRequests.front());
            m_searchRequests.pop_front();
            if (!m_searchRequestOverflow)
                OutputDebugLog(QStringLiteral("CWinPcapNIF::AddSearchRequest:L%1: list full, dropping the oldest requests").arg(__LINE__));
            m_searchRequestOverflow = true;
        } else {
            m_searchRequestOverflow = false;
        }
        m_searchRequests.push_back(sender);
        m_searchRequestSet.insert(sender);
    }
    m_mxSearchRequest.unlock();
}

size_t CWinPcapNIF::GetSearchReplyCount()
{
    std::lock_guard<std::mutex> lock(m_mxSearchReply);
    return m_searchReplies.size();
}

size_t CWinPcapNIF::GetSearchReplyBytes()
{
    std::lock_guard<std::mutex> lock(m_mxSearchReply);
    return m_searchReplyBytes;
}

size_t CWinPcapNIF::GetSearchRequestCount()
{
    QMutexLocker lock(&m_mxSearchRequest);
    return m_searchRequests.size();
}

int CWinPcapNIF::GetSearchReply(StKaldoMessage *message, int32_t sequence)
{
    if (!message)
        return TZN_RET_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mxSearchReply);
    while (!m_searchReplies.empty()) {
        StStoredSearchReply &front = m_searchReplies.front();
        // Replies to an older (or other) search are discarded on the way.
        const bool wanted = front.sequence == sequence
                            && CKaldoCodec::pdu_decode(message, front.pdu.data(), front.pdu.size()) == 0;
        m_searchReplyBytes -= front.pdu.size();
        m_searchReplies.pop_front();
        if (wanted)
            return TZN_RET_SEARCH_REPLY_TAKEN;
    }
    return TZN_RET_SEARCH_REPLY_NONE;
}

int CWinPcapNIF::GetSearchRequestMacList(QList<QByteArray> *macList)
{
    if (!macList)
        return TZN_RET_INVALID_ARGUMENT;
    macList->clear();

    uint8_t interfaceMac[KALDO_MAC_SIZE];
    if (!InterfaceMac(interfaceMac)) {
        QMutexLocker lock(&m_mxSearchRequest);
        m_searchRequests.clear();
        m_searchRequestSet.clear();
        return kSearchRequestNoInterfaceMac;
    }

    bool locked = false;
    for (int attempt = 0; attempt < 11 && !locked; ++attempt)
        locked = m_mxSearchRequest.tryLock(10);
    if (!locked) {
        OutputDebugLog(QStringLiteral("TZN_NTWK_SEARCHREQ_LOCKFAIL"));
        return kSearchRequestLockFailed;
    }
    std::deque<uint64_t> senders;
    senders.swap(m_searchRequests);
    m_searchRequestSet.clear();
    m_mxSearchRequest.unlock();

    const uint64_t own = MacToWord(interfaceMac);
    int result = kSearchRequestNone;
    for (const uint64_t sender : senders) {
        if (sender == own)
            continue; // our own request, looped back
        result = kSearchRequestFound;
        QByteArray mac(KALDO_MAC_SIZE, '\0');
        for (int i = KALDO_MAC_SIZE - 1; i >= 0; --i)
            mac[i] = static_cast<char>((sender >> (8 * (KALDO_MAC_SIZE - 1 - i))) & 0xFF);
        macList->append(mac); // each sender is stored once
    }
    return result;
}

int CWinPcapNIF::ClearReceiveLists()
{
    {
        QMutexLocker lock(&m_mxSearchRequest);
        m_searchRequests.clear();
        m_searchRequestSet.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_mxSearchReply);
        m_searchReplies.clear();
        m_searchReplyBytes = 0;
    }
    std::lock_guard<std::mutex> lock(m_mxPending);
    ClearPendingLocked();
    return 0;
}

void CWinPcapNIF::SetEventQueueEntry(CEventQueueEntry *entry)
{
    m_eventQueueEntry.store(entry);
}

// ---- Adapters --------------------------------------------------------------

int CWinPcapNIF::GetAdapterList(std::list<StAdapterInfo> *adapters)
{
    if (!adapters)
        return TZN_RET_INVALID_ARGUMENT;
    char errbuf[PCAP_ERRBUF_SIZE];
    errbuf[0] = '\0';
    pcap_if_t *devices = nullptr;
    if (pcap_findalldevs(&devices, errbuf) != 0) {
        TZN_LOG_ERR(QStringLiteral("pcap_findalldevs ") + QString::fromLocal8Bit(errbuf), TZN_RET_ADAPTER_LIST_FAILED);
        return TZN_RET_ADAPTER_LIST_FAILED;
    }
    // Hardware addresses come from the interfaces' link-layer entries.
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        interfaces = nullptr;

    int appended = 0;
    for (pcap_if_t *device = devices; device; device = device->next) {
        if (!device->name)
            continue;
        StAdapterInfo info;
        info.deviceName = device->name;
        info.description = device->description ? device->description : "";
        std::memset(info.mac, 0, sizeof(info.mac));
        for (ifaddrs *entry = interfaces; entry; entry = entry->ifa_next) {
            if (!entry->ifa_name || !entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET
                || std::strcmp(entry->ifa_name, device->name) != 0)
                continue;
            const sockaddr_ll *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
            if (link->sll_halen == KALDO_MAC_SIZE)
                std::memcpy(info.mac, link->sll_addr, KALDO_MAC_SIZE);
            break;
        }
        adapters->push_back(info);
        ++appended;
    }
    if (interfaces)
        freeifaddrs(interfaces);
    pcap_freealldevs(devices);
    return appended > 0 ? 0 : TZN_RET_ABORTED;
}

int CWinPcapNIF::SetMulticastDestination(StMacAddress *target)
{
    if (!target)
        return TZN_RET_INVALID_ARGUMENT;
    std::memcpy(target->addr, kSearchGroup, KALDO_MAC_SIZE);
    return 0;
}
