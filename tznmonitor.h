#ifndef TZNMONITOR_H
#define TZNMONITOR_H

#include "main_window_services.h"
#include "network_controller.h"
#include "ping_execute_thread.h"
#include "thread_wake.h"
#include "tzn_network_records.h"
#include "ui_tznmonitor.h"
#include "vlan_data.h"
#include "icon_item.h"
#include "tzn_device_records.h"
#include "tzn_port_records.h"

#include <memory>
#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QPair>
#include <QDialog>
#include <QPointer>
#include <QProcess>
#include <QLocale>
#include <QRect>
#include <QSet>
#include <QNetworkInterface>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>

class CGRV8675SettingDisplay;
class CKeepAliveStateManager;
class CModelInfo;
class CNetworkManager;
class CNotifyAddrChangeThread;
class CPingExecuteThread;
class CSnapshot;
class QDialog;
class QLocalServer;
class QLocalSocket;
class QCheckBox;
class QScrollArea;
class QTimer;
class QTreeWidgetItem;

// One usable network interface: a capture adapter matched with the system's
// interface of the same name.
struct StNetworkIFInfo
{
    QString displayName;
    QByteArray mac;        // 6 bytes
    QString captureName;   // the capture driver's device name
    int flags = 0;         // QNetworkInterface::InterfaceFlags
};

class CSlaveInfoUpdateThread;

// The main window and the hub of the program: it owns the controller facade,
// the device information store, the network manager, the keep-alive list and
// the address watcher, starts them on the chosen interface and stops them all
// before it is destroyed. The device views, menus and panels are added by the
// subsystems that own them.
class TZNmonitor : public QMainWindow, public CMainWindowServices
{
    Q_OBJECT
public:
    explicit TZNmonitor(QWidget *parent = nullptr);
    ~TZNmonitor() override;

    static TZNmonitor *GetInstance();

    // ---- Owned objects, reached from any thread ----------------------------
    // Created by the constructor and valid until the destructor.
    CModelInfo *GetCModelInfo() const override { return m_modelInfo; }
    CDeviceInfoStore *GetDeviceInfoStore() const override;
    CNetworkController *GetCNetworkController() const override
    {
        return const_cast<CNetworkController *>(&m_networkController);
    }
    CNetworkManager *GetCNetworkManager() const override { return m_networkManager; }
    CNetworkSearchSwitchSource *GetNetworkSearchSwitchSource() const override;
    CKeepAliveStateManager *GetCKeepAliveStateManager() const override { return m_keepAliveStateManager; }
    CSnapshot *GetCSnapshot() const override { return m_snapshot; }

    // The device selected in the tree and the switch the PC hangs on, as
    // copies: worker threads read them here, never from the widgets. Only
    // the GUI thread sets them.
    QByteArray GetSelectedMacAddress() const override;
    QByteArray GetMACAddressNearestNode() const override;
    void SetSelectedMacAddress(const QByteArray &mac);
    void SetMACAddressNearestNode(const QByteArray &mac);

    // True while the window holds the worker threads idle.
    bool GetThreadConditionChangeIdle() const override { return m_isThreadConditionChangeIdle.load(); }
    // The worker threads sleep without a deadline while they are held: a
    // change wakes them all.
    void SetThreadConditionChangeIdle(bool idle) override
    {
        m_isThreadConditionChangeIdle.store(idle);
        CThreadWake::WakeAll();
    }

    // The services' redraw hooks: each emits the signal of the same name,
    // which reaches its slot on the GUI thread.
    void EmitNotifyNetworkStateUpdate() override { emit NotifyNetworkStateUpdate(); }
    void EmitNotifyNotifyMessageDispRequest() override { emit NotifyNotifyMessageDispRequest(); }
    void EmitNotifyHistoryMessageDispRequest() override { emit NotifyHistoryMessageDispRequest(); }
    void EmitNotifyDANTEInfoUpdate() override { emit NotifyDANTEInfoUpdate(); }
    void EmitNotifySnapshotFileSaveComplete() override { emit NotifySnapshotFileSaveComplete(); }
    void EmitNotifyListUpdateRequest() override { emit NotifyListUpdateRequest(); }
    void EmitNotifyConnectPortInfoUpdate() override { emit NotifyConnectPortInfoUpdate(); }
    void EmitNotifyIpAddrSettingChange(const QByteArray &mac, const QString &address) override
    {
        emit NotifyIpAddrSettingChange(mac, address);
    }
    void EmitNotifyDetailDevInfoUpdate() override { emit NotifyDetailDevInfoUpdate(); }
    void EmitNotifyWirelessAPInfoUpdate() override { emit NotifyWirelessAPInfoUpdate(); }
    void EmitNotifyDanteClockStatus() override { emit NotifyDanteClockStatus(); }
    void EmitUpdateFuncStatus() override { emit UpdateFuncStatus(); }
    // The agent information poller (started with the window).
    CSlaveInfoUpdateThread *GetSlaveInfoUpdateThread() const { return m_slaveInfoUpdateThread; }
    void EmitRequestConfirmExecutionThreadInfChange(const QByteArray &mac, const QByteArray &parentMac,
                                                    uint port) override
    {
        emit RequestConfirmExecutionThreadInfChange(mac, parentMac, port);
    }

    // ---- Network interface ---------------------------------------------------
    // Start-up: init, the interface list filled, the saved interface (else
    // the first) opened with the controller's threads on it, then the
    // workers started. 0.
    int SetStartupNetworkIF();
    // The usable interfaces: capture adapters in the driver's order, each
    // matched with the system interface of the same name.
    QList<StNetworkIFInfo> UpdateNetworkIFList(const QList<QNetworkInterface> &interfaces);
    // Up, running or multicast-capable, not the loopback, with a 6-byte MAC.
    static bool IsAddNetworkIFComboBox(const QNetworkInterface &nif);
    // Fills comboBoxNetworkIF (text, MAC as Qt::UserRole, capture device
    // name as Qt::UserRole + 1) without signals. 0.
    int SetNetworkIFComboBox(const QList<StNetworkIFInfo> &list);
    // Opens the interface of the combo box item at index for capture, moves
    // the Dante side there and starts the controller's threads on it; waits
    // for all of it (the start-up's own way). 0.
    int ProcChangeNewtworkIF(int index, const QByteArray &mac);
    // Opens the interface at index (none for -1) and restarts the search
    // state on it. The waiting part runs on a thread of its own while the
    // status bar says so; a second change is refused while one runs. 0, or
    // 0x10000001 when refused.
    int ProcChangeNewtworkIFRestart(int index);
    // Whether such a change is under way.
    bool IsNetworkIFChangeRunning() const { return m_networkIFChangeThread != nullptr; }
    // Records a choice found again after a list rebuild; the capture device
    // stays open. 0.
    int ProcUpdateSelectNetworkIF(int index, const QByteArray &mac);
    // Rebuilds the list after an interface appeared, changed or vanished. 0.
    int ProcConfigurationChange();
    // Re-selects after a rebuild: the remembered interface when it is still
    // listed, else the first one that is up. 0, or 0x10000001 when no usable
    // interface was left selected.
    int RestoreSelectStateNetworkIFComboBox(const QList<StNetworkIFInfo> &list);
    // The reference node's MAC and the chosen interface's MAC, as the combo
    // boxes hold them.
    void GetTreeRootMacAddress(QByteArray *referenceMac, QByteArray *interfaceMac) const override;
    // The system's index of an interface (0 when there is none of that name).
    static int GetInterfaceId(const QString &interfaceName, int *index);
    // The desktop's network settings program found on the PATH, as program
    // and arguments; empty when none is installed.
    static QStringList FindNetworkSettingsProgram();
    // What stops capture on the open interface ("" when nothing does).
    QString GetCaptureProblem() const { return m_captureProblem; }
    // The folder a snapshot.nms is moved to before a new interface's search
    // starts, named after the interface it was taken on.
    static QString SnapshotBackupPath(const QString &interfaceName);

    // How long closing waits for the workers, and how long the destructor
    // then still joins what is left before it gives an object up.
    static constexpr int kCloseWaitMs = 3000;
    static constexpr int kJoinWaitMs = 5000;
    // The least time between the end of one network-state refresh and the
    // start of the next while notifications keep coming.
    static constexpr int kNetworkStateRefreshGapMs = 100;
    static constexpr int kStoreFinished = 0x1;
    static constexpr int kControllerFinished = 0x10;
    static constexpr int kManagerFinished = 0x100;
    static constexpr int kSnapshotFinished = 0x1000;
    static constexpr int kAllWorkersFinished = 0x1111;

    // Sizes and places the window once after show(); always 0.
    int AdjustWindowSize();

    // How long a single-instance client may take to deliver its message.
    static constexpr int kStartUpMessageTimeoutMs = 30000;

    // Copies the snapshot file source over target. The copy goes to a
    // temporary file in target's folder and replaces target only once it is
    // complete, so a source that is missing, unreadable or not a regular file
    // leaves the saved snapshot as it was. A source that is target itself is
    // left alone and counts as success. On failure, *error (when given) says why.
    static bool CopySnapshotFile(const QString &source, const QString &target, QString *error = nullptr);

