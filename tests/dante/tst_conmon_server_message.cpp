// The ConMon server protocol's bodies against a decoder of its own written
// in Python, the check every received message passes, and readers that stay
// inside the datagram whatever its offsets and counts say.

#include "conmon_server_message.h"

#include "aud_compare.h"

#include "test_main.h"

#include <QtTest>

#include <arpa/inet.h>
#include <cstring>

namespace {

// Tests the C builders, validator and readers of the ConMon server protocol against a Python codec
// that runs as a child process. The helpers send it one line per request: pyDecode turns a
// datagram into JSON and pyEncode turns JSON into a datagram. Messages built in C are validated
// and then decoded by Python, while messages encoded by Python are validated and then read in C.
// Hand-made datagrams cover the limits of the validator without the codec. The process pointer is
// shared by the helpers, so initTestCase must have started the codec before a test asks it
// something.
const char *const kWire = TZN_SOURCE_DIR "/tests/dante/conmon_py/conmon_wire.py";

QByteArray bytesOf(const conmon_server_message &m)
{
    // The length comes from the message's own size field, so a builder must have filled m first.
    // The result is a copy and outlives later changes to m.
    return QByteArray(reinterpret_cast<const char *>(m.bytes), conmon_server_message_get_size(&m));
}

// The Python codec, one process for the whole run, one line in and one out.
QProcess *wire = nullptr;

QByteArray ask(const QByteArray &line)
{
    // Without a running codec the answer is empty, which the callers see as an empty object or an
    // empty datagram, and their comparisons fail instead of blocking.
    if (!wire || wire->state() != QProcess::Running)
        return QByteArray();
    wire->write(line + '\n');
    // Waits for a complete line, since an answer can arrive in pieces. waitForReadyRead also
    // pushes out the line written above, as no event loop is running here. The 120 seconds apply
    // to each wait, not to the whole answer.
    while (!wire->canReadLine())
        if (!wire->waitForReadyRead(120000))
            return QByteArray();
    QByteArray answer = wire->readLine().trimmed();
    // An answer starting with '!' is logged but still returned; it is not JSON, so pyDecode makes
    // an empty object of it.
    if (answer.startsWith('!'))
        qWarning() << "python codec:" << answer;
    return answer;
}

QJsonObject pyDecode(const QByteArray &datagram)
{
    return QJsonDocument::fromJson(ask("d " + datagram.toHex())).object();
}

QByteArray pyEncode(const QByteArray &json)
{
    QByteArray oneLine = json;
    // The codec reads one request per line, so a line break inside the JSON would split the
    // request in two. Between JSON tokens a space means the same.
    oneLine.replace('\n', ' ');
    return QByteArray::fromHex(ask("e " + oneLine));
}

// Every key of `expected` must be in `actual` with the same value.
bool containsAll(const QJsonObject &actual, const QJsonObject &expected)
{
    // Extra keys in `actual` are ignored, so a row lists only the fields it cares about. A missing
    // key gives an undefined value, which differs from any value a parsed object holds, and counts
    // as a mismatch.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (actual.value(it.key()) != it.value()) {
            qWarning() << "field" << it.key() << "is" << actual.value(it.key()) << "expected" << it.value();
            return false;
        }
    return true;
}

conmon_network_interface iface(uint32_t index, const char *ip, uint8_t last)
{
    conmon_network_interface n;
    // Clears padding and fields not set below, so the bytes built from this record are the same on
    // each run.
    memset(&n, 0, sizeof n);
    n.ifindex = index;
    n.is_up = 1;
    // Only the last byte varies, which lets two interfaces in one message be told apart.
    const uint8_t mac[6] = {0x00, 0x1d, 0xc1, 0x00, 0x00, last};
    memcpy(n.mac, mac, 6);
    n.link_speed = 1000;
    // inet_pton stores the address in network order, the order the readers' results are converted
    // from with ntohl further down.
    inet_pton(AF_INET, ip, &n.ip_address);
    inet_pton(AF_INET, "255.255.255.0", &n.netmask);
    inet_pton(AF_INET, "192.168.1.254", &n.gateway);
    inet_pton(AF_INET, "192.168.1.253", &n.dns_server);
    return n;
}

conmon_server_message request(uint16_t vers, uint16_t opcode)
{
    // Makes the request that the connect response builder answers. The builder gets no version of
    // its own, so the version under test has to come in through this message.
    conmon_server_message r;
    conmon_server_message_build_header(&r, vers, opcode);
    conmon_server_message_set_seqnum(&r, 0x0102);
    return r;
}

QByteArray datagram(std::initializer_list<int> head, int total)
{
    // Writes the given words low byte first and leaves the rest zero. The first five words are
    // version, length, sequence number, opcode and status, 10 bytes in all. The length word is
    // independent of `total`, so a row can make the two disagree. The words must fit: two bytes
    // each, at most `total`.
    QByteArray d(total, '\0');
    int i = 0;
    for (int v : head) {
        d[i++] = char(v & 0xFF);
        d[i++] = char((v >> 8) & 0xFF);
    }
    return d;
}

void put16(QByteArray &d, int off, int v)
{
    // Low byte first, like the server protocol's own fields. The ConMon message embedded in some
    // bodies is high byte first and can't be patched with this.
    d[off] = char(v & 0xFF);
    d[off + 1] = char((v >> 8) & 0xFF);
}

// Returns the validator's status, where 0 means accepted.
uint16_t checkWire(const QByteArray &d) { return conmon_server_message_validate(d.constData(), size_t(d.size())); }

