// The CMM client: its message codec judged by the stand-in service's own
// decoder, and its session against that service in a private network.
#include "test_main.h"

#include <QtTest>

#include <unistd.h>

#include <cstring>

#include "aud_env.h"
#include "cmm_client.h"
#include "cmm_service_rig.h"

namespace {

// The callback is a plain function with no user pointer passed here, so what it learns goes into
// these file-wide variables. They describe one client at a time: a new CClient clears them.
unsigned g_flags = 0;
aud_error g_result = AUD_SUCCESS;
int g_calls = 0;

// Flags are ORed together, so several events between two checks all stay visible, while the result
// is overwritten and tells only how the latest event ended. A test that wants to see the effect of
// one step sets g_flags to 0 just before it.
void OnEvent(cmm_client *, unsigned flags, aud_error result)
{
    g_flags |= flags;
    g_result = result;
    ++g_calls;
}

// Builds an interface that differs from the others by name and by the last MAC byte:
// Iface(L"eth1", 2) has 02:00:00:00:00:02. Zeroing the whole struct first leaves a terminator
// behind the name, as at most CMM_INTERFACE_NAME_LENGTH - 1 characters are copied.
cmm_interface Iface(const wchar_t *name, uint8_t last)
{
    cmm_interface i;
    std::memset(&i, 0, sizeof i);
    wcsncpy(i.name, name, CMM_INTERFACE_NAME_LENGTH - 1);
    const uint8_t mac[6] = {0x02, 0, 0, 0, 0, last};
    std::memcpy(i.mac, mac, 6);
    return i;
}

// Copies as many bytes as the header states, not the whole buffer, so the body must be written
// before this is called.
QByteArray Datagram(const dgcp2_message &m)
{
    return QByteArray(reinterpret_cast<const char *>(m.msg), dgcp2_header_get_length(&m));
}

// The form in which the service's decoder shows an interface: a pair of name and MAC text.
QJsonArray Entry(const QString &name, const QString &mac)
{
    return QJsonArray{name, mac};
}

// A started client against the stand-in service, processed until done()
// holds or the time is up.
class CClient
{
public:
    // The environment must be open before the client is made from it. Clearing the globals here
    // keeps the events of an earlier test out of this one.
    CClient()
    {
        aud_env_open(&env);
        client = cmm_client_new(env);
        g_flags = 0;
        g_calls = 0;
        g_result = AUD_SUCCESS;
    }
    // Undoes the constructor in reverse: the client goes before the environment it was made from.
    // Stop runs here even if the test has stopped the client itself, and also when a failed check
    // leaves the test early.
    ~CClient()
    {
        cmm_client_stop(client);
        cmm_client_close(client);
        cmm_client_delete(client);
        aud_env_close(env);
    }
    // The callback is set before the start so that the events of the connect are not missed.
    // Keepalive times are changed only if both are given; otherwise the client's defaults hold.
    // The first step that fails ends it with false.
    bool Init(const aud_utime *send = nullptr, const aud_utime *recv = nullptr)
    {
        if (cmm_client_init(client, "tzn-test") != AUD_SUCCESS)
            return false;
        cmm_client_set_event_callback(client, OnEvent);
        if (send && recv && cmm_client_set_keepalive_times(client, send, recv) != AUD_SUCCESS)
            return false;
        return cmm_client_start(client) == AUD_SUCCESS;
    }
    // Nothing happens in the client unless it is processed, so this loop drives it. Processing
    // follows each wait whether or not data came, because keepalives and the silence limit depend
    // on time alone. done() is asked once more at the end, so a condition met in the last pass
    // still counts.
    template <typename Done>
    bool ProcessUntil(Done done, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            // 20 ms, set afresh for each pass, which bounds how late a timer of the client can be
            // noticed.
            aud_utime step{0, 20000};
            aud_socket_wait_readable(cmm_client_get_socket(client), &step);
            cmm_client_process(client, nullptr);
        }
        return done();
    }
    // Being connected is not enough for the tests: the getters return null until the interfaces
    // and the status are known, and the tests use both without a further check.
    bool Ready()
    {
        return ProcessUntil([this] {
            return cmm_client_get_state(client) == CMM_CONNECTION_CONNECTED && cmm_client_get_interfaces(client) &&
                   cmm_client_get_status(client);
        });
    }

