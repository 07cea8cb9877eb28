/*
 * Runs the request and reply exchanges with the switches on top of the packet transport m_nif. A
 * request is built in a zeroed message, given a sequence number, encoded and sent, and a waiting
 * caller then blocks until the transport holds the matching reply, the time runs out or a stop is
 * seen. Parameter, extended-function, file, bulk and firmware requests share that path and differ
 * in message kind, subtype, retries and locking. A watcher thread meanwhile reopens the capture
 * when its interface changes; m_mxDevice keeps it from doing so in the middle of a send. Flags
 * that end a wait are set first and the waiters woken afterwards.
 */
#include "winpcap_controller.h"

#include "add_device_info.h"
#include "main_window_services.h"
#include "device_info_store.h"
#include "model_support_table.h"
#include "param_table.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

namespace {

constexpr int kEncodeBufferSize = 1600;
constexpr int kWaitSliceMs = 50; // longest single block while waiting; wakes come earlier

// A zeroed message on the heap (messages are 16 KB).
std::unique_ptr<StKaldoMessage> NewMessage()
{
    std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
    std::memset(message.get(), 0, sizeof(StKaldoMessage));
    return message;
}

// What SendMessage writes into a message: the header, kept to be put back.
struct StSentHeader {
    int32_t kind;
    int32_t sequence;
    uint8_t source[KALDO_MAC_SIZE];
    uint8_t destination[KALDO_MAC_SIZE];

    explicit StSentHeader(const StKaldoMessage &message) : kind(message.kind), sequence(message.sequence)
    {
        std::memcpy(source, message.source, KALDO_MAC_SIZE);
        std::memcpy(destination, message.destination, KALDO_MAC_SIZE);
    }
    void RestoreTo(StKaldoMessage &message) const
    {
        message.kind = kind;
        message.sequence = sequence;
        std::memcpy(message.source, source, KALDO_MAC_SIZE);
        std::memcpy(message.destination, destination, KALDO_MAC_SIZE);
    }
};

bool IsGroupAddress(const uint8_t *mac)
{
    // The lowest bit of the first octet marks Ethernet multicast and broadcast addresses: 0x01 and
    // 0xFF are group addresses, 0x00 is not.
    return (mac[0] & 0x01) != 0;
}

// What a capture on the named interface stands on: whether the interface is
// there, its index, its hardware address and whether it is up. Its carrier,
// its protocol addresses and every other interface of the PC leave a packet
// socket bound to it as it is, so none of those may close the capture: what
// arrives while it is closed is lost, a reply (sent again only after its
// time-out) or a switch's notification (never sent again). "-" for no name
// or an interface that is not there; empty when the list cannot be read.
std::string CaptureBase(const std::string &name)
{
    if (name.empty())
        return std::string("-");
    ifaddrs *list = nullptr;
    // The empty text is distinct from "-": the watcher leaves the capture alone on empty, but
    // treats "-" as a real state of the interface.
    if (getifaddrs(&list) != 0)
        return std::string();
    std::string text("-");
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || name != entry->ifa_name || !entry->ifa_addr
            || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const sockaddr_ll *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        // The result reads like "3|001122334455|up": index, address in hex and state. The watcher
        // only compares it for equality, so any difference in one of the three reopens the
        // capture.
        text = std::to_string(link->sll_ifindex);
        text += '|';
        // The reported address length is limited to the size of sll_addr, so that the loop stays
        // inside the array.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
        for (size_t i = 0; i < length; ++i) {
            static const char digits[] = "0123456789abcdef";
            text += digits[link->sll_addr[i] >> 4];
            text += digits[link->sll_addr[i] & 0x0F];
        }
        text += (entry->ifa_flags & IFF_UP) ? "|up" : "|down";
        break;
    }
    freeifaddrs(list);
    return text;
}

} // namespace

CWinPcapController::CWinPcapController()
{
    // Sequence numbers start at an unpredictable point, so that another host
    // cannot guess the number of the next request.
    std::random_device random;
    // The mask clears the sign bit, which keeps the first number in the range 0..INT_MAX that
    // GetSequenceNo continues.
    m_sequence = static_cast<int32_t>(random() & 0x7FFFFFFFu);
    m_nif.SetEventQueueEntry(&m_eventQueue);
}

CWinPcapController::~CWinPcapController()
{
    // The stop flag goes up before anything is woken, so that a woken thread finds it set. The
    // watcher uses m_nif and the mutexes, therefore it has to be joined here, before the members
    // are destroyed.
    m_watcherWake.Set(m_stop, 1);
    m_transfersWake.Pulse();
    m_nif.StopReceiveThread();
    m_nif.WakePendingWaiters();
    if (m_adapterWatcher.joinable())
        m_adapterWatcher.join();
    // The transport (declared after the queue) joins its receive thread first.
}

// ---- Lifecycle ----------------------------------------------------------------

int CWinPcapController::Start()
{
    m_nif.StartReceiveThread();
    // Assigning to a std::thread that is still joinable terminates the program, so a watcher that
    // has ended but was not joined also keeps a second one from being started.
    if (!m_watcherRunning.load() && !m_adapterWatcher.joinable()) {
        // Set before the thread exists, so that IsThreadRunning already answers true when Start
        // returns.
        m_watcherRunning.store(1);
        m_adapterWatcher = std::thread(&CWinPcapController::AdapterWatcherProc, this);
    }
    return 0;
}

int CWinPcapController::Stop()
{
    // Only signals and does not join the watcher; the destructor does that. IsThreadRunning may
    // therefore still answer true for a moment after this returns.
    m_watcherWake.Set(m_stop, 1);
    m_transfersWake.Pulse();
    m_nif.StopReceiveThread();
    m_nif.WakePendingWaiters();
    return 0;
}

