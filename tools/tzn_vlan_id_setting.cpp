/*
 * Edits the list of VLANs in a table with a fixed number of rows, of which the first m_rowCount
 * are shown. The constructor copies the list from the main window services and creates the cells
 * of every row once; adding reveals the next hidden row, and deleting rebuilds the list and
 * refills the cells. Each edit passes through the itemChanged handler, which clears refused
 * values, and an empty cell in a shown row disables OK. The services get the new list only on OK,
 * so Cancel discards the changes.
 */
#include "tzn_vlan_id_setting.h"
#include "ui_tzn_vlan_id_setting.h"

#include "main_window_services.h"
#include "tzn_standard_c_lib.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

namespace {

const QString kActiveButtonStyle = QStringLiteral(
    "color: white; background-color: rgb(0, 0, 127);\tborder-style: outset; border-width: 2px; "
    "border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;");
const QString kDisabledButtonStyle = QStringLiteral(
    "color: gray; background-color: lightgray;\tborder-style: outset; border-width: 2px; "
    "border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;");

// kColumnCount must stay last, since it gives the number of columns. The first three values also
// index the text cells in the loops that run to 3.
enum EColumn { kColumnEntry = 0, kColumnId = 1, kColumnName = 2, kColumnDelete = 3, kColumnCount = 4 };

struct StColumn
{
    const char *header;
    int width;
};

// Header (translated) and width of each column.
const QMap<int, StColumn> &ColumnTable()
{
    // The headers are only marked for translation here. InitTableHeader translates them when a
    // dialog is built, so the table can be shared by all dialogs.
    static const QMap<int, StColumn> table = {
        {kColumnEntry, {QT_TRANSLATE_NOOP("CTZNVlanIdSetting", "登録番号"), 100}},
        {kColumnId, {QT_TRANSLATE_NOOP("CTZNVlanIdSetting", "VLAN ID"), 100}},
        {kColumnName, {QT_TRANSLATE_NOOP("CTZNVlanIdSetting", "VLAN名"), 390}},
        {kColumnDelete, {"", 63}},
    };
    return table;
}

void SetButtonActive(QPushButton *button, bool active)
{
    button->setEnabled(active);
    button->setStyleSheet(active ? kActiveButtonStyle : kDisabledButtonStyle);
}

// Empty, non-numeric and overflowing texts all give 0.
int IntOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Both the ID and the name have to match: a record with ID 1 and another name is treated as an
// ordinary, editable row.
bool IsDefaultVlan(const vlanData &vlan)
{
    return vlan.vlanId == 1 && vlan.name == QLatin1String("default");
}

} // namespace

CTZNVlanIdSetting::CTZNVlanIdSetting(QWidget *parent) : QDialog(parent), m_ui(new Ui::VlanIdSettingDialog)
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);

    m_vlanList.clear();
    // Without the services the list stays empty and every row starts hidden.
    if (CMainWindowServices *services = CMainWindowServices::GetServices())
        services->GetVlanIdList(&m_vlanList);
    // InitTableRows counts the used rows upwards from here, so the reset has to come first.
    m_rowCount = 0;

    QTableWidget *table = m_ui->tableWidget_VlanIdList;
    InitTableHeader(table);
    InitTableRows(table);

    connect(m_ui->settingAdd, &QPushButton::clicked, this, &CTZNVlanIdSetting::onSettingAddSlot);
    connect(m_ui->settingOK, &QPushButton::clicked, this, &CTZNVlanIdSetting::onSettingOkSlot);
    connect(m_ui->settingCancel, &QPushButton::clicked, this, &CTZNVlanIdSetting::onSettingCancelSlot);
    // Connected only after the rows are filled, so that loading the stored list does not run the
    // validation and its messages.
    connect(table, &QTableWidget::itemChanged, this, &CTZNVlanIdSetting::on_VlanIdTableWidget_itemChanged);
    UpdateAddButtonState();
    // A stored list may already hold a row the user has to complete.
    UpdateOkButtonState();
}

CTZNVlanIdSetting::~CTZNVlanIdSetting()
{
    // Deleting a button also removes it from its parent cell, so the cell does not delete it a
    // second time when the dialog's child widgets are destroyed.
    for (QPushButton *&button : m_deleteButton) {
        if (!button)
            continue;
        disconnect(button, &QPushButton::clicked, this, &CTZNVlanIdSetting::onSettingDeleteSlot);
        delete button;
        button = nullptr;
    }
    // The message box is created without a parent, so no other object deletes it. The pointer is
    // null when no message is open, and delete then does nothing.
    delete m_msgBox;
    delete m_ui;
}

