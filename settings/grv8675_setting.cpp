/*
 * Runs a dialog that edits one switch or port item, from building it to packing the result. The
 * constructor copies the window's state before init shows the matching table, because the slots
 * and the packing work on those copies. While the dialog is open, the slots keep the VLAN widgets
 * and, for families other than 0, two prepared VLAN entries in step. OK goes through the tab's
 * confirm method, sets m_accepted and closes; Cancel closes without setting it. The close event
 * quits the caller's event loop, and GetSettingData then packs the editors' state into a QVariant.
 * Question boxes run loops of their own, and m_messageBox tells afterwards whether the dialog was
 * closed meanwhile.
 */
#include "grv8675_setting.h"
#include "ui_grv8675_setting.h"

#include "setting_common.h"
#include "setting_item_tables.h"
#include "tzn_standard_c_lib.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// Matches the size of m_checkTrunkVlan and the numbered checkbox slots 01 to 33; a change here
// needs both of them changed as well.
constexpr int kTagVlanBoxes = 33;

} // namespace

// display is dereferenced right away and kept, so it must not be null and has to stay alive as
// long as the dialog uses it. loop may be null; closing then just hides the dialog.
CGRV8675Setting::CGRV8675Setting(int tab, int item, QEventLoop *loop, const nowData_Switch &nowSwitch,
                                 const nowData_Port &nowPort, CSettingEditHost *display)
    : QWidget(nullptr), ui(new Ui::GRV8675SettingUi), m_nowDataSwitch(nowSwitch), m_nowDataPort(nowPort),
      m_display(display), m_itemId(item), m_tab(tab), m_eventLoop(loop)
{
    ui->setupUi(this);
    // The window's lists and port, as they are now; a refresh of the window
    // while the dialog is open does not reach them.
    m_vlanList = m_display->GetVlanList();
    m_portVlanList = m_display->GetCurrentPortVlanList();
    m_currentPort = m_display->GetCurrentPort();
    // Keeps the count within 0 and kSettingMaxPorts, since it bounds the loop over the per-port
    // checkboxes: a count of -3 becomes 0.
    m_portCount = std::min(std::max(m_display->GetPortCount(), 0), kSettingMaxPorts);
    m_family = m_display->GetModelKind(m_display->GetMacAddress());
    setWindowTitle(m_display->GetWindowTitle());

    // The trunk entry starts with the switch's VLANs in their order and no flag set, so that a
    // flag's position is also the position of its checkbox. For families other than 0 these two
    // entries, not the widgets, are what GetSettingData packs.
    m_trunkModeEntry = StPortVlanEntry();
    m_trunkModeEntry.mode = 0;
    m_trunkModeEntry.access = vlanData();
    m_trunkModeEntry.vlanList = m_nowDataSwitch.vlanList;
    for (vlanData &v : m_trunkModeEntry.vlanList)
        v.flag = 0;
    m_accessModeEntry = StPortVlanEntry();
    m_accessModeEntry.mode = 0;
    m_accessModeEntry.access = vlanData();

    // The dialog filters its own events, so that its Close event reaches eventFilter before
    // QWidget handles it.
    installEventFilter(this);
    init(tab, item);
    // The connections are kept so that closing can cut them; the buttons then do nothing more.
    m_okConnection = connect(ui->settingOK, &QPushButton::clicked, this, &CGRV8675Setting::onSettingOkSlot);
    m_cancelConnection =
        connect(ui->settingCancel, &QPushButton::clicked, this, &CGRV8675Setting::onSettingCancelSlot);
    m_vlanConnection = connect(ui->settingVLAN, &QPushButton::clicked, this, &CGRV8675Setting::onSettingVLANSlot);
    if (!(tab == 1 && item == PORT_ITEM_VLAN_MODE))
        ui->settingVLAN->hide();
}

// The question box is created without a parent, so Qt would not delete it along with the dialog.
// The pointer is null when no question is open, and deleting null does nothing.
CGRV8675Setting::~CGRV8675Setting()
{
    delete m_messageBox;
    delete ui;
}

int CGRV8675Setting::family() const
{
    return m_family;
}

