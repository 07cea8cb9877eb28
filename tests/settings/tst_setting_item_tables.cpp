// The switch and port item tables as the display window and the edit dialog
// apply them: which rows each model family shows, the spans, heights,
// indentation and colours of the rows, and the item texts that differ by
// family.

#include "setting_common.h"
#include "setting_item_tables.h"

#include "test_main.h"

#include <QtTest>

namespace {

// Both ends are included: Range(0, 33) holds 34 items. A first above last gives an empty list.
QList<int> Range(int first, int last)
{
    QList<int> items;
    for (int item = first; item <= last; ++item)
        items.append(item);
    return items;
}

// Turns a model index into its family and lists, in ascending order, the items whose flag is set
// for that family. QMap::value returns a default entry for a missing key and inserts nothing, so a
// gap in the table has to be caught by the size check in presence().
QList<int> Shown(const QMap<int, StItemFlags> &table, int count, int modelIndex)
{
    const int family = SettingFamilyOfModel(modelIndex);
    QList<int> shown;
    for (int item = 0; item < count; ++item) {
        if (table.value(item)[static_cast<size_t>(family)])
            shown.append(item);
    }
    return shown;
}

} // namespace

class TestSettingItemTables : public QObject
{
    Q_OBJECT
private slots:
    void presence_data();
    void presence();
    void layout_data();
    void layout();
    void colours();
    void texts();
};

// The rows pin both families through several models each. Switch items 0 to 3, 75, 76, 79 and 80
// are common to both; the first family adds 4 to 33 and the second adds 68 to 74, 77 and 78.
void TestSettingItemTables::presence_data()
{
    QTest::addColumn<bool>("switchTable");
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("GRV8675-24G switch rows") << true << 15 << Range(0, 33) + QList<int>{75, 76, 79, 80};
    QTest::newRow("GRV8675-8G switch rows") << true << 14 << Range(0, 33) + QList<int>{75, 76, 79, 80};
    QTest::newRow("GRV6958-16G switch rows") << true << 12 << Range(0, 3) + Range(68, 80);
    QTest::newRow("GRV8675-24G port rows") << false << 15 << Range(0, 85);
    QTest::newRow("GRV8675-8PoE port rows") << false << 16 << Range(0, 85);
    // Item 86 appears here but not among the first family's port rows, which end at 85. This list
    // has 4 + 1 + 36 + 1 = 42 items.
    QTest::newRow("GRV6958-8G port rows") << false << 11 << Range(0, 3) + QList<int>{7} + Range(13, 48) + QList<int>{86};
    // Not a model of either family by name: every other model counts as the second family.
    QTest::newRow("unknown model switch rows") << true << 67 << Range(0, 3) + Range(68, 80);
}

void TestSettingItemTables::presence()
{
    QFETCH(bool, switchTable);
    QFETCH(int, modelIndex);
    QFETCH(QList<int>, shown);
    const auto &table = switchTable ? g_switchItemFlagTable : g_portItemFlagTable;
    const int count = switchTable ? int(SW_ITEM_COUNT) : int(PORT_ITEM_COUNT);
    // The size is compared first, so that a missing entry is reported as such and not as an item
    // that is merely hidden.
    QCOMPARE(table.size(), count);
    QCOMPARE(Shown(table, count, modelIndex), shown);
    // The VLAN list rows are the display window's own business on both families.
    if (switchTable) {
        for (int item = SW_ITEM_VLAN_ID; item <= SW_ITEM_VLAN_33; ++item)
            QVERIFY(!IsSwitchItemPresent(item, 0) && !IsSwitchItemPresent(item, 1));
    }
    // The argument one past the end and the argument -1 must both be answered with false.
    QVERIFY(!IsSwitchItemPresent(SW_ITEM_COUNT, 0) && !IsPortItemPresent(-1, 1));
}

// A span counts the row it starts in. Each expected list can be checked against the next heading:
// the port button in row 1 covers 8 rows, 1 to 8, and the next heading is row 9.
void TestSettingItemTables::layout_data()
{
    QTest::addColumn<bool>("switchTable");
    QTest::addColumn<int>("item");
    // rowSpanCol1, rowSpanCol3, colSpan, heightFactor, indent, edit dialog height
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("switch 5 heading") << true << 5 << QList<int>{0, 0, 3, 0, 1, 0};
    QTest::newRow("switch 6 button over 2") << true << 6 << QList<int>{0, 2, 0, 0, 2, 0};
    QTest::newRow("switch 7 two high, three in the dialog") << true << 7 << QList<int>{0, 0, 0, 2, 2, 3};
    // 25 rows from row 9 end at row 33, the last one before the heading in row 34.
    QTest::newRow("switch 9 button over 25") << true << 9 << QList<int>{0, 25, 0, 0, 2, 0};
    QTest::newRow("switch 34 heading over 2") << true << 34 << QList<int>{0, 0, 2, 0, 0, 0};
    // 33 rows from row 35 end at row 67, the row of VLAN 33.
    QTest::newRow("switch 35 VLAN 1") << true << 35 << QList<int>{0, 33, 0, 2, 2, 2};
    QTest::newRow("switch 67 VLAN 33") << true << 67 << QList<int>{0, 0, 0, 2, 2, 2};
    QTest::newRow("switch 80") << true << 80 << QList<int>{0, 0, 0, 0, 1, 0};
    QTest::newRow("port 1 button over 8") << false << 1 << QList<int>{0, 8, 0, 0, 2, 0};
    // 35 rows from row 14 end at row 48, and the text in row 16 spans 33 rows to the same end.
    // Changing one of these spans without the other would leave the columns uneven.
    QTest::newRow("port 14 button over 35") << false << 14 << QList<int>{0, 35, 0, 0, 2, 0};
    QTest::newRow("port 16 text over 33") << false << 16 << QList<int>{33, 0, 0, 0, 2, 0};
    QTest::newRow("port 50 groups") << false << 50 << QList<int>{24, 24, 0, 0, 2, 0};
    // The button covers rows 75 to 84, while the text covers only 75 to 79. Row 80 therefore
    // starts a second text span of 5 next to the same button.
    QTest::newRow("port 75 counters") << false << 75 << QList<int>{5, 10, 0, 0, 2, 0};
    QTest::newRow("port 80 receive counters") << false << 80 << QList<int>{5, 0, 0, 0, 2, 0};
    QTest::newRow("port 86 PoE supply") << false << 86 << QList<int>{0, 0, 0, 0, 1, 0};
}

