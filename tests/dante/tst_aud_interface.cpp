// The library's interface list against the kernel's own account of a
// namespace made here (loopback, a dummy with a high index, one end of a veth
// pair with a default route, a resolver file of the namespace), the look-ups
// on this host, the parsers of the routing table and the resolver file, and
// the bounded text helpers.

#include "aud_interface.h"
#include "aud_compare.h"
#include "netns_link.h"

#include "test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <arpa/inet.h>
#include <net/if.h>
#include <unistd.h>

#include <cstring>

namespace {

// Runs a command inside the namespace through `ip netns exec` and returns its standard output;
// what it writes to standard error is not passed on. Callers that need to know how it ended pass
// exitCode, which becomes -1 if the process crashed or was killed.
QString RunNs(const QString &ns, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + args);
    // A command still running after two minutes is killed. The second wait lets the process end
    // before the QProcess object is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Gives the dotted netmask for a prefix length of 0 to 32, so that the prefixlen printed by `ip`
// can be compared with the mask in the dump.
QString Mask(int prefix)
{
    // Shifting a 32-bit value by 32 is undefined, so prefix 0 has its own case. Prefix 22 shifts
    // by 10 and gives 0xFFFFFC00, which is 255.255.252.0.
    const uint32_t m = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    return QStringLiteral("%1.%2.%3.%4").arg(m >> 24).arg((m >> 16) & 0xFF).arg((m >> 8) & 0xFF).arg(m & 0xFF);
}

} // namespace

// Qt Test calls each slot here as a test, except that a slot ending in _data first supplies the
// rows for the slot of the same name. That slot then runs once per row.
class TestAudInterface : public QObject
{
    Q_OBJECT

private slots:
    void parseResolvConf_data();
    void parseResolvConf();
    void parseRoute_data();
    void parseRoute();
    void nameChecks_data();
    void nameChecks();
    void boundedText();
    void lookupsOnThisHost();
    void listEqualsKernelInNamespace();
};

// An empty dns or suffix column means that the parser must find nothing of that kind.
void TestAudInterface::parseResolvConf_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("usual") << QByteArray("# generated\nsearch lan example.com\nnameserver 192.0.2.53\nnameserver 192.0.2.54\n")
                           << "192.0.2.53" << "lan";
    // The record takes an IPv4 server, so ::1 is passed over and the search goes on to the next
    // line. A "domain" line supplies the suffix just as "search" does.
    QTest::newRow("IPv6 server first") << QByteArray("nameserver ::1\nnameserver 10.0.0.1\ndomain corp\n") << "10.0.0.1" << "corp";
    QTest::newRow("comments and blanks") << QByteArray(";nameserver 1.1.1.1\n\n \t\nnameserver\t 9.9.9.9 \r\n") << "9.9.9.9" << "";
    QTest::newRow("no newline at end") << QByteArray("nameserver 8.8.8.8") << "8.8.8.8" << "";
    QTest::newRow("key without value") << QByteArray("nameserver\nsearch\n") << "" << "";
    // 300 does not fit in one octet, so the whole address is refused and the server stays empty.
    QTest::newRow("bad address") << QByteArray("nameserver 300.0.0.1\n") << "" << "";
    // A search domain longer than the record's field is cut, never overrun.
    QTest::newRow("long suffix") << (QByteArray("search ") + QByteArray(200, 'a')) << "" << QString(63, QLatin1Char('a'));
    QTest::newRow("empty") << QByteArray() << "" << "";
}

void TestAudInterface::parseResolvConf()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, dns);
    QFETCH(QString, suffix);
    // The text is handed over unterminated, as read from the file.
    QByteArray exact(text.constData(), text.size());
    aud_sockaddr server;
    // The array is one byte longer than the length given to the parser. That extra byte holds 0x7f
    // and is compared at the end, so a write just past the allowed room is noticed.
    char suf[AUD_INTERFACE_DNS_SUFFIX_LENGTH + 1];
    suf[AUD_INTERFACE_DNS_SUFFIX_LENGTH] = '\x7f';
    aud_interface_parse_resolv_conf(exact.constData(), static_cast<size_t>(exact.size()), &server, suf,
                                    AUD_INTERFACE_DNS_SUFFIX_LENGTH);
    char buf[32];
    // If no server was found, the address must still be in a state that prints as an empty text,
    // since the rows without a server compare with "".
    QCOMPARE(QString::fromLatin1(aud_sockaddr_address_to_string(&server, buf, sizeof buf)), dns);
    QCOMPARE(QString::fromLatin1(suf), suffix);
    QCOMPARE(suf[AUD_INTERFACE_DNS_SUFFIX_LENGTH], '\x7f');
}

