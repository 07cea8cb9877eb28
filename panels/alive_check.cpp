// The device list's alive-check and PoE auto-pause cells: the ping threads
// behind the check boxes, the badge, and the power cycle of a port whose
// device stopped answering.

#include "tznmonitor.h"

#include "keep_alive_state_manager.h"
#include "model_info.h"
#include "network_event_codes.h"
#include "network_manager.h"
#include "event_queue.h"
#include "tzn_standard_c_lib.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace {

// The label's fixed size and the pixmap painted for it both use these two values, so the drawing
// fills the label exactly.
constexpr int kBadgeWidth = 90;
constexpr int kBadgeHeight = 30;

// The controller's request codes of SetPoeSupply.
constexpr int kPoeStop = 1;
constexpr int kPoeStart = 2;

// The value the events of this cell carry.
constexpr int kAliveEventValue = 11;

// Marks a PoE stop entry whose request is in flight (GUI thread only):
// negative, so that no timer id matches it.
int NextPendingId()
{
    // The first call gives -1, the next -2 and so on. At INT_MIN the count goes back to -1,
    // because one more subtraction would overflow a signed int.
    static int last = 0;
    last = last == INT_MIN ? -1 : last - 1;
    return last;
}

} // namespace

// Builds the check box and badge for one device. The cell keeps no pointer to the device: the
// box's accessible name carries the MAC as hex, and the click slot converts it back. A null
// survival gives an unchecked box and a badge for state 0.
QWidget *TZNmonitor::CreateConfirmExistCell(const QByteArray &mac, bool coloured, const QColor &colour,
                                            const StPortSurvivalInfo *survival, QWidget *parent)
{
    auto *container = new QWidget(parent);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto *box = new QCheckBox(container);
    box->setObjectName(QStringLiteral("ConfirmExistCheckbox"));
    box->setPalette(ui.tableWidget->palette());
    box->setAccessibleName(ConvertMacAddressToHexString(mac));
    box->setChecked(survival && survival->GetConfirmExist());
    box->setEnabled(true);
    auto *badge = new QLabel(container);
    badge->setObjectName(QStringLiteral("ConfirmExistStateLabel"));
    badge->setFixedSize(kBadgeWidth, kBadgeHeight);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An uncoloured row passes an invalid QColor, which makes DrawConfirmExistState fall back to
    // the table's window colour.
    DrawConfirmExistState(survival ? survival->GetConfirmState() : 0, badge, coloured ? colour : QColor());
    layout->addWidget(box);
    layout->addWidget(badge);
    SetCellWidgetStyle(container, coloured, colour);
    // clicked is emitted for user action but not for setChecked, so filling or correcting a box in
    // code does not toggle the check.
    connect(box, &QCheckBox::clicked, this, &TZNmonitor::on_checkboxConfirmExistExec_btnClicked);
    return container;
}

// Paints the badge into a pixmap and hands that to the label. Returns -1 without a badge,
// otherwise 0; a state without its own case is not an error.
int TZNmonitor::DrawConfirmExistState(int state, QLabel *badge, const QColor &colour)
{
    if (!badge)
        return -1;
    QPixmap pixmap(kBadgeWidth, kBadgeHeight);
    // The corners outside the rounded rectangle stay visible, so the pixmap is first filled with
    // the colour behind the cell.
    pixmap.fill(colour.isValid() ? colour : ui.tableWidget->palette().color(QPalette::Window));
    QString text;
    QColor badgeColour;
    QColor textColour;
    switch (state) {
    case PING_STATE_CHECKING:
        text = QStringLiteral("Checking");
        badgeColour = QColor(QStringLiteral("white"));
        textColour = Qt::black;
        break;
    case PING_STATE_UP:
        text = QStringLiteral("UP");
        badgeColour = QColor(QStringLiteral("#7bdf2e"));
        textColour = Qt::white;
        break;
    case PING_STATE_DOWN:
        text = QStringLiteral("DOWN");
        badgeColour = QColor(QStringLiteral("#F83131"));
        textColour = Qt::white;
        break;
    default:
        // For the remaining states the badge blends into the row: it is painted in the row's
        // colour or fully transparent, and the text stays empty.
        badgeColour = colour.isValid() ? colour : QColor(Qt::transparent);
        break;
    }
    {
        // The painter lives in its own block so that painting has ended before the pixmap is given
        // to the label.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(pixmap.rect()), 5, 5);
        painter.setPen(badgeColour);
        painter.fillPath(path, badgeColour);
        painter.drawPath(path);
        if (!text.isEmpty()) {
            painter.setPen(textColour);
            painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
        }
    }
    badge->setPixmap(pixmap);
    return 0;
}

