// The bulk reply parsers: one table of element lists per function id. An
// element list is written as tokens: a number is an INTEGER, 'text' an OCTET
// STRING, N a NULL; " | " separates the replies of a multi-part table, which
// are parsed into the same list one after the other; "status=N:" starts a
// reply with a nonzero status. The result is checked as a compact dump of
// the record: elements as above, groups in braces.

#include "log_capture.h"
#include "bulk_status_parsers.h"

#include "test_main.h"

#include <QtTest>

#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>

namespace {

using TznLogCapture::CountLogLines;

// A reply as the codec delivers it: the element array comes from malloc.
StExtFuncReply MakeReply(QString text)
{
    // The zeroed reply has a null array, a count of 0 and status 0, which is what an empty reply
    // text returns.
    StExtFuncReply reply{};
    text = text.trimmed();
    if (text.startsWith(QLatin1String("status="))) {
        // For "status=3: 7 0" the digits between position 7 and the colon give status 3, and "7 0"
        // remains as the element list.
        const int colon = text.indexOf(QLatin1Char(':'));
        reply.status = text.mid(7, colon - 7).toInt();
        text = text.mid(colon + 1).trimmed();
    }
    // A space always ends a token, even between quotes, so an octet string in a table row cannot
    // contain one.
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return reply;
    // The array is allocated here but not freed by the test code: the parser takes it over, and
    // Run checks that it was released.
    reply.elements = static_cast<StKaldoElement *>(std::malloc(sizeof(StKaldoElement) * size_t(tokens.size())));
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &t = tokens.at(i);
        StKaldoElement e;
        // The tests run from the most specific form to the least. What is neither N nor quoted
        // goes through toLongLong, which yields 0 for text that is no number, so a mistyped token
        // becomes the integer 0.
        if (t == QLatin1String("N"))
            e = StKaldoElement::Null();
        else if (t.startsWith(QLatin1Char('\'')))
            e = ElementFromOctets(t.mid(1, t.size() - 2).toUtf8());
        else
            e = StKaldoElement::FromInteger(t.toLongLong());
        // The malloc storage holds no constructed elements that could be assigned to, so the bytes
        // are copied in. The cast to void * keeps the compiler from warning about a raw copy into
        // a class type.
        std::memcpy(static_cast<void *>(&reply.elements[i]), &e, sizeof e);
    }
    reply.elementCount = tokens.size();
    return reply;
}

// Writes an element in the notation MakeReply reads, so a row's input and its expected dump can be
// compared by eye. An element that is neither NULL nor an octet string is printed as an integer.
QString E(const StKaldoElement &e)
{
    if (e.IsNull())
        return QStringLiteral("N");
    if (e.IsOctetString())
        return QLatin1Char('\'') + QString::fromUtf8(ElementOctets(e)) + QLatin1Char('\'');
    return QString::number(e.Integer());
}

// Takes fixed arrays and lists alike. An empty container gives an empty string, which is why the
// dumps contain bare "{}" and "()".
template <typename Container>
QString L(const Container &elements)
{
    QStringList parts;
    for (const StKaldoElement &e : elements)
        parts.append(E(e));
    return parts.join(QLatin1Char(' '));
}

// The space goes before each pair, so the result can be appended straight after a pair count: "1"
// and one pair give "1 10/11", while "0" without pairs stays "0".
QString Pairs(const QList<StBulkElementPair> &pairs)
{
    QString out;
    for (const StBulkElementPair &p : pairs)
        out += QLatin1Char(' ') + E(p.m_x) + QLatin1Char('/') + E(p.m_y);
    return out;
}

// The head stands before the brackets and the entries inside them. The count sent in the reply is
// not part of the dump, so a count of -3 shows up merely as "7 []".
QString Dump(const StBulkKaldoInfo &r)
{
    QStringList entries;
    for (const auto &entry : r.m_entryList)
        entries.append(L(entry.m_values));
    return E(r.m_head) + QStringLiteral(" [") + entries.join(QLatin1Char(';')) + QLatin1Char(']');
}