// The rows imitate /proc/net/route: a header line, then one route per line, with addresses as
// eight hex digits. An empty gateway column means that no default route may be reported for the
// interface.
void TestAudInterface::parseRoute_data()
{
    const QByteArray head("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("ifname");
    QTest::addColumn<QString>("gateway");
    // The first route has a destination other than zero and must be skipped. The second is the
    // default route, and its gateway 0100A8C0, read from the last byte pair to the first, is C0 A8
    // 00 01, or 192.168.0.1.
    QTest::newRow("default") << head + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                                       "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                             << "eth0" << "192.168.0.1";
    QTest::newRow("other interface") << head + "eth1\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" << "eth0" << "";
    // Flags 0002 mark a gateway but lack the "up" bit 0001, so the route does not count although
    // its destination and gateway are fine.
    QTest::newRow("route not up") << head + "eth0\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n" << "eth0" << "";
    // The name must match up to the tab. A comparison over the length of "eth0" alone would accept
    // "eth00".
    QTest::newRow("prefix of a longer name") << head + "eth00\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" << "eth0" << "";
    QTest::newRow("header only") << head << "eth0" << "";
    // The first line is skipped as the header whatever it holds, even if it would pass for a
    // default route of eth0.
    QTest::newRow("header names the interface") << QByteArray("eth0\t00000000\t0100A8C0\t0003\n") << "eth0" << "";
    QTest::newRow("garbage hex") << head + "eth0\t00000000\t0100A8CZ\t0003\n" << "eth0" << "";
    // Nine hex digits do not fit the 32-bit field. The row makes sure that the number is refused
    // and not cut to its last eight digits.
    QTest::newRow("too long hex") << head + "eth0\t00000000\t10100A8C0\t0003\n" << "eth0" << "";
    // The text ends right after the destination, so the parser must stop at the given size and not
    // look for the gateway behind it.
    QTest::newRow("cut line") << head + "eth0\t00000000" << "eth0" << "";
}

void TestAudInterface::parseRoute()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, ifname);
    QFETCH(QString, gateway);
    QByteArray exact(text.constData(), text.size());
    uint32_t gw = 0;
    const int found = aud_interface_parse_route(exact.constData(), static_cast<size_t>(exact.size()),
                                                ifname.toLatin1().constData(), &gw);
    QCOMPARE(found, gateway.isEmpty() ? 0 : 1);
    // The gateway is compared only if a route was found; for the other rows the return value of 0
    // is the whole result.
    if (found) {
        char buf[32];
        QCOMPARE(QString::fromLatin1(aud_inet_ntoa_copy(gw, buf, sizeof buf)), gateway);
    }
}

// The columns hold the expected results of two checks, 1 for accepted. The label check is the
// stricter one: of these rows, it refuses a blank, a dash at either end and non-ASCII bytes, which
// the name check lets pass.
void TestAudInterface::nameChecks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("name");
    QTest::addColumn<int>("label");
    QTest::newRow("plain") << QByteArray("Stage-Box-1") << 1 << 1;
    // 31 bytes is the longest text that both checks accept; the next row, one byte longer, fails
    // both.
    QTest::newRow("31 characters") << QByteArray(31, 'a') << 1 << 1;
    QTest::newRow("32 characters") << QByteArray(32, 'a') << 0 << 0;
    QTest::newRow("empty") << QByteArray("") << 0 << 0;
    QTest::newRow("dot") << QByteArray("a.b") << 0 << 0;
    QTest::newRow("equals") << QByteArray("a=b") << 0 << 0;
    QTest::newRow("at") << QByteArray("a@b") << 0 << 0;
    QTest::newRow("blank") << QByteArray("a b") << 1 << 0;
    QTest::newRow("leading dash") << QByteArray("-ab") << 1 << 0;
    QTest::newRow("trailing dash") << QByteArray("ab-") << 1 << 0;
    QTest::newRow("one digit") << QByteArray("7") << 1 << 1;
    QTest::newRow("non-ASCII") << QByteArray("caf\xc3\xa9") << 1 << 0;
}

