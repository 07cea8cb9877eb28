// The ConMon client against a stand-in ConMon service (Python, its own codec)
// on 127.0.0.1:8900 inside a network namespace of this test's own, driven by
// a bounded select loop as the system's threads drive it; tshark on the
// namespace's loopback judges sizes and timing. The client's own channel
// sockets are checked on the same loopback.

#include "aud_event_loop.h"
#include "conmon_channel.h"
#include "conmon_client.h"

#include "aud_compare.h"
#include "aud_env_log.h"
#include "aud_log.h"
#include "conmon_drive.h"
#include "conmon_service_rig.h"
#include "netns_link.h"
#include "test_helpers.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <net/if.h>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const conmon_device_id kAmp1 = {{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x01}};
bool g_privateNetwork = false;

// The client's own rules, in seconds: a keepalive 3 s after the last
// request, a connection given up 10 s after the service's last word, the
// next attempt 5 s after a failed one, an attempt given up after 2 s. The
// timing checks hold the lower bounds ("not before"); the upper bound only
// ends a check whose timer never fired, as a busy machine may run any timer
// late. How late a timer fires is a figure of bench_worker_latencies.
constexpr double kKeepaliveS = 3.0;
constexpr double kConnectedTimeoutS = 10.0;
constexpr double kReconnectS = 5.0;
// Only ends a test whose event never comes.
constexpr int kWaitMs = 30000;

// True when seconds is not short of interval (by more than the clocks'
// reading apart) and within the generous wait.
bool OnInterval(double seconds, double interval)
{
    return seconds >= interval - 0.05 && seconds < interval + kWaitMs / 1000.0;
}

// What the library logs when an attempt is refused: the port has nobody on
// it. An attempt that ran into its own time-out does not say it.
const char kRefusedLine[] = "Got a CONNREFUSED while waiting for a connect response";

double Now()
{
    aud_mtime t;
    aud_mtime_now(&t);
    return static_cast<double>(t.sec) + t.usec / 1e6;
}

// What the callbacks saw, in order.
struct Journal {
    QStringList events;
    QList<QPair<conmon_client_state, double>> states;
    QList<aud_error> results;
    QList<QByteArray> bodies;
    QList<conmon_instance_id> sources;
    QStringList changedNames;
    QList<uint16_t> changedStatus;
};
Journal *g_journal = nullptr;

void OnState(conmon_client *c)
{
    g_journal->states.append({conmon_client_get_state(c), Now()});
}

void OnDone(conmon_client *, conmon_client_request_id, aud_error result)
{
    g_journal->results.append(result);
    g_journal->events.append(QStringLiteral("done"));
}

void OnChanged(conmon_client *, unsigned count, const conmon_subscription *const *records)
{
    for (unsigned i = 0; i < count; i++) {
        g_journal->changedNames.append(QString::fromLatin1(records[i]->device_name));
        g_journal->changedStatus.append(conmon_subscription_get_status(records[i]));
        g_journal->events.append(QStringLiteral("changed:") + QString::fromLatin1(records[i]->device_name));
    }
}

void OnDeviceName(conmon_client *c)
{
    g_journal->events.append(QStringLiteral("devname:") +
                             QString::fromLatin1(conmon_client_get_dante_device_name(c)));
}

void OnDomainName(conmon_client *c)
{
    g_journal->events.append(QStringLiteral("domain:") + QString::fromLatin1(conmon_client_get_dns_domain_name(c)));
}

void OnNetworks(conmon_client *c)
{
    g_journal->events.append(QStringLiteral("networks:%1").arg(conmon_client_get_networks(c)->count));
}

void OnControl(conmon_client *, const conmon_message *m, const uint8_t *)
{
    g_journal->events.append(QStringLiteral("control:%1").arg(conmon_message_get_body_size(m)));
}

void OnStatus(conmon_client *, conmon_channel_type type, conmon_channel_direction dir, const conmon_message *m,
              const uint8_t *body)
{
    g_journal->events.append(QStringLiteral("status:%1/%2").arg(type).arg(dir));
    g_journal->bodies.append(QByteArray(reinterpret_cast<const char *>(body), conmon_message_get_body_size(m)));
    g_journal->sources.append(conmon_message_get_source_instance_id(m));
}

struct Env {
    aud_env *env = nullptr;
    Env() { aud_env_open(&env); }
    ~Env() { aud_env_close(env); }
};

// The shared environment (no event loop: the test drives the client), its
// log going to the test's list while this lives.
struct LogEnv {
    QStringList log;
    aud_env *env = nullptr;
    aud_error opened = aud_env_open(&env);
    aud_logger *logger = env ? aud_env_get_logger(env) : nullptr;
    const aud_log_level callbackLevel = logger ? aud_logger_get_output_level(logger, AUD_LOG_OUTPUT_CALLBACK) : AUD_LOG_NONE;
    const aud_log_level stdoutLevel = logger ? aud_logger_get_output_level(logger, AUD_LOG_OUTPUT_STDOUT) : AUD_LOG_NONE;
    const aud_log_level stderrLevel = logger ? aud_logger_get_output_level(logger, AUD_LOG_OUTPUT_STDERR) : AUD_LOG_NONE;
    LogEnv()
    {
        if (!logger)
            return;
        aud_logger_set_callback_context(logger, &log);
        aud_logger_set_callback(logger, AudLogToList);
        aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_DEBUG);
        aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_STDOUT, AUD_LOG_NONE);
        aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_STDERR, AUD_LOG_NONE);
    }
    ~LogEnv()
    {
        if (logger) {
            aud_logger_set_callback(logger, nullptr);
            aud_logger_set_callback_context(logger, nullptr);
            aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_CALLBACK, callbackLevel);
            aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_STDOUT, stdoutLevel);
            aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_STDERR, stderrLevel);
        }
        aud_env_close(env);
    }
};

struct Client {
    conmon_client *c = nullptr;
    ~Client()
    {
        if (c)
            conmon_client_free(c);
    }
};

} // namespace

class TestConmonClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { eventService.reset(); }
    void init();
    void cleanup();
    void manualConnect_data();
    void manualConnect();
    void autoConnectFails_data();
    void autoConnectFails();
    void eventLoop();
    void requestTable();
    void meteringChannel_data();
    void meteringChannel();
    void events_data();
    void events();
    void session();
    void channelReceive_data();
    void channelReceive();
    void channelHistory();
    void multicastLoopback_data();
    void multicastLoopback();
    void sendToSubscribers();
    void txInterfaceAfterReopen();

