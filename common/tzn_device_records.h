#ifndef TZN_DEVICE_RECORDS_H
#define TZN_DEVICE_RECORDS_H

// The device information store's records: one StModelDataInfo per device,
// keyed by MAC address, with its sub-records, and the label-settings record
// StModelLabelInfo. The store and the network manager hand them out by value,
// so every record is a plain value; copies share Qt's implicitly shared data
// and never a record. The owner of a list of records guards it.

#include "tzn_port_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

// ---- Bulk status records (filled by the extended status conversions) ------

// One unit of a unit status table: the unit id, the item counts of the two
// lists as the switch gave them, and the two lists of 32-bit values.
struct StUnitStatusEntry {
    qint32 m_unitId = 0;
    qint32 m_countA = 0;
    qint32 m_countB = 0;
    QList<qint32> m_listA;
    QList<qint32> m_listB;

    bool operator==(const StUnitStatusEntry &o) const
    {
        return m_unitId == o.m_unitId && m_countA == o.m_countA && m_countB == o.m_countB &&
               m_listA == o.m_listA && m_listB == o.m_listB;
    }
    bool operator!=(const StUnitStatusEntry &o) const { return !(*this == o); }
};

// One "status-port-all" answer: five header values, a list of values and one
// entry per unit.
struct StUnitStatusTable {
    qint32 m_value1 = 0;
    qint32 m_value2 = 0;
    qint32 m_value3 = 0; // number of unit entries plus one
    qint32 m_value4 = 0;
    qint32 m_value5 = 0; // number of values in m_list plus one
    QList<qint32> m_list;
    QList<StUnitStatusEntry> m_unitList;
};

// One module of a stack unit (power supply and the like).
struct StPeripheralModuleInfo {
    qint32 m_number = 0;
    QString m_name;
    QString m_text2;
    std::array<qint32, 7> m_values{};
    QString m_statusText;

    bool operator==(const StPeripheralModuleInfo &o) const
    {
        return m_number == o.m_number && m_name == o.m_name && m_text2 == o.m_text2 &&
               m_values == o.m_values && m_statusText == o.m_statusText;
    }
    bool operator!=(const StPeripheralModuleInfo &o) const { return !(*this == o); }
};

// Environment of one stack unit. The defaults are those of a unit that is not
// in the peripheral list.
struct StPeripheralInfo {
    int m_unitId = -1;
    int m_state = -1;                            // 1: a fan has failed
    QList<QPair<int, quint16>> m_slotValueList;  // {fan/slot number from 1, value}
    int m_level = 255;                           // temperature; 255 = not reported
    int m_code = -1;
    QList<StPeripheralModuleInfo> m_moduleList;

    bool operator==(const StPeripheralInfo &o) const
    {
        return m_unitId == o.m_unitId && m_state == o.m_state &&
               m_slotValueList == o.m_slotValueList && m_level == o.m_level &&
               m_code == o.m_code && m_moduleList == o.m_moduleList;
    }
    bool operator!=(const StPeripheralInfo &o) const { return !(*this == o); }
};

// Thirteen values copied unchanged from the switch's setting information.
// Index 0 holds the answer's first value. Known uses: value 3 (index 2) equal
// to 2 with bit 0 of value 4 set means slot modules; value 5 (index 4) equal to
// 1 means the switch answers the bulk peripheral-status request.
struct StModelFuncInfo {
    static constexpr int kValueCount = 13;
    std::array<qint32, kValueCount> m_values{};

    // 0 for an index outside 0-12.
    qint32 GetValue(int index) const;
    // -1 for an index outside 0-12, else 0.
    int SetValue(int index, qint32 value);
};

// One member of a stack as the stack-information answer gives it.
struct StStackUnitInfo {
    qint32 m_unitNo = 0; // unit number 1 to 4
    qint32 m_value2 = 0;
    qint32 m_value3 = 0;
    QByteArray m_text1;   // at most 64 bytes
    QByteArray m_macAddr; // 6 bytes
    QByteArray m_text2;   // at most 64 bytes
    qint32 m_value7 = 0;
    qint32 m_value8 = 0;
    qint32 m_value9 = 0;
};

