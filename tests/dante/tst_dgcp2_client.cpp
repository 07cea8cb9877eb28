// The DGCP2 framing, body elements and the session client, against a
// loopback peer that the test plays with hand-made datagrams.
#include "test_main.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "aud_env.h"
#include "aud_event_loop.h"
#include "dgcp2_client.h"

namespace {

// One call of the client's event handler, copied into plain values while the call runs, because
// the slot may be free again when a test looks at them.
struct StEvent
{
    // The tests see 1 when the state changes, 4 for an answer and 8 for an event from the peer.
    // The values add up: the answer to a Connect gives 5, and a session that ends by a timeout
    // gives 3.
    unsigned bits;
    int slotIndex; // -1 without a slot
    int state;     // the client's state during the call
    // 0xFFFF when the call came without a message.
    uint16_t opcode;
    aud_error error;
};

std::vector<StEvent> g_events;

void Record(dgcp2_client *c, unsigned bits, dgcp2_request *slot, const dgcp2_message *m, aud_error e)
{
    g_events.push_back({bits, slot ? static_cast<int>(dgcp2_request_index(slot)) : -1, dgcp2_client_get_state(c),
                        m ? dgcp2_header_get_opcode(m) : uint16_t(0xFFFF), e});
}

// Builds a packet as the peer would send it: a 20-byte header, then the body. Five 16-bit fields,
// high byte first, fill bytes 0 to 9 and the rest of the header stays zero. Datagram(1, 1, 0)
// starts with 1001 0014 0000 0001 0001. The tests use type 1 for answers and 2 for events.
QByteArray Datagram(uint16_t opcode, uint16_t type, uint16_t seq, const QByteArray &body = {})
{
    QByteArray d(20, '\0');
    const uint16_t len = static_cast<uint16_t>(20 + body.size());
    const uint16_t fields[] = {0x1001, len, seq, opcode, type};
    for (int i = 0; i < 5; ++i) {
        d[2 * i] = static_cast<char>(fields[i] >> 8);
        d[2 * i + 1] = static_cast<char>(fields[i] & 0xFF);
    }
    return d + body;
}

QByteArray BodyOf(const dgcp2_message &m)
{
    return QByteArray(reinterpret_cast<const char *>(m.body), dgcp2_body_size(&m));
}

// A UDP socket on a free loopback port, and a non-blocking client socket
// connected to it. Returns the former's descriptor, -1 when either fails.
int OpenLoopbackPair(aud_socket *client)
{
    const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (server < 0)
        return -1;
    // The port stays 0, which lets the system pick a free one; getsockname then tells which.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    aud_sockaddr addr;
    // The steps must stay in this order, since the later ones need the port that the earlier ones
    // found; the first failure ends the chain and closes the server socket. The address is handed
    // on in network byte order, the port in host order.
    if (::bind(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::getsockname(server, reinterpret_cast<sockaddr *>(&a), &len) != 0
        || aud_sockaddr_set_ipv4(&addr, a.sin_addr.s_addr, ntohs(a.sin_port)) != AUD_SUCCESS
        || aud_socket_open_connected(client, &addr) != AUD_SUCCESS) {
        ::close(server);
        return -1;
    }
    // The tests run both ends in one thread, so a client that waited for a datagram would block
    // the peer that has to send it.
    aud_socket_set_blocking(*client, 0);
    return server;
}

// A loopback peer and a polling client connected to it.
class CPeer
{
public:
    // The 0 after the missing environment means polling: received datagrams are handled only when
    // a test calls dgcp2_client_process(). The client has a single request slot. The event list is
    // cleared last, so its entries come from the test alone.
    CPeer()
    {
        m_server = OpenLoopbackPair(&m_socket);
        client = dgcp2_client_new(nullptr, 0, DGCP2_FRAMING_DGCP2, 1);
        dgcp2_client_initialise(client, nullptr, m_socket, 1, 0, nullptr);
        dgcp2_client_set_event_handler(client, Record);
        g_events.clear();
    }
    // The client goes first because it still holds the socket that is closed next.
    ~CPeer()
    {
        dgcp2_client_free(client);
        aud_socket_close(&m_socket);
        ::close(m_server);
    }

    // The next datagram from the client (empty after 2 s).
    QByteArray Receive(int ms = 2000)
    {
        // 2000 ms becomes 2 s and 0 us, 30 ms becomes 0 s and 30000 us. With 0 ms there would be
        // no time limit at all.
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        ::setsockopt(m_server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_server, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n < 0)
            return {};
        // The server socket is not connected, so this is how Send() learns where the client is.
        // Receive() must therefore have succeeded once before the first Send().
        m_client = from;
        return QByteArray(buf, static_cast<int>(n));
    }

    void Send(const QByteArray &d)
    {
        ::sendto(m_server, d.constData(), static_cast<size_t>(d.size()), 0, reinterpret_cast<sockaddr *>(&m_client),
                 sizeof m_client);
        // Loopback delivers at once; the short wait only makes it certain.
        aud_utime t{0, 200000};
        aud_socket_wait_readable(m_socket, &t);
    }

    // An accepted request holds the client's one slot until its answer or the end of the session,
    // so a test can have one request open at a time.
    aud_error SendRequest(uint16_t opcode)
    {
        dgcp2_request *slot = nullptr;
        const aud_error r = dgcp2_request_alloc(client, &slot);
        if (r != AUD_SUCCESS)
            return r;
        dgcp2_header_init(dgcp2_request_message(slot), 0x1001, opcode);
        return dgcp2_client_send_request(slot);
    }

    // Connect, and the peer's success answer.
    void Connect()
    {
        // A check that fails here leaves only this function; the test is marked as failed, but its
        // own code goes on.
        QCOMPARE(SendRequest(DGCP2_OPCODE_CONNECT), AUD_SUCCESS);
        const QByteArray req = Receive();
        QVERIFY(req.size() >= 20);
        // An answer is matched by its sequence number, so it repeats bytes 4 and 5 of the request.
        // The casts to uint8_t are needed because a char may be signed: 0xFF would turn into -1
        // and spoil the high byte.
        Send(Datagram(1, 1, static_cast<uint16_t>((uint8_t(req[4]) << 8) | uint8_t(req[5]))));
        dgcp2_client_process(client, nullptr);
        QCOMPARE(dgcp2_client_get_state(client), int(DGCP2_STATE_CONNECTED));
        // Drops the entries of the handshake, so the tests count from zero after Connect().
        g_events.clear();
    }

    dgcp2_client *client = nullptr;

private:
    int m_server = -1;
    aud_socket m_socket = AUD_SOCKET_INVALID;
    sockaddr_in m_client{};
};

} // namespace

// The tests up to statusAndVersionWords() work on messages and numbers in memory. The others run
// over real loopback sockets and, for the timeouts, in real time.
class TestDgcp2Client : public QObject
{
    Q_OBJECT

private slots:
    void elementLayouts_data();
    void elementLayouts();
    void writersStopAtTheMaximumBody();
    void readersCheckPositionsAndLengths_data();
    void readersCheckPositionsAndLengths();
    void wideTextRoundTrip();
    void statusAndVersionWords();
    void connectAndAnswer();
    void opcodeRulesPerState_data();
    void opcodeRulesPerState();
    void receivedDatagramsAreChecked();
    void unansweredConnectTimesOut();
    void keepalivesAndSilentServer();
    void refusedPortEndsTheSession();
    void sequenceNumbersWrap();
    void eventLoopKeepsAndEndsTheSession();
};

// Each element after a 2-byte head, so that padding shows.
void TestDgcp2Client::elementLayouts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected"); // body after the 2-byte head
    // Where the writer says that the element starts, counted from the beginning of the body.
    // Elements that must stand on a multiple of 4 move from 2 to 4, and the two zero bytes skipped
    // are part of the expected data.
    QTest::addColumn<int>("position");
    QTest::newRow("u16 list") << 0 << QByteArray::fromHex("0002 0102 0304") << 2;
    // The count stands at 2, so the first value falls on 4 without padding. The position is that
    // of the count.
    QTest::newRow("u32 list values on 4") << 1 << QByteArray::fromHex("0002 01020304 05060708") << 2;
    QTest::newRow("bytes padded even") << 2 << QByteArray::fromHex("aabbcc00") << 2;
    // The count is 3, without the padding byte that follows.
    QTest::newRow("counted bytes") << 3 << QByteArray::fromHex("0003 aabbcc00") << 2;
    QTest::newRow("text with NUL, even") << 4 << QByteArray::fromHex("616200 00") << 2;
    QTest::newRow("wide text on 4") << 5 << QByteArray::fromHex("0000 00000041 00003042 00000000") << 4;
    QTest::newRow("u32 on 4") << 6 << QByteArray::fromHex("0000 deadbeef") << 4;
    // 0002 is the address family, 2290 the port 8848 in hexadecimal and 7f000001 the address
    // 127.0.0.1. The empty address below is a family of 0 and nothing else.
    QTest::newRow("ipv4 address") << 7 << QByteArray::fromHex("0000 0002 2290 7f000001") << 4;
    QTest::newRow("empty address") << 8 << QByteArray::fromHex("0000 0000") << 4;
}