    // ---- Settings -----------------------------------------------------------
    // The registry values: read once by the constructor, written once by the
    // destructor. Values outside their ranges read as their defaults. 0.
    int readSettings();
    int writeSettings();

    // setting.ini in the data folder, created with its defaults when missing.
    int ReadSettingIniFile(QMap<int, QString> *data);
    QString GetSettingIniData(int keyId) const override;

    // vlan_setting.ini in the data folder (read, never written): entry 1
    // "default" and then VLAN2, VLAN3, ... up to the first missing key, sorted
    // by number. 0.
    int ReadVlanSettingIniFile(QList<vlanData> *list);
    // Sorts by number, ascending (selection sort: equal numbers may swap).
    static void vlanListSort(QList<vlanData> &list);
    void GetVlanIdList(QList<vlanData> *list) const override;
    void SetVlanIdList(const QList<vlanData> &list) override;
    bool OpenVlanIdSetting() override;

    // The monitoring intervals (seconds) and counts of the basic settings;
    // worker threads call them at any time. The function-status and
    // bandwidth-usage intervals read 0 while their polling is off.
    int GetMoniTimeIntSlave() const override;
    int GetMoniNumTimeLossDetectSlave() const override;
    int GetMoniTimeIntFuncStatus() const override;
    int GetMoniTimeIntBandwidthusage() const override;
    int GetMoniTimeIntTermInfo() const override;
    int GetMoniTimeIntExecution() const override;
    int GetMoniTimeWaitResponse() const override;
    int GetMoniNumDownDetect() const override;
    int GetMoniTimeStopPoe() const;

    // One column of the agent tables: shown always (flag index 11) or as the
    // list display flag of that index says.
    struct StAgentColumn
    {
        int column;
        int flagIndex;
        bool visible;
    };
    static constexpr int kAgentColumnCount = 13;
    static constexpr int kListDisplayFlagCount = 10;
    static constexpr int kAgentColumnAlwaysShown = 11;
    const std::array<StAgentColumn, kAgentColumnCount> &GetAgentColumnTable() const { return m_agentColumnTable; }

    // ---- Agent view (panels/agent_list.cpp, panels/agent_tables.cpp) --------
    // Table kinds: 0 the agent list, 1 firmware-update targets, 2 CONFIG
    // targets.
    enum EAgentTableKind { eAgentList = 0, eAgentFwUp = 1, eAgentConfig = 2 };
    // Copies of the agent rows, in route order. The list lock is waited for
    // at most kSlavesLockWaitMs; when it is not had by then the copy stays
    // empty (-1) and a log line names caller and line. 0.
    int GetSlavesInfo(const char *caller, int line, QList<SlavesInfo> *out) const override;
    // Replaces the list with copies of in; unchanged (-1) when the lock is
    // not had in time. 0.
    int SetSlavesInfo(const char *caller, int line, const QList<SlavesInfo> *in);
    static constexpr int kSlavesLockWaitMs = 10000;
    // Rebuilds the list from the compared network tree: the PC's switch,
    // the agents behind it depth first, then the snapshot's missing and
    // replaced agents, in route order. Check marks carry over by MAC. The
    // tree is the one given (the refresh that drew the device tree from it),
    // else a new copy.
    void UpdateSlavesInfo(const QList<StCompareMatchInfo> *tree = nullptr);
    void SearchBaseDevice(QList<SlavesInfo> *list);
    void SearchChild(QList<SlavesInfo> *list, const QString &route, const QByteArray &parentMac);
    void SearchDevice_SnpShot(QList<SlavesInfo> *list);
    void CreateDispListSlaves(QList<SlavesInfo> *list, const QByteArray &mac, int status, const QString &route);

    // The three tables: headers, refills and clears.
    void CreateHeaderList_Slaves();
    void CreateHeaderList_Slaves_FwUp();
    void CreateHeaderList_Slaves_Config();
    void DispList_Slaves();
    void DispList_Slaves_FwUp();
    void DispList_Slaves_Config();
    void ClearDispList_Slaves();
    void ClearDispList_Slaves_FwUp();
    void ClearDispList_Slaves_Config();
    QWidget *CreateSlavesSettingBtn(const QByteArray &mac, const QColor &colour);
    // checked -1: the stored mark of the MAC (GetChkState_Slaves).
    QWidget *CreateSlavesCheckbox(const QByteArray &mac, int kind, const QColor &colour, int checked = -1);
    // Whether the firmware-update (1) or CONFIG (2) table takes the agent.
    bool IsAdmittedTarget(const SlavesInfo &row, int kind);

    // Search and check marks.
    bool IsMatchSearchText(const SlavesInfo &row, int kind) const;
    void RedisplaySearch(int tabIndex);
    void RedisplayList_Slaves(bool refreshTime);
    QString GetSearchText() const { return m_searchText; }
    unsigned char GetChkState_Slaves(const QByteArray &mac, int kind) const;
    void SetChkState_Slaves(int kind, QTableWidget *table);
    void SetAllChkState_Slaves(bool checked, int kind, QTableWidget *table);
    int Get_CheckedNum_Slaves(int kind) const;
    void UncheckAllCheckbox_Slaves(int kind, QTableWidget *table);
    // The MACs checked in a kind, in list order, hidden rows included.
    QList<QByteArray> GetCheckedSlaves(int kind) const;
    // The lines of the CSV export of the agent list as the table shows it
    // (empty when it shows nothing), each field quoted where it needs it.
    QStringList CreateSlavesCsvLines() const;
    // Writes the lines whole, UTF-8 with a byte-order mark; false and the
    // reason in *error when the file cannot be written.
    static bool WriteSlavesCsvFile(const QString &path, const QStringList &lines, QString *error);

    // Column chooser: the ten flags (Kind, ModelName, Label, SerialNum,
    // MacAddress, IpAddress, FwRev, ConfigApplyTime, ConfigFile, Commnet).
    void SetListDisplaySetting(const bool *flags);
    void UpdateListColumnVisible();
    const std::array<bool, 10> &GetListDisplaySetting() const { return m_listDisplaySetting; }

    // Launchers.
    void SlaveBaseSetting(const QByteArray &mac);
    // The dialogs the launchers open. Each returns null while the program
    // does not have that dialog; its launcher then writes a log line and
    // does nothing else. The caller runs and deletes what it gets.
    virtual QDialog *CreateFwSelFileDialog(const QList<QByteArray> &macs);
    virtual QDialog *CreateConfigApplySelFileDialog(const QList<QByteArray> &macs);
    virtual QDialog *CreateConfigSaveSelDirDialog(const QList<QByteArray> &macs);
    virtual QDialog *CreateSlaveSettingDialog(const QByteArray &mac, int modelNo, bool snapshot);

    // Whether a launcher's dialog exists: an unavailable launcher's buttons
    // are disabled with a tool tip. The agent settings cover the row buttons
    // and the detail panel's settings button.
    enum ELauncher { eLaunchFwUp = 0, eLaunchConfigApply = 1, eLaunchConfigSave = 2, eLaunchSlaveSetting = 3 };
    bool IsLauncherAvailable(int launcher) const;
    void SetLauncherAvailable(int launcher, bool available);

    // Reply counters of the file transfers (worker threads): handed to the
    // open selection dialog under the lock that its closing takes too.
    void SetFwMaxReplyCount(int count) override { SetFwMaxReplyCountResult(count); }
    int SetFwMaxReplyCountResult(int count);
    void SetFwReplyCount(int count, const unsigned char *mac) override;
    void SetConfigMaxReplyCount(int count) override { SetConfigMaxReplyCountResult(count); }
    int SetConfigMaxReplyCountResult(int count);
    void SetConfigReplyCount(int count) override;
    // The open selection dialogs (null when none); the GUI thread sets them.
    enum ESelectionDialog { eFwSelFileDialog = 0, eConfigApplySelFileDialog = 1, eConfigSaveSelDirDialog = 2 };
    void SetSelectionDialog(int which, QDialog *dialog);

    // Receivers of the agent view's buttons, boxes and cells, joined by
    // function pointer.
    void on_pushButton_Search();
    void on_pushButton_Search_FwUp();
    void on_pushButton_Search_Config();
    void on_pushButton_Search_Del();
    void on_pushButton_Search_Del_FwUp();
    void on_pushButton_Search_Del_Config();
    void on_checkboxSlavesExec_btnClicked();
    void on_checkboxSlavesConfigExec_btnClicked();
    void createListTargetCountText();
    void createFwupTargetCountText();
    void createConfigExecTargetCountText();
    void on_pushButton_ExportCsv();
    void on_pushButton_DispSetting();
    void on_pushButton_FwUp();
    void on_pushButton_Config_Apply();
    void on_pushButton_Config_Save();
    void on_pushButtonBaseSetting_Slaves_clicked();
    void on_pushButtonRefresh_Slaves();

    // Bulk operations report back through the services' result list and
    // running flag (any thread).
    using StSlavesOperateResult = ::StSlavesOperateResult;

    // ---- Dante --------------------------------------------------------------
    // Whether the DNS-SD client library (Avahi's compatibility library) loaded
    // at start; fixed for the whole run.
    bool IsDanteEnable() const override { return m_isDanteEnable.load(); }
    // Loads the library file name and leaves it loaded; true on success.
    static bool LoadDnssdLibrary(const QString &fileName);

