// The trap table and the lookups of the common helpers: caution and history
// flags by event code and the detail-refresh test.

#include "event_code_table.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QtTest>

// Checks the layout of the global trap table and then the lookups that search it by event code,
// followed by the test for refreshing details. tableShape walks all rows and derives what each
// must contain from its position, while flags samples single codes. detailUpdateTarget installs a
// services object through a global pointer, and cleanup resets that pointer.
class TestEventLookups : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void tableShape();
    void flags_data();
    void flags();
    void detailUpdateTarget_data();
    void detailUpdateTarget();
};

// Qt Test runs this after each test function and data row, even when a comparison failed. The
// services object is local to its test, so the pointer must not outlive it.
void TestEventLookups::cleanup()
{
    CMainWindowServices::SetServices(nullptr);
}

void TestEventLookups::tableShape()
{
    // Pairs per trap number: the raising row, then (for most) the ending
    // row; the code carries the pair's position, not the trap number.
    int pair = -1;
    int lastTrap = -1;
    int endings = 0;
    for (const StTrapTableRow &row : g_trapTable) {
        const bool ending = (row.m_eventCode & 0xFFFF) == 1;
        if (!ending) {
            ++pair;
            lastTrap = row.m_trapNumber;
        } else {
            ++endings;
            QCOMPARE(row.m_trapNumber, lastTrap);
        }
        // The pair position sits in bits 16 and up, and the lowest bit marks the ending. Pair 13
        // raises with 0x200D0000 and ends with 0x200D0001.
        QCOMPARE(row.m_eventCode, static_cast<int32_t>(0x20000000 | (pair << 16) | (ending ? 1 : 0)));
        QCOMPARE(row.m_historyFlag, uint8_t(1));
        const bool quiet = row.m_trapNumber == 29 || row.m_trapNumber == 30;
        QCOMPARE(row.m_cautionFlag, uint8_t(ending || quiet ? 0 : 1));
    }
    // This is the last index, so there are 43 pairs; with 38 endings, five traps have no ending
    // row and the table has 81 rows.
    QCOMPARE(pair, 42);
    QCOMPARE(endings, 38);
}

void TestEventLookups::flags_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("caution");
    QTest::addColumn<int>("history");
    QTest::newRow("raising") << 0x20020000 << 1 << 1;
    QTest::newRow("ending") << 0x20020001 << 0 << 1;
    // Trap and position differ here: the 0x0D in the code is the position 13, not the trap number
    // 17.
    QTest::newRow("trap 17 at pair 13") << 0x200D0000 << 1 << 1;
    QTest::newRow("trap 29 raises no caution") << 0x201D0000 << 0 << 1;
    QTest::newRow("trap 30 ending") << 0x201E0001 << 0 << 1;
    QTest::newRow("last row") << 0x202A0001 << 0 << 1;
    // 255 stands for a code not in the table. The full code has to match, so a known pair is not
    // enough when its ending row does not exist.
    QTest::newRow("trap 0 has no ending") << 0x20000001 << 255 << 255;
    QTest::newRow("beyond the table") << 0x202B0000 << 255 << 255;
    QTest::newRow("switch code") << 21 << 255 << 255;
    QTest::newRow("no event") << 0 << 255 << 255;
}

void TestEventLookups::flags()
{
    QFETCH(int, code);
    QFETCH(int, caution);
    QFETCH(int, history);
    // QCOMPARE wants both sides of one type, and the columns are int.
    QCOMPARE(int(IsEventCautionRegist(code)), caution);
    QCOMPARE(int(IsEventHistoryRegist(code)), history);
}

void TestEventLookups::detailUpdateTarget_data()
{
    QTest::addColumn<bool>("mainWindow");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<bool>("target");
    const QByteArray mac("\x00\x11\x22\x33\x44\x55", 6);
    QTest::newRow("map view") << true << 0 << mac << true;
    QTest::newRow("agent list shown") << true << 1 << mac << false;
    QTest::newRow("empty MAC") << true << 0 << QByteArray("") << false;
    QTest::newRow("null MAC") << true << 0 << QByteArray() << false;
    // Without a window there is no display mode to ask for, and a filled MAC then counts as a
    // target.
    QTest::newRow("no main window") << false << 0 << mac << true;
}

void TestEventLookups::detailUpdateTarget()
{
    QFETCH(bool, mainWindow);
    QFETCH(int, mode);
    QFETCH(QByteArray, mac);
    QFETCH(bool, target);
    CTestServices services;
    services.m_dispSlavesMode = mode;
    // The row without a main window leaves the pointer null, as cleanup left it after the row
    // before.
    if (mainWindow)
        CMainWindowServices::SetServices(&services);
    QCOMPARE(IsDetailUpdateTarget(mac), target);
}

TZN_TEST_GUILESS_MAIN(TestEventLookups)
#include "tst_event_lookups.moc"
