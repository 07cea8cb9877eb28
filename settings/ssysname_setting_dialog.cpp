/*
 * Lets the user give one switch its default name or a typed one. OK hands a job to the request
 * runner, whose thread changes the name and then reads it back; the answer returns to Finish on
 * the dialog's thread. Finish writes the name read back, not the one typed, to the store and then
 * announces the change. While the runner is busy, neither OK nor closing has an effect. Failures
 * also end in accept(), so the dialog result does not tell whether the name changed.
 */
#include "ssysname_setting_dialog.h"
#include "ui_ssysname_setting_dialog.h"

#include "main_window_services.h"
#include "model_info.h"
#include "network_controller.h"
#include "switch_request_runner.h"
#include "tzn_standard_c_lib.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cstring>
#include <memory>

namespace {

// A read of the name brings at most this many bytes; the buffer has one
// more for the terminator.
constexpr int kNameReadBytes = 64;

// Null while the main window's services are not available; callers check before use.
CModelInfo *Store()
{
    CMainWindowServices *services = CMainWindowServices::GetServices();
    return services ? services->GetCModelInfo() : nullptr;
}

} // namespace

// The slash is not listed by itself and comes in only through that range, so escaping the dash to
// make it literal would silently refuse "/". The limit of 63 characters stays below the 64 bytes a
// read can bring.
QString CSSysNameSettingDialog::NamePattern()
{
    // Apostrophe to equals sign is a range: with the rest, every printable
    // ASCII character but "?".
    return QStringLiteral("[a-zA-Z0-9!\"#$%&'-=~^\\|\\\\@`*+,.:;_(){}[\\]<> ]{0,63}");
}

CSSysNameSettingDialog::CSSysNameSettingDialog(const QByteArray &mac, QWidget *parent)
    : QDialog(parent), ui(new Ui::SysNameSettingDialog), m_mac(mac), m_runner(new CSwitchRequestRunner(this))
{
    ui->setupUi(this);
    CModelInfo *store = Store();
    setWindowTitle(QStringLiteral("%1-[%2]").arg(tr("機器名の設定"), store ? store->GetModelDispName(mac) : QString()));
    ui->lineEditSwitchName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(NamePattern()), ui->lineEditSwitchName));
    if (store) {
        // Also the value GetSwitchName() returns if the dialog is cancelled or the change fails.
        StModelDataInfo record;
        store->GetModelDataInfo(mac, record);
        m_switchName = record.GetSystemName();
    }
    ui->lineEditSwitchName->setText(m_switchName);

    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &CSSysNameSettingDialog::on_okbtn_clicked);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &CSSysNameSettingDialog::reject);
    connect(ui->radioButton_Default, &QRadioButton::toggled, this, &CSSysNameSettingDialog::on_radiobutton_Default_checked);
    connect(ui->radioButton_Any, &QRadioButton::toggled, this, &CSSysNameSettingDialog::on_radiobutton_Any_checked);
    connect(m_runner, &CSwitchRequestRunner::BusyChanged, this, &CSSysNameSettingDialog::SetWorking);
}

CSSysNameSettingDialog::~CSSysNameSettingDialog()
{
    // The runner's destructor waits for a running job. Left to the parent's child cleanup, it
    // would go only after the form was deleted.
    delete m_runner;   // its pending answer goes with it, before the form
    delete ui;
}

bool CSSysNameSettingDialog::IsBusy() const
{
    return m_runner->IsBusy();
}

void CSSysNameSettingDialog::reject()
{
    // The switch is being asked: the answer decides what the dialog says.
    if (m_runner->IsBusy())
        return;
    QDialog::reject();
}

// Both radio handlers read the Default button instead of their argument, so the order in which the
// two toggled signals arrive does not matter.
void CSSysNameSettingDialog::on_radiobutton_Default_checked(bool)
{
    ui->lineEditSwitchName->setEnabled(!ui->radioButton_Default->isChecked());
}

void CSSysNameSettingDialog::on_radiobutton_Any_checked(bool)
{
    ui->lineEditSwitchName->setEnabled(!ui->radioButton_Default->isChecked());
}

// Follows the runner's BusyChanged, which turns false before Finish runs, so the controls are live
// again when the result message appears. Disabling the whole group box leaves the name field's own
// enabled state alone: with Default chosen, it is still off afterwards.
void CSSysNameSettingDialog::SetWorking(bool working)
{
    ui->buttonBox->setEnabled(!working);
    ui->groupBoxSwitchNameSet->setEnabled(!working);
    if (working)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void CSSysNameSettingDialog::Inform(const QString &text)
{
    QMessageBox::information(this, windowTitle(), text, QMessageBox::Ok);
}

void CSSysNameSettingDialog::Warn(const QString &text)
{
    QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok);
}