const conmon_server_message *asMessage(const QByteArray &d)
{
    // No copy is made, so the pointer is good only while d lives unchanged. The datagram is
    // usually shorter than the struct, which is why the readers take its size as well.
    return reinterpret_cast<const conmon_server_message *>(d.constData());
}

} // namespace

// Qt Test runs initTestCase once before the other slots and cleanupTestCase once after them. Each
// function ending in _data fills the table for the slot named before the suffix.
class TestConmonServerMessage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void requests_data();
    void requests();
    void serverMessagesRoundTrip_data();
    void serverMessagesRoundTrip();
    void connectResponseFromPeer_data();
    void connectResponseFromPeer();
    void networksKeepTwoAndStayInDatagram();
    void subscriptionListFromPeer_data();
    void subscriptionListFromPeer();
    void channelMessagesFromPeer();
    void legacyMeteringOffsetsChecked();
    void validate_data();
    void validate();
    void printerWritesBodies();
};

void TestConmonServerMessage::initTestCase()
{
    // Skipping here skips the other tests of the class too; cleanupTestCase still runs and then
    // finds a null pointer.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    wire = new QProcess(this);
    // Python's error output goes straight to the test's own, so that stdout carries nothing but
    // answers and ask() can pair each line with its request.
    wire->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The -B option keeps Python from writing bytecode files into the source tree.
    wire->start(QStringLiteral("python3"), {QStringLiteral("-B"), QString::fromUtf8(kWire), QStringLiteral("serve")});
    QVERIFY(wire->waitForStarted(60000));
}

void TestConmonServerMessage::cleanupTestCase()
{
    if (!wire)
        return;
    // Closing the input gives the codec an end of file, its signal to leave the loop. If it does
    // not end in time it is killed, and the last wait collects the killed process before the
    // object is destroyed.
    wire->closeWriteChannel();
    if (!wire->waitForFinished(120000))
        wire->kill();
    wire->waitForFinished(5000);
}

void TestConmonServerMessage::requests_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");

    conmon_server_message m;
    // Captures m by reference and copies its bytes at once, so each build below can overwrite the
    // same message. A row must directly follow the build it describes.
    auto row = [&](const char *name, int size, const char *json) {
        QTest::newRow(name) << bytesOf(m) << size << QByteArray(json);
    };
    // Before the fixed-size layout the name takes just its own length: 10 header bytes + 17
    // letters + terminator = 28. The keepalive of 10 has no place there and is decoded as 0.
    conmon_server_message_build_connect(&m, 0x1300, "TZN_DanteListener", 10);
    row("connect 0x1300", 28, R"({"vers":4864,"opcode":256,"status":0,"name":"TZN_DanteListener","keepalive":0})");
    // At 0x1500 the name is a fixed field of 32 bytes followed by a 2-byte keepalive: 10 + 32 + 2
    // = 44.
    conmon_server_message_build_connect(&m, 0x1500, "DanteClient", 10);
    row("connect 0x1500", 44, R"({"name":"DanteClient","keepalive":10})");
    conmon_server_message_build_header(&m, 0x1500, CONMON_OPCODE_NULL);
    row("keepalive", 10, R"({"opcode":0})");
    conmon_server_message_build_tx_metering(&m, 0x1500, 0);
    row("disable tx metering", 10, R"({"opcode":801})");
    conmon_server_message_build_set_device_name(&m, 0x1500, "Quorvane");
    row("set device name", 42, R"({"opcode":512,"device_name":"Quorvane"})");
    conmon_server_message_build_set_remote_control_allowed(&m, 0x1500, 1);
    row("remote control allowed", 12, R"({"opcode":528,"flag":1})");
    // The body is three words, type, direction and port, so 10 + 6 = 16.
    conmon_server_message_build_register(&m, 0x1500, 1, CONMON_CHANNEL_TYPE_METERING, 1, 8753);
    row("register metering rx", 16, R"({"opcode":768,"type":1,"direction":1,"port":8753})");
    // The 0x1000 layout ends after the direction, 10 + 4 = 14. The port 8753 passed in is left out
    // and decoded as 0.
    conmon_server_message_build_register(&m, 0x1000, 0, CONMON_CHANNEL_TYPE_STATUS, 0, 8753);
    row("deregister old layout", 14, R"({"opcode":769,"type":2,"direction":0,"port":0})");
    // A global subscription: the fields, an empty name and one byte more,
    // so that the server's own check (16 bytes from 0x1100) accepts it.
    conmon_server_message_build_subscribe(&m, 0x1500, 1, CONMON_CHANNEL_TYPE_KEEPALIVE, nullptr, 0);
    row("global subscribe", 16, R"({"opcode":784,"type":6,"port":0,"device_name":""})");
    conmon_server_message_build_subscribe(&m, 0x1000, 1, CONMON_CHANNEL_TYPE_KEEPALIVE, "", 0);
    row("global subscribe old layout", 14, R"({"opcode":784,"type":6,"device_name":""})");
    // The longest name that fits: the name starts at byte 14, so 14 + 31 + 1 for the terminator
    // gives 46.
    conmon_server_message_build_subscribe(&m, 0x1100, 0, CONMON_CHANNEL_TYPE_STATUS,
                                          "abcdefghijklmnopqrstuvwxyz01234", 0);
    row("unsubscribe 31 characters", 46, R"({"opcode":785,"device_name":"abcdefghijklmnopqrstuvwxyz01234"})");
    // 36 characters are cut to 31, which gives the same 46 bytes as the row above. The terminator
    // must survive the cut, or the validator would refuse the message.
    conmon_server_message_build_subscribe(&m, 0x1500, 1, CONMON_CHANNEL_TYPE_METERING,
                                          "abcdefghijklmnopqrstuvwxyz0123456789", 4321);
    row("subscribe long name cut", 46,
        R"({"type":1,"port":4321,"device_name":"abcdefghijklmnopqrstuvwxyz01234"})");
    const uint8_t body[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const aud_utime timeout = {3, 500000};
    // A control message carries the timeout and a destination name before the embedded message,
    // which starts at byte 52: 52 + 24 + 8 = 84. The embedded size is 24 + 8 = 32, and the vendor
    // id appears as the hex of its eight letters.
    conmon_server_message_build_send_message(&m, 0x1500, CONMON_CHANNEL_TYPE_CONTROL, &timeout, "Amp-1", 0xFFFF,
                                             &CONMON_VENDOR_ID_AUDINATE, body, sizeof body);
    row("send control", 84,
        R"({"opcode":1024,"type":0,"timeout_s":3,"timeout_us":500000,"dest":"Amp-1","e_class":65535,"e_size":32,
            "e_seqnum":0,"e_process":0,"e_source":"0000000000000000","e_vendor":"417564696e617465",
            "e_body":"0001020304050607"})");
    // Other types have no timeout and no destination, so null is passed for both and the embedded
    // message follows the type word at byte 12: 12 + 24 + 5 = 41.
    conmon_server_message_build_send_message(&m, 0x1500, CONMON_CHANNEL_TYPE_STATUS, nullptr, nullptr, 7,
                                             &CONMON_VENDOR_ID_AUDINATE, body, 5);
    row("send status", 41, R"({"type":2,"e_class":7,"e_size":29,"e_body":"0001020304"})");
}

