/*
 * Turns address texts into 32-bit numbers through ParseIpv4, so that ordering, counting and
 * masking are plain integer arithmetic. Text that fails to parse gives false or an empty network.
 */
#include "ping_sweep_addresses.h"

#include "tzn_standard_c_lib.h"

#include <QByteArray>

namespace PingSweep {

namespace {
constexpr quint32 kAllOnes = 0xFFFFFFFFu;
}

bool ParseIpv4(const QString &text, quint32 &address)
{
    QByteArray bytes;
    if (ConvertIpAddressStringToByteArray(text.toUtf8(), bytes) != 0 || bytes.size() != 4)
        return false;
    address = 0;
    // The unsigned cast keeps octets of 128 and more from sign-extending over the earlier ones.
    for (char c : bytes)
        address = (address << 8) | static_cast<unsigned char>(c);
    return true;
}

QString Ipv4Text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

bool IsValidSweep(const QString &start, const QString &end, bool isRange, qint64 *count)
{
    quint32 first = 0;
    if (!ParseIpv4(start, first) || first == kAllOnes)
        return false;
    quint32 last = first;
    if (isRange && (!ParseIpv4(end, last) || last == kAllOnes || last < first))
        return false;
    if (count)
        *count = static_cast<qint64>(last) - static_cast<qint64>(first) + 1;
    return true;
}

QString StNetwork::NetworkText() const
{
    return QStringLiteral("%1/%2").arg(Ipv4Text(network)).arg(prefixLength);
}

StNetwork ComputeNetwork(const QString &address, const QString &netmask)
{
    StNetwork out;
    quint32 ip = 0;
    quint32 mask = 0;
    if (!ParseIpv4(address, ip) || !ParseIpv4(netmask, mask))
        return out;
    // Ones followed by zeros: the inverted mask plus one is a power of two.
    const quint32 inverted = ~mask;
    if ((inverted & (inverted + 1u)) != 0)
        return out;
    out.hasMask = true;
    for (quint32 bits = mask; bits != 0; bits <<= 1)
        ++out.prefixLength;
    out.network = ip & mask;
    out.broadcast = out.network | inverted;
    // A /31 or /32 has no host addresses besides network and broadcast.
    if (out.prefixLength >= 31)
        return out;
    out.firstHost = out.network + 1;
    out.lastHost = out.broadcast - 1;
    out.hostCount = static_cast<qint64>(out.lastHost) - out.firstHost + 1;
    return out;
}

} // namespace PingSweep
