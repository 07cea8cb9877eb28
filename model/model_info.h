#ifndef MODEL_INFO_H
#define MODEL_INFO_H

// The device information store: one StModelDataInfo per device MAC, kept in a
// list behind one mutex, plus the label records and the worker threads that
// keep the records fresh. Every getter hands out a copy, never a pointer into
// the list; every change finds the record under the list mutex and changes it
// in place. No operation calls the controller, the network manager or the
// main window while it holds the list mutex (the one exception starts a Dante
// name thread, which takes only the Dante name list's own mutex).
//
// Lock order inside the store: label list before model list, model list
// before the Dante name list. None of the mutexes is recursive.

#include "dante_info_source.h"
#include "device_info_store.h"
#include "mac_position_index.h"
#include "thread_wake.h"
#include "tzn_device_records.h"
#include "tzn_network_records.h"
#include "tzn_port_records.h"
#include "tzn_result.h"
#include "vlan_data.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

struct StBulkKaldoInfo;
struct StNetworkSearchInfo;
class CModelInfoAllUpdateThread;
class CModelCmnInfoUpdateThread;
class CModelDetailInfoUpdateThread;
class CModelConnectModelUpdateThread;
class CModelThreadController;
class CDanteMakerUpdateThread;
class CDanteDevNameUpdateThread;
class CPoEPortSupplyAllStartThread;
class QTextStream;

// The stop and request bytes that every device query watches: a query gives
// up as soon as either reads 1.
using TznThreadFlag = std::atomic<uint8_t>;

class CModelInfo : public QObject, public CDeviceInfoStore
{
    Q_OBJECT
public:
    // The kind of a device.
    enum EModelType { Switch = 0, Dante = 1, WirelessAp = 2, Other = 3, Unknown = 4 };

    // mainWindow is the owner; it is not made the QObject parent. Creates the
    // worker threads and starts the common-information thread.
    explicit CModelInfo(QObject *mainWindow = nullptr);
    ~CModelInfo() override;

    // ======== Records: lookup, copies, kinds and names ========

    // The position of the first record with that MAC (same length, same
    // bytes); false and the end position when none. The caller holds
    // m_mutexModelDataInfo.
    static bool SearchModelDataInfo(const QByteArray &mac, const QList<StModelDataInfo> &list,
                                    int &position);
    // The same answers for the store's own lists through their MAC indexes;
    // the caller holds the list's mutex.
    bool FindModelDataInfo(const QByteArray &mac, int &position)
    {
        return m_modelDataIndex.Find(mac, m_modelDataInfoList, position);
    }
    bool FindModelLabelInfo(const QByteArray &mac, int &position)
    {
        return m_modelLabelIndex.Find(mac, m_modelLabelInfoList, position);
    }
    // One user edit of the MAC's label record: edit runs under the label
    // list's lock and says whether it changed the record; without a record a
    // new one (MAC only) takes the edit when appendMissing, else nothing
    // happens. The file is rewritten only after a change: 0 or the save's
    // result.
    int EditModelLabelInfo(const QByteArray &mac, bool appendMissing,
                           const std::function<bool(StModelLabelInfo &)> &edit);

    // Lock or unlock one of the store's lists; caller names the calling
    // operation for diagnostics only. 0.
    int LockModelDataInfoList(const char *caller);
    int UnlockModelDataInfoList(const char *caller);
    int LockModelLabelInfoList(const char *caller);
    int UnlockModelLabelInfoList(const char *caller);
    int LockDanteMakerThreadList(const char *caller);
    int UnlockDanteMakerThreadList(const char *caller);
    int LockDanteDevNameThreadList(const char *caller);
    int UnlockDanteDevNameThreadList(const char *caller);

