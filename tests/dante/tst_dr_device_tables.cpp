// A routing device's tables against the simulated ARCP device
// (arcp_py/arcp_device_sim.py with arcp_sim_tables.py, its own codec) in a
// network namespace of the test's own: channels and labels read in pages
// ("more follows" asks for the next one) reach up-to-date, properties give
// the latencies in microseconds, a transmit-only device asks nothing for
// the receive side, batches larger than one message go on on the same
// request, and an id outside the device's tables puts it in its final
// error state.

#include "dr_device.h"

#include "dr_sim_rig.h"

#include "test_main.h"

#include <QtTest>

#include <QJsonArray>

#include <arpa/inet.h>

#include <vector>

namespace {

// One entry per call of the completion callback, in order of arrival. The size of g_done therefore
// shows both that a request has ended and that it ended only once.
struct Completion {
    dr_request_id request;
    aud_error result;
};
// Both lists are file globals because the device callbacks are plain functions without access to
// the test object. init() empties them before every row, and tests empty them again before a step
// whose completions or reports they count.
QList<Completion> g_done;
QList<uint32_t> g_changes;

// The device argument is dropped, so completions of every device open in a test land in the same
// list. lockdownOnlyOnTheLocalService has two devices open and relies on only one of them having
// requests.
void onDone(dr_device *, dr_request_id r, aud_error e)
{
    g_done << Completion{r, e};
}

void onChange(dr_device *, uint32_t bits)
{
    g_changes << bits;
}

// Counts reports, not bits: one report carrying several changes adds 1 for each bit asked about in
// turn. A bit of 0 matches nothing, so asking with 0 would give 0 whatever happened.
int reportsWith(uint32_t bit)
{
    int n = 0;
    for (uint32_t bits : g_changes)
        n += (bits & bit) ? 1 : 0;
    return n;
}

} // namespace

class TestDrDeviceTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void updateReachesUpToDate_data();
    void updateReachesUpToDate();
    void repeatedPageEndsTheQuery();
    void propertiesGiveLatencies_data();
    void propertiesGiveLatencies();
    void settingALatency();
    void propertySetAnswers_data();
    void propertySetAnswers();
    void rxflowStatistics_data();
    void rxflowStatistics();
    void pingCompletesOnAnyAnswer_data();
    void pingCompletesOnAnyAnswer();
    void resetLeavesTheDeviceInError();
    void lockdownOnlyOnTheLocalService();
    void transmitOnlyDeviceAsksNothingOfItsReceiveSide();
    void batchGoesOnOnTheSameRequest_data();
    void batchGoesOnOnTheSameRequest();
    void batchItemsAreChecked();
    void invalidIdSetsError_data();
    void invalidIdSetsError();

private:
    // Capabilities, then the sequence to ACTIVE.
    bool activate(const QJsonObject &caps, const QJsonObject &devinfo = QJsonObject());
    // Reading also empties the rig's log, so each call gives only the messages since the previous
    // read. Tests use this to check that a later step sent nothing.
    QList<int> opcodesSeen();

    CDrSimRig m_rig;
    // Opened by init() and closed by cleanup(), so every data row starts with a new device that
    // has not yet been asked for its capabilities.
    dr_device *m_dev = nullptr;
};

// Configures the simulator first, because the device learns its table sizes from the capability
// answer and works with those counts afterwards. Expects g_done to be empty on entry, since the
// wait ends at the first completion in it. On success both lists and the message log are empty
// again, so the caller counts only its own traffic.
bool TestDrDeviceTables::activate(const QJsonObject &caps, const QJsonObject &devinfo)
{
    QJsonObject c = caps;
    c.insert(QStringLiteral("cmd"), QStringLiteral("caps"));
    if (!m_rig.Command(c))
        return false;
    if (!devinfo.isEmpty()) {
        QJsonObject i = devinfo;
        i.insert(QStringLiteral("cmd"), QStringLiteral("devinfo"));
        if (!m_rig.Command(i))
            return false;
    }
    // The null request pointer means the id is not wanted. Queries accept that; the batch calls do
    // not (see batchItemsAreChecked).
    if (dr_device_query_capabilities(m_dev, onDone, nullptr) != AUD_SUCCESS)
        return false;
    if (!m_rig.Pump([] { return !g_done.isEmpty(); }, 3000))
        return false;
    // Evaluated before the lists are cleared, as it reads the first completion. A successful
    // completion alone is not enough; the device must have reached ACTIVE as well.
    const bool ok = g_done[0].result == AUD_SUCCESS && dr_device_get_state(m_dev) == DR_DEVICE_STATE_ACTIVE;
    g_done.clear();
    g_changes.clear();
    // Throws away the messages of the activation itself, which would otherwise head the opcode
    // list each test compares exactly.
    m_rig.Seen();
    return ok;
}

QList<int> TestDrDeviceTables::opcodesSeen()
{
    QList<int> seen;
    for (const QJsonObject &o : m_rig.Seen())
        seen << o.value("opcode").toInt();
    return seen;
}

void TestDrDeviceTables::initTestCase()
{
    // A skip in initTestCase makes Qt leave out every test function of the class, so none of them
    // needs its own check for root.
    if (!CNetnsLink::HasPrivileges())
        QSKIP("network namespaces need root");
    QVERIFY2(m_rig.Start(QStringLiteral(ARCP_DEVICE_SIM)), qPrintable(m_rig.ErrorText()));
}

