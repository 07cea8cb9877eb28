#ifndef DEVICE_INFO_STORE_H
#define DEVICE_INFO_STORE_H

// The device information store as the layers below it see it: the record and
// detail reads, the firmware-update marking and progress, and the model
// number. The store (CModelInfo) implements it; the protocol layer reaches it
// through CMainWindowServices::GetDeviceInfoStore(), so that the protocol
// layer does not depend on the store while the store's threads call the
// controller. Every operation may be called from any thread.

#include "tzn_device_records.h"
#include "tzn_network_records.h"
#include "tzn_result.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <cstdint>

// One agent's search reply (the protocol layer's record).
struct StNetworkSearchInfo;

class CDeviceInfoStore
{
public:
    virtual ~CDeviceInfoStore() = default;

    // Copies the device's record into out; out stays as passed when the MAC
    // has no record. Returns 0.
    virtual int GetModelDataInfo(const QByteArray &mac, StModelDataInfo &out) = 0;
    // The device-model table index of the device (66 a Dante device, 67 an
    // unknown model name).
    virtual int GetModelNo(const QByteArray &mac) = 0;
    // Copies the device's stack sub-record; out stays as passed when the MAC
    // has no record. 0.
    virtual int GetModelStackInfo(const QByteArray &mac, StStackInfo &out)
    {
        StModelDataInfo record;
        record.SetStackInfo(out);
        GetModelDataInfo(mac, record);
        out = record.GetStackInfo();
        return 0;
    }
    // Copies the device's detail sub-record; out stays as passed when the
    // MAC has no record. 0.
    virtual int GetModelDetailInfo(const QByteArray &mac, StModelDetailInfo &out) = 0;
    // Replaces the detail sub-record of the device (the record is made when
    // missing). 0.
    virtual int SetModelDetailInfo(const QByteArray &mac, const StModelDetailInfo &detail) = 0;
    // Replaces only the unit status tables whose bit is set in tableMask
    // (bit 0 table 1, bit 1 table 2, bit 2 table 3) in one step under the
    // store's lock, so that a bulk read that took several exchanges does not
    // undo what other threads changed in the detail record meanwhile. 0, or
    // -1 when the MAC has no record.
    virtual int SetModelDetailUnitStatusTables(const QByteArray &mac, int tableMask,
                                               const StUnitStatusTable &table1,
                                               const StUnitStatusTable &table2,
                                               const StUnitStatusTable &table3) = 0;
    // The firmware-update-in-progress byte of the device (0 when unknown).
    // While it is 1 the request engine refuses every request to the device.
    virtual uint8_t GetModelFwUpdateExec(const QByteArray &mac) = 0;
    // Sets that byte; 0, or -1 when the MAC has no record.
    virtual int SetModelFwUpdateExec(const QByteArray &mac, uint8_t flag) = 0;
    // Firmware transfer progress (bytes sent, or -1 on failure). flag 0 also
    // addresses the switch settings window, 1 only the agent dialog.
    virtual void EmitNotifyStatusFWUpdate(qint64 value, const StTznRetWithSwitchResult &result, int flag) = 0;
    // The same notice for the switch mac, so that a dialog can follow the
    // transfer of its own switch. A store that has a QObject signal
    // NotifyStatusFWUpdateOf(QByteArray, qint64, int, int, int) emits it
    // here; the default passes the notice on without the MAC.
    virtual void EmitNotifyStatusFWUpdateOf(const QByteArray & /*mac*/, qint64 value,
                                            const StTznRetWithSwitchResult &result, int flag)
    {
        EmitNotifyStatusFWUpdate(value, result, flag);
    }

