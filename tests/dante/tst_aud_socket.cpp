// The library's UDP sockets and address records: address texts, the socket
// set beyond descriptor 1023, the errors the clients' read loops depend on
// (nothing pending, a cut datagram, a closed peer port), and multicast between
// two private namespaces with the destination group and the arrival
// interface index judged by `ip` and /proc/net/igmp.

#include "aud_socket.h"
#include "aud_interface.h"
#include "netns_link.h"
#include "aud_compare.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The result is in network byte order, the order the address setters and multicast calls here
// take. inet_pton's own result is not looked at, so callers pass well-formed dotted text.
uint32_t Ip(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// A bound UDP socket on 127.0.0.1, any port.
aud_socket LoopbackSocket(aud_sockaddr *bound)
{
    aud_socket s = AUD_SOCKET_INVALID;
    aud_sockaddr any;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. The
    // caller learns the number through bound, or passes null if it does not need it.
    aud_sockaddr_set_loopback(&any, AF_INET, 0);
    if (aud_socket_open_bound(&s, &any) != AUD_SUCCESS)
        return AUD_SOCKET_INVALID;
    if (bound)
        aud_socket_get_local_address(s, bound);
    return s;
}

bool IsOpen(int fd)
{
    // Reading the descriptor flags changes nothing and fails on a closed number. It tells that the
    // number is in use, not which socket it belongs to.
    return fcntl(fd, F_GETFD) >= 0;
}

// Returns the command's standard output. A command that cannot start or overruns two minutes gives
// an empty string; the exit status is not reported.
QString RunInNs(const QString &ns, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        // The second wait collects the killed process before p is destroyed.
        p.waitForFinished(2000);
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The interface index that `ip -j link` gives for a device of a namespace.
int IpLinkIndex(const QString &ns, const QString &dev)
{
    QString out;
    if (!CNetnsLink::RunIp({QStringLiteral("-n"), ns, QStringLiteral("-j"), QStringLiteral("link"),
                            QStringLiteral("show"), QStringLiteral("dev"), dev},
                           &out))
        return -1;
    // The JSON output is an array with one object per link. Bad JSON, an empty array or a missing
    // ifindex key all end as -1, which the caller's check for a positive index catches.
    const QJsonArray a = QJsonDocument::fromJson(out.toUtf8()).array();
    return a.isEmpty() ? -1 : a.first().toObject().value(QStringLiteral("ifindex")).toInt(-1);
}

} // namespace

// Qt Test runs the private slots in the order of declaration and feeds each test the rows of the
// slot with the same name plus _data. The class has no fields: each test opens its own sockets and
// addresses, so a single one can be run alone.
class TestAudSocket : public QObject
{
    Q_OBJECT

private slots:
    void addressText_data();
    void addressText();
    void addressFromString_data();
    void addressFromString();
    void addressCompare();
    void socketSet();
    void highDescriptorWaits();
    void argumentErrors();
    void receiveErrors();
    void receiveInfoOnLoopback();
    void multicastBetweenNamespaces_data();
    void multicastBetweenNamespaces();
};

void TestAudSocket::addressText_data()
{
    // The size column is the room told to the library; full and bare are the expected texts with
    // and without port and length. An empty expectation means that a text which does not fit is
    // dropped whole, not cut.
    QTest::addColumn<QString>("addr");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("bare");
    QTest::newRow("usual") << "192.168.1.2" << 8900 << 64 << "192.168.1.2:8900 (len=16)" << "192.168.1.2";
    QTest::newRow("widest") << "255.255.255.255" << 65535 << 64 << "255.255.255.255:65535 (len=16)"
                            << "255.255.255.255";
    // Exactly the room for the text and its NUL, and one byte less.
    QTest::newRow("fits") << "10.0.0.1" << 1 << 20 << "10.0.0.1:1 (len=16)" << "10.0.0.1";
    // The full text has 19 characters: 8 for the address, 2 for ":1" and 9 for " (len=16)". With
    // the NUL it needs 20 bytes, so 19 gives nothing, while the bare address still fits.
    QTest::newRow("one short") << "10.0.0.1" << 1 << 19 << "" << "10.0.0.1";
    QTest::newRow("address only fits") << "10.0.0.1" << 1 << 9 << "" << "10.0.0.1";
    // The bare address needs 8 characters and a NUL, 9 bytes in all, so here both texts come back
    // empty.
    QTest::newRow("address short") << "10.0.0.1" << 1 << 8 << "" << "";
}

void TestAudSocket::addressText()
{
    QFETCH(QString, addr);
    QFETCH(int, port);
    QFETCH(int, size);
    QFETCH(QString, full);
    QFETCH(QString, bare);
    aud_sockaddr a;
    AUD_COMPARE(aud_sockaddr_set_ipv4(&a, Ip(addr.toLatin1().constData()), static_cast<uint16_t>(port)), AUD_SUCCESS);
    // A guard byte after the room shows any write past it.
    QByteArray buf(size + 1, '\x7f');
    // The buffer is one byte larger than the size passed on. QString treats null and empty as
    // equal, so a row that expects no text accepts either a null pointer or an empty string.
    QCOMPARE(QString::fromLatin1(aud_sockaddr_to_string(&a, buf.data(), static_cast<size_t>(size))), full);
    QCOMPARE(buf.at(size), '\x7f');
    // Refilled so that the second call cannot pass on text left by the first.
    buf.fill('\x7f');
    QCOMPARE(QString::fromLatin1(aud_sockaddr_address_to_string(&a, buf.data(), static_cast<size_t>(size))), bare);
    QCOMPARE(buf.at(size), '\x7f');

    aud_sockaddr empty;
    aud_sockaddr_clear(&empty);
    // The buffer starts non-empty, so the empty result must come from the call and not from
    // untouched memory.
    char text[64] = "x";
    QCOMPARE(QString::fromLatin1(aud_sockaddr_to_string(&empty, text, sizeof text)), QString());
}

void TestAudSocket::addressFromString_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QByteArray>("text");
    // The result column holds the numeric error code, compared directly with the return value. In
    // every row with a non-zero code the record must still print as empty.
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("expect");
    QTest::newRow("dotted") << AF_INET << QByteArray("10.1.2.3") << 0 << "10.1.2.3:4440 (len=16)";
    // This address has all bits set, the same value that inet_addr() returns for a failure, so a
    // parser built on that call would wrongly refuse it.
    QTest::newRow("broadcast") << AF_INET << QByteArray("255.255.255.255") << 0 << "255.255.255.255:4440 (len=16)";
    QTest::newRow("octet too big") << AF_INET << QByteArray("300.1.1.1") << 3 << "";
    QTest::newRow("empty") << AF_INET << QByteArray("") << 3 << "";
    QTest::newRow("name") << AF_INET << QByteArray("localhost") << 3 << "";
    QTest::newRow("family 0") << 0 << QByteArray("10.1.2.3") << 3 << "";
    // The text is good IPv4; the family alone causes the failure, and with another code than the
    // unknown family 0 in the row above.
    QTest::newRow("IPv6 family") << AF_INET6 << QByteArray("10.1.2.3") << 9 << "";
}

