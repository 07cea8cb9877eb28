#ifndef TEST_SERVICES_H
#define TEST_SERVICES_H

// The main window's side for tests of every layer: a device information
// store whose records a test writes directly, and a services object that
// hands out that store and a controller, answers setting.ini keys from a map,
// reports the view mode, the Dante flag and the idle condition it is given,
// and records the transfer progress it is told (from any thread). Only the
// foundation library is needed, so tests of the foundation use it without
// the protocol layer or the widgets.

#include "device_info_store.h"
#include "main_window_services.h"
#include "tzn_device_records.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class CKeepAliveStateManager;
class CNetworkController;
class CNetworkManager;
class CSnapshot;

// A record with only the MAC and the model name set.
StModelDataInfo MakeRecord(const QByteArray &mac, const QString &modelName);

class CTestStore : public QObject, public CDeviceInfoStore
{
    Q_OBJECT
public:
    // Creates the device's record, or replaces model name, firmware revision
    // and serial number of an existing one.
    void Add(const QByteArray &mac, const QString &modelName, const QString &firmwareRevision = QString(),
             const QString &serial = QString());
    // Adds the record, or replaces the one with the same MAC.
    void AddRecord(const StModelDataInfo &record);
    // The device's function information; the record is made when missing.
    void SetFuncInfo(const QByteArray &mac, const StModelFuncInfo &info);
    // Forgets every record.
    void Clear();

    // What the store offers the lower layers; these behave as the real
    // store's operations of the same names.
    int GetModelDataInfo(const QByteArray &mac, StModelDataInfo &out) override;
    int GetModelNo(const QByteArray &mac) override;
    int GetModelDetailInfo(const QByteArray &mac, StModelDetailInfo &out) override;
    int SetModelDetailInfo(const QByteArray &mac, const StModelDetailInfo &detail) override;
    int SetModelDetailUnitStatusTables(const QByteArray &mac, int tableMask, const StUnitStatusTable &table1,
                                       const StUnitStatusTable &table2,
                                       const StUnitStatusTable &table3) override;
    uint8_t GetModelFwUpdateExec(const QByteArray &mac) override;
    int SetModelFwUpdateExec(const QByteArray &mac, uint8_t flag) override;
    // Emits the two signals below as the real store does.
    void EmitNotifyStatusFWUpdate(qint64 value, const StTznRetWithSwitchResult &result, int flag) override;
    void EmitNotifyStatusFWUpdateOf(const QByteArray &mac, qint64 value, const StTznRetWithSwitchResult &result,
                                    int flag) override
    {
        emit NotifyStatusFWUpdateOf(mac, value, result.result, result.switchResult, result.otherError);
        EmitNotifyStatusFWUpdate(value, result, flag);
    }
    // The kind from the model name's row of the device-model table: 0
    // switch, 2 access point, 3 another known name, 4 no record or no name
    // (the Dante kind is not modelled here).
    int GetModelType(const QByteArray &mac) override;
    // Write the device's first survival entry for the port, making the entry
    // and the record when missing, as the real store does.
    int SetModelPortInfoConfirmationSurveivalState(const QByteArray &mac, int port, bool watched,
                                                   int state) override;
    bool SetModelPortInfoConfirmationStateIfWatched(const QByteArray &mac, int port, int state) override;
    int SetModelPortInfoPoEAutoPauseState(const QByteArray &mac, int port, int state, int value) override;

    // What the network model tells the store, recorded as "parent/port/mac"
    // texts (MACs in hex): the neighbours registered and the ports dropped.
    int SetModelDataInfoListNeighbour(const QByteArray &parentMac, int port, const QByteArray &mac) override;
    int DelModelPortInfo(const QByteArray &parentMac, int port, bool flag) override;
    QStringList Neighbours() const;
    QStringList DroppedPorts() const;
    // What the network worker threads store: the address into the record's
    // detail, the VLAN lists into the record (made when missing, counted in
    // VlanUpdates()), and the port records as "mac/port/speed/class/status/
    // power/combo" texts.
    int SetModelDataIpAddr(const QByteArray &mac, const QString &address) override;
    int UpdateModelVlanInfo(const QByteArray &mac, const QList<StPortVlanInfo> &list, int notify) override;
    int SetModelPortInfo(const QByteArray &mac, int port, int speed, int poeClass, int poeStatus, double poePower,
                         int comboState) override;
    int VlanUpdates() const;
    QStringList PortInfos() const;
    // The CONFIG imports recorded, as "mac|time|file" texts (MACs in hex).
    int ChangeConfigApplyInfo(const QByteArray &mac, const QString &applyTime, const QString &applyFile) override;
    QStringList ConfigApplyInfos() const;