    // Copy-out getters: 0; the output stays as passed when the MAC has no record.
    int GetModelDataInfo(const QByteArray &mac, StModelDataInfo &out) override;
    // Appends (does not clear) a copy of every record that has a model name.
    int GetModelDataInfoList(QList<StModelDataInfo> &out) override;
    int GetModelDetailInfo(const QByteArray &mac, StModelDetailInfo &out) override;
    int GetModelPortInfo(const QByteArray &mac, QList<StModelPortInfo> &out) override;
    // The first VLAN entry of the port.
    int GetModelVlanInfo(const QByteArray &mac, int port, StPortVlanInfo &out);

    // Number of ports of the device (a stack counts its units' ports); 0
    // when the MAC has no record.
    int GetModelDataInfoPortCnt(const QByteArray &mac) override;
    // EModelType of the device; 4 for a MAC that is not 6 bytes.
    int GetModelType(const QByteArray &mac) override;
    // The device-model table index: 66 a Dante device, 0 an empty model name,
    // 67 a name the table does not know.
    int GetModelNo(const uint8_t *mac);
    int GetModelNo(const QByteArray &mac) override;
    int GetModelNo(const QByteArray &mac, const StModelDataInfo &record);
    int GetModelStackInfo(const QByteArray &mac, StStackInfo &out) override;
    // The stack status of a device that is not a Dante device; 0 otherwise
    // and for an unknown MAC.
    int GetStackStatus(const uint8_t *mac);
    int GetStackStatus(const QByteArray &mac);
    int GetModelStackStatus(const QByteArray &mac) { return GetStackStatus(mac); }

    // The firmware-update-in-progress byte (0 when unknown). While it is 1
    // the request engine refuses every request to the device.
    uint8_t GetModelFwUpdateExec(const QByteArray &mac) override;
    uint8_t GetModelFwUpdateExec(const uint8_t *mac);
    // Sets that byte; 0, or -1 when the MAC has no record.
    int SetModelFwUpdateExec(const QByteArray &mac, uint8_t flag) override;

    // Short display text for event and history texts.
    QString GetModelDataDispName(const QByteArray &mac) override;
    // "name (identity)" for trees, lists and dialog titles.
    QString GetModelDispName(const QByteArray &mac) override;
    // True for a terminal that hangs on a wireless access point.
    bool IsWirelessConnectTerm(const QByteArray &mac);
    // 0 when the device is of that kind, -1 otherwise.
    int IsModelTypeDante(const QByteArray &mac, const StModelDataInfo &record);
    int IsModelTypeSwitch(const QByteArray &mac, const StModelDataInfo &record);
    int IsModelTypeWirelessAp(const QByteArray &mac, const StModelDataInfo &record);
    int IsModelTypeOther(const QByteArray &mac, const StModelDataInfo &record);
    // The Dante product type for a known Dante device, else the model name.
    static QString CreateDefaultLabelName(const StModelDataInfo &record);

    // The duplicate management-protocol masters a switch reported: 0, or -1
    // when the MAC has no record (the output then stays as passed).
    int GetKaldoDuplicateDataMap(const QByteArray &mac, QMap<QByteArray, qint64> &out) override;
    int SetKaldoDuplicateDataMap(const QByteArray &mac, const QMap<QByteArray, qint64> &map) override;
    int ClearKaldoDuplicateDataMap(const QByteArray &mac) override;

    // Whether a freshly read detail record differs from the stored one in
    // the values a switch reports (IP address, serial number, firmware
    // revision, energy saving, peripheral list, link aggregation type). The
    // received serial number is compared as the record would store it, so a
    // switch that reports "@" (stored as "") is not a change on every read.
    static bool IsModelDetailChanged(const StModelDetailInfo &stored, const StModelDetailInfo &received);

    // Refreshes the colour model name and carries it to the label record. 0.
    int UpdateModelDataInfoModelNo(const QByteArray &mac) override;
    // The port-statistics option of the Dante detail queries. 0.
    int SetPortStatisticsOption(uint8_t option);
    uint8_t GetPortStatisticsOption() const { return m_portStatisticsOption.load(); }
    // Firmware transfer progress (bytes sent, or -1 on failure). flag 0 also
    // addresses the switch settings window, 1 only the agent dialog.
    void EmitNotifyStatusFWUpdate(qint64 value, const StTznRetWithSwitchResult &result, int flag) override;
    void EmitNotifyStatusFWUpdateOf(const QByteArray &mac, qint64 value, const StTznRetWithSwitchResult &result,
                                    int flag) override;
    // Ends the label-file conditions (event codes 37, 38, 39). OR of the results.
    int DeleteLabelSettingFileEvent();

