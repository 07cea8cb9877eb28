/*
 * Runs a CONFIG import or export over the chosen switches one after another, shows progress and
 * results in a table, and writes a log and a report. Begin() builds the target list and
 * StartNextSlave() runs one transfer thread; its FinUpdate signal leads to SlaveOperateFin(),
 * which stores the result and starts the next switch or calls FinishOperate(). m_handled is the
 * index of the current switch, so its result and log lines must be written before it moves on.
 * Cancelling holds back the next start while the question is open, then resumes or marks the rest
 * as aborted.
 */
#include "slaves_config_dialog.h"

#include "cancelmsgdialog.h"
#include "config_transfer_threads.h"
#include "device_info_store.h"
#include "file_chooser.h"
#include "main_window_services.h"
#include "route_sort.h"
#include "run_log_notice.h"
#include "string_resource_common.h"
#include "text_rows.h"
#include "tzn_standard_c_lib.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString Now(const char *format)
{
    return QDateTime::currentDateTime().toString(QCoreApplication::translate("QWidget", format));
}

CMainWindowServices *Services()
{
    return CMainWindowServices::GetServices();
}

} // namespace

// Overall percentage while a switch is in progress: the handled switches plus the fraction of the
// current one. With 1 handled, fraction 0.5 and 4 targets, 1.5 * 100 / 4 = 37.5 gives 37.
int ConfigImportProgressValue(int handled, double fraction, int targets)
{
    if (targets <= 0)
        return 100;
    fraction = std::min(std::max(fraction, 0.0), 1.0);
    const double value = (handled + fraction) * 100.0 / targets;
    // The tiny addition stops rounding errors from costing a percent: 0.29 * 100 in binary
    // floating point lies just below 29 and would be floored to 28.
    return std::min(100, std::max(0, static_cast<int>(std::floor(value + 1e-9))));
}

