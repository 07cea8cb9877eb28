/*
 * Runs a list of switches through a firmware update on one worker thread, which loops over the
 * records and moves each according to its Status. Transfers happen inside the loop, one after
 * another; the later revision reads are queued to reader threads, which leave their results in
 * m_checks for the loop to collect. The index of a target is shared by m_targets, m_checks and
 * m_macs, so the list must not change during a run. The mutex m_mx guards the event flag, the read
 * queue and the exchange of results. The dialog's slots set atomic flags and wake the loop, which
 * leaves when every status is final or a stop has been worked off, and then joins the readers.
 */
#include "fwup_thread.h"

#include "add_device_info.h"
#include "device_info_store.h"
#include "firmware_image.h"
#include "main_window_services.h"
#include "network_controller.h"
#include "race_detector_handover.h"
#include "string_resource_common.h"
#include "tzn_device_records.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

constexpr int kRevisionBufferSize = 65;
// The loop's pause between cycles that made no progress, so that a run
// held by another switch never spins.
constexpr int64_t kIdleCycleMs = 10;

// Statuses that need no further step in a run without a stop. TRANSFERRED still awaits its
// revision check and SKIP still becomes NOT_EXEC, so neither counts. The two abort statuses are
// absent too, because a stopped run leaves through IsAbortComplete.
bool IsFinal(int status)
{
    switch (status) {
    case SLAVES_FWUPDATE_STATUS_TRANSFER_FINISH:
    case SLAVES_FWUPDATE_STATUS_FAILED:
    case SLAVES_FWUPDATE_STATUS_FINISH:
    case SLAVES_FWUPDATE_STATUS_NOT_EXEC:
    case SLAVES_FWUPDATE_STATUS_REVISION_UNMATCH:
    case SLAVES_FWUPDATE_STATUS_REVISION_NOT_OBTAINED:
    case SLAVES_FWUPDATE_STATUS_FILE_REVISION_UNKNOWN:
        return true;
    default:
        return false;
    }
}

QString TargetText(const StFwupTargetInfo &target)
{
    return QStringLiteral("mac:%1 model:%2 name:%3")
        .arg(ConvertMacAddressToString(target.Mac), target.ModelName, target.SystemName);
}

} // namespace

CFwupThread::CFwupThread(QObject *dialog, QList<StFwupTargetInfo *> *targets)
    : QThread(dialog), m_dialog(dialog), m_targets(targets)
{
    // Registered by name because the status is an argument of a queued connection, which has to
    // copy it between threads.
    qRegisterMetaType<SLAVES_FWUPDATE_STATUS>("SLAVES_FWUPDATE_STATUS");
    if (m_dialog) {
        // Direct connections run these slots in the thread that emits the signal, not in the
        // worker. They therefore confine themselves to atomics, Notify() and start().
        connect(m_dialog, SIGNAL(Signal_Start()), this, SLOT(Slot_Start()), Qt::DirectConnection);
        connect(m_dialog, SIGNAL(Signal_Stop()), this, SLOT(Slot_Stop()), Qt::DirectConnection);
        connect(m_dialog, SIGNAL(Signal_Pause()), this, SLOT(Slot_Pause()), Qt::DirectConnection);
        connect(m_dialog, SIGNAL(Signal_Resume()), this, SLOT(Slot_Resume()), Qt::DirectConnection);
        // Blocking, because the loop reads Status again right after a change and relies on the
        // dialog having stored it. The dialog must live in another thread than the worker and keep
        // its event loop going, or the emit would wait forever.
        connect(this, SIGNAL(Signal_ChangeStatus(QByteArray, SLAVES_FWUPDATE_STATUS)), m_dialog,
                SLOT(Slot_ChangeStatus(QByteArray, SLAVES_FWUPDATE_STATUS)), Qt::BlockingQueuedConnection);
        // Direct again, so Slot_AbortComplete runs on the worker thread, while run() has yet to
        // stop its readers.
        connect(this, SIGNAL(Signal_AbortComplete()), m_dialog, SLOT(Slot_AbortComplete()), Qt::DirectConnection);
    }
}