// Both counts are printed beside the lists they describe, so a count that disagrees with its list
// shows: "2 [1 1 10/11;2 0]" is two entries, number 1 with one pair and number 2 with none.
QString Dump(const StBulkMirroringAll &r)
{
    QStringList entries;
    for (const auto &entry : r.m_entryList)
        entries.append(E(entry.m_number) + QLatin1Char(' ') + E(entry.m_pairCount) + Pairs(entry.m_pairList));
    return E(r.m_entryCount) + QStringLiteral(" [") + entries.join(QLatin1Char(';')) + QLatin1Char(']');
}

// The record has 13 fixed places, and places the reply did not fill appear as 0.
QString Dump(const StBulkSettingInfo &r)
{
    return L(r.m_values);
}

QString Dump(const StBulkStackInfo &list)
{
    QStringList groups;
    for (const auto &g : list) {
        QStringList members;
        for (const auto &m : g.m_memberList)
            members.append(L(m.m_values));
        groups.append(L(g.m_header) + QLatin1Char('{') + members.join(QLatin1Char(';')) + QLatin1Char('}'));
    }
    return groups.join(QStringLiteral(" | "));
}

// In "9 0 2 0 3{11 12}{1 2 1 (5 6)(7)}" the five header values come first, then the first list,
// then the units: unit 1 with counts 2 and 1 and the two lists those counts describe.
QString Dump(const StBulkPortAll &list)
{
    QStringList groups;
    for (const auto &g : list) {
        QStringList units;
        for (const auto &u : g.m_unitList)
            units.append(E(u.m_unitId) + QLatin1Char(' ') + E(u.m_countA) + QLatin1Char(' ') + E(u.m_countB)
                         + QStringLiteral(" (") + L(u.m_listA) + QStringLiteral(")(") + L(u.m_listB)
                         + QLatin1Char(')'));
        groups.append(L(g.m_header) + QLatin1Char('{') + L(g.m_firstList) + QStringLiteral("}{")
                      + units.join(QLatin1Char(';')) + QLatin1Char('}'));
    }
    return groups.join(QStringLiteral(" | "));
}

// In "9 0 1{3 1('x') 2(5 N)}" port 3 carries attribute 1 with one value and attribute 2 with two.
// The attribute and value counts of the reply are not printed.
QString Dump(const StBulkPortAllV2 &list)
{
    QStringList groups;
    for (const auto &g : list) {
        QStringList ports;
        for (const auto &p : g.m_portList) {
            QString port = E(p.m_number);
            for (const auto &a : p.m_attributeList)
                port += QLatin1Char(' ') + E(a.m_id) + QLatin1Char('(') + L(a.m_valueList) + QLatin1Char(')');
            ports.append(port);
        }
        groups.append(L(g.m_header) + QLatin1Char('{') + ports.join(QLatin1Char(';')) + QLatin1Char('}'));
    }
    return groups.join(QStringLiteral(" | "));
}

QString Dump(const StBulkVlanPortModeAll &list)
{
    QStringList entries;
    for (const auto &e : list)
        entries.append(E(e.m_a) + QLatin1Char(' ') + E(e.m_b) + QLatin1Char(' ') + E(e.m_c) + QLatin1Char(' ')
                       + E(e.m_pairCount) + Pairs(e.m_pairList));
    return entries.join(QStringLiteral(" | "));
}

QString Dump(const StBulkVlanPortVlanAll &list)
{
    QStringList groups;
    for (const auto &g : list)
        groups.append(L(g.m_header) + QLatin1Char('{') + L(g.m_valueList) + QLatin1Char('}'));
    return groups.join(QStringLiteral(" | "));
}