bool CWinPcapController::IsThreadRunning() const
{
    return m_nif.IsReceiveThreadRunning() || m_watcherRunning.load() != 0;
}

int CWinPcapController::SetTransferCancel(uint8_t value)
{
    // Applies to the transfers of all switches and stays in force until it is set back to 0,
    // whereas CancelTransfers marks only the scopes that are running at that moment.
    m_transferCancel.store(value ? 1 : 0);
    if (value)
        m_nif.WakePendingWaiters();
    return 0;
}

namespace {
// The innermost transfer scope of the calling thread.
thread_local CWinPcapController::CTransferScope *t_transferScope = nullptr;
// The stop byte of the calling thread's innermost caller-stop scope.
thread_local const std::atomic<uint8_t> *t_callerStop = nullptr;
} // namespace

CWinPcapController::CCallerStopScope::CCallerStopScope(const std::atomic<uint8_t> *stop) : m_outer(t_callerStop)
{
    // The previous stop byte is kept in m_outer and put back by the destructor, so scopes must end
    // on the thread that made them, in reverse order. A null stop hides the outer scope's byte
    // while this scope lasts.
    t_callerStop = stop;
}

CWinPcapController::CCallerStopScope::~CCallerStopScope()
{
    t_callerStop = m_outer;
}

bool CWinPcapController::IsCallerStopped()
{
    // Reads a pointer that belongs to the calling thread, so the answer concerns this caller
    // alone; without a scope it is false.
    return t_callerStop && t_callerStop->load() != 0;
}

// Registers a transfer for as long as the object lives. The address is copied, so the caller's
// buffer may go away. A null address gives an empty m_mac, which never equals the six bytes that
// CancelTransfers and RunningTransfers compare with.
CWinPcapController::CTransferScope::CTransferScope(CWinPcapController &engine, const uint8_t *targetMac)
    : m_engine(engine),
      m_mac(targetMac ? QByteArray(reinterpret_cast<const char *>(targetMac), 6) : QByteArray()),
      m_outer(t_transferScope)
{
    {
        std::lock_guard<std::mutex> lock(m_engine.m_mxTransfers);
        m_engine.m_transfers.push_back(this);
        t_transferScope = this;
    }
    // Pulsed after the lock is released, so that a woken thread does not run straight into
    // m_mxTransfers.
    m_engine.m_transfersWake.Pulse();
}

CWinPcapController::CTransferScope::~CTransferScope()
{
    {
        // Removal takes the lock that CancelTransfers holds while it walks the list, so a scope
        // cannot be destroyed while another thread is marking it.
        std::lock_guard<std::mutex> lock(m_engine.m_mxTransfers);
        m_engine.m_transfers.remove(this);
        t_transferScope = m_outer;
    }
    m_engine.m_transfersWake.Pulse();
}

int CWinPcapController::CancelTransfers(const uint8_t *targetMac)
{
    // Marks the scopes of one switch and returns how many there were, including those marked
    // earlier. The transfers themselves end later, when they next check IsTransferCancelled.
    if (!targetMac)
        return 0;
    const QByteArray mac(reinterpret_cast<const char *>(targetMac), 6);
    int running = 0;
    {
        std::lock_guard<std::mutex> lock(m_mxTransfers);
        for (CTransferScope *scope : m_transfers) {
            if (scope->m_mac == mac) {
                scope->m_cancelled.store(true);
                ++running;
            }
        }
    }
    // A cancelled transfer waiting for an acknowledgement ends now.
    if (running > 0)
        m_nif.WakePendingWaiters();
    return running;
}

int CWinPcapController::RunningTransfers(const uint8_t *targetMac) const
{
    if (!targetMac)
        return 0;
    const QByteArray mac(reinterpret_cast<const char *>(targetMac), 6);
    // The count is a snapshot: a transfer can begin or end as soon as the lock is released.
    std::lock_guard<std::mutex> lock(m_mxTransfers);
    return static_cast<int>(std::count_if(m_transfers.begin(), m_transfers.end(),
                                          [&mac](const CTransferScope *scope) { return scope->m_mac == mac; }));
}

bool CWinPcapController::IsTransferCancelled() const
{
    if (m_transferCancel.load() != 0)
        return true;
    // A scope nested in another transfer of the same thread ends with it.
    for (const CTransferScope *scope = t_transferScope; scope; scope = scope->m_outer) {
        if (&scope->m_engine == this && scope->m_cancelled.load())
            return true;
    }
    return false;
}

int CWinPcapController::SetRequestAbort(uint8_t value)
{
    // The abort stays set until this is called with 0. As with the transfer cancel, the flag is
    // stored before the wake, so that a waiter that wakes up sees it.
    m_requestAbort.store(value ? 1 : 0);
    if (value)
        m_nif.WakePendingWaiters();
    return 0;
}

int CWinPcapController::SetTimeoutPercent(int percent)
{
    // Waits can only be shortened: 100 is the full time, and 0 is refused along with anything
    // above 100.
    if (percent < 1 || percent > 100)
        return TZN_RET_INVALID_ARGUMENT;
    m_timeoutPercent.store(percent);
    return 0;
}

int CWinPcapController::ScaledMs(int ms) const
{
    const int percent = m_timeoutPercent.load();
    if (ms <= 0 || percent == 100)
        return ms;
    // The product is formed in long long so that a large ms cannot overflow. At 25 percent 2000
    // becomes 500; at 1 percent 50 would become 0 and is raised to 1, so that a positive wait
    // remains one.
    return std::max(1, static_cast<int>(static_cast<long long>(ms) * percent / 100));
}

