/*
 * Runs a firmware update over several switches and shows how it goes. The constructor matches the
 * selection against the known switches, builds one record per match and creates the worker thread;
 * Start() then gives the signal to begin. The thread shares the records with the dialog and
 * reports through status calls, which update table, label, bar and log, and through reply counts,
 * which move only the percentage and the bar. Once each record has an end state the result report
 * is saved, but OK appears only when the thread has finished as well.
 */
#include "slavesfwupdialog.h"

#include "cancelmsgdialog.h"
#include "device_info_store.h"
#include "file_chooser.h"
#include "firmware_image.h"
#include "main_window_services.h"
#include "race_detector_handover.h"
#include "route_sort.h"
#include "run_log_notice.h"
#include "string_resource_common.h"
#include "text_rows.h"
#include "tzn_device_records.h"
#include "tzn_standard_c_lib.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString Where(const char *method, int line)
{
    return QStringLiteral("SlavesFwupDialog::%1:L%2:").arg(QLatin1String(method)).arg(line);
}

// A catalogue text of message type E with up to five arguments.
template <class E>
QString CatalogueMsg(int key, const QStringList &args)
{
    // The byte arrays own the text that argv merely points to, so utf8 has to stay alive and
    // unchanged until GetResourceMsgArgs() has returned. Places without an argument stay null, and
    // arguments after the fifth are dropped.
    QList<QByteArray> utf8;
    for (const QString &arg : args)
        utf8.append(arg.toUtf8());
    const char *argv[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < utf8.size() && i < 5; ++i)
        argv[i] = utf8.at(i).constData();
    return GetResourceMsgArgs(QTznVariant(E, key), argv);
}

QString FwupMsg(int key, const QStringList &args = {})
{
    return CatalogueMsg<eFwupMessageType>(key, args);
}

QString FwupLogMsg(int key, const QStringList &args = {})
{
    return CatalogueMsg<eFwupLogMessageType>(key, args);
}

QString HeaderText(int key)
{
    return GetResourceMsg(QTznVariant(eFwupConfigTableHeaderStringType, key));
}

// Under this role each cell carries the MAC address of its switch, which ties a row to its record
// without relying on the row number.
constexpr int kMacRole = Qt::UserRole + 10;
constexpr int kRowHeight = 35;

// A status that the column cuts short stays whole in its tool tip.
void SetStatusText(QTableWidgetItem *item, const QString &text)
{
    item->setText(text);
    item->setToolTip(text);
}
// Index among the five columns that FillTable() builds. Moving a column means changing this and
// the literal 3 with which UpdateFwupProgressDisplay() addresses the revision cell.
constexpr int kStatusColumn = 4;
// How long the dialog waits, when it goes away during a run, for its thread
// to wind down (a transfer under way ends first).
constexpr int kThreadEndWaitMs = 60000;

// The states that ComputeFwupBar() counts as a whole switch. The set serves the bar only:
// CheckFwupFinished() decides by its own list, where 9 also counts as an end although the bar
// gives it half.
bool IsFinalStatus(int status)
{
    switch (status) {
    case 3: case 4: case 5: case 7: case 8: case 10: case 11: case 12: case 13:
        return true;
    default:
        return false;
    }
}

QWidget *MakeNotice(const QString &text, const QString &name, QWidget *parent)
{
    auto *notice = new QWidget(parent);
    notice->setObjectName(name);
    FillAttentionNotice(notice, text);
    return notice;
}

} // namespace

