// A routing device's flow lists and flow requests against the simulated ARCP
// device (arcp_py/arcp_device_sim.py with arcp_sim_flows.py, its own codec)
// in a network namespace of the test's own, across a veth pair: flow tables
// read page by page, handles cut by a refill, answers beyond the device's
// limits refused, and flow creation and deletion as the device decodes
// them. Every wait here is bounded.

#include "dr_device.h"
#include "dr_device_channels.h"
#include "dr_device_props.h"
#include "dr_device_flows.h"
#include "dr_devices.h"

#include "dr_sim_rig.h"

#include "test_main.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>


namespace {

// Results of finished requests, in the order their callbacks ran. The callback has no link to the
// test object, so the list is global. A test clears it before it makes a request and then pumps
// until it is no longer empty; a result left over from an earlier request would end that wait at
// once.
QList<aud_error> g_done;
// One entry for each call of the change callback. A single refresh may report its bits over
// several calls, so tests join the entries with OR and look for a bit in the sum, not in one
// particular entry.
QList<uint32_t> g_changes;

void onDone(dr_device *, dr_request_id, aud_error e)
{
    g_done << e;
}

void onChange(dr_device *, uint32_t bits)
{
    g_changes << bits;
}

// The simulated device's address as the rig lays it out; init() opens the device there.
const char *const kFar = CDrSimRig::kFar;

// A transmit flow of two slots to one address; with its extension (name and
// latency) when named. 32 flows without one fit a page of 1400 bytes.
QJsonObject txFlow(int id, int flags = 0, bool named = true)
{
    QJsonObject f{{"id", id},
                  {"flags", flags},
                  {"rate", 48000},
                  {"encoding", 24},
                  {"addresses", QJsonArray{QJsonObject{{"ip", QStringLiteral("239.69.0.%1").arg(id)}, {"port", 5004}}}},
                  {"slots", QJsonArray{1, 2}}};
    // Without "ext" the record is shorter and carries neither name nor latency, which is what lets
    // 32 of them share a page.
    if (named)
        f.insert("ext", QJsonObject{{"name", QStringLiteral("out-%1").arg(id)}, {"latency", 1000000 + id}});
    return f;
}

QString ipText(uint32_t addr)
{
    in_addr a;
    // The address is in network byte order, as inet_addr gives it, so it goes into in_addr
    // unchanged.
    a.s_addr = addr;
    // inet_ntoa writes to a static buffer that its next call overwrites; the QString takes a copy
    // before that can happen.
    return QString::fromLatin1(inet_ntoa(a));
}

// What a receive flow read from the device must give.
struct RxExpect {
    int id;
    QString ip;
    int port;
    int multicast;
    // One inner list per slot, in slot order, with channels numbered from 1. A slot may feed
    // several channels, as {1, 2} does.
    QList<QList<int>> channels;
    // In microseconds, while the simulator's tables hold nanoseconds: 2000000 there is 2000 here.
    uint32_t us;
};

} // namespace

// The rig, with its namespace and simulator, lives for the whole run, while the device object is
// opened and closed around each test function. Tests therefore share the simulator's tables and
// the two global lists, and init() has to bring both back to a known start.
class TestDrDeviceFlows : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the first two slots once for the run, and init() and cleanup() around each
    // test function, with a data-driven function counted once per row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void transmitFlowsReadPageByPage();
    void handleTakenBeforeARefillIsCut();
    void receiveFlowsAddressesAndSlots();
    // Qt Test pairs this with the function of the same name without "_data" and runs that one once
    // for each row made here, so the two names must change together.
    void answersBeyondTheDeviceAreRefused_data();
    void answersBeyondTheDeviceAreRefused();
    void transmitFlowCreatedAndDeleted();
    void receiveFlowCreated();
    void templatesJoinTheReceiveList();
    void configurationChecks();
    void templateSubscriptionsReachTheChannels();
    void templateBeyondTheDeviceIsRefused_data();
    void templateBeyondTheDeviceIsRefused();
    void flowByNameCommittedAsTemplate_data();
    void flowByNameCommittedAsTemplate();
    void editedFlowSendsItsChannels();
    void flowsByNameChecks();
    void subscriptionRecordMustFit_data();
    void subscriptionRecordMustFit();
    void statisticsOfAFlow_data();
    void statisticsOfAFlow();

private:
    // The helpers return bool instead of using QVERIFY themselves: that macro leaves only the
    // function it stands in, by a plain return, so a test would run on after a failed step. The
    // caller wraps each call in QVERIFY.
    bool activate(const QJsonObject &caps);
    bool update(unsigned kind);
    bool commitOneTemplateRequest(dr_rxflow_config *c, QJsonObject *request);

    CDrSimRig m_rig;
    // Belongs to the rig; it is used here between Start() and Stop() and not freed.
    dr_devices *m_set = nullptr;
    // Opened by init() and closed by cleanup(), so it is valid inside a test function alone.
    dr_device *m_dev = nullptr;
};

// Commits a flow configuration that goes out as templates: true when the
// device took it and exactly one template request reached it, which is given.
bool TestDrDeviceFlows::commitOneTemplateRequest(dr_rxflow_config *c, QJsonObject *request)
{
    // The wait below ends as soon as g_done has an entry, so an old result must be gone before the
    // commit.
    g_done.clear();
    if (dr_rxflow_config_commit(c, onDone, nullptr) != AUD_SUCCESS)
        return false;
    // The order of the two conditions matters: g_done[0] is read only once the pump has seen an
    // entry. When the 5 seconds run out, the list is still empty and the index would be out of
    // range.
    if (!m_rig.Pump([] { return !g_done.isEmpty(); }, 5000) || g_done[0] != AUD_SUCCESS)
        return false;
    // Lines() gives what the simulator reported since the last call. Requests from an earlier step
    // of the test would be counted too, so a test that has already queried templates empties the
    // record before it calls this.
    const QList<QJsonObject> requests = m_rig.Lines(QStringLiteral("template_request"));
    if (requests.size() != 1)
        return false;
    *request = requests[0]["template_request"].toObject();
    return true;
}

bool TestDrDeviceFlows::activate(const QJsonObject &caps)
{
    // A copy, as the caller's object is const and the command name has to join the capabilities in
    // the same object.
    QJsonObject c = caps;
    c.insert(QStringLiteral("cmd"), QStringLiteral("caps"));
    // The simulator must hold the new capabilities before the device is asked for them; in the
    // other order the device object would become active with the old limits.
    if (!m_rig.Command(c))
        return false;
    g_done.clear();
    // The null is the place for the request id, which is not needed as no test cancels this
    // request.
    if (dr_device_query_capabilities(m_dev, onDone, nullptr) != AUD_SUCCESS)
        return false;
    // An answer is not enough: the device must also have reached the active state, where the flow
    // calls of the tests are made.
    return m_rig.Pump([] { return !g_done.isEmpty(); }, 3000) && g_done[0] == AUD_SUCCESS &&
           dr_device_get_state(m_dev) == DR_DEVICE_STATE_ACTIVE;
}

// One update of a stale kind, waited for; the device's answers decide the
// result in g_done.
bool TestDrDeviceFlows::update(unsigned kind)
{
    g_done.clear();
    // Starts as null so that a success that hands out no request shows up. There would be no
    // answer to pump for in that case, and the helper fails at once instead of running into the
    // time limit.
    dr_request_id r = nullptr;
    if (dr_device_update(m_dev, onDone, &r, kind) != AUD_SUCCESS || !r)
        return false;
    // True says only that an answer came, even when it carries an error. Tests of refused answers
    // rely on this and check g_done[0] on their own.
    return m_rig.Pump([] { return !g_done.isEmpty(); }, 5000);
}

void TestDrDeviceFlows::initTestCase()
{
    // A skip in initTestCase() makes Qt Test leave out the test functions, so a run without root
    // reports a skip and not a row of failures.
    if (!CNetnsLink::HasPrivileges())
        QSKIP("network namespaces need root");
    // ARCP_DEVICE_SIM is a string literal that the build has to define; it names the simulator
    // script to start.
    QVERIFY2(m_rig.Start(QStringLiteral(ARCP_DEVICE_SIM)), qPrintable(m_rig.ErrorText()));
    m_set = m_rig.Set();
}

void TestDrDeviceFlows::cleanupTestCase()
{
    // The set goes away with the rig, so the pointer is dropped before the rig stops.
    m_set = nullptr;
    QVERIFY(m_rig.Stop());
}

