/*
 * Lets the user edit the VLAN settings of one port in a table holding a mode combo, a VLAN combo
 * and one checkbox per VLAN. The constructor copies the switch's VLANs, builds the table, connects
 * the signals and then loads the port's stored values, so loading passes through the same handlers
 * as the user's changes. Those handlers keep two working entries, access and trunk, and the mode
 * decides which one supplies the change details and the result. Position ties m_vlans, the
 * checkboxes and m_trunkEntry.vlanList together. Closing quits the event loop passed in, and
 * GetSettingData gives a result only once OK has been confirmed.
 */
#include "grv8675_setting_tag_vlan.h"
#include "ui_grv8675_setting_tag_vlan.h"

#include "main_window_services.h"
#include "setting_common.h"
#include "setting_confirm_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVariant>

#include <algorithm>

namespace {

const QColor kGrey(240, 240, 240);
// Trunk memberships restored and listed in the change details.
constexpr int kMaxTrunkLines = 33;
const QString kIndent = QStringLiteral("    ");

QTableWidgetItem *FixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // With no item flags the cell counts as disabled, so the text colour is set outright to keep
    // it from being drawn greyed out.
    item->setForeground(Qt::black);
    item->setBackground(kGrey);
    item->setFlags(Qt::NoItemFlags);
    return item;
}

// Wraps content in a white cell with a 15-pixel left margin. The content becomes a child of the
// cell, and the cell goes to the table through setCellWidget, so the combos and checkboxes die
// with the table and must not be deleted through the member pointers.
QWidget *Container(QWidget *content, int rightMargin)
{
    auto *cell = new QWidget();
    cell->setStyleSheet(QStringLiteral("background: white;"));
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(15, 0, rightMargin, 0);
    content->setParent(cell);
    layout->addWidget(content);
    return cell;
}

} // namespace

CGRV8675SettingTagVlan::CGRV8675SettingTagVlan(QEventLoop *loop, const nowData_Switch &nowSwitch,
                                               const nowData_Port &nowPort, CSettingEditHost *display)
    : QWidget(nullptr)
    , m_ui(new Ui::GRV8675TagVlanSettingUi)
    , m_switchData(nowSwitch)
    , m_portData(nowPort)
    , m_display(display)
    , m_loop(loop)
{
    m_vlans = m_switchData.vlanList;
    // VLAN id 0 with an empty name means no VLAN has been chosen yet. Its text, "0()", is normally
    // in no combo, so the mode handler falls back to its first row.
    for (StPortVlanEntry *entry : {&m_accessEntry, &m_trunkEntry}) {
        entry->mode = 0;
        entry->access = vlanData{0, 0, QString(), 0};
        entry->vlanList.clear();
    }
    m_trunkEntry.mode = 1;
    // Each VLAN gets a trunk entry at its own position, member or not, and flag 1 marks a member.
    // The flag that came with the switch's list is reset here; the port's memberships are loaded
    // later by SetCurrentPortTagVlan.
    for (vlanData vlan : m_vlans) {
        vlan.flag = 0;
        m_trunkEntry.vlanList.append(vlan);
    }

    m_ui->setupUi(this);
    setWindowTitle(m_display ? m_display->GetWindowTitle() : QString());
    // The widget filters its own events, which is how eventFilter gets to see the close.
    installEventFilter(this);

    const CGRV8675SettingCommon texts;
    m_ui->itemLabel->setText(texts.getItemNameTablePort(13));
    // These steps depend on their order: the signals need the widgets to exist, and loading the
    // port needs the signals connected, since the slots are what copy the shown choices into the
    // working entries.
    CreateTagVlanTable();
    ConnectTagVlanWidgets();
    SetCurrentPortTagVlan();
    AdjustTableSize();

    connect(m_ui->settingOK, &QPushButton::clicked, this, &CGRV8675SettingTagVlan::onSettingOkSlot);
    connect(m_ui->settingCancel, &QPushButton::clicked, this, &CGRV8675SettingTagVlan::onSettingCancelSlot);
    connect(m_ui->settingVLAN, &QPushButton::clicked, this, &CGRV8675SettingTagVlan::onSettingVLANSlot);
}

CGRV8675SettingTagVlan::~CGRV8675SettingTagVlan()
{
    delete m_msgBox;
    delete m_ui;
}

// Ports count from 1, so callers subtract 1 to index the vlan array. Without a display, port 1 is
// assumed.
int CGRV8675SettingTagVlan::CurrentPort() const
{
    return m_display ? m_display->GetCurrentPort() : 1;
}

