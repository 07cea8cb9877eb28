// The network manager's caution and event lists as short text rows, so a
// test compares a whole list in one line.

#ifndef TZN_MANAGER_ROWS_H
#define TZN_MANAGER_ROWS_H

#include "network_manager.h"
#include "test_helpers.h"

#include <QList>
#include <QString>
#include <QStringList>

// "code@ports" of every row, oldest first; base 16 writes the code as
// "0x…", as the event frames carry it.
template <class Row>
QStringList CodeRows(const QList<Row> &rows, int base)
{
    QStringList out;
    for (const Row &r : rows) {
        const QString code = base == 16 ? QStringLiteral("0x") + QString::number(r.GetCode(), 16)
                                        : QString::number(r.GetCode());
        out << code + QLatin1Char('@') + PortsText(r.GetPortList());
    }
    return out;
}

inline QStringList CautionRows(CNetworkManager &m, int base = 10)
{
    QList<StNetworkCautionInfo> list;
    m.GetNetowrkCautionInfo(list);
    return CodeRows(list, base);
}

inline QStringList EventRows(CNetworkManager &m, int base = 10)
{
    QList<StNetworkEventInfo> list;
    m.GetNetworkEventInfo(list);
    return CodeRows(list, base);
}

#endif
