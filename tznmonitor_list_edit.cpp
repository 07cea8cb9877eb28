// Editing from the device list: labels, model names, makers, comments, icons
// and power figures, the snapshot check box and the list's keys.
#include "tznmonitor.h"

#include "model_info.h"
#include "snapshot.h"
#include "string_resource_common.h"
#include "table_widget_item_change_dialog.h"
#include "tzn_standard_c_lib.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

// Each cell carries two values for the double-click handler: the device's MAC under Qt::UserRole
// and the dialog's edit type under this role, so the two numbers must stay different.
constexpr int kEditRole = Qt::UserRole + 12;
// Counts UTF-16 units, as QString::left does; a longer text is cut without a message.
constexpr int kMaxTextLength = 128;

const char *const kEditStyleSheet =
    "QTableView {gridline-color: rgb(76, 76, 76);background-color:rgb(48, 48, 48);}"
    "QHeaderView::section {background-color:rgb(128, 128, 128);color:white;}"
    "QHeaderView {background-color:rgb(128, 128, 128);}"
    "QTableView::item:focus {selection-background-color:rgb(96, 96, 96);}"
    "QTableView::item:!focus {selection-background-color:rgb(96, 96, 96);}";

// False for Dante and Unknown, so those are the kinds whose model name and maker can be edited
// from the list.
bool IsKaldoKind(int kind)
{
    return kind == CModelInfo::Switch || kind == CModelInfo::WirelessAp || kind == CModelInfo::Other;
}

} // namespace

// The name is the model name, or the MAC in upper case hex when there is none. The note in
// brackets is the first that exists of label, serial number and MAC, and the MAC is not repeated
// when it already serves as the name. The key picks the text inside the resource group.
QString TZNmonitor::CreateEditDialogTitle(int key, const QByteArray &mac)
{
    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(mac, label);
    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(mac, detail);
    const QString labelText = m_modelInfo->GetModelLabel(mac);
    const QString hex = ConvertMacAddressToHexString(mac).toUpper();
    const QString name = label.GetModelName().isEmpty() ? hex : label.GetModelName();
    QString note;
    if (!labelText.isEmpty())
        note = QStringLiteral("(%1)").arg(labelText);
    else if (!detail.GetSerialNo().isEmpty())
        note = QStringLiteral("(%1)").arg(detail.GetSerialNo());
    else if (name != hex)
        note = QStringLiteral("(%1)").arg(hex);
    const QByteArray nameUtf8 = name.toUtf8();
    const QByteArray noteUtf8 = note.toUtf8();
    return GetResourceMsg(QTznVariant(eLabelCommentChangeDialog, key), nameUtf8.constData(), noteUtf8.constData());
}

// Works in two switches over the same columns: the first gathers the present value and the title
// key, the second stores the answer. A new editable column needs a case in both. No lock is taken
// here, so none is added while the modal dialog runs; the Update functions for texts lock m_mutex
// themselves.
void TZNmonitor::on_tableWidget_cellDoubleClicked(int row, int column)
{
    QTableWidgetItem *item = ui.tableWidget->item(row, column);
    if (!item)
        return;
    const int editType = item->data(kEditRole).toInt();
    const QByteArray mac = item->data(Qt::UserRole).toByteArray();
    const int kind = m_modelInfo->GetModelType(mac);

    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(mac, label);
    StTableWidgetItemChangeInfo info;
    info.editType = editType;
    int key = -1;
    switch (column) {
    case 3:
        // Only devices the store does not know choose their picture.
        if (IsKaldoKind(kind) || kind == CModelInfo::Dante)
            return;
        info.iconList = GetIconList(label.GetModelIcon());
        info.isDarkStyle = true;
        key = 5;
        break;
    case 4:
        info.text = m_modelInfo->GetModelLabel(mac);
        key = 0;
        break;
    case 5:
        if (IsKaldoKind(kind))
            return;
        info.text = label.GetModelName();
        key = 3;
        break;
    case 6: {
        StModelCommentInfo comment;
        if (m_snapshot)
            m_snapshot->GetModelCommentInfo(mac, comment);
        info.text = comment.GetComment();
        key = 1;
        break;
    }
    case 7:
        if (IsKaldoKind(kind))
            return;
        info.text = label.GetModelMaker();
        key = 2;
        break;
    case 8:
        // A figure that was never set opens as an empty text, and UpdatePowerConsumption turns an
        // empty text back into "not set".
        info.text = label.GetPowerConsumptionSet() ? QString::number(label.GetPowerConsumption(), 'f', 1) : QString();
        key = 4;
        break;
    default:
        return;
    }
    auto *dialog = new CTableWidgetItemChangeDialog(info, CreateEditDialogTitle(key, mac), this);

    // While the dialog is open the edited cell stays highlighted.
    ui.tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    // Saved before the edit colours replace it and put back at the end. A return between the two
    // places would leave the list in single selection with the wrong style.
    const QString savedStyle = ui.tableWidget->styleSheet();
    ui.tableWidget->setStyleSheet(QLatin1String(kEditStyleSheet));
    DispList(GetSelectedMacAddress());

    // Holds a CIconItem for column 3 and a text for the other columns; it is read only after the
    // dialog was accepted.
    QVariant value;
    const bool accepted = dialog->ExecAndGetValue(value);
    delete dialog;

    if (accepted) {
        switch (column) {
        case 3: {
            const QString file = value.value<CIconItem>().GetFileName();
            OutputDebugLog(QStringLiteral("%1 %2のアイコンが%3に変更された")
                               .arg(QLatin1String(Q_FUNC_INFO), ConvertMacAddressToString(mac), file));
            m_modelInfo->ChangeModelIcon(mac, file);
            break;
        }
        case 4:
            UpdateLabel(mac, value.toString());
            break;
        case 5:
            UpdateModelName(mac, value.toString());
            break;
        case 6:
            UpdateComment(mac, value.toString());
            break;
        case 7:
            UpdateMaker(mac, value.toString());
            break;
        case 8:
            UpdatePowerConsumption(mac, value.toString());
            updateDetailDevInfo();
            break;
        default:
            break;
        }
    }
    ui.tableWidget->setStyleSheet(savedStyle);
    ui.tableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    DispList(GetSelectedMacAddress());
}

