// The Dante routing part against a simulated ARCP device (arcp_py, its own
// codec) in a namespace of the test's own behind a veth pair, published on a
// real Avahi daemon (avahi_rig.h) as "_netaudio-arc._udp" with its versions:
// the getters give the device's flow counts and latency, change messages
// within 3 s give one re-read and one pair of events, answers from another
// address or port change nothing, a device that cannot be brought up gives
// -1 and stays closed, and Stop during a query frees nothing under it.
// Through the controller, as the device information store asks: a device
// whose interface MAC the browse list knows (its ConMon service published
// too, its interfaces read through the stand-in ConMon service) gives its
// flow counts and latency by MAC.

#include "dante_audinate_listener.h"
#include "dante_control_client.h"
#include "dante_event.h"
#include "dante_routing.h"

#include "avahi_rig.h"
#include "conmon_service_rig.h"
#include "dante_manager.h"
#include "dr_sim_rig.h"
#include "model_info.h"
#include "network_controller.h"
#include "test_helpers.h"
#include "test_services.h"

#include "test_main.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const char *const kDevice = "tzn-routing";
const char *const kRogue = "10.231.7.3";
const uint8_t kMac0[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};

class CTestHost : public CDanteHost
{
public:
    bool GetDeviceMac(const std::string &name, int index, uint8_t *mac) const override
    {
        if (name != kDevice || index != 0)
            return false;
        std::memcpy(mac, kMac0, 6);
        return true;
    }
};

class CTestSink : public CDanteEventSink
{
public:
    void PostDanteEventRecord(const StDanteEvent &event) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(event);
    }
    std::vector<StDanteEvent> Events()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.clear();
    }

private:
    std::mutex m_lock;
    std::vector<StDanteEvent> m_events;
};

} // namespace

class TestDanteRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void gettersGiveTheDevicesValues();
    void latencyGetterAndEventAgree_data();
    void latencyGetterAndEventAgree();
    void restartWithoutReset_data();
    void restartWithoutReset();
    void hostileCapabilities_data();
    void hostileCapabilities();
    void flowChangesWithinThreeSecondsGiveOneReread();
    void foreignAnswersChangeNothing_data();
    void foreignAnswersChangeNothing();
    void unknownDeviceGivesMinusOneAndStaysClosed();
    void stopDuringAQuery();
    void controllerGettersByMac();
    void managerStopThenStartRuns_data();
    void managerStopThenStartRuns();
    void withoutConmonMacsFromNeighbourTable();

private:
    QString rogueBody();
    // The routing device's record, as the tests start from it.
    bool PublishDevice();
    // "amp-1", the device the stand-in ConMon service knows: its routing
    // record and its ConMon record.
    bool PublishConmonDevice();
    // Back to the routing device's record alone, for the tests that follow.
    bool RestorePublishers();

    CAvahiRig m_rig;
    CDrSimRig m_sim;
    CTestHost m_host;
    CTestSink m_sink;
    std::unique_ptr<CDanteAudinateListener> m_listener;
    std::unique_ptr<CDanteRouting> m_routing;
    bool m_entered = false;
};

// The body of a receive flow answer with five unicast flows, written by the
// test's own codec.
bool TestDanteRouting::PublishDevice()
{
    return m_rig.StartPublisher({QString::fromLatin1(kDevice), QStringLiteral("_netaudio-arc._udp"),
                                QStringLiteral("4440"), QStringLiteral("arcp_vers=2.7.29"),
                                QStringLiteral("router_vers=4.2.1")});
}

bool TestDanteRouting::PublishConmonDevice()
{
    return m_rig.StartPublisher({QStringLiteral("amp-1"), QStringLiteral("_netaudio-arc._udp"),
                                 QStringLiteral("4440"), QStringLiteral("arcp_vers=2.7.29"),
                                 QStringLiteral("router_vers=4.2.1")}) &&
           m_rig.StartPublisher({QStringLiteral("amp-1"), QStringLiteral("_netaudio-cmc._udp"),
                                 QStringLiteral("8800"), QStringLiteral("id=0a0b0c0d0e0f0001"),
                                 QStringLiteral("process=257")});
}

