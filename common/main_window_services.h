#ifndef MAIN_WINDOW_SERVICES_H
#define MAIN_WINDOW_SERVICES_H

// What the lower layers (protocol, network model, store) ask of the main
// window. The main window derives from this class and registers itself; tests
// use the class as it is. State read from worker threads is kept behind a
// mutex, so every getter may be called from any thread.

#include "vlan_data.h"

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <atomic>
#include <QString>

#include <cstdint>

class CDeviceInfoStore;

// One row of the agent tables, copied by value. The route is the agent's
// place in the network: "PC" for the switch the PC hangs on, "PC-3-1.5" for
// the agents behind it, "-" for one that only the snapshot knows.
struct SlavesInfo
{
    QString m_route;
    unsigned char m_fwupCheck = 0;    // checked in the firmware-update table
    unsigned char m_configCheck = 0;  // checked in the CONFIG table
    QString m_deviceName;
    QString m_label;
    QString m_serialNum;
    QString m_modelName;
    QString m_macText;
    QString m_ipAddr;
    QString m_fwRevision;
    QString m_configApplyTime;        // "-" when none
    QString m_configFile;             // "-" when none
    QString m_comment;
    QByteArray m_macAddr;
    int m_compareStatus = 0;          // ECompareMatchStatus; LACK: missing
};
// One switch's outcome of a bulk CONFIG import or export, as its worker
// thread reports it.
struct StSlavesOperateResult
{
    QByteArray mac;
    int state = 0;          // 1 done, 4 failed
    int result = 0;         // ETznRet
    int switchResult = 0;
    int otherError = 0;
};

class CKeepAliveStateManager;
class CModelInfo;
class CNetworkController;
class CNetworkManager;
class CSnapshot;
struct StNetworkEventInfo;

// What the request engine asks of the network model: the switch MACs that a
// search request names. The network manager implements it.
class CNetworkSearchSwitchSource
{
public:
    virtual ~CNetworkSearchSwitchSource() = default;
    // Writes at most 32 six-byte MACs into macs (32 slots) and sets *count
    // to the number written. 0.
    virtual int GetNetworkSearchSwitchInfo(uint8_t *macs, int *count) = 0;
};

class CMainWindowServices
{
public:
    CMainWindowServices();
    virtual ~CMainWindowServices();
    CMainWindowServices(const CMainWindowServices &) = delete;
    CMainWindowServices &operator=(const CMainWindowServices &) = delete;

    // The one registered instance (the main window), or null.
    static CMainWindowServices *GetServices();
    static void SetServices(CMainWindowServices *services);
    // The registered instance's store and controller facade; null when no
    // instance is registered or it has none.
    static CDeviceInfoStore *RegisteredStore();
    static CNetworkController *RegisteredController();

    // The network interface chosen by the user: its capture device name and MAC.
    void SetNetworkIF(const QString &captureName, const QByteArray &mac);
    QByteArray GetMacAddressNetworkIFArray() const;
    // 0 and the 6 bytes, or 0x10000001 when no interface MAC is known.
    int GetMacAddressNetworkIF(unsigned char *mac) const;
    QString GetDeviceNameNetworkIF() const;

    // Text value of a setting.ini key (0: [FileTransfer] BundleSize); "" when missing.
    virtual QString GetSettingIniData(int keyId) const;

    virtual bool IsDanteEnable() const { return false; }

    // The device information store that the main window owns, as the
    // protocol layer and the helpers use it; null while there is none.
    virtual CDeviceInfoStore *GetDeviceInfoStore() const { return nullptr; }
    // The same store with all its operations, for the layers above it; null
    // while there is none.
    virtual CModelInfo *GetCModelInfo() const { return nullptr; }
    // The controller facade that the main window owns; null while there is none.
    virtual CNetworkController *GetCNetworkController() const { return nullptr; }

    // The network manager that the main window owns; null while there is none.
    virtual CNetworkManager *GetCNetworkManager() const { return nullptr; }
    // The snapshot manager that the main window owns; null while there is none.
    virtual CSnapshot *GetCSnapshot() const { return nullptr; }
    // The same manager as the request engine sees it; null while there is none.
    virtual CNetworkSearchSwitchSource *GetNetworkSearchSwitchSource() const { return nullptr; }

    // Basic settings: the search interval MoniTimeIntSlave in seconds and the
    // number of missed searches after which a switch counts as lost,
    // MoniNumTimeLossDetectSlave (both 2 to 10, default 3).
    virtual int GetMoniTimeIntSlave() const { return 3; }
    virtual int GetMoniNumTimeLossDetectSlave() const { return 3; }
    // Monitoring intervals in seconds: terminal information (10..86400,
    // default 1800) and function status (3..300, default 10; 0 while
    // function-status polling is switched off).
    virtual int GetMoniTimeIntTermInfo() const { return 1800; }
    virtual int GetMoniTimeIntFuncStatus() const { return 10; }
    // The alive check's settings: seconds from one ping to the next (1 to
    // 1800, default 10), seconds to wait for a reply (1 to 60, default 1)
    // and the failed pings that make a device down (1 to 100, default 3).
    virtual int GetMoniTimeIntExecution() const { return 10; }
    virtual int GetMoniTimeWaitResponse() const { return 1; }
    virtual int GetMoniNumDownDetect() const { return 3; }
    // The registered VLANs; the label settings file keeps them as well, so
    // replacing the list rewrites that file.
    virtual void GetVlanIdList(QList<vlanData> *list) const { list->clear(); }
    virtual void SetVlanIdList(const QList<vlanData> & /*list*/) {}
    // Shows the VLAN registration dialog without waiting for it (the main
    // window owns it); false when there is no window to own it.
    virtual bool OpenVlanIdSetting() { return false; }
    // Bandwidth usage interval in seconds (3..300, default 3; 0 while
    // bandwidth polling is switched off).
    virtual int GetMoniTimeIntBandwidthusage() const { return 3; }
    // The MAC of the device selected in the tree ("" when none).
    virtual QByteArray GetSelectedMacAddress() const { return QByteArray(); }
    // The switch that the PC hangs on ("" when unknown).
    virtual QByteArray GetMACAddressNearestNode() const { return QByteArray(); }

