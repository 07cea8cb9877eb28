#ifndef SLAVESFWUPDIALOG_H
#define SLAVESFWUPDIALOG_H

// The bulk firmware update: one row per switch (farthest from the PC first)
// whose last column walks through the switch's status, a progress bar and
// text, a log of the run (log folder, "revup"), and at the end the summary,
// the result report saved into the result folder and a button that writes
// the same report where the user chooses.
//
// The run is the update thread's (CFwupThread). The dialog holds the main
// window's other workers idle from its construction until the run has
// ended, and in any case until it goes away. The cancel button opens the
// cancel confirmation, which pauses the run while it asks. After a stop the
// run always ends: switches left transferred count as "transfer only",
// skipped ones as "not executed", and the end steps (summary, report) run
// once per run. OK appears only once the thread has finished, so closing
// never waits for a thread that waits for the dialog.
//
// Transfer progress arrives on the update thread through SetFwMaxReplyCount
// and SetFwReplyCount, which only emit queued signals; the bar is computed
// from each switch's share of the run, so it moves for any number of
// switches and never moves back.

#include "cancelmsgdialog.h"
#include "fwselfiledialog.h"
#include "fwup_thread.h"
#include "race_detector_handover.h"
#include "result_report.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QString>

#include <atomic>


class CRunLogNotice;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class SlavesFwupDialog : public QDialog
{
    Q_OBJECT

public:
    SlavesFwupDialog(const QList<StFwupFileSelect> &selection, QWidget *caller);
    ~SlavesFwupDialog() override;

    // Stores the flag for the thread; call before Start().
    void SetConfirmRevision(bool confirm);
    // Starts the run (the update thread).
    void Start();

    // Progress hooks (update thread): emit queued signals only.
    int SetFwMaxReplyCount(int count);
    void SetFwReplyCount(int count, const QByteArray &mac);

    // The status text of a switch (line feeds included).
    static QString GetFwupStatusText(int status, const StFwupTargetInfo &target);
    // The failure reason from the three result codes ("" when all are 0).
    static QString GetFailureReason(const StFwupTargetInfo &target);
    // The bar in percent for the switches' statuses and their transfer
    // fractions (0..1, read for status 1 only): each switch counts half for
    // its transfer and half for its result.
    static int ComputeFwupBar(const QList<int> &statuses, const QList<double> &transferFractions);

    // For the tests (GUI thread).
    const QList<StFwupTargetInfo *> &GetTargets() const { return m_targets; }
    QString GetLogFileName() const { return m_logFileName; }
    StResultReportOutcome GetReportOutcome() const { return m_reportOutcome; }
    int GetReportSaveCount() const { return m_reportSaves; }
    bool IsRunEnded() const { return m_ended; }
    CFwupThread *GetThread() const { return m_thread; }
    CancelMsgDialog *GetCancelDialog() const { return m_cancelMsgDialog; }

signals:
    void NotifyStatusFWUpdate_Slaves(int, QVariant);
    void UpdateProgressSignal(int count, QByteArray mac);
    void Signal_Start();
    void Signal_Stop();
    void Signal_Pause();
    void Signal_Resume();
    void Signal_AbortComplete();
    // Carries the expected reply count of the next transfer to the GUI thread.
    void MaxReplyCountSignal(int count);

public slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonSaveCsv_clicked();
    void UpdateProgress(int count, QByteArray mac);
    // References to the sending thread's arguments, read only once the
    // hand-over to this thread has been told to the race detector.
    void Slot_ChangeStatus(const QByteArray &mac, const SLAVES_FWUPDATE_STATUS &status);
    void Slot_AbortComplete();
    void Slot_Abort();
    void Slot_Pause();
    void Slot_Resume();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
#ifdef TZN_RACE_DETECTOR
    // Race-detector builds only: see the definition.
    bool event(QEvent *event) override;
#endif

private slots:
    void OnMaxReplyCount(int count);
    void OnThreadFinished();
    void OnAbortCompleteQueued();

private:
    void BuildForm();
    void FillTable();
    int RowOf(const QByteArray &mac) const;
    StFwupTargetInfo *TargetOf(const QByteArray &mac) const;
    void UpdateFwupProgressDisplay(StFwupTargetInfo &target, int status);
    void RaiseBar();
    void CreateLogMessage(const StFwupTargetInfo &target, int status);
    void CheckFwupFinished(bool force);
    void ShowEndButtons();
    QString TransferText() const;
    QString NameOf(const StFwupTargetInfo &target) const;

    CFwupThread *m_thread = nullptr;
    QPointer<CancelMsgDialog> m_cancelMsgDialog;
    QList<StFwupTargetInfo *> m_targets;
    int m_expectedReplyCount = 0;       // GUI thread
    QString m_logFileName;
    StResultSummary m_summary;
    bool m_confirmRevision = false;
    QHash<QByteArray, double> m_transferFraction;   // GUI thread
    bool m_stopRequested = false;
    bool m_ended = false;
    bool m_threadFinished = false;
    bool m_started = false;
    bool m_closing = false;
    bool m_idleHeld = false;
    StResultReportOutcome m_reportOutcome;
    int m_reportSaves = 0;

    QLabel *m_labelProgress = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QWidget *m_failedNotice = nullptr;
    QWidget *m_transferOnlyNotice = nullptr;
    CRunLogNotice *m_logNotice = nullptr;   // lines of the revup log lost
    QTableWidget *m_table = nullptr;
    QPushButton *m_pushButtonSaveCsv = nullptr;
    QPushButton *m_pushButtonCancel = nullptr;
    QPushButton *m_pushButtonOK = nullptr;
};

#endif // SLAVESFWUPDIALOG_H
