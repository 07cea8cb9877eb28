// The routing device set and routing device against a simulated ARCP device
// (arcp_py/arcp_device_sim.py, its own codec) in a network namespace of the
// test's own, across a veth pair: requests and answers are matched by
// sequence number, opcode and the device's address and port; answers from
// elsewhere change nothing; "more follows" is a success; a datagram cut by
// the read completes its request as too long; the 16 slots run out and free
// again. Every wait here is bounded.

#include "dr_device.h"

#include "dr_sim_rig.h"

#include "test_main.h"

#include <QtTest>

#include <QJsonArray>

#include <arpa/inet.h>

#include <functional>

namespace {

// One finished request as its callback saw it. The request id is kept so that a test can compare
// it with the id handed out when the query was sent.
struct Completion {
    dr_request_id request;
    aud_error result;
};
// These lists live at file scope because the callbacks are plain functions that get no pointer to
// the test object. init() empties them before each test and each data row; within one test they
// keep growing, so a second query is awaited as size 2, not as "not empty".
QList<Completion> g_done;
QList<uint32_t> g_changes;
QStringList g_names; // the current name at every change report

// Appends and never overwrites, so a request that completed twice would show up as an extra entry.
void onDone(dr_device *, dr_request_id r, aud_error e)
{
    g_done << Completion{r, e};
}

// The name is read inside the callback, at the moment of the report. A wrong name that was
// replaced a moment later would therefore still be found in g_names. A device without a name yet
// is recorded as an empty string.
void onChange(dr_device *d, uint32_t bits)
{
    g_changes << bits;
    const char *n = dr_device_get_current_name(d);
    g_names << QString::fromUtf8(n ? n : "");
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and for each row where a _data
// function supplies rows. The rig and its device set last for the whole run, while the device is
// opened anew each time. A test must therefore hand the set back with no requests in flight and
// with m_dev either open or null.
class TestDrDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void capabilitySequenceReachesActive();
    void capabilityAnswerShapesTheSequence_data();
    void capabilityAnswerShapesTheSequence();
    void repeatedCapabilityQuery();
    void deviceInformationNames_data();
    void deviceInformationNames();
    void foreignAnswersChangeNothing_data();
    void foreignAnswersChangeNothing();
    void answerStatusDecidesTheResult_data();
    void answerStatusDecidesTheResult();
    void cutDatagramCompletesAsTooLong();
    void slotsRunOutAndFreeAgain();
    void closeWithRename();
    void flowHandlesHoldOneQueryAtATime();

private:
    bool command(const QJsonObject &c) { return m_rig.Command(c); }
    // Reading also empties the list: each call returns the requests that reached the simulator
    // since the previous call. Tests use this to look at one step alone, and init() uses it to
    // throw away leftovers.
    QList<QJsonObject> requestsSeen() { return m_rig.Seen(); }
    // Waits until the condition holds or the time is up, and returns whether it held. With a
    // condition that is constantly false it serves as a fixed wait, for showing that nothing more
    // arrives.
    bool pump(const std::function<bool()> &done, int ms) { return m_rig.Pump(done, ms); }
    dr_request_id sendRaw(uint16_t opcode, uint32_t code = 0);

    CDrSimRig m_rig;
    dr_devices *m_set = nullptr;
    // Null while no device is open. A test that closes the device itself clears this and opens
    // another before it ends, so that cleanup() has one to close.
    dr_device *m_dev = nullptr;
};

// Builds a request by hand, for opcodes and request codes that the query functions do not offer
// directly. The order is fixed: take a slot, set its code, fill the header in the slot's own
// packet, then send to the device's addresses. Returns null on failure, and the completion arrives
// through onDone.
dr_request_id TestDrDevices::sendRaw(uint16_t opcode, uint32_t code)
{
    dr_request_id r = nullptr;
    if (dr_devices_new_request(m_set, m_dev, onDone, &r) != AUD_SUCCESS)
        return nullptr;
    dr_devices_set_request_code(m_set, r, code);
    dgcp_buffer *p = dr_devices_get_request_packet(m_set, r);
    dgcp_header_init(p->message, dr_device_get_protocol_version(m_dev), 0, opcode);
    if (dr_devices_send_request(m_set, r, p, dr_device_get_address_table(m_dev)) != AUD_SUCCESS) {
        // A slot taken but not sent would stay active, and the count in cleanup() would then fail
        // as well.
        dr_devices_cancel_request(m_set, r);
        return nullptr;
    }
    return r;
}

void TestDrDevices::initTestCase()
{
    // A skip here skips the whole class, since no test can run without the simulated network.
    if (!CNetnsLink::HasPrivileges())
        QSKIP("network namespaces need root");
    QVERIFY2(m_rig.Start(QStringLiteral(ARCP_DEVICE_SIM)), qPrintable(m_rig.ErrorText()));
    m_set = m_rig.Set();
}

void TestDrDevices::cleanupTestCase()
{
    QVERIFY(m_rig.Stop());
    // The set came from the rig, so the pointer is dropped once the rig has stopped.
    m_set = nullptr;
}

// Gives each test a device that is resolved but not yet queried, and a simulator back at its
// defaults. The records are cleared before the device is opened, and the callback is set after the
// state check, so g_changes starts with what the test itself causes.
void TestDrDevices::init()
{
    g_done.clear();
    g_changes.clear();
    g_names.clear();
    CDrSimRig::Log().clear();
    const uint32_t addr = inet_addr(CDrSimRig::kFar);
    const uint16_t port = 4440;
    QCOMPARE(dr_device_open_addresses_ports(m_set, 1, &addr, &port, &m_dev), AUD_SUCCESS);
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_RESOLVED);
    dr_device_set_changed_callback(m_dev, onChange);
    QVERIFY(command({{"cmd", "reset"}}));
    // Called only for its side effect: requests left over from an earlier test are discarded and
    // cannot be counted in this one.
    requestsSeen();
}