// The combos are both filled and searched with this text, so a change of format has to apply to
// both or findText no longer finds the current VLAN.
QString CGRV8675SettingTagVlan::VlanText(const vlanData &vlan)
{
    return QStringLiteral("%1(%2)").arg(vlan.vlanId).arg(vlan.name);
}

void CGRV8675SettingTagVlan::CreateTagVlanTable()
{
    const CGRV8675SettingCommon texts;
    m_ui->label_ExtextPort->setText(texts.getPortSettingExplanString(14, CurrentPort()));

    QTableWidget *table = m_ui->tableWidget_port;
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({QString(), QString(), QString()});
    // Column 0 is a 1-pixel margin: the header's minimum would widen it.
    table->horizontalHeader()->setMinimumSectionSize(1);
    const int widths[3] = {1, 180, 473};
    for (int c = 0; c < 3; ++c)
        table->setColumnWidth(c, widths[c]);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setVisible(false);

    // Row 0 holds the mode, row 1 the VLAN combo, and VLAN i sits in row i + 2. Three VLANs give 5
    // rows, with checkboxes in rows 2 to 4 and their label cell spanning those three.
    const int rows = m_vlans.size() + 2;
    table->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        table->setItem(r, 0, FixedItem(QString()));
    table->setItem(0, 1, FixedItem(kIndent + texts.getItemNameTablePort(14)));
    m_vlanLabelItem = FixedItem(kIndent + texts.getPortTableRowNameAccessVlan(0));
    table->setItem(1, 1, m_vlanLabelItem);
    for (int r = 2; r < rows; ++r)
        table->setItem(r, 1, FixedItem(kIndent + texts.getItemNameTablePort(16)));
    if (rows - 2 > 1)
        table->setSpan(2, 1, rows - 2, 1);

    m_modeCombo = new QComboBox();
    m_modeCombo->addItems({texts.getTagVlanModeTable(1), texts.getTagVlanModeTable(2)});
    m_modeCombo->setStyleSheet(SettingComboStyle());
    table->setCellWidget(0, 2, Container(m_modeCombo, 15));

    m_vlanCombo = new QComboBox();
    m_vlanCombo->setStyleSheet(SettingComboStyle());
    // These first rows are provisional: for a port in range, SetCurrentPortTagVlan has the mode
    // handler clear and refill the list.
    m_vlanCombo->addItem(QStringLiteral("1(default)"));
    for (int i = 1; i < m_vlans.size(); ++i)
        m_vlanCombo->addItem(VlanText(m_vlans.at(i)));
    table->setCellWidget(1, 2, Container(m_vlanCombo, 15));

    for (int i = 0; i < m_vlans.size(); ++i) {
        auto *box = new QCheckBox(VlanText(m_vlans.at(i)));
        QPalette palette = box->palette();
        palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::darkGray);
        box->setPalette(palette);
        table->setCellWidget(i + 2, 2, Container(box, 0));
        table->setRowHidden(i + 2, false);
        m_checkBoxes.append(box);
    }
}

void CGRV8675SettingTagVlan::ConnectTagVlanWidgets()
{
    connect(m_modeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CGRV8675SettingTagVlan::tagVlanModeChanged_GRV6958);
    connect(m_vlanCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CGRV8675SettingTagVlan::tagAccessVlanChanged_GRV6958);
    for (QCheckBox *box : m_checkBoxes)
        connect(box, &QCheckBox::stateChanged, this, &CGRV8675SettingTagVlan::onStateChangeTagVlanIDCheckbox);
}

void CGRV8675SettingTagVlan::SetCurrentPortTagVlan()
{
    // Port 1 maps to slot 0. A port outside the array leaves the widgets as they were built.
    const int p = CurrentPort() - 1;
    if (p < 0 || p >= kSettingMaxPorts)
        return;
    const StPortVlanEntry &stored = m_portData.vlan[p];
    // Any stored mode other than 1 is shown as access.
    const int mode = stored.mode == 1 ? 1 : 0;
    {
        // The signal is held back and the handler called directly, because setting index 0 on a
        // combo already at 0 would emit nothing and the rows would never be prepared for access
        // mode.
        const QSignalBlocker blocker(m_modeCombo);
        m_modeCombo->setCurrentIndex(mode);
    }
    tagVlanModeChanged_GRV6958(mode);

    // In trunk mode row 0 is "none", so VLAN k is in row k + 1; in access mode it is in row k. The
    // VLAN at position 2 is therefore row 3 for a trunk and row 2 for an access port. An id not
    // found in the list leaves row 0.
    int index = 0;
    for (int k = 0; k < m_vlans.size(); ++k) {
        if (m_vlans.at(k).vlanId == stored.access.vlanId) {
            index = mode == 1 ? k + 1 : k;
            break;
        }
    }
    m_vlanCombo->setCurrentIndex(index);

    // Memberships are a trunk port's only: an access port's own VLAN comes
    // in its list too, and its boxes stay unchecked.
    if (mode != 1)
        return;
    for (const vlanData &member : stored.vlanList) {
        if (member.flag != 1)
            continue;
        // Members are matched by VLAN id, since the port's list need not follow the order of
        // m_vlans. The box of the VLAN selected in the combo is disabled by now and is skipped.
        // Each setChecked fires the checkbox slot, which stores the flags.
        for (int i = 0; i < m_vlans.size() && i < m_checkBoxes.size(); ++i) {
            if (m_vlans.at(i).vlanId == member.vlanId && m_checkBoxes.at(i)->isEnabled())
                m_checkBoxes.at(i)->setChecked(true);
        }
    }
}

