/*
 * Checks that a firmware image belongs to a device model, extracts its revision text and compares
 * such texts. ReadFwImageFile loads the bytes and passes them to ReadFwImageHeader, which takes
 * code and revision positions from the device-model table. It selects the sub-image, copies a
 * window, descrambles it, matches the model code and then reads the revision. That order matters,
 * because each step reads the window as the step before left it. Refusals leave through Unknown.
 */
#include "firmware_image.h"

#include "add_device_info.h"
#include "string_resource_common.h"
#include "tzn_standard_c_lib.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kScrambledBytes = 256;
constexpr int kContainerEntrySize = 32;

bool IsOneOf(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *candidate : names) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

// Does no bounds check: the caller must know that four bytes exist from at on. The uchar cast
// keeps bytes from 0x80 up from being sign-extended into the higher bytes.
quint32 BigEndian32(const QByteArray &data, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint16 BigEndian16(const QByteArray &data, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + at;
    return static_cast<quint16>((p[0] << 8) | p[1]);
}

StFwImageHeader Unknown(EFwImageHeader result)
{
    StFwImageHeader header;
    header.result = result;
    header.revision = FwUnknownRevisionText();
    return header;
}

// Where the header of the image to use starts: 0, or for a container file
// the offset of its first examined sub-image of kind 1. -1 when the
// container header is cut short, its set value is not one of 1, 3, 5, 7, no
// examined entry has kind 1, or the offset lies past the end of the file.
qint64 SubImageStart(const QByteArray &image)
{
    if (image.size() < 4)
        return -1;
    int entries = 0;
    switch (BigEndian32(image, 0)) {
    case 1: entries = 1; break;
    case 3:
    case 5: entries = 2; break;
    case 7: entries = 3; break;
    default: return -1;
    }
    // Covers every entry read in the loop below. Set value 7 gives three entries, so the file
    // needs at least 4 + 3 * 32 = 100 bytes.
    if (image.size() < 4 + kContainerEntrySize * entries)
        return -1;
    for (int k = 0; k < entries; ++k) {
        const int entry = 4 + kContainerEntrySize * k;
        if (BigEndian32(image, entry) != 1)
            continue;
        // Widened to 64 bits so that an offset of 2 GiB or more stays positive. An offset equal to
        // the file size is refused as well, since no byte follows it.
        const qint64 offset = BigEndian32(image, entry + 8);
        return offset < image.size() ? offset : -1;
    }
    return -1;
}

} // namespace

QString FwUnknownRevisionText()
{
    return GetResourceMsg(QTznVariant(eFwupMessageType, 0));
}

bool IsFwImageModelKnown(const QString &modelName)
{
    // The empty row and the unrecognised row hold no model code: their
    // zero-length code would match any image that starts with a zero byte.
    const int index = CAddDeviceInfoManager::GetInstance()->GetIndex(modelName);
    return index > CAddDeviceInfoManager::kEmptyIndex && index < CAddDeviceInfoManager::kDanteIndex;
}