// The parent argument is not passed on, so this is a top-level window and no parent deletes it.
SlavesFwupDialog::SlavesFwupDialog(const QList<StFwupFileSelect> &selection, QWidget *)
    : QDialog(nullptr)
{
    // Comes first because FillTable() and the settings below work on the widgets created here.
    BuildForm();

    CMainWindowServices *services = CMainWindowServices::GetServices();
    QList<SlavesInfo> agents;
    if (services)
        services->GetSlavesInfo("SlavesFwupDialog::SlavesFwupDialog", __LINE__, &agents);
    CDeviceInfoStore *store = CMainWindowServices::RegisteredStore();
    // The known switches lead, not the selection: a selected address that is not among them gets
    // no record, and if an address was selected twice the first entry counts. Without services the
    // list is empty and the run has no targets.
    for (const SlavesInfo &agent : qAsConst(agents)) {
        const StFwupFileSelect *entry = nullptr;
        for (const StFwupFileSelect &select : selection) {
            if (select.mac == agent.m_macAddr) {
                entry = &select;
                break;
            }
        }
        if (!entry)
            continue;
        auto *target = new StFwupTargetInfo;
        target->Route = agent.m_route;
        target->Label = agent.m_label;
        target->ModelName = agent.m_modelName;
        target->SystemName = agent.m_deviceName;
        target->Mac = agent.m_macAddr;
        // The table shows this dash until state 7, 10, 11, 12 or 13 copies the record's revision
        // into the cell.
        target->Revision = QStringLiteral("-");
        if (store) {
            StModelDetailInfo detail;
            store->GetModelDetailInfo(agent.m_macAddr, detail);
            target->CurrentRevision = detail.GetFirmwareRevision();
        }
        target->Status = SLAVES_FWUPDATE_STATUS_WAIT;
        target->FWFilePath = entry->filePath;
        target->FWFileRevision = entry->fileRevision;
        // Starts non-zero, so a failure for which no other result is recorded still reaches
        // GetTznRetMessage() in GetFailureReason().
        target->TznRet = -1;
        OutputDebugLog(QStringLiteral("SlavesFwupDialog::SlavesFwupDialog (%1)%2")
                           .arg(agent.m_deviceName, ConvertMacAddressToString(agent.m_macAddr)));
        m_targets.append(target);
    }
    // Sorted before FillTable(), which builds the rows in list order, and before the thread is
    // given the list.
    m_targets = SortListByRoute(m_targets, 1, [](const StFwupTargetInfo *t) { return t->Route; });

    FillTable();
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    const QString n = QString::number(m_targets.size());
    // The same arguments that TransferText() gives while no switch is done: for three targets 3, 1
    // and 3, meaning the total, the current one and those left.
    m_labelProgress->setText(FwupMsg(1, {n, QStringLiteral("1"), n}));
    m_failedNotice->hide();
    m_transferOnlyNotice->hide();
    m_pushButtonOK->hide();
    m_pushButtonSaveCsv->hide();
    m_pushButtonCancel->show();

    // Named once per dialog, so that the log lines of one run all go to the same file.
    m_logFileName = tr("revup_%1.txt").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    connect(this, &SlavesFwupDialog::UpdateProgressSignal, this, &SlavesFwupDialog::UpdateProgress);
    connect(this, &SlavesFwupDialog::MaxReplyCountSignal, this, &SlavesFwupDialog::OnMaxReplyCount);
    // Queued even for a signal from the GUI thread itself, so the check for the end runs from the
    // event loop, after Slot_Abort() or OnThreadFinished() has returned, and not in the middle of
    // them.
    connect(this, &SlavesFwupDialog::Signal_AbortComplete, this, &SlavesFwupDialog::OnAbortCompleteQueued,
            Qt::QueuedConnection);

    m_summary.startTime = QDateTime::currentDateTime().toString(tr("yyyy/MM/dd hh:mm:ss"));
    m_summary.targetCount = n;

    if (services) {
        // m_idleHeld notes that this call still has to be taken back. CheckFwupFinished() does so
        // at the end of the run, or the destructor if the run never got that far.
        services->SetThreadConditionChangeIdle(true);
        m_idleHeld = true;
    }
    // The thread gets the address of the list and not a copy, so the list is complete and sorted
    // by now, and what either side writes to a record is seen by the other.
    m_thread = new CFwupThread(this, &m_targets);
    connect(m_thread, &QThread::finished, this, &SlavesFwupDialog::OnThreadFinished);
}

SlavesFwupDialog::~SlavesFwupDialog()
{
    // Set before anything else: a status call answered during the wait below then only stores its
    // status, and leaves the table, the log and the report alone.
    m_closing = true;
    disconnect(this, &SlavesFwupDialog::UpdateProgressSignal, this, &SlavesFwupDialog::UpdateProgress);
    delete m_cancelMsgDialog.data();
    bool leaked = false;
    if (m_thread && m_thread->isRunning()) {
        // Only when the dialog goes away during a run (the window is shutting
        // down): stop the run, and answer the thread's status calls while
        // waiting, since the thread waits for them.
        OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" the run is still going; stopping it"));
        emit Signal_Stop();
        QDeadlineTimer deadline(kThreadEndWaitMs);
        // Waits in turns of at most 20 ms and delivers the calls queued for this dialog in
        // between. A plain wait() would hold both sides until the deadline, and the MetaCall
        // filter keeps other posted events from being handled during destruction.
        while (!m_thread->wait(20) && !deadline.hasExpired())
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (m_thread->isRunning()) {
            // The thread still works on the records: leave both behind
            // rather than free them under it.
            OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" the thread did not end; left running"));
            m_thread->setParent(nullptr);
            leaked = true;
        }
    }
    if (!leaked) {
        // Here the thread has ended or never ran, so it no longer uses the records that are freed
        // next.
        delete m_thread;
        qDeleteAll(m_targets);
    }
    m_thread = nullptr;
    m_targets.clear();
    if (m_idleHeld) {
        if (CMainWindowServices *services = CMainWindowServices::GetServices())
            services->SetThreadConditionChangeIdle(false);
    }
}

