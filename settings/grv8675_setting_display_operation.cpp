// What the settings window does once it exists: opening it for a switch with
// its two worker threads, the 100 ms redraw, the row rules and section
// toggles, the button states, the messages and the accessors.

#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "add_device_info.h"
#include "device_info_store.h"
#include "grv8675_data_update_thread.h"
#include "grv8675_setting_mirroring.h"
#include "grv8675_setting_tag_vlan.h"
#include "grv8675_setting_thread.h"
#include "main_window_services.h"
#include "model_info.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "tzn_standard_c_lib.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QIcon>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QTransform>

namespace {

// Runs the settings window for one switch at a time, from opening to closing. Opening retires the
// threads of an earlier opening, sets up the window's state and starts a refresh thread and a
// settings thread on the shared records; a timer then redraws the visible tab from those records.
// Two mutexes split the state: m_dataMutex guards the records, m_shownMutex guards m_shown, the
// copy that other threads read through the accessors. Closing is handled in eventFilter and leaves
// the settings thread running for queued requests, so ReapThreads deletes finished threads later.
const char kEnabledStyle[] = "color: white; background-color: rgb(0, 0, 127);\tborder-style: outset; border-width: 2px; "
                             "border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;";
const char kDisabledStyle[] = "color: gray; background-color: lightgray;\tborder-style: outset; border-width: 2px; "
                              "border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;";
const char kSectionIcon[] = ":/TZNmonitor/Resources/acd_menu_open_close_blue.png";
// Table rows are numbered like the items, so these counts also bound the loops that update items
// by row.
constexpr int kSwitchRows = 81;
constexpr int kPortRows = 87;
constexpr int kRedrawMs = 100;
constexpr int kModelGrv6958P8G = 13;
constexpr int kModelGrv8675_8PoE = 16;

// Callers that negate this treat any other number as GRV6958, including the -1 that ModelNoOf
// gives when there is no device store.
bool IsGrv8675(int modelNo)
{
    return modelNo == 14 || modelNo == 15 || modelNo == 16;
}

// Fallback when there is no CAddDeviceInfoManager, and the source for GetModelPortCount. Models
// other than 14, 15 and 16 give 0.
int ModelPortCount(int modelNo)
{
    return (modelNo == 14 || modelNo == 16) ? 8 : modelNo == 15 ? 24 : 0;
}

// Slots per direction, so model 15 has 5 for sent and 5 for received frames. A result of 0 hides
// both counter blocks.
int FrameCounterSlots(int modelNo)
{
    return modelNo == 15 ? 5 : (modelNo == 14 || modelNo == 16) ? 3 : 0;
}

int ModelNoOf(const QByteArray &mac)
{
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    return store ? store->GetModelNo(mac) : -1;
}

// -1 marks a value that has not been read yet; 0 is a real setting and counts as known.
bool Known(int value)
{
    return value != -1;
}

// True for a count of 0, since no value is then missing: a model without counter slots passes the
// counter check in UpdatePortButtonState.
bool AllKnown(const int *values, int count)
{
    for (int k = 0; k < count; ++k) {
        if (values[k] == -1)
            return false;
    }
    return true;
}

constexpr int kReapMs = 100;

} // namespace

// ---- Opening -------------------------------------------------------------------

void CGRV8675SettingDisplay::ConnectSectionButtons()
{
    // ToggleSection reverses the state on each call, so these plain connections may be made only
    // once; a doubled one would open and fold the section again in one click.
    if (m_sectionMirroring.button)
        connect(m_sectionMirroring.button, &QPushButton::clicked, this,
                &CGRV8675SettingDisplay::onButtonPortMirroringOpenClose);
    if (m_sectionVlan.button)
        connect(m_sectionVlan.button, &QPushButton::clicked, this, &CGRV8675SettingDisplay::onButtonVlanOpenClose);
    if (m_sectionMultipleVlan.button)
        connect(m_sectionMultipleVlan.button, &QPushButton::clicked, this,
                &CGRV8675SettingDisplay::onButtonMultipleVlanOpenClose);
    if (m_sectionTagVlan.button)
        connect(m_sectionTagVlan.button, &QPushButton::clicked, this, &CGRV8675SettingDisplay::onButtonTagVlanOpenClose);
}