    // 1 while the agent list view is shown, 0 for the map view.
    int GetDispSlavesMode() const override { return m_dispSlavesMode.load(); }

    // ---- Alive check --------------------------------------------------------
    // One watched device: the switch and port it hangs on, its ping thread
    // (owned), the stop flag, the IP address text pinged and its MAC.
    struct StAliveCheckEntry
    {
        QByteArray switchMac;
        uint port = 0;
        CPingExecuteThread *thread = nullptr;
        bool stop = false;
        QByteArray ipAddr;
        QByteArray deviceMac;
    };
    using StPingExecuteInfo = StAliveCheckEntry;
    // Copies of the entries (GUI thread only).
    QList<StAliveCheckEntry> GetAliveCheckList() const { return m_aliveCheckList; }

    // ---- Alive check and PoE auto pause cells (panels/alive_check.cpp) ------
    // One port whose PoE supply a pause holds off, until its restart timer.
    struct StPoeStopInfo
    {
        int timerId = 0;
        QByteArray switchMac;
        uint port = 0;
        QByteArray deviceMac;
    };
    // The device list's alive-check cell (column 11): check box and badge.
    QWidget *CreateConfirmExistCell(const QByteArray &mac, bool coloured, const QColor &colour,
                                    const StPortSurvivalInfo *survival, QWidget *parent = nullptr);
    // The PoE auto-pause cell (column 12): "自動", "手動実行" and "停止中".
    QWidget *CreatePoeAutoPauseCell(const QByteArray &mac, const StPortSurvivalInfo *survival,
                                    QWidget *parent = nullptr);
    // Paints the badge of alive state 0-3 on the row colour; -1 for no label.
    int DrawConfirmExistState(int state, QLabel *badge, const QColor &colour);
    static int SetCellWidgetStyle(QWidget *widget, bool coloured, const QColor &colour)
    {
        return SetStyleSheetCellWidget(widget, coloured, colour);
    }
    // A click on the cells' check boxes (also the list's keys): -1 when the
    // device's row or its port is not found, else 0.
    int ToggleConfirmExist(const QByteArray &mac, QWidget *sender);
    int TogglePoeAutoPause(const QByteArray &mac, QAbstractButton *box);
    void ChangeConfirmExistUse(const QByteArray &mac, QCheckBox *box);
    void ChangePoeFeedingAutoUse(const QByteArray &mac, QCheckBox *box);
    // The cells' receivers, joined by function pointer (they name no object
    // of the form).
    void on_checkboxConfirmExistExec_btnClicked();
    void on_checkboxPoeFeedingAuto_btnClicked();
    void on_pushButtonPoeManualExec_btnClicked();
    // Starts (flag clear) or stops (flag set) the check of the device on the
    // selected switch's port of the entry. 0.
    int ChangeConfirmExistThread(const QByteArray &mac, const StPortSurvivalInfo *survival);
    // Switches the auto pause of the device's running check. 0.
    int ChangePoeAutoPause(const QByteArray &mac, QAbstractButton *box, const StPortSurvivalInfo *survival);
    // The list restores the stored settings with these while it draws.
    void ApplyConfirmExistSetting(const QByteArray &mac, int port);
    void ApplyPoeAutoPauseSetting(const QByteArray &mac, QAbstractButton *box, int port);
    // Stops the port's supply (on a worker) and restarts it after
    // MoniTimeStopPoe seconds.
    void poeSupplyStopAuto(const QByteArray &switchMac, uint port, const QByteArray &mac);
    // Copies of the paused ports (GUI thread only).
    QList<StPoeStopInfo> GetPoeStopList() const { return m_poeStopList; }
    // Whether a pause holds the port's supply off (any thread).
    bool IsPoeSupplyHeldOff(const QByteArray &switchMac, uint port) const override;
    // The ping thread's report of a new state (runs on the ping thread):
    // events 56 and 57 and the notification.
    void pingStateChanged(QByteArray switchMac, uint port, ePingResultState state, QByteArray mac);

    // ---- External programs (panels/external_programs.cpp) ----------------
    // The page a web-access command opens: "http://<ip>", or the user's
    // address with every "<IP_ADDR>" replaced. "" when the IP text is not an
    // IPv4 address or the result is not an http or https URL with a host.
    static QString WebPageTarget(const QString &ipAddr, const QString &setting);
    // The manual download page for the locale on host ("" without a host).
    static QString ManualPageUrl(const QString &host, const QLocale &locale);
    // The device's web page in the desktop's browser (xdg-open); a device
    // without a usable address gets a warning instead.
    void clickedOpenBrowse(const QByteArray &mac);
    void processErrorWebSet(QProcess::ProcessError error);
    // No program could open the page (the opener is missing or failed, as
    // xdg-open does without a browser): says so with the address, without
    // waiting for the user.
    void TellWebPageNotOpened(const QString &target);
    void UserGuideMenuClicked();
    // Joins the help menu's manual command (disabled without a host).
    void ConnectExternalPrograms();
    // The program that opens web pages (tests replace it).
    QString m_webOpenProgram = QStringLiteral("xdg-open");
    // Dante Controller: its window brought to the front when it runs, else
    // the program started from the PATH (nothing when it is not installed).
    void startDANTEController();
    void processFinishedDANTE(int exitCode, QProcess::ExitStatus status);
    void processErrorDANTE(QProcess::ProcessError error);
    static constexpr const char *kDanteControllerTitle = "Dante Controller";
    static constexpr const char *kDanteControllerProgram = "DanteController.exe";
    QProcess *m_danteControllerProcess = nullptr;

    // ---- Menu and file commands (tznmonitor_menu.cpp) ------------------------
    // Modal Yes/No question; QMessageBox::Yes or QMessageBox::No.
    int DispMessageBoxYesNo(const QString &text);
    // Removes the current snapshot file: 0, 0x10000001 when there is none,
    // -1 after a warning when it cannot be removed.
    int RemoveSnapshotFile();
    // Redraws tree, list and notifications after the comparison changed.
    void RedisplaySnapshotChange();
    // The data folder's snapshot and label settings files.
    static QString CurrentSnapshotPath();
    static QString CurrentLabelSettingPath();

    // The program's version strings, as the about box shows them: file
    // version, copyright, company, description, (empty), product, product version.
    struct StVersionInfo
    {
        QString fileVersion;
        QString legalCopyright;
        QString companyName;
        QString fileDescription;
        QString reserved;
        QString productName;
        QString productVersion;
    };
    static void GetVersionInfo(StVersionInfo *info);

    // The folder the next file dialog starts in ("" until the first one).
    QString GetLastFolder() const { return m_lastFolder; }
    // Who answers the file dialogs: the standard dialogs unless replaced
    // (scripted runs and tests answer without a user).
    enum EFileDialogKind { eOpenFileDialog = 0, eSaveFileDialog = 1 };
    using FileDialogFunction =
        std::function<QString(QWidget *parent, int kind, const QString &title, const QString &folder, const QString &filter)>;
    void SetFileDialogFunction(FileDialogFunction function) { m_fileDialog = std::move(function); }

    // The basic settings as one record, in the dialog's order.
    struct StBaseSettings
    {
        int timeIntSlave = 3;
        int numLossSlave = 3;
        bool funcStatus = true;
        bool bandwidthUsage = true;
        int funcStatusInterval = 10;
        int bandwidthUsageInterval = 3;
        int termInfoInterval = 1800;
        int executionInterval = 10;
        int waitResponse = 1;
        int numDownDetect = 3;
        int stopPoe = 5;
        bool compTargetDevice = true;
        int wholeMapPrintSize = 0;
    };
    StBaseSettings GetBaseSettings() const;
    // Takes over the values that differ from the current ones, each with its
    // follow-up; BaseSettingChanged names every one taken over.
    void ApplyBaseSettings(const StBaseSettings &values);
    enum EBaseSetting {
        eSetTimeIntSlave = 0, eSetNumLossSlave, eSetFuncStatus, eSetFuncStatusInterval, eSetBandwidthUsage,
        eSetBandwidthUsageInterval, eSetTermInfoInterval, eSetExecutionInterval, eSetWaitResponse,
        eSetNumDownDetect, eSetStopPoe, eSetCompTargetDevice, eSetWholeMapPrintSize
    };
    // The PoE auto-pause restart timers (timer ids of this window) that a
    // new PoE stop time restarts.
    QList<int> GetPoeRestartTimerIds() const { return m_poeRestartTimerIds; }
    void AddPoeRestartTimer(int timerId) { m_poeRestartTimerIds.append(timerId); }

    // The open agent settings and bulk firmware update dialogs (null when none).
    QDialog *GetSlaveSettingDialog() const { return m_slaveSettingDialog.data(); }
    void SetSlaveSettingDialog(QDialog *dialog) { m_slaveSettingDialog = dialog; }
    void DeleteSlaveSettingDialog();
    // A firmware transfer's progress, queued from the transfer thread: handed
    // to the agent settings dialog that is held now, if any.
    void DeliverFirmwareProgress(qint64 value);
    // Opens the switch settings window for mac, application-modal
    // (panels/switch_settings.cpp); false for a switch the window does not serve.
    bool OpenSwitchSettingWindow(const QByteArray &mac);
    // A setting's result that came after the settings window had closed: a
    // history entry of the switch, shown in the message area's history.
    void ShowLateSettingResult(const QByteArray &mac, const QString &text);
    CGRV8675SettingDisplay *GetSettingDisplay() const { return m_settingDisplay.get(); }
    QDialog *GetSlavesFwupDialog() const { return m_slavesFwupDialog; }
    void SetSlavesFwupDialog(QDialog *dialog) { m_slavesFwupDialog = dialog; }
    void ClearSlavesFwupDialog() { m_slavesFwupDialog = nullptr; }

