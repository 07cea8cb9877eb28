/*
 * Exports one agent's CONFIG to a file that the user names. The execute slot asks for the path,
 * hides its buttons and hands two functions to RunTransfer: one fetches the data and writes the
 * file, the other passes the outcome to ShowResult. Fetch and write failures travel in the same
 * result struct, and kWriteFailed marks the latter.
 */
#include "configlsavedialog.h"

#include "config_transfer_threads.h"
#include "file_chooser.h"
#include "string_resource_common.h"
#include "tzn_standard_c_lib.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The export's own failure: the file could not be written.
constexpr int kWriteFailed = -2;
} // namespace

ConfiglSaveDialog::ConfiglSaveDialog(const unsigned char *mac, QWidget *parent) : CConfigTransferDialog(mac, parent)
{
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    m_labelTitle = new QLabel(this);
    m_labelTitle->setObjectName(QStringLiteral("label_title"));
    m_labelTitle->setWordWrap(true);
    m_labelTitle->setMinimumSize(380, 21);
    m_labelDetail = new QLabel(this);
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

    // OK appears only together with a result; until then the user has Execute and Cancel.
    m_ok->hide();
    setWindowTitle(tr("CONFIGのエクスポート-[%1]").arg(AgentDisplayText()));
    m_labelDetail->setText(tr("エージェントのCONFIGをファイルにエクスポートします。"));
    m_labelTitle->setText(tr("CONFIGのエクスポート"));
    // Qt links on_pushButtonExecute_clicked by the button's object name, so the buttons must exist
    // before this call.
    QMetaObject::connectSlotsByName(this);
}

void ConfiglSaveDialog::on_pushButtonExecute_clicked()
{
    if (m_lastFolder.isEmpty())
        m_lastFolder = GetFolderPath(2);
    const QString path = ChooseFile(this, EChooserKind::SaveFile, GetResourceMsg(QTznVariant(eCancelMessageType, 0)),
                                    m_lastFolder, GetResourceMsg(QTznVariant(eFileselectDialogFilterType, 1)));
    // An empty path means the chooser gave no file: the buttons go back to their starting state
    // and nothing is fetched.
    if (path.isEmpty()) {
        m_cancel->show();
        m_execute->show();
        m_ok->hide();
        return;
    }
    m_labelDetail->setText(tr("CONFIGをエクスポート中です。"));
    // With both buttons hidden, a second export can't be started from here while this one runs.
    m_cancel->hide();
    m_execute->hide();
    m_lastFolder = QFileInfo(path).absolutePath();
    const QByteArray mac = GetMacAddr();
    // The work function holds copies of mac and path and doesn't use this; only the result
    // function touches the widgets.
    RunTransfer(
        [mac, path]() {
            QByteArray data;
            StTznRetWithSwitchResult result = FetchConfigFromSwitch(mac, &data);
            // Returning before the write leaves an existing file at path untouched when the fetch
            // fails.
            if (result.result != 0)
                return result;
            QString error;
            if (!WriteConfigFile(path, data, &error)) {
                OutputDebugLog(QStringLiteral("[ERR][ConfiglSaveDialog::on_pushButtonExecute_clicked][%1] Unable to open file. %2")
                                   .arg(__LINE__)
                                   .arg(error));
                // The fetch succeeded, so result is still 0 here; left like that, ShowResult would
                // report a completed export.
                result.result = kWriteFailed;
                result.otherError = CONFIG_ERROR_WRITE;
            }
            return result;
        },
        [this](const StTznRetWithSwitchResult &result) { ShowResult(result); });
}

// The first match wins. A write failure skips the switchResult tests, so kWriteFailed with a
// switchResult of 9 gives the general failure text, not the one about a missing CONFIG.
void ConfiglSaveDialog::ShowResult(const StTznRetWithSwitchResult &result)
{
    QString text;
    if (result.result == 0)
        text = tr("CONFIGのエクスポートが完了しました。");
    else if (result.result == TZN_RET_TRANSFER_TIMEOUT)
        text = tr("タイムアウトが発生したため、CONFIGのエクスポートに失敗しました。");
    else if (result.result != kWriteFailed && result.switchResult == 9)
        text = tr("CONFIGファイルが存在しないため、CONFIGのエクスポートに失敗しました。");
    else if (result.result != kWriteFailed && result.switchResult == 7)
        text = tr("DANTEモードを使用中またはアクセス権限が無いため、CONFIGのエクスポートに失敗しました。");
    else
        text = tr("CONFIGのエクスポートに失敗しました。");
    m_labelDetail->setText(text);
    m_ok->show();
}
