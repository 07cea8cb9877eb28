/*
 * Builds fixed-width text keys from route texts so that plain string comparison orders devices by
 * their place in the network.
 */
#include "route_sort.h"

#include "tzn_standard_c_lib.h"

bool CreateRouteSortKeys(QList<StRouteSortEntry> &entries)
{
    // Each hop brings one dash: with "PC-3-2.5" as the deepest route the depth is 2, and "PC" gets
    // the key "000000".
    int depth = 0;
    for (const StRouteSortEntry &entry : qAsConst(entries))
        depth = std::max(depth, static_cast<int>(entry.route.count(QLatin1Char('-'))));
    const QString prefix = QStringLiteral("PC-");
    for (StRouteSortEntry &entry : entries) {
        QString hops;
        if (entry.route != QLatin1String("PC") && entry.route != QLatin1String("-")) {
            const int at = entry.route.indexOf(prefix);
            hops = at < 0 ? QString() : entry.route.mid(at + prefix.size());
            if (at < 0)
                return false;   // neither "PC", "-" nor a route from the PC
        }
        QString key;
        key.reserve(depth * 3);
        for (int i = 0; i < depth; ++i) {
            int value = 0;
            if (!hops.isEmpty()) {
                const int dash = hops.indexOf(QLatin1Char('-'));
                const QString part = dash < 0 ? hops : hops.left(dash);
                hops = dash < 0 ? QString() : hops.mid(dash + 1);
                // 0xFFF is the largest value three hexadecimal digits hold; a wider field would
                // shift the later hops and spoil the comparison. A value of 10 becomes "00a".
                if (!ConvertStringToPortNumber(part, value) || value < 0 || value > 0xFFF)
                    return false;
            }
            key += QStringLiteral("%1").arg(value, 3, 16, QLatin1Char('0'));
        }
        entry.key = key;
    }
    return true;
}

QList<SlavesInfo> SortSlavesListByRoute(const QList<SlavesInfo> &rows, int mode)
{
    return SortListByRoute(rows, mode, [](const SlavesInfo &row) { return row.m_route; });
}
