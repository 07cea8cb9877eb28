#ifndef CANCELMSGDIALOG_H
#define CANCELMSGDIALOG_H

// The small dialog a bulk operation shows when the user presses its cancel
// button: it asks whether to abort, shows that the abort is under way, and
// finally says that the operation was aborted.
//
// Kinds: 0 firmware update, 1 CONFIG import, 2 CONFIG export (the question);
// 3, 4, 5 the same operations' closing notice (OK only). The firmware kinds
// (0, 3) talk to their owner through signals: the owner offers the slots
// Slot_Abort, Slot_Pause, Slot_Resume and the signal Signal_AbortComplete.
// Opening kind 0 already pauses the owner. The CONFIG kinds are run with
// exec(): 0 after No, 1 once the abort is over (the main window's
// operation-running flag has dropped) or after OK.
//
// Escape and a close request are logged and ignored in every state, so the
// dialog ends only through its buttons or its timer, even where the window
// manager offers a close that the owner removed.

#include <QDialog>
#include <QString>

namespace Ui {
class CancelMsgDialog;
}

class CancelMsgDialog : public QDialog
{
    Q_OBJECT

public:
    enum EKind : int {
        KindFwupQuestion = 0,
        KindConfigImportQuestion = 1,
        KindConfigExportQuestion = 2,
        KindFwupNotice = 3,
        KindConfigImportNotice = 4,
        KindConfigExportNotice = 5,
    };

    CancelMsgDialog(int kind, QWidget *owner);
    ~CancelMsgDialog() override;

    int GetKind() const { return m_kind; }

signals:
    void SelYes();
    void Abort();
    void Signal_Abort();
    void Signal_Pause();
    void Signal_Resume();

public slots:
    void Slot_AbortComplete();
    void on_pushButtonOK_clicked();
    void on_pushButtonYes_clicked();
    void on_pushButtonNo_clicked();

protected:
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool TalksToOwner() const { return m_kind == KindFwupQuestion || m_kind == KindFwupNotice; }
    void ShowDone();

    Ui::CancelMsgDialog *ui;
    QWidget *m_owner;
    int m_kind;
    QString m_title;
    QString m_question;
    QString m_inProgress;
    QString m_done;
    int m_timerId = 0;
};

#endif // CANCELMSGDIALOG_H