// Builds the PoE cell: the automatic box, the manual button and the "stopped" label. All three
// carry the MAC in their accessible name, which the slots of the box and the button read back.
QWidget *TZNmonitor::CreatePoeAutoPauseCell(const QByteArray &mac, const StPortSurvivalInfo *survival,
                                            QWidget *parent)
{
    const QString hex = ConvertMacAddressToHexString(mac);
    // The setting is 1 when the automatic pause cannot be chosen, 2 when it can be but is off, and
    // 3 when it is on. Without a record the cell behaves as for 1, with the port not paused.
    const int setting = survival ? survival->GetPoePauseState() : 1;
    const int paused = survival ? survival->GetPoePauseValue() : 0;
    auto *container = new QWidget(parent);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignCenter);

    auto *box = new QCheckBox(tr("自動"), container);
    box->setObjectName(QStringLiteral("AutoExecCheckbox"));
    box->setAccessibleName(hex);
    box->setPalette(ui.tableWidget->palette());
    box->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    box->setChecked(setting == 3);
    // ChangeConfirmExistThread moves the setting to 2 when a check starts and back to 1 when it is
    // ended, so the box can be used while the device is being checked.
    box->setEnabled(setting == 2 || setting == 3);

    auto *button = new QPushButton(tr("手動実行"), container);
    button->setObjectName(QStringLiteral("PoeStopbutton"));
    button->setAccessibleName(hex);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{background-color: rgb(255, 255, 255);border-radius: 5px;border: 1px solid rgb(136, 133, 133);"
        "padding: 2px 8px;}QPushButton:hover{background-color: rgb(145, 151, 166);color: rgb(255, 255, 255);}"
        "QPushButton:pressed{background: rgb(107, 113, 128);}"));
    // 80 x 20 unless the font needs more: the text with its padding (2 px)
    // and border (1 px) is never clipped.
    button->ensurePolished();
    // The 6 is padding and border above and below, 2 * (2 + 1). A font height of 12 gives 18 and
    // the minimum of 20 applies; a height of 18 gives 24.
    button->setFixedSize(qMax(80, button->sizeHint().width()), qMax(20, button->fontMetrics().height() + 6));

    auto *stopped = new QLabel(tr("停止中"), container);
    stopped->setObjectName(QStringLiteral("PoeStoppedLabel"));
    stopped->setAccessibleName(hex);
    stopped->setPalette(ui.tableWidget->palette());
    stopped->setFixedSize(80, 20);
    stopped->setAlignment(Qt::AlignCenter);
    stopped->setStyleSheet(QStringLiteral("background-image: url(:/TZNmonitor/Resources/poe_feeding_stopped.png);"));

    layout->addWidget(box);
    layout->addWidget(button);
    layout->addWidget(stopped);
    // Button and label take turns: 0 shows the button, 1 the label. While the port is paused there
    // is thus no button to ask for a second stop.
    button->setVisible(paused == 0);
    stopped->setVisible(paused == 1);
    connect(button, &QPushButton::clicked, this, &TZNmonitor::on_pushButtonPoeManualExec_btnClicked);
    connect(box, &QCheckBox::clicked, this, &TZNmonitor::on_checkboxPoeFeedingAuto_btnClicked);
    return container;
}

// Looks for the row whose item in the given column holds the MAC as user data, then reads the port
// from the text of column 0. The first matching row decides: if its port cell is missing or not a
// port number the result is false, and later rows are not tried.
bool TZNmonitor::FindListRowPort(const QByteArray &mac, int column, int &port) const
{
    for (int row = 0; row < ui.tableWidget->rowCount(); ++row) {
        const QTableWidgetItem *item = ui.tableWidget->item(row, column);
        if (!item || item->data(Qt::UserRole).toByteArray() != mac)
            continue;
        const QTableWidgetItem *portItem = ui.tableWidget->item(row, 0);
        return portItem && ConvertStringToPortNumber(portItem->text(), port);
    }
    return false;
}

// Returns a copy, so the caller's values stay as they were when the store is changed afterwards. A
// port without a record yields the same defaults the cells use: check off, state 0, pause setting
// 1, not paused.
StPortSurvivalInfo TZNmonitor::SurvivalOf(const QByteArray &mac, int port) const
{
    StModelDataInfo record;
    m_modelInfo->GetModelDataInfo(mac, record);
    int position = 0;
    if (record.FindPortSurvivalInfo(port, position))
        return record.GetPortSurvivalInfoList().at(position);
    return StPortSurvivalInfo(port, false, 0, 1, 0);
}