// Stack members of a switch: three header values (the third is the number of
// member entries) and the entries.
struct StStackInfo {
    qint32 m_value1 = 0;
    qint32 m_value2 = 0;
    qint32 m_value3 = 0;
    QList<StStackUnitInfo> m_unitList;

    qint32 GetValue1() const { return m_value1; }
    qint32 GetValue2() const { return m_value2; }
    qint32 GetValue3() const { return m_value3; }
    QList<StStackUnitInfo> GetUnitList() const { return m_unitList; }
};

// ---- Common and status information of a switch -----------------------------

struct StModelDetailInfo {
    QString m_ipAddr;
    QString m_serialNo;
    QString m_firmwareRevision; // "Rev." and three dotted numbers
    int m_energySaving = -1;    // -1: not known
    QList<StPeripheralInfo> m_peripheralList; // one entry per stack unit
    int m_linkAggregationType = -1;           // -1: not known
    int m_selectFlag = 0;   // the stack member (0 to 3) chosen with the stack buttons
    StUnitStatusTable m_unitStatusTable1;
    StUnitStatusTable m_unitStatusTable2;
    StUnitStatusTable m_unitStatusTable3;

    QString GetIpAddr() const { return m_ipAddr; }
    QString GetSerialNo() const { return m_serialNo; }
    QString GetFirmwareRevision() const { return m_firmwareRevision; }
    int GetEnergySaving() const { return m_energySaving; }
    QList<StPeripheralInfo> GetPeripheralList() const { return m_peripheralList; }
    int GetLinkAggregationType() const { return m_linkAggregationType; }
    int GetSelectFlag() const { return m_selectFlag; }
    // The stack member (0 to 3) chosen with the stack buttons; it is the
    // selection value that picks the unit of the unit status tables.
    int GetSelectStackID() const { return m_selectFlag; }
    int SetSelectStackID(int value) { m_selectFlag = value; return 0; }
    StUnitStatusTable GetUnitStatusTable1() const { return m_unitStatusTable1; }
    StUnitStatusTable GetUnitStatusTable2() const { return m_unitStatusTable2; }
    StUnitStatusTable GetUnitStatusTable3() const { return m_unitStatusTable3; }

    int SetIpAddr(const QString &value) { m_ipAddr = value; return 0; }
    // A switch without a serial number reports "@"; it is stored as "".
    int SetSerialNo(const QString &value);
    int SetFirmwareRevision(const QString &value) { m_firmwareRevision = value; return 0; }
    int SetEnergySaving(int value) { m_energySaving = value; return 0; }
    // Replaces the list; an empty list leaves the record without entries and
    // returns -1.
    int SetPeripheralList(const QList<StPeripheralInfo> &list);
    int SetLinkAggregationType(int value) { m_linkAggregationType = value; return 0; }
    int SetSelectFlag(int value) { m_selectFlag = value; return 0; }
    int SetUnitStatusTable1(const StUnitStatusTable &value) { m_unitStatusTable1 = value; return 0; }
    int SetUnitStatusTable2(const StUnitStatusTable &value) { m_unitStatusTable2 = value; return 0; }
    int SetUnitStatusTable3(const StUnitStatusTable &value) { m_unitStatusTable3 = value; return 0; }

    // A copy of the first entry of the unit, or a default entry
    // {-1, -1, empty, 255, -1, empty} when the unit is not listed.
    StPeripheralInfo FindPeripheralInfo(int unitId) const;
    QList<QPair<int, quint16>> GetPeripheralSlotValueList(int unitId) const;
    int GetPeripheralState(int unitId) const;
    QList<StPeripheralModuleInfo> GetPeripheralModuleList(int unitId) const;
    // {m_level, m_code} of the unit.
    QPair<int, int> GetPeripheralLevel(int unitId) const;
    // The environment of one unit (1 the switch itself, 2 to 5 stack members
    // 0 to 3), from its first record of the peripheral list; without one the
    // defaults -1, empty, 255 and empty.
    int GetUnitFanStatus(int unitId) const { return FindPeripheralInfo(unitId).m_state; }
    // {fan number from 1, revolutions per minute}
    QList<QPair<int, int>> GetUnitFanList(int unitId) const;
    int GetUnitTemperature(int unitId) const { return FindPeripheralInfo(unitId).m_level; }
    struct StPowerSupply {
        int slot = 0;
        int fanRpm = 0;
        QString status;
    };
    // One entry per power supply module, in the switch's order; the fan
    // speed is the module's first value.
    QList<StPowerSupply> GetUnitPowerSupplyList(int unitId) const;
    // -1 when list differs from the stored one (length or any field, in
    // order), 0 when equal.
    int IsPeripheralListChanged(const QList<StPeripheralInfo> &list) const;
};