void TestAudSocket::addressFromString()
{
    QFETCH(int, family);
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, expect);
    aud_sockaddr a;
    // Cleared first, so that after a refused text the record has a known content and prints as an
    // empty string.
    aud_sockaddr_clear(&a);
    QCOMPARE(aud_sockaddr_from_string(&a, family, text.constData(), 4440), result);
    char buf[64];
    QCOMPARE(QString::fromLatin1(aud_sockaddr_to_string(&a, buf, sizeof buf)), expect);
}

void TestAudSocket::addressCompare()
{
    aud_sockaddr a, b, c, empty;
    aud_sockaddr_set_ipv4(&a, Ip("10.0.0.1"), 1000);
    aud_sockaddr_set_ipv4(&b, Ip("10.0.0.1"), 1000);
    // c differs from a in the port alone, which separates full equality from equality of the
    // address.
    aud_sockaddr_set_ipv4(&c, Ip("10.0.0.1"), 1001);
    aud_sockaddr_clear(&empty);
    QVERIFY(aud_sockaddr_equal(&a, &b));
    QVERIFY(!aud_sockaddr_equal(&a, &c));
    QVERIFY(aud_sockaddr_equal_address(&a, &c));
    // An unset record equals nothing, not even itself, so comparing with a cleared record cannot
    // serve as a test for "unset".
    QVERIFY(!aud_sockaddr_equal(&empty, &empty));
    QVERIFY(!aud_sockaddr_equal(&a, nullptr));
    // A port has no place in a record without a family, so the address must be set before the
    // port.
    AUD_COMPARE(aud_sockaddr_set_port(&empty, 5), AUD_ERR_AFNOSUPPORT);
    AUD_COMPARE(aud_sockaddr_get_port(&c), uint16_t(1001));
    // The raw form stays in network order: 1001 is 0x03E9, which a little-endian machine reads as
    // 0xE903, or 59651.
    AUD_COMPARE(aud_sockaddr_get_port_raw(&c), htons(1001));

    aud_sockaddr m;
    aud_sockaddr_set_ipv4(&m, Ip("239.255.255.255"), 0);
    QVERIFY(aud_sockaddr_is_multicast(&m));
    aud_sockaddr_set_ipv4(&m, Ip("240.0.0.1"), 0);
    QVERIFY(!aud_sockaddr_is_multicast(&m));
    QVERIFY(aud_sockaddr_is_any(&empty));

    // A system address shorter than its family needs is refused, not read past.
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // The length covers the family and two more bytes, so the family can be read but the address
    // cannot.
    AUD_COMPARE(aud_sockaddr_from_os(&m, &sin, sizeof(sa_family_t) + 2), AUD_ERR_INVALIDPARAMETER);
    // One byte does not even hold the family. That counts as "no address": the call succeeds and
    // clears m, which still held 240.0.0.1.
    AUD_COMPARE(aud_sockaddr_from_os(&m, &sin, 1), AUD_SUCCESS);
    QVERIFY(!aud_sockaddr_is_set(&m));
    sin.sin_family = AF_INET6;
    // 16 bytes are too few for an IPv6 address record as well, yet the expected error speaks of
    // the family, not of the length.
    AUD_COMPARE(aud_sockaddr_from_os(&m, &sin, sizeof sin), AUD_ERR_NOTSUPPORTED);

    // Host and service are both numeric, so the result does not depend on a name server or a
    // services file.
    AUD_COMPARE(aud_sockaddr_resolve(&m, AF_INET, "127.0.0.1", "8900"), AUD_SUCCESS);
    char buf[64];
    QCOMPARE(QString::fromLatin1(aud_sockaddr_to_string(&m, buf, sizeof buf)), QStringLiteral("127.0.0.1:8900 (len=16)"));
    AUD_COMPARE(aud_sockaddr_resolve(&m, AF_INET6, "::1", nullptr), AUD_ERR_NOTSUPPORTED);
}