void TZNmonitor::on_checkboxConfirmExistExec_btnClicked()
{
    auto *box = qobject_cast<QWidget *>(sender());
    if (!box)
        return;
    // The slot serves the boxes of all rows; the sender's accessible name tells which device was
    // clicked.
    const QByteArray mac = ConvertStringToMacAddress(box->accessibleName());
    OutputDebugLog(QStringLiteral("%1 %2 %3の生存確認を変更された")
                       .arg(QLatin1String(Q_FUNC_INFO))
                       .arg(__LINE__)
                       .arg(ConvertMacAddressToString(mac)));
    ToggleConfirmExist(mac, box);
}

void TZNmonitor::ChangeConfirmExistUse(const QByteArray &mac, QCheckBox *box)
{
    ToggleConfirmExist(mac, box);
}

// Flips the check of one device in the store, starts or stops its ping thread and redraws the
// list. Returns -1 and changes nothing when the MAC is empty or has no row with a valid port.
int TZNmonitor::ToggleConfirmExist(const QByteArray &mac, QWidget *)
{
    int port = 0;
    if (mac.isEmpty() || !FindListRowPort(mac, 11, port))
        return -1;
    // This must be read before the store is changed: ChangeConfirmExistThread takes it as the
    // state before the click and would otherwise do the opposite.
    const StPortSurvivalInfo survival = SurvivalOf(mac, port);
    m_modelInfo->ChangeConfirmExist(mac, !survival.GetConfirmExist());
    // The automatic pause relies on the down reports of a running check, so ending the check
    // switches it off too.
    if (survival.GetConfirmExist())
        m_modelInfo->ChangePoEPause(mac, false);
    ChangeConfirmExistThread(mac, &survival);
    // The position of the toggled cell is noted before DispList redraws the list.
    for (int row = 0; row < ui.tableWidget->rowCount(); ++row) {
        const QTableWidgetItem *item = ui.tableWidget->item(row, 11);
        if (item && item->data(Qt::UserRole).toByteArray() == mac) {
            m_listCurrentRow = row;
            m_listCurrentColumn = 11;
            break;
        }
    }
    const QByteArray selected = GetMacAddressSelectTree();
    DispList(selected);
    return 0;
}

// Does the thread side of a toggle. The survival passed in describes the setting before the
// change: check on means end it, check off means start one. The switch is the one selected in the
// tree, so the device must belong to that switch's list.
int TZNmonitor::ChangeConfirmExistThread(const QByteArray &mac, const StPortSurvivalInfo *survival)
{
    if (!survival)
        return 0;
    const QByteArray switchMac = GetMacAddressSelectTree();
    const int port = survival->GetPort();
    // This is a working copy; a change takes effect when the whole list is set back.
    QList<CKeepAliveConnectInfo> keepAlive = m_keepAliveStateManager->GetKeepAliveConnectInfoList();
    int position = 0;
    const bool watched = FindKeepAliveConnectInfoByParentAndPort(switchMac, port, keepAlive, position);
    if (survival->GetConfirmExist()) {
        for (StAliveCheckEntry &entry : m_aliveCheckList) {
            if (entry.switchMac == switchMac && entry.port == static_cast<uint>(port) && entry.deviceMac == mac
                && !entry.stop) {
                // The stop is a request and does not wait for the thread. The entry stays in the
                // list marked as stopping, which makes the other searches for a live check pass
                // over it, until pingThreadFinished handles the end.
                entry.thread->StopRequest();
                entry.stop = true;
                break;
            }
        }
        if (watched) {
            // The position was found in this same copy, which has not changed since, so the index
            // still fits.
            keepAlive.removeAt(position);
            m_keepAliveStateManager->SetKeepAliveConnectInfoList(keepAlive);
        }
        m_modelInfo->SetModelPortInfoConfirmationSurveivalState(mac, port, false, 0);
        // Setting 1 disables the automatic box until a new check is started.
        m_modelInfo->SetModelPortInfoPoEAutoPauseState(mac, port, 1, 0);
        return 0;
    }
    // A check of the same device and port still ending is left to end on
    // its own; its entry no longer matches.
    for (StAliveCheckEntry &entry : m_aliveCheckList) {
        if (entry.switchMac == switchMac && entry.port == static_cast<uint>(port) && entry.deviceMac == mac) {
            entry.thread->StopRequest();
            entry.stop = true;
            // With its place cleared, the old entry matches no keep-alive entry in
            // pingThreadFinished. Otherwise the late end of the old thread would remove the
            // keep-alive entry of the check started below for the same device and port.
            entry.switchMac.clear();
            entry.port = 0;
        }
    }
    // The store watches the port before the keep-alive list names it: the
    // network's comparison, which may run on its own thread at any moment
    // from the list's change on, drops an entry whose port the store does
    // not watch, and the thread would only mark it at its own start.
    m_modelInfo->SetModelPortInfoConfirmationSurveivalState(mac, port, true, PING_STATE_CHECKING);
    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(mac, detail);
    StartPingThread(switchMac, static_cast<uint>(port), mac, detail.GetIpAddr().toUtf8());
    // Setting 2 makes the automatic box usable but leaves it off. The paused value is read again
    // and written back, so a port that is paused right now stays shown as paused.
    m_modelInfo->SetModelPortInfoPoEAutoPauseState(mac, port, 2, SurvivalOf(mac, port).GetPoePauseValue());
    // A port that is already in the keep-alive list is not added twice.
    if (!watched) {
        CKeepAliveConnectInfo info;
        info.SetMacAddr(mac);
        info.SetParentMacAddr(switchMac);
        info.SetPort(port);
        keepAlive.append(info);
        m_keepAliveStateManager->SetKeepAliveConnectInfoList(keepAlive);
    }
    return 0;
}

