// The agent view's three tables: the agent list, the firmware-update targets
// and the CONFIG targets, with their search, check marks, count texts, the
// label and comment edit, the column chooser and the CSV export.
#include "tznmonitor.h"

#include "add_device_info.h"
#include "disp_setting_slaves_dialog.h"
#include "model_info.h"
#include "snapshot.h"
#include "sort_table_items.h"
#include "string_resource_common.h"
#include "table_widget_item_change_dialog.h"
#include "tzn_standard_c_lib.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QAction>

#include <algorithm>
#include <typeinfo>

namespace {

// Raw MAC bytes of the row's agent. They are set on the items of columns 2, 4 and 12 in the list
// and of columns 2 and 3 in the target tables; the double-click edit needs them to know which
// agent to change.
constexpr int kMacRole = Qt::UserRole;            // 256
// Holds the value a column sorts by where the cell shows a widget instead of item text: the icon's
// file name in column 2 and the IP address in column 8.
constexpr int kSortRole = Qt::UserRole + 1;       // 257
// The column number FillSlavesRow wrote on the item. The double-click edit reads it back to tell
// label (4) and comment (12) from the other cells.
constexpr int kColumnRole = Qt::UserRole + 11;    // 267
constexpr int kEditableRole = Qt::UserRole + 12;  // 268
constexpr int kRowHeight = 35;
// Sizes the header, width and CSV arrays, which are parallel and indexed by column. Column numbers
// also stand as literals in the fill, search, edit and export code, so inserting a column means
// changing those too.
constexpr int kListColumns = 13;
const QColor kRowColour(48, 48, 48);

// Replaces a table's own sheet for as long as m_searchText is not empty, so that a filtered table
// can be told from a full one by its header colour.
const char *const kSearchStyleSheet =
    "QTableView {gridline-color: rgb(76, 76, 76);background-color: rgb(48, 48, 48);}"
    "QHeaderView::section{background-color: #5f8ca3;color:white;}QHeaderView{background-color: #5f8ca3;}";
const char *const kEditStyleSheet =
    "QTableView {gridline-color: rgb(76, 76, 76);background-color:rgb(48, 48, 48);}"
    "QHeaderView::section {background-color:rgb(128, 128, 128);color:white;}"
    "QHeaderView {background-color:rgb(128, 128, 128);}"
    "QTableView::item:focus {selection-background-color:rgb(96, 96, 96);}"
    "QTableView::item:!focus {selection-background-color:rgb(96, 96, 96);}";
const char *const kSettingButtonStyleSheet =
    "QPushButton{border-radius: 5px;border: 1px solid rgb(136, 133, 133);padding: 2px 8px;}"
    "QPushButton#SlavesSettingBtn {background-color: rgb(255, 255, 255);}"
    "QPushButton#SlavesSettingBtn:hover {background-color: rgb(145, 151, 166);color: rgb(255, 255, 255);}"
    "QPushButton#SlavesSettingBtn:pressed {background-color: rgb(107, 113, 128);}";

// QColor::name() gives the #rrggbb form, so the usual row colour of 48, 48, 48 becomes
// "background-color: #303030;".
QString ColourSheet(const QColor &colour)
{
    return QStringLiteral("background-color: ") + colour.name() + QLatin1Char(';');
}

// A message box's text on one line: its label as wide as the text in the
// font in use, and at least the form's width.
QString OneLineLabelSheet(const QMessageBox &box, int formWidth)
{
    // The box must already hold its text when this is measured. A text 500 pixels wide with a form
    // width of 470 gives 504; one of 300 pixels gives 470.
    const int width = box.fontMetrics().size(0, box.text()).width() + 4;
    return QStringLiteral("QLabel{min-width:%1px;}").arg(std::max(formWidth, width));
}

// Wraps a control so that it sits in the middle of its cell on the row's colour. The container has
// no parent here; it gets its owner when PlaceCell hands it to the table.
QWidget *CentredContainer(QWidget *child, const QColor &colour)
{
    auto *container = new QWidget();
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignCenter);
    child->setParent(container);
    layout->addWidget(child);
    container->setStyleSheet(ColourSheet(colour));
    return container;
}

QCheckBox *RowCheckBox(QTableWidget *table, int row)
{
    // The box is found by the object name CreateSlavesCheckbox gives it. A cell without a widget
    // or without such a box yields null, which the callers skip.
    QWidget *cell = table->cellWidget(row, 0);
    return cell ? cell->findChild<QCheckBox *>(QStringLiteral("SlavesCheckbox")) : nullptr;
}

// Cell widgets are kept from one refill to the next: a new styled widget
// costs the window a styling and layout pass, and the tables refill on every
// network change, mostly with the same rows. A widget records the look it
// was made for; a refill reuses the widget of a cell that asks for the same
// look and only gives it the row's agent.
const char *const kCellLook = "agentCellLook";

QWidget *ReusableCell(QTableWidget *table, int row, int column, const QString &look)
{
    // A widget that was never given a look has an empty property and so does not match. The look
    // leaves out the agent, so a caller that gets a widget back must still give it the row's MAC
    // where the widget carries one.
    QWidget *widget = table->cellWidget(row, column);
    return widget && widget->property(kCellLook).toString() == look ? widget : nullptr;
}

void PlaceCell(QTableWidget *table, int row, int column, QWidget *widget, const QString &look)
{
    // setCellWidget makes the table the owner and disposes of the widget that was in the cell
    // before, so pointers to the old one must not be used after this.
    widget->setProperty(kCellLook, look);
    table->setCellWidget(row, column, widget);
}

void DropCell(QTableWidget *table, int row, int column)
{
    if (table->cellWidget(row, column))
        table->removeCellWidget(row, column);
}

void SetNameOf(QWidget *widget, const QString &name)
{
    // The accessible name is more than a label here: SetChkState_Slaves and SetAllChkState_Slaves
    // convert it back to the agent's MAC. A reused check box with an old name would store its mark
    // for the wrong agent.
    if (widget && widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

// Column 0's item: which agent the row shows, where that agent stands in
// the list and what the row was last drawn from. A refill finds a kept
// agent's row through it and draws the row again only when its inputs
// changed. The item never moves in a sort by the header; only the refill
// sorts by the list position, to put kept rows into the list's order
// without making them anew (a sort moves the cell widgets with the rows).
bool g_sortByListPosition = false;   // GUI thread only: set around one sort

class CAgentRowItem : public QExcludeSortTableWidgetItem
{
public:
    // The key that ties a table row to an agent. It is set once, when the row is inserted, and
    // stays while the row is kept.
    QByteArray mac;
    // Starts at -1, which no list position equals, so a new row counts as a change at its first
    // refill.
    int position = -1;
    // Starts empty. The joined text it is compared with contains separators and so is not empty,
    // which makes a new row draw at least once.
    QString drawnFrom;

    bool operator<(const QTableWidgetItem &other) const override
    {
        // Answering false in both directions makes the rows equal, so a click on the header of
        // column 0 has nothing to order by.
        if (!g_sortByListPosition)
            return false;
        const auto *row = dynamic_cast<const CAgentRowItem *>(&other);
        return row && position < row->position;
    }
};

CAgentRowItem *RowItem(const QTableWidget *table, int row)
{
    // Null when the cell has no item or one of another class; RefillSlavesTable removes such rows.
    return dynamic_cast<CAgentRowItem *>(table->item(row, 0));
}

// The item of a cell, kept when it is of the kind asked for.
template <class T>
T *CellItem(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    // The exact class is compared, not a base class. A plain item is therefore not accepted where
    // a sorting item is asked for, nor a sorting item where a plain one is, and the cell's sort
    // behaviour always fits its column.
    if (item && typeid(*item) == typeid(T))
        return static_cast<T *>(item);
    auto *made = new T();
    // The table takes ownership and deletes the item it replaces. With sorting on, this call could
    // move the row at once and the caller's row number would then point at another agent, so
    // sorting has to be off.
    table->setItem(row, column, made);
    return made;
}

QString NowText()
{
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::LongFormat);
}

} // namespace