// Returns true only when the time has passed with no stop or abort seen, so a caller can go
// straight on to its next send. The length is scaled here; callers pass the unscaled value.
bool CWinPcapController::PauseMs(int ms)
{
    ms = ScaledMs(ms);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Read before the flags, as in a request's wait: a stop set after
        // their check still ends the pause.
        const uint64_t wakes = m_nif.PendingWakeCount();
        if (StopOrAbort())
            return false;
        // The cast cuts off fractions: 3.7 ms left counts as 3, and the extra millisecond in the
        // wait below makes up for it instead of causing a short additional round.
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        // The slice bounds how late a caller's own stop byte is seen.
        m_nif.WaitForWake(static_cast<int>(std::min<long long>(left + 1, kWaitSliceMs)), wakes);
    }
    return !StopOrAbort();
}

void CWinPcapController::AdapterWatcherProc()
{
    while (!m_stop.load()) {
        const CMainWindowServices *services = CMainWindowServices::GetServices();
        const std::string name = services ? services->GetDeviceNameNetworkIF().toStdString() : std::string();
        // The generation and the interface state are read without m_mxDevice, so that listing the
        // interfaces does not hold up senders. The comparison under the lock then drops this
        // reading if the capture was opened or closed in between.
        const uint64_t generation = m_captureGeneration.load();
        const std::string base = CaptureBase(name);
        if (!base.empty()) {
            std::lock_guard<std::mutex> lock(m_mxDevice);
            // An open or close by the window meanwhile knows better than
            // what was read before it: the next poll looks again.
            if (m_captureGeneration.load() == generation
                && (!m_captureKnown || name != m_captureName || base != m_captureBase)) {
                OutputDebugLog(QStringLiteral("@@ CWinPcapController::GetAdaptersAddresses() Change @@@@@"));
                m_nif.CloseDevice();
                m_isDeviceOpen.store(false);
                // With no interface name the old capture is only closed, and m_isDeviceOpen stays
                // false.
                if (!name.empty()) {
                    const int ret = m_nif.OpenDevice(name);
                    if (ret != 0)
                        TZN_LOG_ERR(QStringLiteral("OpenDevice"), ret);
                    m_isDeviceOpen.store(ret == 0);
                }
                // Remembered even when the open failed, so the same failing open is not repeated
                // at each poll; it is tried again once the name or the interface state changes.
                RememberCaptureLocked(name, base);
            }
        }
        m_watcherPolls.fetch_add(1);
        // The condition is the stop flag, so Stop and the destructor cut the interval short
        // through m_watcherWake.
        m_watcherWake.SleepFor(kWatcherIntervalMs, [this] { return m_stop.load() != 0; });
    }
    m_watcherRunning.store(0);
}

// base empty: what the capture stands on could not be read, and the next
// poll opens it again on what it reads then.
void CWinPcapController::RememberCaptureLocked(const std::string &name, const std::string &base)
{
    // The caller must hold m_mxDevice. These three values describe the last open or close, and the
    // raised generation tells a watcher poll already under way that its reading is out of date.
    m_captureName = name;
    m_captureBase = base;
    m_captureKnown = !base.empty();
    m_captureGeneration.fetch_add(1);
}

// ---- Sending and waiting ------------------------------------------------------

int32_t CWinPcapController::GetSequenceNo()
{
    std::lock_guard<std::mutex> lock(m_mxSequence);
    const int32_t sequence = m_sequence;
    // Numbers run from 0 to INT_MAX and then start again at 0; adding 1 to INT_MAX would be signed
    // overflow, which is undefined.
    m_sequence = (sequence == INT_MAX) ? 0 : sequence + 1;
    return sequence;
}

