// The long device operations of the controller: the firmware update of one
// switch on a thread of its own, reading and writing a switch's
// configuration file, and the windowed bulk transfer that also carries
// firmware images.

#include "network_controller.h"

#include "add_device_info.h"
#include "main_window_services.h"
#include "device_info_store.h"
#include "tzn_device_records.h"
#include "tzn_standard_c_lib.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>

namespace {

const char kGetConfigFile[] = "CNetworkController::GetConfigFile";
const char kSetConfigFile[] = "CNetworkController::SetConfigFile";
const char kSetBulkFile[] = "CNetworkController::SetBulkFile";
const char kCancelFileTransfer[] = "CNetworkController::CancelFileTransfer";

// Null when no store is registered, so callers test the pointer before each use.
CDeviceInfoStore *Store()
{
    return CMainWindowServices::RegisteredStore();
}

// Makes a deep copy of KALDO_MAC_SIZE octets, so the result outlives the caller's buffer. The
// pointer is not tested here; callers rule out null first.
QByteArray MacArray(const uint8_t *mac)
{
    return QByteArray(reinterpret_cast<const char *>(mac), static_cast<int>(KALDO_MAC_SIZE));
}

// The four CRC-32 bytes of the data, in the order the devices check them.
bool Crc32Bytes(const uint8_t *data, int size, uint8_t out[4])
{
    // Stands in for a null data pointer, so that an empty file still hands the CRC routine a valid
    // address, with size 0.
    static const uint8_t kEmpty = 0;
    QByteArray crc;
    // A result of other than four octets counts as a failure too, because the copy below reads
    // exactly four.
    if (CalcCrc32ToByteArray(data ? data : &kEmpty, &crc, data ? size : 0) != 0 || crc.size() != 4)
        return false;
    std::memcpy(out, crc.constData(), 4);
    return true;
}

// Guards a window proposed by the device or read from the settings: SetBulkFile divides by it, so
// 0 must never get through.
bool IsValidBulkWindow(int32_t window)
{
    return window >= 1 && window <= CNetworkController::kBulkWindowMax;
}

// Only the two sizes 512 and 1452 pass. The value later divides the file size and sets how much is
// copied into a block record.
bool IsValidBulkBlockSize(int32_t blockSize)
{
    return blockSize == CNetworkController::kBulkSmallBlockSize || blockSize == CNetworkController::kBulkBlockSize;
}

// The exchanges of a configuration-file transfer put the switch's status word
// into result and leave it as it was when no reply arrives; a failure is
// logged for the caller.

// The start: *startStatus is the status word of its reply, which every block
// request then carries.
bool StartConfigTransfer(CWinPcapController &engine, const char *caller, const uint8_t *mac,
                         const StFileTransferStart &start, int32_t *startStatus, StTznRetWithSwitchResult &result)
{
    StFileTransferStartReply startReply;
    std::memset(&startReply, 0, sizeof(startReply));
    // Seeded with the status known so far: if no reply fills the record, the read-back below
    // returns the old value instead of the 0 from the memset.
    startReply.status = result.switchResult;
    result.result = engine.FileTranInitRequest(mac, &start, &startReply);
    result.switchResult = startReply.status;
    *startStatus = startReply.status;
    if (result.result != 0) {
        OutputDebugLog(QString::asprintf("%s(%d) FileTranInitRequest fail result:%d", caller, __LINE__,
                                         result.result));
        return false;
    }
    return true;
}

// One block of length octets of data (none for a read request).
bool ExchangeConfigBlock(CWinPcapController &engine, const char *caller, const uint8_t *mac, int32_t startStatus,
                         int32_t block, const uint8_t *data, int length, StFileTransferData *request,
                         StFileTransferData *reply, StTznRetWithSwitchResult &result)
{
    // The caller reuses one request for all blocks, so it is cleared each time; otherwise a short
    // last block would carry octets of the block before it.
    std::memset(request, 0, sizeof(StFileTransferData));
    request->a = startStatus;
    request->b = block;
    if (length > 0)
        std::memcpy(request->data, data, static_cast<size_t>(length));
    request->dataLength = length;
    std::memset(reply, 0, sizeof(StFileTransferData));
    // Same seeding as for the start: without a reply, switchResult keeps the status of the
    // previous block.
    reply->a = result.switchResult;
    result.result = engine.FileTranDataRequest(mac, request, reply);
    result.switchResult = reply->a;
    if (result.result != 0) {
        OutputDebugLog(QString::asprintf("%s(%d) FileTranDataRequest fail result:%d", caller, __LINE__,
                                         result.result));
        return false;
    }
    return true;
}

} // namespace