    // The main window's redraw signals, emitted by the network manager from
    // any thread; the main window queues them to its own thread.
    virtual void EmitNotifyNetworkStateUpdate() {}
    virtual void EmitNotifyNotifyMessageDispRequest() {}
    virtual void EmitNotifyHistoryMessageDispRequest() {}
    virtual void EmitNotifyDANTEInfoUpdate() {}
    // The device list of the selected device should be read again (its
    // addresses changed).
    virtual void EmitNotifyListUpdateRequest() {}
    // The port records of the selected device changed.
    virtual void EmitNotifyConnectPortInfoUpdate() {}
    // A device's IP address changed to address.
    virtual void EmitNotifyIpAddrSettingChange(const QByteArray & /*mac*/, const QString & /*address*/) {}
    // The detail, access point and Dante clock readings of the selected device changed.
    virtual void EmitNotifyDetailDevInfoUpdate() {}
    virtual void EmitNotifyWirelessAPInfoUpdate() {}
    virtual void EmitNotifyDanteClockStatus() {}
    // A snapshot save ended (written, failed or cancelled).
    virtual void EmitNotifySnapshotFileSaveComplete() {}
    // Asks the main window to refresh the selected switch's information
    // (the function-status poll).
    virtual void EmitUpdateFuncStatus() {}
    // True while a PoE pause of the alive check holds the switch port's
    // supply off (any thread).
    virtual bool IsPoeSupplyHeldOff(const QByteArray & /*switchMac*/, uint /*port*/) const { return false; }
    // True for a device the tree shows as a Dante device.
    virtual bool IsDanteDevice(const QByteArray & /*mac*/) const { return false; }
    // Copies of the agent table rows; caller and line name the caller in
    // the log when out is null. 0, or -1 for a null out.
    virtual int GetSlavesInfo(const char *caller, int line, QList<SlavesInfo> *out) const;
    // An event's text as the history area shows it (the text history file
    // writes it after the time); this form names code, device and ports.
    virtual QString ConvertEventToMessage(const StNetworkEventInfo &event) const;
    // The history writer thread's result of a save the user asked for
    // (0, or the history file's error code), from that thread.
    virtual void EmitNotifyHistoryFileSaved(const QString & /*path*/, int /*result*/) {}
    // The keep-alive list that the main window owns; null while there is none.
    virtual CKeepAliveStateManager *GetCKeepAliveStateManager() const { return nullptr; }

    // -1 when mac is the access point's own virtual controller or wireless
    // module (the access point's sub-addresses), else 0.
    virtual int CheckApSubMacAddress(const QByteArray &, const QByteArray &) const { return 0; }
    // Emits the main window's RequestConfirmExecutionThreadInfChange: the
    // watched device mac now hangs on port of parentMac, so its alive check
    // follows it. Called from worker threads.
    virtual void EmitRequestConfirmExecutionThreadInfChange(const QByteArray &, const QByteArray &, uint) {}

    // 1 while the agent list view is shown, 0 while the map view is shown.
    virtual int GetDispSlavesMode() const { return 0; }

    // True while the main window holds its worker threads idle: they skip
    // their turn, and the request engine lets only a firmware-revision read
    // that is allowed during idle through.
    virtual bool GetThreadConditionChangeIdle() const { return false; }
    // Sets that hold; a bulk dialog sets it for its run and clears it
    // whenever it goes away.
    virtual void SetThreadConditionChangeIdle(bool /*idle*/) {}

    // The bulk CONFIG operations report back through these (any thread): the
    // result list holds what the last worker thread reported, and the
    // running flag is set while a worker is outstanding. This object keeps
    // them unless the main window keeps its own.
    virtual void ClearSlavesOperateResultList();
    virtual void SetSlavesOperateResult(const QByteArray &mac, int result, int switchResult, int otherError);
    virtual QList<StSlavesOperateResult> GetSlavesOperateResultList() const;
    virtual bool GetSlavesOperateRunning() const { return m_slavesOperateRunning.load(); }
    virtual void SetSlavesOperateRunning(bool running) { m_slavesOperateRunning.store(running); }

    // Whole-network map: the path of the device's icon as the device-model
    // table names it (a resource, or a path below the icon folder), and the
    // reference node's MAC and the chosen interface's MAC as the main window
    // shows them (each empty when none is chosen).
    virtual QString GetDeviceIconPath(const QByteArray & /*mac*/) { return QString(); }
    virtual void GetTreeRootMacAddress(QByteArray *referenceMac, QByteArray *interfaceMac) const
    {
        if (referenceMac)
            referenceMac->clear();
        if (interfaceMac)
            interfaceMac->clear();
    }

    // Progress of firmware and configuration transfers.
    virtual void SetFwMaxReplyCount(int) {}
    virtual void SetFwReplyCount(int, const unsigned char *) {}
    virtual void SetConfigMaxReplyCount(int) {}
    virtual void SetConfigReplyCount(int) {}

private:
    mutable QMutex m_mxSlavesOperateResult;
    QList<StSlavesOperateResult> m_slavesOperateResults;
    std::atomic<bool> m_slavesOperateRunning{false};
    mutable QMutex m_mxNetworkIF;
    QString m_captureName;
    QByteArray m_mac;
};

#endif // MAIN_WINDOW_SERVICES_H