// Creates the ping thread, wires its reports to the window and starts it. The entry is what the
// other methods search; the thread carries the same place for its reports.
void TZNmonitor::StartPingThread(const QByteArray &switchMac, uint port, const QByteArray &mac,
                                 const QByteArray &ipAddr)
{
    StAliveCheckEntry entry;
    entry.switchMac = switchMac;
    entry.port = port;
    entry.ipAddr = ipAddr;
    entry.deviceMac = mac;
    // The running id names this one thread. A device can have an ending and a new check at the
    // same time, so the MAC alone could not tell whose end is reported.
    entry.thread = new CPingExecuteThread(this, switchMac, mac, port, ipAddr, m_nextPingThreadId++);
    // Every report but the event recording reaches the window on its own
    // thread; the events are the network manager's, which locks its lists.
    connect(entry.thread, &CPingExecuteThread::PingStateUpdate, this,
            &TZNmonitor::NotifyConfirmExecutionStateUpdate, Qt::QueuedConnection);
    // Queued slots of one signal run in the order they were connected, so the list is redrawn
    // after NotifyConfirmExecutionStateUpdate has run.
    connect(entry.thread, &CPingExecuteThread::PingStateUpdate, this, &TZNmonitor::pingStateUpdate,
            Qt::QueuedConnection);
    // This direct slot runs on the thread that emits the signal, so it must not touch widgets. The
    // slot connected next differs from it in the case of one letter and is queued to the window.
    connect(entry.thread, &CPingExecuteThread::PingStateChanged, this, &TZNmonitor::pingStateChanged,
            Qt::DirectConnection);
    connect(entry.thread, &CPingExecuteThread::PingStateChanged, this, &TZNmonitor::PingStateChanged,
            Qt::QueuedConnection);
    connect(entry.thread, &CPingExecuteThread::PingDownStateUpdate, this, &TZNmonitor::PingDownStateUpdate,
            Qt::QueuedConnection);
    connect(entry.thread, &CPingExecuteThread::PingThreadFinished, this, &TZNmonitor::pingThreadFinished,
            Qt::QueuedConnection);
    // The entry is in the list before the thread starts, so even a thread that ends at once is
    // found by its id.
    m_aliveCheckList.append(entry);
    entry.thread->StartThread();
}

// Records an up or down change as an event and sends the notification. It runs on the ping thread
// through the direct connection, and on the window's thread when poeSupplyStopAuto calls it.
void TZNmonitor::pingStateChanged(QByteArray switchMac, uint port, ePingResultState state, QByteArray mac)
{
    CNetworkManager *manager = m_networkManager;
    if (!manager)
        return;
    // For a state other than up or down no event is recorded, and the notification goes out with
    // 0.
    int bits = 0;
    if (state == PING_STATE_UP || state == PING_STATE_DOWN) {
        StEventData event{};
        bits = manager->UpdateEventInfo(switchMac, state == PING_STATE_UP ? TZN_EVT_ALIVE_OK : TZN_EVT_ALIVE_LOST,
                                        static_cast<int>(port), kAliveEventValue, event, mac);
    }
    manager->SendNotifyRequest(bits, QStringLiteral("Ping State Changed."));
}

