// The extended-function, paged and list reads of the request engine against
// the simulated switch on a private veth link. The simulator's request log
// shows what went on the wire (parts, pages, index shapes, cancels).

#include "bulk_status_records.h"
#include "sim_rig.h"
#include "tzn_result.h"
#include "winpcap_controller.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QtTest>


namespace {

// These addresses must agree with the agents in kScenario and with the models that initTestCase
// adds to the store. A mismatch would leave the engine talking to nobody, or with the wrong set of
// functions for the model.
const QByteArray kExt = QByteArray::fromHex("023000000001"); // group 11: the bulk status reads, paged reads
const QByteArray kSys = QByteArray::fromHex("023000000002"); // group 7: system use, mirroring, port modes
const QByteArray kAp = QByteArray::fromHex("023000000003");  // group 2: access point VLAN lists

// A stack-info member whose first value is n.
#define MEMBER(n) "[" #n ", 0, 0, \"a\", \"b\", \"c\", 0, 0, 0]"

// The simulated switches and their canned answers. The raw string is interrupted so that MEMBER
// can be expanded; the compiler joins the adjacent literals into one JSON text. A "second" of 1
// tells the reader that more follows. In "lose_page", times 1 loses the page once and -1 loses it
// without end. The stack-info answer spreads group 1 over parts 0 and 1, so a reader has to merge
// them.
const char kScenario[] = R"({
  "agents": [
    {"name": "ext", "mac": "02:30:00:00:00:01", "model": "GRV8796P-10G",
     "params": [
       {"key": "port-vlan-id-all", "index": [0, 3], "value": {"hex": "000a000b000c000d000e000f0010001100120013"}, "second": 1},
       {"key": "port-vlan-id-all", "index": [1, 3], "value": {"hex": "00140015"}},
       {"key": "port-vlan-id-all", "index": [0, 4], "value": {"hex": "0001001e001f00200021002200230024002500260027"}},
       {"key": "port-vlan-id-all", "index": [1, 4], "value": {"hex": "0028"}},
       {"key": "status-macaddress-port", "index": 6,
        "pages": [{"value": {"hex": "02aa00000001 02aa00000002"}, "second": 1},
                  {"value": {"hex": "02aa00000002 02aa00000003"}, "second": 1},
                  {"value": {"hex": "02aa00000001 02aa00000004"}, "second": 0}]},
       {"key": "status-macaddress-port", "index": 7,
        "pages": [{"value": {"hex": "02aa00000001"}, "second": 1},
                  {"value": {"hex": "02aa00000002"}, "second": 1},
                  {"value": {"hex": "02aa00000003"}, "second": 0}],
        "lose_page": {"page": 1, "times": 1}},
       {"key": "status-macaddress-port", "index": 8,
        "pages": [{"value": {"hex": "02aa00000001"}, "second": 1},
                  {"value": {"hex": "02aa00000002"}, "second": 0}],
        "lose_page": {"page": 1, "times": -1}}
     ],
     "ext": [
       {"key": "stack-info", "parts": [[1, 0, 2, )" MEMBER(1) ", " MEMBER(2) R"(],
                                       [1, 0, 1, )" MEMBER(3) R"(],
                                       [2, 0, 1, )" MEMBER(4) R"(]]}
     ]},
    {"name": "sys", "mac": "02:30:00:00:00:02", "model": "GRV6958-8G"},
    {"name": "ap", "mac": "02:30:00:00:00:03", "model": "VNA867",
     "params": [
       {"key": "ap-vlan-register-number", "index": [0, 2], "value": {"hex": "00010203040506070809"}, "second": 1},
       {"key": "ap-vlan-register-number", "index": [0, 3], "value": {"hex": "0405"}},
       {"key": "vlan-trunk", "value": 0},
       {"key": "vlan-trunk", "index": [2, 2], "value": 1},
       {"key": "vlan-trunk", "index": [2, 5], "value": 1}
     ]}
  ]
})";

// Returns a pointer into the array's own buffer without copying, so the array must outlive the
// call. The address constants above are static and meet this.
const uint8_t *Mac(const QByteArray &mac)
{
    return reinterpret_cast<const uint8_t *>(mac.constData());
}

// "key:count[first values of the members]" per group.
QString StackSummary(const StBulkStackInfo &list)
{
    QStringList groups;
    // The first header element is the group key and the third its member count. Printing the count
    // next to the listed members shows whether both were updated when parts were merged, as in
    // "1:3[1,2,3]".
    for (const StBulkStackGroup &group : list) {
        QStringList members;
        for (const StBulkStackMember &member : group.m_memberList)
            members << QString::number(member.m_values[0].Integer());
        groups << QStringLiteral("%1:%2[%3]")
                      .arg(group.m_header[0].Integer())
                      .arg(group.m_header[2].Integer())
                      .arg(members.join(QLatin1Char(',')));
    }
    return groups.join(QLatin1Char(' '));
}

// Writes pairs as "id/page" with spaces between them, so that one string comparison covers
// content, order and length. IntText does the same for plain numbers.
QString PairText(const QList<QPair<int, int>> &list)
{
    QStringList out;
    for (const auto &pair : list)
        out << QStringLiteral("%1/%2").arg(pair.first).arg(pair.second);
    return out.join(QLatin1Char(' '));
}