// ---- Headers -------------------------------------------------------------------------

void TZNmonitor::CreateHeaderList_Slaves()
{
    // QT_TR_NOOP only marks the texts for translation. The translation itself happens in the loop
    // below at each call, so rebuilding the headers picks up the language in use.
    static const char *const headers[kListColumns] = {
        "",
        QT_TR_NOOP("経路"),
        QT_TR_NOOP("種類"),
        QT_TR_NOOP("機器名"),
        QT_TR_NOOP("機器ラベル"),
        QT_TR_NOOP("シリアル番号"),
        QT_TR_NOOP("機種名"),
        QT_TR_NOOP("MACアドレス"),
        QT_TR_NOOP("IPアドレス"),
        QT_TR_NOOP("ファームウェアリビジョン"),
        QT_TR_NOOP("前回のCONFIGインポート日時"),
        QT_TR_NOOP("前回インポートしたCONFIGファイル"),
        QT_TR_NOOP("コメント")};
    static const int widths[kListColumns] = {80, 100, 100, 150, 150, 150, 150, 150, 150, 150, 200, 180, 140};
    QTableWidget *table = ui.tableWidget_Slaves;
    // The rows and their cell widgets go before the columns are set up anew. The table stays empty
    // afterwards; the caller has to refill it, as on_pushButton_DispSetting does.
    ClearDispList_Slaves();
    table->clear();
    table->setColumnCount(kListColumns);
    QStringList labels;
    for (const char *header : headers)
        labels << (header[0] ? tr(header) : QString());
    table->setHorizontalHeaderLabels(labels);
    for (int column = 0; column < kListColumns; ++column)
        table->setColumnWidth(column, widths[column]);
    // setItemDelegateForColumn does not take ownership, so the table is given as the delegate's
    // parent to keep it alive. Column 11 holds the CONFIG file.
    table->setItemDelegateForColumn(11, new elideLeftItemC(table));
    table->setAutoScroll(false);
    // The remembered cell named a row that was just removed, so it goes back to its default.
    m_slavesCurrentCell[eAgentList] = StTableCell();
}

void TZNmonitor::CreateHeaderList_Slaves_FwUp()
{
    // The column order here must match what FillSlavesRow puts into this kind: one name column
    // holding the label or, without one, the device name, then the model name and the firmware
    // revision.
    QTableWidget *table = ui.tableWidget_Slaves_FwUp;
    ClearDispList_Slaves_FwUp();
    table->clear();
    table->setColumnCount(6);
    table->setHorizontalHeaderLabels({QString(), tr("経路"), tr("種類"), tr("機器名または機器ラベル"), tr("機種名"),
                                      tr("ファームウェアリビジョン")});
    const int widths[6] = {30, 100, 100, 180, 180, 200};
    for (int column = 0; column < 6; ++column)
        table->setColumnWidth(column, widths[column]);
    table->setAutoScroll(false);
    m_slavesCurrentCell[eAgentFwUp] = StTableCell();
}

void TZNmonitor::CreateHeaderList_Slaves_Config()
{
    // Same layout as the firmware table up to column 4. Columns 5 and 6 then hold the last import
    // time and the CONFIG file.
    QTableWidget *table = ui.tableWidget_Slaves_Config;
    ClearDispList_Slaves_Config();
    table->clear();
    table->setColumnCount(7);
    table->setHorizontalHeaderLabels({QString(), tr("経路"), tr("種類"), tr("機器名または機器ラベル"), tr("機種名"),
                                      tr("前回のCONFIGインポート日時"), tr("前回インポートしたCONFIGファイル")});
    const int widths[7] = {30, 100, 100, 180, 180, 200, 180};
    for (int column = 0; column < 7; ++column)
        table->setColumnWidth(column, widths[column]);
    table->setItemDelegateForColumn(6, new elideLeftItemC(table));
    table->setAutoScroll(false);
    m_slavesCurrentCell[eAgentConfig] = StTableCell();
}

QTableWidget *TZNmonitor::SlavesTable(int kind) const
{
    // Maps a kind to its widget. Null for an unknown kind is relied on by RefillSlavesTable and
    // IsSlavesTableShown, which test for it before the kind is used as an array index.
    switch (kind) {
    case eAgentList:
        return ui.tableWidget_Slaves;
    case eAgentFwUp:
        return ui.tableWidget_Slaves_FwUp;
    case eAgentConfig:
        return ui.tableWidget_Slaves_Config;
    default:
        return nullptr;
    }
}

// ---- Clear and refill -----------------------------------------------------------------

namespace {

void ClearSlavesTable(QTableWidget *table)
{
    // removeCellWidget deletes the widgets; clearContents the items.
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (table->cellWidget(row, column))
                table->removeCellWidget(row, column);
        }
    }
    // With the items go the CAgentRowItem records of what each row was drawn from, so the next
    // refill makes each row from the start.
    table->clearContents();
    table->setRowCount(0);
}

} // namespace

void TZNmonitor::ClearDispList_Slaves()
{
    ClearSlavesTable(ui.tableWidget_Slaves);
}

void TZNmonitor::ClearDispList_Slaves_FwUp()
{
    ClearSlavesTable(ui.tableWidget_Slaves_FwUp);
}

void TZNmonitor::ClearDispList_Slaves_Config()
{
    ClearSlavesTable(ui.tableWidget_Slaves_Config);
}

void TZNmonitor::DispList_Slaves()
{
    RefillSlavesTable(eAgentList);
}

void TZNmonitor::DispList_Slaves_FwUp()
{
    RefillSlavesTable(eAgentFwUp);
}

void TZNmonitor::DispList_Slaves_Config()
{
    RefillSlavesTable(eAgentConfig);
}

bool TZNmonitor::IsAdmittedTarget(const SlavesInfo &row, int kind)
{
    // The tests run from general to specific: a row whose comparison gives a colour with status
    // LACK and a row whose route is "-" are refused for both target tables, before the kind
    // decides about search text and model support.
    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(row.m_macAddr, label);
    QColor colour;
    const bool hasColour = GetCompareResultColor(row.m_macAddr, label.GetSnapShotEnable(), row.m_compareStatus, colour);
    if (hasColour && row.m_compareStatus == LACK)
        return false;
    if (row.m_route == QLatin1String("-"))
        return false;
    const CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    if (kind == eAgentFwUp) {
        // An agent that reported no firmware revision is no update target, whatever its model.
        if (row.m_fwRevision.isEmpty() || !IsMatchSearchText(row, kind))
            return false;
        StModelDetailInfo detail;
        m_modelInfo->GetModelDetailInfo(row.m_macAddr, detail);
        // Gate result 0 admits the agent outright, 1 leaves it to whether the model supports the
        // update, and other results refuse it. With result 1 and an unsupported model number the
        // agent is left out.
        switch (CheckFwUpdateGate(detail.GetFirmwareRevision(), row.m_macAddr)) {
        case 0:
            return true;
        case 1:
            return models->IsFwUpdateSupported(m_modelInfo->GetModelNo(row.m_macAddr));
        default:
            return false;
        }
    }
    if (kind == eAgentConfig)
        return IsMatchSearchText(row, kind) && models->IsConfigTransferSupported(m_modelInfo->GetModelNo(row.m_macAddr));
    // The agent list does not come through here; RefillSlavesTable filters it by search text
    // alone.
    return false;
}

bool TZNmonitor::IsSlavesTableShown(int kind) const
{
    // Shown in the window's own terms: its view, its tab. A window that is
    // minimised or not yet on screen still counts, so that it opens on the
    // current rows.
    const QWidget *widget = SlavesTable(kind);
    if (!widget)
        return false;
    // isHidden() tells only whether this widget itself was hidden, not whether a parent was, hence
    // the climb through the parents up to the window.
    for (; widget && widget != this; widget = widget->parentWidget()) {
        if (widget->isHidden())
            return false;
        // A tab widget keeps its pages in a stacked widget, so this one test covers both the
        // stacked views and the tabs.
        const auto *stack = qobject_cast<const QStackedWidget *>(widget->parentWidget());
        if (stack && stack->currentWidget() != widget)
            return false;
    }
    return true;
}