void CGRV8675SettingDisplay::OpenSwitch(const QByteArray &mac)
{
    OutputDebugLog(QStringLiteral("CGRV8675SettingDisplay::OpenSwitch %1").arg(QString::fromLatin1(mac.toHex())));
    // What still runs of an earlier opening stops first: its refresh pass
    // and its settings thread store nothing into this opening's records.
    if (auto *old = qobject_cast<CGRV8675DataUpdateThread *>(m_updateThread))
        old->StopUpdate();
    // Cleared before ReapThreads is called, because that skips the thread this pointer names.
    m_updateThread = nullptr;
    if (auto *old = qobject_cast<CGRV8675SettingThread *>(m_settingThread)) {
        // Cut loose so that requests made in this opening reach the new thread alone.
        disconnect(this, &CGRV8675SettingDisplay::execCommand_Switch, old, nullptr);
        disconnect(this, &CGRV8675SettingDisplay::execCommand_Port, old, nullptr);
        old->Stop();
    }
    m_settingThread = nullptr;
    ReapThreads();

    m_opened = true;
    m_closed = false;
    // Reopening the same switch keeps the records, so its last values show at once. For another
    // switch they are cleared, or its window would start with foreign values.
    const bool other = mac != m_mac;
    int serial = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        if (other) {
            ResetSwitchData(&m_switchData);
            ResetPortData(&m_portData);
        }
        // Each opening gets its own number. A refresh thread started under 3 finds 4 after the
        // next opening, so its callback answers false and it can tell that its data belongs to an
        // earlier opening.
        serial = ++m_openingSerial;
    }
    m_mac = mac;
    m_modelNo = ModelNoOf(mac);
    if (other)
        ApplyItemVisibility();
    ReadVlanSettingFile();

    const CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    m_portCount = models ? models->GetPortCount(m_modelNo) : ModelPortCount(m_modelNo);
    // The port arrays are sized by kSettingMaxPorts, so a larger count would take loops past their
    // end. A negative count is raised to 0 below.
    if (m_portCount > kSettingMaxPorts) {
        OutputDebugLog(QStringLiteral("CGRV8675SettingDisplay::OpenSwitch port count %1 of model %2 cut to %3")
                           .arg(m_portCount)
                           .arg(m_modelNo)
                           .arg(kSettingMaxPorts));
        m_portCount = kSettingMaxPorts;
    }
    if (m_portCount < 0)
        m_portCount = 0;
    m_frameCounterCount = FrameCounterSlots(m_modelNo);
    // Port 1 is the working port although the list shows no selection yet, so the index
    // m_currentPort - 1 is valid from the start.
    m_currentPort = 1;
    {
        // Published as one set, so that a reader on another thread does not meet the new MAC
        // address while these fields are half updated.
        QMutexLocker lock(&m_shownMutex);
        m_shown.mac = m_mac;
        m_shown.modelNo = m_modelNo;
        m_shown.portCount = m_portCount;
        m_shown.frameCounterCount = m_frameCounterCount;
        m_shown.currentPort = m_currentPort;
    }

    // Kept for eventFilter, which puts it back on closing. Without that the next opening would add
    // to the old text, as in "title-[A]-[B]".
    m_baseTitle = windowTitle();
    QString name;
    if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore())
        name = store->GetModelDispName(mac);
    setWindowTitle(QStringLiteral("%1-[%2]").arg(m_baseTitle, name));

    // The two rules after the reset read m_frameCounterCount, m_modelNo and m_currentPort, so they
    // can run only now that these are set.
    ResetRowVisibility();
    ApplyFrameCounterRowRule();
    ApplyPoeRowRule();

    m_ui->tabWidget->setCurrentIndex(0);
    m_ui->tableWidget_switch->scrollToTop();
    m_ui->tableWidget_port->scrollToTop();
    // The window is reused for later openings; the unique connection keeps tabChanged from running
    // twice per change.
    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this, &CGRV8675SettingDisplay::tabChanged,
            Qt::UniqueConnection);

    auto *settings = new CGRV8675SettingThread(this);
    m_settingThread = settings;
    // The thread gets the addresses of the window's own records, not copies, so those members must
    // outlive it.
    settings->Start(this, &m_switchData, &m_portData, &m_mirroringWork);
    connect(this, &CGRV8675SettingDisplay::execCommand_Switch, settings, &CGRV8675SettingThread::execKaldoMessage_Switch,
            Qt::QueuedConnection);
    connect(this, &CGRV8675SettingDisplay::execCommand_Port, settings, &CGRV8675SettingThread::execKaldoMessage_Port,
            Qt::QueuedConnection);
    // Combining the flags loses the enum type, hence the cast. Queued delivery lets the emitting
    // slot finish first; the unique part prevents double handling when the window is opened again
    // without a close in between.
    connect(this, &CGRV8675SettingDisplay::MessageUpdate, this, &CGRV8675SettingDisplay::updateMessage,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));

    auto *refresh = new CGRV8675DataUpdateThread(this);
    m_updateThread = refresh;
    refresh->StartUpdate(this, &m_switchData, &m_portData, [this, serial] { return m_openingSerial == serial; });

    RequestSeriesListUpdate();

    m_timer.setInterval(kRedrawMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CGRV8675SettingDisplay::timeout_GRV8675Config, Qt::UniqueConnection);
    m_timer.start();

    {
        // Blocked so that clearing the selection does not signal a change of port. Starting from
        // row -1, a click on the first port is then a real change of row.
        const QSignalBlocker block(m_ui->listwidget_port);
        m_ui->listwidget_port->setCurrentRow(-1);
    }
    // The window filters its own events, which is how eventFilter sees the close. Repeating the
    // call does not double the filter, since Qt removes the earlier entry.
    installEventFilter(this);
}

// ---- Closing -------------------------------------------------------------------

bool CGRV8675SettingDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && (watched == m_ui->tab_Switch || watched == m_ui->tab_Port)) {
        FitTabPage(static_cast<QWidget *>(watched));
        return false;
    }
    if (watched != this || event->type() != QEvent::Close)
        return QWidget::eventFilter(watched, event);
    // A close of the closed window (a late result used to ask for one) has
    // nothing left to do.
    if (m_closed)
        return true;
    // Set before the rest, so that a further close during this work returns at once and late
    // results take the closed path in updateMessage.
    m_closed = true;
    OutputDebugLog(QStringLiteral("CGRV8675SettingDisplay::eventFilter close"));
    m_timer.stop();
    // The refresh thread ends within one read; nobody waits for it here.
    if (auto *refresh = qobject_cast<CGRV8675DataUpdateThread *>(m_updateThread))
        refresh->StopUpdate();
    m_updateThread = nullptr;
    ReapThreads();

    // ToggleSection reverses the state, so marking the sections open makes the four calls fold
    // them, whatever the user had left open.
    m_sectionMirroring.open = m_sectionVlan.open = m_sectionMultipleVlan.open = m_sectionTagVlan.open = true;
    onButtonPortMirroringOpenClose();
    onButtonVlanOpenClose();
    onButtonMultipleVlanOpenClose();
    onButtonTagVlanOpenClose();
    m_sectionMirroring.open = m_sectionVlan.open = m_sectionMultipleVlan.open = m_sectionTagVlan.open = false;

    setWindowTitle(m_baseTitle);
    // hide, not close: a progress box without buttons refuses a close, and
    // would stay over the application after its window.
    m_messageBox.hide();
    // An editing function may still be waiting in its event loop for one of these screens. Its
    // QPointer turns null with the delete, so it returns false and does not touch the object
    // again.
    for (QWidget **screen : {&m_editDialog, &m_mirroringScreen, &m_tagVlanScreen}) {
        if (*screen) {
            // The member is cleared first, so that nothing reached from close() or the destructor
            // finds the dying screen through it.
            QWidget *s = *screen;
            *screen = nullptr;
            s->close();
            delete s;
        }
    }
    emit SlaveSettingDialogDeleteRequested();

    // The settings thread goes on with the requests already queued to it;
    // it is stopped at the next opening.
    if (m_settingThread) {
        // New requests no longer reach the thread, but m_settingThread keeps its value:
        // ReapThreads skips the thread for that reason, and OpenSwitch finds it there to stop it.
        disconnect(this, &CGRV8675SettingDisplay::execCommand_Switch, m_settingThread, nullptr);
        disconnect(this, &CGRV8675SettingDisplay::execCommand_Port, m_settingThread, nullptr);
    }
    disconnect(this, &CGRV8675SettingDisplay::MessageUpdate, this, &CGRV8675SettingDisplay::updateMessage);
    disconnect(this, &CGRV8675SettingDisplay::FirmwareUpdate, nullptr, nullptr);
    disconnect(&m_timer, &QTimer::timeout, this, &CGRV8675SettingDisplay::timeout_GRV8675Config);
    // True ends the handling here, but the event stays accepted as Qt created it, so the window is
    // still hidden.
    return true;
}