// Fills in the header, encodes the message and sends it once. It does not block for the reply even
// with wait set; that only registers the sequence, and the caller collects the reply itself, as
// SendAndWait does. outSequence is written only when the send succeeded.
int CWinPcapController::SendMessage(StKaldoMessage *message, const uint8_t *targetMac, bool wait,
                                    int32_t *outSequence, bool useGivenSequence, int32_t givenSequence,
                                    int32_t kind)
{
    if (!message || !targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    message->kind = kind;
    message->sequence = useGivenSequence ? givenSequence : GetSequenceNo();
    // The source stays all zero when no services are registered.
    std::memset(message->source, 0, KALDO_MAC_SIZE);
    if (const CMainWindowServices *services = CMainWindowServices::GetServices())
        services->GetMacAddressNetworkIF(message->source);
    std::memcpy(message->destination, targetMac, KALDO_MAC_SIZE);

    uint8_t buffer[kEncodeBufferSize];
    size_t length = 0;
    if (CKaldoCodec::pdu_encode(buffer, sizeof(buffer), message, &length) != 0) {
        TZN_LOG_ERR(QStringLiteral("pdu_encode"), TZN_RET_TRANSFER_SEND);
        return TZN_RET_TRANSFER_SEND;
    }

    // Every request is answered by the next subtype of its own kind. The
    // entry is there before the frame leaves, so that no reply can come
    // first; the device lock is held for the send alone.
    if (wait)
        m_nif.AddPendingRequest(message->sequence, IsGroupAddress(targetMac) ? nullptr : targetMac, kind,
                                message->subtype + 1);
    int ret = 0;
    {
        // The watcher closes and opens the device under this same lock, so the device cannot
        // change during the send.
        std::lock_guard<std::mutex> lock(m_mxDevice);
        ret = m_nif.SendPacket(buffer, static_cast<int>(length), kind, targetMac);
    }
    if (ret != 0 && wait)
        m_nif.RemovePendingRequest(message->sequence);
    if (ret != 0) {
        TZN_LOG_ERR(QStringLiteral("SendPacket"), ret);
        return TZN_RET_TRANSFER_SEND;
    }
    if (outSequence)
        *outSequence = message->sequence;
    return 0;
}

void CWinPcapController::ReleaseReply(StKaldoMessage &message)
{
    // Only this reply carries an element array that was allocated separately and has to be freed;
    // for other messages the fields are not touched. Setting the pointer to null makes a second
    // call harmless.
    if (message.kind == 3 && message.subtype == 1) {
        std::free(message.body.extFuncReply.elements);
        message.body.extFuncReply.elements = nullptr;
        message.body.extFuncReply.elementCount = 0;
    }
}

// Sends a message and, with wait set, blocks until its reply has replaced the request in *message.
// retries counts the repeats after the first send, so 0 sends once and 2 sends up to three times.
// Each attempt gets the full timeout: 2000 ms with 2 retries can take about 6 seconds.
int CWinPcapController::SendAndWait(StKaldoMessage *message, const uint8_t *targetMac, bool wait, int retries,
                                    bool useGivenSequence, int32_t givenSequence, int32_t kind, int timeoutMs)
{
    if (!message || !targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    // A negative retry count sends nothing and is reported like an abort.
    if (StopOrAbort() || retries < 0)
        return TZN_RET_ABORTED;
    // The percentage is applied here, so callers must hand over the unscaled time or it would be
    // applied twice.
    timeoutMs = ScaledMs(timeoutMs);

    // Sending fills in only the message's header (kind, sequence and the two
    // addresses); the body every attempt sends stays as the caller gave it,
    // and a failed exchange puts the header back.
    const StSentHeader header(*message);
    const bool silentParam = (kind == 0 && message->subtype == 8);
    // A cancelled bulk transfer must not sit out the acknowledgement it waits for.
    auto interrupted = [&]() { return StopOrAbort() || (kind == 8 && IsTransferCancelled()); };

    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (StopOrAbort())
            return TZN_RET_ABORTED;
        header.RestoreTo(*message);
        int32_t sequence = 0;
        const int sent = SendMessage(message, targetMac, wait, &sequence, useGivenSequence, givenSequence, kind);
        // Retries answer lost replies only: a failed send is returned at once, and a message sent
        // without waiting is done after the first attempt.
        if (sent != 0 || !wait)
            return sent;

        // The clock starts after the send, so the time spent encoding or waiting for the device
        // lock does not count against the switch.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // Read before the flags: a stop set after their check still ends the wait.
            const uint64_t wakes = m_nif.PendingWakeCount();
            if (interrupted()) {
                // A reply that came in time is still the answer.
                if (m_nif.TakePendingReply(sequence, message) == 0)
                    return 0;
                m_nif.RemovePendingRequest(sequence);
                header.RestoreTo(*message);
                return TZN_RET_ABORTED;
            }
            const long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start).count();
            if (elapsed > timeoutMs)
                break;
            // The added millisecond keeps the wait at 1 or more: when elapsed equals the timeout,
            // the check above still lets one last round through.
            const long long remaining = timeoutMs - elapsed + 1;
            // Returns at once when the reply is already there. The slice
            // bounds how late a caller's own stop byte, which nobody
            // signals, is seen; the engine's flags wake the wait.
            m_nif.WaitPendingReply(sequence, static_cast<int>(std::min<long long>(remaining, kWaitSliceMs)), wakes);
            const int taken = m_nif.TakePendingReply(sequence, message);
            if (taken == 0)
                return 0;
            // 0 means that the reply was taken and 1 that there is none yet, so the loop goes on;
            // any other result ends the exchange.
            if (taken != 1)
                return TZN_RET_ABORTED;
        }
        // Time-out: a reply that arrives from now on finds no entry and is dropped.
        m_nif.RemovePendingRequest(sequence);
        header.RestoreTo(*message);

        // A parameter request that got no answer is followed by a cancel request to the switch.
        // With flags other than 0 it is not sent again, whatever the retry count says.
        if (silentParam) {
            SendCancelRequest(targetMac);
            if (message->body.paramRequest.flags != 0)
                return TZN_RET_TRANSFER_TIMEOUT;
        }
    }
    return TZN_RET_TRANSFER_TIMEOUT;
}

int CWinPcapController::SendCancelRequest(const uint8_t *targetMac)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 6;
    // Sent without waiting and under a sequence number of its own, so no pending entry is made for
    // it.
    return SendMessage(message.get(), targetMac, false, nullptr, false, 0, 0);
}

// ---- Parameter and extended-function exchanges --------------------------------

