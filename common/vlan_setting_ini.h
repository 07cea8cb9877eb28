#ifndef VLAN_SETTING_INI_H
#define VLAN_SETTING_INI_H

// vlan_setting.ini, the VLAN list a user may put into the data folder by
// hand: section [VLAN_LIST], keys VLAN2 to VLAN33 read in order up to the
// first missing one, each value "VLAN ID,name,number".

#include "vlan_data.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The lowest and highest VLAN IDs a switch takes.
constexpr int kVlanIdMin = 1;
constexpr int kVlanIdMax = 4094;

// The raw values of one section of an INI text, key by key, as written (the
// first of repeated keys wins); the values are lists of comma-separated
// fields, which QSettings would split. A byte-order mark and either line
// end are accepted.
QMap<QString, QString> ReadIniSection(const QByteArray &data, const QString &wanted);

// The list the file gives: the entry (number 1, VLAN ID 1, "default")
// first, then the file's entries in key order, unsorted. An entry whose VLAN
// ID is outside kVlanIdMin..kVlanIdMax is dropped with a debug line: the
// label settings file, which keeps the list, takes no other IDs.
QList<vlanData> ParseVlanSettingIni(const QByteArray &data);

#endif // VLAN_SETTING_INI_H