// Bounds the checkbox indices used by the slots and the packing: a port with 40 VLANs gives 33,
// one with 5 gives 5.
int CGRV8675Setting::boxCount() const
{
    return std::min(static_cast<int>(m_portVlanList.size()), kTagVlanBoxes);
}

// initHeader has to run before the rows are built, because it sets the row count and creates the
// cells. Any tab other than 0 counts as the port tab.
void CGRV8675Setting::init(int tab, int item)
{
    if (tab != 0) {
        ui->tableWidget_switch->hide();
        ui->tableWidget_port->show();
        ui->label_ExtextPort->show();
        initHeader(ui->tableWidget_port);
        initRowPort(ui->tableWidget_port, item);
    } else {
        ui->tableWidget_switch->show();
        ui->tableWidget_port->hide();
        ui->label_ExtextPort->hide();
        initHeader(ui->tableWidget_switch);
        initRowSwitch(ui->tableWidget_switch, item);
    }
}

// Gives the table one row per entry of its layout table and puts an item into each cell, with the
// row's name in column 1. Later code can therefore fetch a cell by row and column, as
// tagVlanModeChanged_GRV6958 does to rename a row.
void CGRV8675Setting::initHeader(QTableWidget *table)
{
    const CGRV8675SettingCommon texts;
    const bool portTab = table == ui->tableWidget_port;
    table->setRowCount(portTab ? g_portItemLayoutTable.size() : g_switchItemLayoutTable.size());
    // Has to precede the column widths: Qt raises a section to the header's minimum size, so the 1
    // pixel of column 0 would not hold otherwise.
    table->horizontalHeader()->setMinimumSectionSize(1);
    const int widths[4] = {1, 300, 380, 63};
    for (int c = 0; c < 4; ++c)
        table->setColumnWidth(c, widths[c]);
    table->setHorizontalHeaderLabels(
        {texts.getHeaderName(0), texts.getHeaderName(1), texts.getHeaderName(2), texts.getHeaderName(3)});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionsClickable(false);
    for (int row = 0; row < table->rowCount(); ++row) {
        QString name;
        // Port rows take their names from one of two tables, depending on the family; switch rows
        // have a single table.
        if (!portTab)
            name = texts.getItemNameTableSwitch(row, true, true);
        else if (family() == 0)
            name = texts.getItemNameTablePort(row, true, true);
        else
            name = texts.getItemNameTablePort_GRV6958(row, true, true);
        for (int c = 0; c < table->columnCount(); ++c) {
            auto *cell = new QTableWidgetItem(c == 1 ? name : QString());
            cell->setForeground(QColor(0, 0, 0));
            // Without flags the cell can be neither selected nor edited. It also counts as
            // disabled, which is why the black text colour is set explicitly.
            cell->setFlags(Qt::NoItemFlags);
            cell->setBackground(c < 2 ? QColor(240, 240, 240) : QColor(255, 255, 255));
            table->setItem(row, c, cell);
        }
    }
    // fitToRows looks at this state and takes the column's 63 pixels off the widths.
    table->setColumnHidden(3, true);
}

