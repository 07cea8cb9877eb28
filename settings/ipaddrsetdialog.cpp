/*
 * Sends one switch either a fixed address with netmask or a DHCP request, typed into eight octet
 * fields that behave like one continuous input. OK leads to SetIpAddress, which joins the fields,
 * has CheckAddress judge them and hands copies of the values to the request runner. The runner's
 * result comes back to Finish, which reports it and, on success, asks for a model refresh,
 * announces a fixed address and closes the dialog. While the runner is busy the inputs are
 * disabled and neither OK nor closing has an effect.
 */
#include "ipaddrsetdialog.h"
#include "ui_ipaddrsetdialog.h"

#include "main_window_services.h"
#include "model_info.h"
#include "network_controller.h"
#include "switch_request_runner.h"
#include "tzn_standard_c_lib.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>

#include <memory>

namespace {

// Can be null, which is why each use checks it before asking for a member service.
CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

// Four decimal numbers 0..255 joined by dots, as a 32-bit value.
bool ParseQuad(const QString &text, quint32 *value)
{
    // Empty parts are kept so that "1..2.3" yields four parts and fails on the empty one, instead
    // of passing as a shorter list.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    quint32 out = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        bool ok = false;
        const uint octet = part.toUInt(&ok, 10);
        if (!ok || octet > 255)
            return false;
        out = (out << 8) | octet;
    }
    *value = out;
    return true;
}

// 0 to 255; QIntValidator lets a larger number of the same length stand as
// "intermediate", which a field of three digits never leaves.
class COctetValidator : public QIntValidator
{
public:
    explicit COctetValidator(QObject *parent) : QIntValidator(0, 255, parent) {}
    State validate(QString &input, int &pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        // An empty field must stay acceptable as an intermediate state, or the user could not
        // clear it to type a new number.
        if (state == Intermediate && !input.isEmpty())
            return Invalid;
        return state;
    }
};

} // namespace

// The tests run in a fixed order and the first that applies supplies the message, so a bad mask is
// reported before anything about the address.
bool ipaddrsetdialog::CheckAddress(const QString &address, const QString &netmask, QString *message)
{
    quint32 ip = 0;
    quint32 mask = 0;
    if (!ParseQuad(address, &ip) || !ParseQuad(netmask, &mask))
        return true;
    QString text;
    const quint32 inverted = ~mask;
    if ((inverted & (inverted + 1)) != 0)
        text = tr("サブネットマスクが正しくありません。");
    else if (ip == 0)
        text = tr("0.0.0.0 は設定できません。");
    else if (ip == 0xFFFFFFFFu)
        text = tr("255.255.255.255 は設定できません。");
    else if ((ip >> 24) == 127)
        text = tr("ループバックアドレスは設定できません。");
    else if ((ip >> 28) == 0xE)
        text = tr("マルチキャストアドレスは設定できません。");
    else if (inverted > 1 && (ip & inverted) == 0)
        text = tr("ネットワークアドレスは設定できません。");
    else if (inverted > 1 && (ip & inverted) == inverted)
        text = tr("ブロードキャストアドレスは設定できません。");
    if (text.isEmpty())
        return true;
    // The caller may pass null when only the verdict matters.
    if (message)
        *message = text;
    return false;
}