bool TestDanteRouting::RestorePublishers()
{
    m_rig.StopPublishers();
    return PublishDevice();
}

QString TestDanteRouting::rogueBody()
{
    QJsonArray flows;
    for (int id = 1; id <= 5; id++)
        flows << QJsonObject{{"id", id}, {"words", 1}, {"addresses", QJsonArray{QJsonObject{{"ip", "10.9.9.9"}}}},
                             {"slots", QJsonArray{QJsonArray{1}}}, {"ext", QJsonObject{{"latency", 1}}}};
    QProcess enc;
    enc.start(QStringLiteral("python3"), {QStringLiteral(ARCP_PY_DIR "/arcp_wire.py"), QStringLiteral("encode")});
    if (!enc.waitForStarted(60000))
        return QString();
    enc.write(QJsonDocument(QJsonObject{{"kind", "rxflows"}, {"flows", flows}}).toJson(QJsonDocument::Compact) + '\n');
    enc.closeWriteChannel();
    if (!enc.waitForFinished(30000))
        return QString();
    const QString hex = QString::fromLatin1(enc.readAllStandardOutput()).trimmed();
    return hex.mid(20); // without the 10-byte header
}

void TestDanteRouting::initTestCase()
{
    const QString missing = CAvahiRig::MissingPrerequisite();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString error = m_rig.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const CNetnsLink &link = m_rig.Link();
    // The other address lives on the far side's loopback: reachable over the
    // link, but not announced by the daemon (which serves the link only), so
    // the device still resolves to its own address.
    QVERIFY(CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eFar), QStringLiteral("link"),
                               QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));
    QVERIFY(CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eFar), QStringLiteral("addr"),
                               QStringLiteral("add"), QString::fromLatin1(kRogue) + QStringLiteral("/32"),
                               QStringLiteral("dev"), QStringLiteral("lo")}));

    QVERIFY2(m_sim.StartSimulator(link, QStringLiteral(ARCP_PY_DIR "/arcp_device_sim.py"), CAvahiRig::kFarAddress,
                                  kRogue),
             qPrintable(m_sim.ErrorText()));
    QVERIFY(PublishDevice());

    // The near side's loopback carries the stand-in ConMon service.
    QVERIFY(CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eNear), QStringLiteral("link"),
                               QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));

    // The routing socket is opened in the near namespace; the rig offers its
    // link read-only, but this thread alone enters and leaves it.
    QVERIFY(const_cast<CNetnsLink &>(link).Enter(CNetnsLink::eNear));
    m_entered = true;
    m_listener.reset(new CDanteAudinateListener(&m_host, nullptr, &m_sink));
    m_routing.reset(new CDanteRouting(&m_host, m_listener.get()));
}

void TestDanteRouting::cleanupTestCase()
{
    m_routing.reset();
    m_listener.reset();
    if (m_entered)
        const_cast<CNetnsLink &>(m_rig.Link()).Leave();
    m_sim.Stop();
    m_rig.Stop();
}

void TestDanteRouting::init()
{
    QVERIFY(m_sim.Command({{"cmd", "reset"}}));
    QVERIFY(m_sim.Command({{"cmd", "caps"}, {"tx_channels", 8}, {"rx_channels", 8}, {"tx_flow_slots", 4},
                           {"rx_flow_slots", 4}, {"max_tx_flows", 64}, {"max_rx_flows", 32}, {"max_interfaces", 1},
                           {"status_bits", 0}}));
    QVERIFY(m_sim.Command({{"cmd", "txflows"}, {"flows", SimTxFlows()}}));
    QVERIFY(m_sim.Command({{"cmd", "rxflows"}, {"flows", SimRxFlows()}}));
    QVERIFY(m_sim.Command({{"cmd", "tables"},
                           {"props", QJsonObject{{QString::number(0x8204), 1250000},
                                                 {QString::number(0x8205), 2000000},
                                                 {QString::number(0x8301), 3000500},
                                                 {QString::number(0x8302), 5000000}}}}));
    m_sim.Lines(QStringLiteral("-"));
    m_sink.Clear();
}