QString IntText(const QList<int> &list)
{
    QStringList out;
    for (int value : list)
        out << QString::number(value);
    return out.join(QLatin1Char(','));
}

StBulkElementPair Pair(int64_t x, int64_t y)
{
    return StBulkElementPair{StKaldoElement::FromInteger(x), StKaldoElement::FromInteger(y)};
}

} // namespace

// Each test programs the simulator through text commands, calls one read or write of
// CWinPcapController, and then checks two things: the result handed to the caller and the
// simulator's log of the requests that arrived. The rig, the session and the controller are shared
// by the whole class. init clears the session before each row, so request counts start at zero,
// and tests that change an answer or behaviour for one case put it back before comparing.
class TestExtFuncAccessors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void argumentsRefusedBeforeSending_data();
    void argumentsRefusedBeforeSending();
    void partLossRestartsFromPartZero_data();
    void partLossRestartsFromPartZero();
    void selectorShapesOnTheWire_data();
    void selectorShapesOnTheWire();
    void setFormsOnTheWire();
    void systemUseGetTakesSecondElement_data();
    void systemUseGetTakesSecondElement();
    void flowControlSetTriedOnce();
    void statusSixPerFunction_data();
    void statusSixPerFunction();
    void portVlanIdPages_data();
    void portVlanIdPages();
    void macAddressPages_data();
    void macAddressPages();
    void apAndTrunkVlanLists();
    void readSizeIsBounded_data();
    void readSizeIsBounded();

private:
    QJsonObject Sim(const QString &command) { return m_rig.Sim(command); }
    // The requests of one kind and subtype that the agent received.
    QList<QJsonObject> Requests(const QString &agent, int kind, int subtype)
    {
        QList<QJsonObject> out;
        // Keeps the order of the log, because the tests compare sequences of parts and pages and
        // not just their number.
        for (const QJsonValue &value : m_session.Log(agent)) {
            const QJsonObject entry = value.toObject();
            if (entry.value(QStringLiteral("kind")).toInt() == kind
                && entry.value(QStringLiteral("subtype")).toInt() == subtype)
                out << entry;
        }
        return out;
    }
    // Joins one field of the given requests with commas, in order of arrival. Parts requested as
    // 0, 1, 0, 1, 2 come out as "0,1,0,1,2", which makes a restart visible in a plain string
    // comparison.
    QString Field(const QList<QJsonObject> &requests, const char *field)
    {
        QStringList out;
        for (const QJsonObject &entry : requests)
            out << CSimSession::JsonText(entry.value(QLatin1String(field)));
        return out.join(QLatin1Char(','));
    }
    int RunStatusSix(const QString &name, int32_t *value);

    // Must stay declared before m_session, which is bound to a member of it; members are
    // initialised in the order of their declaration.
    CSimRig m_rig;
    CSimSession &m_session = m_rig.m_session;
    // Obtained from the rig and not deleted here. It stays null when the session did not start,
    // and init uses that to skip the tests.
    CWinPcapController *m_controller = nullptr;
};

// Starts the parts in order of dependence: first the simulator session, then the store with the
// models, and last the controller. Without root nothing is started and the class is skipped.
void TestExtFuncAccessors::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 580, &error), qPrintable(error));
    // The store's models decide which functions the engine sends at all.
    m_rig.m_store.Add(kExt, QStringLiteral("GRV8796P-10G"));
    m_rig.m_store.Add(kSys, QStringLiteral("GRV6958-8G"));
    m_rig.m_store.Add(kAp, QStringLiteral("VNA867"));
    m_controller = m_rig.StartController<CWinPcapController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
}

// The pointer is cleared first because stopping the rig ends the session that the controller
// belongs to.
void TestExtFuncAccessors::cleanupTestCase()
{
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestExtFuncAccessors::init()
{
    if (!m_controller)
        QSKIP("no simulator session");
    // Starts each row with an empty request log; the exact counts in the tests rely on it.
    QVERIFY(m_session.Clear());
    // Rows that only repeat a time-out already seen at its real length run shortened.
    m_controller->SetTimeoutPercent(100);
}

// ---- Arguments --------------------------------------------------------------------

void TestExtFuncAccessors::argumentsRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("expected");
    QTest::newRow("setting-info null MAC") << "settingNullMac" << 2;
    QTest::newRow("stack-info null output") << "stackNullOut" << 2;
    QTest::newRow("mirroring operation 1") << "mirroringOp1" << 2;
    QTest::newRow("port modes operation 3") << "portModesOp3" << 2;
    QTest::newRow("system use null value") << "systemUseNullValue" << 2;
    // An unknown key returns -1, while a bad argument returns 2, so callers can tell the two
    // apart.
    QTest::newRow("system use unknown key") << "systemUseUnknownKey" << -1;
    // Ports 0 and 801 lie outside the accepted range, one at each end. For the VLAN ids, variants
    // 0 to 3 are used by portVlanIdPages, and the rows below try the values just outside them.
    QTest::newRow("MAC list port 0") << "macListPort0" << 2;
    QTest::newRow("MAC list port 801") << "macListPort801" << 2;
    QTest::newRow("VLAN ids variant 4") << "vlanIdsVariant4" << 2;
    QTest::newRow("VLAN ids variant -1") << "vlanIdsVariantMinus1" << 2;
    QTest::newRow("trunk list port 801") << "trunkPort801" << 2;
    QTest::newRow("AP list null list") << "apNullList" << 2;
}