// ---- Dante information ------------------------------------------------------

struct StDanteInfo {
    QString m_deviceName;
    qint32 m_rxFlowValue = 0;
    qint32 m_rxFlowMax = 0;
    qint32 m_rxFlowUsed1 = 0;
    qint32 m_rxFlowUsed2 = 0;
    qint32 m_txFlowValue = 0;
    qint32 m_txFlowMax = 0;
    qint32 m_txFlowUsed1 = 0;
    qint32 m_txFlowUsed2 = 0;
    qint32 m_sampleRate = 0; // Hz
    qint32 m_bitDepth = 0;
    qint32 m_latency = 0;    // microseconds; 0: not known
    qint32 m_primarySpeed = -1; // Mbps; -1: not known
    qint32 m_primaryLink = 0;
    qint32 m_secondarySpeed = -1;
    qint32 m_secondaryLink = 0;
    qint32 m_rxUtilization = 0; // bytes per second of the active interface
    qint32 m_rxErrors = 0;
    qint32 m_txUtilization = 0;
    qint32 m_txErrors = 0;
    qint32 m_nodeMode = -1; // 0 single/daisy chain, 1 redundant, -1 not known
    bool m_mute = false;
    bool m_clockLocked = true;
    QStringList m_clockStatusList = DefaultClockStatusList(); // always six entries
    qint32 m_pullUpDown = -1; // 0 none, 1 +4.1667%, 2 +0.1%, 3 -0.1%, 4 -4.0%, -1 not known
    QString m_productType;
    qint32 m_activeInterface = 0;

    static QStringList DefaultClockStatusList();

    // Every field back to its default except the device name, the product
    // type and the active interface.
    void Reset();

    QString GetDeviceName() const { return m_deviceName; }
    qint32 GetRxFlowValue() const { return m_rxFlowValue; }
    qint32 GetRxFlowMax() const { return m_rxFlowMax; }
    qint32 GetRxFlowUsed1() const { return m_rxFlowUsed1; }
    qint32 GetRxFlowUsed2() const { return m_rxFlowUsed2; }
    qint32 GetTxFlowValue() const { return m_txFlowValue; }
    qint32 GetTxFlowMax() const { return m_txFlowMax; }
    qint32 GetTxFlowUsed1() const { return m_txFlowUsed1; }
    qint32 GetTxFlowUsed2() const { return m_txFlowUsed2; }
    qint32 GetSampleRate() const { return m_sampleRate; }
    qint32 GetBitDepth() const { return m_bitDepth; }
    qint32 GetLatency() const { return m_latency; }
    qint32 GetPrimarySpeed() const { return m_primarySpeed; }
    qint32 GetPrimaryLink() const { return m_primaryLink; }
    qint32 GetSecondarySpeed() const { return m_secondarySpeed; }
    qint32 GetSecondaryLink() const { return m_secondaryLink; }
    qint32 GetRxUtilization() const { return m_rxUtilization; }
    qint32 GetRxErrors() const { return m_rxErrors; }
    qint32 GetTxUtilization() const { return m_txUtilization; }
    qint32 GetTxErrors() const { return m_txErrors; }
    qint32 GetNodeMode() const { return m_nodeMode; }
    bool GetMute() const { return m_mute; }
    bool GetClockLocked() const { return m_clockLocked; }
    QStringList GetClockStatusList() const { return m_clockStatusList; }
    qint32 GetPullUpDown() const { return m_pullUpDown; }
    QString GetProductType() const { return m_productType; }
    qint32 GetActiveInterface() const { return m_activeInterface; }

