#include "protocol_conversions.h"

#include "tzn_standard_c_lib.h"

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

uint16_t SwapBytes16(uint16_t value)
{
    return qToBigEndian(value);
}

uint32_t SwapBytes32(uint32_t value)
{
    return qToBigEndian(value);
}

uint64_t SwapBytes64(uint64_t value)
{
    // uint64_t is unsigned long here; Qt's swap is made for quint64.
    return qToBigEndian<quint64>(value);
}

bool PrefixLengthToNetmask(const QString &prefixLength, QString &netmask)
{
    const int start = prefixLength.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (prefixLength.size() <= start)
        return false;
    for (int i = start; i < prefixLength.size(); ++i) {
        if (prefixLength.at(i) < QLatin1Char('0') || prefixLength.at(i) > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    int remaining = prefixLength.toInt(&ok, 10);
    if (!ok) {
        // Too many digits for an int: still a decimal number, far outside 0..32.
        remaining = start ? 0 : 32;
    }
    // Everything below 0 or above 32 gives the same octets as 0 or 32; the
    // clamp keeps the steps below from overflowing.
    remaining = qBound(0, remaining, 32);

    QStringList octets;
    for (int i = 0; i < 4; ++i) {
        int octet = 0;
        if (remaining >= 8)
            octet = 255;
        else if (remaining >= 1)
            octet = 256 - (1 << (8 - remaining));
        octets << QString::number(octet);
        remaining -= 8;
    }
    netmask = octets.join(QLatin1Char('.'));
    return true;
}

bool NetmaskToPrefixLength(const QString &netmask, QString &prefixLength)
{
    QByteArray bytes;
    if (ConvertIpAddressStringToByteArray(netmask.toUtf8(), bytes) != 0)
        return false;
    const uint32_t mask = qFromBigEndian<uint32_t>(bytes.constData());
    // Ones followed by zeros: the inverted mask plus one is a power of two
    // (or zero, for 255.255.255.255).
    const uint32_t inverted = ~mask;
    if ((inverted & (inverted + 1u)) != 0)
        return false;
    int ones = 0;
    for (uint32_t bits = mask; bits != 0; bits <<= 1)
        ++ones;
    prefixLength = QString::number(ones);
    return true;
}

bool CheckIpAddressFormat(const QString &address, QString &normalised)
{
    QByteArray bytes;
    if (ConvertIpAddressStringToByteArray(address.toUtf8(), bytes) != 0)
        return false;
    normalised = ConvertByteArrayToIpAddressString(bytes);
    return true;
}

QString IntToString(int value)
{
    return QString::number(value);
}
