#include "tznmonitor.h"

#include "grv8675_setting_display.h"

#include "slave_info_update_thread.h"

#include "capture_check.h"
#include "keep_alive_state_manager.h"
#include "model_info.h"
#include "network_manager.h"
#include "notify_addr_change_thread.h"
#include "ping_execute_thread.h"
#include "snapshot.h"
#include "tzn_standard_c_lib.h"
#include "vlan_setting_ini.h"
#include "whole_file.h"
#include "dante_interface_config.h"
#include "termination_signals.h"
#include "tznsingleapplication.h"
#include "window_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLibrary>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

// The window's images and the device images its form shows (both live in
// static libraries, whose resources register only when asked).
static void InitWindowResources()
{
    Q_INIT_RESOURCE(tznmonitor);
    Q_INIT_RESOURCE(device_images);
    Q_INIT_RESOURCE(tree_images);
}

namespace {
std::atomic<TZNmonitor *> g_mainWindow{nullptr};

const QString kOrganisation = QStringLiteral("Ostrel");
const QString kFormFontFamily = QStringLiteral("Meiryo UI");
const QString kDnssdLibrary = QStringLiteral("libdns_sd.so.1");
// vlan_setting.ini is written by hand; anything larger is no VLAN list.
constexpr qint64 kVlanSettingIniMaxBytes = 1024 * 1024;

// The form is drawn in "Meiryo UI"; where it is missing, a font with the
// Japanese glyphs stands in for it, so that no text shows as empty boxes.
// The program's own font is the same family: popup menus, message boxes and
// widgets below a style sheet draw with it rather than with the window's.
void InstallFormFontFallback()
{
    if (!QFontDatabase().hasFamily(kFormFontFamily))
        QFont::insertSubstitutions(kFormFontFamily,
                                   {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")});
    QFont font = QApplication::font();
    if (font.family() != kFormFontFamily) {
        font.setFamily(kFormFontFamily);
        QApplication::setFont(font);
    }
}

QSettings *OpenRegistry()
{
    return new QSettings(kOrganisation, QCoreApplication::applicationName());
}

// A missing key gives the default; a stored value outside low..high (or no
// number, which reads as 0) falls back to the default too.
int ReadRangedInt(const QSettings &settings, const QString &key, int fallback, int low, int high)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    const int number = value.toInt();
    return (number >= low && number <= high) ? number : fallback;
}

const char *const kListDisplayKeys[TZNmonitor::kListDisplayFlagCount] = {
    "Kind", "ModelName", "Label", "SerialNum", "MacAddress", "IpAddress", "FwRev", "ConfigApplyTime", "ConfigFile",
    "Commnet"};
// Read and written in this order.
const int kListDisplayKeyOrder[TZNmonitor::kListDisplayFlagCount] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9};

struct SettingIniKey
{
    int id;
    const char *section;
    const char *key;
    const char *fallback;
};
const SettingIniKey kSettingIniKeys[] = {
    {0, "FileTransfer", "BundleSize", "100"},
};

// The text of a missing setting.ini: every section with its defaults.
QByteArray DefaultSettingIniText()
{
    QByteArray text;
    QByteArray section;
    for (const SettingIniKey &key : kSettingIniKeys) {
        if (section != key.section) {
            section = key.section;
            text += '[' + section + "]\n";
        }
        text += QByteArray(key.key) + '=' + key.fallback + '\n';
    }
    return text;
}

// The interface's hardware address as 6 bytes; empty when it has none of
// that length.
QByteArray InterfaceMac(const QNetworkInterface &nif)
{
    return ConvertStringToMacAddress(RemoveMacAddressSeparator(nif.hardwareAddress()));
}

} // namespace