void TestConmonServerMessage::requests()
{
    // This local hides the global process pointer of the same name. pyDecode still uses the global
    // one.
    QFETCH(QByteArray, wire);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    QCOMPARE(wire.size(), size);
    AUD_COMPARE(checkWire(wire), 0);
    const QJsonObject decoded = pyDecode(wire);
    // The decoder reads the size from the message, so this ties the length field to the number of
    // bytes sent.
    QCOMPARE(decoded.value(QStringLiteral("size")).toInt(), size);
    QVERIFY(containsAll(decoded, QJsonDocument::fromJson(expected).object()));
}

// Server-side builders: the Python decoder reads them and its encoder
// writes the same bytes again from what it read.
void TestConmonServerMessage::serverMessagesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("wire");
    conmon_server_message m;
    conmon_server_info info;
    // Fields not set below must be zero, because the round trip compares whole messages.
    memset(&info, 0, sizeof info);
    info.server_flags = 1;
    info.server_version = 0x00020104;
    info.server_build = 77;
    strcpy(info.device_name, "PC-Dante");
    strcpy(info.domain_name, "local.");
    info.instance_id = {{{0x00, 0x1d, 0xc1, 0xff, 0xfe, 1, 2, 3}}, 0x0042};
    info.networks.count = 2;
    info.networks.interfaces[0] = iface(3, "192.168.1.10", 1);
    info.networks.interfaces[1] = iface(4, "192.168.2.10", 2);
    // The response layout grows with the version: interfaces carry a gateway from 0x1200 on, and
    // the server version is present at 0x1500. 0x1600 checks that a version above these still
    // gives a message the decoder understands.
    for (uint16_t vers : {0x1100, 0x1200, 0x1500, 0x1600}) {
        conmon_server_message req = request(vers, CONMON_OPCODE_CONNECT);
        conmon_server_message_build_connect_response(&m, &req, &info);
        QTest::addRow("connect response 0x%04x", vers) << bytesOf(m);
    }
    for (uint16_t vers : {0x1100, 0x1500}) {
        conmon_server_message_build_networks_changed(&m, vers, 9, &info.networks);
        QTest::addRow("networks changed 0x%04x", vers) << bytesOf(m);
    }
    // One record has an id, addresses and connection masks, the other just a name, so both filled
    // and empty optional fields go over the wire.
    conmon_subscription subs[2];
    conmon_subscription_init_name(&subs[0], CONMON_CHANNEL_TYPE_KEEPALIVE, "Amp-1", 0,
                                  CONMON_SUBSCRIPTION_STATUS_UNICAST);
    conmon_subscription_set_instance_id(&subs[0], &info.instance_id);
    conmon_address_list al = {};
    al.count = 2;
    al.valid = 3;
    al.addresses[0] = {htonl(0xC0A8010A), 8800, 0};
    al.addresses[1] = {htonl(0xC0A8020A), 8801, 0};
    conmon_subscription_set_addresses(&subs[0], &al);
    conmon_subscription_set_connections_available(&subs[0], 3);
    conmon_subscription_set_connections_active(&subs[0], 1);
    conmon_subscription_init_name(&subs[1], CONMON_CHANNEL_TYPE_METERING, "Stage", 2,
                                  CONMON_SUBSCRIPTION_STATUS_UNRESOLVED);
    for (uint16_t vers : {0x1000, 0x1100, 0x1500}) {
        // The header must be built first: the list builder takes no version or opcode and has to
        // find them in m to choose the record layout.
        conmon_server_message_build_event_header(&m, vers, 4, CONMON_OPCODE_SUBSCRIPTIONS_CHANGED);
        conmon_server_message_build_subscription_list(&m, CONMON_CHANNEL_DIRECTION_RX, subs, 2);
        QTest::addRow("subscriptions changed 0x%04x", vers) << bytesOf(m);
    }
    conmon_legacy_metering_entry entries[2];
    // Entry 1 gets only a process id and one address; its other bytes have to be zero, not stack
    // contents.
    memset(entries, 0, sizeof entries);
    entries[0].instance_id = info.instance_id;
    entries[0].addresses = al;
    // The entries hold different numbers of addresses, two and one, so an error in working out
    // where the second entry's addresses start changes the bytes.
    entries[1].instance_id.process_id = 5;
    entries[1].addresses.count = 1;
    entries[1].addresses.valid = 1;
    entries[1].addresses.addresses[0] = {htonl(0xE000E801), 8708, 0};
    conmon_server_message_build_legacy_metering(&m, 0x1500, 3, 1, 2, entries);
    QTest::newRow("legacy metering") << bytesOf(m);
    conmon_message e;
    memset(&e, 0, sizeof e);
    conmon_message_set_contents(&e, 0x1234, &CONMON_VENDOR_ID_AUDINATE, "\x01\x02\x03", 3);
    // A null source name gives the plain channel message; the next call passes a name and gives
    // the named form. Both embed the same message e.
    conmon_server_message_build_channel_message(&m, 0x1500, 1, CONMON_CHANNEL_TYPE_STATUS, 1, nullptr, &e);
    QTest::newRow("channel message") << bytesOf(m);
    conmon_server_message_build_channel_message(&m, 0x1500, 1, CONMON_CHANNEL_TYPE_MONITORING, 1, "Amp-1", &e);
    QTest::newRow("named channel message") << bytesOf(m);
}

