// The agent view's list of managed agents: the rows, their lock, the
// rebuild from the compared network tree, the launchers of the operations on
// the checked agents, the reply counters of the file transfers, and the
// flags and results through which the bulk operations report back.
#include "tznmonitor.h"

#include "add_device_info.h"
#include "configapplyselfiledialog.h"
#include "configsaveseldirdialog.h"
#include "fwselfiledialog.h"
#include "model_info.h"
#include "network_manager.h"
#include "reply_count_receiver.h"
#include "route_sort.h"
#include "slave_info_update_thread.h"
#include "slavesettingdialog.h"
#include "snapshot.h"
#include "tzn_standard_c_lib.h"

#include <QDateTime>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Builds the log prefix that goes before a message: Where("Foo", 12) gives "Foo:L12:".
QString Where(const char *function, int line)
{
    return QStringLiteral("%1:L%2:").arg(QLatin1String(function)).arg(line);
}

// The filter of the tree walk: an entry of any other kind gets no row, and the walk does not look
// below it.
bool IsAgentKind(int kind)
{
    return kind == CModelInfo::Switch || kind == CModelInfo::WirelessAp;
}

} // namespace

// ---- The list and its lock ------------------------------------------------------

int TZNmonitor::GetSlavesInfo(const char *caller, int line, QList<SlavesInfo> *out) const
{
    // A null target is refused before the lock is touched. The caller's name may be null too, and
    // the log then shows "?".
    if (!out) {
        OutputDebugLog(QStringLiteral("%1(%2) argument nullptr").arg(QLatin1String(caller ? caller : "?")).arg(line));
        return -1;
    }
    // Cleared before the lock is tried, so a caller that ignores the -1 after a timeout works on
    // an empty list and not on its old rows.
    out->clear();
    if (!m_mutexSlavesInfo.tryLock(kSlavesLockWaitMs)) {
        OutputDebugLog(QStringLiteral("%1 %2(%3) the agent list stayed locked: no rows")
                           .arg(Where(__func__, __LINE__), QLatin1String(caller ? caller : "?"))
                           .arg(line));
        return -1;
    }
    *out = m_slavesInfo;   // shared until either side changes it
    m_mutexSlavesInfo.unlock();
    return 0;
}

// Replaces the whole list at once. A null input or a lock that stays taken for kSlavesLockWaitMs
// gives -1, and the old rows stay in place.
int TZNmonitor::SetSlavesInfo(const char *caller, int line, const QList<SlavesInfo> *in)
{
    if (!in) {
        OutputDebugLog(QStringLiteral("%1(%2) argument nullptr").arg(QLatin1String(caller ? caller : "?")).arg(line));
        return -1;
    }
    // Copied before the lock is tried, so the lock covers no more than the swap and readers wait
    // as briefly as possible.
    QList<SlavesInfo> copy = *in;
    if (!m_mutexSlavesInfo.tryLock(kSlavesLockWaitMs)) {
        OutputDebugLog(QStringLiteral("%1 %2(%3) the agent list stayed locked: left unchanged")
                           .arg(Where(__func__, __LINE__), QLatin1String(caller ? caller : "?"))
                           .arg(line));
        return -1;
    }
    m_slavesInfo.swap(copy);
    m_mutexSlavesInfo.unlock();
    return 0;   // the old rows are freed outside the lock
}

// ---- Rebuild ----------------------------------------------------------------------

void TZNmonitor::UpdateSlavesInfo(const QList<StCompareMatchInfo> *tree)
{
    QList<SlavesInfo> list;
    GetSlavesInfo(__func__, __LINE__, &list);
    // The rows are built anew, so the two check marks of each agent are kept by MAC address across
    // the rebuild, whatever its new position or route. CreateDispListSlaves reads them back.
    m_fwupCheckMap.clear();
    m_configCheckMap.clear();
    for (const SlavesInfo &row : qAsConst(list)) {
        m_fwupCheckMap.insert(row.m_macAddr, row.m_fwupCheck != 0);
        m_configCheckMap.insert(row.m_macAddr, row.m_configCheck != 0);
    }
    list.clear();
    // One copy of the compared tree for the whole walk.
    m_slavesTree.clear();
    // A caller that already has the compared tree passes it in; with null the current one is
    // fetched.
    if (tree)
        m_slavesTree = *tree;
    else
        GetCompareTree(m_slavesTree);
    // The children of each parent in one pass, instead of a pass over the
    // whole tree for every agent the walk reaches.
    m_slavesChildren.clear();
    // Appending keeps the order of the tree among the children of one parent, so SearchChild
    // visits siblings in that order.
    for (const StCompareMatchInfo &entry : qAsConst(m_slavesTree))
        m_slavesChildren[entry.GetParentMacAddr()].append(entry);
    // Reads m_slavesTree and m_slavesChildren, which therefore must be filled before this call and
    // are emptied only after it.
    SearchBaseDevice(&list);
    m_slavesTree.clear();
    m_slavesChildren.clear();
    // Sorted while still a local list, so that GetSlavesInfo never hands out rows in the order of
    // the walk.
    list = SortSlavesListByRoute(list, 0);
    SetSlavesInfo(__func__, __LINE__, &list);
}