// Rebuilds the VLAN combo and the checkboxes for the given mode, then puts back what that mode's
// working entry holds. Because each mode has its own entry, switching to the other mode and back
// does not lose the choices made in the first.
void CGRV8675SettingTagVlan::tagVlanModeChanged_GRV6958(int mode)
{
    const CGRV8675SettingCommon texts;
    m_vlanCombo->setEnabled(true);
    if (mode == 0) {
        // Refilling with signals on would select row 0 as soon as the first item is added, and the
        // slot would overwrite the access VLAN before it is looked up below.
        m_vlanCombo->blockSignals(true);
        for (QCheckBox *box : m_checkBoxes) {
            // Unchecking here is a matter of display only; the memberships in m_trunkEntry stay
            // for a return to trunk mode.
            const QSignalBlocker blocker(box);
            box->setEnabled(false);
            box->setChecked(false);
        }
        m_vlanLabelItem->setText(kIndent + texts.getPortTableRowNameAccessVlan(0));
        m_vlanCombo->clear();
        for (const vlanData &vlan : m_vlans)
            m_vlanCombo->addItem(VlanText(vlan));
        m_vlanCombo->blockSignals(false);
        m_accessEntry.mode = 0;
        int index = m_vlanCombo->findText(VlanText(m_accessEntry.access), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            // The default is written by hand because the refilled combo already stands at row 0,
            // so setCurrentIndex(0) emits no signal to store it.
            if (!m_vlans.isEmpty()) {
                m_accessEntry.access.vlanId = m_vlans.first().vlanId;
                m_accessEntry.access.name = m_vlans.first().name;
            }
            index = 0;
        }
        m_vlanCombo->setCurrentIndex(index);
    } else if (mode == 1) {
        // The memberships as they stand before the boxes are rebuilt.
        QList<int> members;
        // Positions are noted first because checking a box rewrites every flag from the boxes.
        // With members at 1 and 3, checking box 1 stores flag 3 as 0, and a loop reading the flags
        // directly would then miss it.
        for (int i = 0; i < m_trunkEntry.vlanList.size() && i < kMaxTrunkLines; ++i) {
            if (m_trunkEntry.vlanList.at(i).flag == 1)
                members << i;
        }
        m_vlanCombo->blockSignals(true);
        for (QCheckBox *box : m_checkBoxes) {
            const QSignalBlocker blocker(box);
            box->setEnabled(true);
            box->setChecked(false);
        }
        m_vlanLabelItem->setText(kIndent + texts.getPortTableRowNameAccessVlan(1));
        m_vlanCombo->clear();
        m_vlanCombo->addItem(QStringLiteral("none"));
        for (const vlanData &vlan : m_vlans)
            m_vlanCombo->addItem(VlanText(vlan));
        m_vlanCombo->blockSignals(false);
        m_trunkEntry.mode = 1;
        int index = m_vlanCombo->findText(VlanText(m_trunkEntry.access), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            m_trunkEntry.access.vlanId = 0;
            m_trunkEntry.access.name = QStringLiteral("none");
            index = 0;
        }
        // For a row above 0 this fires tagAccessVlanChanged_GRV6958, which disables that VLAN's
        // box, so it has to come before the memberships are restored.
        m_vlanCombo->setCurrentIndex(index);
        for (int i : members) {
            if (i < m_checkBoxes.size() && m_checkBoxes.at(i)->isEnabled())
                m_checkBoxes.at(i)->setChecked(true);
        }
        // Brings the flags in line with the boxes even when no box was checked above and so no
        // signal was sent.
        onStateChangeTagVlanIDCheckbox(0);
    }
}