QString CTZNVlanIdSetting::getMessageDispString(int key)
{
    // Keys 0 and 1 are the range and duplicate messages of the entry number, 2 and 3 those of the
    // VLAN ID, and 4 is for the name. The handler of itemChanged passes these numbers directly.
    static const QMap<int, const char *> messages = {
        {0, QT_TRANSLATE_NOOP("CTZNVlanIdSetting", "設定できる番号は2～255です。")},
        {1, QT_TRANSLATE_NOOP("CTZNVlanIdSetting", "すでに登録されている番号です。")},
        {2, QT_TRANSLATE_NOOP("CTZNVlanIdSetting", "設定できるVLAN IDは2～4094です。")},
        {3, QT_TRANSLATE_NOOP("CTZNVlanIdSetting", "すでに登録されているIDです。")},
        {4, QT_TRANSLATE_NOOP("CTZNVlanIdSetting", "使用できない文字が含まれています。")},
    };
    const auto found = messages.constFind(key);
    if (found == messages.constEnd()) {
        OutputDebugLog(QStringLiteral("[%1]No Regist String : %2")
                           .arg(QStringLiteral("CTZNVlanIdSetting::getMessageDispString"))
                           .arg(key));
        return QString();
    }
    return tr(found.value());
}

void CTZNVlanIdSetting::InitTableHeader(QTableWidget *table)
{
    const QMap<int, StColumn> &columns = ColumnTable();
    table->setColumnCount(kColumnCount);
    QStringList labels;
    for (int column = 0; column < kColumnCount; ++column)
        labels << tr(columns.value(column).header);
    table->setHorizontalHeaderLabels(labels);
    for (int column = 0; column < kColumnCount; ++column)
        table->setColumnWidth(column, columns.value(column).width);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setVisible(true);
}

// Creates the items of all kRows rows, used or not. The add, delete and redraw code relies on this
// and writes to the items without a null check.
void CTZNVlanIdSetting::InitTableRows(QTableWidget *table)
{
    table->setRowCount(kRows);
    for (int row = 0; row < kRows; ++row) {
        const bool used = row < m_vlanList.size();
        vlanData record;
        if (used) {
            record = m_vlanList.at(row);
            ++m_rowCount;
        }
        const bool defaultRow = used && IsDefaultVlan(record);
        const QString texts[3] = {used ? QStringLiteral("%1").arg(record.entryNumber) : QString(),
                                  used ? QStringLiteral("%1").arg(record.vlanId) : QString(),
                                  used ? record.name : QString()};
        for (int column = 0; column < 3; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            item->setForeground(Qt::black);
            item->setBackground(Qt::white);
            // The default VLAN is locked: without flags its cells cannot be edited, and it gets no
            // delete button below.
            if (defaultRow)
                item->setFlags(Qt::NoItemFlags);
            table->setItem(row, column, item);
        }
        auto *deleteItem = new QTableWidgetItem(QString());
        deleteItem->setForeground(Qt::black);
        deleteItem->setBackground(Qt::white);
        deleteItem->setFlags(Qt::NoItemFlags);
        table->setItem(row, kColumnDelete, deleteItem);

        if (!defaultRow) {
            auto *cell = new QWidget();
            cell->setStyleSheet(QStringLiteral("background: white;"));
            auto *button = new QPushButton(tr("削除"), cell);
            button->setStyleSheet(kActiveButtonStyle);
            // The button carries its row number as its accessible name, and onSettingDeleteSlot
            // reads it back to learn which row was clicked. Changing this text breaks deleting.
            button->setAccessibleName(QStringLiteral("%1").arg(row));
            auto *layout = new QHBoxLayout(cell);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(button, 0, Qt::AlignHCenter | Qt::AlignVCenter);
            m_deleteButton[row] = button;
            table->setCellWidget(row, kColumnDelete, cell);
            connect(button, &QPushButton::clicked, this, &CTZNVlanIdSetting::onSettingDeleteSlot);
        }
        table->setRowHidden(row, !used);
    }
    // Rows are at least 30 pixels high, and high enough for their button.
    int height = 30;
    // Runs after the loop above because the height depends on all the buttons. Rows without a
    // button have a null entry.
    for (const QPushButton *button : m_deleteButton) {
        if (button)
            height = std::max(height, button->sizeHint().height() + 2);
    }
    table->verticalHeader()->setDefaultSectionSize(height);
    for (int row = 0; row < kRows; ++row)
        table->setRowHeight(row, height);
}

QString CTZNVlanIdSetting::CellText(int row, int column) const
{
    const QTableWidgetItem *item = m_ui->tableWidget_VlanIdList->item(row, column);
    return item ? item->text() : QString();
}

