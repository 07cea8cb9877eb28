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

// A counter that went backwards by more than half its range was restarted
// or cleared, not wrapped: no link moves 2^63 octets between two samples.
constexpr quint64 kResetDistance = quint64(1) << 63;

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

// Nominal bits per second of a link code; 0 for a code without one (down,
// stack link, abnormal...).
double NominalBitsPerSecond(int portStatus)
{
    switch (portStatus) {
    case 2:
    case 3:
        return 10e6;
    case 4:
    case 5:
        return 100e6;
    case 6:
        return 1e9;
    case 7:
        return 10e9;
    case 9:
        return 2.5e9;
    case 10:
        return 5e9;
    case 13:
        return 25e9;
    case 16:
        return 100e9;
    default:
        return 0.0;
    }
}

} // namespace

int StModelPortInfo::CalcTrafficLevel(int portStatus, quint64 lastTime, quint64 now, quint64 lastCounter,
                                      quint64 newCounter)
{
    if (lastTime == 0)
        return 0;
    const quint64 octets = CounterDelta(lastCounter, newCounter);
    if (octets == 0)
        return 0;
    const quint64 elapsedMs = CounterDelta(lastTime, now);
    if (elapsedMs == 0)
        return kNoTimePassed;
    if (octets >= kResetDistance)
        return kCounterReset;

    // Octets per second, truncated. Counters are device input: a huge delta
    // over a short time must not overflow the conversion.
    const double rateExact = static_cast<double>(octets) / (static_cast<double>(elapsedMs) / 1000.0);
    const double kMaxRate = 18446744073709549568.0; // largest double below 2^64
    const double rate = rateExact >= kMaxRate ? kMaxRate : std::trunc(rateExact);

    const double nominal = NominalBitsPerSecond(portStatus);
    if (nominal <= 0.0)
        return 1; // traffic moved on a link without a known speed
    // In floating point throughout, so that neither the product nor the
    // division can wrap or truncate near a level bound.
    return LevelOfPercentage(rate * 8.0 * 100.0 / nominal);
}


StModelPortInfo::StModelPortInfo()
{
    m_timer.start();
    m_lastSampleTime = kNoSample;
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
    // The counters given here are no sample: the first traffic sample only
    // sets the baseline.
    m_timer.start();
    m_lastSampleTime = kNoSample;
}

qint64 StModelPortInfo::SampleClockMs() const
{
    // Counted from 1 ms: a sample taken in the record's first millisecond
    // must not read as kNoSample, or the next sample would only set the
    // baseline again and the first real level would come one sample late.
    return m_timer.elapsed() + 1;
}

int StModelPortInfo::UpdateTrafficLevels(quint64 rxOctets, quint64 txOctets)
{
    if (!m_timer.isValid())
        m_timer.start();
    return UpdateTrafficLevelsAt(rxOctets, txOctets, SampleClockMs());
}

int StModelPortInfo::UpdateTrafficLevelsAt(quint64 rxOctets, quint64 txOctets, qint64 nowMs)
{
    if (m_portStatus == kStackLinkCode) {
        // A stack link has no counters: it shows no usage, and it leaves no
        // baseline that the next real sample would read as traffic.
        m_rxUsageLevel = 0;
        m_txUsageLevel = 0;
        m_lastRxOctets = static_cast<qint64>(rxOctets);
        m_lastTxOctets = static_cast<qint64>(txOctets);
        m_lastSampleTime = kNoSample;
        return 0;
    }
    if (m_lastSampleTime == kNoSample) {
        m_rxUsageLevel = 0;
        m_txUsageLevel = 0;
    } else {
        const quint64 last = static_cast<quint64>(m_lastSampleTime);
        const quint64 now = static_cast<quint64>(nowMs);
        const int rxLevel = CalcTrafficLevel(m_portStatus, last, now,
                                             static_cast<quint64>(m_lastRxOctets), rxOctets);
        const int txLevel = CalcTrafficLevel(m_portStatus, last, now,
                                             static_cast<quint64>(m_lastTxOctets), txOctets);
        if (rxLevel == kNoTimePassed || txLevel == kNoTimePassed)
            return 0; // no time passed: keep the previous sample as it is
        // A restarted counter tells nothing about this interval: level 0,
        // and the new reading becomes the baseline.
        m_rxUsageLevel = rxLevel == kCounterReset ? 0 : rxLevel;
        m_txUsageLevel = txLevel == kCounterReset ? 0 : txLevel;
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