void SlavesFwupDialog::BuildForm()
{
    setWindowTitle(tr("ファームウェア更新"));
    resize(875, 540);
    setMinimumSize(500, 480);
    auto *layout = new QVBoxLayout(this);

    auto *title = new QLabel(tr("ファームウェア更新"), this);
    title->setObjectName(QStringLiteral("label_title"));
    QFont font = title->font();
    font.setBold(true);
    font.setUnderline(true);
    title->setFont(font);
    layout->addWidget(title);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    layout->addWidget(m_progressBar);

    // Placeholder text; the constructor replaces it with the real counts.
    m_labelProgress = new QLabel(tr("N台中M台目を更新中です…（残りN-M台）"), this);
    m_labelProgress->setObjectName(QStringLiteral("label_progress"));
    m_labelProgress->setMinimumSize(400, 21);
    m_labelProgress->setMaximumHeight(60);
    m_labelProgress->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labelProgress->setWordWrap(true);
    layout->addWidget(m_labelProgress);

    m_failedNotice = MakeNotice(
        tr("実行結果に「失敗」と表示されているエージェントは、ファームウェアの転送に失敗しています。 \n"
           "更新に使用したファームウェアファイルやエージェントとの接続性等を確認してください。"),
        QStringLiteral("widget_failed"), this);
    layout->addWidget(m_failedNotice);
    m_transferOnlyNotice = MakeNotice(
        tr("実行結果に「転送のみ完了」と表示されているエージェントは、転送されたファームウェアが正しく適用されていることを確認できませんでした。 \n"
           "これらの機器については、ファームウェアの適用状況を別途確認してください。 "),
        QStringLiteral("widget_transfer_only"), this);
    layout->addWidget(m_transferOnlyNotice);
    // More than a notice: CreateLogMessage() also writes the run's log through this object, so it
    // must exist before the first status change.
    m_logNotice = new CRunLogNotice(this);
    layout->addWidget(m_logNotice);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView {\n    background-color: white;\n\tcolor:black;\n\tborder: 1px solid gray;\n}\n\n"
        "QHeaderView::section {\n    background-color:rgb(240,240,240);\n    color: black;\n}\n\n"
        "QHeaderView {\n    background-color:rgb(240,240,240);\n    color: black;\n}"));
    m_table->verticalHeader()->hide();
    // The only stretch factor in this layout, so the table takes the height gained when the window
    // grows.
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    m_pushButtonSaveCsv = new QPushButton(tr("実行結果をファイルに出力"), this);
    m_pushButtonSaveCsv->setObjectName(QStringLiteral("pushButtonSaveCsv"));
    buttons->addWidget(m_pushButtonSaveCsv);
    buttons->addStretch(1);
    m_pushButtonCancel = new QPushButton(tr("中断"), this);
    m_pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_pushButtonOK = new QPushButton(tr("OK"), this);
    m_pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press the
    // one that has the focus, such as the cancel button during a run.
    for (QPushButton *button : {m_pushButtonSaveCsv, m_pushButtonCancel, m_pushButtonOK})
        button->setAutoDefault(false);
    buttons->addWidget(m_pushButtonCancel);
    buttons->addWidget(m_pushButtonOK);
    layout->addLayout(buttons);
    // Connected by hand. The slot names and object names also fit
    // QMetaObject::connectSlotsByName(), so a call to that would connect them a second time and
    // each click would run its slot twice.
    connect(m_pushButtonSaveCsv, &QPushButton::clicked, this, &SlavesFwupDialog::on_pushButtonSaveCsv_clicked);
    connect(m_pushButtonCancel, &QPushButton::clicked, this, &SlavesFwupDialog::on_pushButtonCancel_clicked);
    connect(m_pushButtonOK, &QPushButton::clicked, this, &SlavesFwupDialog::on_pushButtonOK_clicked);
}