void TZNmonitor::pingStateUpdate(QByteArray switchMac)
{
    // A report for a switch that is not selected does not redraw the list, which shows another
    // switch at that moment.
    if (!switchMac.isEmpty() && switchMac == GetMacAddressSelectTree())
        DispList(switchMac);
}

// Cleans up after a thread that has ended: it takes the check's keep-alive entry out, cuts the
// thread's connections and passes the id on to OnPingThreadFinished.
void TZNmonitor::pingThreadFinished(uint threadId)
{
    for (const StAliveCheckEntry &entry : qAsConst(m_aliveCheckList)) {
        if (entry.thread->GetThreadId() != threadId)
            continue;
        QList<CKeepAliveConnectInfo> keepAlive = m_keepAliveStateManager->GetKeepAliveConnectInfoList();
        for (int i = 0; i < keepAlive.size(); ++i) {
            const CKeepAliveConnectInfo &info = keepAlive.at(i);
            // The device MAC is compared as well as the place, because two devices behind a hub
            // share switch and port, and the other one's entry must stay.
            if (info.GetParentMacAddr() == entry.switchMac && info.GetPort() == static_cast<int>(entry.port)
                && info.GetMacAddr() == entry.deviceMac) {
                keepAlive.removeAt(i);
                m_keepAliveStateManager->SetKeepAliveConnectInfoList(keepAlive);
                break;
            }
        }
        entry.thread->disconnect(this);
        // The loop is left here because the thread is found, so this method no longer walks the
        // list when OnPingThreadFinished runs.
        break;
    }
    OnPingThreadFinished(threadId);
}

// Moves the live checks of a device to a new switch and port without restarting their threads.
void TZNmonitor::requestConfirmExecutionThreadInfChange(QByteArray mac, QByteArray switchMac, uint port)
{
    for (StAliveCheckEntry &entry : m_aliveCheckList) {
        // A check that is ending keeps its old place: its end removes the
        // keep-alive entry of its place, which at the new place is the live
        // check's.
        if (entry.deviceMac != mac || entry.stop)
            continue;
        // Entry and thread must change together: the searches here compare the entry, while the
        // thread needs the new place for its target. The IP address stays the same.
        entry.switchMac = switchMac;
        entry.port = port;
        entry.thread->UpdateTargetInfo(switchMac, mac, port, entry.ipAddr);
    }
}

// Takes the stored setting as the state before the change, as ChangeConfirmExistThread expects:
// stored as on, the check is ended; stored as off, one is started. The list is not redrawn here.
void TZNmonitor::ApplyConfirmExistSetting(const QByteArray &mac, int port)
{
    const StPortSurvivalInfo survival = SurvivalOf(mac, port);
    ChangeConfirmExistThread(mac, &survival);
}

// ---- PoE auto pause ---------------------------------------------------------

void TZNmonitor::on_checkboxPoeFeedingAuto_btnClicked()
{
    auto *box = qobject_cast<QAbstractButton *>(sender());
    if (!box)
        return;
    const QByteArray mac = ConvertStringToMacAddress(box->accessibleName());
    OutputDebugLog(QStringLiteral("%1 %2 %3のPoE自動一時停止を変更された")
                       .arg(QLatin1String(Q_FUNC_INFO))
                       .arg(__LINE__)
                       .arg(ConvertMacAddressToString(mac)));
    TogglePoeAutoPause(mac, box);
}

void TZNmonitor::ChangePoeFeedingAutoUse(const QByteArray &mac, QCheckBox *box)
{
    TogglePoeAutoPause(mac, box);
}

// Flips the automatic pause of one device and redraws the list. Returns -1 when the MAC is empty,
// there is no box, or no row gives a port.
int TZNmonitor::TogglePoeAutoPause(const QByteArray &mac, QAbstractButton *box)
{
    int port = 0;
    if (mac.isEmpty() || !box || !FindListRowPort(mac, 11, port))
        return -1;
    const StPortSurvivalInfo survival = SurvivalOf(mac, port);
    ChangePoeAutoPause(mac, box, &survival);
    // ChangePoeAutoPause has set the box to the new setting by now, so the box is read after that
    // call. With setting 1 the choice is not available and nothing is passed on.
    if (survival.GetPoePauseState() == 2 || survival.GetPoePauseState() == 3)
        m_modelInfo->ChangePoEPause(mac, box->isChecked());
    DispList(GetMacAddressSelectTree());
    return 0;
}