    // Both are owned by this object; they are public so that tests can pass the client straight to
    // the cmm_client functions.
    aud_env *env = nullptr;
    cmm_client *client = nullptr;
};

} // namespace

// The codec, reader and builder tests work in memory and always run. Those with a session check
// m_skip first, then start the service with their own settings, then a client.
class TestCmmClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void codecAgainstIndependentDecoder_data();
    void codecAgainstIndependentDecoder();
    void readersKeepTheirRoomAndRefuseShortRoots_data();
    void readersKeepTheirRoomAndRefuseShortRoots();
    void configBuilders();
    void connectMirrorsTheService();
    void setConfigSendsBothEntries();
    void refusedAndMalformedAnswers_data();
    void refusedAndMalformedAnswers();
    void startWhileSetConfigPendingIsRefused();
    void keepalivesAndGivingUp();

private:
    // Shared by all tests and started again by each session test. Their exact counts, such as one
    // connect received, need the record of messages to begin empty at each Start.
    CCmmServiceRig m_rig;
    // Empty if the private network could be entered; otherwise the reason, shown by each skipped
    // test.
    QString m_skip;
};

// Qt Test runs this before the other slots, so the network is in place before any client exists. A
// failure is only remembered here, which lets the tests without a session run all the same.
void TestCmmClient::initTestCase()
{
    m_skip = CCmmServiceRig::EnterPrivateNetwork();
}

void TestCmmClient::codecAgainstIndependentDecoder_data()
{
    QTest::addColumn<int>("kind");
    // A request and its answer share an opcode but differ in body, so the decoder must be told who
    // sent the message. Kinds 0 and 1 are such a pair, as are 2 and 4.
    QTest::addColumn<bool>("fromService");
    QTest::addColumn<QByteArray>("expectedBody"); // JSON
    QTest::newRow("connect: process entry") << 0 << false << QByteArray(R"(["tzn-test", 4242, 1])");
    QTest::newRow("connect answer: info") << 1 << true << QByteArray(R"({"version": [4, 2, 7], "max_networks": 2})");
    QTest::newRow("set config, two entries, second empty")
        << 2 << false
        << QByteArray(R"({"flags": 1, "config": [["eth1", "02:00:00:00:00:02"], ["", "00:00:00:00:00:00"]], "lock": null})");
    // In a raw string the escape stays as written and the JSON parser turns it into the one
    // character that the wide string of kind 3 holds. A name outside Latin letters thus goes
    // through the text conversion.
    QTest::newRow("set config with lock") << 3 << false << QByteArray(R"({"flags": 3, "config": [["\u30a2", "02:00:00:00:00:05"]], "lock": 1})");
    // The id 70000 is above 65535, so it would come out wrong if a process id were cut to 16 bits.
    // The pending entries are in the opposite order to their MACs, which shows that order is kept.
    QTest::newRow("status, changing")
        << 4 << true
        << QByteArray(R"({"status": 2, "device_name": "pc-dante", "current": [["eth0", "02:00:00:00:00:01"]],
                          "pending": [["eth1", "02:00:00:00:00:02"], ["eth0", "02:00:00:00:00:01"]],
                          "processes": [["a", 1, 0], ["b", 70000, 1]]})");
}