CFwupThread::~CFwupThread()
{
    if (m_dialog) {
        disconnect(m_dialog, SIGNAL(Signal_Start()), this, SLOT(Slot_Start()));
        disconnect(m_dialog, SIGNAL(Signal_Stop()), this, SLOT(Slot_Stop()));
        disconnect(m_dialog, SIGNAL(Signal_Pause()), this, SLOT(Slot_Pause()));
        disconnect(m_dialog, SIGNAL(Signal_Resume()), this, SLOT(Slot_Resume()));
        disconnect(this, SIGNAL(Signal_ChangeStatus(QByteArray, SLAVES_FWUPDATE_STATUS)), m_dialog,
                   SLOT(Slot_ChangeStatus(QByteArray, SLAVES_FWUPDATE_STATUS)));
        disconnect(this, SIGNAL(Signal_AbortComplete()), m_dialog, SLOT(Slot_AbortComplete()));
    }
}

// ---- Slots (GUI thread) ----------------------------------------------------------

void CFwupThread::Slot_Start()
{
    // Cleared before the start, so that a stop made once the thread runs stays.
    m_stop.store(0);
    start(QThread::InheritPriority);
}

void CFwupThread::Slot_Stop()
{
    if (!isRunning())
        return;
    // The flag is stored before the wake-up, so the worker finds it set when it looks again.
    m_stop.store(1);
    Notify();
}

void CFwupThread::Slot_Pause()
{
    if (!isRunning())
        return;
    m_pause.store(1);
    Notify();
}

void CFwupThread::Slot_Resume()
{
    if (!isRunning())
        return;
    m_pause.store(0);
    Notify();
}

// ---- Waiting ----------------------------------------------------------------------

int64_t CFwupThread::MonotonicMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Example: with 3000 ms spent paused, a monotonic 20000 is 17000 here. A check entered at 15000
// has then used 2000 ms of its limit.
int64_t CFwupThread::ActiveMs() const
{
    return MonotonicMs() - m_pausedMs;
}

void CFwupThread::Notify()
{
    {
        // Setting the flag under the mutex closes the gap between the worker's test of m_event and
        // its sleep; without the lock a wake-up could fall into that gap and be lost.
        std::lock_guard<std::mutex> lock(m_mx);
        m_event = true;
    }
    m_cv.notify_all();
}

void CFwupThread::WaitEvent(int64_t deadlineMs)
{
    std::unique_lock<std::mutex> lock(m_mx);
    // deadlineMs must come from MonotonicMs(), since it is turned back into a time point of the
    // same steady clock.
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs));
    // An event raised while the loop was busy is still set here, so the wait returns at once. The
    // predicate also filters out spurious wake-ups.
    m_cv.wait_until(lock, deadline, [this] { return m_event; });
    m_event = false;
}

// ---- Status -----------------------------------------------------------------------

void CFwupThread::ChangeStatus(int index, SLAVES_FWUPDATE_STATUS status)
{
    StFwupTargetInfo *target = m_targets->at(index);
    // The clock and limit are set up before the dialog stores the new status, so a record in
    // CONFIRM_REVISION has a valid entry in m_checks.
    if (status == SLAVES_FWUPDATE_STATUS_CONFIRM_REVISION)
        EnterConfirm(index);
    EmitChangeStatus(target->Mac, status);
}

void CFwupThread::EmitChangeStatus(const QByteArray &mac, SLAVES_FWUPDATE_STATUS status)
{
    // The slot reads the arguments on this thread's stack and writes the
    // record's status while this thread waits; the slot's side is in
    // SlavesFwupDialog::Slot_ChangeStatus.
    TznHandoverRelease(m_dialog);
    emit Signal_ChangeStatus(mac, status);
    TznHandoverAcquire(m_dialog);
}

bool CFwupThread::AnyIn(std::initializer_list<int> statuses) const
{
    for (const StFwupTargetInfo *target : *m_targets) {
        if (std::find(statuses.begin(), statuses.end(), static_cast<int>(target->Status)) != statuses.end())
            return true;
    }
    return false;
}

bool CFwupThread::IsAbortComplete() const
{
    // A transferred switch does not hold up the abort: a stop leaves TRANSFERRED as it is. Waiting
    // and confirming switches must first be given their abort status by CheckProceedProcess_Stop.
    return m_stop.load() != 0 &&
           !AnyIn({SLAVES_FWUPDATE_STATUS_WAIT, SLAVES_FWUPDATE_STATUS_TRANSFER, SLAVES_FWUPDATE_STATUS_CONFIRM_REVISION});
}