void TZNmonitor::FillShownSlavesTables()
{
    // Makes up for the refills that RefillSlavesTable put off. It belongs after a change of view
    // or tab; a table that is not stale is left alone, and one still out of sight keeps its flag.
    for (int kind : {eAgentList, eAgentFwUp, eAgentConfig}) {
        if (m_slavesTableStale[kind] && IsSlavesTableShown(kind))
            RefillSlavesTable(kind);
    }
}

void TZNmonitor::RefillSlavesTable(int kind)
{
    // Works in steps that depend on one another: collect the wanted rows, drop rows of agents that
    // left, add and redraw the rest, restore list order, let the header's sort run, then fix the
    // current cell and the count. Row numbers hold only while sorting is off, and when nothing
    // changed the table is not sorted or redrawn.
    QTableWidget *table = SlavesTable(kind);
    if (!table)
        return;
    // A table that is not on screen is filled when it is shown: a network
    // refresh of hundreds of agents would otherwise draw rows nobody sees.
    if (!IsSlavesTableShown(kind)) {
        m_slavesTableStale[kind] = true;
        return;
    }
    m_slavesTableStale[kind] = false;

    QList<SlavesInfo> list;
    GetSlavesInfo(__func__, __LINE__, &list);
    // No current-cell change is recorded while the table fills.
    QSignalBlocker blocker(table);

    // Indexed by kind, so the order of the three sheets must follow the values of eAgentList,
    // eAgentFwUp and eAgentConfig.
    const QString savedSheets[3] = {m_slavesTableStyleSheet, m_slavesFwUpTableStyleSheet, m_slavesConfigTableStyleSheet};
    QLabel *searchLabel = kind == eAgentList ? ui.labelSearchDisp_1
                          : kind == eAgentFwUp ? ui.labelSearchDisp_2
                                               : ui.labelSearchDisp_3;
    // A new style sheet restyles every cell widget of the table: it is set
    // only when it changes.
    const QString sheet = m_searchText.isEmpty() ? savedSheets[kind] : QString::fromLatin1(kSearchStyleSheet);
    if (table->styleSheet() != sheet)
        table->setStyleSheet(sheet);
    searchLabel->setText(m_searchText.isEmpty() ? QString() : tr("検索結果を表示中"));
    if (kind == eAgentList) {
        // Column visibility takes effect here, at a refill. Changing m_agentColumnTable alone does
        // not alter the table on screen.
        for (const StAgentColumn &column : m_agentColumnTable)
            table->setColumnHidden(column.column, !column.visible);
    }

    // The rows to show, in list order, each with what it is drawn from.
    struct StWantedRow
    {
        SlavesInfo info;
        StModelLabelInfo label;
        bool hasColour = false;
        QColor colour;
        QString drawnFrom;
    };
    QVector<StWantedRow> wanted;
    wanted.reserve(list.size());
    // Maps a MAC to its index in wanted. It serves to skip duplicates, so the first admitted entry
    // of a MAC wins, and to test below whether an existing row is still wanted.
    QHash<QByteArray, int> wantedAt;
    // Asked once for the whole refill. It is part of drawnFrom, so a change of the launcher's
    // state redraws the rows and with them the settings buttons.
    const bool launcher = IsLauncherAvailable(eLaunchSlaveSetting);
    for (const SlavesInfo &info : qAsConst(list)) {
        if (wantedAt.contains(info.m_macAddr))
            continue;
        const bool admitted = kind == eAgentList ? IsMatchSearchText(info, kind) : IsAdmittedTarget(info, kind);
        if (!admitted)
            continue;
        StWantedRow want;
        want.info = info;
        m_modelInfo->GetModelLabelInfo(info.m_macAddr, want.label);
        want.colour = kRowColour;
        want.hasColour =
            GetCompareResultColor(info.m_macAddr, want.label.GetSnapShotEnable(), info.m_compareStatus, want.colour);
        // The colour went into the call by reference, so it is set back whenever no highlight
        // applies; the plain row colour is then certain for the cell widgets.
        if (!want.hasColour)
            want.colour = kRowColour;
        // The stored mark is part of what a target row is drawn from, so a mark changed elsewhere
        // reaches the check box. The agent list has no boxes and uses 0.
        const int checked = kind == eAgentFwUp ? info.m_fwupCheck : kind == eAgentConfig ? info.m_configCheck : 0;
        // Whatever FillSlavesRow shows or decides by must be in this text, or a kept row goes on
        // showing the old value. The separator keeps neighbouring fields apart: "ab" with "c" and
        // "a" with "bc" would otherwise join to the same text.
        want.drawnFrom = QStringList{info.m_route, info.m_deviceName, info.m_label, info.m_serialNum,
                                     info.m_modelName, info.m_macText, info.m_ipAddr, info.m_fwRevision,
                                     info.m_configApplyTime, info.m_configFile, info.m_comment,
                                     QString::number(info.m_compareStatus), QString::number(checked),
                                     QString::number(want.hasColour), want.colour.name(),
                                     QString::number(m_modelInfo->GetModelNo(info.m_macAddr)),
                                     GetDeviceIconPath(info.m_macAddr), QString::number(launcher)}
                             .join(QChar(0x1f));
        // The size before the append is the index the new entry is about to get.
        wantedAt.insert(info.m_macAddr, wanted.size());
        wanted.append(want);
    }

    // Rows are kept per agent: an agent's row is drawn again only when what
    // it shows changed, with its items and cell widgets kept; the rows of
    // agents that left go. Sorting stays off while anything changes (an
    // item set into a sorted table moves at once).
    bool changed = false;
    auto change = [&] {
        // Sorting is switched off at the first change only, and a refill that changes nothing
        // never touches it, which spares the sort that switching it on again starts.
        if (!changed)
            table->setSortingEnabled(false);
        changed = true;
    };
    QSet<QByteArray> kept;
    // Runs from the bottom up because removing a row shifts those below it, which have been dealt
    // with by then.
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        const CAgentRowItem *item = RowItem(table, row);
        // Removed are rows without an agent item, rows of agents no longer wanted, and a second
        // row of an agent already kept.
        if (item && wantedAt.contains(item->mac) && !kept.contains(item->mac)) {
            kept.insert(item->mac);
            continue;
        }
        change();
        table->removeRow(row);
    }
    QHash<QByteArray, int> rowOf;
    // Built after the removals, since they shift row numbers. RowItem cannot be null here: the
    // loop above removed the rows that lack the item.
    for (int row = 0; row < table->rowCount(); ++row)
        rowOf.insert(RowItem(table, row)->mac, row);

    bool inOrder = true;
    m_slavesDisplayedMacs[kind].clear();
    for (int position = 0; position < wanted.size(); ++position) {
        const StWantedRow &want = wanted.at(position);
        const QByteArray &mac = want.info.m_macAddr;
        // Records the agents of this table in list order; SetAllChkState_Slaves limits itself to
        // them.
        m_slavesDisplayedMacs[kind].append(mac);
        int row = rowOf.value(mac, -1);
        if (row < 0) {
            change();
            // New rows go to the end, so the row numbers held in rowOf stay valid. Their place in
            // the list is settled by the position sort further down.
            row = table->rowCount();
            table->insertRow(row);
            table->setRowHeight(row, kRowHeight);
            // The agent item must exist before the RowItem call below, which is used without a
            // null test.
            CellItem<CAgentRowItem>(table, row, 0)->mac = mac;
        }
        CAgentRowItem *item = RowItem(table, row);
        // The text is recorded only after the row was drawn from it, so the two stay in step.
        if (item->drawnFrom != want.drawnFrom) {
            change();
            FillSlavesRow(kind, row, want.info, want.label, want.hasColour, want.colour);
            item->drawnFrom = want.drawnFrom;
        }
        // A moved agent counts as a change even when its contents are the same. If B leaves the
        // list A, B, C, then C goes from position 2 to 1.
        if (item->position != position)
            change();
        item->position = position;
        // One mismatch is enough to need the position sort. With A and C in the table and B
        // arriving between them, B is appended as row 2 but has position 1.
        inOrder = inOrder && row == position;
    }
    if (changed && !inOrder) {
        // Kept rows into the list's order; the header's sort follows.
        g_sortByListPosition = true;
        // Sorts through the model and not through sortItems(), which would also move the header's
        // sort indicator to column 0 and lose the column the user chose.
        table->model()->sort(0, Qt::AscendingOrder);
        g_sortByListPosition = false;
    }
    // Switching sorting on sorts at once by the header's current column and order. Restoring the
    // list order first gives rows with equal keys a steady order to start from.
    if (changed)
        table->setSortingEnabled(true);

    const int rows = table->rowCount();
    StTableCell &cell = m_slavesCurrentCell[kind];
    // The remembered cell is a row number, not an agent. Row 9 in a table now down to 4 rows
    // becomes row 3; an empty table gives row 0. The reference writes the clamped value back, so
    // it stays clamped when the table grows again.
    if (cell.column >= table->columnCount())
        cell.column = table->columnCount() - 1;
    if (rows == 0)
        cell.row = 0;
    else if (cell.row >= rows)
        cell.row = rows - 1;
    // The table's signals are still blocked, so this does not come back through the
    // currentCellChanged slots.
    if (table->currentRow() != cell.row || table->currentColumn() != cell.column)
        table->setCurrentCell(cell.row, cell.column);
    blocker.unblock();
    // For the two target tables this does more than set a text: it also stores the state of the
    // check boxes in the agent list. It therefore comes last, when the boxes match their rows.
    UpdateSlavesCountText(kind);
}