// Makes the one call named by the row and expects it to fail on its arguments alone. The other
// arguments in each call are good ones, so the refusal can be put down to the one being tested.
void TestExtFuncAccessors::argumentsRefusedBeforeSending()
{
    QFETCH(QString, call);
    QFETCH(int, expected);
    CWinPcapController &c = *m_controller;
    StBulkSettingInfo setting;
    StBulkMirroringAll mirroring;
    StBulkVlanPortModeAll modes;
    QList<QByteArray> macs;
    QList<QPair<int, int>> pairs;
    int32_t value = 0;
    // No call is expected to return this number, so a row whose name matches none of the branches
    // fails instead of passing by accident.
    int ret = 12345;
    if (call == "settingNullMac")
        ret = c.GetSettingInfo(nullptr, &setting);
    else if (call == "stackNullOut")
        ret = c.GetStackInfo(Mac(kExt), nullptr);
    else if (call == "mirroringOp1")
        ret = c.MirroringAllRequest(Mac(kSys), 1, &mirroring);
    else if (call == "portModesOp3")
        ret = c.VlanPortModeAllRequest(Mac(kSys), 3, &modes);
    else if (call == "systemUseNullValue")
        ret = c.SystemUseRequest(Mac(kSys), "qos-system-use", 2, nullptr);
    else if (call == "systemUseUnknownKey")
        ret = c.SystemUseRequest(Mac(kSys), "no-such-system-use", 2, &value);
    else if (call == "macListPort0")
        ret = c.GetMacAddressPortList(Mac(kExt), 0, &macs);
    else if (call == "macListPort801")
        ret = c.GetMacAddressPortList(Mac(kExt), 801, &macs);
    else if (call == "vlanIdsVariant4")
        ret = c.GetPortVlanIdAll(Mac(kExt), 4, 3, &pairs);
    else if (call == "vlanIdsVariantMinus1")
        ret = c.GetPortVlanIdAll(Mac(kExt), -1, 3, &pairs);
    else if (call == "trunkPort801") {
        QList<int> list;
        ret = c.GetPortTrunkVlanList(Mac(kAp), 801, &list);
    } else if (call == "apNullList")
        ret = c.GetApVlanRegisterList(Mac(kAp), 2, nullptr);
    QCOMPARE(ret, expected);
    // Gives a request that was wrongly sent the time to reach the simulator; checking the log at
    // once could miss it.
    QTest::qWait(100);
    QCOMPARE(m_session.Log().size(), 0);
}

// ---- The part loop ----------------------------------------------------------------

void TestExtFuncAccessors::partLossRestartsFromPartZero_data()
{
    // Part number and loss count go to the simulator's "lose" command, where -1 means always and 0
    // means no loss. The parts column is the exact order of requests expected, and the summary is
    // what StackSummary makes of the result.
    QTest::addColumn<int>("lostPart");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("parts");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("timeoutPercent");
    // Parts 0 and 1 both carry group 1, with counts 2 and 1, so the merged group reports 3. Part 2
    // opens group 2.
    QTest::newRow("no loss") << 1 << 0 << 0 << "0,1,2" << "1:3[1,2,3] 2:1[4]" << 100;
    // Emptied on the restart and filled again: key 1 keeps three members, not five.
    QTest::newRow("part 1 lost once") << 1 << 1 << 0 << "0,1,0,1,2" << "1:3[1,2,3] 2:1[4]" << 100;
    // Five restarts, then part 1 is skipped and the read goes on with part 2.
    // Half the time-outs: a part that is answered late on a loaded machine
    // must not count as lost.
    QTest::newRow("part 1 always lost") << 1 << -1 << 0 << "0,1,0,1,0,1,0,1,0,1,0,1,2" << "1:2[1,2] 2:1[4]" << 50;
    // Part 0 is not skipped like part 1. After the first try and five restarts, six requests in
    // all, the read gives up with a time-out and an empty list.
    QTest::newRow("part 0 always lost") << 0 << -1 << int(TZN_RET_TRANSFER_TIMEOUT) << "0,0,0,0,0,0" << "" << 50;
}

void TestExtFuncAccessors::partLossRestartsFromPartZero()
{
    QFETCH(int, lostPart);
    QFETCH(int, times);
    QFETCH(int, expected);
    QFETCH(QString, parts);
    QFETCH(QString, summary);
    QFETCH(int, timeoutPercent);
    QCOMPARE(m_controller->SetTimeoutPercent(timeoutPercent), 0);
    QVERIFY(Sim(QStringLiteral("lose ext stack-info %1 %2").arg(lostPart).arg(times)).value("ok").toBool());
    StBulkStackInfo stack;
    const int ret = m_controller->GetStackInfo(Mac(kExt), &stack);
    // Ends the loss before anything is compared. A failing QCOMPARE leaves the function at once,
    // and the loss would then carry over into the next row.
    Sim(QStringLiteral("lose ext stack-info %1 0").arg(lostPart));
    QCOMPARE(ret, expected);
    // The sequence of parts proves the restart: after a loss the next request is for part 0 again,
    // not for the lost part.
    QCOMPARE(Field(Requests(QStringLiteral("ext"), 3, 0), "part"), parts);
    QCOMPARE(StackSummary(stack), summary);
}