void TestDanteRouting::gettersGiveTheDevicesValues()
{
    // The first query resolves the device, within the routing part's own
    // 2 s limit; a loaded machine may need more than one try before the
    // device has settled.
    int latency = 0;
    QElapsedTimer settle;
    settle.start();
    while (m_routing->GetLatency(kDevice, &latency) != 0)
        QVERIFY2(settle.elapsed() < 30000 * TimingSlack(), "the device never settled");
    m_sim.Lines(QStringLiteral("-"));

    int out[4] = {};
    QCOMPARE(m_routing->GetOutputFlow(kDevice, out), 0);
    // maximum, flows, unicast, multicast
    QCOMPARE((QList<int>{out[0], out[1], out[2], out[3]}), (QList<int>{64, 40, 30, 10}));
    // 40 flows in two pages: 32, then from id 33.
    QList<int> asked;
    for (const QJsonObject &o : m_sim.Lines(QStringLiteral("flow_query")))
        if (o.value("opcode_asked").toInt() == 0x2200)
            asked << o.value("flow_query").toInt();
    QCOMPARE(asked, (QList<int>{1, 33}));

    // maximum, flows, multicast, unicast: 239.1.2.3 is a group too.
    QCOMPARE(m_routing->GetInputFlow(kDevice, out), 0);
    QCOMPARE((QList<int>{out[0], out[1], out[2], out[3]}), (QList<int>{32, 3, 2, 1}));

    latency = 0;
    QCOMPARE(m_routing->GetLatency(kDevice, &latency), 0);
    QCOMPARE(latency, 3000); // µs
    QVERIFY(m_routing->HasOpenDevice());
}

void TestDanteRouting::latencyGetterAndEventAgree_data()
{
    QTest::addColumn<int>("rxChannels");
    QTest::addColumn<int>("latency");
    QTest::newRow("receive channels") << 8 << 3000; // the receive latency, µs
    // No receive channels: no receive latency; the transmit error latency
    // (2000) is not one. 0 is "unknown" in the device record.
    QTest::newRow("no receive channels") << 0 << 0;
}

void TestDanteRouting::latencyGetterAndEventAgree()
{
    QFETCH(int, rxChannels);
    QFETCH(int, latency);
    QVERIFY(m_sim.Command({{"cmd", "caps"}, {"rx_channels", rxChannels}}));
    int value = -1;
    QCOMPARE(m_routing->GetLatency(kDevice, &value), 0);
    QCOMPARE(value, latency);

    QCOMPARE(m_routing->Start(), 0);
    m_routing->ScheduleRequery(kDevice, CDanteRouting::eLatency);
    QVERIFY(WaitUntil([&] { return m_sink.Events().size() >= 2; }, 5000));
    for (const StDanteEvent &event : m_sink.Events()) {
        QCOMPARE(event.code, int32_t(DANTE_EVENT_LATENCY));
        QCOMPARE(event.values[0], latency);
    }
    m_routing->Stop();
    m_routing->Reinit();
}

void TestDanteRouting::restartWithoutReset_data()
{
    QTest::addColumn<bool>("join");
    // The controller only asks the threads to stop; the next start may come
    // while the old thread winds down or after it has ended.
    QTest::newRow("asked to stop") << false;
    QTest::newRow("stopped and joined") << true;
}

