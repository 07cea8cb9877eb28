// The main window's choice of network interface: the user's change, the
// rebuild after interfaces come and go, the PC's network settings program
// and the interface index for the Dante side.
#include "tznmonitor.h"

#include "capture_check.h"
#include "model_info.h"
#include "network_manager.h"
#include "notify_addr_change_thread.h"
#include "snapshot.h"
#include "tzn_standard_c_lib.h"
#include "dante_interface_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <net/if.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// A burst of link messages (a cable pulled, an interface renamed and set up)
// is one rebuild of the list.
constexpr int kInterfaceChangeSettleMs = 300;

// Network settings programs of the common desktops, the first found wins.
struct StSettingsProgram
{
    const char *program;
    const char *arguments[2];
};
const StSettingsProgram kSettingsPrograms[] = {
    {"nm-connection-editor", {nullptr, nullptr}},
    {"gnome-control-center", {"network", nullptr}},
    {"systemsettings", {"kcm_networkmanagement", nullptr}},
    {"cinnamon-settings", {"network", nullptr}},
};
} // namespace

// ---- User change ----------------------------------------------------------------

void TZNmonitor::on_comboBoxNetworkIF_currentIndexChanged(int index)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxNetworkIF_currentIndexChanged index=%1 -> %2")
                       .arg(m_selectNetworkIFIndex)
                       .arg(index));
    if (index == m_selectNetworkIFIndex) {
        OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxNetworkIF_currentIndexChanged 前回と同じであれば何もしない"));
        return;
    }
    if (m_isNetworkIFChanging || IsNetworkIFChangeRunning()) {
        // One change at a time: the box goes back to the interface the
        // change under way opens.
        OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxNetworkIF_currentIndexChanged 切り替え中なので受け付けない"));
        const QSignalBlocker blocker(ui.comboBoxNetworkIF);
        ui.comboBoxNetworkIF->setCurrentIndex(m_selectNetworkIFIndex);
        return;
    }
    m_isNetworkIFChanging = true;
    ChangeNetworkIFByUser(index);
    m_isNetworkIFChanging = false;
}

void TZNmonitor::ChangeNetworkIFByUser(int index)
{
    const QString oldInterface = GetDeviceNameNetworkIF();
    const bool hasSnapshot = QFileInfo::exists(CurrentSnapshotPath());
    if (index >= 0 && m_selectNetworkIFIndex != -1) {
        QString question = tr("ネットワークインターフェースを変更すると、探索をやり直します。");
        // The expected network of the old interface is kept, not deleted.
        if (hasSnapshot && !oldInterface.isEmpty())
            question += tr("現在のスナップショットは %1 に退避します。")
                            .arg(QDir::toNativeSeparators(SnapshotBackupPath(oldInterface)));
        question += tr("ネットワークインターフェースを変更してもよろしいですか？");
        if (DispMessageBoxYesNo(question) != QMessageBox::Yes) {
            const QSignalBlocker blocker(ui.comboBoxNetworkIF);
            ui.comboBoxNetworkIF->setCurrentIndex(m_selectNetworkIFIndex);
            return;
        }
        // The box shows the interface the change opens, whatever was
        // tried on it while the question was open.
        const QSignalBlocker blocker(ui.comboBoxNetworkIF);
        ui.comboBoxNetworkIF->setCurrentIndex(index);
    }
    InitReferenceNode();
    if (hasSnapshot) {
        const int moved = MoveSnapshotFileAside(oldInterface);
        if (moved == -1) {
            // The snapshot stays where it is and so does the interface.
            const QSignalBlocker blocker(ui.comboBoxNetworkIF);
            ui.comboBoxNetworkIF->setCurrentIndex(m_selectNetworkIFIndex);
            return;
        }
    }
    OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxNetworkIF_currentIndexChanged m_mutex.lock()"));
    m_mutex.lock();
    DispNoSelectTree();
    m_mutex.unlock();
    OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxNetworkIF_currentIndexChanged m_mutex.unlock()"));
    ProcChangeNewtworkIFRestart(index);
    m_preferredNetworkIFMac = m_selectNetworkIFMac;
    updateIpAddrDisp();
}

void TZNmonitor::on_comboBoxNetworkIF_activated(int index)
{
    if (index == m_selectNetworkIFIndex)
        OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxNetworkIF_activated 前回と同じであれば何もしない"));
    else
        OutputDebugLog(QStringLiteral("TZNmonitor::on_comboBoxNetworkIF_activated index=%1 -> %2")
                           .arg(m_selectNetworkIFIndex)
                           .arg(index));
}

