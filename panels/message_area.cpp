// The message area of the main window: the notification view (the network
// manager's cautions) and the history view (its past events) in one table,
// the buttons that switch between them, and the history's save and delete.
// The texts come from the event-to-text catalogue (event_texts.h), which the
// history file writer uses as well.

#include "tznmonitor.h"

#include "event_texts.h"
#include "history_file.h"
#include "model_info.h"
#include "network_manager.h"
#include "string_resource_common.h"
#include "tzn_standard_c_lib.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTableWidgetItem>

namespace {

const QColor kColorRed(244, 20, 0);

// Only for the view's own lines; the worker threads log through the same call.
void LogLine(const QString &line)
{
    OutputDebugLog(line);
}

} // namespace

// ---- Catalogue -----------------------------------------------------------------------------

bool TZNmonitor::ConvertEventToMessage(QString &text, uint code, const QByteArray &mac, const QList<uint> &portList,
                                       const StMacPortInfo &macPortInfo, int queue, const QString &eventText,
                                       int guardDirection, const QByteArray &targetMac, const QString &targetName,
                                       int budgetDirection, int unitValue) const
{
    // Packs the separate values into the argument structure that the catalogue expects. The
    // catalogue object is made for this one call with the current setting, so a change of the
    // setting takes effect with the next text. The result of Convert is handed back to the caller.
    StEventTextArgs args;
    args.m_code = code;
    args.m_macAddr = mac;
    args.m_portList = portList;
    args.m_macPortInfo = macPortInfo;
    args.m_queue = queue;
    args.m_eventText = eventText;
    args.m_guardDirection = guardDirection;
    args.m_targetMacAddr = targetMac;
    args.m_targetName = targetName;
    args.m_budgetDirection = budgetDirection;
    args.m_unitValue = unitValue;
    return CEventTextCatalogue(GetDeviceInfoStore(), m_isCompTargetDevice.load()).Convert(text, args);
}

QString TZNmonitor::ConvertEventToMessage(const StNetworkEventInfo &event) const
{
    // Called on the history writer thread: the store's copying getters and
    // the atomic setting only.
    QString text;
    // The result of Convert is not passed on, so the caller gets whatever text it left, which may
    // be empty.
    CEventTextCatalogue(GetDeviceInfoStore(), m_isCompTargetDevice.load()).Convert(text, EventTextArgsFromEvent(event));
    return text;
}

bool TZNmonitor::IsKnownDevice(const QByteArray &mac) const
{
    return CEventTextCatalogue(GetDeviceInfoStore(), m_isCompTargetDevice.load()).IsKnownDevice(mac);
}

bool TZNmonitor::IsSnapshotNoticeTarget(const QByteArray &mac) const
{
    return CEventTextCatalogue(GetDeviceInfoStore(), m_isCompTargetDevice.load()).IsSnapshotNoticeTarget(mac);
}

// ---- Colours -------------------------------------------------------------------------------

QColor TZNmonitor::GetColorBlue()
{
    return QColor(0, 126, 230);
}

