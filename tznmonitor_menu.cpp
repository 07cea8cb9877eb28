// The main window's menu and file commands.
#include "tznmonitor.h"

#include "grv8675_setting_display.h"

#include "base_setting_dialog.h"
#include "legal_dialog.h"
#include "model_info.h"
#include "network_manager.h"
#include "ping_send_dialog.h"
#include "snapshot.h"
#include "snapshot_save_dialog.h"
#include "tzn_standard_c_lib.h"
#include "tzn_version.h"
#include "tzn_vlan_id_setting.h"
#include "whole_map.h"
#include "whole_map_vlan_update_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScopedPointer>

namespace {
const QString kProductTitle = QStringLiteral("Ostrel Quorvane");
// The working files keep these fixed names in the folder that GetFolderPath(1) returns. Files the
// user picks are copied to or from them, or imported.
const QString kSnapshotFileName = QStringLiteral("snapshot.nms");
const QString kLabelSettingFileName = QStringLiteral("label_setting.nml");

// A file that is read-only for everybody would leave a working copy the
// program could not write into; other permission sets are the user's choice.
// The "user" bits tell what this process may do, not the file's mode, so
// they take no part in the test.
void MakeWritableIfReadOnlyForAll(const QString &path)
{
    // Mode 0444 matches and becomes 0666, while 0400 and 0644 are left alone. A path that does not
    // exist reports no permissions and matches nothing.
    const QFileDevice::Permissions mode =
        QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (mode == readOnly)
        QFile::setPermissions(path, readOnly | QFileDevice::ReadUser | QFileDevice::WriteOwner
                                        | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
}

// Canonical paths resolve links and "..", so two spellings of one file compare equal. They are
// empty for a missing file, which is why both must exist first: a save target that is not there
// yet counts as a different file.
bool IsSameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}
} // namespace

// ---- Services of the window ------------------------------------------------------

int TZNmonitor::DispMessageBoxYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Information, kProductTitle, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("messageBoxYesNo"));
    // Reduces the answer to two values, so whatever is not Yes counts as No for the callers.
    return box.exec() == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

QString TZNmonitor::CurrentSnapshotPath()
{
    return GetFolderPath(1) + QDir::separator() + kSnapshotFileName;
}

QString TZNmonitor::CurrentLabelSettingPath()
{
    return GetFolderPath(1) + QDir::separator() + kLabelSettingFileName;
}

// Returns 0 when the file was removed, 0x10000001 when there was none and -1 when removal failed.
// The failure has already been shown to the user, so a caller need not warn again.
int TZNmonitor::RemoveSnapshotFile()
{
    const QString path = CurrentSnapshotPath();
    if (!QFileInfo::exists(path))
        return 0x10000001;
    if (!QFile::remove(path)) {
        ShowWarning(tr("スナップショットファイルを削除できませんでした。"));
        return -1;
    }
    return 0;
}

void TZNmonitor::ShowWarning(const QString &text)
{
    QMessageBox::warning(this, tr("警告"), text, QMessageBox::Ok);
}

// True means the caller may go on, either because no save was running or because the user agreed
// to stop it. Commands that replace the snapshot call this before they touch a file.
bool TZNmonitor::ConfirmCancelRunningSave()
{
    if (!m_snapshot || !m_snapshot->IsSnapshotSaveRunning())
        return true;
    if (DispMessageBoxYesNo(tr("スナップショット機能が動作中です。中断して実行してもよろしいですか？")) != QMessageBox::Yes)
        return false;
    m_snapshot->CancelSnapshotSave();
    return true;
}

// An empty result means the user cancelled. The start folder is the last one used, or
// GetFolderPath(2) the first time. When m_fileDialog is set it answers in place of Qt's dialogs
// and receives the kind as well, so it can tell opening from saving.
QString TZNmonitor::AskFileName(int kind, const QString &title, const QString &filter)
{
    if (m_lastFolder.isEmpty())
        m_lastFolder = GetFolderPath(2);
    if (m_fileDialog)
        return m_fileDialog(this, kind, title, m_lastFolder, filter);
    if (kind == eSaveFileDialog)
        return QFileDialog::getSaveFileName(this, title, m_lastFolder, filter);
    return QFileDialog::getOpenFileName(this, title, m_lastFolder, filter);
}