ipaddrsetdialog::ipaddrsetdialog(const QByteArray &mac, bool dhcp, const QString &address, const QString &netmask,
                                 int vlanId, QWidget *parent)
    : QDialog(parent), ui(new Ui::ipaddrsetdialog), m_vlanId(vlanId), m_runner(new CSwitchRequestRunner(this))
{
    ui->setupUi(this);
    m_mac = mac.left(6);
    CModelInfo *store = Services() ? Services()->GetCModelInfo() : nullptr;
    setWindowTitle(QStringLiteral("%1-[%2]").arg(windowTitle(), store ? store->GetModelDispName(mac) : QString()));
    m_addressEdits = {ui->lineEditIpAddr1, ui->lineEditIpAddr2, ui->lineEditIpAddr3, ui->lineEditIpAddr4};
    m_maskEdits = {ui->lineEditSubnet1, ui->lineEditSubnet2, ui->lineEditSubnet3, ui->lineEditSubnet4};
    connect(ui->radioButtonDHCP, &QRadioButton::toggled, this, &ipaddrsetdialog::on_radioButtonDHCP_toggled);
    connect(ui->radioButtonNoDHCP, &QRadioButton::toggled, this, &ipaddrsetdialog::on_radioButtonNoDHCP_toggled);
    if (dhcp) {
        ui->radioButtonDHCP->setChecked(true);
        // Set directly because toggled is emitted only on a change; a button that was already
        // checked would leave the fields as they were.
        for (QLineEdit *edit : m_addressEdits + m_maskEdits)
            edit->setEnabled(false);
    } else {
        ui->radioButtonNoDHCP->setChecked(true);
        for (QLineEdit *edit : m_addressEdits + m_maskEdits)
            edit->setEnabled(true);
        const QStringList a = address.split(QLatin1Char('.'), Qt::KeepEmptyParts);
        // Text without exactly four parts leaves the fields untouched.
        if (a.size() == 4) {
            for (int i = 0; i < 4; ++i)
                m_addressEdits.at(i)->setText(a.at(i));
        }
        const QStringList m = netmask.split(QLatin1Char('.'), Qt::KeepEmptyParts);
        if (m.size() == 4) {
            for (int i = 0; i < 4; ++i)
                m_maskEdits.at(i)->setText(m.at(i));
        }
    }
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ipaddrsetdialog::on_okbtn_clicked);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ipaddrsetdialog::reject);
    // Connected after the fields are filled; otherwise a three-digit octet set above would already
    // move the focus.
    for (QLineEdit *edit : m_addressEdits + m_maskEdits) {
        connect(edit, &QLineEdit::textChanged, this, &ipaddrsetdialog::on_lineEditIpSubnet_textChanged);
        edit->setValidator(new COctetValidator(this));
        edit->installEventFilter(this);
    }
    connect(m_runner, &CSwitchRequestRunner::BusyChanged, this, &ipaddrsetdialog::SetWorking);
}

ipaddrsetdialog::~ipaddrsetdialog()
{
    // The runner goes first, while the widgets its result callback uses still exist. As a child it
    // would otherwise be deleted by the base class, after ui is gone.
    delete m_runner;
    // Deleting ui frees only the struct of pointers. The edits are children and live on until the
    // base destructor, so their signals are cut from this object beforehand.
    for (QLineEdit *edit : m_addressEdits + m_maskEdits)
        edit->disconnect(this);
    m_addressEdits.clear();
    m_maskEdits.clear();
    delete ui;
}

bool ipaddrsetdialog::IsBusy() const
{
    return m_runner->IsBusy();
}

void ipaddrsetdialog::reject()
{
    // Escape and the window's close button also arrive here. Staying open keeps the dialog alive
    // for the result callback, which uses it.
    if (m_runner->IsBusy())
        return;
    QDialog::reject();
}

void ipaddrsetdialog::on_radioButtonDHCP_toggled(bool)
{
}

void ipaddrsetdialog::on_radioButtonNoDHCP_toggled(bool checked)
{
    // Runs on unchecking too, so choosing DHCP disables the fields through this slot.
    for (QLineEdit *edit : m_addressEdits + m_maskEdits)
        edit->setEnabled(checked);
}

void ipaddrsetdialog::on_lineEditIpSubnet_textChanged(const QString &text)
{
    // Three digits fill an octet, so typing goes on in the next field; shorter octets are left
    // with the period key.
    if (text.size() == 3)
        focusNextChild();
}