void TestDanteRouting::restartWithoutReset()
{
    QFETCH(bool, join);
    QCOMPARE(m_routing->Start(), 0);
    if (join)
        m_routing->Stop();
    else
        m_routing->RequestStop();
    QCOMPARE(m_routing->Start(), 0);
    // The thread re-reads, and the queries answer again.
    m_routing->ScheduleRequery(kDevice, CDanteRouting::eLatency);
    QVERIFY2(WaitUntil([&] { return m_sink.Events().size() >= 2; }, 5000), "no re-read after the restart");
    QVERIFY(m_routing->IsRunning());
    int out[4] = {};
    QCOMPARE(m_routing->GetInputFlow(kDevice, out), 0);
    m_routing->Stop();
    m_routing->Reinit();
}

void TestDanteRouting::hostileCapabilities_data()
{
    QTest::addColumn<QJsonObject>("caps");
    // refused: -1 (the device's error state); served: 0, or not ready in
    // time; ends: any result, as long as the query ends.
    QTest::addColumn<QString>("outcome");
    // Every receive channel id fits 16 bits: a walk over them must end. On
    // a slow machine the device may also time out a request on the way.
    QTest::newRow("65535 receive channels") << QJsonObject{{"rx_channels", 65535}} << "ends";
    // A primary and a secondary network at most.
    QTest::newRow("three interfaces") << QJsonObject{{"max_interfaces", 3}} << "refused";
    QTest::newRow("largest flow and interface counts")
        << QJsonObject{{"max_rx_flows", 65535}, {"max_tx_flows", 65535}, {"max_interfaces", 65535},
                       {"error_flags_support", 1}, {"counter_kinds", 31}}
        << "refused";
    // The largest flow ids on two networks, with every statistic announced:
    // more than one statistics answer can carry, nothing allocated for it.
    QTest::newRow("largest flow ids on two interfaces")
        << QJsonObject{{"max_rx_flows", 65535}, {"max_interfaces", 2}, {"error_flags_support", 1},
                       {"counter_kinds", 31}}
        << "served";
}

void TestDanteRouting::hostileCapabilities()
{
    QFETCH(QJsonObject, caps);
    QFETCH(QString, outcome);
    QJsonObject command = caps;
    command.insert("cmd", "caps");
    QVERIFY(m_sim.Command(command));
    // On a thread of its own: a query that hangs holds the routing lock for
    // good, which the bounded wait below shows instead of hanging the test.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<std::atomic<int>>(1);
    CDanteRouting *routing = m_routing.get();
    std::thread query([routing, done, result] {
        int out[4] = {};
        *result = routing->GetInputFlow(kDevice, out);
        *done = true;
    });
    const bool ended = WaitUntil([&] { return done->load(); }, 30000);
    if (!ended)
        query.detach();
    QVERIFY2(ended, "the routing query never ended");
    query.join();
    if (outcome == QLatin1String("served"))
        QVERIFY2(*result == 0 || *result == 0x50010002, qPrintable(QString::number(result->load(), 16)));
    else if (outcome == QLatin1String("refused"))
        QCOMPARE(result->load(), -1);
    // The routing part serves the next device as before.
    init();
    int out[4] = {};
    QCOMPARE(m_routing->GetInputFlow(kDevice, out), 0);
    QCOMPARE((QList<int>{out[0], out[1], out[2], out[3]}), (QList<int>{32, 3, 2, 1}));
}

