// The controller facade's own operations: the composites that combine
// several requests, the model-dependent choices (VLAN read method, PoE kind,
// firmware gate) and the time-out rule of the two sets during which a switch
// stops answering. They run against the simulated switch on a private veth
// link; what went on the wire is judged from the simulator's request log.
// The port-counter lookup is pure data and runs without the link.

#include "bulk_status_parsers.h"
#include "log_capture.h"
#include "network_controller.h"
#include "sim_rig.h"
#include "tzn_result.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// These addresses repeat the "mac" fields of kScenario below. Each constant serves as the key
// under which the store learns the model and as the target of the controller's calls, so a changed
// address must change in the scenario too.
const QByteArray kVlanSw = QByteArray::fromHex("021000000401");   // GRV8675-24G: VLAN method 1, no PoE kind
const QByteArray kGatedSw = QByteArray::fromHex("021000000402");  // GRV5968-8G: firmware gate Rev.2.00.6
const QByteArray kPoe1 = QByteArray::fromHex("021000000403");     // GRV7586-5PoE: PoE kind 1
const QByteArray kPoe2 = QByteArray::fromHex("021000000404");     // GRV8675-8PoE: PoE kind 2
const QByteArray kPoe3 = QByteArray::fromHex("021000000405");     // GRV6958P-8G: PoE kind 3
const QByteArray kQuiet = QByteArray::fromHex("021000000406");    // GRV6958-8G: never answers two sets
const QByteArray kExtSw = QByteArray::fromHex("021000000407");    // GRV8796P-10G: serves status-port-all
const QByteArray kAp = QByteArray::fromHex("021000000408");       // VNA579: access point with radios

// Also checked against the model name in the search reply in engineOperations, so the text must
// equal the agent's "model" in the scenario to the letter.
const QString kModelVlan = QStringLiteral("GRV8675-24G");
const QString kModelGated = QStringLiteral("GRV5968-8G");

// Port 3: trunk member of VLAN entry 2 and access entry 4 (mode 2); port 4:
// access entry 5 only (mode 0); port 6: access entry 9, whose VLAN id the
// switch cannot tell; port 7: no VLAN mode at all (status 6). Port 1 has
// learned a group address and two terminals.
const char kScenario[] = R"({
  "agents": [
    {"name": "vlan", "mac": "02:10:00:00:04:01", "model": "GRV8675-24G",
     "params": [
       {"key": "status-port-speed", "index": 1, "value": 5},
       {"key": "status-macaddress-port", "index": 1,
        "value": {"hex": "01005e00000100a0de11223300a0de445566"}},
       {"key": "vlan-port-mode", "index": 3, "value": 2},
       {"key": "vlan-port-mode", "index": 4, "value": 0},
       {"key": "vlan-port-mode", "index": 6, "value": 0},
       {"key": "vlan-trunk", "value": 0},
       {"key": "vlan-trunk", "index": [3, 2], "value": 1},
       {"key": "vlan-access", "index": 3, "value": 4},
       {"key": "vlan-access", "index": 4, "value": 5},
       {"key": "vlan-access", "index": 6, "value": 9},
       {"key": "vlan-id", "index": 2, "value": 20},
       {"key": "vlan-id", "index": 4, "value": 40},
       {"key": "vlan-id", "index": 5, "value": 50}
     ]},
    {"name": "gated", "mac": "02:10:00:00:04:02", "model": "GRV5968-8G",
     "params": [
       {"key": "firmware-revision", "value": "Rev.2.00.7"},
       {"key": "ap-ip-vlan-address", "index": 1, "value": "10 192.168.1.5/24"}
     ]},
    {"name": "poe1", "mac": "02:10:00:00:04:03", "model": "GRV7586-5PoE"},
    {"name": "poe2", "mac": "02:10:00:00:04:04", "model": "GRV8675-8PoE"},
    {"name": "poe3", "mac": "02:10:00:00:04:05", "model": "GRV6958P-8G"},
    {"name": "quiet", "mac": "02:10:00:00:04:06", "model": "GRV6958-8G",
     "param_behaviour": {"energy-saving": "silent", "flow-control-system-use": "silent"}},
    {"name": "ext", "mac": "02:10:00:00:04:07", "model": "GRV8796P-10G"},
    {"name": "ap", "mac": "02:10:00:00:04:08", "model": "VNA579",
     "params": [
       {"key": "airlink-enable", "index": 1, "value": 1},
       {"key": "airlink-bandwidth", "index": 1, "value": 20},
       {"key": "airlink-enable", "index": 2, "value": 0},
       {"key": "airlink-bandwidth", "index": 2, "value": 20},
       {"key": "airlink-enable", "index": 3, "value": 1},
       {"key": "airlink-bandwidth", "index": 3, "value": 0}
     ]}
  ]
})";

// The pointer leads into the array's own storage and holds 6 bytes for the constants above. It
// stays valid only while that array lives unchanged, so pass a constant or a named local, not a
// temporary kept beyond the call.
const uint8_t *Mac(const QByteArray &mac)
{
    return reinterpret_cast<const uint8_t *>(mac.constData());
}

// The name is needed because QFETCH is a macro: the comma in the template's argument list would
// split it into two macro arguments. In the VLAN tests a pair is {VLAN id, 0 for a trunk or 1 for
// an access entry}, and {-1, -1} stands for nothing resolved.
typedef QList<QPair<int, int>> PairList;

