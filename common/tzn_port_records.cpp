#include "tzn_port_records.h"

#include <cmath>

namespace {

// Difference of two readings of a free-running unsigned 64-bit counter. When
// the counter wrapped between them (newValue < lastValue) the true distance
// is newValue + 2^64 - lastValue, which is exactly what modulo-2^64
// subtraction gives.
quint64 CounterDelta(quint64 lastValue, quint64 newValue)
{
    return newValue - lastValue;
}

// Usage level 0-10 of a percentage of the line capacity: below 7.5 -> 0,
// below 15 -> 1, below 25 -> 2, then one level per 10 % up to below 95 -> 9,
// 95 and above -> 10.
int LevelOfPercentage(double percent)
{
    static const double kBounds[] = {7.5, 15.0, 25.0, 35.0, 45.0, 55.0, 65.0, 75.0, 85.0, 95.0};
    int level = 0;
    for (double bound : kBounds) {
        if (percent < bound)
            break;
        ++level;
    }
    return level;
}

// Level of one direction; -1 when no level can be given (no time passed).
int CalcTrafficLevel(int portStatus, quint64 lastTime, quint64 now, quint64 lastCounter,
                     quint64 newCounter)
{
    if (lastTime == 0)
        return 0;
    const quint64 octets = CounterDelta(lastCounter, newCounter);
    if (octets == 0)
        return 0;
    const quint64 elapsedMs = CounterDelta(lastTime, now);
    if (elapsedMs == 0)
        return -1;

    // Octets per second, truncated. Counters are device input: a huge delta
    // over a short time must not overflow the conversion.
    const double rateExact = static_cast<double>(octets) / (static_cast<double>(elapsedMs) / 1000.0);
    const double kMaxRate = 18446744073709549568.0; // largest double below 2^64
    const double rate = rateExact >= kMaxRate ? kMaxRate : std::trunc(rateExact);

    // Slow links compare bits per second, fast ones octets per second. The
    // product is taken in double so that it cannot wrap.
    double value = 0.0;
    double capacity = 0.0;
    switch (portStatus) {
    case 2:
    case 3:
        value = rate * 8.0;
        capacity = 10000000.0;
        break;
    case 4:
    case 5:
        value = rate * 8.0;
        capacity = 100000000.0;
        break;
    case 6:
        value = rate * 8.0;
        capacity = 1000000000.0;
        break;
    case 7:
        value = rate;
        capacity = 1250000000.0;
        break;
    case 9:
        value = rate;
        capacity = 312500000.0;
        break;
    case 10:
        value = rate;
        capacity = 625000000.0;
        break;
    case 13:
        value = rate;
        capacity = 3125000000.0;
        break;
    case 16:
        value = rate;
        capacity = 12500000000.0;
        break;
    default:
        // No known line speed (down, stack link, abnormal...): traffic moved.
        return 1;
    }
    // value * 100 / capacity keeps the level bounds exact (7.5 %, 15 %...).
    return LevelOfPercentage(value * 100.0 / capacity);
}

} // namespace

StModelPortInfo::StModelPortInfo()
{
    m_timer.start();
    m_lastSampleTime = 0;
}

StModelPortInfo::StModelPortInfo(int port, int portStatus, bool loopStatus, qint64 rxOctets,
                                 qint64 txOctets, int rxUsageLevel, int txUsageLevel,
                                 int sfpRxStatus, int sfpTxStatus)
    : StModelPortInfo(port, portStatus, loopStatus, rxOctets, txOctets, rxUsageLevel,
                      txUsageLevel, sfpRxStatus, sfpTxStatus, 0.0, 1, 0, 0)
{
}

StModelPortInfo::StModelPortInfo(int port, int portStatus, bool loopStatus, qint64 rxOctets,
                                 qint64 txOctets, int rxUsageLevel, int txUsageLevel,
                                 int sfpRxStatus, int sfpTxStatus, double poeSupply,
                                 int poeStatus, int poeClass, int comboMedium)
    : m_port(port), m_portStatus(portStatus), m_loopStatus(loopStatus),
      m_lastRxOctets(rxOctets), m_lastTxOctets(txOctets), m_rxUsageLevel(rxUsageLevel),
      m_txUsageLevel(txUsageLevel), m_sfpRxStatus(sfpRxStatus), m_sfpTxStatus(sfpTxStatus),
      m_poeSupply(poeSupply), m_poeStatus(poeStatus), m_poeClass(poeClass),
      m_comboMedium(comboMedium)
{
    m_timer.start();
    m_lastSampleTime = m_timer.elapsed();
}

int StModelPortInfo::UpdateTrafficLevels(quint64 rxOctets, quint64 txOctets)
{
    if (!m_timer.isValid())
        m_timer.start();
    return UpdateTrafficLevelsAt(rxOctets, txOctets, m_timer.elapsed());
}

int StModelPortInfo::UpdateTrafficLevelsAt(quint64 rxOctets, quint64 txOctets, qint64 nowMs)
{
    if (m_lastSampleTime == 0) {
        m_rxUsageLevel = 0;
        m_txUsageLevel = 0;
    } else {
        const quint64 last = static_cast<quint64>(m_lastSampleTime);
        const quint64 now = static_cast<quint64>(nowMs);
        const int rxLevel = CalcTrafficLevel(m_portStatus, last, now,
                                             static_cast<quint64>(m_lastRxOctets), rxOctets);
        const int txLevel = CalcTrafficLevel(m_portStatus, last, now,
                                             static_cast<quint64>(m_lastTxOctets), txOctets);
        if (rxLevel < 0 || txLevel < 0)
            return 0; // no time passed: keep the previous sample as it is
        m_rxUsageLevel = rxLevel;
        m_txUsageLevel = txLevel;
    }
    m_lastRxOctets = static_cast<qint64>(rxOctets);
    m_lastTxOctets = static_cast<qint64>(txOctets);
    m_lastSampleTime = nowMs;
    return 0;
}

QString StOuiList::FindVendorName(const QByteArray &oui) const
{
    for (const StOuiInfo &info : m_list) {
        if (info.m_oui == oui) // QByteArray equality needs the same length
            return info.m_vendorName;
    }
    return QString();
}
