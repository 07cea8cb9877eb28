/*
 * Sends a firmware image, picked on the PC, to one agent and follows the transfer until it ends,
 * fails or is aborted. Choosing a file fills m_image and leads to state 1; the update button hands
 * those bytes to the controller, and queued store notices then drive UpdateStatusFW. An abort runs
 * on m_cancelThread, which touches no widget and reports only through m_cancelDone, polled by a
 * timer on the GUI thread. FinishAbortIfDone is reached both from that poll and from a negative
 * notice, since either may come first.
 */
#include "firmupdatedialog.h"

#include "device_info_store.h"
#include "file_chooser.h"
#include "firmware_image.h"
#include "main_window_services.h"
#include "network_controller.h"
#include "string_resource_common.h"
#include "tzn_device_records.h"
#include "tzn_standard_c_lib.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

namespace {

QString Where(const char *method, int line)
{
    return QStringLiteral("firmupdatedialog::%1:L%2:").arg(QLatin1String(method)).arg(line);
}

// The controller's answer when another firmware transfer runs.
constexpr int kOtherErrorBusy = 9;

} // namespace

// The widgets must exist before SetState uses them. The timers are made last, so the SetState(0)
// call here runs while m_requestTimer is still null. Without a registered store no progress notice
// is connected.
firmupdatedialog::firmupdatedialog(const QByteArray &mac, QWidget *parent) : QDialog(parent), m_mac(mac)
{
    BuildForm();
    m_progressBar->hide();
    SetState(0);

    QString name;
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    if (store) {
        name = store->GetModelDispName(m_mac);
        // The transfer's notices for this agent come straight from the store.
        if (auto *object = dynamic_cast<QObject *>(store))
            connect(object, SIGNAL(NotifyStatusFWUpdateOf(QByteArray, qint64, int, int, int)), this,
                    SLOT(OnStoreProgress(QByteArray, qint64, int, int, int)), Qt::QueuedConnection);
    }
    setWindowTitle(QStringLiteral("%1-[%2]").arg(tr("ファームウェア更新"), ConvertToDisplayText(name)));

    m_requestTimer = new QTimer(this);
    m_requestTimer->setSingleShot(true);
    connect(m_requestTimer, &QTimer::timeout, this, &firmupdatedialog::OnRequestTimeout);
    m_cancelPoll = new QTimer(this);
    m_cancelPoll->setInterval(50);
    connect(m_cancelPoll, &QTimer::timeout, this, &firmupdatedialog::OnCancelPoll);
}

firmupdatedialog::~firmupdatedialog()
{
    // The override cursor belongs to the whole application, so it would outlast the dialog if it
    // were left set.
    RestoreCursor();
    // Only when the owner deletes the dialog during an abort: the cancel's
    // own wait is bounded.
    if (m_cancelThread.joinable())
        m_cancelThread.join();
}