QString TZNmonitor::SnapshotBackupPath(const QString &interfaceName)
{
    // The name becomes part of a file name: only plain characters stay.
    QString safe;
    for (const QChar c : interfaceName) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
                           || c == QLatin1Char('_') || c == QLatin1Char('.');
        safe += plain ? c : QLatin1Char('_');
    }
    if (safe.isEmpty() || safe.startsWith(QLatin1Char('.')))
        safe.prepend(QLatin1String("if"));
    return GetFolderPath(1) + QLatin1String("/snapshot_") + safe.left(64) + QLatin1String(".nms");
}

int TZNmonitor::MoveSnapshotFileAside(const QString &interfaceName)
{
    const QString current = CurrentSnapshotPath();
    if (!QFileInfo::exists(current))
        return 0x10000001;
    const QString backup = SnapshotBackupPath(interfaceName);
    // rename() replaces an older backup of the same interface in one step,
    // so either the old or the new backup exists at every moment.
    if (std::rename(QFile::encodeName(current).constData(), QFile::encodeName(backup).constData()) != 0) {
        const int error = errno;
        OutputDebugLog(QStringLiteral("TZNmonitor::MoveSnapshotFileAside %1 -> %2: %3")
                           .arg(current, backup, QString::fromLocal8Bit(std::strerror(error))));
        ShowWarning(tr("スナップショットファイルを退避できませんでした。"));
        return -1;
    }
    OutputDebugLog(QStringLiteral("TZNmonitor::MoveSnapshotFileAside %1 -> %2").arg(current, backup));
    return 0;
}

int TZNmonitor::ProcChangeNewtworkIF(int index, const QByteArray &mac)
{
    const StNetworkIFChangeJob job = PrepareNetworkIFChange(index, mac);
    ShowNetworkIFChangeResult(RunNetworkIFChange(job), job.captureName);
    return 0;
}

int TZNmonitor::ProcChangeNewtworkIFRestart(int index)
{
    if (IsNetworkIFChangeRunning()) {
        OutputDebugLog(QStringLiteral("TZNmonitor::ProcChangeNewtworkIFRestart 切り替え中なので受け付けない index=%1").arg(index));
        return 0x10000001;
    }
    const QByteArray mac =
        index >= 0 ? ui.comboBoxNetworkIF->itemData(index, Qt::UserRole).toByteArray() : QByteArray();
    StNetworkIFChangeJob job = PrepareNetworkIFChange(index, mac);
    job.restart = true;
    m_networkIFChangeCapture = job.captureName;
    m_isNetworkIFChangeAbort.store(false);
    // The Dante configuration request, the joins of the Dante reset and the
    // wait for the store's threads take seconds: the window goes on
    // meanwhile, and says what it is doing.
    m_networkIFChangeThread = QThread::create([this, job] { m_networkIFChangeResult.store(RunNetworkIFChange(job)); });
    m_networkIFChangeThread->setObjectName(QStringLiteral("NetworkIFChange"));
    connect(m_networkIFChangeThread, &QThread::finished, this, &TZNmonitor::NetworkIFChangeFinished,
            Qt::QueuedConnection);
    if (!m_networkIFChangeLabel) {
        m_networkIFChangeLabel = new QLabel(this);
        m_networkIFChangeLabel->setObjectName(QStringLiteral("labelNetworkIFChanging"));
        statusBar()->addWidget(m_networkIFChangeLabel);
    }
    m_networkIFChangeLabel->setText(tr("ネットワークインターフェースを切り替えています..."));
    m_networkIFChangeLabel->show();
    UpdateStatusBarVisibility();
    ui.comboBoxNetworkIF->setEnabled(false);
    m_networkIFChangeThread->start(QThread::InheritPriority);
    return 0;
}

TZNmonitor::StNetworkIFChangeJob TZNmonitor::PrepareNetworkIFChange(int index, const QByteArray &mac)
{
    m_selectNetworkIFIndex = index;
    m_selectNetworkIFMac = mac;
    StNetworkIFChangeJob job;
    job.index = index;
    // Index -1 (nothing left to choose) closes the capture and opens none.
    if (index >= 0)
        job.captureName = ui.comboBoxNetworkIF->itemData(index, Qt::UserRole + 1).toString();
    // The MAC and the device change before the capture is reopened: the
    // capture layer reads both when it opens.
    SetNetworkIF(job.captureName, mac);
    if (index >= 0 && m_isDanteEnable.load())
        job.danteName = ui.comboBoxNetworkIF->itemText(index);
    // At start, a service that has just failed to answer is not asked again.
    job.askDanteService = !m_isDanteServiceSilentAtStart;
    return job;
}