// Stores the label, then patches the tree row and the matching reference-node entries in place
// instead of rebuilding them. The result is 0 even for an empty MAC, which is skipped.
int TZNmonitor::UpdateLabel(const QByteArray &mac, const QString &label)
{
    if (mac.isEmpty())
        return 0;
    QMutexLocker locker(&m_mutex);
    OutputDebugLog(QStringLiteral("TZNmonitor::UpdateLabel %1 %2").arg(ConvertMacAddressToString(mac), label));
    const bool changed = m_modelInfo->ChangeModelLabel(mac, label.left(kMaxTextLength));
    // Both areas show device labels.
    if (ui.pushButtonNotify->isChecked())
        DispNotifyMessage();
    if (ui.pushButtonHistory->isChecked())
        DispHisotryMessage();
    if (changed) {
        const QString name = ConvertToDisplayText(m_modelInfo->GetModelDispName(mac));
        if (QTreeWidgetItem *item = m_treeItemOf.value(mac)) {
            // Setting the text makes the tree emit itemChanged; the blocker keeps that from
            // listeners while m_mutex is held.
            const QSignalBlocker blocker(ui.treeWidget);
            item->setText(0, name);
        }
        const QSignalBlocker blocker(ui.comboBoxReferenceNode);
        for (int i = 0; i < ui.comboBoxReferenceNode->count(); ++i) {
            if (ui.comboBoxReferenceNode->itemData(i, Qt::UserRole).toByteArray() == mac)
                ui.comboBoxReferenceNode->setItemText(i, name);
        }
    }
    return 0;
}

int TZNmonitor::UpdateModelName(const QByteArray &mac, const QString &name)
{
    if (mac.isEmpty())
        return 0;
    QMutexLocker locker(&m_mutex);
    OutputDebugLog(QStringLiteral("TZNmonitor::UpdateModelName %1 %2").arg(ConvertMacAddressToString(mac), name));
    m_modelInfo->ChangeModelName(mac, name.left(kMaxTextLength));
    return 0;
}

int TZNmonitor::UpdateMaker(const QByteArray &mac, const QString &maker)
{
    if (mac.isEmpty())
        return 0;
    QMutexLocker locker(&m_mutex);
    OutputDebugLog(QStringLiteral("TZNmonitor::UpdateMaker %1 %2").arg(ConvertMacAddressToString(mac), maker));
    m_modelInfo->ChangeModelMaker(mac, maker.left(kMaxTextLength));
    return 0;
}