void TestDgcp2Client::elementLayouts()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    QFETCH(int, position);
    dgcp2_message m;
    dgcp2_message_init(&m, DGCP2_FRAMING_DGCP2);
    dgcp2_header_init(&m, 0x1001, 0x110);
    // Starts with a value that no row expects, so a position left unset is noticed.
    uint16_t pos = 0xFFFF, head = 0;
    QCOMPARE(dgcp2_put_bytes(&m, "\x11\x22", 2, &head), AUD_SUCCESS);
    const uint16_t u16[] = {0x0102, 0x0304};
    const uint32_t u32[] = {0x01020304, 0x05060708};
    aud_sockaddr addr;
    aud_sockaddr_set_ipv4(&addr, htonl(INADDR_LOOPBACK), 8848);
    aud_sockaddr none;
    aud_sockaddr_clear(&none);
    aud_error r = AUD_ERR_SYSTEM;
    switch (kind) {
    case 0: r = dgcp2_put_u16_list(&m, 2, u16, &pos); break;
    case 1: r = dgcp2_put_u32_list(&m, 2, u32, &pos); break;
    case 2: r = dgcp2_put_bytes(&m, "\xaa\xbb\xcc", 3, &pos); break;
    case 3: r = dgcp2_put_counted_bytes(&m, "\xaa\xbb\xcc", 3, &pos); break;
    case 4: r = dgcp2_put_string(&m, "ab", &pos); break;
    case 5: r = dgcp2_put_wide_string(&m, L"A\u3042", &pos); break;
    case 6: r = dgcp2_put_u32(&m, 0xdeadbeef, &pos); break;
    case 7: r = dgcp2_put_address(&m, &addr, &pos); break;
    case 8: r = dgcp2_put_address(&m, &none, &pos); break;
    }
    QCOMPARE(r, AUD_SUCCESS);
    QCOMPARE(int(pos), position);
    QCOMPARE(BodyOf(m).mid(2).toHex(), expected.toHex());
    // The length in the header must follow every write: the u16 list gives 20 + 2 + 6 = 28.
    QCOMPARE(int(dgcp2_header_get_length(&m)), 20 + 2 + expected.size());
}