int TZNmonitor::RunNetworkIFChange(const StNetworkIFChangeJob &job)
{
    const int result = m_networkController.ReopenNetworkInterface();
    // Closing gives up the steps not yet begun; each one that runs is
    // bounded by itself.
    if (!job.danteName.isEmpty() && !m_isNetworkIFChangeAbort.load())
        ChangeDanteInterface(job.danteName, job.askDanteService);
    // The receive side (started once) and the Dante threads, which the reset
    // left stopped, run on the new interface.
    if (!m_isNetworkIFChangeAbort.load())
        m_networkController.Start();
    if (!job.restart || m_isNetworkIFChangeAbort.load())
        return result;
    // Requests still under way on the old interface give up while the
    // others start over.
    m_networkController.SetRequestAbort(1);
    m_snapshot->NotifyNetworkIFChange();
    m_networkManager->NotifyNetworkIFChange();
    m_modelInfo->RestartModelInfoUpdateThread();
    m_networkController.SetRequestAbort(0);
    return result;
}

void TZNmonitor::ShowNetworkIFChangeResult(int reopenResult, const QString &captureName)
{
    m_captureProblem.clear();
    if (reopenResult != 0) {
        OutputDebugLog(QStringLiteral("TZNmonitor::ProcChangeNewtworkIF %1 (0x%2)")
                           .arg(captureName)
                           .arg(static_cast<uint>(reopenResult), 0, 16));
        // Without capture the network stays empty: the window says why.
        m_captureProblem = CaptureProblem(captureName, QCoreApplication::applicationFilePath());
        if (m_captureProblem.isEmpty())
            m_captureProblem = tr("%1 でキャプチャを開始できません。").arg(captureName);
        TellMissingCaptureRightsOnce();
    }
    // A label of its own in the status bar: status tips do not wipe it.
    if (!m_captureProblem.isEmpty() && !m_captureProblemLabel) {
        m_captureProblemLabel = new QLabel(this);
        m_captureProblemLabel->setObjectName(QStringLiteral("labelCaptureProblem"));
        statusBar()->addWidget(m_captureProblemLabel, 1);
    }
    if (m_captureProblemLabel)
        m_captureProblemLabel->setText(m_captureProblem);
    UpdateStatusBarVisibility();
}

void TZNmonitor::NetworkIFChangeFinished()
{
    QThread *thread = m_networkIFChangeThread;
    // Already joined by the close.
    if (!thread || thread != sender())
        return;
    // It has emitted its last signal: the join returns at once.
    thread->wait();
    delete thread;
    m_networkIFChangeThread = nullptr;
    ShowNetworkIFChangeResult(m_networkIFChangeResult.load(), m_networkIFChangeCapture);
    if (m_networkIFChangeLabel) {
        m_networkIFChangeLabel->clear();
        m_networkIFChangeLabel->hide();
    }
    ui.comboBoxNetworkIF->setEnabled(ui.comboBoxNetworkIF->count() > 0);
    UpdateStatusBarVisibility();
    OutputDebugLog(QStringLiteral("TZNmonitor::NetworkIFChangeFinished %1").arg(m_networkIFChangeCapture));
}

void TZNmonitor::EndNetworkIFChange()
{
    if (!m_networkIFChangeThread)
        return;
    m_isNetworkIFChangeAbort.store(true);
    if (!m_networkIFChangeThread->wait(static_cast<unsigned long>(kJoinWaitMs))) {
        // Left running: the closing counts it among the workers that have
        // not ended.
        OutputDebugLog(QStringLiteral("TZNmonitor::EndNetworkIFChange the change did not end"));
        return;
    }
    delete m_networkIFChangeThread;
    m_networkIFChangeThread = nullptr;
}

void TZNmonitor::UpdateStatusBarVisibility()
{
    // The form's status bar stays as it is until there is something to say.
    if (!m_captureProblemLabel && !m_networkIFChangeLabel)
        return;
    const bool changing = m_networkIFChangeLabel && !m_networkIFChangeLabel->text().isEmpty();
    statusBar()->setVisible(changing || !m_captureProblem.isEmpty());
}