private:
    Journal journal;
    std::unique_ptr<CConmonServiceRig> eventService; // one for all rows of events()
};

void TestConmonClient::initTestCase()
{
    if (!g_privateNetwork)
        QSKIP("needs root for a network namespace of its own");
    QString output;
    QVERIFY2(CNetnsLink::RunIp({"link", "set", "lo", "up"}, &output), qPrintable(output));
    // Multicast on the namespace's loopback, for the channels' groups.
    QVERIFY2(CNetnsLink::RunIp({"link", "set", "lo", "multicast", "on"}, &output), qPrintable(output));
    QVERIFY2(CNetnsLink::RunIp({"route", "add", "224.0.0.0/4", "dev", "lo"}, &output), qPrintable(output));
}

void TestConmonClient::init()
{
    // The event rows' service holds the port only while they run.
    if (qstrcmp(QTest::currentTestFunction(), "events") != 0)
        eventService.reset();
    journal = Journal();
    g_journal = &journal;
}

void TestConmonClient::cleanup()
{
    g_journal = nullptr;
}

void TestConmonClient::manualConnect_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("state");
    QTest::newRow("accepted") << "accept" << int(AUD_SUCCESS) << int(CONMON_CLIENT_CONNECTED);
    // Nobody on the port: the refused datagram ends the attempt.
    QTest::newRow("no service") << "none" << int(AUD_ERR_CONNRESET) << int(CONMON_CLIENT_NO_CONNECTION);
    // The service answers "Internal error": the connection ends too.
    QTest::newRow("refused by service") << "refuse 8" << int(AUD_ERR_SYSTEM) << int(CONMON_CLIENT_NO_CONNECTION);
}

void TestConmonClient::manualConnect()
{
    QFETCH(QString, service);
    QFETCH(int, result);
    QFETCH(int, state);
    CConmonServiceRig svc;
    if (service != "none") {
        QVERIFY(svc.start());
        if (service != "accept")
            svc.command(service.toLatin1().constData());
    }
    Env env;
    Client client;
    AUD_COMPARE(conmon_client_new_named(env.env, &client.c, "TZN_DanteController"), AUD_SUCCESS);
    conmon_client_set_state_changed_callback(client.c, OnState);
    conmon_client_request_id id = nullptr;
    AUD_COMPARE(conmon_client_connect(client.c, OnDone, &id), AUD_SUCCESS);
    QVERIFY(id);
    QCOMPARE(conmon_client_get_state(client.c), CONMON_CLIENT_CONNECTING);
    QVERIFY(DriveConmonClient(client.c, [&] { return !journal.results.isEmpty(); }, kWaitMs));
    // The answer (or the refusal) is final: the connect callback once, and
    // the state the outcome calls for, never a CONNECTING that lasts.
    DriveConmonClient(client.c, [] { return false; }, 200);
    QCOMPARE(journal.results.size(), 1);
    AUD_COMPARE(journal.results.first(), result);
    QCOMPARE(int(conmon_client_get_state(client.c)), state);
    QCOMPARE(conmon_client_get_dante_device_name(client.c) != nullptr, state == CONMON_CLIENT_CONNECTED);
    if (state == CONMON_CLIENT_CONNECTED) {
        QCOMPARE(QString::fromLatin1(conmon_client_get_dante_device_name(client.c)), QStringLiteral("TZNPC"));
        // A manual connection keeps no deadline.
        aud_utime next;
        conmon_client_get_next_timeout(client.c, &next);
        QCOMPARE(next.tv_sec, 0);
    } else {
        QCOMPARE(conmon_client_get_socket(client.c), AUD_SOCKET_INVALID);
    }
}

void TestConmonClient::autoConnectFails_data()
{
    QTest::addColumn<QString>("service");
    // The library's own words for the way the attempt ended; the attempt's
    // time-out says neither.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no service") << "none" << kRefusedLine;
    QTest::newRow("refused by service") << "refuse 8"
                                        << "(process_message): CONNECTING->RECONNECT_PENDING (auto-connection failed)";
}

// A failed attempt leaves the client waiting 5 s for the next one, with its
// socket closed so that the next one can open it, and results that say there
// is no connection.
void TestConmonClient::autoConnectFails()
{
    QFETCH(QString, service);
    QFETCH(QString, refusal);
    CConmonServiceRig svc;
    if (service != "none") {
        QVERIFY(svc.start());
        svc.command(service.toLatin1().constData());
    }
    LogEnv env;
    AUD_COMPARE(env.opened, AUD_SUCCESS);
    Client client;
    AUD_COMPARE(conmon_client_new_named(env.env, &client.c, "TZN_DanteListener"), AUD_SUCCESS);
    conmon_client_set_state_changed_callback(client.c, OnState);
    aud_utime started;
    aud_time_now(&started);
    AUD_COMPARE(conmon_client_auto_connect(client.c), AUD_SUCCESS);
    QVERIFY(DriveConmonClient(client.c,
                  [&] { return conmon_client_get_state(client.c) == CONMON_CLIENT_RECONNECT_PENDING; },
                  kWaitMs));
    aud_utime failed;
    aud_time_now(&failed);
    // Refused, not given up on at the attempt's own time-out.
    QVERIFY2(env.log.filter(refusal).size() == 1, qPrintable(env.log.join('\n')));
    QCOMPARE(conmon_client_get_socket(client.c), AUD_SOCKET_INVALID);
    // The results say there is no service, and the next try is 5 s away.
    QVERIFY(!conmon_client_get_dante_device_name(client.c));
    QVERIFY(!conmon_client_get_instance_id(client.c));
    QVERIFY(!conmon_client_get_networks(client.c));
    AUD_COMPARE(conmon_client_subscribe(client.c, OnDone, nullptr, CONMON_CHANNEL_TYPE_STATUS, "amp-1"),
                AUD_ERR_NOTCONN);
    // The next try is due 5 s after the failure, which came between the
    // start and the moment the failure was seen here.
    aud_utime next, early, late;
    conmon_client_get_next_timeout(client.c, &next);
    aud_utime_sub(&early, &next, &started);
    aud_utime_sub(&late, &next, &failed);
    const double fromStart = early.tv_sec + early.tv_usec / 1e6;
    const double fromFailure = late.tv_sec + late.tv_usec / 1e6;
    QVERIFY2(fromStart >= kReconnectS - 0.01 && fromFailure <= kReconnectS + 0.01,
             qPrintable(QStringLiteral("%1 %2").arg(fromStart).arg(fromFailure)));
    AUD_COMPARE(conmon_client_disconnect(client.c), AUD_SUCCESS);
    QCOMPARE(conmon_client_get_state(client.c), CONMON_CLIENT_NO_CONNECTION);
    QCOMPARE(journal.states.last().first, CONMON_CLIENT_NO_CONNECTION);
}

