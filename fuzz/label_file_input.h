#ifndef LABEL_FILE_INPUT_H
#define LABEL_FILE_INPUT_H

// The label settings file property, shared by its fuzzer and the corpus
// replay: whatever the reader takes from a file (its good lines, and its
// VLAN list when the whole file read well), the writer writes as a file that
// the reader takes back whole, and writing that again gives the same bytes.
// A program that wrote a file its own reader refuses would raise the
// damaged-file notice and make a new backup at every start.
// Returns 0, or the number of the property that failed.

#include "model_info.h"

#include <cstddef>
#include <cstdint>

inline int LabelFileInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QList<StModelLabelInfo> records;
    QList<vlanData> vlans;
    bool hasVlans = false;
    const int result = CModelInfo::ParseLabelSettingFile(bytes, records, vlans, hasVlans);
    if (result != 0 && result != TZN_RET_LABEL_FILE_HEADER && result != TZN_RET_LABEL_FILE_VALUE
        && result != TZN_RET_LABEL_FILE_DUPLICATE)
        return 1;
    if (result != 0)
        vlans.clear();
    const QByteArray written = CModelInfo::FormatLabelSettingFile(records, vlans);
    QList<StModelLabelInfo> again;
    QList<vlanData> vlansAgain;
    bool hasAgain = false;
    if (CModelInfo::ParseLabelSettingFile(written, again, vlansAgain, hasAgain) != 0)
        return 2;
    if (again.size() != records.size() || !hasAgain)
        return 3;
    if (CModelInfo::FormatLabelSettingFile(again, vlansAgain) != written)
        return 4;
    return 0;
}

#endif // LABEL_FILE_INPUT_H