void TestAudInterface::nameChecks()
{
    QFETCH(QByteArray, text);
    QFETCH(int, name);
    QFETCH(int, label);
    QCOMPARE(aud_name_check(text.constData()), name);
    QCOMPARE(aud_label_check(text.constData()), label);
}

// The copy and append functions return the length the whole text would have had, without the
// terminator. A result equal to or above the room given therefore tells the caller that the text
// was cut.
void TestAudInterface::boundedText()
{
    char buf[8];
    // The filler makes a write beyond the given room visible: with a room of 6, buf[5] takes the
    // terminator and buf[6] must still be 'x'.
    std::memset(buf, 'x', sizeof buf);
    QCOMPARE(aud_str_copy(buf, "abcdefghij", 6), size_t(10));
    QCOMPARE(QByteArray(buf), QByteArray("abcde"));
    QCOMPARE(buf[6], 'x');
    // Appending to a text that fills the room adds nothing and says how long
    // the whole would be.
    QCOMPARE(aud_str_append(buf, "XY", 6), size_t(7));
    QCOMPARE(QByteArray(buf), QByteArray("abcde"));
    aud_str_copy(buf, "ab", sizeof buf);
    // "ab" and eight more characters would make 10. A room of 6 leaves space for three of them
    // before the terminator, hence "abcde".
    QCOMPARE(aud_str_append(buf, "cdefghij", 6), size_t(10));
    QCOMPARE(QByteArray(buf), QByteArray("abcde"));

    wchar_t w[5];
    QCOMPARE(aud_mbs_to_wstr(w, "interface", 5), size_t(9));
    QCOMPARE(aud_wstr_compare(w, L"inte"), 0);
    // Here the room of 3 is smaller than the array, so "ab" and a terminator are stored. The
    // append below then has the full five elements: 2 + 4 = 6 is returned and "abcd" is kept.
    QCOMPARE(aud_wcslcpy(w, L"abcdefg", 3), size_t(7));
    QCOMPARE(aud_wstr_compare(w, L"ab"), 0);
    QCOMPARE(aud_wstr_append(w, L"cdef", 5), size_t(6));
    QCOMPARE(aud_wstr_compare(w, L"abcd"), 0);

    char mb[6];
    QCOMPARE(aud_wstr_to_mbs(mb, L"abcdefgh", sizeof mb), size_t(8));
    QCOMPARE(QByteArray(mb), QByteArray("abcde"));

    char s[32];
    QCOMPARE(QByteArray(aud_wstr_to_str(s, sizeof s, L"eth0")), QByteArray("eth0"));
    // The first character is outside ASCII, so the whole text is expected as four-digit hex codes
    // with blanks between them, including the 'A', which becomes 0041.
    const wchar_t wide[] = {0x65e5, 0x0041, 0};
    QCOMPARE(QByteArray(aud_wstr_to_str(s, sizeof s, wide)), QByteArray("65e5 0041"));
    // Seven bytes could hold "65e5 0" and a terminator, but a code that does not fit whole is left
    // out together with its blank.
    QCOMPARE(QByteArray(aud_wstr_to_str(s, 7, wide)), QByteArray("65e5"));

    QVERIFY(aud_str_equal_nocase("LoopBack", "loopback"));
    QVERIFY(!aud_str_equal_nocase("lo", nullptr));
    // The second address differs from zero in its last byte alone, so a check that stopped early
    // would take it for zero.
    const uint8_t zero[6] = {}, one[6] = {0, 0, 0, 0, 0, 1};
    QVERIFY(aud_mac_is_zero(zero));
    QVERIFY(!aud_mac_is_zero(one));
}

