// Search replies into StNetworkSearchInfo. The replies are encoded by the
// simulator's own codec (sim_encode.py) and decoded by ours.

#include "search_reply.h"
#include "sim_fixture.h"
#include "tzn_result.h"
#include "tzn_standard_c_lib.h"
#include "winpcap_nif.h"

#include "test_main.h"

#include <QtTest>

#include <cstring>

namespace {

// Serves both as the address inside the reply body and as the sender of the message or frame.
const QByteArray kAgent = QByteArray::fromHex("02aabbccdd07");
const QByteArray kSearchGroup = QByteArray::fromHex("035bc700e812");

// Builds the body of a search reply as JSON for the simulator's encoder. The agent address is
// fixed to kAgent, which the conversion test later expects back; only the two names and the
// neighbour list vary.
QJsonObject ReplyBody(const QByteArray &name1, const QByteArray &name2, const QList<QByteArray> &macs)
{
    QJsonArray macList;
    for (const QByteArray &mac : macs)
        macList.append(SimBytes(mac));
    return QJsonObject{{"word1", 1},       {"mac", SimBytes(kAgent)}, {"word2", 2},
                       {"name1", SimBytes(name1)}, {"name2", SimBytes(name2)}, {"macs", macList}};
}

// Reads a fixed-size name field up to its first NUL, or the whole field when there is none, so a
// name that fills the field is not read past its end.
QByteArray Text(const char *field)
{
    return QByteArray(field, int(strnlen(field, kSearchInfoNameSize)));
}

// Returns the neighbours as one flat run of six bytes each, the same form as the joined list in
// the "macs" column. Its length comes from neighbourCount, so a wrong count changes the result.
QByteArray NeighbourMacs(const StNetworkSearchInfo &info)
{
    return QByteArray(reinterpret_cast<const char *>(info.neighbourMacs), info.neighbourCount * 6);
}

} // namespace

class TestSearchReply : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data();
    void conversion();
    void notASearchReply();
    void takeFromTransport();
    void stackPortCounts_data();
    void stackPortCounts();
};

// Gathers the expected rows and the messages side by side, has the simulator encode all messages
// in one call, and only then creates the test rows, pairing PDU and expectation by index.
void TestSearchReply::conversion_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QList<QByteArray>>("slotList");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("macs");

    struct Row {
        const char *name;
        QByteArray model;
        QList<QByteArray> slotNames;
        int flag;
        QByteArray system;
        QByteArray macs;
    };
    const QByteArray m1 = QByteArray::fromHex("001122334455");
    const QByteArray m2 = QByteArray::fromHex("02aabbccdd01");
    const QByteArray m3 = QByteArray::fromHex("0a0b0c0d0e0f");
    // Longer than the 64 bytes that the expected names are cut to.
    const QByteArray long70(70, 'M');
    QList<Row> rows;
    QJsonArray messages;
    auto row = [&](const char *name, const QByteArray &name1, const QByteArray &name2, const QList<QByteArray> &macs,
                   const QByteArray &model, const QList<QByteArray> &slotNames, int flag, const QByteArray &system) {
        // The expected system name is cut here, so a row may pass the full text that goes into the
        // message.
        rows.append(Row{name, model, slotNames, flag, system.left(64), macs.isEmpty() ? QByteArray() : macs.join()});
        messages.append(SimMessage(0, 1, ReplyBody(name1, name2, macs), kAgent));
    };
    // With several words the first one other than "None" is the model, the first four words fill
    // the slots and the flag is 1.
    row("stack of one", "GRV7586-8G None None None", "sw-01", {m1, m2, m3}, "GRV7586-8G",
        {"GRV7586-8G", "None", "None", "None"}, 1, "sw-01");
    row("all None", "None None", "", {}, "", {"None", "None", "", ""}, 1, "");
    // The two blanks before X must not produce an empty slot between the words.
    row("first word None", "None GRV8796-28GT  X", "s", {m2}, "GRV8796-28GT", {"None", "GRV8796-28GT", "X", ""},
        1, "s");
    row("five words keep four", "A B C D E", "s", {}, "A", {"A", "B", "C", "D"}, 1, "s");
    // A single word is the model alone: the slots stay empty and the flag is 0.
    row("one word", "GRV8796-28GT", "office switch", {m1}, "GRV8796-28GT", {"", "", "", ""}, 0,
        "office switch");
    row("one word of 70 bytes", long70, long70, {}, long70.left(64), {"", "", "", ""}, 0, long70);
    row("empty", "", "", {}, "", {"", "", "", ""}, 0, "");
    // Only the exact spelling "None" is passed over, so "none" counts as a model name.
    row("None case-sensitive", "none NONE", "", {}, "none", {"none", "NONE", "", ""}, 1, "");

    QString error;
    const QList<QByteArray> pdus = SimEncode(messages, &error);
    // Rows and PDUs belong together only by position, so a missing PDU would shift every later
    // expectation.
    if (pdus.size() != rows.size())
        QFAIL(qPrintable(error));
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        QTest::newRow(r.name) << pdus.at(i) << r.model << r.slotNames << r.flag << r.system << r.macs;
    }
}