    int SetDeviceName(const QString &v) { m_deviceName = v; return 0; }
    int SetRxFlowValue(qint32 v) { m_rxFlowValue = v; return 0; }
    int SetRxFlowMax(qint32 v) { m_rxFlowMax = v; return 0; }
    int SetRxFlowUsed1(qint32 v) { m_rxFlowUsed1 = v; return 0; }
    int SetRxFlowUsed2(qint32 v) { m_rxFlowUsed2 = v; return 0; }
    int SetTxFlowValue(qint32 v) { m_txFlowValue = v; return 0; }
    int SetTxFlowMax(qint32 v) { m_txFlowMax = v; return 0; }
    int SetTxFlowUsed1(qint32 v) { m_txFlowUsed1 = v; return 0; }
    int SetTxFlowUsed2(qint32 v) { m_txFlowUsed2 = v; return 0; }
    int SetSampleRate(qint32 v) { m_sampleRate = v; return 0; }
    int SetBitDepth(qint32 v) { m_bitDepth = v; return 0; }
    int SetLatency(qint32 v) { m_latency = v; return 0; }
    int SetPrimarySpeed(qint32 v) { m_primarySpeed = v; return 0; }
    int SetPrimaryLink(qint32 v) { m_primaryLink = v; return 0; }
    int SetSecondarySpeed(qint32 v) { m_secondarySpeed = v; return 0; }
    int SetSecondaryLink(qint32 v) { m_secondaryLink = v; return 0; }
    int SetRxUtilization(qint32 v) { m_rxUtilization = v; return 0; }
    int SetRxErrors(qint32 v) { m_rxErrors = v; return 0; }
    int SetTxUtilization(qint32 v) { m_txUtilization = v; return 0; }
    int SetTxErrors(qint32 v) { m_txErrors = v; return 0; }
    int SetNodeMode(qint32 v) { m_nodeMode = v; return 0; }
    int SetMute(bool v) { m_mute = v; return 0; }
    int SetClockLocked(bool v) { m_clockLocked = v; return 0; }
    int SetClockStatusList(const QStringList &v) { m_clockStatusList = v; return 0; }
    int SetPullUpDown(qint32 v) { m_pullUpDown = v; return 0; }
    int SetProductType(const QString &v) { m_productType = v; return 0; }
    int SetActiveInterface(qint32 v) { m_activeInterface = v; return 0; }
};

// ---- Access point radio states ---------------------------------------------

struct StWirelessApInfo {
    quint8 m_radio1Enable = 0;
    quint8 m_radio2Enable = 0;
    quint8 m_radio18Enable = 0; // the radio with radio index 18
    quint8 m_radio3Enable = 0;  // the radio with radio index 3
    quint8 m_radioFlag = 0;     // second result of the radio-3 read

    quint8 GetRadio1Enable() const { return m_radio1Enable; }
    quint8 GetRadio2Enable() const { return m_radio2Enable; }
    quint8 GetRadio18Enable() const { return m_radio18Enable; }
    quint8 GetRadio3Enable() const { return m_radio3Enable; }
    quint8 GetRadioFlag() const { return m_radioFlag; }
    int SetRadio1Enable(quint8 v) { m_radio1Enable = v; return 0; }
    int SetRadio2Enable(quint8 v) { m_radio2Enable = v; return 0; }
    int SetRadio18Enable(quint8 v) { m_radio18Enable = v; return 0; }
    int SetRadio3Enable(quint8 v) { m_radio3Enable = v; return 0; }
    int SetRadioFlag(quint8 v) { m_radioFlag = v; return 0; }
};

// ---- The store's record of one device ---------------------------------------