// The table, the log and the report all take the name from here, so a switch is called the same in
// each; the system name stands in for an empty label.
QString SlavesFwupDialog::NameOf(const StFwupTargetInfo &target) const
{
    return target.Label.isEmpty() ? target.SystemName : target.Label;
}

void SlavesFwupDialog::FillTable()
{
    // With sorting on, setItem() can move the row being filled, and its remaining cells would land
    // in another row. The former setting comes back at the end.
    const bool sorting = m_table->isSortingEnabled();
    m_table->setSortingEnabled(false);
    m_table->blockSignals(true);
    m_table->setColumnCount(5);
    // The catalogue keys are not in column order. Key 3 heads the status column during the run,
    // and CheckFwupFinished() swaps it for key 4 at the end.
    m_table->setHorizontalHeaderLabels({HeaderText(5), HeaderText(1), HeaderText(2), HeaderText(0), HeaderText(3)});
    const int widths[] = {100, 200, 200, 230, 120};
    for (int c = 0; c < 5; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->setRowCount(m_targets.size());
    for (int row = 0; row < m_targets.size(); ++row) {
        const StFwupTargetInfo &target = *m_targets.at(row);
        // The status takes two lines (the state, then the percentage).
        m_table->setRowHeight(row, std::max(kRowHeight, LinesHeight(m_table->fontMetrics(), 2) + 4));
        const QString texts[5] = {target.Route, ConvertToDisplayText(NameOf(target)),
                                  ConvertToDisplayText(target.ModelName), target.Revision,
                                  GetFwupStatusText(target.Status, target)};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setData(kMacRole, target.Mac);
            item->setTextAlignment(c == 2 || c == 3 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter));
            if (c == kStatusColumn)
                item->setToolTip(texts[c]);
            m_table->setItem(row, c, item);
        }
    }
    m_table->blockSignals(false);
    m_table->setSortingEnabled(sorting);
}

// Searches by the stored address and not by the position in m_targets, so the result stays right
// if the rows are ever re-sorted. Gives -1 when there is no such row, which callers have to test
// before using item().
int SlavesFwupDialog::RowOf(const QByteArray &mac) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem *item = m_table->item(row, 0);
        if (item && item->data(kMacRole).toByteArray() == mac)
            return row;
    }
    return -1;
}

// Returns the shared record itself, or null for an address outside this run; the callers then drop
// the report.
StFwupTargetInfo *SlavesFwupDialog::TargetOf(const QByteArray &mac) const
{
    for (StFwupTargetInfo *target : m_targets) {
        if (target->Mac == mac)
            return target;
    }
    return nullptr;
}

void SlavesFwupDialog::SetConfirmRevision(bool confirm)
{
    m_confirmRevision = confirm;
    if (m_thread)
        m_thread->SetConfirmRevision(confirm);
}

// A second call does nothing, so the start signal goes out at most once. m_started also lets
// Slot_Abort() tell a thread that has ended from one that has not begun.
void SlavesFwupDialog::Start()
{
    if (m_started || !m_thread)
        return;
    m_started = true;
    emit Signal_Start();
}

// ---- Texts ------------------------------------------------------------------------

QString SlavesFwupDialog::GetFailureReason(const StFwupTargetInfo &target)
{
    // The first non-zero field wins, in the order SwitchResult, OtherError, TznRet. With
    // SwitchResult 0, OtherError 5 and TznRet -1, the text comes from OtherError; with all three
    // zero the reason is empty.
    if (target.SwitchResult != 0)
        return GetSwitchResultMessage(target.SwitchResult);
    if (target.OtherError != 0)
        return GetGeneralErrorMessage(target.OtherError);
    if (target.TznRet != 0)
        return GetTznRetMessage(static_cast<ETznRet>(target.TznRet));
    return QString();
}

// Only state 4 needs the record, for its failure reason, so that must be stored before the status
// is reported. States 2 and 3 read alike, though only 3 is an end state by itself. An unknown
// status gives an empty text.
QString SlavesFwupDialog::GetFwupStatusText(int status, const StFwupTargetInfo &target)
{
    switch (status) {
    case 0: return FwupMsg(8);
    case 1: return FwupMsg(9);
    case 2: case 3: return FwupMsg(10);
    case 4: return FwupMsg(23, {GetFailureReason(target)});
    case 5: case 8: return FwupMsg(21);
    case 6: return FwupMsg(11);
    case 7: return FwupMsg(12);
    case 9: case 10: return FwupMsg(17);
    case 11: return FwupMsg(13);
    case 12: return FwupMsg(14);
    case 13: return FwupMsg(16);
    default: return QString();
    }
}