bool ipaddrsetdialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // Only key presses in the eight octet fields are handled here. Returning true below swallows
    // the key; a break passes it on to the edit.
    if (event->type() != QEvent::KeyPress || !edit
        || !(m_addressEdits.contains(edit) || m_maskEdits.contains(edit)))
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int length = edit->text().size();
    const int cursor = edit->cursorPosition();
    switch (key->key()) {
    case Qt::Key_Plus:
        return true;
    case Qt::Key_Period:
        focusNextChild();
        return true;
    case Qt::Key_Backspace:
        // In an empty field backspace removes the last digit of the previous one: "192" becomes
        // "19" with the cursor behind the 9. At most two digits remain, so the three-digit focus
        // jump cannot fire.
        if (length != 0)
            break;
        focusPreviousChild();
        // The previous widget in the tab order need not be an octet field, hence the cast.
        if (auto *previous = qobject_cast<QLineEdit *>(focusWidget())) {
            if (!previous->text().isEmpty()) {
                previous->setText(previous->text().left(previous->text().size() - 1));
                previous->setCursorPosition(previous->text().size());
            }
        }
        return true;
    case Qt::Key_Right:
        // Leaves the field only from its end or when it is empty; the cursor then lands before the
        // first digit of the next field, as in continuous text.
        if (length != 0 && cursor != length)
            break;
        focusNextChild();
        if (auto *next = qobject_cast<QLineEdit *>(focusWidget()))
            next->setCursorPosition(0);
        return true;
    case Qt::Key_Left:
        if (cursor != 0)
            break;
        focusPreviousChild();
        if (auto *previous = qobject_cast<QLineEdit *>(focusWidget()))
            previous->setCursorPosition(previous->text().size());
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void ipaddrsetdialog::SetWorking(bool working)
{
    ui->buttonBox->setEnabled(!working);
    // Disabling the group leaves each child's own enabled flag alone, so a choice of DHCP is still
    // reflected afterwards.
    ui->groupBoxIPAddressSet->setEnabled(!working);
    if (working)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void ipaddrsetdialog::on_okbtn_clicked()
{
    if (m_runner->IsBusy())
        return;
    SetIpAddress();
}

// 0 means the request was handed to the runner, not that it succeeded; the outcome arrives in
// Finish. -1 means nothing was started.
int ipaddrsetdialog::SetIpAddress()
{
    if (m_runner->IsBusy())
        return -1;
    const bool dhcp = ui->radioButtonDHCP->isChecked();
    QString address;
    QString netmask;
    // With DHCP both texts stay empty and no check is made.
    if (!dhcp) {
        QStringList a;
        QStringList m;
        for (QLineEdit *edit : m_addressEdits)
            a << edit->text();
        for (QLineEdit *edit : m_maskEdits)
            m << edit->text();
        address = a.join(QLatin1Char('.'));
        netmask = m.join(QLatin1Char('.'));
        QString message;
        if (!CheckAddress(address, netmask, &message)) {
            QMessageBox::warning(this, tr("警告"), message, QMessageBox::Ok);
            return -1;
        }
    }
    CNetworkController *controller = Services() ? Services()->GetCNetworkController() : nullptr;
    if (!controller || m_mac.size() != 6) {
        // Reported through the same path as a failed request, so the user sees the same warning
        // and the dialog stays open.
        Finish(-1, dhcp, address);
        return -1;
    }
    // The work function gets copies and does not touch the dialog; its own copy of the MAC also
    // keeps the pointer passed on valid during the call. Only the result callback uses this.
    const QByteArray mac = m_mac;
    const int vlanId = m_vlanId;
    m_runner->Run(
        [controller, mac, address, netmask, vlanId, dhcp]() {
            return controller->SetIPAddressSetting(reinterpret_cast<const uint8_t *>(mac.constData()), address,
                                                   netmask, vlanId, dhcp ? 1 : 0);
        },
        [this, dhcp, address](int result) { Finish(result, dhcp, address); });
    return 0;
}

void ipaddrsetdialog::Finish(int result, bool dhcp, const QString &address)
{
    // The dialog stays open after a failure, with the input kept for another attempt.
    if (result != 0) {
        QMessageBox::warning(this, tr("警告"), tr("IPアドレスの設定に失敗しました。"), QMessageBox::Ok);
        return;
    }
    CModelInfo *store = Services() ? Services()->GetCModelInfo() : nullptr;
    if (store)
        store->UpdateSelectedModelInfoRequest();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Ostrel Quorvane"), tr("IPアドレスを設定しました。"),
                    QMessageBox::Ok, this);
    // A spacer 250 wide in a new bottom row across all columns sets a minimum width for the box
    // through its layout.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(250, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.exec();
    // Only a fixed address is announced: after DHCP the new address is not
    // known yet, and an empty one would leave the alive check pinging
    // nothing.
    if (!dhcp) {
        QByteArray bytes;
        // The announced text is rebuilt from the four bytes rather than passed on as typed; a
        // failed conversion or an all-zero address is not announced.
        if (ConvertIpAddressStringToByteArray(address.toLatin1(), bytes) == 0 && bytes.size() == 4) {
            const QString normalised = ConvertByteArrayToIpAddressString(bytes);
            if (!normalised.isEmpty() && normalised != QLatin1String("0.0.0.0") && Services())
                Services()->EmitNotifyIpAddrSettingChange(m_mac, normalised);
        }
    }
    accept();
}