// Called after a file command has succeeded, so a failed or cancelled one leaves the start folder
// as it was. "/data/x/a.nms" is remembered as "/data/x".
void TZNmonitor::RememberFolderOf(const QString &file)
{
    m_lastFolder = QFileInfo(file).absolutePath();
}

// The member is cleared before the delete, so code that runs during the dialog's destruction finds
// no dialog. Deleting a null pointer does nothing, so the call is allowed when none is open.
void TZNmonitor::DeleteSlaveSettingDialog()
{
    QDialog *dialog = m_slaveSettingDialog.data();
    m_slaveSettingDialog = nullptr;
    delete dialog;
}

// Call it once, after the widgets exist: these connections are not unique ones, and a second call
// would make each command run twice per click.
void TZNmonitor::ConnectMenuCommands()
{
    connect(ui.actionNew, &QAction::triggered, this, &TZNmonitor::NewClicked);
    connect(ui.actionOpen, &QAction::triggered, this, &TZNmonitor::OpenClicked);
    connect(ui.actionSaveAs, &QAction::triggered, this, &TZNmonitor::SaveAsClicked);
    connect(ui.actionImport, &QAction::triggered, this, &TZNmonitor::ImportClicked);
    connect(ui.actionExport, &QAction::triggered, this, &TZNmonitor::ExportClicked);
    connect(ui.actionBasicSetting, &QAction::triggered, this, &TZNmonitor::basicSettingClicked);
    connect(ui.actionVlanIdSetting, &QAction::triggered, this, &TZNmonitor::clickVlanIdSetting);
    connect(ui.actionAbout, &QAction::triggered, this, &TZNmonitor::aboutMenuClicked);
    connect(ui.actionLegal, &QAction::triggered, this, &TZNmonitor::LegalMenuClicked);
    connect(ui.pushButtonWholemap, &QPushButton::clicked, this, &TZNmonitor::on_WholeMapButton);
    connect(ui.pushButtonTest, &QPushButton::clicked, this, &TZNmonitor::testButtonClicked);
    connect(ui.pushButtonBook, &QPushButton::clicked, this, &TZNmonitor::testButtonClickedBook);
    connect(ui.pushButtonMouth, &QPushButton::clicked, this, &TZNmonitor::testButtonClickedMouth);

    // QMenu does not show the tool tips of its actions unless told to.
    for (QMenu *menu : {ui.menu_File, ui.menu_Set, ui.menu_Help})
        menu->setToolTipsVisible(true);
    ConnectExternalPrograms();
}

// ---- Snapshot file commands ----------------------------------------------------------

void TZNmonitor::NewClicked()
{
    // Settled before the file is looked at; if the user answers No, the command ends with nothing
    // changed.
    if (!ConfirmCancelRunningSave())
        return;
    if (!QFileInfo::exists(CurrentSnapshotPath())) {
        OutputDebugLog(QStringLiteral("TZNmonitor::NewClicked 無ければ何もしない"));
        return;
    }
    if (DispMessageBoxYesNo(tr("現在のスナップショットを初期化しますか？")) != QMessageBox::Yes)
        return;
    // The snapshot object is told only when the file is really gone. With any other result it
    // keeps what it has, in step with the file.
    if (RemoveSnapshotFile() == 0)
        m_snapshot->NotifySnapshotNew();
}

// Puts a copy of the chosen file in place of the working snapshot, so later saves do not change
// the user's own file.
void TZNmonitor::OpenClicked()
{
    if (!ConfirmCancelRunningSave())
        return;
    const QString chosen = AskFileName(eOpenFileDialog, tr("開く"), tr("スナップショットファイル(*.nms)"));
    if (chosen.isEmpty())
        return;
    const QString current = CurrentSnapshotPath();
    QString error;
    // The current file is replaced only by a complete copy of another file.
    if (IsSameFile(chosen, current) || !CopySnapshotFile(chosen, current, &error)) {
        // The error text is empty when the chosen file is the working copy itself, because no copy
        // was tried then.
        OutputDebugLog(QStringLiteral("TZNmonitor::OpenClicked %1 %2").arg(chosen, error));
        ShowWarning(tr("スナップショットファイルが開けませんでした。"));
        return;
    }
    // A file that is read-only for everybody would leave a working copy the
    // program could not save into.
    MakeWritableIfReadOnlyForAll(current);
    // Sent after the copy and the change of mode, so whoever reads or writes the working file on
    // this notice finds it in its final state.
    m_snapshot->NotifySnapshotOpen();
    RememberFolderOf(chosen);
}

