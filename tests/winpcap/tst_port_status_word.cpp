/*
 * Feeds hand-built status words and bulk answers to the port status conversions and compares the
 * results with fixed values. The single-word decoders share one data table, in which a name
 * selects the function to call. The bulk tests build nested answers from small element helpers,
 * convert them, and also check what happens to old contents of the output and to empty input. The
 * last group reads supply state and power out of a detail record made by a helper. Each slot
 * builds its own input, so their order does not matter.
 */
#include "port_status_word.h"

#include "test_main.h"

#include <QtTest>

// Needed for StModelDetailInfo to be a column type in poeFromDetail_data and to be read back with
// QFETCH.
Q_DECLARE_METATYPE(StModelDetailInfo)

namespace {

// Takes 64 bits so that a word such as 0xFFFFFFFF goes in as a positive number and not as -1.
StBulkElement I(qint64 v)
{
    return StBulkElement::FromInteger(v);
}

// A plain literal passed here ends at its first zero byte. Data with zero bytes inside needs a
// QByteArray with an explicit length, as in stackInfo.
StBulkElement O(const QByteArray &bytes)
{
    return ElementFromOctets(bytes);
}

QList<StBulkElement> Ints(std::initializer_list<qint64> values)
{
    QList<StBulkElement> list;
    for (qint64 v : values)
        list.append(I(v));
    return list;
}

// The field list may be left out, which suits the entries whose type alone matters to the test.
StBulkPeripheralEntry Entry(qint64 type, const QList<StBulkElement> &fields = {})
{
    StBulkPeripheralEntry e;
    e.m_type = I(type);
    e.m_fieldList = fields;
    return e;
}

// A module entry's eleven fields: number, name, second text, seven values,
// status bits.
QList<StBulkElement> ModuleFields(qint64 number, const QByteArray &name, qint64 status)
{
    // The seven values run from 100 to 106, so each has its own number and a shifted index shows
    // up: m_values[0] must be 100 and m_values[6] must be 106.
    QList<StBulkElement> f{I(number), O(name), O("rev A")};
    for (int i = 0; i < 7; ++i)
        f.append(I(100 + i));
    f.append(I(status));
    return f;
}

// value3 is passed in separately and not taken from the number of units, so a test can make the
// two disagree. m_countA does follow the length of list A.
StModelDetailInfo DetailWithTable2(qint32 value3, int selectFlag,
                                   const QList<QPair<int, QList<qint32>>> &units)
{
    StModelDetailInfo detail;
    detail.m_selectFlag = selectFlag;
    detail.m_unitStatusTable2.m_value3 = value3;
    for (const auto &u : units) {
        StUnitStatusEntry entry;
        entry.m_unitId = u.first;
        entry.m_listA = u.second;
        entry.m_countA = u.second.size();
        detail.m_unitStatusTable2.m_unitList.append(entry);
    }
    return detail;
}

} // namespace

class TestPortStatusWord : public QObject
{
    Q_OBJECT
private slots:
    void decoders_data();
    void decoders();
    void unitStatusTable();
    void funcInfo();
    void stackInfo();
    void peripheralInfo();
    void peripheralInfoArguments();
    void moduleStatusText_data();
    void moduleStatusText();
    void poeFromDetail_data();
    void poeFromDetail();
};

// ---- Word decoders --------------------------------------------------------------

