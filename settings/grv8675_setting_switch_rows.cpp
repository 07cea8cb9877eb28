// The item edit dialog's switch rows: the editors of each switch item in
// column 2 (and for the VLAN list in column 3) of the switch table, filled
// with the switch's current values; the readers of those editors; and the
// sniffer port slots, which keep exactly one sniffer port chosen.

#include "grv8675_setting.h"
#include "ui_grv8675_setting.h"

#include "device_info_store.h"
#include "main_window_services.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "snapshot.h"
#include "tzn_device_records.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char kLineEditStyle[] = "QLineEdit { border: 2px solid gray; border-radius: 1px; background:white;}";
// Letters, digits, '_' and '-': the hyphen stands last so that it is itself
// and not a range from 'Z' to '_'.
const char kSwitchNamePattern[] = "[0-9a-zA-Z_-]{1,32}";
// Number of VLAN rows the editors can fill, and the bound for indexes into m_lineEditVlanName and
// m_checkVlanDelete. The OK handling walks the same arrays with its own constant of this value.
constexpr int kVlanRows = 33;

// -1 and -2 both mean not read yet; the rows then show a fallback value instead of the number.
bool Unread(int value)
{
    return value == -1 || value == -2;
}

QLineEdit *LineEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setStyleSheet(QString::fromLatin1(kLineEditStyle));
    return edit;
}

QLabel *BlackLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(SettingBlackTextStyle());
    return label;
}

// The two lines of a VLAN row: "VLAN ID : " with the ID (an entry or a
// label) and "名前 : " with the name entry, each value beside its label from
// x 75 on, the ID 60 and the name 320 pixels wide. A grid rather than places
// by hand: a wider or taller font moves the values instead of covering the
// labels or each other.
void VlanLines(QWidget *container, const CGRV8675SettingCommon &texts, QWidget *id, QLineEdit *name)
{
    auto *grid = new QGridLayout(container);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int left = 18;
    grid->setContentsMargins(left, 4, 0, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // Column 0 gets 75 - 18 - 6 = 51 pixels, so that margin, column and spacing add up to x 75 for
    // the values. It is a minimum: a wider label pushes both values to the right together.
    grid->setColumnMinimumWidth(0, 75 - left - grid->horizontalSpacing());
    grid->addWidget(BlackLabel(texts.getOtherStringTable(2), container), 0, 0);
    grid->addWidget(BlackLabel(texts.getOtherStringTable(3), container), 1, 0);
    // An ID to type in keeps a fixed width, while an ID shown as a label may grow with its font.
    if (qobject_cast<QLineEdit *>(id))
        id->setFixedWidth(60);
    else
        id->setMinimumWidth(60);
    name->setFixedWidth(320);
    grid->addWidget(id, 0, 1, Qt::AlignLeft);
    grid->addWidget(name, 1, 1, Qt::AlignLeft);
}

QRadioButton *BlackRadio(const QString &text, QWidget *parent)
{
    auto *radio = new QRadioButton(text, parent);
    radio->setStyleSheet(SettingBlackTextStyle());
    return radio;
}

// The two radios of a choice side by side in their row container (which
// makes them exclude each other).
void RadioPair(QWidget *container, const QString &first, const QString &second, QRadioButton **firstRadio,
               QRadioButton **secondRadio, int spacing = 50)
{
    // Neither radio is checked here; the caller checks one after the call. Both are handed back
    // through the pointers, which usually are the members the readers look at later.
    auto *box = new QHBoxLayout(container);
    box->setAlignment(Qt::AlignLeft);
    box->setContentsMargins(15, 0, 0, 0);
    box->setSpacing(spacing);
    *firstRadio = BlackRadio(first, container);
    *secondRadio = BlackRadio(second, container);
    box->addWidget(*firstRadio);
    box->addWidget(*secondRadio);
}

// 1 when the radio of value 1 is checked, 0 when the one of value 0 is, and
// 1 when neither is.
int ReadPair(const QRadioButton *one, const QRadioButton *zero)
{
    // A radio that was not built counts as unchecked, so a reader used without its row gives 1.
    if (one && one->isChecked())
        return 1;
    if (zero && zero->isChecked())
        return 0;
    return 1;
}

} // namespace