void TZNmonitor::FillSlavesRow(int kind, int row, const SlavesInfo &info, const StModelLabelInfo &,
                               bool hasColour, const QColor &colour)
{
    // Expects sorting to be off and the row to hold its CAgentRowItem already. It changes contents
    // only; the caller keeps the agent, the position and the drawnFrom record.
    QTableWidget *table = SlavesTable(kind);
    const QByteArray &mac = info.m_macAddr;
    // The cell's item is kept when it has the right kind; each setter below
    // reports a change to the view only when the value differs.
    auto style = [&](QTableWidgetItem *item, int column, Qt::Alignment alignment) {
        // Editing inside the cell is ruled out; label and comment are changed through the dialog
        // that a double click opens.
        const Qt::ItemFlags flags = item->flags() & ~Qt::ItemIsEditable;
        if (item->flags() != flags)
            item->setFlags(flags);
        // An empty alignment means "leave as it is" and is passed for the cells whose text setting
        // is left to the default.
        if (alignment)
            item->setTextAlignment(alignment);
        // A kept item may still carry the background of an earlier comparison, so the case without
        // a highlight has to remove it and not just skip it.
        if (hasColour)
            item->setBackground(colour);
        else if (item->data(Qt::BackgroundRole).isValid())
            item->setData(Qt::BackgroundRole, QVariant());
        item->setData(kColumnRole, column);
        return item;
    };
    auto put = [&](int column, const QString &text, Qt::Alignment alignment) {
        QTableWidgetItem *item = style(CellItem<QTableWidgetItem>(table, row, column), column, alignment);
        item->setText(text);
        return item;
    };
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    // 0: the settings button or the check box; the item never moves in a sort.
    style(CellItem<CAgentRowItem>(table, row, 0), 0, centre);
    const int modelNo = m_modelInfo->GetModelNo(mac);
    const QString hex = ConvertMacAddressToHexString(mac);
    if (kind == eAgentList) {
        // The model must have the flag, and a highlighted row keeps its button only for the states
        // PORT_UNMATCH and UNKNOW. For other highlighted states the cell is emptied.
        const bool button = CAddDeviceInfoManager::GetInstance()->GetModelFlag56(modelNo)
                            && (!hasColour || info.m_compareStatus == PORT_UNMATCH
                                || info.m_compareStatus == UNKNOW);
        // Colour and launcher state are fixed when the button is made, so a change in either asks
        // for a new one. The MAC is left out, which lets an otherwise equal button be kept and
        // only renamed.
        const QString look = QStringLiteral("button|%1|%2").arg(colour.name()).arg(IsLauncherAvailable(eLaunchSlaveSetting));
        if (!button) {
            DropCell(table, row, 0);
        } else if (QWidget *cell = ReusableCell(table, row, 0, look)) {
            SetNameOf(cell->findChild<QPushButton *>(QStringLiteral("SlavesSettingBtn")), hex);
        } else {
            PlaceCell(table, row, 0, CreateSlavesSettingBtn(mac, colour), look);
        }
    } else {
        // The row's own copy holds the stored mark.
        const int checked = kind == eAgentFwUp ? info.m_fwupCheck : info.m_configCheck;
        const QString look = QStringLiteral("check|") + colour.name();
        QWidget *cell = ReusableCell(table, row, 0, look);
        QCheckBox *box = cell ? cell->findChild<QCheckBox *>(QStringLiteral("SlavesCheckbox")) : nullptr;
        if (box) {
            SetNameOf(box, hex);
            // setChecked() does not emit clicked(), so matching the box to the stored mark does
            // not start a recount in the middle of a refill.
            if (box->isChecked() != (checked != 0))
                box->setChecked(checked != 0);
        } else {
            PlaceCell(table, row, 0, CreateSlavesCheckbox(mac, kind, colour, checked), look);
        }
    }
    put(1, info.m_route, centre);

    // 2: the kind icon, sorted by its file name.
    const QString iconPath = GetDeviceIconPath(mac);
    // The look names everything the icon cell depends on, and the label carries no MAC, so a
    // reused icon needs no further update.
    const QString iconLook = QStringLiteral("icon|") + colour.name() + QLatin1Char('|') + iconPath;
    if (!ReusableCell(table, row, 2, iconLook)) {
        auto pixmap = m_slavesIconCache.constFind(iconPath);
        // Each icon path is loaded once and shared by the rows that show it. A path that fails to
        // load is cached too, as an empty pixmap, and is not tried again while the entry stays.
        if (pixmap == m_slavesIconCache.constEnd())
            pixmap = m_slavesIconCache.insert(iconPath, QPixmap(ResolveIconPath(iconPath)));
        auto *iconLabel = new QLabel();
        iconLabel->setPixmap(*pixmap);
        iconLabel->setAlignment(Qt::AlignCenter);
        iconLabel->setStyleSheet(ColourSheet(colour));
        PlaceCell(table, row, 2, iconLabel, iconLook);
    }
    // The item lies behind the icon widget and shows no text; it is there to carry the sort key,
    // the MAC and the row's background.
    QTableWidgetItem *iconItem = style(CellItem<QDataSortTableWidgetItem>(table, row, 2), 2, Qt::Alignment());
    iconItem->setData(kMacRole, mac);
    iconItem->setData(kSortRole, QFileInfo(iconPath).fileName());

    if (kind != eAgentList) {
        // The label takes the place of the device name when there is one. IsMatchSearchText picks
        // the name by the same rule for the target tables, so a search matches what is on screen.
        put(3, info.m_label.isEmpty() ? info.m_deviceName : info.m_label, left)->setData(kMacRole, mac);
        put(4, info.m_modelName, left);
        if (kind == eAgentFwUp) {
            put(5, info.m_fwRevision, left);
        } else {
            put(5, info.m_configApplyTime, left);
            put(6, info.m_configFile, left);
        }
        // The target tables end here; columns 3 to 12 below belong to the agent list alone.
        return;
    }

    put(3, info.m_deviceName, left);
    QTableWidgetItem *labelItem = put(4, info.m_label, Qt::Alignment());
    labelItem->setData(kMacRole, mac);
    labelItem->setData(kEditableRole, 0);
    put(5, info.m_serialNum, centre);
    put(6, info.m_modelName, left);
    put(7, info.m_macText, centre);

    // 8: the web-access cell, sorted by address value.
    const bool hasIp = !info.m_ipAddr.isEmpty() && info.m_ipAddr != QLatin1String("0.0.0.0");
    // The address itself is not part of the look, only whether there is one. An agent that changes
    // its address keeps its cell and gets a new text; one that gains or loses its address gets a
    // new cell.
    const QString browseLook = QStringLiteral("browse|%1|%2|%3").arg(hasColour).arg(colour.name()).arg(hasIp);
    QWidget *browse = ReusableCell(table, row, 8, browseLook);
    auto *ipLabel = browse ? browse->findChild<QLabel *>() : nullptr;
    auto *menu = browse ? browse->findChild<QMenu *>() : nullptr;
    auto *button = browse ? browse->findChild<QToolButton *>() : nullptr;
    // A kept cell with an address is updated through its label, menu and button, so it is made
    // again if one of them cannot be found. A kept cell without an address needs no update.
    if (!browse || (hasIp && !(ipLabel && menu && button))) {
        browse = AddBrowseToolButton(mac, info.m_ipAddr, hasColour, colour);
        if (!hasColour)
            browse->setStyleSheet(QStringLiteral("background-color: rgb(48, 48, 48); color: white"));
        PlaceCell(table, row, 8, browse, browseLook);
    } else if (hasIp) {
        if (ipLabel->text() != info.m_ipAddr)
            ipLabel->setText(info.m_ipAddr);
        // The actions and the accessible names carry the agent's MAC, so they are all set again
        // when a cell is reused.
        for (QAction *action : menu->actions())
            action->setData(hex);
        SetNameOf(menu, hex);
        SetNameOf(button, hex);
    }
    // The key is the address as text, set even when it is empty or 0.0.0.0.
    style(CellItem<QIPAddressSortTableWidgetItem>(table, row, 8), 8, Qt::Alignment())->setData(kSortRole, info.m_ipAddr);

    // These three model numbers show "-" in the table whatever revision is stored. The stored
    // value is not changed, so the search and the CSV export go on using it.
    const bool noRevision = modelNo == 0 || modelNo == 66 || modelNo == 67;
    put(9, noRevision ? QStringLiteral("-") : info.m_fwRevision, left);
    put(10, info.m_configApplyTime, left);
    put(11, info.m_configFile, left);
    QTableWidgetItem *commentItem = put(12, info.m_comment, Qt::Alignment());
    commentItem->setData(kMacRole, mac);
    commentItem->setData(kEditableRole, 0);
}