void TestPortStatusWord::decoders_data()
{
    // The decoder name is matched in decoders(). Expected results are doubles so that the power
    // rows, which have tenths, fit in the same table as the whole numbers.
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<double>("expected");

    QTest::newRow("link 0") << "link" << 0x00000000u << 0.0;
    // The low byte alone counts: 0xFFFFFF0B gives 0x0B, which is 11. That is the highest value
    // kept here; 12 and 255 become 0.
    QTest::newRow("link 11") << "link" << 0xFFFFFF0Bu << 11.0;
    QTest::newRow("link 12") << "link" << 0x0000000Cu << 0.0;
    QTest::newRow("link 0xFF") << "link" << 0x000000FFu << 0.0;

    // In the row names, s is the word shifted right by 25, its top seven bits: 0x0A000000 gives 5.
    QTest::newRow("speed s=5") << "speed" << 0x0A000000u << 5.0;
    // With s at 0 the low part of the word decides: 6 and 11 give 8, while 3 gives 11. The rows
    // for s at 2, 12, 17 and 127 end the same way, 17 giving 11 because its low part is 0.
    QTest::newRow("speed s=0 low 6") << "speed" << 0x00000006u << 8.0;
    QTest::newRow("speed s=0 low 3") << "speed" << 0x00000003u << 11.0;
    QTest::newRow("speed s=0 low 11") << "speed" << 0x0000000Bu << 8.0;
    QTest::newRow("speed s=1") << "speed" << (1u << 25) << 0.0;
    QTest::newRow("speed s=2 low 6") << "speed" << ((2u << 25) | 6) << 8.0;
    // From here the result is mostly not s itself: 3 and 4 both give 2, 6 gives 4, 7 gives 6 and 8
    // gives 7, while 9, 10, 11, 13 and 16 come back unchanged.
    QTest::newRow("speed s=3") << "speed" << (3u << 25) << 2.0;
    QTest::newRow("speed s=4") << "speed" << (4u << 25) << 2.0;
    QTest::newRow("speed s=6") << "speed" << (6u << 25) << 4.0;
    QTest::newRow("speed s=7") << "speed" << (7u << 25) << 6.0;
    QTest::newRow("speed s=8") << "speed" << (8u << 25) << 7.0;
    QTest::newRow("speed s=9") << "speed" << (9u << 25) << 9.0;
    QTest::newRow("speed s=10") << "speed" << (10u << 25) << 10.0;
    QTest::newRow("speed s=11") << "speed" << (11u << 25) << 11.0;
    QTest::newRow("speed s=12 low 11") << "speed" << ((12u << 25) | 11) << 8.0;
    QTest::newRow("speed s=13") << "speed" << (13u << 25) << 13.0;
    QTest::newRow("speed s=16") << "speed" << (16u << 25) << 16.0;
    QTest::newRow("speed s=17") << "speed" << (17u << 25) << 11.0;
    QTest::newRow("speed s=127 low 6") << "speed" << 0xFE000006u << 8.0;

    QTest::newRow("poe function 2") << "poefunc" << 0x00000002u << 2.0;
    QTest::newRow("poe function 3") << "poefunc" << 0x00000003u << 0.0;
    // The bits above the low four must be ignored: 0xFFFFFFF1 gives 1.
    QTest::newRow("poe function high bits") << "poefunc" << 0xFFFFFFF1u << 1.0;

    // The status sits from bit 16 upwards. 0x15 is 21 and is kept, while 0x16, one higher, already
    // falls back to 15, as does 0xFF.
    QTest::newRow("poe status 0x16") << "poestatus" << 0x00160000u << 15.0;
    QTest::newRow("poe status 0x05") << "poestatus" << 0x00050000u << 5.0;
    QTest::newRow("poe status 15") << "poestatus" << 0x000F0000u << 15.0;
    QTest::newRow("poe status 21") << "poestatus" << 0x00150000u << 21.0;
    QTest::newRow("poe status 0xFF") << "poestatus" << 0xFFFF0000u << 15.0;

    // The low 16 bits are a signed number of tenths: 0xFFF6 is -10, so -1.0, and 0x007D is 125, so
    // 12.5 whatever the upper half holds. 0x8000 is the lowest possible value, -32768 tenths.
    QTest::newRow("power -1.0") << "power" << 0x0000FFF6u << -1.0;
    QTest::newRow("power 12.5") << "power" << 0xABCD007Du << 12.5;
    QTest::newRow("power min") << "power" << 0x00008000u << -3276.8;

    // The number from bit 16 upwards decides. 17 and 19 are valid and their outer neighbours 16
    // and 20 are not, which pins both ends of the range.
    QTest::newRow("combo invalid 16") << "comboinvalid" << 0x00100000u << 1.0;
    QTest::newRow("combo valid 17") << "comboinvalid" << 0x00110000u << 0.0;
    QTest::newRow("combo valid 19") << "comboinvalid" << 0x00130000u << 0.0;
    QTest::newRow("combo invalid 20") << "comboinvalid" << 0x00140000u << 1.0;

    // The upper half is 0x0011, or 17, one of the valid values above; the result comes from the
    // low part and runs backwards, 4 to 2, 5 to 1 and 6 to 0.
    QTest::newRow("combo 4") << "combo" << 0x00110004u << 2.0;
    QTest::newRow("combo 5") << "combo" << 0x00110005u << 1.0;
    QTest::newRow("combo 6") << "combo" << 0x00110006u << 0.0;

    // The argument is a plain status number and not a packed word. Two runs are mapped: 2, 5 and 6
    // lose one, while 18 and 21 lose twelve, giving 6 and 9. Numbers next to the runs, 1, 7 and
    // 22, give 0.
    QTest::newRow("class of 5") << "class" << 5u << 4.0;
    QTest::newRow("class of 2") << "class" << 2u << 1.0;
    QTest::newRow("class of 6") << "class" << 6u << 5.0;
    QTest::newRow("class of 18") << "class" << 18u << 6.0;
    QTest::newRow("class of 21") << "class" << 21u << 9.0;
    QTest::newRow("class of 1") << "class" << 1u << 0.0;
    QTest::newRow("class of 7") << "class" << 7u << 0.0;
    QTest::newRow("class of 22") << "class" << 22u << 0.0;
}

