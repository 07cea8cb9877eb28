#ifndef TZNMONITOR_H
#define TZNMONITOR_H

#include "main_window_services.h"
#include "ui_tznmonitor.h"
#include "vlan_data.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QVector>

#include <array>
#include <atomic>

class QLocalServer;
class QLocalSocket;

// The main window. So far it carries its form, its settings, the start-up and
// shutdown duties and the services that the lower layers ask of it; the device
// views, menus and panels are added by the subsystems that own them.
class TZNmonitor : public QMainWindow, public CMainWindowServices
{
    Q_OBJECT
public:
    explicit TZNmonitor(QWidget *parent = nullptr);
    ~TZNmonitor() override;

    static TZNmonitor *GetInstance();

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
    int GetMoniTimeIntBandwidthusage() const;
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

signals:
    void quit();

public slots:
    void slotConnectionEstablished();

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
    void on_pushButtonRefresh_clicked() {}
    // Device tree, reference node and device list:
    void on_comboBoxReferenceNode_currentIndexChanged(int) {}
    void on_treeWidget_itemSelectionChanged() {}
    void on_treeWidget_currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *) {}
    void on_tableWidget_currentCellChanged(int, int, int, int) {}
    void on_tableWidget_cellDoubleClicked(int, int) {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ReadStartUpMessage(QLocalSocket *socket);
    void CopyStartSnapshotFile();
    void LoadDanteDnssdLibrary();
    void BuildAgentColumnTable();
    // The VLAN list at start: vlan_setting.ini when present, and always the
    // "default" entry.
    void InitVlanIdList();

    Ui_TZNmonitorClass ui;
    QLocalServer *m_pWindowServer = nullptr;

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