TZNmonitor::TZNmonitor(QWidget *parent)
    : QMainWindow(parent)
{
    InitWindowResources();
    InstallFormFontFallback();
    ui.setupUi(this);
    // Every window is fitted to the font in use as it opens.
    new CWindowFit(this);
    readSettings();
    LoadDanteLibrary();

    // The window side of the single-instance protocol (the server name does
    // not depend on the application names).
    m_pWindowServer = new QLocalServer();
    TznSingleApplication::ListenLocalServer(m_pWindowServer, QStringLiteral("Tzn-Monitor_MultiStart"));
    connect(m_pWindowServer, &QLocalServer::newConnection, this, &TZNmonitor::slotConnectionEstablished);

    // From here on other threads reach the window; the store's constructor
    // already starts one of them.
    g_mainWindow.store(this);
    CMainWindowServices::SetServices(this);
    ui.widgetPortState->installEventFilter(this);

    m_modelInfo = new CModelInfo(this);
    m_networkManager = new CNetworkManager(this);
    // A change of the Dante device list has the Dante clock status read again.
    CNetworkManager *const networkManager = m_networkManager;
    m_networkController.SetDanteListChangedHook([networkManager] { networkManager->GetDanteClockStatusForce(); });
    m_keepAliveStateManager = new CKeepAliveStateManager(this);
    m_snapshot = new CSnapshot(this);
    m_slaveInfoUpdateThread = new CSlaveInfoUpdateThread(this);
    m_slaveInfoUpdateThread->start(QThread::InheritPriority);

    BuildAgentColumnTable();

    connect(ui.actionExit, &QAction::triggered, this, &TZNmonitor::close);
    InitDispList();
    ui.tableWidget->installEventFilter(this);

    // The form as the window starts: notification area, device buttons and
    // Dante panel hidden until a device asks for them.
    ui.frameMessage->hide();
    InitMessageTableHeader();
    ui.frameDeviceDetail->setStyleSheet(
        QStringLiteral(".QFrame{background-color:rgb(40, 40, 40); border-radius:4px; color:white;}"));
    ui.pushButtonBaseSetting->hide();
    ui.pushButtonWebSetting->hide();
    ui.pushButtonDANTEController->hide();
    ui.widgetDANTEImage->setStyleSheet(QStringLiteral("QFrame{color:white;}"));
    ui.widgetDANTEImage->hide();
    for (QLabel *label : {ui.labelDANTENodeMode, ui.labelDANTEPrimary, ui.labelDANTESecondary, ui.labelDanteLockState})
        label->setPixmap(QPixmap());
    // No device is selected yet: the port page stays empty until a device's
    // details fill it with its own ports and stack units.
    // The picture label stays, beneath the icons: it is empty until then,
    // and nothing else shows it again.
    for (QLabel *label : ui.scrollAreaWidgetContents->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label != ui.labelPortState)
            label->hide();
    }
    ui.labelPortState->lower();
    for (QWidget *widget : std::initializer_list<QWidget *>{ui.labelStackID, ui.pushButtonStack1, ui.pushButtonStack2,
                                                           ui.pushButtonStack3, ui.pushButtonStack4})
        widget->hide();
    ui.frameTree->setStyleSheet(QStringLiteral(".QFrame{background-color:rgb(40, 40, 40); border-radius:4px;}"));
    ui.frameConnectDevice->setStyleSheet(QStringLiteral(".QFrame{background-color:rgb(40, 40, 40); border-radius:4px;}"));
    ui.treeWidget->clear();
    ui.treeWidget->setColumnWidth(0, 150);
    ui.treeWidget->resizeColumnToContents(1);
    ui.frameConnectDevice_2->setStyleSheet(QStringLiteral(".QFrame{background-color:rgb(76, 76, 76); border-radius:0px}"));

    // The notification signals: emitted mostly on worker threads, so they
    // arrive queued on the GUI thread.
    connect(this, &TZNmonitor::NotifyDetailDevInfoUpdate, this, &TZNmonitor::updateDetailDevInfo);
    // A discovery sends one network-state notification per change, hundreds
    // in a second, and every refresh rebuilds the tree whole: the burst is
    // drawn once, from the state at the time of drawing.
    m_networkStateTimer = new QTimer(this);
    m_networkStateTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would shorten the gap.
    m_networkStateTimer->setTimerType(Qt::PreciseTimer);
    connect(m_networkStateTimer, &QTimer::timeout, this, &TZNmonitor::updateNetworkState);
    connect(this, &TZNmonitor::NotifyNetworkStateUpdate, this, &TZNmonitor::scheduleNetworkStateUpdate,
            Qt::QueuedConnection);
    connect(this, &TZNmonitor::NotifyConnectPortInfoUpdate, this, &TZNmonitor::updateConnectPortInfo);
    connect(this, &TZNmonitor::NotifyDANTEInfoUpdate, this, &TZNmonitor::updateDANTEInfo);
    connect(this, &TZNmonitor::NotifyDanteClockStatus, this, &TZNmonitor::UpdateDanteClockStatus);
    connect(this, &TZNmonitor::NotifyWirelessAPInfoUpdate, this, &TZNmonitor::updateWirelessAPInfo);
    connect(this, &TZNmonitor::NotifyConnectDeviceDetailInfoGetComplete, this,
            &TZNmonitor::completeConnectDeviceDetailInfoGet);
    connect(this, &TZNmonitor::NotifySnapshotFileSaveComplete, this, &TZNmonitor::completeSnapshotFileSave);
    connect(this, &TZNmonitor::NotifyNotifyMessageDispRequest, this, &TZNmonitor::requestNotifyMessageDisp);
    connect(this, &TZNmonitor::NotifyHistoryMessageDispRequest, this, &TZNmonitor::requestHistoryMessageDisp);
    connect(this, &TZNmonitor::NotifyHistoryFileSaved, this, &TZNmonitor::completeHistoryFileSave);
    connect(this, &TZNmonitor::NotifyListUpdateRequest, this, &TZNmonitor::requestListUpdate);
    connect(this, &TZNmonitor::NotifyIpAddrTebleUpdate, this, &TZNmonitor::updateIpAddrDisp);
    connect(this, &TZNmonitor::RequestConfirmExecutionThreadInfChange, this,
            &TZNmonitor::requestConfirmExecutionThreadInfChange);
    connect(this, &TZNmonitor::UpdateSlaveListData, this, &TZNmonitor::UpdateSlaveList);
    connect(this, &TZNmonitor::NotifyIpAddrSettingChange, this, &TZNmonitor::changedSlaveIPAddress);
    // Emitted by the transfer thread on the store; queued to this thread,
    // where the agent settings dialog is looked up as it is then.
    connect(m_modelInfo, &CModelInfo::NotifyStatusFWUpdate, this,
            [this](qint64 value, int, int, int) { DeliverFirmwareProgress(value); });
    connect(this, &TZNmonitor::NotifyInformationDeviceSelectTree, this, &TZNmonitor::updateImageDevice);

    ui.pushButtonClear->installEventFilter(this);
    connect(this, &TZNmonitor::UpdateFuncStatus, this, &TZNmonitor::UpdateSelectedSlaveInfo);

    if (!m_isDanteEnable.load())
        ui.pushButtonDANTE->hide();
    for (QPushButton *button : {ui.pushButtonTest, ui.pushButtonBook, ui.pushButtonMouth})
        button->hide();
    const QString stackSheet = QStringLiteral(
        "QPushButton{background-color: rgb(76, 76, 76);color: rgb(240, 240, 240);}"
        "QPushButton:hover{background-color: rgba(255, 255, 255, 20);border-top: 1.5px solid rgba(255, 255, 255, 20);"
        "border-bottom: 2px solid rgb(0,0,0);border-right: 2px solid rgb(0,0,0);"
        "border-left: 1.5px solid rgba(255, 255, 255, 20);}");
    for (QPushButton *button : {ui.pushButtonStack1, ui.pushButtonStack2, ui.pushButtonStack3, ui.pushButtonStack4})
        button->setStyleSheet(stackSheet);
    ConnectPortStateStackButtons();
    m_slavesTableStyleSheet = ui.tableWidget_Slaves->styleSheet();
    m_slavesFwUpTableStyleSheet = ui.tableWidget_Slaves_FwUp->styleSheet();
    m_slavesConfigTableStyleSheet = ui.tableWidget_Slaves_Config->styleSheet();
    InitTabWidgetSlaveImage();

    QDir dataFolder;
    if (!dataFolder.exists(GetFolderPath(1))) {
        OutputDebugLog(QStringLiteral("TZNmonitor::TZNmonitor アプリケーションデータフォルダなし"));
        if (!dataFolder.mkpath(GetFolderPath(1)))
            QMessageBox::critical(this, tr("エラー"), tr("データフォルダを作成できませんでした。"));
    }
    CopyStartSnapshotFile();

    SetStartupNetworkIF();
    updateIpAddrDisp();

    // The address watcher ends on its stop request; the destructor joins it.
    m_notifyAddrChangeThread = new CNotifyAddrChangeThread();
    connect(m_notifyAddrChangeThread, &CNotifyAddrChangeThread::NotifyIpAddrTebleUpdate, this,
            &TZNmonitor::NotifyIpAddrTebleUpdate, Qt::QueuedConnection);
    ConnectInterfaceWatcher();
    m_notifyAddrChangeThread->start(QThread::InheritPriority);
    ConnectMenuCommands();
    InitNetworkSettingsCommand();

    CtrlTogglebutton_MapSlaves(true);

    // The one switch settings window, hidden until a switch's settings are
    // asked for; it lives as long as the main window.
    m_settingDisplay.reset(new CGRV8675SettingDisplay(nullptr));

    for (QLineEdit *search : {ui.lineEdit_Search, ui.lineEdit_Search_FwUp, ui.lineEdit_Search_Config}) {
        search->installEventFilter(this);
        search->setStyleSheet(QStringLiteral("background-color: white;"));
        search->setPlaceholderText(tr("検索"));
    }
    ui.tableWidget_Slaves->installEventFilter(this);
    for (QLabel *label : {ui.labelSearchDisp_1, ui.labelSearchDisp_2, ui.labelSearchDisp_3})
        label->setText(QString());
    for (QLabel *label : {ui.labelDispSlaveNum_List, ui.labelDispSlaveNum, ui.labelDispSlaveNum_Config})
        label->setText(tr("表示件数:%1件").arg(0));
    ConnectAgentView();

    QMap<int, QString> settingIni;
    ReadSettingIniFile(&settingIni);
    QMutexLocker locker(&m_mutexSettingIni);
    m_settingIniData = settingIni;
}