void CTZNVlanIdSetting::onSettingAddSlot()
{
    // m_rowCount is also the index of the next free row, so a full table has to stop here.
    if (m_rowCount >= kRows)
        return;
    QList<int> entries;
    QList<int> ids;
    for (int row = 0; row < kRows; ++row) {
        const QString entryText = CellText(row, kColumnEntry);
        const QString idText = CellText(row, kColumnId);
        // Hidden rows have empty cells and add nothing, so the loop can run over the whole table.
        if (!entryText.isEmpty())
            entries << IntOf(entryText);
        if (!idText.isEmpty())
            ids << IntOf(idText);
    }
    std::sort(entries.begin(), entries.end());
    std::sort(ids.begin(), ids.end());

    // The first gap in the entry numbers, else one past the last.
    int entry = 2;
    if (entries.size() >= 2) {
        // Entries 1, 2, 4: the first step sets 3, the second finds the gap between 2 and 4 and
        // keeps 3. Entries 1, 2, 3 have no gap and end at 4.
        for (int i = 1; i < entries.size(); ++i) {
            if (entries.at(i) - entries.at(i - 1) >= 2) {
                entry = entries.at(i - 1) + 1;
                break;
            }
            entry = entries.at(i) + 1;
        }
    }
    // One past the run of consecutive IDs that starts at the smallest ID of
    // 101 or more; 101 when no ID reaches 101.
    int id = 101;
    if (ids.size() >= 2) {
        // IDs 1, 101, 102, 105: the proposal goes to 102, then 103, and at 105 the gap after 102
        // fixes it at 103. With IDs 1 and 5 it stays 101.
        for (int i = 1; i < ids.size(); ++i) {
            const int previous = ids.at(i - 1);
            const int current = ids.at(i);
            if (current >= 101) {
                id = current + 1;
                if (previous >= 101 && current - previous >= 2) {
                    id = previous + 1;
                    break;
                }
            }
        }
    }

    QTableWidget *table = m_ui->tableWidget_VlanIdList;
    const int row = m_rowCount;
    // Each text runs the cell's validation, as if the user had typed it.
    table->item(row, kColumnEntry)->setText(QStringLiteral("%1").arg(entry));
    table->item(row, kColumnId)->setText(QStringLiteral("%1").arg(id));
    table->item(row, kColumnName)->setText(QStringLiteral("VLAN%1").arg(id));
    table->setRowHidden(row, false);
    // Counted only after the cells are filled: the checks that run during the setText calls above
    // still cover just the older rows.
    ++m_rowCount;
    UpdateAddButtonState();
    // A proposal the validation refused leaves the new row incomplete.
    UpdateOkButtonState();
}

// Clears the cell after telling the user when the number is outside min to max or already used in
// the same column. The caller must have blocked the table's signals, as clearing the cell would
// otherwise start the validation again with an empty text.
void CTZNVlanIdSetting::ValidateNumber(QTableWidgetItem *item, int min, int max, int rangeKey, int duplicateKey)
{
    bool ok = false;
    const int value = item->text().toInt(&ok, 10);
    if (!ok || value < min || value > max) {
        ShowMessage(windowTitle(), getMessageDispString(rangeKey));
        item->setText(QString());
        return;
    }
    for (int row = 0; row < kRows; ++row) {
        if (row == item->row())
            continue;
        // Numbers are compared, not texts, so 007 counts as a duplicate of 7. The locked default
        // row is compared as well.
        if (IntOf(CellText(row, item->column())) == value) {
            ShowMessage(windowTitle(), getMessageDispString(duplicateKey));
            item->setText(QString());
            return;
        }
    }
}

void CTZNVlanIdSetting::on_VlanIdTableWidget_itemChanged(QTableWidgetItem *item)
{
    if (!item)
        return;
    QTableWidget *table = m_ui->tableWidget_VlanIdList;
    {
        // The cases below write to the cell being handled. Without the blocker each write would
        // emit itemChanged and enter this slot again.
        const QSignalBlocker blocker(table);
        switch (item->column()) {
        case kColumnEntry:
            ValidateNumber(item, kUserVlanEntryMin, kUserVlanEntryMax, 0, 1);
            break;
        case kColumnId:
            ValidateNumber(item, kUserVlanIdMin, kUserVlanIdMax, 2, 3);
            break;
        case kColumnName: {
            // A longer name is cut to 32 characters without a message, and the check then sees the
            // shortened text.
            QString name = item->text().left(32);
            if (!IsValidVlanName(name)) {
                ShowMessage(windowTitle(), getMessageDispString(4));
                name.clear();
            }
            item->setText(name);
            break;
        }
        default:
            break;
        }
    }
    // Comes after the validation, so a value that was just cleared disables OK at once.
    UpdateOkButtonState();
}

