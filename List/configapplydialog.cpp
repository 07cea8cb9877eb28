/*
 * Imports one CONFIG file into one agent. The file is read when it is chosen, and its bytes, path
 * and read error are kept until Execute, which hides the selection part and hands the bytes to the
 * base class's worker. Failures found while reading and the outcome of the transfer both end in
 * ShowResult, which leaves OK as the only button, so one dialog performs at most one import.
 */
#include "configapplydialog.h"

#include "config_transfer_threads.h"
#include "device_info_store.h"
#include "file_chooser.h"
#include "main_window_services.h"
#include "string_resource_common.h"
#include "tzn_standard_c_lib.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

configapplydialog::configapplydialog(const unsigned char *mac, QWidget *parent) : CConfigTransferDialog(mac, parent)
{
    setFixedWidth(450);
    auto *layout = new QVBoxLayout(this);
    m_label3 = new QLabel(tr("指定したCONFIGファイルをエージェントにインポートします。\n※ CONFIGのインポート完了後、エージェントは再起動されます。"), this);
    m_label3->setObjectName(QStringLiteral("label_3"));
    m_label3->setWordWrap(true);
    layout->addWidget(m_label3);

    m_group = new QGroupBox(tr("インポートするCONFIGファイル"), this);
    m_group->setObjectName(QStringLiteral("groupBoxFirmware"));
    m_group->setMinimumSize(382, 58);
    auto *row = new QHBoxLayout(m_group);
    m_path = new QLineEdit(m_group);
    m_path->setObjectName(QStringLiteral("lineEditFirmwarePath"));
    m_path->setReadOnly(true);
    auto *select = new QPushButton(tr("ファイル選択"), m_group);
    select->setObjectName(QStringLiteral("pushButtonFileSelect"));
    select->setAutoDefault(false);
    row->addWidget(m_path);
    row->addWidget(select);
    layout->addWidget(m_group);

    m_labelTitle = new QLabel(tr("種別"), this);
    m_labelTitle->setObjectName(QStringLiteral("label_title"));
    m_labelTitle->setWordWrap(true);
    m_labelTitle->setFixedSize(380, 21);
    m_labelDetail = new QLabel(tr("詳細"), this);
    m_labelDetail->setObjectName(QStringLiteral("label_detail"));
    m_labelDetail->setWordWrap(true);
    m_labelDetail->setMinimumSize(380, 30);
    m_labelDetail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_labelTitle);
    layout->addWidget(m_labelDetail);

    m_cancel = AddButton(QStringLiteral("pushButtonCancel"), tr("キャンセル"));
    m_execute = AddButton(QStringLiteral("pushButtonExecute"), tr("実行"));
    m_ok = AddButton(QStringLiteral("pushButtonOK"), tr("OK"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_execute);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);

    // The result labels and OK share the layout with the selection widgets and stay hidden until
    // Execute swaps the two groups.
    m_labelTitle->hide();
    m_labelDetail->hide();
    m_ok->hide();
    setWindowTitle(QStringLiteral("%1-[%2]").arg(tr("CONFIGのインポート"), AgentDisplayText()));
    m_execute->setEnabled(false);
    // Must run after the widgets are created and named, since it links on_<object name>_<signal>
    // slots to the children found at that moment. It also covers the Cancel and OK slots declared
    // in the base class.
    QMetaObject::connectSlotsByName(this);
}