// A version-2 status-port-all block: unit id, error word, and ports given as
// {number, {attribute id, counter}...}.
StBulkPortAllV2Group Unit(int unitId, int errorWord, const QList<QPair<int, QList<QPair<int, qint64>>>> &ports)
{
    StBulkPortAllV2Group group;
    // The third header element is the port count. Taking it from the list keeps the header in step
    // with the entries appended below.
    group.m_header = {{StBulkElement::FromInteger(unitId), StBulkElement::FromInteger(errorWord),
                       StBulkElement::FromInteger(ports.size())}};
    for (const auto &port : ports) {
        StBulkPortAllV2Port entry;
        entry.m_number = StBulkElement::FromInteger(port.first);
        for (const auto &attribute : port.second) {
            StBulkPortAllV2Attribute item;
            item.m_id = StBulkElement::FromInteger(attribute.first);
            // One value is appended, the counter, so blocks built here carry no attribute error
            // word. Cases that need one go through ParsedAnswer, where the token text can hold a
            // second value.
            item.m_valueList.append(StBulkElement::FromInteger(attribute.second));
            entry.m_attributeList.append(item);
        }
        group.m_portList.append(entry);
    }
    return group;
}

// A version-2 answer as the switch sends it: element tokens (a number is an
// INTEGER, N a NULL), read by the bulk parser.
StBulkPortAllV2 ParsedAnswer(const QString &text)
{
    // Tokens are separated by blanks, and repeated blanks add no empty token, so elementCount
    // equals the number of written tokens. Any token other than N goes through toLongLong, which
    // yields 0 for text that is not a number: a typing slip in a row becomes an INTEGER 0.
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    StExtFuncReply reply{};
    reply.elements = static_cast<StKaldoElement *>(std::malloc(sizeof(StKaldoElement) * size_t(tokens.size())));
    for (int i = 0; i < tokens.size(); ++i) {
        const StKaldoElement e = tokens.at(i) == QLatin1String("N") ? StKaldoElement::Null()
                                                                     : StKaldoElement::FromInteger(tokens.at(i).toLongLong());
        // The memory from malloc holds no constructed elements yet, so each one is copied in as
        // bytes instead of being assigned.
        std::memcpy(static_cast<void *>(&reply.elements[i]), &e, sizeof e);
    }
    reply.elementCount = tokens.size();
    StBulkPortAllV2 list;
    // A parse failure shows as an empty list, whatever the parser had filled in before it stopped.
    // Callers must check for it, because the counter lookup also answers -1 on an empty list and a
    // mistyped row that expects -1 would then pass.
    if (ParseStatusPortAllV2(reply, list) != 0)
        list.clear();
    return list;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a test once for each
// row of the _data slot of the same name. The simulator session, the store and the controller are
// set up once and shared by all rows, so a row that changes them has to leave them fit for the
// next.
class TestNetworkController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void portTrafficFromStatusPortAll_data();
    void portTrafficFromStatusPortAll();
    void portTrafficHonoursErrorWords_data();
    void portTrafficHonoursErrorWords();
    void portTrafficFromTheWire();

    void macAddrConnectPort_data();
    void macAddrConnectPort();
    void vlanIdByMethod_data();
    void vlanIdByMethod();
    void ipAddressSetting_data();
    void ipAddressSetting();
    void wirelessApEnable_data();
    void wirelessApEnable();
    void poeSupplyByKind_data();
    void poeSupplyByKind();
    void supportExFunction_data();
    void supportExFunction();
    void silentSetCountsAsDone_data();
    void silentSetCountsAsDone();
    void engineOperations();
    void danteQueriesWithoutDante();

private:
    // Stays false when the simulator is unavailable or the set-up fails part way, since it is set
    // as the last step of initTestCase. init() must not talk to the session in that state.
    bool m_simReady = false;
    CSimRig m_rig;
    // This and m_store are references into m_rig. They must stay declared after it, as members are
    // initialised in the order of their declaration.
    CSimSession &m_session = m_rig.m_session;
    CTestStore &m_store = m_rig.m_store;
    // Comes from m_rig.StartController. Nothing in this class deletes it, and it is null until the
    // set-up reaches that step.
    CNetworkController *m_controller = nullptr;
};

void TestNetworkController::initTestCase()
{
    // Installed ahead of the availability check, so the Restore in cleanupTestCase has its
    // counterpart even when the simulator part is left out. silentSetCountsAsDone counts the lines
    // captured from here on.
    TznLogCapture::Install();
    // Returning without a failure keeps the tests that need no link running: the two lookup tests
    // on built lists and the Dante queries.
    if (!CSimSession::Available())
        return;
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 400, &error), qPrintable(error));
    m_store.Add(kVlanSw, kModelVlan);
    // The one device stored with a revision. It equals the agent's own firmware-revision, so the
    // gate gives the same answer whether the stored text or the device is asked.
    m_store.Add(kGatedSw, kModelGated, QStringLiteral("Rev.2.00.7"));
    m_store.Add(kPoe1, QStringLiteral("GRV7586-5PoE"));
    m_store.Add(kPoe2, QStringLiteral("GRV8675-8PoE"));
    m_store.Add(kPoe3, QStringLiteral("GRV6958P-8G"));
    m_store.Add(kQuiet, QStringLiteral("GRV6958-8G"));
    m_store.Add(kExtSw, QStringLiteral("GRV8796P-10G"));
    m_store.Add(kAp, QStringLiteral("VNA579"));
    m_controller = m_rig.StartController<CNetworkController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
    m_simReady = true;
}

