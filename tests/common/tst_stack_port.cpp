// Stack port numbering: unit bases, the per-unit port lists, the mapping of
// a serial port range into the stack numbering and the port texts.

#include "add_device_info.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QtTest>

Q_DECLARE_METATYPE(QList<int>)

namespace {
const QByteArray kMac("\x00\x11\x22\x33\x44\x55", 6);
const QString kStack28 = QStringLiteral("GRV8796-28GT"); // 28 ports, stack-capable
const QString kStack52 = QStringLiteral("GRV8796-52GT"); // 52 ports, stack-capable
const QString kPlain8 = QStringLiteral("GRV7586-8G");    // 8 ports, not stack-capable
const QString kNone = QStringLiteral("None");

// The two variants differ only in the lowest bit of value 3 (0x101 against 0x100), so a different
// port count can come from nothing else.
StModelFuncInfo SlotModuleFuncInfo(bool slotModules)
{
    StModelFuncInfo func;
    func.SetValue(2, 2);
    func.SetValue(3, slotModules ? 0x101 : 0x100);
    return func;
}
} // namespace

class TestStackPort : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void portBase_data();
    void portBase();
    void countList_data();
    void countList();
    void countListFromRecord();
    void stackPortNumber_data();
    void stackPortNumber();
    void portText_data();
    void portText();
    void portFromText_data();
    void portFromText();

private:
    CTestServices m_services;
};

// Runs once before the other tests; a failure here stops them, so a changed model table shows up
// as such and not as wrong port sums.
void TestStackPort::initTestCase()
{
    // The table is data of the program; the cases below rely on these rows.
    CAddDeviceInfoManager *table = CAddDeviceInfoManager::GetInstance();
    QCOMPARE(table->GetPortCount(table->GetIndex(kStack28)), 28);
    QCOMPARE(table->GetPortCount(table->GetIndex(kStack52)), 52);
    QVERIFY(table->IsStackSupported(table->GetIndex(kStack28)));
    QVERIFY(!table->IsStackSupported(table->GetIndex(kPlain8)));
}

// Qt Test calls this after each test and each table row, also when a comparison failed and left
// the test early, so the next row does not start with a services object whose store is gone.
void TestStackPort::cleanup()
{
    CMainWindowServices::SetServices(nullptr);
}

// Ids 3 and 5 follow (id - 2) * 200: id 5 gives 3 * 200 = 600. Id 2 is the first unit with base 0,
// and ids outside the range, such as 1, 6 or -3, give 0 as well.
void TestStackPort::portBase_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("base");
    QTest::newRow("id 1") << 1 << 0;
    QTest::newRow("id 2") << 2 << 0;
    QTest::newRow("id 3") << 3 << 200;
    QTest::newRow("id 5") << 5 << 600;
    QTest::newRow("id 6") << 6 << 0;
    QTest::newRow("negative") << -3 << 0;
}

void TestStackPort::portBase()
{
    QFETCH(int, id);
    QFETCH(int, base);
    QCOMPARE(ConvertStackIdToPortBase(id), base);
}

// An offset is the running total of ports up to and including its unit. With two stack ports taken
// off, 28 and 52 become 26 and 50, so the offsets run 26, 76 and stay at 76 for the None units.
void TestStackPort::countList_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("stackStatus");
    QTest::addColumn<int>("record"); // 0 none, 1 without slot modules, 2 with
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<int>>("offsets");
    const QStringList two{kStack28, kStack52, kNone, kNone};
    QTest::newRow("stack loses two ports per unit") << two << 1 << 0 << QList<int>{26, 50, 0, 0}
                                                    << QList<int>{26, 76, 76, 76};
    QTest::newRow("no stack keeps them") << two << 0 << 0 << QList<int>{28, 52, 0, 0}
                                         << QList<int>{28, 80, 80, 80};
    QTest::newRow("record without slot modules") << two << 1 << 1 << QList<int>{26, 50, 0, 0}
                                                 << QList<int>{26, 76, 76, 76};
    QTest::newRow("slot modules keep them") << two << 1 << 2 << QList<int>{28, 52, 0, 0}
                                            << QList<int>{28, 80, 80, 80};
    // Only four names count: 4 * 26 = 104, and the 52-port unit in fifth place adds nothing.
    QTest::newRow("at most four units") << QStringList{kStack28, kStack28, kStack28, kStack28, kStack52} << 1 << 0
                                        << QList<int>{26, 26, 26, 26} << QList<int>{26, 52, 78, 104};
    QTest::newRow("no names") << QStringList() << 1 << 0 << QList<int>() << QList<int>();
}

void TestStackPort::countList()
{
    QFETCH(QStringList, names);
    QFETCH(int, stackStatus);
    QFETCH(int, record);
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, offsets);

    StModelDataInfo info;
    info.SetFuncInfo(SlotModuleFuncInfo(record == 2));
    // The 99 must vanish: the function replaces what the lists held, which the row without names
    // proves by expecting empty lists.
    QList<int> outCounts{99};
    QList<int> outOffsets{99};
    CalcStackPortCountList(record ? &info : nullptr, names, stackStatus, outCounts, outOffsets);
    QCOMPARE(outCounts, counts);
    QCOMPARE(outOffsets, offsets);
}

