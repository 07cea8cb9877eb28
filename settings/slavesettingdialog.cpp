/*
 * Runs the settings dialog of one switch, identified by its MAC. The constructor fills the fields
 * from the application's stored records and takes away the sections the model does not support.
 * Reads of the IP settings go through m_runner: one function asks the controller, a second puts
 * the answer into the dialog, and BusyChanged locks the controls in between. Label and comment
 * edits are applied when editing ends, while the switch name, IP address, firmware and
 * configuration are handled by separate dialogs. Services, store and controller can each be
 * absent, so they are fetched and checked at each use.
 */
#include "slavesettingdialog.h"
#include "ui_slavesettingdialog.h"

#include "add_device_info.h"
#include "exec_config_dialog.h"
#include "firmupdate_opener.h"
#include "ipaddrsetdialog.h"
#include "main_window_services.h"
#include "model_info.h"
#include "network_controller.h"
#include "snapshot.h"
#include "ssysname_setting_dialog.h"
#include "switch_label_comment.h"
#include "switch_request_runner.h"
#include "tzn_standard_c_lib.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include <memory>

namespace {

CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

// Null when no services are registered; callers fall back to empty texts or skip the update.
CModelInfo *Store()
{
    return Services() ? Services()->GetCModelInfo() : nullptr;
}

CNetworkController *Controller()
{
    return Services() ? Services()->GetCNetworkController() : nullptr;
}

// A management address worth showing, storing and pinging: four numbers,
// not 0.0.0.0.
bool IsUsableAddress(const QString &text)
{
    QByteArray bytes;
    return ConvertIpAddressStringToByteArray(text.toLatin1(), bytes) == 0 && bytes.size() == 4
           && bytes != QByteArray(4, '\0');
}

// The VLAN IDs usable under IEEE 802.1Q; 0 and 4095 are reserved there.
constexpr int kMinVlanId = 1;
constexpr int kMaxVlanId = 4094;

} // namespace

SlaveSettingDialog::SlaveSettingDialog(const QByteArray &mac, int modelNo, bool snapshot, QWidget *parent)
    : QDialog(parent), ui(new Ui::SlaveSettingDialog), m_modelNo(modelNo), m_snapshot(snapshot),
      m_runner(new CSwitchRequestRunner(this))
{
    ui->setupUi(this);
    // The sections get their real heights now: hiding one takes its height
    // off the window.
    layout()->activate();
    // qMin keeps the copy inside a MAC shorter than six bytes. m_mac is then rebuilt from the
    // buffer, so it is six bytes long whatever came in, which matters because the controller calls
    // receive it as a bare pointer without a length.
    TznMemcpy(m_macBytes, sizeof m_macBytes, mac.constData(), static_cast<size_t>(qMin(mac.size(), 6)), __FILE__,
              __LINE__);
    m_mac = QByteArray(reinterpret_cast<const char *>(m_macBytes), 6);
    // The bare form title is kept before SetTitle changes it; otherwise each later SetTitle would
    // append another name.
    m_formTitle = windowTitle();
    SetTitle();

    ui->checkBoxSnapshotUse->setChecked(snapshot);
    ui->checkBoxSnapshotUse->setEnabled(false);
    setMinimumWidth(360);

    CModelInfo *store = Store();
    const CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    StModelDetailInfo detail;
    if (store)
        store->GetModelDetailInfo(m_mac, detail);
    const QString revision = detail.GetFirmwareRevision();

    // Either condition is enough to keep the firmware section: a gate result of 0, or a model
    // listed as supporting the update. It is hidden only when both fail.
    if (CheckFwUpdateGate(revision, m_mac) != 0 && !models->IsFwUpdateSupported(modelNo)) {
        HideSection(ui->groupBoxFirmware1);
    } else {
        ui->groupBoxFirmware1->show();
        connect(this, &SlaveSettingDialog::NotifyStatusFWUpdate, this, &SlaveSettingDialog::UpdateStatusFW);
    }

    if (models->IsIpAddressSettingVisible(modelNo)) {
        ui->lineEditIPAddress->setAlignment(Qt::AlignCenter);
        ui->lineEditIPAddress->setReadOnly(true);
        connect(ui->pushButtonDispIPSetting, &QPushButton::clicked, this,
                &SlaveSettingDialog::on_pushButtonIPSetting_clicked);
    } else {
        HideSection(ui->groupBoxIPAddressSet);
    }

    StModelLabelInfo label;
    StModelCommentInfo comment;
    if (store)
        store->GetModelLabelInfo(m_mac, label);
    if (CSnapshot *snapshotManager = Services() ? Services()->GetCSnapshot() : nullptr)
        snapshotManager->GetModelCommentInfo(m_mac, comment);
    ui->lineEdit_ModelLabel->setText(label.GetModelLabel());
    ui->lineEdit_ModelComment->setText(comment.GetComment());
    // Puts the start of a long text in view instead of its end.
    ui->lineEdit_ModelLabel->setCursorPosition(0);
    ui->lineEdit_ModelComment->setCursorPosition(0);
    connect(ui->lineEdit_ModelLabel, &QLineEdit::editingFinished, this, &SlaveSettingDialog::on_lineEdit_ModelLabel_changed);
    connect(ui->lineEdit_ModelComment, &QLineEdit::editingFinished, this,
            &SlaveSettingDialog::on_lineEdit_ModelComment_changed);
    // The filter sees Escape before the field does, so eventFilter can undo the edit instead of
    // letting the key close the dialog.
    ui->lineEdit_ModelLabel->installEventFilter(this);
    ui->lineEdit_ModelComment->installEventFilter(this);

    // The store's model number takes precedence here; the constructor's argument serves only when
    // there is no store.
    if (!models->IsConfigTransferSupported(store ? store->GetModelNo(m_mac) : modelNo))
        HideSection(ui->groupConfig);

    if (!models->IsSwitchNameSettingVisible(modelNo, revision))
        HideSection(ui->groupBoxSwitchNameSet);

    StModelDataInfo record;
    if (store)
        store->GetModelDataInfo(m_mac, record);
    ui->lineEditSwitchName->setText(record.GetSystemName());
    ui->lineEditSwitchName->setReadOnly(true);

    connect(ui->pushButtonUpdate, &QPushButton::clicked, this, &SlaveSettingDialog::on_pushButtonUpdate_clicked);
    connect(ui->pushButtonConfigSave, &QPushButton::clicked, this, &SlaveSettingDialog::on_pushButtonConfigSave_clicked);
    connect(ui->pushButtonConfigApply, &QPushButton::clicked, this, &SlaveSettingDialog::on_pushButtonConfigApply_clicked);
    connect(ui->pushButtonSetSwitchName, &QPushButton::clicked, this,
            &SlaveSettingDialog::on_pushButtonSetSwitchName_clicked);
    connect(m_runner, &CSwitchRequestRunner::BusyChanged, this, &SlaveSettingDialog::SetWorking);
}