void TestPortStatusWord::decoders()
{
    QFETCH(QString, decoder);
    QFETCH(quint32, word);
    QFETCH(double, expected);
    // No row expects -999, so a decoder name that matches no branch fails and does not pass by
    // chance.
    double got = -999;
    if (decoder == QLatin1String("link"))
        got = ConvertExtFuncToLinkStatus(word);
    else if (decoder == QLatin1String("speed"))
        got = ConvertExtFuncToPortSpeed(word);
    else if (decoder == QLatin1String("poefunc"))
        got = ConvertExtFuncToPoeFunction(word);
    else if (decoder == QLatin1String("poestatus"))
        got = ConvertExtFuncToPoeStatus(word);
    else if (decoder == QLatin1String("power"))
        got = ConvertExtFuncToPoeSupplyPower(word);
    else if (decoder == QLatin1String("comboinvalid"))
        got = IsExtFuncComboStatusInvalid(word) ? 1 : 0;
    else if (decoder == QLatin1String("combo"))
        got = ConvertExtFuncToComboPortStatus(word);
    else if (decoder == QLatin1String("class"))
        got = ConvertPoeStatusToPoeClass(static_cast<int>(word));
    QCOMPARE(got, expected);
}

// ---- Bulk answers -----------------------------------------------------------------