// Each kind fills a struct, writes it with the client's codec and compares the service's decoding
// with the expected JSON. Kinds 2 to 4 also go back through the client's own reader, which alone
// could not reveal a mistake made alike in writer and reader.
void TestCmmClient::codecAgainstIndependentDecoder()
{
    QFETCH(int, kind);
    QFETCH(bool, fromService);
    QFETCH(QByteArray, expectedBody);
    dgcp2_message m;
    dgcp2_message_init(&m, DGCP2_FRAMING_DGCP2);
    // Neither start value can pass the checks below, so a writer that leaves the position unset,
    // or a branch that sets no result, fails the test.
    uint16_t pos = 0xFFFF;
    aud_error r = AUD_ERR_SYSTEM;
    if (kind == 0) {
        dgcp2_header_init(&m, CMM_PROTOCOL_ID, 1);
        cmm_process p{};
        std::strcpy(p.name, "tzn-test");
        p.id = 4242;
        p.locked = 1;
        r = cmm_write_process(&m, &p, &pos);
    } else if (kind == 1) {
        dgcp2_header_init(&m, CMM_PROTOCOL_ID, 1);
        // Type 1 marks an answer; the requests keep the type that the header init gave them.
        dgcp2_header_set_type(&m, 1);
        // The version is packed with its first part in the lowest byte: 4 + 2 * 256 + 7 * 65536 =
        // 459268, which the decoder shows as [4, 2, 7].
        const cmm_info info{4 | (2 << 8) | (7u << 16), 2};
        r = cmm_write_info(&m, &info, &pos);
    } else if (kind == 2 || kind == 3) {
        dgcp2_header_init(&m, CMM_PROTOCOL_ID, CMM_OPCODE_SET_CONFIG);
        cmm_set_config req{};
        req.flags = kind == 2 ? 1 : 3;
        // Set for both kinds on purpose of the comparison: with flags 1 the decoder must show a
        // null lock, and only with flags 3 the value 1. The flag decides, not the field.
        req.lock = 1;
        if (kind == 2) {
            req.config.interfaces[0] = Iface(L"eth1", 2);
            req.config.count = 1;
            QCOMPARE(cmm_config_add_no_interface(&req.config), AUD_SUCCESS);
        } else {
            req.config.interfaces[0] = Iface(L"\u30a2", 5);
            req.config.count = 1;
        }
        r = cmm_write_set_config(&m, &req, CMM_PROTOCOL_ID, &pos);
        // And back through our own reader.
        cmm_set_config back{};
        // Offset 0 is right only because the root list is the first thing in the body, which the
        // check of pos below confirms.
        QCOMPARE(cmm_read_set_config(&m, 0, &back), AUD_SUCCESS);
        QCOMPARE(int(back.flags), int(req.flags));
        QVERIFY(cmm_config_equal(&back.config, &req.config));
    } else {
        dgcp2_header_init(&m, CMM_PROTOCOL_ID, CMM_OPCODE_SET_CONFIG);
        dgcp2_header_set_type(&m, 1);
        cmm_status s{};
        s.system_status = 2;
        std::strcpy(s.dante_device_name, "pc-dante");
        s.current.interfaces[0] = Iface(L"eth0", 1);
        s.current.count = 1;
        s.pending.interfaces[0] = Iface(L"eth1", 2);
        s.pending.interfaces[1] = Iface(L"eth0", 1);
        s.pending.count = 2;
        s.process_count = 2;
        std::strcpy(s.processes[0].name, "a");
        s.processes[0].id = 1;
        std::strcpy(s.processes[1].name, "b");
        s.processes[1].id = 70000;
        s.processes[1].locked = 1;
        r = cmm_write_status(&m, &s, &pos);
        cmm_status back{};
        QCOMPARE(cmm_read_status(&m, 0, &back), AUD_SUCCESS);
        QVERIFY(cmm_status_equal(&back, &s));
    }
    QCOMPARE(r, AUD_SUCCESS);
    QCOMPARE(int(pos), 0);
    const QJsonObject decoded = CCmmServiceRig::Decode(Datagram(m), fromService);
    // Decoding can fail in two ways, with an empty object or with an "error" key; both are caught
    // here and the whole object is printed.
    QVERIFY2(!decoded.isEmpty() && !decoded.contains(QStringLiteral("error")),
             qPrintable(QJsonDocument(decoded).toJson()));
    QCOMPARE(decoded.value(QStringLiteral("protocol")).toInt(), CMM_PROTOCOL_ID);
    // The expected body is an array for kind 0 and an object for the others. Going through a
    // variant gives one QJsonValue for either, and comparing values makes spacing and key order
    // irrelevant.
    QCOMPARE(decoded.value(QStringLiteral("body")), QJsonDocument::fromJson(expectedBody).toVariant().toJsonValue());
}