// Prepares one row for editing: puts a white container in column 2, greys the name cell and shows
// the row. initRowSwitch has hidden all rows before, so just the rows that pass through here come
// back. The caller lays out its editors in the returned container.
QWidget *CGRV8675Setting::switchRow(QTableWidget *table, int row)
{
    auto *container = new QWidget(this);
    container->setStyleSheet(QStringLiteral("background: white;"));
    // The table takes ownership of the container and deletes a widget set earlier in that cell.
    table->setCellWidget(row, 2, container);
    if (QTableWidgetItem *name = table->item(row, 1))
        name->setBackground(QColor(240, 240, 240));
    // For these first rows the cell under the container is painted white as well.
    if (row <= SW_ITEM_COMMENT) {
        if (QTableWidgetItem *cell = table->item(row, 2))
            cell->setBackground(Qt::white);
    }
    table->setRowHidden(row, false);
    return container;
}

// Applies the spans and the height of one row from the layout table; a row without an entry or
// with a zero value stays as it is. The height is multiplied from its current value, so this may
// run only once per table: 30 with factor 3 becomes 90, a second run would make it 270.
void CGRV8675Setting::setSwitchRowSpans(QTableWidget *table, int row)
{
    const auto found = g_switchItemLayoutTable.constFind(row);
    if (found == g_switchItemLayoutTable.constEnd())
        return;
    if (found->rowSpanCol1 > 0)
        table->setSpan(row, 1, found->rowSpanCol1, 1);
    if (found->rowSpanCol2Edit > 0)
        table->setSpan(row, 2, found->rowSpanCol2Edit, 1);
    const int factor = SwitchItemEditHeightFactor(row);
    if (factor > 0)
        table->setRowHeight(row, table->rowHeight(row) * factor);
}

// Builds model name and serial number joined by an underscore. A part that cannot be read stays
// empty, so without a store the result is just "_".
QString CGRV8675Setting::defaultSwitchName() const
{
    QString model;
    QString serial;
    if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore()) {
        const QByteArray mac = m_display->GetMacAddress();
        // The two lookups are independent: 0 means found, and a failed one leaves its own part
        // empty without dropping the other.
        StModelDataInfo data;
        if (store->GetModelDataInfo(mac, data) == 0)
            model = data.GetModelName();
        StModelDetailInfo detail;
        if (store->GetModelDetailInfo(mac, detail) == 0)
            serial = detail.GetSerialNo();
    }
    return QStringLiteral("%1_%2").arg(model, serial);
}