    // What the event intake tells the store: the duplicate-master map and the
    // Dante information live in the record (made when missing); the port
    // status changes are recorded as "what mac/port/value" texts (MACs in
    // hex), e.g. "loop 024000000001/3/1", "sfprecv ...", "sfpsend ...".
    int GetKaldoDuplicateDataMap(const QByteArray &mac, QMap<QByteArray, qint64> &out) override;
    int SetKaldoDuplicateDataMap(const QByteArray &mac, const QMap<QByteArray, qint64> &map) override;
    int ClearKaldoDuplicateDataMap(const QByteArray &mac) override;
    int GetDanteInfo(const QByteArray &mac, StDanteInfo &out) override;
    int SetDanteInfo(const QByteArray &mac, const StDanteInfo &info) override;
    int UpdateModelDataInfoLoopStatus(int eventCode, const QByteArray &mac, int port, uint8_t loop) override;
    int SetModelPortInfoSfpRecvPortStatus(const QByteArray &mac, int port, int value) override;
    int SetModelPortInfoSfpSendPortStatus(const QByteArray &mac, int port, int value) override;
    QStringList PortStatusCalls() const;
    // The port count a test gives a device (0 when none was given), as the
    // terminal learning asks for it.
    void SetPortCount(const QByteArray &mac, int count);
    int GetModelDataInfoPortCnt(const QByteArray &mac) override;

signals:
    void NotifyStatusFWUpdate(qint64 value, int result, int switchResult, int otherError);
    void NotifyStatusFWUpdateSetting(qint64 value, int result, int switchResult, int otherError);
    void NotifyStatusFWUpdateOf(QByteArray mac, qint64 value, int result, int switchResult, int otherError);

private:
    // The device's record, made when missing; call with m_mutex held.
    StModelDataInfo &Record(const QByteArray &mac);
    // The record's first survival entry for the port, made when missing;
    // call with m_mutex held.
    StPortSurvivalInfo &SurvivalEntry(const QByteArray &mac, int port);
    // The device's record or null; call with m_mutex held.
    StModelDataInfo *Find(const QByteArray &mac);

    mutable QMutex m_mutex;
    QList<StModelDataInfo> m_records;
    QStringList m_neighbours;
    QStringList m_droppedPorts;
    QStringList m_portInfos;
    QStringList m_portStatusCalls;
    QStringList m_configApplyInfos;
    int m_vlanUpdates = 0;
    QMap<QByteArray, int> m_portCounts;
};

class CTestServices : public CMainWindowServices
{
public:
    CDeviceInfoStore *GetDeviceInfoStore() const override { return m_store; }
    CNetworkController *GetCNetworkController() const override { return m_controller; }
    CNetworkManager *GetCNetworkManager() const override { return m_manager; }
    CSnapshot *GetCSnapshot() const override { return m_snapshot; }
    CNetworkSearchSwitchSource *GetNetworkSearchSwitchSource() const override { return m_searchSwitchSource; }
    int GetMoniTimeIntSlave() const override { return m_moniTimeIntSlave; }
    int GetMoniNumTimeLossDetectSlave() const override { return m_moniNumTimeLossDetectSlave; }
    int GetMoniTimeIntTermInfo() const override { return m_moniTimeIntTermInfo.load(); }
    int GetMoniTimeIntFuncStatus() const override { return m_moniTimeIntFuncStatus.load(); }
    QByteArray GetSelectedMacAddress() const override { return m_selectedMac; }
    QByteArray GetMACAddressNearestNode() const override { return m_nearestNode; }
    // The main window's redraw signals, recorded by name (any thread).
    void EmitNotifyNetworkStateUpdate() override { Record(QStringLiteral("NotifyNetworkStateUpdate")); }
    void EmitNotifyNotifyMessageDispRequest() override { Record(QStringLiteral("NotifyNotifyMessageDispRequest")); }
    void EmitNotifyHistoryMessageDispRequest() override { Record(QStringLiteral("NotifyHistoryMessageDispRequest")); }
    void EmitNotifyDANTEInfoUpdate() override { Record(QStringLiteral("NotifyDANTEInfoUpdate")); }
    void EmitNotifyListUpdateRequest() override { Record(QStringLiteral("NotifyListUpdateRequest")); }
    void EmitNotifyDanteClockStatus() override { Record(QStringLiteral("NotifyDanteClockStatus")); }
    QStringList Emitted() const;
    void ClearEmitted();
    // m_settingIni's text for the key; "" when missing.
    QString GetSettingIniData(int keyId) const override;
    int GetDispSlavesMode() const override { return m_dispSlavesMode.load(); }
    bool IsDanteEnable() const override { return m_danteEnable; }
    // The registered VLAN list, kept as the main window keeps it (any thread).
    void GetVlanIdList(QList<vlanData> *list) const override
    {
        QMutexLocker lock(&m_mxVlans);
        *list = m_vlans;
    }
    void SetVlanIdList(const QList<vlanData> &list) override
    {
        QMutexLocker lock(&m_mxVlans);
        m_vlans = list;
    }
    // Counts the openings of the VLAN registration dialog (see Emitted()).
    bool OpenVlanIdSetting() override
    {
        Record(QStringLiteral("OpenVlanIdSetting"));
        return true;
    }
    bool GetThreadConditionChangeIdle() const override { return m_idle.load(); }
    void SetThreadConditionChangeIdle(bool idle) override { m_idle.store(idle); }
    // The agent rows that m_slaves holds (set before the code under test
    // asks).
    int GetSlavesInfo(const char *caller, int line, QList<SlavesInfo> *out) const override;
    QList<SlavesInfo> m_slaves;
    // Where the firmware progress goes besides the record, as the main
    // window passes it to its open selection dialog: called under the
    // progress lock, on the transfer's thread.
    void SetFwProgressReceiver(std::function<int(int)> max, std::function<void(int, const QByteArray &)> count);
    bool IsPoeSupplyHeldOff(const QByteArray &switchMac, uint port) const override
    {
        return m_poeHeldOff.contains(qMakePair(switchMac, port));
    }
    CKeepAliveStateManager *GetCKeepAliveStateManager() const override { return m_keepAlive; }
    // -1 for a pair listed in m_apSubMacs, else 0.
    int CheckApSubMacAddress(const QByteArray &apMac, const QByteArray &mac) const override;
    // Records the call (see ConfirmRequests()).
    void EmitRequestConfirmExecutionThreadInfChange(const QByteArray &mac, const QByteArray &parentMac,
                                                    uint port) override;

