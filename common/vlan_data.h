#ifndef VLAN_DATA_H
#define VLAN_DATA_H

#include <QList>
#include <QMetaType>
#include <QRegularExpression>
#include <QString>

// The limits a user's VLAN edits keep to, wherever they are made: at most 32
// VLANs counting VLAN 1, entry numbers 2 to 255 and VLAN IDs 2 to 4094 for the
// VLANs the user adds (VLAN 1 is the switch's own, 4095 is reserved).
constexpr int kMaxRegisteredVlans = 32;
constexpr int kUserVlanEntryMin = 2;
constexpr int kUserVlanEntryMax = 255;
constexpr int kUserVlanIdMin = 2;
constexpr int kUserVlanIdMax = 4094;

// A VLAN name as the label settings file keeps it: 1 to 32 letters, digits,
// '_' or '-'. The hyphen stands last in the class so that it is a literal and
// not a range from 'Z' to '_' (which would let "[", "\\", "]" and "^" in).
inline QString VlanNamePatternText() { return QStringLiteral("[0-9a-zA-Z_-]{1,32}"); }
inline bool IsValidVlanName(const QString &name)
{
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(VlanNamePatternText()));
    return whole.match(name).hasMatch();
}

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