// ---- Index shapes -------------------------------------------------------------------

void TestExtFuncAccessors::selectorShapesOnTheWire_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("indexes");
    // The two selector arguments become the index list as they stand, here 1 and 2.
    QTest::newRow("status-port-all, two selectors") << "portAll" << "status-port-all [[1,0,1,0,1]]"
                                                    << "[null]" << "[1,2]";
    // Of the words 2, 4, 5, 0, 7, 8 the first three travel as numbers and the 0 as NULL. The last
    // two open a nested list that goes on with the attribute ids 4 and 3.
    QTest::newRow("status-port-all v2, words and attribute ids")
        << "portAllV2" << "status-port-all [[1,0,0]]" << "[null]" << "[2,4,5,null,[7,8,4,3]]";
    // The ids follow the two words in one flat list. The id 0 stays a 0 here, unlike the zero word
    // in the row above.
    QTest::newRow("status-peripheral-all, words then ids")
        << "peripheral" << "status-peripheral-all [[1,0]]" << "[null,null,null]" << "[1,1,0,3]";
}

void TestExtFuncAccessors::selectorShapesOnTheWire()
{
    QFETCH(QString, call);
    QFETCH(QString, answer);
    QFETCH(QString, values);
    QFETCH(QString, indexes);
    // Sets the agent's answer before the call. Each answer holds exactly one group, which is what
    // the group count below expects.
    QVERIFY(Sim(QStringLiteral("ext ext ") + answer).value("ok").toBool());
    int ret = 12345;
    int groups = -1;
    if (call == "portAll") {
        StBulkPortAll out;
        ret = m_controller->GetStatusPortAll(Mac(kExt), &out, 1, 2);
        groups = out.size();
    } else if (call == "portAllV2") {
        StStatusPortAllV2Request selector;
        // The fourth word is zero on purpose, as it is the one that must travel as NULL.
        selector.m_words = {{2, 4, 5, 0, 7, 8}};
        selector.m_attributeIdList = {4, 3};
        StBulkPortAllV2 out;
        ret = m_controller->GetStatusPortAllV2Id4(Mac(kExt), &out, selector);
        groups = out.size();
    } else if (call == "peripheral") {
        StStatusPeripheralAllRequest selector;
        selector.m_first = 1;
        selector.m_second = 1;
        selector.m_idList = {0, 3};
        StBulkPeripheralAll out;
        ret = m_controller->GetStatusPeripheralAll(Mac(kExt), selector, &out);
        groups = out.size();
    }
    QCOMPARE(ret, 0);
    QCOMPARE(groups, 1);
    const QList<QJsonObject> requests = Requests(QStringLiteral("ext"), 3, 0);
    // The answers have a single part, so one request has to be enough; a second would mean the
    // reader asked beyond the end.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].value("operation").toInt(), 2);
    QCOMPARE(CSimSession::JsonText(requests[0].value("values")), values);
    QCOMPARE(CSimSession::JsonText(requests[0].value("indexes")), indexes);
    // The simulator keeps its own list of objections to what it receives. It must be empty, so the
    // request is well formed as well as equal to the expected text.
    QCOMPARE(CSimSession::JsonText(Sim(QStringLiteral("complaints")).value("complaints")), QStringLiteral("[]"));
}

// ---- Writes and the mirroring read ----------------------------------------------------