void TestConmonServerMessage::serverMessagesRoundTrip()
{
    QFETCH(QByteArray, wire);
    AUD_COMPARE(checkWire(wire), 0);
    const QJsonObject decoded = pyDecode(wire);
    // A codec that failed or timed out also gives an empty object, so this stops before the
    // comparisons below can mislead.
    QVERIFY(!decoded.isEmpty());
    // Status 1 marks a response and 2 an event. Connect, opcode 0x100, is the only response among
    // the rows, so the comparison subtracts 1 for it and 0 for the rest.
    QCOMPARE(decoded.value(QStringLiteral("status")).toInt(), 2 - (decoded.value("opcode").toInt() == 0x100));
    // Getting identical bytes back shows that the decoder took in each byte that matters.
    // Comparing as hex keeps a failure readable.
    QCOMPARE(pyEncode(QJsonDocument(decoded).toJson(QJsonDocument::Compact)).toHex(), wire.toHex());
}

void TestConmonServerMessage::connectResponseFromPeer_data()
{
    QTest::addColumn<int>("vers");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("flags");
    QTest::addColumn<uint>("version");
    // The JSON sent is the same for the three versions. What the version's layout can't carry has
    // to come out as empty or 0 in the reader's result, not as leftover memory.
    QTest::newRow("0x1100: no flags or domain") << 0x1100 << QString() << 0 << 0u;
    QTest::newRow("0x1300: flags and domain") << 0x1300 << QStringLiteral("studio.local.") << 1 << 0u;
    // The value must be unsigned here and in the rows above, since Qt Test checks it against the
    // column's type. 0x00020104 is the 131332 in the JSON.
    QTest::newRow("0x1500: server version") << 0x1500 << QStringLiteral("studio.local.") << 1 << 0x00020104u;
}

void TestConmonServerMessage::connectResponseFromPeer()
{
    QFETCH(int, vers);
    QFETCH(QString, domain);
    QFETCH(int, flags);
    QFETCH(uint, version);
    const QByteArray net =
        R"({"ifindex":7,"up":1,"mac":"001dc1000007","speed":100,"ip":"10.1.2.3","mask":"255.255.0.0",)"
        R"("gw":"10.1.0.1","dns":"10.1.0.2"})";
    const QByteArray wire = pyEncode(QByteArray(R"({"vers":)") + QByteArray::number(vers) +
                                     R"(,"opcode":256,"status":1,"seqnum":1,"flags":1,"device_name":"PC-Dante",)"
                                     R"("domain":"studio.local.","device_id":"001dc1fffe010203","process":66,)"
                                     R"("server_version":131332,"server_build":5,"networks":[)" + net + "]}");
    AUD_COMPARE(checkWire(wire), 0);
    conmon_server_info info;
    AUD_COMPARE(conmon_server_message_read_connect_response(asMessage(wire), size_t(wire.size()), &info), AUD_SUCCESS);
    QCOMPARE(QString::fromLatin1(info.device_name), QStringLiteral("PC-Dante"));
    QCOMPARE(QString::fromLatin1(info.domain_name), domain);
    AUD_COMPARE(info.server_flags, flags);
    AUD_COMPARE(info.server_version, version);
    char id[CONMON_ID_TEXT_SIZE];
    // The process id 66 in the JSON is 0x42 and is printed as four hex digits.
    QCOMPARE(conmon_instance_id_to_string(&info.instance_id, id, sizeof id), "001dc1fffe010203/0042");
    AUD_COMPARE(info.networks.count, 1);
    AUD_COMPARE(info.networks.interfaces[0].ifindex, 7);
    AUD_COMPARE(ntohl(info.networks.interfaces[0].ip_address), 0x0A010203);
    // Interface records before 0x1200 have no gateway, so the reader must report 0 even though the
    // JSON names one.
    AUD_COMPARE(ntohl(info.networks.interfaces[0].gateway), vers < 0x1200 ? 0 : 0x0A010001);
}

