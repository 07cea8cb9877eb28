/*
 * Asks whether a bulk operation is to be aborted, or reports that it was. The constructor loads
 * four texts by kind and opens either with Yes and No or straight in the closing state with OK.
 * After Yes the kinds part ways: the firmware kinds signal their owner and stay open until its
 * completion signal switches them to the closing text, while the others emit Abort and poll the
 * main window services with a timer, which ends the dialog by itself.
 */
#include "cancelmsgdialog.h"
#include "ui_cancelmsgdialog.h"

#include "main_window_services.h"
#include "string_resource_common.h"
#include "tzn_standard_c_lib.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimerEvent>

namespace {

QString Where(const char *method, int line)
{
    return QStringLiteral("CancelMsgDialog::%1:L%2:").arg(QLatin1String(method)).arg(line);
}

QString CancelText(int key)
{
    return GetResourceMsg(QTznVariant(eCancelMessageType, key));
}

// The first message key of the kind's four texts (title, question, in
// progress, done), or -1 for a kind without texts.
int FirstKey(int kind)
{
    switch (kind) {
    case CancelMsgDialog::KindFwupQuestion:
    case CancelMsgDialog::KindFwupNotice:
        return 8;
    case CancelMsgDialog::KindConfigImportQuestion:
    case CancelMsgDialog::KindConfigImportNotice:
        return 4;
    case CancelMsgDialog::KindConfigExportQuestion:
    case CancelMsgDialog::KindConfigExportNotice:
        return 0;
    default:
        return -1;
    }
}

constexpr int kPollMs = 1000;

} // namespace

CancelMsgDialog::CancelMsgDialog(int kind, QWidget *owner)
    : QDialog(owner), ui(new Ui::CancelMsgDialog), m_owner(owner), m_kind(kind)
{
    ui->setupUi(this);
    // Four consecutive keys belong to one operation: kind 1 starts at 4, so its texts are 4, 5, 6
    // and 7. With -1 all four strings stay empty.
    const int first = FirstKey(kind);
    if (first >= 0) {
        m_title = CancelText(first);
        m_question = CancelText(first + 1);
        m_inProgress = CancelText(first + 2);
        m_done = CancelText(first + 3);
    }
    // The form's title names the firmware update; the CONFIG kinds show
    // their own operation instead.
    if (first >= 0 && !TalksToOwner())
        setWindowTitle(m_title);

    // The connections are made by signature text because the owner is known here only as a
    // QWidget, so a renamed slot still compiles and fails at run time.
    if (TalksToOwner() && m_owner) {
        connect(this, SIGNAL(Signal_Abort()), m_owner, SLOT(Slot_Abort()));
        connect(m_owner, SIGNAL(Signal_AbortComplete()), this, SLOT(Slot_AbortComplete()));
        connect(this, SIGNAL(Signal_Pause()), m_owner, SLOT(Slot_Pause()));
        connect(this, SIGNAL(Signal_Resume()), m_owner, SLOT(Slot_Resume()));
        // Must come after the connects above, or the owner would not receive it.
        emit Signal_Pause();
    }

    ui->label_title->setText(m_title);
    // Relies on the order of EKind: 0 to 2 are questions, and everything else, such as 4, opens in
    // the closing state.
    if (kind >= KindFwupQuestion && kind <= KindConfigExportQuestion) {
        ui->label_detail->setText(m_question);
        ui->pushButtonOK->hide();
    } else {
        ShowDone();
    }
}

CancelMsgDialog::~CancelMsgDialog()
{
    if (TalksToOwner() && m_owner) {
        disconnect(this, SIGNAL(Signal_Abort()), m_owner, SLOT(Slot_Abort()));
        disconnect(m_owner, SIGNAL(Signal_AbortComplete()), this, SLOT(Slot_AbortComplete()));
        disconnect(this, SIGNAL(Signal_Pause()), m_owner, SLOT(Slot_Pause()));
        disconnect(this, SIGNAL(Signal_Resume()), m_owner, SLOT(Slot_Resume()));
    }
    delete ui;
}

void CancelMsgDialog::ShowDone()
{
    ui->label_detail->setText(m_done);
    ui->pushButtonYes->hide();
    ui->pushButtonNo->hide();
    ui->pushButtonOK->show();
    ui->pushButtonOK->setFocus();
}

void CancelMsgDialog::Slot_AbortComplete()
{
    OutputDebugLog(Where(__func__, __LINE__));
    ShowDone();
}

void CancelMsgDialog::on_pushButtonOK_clicked()
{
    accept();
}

void CancelMsgDialog::on_pushButtonYes_clicked()
{
    OutputDebugLog(Where(__func__, __LINE__));
    ui->label_detail->setText(m_inProgress);
    ui->pushButtonYes->hide();
    ui->pushButtonNo->hide();
    if (TalksToOwner()) {
        // The owner has been paused since the constructor, so it is resumed before it is told to
        // abort. The dialog then stays open without buttons until Slot_AbortComplete.
        emit Signal_Resume();
        emit Signal_Abort();
        return;
    }
    emit Abort();
    m_timerId = startTimer(kPollMs, Qt::CoarseTimer);
}

void CancelMsgDialog::on_pushButtonNo_clicked()
{
    OutputDebugLog(Where(__func__, __LINE__));
    if (TalksToOwner())
        emit Signal_Resume();
    reject();
}

void CancelMsgDialog::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId || m_timerId == 0) {
        QDialog::timerEvent(event);
        return;
    }
    // Each tick ends its timer and starts a new one only while the operation still runs, so a
    // check happens about 1000 ms after the previous one. Without services the operation counts as
    // over.
    killTimer(m_timerId);
    m_timerId = 0;
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (services && services->GetSlavesOperateRunning()) {
        m_timerId = startTimer(kPollMs, Qt::CoarseTimer);
        return;
    }
    accept();
}

void CancelMsgDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" Escape ignored"));
    // The event is not passed to QDialog, whose own handling would reject the dialog on Escape.
    event->accept();
}

void CancelMsgDialog::resizeEvent(QResizeEvent *)
{
}

void CancelMsgDialog::closeEvent(QCloseEvent *event)
{
    OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" close request ignored"));
    event->ignore();
}