// Shrinks the table to the given number of rows starting at first, then pulls the buttons and the
// window's edges after it. The rows are taken to be as high as the first one. With rows of 30
// pixels, 3 rows, no header and the table at y 50, h is 90, the table gets 91, the buttons move to
// y 150, and a button height of 24 makes the window 184 high.
void CGRV8675Setting::fitToRows(QTableWidget *table, int first, int rows)
{
    if (first > 0) {
        // The style's smallest row would be a whole line here.
        table->verticalHeader()->setMinimumSectionSize(1);
        table->setRowHidden(first - 1, false);
        table->setRowHeight(first - 1, 1);
    }
    // The header takes 26 pixels, or more with a taller font.
    const int header = m_headerShown ? std::max(26, table->horizontalHeader()->sizeHint().height()) : 0;
    const int h = table->rowHeight(first) * rows + header;
    // The table is only ever made smaller here; when the rows need more than its present height,
    // it keeps that height and the buttons stay where they are.
    if (h < table->height()) {
        table->setFixedHeight(h + 1);
        const int y = table->y() + h + 10;
        for (QPushButton *b : {ui->settingOK, ui->settingCancel, ui->settingVLAN})
            b->move(b->x(), y);
        setFixedHeight(y + 11 + ui->settingOK->height() - 1);
        // Without a scroll bar the width kept for it is given up: 16 pixels of the table, 18 of
        // the window and the button positions. The VLAN button keeps its x position.
        if (!table->verticalScrollBar()->isVisible()) {
            table->setFixedWidth(table->width() - 16);
            for (QPushButton *b : {ui->settingOK, ui->settingCancel})
                b->move(b->x() - 18, b->y());
            setFixedWidth(width() - 18);
        }
    }
    // 63 is the width initHeader gives column 3. This adds to the cut above, so a table can lose
    // 16 + 63 = 79 pixels and the window 18 + 63 = 81.
    if (table->isColumnHidden(3) || table == ui->tableWidget_port) {
        table->setFixedWidth(table->width() - 63);
        for (QPushButton *b : {ui->settingOK, ui->settingCancel})
            b->move(b->x() - 63, b->y());
        setFixedWidth(width() - 63);
    }
}

// Places the explanation above the table and lets the table give up the height for it. An item
// without a text gets its label hidden and the table's geometry left alone.
void CGRV8675Setting::setExplanation(QTableWidget *table, int item)
{
    // Only the basic functions, the tag VLAN and the PoE supply explain
    // themselves.
    const bool explained = item == PORT_ITEM_PORT_ACTION || item == PORT_ITEM_VLAN_MODE || item == PORT_ITEM_POE_SUPPLY;
    const QString text =
        explained ? CGRV8675SettingCommon().getPortSettingExplanString(item, m_currentPort) : QString();
    if (text.isEmpty()) {
        ui->label_ExtextPort->hide();
        return;
    }
    ui->label_ExtextPort->setText(text);
    // The bottom edge stays and the top moves below the label. A table at y 20 with height 400
    // ends at 420; a label at y 10 with height 50 puts the top at 71 and leaves a height of 349. A
    // height fixed earlier by fitToRows would not give way to setGeometry.
    const int bottom = table->y() + table->height();
    const int top = ui->label_ExtextPort->y() + ui->label_ExtextPort->height() + 11;
    table->setGeometry(table->x(), top, table->width(), bottom - top);
}