void TestDrDeviceFlows::init()
{
    g_done.clear();
    g_changes.clear();
    CDrSimRig::Log().clear();
    // inet_addr gives network byte order, which the open call takes as it is; the port next to it
    // is an ordinary number in host order.
    const uint32_t addr = inet_addr(kFar);
    const uint16_t port = 4440;
    // The call takes arrays of addresses and ports. The count of 1 makes the two local variables
    // arrays of one entry each.
    QCOMPARE(dr_device_open_addresses_ports(m_set, 1, &addr, &port, &m_dev), AUD_SUCCESS);
    dr_device_set_changed_callback(m_dev, onChange);
    // Tables, limits and other state that an earlier test loaded into the simulator must not reach
    // this one.
    QVERIFY(m_rig.Command({{"cmd", "reset"}}));
    // Called for its effect alone: the result is dropped, and whatever the simulator has reported
    // so far no longer counts in the next Lines() call.
    m_rig.Lines(QStringLiteral("-"));
}

void TestDrDeviceFlows::cleanup()
{
    // Closing comes first, so the count after it also shows that a closed device leaves no request
    // behind in the set.
    dr_device_close(m_dev);
    m_dev = nullptr;
    QCOMPARE(dr_devices_num_active_requests(m_set), 0);
    // Every test gives its handles back: the set's one handle is free again.
    dr_flow_handle *probe = nullptr;
    int flow = 0;
    // The pool only needs some entry to point at, and a local int serves. The acquire works only
    // if the set's handle is free, so a handle leaked by a test fails here, in that test's own
    // cleanup, and not in the next test.
    QCOMPARE(dr_handle_acquire(dr_devices_get_handle_pool(m_set), &flow, DR_HANDLE_TXFLOW, &probe), AUD_SUCCESS);
    QCOMPARE(dr_handle_release(&probe), AUD_SUCCESS);
}

