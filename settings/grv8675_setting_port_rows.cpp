// The item edit dialog's port rows: the editors of each port item in column
// 2 of the port table, with the port's current values, and the tag VLAN rows
// of both families.

#include "grv8675_setting.h"
#include "ui_grv8675_setting.h"

#include "setting_common.h"
#include "setting_item_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>

#include <algorithm>

namespace {

// Matched against GetModelIndex() to decide whether the QoS item has its two rate rows.
constexpr int kModelGrv8675_24G = 15;

// Both -1 and -2 mark a value that was not read. Callers then show a default choice, since neither
// number is a valid list index to restore.
bool Unread(int value)
{
    return value == -1 || value == -2;
}

// Transmit counter codes of "drops", "collisions" and "cfi-drop" as the
// switch holds them, and their places in the choice list.
int TxCounterIndex(int code)
{
    // 26, 27 and 28 become 18, 19 and 20, the last three of the 21 choices; other codes are
    // already their own index.
    return code >= 26 && code <= 28 ? code - 8 : code;
}

// A trunk VLAN box in its row: black text, dark gray while disabled.
QCheckBox *TrunkVlanBox(const QString &text, QWidget *container, QHBoxLayout *box)
{
    // The container is the parent and deletes the box with itself, so the returned pointer is
    // valid as long as the row's editor stays in place.
    auto *check = new QCheckBox(text, container);
    QPalette palette = check->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::darkGray);
    check->setPalette(palette);
    box->addWidget(check);
    return check;
}

} // namespace

// Builds the white container for column 2 of a row and makes the row visible. initRowPort hides
// all rows first, so rows that get no editor stay hidden. The caller adds its widgets to the
// returned layout, with the container as parent.
QWidget *CGRV8675Setting::editorRow(QTableWidget *table, int row, QHBoxLayout **layout)
{
    auto *container = new QWidget(this);
    container->setStyleSheet(QStringLiteral("background: white;"));
    auto *box = new QHBoxLayout(container);
    // A starting margin; callers with radio buttons or check boxes replace it.
    box->setContentsMargins(15, 0, 15, 0);
    // The table takes ownership of the container and drops the editor that was in the cell before,
    // so pointers to the old row's widgets must be replaced too.
    table->setCellWidget(row, 2, container);
    // Cells may have no item, hence the test before each use.
    if (QTableWidgetItem *name = table->item(row, 1))
        name->setBackground(QColor(240, 240, 240));
    if (QTableWidgetItem *cell = table->item(row, 2))
        cell->setBackground(Qt::white);
    table->setRowHidden(row, false);
    *layout = box;
    return container;
}

// Wraps editorRow for rows with a single choice list. Filling the empty box selects its first
// choice, so a caller that sets no index shows choice 0. No slot is connected yet at that point.
QComboBox *CGRV8675Setting::comboRow(QTableWidget *table, int row, const QStringList &choices)
{
    QHBoxLayout *layout = nullptr;
    QWidget *container = editorRow(table, row, &layout);
    auto *combo = new QComboBox(container);
    combo->setStyleSheet(SettingComboStyle());
    combo->addItems(choices);
    layout->addWidget(combo);
    return combo;
}

void CGRV8675Setting::setPortRowSpans(QTableWidget *table, int row)
{
    // Rows missing from the layout table keep their present span, and so does a column whose span
    // is 0, a value setSpan does not accept.
    const auto found = g_portItemLayoutTable.constFind(row);
    if (found == g_portItemLayoutTable.constEnd())
        return;
    if (found->rowSpanCol1 > 0)
        table->setSpan(row, 1, found->rowSpanCol1, 1);
    if (found->rowSpanCol2 > 0)
        table->setSpan(row, 2, found->rowSpanCol2, 1);
}

QString CGRV8675Setting::portItemName(int item) const
{
    const CGRV8675SettingCommon texts;
    return family() == 0 ? texts.getItemNameTablePort(item) : texts.getItemNameTablePort_GRV6958(item);
}