// Finds the agent this PC hangs on and starts the walk there. Without a PC address, or without an
// entry that puts the PC below an agent, the list stays empty: the unreached agents are not added
// either.
void TZNmonitor::SearchBaseDevice(QList<SlavesInfo> *list)
{
    m_visitedSlaves.clear();
    const QByteArray pcMac = GetPcMacAddress();
    if (pcMac.isEmpty())
        return;
    for (const StCompareMatchInfo &entry : qAsConst(m_slavesTree)) {
        if (entry.GetMacAddr() != pcMac || !IsAgentKind(m_modelInfo->GetModelType(entry.GetParentMacAddr())))
            continue;
        const QByteArray base = entry.GetParentMacAddr();
        // Marked before the walk goes down, so an entry that leads back to the base neither adds a
        // second row nor starts an endless recursion.
        m_visitedSlaves.insert(base);
        CreateDispListSlaves(list, base, entry.GetStatus(), QStringLiteral("PC"));
        SearchChild(list, QStringLiteral("PC"), base);
        // Has to follow SearchChild, because it takes each agent missing from m_visitedSlaves as
        // one the walk did not reach.
        SearchDevice_SnpShot(list);
        return;
    }
}

// Walks depth first and builds the route from the port on each parent. If the port texts are 3 and
// then 1, an agent below the base gets "PC-3" and the agent below that one "PC-3-1".
void TZNmonitor::SearchChild(QList<SlavesInfo> *list, const QString &route, const QByteArray &parentMac)
{
    // A copy: the walk below goes deeper before it takes the next sibling.
    const QList<StCompareMatchInfo> children = m_slavesChildren.value(parentMac);
    for (const StCompareMatchInfo &entry : qAsConst(children)) {
        const QByteArray mac = entry.GetMacAddr();
        // The visited test also ends loops in the tree: an agent reached a second time is left
        // alone, and its first route stands.
        if (!IsAgentKind(m_modelInfo->GetModelType(mac)) || m_visitedSlaves.contains(mac))
            continue;
        // A replaced or missing switch hides what hangs below it.
        if (entry.GetStatus() == MODEL_UNMATCH || entry.GetStatus() == LACK)
            continue;
        const QString childRoute =
            route + QLatin1Char('-') + ConvertPortNumberToString(parentMac, static_cast<int>(entry.GetPort()));
        // Only agents that get a row here are marked. One skipped for its status stays unmarked,
        // which is how SearchDevice_SnpShot finds it later.
        m_visitedSlaves.insert(mac);
        CreateDispListSlaves(list, mac, entry.GetStatus(), childRoute);
        SearchChild(list, childRoute, mac);
    }
}

// Adds the missing and replaced agents that the walk passed over, with "-" as their route since no
// path leads to them. An unreached agent with another status gets no row.
void TZNmonitor::SearchDevice_SnpShot(QList<SlavesInfo> *list)
{
    QSet<QByteArray> added;
    for (const StCompareMatchInfo &entry : qAsConst(m_slavesTree)) {
        const QByteArray mac = entry.GetMacAddr();
        // The set of added addresses keeps an agent with several entries in the tree down to one
        // row.
        if (m_visitedSlaves.contains(mac) || added.contains(mac) || !IsAgentKind(m_modelInfo->GetModelType(mac)))
            continue;
        if (entry.GetStatus() == LACK || entry.GetStatus() == MODEL_UNMATCH) {
            CreateDispListSlaves(list, mac, entry.GetStatus(), QStringLiteral("-"));
            // Noted only once a row exists, so an entry with another status does not hide a later
            // entry of the same agent that is missing or replaced.
            added.insert(mac);
        }
    }
}