int TZNmonitor::UpdateComment(const QByteArray &mac, const QString &comment)
{
    if (mac.isEmpty())
        return 0;
    QMutexLocker locker(&m_mutex);
    OutputDebugLog(QStringLiteral("TZNmonitor::UpdateComment %1 %2").arg(ConvertMacAddressToString(mac), comment));
    // Comments belong to the snapshot and not to the model store. Without a snapshot object the
    // text is dropped and the result is still 0.
    if (m_snapshot)
        m_snapshot->ChangeModelComment(mac, comment.left(kMaxTextLength));
    return 0;
}

// Turns the typed text into a figure from 0 to 90 or into "not set". "12.39" has its dot at 2, so
// the first four characters give 12.3; "120.5" is held at 90 and "-3" at 0.
int TZNmonitor::UpdatePowerConsumption(const QByteArray &mac, const QString &text)
{
    bool converted = false;
    double value = text.toDouble(&converted);
    // One decimal: the rest is cut off, not rounded.
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot > 0 && dot < text.size()) {
        bool ok = false;
        value = text.left(dot + 2).toDouble(&ok);
        if (!ok)
            value = 0;
    }
    // Judged on the whole text, not on the cut one: "3.5x" leaves 3.5 in value but is stored as
    // not set.
    if (!converted) {
        m_modelInfo->ChangeModelPowerConsumption(mac, false, value);
        return 0;
    }
    value = qBound(0.0, value, 90.0);
    m_modelInfo->ChangeModelPowerConsumption(mac, true, value);
    return 0;
}

// One slot serves the boxes of many rows: sender() gives the box and its accessible name the MAC.
// A direct call has no sender and does nothing.
void TZNmonitor::on_checkboxSnapshotUse_btnClicked()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const QByteArray mac = ConvertStringToMacAddress(box->accessibleName());
    OutputDebugLog(QStringLiteral("%1 %2のスナップショット変更された")
                       .arg(QLatin1String(Q_FUNC_INFO), ConvertMacAddressToString(mac)));
    ChangeSnapshotUse(mac, box);
}

// The store switches the flag itself and returns the new state, which is then put on the box, so
// the box follows the store and not the click. The redraw in between moves the list, hence the
// scroll positions saved before and restored after it.
int TZNmonitor::ChangeSnapshotUse(const QByteArray &mac, QCheckBox *checkBox)
{
    if (IsKaldoDevice(mac) || m_modelInfo->IsWirelessConnectTerm(mac))
        return 0;
    const int vertical = ui.tableWidget->verticalScrollBar()->value();
    const int horizontal = ui.tableWidget->horizontalScrollBar()->value();
    ui.tableWidget->blockSignals(true);
    const bool enabled = m_modelInfo->ChangeModelSnaplShotEnable(mac);
    if (checkBox)
        checkBox->setChecked(enabled);
    RedisplaySnapshotChange();
    if (vertical != 0)
        ui.tableWidget->verticalScrollBar()->setValue(vertical);
    if (horizontal != 0)
        ui.tableWidget->horizontalScrollBar()->setValue(horizontal);
    ui.tableWidget->blockSignals(false);
    return 0;
}

// Returning true consumes the key, false passes it on to the table. With no current cell both
// indexes are -1: no cell widget is found, and the handler that F2 calls finds no item and
// returns.
bool TZNmonitor::eventFilterTableWidget(QObject *watched, QEvent *event)
{
    if (watched != ui.tableWidget || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    const int row = ui.tableWidget->currentRow();
    const int column = ui.tableWidget->currentColumn();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        QWidget *cell = ui.tableWidget->cellWidget(row, column);
        if (!cell)
            return false;
        const char *name = column == 2 ? "SnapshotCheckbox"
                           : column == 11 ? "ConfirmExistCheckbox"
                           : column == 12 ? "AutoExecCheckbox"
                                          : nullptr;
        if (!name)
            return false;
        // The box is a child of the cell's widget and is found by its object name; if the names
        // differ, the key goes on to the table unhandled.
        auto *box = cell->findChild<QCheckBox *>(QLatin1String(name));
        if (!box)
            return false;
        const QByteArray mac = ConvertStringToMacAddress(box->accessibleName());
        if (column == 2)
            ChangeSnapshotUse(mac, box);
        else if (column == 11)
            ChangeConfirmExistUse(mac, box);
        else if (box->isEnabled())
            ChangePoeFeedingAutoUse(mac, box);
        // Also reached when a disabled box in column 12 was left alone, so the key counts as
        // handled there too.
        return true;
    }
    if (key == Qt::Key_F2) {
        emit ui.tableWidget->cellDoubleClicked(row, column);
        return true;
    }
    return false;
}
