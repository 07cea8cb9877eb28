// Switch notifications and traps into event records, and the event queue.
// The input PDUs come from the simulator's own encoder (sim_encode.py); our
// codec decodes them and the conversion under test turns them into records.

#include "log_capture.h"
#include "event_code_table.h"
#include "event_queue.h"
#include "sim_fixture.h"
#include "tzn_result.h"

#include "test_main.h"

#include <QtTest>

#include <cstring>
#include <mutex>

namespace {

// The sender and the peer get different addresses, so a conversion that mixed up deviceMac and
// peerMac would fail the comparison.
const QByteArray kAgent = QByteArray::fromHex("02aabbccdd07");
const QByteArray kPeer = QByteArray::fromHex("02112233445f");

using TznLogCapture::CountLogLines;

// Builds an event by clearing the whole record first, because queueOrderAndDrops compares records
// with memcmp and leftover stack bytes would make equal events differ. At most six bytes of mac
// are copied; a shorter one leaves zeros behind it.
StEventData Record(const QByteArray &mac, int32_t code, int32_t port = 0)
{
    StEventData e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.deviceMac, mac.constData(), qMin<size_t>(6, static_cast<size_t>(mac.size())));
    e.eventCode = code;
    e.port = port;
    return e;
}

QJsonArray Ints(std::initializer_list<int> values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

// The message body of a trap: its number and its fields in wire order. The conversion reads the
// fields by position, so their order matters.
QJsonObject Trap(int id, const QJsonArray &fields)
{
    return QJsonObject{{"trap", id}, {"fields", fields}};
}

// Nests b, c, d and the peer address in an inner list after a. In the rows below, b = 0 lets c
// pick the event code and d become the port, so (1, 0, 0, 12) gives code 67 on port 12.
QJsonArray DuplicateMaster(int a, int b, int c, int d)
{
    QJsonArray inner = Ints({b, c, d});
    inner.append(SimBytes(kPeer));
    return QJsonArray{a, inner};
}

} // namespace

// Checks the path of a switch message from bytes to queue. The simulator's encoder makes PDUs,
// Decode turns them into messages, ConvertNotificationToEvent fills a StEventData, and CEventQueue
// hands the records out again. The conversion tests look at single records, the queue tests use
// records built by hand, and the last test joins the two halves through PostNotification.
class TestEventQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void conversion_data();
    void conversion();
    void everyTrapTableRow();
    void queueOrderAndDrops();
    void queueBound();
    void postNotificationQueues();
};

// The capture must be in place before queueBound runs, since that test counts lines in the
// captured log.
void TestEventQueue::initTestCase()
{
    TznLogCapture::Install();
}

void TestEventQueue::cleanupTestCase()
{
    TznLogCapture::Restore();
}