QString SlavesFwupDialog::TransferText() const
{
    // States 2, 3, 4 and 9 count as done. With 5 targets and 2 done the arguments are 5, 3 and 3;
    // with all 5 done, std::min() keeps the current number at 5 instead of 6.
    int done = 0;
    for (const StFwupTargetInfo *target : m_targets) {
        const int s = target->Status;
        done += (s == 2 || s == 3 || s == 4 || s == 9) ? 1 : 0;
    }
    const int n = m_targets.size();
    return FwupMsg(1, {QString::number(n), QString::number(std::min(n, done + 1)), QString::number(n - done)});
}

// ---- Progress ---------------------------------------------------------------------

int SlavesFwupDialog::ComputeFwupBar(const QList<int> &statuses, const QList<double> &transferFractions)
{
    // Also guards the division by the number of statuses below.
    if (statuses.isEmpty())
        return 0;
    // Each switch is worth 1, and its transfer fills the first half. Example: states 3, 1
    // (transfer half done) and 0 add 1.0, 0.25 and 0, and 125 / 3 is rounded down to 41 percent.
    double sum = 0;
    for (int i = 0; i < statuses.size(); ++i) {
        const int s = statuses.at(i);
        if (s == 1) {
            // The two lists run in parallel by index; a missing fraction counts as 0, and one
            // outside 0 to 1 is clamped.
            const double f = i < transferFractions.size() ? transferFractions.at(i) : 0.0;
            sum += 0.5 * std::min(1.0, std::max(0.0, f));
        } else if (s == 2 || s == 6 || s == 9) {
            sum += 0.5;
        } else if (IsFinalStatus(s)) {
            sum += 1.0;
        }
    }
    // The small addend keeps floor() from losing a percent when floating-point rounding leaves the
    // quotient a hair below a whole number.
    const int percent = static_cast<int>(std::floor(100.0 * sum / statuses.size() + 1e-9));
    return std::min(100, std::max(0, percent));
}

void SlavesFwupDialog::RaiseBar()
{
    QList<int> statuses;
    QList<double> fractions;
    for (const StFwupTargetInfo *target : qAsConst(m_targets)) {
        statuses.append(target->Status);
        fractions.append(m_transferFraction.value(target->Mac, 0.0));
    }
    const int value = ComputeFwupBar(statuses, fractions);
    // The bar only rises here. A change from state 3, worth a whole switch, to 6, worth half,
    // would lower the computed value, and the bar then stays where it is.
    if (value > m_progressBar->value())
        m_progressBar->setValue(value);
}

int SlavesFwupDialog::SetFwMaxReplyCount(int count)
{
    // A signal instead of a plain write: when emitted from the worker thread it is queued to the
    // GUI thread, so m_expectedReplyCount is written there only, and it arrives ahead of the reply
    // counts sent after it.
    emit MaxReplyCountSignal(count);
    return count;
}

void SlavesFwupDialog::SetFwReplyCount(int count, const QByteArray &mac)
{
    emit UpdateProgressSignal(count, mac);
}

void SlavesFwupDialog::OnMaxReplyCount(int count)
{
    m_expectedReplyCount = count;
}

void SlavesFwupDialog::UpdateProgress(int count, QByteArray mac)
{
    StFwupTargetInfo *target = TargetOf(mac);
    if (!target || count < 0)
        return;
    // A count that comes in once the switch has left the transfer state is dropped, as it would
    // put a percentage behind the new status text. The second test keeps zero out of the divisions
    // below.
    if (target->Status != SLAVES_FWUPDATE_STATUS_TRANSFER || m_expectedReplyCount <= 0)
        return;
    const double fraction = std::min(1.0, double(count) / m_expectedReplyCount);
    // Kept per address and never lowered, so a repeated or late count does not take back what a
    // switch has reached.
    m_transferFraction[mac] = std::max(fraction, m_transferFraction.value(mac, 0.0));
    const int row = RowOf(mac);
    if (row >= 0) {
        QTableWidgetItem *item = m_table->item(row, kStatusColumn);
        QString text = item->text();
        // Removes the previous percentage before the new one is added, so "X(40%)" becomes "X" and
        // then "X(45%)". All from the first bracket on is cut, so the catalogue text for this
        // state must not contain one itself.
        const int cut = text.indexOf(QLatin1Char('('));
        if (cut >= 0)
            text.truncate(cut);
        SetStatusText(item, text + QStringLiteral("(%1%)").arg(static_cast<int>(count * 100.0 / m_expectedReplyCount)));
    }
    RaiseBar();
}