// Needs an existing snapshot and says so before asking for a name. Choosing the working file
// itself as the target ends in the same warning as a failed copy.
void TZNmonitor::SaveAsClicked()
{
    const QString current = CurrentSnapshotPath();
    if (!QFileInfo::exists(current)) {
        ShowWarning(tr("スナップショットがありません。スナップショットボタンをクリックしてスナップショットを作成してください。"));
        return;
    }
    const QString chosen =
        AskFileName(eSaveFileDialog, tr("名前を付けて保存"), tr("スナップショットファイル(*.nms)"));
    if (chosen.isEmpty())
        return;
    QString error;
    if (IsSameFile(current, chosen) || !CopySnapshotFile(current, chosen, &error)) {
        OutputDebugLog(QStringLiteral("TZNmonitor::SaveAsClicked %1 %2").arg(chosen, error));
        ShowWarning(tr("スナップショットファイルを保存できませんでした。"));
        return;
    }
    RememberFolderOf(chosen);
}

void TZNmonitor::on_pushButtonSnap_clicked()
{
    if (!ConfirmCancelRunningSave())
        return;
    QScopedPointer<SnapshotSaveDialog> dialog(new SnapshotSaveDialog(this));
    // Set before exec(), because setWindowFlags hides a window that is already on screen.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The choice is read while the dialog object is still alive; the scoped pointer deletes it
    // when the function ends.
    if (dialog->exec() == QDialog::Accepted)
        m_snapshot->NotifySaveSnapshotFile(dialog->IsUpdateConnectState());
}

void TZNmonitor::completeSnapshotFileSave()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::completeSnapshotFileSave"));
}

// Redraws tree and list from the present comparison data, for changes that need no new network
// state, such as a snapshot box or the comparison setting.
void TZNmonitor::RedisplaySnapshotChange()
{
    // Taken before the rebuild, which may clear the tree and the selected MAC with it.
    const QByteArray selected = GetMacAddressSelectTree();
    OutputDebugLog(QStringLiteral("TZNmonitor::RedisplaySnapshotChange %1").arg(ConvertMacAddressToString(selected)));
    QList<StCompareMatchInfo> tree;
    GetCompareTree(tree);
    ProcTreeDisp(GetMACAddressReferenceNode(ui.comboBoxReferenceNode->currentIndex()), tree, selected);
    DispList(selected);
    // The notification area redraws itself from the request.
    if (ui.pushButtonNotify->isChecked())
        requestNotifyMessageDisp();
}

// ---- Label settings file -----------------------------------------------------------------

void TZNmonitor::ImportClicked()
{
    const QString chosen =
        AskFileName(eOpenFileDialog, tr("ラベル設定ファイルのインポート"), tr("ラベル設定ファイル(*.nml)"));
    if (chosen.isEmpty())
        return;
    const QString current = CurrentLabelSettingPath();
    // The store checks the whole file before it replaces the labels, under
    // the same lock as its own saves, so a damaged file changes nothing.
    const int result = IsSameFile(chosen, current) ? -1 : m_modelInfo->ImportLabelSettingFileFrom(chosen);
    if (result != 0) {
        // The code is printed as eight hex digits, so -1 appears as 0xffffffff and 0x10000001 as
        // it is written in the source.
        OutputDebugLog(QStringLiteral("TZNmonitor::ImportClicked %1 (code:0x%2)")
                           .arg(chosen).arg(static_cast<uint>(result), 8, 16, QLatin1Char('0')));
        ShowWarning(tr("ラベル設定ファイルを開けませんでした。"));
        return;
    }
    MakeWritableIfReadOnlyForAll(current);

    const QByteArray selected = GetMacAddressSelectTree();
    // With nothing selected the type is -1, which skips the redraw below; the import itself is
    // already done.
    const int type = selected.isEmpty() ? -1 : m_modelInfo->GetModelType(selected);
    if (type >= 0 && type <= 3) {
        StModelDataInfo record;
        m_modelInfo->GetModelDataInfo(selected, record);
        ui.labelGetDateTime->setText(QLocale::system().toString(record.GetUpdateTime(), QLocale::LongFormat));
        DispList(selected);
        // Dante devices have no front panel to redraw.
        if (type != 1)
            updateImageDevice();
    }
    RememberFolderOf(chosen);
}