bool CFwupThread::IsAllFinished() const
{
    for (const StFwupTargetInfo *target : *m_targets) {
        if (!IsFinal(target->Status))
            return false;
    }
    return true;
}

// ---- The loop ---------------------------------------------------------------------

void CFwupThread::run()
{
    if (!m_targets)
        return;
    m_controller = CMainWindowServices::RegisteredController();
    m_checks.assign(static_cast<size_t>(m_targets->size()), StCheck());
    // The readers get their own copies of the addresses, so that they need not touch the dialog's
    // records.
    m_macs.clear();
    for (const StFwupTargetInfo *target : *m_targets)
        m_macs.push_back(target->Mac);
    m_pausedMs = 0;

    bool finished = false;
    for (;;) {
        // Tested ahead of the finished flag, so a stop that arrives as the last switch ends is
        // still answered with Signal_AbortComplete.
        if (IsAbortComplete()) {
            emit Signal_AbortComplete();
            break;
        }
        if (m_pause.load() != 0) {
            // The revision check's clock stands still while paused.
            const int64_t from = MonotonicMs();
            while (m_pause.load() != 0 && m_stop.load() == 0)
                WaitEvent(MonotonicMs() + 1000);
            m_pausedMs += MonotonicMs() - from;
            continue;
        }
        if (finished)
            break;

        const int count = m_targets->size();
        // One pass gives each switch its next step. With three waiting switches that all transfer
        // well, the first two stop at TRANSFERRED because others still wait; the third finds none
        // waiting, moves all three to CONFIRM_REVISION and falls through to its own check. The
        // first two are checked from the next pass on.
        for (int i = 0; i < count; ++i) {
            const int status = m_targets->at(i)->Status;
            if (m_stop.load() != 0) {
                CheckProceedProcess_Stop(i);
                continue;
            }
            if (AnyIn({SLAVES_FWUPDATE_STATUS_TRANSFER}))
                continue;
            switch (status) {
            case SLAVES_FWUPDATE_STATUS_WAIT:
                if (!CheckProceedProcess_Wait(i))
                    break;
                // fall through
            case SLAVES_FWUPDATE_STATUS_TRANSFER:
                if (!CheckProceedProcess_Transfer(i))
                    break;
                // fall through
            case SLAVES_FWUPDATE_STATUS_TRANSFERRED:
                if (!CheckProceedProcess_TransferDone(i))
                    break;
                // fall through
            case SLAVES_FWUPDATE_STATUS_CONFIRM_REVISION:
                CheckProceedProcess_DuringConfirmRevision(i);
                break;
            case SLAVES_FWUPDATE_STATUS_SKIP:
                CheckProceedProcess_NotExecFwup(i);
                break;
            default:
                break;
            }
        }
        // Not left at once: one more turn lets the stop and pause tests at the top run first. An
        // empty list also ends this way, as there is no record that is not final.
        if (IsAllFinished()) {
            finished = true;
            continue;
        }

        // Sleep until the next read falls due, a read ends, a limit passes or
        // the dialog asks something; without a revision check under way,
        // a short pause.
        int64_t wakeAt = MonotonicMs() + kIdleCycleMs;
        bool checking = false;
        {
            // The readers write inFlight and resultReady under this mutex. A result stored after
            // it is released sets m_event, so the wait below does not sleep through it.
            std::lock_guard<std::mutex> lock(m_mx);
            const int64_t active = ActiveMs();
            for (int i = 0; i < count; ++i) {
                if (m_targets->at(i)->Status != SLAVES_FWUPDATE_STATUS_CONFIRM_REVISION)
                    continue;
                const StCheck &check = m_checks[static_cast<size_t>(i)];
                if (!checking) {
                    wakeAt = MonotonicMs() + 1000;
                    checking = true;
                }
                if (check.resultReady)
                    wakeAt = MonotonicMs();
                // The extra millisecond matches the time-out test, which asks for more than the
                // limit: entered at 0 with a limit of 300000, the check is over at 300001, and
                // waking at 300000 would be too early.
                int64_t due = check.enteredMs + check.limitMs + 1;
                // While a read is under way its end wakes the loop, so nextPollMs counts only when
                // none is.
                if (!check.inFlight)
                    due = std::min(due, check.nextPollMs);
                wakeAt = std::min(wakeAt, MonotonicMs() + std::max<int64_t>(0, due - active));
            }
        }
        if (wakeAt > MonotonicMs())
            WaitEvent(wakeAt);
    }
    StopReaders();
}

