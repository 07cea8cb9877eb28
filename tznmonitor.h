#ifndef TZNMONITOR_H
#define TZNMONITOR_H

#include "main_window_services.h"
#include "network_controller.h"
#include "tzn_network_records.h"
#include "ui_tznmonitor.h"
#include "vlan_data.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QNetworkInterface>
#include <QVector>

#include <array>
#include <atomic>

class CKeepAliveStateManager;
class CModelInfo;
class CNetworkManager;
class CNotifyAddrChangeThread;
class CSnapshot;
class QLocalServer;
class QLocalSocket;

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
    void SetThreadConditionChangeIdle(bool idle) { m_isThreadConditionChangeIdle.store(idle); }

    // The services' redraw hooks: each emits the signal of the same name,
    // which reaches its slot on the GUI thread.
    void EmitNotifyNetworkStateUpdate() override { emit NotifyNetworkStateUpdate(); }
    void EmitNotifyNotifyMessageDispRequest() override { emit NotifyNotifyMessageDispRequest(); }
    void EmitNotifyHistoryMessageDispRequest() override { emit NotifyHistoryMessageDispRequest(); }
    void EmitNotifyDANTEInfoUpdate() override { emit NotifyDANTEInfoUpdate(); }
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
    // Start-up: init, the workers started, the interface list filled and the
    // saved interface (else the first) opened. 0.
    int SetStartupNetworkIF();
    // The usable interfaces: capture adapters in the driver's order, each
    // matched with the system interface of the same name.
    QList<StNetworkIFInfo> UpdateNetworkIFList(const QList<QNetworkInterface> &interfaces);
    // Up, running or multicast-capable, not the loopback, with a 6-byte MAC.
    static bool IsAddNetworkIFComboBox(const QNetworkInterface &nif);
    // Fills comboBoxNetworkIF (text, MAC as Qt::UserRole, capture device
    // name as Qt::UserRole + 1) without signals. 0.
    int SetNetworkIFComboBox(const QList<StNetworkIFInfo> &list);
    // Opens the interface of the combo box item at index for capture. 0.
    int ProcChangeNewtworkIF(int index, const QByteArray &mac);
    // What stops capture on the open interface ("" when nothing does).
    QString GetCaptureProblem() const { return m_captureProblem; }

    // How long closing waits for the workers, and how long the destructor
    // then still joins what is left before it gives an object up.
    static constexpr int kCloseWaitMs = 3000;
    static constexpr int kJoinWaitMs = 5000;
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
    void GetVlanIdList(QList<vlanData> *list) const;
    void SetVlanIdList(const QList<vlanData> &list);

    // The monitoring intervals (seconds) and counts of the basic settings;
    // worker threads call them at any time. The function-status and
    // bandwidth-usage intervals read 0 while their polling is off.
    int GetMoniTimeIntSlave() const override;
    int GetMoniNumTimeLossDetectSlave() const override;
    int GetMoniTimeIntFuncStatus() const override;
    int GetMoniTimeIntBandwidthusage() const override;
    int GetMoniTimeIntTermInfo() const override;
    int GetMoniTimeIntExecution() const;
    int GetMoniTimeWaitResponse() const;
    int GetMoniNumDownDetect() const;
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

    // ---- Dante --------------------------------------------------------------
    // Whether the DNS-SD client library (Avahi's compatibility library) loaded
    // at start; fixed for the whole run.
    bool IsDanteEnable() const override { return m_isDanteEnable.load(); }
    // Loads the library file name and leaves it loaded; true on success.
    static bool LoadDnssdLibrary(const QString &fileName);

    // 1 while the agent list view is shown, 0 for the map view.
    int GetDispSlavesMode() const override { return m_dispSlavesMode.load(); }

    // ---- Menu and file commands (tznmonitor_menu.cpp) ------------------------
    // Modal Yes/No question; QMessageBox::Yes or QMessageBox::No.
    int DispMessageBoxYesNo(const QString &text);
    // Removes the current snapshot file: 0, 0x10000001 when there is none,
    // -1 after a warning when it cannot be removed.
    int RemoveSnapshotFile();
    // Redraws tree, list and notifications after the comparison changed.
    void RedisplaySnapshotChange();

    // ---- Device tree and reference node (tznmonitor_tree.cpp) ----------------
    // The selected device's MAC (empty when none); any thread.
    QByteArray GetMacAddressSelectTree() const;
    // Rebuilds the tree below topMac from the compared tree, selecting selectMac. 0.
    int ProcTreeDisp(const QByteArray &topMac, const QList<StCompareMatchInfo> &tree, const QByteArray &selectMac);
    // The MAC of a row of comboBoxReferenceNode; empty for a negative row.
    QByteArray GetMACAddressReferenceNode(int row) const;
    // Empties the reference-node combo box and forgets the choice. 0.
    int InitReferenceNode();
    // Empty tree and panels. 0.
    int DispNoSelectTree();

    // ---- Device list (tznmonitor_list.cpp) -----------------------------------
    void InitDispList();
    int ClearDispList();
    // Rebuilds the device list for the device mac. 0.
    int DispList(const QByteArray &mac);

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
    void RequestConfirmExecutionThreadInfChange(QByteArray mac, QByteArray parentMac, uint port);
    void UpdateSlaveListData();
    void UpdateFuncStatus();
    void NotifyIpAddrSettingChange(QByteArray macAddr, QString ipAddr);
    void NotifyInformationDeviceSelectTree();