    // ---- Device tree and reference node (tznmonitor_tree.cpp) ----------------
    // The selected device's MAC (empty when none); any thread.
    QByteArray GetMacAddressSelectTree() const;
    // The refresh of updateNetworkState itself.
    void RefreshNetworkState();
    // Rebuilds the tree below topMac from the compared tree, selecting selectMac. 0.
    int ProcTreeDisp(const QByteArray &topMac, const QList<StCompareMatchInfo> &tree, const QByteArray &selectMac);
    // The MAC of a row of comboBoxReferenceNode; empty for a negative row.
    QByteArray GetMACAddressReferenceNode(int row) const;
    // Empties the reference-node combo box and forgets the choice. 0.
    int InitReferenceNode();
    // Empty tree and panels. 0.
    int DispNoSelectTree();
    // The panels of DispNoSelectTree, without the tree.
    void ClearSelectedDeviceArea();
    int ClearTreeItemAll();
    // Shows a device in the panels; the failure code when skipped.
    int SelectTree(const QByteArray &mac, bool isUserSelect);
    // Stops the selected device's update threads when nothing is selected. 0.
    int NotifyTreeNotSelect();
    // Reference-node candidates: (MAC, display name) of every Kaldo device
    // with a present device below it, in order of first appearance.
    QList<QPair<QByteArray, QString>> UpdateReferenceNodeList(const QList<StCompareMatchInfo> &tree);
    int SetReferenceNodeComboBox(const QList<QPair<QByteArray, QString>> &candidates);
    int RestoreSelectStateReferenceNodeComboBox(const QList<QPair<QByteArray, QString>> &candidates);
    // The device that the interface MAC pcMac hangs on in tree ("" when none).
    static QByteArray NearestNodeInTree(const QList<StCompareMatchInfo> &tree, const QByteArray &pcMac);

    // Joins images side by side, 2 pixels apart, centred on the height of the
    // image at deviceIndex (+2).
    static QIcon CombineIcon(const QList<QImage> &images, int deviceIndex);
    // Device classification.
    bool IsKaldoDevice(const QByteArray &mac);
    bool IsKaldoTargetDevice(const QByteArray &mac) { return IsKaldoDevice(mac); }
    bool IsDanteDevice(const QByteArray &mac);
    QString GetDeviceIconPath(const QByteArray &mac) override;
    QString GetModelColorName(const StModelDataInfo &record);
    int CheckVirtualController(const QByteArray &ap, const QByteArray &mac) const;
    int CheckWirelessModule(const QByteArray &ap, const QByteArray &mac) const;
    int CheckApSubMacAddress(const QByteArray &ap, const QByteArray &mac) const override;
    // Whether a compared entry is shown in the tree and the list.
    bool IsTreeDispTarget(const QByteArray &mac, int status);
    // Whether devices that are not Kaldo devices take part in the comparison
    // marks through the snapshot flag of their label.
    bool GetCompTargetDevice() const { return m_isCompTargetDevice.load(); }
    void SetCompTargetDevice(bool on) { m_isCompTargetDevice = on; }

    // The icon folders: "icon" beside the executable, then the installed
    // data folders that hold one.
    static QStringList GetIconFolderList();
    // An icon path of the device-model table or a bare file name of the label
    // file as a loadable path; the default icon for anything else.
    static QString ResolveIconPath(const QString &path);

    // ---- Notification and history areas (panels/message_area.cpp) -----------
    // The event-to-text catalogue (event_texts.h) on the window's store and
    // its CompTargetDevice setting; any thread. The text of the event goes
    // into text, which stays as passed for a code without one; false only for
    // a snapshot notice about a device outside the snapshot comparison.
    bool ConvertEventToMessage(QString &text, uint code, const QByteArray &mac, const QList<uint> &portList,
                               const StMacPortInfo &macPortInfo, int queue, const QString &eventText,
                               int guardDirection, const QByteArray &targetMac, const QString &targetName,
                               int budgetDirection, int unitValue) const;
    // The text of a history record, as the history file writer asks for it.
    QString ConvertEventToMessage(const StNetworkEventInfo &event) const override;
    bool IsKnownDevice(const QByteArray &mac) const;
    bool IsSnapshotNoticeTarget(const QByteArray &mac) const;
    // Shows (show) or hides the message area in the notification view
    // (notificationArea) or the history view.
    void ControlShowMessageArea(bool notificationArea, bool show);
    // The cautions, newest first, coloured; those kept out of the list and
    // the snapshot notices outside the comparison give no row.
    void DispNotifyMessage();
    // The history's events, newest first.
    void DispHisotryMessage();
    void ClearMessageTable();
    void InitMessageTableHeader();
    // The text colour of a caution's row: red, blue (26) or an invalid
    // colour (no colour). Always true.
    static bool GetNotifyMessageColor(uint code, QColor &color);
    static QColor GetColorBlue();
    // The folder the history save proposes, with a trailing separator ("" until the first save).
    QString GetHistorySaveDir() const { return m_historySaveDir; }
    // The history writer's result of the user's save; any thread.
    void EmitNotifyHistoryFileSaved(const QString &path, int result) override
    {
        emit NotifyHistoryFileSaved(path, result);
    }
signals:
    void NotifyHistoryFileSaved(QString path, int result);
private slots:
    // A failed save is shown with its path.
    void completeHistoryFileSave(QString path, int result);
private:
    QString m_historySaveDir;
public:

    // ---- Device list (tznmonitor_list.cpp) -----------------------------------
    void InitDispList();
    int ClearDispList();
    // Rebuilds the device list for the device mac. 0.
    int DispList(const QByteArray &mac);
    int DispConnectDeviceInfo(const QByteArray &mac);
    static QString CreateVlanText(const QList<StVlanIdInfo> &list);
    bool GetCompareResultColor(const QByteArray &mac, bool snapShotEnable, int status, QColor &color);
    static int SetStyleSheetCellWidget(QWidget *widget, bool hasColor, const QColor &color);
    // A cell widget is made with the table's viewport as parent, where the
    // table puts it, so that it is styled once (parentless, it is styled
    // again when the table takes it).
    QWidget *AddSnapshotCheckbox(const QByteArray &mac, bool checked, bool hasColor, const QColor &color, bool enabled,
                                 QWidget *parent = nullptr);
    QWidget *AddBrowseToolButton(const QByteArray &mac, const QString &ipAddr, bool hasColor, const QColor &color,
                                 QWidget *parent = nullptr);

    // ---- Device list editing (tznmonitor_list_edit.cpp) ----------------------
    int UpdateLabel(const QByteArray &mac, const QString &label);
    int UpdateModelName(const QByteArray &mac, const QString &name);
    int UpdateMaker(const QByteArray &mac, const QString &maker);
    int UpdateComment(const QByteArray &mac, const QString &comment);
    int UpdatePowerConsumption(const QByteArray &mac, const QString &text);
    int ChangeSnapshotUse(const QByteArray &mac, QCheckBox *checkBox);
    bool eventFilterTableWidget(QObject *watched, QEvent *event);
    // Title of the cell edit dialog of a column's key for a device.
    QString CreateEditDialogTitle(int key, const QByteArray &mac);

    // Detail panel (panels/detail_panel.cpp, panels/detail_texts.cpp)
    // The image tabs: 0 port state, 1 bandwidth usage, 2 PoE supply.
    enum EImageTab { eTabPortState = 0, eTabBandwidthUsage = 1, eTabPoEFeeding = 2 };
    // Remembers the tab and draws it for the selected device, or empties it
    // when nothing is selected. 0.
    int ProcImageDisp(int index);
    // The icons of the current tab; 0x10000001 for an empty MAC, else 0.
    int DispDeviceImage(const QByteArray &mac);
    // The detail text of the device; a refresh (newSelection false) keeps
    // the user's scroll position, also across a tree rebuild that emptied
    // the text first. 0.
    int DispDeviceInfo(const QByteArray &mac, bool newSelection);
    // Empties the detail text, keeping its scroll position for a redraw of
    // the same device. 0.
    int ClearDetailInfoDevice();
    // Empties one image tab (0 to 2; others are ignored). 0.
    int ClearDeviceImage(int tab);
    // Empties a tab's front-panel picture (a usage tab only while its page exists).
    void EmptyTabPicture(int tab);
    // Every port icon and stack row of the three tabs hidden. 0.
    int HideDeviceImageAll();
    // The base-setting, web-setting and Dante Controller buttons by the
    // device's kind.
    void ChangeButtonVisible(const QByteArray &mac);
    // True only for a device that the compared tree lists as missing (LACK).
    bool IsDeviceLack(const QByteArray &mac);
    int ControlShowConnectDeviceArea(bool show);
    // Start-up state of the image tabs. 0.
    int InitTabWidgetSlaveImage();
    // Asks the store to refresh the selected device at once. 0.
    int UpdateInformationDeviceSelectTree();
    int ClearConnectDeviceArea();
    bool IsDetailHidden() const { return m_detailHidden; }
    int GetImageTabIndex() const { return m_imageTabIndex; }
    // A hide button of a usage tab: folds the detail text as the panel's own
    // one does and shows the same arrow.
    void AddDetailHideButton(QPushButton *button);