void TestDrDeviceFlows::transmitFlowsReadPageByPage()
{
    QJsonArray flows;
    // Ids 1 to 32 go without an extension and fill the first page exactly; 33 to 40 have one. Flow
    // 40 alone has flag bit 0 set, so it is the one flow that must read as not unicast.
    for (int id = 1; id <= 40; id++)
        flows << txFlow(id, id == 40 ? 1 : 0, id > 32);
    QVERIFY(m_rig.Command({{"cmd", "txflows"}, {"flows", flows}}));
    // The limit of 64 flows leaves room for id 40. An id above the device's limit would put the
    // device in the error state instead of filling the list.
    QVERIFY(activate({{"tx_channels", 8}, {"max_tx_flows", 64}}));
    // Drops the traffic of the activation, so that the queries counted below are those of the
    // update.
    m_rig.Lines(QStringLiteral("-"));
    g_changes.clear();

    QVERIFY2(update(DR_DEVICE_KIND_TXFLOWS), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    // 32 flows, "more follows", then the rest from id 33.
    QList<int> asked;
    // Each record holds the first id that the query asked for, so the list shows where every page
    // began.
    for (const QJsonObject &o : m_rig.Lines(QStringLiteral("flow_query")))
        asked << o.value("flow_query").toInt();
    QCOMPARE(asked, (QList<int>{1, 33}));
    QCOMPARE(int(dr_device_count_txflows(m_dev)), 40);
    QVERIFY(!dr_device_is_stale(m_dev, DR_DEVICE_KIND_TXFLOWS));
    // Joined over all callback calls: the list change and the stale change may come separately.
    uint32_t seen = 0;
    for (uint32_t bits : g_changes)
        seen |= bits;
    QVERIFY(seen & DR_DEVICE_CHANGE_TXFLOWS);
    QVERIFY(seen & DR_DEVICE_CHANGE_STALE);

    // The last flow, from the second page, walked through the one handle.
    dr_flow_handle *h = nullptr;
    // Positions count from 0, so 39 is the fortieth flow, the one with id 40.
    QCOMPARE(dr_device_txflow_at(m_dev, 39, &h), AUD_SUCCESS);
    uint16_t id = 0, n = 0, slot = 0;
    QCOMPARE(dr_flow_get_id(h, &id), AUD_SUCCESS);
    QCOMPARE(int(id), 40);
    // Neither of the two valid answers, so the comparison below fails if the getter returns
    // success without writing.
    int unicast = -1;
    QCOMPARE(dr_flow_is_unicast(h, &unicast), AUD_SUCCESS);
    QCOMPARE(unicast, 0);
    QCOMPARE(dr_flow_num_addresses(h, &n), AUD_SUCCESS);
    QCOMPARE(int(n), 1);
    uint32_t addr = 0, us = 0, rate = 0;
    uint16_t port = 0, encoding = 0;
    QCOMPARE(dr_flow_get_address(h, 0, &addr, &port), AUD_SUCCESS);
    QCOMPARE(ipText(addr), QStringLiteral("239.69.0.40"));
    QCOMPARE(int(port), 5004);
    // The flow has one address, so index 1 is the first one out of range.
    QCOMPARE(dr_flow_get_address(h, 1, &addr, &port), AUD_ERR_INVALIDPARAMETER);
    // Slots count from 0 and channels from 1: slot 1 of {1, 2} holds channel 2.
    QCOMPARE(dr_txflow_get_slot_channel(h, 1, &slot), AUD_SUCCESS);
    QCOMPARE(int(slot), 2);
    QCOMPARE(dr_flow_get_latency_us(h, &us), AUD_SUCCESS);
    // The device sent 1000040 ns, and the part below a microsecond is cut off.
    QCOMPARE(us, 1000u);
    QCOMPARE(dr_flow_get_format(h, &rate, &encoding), AUD_SUCCESS);
    QCOMPARE(rate, 48000u);
    QCOMPARE(int(encoding), 24);
    const char *name = nullptr;
    QCOMPARE(dr_flow_get_name(h, &name), AUD_SUCCESS);
    QCOMPARE(QString::fromUtf8(name), QStringLiteral("out-40"));
    // The one handle is held: another flow waits until it is given back.
    dr_flow_handle *other = nullptr;
    // Both sides are turned into int because QCOMPARE needs one type on both, and the DGCP codes
    // do not share the type of the call's result.
    QCOMPARE(int(dr_device_txflow_at(m_dev, 0, &other)), int(DGCP_ERR_NO_MORE_HANDLES));
    QCOMPARE(dr_flow_release(&h), AUD_SUCCESS);
    QVERIFY(!h);
    // Works now only because the release above gave the handle back; it also cleared h, so the old
    // variable cannot be used by mistake.
    QCOMPARE(dr_device_txflow_by_id(m_dev, 7, &other), AUD_SUCCESS);
    QCOMPARE(dr_flow_is_unicast(other, &unicast), AUD_SUCCESS);
    QCOMPARE(unicast, 1);
    // A transmit handle answers no receive getter.
    uint16_t options = 0;
    QCOMPARE(int(dr_rxflow_get_options(other, &options)), int(DGCP_ERR_INVALID_HANDLE));
    QCOMPARE(dr_flow_release(&other), AUD_SUCCESS);
    // The two lookups fail in different ways: an id that is not in the list is "not found", while
    // a position past its end is an invalid parameter.
    QCOMPARE(int(dr_device_txflow_by_id(m_dev, 41, &other)), int(AUD_ERR_NOTFOUND));
    QCOMPARE(int(dr_device_txflow_at(m_dev, 40, &other)), int(AUD_ERR_INVALIDPARAMETER));
}

void TestDrDeviceFlows::handleTakenBeforeARefillIsCut()
{
    QVERIFY(m_rig.Command({{"cmd", "txflows"}, {"flows", QJsonArray{txFlow(1), txFlow(2)}}}));
    QVERIFY(activate({{"tx_channels", 8}}));
    QVERIFY(update(DR_DEVICE_KIND_TXFLOWS));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    dr_flow_handle *h = nullptr;
    // Held on purpose across the refill below.
    QCOMPARE(dr_device_txflow_at(m_dev, 0, &h), AUD_SUCCESS);
    uint16_t id = 0;
    QCOMPARE(dr_flow_get_id(h, &id), AUD_SUCCESS);
    QCOMPARE(int(id), 1);

    // The device now has flow 2 only: after the refill the old entry
    // would name flow 2, so the held handle must not read it.
    QVERIFY(m_rig.Command({{"cmd", "txflows"}, {"flows", QJsonArray{txFlow(2)}}}));
    // An update fetches only kinds that are stale, and the first update left this list fresh.
    // Without the mark the new table would not be read.
    dr_device_mark_stale(m_dev, DR_DEVICE_KIND_TXFLOWS);
    QVERIFY(update(DR_DEVICE_KIND_TXFLOWS));
    QCOMPARE(int(dr_device_count_txflows(m_dev)), 1);
    uint16_t n = 0;
    uint32_t us = 0;
    int unicast = 0;
    // Several getters are tried, since each has to make the check by itself; one that missed it
    // would return data of flow 2 under a handle taken for flow 1.
    QCOMPARE(int(dr_flow_get_id(h, &id)), int(DGCP_ERR_INVALID_HANDLE));
    QCOMPARE(int(dr_flow_num_addresses(h, &n)), int(DGCP_ERR_INVALID_HANDLE));
    QCOMPARE(int(dr_flow_is_unicast(h, &unicast)), int(DGCP_ERR_INVALID_HANDLE));
    QCOMPARE(int(dr_flow_get_latency_us(h, &us)), int(DGCP_ERR_INVALID_HANDLE));
    // Cut, but held until given back; then the pool serves the new list.
    dr_flow_handle *fresh = nullptr;
    QCOMPARE(int(dr_device_txflow_at(m_dev, 0, &fresh)), int(DGCP_ERR_NO_MORE_HANDLES));
    QCOMPARE(dr_flow_release(&h), AUD_SUCCESS);
    QCOMPARE(dr_device_txflow_at(m_dev, 0, &fresh), AUD_SUCCESS);
    QCOMPARE(dr_flow_get_id(fresh, &id), AUD_SUCCESS);
    QCOMPARE(int(id), 2);
    QCOMPARE(dr_flow_release(&fresh), AUD_SUCCESS);
    // The release before cleared the variable, so this one is given a null handle and refuses it.
    QCOMPARE(int(dr_flow_release(&fresh)), int(AUD_ERR_INVALIDPARAMETER));
}

void TestDrDeviceFlows::receiveFlowsAddressesAndSlots()
{
    // 32 receive channels: a slot bitmap is two 16-bit words, and channel
    // 17 lies in the second word.
    const QJsonArray flows{
        QJsonObject{{"id", 1},
                    {"words", 2},
                    {"rate", 48000},
                    {"encoding", 24},
                    {"addresses", QJsonArray{QJsonObject{{"ip", "239.1.2.3"}, {"port", 5004}}}},
                    {"slots", QJsonArray{QJsonArray{17}, QJsonArray{1, 2}}},
                    {"ext", QJsonObject{{"latency", 2000000}, {"mask", 1}}}},
        // A multicast address outside 239.255: still multicast.
        QJsonObject{{"id", 2},
                    {"words", 2},
                    {"addresses", QJsonArray{QJsonObject{{"ip", "224.0.1.129"}, {"port", 319}}}},
                    {"slots", QJsonArray{QJsonArray{3}}},
                    {"ext", QJsonObject{{"latency", 1000000}}}},
        QJsonObject{{"id", 5},
                    {"flags", 1},
                    {"words", 2},
                    {"addresses", QJsonArray{QJsonObject{{"ip", "10.233.6.1"}, {"port", 14336}}}},
                    {"slots", QJsonArray{QJsonArray{32}}},
                    {"ext", QJsonObject{{"latency", 5000000}, {"mask", 1}}}},
    };
    // The ids are 1, 2 and 5, so from the third flow on position and id differ, and the loop below
    // reads by position while it compares ids.
    QVERIFY(m_rig.Command({{"cmd", "rxflows"}, {"flows", flows}}));
    QVERIFY(activate({{"rx_channels", 32}}));
    // The activation reports changes of its own; the check below is about those of the flow
    // update.
    g_changes.clear();
    QVERIFY2(update(DR_DEVICE_KIND_RXFLOWS), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    QCOMPARE(int(dr_device_count_rxflows(m_dev)), 3);
    uint32_t seen = 0;
    for (uint32_t bits : g_changes)
        seen |= bits;
    QVERIFY(seen & DR_DEVICE_CHANGE_RXFLOWS);

    // In table order. Channel 32 of the last flow is the top bit of the second word, the far end
    // of what two words can hold.
    const QList<RxExpect> expect{{1, "239.1.2.3", 5004, 1, {{17}, {1, 2}}, 2000},
                               {2, "224.0.1.129", 319, 1, {{3}}, 1000},
                               {5, "10.233.6.1", 14336, 0, {{32}}, 5000}};
    for (int i = 0; i < expect.size(); i++) {
        const RxExpect &x = expect[i];
        dr_flow_handle *h = nullptr;
        QCOMPARE(dr_device_rxflow_at(m_dev, unsigned(i), &h), AUD_SUCCESS);
        uint16_t id = 0, n = 0, slotCount = 0;
        QCOMPARE(dr_flow_get_id(h, &id), AUD_SUCCESS);
        QCOMPARE(int(id), x.id);
        QCOMPARE(dr_flow_num_addresses(h, &n), AUD_SUCCESS);
        QCOMPARE(int(n), 1);
        uint32_t addr = 0, us = 0;
        uint16_t port = 0;
        QCOMPARE(dr_flow_get_address(h, 0, &addr, &port), AUD_SUCCESS);
        QCOMPARE(ipText(addr), x.ip);
        QCOMPARE(int(port), x.port);
        int multicast = -1;
        QCOMPARE(dr_rxflow_is_multicast(h, &multicast), AUD_SUCCESS);
        QCOMPARE(multicast, x.multicast);
        QCOMPARE(dr_flow_get_latency_us(h, &us), AUD_SUCCESS);
        QCOMPARE(us, x.us);
        QCOMPARE(dr_flow_num_slots(h, &slotCount), AUD_SUCCESS);
        QCOMPARE(int(slotCount), x.channels.size());
        // A slot is read in two steps, first how many channels it feeds and then each by position.
        // For slot 1 of flow 1 the count is 2 and the channels are 1 and 2, in rising order.
        for (int s = 0; s < x.channels.size(); s++) {
            QList<int> chans;
            uint16_t count = 0;
            QCOMPARE(dr_rxflow_get_slot_channel_count(h, unsigned(s), &count), AUD_SUCCESS);
            for (unsigned k = 0; k < count; k++) {
                uint16_t c = 0;
                QCOMPARE(dr_rxflow_get_slot_channel(h, unsigned(s), k, &c), AUD_SUCCESS);
                chans << c;
            }
            QCOMPARE(chans, x.channels[s]);
        }
        // A receive handle answers no transmit getter.
        int unicast = 0;
        QCOMPARE(int(dr_flow_is_unicast(h, &unicast)), int(DGCP_ERR_INVALID_HANDLE));
        // Needed in every round: transmit and receive flows draw on the same single handle, so the
        // next rxflow_at would fail while this one is held.
        QCOMPARE(dr_rxflow_release(&h), AUD_SUCCESS);
    }
    // The channel a flow feeds finds the flow and its latency.
    dr_rxchannel ch17 = {};
    // The lookup goes by the channel's id, so a zeroed record with nothing but the id filled in is
    // enough.
    ch17.id = 17;
    dr_rxchannel ch9 = {};
    ch9.id = 9;
    // Channel 17 sits in slot 0 of flow 1, which has 2000 us. No flow feeds channel 9, and that is
    // told by a latency of 0 and not by an error.
    QCOMPARE(dr_device_rxflow_latency_for_rxchannel(m_dev, &ch17), 2000u);
    QCOMPARE(dr_device_rxflow_latency_for_rxchannel(m_dev, &ch9), 0u);
    dr_flow_handle *h = nullptr;
    QCOMPARE(int(dr_device_rxflow_for_rxchannel(m_dev, &ch9, &h)), int(AUD_ERR_NOTFOUND));
}

void TestDrDeviceFlows::answersBeyondTheDeviceAreRefused_data()
{
    QTest::addColumn<unsigned>("kind");
    QTest::addColumn<QJsonObject>("flow");
    QTest::addColumn<QString>("message");
    // The device's flows take 4 slots and it has one interface.
    QJsonObject tx = txFlow(3);
    // Replaces the two slots from txFlow with five, one more than the limit the test sets.
    tx.insert("slots", QJsonArray{1, 2, 3, 4, 5});
    QTest::newRow("transmit slots > max") << unsigned(DR_DEVICE_KIND_TXFLOWS) << tx << "AddTxFlow: NumSlots > MaxSlots";
    // The flow is well formed; its id alone is one above the limit of 32.
    QTest::newRow("transmit id > max") << unsigned(DR_DEVICE_KIND_TXFLOWS) << txFlow(33) << "TxFlowQuery: Invalid ID";
    // Five slots of which three feed no channel: empty slots count against the limit just like
    // used ones.
    const QJsonObject rx{{"id", 1}, {"words", 1}, {"slots", QJsonArray{QJsonArray{1}, QJsonArray{}, QJsonArray{}, QJsonArray{}, QJsonArray{2}}},
                         {"ext", QJsonObject{{"latency", 1}}}};
    QTest::newRow("receive slots > max") << unsigned(DR_DEVICE_KIND_RXFLOWS) << rx << "AddRxFlow: NumSlots > MaxSlots";
    // Two addresses need two interfaces, and the device is told it has one.
    const QJsonObject rx2{{"id", 1},
                          {"words", 1},
                          {"addresses", QJsonArray{QJsonObject{{"ip", "239.1.1.1"}}, QJsonObject{{"ip", "239.1.1.2"}}}},
                          {"slots", QJsonArray{QJsonArray{1}}},
                          {"ext", QJsonObject{{"latency", 1}}}};
    QTest::newRow("receive interfaces > max") << unsigned(DR_DEVICE_KIND_RXFLOWS) << rx2
                                              << "AddRxFlow: NumInterfaces > MaxInterfaces";
}

void TestDrDeviceFlows::answersBeyondTheDeviceAreRefused()
{
    QFETCH(unsigned, kind);
    QFETCH(QJsonObject, flow);
    QFETCH(QString, message);
    const bool tx = kind == DR_DEVICE_KIND_TXFLOWS;
    QVERIFY(m_rig.Command({{"cmd", tx ? "txflows" : "rxflows"}, {"flows", QJsonArray{flow}}}));
    // The one set of limits serves all rows, and each row breaks exactly one of them, which the
    // expected message then names.
    QVERIFY(activate({{"tx_channels", 8}, {"rx_channels", 8}, {"tx_flow_slots", 4}, {"rx_flow_slots", 4},
                      {"max_tx_flows", 32}, {"max_interfaces", 1}}));
    // True here means that the update was answered; the refusal itself is in g_done.
    QVERIFY(update(kind));
    QCOMPARE(int(g_done[0]), int(DGCP_ERR_CAPABILITIES_CHANGED));
    // One flow beyond the limits puts the whole device in the error state, with the reason kept as
    // its message, because the answer does not agree with the capabilities the device gave.
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ERROR);
    QCOMPARE(QString::fromUtf8(dr_device_get_state_message(m_dev)), message);
    // Nothing of a refused answer stays in the list.
    QCOMPARE(int(tx ? dr_device_count_txflows(m_dev) : dr_device_count_rxflows(m_dev)), 0);
}

void TestDrDeviceFlows::transmitFlowCreatedAndDeleted()
{
    QVERIFY(m_rig.Command({{"cmd", "txflows"}, {"flows", QJsonArray{txFlow(1)}}}));
    QVERIFY(activate({{"tx_channels", 8}, {"max_interfaces", 1}}));
    // Reads the list with flow 1 first, so that the counts of 2 and later 1 show the refresh done
    // by the create and the delete.
    QVERIFY(update(DR_DEVICE_KIND_TXFLOWS));
    m_rig.Lines(QStringLiteral("-"));

    dr_txflow_config *c = nullptr;
    QCOMPARE(dr_txflow_config_new(m_dev, 3, 2, &c), AUD_SUCCESS);
    QCOMPARE(dr_txflow_config_set_slot_channel(c, 0, 5), AUD_SUCCESS);
    QCOMPARE(dr_txflow_config_set_slot_channel(c, 1, 6), AUD_SUCCESS);
    // Moving channel 5 to slot 1 empties slot 0.
    QCOMPARE(dr_txflow_config_set_slot_channel(c, 1, 5), AUD_SUCCESS);
    // The slots went from {5, 6} to {empty, 5} and now become {6, 5}. Channel 6 can be placed
    // again because channel 5 pushed it out of slot 1.
    QCOMPARE(dr_txflow_config_set_slot(c, 0, 6), AUD_SUCCESS);
    QCOMPARE(dr_txflow_config_set_name(c, "stage-left"), AUD_SUCCESS);
    QCOMPARE(dr_txflow_config_set_rate(c, 48000), AUD_SUCCESS);
    QCOMPARE(dr_txflow_config_set_encoding(c, 24), AUD_SUCCESS);
    QCOMPARE(dr_txflow_config_set_latency_us(c, 2000), AUD_SUCCESS);
    // Port 0 leaves the choice to the library; the request below shows what it fills in.
    QCOMPARE(dr_txflow_config_set_address(c, 0, inet_addr("239.10.0.3"), 0), AUD_SUCCESS);
    g_done.clear();
    // A commit that succeeds takes the configuration over, so it is not deleted here.
    QCOMPARE(dr_txflow_config_commit(c, onDone, nullptr), AUD_SUCCESS);
    QVERIFY2(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0], AUD_SUCCESS);

    // What went out, as the device decodes it.
    QList<QJsonObject> requests = m_rig.Lines(QStringLiteral("flow_request"));
    QCOMPARE(requests.size(), 1);
    // One request may carry several flow records; the flow made here is its first.
    const QJsonObject rec = requests[0]["flow_request"].toObject()["flows"].toArray()[0].toObject();
    QCOMPARE(rec["id"].toInt(), 3);
    QCOMPARE(rec["slots"].toArray(), (QJsonArray{6, 5}));
    QCOMPARE(rec["flags"].toInt(), 0x4);
    QCOMPARE(rec["rate"].toInt(), 48000);
    QCOMPARE(rec["encoding"].toInt(), 24);
    const QJsonObject a = rec["addresses"].toArray()[0].toObject();
    QCOMPARE(a["ip"].toString(), QStringLiteral("239.10.0.3"));
    QCOMPARE(a["port"].toInt(), 4321); // a multicast address without a port
    QCOMPARE(rec["ext"].toObject()["name"].toString(), QStringLiteral("stage-left"));
    // Set as 2000 us and sent in nanoseconds.
    QCOMPARE(rec["ext"].toObject()["latency"].toInt(), 2000000);
    // The request completed with the refreshed list in.
    QCOMPARE(int(dr_device_count_txflows(m_dev)), 2);
    dr_flow_handle *h = nullptr;
    QCOMPARE(dr_device_txflow_by_id(m_dev, 3, &h), AUD_SUCCESS);

    g_done.clear();
    // Takes the handle over and clears h, so there is nothing left to release.
    QCOMPARE(dr_txflow_delete(&h, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(!h);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    requests = m_rig.Lines(QStringLiteral("flow_request"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject del = requests[0]["flow_request"].toObject()["flows"].toArray()[0].toObject();
    // A deletion is a flow record that has the id but no slots and no extension.
    QCOMPARE(del["id"].toInt(), 3);
    QVERIFY(del["slots"].toArray().isEmpty());
    QVERIFY(!del.contains("ext"));
    QCOMPARE(int(dr_device_count_txflows(m_dev)), 1);
    QCOMPARE(int(dr_device_txflow_by_id(m_dev, 3, &h)), int(AUD_ERR_NOTFOUND));
}

void TestDrDeviceFlows::receiveFlowCreated()
{
    // With 32 receive channels the slot bitmaps must go out as two words, which the words check
    // below confirms.
    QVERIFY(activate({{"rx_channels", 32}, {"max_interfaces", 1}}));
    dr_rxflow_config *c = nullptr;
    QCOMPARE(dr_rxflow_config_new(m_dev, 4, 2, &c), AUD_SUCCESS);
    // Channel 17 is the first one in the second word: (17 - 1) / 16 = 1, bit 0. A bitmap of one
    // word could not carry it.
    QCOMPARE(dr_rxflow_config_set_slot_channel(c, 0, 17), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_slot_channel(c, 1, 2), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_address(c, 0, inet_addr("239.1.2.3"), 0), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_latency_us(c, 3000), AUD_SUCCESS);
    g_done.clear();
    QCOMPARE(dr_rxflow_config_commit(c, onDone, nullptr), AUD_SUCCESS);
    QVERIFY2(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    const QList<QJsonObject> requests = m_rig.Lines(QStringLiteral("flow_request"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject rec = requests[0]["flow_request"].toObject()["flows"].toArray()[0].toObject();
    QCOMPARE(rec["id"].toInt(), 4);
    QCOMPARE(rec["flags"].toInt(), 1);
    QCOMPARE(rec["words"].toInt(), 2);
    QCOMPARE(rec["slots"].toArray(), (QJsonArray{QJsonArray{17}, QJsonArray{2}}));
    // A multicast address given with port 0 gets the same default port as on the transmit side.
    QCOMPARE(rec["addresses"].toArray()[0].toObject()["port"].toInt(), 4321);
    QCOMPARE(rec["ext"].toObject()["latency"].toInt(), 3000000);
    // The refreshed receive list holds the new flow.
    QCOMPARE(int(dr_device_count_rxflows(m_dev)), 1);
    dr_flow_handle *h = nullptr;
    QCOMPARE(dr_device_rxflow_by_id(m_dev, 4, &h), AUD_SUCCESS);
    uint16_t c0 = 0;
    QCOMPARE(dr_rxflow_get_slot_channel(h, 0, 0, &c0), AUD_SUCCESS);
    QCOMPARE(int(c0), 17);
    g_done.clear();
    // The delete also gives the handle back; cleanup() would find the pool empty otherwise.
    QCOMPARE(dr_rxflow_delete(&h, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
    QCOMPARE(int(dr_device_count_rxflows(m_dev)), 0);
}

void TestDrDeviceFlows::templatesJoinTheReceiveList()
{
    // The first template has a name, a device, a latency and an address. The second has almost
    // nothing, to show what the getters do with fields a template leaves out.
    const QJsonArray templates{
        QJsonObject{{"id", 2}, {"name", "from-stage"}, {"text2", "stage-box"}, {"slots", 2}, {"rate", 48000},
                    {"latency", 4000000},
                    {"addresses", QJsonArray{QJsonArray{1, QJsonObject{{"ip", "239.2.2.2"}, {"port", 5004}}}}}},
        QJsonObject{{"id", 9}, {"text2", "desk"}, {"slots", 1}}};
    QVERIFY(m_rig.Command({{"cmd", "templates"}, {"templates", templates}}));
    QVERIFY(activate({{"rx_channels", 8}, {"max_interfaces", 1}}));
    g_done.clear();
    dr_request_id r = nullptr;
    QCOMPARE(dr_device_query_rxflow_templates(m_dev, onDone, &r), AUD_SUCCESS);
    QVERIFY2(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    // Templates are counted, looked up and read like ordinary receive flows, through the same
    // handle type.
    QCOMPARE(int(dr_device_count_rxflows(m_dev)), 2);
    dr_flow_handle *h = nullptr;
    QCOMPARE(dr_device_rxflow_by_id(m_dev, 2, &h), AUD_SUCCESS);
    const char *name = nullptr, *device = nullptr;
    QCOMPARE(dr_flow_get_name(h, &name), AUD_SUCCESS);
    QCOMPARE(QString::fromUtf8(name), QStringLiteral("from-stage"));
    // Text 1 is what the template record carries as "text2", here the name of the sending device.
    QCOMPARE(dr_flow_get_text(h, 1, &device), AUD_SUCCESS);
    QCOMPARE(QString::fromUtf8(device), QStringLiteral("stage-box"));
    uint32_t us = 0, addr = 0;
    uint16_t port = 0;
    QCOMPARE(dr_flow_get_latency_us(h, &us), AUD_SUCCESS);
    QCOMPARE(us, 4000u);
    QCOMPARE(dr_flow_get_address(h, 0, &addr, &port), AUD_SUCCESS);
    QCOMPARE(ipText(addr), QStringLiteral("239.2.2.2"));
    int multicast = 0;
    QCOMPARE(dr_rxflow_is_multicast(h, &multicast), AUD_SUCCESS);
    QCOMPARE(multicast, 1);
    QCOMPARE(dr_flow_release(&h), AUD_SUCCESS);
    // A template without an address: no first address to judge.
    QCOMPARE(dr_device_rxflow_by_id(m_dev, 9, &h), AUD_SUCCESS);
    QCOMPARE(int(dr_rxflow_is_multicast(h, &multicast)), int(AUD_ERR_NODATA));
    QCOMPARE(dr_flow_get_name(h, &name), AUD_SUCCESS);
    // A missing name is a success with a null pointer, so callers must check the pointer before
    // they use it.
    QVERIFY(!name);
    QCOMPARE(dr_flow_release(&h), AUD_SUCCESS);
}

void TestDrDeviceFlows::configurationChecks()
{
    // Receive latency between 1 and 5 ms; unicast ports 14336-14600.
    QVERIFY(m_rig.Command({{"cmd", "tables"},
                     {"props", QJsonObject{{QString::number(0x8306), 1000000}, {QString::number(0x8302), 5000000}}},
                     {"port_range", QJsonArray{14336, 14600}}}));
    QVERIFY(activate({{"tx_channels", 8}, {"rx_channels", 8}, {"max_interfaces", 1}}));
    // The latency limits and the port range are properties of the device. They must have been read
    // before the setters below can check against them.
    QVERIFY(update(DR_DEVICE_KIND_PROPERTIES));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    dr_txflow_config *t = nullptr;
    // The slot count must lie between 1 and the device's maximum: 0 and 5 are refused, 4 is taken.
    QCOMPARE(dr_txflow_config_new(m_dev, 1, 0, &t), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_txflow_config_new(m_dev, 1, 5, &t), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_txflow_config_new(m_dev, 1, 4, &t), AUD_SUCCESS);
    // The text is 32 characters long and the next one 31, so 31 is the longest name accepted.
    QCOMPARE(dr_txflow_config_set_name(t, "a-name-of-thirty-two-characters!"), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_txflow_config_set_name(t, "thirty-one-characters-is-enough"), AUD_SUCCESS);
    QCOMPARE(dr_txflow_config_set_slot(t, 4, 1), AUD_ERR_INVALIDPARAMETER);
    // This configuration was not committed, so it still belongs to the test.
    dr_txflow_config_delete(t);

    dr_rxflow_config *r = nullptr;
    QCOMPARE(dr_rxflow_config_new(m_dev, 1, 2, &r), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_address(r, 0, inet_addr("239.1.2.3"), 7777), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_address(r, 0, inet_addr("10.0.0.1"), 7777), AUD_ERR_INVALIDPARAMETER);
    // Address 0 is allowed as long as the port is in the unicast range; 14400 is and 7777 is not.
    QCOMPARE(dr_rxflow_config_set_address(r, 0, 0, 14400), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_address(r, 0, 0, 7777), AUD_ERR_INVALIDPARAMETER);
    // 500 us is below the limit of 1000 and 6000 above that of 5000. The lower limit itself is
    // accepted two lines down.
    QCOMPARE(dr_rxflow_config_set_latency_us(r, 500), AUD_ERR_RANGE);
    QCOMPARE(dr_rxflow_config_set_latency_us(r, 6000), AUD_ERR_RANGE);
    QCOMPARE(dr_rxflow_config_set_latency_us(r, 1000), AUD_SUCCESS);
    // Setting a multicast address asks for a real one, so address 0 is refused here.
    QCOMPARE(dr_rxflow_config_set_multicast_address(r, 0, 0, 7777), AUD_ERR_INVALIDPARAMETER);
    // The index picks the interface, and the device has just one, at index 0.
    QCOMPARE(dr_rxflow_config_set_address(r, 1, inet_addr("239.1.2.3"), 0), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_rxflow_config_set_slot_channel(r, 2, 1), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_rxflow_config_set_slot_channel(r, 0, 9), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_rxflow_config_set_option(r, 3, 1), AUD_ERR_INVALIDPARAMETER);
    dr_rxflow_config_delete(r);
    // A parameter flow without its values is not sent.
    QCOMPARE(dr_rxflow_config_new_with_params(m_dev, 1, 1, &r), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_commit(r, onDone, nullptr), AUD_ERR_INVALIDPARAMETER);
    // The refused commit must not have left a request in the set.
    QCOMPARE(dr_devices_num_active_requests(m_set), 0);
}

namespace {

// Receive channel id's subscription as "channel@device" and the template
// that carries it.
QString subscriptionOf(dr_device *dev, uint16_t id, uint16_t *flow = nullptr)
{
    const dr_rxchannel *c = dr_device_rxchannel_by_id(dev, id);
    // A text that no subscription gives, so that a channel the device lacks is not taken for one
    // without a subscription, which reads as empty.
    if (!c)
        return QStringLiteral("<none>");
    // Written only for a channel that exists; in the other case the caller's variable keeps its
    // old value.
    if (flow)
        *flow = c->sub_flow;
    // A null subscription becomes an empty QString, which the tests compare with QString().
    return QString::fromUtf8(c->subscription);
}

QJsonArray sub(int rx, const char *name)
{
    // The channel comes first and the name last. Without a name the last element is a JSON null,
    // the form in which a channel taken out of a flow is sent.
    return QJsonArray{rx, 0, 0, name ? QJsonValue(QString::fromLatin1(name)) : QJsonValue()};
}

// Template 2 takes "main-out" of "stage-box" (by name) into channels 1 and 2.
QJsonObject stageTemplate()
{
    return QJsonObject{{"id", 2},          {"mode", 0x60},    {"text2", "stage-box"}, {"text3", "main-out"},
                       {"rate", 48000},    {"encoding", 24},  {"latency", 2000000},
                       {"subs", QJsonArray{sub(1, "left"), sub(2, "right")}}};
}

uint32_t changesSeen()
{
    uint32_t seen = 0;
    for (uint32_t bits : g_changes)
        seen |= bits;
    return seen;
}

} // namespace

void TestDrDeviceFlows::templateSubscriptionsReachTheChannels()
{
    // A loose record for template 2 adds channel 5; one for an unknown
    // template and one naming a channel the device lacks change nothing.
    QVERIFY(m_rig.Command({{"cmd", "templates"},
                     {"templates", QJsonArray{stageTemplate()}},
                     {"loose", QJsonArray{QJsonObject{{"id", 2}, {"subs", QJsonArray{sub(5, "centre")}}},
                                          QJsonObject{{"id", 7}, {"subs", QJsonArray{sub(6, "lost")}}},
                                          QJsonObject{{"id", 2}, {"subs", QJsonArray{sub(99, "none")}}}}}}));
    QVERIFY(activate({{"rx_channels", 8}, {"max_interfaces", 1}}));
    g_done.clear();
    g_changes.clear();
    QCOMPARE(dr_device_query_rxflow_templates(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY2(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000), qPrintable(CDrSimRig::Log().join('\n')));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    // One query changes two things: the templates join the flow list, and their subscriptions are
    // written into the channels.
    QVERIFY(changesSeen() & DR_DEVICE_CHANGE_RXCHANNELS);
    QVERIFY(changesSeen() & DR_DEVICE_CHANGE_RXFLOWS);
    uint16_t flow = 0;
    // The name is put together from two records: "left" comes from the subscription and
    // "stage-box" from the template it belongs to.
    QCOMPARE(subscriptionOf(m_dev, 1, &flow), QStringLiteral("left@stage-box"));
    QCOMPARE(int(flow), 2);
    QCOMPARE(subscriptionOf(m_dev, 2), QStringLiteral("right@stage-box"));
    // A loose record belongs to no flow but takes its template's device.
    QCOMPARE(subscriptionOf(m_dev, 5, &flow), QStringLiteral("centre@stage-box"));
    QCOMPARE(int(flow), 0);
    // The record for channel 6 names template 7, which does not exist, so there is no device to
    // complete the name with.
    QCOMPARE(subscriptionOf(m_dev, 6), QString());
    dr_flow_handle *h = nullptr;
    QCOMPARE(dr_device_rxflow_by_id(m_dev, 2, &h), AUD_SUCCESS);
    int yes = -1;
    // Type 2 is a flow taken by flow name. Type 1 is a valid question with the answer no, while 4
    // is outside the range of types and an error.
    QCOMPARE(dr_rxflow_is_type(h, 2, &yes), AUD_SUCCESS);
    QCOMPARE(yes, 1);
    QCOMPARE(dr_rxflow_is_type(h, 1, &yes), AUD_SUCCESS);
    QCOMPARE(yes, 0);
    QCOMPARE(dr_rxflow_is_type(h, 4, &yes), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_rxflow_release(&h), AUD_SUCCESS);

    // The same answer again changes no channel; one where the template
    // no longer lists channel 2 takes it out.
    g_done.clear();
    g_changes.clear();
    QCOMPARE(dr_device_query_rxflow_templates(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
    // Applying the answer compares it with what the channels already hold; a report here would
    // have listeners redraw for nothing.
    QVERIFY(!(changesSeen() & DR_DEVICE_CHANGE_RXCHANNELS));
    QJsonObject fewer = stageTemplate();
    // Replaces the whole list, so channel 2 is missing from the template without being named as
    // removed.
    fewer.insert("subs", QJsonArray{sub(1, "left")});
    QVERIFY(m_rig.Command({{"cmd", "templates"}, {"templates", QJsonArray{fewer}}}));
    g_done.clear();
    g_changes.clear();
    QCOMPARE(dr_device_query_rxflow_templates(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
    QVERIFY(changesSeen() & DR_DEVICE_CHANGE_RXCHANNELS);
    QCOMPARE(subscriptionOf(m_dev, 1), QStringLiteral("left@stage-box"));
    // A channel that its template no longer lists loses both the subscription and the link to the
    // flow.
    QCOMPARE(subscriptionOf(m_dev, 2, &flow), QString());
    QCOMPARE(int(flow), 0);
}

void TestDrDeviceFlows::templateBeyondTheDeviceIsRefused_data()
{
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<QString>("message");
    // The device's flows take 4 slots and it has one interface.
    QTest::newRow("slots > max") << QJsonObject{{"slots", 5}} << "AddRxTemplate: NumSlots > MaxSlots";
    const QJsonObject a{{"ip", "239.2.2.2"}, {"port", 5004}};
    QTest::newRow("interfaces > max") << QJsonObject{{"addresses", QJsonArray{QJsonArray{1, a}, QJsonArray{0, a}}}}
                                      << "AddRxTemplate: NumInterfaces > MaxInterfaces";
}

void TestDrDeviceFlows::templateBeyondTheDeviceIsRefused()
{
    QFETCH(QJsonObject, change);
    QFETCH(QString, message);
    QJsonObject t = stageTemplate();
    // insert() replaces a field that is there and adds one that is not, so each row breaks one
    // limit of an otherwise good template.
    for (auto it = change.begin(); it != change.end(); ++it)
        t.insert(it.key(), it.value());
    QVERIFY(m_rig.Command({{"cmd", "templates"}, {"templates", QJsonArray{t}}}));
    QVERIFY(activate({{"rx_channels", 8}, {"rx_flow_slots", 4}, {"max_interfaces", 1}}));
    g_done.clear();
    QCOMPARE(dr_device_query_rxflow_templates(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
    QCOMPARE(int(g_done[0]), int(DGCP_ERR_CAPABILITIES_CHANGED));
    QCOMPARE(dr_device_get_state(m_dev), DR_DEVICE_STATE_ERROR);
    QCOMPARE(QString::fromUtf8(dr_device_get_state_message(m_dev)), message);
    // The refused template's subscriptions are not taken either.
    QCOMPARE(int(dr_device_count_rxflows(m_dev)), 0);
    // Template 2 would have subscribed channel 1 to "left". The empty text shows that its
    // subscriptions were held back together with the flow.
    QCOMPARE(subscriptionOf(m_dev, 1), QString());
}

void TestDrDeviceFlows::flowByNameCommittedAsTemplate_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QJsonValue>("flowName");
    // The two ways exclude each other in the record: a flow taken by name sends the name and a
    // slot count of 0, one taken by slot count sends the count and a null name.
    QTest::newRow("by flow name") << 2 << 0x60 << 0 << QJsonValue(QStringLiteral("main-out"));
    QTest::newRow("by slot count") << 3 << 0xA0 << 3 << QJsonValue();
}

void TestDrDeviceFlows::flowByNameCommittedAsTemplate()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(int, slotCount);
    QFETCH(QJsonValue, flowName);
    QVERIFY(activate({{"rx_channels", 8}, {"max_interfaces", 1}}));
    m_rig.Lines(QStringLiteral("-"));
    dr_rxflow_config *c = nullptr;
    if (type == 2)
        QCOMPARE(dr_rxflow_config_new_by_name(m_dev, 6, "stage-box", "main-out", &c), AUD_SUCCESS);
    else
        QCOMPARE(dr_rxflow_config_new_by_device(m_dev, 6, "stage-box", uint16_t(slotCount), &c), AUD_SUCCESS);
    // The calls from here lead to 1 = "aux", 3 = "left" and 4 = "left". "right" loses its one
    // channel when channel 1 moves, and channel 8 is added and taken out again, so neither appears
    // in the request.
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 3, "left"), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 1, "right"), AUD_SUCCESS);
    // Names are matched without regard to case, and the spelling that came first stays: channel 4
    // is sent as "left".
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 4, "LEFT"), AUD_SUCCESS); // the same entry
    // Channel 1 moves to "aux": one transmit channel per receive channel.
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 1, "aux"), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 8, "aux"), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_remove_named_channel(c, 8), AUD_SUCCESS);
    const char *named = nullptr;
    QCOMPARE(dr_rxflow_config_get_named_channel(c, 1, &named), AUD_SUCCESS);
    QCOMPARE(QString::fromUtf8(named), QStringLiteral("aux"));
    QCOMPARE(dr_rxflow_config_get_named_channel(c, 8, &named), AUD_ERR_NOTFOUND);
    QCOMPARE(dr_rxflow_config_set_latency_us(c, 3000), AUD_SUCCESS);
    // Leaves only the changes that the commit and its answer bring about.
    g_changes.clear();
    QJsonObject req;
    QVERIFY2(commitOneTemplateRequest(c, &req), qPrintable(CDrSimRig::Log().join('\n')));

    // As the device decodes it: one template record with one subscription
    // record, in channel order, each with its entry's name.
    QCOMPARE(req["opcode"].toInt(), 0x3241);
    // A new flow sends its subscriptions inside its template record, while an edited one uses a
    // loose record instead.
    QVERIFY(req["loose"].toArray().isEmpty());
    const QJsonArray templates = req["templates"].toArray();
    QCOMPARE(templates.size(), 1);
    const QJsonObject t = templates[0].toObject();
    QCOMPARE(t["id"].toInt(), 6);
    // Only the three bits under the mask are compared; what the others hold is not part of this
    // check.
    QCOMPARE(t["mode"].toInt() & 0xE0, mode);
    QCOMPARE(t["text2"].toString(), QStringLiteral("stage-box"));
    QCOMPARE(t["text3"], flowName);
    QCOMPARE(t["slots"].toInt(), slotCount);
    QCOMPARE(t["latency"].toInt(), 3000000);
    // In order of channel, not in the order of the calls, which set 3 before 1.
    QCOMPARE(t["subs"].toArray(), (QJsonArray{sub(1, "aux"), sub(3, "left"), sub(4, "left")}));

    // The device's answer is applied: the flow and its channels.
    QVERIFY(changesSeen() & DR_DEVICE_CHANGE_RXCHANNELS);
    uint16_t flow = 0;
    QCOMPARE(subscriptionOf(m_dev, 3, &flow), QStringLiteral("left@stage-box"));
    QCOMPARE(int(flow), 6);
    QCOMPARE(subscriptionOf(m_dev, 8), QString());
    dr_flow_handle *h = nullptr;
    QCOMPARE(dr_device_rxflow_by_id(m_dev, 6, &h), AUD_SUCCESS);
    int yes = 0;
    // Read back from the device's answer, the flow must have the type it was created with.
    QCOMPARE(dr_rxflow_is_type(h, unsigned(type), &yes), AUD_SUCCESS);
    QCOMPARE(yes, 1);
    QCOMPARE(dr_rxflow_release(&h), AUD_SUCCESS);
}

void TestDrDeviceFlows::editedFlowSendsItsChannels()
{
    QVERIFY(m_rig.Command({{"cmd", "templates"}, {"templates", QJsonArray{stageTemplate()}}}));
    QVERIFY(activate({{"rx_channels", 8}, {"max_interfaces", 1}}));
    g_done.clear();
    QCOMPARE(dr_device_query_rxflow_templates(m_dev, onDone, nullptr), AUD_SUCCESS);
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    // The template query above is on record as well; dropping it leaves the commit's request alone
    // to be counted.
    m_rig.Lines(QStringLiteral("-"));
    dr_flow_handle *h = nullptr;
    QCOMPARE(dr_device_rxflow_by_id(m_dev, 2, &h), AUD_SUCCESS);
    dr_rxflow_config *c = nullptr;
    QCOMPARE(dr_rxflow_config_edit(h, &c), AUD_SUCCESS);
    // The configuration has its own data by now and does not need the handle, which is given back
    // before the commit.
    QCOMPARE(dr_rxflow_release(&h), AUD_SUCCESS);
    // The edit starts from the channels the device says the flow carries.
    const char *named = nullptr;
    QCOMPARE(dr_rxflow_config_get_named_channel(c, 2, &named), AUD_SUCCESS);
    QCOMPARE(QString::fromUtf8(named), QStringLiteral("right"));
    QCOMPARE(dr_rxflow_config_remove_named_channel(c, 2), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 7, "aux"), AUD_SUCCESS);
    QJsonObject req;
    QVERIFY2(commitOneTemplateRequest(c, &req), qPrintable(CDrSimRig::Log().join('\n')));
    // No template record: the flow's subscription record alone, with the
    // channel taken out sent without a name.
    QVERIFY(req["templates"].toArray().isEmpty());
    // Channel 1 was not touched and is sent all the same, so the record lists the full set.
    // Channel 2 has to be named as taken out because the device still holds it; a channel that was
    // added and removed within one new configuration is simply left out.
    QCOMPARE(req["loose"].toArray(),
             (QJsonArray{QJsonObject{{"id", 2}, {"subs", QJsonArray{sub(1, "left"), sub(2, nullptr), sub(7, "aux")}}}}));
    QCOMPARE(subscriptionOf(m_dev, 2), QString());
    QCOMPARE(subscriptionOf(m_dev, 7), QStringLiteral("aux@stage-box"));
}

void TestDrDeviceFlows::flowsByNameChecks()
{
    QVERIFY(activate({{"rx_channels", 8}, {"max_interfaces", 1}, {"rx_flow_slots", 4}}));
    dr_rxflow_config *c = nullptr;
    QCOMPARE(dr_rxflow_config_new_by_name(m_dev, 1, "stage-box", "", &c), AUD_ERR_INVALIDPARAMETER);
    // The "@" divides channel and device in a subscription such as "left@stage-box", so a device
    // name that contains it is refused.
    QCOMPARE(dr_rxflow_config_new_by_name(m_dev, 1, "bad@name", "main-out", &c), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_rxflow_config_new_by_device(m_dev, 1, "stage-box", 0, &c), AUD_ERR_INVALIDPARAMETER);
    // The device was given 4 slots per flow, so 5 is one too many; the count of 4 is accepted
    // below.
    QCOMPARE(dr_rxflow_config_new_by_device(m_dev, 1, "stage-box", 5, &c), AUD_ERR_INVALIDPARAMETER);
    // The slot count is fine here; the flow id 33 is what is refused.
    QCOMPARE(dr_rxflow_config_new_by_device(m_dev, 33, "stage-box", 4, &c), AUD_ERR_INVALIDPARAMETER);
    // None of the refused calls may have written a pointer.
    QVERIFY(!c);
    QCOMPARE(dr_rxflow_config_new_by_device(m_dev, 1, "stage-box", 4, &c), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 9, "left"), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 1, "a-name-of-thirty-two-characters!"), AUD_ERR_INVALIDPARAMETER);
    // Flows by name have named channels, not slots.
    QCOMPARE(dr_rxflow_config_set_slot_channel(c, 0, 1), AUD_ERR_INVALIDSTATE);
    dr_rxflow_config_delete(c);
    QCOMPARE(dr_rxflow_config_new(m_dev, 1, 2, &c), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 1, "left"), AUD_ERR_INVALIDSTATE);
    dr_rxflow_config_delete(c);

    // A device below ARCP 2.7.0 knows no flows by name: one made before
    // the device told its version is dropped (freed) at the commit.
    QCOMPARE(dr_rxflow_config_new_by_name(m_dev, 1, "stage-box", "main-out", &c), AUD_SUCCESS);
    QCOMPARE(dr_rxflow_config_set_named_channel(c, 1, "left"), AUD_SUCCESS);
    // Set after the configuration was made, so that the check at the commit is reached; the
    // constructors below then refuse on their own.
    dr_device_set_arcp_version(m_dev, 9983);
    QCOMPARE(dr_rxflow_config_commit(c, onDone, nullptr), AUD_ERR_VERSION);
    QCOMPARE(dr_devices_num_active_requests(m_set), 0);
    // The commit freed the configuration, which left c dangling. Cleared, it can show below that
    // the refused constructors do not write to it.
    c = nullptr;
    QCOMPARE(dr_rxflow_config_new_by_name(m_dev, 1, "stage-box", "main-out", &c), AUD_ERR_VERSION);
    QCOMPARE(dr_rxflow_config_new_by_device(m_dev, 1, "stage-box", 2, &c), AUD_ERR_VERSION);
    QVERIFY(!c);
    QCOMPARE(dr_device_query_rxflow_templates(m_dev, onDone, nullptr), AUD_ERR_VERSION);
}

void TestDrDeviceFlows::subscriptionRecordMustFit_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("ownNames");
    QTest::addColumn<int>("result");
    // All 128 entries use the text "bus", which is stored once, so this row tests the number of
    // entries and not the size of the names. 128 is the most a record takes.
    QTest::newRow("128 entries, one name") << 128 << false << int(AUD_SUCCESS);
    QTest::newRow("129 entries") << 129 << false << int(AUD_ERR_NOBUFS);
    // 100 entries fit the record, their names not the datagram.
    QTest::newRow("100 names") << 100 << true << int(AUD_ERR_NOBUFS);
}

void TestDrDeviceFlows::subscriptionRecordMustFit()
{
    QFETCH(int, channels);
    QFETCH(bool, ownNames);
    QFETCH(int, result);
    // With 200 channels all ids used by the rows exist, so a failure can come only from the size
    // of the record.
    QVERIFY(activate({{"rx_channels", 200}, {"max_interfaces", 1}}));
    m_rig.Lines(QStringLiteral("-"));
    dr_rxflow_config *c = nullptr;
    QCOMPARE(dr_rxflow_config_new_by_name(m_dev, 1, "stage-box", "main-out", &c), AUD_SUCCESS);
    for (int id = 1; id <= channels; id++)
        QCOMPARE(dr_rxflow_config_set_named_channel(
                     c, uint16_t(id), ownNames ? qPrintable(QStringLiteral("channel-%1").arg(id)) : "bus"),
                 AUD_SUCCESS);
    g_done.clear();
    // The size is checked at the commit and not while channels are added, so the loop above
    // succeeds in every row.
    QCOMPARE(int(dr_rxflow_config_commit(c, onDone, nullptr)), result);
    if (result != AUD_SUCCESS) {
        // Nothing went out, no request is left behind, and the caller
        // still owns the configuration.
        QCOMPARE(dr_devices_num_active_requests(m_set), 0);
        dr_rxflow_config_delete(c);
        QVERIFY(m_rig.Lines(QStringLiteral("template_request")).isEmpty());
        // The rest of the function waits for an answer, which will not come for a commit that was
        // refused.
        return;
    }
    QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    const QList<QJsonObject> requests = m_rig.Lines(QStringLiteral("template_request"));
    QCOMPARE(requests.size(), 1);
    const QJsonArray subs =
        requests[0]["template_request"].toObject()["templates"].toArray()[0].toObject()["subs"].toArray();
    QCOMPARE(subs.size(), channels);
    // The entries are in channel order, so the last one must carry the highest channel; a record
    // cut short would end earlier.
    QCOMPARE(subs.last().toArray()[0].toInt(), channels);
    QCOMPARE(subscriptionOf(m_dev, uint16_t(channels)), QStringLiteral("bus@stage-box"));
}

void TestDrDeviceFlows::statisticsOfAFlow_data()
{
    QTest::addColumn<bool>("kept");
    // The flag switches the device's capabilities, not the table: the simulator holds the same
    // values in both rows.
    QTest::newRow("early packets and error flags kept") << true;
    QTest::newRow("device keeps neither") << false;
}

void TestDrDeviceFlows::statisticsOfAFlow()
{
    QFETCH(bool, kept);
    // Four flows a device, two interfaces; flow 3 is read from the device.
    QVERIFY(m_rig.Command({{"cmd", "rxflows"},
                     {"flows", QJsonArray{QJsonObject{{"id", 3},
                                                      {"words", 1},
                                                      {"addresses", QJsonArray{QJsonObject{{"ip", "239.1.2.3"}, {"port", 5004}}}},
                                                      {"slots", QJsonArray{QJsonArray{1}}},
                                                      {"ext", QJsonObject{{"latency", 1000000}, {"mask", 1}}}}}}}));
    // The values are 100 to 107, each its own index plus 100, so a wrong index shows directly in
    // the number that is read.
    QJsonArray values;
    for (int i = 0; i < 8; i++)
        values << 100 + i;
    // 4 flows on 2 interfaces make the 8 values, with all flows of interface 0 first and those of
    // interface 1 after them.
    QVERIFY(m_rig.Command({{"cmd", "tables"}, {"stats", QJsonObject{{"flows", 4}, {"per_flow", 2}, {"values", values}}}}));
    QVERIFY(activate({{"rx_channels", 8}, {"max_rx_flows", 4}, {"max_interfaces", 2}, {"counter_kinds", kept ? 1 : 0},
                      {"error_flags_support", kept ? 1 : 0}}));
    QVERIFY(update(DR_DEVICE_KIND_RXFLOWS));
    QCOMPARE(g_done[0], AUD_SUCCESS);
    // A device that keeps neither is not asked, and the getters must then report missing data.
    if (kept) {
        g_done.clear();
        QCOMPARE(dr_device_query_rxflow_statistic(m_dev, onDone, nullptr, DR_RXFLOW_STAT_EARLY, 0), AUD_SUCCESS);
        QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
        g_done.clear();
        QCOMPARE(dr_device_query_rxflow_error_flags(m_dev, onDone, nullptr, 0), AUD_SUCCESS);
        QVERIFY(m_rig.Pump([] { return !g_done.isEmpty(); }, 5000));
        QCOMPARE(g_done[0], AUD_SUCCESS);
    }
    dr_flow_handle *h = nullptr;
    QCOMPARE(dr_device_rxflow_by_id(m_dev, 3, &h), AUD_SUCCESS);
    uint32_t value = 0;
    uint16_t flags = 0;
    if (kept) {
        // Flow 3: element 2 on interface 0, 2 + 4 on interface 1.
        QCOMPARE(int(dr_rxflow_get_statistic(h, DR_RXFLOW_STAT_EARLY, 0, &value)), int(AUD_SUCCESS));
        QCOMPARE(value, 102u);
        QCOMPARE(int(dr_rxflow_get_statistic(h, DR_RXFLOW_STAT_EARLY, 1, &value)), int(AUD_SUCCESS));
        QCOMPARE(value, 106u);
        QCOMPARE(int(dr_rxflow_get_error_flags(h, 1, &flags)), int(AUD_SUCCESS));
        // The error flags are laid out like the counters, so interface 1 reads element 6 here too.
        QCOMPARE(int(flags), 106);
        // With two interfaces, 2 is the first invalid index. This is a wrong parameter, unlike a
        // value that is not kept, which gives AUD_ERR_NODATA.
        QCOMPARE(int(dr_rxflow_get_statistic(h, DR_RXFLOW_STAT_EARLY, 2, &value)), int(AUD_ERR_INVALIDPARAMETER));
        QCOMPARE(int(dr_rxflow_get_error_flags(h, 2, &flags)), int(AUD_ERR_INVALIDPARAMETER));
        // The count is one past the last kind and not a kind itself.
        QCOMPARE(int(dr_rxflow_get_statistic(h, DR_RXFLOW_STAT_COUNT, 0, &value)), int(AUD_ERR_INVALIDPARAMETER));
    } else {
        QCOMPARE(int(dr_rxflow_get_statistic(h, DR_RXFLOW_STAT_EARLY, 0, &value)), int(AUD_ERR_NODATA));
        QCOMPARE(int(dr_rxflow_get_error_flags(h, 0, &flags)), int(AUD_ERR_NODATA));
    }
    // A kind the device does not count is never kept.
    QCOMPARE(int(dr_rxflow_get_statistic(h, DR_RXFLOW_STAT_LATE, 0, &value)), int(AUD_ERR_NODATA));
    QCOMPARE(dr_rxflow_release(&h), AUD_SUCCESS);
    // After the release the getter has to refuse the handle, although the flow is still in the
    // device's list.
    QCOMPARE(int(dr_rxflow_get_statistic(h, DR_RXFLOW_STAT_EARLY, 0, &value)), int(DGCP_ERR_INVALID_HANDLE));
}

// The class is declared in this source file and not in a header, so its moc output has to be
// included below it; the build would otherwise miss the code that Q_OBJECT asks for.
TZN_TEST_GUILESS_MAIN(TestDrDeviceFlows)
#include "tst_dr_device_flows.moc"