void TZNmonitor::init()
{
    m_networkController.ClearReceiveLists();
    // The VLAN list, with its "default" entry added when the file lacks it.
    InitVlanIdList();
    // The vendor list and the label settings file. Label file problems are
    // reported as events by the store; a missing vendor list only here. The
    // box does not block start-up: the program works without makers' names.
    if (m_modelInfo && m_modelInfo->InitReadSettingFile() == TZN_RET_OUI_FILE_OPEN) {
        auto *box = new QMessageBox(QMessageBox::Critical, tr("エラー"),
                                    tr("OUIファイルがありません。必要な情報をバックアップし、インストールし直してください。"),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    if (m_networkManager)
        m_networkManager->Init();
    // The expected network is known before the first search answers, so
    // that the first comparison already shows the differences.
    if (m_snapshot) {
        m_snapshot->ImportSnapshotFile();
        m_snapshot->NotifyAppStart();
    }
}

TZNmonitor::~TZNmonitor()
{
    writeSettings();

    // Closing normally ended every worker already; after a forced end of the
    // closing loop (or with no close at all) they are asked again here and
    // joined, so that nothing is deleted under a thread that still uses it.
    StopRequestAllWorkers();
    if (m_notifyAddrChangeThread)
        m_notifyAddrChangeThread->StopRequest();
    QElapsedTimer clock;
    clock.start();
    int bits = FinishedWorkerBits();
    while (bits != kAllWorkersFinished && clock.elapsed() < kJoinWaitMs) {
        QThread::msleep(10);
        bits |= FinishedWorkerBits();
    }
    const bool watcherEnded =
        !m_notifyAddrChangeThread
        || m_notifyAddrChangeThread->wait(static_cast<unsigned long>(qMax<qint64>(10, kJoinWaitMs - clock.elapsed())));
    if (!watcherEnded) {
        // It uses nothing of the window: left to the end of the process.
        OutputDebugLog(QStringLiteral("TZNmonitor::~TZNmonitor the address watcher did not end; left undeleted"));
        m_notifyAddrChangeThread->disconnect();
        m_notifyAddrChangeThread = nullptr;
    }

    if (m_pWindowServer) {
        m_pWindowServer->close();
        delete m_pWindowServer;
        m_pWindowServer = nullptr;
    }

    // A worker that still runs uses the store, the manager and the
    // controller: then none of them may go, and the process ends here, with
    // the settings already written and a failure status, rather than free
    // memory under it.
    if (bits != kAllWorkersFinished) {
        OutputDebugLog(QStringLiteral("TZNmonitor::~TZNmonitor workers still running (0x%1): "
                                      "the owned objects are left to the end of the process")
                           .arg(bits, 4, 16, QLatin1Char('0')));
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }

    delete m_notifyAddrChangeThread;
    m_notifyAddrChangeThread = nullptr;
    // The PoE supply requests under way end within the controller's time-outs.
    for (QThread *worker : qAsConst(m_poeRequestThreads)) {
        worker->disconnect(this);
        worker->wait();
        delete worker;
    }
    m_poeRequestThreads.clear();
    // Every ping thread has ended (the store's bit waits for them).
    for (const StAliveCheckEntry &entry : qAsConst(m_aliveCheckList)) {
        entry.thread->disconnect();
        entry.thread->wait(static_cast<unsigned long>(kJoinWaitMs));
        delete entry.thread;
    }
    m_aliveCheckList.clear();
    // The settings window's threads read through the controller and write
    // into the window: they end (within one read) before either goes.
    m_settingDisplay.reset();
    // Other threads look the objects up through the window: withdraw it
    // before the objects go.
    CMainWindowServices::SetServices(nullptr);
    TZNmonitor *self = this;
    g_mainWindow.compare_exchange_strong(self, nullptr);
    m_networkController.SetDanteListChangedHook({});
    delete m_networkManager;
    m_networkManager = nullptr;
    delete m_modelInfo;
    m_modelInfo = nullptr;
    delete m_keepAliveStateManager;
    m_keepAliveStateManager = nullptr;
    delete m_snapshot;
    m_snapshot = nullptr;
    ui.tableWidget->clearContents();
    ui.tableWidget->setRowCount(0);
    for (QTableWidget *table : {ui.tableWidget_Slaves, ui.tableWidget_Slaves_FwUp, ui.tableWidget_Slaves_Config}) {
        table->clearContents();
        table->setRowCount(0);
    }
    OutputDebugLog(QStringLiteral("TZNmonitor::~TZNmonitor[line:%1] Destructor Finish").arg(__LINE__));
}

void TZNmonitor::OnPingThreadFinished(uint threadId)
{
    for (int i = 0; i < m_aliveCheckList.size(); ++i) {
        CPingExecuteThread *thread = m_aliveCheckList.at(i).thread;
        if (thread->GetThreadId() != threadId)
            continue;
        // Reported from the end of its run: the join is immediate.
        thread->wait(static_cast<unsigned long>(kJoinWaitMs));
        if (thread->isRunning())
            return;
        m_aliveCheckList.removeAt(i);
        delete thread;
        return;
    }
}

void TZNmonitor::StopRequestAliveCheckThreads()
{
    for (StAliveCheckEntry &entry : m_aliveCheckList) {
        entry.stop = true;
        entry.thread->StopRequest();
    }
}

bool TZNmonitor::IsFinishAliveCheckThreads() const
{
    return std::none_of(m_aliveCheckList.cbegin(), m_aliveCheckList.cend(),
                        [](const StAliveCheckEntry &entry) { return entry.thread->isRunning(); });
}

void TZNmonitor::StopRequestAllWorkers()
{
    // A change of interface under way would start threads again behind
    // the stop requests: it ends first.
    EndNetworkIFChange();
    StopRequestAliveCheckThreads();
    if (m_modelInfo)
        m_modelInfo->StopRequestAllThread();
    if (m_networkManager)
        m_networkManager->StopRequestAllThread();
    if (m_snapshot)
        m_snapshot->StopRequestAllThread();
    if (m_slaveInfoUpdateThread)
        m_slaveInfoUpdateThread->StopRequest();
    m_networkController.Stop();
}

int TZNmonitor::FinishedWorkerBits()
{
    int bits = 0;
    if (!m_snapshot || m_snapshot->IsFinishAllThread())
        bits |= kSnapshotFinished;
    if (m_networkController.IsFinishThread() && !m_networkController.IsFirmwareUpdateRunning()
        && !IsNetworkIFChangeRunning())
        bits |= kControllerFinished;
    // The ping threads write into the store and the agent poller asks it:
    // both count with the store's threads.
    if ((!m_modelInfo || m_modelInfo->IsFinishAllThread()) && IsFinishAliveCheckThreads()
        && (!m_slaveInfoUpdateThread || !m_slaveInfoUpdateThread->isRunning()))
        bits |= kStoreFinished;
    if (!m_networkManager || m_networkManager->IsFinishAllThread())
        bits |= kManagerFinished;
    return bits;
}

TZNmonitor *TZNmonitor::GetInstance()
{
    return g_mainWindow.load();
}

void TZNmonitor::CopyStartSnapshotFile()
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return;
    const QString dataFolder = GetFolderPath(1);
    if (!QDir(dataFolder).exists()) {
        OutputDebugLog(QStringLiteral("データフォルダがないのでスナップショットファイルをコピー出来ない"));
        return;
    }
    QString error;
    if (!CopySnapshotFile(args.at(1), dataFolder + QStringLiteral("/snapshot.nms"), &error)) {
        OutputDebugLog(QStringLiteral("[ERR][CopyStartSnapshotFile] %1").arg(error));
        QMessageBox::critical(this, tr("エラー"),
                              tr("指定されたスナップショットファイルからの起動に失敗しました。"));
    }
}

bool TZNmonitor::CopySnapshotFile(const QString &source, const QString &target, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return fail(QStringLiteral("%1 does not exist").arg(source));
    // Starting from the saved snapshot itself needs no copy.
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath())
        return true;
    // Only a regular file: a folder cannot be read, and a pipe or device
    // could block the start-up for ever.
    if (!sourceInfo.isFile())
        return fail(QStringLiteral("%1 is not a regular file").arg(source));

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            out.cancelWriting();
            return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
        }
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got) {
            out.cancelWriting();
            return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
        }
    }
    QString commitError;
    if (!CommitWholeFile(out, &commitError))
        return fail(commitError);
    return true;
}