// Appends one row, put together from the model records, the alive check, the snapshot comment and
// the kept check marks. UpdateSlavesInfo must have filled the two check maps first.
void TZNmonitor::CreateDispListSlaves(QList<SlavesInfo> *list, const QByteArray &mac, int status,
                                      const QString &route)
{
    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(mac, label);
    StModelDataInfo record;
    m_modelInfo->GetModelDataInfo(mac, record);
    StModelDetailInfo detail;
    m_modelInfo->GetModelDetailInfo(mac, detail);

    SlavesInfo row;
    row.m_route = route;
    row.m_compareStatus = status;
    row.m_macAddr = mac;
    row.m_deviceName = record.GetSystemName();
    row.m_label = label.GetModelLabel();
    row.m_serialNum = detail.GetSerialNo();
    row.m_modelName = label.GetModelName();
    row.m_macText = ConvertMacAddressToString(mac);
    // The address known to the alive check wins; the one in the detail record is used only when
    // the alive check has none.
    const QString aliveIp = AliveCheckIpAddr(mac);
    row.m_ipAddr = aliveIp.isEmpty() ? detail.GetIpAddr() : aliveIp;
    row.m_fwRevision = detail.GetFirmwareRevision();
    row.m_configApplyTime = label.GetConfigApplyTime().isEmpty() ? QStringLiteral("-") : label.GetConfigApplyTime();
    row.m_configFile = label.GetConfigApplyFile().isEmpty() ? QStringLiteral("-") : label.GetConfigApplyFile();
    StModelCommentInfo comment;
    if (m_snapshot)
        m_snapshot->GetModelCommentInfo(mac, comment);
    row.m_comment = comment.GetComment();
    // An agent that was not in the old list has no entry in the maps and starts unchecked.
    row.m_fwupCheck = m_fwupCheckMap.value(mac, false) ? 1 : 0;
    row.m_configCheck = m_configCheckMap.value(mac, false) ? 1 : 0;
    list->append(row);
}

// The rebuild comes first, so the time shown is that of the finished list and the three views are
// drawn after the new rows are stored.
void TZNmonitor::UpdateSlaveList()
{
    UpdateSlavesInfo();
    ui.labelGetDateTime_Slaves->setText(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::LongFormat));
    DispList_Slaves();
    DispList_Slaves_FwUp();
    DispList_Slaves_Config();
}

// Passes a changed address on to the alive check of that agent. Only the first matching entry is
// updated, an unknown address changes nothing, and the rows of the list are not touched here.
void TZNmonitor::changedSlaveIPAddress(QByteArray mac, QString ipAddr)
{
    OutputDebugLog(Where(__func__, __LINE__) + QLatin1Char(' ') + ConvertMacAddressToString(mac) + QLatin1Char(' ')
                   + ipAddr);
    for (StAliveCheckEntry &entry : m_aliveCheckList) {
        if (entry.deviceMac != mac)
            continue;
        entry.ipAddr = ipAddr.toUtf8();
        // An entry may have no thread; then only the stored address changes.
        if (entry.thread)
            entry.thread->UpdateTargetInfo(entry.switchMac, entry.deviceMac, entry.port, entry.ipAddr);
        return;
    }
}

// ---- Launchers --------------------------------------------------------------------

bool TZNmonitor::IsLauncherAvailable(int launcher) const
{
    // The range test comes first, so an unknown launcher counts as not available instead of
    // reading outside the array.
    return launcher >= 0 && launcher < static_cast<int>(m_launcherAvailable.size()) && m_launcherAvailable[launcher];
}

void TZNmonitor::SetLauncherAvailable(int launcher, bool available)
{
    if (launcher < 0 || launcher >= static_cast<int>(m_launcherAvailable.size()))
        return;
    m_launcherAvailable[launcher] = available;
    // An empty text when the launcher is available, which also removes a tooltip set earlier.
    const QString notYet = available ? QString() : tr("この機能はまだ使用できません。");
    QList<QWidget *> widgets;
    switch (launcher) {
    case eLaunchFwUp:
        widgets << ui.toolButton_FwUp;
        break;
    case eLaunchConfigApply:
        widgets << ui.toolButton_Config_Apply;
        break;
    case eLaunchConfigSave:
        widgets << ui.toolButton_Config_Save;
        break;
    default:
        widgets << ui.pushButtonBaseSetting;
        // Finds the setting buttons of the rows by object name. Only buttons that exist at this
        // moment are reached, so one made later does not get its state from this call.
        for (QPushButton *button : ui.tableWidget_Slaves->findChildren<QPushButton *>(QStringLiteral("SlavesSettingBtn")))
            widgets << button;
        break;
    }
    for (QWidget *widget : qAsConst(widgets)) {
        widget->setEnabled(available);
        widget->setToolTip(notYet);
    }
}

