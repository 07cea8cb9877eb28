#ifndef ROUTE_SORT_H
#define ROUTE_SORT_H

// Lists of devices in the order of their places in the network. A route is
// "PC" (the switch the PC hangs on), "PC-3-2.5" (a port text per hop: a
// number, or unit.port on a stack) or "-" (known only from the snapshot).
// Ascending order lists a switch before the switches behind it; descending
// order lists the farthest switches first.

#include "main_window_services.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

// One row with its route text, and the key the sort builds for it.
struct StRouteSortEntry
{
    QString route;
    QString key;
    int index = 0;   // the row's place in the given list
};

// Builds every entry's key: one three-digit hexadecimal field per hop, as
// many fields as the deepest route has hops, missing hops "000". False when
// a hop is not a port number.
bool CreateRouteSortKeys(QList<StRouteSortEntry> &entries);

// Sorts rows by the route that routeOf gives: mode 0 ascending, 1
// descending, any other mode leaves the list as it is; so does a route that
// does not read. Rows with equal keys keep their order.
template <typename Row, typename RouteOf>
QList<Row> SortListByRoute(const QList<Row> &rows, int mode, RouteOf routeOf)
{
    if (rows.size() < 2 || (mode != 0 && mode != 1))
        return rows;
    QList<StRouteSortEntry> entries;
    entries.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        entries.append({routeOf(rows.at(i)), QString(), i});
    if (!CreateRouteSortKeys(entries))
        return rows;
    if (mode == 0)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const StRouteSortEntry &a, const StRouteSortEntry &b) { return a.key < b.key; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const StRouteSortEntry &a, const StRouteSortEntry &b) { return b.key < a.key; });
    QList<Row> sorted;
    sorted.reserve(rows.size());
    for (const StRouteSortEntry &entry : qAsConst(entries))
        sorted.append(rows.at(entry.index));
    return sorted;
}

// The agent list of the main window.
QList<SlavesInfo> SortSlavesListByRoute(const QList<SlavesInfo> &rows, int mode);

#endif // ROUTE_SORT_H