// Turns the automatic pause on or off by connecting or disconnecting the down report of the
// device's live check. Setting 3 goes to 2, any other to 3. Without a live check at that place
// neither the setting nor the box changes.
int TZNmonitor::ChangePoeAutoPause(const QByteArray &mac, QAbstractButton *box, const StPortSurvivalInfo *survival)
{
    if (!survival)
        return 0;
    const QByteArray switchMac = GetMacAddressSelectTree();
    const uint port = static_cast<uint>(survival->GetPort());
    // Two watched devices may hang on one port (behind a hub): the device
    // MAC tells their checks apart.
    for (const StAliveCheckEntry &entry : qAsConst(m_aliveCheckList)) {
        if (entry.switchMac != switchMac || entry.port != port || entry.deviceMac != mac || entry.stop)
            continue;
        if (survival->GetPoePauseState() == 3) {
            // This removes just the slot that cuts the power; the other connection of the same
            // signal, to PingDownStateUpdate, stays.
            disconnect(entry.thread, &CPingExecuteThread::PingDownStateUpdate, this,
                       &TZNmonitor::pingStateDownReceived);
            m_modelInfo->SetModelPortInfoPoEAutoPauseState(mac, static_cast<int>(port), 2,
                                                           survival->GetPoePauseValue());
            if (box)
                box->setChecked(false);
        } else {
            // The unique flag refuses a second identical connection, so one down report cannot
            // call the slot twice. The connection type stays automatic: a report emitted on
            // another thread is queued to the window's thread, where the timers and widgets may be
            // used.
            connect(entry.thread, &CPingExecuteThread::PingDownStateUpdate, this,
                    &TZNmonitor::pingStateDownReceived, Qt::UniqueConnection);
            m_modelInfo->SetModelPortInfoPoEAutoPauseState(mac, static_cast<int>(port), 3,
                                                           survival->GetPoePauseValue());
            if (box)
                box->setChecked(true);
        }
        break;
    }
    return 0;
}

void TZNmonitor::ApplyPoeAutoPauseSetting(const QByteArray &mac, QAbstractButton *box, int port)
{
    const StPortSurvivalInfo survival = SurvivalOf(mac, port);
    ChangePoeAutoPause(mac, box, &survival);
}

// Connected while the automatic pause is on. From here an automatic pause takes the same path as
// the manual button.
void TZNmonitor::pingStateDownReceived(QByteArray switchMac, uint port, QByteArray mac)
{
    poeSupplyStopAuto(switchMac, port, mac);
}

void TZNmonitor::on_pushButtonPoeManualExec_btnClicked()
{
    auto *button = qobject_cast<QWidget *>(sender());
    const QByteArray mac = button ? ConvertStringToMacAddress(button->accessibleName()) : QByteArray();
    if (mac.isEmpty())
        return;
    OutputDebugLog(QStringLiteral("%1の手動実行を押された").arg(ConvertMacAddressToString(mac)));
    int port = 0;
    // The button's row is matched on column 12, whereas the toggles match on column 11.
    if (!FindListRowPort(mac, 12, port))
        return;
    poeSupplyStopAuto(GetMacAddressSelectTree(), static_cast<uint>(port), mac);
}

// True as long as the list has an entry for the port, whichever device caused it and whether a
// request is in flight or the timer is running.
bool TZNmonitor::IsPoeSupplyHeldOff(const QByteArray &switchMac, uint port) const
{
    QMutexLocker locker(&m_mutexPoeStop);
    return std::any_of(m_poeStopList.cbegin(), m_poeStopList.cend(), [&](const StPoeStopInfo &entry) {
        return entry.switchMac == switchMac && entry.port == port;
    });
}

// Runs one PoE request on a worker thread and calls done with its result on the window's thread.
// The MAC must be a valid one of six bytes; both callers check that first. The controller is a
// member of the window, so the window must outlive the worker.
void TZNmonitor::RunPoeSupplyRequest(const QByteArray &switchMac, uint port, int mode, std::function<void(int)> done)
{
    std::array<uint8_t, 6> target{};
    ConvertByteArrayToMacBytes(switchMac, target.data());
    // Worker and finish handler share this value, so it lives until both are done with it. It
    // starts as -1, which the callers treat as a failure.
    auto result = std::make_shared<std::atomic<int>>(-1);
    CNetworkController *controller = &m_networkController;
    // A silent switch holds the request for seconds: never on the GUI thread.
    QThread *worker = QThread::create([controller, target, port, mode, result] {
        result->store(controller->SetPoeSupply(target.data(), static_cast<int32_t>(port), mode));
    });
    m_poeRequestThreads.append(worker);
    // With the window as context the handler is queued to its thread, so done may start timers and
    // redraw the list.
    connect(worker, &QThread::finished, this, [this, worker, result, done] {
        m_poeRequestThreads.removeOne(worker);
        // finished is emitted shortly before the thread has really ended. Deleting a QThread that
        // is still running aborts the program, hence the wait before deleteLater.
        worker->wait();
        worker->deleteLater();
        done(result->load());
    });
    worker->start();
}