void TZNmonitor::ExportClicked()
{
    const QString chosen =
        AskFileName(eSaveFileDialog, tr("ラベル設定ファイルのエクスポート"), tr("ラベル設定ファイル(*.nml)"));
    if (chosen.isEmpty())
        return;
    const QString current = CurrentLabelSettingPath();
    QString error;
    // The tests run from left to right, so a copy is tried only from an existing file to a
    // different target. If an earlier test fails, the error text in the log is empty.
    if (!QFileInfo::exists(current) || IsSameFile(current, chosen) || !CopySnapshotFile(current, chosen, &error)) {
        OutputDebugLog(QStringLiteral("TZNmonitor::ExportClicked %1 %2").arg(chosen, error));
        ShowWarning(tr("ラベル設定ファイルの保存に失敗しました。"));
        return;
    }
    RememberFolderOf(chosen);
}

// ---- About and the tools -------------------------------------------------------------------

void TZNmonitor::GetVersionInfo(StVersionInfo *info)
{
    if (!info)
        return;
    // QStringLiteral works at compile time, so the TZN_ macros have to stay string literals.
    info->fileVersion = QStringLiteral(TZN_FILE_VERSION);
    info->legalCopyright = QStringLiteral(TZN_LEGAL_COPYRIGHT);
    info->companyName = QStringLiteral(TZN_COMPANY_NAME);
    info->fileDescription = QStringLiteral(TZN_FILE_DESCRIPTION);
    info->reserved.clear();
    info->productName = QStringLiteral(TZN_PRODUCT_NAME);
    info->productVersion = QStringLiteral(TZN_PRODUCT_VERSION);
}

void TZNmonitor::aboutMenuClicked()
{
    StVersionInfo version;
    GetVersionInfo(&version);
    // The text is shown as rich text, so "&" or "<" in a value must be escaped or it would be read
    // as markup. All three values go into one arg() call, which keeps a "%1" inside a value from
    // being replaced in turn.
    const QString text = QStringLiteral("<h2>%1 %2</h2> \n<p>%3")
                             .arg(version.productName.toHtmlEscaped(), version.productVersion.toHtmlEscaped(),
                                  version.legalCopyright.toHtmlEscaped());
    QMessageBox::about(this, tr("バージョン情報"), text);
}

void TZNmonitor::LegalMenuClicked()
{
    QScopedPointer<LegalDialog> dialog(new LegalDialog(this));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
}

void TZNmonitor::clickVlanIdSetting()
{
    // The dialog deletes itself when it closes.
    auto *dialog = new CTZNVlanIdSetting(this);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
}

// Unlike clickVlanIdSetting this uses show(), so it returns at once and the dialog stays open
// beside the window. The dialog is not deleted here because it deletes itself on closing.
bool TZNmonitor::OpenVlanIdSetting()
{
    auto *dialog = new CTZNVlanIdSetting(this);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->show();
    return true;
}

void TZNmonitor::on_pushButtonPing_clicked()
{
    auto *dialog = new PingSendDialog(this);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
    // This dialog does not belong to a scoped pointer, so it is deleted here once exec() has
    // returned.
    delete dialog;
}