// Fills the port table for one item: hide all rows, create the item's editors, load the stored
// values, then set title, explanation and size. Each case leaves its row count in n and keeps its
// widgets in members, through which the choices can be read back.
void CGRV8675Setting::initRowPort(QTableWidget *table, int item)
{
    const CGRV8675SettingCommon texts;
    setPortRowSpans(table, item);
    // The port number counts from 1 and the arrays from 0. Clamping keeps the index valid: port 1
    // and port 0 both give index 0.
    const int p = std::min(std::max(m_currentPort - 1, 0), kSettingMaxPorts - 1);
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHidden(row, true);
    const auto layout = g_portItemLayoutTable.constFind(item);
    // The layout table supplies the default row count, at least 1. Several cases replace it when
    // the model or the lists decide the number.
    int n = layout != g_portItemLayoutTable.constEnd() && layout->rowSpanCol3 > 0 ? layout->rowSpanCol3 : 1;
    QString title;
    switch (item) {
    case PORT_ITEM_PORT_ACTION: {
        n = 8;
        // In table row order: row k shows values[k - 1]. The speed has to stay third, because its
        // row is handled by PORT_ITEM_SPEED below.
        const int values[8] = {m_nowDataPort.portUse[p],      m_nowDataPort.autoCrossover[p],
                               m_nowDataPort.speed[p],        m_nowDataPort.speedDownshift[p],
                               m_nowDataPort.flowControl[p],  m_nowDataPort.loopDetect[p],
                               m_nowDataPort.blockKaldoFrames[p], m_nowDataPort.blockOtherFrames[p]};
        for (int k = 1; k <= 8; ++k) {
            const int value = values[k - 1];
            if (k == PORT_ITEM_SPEED) {
                QStringList choices;
                // The family decides the length of the list, and the index test below uses the
                // box's own count to follow it.
                for (int s = 0; s < (family() == 0 ? 6 : 5); ++s)
                    choices << texts.getSpeedTable(s);
                m_comboSpeed = comboRow(table, k, choices);
                m_comboSpeed->setContentsMargins(15, 0, 0, 0);
                // Stored speeds count from 1 and choices from 0, so 3 selects index 2. An unread
                // speed shows the first choice; a value beyond the list, such as 6 with five
                // choices, selects none.
                if (Unread(value))
                    m_comboSpeed->setCurrentIndex(0);
                else
                    m_comboSpeed->setCurrentIndex(value >= 1 && value <= m_comboSpeed->count() ? value - 1 : -1);
                continue;
            }
            QHBoxLayout *box = nullptr;
            QWidget *container = editorRow(table, k, &box);
            box->setAlignment(Qt::AlignLeft);
            box->setContentsMargins(18, 0, 0, 0);
            box->setSpacing(50);
            // Picks the pair of texts. Row 8 gets the blocking pair in both families but is hidden
            // further down for the GRV6958 family, whose row 7 uses the ordinary pair.
            const bool blocking = family() == 0 ? (k == 7 || k == 8) : k == 8;
            const int key = blocking ? 3 : 2;
            // Radio buttons with the same parent exclude each other, so the container of its own
            // keeps a row's pair independent of the other rows.
            auto *on = new QRadioButton(texts.getSelectRadiobuttonTable(key, 1), container);
            auto *off = new QRadioButton(texts.getSelectRadiobuttonTable(key, 0), container);
            on->setStyleSheet(SettingBlackTextStyle());
            off->setStyleSheet(SettingBlackTextStyle());
            box->addWidget(on);
            box->addWidget(off);
            // Index 2 is skipped in both arrays, because the speed row has a combo box and leaves
            // the loop earlier.
            m_radioPortOn[static_cast<size_t>(k - 1)] = on;
            m_radioPortOff[static_cast<size_t>(k - 1)] = off;
            // Decides what an odd value shows. In rows 1, 2, 4 and 6 anything but 0 is on, so an
            // unread -1 selects on; rows 5, 7 and 8 need exactly 1, so -1 selects off.
            const bool onFirst = (k == 1 || k == 2 || k == 4 || k == 6) ? value != 0 : value == 1;
            (onFirst ? on : off)->setChecked(true);
        }
        // Index 0 is the port use row. On a port that leads to a neighbouring switch the off
        // choice cannot be picked, which keeps the user from cutting that link here.
        if (m_display->IsNeighbourPort(m_currentPort))
            m_radioPortOff[0]->setEnabled(false);
        // Hidden after the editors were made, so the button pointers are set for both families.
        // Rows 1, 2, 3 and 7 remain, the same four that the GRV6958 send function handles as table
        // indexes 0, 1, 2 and 6.
        if (family() != 0) {
            for (int k : {4, 5, 6, 8})
                table->setRowHidden(k, true);
            n = 4;
        }
        title = texts.getItemNameTablePort(PORT_ITEM_BASIC_TITLE);
        break;
    }
    case PORT_ITEM_DSCP_REMARKING: {
        const bool rates = m_display->GetModelIndex() == kModelGrv8675_24G;
        // Without the rate rows the remarking row stands alone; otherwise the count from the
        // layout table holds.
        if (!rates)
            n = 1;
        QStringList remarking;
        for (int k = 0; k < 5; ++k)
            remarking << texts.getRemarkingTable(k);
        m_comboQos[0] = comboRow(table, PORT_ITEM_DSCP_REMARKING, remarking);
        // The stored value is the choice index itself. When it was not read, the box keeps its
        // first choice from comboRow.
        if (!Unread(m_nowDataPort.dscpRemarking[p]))
            m_comboQos[0]->setCurrentIndex(m_nowDataPort.dscpRemarking[p]);
        // The second and third boxes are created for this model alone; code that reads them has to
        // make the same distinction.
        if (rates) {
            QStringList shaping;
            for (int k = 0; k < 10; ++k)
                shaping << texts.getShapingTable(k);
            m_comboQos[1] = comboRow(table, PORT_ITEM_TX_SHAPING, shaping);
            m_comboQos[2] = comboRow(table, PORT_ITEM_RX_POLICING, shaping);
            if (!Unread(m_nowDataPort.txShaping[p]))
                m_comboQos[1]->setCurrentIndex(m_nowDataPort.txShaping[p]);
            if (!Unread(m_nowDataPort.rxPolicing[p]))
                m_comboQos[2]->setCurrentIndex(m_nowDataPort.rxPolicing[p]);
        }
        title = texts.getItemNameTablePort(PORT_ITEM_QOS_TITLE);
        break;
    }
    case PORT_ITEM_VLAN_MODE:
        if (family() == 0)
            initRowTagVlan(table, item, &n);
        else
            initRowTagVlan_GRV6958(table, item, &n);
        title = texts.getItemNameTablePort(PORT_ITEM_TAG_VLAN_TITLE);
        break;
    // One check box per group, numbered from 1, in consecutive rows. As many groups are offered as
    // the switch has ports.
    case PORT_ITEM_MULTIPLE_VLAN_GROUP: {
        n = m_portCount;
        for (int j = 0; j < m_portCount; ++j) {
            QHBoxLayout *box = nullptr;
            QWidget *container = editorRow(table, PORT_ITEM_MULTIPLE_VLAN_GROUP + j, &box);
            box->setContentsMargins(15, 0, 0, 0);
            auto *check = new QCheckBox(QStringLiteral("%1").arg(j + 1), container);
            check->setStyleSheet(SettingBlackTextStyle());
            // Only a stored 1 is membership; 0 and an unread value both leave the box empty.
            check->setChecked(m_nowDataPort.multipleVlan[p][j] == 1);
            box->addWidget(check);
            m_checkVlanGroup[static_cast<size_t>(j)] = check;
        }
        title = texts.getItemNameTablePort(PORT_ITEM_MULTIPLE_VLAN_TITLE);
        break;
    }
    case PORT_ITEM_TX_FRAME_COUNTER: {
        // Limits the count at both ends, so the slot arrays and the default tables below are not
        // overrun and a negative count shows no rows.
        const int c = std::min(std::max(m_display->GetFrameCounterCount(), 0), kSettingCounterSlots);
        n = 2 * c;
        // The spans set at the top belong to the transmit row. The receive block starts at another
        // row and needs its own.
        setPortRowSpans(table, PORT_ITEM_RX_FRAME_COUNTER);
        QStringList tx;
        for (int k = 0; k <= 20; ++k)
            tx << texts.getTxFrameCounterTable(k);
        QStringList rx;
        for (int k = 0; k <= 25; ++k)
            rx << texts.getRxFrameCounterTable(k);
        // Choice indexes for slots whose type was not read, one per slot. They are positions in
        // the lists, so they bypass TxCounterIndex.
        const int txDefault[kSettingCounterSlots] = {0, 13, 2, 12, 19};
        const int rxDefault[kSettingCounterSlots] = {0, 13, 2, 12, 20};
        for (int j = 0; j < c; ++j) {
            QComboBox *t = comboRow(table, PORT_ITEM_TX_FRAME_COUNTER + j, tx);
            const int tv = m_nowDataPort.txCounterType[p][j];
            // A stored transmit code of 27 selects index 19. Receive codes below are used as
            // indexes without conversion.
            t->setCurrentIndex(Unread(tv) ? txDefault[j] : TxCounterIndex(tv));
            m_comboTxCounter[static_cast<size_t>(j)] = t;
            QComboBox *r = comboRow(table, PORT_ITEM_RX_FRAME_COUNTER + j, rx);
            const int rv = m_nowDataPort.rxCounterType[p][j];
            r->setCurrentIndex(Unread(rv) ? rxDefault[j] : rv);
            m_comboRxCounter[static_cast<size_t>(j)] = r;
        }
        title = texts.getItemNameTablePort(PORT_ITEM_FRAME_COUNTER_TITLE);
        break;
    }
    case PORT_ITEM_POE_CLASS: {
        QStringList choices{texts.getPoeClassSettingTable(0), texts.getPoeClassSettingTable(1)};
        // Port numbers count from 1, so ports 1, 3, 5 and so on are offered the third class.
        if (m_currentPort % 2 == 1)
            choices << texts.getPoeClassSettingTable(2);
        m_comboPoeClass = comboRow(table, PORT_ITEM_POE_CLASS, choices);
        // A stored code selects its choice; a class that was not read, or
        // that this port does not offer, selects none, so OK keeps it.
        const int stored = m_nowDataPort.poeClass[p];
        const int index = stored == 0 ? 0 : stored == kPoeClassCode3 ? 1 : stored == kPoeClassCode4 ? 2 : -1;
        // On an even port the list has two choices, so a stored kPoeClassCode4, index 2, fails the
        // test and selects none.
        m_comboPoeClass->setCurrentIndex(index < m_comboPoeClass->count() ? index : -1);
        title = texts.getItemNameTablePort(PORT_ITEM_POE_CLASS);
        break;
    }
    case PORT_ITEM_POE_SUPPLY: {
        QHBoxLayout *box = nullptr;
        QWidget *container = editorRow(table, PORT_ITEM_POE_SUPPLY, &box);
        box->setAlignment(Qt::AlignLeft);
        box->setContentsMargins(15, 0, 0, 0);
        box->setSpacing(50);
        // Both buttons share one container and therefore exclude each other. A stored 0 selects
        // the first; any other value, an unread one included, selects the second.
        m_radioPoeEnable = new QRadioButton(texts.getPoESupplyModeString(0), container);
        m_radioPoeDisable = new QRadioButton(texts.getPoESupplyModeString(1), container);
        m_radioPoeEnable->setStyleSheet(SettingBlackTextStyle());
        m_radioPoeDisable->setStyleSheet(SettingBlackTextStyle());
        box->addWidget(m_radioPoeEnable);
        box->addWidget(m_radioPoeDisable);
        (m_nowDataPort.poeSupply[p] == 0 ? m_radioPoeEnable : m_radioPoeDisable)->setChecked(true);
        title = texts.getItemNameTablePort_GRV6958(PORT_ITEM_POE_SUPPLY);
        break;
    }
    // An item without a case gets no editor: its rows stay hidden and the title is empty.
    default:
        n = 1;
        break;
    }
    ui->itemLabel->setText(title);
    setExplanation(table, item);
    // Comes last because the case may have changed n and hidden further rows.
    fitToRows(table, item, n);
}