// Frees the port for a new pause. An id that is not in the list changes nothing.
void TZNmonitor::DropPoeStopEntry(int timerId)
{
    QMutexLocker locker(&m_mutexPoeStop);
    for (int i = 0; i < m_poeStopList.size(); ++i) {
        if (m_poeStopList.at(i).timerId == timerId) {
            m_poeStopList.removeAt(i);
            return;
        }
    }
}

// Cuts the power of a port for a while. The entry is added first, the stop request runs on a
// worker, and its success starts the timer whose timerEvent asks for the restart. A failed stop
// removes the entry again.
void TZNmonitor::poeSupplyStopAuto(const QByteArray &switchMac, uint port, const QByteArray &mac)
{
    if (switchMac.isEmpty() || !m_networkManager)
        return;
    // The device must hang on that port in the network the list shows: a
    // neighbour the switch names as well as a terminal learned from its MAC
    // table (a powered device is usually the latter).
    QList<StCompareMatchInfo> connections;
    GetListConnectInfo(switchMac, connections);
    const bool connected = std::any_of(connections.cbegin(), connections.cend(), [&](const StCompareMatchInfo &c) {
        return c.GetPort() == static_cast<int>(port) && c.GetMacAddr() == mac;
    });
    if (!connected)
        return;
    // The bytes are not used further; the conversion is done to reject a MAC that
    // RunPoeSupplyRequest could not use.
    unsigned char bytes[6];
    if (switchMac.size() != 6 || ConvertByteArrayToMacBytes(switchMac, bytes) != 0)
        return;
    // A pause of the port under way (stopping, stopped or restarting) is not
    // started a second time.
    if (IsPoeSupplyHeldOff(switchMac, port))
        return;
    // The entry holds the port off from the request on; its timer id comes
    // with the success (negative ids mark a request in flight).
    const int pending = NextPendingId();
    {
        QMutexLocker locker(&m_mutexPoeStop);
        m_poeStopList.append(StPoeStopInfo{pending, switchMac, port, mac});
    }
    RunPoeSupplyRequest(switchMac, port, kPoeStop, [this, switchMac, port, mac, pending](int rc) {
        if (rc == 0) {
            // The configured time is in seconds, startTimer takes milliseconds: 30 becomes 30000.
            const int timerId = startTimer(GetMoniTimeStopPoe() * 1000, Qt::CoarseTimer);
            {
                QMutexLocker locker(&m_mutexPoeStop);
                for (StPoeStopInfo &entry : m_poeStopList) {
                    // The entry changes from its pending id to the timer's: with pending -1 and a
                    // new timer 7, it is now the entry timerEvent finds for id 7.
                    if (entry.timerId == pending)
                        entry.timerId = timerId;
                }
            }
            const StPortSurvivalInfo survival = SurvivalOf(mac, static_cast<int>(port));
            // Without power the device is down, so that is recorded at once. When a down report
            // caused the pause the state is normally down already, and the condition keeps a
            // second down event from being recorded.
            if (survival.GetConfirmState() == PING_STATE_CHECKING || survival.GetConfirmState() == PING_STATE_UP) {
                m_modelInfo->SetModelPortInfoConfirmationSurveivalState(mac, static_cast<int>(port),
                                                                         survival.GetConfirmExist(), PING_STATE_DOWN);
                pingStateChanged(switchMac, port, PING_STATE_DOWN, mac);
            }
            // The 1 marks the port as paused, which swaps the button for the label; the automatic
            // setting is kept.
            m_modelInfo->SetModelPortInfoPoEAutoPauseState(mac, static_cast<int>(port), survival.GetPoePauseState(), 1);
            StEventData event{};
            const int bits = m_networkManager->UpdateEventInfo(switchMac, TZN_EVT_POE_AUTO_STOP,
                                                               static_cast<int>(port), kAliveEventValue, event, mac);
            m_networkManager->SendNotifyRequest(bits, QStringLiteral("PoE Supply Stopped."));
        } else {
            OutputDebugLog(QStringLiteral("PoE supply stop of port %1 on %2 failed (%3)")
                               .arg(port)
                               .arg(ConvertMacAddressToString(switchMac))
                               .arg(rc));
            // Without the entry the port is no longer held off, so the button or a later down
            // report can try again.
            DropPoeStopEntry(pending);
        }
        // The selection may have changed while the request was running, so it is compared now and
        // not when the request was made.
        if (switchMac == GetMacAddressSelectTree())
            DispList(switchMac);
    });
}