SlaveSettingDialog::~SlaveSettingDialog()
{
    // The fields lose the focus while QWidget's destructor takes them down,
    // after this object's members are gone: their editingFinished must not
    // reach it then.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        field->disconnect(this);
    // The runner goes first, while ui and this object are still whole, because its completion
    // functions and BusyChanged lead back into both. Leaving it to the QObject child cleanup would
    // delete it after ui.
    delete m_runner;
    disconnect();
    delete m_firmupdateDialog.data();
    delete ui;
}

// Gives "title-[name]", with empty brackets when there is no store.
void SlaveSettingDialog::SetTitle()
{
    CModelInfo *store = Store();
    setWindowTitle(QStringLiteral("%1-[%2]").arg(m_formTitle, store ? store->GetModelDispName(m_mac) : QString()));
}

// Fixes the window at its present height less the section's: a 600 pixel window losing an 80 pixel
// section becomes 520, and hiding a further 100 pixel section makes it 420. The minimum is lowered
// before the maximum so that it never exceeds it.
void SlaveSettingDialog::HideSection(QWidget *section)
{
    const int height = this->height() - section->height();
    section->hide();
    setMinimumHeight(height);
    setMaximumHeight(height);
}

bool SlaveSettingDialog::IsBusy() const
{
    return m_runner->IsBusy();
}

// Disabling the button box only blocks its buttons; Escape and the window's close box are held
// back by reject().
void SlaveSettingDialog::SetWorking(bool working)
{
    // Nothing more is sent while the switch answers.
    ui->pushButtonSetSwitchName->setEnabled(!working);
    ui->pushButtonDispIPSetting->setEnabled(!working);
    ui->buttonBox->setEnabled(!working);
    if (working)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// QDialog routes both Escape and the close box here, so returning early keeps the dialog open
// until the running request has ended.
void SlaveSettingDialog::reject()
{
    if (m_runner->IsBusy())
        return;
    QDialog::reject();
}

void SlaveSettingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The address is read once the dialog is shown: the one the settings
    // window keeps hidden never asks the switch.
    if (!m_addressShown && !ui->groupBoxIPAddressSet->isHidden()) {
        // Set before the request starts, so showing the dialog again does not read the address a
        // second time. isHidden is true only for a section that was hidden explicitly, as
        // HideSection does.
        m_addressShown = true;
        UpdateIPAddressDisp(false);
    }
}