void CGRV8675SettingTagVlan::tagAccessVlanChanged_GRV6958(int index)
{
    if (m_modeCombo->currentIndex() == 0) {
        if (index >= 0 && index < m_vlans.size()) {
            m_accessEntry.access.vlanId = m_vlans.at(index).vlanId;
            m_accessEntry.access.name = m_vlans.at(index).name;
        }
    } else if (m_modeCombo->currentIndex() == 1) {
        // The VLAN chosen in the combo cannot also be ticked as a member. Row 3 disables and
        // unchecks box 2, and the uncheck clears its flag through the checkbox slot. A box freed
        // by a new choice becomes enabled again but stays unchecked.
        for (int i = 0; i < m_checkBoxes.size(); ++i) {
            QCheckBox *box = m_checkBoxes.at(i);
            if (index == i + 1) {
                box->setEnabled(false);
                box->setChecked(false);
            } else {
                box->setEnabled(true);
            }
        }
        // Row 0 is "none" and is stored as VLAN id 0.
        if (index <= 0) {
            m_trunkEntry.access.vlanId = 0;
            m_trunkEntry.access.name.clear();
        } else if (index - 1 < m_vlans.size()) {
            m_trunkEntry.access.vlanId = m_vlans.at(index - 1).vlanId;
            m_trunkEntry.access.name = m_vlans.at(index - 1).name;
        }
    }
}

// Copies the state of all boxes into the trunk flags, whichever box changed. In access mode it
// does nothing, so the unchecked boxes shown there cannot wipe the trunk memberships.
void CGRV8675SettingTagVlan::onStateChangeTagVlanIDCheckbox(int state)
{
    Q_UNUSED(state);
    if (m_modeCombo->currentIndex() != 1)
        return;
    for (int i = 0; i < m_checkBoxes.size() && i < m_trunkEntry.vlanList.size(); ++i)
        m_trunkEntry.vlanList[i].flag = m_checkBoxes.at(i)->isChecked() ? 1 : 0;
}

void CGRV8675SettingTagVlan::AdjustTableSize()
{
    QTableWidget *table = m_ui->tableWidget_port;
    const int h = table->rowHeight(0) * table->rowCount();
    // When the rows need less room than the table has, the table shrinks and the buttons and
    // window edge move up. bottom() is the last pixel inside a rectangle, so + 11 leaves a
    // 10-pixel gap: a table at y 100 with h 150 becomes 151 high, ends at 250, and the buttons go
    // to 261.
    if (h < table->height()) {
        table->setFixedHeight(h + 1);
        const int top = table->geometry().bottom() + 11;
        for (QPushButton *button : {m_ui->settingVLAN, m_ui->settingOK, m_ui->settingCancel})
            button->move(button->x(), top);
        setFixedHeight(m_ui->settingOK->geometry().bottom() + 11);
    }
    if (!table->verticalScrollBar()->isVisible()) {
        table->setFixedWidth(table->width() - 16);
        for (QPushButton *button : {m_ui->settingOK, m_ui->settingCancel})
            button->move(button->x() - 18, button->y());
        setFixedWidth(width() - 18);
    }
}

bool CGRV8675SettingTagVlan::GetSettingData(QVariant *out) const
{
    // Until OK has been confirmed, out is left untouched.
    if (!m_accepted || !out)
        return false;
    // Only the current port's slot is filled in; the others keep their defaults rather than the
    // values from m_portData.
    nowData_Port port;
    const int p = CurrentPort() - 1;
    if (p >= 0 && p < kSettingMaxPorts)
        port.vlan[p] = m_modeCombo->currentIndex() != 0 ? m_trunkEntry : m_accessEntry;
    *out = QVariant::fromValue(port);
    return true;
}

QString CGRV8675SettingTagVlan::GetSettingChangeDetail() const
{
    const int mode = m_modeCombo->currentIndex();
    if (mode != 0 && mode != 1)
        return QString();
    const CGRV8675SettingCommon texts;
    const QString s = texts.getOtherStringTable(17);
    const QString c = texts.getOtherStringTable(SETTING_TEXT_COLON);
    const QString n = texts.getOtherStringTable(SETTING_TEXT_LINE_BREAK);
    const StPortVlanEntry &entry = mode == 0 ? m_accessEntry : m_trunkEntry;
    QString text = QStringLiteral("%1%2%3%2%4")
                       .arg(texts.getItemNameTablePort(14), s, c, texts.getTagVlanModeTable(mode + 1))
                   + n;
    // Id 0 is tested instead of the name, because the name may be "none" or empty depending on
    // which handler set it last.
    const QString vlanText = entry.access.vlanId == 0 ? QStringLiteral("none") : VlanText(entry.access);
    text += QStringLiteral("%1%2%3%2%4").arg(texts.getPortTableRowNameAccessVlan(mode), s, c, vlanText) + n;
    if (mode == 1) {
        // Non-members are listed too, with the text for their flag. The chained arg calls fill the
        // lowest remaining markers in turn, so id 20 named office reads "20(office)". The name
        // goes in with the last call, so a percent marker inside it is not expanded.
        for (int i = 0; i < entry.vlanList.size() && i < kMaxTrunkLines; ++i) {
            const vlanData &vlan = entry.vlanList.at(i);
            text += QStringLiteral("%1%2%3%2%4(%5)%2%6")
                        .arg(texts.getItemNameTablePort(16), s, c)
                        .arg(vlan.vlanId)
                        .arg(vlan.name, texts.getTagVlanTrunkJoinLeaveTable(vlan.flag))
                    + n;
        }
    }
    return text;
}