// Three ways out: an unchanged typed name reports success at once, a missing controller or
// malformed address reports failure at once, and otherwise the dialog stays open until Finish
// closes it.
void CSSysNameSettingDialog::on_okbtn_clicked()
{
    if (m_runner->IsBusy())
        return;
    const bool toDefault = ui->radioButton_Default->isChecked();
    // The default is requested by passing an empty name to ChangeSwitchName.
    const QString requested = toDefault ? QString() : ui->lineEditSwitchName->text();
    CModelInfo *store = Store();
    if (!toDefault) {
        // An unchanged typed name needs no request. The default is always
        // sent: the store's name says nothing about whether the switch
        // already uses it.
        StModelDataInfo record;
        if (store)
            store->GetModelDataInfo(m_mac, record);
        if (requested == record.GetSystemName()) {
            Inform(tr("機器名を設定しました。"));
            accept();
            return;
        }
    }
    CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkController *controller = services ? services->GetCNetworkController() : nullptr;
    // The job passes the address on as a bare pointer without a length, so it must be exactly 6
    // bytes.
    if (!controller || m_mac.size() != 6) {
        OutputDebugLog(QString::asprintf("[ERR][%s][%d] ChangeSwitchName Failed. (code:0x%08X)",
                                         "CSSysNameSettingDialog::on_okbtn_clicked", __LINE__, 0xFFFFFFFFu));
        Warn(tr("機器名の設定に失敗しました。"));
        accept();
        return;
    }
    struct StOutcome {
        int change = -1;
        int read = -1;
        QByteArray name;
    };
    // Shared by the job, which fills it on the request thread, and the completion, which reads it
    // on the dialog's thread. The two never overlap, because the runner calls the completion only
    // after the job has returned.
    auto outcome = std::make_shared<StOutcome>();
    // The job keeps its own copy, so the byte pointer taken from it stays valid for the whole
    // request.
    const QByteArray mac = m_mac;
    m_runner->Run(
        [controller, mac, requested, outcome]() {
            const auto *bytes = reinterpret_cast<const uint8_t *>(mac.constData());
            outcome->change = controller->ChangeSwitchName(requested, bytes);
            // The name is not read back after a refused change; read stays -1, and Finish reports
            // the change's code.
            if (outcome->change != 0)
                return 0;
            char buffer[kNameReadBytes + 1];
            std::memset(buffer, 0, sizeof buffer);
            // The call is told the full 65 bytes. Clearing byte 64 afterwards caps the name at 64
            // bytes even if the reply fills the buffer; a reply of "SW1" gives a 3-byte name.
            outcome->read = controller->GetSystemName(bytes, buffer, static_cast<int>(sizeof buffer));
            buffer[kNameReadBytes] = '\0';
            outcome->name = QByteArray(buffer, static_cast<int>(strnlen(buffer, kNameReadBytes)));
            return 0;
        },
        [this, outcome, toDefault, requested](int) {
            Finish(outcome->change, outcome->read, outcome->name, toDefault, requested);
        });
}

// A typed name counts as set only if change and read both return 0 and the name read back equals
// it. For the default, whatever name comes back is accepted, since the dialog does not know it
// beforehand.
void CSSysNameSettingDialog::Finish(int changeResult, int readResult, const QByteArray &readBack, bool toDefault,
                                    const QString &requested)
{
    // The change's code goes first: with change 5 and read still -1, 5 is logged.
    const int failure = changeResult != 0 ? changeResult : readResult;
    if (failure != 0) {
        OutputDebugLog(QString::asprintf("[ERR][%s][%d] ChangeSwitchName Failed. (code:0x%08X)",
                                         "CSSysNameSettingDialog::on_okbtn_clicked", __LINE__,
                                         static_cast<unsigned>(failure)));
        Warn(tr("機器名の設定に失敗しました。"));
        accept();
        return;
    }
    // Names travel as UTF-8.
    const QString name = QString::fromUtf8(readBack);
    if (!toDefault && name != requested) {
        OutputDebugLog(QString::asprintf("[ERR][%s][%d] ChangeSwitchName Failed.",
                                         "CSSysNameSettingDialog::on_okbtn_clicked", __LINE__));
        Warn(tr("機器名の設定に失敗しました。"));
        accept();
        return;
    }
    // The store is updated before the notifications below, so areas that redraw from it find the
    // new name.
    if (CModelInfo *store = Store())
        store->SetModelDataSystemName(m_mac, name);
    m_switchName = name;
    if (CMainWindowServices *services = CMainWindowServices::GetServices()) {
        services->EmitNotifyDetailDevInfoUpdate();
        services->EmitNotifyHistoryMessageDispRequest();
    }
    Inform(tr("機器名を設定しました。"));
    accept();
}