void TestDgcp2Client::writersStopAtTheMaximumBody()
{
    dgcp2_message m;
    dgcp2_message_init(&m, DGCP2_FRAMING_DGCP2);
    dgcp2_header_init(&m, 0x1001, 0);
    QCOMPARE(int(m.max_body), 1452);
    uint16_t pos;
    // Takes all but two bytes of the body, so the next calls meet the limit exactly.
    QCOMPARE(dgcp2_grow(&m, 1450, 2, &pos), AUD_SUCCESS);
    QCOMPARE(dgcp2_put_u32(&m, 1, &pos), AUD_ERR_MSGSIZE); // would need 1452 + 4
    // One value needs two bytes for the count and two for itself, but only two are left.
    QCOMPARE(dgcp2_put_u16_list(&m, 1, nullptr, &pos), AUD_ERR_MSGSIZE);
    // The two refused writes must not have used up anything, so two bytes still fit. The full
    // length is then 20 + 1452 = 1472.
    QCOMPARE(dgcp2_put_bytes(&m, "ab", 2, &pos), AUD_SUCCESS);
    QCOMPARE(int(dgcp2_header_get_length(&m)), 1472);
    QCOMPARE(dgcp2_put_bytes(&m, "a", 1, &pos), AUD_ERR_MSGSIZE);
    aud_sockaddr v6;
    std::memset(&v6, 0, sizeof v6);
    v6.len = sizeof v6.sin;
    v6.sin.sin_family = AF_INET6;
    // A new message is needed, because the full one could answer AUD_ERR_MSGSIZE whatever the
    // address family.
    dgcp2_message fresh;
    dgcp2_message_init(&fresh, DGCP2_FRAMING_DGCP2);
    dgcp2_header_init(&fresh, 0x1001, 0);
    QCOMPARE(dgcp2_put_address(&fresh, &v6, &pos), AUD_ERR_NOTSUPPORTED);
}