void CFwupThread::CheckProceedProcess_Stop(int index)
{
    const int status = m_targets->at(index)->Status;
    if (status == SLAVES_FWUPDATE_STATUS_WAIT)
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_ABORT);
    else if (status == SLAVES_FWUPDATE_STATUS_CONFIRM_REVISION)
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_ABORT_CONFIRM);
}

bool CFwupThread::CheckProceedProcess_Wait(int index)
{
    const StFwupTargetInfo &target = *m_targets->at(index);
    // The switch already has the file's revision. SKIP is a stopover, which
    // CheckProceedProcess_NotExecFwup turns into NOT_EXEC once no switch waits or transfers.
    if (IsSameFirmwareRevision(target.CurrentRevision, target.FWFileRevision)) {
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_SKIP);
        return false;
    }
    ChangeStatus(index, SLAVES_FWUPDATE_STATUS_TRANSFER);
    return true;
}

bool CFwupThread::CheckProceedProcess_Transfer(int index)
{
    StFwupTargetInfo &target = *m_targets->at(index);
    bool proceed = false;
    // Runs the whole transfer before it returns, which is what keeps transfers one at a time.
    // Without revision checking a good transfer ends at TRANSFER_FINISH, which is final.
    if (!ExecFwUpdate(target)) {
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_FAILED);
    } else if (m_confirm.load() != 0) {
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_TRANSFERRED);
        proceed = true;
    } else {
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_TRANSFER_FINISH);
    }
    // A stop that came during the transfer ends the switches still waiting;
    // this one keeps the outcome of its transfer.
    if (m_stop.load() != 0)
        return false;
    // During a pause the record stays at TRANSFERRED, and a later pass can take it up from there.
    return proceed && m_pause.load() == 0;
}

// The index is unused because the step concerns the whole list: when the last transfer is over,
// all transferred switches enter the check together. If the last switch failed, an earlier one at
// TRANSFERRED brings this about in the next pass.
bool CFwupThread::CheckProceedProcess_TransferDone(int)
{
    if (AnyIn({SLAVES_FWUPDATE_STATUS_WAIT, SLAVES_FWUPDATE_STATUS_TRANSFER}))
        return false;
    for (int i = 0; i < m_targets->size(); ++i) {
        if (m_targets->at(i)->Status == SLAVES_FWUPDATE_STATUS_TRANSFERRED)
            ChangeStatus(i, SLAVES_FWUPDATE_STATUS_CONFIRM_REVISION);
    }
    return true;
}

bool CFwupThread::CheckProceedProcess_NotExecFwup(int index)
{
    if (AnyIn({SLAVES_FWUPDATE_STATUS_WAIT, SLAVES_FWUPDATE_STATUS_TRANSFER}))
        return false;
    StFwupTargetInfo &target = *m_targets->at(index);
    const QByteArray revision = target.FWFileRevision.toUtf8();
    // Revision receives a message built around the file's revision, not a value read from the
    // switch. The UTF-8 copy is a named variable so that its bytes stay valid through the call.
    target.Revision = GetResourceMsg(QTznVariant(eFwupMessageType, FWUPMSG_FWUPDATE_STATUS_NOT_EXEC_CONFIRM_REVISION),
                                     revision.constData());
    OutputDebugLog(QStringLiteral("[CFwupThread::CheckProceedProcess_NotExecFwup] current:%1 file:%2")
                       .arg(target.CurrentRevision, target.FWFileRevision));
    OutputDebugLog(QStringLiteral("[CFwupThread::CheckProceedProcess_NotExecFwup] %1").arg(TargetText(target)));
    ChangeStatus(index, SLAVES_FWUPDATE_STATUS_NOT_EXEC);
    return true;
}