void TestDanteRouting::flowChangesWithinThreeSecondsGiveOneReread()
{
    QCOMPARE(m_routing->Start(), 0);
    QElapsedTimer t;
    t.start();
    qint64 lastScheduled = 0;
    for (int i = 0; i < 3; i++) {
        if (i > 0)
            QTest::qWait(100);
        lastScheduled = t.elapsed();
        m_routing->ScheduleRequery(kDevice, CDanteRouting::eRxFlows);
    }
    // The premise: all three within the first one's three seconds.
    if (lastScheduled >= 2900)
        QSKIP("the three changes could not be made within three seconds (a busy machine)");
    QElapsedTimer wait;
    wait.start();
    while (m_sink.Events().size() < 2 && wait.elapsed() < 30000)
        QTest::qWait(50);
    const qint64 firstAfter = t.elapsed();
    QTest::qWait(1500); // nothing more may come
    const std::vector<StDanteEvent> events = m_sink.Events();
    QCOMPARE(int(events.size()), 2);
    QVERIFY2(firstAfter >= 2900, qPrintable(QString::number(firstAfter)));
    for (int i = 0; i < 2; i++) {
        QCOMPARE(events[i].code, int32_t(DANTE_EVENT_RX_FLOWS));
        QCOMPARE(events[i].interfaceIndex, i);
        QCOMPARE((QList<int>{events[i].values[0], events[i].values[1], events[i].values[2], events[i].values[3]}),
                 (QList<int>{32, 3, 2, 1}));
        QCOMPARE(QByteArray(events[i].deviceName), QByteArray(kDevice));
    }
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(events[0].mac), 6),
             QByteArray(reinterpret_cast<const char *>(kMac0), 6));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(events[1].mac), 6), QByteArray(6, '\0'));
    // One re-read: the device was opened and asked for its receive flows once.
    int capabilityQueries = 0, rxQueries = 0;
    for (const QJsonObject &o : m_sim.Lines(QStringLiteral("opcode"))) {
        capabilityQueries += o.value("opcode").toInt() == 0x1000 ? 1 : 0;
        rxQueries += o.value("opcode").toInt() == 0x3200 ? 1 : 0;
    }
    QCOMPARE(capabilityQueries, 1);
    QCOMPARE(rxQueries, 1);

    // A property change: the latency is read again at once.
    m_sink.Clear();
    t.restart();
    m_routing->ScheduleRequery(kDevice, CDanteRouting::eLatency);
    while (m_sink.Events().size() < 2 && t.elapsed() < 30000)
        QTest::qWait(20);
    const std::vector<StDanteEvent> latency = m_sink.Events();
    QCOMPARE(int(latency.size()), 2);
    QCOMPARE(latency[0].code, int32_t(DANTE_EVENT_LATENCY));
    QCOMPARE(latency[0].values[0], 3000);

    m_routing->Stop();
    QVERIFY(!m_routing->IsRunning());
    m_routing->Reinit();
}

void TestDanteRouting::foreignAnswersChangeNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("another port") << "port";
    QTest::newRow("another address") << "address";
}

void TestDanteRouting::foreignAnswersChangeNothing()
{
    QFETCH(QString, source);
    const QString body = rogueBody();
    QVERIFY(!body.isEmpty());
    // The rogue answer (five unicast flows) comes first, with the right
    // sequence number and opcode; then the device's own.
    QVERIFY(m_sim.Command({{"cmd", "script"},
                           {"opcode", 0x3200},
                           {"replies", QJsonArray{QJsonObject{{"body", body}, {"source", source}},
                                                  QJsonObject{{"normal", true}}}}}));
    int out[4] = {};
    QCOMPARE(m_routing->GetInputFlow(kDevice, out), 0);
    QCOMPARE((QList<int>{out[0], out[1], out[2], out[3]}), (QList<int>{32, 3, 2, 1}));
}

void TestDanteRouting::unknownDeviceGivesMinusOneAndStaysClosed()
{
    int out[4] = {7, 7, 7, 7};
    // -1 once the query has given up on it (its wait is bounded; how long it
    // took is a figure of bench_worker_latencies).
    QCOMPARE(m_routing->GetInputFlow("tzn-nobody", out), -1);
    QCOMPARE(out[0], 7); // untouched
    QVERIFY(!m_routing->HasOpenDevice());
    // Routing still works for a device that is there.
    QCOMPARE(m_routing->GetInputFlow(kDevice, out), 0);
}