void TestPortStatusWord::unitStatusTable()
{
    StBulkPortAllGroup group;
    // The header elements go to m_value1 to m_value5 in order, so the fourth, 0, is what must
    // overwrite the 55 set in m_value4 below.
    const qint64 header[5] = {7, 1, 3, 0, 3};
    for (int i = 0; i < 5; ++i)
        group.m_header[static_cast<size_t>(i)] = I(header[i]);
    group.m_firstList = Ints({10, -20});
    StBulkPortAllUnit u1;
    u1.m_unitId = I(2);
    u1.m_countA = I(3);
    u1.m_countB = I(1);
    u1.m_listA = Ints({1, 2, 0x7FFFFFFF});
    u1.m_listB = Ints({0xFFFFFFFFLL}); // a status word with every bit set
    StBulkPortAllUnit u2;
    u2.m_unitId = I(3);
    group.m_unitList = {u1, u2};
    // A full copy of the first group with another first value. The result must still have 7 and
    // two units, not 99 or four units, so just the first group is used.
    StBulkPortAllGroup second = group;
    second.m_header[0] = I(99);

    StUnitStatusTable table;
    table.m_value4 = 55; // replaced, not merged
    QCOMPARE(ConvertExtFuncToUnitStatusTable(StBulkPortAll{group, second}, table), 0);
    QCOMPARE(table.m_value1, 7);
    QCOMPARE(table.m_value3, 3);
    QCOMPARE(table.m_value4, 0);
    QCOMPARE(table.m_value5, 3);
    QCOMPARE(table.m_list, (QList<qint32>{10, -20}));
    QCOMPARE(table.m_unitList.size(), 2);
    QCOMPARE(table.m_unitList[0].m_unitId, 2);
    QCOMPARE(table.m_unitList[0].m_countA, 3);
    QCOMPARE(table.m_unitList[0].m_countB, 1);
    QCOMPARE(table.m_unitList[0].m_listA, (QList<qint32>{1, 2, 0x7FFFFFFF}));
    // The cast compares the bits, since the word does not fit a signed 32-bit number as a positive
    // value. value(0) yields 0 for an empty list, so a missing entry fails the compare without an
    // index out of range.
    QCOMPARE(static_cast<quint32>(table.m_unitList[0].m_listB.value(0)), 0xFFFFFFFFu);
    QCOMPARE(table.m_unitList[1].m_unitId, 3);
    QVERIFY(table.m_unitList[1].m_listA.isEmpty());

    // An answer without groups still returns 0, but it must clear the 7 and the two units that the
    // call above left in the table.
    QCOMPARE(ConvertExtFuncToUnitStatusTable(StBulkPortAll(), table), 0);
    QCOMPARE(table.m_value1, 0);
    QVERIFY(table.m_unitList.isEmpty());
}

void TestPortStatusWord::funcInfo()
{
    StBulkSettingInfo answer;
    // Each place holds its index plus one, so a value that lands in the wrong place is noticed.
    // Index 3 gets 0x107, which needs more than one byte, to show that values are not cut to eight
    // bits.
    for (int i = 0; i < StBulkSettingInfo::kValueCount; ++i)
        answer.m_values[static_cast<size_t>(i)] = I(i == 3 ? 0x107 : i + 1);
    // Set after the loop, which would otherwise overwrite it with 13. A negative value must come
    // through unchanged.
    answer.m_values[12] = I(-1);
    StModelFuncInfo info;
    QCOMPARE(ConvertExtFuncToFuncInfo(answer, info), 0);
    QCOMPARE(info.GetValue(0), 1);
    QCOMPARE(info.GetValue(3), 0x107);
    QCOMPARE(info.GetValue(11), 12);
    QCOMPARE(info.GetValue(12), -1);
}

void TestPortStatusWord::stackInfo()
{
    StBulkStackGroup group;
    group.m_header = {I(1), I(2), I(2)};
    StBulkStackMember m1;
    // Each octet field is longer than what is kept: 70 letters are cut to 64, the seven-byte
    // address to six, and the second text ends at its zero byte, so "junk" is dropped.
    m1.m_values = {I(1), I(5), I(6), O(QByteArray(70, 'a')), O(QByteArray("\x00\x11\x22\x33\x44\x55\x66", 7)),
                   O(QByteArray("GRV8796-28GT\0junk", 17)), I(7), I(8), I(-9)};
    StBulkStackMember m2;
    m2.m_values = {I(2), I(0), I(0), O("x"), O("\x01\x02"), O(""), I(0), I(0), I(0)};
    group.m_memberList = {m1, m2};

    StStackInfo info;
    StStackUnitInfo existing;
    existing.m_unitNo = 42;
    // Because of this entry, the decoded members are found at places 1 and 2 of the list, not at 0
    // and 1.
    info.m_unitList.append(existing); // the out list is appended to
    QCOMPARE(ConvertExtFuncToStackInfoList(StBulkStackInfo{group}, info), 0);
    QCOMPARE(info.m_value1, 1);
    QCOMPARE(info.m_value2, 2);
    QCOMPARE(info.m_value3, 2);
    QCOMPARE(info.m_unitList.size(), 3);
    const StStackUnitInfo &u = info.m_unitList.at(1);
    QCOMPARE(u.m_unitNo, 1);
    QCOMPARE(u.m_value3, 6);
    QCOMPARE(u.m_text1, QByteArray(64, 'a'));
    QCOMPARE(u.m_macAddr, QByteArray("\x00\x11\x22\x33\x44\x55", 6));
    QCOMPARE(u.m_text2, QByteArray("GRV8796-28GT"));
    QCOMPARE(u.m_value9, -9);
    // A short address is padded to six bytes.
    QCOMPARE(info.m_unitList.at(2).m_macAddr, QByteArray("\x01\x02\x00\x00\x00\x00", 6));

    StStackInfo empty;
    QCOMPARE(ConvertExtFuncToStackInfoList(StBulkStackInfo(), empty), 0);
    QVERIFY(empty.m_unitList.isEmpty());
}