// Only builds the widgets; the list is matched and the run started in Begin(), which also replaces
// the placeholder text of the progress label.
CSlavesConfigDialog::CSlavesConfigDialog(EKind kind, const QList<StConfigFileSelInfo> &list, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_list(list)
{
    const bool import = kind == eImport;
    setFont(QFont(QStringLiteral("Meiryo UI")));
    resize(855, 480);
    setMinimumSize(500, 480);
    setWindowTitle(import ? tr("CONFIGのインポート") : tr("CONFIGのエクスポート"));

    auto *layout = new QVBoxLayout(this);
    m_labelTitle = new QLabel(windowTitle(), this);
    m_labelTitle->setObjectName(QStringLiteral("label_titile"));
    m_labelTitle->setMinimumSize(250, 21);
    m_labelTitle->setWordWrap(true);
    layout->addWidget(m_labelTitle);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    layout->addWidget(m_progressBar);
    m_labelDoing = new QLabel(import ? tr("N台中M台目をインポート中です…（残りN-M台）")
                                     : tr("N台中M台目をエクスポート中です…（残りN-M台）"),
                              this);
    m_labelDoing->setObjectName(QStringLiteral("label_doing"));
    m_labelDoing->setMinimumSize(400, 21);
    // Two lines of the font in use, Japanese included, and at least the
    // form's 60 pixels.
    m_labelDoing->setMaximumHeight(std::max(60, LinesHeight(m_labelDoing->fontMetrics(), 2)));
    m_labelDoing->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labelDoing->setWordWrap(true);
    layout->addWidget(m_labelDoing);

    auto *failedRow = new QHBoxLayout;
    m_failedPicture = new QLabel(this);
    m_failedPicture->setObjectName(QStringLiteral("FailedLabel_Picture"));
    m_failedPicture->setPixmap(QPixmap(QStringLiteral(":/TZNmonitor/Resources/attention.png")));
    m_failedText = new QLabel(
        import ? tr("実行結果に「失敗」と表示されているエージェントは、CONFIGのインポートに失敗しています。\nインポートに使用したファイルやエージェントとの接続性等を確認してください。")
               : tr("実行結果に「失敗」と表示されているエージェントは、CONFIGのエクスポートに失敗しています。 \n機器の設定状態やエージェントとの接続性等を確認してください。"),
        this);
    m_failedText->setObjectName(QStringLiteral("FailedLabel_Text"));
    m_failedText->setMinimumHeight(46);
    failedRow->addWidget(m_failedPicture);
    failedRow->addWidget(m_failedText, 1);
    layout->addLayout(failedRow);
    m_logNotice = new CRunLogNotice(this);
    layout->addWidget(m_logNotice);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidget_SlaveInfo"));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->setMinimumSectionSize(35);
    m_table->verticalHeader()->hide();
    m_table->setStyleSheet(QStringLiteral("QTableWidget{background-color:white;color:black;border:1px solid gray;}"
                                          "QHeaderView::section{background-color:rgb(240,240,240);}"));
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    m_saveCsv = new QPushButton(tr("実行結果をファイルに出力"), this);
    m_saveCsv->setObjectName(QStringLiteral("pushButtonSaveCsv"));
    m_cancel = new QPushButton(tr("中断"), this);
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    for (QPushButton *button : {m_saveCsv, m_cancel, m_ok})
        button->setAutoDefault(false);
    buttons->addWidget(m_saveCsv);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    // Connects the on_..._clicked() slots through the object names set above, so renaming a button
    // or its slot breaks the connection without a compile error. It has to come after the buttons
    // exist.
    QMetaObject::connectSlotsByName(this);
}

// FinishOperate() passes the same false at the end of a run; this covers a dialog that is
// destroyed before reaching it.
CSlavesConfigDialog::~CSlavesConfigDialog()
{
    // A thread still winding down is a child and waits in its destructor.
    if (!m_finished && Services())
        Services()->SetThreadConditionChangeIdle(false);
}

void CSlavesConfigDialog::Begin()
{
    QList<SlavesInfo> agents;
    if (CMainWindowServices *services = Services())
        services->GetSlavesInfo(__func__, __LINE__, &agents);
    for (const SlavesInfo &agent : qAsConst(agents)) {
        // Matching by MAC against the current agent list drops chosen switches that are no longer
        // in it and takes route and names from the current data. Were a MAC chosen twice, its
        // first entry would supply the file.
        auto entry = std::find_if(m_list.cbegin(), m_list.cend(),
                                  [&](const StConfigFileSelInfo &e) { return e.mac == agent.m_macAddr; });
        if (entry == m_list.cend())
            continue;
        StConfigTargetInfo row;
        row.route = agent.m_route;
        row.label = agent.m_label;
        row.modelName = agent.m_modelName;
        row.deviceName = agent.m_deviceName;
        row.mac = agent.m_macAddr;
        row.filePath = entry->filePath;
        m_targets.append(row);
    }
    // Farthest switch first, the one next to the PC last.
    m_targets = SortListByRoute(m_targets, 1, [](const StConfigTargetInfo &row) { return row.route; });
    // The rows stay in agent-list order if a route cannot be read. From here on m_targets must
    // keep its order and size, since m_handled indexes it.
    m_targetCount = m_targets.size();
    CreateHeaderList_SlaveInfo();
    DispList_SlaveInfo();

    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_failedPicture->hide();
    m_failedText->hide();
    m_saveCsv->hide();

    if (m_targetCount == 0) {
        // None of the chosen agents is left: nothing to run, say so and end.
        m_finished = true;
        m_labelDoing->setText(tr("選択したエージェントがエージェント一覧に見つからないため、実行できませんでした。"));
        m_cancel->hide();
        m_ok->show();
        return;
    }
    // Total, number of the current switch, and switches left including it: with 5 targets the
    // start gives 5, 1, 5 and after two handled 5, 3, 3.
    m_labelDoing->setText(Message(0, {QString::number(m_targetCount), QString::number(m_handled + 1),
                                      QString::number(m_targetCount - m_handled)}));
    m_ok->hide();
    m_cancel->show();

    m_summary.startTime = Now("yyyy/MM/dd hh:mm:ss");
    m_summary.targetCount = QString::number(m_targetCount);
    m_logFileName = (m_kind == eImport ? QStringLiteral("cfg_import_%1.txt") : QStringLiteral("cfg_export_%1.txt"))
                        .arg(Now("yyyyMMddhhmmss"));
    if (CMainWindowServices *services = Services())
        services->SetThreadConditionChangeIdle(true);
    StartNextSlave();
}

QString CSlavesConfigDialog::LogFolder() const
{
    return m_kind == eImport ? QStringLiteral("cfg_import/") : QStringLiteral("cfg_export/");
}

QString CSlavesConfigDialog::Message(int key, const QStringList &args) const
{
    QList<QByteArray> utf8;
    for (const QString &arg : args)
        utf8 << arg.toUtf8();
    // At most five arguments fit; unused slots stay null. The pointers lead into utf8, which
    // therefore has to live until the message has been built.
    const char *argv[5] = {};
    for (int i = 0; i < utf8.size() && i < 5; ++i)
        argv[i] = utf8.at(i).constData();
    const QVariant k = m_kind == eImport ? QTznVariant(eConfigImportMessageType, key)
                                         : QTznVariant(eConfigExportMessageType, key);
    return GetResourceMsgArgs(k, argv);
}

int CSlavesConfigDialog::ProgressValue() const
{
    return m_progressBar->value();
}

void CSlavesConfigDialog::SetProgress(int value)
{
    // The bar never moves back.
    value = std::min(100, std::max(value, m_progressBar->value()));
    m_progressBar->setValue(value);
}

// m_handled must be below the number of targets, as the row is read without a check.
void CSlavesConfigDialog::StartNextSlave()
{
    CreateLogMsg(0);
    const StConfigTargetInfo &row = m_targets.at(m_handled);
    CConfigTransferThread *thread = CreateThread(row.mac, row.filePath);
    m_thread = thread;
    // Connected and announced as running before Start(), so an early end of the thread can neither
    // be missed nor be overtaken by the running flag.
    connect(thread, &CConfigTransferThread::FinUpdate, this, &CSlavesConfigDialog::SlaveOperateFin);
    if (CMainWindowServices *services = Services())
        services->SetSlavesOperateRunning(true);
    thread->Start();
}

void CSlavesConfigDialog::SlaveOperateFin()
{
    // After an abort m_handled already equals the target count, so the late signal of a transfer
    // that was still running is dropped here.
    if (m_targetCount == 0 || m_handled >= m_targetCount)
        return;
    ApplyOperateResult();
    DispList_SlaveInfo();
    ++m_handled;
    ProgressAtSwitchEnd();
    if (m_handled < m_targetCount)
        m_labelDoing->setText(Message(0, {QString::number(m_targetCount), QString::number(m_handled + 1),
                                          QString::number(m_targetCount - m_handled)}));
    // When the signal arrives the thread may not have left its run yet; deleting it then would
    // hold up the GUI thread in the waiting destructor, so the deletion is left to finished().
    if (CConfigTransferThread *thread = m_thread.data()) {
        disconnect(thread, &CConfigTransferThread::FinUpdate, this, &CSlavesConfigDialog::SlaveOperateFin);
        if (thread->isFinished())
            delete thread;
        else
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    }
    // A null m_thread tells on_pushButtonCancel_clicked() that no transfer is under way and that
    // it may have to start the next one.
    m_thread = nullptr;
    if (CMainWindowServices *services = Services())
        services->SetSlavesOperateRunning(false);
    if (m_handled >= m_targetCount) {
        m_progressBar->setValue(100);
        FinishOperate();
    } else if (!m_cancelRequested) {
        // While the cancel question is open nothing is started here; a No starts the next switch
        // from the button handler.
        StartNextSlave();
    }
    emit SwitchHandled();
}

void CSlavesConfigDialog::ProgressAtSwitchEnd()
{
    // Whole percents rounded down: three targets give 33, 66 and 100.
    SetProgress(m_targetCount > 0 ? m_handled * 100 / m_targetCount : 100);
}

void CSlavesConfigDialog::ApplyOperateResult()
{
    StConfigTargetInfo &row = m_targets[m_handled];
    const QList<StSlavesOperateResult> results =
        Services() ? Services()->GetSlavesOperateResultList() : QList<StSlavesOperateResult>();
    for (const StSlavesOperateResult &result : results) {
        if (result.mac != row.mac)
            continue;
        row.state = result.state;
        row.result = result.result;
        row.switchResult = result.switchResult;
        row.otherError = result.otherError;
        break;
    }
    // States of a row: 0 not handled yet, 1 completed, 3 aborted, 4 failed.
    if (row.state == 1) {
        if (m_kind == eImport) {
            if (CDeviceInfoStore *store = CMainWindowServices::RegisteredStore())
                store->ChangeConfigApplyInfo(row.mac, Now("yyyy/MM/dd hh:mm:ss"), row.filePath);
        }
        CreateLogMsg(1);
    } else if (row.state == 4) {
        CreateLogMsg(2);
    } else {
        // No result arrived for this switch: it counts as failed.
        row.state = 4;
        // FailureReason() turns this -1 into text as long as neither of the two other codes is
        // set. A state other than 1 and 4 ends up here too.
        row.result = -1;
        CreateLogMsg(2);
    }
}

QString CSlavesConfigDialog::FailureReason(const StConfigTargetInfo &row) const
{
    // The first non-zero code supplies the text, in the order switch result, other error, return
    // value; the last is used even when it is zero.
    if (row.switchResult != 0)
        return GetSwitchResultMessage(row.switchResult);
    if (row.otherError != 0)
        return GetGeneralErrorMessage(row.otherError);
    return GetTznRetMessage(static_cast<ETznRet>(row.result));
}

QString CSlavesConfigDialog::GetResultText(const StConfigTargetInfo &row, bool singleLine) const
{
    // The one-line form goes into the report, the other into the table, where the reason stands on
    // a second line. A row not handled yet gives an empty text.
    switch (row.state) {
    case 1:
        return Message(4);
    case 3:
        return Message(6);
    case 4:
        return Message(singleLine ? 7 : 8, {FailureReason(row)});
    default:
        return QString();
    }
}

// kind is 0 for the start of a switch, 1 for success, 2 for failure and 3 for an abort. The line
// is about the row at m_handled.
void CSlavesConfigDialog::CreateLogMsg(int kind)
{
    if (m_handled >= m_targets.size())
        return;
    const StConfigTargetInfo &row = m_targets.at(m_handled);
    // The name is the first argument. An import adds its file at the start, an export only on
    // success, a failure adds the reason, and an abort nothing more.
    QStringList args{row.Name()};
    const bool import = m_kind == eImport;
    if (kind == 0 && import)
        args << row.filePath;
    else if (kind == 1 && !import)
        args << row.filePath;
    else if (kind == 2)
        args << FailureReason(row);
    if (kind == 2)
        OutputDebugLog(QStringLiteral("%1:L%2: SwitchRestul:%3, OtherError:%4, TznRet: %5")
                           .arg(import ? QStringLiteral("SlavesConfigApplyDialog::CreateLogMsg")
                                       : QStringLiteral("SlavesOperateDialog::CreateLogMsg"))
                           .arg(__LINE__)
                           .arg(row.switchResult)
                           .arg(row.otherError)
                           .arg(row.result));
    QList<QByteArray> utf8;
    for (const QString &arg : qAsConst(args))
        utf8 << arg.toUtf8();
    const char *argv[5] = {};
    for (int i = 0; i < utf8.size() && i < 5; ++i)
        argv[i] = utf8.at(i).constData();
    const QVariant key = import ? QTznVariant(eConfigImportLogMessageType, kind)
                                : QTznVariant(eConfigExportLogMessageType, kind);
    const QString line = Now("yyyy/MM/dd hh:mm:ss") + QLatin1Char(' ') + GetResourceMsgArgs(key, argv)
                         + QStringLiteral("\r\n");
    m_logNotice->Append(LogFolder(), m_logFileName, line);
}

void CSlavesConfigDialog::CreateHeaderList_SlaveInfo()
{
    m_table->clear();
    m_table->setColumnCount(4);
    QStringList headers;
    for (int key : {5, 1, 2, 4})
        headers << GetResourceMsg(QTznVariant(eFwupConfigTableHeaderStringType, key));
    m_table->setHorizontalHeaderLabels(headers);
    const int widths[] = {100, 230, 180, 150};
    for (int i = 0; i < 4; ++i)
        m_table->setColumnWidth(i, widths[i]);
}

void CSlavesConfigDialog::DispList_SlaveInfo()
{
    m_table->clearContents();
    m_table->setRowCount(m_targets.size());
    // With sorting on, setItem() could move a row while it is being filled, and the following
    // cells would land in another one.
    m_table->setSortingEnabled(false);
    const bool blocked = m_table->blockSignals(true);
    auto item = [](const QString &text, Qt::Alignment alignment) {
        auto *cell = new QTableWidgetItem(text);
        cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        if (alignment)
            cell->setTextAlignment(alignment);
        return cell;
    };
    for (int i = 0; i < m_targets.size(); ++i) {
        const StConfigTargetInfo &row = m_targets.at(i);
        m_table->setRowHeight(i, 35);
        m_table->setItem(i, 0, item(row.route, Qt::AlignCenter));
        m_table->setItem(i, 1, item(row.Name(), m_kind == eImport ? Qt::Alignment() : Qt::AlignCenter));
        m_table->setItem(i, 2, item(row.modelName, Qt::AlignLeft | Qt::AlignVCenter));
        m_table->setItem(i, 3, item(GetResultText(row, false), Qt::AlignCenter));
        // A failure's reason is on a second line, which must not be cut off
        // where the font is taller than the 35 pixels allow.
        m_table->resizeRowToContents(i);
        if (m_table->rowHeight(i) < 35)
            m_table->setRowHeight(i, 35);
    }
    m_table->blockSignals(blocked);
}

// Starts from an empty list and reads the rows' states, so it has to run after the last state is
// set. The report gets the file name without its folder.
void CSlavesConfigDialog::CreateResultDetailList()
{
    m_summary.details.clear();
    for (const StConfigTargetInfo &row : qAsConst(m_targets)) {
        StResultDetail detail;
        detail.result = GetResultText(row, true);
        detail.route = row.route;
        detail.modelName = row.modelName;
        detail.deviceName = row.Name();
        if (m_kind == eImport)
            detail.configFile = QFileInfo(row.filePath).fileName();
        else
            detail.exportedConfig = QFileInfo(row.filePath).fileName();
        m_summary.details.append(detail);
    }
}

void CSlavesConfigDialog::FinishOperate()
{
    // Runs once: if the last switch ends while the cancel question is open, a Yes calls this again
    // and must not write a second report.
    if (m_finished)
        return;
    // Set before the report is saved, because a failed save opens a modal message box whose event
    // loop can deliver further events to this dialog.
    m_finished = true;
    m_completed = m_failed = m_aborted = 0;
    for (const StConfigTargetInfo &row : qAsConst(m_targets)) {
        if (row.state == 1)
            ++m_completed;
        else if (row.state == 4)
            ++m_failed;
        else if (row.state == 3)
            ++m_aborted;
    }
    if (m_aborted != 0)
        m_labelDoing->setText(
            Message(3, {QString::number(m_completed), QString::number(m_failed), QString::number(m_aborted)}));
    else
        m_labelDoing->setText(Message(1, {QString::number(m_completed), QString::number(m_failed)}));
    if (m_failed != 0) {
        m_failedPicture->show();
        m_failedText->show();
    }
    m_summary.endTime = Now("yyyy/MM/dd hh:mm:ss");
    m_summary.completedCount = QString::number(m_completed);
    m_summary.abortedCount = QString::number(m_aborted);
    m_summary.failedCount = QString::number(m_failed);
    CreateResultDetailList();
    m_ok->show();
    m_saveCsv->show();
    m_cancel->hide();
    SaveResultReport(ReportKind(), this, m_summary);
    if (CMainWindowServices *services = Services())
        services->SetThreadConditionChangeIdle(false);
}

void CSlavesConfigDialog::AbortRemainingSlaves()
{
    // The switch being transferred still has state 0, so it is marked as aborted too. The loop
    // leaves m_handled at the end of the list, which makes SlaveOperateFin() ignore its later
    // signal.
    while (m_handled < m_targets.size()) {
        StConfigTargetInfo &row = m_targets[m_handled];
        if (row.state == 0) {
            row.state = 3;
            CreateLogMsg(3);
        }
        ++m_handled;
    }
}

void CSlavesConfigDialog::on_pushButtonOK_clicked()
{
    accept();
}

void CSlavesConfigDialog::on_pushButtonCancel_clicked()
{
    if (m_finished)
        return;
    // Set before asking: the question runs an event loop in which the current transfer can end,
    // and SlaveOperateFin() then records the result without starting the next switch.
    m_cancelRequested = true;
    const int kind = m_kind == eImport ? CancelMsgDialog::KindConfigImportQuestion
                                       : CancelMsgDialog::KindConfigExportQuestion;
    m_askingCancel = true;
    const int answer = AskCancel(kind);
    m_askingCancel = false;
    if (answer == 0) {
        m_cancelRequested = false;
        // If the transfer ended while the question was open, nothing is running any more and the
        // next switch is started here: with 3 targets and the second ending meanwhile, the third.
        // If it still runs, SlaveOperateFin() goes on as usual.
        if (!m_thread && m_handled < m_targetCount && !m_finished)
            StartNextSlave();
        return;
    }
    m_progressBar->setValue(100);
    // The remaining rows need their aborted state before FinishOperate() counts them and saves the
    // report; the table is redrawn afterwards to show it.
    AbortRemainingSlaves();
    FinishOperate();
    DispList_SlaveInfo();
    ShowCancelNotice(m_kind == eImport ? CancelMsgDialog::KindConfigImportNotice
                                       : CancelMsgDialog::KindConfigExportNotice);
}

int CSlavesConfigDialog::AskCancel(int kind)
{
    auto *dialog = new CancelMsgDialog(kind, this);
    // Takes the help and close buttons off the title bar; CustomizeWindowHint keeps the default
    // ones from coming back. Done before exec(), as changing the flags of a visible window hides
    // it.
    dialog->setWindowFlags((dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint)
                           | Qt::CustomizeWindowHint);
    const int answer = dialog->exec() == QDialog::Accepted ? 1 : 0;
    delete dialog;
    return answer;
}

void CSlavesConfigDialog::ShowCancelNotice(int kind)
{
    auto *notice = new CancelMsgDialog(kind, this);
    notice->setWindowFlags((notice->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint)
                           | Qt::CustomizeWindowHint);
    notice->exec();
}

void CSlavesConfigDialog::on_pushButtonSaveCsv_clicked()
{
    const QString proposed = GetFolderPath(2) + QDir::separator()
                             + (m_kind == eImport ? QStringLiteral("result_cfg_import_")
                                                  : QStringLiteral("result_cfg_export_"))
                             + Now("yyyyMMddhhmmss");
    const QString path = ChooseFile(this, EChooserKind::SaveFile, tr("CSVエクスポート"), proposed,
                                    QStringLiteral("CSV (*.csv);;All Files (*)"));
    if (path.isEmpty())
        return;
    // m_summary is complete here, as Begin() hides this button until FinishOperate() has filled
    // it. A file already at path is replaced.
    WriteResultReport(ReportKind(), path, this, m_summary);
}

void CSlavesConfigDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        OutputDebugLog(QStringLiteral("%1:L%2: Escape ignored").arg(QLatin1String(metaObject()->className())).arg(__LINE__));
    // No key is passed on to QDialog, whose handling of Escape would reject the dialog even in the
    // middle of a run.
    event->accept();
}

void CSlavesConfigDialog::closeEvent(QCloseEvent *event)
{
    OutputDebugLog(QStringLiteral("%1:L%2: close%3")
                       .arg(QLatin1String(metaObject()->className()))
                       .arg(__LINE__)
                       .arg(m_finished ? QString() : QStringLiteral(" ignored while the run goes on")));
    // Only a finished run, or one that found no targets, may be closed; until then the way out is
    // the cancel button.
    if (m_finished)
        event->accept();
    else
        event->ignore();
}