void TestAudSocket::socketSet()
{
    aud_socket_set set;
    aud_socket_set_zero(&set);
    // The return value tells whether the set grew: 1 for a new descriptor, 0 for one already
    // listed, which leaves both counts alone.
    AUD_COMPARE(aud_fd_set_add(&set, 7), 1);
    AUD_COMPARE(aud_fd_set_add(&set, 7), 0);
    QCOMPARE(set.count, 1);
    QCOMPARE(set.read.count, 1);
    // Past the room the count still grows, so that the owner can tell that
    // sockets went unwatched, but nothing is written beyond the list.
    for (int i = 0; i < AUD_SOCKET_SET_MAX + 5; ++i)
        aud_fd_set_add(&set, 100 + i);
    // Descriptor 7 took the first place, so the loop fills the list after AUD_SOCKET_SET_MAX - 1
    // additions. The total becomes 1 + AUD_SOCKET_SET_MAX + 5. The numbers are mere values here;
    // no such sockets are open.
    QCOMPARE(set.read.count, AUD_SOCKET_SET_MAX);
    QCOMPARE(set.count, AUD_SOCKET_SET_MAX + 6);
    AUD_COMPARE(aud_fd_set_add(&set, AUD_SOCKET_INVALID), 0);
}

void TestAudSocket::highDescriptorWaits()
{
    // Descriptors of 1024 and above are what a select() set cannot hold.
    rlimit rl{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &rl) == 0);
    // The duplicate below needs a limit above 2000. The soft limit can be raised without
    // privileges up to the hard limit, hence the smaller of that and 2100.
    if (rl.rlim_cur < 2100) {
        rlimit more = rl;
        more.rlim_cur = rl.rlim_max < 2100 ? rl.rlim_max : 2100;
        setrlimit(RLIMIT_NOFILE, &more);
    }
    aud_sockaddr rxAddr;
    aud_socket low = LoopbackSocket(&rxAddr);
    QVERIFY(low != AUD_SOCKET_INVALID);
    // Takes the lowest free descriptor from 2000 up. It refers to the same socket as low, so one
    // datagram makes both readable.
    const int high = fcntl(low, F_DUPFD_CLOEXEC, 2000);
    if (high < 0) {
        aud_socket_close(&low);
        QSKIP("the descriptor limit does not reach 2000");
    }
    aud_socket tx = LoopbackSocket(nullptr);
    QVERIFY(tx != AUD_SOCKET_INVALID);

    aud_socket_set set, ready;
    aud_socket_set_zero(&set);
    aud_fd_set_add(&set, high);
    const aud_utime none{0, 0};
    // Nothing has been sent yet, so a zero time-out must come back at once with an empty-handed
    // result. This also shows that the later success is caused by the datagram.
    AUD_COMPARE(aud_socket_set_wait(&set, &none, &ready), AUD_ERR_TIMEDOUT);

    size_t len = 3;
    AUD_COMPARE(aud_socket_sendto(tx, "abc", &len, &rxAddr), AUD_SUCCESS);
    const aud_utime second{1, 0};
    AUD_COMPARE(aud_socket_set_wait(&set, &second, &ready), AUD_SUCCESS);
    QCOMPARE(ready.read.count, 1);
    QCOMPARE(ready.read.fds[0], high);

    // The datagram is still unread, so both ends of the list are readable. The invalid entry
    // between them must be passed over, and readable entries must keep their places.
    aud_socket list[3] = {low, AUD_SOCKET_INVALID, high};
    AUD_COMPARE(aud_socket_wait_any_readable(list, 3, &second), AUD_SUCCESS);
    QCOMPARE(list[0], low);
    QCOMPARE(list[1], AUD_SOCKET_INVALID);
    QCOMPARE(list[2], high);

    // Closing writes the invalid value back through the pointer, so the const descriptor needs a
    // copy. Both descriptors must be closed before the kernel releases the socket.
    aud_socket h = high;
    aud_socket_close(&h);
    aud_socket_close(&low);
    aud_socket_close(&tx);
}