void TestEventQueue::conversion_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("argument1");
    QTest::addColumn<int>("argument2");
    QTest::addColumn<int>("argument3");
    QTest::addColumn<QByteArray>("peerMac");

    // Expected results wait here until the PDUs exist, because the encoder runs once for the whole
    // table instead of once per row.
    struct Row {
        const char *name;
        int code, port, a1, a2, a3;
        QByteArray peer;
    };
    QList<Row> rows;
    QJsonArray messages; // encoded in one run of the simulator's encoder
    const QByteArray zero(6, '\0');
    // Appends to rows and messages together, so the same index means the same case in both lists.
    // An argument left out of a call is an expectation too: that field must come out as zero.
    auto row = [&](const char *name, int kind, int subtype, const QJsonObject &body, int code, int port = 0,
                   int a1 = 0, int a2 = 0, int a3 = 0, const QByteArray &peer = QByteArray(6, '\0')) {
        rows.append(Row{name, code, port, a1, a2, a3, peer});
        messages.append(SimMessage(kind, subtype, body, kAgent));
    };
    // Speeds 0, 5 and 13 pass through to argument1 unchanged, while 1, 12 and 17 are not
    // recognised and become 11. The event code stays 21 in either case.
    row("link up speed 5", 0, 20, {{"port", 3}, {"speed", 5}}, 21, 3, 5);
    row("link up speed 0", 0, 20, {{"port", 3}, {"speed", 0}}, 21, 3, 0);
    row("link up speed 1 unknown", 0, 20, {{"port", 3}, {"speed", 1}}, 21, 3, 11);
    row("link up speed 12 unknown", 0, 20, {{"port", 3}, {"speed", 12}}, 21, 3, 11);
    row("link up speed 13 kept", 0, 20, {{"port", 3}, {"speed", 13}}, 21, 3, 13);
    row("link up speed 17 unknown", 0, 20, {{"port", 203}, {"speed", 17}}, 21, 203, 11);
    row("link down", 0, 21, {{"port", 4}}, 22, 4);
    row("fan stopped", 0, 22, {}, 1);
    row("loop", 0, 23, {{"port", 9}}, 2, 9);
    // The state picks the code: 3 gives 19 and 1 gives 20. State 2 has no code and gives 0, yet
    // the port is still filled in.
    row("backup route", 1, 24, {{"port", 2}, {"state", 3}}, 19, 2);
    row("master route", 1, 24, {{"port", 2}, {"state", 1}}, 20, 2);
    row("route other", 1, 24, {{"port", 2}, {"state", 2}}, 0, 2);
    // States 0 and 4 map to codes 4 and 8, but the states after them follow no single offset (5
    // gives 3, 6 gives 11, 7 gives 10). States 17 and 22 sit beside known ones and must give 0.
    row("poe class 0", 1, 25, {{"port", 5}, {"state", 0}}, 4, 5);
    row("poe class 4", 1, 25, {{"port", 5}, {"state", 4}}, 8, 5);
    row("poe 5", 1, 25, {{"port", 5}, {"state", 5}}, 3, 5);
    row("poe 6", 1, 25, {{"port", 5}, {"state", 6}}, 11, 5);
    row("poe 7", 1, 25, {{"port", 5}, {"state", 7}}, 10, 5);
    row("poe 11", 1, 25, {{"port", 5}, {"state", 11}}, 15, 5);
    row("poe 12", 1, 25, {{"port", 5}, {"state", 12}}, 9, 5);
    row("poe 13", 1, 25, {{"port", 5}, {"state", 13}}, 53, 5);
    row("poe 17 unknown", 1, 25, {{"port", 5}, {"state", 17}}, 0, 5);
    row("poe 18", 1, 25, {{"port", 5}, {"state", 18}}, 63, 5);
    row("poe 21", 1, 25, {{"port", 5}, {"state", 21}}, 66, 5);
    row("poe 22 unknown", 1, 25, {{"port", 5}, {"state", 22}}, 0, 5);
    // These bodies carry no port, so the port stays zero. The codes are not in the order of the
    // states: 0, 1 and 2 give 18, 16 and 17.
    row("supply 0", 1, 26, {{"state", 0}}, 18);
    row("supply 1", 1, 26, {{"state", 1}}, 16);
    row("supply 2", 1, 26, {{"state", 2}}, 17);
    row("supply 3", 1, 26, {{"state", 3}}, 0);
    // Trap 0x0101 carries a trap number, a level and a value. The first two are looked up in the
    // trap table, and the value goes to argument3 even when the lookup finds nothing, as the next
    // row shows with 5.
    row("general 2/1 ending", 4, 0, Trap(0x0101, Ints({2, 1, 77})), 0x20020001, 0, 0, 0, 77);
    row("general 2/0 not listed", 4, 0, Trap(0x0101, Ints({2, 0, 5})), 0, 0, 0, 0, 5);
    // The code comes from the table and cannot be computed from the trap number: 17 is 0x11, but
    // the code holds 0x0D.
    row("general 17/3 by position", 4, 0, Trap(0x0101, Ints({17, 3, 1})), 0x200D0000, 0, 0, 0, 1);
    // A negative value must keep its sign on the way through the encoder, the decoder and the
    // conversion.
    row("general 30/7", 4, 0, Trap(0x0101, Ints({30, 7, -4})), 0x201E0001, 0, 0, 0, -4);
    // Only the second field matters here: 0 gives code 62 and 1 gives none. The 9 in the first
    // field must not turn up as a port or an argument.
    row("trap 0102 b=0", 4, 0, Trap(0x0102, Ints({9, 0})), 62);
    row("trap 0102 b=1", 4, 0, Trap(0x0102, Ints({9, 1})), 0);
    // The first field is the port and the second picks the code: 0, 1 and 2 give 49, 47 and 48,
    // and 3 gives 0.
    row("port load 0", 4, 0, Trap(0x0201, Ints({5, 0})), 49, 5);
    row("port load 1", 4, 0, Trap(0x0201, Ints({5, 1})), 47, 5);
    row("port load 2", 4, 0, Trap(0x0201, Ints({5, 2})), 48, 5);
    row("port load 3", 4, 0, Trap(0x0201, Ints({5, 3})), 0, 5);
    // The middle field goes to argument2 while argument1 stays zero, and the last field picks the
    // code. Fields 6, 2, 0 thus give code 52, port 6 and argument2 2.
    row("queue load 0", 4, 0, Trap(0x0501, Ints({6, 2, 0})), 52, 6, 0, 2);
    row("queue load 1", 4, 0, Trap(0x0501, Ints({6, 3, 1})), 50, 6, 0, 3);
    row("queue load 2", 4, 0, Trap(0x0501, Ints({6, 7, 2})), 51, 6, 0, 7);
    row("queue load 9", 4, 0, Trap(0x0501, Ints({6, 7, 9})), 0, 6, 0, 7);
    row("duplicate master c=0", 4, 0, Trap(0x0C01, DuplicateMaster(1, 0, 0, 12)), 67, 12, 0, 0, 0, kPeer);
    row("duplicate master c=1", 4, 0, Trap(0x0C01, DuplicateMaster(1, 0, 1, 12)), 68, 12, 0, 0, 0, kPeer);
    row("duplicate master c=2", 4, 0, Trap(0x0C01, DuplicateMaster(1, 0, 2, 12)), 0, 12, 0, 0, 0, kPeer);
    // With b = 1 the port and the peer address are left out as well, so the record holds nothing
    // but the sender.
    row("duplicate master b=1", 4, 0, Trap(0x0C01, DuplicateMaster(1, 1, 0, 12)), 0, 0, 0, 0, 0, zero);

    QString error;
    const QList<QByteArray> pdus = SimEncode(messages, &error);
    // The loop below indexes pdus by row number, so a short result has to stop here, with the
    // encoder's own message as the reason.
    if (pdus.size() != rows.size())
        QFAIL(qPrintable(error));
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        QTest::newRow(r.name) << pdus.at(i) << r.code << r.port << r.a1 << r.a2 << r.a3 << r.peer;
    }
}