// ---- The revision check -------------------------------------------------------------

void CFwupThread::EnterConfirm(int index)
{
    std::lock_guard<std::mutex> lock(m_mx);
    StCheck &check = m_checks[static_cast<size_t>(index)];
    const int64_t now = ActiveMs();
    const bool reading = check.inFlight;
    check = StCheck();
    // A read still queued or running keeps its mark through the reset, so no second read of the
    // same switch is queued beside it.
    check.inFlight = reading;
    check.enteredMs = now;
    check.limitMs = std::max<int64_t>(0, m_confirmLimitMs.load());
    // The first read is due immediately.
    check.nextPollMs = now;
}

bool CFwupThread::CheckProceedProcess_DuringConfirmRevision(int index)
{
    StFwupTargetInfo &target = *m_targets->at(index);
    int64_t elapsed = 0;
    int64_t limit = 0;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        const StCheck &check = m_checks[static_cast<size_t>(index)];
        elapsed = ActiveMs() - check.enteredMs;
        limit = check.limitMs;
    }
    // Decided before the result is collected and applied only if there is none, so a revision that
    // is ready when the limit passes still counts.
    const bool timedOut = elapsed > limit;
    const int read = GetUpdatedRevision(index);
    if (timedOut && read != 0) {
        target.Revision = GetResourceMsg(
            QTznVariant(eFwupMessageType, FWUPMSG_FWUPDATE_STATUS_FINISH_ONLY_TRANSFER_NOT_OBTAINED_REVISION));
        OutputDebugLog(QStringLiteral("[CFwupThread::CheckProceedProcess_DuringConfirmRevision] time-out after %1 ms")
                           .arg(elapsed));
        OutputDebugLog(QStringLiteral("[CFwupThread::CheckProceedProcess_DuringConfirmRevision] revision:%1")
                           .arg(target.Revision));
        OutputDebugLog(QStringLiteral("[CFwupThread::CheckProceedProcess_DuringConfirmRevision] %1").arg(TargetText(target)));
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_REVISION_NOT_OBTAINED);
        return false;
    }
    if (read != 0)
        return true;
    if (m_stop.load() != 0) {
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_ABORT);
        return true;
    }
    // The verdict waits for the resume. A result collected just now is used up, so the switch is
    // read once more afterwards.
    if (m_pause.load() != 0)
        return true;
    const bool fileUnknown = target.FWFileRevision == FwUnknownRevisionText();
    // Say a switch runs 1.0 and the file holds 2.0. Reading 1.0 before any silence means keep
    // asking; 1.0 after a silence is REVISION_UNMATCH; 2.0 is FINISH; some other revision, such as
    // 3.0, is REVISION_UNMATCH at the end of this method.
    if (!fileUnknown && IsSameFirmwareRevision(target.Revision, target.CurrentRevision)) {
        bool restarted = false;
        {
            std::lock_guard<std::mutex> lock(m_mx);
            restarted = m_checks[static_cast<size_t>(index)].sawSilence;
        }
        if (!restarted) {
            // Not restarted into the new firmware yet.
            target.Revision = QStringLiteral("-");
            return true;
        }
        // It went silent for its restart and came back with the old
        // revision: it did not take the image.
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_REVISION_UNMATCH);
        return true;
    }
    if (fileUnknown) {
        ChangeStatus(index, SLAVES_FWUPDATE_STATUS_FILE_REVISION_UNKNOWN);
        return true;
    }
    ChangeStatus(index, IsSameFirmwareRevision(target.Revision, target.FWFileRevision)
                            ? SLAVES_FWUPDATE_STATUS_FINISH
                            : SLAVES_FWUPDATE_STATUS_REVISION_UNMATCH);
    return true;
}