void TestPortStatusWord::peripheralInfo()
{
    // Environment block: unit 1 with a negative temperature, a healthy fan
    // and a failed one; unit 2 with "not reported" and an unknown word.
    StBulkPeripheralBlock env;
    env.m_type = I(1);
    StBulkPeripheralUnit u1;
    u1.m_unitId = I(1);
    // The top byte is the kind of reading: 1 for temperature, 2 for a fan. In 0x01000033 the low
    // part is 0x33, or 51; bit 0 is the sign and the rest, 25, the value, giving -25. Both fan
    // words carry 0x0BB8, which is 3000. The second has a 1 in bits 20 to 23 and is the failed
    // one, which sets m_state to 1.
    u1.m_valueList = Ints({0x01000033, 0x02000BB8, 0x02130BB8});
    StBulkPeripheralUnit u2;
    u2.m_unitId = I(2);
    // The unknown word stands in the middle on purpose: it is logged and skipped, and the
    // temperature word after it must still be read.
    u2.m_valueList = Ints({0x013001FF, 0x07000000, 0x01300032});
    env.m_unitList = {u1, u2};

    // Module block: unit 1 has entries of type 1, 3, 2, 4 (unknown) and 3;
    // unit 2 none; a third unit has no record and is dropped.
    StBulkPeripheralBlock modules;
    modules.m_type = I(2);
    // The module units have no unit number set, so they can be matched to the environment units by
    // position alone. The third position has no partner there.
    StBulkPeripheralUnit m1;
    m1.m_entryList = {Entry(1), Entry(3, ModuleFields(1, "PSU-A", 0x102)), Entry(2), Entry(4),
                      Entry(3, ModuleFields(2, QByteArray("PSU-B\0\0", 7), 0))};
    StBulkPeripheralUnit m3;
    m3.m_entryList = {Entry(3, ModuleFields(9, "lost", 1))};
    modules.m_unitList = {m1, StBulkPeripheralUnit(), m3};

    // A block of an unknown type that repeats the fan words of unit 1. It must be ignored, or the
    // record count or the slot list checked below would grow.
    StBulkPeripheralBlock other;
    other.m_type = I(9);
    other.m_unitList = {u1};

    QList<StPeripheralInfo> out;
    out.append(StPeripheralInfo()); // emptied first
    // Expected messages have to be announced before the call that logs them, and Qt Test fails the
    // slot if one does not appear. The pattern leaves the number in the brackets open.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(
        "\\[ERR\\]\\[ConvertExtFuncToPeripheralInfo\\]\\[\\d+\\] UnknownPeripheralID:0x07$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(
        "\\[ERR\\]\\[ConvertExtFuncToPeripheralInfo\\]\\[\\d+\\] UnknownPeripheralID:0x04$"));
    const StBulkPeripheralAll answer{env, modules, other};
    QCOMPARE(ConvertExtFuncToPeripheralInfo(&answer, &out), 0);
    QCOMPARE(out.size(), 2);

    const StPeripheralInfo &a = out.at(0);
    QCOMPARE(a.m_unitId, 1);
    QCOMPARE(a.m_level, -25);
    QCOMPARE(a.m_code, 0);
    QCOMPARE(a.m_state, 1);
    QCOMPARE(a.m_slotValueList,
             (QList<QPair<int, quint16>>{qMakePair(1, quint16(3000)), qMakePair(2, quint16(3000))}));
    // Of the five entries in the first unit, just the two of type 3 become modules, in their
    // original order.
    QCOMPARE(a.m_moduleList.size(), 2);
    QCOMPARE(a.m_moduleList[0].m_number, 1);
    QCOMPARE(a.m_moduleList[0].m_name, QStringLiteral("PSU-A"));
    QCOMPARE(a.m_moduleList[0].m_text2, QStringLiteral("rev A"));
    QCOMPARE(a.m_moduleList[0].m_values[0], 100);
    QCOMPARE(a.m_moduleList[0].m_values[6], 106);
    QCOMPARE(a.m_moduleList[0].m_statusText, QStringLiteral("Failed(In)"));
    // The name was sent with two zero bytes at the end, which must not become part of the text.
    QCOMPARE(a.m_moduleList[1].m_name, QStringLiteral("PSU-B"));
    QCOMPARE(a.m_moduleList[1].m_statusText, QStringLiteral("None"));

    const StPeripheralInfo &b = out.at(1);
    QCOMPARE(b.m_unitId, 2);
    // Bits 20 to 23 give the code, so 0x01300032 yields 3. Its low part, 0x32, is 50, and halving
    // that gives the level of 25.
    QCOMPARE(b.m_code, 3);
    QCOMPARE(b.m_level, 25); // the last temperature word wins; bit 0 clear
    QCOMPARE(b.m_state, 0);
    QVERIFY(b.m_slotValueList.isEmpty());
    QVERIFY(b.m_moduleList.isEmpty());

    // 255 stays 255 whatever the sign bit says.
    StBulkPeripheralBlock only;
    only.m_type = I(1);
    StBulkPeripheralUnit u;
    u.m_unitId = I(4);
    // The low part 0x1FF is 511. Without bit 0 it is 255, and the set sign bit would make that
    // -255 if 255 were treated like other readings.
    u.m_valueList = Ints({0x013001FF});
    only.m_unitList = {u};
    const StBulkPeripheralAll single{only};
    QCOMPARE(ConvertExtFuncToPeripheralInfo(&single, &out), 0);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].m_level, 255);
    QCOMPARE(out[0].m_code, 3);
}