// Builds the editors for one item. All rows are hidden first, then the case of the item shows its
// rows through switchRow, fills them with the current values and sets title, first and n, which
// the common end uses to fit the dialog. The editors land in members that the readers below and
// confirmSwitchSetting use.
void CGRV8675Setting::initRowSwitch(QTableWidget *table, int item)
{
    const CGRV8675SettingCommon texts;
    // Has to come before the rows are hidden: a hidden row reports height 0, and multiplying that
    // would lose the height.
    for (int row = 0; row < table->rowCount(); ++row)
        setSwitchRowSpans(table, row);
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHidden(row, true);
    table->setColumnHidden(3, true);

    const StItemLayout layout = g_switchItemLayoutTable.value(item);
    // n is the number of rows handed to fitToRows, at least 1. Several cases below replace it with
    // their own count.
    int n = layout.rowSpanCol3 > 0 ? layout.rowSpanCol3 : 1;
    // When columns 1, 2 (while editing) and 3 span the same number of rows, the plain column 2
    // span decides. With 3, 3 and 3, a plain span of 3 makes it a single row, while a plain span
    // of 1 keeps 3.
    if (layout.rowSpanCol3 != 0 && layout.rowSpanCol3 == layout.rowSpanCol1
        && layout.rowSpanCol1 == layout.rowSpanCol2Edit)
        n = layout.rowSpanCol1 == layout.rowSpanCol2 ? 1 : layout.rowSpanCol3;
    // The first row to show is the item's own number; only the new VLAN moves it.
    int first = item;
    QString title;

    const QByteArray mac = m_display->GetMacAddress();
    // May be null; the cases below then show their fallback values.
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();

    switch (item) {
    case SW_ITEM_SWITCH_NAME:
    case SW_ITEM_LABEL:
    case SW_ITEM_COMMENT: {
        QWidget *container = switchRow(table, item);
        auto *box = new QHBoxLayout(container);
        box->setContentsMargins(15, 0, 15, 0);
        QLineEdit *edit = LineEdit(container);
        box->addWidget(edit);
        QString text;
        if (item == SW_ITEM_SWITCH_NAME) {
            edit->setMaxLength(32);
            // The validator keeps other characters out but still lets the field be emptied;
            // confirmSwitchSetting takes an empty name as the default one.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QString::fromLatin1(kSwitchNamePattern)), edit));
            StModelDataInfo data;
            if (store && store->GetModelDataInfo(mac, data) == 0)
                text = data.GetSystemName();
            // A switch without a name of its own shows the default name as the text to edit.
            if (text.isEmpty())
                text = defaultSwitchName();
            m_lineEditSwitchName = edit;
        } else if (item == SW_ITEM_LABEL) {
            edit->setMaxLength(128);
            if (store)
                text = store->GetModelLabel(mac);
            m_lineEditLabel = edit;
        } else {
            edit->setMaxLength(128);
            CMainWindowServices *services = CMainWindowServices::GetServices();
            // The comment comes from the snapshot, not from the store like name and label; without
            // services or snapshot the field stays empty.
            if (CSnapshot *snapshot = services ? services->GetCSnapshot() : nullptr) {
                StModelCommentInfo comment;
                if (snapshot->GetModelCommentInfo(mac, comment) == 0)
                    text = comment.GetComment();
            }
            m_lineEditComment = edit;
        }
        edit->setText(text);
        title = texts.getItemNameTableSwitch(item);
        break;
    }
    case SW_ITEM_POWER_SAVING: {
        QWidget *container = switchRow(table, item);
        RadioPair(container, texts.getSelectRadiobuttonTable(0, 0), texts.getSelectRadiobuttonTable(0, 1),
                  &m_radioPowerSavingNormal, &m_radioPowerSavingEconomy);
        // Only a value of 1 chooses economy, so a failed lookup, which leaves -1, shows normal.
        int energySaving = -1;
        StModelDetailInfo detail;
        if (store && store->GetModelDetailInfo(mac, detail) == 0)
            energySaving = detail.GetEnergySaving();
        (energySaving == 1 ? m_radioPowerSavingEconomy : m_radioPowerSavingNormal)->setChecked(true);
        title = texts.getItemNameTableSwitch(item);
        break;
    }
    case SW_ITEM_LOOP_DETECT_THRESHOLD: {
        // One row for the count plus the three of the action row give 4.
        n = 4;   // row 7 is three rows high
        QWidget *countRow = switchRow(table, SW_ITEM_LOOP_DETECT_THRESHOLD);
        auto *countBox = new QHBoxLayout(countRow);
        countBox->setAlignment(Qt::AlignLeft);
        countBox->setContentsMargins(15, 0, 0, 0);
        countBox->setSpacing(10);
        m_lineEditLoopDetectCount = LineEdit(countRow);
        m_lineEditLoopDetectCount->setValidator(new QIntValidator(3, 65535, m_lineEditLoopDetectCount));
        m_lineEditLoopDetectCount->setFixedWidth(50);
        m_lineEditLoopDetectCount->setAlignment(Qt::AlignLeft);
        countBox->addWidget(m_lineEditLoopDetectCount);
        countBox->addWidget(BlackLabel(texts.getOtherStringTable(6), countRow));

        QWidget *actionRow = switchRow(table, SW_ITEM_LOOP_DETECT_ACTION);
        auto *outer = new QHBoxLayout(actionRow);
        outer->setAlignment(Qt::AlignLeft);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(10);
        auto *radios = new QVBoxLayout;
        radios->setAlignment(Qt::AlignLeft);
        radios->setContentsMargins(15, 0, 0, 0);
        radios->setSpacing(15);
        // The text indexes 2 and 0 are also the action values that getLoopDetectSetting packs for
        // these two radios.
        m_radioLoopDetectRecover = BlackRadio(texts.getSelectRadiobuttonTable(1, 2), actionRow);
        m_radioLoopDetectKeep = BlackRadio(texts.getSelectRadiobuttonTable(1, 0), actionRow);
        // The time and its unit sit below the first radio, indented to x 50
        // with the unit at x 120: laid out between the radios, so that a
        // taller font moves them down instead of under the radio's text.
        m_lineEditRecoveryTimer = LineEdit(actionRow);
        m_lineEditRecoveryTimer->setValidator(new QIntValidator(1, 86400, m_lineEditRecoveryTimer));
        m_lineEditRecoveryTimer->setFixedWidth(50);
        QLabel *unit = BlackLabel(texts.getOtherStringTable(7), actionRow);
        unit->setMinimumWidth(240);
        auto *timer = new QHBoxLayout;
        // The surrounding layout already indents by 15, so 35 more puts the field at x 50.
        timer->setContentsMargins(50 - 15, 0, 0, 0);
        // The field ends at 50 + 50 = 100; a spacing of 20 puts the unit at x 120.
        timer->setSpacing(120 - 50 - 50);
        timer->addWidget(m_lineEditRecoveryTimer);
        timer->addWidget(unit);
        radios->addWidget(m_radioLoopDetectRecover);
        radios->addLayout(timer);
        radios->addWidget(m_radioLoopDetectKeep);
        outer->addLayout(radios);

        (m_nowDataSwitch.loopDetectAction == 2 ? m_radioLoopDetectRecover : m_radioLoopDetectKeep)->setChecked(true);
        // Values not read yet are replaced by 3 here and 300 below. Both lie within the limits
        // that confirmSwitchSetting checks, so an untouched dialog passes.
        m_lineEditLoopDetectCount->setText(
            Unread(m_nowDataSwitch.loopDetectCount) ? QStringLiteral("3") : QString::number(m_nowDataSwitch.loopDetectCount));
        m_lineEditRecoveryTimer->setText(Unread(m_nowDataSwitch.loopDetectRecoveryTime)
                                             ? QStringLiteral("300")
                                             : QString::number(m_nowDataSwitch.loopDetectRecoveryTime));
        title = texts.getItemNameTableSwitch(SW_ITEM_LOOP_DETECT_TITLE);
        break;
    }
    case SW_ITEM_MIRRORING_MODE: {
        const int ports = m_portCount;
        // One row for on/off and one per port: 8 ports give 9 rows.
        n = ports + 1;
        QWidget *modeRow = switchRow(table, SW_ITEM_MIRRORING_MODE);
        RadioPair(modeRow, texts.getSelectRadiobuttonTable(2, 1), texts.getSelectRadiobuttonTable(2, 0),
                  &m_radioMirroringOn, &m_radioMirroringOff, 70);
        QStringList directions;
        // Entry 0 of the table is the sniffer port's label, so the directions start at 1. Combo
        // index 0 is therefore entry 1, and the index itself is the value kept in mirroringSource.
        for (int k = 1; k <= 4; ++k)
            directions << texts.getPortMirroringTable(k);
        for (int i = 0; i < ports; ++i) {
            QWidget *container = switchRow(table, SW_ITEM_MIRRORING_PORT_1 + i);
            auto *box = new QHBoxLayout(container);
            box->setAlignment(Qt::AlignLeft);
            box->setContentsMargins(15, 0, 0, 0);
            box->setSpacing(50);
            // Each port's radio is alone in its container, so Qt does not make the ports exclude
            // each other; snifaPortToggled does that.
            QRadioButton *radio = BlackRadio(texts.getPortMirroringTable(0), container);
            auto *combo = new QComboBox(container);
            combo->setStyleSheet(SettingComboStyle());
            combo->addItems(directions);
            box->addWidget(radio);
            box->addWidget(combo);
            m_radioSnifferPort[static_cast<size_t>(i)] = radio;
            m_comboMonitorDirection[static_cast<size_t>(i)] = combo;
            // The text is what the SLOT macro would produce, with its leading "1", so that the
            // port number can be part of the name: i = 0 gives
            // onSnifaPortRadiobuttonToggled1(bool). The name is looked up at run time, so a
            // misspelt one fails with a warning instead of a compile error.
            const QByteArray slot = QByteArray("1onSnifaPortRadiobuttonToggled") + QByteArray::number(i + 1) + "(bool)";
            connect(radio, SIGNAL(toggled(bool)), this, slot.constData());
        }
        m_radioMirroringOff->setChecked(true);
        (m_nowDataSwitch.mirroringUse == 1 ? m_radioMirroringOn : m_radioMirroringOff)->setChecked(true);
        // The slots are already connected, so checking a radio here also disables that port's
        // direction combo. A sniffer port not read yet falls back to the last port, 8 on a switch
        // with 8. A value of 0 means there is none: no port radio is checked and mirroring is
        // shown as off.
        const int s = m_nowDataSwitch.mirroringDestPort;
        if (Unread(s) && ports > 0)
            m_radioSnifferPort[static_cast<size_t>(ports - 1)]->setChecked(true);
        else if (s >= 1 && s <= ports)
            m_radioSnifferPort[static_cast<size_t>(s - 1)]->setChecked(true);
        else if (s == 0)
            m_radioMirroringOff->setChecked(true);
        // A direction not read yet leaves the first choice.
        for (int i = 0; i < ports; ++i) {
            if (!Unread(m_nowDataSwitch.mirroringSource[i]))
                m_comboMonitorDirection[static_cast<size_t>(i)]->setCurrentIndex(m_nowDataSwitch.mirroringSource[i]);
        }
        title = texts.getItemNameTableSwitch(SW_ITEM_MIRRORING_TITLE);
        break;
    }
    case SW_ITEM_VLAN_ID: {
        // The new VLAN's row follows the last registered one; its position
        // is the one the OK handling and the read-back use.
        const int v = static_cast<int>(m_vlanList.size());
        title = texts.getOtherStringTable(21);
        // With no row left nothing is built and m_newVlanPosition is not touched; only the title
        // is set.
        if (v >= kVlanRows)
            break;
        m_newVlanPosition = v;
        // With 5 registered VLANs, rows 0 to 4 of the list are taken and the new one gets
        // SW_ITEM_VLAN_1 + 5.
        first = SW_ITEM_VLAN_1 + v;
        n = 1;
        QWidget *container = switchRow(table, first);
        m_lineEditNewVlanId = LineEdit(container);
        m_lineEditNewVlanId->setValidator(new QIntValidator(kUserVlanIdMin, kUserVlanIdMax, m_lineEditNewVlanId));
        QLineEdit *name = LineEdit(container);
        name->setMaxLength(32);
        name->setValidator(new QRegularExpressionValidator(QRegularExpression(VlanNamePatternText()), name));
        VlanLines(container, texts, m_lineEditNewVlanId, name);
        // Stored under the same index as m_newVlanPosition, where confirmSwitchSetting looks for
        // the new name.
        m_lineEditVlanName[static_cast<size_t>(v)] = name;
        auto *markCell = new QWidget(table);
        markCell->setStyleSheet(QStringLiteral("background: white;"));
        auto *markBox = new QHBoxLayout(markCell);
        markBox->setAlignment(Qt::AlignCenter);
        m_checkVlanDelete[static_cast<size_t>(v)] = new QCheckBox(markCell);
        markBox->addWidget(m_checkVlanDelete[static_cast<size_t>(v)]);
        table->setCellWidget(first, 3, markCell);
        // The window proposes a free ID, and the name is derived from it: 7 gives "VLAN7". The
        // name does not follow if the user then types another ID.
        const int id = m_display->GetFreeVlanId();
        m_lineEditNewVlanId->setText(QString::number(id));
        name->setText(QStringLiteral("VLAN%1").arg(id));
        break;
    }
    case SW_ITEM_VLAN_1: {
        const int v = std::min(static_cast<int>(m_vlanList.size()), kVlanRows);
        // One row per registered VLAN, as far as there are rows.
        n = v;
        // Column 3 holds the delete marks and is shown for this item alone, together with the
        // header.
        table->setColumnHidden(3, false);
        table->horizontalHeader()->show();
        m_headerShown = true;
        // Row, list position and editor index all run with a, so the OK handling can go from an
        // editor back to its VLAN by index alone.
        for (int a = 0; a < v; ++a) {
            const vlanData &vlan = m_vlanList.at(a);
            QWidget *container = switchRow(table, SW_ITEM_VLAN_1 + a);
            if (a == 0) {
                // The default VLAN keeps its name and cannot be deleted.
                auto *labels = new QVBoxLayout(container);
                labels->setAlignment(Qt::AlignLeft);
                labels->setContentsMargins(15, 0, 0, 0);
                // ID label, ID and name go in one after the other, with the name in the last step,
                // so a percent sign in it is not taken for a placeholder.
                labels->addWidget(BlackLabel(QStringLiteral("%1%2\n%3%4").arg(texts.getOtherStringTable(2))
                                                 .arg(vlan.vlanId)
                                                 .arg(texts.getOtherStringTable(3), vlan.name),
                                             container));
                continue;
            }
            QLineEdit *name = LineEdit(container);
            name->setMaxLength(32);
            name->setValidator(new QRegularExpressionValidator(QRegularExpression(VlanNamePatternText()), name));
            VlanLines(container, texts, BlackLabel(QStringLiteral("%1").arg(vlan.vlanId), container), name);
            // The OK handling finds renames by comparing this field with the name in m_vlanList,
            // so it has to start out with that name.
            name->setText(vlan.name);
            m_lineEditVlanName[static_cast<size_t>(a)] = name;
            auto *markCell = new QWidget(table);
            markCell->setStyleSheet(QStringLiteral("background: white;"));
            auto *markBox = new QHBoxLayout(markCell);
            markBox->setAlignment(Qt::AlignCenter);
            // Unchecked at first; a checked one makes the OK handling ignore a changed name in the
            // same row.
            m_checkVlanDelete[static_cast<size_t>(a)] = new QCheckBox(markCell);
            markBox->addWidget(m_checkVlanDelete[static_cast<size_t>(a)]);
            table->setCellWidget(SW_ITEM_VLAN_1 + a, 3, markCell);
        }
        title = texts.getItemNameTableSwitch(SW_ITEM_VLAN_ID);
        break;
    }
    case SW_ITEM_LED_MODE: {
        QWidget *container = switchRow(table, item);
        // The text indexes 0 and 1 match the values of ledMode; anything but 1, an unread value
        // included, shows the first radio.
        RadioPair(container, texts.getLedBrihtnessModeString(0), texts.getLedBrihtnessModeString(1),
                  &m_radioLedLinkAct, &m_radioLedOff);
        (m_nowDataSwitch.ledMode == 1 ? m_radioLedOff : m_radioLedLinkAct)->setChecked(true);
        title = texts.getItemNameTableSwitch(item);
        break;
    }
    case SW_ITEM_EEE:
    case SW_ITEM_FLOW_CONTROL:
    case SW_ITEM_LOOP_DETECT:
    case SW_ITEM_QOS:
    case SW_ITEM_IGMP_SNOOPING: {
        // Point to the member pair of the item, so that one RadioPair call below can serve all
        // five on/off items and still fill the right members.
        QRadioButton **on = nullptr;
        QRadioButton **off = nullptr;
        int value = -1;
        switch (item) {
        case SW_ITEM_EEE: on = &m_radioEeeOn, off = &m_radioEeeOff, value = m_nowDataSwitch.eee; break;
        case SW_ITEM_FLOW_CONTROL:
            on = &m_radioFlowControlOn, off = &m_radioFlowControlOff, value = m_nowDataSwitch.flowControl;
            break;
        case SW_ITEM_LOOP_DETECT:
            on = &m_radioLoopDetectOn, off = &m_radioLoopDetectOff, value = m_nowDataSwitch.loopDetect;
            break;
        case SW_ITEM_QOS: on = &m_radioQosOn, off = &m_radioQosOff, value = m_nowDataSwitch.qos; break;
        // Only SW_ITEM_IGMP_SNOOPING gets here, as the outer case lets in no other item. A new
        // on/off item needs its own line, or it would take over the IGMP radios.
        default: on = &m_radioIgmpOn, off = &m_radioIgmpOff, value = m_nowDataSwitch.igmpSnooping; break;
        }
        QWidget *container = switchRow(table, item);
        // Writes the new radios through on and off into the members; only after this call may they
        // be dereferenced to check one. A value other than 1, unread ones included, shows off.
        RadioPair(container, texts.getSelectRadiobuttonTable(2, 1), texts.getSelectRadiobuttonTable(2, 0), on, off);
        (value == 1 ? *on : *off)->setChecked(true);
        title = texts.getItemNameTableSwitch(item);
        break;
    }
    default:
        // An item without editors leaves all rows hidden and the title empty.
        n = 1;
        break;
    }

    ui->itemLabel->setText(title);
    // Has to follow the switch, which builds the rows and settles title, first and n.
    fitToRows(table, first, n);
    if (item == SW_ITEM_SWITCH_NAME) {
        // The same thin edge above the name row as the other items get.
        table->insertRow(0);
        // The header's minimum section size would otherwise keep the row higher than 1 pixel.
        table->verticalHeader()->setMinimumSectionSize(1);
        table->setRowHeight(0, 1);
    }
}