void TestEventQueue::conversion()
{
    QFETCH(QByteArray, pdu);
    QFETCH(int, code);
    QFETCH(int, port);
    QFETCH(int, argument1);
    QFETCH(int, argument2);
    QFETCH(int, argument3);
    QFETCH(QByteArray, peerMac);

    int decoded = -1;
    // The return code is compared before the message is dereferenced; QCOMPARE leaves the function
    // when it fails.
    const auto message = Decode(pdu, &decoded);
    QCOMPARE(decoded, 0);

    StEventData event;
    std::memset(&event, 0xA5, sizeof event); // the conversion must clear every byte it does not set
    QCOMPARE(ConvertNotificationToEvent(*message, &event), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(event.deviceMac), 6), kAgent);
    QCOMPARE(event.eventCode, code);
    QCOMPARE(event.port, port);
    QCOMPARE(event.argument1, argument1);
    QCOMPARE(event.argument2, argument2);
    QCOMPARE(event.argument3, argument3);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(event.peerMac), 6), peerMac);
    // A cleared record serves as the reference for the fields that a switch message does not fill.
    // Since the event started as 0xA5 bytes, a field the conversion skipped would differ.
    StEventData zero;
    std::memset(&zero, 0, sizeof zero);
    QVERIFY(std::memcmp(event.danteValues, zero.danteValues, sizeof zero.danteValues) == 0);
    QCOMPARE(event.interfaceIndex, 0);
    QVERIFY(std::memcmp(event.deviceName, zero.deviceName, sizeof zero.deviceName) == 0);
    QVERIFY(std::memcmp(event.reserved3, zero.reserved3, sizeof zero.reserved3) == 0);
}