// Reads the address from the switch and shows it, or "----" when it cannot be had. With store
// false only the field changes; with store true a usable address is also written to the store and
// announced.
void SlaveSettingDialog::UpdateIPAddressDisp(bool store)
{
    ui->lineEditIPAddress->setAlignment(Qt::AlignCenter);
    ui->lineEditIPAddress->setReadOnly(true);
    CNetworkController *controller = Controller();
    if (!controller) {
        ui->lineEditIPAddress->setText(QStringLiteral("----"));
        return;
    }
    ui->lineEditIPAddress->setText(tr("取得中"));
    // Shared by both functions below, so the string lives until the last of them is gone. The
    // reading function captures copies and not this, and so does not touch the dialog.
    auto text = std::make_shared<QString>();
    const QByteArray mac = m_mac;
    const bool started = m_runner->Run(
        [controller, mac, text]() {
            return controller->GetIPAddress(reinterpret_cast<const uint8_t *>(mac.constData()), text.get());
        },
        [this, text, store](int result) {
            const bool usable = result == 0 && IsUsableAddress(*text);
            ui->lineEditIPAddress->setText(usable ? *text : QStringLiteral("----"));
            if (!store)
                return;
            if (!usable) {
                // The switch's address stays what the store knew: an empty
                // or zero address would leave the alive check pinging
                // nothing.
                OutputDebugLog(QStringLiteral("SlaveSettingDialog::UpdateIPAddressDisp read failed (%1), kept")
                                   .arg(result));
                return;
            }
            // The store is updated before the notifications go out, so a listener that reads it
            // back finds the new address.
            if (CModelInfo *modelInfo = Store())
                modelInfo->SetModelDataIpAddr(m_mac, *text);
            if (CMainWindowServices *services = Services()) {
                services->EmitNotifyDetailDevInfoUpdate();
                services->EmitNotifyIpAddrSettingChange(m_mac, *text);
            }
        });
    // When the runner does not take the request, the completion function cannot be counted on to
    // replace the progress text, so it is replaced here.
    if (!started)
        ui->lineEditIPAddress->setText(QStringLiteral("----"));
}

void SlaveSettingDialog::on_lineEdit_ModelLabel_changed()
{
    // The label is applied before the title is rebuilt, since SetTitle asks the store for the
    // display name again.
    ApplySwitchLabel(m_mac, ui->lineEdit_ModelLabel->text());
    SetTitle();
}

void SlaveSettingDialog::on_lineEdit_ModelComment_changed()
{
    ApplySwitchComment(m_mac, ui->lineEdit_ModelComment->text());
}

void SlaveSettingDialog::on_pushButtonSetSwitchName_clicked()
{
    if (m_runner->IsBusy())
        return;
    auto *dialog = new CSSysNameSettingDialog(m_mac, this);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
    // The name is taken from the dialog however it was closed, and has to be read before the
    // dialog is deleted.
    ui->lineEditSwitchName->setText(dialog->GetSwitchName());
    delete dialog;
}

// Works in two steps: the current setting is read from the switch first, and only its completion
// function opens the dialog, so the user edits what the switch reported.
void SlaveSettingDialog::on_pushButtonIPSetting_clicked()
{
    CNetworkController *controller = Controller();
    if (!controller || m_runner->IsBusy())
        return;
    struct StSetting {
        QString address;
        QString netmask;
        uint8_t dhcp = 0;
        // The default lies outside 1 to 4094, so a read that leaves it unset is refused by
        // OpenIpDialog even if its result is 0.
        int32_t vlan = 0;
    };
    auto setting = std::make_shared<StSetting>();
    const QByteArray mac = m_mac;
    m_runner->Run(
        [controller, mac, setting]() {
            return controller->GetIPAddressSetting(reinterpret_cast<const uint8_t *>(mac.constData()),
                                                   &setting->address, &setting->netmask, &setting->dhcp,
                                                   &setting->vlan);
        },
        [this, setting](int result) {
            OpenIpDialog(result, setting->dhcp != 0, setting->address, setting->netmask, setting->vlan);
        });
}