// A unit shows its plain values in parentheses and its typed entries in brackets. Both are always
// walked, so "4() 1[]" means unit 4 without values and with one entry of type 1 that has no
// fields.
QString Dump(const StBulkPeripheralAll &list)
{
    QStringList blocks;
    for (const auto &b : list) {
        QStringList units;
        for (const auto &u : b.m_unitList) {
            QString unit = E(u.m_unitId) + QLatin1Char('(') + L(u.m_valueList) + QLatin1Char(')');
            for (const auto &entry : u.m_entryList)
                unit += QLatin1Char(' ') + E(entry.m_type) + QLatin1Char('[') + L(entry.m_fieldList)
                        + QLatin1Char(']');
            units.append(unit);
        }
        blocks.append(E(b.m_type) + QLatin1Char('{') + units.join(QLatin1Char(';')) + QLatin1Char('}'));
    }
    return blocks.join(QStringLiteral(" | "));
}

// Parses every reply into one output record; the results and the dump.
template <typename Record>
QString Run(int (*parse)(StExtFuncReply &, Record &), const QStringList &replies, QStringList *results,
            bool *released)
{
    // One record serves all replies of a row, so the dump shows what merging did and what a failed
    // later reply left in place.
    Record record{};
    *released = true;
    for (const QString &text : replies) {
        StExtFuncReply reply = MakeReply(text);
        // A failure does not stop the loop: the result of each reply is noted in order, and
        // parse() later joins them, as in "0,-1".
        results->append(QString::number(parse(reply, record)));
        *released = *released && reply.elements == nullptr && reply.elementCount == 0;
    }
    return Dump(record);
}

// The function is text rather than a number because 525 has two reply forms with a parser each. An
// unknown name leaves the results empty, so the row fails in parse() instead of passing unnoticed.
QString RunFunction(const QString &function, const QStringList &replies, QStringList *results, bool *released)
{
    if (function == QLatin1String("279"))
        return Run(ParseStatusKaldoInfo, replies, results, released);
    if (function == QLatin1String("1541"))
        return Run(ParseMirroringAll, replies, results, released);
    if (function == QLatin1String("272"))
        return Run(ParseSettingInfo, replies, results, released);
    if (function == QLatin1String("273"))
        return Run(ParseStackInfo, replies, results, released);
    if (function == QLatin1String("525"))
        return Run(ParseStatusPortAll, replies, results, released);
    if (function == QLatin1String("525v2"))
        return Run(ParseStatusPortAllV2, replies, results, released);
    if (function == QLatin1String("4609"))
        return Run(ParseVlanPortModeAll, replies, results, released);
    if (function == QLatin1String("4610"))
        return Run(ParseVlanPortVlanAll, replies, results, released);
    if (function == QLatin1String("5378"))
        return Run(ParseStatusPeripheralAll, replies, results, released);
    return QStringLiteral("unknown function");
}

// One well-formed stack member: three integers, three octet strings, three integers. The 273 rows
// insert it as %1.
const char kMember[] = "1 2 3 'a' 'b' 'c' 7 8 9";

} // namespace

class TestBulkStatusParsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TznLogCapture::Install(); }
    void cleanupTestCase() { TznLogCapture::Restore(); }
    void parse_data();
    void parse();
    void mergedCountStaysInRange();
};