// Here the names and the stack status come from the record itself, and the resulting lists are
// then fed to the port mapping.
void TestStackPort::countListFromRecord()
{
    StModelDataInfo record = MakeRecord(kMac, kStack28);
    record.SetModuleNameList({kStack28, kStack28, kNone, kNone});
    record.SetStackStatus(1);
    QList<int> counts;
    QList<int> offsets;
    GetStackPortCountList(record, counts, offsets);
    QCOMPARE(counts, (QList<int>{26, 26, 0, 0}));
    QCOMPARE(offsets, (QList<int>{26, 52, 52, 52}));
    // Serial port 30 is port 4 of the second unit.
    QCOMPARE(ConvertPortNumberToStackPortNumber(30, counts, offsets), 204);
}

// The unit is the one whose range holds the port; the result is the port minus the previous
// offset, plus 200 for each unit before it: 30 - 26 + 200 = 204. Ports that cannot be placed come
// back unchanged.
void TestStackPort::stackPortNumber_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<int>("expected");
    const QList<int> c2{26, 26};
    const QList<int> o2{26, 52};
    QTest::newRow("second unit") << 30 << c2 << o2 << 204;
    QTest::newRow("last of first unit") << 26 << c2 << o2 << 26;
    QTest::newRow("first of second unit") << 27 << c2 << o2 << 201;
    QTest::newRow("last of second unit") << 52 << c2 << o2 << 226;
    QTest::newRow("beyond every unit") << 53 << c2 << o2 << 53;
    QTest::newRow("lists differ in length") << 30 << c2 << QList<int>{26} << 30;
    // The empty second unit still takes up its 200 numbers: 30 - 26 = 4 lands in the third unit,
    // 400 + 4 = 404.
    QTest::newRow("empty unit skipped") << 30 << QList<int>{26, 0, 26} << QList<int>{26, 26, 52} << 404;
    QTest::newRow("fourth unit") << 79 << QList<int>{26, 26, 26, 26} << QList<int>{26, 52, 78, 104} << 601;
    // 110 would lie in the fifth range, 105 to 130, but only four units are mapped.
    QTest::newRow("fifth entry ignored") << 110 << QList<int>{26, 26, 26, 26, 26}
                                         << QList<int>{26, 52, 78, 104, 130} << 110;
}

void TestStackPort::stackPortNumber()
{
    QFETCH(int, port);
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, offsets);
    QFETCH(int, expected);
    QCOMPARE(ConvertPortNumberToStackPortNumber(port, counts, offsets), expected);
}

void TestStackPort::portText_data()
{
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<int>("stackState"); // -1: no record at all
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("text");
    QTest::newRow("stack: fourth unit") << kStack28 << 2 << 605 << "4.5";
    QTest::newRow("stack: second unit") << kStack28 << 2 << 204 << "2.4";
    QTest::newRow("stack: first unit") << kStack28 << 2 << 5 << "1.5";
    QTest::newRow("stack: unit base") << kStack28 << 2 << 200 << "2.0";
    // The unit stops at 4, so the port part keeps growing: 805 - 600 = 205.
    QTest::newRow("stack: open-ended fourth unit") << kStack28 << 2 << 805 << "4.205";
    QTest::newRow("plain model") << kPlain8 << 0 << 5 << "5";
    QTest::newRow("plain model, port 200") << kPlain8 << 0 << 200 << "200";
    // For this model the dotted form starts above 200, not at it: 200 stays plain in the row
    // before, while 205 splits into 2 and 5.
    QTest::newRow("plain model, above 200") << kPlain8 << 0 << 205 << "2.5";
    QTest::newRow("stack-capable, not stacked") << kStack28 << 0 << 5 << "1.5";
    QTest::newRow("unknown device") << QString() << -1 << 7 << "7";
}

void TestStackPort::portText()
{
    QFETCH(QString, modelName);
    QFETCH(int, stackState);
    QFETCH(int, port);
    QFETCH(QString, text);

    CTestStore store;
    // A state of -1 leaves the store empty, so the MAC is looked up in vain and the port comes out
    // as a bare number.
    if (stackState >= 0) {
        StModelDataInfo record = MakeRecord(kMac, modelName);
        StStackInfo stack;
        stack.m_value2 = stackState;
        record.SetStackInfo(stack);
        store.AddRecord(record);
    }
    m_services.m_store = &store;
    CMainWindowServices::SetServices(&m_services);
    QCOMPARE(ConvertPortNumberToString(kMac, port), text);
}

void TestStackPort::portFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("port");
    QTest::newRow("unit and port") << "2.4" << true << 204;
    QTest::newRow("first unit") << "1.28" << true << 28;
    QTest::newRow("plain number") << "7" << true << 7;
    QTest::newRow("unit not a number") << "x.4" << false << 0;
    QTest::newRow("port not a number") << "2.x" << false << 0;
    QTest::newRow("empty port") << "2." << false << 0;
    QTest::newRow("two dots") << "1.2.3" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    // (10737420 - 1) * 200 = 2147483800 is above the largest 32-bit int, 2147483647, so the text
    // is refused instead of wrapping round.
    QTest::newRow("does not fit") << "10737420.0" << false << 0;
}

void TestStackPort::portFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, port);
    // A value no row expects: on failure the output must be left as it was, so the port column is
    // ignored for those rows.
    int out = -12345;
    QCOMPARE(ConvertStringToPortNumber(text, out), ok);
    QCOMPARE(out, ok ? port : -12345);
}

TZN_TEST_GUILESS_MAIN(TestStackPort)
#include "tst_stack_port.moc"