public slots:
    void slotConnectionEstablished();
    // Shows the PC's own address on the open interface in label_IpAddr.
    void updateIpAddrDisp();

    // Receivers of the notification signals; the subsystems named fill them in.
    // Detail panel and usage tabs:
    void updateDetailDevInfo() {}
    void updateConnectPortInfo() {}
    void updateDANTEInfo() {}
    void UpdateDanteClockStatus() {}
    void updateWirelessAPInfo() {}
    void updateImageDevice() {}
    void UpdateSelectedSlaveInfo() {}
    // Device tree and device list:
    void updateNetworkState() {}
    void completeConnectDeviceDetailInfoGet() {}
    void requestListUpdate() {}
    // Menu and file commands:
    void completeSnapshotFileSave() {}
    // Notifications, history and agent operations:
    void requestNotifyMessageDisp() {}
    void requestHistoryMessageDisp() {}
    void requestConfirmExecutionThreadInfChange(QByteArray, QByteArray, uint) {}
    void UpdateSlaveList() {}
    void changedSlaveIPAddress(QByteArray, QString) {}

    // Map view (true) or agent list view (false).
    void CtrlTogglebutton_MapSlaves(bool isMap);

private slots:
    void on_pushButton_Map_clicked();
    void on_pushButton_Slaves_clicked();

    // Slots of the form joined by name; the subsystems named fill them in.
    // Menu and file commands:
    void on_pushButtonPing_clicked() {}
    void on_pushButtonSnap_clicked() {}
    // Notifications, history and agent operations:
    void on_pushButtonNotify_clicked(bool) {}
    void on_pushButtonHistory_clicked(bool) {}
    void on_pushButtonDANTE_clicked() {}
    void on_pushButtonSaveToFile_clicked() {}
    void on_pushButtonAllDeleteHistory_clicked() {}
    void on_tabWidget_Slaves_currentChanged(int) {}
    void on_tableWidget_Slaves_currentCellChanged(int, int, int, int) {}
    void on_tableWidget_Slaves_cellDoubleClicked(int, int) {}
    void on_tableWidget_Slaves_FwUp_currentCellChanged(int, int, int, int) {}
    void on_tableWidget_Slaves_Config_currentCellChanged(int, int, int, int) {}
    void on_pushButton_AllChk_clicked() {}
    void on_pushButton_AllRelease_clicked() {}
    void on_pushButton_AllChk_Config_clicked() {}
    void on_pushButton_AllRelease_Config_clicked() {}
    // Network interface selection:
    void on_comboBoxNetworkIF_currentIndexChanged(int) {}
    void on_comboBoxNetworkIF_activated(int) {}
    // Detail panel and usage tabs:
    void on_tabWidgetSlaveImage_currentChanged(int) {}
    void on_pushButtonClear_clicked() {}
    void on_pushButtonClear_pressed() {}
    void on_pushButtonClear_released() {}
    void on_pushButtonBaseSetting_clicked() {}
    void on_pushButtonWebSetting_clicked() {}
    void on_pushButtonDANTEController_clicked() {}
    void on_pushButtonRefresh_clicked();
    // Device tree, reference node and device list:
    void on_comboBoxReferenceNode_currentIndexChanged(int) {}
    void on_treeWidget_itemSelectionChanged() {}
    void on_treeWidget_currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *) {}
    void on_tableWidget_currentCellChanged(int, int, int, int) {}
    void on_tableWidget_cellDoubleClicked(int, int) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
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
    void LoadDanteDnssdLibrary();
    void BuildAgentColumnTable();
    // The VLAN list at start: vlan_setting.ini when present, and always the
    // "default" entry.
    void InitVlanIdList();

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
    QString m_captureProblem;
    QLabel *m_captureProblemLabel = nullptr;   // created at the first problem

    QString m_slavesTableStyleSheet;
    QString m_slavesFwUpTableStyleSheet;
    QString m_slavesConfigTableStyleSheet;

    std::atomic<bool> m_isDanteEnable{false};
    std::atomic<int> m_dispSlavesMode{0};

    // Settings (written by the GUI thread; the intervals are read by workers).
    QByteArray m_geometry;
    QByteArray m_windowState;
    QByteArray m_savedNetworkIF;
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
    bool m_isCompTargetDevice = true;
    int m_wholeMapPrintSize = 0;
    // Kind, ModelName, Label, SerialNum, MacAddress, IpAddress, FwRev,
    // ConfigApplyTime, ConfigFile, Commnet.
    std::array<bool, kListDisplayFlagCount> m_listDisplaySetting{{true, true, true, true, true, true, true, true, true, true}};
    std::array<StAgentColumn, kAgentColumnCount> m_agentColumnTable{};

    mutable QMutex m_mutexVlanIdList;
    QList<vlanData> m_vlanIdList;
    // Filled once during construction, read from any thread afterwards.
    mutable QMutex m_mutexSettingIni;
    QMap<int, QString> m_settingIniData;
};

#endif // TZNMONITOR_H