    // Detail texts, one per device kind, and their lines.
    QString CreateOutputDetailDeviceInfo4Slave(const QByteArray &mac);
    QString CreateOutputDetailDeviceInfo4Dante(const QByteArray &mac);
    QString CreateOutputDetailDeviceInfo4Term(const QByteArray &mac);
    static QString CreateOutputItemLabel(const QString &label);
    static QString CreateOutputItemDeviceModel(const QString &model);
    static QString CreateOutputItemComment(const QString &comment);
    static QString CreateOutputItemMaker(const QString &maker);
    static QString CreateOutputItemMacAddress(const QString &mac);
    static QString CreateOutputItemSnapshot(bool enabled);
    static QString CreateOutputPowerSaving(int modelNo, int energySaving);
    static QString CreateOutputDanteClockStatus(const QStringList &clockStatus);
    // The class's maximum power in W: 0, or -1 (out unchanged) for an
    // unknown class code.
    static int ConvertPoeClassToPower(double *watts, int classCode);
    // The device on a port of a switch: a switch link first, then a
    // terminal. 0 found, -1 none.
    int GetConnectMacAddress(const QByteArray &parent, int port, QByteArray *mac);
    int GetConnectInfoByPort(const QByteArray &parent, int port, StConnectInfo *info);
    int GetTermConnectInfoByPort(const QByteArray &parent, int port, StTermConnectInfo *info);
    // Over-budget reports of the PoE block that wait for the panel's lock
    // to be released; sent by SendPoeOverBudgetReports.
    int PendingPoeOverBudgetReports() const { return m_poeOverBudgetReports.size(); }
    void SendPoeOverBudgetReports();

    // ---- Usage tabs (panels/usage_tabs.cpp): the bandwidth-usage tab (1) and
    // the PoE supply tab (2), built in code while the selected model has them.
    // Add: 0, or 0x10000001 when the tab widget does not hold exactly the
    // tabs before it (one, two). Clear deletes the page and forgets every
    // pointer into it; removing the tab is the caller's step.
    int AddTabBandwidthUsage();
    int AddTabPoEFeedingCondition();
    int ClearTabBandwidthUsage();
    int ClearTabPoEFeedingCondition();
    int HideBandwidthPortIcons();
    int HideBandwidthStackButtons();
    int HidePoEPortIcons();
    int HidePoEStackButtons();
    // The icons of the tab for the device; 0x10000001 for an unknown model.
    // Without the tab's page they draw nothing.
    int DispBandwidthUsage(const QByteArray &mac);
    int DispPoEFeedingCondition(const QByteArray &mac);
    int DispPoEFeedingConditionSFP(const QByteArray &mac);
    int DispPoEFeedingConditionQSFP(const QByteArray &mac);
    int DispPoEFeedingConditionCombo(const QByteArray &mac);
    // The usage icons of these port records of a model: the larger of the two
    // steps, the last two ports of each stack member stopped. 0.
    int SetBandwidthUsageImage(const QList<StModelPortInfo> &ports, int modelNo);
    QPixmap GetIconPixmapBandwidth(int port, int linkState, int loop, int sfpRecvState, int qosSendState,
                                   int usageStep, int modelNo, int comboMode, bool stopped);
    QPixmap GetIconPixmapPoE(int port, int poeState, int modelNo, int comboMode);
    // The page of tab 1 or 2 (null while it is not built).
    QWidget *UsageTabPage(int tab) const;

    // Dante panel
    // Shows the Dante panel in the tab widget's place and fills it from the
    // device's record. 0.
    int DispDANTEInfo(const QByteArray &mac, const StDanteInfo &info);
    // Empties the panel; the pull-up/down text stays. 0.
    int ClearDANTEInfo();
    // The tab widget swapped for the emptied Dante panel. 0.
    int DispDeviceWidgetDANTE();
    // The crown before a Dante device's tree icon: "" unless the device is
    // the PTP leader on the interface whose statistics it reports.
    QString GetDantePtpLeaderIcon(const QByteArray &mac);
    // The store's result (0); *active: the device's active interface (0
    // primary, 1 secondary; 0 for a device the store does not hold).
    int GetDanteActiveInterface(const QByteArray &mac, int *active);
    // The clear button's hover and normal pictures; true for the two events
    // it handles.
    bool eventFilterPushButtonClear(QObject *watched, QEvent *event);

public slots:
    QList<CIconItem> GetIconList(const QString &current);

public:
    // The path under which GetIconList lists the picture of that file name
    // (the first icon folder's, else the built-in "others" picture); "" when
    // it lists none. folders: GetIconFolderList(), taken once for many names.
    static QString ListedIconPath(const QString &name, const QStringList &folders);

protected:
    // The compared network tree and the compared children of a device, as the
    // network manager gives them (fixture networks replace them in tests).
    virtual int GetCompareTree(QList<StCompareMatchInfo> &out);
    virtual int GetListConnectInfo(const QByteArray &mac, QList<StCompareMatchInfo> &out);
    // The agent list's lock (fixtures hold it to see a wait run out).
    QMutex &SlavesInfoLock() const { return m_mutexSlavesInfo; }

private:
    // One copy of what a tree rebuild reads, taken before the build so that
    // the store and the manager are asked once rather than once per item.
    struct StTreeDevice
    {
        int kind = 4;
        int modelNo = 0;
        StModelDataInfo record;
        bool hasRecord = false;
    };
    struct StTreeBuildData
    {
        QList<StCompareMatchInfo> tree;
        QHash<QByteArray, QList<StCompareMatchInfo>> children;   // by parent, by port
        QHash<QByteArray, StTreeDevice> devices;
        QHash<QByteArray, int> labelSnapshot;                     // -1 unknown, 0, 1
        QSet<QByteArray> unnamed;   // devices without a record that are no Dante device
        // Most items share a handful of icons: each file is found and each
        // combination drawn once per rebuild, not once per item.
        QHash<QString, QString> iconPaths;                        // as asked -> as found
        QHash<QString, QIcon> icons;                              // mark, PTP, device icon
        // What each icon was made from (its mark and pictures), by the
        // icon's cache key: two builds of the same tree are told apart by
        // what their icons show, not by the icons' identity. The pictures
        // are the program's own, which never change while it runs.
        QHash<qint64, QString> iconSources;
    };
    QIcon TreeFileIcon(const QString &path);
    void SetTreeItemIcon(QTreeWidgetItem *item, const QIcon &icon);
    // True when the tree shown already is the one just built below top
    // (same rows, texts, colours and icons), so it can stay as it is.
    bool IsSameTree(const QTreeWidgetItem *shown, const QTreeWidgetItem *built) const;
    // Whether the last DispTree kept the tree it found.
    bool m_treeKept = false;
    QIcon TreeCombinedIcon(const QByteArray &mac, int type);
    void LoadTreeBuildData(const QList<StCompareMatchInfo> &tree);
    const StTreeDevice &TreeDevice(const QByteArray &mac);
    int TreeKind(const QByteArray &mac) { return TreeDevice(mac).kind; }
    bool TreeLabelSnapshot(const QByteArray &mac);
    QList<StCompareMatchInfo> TreeConnectInfo(const QByteArray &mac) const;
    QString TreeDispName(const QByteArray &mac);
    QString TreeDeviceIconPath(const QByteArray &mac);

    int DispTree(const QByteArray &topMac, const QList<StCompareMatchInfo> &tree, const QByteArray &selectMac);
    int AddChildTreeItem(QTreeWidgetItem *item, const QByteArray &parent, const QByteArray &selectMac);
    QTreeWidgetItem *CreateTreeItemTop(QTreeWidgetItem *parent, const QByteArray &mac, const QByteArray &selectMac);
    QTreeWidgetItem *CreateTreeItem(QTreeWidgetItem *parent, const QByteArray &mac, int status,
                                    const QByteArray &selectMac);
    void CreateTreeIcon(const QByteArray &mac, int status, QTreeWidgetItem *item);
    QIcon CreateIconAbonormalDevice(const QByteArray &mac, int type);
    QIcon CreateNormalIcon(const QByteArray &mac);
    int GetAbnormalIconTypeIsAbnormalChildren(const QByteArray &mac);
    int GetChildCount(const QByteArray &parent, const QByteArray &mac);
    void SetConnectCountTreeItem(QTreeWidgetItem *item, const QList<StCompareMatchInfo> &entries);
    void treeItemFontChange(QTreeWidgetItem *item, QTreeWidgetItem *previous);
    void InitTreeItemFont(QTreeWidgetItem *node, QTreeWidgetItem *previous);
    // Receivers of the list's cell widgets, joined by function pointer (they
    // name no object of the form). The web-access ones are filled in by the
    // agent operations.
    void on_checkboxSnapshotUse_btnClicked();
    void on_clickedOpenBrowse_ToolButton();
    void on_clickedOpenBrowse_Action();
    // Web-access URL dialog: the cell's "アクセス先URLの設定" opens the URL
    // setting of the device whose MAC the sending action carries. The
    // device's address for its web page: the alive check's, else the one
    // the device reported ("" when neither is known).
    void on_clickedOpenBrowseGUI();
    QString WebAccessIpAddr(const QByteArray &mac) const;
    // Copies the tree's selection for other threads.
    void SyncSelectedMacAddress();
    int on_treeWidget_itemChanged(QTreeWidgetItem *item, int column);

