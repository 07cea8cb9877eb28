#ifndef OUI_FILE_INPUT_H
#define OUI_FILE_INPUT_H

// The vendor list reader's property, shared by its fuzzer and the corpus
// replay. Each input becomes a vendor list file and is read by
// CModelInfo::ReadOuiFile, the program's own reader, into a new store. A
// reading of the file's layout made here says what it holds: the first line
// is a header; a line holding "(base 16)" is an entry whose text before the
// marker begins with six hexadecimal digits (the OUI) and whose text after
// it, trimmed, is the vendor's name; the first entry line without those
// digits ends the list. Then:
// - the read succeeds;
// - every OUI of the list gives the name of its first entry, except the
//   maker's own OUIs, which give the maker's name whatever the file says;
// - an OUI that the list does not hold gives no name.
//
// The caller gives a writable folder for the file (OuiFilePath).

#include "model_info.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QTextStream>

#include <cstddef>
#include <cstdint>

namespace OuiFileFuzz {

inline QString &FilePath()
{
    static QString path;
    return path;
}

inline bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// OUI (six lower-case hexadecimal digits) to the name of its first entry.
// The lines come from the file as a text file's lines: only what is on a
// line is read here anew.
inline QHash<QByteArray, QString> Expected(const QString &path)
{
    QHash<QByteArray, QString> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    in.readLine(); // the header
    const QString marker = QStringLiteral("(base 16)");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int at = line.indexOf(marker);
        if (at < 0)
            continue;
        const QString digits = line.left(at).trimmed();
        if (digits.size() < 6)
            return out;
        for (int i = 0; i < 6; ++i) {
            if (!IsHexDigit(digits.at(i)))
                return out;
        }
        const int end = line.indexOf(marker, at + marker.size());
        const QString name = line.mid(at + marker.size(), end < 0 ? -1 : end - at - marker.size()).trimmed();
        const QByteArray oui = digits.left(6).toLower().toLatin1();
        if (!out.contains(oui))
            out.insert(oui, name);
    }
    return out;
}

} // namespace OuiFileFuzz

// Where the input is written; set once before the first call.
inline void SetOuiFilePath(const QString &path)
{
    OuiFileFuzz::FilePath() = path;
}

// 0 when the property holds, else the number of the check that failed;
// *entries (when given) is how many OUIs the file lists.
inline int OuiFileInput(const uint8_t *data, size_t size, int *entries = nullptr)
{
    using namespace OuiFileFuzz;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    {
        QFile file(FilePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 100;
    }
    CModelInfo model;
    const int result = model.ReadOuiFile(FilePath());
    model.StopRequestAllThread();
    if (result != 0)
        return 1;
    const QHash<QByteArray, QString> expected = Expected(FilePath());
    if (entries)
        *entries = expected.size();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QByteArray mac = QByteArray::fromHex(it.key() + "000001");
        const QString want = CModelInfo::IsMakerOwnMac(mac) ? CModelInfo::MakerName() : it.value();
        if (model.GetOuiMakerName(mac) != want)
            return 2;
    }
    // An OUI next to each one listed that the list does not hold.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QByteArray mac = QByteArray::fromHex(it.key() + "000001");
        mac[2] = static_cast<char>(static_cast<uchar>(mac.at(2)) ^ 0x01);
        const QByteArray oui = mac.left(3).toHex();
        if (expected.contains(oui) || CModelInfo::IsMakerOwnMac(mac))
            continue;
        if (!model.GetOuiMakerName(mac).isEmpty())
            return 3;
    }
    return 0;
}

#endif // OUI_FILE_INPUT_H
