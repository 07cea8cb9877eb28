#include "neighbour_table.h"

#include "tzn_standard_c_lib.h"

#include <QFile>

namespace {

// The calling thread's own view: a thread that entered another network
// namespace reads that namespace's table (the process-wide /proc/net link
// follows the main thread only). Kernels older than 3.17 lack thread-self.
const char kThreadNeighbourTable[] = "/proc/thread-self/net/arp";
const char kProcessNeighbourTable[] = "/proc/net/arp";

// A neighbour table of a few thousand entries is well below this; a larger
// file is cut at its last whole line.
const qint64 kMaxNeighbourTableBytes = 8 * 1024 * 1024;

const unsigned kHwTypeEthernet = 0x1;   // ARPHRD_ETHER
const unsigned kFlagComplete = 0x2;     // ATF_COM: the hardware address is known

// "0x" followed by 1 to 8 hexadecimal digits.
bool ParseHexField(const QByteArray &field, unsigned &value)
{
    if (field.size() < 3 || field.size() > 10 || !field.startsWith("0x"))
        return false;
    value = 0;
    for (int i = 2; i < field.size(); ++i) {
        const char c = field.at(i);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = (value << 4) | digit;
    }
    return true;
}

// "aa:bb:cc:dd:ee:ff" (either case) -> 6 bytes; empty when malformed.
QByteArray ParseColonMac(const QByteArray &field)
{
    if (field.size() != 17)
        return QByteArray();
    for (int i = 2; i < 17; i += 3) {
        if (field.at(i) != ':')
            return QByteArray();
    }
    const QString text = QString::fromLatin1(field);
    if (!IsValidMacAddressString(text, true))
        return QByteArray();
    return ConvertStringToMacAddress(RemoveMacAddressSeparator(text));
}

bool IsUsableMac(const QByteArray &mac)
{
    return !IsInvalidMacAddress(reinterpret_cast<const unsigned char *>(mac.constData()), mac.size());
}

} // namespace

QList<StDeviceAddress> ParseNeighbourTable(const QByteArray &text)
{
    QList<StDeviceAddress> table;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // address, hardware type, flags, hardware address, mask, device
        if (fields.size() != 6)
            continue;
        QByteArray ipBytes;
        if (ConvertIpAddressStringToByteArray(fields.at(0), ipBytes) != 0)
            continue;
        unsigned hwType = 0;
        unsigned flags = 0;
        if (!ParseHexField(fields.at(1), hwType) || hwType != kHwTypeEthernet)
            continue;
        if (!ParseHexField(fields.at(2), flags) || (flags & kFlagComplete) == 0)
            continue;
        const QByteArray mac = ParseColonMac(fields.at(3));
        if (!IsUsableMac(mac))
            continue;
        if (fields.at(4).isEmpty() || fields.at(5).isEmpty())
            continue;
        table.append(StDeviceAddress{mac, ConvertByteArrayToIpAddressString(ipBytes)});
    }
    return table;
}

int ReadNeighbourTable(const QString &path, QList<StDeviceAddress> *table)
{
    if (!table)
        return -1;
    QFile file;
    if (!path.isEmpty()) {
        file.setFileName(path);
    } else {
        file.setFileName(QString::fromLatin1(kThreadNeighbourTable));
        if (!file.exists())
            file.setFileName(QString::fromLatin1(kProcessNeighbourTable));
    }
    // The kernel's tables report size 0: read until the end, bounded.
    if (!file.open(QIODevice::ReadOnly)) {
        TZN_LOG_ERR(QStringLiteral("open ") + file.fileName(), static_cast<quint32>(file.error()));
        return -1;
    }
    QByteArray text;
    char chunk[16384];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0) {
            TZN_LOG_ERR(QStringLiteral("read ") + file.fileName(), static_cast<quint32>(file.error()));
            return -1;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<int>(n));
        if (text.size() >= kMaxNeighbourTableBytes) {
            text.truncate(text.lastIndexOf('\n') + 1);
            break;
        }
    }
    *table = ParseNeighbourTable(text);
    return 0;
}