// Lays out the mode at row, the access VLAN at row + 1 and the trunk boxes from row + 2. Widgets
// come first, then the connection, then the stored values, so the mode slot finds its widgets in
// place when the stored mode is selected.
void CGRV8675Setting::initRowTagVlan(QTableWidget *table, int row, int *rows)
{
    const CGRV8675SettingCommon texts;
    const int p = std::min(std::max(m_currentPort - 1, 0), kSettingMaxPorts - 1);
    // The choices are not in mode order: mode 2 is index 0, mode 0 is index 1 and mode 1 is index
    // 2. The selection below translates accordingly.
    m_comboVlanMode = comboRow(table, row, {texts.getTagVlanModeTable(0), texts.getTagVlanModeTable(1),
                                            texts.getTagVlanModeTable(2)});
    QStringList access;
    for (int k = 0; k < m_vlanList.size(); ++k)
        access << (k == 0 ? QStringLiteral("default[VID=1]")
                          : QStringLiteral("%1[VID=%2]").arg(m_vlanList.at(k).name).arg(m_vlanList.at(k).vlanId));
    m_comboAccessVlan = comboRow(table, row + 1, access);
    // The trunk block starts at its own row, and initRowPort has set the spans of the mode row
    // alone.
    setPortRowSpans(table, row + 2);
    for (int k = 0; k < boxCount(); ++k) {
        QHBoxLayout *box = nullptr;
        QWidget *container = editorRow(table, row + 2 + k, &box);
        box->setContentsMargins(15, 0, 0, 0);
        // Boxes follow the dialog's own VLAN list, so box k and element k of m_portVlanList belong
        // together.
        const vlanData &v = m_portVlanList.at(k);
        m_checkTrunkVlan[static_cast<size_t>(k)] =
            TrunkVlanBox(QStringLiteral("%1[VID=%2]").arg(v.name).arg(v.vlanId), container, box);
    }
    *rows = 2 + boxCount();
    // Connected before the mode is set, so that choosing the stored mode also runs the slot.
    connect(m_comboVlanMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CGRV8675Setting::tagVlanModeChanged);
    const StPortVlanEntry &entry = m_nowDataPort.vlan[p];
    const int m = entry.mode;
    // An unread mode is shown as access. A mode outside the known values returns further down,
    // leaving the first choices selected and the trunk boxes unchecked.
    if (m == 0 || m == -1 || m == -2)
        m_comboVlanMode->setCurrentIndex(1);
    else if (m == 1)
        m_comboVlanMode->setCurrentIndex(2);
    else if (m == 2)
        m_comboVlanMode->setCurrentIndex(0);
    else
        return;
    // Setting index 0 on a fresh box emits nothing: run the slot for it.
    if (m == 2)
        tagVlanModeChanged(0);
    // The access VLAN is matched by its entry number. When no element matches, position 0, the
    // default VLAN, is selected.
    int position = 0;
    for (int k = 0; k < m_nowDataSwitch.vlanList.size(); ++k) {
        if (m_nowDataSwitch.vlanList.at(k).entryNumber == entry.access.entryNumber) {
            position = k;
            break;
        }
    }
    m_comboAccessVlan->setCurrentIndex(position);
    // A box stands for one VLAN of the list the dialog opened with: the
    // port's stored membership is found by VLAN, never by its position.
    for (int k = 0; k < boxCount(); ++k) {
        const vlanData &v = m_portVlanList.at(k);
        // An element with another flag than 1 is a VLAN the port is not in, so it leaves its box
        // unchecked even though the VLAN matches.
        const bool joined = std::any_of(entry.vlanList.begin(), entry.vlanList.end(),
                                        [&v](const vlanData &t) { return t.flag == 1 && t.SameVlan(v); });
        if (joined)
            m_checkTrunkVlan[static_cast<size_t>(k)]->setChecked(true);
    }
}