// Besides closing the device, this checks that each test gave everything back. A leaked slot or
// device is reported at the test that leaked it and not at a later one that runs out.
void TestDrDevices::cleanup()
{
    dr_device_close(m_dev);
    m_dev = nullptr;
    QCOMPARE(dr_devices_num_active_requests(m_set), 0);
    QCOMPARE(dr_devices_count_devices(m_set), size_t(0));
}

void TestDrDevices::capabilitySequenceReachesActive()
{
    QVERIFY(command({{"cmd", "caps"}, {"tx_channels", 4}, {"rx_channels", 64}, {"max_rx_flows", 32},
                     {"status_bits", 0x20000}}));
    // Has to be read before the query, because the first request is expected to carry exactly this
    // number.
    const uint16_t firstSeq = dr_devices_next_seqnum(m_set);
    dr_request_id r = nullptr;
    QCOMPARE(dr_device_query_capabilities(m_dev, onDone, &r), AUD_SUCCESS);
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_QUERYING);
    QVERIFY2(pump([] { return !g_done.isEmpty(); }, 3000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done.size(), 1);
    // The caller gets a single id for the whole sequence, and the only callback comes after the
    // last of the three answers.
    QCOMPARE(g_done[0].request, r);
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ACTIVE);
    QCOMPARE(dr_device_count_txchannels(m_dev), uint16_t(4));
    QCOMPARE(dr_device_count_rxchannels(m_dev), uint16_t(64));
    QCOMPARE(dr_device_get_max_rxflows(m_dev), uint16_t(32));
    QCOMPARE(QString::fromUtf8(dr_device_get_name(m_dev)), QStringLiteral("tzn-sim"));
    for (unsigned k = 0; k < DR_DEVICE_KIND_COUNT; k++)
        QVERIFY(dr_device_is_stale(m_dev, k));

    // One slot carried the three queries in turn, each under the next
    // sequence number.
    const QList<QJsonObject> seen = requestsSeen();
    QCOMPARE(seen.size(), 3);
    const int opcodes[] = {0x1000, 0x1102, 0x1002};
    for (int i = 0; i < 3; i++) {
        QCOMPARE(seen[i].value("opcode").toInt(), opcodes[i]);
        // Sequence numbers are 16 bits wide, so the mask covers the wrap: with a first number of
        // 0xFFFF the second query is expected to carry 0.
        QCOMPARE(seen[i].value("seq").toInt(), (firstSeq + i) & 0xFFFF);
        // Ten bytes is a request without a body; closeWithRename() shows the same ten with a name
        // added.
        QCOMPARE(seen[i].value("length").toInt(), 10);
    }
    // QUERYING at once; the final answer's changes in one report.
    QCOMPARE(g_changes.first(), uint32_t(DR_DEVICE_CHANGE_STATE));
    // Only the first and last reports are pinned down. The last one must carry the state and the
    // name together, so a listener that sees the device become active can already read its name.
    QVERIFY(g_changes.last() & DR_DEVICE_CHANGE_STATE);
    QVERIFY(g_changes.last() & DR_DEVICE_CHANGE_NAME);
}