void TestDgcp2Client::readersCheckPositionsAndLengths_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("reader"); // 0 u16 list, 1 u32 list, 2 text, 3 wide, 4 u32 value, 5 bytes(6), 6 counted
    QTest::addColumn<int>("position");
    // The error number: 3 where the position is wrong or too few bytes are left for a fixed
    // length, 4 where a count or a missing terminator leads past the body.
    QTest::addColumn<int>("expected");
    QTest::newRow("list ok") << QByteArray::fromHex("00020001 0002") << 0 << 0 << 0;
    QTest::newRow("odd position") << QByteArray::fromHex("00020001 0002") << 0 << 1 << 3;
    QTest::newRow("position past body") << QByteArray::fromHex("0000") << 0 << 2 << 3;
    QTest::newRow("count runs past body") << QByteArray::fromHex("00050001") << 0 << 0 << 4;
    // The count promises two values, but after the two padding bytes there is room for one.
    QTest::newRow("u32 list runs past body") << QByteArray::fromHex("0002 0000 00000001") << 1 << 0 << 4;
    QTest::newRow("text without NUL") << QByteArray::fromHex("6162") << 2 << 0 << 4;
    QTest::newRow("wide text unterminated") << QByteArray::fromHex("00000041") << 3 << 0 << 4;
    // The text itself is complete; only its start at 2 is wrong for an element that stands on 4.
    QTest::newRow("wide text off 4") << QByteArray::fromHex("0000 00000041 00000000") << 3 << 2 << 3;
    QTest::newRow("u32 value off 4") << QByteArray::fromHex("0000 00000001") << 4 << 2 << 3;
    QTest::newRow("bytes short") << QByteArray::fromHex("01020304") << 5 << 0 << 3;
    QTest::newRow("counted runs past body") << QByteArray::fromHex("0009 0102") << 6 << 0 << 4;
}

void TestDgcp2Client::readersCheckPositionsAndLengths()
{
    QFETCH(QByteArray, body);
    QFETCH(int, reader);
    QFETCH(int, position);
    QFETCH(int, expected);
    dgcp2_message m;
    dgcp2_message_init(&m, DGCP2_FRAMING_DGCP2);
    dgcp2_header_init(&m, 0x1001, 0);
    // The body is copied in raw and the length set by hand, because most rows need broken elements
    // that the writers are not meant to produce.
    std::memcpy(m.body, body.constData(), static_cast<size_t>(body.size()));
    dgcp2_header_set_length(&m, static_cast<uint16_t>(20 + body.size()));
    // A byte past the body that a careless reader would take.
    m.body[body.size()] = 0x7F;
    const uint16_t pos = static_cast<uint16_t>(position);
    uint16_t list[8];
    uint32_t list32[8];
    uint16_t count;
    char text[16];
    size_t len = sizeof text;
    wchar_t wide[16];
    uint32_t v;
    uint8_t bytes[16];
    aud_error r = AUD_ERR_SYSTEM;
    switch (reader) {
    case 0: r = dgcp2_read_u16_list(&m, pos, list, 8, &count); break;
    case 1: r = dgcp2_read_u32_list(&m, pos, list32, 8, &count); break;
    case 2: r = dgcp2_read_string(&m, pos, text, &len); break;
    case 3: r = dgcp2_read_wide_string(&m, pos, wide, 16, &len); break;
    case 4: r = dgcp2_read_u32_value(&m, pos, &v); break;
    case 5: r = dgcp2_read_bytes(&m, pos, bytes, 6); break;
    case 6: len = sizeof bytes; r = dgcp2_read_counted_bytes(&m, pos, bytes, &len); break;
    }
    QCOMPARE(int(r), expected);
}

void TestDgcp2Client::wideTextRoundTrip()
{
    // 32-bit characters of this platform travel as 16-bit units: one beyond
    // 16 bits as a surrogate pair, and a reader's room cuts cleanly.
    dgcp2_message m;
    dgcp2_message_init(&m, DGCP2_FRAMING_DGCP2);
    dgcp2_header_init(&m, 0x1001, 0);
    uint16_t pos;
    // The last character, U+1F3B5, becomes the units D83C and DFB5, each sent as a four-byte value
    // like any other. The round trip must join them into one character again.
    const wchar_t *name = L"LAN \u30a2 \U0001F3B5";
    QCOMPARE(dgcp2_put_wide_string(&m, name, &pos), AUD_SUCCESS);
    // Seven characters, the last one as two units, and the terminator.
    QCOMPARE(int(dgcp2_body_size(&m)), 4 * (8 + 1));
    wchar_t out[32];
    size_t n = 0;
    QCOMPARE(dgcp2_read_wide_string(&m, pos, out, 32, &n), AUD_SUCCESS);
    QCOMPARE(QString::fromWCharArray(out), QString::fromWCharArray(name));
    // Room for four leaves three characters and the terminator. A text that is cut counts as
    // success, not as an error.
    QCOMPARE(dgcp2_read_wide_string(&m, pos, out, 4, &n), AUD_SUCCESS);
    QCOMPARE(QString::fromWCharArray(out), QStringLiteral("LAN"));
}