// Updates what a new state changes outside the status cell: the progress label, the revision cell
// and the bar. The record must already hold the new status, because TransferText() and RaiseBar()
// count over the records.
void SlavesFwupDialog::UpdateFwupProgressDisplay(StFwupTargetInfo &target, int status)
{
    switch (status) {
    case 2: case 4: case 9:
        m_labelProgress->setText(TransferText());
        break;
    case 6:
        m_labelProgress->setText(FwupMsg(2));
        break;
    case 7: case 10: {
        m_labelProgress->setText(TransferText());
        const int row = RowOf(target.Mac);
        if (row >= 0)
            m_table->item(row, 3)->setText(target.Revision);
        break;
    }
    case 3:
        m_labelProgress->setText(TransferText());
        break;
    // Either state fills the bar at once, whatever the other switches are doing, and RaiseBar()
    // below cannot lower it again.
    case 5: case 8:
        m_progressBar->setValue(100);
        break;
    default:
        break;
    }
    // These states bring the revision up to date but leave the progress label as it is.
    if (status == 11 || status == 12 || status == 13) {
        const int row = RowOf(target.Mac);
        if (row >= 0)
            m_table->item(row, 3)->setText(target.Revision);
    }
    RaiseBar();
}

// ---- Status changes (GUI thread, the thread waits) ----------------------------------

void SlavesFwupDialog::Slot_ChangeStatus(const QByteArray &mac, const SLAVES_FWUPDATE_STATUS &status)
{
    const TznHandoverScope handover(static_cast<const QObject *>(this));   // the key the thread uses
    StFwupTargetInfo *target = TargetOf(mac);
    if (!target)
        return;
    // Stored before anything is shown, since the label, the bar and the check for the end read it
    // from the record. It is stored even while closing.
    target->Status = status;
    if (m_closing)
        return;
    const int row = RowOf(mac);
    if (row >= 0)
        SetStatusText(m_table->item(row, kStatusColumn), GetFwupStatusText(status, *target));
    UpdateFwupProgressDisplay(*target, status);
    CreateLogMessage(*target, status);
    // Comes last, so that the final switch has its log line before the report is saved, and the
    // closing text is not overwritten by the progress text.
    CheckFwupFinished(false);
}

void SlavesFwupDialog::CreateLogMessage(const StFwupTargetInfo &target, int status)
{
    const QString name = NameOf(target);
    // For a file with the unknown-revision marker, most entries show the catalogue's own wording
    // in place of the marker.
    const bool unknown = target.FWFileRevision == FwUnknownRevisionText();
    const QString shown = unknown ? FwupLogMsg(9) : target.FWFileRevision;
    QStringList entries;
    switch (status) {
    case 1:
        entries << FwupLogMsg(0, {name, target.CurrentRevision}) << FwupLogMsg(1, {name, target.FWFilePath, shown});
        break;
    case 2: case 13:
        entries << FwupLogMsg(2, {name, target.FWFilePath, shown});
        break;
    case 3:
        // State 3 writes this line only for a file of unknown revision; with a known one it adds
        // nothing to the log.
        if (unknown)
            entries << FwupLogMsg(2, {name, target.FWFilePath, FwupLogMsg(9)});
        break;
    case 4:
        entries << FwupLogMsg(3, {name, target.FWFilePath, shown, GetFailureReason(target)});
        OutputDebugLog(QStringLiteral("%1 SwitchRestul:%2, OtherError:%3, TznRet: %4")
                           .arg(Where("CreateLogMessage", __LINE__))
                           .arg(target.SwitchResult)
                           .arg(target.OtherError)
                           .arg(target.TznRet));
        break;
    case 5: case 8:
        entries << FwupLogMsg(7, {name});
        break;
    case 7:
        entries << FwupLogMsg(4, {name, target.Revision});
        break;
    case 9:
        entries << FwupLogMsg(8, {name, target.FWFilePath, target.FWFileRevision});
        break;
    case 11:
        entries << FwupLogMsg(6, {name, target.Revision, target.FWFileRevision});
        break;
    case 12:
        entries << FwupLogMsg(5, {name});
        break;
    default:
        break;
    }
    if (entries.isEmpty())
        return;
    // State 1 produces two entries; they share one time stamp and go out in a single Append().
    const QString time = QDateTime::currentDateTime().toString(tr("yyyy/MM/dd hh:mm:ss"));
    QString text;
    for (const QString &entry : qAsConst(entries))
        text += time + QLatin1Char(' ') + entry + QStringLiteral("\r\n");
    m_logNotice->Append(QStringLiteral("revup/"), m_logFileName, text);
}