// The update dialog takes the interface MAC first and the map takes the reference MAC first. Both
// are byte arrays, so a swapped pair would compile without a warning.
void TZNmonitor::on_WholeMapButton()
{
    QByteArray referenceMac;
    QByteArray interfaceMac;
    GetTreeRootMacAddress(&referenceMac, &interfaceMac);
    // The VLAN data first; the map opens whether it finished or was cancelled.
    auto *dialog = new CWholeMapVlanIdUpdateMessageDialog();
    dialog->ShowDialog(interfaceMac, referenceMac);
    delete dialog;
    auto *map = new CWholeMap();
    map->Open(referenceMac, interfaceMac, m_wholeMapPrintSize);
}

// Hands over the MACs placed in the tree, in the order they were built and whatever their kind.
// The list is cleared first so that devices gone from the tree do not stay in it.
void TZNmonitor::grv8675SeriesListUpdate()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::grv8675SeriesListUpdate"));
    if (!m_settingDisplay)
        return;
    m_settingDisplay->ClearSeriesMacList();
    for (const QByteArray &mac : m_treeMacList)
        m_settingDisplay->AddSeriesMac(mac);
}

void TZNmonitor::testButtonClicked()
{
    QMessageBox::aboutQt(this, QString());
}

// ---- Basic settings ---------------------------------------------------------------------------

TZNmonitor::StBaseSettings TZNmonitor::GetBaseSettings() const
{
    // Each atomic is loaded on its own, so a change made in between can mix old and new values.
    // The last two fields are plain members.
    StBaseSettings values;
    values.timeIntSlave = m_moniTimeIntSlave.load();
    values.numLossSlave = m_moniNumTimeLossDetectSlave.load();
    values.funcStatus = m_isMoniFuncStatus.load();
    values.bandwidthUsage = m_isMoniBandwidthUsage.load();
    values.funcStatusInterval = m_moniTimeIntFuncStatus.load();
    values.bandwidthUsageInterval = m_moniTimeIntBandwidthusage.load();
    values.termInfoInterval = m_moniTimeIntTermInfo.load();
    values.executionInterval = m_moniTimeIntExecution.load();
    values.waitResponse = m_moniTimeWaitResponse.load();
    values.numDownDetect = m_moniNumDownDetect.load();
    values.stopPoe = m_moniTimeStopPoe.load();
    values.compTargetDevice = m_isCompTargetDevice;
    values.wholeMapPrintSize = m_wholeMapPrintSize;
    return values;
}

void TZNmonitor::basicSettingClicked()
{
    const StBaseSettings now = GetBaseSettings();
    // Thirteen values go in by position and many of them look alike, so a new setting must be
    // added at the same place here and in the dialog's constructor.
    QScopedPointer<BaseSettingDialog> dialog(new BaseSettingDialog(
        now.timeIntSlave, now.numLossSlave, now.funcStatus, now.bandwidthUsage, now.funcStatusInterval,
        now.bandwidthUsageInterval, now.termInfoInterval, now.executionInterval, now.waitResponse, now.numDownDetect,
        now.stopPoe, now.compTargetDevice, now.wholeMapPrintSize, this));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Each field is filled from the dialog, since ApplyBaseSettings compares them one by one: a
    // field left out would be taken for a change to whatever the struct starts with.
    StBaseSettings values;
    values.timeIntSlave = dialog->GetTimeIntervalSlave();
    values.numLossSlave = dialog->GetNumLossSlave();
    values.funcStatus = dialog->IsFuncStatusEnabled();
    values.bandwidthUsage = dialog->IsBandwidthUsageEnabled();
    values.funcStatusInterval = dialog->GetFuncStatusInterval();
    values.bandwidthUsageInterval = dialog->GetBandwidthUsageInterval();
    values.termInfoInterval = dialog->GetTimeIntervalTermInfo();
    values.executionInterval = dialog->GetTimeIntervalExecution();
    values.waitResponse = dialog->GetTimeWaitResponce();
    values.numDownDetect = dialog->GetNumDownDetect();
    values.stopPoe = dialog->GetTimeStopPoe();
    values.compTargetDevice = dialog->IsSnapshotDeviceCompare();
    values.wholeMapPrintSize = dialog->GetWholeMapPrintSize();
    ApplyBaseSettings(values);
}