void TestAudInterface::lookupsOnThisHost()
{
    const uint32_t loIndex = if_nametoindex("lo");
    QVERIFY(loIndex != 0);
    aud_interface rec{};
    AUD_COMPARE(aud_interface_find_loopback(&rec), AUD_SUCCESS);
    QCOMPARE(rec.index, loIndex);
    QCOMPARE(rec.kind, uint32_t(AUD_INTERFACE_KIND_LOOPBACK));
    QCOMPARE(aud_wstr_compare(rec.name, L"lo"), 0);
    QCOMPARE(QByteArray(rec.adapter_name), QByteArray("lo"));

    aud_interface byIndex{};
    AUD_COMPARE(aud_interface_find_by_index(&byIndex, loIndex), AUD_SUCCESS);
    // The comparison covers the full records, so both look-ups must fill every field alike, and
    // the bytes behind the ends of the names must agree too. That is why both records start
    // zeroed.
    QCOMPARE(std::memcmp(&byIndex, &rec, sizeof rec), 0);
    // Both look-ups are given no record to fill and must still answer. The second shows that names
    // are compared with regard to case: "LO" is not "lo".
    AUD_COMPARE(aud_interface_find_by_index(nullptr, 0xFFFFFFF0u), AUD_ERR_NOTFOUND);
    AUD_COMPARE(aud_interface_find_by_name(nullptr, L"LO"), AUD_ERR_NOTFOUND);

    // An identifier holds a name or an index, with a null name or index 0 standing for "not
    // given". Exactly one must be set: both together are refused even though they agree here, and
    // so is neither.
    const aud_interface_identifier byName{"lo", 0}, both{"lo", loIndex}, neither{nullptr, 0}, index{nullptr, loIndex};
    AUD_COMPARE(aud_interface_find(&rec, &byName), AUD_SUCCESS);
    AUD_COMPARE(aud_interface_find(&rec, &both), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_interface_find(&rec, &neither), AUD_ERR_INVALIDPARAMETER);
    AUD_COMPARE(aud_interface_find(&rec, &index), AUD_SUCCESS);

    // Each selector says in its flags which field is filled in. Resolving looks the interface up
    // and completes the other field, or clears the flags if there is no such interface.
    aud_interface_selector selectors[4] = {};
    selectors[0].flags = AUD_INTERFACE_SELECT_INDEX;
    selectors[0].index = loIndex;
    selectors[1].flags = AUD_INTERFACE_SELECT_NAME;
    aud_wcslcpy(selectors[1].name, L"lo", AUD_INTERFACE_NAME_LENGTH);
    selectors[2].flags = AUD_INTERFACE_SELECT_NAME;
    aud_wcslcpy(selectors[2].name, L"no-such-interface", AUD_INTERFACE_NAME_LENGTH);
    selectors[3].flags = 0;
    // One unknown name does not fail the call: the result is success, and the caller must look at
    // the flags of each selector to see which were resolved.
    AUD_COMPARE(aud_interface_resolve(selectors, 4), AUD_SUCCESS);
    QCOMPARE(selectors[0].flags, uint32_t(3));
    QCOMPARE(aud_wstr_compare(selectors[0].name, L"lo"), 0);
    QCOMPARE(selectors[1].flags, uint32_t(3));
    QCOMPARE(selectors[1].index, loIndex);
    QCOMPARE(selectors[2].flags, uint32_t(0));
    QCOMPARE(selectors[3].flags, uint32_t(0));
    AUD_COMPARE(aud_interface_resolve(selectors, 0), AUD_ERR_INVALIDPARAMETER);

    aud_interface_selector match{};
    match.flags = AUD_INTERFACE_SELECT_NAME | AUD_INTERFACE_SELECT_INDEX;
    aud_wcslcpy(match.name, L"lo", AUD_INTERFACE_NAME_LENGTH);
    // The name fits but the index is far off, so nothing may match: all fields named in the flags
    // have to agree, not just one of them.
    match.index = loIndex + 100000;
    AUD_COMPARE(aud_interface_find_matching(&rec, &match), AUD_ERR_NOTFOUND);

    // The record was passed to several look-ups since it was first filled, some of them refused,
    // so it is loaded again before its addresses are asked for.
    aud_interface_find_loopback(&rec);
    aud_ipv4_address_pair pairs[1];
    // The count goes in as the room in the array, here one pair, and comes back as a number of
    // addresses. The check is for at least one, as a host may have given lo more.
    size_t n = 1;
    AUD_COMPARE(aud_interface_get_ipv4_addresses(&rec, &n, pairs), AUD_SUCCESS);
    QVERIFY(n >= 1);
    char buf[32];
    QCOMPARE(QString::fromLatin1(aud_sockaddr_address_to_string(&pairs[0].address, buf, sizeof buf)),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(QString::fromLatin1(aud_sockaddr_address_to_string(&pairs[0].netmask, buf, sizeof buf)),
             QStringLiteral("255.0.0.0"));
    // No room: only the count.
    n = 0;
    AUD_COMPARE(aud_interface_get_ipv4_addresses(&rec, &n, nullptr), AUD_SUCCESS);
    QVERIFY(n >= 1);
}

// Builds a namespace with known contents, runs the dump program in it and compares each of its
// lines, field by field, with what `ip` and /sys report there. Without the privileges to create a
// namespace the test is skipped.
void TestAudInterface::listEqualsKernelInNamespace()
{
    if (!CNetnsLink::HasPrivileges())
        QSKIP("needs root for network namespaces");
    CNetnsLink link;
    QVERIFY2(link.Create(), qPrintable(link.ErrorText()));
    const QString ns = link.Namespace(CNetnsLink::eNear);
    const QString veth = link.Interface(CNetnsLink::eNear);
    // The process number keeps parallel runs apart. With at most five digits the name has 11
    // characters, within the 15 that Linux allows for an interface name.
    const QString dummy = QStringLiteral("auddum%1").arg(getpid() % 100000);
    // Kernels without the dummy driver get a bridge without ports: another
    // interface with no device behind it, and with its link down.
    if (!CNetnsLink::RunIp({"-n", ns, "link", "add", "name", dummy, "index", "4242", "type", "dummy"}))
        QVERIFY(CNetnsLink::RunIp({"-n", ns, "link", "add", "name", dummy, "index", "4242", "type", "bridge"}));
    QVERIFY(CNetnsLink::RunIp({"-n", ns, "link", "set", dummy, "up"}));
    QVERIFY(CNetnsLink::RunIp({"-n", ns, "addr", "add", "10.91.4.7/22", "dev", dummy}));
    // The interface gets two addresses with different prefixes so that the comparison below can
    // tell whether the record holds the first one the kernel lists and the mask that belongs to
    // it.
    QVERIFY(CNetnsLink::RunIp({"-n", ns, "addr", "add", "10.66.0.1/24", "dev", veth}));
    QVERIFY(CNetnsLink::RunIp({"-n", ns, "addr", "add", "10.66.1.1/16", "dev", veth}));
    // The kernel accepts a gateway only if it can be reached directly, so the route has to follow
    // the addresses that cover 10.66.0.2.
    QVERIFY(CNetnsLink::RunIp({"-n", ns, "route", "add", "default", "via", "10.66.0.2", "dev", veth}));
    // `ip netns exec` shows the namespace this resolver file in place of the host's.
    const QString etcDir = QStringLiteral("/etc/netns/") + ns;
    QVERIFY(QDir().mkpath(etcDir));
    {
        QFile f(etcDir + QStringLiteral("/resolv.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("search studio.example\nnameserver 192.0.2.53\n");
    }
    // QVERIFY and QCOMPARE leave the function when they fail. The directory is therefore removed
    // by a destructor, which runs on those paths as well.
    struct Cleanup
    {
        QString dir;
        ~Cleanup() { QDir(dir).removeRecursively(); }
    } cleanup{etcDir};

    int rc = -1;
    const QString dump = RunNs(ns, {QStringLiteral(AUD_IFLIST_DUMP)}, &rc);
    QCOMPARE(rc, 0);
    QString json;
    QVERIFY(CNetnsLink::RunIp({"-n", ns, "-j", "addr"}, &json));
    const QJsonArray links = QJsonDocument::fromJson(json.toUtf8()).array();
    // Loopback, the veth end and the dummy; a further interface would upset the expected order
    // below.
    QCOMPARE(links.size(), 3);

    const QStringList lines = dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), links.size());
    // lo (loopback), then the two software interfaces by index.
    QStringList order;
    for (const QString &l : lines)
        order << l.section(QLatin1Char('\t'), 0, 0);
    QStringList expectOrder{QStringLiteral("lo")};
    int vIdx = 0;
    for (const QJsonValue &v : links)
        if (v.toObject().value("ifname").toString() == veth)
            vIdx = v.toObject().value("ifindex").toInt();
    // The kernel chooses the index of the veth end, so its place before or after the dummy's 4242
    // is worked out from the index and not assumed.
    expectOrder << (vIdx < 4242 ? QStringList{veth, dummy} : QStringList{dummy, veth});
    QCOMPARE(order, expectOrder);

    for (const QJsonValue &v : links) {
        const QJsonObject o = v.toObject();
        const QString name = o.value("ifname").toString();
        // Empty fields are kept in this split, so a line has 14 fields even if it has no gateway,
        // server or suffix.
        const QStringList f = lines.at(order.indexOf(name)).split(QLatin1Char('\t'));
        QCOMPARE(f.size(), 14);
        const int index = o.value("ifindex").toInt();
        QCOMPARE(f[1].toInt(), index);
        QCOMPARE(f[10].toInt(), index); // the whole index, as packet information gives it
        const bool isLo = name == QLatin1String("lo");
        QCOMPARE(f[2].toInt(), isLo ? 2 : 4);
        QCOMPARE(f[3], isLo ? QStringLiteral("00:00:00:00:00:00") : o.value("address").toString());
        QString local, mask;
        for (const QJsonValue &a : o.value("addr_info").toArray()) {
            // The first IPv4 entry is taken; IPv6 entries and the second veth address are passed
            // over.
            if (a.toObject().value("family").toString() == QLatin1String("inet") && local.isEmpty()) {
                local = a.toObject().value("local").toString();
                mask = Mask(a.toObject().value("prefixlen").toInt());
            }
        }
        QCOMPARE(f[4], local);
        QCOMPARE(f[5], mask);
        const QStringList flags = o.value("flags").toVariant().toStringList();
        const QString oper = RunNs(ns, {"cat", QStringLiteral("/sys/class/net/%1/operstate").arg(name)}).trimmed();
        // The UP flag alone says that the interface was switched on, not that it can carry
        // traffic. Software interfaces such as loopback may report "unknown" as their state, and
        // then LOWER_UP decides.
        const bool up = flags.contains("UP") && (oper == "up" || (oper == "unknown" && flags.contains("LOWER_UP")));
        QCOMPARE(f[6].toInt(), up ? 1 : 0);
        // The dummy is left out because it may be the bridge without ports, whose link is down.
        if (name != dummy)
            QVERIFY(up);
        QCOMPARE(f[7].toInt(), flags.contains("LOOPBACK") ? 1 : 0);
        QCOMPARE(f[8].toInt(), flags.contains("MULTICAST") ? 1 : 0);
        // Interfaces without a speed give an error or a negative number here. An empty text
        // converts to 0, so both cases end up as the expected 0 below.
        const int speed = RunNs(ns, {"cat", QStringLiteral("/sys/class/net/%1/speed").arg(name)}).trimmed().toInt();
        QCOMPARE(f[9].toInt(), up && speed > 0 ? speed : 0);
        QCOMPARE(f[11], name == veth ? QStringLiteral("10.66.0.2") : QString());
        // The server and the suffix come from the one resolver file of the namespace and are
        // expected on each interface except loopback.
        QCOMPARE(f[12], isLo ? QString() : QStringLiteral("192.0.2.53"));
        QCOMPARE(f[13], isLo ? QString() : QStringLiteral("studio.example"));
    }
    link.Destroy();
}

TZN_TEST_GUILESS_MAIN(TestAudInterface)
#include "tst_aud_interface.moc"