int CWinPcapController::ParamRequest(const StParamRequest *request, StParamReply *reply, const uint8_t *targetMac,
                                     int allowedDuringIdle)
{
    if (!request || !reply || !targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    if (IsFwUpdateRunning(targetMac))
        return TZN_RET_ABORTED;
    // While the idle condition is set only the firmware revision may be asked for, and only by a
    // caller that passes exactly 1.
    if (IsIdleConditionSet()) {
        const StParamTableEntry *revision = FindParamByName("firmware-revision");
        if (!revision || request->paramId != revision->m_id || allowedDuringIdle != 1)
            return TZN_RET_ABORTED;
    }
    if (!IsModelSupportParam(targetMac, request->paramId, request->operation)) {
        // Made here, not by a device: an empty reply, no value (value kind 0).
        std::memset(reply, 0, sizeof(*reply));
        reply->status = kStatusNotSupported;
        return 0;
    }

    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 8;
    message->body.paramRequest = *request;
    // Taken once, so that all attempts of this request carry the same number.
    const int32_t sequence = GetSequenceNo();

    // The single retry applies to parameters that are not in the table and to operations other
    // than get and set.
    int retries = 1;
    if (const StParamTableEntry *entry = FindParamById(request->paramId)) {
        if (request->operation == kOpSet)
            retries = entry->m_setRetries;
        else if (request->operation == kOpGet)
            retries = entry->m_getRetries;
    }

    const int ret = SendAndWait(message.get(), targetMac, true, retries, true, sequence, 0, kDefaultTimeoutMs);
    if (ret != 0)
        return ret;
    if (message->subtype != 9) {
        ReleaseReply(*message);
        return TZN_RET_TRANSFER_FAILED;
    }
    *reply = message->body.paramReply;
    return 0;
}

// Does one extended-function exchange. On success the element array passes to the caller, who must
// release it with std::free; on an error return *reply is not written, so there is nothing to
// free. A function the model does not support gives 0 with a zeroed reply and its status set.
int CWinPcapController::ExtFuncRequest(const StExtFuncRequest *request, StExtFuncReply *reply,
                                       const uint8_t *targetMac)
{
    if (!request || !reply || !targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    if (IsFwUpdateRunning(targetMac))
        return TZN_RET_ABORTED;
    if (!IsModelSupportParam(targetMac, request->functionId, request->operation)) {
        std::memset(reply, 0, sizeof(*reply));
        reply->status = kStatusNotSupported;
        return 0;
    }

    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 0;
    message->body.extFuncRequest = *request;
    const int32_t sequence = GetSequenceNo();

    // Sent once without retries; the waiting time depends on the function.
    const int ret = SendAndWait(message.get(), targetMac, true, 0, true, sequence, 3,
                                GetExtFuncTimeout(request->functionId));
    if (ret != 0)
        return ret;
    // Only an extended-function reply carries an element array.
    if (message->kind != 3 || message->subtype != 1) {
        ReleaseReply(*message);
        return TZN_RET_TRANSFER_FAILED;
    }
    reply->status = message->body.extFuncReply.status;
    reply->part = message->body.extFuncReply.part;
    // Only the pointer is handed over. ReleaseReply must not be called on this message any more,
    // or the caller would be left with freed memory.
    reply->elements = message->body.extFuncReply.elements;
    reply->elementCount = message->body.extFuncReply.elementCount;
    return 0;
}

int CWinPcapController::CheckReplyStatus(int32_t status)
{
    // A parameter that is not supported counts as success, so a caller that needs a value must
    // look at the status itself before using it.
    switch (status) {
    case kStatusDone:
    case kStatusNotSupported:
        return 0;
    case kStatusRefused:
        return TZN_RET_INVALID_ARGUMENT;
    case kStatusNoFile:
        return TZN_RET_TRANSFER_NO_FILE;
    default:
        return TZN_RET_TRANSFER_FAILED;
    }
}

int CWinPcapController::CheckParamReplyStatus(const StParamReply *reply, const StParamTableEntry *entry,
                                              int operation)
{
    if (!reply || !entry)
        return TZN_RET_INVALID_ARGUMENT;
    // Only a completed get has its value kind compared with the table. The reply ParamRequest
    // makes for an unsupported parameter has kind 0 and passes because its status is not
    // kStatusDone.
    if (operation == kOpGet && reply->status == kStatusDone && reply->valueKind != entry->m_valueKind)
        return TZN_RET_ABORTED;
    return CheckReplyStatus(reply->status);
}

int CWinPcapController::GetExtFuncTimeout(int32_t functionId)
{
    switch (functionId) {
    case 272: case 273: case 274: case 279: case 525: case 1291: case 1541:
    case 2058: case 4609: case 4610: case 5378: case 6145:
        return 2000;
    default:
        // An id outside the list is logged, 272 for instance would read 0x00000110, and gets 0.
        // SendAndWait then allows about a millisecond for the reply, so a new function needs its
        // id in the list above.
        OutputDebugLog(QStringLiteral("%1() this func set case FuncID:0x%2")
                           .arg(QStringLiteral("CWinPcapController::GetExtFuncTimeout"))
                           .arg(QStringLiteral("%1").arg(static_cast<quint32>(functionId), 8, 16, QLatin1Char('0')).toUpper()));
        return 0;
    }
}

// ---- Initialisation, search ---------------------------------------------------

int CWinPcapController::setInitRequest(const uint8_t *targetMac)
{
    if (!targetMac)
        return TZN_RET_INVALID_ARGUMENT;
    // Held for the whole exchange including the busy pauses, so file and bulk requests, which take
    // the same lock, wait until it is finished.
    std::lock_guard<std::mutex> lock(m_mxRequest);
    int32_t sequence = GetSequenceNo();
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    for (int busy = 0;; ++busy) {
        std::memset(message.get(), 0, sizeof(StKaldoMessage));
        message->subtype = 12;
        const int ret = SendAndWait(message.get(), targetMac, true, kInitRetries, true, sequence, 0,
                                    kDefaultTimeoutMs);
        // Callers cannot tell a time-out from a wrong reply here: both come back as aborted.
        if (ret != 0 || message->subtype != 13) {
            ReleaseReply(*message);
            return TZN_RET_ABORTED;
        }
        // Any status other than busy ends the loop as a success.
        if (message->body.status.status != kStatusBusy)
            return 0;
        // Busy: wait and ask again, but not for ever while the request lock is held.
        if (busy + 1 >= m_busyRetryLimit) {
            OutputDebugLog(QStringLiteral("CWinPcapController::setInitRequest:L%1: still busy after %2 replies, giving up")
                               .arg(__LINE__).arg(busy + 1));
            return TZN_RET_ABORTED;
        }
        // Asking again after a busy reply is a new request and takes a new number, while the
        // repeats inside SendAndWait keep theirs.
        sequence = GetSequenceNo();
        if (!PauseMs(kBusyPauseMs))
            return TZN_RET_ABORTED;
    }
}

void CWinPcapController::GetNetworkSearchSwitchInfo(uint8_t *, int *count)
{
    if (count)
        *count = 0;
}

int CWinPcapController::SendNetworkSearchRequest()
{
    if (m_stop.load())
        return TZN_RET_ABORTED;
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 0;
    StKaldoSearchRequest &body = message->body.searchRequest;
    body.word = 30;
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    // The search carries this PC's address in its body as well as in the header, and is not sent
    // when that address cannot be had.
    if (!services || services->GetMacAddressNetworkIF(body.mac) != 0)
        return TZN_RET_ABORTED;

    uint8_t macs[KALDO_SEARCH_SWITCH_MAX * KALDO_MAC_SIZE];
    std::memset(macs, 0, sizeof(macs));
    int count = 0;
    GetNetworkSearchSwitchInfo(macs, &count);
    if (count >= KALDO_SEARCH_SWITCH_MAX) {
        std::memcpy(body.switchMacs, macs, sizeof(macs));
        body.switchMacCount = KALDO_SEARCH_SWITCH_MAX;
    } else {
        body.switchMacCount = 0;
    }

    StMacAddress group;
    CWinPcapNIF::SetMulticastDestination(&group);
    int32_t sequence = 0;
    // The search goes to a multicast group, so many switches may answer. No pending request is
    // registered; the replies are collected through GetSearchReply.
    const int ret = SendMessage(message.get(), group.addr, false, &sequence, false, 0, 0);
    if (ret != 0)
        return ret;
    // Stored only after a successful send, so after a failed search GetSearchReply still works
    // with the number of the previous one.
    m_lastSearchSequence.store(sequence);
    return 0;
}

int CWinPcapController::SendSearchStop()
{
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 14;
    StMacAddress group;
    CWinPcapNIF::SetMulticastDestination(&group);
    // m_lastSearchSequence is left as it is, so replies to the search can still be taken after the
    // stop.
    return SendMessage(message.get(), group.addr, false, nullptr, false, 0, 0);
}

int CWinPcapController::GetSearchReply(StKaldoMessage *message)
{
    return m_nif.GetSearchReply(message, m_lastSearchSequence.load());
}

int CWinPcapController::GetSearchRequestMacList(QList<QByteArray> *macList)
{
    return m_nif.GetSearchRequestMacList(macList);
}

int CWinPcapController::ClearReceiveLists()
{
    m_nif.ClearReceiveLists();
    return 0;
}

int CWinPcapController::GetNetworkInterfaceList(std::list<StAdapterInfo> *adapters)
{
    return CWinPcapNIF::GetAdapterList(adapters);
}

int CWinPcapController::OpenPcapDevice(const std::string &deviceName)
{
    // Read before the open: a change while it opens shows at the next poll.
    const std::string base = CaptureBase(deviceName);
    std::lock_guard<std::mutex> lock(m_mxDevice);
    const int ret = m_nif.OpenDevice(deviceName);
    m_isDeviceOpen.store(ret == 0);
    // Recorded whether or not the open succeeded, so the watcher does not try the same failing
    // open again until something changes.
    RememberCaptureLocked(deviceName, base);
    return ret;
}

int CWinPcapController::ClosePcapDevice()
{
    std::lock_guard<std::mutex> lock(m_mxDevice);
    m_isDeviceOpen.store(false);
    // Records an empty name with the state "-". The watcher therefore leaves the capture closed as
    // long as the services give no interface name, and opens it when they give one.
    RememberCaptureLocked(std::string(), CaptureBase(std::string()));
    return m_nif.CloseDevice();
}

bool CWinPcapController::IsVlanInfoTarget(const uint8_t *deviceMac)
{
    if (!deviceMac)
        return false;
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    CDeviceInfoStore *store = services ? services->GetDeviceInfoStore() : nullptr;
    if (!store)
        return false;
    // The answer depends on the model stored for this address; without a store there is no model
    // to ask about and the device is not a target.
    const int modelNo = store->GetModelNo(QByteArray(reinterpret_cast<const char *>(deviceMac), KALDO_MAC_SIZE));
    return CAddDeviceInfoManager::GetInstance()->IsVlanInfoSupported(modelNo);
}

// ---- Firmware image transfer ---------------------------------------------------

StTznRetWithSwitchResult CWinPcapController::FwupStart(const uint8_t *targetMac, int32_t kind, int32_t subtype,
                                                       const uint8_t *head, int headLength)
{
    StTznRetWithSwitchResult result = {0, 0, 0};
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    for (int busy = 0;; ++busy) {
        if (m_stop.load()) {
            result.result = TZN_RET_ABORTED;
            break;
        }
        // The message still holds the last reply at this point, so it is cleared and filled again
        // for each round.
        std::memset(message.get(), 0, sizeof(StKaldoMessage));
        message->subtype = subtype;
        if (head) {
            // At most one block from the beginning of the image goes along with the start request;
            // a shorter image is sent whole.
            const int length = std::min<int>(headLength, static_cast<int>(KALDO_BLOCK_DATA_SIZE));
            std::memcpy(message->body.imageHead.data, head, static_cast<size_t>(length));
            message->body.imageHead.dataLength = length;
        }
        const int ret = SendAndWait(message.get(), targetMac, true, kFirmwareRetries, false, 0, kind,
                                    kDefaultTimeoutMs);
        result.result = ret;
        if (ret != 0)
            break;
        result.switchResult = message->body.status.status;
        if (message->subtype != subtype + 1) {
            result.result = TZN_RET_TRANSFER_FAILED;
            break;
        }
        if (message->body.status.status == kStatusDone)
            return result;
        if (message->body.status.status != kStatusBusy || busy + 1 >= m_busyRetryLimit) {
            result.result = TZN_RET_TRANSFER_FAILED;
            break;
        }
        if (!PauseMs(kBusyPauseMs)) {
            result.result = TZN_RET_ABORTED;
            break;
        }
    }
    EmitNotifyStatusFWUpdate(targetMac, -1, result);
    return result;
}

// Sends the image one block at a time and goes on only when the switch has acknowledged the block.
// An image of two and a half blocks goes out as blocks 0, 1 and 2, followed by the empty block 3
// that ends the transfer. Progress is announced as the byte offset, the end as the full length and
// a failure as -1.
StTznRetWithSwitchResult CWinPcapController::FwupBlocks(const uint8_t *targetMac, const uint8_t *image, int length,
                                                        int32_t kind, int32_t subtype)
{
    StTznRetWithSwitchResult result = {0, 0, 0};
    if (!targetMac || !image || length <= 0) {
        result.result = TZN_RET_INVALID_ARGUMENT;
        return result;
    }
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (services)
        services->SetFwMaxReplyCount(length / static_cast<int>(KALDO_BLOCK_DATA_SIZE) + 1);

    std::unique_ptr<StKaldoMessage> message = NewMessage();
    int32_t blockNumber = 0;
    int offset = 0;
    int acknowledged = 0;
    int busy = 0;
    bool failed = false;
    for (;;) {
        const bool last = offset >= length; // the empty block that ends the transfer
        if (m_stop.load()) {
            // otherError tells the two local reasons apart: 8 for the engine's stop, 7 for a
            // cancelled transfer.
            result.otherError = 8;
            result.result = TZN_RET_ABORTED;
            failed = true;
            break;
        }
        if (IsTransferCancelled()) {
            result.otherError = 7;
            result.result = TZN_RET_ABORTED;
            failed = true;
            break;
        }
        const int size = last ? 0 : std::min<int>(static_cast<int>(KALDO_BLOCK_DATA_SIZE), length - offset);
        std::memset(message.get(), 0, sizeof(StKaldoMessage));
        message->subtype = subtype;
        message->body.block.blockNumber = blockNumber;
        if (size > 0)
            std::memcpy(message->body.block.data, image + offset, static_cast<size_t>(size));
        message->body.block.dataLength = size;
        // Each attempt takes a new sequence number, but the block number in the body stays the
        // same, so a repeated block can be recognised as such.
        const int ret = SendAndWait(message.get(), targetMac, true, kFirmwareRetries, false, 0, kind,
                                    kDefaultTimeoutMs);
        result.result = ret;
        if (ret != 0) {
            failed = true;
            break;
        }
        const int32_t status = message->body.status.status;
        result.switchResult = status;
        if (message->subtype != subtype + 1) {
            result.result = last ? TZN_RET_ABORTED : TZN_RET_TRANSFER_FAILED;
            failed = true;
            break;
        }
        if (last) {
            // The final empty block must be answered with done. Busy is not waited out here as it
            // is for data blocks.
            if (status != kStatusDone) {
                result.result = TZN_RET_ABORTED;
                failed = true;
            }
            break;
        }
        if (status == kStatusBusy) {
            // Counts busy replies to the same block only, since an acknowledged block sets the
            // counter back to 0.
            if (++busy >= m_busyRetryLimit) {
                result.result = TZN_RET_TRANSFER_FAILED;
                failed = true;
                break;
            }
            if (!PauseMs(kBusyPauseMs)) {
                result.otherError = m_stop.load() ? 8 : 0;
                result.result = TZN_RET_ABORTED;
                failed = true;
                break;
            }
            // Offset and block number have not moved, so the next round sends the same block
            // again.
            continue;
        }
        if (status != kStatusDone) {
            result.result = TZN_RET_TRANSFER_FAILED;
            failed = true;
            break;
        }
        busy = 0;
        ++acknowledged;
        if (services)
            services->SetFwReplyCount(acknowledged, targetMac);
        ++blockNumber;
        offset += size;
        // When the last data block is acknowledged the offset equals the length, and nothing is
        // announced yet. The full length is reported only after the empty block has been accepted,
        // so that this value means the transfer is complete.
        if (offset < length)
            EmitNotifyStatusFWUpdate(targetMac, offset, result);
    }
    if (failed) {
        EmitNotifyStatusFWUpdate(targetMac, -1, result);
        if (services)
            services->SetFwReplyCount(-1, targetMac);
    } else {
        EmitNotifyStatusFWUpdate(targetMac, length, result);
    }
    return result;
}

StTznRetWithSwitchResult CWinPcapController::FwupInitRequest(const uint8_t *targetMac)
{
    if (!targetMac)
        return StTznRetWithSwitchResult{TZN_RET_INVALID_ARGUMENT, 0, 0};
    // Kind 0 without image data: subtype 2 starts and must be answered by 3. FwupDataRequest then
    // sends the blocks as subtype 4.
    return FwupStart(targetMac, 0, 2, nullptr, 0);
}

StTznRetWithSwitchResult CWinPcapController::FwupDataRequest(const uint8_t *targetMac, const uint8_t *image,
                                                             int length)
{
    return FwupBlocks(targetMac, image, length, 0, 4);
}

StTznRetWithSwitchResult CWinPcapController::FwupExInitRequest(const uint8_t *targetMac, const uint8_t *image,
                                                               int length)
{
    if (!targetMac || !image || length <= 0)
        return StTznRetWithSwitchResult{TZN_RET_INVALID_ARGUMENT, 0, 0};
    // Here the start request itself carries the beginning of the image. FwupExDataRequest
    // afterwards sends the whole image from offset 0, including those bytes.
    return FwupStart(targetMac, 5, 0, image, length);
}

StTznRetWithSwitchResult CWinPcapController::FwupExDataRequest(const uint8_t *targetMac, const uint8_t *image,
                                                               int length)
{
    return FwupBlocks(targetMac, image, length, 5, 2);
}

// ---- Configuration file and bulk transfers ------------------------------------

int CWinPcapController::FileTranInitRequest(const uint8_t *targetMac, const StFileTransferStart *request,
                                            StFileTransferStartReply *reply)
{
    if (!targetMac || !request || !reply)
        return TZN_RET_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mxRequest);
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 2;
    message->body.fileStart = *request;
    // The sequence number is drawn once for the call, so repeats of a lost request carry the same
    // number.
    const int ret = SendAndWait(message.get(), targetMac, true, kTransferRetries, true, GetSequenceNo(), 2,
                                kDefaultTimeoutMs);
    if (ret != 0)
        return ret;
    if (message->subtype != 3) {
        ReleaseReply(*message);
        return TZN_RET_TRANSFER_FAILED;
    }
    *reply = message->body.fileStartReply;
    // *reply is already filled when the switch refuses, so the caller can read the status behind
    // the failure code.
    return reply->status == kStatusDone ? 0 : TZN_RET_TRANSFER_FAILED;
}

int CWinPcapController::FileTranDataRequest(const uint8_t *targetMac, const StFileTransferData *request,
                                            StFileTransferData *reply)
{
    if (!targetMac || !request || !reply)
        return TZN_RET_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mxRequest);
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 4;
    message->body.fileData = *request;
    const int ret = SendAndWait(message.get(), targetMac, true, kTransferRetries, true, GetSequenceNo(), 2,
                                kDefaultTimeoutMs);
    if (ret != 0)
        return ret;
    if (message->subtype != 5) {
        ReleaseReply(*message);
        return TZN_RET_TRANSFER_FAILED;
    }
    *reply = message->body.fileData;
    return reply->a == 0 ? 0 : TZN_RET_TRANSFER_FAILED;
}