void TestNetworkController::cleanupTestCase()
{
    TznLogCapture::Restore();
    // Dropped before the rig stops, so that no pointer to the controller outlives the shutdown.
    // This slot also runs when no session was started, and Stop must report success then too.
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestNetworkController::init()
{
    // Runs before every data row. The tests compare the request log as a whole, so requests left
    // from the row before would be counted against the next one.
    if (m_simReady)
        QVERIFY(m_session.Clear());
}

// ---- Port counters out of a version-2 answer (no device) ---------------------

void TestNetworkController::portTrafficFromStatusPortAll_data()
{
    // A port number carries the member in its hundreds: 200 are added for each member after the
    // first, so 205 is 200 * 1 + 5, port 5 of member 2, and 605 is 200 * 3 + 5, port 5 of member
    // 4. On success tx is the counter of attribute 4 and rx that of attribute 3.
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("result");
    QTest::addColumn<qint64>("tx");
    QTest::addColumn<qint64>("rx");

    // Unit 1 port 5: 100/101; unit 2 port 5: 200/201; unit 3 port 5: 300/301;
    // unit 4 reports an error word; unit 2 port 6 lacks attribute 3.
    QTest::newRow("port 5, member 1") << 5 << 0 << 0 << qint64(100) << qint64(101);
    QTest::newRow("port 205: member 2, port 5") << 205 << 0 << 0 << qint64(200) << qint64(201);
    // Port 205 means member 2, and with variant 2 the block of unit 3 is read instead of unit 2,
    // which gives 300/301 where the row above gets 200/201.
    QTest::newRow("variant 2 shifts the unit id") << 205 << 2 << 0 << qint64(300) << qint64(301);
    // -7 is the value the test puts into both outputs beforehand, so the failing rows prove that
    // the lookup writes nothing when it answers -1.
    QTest::newRow("unit with an error word") << 605 << 0 << -1 << qint64(-7) << qint64(-7);
    // Port 6 of unit 2 does have attribute 4 with 260. The expected -7 in tx shows that one
    // counter found alone is not handed out: both are delivered or neither.
    QTest::newRow("attribute 3 missing") << 206 << 0 << -1 << qint64(-7) << qint64(-7);
    QTest::newRow("port not listed") << 7 << 0 << -1 << qint64(-7) << qint64(-7);
    // 805 is 200 * 4 + 5, which would be member 5. The list built below ends at unit 4.
    QTest::newRow("beyond the fourth member") << 805 << 0 << -1 << qint64(-7) << qint64(-7);
}

void TestNetworkController::portTrafficFromStatusPortAll()
{
    QFETCH(int, port);
    QFETCH(int, variant);
    QFETCH(int, result);
    QFETCH(qint64, tx);
    QFETCH(qint64, rx);

    StBulkPortAllV2 list;
    list.append(Unit(1, 0, {{5, {{3, 101}, {4, 100}}}}));
    // Port 5 sends attribute 4 before attribute 3 here, unlike unit 1. The lookup has to match by
    // attribute id, as taking the first and second entry would swap tx and rx.
    list.append(Unit(2, 0, {{5, {{4, 200}, {3, 201}}}, {6, {{4, 260}}}}));
    list.append(Unit(3, 0, {{5, {{3, 301}, {4, 300}}}}));
    // Both counters are present and valid, so the error word 1 in the header is the one thing that
    // can turn this block down.
    list.append(Unit(4, 1, {{5, {{3, 401}, {4, 400}}}}));

    int64_t first = -7;
    int64_t second = -7;
    QCOMPARE(CNetworkController::GetPortTrafficFromStatusPortAll(list, port, &first, &second, variant), result);
    QCOMPARE(static_cast<qint64>(first), tx);
    QCOMPARE(static_cast<qint64>(second), rx);

    // An answer without any block is refused like a port that is not listed.
    QCOMPARE(CNetworkController::GetPortTrafficFromStatusPortAll(StBulkPortAllV2(), 5, &first, &second, 0), -1);
}

// Every level of the answer carries an error word: the member block (second
// header element), the port entry (first value of its attribute 0, when
// sent) and each attribute (its second value, when sent). Member 1, port 5.
void TestNetworkController::portTrafficHonoursErrorWords_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<qint64>("tx");
    QTest::addColumn<qint64>("rx");

    // Read the tokens as unit 1, error word 0, 1 port; port 5 with 2 attributes; attribute 3 with
    // 1 value, 101; attribute 4 with 1 value, 100. The counts must fit what follows them, or the
    // parse fails and the test stops at its check for an empty list.
    QTest::newRow("no error words beyond the member's") << "1 0 1 5 2 3 1 101 4 1 100" << 0 << qint64(100) << qint64(101);
    QTest::newRow("member error word") << "1 7 1 5 2 3 1 101 4 1 100" << -1 << qint64(-7) << qint64(-7);
    // The attribute count rises to 3, because the port's error word travels as attribute 0 with a
    // single value, placed before the counters.
    QTest::newRow("port error word 0") << "1 0 1 5 3 0 1 0 3 1 101 4 1 100" << 0 << qint64(100) << qint64(101);
    QTest::newRow("port error word") << "1 0 1 5 3 0 1 4 3 1 101 4 1 100" << -1 << qint64(-7) << qint64(-7);
    // A NULL is not read as 0: an error word that is present but has no number counts as an error.
    // The attribute row with N in the second value holds the same rule one level down.
    QTest::newRow("port error word NULL") << "1 0 1 5 3 0 1 N 3 1 101 4 1 100" << -1 << qint64(-7) << qint64(-7);
    // Port 5 is listed twice. The entry in error is passed over and the search goes on to the
    // second, so 200/201 comes out and not -1. A lookup that stopped at the first matching number
    // would break this row.
    QTest::newRow("port in error, a clear entry of it later")
        << "1 0 2 5 3 0 1 4 3 1 101 4 1 100 5 2 3 1 201 4 1 200" << 0 << qint64(200) << qint64(201);
    // With a value count of 2 the counter is followed by its error word: "3 2 101 0" is attribute
    // 3, two values, counter 101, error word 0.
    QTest::newRow("attribute error words 0") << "1 0 1 5 2 3 2 101 0 4 2 100 0" << 0 << qint64(100) << qint64(101);
    // An error in one counter refuses the pair. Attribute 3 is clear here with 101, yet rx keeps
    // its -7.
    QTest::newRow("attribute 4 error word") << "1 0 1 5 2 3 2 101 0 4 2 100 9" << -1 << qint64(-7) << qint64(-7);
    QTest::newRow("attribute 3 error word") << "1 0 1 5 2 3 2 101 9 4 2 100 0" << -1 << qint64(-7) << qint64(-7);
    QTest::newRow("attribute error word NULL") << "1 0 1 5 2 3 2 101 N 4 1 100" << -1 << qint64(-7) << qint64(-7);
    QTest::newRow("counter NULL") << "1 0 1 5 2 3 1 N 4 1 100" << -1 << qint64(-7) << qint64(-7);
    // Attribute 4 comes twice, first with counter 1 and error word 5, then with counter 100 and
    // error word 0. The first is skipped and the second used, the same rule as for a repeated port
    // entry.
    QTest::newRow("attribute 4 in error, then clear")
        << "1 0 1 5 3 4 2 1 5 4 2 100 0 3 1 101" << 0 << qint64(100) << qint64(101);
}