// ======== Readers ========

int CGRV8675Setting::isPowerSavingNormal() const
{
    return ReadPair(m_radioPowerSavingNormal, m_radioPowerSavingEconomy);
}

// Fills just the three threshold fields. A missing editor or an empty text gives 0, which lies
// below both lower limits and so is caught by the checks in confirmSwitchSetting.
nowData_Switch CGRV8675Setting::getLoopDetectSetting() const
{
    nowData_Switch packed;
    packed.loopDetectCount = m_lineEditLoopDetectCount ? m_lineEditLoopDetectCount->text().toInt() : 0;
    // 2 stands for recovering after the time, 0 for keeping the state; the same 2 selects the
    // radio when the row is built.
    packed.loopDetectAction = m_radioLoopDetectRecover && m_radioLoopDetectRecover->isChecked() ? 2 : 0;
    packed.loopDetectRecoveryTime = m_lineEditRecoveryTimer ? m_lineEditRecoveryTimer->text().toInt() : 0;
    return packed;
}

// Ports are numbered from 1 in mirroringDestPort but from 0 in mirroringSource: radio 4 checked
// gives destination 5. The destination stays 0 when no port radio is checked.
nowData_Switch CGRV8675Setting::getMirroringSetting() const
{
    nowData_Switch packed;
    packed.mirroringUse = m_radioMirroringOn && m_radioMirroringOn->isChecked() ? 1 : 0;
    packed.mirroringDestPort = 0;
    for (int i = 0; i < kSettingMaxPorts; ++i) {
        const QRadioButton *radio = m_radioSnifferPort[static_cast<size_t>(i)];
        const QComboBox *combo = m_comboMonitorDirection[static_cast<size_t>(i)];
        // Ports beyond the switch's own have no editors and keep the initial value in
        // mirroringSource.
        if (!radio || !combo)
            continue;
        if (radio->isChecked())
            packed.mirroringDestPort = i + 1;
        // Read for the sniffer port as well; a disabled combo still has its index.
        packed.mirroringSource[i] = combo->currentIndex();
    }
    return packed;
}