// ---- Firmware update thread ------------------------------------------------------

StTznRetWithSwitchResult CNetworkController::StartFirmwareUpdateThread(const uint8_t *mac, const uint8_t *data,
                                                                       int size)
{
    // Claimed here rather than on the thread, so that a second start that
    // comes before the thread has begun is refused as well.
    uint8_t idle = 0;
    // The exchange tests and claims in one step, so of two simultaneous starts only one gets past.
    // This comes before the argument check: a null MAC during a running update is answered with
    // busy, not with invalid argument.
    if (!m_busy.compare_exchange_strong(idle, 1))
        return StTznRetWithSwitchResult{TZN_RET_ABORTED, 0, TZN_RET_BUSY};
    if (!mac || !data || size <= 0) {
        // The claim was already taken above and must be given back, or each later start would be
        // refused as busy.
        m_busy.store(0);
        return StTznRetWithSwitchResult{TZN_RET_INVALID_ARGUMENT, 0, 0};
    }
    // A finished thread stays joinable until it is joined, and assigning to a joinable std::thread
    // terminates the program. The wait is short: with m_busy back at 0, the old thread has at most
    // its last wake pulse left to do.
    if (m_fwupThread.joinable())
        m_fwupThread.join();

    // The thread keeps its own copies: the caller may free its buffer at once.
    const QByteArray macCopy = MacArray(mac);
    const QByteArray image(reinterpret_cast<const char *>(data), size);
    {
        // Set before the thread exists, so that CancelFileTransfer can already match this switch
        // while the update has not yet opened its transfer.
        std::lock_guard<std::mutex> lock(m_mxFwupResult);
        m_fwupMac = macCopy;
    }
    try {
        // std::thread copies its arguments, and QByteArray shares its data by reference count, so
        // the image is not duplicated again for the thread.
        m_fwupThread = std::thread(&CNetworkController::RunFirmwareUpdateThread, this, macCopy, image);
    } catch (const std::system_error &error) {
        // The system may refuse a new thread. The MAC and the busy claim are then undone in turn,
        // leaving the controller ready for another start.
        OutputDebugLog(QString::asprintf("%s(%d) thread not started: %s", "CNetworkController::StartFirmwareUpdateThread",
                                         __LINE__, error.what()));
        {
            std::lock_guard<std::mutex> lock(m_mxFwupResult);
            m_fwupMac.clear();
        }
        m_busy.store(0);
        return StTznRetWithSwitchResult{TZN_RET_ABORTED, 0, 0};
    }
    return StTznRetWithSwitchResult{0, 0, 0};
}

// Runs the update to its end on the new thread, then publishes in a fixed order: result and
// cleared MAC, then m_busy, then the pulse. Whoever sees m_busy at 0 after this run therefore
// finds its result already stored, and a cancel woken by the pulse finds the update ended.
void CNetworkController::RunFirmwareUpdateThread(CNetworkController *controller, QByteArray mac, QByteArray image)
{
    controller->m_busy.store(1);
    const StTznRetWithSwitchResult result = ExecFirmwareUpdate(controller, mac, image);
    {
        std::lock_guard<std::mutex> lock(controller->m_mxFwupResult);
        controller->m_fwupResult = result;
        controller->m_fwupMac.clear();
    }
    controller->m_busy.store(0);
    controller->m_transfersWake.Pulse();
}