void TestExtFuncAccessors::setFormsOnTheWire()
{
    // mirroring-all: entry count 1; entry 1 with two (port, direction) pairs.
    StBulkMirroringAll mirroring;
    // The counts are set by hand next to the lists they describe. They travel as elements of their
    // own, so each has to agree with the length of its list.
    mirroring.m_entryCount = StKaldoElement::FromInteger(1);
    StBulkMirroringEntry entry;
    entry.m_number = StKaldoElement::FromInteger(1);
    entry.m_pairCount = StKaldoElement::FromInteger(2);
    entry.m_pairList = {Pair(3, 1), Pair(4, 2)};
    mirroring.m_entryList = {entry};
    QCOMPARE(m_controller->MirroringAllRequest(Mac(kSys), 0, &mirroring), 0);

    // vlan-port-mode-all: an access port (third element -1 travels as NULL)
    // and a trunk port with one VLAN.
    StBulkVlanPortModeAll modes;
    StBulkVlanPortModeEntry access;
    access.m_a = StKaldoElement::FromInteger(1);
    access.m_b = StKaldoElement::FromInteger(0);
    access.m_c = StKaldoElement::FromInteger(-1);
    access.m_pairCount = StKaldoElement::FromInteger(0);
    StBulkVlanPortModeEntry trunk;
    trunk.m_a = StKaldoElement::FromInteger(2);
    trunk.m_b = StKaldoElement::FromInteger(1);
    trunk.m_c = StKaldoElement::FromInteger(10);
    trunk.m_pairCount = StKaldoElement::FromInteger(1);
    trunk.m_pairList = {Pair(20, 1)};
    modes = {access, trunk};
    QCOMPARE(m_controller->VlanPortModeAllRequest(Mac(kSys), 0, &modes), 0);

    // Both writes are fetched together, in the order they arrived: mirroring first, then the port
    // modes.
    const QJsonArray sets = Sim(QStringLiteral("sets sys")).value("sets").toArray();
    QCOMPARE(sets.size(), 2);
    QCOMPARE(sets[0].toObject().value("key").toString(), QStringLiteral("mirroring-all"));
    QCOMPARE(sets[0].toObject().value("operation").toInt(), 0);
    // The record is flattened: a leading NULL, the entry count 1, then entry number 1, its pair
    // count 2 and the pairs (3, 1) and (4, 2). The index list stays empty on a write.
    QCOMPARE(CSimSession::JsonText(sets[0].toObject().value("values")), QStringLiteral("[null,1,1,2,3,1,4,2]"));
    QCOMPARE(CSimSession::JsonText(sets[0].toObject().value("indexes")), QStringLiteral("[]"));
    QCOMPARE(sets[1].toObject().value("key").toString(), QStringLiteral("vlan-port-mode-all"));
    // There is no leading NULL or count of entries here. The access port gives 1, 0, NULL, 0 and
    // the trunk port gives 2, 1, 10, 1 followed by its pair 20, 1.
    QCOMPARE(CSimSession::JsonText(sets[1].toObject().value("values")), QStringLiteral("[1,0,null,0,2,1,10,1,20,1]"));

    // The read fills the caller's record: entry 2 with the pair (5, 3).
    QVERIFY(Sim(QStringLiteral("ext sys mirroring-all [[null,1,2,1,5,3]]")).value("ok").toBool());
    StBulkMirroringAll read;
    // Operation 2 reads, where 0 above wrote. The answer is laid out as in the write: NULL, one
    // entry, number 2, one pair, then 5 and 3.
    QCOMPARE(m_controller->MirroringAllRequest(Mac(kSys), 2, &read), 0);
    QCOMPARE(read.m_entryCount.Integer(), int64_t(1));
    QCOMPARE(read.m_entryList.size(), 1);
    QCOMPARE(read.m_entryList[0].m_number.Integer(), int64_t(2));
    QCOMPARE(read.m_entryList[0].m_pairList.size(), 1);
    QCOMPARE(read.m_entryList[0].m_pairList[0].m_x.Integer(), int64_t(5));
    // The last request logged is this read. It sends a single NULL and nothing of the caller's
    // record.
    QCOMPARE(CSimSession::JsonText(Requests(QStringLiteral("sys"), 3, 0).last().value("values")), QStringLiteral("[null]"));
}

// ---- System use -------------------------------------------------------------------------

void TestExtFuncAccessors::systemUseGetTakesSecondElement_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("expected");
    // The value is taken from the second element of the answer. The first is skipped, and a third,
    // as in the next row, is ignored.
    QTest::newRow("NULL, INTEGER") << "flow-control-system-use" << "[[null,1]]" << 1;
    QTest::newRow("three elements") << "igmp-snooping-system-use" << "[[null,5,9]]" << 5;
    // When the second element is NULL or absent, the call still returns 0 and the caller keeps the
    // 42 it passed in. Success therefore does not prove that a value was received.
    QTest::newRow("second is NULL: unchanged") << "qos-system-use" << "[[null,null]]" << 42;
    QTest::newRow("one element: unchanged") << "loopdetect-system-use" << "[[7]]" << 42;
}

void TestExtFuncAccessors::systemUseGetTakesSecondElement()
{
    QFETCH(QString, key);
    QFETCH(QString, answer);
    QFETCH(int, expected);
    QVERIFY(Sim(QStringLiteral("ext sys %1 %2").arg(key, answer)).value("ok").toBool());
    // None of the answers contains 42, so finding it afterwards means that the value was left
    // alone.
    int32_t value = 42;
    QCOMPARE(m_controller->SystemUseRequest(Mac(kSys), key.toStdString(), 2, &value), 0);
    QCOMPARE(value, expected);
    // The request carries the caller's current value.
    const QList<QJsonObject> requests = Requests(QStringLiteral("sys"), 3, 0);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(CSimSession::JsonText(requests[0].value("values")), QStringLiteral("[null,42]"));
    QCOMPARE(CSimSession::JsonText(requests[0].value("indexes")), QStringLiteral("[]"));
}

// A write that gets no answer must not be repeated: the call ends in a time-out after a single
// request. The part reads above behave differently and ask again.
void TestExtFuncAccessors::flowControlSetTriedOnce()
{
    QVERIFY(Sim(QStringLiteral("behaviour sys silent flow-control-system-use")).value("ok").toBool());
    int32_t value = 1;
    const int ret = m_controller->SystemUseRequest(Mac(kSys), "flow-control-system-use", 0, &value);
    // The agent has to answer again before the checks, since a failing check would otherwise leave
    // it silent for the tests that follow.
    Sim(QStringLiteral("behaviour sys normal flow-control-system-use"));
    QCOMPARE(ret, int(TZN_RET_TRANSFER_TIMEOUT));
    const QList<QJsonObject> requests = Requests(QStringLiteral("sys"), 3, 0);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(CSimSession::JsonText(requests[0].value("values")), QStringLiteral("[null,1]"));
}

// ---- Status 6 -------------------------------------------------------------------------------