// ---- The end of the run -------------------------------------------------------------

void SlavesFwupDialog::CheckFwupFinished(bool force)
{
    // This is called after status changes, after an abort and when the thread ends. The flag lets
    // the closing steps run once, or the report would be saved again.
    if (m_ended)
        return;
    // A switch in state 5 or 8 shows a stopped run just as a request through Slot_Abort() does.
    // The result matters only for state 2 below.
    bool stopped = m_stopRequested;
    for (const StFwupTargetInfo *target : qAsConst(m_targets))
        stopped = stopped || target->Status == 5 || target->Status == 8;
    int completed = 0, transferOnly = 0, failed = 0, notExecuted = 0, aborted = 0;
    for (const StFwupTargetInfo *target : qAsConst(m_targets)) {
        switch (target->Status) {
        case 3: case 7: ++completed; break;
        case 11: case 12: case 13: ++transferOnly; break;
        // While the run goes on, state 2 is a step on the way and keeps the run open. After a
        // stop, or once the thread has ended, it is taken as the final one.
        case 2: transferOnly += (stopped || force) ? 1 : 0; break;
        case 4: ++failed; break;
        case 9: case 10: ++notExecuted; break;
        case 5: case 8: ++aborted; break;
        // Only when the thread has ended without settling a switch.
        case 0: notExecuted += force ? 1 : 0; break;
        case 1: case 6: aborted += force ? 1 : 0; break;
        default: break;
        }
    }
    const int n = m_targets.size();
    // A switch adds to one counter at most, so the sum reaches n only when all have an end state.
    // With states 3, 4, 9 and 1 it is 3 of 4 and the run stays open, unless force counts the 1 as
    // aborted. With no targets the first call ends the run.
    if (completed + transferOnly + failed + notExecuted + aborted < n)
        return;
    m_ended = true;
    auto num = [](int v) { return QString::number(v); };
    if (aborted > 0)
        m_labelProgress->setText(FwupMsg(5, {num(completed), num(transferOnly), num(failed), num(notExecuted), num(aborted)}));
    else
        m_labelProgress->setText(FwupMsg(3, {num(completed), num(transferOnly), num(failed), num(notExecuted)}));
    m_failedNotice->setVisible(failed > 0);
    m_transferOnlyNotice->setVisible(transferOnly > 0);
    m_pushButtonCancel->hide();
    if (QTableWidgetItem *header = m_table->horizontalHeaderItem(kStatusColumn))
        header->setText(HeaderText(4));
    m_progressBar->setValue(100);

    m_summary.endTime = QDateTime::currentDateTime().toString(tr("yyyy/MM/dd hh:mm:ss"));
    m_summary.completedCount = num(completed);
    m_summary.abortedCount = num(aborted);
    m_summary.transferOnlyCount = num(transferOnly);
    m_summary.failedCount = num(failed);
    m_summary.notExecutedCount = num(notExecuted);
    m_summary.details.clear();
    for (const StFwupTargetInfo *target : qAsConst(m_targets)) {
        StResultDetail detail;
        // Line breaks serve the table cell; the report gets the text on one line.
        detail.result = GetFwupStatusText(target->Status, *target).remove(QLatin1Char('\n'));
        detail.route = target->Route;
        detail.modelName = target->ModelName;
        detail.deviceName = NameOf(*target);
        detail.fwFile = QFileInfo(target->FWFilePath).fileName();
        detail.fwFileRevision = target->FWFileRevision;
        detail.revisionBefore = target->CurrentRevision;
        detail.revisionAfter = target->Revision;
        m_summary.details.append(detail);
    }
    // The summary is kept after this, because the CSV button writes from it.
    m_reportOutcome = SaveResultReport(RESULT_KIND_FWUP, this, m_summary);
    ++m_reportSaves;
    // Given back as soon as the run ends and not when the user closes the window; clearing the
    // flag keeps the destructor from doing it again.
    if (m_idleHeld) {
        if (CMainWindowServices *services = CMainWindowServices::GetServices())
            services->SetThreadConditionChangeIdle(false);
        m_idleHeld = false;
    }
    // Shows nothing while the thread is still winding down; OnThreadFinished() then calls it
    // again.
    ShowEndButtons();
}