// The results column holds one return value per reply, separated by commas. A "|" in the replies
// column separates replies, whereas in the dump column it separates groups of the record.
void TestBulkStatusParsers::parse_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("replies");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("dump");

    const QString m = QString::fromLatin1(kMember);
    const QString z = QStringLiteral("0");

    // 279 status-kaldo-info
    QTest::newRow("279 count 0") << "279" << "7 0" << "0" << "7 []";
    // A negative count is read as zero entries and is no error.
    QTest::newRow("279 negative count") << "279" << "7 -3" << "0" << "7 []";
    QTest::newRow("279 two entries") << "279" << "7 2 1 2 3 'a' 4 5 6 'b'" << "0" << "7 [1 2 3 'a';4 5 6 'b']";
    // The fourth value of an entry must be an octet string. On failure the record stays at its
    // initial state: even the head 7, already read, is not kept.
    QTest::newRow("279 kind mismatch") << "279" << "7 1 1 2 3 4" << "-1" << "0 []";
    QTest::newRow("279 ends inside entry") << "279" << "7 2 1 2 3 'a' 4" << "-1" << "0 []";
    QTest::newRow("279 status") << "279" << "status=3: 7 0" << "-1" << "0 []";

    // 1541 mirroring-all
    QTest::newRow("1541 one group") << "1541" << "N 2 1 1 10 11 2 0" << "0" << "2 [1 1 10/11;2 0]";
    // One reply holds two groups here, "N 1 1 0" and "'x' 1 5 1 3 4". The second replaces the
    // first, and the kind of a group's leading element does not matter.
    QTest::newRow("1541 repeat keeps last") << "1541" << "N 1 1 0 'x' 1 5 1 3 4" << "0" << "1 [5 1 3/4]";
    QTest::newRow("1541 ends inside pair") << "1541" << "N 1 1 1 10" << "-1" << "0 []";
    QTest::newRow("1541 count not integer") << "1541" << "5 'x'" << "-1" << "0 []";

    // 272 setting-info
    QTest::newRow("272 four") << "272" << "1 2 3 4" << "0" << "1 2 3 4 0 0 0 0 0 0 0 0 0";
    // 31 is 0x1F; without bit 0x10 it becomes 15.
    QTest::newRow("272 bit 0x10 cleared") << "272" << "1 2 3 4 5 6 7 8 9 10 11 12 31" << "0"
                                          << "1 2 3 4 5 6 7 8 9 10 11 12 15";
    // The fourteenth value is dropped and the reply still succeeds, but the parser logs the odd
    // format; parse() expects that line for this row alone.
    QTest::newRow("272 fourteen") << "272" << "1 2 3 4 5 6 7 8 9 10 11 12 13 14" << "0"
                                  << "1 2 3 4 5 6 7 8 9 10 11 12 13";
    QTest::newRow("272 octets") << "272" << "1 2 'x' 4" << "-1" << (z + " 0 0 0 0 0 0 0 0 0 0 0 0");
    // Four values are the fewest accepted here, and a refused reply leaves all 13 places at 0.
    QTest::newRow("272 three") << "272" << "1 2 3" << "-1" << (z + " 0 0 0 0 0 0 0 0 0 0 0 0");

    // 273 stack-info, merged by key
    QTest::newRow("273 merge 2 and 3") << "273" << QString("1 0 2 %1 %1 | 1 0 3 %1 %1 %1").arg(m) << "0,0"
                                       << QString("1 0 5{%1;%1;%1;%1;%1}").arg(m);
    QTest::newRow("273 two keys") << "273" << QString("1 0 1 %1 2 0 0").arg(m) << "0"
                                  << QString("1 0 1{%1} | 2 0 0{}").arg(m);
    // The second group has the integer 4 where a member's first octet string belongs. Unlike 279,
    // the failure keeps the group that was merged before it.
    QTest::newRow("273 mismatch keeps merged") << "273" << QString("1 0 1 %1 2 0 1 1 2 3 4 'b' 'c' 7 8 9").arg(m)
                                               << "-1" << QString("1 0 1{%1}").arg(m);
    // Splitting the empty text still gives one empty reply, so the parser runs once, on a null
    // array.
    QTest::newRow("273 empty list") << "273" << "" << "0" << "";

    // 525 status-port-all, older form
    QTest::newRow("525 fifth 3 third 2") << "525" << "9 0 2 0 3 11 12 1 2 1 5 6 7" << "0"
                                         << "9 0 2 0 3{11 12}{1 2 1 (5 6)(7)}";
    // The counts include one extra: the fifth value is the first list's length plus 1, the third
    // the number of units plus 1. Merging therefore adds and subtracts 1: 2 + 2 - 1 = 3 and 3 + 2
    // - 1 = 4.
    QTest::newRow("525 merged parts") << "525" << "9 0 2 0 3 11 12 1 2 1 5 6 7 | 9 0 2 0 2 13 2 0 0" << "0,0"
                                      << "9 0 3 0 4{11 12 13}{1 2 1 (5 6)(7);2 0 0 ()()}";
    QTest::newRow("525 ends inside first list") << "525" << "9 0 2 0 3 11" << "-1" << "";
    QTest::newRow("525 ends inside unit") << "525" << "9 0 2 0 1 1 2 0 5" << "-1" << "";

    // 525 status-port-all, version-2 form
    QTest::newRow("525v2 port with attributes") << "525v2" << "9 0 1 3 2 1 1 'x' 2 2 5 N" << "0"
                                                << "9 0 1{3 1('x') 2(5 N)}";
    // In this form the third value is the plain number of ports, so merging simply adds: 1 + 1 =
    // 2.
    QTest::newRow("525v2 merged ports") << "525v2" << "9 0 1 3 0 | 9 0 1 4 0" << "0,0" << "9 0 2{3;4}";
    QTest::newRow("525v2 key not integer") << "525v2" << "'k' 0 1" << "-1" << "";
    QTest::newRow("525v2 ends inside attribute") << "525v2" << "9 0 1 3 1 1 2 5" << "-1" << "";

    // 4609 vlan-port-mode-all
    QTest::newRow("4609 null stored as -1") << "4609" << "1 2 3 1 5 6 1 2 N 0" << "0" << "1 2 3 1 5/6 | 1 2 -1 0";
    QTest::newRow("4609 ends inside pairs") << "4609" << "1 2 3 2 5 6" << "-1" << "";
    QTest::newRow("4609 octets as c") << "4609" << "1 2 'c' 0" << "-1" << "";

    // 4610 vlan-port-vlan-all, merged by key
    QTest::newRow("4610 merged") << "4610" << "1 0 0 0 2 10 11 | 1 0 0 0 1 12" << "0,0" << "1 0 0 0 3{10 11 12}";
    // A NULL is refused here, whereas 4609 stores it as -1.
    QTest::newRow("4610 null value") << "4610" << "1 0 0 0 1 N" << "-1" << "";
    QTest::newRow("4610 status keeps list") << "4610" << "1 0 0 0 1 10 | status=1: 1 0 0 0 1 12" << "0,-1"
                                            << "1 0 0 0 1{10}";

    // 5378 status-peripheral-all
    QTest::newRow("5378 type 1") << "5378" << "1 1 1 2 100 200" << "0" << "1{1(100 200)}";
    QTest::newRow("5378 entries 1 3 2") << "5378" << "2 1 4 3 1 3 1 'n' 't' 1 2 3 4 5 6 7 8 2" << "0"
                                        << "2{4() 1[] 3[1 'n' 't' 1 2 3 4 5 6 7 8] 2[]}";
    QTest::newRow("5378 entry type 4") << "5378" << "2 1 1 1 4" << "-1" << "";
    // The block type is checked even when the block announces no units.
    QTest::newRow("5378 block type 3") << "5378" << "3 0" << "-1" << "";
    QTest::newRow("5378 ends inside module") << "5378" << "2 1 1 1 3 1 'n'" << "-1" << "";

    // Counts at the ends of the 64-bit range, as a hostile switch may send them.
    const QString lo = QString::number(std::numeric_limits<qint64>::min());
    const QString hi = QString::number(std::numeric_limits<qint64>::max());
    QTest::newRow("279 lowest count") << "279" << QString("7 %1").arg(lo) << "0" << "7 []";
    // The parser must fail when the elements run out, whatever the count promises.
    QTest::newRow("279 highest count") << "279" << QString("7 %1 1 2 3 'a'").arg(hi) << "-1" << "0 []";
    // Subtracting 1 from this value would overflow, so it must count as an empty list while the
    // header keeps it unchanged.
    QTest::newRow("525 lowest fifth value") << "525" << QString("9 0 1 0 %1").arg(lo) << "0"
                                            << QString("9 0 1 0 %1{}{}").arg(lo);
    QTest::newRow("525 lowest third value") << "525" << QString("9 0 %1 0 2 11").arg(lo) << "0"
                                            << QString("9 0 %1 0 2{11}{}").arg(lo);
    // The merged counts are lowest + 2 - 1, that is lowest + 1; the order of the steps matters,
    // since lowest - 1 does not fit in 64 bits.
    QTest::newRow("525 lowest counts merged") << "525" << QString("9 0 %1 0 %1 | 9 0 2 0 2 13 2 0 0").arg(lo) << "0,0"
                                              << QString("9 0 %1 0 %2{13}{2 0 0 ()()}")
                                                     .arg(std::numeric_limits<qint64>::min() + 1)
                                                     .arg(std::numeric_limits<qint64>::min() + 1);
    QTest::newRow("525 highest fifth value") << "525" << QString("9 0 1 0 %1 11").arg(hi) << "-1" << "";
    QTest::newRow("525v2 lowest counts") << "525v2" << QString("9 0 1 3 %1 | 8 0 %1").arg(lo) << "0,0"
                                         << QString("9 0 1{3} | 8 0 %1{}").arg(lo);
    QTest::newRow("4610 lowest count") << "4610" << QString("1 0 0 0 %1").arg(lo) << "0"
                                       << QString("1 0 0 0 %1{}").arg(lo);
}