int TestExtFuncAccessors::RunStatusSix(const QString &name, int32_t *value)
{
    CWinPcapController &c = *m_controller;
    // Maps a row's name to one call. The plain reads and writes leave value alone, so it keeps the
    // 42 it started with; the system use calls pass it on to the engine.
    if (name == "setting-info") {
        StBulkSettingInfo out;
        return c.GetSettingInfo(Mac(kExt), &out);
    }
    if (name == "stack-info") {
        StBulkStackInfo out;
        return c.GetStackInfo(Mac(kExt), &out);
    }
    if (name == "vlan-port-vlan-all") {
        StBulkVlanPortVlanAll out;
        // The list starts with one group in it. Its size is reported through value, so the
        // expected 0 proves that status 6 empties the list instead of leaving old content.
        out.append(StBulkVlanPortVlanGroup());
        const int ret = c.VlanPortVlanAll(Mac(kExt), &out);
        *value = out.size();
        return ret;
    }
    if (name == "mirroring-all get") {
        StBulkMirroringAll out;
        return c.MirroringAllRequest(Mac(kSys), 2, &out);
    }
    if (name == "mirroring-all set") {
        StBulkMirroringAll in;
        return c.MirroringAllRequest(Mac(kSys), 0, &in);
    }
    if (name == "vlan-port-mode-all set") {
        StBulkVlanPortModeAll in;
        return c.VlanPortModeAllRequest(Mac(kSys), 0, &in);
    }
    if (name == "vlan-port-mode-all get") {
        StBulkVlanPortModeAll out;
        return c.VlanPortModeAllRequest(Mac(kSys), 2, &out);
    }
    if (name == "qos-system-use get")
        return c.SystemUseRequest(Mac(kSys), "qos-system-use", 2, value);
    if (name == "qos-system-use set")
        return c.SystemUseRequest(Mac(kSys), "qos-system-use", 0, value);
    // A name without a branch gives a number that no row expects.
    return 12345;
}

void TestExtFuncAccessors::statusSixPerFunction_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("key");   // answered with status 6; empty: the model does not support it
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("value");     // the value afterwards (start 42)
    QTest::addColumn<int>("sent");
    // What status 6 means depends on the function. These reads report it as -1, the writes below
    // treat it as success, and the VLAN read returns success with an empty list.
    QTest::newRow("setting-info read") << "ext" << "setting-info" << "setting-info" << -1 << 42 << 1;
    QTest::newRow("stack-info read") << "ext" << "stack-info" << "stack-info" << -1 << 42 << 1;
    QTest::newRow("vlan-port-vlan-all: empty success")
        << "ext" << "vlan-port-vlan-all" << "vlan-port-vlan-all" << 0 << 0 << 1;
    QTest::newRow("mirroring-all read") << "sys" << "mirroring-all" << "mirroring-all get" << -1 << 42 << 1;
    QTest::newRow("mirroring-all write") << "sys" << "mirroring-all" << "mirroring-all set" << 0 << 42 << 1;
    QTest::newRow("vlan-port-mode-all write")
        << "sys" << "vlan-port-mode-all" << "vlan-port-mode-all set" << 0 << 42 << 1;
    // The key is empty because the simulator needs no special behaviour here: the call fails for
    // this model before anything is sent, hence zero requests.
    QTest::newRow("vlan-port-mode-all read, never supported")
        << "sys" << "" << "vlan-port-mode-all get" << -1 << 42 << 0;
    // Unlike the record reads, this read returns 0 for status 6, and the caller's value stays as
    // it was.
    QTest::newRow("system use read: value kept") << "sys" << "qos-system-use" << "qos-system-use get" << 0 << 42 << 1;
    QTest::newRow("system use write") << "sys" << "qos-system-use" << "qos-system-use set" << 0 << 42 << 1;
}

void TestExtFuncAccessors::statusSixPerFunction()
{
    QFETCH(QString, agent);
    QFETCH(QString, key);
    QFETCH(QString, call);
    QFETCH(int, expected);
    QFETCH(int, value);
    QFETCH(int, sent);
    // An empty key marks a function that is never sent, so there is no behaviour to set or to put
    // back.
    if (!key.isEmpty())
        QVERIFY(Sim(QStringLiteral("behaviour %1 6 %2").arg(agent, key)).value("ok").toBool());
    int32_t got = 42;
    const int ret = RunStatusSix(call, &got);
    // Normal behaviour returns before the checks, so a failed row does not disturb the next one.
    if (!key.isEmpty())
        Sim(QStringLiteral("behaviour %1 normal %2").arg(agent, key));
    QCOMPARE(ret, expected);
    QCOMPARE(got, value);
    QCOMPARE(Requests(agent, 3, 0).size(), sent);
}

// ---- The size of a read -------------------------------------------------------------

void TestExtFuncAccessors::readSizeIsBounded_data()
{
    // Parts of 480 INTEGER elements, each kept as a 272-byte element record:
    // 257 parts stay within the 32 MB a read may bring, the 258th passes it.
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("expected");
    // One part takes 480 x 272 = 130,560 bytes. With 257 parts that makes 33,553,920, which is 512
    // bytes below 32 MB (33,554,432), so one more part must fail.
    QTest::newRow("257 full parts") << 257 << 0;
    QTest::newRow("258 full parts: cut off") << 258 << int(TZN_RET_TRANSFER_FAILED);
}