int TZNmonitor::ProcUpdateSelectNetworkIF(int index, const QByteArray &mac)
{
    m_selectNetworkIFIndex = index;
    m_selectNetworkIFMac = mac;
    SetNetworkIF(ui.comboBoxNetworkIF->currentData(Qt::UserRole + 1).toString(), mac);
    return 0;
}

// ---- Interfaces that come and go -----------------------------------------------------

void TZNmonitor::ConnectInterfaceWatcher()
{
    m_interfaceChangeTimer = new QTimer(this);
    m_interfaceChangeTimer->setSingleShot(true);
    m_interfaceChangeTimer->setInterval(kInterfaceChangeSettleMs);
    connect(m_interfaceChangeTimer, &QTimer::timeout, this, &TZNmonitor::NetworkConfigurationChanged);
    connect(m_notifyAddrChangeThread, &CNotifyAddrChangeThread::NotifyInterfaceChange, m_interfaceChangeTimer,
            qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void TZNmonitor::NetworkConfigurationChanged()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::NetworkConfigurationChanged"));
    if (m_isNetworkIFChanging || IsNetworkIFChangeRunning()) {
        m_interfaceChangeTimer->start();
        return;
    }
    m_isNetworkIFChanging = true;
    ProcConfigurationChange();
    m_isNetworkIFChanging = false;
    updateIpAddrDisp();
}

int TZNmonitor::ProcConfigurationChange()
{
    const QList<StNetworkIFInfo> list = UpdateNetworkIFList(QNetworkInterface::allInterfaces());
    SetNetworkIFComboBox(list);
    const QSignalBlocker blocker(ui.comboBoxNetworkIF);
    RestoreSelectStateNetworkIFComboBox(list);
    return 0;
}

int TZNmonitor::RestoreSelectStateNetworkIFComboBox(const QList<StNetworkIFInfo> &list)
{
    if (list.isEmpty()) {
        ProcChangeNewtworkIFRestart(-1);
        DispNoSelectTree();
        QMessageBox::warning(this, tr("警告"), tr("PCにネットワークインターフェースがありません。"));
        return 0x10000001;
    }
    // The chosen interface is back after another one stood in for it.
    if (!m_preferredNetworkIFMac.isEmpty() && m_preferredNetworkIFMac != m_selectNetworkIFMac) {
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).mac != m_preferredNetworkIFMac)
                continue;
            OutputDebugLog(QStringLiteral("TZNmonitor::RestoreSelectStateNetworkIFComboBox 選択していたネットワークインターフェースが戻った"));
            InitReferenceNode();
            ui.comboBoxNetworkIF->setCurrentIndex(i);
            ProcChangeNewtworkIFRestart(i);
            return 0;
        }
    }
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).mac != m_selectNetworkIFMac)
            continue;
        OutputDebugLog(QStringLiteral("TZNmonitor::RestoreSelectStateNetworkIFComboBox 以前選択していたネットワークインターフェースが今のリストにもあった"));
        ui.comboBoxNetworkIF->setCurrentIndex(i);
        ProcUpdateSelectNetworkIF(i, list.at(i).mac);
        return 0;
    }
    InitReferenceNode();
    for (int i = 0; i < list.size(); ++i) {
        if (!(list.at(i).flags & QNetworkInterface::IsUp))
            continue;
        OutputDebugLog(QStringLiteral("TZNmonitor::RestoreSelectStateNetworkIFComboBox アクティブなネットワークインターフェースを選択"));
        ui.comboBoxNetworkIF->setCurrentIndex(i);
        ProcChangeNewtworkIFRestart(i);
        return 0;
    }
    OutputDebugLog(QStringLiteral("TZNmonitor::RestoreSelectStateNetworkIFComboBox アクティブなネットワークインターフェースがない(0x%1)")
                       .arg(static_cast<uint>(list.last().flags), 0, 16));
    DispNoSelectTree();
    ui.comboBoxNetworkIF->setCurrentIndex(0);
    ProcChangeNewtworkIFRestart(0);
    return 0x10000001;
}

// ---- Reading the choice ------------------------------------------------------------------

void TZNmonitor::GetTreeRootMacAddress(QByteArray *referenceMac, QByteArray *interfaceMac) const
{
    if (referenceMac)
        *referenceMac = ui.comboBoxReferenceNode->currentData(Qt::UserRole).toByteArray();
    if (interfaceMac)
        *interfaceMac = ui.comboBoxNetworkIF->currentData(Qt::UserRole).toByteArray();
}