void TestPortStatusWord::peripheralInfoArguments()
{
    QList<StPeripheralInfo> out{StPeripheralInfo()};
    const StBulkPeripheralAll answer;
    QCOMPARE(ConvertExtFuncToPeripheralInfo(nullptr, &out), -1);
    // The one record is still there, so the arguments are checked before the output list is
    // emptied. With a valid but empty answer, below, the list is emptied.
    QCOMPARE(out.size(), 1);
    QCOMPARE(ConvertExtFuncToPeripheralInfo(&answer, nullptr), -1);
    QCOMPARE(ConvertExtFuncToPeripheralInfo(&answer, &out), 0);
    QVERIFY(out.isEmpty());
}

void TestPortStatusWord::moduleStatusText_data()
{
    // The lowest set bit picks the text: 0x102 has bits 1 and 8 and gives the text of bit 1, and
    // 0x600 has bits 9 and 10 and gives that of bit 9.
    QTest::addColumn<qint64>("bits");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "None";
    // Bit 14 is past the last bit looked at, so it counts as no bit at all. Bits 5 and 7 are
    // different: they are found but have no text, which gives an empty string and not "None".
    QTest::newRow("bit 14 only") << qint64(1 << 14) << "None";
    QTest::newRow("bit 0") << qint64(1) << "Powered";
    QTest::newRow("bits 1 and 8") << qint64(0x102) << "Failed(In)";
    QTest::newRow("bit 2") << qint64(1 << 2) << "Failed(Out)";
    QTest::newRow("bit 3") << qint64(1 << 3) << "Failed(Temp)";
    QTest::newRow("bit 4") << qint64(1 << 4) << "Failed(FAN)";
    QTest::newRow("bit 5") << qint64(1 << 5) << "";
    QTest::newRow("bit 7") << qint64(1 << 7) << "";
    QTest::newRow("bit 8") << qint64(1 << 8) << "No AC-cable";
    QTest::newRow("bit 9") << qint64(1 << 9) << "Wrong module";
    QTest::newRow("bit 13") << qint64(1 << 13) << "Powered";
    QTest::newRow("bits 10 and 9") << qint64(0x600) << "Wrong module";
}