void TestConmonServerMessage::networksKeepTwoAndStayInDatagram()
{
    const QByteArray net =
        R"({"ifindex":1,"up":1,"mac":"001dc1000001","speed":1000,"ip":"10.0.0.1","mask":"255.0.0.0",)"
        R"("gw":"0.0.0.0","dns":"0.0.0.0"})";
    QByteArray wire = pyEncode(R"({"vers":5376,"opcode":1280,"status":2,"networks":[)" + net + "," + net + "]}");
    // 16 bytes up to the first record plus two records of 36: 16 + 72 = 88.
    QCOMPARE(wire.size(), 88);
    AUD_COMPARE(checkWire(wire), 0);
    // One byte is cut off while the length field still says 88, which is a size error.
    AUD_COMPARE(checkWire(wire.left(87)), CONMON_STATUS_INVALID_SIZE);

    // Three records are a valid message of 16 + 3 * 36 = 124 bytes, but conmon_networks keeps two.
    // The reader lowers the count to 2 instead of failing.
    wire = pyEncode(R"({"vers":5376,"opcode":1280,"status":2,"networks":[)" + net + "," + net + "," + net + "]}");
    AUD_COMPARE(checkWire(wire), 0);
    conmon_networks n;
    AUD_COMPARE(conmon_server_message_read_networks_changed(asMessage(wire), size_t(wire.size()), &n), AUD_SUCCESS);
    AUD_COMPARE(n.count, 2);
    AUD_COMPARE(n.interfaces[1].ifindex, 1);

    // The sizes agree with the count, but the record offset and size that
    // the message gives point past its end: nothing is read from there.
    // (The copy lives in a buffer of its own size, so that a read past it
    // is caught by the address sanitizer.)
    for (int field : {12, 14}) {
        QByteArray bad = wire;
        // Bytes 12 and 14 hold the record size and the offset of the first record. The copy
        // detaches from `wire` on this write, so the next round starts from the intact message.
        put16(bad, field, field == 12 ? 200 : 0xFFF0);
        QVector<char> exact(bad.begin(), bad.end());
        conmon_networks out;
        AUD_COMPARE(conmon_server_message_read_networks_changed(
                        reinterpret_cast<const conmon_server_message *>(exact.constData()), size_t(exact.size()), &out),
                    AUD_SUCCESS);
        // With a record size of 200, record 0 at byte 16 is still readable and gives 1, while
        // record 1 would start at 216, past the 124 bytes, and stays 0. With the offset at 0xFFF0
        // both lie outside and the sum is 0.
        AUD_COMPARE(out.interfaces[0].ifindex + out.interfaces[1].ifindex, field == 12 ? 1 : 0);
    }
    // A record size below the record's own fields leaves the entries empty.
    QByteArray small = wire;
    // 20 is less than the 36 bytes a record needs. n still holds ifindex 1 from the read above, so
    // the 0 also shows that the reader clears old contents.
    put16(small, 12, 20);
    AUD_COMPARE(conmon_server_message_read_networks_changed(asMessage(small), size_t(small.size()), &n), AUD_SUCCESS);
    AUD_COMPARE(n.interfaces[0].ifindex, 0);
}

void TestConmonServerMessage::subscriptionListFromPeer_data()
{
    QTest::addColumn<int>("vers");
    // One version for each step of the record layout: addresses, index and direction arrive with
    // 0x1100, the connection masks with 0x1300.
    QTest::newRow("0x1000") << 0x1000;
    QTest::newRow("0x1100") << 0x1100;
    QTest::newRow("0x1300") << 0x1300;
}

void TestConmonServerMessage::subscriptionListFromPeer()
{
    QFETCH(int, vers);
    const QByteArray wire = pyEncode(
        QByteArray(R"({"vers":)") + QByteArray::number(vers) +
        R"(,"opcode":784,"status":1,"direction":0,"records":[)"
        R"({"flags":3,"type":6,"name":"Amp-1","device_id":"0102030405060708","process":9,"status":17,"index":4,)"
        R"("avail":7,"active":6,"addresses":{"count":2,"valid":2,"list":[["10.0.0.1",1],["10.0.0.2",8800]]}},)"
        R"({"flags":0,"type":1,"name":"STAGE","device_id":"0000000000000000","process":0,"status":16,"index":0}]})");
    AUD_COMPARE(checkWire(wire), 0);
    conmon_channel_direction dir;
    uint16_t count;
    const conmon_server_message *m = asMessage(wire);
    AUD_COMPARE(conmon_server_message_read_subscription_list(m, size_t(wire.size()), &dir, &count), AUD_SUCCESS);
    AUD_COMPARE(count, 2);
    // The 0x1000 layout carries no direction, so the reader reports 1, receive, although the JSON
    // asked for 0.
    AUD_COMPARE(dir, vers < 0x1100 ? 1 : 0);
    conmon_subscription s;
    AUD_COMPARE(conmon_server_message_read_subscription(m, size_t(wire.size()), 0, &s), AUD_SUCCESS);
    QCOMPARE(conmon_subscription_get_device_name(&s), "Amp-1");
    AUD_COMPARE(s.status, CONMON_SUBSCRIPTION_STATUS_UNICAST);
    AUD_COMPARE(s.index, vers < 0x1100 ? 0 : 4);
    QVERIFY(conmon_subscription_get_instance_id(&s));
    AUD_COMPARE(conmon_subscription_get_instance_id(&s)->process_id, 9);
    AUD_COMPARE(conmon_subscription_get_addresses(&s) != nullptr, vers >= 0x1100);
    // The mask valid = 2 has bit 1 only, so the first address stays unset although the list holds
    // one, and the second gets port 8800.
    if (vers >= 0x1100) {
        QVERIFY(!aud_sockaddr_is_set(&s.sockaddrs[0]));
        AUD_COMPARE(ntohs(s.sockaddrs[1].sin.sin_port), 8800);
    }
    AUD_COMPARE(s.connections_available, vers >= 0x1300 ? 7 : 0);
    AUD_COMPARE(s.connections_active, vers >= 0x1300 ? 6 : 0);
    AUD_COMPARE(conmon_server_message_read_subscription(m, size_t(wire.size()), 1, &s), AUD_SUCCESS);
    // Record 1 has flags 0, so no id is reported. s was filled from record 0 before, so its id
    // must have been cleared.
    QVERIFY(!conmon_subscription_get_instance_id(&s));
    // The list holds records 0 and 1. Asking for 2 is the caller's mistake and gets a different
    // error from the damaged message below.
    AUD_COMPARE(conmon_server_message_read_subscription(m, size_t(wire.size()), 2, &s), AUD_ERR_INVALIDPARAMETER);
    // A count larger than the records present fails the check and the reader.
    QByteArray more = wire;
    // Byte 10 holds the record count. Index 2 now passes the count check, so the reader also has
    // to notice that the bytes of a third record are not there.
    put16(more, 10, 3);
    AUD_COMPARE(checkWire(more), CONMON_STATUS_INVALID_SIZE);
    AUD_COMPARE(conmon_server_message_read_subscription(asMessage(more), size_t(more.size()), 2, &s),
                AUD_ERR_INVALIDDATA);
}