int TZNmonitor::GetInterfaceId(const QString &interfaceName, int *index)
{
    if (!index)
        return 0;
    // The kernel's own index of exactly this name; a name that is too long
    // for an interface cannot name one.
    const QByteArray name = interfaceName.toLocal8Bit();
    if (name.isEmpty() || name.size() >= IF_NAMESIZE || name.contains('\0'))
        return 0;
    const unsigned int found = ::if_nametoindex(name.constData());
    if (found != 0)
        *index = static_cast<int>(found);
    return 0;
}

void TZNmonitor::ChangeDanteInterface(const QString &interfaceName, bool askService)
{
    // The PC's Dante software moves its primary interface to the chosen
    // adapter first (its secondary stays); the result is only logged, as the
    // window goes on with or without the service.
    if (askService) {
        wchar_t primary[128] = {};
        const QString name = interfaceName.left(127);
        const int length = name.toWCharArray(primary);
        primary[length >= 0 && length < 128 ? length : 127] = L'\0';
        const int configured = ConfigureDanteInterfaces(primary, nullptr);
        OutputDebugLog(QStringLiteral("TZNmonitor::ChangeDanteInterface ConfigureDanteInterfaces=%1").arg(configured));
    }
    int index = 0;
    GetInterfaceId(interfaceName, &index);
    OutputDebugLog(QStringLiteral("TZNmonitor::ChangeDanteInterface %1 index=%2").arg(interfaceName).arg(index));
    // The reset stops the Dante threads and clears what they learned on the
    // old interface; the index then goes in, and the caller's Start runs
    // them on the new one.
    m_networkController.ResetDante();
    m_networkController.SetDanteInterfaceIndex(index);
}

void TZNmonitor::TellMissingCaptureRightsOnce()
{
    if (m_isCaptureRightsToldOnce)
        return;
    QFile status(QStringLiteral("/proc/self/status"));
    const QByteArray text = status.open(QIODevice::ReadOnly) ? status.read(1 << 16) : QByteArray();
    if (MissingCaptureCapabilities(text).isEmpty())
        return;
    m_isCaptureRightsToldOnce = true;
    // Not modal: the window goes on starting, and the status bar keeps the
    // line after the box is closed.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("警告"),
                                tr("ネットワークをキャプチャする権限がありません。\n"
                                   "次のコマンドで権限を与えてから起動し直してください:\n"
                                   "sudo setcap cap_net_raw,cap_net_admin+ep %1\n\n%2")
                                    .arg(QCoreApplication::applicationFilePath(), m_captureProblem),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("messageBoxCaptureRights"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// ---- The PC's network settings ---------------------------------------------------------

QStringList TZNmonitor::FindNetworkSettingsProgram()
{
    for (const StSettingsProgram &candidate : kSettingsPrograms) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(candidate.program));
        if (path.isEmpty())
            continue;
        QStringList command{path};
        for (const char *argument : candidate.arguments) {
            if (argument)
                command << QLatin1String(argument);
        }
        return command;
    }
    return QStringList();
}

void TZNmonitor::InitNetworkSettingsCommand()
{
    m_networkSettingsProgram = FindNetworkSettingsProgram();
    connect(ui.actionSetIPAddress, &QAction::triggered, this, &TZNmonitor::setIPAddressMenuClicked);
    const bool available = !m_networkSettingsProgram.isEmpty();
    ui.actionSetIPAddress->setEnabled(available);
    ui.actionSetIPAddress->setToolTip(
        available ? ui.actionSetIPAddress->text()
                  : tr("ネットワーク設定のプログラム (nm-connection-editor など) がインストールされていません。"));
}

void TZNmonitor::setIPAddressMenuClicked()
{
    if (m_networkSettingsProgram.isEmpty())
        return;
    // Detached: the settings program outlives neither a wait nor the window's
    // event loop, and its end is not awaited.
    const bool started =
        QProcess::startDetached(m_networkSettingsProgram.first(), m_networkSettingsProgram.mid(1), QDir::homePath());
    OutputDebugLog(QStringLiteral("TZNmonitor::setIPAddressMenuClicked %1 %2")
                       .arg(m_networkSettingsProgram.join(QLatin1Char(' ')),
                            started ? QStringLiteral("started") : QStringLiteral("failed")));
}