void TestDrDeviceTables::cleanupTestCase()
{
    // Qt calls cleanupTestCase even when initTestCase skipped or failed, so Stop() has to return
    // true for a rig that was never started too.
    QVERIFY(m_rig.Stop());
}

// Runs before every data row, not once per test function. The simulator is reset each time, so
// tables, scripted answers and capabilities set by one row do not reach the next.
void TestDrDeviceTables::init()
{
    g_done.clear();
    g_changes.clear();
    CDrSimRig::Log().clear();
    const uint32_t addr = inet_addr(CDrSimRig::kFar);
    const uint16_t port = 4440;
    QCOMPARE(dr_device_open_addresses_ports(m_rig.Set(), 1, &addr, &port, &m_dev), AUD_SUCCESS);
    dr_device_set_changed_callback(m_dev, onChange);
    QVERIFY(m_rig.Command({{"cmd", "reset"}}));
    // Empties the message log, so a test that does not call activate() also starts counting from
    // zero.
    m_rig.Seen();
}

// Also runs after a test that stopped at a failed check, possibly with requests outstanding.
// Closing the device must end these, which the count of active requests in the shared set
// confirms.
void TestDrDeviceTables::cleanup()
{
    dr_device_close(m_dev);
    m_dev = nullptr;
    QCOMPARE(dr_devices_num_active_requests(m_rig.Set()), 0);
}

// The opcodes column is the exact sequence of messages expected, and reports is how many change
// reports carry the change bit, one for each answer. A further page or a missing follow-up query
// changes both.
void TestDrDeviceTables::updateReachesUpToDate_data()
{
    QTest::addColumn<QJsonObject>("caps");
    QTest::addColumn<QJsonObject>("tables");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QList<int>>("opcodes");
    QTest::addColumn<uint>("change");
    QTest::addColumn<int>("reports");
    // A page holds 32 receive channels, so 64 of them take two requests with the same opcode: ids
    // 1 to 32, then 33 to 64.
    QTest::newRow("64 receive channels in two pages")
        << QJsonObject{{"rx_channels", 64}} << QJsonObject() << uint(DR_DEVICE_KIND_RXCHANNELS)
        << QList<int>{0x3000, 0x3000} << uint(DR_DEVICE_CHANGE_RXCHANNELS) << 2;
    QTest::newRow("receive channels in one page")
        << QJsonObject{{"rx_channels", 8}} << QJsonObject() << uint(DR_DEVICE_KIND_RXCHANNELS) << QList<int>{0x3000}
        << uint(DR_DEVICE_CHANGE_RXCHANNELS) << 1;
    // Reference levels follow the channels; only their answer ends the update.
    QTest::newRow("transmit channels, then their levels")
        << QJsonObject{{"tx_channels", 40}, {"flags", 0x200}} << QJsonObject{{"level", 20}}
        << uint(DR_DEVICE_KIND_TXCHANNELS) << QList<int>{0x2000, 0x2000, 0x2032} << uint(DR_DEVICE_CHANGE_TXCHANNELS)
        << 3;
    // One label per page: the slots between the answered ones are cleared.
    QTest::newRow("labels one per page")
        << QJsonObject() << QJsonObject{{"page", 1}, {"labels", QJsonArray{QJsonArray{2, 1, "Front"}, QJsonArray{5, 3, "Back"}}}}
        << uint(DR_DEVICE_KIND_TXLABELS) << QList<int>{0x2010, 0x2010} << uint(DR_DEVICE_CHANGE_TXLABELS) << 2;
}