    // ======== Record updates from the network ========

    // A search reply: creates or updates the agent's record; a new or changed
    // record starts one PoE supply-all pass. 0.
    int SetModelDataInfoList(const StNetworkSearchInfo &reply);
    // A terminal: creates the record or stamps its update time; starts the
    // Dante name thread when the controller knows the MAC as a Dante device. 0.
    int SetModelDataInfoList(const StTermConnectInfo &term);
    // A neighbour seen behind a switch port (parent and port unused). 0.
    int SetModelDataInfoList(const QByteArray &parentMac, int port, const QByteArray &mac);
    int SetModelDataInfoListFromSearch(const StNetworkSearchInfo &reply) override;
    int SetModelDataInfoListNeighbour(const QByteArray &parentMac, int port, const QByteArray &mac) override;
    // Reads and stores the switch's setting, management-protocol status and
    // stack information; 0, or -1 when a read failed.
    int SetModelDataInfoList_Stack(const QByteArray &mac) override;
    // Reports every master that the switch's status lists to the network manager. 0.
    int KaldoMasterDuplicateCheck(const QByteArray &mac, const StBulkKaldoInfo &reply);
    int SetModelDataIpAddr(const QByteArray &mac, const QString &address) override;
    // 0; -1 and nothing rewritten for a name longer than
    // StModelLabelInfo::kMaxTextLength, which the label could not take.
    int SetModelDataModelName(const QByteArray &mac, const QString &name) override;
    int SetModelDataSystemName(const QByteArray &mac, const QString &name) override;
    // Replaces the detail record; an existing record keeps its chosen stack
    // member, which only SetModelSelectStackID writes (a refresh that copied
    // the record before a stack button was pressed must not undo the press).
    int SetModelDetailInfo(const QByteArray &mac, const StModelDetailInfo &detail) override;
    // The stack member chosen with the stack buttons, alone. 0, or -1 when
    // the MAC has no record.
    int SetModelSelectStackID(const QByteArray &mac, int stackId);
    // The stack members as a stack-information read gives them. 0, or -1
    // when the MAC has no record.
    int SetModelStackInfo(const QByteArray &mac, const StStackInfo &stack);
    // Replaces the unit status tables named by tableMask (bit 0 table 1,
    // bit 1 table 2, bit 2 table 3) and nothing else of the detail record;
    // 0, or -1 when the MAC has no record.
    int SetModelDetailUnitStatusTables(const QByteArray &mac, int tableMask, const StUnitStatusTable &table1,
                                       const StUnitStatusTable &table2,
                                       const StUnitStatusTable &table3) override;
    int SetModelUpdateTime(const QByteArray &mac);

    // One port's values; mode 0..2 link and PoE values, 3 also the traffic
    // sample, 4 only the link code. 0.
    int SetModelPortInfo(const QByteArray &mac, int port, int speed, quint32 txLow, quint32 txHigh,
                         quint32 rxLow, quint32 rxHigh, int poeClass, int poeStatus, double poePower,
                         int comboState, int mode) override;
    int SetModelPortInfo(const QByteArray &mac, int port, int speed, int poeClass, int poeStatus,
                         double poePower, int comboState) override;
    int SetModelPortInfoSfpRecvPortStatus(const QByteArray &mac, int port, int value) override;
    int SetModelPortInfoSfpSendPortStatus(const QByteArray &mac, int port, int value) override;
    // Link (codes 21, 22) and loop (code 2) changes from event frames. 0.
    int UpdateModelDataInfoPortStatus(int eventCode, const QByteArray &mac, int port, int speed) override;
    int UpdateModelDataInfoLoopStatus(int eventCode, const QByteArray &mac, int port, uint8_t loop) override;
    int DelModelPortInfo(const QByteArray &mac, int port, bool keepLooped) override;
    int SetModelPortInfoConfirmationSurveivalState(const QByteArray &mac, int port, bool flag,
                                                   int state) override;
    bool SetModelPortInfoConfirmationStateIfWatched(const QByteArray &mac, int port, int state) override;
    int SetModelPortInfoPoEAutoPauseState(const QByteArray &mac, int port, int state, int value) override;
    int UpdateModelVlanInfo(const QByteArray &mac, const QList<StPortVlanInfo> &list, int notify) override;

