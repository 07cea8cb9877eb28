#ifndef PING_SWEEP_ADDRESSES_H
#define PING_SWEEP_ADDRESSES_H

// The address arithmetic of the ping sweep: dotted IPv4 texts and their
// 32-bit numbers (first octet most significant), the size of a typed range,
// the host addresses of the PC's network, and the limits of one sweep.

#include <QString>
#include <QtGlobal>

namespace PingSweep {

// More addresses than this are swept only after the user agreed.
constexpr qint64 kAskAbove = 254;
// More addresses than this are never swept (the hosts of a /16).
constexpr qint64 kMostAddresses = 65534;

// True with the number when text is exactly four decimal fields 0-255.
bool ParseIpv4(const QString &text, quint32 &address);
QString Ipv4Text(quint32 address);

// Checks a start and an end address as the dialog takes them: the start
// must be an address, neither may be 255.255.255.255, and for a range the
// end must be an address not below the start. On success *count (when
// given) is the number of addresses from start to end.
bool IsValidSweep(const QString &start, const QString &end, bool isRange, qint64 *count = nullptr);

// The network of an interface address and its netmask.
struct StNetwork
{
    bool hasMask = false;     // the netmask was an address of ones followed by zeros
    int prefixLength = 0;
    quint32 network = 0;
    quint32 broadcast = 0;
    quint32 firstHost = 0;    // valid when hostCount > 0
    quint32 lastHost = 0;
    qint64 hostCount = 0;     // 0 for no mask, /31 and /32: nothing to search
    QString NetworkText() const; // "a.b.c.d/len"
};
StNetwork ComputeNetwork(const QString &address, const QString &netmask);

} // namespace PingSweep

#endif // PING_SWEEP_ADDRESSES_H