void TestConmonServerMessage::channelMessagesFromPeer()
{
    const QByteArray wire = pyEncode(
        R"({"vers":5376,"opcode":1297,"status":2,"type":8,"direction":1,)"
        R"("source":"abcdefghijklmnopqrstuvwxyz0123456789","e_class":4660,"e_seqnum":77,"e_process":3,)"
        R"("e_source":"0011223344556677","e_vendor":"417564696e617465","e_body":"0a0b0c"})");
    AUD_COMPARE(checkWire(wire), 0);
    conmon_channel_type type;
    conmon_channel_direction dir;
    char source[CONMON_NAME_LENGTH];
    // No buffer is handed over for the embedded message, just a pointer to set, so treat e as
    // valid only while `wire` is alive and unchanged.
    const conmon_message *e = nullptr;
    AUD_COMPARE(conmon_server_message_read_channel_message(asMessage(wire), size_t(wire.size()), &type, &dir, source, &e),
                AUD_SUCCESS);
    AUD_COMPARE(type, 8);
    AUD_COMPARE(dir, 1);
    // The source field is full to its last byte: it is measured within it.
    QCOMPARE(QByteArray(source), QByteArray("abcdefghijklmnopqrstuvwxyz01234"));
    // The embedded size is 24 + 3 = 27.
    AUD_COMPARE(conmon_message_get_size(e), 27);
    AUD_COMPARE(conmon_message_get_seqnum(e), 77);
    QVERIFY(conmon_vendor_id_equal(conmon_message_get_vendor_id(e), &CONMON_VENDOR_ID_AUDINATE));

    // An embedded size that the datagram does not hold, or that is no
    // ConMon message at all, is refused by the check and by the reader.
    for (int esize : {23, 28, 1473}) {
        QByteArray bad = wire;
        // The embedded message starts at byte 48, after a 16-byte head and the 32-byte source
        // name. Its size field is at + 2 and is stored high byte first, unlike the outer fields.
        bad[48 + 2] = char(esize >> 8);
        bad[48 + 3] = char(esize & 0xFF);
        AUD_COMPARE(checkWire(bad), CONMON_STATUS_INVALID_DATA);
        // The type, direction and source outputs are optional and may be null.
        AUD_COMPARE(conmon_server_message_read_channel_message(asMessage(bad), size_t(bad.size()), nullptr, nullptr,
                                                               nullptr, &e),
                    AUD_ERR_INVALIDDATA);
    }
}

void TestConmonServerMessage::legacyMeteringOffsetsChecked()
{
    const QByteArray wire = pyEncode(
        R"({"vers":5376,"opcode":1312,"status":2,"direction":1,"entries":[)"
        R"({"device_id":"0102030405060708","process":1,"addresses":[["224.0.0.1",8708],["10.0.0.9",4000]]},)"
        R"({"device_id":"1112131415161718","process":2,"addresses":[["10.0.0.5",1234]]}]})");
    // The head takes 20 bytes, each of the two entries 16 and each of the three addresses 8: 20 +
    // 32 + 24 = 76, written here in units of 8.
    QCOMPARE(wire.size(), 20 + 8 * (3 + 4));
    AUD_COMPARE(checkWire(wire), 0);
    conmon_legacy_metering_entry e;
    char text[CONMON_ADDRESSES_TEXT_SIZE];
    AUD_COMPARE(conmon_server_message_read_legacy_metering_entry(asMessage(wire), size_t(wire.size()), 1, &e),
                AUD_SUCCESS);
    AUD_COMPARE(e.instance_id.process_id, 2);
    QCOMPARE(conmon_address_list_to_string(&e.addresses, text, sizeof text), "[10.0.0.5:1234]");
    AUD_COMPARE(e.addresses.valid, 1);
    // With two entries, index 2 is outside the list, a caller error and not damaged data.
    AUD_COMPARE(conmon_server_message_read_legacy_metering_entry(asMessage(wire), size_t(wire.size()), 2, &e),
                AUD_ERR_INVALIDPARAMETER);

    // Address offsets into the header or past the end are refused.
    for (int offset : {0, 30, wire.size() - 4, 0xFFFF}) {
        QByteArray bad = wire;
        put16(bad, 20 + 16 + 12, offset);
        // The validator accepts these messages: it does not look at the address offsets, so the
        // reader has to check them itself before it follows one.
        AUD_COMPARE(checkWire(bad), 0);
        AUD_COMPARE(conmon_server_message_read_legacy_metering_entry(asMessage(bad), size_t(bad.size()), 1, &e),
                    AUD_ERR_INVALIDDATA);
    }
}

