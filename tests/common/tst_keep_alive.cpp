// The keep-alive list: whole-list replacement, the updated flag, copies and
// the search helper.

#include "keep_alive_state_manager.h"

#include "test_main.h"

#include <QtTest>

namespace {
// Both addresses are six equal bytes, so one small number is enough to tell entries apart:
// Entry(1, 3, 9) has parent 01 six times, port 3 and device 09 six times.
CKeepAliveConnectInfo Entry(char parent, int port, char device)
{
    CKeepAliveConnectInfo info;
    info.SetParentMacAddr(QByteArray(6, parent));
    info.SetPort(port);
    info.SetMacAddr(QByteArray(6, device));
    return info;
}
} // namespace

class TestKeepAlive : public QObject
{
    Q_OBJECT
private slots:
    void entryDefaults();
    void updatedFlag();
    void copiesAreIndependent();
    void find_data();
    void find();
};

void TestKeepAlive::entryDefaults()
{
    const CKeepAliveConnectInfo info;
    QVERIFY(info.GetParentMacAddr().isEmpty());
    QCOMPARE(info.GetPort(), 0);
    QVERIFY(info.GetMacAddr().isEmpty());
    CKeepAliveConnectInfo set;
    // The setters return 0 on success, as the manager's calls do below.
    QCOMPARE(set.SetPort(204), 0);
    QCOMPARE(set.SetParentMacAddr(QByteArray(6, '\x01')), 0);
    QCOMPARE(set.SetMacAddr(QByteArray(6, '\x02')), 0);
    QCOMPARE(set.GetPort(), 204);
}

void TestKeepAlive::updatedFlag()
{
    CKeepAliveStateManager manager;
    QCOMPARE(manager.Start(), 0);
    QVERIFY(!manager.isInformationUpdate());
    QVERIFY(manager.GetKeepAliveConnectInfoList().isEmpty());

    // Even an empty store counts, and the flag is read once.
    QCOMPARE(manager.SetKeepAliveConnectInfoList({}), 0);
    QVERIFY(manager.isInformationUpdate());
    QVERIFY(!manager.isInformationUpdate());

    const QList<CKeepAliveConnectInfo> list{Entry(1, 3, 9)};
    QCOMPARE(manager.SetKeepAliveConnectInfoList(list), 0);
    QCOMPARE(manager.SetKeepAliveConnectInfoList(list), 0); // the same list again
    // Two stores were made since the last read, yet one read uses them up: this is a flag, not a
    // counter. The second store had equal content and counts as well, since nothing compares the
    // old list with the new one.
    QVERIFY(manager.isInformationUpdate());
    QVERIFY(!manager.isInformationUpdate());
    // Storing the list the manager has just handed out raises the flag too, so a caller that
    // writes back unchanged data still reports an update.
    QCOMPARE(manager.SetKeepAliveConnectInfoList(manager.GetKeepAliveConnectInfoList()), 0);
    QVERIFY(manager.isInformationUpdate());
}

void TestKeepAlive::copiesAreIndependent()
{
    CKeepAliveStateManager manager;
    manager.SetKeepAliveConnectInfoList({Entry(1, 3, 9), Entry(1, 4, 8)});
    QList<CKeepAliveConnectInfo> copy = manager.GetKeepAliveConnectInfoList();

    // A store replaces the list, it does not merge; the earlier copy stays.
    manager.SetKeepAliveConnectInfoList({Entry(2, 7, 7)});
    QCOMPARE(copy.size(), 2);
    QCOMPARE(copy.at(1).GetPort(), 4);

    // Editing a copy does not reach the manager until it is stored.
    copy[0].SetPort(100);
    const QList<CKeepAliveConnectInfo> now = manager.GetKeepAliveConnectInfoList();
    QCOMPARE(now.size(), 1);
    QCOMPARE(now.at(0).GetPort(), 7);
    QCOMPARE(now.at(0).GetParentMacAddr(), QByteArray(6, '\x02'));
}

void TestKeepAlive::find_data()
{
    QTest::addColumn<char>("parent");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("position");
    // The rows refer to the list in find(). Parent 1 with port 2 stands at positions 1 and 2, and
    // the lower one wins.
    QTest::newRow("first of two for the same port") << char(1) << 2 << true << 1;
    QTest::newRow("device MAC plays no part") << char(1) << 1 << true << 0;
    QTest::newRow("other parent") << char(2) << 1 << true << 3;
    // Parent 2 is in the list and so is port 2, but not in the same entry. Both have to match
    // together.
    QTest::newRow("port of another parent") << char(2) << 2 << false << -1;
    QTest::newRow("unknown parent") << char(5) << 1 << false << -1;
}

void TestKeepAlive::find()
{
    QFETCH(char, parent);
    QFETCH(int, port);
    QFETCH(bool, found);
    QFETCH(int, position);
    const QList<CKeepAliveConnectInfo> list{Entry(1, 1, 7), Entry(1, 2, 8), Entry(1, 2, 9), Entry(2, 1, 7)};
    // The start value is the same -1 that the rows without a match expect in position.
    int out = -1;
    QCOMPARE(FindKeepAliveConnectInfoByParentAndPort(QByteArray(6, parent), port, list, out), found);
    QCOMPARE(out, position);
}

TZN_TEST_GUILESS_MAIN(TestKeepAlive)
#include "tst_keep_alive.moc"