int TZNmonitor::AdjustWindowSize()
{
    const int extraWidth = frameGeometry().width() - geometry().width();
    const int extraHeight = frameGeometry().height() - geometry().height();
    // The outer window is never smaller than 1350 x 700, nor than its
    // contents need in the font in use.
    setMinimumSize(QSize(1350 - extraWidth, 700 - extraHeight).expandedTo(minimumSizeHint()));

    if (!m_geometry.isEmpty()) {
        restoreGeometry(m_geometry);
        restoreState(m_windowState, 0);
    } else {
        // First start: the outer frame at the screen's top left corner, at
        // the minimum size.
        setGeometry(extraWidth / 2, extraHeight - extraWidth / 2, minimumWidth(), minimumHeight());
    }
    return 0;
}

int TZNmonitor::readSettings()
{
    QScopedPointer<QSettings> settings(OpenRegistry());
    m_geometry = settings->value(QStringLiteral("geometry")).toByteArray();
    m_windowState = settings->value(QStringLiteral("windowState")).toByteArray();
    m_savedNetworkIF = settings->value(QStringLiteral("NetworkIF")).toByteArray();

    ui.splitter->setSizes({settings->value(QStringLiteral("splitter1"), 280).toInt(),
                           settings->value(QStringLiteral("splitter2"), 905).toInt()});
    ui.splitter_2->setSizes({settings->value(QStringLiteral("splitter3"), 240).toInt(),
                             settings->value(QStringLiteral("splitter4"), 300).toInt()});

    settings->beginGroup(QStringLiteral("BasicConfigInfo"));
    m_moniTimeIntSlave = ReadRangedInt(*settings, QStringLiteral("MoniTimeIntSlave"), 3, 2, 10);
    m_moniNumTimeLossDetectSlave = ReadRangedInt(*settings, QStringLiteral("MoniNumTimeLossDetectSlave"), 3, 2, 10);
    m_isMoniFuncStatus = settings->value(QStringLiteral("MoniTimeIntFuncStatusCB"), true).toBool();
    // The interval stays as saved while its polling is off (the getter reads
    // 0 then), so the basic settings show and keep a valid interval.
    m_moniTimeIntFuncStatus = ReadRangedInt(*settings, QStringLiteral("MoniTimeIntFuncStatus"), 10, 3, 300);
    m_isMoniBandwidthUsage = settings->value(QStringLiteral("MoniTimeIntBandwidthusageCB"), true).toBool();
    m_moniTimeIntBandwidthusage = ReadRangedInt(*settings, QStringLiteral("MoniTimeIntBandwidthusage"), 3, 3, 300);
    m_moniTimeIntTermInfo = ReadRangedInt(*settings, QStringLiteral("MoniTimeIntTermInfo"), 1800, 10, 86400);
    m_moniTimeIntExecution = ReadRangedInt(*settings, QStringLiteral("MoniTimeIntExecution"), 10, 1, 1800);
    m_moniTimeWaitResponse = ReadRangedInt(*settings, QStringLiteral("MoniTimeWaitResponse"), 1, 1, 60);
    m_moniNumDownDetect = ReadRangedInt(*settings, QStringLiteral("MoniNumDownDetect"), 3, 1, 100);
    m_moniTimeStopPoe = ReadRangedInt(*settings, QStringLiteral("MoniTimeStopPoe"), 5, 1, 60);
    m_isCompTargetDevice = settings->value(QStringLiteral("CompTargetDevice"), true).toBool();
    m_wholeMapPrintSize = ReadRangedInt(*settings, QStringLiteral("WholeMapPrintSize"), 0, 0, 1);
    settings->endGroup();

    settings->beginGroup(QStringLiteral("ListDisplaySetting"));
    for (int index : kListDisplayKeyOrder)
        m_listDisplaySetting[index] = settings->value(QLatin1String(kListDisplayKeys[index]), true).toBool();
    settings->endGroup();
    return 0;
}