void TestExtFuncAccessors::readSizeIsBounded()
{
    QFETCH(int, parts);
    QFETCH(int, expected);
    // Builds the answer as text: one part of 480 zeros, repeated as often as the row asks.
    QStringList zeros;
    for (int i = 0; i < 480; ++i)
        zeros << QStringLiteral("0");
    const QString part = QLatin1Char('[') + zeros.join(QLatin1Char(',')) + QLatin1Char(']');
    QStringList all;
    for (int i = 0; i < parts; ++i)
        all << part;
    // The command for 258 parts is about 248,000 characters long, so this call goes to the rig
    // directly with a limit of its own instead of through the Sim helper.
    QVERIFY(m_rig.Sim(QStringLiteral("ext ext setting-info [%1]").arg(all.join(QLatin1Char(','))), 60000)
                .value("ok")
                .toBool());
    StBulkSettingInfo setting;
    const int ret = m_controller->GetSettingInfo(Mac(kExt), &setting);
    // Puts a short answer in place of the huge one before the checks, so that later reads of
    // setting-info stay small even if this row fails.
    QVERIFY(Sim(QStringLiteral("ext ext setting-info [[1,2,3,4]]")).value("ok").toBool());
    // Both codes are compared as unsigned 32-bit patterns, so the sign they carry as an int plays
    // no part.
    QCOMPARE(static_cast<quint32>(ret), static_cast<quint32>(expected));
    // Every part was asked for once: the cut comes with the part that passes the bound.
    QCOMPARE(Requests(QStringLiteral("ext"), 3, 0).size(), parts);
}

// ---- Paged and list reads -----------------------------------------------------------------

void TestExtFuncAccessors::portVlanIdPages_data()
{
    // The pairs are written as VLAN id and page number, so "20/1" is id 20 from page 1. The last
    // column counts the cancels that the agent receives.
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<int>("cancels");
    // Port 3: page 0 holds ten ids (10..19) and says more follow; page 1 holds 20, 21.
    QTest::newRow("variant 0, eight a page") << 0 << 3 << "10/0 11/0 12/0 13/0 14/0 15/0 16/0 17/0 20/1 21/1" << 1;
    QTest::newRow("variant 2 without VLAN 1") << 2 << 3 << "10/0 11/0 12/0 13/0 14/0 15/0 16/0 17/0 20/1 21/1" << 1;
    // Port 4: page 0 holds VLAN 1 and ten more (30..39); page 1 holds 40.
    QTest::newRow("variant 2 keeps VLAN 1") << 2 << 4 << "1/0 30/0 31/0 32/0 33/0 34/0 35/0 36/0 37/0 40/1" << 0;
    QTest::newRow("variant 1") << 1 << 4 << "1/0 30/0 31/0 32/0 33/0 34/0 35/0 36/0 40/1" << 0;
    QTest::newRow("variant 3") << 3 << 4 << "1/0 30/0 31/0 32/0 33/0 34/0 35/0 36/0 40/1" << 0;
    // The scenario has no entry for port 5. The call still returns 0, and the single pair -1/-1
    // stands for "no list", so callers must look for it before using the ids.
    QTest::newRow("status 6") << 0 << 5 << "-1/-1" << 0;
}

void TestExtFuncAccessors::portVlanIdPages()
{
    QFETCH(int, variant);
    QFETCH(int, port);
    QFETCH(QString, pairs);
    QFETCH(int, cancels);
    // The pair already in the list must be gone afterwards, which shows that the read replaces the
    // content and does not append to it.
    QList<QPair<int, int>> list{qMakePair(99, 99)};
    QCOMPARE(m_controller->GetPortVlanIdAll(Mac(kExt), variant, port, &list), 0);
    QCOMPARE(PairText(list), pairs);
    const QList<QJsonObject> requests = Requests(QStringLiteral("ext"), 0, 8);
    // Status 6 ends after page 0; otherwise pages 0 and 1, the page first in the index.
    const QString expectedIndexes = port == 5 ? QStringLiteral("[0,5]")
                                              : QStringLiteral("[0,%1],[1,%1]").arg(port);
    QCOMPARE(Field(requests, "index"), expectedIndexes);
    // The page number travels in the index here and the flags stay 0. The MAC address read in
    // macAddressPages does it the other way round.
    QCOMPARE(Field(requests, "flags"), port == 5 ? QStringLiteral("0") : QStringLiteral("0,0"));
    // The cancel is not part of the call's result and may arrive after it returns, so the count
    // waits a moment. The wait also gives an unwanted cancel time to show up.
    QTest::qWait(100);
    QCOMPARE(Requests(QStringLiteral("ext"), 0, 6).size(), cancels);
}