// Waits until the threads have ended, unlike closing and reopening, which leave that to
// ReapThreads. Searching the direct children also finds threads of earlier openings that the
// member pointers no longer name.
void CGRV8675SettingDisplay::StopThreads(bool settingThreadToo)
{
    const auto refreshThreads = findChildren<CGRV8675DataUpdateThread *>(QString(), Qt::FindDirectChildrenOnly);
    // The stop requests go out before the first delete waits, so the threads wind down side by
    // side and their waits do not add up.
    for (CGRV8675DataUpdateThread *t : refreshThreads)
        t->StopUpdate();
    QList<CGRV8675SettingThread *> settingThreads;
    if (settingThreadToo) {
        settingThreads = findChildren<CGRV8675SettingThread *>(QString(), Qt::FindDirectChildrenOnly);
        for (CGRV8675SettingThread *t : settingThreads)
            t->Stop();
    }
    // Each destructor waits for its thread: at most one device read.
    for (CGRV8675DataUpdateThread *t : refreshThreads)
        delete t;
    for (CGRV8675SettingThread *t : settingThreads)
        delete t;
    m_updateThread = nullptr;
    if (settingThreadToo)
        m_settingThread = nullptr;
}

// Deletes worker threads that have finished and that the members no longer name. It does not wait
// for a running one but looks again after kReapMs.
void CGRV8675SettingDisplay::ReapThreads()
{
    bool running = false;
    const auto children = findChildren<QThread *>(QString(), Qt::FindDirectChildrenOnly);
    for (QThread *t : children) {
        if (t == m_updateThread || t == m_settingThread)
            continue;
        if (!qobject_cast<CGRV8675DataUpdateThread *>(t) && !qobject_cast<CGRV8675SettingThread *>(t))
            continue;
        if (t->isFinished())
            delete t;
        else
            running = true;
    }
    if (running && !m_reapScheduled) {
        m_reapScheduled = true;
        // m_reapScheduled allows one pending shot at a time, so repeated calls do not pile up
        // timers. With the window as context, Qt drops the shot if the window is destroyed first.
        QTimer::singleShot(kReapMs, this, [this] {
            m_reapScheduled = false;
            ReapThreads();
        });
    }
}

// ---- Redraw --------------------------------------------------------------------

void CGRV8675SettingDisplay::timeout_GRV8675Config()
{
    if (m_ui->tabWidget->currentIndex() != 0) {
        for (int row = 0; row < kPortRows; ++row) {
            UpdatePortRowValue(row);
            UpdatePortButtonState(row);
        }
        // Memberships in the records may have changed since the last tick, and with them the
        // number of trunk VLAN rows. A folded section must stay hidden, hence the check.
        if (m_sectionTagVlan.open)
            ApplyTagVlanRowRule();
    } else {
        for (int row = 0; row < kSwitchRows; ++row) {
            UpdateSwitchRowValue(row);
            UpdateSwitchButtonState(row);
        }
    }
}

void CGRV8675SettingDisplay::tabChanged(int index)
{
    // On the first visit to the port tab after an opening the table is hidden until
    // listItemSelected shows it for a chosen port. Clearing m_opened keeps later visits from
    // hiding it again.
    if (index == 1 && m_opened) {
        m_ui->tableWidget_port->hide();
        m_opened = false;
    }
}

void CGRV8675SettingDisplay::listItemSelected()
{
    // -1 means no selection, as after the reset in OpenSwitch. Rows count from 0 and ports from 1,
    // so row 4 is port 5.
    const int row = m_ui->listwidget_port->currentRow();
    if (row < 0)
        return;
    m_ui->tableWidget_port->show();
    m_currentPort = row + 1;
    {
        QMutexLocker lock(&m_shownMutex);
        m_shown.currentPort = m_currentPort;
    }
    // Redrawn at once, so that the previous port's values do not stand until the next tick.
    for (int item = 0; item < kPortRows; ++item) {
        UpdatePortRowValue(item);
        UpdatePortButtonState(item);
    }
    ApplyPoeRowRule();
    if (m_sectionTagVlan.open)
        ApplyTagVlanRowRule();
}

// ---- Button states -------------------------------------------------------------

void CGRV8675SettingDisplay::SetButtonEnabled(QPushButton *button, bool enabled)
{
    // The style sheet fixes the colours, so the disabled look needs a sheet of its own; state and
    // style are changed together here to keep them in step.
    button->setEnabled(enabled);
    button->setStyleSheet(QString::fromLatin1(enabled ? kEnabledStyle : kDisabledStyle));
}