void TestConmonServerMessage::validate_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("status");
    QByteArray d;

    // The expected codes are 3 for a bad version, 4 for a bad size, 6 for a status that does not
    // suit the opcode, 7 for bad contents and 9 for an unknown opcode. Nine bytes are one short of
    // the header.
    QTest::newRow("9 bytes") << QByteArray(9, '\0') << 4;
    // Together with the next row this marks both ends of the accepted range: 0x0FFF lies just
    // below 0x1000, and 0x2000 is already too high.
    QTest::newRow("version 0x0fff") << datagram({0x0FFF, 10, 1, 0, 0}, 10) << 3;
    QTest::newRow("version 0x2000") << datagram({0x2000, 10, 1, 0, 0}, 10) << 3;
    QTest::newRow("length not size") << datagram({0x1500, 12, 1, 0, 0}, 11) << 4;
    QTest::newRow("connect response 0x1100 of 56") << datagram({0x1100, 56, 1, 0x100, 1}, 56) << 0;
    QTest::newRow("connect response 0x1100 of 55") << datagram({0x1100, 55, 1, 0x100, 1}, 55) << 4;
    // The 56 bytes accepted above plus one 88-byte record. The size is possible but contradicts a
    // count of 0, so it is bad contents and not a bad size.
    d = datagram({0x1100, 144, 1, 0x100, 1}, 144);
    QTest::newRow("connect response count 0 with a record") << d << 7;
    QTest::newRow("connect response 0x1500 of 323") << datagram({0x1500, 323, 1, 0x100, 1}, 323) << 4;
    QTest::newRow("connect as event") << datagram({0x1500, 10, 1, 0x100, 2}, 10) << 6;
    d = datagram({0x1500, 44, 1, 0x100, 0}, 44);
    // The name field fills bytes 10 to 41. With 32 letters there is no terminator in it, and the
    // message is refused although its size is right.
    d.replace(10, 32, QByteArray(32, 'x'));
    QTest::newRow("connect name unterminated") << d << 7;
    d = datagram({0x1500, 16, 1, 0x300, 0, 8, 1}, 16);
    // Type 8 is the highest type accepted; the rows below step one past it and one past the
    // highest direction.
    QTest::newRow("register type 8 rx") << d << 0;
    d = datagram({0x1500, 16, 1, 0x300, 0, 8, 2}, 16);
    QTest::newRow("register direction 2") << d << 7;
    d = datagram({0x1500, 16, 1, 0x300, 0, 9, 0}, 16);
    QTest::newRow("register type 9") << d << 7;
    // 14 bytes are enough at 0x1000, as the deregister request shows, but at 0x1500 the port is
    // required as well.
    QTest::newRow("register 0x1500 of 14") << datagram({0x1500, 14, 1, 0x300, 0, 1, 1}, 14) << 4;
    QTest::newRow("subscribe type 0") << datagram({0x1500, 16, 1, 0x310, 0, 0}, 16) << 7;
    QTest::newRow("subscribe 0x1500 of 15") << datagram({0x1500, 15, 1, 0x310, 0, 6}, 15) << 4;
    d = datagram({0x1500, 20, 1, 0x310, 0, 6}, 20);
    // The name starts at byte 14 and these six letters reach the last byte, so a search for the
    // terminator must stop at the end of the datagram.
    d.replace(14, 6, "abcdef");
    QTest::newRow("subscribe name runs to the end") << d << 7;
    QTest::newRow("subscribe response bare") << datagram({0x1500, 10, 1, 0x310, 1}, 10) << 0;
    QTest::newRow("subscribe response short of records") << datagram({0x1500, 87, 1, 0x310, 1, 1}, 87) << 4;
    // 12 bytes up to the embedded message plus its 24-byte header make 36, so 35 is one short.
    QTest::newRow("send message of 35") << datagram({0x1500, 35, 1, 0x400, 0, 2}, 35) << 4;
    // Type 0 is control, whose embedded message starts at 52 and so needs 76 bytes. 75 passes the
    // general minimum of 36 and is refused later, as contents and not as size.
    d = datagram({0x1500, 75, 1, 0x400, 0, 0}, 75);
    QTest::newRow("send control of 75") << d << 7;
    d = datagram({0x1500, 76, 1, 0x400, 0, 0}, 76);
    // The low byte of the embedded size. 24 is a bare header and fits exactly, 52 + 24 = 76; 25
    // would end one byte past the datagram, and 8 is less than a header.
    d[52 + 3] = 24;
    QTest::newRow("send control empty body") << d << 0;
    d[52 + 3] = 25;
    QTest::newRow("send control embedded past end") << d << 7;
    d[52 + 3] = 8;
    QTest::newRow("send control embedded below 24") << d << 7;
    d = datagram({0x1500, 36, 1, 0x400, 0, 9}, 36);
    QTest::newRow("send type 9") << d << 7;
    QTest::newRow("networks changed 0x1500 count 2") << datagram({0x1500, 88, 1, 0x500, 2, 2, 36, 16}, 88) << 0;
    // One record would end at 16 + 36 = 52, so 88 bytes do not agree with a count of 1.
    QTest::newRow("networks changed 0x1500 count 1 of 88") << datagram({0x1500, 88, 1, 0x500, 2, 1, 36, 16}, 88) << 7;
    // Records at 0x1100 follow the count directly and take 88 bytes: 12 + 88 = 100.
    QTest::newRow("networks changed 0x1100 count 1") << datagram({0x1100, 100, 1, 0x500, 2, 1}, 100) << 0;
    QTest::newRow("networks changed 0x1500 of 15") << datagram({0x1500, 15, 1, 0x500, 2}, 15) << 4;
    QTest::newRow("networks changed as response") << datagram({0x1500, 16, 1, 0x500, 1}, 16) << 6;
    d = datagram({0x1500, 40, 1, 0x510, 2, 2, 1}, 40);
    // The embedded message starts at 16 here, and 16 + 24 = 40 uses up the datagram.
    d[16 + 3] = 24;
    QTest::newRow("channel message empty body") << d << 0;
    QTest::newRow("channel message as request") << datagram({0x1500, 40, 1, 0x510, 0}, 40) << 6;
    QTest::newRow("channel message of 39") << datagram({0x1500, 39, 1, 0x510, 2}, 39) << 4;
    // d is still the 40-byte channel message from above, since the rows in between use datagrams
    // of their own. A row that reassigns d must not be put between them.
    d[16 + 3] = 0;
    QTest::newRow("channel message embedded size 0") << d << 7;
    // The source name adds 32 bytes, so the shortest named message is 16 + 32 + 24 = 72.
    QTest::newRow("named channel message of 71") << datagram({0x1500, 71, 1, 0x511, 2}, 71) << 4;
    QTest::newRow("legacy metering empty") << datagram({0x1500, 20, 1, 0x520, 2, 1, 1}, 20) << 0;
    // The word at byte 14 is the entry count. One entry would need 20 + 16 = 36 bytes and only 20
    // are there.
    QTest::newRow("legacy metering one entry missing") << datagram({0x1500, 20, 1, 0x520, 2, 1, 1, 1}, 20) << 7;
    QTest::newRow("subscriptions changed of 12") << datagram({0x1500, 12, 1, 0x521, 2}, 12) << 4;
    // At 0x1000 an empty list ends at 12 bytes, a length the row above shows to be too short at
    // 0x1500.
    QTest::newRow("subscriptions changed 0x1000 empty") << datagram({0x1000, 12, 1, 0x521, 2}, 12) << 0;
    QTest::newRow("domain name short") << datagram({0x1500, 265, 1, 0x502, 2}, 265) << 4;
    QTest::newRow("device name short") << datagram({0x1500, 41, 1, 0x501, 2}, 41) << 4;
    QTest::newRow("unknown opcode") << datagram({0x1500, 10, 1, 0x0600, 0}, 10) << 9;
    // An error status carries no body to check.
    QTest::newRow("error status, any body") << datagram({0x1500, 11, 1, 0x510, 4}, 11) << 0;
    // The high bits are masked off before the status is judged: 0xF001 still counts as a response,
    // so the 10 bytes are too few for its body. In the next row 0xF000 counts as a request, and a
    // null request needs no body.
    QTest::newRow("response with no-response bits") << datagram({0x1500, 10, 1, 0x100, 0xF001}, 10) << 4;
    QTest::newRow("null with no-response bits") << datagram({0x1500, 10, 1, 0, 0xF000}, 10) << 0;
}