int TZNmonitor::writeSettings()
{
    QScopedPointer<QSettings> settings(OpenRegistry());
    settings->setValue(QStringLiteral("geometry"), saveGeometry());
    settings->setValue(QStringLiteral("windowState"), saveState(0));
    // With no interface in the list (none found this run) the saved choice
    // is kept, so that it is found again once the interface is back.
    const QVariant chosen = ui.comboBoxNetworkIF->currentData(Qt::UserRole);
    settings->setValue(QStringLiteral("NetworkIF"),
                       ui.comboBoxNetworkIF->currentIndex() >= 0 ? chosen.toByteArray() : m_savedNetworkIF);

    const QList<int> treeSizes = ui.splitter->sizes();
    if (treeSizes.size() >= 2) {
        settings->setValue(QStringLiteral("splitter1"), treeSizes.at(0));
        settings->setValue(QStringLiteral("splitter2"), treeSizes.at(1));
    }
    const QList<int> detailSizes = ui.splitter_2->sizes();
    if (detailSizes.size() >= 2) {
        settings->setValue(QStringLiteral("splitter3"), detailSizes.at(0));
        settings->setValue(QStringLiteral("splitter4"), detailSizes.at(1));
    }

    settings->beginGroup(QStringLiteral("BasicConfigInfo"));
    settings->setValue(QStringLiteral("MoniTimeIntSlave"), m_moniTimeIntSlave.load());
    settings->setValue(QStringLiteral("MoniNumTimeLossDetectSlave"), m_moniNumTimeLossDetectSlave.load());
    settings->setValue(QStringLiteral("MoniTimeIntFuncStatusCB"), m_isMoniFuncStatus.load());
    settings->setValue(QStringLiteral("MoniTimeIntFuncStatus"), m_moniTimeIntFuncStatus.load());
    settings->setValue(QStringLiteral("MoniTimeIntBandwidthusageCB"), m_isMoniBandwidthUsage.load());
    settings->setValue(QStringLiteral("MoniTimeIntBandwidthusage"), m_moniTimeIntBandwidthusage.load());
    settings->setValue(QStringLiteral("MoniTimeIntTermInfo"), m_moniTimeIntTermInfo.load());
    settings->setValue(QStringLiteral("MoniTimeIntExecution"), m_moniTimeIntExecution.load());
    settings->setValue(QStringLiteral("MoniTimeWaitResponse"), m_moniTimeWaitResponse.load());
    settings->setValue(QStringLiteral("MoniNumDownDetect"), m_moniNumDownDetect.load());
    settings->setValue(QStringLiteral("MoniTimeStopPoe"), m_moniTimeStopPoe.load());
    settings->setValue(QStringLiteral("CompTargetDevice"), m_isCompTargetDevice.load());
    settings->setValue(QStringLiteral("WholeMapPrintSize"), m_wholeMapPrintSize);
    settings->endGroup();

    settings->beginGroup(QStringLiteral("ListDisplaySetting"));
    for (int index : kListDisplayKeyOrder)
        settings->setValue(QLatin1String(kListDisplayKeys[index]), m_listDisplaySetting[index]);
    settings->endGroup();
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        // Written at exit, when the window is gone: standard error is the
        // one place left to say so.
        qWarning("%s: the window's settings could not be written; the next start uses the earlier ones",
                 qPrintable(QDir::toNativeSeparators(settings->fileName())));
    }
    return 0;
}

void TZNmonitor::BuildAgentColumnTable()
{
    // Columns 0, 1 and 3 are always shown; the others follow the list
    // display flags.
    static const int flagIndex[kAgentColumnCount] = {kAgentColumnAlwaysShown, kAgentColumnAlwaysShown, 0,
                                                     kAgentColumnAlwaysShown, 2, 3, 1, 4, 5, 6, 7, 8, 9};
    for (int column = 0; column < kAgentColumnCount; ++column) {
        const int flag = flagIndex[column];
        m_agentColumnTable[column] = {column, flag, flag == kAgentColumnAlwaysShown || m_listDisplaySetting[flag]};
    }
}

int TZNmonitor::ReadSettingIniFile(QMap<int, QString> *data)
{
    data->clear();
    const QString path = GetFolderPath(1) + QDir::separator() + QStringLiteral("setting.ini");
    if (!QFileInfo::exists(path)) {
        QString error;
        if (!WriteWholeFile(path, DefaultSettingIniText(), &error))
            OutputDebugLog(QStringLiteral("TZNmonitor::ReadSettingIniFile %1").arg(error));
    }
    // A file that cannot be read still yields the defaults.
    QSettings ini(path, QSettings::IniFormat);
    for (const SettingIniKey &key : kSettingIniKeys) {
        ini.beginGroup(QLatin1String(key.section));
        const QString text = ini.value(QLatin1String(key.key), QLatin1String(key.fallback)).toString();
        if (!text.isEmpty())
            data->insert(key.id, text);
        ini.endGroup();
    }
    return 0;
}

QString TZNmonitor::GetSettingIniData(int keyId) const
{
    QMutexLocker locker(&m_mutexSettingIni);
    const auto found = m_settingIniData.constFind(keyId);
    if (found == m_settingIniData.constEnd()) {
        OutputDebugLog(QStringLiteral("TZNmonitor::GetSettingIniData() KeyDataNotFound:%1 ").arg(keyId));
        return QString();
    }
    return found.value();
}

int TZNmonitor::ReadVlanSettingIniFile(QList<vlanData> *list)
{
    list->clear();
    list->append(vlanData{1, 1, QStringLiteral("default"), 0});

    const QString path = GetFolderPath(1) + QDir::separator() + QStringLiteral("vlan_setting.ini");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        OutputDebugLog(QStringLiteral("TZNmonitor::ReadVlanSettingIniFile %1: %2").arg(path, file.errorString()));
        return 0;
    }
    if (file.size() > kVlanSettingIniMaxBytes) {
        OutputDebugLog(QStringLiteral("TZNmonitor::ReadVlanSettingIniFile %1 too large").arg(path));
        return 0;
    }
    *list = ParseVlanSettingIni(file.read(kVlanSettingIniMaxBytes));
    vlanListSort(*list);
    return 0;
}

