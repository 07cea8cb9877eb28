/*
 * Lets the user ping one address, a typed range or the PC's own network, and lists the outcome.
 * m_pingStatus drives the window: the button handlers check the input and call StartSweep, which
 * creates a collector for that one sweep, and StopSweep detaches it and returns the status to
 * idle. Results arrive one at a time in slotPingDoneOne, which counts and prints them, while a 100
 * ms timer sets the buttons and input fields from the status. FindCurrentNetwork runs at
 * construction and fixes the bounds of the network search.
 */
#include "ping_send_dialog.h"
#include "ui_ping_send_dialog.h"

#include "main_window_services.h"
#include "model_info.h"
#include "network_manager.h"
#include "ping_runner.h"
#include "ping_sweep_addresses.h"
#include "tzn_standard_c_lib.h"

#include <QFontMetrics>
#include <algorithm>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMessageBox>
#include <QNetworkInterface>

namespace {

// Joins the first four fields unchecked, so an empty octet gives a text like "10..0.1"; the
// callers put the result through PingSweep::IsValidSweep before a sweep starts.
QString JoinOctets(const QList<QLineEdit *> &fields)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(fields.at(0)->text(), fields.at(1)->text(), fields.at(2)->text(), fields.at(3)->text());
}

// Keeps the configured wait within 1 to 60 seconds: 0 becomes 1 and 90 becomes 60. Without the
// services object it is 1.
int ReplyWaitSeconds()
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    return qBound(1, services ? services->GetMoniTimeWaitResponse() : 1, 60);
}

} // namespace

PingSendDialog::PingSendDialog(QWidget *parent) : QDialog(parent), ui(new Ui::PingSendDialog)
{
    ui->setupUi(this);
    connect(ui->pushButtonPingExec, &QPushButton::clicked, this, &PingSendDialog::onPingExec);
    connect(ui->pushButtonNetworkSearch, &QPushButton::clicked, this, &PingSendDialog::onNetworkSearch);
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, &PingSendDialog::onRejected);

    for (QLineEdit *field : AddressFields()) {
        field->setValidator(new QIntValidator(0, 255, field));
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, &PingSendDialog::lineEditIpTextChanged);
    }
    // The other octets move the focus on at three characters; a fourth octet does not, so its
    // length is capped here.
    for (QLineEdit *field : {ui->lineEditIpAddr4, ui->lineEditIpAddrStart4, ui->lineEditIpAddrEnd4})
        field->setMaxLength(3);

    connect(&m_timer, &QTimer::timeout, this, &PingSendDialog::on100msecTimerTimeout);
    m_timer.start(100);

    // This may set PING_STATUS_NO_IPV4, so it runs before the widgets are first set from the
    // status.
    FindCurrentNetwork();
    on100msecTimerTimeout();
}

PingSendDialog::~PingSendDialog()
{
    // A collector that was still a child would be deleted with the dialog, and its destructor
    // waits for the threads.
    StopSweep();
}

QList<QLineEdit *> PingSendDialog::AddressFields() const
{
    return QList<QLineEdit *>{ui->lineEditIpAddr1, ui->lineEditIpAddr2, ui->lineEditIpAddr3, ui->lineEditIpAddr4}
           + RangeFields();
}

// The order matters: callers take entries 0 to 3 as the first address and 4 to 7 as the last.
QList<QLineEdit *> PingSendDialog::RangeFields() const
{
    return {ui->lineEditIpAddrStart1, ui->lineEditIpAddrStart2, ui->lineEditIpAddrStart3, ui->lineEditIpAddrStart4,
            ui->lineEditIpAddrEnd1,   ui->lineEditIpAddrEnd2,   ui->lineEditIpAddrEnd3,   ui->lineEditIpAddrEnd4};
}

bool PingSendDialog::IsFirstOctetField(const QObject *field) const
{
    return field == ui->lineEditIpAddr1 || field == ui->lineEditIpAddrStart1 || field == ui->lineEditIpAddrEnd1;
}

