#ifndef FW_IMAGE_HEADER_INPUT_H
#define FW_IMAGE_HEADER_INPUT_H

// The firmware image header reader's property, shared by its fuzzer and the
// corpus replay. Input: byte 0 picks a row of the device-model table (modulo
// its 68 rows), the rest is the image. Whatever the bytes, the reader stays
// inside them (the sanitizers watch), gives the same answer for the same
// image, and its answer is whole: a readable header gives a revision text
// that parses as one, any other outcome the unknown-revision text.
// Returns 0, or the number of the property that failed.

#include "add_device_info.h"
#include "firmware_image.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

inline int FwImageHeaderInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr int kRows = CAddDeviceInfoManager::kUnknownIndex + 1;
    const QString model = CAddDeviceInfoManager::GetInstance()->GetDeviceInfo(data[0] % kRows).m_modelName;
    const QByteArray image(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));

    const StFwImageHeader first = ReadFwImageHeader(image, model);
    const StFwImageHeader again = ReadFwImageHeader(image, model);
    if (first.result != again.result || first.revision != again.revision)
        return 1;
    if (first.result == EFwImageHeader::Ok) {
        quint64 fields[4];
        if (!ParseFirmwareRevision(first.revision, fields))
            return 2;
        if (!IsSameFirmwareRevision(first.revision, first.revision))
            return 3;
    } else if (first.revision != FwUnknownRevisionText()) {
        return 4;
    }
    return 0;
}

#endif // FW_IMAGE_HEADER_INPUT_H