void TestDanteRouting::stopDuringAQuery()
{
    // A query waiting for a device that never answers; Stop meanwhile must
    // end the wait and free the session only after it.
    std::atomic<int> result{1};
    std::thread query([this, &result] {
        int out[4] = {};
        result = m_routing->GetInputFlow("tzn-nobody", out);
    });
    QTest::qWait(200);
    m_routing->Stop();
    query.join();
    QCOMPARE(result.load(), -1);
    int out[4] = {};
    QCOMPARE(m_routing->GetInputFlow(kDevice, out), -1); // no session after Stop
    m_routing->Reinit();
    QCOMPARE(m_routing->GetInputFlow(kDevice, out), 0);
}

void TestDanteRouting::controllerGettersByMac()
{
    // "amp-1" is a device the stand-in ConMon service knows: its interfaces
    // are read through the service, its routing through the simulated device.
    // The service starts from this thread, so it lives in the near namespace
    // with the controller's sockets and threads.
    CConmonServiceRig service;
    QVERIFY(service.start());
    QVERIFY(service.command("answer on"));
    QVERIFY(PublishConmonDevice());
    CTestServices services;
    services.m_danteEnable = true;
    CMainWindowServices::SetServices(&services);
    const QByteArray mac = QByteArray::fromHex("001dc1000002");
    {
        CNetworkController controller;
        QCOMPARE(controller.ResetDante(), 0);
        QCOMPARE(controller.SetDanteInterfaceIndex(int(m_rig.NearIndex())), 0);
        QCOMPARE(controller.GetDanteManager()->Start(), 0);
        QString name;
        QVERIFY2(WaitUntil([&] { return controller.GetDanteDeviceName(mac, &name) == 0; }, 20000),
                 "the device's interfaces never reached the browse list");
        QCOMPARE(name, QStringLiteral("amp-1"));

        int out[4] = {};
        QCOMPARE(controller.GetDanteOutputFlow(mac, out), 0);
        QCOMPARE((QList<int>{out[0], out[1], out[2], out[3]}), (QList<int>{64, 40, 30, 10}));
        QCOMPARE(controller.GetDanteInputFlow(mac, out), 0);
        QCOMPARE((QList<int>{out[0], out[1], out[2], out[3]}), (QList<int>{32, 3, 2, 1}));
        int latency = 0;
        QCOMPARE(controller.GetDanteLatency(mac, &latency), 0);
        QCOMPARE(latency, 3000);
        // A MAC the browse list does not carry: -1, nothing opened.
        QCOMPARE(controller.GetDanteLatency(QByteArray::fromHex("001dc1009999"), &latency), -1);
        controller.GetDanteManager()->Stop();
    }
    CMainWindowServices::SetServices(nullptr);
    QVERIFY(RestorePublishers());
}

void TestDanteRouting::managerStopThenStartRuns_data()
{
    QTest::addColumn<bool>("waitForEnd");
    QTest::newRow("started while winding down") << false;
    QTest::newRow("started after the end") << true;
}

// The controller stops Dante with Stop (no join, no reset) and starts it
// again with Start: every thread must run again, the listener registered on
// the ConMon service and the routing thread re-reading.
void TestDanteRouting::managerStopThenStartRuns()
{
    QFETCH(bool, waitForEnd);
    CConmonServiceRig service;
    QVERIFY(service.start());
    CTestServices services;
    services.m_danteEnable = true;
    CMainWindowServices::SetServices(&services);
    {
        // The sink outlives the manager, whose threads may still report
        // until its destructor has stopped them.
        CTestSink sink;
        CDanteManager dante;
        dante.SetEventSink(&sink);
        QCOMPARE(dante.SetInterfaceIndex(int(m_rig.NearIndex())), 0);
        QCOMPARE(dante.Start(), 0);
        QVERIFY(WaitUntil([&] { return dante.GetListener()->IsRegistered(); }, 10000));
        QCOMPARE(dante.Stop(), 0);
        if (waitForEnd)
            QVERIFY(WaitUntil([&] { return !dante.IsRunning() && !dante.GetRouting()->IsRunning(); }, 5000));
        QCOMPARE(dante.Start(), 0);
        QVERIFY2(WaitUntil([&] { return dante.GetListener()->IsRegistered() && dante.IsRunning(); }, 10000),
                 "the listener did not run again");
        dante.GetRouting()->ScheduleRequery(kDevice, CDanteRouting::eLatency);
        QVERIFY2(WaitUntil([&] { return !sink.Events().empty(); }, 5000), "the routing thread did not run again");
        QVERIFY(dante.GetBrowse()->IsRunning());
        // A device found now gets its interfaces from the status queries.
        QVERIFY(service.command("answer on"));
        QVERIFY(PublishConmonDevice());
        QString name;
        QVERIFY2(WaitUntil([&] { return dante.GetDeviceName(QByteArray::fromHex("001dc1000002"), &name) == 0; },
                           20000),
                 "no status query answered after the restart");
    }
    CMainWindowServices::SetServices(nullptr);
    QVERIFY(RestorePublishers());
}

