#ifndef SETTING_DISPLAY_ACCESS_H
#define SETTING_DISPLAY_ACCESS_H

// What the settings thread asks of the settings display window: the shown
// switch, its model, its ports, the switches of the same series and the
// display's data lock. The display window implements it; the thread calls
// every method from its own thread, so an implementation answers from data
// it guards itself (the records are guarded by LockData/UnlockData, which the
// display's refresh thread takes as well).

#include "setting_records.h"
#include "tzn_port_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

class CModelInfo;

class CSettingDisplayAccess
{
public:
    virtual ~CSettingDisplayAccess() = default;

    // The shown switch's MAC (6 bytes).
    virtual QByteArray GetMacAddress() const = 0;
    // 0 for the GRV8675 family (device-model table index 14, 15, 16), 1 otherwise.
    virtual int GetModelKind(const QByteArray &mac) const = 0;
    // The shown switch's device-model table index.
    virtual int GetModelIndex() const = 0;
    virtual int GetPortCount() const = 0;
    // The port, from 1, whose items are shown.
    virtual int GetCurrentPort() const = 0;
    // Frame-counter slots per direction (3 or 5).
    virtual int GetFrameCounterCount() const = 0;
    // True when a neighbouring device is connected to the port (from 1).
    virtual bool IsNeighbourPort(int port) const = 0;
    // The other switches of the series, after RequestSeriesListUpdate has
    // refreshed the list; GetSeriesPortCount gives 8 or 24 (0 for another model).
    virtual QList<QByteArray> GetSeriesMacList() const = 0;
    virtual void RequestSeriesListUpdate() = 0;
    virtual int GetSeriesPortCount(const QByteArray &mac) const = 0;
    // The per-port access VLAN IDs (24 entries) and VLAN entries of the
    // switch mac; -1 and empty lists for ports nobody knows. True when
    // anything was known.
    virtual bool GetPortVlanSetting(const QByteArray &mac, int *accessVlanIds, nowData_Port *ports,
                                    QString *text) = 0;
    // The VLANs that the user chose to delete (SetDeleteVlanList).
    virtual QList<vlanData> GetDeleteVlanList() const = 0;
    virtual void SetDeleteVlanList(const QList<vlanData> &list) = 0;
    // The display's data lock over the current-value records.
    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
};

// GetPortVlanSetting from the store's per-port VLAN records (as the VLAN
// information thread wrote them): the first untagged VLAN of a port is its
// access VLAN, each tagged one a trunk element with flag 1; entry numbers and
// names come from registered (the application's registered VLAN list; "-"
// for a VLAN it does not hold). Ports above 24 are not read.
bool FillPortVlanSetting(const QList<StPortVlanInfo> &storePorts, const QList<vlanData> &registered,
                         int *accessVlanIds, nowData_Port *ports, QString *text);
// The same, reading the records of mac from the store for ports 1..portCount.
bool GetPortVlanSettingFromStore(CModelInfo *store, const QByteArray &mac, int portCount,
                                 const QList<vlanData> &registered, int *accessVlanIds, nowData_Port *ports,
                                 QString *text);
// The same with the application's store and registered VLAN list; false
// when the application has not registered its services.
bool GetPortVlanSettingFromServices(const QByteArray &mac, int portCount, int *accessVlanIds, nowData_Port *ports,
                                    QString *text);

#endif // SETTING_DISPLAY_ACCESS_H