void firmupdatedialog::BuildForm()
{
    QFont font(QStringLiteral("Meiryo UI"));
    setFont(font);
    resize(355, 233);
    setMinimumWidth(355);
    setFixedHeight(233);
    auto *layout = new QVBoxLayout(this);

    m_groupBoxFirmware = new QGroupBox(tr("PCからのファームウェア更新"), this);
    m_groupBoxFirmware->setObjectName(QStringLiteral("groupBoxFirmware"));
    m_groupBoxFirmware->setMinimumHeight(100);
    auto *group = new QVBoxLayout(m_groupBoxFirmware);
    auto *row = new QHBoxLayout;
    m_lineEditFirmwarePath = new QLineEdit(m_groupBoxFirmware);
    m_lineEditFirmwarePath->setObjectName(QStringLiteral("lineEditFirmwarePath"));
    m_lineEditFirmwarePath->setReadOnly(true);
    m_pushButtonFileSelect = new QPushButton(tr("ファイル選択"), m_groupBoxFirmware);
    m_pushButtonFileSelect->setObjectName(QStringLiteral("pushButtonFileSelect"));
    row->addWidget(m_lineEditFirmwarePath, 1);
    row->addWidget(m_pushButtonFileSelect);
    group->addLayout(row);
    m_progressBar = new QProgressBar(m_groupBoxFirmware);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    group->addWidget(m_progressBar);
    m_pushButtonUpdate = new QPushButton(tr("更新"), m_groupBoxFirmware);
    m_pushButtonUpdate->setObjectName(QStringLiteral("pushButtonUpdate"));
    group->addWidget(m_pushButtonUpdate);
    layout->addWidget(m_groupBoxFirmware);

    auto *note = new QLabel(tr("※ファームウェア更新後、スイッチを再起動します"), this);
    note->setObjectName(QStringLiteral("label_3"));
    layout->addWidget(note);
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setCenterButtons(true);
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QPushButton *button : {m_pushButtonFileSelect, m_pushButtonUpdate})
        button->setAutoDefault(false);
    // The slots are connected by hand. Their names also fit Qt's connect-by-name pattern, so
    // adding connectSlotsByName() here would make each click run its slot twice.
    connect(m_pushButtonFileSelect, &QPushButton::clicked, this, &firmupdatedialog::on_pushButtonFileSelect_clicked);
    connect(m_pushButtonUpdate, &QPushButton::clicked, this, &firmupdatedialog::on_pushButtonUpdate_clicked);
}

// The one place that writes m_state after construction. The buttons, the caption and the request
// timer are derived from it here, so they cannot disagree with it.
void firmupdatedialog::SetState(int state)
{
    m_state = state;
    static const char *const captions[] = {QT_TR_NOOP("更新"), QT_TR_NOOP("更新"), QT_TR_NOOP("ファームウェア更新要求中"),
                                           QT_TR_NOOP("ファームウェア更新中断"),
                                           QT_TR_NOOP("ファームウェア更新中断処理中")};
    // The caption index is clamped to 0..4, so a state of 7 would show the text of state 4 instead
    // of reading past the array.
    m_pushButtonUpdate->setText(tr(captions[std::min(std::max(state, 0), 4)]));
    m_pushButtonUpdate->setEnabled(state == 1 || state == 3);
    m_pushButtonFileSelect->setEnabled(state <= 1);
    m_buttonBox->setEnabled(state <= 1);
    // Entering state 2 starts the wait for the first notice; any other state stops it. The null
    // check covers the constructor's first call.
    if (state == 2)
        m_requestTimer->start(m_requestTimeoutMs);
    else if (m_requestTimer)
        m_requestTimer->stop();
    emit StateChanged(state);
}

void firmupdatedialog::ShowPath()
{
    if (m_path.isEmpty())
        return;
    // Elides on the left so that the file name at the end stays readable. In a field 200 pixels
    // wide the text gets 192. m_path keeps the full path.
    m_lineEditFirmwarePath->setText(QFontMetrics(m_lineEditFirmwarePath->font())
                                        .elidedText(m_path, Qt::ElideLeft, m_lineEditFirmwarePath->width() - 8));
}

void firmupdatedialog::ShowWarning()
{
    QMessageBox::warning(this, tr("警告"), tr("ファームウェア更新に失敗しました。"), QMessageBox::Ok);
}

// m_cursorSet pairs each setOverrideCursor with one restore, so repeated calls do not pop a cursor
// that other code has set.
void firmupdatedialog::RestoreCursor()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

