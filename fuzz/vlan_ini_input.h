#ifndef VLAN_INI_INPUT_H
#define VLAN_INI_INPUT_H

// The vlan_setting.ini property, shared by its fuzzer and the corpus replay:
// the list read starts with the default entry, holds at most the 32 keys
// besides it, only VLAN IDs a switch takes, and is kept by the label
// settings file in a form that file's reader takes back whole.
// Returns 0, or the number of the property that failed.

#include "model_info.h"
#include "vlan_setting_ini.h"

#include <cstddef>
#include <cstdint>

inline int VlanIniInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QList<vlanData> list = ParseVlanSettingIni(bytes);
    if (list.isEmpty() || !(list.first() == vlanData{1, 1, QStringLiteral("default"), 0}))
        return 1;
    if (list.size() > 33)
        return 2;
    for (const vlanData &entry : list) {
        if (entry.vlanId < kVlanIdMin || entry.vlanId > kVlanIdMax)
            return 3;
    }
    const QByteArray written = CModelInfo::FormatLabelSettingFile({}, list);
    QList<StModelLabelInfo> records;
    QList<vlanData> again;
    bool hasVlans = false;
    if (CModelInfo::ParseLabelSettingFile(written, records, again, hasVlans) != 0)
        return 4;
    if (again.size() != list.size())
        return 5;
    return 0;
}

#endif // VLAN_INI_INPUT_H