    // ======== Store update threads ========

    int StartAllUpdateThread();
    int RestartModelInfoUpdateThread();
    int NotifyModelInfoAllUpdateRequest();
    int NotifyModelCmnInfoAllUpdateRequest();
    int NotifyModelDetailInfoUpdateRequest() override;
    int NotifyModelInfoForceUpdateRequest();
    int UpdateSelectedModelInfoRequest() override;
    // Asks the connect-model thread to read the devices directly below mac.
    int RequestModelConnectModelUpdate(const QByteArray &mac);
    int StopRequestModelDetailInfoUpdateThread();
    int StopRequestModelConnectModelUpdateThread();
    int StopRequestAllThread();
    bool IsFinishAllThread();
    // True while a Dante name or PoE supply-all thread is listed (running
    // or ended and not yet reaped).
    bool HasReapableThreads();
    // Where the reaper waits; each start of a listed thread pulses it.
    CThreadWake &ReaperWake() { return m_reaperWake; }
    // Deletes the PoE supply-all threads that have ended (under the model
    // list mutex). 0.
    int TerminatePoESupplyAllStartThread();
    // The same, after stop-requesting the running ones; true when none runs.
    bool IsFinishPoESupplyAllStartThread();

    // ======== Dante name threads ========

    int StartDanteDevNameUpdateThread(const QByteArray &mac) override;
    int StopRequestDanteDevNameUpdateThread();
    int TerminateDanteDevNameUpdateThread();
    bool IsFinishDanteDevNameUpdateThread();
    int UpdateDanteDevNameTerm(const QByteArray &switchMac);
    int StartDanteMakerUpdateThread(const QByteArray &mac);
    int StopRequestDanteMakerUpdateThread();
    int TerminateDanteMakerUpdateThread();
    bool IsFinishDanteMakerUpdateThread();

    // ======== Device queries (filled by the query layer; the threads call them) ========
    // Each watches stop and request and gives up when either reads 1; the
    // result is 0 or a negative failure.