    bool m_treeDataHeld = false;   // a refresh holds m_treeData for this tree

    // Front-panel drawing (port states, stack selector)
public:
    // The port-state tab of the selected device: its port icons, placed on
    // the front-panel picture, and the access point's radios.
    int DispPortState(const QByteArray &mac);
    int SetPortStateImage(QList<StModelPortInfo> ports, int modelNo);
    int SetPortStateImageAP(QList<StModelPortInfo> ports, StWirelessApInfo apInfo);
    // Error (loop, SFP receive level, full send queue), then warning (send
    // queue above its threshold), then the link icon.
    QPixmap GetIconPixmapPortState(int port, int linkState, int loop, int sfpRecvState, int qosSendState,
                                   int modelNo, int comboMode);
    // Turned by 180 degrees where the model draws the port upside down; the
    // turned picture of one source is made once, so that a redraw with the
    // same state hands the label the pixmap it already shows.
    QPixmap RotatePortPixmap(int modelNo, int port, const QPixmap &pixmap);
    QHash<qint64, QPixmap> m_turnedPortPixmaps;   // by the source's cache key
    // Puts the pixmap on the label unless the label shows that pixmap
    // already (a label repaints on every setPixmap).
    static void ShowPixmap(QLabel *label, const QPixmap &pixmap);
    // The port's label rectangle on the picture; the null rectangle for a
    // port the model's position table does not place.
    QRect GetIconGeometry(int modelNo, int port, int comboMode);
    static bool IsDispPortIcon(int linkState, int loop);
    // True and the chosen member when the selected device is a stack.
    bool IsStackSelected(int *stackId);
    static bool IsStackUnitPort(int port, int stackId);
    int DispFrontPanelImage(const QByteArray &mac, int tabIndex);
    QString GetDevicePanelImagePath(const QByteArray &mac);
    int HidePortStateIcons();
    int HidePortStateStackButtons();
    // Stack row and number picture of the current image tab.
    int stackIDDisplay(const QByteArray &mac);
    int stackNumberDisplay(const QByteArray &mac);
    // The label that shows port 1..53 on the port-state tab (null outside).
    QLabel *PortStateLabel(int port);
    // A redraw of the port-state tab (and a tree rebuild, of the detail
    // panel's setting buttons too) empties it first and then draws the
    // selected device's picture and icons; drawn again alike, the tab would
    // still repaint wherever something went and came back. While a hold
    // lasts, what the redraw hides or empties there goes only at its end,
    // unless the redraw showed it again meanwhile (the icons and buttons are
    // shown through ShowHeld, the picture through DispFrontPanelImage).
    class CRedrawHold
    {
    public:
        explicit CRedrawHold(TZNmonitor *window) : m_window(window) { ++m_window->m_redrawHold; }
        ~CRedrawHold() { m_window->EndRedrawHold(); }
        CRedrawHold(const CRedrawHold &) = delete;
        CRedrawHold &operator=(const CRedrawHold &) = delete;

    private:
        TZNmonitor *m_window;
    };
    void HoldHide(QWidget *widget);
    void ShowHeld(QWidget *widget, bool show);
    void EndRedrawHold();
    int m_redrawHold = 0;
    QList<QPointer<QWidget>> m_heldHides;
    int m_heldPictureClear = 0;   // by tab: 1 << eTabPortState, ...
public slots:
    void on_PushStack1Button() { PushStackButton(0, 1); }
    void on_PushStack2Button() { PushStackButton(0, 2); }
    void on_PushStack3Button() { PushStackButton(0, 3); }
    void on_PushStack4Button() { PushStackButton(0, 4); }
    void on_PushUsageStack1Button() { PushStackButton(1, 1); }
    void on_PushUsageStack2Button() { PushStackButton(1, 2); }
    void on_PushUsageStack3Button() { PushStackButton(1, 3); }
    void on_PushUsageStack4Button() { PushStackButton(1, 4); }
    void on_PushPoEStack1Button() { PushStackButton(2, 1); }
    void on_PushPoEStack2Button() { PushStackButton(2, 2); }
    void on_PushPoEStack3Button() { PushStackButton(2, 3); }
    void on_PushPoEStack4Button() { PushStackButton(2, 4); }
    void UpdateStackIDCheckedPortState() { UpdateStackIDChecked(0); }
    void UpdateStackIDCheckedUsage() { UpdateStackIDChecked(1); }
    void UpdateStackIDCheckedPoE() { UpdateStackIDChecked(2); }
private:
    // Button k (1..4) of image tab `tab`: the choice stored, the current
    // tab's icons and the number picture redrawn.
    void PushStackButton(int tab, int k);
    void UpdateStackIDChecked(int tab);
    // Checks button stackId + 1 of the tab and styles the row to match.
    void SetStackButtonsChecked(int tab, int stackId);
    // The stack row, member buttons and number picture of an image tab;
    // empty (null) for a tab whose page is not built.
    QLabel *StackLabelOfTab(int tab) const;
    QList<QPushButton *> StackButtonsOfTab(int tab) const;
    QLabel *StackNumberLabelOfTab(int tab) const;
    void ConnectPortStateStackButtons();
    std::array<QLabel *, 54> m_portStateLabels{};   // [port], filled at first use

    // Usage tabs: the widgets of a page built in code, kept while it lives.
    struct StUsageTabWidgets
    {
        QWidget *page = nullptr;
        QWidget *inner = nullptr;   // widgetBandwidt / widgetPoEFeeding
        QPushButton *hideButton = nullptr;
        QScrollArea *scrollArea = nullptr;
        QWidget *contents = nullptr;
        QLabel *picture = nullptr;
        std::array<QLabel *, 53> ports{};   // [port] 1..52
        QLabel *stackNumber = nullptr;
        QLabel *stackLabel = nullptr;
        std::array<QPushButton *, 4> stackButtons{};
    };
    struct StUsageTabNames;
    int AddUsageTab(StUsageTabWidgets &tab, const StUsageTabNames &names);
    void ClearUsageTab(StUsageTabWidgets &tab);
    void HideUsageTabStackRow(const StUsageTabWidgets &tab);
    const StUsageTabWidgets *UsageTab(int tab) const;
    // The SFP or QSFP28 ports of the model's list, stopped, on the PoE tab.
    int DispPoEListedPorts(const QByteArray &mac, bool qsfp, const char *where);
    // Keeps the scroll area of a usage tab as wide as its frame minus 35.
    bool eventFilterUsageTab(QObject *watched, QEvent *event);
    StUsageTabWidgets m_bandwidthTab;
    StUsageTabWidgets m_poeTab;

    // The pending refresh of a burst of notifications, and when the last
    // refresh ended (invalid before the first).
    QTimer *m_networkStateTimer = nullptr;
    QElapsedTimer m_networkStateRefreshed;
    QList<QByteArray> m_treeMacList;
    // The item of each MAC in the tree (a MAC is placed once), kept in step
    // with the tree: the membership test of the build and the lookup of a
    // device's item without a walk of the tree.
    QHash<QByteArray, QTreeWidgetItem *> m_treeItemOf;
    QTreeWidgetItem *m_restoreSelectItem = nullptr;
    QTreeWidgetItem *m_currentTreeItem = nullptr;
    QByteArray m_selectTreeMac;
    QByteArray m_referenceNodeMac;
    int m_imageTabIndex = 0;
    // Detail panel: the detail text is folded away; the setting-button row's
    // place while it is; the panel's hide buttons; the PoE block's
    // over-budget states waiting to be reported (MAC -> over).
    bool m_detailHidden = false;
    // The device whose detail text is shown and that text; the device and
    // the scroll position (horizontal, vertical) of the text emptied last.
    // A tree rebuild empties the text only once it knows that the selected
    // device's text is not drawn again (as with the list below): a refresh
    // that finds the same text leaves it, and its place, as they are.
    QByteArray m_detailShownMac;
    QString m_detailShownText;
    bool m_detailClearPending = false;
    QByteArray m_detailClearedMac;
    QPoint m_detailClearedScroll;
    QRect m_baseSettingGeometry;
    QList<QPointer<QPushButton>> m_detailHideButtons;
    QHash<QByteArray, bool> m_poeOverBudgetReports;
    bool m_poeReportQueued = false;
    QString CreateOutputPoeBlock(const QByteArray &mac, int modelNo);
    void QueuePoeOverBudgetReport(const QByteArray &mac, bool over);
    // The tab is added, or removed after switching to tab 0 when the
    // current tab is that one or a later one.
    void ShowImageTab(int tab, bool show);
    StTreeBuildData m_treeData;