void TestDgcp2Client::statusAndVersionWords()
{
    QCOMPARE(dgcp2_status_to_error(1), AUD_SUCCESS);
    QCOMPARE(dgcp2_status_to_error(20), AUD_ERR_VERSION);
    QCOMPARE(dgcp2_status_to_error(33), AUD_ERR_MSGSIZE);
    QCOMPARE(dgcp2_status_to_error(50), AUD_ERR_NOTSUPPORTED);
    QCOMPARE(dgcp2_status_to_error(129), AUD_ERR_NOTCONN);
    QCOMPARE(dgcp2_status_to_error(130), AUD_ERR_NOBUFS);
    // A number without an entry of its own becomes the general error, and the name lookups give
    // question marks for it.
    QCOMPARE(dgcp2_status_to_error(77), AUD_ERR_SYSTEM);
    QCOMPARE(QString::fromLatin1(dgcp2_status_name(77)), QStringLiteral("?"));
    QCOMPARE(QString::fromLatin1(dgcp2_opcode_name(3)), QStringLiteral("???"));
    const dgcp2_version_range range{0x1200, 0x1500};
    uint16_t v = 0x0FFF;
    // Both 0x0FFF and 0x1100 lie below the minimum 0x1200 but get different status words, 20 and
    // 22.
    QCOMPARE(int(dgcp2_version_negotiate(&range, &v)), 20);
    v = 0x1100;
    QCOMPARE(int(dgcp2_version_negotiate(&range, &v)), 22);
    v = 0x1800;
    // A peer that offers more than the range is accepted, and the number is lowered to the
    // maximum.
    QCOMPARE(int(dgcp2_version_negotiate(&range, &v)), 1);
    QCOMPARE(int(v), 0x1500);
    const dgcp2_version_range other{0x1400, 0x1900}, apart{0x1600, 0x1700};
    // The result is the highest number in both ranges: 0x1400 to 0x1500 is common here. 0 means
    // that they have nothing in common.
    QCOMPARE(int(dgcp2_version_overlap(&range, &other)), 0x1500);
    QCOMPARE(int(dgcp2_version_overlap(&range, &apart)), 0);
    QCOMPARE(int(dgcp2_version_clip(&range, 0x1100)), 0);
    QCOMPARE(int(dgcp2_version_clip(&range, 0x1700)), 0x1500);
}

void TestDgcp2Client::connectAndAnswer()
{
    CPeer peer;
    QCOMPARE(peer.SendRequest(DGCP2_OPCODE_CONNECT), AUD_SUCCESS);
    QCOMPARE(dgcp2_client_get_state(peer.client), int(DGCP2_STATE_CONNECTING));
    const QByteArray req = peer.Receive();
    QCOMPARE(req.size(), 20);
    // In order: 0x1001, length 20, sequence number 0 for the first request, opcode 1, type 0.
    QCOMPARE(req.left(10).toHex(), QByteArray("1001" "0014" "0000" "0001" "0000"));
    // The client port is the socket's own local port; the 8-byte id is zero.
    QVERIFY((uint8_t(req[10]) << 8 | uint8_t(req[11])) != 0);
    QCOMPARE(req.mid(12).toHex(), QByteArray("0000000000000000"));
    // Sending alone already reports the change to connecting, together with the slot of the
    // request.
    QCOMPARE(g_events.size(), size_t(1));
    QCOMPARE(g_events[0].bits, 1u);
    QCOMPARE(g_events[0].slotIndex, 0);

    // An event while connecting belongs to no session yet.
    peer.Send(Datagram(0x101, 2, 0));
    dgcp2_client_process(peer.client, nullptr);
    QCOMPARE(g_events.size(), size_t(1));

    peer.Send(Datagram(1, 1, 0));
    dgcp2_client_process(peer.client, nullptr);
    QCOMPARE(dgcp2_client_get_state(peer.client), int(DGCP2_STATE_CONNECTED));
    // The answer reaches the owner twice: as the state changes and once
    // the slot is free.
    QCOMPARE(g_events.size(), size_t(3));
    QCOMPARE(g_events[1].bits, 5u);
    QCOMPARE(g_events[2].bits, 5u);
    QCOMPARE(g_events[2].opcode, uint16_t(1));
    QCOMPARE(dgcp2_client_get_active_count(peer.client), 0u);

    peer.Send(Datagram(0x101, 2, 0));
    dgcp2_client_process(peer.client, nullptr);
    QCOMPARE(g_events.size(), size_t(4));
    QCOMPARE(g_events[3].bits, 8u);
    QCOMPARE(g_events[3].opcode, uint16_t(0x101));
}