void SlaveSettingDialog::OpenIpDialog(int result, bool dhcp, const QString &address, const QString &netmask,
                                      int vlanId)
{
    // Without the VLAN the setting lives in, nothing can be sent back safely:
    // a guessed VLAN or DHCP flag would move the management address.
    if (result != 0 || vlanId < kMinVlanId || vlanId > kMaxVlanId) {
        OutputDebugLog(QString::asprintf("[ERR][%s][%d] GetIPAddressSetting Failed. (code:0x%08X)",
                                         "SlaveSettingDialog::on_pushButtonIPSetting_clicked", __LINE__,
                                         static_cast<unsigned>(result)));
        QMessageBox::warning(this, tr("警告"), tr("現在のIPアドレス設定を取得できませんでした。"), QMessageBox::Ok);
        return;
    }
    auto *dialog = new ipaddrsetdialog(m_mac, dhcp, address, netmask, vlanId, this);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
    delete dialog;
    // Read again whether the user confirmed or cancelled, because the dialog's result is not
    // looked at; true passes the address on to the store and its listeners.
    UpdateIPAddressDisp(true);
}

void SlaveSettingDialog::on_pushButtonUpdate_clicked()
{
    QDialog *dialog = CreateFirmupdateDialog(this, m_mac);
    if (!dialog)
        return;
    // Held in the member while exec() runs, so that UpdateStatusFW can find the dialog.
    m_firmupdateDialog = dialog;
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
    // Deletes through the guarded pointer, which turns null if the dialog has already been
    // destroyed while exec() ran; the local pointer would dangle then.
    delete m_firmupdateDialog.data();
    m_firmupdateDialog = nullptr;
}

// Opens the firmware dialog for a window other than this one. Unlike on_pushButtonUpdate_clicked
// it keeps the dialog after exec() returns, so a later call shows the same one again; the
// destructor deletes it if it still exists.
void SlaveSettingDialog::on_pushButtonUpdate_clicked_GRV8675(QVariant parent, QByteArray mac)
{
    unsigned char bytes[6] = {};
    if (ConvertByteArrayToMacBytes(mac, bytes) != 0)
        return;
    if (!m_firmupdateDialog) {
        // The variant must hold a void pointer made from a QWidget pointer. The cast cannot adjust
        // an address that was taken from another base class.
        auto *owner = static_cast<QWidget *>(parent.value<void *>());
        m_firmupdateDialog = CreateFirmupdateDialog(owner, QByteArray(reinterpret_cast<const char *>(bytes), 6));
        if (!m_firmupdateDialog)
            return;
    }
    m_firmupdateDialog->setWindowFlags(m_firmupdateDialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_firmupdateDialog->exec();
}

// Forwards the progress value to the open firmware dialog by method name, without needing its
// class. The argument type must match the declared signature, hence the separate int and qint64
// branches; a dialog with neither method gets nothing. The direct connection runs the method
// before this one returns.
void SlaveSettingDialog::UpdateStatusFW(int value)
{
    QDialog *dialog = m_firmupdateDialog.data();
    if (!dialog)
        return;
    if (dialog->metaObject()->indexOfMethod("UpdateStatusFW(int)") >= 0)
        QMetaObject::invokeMethod(dialog, "UpdateStatusFW", Qt::DirectConnection, Q_ARG(int, value));
    else if (dialog->metaObject()->indexOfMethod("UpdateStatusFW(qint64)") >= 0)
        QMetaObject::invokeMethod(dialog, "UpdateStatusFW", Qt::DirectConnection, Q_ARG(qint64, value));
}

void SlaveSettingDialog::on_pushButtonConfigApply_clicked()
{
    ExecConfigApplyDialog(this, m_mac);
}

void SlaveSettingDialog::on_pushButtonConfigSave_clicked()
{
    ExecConfigSaveDialog(this, m_mac);
}

// Escape in the label or comment field puts the stored text back, dropping what was typed since it
// was last applied. Returning true swallows the key, so the dialog stays open; Escape anywhere
// else goes on and ends in reject().
bool SlaveSettingDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (watched == ui->lineEdit_ModelLabel) {
            ui->lineEdit_ModelLabel->setText(Store() ? Store()->GetModelLabel(m_mac) : QString());
            return true;
        }
        if (watched == ui->lineEdit_ModelComment) {
            // The comment comes from the snapshot manager, not from the store as the label does;
            // without that manager the field becomes whatever a default record holds.
            StModelCommentInfo comment;
            if (CSnapshot *snapshot = Services() ? Services()->GetCSnapshot() : nullptr)
                snapshot->GetModelCommentInfo(m_mac, comment);
            ui->lineEdit_ModelComment->setText(comment.GetComment());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