StFwImageHeader ReadFwImageHeader(const QByteArray &image, const QString &modelName)
{
    // Must come before the index is used: the names it lets through have a table row with a model
    // code.
    if (!IsFwImageModelKnown(modelName))
        return Unknown(EFwImageHeader::ModelUnknown);
    const CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    const int index = table->GetIndex(modelName);

    qint64 base = 0;
    if (IsOneOf(modelName, {"GRV7586-24G", "GRV7586-5PoE", "GRV7586-10PoE", "GRW7586P-5G", "GRW7586P-10G"})) {
        base = SubImageStart(image);
        if (base < 0)
            return Unknown(EFwImageHeader::Corrupt);
    }
    // The working window: the image's bytes from base on, zero past its end.
    const int available = static_cast<int>(std::min<qint64>(kFwHeaderWindow, image.size() - base));
    // With 150000 bytes and base 60000, available is 90000 and 10000 zero bytes are appended. The
    // padding lets later steps use fixed offsets, while available still tells real bytes from
    // padding.
    QByteArray buffer = image.mid(static_cast<int>(base), available);
    buffer.append(QByteArray(kFwHeaderWindow - available, '\0'));
    // Descrambling writes through this pointer into the same bytes that buffer.mid and BigEndian16
    // read later, so buffer must not be resized from here on.
    auto *bytes = reinterpret_cast<uchar *>(buffer.data());

    const int codeStart = table->GetFwModelCodeStart(index);
    const int codeEnd = table->GetFwModelCodeEnd(index);
    // The three models named here skip descrambling even when their table row asks for it.
    if (table->IsFwHeaderScrambled(index) && !IsOneOf(modelName, {"GRV8675-8G", "GRV8675-24G", "GRV8675-8PoE"})) {
        // The scrambled block begins at the model code for this one model and at the window start
        // for the others. The largest start accepted is 100000 - 256 = 99744, which keeps the
        // whole block inside the window.
        const int from = modelName == QLatin1String("GRV6958-16G") ? codeStart : 0;
        if (from < 0 || from > kFwHeaderWindow - kScrambledBytes || DescrambleFwHeader(bytes + from, kScrambledBytes) != 0)
            return Unknown(EFwImageHeader::Corrupt);
    }

    // The model code, padded with zero bytes to the length of its range:
    // some rows give a range one byte longer than the code.
    if (codeStart < 0 || codeEnd < codeStart || codeEnd >= kFwHeaderWindow)
        return Unknown(EFwImageHeader::WrongModel);
    // codeEnd is inclusive, so a code ending at offset 20 needs 21 real bytes. Without this test
    // the zero padding could pass for the zero-filled tail of a code.
    if (available <= codeEnd)
        return Unknown(EFwImageHeader::Corrupt);
    const int codeLength = codeEnd - codeStart + 1;
    QByteArray code = table->GetFwModelCode(index).toLatin1();
    if (code.size() > codeLength)
        return Unknown(EFwImageHeader::WrongModel);
    code.append(QByteArray(codeLength - code.size(), '\0'));
    if (buffer.mid(codeStart, codeLength) != code)
        return Unknown(EFwImageHeader::WrongModel);

    const int r = table->GetFwRevisionOffset(index);
    // Both layouts below end at r + 7, so eight real bytes are enough. The model has already
    // matched here, hence a result of its own.
    if (r < 0 || r > kFwHeaderWindow - 8 || available < r + 8)
        return Unknown(EFwImageHeader::RevisionUnknown);
    const bool ascii = table->IsFwRevisionAscii(index);

    QString text;
    // These models store one digit per byte after three skipped bytes: digits 1, 0, 2, 1, 5 give
    // "Rev.1.02.15".
    if (IsOneOf(modelName, {"GRV7586-8G", "GRV7586-16G"})) {
        int digits[5];
        for (int i = 0; i < 5; ++i)
            digits[i] = static_cast<uchar>(bytes[r + 3 + i] - (ascii ? 0x30 : 0));
        text = QStringLiteral("Rev.%1.%2%3.%4%5")
                   .arg(digits[0]).arg(digits[1]).arg(digits[2]).arg(digits[3]).arg(digits[4]);
    } else {
        // The other models hold four 16-bit fields: 2, 5, 1 and 12 give "Rev.2.05.01 (build 12)".
        quint16 field[4];
        for (int i = 0; i < 4; ++i)
            field[i] = static_cast<quint16>(BigEndian16(buffer, r + 2 * i) - (ascii ? 0x3030 : 0));
        // For these models 3.07.00 is reported as 3.07.01, and the next test likewise turns
        // 3.08.00 into 3.08.01, so later comparisons see the adjusted revision.
        if (IsOneOf(modelName, {"GRV6958-5G", "GRV6958-8G"}) && field[0] == 3 && field[1] == 7 && field[2] == 0)
            field[2] = 1;
        if (modelName == QLatin1String("GRV6958P-8G") && field[0] == 3 && field[1] == 8 && field[2] == 0)
            field[2] = 1;
        text = QStringLiteral("Rev.%1.%2.%3")
                   .arg(field[0])
                   .arg(field[1], 2, 10, QLatin1Char('0'))
                   .arg(field[2], 2, 10, QLatin1Char('0'));
        // A zero build is left out of the text; ParseFirmwareRevision reads the missing part back
        // as 0.
        if (field[3] != 0)
            text += QStringLiteral(" (build %1)").arg(field[3]);
    }
    StFwImageHeader header;
    header.result = EFwImageHeader::Ok;
    header.revision = text;
    return header;
}

StFwImageHeader ReadFwImageFile(const QString &path, const QString &modelName, QByteArray *image)
{
    QByteArray data;
    const EWholeFileRead read = ReadWholeRegularFile(path, kFwImageMaxBytes, &data);
    if (image)
        *image = data;
    if (read != EWholeFileRead::Ok) {
        StFwImageHeader refused =
            Unknown(read == EWholeFileRead::TooLarge ? EFwImageHeader::TooLarge : EFwImageHeader::Unreadable);
        // Several read failures share Unreadable, so the exact reason is kept here for the caller.
        refused.file = read;
        return refused;
    }
    return ReadFwImageHeader(data, modelName);
}

bool ParseFirmwareRevision(const QString &text, quint64 fields[4])
{
    // Up to 18 digits a field, so that every value fits 64 bits.
    static const QRegularExpression pattern(QStringLiteral(
        "^Rev\\.([0-9]{1,18})\\.([0-9]{1,18})\\.([0-9]{1,18})(?:\\s*\\(build ([0-9]{1,18})\\))?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    // Runs only after a full match, which is why a refused text leaves fields untouched.
    // "Rev.1.02.3" yields 1, 2, 3 and 0.
    for (int i = 0; i < 4; ++i) {
        const QString field = match.captured(i + 1);
        fields[i] = field.isEmpty() ? 0 : field.toULongLong();
    }
    return true;
}

bool IsSameFirmwareRevision(const QString &a, const QString &b)
{
    quint64 x[4];
    quint64 y[4];
    // Compares numbers, not spelling: "Rev.1.02.03" equals "Rev.1.2.3 (build 0)". The arrays start
    // uninitialised and are read only when both parses succeed.
    if (!ParseFirmwareRevision(a, x) || !ParseFirmwareRevision(b, y))
        return false;
    return std::equal(x, x + 4, y);
}