void TestDgcp2Client::opcodeRulesPerState_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("opcode");
    QTest::addColumn<int>("expected");
    // Opcode 1 is Connect, 2 is Disconnect and 0x110 an ordinary request; 5 is the error for an
    // opcode that the state does not allow.
    QTest::newRow("connect while connected") << true << 1 << 5;
    QTest::newRow("request while not connected") << false << 0x110 << 5;
    QTest::newRow("disconnect while not connected") << false << 2 << 5;
    QTest::newRow("request while connected") << true << 0x110 << 0;
}

void TestDgcp2Client::opcodeRulesPerState()
{
    QFETCH(bool, connected);
    QFETCH(int, opcode);
    QFETCH(int, expected);
    CPeer peer;
    if (connected)
        peer.Connect();
    QCOMPARE(int(peer.SendRequest(static_cast<uint16_t>(opcode))), expected);
    // A refused request gives its slot back.
    QCOMPARE(dgcp2_client_get_active_count(peer.client), expected == 0 ? 1u : 0u);
}

void TestDgcp2Client::receivedDatagramsAreChecked()
{
    CPeer peer;
    peer.Connect();
    QCOMPARE(peer.SendRequest(0x110), AUD_SUCCESS);
    const QByteArray req = peer.Receive();
    const uint16_t seq = static_cast<uint16_t>(uint8_t(req[4]) << 8 | uint8_t(req[5]));
    // 19 bytes, a length field that lies, and an answer to no request: all
    // dropped, the request still waits.
    peer.Send(Datagram(0x110, 1, seq).left(19));
    QByteArray lying = Datagram(0x110, 1, seq, QByteArray(4, '\0'));
    // Byte 3 is the low half of the length field: it now claims 30 bytes for a datagram of 24.
    lying[3] = 30;
    peer.Send(lying);
    peer.Send(Datagram(0x110, 1, static_cast<uint16_t>(seq + 7)));
    // One call has to take all the waiting datagrams. Were more than one left over, the good
    // answer below might not be reached by the next call.
    dgcp2_client_process(peer.client, nullptr);
    QCOMPARE(g_events.size(), size_t(0));
    QCOMPARE(dgcp2_client_get_active_count(peer.client), 1u);
    // The wrong answers must not have used up the request; the right sequence number still
    // completes it.
    peer.Send(Datagram(0x110, 1, seq));
    dgcp2_client_process(peer.client, nullptr);
    QCOMPARE(g_events.size(), size_t(1));
    QCOMPARE(g_events[0].bits, 4u);
    QCOMPARE(dgcp2_client_get_active_count(peer.client), 0u);
}

