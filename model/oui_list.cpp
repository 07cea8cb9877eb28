// The vendor list: oui.txt in the layout of the IEEE public OUI listing, and
// the maker names it gives. The list has tens of thousands of entries, so
// lookups go through an index of the first entry per OUI rather than a scan.

#include "model_info.h"

#include "tzn_standard_c_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QReadLocker>
#include <QTextStream>
#include <QWriteLocker>

namespace {

const QLatin1String kEntryMarker("(base 16)");

// Packs the first three bytes into the low 24 bits, first byte highest: 02 5B C7 gives 0x025BC7.
// The uchar casts keep bytes from 0x80 up from being sign-extended over the others. The caller
// must pass at least three bytes.
quint32 OuiKey(const QByteArray &oui)
{
    return (static_cast<quint32>(static_cast<uchar>(oui.at(0))) << 16)
           | (static_cast<quint32>(static_cast<uchar>(oui.at(1))) << 8)
           | static_cast<quint32>(static_cast<uchar>(oui.at(2)));
}

} // namespace

const QString &CModelInfo::MakerName()
{
    static const QString name = QStringLiteral("Ostrel Corporation");
    return name;
}

bool CModelInfo::IsMakerOwnMac(const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return false;
    const QByteArray prefix = mac.left(3).toHex();
    // toHex() writes lower-case digits, so a prefix added here must be lower case too.
    return prefix == "025bc7" || prefix == "129e36" || prefix == "226a1d";
}

QStringList CModelInfo::OuiFileCandidates()
{
    const QString name = QStringLiteral("oui.txt");
    return {QCoreApplication::applicationDirPath() + QDir::separator() + name,
            GetFolderPath(1) + QDir::separator() + name, QStringLiteral("/usr/share/ieee-data/oui.txt")};
}

int CModelInfo::ReadOuiFile()
{
    for (const QString &path : OuiFileCandidates()) {
        // A file that exists but cannot be opened does not end the search; the next candidate is
        // tried.
        if (QFile::exists(path) && ReadOuiFile(path) == 0)
            return 0;
    }
    OutputDebugLog(QStringLiteral("CModelInfo::ReadOuiFile no vendor list found (%1)")
                       .arg(OuiFileCandidates().join(QStringLiteral(", "))));
    return TZN_RET_OUI_FILE_OPEN;
}

int CModelInfo::ReadOuiFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return TZN_RET_OUI_FILE_OPEN;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream.seek(0);
    const int result = SetOuiFileData(stream);
    if (result != 0)
        OutputDebugLog(QStringLiteral("CModelInfo::ReadOuiFile %1 stops at a bad entry line").arg(path));
    // A bad entry line is only logged: the entries before it stay in use, and the caller tries no
    // further candidate.
    return 0;
}

int CModelInfo::SetOuiFileData(QTextStream &stream)
{
    QString header = stream.readLine();
    if (header.startsWith(QChar(0xFEFF)))
        header.remove(0, 1);
    {
        // The lock ends with this block because SetOuiFileLineData takes it again for each entry.
        QWriteLocker lock(&m_ouiLock);
        m_ouiList.SetHeader(header);
    }
    while (!stream.atEnd()) {
        const int result = SetOuiFileLineData(stream.readLine());
        if (result != 0)
            return result;
    }
    return 0;
}

int CModelInfo::SetOuiFileLineData(const QString &line)
{
    if (!line.contains(kEntryMarker))
        return 0;
    // "025BC7 (base 16) Name" splits into the digits "025BC7" and the name "Name", both trimmed.
    QStringList parts = line.split(kEntryMarker, Qt::KeepEmptyParts);
    const QString digits = parts.takeFirst().trimmed();
    QByteArray oui;
    for (int i = 0; i < 3; ++i) {
        const QString pair = digits.mid(i * 2, 2);
        bool ok = pair.size() == 2;
        // Each character is checked first because toInt alone would also take a sign, as in "+5".
        for (const QChar c : pair)
            ok = ok && QStringLiteral("0123456789abcdefABCDEF").contains(c);
        const int value = ok ? pair.toInt(&ok, 16) : 0;
        if (!ok)
            return TZN_RET_OUI_FILE_FORMAT;
        oui.append(static_cast<char>(value));
    }
    const QString name = parts.isEmpty() ? QString() : parts.takeFirst().trimmed();
    QWriteLocker lock(&m_ouiLock);
    m_ouiList.AddOuiInfo(StOuiInfo(oui, name));
    const quint32 key = OuiKey(oui);
    // The first entry of a repeated OUI gives the name for lookups; the list above still receives
    // every entry.
    if (!m_ouiIndex.contains(key))
        m_ouiIndex.insert(key, name);
    return 0;
}

QString CModelInfo::GetOuiMakerName(const QByteArray &mac)
{
    if (!IsMacAddressLength(mac))
        return QString();
    // Tested before the index, so these prefixes give the maker's name whatever the list says,
    // even with no list loaded.
    if (IsMakerOwnMac(mac))
        return MakerName();
    QReadLocker lock(&m_ouiLock);
    // An OUI that is not in the index gives an empty string.
    return m_ouiIndex.value(OuiKey(mac.left(3)));
}