void TestNetworkController::portTrafficHonoursErrorWords()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(qint64, tx);
    QFETCH(qint64, rx);

    const StBulkPortAllV2 list = ParsedAnswer(answer);
    // Without this check a row that expects -1 could pass merely because its text did not parse.
    QVERIFY2(!list.isEmpty(), "the answer follows the reply's grammar");
    int64_t first = -7;
    int64_t second = -7;
    QCOMPARE(CNetworkController::GetPortTrafficFromStatusPortAll(list, 5, &first, &second, 0), result);
    QCOMPARE(static_cast<qint64>(first), tx);
    QCOMPARE(static_cast<qint64>(second), rx);
}

// The same rules on an answer that the simulated switch lays out with its own
// codec, read through GetStatusPortAllV2Id4.
void TestNetworkController::portTrafficFromTheWire()
{
    // Ports 5 and 8 are the readable ones: 5 with explicit zero error words, 8 with none sent and
    // its attributes in reverse order. Port 6 fails by the port's error word, port 7 by that of
    // attribute 4, port 9 by a null counter, and all of unit 2 by the member's error word.
    const char members[] = R"({"members": [
      {"unit": 1, "error": 0, "ports": [
        {"port": 5, "error": 0, "attributes": [{"id": 3, "value": 1000, "error": 0}, {"id": 4, "value": 2000, "error": 0}]},
        {"port": 6, "error": 2, "attributes": [{"id": 3, "value": 1100}, {"id": 4, "value": 2100}]},
        {"port": 7, "attributes": [{"id": 3, "value": 1200, "error": 0}, {"id": 4, "value": 2200, "error": 1}]},
        {"port": 8, "attributes": [{"id": 4, "value": 2300}, {"id": 3, "value": 1300}]},
        {"port": 9, "attributes": [{"id": 3, "value": null}, {"id": 4, "value": 2400}]}]},
      {"unit": 2, "error": 5, "ports": [
        {"port": 5, "attributes": [{"id": 3, "value": 1500}, {"id": 4, "value": 2500}]}]}]})";
    // Loads the answer into the simulator before the controller asks for it. A refusal of the
    // command has to stop the test, or the lookup would be judged on some other answer.
    const QJsonObject answer = m_session.Command(QStringLiteral("ext %1 status-port-all %2")
                                                     .arg(CSimSession::MacText(kExtSw), QString::fromLatin1(members)));
    QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));

    StStatusPortAllV2Request selector;
    selector.m_words = {{2, 4, 0, 0, 1, 2}};
    // These are the two attributes the lookup needs. With either one left out, no port could give
    // a result.
    selector.m_attributeIdList = {3, 4};
    StBulkPortAllV2 list;
    QCOMPARE(m_controller->GetStatusPortAllV2Id4(Mac(kExtSw), &list, selector), 0);

    // The rows are {port, {tx, rx}}, and port 205 is port 5 of unit 2. A -7 means that the lookup
    // must fail and leave the preset value in place.
    const QList<QPair<int, QPair<qint64, qint64>>> expected = {
        {5, {2000, 1000}}, {6, {-7, -7}}, {7, {-7, -7}}, {8, {2300, 1300}}, {9, {-7, -7}}, {205, {-7, -7}}};
    for (const auto &row : expected) {
        int64_t tx = -7;
        int64_t rx = -7;
        const int result = CNetworkController::GetPortTrafficFromStatusPortAll(list, row.first, &tx, &rx, 0);
        // The expected return value follows from tx: port 5 expects 2000, so 0, while port 6
        // expects -7, so -1.
        QVERIFY2(result == (row.second.first >= 0 ? 0 : -1), qPrintable(QStringLiteral("port %1").arg(row.first)));
        QCOMPARE(static_cast<qint64>(tx), row.second.first);
        QCOMPARE(static_cast<qint64>(rx), row.second.second);
    }
}

// ---- Composites against the simulated switch ---------------------------------

