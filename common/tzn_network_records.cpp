/*
 * Builds caution and event records from caller-supplied fields and edits the port lists they
 * carry. Both record types pass their main list through the same two helpers, which re-sort it
 * after each change. The caution's second list bypasses them and keeps arrival order.
 */
#include "tzn_network_records.h"

#include <algorithm>

namespace {

void AddSortedPort(QList<uint> &list, uint port)
{
    list.append(port);
    // Sorts the whole list, not just the new entry, so a list that was stored unsorted also ends
    // up ascending: {7, 3} plus 3 gives {3, 3, 7}.
    std::sort(list.begin(), list.end());
}

void RemoveSortedPort(QList<uint> &list, uint port)
{
    list.removeAll(port);
    // Removal keeps the remaining order, so this matters only for a list that was stored unsorted;
    // an absent port removes nothing.
    std::sort(list.begin(), list.end());
}

} // namespace

// Stores portList as given, without sorting; pass it ascending, or it stays unordered until the
// next AddPort or RemovePort.
StNetworkCautionInfo::StNetworkCautionInfo(const QDateTime &time, int code,
                                           const QByteArray &macAddr,
                                           const QByteArray &macAddr2,
                                           const QList<uint> &portList,
                                           const StMacPortInfo &macPortInfo, quint8 stateFlag,
                                           const QList<uint> &portList2, int value,
                                           const QString &text, quint8 flag2, int value3)
    : m_time(time), m_code(code), m_macAddr(macAddr), m_macAddr2(macAddr2),
      m_portList(portList), m_macPortInfo(macPortInfo), m_stateFlag(stateFlag),
      m_portList2(portList2), m_value(value), m_text(text), m_flag2(flag2), m_value3(value3)
{
}

int StNetworkCautionInfo::AddPort(uint port)
{
    AddSortedPort(m_portList, port);
    return 0;
}

int StNetworkCautionInfo::RemovePort(uint port)
{
    RemoveSortedPort(m_portList, port);
    return 0;
}

int StNetworkCautionInfo::AddPort2(uint port)
{
    // A repeated port still returns 0, so the caller can't tell it from an added one: {9, 4} plus
    // 9 stays, plus 2 gives {9, 4, 2}.
    if (!m_portList2.contains(port))
        m_portList2.append(port);
    return 0;
}

// value2 and value3, like value4 and value5, are neighbouring ints, so swapped arguments compile
// silently; portList is stored unsorted here too.
StNetworkEventInfo::StNetworkEventInfo(const QDateTime &time, int code,
                                       const QByteArray &macAddr, const QByteArray &macAddr2,
                                       const QList<uint> &portList,
                                       const StMacPortInfo &macPortInfo, int value1,
                                       const QString &text1, int value2, int value3,
                                       const QString &text2, int value4, int value5)
    : m_time(time), m_code(code), m_macAddr(macAddr), m_macAddr2(macAddr2),
      m_portList(portList), m_macPortInfo(macPortInfo), m_value1(value1), m_text1(text1),
      m_value2(value2), m_value3(value3), m_text2(text2), m_value4(value4), m_value5(value5)
{
}

int StNetworkEventInfo::AddPort(uint port)
{
    AddSortedPort(m_portList, port);
    return 0;
}

int StNetworkEventInfo::RemovePort(uint port)
{
    RemoveSortedPort(m_portList, port);
    return 0;
}