// Checks one table from stale to up to date: the update must end once, on the request id it
// returned, however many pages it took. The second half then checks the values stored and that
// another update has nothing to do.
void TestDrDeviceTables::updateReachesUpToDate()
{
    QFETCH(QJsonObject, caps);
    QFETCH(QJsonObject, tables);
    QFETCH(uint, kind);
    QFETCH(QList<int>, opcodes);
    QFETCH(uint, change);
    QFETCH(int, reports);
    tables.insert(QStringLiteral("cmd"), QStringLiteral("tables"));
    QVERIFY(m_rig.Command(tables));
    QVERIFY2(activate(caps), qPrintable(CDrSimRig::Log().join('\n')));
    // An update only asks for what is stale, so without this precondition the test could pass
    // without any query being sent.
    QVERIFY(dr_device_is_stale(m_dev, kind));

    dr_request_id r = nullptr;
    QCOMPARE(dr_device_update(m_dev, onDone, &r, kind), AUD_SUCCESS);
    QVERIFY(r);
    QVERIFY2(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000), qPrintable(CDrSimRig::Log().join('\n')));
    // The condition is never true, so this serves the sockets for the full 100 ms. A second
    // completion or a surplus request would show up in that time.
    m_rig.Pump([] { return false; }, 100);
    QCOMPARE(g_done.size(), 1);
    QCOMPARE(g_done[0].request, r);
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    QCOMPARE(opcodesSeen(), opcodes);
    QVERIFY(!dr_device_is_stale(m_dev, kind));
    QCOMPARE(reportsWith(change), reports);
    // The final report carries the STALE bit because the last answer also changes the table from
    // stale to up to date.
    QVERIFY(g_changes.last() & DR_DEVICE_CHANGE_STALE);

    if (kind == DR_DEVICE_KIND_RXCHANNELS) {
        const uint16_t n = dr_device_count_rxchannels(m_dev);
        // Ids start at 1 and run to the count inclusive. The expected names are padded to two
        // digits, so id 7 is "Rx-07".
        for (uint16_t id = 1; id <= n; id++) {
            const dr_rxchannel *c = dr_device_rxchannel_by_id(m_dev, id);
            QVERIFY(c && !dr_rxchannel_is_stale(c));
            QCOMPARE(QString::fromUtf8(c->name), QStringLiteral("Rx-%1").arg(id, 2, 10, QLatin1Char('0')));
        }
        // The first id past the table gives null, not the last channel.
        QVERIFY(!dr_device_rxchannel_by_id(m_dev, uint16_t(n + 1)));
    } else if (kind == DR_DEVICE_KIND_TXCHANNELS) {
        for (uint16_t id = 1; id <= 40; id++) {
            const dr_txchannel *c = dr_device_txchannel_by_id(m_dev, id);
            QVERIFY(c && !dr_txchannel_is_stale(c));
            QCOMPARE(int(c->reference_level), 20);
        }
        QCOMPARE(dr_device_find_txchannel(m_dev, "tx-33"), dr_device_txchannel_by_id(m_dev, 33));
    } else {
        dr_txlabel_info labels[4];
        // Goes in as the capacity of the array and comes out as the number of labels found. Only
        // slots in use are returned: 4 goes in, 2 comes out, for slots 2 and 5.
        unsigned count = 4;
        QCOMPARE(dr_device_get_txlabels(m_dev, &count, labels), AUD_SUCCESS);
        QCOMPARE(count, 2u);
        QCOMPARE(int(labels[0].slot), 2);
        QCOMPARE(labels[0].channel, dr_device_txchannel_by_id(m_dev, 1));
        QCOMPARE(QString::fromUtf8(labels[0].name), QStringLiteral("Front"));
        QCOMPARE(int(labels[1].slot), 5);
        QCOMPARE(labels[1].channel, dr_device_txchannel_by_id(m_dev, 3));
        dr_txlabel_info one;
        // An empty slot and an impossible one are told apart: slot 3 exists but holds no label,
        // while 65 lies beyond the last slot.
        QCOMPARE(dr_device_get_txlabel(m_dev, 3, &one), AUD_ERR_NOTFOUND);
        QCOMPARE(dr_device_get_txlabel(m_dev, 65, &one), AUD_ERR_RANGE);
        // Channels are found by their labels too.
        QCOMPARE(dr_device_find_txchannel(m_dev, "Back"), dr_device_txchannel_by_id(m_dev, 3));
    }

    // Up to date: the next update asks nothing.
    g_done.clear();
    // Starts as a non-null dummy, so the null check below proves that the call wrote the id.
    // Success with a null request means nothing was sent.
    r = reinterpret_cast<dr_request_id>(1);
    QCOMPARE(dr_device_update(m_dev, onDone, &r, kind), AUD_SUCCESS);
    QVERIFY(!r);
    m_rig.Pump([] { return false; }, 100);
    QVERIFY(opcodesSeen().isEmpty());
}