void TestSearchReply::conversion()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, model);
    QFETCH(QList<QByteArray>, slotList);
    QFETCH(int, flag);
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, macs);

    // Starts at a value other than 0, so the comparison below proves that Decode reported success.
    int decoded = -1;
    const auto message = Decode(pdu, &decoded);
    QCOMPARE(decoded, 0);
    auto info = std::make_unique<StNetworkSearchInfo>();
    std::memset(info.get(), 0x5A, sizeof *info); // every field it sets must be cleared first
    QCOMPARE(ConvertSearchReplyToSearchInfo(*message, info.get()), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(info->agentMac), 6), kAgent);
    QCOMPARE(Text(info->modelName), model);
    for (int i = 0; i < kSearchInfoSlotCount; ++i)
        QCOMPARE(Text(info->slotNames[i]), slotList.at(i));
    QCOMPARE(info->multiName, flag);
    QCOMPARE(Text(info->systemName), system);
    // Three neighbours, for example, are 18 joined bytes, and 18 / 6 = 3.
    QCOMPARE(info->neighbourCount, macs.size() / 6);
    QCOMPARE(NeighbourMacs(*info), macs);
}

void TestSearchReply::notASearchReply()
{
    auto message = std::make_unique<StKaldoMessage>();
    std::memset(message.get(), 0, sizeof *message);
    message->kind = 0;
    message->subtype = 9;
    auto info = std::make_unique<StNetworkSearchInfo>();
    QCOMPARE(ConvertSearchReplyToSearchInfo(*message, info.get()), int(TZN_RET_INVALID_ARGUMENT));
    // The message is now of the right type, which leaves the null output as the reason for the
    // refusal.
    message->subtype = 1;
    QCOMPARE(ConvertSearchReplyToSearchInfo(*message, nullptr), int(TZN_RET_INVALID_ARGUMENT));
}

// Replies reach the transport's list as frames; only those to the given
// search come out, one per call.
void TestSearchReply::takeFromTransport()
{
    QJsonArray messages;
    for (const char *name : {"OLD-1", "NEW-1", "NEW-2"}) {
        QJsonObject m = SimMessage(0, 1, ReplyBody(name, "s", {}), kAgent);
        // OLD-1 belongs to search 5 and the two others to search 6, the one asked for below.
        m["seq"] = QByteArray(name).startsWith("OLD") ? 5 : 6;
        messages.append(m);
    }
    QString error;
    const QList<QByteArray> pdus = SimEncode(messages, &error);
    QVERIFY2(pdus.size() == 3, qPrintable(error));

    // No adapter is opened: the frames go straight into HandleFrame, as if they had been captured.
    CWinPcapNIF nif;
    for (const QByteArray &pdu : pdus) {
        // Destination, source and two type bytes make a 14-byte header in front of the PDU.
        const QByteArray frame = kSearchGroup + kAgent + QByteArray::fromHex("e812") + pdu;
        nif.HandleFrame(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()));
    }
    auto info = std::make_unique<StNetworkSearchInfo>();
    // A refused call must not use up a reply, or NEW-1 would be missing from the next one.
    QCOMPARE(TakeNetworkSearchReply(&nif, 6, nullptr), int(TZN_RET_INVALID_ARGUMENT));
    QCOMPARE(TakeNetworkSearchReply(&nif, 6, info.get()), int(TZN_RET_SEARCH_REPLY_TAKEN));
    QCOMPARE(Text(info->modelName), QByteArray("NEW-1"));
    QCOMPARE(TakeNetworkSearchReply(&nif, 6, info.get()), int(TZN_RET_SEARCH_REPLY_TAKEN));
    QCOMPARE(Text(info->modelName), QByteArray("NEW-2"));
    // OLD-1 arrived first but was never handed out, so the list has nothing more for search 6.
    QCOMPARE(TakeNetworkSearchReply(&nif, 6, info.get()), int(TZN_RET_SEARCH_REPLY_NONE));
}

void TestSearchReply::stackPortCounts_data()
{
    QTest::addColumn<QByteArray>("modelText");
    QTest::addColumn<QList<int>>("counts");
    // Running totals that include the slot itself: 26, then 26 + 26 = 52, and the two slots that
    // count 0 leave it at 52.
    QTest::addColumn<QList<int>>("offsets");
    // A stack loses two stack ports per unit; "None" and empty slots count 0.
    QTest::newRow("two units") << QByteArray("GRV8796-28GT GRV8796-28GT None None") << QList<int>{26, 26, 0, 0}
                               << QList<int>{26, 52, 52, 52};
    // The conversion leaves the slots of a single name empty, and the counts follow the slots, not
    // the model name.
    QTest::newRow("single name keeps no slots") << QByteArray("GRV8796-28GT") << QList<int>{0, 0, 0, 0}
                                                << QList<int>{0, 0, 0, 0};
}

void TestSearchReply::stackPortCounts()
{
    QFETCH(QByteArray, modelText);
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, offsets);
    auto message = std::make_unique<StKaldoMessage>();
    // Zeroing also sets kind to 0 and puts a NUL behind the model text copied in below.
    std::memset(message.get(), 0, sizeof *message);
    message->subtype = 1;
    std::memcpy(message->body.searchReply.firstName, modelText.constData(), size_t(modelText.size()));
    auto info = std::make_unique<StNetworkSearchInfo>();
    QCOMPARE(ConvertSearchReplyToSearchInfo(*message, info.get()), 0);
    // The 99 must be gone afterwards: the function replaces what the lists held instead of
    // appending to it.
    QList<int> gotCounts{99};
    QList<int> gotOffsets{99};
    GetStackPortCountListFromSearchInfo(*info, gotCounts, gotOffsets);
    QCOMPARE(gotCounts, counts);
    QCOMPARE(gotOffsets, offsets);
}

TZN_TEST_GUILESS_MAIN(TestSearchReply)
#include "tst_search_reply.moc"