// With an event loop in the environment the loop drives the client: its
// socket handler and its two timers.
void TestConmonClient::eventLoop()
{
    CConmonServiceRig svc;
    QVERIFY(svc.start());
    aud_env *env = nullptr;
    AUD_COMPARE(aud_env_new(&env, nullptr, nullptr), AUD_SUCCESS);
    aud_event_loop *loop = aud_env_get_event_loop(env);
    QVERIFY(loop);
    conmon_client *c = nullptr;
    AUD_COMPARE(conmon_client_new_named(env, &c, "DanteClient"), AUD_SUCCESS);
    auto run = [&](std::function<bool()> done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            const aud_utime step = {0, 20000};
            aud_event_loop_run(loop, &step, nullptr);
        }
        return done();
    };
    AUD_COMPARE(conmon_client_auto_connect(c), AUD_SUCCESS);
    QVERIFY(run([&] { return conmon_client_get_state(c) == CONMON_CLIENT_CONNECTED; }, kWaitMs));
    AUD_COMPARE(conmon_client_register_monitoring_messages(c, OnDone, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                                                           CONMON_CHANNEL_DIRECTION_RX, OnStatus),
                AUD_SUCCESS);
    const QByteArray query = QByteArray::fromHex("0001003200000000");
    AUD_COMPARE(conmon_client_send_control_message(c, OnDone, nullptr, "amp-2", 0xFFFF, &CONMON_VENDOR_ID_AUDINATE,
                                                   query.constData(), query.size(), nullptr),
                AUD_SUCCESS);
    QVERIFY(run([&] { return journal.events.size() == 3; }, kWaitMs));
    QCOMPARE(journal.events, (QStringList{"done", "done", "status:2/1"}));
    // The keepalive timer fires on the loop 3 s after the last request.
    QVERIFY(run([&] { return !svc.received(0x0000).isEmpty(); }, kWaitMs));
    const double gap = svc.received(0x0000).first().value("t").toDouble() - svc.received(0x0400).last().value("t").toDouble();
    QVERIFY2(OnInterval(gap, kKeepaliveS), qPrintable(QString::number(gap)));
    AUD_COMPARE(conmon_client_disconnect(c), AUD_SUCCESS);
    QVERIFY(run([&] { return !svc.received(0x0101).isEmpty(); }, kWaitMs));
    QCOMPARE(conmon_client_get_state(c), CONMON_CLIENT_NO_CONNECTION);
    AUD_COMPARE(conmon_client_free(c), AUD_SUCCESS);
    aud_env_close(env);
}

void TestConmonClient::meteringChannel_data()
{
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<int>("optional");
    QTest::addColumn<int>("result");
    QTest::newRow("port free") << false << 0 << int(AUD_SUCCESS);
    QTest::newRow("port taken, channel optional") << true << 1 << int(AUD_SUCCESS);
    QTest::newRow("port taken, channel required") << true << 0 << int(AUD_ERR_ADDRINUSE);
}