// Picks one of three send methods. Update type 0 goes first and uses the FwupEx requests whatever
// the gate says; otherwise gate 0 selects the bulk transfer, and any other gate value the older
// Fwup requests. In both request pairs the data is sent only if the init request returned 0.
StTznRetWithSwitchResult CNetworkController::ExecFirmwareUpdate(CNetworkController *controller, const QByteArray &mac,
                                                                const QByteArray &image)
{
    // The size test matters because the MAC's raw octets are passed on as a pointer below, without
    // a length.
    if (!controller || mac.size() != static_cast<int>(KALDO_MAC_SIZE) || image.isEmpty())
        return StTznRetWithSwitchResult{TZN_RET_INVALID_ARGUMENT, 0, 0};
    const uint8_t *target = reinterpret_cast<const uint8_t *>(mac.constData());
    const uint8_t *data = reinterpret_cast<const uint8_t *>(image.constData());
    const int size = image.size();

    // A cancel of this switch ends this update, and nothing else.
    CTransferScope transfer(*controller, target);
    CDeviceInfoStore *store = Store();
    // Matched by the reset to 0 near the end. There is no return in between, so a failed update
    // clears the mark as well; keep it that way when adding a branch.
    if (store)
        store->SetModelFwUpdateExec(mac, 1);

    // Without a store the model counts as unknown, and the update type is still looked up for that
    // index.
    const int modelNo = store ? store->GetModelNo(mac) : CAddDeviceInfoManager::kUnknownIndex;
    const int updateType = CAddDeviceInfoManager::GetInstance()->GetFwUpdateType(modelNo);
    QString revision;
    if (store) {
        StModelDetailInfo detail;
        store->GetModelDetailInfo(mac, detail);
        revision = detail.GetFirmwareRevision();
    }
    const int gate = CheckFwUpdateGate(revision, mac);

    StTznRetWithSwitchResult result{0, 0, 0};
    if (updateType == 0) {
        result = controller->FwupExInitRequest(target, data, size);
        if (result.result == 0)
            result = controller->FwupExDataRequest(target, data, size);
    } else if (gate == 0) {
        // File kind 1 marks the data as a firmware image. SetBulkFile makes its own checks,
        // progress reports and failure report.
        result = controller->SetBulkFile(target, data, size, 1);
    } else {
        result = controller->FwupInitRequest(target);
        if (result.result == 0)
            result = controller->FwupDataRequest(target, data, size);
    }
    if (store)
        store->SetModelFwUpdateExec(mac, 0);
    return result;
}

StTznRetWithSwitchResult CNetworkController::GetFirmwareUpdateResult() const
{
    // The three fields are copied together under the lock, so a caller can't get a mix of two
    // updates. Before a first update has ended this gives the initial {0,0,0}, which looks like
    // success.
    std::lock_guard<std::mutex> lock(m_mxFwupResult);
    return m_fwupResult;
}

// Flags the local transfers first, then tells the switch, then waits. The return value reflects
// only the message: a wait that runs out is logged but does not change it.
int CNetworkController::CancelFileTransfer(const uint8_t *mac)
{
    if (!mac)
        return TZN_RET_INVALID_ARGUMENT;
    const QByteArray target = MacArray(mac);
    CancelTransfers(mac);
    const int result = SendCancelRequest(mac);

    // Wait (bounded) until the transfers to this switch have ended. The
    // cancel is applied again on every step: an update thread that has been
    // started but not yet begun its transfer is caught as well. Transfers to
    // other switches are neither waited for nor touched, and nothing is left
    // behind for transfers that start later.
    auto running = [&]() {
        // Two tests are needed: a transfer to this switch may run without the update thread, and
        // the update thread may be busy for this switch before its transfer is counted.
        if (RunningTransfers(mac) > 0)
            return true;
        std::lock_guard<std::mutex> lock(m_mxFwupResult);
        return m_busy.load() != 0 && m_fwupMac == target;
    };
    // Every start or end of a transfer and the end of the update thread pulse
    // the wake; the count is noted before the look, so none is missed.
    const auto deadline = CThreadWake::Clock::now() + std::chrono::milliseconds(m_cancelWaitMs);
    for (;;) {
        const uint64_t seen = m_transfersWake.Pulses();
        CancelTransfers(mac);
        // A stop of the controller ends the wait as well, so that shutting down isn't held up by a
        // slow transfer.
        if (!running() || m_stop.load())
            break;
        if (CThreadWake::Clock::now() >= deadline) {
            OutputDebugLog(QString::asprintf("%s(%d) transfer still running after the cancel", kCancelFileTransfer,
                                             __LINE__));
            break;
        }
        // A pulse may belong to another switch's transfer, so waking proves nothing by itself; the
        // loop goes round and looks again.
        m_transfersWake.WaitUntil(deadline,
                                  [&] { return m_transfersWake.Pulses() != seen || m_stop.load() != 0; });
    }
    return result;
}