// The value 1 means off here, matching ledMode, so the off radio is passed first.
int CGRV8675Setting::isLedOff() const
{
    return ReadPair(m_radioLedOff, m_radioLedLinkAct);
}

// This and the readers below give 1 for on and 0 for off, the values that the matching fields of
// m_nowDataSwitch use.
int CGRV8675Setting::isEeeOn() const
{
    return ReadPair(m_radioEeeOn, m_radioEeeOff);
}

int CGRV8675Setting::isFlowControlOn() const
{
    return ReadPair(m_radioFlowControlOn, m_radioFlowControlOff);
}

int CGRV8675Setting::isLoopDetectOn() const
{
    return ReadPair(m_radioLoopDetectOn, m_radioLoopDetectOff);
}

int CGRV8675Setting::isQosOn() const
{
    return ReadPair(m_radioQosOn, m_radioQosOff);
}

int CGRV8675Setting::isIgmpSnoopingOn() const
{
    return ReadPair(m_radioIgmpOn, m_radioIgmpOff);
}

// ======== Sniffer port ========

void CGRV8675Setting::snifaPortToggled(int index, bool checked)
{
    if (index < 0 || index >= m_portCount || !m_radioSnifferPort[static_cast<size_t>(index)])
        return;
    // Signals are blocked before any radio is changed. Otherwise unchecking the old port would
    // call its slot with false, and that would check it again and uncheck the new one.
    bool blocked[kSettingMaxPorts] = {};
    for (int p = 0; p < m_portCount; ++p) {
        if (QRadioButton *radio = m_radioSnifferPort[static_cast<size_t>(p)])
            blocked[p] = radio->blockSignals(true);
    }
    // The false case comes from a click on the radio already chosen: alone in its container, it
    // can be switched off by the user.
    if (checked) {
        for (int p = 0; p < m_portCount; ++p) {
            if (p == index)
                continue;
            if (QRadioButton *radio = m_radioSnifferPort[static_cast<size_t>(p)])
                radio->setChecked(false);
            if (QComboBox *combo = m_comboMonitorDirection[static_cast<size_t>(p)])
                combo->setEnabled(true);
        }
    } else {
        // The sniffer port cannot be left without one.
        m_radioSnifferPort[static_cast<size_t>(index)]->setChecked(true);
    }
    // Done in both cases, so the combo of the chosen port is disabled however the slot was
    // reached.
    if (QComboBox *combo = m_comboMonitorDirection[static_cast<size_t>(index)])
        combo->setEnabled(false);
    // Puts back the state from before instead of just unblocking, so a block set by a caller stays
    // in force.
    for (int p = 0; p < m_portCount; ++p) {
        if (QRadioButton *radio = m_radioSnifferPort[static_cast<size_t>(p)])
            radio->blockSignals(blocked[p]);
    }
}