bool firmupdatedialog::AcceptImage(const QByteArray &image, const StFwImageHeader &header, const QString &model)
{
    if (image.isEmpty())
        return true;   // refused by the update button, with the warning
    if (header.result == EFwImageHeader::ModelUnknown) {
        // No image can be checked against a model that is not known, and
        // none is sent unchecked.
        QMessageBox::warning(this, tr("警告"),
                             tr("このエージェントの機種が分からないため、ファームウェアを更新できません。\n"
                                "機種名が表示されてから、もう一度ファイルを選択してください。"),
                             QMessageBox::Ok);
        return false;
    }
    if (header.result == EFwImageHeader::WrongModel) {
        QMessageBox::warning(this, tr("警告"), tr("選択したファイルは%1のファームウェアではありません。").arg(model),
                             QMessageBox::Ok);
        return false;
    }
    if (header.result == EFwImageHeader::Corrupt) {
        QMessageBox box(QMessageBox::Warning, tr("警告"),
                        tr("選択したファイルが%1のファームウェアであることを確認できません。\nこのファイルを使用しますか？")
                            .arg(model),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
    return true;
}

// Replaces path, image and state only after the file has been read and accepted. A cancelled
// chooser, an unreadable file or a refused image leaves an earlier choice in force.
void firmupdatedialog::on_pushButtonFileSelect_clicked()
{
    const QString start = m_lastFolder.isEmpty() ? GetFolderPath(2) : m_lastFolder;
    const QString path = ChooseFile(this, EChooserKind::OpenFile, tr("開く"), start,
                                    GetResourceMsg(QTznVariant(eFileselectDialogFilterType, 0)));
    if (path.isEmpty())
        return;
    QString model;
    if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore()) {
        StModelDataInfo record;
        store->GetModelDataInfo(m_mac, record);
        model = record.GetModelName();
    }
    QByteArray image;
    const StFwImageHeader header = ReadFwImageFile(path, model, &image);
    if (header.file != EWholeFileRead::Ok) {
        OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" FW読み込みに失敗"));
        ShowChosenFileRefusal(this, header.file, kFwImageMaxBytes);
        return;
    }
    if (!AcceptImage(image, header, model))
        return;
    m_path = path;
    ShowPath();
    m_image = image;
    SetState(1);
    m_lastFolder = QFileInfo(path).absolutePath();
}

// Works by state: 1 checks the image and starts a transfer, 3 begins the abort, and other states
// do nothing. A failed start leaves state 1, so the user can press again with the same image.
void firmupdatedialog::on_pushButtonUpdate_clicked()
{
    if (m_state == 1) {
        if (m_image.isEmpty()) {
            ShowWarning();
            return;
        }
        m_progressBar->setRange(0, m_image.size());
        m_progressBar->setValue(0);
        m_progressBar->show();
        OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" size=%1").arg(m_image.size()));
        CNetworkController *controller = CMainWindowServices::RegisteredController();
        uint8_t mac[6];
        // Preset to a failure (result 2), so a missing controller or a MAC that does not convert
        // takes the same error path as a refused start.
        StTznRetWithSwitchResult started{2, 0, 0};
        if (controller && ConvertByteArrayToMacBytes(m_mac, mac) == 0)
            started = controller->StartFirmwareUpdateThread(
                mac, reinterpret_cast<const uint8_t *>(m_image.constData()), m_image.size());
        if (started.result != 0) {
            OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" FW更新失敗"));
            m_progressBar->hide();
            if (started.otherError == kOtherErrorBusy)
                QMessageBox::warning(this, tr("警告"),
                                     tr("他のファームウェア更新を実行中のため、更新を開始できませんでした。\n"
                                        "実行中の更新が終わってから、もう一度実行してください。"),
                                     QMessageBox::Ok);
            else
                ShowWarning();
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
        SetState(2);
        return;
    }
    if (m_state == 3) {
        SetState(4);
        CNetworkController *controller = CMainWindowServices::RegisteredController();
        if (!controller)
            return;
        // Assigning to a std::thread that is still joinable would end the program through
        // std::terminate.
        if (m_cancelThread.joinable())
            m_cancelThread.join();   // an earlier cancel, already returned
        // Must be cleared before the thread starts; a later reset could wipe out the worker's own
        // true and leave the poll waiting.
        m_cancelDone.store(false);
        m_finalNoticeSeen = false;
        // The worker gets its own copy of the MAC. It uses the dialog only for m_cancelDone, and
        // the destructor joins it before that member goes away.
        const QByteArray target = m_mac;
        try {
            m_cancelThread = std::thread([this, controller, target] {
                uint8_t mac[6];
                if (ConvertByteArrayToMacBytes(target, mac) == 0)
                    controller->CancelFileTransfer(mac);
                m_cancelDone.store(true);
            });
        } catch (const std::system_error &) {
            OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" cancel thread not started"));
            m_cancelDone.store(true);
        }
        m_cancelPoll->start();
    }
}

