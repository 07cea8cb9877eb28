#ifndef VLAN_DATA_H
#define VLAN_DATA_H

#include <QList>
#include <QMetaType>
#include <QString>

// One VLAN: its entry number in the switch's VLAN table (the index that the
// VLAN ID and VLAN trunk requests take; entry 1 holds VLAN 1), the VLAN ID and
// the name. The flag's meaning depends on the list that holds the entry: in a
// port's trunk list 1 means the port is a member, 0 that it is not; in the
// registered VLAN list it carries no meaning and is kept 0.
struct vlanData
{
    int entryNumber = 0;
    int vlanId = 0;
    QString name;
    int flag = 0;

    bool operator==(const vlanData &other) const
    {
        return entryNumber == other.entryNumber && vlanId == other.vlanId && name == other.name && flag == other.flag;
    }
    bool operator!=(const vlanData &other) const { return !(*this == other); }
    // The same VLAN: entry number and VLAN ID both match.
    bool SameVlan(const vlanData &other) const { return entryNumber == other.entryNumber && vlanId == other.vlanId; }
};

Q_DECLARE_METATYPE(vlanData)
Q_DECLARE_METATYPE(QList<vlanData>)

#endif // VLAN_DATA_H