    // Common information of a switch (or access point): names, addresses,
    // firmware, energy saving, peripherals, link aggregation; stored only
    // when every request succeeded.
    int GetSwCommonInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac);
    // Stores those values; a changed IP address is reported to the main
    // window, a changed detail refreshes the colour model name. 0.
    int SetModelDataSwDetailInfo(const QByteArray &mac, const QString &systemName, const QString &ipAddress,
                                 const QString &serialNo, const QString &firmwareRevision, int energySaving,
                                 const QList<StPeripheralInfo> &peripherals, int lagType);
    // Link, PoE, combo and SFP state of every port; a port without link
    // loses its record (unless a loop is recorded on it). When the bulk
    // tables cannot be read the ports are asked one by one for that pass.
    int GetSwDetailInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac);
    // One octet-counter sample of every linked port (bulk or per port).
    int GetSwDetailInfo_BandwidthUsage(const TznThreadFlag *stop, const TznThreadFlag *request,
                                       const QByteArray &mac) override;
    // Ports and radio states of an access point. -1 (callers ignore it).
    int GetWlapDetailInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac);
    int SetWlessApInfo(const QByteArray &mac, const StWirelessApInfo &info);
    // The output stays as passed when the MAC has no record. 0.
    int GetWlessApInfo(const QByteArray &mac, StWirelessApInfo &out);
    // An agent's system name, IP address, serial number and firmware
    // revision; nothing stored when a request fails. 0, or -1.
    int GetSlaveInfoData(const QByteArray &mac);
    int GetDanteCommonInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac);
    int GetDanteDetailInfo(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac);
    int GetDanteDetailInfo2nd(const TznThreadFlag *stop, const TznThreadFlag *request, const QByteArray &mac);
    // Mute, clock lock and clock states; notify emits NotifyDanteClockStatus.
    int GetClockStatus(const QByteArray &mac, bool notify) override;
    void SetDanteClockStatus(const QByteArray &mac, bool mute, bool clockLocked, const QStringList &clockStates);
    // Resets the Dante sub-record of an existing record (name, product
    // type and active interface stay). 0.
    int ClearDanteInfo(const QByteArray &mac) override;
    // Removes the Dante marking and the model name of an existing record. 0.
    int ClearModelTypeDante(const QByteArray &mac);
    // Where the Dante queries get their answers; null gives back the
    // controller facade. The source must outlive its use.
    void SetDanteInfoSource(CDanteInfoSource *source);
    // A new Dante sub-record from the answers of the Dante queries:
    // rxFlows/txFlows[4] (max, value, used1, used2), portStatus[8] (both
    // interfaces), mode[6] (node mode, primary speed and link, secondary
    // speed and link, active interface).
    static StDanteInfo BuildDanteInfo(const QString &deviceName, const int *rxFlows, const int *txFlows,
                                      int sampleRate, int bitDepth, int latency, const int *portStatus, bool mute,
                                      bool clockLocked, const QStringList &clockStates, int pullUpDown,
                                      const int *mode, const QString &productType);

    // ======== Dante information ========

    // 0 when the controller knows a Dante device name for the MAC, else -1.
    int IsDanteTarget(const QByteArray &mac) override;
    int GetDanteInfo(const QByteArray &mac, StDanteInfo &out) override;
    // Replaces the Dante sub-record (the record is made when missing; the
    // Dante flag stays). 0.
    int SetDanteInfo(const QByteArray &mac, const StDanteInfo &info) override;
    // The same built from the answers (BuildDanteInfo). 0; -1 for a null array.
    int SetDanteInfo(const QByteArray &mac, const QString &deviceName, const int *rxFlows, const int *txFlows,
                     int sampleRate, int bitDepth, int latency, const int *portStatus, bool mute, bool clockLocked,
                     const QStringList &clockStates, int pullUpDown, const int *mode, const QString &productType);
    // 0; -1 and nothing rewritten for a text longer than
    // StModelLabelInfo::kMaxTextLength (the label's limit), so that a
    // refused name never counts as a change.
    int SetDanteDeviceName(const QByteArray &mac, const QString &name) override;
    int SetDanteProductType(const QByteArray &mac, const QString &productType);

    // ======== Label records and vendor list ========

    // The user's label text of the device ("" when it has no label record).
    QString GetModelLabel(const QByteArray &mac) override;
    int GetModelLabelInfo(const QByteArray &mac, StModelLabelInfo &out);
    // Creates the label record with that model name, or fills an empty one. 0.
    int SetLabelSettingDefaultModelName(const QByteArray &mac, const QString &modelName);
    int ChangeModelMaker(const QByteArray &mac, const QString &maker);
    int ChangeModelName(const QByteArray &mac, const QString &modelName);
    // Whether the device takes part in the snapshot comparison.
    bool GetSnapShotEnable(const QByteArray &mac) override;
    // Carries the record's model name and colour model name into the label record. 0.
    int syncColorModelNameInfo(const QByteArray &mac, const StModelDataInfo &record);
    // The maker name that the vendor list gives for the MAC's OUI ("" when none).
    QString GetOuiMakerName(const QByteArray &mac);
    // Stores the colour model name of the device's record (from the detail read). 0.
    int SetModelDataColorModelName(const QByteArray &mac, const QString &colorModelName) override;

    // Start-up: the vendor list, then label_setting.nml.
    int InitReadSettingFile();
    // Re-reads label_setting.nml after the main window replaced it. 0.
    int ImportLabelSettingFile();
    // The whole import of a user's label file: checks it, and only when it
    // reads without any problem puts it in place of label_setting.nml and
    // takes its records, in one step against every other write. 0; the
    // reader's code (0x20000004..7) with nothing replaced; or
    // kLabelFileWriteFailed.
    int ImportLabelSettingFileFrom(const QString &path);
    // Copies default label names between the model and label records. 0.
    int InitLabelSettingData() override;
    // Adds or adjusts a label record for each node of the compared tree. 0.
    int UpdateModelLabelInfoList(const QList<StCompareMatchInfo> &matches) override;
    // The user's edits; each rewrites label_setting.nml when it changed
    // something. ChangeModelLabel: true when the text differed.
    bool ChangeModelLabel(const QByteArray &mac, const QString &label);
    int ChangeModelIcon(const QByteArray &mac, const QString &icon);
    // The new snapshot flag (inverted); true when the MAC has no record.
    bool ChangeModelSnaplShotEnable(const QByteArray &mac);
    int ChangeModelPowerConsumption(const QByteArray &mac, bool isSet, double value);
    int ChangeConfirmExist(const QByteArray &mac, bool enable);
    int ChangePoEPause(const QByteArray &mac, bool enable);
    int ChangeAccessBrowseUrl(const QByteArray &mac, const QString &url);
    // The file and the time of the device's last configuration import. 0.
    int ChangeConfigApplyInfo(const QByteArray &mac, const QString &applyTime, const QString &applyFile) override;

    // ---- The label settings file ----
    // label_setting.nml in the data folder; the rewrite keeps the file as
    // last read beside it under this name plus ".bak" when that read dropped
    // lines.
    static QString LabelSettingFilePath();
    // The file cannot be written.
    static constexpr int kLabelFileWriteFailed = 0x30000001;
    // Files larger than this are not label files; they are refused unread.
    static constexpr qint64 kMaxLabelFileSize = 32 * 1024 * 1024;
    // Empties the label list and reads the file into it: 0, 0x20000004
    // (cannot be opened), 0x20000005 (bad format lines), 0x20000006 (a bad
    // line or value; the good lines are kept) or 0x20000007 (a repeated
    // MAC; the first line wins). Rewrites the file after a read without error.
    int ReadLabelSettingFile();
    // Reads the file at path as the reader would, without touching the
    // store or the file: 0 or the reader's code. The import calls it before
    // it replaces label_setting.nml, so that a damaged file never replaces
    // a good one.
    static int CheckLabelSettingFile(const QString &path);
    // Writes the whole file atomically, serialised with every other write:
    // 0, or kLabelFileWriteFailed.
    int SaveLabelSettingFile();
    // The file's bytes for these records and VLAN list, as the writer
    // writes them.
    static QByteArray FormatLabelSettingFile(const QList<StModelLabelInfo> &records, const QList<vlanData> &vlans);
    // The reader's parse of a whole file's bytes: its code, the records of
    // its good [USER_SETTING] lines, its VLAN list (the default entry first)
    // and whether it had a [VLAN_LIST] section.
    static int ParseLabelSettingFile(const QByteArray &bytes, QList<StModelLabelInfo> &records,
                                     QList<vlanData> &vlans, bool &hasVlanList);
    // Raises the event of a reader code (37, 38, 39); the manager's
    // notification bits, 0 for other codes.
    int RegisterLabelSettingFileEvent(int result);

    // The parts of the reader, for its callers and its tests.
    // Line kinds: 0 "[FORMAT]", 1 "[USER_SETTING]", 2 "[VLAN_LIST]", 3 any
    // other "[...]" line, 4 a data line.
    static int CheckLabelSettingFileSection(const QString &line);
    static bool CheckLabelSettingFileType(const QString &line);
    static bool CheckLabelSettingFileVersion(const QString &line);
    // One [USER_SETTING] line into record (which starts with defaults):
    // 0 or 0x20000006; a bad value still lets the others be applied.
    static int SetLabelSettingFileUserData(const QString &line, StModelLabelInfo &record);
    // One [VLAN_LIST] line: 0 or 0x20000006.
    static int SetLabelSettingFileVlanData(const QString &line, vlanData &entry);
    // The position of the MAC's label record; the caller holds the label mutex.
    static bool SearchModelLabelInfo(const QByteArray &mac, const QList<StModelLabelInfo> &list, int &position);
    // What the writer and the reader accept as a web-access URL (empty, or
    // http or https with a host, at most kMaxBrowseUrlLength characters,
    // "<IP_ADDR>" standing for the device's address) and as an icon (a bare
    // file name).
    static constexpr int kMaxBrowseUrlLength = 200;
    static constexpr const char *kBrowseUrlIpAddrMarker = "<IP_ADDR>";
    static bool IsAcceptableBrowseUrl(const QString &url);
    static bool IsAcceptableIconName(const QString &icon);
    // The power value as the file holds it: one decimal at most.
    static QString FormatPowerConsumption(double value);

    // ---- The vendor list ----
    // Where oui.txt is looked for, in order: beside the executable, in the
    // data folder, then the system's IEEE list.
    static QStringList OuiFileCandidates();
    // Reads the first candidate that opens: 0, or 0x20000001 when none does.
    int ReadOuiFile();
    int ReadOuiFile(const QString &path);
    // 0, or 0x20000003 at the first bad entry line (the entries before it stay).
    int SetOuiFileData(QTextStream &stream);
    int SetOuiFileLineData(const QString &line);
    // True for the maker's own OUIs.
    static bool IsMakerOwnMac(const QByteArray &mac);
    static const QString &MakerName();

