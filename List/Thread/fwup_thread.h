#ifndef FWUP_THREAD_H
#define FWUP_THREAD_H

// The worker of the bulk firmware update: takes a list of switches through
// the firmware status machine. A switch that already runs the file's
// revision is skipped; the others receive the image one at a time; after
// the last transfer each switch is asked for its new revision until it
// reports one, its own time limit passes (time spent paused does not count)
// or a stop arrives. Every status change goes to the dialog through
// Signal_ChangeStatus, which blocks until the dialog's slot has stored it in
// the record; the thread never writes Status itself.
//
// Revision reads run on a small pool of reader threads outside the request
// engine's lock, so a switch that stays silent through its restart holds up
// only its own reader and every switch is asked every few seconds however
// many restart together.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CNetworkController;
class CDeviceInfoStore;

// The numbers are fixed: the dialog's texts, counts and progress are keyed
// on them.
enum SLAVES_FWUPDATE_STATUS : int {
    SLAVES_FWUPDATE_STATUS_WAIT = 0,
    SLAVES_FWUPDATE_STATUS_TRANSFER = 1,
    SLAVES_FWUPDATE_STATUS_TRANSFERRED = 2,
    SLAVES_FWUPDATE_STATUS_TRANSFER_FINISH = 3,
    SLAVES_FWUPDATE_STATUS_FAILED = 4,
    SLAVES_FWUPDATE_STATUS_ABORT = 5,
    SLAVES_FWUPDATE_STATUS_CONFIRM_REVISION = 6,
    SLAVES_FWUPDATE_STATUS_FINISH = 7,
    SLAVES_FWUPDATE_STATUS_ABORT_CONFIRM = 8,
    SLAVES_FWUPDATE_STATUS_SKIP = 9,
    SLAVES_FWUPDATE_STATUS_NOT_EXEC = 10,
    SLAVES_FWUPDATE_STATUS_REVISION_UNMATCH = 11,
    SLAVES_FWUPDATE_STATUS_REVISION_NOT_OBTAINED = 12,
    SLAVES_FWUPDATE_STATUS_FILE_REVISION_UNKNOWN = 13,
};
Q_DECLARE_METATYPE(SLAVES_FWUPDATE_STATUS)

// Local errors (OtherError, eGeneralError codes) of a transfer that failed
// before anything was sent.
enum EFwupLocalError : int {
    FWUP_ERROR_NO_FILE = 1,            // no path, or an empty file
    FWUP_ERROR_OPEN = 3,               // the file cannot be opened, or is no regular file
    FWUP_ERROR_MEMORY = 6,             // no memory for the image
    FWUP_ERROR_MODEL_NO_UPDATE = 11,   // the model takes no firmware update, or is not known
    FWUP_ERROR_OTHER_MODEL = 12,       // the image's header names another model
    FWUP_ERROR_FILE_TOO_LARGE = 13,    // above kFwImageMaxBytes
    FWUP_ERROR_CORRUPT_IMAGE = 14,     // the header cannot be read (container, truncation)
};

// One target switch; the dialog owns and fills it.
struct StFwupTargetInfo {
    QString Route;
    QString Label;
    QString ModelName;
    QString SystemName;
    QString Revision = QStringLiteral("-");
    QString CurrentRevision;
    SLAVES_FWUPDATE_STATUS Status = SLAVES_FWUPDATE_STATUS_WAIT;
    QByteArray Mac;
    QString FWFilePath;
    QString FWFileRevision;
    int TznRet = -1;
    int SwitchResult = 0;
    int OtherError = 0;
};

class CFwupThread : public QThread
{
    Q_OBJECT
public:
    // The limit of each switch's revision check, from its entry into 6.
    static constexpr int64_t kConfirmLimitMs = 300000;
    // A switch is asked again this long after its previous read ended.
    static constexpr int64_t kPollIntervalMs = 1000;
    // Revision readers at most.
    static constexpr int kReaderCount = 16;

    CFwupThread(QObject *dialog, QList<StFwupTargetInfo *> *targets);
    ~CFwupThread() override;

    void SetConfirmRevision(bool confirm) { m_confirm.store(confirm ? 1 : 0); }
    // A shorter limit of the revision check (for tests); read when a switch enters 6.
    void SetConfirmLimitMs(int64_t ms) { m_confirmLimitMs.store(ms); }

signals:
    void Signal_ChangeStatus(const QByteArray &mac, const SLAVES_FWUPDATE_STATUS &status);
    void Signal_AbortComplete();

public slots:
    void Slot_Start();
    void Slot_Stop();
    void Slot_Pause();
    void Slot_Resume();

protected:
    void run() override;

private:
    // Per switch, beside its record: the revision check's clock and reads.
    struct StCheck {
        int64_t enteredMs = -1;   // active clock at the entry into 6
        int64_t limitMs = 0;
        int64_t nextPollMs = 0;   // active clock of the next read
        bool inFlight = false;
        bool resultReady = false;
        int readRet = -1;
        QString readText;
        bool sawSilence = false;  // a read failed since the entry into 6: the switch restarted
    };

    void ChangeStatus(int index, SLAVES_FWUPDATE_STATUS status);
    // Sends the status signal (a blocking queued call) and tells the race
    // detector of the hand-over that QtCore's queue and semaphore make.
    void EmitChangeStatus(const QByteArray &mac, SLAVES_FWUPDATE_STATUS status);
    bool AnyIn(std::initializer_list<int> statuses) const;
    bool IsAbortComplete() const;
    bool IsAllFinished() const;
    void EnterConfirm(int index);

    bool CheckProceedProcess_Wait(int index);
    bool CheckProceedProcess_Transfer(int index);
    bool CheckProceedProcess_TransferDone(int index);
    bool CheckProceedProcess_DuringConfirmRevision(int index);
    bool CheckProceedProcess_NotExecFwup(int index);
    void CheckProceedProcess_Stop(int index);
    bool ExecFwUpdate(StFwupTargetInfo &target);
    // 0 with the revision in target.Revision, non-zero when not read (yet).
    int GetUpdatedRevision(int index);

    // The clock of the revision check: monotonic milliseconds less the time
    // spent paused.
    int64_t ActiveMs() const;
    int64_t MonotonicMs() const;

    // The reader pool.
    void StartReaders();
    void StopReaders();
    void ReaderLoop();
    void QueueRead(int index);

    // Waits until something the loop reacts to happens (a read result, a
    // stop, pause or resume) or deadlineMs on the monotonic clock passes.
    void WaitEvent(int64_t deadlineMs);
    void Notify();

    QObject *m_dialog;
    QList<StFwupTargetInfo *> *m_targets;
    std::atomic<uint8_t> m_stop{0};
    std::atomic<uint8_t> m_pause{0};
    std::atomic<uint8_t> m_confirm{1};
    std::atomic<int64_t> m_confirmLimitMs{kConfirmLimitMs};

    std::vector<StCheck> m_checks;    // worker thread only, except under m_mx
    int64_t m_pausedMs = 0;           // worker thread only

    std::mutex m_mx;                  // the event flag, the read queue and the results
    std::condition_variable m_cv;     // the worker waits here
    std::condition_variable m_readerCv;
    bool m_event = false;
    bool m_readersQuit = false;
    std::deque<int> m_readQueue;
    std::vector<QByteArray> m_macs;   // per index, fixed while readers run
    std::vector<std::thread> m_readers;
    CNetworkController *m_controller = nullptr;
};

#endif // FWUP_THREAD_H