// OK, Cancel, the VLAN button and the window's own close button all end here. The dialog object
// survives, so the caller can still read the result with GetSettingData.
bool CGRV8675Setting::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Close) {
        if (m_messageBox) {
            // The box's own loop ends with it; the question's caller then
            // finds the member null and takes the answer as Cancel.
            QMessageBox *box = m_messageBox;
            m_messageBox = nullptr;
            box->close();
            // The box's exec() may still be on the stack at this point, so the deletion waits for
            // the event loop instead of happening at once.
            box->deleteLater();
        }
        disconnect(m_okConnection);
        disconnect(m_cancelConnection);
        disconnect(m_vlanConnection);
        if (m_eventLoop)
            m_eventLoop->quit();
        event->accept();
        // Returning true keeps the event from QWidget's own handling, so accepting it and hiding
        // the dialog are done here.
        hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The value is inverted compared with a plain flag: 0 stands for enabled. It is 1 when the enable
// radio is unchecked or was never created.
int CGRV8675Setting::getPoeSupply() const
{
    return m_radioPoeEnable && m_radioPoeEnable->isChecked() ? 0 : 1;
}

// Without a confirmed OK this returns false and leaves *value alone. A null value just asks
// whether the user confirmed. The tab argument chooses between switch and port items, while the
// item is the one given to the constructor; editors that were not created yield fallbacks such as
// -1, 0 or an empty text.
bool CGRV8675Setting::GetSettingData(int tab, QVariant *value)
{
    if (!m_accepted)
        return false;
    if (!value)
        return m_accepted;
    // Ports count from 1 and the record's array from 0, so port 1 uses element 0.
    const int p = m_currentPort - 1;
    if (tab == 0) {
        switch (m_itemId) {
        case SW_ITEM_SWITCH_NAME:
            value->setValue(m_lineEditSwitchName ? m_lineEditSwitchName->text() : QString());
            break;
        case SW_ITEM_LABEL:
            value->setValue(m_lineEditLabel ? m_lineEditLabel->text() : QString());
            break;
        case SW_ITEM_COMMENT:
            value->setValue(m_lineEditComment ? m_lineEditComment->text() : QString());
            break;
        case SW_ITEM_POWER_SAVING:
            value->setValue(isPowerSavingNormal());
            break;
        case SW_ITEM_LOOP_DETECT_THRESHOLD:
            value->setValue(getLoopDetectSetting());
            break;
        case SW_ITEM_MIRRORING_MODE:
            value->setValue(getMirroringSetting());
            break;
        case SW_ITEM_VLAN_ID: {
            // The name editor of the position the rows were built with,
            // whatever the window's list holds by now.
            const QLineEdit *name = m_newVlanPosition >= 0
                ? m_lineEditVlanName[static_cast<size_t>(m_newVlanPosition)] : nullptr;
            // Text that is not a number turns into VLAN ID 0, as does a missing editor.
            value->setValue(vlanData{-1, m_lineEditNewVlanId ? m_lineEditNewVlanId->text().toInt() : 0,
                                     name ? name->text() : QString(), 0});
            break;
        }
        case SW_ITEM_VLAN_1:
            value->setValue(m_vlanEditList);
            break;
        case SW_ITEM_LED_MODE:
            value->setValue(isLedOff());
            break;
        case SW_ITEM_EEE:
            value->setValue(isEeeOn());
            break;
        case SW_ITEM_FLOW_CONTROL:
            value->setValue(isFlowControlOn());
            break;
        case SW_ITEM_LOOP_DETECT:
            value->setValue(isLoopDetectOn());
            break;
        case SW_ITEM_QOS:
            value->setValue(isQosOn());
            break;
        case SW_ITEM_IGMP_SNOOPING:
            value->setValue(isIgmpSnoopingOn());
            break;
        default:
            break;
        }
        return m_accepted;
    }
    switch (m_itemId) {
    // Packs eight values in item order, item k at position k - 1. The speed item holds its combo's
    // index, or -1 without a combo; the others hold 1 when their On radio is checked and 0
    // otherwise.
    case PORT_ITEM_PORT_ACTION: {
        QList<int> list;
        for (int k = 1; k <= 8; ++k) {
            if (k == PORT_ITEM_SPEED)
                list << (m_comboSpeed ? m_comboSpeed->currentIndex() : -1);
            else
                list << (m_radioPortOn[static_cast<size_t>(k - 1)] && m_radioPortOn[static_cast<size_t>(k - 1)]->isChecked() ? 1 : 0);
        }
        value->setValue(list);
        break;
    }
    // The list has one element, or three when the model index is 15, so a reader has to know the
    // model to know its length.
    case PORT_ITEM_DSCP_REMARKING: {
        QList<int> list;
        list << (m_comboQos[0] ? m_comboQos[0]->currentIndex() : -1);
        if (m_display->GetModelIndex() == 15)
            list << (m_comboQos[1] ? m_comboQos[1]->currentIndex() : -1)
                 << (m_comboQos[2] ? m_comboQos[2]->currentIndex() : -1);
        value->setValue(list);
        break;
    }
    // Packs a whole port record in which just the edited port's entry is filled; the other entries
    // stay default-constructed. A port outside the array leaves *value untouched although the
    // result is still true.
    case PORT_ITEM_VLAN_MODE: {
        nowData_Port packed;
        for (int i = 0; i < kSettingMaxPorts; ++i)
            packed.vlan[i] = StPortVlanEntry();
        if (p < 0 || p >= kSettingMaxPorts)
            return m_accepted;
        StPortVlanEntry &e = packed.vlan[p];
        // Family 0 is read from the widgets at this moment. The other families use the entry of
        // the chosen mode, which the slots have kept up to date.
        if (family() == 0) {
            e.mode = m_comboVlanMode ? m_comboVlanMode->currentIndex() : -1;
            const int a = m_comboAccessVlan ? m_comboAccessVlan->currentIndex() : -1;
            // The combo's index is the position in the copied VLAN list. No choice, or an index
            // beyond the list, gives an entry with ID -1.
            e.access = a >= 0 && a < m_vlanList.size() ? m_vlanList.at(a) : vlanData{-1, -1, QString(), 0};
            e.vlanList.clear();
            // The port's whole VLAN list is passed on in its order, with flags from the ticks.
            // VLANs from the 34th on have no checkbox and get flag 0.
            for (int k = 0; k < m_portVlanList.size(); ++k) {
                vlanData t = m_portVlanList.at(k);
                t.flag = k < boxCount() && m_checkTrunkVlan[static_cast<size_t>(k)]
                        && m_checkTrunkVlan[static_cast<size_t>(k)]->isChecked() ? 1 : 0;
                e.vlanList.append(t);
            }
        } else {
            // Mode index 0 takes the access entry; any other index, and a missing combo, takes the
            // trunk entry.
            e = m_comboVlanMode && m_comboVlanMode->currentIndex() == 0 ? m_accessModeEntry : m_trunkModeEntry;
        }
        value->setValue(packed);
        break;
    }
    case PORT_ITEM_MULTIPLE_VLAN_GROUP: {
        QList<int> list;
        for (int i = 0; i < m_portCount; ++i)
            list << (m_checkVlanGroup[static_cast<size_t>(i)] && m_checkVlanGroup[static_cast<size_t>(i)]->isChecked() ? 1 : 0);
        value->setValue(list);
        break;
    }
    // All Tx choices come first, then all Rx choices: with n = 5, elements 0 to 4 are Tx and 5 to
    // 9 are Rx. Limiting n to kSettingCounterSlots bounds the array indices.
    case PORT_ITEM_TX_FRAME_COUNTER: {
        const int n = std::min(std::max(m_display->GetFrameCounterCount(), 0), kSettingCounterSlots);
        QList<int> list;
        for (int j = 0; j < n; ++j)
            list << (m_comboTxCounter[static_cast<size_t>(j)] ? m_comboTxCounter[static_cast<size_t>(j)]->currentIndex() : -1);
        for (int j = 0; j < n; ++j)
            list << (m_comboRxCounter[static_cast<size_t>(j)] ? m_comboRxCounter[static_cast<size_t>(j)]->currentIndex() : -1);
        value->setValue(list);
        break;
    }
    case PORT_ITEM_POE_CLASS:
        value->setValue(m_comboPoeClass ? m_comboPoeClass->currentIndex() : -1);
        break;
    case PORT_ITEM_POE_SUPPLY:
        value->setValue(getPoeSupply());
        break;
    default:
        break;
    }
    return m_accepted;
}

// ======== Interaction slots ========

void CGRV8675Setting::tagVlanModeChanged(int index)
{
    // Everything is enabled first, so that nothing stays locked from the previous mode. Mode 1
    // then locks the checkboxes, mode 2 locks the access VLAN, and other modes lock nothing. Ticks
    // and the chosen VLAN are kept while locked, so they are still there when the mode changes
    // back.
    const int n = boxCount();
    if (m_comboAccessVlan)
        m_comboAccessVlan->setEnabled(true);
    for (int k = 0; k < n; ++k)
        if (m_checkTrunkVlan[static_cast<size_t>(k)])
            m_checkTrunkVlan[static_cast<size_t>(k)]->setEnabled(true);
    if (index == 1) {
        for (int k = 0; k < n; ++k)
            if (m_checkTrunkVlan[static_cast<size_t>(k)])
                m_checkTrunkVlan[static_cast<size_t>(k)]->setEnabled(false);
    } else if (index == 2 && m_comboAccessVlan) {
        m_comboAccessVlan->setEnabled(false);
    }
}

// Switches between the two prepared entries: index 0 is access, 1 is trunk. The widgets are
// rebuilt from the entry of the new mode, so what was chosen in a mode comes back when the user
// returns to it. Any other index merely enables the access combo.
void CGRV8675Setting::tagVlanModeChanged_GRV6958(int index)
{
    if (!m_comboAccessVlan)
        return;
    const CGRV8675SettingCommon texts;
    const int n = std::min(static_cast<int>(m_vlanList.size()), boxCount());
    m_comboAccessVlan->setEnabled(true);
    if (index != 0 && index != 1)
        return;
    const bool trunk = index == 1;
    // Clearing and refilling the combo emits index changes. Passed to tagAccessVlanChanged_GRV6958
    // in trunk mode, the index -1 of an empty combo would reset the entry's access VLAN before it
    // is looked up below.
    const bool blocked = m_comboAccessVlan->blockSignals(true);
    for (int k = 0; k < n; ++k) {
        QCheckBox *box = m_checkTrunkVlan[static_cast<size_t>(k)];
        if (!box)
            continue;
        // Unticking with signals on would let trunkBoxChanged write 0 into the trunk entry, and
        // the flags needed to restore the ticks at the end would be lost.
        const bool boxBlocked = box->blockSignals(true);
        box->setEnabled(trunk);
        box->setChecked(false);
        box->blockSignals(boxBlocked);
    }
    if (QTableWidgetItem *name = ui->tableWidget_port->item(PORT_ITEM_ACCESS_VLAN, 1))
        name->setText(QStringLiteral("    ") + texts.getPortTableRowNameAccessVlan(trunk ? 1 : 0));
    m_comboAccessVlan->clear();
    // The extra first line shifts the trunk list by one: combo index 3 means m_vlanList position
    // 2. tagAccessVlanChanged_GRV6958 relies on this offset.
    if (trunk)
        m_comboAccessVlan->addItem(QStringLiteral("none"));
    for (const vlanData &v : m_vlanList)
        m_comboAccessVlan->addItem(QStringLiteral("%1(%2)").arg(v.vlanId).arg(v.name));
    m_comboAccessVlan->blockSignals(blocked);
    StPortVlanEntry &entry = trunk ? m_trunkModeEntry : m_accessModeEntry;
    entry.mode = trunk ? 1 : 0;
    // The remembered VLAN is found by the text the items were given, such as "10(office)", so both
    // its ID and its name must still match.
    int found = m_comboAccessVlan->findText(QStringLiteral("%1(%2)").arg(entry.access.vlanId).arg(entry.access.name),
                                            Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A trunk entry without an access VLAN has ID 0 and is never found this way unless such a VLAN
    // is listed; it falls back to the "none" line. Access mode falls back to the first VLAN, and
    // with an empty list the entry stays as it is.
    if (found < 0) {
        if (trunk) {
            entry.access.vlanId = 0;
            entry.access.name = QStringLiteral("none");
        } else if (!m_vlanList.isEmpty()) {
            entry.access.vlanId = m_vlanList.first().vlanId;
            entry.access.name = m_vlanList.first().name;
        }
        found = 0;
    }
    // Signals are on again here. Filling the empty combo has already selected index 0, so a change
    // is emitted for higher positions; in trunk mode the slot then locks that VLAN's checkbox.
    m_comboAccessVlan->setCurrentIndex(found);
    if (trunk) {
        // Ticks follow the prepared entry; each runs its box's slot, which
        // writes the same state back.
        const int count = std::min(static_cast<int>(m_trunkModeEntry.vlanList.size()), boxCount());
        for (int k = 0; k < count; ++k)
            if (m_trunkModeEntry.vlanList.at(k).flag == 1 && m_checkTrunkVlan[static_cast<size_t>(k)])
                m_checkTrunkVlan[static_cast<size_t>(k)]->setChecked(true);
    }
}

// Stores the chosen access VLAN in the entry of the current mode. The combo's index is the list
// position in access mode and one more than it in trunk mode.
void CGRV8675Setting::tagAccessVlanChanged_GRV6958(int index)
{
    if (!m_comboVlanMode)
        return;
    const int mode = m_comboVlanMode->currentIndex();
    if (mode == 0) {
        if (index >= 0 && index < m_vlanList.size()) {
            m_accessModeEntry.access.vlanId = m_vlanList.at(index).vlanId;
            m_accessModeEntry.access.name = m_vlanList.at(index).name;
        }
    } else if (mode == 1) {
        const int n = std::min(static_cast<int>(m_vlanList.size()), boxCount());
        for (int k = 0; k < n; ++k) {
            QCheckBox *box = m_checkTrunkVlan[static_cast<size_t>(k)];
            if (!box)
                continue;
            // The trunk's access VLAN cannot be ticked as a tagged one too, so its box is cleared
            // and locked while the others are released. Index 3 locks box 2; index 0, "none",
            // matches no box and releases them all. Clearing a ticked box emits its signal,
            // through which the entry's flag drops to 0.
            if (k == index - 1) {
                box->setEnabled(false);
                box->setChecked(false);
            } else {
                box->setEnabled(true);
            }
        }
        // ID 0 marks a trunk without an access VLAN, the same ID the mode change uses for its
        // "none" line.
        if (index <= 0) {
            m_trunkModeEntry.access.vlanId = 0;
            m_trunkModeEntry.access.name.clear();
        } else if (index - 1 < m_vlanList.size()) {
            m_trunkModeEntry.access.vlanId = m_vlanList.at(index - 1).vlanId;
            m_trunkModeEntry.access.name = m_vlanList.at(index - 1).name;
        }
    }
}

// Copies one checkbox into the trunk entry's flag of the same position. It acts in trunk mode
// alone, so changes in access mode cannot touch the remembered trunk ticks.
void CGRV8675Setting::trunkBoxChanged(int index)
{
    // Only boxes that were made, and only elements the entry holds.
    if (!m_comboVlanMode || m_comboVlanMode->currentIndex() != 1 || index < 0 || index >= boxCount())
        return;
    QCheckBox *box = m_checkTrunkVlan[static_cast<size_t>(index)];
    if (!box || index >= m_trunkModeEntry.vlanList.size())
        return;
    m_trunkModeEntry.vlanList[index].flag = box->isChecked() ? 1 : 0;
}

// This slot and the numbered ones after it pass their number less one, 01 giving index 0 and 33
// giving 32. The state argument is ignored because trunkBoxChanged reads the box itself.
void CGRV8675Setting::onStateChangeTagVlanIDCheckbox01(int)
{
    trunkBoxChanged(0);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox02(int)
{
    trunkBoxChanged(1);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox03(int)
{
    trunkBoxChanged(2);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox04(int)
{
    trunkBoxChanged(3);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox05(int)
{
    trunkBoxChanged(4);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox06(int)
{
    trunkBoxChanged(5);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox07(int)
{
    trunkBoxChanged(6);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox08(int)
{
    trunkBoxChanged(7);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox09(int)
{
    trunkBoxChanged(8);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox10(int)
{
    trunkBoxChanged(9);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox11(int)
{
    trunkBoxChanged(10);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox12(int)
{
    trunkBoxChanged(11);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox13(int)
{
    trunkBoxChanged(12);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox14(int)
{
    trunkBoxChanged(13);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox15(int)
{
    trunkBoxChanged(14);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox16(int)
{
    trunkBoxChanged(15);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox17(int)
{
    trunkBoxChanged(16);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox18(int)
{
    trunkBoxChanged(17);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox19(int)
{
    trunkBoxChanged(18);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox20(int)
{
    trunkBoxChanged(19);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox21(int)
{
    trunkBoxChanged(20);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox22(int)
{
    trunkBoxChanged(21);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox23(int)
{
    trunkBoxChanged(22);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox24(int)
{
    trunkBoxChanged(23);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox25(int)
{
    trunkBoxChanged(24);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox26(int)
{
    trunkBoxChanged(25);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox27(int)
{
    trunkBoxChanged(26);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox28(int)
{
    trunkBoxChanged(27);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox29(int)
{
    trunkBoxChanged(28);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox30(int)
{
    trunkBoxChanged(29);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox31(int)
{
    trunkBoxChanged(30);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox32(int)
{
    trunkBoxChanged(31);
}

void CGRV8675Setting::onStateChangeTagVlanIDCheckbox33(int)
{
    trunkBoxChanged(32);
}

// An answer other than Ok leaves the dialog open with its edits. m_accepted is set before close(),
// since closing quits the loop after which the caller asks for the result.
void CGRV8675Setting::onSettingOkSlot()
{
    const int result = m_tab != 0 ? confirmPortSetting(m_itemId) : confirmSwitchSetting(m_itemId);
    if (result == QMessageBox::Ok) {
        m_accepted = true;
        close();
    }
}

// m_accepted stays false, so GetSettingData reports no change.
void CGRV8675Setting::onSettingCancelSlot()
{
    close();
}

// Leaves the VLAN edit for the registration dialog without accepting it, so the edits made here
// are dropped. When OpenVlanRegistration returns false, the dialog stays open. The dialog closes
// itself first, ending its own loop, before it asks the window to close.
void CGRV8675Setting::onSettingVLANSlot()
{
    const int answer = execOkCancelQuestion(
        windowTitle(), tr("タグVLANの設定を終了し、「VLANの登録」ダイアログを開きますか?"));
    if (answer != QMessageBox::Ok)
        return;
    if (!m_display->OpenVlanRegistration())
        return;
    close();
    m_display->CloseWindow();
}

// The box is recorded in m_messageBox before it runs, which lets eventFilter close it together
// with the dialog. An empty title or text leaves the box's default in place.
int CGRV8675Setting::execOkCancelQuestion(const QString &title, const QString &text)
{
    auto *box = new QMessageBox();
    m_messageBox = box;
    if (!title.isEmpty())
        box->setWindowTitle(title);
    if (!text.isEmpty())
        box->setText(text);
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    return execMessageBox(box);
}

int CGRV8675Setting::showQuestion(const QString &title, const QString &text, const QString &details,
                                  bool hideCancel, bool notice)
{
    const CGRV8675SettingCommon texts;
    auto *box = new QMessageBox();
    m_messageBox = box;
    box->setWindowTitle(title);
    box->setText(text);
    // A notice has no OK button, so its result can never be taken as a confirmation.
    box->setStandardButtons(notice ? QMessageBox::Cancel : QMessageBox::Ok | QMessageBox::Cancel);
    QAbstractButton *detailsButton = nullptr;
    if (!details.isEmpty()) {
        box->setDetailedText(details);
        for (QAbstractButton *b : box->buttons()) {
            // The button that setDetailedText adds is recognised by its action role. Clicking it
            // unfolds the details; it is hidden further down, so the user cannot fold them again.
            if (box->buttonRole(b) == QMessageBox::ActionRole) {
                detailsButton = b;
                b->click();
                break;
            }
        }
    }
    // Enter therefore cancels, and confirming takes a deliberate choice of OK. Cancel is part of
    // both button sets above, so the lookup below finds it.
    box->setDefaultButton(QMessageBox::Cancel);
    QAbstractButton *cancel = box->button(QMessageBox::Cancel);
    cancel->setText(texts.getOtherStringTable(22));
    box->setStyleSheet(QStringLiteral("QLabel{min-width:500px;};"));
    // The switch items' boxes end by OK, or by Escape and the close button.
    // The button box lays its buttons out again (and shows them) whenever
    // the style changes or the box is shown, so the hiding follows those.
    if (hideCancel)
        cancel->hide();
    if (detailsButton) {
        box->show();
        detailsButton->hide();
        if (hideCancel)
            cancel->hide();
    } else if (hideCancel) {
        // The zero timer fires once exec() is running its loop, after the box has been shown. With
        // the button as context, the call is dropped if the button is gone by then.
        QTimer::singleShot(0, cancel, &QWidget::hide);
    }
    return execMessageBox(box);
}

// Takes ownership of box. After exec() the pointer is just compared, not followed, until it is
// known that the dialog is still holding it; if not, eventFilter has already arranged the deletion
// and the result is discarded.
int CGRV8675Setting::execMessageBox(QMessageBox *box)
{
    const int result = box->exec();
    // Closing the dialog while the box ran took the box away already.
    if (m_messageBox != box)
        return QMessageBox::Cancel;
    m_messageBox = nullptr;
    delete box;
    return result;
}