// A button is enabled once the values behind it have been read, so that no edit starts from an
// unknown -1. Items without a case return early and keep the state they have.
void CGRV8675SettingDisplay::UpdateSwitchButtonState(int item)
{
    bool enabled = false;
    switch (item) {
    case SW_ITEM_SWITCH_NAME:
    case SW_ITEM_POWER_SAVING: {
        if (m_constructing)
            return;
        const StSwitchDeviceTexts device = DeviceTexts();
        enabled = item == SW_ITEM_SWITCH_NAME ? !device.systemName.isEmpty() : Known(device.energySaving);
        break;
    }
    case SW_ITEM_LOOP_DETECT_THRESHOLD: {
        QMutexLocker lock(&m_dataMutex);
        enabled = Known(m_switchData.loopDetectCount) && Known(m_switchData.loopDetectAction)
            && Known(m_switchData.loopDetectRecoveryTime);
        break;
    }
    case SW_ITEM_MIRRORING_MODE: {
        QMutexLocker lock(&m_dataMutex);
        // Checks as many source ports as the model has, capped by the array size: with 8 ports the
        // entries after the eighth may stay -1.
        enabled = Known(m_switchData.mirroringUse) && Known(m_switchData.mirroringDestPort)
            && AllKnown(m_switchData.mirroringSource, std::min(m_portCount, kSettingMaxPorts));
        break;
    }
    case SW_ITEM_LED_MODE:
    case SW_ITEM_EEE:
    case SW_ITEM_FLOW_CONTROL:
    case SW_ITEM_LOOP_DETECT:
    case SW_ITEM_PORT_MIRRORING:
    case SW_ITEM_QOS:
    case SW_ITEM_IGMP_SNOOPING: {
        QMutexLocker lock(&m_dataMutex);
        const nowData_Switch &s = m_switchData;
        // The order must follow the item numbers from SW_ITEM_LED_MODE on, because the index is
        // the difference: SW_ITEM_QOS has to be five above it to reach s.qos. An item inserted
        // between them needs its value inserted here too.
        const int values[] = {s.ledMode, s.eee, s.flowControl, s.loopDetect, s.mirroringAllUse, s.qos, s.igmpSnooping};
        enabled = Known(values[item - SW_ITEM_LED_MODE]);
        break;
    }
    default:
        return;
    }
    QPushButton *button = m_switchButtons.value(item);
    if (!button || CGRV8675SettingCommon().getButtonNameTableSwitch(item).isEmpty())
        return;
    // The redraw timer comes through here for each row, so the style sheet is set only when the
    // state really changes.
    if (button->isEnabled() != enabled)
        SetButtonEnabled(button, enabled);
}

void CGRV8675SettingDisplay::UpdatePortButtonState(int item)
{
    const int i = m_currentPort - 1;
    if (i < 0 || i >= kSettingMaxPorts)
        return;
    const int ports = std::min(m_portCount, kSettingMaxPorts);
    bool enabled = false;
    switch (item) {
    case PORT_ITEM_PORT_ACTION: {
        const bool grv6958 = IsGRV6958Model(m_mac);
        QMutexLocker lock(&m_dataMutex);
        const nowData_Port &p = m_portData;
        // These four settings are asked of both families. The four below are not asked of a
        // GRV6958, so a -1 in them does not keep its button disabled.
        enabled = Known(p.portUse[i]) && Known(p.autoCrossover[i]) && Known(p.speed[i]) && Known(p.blockKaldoFrames[i]);
        if (!grv6958)
            enabled = enabled && Known(p.speedDownshift[i]) && Known(p.flowControl[i]) && Known(p.loopDetect[i])
                && Known(p.blockOtherFrames[i]);
        break;
    }
    case PORT_ITEM_DSCP_REMARKING: {
        QMutexLocker lock(&m_dataMutex);
        enabled = Known(m_portData.dscpRemarking[i]) && Known(m_portData.txShaping[i]) && Known(m_portData.rxPolicing[i]);
        break;
    }
    case PORT_ITEM_VLAN_MODE: {
        // Leaves enabled at false, so with this MAC address the button goes to its disabled state.
        if (m_mac == "0")
            break;
        const bool grv6958 = IsGRV6958Model(m_mac);
        QMutexLocker lock(&m_dataMutex);
        const StPortVlanEntry &e = m_portData.vlan[i];
        // A GRV6958 port needs only its mode; other models also need the access VLAN's entry
        // number.
        enabled = Known(e.mode) && (grv6958 || Known(e.access.entryNumber));
        break;
    }
    case PORT_ITEM_MULTIPLE_VLAN_GROUP: {
        QMutexLocker lock(&m_dataMutex);
        enabled = AllKnown(m_portData.multipleVlan[i], std::min(ports, kSettingMultipleVlanGroups));
        break;
    }
    case PORT_ITEM_TX_FRAME_COUNTER: {
        const int counters = std::min(m_frameCounterCount, kSettingCounterSlots);
        QMutexLocker lock(&m_dataMutex);
        // Both directions use the same number of slots: model 14 needs three sent and three
        // received types, and later slots are not looked at.
        enabled = AllKnown(m_portData.txCounterType[i], counters) && AllKnown(m_portData.rxCounterType[i], counters);
        break;
    }
    case PORT_ITEM_POE_CLASS: {
        QMutexLocker lock(&m_dataMutex);
        enabled = Known(m_portData.poeClass[i]);
        break;
    }
    case PORT_ITEM_POE_SUPPLY: {
        QMutexLocker lock(&m_dataMutex);
        enabled = Known(m_portData.poeSupply[i]);
        break;
    }
    default:
        return;
    }
    QPushButton *button = m_portButtons.value(item);
    if (!button || CGRV8675SettingCommon().getButtonNameTablePort(item).isEmpty())
        return;
    if (button->isEnabled() != enabled)
        SetButtonEnabled(button, enabled);
}