    // ---- What the network model tells the store. The defaults do nothing,
    // so that a store without these records still serves the layers below.
    // None of them may call back into the network manager: the manager calls
    // them with its list locks held.
    // Creates or refreshes the agent's record from its search reply. 0.
    virtual int SetModelDataInfoListFromSearch(const StNetworkSearchInfo &) { return 0; }
    // Records the device seen behind a port of a switch. 0.
    virtual int SetModelDataInfoListNeighbour(const QByteArray & /*parentMac*/, int /*port*/,
                                              const QByteArray & /*mac*/) { return 0; }
    // Drops the record of what was seen behind a port of a switch. 0.
    virtual int DelModelPortInfo(const QByteArray & /*parentMac*/, int /*port*/, bool /*flag*/) { return 0; }
    // Forgets the Dante information of a device. 0.
    virtual int ClearDanteInfo(const QByteArray & /*mac*/) { return 0; }
    // One octet-counter sample of every linked port of the switch, giving up
    // when *stop or *request reads 1. 0, or -1.
    virtual int GetSwDetailInfo_BandwidthUsage(const std::atomic<uint8_t> * /*stop*/,
                                               const std::atomic<uint8_t> * /*request*/, const QByteArray & /*mac*/)
    {
        return -1;
    }
    // Reads and stores a Dante device's mute, clock lock and clock states;
    // notify asks the main window to redraw them. 0, or -1.
    virtual int GetClockStatus(const QByteArray & /*mac*/, bool /*notify*/) { return -1; }
    // Refreshes the information of the device selected in the tree. 0.
    virtual int UpdateSelectedModelInfoRequest() { return 0; }
    // The port count of the device's model; 0 when unknown.
    virtual int GetModelDataInfoPortCnt(const QByteArray & /*mac*/) { return 0; }
    // Refreshes the label records of the compared devices. 0.
    virtual int UpdateModelLabelInfoList(const QList<StCompareMatchInfo> & /*matches*/) { return 0; }
    // The operations below are those the network model needs. They have
    // harmless answers here so that a store without them still serves the
    // lower layers; the store overrides them.

    // Kind of the device: 0 switch, 1 Dante device, 2 wireless access point,
    // 3 another known model, 4 unknown (also for a MAC that is not 6 bytes).
    virtual int GetModelType(const QByteArray &) { return 4; }
    // Alive-check flag and state of the device's survival entry for the port
    // (the entry, and the record, are made when missing). 0.
    virtual int SetModelPortInfoConfirmationSurveivalState(const QByteArray &, int, bool, int)
    {
        return 0;
    }
    // The alive-check state of the port's entry, written only while the
    // entry is still watched: a check that ends, or moves to another port,
    // while a ping of the old port runs must not be watched again by that
    // ping's report. True when written.
    virtual bool SetModelPortInfoConfirmationStateIfWatched(const QByteArray &, int, int) { return false; }
    // PoE auto-pause state and value of the same entry. 0.
    virtual int SetModelPortInfoPoEAutoPauseState(const QByteArray &, int, int, int) { return 0; }

    // What the network worker threads store (called with no manager lock
    // held). The device's IP address text. 0.
    virtual int SetModelDataIpAddr(const QByteArray & /*mac*/, const QString & /*address*/) { return 0; }
    // Replaces the device's per-port VLAN lists (the record is made when
    // missing); notify 1 tells the main window when the device is the one
    // selected. 0.
    virtual int UpdateModelVlanInfo(const QByteArray & /*mac*/, const QList<StPortVlanInfo> & /*list*/,
                                    int /*notify*/)
    {
        return 0;
    }
    // One port's state as a port-information refresh read it: link speed
    // code, PoE class (0 none, 1..9 classes 0..8), PoE status code, supplied
    // power in watts and combo-port state. 0.
    virtual int SetModelPortInfo(const QByteArray & /*mac*/, int /*port*/, int /*speed*/, int /*poeClass*/,
                                 int /*poeStatus*/, double /*poePower*/, int /*comboState*/)
    {
        return 0;
    }
    // The SFP receive power value of a port. 0.
    virtual int SetModelPortInfoSfpRecvPortStatus(const QByteArray & /*mac*/, int /*port*/, int /*value*/)
    {
        return 0;
    }