// Ends a pause when its timer fires. Timers that match no entry are passed on to QMainWindow.
void TZNmonitor::timerEvent(QTimerEvent *event)
{
    StPoeStopInfo stop;
    bool found = false;
    {
        QMutexLocker locker(&m_mutexPoeStop);
        for (StPoeStopInfo &entry : m_poeStopList) {
            if (entry.timerId == event->timerId()) {
                // The copy is used after the lock is released, and later by the handler of the
                // request.
                stop = entry;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        QMainWindow::timerEvent(event);
        return;
    }
    // A QObject timer repeats until it is killed; this one should fire once per pause.
    killTimer(stop.timerId);
    unsigned char bytes[6];
    if (stop.switchMac.size() != 6 || ConvertByteArrayToMacBytes(stop.switchMac, bytes) != 0)
        return;
    // In flight: the entry still holds the port off, but no timer matches it.
    const int pending = NextPendingId();
    {
        QMutexLocker locker(&m_mutexPoeStop);
        for (StPoeStopInfo &entry : m_poeStopList) {
            // The entry goes back to a pending id, for example from 7 to -2, and the port stays
            // held off while the restart is requested.
            if (entry.timerId == stop.timerId)
                entry.timerId = pending;
        }
    }
    RunPoeSupplyRequest(stop.switchMac, stop.port, kPoeStart, [this, stop, pending](int rc) {
        const int port = static_cast<int>(stop.port);
        if (rc == 0) {
            // The setting is read when the answer arrives, so a change made during the pause is
            // kept and just the paused value goes back to 0.
            const StPortSurvivalInfo survival = SurvivalOf(stop.deviceMac, port);
            m_modelInfo->SetModelPortInfoPoEAutoPauseState(stop.deviceMac, port, survival.GetPoePauseState(), 0);
            StEventData event{};
            const int bits = m_networkManager->UpdateEventInfo(stop.switchMac, TZN_EVT_POE_AUTO_START, port,
                                                               kAliveEventValue, event, stop.deviceMac);
            m_networkManager->SendNotifyRequest(bits, QStringLiteral("PoE Supply Started."));
            // The port is released after the restart is confirmed; until then poeSupplyStopAuto
            // refuses another pause of it.
            DropPoeStopEntry(pending);
        } else {
            // The device stays unpowered: the pause stays shown and the
            // restart is tried again while the switch is on the network.
            OutputDebugLog(QStringLiteral("PoE supply start of port %1 on %2 failed (%3)")
                               .arg(port)
                               .arg(ConvertMacAddressToString(stop.switchMac))
                               .arg(rc));
            QList<StSlaveConnectInfo> switches;
            m_networkManager->GetSlaveConnectInfoList(switches);
            const bool present = std::any_of(switches.cbegin(), switches.cend(), [&](const StSlaveConnectInfo &s) {
                return s.GetMacAddr() == stop.switchMac;
            });
            if (present) {
                // The entry gets a new timer of the same length, and its timerEvent repeats the
                // restart. This goes on until a restart succeeds or the switch is missing from the
                // list after a failure.
                const int timerId = startTimer(GetMoniTimeStopPoe() * 1000, Qt::CoarseTimer);
                QMutexLocker locker(&m_mutexPoeStop);
                for (StPoeStopInfo &entry : m_poeStopList) {
                    if (entry.timerId == pending)
                        entry.timerId = timerId;
                }
            } else {
                // The switch is gone, so there is nothing to retry: the paused mark is cleared and
                // the entry removed, without recording a start event.
                const StPortSurvivalInfo survival = SurvivalOf(stop.deviceMac, port);
                m_modelInfo->SetModelPortInfoPoEAutoPauseState(stop.deviceMac, port, survival.GetPoePauseState(), 0);
                DropPoeStopEntry(pending);
            }
        }
        if (stop.switchMac == GetMacAddressSelectTree())
            DispList(stop.switchMac);
    });
}