// Every (trap number, level) of the table, sent as a general trap, gives the
// code of the first row with that pair.
void TestEventQueue::everyTrapTableRow()
{
    QJsonArray messages;
    // The value 42 is the same for each row, so the check on argument3 below does not depend on
    // the table.
    for (const StTrapTableRow &row : g_trapTable)
        messages.append(SimMessage(4, 0, Trap(0x0101, Ints({row.m_trapNumber, row.m_level, 42})), kAgent));
    QString error;
    const QList<QByteArray> pdus = SimEncode(messages, &error);
    QVERIFY2(pdus.size() == int(kTrapTableRowCount), qPrintable(error));
    for (size_t i = 0; i < kTrapTableRowCount; ++i) {
        int expected = 0;
        // The expected code is searched from the top instead of taken from row i: if a pair occurs
        // twice, the earlier row wins and the later row's own code would be the wrong expectation.
        for (const StTrapTableRow &row : g_trapTable) {
            if (row.m_trapNumber == g_trapTable[i].m_trapNumber && row.m_level == g_trapTable[i].m_level) {
                expected = row.m_eventCode;
                break;
            }
        }
        int decoded = -1;
        const auto message = Decode(pdus.at(int(i)), &decoded);
        QCOMPARE(decoded, 0);
        StEventData event;
        QCOMPARE(ConvertNotificationToEvent(*message, &event), 0);
        QCOMPARE(event.eventCode, expected);
        QCOMPARE(event.argument3, 42);
        // Start values that differ from the expected results, so an output the lookup left
        // untouched shows up.
        int32_t code = -5;
        int32_t value = 0;
        QCOMPARE(LookupTrapCode(message->body.trap, &code, &value), 0);
        QCOMPARE(code, expected);
        QCOMPARE(value, 42);
    }
    // The pair (2, 0) is not in the table. The lookup must return -1 and also overwrite code,
    // which starts at 99, with 0.
    StKaldoTrap absent{};
    absent.trapId = 0x0101;
    absent.fields[0] = 2;
    absent.fields[1] = 0;
    int32_t code = 99;
    int32_t value = 0;
    QCOMPARE(LookupTrapCode(absent, &code, &value), -1);
    QCOMPARE(code, 0);
    QCOMPARE(LookupTrapCode(absent, nullptr, &value), int(TZN_RET_INVALID_ARGUMENT));
}