// Gives the text colour for an event code. An invalid colour means that the message has none of
// its own, and SetMessageRow then keeps the table's normal colour. The return value is true on
// every path, so look at the colour, not at the result.
bool TZNmonitor::GetNotifyMessageColor(uint code, QColor &color)
{
    color = QColor();
    if (code == TZN_EVT_SNAPSHOT_UNKNOWN) {
        color = GetColorBlue();
        return true;
    }
    // The tests are ranges over the event codes, both ends included. A new code placed inside one
    // of them turns red without any change here, and one placed outside stays uncoloured.
    const bool red = (code >= TZN_EVT_FAN_STOP && code <= TZN_EVT_POE_GUARD_BAND_LEVEL)
                     || (code >= TZN_EVT_ALIVE_LOST && code <= TZN_EVT_POE_BUDGET_LEVEL)
                     || (code >= TZN_EVT_POE_CLASS5_START && code <= TZN_EVT_MANAGER_DUPLICATE_PORT_CLEAR)
                     || (code >= TZN_EVT_STACK_PORT_DOWN && code <= TZN_EVT_MANAGER_DUPLICATE_CLEAR);
    if (red) {
        color = kColorRed;
        return true;
    }
    // Extended events: red while the condition lasts (state 0), except the
    // power supply unit's insert and cable notices.
    if (code >= kTznExtEventBase && code <= kTznExtEventBase + (TZN_EXT_QSFP28_TEMP_ERROR << 16) + 1) {
        // An extended code is the base plus the item shifted left by 16 plus the state. Base +
        // 0x30001 gives item 3 and state 1, which stays uncoloured. The state is masked from the
        // whole code, so this relies on the low 16 bits of the base being zero.
        const uint item = (code - kTznExtEventBase) >> 16;
        const uint state = code & 0xFFFF;
        if (state == 0 && item != TZN_EXT_PSU_INSERT && item != TZN_EXT_PSU_CABLE)
            color = kColorRed;
    }
    return true;
}

// ---- The area ------------------------------------------------------------------------------

void TZNmonitor::ControlShowMessageArea(bool notificationArea, bool show)
{
    LogLine(QStringLiteral("%1 メッセージエリア=%2 表示=%3")
                .arg(QLatin1String("TZNmonitor::ControlShowMessageArea"))
                .arg(notificationArea ? 1 : 0)
                .arg(show ? 1 : 0));
    // Both views share this frame and its table, so hiding either one hides the whole area.
    ui.frameMessage->setVisible(show);
    // The two buttons act as a pair: showing one view checks its button and unchecks the other.
    // setChecked() does not emit clicked, so the button slots are not entered again. Hiding the
    // history changes no button here, since the user's click has already unchecked it.
    if (notificationArea && show) {
        ui.pushButtonNotify->setChecked(true);
        ui.pushButtonHistory->setChecked(false);
        ui.pushButtonAllDeleteHistory->hide();
        ui.pushButtonSaveToFile->hide();
        ui.labelNotifyHistory->setText(tr("通知内容"));
    } else if (notificationArea) {
        ui.pushButtonNotify->setChecked(false);
    } else if (show) {
        ui.pushButtonNotify->setChecked(false);
        ui.pushButtonHistory->setChecked(true);
        ui.pushButtonAllDeleteHistory->show();
        ui.pushButtonSaveToFile->show();
        ui.labelNotifyHistory->setText(tr("履歴"));
    }
}

void TZNmonitor::ClearMessageTable()
{
    QTableWidget *table = ui.tableWidgetMessage;
    for (int row = 0; row < table->rowCount(); ++row) {
        // takeItem() hands the item over to the caller, so it has to be deleted here. The rows
        // themselves stay, and the display functions set their number afterwards.
        delete table->takeItem(row, 0);
        delete table->takeItem(row, 1);
    }
    table->clearContents();
}

void TZNmonitor::InitMessageTableHeader()
{
    QTableWidget *table = ui.tableWidgetMessage;
    // clear() removes the header labels along with the contents, so the labels are set again after
    // it.
    table->clear();
    table->setColumnCount(2);
    table->setColumnWidth(1, 900);
    table->setHorizontalHeaderLabels({tr("日時"), tr("内容")});
}

namespace {

// Puts time and text into row; an invalid colour leaves the text colour alone.
void SetMessageRow(QTableWidget *table, int row, const QDateTime &time, const QString &text, const QColor &color)
{
    // The time is written in the long format of the system locale. Both items belong to the table
    // once setItem() has taken them.
    auto *timeItem = new QTableWidgetItem(QLocale::system().toString(time, QLocale::LongFormat));
    auto *textItem = new QTableWidgetItem(text);
    if (color.isValid()) {
        timeItem->setForeground(color);
        textItem->setForeground(color);
    }
    table->setItem(row, 0, timeItem);
    table->setItem(row, 1, textItem);
}

} // namespace