// The same rows as initRowTagVlan, but with two modes, VLANs matched by ID, and slots that also
// follow the access choice and every trunk box.
void CGRV8675Setting::initRowTagVlan_GRV6958(QTableWidget *table, int row, int *rows)
{
    const CGRV8675SettingCommon texts;
    const int p = std::min(std::max(m_currentPort - 1, 0), kSettingMaxPorts - 1);
    // Without a hybrid choice the index equals the mode: 0 is access and 1 is trunk.
    m_comboVlanMode = comboRow(table, row, {texts.getTagVlanModeTable(1), texts.getTagVlanModeTable(2)});
    QStringList access;
    for (int k = 0; k < m_vlanList.size(); ++k)
        access << (k == 0 ? QStringLiteral("1(default)")
                          : QStringLiteral("%1(%2)").arg(m_vlanList.at(k).vlanId).arg(m_vlanList.at(k).name));
    m_comboAccessVlan = comboRow(table, row + 1, access);
    setPortRowSpans(table, row + 2);
    for (int k = 0; k < boxCount(); ++k) {
        QHBoxLayout *box = nullptr;
        QWidget *container = editorRow(table, row + 2 + k, &box);
        box->setContentsMargins(15, 0, 0, 0);
        const vlanData &v = m_portVlanList.at(k);
        m_checkTrunkVlan[static_cast<size_t>(k)] =
            TrunkVlanBox(QStringLiteral("%1(%2)").arg(v.vlanId).arg(v.name), container, box);
    }
    *rows = 2 + boxCount();
    connect(m_comboVlanMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CGRV8675Setting::tagVlanModeChanged_GRV6958);
    connect(m_comboAccessVlan, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CGRV8675Setting::tagAccessVlanChanged_GRV6958);
    // stateChanged passes a state but not which box sent it, so each box has a slot of its own:
    // box k uses the one numbered k + 1. The macro pastes the two digits onto the slot name. The
    // table has 33 entries, which is the most boxCount() may return here.
    static void (CGRV8675Setting::*const kBoxSlots[33])(int) = {
#define TZN_BOX(n) &CGRV8675Setting::onStateChangeTagVlanIDCheckbox##n
        TZN_BOX(01), TZN_BOX(02), TZN_BOX(03), TZN_BOX(04), TZN_BOX(05), TZN_BOX(06), TZN_BOX(07),
        TZN_BOX(08), TZN_BOX(09), TZN_BOX(10), TZN_BOX(11), TZN_BOX(12), TZN_BOX(13), TZN_BOX(14),
        TZN_BOX(15), TZN_BOX(16), TZN_BOX(17), TZN_BOX(18), TZN_BOX(19), TZN_BOX(20), TZN_BOX(21),
        TZN_BOX(22), TZN_BOX(23), TZN_BOX(24), TZN_BOX(25), TZN_BOX(26), TZN_BOX(27), TZN_BOX(28),
        TZN_BOX(29), TZN_BOX(30), TZN_BOX(31), TZN_BOX(32), TZN_BOX(33)};
#undef TZN_BOX
    // Connected before the stored memberships are checked, so the boxes set at the end run their
    // slots as well.
    for (int k = 0; k < boxCount(); ++k)
        connect(m_checkTrunkVlan[static_cast<size_t>(k)], &QCheckBox::stateChanged, this, kBoxSlots[k]);

    const StPortVlanEntry &entry = m_nowDataPort.vlan[p];
    // A local copy, so an unread mode can be treated as access without changing the stored entry.
    int m = entry.mode;
    if (m == -1 || m == -2)
        m = 0;
    {
        // Silenced so that the slot runs exactly once, through the direct call below. Otherwise
        // mode 1 would run it twice, while mode 0, already selected on a fresh box, emits nothing.
        // The former blocking state is put back afterwards.
        const bool blocked = m_comboVlanMode->blockSignals(true);
        m_comboVlanMode->setCurrentIndex(m);
        m_comboVlanMode->blockSignals(blocked);
    }
    // Has to run before the access choice is set, because the position worked out below depends on
    // the mode.
    tagVlanModeChanged_GRV6958(m);
    int position = -1;
    for (int k = 0; k < m_nowDataSwitch.vlanList.size(); ++k) {
        // Compares VLAN IDs, where the GRV8675 rows compare entry numbers. The first match ends
        // the search.
        if (m_nowDataSwitch.vlanList.at(k).vlanId == entry.access.vlanId) {
            position = k;
            break;
        }
    }
    // In trunk mode the choice lies one place further: a VLAN found at 2 selects index 3, in
    // access mode index 2. A VLAN that is not found selects index 0 in both modes.
    position = position < 0 ? 0 : position + (m == 1 ? 1 : 0);
    if (m_comboAccessVlan->currentIndex() == position)
        tagAccessVlanChanged_GRV6958(position);   // no change, no signal: run it for the choice
    else
        m_comboAccessVlan->setCurrentIndex(position);
    // Runs after the mode and access slots, so the stored memberships are applied last. Elements
    // with a flag other than 1 are not memberships and are skipped.
    for (const vlanData &t : entry.vlanList) {
        if (t.flag != 1)
            continue;
        for (int k = 0; k < m_nowDataSwitch.vlanList.size(); ++k) {
            if (m_nowDataSwitch.vlanList.at(k).vlanId == t.vlanId) {
                // The list can be longer than the row of boxes; a match beyond the last box is
                // passed over to stay inside the array.
                if (k < boxCount())
                    m_checkTrunkVlan[static_cast<size_t>(k)]->setChecked(true);
                break;
            }
        }
    }
}