// Two rules are set apart: too many entries are cut to the room there is and still succeed, while
// a root with too few items, or an empty list of options, gives AUD_ERR_NODATA.
void TestCmmClient::readersKeepTheirRoomAndRefuseShortRoots_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("kept");
    QTest::newRow("options of 20 keep 16") << 0 << 0 << 16;
    QTest::newRow("processes of 20 keep 16") << 1 << 0 << 16;
    QTest::newRow("config of 3 keeps 2") << 2 << 0 << 2;
    QTest::newRow("info of 3 items") << 3 << int(AUD_ERR_NODATA) << 0;
    QTest::newRow("status of 4 items") << 4 << int(AUD_ERR_NODATA) << 0;
    QTest::newRow("empty options") << 5 << int(AUD_ERR_NODATA) << 0;
}

void TestCmmClient::readersKeepTheirRoomAndRefuseShortRoots()
{
    QFETCH(int, kind);
    QFETCH(int, expected);
    QFETCH(int, kept);
    dgcp2_message m;
    dgcp2_message_init(&m, DGCP2_FRAMING_DGCP2);
    dgcp2_header_init(&m, CMM_PROTOCOL_ID, 0x100);
    uint16_t pos, inner;
    cmm_interface ifaces[20];
    cmm_process procs[20] = {};
    for (int i = 0; i < 20; ++i) {
        // All names are the same, so the last MAC byte, equal to the index, is what tells the
        // entries apart.
        ifaces[i] = Iface(L"e", static_cast<uint8_t>(i));
        procs[i].id = static_cast<uint32_t>(i);
    }
    // A root of one item that points at a list of the first n interfaces.
    const auto rootOfInterfaces = [&](uint16_t n) {
        // The one-item root is reserved first so that it lies at offset 0. Only after the list is
        // written behind it is its position known, and that is then filled in at offset 2, where
        // the root's item sits. Another order would put the wrong list at the offset the readers
        // start from.
        return dgcp2_reserve_u16_list(&m, 1, &pos) == AUD_SUCCESS
               && cmm_write_interface_list(&m, ifaces, n, &inner) == AUD_SUCCESS
               && dgcp2_set_u16(&m, 2, inner) == AUD_SUCCESS;
    };
    aud_error r = AUD_ERR_SYSTEM;
    // Stays 0 in the cases that read no list count, which is what their rows expect as kept.
    int got = 0;
    switch (kind) {
    case 0: {
        QVERIFY(rootOfInterfaces(20));
        cmm_interface_list list{};
        r = cmm_read_options(&m, 0, &list);
        got = list.count;
        // Entry 15 with MAC byte 15 shows that the first 16 were kept in order; had the last 16 of
        // the 20 been kept, it would be 19.
        if (r == AUD_SUCCESS)
            QCOMPARE(int(list.interfaces[15].mac[5]), 15);
        break;
    }
    case 1: {
        QCOMPARE(cmm_write_process_list(&m, procs, 20, &pos), AUD_SUCCESS);
        // The reader is not told the size of this array, so it must itself stop at
        // CMM_MAX_PROCESSES; writing all 20 would run past the end.
        cmm_process out[CMM_MAX_PROCESSES];
        uint16_t count = 0;
        r = cmm_read_process_list(&m, 0, out, &count);
        got = count;
        break;
    }
    case 2: {
        QVERIFY(rootOfInterfaces(3));
        cmm_config config{};
        r = cmm_read_interface_config(&m, 0, &config);
        got = config.count;
        break;
    }
    case 3: {
        const uint16_t v[3] = {4, 2, 7};
        dgcp2_put_u16_list(&m, 3, v, &pos);
        // Filled with 77 beforehand so that a refused read can be seen to leave the caller's
        // struct alone.
        cmm_info info{77, 77};
        r = cmm_read_info(&m, 0, &info);
        QCOMPARE(int(info.max_networks), 77); // untouched
        break;
    }
    case 4: {
        const uint16_t v[4] = {1, 0, 0, 0};
        dgcp2_put_u16_list(&m, 4, v, &pos);
        cmm_status s{};
        // Serves like the 77 above: the value must outlast the refused read, though the first item
        // of the message is 1.
        s.system_status = 9;
        r = cmm_read_status(&m, 0, &s);
        QCOMPARE(int(s.system_status), 9);
        break;
    }
    case 5: {
        QVERIFY(rootOfInterfaces(0));
        cmm_interface_list list{};
        r = cmm_read_options(&m, 0, &list);
        break;
    }
    }
    QCOMPARE(int(r), expected);
    QCOMPARE(got, kept);
}

