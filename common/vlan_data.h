#ifndef VLAN_DATA_H
#define VLAN_DATA_H

#include <QList>
#include <QMetaType>
#include <QString>

// One registered VLAN: its row number in the VLAN registration table, the
// VLAN ID and the name. The fourth field is kept 0.
struct vlanData
{
    int number = 0;
    int vlanId = 0;
    QString name;
    int reserved = 0;

    bool operator==(const vlanData &other) const
    {
        return number == other.number && vlanId == other.vlanId && name == other.name && reserved == other.reserved;
    }
};

Q_DECLARE_METATYPE(vlanData)
Q_DECLARE_METATYPE(QList<vlanData>)

#endif // VLAN_DATA_H