int CFwupThread::GetUpdatedRevision(int index)
{
    StFwupTargetInfo &target = *m_targets->at(index);
    // With an unknown file revision there is nothing to compare, so no read is queued. The 0 lets
    // the caller go straight to FILE_REVISION_UNKNOWN.
    if (target.FWFileRevision == FwUnknownRevisionText()) {
        target.TznRet = 0;
        return 0;
    }
    bool ready = false;
    int ret = -1;
    QString text;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        StCheck &check = m_checks[static_cast<size_t>(index)];
        // Collects a finished read or queues the next one, not both in one call. The inFlight mark
        // limits each switch to one outstanding read, and the next falls due kPollIntervalMs after
        // this pickup.
        if (check.resultReady) {
            ready = true;
            check.resultReady = false;
            ret = check.readRet;
            text = check.readText;
            check.nextPollMs = ActiveMs() + kPollIntervalMs;
            // A read that no reply answered: the switch is restarting.
            if (ret == TZN_RET_TRANSFER_TIMEOUT)
                check.sawSilence = true;
        } else if (!check.inFlight && ActiveMs() >= check.nextPollMs) {
            check.inFlight = true;
            m_readQueue.push_back(index);
            m_readerCv.notify_one();
        }
    }
    // Called with the mutex released, because StartReaders locks it itself and a std::mutex cannot
    // be locked twice by one thread.
    StartReaders();
    // -1 stands for no result yet; a finished read that failed hands on its own code. Either way
    // Revision stays untouched.
    if (!ready || ret != 0)
        return ready ? ret : -1;
    target.TznRet = 0;
    target.Revision = text;
    if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore()) {
        StModelDetailInfo detail;
        // The stored detail is read first and written back with one field changed, so its other
        // fields are kept.
        store->GetModelDetailInfo(target.Mac, detail);
        detail.SetFirmwareRevision(text);
        store->SetModelDetailInfo(target.Mac, detail);
    }
    return 0;
}

// ---- Readers ------------------------------------------------------------------------

void CFwupThread::StartReaders()
{
    // The pool is created on the first queued read and kept until the run ends. If no thread could
    // be created, the list is still empty and the next call tries again while the queue holds
    // work.
    if (!m_readers.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (m_readQueue.empty())
            return;
        // StopReaders leaves this flag set, so without the reset the readers of a second run would
        // quit at once.
        m_readersQuit = false;
    }
    // One reader per switch up to the bound: 3 targets get 3 readers, 40 get 16.
    const int wanted = std::min(kReaderCount, std::max(1, m_targets->size()));
    for (int i = 0; i < wanted; ++i) {
        try {
            m_readers.emplace_back(&CFwupThread::ReaderLoop, this);
        } catch (const std::system_error &) {
            break;   // fewer readers; one is enough to go on
        }
    }
}

void CFwupThread::StopReaders()
{
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_readersQuit = true;
        m_readQueue.clear();
    }
    m_readerCv.notify_all();
    // Joined without the mutex, since a reader in the middle of a read needs it to store its
    // result. The join lasts until such reads have ended.
    for (std::thread &reader : m_readers)
        reader.join();
    m_readers.clear();
}

void CFwupThread::ReaderLoop()
{
    for (;;) {
        int index = -1;
        {
            std::unique_lock<std::mutex> lock(m_mx);
            m_readerCv.wait(lock, [this] { return m_readersQuit || !m_readQueue.empty(); });
            if (m_readersQuit)
                return;
            index = m_readQueue.front();
            m_readQueue.pop_front();
        }
        char buffer[kRevisionBufferSize];
        std::memset(buffer, 0, sizeof(buffer));
        const QByteArray &mac = m_macs[static_cast<size_t>(index)];
        int ret = -1;
        // The request runs outside the mutex, so a slow switch blocks neither the loop nor the
        // other readers.
        if (m_controller)
            ret = m_controller->GetFirmwareRevisionConcurrent(reinterpret_cast<const uint8_t *>(mac.constData()),
                                                              buffer, kRevisionBufferSize, 1);
        {
            std::lock_guard<std::mutex> lock(m_mx);
            StCheck &check = m_checks[static_cast<size_t>(index)];
            check.inFlight = false;
            check.resultReady = true;
            check.readRet = ret;
            // strnlen keeps the text within the buffer even if no terminating zero was written.
            check.readText = QString::fromUtf8(buffer, static_cast<int>(strnlen(buffer, sizeof(buffer))));
            // Set directly because the mutex is already held; Notify() would try to lock it again.
            m_event = true;
        }
        m_cv.notify_all();
    }
}

// ---- One transfer --------------------------------------------------------------------