// A client with the metering channel of its own: the channel's port goes to
// the service with the subscription; a port that cannot be had fails the
// creation unless the channel is optional.
void TestConmonClient::meteringChannel()
{
    QFETCH(bool, portTaken);
    QFETCH(int, optional);
    QFETCH(int, result);
    const uint16_t port = 18800;
    int blocker = -1;
    if (portTaken) {
        blocker = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        QCOMPARE(bind(blocker, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    }
    CConmonServiceRig svc;
    QVERIFY(svc.start());
    Env env;
    Client client;
    conmon_client_config config;
    conmon_client_config_init(&config, "TZN_Meter");
    conmon_client_config_set_metering(&config, 1);
    conmon_client_config_set_metering_port(&config, port);
    conmon_client_config_set_metering_optional(&config, optional);
    const aud_error e = conmon_client_new_config(env.env, &config, &client.c);
    if (blocker >= 0)
        close(blocker);
    AUD_COMPARE(e, result);
    if (e != AUD_SUCCESS)
        return;
    AUD_COMPARE(conmon_client_connect(client.c, nullptr, nullptr), AUD_SUCCESS);
    QVERIFY(DriveConmonClient(client.c, [&] { return conmon_client_get_state(client.c) == CONMON_CLIENT_CONNECTED; },
                  kWaitMs));
    AUD_COMPARE(conmon_client_subscribe(client.c, OnDone, nullptr, CONMON_CHANNEL_TYPE_METERING, "amp-1"),
                AUD_SUCCESS);
    QVERIFY(DriveConmonClient(client.c, [&] { return !svc.received(0x0310).isEmpty(); }, kWaitMs));
    QCOMPARE(svc.received(0x0310).first().value("port").toInt(), portTaken ? 0 : int(port));
}

void TestConmonClient::events_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<QStringList>("expected");
    const QByteArray audinate = "\"e_vendor\": \"417564696e617465\", \"e_class\": 65535";
    QTest::newRow("device name unchanged") << QByteArray(R"({"opcode": 1281, "device_name": "TZNPC"})")
                                           << QStringList{};
    QTest::newRow("device name changed") << QByteArray(R"({"opcode": 1281, "device_name": "studio-pc"})")
                                         << QStringList{"devname:studio-pc"};
    QTest::newRow("domain name changed") << QByteArray(R"({"opcode": 1282, "domain": "other.local"})")
                                         << QStringList{"domain:other.local"};
    QTest::newRow("networks changed")
        << QByteArray(R"({"opcode": 1280, "networks": [)"
                      R"({"ifindex": 1, "mac": "020000000001", "up": 1, "speed": 1000, "ip": "127.0.0.1",)"
                      R"( "mask": "255.0.0.0", "gw": "0.0.0.0", "dns": "0.0.0.0"},)"
                      R"({"ifindex": 1, "mac": "020000000002", "up": 1, "speed": 100, "ip": "127.0.0.2",)"
                      R"( "mask": "255.0.0.0", "gw": "0.0.0.0", "dns": "0.0.0.0"}]})")
        << QStringList{"networks:2"};
    QTest::newRow("control message")
        << (R"({"opcode": 1296, "type": 0, "direction": 1, "e_body": "0102030405060708", )" + audinate + "}")
        << QStringList{"control:8"};
    QTest::newRow("status message")
        << (R"({"opcode": 1296, "type": 2, "direction": 1, "e_body": "01020304050607", )" + audinate + "}")
        << QStringList{"status:2/1"};
    QTest::newRow("status message, no handler for tx")
        << (R"({"opcode": 1296, "type": 2, "direction": 0, "e_body": "01020304050607", )" + audinate + "}")
        << QStringList{};
    // An embedded size field below the ConMon header, or past the datagram,
    // never reaches a handler.
    QTest::newRow("embedded size below 24")
        << (R"({"opcode": 1296, "type": 2, "direction": 1, "e_size": 20, "e_body": "0102030405060708", )" +
            audinate + "}")
        << QStringList{};
    QTest::newRow("embedded size past the datagram")
        << (R"({"opcode": 1297, "type": 2, "direction": 1, "source": "amp-1", "e_size": 40, "e_body": "0102", )" +
            audinate + "}")
        << QStringList{};
    QTest::newRow("legacy metering addresses ignored")
        << QByteArray(R"({"opcode": 1312, "direction": 1, "entries": []})") << QStringList{};
}

// The service's events reach the callbacks and handlers they are meant for,
// once and only when something changed.
void TestConmonClient::events()
{
    QFETCH(QByteArray, event);
    QFETCH(QStringList, expected);
    if (!eventService) {
        eventService.reset(new CConmonServiceRig);
        QVERIFY(eventService->start());
    }
    CConmonServiceRig &svc = *eventService;
    Env env;
    Client client;
    AUD_COMPARE(conmon_client_new_named(env.env, &client.c, "TZN_DanteListener"), AUD_SUCCESS);
    conmon_client *c = client.c;
    conmon_client_set_dante_device_name_changed_callback(c, OnDeviceName);
    conmon_client_set_dns_domain_name_changed_callback(c, OnDomainName);
    conmon_client_set_networks_changed_callback(c, OnNetworks);
    AUD_COMPARE(conmon_client_connect(c, OnDone, nullptr), AUD_SUCCESS);
    QVERIFY(DriveConmonClient(c, [&] { return journal.results.size() == 1; }, kWaitMs));
    AUD_COMPARE(conmon_client_register_control_messages(c, OnDone, nullptr, OnControl), AUD_SUCCESS);
    AUD_COMPARE(conmon_client_register_monitoring_messages(c, OnDone, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                                                           CONMON_CHANNEL_DIRECTION_RX, OnStatus),
                AUD_SUCCESS);
    QVERIFY(DriveConmonClient(c, [&] { return journal.results.size() == 3; }, kWaitMs));
    journal.events.clear();
    svc.command(("event " + event).constData());
    DriveConmonClient(c, [] { return false; }, 200);
    QCOMPARE(journal.events, expected);
    QCOMPARE(conmon_client_get_state(c), CONMON_CLIENT_CONNECTED);
}

void TestConmonClient::requestTable()
{
    CConmonServiceRig svc;
    QVERIFY(svc.start());
    Env env;
    Client client;
    AUD_COMPARE(conmon_client_new_named(env.env, &client.c, "TZN_DanteController"), AUD_SUCCESS);
    AUD_COMPARE(conmon_client_connect(client.c, nullptr, nullptr), AUD_SUCCESS);
    QVERIFY(DriveConmonClient(client.c, [&] { return conmon_client_get_state(client.c) == CONMON_CLIENT_CONNECTED; },
                  kWaitMs));
    for (int i = 0; i < CONMON_CLIENT_MAX_REQUESTS; i++)
        AUD_COMPARE(conmon_client_send_noop(client.c, OnDone, nullptr), AUD_SUCCESS);
    QCOMPARE(int(conmon_client_get_requests_in_use(client.c)), CONMON_CLIENT_MAX_REQUESTS);
    AUD_COMPARE(conmon_client_send_noop(client.c, OnDone, nullptr), AUD_ERR_NOBUFS);
    // One that wants no answer takes no slot.
    AUD_COMPARE(conmon_client_send_noop(client.c, nullptr, nullptr), AUD_SUCCESS);
    QVERIFY(DriveConmonClient(client.c, [&] { return journal.results.size() == CONMON_CLIENT_MAX_REQUESTS; },
                  kWaitMs));
    QCOMPARE(int(conmon_client_get_requests_in_use(client.c)), 0);
    for (aud_error r : journal.results)
        AUD_COMPARE(r, AUD_SUCCESS);
    // Sequence numbers run on from the Connect's 1 without a gap.
    QVERIFY(DriveConmonClient(client.c, [&] { return svc.received().size() == CONMON_CLIENT_MAX_REQUESTS + 2; },
                  kWaitMs));
    for (int i = 0; i < svc.received().size(); i++)
        QCOMPARE(svc.received()[i].value("seqnum").toInt(), i + 1);
    // A body over 1448 bytes never leaves.
    QByteArray big(CONMON_MESSAGE_MAX_BODY + 1, 'x');
    AUD_COMPARE(conmon_client_send_control_message(client.c, OnDone, nullptr, "amp-1", 0xFFFF,
                                                   &CONMON_VENDOR_ID_AUDINATE, big.constData(), big.size(), nullptr),
                AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(conmon_client_send_control_message(client.c, OnDone, nullptr, "amp-1", 0xFFFF,
                                                   &CONMON_VENDOR_ID_AUDINATE, big.constData(), 7, nullptr),
                AUD_ERR_MSGSIZE);
}

void TestConmonClient::session()
{
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty())
        QSKIP("tshark is not installed");

    QProcess tshark;
    struct Stop {
        QProcess &p;
        ~Stop()
        {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    } stopTshark{tshark};
    tshark.start(QStringLiteral("tshark"), {"-i", "lo", "-l", "-n", "-f", "udp dst port 8900", "-T", "fields",
                                            "-E", "separator=,", "-e", "frame.time_epoch", "-e", "udp.length",
                                            "-e", "udp.payload"});
    QVERIFY(tshark.waitForStarted(60000));
    {
        QByteArray err;
        QElapsedTimer t;
        t.start();
        while (!err.contains("Capturing on") && t.elapsed() < kWaitMs) {
            tshark.waitForReadyRead(100);
            err += tshark.readAllStandardError();
        }
        QVERIFY2(err.contains("Capturing on"), err.constData());
    }

    CConmonServiceRig svc;
    QVERIFY(svc.start());
    svc.command("downgrade 0x1300");
    LogEnv env;
    AUD_COMPARE(env.opened, AUD_SUCCESS);
    Client client;
    conmon_client *c = nullptr;
    AUD_COMPARE(conmon_client_new_named(env.env, &client.c, "TZN_DanteListener"), AUD_SUCCESS);
    c = client.c;
    conmon_client_set_state_changed_callback(c, OnState);
    conmon_client_set_subscriptions_changed_callback(c, OnChanged);
    AUD_COMPARE(conmon_client_auto_connect(c), AUD_SUCCESS);
    auto stateIs = [&](conmon_client_state s) { return [=] { return conmon_client_get_state(c) == s; }; };
    QVERIFY(DriveConmonClient(c, stateIs(CONMON_CLIENT_CONNECTED), kWaitMs));

    // Connect as 1 at 0x1500, "Invalid size" from the older service, Connect
    // again as 2 at its 0x1300; CONNECTING throughout.
    const QList<QJsonObject> connects = svc.received(0x0100);
    QCOMPARE(connects.size(), 2);
    QCOMPARE(connects[0].value("seqnum").toInt(), 1);
    QCOMPARE(connects[0].value("vers").toInt(), 0x1500);
    QCOMPARE(connects[0].value("size").toInt(), 44);
    QCOMPARE(connects[0].value("keepalive").toInt(), 10);
    QCOMPARE(connects[0].value("name").toString(), QStringLiteral("TZN_DanteListener"));
    QCOMPARE(connects[1].value("seqnum").toInt(), 2);
    QCOMPARE(connects[1].value("vers").toInt(), 0x1300);
    QCOMPARE(connects[1].value("size").toInt(), 11 + 17);
    QCOMPARE(journal.states.size(), 2);
    QCOMPARE(journal.states[0].first, CONMON_CLIENT_CONNECTING);
    QCOMPARE(journal.states[1].first, CONMON_CLIENT_CONNECTED);
    QCOMPARE(int(conmon_client_get_protocol_version(c)), 0x1300);
    QCOMPARE(QString::fromLatin1(conmon_client_get_dante_device_name(c)), QStringLiteral("TZNPC"));
    QCOMPARE(QString::fromLatin1(conmon_client_get_dns_domain_name(c)), QStringLiteral("quorvane.local"));
    QCOMPARE(int(conmon_client_get_instance_id(c)->process_id), 0x4321);
    QCOMPARE(int(conmon_client_get_networks(c)->count), 1);
    QCOMPARE(conmon_client_get_networks(c)->interfaces[0].ifindex, if_nametoindex("lo"));

    // Subscriptions: the second response repeats amp-1 unchanged and brings
    // amp-2; only amp-2 is reported, after the request's completion.
    AUD_COMPARE(conmon_client_register_monitoring_messages(c, OnDone, nullptr, CONMON_CHANNEL_TYPE_STATUS,
                                                           CONMON_CHANNEL_DIRECTION_RX, OnStatus),
                AUD_SUCCESS);
    AUD_COMPARE(conmon_client_subscribe(c, OnDone, nullptr, CONMON_CHANNEL_TYPE_STATUS, "amp-1"), AUD_SUCCESS);
    QVERIFY(DriveConmonClient(c, [&] { return journal.results.size() == 2; }, kWaitMs));
    QCOMPARE(journal.changedNames, QStringList{"amp-1"});
    journal.events.clear();
    AUD_COMPARE(conmon_client_subscribe(c, OnDone, nullptr, CONMON_CHANNEL_TYPE_STATUS, "amp-2"), AUD_SUCCESS);
    QVERIFY(DriveConmonClient(c, [&] { return journal.results.size() == 3; }, kWaitMs));
    QCOMPARE(journal.events, (QStringList{"done", "changed:amp-2"}));
    const conmon_subscription *amp1 = conmon_client_find_subscription(c, CONMON_CHANNEL_TYPE_STATUS, "amp-1");
    QVERIFY(amp1);
    QCOMPARE(int(conmon_subscription_get_status(amp1)), int(CONMON_SUBSCRIPTION_STATUS_UNICAST));
    QVERIFY(conmon_subscription_get_instance_id(amp1));
    conmon_instance_id amp1Id = {kAmp1, 0x0101};
    QCOMPARE(QString::fromLatin1(conmon_client_get_device_name_by_instance_id(c, &amp1Id)), QStringLiteral("amp-1"));
    // A status change announced by the service reaches the callback once.
    journal.events.clear();
    svc.command("status amp-1 0x0012");
    QVERIFY(DriveConmonClient(c, [&] { return !journal.events.isEmpty(); }, kWaitMs));
    DriveConmonClient(c, [] { return false; }, 100);
    QCOMPARE(journal.events, QStringList{"changed:amp-1"});
    QCOMPARE(int(journal.changedStatus.last()), int(CONMON_SUBSCRIPTION_STATUS_MULTICAST));

    // A control message: acknowledged, then answered by a status message of
    // the device; one to an unknown device is refused with "Not Found".
    journal.events.clear();
    journal.results.clear();
    const QByteArray query = QByteArray::fromHex("0001003200000000aabb");
    const aud_utime timeout = {3, 0};
    AUD_COMPARE(conmon_client_send_control_message(c, OnDone, nullptr, "amp-1", 0xFFFF, &CONMON_VENDOR_ID_AUDINATE,
                                                   query.constData(), query.size(), &timeout),
                AUD_SUCCESS);
    QVERIFY(DriveConmonClient(c, [&] { return journal.events.size() == 2; }, kWaitMs));
    QCOMPARE(journal.events, (QStringList{"done", "status:2/1"}));
    AUD_COMPARE(journal.results.first(), AUD_SUCCESS);
    QCOMPARE(journal.bodies.first(), query);
    QVERIFY(conmon_instance_id_equal(&journal.sources.first(), &amp1Id));
    const QJsonObject sent = svc.received(0x0400).last();
    QCOMPARE(sent.value("dest").toString(), QStringLiteral("amp-1"));
    QCOMPARE(sent.value("size").toInt(), 76 + query.size());
    QCOMPARE(sent.value("e_size").toInt(), 24 + query.size());
    QCOMPARE(sent.value("timeout_s").toInt(), 3);
    AUD_COMPARE(conmon_client_send_control_message(c, OnDone, nullptr, "ghost", 0xFFFF, &CONMON_VENDOR_ID_AUDINATE,
                                                   query.constData(), query.size(), &timeout),
                AUD_SUCCESS);
    QVERIFY(DriveConmonClient(c, [&] { return journal.results.size() == 2; }, kWaitMs));
    AUD_COMPARE(journal.results.last(), AUD_ERR_NOTFOUND);
    const double lastRequest = svc.received().last().value("t").toDouble();

    // Idle: a keepalive 3 s after the last request.
    QVERIFY(DriveConmonClient(c, [&] { return !svc.received(0x0000).isEmpty(); }, kWaitMs));
    svc.command("silent");
    const double keepalive = svc.received(0x0000).first().value("t").toDouble();
    QVERIFY2(OnInterval(keepalive - lastRequest, kKeepaliveS), qPrintable(QString::number(keepalive - lastRequest)));

    // Silence: the keepalive's answer was the last word, so 10 s later the
    // client says "Disconnect" and waits to reconnect.
    QVERIFY(DriveConmonClient(c, stateIs(CONMON_CLIENT_RECONNECT_PENDING), kWaitMs));
    QVERIFY(DriveConmonClient(c, [&] { return !svc.received(0x0101).isEmpty(); }, kWaitMs));
    svc.command("vanish");
    const double disconnect = svc.received(0x0101).first().value("t").toDouble();
    QVERIFY2(OnInterval(disconnect - keepalive, kConnectedTimeoutS),
             qPrintable(QString::number(disconnect - keepalive)));
    QVERIFY(svc.received(0x0000).size() >= 3); // keepalives went on meanwhile
    QVERIFY(!conmon_client_get_dante_device_name(c));
    const double pending = journal.states.last().second;

    // Gone: the next Connect, 5 s later, is refused, not left to its own
    // time-out.
    const int before = journal.states.size();
    const int refusedBefore = env.log.filter(kRefusedLine).size();
    QVERIFY(DriveConmonClient(c, [&] { return journal.states.size() >= before + 2; }, kWaitMs));
    QCOMPARE(journal.states[before].first, CONMON_CLIENT_CONNECTING);
    QCOMPARE(journal.states[before + 1].first, CONMON_CLIENT_RECONNECT_PENDING);
    const double attempt1 = journal.states[before].second;
    QVERIFY2(OnInterval(attempt1 - pending, kReconnectS), qPrintable(QString::number(attempt1 - pending)));
    QCOMPARE(env.log.filter(kRefusedLine).size(), refusedBefore + 1);

    // Back: the following attempt, 5 s on, connects again.
    svc.command("return");
    svc.command("speak");
    QVERIFY(DriveConmonClient(c, stateIs(CONMON_CLIENT_CONNECTED), kWaitMs));
    const double attempt2 = journal.states[before + 2].second;
    QCOMPARE(journal.states[before + 2].first, CONMON_CLIENT_CONNECTING);
    QVERIFY2(OnInterval(attempt2 - journal.states[before + 1].second, kReconnectS),
             qPrintable(QString::number(attempt2 - journal.states[before + 1].second)));
    QCOMPARE(svc.received(0x0100).last().value("vers").toInt(), 0x1300);

    // tshark's reading of the wire: the two first Connects' sizes and the
    // keepalive's distance from the request before it.
    DriveConmonClient(c, [] { return false; }, 300);
    tshark.terminate();
    QVERIFY(tshark.waitForFinished(10000));
    struct Datagram {
        double t;
        int length;
        QByteArray payload;
    };
    QList<Datagram> wire;
    for (const QByteArray &line : tshark.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(',');
        if (f.size() == 3)
            wire.append({f[0].toDouble(), f[1].toInt(), QByteArray::fromHex(f[2])});
    }
    auto opcode = [](const QByteArray &p) { return p.size() >= 10 ? (uint8_t(p[6]) | uint8_t(p[7]) << 8) : -1; };
    auto seqnum = [](const QByteArray &p) { return p.size() >= 10 ? (uint8_t(p[4]) | uint8_t(p[5]) << 8) : -1; };
    QVERIFY(wire.size() >= 10);
    QCOMPARE(opcode(wire[0].payload), 0x0100);
    QCOMPARE(wire[0].length, 8 + 44);
    QCOMPARE(seqnum(wire[0].payload), 1);
    QCOMPARE(opcode(wire[1].payload), 0x0100);
    QCOMPARE(wire[1].length, 8 + 28);
    int k = 0;
    while (k < wire.size() && opcode(wire[k].payload) != 0x0000)
        k++;
    QVERIFY(k > 0 && k < wire.size());
    QCOMPARE(wire[k].length, 8 + 10);
    const double gap = wire[k].t - wire[k - 1].t;
    QVERIFY2(OnInterval(gap, kKeepaliveS), qPrintable(QString::number(gap)));
}

namespace {

struct ChannelRig {
    aud_env *env = nullptr;
    conmon_networks networks{};
    aud_interface interfaces[CONMON_MAX_NETWORKS]{};
    conmon_subscription_table *t1 = nullptr, *t2 = nullptr;
    conmon_channels *set = nullptr;
    conmon_channel *channel = nullptr;
    int delivered = 0;
    QList<int> senders; // the last byte of each delivered message's source device, in order
    int sender = -1;
    sockaddr_in to{};

    bool open(conmon_channel_type type = CONMON_CHANNEL_TYPE_METERING, int loopback = 1)
    {
        aud_env_open(&env);
        const uint32_t lo = if_nametoindex("lo");
        networks.count = 1;
        networks.interfaces[0].ifindex = lo;
        networks.interfaces[0].ip_address = htonl(INADDR_LOOPBACK);
        if (aud_interface_find_by_index(&interfaces[0], lo) != AUD_SUCCESS)
            return false;
        conmon_subscription_table_new(4, &t1);
        conmon_subscription_table_new(4, &t2);
        set = conmon_channels_new(env, interfaces, &networks, 1u << type, loopback);
        channel = conmon_channels_get_channel(set, type);
        if (!channel)
            return false;
        if (type == CONMON_CHANNEL_TYPE_METERING) {
            if (conmon_channel_initialise_remote_unicast(channel, 0, t1, t2) != AUD_SUCCESS)
                return false;
        } else if (conmon_channel_initialise_remote_multicast(channel, CONMON_SERIAL_PORT,
                                                              htonl(CONMON_SERIAL_GROUP)) != AUD_SUCCESS ||
                   conmon_channels_initialise(set) != AUD_SUCCESS) {
            return false;
        }
        conmon_channel_set_callback(channel, [](conmon_channel *, const conmon_message *m, void *ctx) {
            auto *rig = static_cast<ChannelRig *>(ctx);
            ++rig->delivered;
            rig->senders.append(conmon_message_get_source_instance_id(m).device_id.data[7]);
        }, this);
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(conmon_channel_get_port(channel));
        return sender >= 0 && (type != CONMON_CHANNEL_TYPE_METERING || conmon_channel_get_port(channel) != 0);
    }
    ~ChannelRig()
    {
        if (sender >= 0)
            close(sender);
        conmon_channels_delete(set);
        conmon_subscription_table_free(t1);
        conmon_subscription_table_free(t2);
        aud_env_close(env);
    }
    void send(const QByteArray &d)
    {
        sendto(sender, d.constData(), size_t(d.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    // Processes the set (each pass reads what has arrived) until done()
    // holds: false on a process error, or when it still does not hold after
    // timeoutMs (a datagram that never came).
    bool processUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs)
    {
        bool processed = true;
        const bool ended = WaitFor(
            [&] {
                processed = conmon_channels_process(set) == AUD_SUCCESS;
                return !processed || done();
            },
            timeoutMs, WaitTurn::RunEvents);
        return ended && processed;
    }
};

QByteArray Message(int sizeField, int length, uint16_t seqnum = 7, uint8_t device = 0x55)
{
    QByteArray m(length, '\0');
    if (length >= 24) {
        m[2] = char(sizeField >> 8);
        m[3] = char(sizeField);
        m[4] = char(seqnum >> 8);
        m[5] = char(seqnum);
        m[15] = char(device);
        memcpy(m.data() + 16, "Audinate", 8);
    } else if (length >= 4) {
        m[2] = char(sizeField >> 8);
        m[3] = char(sizeField);
    }
    return m;
}

} // namespace

void TestConmonClient::channelReceive_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<int>("delivered");
    QTest::newRow("whole message") << QList<QByteArray>{Message(40, 40)} << 1;
    QTest::newRow("header only") << QList<QByteArray>{Message(24, 24)} << 1;
    QTest::newRow("23 bytes") << QList<QByteArray>{Message(23, 23)} << 0;
    QTest::newRow("size says 100, 90 arrive") << QList<QByteArray>{Message(100, 90)} << 0;
    QTest::newRow("size below the header") << QList<QByteArray>{Message(20, 24)} << 0;
    QTest::newRow("larger than any message") << QList<QByteArray>{Message(1480, 1480)} << 0;
    QTest::newRow("same seqnum and sender twice") << QList<QByteArray>{Message(40, 40), Message(40, 40)} << 1;
    QTest::newRow("same seqnum, other sender")
        << QList<QByteArray>{Message(40, 40, 7, 0x55), Message(40, 40, 7, 0x56)} << 2;
    QTest::newRow("our own message") << QList<QByteArray>{Message(40, 40, 7, 0x77)} << 0;
}

void TestConmonClient::channelReceive()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(int, delivered);
    ChannelRig rig;
    QVERIFY(rig.open());
    conmon_instance_id own = {{{0, 0, 0, 0, 0, 0, 0, 0x77}}, 0};
    conmon_channels_set_instance_id(rig.set, &own);
    for (const QByteArray &d : datagrams)
        rig.send(d);
    // A valid message of another sender after them, on the same socket:
    // once it is delivered, every datagram before it has been read, so one
    // that must not be delivered (or a second copy) has had its chance.
    constexpr uint8_t kMarker = 0x66;
    rig.send(Message(40, 40, 900, kMarker));
    QVERIFY(rig.processUntil([&rig] { return rig.senders.contains(kMarker); }));
    QCOMPARE(rig.delivered, delivered + 1);
    QCOMPARE(rig.senders.last(), int(kMarker));
    // Nothing left behind, and a second pass finds nothing.
    AUD_COMPARE(conmon_channels_process(rig.set), AUD_SUCCESS);
    QCOMPARE(rig.delivered, delivered + 1);
}

void TestConmonClient::channelHistory()
{
    conmon_channel_history h;
    conmon_channel_history_init(&h);
    const conmon_instance_id a = {{{1, 2, 3, 4, 5, 6, 7, 8}}, 9};
    aud_mtime t0 = {1000, 0};
    aud_mtime t = t0;
    // Seen on the second network within the window: a duplicate, and the
    // entry now knows both networks.
    QCOMPARE(conmon_channel_history_check(&h, &a, 5, 0, nullptr, &t), 1);
    t.usec = 999999;
    t.sec = 1001;
    QCOMPARE(conmon_channel_history_check(&h, &a, 5, 1, nullptr, &t), 0);
    QCOMPARE(int(h.entries[0].networks), 3);
    // Two seconds after the first arrival it is new again.
    t.sec = 1002;
    t.usec = 0;
    QCOMPARE(conmon_channel_history_check(&h, &a, 5, 0, nullptr, &t), 1);
    // 32 further messages: the ring forgets the oldest.
    conmon_channel_history_init(&h);
    t = t0;
    for (uint16_t s = 0; s < CONMON_CHANNEL_HISTORY_CAPACITY + 1; s++)
        QCOMPARE(conmon_channel_history_check(&h, &a, s, 0, nullptr, &t), 1);
    QCOMPARE(conmon_channel_history_check(&h, &a, 0, 0, nullptr, &t), 1);
    QCOMPARE(conmon_channel_history_check(&h, &a, 2, 0, nullptr, &t), 0);
}

void TestConmonClient::multicastLoopback_data()
{
    QTest::addColumn<int>("loopback");
    QTest::newRow("loopback on") << 1;
    QTest::newRow("loopback off") << 0;
}

// On Linux the sending socket decides whether a group message reaches the
// receivers of the same host, so the set's loopback flag lands on its
// transmit sockets. The serial channel of one client is heard by another
// client's on this host; the sender never hears itself. (Over the loopback
// interface the datagram comes back whatever the flag says, so only the
// option itself tells the two rows apart.)
void TestConmonClient::multicastLoopback()
{
    QFETCH(int, loopback);
    ChannelRig sender, receiver;
    QVERIFY(sender.open(CONMON_CHANNEL_TYPE_SERIAL, loopback));
    QVERIFY(receiver.open(CONMON_CHANNEL_TYPE_SERIAL, 1));
    QVERIFY(conmon_channels_transmits_multicast(sender.set));
    int on = -1;
    socklen_t len = sizeof on;
    QCOMPARE(getsockopt(conmon_channels_get_tx_socket(sender.set, 0), IPPROTO_IP, IP_MULTICAST_LOOP, &on, &len), 0);
    QCOMPARE(on, loopback);
    const conmon_instance_id self = {{{0, 0, 0, 0, 0, 0, 0, 0x77}}, 1};
    const conmon_instance_id other = {{{0, 0, 0, 0, 0, 0, 0, 0x78}}, 1};
    conmon_channels_set_instance_id(sender.set, &self);
    conmon_channels_set_instance_id(receiver.set, &other);
    // An eight-byte message of the client's own on its serial channel.
    const auto send = [](ChannelRig &rig, const conmon_instance_id &source, const char *text) {
        conmon_message m;
        memset(&m, 0, CONMON_MESSAGE_HEAD_SIZE);
        if (conmon_message_set_contents(&m, 3, &CONMON_VENDOR_ID_AUDINATE, text, 8) != AUD_SUCCESS)
            return false;
        conmon_message_set_source_instance_id(&m, &source);
        conmon_channel_next_seqnum(rig.channel, &m);
        return conmon_channel_send_message(rig.channel, &m) == AUD_SUCCESS;
    };
    QVERIFY(send(sender, self, "serial!!"));
    QVERIFY(receiver.processUntil([&receiver] { return receiver.delivered >= 1; }));
    QCOMPARE(receiver.senders, QList<int>{0x77});
    // The receiver answers on the group once it has the message: the sender
    // hears that answer after its own message came back to it, so when the
    // answer is there, a message of its own that it failed to drop would be
    // there too.
    QVERIFY(send(receiver, other, "answer!!"));
    QVERIFY(sender.processUntil([&sender] { return sender.senders.contains(0x78); }));
    // With loopback on, the set drops what comes back from itself. (With it
    // off the library leaves that to the network, and over the loopback
    // interface the sender's own message does come back to it.)
    if (loopback)
        QCOMPARE(sender.senders, QList<int>{0x78});
    AUD_COMPARE(conmon_channels_process(receiver.set), AUD_SUCCESS);
    QCOMPARE(receiver.delivered, 1);
}

// The metering channel sends to every subscriber address of its first table.
void TestConmonClient::sendToSubscribers()
{
    ChannelRig rig;
    QVERIFY(rig.open());
    ChannelRig peer;
    QVERIFY(peer.open());
    conmon_subscription *s = nullptr;
    AUD_COMPARE(conmon_subscription_table_add_name(rig.t1, CONMON_CHANNEL_TYPE_METERING, "listener", 0,
                                                   CONMON_SUBSCRIPTION_STATUS_UNICAST, &s),
                AUD_SUCCESS);
    conmon_address_list a{};
    a.count = 1;
    a.valid = 1;
    a.addresses[0].addr = htonl(INADDR_LOOPBACK);
    a.addresses[0].port = conmon_channel_get_port(peer.channel);
    conmon_subscription_set_addresses(s, &a);
    conmon_subscription_update_sockaddrs(s);
    conmon_message m;
    memset(&m, 0, CONMON_MESSAGE_HEAD_SIZE);
    AUD_COMPARE(conmon_message_set_contents(&m, 1, &CONMON_VENDOR_ID_AUDINATE, "levels..", 8), AUD_SUCCESS);
    AUD_COMPARE(conmon_channel_send_message(rig.channel, &m), AUD_SUCCESS);
    QVERIFY(peer.processUntil([&peer] { return peer.delivered >= 1; }));
    AUD_COMPARE(conmon_channels_process(peer.set), AUD_SUCCESS);
    QCOMPARE(peer.delivered, 1);
}

namespace {
QStringList g_logLines;
void CollectLog(aud_logger *, const char *, aud_log_level, const char *text, size_t len)
{
    g_logLines.append(QString::fromLatin1(text, int(len)));
}
} // namespace

// Transmit sockets opened again (after a reconnect) get their outgoing
// interface set again; the mark of the old socket does not stand for them.
void TestConmonClient::txInterfaceAfterReopen()
{
    aud_logger *logger = aud_logger_new();
    QVERIFY(logger);
    aud_logger_set_level(logger, AUD_LOG_INFO);
    aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_INFO);
    aud_logger_set_callback(logger, CollectLog);
    for (aud_log_output o : {AUD_LOG_OUTPUT_STDOUT, AUD_LOG_OUTPUT_STDERR, AUD_LOG_OUTPUT_FILE, AUD_LOG_OUTPUT_DEBUGGER})
        aud_logger_set_output_level(logger, o, AUD_LOG_NONE);
    aud_env *env = nullptr;
    AUD_COMPARE(aud_env_new(&env, logger, nullptr), AUD_SUCCESS);
    conmon_networks networks{};
    aud_interface interfaces[CONMON_MAX_NETWORKS]{};
    networks.count = 1;
    networks.interfaces[0].ifindex = if_nametoindex("lo");
    networks.interfaces[0].ip_address = htonl(INADDR_LOOPBACK);
    AUD_COMPARE(aud_interface_find_by_index(&interfaces[0], networks.interfaces[0].ifindex), AUD_SUCCESS);
    conmon_channels *set = conmon_channels_new(env, interfaces, &networks, 1u << CONMON_CHANNEL_TYPE_SERIAL, 1);
    QVERIFY(set);
    AUD_COMPARE(conmon_channel_initialise_remote_multicast(conmon_channels_get_channel(set, CONMON_CHANNEL_TYPE_SERIAL),
                                                           CONMON_SERIAL_PORT, htonl(CONMON_SERIAL_GROUP)),
                AUD_SUCCESS);
    const QString set0 = QStringLiteral("Set multicast interface for tx multicast socket on network 0");
    g_logLines.clear();
    AUD_COMPARE(conmon_channels_initialise(set), AUD_SUCCESS);
    QCOMPARE(g_logLines.filter(set0).size(), 1);
    conmon_channels_close_tx_sockets(set);
    AUD_COMPARE(conmon_channels_initialise(set), AUD_SUCCESS);
    QCOMPARE(g_logLines.filter(set0).size(), 2);
    conmon_channels_close_tx_sockets(set);
    conmon_channels_delete(set);
    aud_env_close(env);
    aud_logger_free(logger);
}

int main(int argc, char **argv)
{
    // The whole test lives in a network namespace of its own, so that port
    // 8900 and the loopback capture are ours alone. Children inherit it.
    g_privateNetwork = unshare(CLONE_NEWNET) == 0;
    QCoreApplication app(argc, argv);
    TestConmonClient test;
    return TznTestMain::Exec(&test, argc, argv);
}

#include "tst_conmon_client.moc"