signals:
    void NotifyStatusFWUpdate(qint64 value, int result, int switchResult, int otherError);
    void NotifyStatusFWUpdateSetting(qint64 value, int result, int switchResult, int otherError);
    // The transfer progress of one switch (bytes sent, or -1 at an
    // unsuccessful end), from the transfer's thread.
    void NotifyStatusFWUpdateOf(QByteArray mac, qint64 value, int result, int switchResult, int otherError);

protected:
    QList<StModelLabelInfo> m_modelLabelInfoList;
    QList<StModelDataInfo> m_modelDataInfoList;
    // Guarded by the mutex of their list.
    CMacPositionIndex<StModelLabelInfo> m_modelLabelIndex;
    CMacPositionIndex<StModelDataInfo> m_modelDataIndex;

    // ---- Worker threads (owned; null once reaped) ----
    CModelInfoAllUpdateThread *m_modelInfoAllUpdateThread = nullptr;
    CModelCmnInfoUpdateThread *m_modelCmnInfoUpdateThread = nullptr;
    CModelDetailInfoUpdateThread *m_modelDetailInfoUpdateThread = nullptr;
    CModelConnectModelUpdateThread *m_modelConnectModelUpdateThread = nullptr;
    QList<CDanteMakerUpdateThread *> m_danteMakerUpdateThreadList;
    QList<CDanteDevNameUpdateThread *> m_danteDevNameUpdateThreadList;
    CModelThreadController *m_modelThreadController = nullptr;
    // Appended under m_mutexModelDataInfo; reaped under it as well.
    QList<CPoEPortSupplyAllStartThread *> m_poeSupplyAllStartThreadList;

    QMutex m_mutexModelLabelInfo;
    QMutex m_mutexModelDataInfo;
    QMutex m_mutexDanteMaker;
    QMutex m_mutexDanteDevName;
    std::atomic<uint8_t> m_portStatisticsOption{0};

    // Creates, starts and lists one PoE supply-all pass for a new or changed
    // switch; the caller (the search-reply update) holds m_mutexModelDataInfo.
    // Nothing once the close has begun. Virtual so that tests can count the
    // passes without a switch.
    virtual void StartPoESupplyAllLocked(const QByteArray &mac);