    void SetFwMaxReplyCount(int count) override;
    void SetFwReplyCount(int count, const unsigned char *mac) override;
    void SetConfigMaxReplyCount(int count) override;
    void SetConfigReplyCount(int count) override;
    // Also handed on to these (as the main window hands them to the open
    // selection dialog) when set; set them before the transfers start.
    std::function<void(int)> m_forwardConfigMax;
    std::function<void(int)> m_forwardConfigCount;

    CDeviceInfoStore *m_store = nullptr;
    CNetworkController *m_controller = nullptr;
    // The network manager under test, as the upper layers and as the
    // request engine see it (the test sets both to the same object).
    CNetworkManager *m_manager = nullptr;
    CNetworkSearchSwitchSource *m_searchSwitchSource = nullptr;
    // The snapshot manager under test, when a test has one.
    CSnapshot *m_snapshot = nullptr;
    int m_moniTimeIntSlave = 3;
    int m_moniNumTimeLossDetectSlave = 3;
    QByteArray m_selectedMac;
    // The monitoring intervals in seconds; may change while worker threads
    // read them.
    std::atomic<int> m_moniTimeIntTermInfo{1800};
    std::atomic<int> m_moniTimeIntFuncStatus{10};
    QByteArray m_nearestNode;
    CKeepAliveStateManager *m_keepAlive = nullptr;
    // (access point MAC, MAC) pairs that are an access point's own
    // sub-addresses.
    QList<QPair<QByteArray, QByteArray>> m_apSubMacs;
    // Fill before the code under test runs; they are read without a lock.
    QMap<int, QString> m_settingIni;
    // The view may change while polling threads ask for it.
    std::atomic<int> m_dispSlavesMode{0};
    bool m_danteEnable = false;
    // The idle condition; may change while worker threads ask for it.
    std::atomic<bool> m_idle{false};
    // (switch, port) pairs a PoE pause holds off; fill before the code
    // under test runs.
    QList<QPair<QByteArray, uint>> m_poeHeldOff;

    // The recorded progress, as copies. FwMax()/ConfigMax() are the last
    // maximum told (0 when none since ClearProgress()).
    int FwMax() const;
    QList<int> FwCounts() const;
    // The device MACs that came with the firmware counts, in the same order
    // (empty when the caller passed none).
    QList<QByteArray> FwCountMacs() const;
    int ConfigMax() const;
    QList<int> ConfigCounts() const;
    void ClearProgress();

    // One RequestConfirmExecutionThreadInfChange as emitted.
    struct StConfirmRequest
    {
        QByteArray m_macAddr;
        QByteArray m_parentMacAddr;
        uint m_port = 0;
    };
    QList<StConfirmRequest> ConfirmRequests() const;
    void ClearConfirmRequests();

private:
    // One kind of progress: the last maximum told and every count since.
    struct StProgress
    {
        int m_max = 0;
        QList<int> m_counts;
    };
    // A copy of a recorded field, taken under the lock.
    template <class T>
    T Copy(const T &recorded) const;

    void Record(const QString &signal);

    mutable QMutex m_mxVlans;
    QList<vlanData> m_vlans;
    mutable QMutex m_mxProgress;
    std::function<int(int)> m_fwMaxReceiver;                          // under m_mxProgress
    std::function<void(int, const QByteArray &)> m_fwCountReceiver;  // under m_mxProgress
    QStringList m_emitted;
    StProgress m_fw;
    QList<QByteArray> m_fwCountMacs;
    StProgress m_config;
    QList<StConfirmRequest> m_confirmRequests;
};

#endif // TEST_SERVICES_H