void TestDgcp2Client::unansweredConnectTimesOut()
{
    // A Connect that the peer never answers must not hold the client in
    // "connecting", nor its one slot, for ever.
    CPeer peer;
    const aud_utime send{0, 100000}, recv{0, 300000};
    QCOMPARE(dgcp2_client_set_keepalives(peer.client, 0x1001, &send, &recv), AUD_SUCCESS);
    QCOMPARE(peer.SendRequest(DGCP2_OPCODE_CONNECT), AUD_SUCCESS);
    QVERIFY(!peer.Receive().isEmpty());
    QElapsedTimer timer;
    timer.start();
    while (dgcp2_client_get_state(peer.client) != DGCP2_STATE_NOT_CONNECTED && timer.elapsed() < 30000) {
        aud_utime step{0, 20000};
        aud_sleep(&step);
        dgcp2_client_process(peer.client, nullptr);
    }
    QCOMPARE(dgcp2_client_get_state(peer.client), int(DGCP2_STATE_NOT_CONNECTED));
    // The limit is 300 ms, but the timer starts only after the Connect has been sent and received,
    // so the check allows less.
    QVERIFY2(timer.elapsed() >= 200, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(dgcp2_client_get_active_count(peer.client), 0u);
    QCOMPARE(g_events.back().bits, 3u);
    QCOMPARE(g_events.back().error, AUD_ERR_TIMEDOUT);
    // No keepalive went out while the Connect waited.
    QVERIFY(peer.Receive(50).isEmpty());
}

void TestDgcp2Client::keepalivesAndSilentServer()
{
    CPeer peer;
    // A silence limit of ten keepalive intervals, so that a busy machine's
    // late turn is not taken for silence.
    const aud_utime send{0, 100000}, recv{1, 0};
    QCOMPARE(dgcp2_client_set_keepalives(peer.client, 0x1001, &send, &recv), AUD_SUCCESS);
    peer.Connect();
    // Answered keepalives keep the session well past the silence limit.
    QElapsedTimer timer;
    timer.start();
    // The silence below is counted from the last answer sent, which a busy
    // machine may send well before the 2 s are over.
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    int keepalives = 0;
    // Lasts twice the silence limit, so the session can survive only if the answers count.
    while (timer.elapsed() < 2000) {
        aud_utime next;
        dgcp2_client_process(peer.client, &next);
        // A caller may sleep for this time before the next call; zero would make it spin.
        QVERIFY(next.tv_sec != 0 || next.tv_usec != 0);
        const QByteArray d = peer.Receive(30);
        // Opcode 0 marks a keepalive; the low byte of the opcode is byte 7.
        if (d.size() == 20 && d[7] == 0) {
            ++keepalives;
            QCOMPARE(d.left(4).toHex(), QByteArray("10010014"));
            peer.Send(Datagram(0, 1, static_cast<uint16_t>(uint8_t(d[4]) << 8 | uint8_t(d[5]))));
            sinceAnswer.restart();
        }
    }
    QCOMPARE(dgcp2_client_get_state(peer.client), int(DGCP2_STATE_CONNECTED));
    // Several, and never more than one per interval.
    const qint64 kept = timer.elapsed();
    // At 100 ms per keepalive, 2000 ms allow at most 21. The lower bound is loose, because a busy
    // machine may send far fewer.
    QVERIFY2(keepalives >= 2 && keepalives <= kept / 100 + 1,
             qPrintable(QStringLiteral("%1 in %2 ms").arg(keepalives).arg(kept)));
    // Then silence: the client gives up after the limit, not before.
    g_events.clear();
    timer.restart();
    while (dgcp2_client_get_state(peer.client) == DGCP2_STATE_CONNECTED && timer.elapsed() < 30000) {
        // Takes the keepalives off the socket without answering them, and paces the loop at up to
        // 20 ms a turn.
        peer.Receive(20);
        dgcp2_client_process(peer.client, nullptr);
    }
    QCOMPARE(dgcp2_client_get_state(peer.client), int(DGCP2_STATE_NOT_CONNECTED));
    // The silence began with the last answer.
    QVERIFY2(sinceAnswer.elapsed() >= 1000 - 150, qPrintable(QString::number(sinceAnswer.elapsed())));
    QCOMPARE(g_events.back().bits, 3u);
    QCOMPARE(g_events.back().error, AUD_ERR_TIMEDOUT);
}

void TestDgcp2Client::refusedPortEndsTheSession()
{
    // Nobody listens on the port: the system says so on the next receive.
    aud_socket s = AUD_SOCKET_INVALID;
    // Opens a pair only to get a client socket that is connected to a port, which is then closed.
    const int probe = OpenLoopbackPair(&s);
    QVERIFY(probe >= 0);
    ::close(probe);
    dgcp2_client *c = dgcp2_client_new(nullptr, 0, DGCP2_FRAMING_DGCP2, 1);
    dgcp2_client_initialise(c, nullptr, s, 1, 0, nullptr);
    g_events.clear();
    dgcp2_client_set_event_handler(c, Record);
    dgcp2_request *slot;
    QCOMPARE(dgcp2_request_alloc(c, &slot), AUD_SUCCESS);
    dgcp2_header_init(dgcp2_request_message(slot), 0x1001, 1);
    // The send itself still succeeds. The refusal comes back later as an error on the socket,
    // which also ends the wait for it to become readable.
    QCOMPARE(dgcp2_client_send_request(slot), AUD_SUCCESS);
    aud_utime wait{1, 0};
    aud_socket_wait_readable(s, &wait);
    QCOMPARE(dgcp2_client_process(c, nullptr), AUD_ERR_CONNRESET);
    QCOMPARE(dgcp2_client_get_state(c), int(DGCP2_STATE_NOT_CONNECTED));
    QCOMPARE(dgcp2_client_get_active_count(c), 0u);
    // The value is 1 and not 3: an error of the socket ended the session, not a timeout.
    QCOMPARE(g_events.back().bits, 1u);
    QCOMPARE(g_events.back().error, AUD_ERR_CONNRESET);
    dgcp2_client_free(c);
    aud_socket_close(&s);
}

void TestDgcp2Client::sequenceNumbersWrap()
{
    CPeer peer;
    peer.Connect();
    dgcp2_client_set_next_seqnum(peer.client, 0xFFFF);
    dgcp2_message m;
    dgcp2_message_init(&m, DGCP2_FRAMING_DGCP2);
    dgcp2_header_init(&m, 0x1001, 0x200);
    // The same message is sent twice; the client writes a new sequence number each time, so 0xFFFF
    // is followed by 0.
    QCOMPARE(dgcp2_client_send_message(peer.client, &m), AUD_SUCCESS);
    QCOMPARE(dgcp2_client_send_message(peer.client, &m), AUD_SUCCESS);
    QCOMPARE(peer.Receive().mid(4, 2).toHex(), QByteArray("ffff"));
    QCOMPARE(peer.Receive().mid(4, 2).toHex(), QByteArray("0000"));
}

void TestDgcp2Client::eventLoopKeepsAndEndsTheSession()
{
    // With an event loop the client reads on the loop's socket handler and
    // keeps time with the loop's timers instead of being polled.
    aud_env *env = nullptr;
    QCOMPARE(aud_env_new(&env, nullptr, nullptr), AUD_SUCCESS);
    aud_event_loop *loop = aud_env_get_event_loop(env);
    QVERIFY(loop);
    aud_socket s = AUD_SOCKET_INVALID;
    const int server = OpenLoopbackPair(&s);
    QVERIFY(server >= 0);
    // The 1 after the environment selects the event loop in place of polling.
    dgcp2_client *c = dgcp2_client_new(env, 1, DGCP2_FRAMING_DGCP2, 1);
    QVERIFY(c);
    QCOMPARE(dgcp2_client_initialise(c, nullptr, s, 1, 0, nullptr), AUD_SUCCESS);
    // A silence limit of ten keepalive intervals: see keepalivesAndSilentServer.
    const aud_utime send{0, 100000}, recv{1, 0};
    QCOMPARE(dgcp2_client_set_keepalives(c, 0x1001, &send, &recv), AUD_SUCCESS);
    g_events.clear();
    dgcp2_client_set_event_handler(c, Record);
    dgcp2_request *slot;
    QCOMPARE(dgcp2_request_alloc(c, &slot), AUD_SUCCESS);
    dgcp2_header_init(dgcp2_request_message(slot), 0x1001, 1);
    QCOMPARE(dgcp2_client_send_request(slot), AUD_SUCCESS);

    char buf[2048];
    sockaddr_in from{};
    socklen_t flen = sizeof from;
    timeval tv{0, 20000};
    ::setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // The Connect went out at once, before the loop has run. The sender's address is kept for all
    // later answers.
    QVERIFY(::recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &flen) == 20);
    // A new client numbers its first request 0, so the answer needs no look into buf.
    const QByteArray answer = Datagram(1, 1, 0);
    ::sendto(server, answer.constData(), 20, 0, reinterpret_cast<sockaddr *>(&from), flen);

    // Answer keepalives for 2 s, then fall silent. The silence is counted
    // from the last answer sent, which a busy machine may send well before
    // the 2 s are over.
    int keepalives = 0;
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    QElapsedTimer t;
    t.start();
    const aud_utime step{0, 10000};
    while (t.elapsed() < 2000) {
        aud_event_loop_run(loop, &step, nullptr);
        // This must not wait: the loop runs in the same thread, and its timers would be late.
        const ssize_t n = ::recvfrom(server, buf, sizeof buf, MSG_DONTWAIT, nullptr, nullptr);
        if (n == 20 && buf[7] == 0) {
            ++keepalives;
            const QByteArray ack = Datagram(0, 1, static_cast<uint16_t>(uint8_t(buf[4]) << 8 | uint8_t(buf[5])));
            ::sendto(server, ack.constData(), 20, 0, reinterpret_cast<sockaddr *>(&from), flen);
            sinceAnswer.restart();
        }
    }
    QCOMPARE(dgcp2_client_get_state(c), int(DGCP2_STATE_CONNECTED));
    const qint64 kept = t.elapsed();
    QVERIFY2(keepalives >= 2 && keepalives <= kept / 100 + 1,
             qPrintable(QStringLiteral("%1 in %2 ms").arg(keepalives).arg(kept)));
    t.restart();
    while (dgcp2_client_get_state(c) == DGCP2_STATE_CONNECTED && t.elapsed() < 30000)
        aud_event_loop_run(loop, &step, nullptr);
    QCOMPARE(dgcp2_client_get_state(c), int(DGCP2_STATE_NOT_CONNECTED));
    QVERIFY2(sinceAnswer.elapsed() >= 1000 - 150, qPrintable(QString::number(sinceAnswer.elapsed())));
    QCOMPARE(g_events.back().bits, 3u);
    QCOMPARE(g_events.back().error, AUD_ERR_TIMEDOUT);
    // The client goes before the socket and the environment, because it was given both.
    dgcp2_client_free(c);
    aud_socket_close(&s);
    ::close(server);
    aud_env_close(env);
}

TZN_TEST_GUILESS_MAIN(TestDgcp2Client)
#include "tst_dgcp2_client.moc"