// ---- Rows and sections ---------------------------------------------------------

void CGRV8675SettingDisplay::SetRowShown(QTableWidget *table, int row, bool shown)
{
    // The text of a hidden row is also turned white or nearly white, and black again when the row
    // is shown. Cells that do not exist are skipped.
    table->setRowHidden(row, !shown);
    if (QTableWidgetItem *name = table->item(row, 1))
        name->setForeground(shown ? QColor(Qt::black) : QColor(Qt::white));
    if (QTableWidgetItem *value = table->item(row, 2))
        value->setForeground(shown ? QColor(Qt::black) : QColor(240, 240, 240));
}

// Decides by model family alone. The counter and PoE rules look at slots, model and port, so
// OpenSwitch applies them after this.
void CGRV8675SettingDisplay::ApplyItemVisibility()
{
    const int family = SettingFamilyOfModel(m_modelNo);
    for (int row = 0; row < kSwitchRows; ++row)
        m_ui->tableWidget_switch->setRowHidden(row, !IsSwitchItemPresent(row, family));
    // The port item names differ between the two families (item 7 above all).
    const CGRV8675SettingCommon texts;
    const bool grv6958 = !IsGrv8675(m_modelNo);
    for (int row = 0; row < kPortRows; ++row) {
        SetRowShown(m_ui->tableWidget_port, row, IsPortItemPresent(row, family));
        QTableWidgetItem *name = m_ui->tableWidget_port->item(row, 1);
        // The access VLAN row keeps the name it has; other rows take theirs from the table of
        // their family.
        if (name && row != PORT_ITEM_ACCESS_VLAN)
            name->setText(grv6958 ? texts.getItemNameTablePort_GRV6958(row, true, false)
                                  : texts.getItemNameTablePort(row, true, false));
    }
}

void CGRV8675SettingDisplay::ApplyFrameCounterRowRule()
{
    QTableWidget *port = m_ui->tableWidget_port;
    const int count = std::max(0, std::min(m_frameCounterCount, kSettingCounterSlots));
    // Shows both counter blocks, then hides the tail of each: with 3 slots the fourth and fifth
    // rows of both directions go. This first loop needs the received block to follow the sent one.
    for (int row = PORT_ITEM_TX_FRAME_COUNTER; row <= PORT_ITEM_RX_FRAME_COUNTER_5; ++row)
        SetRowShown(port, row, true);
    for (int row = PORT_ITEM_TX_FRAME_COUNTER + count; row <= PORT_ITEM_TX_FRAME_COUNTER_5; ++row)
        SetRowShown(port, row, false);
    for (int row = PORT_ITEM_RX_FRAME_COUNTER + count; row <= PORT_ITEM_RX_FRAME_COUNTER_5; ++row)
        SetRowShown(port, row, false);
}

void CGRV8675SettingDisplay::ApplyPoeRowRule()
{
    QTableWidget *port = m_ui->tableWidget_port;
    // Here the model settles both rows: the class row is for model 16 alone, and the supply row is
    // not shown.
    if (IsGrv8675(m_modelNo)) {
        SetRowShown(port, PORT_ITEM_POE_CLASS, m_modelNo == kModelGrv8675_8PoE);
        SetRowShown(port, PORT_ITEM_POE_SUPPLY, false);
        return;
    }
    const CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    // Depends on the chosen port as well as the model, so listItemSelected applies the rule again.
    // Without a device table the row is hidden.
    const bool supply = m_modelNo == kModelGrv6958P8G && models && models->IsPoeSupplyPort(m_modelNo, m_currentPort);
    SetRowShown(port, PORT_ITEM_POE_SUPPLY, supply);
    SetRowShown(port, PORT_ITEM_POE_CLASS, false);
}

void CGRV8675SettingDisplay::ApplyMirroringRowRule()
{
    QTableWidget *sw = m_ui->tableWidget_switch;
    // Hides the whole block first, then shows the mode row and one row per port: 8 ports show
    // SW_ITEM_MIRRORING_PORT_1 and the seven rows after it. The second bound below stops at the
    // last row if the port count is larger.
    for (int row = SW_ITEM_MIRRORING_MODE; row <= SW_ITEM_MIRRORING_PORT_24; ++row)
        SetRowShown(sw, row, false);
    SetRowShown(sw, SW_ITEM_MIRRORING_MODE, true);
    for (int row = SW_ITEM_MIRRORING_PORT_1; row < SW_ITEM_MIRRORING_PORT_1 + m_portCount && row <= SW_ITEM_MIRRORING_PORT_24;
         ++row)
        SetRowShown(sw, row, true);
}

void CGRV8675SettingDisplay::ApplyVlanRowRule()
{
    QTableWidget *sw = m_ui->tableWidget_switch;
    int count = 0;
    {
        // Takes the lock itself, so a caller must not hold it. Count and sort happen inside, the
        // table work after it, so worker threads do not wait for widgets.
        QMutexLocker lock(&m_dataMutex);
        count = m_switchData.vlanList.size();
        SortVlanList(&m_switchData.vlanList);
    }
    for (int row = SW_ITEM_VLAN_1; row <= SW_ITEM_VLAN_33; ++row)
        SetRowShown(sw, row, row - SW_ITEM_VLAN_1 < count);
}

void CGRV8675SettingDisplay::ApplyMultipleVlanRowRule()
{
    QTableWidget *port = m_ui->tableWidget_port;
    for (int row = PORT_ITEM_MULTIPLE_VLAN_GROUP; row <= PORT_ITEM_MULTIPLE_VLAN_GROUP_24; ++row)
        SetRowShown(port, row, row - PORT_ITEM_MULTIPLE_VLAN_GROUP < m_portCount);
}