void TestSettingItemTables::layout()
{
    QFETCH(bool, switchTable);
    QFETCH(int, item);
    QFETCH(QList<int>, expected);
    const StItemLayout l = (switchTable ? g_switchItemLayoutTable : g_portItemLayoutTable).value(item);
    // Port items have no dialog height to look up here; the 0 lets both tables share one list of
    // six numbers.
    const int editHeight = switchTable ? SwitchItemEditHeightFactor(item) : 0;
    QCOMPARE((QList<int>{l.rowSpanCol1, l.rowSpanCol3, l.colSpan, l.heightFactor, l.indent, editHeight}), expected);
    QCOMPARE(l.rowSpanCol2, 0);
    QCOMPARE(l.rowSpanCol2Edit, 0);
}

// Goes through all entries of both tables, so a new row with a column span has to be added to the
// heading lists above.
void TestSettingItemTables::colours()
{
    const QColor white(255, 255, 255, 255);
    const QColor grey(240, 240, 240, 255);
    const QList<int> switchHeadings{5, 8, 34};
    const QList<int> portHeadings{0, 9, 13, 49, 74};
    for (bool switchTable : {true, false}) {
        const auto &table = switchTable ? g_switchItemLayoutTable : g_portItemLayoutTable;
        const QList<int> &headings = switchTable ? switchHeadings : portHeadings;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const bool heading = headings.contains(it.key());
            QCOMPARE(it->colSpan != 0, heading);
            // Only the third of the four columns differs: grey in ordinary rows, white in
            // headings.
            const QColor value = heading ? white : grey;
            // One test function covers both tables, so the message has to name the table and the
            // item that failed.
            QVERIFY2((it->background == std::array<QColor, 4>{white, white, value, white}),
                     qPrintable(QStringLiteral("%1 item %2").arg(switchTable ? "switch" : "port").arg(it.key())));
        }
    }
}

void TestSettingItemTables::texts()
{
    const CGRV8675SettingCommon texts;
    QCOMPARE(texts.getItemNameTablePort(PORT_ITEM_KALDO_BLOCK), QStringLiteral("Kaldoフレームの遮断"));
    // The same item carries another name in the second family, so callers must choose the function
    // by family.
    QCOMPARE(texts.getItemNameTablePort_GRV6958(PORT_ITEM_KALDO_BLOCK), QStringLiteral("Kaldoフィルター"));
    QCOMPARE(texts.getItemNameTablePort_GRV6958(PORT_ITEM_SPEED), QStringLiteral("速度"));
    // Indentation: per level of the layout table, or one step.
    QCOMPARE(texts.getItemNameTableSwitch(SW_ITEM_LOOP_DETECT_ACTION, true, false),
             QStringLiteral("        ループ検出時の動作"));
    // Four spaces here against eight above: the last argument swaps the indentation by level for a
    // single step. A level is four spaces wide, so this item stands two levels deep.
    QCOMPARE(texts.getItemNameTableSwitch(SW_ITEM_LOOP_DETECT_ACTION, true, true), QStringLiteral("    ループ検出時の動作"));
    // A title at level 0 gets no spaces.
    QCOMPARE(texts.getItemNameTableSwitch(SW_ITEM_MIRRORING_TITLE, true, false), QStringLiteral("ポートミラーリング機能"));
    QCOMPARE(texts.getItemNameTableSwitch(SW_ITEM_MIRRORING_PORT_24), QStringLiteral("ポート24"));
    QCOMPARE(texts.getItemNameTableSwitch(SW_ITEM_VLAN_33), QStringLiteral("VLAN 33"));
    // An item without a name of its own gives an empty text, as does an index past the end of the
    // table.
    QCOMPARE(texts.getItemNameTablePort(PORT_ITEM_TRUNK_VLAN_2), QString());
    QCOMPARE(texts.getItemNameTableSwitch(SW_ITEM_COUNT), QString());
    QCOMPARE(texts.getMessageTable(4), QStringLiteral("隣接機器ポートはトランクポートに設定できません。"));
    // A number without a message also gives an empty text. The thread tests compare their results
    // with entries of this table by number.
    QCOMPARE(texts.getMessageTable(31), QString());
}

TZN_TEST_GUILESS_MAIN(TestSettingItemTables)
#include "tst_setting_item_tables.moc"