void TestNetworkController::macAddrConnectPort_data()
{
    QTest::addColumn<int>("linkState");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QList<QByteArray>>("expected");

    // The sentinel tells an untouched list from an emptied one. Where the switch is asked, the
    // list is replaced and not appended to, since the sentinel is missing from the expected
    // terminals.
    const QList<QByteArray> untouched{QByteArrayLiteral("sentinel")};
    // The switch reports three addresses of 6 bytes in one value. 01005e000001 has the lowest bit
    // of its first byte set, which marks a group address, and is left out; the other two keep
    // their order.
    const QList<QByteArray> terminals{QByteArray::fromHex("00a0de112233"), QByteArray::fromHex("00a0de445566")};
    for (int state : {8, 11, 12, 1, 17})
        QTest::newRow(qPrintable(QStringLiteral("link state %1: nothing asked").arg(state)))
            << state << QStringList() << untouched;
    QTest::newRow("linked up") << 5 << QStringList{QStringLiteral("status-macaddress-port")} << terminals;
    // With -1 the method finds the state out for itself. The scenario gives port 1 the speed value
    // 5, the same number as the "linked up" row passes in, so it goes on to read the addresses.
    QTest::newRow("unknown: speed read first")
        << -1 << QStringList{QStringLiteral("status-port-speed"), QStringLiteral("status-macaddress-port")}
        << terminals;
}

void TestNetworkController::macAddrConnectPort()
{
    REQUIRE_SIM();
    QFETCH(int, linkState);
    QFETCH(QStringList, requests);
    QFETCH(QList<QByteArray>, expected);

    QList<QByteArray> list{QByteArrayLiteral("sentinel")};
    // The result is 0 in each row, also where nothing was asked. A caller learns from the list,
    // not from the return value, whether addresses were read.
    QCOMPARE(m_controller->GetMacAddrConnectPort(Mac(kVlanSw), 1, &list, linkState), 0);
    QCOMPARE(list, expected);
    QCOMPARE(CSimSession::RequestedKeys(m_session.Log(QStringLiteral("vlan"))), requests);
}

void TestNetworkController::vlanIdByMethod_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<PairList>("expected");
    QTest::addColumn<QStringList>("requests");

    const QString mode = QStringLiteral("vlan-port-mode");
    const QString access = QStringLiteral("vlan-access");
    const QString id = QStringLiteral("vlan-id");
    QStringList trunkAndAccess{mode};
    // Membership is asked entry by entry, so a port in mode 2 costs nine trunk requests. With the
    // mode, the access entry and two id lookups that makes 13 requests, and the order is part of
    // the check.
    for (int entry = 1; entry <= 9; ++entry)
        trunkAndAccess << QStringLiteral("vlan-trunk");
    trunkAndAccess << access << id << id;

    // The refused mode read is not passed on as an error: the method returns 0 with the single
    // pair {-1, -1} and sends nothing further.
    QTest::newRow("mode answers status 6") << 7 << PairList{{-1, -1}} << QStringList{mode};
    QTest::newRow("trunk and access entries resolved")
        << 3 << PairList{{20, 0}, {40, 1}} << trunkAndAccess;
    QTest::newRow("access entry resolved") << 4 << PairList{{50, 1}} << QStringList{mode, access, id};
    // Access entry 9 is read, but the scenario holds no vlan-id for it. The id is still asked for,
    // and its failure again ends in {-1, -1} with result 0.
    QTest::newRow("unknown VLAN id of an entry") << 6 << PairList{{-1, -1}} << QStringList{mode, access, id};
}

// GRV8675-24G reads the port's mode, then its trunk and access entries, and
// resolves the entries to VLAN ids.
void TestNetworkController::vlanIdByMethod()
{
    REQUIRE_SIM();
    QFETCH(int, port);
    QFETCH(PairList, expected);
    QFETCH(QStringList, requests);

    PairList out;
    QCOMPARE(m_controller->GetVlanId(Mac(kVlanSw), port, &out), 0);
    QCOMPARE(out, expected);
    QCOMPARE(CSimSession::RequestedKeys(m_session.Log(QStringLiteral("vlan"))), requests);
    // Placed after the log comparison, so that this second call cannot add to the requests being
    // compared.
    QCOMPARE(m_controller->GetVlanId(Mac(kVlanSw), port, nullptr), static_cast<int>(TZN_RET_INVALID_ARGUMENT));
}

void TestNetworkController::ipAddressSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("vlan");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<int>("dhcp");

    QTest::newRow("static") << "10 192.168.1.5/24" << 0 << 10 << "192.168.1.5" << "255.255.255.0" << 0;
    // With dhcp the VLAN number and the flag are written, while address and netmask keep what the
    // caller had in them.
    QTest::newRow("dhcp keeps the address") << "1 dhcp" << 0 << 1 << "old" << "old" << 1;
    QTest::newRow("no blank") << "192.168.1.5/24" << -1 << -5 << "old" << "old" << 9;
    // The VLAN number 10 could be read here, yet the output stays at -5. The text is judged as a
    // whole before anything is written, so a failing call leaves all four outputs as they were.
    QTest::newRow("no prefix") << "10 192.168.1.5" << -1 << -5 << "old" << "old" << 9;
    QTest::newRow("prefix not a number") << "10 192.168.1.5/x" << -1 << -5 << "old" << "old" << 9;
    QTest::newRow("VLAN not a number") << "v10 192.168.1.5/24" << -1 << -5 << "old" << "old" << 9;
}