void configapplydialog::on_pushButtonFileSelect_clicked()
{
    // A repeated choice starts at the file chosen before.
    const QString start = m_filePath.isEmpty() ? GetFolderPath(2) : m_filePath;
    const QString path = ChooseFile(this, EChooserKind::OpenFile, tr("開く"), start,
                                    GetResourceMsg(QTznVariant(eFileselectDialogFilterType, 1)));
    // Cancelling the chooser keeps the earlier file, its bytes and the state of the Execute
    // button.
    if (path.isEmpty())
        return;
    QByteArray data;
    EWholeFileRead read = EWholeFileRead::Ok;
    // These bytes are what gets sent later; a change to the file between choosing and Execute has
    // no effect.
    const int error = ReadConfigFile(path, &data, &read);
    if (read == EWholeFileRead::NotRegularFile || read == EWholeFileRead::Unreadable) {
        OutputDebugLog(QStringLiteral("configapplydialog::on_pushButtonFileSelect_clicked:L%1: CONFIGファイル読み込みに失敗")
                           .arg(__LINE__));
        // A folder, a pipe or a device is never opened, and a missing or
        // unreadable file gives nothing to import: either way the user is
        // told why the choice did not take.
        ShowChosenFileRefusal(this, read, kConfigFileMaxBytes);
        return;
    }
    // Reached only when the file was not refused, so a refused choice leaves the previous one in
    // force.
    m_filePath = path;
    ShowElidedPath(m_path, m_filePath);
    m_execute->setEnabled(true);
    // A zero-byte file is accepted here and fails at execution; so does one
    // above the size bound, which is never read whole.
    m_data = data;
    // The empty case is not stored as an error because Execute recognises it by the empty data.
    // For a zero-byte file m_readError is 0 and m_data is empty, and Execute then reports
    // CONFIG_ERROR_EMPTY.
    m_readError = error == CONFIG_ERROR_EMPTY ? 0 : error;
}

void configapplydialog::on_pushButtonExecute_clicked()
{
    m_label3->hide();
    m_group->hide();
    m_cancel->hide();
    m_execute->hide();
    m_labelTitle->setText(tr("CONFIGのインポート"));
    m_labelDetail->setText(tr("CONFIGをインポート中です。"));
    m_labelTitle->show();
    m_labelDetail->show();
    adjustSize();
    // Nothing is sent in this case: the result is made up here with -1 and the read error as
    // otherError, and it takes the same way to the screen as a real one.
    if (m_data.isEmpty() || m_readError != 0) {
        ShowResult(StTznRetWithSwitchResult{-1, 0, m_readError != 0 ? m_readError : CONFIG_ERROR_EMPTY});
        return;
    }
    // The worker gets its own copies, so it does not touch the dialog's members while the GUI
    // thread uses them.
    const QByteArray mac = GetMacAddr();
    const QByteArray data = m_data;
    RunTransfer([mac, data]() { return SendConfigToSwitch(mac, data); },
                [this](const StTznRetWithSwitchResult &result) { ShowResult(result); });
}

void configapplydialog::ShowResult(const StTznRetWithSwitchResult &result)
{
    QString text;
    // The order decides the text: a timeout is reported as such even when switchResult is 7. The
    // time and path of the import are recorded in the device store only on success.
    if (result.result == 0) {
        text = tr("CONFIGのインポートが完了しました。");
        if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore())
            store->ChangeConfigApplyInfo(GetMacAddr(),
                                         QDateTime::currentDateTime().toString(tr("yyyy/MM/dd hh:mm:ss")),
                                         m_filePath);
    } else if (result.result == TZN_RET_TRANSFER_TIMEOUT) {
        text = tr("タイムアウトが発生したため、CONFIGのインポートに失敗しました。");
    } else if (result.switchResult == 7) {
        text = tr("DANTEモードを使用中またはアクセス権限が無いため、CONFIGのインポートに失敗しました。");
    } else {
        text = tr("CONFIGのインポートに失敗しました。");
    }
    // Added as a second line to whichever text was chosen above, since a file over the size limit
    // arrives here as an ordinary failure.
    if (result.otherError == CONFIG_ERROR_TOO_LARGE)
        text += QLatin1Char('\n') + tr("ファイルが大きすぎます（上限 16 MB）。");
    m_labelDetail->setText(text);
    m_ok->show();
    adjustSize();
}

void configapplydialog::resizeEvent(QResizeEvent *event)
{
    CConfigTransferDialog::resizeEvent(event);
    // Elided again from the full path, because the text in the edit may already be shortened.
    // After Execute the group is hidden and nothing needs to be fitted.
    if (m_group && m_group->isVisible())
        ShowElidedPath(m_path, m_filePath);
}