struct StModelDataInfo {
    QByteArray m_macAddr; // 6 bytes, the key
    QDateTime m_updateTime;
    QString m_modelName;
    QString m_colorModelName;
    QString m_systemName;
    QStringList m_moduleNameList;
    int m_stackStatus = 0; // nonzero for a stack
    int m_portCount = 0;
    StModelDetailInfo m_detailInfo;
    QList<StPortVlanInfo> m_vlanInfoList;
    QList<StModelPortInfo> m_portInfoList;
    QList<StPortSurvivalInfo> m_portSurvivalInfoList;
    StDanteInfo m_danteInfo;
    StWirelessApInfo m_wirelessApInfo;
    bool m_fwUpdateExec = false;
    bool m_danteFlag = false;
    QString m_defaultLabelName;
    StModelFuncInfo m_funcInfo;
    StStackInfo m_stackInfo;
    // Other management-protocol masters this switch reported: MAC -> port.
    QMap<QByteArray, qint64> m_kaldoDuplicateMap;

    QByteArray GetMacAddr() const { return m_macAddr; }
    QString GetModelName() const { return m_modelName; }
    QString GetColorModelName() const { return m_colorModelName; }
    QString GetSystemName() const { return m_systemName; }
    QStringList GetModuleNameList() const { return m_moduleNameList; }
    int GetStackStatus() const { return m_stackStatus; }
    int GetPortCount() const { return m_portCount; }
    StModelDetailInfo GetDetailInfo() const { return m_detailInfo; }
    StDanteInfo GetDanteInfo() const { return m_danteInfo; }
    bool GetDanteFlag() const { return m_danteFlag; }
    StModelFuncInfo GetFuncInfo() const { return m_funcInfo; }
    StStackInfo GetStackInfo() const { return m_stackInfo; }
    QList<StModelPortInfo> GetPortInfoList() const { return m_portInfoList; }
    QList<StPortSurvivalInfo> GetPortSurvivalInfoList() const { return m_portSurvivalInfoList; }
    QList<StPortVlanInfo> GetVlanInfoList() const { return m_vlanInfoList; }
    QDateTime GetUpdateTime() const { return m_updateTime; }
    StWirelessApInfo GetWirelessApInfo() const { return m_wirelessApInfo; }
    bool GetFwUpdateExec() const { return m_fwUpdateExec; }
    QString GetDefaultLabelName() const { return m_defaultLabelName; }
    QMap<QByteArray, qint64> GetKaldoDuplicateMap() const { return m_kaldoDuplicateMap; }

    int SetMacAddr(const QByteArray &v) { m_macAddr = v; return 0; }
    int SetModelName(const QString &v) { m_modelName = v; return 0; }
    int SetColorModelName(const QString &v) { m_colorModelName = v; return 0; }
    int SetSystemName(const QString &v) { m_systemName = v; return 0; }
    int SetModuleNameList(const QStringList &v) { m_moduleNameList = v; return 0; }
    int SetStackStatus(int v) { m_stackStatus = v; return 0; }
    int SetPortCount(int v) { m_portCount = v; return 0; }
    int SetDetailInfo(const StModelDetailInfo &v) { m_detailInfo = v; return 0; }
    int SetDanteInfo(const StDanteInfo &v) { m_danteInfo = v; return 0; }
    int SetDanteFlag(bool v) { m_danteFlag = v; return 0; }
    int SetFuncInfo(const StModelFuncInfo &v) { m_funcInfo = v; return 0; }
    int SetStackInfo(const StStackInfo &v) { m_stackInfo = v; return 0; }
    int SetPortInfoList(const QList<StModelPortInfo> &v) { m_portInfoList = v; return 0; }
    int SetVlanInfoList(const QList<StPortVlanInfo> &v) { m_vlanInfoList = v; return 0; }
    int SetUpdateTime(const QDateTime &v) { m_updateTime = v; return 0; }
    int SetWirelessApInfo(const StWirelessApInfo &v) { m_wirelessApInfo = v; return 0; }
    int SetFwUpdateExec(bool v) { m_fwUpdateExec = v; return 0; }
    int SetDefaultLabelName(const QString &v) { m_defaultLabelName = v; return 0; }
    int SetKaldoDuplicateMap(const QMap<QByteArray, qint64> &v) { m_kaldoDuplicateMap = v; return 0; }

    // Append without looking for an element of the same port.
    int AddPortInfo(const StModelPortInfo &info) { m_portInfoList.append(info); return 0; }
    int AddPortSurvivalInfo(const StPortSurvivalInfo &info)
    {
        m_portSurvivalInfoList.append(info);
        return 0;
    }