int CNetworkController::TransferInterruption() const
{
    // The order sets which reason is reported when several flags are up: stop before cancel before
    // request abort. The bulk loop copies only positive values to otherError, so an abort shows as
    // result aborted with otherError 0.
    if (m_stop.load())
        return 8;
    if (IsTransferCancelled())
        return 7;
    if (m_requestAbort.load())
        return -1;
    return 0;
}

// ---- Configuration file --------------------------------------------------------

StTznRetWithSwitchResult CNetworkController::GetConfigFile(const uint8_t *mac, QByteArray *out)
{
    // Asks for block 1, 2, 3 and so on, appending each reply until the switch sends an empty
    // block. The data is gathered locally and handed over at the end, so *out is replaced, not
    // extended, once the arguments are accepted.
    StTznRetWithSwitchResult result{0, 0, 0};
    if (!mac || !out) {
        result.result = TZN_RET_INVALID_ARGUMENT;
        return result;
    }
    QByteArray collected;

    StFileTransferStart start;
    std::memset(&start, 0, sizeof(start));
    start.a = 2;
    start.b = 0;
    // A read has no file to check yet, so the start carries no value, where SetConfigFile sends
    // the CRC.
    start.valueKind = KALDO_VALUE_NULL;
    int32_t startStatus = 0;
    // Nothing has been read at this point, so a failed start leaves *out empty.
    if (!StartConfigTransfer(*this, kGetConfigFile, mac, start, &startStatus, result)) {
        *out = collected;
        return result;
    }

    std::unique_ptr<StFileTransferData> request(new StFileTransferData);
    std::unique_ptr<StFileTransferData> reply(new StFileTransferData);
    // 16 MiB in blocks of 512 makes 32768; the one added leaves room for the empty block that ends
    // a file of exactly that size.
    const int maxBlocks = kConfigReadMaxBytes / kConfigBlockSize + 1;
    for (int32_t block = 1;; ++block) {
        if (block > maxBlocks) {
            // A device that never sends the empty block must not make us grow without end.
            result.result = TZN_RET_TRANSFER_FAILED;
            OutputDebugLog(QString::asprintf("%s(%d) file longer than %d bytes; read stopped", kGetConfigFile,
                                             __LINE__, kConfigReadMaxBytes));
            break;
        }
        if (!ExchangeConfigBlock(*this, kGetConfigFile, mac, startStatus, block, nullptr, 0, request.get(), reply.get(),
                                 result))
            break;
        const int32_t length = reply->dataLength;
        // Only an empty block ends the read. A short one, say 100 octets, is appended and the next
        // block is still requested.
        if (length == 0)
            break;
        // The length comes from the device and is checked before it is used to copy. The tests run
        // left to right, so the sum is formed only with a length of 1 to 512 and cannot overflow.
        if (length < 0 || length > kConfigBlockSize || collected.size() + length > kConfigReadMaxBytes) {
            result.result = TZN_RET_TRANSFER_FAILED;
            OutputDebugLog(QString::asprintf("%s(%d) block %d has a bad length %d (read so far %d)", kGetConfigFile,
                                             __LINE__, block, length, collected.size()));
            break;
        }
        collected.append(reinterpret_cast<const char *>(reply->data), length);
    }
    *out = collected;
    return result;
}