void TZNmonitor::vlanListSort(QList<vlanData> &list)
{
    for (int position = 0; position + 1 < list.size(); ++position) {
        int smallest = position;
        for (int i = position + 1; i < list.size(); ++i) {
            if (list.at(i).entryNumber < list.at(smallest).entryNumber)
                smallest = i;
        }
        if (smallest != position)
            list.swapItemsAt(position, smallest);
    }
}

void TZNmonitor::InitVlanIdList()
{
    QList<vlanData> list;
    if (QFileInfo::exists(GetFolderPath(1) + QDir::separator() + QStringLiteral("vlan_setting.ini")))
        ReadVlanSettingIniFile(&list);
    const bool hasDefault = std::any_of(list.cbegin(), list.cend(), [](const vlanData &entry) {
        return entry.vlanId == 1 && entry.name == QLatin1String("default");
    });
    if (!hasDefault) {
        list.append(vlanData{1, 1, QStringLiteral("default"), 0});
        vlanListSort(list);
    }
    QMutexLocker locker(&m_mutexVlanIdList);
    m_vlanIdList = list;
}

void TZNmonitor::GetVlanIdList(QList<vlanData> *list) const
{
    QMutexLocker locker(&m_mutexVlanIdList);
    *list = m_vlanIdList;
}

void TZNmonitor::SetVlanIdList(const QList<vlanData> &list)
{
    {
        QMutexLocker locker(&m_mutexVlanIdList);
        m_vlanIdList = list;
    }
    // The label settings file keeps the list as well. Its writer reads the
    // list back, so the lock is released first.
    if (m_modelInfo)
        m_modelInfo->SaveLabelSettingFile();
}

int TZNmonitor::GetMoniTimeIntSlave() const
{
    return m_moniTimeIntSlave.load();
}

int TZNmonitor::GetMoniNumTimeLossDetectSlave() const
{
    return m_moniNumTimeLossDetectSlave.load();
}

int TZNmonitor::GetMoniTimeIntFuncStatus() const
{
    return m_isMoniFuncStatus.load() ? m_moniTimeIntFuncStatus.load() : 0;
}

int TZNmonitor::GetMoniTimeIntBandwidthusage() const
{
    return m_isMoniBandwidthUsage.load() ? m_moniTimeIntBandwidthusage.load() : 0;
}

int TZNmonitor::GetMoniTimeIntTermInfo() const
{
    return m_moniTimeIntTermInfo.load();
}

int TZNmonitor::GetMoniTimeIntExecution() const
{
    return m_moniTimeIntExecution.load();
}

int TZNmonitor::GetMoniTimeWaitResponse() const
{
    return m_moniTimeWaitResponse.load();
}

int TZNmonitor::GetMoniNumDownDetect() const
{
    return m_moniNumDownDetect.load();
}

int TZNmonitor::GetMoniTimeStopPoe() const
{
    return m_moniTimeStopPoe.load();
}

bool TZNmonitor::LoadDnssdLibrary(const QString &fileName)
{
    // Left loaded: the Dante functions are bound from it when first used.
    QLibrary library(fileName);
    return library.load();
}

void TZNmonitor::LoadDanteLibrary()
{
    const bool loaded = LoadDnssdLibrary(kDnssdLibrary);
    OutputDebugLog(loaded ? QStringLiteral("Dante Is Enable") : QStringLiteral("Dante Is Disable"));
    m_isDanteEnable = loaded;
}

void TZNmonitor::CtrlTogglebutton_MapSlaves(bool isMap)
{
    static const QString black = QStringLiteral("QPushButton{background-color: rgb(0, 0, 0);color: rgb(255, 255, 255);}");
    static const QString white = QStringLiteral(
        "QPushButton{background-color: rgb(255, 255, 255);color: rgb(0, 0, 0);}"
        "QPushButton:hover{background-color: #E0DEDE;color: rgb(0, 0, 0);border-top: 1.5px solid #E0DEDE;"
        "border-bottom: 2px solid rgb(0,0,0);border-right: 2px solid rgb(0,0,0);border-left: 1.5px solid #E0DEDE;}"
        "QPushButton:pressed{background-color: #E0DEDE;color: rgb(0, 0, 0);border-top: 2px solid rgb(0,0,0);"
        "border-bottom: 1.5px solid #E0DEDE;border-right: 1.5px solid #E0DEDE;border-left: 2px solid rgb(0,0,0);}");
    m_dispSlavesMode = isMap ? 0 : 1;
    // The pollers of each view sleep while the other one is shown.
    CThreadWake::WakeAll();
    // The button of the current view is black and disabled; the other one
    // is white and leads to its view.
    QPushButton *current = isMap ? ui.pushButton_Map : ui.pushButton_Slaves;
    QPushButton *other = isMap ? ui.pushButton_Slaves : ui.pushButton_Map;
    current->setChecked(true);
    current->setCheckable(true);
    current->setEnabled(false);
    current->setStyleSheet(black);
    other->setEnabled(true);
    other->setChecked(false);
    other->setCheckable(false);
    other->setStyleSheet(white);
    ui.splitter_2->setVisible(isMap);
    ui.splitter_6->setVisible(!isMap);
    if (!isMap)
        FillShownSlavesTables();
    // The window's minimum was taken in the other view: in a larger font
    // the device list's rows of buttons need more width than the map's.
    const QSize need = minimumSizeHint();
    if (need.width() > minimumWidth() || need.height() > minimumHeight())
        setMinimumSize(minimumSize().expandedTo(need));
}

void TZNmonitor::on_pushButton_Map_clicked()
{
    CtrlTogglebutton_MapSlaves(true);
}

void TZNmonitor::on_pushButton_Slaves_clicked()
{
    CtrlTogglebutton_MapSlaves(false);
}