void TZNmonitor::ApplyBaseSettings(const StBaseSettings &values)
{
    // An interval reads 0 while its polling is off: the window keeps the last
    // interval then, so that switching the polling on again finds it.
    const StBaseSettings now = GetBaseSettings();
    // The blocks share one order: store the value, notify the worker where there is one, then emit
    // the signal. An object that reads the value back on the notice must already find the new one.
    // Equal values are skipped, so confirming an unchanged dialog sends nothing.
    if (values.timeIntSlave != now.timeIntSlave) {
        m_moniTimeIntSlave = values.timeIntSlave;
        m_networkManager->NotifySearchIntervalChange();
        emit BaseSettingChanged(eSetTimeIntSlave);
    }
    if (values.numLossSlave != now.numLossSlave) {
        m_moniNumTimeLossDetectSlave = values.numLossSlave;
        m_networkManager->NotifyAgentLossCountChange();
        emit BaseSettingChanged(eSetNumLossSlave);
    }
    if (values.funcStatus != now.funcStatus) {
        m_isMoniFuncStatus = values.funcStatus;
        m_networkManager->NotifyFuncStatusChange(values.funcStatus);
        emit BaseSettingChanged(eSetFuncStatus);
    }
    // With 30 stored, a 0 fails the first test and 30 stays; 45 is stored and announced.
    if (values.funcStatusInterval > 0 && values.funcStatusInterval != now.funcStatusInterval) {
        m_moniTimeIntFuncStatus = values.funcStatusInterval;
        emit BaseSettingChanged(eSetFuncStatusInterval);
    }
    if (values.bandwidthUsage != now.bandwidthUsage) {
        m_isMoniBandwidthUsage = values.bandwidthUsage;
        m_networkManager->NotifyBandwidthUsageChange(values.bandwidthUsage);
        emit BaseSettingChanged(eSetBandwidthUsage);
    }
    if (values.bandwidthUsageInterval > 0 && values.bandwidthUsageInterval != now.bandwidthUsageInterval) {
        m_moniTimeIntBandwidthusage = values.bandwidthUsageInterval;
        emit BaseSettingChanged(eSetBandwidthUsageInterval);
    }
    if (values.termInfoInterval != now.termInfoInterval) {
        m_moniTimeIntTermInfo = values.termInfoInterval;
        m_modelInfo->NotifyModelInfoAllUpdateRequest();
        emit BaseSettingChanged(eSetTermInfoInterval);
    }
    if (values.executionInterval != now.executionInterval) {
        m_moniTimeIntExecution = values.executionInterval;
        m_networkManager->NotifyExecutionIntervalChange();
        emit BaseSettingChanged(eSetExecutionInterval);
    }
    if (values.waitResponse != now.waitResponse) {
        m_moniTimeWaitResponse = values.waitResponse;
        m_networkManager->NotifySurvivalWaitTimeChange();
        emit BaseSettingChanged(eSetWaitResponse);
    }
    if (values.numDownDetect != now.numDownDetect) {
        m_moniNumDownDetect = values.numDownDetect;
        m_networkManager->NotifyDownDetectCountChange();
        emit BaseSettingChanged(eSetNumDownDetect);
    }
    if (values.stopPoe != now.stopPoe) {
        m_moniTimeStopPoe = values.stopPoe;
        // Every paused port waits the new time from now on.
        for (int &timerId : m_poeRestartTimerIds) {
            // The loop variable is a reference, so the new id replaces the old one inside
            // m_poeRestartTimerIds. The setting is in seconds, so 5 starts a timer of 5000 ms, and
            // a port that was already waiting begins the full time again.
            killTimer(timerId);
            timerId = startTimer(values.stopPoe * 1000);
        }
        emit BaseSettingChanged(eSetStopPoe);
    }
    if (values.compTargetDevice != now.compTargetDevice) {
        // Stored before the redraw, because the tree reads this flag to decide which missing
        // devices are shown and which icons get a mark.
        m_isCompTargetDevice = values.compTargetDevice;
        RedisplaySnapshotChange();
        emit BaseSettingChanged(eSetCompTargetDevice);
    }
    if (values.wholeMapPrintSize != now.wholeMapPrintSize) {
        m_wholeMapPrintSize = values.wholeMapPrintSize;
        emit BaseSettingChanged(eSetWholeMapPrintSize);
    }
}