QWidget *TZNmonitor::CreateSlavesSettingBtn(const QByteArray &mac, const QColor &colour)
{
    auto *button = new QPushButton(tr("設定"));
    button->setObjectName(QStringLiteral("SlavesSettingBtn"));
    button->setFont(QFont(QStringLiteral("Meiryo UI")));
    button->setPalette(ui.tableWidget_Slaves->palette());
    // FillSlavesRow renames the button through SetNameOf when it reuses the cell, so this name
    // follows the row's agent.
    button->setAccessibleName(ConvertMacAddressToHexString(mac));
    button->setStyleSheet(QLatin1String(kSettingButtonStyleSheet));
    // The button is made either way. When the launcher becomes available, the changed look in
    // FillSlavesRow leads to a new, enabled button.
    if (!IsLauncherAvailable(eLaunchSlaveSetting)) {
        button->setEnabled(false);
        button->setToolTip(tr("この機能はまだ使用できません。"));
    }
    connect(button, &QPushButton::clicked, this, &TZNmonitor::on_pushButtonBaseSetting_Slaves_clicked);
    return CentredContainer(button, colour);
}

QWidget *TZNmonitor::CreateSlavesCheckbox(const QByteArray &mac, int kind, const QColor &colour, int checked)
{
    auto *box = new QCheckBox();
    box->setObjectName(QStringLiteral("SlavesCheckbox"));
    box->setEnabled(true);
    box->setPalette(SlavesTable(kind)->palette());
    box->setAccessibleName(ConvertMacAddressToHexString(mac));
    // A negative value means the caller does not know the mark, and it is looked up. FillSlavesRow
    // passes the known one, since each lookup copies and searches the whole agent list.
    box->setChecked((checked < 0 ? GetChkState_Slaves(mac, kind) : checked) != 0);
    // clicked() and not toggled(): only the user's own click starts a recount. Code that sets many
    // boxes calls the count method once afterwards.
    if (kind == eAgentFwUp)
        connect(box, &QCheckBox::clicked, this, &TZNmonitor::on_checkboxSlavesExec_btnClicked);
    else
        connect(box, &QCheckBox::clicked, this, &TZNmonitor::on_checkboxSlavesConfigExec_btnClicked);
    return CentredContainer(box, colour);
}

// ---- Current cells, tab change ----------------------------------------------------------

void TZNmonitor::on_tableWidget_Slaves_currentCellChanged(int row, int column, int, int)
{
    // -1 means the table has no current cell, for instance after its rows were removed. The last
    // real cell is kept then, so that a later refill can return to it.
    if (row != -1)
        m_slavesCurrentCell[eAgentList].row = row;
    if (column != -1)
        m_slavesCurrentCell[eAgentList].column = column;
}

void TZNmonitor::on_tableWidget_Slaves_FwUp_currentCellChanged(int row, int column, int, int)
{
    if (row != -1)
        m_slavesCurrentCell[eAgentFwUp].row = row;
    if (column != -1)
        m_slavesCurrentCell[eAgentFwUp].column = column;
}

void TZNmonitor::on_tableWidget_Slaves_Config_currentCellChanged(int row, int column, int, int)
{
    if (row != -1)
        m_slavesCurrentCell[eAgentConfig].row = row;
    if (column != -1)
        m_slavesCurrentCell[eAgentConfig].column = column;
}

void TZNmonitor::on_tabWidget_Slaves_currentChanged(int index)
{
    for (QLineEdit *box : {ui.lineEdit_Search, ui.lineEdit_Search_FwUp, ui.lineEdit_Search_Config}) {
        // The boxes are cleared with their signals blocked so that nothing reacts to the three
        // separate changes; the one redisplay below covers them.
        QSignalBlocker blocker(box);
        box->clear();
    }
    // Takes the now empty search text and refills before the marks are reset. The table then holds
    // the targets a search had filtered out as well, so their marks are cleared too.
    RedisplaySearch(index);
    if (index == 0) {
        DispList_Slaves();
    } else {
        const int kind = index == 1 ? eAgentFwUp : eAgentConfig;
        QTableWidget *table = SlavesTable(kind);
        // The order matters: uncheck the boxes, store that state, then refill. A refill before the
        // store would draw the boxes from the old marks again. The result is that a target tab
        // opens with no agent selected.
        UncheckAllCheckbox_Slaves(kind, table);
        SetChkState_Slaves(kind, table);
        RefillSlavesTable(kind);
    }
}

// ---- Search -----------------------------------------------------------------------------