// The window is the parent of the dialog, but RunBulkLauncher deletes it as soon as it closes, so
// dialogs do not pile up until the window ends.
QDialog *TZNmonitor::CreateFwSelFileDialog(const QList<QByteArray> &macs)
{
    return new FwSelFileDialog(macs, this);
}

QDialog *TZNmonitor::CreateConfigApplySelFileDialog(const QList<QByteArray> &macs)
{
    return new ConfigApplySelFileDialog(macs, this);
}

QDialog *TZNmonitor::CreateConfigSaveSelDirDialog(const QList<QByteArray> &macs)
{
    return new ConfigSaveSelDirDialog(macs, this);
}

QDialog *TZNmonitor::CreateSlaveSettingDialog(const QByteArray &mac, int modelNo, bool snapshot)
{
    // A MAC address has six bytes; for any other length there is no dialog, and callers must
    // expect null.
    if (mac.size() != 6)
        return nullptr;
    return new SlaveSettingDialog(mac, modelNo, snapshot, this);
}

void TZNmonitor::DeliverFirmwareProgress(qint64 value)
{
    // The cast gives null when no dialog is kept or it is of another class, and the progress value
    // is then dropped.
    if (auto *dialog = qobject_cast<SlaveSettingDialog *>(m_slaveSettingDialog.data()))
        emit dialog->NotifyStatusFWUpdate(static_cast<int>(value));
}

// Runs one bulk operation from start to end. The kind picks which check marks count, while which
// picks both the dialog and its place in m_selectionDialogs. The call blocks until the dialog is
// closed.
void TZNmonitor::RunBulkLauncher(int kind, int which, const QString &title)
{
    if (Get_CheckedNum_Slaves(kind) == 0) {
        QMessageBox box(this);
        box.setStyleSheet(QStringLiteral("QLabel{min-width:300px;};"));
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(title);
        box.setText(tr("操作対象となるエージェントが選択されていません。"));
        QPushButton *ok = box.addButton(QMessageBox::Ok);
        ok->setText(tr("OK"));
        box.setDefaultButton(ok);
        box.exec();
        return;
    }
    // Taken once, before the dialog is made: it works on the agents checked at this moment.
    const QList<QByteArray> macs = GetCheckedSlaves(kind);
    QDialog *dialog = nullptr;
    switch (which) {
    case eFwSelFileDialog:
        dialog = CreateFwSelFileDialog(macs);
        break;
    case eConfigApplySelFileDialog:
        dialog = CreateConfigApplySelFileDialog(macs);
        break;
    default:
        dialog = CreateConfigSaveSelDirDialog(macs);
        break;
    }
    if (!dialog)
        return;
    // Registered before exec, so that the reply counters find the dialog while it is open.
    SetSelectionDialog(which, dialog);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
    // Taken out before the delete. The reply counters hold the same mutex during their calls, so
    // this waits for a running one, and later ones find null instead of a deleted dialog.
    SetSelectionDialog(which, nullptr);
    delete dialog;
}

void TZNmonitor::on_pushButton_FwUp()
{
    RunBulkLauncher(eAgentFwUp, eFwSelFileDialog, tr("ファームウェア更新"));
}

void TZNmonitor::on_pushButton_Config_Apply()
{
    // Import and export share the config check marks; the firmware update has its own.
    RunBulkLauncher(eAgentConfig, eConfigApplySelFileDialog, tr("CONFIGのインポート"));
}

void TZNmonitor::on_pushButton_Config_Save()
{
    RunBulkLauncher(eAgentConfig, eConfigSaveSelDirDialog, tr("CONFIGのエクスポート"));
}

void TZNmonitor::on_pushButtonBaseSetting_Slaves_clicked()
{
    // Null when the slot is called directly and not through a button's signal. The row's button
    // carries its agent as MAC address text in the accessible name.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QByteArray mac = ConvertStringToMacAddress(button->accessibleName());
    if (mac.isEmpty())
        return;
    SlaveBaseSetting(mac);
}

void TZNmonitor::on_pushButtonBaseSetting_clicked()
{
    const QByteArray mac = GetMacAddressSelectTree();
    if (mac.isEmpty())
        return;
    SlaveBaseSetting(mac);
}