void PingSendDialog::FindCurrentNetwork()
{
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    CNetworkManager *manager = services ? services->GetCNetworkManager() : nullptr;
    const QString pcAddress = manager ? manager->GetIpAddr(GetPcMacAddress()) : QString();
    if (pcAddress.isEmpty()) {
        // StopSweep leaves this status alone, so both buttons stay disabled from here on.
        m_pingStatus = PING_STATUS_NO_IPV4;
        ui->textExecResult->setPlainText(tr("IPv4アドレスがインターフェースに設定されていません。"));
        return;
    }

    QString netmask;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.ip().toString() == pcAddress) {
                netmask = entry.netmask().toString();
                break;
            }
        }
        // The inner break leaves only the entry loop; this one ends the search at the first mask
        // found.
        if (!netmask.isEmpty())
            break;
    }

    const PingSweep::StNetwork network = PingSweep::ComputeNetwork(pcAddress, netmask);
    if (!network.hasMask) {
        ui->labelAffiliationNetwork->setText(tr("%1 (ネットマスク不明)").arg(pcAddress));
        m_notSearchableReason = tr("ネットマスクが見つかりません");
    } else {
        ui->labelAffiliationNetwork->setText(network.NetworkText());
        if (network.hostCount <= 0)
            m_notSearchableReason = tr("ホストアドレスのないネットワークです");
    }
    // A count of 0 or less marks the network as not searchable, and onNetworkSearch then shows
    // m_notSearchableReason instead of starting.
    m_searchTotalCount = network.hostCount;
    if (m_searchTotalCount > 0) {
        m_firstHostAddr = PingSweep::Ipv4Text(network.firstHost);
        m_lastHostAddr = PingSweep::Ipv4Text(network.lastHost);
        ui->labelSearchCount->setText(QString::number(m_searchTotalCount));
    } else {
        ui->labelSearchCount->setText(tr("探索できません"));
    }
}

void PingSendDialog::lineEditIpTextChanged(const QString &text)
{
    auto *field = qobject_cast<QLineEdit *>(sender());
    // A pasted or otherwise changed range is counted again at once.
    if (field && RangeFields().contains(field))
        RecomputeRangeCount();
    // The fourth octet ends an address: typing there never moves on.
    const bool isFourth =
        field == ui->lineEditIpAddr4 || field == ui->lineEditIpAddrStart4 || field == ui->lineEditIpAddrEnd4;
    // The focus test limits the move to the field being edited, so a setText on another field does
    // not shift the focus. Typing "192" moves on, while "10" stays until a key such as the period
    // is pressed.
    const bool movesOn = field && !isFourth && field->hasFocus();
    if (movesOn && text.size() == 3)
        focusNextPrevChild(true);
}

bool PingSendDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && AddressFields().contains(field)) {
        // HandleKey's answer becomes the filter's: true swallows the key, false lets the field
        // treat it as usual.
        if (event->type() == QEvent::KeyPress)
            return HandleKey(field, static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::KeyRelease && RangeFields().contains(field))
            RecomputeRangeCount();
    }
    return QDialog::eventFilter(watched, event);
}

bool PingSendDialog::HandleKey(QLineEdit *field, const QKeyEvent *key)
{
    switch (key->key()) {
    // QIntValidator accepts a leading plus sign for a range of 0 to 255, so the key is swallowed
    // here.
    case Qt::Key_Plus:
        return true;
    // A period ends the octet, so an address can be typed just as it is written.
    case Qt::Key_Period:
        focusNextPrevChild(true);
        return true;
    case Qt::Key_Backspace:
        // Only an empty field that is not the first of its address passes the deletion back, so it
        // does not run out of the front of the address.
        if (!field->text().isEmpty() || IsFirstOctetField(field))
            return false;
        focusNextPrevChild(false);
        if (auto *previous = qobject_cast<QLineEdit *>(focusWidget())) {
            if (!previous->text().isEmpty()) {
                // Shortening "192" to "19" also triggers lineEditIpTextChanged; with two
                // characters left, the focus is not sent forward again.
                previous->setText(previous->text().chopped(1));
                previous->setCursorPosition(previous->text().size());
            }
        }
        return true;
    case Qt::Key_Right:
        // Inside the text the key only moves the cursor; the focus moves on from the end of the
        // text or from an empty field.
        if (!field->text().isEmpty() && field->cursorPosition() != field->text().size())
            return false;
        focusNextPrevChild(true);
        if (auto *next = qobject_cast<QLineEdit *>(focusWidget()))
            next->setCursorPosition(0);
        return true;
    case Qt::Key_Left:
        if (field->cursorPosition() != 0)
            return false;
        focusNextPrevChild(false);
        // The focus may land on a widget that is no line edit, hence the cast before the cursor is
        // placed.
        if (auto *previous = qobject_cast<QLineEdit *>(focusWidget()))
            previous->setCursorPosition(previous->text().size());
        return true;
    default:
        return false;
    }
}