void CTZNVlanIdSetting::UpdateOkButtonState()
{
    bool complete = true;
    // Shown rows are contiguous from the top, so the first m_rowCount rows are the ones to check.
    // An empty table counts as complete.
    for (int row = 0; row < m_rowCount && complete; ++row) {
        complete = !CellText(row, kColumnEntry).isEmpty() && !CellText(row, kColumnId).isEmpty()
                   && !CellText(row, kColumnName).isEmpty();
    }
    SetButtonActive(m_ui->settingOK, complete);
}

// Reads the table back into records, leaving out the row numbered skip and rows without an ID,
// which covers the unused ones. The result has no gaps, so rows below a deleted one move up.
QList<vlanData> CTZNVlanIdSetting::RowsAsList(int skip) const
{
    QList<vlanData> list;
    for (int row = 0; row < kRows; ++row) {
        if (row == skip || CellText(row, kColumnId).isEmpty())
            continue;
        list.append(vlanData{IntOf(CellText(row, kColumnEntry)), IntOf(CellText(row, kColumnId)),
                             CellText(row, kColumnName), 0});
    }
    return list;
}

void CTZNVlanIdSetting::onSettingDeleteSlot()
{
    const auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    bool ok = false;
    const int row = button->accessibleName().toInt(&ok);
    if (!ok || row < 0 || row >= kRows)
        return;
    // The list is taken from the cells, not from the old m_vlanList, so edits made since opening
    // survive the deletion.
    m_vlanList = RowsAsList(row);
    // The redraw changes only texts and row visibility. The clicked button, whose signal is still
    // being handled, stays alive and keeps its row number.
    RedrawTable(m_ui->tableWidget_VlanIdList);
    UpdateAddButtonState();
    // The deleted row may have been the one that held OK back.
    UpdateOkButtonState();
}

void CTZNVlanIdSetting::RedrawTable(QTableWidget *table)
{
    // Clearing a number cell with signals on would run the validation, which refuses an empty text
    // and shows a message for it.
    const QSignalBlocker blocker(table);
    m_rowCount = 0;
    // All rows are emptied and hidden first, so the last row's old texts do not remain once the
    // list is shorter.
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < 3; ++column)
            table->item(row, column)->setText(QString());
        table->setRowHidden(row, true);
    }
    for (int row = 0; row < kRows && row < m_vlanList.size(); ++row) {
        const vlanData &record = m_vlanList.at(row);
        table->item(row, kColumnEntry)->setText(QStringLiteral("%1").arg(record.entryNumber));
        table->item(row, kColumnId)->setText(QStringLiteral("%1").arg(record.vlanId));
        table->item(row, kColumnName)->setText(QStringLiteral("%1").arg(record.name));
        table->setRowHidden(row, false);
        ++m_rowCount;
    }
}

void CTZNVlanIdSetting::onSettingOkSlot()
{
    // The state is worked out again from the cells, so an incomplete row stops the save whatever
    // the button showed before.
    UpdateOkButtonState();
    if (!m_ui->settingOK->isEnabled())
        return;
    // No row has the number -1, so none is skipped.
    m_vlanList = RowsAsList(-1);
    // The list is handed over in order of entry number, whatever the order of the rows. Records
    // with equal numbers keep their table order.
    std::stable_sort(m_vlanList.begin(), m_vlanList.end(),
                     [](const vlanData &a, const vlanData &b) { return a.entryNumber < b.entryNumber; });
    if (CMainWindowServices *services = CMainWindowServices::GetServices())
        services->SetVlanIdList(m_vlanList);
    close();
}

void CTZNVlanIdSetting::onSettingCancelSlot()
{
    close();
}

void CTZNVlanIdSetting::UpdateAddButtonState()
{
    SetButtonActive(m_ui->settingAdd, m_rowCount < kRows);
}

int CTZNVlanIdSetting::ShowMessage(const QString &title, const QString &text)
{
    m_msgBox = new QMessageBox();
    m_msgBox->setStandardButtons(QMessageBox::Ok);
    if (!title.isEmpty())
        m_msgBox->setWindowTitle(title);
    if (!text.isEmpty())
        m_msgBox->setText(text);
    // Blocks until the user closes the box, so callers clear a refused cell only after the message
    // has been dismissed.
    const int result = m_msgBox->exec();
    delete m_msgBox;
    m_msgBox = nullptr;
    return result;
}