void TestAudSocket::argumentErrors()
{
    aud_socket s = LoopbackSocket(nullptr);
    QVERIFY(s != AUD_SOCKET_INVALID);
    aud_socket slot = s;
    // A slot that already holds a socket is refused. Overwriting it would lose the descriptor, so
    // both the slot's value and the open socket must survive the call.
    AUD_COMPARE(aud_socket_open_udp(&slot, AF_INET), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(slot, s);
    QVERIFY(IsOpen(s));

    AUD_COMPARE(aud_socket_set_reuseport(s, 1), AUD_ERR_NOTSUPPORTED);
    // The same answer as for a good socket: the option is refused whatever the descriptor.
    AUD_COMPARE(aud_socket_set_reuseport(AUD_SOCKET_INVALID, 1), AUD_ERR_NOTSUPPORTED);
    // One address just above the multicast range and one ordinary unicast address; both are
    // refused as arguments.
    AUD_COMPARE(aud_socket_join_multicast(s, Ip("240.0.0.1"), nullptr), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_socket_join_multicast(s, Ip("192.168.0.1"), nullptr), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_socket_join_multicast(AUD_SOCKET_INVALID, Ip("239.1.1.1"), nullptr), AUD_ERR_INVALIDPARAMETER);
    // The socket layer hands an invalid socket to the system for these two.
    AUD_COMPARE(aud_socket_set_broadcast(AUD_SOCKET_INVALID, 1), AUD_ERR_NOTSOCK);
    AUD_COMPARE(aud_socket_set_tos(AUD_SOCKET_INVALID, 1), AUD_ERR_NOTSOCK);

    const aud_utime zero{0, 0};
    QElapsedTimer t;
    t.start();
    AUD_COMPARE(aud_socket_wait_readable(s, &zero), AUD_ERR_TIMEDOUT);
    QVERIFY(t.elapsed() < 30000); // a poll, not a wait for good
    const aud_utime negative{-1, 0};
    AUD_COMPARE(aud_socket_wait_readable(s, &negative), AUD_ERR_INVALIDPARAMETER);

    aud_socket none = AUD_SOCKET_INVALID;
    // Closing an already invalid slot succeeds, so clean-up may run twice on the same variable; a
    // null pointer is an error.
    AUD_COMPARE(aud_socket_close(&none), AUD_SUCCESS);
    AUD_COMPARE(aud_socket_close(nullptr), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_socket_close(&s), AUD_SUCCESS);
    QCOMPARE(s, AUD_SOCKET_INVALID);
}

void TestAudSocket::receiveErrors()
{
    aud_sockaddr rxAddr;
    aud_socket rx = LoopbackSocket(&rxAddr);
    aud_socket tx = LoopbackSocket(nullptr);
    QVERIFY(rx != AUD_SOCKET_INVALID && tx != AUD_SOCKET_INVALID);
    AUD_COMPARE(aud_socket_set_blocking(rx, 0), AUD_SUCCESS);

    // Nothing pending: the read loops stop on TIMEDOUT.
    char buf[16];
    size_t len = sizeof buf;
    AUD_COMPARE(aud_socket_recv(rx, buf, &len), AUD_ERR_TIMEDOUT);
    // The length goes in as the room and comes out as the bytes received, so it must be set again
    // before each call.
    QCOMPARE(len, size_t(0));

    // A datagram longer than the buffer is not handed on as if it were whole.
    const char msg[] = "0123456789abcdef0123";
    // The message is 20 characters and a NUL, 21 bytes, which is more than the 16 of buf.
    len = sizeof msg;
    AUD_COMPARE(aud_socket_sendto(tx, msg, &len, &rxAddr), AUD_SUCCESS);
    AUD_COMPARE(aud_socket_wait_readable(rx, nullptr), AUD_SUCCESS);
    len = 8;
    // The peek with 8 bytes reports the cut but leaves the datagram queued, so the receive below
    // meets the same one.
    AUD_COMPARE(aud_socket_recv_peek(rx, buf, &len), AUD_ERR_MSGSIZE);
    len = sizeof buf;
    aud_sockaddr from;
    AUD_COMPARE(aud_socket_recvfrom(rx, buf, &len, &from), AUD_ERR_MSGSIZE);
    // Unlike the time-out above, a cut datagram reports the bytes stored: the first 16 of 21. The
    // rest is discarded with it, leaving the queue empty for the next step.
    QCOMPARE(len, sizeof buf);
    QCOMPARE(QByteArray(buf, 16), QByteArray(msg, 16));

    // A receive time-out of the socket ends a blocking receive as TIMEDOUT.
    AUD_COMPARE(aud_socket_set_blocking(rx, 1), AUD_SUCCESS);
    const aud_utime tenth{0, 100000};
    AUD_COMPARE(aud_socket_set_rcvtimeo(rx, &tenth), AUD_SUCCESS);
    len = sizeof buf;
    AUD_COMPARE(aud_socket_recv(rx, buf, &len), AUD_ERR_TIMEDOUT);

    // A connected socket whose peer port is closed learns it on the next
    // receive, as a reset connection.
    aud_socket gone = LoopbackSocket(nullptr);
    aud_sockaddr goneAddr;
    // The address must be read before the close; afterwards nothing is bound to that port.
    aud_socket_get_local_address(gone, &goneAddr);
    aud_socket_close(&gone);
    aud_socket c = AUD_SOCKET_INVALID;
    // Connecting a UDP socket sends nothing, so it succeeds although the peer port is closed.
    AUD_COMPARE(aud_socket_open_connected(&c, &goneAddr), AUD_SUCCESS);
    aud_sockaddr peer;
    AUD_COMPARE(aud_socket_get_peer_address(c, &peer), AUD_SUCCESS);
    QVERIFY(aud_sockaddr_equal(&peer, &goneAddr));
    len = 4;
    AUD_COMPARE(aud_socket_send(c, "ping", &len), AUD_SUCCESS);
    // The closed port answers the ping with an ICMP error. Linux marks a connected socket with
    // such a pending error as readable, so the wait succeeds without any data.
    AUD_COMPARE(aud_socket_wait_readable(c, &tenth), AUD_SUCCESS);
    len = sizeof buf;
    AUD_COMPARE(aud_socket_recv(c, buf, &len), AUD_ERR_CONNRESET);

    aud_socket_close(&c);
    aud_socket_close(&rx);
    aud_socket_close(&tx);
}

void TestAudSocket::receiveInfoOnLoopback()
{
    aud_sockaddr rxAddr;
    aud_socket rx = LoopbackSocket(&rxAddr);
    aud_socket tx = LoopbackSocket(nullptr);
    // Switched on before the first send, so that the datagram arrives with its destination and
    // interface recorded.
    AUD_COMPARE(aud_socket_set_pktinfo(rx, 1), AUD_SUCCESS);
    aud_sockaddr txAddr;
    aud_socket_get_local_address(tx, &txAddr);

    size_t len = 2;
    AUD_COMPARE(aud_socket_sendmsg(tx, "hi", &len, &rxAddr, nullptr, 0), AUD_SUCCESS);
    AUD_COMPARE(aud_socket_wait_readable(rx, nullptr), AUD_SUCCESS);
    char buf[8];
    len = sizeof buf;
    aud_recv_info info{};
    // The flags work both ways: going in they name the items wanted, coming out the items found.
    // They must be set anew before each receive.
    info.flags = AUD_RECV_SOURCE | AUD_RECV_DEST | AUD_RECV_IFINDEX;
    AUD_COMPARE(aud_socket_recvmsg(rx, buf, &len, &info), AUD_SUCCESS);
    QCOMPARE(len, size_t(2));
    QCOMPARE(info.flags, uint32_t(AUD_RECV_SOURCE | AUD_RECV_DEST | AUD_RECV_IFINDEX));
    QVERIFY(aud_sockaddr_equal(&info.source, &txAddr));
    // Equality includes the port, so the reported destination must carry the bound port and not
    // just 127.0.0.1.
    QVERIFY(aud_sockaddr_equal(&info.dest, &rxAddr));
    // The index is looked up by name rather than taken to be 1.
    QCOMPARE(info.ifindex, uint32_t(if_nametoindex("lo")));

    // Items not asked for are not reported.
    len = 2;
    aud_socket_sendto(tx, "hi", &len, &rxAddr);
    aud_socket_wait_readable(rx, nullptr);
    info = aud_recv_info{};
    // Packet information is still enabled on rx, so the missing items are due to the request
    // alone.
    info.flags = AUD_RECV_SOURCE;
    len = sizeof buf;
    AUD_COMPARE(aud_socket_recvmsg(rx, buf, &len, &info), AUD_SUCCESS);
    QCOMPARE(info.flags, uint32_t(AUD_RECV_SOURCE));

    aud_socket_close(&rx);
    aud_socket_close(&tx);
}

void TestAudSocket::multicastBetweenNamespaces_data()
{
    QTest::addColumn<bool>("highIndex");
    QTest::newRow("veth") << false;
    // An index that fits neither 8 nor 16 bits must still come back whole.
    QTest::newRow("index 70000") << true;
}

void TestAudSocket::multicastBetweenNamespaces()
{
    QFETCH(bool, highIndex);
    if (!CNetnsLink::HasPrivileges())
        QSKIP("needs root for network namespaces");
    CNetnsLink link;
    QVERIFY2(link.Create(), qPrintable(link.ErrorText()));
    const QString nearNs = link.Namespace(CNetnsLink::eNear), farNs = link.Namespace(CNetnsLink::eFar);
    QString dev = link.Interface(CNetnsLink::eNear), farDev = link.Interface(CNetnsLink::eFar);
    // A prefix to which the host number is added. The second pair gets its own subnet, 10.78.0, so
    // that its routes do not overlap with the 10.77.0 one.
    QString net = QStringLiteral("10.77.0.");
    if (highIndex) {
        // A second pair whose near end has an index above 16 bits.
        dev = QStringLiteral("audhi%1").arg(getpid() % 100000);
        // The remainder keeps the name at 10 characters or fewer, within the 15 that Linux allows,
        // and still sets most parallel runs apart.
        farDev = QStringLiteral("audhf%1").arg(getpid() % 100000);
        net = QStringLiteral("10.78.0.");
        // One command creates both ends, since the index must be given at creation, and puts the
        // peer straight into the far namespace.
        QVERIFY(CNetnsLink::RunIp({"-n", nearNs, "link", "add", "name", dev, "index", "70000", "type", "veth",
                                   "peer", "name", farDev, "netns", farNs}));
        QVERIFY(CNetnsLink::RunIp({"-n", nearNs, "link", "set", dev, "up"}));
        QVERIFY(CNetnsLink::RunIp({"-n", farNs, "link", "set", farDev, "up"}));
    }
    QVERIFY(CNetnsLink::RunIp({"-n", nearNs, "addr", "add", net + "1/24", "dev", dev}));
    QVERIFY(CNetnsLink::RunIp({"-n", farNs, "addr", "add", net + "2/24", "dev", farDev}));
    // Read through the ip tool, so that the library's answers are judged by an outside source.
    const int ifindex = IpLinkIndex(nearNs, dev);
    QVERIFY(ifindex > 0);
    if (highIndex)
        QCOMPARE(ifindex, 70000);

    const uint32_t group = Ip("239.23.45.67");
    const uint16_t port = 8707;
    aud_interface iface{};
    iface.index = static_cast<uint32_t>(ifindex);

    // The receiver lives in the near namespace, the sender in the far one.
    QVERIFY(link.Enter(CNetnsLink::eNear));
    // A socket stays in the network namespace where it was created. Both can therefore be used
    // after Leave(), with no further switching during the exchange.
    aud_socket rx = AUD_SOCKET_INVALID, tx = AUD_SOCKET_INVALID;
    aud_sockaddr any;
    aud_sockaddr_set_any(&any, AF_INET, port);
    AUD_COMPARE(aud_socket_open_udp(&rx, AF_INET), AUD_SUCCESS);
    AUD_COMPARE(aud_socket_set_reuseaddr(rx, 1), AUD_SUCCESS);
    AUD_COMPARE(aud_socket_bind(rx, &any), AUD_SUCCESS);
    AUD_COMPARE(aud_socket_set_pktinfo(rx, 1), AUD_SUCCESS);
    AUD_COMPARE(aud_socket_join_multicast(rx, group, &iface), AUD_SUCCESS);
    QVERIFY(link.Leave());
    QVERIFY(link.Enter(CNetnsLink::eFar));
    aud_interface farIface{};
    // Interface names and indexes belong to a namespace, so the look-up must happen between
    // Enter() and Leave(). Zero means not found and is checked once back.
    farIface.index = if_nametoindex(farDev.toLatin1().constData());
    AUD_COMPARE(aud_socket_open_udp(&tx, AF_INET), AUD_SUCCESS);
    AUD_COMPARE(aud_socket_set_multicast_ttl(tx, 1), AUD_SUCCESS);
    // Names the sending device outright, since the far namespace has two links in the high-index
    // case and the choice would otherwise fall to its routes.
    AUD_COMPARE(aud_socket_set_multicast_interface(tx, &farIface), AUD_SUCCESS);
    QVERIFY(link.Leave());
    QVERIFY(farIface.index != 0);

    // The kernel of the near namespace shows the membership on that device.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", group);
    const QString igmp = RunInNs(nearNs, {"cat", "/proc/net/igmp"});
    // A device's line starts with its index and name, and its groups follow on indented lines. The
    // pattern finds the start of this device's block.
    const int at = igmp.indexOf(QRegularExpression(QStringLiteral("^%1\\s+%2\\s*:").arg(ifindex).arg(dev),
                                                   QRegularExpression::MultilineOption));
    QVERIFY2(at >= 0, qPrintable(igmp));
    // The next line that starts with a digit opens another device's block. Cutting there keeps a
    // membership on the wrong device from passing; for the last device the rest of the text is
    // taken.
    const int next = igmp.indexOf(QRegularExpression(QStringLiteral("^\\d"), QRegularExpression::MultilineOption), at + 1);
    QVERIFY2(igmp.mid(at, next < 0 ? -1 : next - at).contains(QLatin1String(hex)), qPrintable(igmp));

    aud_sockaddr to;
    aud_sockaddr_set_ipv4(&to, group, port);
    QByteArray payload("multicast to the near side");
    aud_recv_info info{};
    char buf[128];
    size_t len = 0;
    // Starts as a time-out, so the loop is entered, and if nothing arrives the check after it
    // fails with that error.
    aud_error got = AUD_ERR_TIMEDOUT;
    // Multicast may be dropped while the link settles: a few bounded tries.
    for (int attempt = 0; attempt < 20 && got != AUD_SUCCESS; ++attempt) {
        // Set again on each try because the send takes the length by pointer. Twenty tries of 250
        // ms bound the waiting to about five seconds.
        size_t n = static_cast<size_t>(payload.size());
        AUD_COMPARE(aud_socket_sendto(tx, payload.constData(), &n, &to), AUD_SUCCESS);
        const aud_utime wait{0, 250000};
        if (aud_socket_wait_readable(rx, &wait) != AUD_SUCCESS)
            continue;
        info = aud_recv_info{};
        info.flags = AUD_RECV_SOURCE | AUD_RECV_DEST | AUD_RECV_IFINDEX;
        len = sizeof buf;
        got = aud_socket_recvmsg(rx, buf, &len, &info);
    }
    AUD_COMPARE(got, AUD_SUCCESS);
    QCOMPARE(QByteArray(buf, static_cast<int>(len)), payload);
    QCOMPARE(info.flags, uint32_t(AUD_RECV_SOURCE | AUD_RECV_DEST | AUD_RECV_IFINDEX));
    char text[64];
    // The destination must be the group itself, with the port, and not an address of the receiving
    // device.
    QCOMPARE(QString::fromLatin1(aud_sockaddr_to_string(&info.dest, text, sizeof text)),
             QStringLiteral("239.23.45.67:8707 (len=16)"));
    // For the high-index row, an index cut to 16 bits would show as 4464 and one cut to 8 bits as
    // 112, instead of 70000.
    QCOMPARE(info.ifindex, static_cast<uint32_t>(ifindex));
    QCOMPARE(QString::fromLatin1(aud_sockaddr_address_to_string(&info.source, text, sizeof text)),
             net + QStringLiteral("2"));

    // Leaving drops the membership from the kernel's table.
    AUD_COMPARE(aud_socket_leave_multicast(rx, group, &iface), AUD_SUCCESS);
    // Checked while rx is still open, because closing the socket would drop the membership too and
    // hide a leave that did nothing.
    QVERIFY(!RunInNs(nearNs, {"cat", "/proc/net/igmp"}).contains(QLatin1String(hex)));

    // An open socket keeps its network namespace alive, so both are closed before the link is
    // taken down.
    aud_socket_close(&rx);
    aud_socket_close(&tx);
    link.Destroy();
}

TZN_TEST_GUILESS_MAIN(TestAudSocket)
#include "tst_aud_socket.moc"