// Each row pairs what the simulator claims with the requests, status word, stale kinds and
// interface count that must follow. In staleKinds bit k stands for kind k: 0x3F means kinds 0 to
// 5, and 0x2D (binary 101101) leaves out kinds 1 and 4.
void TestDrDevices::capabilityAnswerShapesTheSequence_data()
{
    QTest::addColumn<QJsonObject>("caps");
    QTest::addColumn<QJsonObject>("script"); // a scripted capability answer, if any
    QTest::addColumn<QList<int>>("opcodes");
    QTest::addColumn<uint>("status");
    QTest::addColumn<uint>("staleKinds");
    QTest::addColumn<int>("interfaces");
    const QList<int> all{0x1000, 0x1102, 0x1002};
    // When the first answers already settle the name, the third query is left out.
    const QList<int> noNames{0x1000, 0x1102};
    QTest::newRow("names asked for") << QJsonObject{{"status_bits", 0x30000}, {"max_interfaces", 2}} << QJsonObject()
                                     << all << 3u << 0x3Fu << 2;
    QTest::newRow("names known, lockdown") << QJsonObject{{"status_bits", 0x2}} << QJsonObject() << noNames << 4u
                                           << 0x3Fu << 1;
    // Kinds of the receive side never go stale on a transmit-only device.
    QTest::newRow("transmit only") << QJsonObject{{"rx_channels", 0}} << QJsonObject() << all << 1u << 0x2Du << 1;
    // Below 2.6.0 there is one interface; below 2.7.3 the status word
    // comes from the channel counts, and the name is still asked for.
    QTest::newRow("old device") << QJsonObject{{"protocol", 9000}, {"max_interfaces", 2}} << QJsonObject() << all
                                << 1u << 0x3Fu << 1;
    // The scripted status ends the sequence after one request, yet the query still succeeds and
    // the device becomes active. Only kind 5 is stale then, and there are no interfaces to count.
    QTest::newRow("no routing capabilities") << QJsonObject() << QJsonObject{{"status", 0x0601}} << QList<int>{0x1000}
                                             << 2u << 0x20u << 0;
}