    // The address the alive check pings for a device ("" when none).
    QString AliveCheckIpAddr(const QByteArray &mac) const;
    QIcon m_browseIcon;   // the web-access buttons' icon, read once
    // A tree rebuild empties the list only once it knows that the selected
    // device's list is not drawn again: the rebuild of the same list then
    // finds its rows and cell widgets still in place.
    bool m_deferListClear = false;
    bool m_listClearPending = false;
    int m_listCurrentRow = -1;
    int m_listCurrentColumn = -1;

public:
signals:
    void quit();
    void NotifyDetailDevInfoUpdate();
    void NotifyNetworkStateUpdate();
    void NotifyConnectPortInfoUpdate();
    void NotifyDANTEInfoUpdate();
    void NotifyDanteClockStatus();
    void NotifyWirelessAPInfoUpdate();
    void NotifyConnectDeviceDetailInfoGetComplete();
    void NotifySnapshotFileSaveComplete();
    void NotifyNotifyMessageDispRequest();
    void NotifyHistoryMessageDispRequest();
    void NotifyListUpdateRequest();
    void NotifyIpAddrTebleUpdate();
    void NotifyConfirmExecutionStateUpdate(QByteArray mac);
    // The alive check's results, on the GUI thread: a new state (2 up, 3
    // down) of the device on the switch's port, and the down report alone.
    void PingStateChanged(QByteArray switchMac, uint port, ePingResultState state, QByteArray mac);
    void PingDownStateUpdate(QByteArray switchMac, uint port, QByteArray mac);
    void RequestConfirmExecutionThreadInfChange(QByteArray mac, QByteArray parentMac, uint port);
    void UpdateSlaveListData();
    void UpdateFuncStatus();
    void NotifyIpAddrSettingChange(QByteArray macAddr, QString ipAddr);
    void NotifyInformationDeviceSelectTree();
    // A basic setting (EBaseSetting) was taken over and its follow-up done.
    void BaseSettingChanged(int setting);

public slots:
    void slotConnectionEstablished();
    // Shows the PC's own address on the open interface in label_IpAddr.
    void updateIpAddrDisp();

    // Receivers of the notification signals; the subsystems named fill them in.
    // Detail panel (panels/detail_panel.cpp):
    void updateDetailDevInfo();
    void updateConnectPortInfo();
    void updateDANTEInfo();
    void UpdateDanteClockStatus();
    void updateWirelessAPInfo();
    void updateImageDevice();
    void UpdateSelectedSlaveInfo();
    // Folds the detail text away, or back.
    void DeviceDetailHideButtonClicked();
    // Device tree and device list:
    void updateNetworkState();
    // A stop from outside (a termination signal): closes the window as its
    // close button does, after closing the open modal boxes and dialogs that
    // would hold the close. While the snapshot question of the close is
    // open, a stop answers it Yes: the user insists on ending.
    void closeOnTerminationRequest();
    // NotifyNetworkStateUpdate: schedules one updateNetworkState for the
    // whole burst of notifications (see kNetworkStateRefreshGapMs).
    void scheduleNetworkStateUpdate();
    void completeConnectDeviceDetailInfoGet();
    void requestListUpdate();
    // Menu and file commands:
    void completeSnapshotFileSave();
    void NewClicked();
    void OpenClicked();
    void SaveAsClicked();
    void ImportClicked();
    void ExportClicked();
    void basicSettingClicked();
    void clickVlanIdSetting();
    void aboutMenuClicked();
    void LegalMenuClicked();
    void on_WholeMapButton();
    void grv8675SeriesListUpdate();
    void testButtonClicked();
    void testButtonClickedBook() {}
    void testButtonClickedMouth() {}
    // Network interface selection:
    void setIPAddressMenuClicked();
    // Notifications, history and agent operations:
    void requestNotifyMessageDisp();
    void requestHistoryMessageDisp();
    // Alive check and PoE auto pause (panels/alive_check.cpp):
    void requestConfirmExecutionThreadInfChange(QByteArray mac, QByteArray switchMac, uint port);
    void pingStateUpdate(QByteArray switchMac);
    void pingThreadFinished(uint threadId);
    void pingStateDownReceived(QByteArray switchMac, uint port, QByteArray mac);
    // Agent view (panels/agent_list.cpp): the list rebuilt and the three
    // tables refilled; a device's new IP address handed to its alive check.
    void UpdateSlaveList();
    void changedSlaveIPAddress(QByteArray mac, QString ipAddr);

    // Map view (true) or agent list view (false).
    void CtrlTogglebutton_MapSlaves(bool isMap);

private slots:
    void on_pushButton_Map_clicked();
    void on_pushButton_Slaves_clicked();