bool TZNmonitor::IsMatchSearchText(const SlavesInfo &row, int kind) const
{
    if (m_searchText.isEmpty())
        return true;
    // An agent matches when one of the collected fields contains the text, with case respected.
    // The fields depend on the table, so that a match can be found in a column the user sees; the
    // kind column is an icon and takes no part.
    QStringList fields;
    const QString nameOrLabel = row.m_label.isEmpty() ? row.m_deviceName : row.m_label;
    switch (kind) {
    case eAgentList: {
        fields << row.m_route << row.m_deviceName;
        const QString optional[] = {row.m_label,      row.m_serialNum,       row.m_modelName,
                                    row.m_macText,    row.m_ipAddr,          row.m_fwRevision,
                                    row.m_configApplyTime, row.m_configFile, row.m_comment};
        // The array starts at column 4, so column 8 reads optional[4], the IP address. A hidden
        // column is not searched. This needs m_agentColumnTable to be indexed by column number.
        for (int column = 4; column <= 12; ++column) {
            if (m_agentColumnTable[column].visible)
                fields << optional[column - 4];
        }
        break;
    }
    case eAgentFwUp:
        fields << row.m_route << nameOrLabel << row.m_modelName << row.m_fwRevision;
        break;
    case eAgentConfig:
        fields << row.m_route << nameOrLabel << row.m_modelName << row.m_configApplyTime << row.m_configFile;
        break;
    default:
        return true;
    }
    for (const QString &field : qAsConst(fields)) {
        // The search text is not trimmed or split; a blank in it has to occur in the field as
        // well.
        if (field.contains(m_searchText, Qt::CaseSensitive))
            return true;
    }
    return false;
}

void TZNmonitor::RedisplaySearch(int tabIndex)
{
    // The three tables share one m_searchText, and each tab has its own input box. Changing tabs
    // therefore has to load the text of the box that belongs to the new tab.
    switch (tabIndex) {
    case 0:
        m_searchText = ui.lineEdit_Search->text();
        DispList_Slaves();
        break;
    case 1:
        m_searchText = ui.lineEdit_Search_FwUp->text();
        DispList_Slaves_FwUp();
        break;
    case 2:
        m_searchText = ui.lineEdit_Search_Config->text();
        DispList_Slaves_Config();
        break;
    default:
        break;
    }
}

void TZNmonitor::RedisplayList_Slaves(bool refreshTime)
{
    // Only some redisplays count as fetching the list anew for the user; the others leave the
    // shown time as it was.
    if (refreshTime)
        ui.labelGetDateTime_Slaves->setText(NowText());
    DispList_Slaves();
}

void TZNmonitor::on_pushButton_Search()
{
    // The typed text takes effect only here. Until then refills go on filtering by the text of the
    // last search.
    m_searchText = ui.lineEdit_Search->text();
    DispList_Slaves();
    ui.labelGetDateTime_Slaves->setText(NowText());
}

void TZNmonitor::on_pushButton_Search_FwUp()
{
    m_searchText = ui.lineEdit_Search_FwUp->text();
    DispList_Slaves_FwUp();
}

void TZNmonitor::on_pushButton_Search_Config()
{
    m_searchText = ui.lineEdit_Search_Config->text();
    DispList_Slaves_Config();
}

void TZNmonitor::on_pushButton_Search_Del()
{
    // Runs whenever editing in the box ends, by the Enter key or by leaving it. It acts only if
    // the box is empty while a search is still in force; typed text waits for the search button.
    if (!ui.lineEdit_Search->text().isEmpty() || m_searchText.isEmpty())
        return;
    m_searchText.clear();
    RedisplayList_Slaves(true);
}

void TZNmonitor::on_pushButton_Search_Del_FwUp()
{
    // The same rule as for the agent list, without the time label, which only the list has.
    if (!ui.lineEdit_Search_FwUp->text().isEmpty() || m_searchText.isEmpty())
        return;
    m_searchText.clear();
    DispList_Slaves_FwUp();
}

void TZNmonitor::on_pushButton_Search_Del_Config()
{
    if (!ui.lineEdit_Search_Config->text().isEmpty() || m_searchText.isEmpty())
        return;
    m_searchText.clear();
    DispList_Slaves_Config();
}

// ---- Check marks and counts ---------------------------------------------------------------

unsigned char TZNmonitor::GetChkState_Slaves(const QByteArray &mac, int kind) const
{
    // An unknown kind or an agent that is not in the list counts as unchecked.
    if (kind != eAgentFwUp && kind != eAgentConfig)
        return 0;
    QList<SlavesInfo> list;
    GetSlavesInfo(__func__, __LINE__, &list);
    for (const SlavesInfo &row : qAsConst(list)) {
        if (row.m_macAddr == mac)
            return kind == eAgentFwUp ? row.m_fwupCheck : row.m_configCheck;
    }
    return 0;
}

void TZNmonitor::SetChkState_Slaves(int kind, QTableWidget *table)
{
    if ((kind != eAgentFwUp && kind != eAgentConfig) || !table)
        return;
    QList<SlavesInfo> list;
    // Stops here on failure, because the end of this method stores the whole list back and would
    // otherwise replace the agents with whatever the failed call left.
    if (GetSlavesInfo(__func__, __LINE__, &list) != 0)
        return;
    for (int row = 0; row < table->rowCount(); ++row) {
        QCheckBox *box = RowCheckBox(table, row);
        if (!box)
            continue;
        // The MAC comes from the box and not from the row number, so the result is right however
        // the user has sorted the table.
        const QByteArray mac = ConvertStringToMacAddress(box->accessibleName());
        const unsigned char state = box->isChecked() ? 1 : 0;
        for (SlavesInfo &agent : list) {
            // Entries whose route is "-" keep their mark. Agents without a row, such as those
            // filtered out by a search, are not reached at all and keep theirs too.
            if (agent.m_macAddr != mac || agent.m_route == QLatin1String("-"))
                continue;
            if (kind == eAgentFwUp)
                agent.m_fwupCheck = state;
            else
                agent.m_configCheck = state;
        }
    }
    // The whole list goes back, including the agents that were not changed.
    SetSlavesInfo(__func__, __LINE__, &list);
}

void TZNmonitor::SetAllChkState_Slaves(bool checked, int kind, QTableWidget *table)
{
    if ((kind != eAgentFwUp && kind != eAgentConfig) || !table)
        return;
    QList<SlavesInfo> list;
    GetSlavesInfo(__func__, __LINE__, &list);
    QSet<QByteArray> known;
    for (const SlavesInfo &agent : qAsConst(list))
        known.insert(agent.m_macAddr);
    // A box is changed only if its agent is among those of the last refill and still in the agent
    // list. Only the boxes change here; the callers store the marks by calling the count method
    // next.
    const QList<QByteArray> &shown = m_slavesDisplayedMacs[kind];
    for (int row = 0; row < table->rowCount(); ++row) {
        QCheckBox *box = RowCheckBox(table, row);
        if (!box)
            continue;
        const QByteArray mac = ConvertStringToMacAddress(box->accessibleName());
        if (shown.contains(mac) && known.contains(mac))
            box->setChecked(checked);
    }
}

int TZNmonitor::Get_CheckedNum_Slaves(int kind) const
{
    return GetCheckedSlaves(kind).size();
}

QList<QByteArray> TZNmonitor::GetCheckedSlaves(int kind) const
{
    QList<QByteArray> macs;
    if (kind != eAgentFwUp && kind != eAgentConfig)
        return macs;
    QList<SlavesInfo> list;
    GetSlavesInfo(__func__, __LINE__, &list);
    for (const SlavesInfo &agent : qAsConst(list)) {
        // Reads the stored marks and not the boxes, so agents hidden by a search are included.
        // Recent clicks count only once SetChkState_Slaves has run. The result is in list order,
        // not in the table's sort order.
        if ((kind == eAgentFwUp ? agent.m_fwupCheck : agent.m_configCheck) == 1)
            macs.append(agent.m_macAddr);
    }
    return macs;
}

void TZNmonitor::UncheckAllCheckbox_Slaves(int, QTableWidget *table)
{
    if (!table)
        return;
    // Changes the boxes alone. Without a SetChkState_Slaves call afterwards the next redraw of a
    // row would bring its old mark back.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QCheckBox *box = RowCheckBox(table, row))
            box->setChecked(false);
    }
}

void TZNmonitor::on_checkboxSlavesExec_btnClicked()
{
    // The recount also stores the clicked box's state, so this one call is all a click needs.
    createFwupTargetCountText();
}