    // What the event intake tells the store and asks it (called with no
    // manager lock held, except the master-duplicate lock around the map).
    // The QoS transmit status of a port (0 normal, 1 high, 2 at its limit). 0.
    virtual int SetModelPortInfoSfpSendPortStatus(const QByteArray & /*mac*/, int /*port*/, int /*value*/)
    {
        return 0;
    }
    // Link (codes 21, 22) and loop (code 2) changes from event frames. 0.
    virtual int UpdateModelDataInfoPortStatus(int /*eventCode*/, const QByteArray & /*mac*/, int /*port*/,
                                              int /*speed*/)
    {
        return 0;
    }
    virtual int UpdateModelDataInfoLoopStatus(int /*eventCode*/, const QByteArray & /*mac*/, int /*port*/,
                                              uint8_t /*loop*/)
    {
        return 0;
    }
    // Reads and stores the switch's setting, management status and stack
    // information; 0, or -1 when a read failed.
    virtual int SetModelDataInfoList_Stack(const QByteArray & /*mac*/) { return 0; }
    // Short display text for event and history texts.
    virtual QString GetModelDataDispName(const QByteArray & /*mac*/) { return QString(); }
    // What the event texts read besides: the user's label ("" when none),
    // the display text of lists and titles, and whether the device takes
    // part in the snapshot comparison (true for a device without a label).
    virtual QString GetModelLabel(const QByteArray & /*mac*/) { return QString(); }
    virtual QString GetModelDispName(const QByteArray & /*mac*/) { return QString(); }
    // Records the device's last CONFIG import (time text and file path). 0.
    virtual int ChangeConfigApplyInfo(const QByteArray & /*mac*/, const QString & /*applyTime*/,
                                      const QString & /*applyFile*/)
    {
        return 0;
    }
    virtual bool GetSnapShotEnable(const QByteArray & /*mac*/) { return true; }
    // The other management masters a switch reported (MAC -> port): 0, or -1
    // when the MAC has no record (out then stays as passed).
    virtual int GetKaldoDuplicateDataMap(const QByteArray & /*mac*/, QMap<QByteArray, qint64> & /*out*/)
    {
        return -1;
    }
    virtual int SetKaldoDuplicateDataMap(const QByteArray & /*mac*/, const QMap<QByteArray, qint64> & /*map*/)
    {
        return -1;
    }
    virtual int ClearKaldoDuplicateDataMap(const QByteArray & /*mac*/) { return 0; }
    // Asks the detail refresh thread for a new reading of the selected device. 0.
    virtual int NotifyModelDetailInfoUpdateRequest() { return 0; }
    // What the snapshot file and the terminal learning ask of the store
    // (called with no manager list lock held, except where noted).
    // Appends a copy of every record that has a model name. 0.
    virtual int GetModelDataInfoList(QList<StModelDataInfo> & /*out*/) { return 0; }
    // The stored names of a device (the record is made when missing). 0, or
    // -1 for a text the store refuses.
    virtual int SetModelDataModelName(const QByteArray & /*mac*/, const QString & /*name*/) { return 0; }
    virtual int SetModelDataSystemName(const QByteArray & /*mac*/, const QString & /*name*/) { return 0; }
    virtual int SetModelDataColorModelName(const QByteArray & /*mac*/, const QString & /*name*/) { return 0; }
    virtual int SetDanteDeviceName(const QByteArray & /*mac*/, const QString & /*name*/) { return 0; }
    // Re-applies the label settings to the device records. 0.
    virtual int InitLabelSettingData() { return 0; }
    // Recomputes the device's model table entry after its serial number changed. 0.
    virtual int UpdateModelDataInfoModelNo(const QByteArray & /*mac*/) { return 0; }
    // 0 when the Dante layer knows the MAC, else -1.
    virtual int IsDanteTarget(const QByteArray & /*mac*/) { return -1; }
    virtual int StartDanteDevNameUpdateThread(const QByteArray & /*mac*/) { return 0; }
    // Forgets that the MAC is a Dante device (its interface is not up). 0.
    virtual int ClearModelTypeDante(const QByteArray & /*mac*/) { return 0; }
    // The device's port records; out stays as passed for an unknown MAC. 0.
    virtual int GetModelPortInfo(const QByteArray & /*mac*/, QList<StModelPortInfo> & /*out*/) { return 0; }
    // One port's values; mode 4 stores only the link code. 0.
    virtual int SetModelPortInfo(const QByteArray & /*mac*/, int /*port*/, int /*speed*/, quint32 /*txLow*/,
                                 quint32 /*txHigh*/, quint32 /*rxLow*/, quint32 /*rxHigh*/, int /*poeClass*/,
                                 int /*poeStatus*/, double /*poePower*/, int /*comboState*/, int /*mode*/)
    {
        return 0;
    }
    // The device's Dante information; out stays as passed for an unknown MAC. 0.
    virtual int GetDanteInfo(const QByteArray & /*mac*/, StDanteInfo & /*out*/) { return 0; }
    // Replaces the device's Dante information whole; -1 for an unknown MAC.
    virtual int SetDanteInfo(const QByteArray & /*mac*/, const StDanteInfo & /*info*/) { return -1; }
};

#endif // DEVICE_INFO_STORE_H