// The simulator offers 64 channels but keeps sending ids 1 to 32. The query has to notice that the
// second page brings nothing new and end there.
void TestDrDeviceTables::repeatedPageEndsTheQuery()
{
    // A device that answers every page with the first one and "more follows"
    // cannot keep the query going.
    QVERIFY(m_rig.Command({{"cmd", "tables"}, {"stuck", true}}));
    QVERIFY(activate(QJsonObject{{"rx_channels", 64}}));
    QCOMPARE(dr_device_update(m_dev, onDone, nullptr, DR_DEVICE_KIND_RXCHANNELS), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
    m_rig.Pump([] { return false; }, 200);
    QCOMPARE(g_done.size(), 1);
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    // The second request is the one whose answer repeats the first page; no third one may follow.
    QCOMPARE(opcodesSeen(), (QList<int>{0x3000, 0x3000}));
    // The query ends with success although only half the table was read. Ids 1 to 32 are current
    // and 33 onwards remain stale, so staleness has to be judged per channel, not by the result.
    QVERIFY(!dr_rxchannel_is_stale(dr_device_rxchannel_by_id(m_dev, 32)));
    QVERIFY(dr_rxchannel_is_stale(dr_device_rxchannel_by_id(m_dev, 33)));
}

// The portRange column is the result expected from dr_device_get_port_range, not a range. A
// version word holds major and minor in one hex digit each and the rest in the low byte, so 0x2510
// is 2.5.16, below the 2.6.0 that the second query needs.
void TestDrDeviceTables::propertiesGiveLatencies_data()
{
    QTest::addColumn<QJsonObject>("devinfo");
    QTest::addColumn<QList<int>>("opcodes");
    QTest::addColumn<int>("portRange");
    QTest::addColumn<int>("reports"); // one per answer that changed something
    QTest::newRow("current device") << QJsonObject() << QList<int>{0x1100, 0x3300} << int(AUD_SUCCESS) << 2;
    // Below 2.6.0 there is no port range to ask for.
    QTest::newRow("2.5 device") << QJsonObject{{"arcp", 0x2510}} << QList<int>{0x1100} << int(AUD_ERR_VERSION) << 1;
}

void TestDrDeviceTables::propertiesGiveLatencies()
{
    QFETCH(QJsonObject, devinfo);
    QFETCH(QList<int>, opcodes);
    QFETCH(int, portRange);
    QFETCH(int, reports);
    QVERIFY(m_rig.Command({{"cmd", "tables"},
                           {"props", QJsonObject{{QString::number(0x8204), 1250000},
                                                 {QString::number(0x8205), 2000000},
                                                 {QString::number(0x8301), 3000500},
                                                 {QString::number(0x8302), 5000000},
                                                 {QString::number(0x0210), 16},
                                                 {QString::number(0x8021), "Sub-A"}}}}));
    QVERIFY(activate(devinfo.isEmpty() ? QJsonObject() : QJsonObject{{"flags", 0x100}}, devinfo));
    // Nothing read yet.
    QCOMPARE(dr_device_get_rx_latency_us(m_dev), 0u);

    dr_request_id r = nullptr;
    QCOMPARE(dr_device_update(m_dev, onDone, &r, DR_DEVICE_KIND_PROPERTIES), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
    QCOMPARE(g_done[0].request, r);
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    QCOMPARE(opcodesSeen(), opcodes);
    QVERIFY(!dr_device_is_stale(m_dev, DR_DEVICE_KIND_PROPERTIES));
    QCOMPARE(reportsWith(DR_DEVICE_CHANGE_PROPERTIES), reports);

    // The device sends nanoseconds: 1250000 is read back as 1250 microseconds. The division drops
    // the remainder, so 3000500 gives 3000, while the _ns getter returns the value unscaled.
    QCOMPARE(dr_device_get_tx_latency_us(m_dev), 1250u);
    QCOMPARE(dr_device_get_tx_error_latency_us(m_dev), 2000u);
    QCOMPARE(dr_device_get_rx_latency_us(m_dev), 3000u); // whole microseconds
    QCOMPARE(dr_device_get_rx_latency_max_us(m_dev), 5000u);
    QCOMPARE(dr_device_get_rx_latency_max_ns(m_dev), 5000000u);
    QCOMPARE(dr_device_get_rx_latency_min_us(m_dev), 0u); // not offered: 0
    QCOMPARE(int(dr_device_get_tx_fpp(m_dev)), 16);
    QCOMPARE(QString::fromUtf8(dr_device_get_clock_subdomain_name(m_dev)), QStringLiteral("Sub-A"));
    uint16_t lo = 0, hi = 0;
    // On the older device the call gives a version error, and the two bounds are not looked at
    // then.
    QCOMPARE(int(dr_device_get_port_range(m_dev, &lo, &hi)), portRange);
    if (portRange == AUD_SUCCESS) {
        QCOMPARE(int(lo), 14336);
        QCOMPARE(int(hi), 14600);
        // The upper bound belongs to the range: 14600 is accepted and 14601 is not.
        QVERIFY(dr_device_port_in_range(m_dev, 14600));
        QVERIFY(!dr_device_port_in_range(m_dev, 14601));
    }
}

void TestDrDeviceTables::settingALatency()
{
    QVERIFY(m_rig.Command({{"cmd", "tables"}, {"avail", QJsonObject{{QString::number(0x8060), 3}}}}));
    QVERIFY(activate(QJsonObject()));
    // The answer echoes nothing: the request's own value is taken.
    dr_request_id r = nullptr;
    QCOMPARE(dr_device_set_rx_latency(m_dev, onDone, &r, 1000, 0), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    QCOMPARE(opcodesSeen(), QList<int>{0x1101});
    QCOMPARE(dr_device_get_rx_latency_us(m_dev), 1000u);
    QCOMPARE(reportsWith(DR_DEVICE_CHANGE_PROPERTIES), 1);

    // The multicast prefix is taken at once, and only inside 239/8.
    uint32_t prefix = 0;
    QCOMPARE(dr_device_set_multicast_prefix(m_dev, onDone, nullptr, 0xE0000001u), AUD_ERR_INVALIDDATA);
    QCOMPARE(dr_device_set_multicast_prefix(m_dev, onDone, nullptr, 0xEFFF0000u), AUD_SUCCESS);
    // Read before the rig is pumped again, so the new prefix must be visible without waiting for
    // the device's answer.
    QCOMPARE(dr_device_get_multicast_prefix(m_dev, &prefix), AUD_SUCCESS);
    QCOMPARE(prefix, 0xEFFF0000u);
    // Two completions in all: one for the latency and one for the accepted prefix. The refused
    // prefix produced none, as a call that returns an error does not reach the callback.
    QVERIFY(m_rig.Pump([] { return g_done.size() == 2; }, 3000));
}

void TestDrDeviceTables::propertySetAnswers_data()
{
    QTest::addColumn<QJsonArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("latencyUs");
    QTest::addColumn<bool>("stale"); // the properties are to be read again
    // Every row asks for 1000 microseconds. Here the device echoes 2000000 ns, so 2000 is stored,
    // not the value asked for.
    QTest::newRow("echoed value wins") << QJsonArray{QJsonArray{0x8301, 2000000}} << int(AUD_SUCCESS) << 2000u
                                       << false;
    QTest::newRow("echoed zero is unknown") << QJsonArray{QJsonArray{0x8301, 0}} << int(AUD_SUCCESS) << 0u << true;
    // A refused value is not kept: the latency stays at 0, and the properties become stale so that
    // the next update reads what the device really uses.
    QTest::newRow("refused") << QJsonArray{QJsonArray{1, 0x8301}} << int(AUD_ERR_INVALIDDATA) << 0u << true;
}

void TestDrDeviceTables::propertySetAnswers()
{
    QFETCH(QJsonArray, answer);
    QFETCH(int, result);
    QFETCH(uint, latencyUs);
    QFETCH(bool, stale);
    QVERIFY(activate(QJsonObject()));
    // Clears the flag by hand, without a query. Otherwise the properties could still be stale from
    // the activation, and the stale column would say nothing about the answer.
    dr_device_clear_stale(m_dev, DR_DEVICE_KIND_PROPERTIES);
    g_changes.clear();
    QVERIFY(m_rig.Command({{"cmd", "tables"}, {"set_answer", answer}}));
    QCOMPARE(dr_device_set_rx_latency(m_dev, onDone, nullptr, 1000, 0), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
    QCOMPARE(int(g_done[0].result), result);
    QCOMPARE(dr_device_get_rx_latency_us(m_dev), latencyUs);
    QCOMPARE(bool(dr_device_is_stale(m_dev, DR_DEVICE_KIND_PROPERTIES)), stale);
    // The STALE bit is reported only when the flag really changes: once if the answer made the
    // properties stale, and not at all if they stayed current.
    QCOMPARE(reportsWith(DR_DEVICE_CHANGE_STALE), stale ? 1 : 0);
}

// A change of 0 stands for no report at all. The flows column is the flow count the answer claims,
// while the device itself always has 4.
void TestDrDeviceTables::rxflowStatistics_data()
{
    QTest::addColumn<bool>("errorFlags"); // 16-bit error flags, else early packets
    QTest::addColumn<int>("flows");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("change");
    QTest::newRow("every flow and interface")
        << false << 4 << int(AUD_SUCCESS) << uint(DR_DEVICE_CHANGE_RXFLOW_EARLY_PACKETS);
    QTest::newRow("error flags") << true << 4 << int(AUD_SUCCESS) << uint(DR_DEVICE_CHANGE_RXFLOW_ERROR_FLAGS);
    // An answer for another flow count stores nothing.
    QTest::newRow("another flow count") << false << 5 << int(AUD_ERR_INVALIDDATA) << 0u;
}

void TestDrDeviceTables::rxflowStatistics()
{
    QFETCH(bool, errorFlags);
    QFETCH(int, flows);
    QFETCH(int, result);
    QFETCH(uint, change);
    // 4 flows on 2 interfaces give the device 8 counters. An answer for 5 flows carries 10 values,
    // does not fit that table and is refused as a whole.
    QVERIFY(activate(QJsonObject{{"max_rx_flows", 4}, {"max_interfaces", 2}, {"counter_kinds", 1},
                                 {"error_flags_support", 1}}));
    // Each value gives away its own position, 100 for the first, 101 for the second and so on, so
    // a wrong index shows up as a wrong number.
    QJsonArray values;
    for (int i = 0; i < flows * 2; i++)
        values << 100 + i;
    QVERIFY(m_rig.Command({{"cmd", "tables"},
                           {"stats", QJsonObject{{"flows", flows}, {"per_flow", 2}, {"values", values},
                                                 {"v20", 7}, {"v24", 9}}}}));
    const uint32_t *kept = nullptr;
    size_t count = 0;
    uint32_t words[2] = {0, 0};
    // Only the kinds the device counts are kept.
    QCOMPARE(dr_device_get_rxflow_statistic(m_dev, DR_RXFLOW_STAT_LATE, &kept, &count, words), AUD_ERR_NOTSUPPORTED);
    // A kind that does not exist is a bad parameter, whereas a known kind this device does not
    // count is reported as not supported.
    QCOMPARE(dr_device_get_rxflow_statistic(m_dev, 5, &kept, &count, words), AUD_ERR_INVALIDPARAMETER);
    if (errorFlags)
        QCOMPARE(dr_device_query_rxflow_error_flags(m_dev, onDone, nullptr, 1), AUD_SUCCESS);
    else
        QCOMPARE(dr_device_query_rxflow_statistic(m_dev, onDone, nullptr, DR_RXFLOW_STAT_EARLY, 0), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
    QCOMPARE(int(g_done[0].result), result);
    QCOMPARE(opcodesSeen(), QList<int>{errorFlags ? 0x4000 : 0x4010});
    // For the refused answer the early-packets bit is looked for and must be absent. Passing the
    // row's 0 would match no report and prove nothing.
    QCOMPARE(reportsWith(change ? change : uint(DR_DEVICE_CHANGE_RXFLOW_EARLY_PACKETS)), change ? 1 : 0);
    uint32_t value6 = 0;
    if (errorFlags) {
        const uint16_t *flags = nullptr;
        QCOMPARE(dr_device_get_rxflow_error_flags(m_dev, &flags, &count, words), AUD_SUCCESS);
        value6 = flags[6];
    } else {
        QCOMPARE(dr_device_get_rxflow_statistic(m_dev, DR_RXFLOW_STAT_EARLY, &kept, &count, words), AUD_SUCCESS);
        value6 = kept[6];
    }
    // The size comes from the capabilities, so 8 entries are there even after a refused answer;
    // they simply still hold zeros.
    QCOMPARE(count, size_t(8));
    // Flow 3 on the second interface: 3 - 1 + 1 x 4.
    QCOMPARE(value6, result == AUD_SUCCESS ? 106u : 0u);
    // The second word is the answer's v24. It stays 0 after a refused answer, so nothing of such
    // an answer is stored, not even its leading words.
    QCOMPARE(words[1], result == AUD_SUCCESS ? 9u : 0u);
}

void TestDrDeviceTables::pingCompletesOnAnyAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("success") << 0x0001;
    QTest::newRow("version refused") << 0x0010;
    QTest::newRow("invalid data") << 0x0100;
}

// A ping only asks whether the device responds, so a status that refuses the request still ends in
// success. It is sent without activate(), on a device whose capabilities have not been read.
void TestDrDeviceTables::pingCompletesOnAnyAnswer()
{
    QFETCH(int, status);
    // The reply is scripted before the ping goes out; opcode 0 is the one the ping uses.
    QVERIFY(m_rig.Command({{"cmd", "script"}, {"opcode", 0}, {"replies", QJsonArray{QJsonObject{{"status", status}}}}}));
    dr_request_id r = nullptr;
    QCOMPARE(dr_device_ping(m_dev, onDone, &r), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
    QCOMPARE(g_done[0].request, r);
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
}

// A reset is sent without waiting for an answer: it takes no callback and leaves no active
// request. The state is ERROR but the state error is SUCCESS, so only the message tells a
// requested reset from a failure.
void TestDrDeviceTables::resetLeavesTheDeviceInError()
{
    QVERIFY(activate(QJsonObject()));
    QCOMPARE(dr_device_reset(m_dev), AUD_SUCCESS);
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ERROR);
    QCOMPARE(dr_device_get_state_error(m_dev), AUD_SUCCESS);
    QCOMPARE(QString::fromUtf8(dr_device_get_state_message(m_dev)), QStringLiteral("Device was reset"));
    QCOMPARE(dr_devices_num_active_requests(m_rig.Set()), 0);
    QList<int> seen;
    // There is no completion to wait for, so the simulator's log is polled until the message turns
    // up, at most 20 times. The loop must stop at the first non-empty read because reading empties
    // the log.
    for (int i = 0; i < 20 && seen.isEmpty(); i++)
        seen = opcodesSeen();
    QCOMPARE(seen, QList<int>{0x1F12});
    // The error state is final for this handle: even the capability query that normally starts a
    // device is refused.
    QCOMPARE(dr_device_query_capabilities(m_dev, onDone, nullptr), AUD_ERR_INVALIDSTATE);
}

void TestDrDeviceTables::lockdownOnlyOnTheLocalService()
{
    // A device opened by its network address is refused at once, before any question of its state
    // on the wire.
    QCOMPARE(dr_device_set_lockdown(m_dev, onDone, nullptr, 1), AUD_ERR_INVALIDSTATE);
    // The local routing service, here played by the simulated device.
    aud_sockaddr a;
    aud_sockaddr_clear(&a);
    aud_sockaddr_set_ipv4(&a, inet_addr(CDrSimRig::kFar), 4440);
    dr_device *local = nullptr;
    QCOMPARE(dr_device_open_local_sockaddr(m_rig.Set(), &a, 0, &local), AUD_SUCCESS);
    dr_device_set_changed_callback(local, onChange);
    // Repeats by hand what activate() does, as that works on m_dev only. The completion is left in
    // g_done and cleared in the loop below.
    QCOMPARE(dr_device_query_capabilities(local, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
    QCOMPARE(dr_device_get_state(local), DR_DEVICE_STATE_ACTIVE);
    uint32_t status = 0;
    // Switches on first and off second, so both passes see the status bit change and each must
    // give exactly one STATUS report.
    for (int on : {1, 0}) {
        g_done.clear();
        g_changes.clear();
        QCOMPARE(dr_device_set_lockdown(local, onDone, nullptr, on), AUD_SUCCESS);
        QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
        QCOMPARE(g_done[0].result, AUD_SUCCESS);
        QCOMPARE(dr_device_get_status(local, &status), AUD_SUCCESS);
        QCOMPARE(bool(status & 4u), bool(on));
        QCOMPARE(reportsWith(DR_DEVICE_CHANGE_STATUS), 1);
    }
    // The log was last emptied in init(), so it begins with the three messages that activated the
    // local device. Only what follows belongs to the two lockdown calls.
    QCOMPARE(opcodesSeen().mid(3), (QList<int>{0x1601, 0x1602}));
    dr_device_close(local);
}

// With no receive channels there is nothing to read, so the receive tables count as up to date
// from the start, and marking them stale has no effect.
void TestDrDeviceTables::transmitOnlyDeviceAsksNothingOfItsReceiveSide()
{
    QVERIFY(activate(QJsonObject{{"rx_channels", 0}}));
    for (unsigned kind : {unsigned(DR_DEVICE_KIND_RXCHANNELS), unsigned(DR_DEVICE_KIND_RXFLOWS)}) {
        QVERIFY(!dr_device_is_stale(m_dev, kind));
        dr_device_mark_stale(m_dev, kind);
        QVERIFY(!dr_device_is_stale(m_dev, kind));
        dr_request_id r = reinterpret_cast<dr_request_id>(1);
        QCOMPARE(dr_device_update(m_dev, onDone, &r, kind), AUD_SUCCESS);
        QVERIFY(!r);
    }
    // Starts at 1 so that the 0 below is known to have been written by the call, which succeeds
    // with an empty table.
    uint16_t count = 1;
    dr_rxchannel *const *rx = nullptr;
    QCOMPARE(dr_device_get_rxchannels(m_dev, &count, &rx), AUD_SUCCESS);
    QCOMPARE(int(count), 0);
    QVERIFY(!dr_device_rxchannel_at(m_dev, 0));
    m_rig.Pump([] { return false; }, 200);
    QVERIFY(opcodesSeen().isEmpty());
    // An update that returns a null request does not call the callback either, so a caller must
    // not wait for one.
    QVERIFY(g_done.isEmpty());
}

// The messages column lists the items carried by each message in order; staleKind is the table
// that has to be read again afterwards.
void TestDrDeviceTables::batchGoesOnOnTheSameRequest_data()
{
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("messages");
    QTest::addColumn<uint>("staleKind");
    QTest::addColumn<int>("flowChannels");
    // Receive labels go 32 to a message, so 70 of them are split as 32, 32 and 6.
    QTest::newRow("receive labels 70") << 0x3001 << 70 << QList<int>{32, 32, 6} << uint(DR_DEVICE_KIND_RXCHANNELS)
                                       << 0;
    QTest::newRow("transmit flows 40") << 0x2201 << 40 << QList<int>{32, 8} << uint(DR_DEVICE_KIND_TXFLOWS) << 2;
    // 16-channel flows outgrow the 1400 bytes before 32 of them: the rest
    // goes in the next message.
    QTest::newRow("transmit flows 40 of 16 channels")
        << 0x2201 << 40 << QList<int>{25, 15} << uint(DR_DEVICE_KIND_TXFLOWS) << 16;
    QTest::newRow("subscriptions 10") << 0x3010 << 10 << QList<int>{10} << uint(DR_DEVICE_KIND_RXCHANNELS) << 0;
    // Transmit labels go only 16 to a message, so 20 become 16 and 4.
    QTest::newRow("transmit labels 20") << 0x2011 << 20 << QList<int>{16, 4} << uint(DR_DEVICE_KIND_TXLABELS) << 0;
}

// The items are split over several messages, yet the caller sees one request id and one
// completion, which comes after the last message.
void TestDrDeviceTables::batchGoesOnOnTheSameRequest()
{
    QFETCH(int, batch);
    QFETCH(int, count);
    QFETCH(QList<int>, messages);
    QFETCH(uint, staleKind);
    QFETCH(int, flowChannels);
    QVERIFY(activate(QJsonObject{{"tx_channels", 64}, {"rx_channels", 80}}));
    // Clears every table's flag, so the stale check at the end can only be met by the batch
    // itself.
    for (unsigned k = 0; k < DR_DEVICE_KIND_COUNT; k++)
        dr_device_clear_stale(m_dev, k);

    // All four arrays are filled whatever the row, and the switch below uses one of them. Zeroed
    // items matter for the fields not set here, such as the channels of a flow beyond its count.
    std::vector<dr_batch_rxlabel> rxl(size_t(count), dr_batch_rxlabel{});
    std::vector<dr_batch_txflow> txf(size_t(count), dr_batch_txflow{});
    std::vector<dr_batch_subscription> sub(size_t(count), dr_batch_subscription{});
    std::vector<dr_batch_txlabel> txl(size_t(count), dr_batch_txlabel{});
    for (int i = 0; i < count; i++) {
        const QByteArray name = QStringLiteral("Name-%1").arg(i).toLatin1();
        rxl[size_t(i)].rx_channel = uint16_t(i + 1);
        qstrncpy(rxl[size_t(i)].name, name.constData(), sizeof rxl[0].name);
        txf[size_t(i)].flow = uint16_t(i + 1);
        txf[size_t(i)].count = uint16_t(flowChannels);
        for (int s = 0; s < flowChannels; s++)
            txf[size_t(i)].channels[s] = uint16_t(s + 1);
        sub[size_t(i)].rx_channel = uint16_t(i + 1);
        qstrncpy(sub[size_t(i)].tx_channel, name.constData(), sizeof sub[0].tx_channel);
        // Alternates between the device itself, written ".", for even items and another device's
        // name for odd ones, so both forms go into the same message.
        qstrncpy(sub[size_t(i)].tx_device, i % 2 ? "Stage-Box" : ".", sizeof sub[0].tx_device);
        txl[size_t(i)].tx_channel = uint16_t(i + 1);
        txl[size_t(i)].slot = uint16_t(i + 1);
        qstrncpy(txl[size_t(i)].label, name.constData(), sizeof txl[0].label);
    }
    dr_request_id r = nullptr;
    const uint16_t n = uint16_t(count);
    aud_error e = AUD_ERR_INVALIDPARAMETER;
    switch (batch) {
    case 0x3001:
        e = dr_device_batch_rxlabel(m_dev, onDone, &r, n, rxl.data());
        break;
    case 0x2201:
        e = dr_device_batch_txflow(m_dev, onDone, &r, n, txf.data());
        break;
    case 0x3010:
        e = dr_device_batch_subscribe(m_dev, onDone, &r, n, sub.data());
        break;
    default:
        e = dr_device_batch_txlabel(m_dev, onDone, &r, n, txl.data());
        break;
    }
    QCOMPARE(e, AUD_SUCCESS);
    QVERIFY2(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000), qPrintable(CDrSimRig::Log().join('\n')));
    m_rig.Pump([] { return false; }, 100);
    QCOMPARE(g_done.size(), 1);
    QCOMPARE(g_done[0].request, r);
    QCOMPARE(g_done[0].result, AUD_SUCCESS);
    QList<int> items;
    for (const QJsonObject &o : m_rig.Seen(QStringLiteral("batch"))) {
        QCOMPARE(o.value("batch").toInt(), batch);
        items << o.value("items").toInt();
    }
    QCOMPARE(items, messages);
    QVERIFY(dr_device_is_stale(m_dev, staleKind));
}

// Each refusal comes from the call itself, before anything is sent. Only the single valid
// subscription may reach the simulator, which the last line counts.
void TestDrDeviceTables::batchItemsAreChecked()
{
    QVERIFY(activate(QJsonObject()));
    dr_request_id r = nullptr;
    dr_batch_subscription sub{};
    sub.rx_channel = 1;
    qstrncpy(sub.tx_channel, "A", sizeof sub.tx_channel);
    // The device name is still empty here. That is refused rather than taken as the device itself,
    // which has to be given as ".".
    QCOMPARE(dr_device_batch_subscribe(m_dev, onDone, &r, 1, &sub), AUD_ERR_INVALIDPARAMETER);
    qstrncpy(sub.tx_device, ".", sizeof sub.tx_device); // the device itself
    QCOMPARE(dr_device_batch_subscribe(m_dev, onDone, &r, 1, &sub), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));

    // A name field without its terminator is refused, not read past.
    dr_batch_rxlabel label{};
    label.rx_channel = 2;
    memset(label.name, 'a', sizeof label.name);
    QCOMPARE(dr_device_batch_rxlabel(m_dev, onDone, &r, 1, &label), AUD_ERR_INVALIDDATA);
    QCOMPARE(dr_device_batch_rxlabel(m_dev, onDone, &r, 0, &label), AUD_ERR_INVALIDPARAMETER);
    // The name is still unterminated, yet the missing request pointer decides the error, so that
    // check comes before the items are looked at. A batch needs somewhere to put its id.
    QCOMPARE(dr_device_batch_rxlabel(m_dev, onDone, nullptr, 1, &label), AUD_ERR_INVALIDSTATE);
    dr_batch_txflow flow{};
    flow.flow = 1;
    // One more than a flow can carry; the 16-channel row of batchGoesOnOnTheSameRequest shows that
    // 16 is accepted.
    flow.count = 17;
    QCOMPARE(dr_device_batch_txflow(m_dev, onDone, &r, 1, &flow), AUD_ERR_INVALIDPARAMETER);
    m_rig.Pump([] { return false; }, 100);
    QCOMPARE(m_rig.Seen(QStringLiteral("batch")).size(), 1);
}

// The bad ids lie just past the tables where the size is given: 65 with 64 receive channels, 9
// with 8 label slots. Each table has its own message, which names the query that met the id.
void TestDrDeviceTables::invalidIdSetsError_data()
{
    QTest::addColumn<QJsonObject>("caps");
    QTest::addColumn<QJsonObject>("tables");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("receive channel") << QJsonObject{{"rx_channels", 64}} << QJsonObject{{"bad_id", 65}}
                                     << uint(DR_DEVICE_KIND_RXCHANNELS) << "RxChannelQuery: invalid ID";
    QTest::newRow("transmit channel") << QJsonObject() << QJsonObject{{"bad_id", 5}}
                                      << uint(DR_DEVICE_KIND_TXCHANNELS) << "TxChannelQuery: invalid ID";
    QTest::newRow("label slot") << QJsonObject{{"tx_labels", 8}}
                                << QJsonObject{{"bad_id", 9}, {"labels", QJsonArray{QJsonArray{1, 1, "Near"}}}}
                                << uint(DR_DEVICE_KIND_TXLABELS) << "TxLabelQuery: invalid ID in response";
}

void TestDrDeviceTables::invalidIdSetsError()
{
    QFETCH(QJsonObject, caps);
    QFETCH(QJsonObject, tables);
    QFETCH(uint, kind);
    QFETCH(QString, message);
    QVERIFY(activate(caps));
    tables.insert(QStringLiteral("cmd"), QStringLiteral("tables"));
    QVERIFY(m_rig.Command(tables));
    QCOMPARE(dr_device_update(m_dev, onDone, nullptr, kind), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 3000));
    // An id outside the table means the counts read at activation no longer describe the device,
    // so the request fails with this error rather than skipping the entry.
    QCOMPARE(int(g_done[0].result), int(DGCP_ERR_CAPABILITIES_CHANGED));
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ERROR);
    // Unlike after a reset, the error is kept with the state, so it can still be read once the
    // completion is gone.
    QCOMPARE(int(dr_device_get_state_error(m_dev)), int(DGCP_ERR_CAPABILITIES_CHANGED));
    QCOMPARE(QString::fromUtf8(dr_device_get_state_message(m_dev)), message);
    // The handle cannot recover by asking again; further updates are refused without a message.
    QCOMPARE(dr_device_update(m_dev, onDone, nullptr, kind), AUD_ERR_INVALIDSTATE);
}

TZN_TEST_GUILESS_MAIN(TestDrDeviceTables)
#include "tst_dr_device_tables.moc"