void TestEventQueue::queueOrderAndDrops()
{
    CEventQueue queue;
    const QByteArray zeroMac(6, '\0');
    // Null pointers are refused in both directions, and an empty queue answers with its own code,
    // distinct from an error.
    QCOMPARE(queue.SetEventData(nullptr), int(TZN_RET_INVALID_ARGUMENT));
    StEventData out;
    QCOMPARE(queue.GetEventData(nullptr), int(TZN_RET_INVALID_ARGUMENT));
    QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_NONE));

    // A zero MAC is dropped, except for the Dante safe-mode notice.
    StEventData anonymous = Record(zeroMac, 21, 1);
    // Dropping still returns 0, so the size is what tells a dropped record from a queued one.
    QCOMPARE(queue.SetEventData(&anonymous), 0);
    QCOMPARE(queue.Size(), size_t(0));
    StEventData safeMode = Record(zeroMac, 0x10000009);
    // Fills the name and a Dante value so that the memcmp below also proves these parts survive
    // the queue.
    std::strcpy(safeMode.deviceName, "dante-1");
    safeMode.danteValues[0] = 1;

    const StEventData a = Record(kAgent, 21, 1);
    const StEventData b = Record(kAgent, 0, 2); // code 0 is queued like any other
    const StEventData c = Record(kPeer, 22, 3);
    QCOMPARE(queue.SetEventData(&a), 0);
    QCOMPARE(queue.SetEventData(&safeMode), 0);
    QCOMPARE(queue.SetEventData(&b), 0);
    QCOMPARE(queue.SetEventData(&c), 0);
    // Records must come out in the order they went in, byte for byte. Clearing out before each
    // call keeps the previous record from being mistaken for the new one.
    for (const StEventData *expected : std::initializer_list<const StEventData *>{&a, &safeMode, &b, &c}) {
        std::memset(&out, 0, sizeof out);
        QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_TAKEN));
        QVERIFY(std::memcmp(&out, expected, sizeof out) == 0);
    }
    QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_NONE));
}

// A full queue drops its oldest records; each run of drops is logged once.
void TestEventQueue::queueBound()
{
    QCOMPARE(CEventQueue().Capacity(), size_t(10000));
    const QString needle = QStringLiteral("event queue full");
    // Earlier tests may have logged the same text, so the checks use the difference from this
    // count.
    const int before = CountLogLines(needle);
    CEventQueue queue(3);
    // Six records go into three places. Ports 4, 5 and 6 each push out one older record, which
    // makes three drops but a single log line, and SetEventData returns 0 even then.
    for (int port = 1; port <= 6; ++port) {
        const StEventData e = Record(kAgent, 21, port);
        QCOMPARE(queue.SetEventData(&e), 0);
    }
    QCOMPARE(queue.Size(), size_t(3));
    QCOMPARE(CountLogLines(needle) - before, 1);

    StEventData out;
    QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_TAKEN));
    QCOMPARE(out.port, 4); // ports 1 to 3 went first
    // Draining ends the run; the next overflow is a new run with its own line.
    for (int port = 7; port <= 9; ++port) {
        const StEventData e = Record(kAgent, 21, port);
        QCOMPARE(queue.SetEventData(&e), 0);
    }
    QCOMPARE(CountLogLines(needle) - before, 2);
    for (int expected : {7, 8, 9}) {
        QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_TAKEN));
        QCOMPARE(out.port, expected);
    }
    QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_NONE));
}

// The transport's entry point converts and queues, unrecognised codes included.
void TestEventQueue::postNotificationQueues()
{
    QString error;
    // State 17 has no event code, so the first message proves that a record with code 0 is queued
    // and not discarded. The second comes from the other address.
    const QList<QByteArray> pdus = SimEncode(
        QJsonArray{SimMessage(1, 25, {{"port", 8}, {"state", 17}}, kAgent),
                   SimMessage(0, 23, {{"port", 4}}, kPeer)},
        &error);
    QVERIFY2(pdus.size() == 2, qPrintable(error));
    CEventQueue queue;
    // The call goes through the base class reference, so the test depends on the interface and not
    // on the queue's own type.
    CEventQueueEntry &entry = queue;
    for (const QByteArray &pdu : pdus) {
        int decoded = -1;
        const auto message = Decode(pdu, &decoded);
        QCOMPARE(decoded, 0);
        entry.PostNotification(*message);
    }
    StEventData out;
    QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_TAKEN));
    QCOMPARE(out.eventCode, 0);
    QCOMPARE(out.port, 8);
    QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_TAKEN));
    QCOMPARE(out.eventCode, 2);
    // The device address must be that of the message's sender, here kPeer, and not one kept from
    // the first message.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.deviceMac), 6), kPeer);
    QCOMPARE(queue.GetEventData(&out), int(TZN_RET_EVENT_NONE));
}

TZN_TEST_GUILESS_MAIN(TestEventQueue)
#include "tst_event_queue.moc"