// Opens the settings of one agent in one of two ways: through the switch settings window when the
// model supports it, otherwise as a modal dialog that may first have to stop a running snapshot
// save.
void TZNmonitor::SlaveBaseSetting(const QByteArray &mac)
{
    const int modelNo = m_modelInfo->GetModelNo(mac);
    StModelLabelInfo label;
    m_modelInfo->GetModelLabelInfo(mac, label);
    if (CAddDeviceInfoManager::GetInstance()->IsSwitchSettingSupported(modelNo)) {
        // The agent settings dialog is kept for the settings window, which
        // deletes it when it closes; the window itself does not block.
        if (QDialog *dialog = CreateSlaveSettingDialog(mac, modelNo, label.GetSnapShotEnable())) {
            DeleteSlaveSettingDialog();
            SetSlaveSettingDialog(dialog);
        }
        // Opened even when no agent settings dialog could be made.
        OpenSwitchSettingWindow(mac);
        return;
    }
    OutputDebugLog(Where(__func__, __LINE__));
    // Made before the question: a save is cancelled only for a dialog that
    // then opens.
    QDialog *dialog = CreateSlaveSettingDialog(mac, modelNo, label.GetSnapShotEnable());
    if (!dialog)
        return;
    if (m_snapshot && m_snapshot->IsSnapshotSaveRunning()) {
        if (DispMessageBoxYesNo(tr("スナップショット機能が動作中です。中断して実行してもよろしいですか？"))
            != QMessageBox::Yes) {
            // Not yet handed to SetSlaveSettingDialog, so it has to be deleted here. The save goes
            // on, and a dialog kept from before stays.
            delete dialog;
            return;
        }
        m_snapshot->CancelSnapshotSave();
    }
    // The previous dialog goes before the new one is kept; the other way round, this call would
    // delete the new one.
    DeleteSlaveSettingDialog();
    SetSlaveSettingDialog(dialog);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->exec();
    DeleteSlaveSettingDialog();
}

void TZNmonitor::on_pushButtonRefresh_Slaves()
{
    OutputDebugLog(Where(__func__, __LINE__));
    // Only asks the update thread for a refresh and returns; without a thread, nothing happens.
    if (m_slaveInfoUpdateThread)
        m_slaveInfoUpdateThread->UpdateRequest();
}

// ---- Reply counters -------------------------------------------------------------

void TZNmonitor::SetSelectionDialog(int which, QDialog *dialog)
{
    if (which < 0 || which >= static_cast<int>(m_selectionDialogs.size()))
        return;
    // The same mutex guards the reply counters below. The array only points to the dialogs and
    // does not own them; null means that none is open.
    QMutexLocker locker(&m_mutexSelectionDialogs);
    m_selectionDialogs[which] = dialog;
}

int TZNmonitor::SetFwMaxReplyCountResult(int count)
{
    QMutexLocker locker(&m_mutexSelectionDialogs);
    // The cast goes from QDialog across to the receiver interface. It gives null for an empty
    // place as well as for a dialog without that interface, and the result is then 0.
    auto *receiver = dynamic_cast<CReplyCountReceiver *>(m_selectionDialogs[eFwSelFileDialog]);
    return receiver ? receiver->SetFwMaxReplyCount(count) : 0;
}

void TZNmonitor::SetFwReplyCount(int count, const unsigned char *mac)
{
    // Exactly six bytes are copied, so mac must point to at least that many; null gives an empty
    // address.
    const QByteArray target = mac ? QByteArray(reinterpret_cast<const char *>(mac), 6) : QByteArray();
    QMutexLocker locker(&m_mutexSelectionDialogs);
    if (auto *receiver = dynamic_cast<CReplyCountReceiver *>(m_selectionDialogs[eFwSelFileDialog]))
        receiver->SetFwReplyCount(count, target);
}

int TZNmonitor::SetConfigMaxReplyCountResult(int count)
{
    // Held until the receiver has returned, so RunBulkLauncher cannot delete the dialog in the
    // middle of the call.
    QMutexLocker locker(&m_mutexSelectionDialogs);
    auto *receiver = dynamic_cast<CReplyCountReceiver *>(m_selectionDialogs[eConfigApplySelFileDialog]);
    return receiver ? receiver->SetConfigMaxReplyCount(count) : 0;
}

void TZNmonitor::SetConfigReplyCount(int count)
{
    QMutexLocker locker(&m_mutexSelectionDialogs);
    // A count that arrives after the dialog has closed finds no receiver and is dropped. Unlike
    // the firmware count, it names no agent.
    if (auto *receiver = dynamic_cast<CReplyCountReceiver *>(m_selectionDialogs[eConfigApplySelFileDialog]))
        receiver->SetConfigReplyCount(count);
}

