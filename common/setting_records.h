#ifndef SETTING_RECORDS_H
#define SETTING_RECORDS_H

// The current-value records of the switch settings window and the request
// values that travel with an accepted edit. The display window owns one
// nowData_Switch and one nowData_Port; its refresh thread fills them from the
// switch and the settings thread writes each value the switch accepted. In
// every int field -1 means "not read yet" and -2 "the last read failed".
// Arrays of 24 are indexed by port number minus 1 whatever the model's port
// count. The records are registered meta types and are passed by value.

#include "vlan_data.h"

#include <QList>
#include <QMetaType>
#include <QString>

constexpr int kSettingMaxPorts = 24;
constexpr int kSettingCounterSlots = 5;
constexpr int kSettingMultipleVlanGroups = 24;

// Tagged-VLAN setting of one port: mode 0 access, 1 trunk, 2 hybrid; the
// access (native) VLAN; on the GRV8675 models one element per registered VLAN
// but the default one, flag 1 = tagged member.
struct StPortVlanEntry
{
    int mode = -1;
    vlanData access{-1, -1, QString(), 0};
    QList<vlanData> vlanList;
};

// One monitored port of a mirroring group: direction 0 transmit and receive,
// 1 receive, 2 transmit.
struct StMirroringPort
{
    int port = 0;
    int direction = 0;
    bool operator==(const StMirroringPort &o) const { return port == o.port && direction == o.direction; }
};

struct StMirroringGroup
{
    int snifferPort = 0;
    int portCount = 0;
    QList<StMirroringPort> ports;
    bool operator==(const StMirroringGroup &o) const
    {
        return snifferPort == o.snifferPort && portCount == o.portCount && ports == o.ports;
    }
};

// The mirroring group record of the GRV6958 models as the port mirroring
// screen edits it and the "mirroring-all" request carries it.
struct StMirroringAll
{
    int use = -1;
    QList<StMirroringGroup> groups;
    bool operator==(const StMirroringAll &o) const { return use == o.use && groups == o.groups; }
    bool operator!=(const StMirroringAll &o) const { return !(*this == o); }
};

// The two PoE class codes a GRV8675-8PoE port holds besides 0 (no supply).
constexpr int kPoeClassCode3 = 4;   // Class 3, 15.4 W
constexpr int kPoeClassCode4 = 5;   // Class 4, 30 W

struct nowData_Switch
{
    QString name;
    int powerSaveMode = -1;
    int loopDetectCount = -1;
    int loopDetectAction = -1;        // 2: shut the port down and recover automatically
    int loopDetectRecoveryTime = -1;  // seconds
    int mirroringUse = -1;
    int mirroringDestPort = -1;       // port number, from 1
    int mirroringSource[kSettingMaxPorts];  // 0 none, 1 transmit, 2 receive, 3 both
    QList<vlanData> vlanList;         // sorted by VLAN ID
    int ledMode = -1;
    int eee = -1;
    int flowControl = -1;
    int loopDetect = -1;
    int qos = -1;
    int igmpSnooping = -1;
    int mirroringAllUse = -1;
    QList<StMirroringGroup> mirroringGroups;

    nowData_Switch();
    // Fields 16 and 17 taken together, and their assignment.
    StMirroringAll MirroringAll() const { return StMirroringAll{mirroringAllUse, mirroringGroups}; }
    void SetMirroringAll(const StMirroringAll &all)
    {
        mirroringGroups.clear();
        mirroringAllUse = all.use;
        mirroringGroups = all.groups;
    }
};

struct nowData_Port
{
    int portUse[kSettingMaxPorts];
    int autoCrossover[kSettingMaxPorts];
    int speed[kSettingMaxPorts];
    int speedDownshift[kSettingMaxPorts];
    int flowControl[kSettingMaxPorts];
    int loopDetect[kSettingMaxPorts];
    int blockKaldoFrames[kSettingMaxPorts];
    int blockOtherFrames[kSettingMaxPorts];
    int dscpRemarking[kSettingMaxPorts];
    int txShaping[kSettingMaxPorts];
    int rxPolicing[kSettingMaxPorts];
    StPortVlanEntry vlan[kSettingMaxPorts];
    int multipleVlan[kSettingMaxPorts][kSettingMultipleVlanGroups];
    int txCounterType[kSettingMaxPorts][kSettingCounterSlots];
    int rxCounterType[kSettingMaxPorts][kSettingCounterSlots];
    int poeClass[kSettingMaxPorts];
    int poeSupply[kSettingMaxPorts];

    nowData_Port();
};

// Value of the factory reset: the switch name to restore, the port data the
// window held and the VLANs to keep while a switch of the series still uses
// them.
struct InitReqSetval
{
    QString name;
    nowData_Port port;
    QList<vlanData> vlanList;
};

// Value of the DSCP remarking port item.
struct QosSetval
{
    int dscpType = 0;
    int dscpClass = 0;
    int speedUnit = -1;       // -1: none to send
    int shapingSpeed = -2;    // -2: keep
    int policingSpeed = -2;   // -2: keep
    int shaping = 0;          // > 0: on
    int policing = 0;         // > 0: on
    int dscpRemarking = 0;
};

// One port's record of the bulk VLAN request of the GRV6958 models.
struct StVlanTrunkJoin
{
    int vlanId = 0;
    int join = 0;
};

struct StVlanPortModeAll
{
    int port = 0;           // from 1
    int trunkMode = 0;      // 1 trunk, 0 access
    int accessVlanId = 0;
    int count = 0;
    QList<StVlanTrunkJoin> trunkVlans;
};

// The two fixed states. Unread: every int -1, texts and lists empty.
// Default: the factory settings of the model (device-model table index).
void ClearSwitchData(nowData_Switch *data);
void ClearPortData(nowData_Port *data);
void ResetSwitchDataToDefault(nowData_Switch *data, int modelIndex);
void ResetPortDataToDefault(nowData_Port *data, int modelIndex);
// Sorts by VLAN ID, ascending (stable).
void SortVlanList(QList<vlanData> *list);
// True when one of the first count entries of values equals value; false
// for a null array.
bool ContainsValue(int value, const int *values, int count);
// The switch's DSCP remarking pair (type, class) as the record's value:
// type 0 gives 0, type 1 with class 1..4 gives 4..1; any other pair -2.
int DscpTypeClassToValue(int type, int dscpClass);
// The inverse for sending: 1..4 give type 1 with class 4..1, every other
// value type 0, class 0. Null pointers are skipped.
void DscpValueToTypeClass(int value, int *type, int *dscpClass);
// The rate group of a shaping or policing speed code (stored value - 1):
// 0-1 group 0, 2-4 group 1, 5-7 group 2, 8 group 3, anything else -2.
int RateCodeGroup(int code);

// Registers the records above (and QList<int>, QList<vlanData>) with the
// meta-type system; safe to call more than once.
void RegisterSettingMetaTypes();

Q_DECLARE_METATYPE(StPortVlanEntry)
Q_DECLARE_METATYPE(StMirroringAll)
Q_DECLARE_METATYPE(nowData_Switch)
Q_DECLARE_METATYPE(nowData_Port)
Q_DECLARE_METATYPE(InitReqSetval)
Q_DECLARE_METATYPE(QosSetval)

#endif // SETTING_RECORDS_H