private:
    // A record holding only the device's MAC, Dante mark, model name and
    // stack state (empty for an unknown MAC): what its kind, model number
    // and stack status follow from.
    StModelDataInfo KindRecord(const QByteArray &mac);

    // ---- Device queries ----
    // What a bandwidth sample writes back unchanged into a port record.
    struct StPortSampleBase {
        int m_linkCode = 0;
        int m_poeClass = 0;
        int m_poeStatus = 1;
        double m_poePower = 0.0;
        int m_comboStatus = 0;
    };
    // The port record's link code and PoE/combo values; false without one.
    bool ReadPortForSample(const QByteArray &mac, int port, StPortSampleBase &out);
    int StorePortSample(const QByteArray &mac, int port, const StPortSampleBase &base, quint64 tx, quint64 rx);
    CDanteInfoSource *DanteSource();
    static void ApplyDanteRxFlows(StDanteInfo &info, const int *flows);
    static void ApplyDanteTxFlows(StDanteInfo &info, const int *flows);
    static void ApplyDanteMode(StDanteInfo &info, const int *mode);
    static void ApplyDantePortStatus(StDanteInfo &info, const int *stats);
    static void MarkDantePortStatusUnknown(StDanteInfo &info);
    CControllerDanteSource m_controllerDanteSource;
    std::atomic<CDanteInfoSource *> m_danteSource{nullptr};

    // ---- Records ----
    // The position of the MAC's record, appended (MAC only) when missing.
    // The caller holds m_mutexModelDataInfo.
    int FindOrAppendModelDataInfo(const QByteArray &mac);
    // The device selected in the tree ("" when none or no main window).
    static QByteArray SelectedMacAddress();
    // Tells the main window that the port records of mac changed, when mac
    // is the selected device. Called after the list mutex is released.
    static void NotifyConnectPortInfoUpdate(const QByteArray &selected, const QByteArray &mac);


    // Creates and starts the worker threads (constructor) and deletes what is
    // left of them (destructor).
    void CreateUpdateThreads();
    void DeleteRemainingThreads();

    // ---- Store threads: helpers ----
    // Deletes the listed threads that have ended; with stop, stop-requests
    // the others. True when none runs. The caller holds the list's mutex.
    template <class T>
    static bool ReapThreadList(QList<T *> &list, bool stop);

    // True while the interface change still waits for one of the
    // common-information, detail and connect-model threads.
    bool IsAnyRefreshThreadRunning();

    // ---- Label file and vendor list state ----
    // Serialises the whole-file writes of label_setting.nml (GUI thread,
    // store threads and the settings all rewrite it). Taken before the label
    // list mutex, never while holding it.
    QMutex m_mutexLabelFile;
    // Under m_mutexLabelFile: the bytes of a label file whose read dropped
    // lines, to be kept beside it before the next rewrite replaces it.
    bool m_isLabelBackupPending = false;
    QByteArray m_labelFileAsRead;
    // The pending copy is the file itself (it could not be read whole), not
    // the bytes above.
    bool m_isLabelBackupOfFile = false;
    // A copy has been made in this run: later bad reads never replace it.
    bool m_isLabelBackupMade = false;
    // The vendor list and its index (OUI as 24 bits -> first name).
    mutable QReadWriteLock m_ouiLock;
    StOuiList m_ouiList;
    QHash<quint32, QString> m_ouiIndex;

    // Set by StopRequestAllThread: no further PoE supply-all pass starts.
    std::atomic<bool> m_isThreadClosing{false};
    // Guards the five thread members: network threads wake the threads
    // while the close deletes them. Only the thread objects' own calls are
    // made under it.
    QMutex m_mutexThreadMembers;
    CThreadWake m_reaperWake;
};

#endif // MODEL_INFO_H
