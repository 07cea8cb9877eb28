// The route sort of the agent list and the bulk operations: keys, both
// directions, the lists it leaves as given, and equal keys in walk order.

#include "route_sort.h"

#include "test_main.h"

#include <QtTest>

namespace {

// Builds one row per route and stores its index in m_macText, which serves here as a tag and not
// as an address. Rows with the same route can then still be told apart after a sort.
QList<SlavesInfo> Rows(const QStringList &routes)
{
    QList<SlavesInfo> rows;
    for (int i = 0; i < routes.size(); ++i) {
        SlavesInfo row;
        row.m_route = routes.at(i);
        row.m_macText = QString::number(i);   // the row's place in the given list
        rows << row;
    }
    return rows;
}

// Writes each row as route#index, so PC-3 given first reads "PC-3#0". The expected lists therefore
// check the order and also which of several equal rows came first.
QStringList Order(const QList<SlavesInfo> &rows)
{
    QStringList order;
    for (const SlavesInfo &row : rows)
        order << row.m_route + QLatin1Char('#') + row.m_macText;
    return order;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. Q_OBJECT in a .cpp file needs the .moc include at the end.
class TestRouteSort : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void sort_data();
    void sort();
};

void TestRouteSort::keys_data()
{
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<QStringList>("keys");
    // Each hop takes three hex digits, and shorter routes are filled with zeros to the longest in
    // the list, so PC-3 becomes 003000 beside PC-3-1. The stack port 2.1 gives 0c9, which is 201
    // and fits 2 * 100 + 1.
    QTest::newRow("hops and a stack port")
        << QStringList{"PC", "PC-3", "PC-3-1", "PC-2.1"} << QStringList{"000000", "003000", "003001", "0c9000"};
    // A missing agent gets the all-zero key that PC also gets, so the two tie when sorted.
    QTest::newRow("missing agent") << QStringList{"-", "PC-10"} << QStringList{"000", "00a"};
    QTest::newRow("port 4095 is the last that fits") << QStringList{"PC-4095"} << QStringList{"fff"};
}

void TestRouteSort::keys()
{
    QFETCH(QStringList, routes);
    QFETCH(QStringList, keys);
    QList<StRouteSortEntry> entries;
    // All routes go into one call because the key width depends on the longest of them.
    for (const QString &route : routes)
        entries.append({route, QString(), 0});
    QVERIFY(CreateRouteSortKeys(entries));
    QStringList built;
    for (const StRouteSortEntry &entry : entries)
        built << entry.key;
    QCOMPARE(built, keys);
}

void TestRouteSort::sort_data()
{
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("ascending") << QStringList{"PC-2.1", "PC-3-1", "PC", "PC-3"} << 0
                               << QStringList{"PC#2", "PC-3#3", "PC-3-1#1", "PC-2.1#0"};
    QTest::newRow("descending") << QStringList{"PC-3", "PC", "PC-2.1", "PC-3-1"} << 1
                                << QStringList{"PC-2.1#2", "PC-3-1#3", "PC-3#0", "PC#1"};
    // As plain text PC-10 would come first; the keys 002 and 00a put it second.
    QTest::newRow("PC-10 after PC-2") << QStringList{"PC-10", "PC-2"} << 0 << QStringList{"PC-2#1", "PC-10#0"};
    // Equal keys ("PC" and the missing agents) keep their walk order, in
    // both directions.
    QTest::newRow("equal keys stay in walk order")
        << QStringList{"PC", "-", "PC-1", "-"} << 0 << QStringList{"PC#0", "-#1", "-#3", "PC-1#2"};
    // Descending does not simply reverse the ascending result: the three tied rows stay 0, 1, 3.
    QTest::newRow("equal keys descending") << QStringList{"-", "PC", "PC-1", "-"} << 1
                                           << QStringList{"PC-1#2", "-#0", "PC#1", "-#3"};
    QTest::newRow("one row") << QStringList{"PC-3"} << 0 << QStringList{"PC-3#0"};
    QTest::newRow("mode 2 leaves the list") << QStringList{"PC-3", "PC"} << 2 << QStringList{"PC-3#0", "PC#1"};
    // One unreadable route stops the whole sort. Otherwise PC#2 would move to the front.
    QTest::newRow("unreadable hop leaves the list")
        << QStringList{"PC-3", "PC-x", "PC"} << 0 << QStringList{"PC-3#0", "PC-x#1", "PC#2"};
    QTest::newRow("stack port with a bad unit leaves the list")
        << QStringList{"PC-3", "PC-a.1", "PC"} << 0 << QStringList{"PC-3#0", "PC-a.1#1", "PC#2"};
    QTest::newRow("route not from the PC leaves the list")
        << QStringList{"PC-3", "XY-1", "PC"} << 0 << QStringList{"PC-3#0", "XY-1#1", "PC#2"};
    // 4096 is hex 1000, one digit too many for a hop.
    QTest::newRow("port beyond three digits leaves the list")
        << QStringList{"PC-3", "PC-4096", "PC"} << 0 << QStringList{"PC-3#0", "PC-4096#1", "PC#2"};
}

void TestRouteSort::sort()
{
    QFETCH(QStringList, routes);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    QCOMPARE(Order(SortSlavesListByRoute(Rows(routes), mode)), expected);
    // A stable result: sorting the result again changes nothing.
    QCOMPARE(Order(SortSlavesListByRoute(SortSlavesListByRoute(Rows(routes), mode), mode)), expected);
}

TZN_TEST_APPLESS_MAIN(TestRouteSort)
#include "tst_route_sort.moc"