void CGRV8675SettingDisplay::ApplyTagVlanRowRule()
{
    QTableWidget *port = m_ui->tableWidget_port;
    // Clamped, so that a port number of 0 or one past the arrays still gives a valid index.
    const int i = std::max(0, std::min(m_currentPort - 1, kSettingMaxPorts - 1));
    int rows = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        if (IsGrv8675(m_modelNo)) {
            // One row for each VLAN but the first: 5 VLANs give 4 rows. An empty list gives -1,
            // which shows none.
            rows = m_switchData.vlanList.size() - 1;
        } else {
            // Here the rows stand for VLANs this port has joined: flags 1, 0, 1 give 2 rows. One
            // row stays even for a port that has joined none.
            for (const vlanData &v : m_portData.vlan[i].vlanList)
                rows += v.flag == 1 ? 1 : 0;
            rows = std::max(rows, 1);
        }
        SortVlanList(&m_switchData.vlanList);
    }
    for (int row = PORT_ITEM_TRUNK_VLAN; row <= PORT_ITEM_TRUNK_VLAN_33; ++row) {
        const bool shown = row - PORT_ITEM_TRUNK_VLAN < rows;
        // Hidden equal to shown means the row is in the wrong state. Changing just those rows
        // keeps the rule cheap enough for the redraw timer.
        if (port->isRowHidden(row) == shown)
            SetRowShown(port, row, shown);
    }
}

// The first switch picks the section, its table and its row range. Folding hides the whole range;
// opening goes through the row rule, since the number of rows to show depends on the switch and,
// for tag VLANs, on the port.
void CGRV8675SettingDisplay::ToggleSection(StSectionId id)
{
    QTableWidget *sw = m_ui->tableWidget_switch;
    QTableWidget *port = m_ui->tableWidget_port;
    StSection *section = nullptr;
    QTableWidget *table = nullptr;
    int first = 0;
    int last = 0;
    switch (id) {
    case SectionMirroring:
        section = &m_sectionMirroring, table = sw, first = SW_ITEM_MIRRORING_MODE, last = SW_ITEM_MIRRORING_PORT_24;
        break;
    case SectionVlan:
        section = &m_sectionVlan, table = sw, first = SW_ITEM_VLAN_1, last = SW_ITEM_VLAN_33;
        break;
    case SectionMultipleVlan:
        section = &m_sectionMultipleVlan, table = port, first = PORT_ITEM_MULTIPLE_VLAN_GROUP,
        last = PORT_ITEM_MULTIPLE_VLAN_GROUP_24;
        break;
    case SectionTagVlan:
        section = &m_sectionTagVlan, table = port, first = PORT_ITEM_VLAN_MODE, last = PORT_ITEM_TRUNK_VLAN_33;
        break;
    }
    const QPixmap image(QString::fromLatin1(kSectionIcon));
    if (!section->open) {
        switch (id) {
        case SectionMirroring: ApplyMirroringRowRule(); break;
        case SectionVlan: ApplyVlanRowRule(); break;
        case SectionMultipleVlan: ApplyMultipleVlanRowRule(); break;
        case SectionTagVlan:
            // The row rule covers the trunk rows alone, so the two fixed rows of the section are
            // shown here.
            SetRowShown(port, PORT_ITEM_VLAN_MODE, true);
            SetRowShown(port, PORT_ITEM_ACCESS_VLAN, true);
            ApplyTagVlanRowRule();
            break;
        }
        if (section->button)
            section->button->setIcon(QIcon(image));
        section->open = true;
    } else {
        for (int row = first; row <= last; ++row)
            SetRowShown(table, row, false);
        // One picture serves both states: upright when open, turned by 270 degrees when folded.
        if (section->button)
            section->button->setIcon(QIcon(image.transformed(QTransform().rotate(270))));
        section->open = false;
    }
}

void CGRV8675SettingDisplay::onButtonPortMirroringOpenClose()
{
    ToggleSection(SectionMirroring);
}

void CGRV8675SettingDisplay::onButtonVlanOpenClose()
{
    ToggleSection(SectionVlan);
}

void CGRV8675SettingDisplay::onButtonMultipleVlanOpenClose()
{
    ToggleSection(SectionMultipleVlan);
}

void CGRV8675SettingDisplay::onButtonTagVlanOpenClose()
{
    ToggleSection(SectionTagVlan);
}

// ---- Editing screens -----------------------------------------------------------

bool CGRV8675SettingDisplay::EditItem(int item, QVariant *result)
{
    return ExecSettingDialog(item, result);
}

// Waits in a local event loop, so the redraw timer and queued messages go on while the screen is
// up. False covers Cancel, a null record and a window closed in the meantime.
bool CGRV8675SettingDisplay::EditMirroring(StMirroringAll *record)
{
    if (!record)
        return false;
    nowData_Switch nowSwitch;
    nowData_Port nowPort;
    // The screen works on copies, because the worker threads may change the records while it is
    // open.
    CopyRecords(&nowSwitch, &nowPort);
    QEventLoop loop;
    auto *screen = new CGRV8675SettingMirroring(&loop, nowSwitch, nowPort, EditHost());
    // Closing the window deletes an open screen.
    QPointer<CGRV8675SettingMirroring> alive(screen);
    // Registered so that closing the window can find and delete the screen.
    m_mirroringScreen = screen;
    screen->setWindowModality(Qt::ApplicationModal);
    screen->show();
    loop.exec();
    if (!alive)
        return false;
    const bool accepted = screen->GetSettingData(*record);
    m_mirroringScreen = nullptr;
    delete screen;
    return accepted;
}

bool CGRV8675SettingDisplay::EditTagVlan(QVariant *result)
{
    if (!result)
        return false;
    nowData_Switch nowSwitch;
    nowData_Port nowPort;
    CopyRecords(&nowSwitch, &nowPort);
    QEventLoop loop;
    auto *screen = new CGRV8675SettingTagVlan(&loop, nowSwitch, nowPort, EditHost());
    QPointer<CGRV8675SettingTagVlan> alive(screen);
    m_tagVlanScreen = screen;
    screen->setWindowModality(Qt::ApplicationModal);
    screen->show();
    loop.exec();
    // The screen is already gone and eventFilter has cleared m_tagVlanScreen, so nothing is left
    // to delete.
    if (!alive)
        return false;
    const bool accepted = screen->GetSettingData(result);
    m_tagVlanScreen = nullptr;
    delete screen;
    return accepted;
}