void TZNmonitor::slotConnectionEstablished()
{
    // Each client is read as its bytes arrive, so a slow or silent client
    // never holds up the GUI thread; it is dropped after the time-out.
    while (QLocalSocket *socket = m_pWindowServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadStartUpMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, [socket] {
            if (socket->bytesAvailable() < static_cast<qint64>(sizeof(qint64)))
                OutputDebugLog(QStringLiteral("TZNmonitor::slotConnectionEstablished incomplete start-up message"));
            socket->deleteLater();
        });
        QTimer::singleShot(kStartUpMessageTimeoutMs, socket, [socket] {
            OutputDebugLog(QStringLiteral("TZNmonitor::slotConnectionEstablished start-up message timed out"));
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            ReadStartUpMessage(socket);
    }
}

void TZNmonitor::ReadStartUpMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(qint64)))
        return;
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_5_6); // version 16
    qint64 length = 0;
    in >> length;
    QString text;
    // The text is logged only when it has fully arrived; any message of at
    // least the length field brings the window forward.
    if (length > 0 && length <= 1024 && socket->bytesAvailable() >= length) {
        char *raw = nullptr;
        uint rawLength = 0;
        in.readBytes(raw, rawLength);
        if (raw) {
            text = QString::fromUtf8(raw, static_cast<int>(qstrnlen(raw, rawLength)));
            delete[] raw;
        }
    }
    OutputDebugLog(QStringLiteral("TZNmonitor::slotConnectionEstablished activate (%1)").arg(text));
    // Every handler goes, the disconnect check included: the message is read,
    // so the close below is no incomplete message.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    activateWindow();
}

void TZNmonitor::closeOnTerminationRequest()
{
    if (m_isCloseQuestionOpen) {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->objectName() == QLatin1String("messageBoxYesNo") && box->button(QMessageBox::Yes)) {
            box->button(QMessageBox::Yes)->click();
            return;
        }
    }
    CTerminationSignals::CloseModalWidgets();
    close();
}

void TZNmonitor::closeEvent(QCloseEvent *event)
{
    // A close that arrives while the question below is open (a second click,
    // or a stop from the terminal) waits for the user's answer.
    if (m_isCloseQuestionOpen) {
        event->ignore();
        return;
    }
    if (m_snapshot && m_snapshot->IsSnapshotSaveRunning()) {
        m_isCloseQuestionOpen = true;
        const int answer = DispMessageBoxYesNo(tr("スナップショット機能が動作中です。アプリを終了してもよろしいですか？"));
        m_isCloseQuestionOpen = false;
        if (answer != QMessageBox::Yes) {
            m_snapshot->CancelSnapshotSave();
            event->ignore();
            return;
        }
    }
    StopRequestAllWorkers();
    QElapsedTimer clock;
    clock.start();
    int bits = 0;
    for (;;) {
        bits |= FinishedWorkerBits();
        OutputDebugLog(QStringLiteral("TZNmonitor::closeEvent 0x%1").arg(bits, 4, 16, QLatin1Char('0')));
        if (bits == kAllWorkersFinished)
            break;
        QThread::msleep(100);
        if (clock.elapsed() > kCloseWaitMs) {
            // The destructor joins what is left before it deletes anything.
            OutputDebugLog(QStringLiteral("TZNmonitor::closeEvent 3秒超えたので強制終了"));
            emit quit();
            break;
        }
    }
    if (!m_isSearchStopSent) {
        m_networkController.SendSearchStop();
        m_isSearchStopSent = true;
    }
    QMainWindow::closeEvent(event);
}

CDeviceInfoStore *TZNmonitor::GetDeviceInfoStore() const
{
    return m_modelInfo;
}

CNetworkSearchSwitchSource *TZNmonitor::GetNetworkSearchSwitchSource() const
{
    return m_networkManager;
}

QByteArray TZNmonitor::GetSelectedMacAddress() const
{
    QMutexLocker locker(&m_mutexSelect);
    return m_selectedMacAddress;
}

QByteArray TZNmonitor::GetMACAddressNearestNode() const
{
    QMutexLocker locker(&m_mutexSelect);
    return m_nearestNodeMacAddress;
}

void TZNmonitor::SetSelectedMacAddress(const QByteArray &mac)
{
    {
        QMutexLocker locker(&m_mutexSelect);
        if (m_selectedMacAddress == mac)
            return;
        m_selectedMacAddress = mac;
    }
    // The detail pollers sleep while no device is shown. Only a change wakes
    // them: one selection sets the same device more than once, and a wake of
    // every waiting thread of a large network is not free.
    CThreadWake::WakeAll();
}

void TZNmonitor::SetMACAddressNearestNode(const QByteArray &mac)
{
    QMutexLocker locker(&m_mutexSelect);
    m_nearestNodeMacAddress = mac;
}

// ---- Network interface -------------------------------------------------------

bool TZNmonitor::IsAddNetworkIFComboBox(const QNetworkInterface &nif)
{
    const QNetworkInterface::InterfaceFlags flags = nif.flags();
    const bool usable = (flags & (QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanMulticast))
                        && !(flags & QNetworkInterface::IsLoopBack)
                        && InterfaceMac(nif).size() == 6;
    OutputDebugLog(QStringLiteral("TZNmonitor::IsAddNetworkIFComboBox(%1) %2")
                       .arg(usable ? QStringLiteral("true") : QStringLiteral("false"), nif.humanReadableName()));
    return usable;
}

QList<StNetworkIFInfo> TZNmonitor::UpdateNetworkIFList(const QList<QNetworkInterface> &interfaces)
{
    QList<StNetworkIFInfo> list;
    std::list<StAdapterInfo> adapters;
    if (m_networkController.GetNetworkInterfaceList(&adapters) != 0) {
        OutputDebugLog(QStringLiteral("TZNmonitor::UpdateNetworkIFList ネットワークインターフェースを開けません。"));
        return list;
    }
    OutputDebugLog(QStringLiteral("TZNmonitor::UpdateNetworkIFList pcapが認識した数=%1 Qtが認識した数=%2")
                       .arg(adapters.size())
                       .arg(interfaces.size()));
    if (ui.comboBoxNetworkIF->currentIndex() < 0) {
        m_selectNetworkIFMac.clear();
        m_selectNetworkIFIndex = -1;
    } else {
        m_selectNetworkIFMac = ui.comboBoxNetworkIF->currentData(Qt::UserRole).toByteArray();
        m_selectNetworkIFIndex = ui.comboBoxNetworkIF->currentIndex();
    }
    // An adapter is the system interface with the same hardware address: the
    // whole address is compared, never a part of a name.
    for (const StAdapterInfo &adapter : adapters) {
        const QString adapterMac = ConvertMacAddressToHexString(
            QByteArray(reinterpret_cast<const char *>(adapter.mac), static_cast<int>(sizeof adapter.mac)));
        if (adapterMac.isEmpty() || adapterMac == QLatin1String("000000000000"))
            continue;
        for (const QNetworkInterface &nif : interfaces) {
            if (!IsAddNetworkIFComboBox(nif)
                || RemoveMacAddressSeparator(nif.hardwareAddress()).toLower() != adapterMac)
                continue;
            StNetworkIFInfo info;
            info.displayName = nif.humanReadableName();
            info.mac = InterfaceMac(nif);
            info.captureName = QString::fromStdString(adapter.deviceName);
            info.flags = static_cast<int>(nif.flags());
            list.append(info);
            break;
        }
    }
    return list;
}