// Adding an entry and checking a configuration have separate duties: adding refuses an unknown MAC
// or a third entry, while the check judges the whole against the number of networks and the list.
void TestCmmClient::configBuilders()
{
    cmm_interface_list list{};
    list.interfaces[0] = Iface(L"eth0", 1);
    list.interfaces[1] = Iface(L"eth1", 2);
    list.count = 2;
    const cmm_info one{0, 1}, two{0, 2};
    cmm_config config{};
    const uint8_t unknown[6] = {9, 9, 9, 9, 9, 9};
    QCOMPARE(cmm_config_add_interface(&config, &list, unknown), AUD_ERR_INVALIDDATA);
    QCOMPARE(cmm_config_add_interface(&config, &list, list.interfaces[1].mac), AUD_SUCCESS);
    // Passing for one network also shows that the refused add above left no entry behind.
    QVERIFY(cmm_config_check(&config, &one, &list));
    QCOMPARE(cmm_config_add_no_interface(&config), AUD_SUCCESS);
    QVERIFY(!cmm_config_check(&config, &one, &list)); // two entries, one network
    QVERIFY(cmm_config_check(&config, &two, &list));
    QCOMPARE(cmm_config_add_no_interface(&config), AUD_ERR_INVALIDPARAMETER); // full
    // Adding the same interface twice is accepted; it is the check that turns it down. With two
    // networks allowed, the number of entries cannot be the cause.
    cmm_config twice{};
    cmm_config_add_interface(&twice, &list, list.interfaces[0].mac);
    cmm_config_add_interface(&twice, &list, list.interfaces[0].mac);
    QVERIFY(!cmm_config_check(&twice, &two, &list));
    // An entry without an interface is fine beside a real one, but not alone.
    cmm_config none{};
    cmm_config_add_no_interface(&none);
    QVERIFY(!cmm_config_check(&none, &two, &list));
    QVERIFY(cmm_interface_list_find(&list, L"eth1") == &list.interfaces[1]);
    // The name must match in full: "eth" is the start of both names and still finds nothing.
    QVERIFY(!cmm_interface_list_find(&list, L"eth"));
    QCOMPARE(QString::fromLatin1(cmm_system_status_name(7)), QStringLiteral("???"));
    // Status numbers of an answer become aud_error values. 257 and 258 come back in
    // refusedAndMalformedAnswers, where the service sends them.
    QCOMPARE(cmm_status_to_error(257), AUD_ERR_INVALIDDATA);
    QCOMPARE(cmm_status_to_error(258), AUD_ERR_INVALIDSTATE);
    QCOMPARE(cmm_status_to_error(130), AUD_ERR_NOBUFS);
}