void TestDrDevices::capabilityAnswerShapesTheSequence()
{
    QFETCH(QJsonObject, caps);
    QFETCH(QJsonObject, script);
    QFETCH(QList<int>, opcodes);
    QFETCH(uint, status);
    QFETCH(uint, staleKinds);
    QFETCH(int, interfaces);
    // The rows hold only the settings that matter to them; the command word is added here.
    caps.insert(QStringLiteral("cmd"), QStringLiteral("caps"));
    QVERIFY(command(caps));
    // An empty script means the simulator answers from its own settings.
    if (!script.isEmpty())
        QVERIFY(command({{"cmd", "script"}, {"opcode", 0x1000}, {"replies", QJsonArray{script}}}));
    QCOMPARE(dr_device_query_capabilities(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY2(pump([] { return !g_done.isEmpty(); }, 3000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ACTIVE);
    QList<int> seen;
    for (const QJsonObject &o : requestsSeen())
        seen << o.value("opcode").toInt();
    QCOMPARE(seen, opcodes);
    uint32_t word = 0;
    QCOMPARE(dr_device_get_status(m_dev, &word), AUD_SUCCESS);
    QCOMPARE(uint(word), status);
    uint stale = 0;
    // Folds the per-kind flags into one mask, so a mismatch shows all kinds at once. Kinds 0, 2, 3
    // and 5 give 1 + 4 + 8 + 32 = 0x2D.
    for (unsigned k = 0; k < DR_DEVICE_KIND_COUNT; k++)
        stale |= dr_device_is_stale(m_dev, k) ? 1u << k : 0u;
    QCOMPARE(stale, staleKinds);
    QCOMPARE(int(dr_device_count_interfaces(m_dev)), interfaces);
}

// Queries one device three times: first to activate it, then with the same answer, then with a
// different one. Completions add up in g_done, hence the waits for sizes 2 and 3.
void TestDrDevices::repeatedCapabilityQuery()
{
    QCOMPARE(dr_device_query_capabilities(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(pump([] { return !g_done.isEmpty(); }, 3000));
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ACTIVE);
    // Without clearing, the kinds would still be stale from the first query and the check after
    // the second would prove nothing.
    for (unsigned k = 0; k < DR_DEVICE_KIND_COUNT; k++)
        dr_device_clear_stale(m_dev, k);
    g_changes.clear();

    // Unchanged: every kind is stale again, reported once.
    QCOMPARE(dr_device_query_capabilities(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(pump([] { return g_done.size() == 2; }, 3000));
    QCOMPARE(g_done[1].result, AUD_SUCCESS);
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ACTIVE);
    for (unsigned k = 0; k < DR_DEVICE_KIND_COUNT; k++)
        QVERIFY(dr_device_is_stale(m_dev, k));
    // Counts reports rather than kinds: marking every kind stale again must reach the listener as
    // one call, not one per kind.
    int staleReports = 0;
    for (uint32_t bits : g_changes)
        staleReports += (bits & DR_DEVICE_CHANGE_STALE) ? 1 : 0;
    QCOMPARE(staleReports, 1);

    // Changed under an active device: the final error state.
    QVERIFY(command({{"cmd", "caps"}, {"rx_channels", 16}}));
    QCOMPARE(dr_device_query_capabilities(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(pump([] { return g_done.size() == 3; }, 3000));
    QCOMPARE(int(g_done[2].result), int(DGCP_ERR_CAPABILITIES_CHANGED));
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ERROR);
    QCOMPARE(int(dr_device_get_state_error(m_dev)), int(DGCP_ERR_CAPABILITIES_CHANGED));
    QCOMPARE(QString::fromUtf8(dr_device_get_state_message(m_dev)), QStringLiteral("Querying capabilities"));
    // The error state is final for this device: a further query is refused at once, without a
    // request being sent or a callback made. Closing it, as cleanup() does, is still possible.
    QCOMPARE(dr_device_query_capabilities(m_dev, onDone, nullptr), AUD_ERR_INVALIDSTATE);
}

// The third name decides what is displayed. If it differs from the first it is shown and status
// bit 0 is set. "TZN-SIM" against "tzn-sim" counts as equal, so the comparison ignores case, and
// the first name stays. A null JSON value stands for an answer without a third name.
void TestDrDevices::deviceInformationNames_data()
{
    QTest::addColumn<QJsonValue>("third");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<uint>("status");
    QTest::newRow("advertised under another name") << QJsonValue("Stage-Box") << "Stage-Box" << 1u;
    QTest::newRow("third name equal to the first") << QJsonValue("TZN-SIM") << "tzn-sim" << 0u;
    QTest::newRow("no third name") << QJsonValue() << "tzn-sim" << 0u;
}

void TestDrDevices::deviceInformationNames()
{
    QFETCH(QJsonValue, third);
    QFETCH(QString, displayName);
    QFETCH(uint, status);
    // With this flag the device is asked for its names with opcode 0x1003 in place of 0x1002, both
    // in the sequence and in the later names query.
    QVERIFY(command({{"cmd", "caps"}, {"flags", 0x100}}));
    QVERIFY(command({{"cmd", "devinfo"}, {"third", third}, {"software", QJsonArray{4, 12, 200}}, {"arcp", 10001}}));
    QCOMPARE(dr_device_query_capabilities(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY2(pump([] { return !g_done.isEmpty(); }, 3000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ACTIVE);
    QList<int> seen;
    for (const QJsonObject &o : requestsSeen())
        seen << o.value("opcode").toInt();
    QCOMPARE(seen, (QList<int>{0x1000, 0x1102, 0x1003}));
    QCOMPARE(QString::fromUtf8(dr_device_get_current_name(m_dev)), QStringLiteral("tzn-sim"));
    QCOMPARE(QString::fromUtf8(dr_device_get_second_name(m_dev)), QStringLiteral("tzn-sim-2"));
    QCOMPARE(QString::fromUtf8(dr_device_get_name(m_dev)), displayName);
    uint32_t word = 0;
    QCOMPARE(dr_device_get_status(m_dev, &word), AUD_SUCCESS);
    // Only bit 0 depends on the third name, so the other bits are masked off.
    QCOMPARE(uint(word & 1u), status);
    unsigned a = 0, b = 0, c = 0;
    QCOMPARE(dr_device_get_router_version(m_dev, &a, &b, &c), AUD_SUCCESS);
    QCOMPARE(QStringLiteral("%1.%2.%3").arg(a).arg(b).arg(c), QStringLiteral("4.12.200"));
    // The device's own version is spoken from then on.
    QCOMPARE(int(dr_device_get_protocol_version(m_dev)), 10001);
    QCOMPARE(dr_device_query_names(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(pump([] { return g_done.size() == 2; }, 3000));
    const QList<QJsonObject> again = requestsSeen();
    QCOMPARE(again.size(), 1);
    QCOMPARE(again[0].value("opcode").toInt(), 0x1003);
    QCOMPARE(again[0].value("protocol").toInt(), 10001);
}

// Each row spoils one thing about an answer that is otherwise a proper match, so a failing row
// points to the check that let it through.
void TestDrDevices::foreignAnswersChangeNothing_data()
{
    QTest::addColumn<QJsonObject>("rogue");
    QTest::newRow("another port") << QJsonObject{{"name", "evil"}, {"source", "port"}};
    QTest::newRow("another address") << QJsonObject{{"name", "evil"}, {"source", "address"}};
    QTest::newRow("another opcode") << QJsonObject{{"name", "evil"}, {"opcode", 0x1003}};
    QTest::newRow("another sequence number") << QJsonObject{{"name", "evil"}, {"seqdelta", 7}};
    QTest::newRow("a request") << QJsonObject{{"name", "evil"}, {"status", 0}};
}

// The rogue answer comes first on purpose. If it were accepted it would complete the request with
// the name "evil", and the good answer would then find no request.
void TestDrDevices::foreignAnswersChangeNothing()
{
    QFETCH(QJsonObject, rogue);
    // The rogue answer arrives first, the device's own right after it.
    QVERIFY(command({{"cmd", "script"}, {"opcode", 0x1002},
                     {"replies", QJsonArray{rogue, QJsonObject{{"name", "good"}}}}}));
    dr_request_id r = nullptr;
    QCOMPARE(dr_device_query_names(m_dev, onDone, &r), AUD_SUCCESS);
    QVERIFY2(pump([] { return !g_done.isEmpty(); }, 3000), qPrintable(CDrSimRig::Log().join('\n')));
    // Runs its full 200 ms, so that a second completion would have time to appear before the count
    // is checked.
    pump([] { return false; }, 200); // nothing more may arrive
    QCOMPARE(g_done.size(), 1);
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    QCOMPARE(QString::fromUtf8(dr_device_get_current_name(m_dev)), QStringLiteral("good"));
    // Looks at the names seen at every change report, since the final name alone would hide a
    // rogue name that was soon overwritten.
    QVERIFY(!g_names.contains(QStringLiteral("evil")));
    // A names query on its own does not make the device active; that takes the capability
    // sequence.
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_RESOLVED);
}

// The result depends on the status in the answer, and the name is taken over only from a
// successful names answer. The flow rows expect an empty name even on success, because such an
// answer must not touch it.
void TestDrDevices::answerStatusDecidesTheResult_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::newRow("names success") << 0x1002 << 0x0001 << int(AUD_SUCCESS) << "answered";
    QTest::newRow("names more follows") << 0x1002 << 0x0112 << int(AUD_SUCCESS) << "answered";
    QTest::newRow("names refused") << 0x1002 << 0x0100 << int(AUD_ERR_INVALIDDATA) << "";
    QTest::newRow("flows more follows") << 0x2200 << 0x0112 << int(AUD_SUCCESS) << "";
    QTest::newRow("flows too long") << 0x2200 << 0x0020 << int(AUD_ERR_MSGSIZE) << "";
    QTest::newRow("flows unsupported") << 0x2200 << 0x0031 << int(AUD_ERR_NOTSUPPORTED) << "";
}

void TestDrDevices::answerStatusDecidesTheResult()
{
    QFETCH(int, opcode);
    QFETCH(int, status);
    QFETCH(int, result);
    QFETCH(QString, name);
    QVERIFY(command({{"cmd", "script"}, {"opcode", opcode},
                     {"replies", QJsonArray{QJsonObject{{"name", "answered"}, {"status", status}}}}}));
    QVERIFY(sendRaw(uint16_t(opcode), DR_REQUEST_FOLLOW_UP));
    QVERIFY2(pump([] { return !g_done.isEmpty(); }, 3000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(int(g_done[0].result), result);
    // Null until a names answer has been accepted, which is what the rows with an empty name
    // expect.
    const char *current = dr_device_get_current_name(m_dev);
    QCOMPARE(QString::fromUtf8(current ? current : ""), name);
}

// Tries two cut answers and then a whole one. A cut answer must complete its request with an
// error; dropping it would leave the slot taken, with nothing to end it.
void TestDrDevices::cutDatagramCompletesAsTooLong()
{
    // 2000 bytes with a length field saying so: the 1400-byte read cuts it.
    QVERIFY(command({{"cmd", "script"}, {"opcode", 0x1002},
                     {"replies", QJsonArray{QJsonObject{{"name", "cut"}, {"size", 2000}}}}}));
    QCOMPARE(dr_device_query_names(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY2(pump([] { return !g_done.isEmpty(); }, 3000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0].result, AUD_ERR_MSGSIZE);
    // No part of the cut answer may be used, not even a name that lay within the bytes that were
    // read.
    QVERIFY(!dr_device_get_current_name(m_dev));

    // A length field that claims less than the datagram brought is cut too.
    QVERIFY(command({{"cmd", "script"}, {"opcode", 0x1002},
                     {"replies", QJsonArray{QJsonObject{{"name", "cut"}, {"size", 1500}, {"length", 14}}}}}));
    QCOMPARE(dr_device_query_names(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(pump([] { return g_done.size() == 2; }, 3000));
    QCOMPARE(g_done[1].result, AUD_ERR_MSGSIZE);

    // The socket goes on serving whole answers.
    QCOMPARE(dr_device_query_names(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(pump([] { return g_done.size() == 3; }, 3000));
    QCOMPARE(g_done[2].result, AUD_SUCCESS);
    QCOMPARE(QString::fromUtf8(dr_device_get_current_name(m_dev)), QStringLiteral("tzn-sim"));
}

// Holding back the answers keeps requests in flight for as long as the test needs. The first half
// fills every slot and frees them by answering; the second frees them by closing the device.
void TestDrDevices::slotsRunOutAndFreeAgain()
{
    QVERIFY(command({{"cmd", "hold"}, {"opcode", 0}}));
    QList<dr_request_id> ids;
    for (int i = 0; i < DR_DEVICES_NUM_REQUESTS; i++) {
        dr_request_id r = sendRaw(0);
        QVERIFY(r);
        // Ids in flight must differ, or a completion could not be told apart from another.
        QVERIFY(!ids.contains(r));
        ids << r;
    }
    dr_request_id extra = nullptr;
    QCOMPARE(dr_devices_new_request(m_set, m_dev, onDone, &extra), AUD_ERR_NOBUFS);
    // Unanswered requests keep their slots: nothing expires them here.
    pump([] { return false; }, 300);
    QCOMPARE(dr_devices_num_active_requests(m_set), DR_DEVICES_NUM_REQUESTS);
    QVERIFY(g_done.isEmpty());

    QVERIFY(command({{"cmd", "release"}}));
    QVERIFY2(pump([] { return g_done.size() == DR_DEVICES_NUM_REQUESTS; }, 3000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(dr_devices_num_active_requests(m_set), 0);
    for (const Completion &c : g_done)
        QCOMPARE(c.result, AUD_SUCCESS);

    // Requests of a device that closes end without callbacks, and their
    // late answers are dropped; a set with an open device stays.
    QVERIFY(command({{"cmd", "hold"}, {"opcode", 0}}));
    for (int i = 0; i < 3; i++)
        QVERIFY(sendRaw(0));
    // Removes the completions of the first half, so that an empty list at the end shows the closed
    // device's requests made no callbacks.
    g_done.clear();
    // Must be refused, as the rig and the remaining tests go on using this set.
    QCOMPARE(dr_devices_delete(m_set), AUD_ERR_INVALIDSTATE);
    dr_device_close(m_dev);
    m_dev = nullptr;
    // Closing frees the slots at once, before the held answers are released.
    QCOMPARE(dr_devices_num_active_requests(m_set), 0);
    QVERIFY(command({{"cmd", "release"}}));
    pump([] { return false; }, 300);
    QVERIFY(g_done.isEmpty());
    // init() cleared the log, so these lines belong to this test: one for each of the three late
    // answers at least.
    QVERIFY(CDrSimRig::Log().filter(QStringLiteral("Unhandled response")).size() >= 3);

    const uint32_t addr = inet_addr(CDrSimRig::kFar);
    // Opens a replacement, since cleanup() expects a device to close.
    QCOMPARE(dr_device_open_addresses(m_set, 1, &addr, &m_dev), AUD_SUCCESS);
}

// The device leaves the set at once, yet its rename request must still go out. No completion can
// be awaited, so the only proof is what the simulator received.
void TestDrDevices::closeWithRename()
{
    QCOMPARE(dr_device_close_rename(m_dev, "renamed"), AUD_SUCCESS);
    m_dev = nullptr;
    QCOMPARE(dr_devices_count_devices(m_set), size_t(0));
    QList<QJsonObject> seen;
    QElapsedTimer t;
    t.start();
    // Polls the simulator until something arrives, for 30 seconds at most. Since reading empties
    // the list, the loop has to stop at the first batch that is not empty.
    while (seen.isEmpty() && t.elapsed() < 30000)
        seen = requestsSeen();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].value("opcode").toInt(), 0x1001);
    // A ten-byte header, then "renamed" with its closing zero: 7 + 1 = 8 bytes.
    QCOMPARE(seen[0].value("length").toInt(), 10 + 8);
    // Its answer finds no request.
    pump([] { return false; }, 200);
    QVERIFY(g_done.isEmpty());

    const uint32_t addr = inet_addr(CDrSimRig::kFar);
    QCOMPARE(dr_device_open_addresses(m_set, 1, &addr, &m_dev), AUD_SUCCESS);
}

// Works on the handle pool alone; no request is sent. With a single handle in the pool, each rule
// about sharing, refusal and release shows in the next acquire.
void TestDrDevices::flowHandlesHoldOneQueryAtATime()
{
    dr_handle_pool *pool = dr_devices_get_handle_pool(m_set);
    QCOMPARE(dr_devices_num_handles(m_set), 1u);
    // Only the addresses of these two matter: they tell the pool which flow is asking.
    int flowA = 0, flowB = 0;
    dr_flow_handle *h1 = nullptr, *h2 = nullptr, *h3 = nullptr;
    QCOMPARE(dr_handle_acquire(pool, &flowA, DR_HANDLE_RXFLOW, &h1), AUD_SUCCESS);
    // The same flow of the same type shares the handle; anything else waits.
    QCOMPARE(dr_handle_acquire(pool, &flowA, DR_HANDLE_RXFLOW, &h2), AUD_SUCCESS);
    QCOMPARE(h2, h1);
    // The same flow with another type is refused just like another flow: both parts must match for
    // a handle to be shared.
    QCOMPARE(int(dr_handle_acquire(pool, &flowA, DR_HANDLE_TXFLOW, &h3)), int(DGCP_ERR_NO_MORE_HANDLES));
    QCOMPARE(int(dr_handle_acquire(pool, &flowB, DR_HANDLE_RXFLOW, &h3)), int(DGCP_ERR_NO_MORE_HANDLES));
    // The pool cannot be resized while a handle is out.
    QCOMPARE(dr_devices_set_num_handles(m_set, 2), AUD_ERR_INVALIDSTATE);
    QCOMPARE(dr_handle_release(&h2), AUD_SUCCESS);
    QVERIFY(!h2);
    // Two acquires need two releases. h1 still holds the handle here, so the other flow has to go
    // on waiting.
    QCOMPARE(int(dr_handle_acquire(pool, &flowB, DR_HANDLE_RXFLOW, &h3)), int(DGCP_ERR_NO_MORE_HANDLES));
    // Releasing sets the caller's pointer to null, so a copy is needed to try a second release of
    // the same handle.
    dr_flow_handle *stale = h1;
    QCOMPARE(dr_handle_release(&h1), AUD_SUCCESS);
    QCOMPARE(int(dr_handle_release(&stale)), int(DGCP_ERR_INVALID_HANDLE));
    QCOMPARE(dr_handle_acquire(pool, &flowB, DR_HANDLE_RXFLOW, &h3), AUD_SUCCESS);
    // Given back because the pool belongs to the shared set and outlives this test.
    QCOMPARE(dr_handle_release(&h3), AUD_SUCCESS);
}

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
TZN_TEST_GUILESS_MAIN(TestDrDevices)
#include "tst_dr_devices.moc"