StTznRetWithSwitchResult CNetworkController::SetConfigFile(const uint8_t *mac, const uint8_t *data, int size)
{
    StTznRetWithSwitchResult result{0, 0, 0};
    // An empty file is accepted, even with a null pointer: it is sent as a single block of length
    // 0.
    if (!mac || size < 0 || (size > 0 && !data)) {
        result.result = TZN_RET_INVALID_ARGUMENT;
        return result;
    }
    CMainWindowServices *services = CMainWindowServices::GetServices();

    StFileTransferStart start;
    std::memset(&start, 0, sizeof(start));
    // Computed before anything is sent, so a failure here leaves the switch untouched and no
    // progress begun.
    if (!Crc32Bytes(data, size, start.value.octets)) {
        result.result = TZN_RET_INVALID_ARGUMENT;
        return result;
    }
    // Equals the number of blocks the loop sends: 1000 bytes give 2 (512 and 488), 1024 bytes give
    // 3 (512, 512 and the empty one).
    if (services)
        services->SetConfigMaxReplyCount(size / kConfigBlockSize + 1);
    start.a = 0;
    start.b = 0;
    start.valueKind = KALDO_VALUE_OCTETS;
    start.octetLength = 4;
    int32_t startStatus = 0;
    if (!StartConfigTransfer(*this, kSetConfigFile, mac, start, &startStatus, result)) {
        // -1 tells the progress display that the write failed; the block loop reports a failure
        // the same way.
        if (services)
            services->SetConfigReplyCount(-1);
        return result;
    }

    std::unique_ptr<StFileTransferData> request(new StFileTransferData);
    std::unique_ptr<StFileTransferData> reply(new StFileTransferData);
    int offset = 0;
    for (int32_t block = 1;; ++block) {
        // Reports the blocks already answered when the next one is about to go: before block 2 is
        // sent the count becomes 1.
        if (block >= 2 && services)
            services->SetConfigReplyCount(block - 1);
        const int length = std::min(kConfigBlockSize, size - offset);
        if (!ExchangeConfigBlock(*this, kSetConfigFile, mac, startStatus, block, data + offset, length, request.get(),
                                 reply.get(), result)) {
            if (services)
                services->SetConfigReplyCount(-1);
            return result;
        }
        offset += length;
        // A short block (an empty one for a multiple of 512) ends the file.
        if (length < kConfigBlockSize)
            break;
    }
    return result;
}

// ---- Bulk transfer ---------------------------------------------------------------

int CNetworkController::GetBulkWindowSetting()
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services)
        return kBulkWindowMax;
    bool ok = false;
    // The whole text must be a decimal number in range: " 20 " gives 20, while "0", "101" and
    // "20x" fall back to 100.
    const int window = services->GetSettingIniData(0).trimmed().toInt(&ok, 10);
    return (ok && IsValidBulkWindow(window)) ? window : kBulkWindowMax;
}