void TestCmmClient::connectMirrorsTheService()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    // Start returns an empty string on success and otherwise a text, which the comparison prints.
    QCOMPARE(m_rig.Start(CCmmServiceRig::RedundantPc()), QString());
    CClient c;
    QVERIFY(c.Init());
    QVERIFY(c.Ready());
    QVERIFY(g_flags & CMM_EVENT_CONNECTION);
    QVERIFY(g_flags & CMM_EVENT_INTERFACES);
    QVERIFY(g_flags & CMM_EVENT_STATUS);
    QVERIFY(g_flags & CMM_EVENT_REQUEST_DONE);
    QVERIFY(!cmm_client_has_pending(c.client));

    // The client id is the socket's own port behind eight zero bytes.
    aud_sockaddr local;
    QCOMPARE(aud_socket_get_local_address(cmm_client_get_socket(c.client), &local), AUD_SUCCESS);
    const QList<QJsonObject> connects = m_rig.Received(1);
    QCOMPARE(connects.size(), 1);
    // The connect carries a process entry: the name given to init, this process's id, and 0 for
    // not locked.
    QCOMPARE(connects[0].value(QStringLiteral("body")).toArray(),
             (QJsonArray{QStringLiteral("tzn-test"), int(::getpid()), 0}));
    QCOMPARE(connects[0].value(QStringLiteral("client_id")).toString(), QStringLiteral("0000000000000000"));
    QCOMPARE(connects[0].value(QStringLiteral("client_port")).toInt(), int(aud_sockaddr_get_port(&local)));

    // Unless shortened, the next keepalive is due 10 s on (the silence limit
    // of 31 s comes later).
    aud_utime next{0, 0}, now{0, 0};
    // Process hands back the next due moment as a point in time, not a span, so the present is
    // subtracted: 110.2 s against 100.7 s gives 10 - 0.5 = 9.5 s. The lower bound of 8.5 allows
    // for time spent since the timer was set.
    QCOMPARE(cmm_client_process(c.client, &next), AUD_SUCCESS);
    aud_time_now(&now);
    const double dueIn = (next.tv_sec - now.tv_sec) + (next.tv_usec - now.tv_usec) / 1e6;
    QVERIFY2(dueIn > 8.5 && dueIn <= 10.05, qPrintable(QString::number(dueIn)));

    const cmm_info *info = cmm_client_get_info(c.client);
    QVERIFY(info);
    QCOMPARE(cmm_client_info_get_version(info), 4u | (2u << 8) | (7u << 16));
    QCOMPARE(int(cmm_client_info_get_max_networks(info)), 2);
    const cmm_interface_list *list = cmm_client_get_interfaces(c.client);
    QCOMPARE(int(cmm_interface_list_count(list)), 3);
    QCOMPARE(QString::fromWCharArray(cmm_interface_get_name(cmm_interface_list_get(list, 2))), QStringLiteral("eth2"));
    const cmm_status *status = cmm_client_get_status(c.client);
    QCOMPARE(int(cmm_status_get_system_status(status)), 1);
    QCOMPARE(QString::fromLatin1(cmm_status_get_dante_device_name(status)), QStringLiteral("pc-dante"));
    const cmm_config *current = cmm_status_get_interfaces(status);
    QCOMPARE(int(current->count), 2);
    QCOMPARE(int(cmm_interface_get_mac(cmm_config_get_interface(current, 1))[5]), 3);
    // Null here means that no change is under way; setConfigSendsBothEntries waits for the same
    // sign.
    QVERIFY(!cmm_status_get_pending_config(status));
    // Our own process is in the service's list.
    QCOMPARE(int(cmm_status_get_process_count(status)), 1);
    QCOMPARE(cmm_process_get_id(cmm_status_get_process(status, 0)), uint32_t(::getpid()));

    // Stop says goodbye.
    QCOMPARE(cmm_client_stop(c.client), AUD_SUCCESS);
    QCOMPARE(cmm_client_get_state(c.client), int(CMM_CONNECTION_NOT_CONNECTED));
    QVERIFY(!cmm_client_get_status(c.client));
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.Received(2).size(), 1, 30000);
}