// Fills the table from the caution list in reverse, so the last entry of the list is in the top
// row. Entries may be skipped, which is why the row to write is counted apart from the list index.
void TZNmonitor::DispNotifyMessage()
{
    LogLine(QStringLiteral("TZNmonitor::DispNotifyMessage"));
    ClearMessageTable();
    QList<StNetworkCautionInfo> cautions;
    if (m_networkManager)
        m_networkManager->GetNetowrkCautionInfo(cautions);
    QTableWidget *table = ui.tableWidgetMessage;
    // Painting is off until the table is complete, so the user does not see it being filled row by
    // row. Every path from here has to reach the line that turns it on again.
    table->setUpdatesEnabled(false);
    table->setRowCount(cautions.size());
    // One catalogue serves the whole loop, so all rows are made with the same value of the
    // setting.
    const CEventTextCatalogue catalogue(GetDeviceInfoStore(), m_isCompTargetDevice.load());
    int written = 0;
    for (int i = cautions.size() - 1; i >= 0; --i) {
        const StNetworkCautionInfo &caution = cautions.at(i);
        // Cautions with this flag set to 1 are not shown. They still count in the row number set
        // above, which is corrected after the loop.
        if (caution.GetFlag2() == 1)
            continue;
        QColor color;
        GetNotifyMessageColor(static_cast<uint>(caution.GetCode()), color);
        QString text;
        // A caution for which the catalogue reports no text gets no row.
        if (!catalogue.Convert(text, EventTextArgsFromCaution(caution)))
            continue;
        SetMessageRow(table, written++, caution.GetTime(), text, color);
    }
    table->resizeColumnToContents(0);
    // Cuts the rows that skipped cautions left over. With five cautions of which two were skipped,
    // rows 0 to 2 are filled and the count goes from 5 to 3. requestNotifyMessageDisp depends on
    // this count being exact.
    table->setRowCount(written);
    table->setUpdatesEnabled(true);
}

// Fills the table from the event list, the last entry on top. Unlike the notification view it
// skips nothing and uses no colours.
void TZNmonitor::DispHisotryMessage()
{
    LogLine(QStringLiteral("TZNmonitor::DispHisotryMessage"));
    ClearMessageTable();
    QList<StNetworkEventInfo> events;
    if (m_networkManager)
        m_networkManager->GetNetworkEventInfo(events);
    QTableWidget *table = ui.tableWidgetMessage;
    table->setUpdatesEnabled(false);
    table->setRowCount(events.size());
    const CEventTextCatalogue catalogue(GetDeviceInfoStore(), m_isCompTargetDevice.load());
    int written = 0;
    for (int i = events.size() - 1; i >= 0; --i) {
        const StNetworkEventInfo &event = events.at(i);
        QString text;
        // The result is ignored on purpose of a complete list: an event without a text still gets
        // a row with its time.
        catalogue.Convert(text, EventTextArgsFromEvent(event));
        SetMessageRow(table, written++, event.GetTime(), text, QColor());
    }
    table->resizeColumnToContents(0);
    table->setRowCount(written);
    table->setUpdatesEnabled(true);
}

// ---- Requests and buttons ------------------------------------------------------------------

void TZNmonitor::requestNotifyMessageDisp()
{
    // Has to be read before the next call, which unchecks the history button. Otherwise the way
    // back to the history view below would never be taken.
    const bool historyShown = ui.pushButtonHistory->isChecked();
    LogLine(QStringLiteral("TZNmonitor::requestNotifyMessageDisp history=%1").arg(historyShown ? 1 : 0));
    ControlShowMessageArea(true, true);
    DispNotifyMessage();
    // The notification view is filled first and judged by its rows, because cautions can exist
    // without any of them being shown. If it is empty, the earlier history view returns, or the
    // area is hidden when there was none.
    if (ui.pushButtonNotify->isChecked() && ui.tableWidgetMessage->rowCount() == 0) {
        if (historyShown) {
            // Back to the history view, with the history in it.
            ControlShowMessageArea(false, true);
            DispHisotryMessage();
        } else {
            ControlShowMessageArea(true, false);
        }
    }
}