void TZNmonitor::on_checkboxSlavesConfigExec_btnClicked()
{
    createConfigExecTargetCountText();
}

void TZNmonitor::on_pushButton_AllChk_clicked()
{
    // With a search in force this reaches only the agents it shows; marks of the others stay.
    SetAllChkState_Slaves(true, eAgentFwUp, ui.tableWidget_Slaves_FwUp);
    createFwupTargetCountText();
}

void TZNmonitor::on_pushButton_AllRelease_clicked()
{
    SetAllChkState_Slaves(false, eAgentFwUp, ui.tableWidget_Slaves_FwUp);
    createFwupTargetCountText();
}

void TZNmonitor::on_pushButton_AllChk_Config_clicked()
{
    SetAllChkState_Slaves(true, eAgentConfig, ui.tableWidget_Slaves_Config);
    createConfigExecTargetCountText();
}

void TZNmonitor::on_pushButton_AllRelease_Config_clicked()
{
    SetAllChkState_Slaves(false, eAgentConfig, ui.tableWidget_Slaves_Config);
    createConfigExecTargetCountText();
}

void TZNmonitor::UpdateSlavesCountText(int kind)
{
    switch (kind) {
    case eAgentList:
        createListTargetCountText();
        break;
    case eAgentFwUp:
        createFwupTargetCountText();
        break;
    default:
        createConfigExecTargetCountText();
        break;
    }
}

void TZNmonitor::createListTargetCountText()
{
    // Counts the rows in the table, so during a search it is the number of matches.
    ui.labelDispSlaveNum_List->setText(tr("表示件数:%1件").arg(ui.tableWidget_Slaves->rowCount()));
}

void TZNmonitor::createFwupTargetCountText()
{
    // Stores the boxes first, because the count below reads the stored marks. The other way round
    // the text would lag one click behind.
    SetChkState_Slaves(eAgentFwUp, ui.tableWidget_Slaves_FwUp);
    QString text = tr("表示件数:%1件").arg(ui.tableWidget_Slaves_FwUp->rowCount());
    // Covers marked agents that a search hides, while the row count covers only those shown. A
    // search leaving 2 rows can thus show 2 displayed and 5 selected.
    const int checked = Get_CheckedNum_Slaves(eAgentFwUp);
    if (checked != 0)
        text += tr(" %1台を選択中").arg(checked);
    ui.labelDispSlaveNum->setText(text);
}

void TZNmonitor::createConfigExecTargetCountText()
{
    // Same order as for the firmware targets: store the boxes, then count the stored marks.
    SetChkState_Slaves(eAgentConfig, ui.tableWidget_Slaves_Config);
    QString text = tr("表示件数:%1件").arg(ui.tableWidget_Slaves_Config->rowCount());
    const int checked = Get_CheckedNum_Slaves(eAgentConfig);
    if (checked != 0)
        text += tr(" %1台を選択中").arg(checked);
    ui.labelDispSlaveNum_Config->setText(text);
}

// ---- Label and comment edit -----------------------------------------------------------------

void TZNmonitor::on_tableWidget_Slaves_cellDoubleClicked(int row, int column)
{
    QTableWidget *table = ui.tableWidget_Slaves;
    QTableWidgetItem *item = table->item(row, column);
    if (!item)
        return;
    const int itemColumn = item->data(kColumnRole).toInt();
    // The MAC is copied out of the item, since the refills below may delete or redraw that item
    // while the edit is still going on.
    const QByteArray mac = item->data(kMacRole).toByteArray();
    // Only label and comment can be edited. An item without a MAC has no agent to write to and is
    // passed over.
    if ((itemColumn != 4 && itemColumn != 12) || mac.isEmpty())
        return;
    const bool isLabel = itemColumn == 4;

    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(mac, detail);
    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(mac, label);
    const QString labelText = m_modelInfo->GetModelLabel(mac);
    // The title names the agent by its label, or by its serial number without one, or by its MAC
    // in capitals when both are empty.
    QString identification = labelText;
    if (identification.isEmpty())
        identification = detail.GetSerialNo();
    if (identification.isEmpty())
        identification = ConvertMacAddressToHexString(mac).toUpper();
    identification = QStringLiteral("(%1)").arg(identification);
    // The byte arrays are kept in variables because only their raw pointers are passed on; the
    // data has to live until the title is built.
    const QByteArray modelUtf8 = label.GetModelName().toUtf8();
    const QByteArray idUtf8 = identification.toUtf8();
    const QString title = GetResourceMsg(QTznVariant(eLabelCommentChangeDialog, isLabel ? 0 : 1),
                                         modelUtf8.constData(), idUtf8.constData());

    StTableWidgetItemChangeInfo info;
    info.editType = EDIT_TYPE_TEXT;
    if (isLabel) {
        info.text = labelText;
    } else {
        StModelCommentInfo comment;
        // Without a snapshot the comment object stays as constructed, and the dialog starts from
        // that.
        if (m_snapshot)
            m_snapshot->GetModelCommentInfo(mac, comment);
        info.text = comment.GetComment();
    }
    auto *dialog = new CTableWidgetItemChangeDialog(info, title, this);

    const QString savedStyle = table->styleSheet();
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setStyleSheet(QLatin1String(kEditStyleSheet));
    DispList_Slaves();
    QVariant value;
    const bool accepted = dialog->ExecAndGetValue(value);
    // On cancel nothing is written, but the clean-up and refill below still run.
    if (accepted) {
        if (isLabel)
            UpdateLabel(mac, value.toString());
        else
            UpdateComment(mac, value.toString());
    }
    delete dialog;
    table->setStyleSheet(savedStyle);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // The agent list is brought up to date before the table is drawn from it; the other way round
    // the new label or comment would not show yet.
    UpdateSlavesInfo();
    DispList_Slaves();
}

// ---- Column chooser ----------------------------------------------------------------------------

void TZNmonitor::SetListDisplaySetting(const bool *flags)
{
    // The array must hold kListDisplayFlagCount flags; a null pointer leaves the settings alone.
    // Only the visibility flags change here, and the table follows at its next refill.
    if (!flags)
        return;
    for (int i = 0; i < kListDisplayFlagCount; ++i)
        m_listDisplaySetting[i] = flags[i];
    UpdateListColumnVisible();
}

void TZNmonitor::UpdateListColumnVisible()
{
    for (StAgentColumn &column : m_agentColumnTable) {
        // A column whose index lies outside the flags cannot be switched by the user and keeps the
        // visibility it has.
        if (column.flagIndex >= 0 && column.flagIndex < kListDisplayFlagCount)
            column.visible = m_listDisplaySetting[column.flagIndex];
    }
}

void TZNmonitor::on_pushButton_DispSetting()
{
    auto *dialog = new DispSettingSlavesDialog(m_listDisplaySetting.data(), this);
    m_dispSettingDialog = dialog;
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const int result = dialog->exec();
    // The member points at the dialog only while it runs, and is cleared before the delete so that
    // it cannot be left dangling.
    m_dispSettingDialog = nullptr;
    delete dialog;
    if (result == QDialog::Accepted) {
        // Rebuilding the headers empties the table and puts back the standard widths; the refill
        // after it applies the column visibility.
        CreateHeaderList_Slaves();
        DispList_Slaves();
    }
}

// ---- CSV export --------------------------------------------------------------------------------