// A Linux PC has no ConMon service: the device's interface MAC is the one
// the kernel learnt for the address DNS-SD resolved, and the store's read of
// the device by that MAC gets its flow counts and latency.
void TestDanteRouting::withoutConmonMacsFromNeighbourTable()
{
    QVERIFY(m_rig.StartPublisher({QString::fromLatin1(kDevice), QStringLiteral("_netaudio-cmc._udp"),
                                  QStringLiteral("8800"), QStringLiteral("id=0a0b0c0d0e0f0009"),
                                  QStringLiteral("process=257")}));
    const QByteArray mac = m_rig.Link().Mac(CNetnsLink::eFar);
    QCOMPARE(mac.size(), 6);
    CTestServices services;
    services.m_danteEnable = true;
    CMainWindowServices::SetServices(&services);
    {
        CNetworkController controller;
        QCOMPARE(controller.ResetDante(), 0);
        QCOMPARE(controller.SetDanteInterfaceIndex(int(m_rig.NearIndex())), 0);
        QCOMPARE(controller.GetDanteManager()->Start(), 0);
        QString name;
        QVERIFY2(WaitUntil([&] { return controller.GetDanteDeviceName(mac, &name) == 0; }, 30000),
                 "the device's MAC never reached the browse list");
        QCOMPARE(name, QString::fromLatin1(kDevice));

        // The store's read of the device, by its MAC; its own threads rest.
        services.m_controller = &controller;
        services.m_idle.store(true);
        CModelInfo store;
        TznThreadFlag stop{0};
        TznThreadFlag request{0};
        QCOMPARE(store.GetDanteDetailInfo(&stop, &request, mac), 0);
        StDanteInfo info;
        store.GetDanteInfo(mac, info);
        QCOMPARE(info.GetDeviceName(), QString::fromLatin1(kDevice));
        // maximum, flows, multicast, unicast / maximum, flows, unicast, multicast
        QCOMPARE((QList<int>{info.GetRxFlowMax(), info.GetRxFlowValue(), info.GetRxFlowUsed1(), info.GetRxFlowUsed2()}),
                 (QList<int>{32, 3, 2, 1}));
        QCOMPARE((QList<int>{info.GetTxFlowMax(), info.GetTxFlowValue(), info.GetTxFlowUsed1(), info.GetTxFlowUsed2()}),
                 (QList<int>{64, 40, 30, 10}));
        QCOMPARE(info.GetLatency(), 3000);
        store.StopRequestAllThread();
        QVERIFY(WaitUntil([&] { return store.IsFinishAllThread(); }, 5000));
        services.m_controller = nullptr;
        controller.GetDanteManager()->Stop();
    }
    CMainWindowServices::SetServices(nullptr);
    QVERIFY(RestorePublishers());
}

TZN_TEST_GUILESS_MAIN(TestDanteRouting)
#include "tst_dante_routing.moc"