void TZNmonitor::requestHistoryMessageDisp()
{
    LogLine(QStringLiteral("TZNmonitor::requestHistoryMessageDisp"));
    // With the history not shown there is nothing to refresh, as the view is filled from the
    // manager's list whenever it is opened.
    if (ui.pushButtonHistory->isChecked())
        DispHisotryMessage();
}

void TZNmonitor::on_pushButtonNotify_clicked(bool checked)
{
    // checked is the state after the click, so clicking the button of the view already shown hides
    // the area.
    ControlShowMessageArea(true, checked);
    if (checked)
        DispNotifyMessage();
}

void TZNmonitor::on_pushButtonHistory_clicked(bool checked)
{
    ControlShowMessageArea(false, checked);
    if (checked)
        DispHisotryMessage();
}

void TZNmonitor::on_pushButtonAllDeleteHistory_clicked()
{
    LogLine(QStringLiteral("TZNmonitor::on_pushButtonAllDeleteHistory_clicked"));
    if (m_networkManager)
        m_networkManager->DeleteAllNetworkEventInfo();
    // Filled again from the manager, so the table shows what its list holds after the deletion.
    if (ui.pushButtonHistory->isChecked())
        DispHisotryMessage();
}

void TZNmonitor::on_pushButtonSaveToFile_clicked()
{
    // The directory of the last save is kept for the next proposal. It is stored with a separator
    // at its end because the file name is simply appended to it.
    if (m_historySaveDir.isEmpty())
        m_historySaveDir = GetFolderPath(2) + QDir::separator();
    const QString proposed = m_historySaveDir + QStringLiteral("history.txt");
    const QString title = GetResourceMsg(QTznVariant(eHistoryMsg, 0));
    const QString filter = GetResourceMsg(QTznVariant(eFileselectDialogFilterType, 2));
    // A dialog function set in m_fileDialog takes the place of the Qt file dialog. Both return an
    // empty string on cancel, which leaves the remembered directory unchanged.
    const QString chosen = m_fileDialog ? m_fileDialog(this, eSaveFileDialog, title, proposed, filter)
                                        : QFileDialog::getSaveFileName(this, title, proposed, filter);
    if (chosen.isEmpty())
        return;
    m_historySaveDir = QDir::toNativeSeparators(QFileInfo(chosen).absolutePath()) + QDir::separator();
    // A result of 0 only means that the request was accepted. Any other value, including the fixed
    // one used without a network manager, is reported at once because no later report can be
    // expected.
    const int result = m_networkManager ? m_networkManager->SaveHistoryFile(chosen) : kHistoryWriterNotRunning;
    // The writer reports a written file later (completeHistoryFileSave).
    if (result != 0)
        completeHistoryFileSave(chosen, result);
}

// Reached directly when a save is refused at once, and later with the writer's result. Success
// passes without a message; a failure is logged and shown with the path.
void TZNmonitor::completeHistoryFileSave(QString path, int result)
{
    if (result == 0)
        return;
    // The code is logged as eight hexadecimal digits. The cast to unsigned makes a negative result
    // readable, so -1 appears as 0xffffffff.
    LogLine(QStringLiteral("[ERR][TZNmonitor::completeHistoryFileSave] %1 (code:0x%2)")
                .arg(path)
                .arg(static_cast<uint>(result), 8, 16, QLatin1Char('0')));
    ShowWarning(tr("履歴をファイルに保存できませんでした。\n%1").arg(QDir::toNativeSeparators(path)));
}

// Nothing is read or redrawn here. The option is only stored, and the click has no effect without
// a model info object.
void TZNmonitor::on_pushButtonClear_clicked()
{
    LogLine(QStringLiteral("TZNmonitor::on_pushButtonClear_clicked"));
    // The next Dante detail read clears the device's port statistics.
    if (m_modelInfo)
        m_modelInfo->SetPortStatisticsOption(1);
}