// The details come from the same working entry that GetSettingData returns, so the user confirms
// the values that are handed over.
int CGRV8675SettingTagVlan::ShowSettingConfirmMessage()
{
    const CGRV8675SettingCommon texts;
    const QString space = texts.getOtherStringTable(17);
    return ExecSettingConfirmation(
        &m_msgBox, QStringLiteral("%1 (Port%2)").arg(m_ui->itemLabel->text()).arg(CurrentPort()),
        texts.getOtherStringTable(18) + space + QStringLiteral("%1").arg(CurrentPort()) + space
            + texts.getMessageTable(15) + texts.getOtherStringTable(SETTING_TEXT_LINE_BREAK) + texts.getMessageTable(16),
        GetSettingChangeDetail());
}

void CGRV8675SettingTagVlan::onSettingOkSlot()
{
    if (ShowSettingConfirmMessage() == QMessageBox::Ok) {
        // Set before close(), which quits the loop, so the result is ready when the loop's owner
        // resumes. Any other answer leaves the dialog open with its edits.
        m_accepted = true;
        close();
    }
}

void CGRV8675SettingTagVlan::onSettingCancelSlot()
{
    close();
}

// Leaves this dialog for the VLAN registration one after asking the user. If the user declines, or
// the other dialog cannot be opened, this one stays open with its edits.
void CGRV8675SettingTagVlan::onSettingVLANSlot()
{
    if (ShowMessage(windowTitle(), tr("タグVLANの設定を終了し、「VLANの登録」ダイアログを開きますか?"), false)
        != QMessageBox::Ok)
        return;
    CMainWindowServices *services = CMainWindowServices::GetServices();
    if (!services || !services->OpenVlanIdSetting())
        return;
    // m_accepted is still false here, so the edits are dropped. The queued call below captures a
    // copy of the display pointer and not this, as the screen may be gone by the time it runs.
    close();
    // The window deletes its screens when it closes: it closes once this
    // slot has returned and its caller has let the screen go.
    if (CSettingEditHost *display = m_display)
        QMetaObject::invokeMethod(qApp, [display] { display->CloseWindow(); }, Qt::QueuedConnection);
}

// Runs a modal box and returns the button chosen. The box is held in m_msgBox while it is open so
// that eventFilter can take it down if the dialog closes meanwhile; the pointer is nulled after
// each delete, which keeps later deletes harmless.
int CGRV8675SettingTagVlan::ShowMessage(const QString &title, const QString &text, bool okOnly)
{
    m_msgBox = new QMessageBox();
    m_msgBox->setStandardButtons(okOnly ? QMessageBox::Ok : (QMessageBox::Ok | QMessageBox::Cancel));
    if (!title.isEmpty())
        m_msgBox->setWindowTitle(title);
    if (!text.isEmpty())
        m_msgBox->setText(text);
    const int result = m_msgBox->exec();
    delete m_msgBox;
    m_msgBox = nullptr;
    return result;
}

bool CGRV8675SettingTagVlan::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Close) {
        if (m_msgBox) {
            m_msgBox->close();
            delete m_msgBox;
            m_msgBox = nullptr;
        }
        // The buttons are disconnected so that a late click cannot start another confirmation on a
        // closed dialog.
        disconnect(m_ui->settingOK, &QPushButton::clicked, this, &CGRV8675SettingTagVlan::onSettingOkSlot);
        disconnect(m_ui->settingCancel, &QPushButton::clicked, this, &CGRV8675SettingTagVlan::onSettingCancelSlot);
        disconnect(m_ui->settingVLAN, &QPushButton::clicked, this, &CGRV8675SettingTagVlan::onSettingVLANSlot);
        if (m_loop)
            m_loop->quit();
        // Swallowing the event does not stop the close: a close event starts out accepted, so Qt
        // still hides the widget.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