void TestBulkStatusParsers::parse()
{
    QFETCH(QString, function);
    QFETCH(QString, replies);
    QFETCH(QString, results);
    QFETCH(QString, dump);

    // Captured lines pile up over the rows, so the row's own lines are the difference between two
    // counts.
    const int logBefore = CountLogLines(QStringLiteral("Different format for setting-info"));
    QStringList got;
    bool released = false;
    const QString text = RunFunction(function, replies.split(QLatin1Char('|')), &got, &released);
    QCOMPARE(got.join(QLatin1Char(',')), results);
    QCOMPARE(text, dump);
    QVERIFY2(released, "every reply's element array is released and its pointer cleared");
    const int logLines = CountLogLines(QStringLiteral("Different format for setting-info")) - logBefore;
    // The tag is wrapped in a QByteArray so that == compares the text and not two pointers.
    QCOMPARE(logLines, QByteArray(QTest::currentDataTag()) == "272 fourteen" ? 1 : 0);
}

// A merged count that is already at the top of the range stays there.
void TestBulkStatusParsers::mergedCountStaysInRange()
{
    const qint64 hi = std::numeric_limits<qint64>::max();
    StBulkPortAllV2Group group;
    // The group is built by hand because a reply announcing this many ports could never carry them
    // all. The third header value is the port count.
    group.m_header = {{StKaldoElement::FromInteger(9), StKaldoElement::FromInteger(0), StKaldoElement::FromInteger(hi)}};
    StBulkPortAllV2 list{group};
    StBulkPortAllV2Group more;
    more.m_header = {{StKaldoElement::FromInteger(9), StKaldoElement::FromInteger(0), StKaldoElement::FromInteger(1)}};
    more.m_portList.append(StBulkPortAllV2Port{StKaldoElement::FromInteger(3), {}});
    MergeStatusPortAllV2Record(list, more);
    QCOMPARE(list.size(), 1);
    // A plain sum, highest + 1, would overflow; the port itself is still appended, though the
    // count no longer rises.
    QCOMPARE(list.first().m_header[2].Integer(), hi);
    QCOMPARE(list.first().m_portList.size(), 1);

    StBulkStackInfo stack{StBulkStackGroup{{{StKaldoElement::FromInteger(1), StKaldoElement::FromInteger(0),
                                             StKaldoElement::FromInteger(hi)}},
                                           {}}};
    // The stack merge keeps to the same limit. The added member's contents play no part, as the
    // check looks at the count.
    MergeStackInfoRecord(stack, StBulkStackGroup{{{StKaldoElement::FromInteger(1), StKaldoElement::FromInteger(0),
                                                   StKaldoElement::FromInteger(1)}},
                                                 {StBulkStackMember{}}});
    QCOMPARE(stack.first().m_header[2].Integer(), hi);
}

TZN_TEST_GUILESS_MAIN(TestBulkStatusParsers)
#include "tst_bulk_status_parsers.moc"