void TestPortStatusWord::moduleStatusText()
{
    QFETCH(qint64, bits);
    QFETCH(QString, text);
    QCOMPARE(ConvertPeripheralModuleStatusText(bits), text);
}

// ---- Unit status table 2 -------------------------------------------------------------

void TestPortStatusWord::poeFromDetail_data()
{
    QTest::addColumn<StModelDetailInfo>("detail");
    QTest::addColumn<int>("funcValue4");
    QTest::addColumn<bool>("stateFound");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("powerFound");
    QTest::addColumn<double>("power");

    // In list A the second number is the state and the third the power in tenths, so 3700 means
    // 370.0. Select flag 0 picks unit 2 and flag 1 picks unit 3; flag 5 matches neither, and the
    // first unit is used.
    const QList<QPair<int, QList<qint32>>> units{{2, {0, 1, 3700}}, {3, {0, 2, 1250}}};
    QTest::newRow("selected unit 2") << DetailWithTable2(3, 0, units) << 2 << true << 1 << true << 370.0;
    QTest::newRow("selected unit 3") << DetailWithTable2(3, 1, units) << 2 << true << 2 << true << 125.0;
    QTest::newRow("unit missing: first") << DetailWithTable2(3, 5, units) << 2 << true << 1 << true << 370.0;
    // The function value must have bit 1 set for the power to be reported: 2 has it, 5 (binary
    // 101) does not. The state does not depend on it.
    QTest::newRow("power needs bit 1") << DetailWithTable2(3, 1, units) << 5 << true << 2 << false << 0.0;
    // A value3 of 1 blocks both results although two units are in the list, so the count is taken
    // from the field and not from the list.
    QTest::newRow("count not above 1") << DetailWithTable2(1, 0, units) << 2 << false << 0 << false << 0.0;
    // Two numbers are enough for the state but not for the power, and a single number is enough
    // for neither.
    QTest::newRow("short list A") << DetailWithTable2(2, 0, {{2, {0, 1}}}) << 2 << true << 1 << false << 0.0;
    QTest::newRow("shorter list A") << DetailWithTable2(2, 0, {{2, {0}}}) << 2 << false << 0 << false << 0.0;
    QTest::newRow("no units") << DetailWithTable2(3, 0, {}) << 2 << false << 0 << false << 0.0;
}

void TestPortStatusWord::poeFromDetail()
{
    QFETCH(StModelDetailInfo, detail);
    QFETCH(int, funcValue4);
    QFETCH(bool, stateFound);
    QFETCH(int, state);
    QFETCH(bool, powerFound);
    QFETCH(double, power);
    // Both outputs start at 0, which is also what the rows without a result expect, so a failed
    // call must not leave some other number behind.
    int gotState = 0;
    double gotPower = 0.0;
    QCOMPARE(GetPoeSupplyStateFromDetail(detail, gotState), stateFound);
    QCOMPARE(gotState, state);
    QCOMPARE(GetPoeMaxSupplyPowerFromDetail(detail, funcValue4, gotPower), powerFound);
    QCOMPARE(gotPower, power);
}

TZN_TEST_GUILESS_MAIN(TestPortStatusWord)
#include "tst_port_status_word.moc"