void PingSendDialog::RecomputeRangeCount()
{
    const QList<QLineEdit *> fields = RangeFields();
    qint64 count = 0;
    // All eight octets must be filled before the range is checked; a half-typed range clears the
    // label.
    const bool complete = std::all_of(fields.begin(), fields.end(), [](QLineEdit *f) { return !f->text().isEmpty(); });
    if (complete
        && PingSweep::IsValidSweep(JoinOctets(fields.mid(0, 4)), JoinOctets(fields.mid(4, 4)), true, &count)) {
        m_rangeTotalCount = count;
        ui->labelIpAddrCount->setText(QString::number(count));
    } else {
        // Zero also keeps ShowProgress and StartSweep from writing to this label.
        m_rangeTotalCount = 0;
        ui->labelIpAddrCount->clear();
    }
}

// There are three outcomes by size: above kMostAddresses the sweep is refused with a message, up
// to kAskAbove it is accepted silently, and in between the user decides. Any answer but Yes counts
// as a refusal.
bool PingSendDialog::ConfirmSweepSize(qint64 count)
{
    if (count > PingSweep::kMostAddresses) {
        ui->textExecResult->appendPlainText(tr("対象IPアドレスが多すぎます（%1 個）。一度に探索できるのは %2 個までです。")
                                                .arg(count)
                                                .arg(PingSweep::kMostAddresses));
        return false;
    }
    if (count <= PingSweep::kAskAbove)
        return true;
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    tr("対象IPアドレスは %1 個です。すべてにpingを送信しますか？").arg(count),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("messageBoxPingManyAddresses"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void PingSendDialog::onPingExec()
{
    // While a sweep runs, this button stops it. Under PING_STATUS_NO_IPV4 there is no collector,
    // and StopSweep changes nothing.
    if (m_pingStatus != PING_STATUS_IDLE) {
        StopSweep();
        return;
    }
    ui->textExecResult->clear();
    if (ui->radioButtonIpAddr->isChecked()) {
        const QString address =
            JoinOctets({ui->lineEditIpAddr1, ui->lineEditIpAddr2, ui->lineEditIpAddr3, ui->lineEditIpAddr4});
        if (PingSweep::IsValidSweep(address, address, false))
            StartSweep(PING_STATUS_SINGLE, address, address);
        else
            ui->textExecResult->appendPlainText(tr("IPアドレスまたはIPアドレス範囲が不正です"));
        return;
    }
    m_rangeDoneCount = 0;
    // The progress text is built from m_rangeTotalCount, so it is matched to the fields before the
    // sweep begins.
    RecomputeRangeCount();
    const QList<QLineEdit *> fields = RangeFields();
    const QString start = JoinOctets(fields.mid(0, 4));
    const QString end = JoinOctets(fields.mid(4, 4));
    qint64 count = 0;
    if (!PingSweep::IsValidSweep(start, end, true, &count)) {
        ui->textExecResult->appendPlainText(tr("IPアドレスまたはIPアドレス範囲が不正です"));
        return;
    }
    if (ConfirmSweepSize(count))
        StartSweep(PING_STATUS_RANGE, start, end);
}

void PingSendDialog::onNetworkSearch()
{
    if (m_pingStatus != PING_STATUS_IDLE) {
        StopSweep();
        return;
    }
    ui->textExecResult->clear();
    // StartSweep shows the progress at once, so the count must be back at 0 by then: 254 hosts
    // start as "0 / 254 (0%)".
    m_searchDoneCount = 0;
    if (m_searchTotalCount <= 0) {
        ui->textExecResult->appendPlainText(tr("このネットワークは探索できません（%1）。").arg(m_notSearchableReason));
        return;
    }
    if (ConfirmSweepSize(m_searchTotalCount))
        StartSweep(PING_STATUS_NETWORK_SEARCH, m_firstHostAddr, m_lastHostAddr);
}

void PingSendDialog::StartSweep(ePingStatus status, const QString &first, const QString &last)
{
    m_pingStatus = status;
    // An earlier sweep leaves text such as "254 / 254 (100%)" in its label; both labels return to
    // the plain total before ShowProgress writes the one in use.
    if (m_rangeTotalCount > 0)
        ui->labelIpAddrCount->setText(QString::number(m_rangeTotalCount));
    if (m_searchTotalCount > 0)
        ui->labelSearchCount->setText(QString::number(m_searchTotalCount));
    ShowProgress();

    // A new collector is needed each time, because slotSetPingData accepts only one call.
    m_collector = new CPingCollectorThread(this, ReplyWaitSeconds());
    connect(this, &PingSendDialog::signalStop, m_collector, &CPingCollectorThread::slotStop);
    connect(this, &PingSendDialog::signalSetPingData, m_collector, &CPingCollectorThread::slotSetPingData);
    connect(m_collector, &CPingCollectorThread::signalPingDoneOne, this, &PingSendDialog::slotPingDoneOne);
    connect(m_collector, &CPingCollectorThread::signalPingDoneAll, this, &PingSendDialog::slotPingDoneAll);
    m_collector->start(QThread::InheritPriority);
    // The connections must be in place by now. Both objects live on the GUI thread, so a refused
    // sweep is answered within this emit: slotPingDoneAll has then already run StopSweep and
    // m_collector is null. Code after this line must not rely on that pointer.
    emit signalSetPingData(QVariant::fromValue(status), first, last);
    on100msecTimerTimeout();
}

void PingSendDialog::StopSweep()
{
    // The member and the status are reset before anything is emitted, so a nested call finds no
    // collector and returns.
    CPingCollectorThread *collector = m_collector;
    m_collector = nullptr;
    if (m_pingStatus != PING_STATUS_NO_IPV4)
        m_pingStatus = PING_STATUS_IDLE;
    if (!collector)
        return;
    // The stop has to go out before the disconnect, which cuts this connection too.
    emit signalStop();
    disconnect(this, nullptr, collector, nullptr);
    disconnect(collector, nullptr, this, nullptr);
    // The window never waits for the threads: the collector leaves the
    // dialog (which may close now) and deletes itself once they have ended.
    collector->setParent(nullptr);
    // The ended threads are counted on the GUI thread as well, so the last one cannot slip in
    // between this check and the connect. Deletion is deferred because this may run inside one of
    // the collector's own signals, as it does from slotPingDoneOne.
    if (collector->IsAllThreadsEnded())
        collector->deleteLater();
    else
        connect(collector, &CPingCollectorThread::signalAllThreadsEnded, collector, &QObject::deleteLater);
    on100msecTimerTimeout();
}

void PingSendDialog::ShowProgress()
{
    qint64 done = 0;
    qint64 total = 0;
    QLabel *label = nullptr;
    if (m_pingStatus == PING_STATUS_RANGE) {
        done = m_rangeDoneCount;
        total = m_rangeTotalCount;
        label = ui->labelIpAddrCount;
    } else if (m_pingStatus == PING_STATUS_NETWORK_SEARCH) {
        done = m_searchDoneCount;
        total = m_searchTotalCount;
        label = ui->labelSearchCount;
    }
    // The integer division rounds down: 253 of 254 shows 99%, and 100% appears only when every
    // address has been reported.
    if (label && total > 0 && done <= total)
        label->setText(QStringLiteral("%1 / %2 (%3%)").arg(done).arg(total).arg(done * 100 / total));
}

void PingSendDialog::slotPingDoneOne(int result, const QString &text, const QString &address)
{
    // Counting comes before the result is judged, so silent addresses move the progress on too.
    if (m_pingStatus == PING_STATUS_RANGE && m_rangeDoneCount < m_rangeTotalCount)
        ++m_rangeDoneCount;
    else if (m_pingStatus == PING_STATUS_NETWORK_SEARCH && m_searchDoneCount < m_searchTotalCount)
        ++m_searchDoneCount;
    ShowProgress();

    switch (result) {
    case CPingRunner::eAnswered:
        AppendResult(address, QStringLiteral(": ") + tr("応答がありました。"));
        return;
    case CPingRunner::eNoAnswer:
        // Silence is no error: a sweep lists only the addresses that answered.
        if (m_pingStatus == PING_STATUS_SINGLE)
            AppendResult(address, QStringLiteral(": ") + tr("応答がありませんでした。"));
        return;
    default:
        break;
    }
    // The ping program could not be run: it will not run for the next
    // address either, so the sweep ends with this one report.
    QString line = QStringLiteral(": ") + tr("内部エラーが発生しました。");
    if (!text.isEmpty())
        line += QStringLiteral(" (%1)").arg(text);
    AppendResult(address, line);
    OutputDebugLog(QStringLiteral("PingSendDialog: ping could not be run: %1").arg(text));
    // This comes after the report and cuts the collector off, so results of pings still under way
    // add no more lines.
    StopSweep();
}

void PingSendDialog::AppendResult(const QString &address, const QString &line)
{
    const QFontMetrics metrics(ui->textExecResult->font());
    const int width = metrics.horizontalAdvance(QStringLiteral("255.255.255.255"));
    QString padded = address;
    // The padding is measured in pixels, as blanks and digits can differ in width. Shorter
    // addresses are filled up to the width of the sample, so the texts after them start at nearly
    // the same place.
    while (metrics.horizontalAdvance(padded) < width)
        padded += QLatin1Char(' ');
    ui->textExecResult->appendPlainText(padded + line.trimmed());
}

void PingSendDialog::slotPingDoneAll()
{
    // Both a completed and a refused sweep end here; StopSweep also arranges the collector's
    // deletion.
    if (m_pingStatus != PING_STATUS_IDLE && m_pingStatus != PING_STATUS_NO_IPV4)
        StopSweep();
}

// StartSweep and StopSweep call this directly as well, so a change of status shows without waiting
// for the next tick.
void PingSendDialog::on100msecTimerTimeout()
{
    QList<QWidget *> inputs{ui->radioButtonIpAddr, ui->radioButtonIpAddr2};
    for (QLineEdit *field : AddressFields())
        inputs << field;
    // The inputs are usable only when idle, so the fields cannot change under the counts of a
    // running sweep.
    bool inputsEnabled = false;
    switch (m_pingStatus) {
    case PING_STATUS_SINGLE:
    case PING_STATUS_RANGE:
        ui->pushButtonPingExec->setText(tr("停止"));
        // With the other button disabled, a second sweep cannot be started beside this one.
        ui->pushButtonNetworkSearch->setEnabled(false);
        break;
    case PING_STATUS_NETWORK_SEARCH:
        ui->pushButtonPingExec->setEnabled(false);
        ui->pushButtonNetworkSearch->setText(tr("停止"));
        break;
    case PING_STATUS_IDLE:
        // Either button may have served as the stop button, so both texts are restored.
        ui->pushButtonPingExec->setText(tr("実行"));
        ui->pushButtonPingExec->setEnabled(true);
        ui->pushButtonNetworkSearch->setText(tr("実行"));
        ui->pushButtonNetworkSearch->setEnabled(true);
        inputsEnabled = true;
        break;
    case PING_STATUS_NO_IPV4:
        ui->pushButtonPingExec->setEnabled(false);
        ui->pushButtonNetworkSearch->setEnabled(false);
        break;
    }
    for (QWidget *input : inputs)
        input->setEnabled(inputsEnabled);
}

// The Close button, Escape and closing the window all go through QDialog::reject() and so arrive
// here. The update request is sent whether or not a sweep was running.
void PingSendDialog::onRejected()
{
    if (m_pingStatus == PING_STATUS_SINGLE || m_pingStatus == PING_STATUS_RANGE
        || m_pingStatus == PING_STATUS_NETWORK_SEARCH)
        StopSweep();
    const CMainWindowServices *services = CMainWindowServices::GetServices();
    if (CModelInfo *store = services ? services->GetCModelInfo() : nullptr)
        store->NotifyModelInfoForceUpdateRequest();
}