void TestNetworkController::ipAddressSetting()
{
    REQUIRE_SIM();
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(int, vlan);
    QFETCH(QString, address);
    QFETCH(QString, netmask);
    QFETCH(int, dhcp);

    // Overwrites the value of index 1 that the scenario or an earlier row left there. The quotes
    // keep the text together as one argument, because most rows have a blank in it.
    const QJsonObject answer = m_session.Command(
        QStringLiteral("param gated ap-ip-vlan-address index=1 \"%1\"").arg(text));
    QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
    // Starts the log afresh after the preparation, as the check below expects exactly one request.
    QVERIFY(m_session.Clear());

    QString outAddress = QStringLiteral("old");
    QString outNetmask = QStringLiteral("old");
    uint8_t outDhcp = 9;
    int32_t outVlan = -5;
    QCOMPARE(m_controller->GetIPAddressSetting(Mac(kGatedSw), &outAddress, &outNetmask, &outDhcp, &outVlan), result);
    QCOMPARE(static_cast<int>(outVlan), vlan);
    QCOMPARE(outAddress, address);
    QCOMPARE(outNetmask, netmask);
    QCOMPARE(static_cast<int>(outDhcp), dhcp);

    // The setting of index 1 is read (the address of index 0 is another item).
    const QJsonArray log = m_session.Log(QStringLiteral("gated"));
    // Holds for the malformed texts as well: they are refused after one read, without a second
    // attempt.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).toObject().value(QStringLiteral("key")).toString(), QStringLiteral("ap-ip-vlan-address"));
    QCOMPARE(log.at(0).toObject().value(QStringLiteral("index")).toArray(), QJsonArray{1});
}

void TestNetworkController::wirelessApEnable_data()
{
    QTest::addColumn<int>("radio");
    QTest::addColumn<int>("bandwidthInUse");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<QStringList>("requests");

    const QString enable = QStringLiteral("airlink-enable");
    const QString bandwidth = QStringLiteral("airlink-bandwidth");
    // bandwidthInUse is a flag and not the bandwidth: the scenario's 20 for radio 1 comes out as
    // 1.
    QTest::newRow("on with a bandwidth") << 1 << 1 << 1 << QStringList{enable, bandwidth};
    // Radio 2 has a bandwidth of 20 configured, but being off it reports 0 without the question
    // being sent. The output is written as 0 and does not keep the preset 7.
    QTest::newRow("off: bandwidth not asked") << 2 << 0 << 0 << QStringList{enable};
    QTest::newRow("on without a bandwidth") << 3 << 0 << 1 << QStringList{enable, bandwidth};
}

void TestNetworkController::wirelessApEnable()
{
    REQUIRE_SIM();
    QFETCH(int, radio);
    QFETCH(int, bandwidthInUse);
    QFETCH(int, enabled);
    QFETCH(QStringList, requests);

    uint8_t outBandwidth = 7;
    uint8_t outEnabled = 7;
    QCOMPARE(m_controller->GetWirelessApEnable(Mac(kAp), radio, &outBandwidth, &outEnabled), 0);
    QCOMPARE(static_cast<int>(outBandwidth), bandwidthInUse);
    QCOMPARE(static_cast<int>(outEnabled), enabled);
    QCOMPARE(CSimSession::RequestedKeys(m_session.Log(QStringLiteral("ap"))), requests);
}

void TestNetworkController::poeSupplyByKind_data()
{
    // In the rows where nothing is sent, result still differs: 0 when the request needs no action
    // for that kind, 2 when it is refused. The -1 under operation is then just a filler, because
    // the test returns before it looks at it.
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("key");      // empty: nothing sent
    QTest::addColumn<int>("operation");

    const QString start = QStringLiteral("start-poe-supply");
    const QString stop = QStringLiteral("stop-poe-supply");
    const QString poeClass = QStringLiteral("poe-class");
    // For kind 1, request 1 stops the supply and both 0 and 2 start it. Kinds 2 and 3 differ in
    // request 0, which they accept without sending anything.
    QTest::newRow("kind 1, request 0 starts") << kPoe1 << 0 << 0 << start << 3;
    QTest::newRow("kind 1, request 1 stops") << kPoe1 << 1 << 0 << stop << 3;
    QTest::newRow("kind 1, request 2 starts") << kPoe1 << 2 << 0 << start << 3;
    QTest::newRow("kind 2, request 0 sends nothing") << kPoe2 << 0 << 0 << QString() << -1;
    QTest::newRow("kind 2, request 1 sets class 0") << kPoe2 << 1 << 0 << poeClass << 0;
    QTest::newRow("kind 2, request 2 restores the class") << kPoe2 << 2 << 0 << poeClass << 1;
    QTest::newRow("kind 2, request 3 refused") << kPoe2 << 3 << 2 << QString() << -1;
    QTest::newRow("kind 3, request 0 sends nothing") << kPoe3 << 0 << 0 << QString() << -1;
    QTest::newRow("kind 3, request 1 stops") << kPoe3 << 1 << 0 << stop << 3;
    QTest::newRow("kind 3, request 2 starts") << kPoe3 << 2 << 0 << start << 3;
    QTest::newRow("model without PoE") << kVlanSw << 1 << 2 << QString() << -1;
}