void TestConmonServerMessage::validate()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, status);
    // A buffer of exactly the datagram's size, so that a read past it shows.
    QVector<char> exact(wire.begin(), wire.end());
    AUD_COMPARE(conmon_server_message_validate(exact.constData(), size_t(exact.size())), status);
}

void TestConmonServerMessage::printerWritesBodies()
{
    aud_logger *logger = aud_logger_new();
    QVERIFY(logger);
    // Static because the logger takes a plain function pointer, so the lambda can't capture a
    // local variable. It is cleared first since it would keep its contents if the test ran again.
    static QStringList lines;
    lines.clear();
    // Both the logger's level and the level of the callback output are opened up, so that neither
    // filters out the text.
    aud_logger_set_level(logger, AUD_LOG_VERBOSE);
    aud_logger_set_output_level(logger, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_VERBOSE);
    aud_logger_set_callback(logger, [](aud_logger *, const char *, aud_log_level, const char *text, size_t len) {
        // The text comes with a length, and just that many bytes are taken, without relying on a
        // terminator.
        lines << QString::fromUtf8(text, int(len));
    });
    conmon_server_message m;
    conmon_server_message_build_subscribe(&m, 0x1500, 1, CONMON_CHANNEL_TYPE_KEEPALIVE, "Amp-1", 0);
    conmon_server_message_log(logger, AUD_LOG_INFO, "> ", &m, conmon_server_message_get_size(&m));
    // Joining the pieces keeps the checks independent of how the printer splits its output over
    // callback calls. The prefix "> " must stand at the start of the header line and of the body
    // line.
    const QString all = lines.join(QString());
    QVERIFY2(all.contains(QStringLiteral("> opcode=0x0310 (Subscribe)\n")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("> keepalive@Amp-1/0\n")), qPrintable(all));
    aud_logger_free(logger);
}

TZN_TEST_APPLESS_MAIN(TestConmonServerMessage)
#include "tst_conmon_server_message.moc"