    // The first element of the port: true and its position in this record's
    // own list, so that the owner can edit it in place (under its lock).
    bool FindPortInfo(int port, int &position) const;
    bool FindPortSurvivalInfo(int port, int &position) const;
    bool FindPortVlanInfo(int port, int &position) const;

    // Colour model name from the model-table row index and the serial number;
    // "" when the model has no colour variants. Returns 0.
    int UpdateColorModelName(int modelIndex);
    // Resets the Dante sub-record (the device name stays). Returns 0.
    int ClearDanteInfo();
    void ClearKaldoDuplicateMap() { m_kaldoDuplicateMap.clear(); }
};

// ---- Label settings of one device -------------------------------------------

struct StModelLabelInfo {
    // Longest label, maker and model name, in UTF-16 code units.
    static constexpr int kMaxTextLength = 128;

    QByteArray m_macAddr;
    QString m_label;
    QString m_icon;
    QString m_maker;
    QString m_modelName;
    bool m_snapShotEnable = true;
    double m_powerConsumption = 0.0; // W
    bool m_powerConsumptionSet = false;
    bool m_confirmExist = false; // alive check enabled
    bool m_poePause = false;     // PoE auto pause enabled
    QString m_accessBrowseUrl;   // null: the default URL
    QString m_colorModelName;
    QString m_configApplyTime = QStringLiteral("-"); // "yyyy/MM/dd hh:mm:ss"
    QString m_configApplyFile = QStringLiteral("-");

    StModelLabelInfo() = default;
    // Texts over 128 characters are left empty; an empty URL stays null; the
    // colour model name and the CONFIG texts start empty.
    StModelLabelInfo(const QByteArray &macAddr, const QString &label, const QString &icon,
                     const QString &maker, const QString &modelName, bool snapShotEnable,
                     double powerConsumption, bool powerConsumptionSet, bool confirmExist,
                     bool poePause, const QString &accessBrowseUrl);

    QByteArray GetMacAddr() const { return m_macAddr; }
    QString GetModelLabel() const { return m_label; }
    QString GetModelIcon() const { return m_icon; }
    QString GetModelMaker() const { return m_maker; }
    QString GetModelName() const { return m_modelName; }
    bool GetSnapShotEnable() const { return m_snapShotEnable; }
    double GetPowerConsumption() const { return m_powerConsumption; }
    bool GetPowerConsumptionSet() const { return m_powerConsumptionSet; }
    bool GetConfirmExist() const { return m_confirmExist; }
    bool GetPoePause() const { return m_poePause; }
    QString GetAccessBrowseUrl() const { return m_accessBrowseUrl; }
    QString GetColorModelName() const { return m_colorModelName; }
    QString GetConfigApplyTime() const { return m_configApplyTime; }
    QString GetConfigApplyFile() const { return m_configApplyFile; }

    // -1 and no change for a text over 128 characters, else 0.
    int SetModelLabel(const QString &v);
    int SetModelMaker(const QString &v);
    int SetModelName(const QString &v);
    // An empty text clears the URL (null). Returns 0.
    int SetAccessBrowseUrl(const QString &v);

    int SetMacAddr(const QByteArray &v) { m_macAddr = v; return 0; }
    int SetModelIcon(const QString &v) { m_icon = v; return 0; }
    int SetSnapShotEnable(bool v) { m_snapShotEnable = v; return 0; }
    int SetPowerConsumption(double v) { m_powerConsumption = v; return 0; }
    int SetPowerConsumptionSet(bool v) { m_powerConsumptionSet = v; return 0; }
    int SetConfirmExist(bool v) { m_confirmExist = v; return 0; }
    int SetPoePause(bool v) { m_poePause = v; return 0; }
    int SetColorModelName(const QString &v) { m_colorModelName = v; return 0; }
    int SetConfigApplyTime(const QString &v) { m_configApplyTime = v; return 0; }
    int SetConfigApplyFile(const QString &v) { m_configApplyFile = v; return 0; }
};

#endif // TZN_DEVICE_RECORDS_H