void TestNetworkController::poeSupplyByKind()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, mac);
    QFETCH(int, request);
    QFETCH(int, result);
    QFETCH(QString, key);
    QFETCH(int, operation);

    QCOMPARE(m_controller->SetPoeSupply(Mac(mac), 3, request), result);
    const QJsonArray log = m_session.Log(CSimSession::MacText(mac));
    // An empty key asks for proof of silence, so the log must have no entry at all for this
    // device.
    if (key.isEmpty()) {
        QCOMPARE(log.size(), 0);
        return;
    }
    QCOMPARE(log.size(), 1);
    const QJsonObject entry = log.at(0).toObject();
    QCOMPARE(entry.value(QStringLiteral("key")).toString(), key);
    QCOMPARE(entry.value(QStringLiteral("operation")).toInt(), operation);
    // The index is the port passed to SetPoeSupply, 3 in every row, sent as a list with one
    // element.
    QCOMPARE(entry.value(QStringLiteral("index")).toArray(), QJsonArray{3});
    if (operation == 0) {
        // Class 0 travels as the integer value.
        QCOMPARE(entry.value(QStringLiteral("value_kind")).toInt(), 0);
        // The default of -1 matters: toInt() without it returns 0 for a missing value, and a
        // request without the class would pass as class 0.
        QCOMPARE(entry.value(QStringLiteral("value")).toInt(-1), 0);
    }
}

void TestNetworkController::supportExFunction_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("storedRevision");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("revisionRead");

    const QString vlanAll = QStringLiteral("port-vlan-id-all");
    // The gate itself is excluded: Rev.2.00.6 is refused and Rev.2.00.7 is the first accepted in
    // these rows. Rev.1.09.9 is refused by its leading 1, although its later numbers are larger
    // than those of the gate.
    QTest::newRow("gated model at the gate") << kGatedSw << kModelGated << "Rev.2.00.6" << vlanAll << false << false;
    QTest::newRow("gated model past the gate") << kGatedSw << kModelGated << "Rev.2.00.7" << vlanAll << true << false;
    QTest::newRow("gated model below the gate") << kGatedSw << kModelGated << "Rev.1.09.9" << vlanAll << false << false;
    // With no stored revision the device is asked, and the simulated switch answers Rev.2.00.7,
    // which is past the gate.
    QTest::newRow("revision read from the device") << kGatedSw << kModelGated << "" << vlanAll << true << true;
    // The stored revision is empty here too, but nothing is read. The model is ruled out first, so
    // no request is spent on a key it does not serve.
    QTest::newRow("model does not serve the key") << kVlanSw << kModelVlan << "" << vlanAll << false << false;
    QTest::newRow("ungated model") << kExtSw << "GRV8796P-10G" << "" << "status-port-all" << true << false;
    QTest::newRow("key not in the table") << kExtSw << "GRV8796P-10G" << "" << "no-such-key" << false << false;
    QTest::newRow("MAC of 5 bytes") << kExtSw.left(5) << "GRV8796P-10G" << "" << "status-port-all" << false << false;
}

void TestNetworkController::supportExFunction()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, mac);
    QFETCH(QString, model);
    QFETCH(QString, storedRevision);
    QFETCH(QString, key);
    QFETCH(bool, expected);
    QFETCH(bool, revisionRead);

    // For the row with the short address the model is stored under the full one. The device is
    // thus known and serves the key, which leaves the length of the address as the reason for the
    // refusal.
    m_store.Add(mac.size() == 6 ? mac : kExtSw, model, storedRevision);
    QCOMPARE(m_controller->IsSupportExFunction(mac, key.toStdString(), 2), expected);
    // Takes the log of the whole session and not of one agent, so a stray request to another
    // device would show as well.
    const QStringList requests = CSimSession::RequestedKeys(m_session.Log());
    QCOMPARE(requests, revisionRead ? QStringList{QStringLiteral("firmware-revision")} : QStringList());
    // The rows for the gated switch replace its stored revision, one of them with an empty text.
    // This puts back what initTestCase stored, so that later tests find the same state.
    m_store.Add(kGatedSw, kModelGated, QStringLiteral("Rev.2.00.7"));
}

void TestNetworkController::silentSetCountsAsDone_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<bool>("flowControl");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("timeoutPercent"); // the engine's time-out and pause

    const QString energy = QStringLiteral("[Set]EnergySaving Timeout Detected. 2sec Sleep.");
    const QString flow = QStringLiteral("[Set]FlowControlSystemUse Timeout Detected. 2sec Sleep.");
    QTest::newRow("energy saving, silent device") << kQuiet << false << energy << 100;
    // At 10 percent the pause shrinks from 2000 ms to 200 ms, while the log line keeps its fixed
    // "2sec" wording. The test scales the shortest time it accepts by the same factor.
    QTest::newRow("flow control, silent device") << kQuiet << true << flow << 10;
    QTest::newRow("energy saving, answering device") << kVlanSw << false << QString() << 100;
}

// The switch applies these settings without answering; the time-out is
// success, after a pause that lets the switch come back.
void TestNetworkController::silentSetCountsAsDone()
{
    REQUIRE_SIM();
    QFETCH(QByteArray, mac);
    QFETCH(bool, flowControl);
    QFETCH(QString, line);
    QFETCH(int, timeoutPercent);
    QCOMPARE(m_controller->SetTimeoutPercent(timeoutPercent), 0);

    const QString anyPause = QStringLiteral("Timeout Detected. 2sec Sleep.");
    // The captured log is not emptied between rows, so the check needs the count from before the
    // call and looks for an increase of one.
    const int linesBefore = TznLogCapture::CountLogLines(anyPause);
    int32_t value = 1;
    QElapsedTimer timer;
    timer.start();
    const int result = flowControl ? m_controller->SetFlowControlSystemUse(Mac(mac), &value)
                                   : m_controller->SetEnergySaving(Mac(mac), &value);
    // Set back before the first check on the result. A failing QCOMPARE leaves the function at
    // once, and the later tests would otherwise run with a tenth of the time-out.
    m_controller->SetTimeoutPercent(100);
    QCOMPARE(result, 0);
    if (line.isEmpty()) {
        // A switch that answers must not cost the caller the pause, so the count of such lines
        // stays where it was.
        QCOMPARE(TznLogCapture::CountLogLines(anyPause), linesBefore);
    } else {
        QCOMPARE(TznLogCapture::CountLogLines(anyPause), linesBefore + 1);
        // Counts over the whole run and not from linesBefore. It holds because each of the two
        // lines is expected from a single row; a second row with the same line would need a count
        // taken beforehand.
        QCOMPARE(TznLogCapture::CountLogLines(line), 1);
        QVERIFY2(timer.elapsed() >= 2000 * timeoutPercent / 100, "the pause after the time-out is part of the operation");
    }
    // One attempt only: the set is never repeated.
    const QJsonArray log = m_session.Log(CSimSession::MacText(mac));
    QCOMPARE(CSimSession::RequestedKeys(log).size(), 1);
}

