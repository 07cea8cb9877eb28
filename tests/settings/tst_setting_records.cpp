/*
 * Checks the rules of the switch and port records: how codes convert, what equality compares, that
 * copies are independent, how a record crosses threads inside a QVariant, and which values mean
 * unread or factory state. In the conversions -2 marks a failed or unknown value, while a fresh or
 * cleared record holds -1. The small source and sink classes serve only the thread test: the
 * source emits in the test thread, the sink stores the record in its own thread and then raises a
 * flag. The record types are registered before the first test.
 */
#include "setting_records.h"

#include "test_main.h"

#include <QtTest>
#include <QThread>

#include <atomic>

// A receiver in another thread: the record travels through a queued signal
// inside a QVariant, as the display's execCommand signals carry it.
class RecordSink : public QObject
{
    Q_OBJECT
public:
    QVariant received;            // written before `arrived` is set
    // The test thread polls this flag. Setting it after the record, with the ordering an atomic
    // gives, is what allows the other thread to read received once the flag is true.
    std::atomic<bool> arrived{false};
public slots:
    // Runs in the thread the sink was moved to, by way of the queued connection.
    void take(int, const QVariant &value)
    {
        received = value;
        arrived = true;
    }
};

class RecordSource : public QObject
{
    Q_OBJECT
signals:
    void send(int item, const QVariant &value);
};

class TestSettingRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { RegisterSettingMetaTypes(); }

    // For type 1 the value is 5 minus the class: class 1 gives 4 and class 4 gives 1. Type 0 gives
    // 0 whatever the class says, and the other combinations in the rows give -2.
    void dscpConversions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dscpClass");
        QTest::addColumn<int>("value");
        QTest::newRow("off") << 0 << 0 << 0;
        QTest::newRow("off, class ignored") << 0 << 3 << 0;
        QTest::newRow("class 1 is priority 4") << 1 << 1 << 4;
        QTest::newRow("class 4 is priority 1") << 1 << 4 << 1;
        QTest::newRow("class 0") << 1 << 0 << -2;
        QTest::newRow("class 5") << 1 << 5 << -2;
        QTest::newRow("type 2") << 2 << 1 << -2;
        QTest::newRow("type failed") << -2 << 1 << -2;
    }
    void dscpConversions()
    {
        QFETCH(int, type);
        QFETCH(int, dscpClass);
        QFETCH(int, value);
        QCOMPARE(DscpTypeClassToValue(type, dscpClass), value);
        // Every value the record can hold goes back to the pair the switch
        // takes; failures and unknown values are sent as "off".
        int sentType = -9, sentClass = -9;
        // The preset -9 is no valid result, so an output the function failed to write would show
        // up.
        DscpValueToTypeClass(value, &sentType, &sentClass);
        // Only values from 1 upwards lead back to their pair. Type 0 with class 3 becomes 0 and
        // returns as 0 and 0, so the class is lost.
        if (value >= 1) {
            QCOMPARE(sentType, type);
            QCOMPARE(sentClass, dscpClass);
        } else {
            QCOMPARE(sentType, 0);
            QCOMPARE(sentClass, 0);
        }
    }

    // The rows stand on the first and last code of each group: 0 and 1, 2 and 4, 5 and 7, and 8
    // alone. The codes -1 and 9 lie just outside and give -2.
    void rateCodeGroup_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("group");
        for (auto row : {std::pair<int, int>{-1, -2}, {0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {7, 2}, {8, 3}, {9, -2}})
            QTest::addRow("code %d", row.first) << row.first << row.second;
    }
    void rateCodeGroup()
    {
        QFETCH(int, code);
        QFETCH(int, group);
        QCOMPARE(RateCodeGroup(code), group);
    }

    void containsValue()
    {
        const int ids[] = {1, 10, 20};
        QVERIFY(ContainsValue(20, ids, 3));
        QVERIFY(!ContainsValue(20, ids, 2));   // only the first count entries
        QVERIFY(!ContainsValue(1, ids, 0));
        // A negative count and a null array both have to end as not found, without a read.
        QVERIFY(!ContainsValue(1, ids, -5));
        QVERIFY(!ContainsValue(1, nullptr, 3));
    }

    void mirroringEquality()
    {
        StMirroringGroup g{1, 2, {{2, 0}, {3, 1}}};
        StMirroringAll a{1, {g}};
        StMirroringAll b = a;
        QVERIFY(a == b);
        b.groups.append(StMirroringGroup{5, 0, {}});
        QVERIFY(a != b);   // an extra trailing group
        // b starts again from a before each change, so that every comparison rests on a single
        // difference.
        b = a;
        b.groups[0].ports.append({4, 2});
        QVERIFY(a != b);   // an extra trailing port
        b = a;
        b.groups[0].ports[1].direction = 2;
        QVERIFY(a != b);
        b = a;
        b.use = 0;
        QVERIFY(a != b);

        // Assigning into a switch record replaces its groups, not appends.
        nowData_Switch sw;
        sw.mirroringGroups = {StMirroringGroup{9, 1, {{9, 0}}}, StMirroringGroup{8, 0, {}}};
        // The record held two groups before; equality with a, which has one, shows that nothing of
        // them remains.
        sw.SetMirroringAll(a);
        QVERIFY(sw.MirroringAll() == a);
    }

    void deepCopiesAreIndependent()
    {
        nowData_Switch sw;
        sw.mirroringGroups = {StMirroringGroup{1, 1, {{2, 0}}}};
        sw.vlanList = {vlanData{1, 1, "default", 0}};
        sw.mirroringSource[23] = 3;
        const nowData_Switch swCopy = sw;
        // Qt lists share their data until one side writes, so writing to the original after the
        // copy is what puts the independence to the test.
        sw.mirroringGroups[0].ports[0].port = 7;
        sw.vlanList[0].name = "changed";
        sw.mirroringSource[23] = 1;
        QCOMPARE(swCopy.mirroringGroups[0].ports[0].port, 2);
        QCOMPARE(swCopy.vlanList[0].name, QString("default"));
        QCOMPARE(swCopy.mirroringSource[23], 3);

        nowData_Port port;
        port.vlan[23].vlanList = {vlanData{2, 10, "office", 1}};
        port.multipleVlan[23][23] = 1;
        // The switch record was copied by construction, this one by assignment, so both ways are
        // covered.
        nowData_Port portCopy;
        portCopy = port;
        port.vlan[23].vlanList[0].flag = 0;
        port.multipleVlan[23][23] = 0;
        QCOMPARE(portCopy.vlan[23].vlanList[0].flag, 1);
        QCOMPARE(portCopy.multipleVlan[23][23], 1);
    }

    void recordsTravelThroughQueuedSignal()
    {
        QThread thread;
        RecordSink sink;
        RecordSource source;
        // The sink changes threads before the signal is sent, so its slot is run by the other
        // thread's event loop.
        sink.moveToThread(&thread);
        connect(&source, &RecordSource::send, &sink, &RecordSink::take, Qt::QueuedConnection);
        thread.start();

        nowData_Port port;
        port.txCounterType[23][4] = 27;
        port.vlan[11].access = vlanData{3, 30, "studio", 0};
        port.vlan[11].vlanList = {vlanData{2, 20, "b", 1}, vlanData{4, 40, "d", 0}};
        emit source.send(75, QVariant::fromValue(port));
        // Waiting this way keeps the test thread's own events running and gives up after 5
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(sink.arrived, 5000);
        QVERIFY(sink.received.canConvert<nowData_Port>());
        const nowData_Port got = sink.received.value<nowData_Port>();
        // The thread has to be finished before the locals go out of scope, because destroying a
        // running QThread ends the program.
        thread.quit();
        thread.wait();
        QCOMPARE(got.txCounterType[23][4], 27);
        QVERIFY(got.vlan[11].access == (vlanData{3, 30, "studio", 0}));
        QCOMPARE(got.vlan[11].vlanList.size(), 2);
        QVERIFY(got.vlan[11].vlanList[1] == (vlanData{4, 40, "d", 0}));
    }

    // Entry number and VLAN id decide; name and flag are ignored.
    void sameVlanRule()
    {
        const vlanData a{2, 10, "office", 1};
        QVERIFY(a.SameVlan(vlanData{2, 10, "other name", 0}));
        QVERIFY(!a.SameVlan(vlanData{3, 10, "office", 1}));
        QVERIFY(!a.SameVlan(vlanData{2, 11, "office", 1}));
    }

    void fixedStates_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("destPort");
        QTest::addColumn<QList<int>>("poeClass");   // ports 1..8
        QTest::newRow("8G") << 14 << 8 << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1};
        QTest::newRow("24G") << 15 << 24 << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1};
        // The record holds the switch's class codes: Class 4 is 5, Class 3 is 4.
        QTest::newRow("8PoE") << 16 << 8 << QList<int>{5, 4, 5, 4, 5, 4, 5, 4};
    }
    void fixedStates()
    {
        QFETCH(int, model);
        QFETCH(int, destPort);
        QFETCH(QList<int>, poeClass);
        nowData_Switch sw;
        nowData_Port port;
        QCOMPARE(sw.loopDetectCount, -1);
        QCOMPARE(sw.mirroringSource[23], -1);
        QCOMPARE(port.multipleVlan[23][23], -1);
        QCOMPARE(port.vlan[0].access.vlanId, -1);

        ResetSwitchDataToDefault(&sw, model);
        ResetPortDataToDefault(&port, model);
        // The factory destination is the last port of the model: 8 or 24.
        QCOMPARE(sw.mirroringDestPort, destPort);
        QCOMPARE(sw.loopDetectRecoveryTime, 300);
        QCOMPARE(sw.mirroringSource[23], 1);
        // The last element of each array is checked, so a fill that stops short is noticed.
        QCOMPARE(port.txCounterType[23][4], 19);
        QCOMPARE(port.rxCounterType[23][4], 20);
        QVERIFY(port.vlan[23].access == (vlanData{1, 1, "default", 0}));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(port.poeClass[i], poeClass.at(i));

        // Back to unread: the group list empties, every int is -1 again.
        sw.mirroringGroups = {StMirroringGroup{}};
        ClearSwitchData(&sw);
        ClearPortData(&port);
        QCOMPARE(sw.mirroringDestPort, -1);
        QVERIFY(sw.mirroringGroups.isEmpty());
        QCOMPARE(port.rxCounterType[23][4], -1);
        QCOMPARE(port.vlan[23].mode, -1);
    }
};

TZN_TEST_GUILESS_MAIN(TestSettingRecords)
#include "tst_setting_records.moc"