void firmupdatedialog::OnStoreProgress(QByteArray mac, qint64 value, int, int, int)
{
    if (mac != m_mac)
        return;
    // Clamps to the int range: a count of 3,000,000,000 arrives as 2,147,483,647 instead of
    // wrapping to a negative number, which would be read as a failure.
    UpdateStatusFW(static_cast<int>(std::min<qint64>(value, INT32_MAX)));
}

void firmupdatedialog::UpdateStatusFW(int sent)
{
    OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" size=%1").arg(sent));
    RestoreCursor();
    switch (m_state) {
    case 2:
        // The first notice proves that the transfer has answered, and it is then handled like any
        // later one. If it is negative, state 3 is only passed through on the way to 1.
        SetState(3);
        // fall through
    case 3:
        if (sent < 0) {
            SetState(1);
            m_progressBar->hide();
            ShowWarning();
            return;
        }
        // For an image of 1000 bytes, a notice of 400 only moves the bar, while 1000 ends the
        // transfer and makes the button ready for another one.
        if (sent >= m_image.size()) {
            OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" 全て転送し終わった size=%1").arg(sent));
            SetState(1);
            m_progressBar->hide();
        }
        m_progressBar->setValue(std::min(sent, m_image.size()));
        break;
    case 4:
        if (sent < 0) {
            // Remembered because the cancel may not have returned yet; in that case the call below
            // does nothing and the poll finishes the abort.
            m_finalNoticeSeen = true;
            FinishAbortIfDone();
        } else {
            OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" キャンセルされたあとの通知は無視する size=%1").arg(sent));
        }
        break;
    default:
        break;
    }
}

void firmupdatedialog::OnRequestTimeout()
{
    if (m_state != 2)
        return;
    OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" no progress"));
    RestoreCursor();
    SetState(1);
    m_progressBar->hide();
    ShowWarning();
}

// Runs on the GUI thread every 50 ms during an abort. The join is short, because setting
// m_cancelDone is the last thing the worker does.
void firmupdatedialog::OnCancelPoll()
{
    if (!m_cancelDone.load())
        return;
    m_cancelPoll->stop();
    if (m_cancelThread.joinable())
        m_cancelThread.join();
    FinishAbortIfDone();
}

// Needs the cancel to have returned, and either a negative notice or a controller that reports
// nothing running. If the notice comes first, it is remembered and the poll finishes; if the
// cancel returns first while the transfer still runs, the negative notice finishes.
void firmupdatedialog::FinishAbortIfDone()
{
    if (m_state != 4 || !m_cancelDone.load())
        return;
    // A transfer that ended well just before the abort sends no negative
    // notice: once the cancel has returned and nothing runs, it is over.
    CNetworkController *controller = CMainWindowServices::RegisteredController();
    if (!m_finalNoticeSeen && controller && controller->IsFirmwareUpdateRunning())
        return;
    if (m_cancelThread.joinable())
        m_cancelThread.join();
    m_cancelPoll->stop();
    OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" 中断処理完了"));
    SetState(1);
    m_progressBar->hide();
}

void firmupdatedialog::closeEvent(QCloseEvent *event)
{
    if (m_state >= 2) {
        OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" close ignored while the update runs"));
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The base class is not called, since QDialog would reject on Escape in whatever state. Escape
// therefore closes only in states 0 and 1, and all other keys that reach the dialog are swallowed.
void firmupdatedialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_state <= 1)
        done(0);
    event->accept();
}

void firmupdatedialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_groupBoxFirmware && m_groupBoxFirmware->isVisible())
        ShowPath();
}