bool CFwupThread::ExecFwUpdate(StFwupTargetInfo &target)
{
    StTznRetWithSwitchResult result;
    TZN_MEMSET(&result, 0, sizeof(result));
    // Starts as a failure, so a path that sends nothing, such as one without a controller, cannot
    // pass for success at the end.
    result.result = -1;

    if (target.FWFilePath.isEmpty()) {
        target.OtherError = FWUP_ERROR_NO_FILE;
        return false;
    }
    // The image must be made for this model, whatever the dialog passed on:
    // read again through the reader the dialogs use.
    QByteArray image;
    const StFwImageHeader header = ReadFwImageFile(target.FWFilePath, target.ModelName, &image);
    // How the file read ended is judged before the header verdict, which only matters once the
    // bytes are there.
    switch (header.file) {
    case EWholeFileRead::Ok:
        break;
    case EWholeFileRead::TooLarge:
        target.OtherError = FWUP_ERROR_FILE_TOO_LARGE;
        return false;
    case EWholeFileRead::NoMemory:
        target.OtherError = FWUP_ERROR_MEMORY;
        return false;
    case EWholeFileRead::NotRegularFile:
    case EWholeFileRead::Unreadable:
        target.OtherError = FWUP_ERROR_OPEN;
        return false;
    }
    if (image.isEmpty()) {
        OutputDebugLog(QStringLiteral("[ERR][%1][%2] FW更新に失敗").arg(QStringLiteral("CFwupThread::ExecFwUpdate")).arg(__LINE__));
        target.OtherError = FWUP_ERROR_NO_FILE;
        return false;
    }
    switch (header.result) {
    case EFwImageHeader::ModelUnknown:
        // No firmware for a switch whose model is not known.
        OutputDebugLog(QStringLiteral("[CFwupThread::ExecFwUpdate] model not known: %1").arg(TargetText(target)));
        target.OtherError = FWUP_ERROR_MODEL_NO_UPDATE;
        return false;
    case EFwImageHeader::WrongModel:
        OutputDebugLog(QStringLiteral("[CFwupThread::ExecFwUpdate] image of another model: %1").arg(TargetText(target)));
        target.OtherError = FWUP_ERROR_OTHER_MODEL;
        return false;
    case EFwImageHeader::Corrupt:
        OutputDebugLog(QStringLiteral("[CFwupThread::ExecFwUpdate] corrupt image: %1").arg(TargetText(target)));
        target.OtherError = FWUP_ERROR_CORRUPT_IMAGE;
        return false;
    default:
        break;
    }

    // The gate picks the way of sending: 0 uses SetBulkFile, 1 uses ExecFirmwareUpdate after a
    // check that the model supports updates. With another value nothing is sent and the result
    // stays -1.
    const int gate = CheckFwUpdateGate(target.CurrentRevision, target.Mac);
    uint8_t mac[6];
    if (ConvertByteArrayToMacBytes(target.Mac, mac) != 0)
        return false;
    CNetworkController *controller = CMainWindowServices::RegisteredController();
    if (gate == 0) {
        if (controller)
            result = controller->SetBulkFile(mac, reinterpret_cast<const uint8_t *>(image.constData()), image.size(), 1);
    } else if (gate == 1) {
        CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
        // Without a store the model number is kUnknownIndex, and the support check decides on
        // that.
        const int modelNo = store ? store->GetModelNo(target.Mac) : CAddDeviceInfoManager::kUnknownIndex;
        if (!CAddDeviceInfoManager::GetInstance()->IsFwUpdateSupported(modelNo)) {
            OutputDebugLog(QStringLiteral("[ERR][%1][%2] FW更新に失敗").arg(QStringLiteral("CFwupThread::ExecFwUpdate")).arg(__LINE__));
            result.otherError = FWUP_ERROR_MODEL_NO_UPDATE;
        } else if (controller) {
            result = CNetworkController::ExecFirmwareUpdate(controller, target.Mac, image);
        }
    }
    target.TznRet = result.result;
    target.SwitchResult = result.switchResult;
    target.OtherError = result.otherError;
    // All three codes must be zero: a request that went through with result 0 but came back with a
    // switchResult of 3 is a failed update.
    return result.result == 0 && result.switchResult == 0 && result.otherError == 0;
}