void TestCmmClient::setConfigSendsBothEntries()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    QCOMPARE(m_rig.Start(CCmmServiceRig::RedundantPc()), QString());
    CClient c;
    QVERIFY(c.Init());
    QVERIFY(c.Ready());
    const cmm_interface_list *list = cmm_client_get_interfaces(c.client);
    cmm_set_config req{};
    req.flags = CMM_SET_CONFIG_CONFIG;
    QCOMPARE(cmm_config_add_interface(&req.config, list, cmm_interface_list_get(list, 1)->mac), AUD_SUCCESS);
    QCOMPARE(cmm_config_add_no_interface(&req.config), AUD_SUCCESS);
    // The connect has already raised CMM_EVENT_REQUEST_DONE, so without this the wait below would
    // end before the answer came.
    g_flags = 0;
    QCOMPARE(cmm_client_set_system_config(c.client, &req), AUD_SUCCESS);
    // The request counts as pending from the moment the call returns, before any processing.
    QVERIFY(cmm_client_has_pending(c.client));
    QVERIFY(c.ProcessUntil([] { return (g_flags & CMM_EVENT_REQUEST_DONE) != 0; }));
    QCOMPARE(g_result, AUD_SUCCESS);
    // The answer shows the change under way, the event after it its end.
    const cmm_config *pending = cmm_status_get_pending_config(cmm_client_get_status(c.client));
    QVERIFY(pending);
    QCOMPARE(int(pending->count), 2);
    // The status is fetched anew in each pass, because the end of the change comes as a later
    // message that the client must first take in.
    QVERIFY(c.ProcessUntil([&c] { return !cmm_status_get_pending_config(cmm_client_get_status(c.client)); }));
    const cmm_config *current = cmm_status_get_interfaces(cmm_client_get_status(c.client));
    QCOMPARE(int(cmm_interface_get_mac(cmm_config_get_interface(current, 0))[5]), 2);
    QVERIFY(!cmm_interface_is_set(cmm_config_get_interface(current, 1)));

    const QList<QJsonObject> sets = m_rig.Received(CMM_OPCODE_SET_CONFIG);
    QCOMPARE(sets.size(), 1);
    const QJsonObject body = sets[0].value(QStringLiteral("body")).toObject();
    QCOMPARE(body.value(QStringLiteral("flags")).toInt(), 1);
    // The entry without an interface is sent too, as an empty name and a zero MAC, rather than
    // left out.
    QCOMPARE(body.value(QStringLiteral("config")).toArray(),
             (QJsonArray{Entry(QStringLiteral("eth1"), QStringLiteral("02:00:00:00:00:02")),
                         Entry(QString(), QStringLiteral("00:00:00:00:00:00"))}));
}

void TestCmmClient::refusedAndMalformedAnswers_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("result");
    QTest::newRow("refused: invalid data") << QStringLiteral("set_config_status") << QJsonValue(257) << int(AUD_ERR_INVALIDDATA);
    QTest::newRow("refused: invalid state") << QStringLiteral("set_config_status") << QJsonValue(258) << int(AUD_ERR_INVALIDSTATE);
    // The request still ends with success although the body of its answer cannot be read; only the
    // mirrored status is left as it was.
    QTest::newRow("malformed status") << QStringLiteral("malformed_answer") << QJsonValue(true) << int(AUD_SUCCESS);
}

void TestCmmClient::refusedAndMalformedAnswers()
{
    QFETCH(QString, setting);
    QFETCH(QJsonValue, value);
    QFETCH(int, result);
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    QJsonObject config = CCmmServiceRig::RedundantPc();
    config.insert(setting, value);
    QCOMPARE(m_rig.Start(config), QString());
    CClient c;
    QVERIFY(c.Init());
    QVERIFY(c.Ready());
    // A copy by value, since the getter returns a pointer into the client, and comparing that with
    // itself later would prove nothing.
    const cmm_status before = *cmm_client_get_status(c.client);
    const cmm_interface_list *list = cmm_client_get_interfaces(c.client);
    cmm_set_config req{};
    req.flags = CMM_SET_CONFIG_CONFIG;
    cmm_config_add_interface(&req.config, list, cmm_interface_list_get(list, 1)->mac);
    g_flags = 0;
    QCOMPARE(cmm_client_set_system_config(c.client, &req), AUD_SUCCESS);
    QVERIFY(c.ProcessUntil([] { return (g_flags & CMM_EVENT_REQUEST_DONE) != 0; }));
    QCOMPARE(int(g_result), result);
    // What the service said before stays: an unreadable answer is no news.
    QVERIFY(!(g_flags & CMM_EVENT_STATUS));
    QVERIFY(cmm_status_equal(cmm_client_get_status(c.client), &before));
    QCOMPARE(cmm_client_get_state(c.client), int(CMM_CONNECTION_CONNECTED));
}