int TZNmonitor::SetNetworkIFComboBox(const QList<StNetworkIFInfo> &list)
{
    {
        const QSignalBlocker blocker(ui.comboBoxNetworkIF);
        ui.comboBoxNetworkIF->clear();
        for (const StNetworkIFInfo &info : list) {
            const int index = ui.comboBoxNetworkIF->count();
            ui.comboBoxNetworkIF->insertItem(index, info.displayName, info.mac);
            ui.comboBoxNetworkIF->setItemData(index, info.captureName, Qt::UserRole + 1);
        }
    }
    const bool any = !list.isEmpty();
    ui.actionNew->setEnabled(any);
    ui.actionOpen->setEnabled(any);
    ui.comboBoxNetworkIF->setEnabled(any);
    ui.pushButtonSnap->setEnabled(any);
    ui.pushButtonRefresh->setEnabled(any);
    return 0;
}

int TZNmonitor::SetStartupNetworkIF()
{
    const QList<StNetworkIFInfo> list = UpdateNetworkIFList(QNetworkInterface::allInterfaces());
    if (list.isEmpty())
        QMessageBox::warning(this, tr("警告"), tr("PCにネットワークインターフェースがありません。"));

    init();

    SetNetworkIFComboBox(list);
    // The adapter the PC's Dante software uses as its primary interface is
    // the one to start on. Without the service this costs at most the
    // configuration's bound, and the saved choice stays.
    if (m_isDanteEnable.load()) {
        uint8_t primary[6] = {0, 0, 0, 0, 0, 0};
        uint8_t secondary[6] = {0, 0, 0, 0, 0, 0};
        if (GetDanteConfiguredInterfaceMacs(primary, secondary) == 0) {
            const QByteArray mac(reinterpret_cast<const char *>(primary), 6);
            if (mac != QByteArray(6, '\0') && mac != m_savedNetworkIF)
                m_savedNetworkIF = mac;
        } else {
            m_isDanteServiceSilentAtStart = true;
        }
    }
    int found = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).mac == m_savedNetworkIF) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        {
            const QSignalBlocker blocker(ui.comboBoxNetworkIF);
            ui.comboBoxNetworkIF->setCurrentIndex(found);
        }
        ProcChangeNewtworkIF(found, list.at(found).mac);
    } else if (!list.isEmpty()) {
        ui.comboBoxNetworkIF->setCurrentIndex(0);
        ProcChangeNewtworkIF(0, list.at(0).mac);
    } else {
        // Nothing to open: the receive side and the adapter watcher wait
        // for an interface all the same.
        m_networkController.Start();
    }
    m_isDanteServiceSilentAtStart = false;
    m_preferredNetworkIFMac = m_selectNetworkIFMac;

    // Only now, with the interface open and its receive side running, do
    // the workers start: the first search and the first requests go out on
    // the wire instead of into a closed device.
    m_modelInfo->StartAllUpdateThread();
    m_snapshot->NotifyAppStart();
    m_networkManager->StartAllThread();
    // The two polls start with the settings read; their first turn serves
    // the request at once.
    if (m_isMoniFuncStatus.load())
        m_networkManager->NotifyFuncStatusChange(true);
    if (m_isMoniBandwidthUsage.load())
        m_networkManager->NotifyBandwidthUsageChange(true);
    m_keepAliveStateManager->Start();
    return 0;
}

void TZNmonitor::updateIpAddrDisp()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::updateIpAddrDisp"));
    QString address;
    const QByteArray mac = GetMacAddressNetworkIFArray();
    if (m_networkManager && mac.size() == 6) {
        m_networkManager->ClearCmdResult();
        address = m_networkManager->GetIpAddr(mac);
    }
    ui.label_IpAddr->setText(address.isEmpty() ? QStringLiteral("----") : address);
}

// ---- Events ------------------------------------------------------------------

bool TZNmonitor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.widgetPortState) {
        if (event->type() != QEvent::Resize)
            return false;
        // The scroll area inside keeps its place and height and follows the
        // width of its frame.
        if (QScrollArea *area = ui.widgetPortState->findChild<QScrollArea *>()) {
            const QRect geometry = area->geometry();
            area->setGeometry(geometry.x(), geometry.y(), ui.widgetPortState->width() - 35, geometry.height());
        }
        return true;
    }
    if (eventFilterUsageTab(watched, event))
        return true;
    if (watched == ui.lineEdit_Search || watched == ui.lineEdit_Search_FwUp || watched == ui.lineEdit_Search_Config) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // Return and Enter redisplay the agent table of the box.
        RedisplaySearch(watched == ui.lineEdit_Search ? 0 : watched == ui.lineEdit_Search_FwUp ? 1 : 2);
        return true;
    }
    if (watched == ui.tableWidget_Slaves) {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F2)
            return false;
        emit ui.tableWidget_Slaves->cellDoubleClicked(ui.tableWidget_Slaves->currentRow(),
                                                      ui.tableWidget_Slaves->currentColumn());
        return true;
    }
    if (watched == ui.tableWidget)
        return eventFilterTableWidget(watched, event);
    if (watched == ui.pushButtonClear)
        return eventFilterPushButtonClear(watched, event);
    return false;
}

void TZNmonitor::keyPressEvent(QKeyEvent *event)
{
    OutputDebugLog(QStringLiteral("TZNmonitor::keyPressEvent 0x%1").arg(static_cast<uint>(event->key()), 0, 16));
    if (GetSelectedMacAddress().isEmpty())
        return;
    if (event->key() == Qt::Key_F5)
        UpdateInformationDeviceSelectTree();
    // Keypad Enter in the agent search box reaches the agent list once it
    // is here.
}

void TZNmonitor::on_pushButtonRefresh_clicked()
{
    OutputDebugLog(QStringLiteral("TZNmonitor::on_pushButtonRefresh_clicked"));
    // The selected device and the Dante clock states of the whole tree, at
    // once.
    UpdateInformationDeviceSelectTree();
    if (m_networkManager)
        m_networkManager->GetDanteClockStatusForce();
}