// Makes one slot per port, with the port number in the name counting from 1 and the index passed
// on counting from 0: slot 5 calls snifaPortToggled(4, checked). initRowSwitch puts these names
// together as text, so renaming one means changing it there too.
#define TZN_SNIFFER_SLOT(n)                                                                                  \
    void CGRV8675Setting::onSnifaPortRadiobuttonToggled##n(bool checked)                                     \
    {                                                                                                         \
        snifaPortToggled(n - 1, checked);                                                                     \
    }
// The slots go up to port 24; a switch with more ports needs further ones here, as the connect
// call in initRowSwitch finds them by number.
TZN_SNIFFER_SLOT(1)
TZN_SNIFFER_SLOT(2)
TZN_SNIFFER_SLOT(3)
TZN_SNIFFER_SLOT(4)
TZN_SNIFFER_SLOT(5)
TZN_SNIFFER_SLOT(6)
TZN_SNIFFER_SLOT(7)
TZN_SNIFFER_SLOT(8)
TZN_SNIFFER_SLOT(9)
TZN_SNIFFER_SLOT(10)
TZN_SNIFFER_SLOT(11)
TZN_SNIFFER_SLOT(12)
TZN_SNIFFER_SLOT(13)
TZN_SNIFFER_SLOT(14)
TZN_SNIFFER_SLOT(15)
TZN_SNIFFER_SLOT(16)
TZN_SNIFFER_SLOT(17)
TZN_SNIFFER_SLOT(18)
TZN_SNIFFER_SLOT(19)
TZN_SNIFFER_SLOT(20)
TZN_SNIFFER_SLOT(21)
TZN_SNIFFER_SLOT(22)
TZN_SNIFFER_SLOT(23)
TZN_SNIFFER_SLOT(24)
#undef TZN_SNIFFER_SLOT