void TestCmmClient::startWhileSetConfigPendingIsRefused()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    QCOMPARE(m_rig.Start(CCmmServiceRig::RedundantPc()), QString());
    CClient c;
    QVERIFY(c.Init());
    QVERIFY(c.Ready());
    cmm_set_config req{};
    req.flags = CMM_SET_CONFIG_CONFIG;
    const cmm_interface_list *list = cmm_client_get_interfaces(c.client);
    cmm_config_add_interface(&req.config, list, cmm_interface_list_get(list, 0)->mac);
    QCOMPARE(cmm_client_set_system_config(c.client, &req), AUD_SUCCESS);
    // With a request outstanding both a new start and a second set are refused, and neither
    // disturbs the first, which completes below.
    QCOMPARE(cmm_client_start(c.client), AUD_ERR_INVALIDSTATE);
    QCOMPARE(cmm_client_set_system_config(c.client, &req), AUD_ERR_INVALIDSTATE);
    QVERIFY(c.ProcessUntil([&c] { return !cmm_client_has_pending(c.client); }));
    // One connect and one set in the service's record show that the refused calls sent nothing.
    QCOMPARE(m_rig.Received(1).size(), 1);
    QCOMPARE(m_rig.Received(CMM_OPCODE_SET_CONFIG).size(), 1);
}

void TestCmmClient::keepalivesAndGivingUp()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    // The client's clock shortened a hundredfold: keepalive every 0.1 s, the
    // service given up after 0.31 s of silence.
    const aud_utime send{0, 100000}, recv{0, 310000};
    QJsonObject config = CCmmServiceRig::RedundantPc();
    // The service still answers the connect but then keeps silent, so the client's silence limit
    // must run out.
    config.insert(QStringLiteral("answer_keepalive"), false);
    QCOMPARE(m_rig.Start(config), QString());
    CClient c;
    QVERIFY(c.Init(&send, &recv));
    QVERIFY(c.Ready());
    // Cleared once connected, so that the flags checked below can only come from the loss of the
    // session.
    g_flags = 0;
    QElapsedTimer t;
    t.start();
    QVERIFY(c.ProcessUntil([&c] { return cmm_client_get_state(c.client) == CMM_CONNECTION_NOT_CONNECTED; },
                           30000));
    // Not before the shortened silence; on the shortened clock, not the
    // default one (tens of seconds).
    const qint64 took = t.elapsed();
    // The lower bound is under 310 ms because the silence is counted from the last message
    // received, which came before this timer started.
    QVERIFY2(took >= 200 && took < 10000, qPrintable(QString::number(took)));
    // Everything mirrored is gone with the session.
    QVERIFY(g_flags & CMM_EVENT_CONNECTION);
    QVERIFY(g_flags & CMM_EVENT_STATUS);
    QCOMPARE(g_result, AUD_ERR_TIMEDOUT);
    QVERIFY(!cmm_client_get_status(c.client));
    QVERIFY(!cmm_client_get_interfaces(c.client));
    // Keepalives went out at the shortened interval while it waited.
    const int keepalives = m_rig.Received(0).size();
    // In 0.31 s keepalives fall due at about 0.1, 0.2 and 0.3 s, so three are expected; one either
    // way allows for uneven scheduling.
    QVERIFY2(keepalives >= 2 && keepalives <= 4, qPrintable(QString::number(keepalives)));
}

// The moc include after this must stay: the class with Q_OBJECT is declared in a source file, so
// its generated code has to be compiled here.
TZN_TEST_GUILESS_MAIN(TestCmmClient)
#include "tst_cmm_client.moc"
