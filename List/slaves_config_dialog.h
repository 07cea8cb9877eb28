#ifndef SLAVES_CONFIG_DIALOG_H
#define SLAVES_CONFIG_DIALOG_H

// What the bulk CONFIG import and export dialogs share: one worker thread per
// switch, farthest switch from the PC first, a progress bar and text, a
// result table, a log line per event, the result report at the end and a
// CSV copy of it, and cancelling between switches. The two dialogs differ in
// their thread, texts, log and report kind and in the import's progress
// within a switch.

#include "config_target_info.h"
#include "result_report.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class CConfigTransferThread;
class CRunLogNotice;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The progress bar of a bulk import: handled switches plus the share of the
// current one (0 to 1) in percent of all targets, for any number of targets.
int ConfigImportProgressValue(int handled, double fraction, int targets);

class CSlavesConfigDialog : public QDialog
{
    Q_OBJECT
public:
    ~CSlavesConfigDialog() override;

    // The rows in processing order, and the run's state (for the owner and tests).
    const QList<StConfigTargetInfo> &Targets() const { return m_targets; }
    int HandledCount() const { return m_handled; }
    bool IsFinished() const { return m_finished; }
    QString LogFileName() const { return m_logFileName; }
    const StResultSummary &Summary() const { return m_summary; }
    int ProgressValue() const;
    // True while a switch's thread is outstanding (its end not yet handled).
    bool IsSwitchRunning() const { return !m_thread.isNull(); }
    // True while the cancel confirmation is open.
    bool IsAskingCancel() const { return m_askingCancel; }

signals:
    // The end of a switch has been handled (the next may have started).
    void SwitchHandled();

public:


protected:
    enum EKind { eImport = 0, eExport = 1 };
    CSlavesConfigDialog(EKind kind, const QList<StConfigFileSelInfo> &list, QWidget *parent);

    // Called by the derived constructor, once the object is whole: builds
    // the rows and starts the first switch.
    void Begin();
    virtual CConfigTransferThread *CreateThread(const QByteArray &mac, const QString &path) = 0;
    // The bar at the end of a switch, and after the last.
    virtual void ProgressAtSwitchEnd();
    void SetProgress(int value);

    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    const EKind m_kind;
    QList<StConfigTargetInfo> m_targets;
    int m_targetCount = 0;
    int m_handled = 0;
    QProgressBar *m_progressBar = nullptr;

private slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonSaveCsv_clicked();
    void SlaveOperateFin();

private:
    void StartNextSlave();
    void ApplyOperateResult();
    void AbortRemainingSlaves();
    void FinishOperate();
    void CreateLogMsg(int kind);
    QString FailureReason(const StConfigTargetInfo &row) const;
    QString GetResultText(const StConfigTargetInfo &row, bool singleLine) const;
    void CreateHeaderList_SlaveInfo();
    void DispList_SlaveInfo();
    void CreateResultDetailList();
    // The cancel confirmation (kinds of CancelMsgDialog): the question's
    // answer, 1 yes (given once the running switch's end is handled) or 0 no;
    // and the closing notice, which stays a child of this dialog.
    int AskCancel(int kind);
    void ShowCancelNotice(int kind);
    QString Message(int key, const QStringList &args = QStringList()) const;
    int ReportKind() const { return m_kind == eImport ? RESULT_KIND_CONFIG_IMPORT : RESULT_KIND_CONFIG_EXPORT; }
    QString LogFolder() const;

    QList<StConfigFileSelInfo> m_list;
    QPointer<CConfigTransferThread> m_thread;
    bool m_cancelRequested = false;
    bool m_askingCancel = false;
    bool m_finished = false;
    int m_completed = 0;
    int m_failed = 0;
    int m_aborted = 0;
    QString m_logFileName;
    CRunLogNotice *m_logNotice = nullptr;   // lines of the run's log lost
    StResultSummary m_summary;

    QLabel *m_labelTitle = nullptr;
    QLabel *m_labelDoing = nullptr;
    QLabel *m_failedPicture = nullptr;
    QLabel *m_failedText = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_saveCsv = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
};

#endif // SLAVES_CONFIG_DIALOG_H