QStringList TZNmonitor::CreateSlavesCsvLines() const
{
    // The empty titles stand for columns 0 and 2, which hold widgets and are not exported. They
    // keep the array indexed by table column.
    static const char *const titles[kListColumns] = {
        "",
        QT_TR_NOOP("経路"),
        "",
        QT_TR_NOOP("機器名"),
        QT_TR_NOOP("機器ラベル"),
        QT_TR_NOOP("シリアル番号"),
        QT_TR_NOOP("機種名"),
        QT_TR_NOOP("MACアドレス"),
        QT_TR_NOOP("IPアドレス"),
        QT_TR_NOOP("ファームウェアリビジョン"),
        QT_TR_NOOP("前回のCONFIGインポート日時"),
        QT_TR_NOOP("インポートしたCONFIGファイル"),
        QT_TR_NOOP("コメント")};
    QList<SlavesInfo> list;
    GetSlavesInfo(__func__, __LINE__, &list);
    // The agents in the order the table shows them, after any sorting.
    QList<SlavesInfo> rows;
    const QTableWidget *table = ui.tableWidget_Slaves;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Column 7 holds the MAC text, which ties a table row to its agent however the table is
        // sorted. Reading the agent from the list and not from the cells gives the export the
        // stored values.
        const QTableWidgetItem *item = table->item(row, 7);
        if (!item)
            continue;
        for (const SlavesInfo &agent : qAsConst(list)) {
            if (agent.m_macText == item->text())
                rows.append(agent);
        }
    }
    auto written = [this](int column) {
        // Route and device name are always written; columns 4 to 12 only while they are visible in
        // the list. The header line goes through the same test, so titles and values stay aligned.
        return column == 1 || column == 3 || (column >= 4 && m_agentColumnTable[column].visible);
    };
    auto line = [&](const QString *texts) {
        QString text;
        for (int column = 1; column < kListColumns; ++column) {
            if (!written(column))
                continue;
            text += FormatSpreadsheetCsvField(texts[column]);
            text += column == 12 ? QStringLiteral("\n") : QStringLiteral(",");
        }
        // The loop ends the line only at column 12, so with a hidden comment column the line break
        // is added here.
        if (!written(12))
            text += QLatin1Char('\n');
        return text;
    };
    QStringList lines;
    for (const SlavesInfo &agent : qAsConst(rows)) {
        if (!IsMatchSearchText(agent, eAgentList))
            continue;
        // The title line is written together with the first agent. Without a matching agent the
        // result is an empty list, not a list with titles alone.
        if (lines.isEmpty()) {
            QString header[kListColumns];
            for (int column = 0; column < kListColumns; ++column)
                header[column] = titles[column][0] ? tr(titles[column]) : QString();
            lines << line(header);
        }
        const QString texts[kListColumns] = {QString(),         agent.m_route,          QString(),
                                             agent.m_deviceName, agent.m_label,          agent.m_serialNum,
                                             agent.m_modelName,  agent.m_macText,        agent.m_ipAddr,
                                             agent.m_fwRevision, agent.m_configApplyTime, agent.m_configFile,
                                             agent.m_comment};
        lines << line(texts);
    }
    return lines;
}

bool TZNmonitor::WriteSlavesCsvFile(const QString &path, const QStringList &lines, QString *error)
{
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an existing file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // No lines give an empty file, without even the byte order mark, and still count as success.
    if (!lines.isEmpty()) {
        // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding; without it
        // Japanese text may be read in the local code page.
        QByteArray data("\xEF\xBB\xBF");
        for (const QString &text : lines)
            data += text.toUtf8();
        // A short write counts as a failure as well. The error text is taken before the writing is
        // cancelled.
        if (file.write(data) != data.size()) {
            if (error)
                *error = file.errorString();
            file.cancelWriting();
            return false;
        }
    }
    // The file appears under its name only with commit(), so errors at this late point have to be
    // reported like the earlier ones.
    if (!file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void TZNmonitor::on_pushButton_ExportCsv()
{
    QMessageBox box(this);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(tr("CSVエクスポート"));
    box.setText(tr("表示されているKaldoエージェントの一覧をCSVファイルにエクスポートします。"));
    box.setStyleSheet(OneLineLabelSheet(box, 470));
    QPushButton *run = box.addButton(tr("実行"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(tr("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(run);
    // Escape or closing the box counts as cancel, so the test below lets only the run button
    // through.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() != run)
        return;
    // The lines are made before the file dialog opens, so the export holds the list as it was when
    // the user confirmed, even if the agents change while a file name is chosen.
    const QStringList lines = CreateSlavesCsvLines();

    // The time down to the second is part of the name, so exports made one after the other get
    // different proposals.
    const QString proposed = GetFolderPath(2) + QDir::separator() + QStringLiteral("agent_list_")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString filter = tr("CSV (*.csv);;All Files (*)");
    // A file dialog function set in m_fileDialog takes the place of the standard one and gets the
    // same title, proposal and filter.
    const QString path = m_fileDialog ? m_fileDialog(this, eSaveFileDialog, tr("CSVエクスポート"), proposed, filter)
                                      : QFileDialog::getSaveFileName(this, tr("CSVエクスポート"), proposed, filter);
    // An empty path means the user cancelled, which ends the export without a message.
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteSlavesCsvFile(path, lines, &error)) {
        OutputDebugLog(QStringLiteral("%1:L%2: %3 %4").arg(QLatin1String(__func__)).arg(__LINE__).arg(path, error));
        QMessageBox::information(this, tr("Unable to open file"), error, QMessageBox::Ok);
        return;
    }
    QMessageBox done(this);
    done.setIcon(QMessageBox::NoIcon);
    done.setWindowTitle(tr("CSVエクスポート"));
    done.setText(tr("Kaldoエージェント一覧のCSVファイルへのエクスポートが完了しました。"));
    done.setStyleSheet(OneLineLabelSheet(done, 400));
    QPushButton *ok = done.addButton(QMessageBox::Ok);
    ok->setText(tr("OK"));
    done.exec();
}

// ---- Wiring -------------------------------------------------------------------------------------

void TZNmonitor::ConnectAgentView()
{
    // The headers come first because they set the column counts that the refills depend on.
    CreateHeaderList_Slaves();
    CreateHeaderList_Slaves_FwUp();
    CreateHeaderList_Slaves_Config();
    connect(ui.pushButton_Search, &QPushButton::clicked, this, &TZNmonitor::on_pushButton_Search);
    connect(ui.pushButton_Search_FwUp, &QPushButton::clicked, this, &TZNmonitor::on_pushButton_Search_FwUp);
    connect(ui.pushButton_Search_Config, &QPushButton::clicked, this, &TZNmonitor::on_pushButton_Search_Config);
    // editingFinished also fires when the box merely loses focus, which is why the connected slots
    // do nothing unless the box is empty and a search is active.
    connect(ui.lineEdit_Search, &QLineEdit::editingFinished, this, &TZNmonitor::on_pushButton_Search_Del);
    connect(ui.lineEdit_Search_FwUp, &QLineEdit::editingFinished, this, &TZNmonitor::on_pushButton_Search_Del_FwUp);
    connect(ui.lineEdit_Search_Config, &QLineEdit::editingFinished, this,
            &TZNmonitor::on_pushButton_Search_Del_Config);
    connect(ui.toolButton_ExportCsv, &QToolButton::clicked, this, &TZNmonitor::on_pushButton_ExportCsv);
    connect(ui.toolButton_DispSetting, &QToolButton::clicked, this, &TZNmonitor::on_pushButton_DispSetting);
    connect(ui.toolButton_FwUp, &QToolButton::clicked, this, &TZNmonitor::on_pushButton_FwUp);
    connect(ui.toolButton_Config_Apply, &QToolButton::clicked, this, &TZNmonitor::on_pushButton_Config_Apply);
    connect(ui.toolButton_Config_Save, &QToolButton::clicked, this, &TZNmonitor::on_pushButton_Config_Save);
    connect(ui.toolButtonRefresh_Slaves, &QToolButton::clicked, this, &TZNmonitor::on_pushButtonRefresh_Slaves);
    // Every bulk operation has its dialog. The settings buttons open the
    // switch settings window where a switch has one, the agent settings
    // dialog otherwise.
    for (int launcher : {eLaunchFwUp, eLaunchConfigApply, eLaunchConfigSave})
        SetLauncherAvailable(launcher, true);
    // This state is part of what the list's rows are drawn from, so rows drawn earlier with a
    // disabled button are redrawn at the next refill.
    SetLauncherAvailable(eLaunchSlaveSetting, true);
}
