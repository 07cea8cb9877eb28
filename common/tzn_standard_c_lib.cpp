#include "tzn_standard_c_lib.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QtDebug>

#include <cstring>

namespace {
const char kModuleName[] = "common\\tzn_standard_c_lib";

void LogIllegalMemoryAccess(const char *callerFile, int callerLine, const QString &error)
{
    OutputDebugLog(QStringLiteral("!!!!!! Illegal memory access. !!!!!! call %1 from %2:L%3")
                       .arg(QString::fromLatin1(kModuleName),
                            QString::fromLocal8Bit(callerFile ? callerFile : ""),
                            QString::number(callerLine)));
    OutputDebugLog(error);
}

// Reads a field as hexadecimal; a field that does not convert gives 0.
unsigned HexField(const QString &text)
{
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 16);
    return ok ? value : 0u;
}
} // namespace

void OutputDebugLog(const QString &text)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = now.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ')
                         + now.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + text;
    qDebug().noquote() << QString::fromLocal8Bit(line.toLocal8Bit());
}

QString GetFolderPath(int kind)
{
    switch (kind) {
    case 0:
        return QCoreApplication::applicationDirPath();
    case 1:
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    case 2:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case 3:
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/log");
    case 4:
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/result");
    default:
        return QString();
    }
}

int TznMemcpy(void *dst, size_t dstSize, const void *src, size_t copySize,
              const char *callerFile, int callerLine)
{
    QString error;
    if (dst && src) {
        if (dstSize == 0) {
            error = QStringLiteral("_DstSize:0");
        } else if (copySize == 0) {
            error = QStringLiteral("_CopySize:0");
        } else if (dstSize < copySize) {
            error = QStringLiteral("_CopySize is greater than _DstSize. _DstSize : %1 _CopySize : %2")
                        .arg(static_cast<qulonglong>(dstSize))
                        .arg(static_cast<qulonglong>(copySize));
        } else {
            std::memmove(dst, src, copySize);
            return 0;
        }
    } else {
        QString leading;
        if (src) {
            // The source's leading bytes as text, never beyond the copy size.
            const char *bytes = static_cast<const char *>(src);
            const size_t n = strnlen(bytes, copySize);
            leading = QString::fromLocal8Bit(bytes, static_cast<int>(qMin<size_t>(n, 0x7fffffff)));
        }
        error = QStringLiteral("_Dst:%1 _Src:%2 %3")
                    .arg(dst ? QStringLiteral("Not NULL") : QStringLiteral("NULL"),
                         src ? QStringLiteral("Not NULL") : QStringLiteral("NULL"), leading);
    }
    LogIllegalMemoryAccess(callerFile, callerLine, error);
    return -1;
}

void *TznMemset(void *dst, int value, size_t size, const char *callerFile, int callerLine)
{
    if (!dst) {
        LogIllegalMemoryAccess(callerFile, callerLine, QStringLiteral("_Dst:NULL"));
        return nullptr;
    }
    if (size == 0) {
        LogIllegalMemoryAccess(callerFile, callerLine, QStringLiteral("_DstSize:0"));
        return nullptr;
    }
    std::memset(dst, value, size);
    return dst;
}

int CompareRevisionString(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("Rev\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)")));
    const QRegularExpressionMatch ma = re.match(a);
    const QRegularExpressionMatch mb = re.match(b);
    for (int field = 1; field <= 3; ++field) {
        const QString fa = ma.captured(field);
        const QString fb = mb.captured(field);
        if (fa.isEmpty() || fb.isEmpty())
            return 0;
        const qulonglong va = fa.toULongLong();
        const qulonglong vb = fb.toULongLong();
        if (va < vb)
            return 2;
        if (va > vb)
            return 3;
    }
    return 0;
}

namespace {
// Steps 1-4 of the revision conversion; leaves the rest of the text in *rest.
QByteArray RevisionBytes(const QString &revision, QString *rest)
{
    QString text = revision;
    int dot = text.indexOf(QLatin1Char('.'));
    text = dot >= 0 ? text.mid(dot + 1) : QString();
    dot = text.indexOf(QLatin1Char('.'));
    const unsigned b1 = HexField(dot >= 0 ? text.left(dot) : text);
    text = dot >= 0 ? text.mid(dot + 1) : QString();
    const unsigned b2 = HexField(text.left(2));
    dot = text.indexOf(QLatin1Char('.'));
    text = dot >= 0 ? text.mid(dot + 1) : QString();
    const unsigned b3 = HexField(text.left(2));
    QByteArray bytes;
    bytes.append(static_cast<char>(b1 & 0xFF));
    bytes.append(static_cast<char>(b2 & 0xFF));
    bytes.append(static_cast<char>(b3 & 0xFF));
    if (rest)
        *rest = text;
    return bytes;
}
} // namespace

QByteArray ConvertRevisionStringToBytes(const QString &revision)
{
    return RevisionBytes(revision, nullptr);
}

QByteArray ConvertRevisionBuildStringToBytes(const QString &revision)
{
    QString rest;
    QByteArray bytes = RevisionBytes(revision, &rest);
    rest = rest.mid(3);
    const QString marker = QStringLiteral("(build ");
    const int at = rest.indexOf(marker);
    unsigned build = 0;
    if (at >= 0) {
        QString number = rest.mid(at + marker.size());
        const int close = number.indexOf(QLatin1Char(')'));
        if (close >= 0)
            number = number.left(close);
        build = HexField(number);
    }
    bytes.append(static_cast<char>(build & 0xFF));
    return bytes;
}

QByteArray ConvertHexStringToBytes4(const QString &hex)
{
    QByteArray bytes;
    for (int i = 0; i < 8; i += 2)
        bytes.append(static_cast<char>(HexField(hex.mid(i, 2)) & 0xFF));
    return bytes;
}

bool IsRevisionNotNewer(const unsigned char *a, const unsigned char *b)
{
    if (!a || !b)
        return false;
    return std::memcmp(a, b, 3) <= 0;
}

bool IsSameRevisionBytes(const unsigned char *a, const unsigned char *b)
{
    if (!a || !b)
        return false;
    return std::memcmp(a, b, 4) == 0;
}