// ---- Lifecycle and engine operations ------------------------------------------

void TestNetworkController::engineOperations()
{
    REQUIRE_SIM();
    // The adapters are appended to what the caller's list holds.
    QCOMPARE(m_controller->GetNetworkInterfaceList(nullptr), static_cast<int>(TZN_RET_INVALID_ARGUMENT));
    // Starts with one entry so that a call which clears or overwrites the list is noticed: "kept"
    // must still be at the front afterwards.
    std::list<StAdapterInfo> adapters(1);
    adapters.front().deviceName = "kept";
    QCOMPARE(m_controller->GetNetworkInterfaceList(&adapters), 0);
    QCOMPARE(QString::fromStdString(adapters.front().deviceName), QStringLiteral("kept"));
    bool nearListed = false;
    for (const StAdapterInfo &adapter : adapters)
        nearListed = nearListed || QString::fromStdString(adapter.deviceName) == m_session.NearInterface();
    // The simulator's near end of the link has to be among the adapters found, which shows that
    // the call really listed the system's interfaces.
    QVERIFY(nearListed);

    // Search replies of the last search, one record each.
    QCOMPARE(m_controller->GetNetworkSearchReply(nullptr), static_cast<int>(TZN_RET_INVALID_ARGUMENT));
    QCOMPARE(m_controller->SendNetworkSearchRequest(), 0);
    bool found = false;
    QElapsedTimer timer;
    timer.start();
    // Replies come in over time and in no order the test relies on. Each call takes one record;
    // records of other switches leave found false and the loop asks again at once, while an empty
    // answer waits 20 ms. After 5 seconds the test gives up and fails below.
    while (!found && timer.elapsed() < 5000) {
        // A fresh, zeroed record for each call, so nothing of an earlier reply can be mistaken for
        // part of the next one.
        std::unique_ptr<StNetworkSearchInfo> info(new StNetworkSearchInfo{});
        if (m_controller->GetNetworkSearchReply(info.get()) == TZN_RET_SEARCH_REPLY_TAKEN)
            found = QByteArray(reinterpret_cast<const char *>(info->agentMac), 6) == kVlanSw
                    && QByteArray(info->modelName) == kModelVlan.toLatin1();
        else
            QTest::qWait(20);
    }
    QVERIFY(found);

    // The chosen interface is opened again and answers as before.
    QCOMPARE(m_controller->ReopenNetworkInterface(), 0);
    // The preset -1 makes sure that the 5 checked below, the scenario's speed for port 1, was read
    // over the reopened interface.
    int32_t speed = -1;
    QCOMPARE(m_controller->GetPortSpeed(Mac(kVlanSw), 1, &speed), 0);
    QCOMPARE(speed, 5);
}

// This build has no Dante support: every query answers -1, a missing output 2.
void TestNetworkController::danteQueriesWithoutDante()
{
    // A controller of its own, with no interface opened and no need for the simulator, so this
    // test also runs where the link is missing.
    CNetworkController controller;
    const QByteArray mac = QByteArray::fromHex("001dc1000001");
    int value = 7;
    int values[8] = {};
    QString name;
    QString model;
    unsigned char mute = 0;
    unsigned char lock = 0;
    QStringList states;
    QVERIFY(!controller.IsDanteLinkUp(mac));
    QCOMPARE(controller.GetDanteDeviceName(mac, &name), -1);
    QCOMPARE(controller.GetDanteSampleRate(mac, &value), -1);
    QCOMPARE(controller.GetDanteMode(mac, values), -1);
    QCOMPARE(controller.GetDanteMuteStatus(mac, &mute, &lock, &states), -1);
    QCOMPARE(controller.GetDanteManufacturerName(mac, &name, &model), -1);
    // The failed sample rate query must leave the caller's value alone.
    QCOMPARE(value, 7);
    // A missing output is reported ahead of the missing support: the same query with a valid
    // pointer answers -1 above. For the manufacturer name one null among the two outputs is
    // enough.
    QCOMPARE(controller.GetDanteSampleRate(mac, nullptr), static_cast<int>(TZN_RET_INVALID_ARGUMENT));
    QCOMPARE(controller.GetDantePortStatus(mac, nullptr, 1), static_cast<int>(TZN_RET_INVALID_ARGUMENT));
    QCOMPARE(controller.GetDanteManufacturerName(mac, &name, nullptr), static_cast<int>(TZN_RET_INVALID_ARGUMENT));
    // No search or other work was started on this controller, and it must count as finished in
    // that state.
    QVERIFY(controller.IsFinishThread());
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included below. Without it the meta-object functions would be undefined at link time.
TZN_TEST_GUILESS_MAIN(TestNetworkController)
#include "tst_network_controller.moc"