// ---- Messages ------------------------------------------------------------------

int CGRV8675SettingDisplay::MessageBoxTextWidth(const QString &text) const
{
    return QFontMetrics(m_messageBox.font()).horizontalAdvance(text);
}

void CGRV8675SettingDisplay::ShowChangingMessage(int item)
{
    const CGRV8675SettingCommon texts;
    QString title;
    // The title comes from the item table of the visible tab, so callers must pass a switch item
    // on the switch tab and a port item on the port tab.
    if (m_ui->tabWidget->currentIndex() == 0)
        title = texts.getItemNameTableSwitch(item);
    else
        title = IsGRV6958Model(m_mac) ? texts.getItemNameTablePort_GRV6958(item) : texts.getItemNameTablePort(item);
    const QString text = texts.getMessageTable(0);
    m_messageBox.setWindowTitle(title);
    m_messageBox.setText(text);
    m_messageBox.setStyleSheet(QStringLiteral("QLabel{min-width: %1px;}").arg(MessageBoxTextWidth(text)));
    // Without buttons the user cannot answer the box; updateMessage puts OK back when a result
    // arrives.
    m_messageBox.setStandardButtons(QMessageBox::NoButton);
    m_messageBox.show();
    // Long enough for the box to paint before the request goes out.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

void CGRV8675SettingDisplay::updateMessage(const QString &text)
{
    // The settings thread goes on with what was queued when the window
    // closed: such a result, or one of an earlier opening's thread, has no
    // progress box to go to.
    auto *thread = qobject_cast<CGRV8675SettingThread *>(sender());
    // thread is null for messages from the window's own signal, and then m_closed alone decides.
    if (m_closed || (thread && thread != m_settingThread)) {
        OutputDebugLog(QStringLiteral("CGRV8675SettingDisplay::updateMessage after the close: %1").arg(text));
        // The thread's own MAC address is reported, because m_mac may by now name the switch of a
        // later opening.
        emit SettingResultAfterClose(thread ? thread->MacAddress() : m_mac, text);
        return;
    }
    m_messageBox.setStyleSheet(QStringLiteral("QLabel{min-width: %1px;}").arg(MessageBoxTextWidth(text)));
    m_messageBox.setText(text);
    m_messageBox.setStandardButtons(QMessageBox::Ok);
    m_messageBox.setDefaultButton(QMessageBox::Ok);
    m_messageBox.repaint();
    const CGRV8675SettingCommon texts;
    // The signal carries just text, so the messages that end the window are recognised by
    // comparing with the table: message 6 for each model, message 10 only outside GRV8675. The
    // close also hides the box, through eventFilter.
    if (text == texts.getMessageTable(6) || (!IsGrv8675(m_modelNo) && text == texts.getMessageTable(10)))
        close();
}

QMessageBox::StandardButton CGRV8675SettingDisplay::ConfirmExecution(int item)
{
    const CGRV8675SettingCommon texts;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok | QMessageBox::Cancel;
    switch (item) {
    case SW_ITEM_VLAN_ID:
        title = texts.getOtherStringTable(21);
        text = texts.getMessageTable(3);
        // A notice, not a question, so there is nothing to cancel.
        buttons = QMessageBox::Ok;
        break;
    case SW_ITEM_FRAME_COUNTER_RESET:
        title = texts.getItemNameTableSwitch(item);
        text = texts.getMessageTable(11) + QLatin1Char('\n') + texts.getMessageTable(16);
        break;
    case SW_ITEM_RESTART:
        title = texts.getItemNameTableSwitch(item);
        text = texts.getMessageTable(5) + QLatin1Char('\n') + texts.getMessageTable(16);
        break;
    case SW_ITEM_FACTORY_RESET:
        title = texts.getItemNameTableSwitch(item);
        text = texts.getMessageTable(8) + QLatin1Char('\n') + texts.getMessageTable(16);
        break;
    default:
        // An item without a question counts as refused, so a caller that waits for OK sends
        // nothing.
        return QMessageBox::Cancel;
    }
    m_messageBox.setWindowTitle(title);
    m_messageBox.setText(text);
    m_messageBox.setStyleSheet(QStringLiteral("QLabel{min-width: %1px;}").arg(MessageBoxTextWidth(text)));
    m_messageBox.setStandardButtons(buttons);
    // Cancel is the default, so a stray Enter does not start a reset or a restart.
    if (buttons & QMessageBox::Cancel)
        m_messageBox.setDefaultButton(QMessageBox::Cancel);
    // Blocks until answered. The same box later shows the progress, so ShowChangingMessage sets
    // its title, text and buttons anew.
    return static_cast<QMessageBox::StandardButton>(m_messageBox.exec());
}

void CGRV8675SettingDisplay::SetVlanSettingList(const QList<vlanData> &list)
{
    if (&list != &m_vlanWork)
        m_vlanWork = list;
}

// ---- Accessors -----------------------------------------------------------------

QByteArray CGRV8675SettingDisplay::GetMacAddress() const
{
    QMutexLocker lock(&m_shownMutex);
    return m_shown.mac;
}

int CGRV8675SettingDisplay::GetModelKind(const QByteArray &mac) const
{
    return IsGRV6958Model(mac) ? 1 : 0;
}

int CGRV8675SettingDisplay::GetModelIndex() const
{
    QMutexLocker lock(&m_shownMutex);
    return m_shown.modelNo;
}

int CGRV8675SettingDisplay::GetPortCount() const
{
    QMutexLocker lock(&m_shownMutex);
    return m_shown.portCount;
}

int CGRV8675SettingDisplay::GetCurrentPort() const
{
    QMutexLocker lock(&m_shownMutex);
    return m_shown.currentPort;
}

int CGRV8675SettingDisplay::GetFrameCounterCount() const
{
    QMutexLocker lock(&m_shownMutex);
    return m_shown.frameCounterCount;
}

bool CGRV8675SettingDisplay::IsPortActive(int port) const
{
    // The state comes from the device store, not from the window's records. Without a store, or
    // for a port it does not list, the answer is false.
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    if (!store)
        return false;
    QList<StModelPortInfo> ports;
    store->GetModelPortInfo(GetMacAddress(), ports);
    for (const StModelPortInfo &info : ports) {
        if (static_cast<int>(info.GetPort()) == port)
            return info.GetPortStatus() != 0;
    }
    return false;
}

bool CGRV8675SettingDisplay::IsNeighbourPort(int port) const
{
    return IsPortActive(port);
}

QList<QByteArray> CGRV8675SettingDisplay::GetSeriesMacList() const
{
    QMutexLocker lock(&m_shownMutex);
    return m_shown.seriesMacs;
}

void CGRV8675SettingDisplay::RequestSeriesListUpdate()
{
    // The main window pushes the list back through ClearSeriesMacList and
    // AddSeriesMac; other threads read the copy.
    if (thread() != QThread::currentThread()) {
        // The signal has to go out from the window's thread. A caller on another thread returns at
        // once and reads the earlier list until the queued call has run.
        QMetaObject::invokeMethod(this, [this] { RequestSeriesListUpdate(); }, Qt::QueuedConnection);
        return;
    }
    emit SeriesListUpdateRequested();
    // Locked after the emit, so receivers run without m_shownMutex held. The copy is up to date
    // only if they have filled m_seriesMacList by the time emit returns, as with a direct
    // connection.
    QMutexLocker lock(&m_shownMutex);
    m_shown.seriesMacs = m_seriesMacList;
}

int CGRV8675SettingDisplay::GetSeriesPortCount(const QByteArray &mac) const
{
    return GetModelPortCount(mac);
}

int CGRV8675SettingDisplay::GetModelPortCount(const QByteArray &mac) const
{
    // Uses the local model table, so a GRV6958 or a MAC address that cannot be looked up gives 0.
    return ModelPortCount(ModelNoOf(mac));
}

bool CGRV8675SettingDisplay::GetPortVlanSetting(const QByteArray &mac, int *accessVlanIds, nowData_Port *ports,
                                                QString *text)
{
    return GetPortVlanSettingFromServices(mac, GetSeriesPortCount(mac), accessVlanIds, ports, text);
}

QList<vlanData> CGRV8675SettingDisplay::GetDeleteVlanList() const
{
    QMutexLocker lock(&m_shownMutex);
    return m_shown.deleteVlans;
}

void CGRV8675SettingDisplay::SetDeleteVlanList(const QList<vlanData> &list)
{
    // Replaces the list as a whole, so earlier deletions stay only if the caller passes them
    // again.
    QMutexLocker lock(&m_shownMutex);
    m_shown.deleteVlans = list;
}

QList<vlanData> CGRV8675SettingDisplay::GetVlanList()
{
    QMutexLocker lock(&m_dataMutex);
    return m_switchData.vlanList;
}

void CGRV8675SettingDisplay::CopyRecords(nowData_Switch *nowSwitch, nowData_Port *nowPort)
{
    // One lock for both copies, so that the switch and port records belong to the same moment.
    // Either pointer may be null when only one is wanted.
    QMutexLocker lock(&m_dataMutex);
    if (nowSwitch)
        *nowSwitch = m_switchData;
    if (nowPort)
        *nowPort = m_portData;
}

QList<vlanData> CGRV8675SettingDisplay::GetCurrentPortVlanList()
{
    const int i = std::max(0, std::min(m_currentPort - 1, kSettingMaxPorts - 1));
    QMutexLocker lock(&m_dataMutex);
    return m_portData.vlan[i].vlanList;
}

int CGRV8675SettingDisplay::GetFreeVlanEntryNumber(const QList<vlanData> &list)
{
    // Entry 1 is never given out. With 2 and 3 in use the result is 4; 0 tells the caller that 2
    // to 255 are taken.
    for (int entry = 2; entry <= 255; ++entry) {
        const bool used = std::any_of(list.begin(), list.end(), [entry](const vlanData &v) { return v.entryNumber == entry; });
        if (!used)
            return entry;
    }
    return 0;
}

int CGRV8675SettingDisplay::GetFreeVlanId()
{
    const QList<vlanData> list = GetVlanList();
    // Searches a copy, so the lock is not held meanwhile. 101 to 133 are 33 candidates, one more
    // than the limit of 32 VLANs, so a list within the limit leaves at least one free.
    for (int id = 101; id <= 133; ++id) {
        const bool used = std::any_of(list.begin(), list.end(), [id](const vlanData &v) { return v.vlanId == id; });
        if (!used)
            return id;
    }
    return 0;
}

bool CGRV8675SettingDisplay::QuerySeriesSwitch(const QByteArray &mac, int *a, int *b, int *c) const
{
    Q_UNUSED(mac);
    Q_UNUSED(a);
    Q_UNUSED(b);
    Q_UNUSED(c);
    return false;
}

void CGRV8675SettingDisplay::ResetSwitchData(nowData_Switch *data)
{
    ClearSwitchData(data);
}

void CGRV8675SettingDisplay::ResetPortData(nowData_Port *data)
{
    ClearPortData(data);
}

void CGRV8675SettingDisplay::SetDefaultSwitchData(nowData_Switch *data) const
{
    // The defaults are chosen by m_modelNo, so OpenSwitch has to have set it for the switch in
    // question.
    ResetSwitchDataToDefault(data, m_modelNo);
}

void CGRV8675SettingDisplay::SetDefaultPortData(nowData_Port *data) const
{
    ResetPortDataToDefault(data, m_modelNo);
}