void TestExtFuncAccessors::macAddressPages_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("macs");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<int>("timeoutPercent");
    // Address 2 is on pages 0 and 1, and address 1 is on pages 0 and 2. Each is kept at its first
    // place, and the read ends with page 2 because that page announces nothing more.
    QTest::newRow("repeated addresses kept once")
        << 6 << 0 << "02aa00000001,02aa00000002,02aa00000003,02aa00000004" << "0,1,2" << 100;
    // The restart asks for page 0 again, so the first address arrives twice but is listed once.
    QTest::newRow("page 1 lost once: restart from page 0")
        << 7 << 0 << "02aa00000001,02aa00000002,02aa00000003" << "0,1,0,1,2" << 100;
    // Port 9 has no answer in the scenario. Here the result is an empty list, not the -1 marker
    // that the VLAN reads use.
    QTest::newRow("status 6: empty") << 9 << 0 << "" << "0" << 100;
    // Page 1 never answers: twenty restarts, then the read gives up. Page 0
    // is answered each time, and a loaded machine may answer it late: a
    // third of the time-outs keeps both the wait and the test bounded.
    QStringList endless;
    // The first try and twenty restarts make 21 rounds of pages 0 and 1.
    for (int i = 0; i < 21; ++i)
        endless << QStringLiteral("0") << QStringLiteral("1");
    // The address from page 0 arrived in each round, yet the list must be empty after a time-out:
    // a partial result is not handed out.
    QTest::newRow("page 1 never answered") << 8 << int(TZN_RET_TRANSFER_TIMEOUT) << "" << endless.join(',') << 30;
}

void TestExtFuncAccessors::macAddressPages()
{
    QFETCH(int, port);
    QFETCH(int, expected);
    QFETCH(QString, macs);
    QFETCH(QString, pages);
    QFETCH(int, timeoutPercent);
    QCOMPARE(m_controller->SetTimeoutPercent(timeoutPercent), 0);
    // An entry left from an earlier use must not survive, whether the read succeeds, finds nothing
    // or times out.
    QList<QByteArray> list{QByteArray("stale!")};
    QCOMPARE(m_controller->GetMacAddressPortList(Mac(kExt), port, &list), expected);
    QStringList got;
    for (const QByteArray &mac : list)
        got << QString::fromLatin1(mac.toHex());
    QCOMPARE(got.join(','), macs);
    const QList<QJsonObject> requests = Requests(QStringLiteral("ext"), 0, 8);
    // The flags carry the page number, while the index, checked next, holds the port alone on each
    // page.
    QCOMPARE(Field(requests, "flags"), pages);
    for (const QJsonObject &request : requests)
        QCOMPARE(CSimSession::JsonText(request.value("index")), QStringLiteral("[%1]").arg(port));
}

void TestExtFuncAccessors::apAndTrunkVlanLists()
{
    QList<int> list{99};
    // Ten octets: nine entries, each octet plus 1; more follows, so a cancel.
    QCOMPARE(m_controller->GetApVlanRegisterList(Mac(kAp), 2, &list), 0);
    // The octets 0 to 8 become 1 to 9. The tenth octet, which would give 10, is left out because
    // the list stops at nine.
    QCOMPARE(IntText(list), QStringLiteral("1,2,3,4,5,6,7,8,9"));
    QCOMPARE(Field(Requests(QStringLiteral("ap"), 0, 8), "index"), QStringLiteral("[0,2]"));
    QTest::qWait(100);
    QCOMPARE(Requests(QStringLiteral("ap"), 0, 6).size(), 1);
    // Clears the log so that the cancel count further down covers the next two reads alone,
    // without the one just seen.
    QVERIFY(m_session.Clear());
    // This answer holds two octets, 4 and 5, and does not say that more follows, so no cancel may
    // go out.
    QCOMPARE(m_controller->GetApVlanRegisterList(Mac(kAp), 3, &list), 0);
    QCOMPARE(IntText(list), QStringLiteral("5,6"));
    // Nothing is stored for index 4. The call succeeds and the list holds the single marker -1, in
    // place of the 5 and 6 from the read before.
    QCOMPARE(m_controller->GetApVlanRegisterList(Mac(kAp), 4, &list), 0);
    QCOMPARE(IntText(list), QStringLiteral("-1"));
    QTest::qWait(100);
    QCOMPARE(Requests(QStringLiteral("ap"), 0, 6).size(), 0);

    // Trunk membership: nine requests (port, entry 1..9); entries 2 and 5 answer 1.
    QVERIFY(m_session.Clear());
    QCOMPARE(m_controller->GetPortTrunkVlanList(Mac(kAp), 2, &list), 0);
    // The scenario answers 1 for entries 2 and 5 of this port and 0 for the others. The list
    // therefore holds entry numbers, not the answers themselves.
    QCOMPARE(IntText(list), QStringLiteral("2,5"));
    QCOMPARE(Field(Requests(QStringLiteral("ap"), 0, 8), "index"),
             QStringLiteral("[2,1],[2,2],[2,3],[2,4],[2,5],[2,6],[2,7],[2,8],[2,9]"));
    // Status 6 stops the loop at the first entry.
    QVERIFY(m_session.Clear());
    QVERIFY(Sim(QStringLiteral("behaviour ap 6 vlan-trunk")).value("ok").toBool());
    const int ret = m_controller->GetPortTrunkVlanList(Mac(kAp), 2, &list);
    // Restores the agent before the results are compared, so a failed check does not leave it
    // answering status 6.
    Sim(QStringLiteral("behaviour ap normal vlan-trunk"));
    QCOMPARE(ret, 0);
    // The -1 marks that the model gave no list. An empty list would look like a port that belongs
    // to no VLAN.
    QCOMPARE(IntText(list), QStringLiteral("-1"));
    QCOMPARE(Requests(QStringLiteral("ap"), 0, 8).size(), 1);
}

TZN_TEST_MAIN(TestExtFuncAccessors)
#include "tst_ext_func_accessors.moc"