    // Slots of the form joined by name; the subsystems named fill them in.
    // Menu and file commands:
    void on_pushButtonPing_clicked();
    void on_pushButtonSnap_clicked();
    // Notifications, history and agent operations:
    void on_pushButtonNotify_clicked(bool checked);
    void on_pushButtonHistory_clicked(bool checked);
    void on_pushButtonDANTE_clicked();
    void on_pushButtonSaveToFile_clicked();
    void on_pushButtonAllDeleteHistory_clicked();
    // Agent view (panels/agent_tables.cpp):
    void on_tabWidget_Slaves_currentChanged(int index);
    void on_tableWidget_Slaves_currentCellChanged(int row, int column, int, int);
    void on_tableWidget_Slaves_cellDoubleClicked(int row, int column);
    void on_tableWidget_Slaves_FwUp_currentCellChanged(int row, int column, int, int);
    void on_tableWidget_Slaves_Config_currentCellChanged(int row, int column, int, int);
    void on_pushButton_AllChk_clicked();
    void on_pushButton_AllRelease_clicked();
    void on_pushButton_AllChk_Config_clicked();
    void on_pushButton_AllRelease_Config_clicked();
    // Network interface selection:
    void on_comboBoxNetworkIF_currentIndexChanged(int index);
    void on_comboBoxNetworkIF_activated(int index);
    // An address or a link of the system changed (the address watcher).
    void NetworkConfigurationChanged();
    // Detail panel and usage tabs:
    void on_tabWidgetSlaveImage_currentChanged(int index);
    void on_pushButtonClear_clicked();
    void on_pushButtonClear_pressed();
    void on_pushButtonClear_released();
    void on_pushButtonBaseSetting_clicked();
    void on_pushButtonWebSetting_clicked();
    void on_pushButtonDANTEController_clicked();
    void on_pushButtonRefresh_clicked();
    // Device tree, reference node and device list:
    void on_comboBoxReferenceNode_currentIndexChanged(int row);
    void on_treeWidget_itemSelectionChanged();
    void on_treeWidget_currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *) {}
    void on_tableWidget_currentCellChanged(int row, int column, int previousRow, int previousColumn);
    void on_tableWidget_cellDoubleClicked(int row, int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The restart timers of the PoE pauses (panels/alive_check.cpp).
    void timerEvent(QTimerEvent *event) override;
    // Presses on the window itself are swallowed.
    void mousePressEvent(QMouseEvent *) override {}
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The start-up step before the workers run: receive lists emptied, the
    // VLAN list read, the network manager initialised.
    void init();
    // Asks every worker of the store, the manager and the controller to stop.
    void StopRequestAllWorkers();
    // The completion bits of the closing loop: 0x1 store, 0x10 controller,
    // 0x100 network manager, 0x1000 snapshot manager (none yet: always set).
    int FinishedWorkerBits();
    void ReadStartUpMessage(QLocalSocket *socket);
    void CopyStartSnapshotFile();
    // Probes once whether the DNS-SD library is there: Dante support on or
    // off for the whole run.
    void LoadDanteLibrary();
    void BuildAgentColumnTable();
    // The VLAN list at start: vlan_setting.ini when present, and always the
    // "default" entry.
    void InitVlanIdList();
    // A ping thread reported its end: it is joined and deleted.
    void OnPingThreadFinished(uint threadId);
    // Stop-requests every ping thread; true when none runs any more.
    void StopRequestAliveCheckThreads();
    bool IsFinishAliveCheckThreads() const;
    // Joins the menu actions and tool buttons to their commands and disables
    // those whose dialogs the program does not have.
    void ConnectMenuCommands();
    // The network settings command: enabled when the desktop has a program.
    void InitNetworkSettingsCommand();
    // Interface changes of the address watcher rebuild the list, a burst of
    // them once.
    void ConnectInterfaceWatcher();
    // The user's change of on_comboBoxNetworkIF_currentIndexChanged.
    void ChangeNetworkIFByUser(int index);
    // What a change of interface does away from the window, read from the
    // window first on the GUI thread.
    struct StNetworkIFChangeJob
    {
        int index = -1;
        QString captureName;
        QString danteName;       // empty: the Dante side is left alone
        bool askDanteService = true;
        bool restart = false;    // the search state starts over as well
    };
    StNetworkIFChangeJob PrepareNetworkIFChange(int index, const QByteArray &mac);
    // The waiting part of a change (capture reopened, Dante side moved and
    // its threads restarted, search state restarted); runs on any thread.
    // The reopen's result.
    int RunNetworkIFChange(const StNetworkIFChangeJob &job);
    // Back on the GUI thread: what the reopen gave, shown in the window.
    void ShowNetworkIFChangeResult(int reopenResult, const QString &captureName);
    void NetworkIFChangeFinished();
    // Closing: the change under way gives up its remaining steps and is
    // joined.
    void EndNetworkIFChange();
    // The status bar is shown while it has something to say.
    void UpdateStatusBarVisibility();
    // The Dante side follows the chosen interface: its reset, the
    // interface's index, then the start.
    void ChangeDanteInterface(const QString &interfaceName, bool askService);
    // When capture failed for lack of rights, says so in a box once per run.
    void TellMissingCaptureRightsOnce();
    // The running-save question: true when the command may go on.
    bool ConfirmCancelRunningSave();
    QString AskFileName(int kind, const QString &title, const QString &filter);
    void RememberFolderOf(const QString &file);
    void ShowWarning(const QString &text);
    // Moves the data folder's snapshot.nms aside, named after the interface
    // it was taken on; 0, 0x10000001 when there is none, -1 on failure.
    int MoveSnapshotFileAside(const QString &interfaceName);

    // Constructed before the form and destroyed after the destructor's body.
    CNetworkController m_networkController;
    Ui_TZNmonitorClass ui;
    QLocalServer *m_pWindowServer = nullptr;

    // Owned; none has a QObject parent, the destructor deletes them once
    // their threads have ended.
    CModelInfo *m_modelInfo = nullptr;
    CNetworkManager *m_networkManager = nullptr;
    CSlaveInfoUpdateThread *m_slaveInfoUpdateThread = nullptr;
    CKeepAliveStateManager *m_keepAliveStateManager = nullptr;
    CNotifyAddrChangeThread *m_notifyAddrChangeThread = nullptr;
    CSnapshot *m_snapshot = nullptr;
    bool m_isSearchStopSent = false;
    // The snapshot question of closeEvent is open.
    bool m_isCloseQuestionOpen = false;

    // Tree rebuilds against an interface change; taken before m_mutexSelect.
    QMutex m_mutex;
    // The selected device and the nearest node, copied for other threads.
    mutable QMutex m_mutexSelect;
    QByteArray m_selectedMacAddress;
    QByteArray m_nearestNodeMacAddress;
    std::atomic<bool> m_isThreadConditionChangeIdle{false};

    // The remembered choice of comboBoxNetworkIF.
    QByteArray m_selectNetworkIFMac;
    int m_selectNetworkIFIndex = -1;
    // The interface the user (or the start-up) chose; when another one was
    // taken because it vanished, it is taken back once it returns.
    QByteArray m_preferredNetworkIFMac;
    QString m_captureProblem;
    QLabel *m_captureProblemLabel = nullptr;   // created at the first problem
    bool m_isCaptureRightsToldOnce = false;    // the rights message box was shown

    // Menu and file commands.
    QString m_lastFolder;
    FileDialogFunction m_fileDialog;
    QList<int> m_poeRestartTimerIds;
    // Resolved on the GUI thread only: the firmware progress of a transfer
    // thread reaches it through the store's signal (DeliverFirmwareProgress).
    QPointer<QDialog> m_slaveSettingDialog;
    QDialog *m_slavesFwupDialog = nullptr;
    QStringList m_networkSettingsProgram;
    QTimer *m_interfaceChangeTimer = nullptr;
    // A change of interface is under way (its question or warning box runs
    // an event loop, or its thread runs): a rebuild waits until it is done,
    // a second pick is refused.
    bool m_isNetworkIFChanging = false;
    // The thread of the change under way, its result and its give-up flag.
    QThread *m_networkIFChangeThread = nullptr;
    QString m_networkIFChangeCapture;
    std::atomic<int> m_networkIFChangeResult{0};
    std::atomic<bool> m_isNetworkIFChangeAbort{false};
    QLabel *m_networkIFChangeLabel = nullptr;   // "changing" in the status bar

    QString m_slavesTableStyleSheet;
    QString m_slavesFwUpTableStyleSheet;
    QString m_slavesConfigTableStyleSheet;

    std::atomic<bool> m_isDanteEnable{false};
    std::atomic<int> m_dispSlavesMode{0};

    // Settings (written by the GUI thread; the intervals are read by workers).
    QByteArray m_geometry;
    QByteArray m_windowState;
    QByteArray m_savedNetworkIF;
    // Set while the start-up opens its interface after the PC's Dante
    // configuration service did not answer: the start waits for it once.
    bool m_isDanteServiceSilentAtStart = false;
    std::atomic<int> m_moniTimeIntSlave{3};
    std::atomic<int> m_moniNumTimeLossDetectSlave{3};
    std::atomic<bool> m_isMoniFuncStatus{true};
    std::atomic<bool> m_isMoniBandwidthUsage{true};
    // The intervals are kept while their polling is off, so that switching
    // it on again restores them; the getters read 0 meanwhile.
    std::atomic<int> m_moniTimeIntFuncStatus{10};
    std::atomic<int> m_moniTimeIntBandwidthusage{3};
    std::atomic<int> m_moniTimeIntTermInfo{1800};
    std::atomic<int> m_moniTimeIntExecution{10};
    std::atomic<int> m_moniTimeWaitResponse{1};
    std::atomic<int> m_moniNumDownDetect{3};
    std::atomic<int> m_moniTimeStopPoe{5};
    // Read by the event texts on the history writer thread too.
    std::atomic<bool> m_isCompTargetDevice{true};
    int m_wholeMapPrintSize = 0;
    // Kind, ModelName, Label, SerialNum, MacAddress, IpAddress, FwRev,
    // ConfigApplyTime, ConfigFile, Commnet.
    std::array<bool, kListDisplayFlagCount> m_listDisplaySetting{{true, true, true, true, true, true, true, true, true, true}};
    std::array<StAgentColumn, kAgentColumnCount> m_agentColumnTable{};

    // Agent view: the list (only store of the check marks) and its lock;
    // the check marks carried over a rebuild; the agents a walk has listed.
    mutable QMutex m_mutexSlavesInfo;
    QList<SlavesInfo> m_slavesInfo;
    QMap<QByteArray, bool> m_fwupCheckMap;
    QMap<QByteArray, bool> m_configCheckMap;
    QSet<QByteArray> m_visitedSlaves;
    QList<StCompareMatchInfo> m_slavesTree;   // the compared tree of one rebuild
    QHash<QByteArray, QList<StCompareMatchInfo>> m_slavesChildren;   // its entries by parent, in tree order
    QString m_searchText;
    struct StTableCell
    {
        int column = 0;
        int row = 0;
    };
    std::array<StTableCell, 3> m_slavesCurrentCell{};
    std::array<QList<QByteArray>, 3> m_slavesDisplayedMacs{};
    QHash<QString, QPixmap> m_slavesIconCache;   // the kind icons, read once
    QTableWidget *SlavesTable(int kind) const;
    // A table that is not shown is left as it is and marked stale; it is
    // filled when it is shown.
    std::array<bool, 3> m_slavesTableStale{};
    bool IsSlavesTableShown(int kind) const;
    void FillShownSlavesTables();
    void RefillSlavesTable(int kind);
    void FillSlavesRow(int kind, int row, const SlavesInfo &info, const StModelLabelInfo &label, bool hasColour,
                       const QColor &colour);
    void RunBulkLauncher(int kind, int which, const QString &title);
    void UpdateSlavesCountText(int kind);
    void ConnectAgentView();
    // The open selection dialogs, guarded for the reply counters.
    mutable QMutex m_mutexSelectionDialogs;
    std::array<QDialog *, 3> m_selectionDialogs{};
    QDialog *m_dispSettingDialog = nullptr;
    std::array<bool, 4> m_launcherAvailable{};

    mutable QMutex m_mutexVlanIdList;
    QList<vlanData> m_vlanIdList;
    // The alive check's entries (GUI thread only) and the next thread number.
    QList<StAliveCheckEntry> m_aliveCheckList;
    uint m_nextPingThreadId = 1;
    // Alive check and PoE auto pause: the paused ports (GUI thread; read
    // under the lock by the store's supply-all pass), and the workers that
    // send the stop and start requests, joined by the destructor.
    QList<StPoeStopInfo> m_poeStopList;
    mutable QMutex m_mutexPoeStop;
    QList<QThread *> m_poeRequestThreads;
    // Starts a ping thread of the device and files its entry.
    void StartPingThread(const QByteArray &switchMac, uint port, const QByteArray &mac, const QByteArray &ipAddr);
    // The device list row whose item of the column carries the MAC, and its
    // port; false when there is none.
    bool FindListRowPort(const QByteArray &mac, int column, int &port) const;
    // The device's survival entry of the port (a fresh one when missing).
    StPortSurvivalInfo SurvivalOf(const QByteArray &mac, int port) const;
    // Runs the supply request on a worker; done gets the controller's result on the GUI thread.
    void RunPoeSupplyRequest(const QByteArray &switchMac, uint port, int mode, std::function<void(int)> done);
    void DropPoeStopEntry(int timerId);
    // Filled once during construction, read from any thread afterwards.
    mutable QMutex m_mutexSettingIni;
    QMap<int, QString> m_settingIniData;

    // Switch settings window (settings/grv8675_setting_display.*): built with
    // the window, without parent, shown per switch.
    std::unique_ptr<CGRV8675SettingDisplay> m_settingDisplay;
};

#endif // TZNMONITOR_H