int CWinPcapController::BulkFileTransferInit(const uint8_t *targetMac, const StBulkTransferStart *request,
                                             StBulkTransferStartReply *reply)
{
    if (!targetMac || !request || !reply)
        return TZN_RET_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mxRequest);
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 0;
    message->body.bulkStart = *request;
    const int ret = SendAndWait(message.get(), targetMac, true, kTransferRetries, true, GetSequenceNo(), 8,
                                kDefaultTimeoutMs);
    if (ret != 0)
        return ret;
    if (message->subtype != 1) {
        ReleaseReply(*message);
        return TZN_RET_TRANSFER_FAILED;
    }
    *reply = message->body.bulkStartReply;
    // Busy returns 0 as well as done, so the caller has to look into *reply before it starts
    // sending data.
    return (reply->a == kStatusDone || reply->a == kStatusBusy) ? 0 : TZN_RET_TRANSFER_FAILED;
}

int CWinPcapController::BulkFileTransfer(const uint8_t *targetMac, const StBulkTransferData *request,
                                         StBulkTransferDataReply *reply, bool wait, int retries, int timeoutMs)
{
    if (!targetMac || !request || !reply)
        return TZN_RET_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_mxRequest);
    std::unique_ptr<StKaldoMessage> message = NewMessage();
    message->subtype = 2;
    message->body.bulkData = *request;
    // Retries and timeout are the caller's choice, and the timeout is still scaled in SendAndWait.
    // Because this is kind 8, a CTransferScope on the calling thread lets CancelTransfers end the
    // wait early.
    const int ret = SendAndWait(message.get(), targetMac, wait, retries, true, GetSequenceNo(), 8, timeoutMs);
    // Without waiting, 0 means only that the frame was sent; *reply is not written.
    if (ret != 0 || !wait)
        return ret;
    if (message->subtype != 3) {
        ReleaseReply(*message);
        return TZN_RET_TRANSFER_FAILED;
    }
    *reply = message->body.bulkDataReply;
    return reply->status == kStatusDone ? 0 : TZN_RET_TRANSFER_FAILED;
}

bool CWinPcapController::IsIdleConditionSet() const
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    return services && services->GetThreadConditionChangeIdle();
}

bool CWinPcapController::IsFwUpdateRunning(const uint8_t *deviceMac)
{
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    // With no store registered or no address given, no update is assumed and the request is let
    // through.
    if (!store || !deviceMac)
        return false;
    return store->GetModelFwUpdateExec(QByteArray(reinterpret_cast<const char *>(deviceMac), KALDO_MAC_SIZE)) != 0;
}

void CWinPcapController::EmitNotifyStatusFWUpdate(const uint8_t *deviceMac, int value,
                                                  const StTznRetWithSwitchResult &result)
{
    if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore()) {
        // A notification with an address goes out for that device; without one the store's general
        // form is used.
        if (deviceMac)
            store->EmitNotifyStatusFWUpdateOf(QByteArray(reinterpret_cast<const char *>(deviceMac), KALDO_MAC_SIZE),
                                              value, result, 1);
        else
            store->EmitNotifyStatusFWUpdate(value, result, 1);
    }
}