void SlavesFwupDialog::ShowEndButtons()
{
    // OK only once the thread has finished, so that closing never waits for
    // a thread that waits for this dialog.
    const bool done = m_ended && m_threadFinished;
    m_pushButtonOK->setVisible(done);
    m_pushButtonSaveCsv->setVisible(done);
    if (done)
        m_pushButtonOK->setFocus();
}

void SlavesFwupDialog::OnThreadFinished()
{
    // Set first, because CheckFwupFinished() below leads to ShowEndButtons(), which tests it.
    m_threadFinished = true;
    OutputDebugLog(Where(__func__, __LINE__));
    // No further status will come from the thread, so force settles the switches still in state 0,
    // 1, 2 or 6.
    CheckFwupFinished(true);
    ShowEndButtons();
    // A confirmation still waiting for the abort hears that it is over.
    if (m_stopRequested)
        emit Signal_AbortComplete();
}

void SlavesFwupDialog::OnAbortCompleteQueued()
{
    // A stop request alone can turn state 2 into an end state without any status change, and this
    // check notices it.
    CheckFwupFinished(false);
}

// ---- Cancel -------------------------------------------------------------------------

void SlavesFwupDialog::on_pushButtonCancel_clicked()
{
    // Removes a confirmation left from an earlier click, so there is at most one; deleting null
    // does nothing.
    delete m_cancelMsgDialog.data();
    auto *dialog = new CancelMsgDialog(CancelMsgDialog::KindFwupQuestion, this);
    m_cancelMsgDialog = dialog;
    dialog->setWindowFlags((dialog->windowFlags() | Qt::CustomizeWindowHint)
                           & ~(Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint));
    dialog->setModal(true);
    // show() returns at once, so no nested event loop runs here. The modal flag blocks input to
    // this dialog, while the run's status calls are still handled behind the question.
    dialog->show();
}

void SlavesFwupDialog::Slot_AbortComplete()
{
    emit Signal_AbortComplete();
}

void SlavesFwupDialog::Slot_Abort()
{
    // Set before the signal goes out, so that any check that follows already treats the run as
    // stopped.
    m_stopRequested = true;
    emit Signal_Stop();
    // A run that has already ended has nothing left to stop.
    if (m_threadFinished || (m_thread && !m_thread->isRunning() && m_started))
        emit Signal_AbortComplete();
}

void SlavesFwupDialog::Slot_Pause()
{
    emit Signal_Pause();
}

// The timer has this dialog as its context, so a resume still pending when the dialog is destroyed
// is dropped.
void SlavesFwupDialog::Slot_Resume()
{
    // Passed on from the event loop: the confirmation's Yes sends the resume
    // and then the abort, and the thread must see the stop before it runs
    // again, or a paused run would step on into the revision check.
    QTimer::singleShot(0, this, [this] { emit Signal_Resume(); });
}

// ---- Closing and saving -------------------------------------------------------------

void SlavesFwupDialog::on_pushButtonOK_clicked()
{
    accept();
}

// The button is hidden until the run is over, so m_summary is complete by then. The proposed name
// carries the time of the click, not of the run, and an empty path writes nothing.
void SlavesFwupDialog::on_pushButtonSaveCsv_clicked()
{
    const QString proposed = GetFolderPath(2) + QDir::separator() + QStringLiteral("result_revup_")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString path =
        ChooseFile(this, EChooserKind::SaveFile, tr("CSVエクスポート"), proposed, tr("CSV (*.csv);;All Files (*)"));
    if (path.isEmpty())
        return;
    WriteResultReport(RESULT_KIND_FWUP, path, this, m_summary);
}

// Takes each key that reaches the dialog and does not call QDialog, whose handler would dismiss
// the window on Escape even in the middle of a run.
void SlavesFwupDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        OutputDebugLog(Where(__func__, __LINE__));
    event->accept();
}

#ifdef TZN_RACE_DETECTOR
// The handover has to come before QDialog::event(), because that is where a queued slot call is
// carried out.
bool SlavesFwupDialog::event(QEvent *event)
{
    // The firmware thread's status calls (Slot_ChangeStatus).
    TznHandoverAcquireBeforeMetaCall(this, event);
    return QDialog::event(event);
}
#endif

// The test is the same as in ShowEndButtons(), so closing the window becomes possible at the
// moment OK appears.
void SlavesFwupDialog::closeEvent(QCloseEvent *event)
{
    // Window managers may offer a close that the flags removed: a run keeps
    // its window until OK.
    if (!(m_ended && m_threadFinished)) {
        OutputDebugLog(Where(__func__, __LINE__) + QStringLiteral(" close ignored while the run goes on"));
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