// Negotiates window and block size with the switch, then sends the blocks window by window,
// waiting for one answer per window and repeating a window whose answer is missing. Once the
// arguments are accepted, each outcome passes through the report at the end, so the progress
// display learns of success and failure alike.
StTznRetWithSwitchResult CNetworkController::SetBulkFile(const uint8_t *mac, const uint8_t *data, int size,
                                                         int fileKind)
{
    StTznRetWithSwitchResult result{0, 0, 0};
    if (!mac || !data || size <= 0) {
        result.result = TZN_RET_INVALID_ARGUMENT;
        return result;
    }
    CMainWindowServices *services = CMainWindowServices::GetServices();
    // Stays true until the last window has been answered, so a newly added break counts as a
    // failure by default.
    bool failed = true;
    // A cancel of this switch ends this transfer, and nothing else.
    CTransferScope transfer(*this, mac);

    StBulkTransferStart start;
    std::memset(&start, 0, sizeof(start));
    start.mode = 0;
    start.b = fileKind;
    start.c = size;
    start.valueKind = KALDO_VALUE_OCTETS;
    start.octetLength = 4;
    // Window and block size are only a proposal; the values used for cutting the file come from
    // the switch's reply.
    start.e = GetBulkWindowSetting();
    start.f = kBulkBlockSize;
    int32_t window = 0;
    int32_t blockSize = 0;

    // Runs once. It exists so that a break at this level jumps to the common report below instead
    // of returning past it.
    do {
        if (!Crc32Bytes(data, size, start.value.octets)) {
            result.result = TZN_RET_INVALID_ARGUMENT;
            break;
        }

        // Start; a busy device may propose other sizes and is asked again,
        // a bounded number of times.
        bool started = false;
        // Passes 0 to 9 each send a start; pass 10 only logs and gives up, so a busy switch is
        // asked ten times at most.
        for (int busy = 0; busy <= kBulkBusyStartLimit; ++busy) {
            if (const int stop = TransferInterruption()) {
                result.result = TZN_RET_ABORTED;
                result.otherError = stop > 0 ? stop : 0;
                break;
            }
            if (busy == kBulkBusyStartLimit) {
                OutputDebugLog(QString::asprintf("%s(%d) BulkFileTransferInit still busy after %d replies",
                                                 kSetBulkFile, __LINE__, busy));
                result.result = TZN_RET_ABORTED;
                break;
            }
            StBulkTransferStartReply startReply;
            std::memset(&startReply, 0, sizeof(startReply));
            // Keeps the status of the previous busy reply if this request gets no answer.
            startReply.a = result.switchResult;
            result.result = BulkFileTransferInit(mac, &start, &startReply);
            result.switchResult = startReply.a;
            if (result.result != 0)
                break;
            if (startReply.a == kStatusDone) {
                // The device's own figures decide the cut of the file; they
                // must fit the block record and the window we can keep.
                if (!IsValidBulkWindow(startReply.fragmentCount) || !IsValidBulkBlockSize(startReply.f)) {
                    OutputDebugLog(QString::asprintf("%s(%d) BulkFileTransferInit reply window:%d block size:%d",
                                                     kSetBulkFile, __LINE__, startReply.fragmentCount,
                                                     startReply.f));
                    result.result = TZN_RET_ABORTED;
                    break;
                }
                window = startReply.fragmentCount;
                blockSize = startReply.f;
                started = true;
                break;
            }
            // Neither done nor busy means a refusal. The switch's own status is kept in
            // switchResult for the caller.
            if (startReply.a != kStatusBusy) {
                result.result = TZN_RET_ABORTED;
                break;
            }
            // The next start repeats the sizes proposed by the busy switch. If either is out of
            // range both are dropped, and the smallest pair is offered: window 1 with 512-byte
            // blocks.
            if (IsValidBulkWindow(startReply.fragmentCount) && IsValidBulkBlockSize(startReply.f)) {
                start.e = startReply.fragmentCount;
                start.f = startReply.f;
            } else {
                start.e = 1;
                start.f = kBulkSmallBlockSize;
            }
        }
        if (!started)
            break;

        // Blocks: the data blocks and one final empty block, sent window by window.
        const int dataBlocks = size / blockSize + (size % blockSize != 0 ? 1 : 0);
        // Example with 10000 bytes, block size 1452 and window 3: six full blocks and one of 1288
        // make 7 data blocks, the empty one makes 8, and these fill 3 windows (blocks 0-2, 3-5 and
        // 6-7).
        const int totalBlocks = dataBlocks + 1;
        const int windows = (totalBlocks + window - 1) / window;
        if (services)
            services->SetFwMaxReplyCount(windows);

        std::unique_ptr<StBulkTransferData> block(new StBulkTransferData);
        std::unique_ptr<StBulkTransferDataReply> reply(new StBulkTransferDataReply);
        bool ended = false;
        for (int w = 0; w < windows && !ended; ++w) {
            const int first = w * window;
            const int last = std::min(first + window, totalBlocks) - 1;
            // The retry count belongs to one window and starts again at 0 for the next. It grows
            // only on a time-out, so the header has no step.
            for (int retry = 0;;) {
                bool resend = false;
                for (int i = first; i <= last; ++i) {
                    // Looked at before each block, so a cancel takes effect in the middle of a
                    // window too. With resend still false, this break also leaves the retry loop,
                    // and ended stops the outer one.
                    if (const int stop = TransferInterruption()) {
                        result.result = TZN_RET_ABORTED;
                        result.otherError = stop > 0 ? stop : 0;
                        ended = true;
                        break;
                    }
                    const bool isFinal = (i == dataBlocks);
                    // For the final block this may lie past the end of the data (7 * 1452 = 10164
                    // in a file of 10000), so it must not be used there; the zero length and the
                    // isFinal test below see to that.
                    const int offset = i * blockSize;
                    const int length = isFinal ? 0 : std::min(blockSize, size - offset);
                    // The final block is also the last of its window, as it has the highest index.
                    const bool awaited = isFinal || i == last;
                    std::memset(block.get(), 0, sizeof(StBulkTransferData));
                    block->a = 0;
                    // Data blocks are numbered from 1 on the wire; number 0 with no data marks the
                    // end of the file.
                    block->b = isFinal ? 0 : i + 1;
                    if (length > 0)
                        std::memcpy(block->data, data + offset, static_cast<size_t>(length));
                    block->dataLength = length;

                    if (!awaited) {
                        // Only the window's last block is acknowledged; a lost one shows there.
                        BulkFileTransfer(mac, block.get(), reply.get(), false, 0, kBulkAckTimeoutMs);
                        // Progress here means sent, not acknowledged. After a resend the reported
                        // offset drops back to the start of the window.
                        EmitNotifyStatusFWUpdate(mac, offset, result);
                        continue;
                    }
                    reply->status = kStatusDone; // a real failure status only when a reply came
                    const int ret = BulkFileTransfer(mac, block.get(), reply.get(), true, 0,
                                                     isFinal ? kBulkFinalAckTimeoutMs : kBulkAckTimeoutMs);
                    // No answer does not tell which block was lost, so the window goes out again
                    // from its first block. The fifth time-out ends the transfer, which makes five
                    // sendings of one window at most.
                    if (ret == TZN_RET_TRANSFER_TIMEOUT) {
                        result.result = ret;
                        if (++retry >= kBulkWindowRetryLimit) {
                            OutputDebugLog(QString::asprintf("%s(%d) BulkFileTransfer RetryFail", kSetBulkFile,
                                                             __LINE__));
                            ended = true;
                        } else {
                            resend = true;
                        }
                        break;
                    }
                    // The status was preset to done, so a different value shows that the switch
                    // did reply, with an error. That status is passed on, and the window is not
                    // repeated.
                    if (ret == TZN_RET_TRANSFER_FAILED && reply->status != kStatusDone) {
                        result.switchResult = reply->status;
                        OutputDebugLog(QString::asprintf("%s(%d) BulkFileTransferReply Error:%d", kSetBulkFile,
                                                         __LINE__, reply->status));
                        result.result = TZN_RET_ABORTED;
                        ended = true;
                        break;
                    }
                    // Also overwrites the time-out left by an earlier try, so a window that
                    // succeeds on resend does not end with an old error.
                    result.result = ret;
                    if (ret != 0) {
                        // A wait ended by the stop or cancel flag says so, as the firmware loops do.
                        if (ret == TZN_RET_ABORTED) {
                            const int stop = TransferInterruption();
                            result.otherError = stop > 0 ? stop : 0;
                        }
                        ended = true;
                        break;
                    }
                    result.switchResult = reply->status;
                    // Counts answered windows, matching the maximum set before the loop: with 3
                    // windows it runs 1, 2, 3.
                    if (services)
                        services->SetFwReplyCount(w + 1, mac);
                    if (!isFinal)
                        EmitNotifyStatusFWUpdate(mac, offset, result);
                }
                // Reached with resend false both after an answered window and after a failure;
                // ended tells the two apart in the outer loop.
                if (!resend)
                    break;
            }
        }
        if (!ended)
            failed = false;
    } while (false);

    // Failure is reported as count -1 and offset -1, values that no progress report uses. It
    // covers failures before the first block as well, such as a refused start.
    if (failed) {
        if (services)
            services->SetFwReplyCount(-1, mac);
        EmitNotifyStatusFWUpdate(mac, -1, result);
    } else {
        // The full size is sent only here, after the empty final block was answered; earlier
        // reports carry the offset at which a block begins and so stay below it.
        EmitNotifyStatusFWUpdate(mac, size, result);
    }
    return result;
}
