// The device address lookup: the neighbour table parser, the lookup contract
// and its cache on fixture tables, and the kernel's own tables inside a
// private network namespace.

#include "device_address_lookup.h"
#include "netns_link.h"

#include "test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// Nine words where an entry has six fields. The cases mix tables with and without this heading, so
// the parser has to reject it by its content and cannot simply skip the first line.
const char kHeader[] = "IP address       HW type     Flags       HW address            Mask     Device\n";

// Strips the colons and decodes the hex digits to raw bytes, the form the lookup takes. The length
// is not checked, so a shorter or longer text gives the wrong-sized keys that
// lookupInFixture_data() needs.
QByteArray Mac(const char *colonText)
{
    return QByteArray::fromHex(QByteArray(colonText).replace(':', ""));
}

// "mac=ip;mac=ip" of a parsed table, MACs in lower-case colon form.
QString Describe(const QList<StDeviceAddress> &table)
{
    // One string carries the number of rows, their order and both fields, so a single comparison
    // checks the whole parse. An empty table gives an empty string, which QCOMPARE treats as equal
    // to the QString() of the rejecting rows.
    QStringList parts;
    for (const StDeviceAddress &row : table)
        parts << QString::fromLatin1(row.m_mac.toHex(':')) + QLatin1Char('=') + row.m_ipAddr;
    return parts.join(QLatin1Char(';'));
}

// Replaces the whole file and returns true only if every byte was accepted. The QFile closes on
// return, which flushes the text before the next lookup opens the path.
bool WriteFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

// Qt Test runs each slot as a test and feeds it the rows of the slot with the same name plus
// _data. A failed check returns from the slot it stands in, which matters wherever a slot holds
// resources.
class TestDeviceAddressLookup : public QObject
{
    Q_OBJECT
private slots:
    void parseNeighbourTable_data();
    void parseNeighbourTable();
    void lookupInFixture_data();
    void lookupInFixture();
    void tablesKeptUntilClear();
    void unreadableTableIsNotKept();
    void kernelTablesInNamespace();
};

void TestDeviceAddressLookup::parseNeighbourTable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");

    // Padded with runs of spaces, so this row also checks that repeated separators do not produce
    // empty fields.
    const QByteArray good = "192.168.0.5      0x1         0x2         02:aa:bb:cc:dd:05     *        eth0\n";
    QTest::newRow("header only") << QByteArray(kHeader) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("complete entry") << QByteArray(kHeader) + good << "02:aa:bb:cc:dd:05=192.168.0.5";
    QTest::newRow("no trailing newline") << QByteArray(kHeader) + good.trimmed() << "02:aa:bb:cc:dd:05=192.168.0.5";
    // 0x6 is 0x4 | 0x2, so the complete bit 0x2 is set and the entry counts. The parser must test
    // that bit, not compare the flags with 0x2. The upper-case MAC must come out as the same
    // bytes.
    QTest::newRow("permanent entry")
        << QByteArray("10.1.2.3 0x1 0x6 02:AA:BB:CC:DD:06 * br0\n") << "02:aa:bb:cc:dd:06=10.1.2.3";
    QTest::newRow("incomplete entry") << QByteArray("10.1.2.3 0x1 0x0 00:00:00:00:00:00 * eth0\n") << QString();
    // 0x4 & 0x2 is 0: flags that are merely non-zero are not enough.
    QTest::newRow("stale flags without complete bit")
        << QByteArray("10.1.2.3 0x1 0x4 02:aa:bb:cc:dd:07 * eth0\n") << QString();
    QTest::newRow("all-zero MAC though complete")
        << QByteArray("10.1.2.3 0x1 0x2 00:00:00:00:00:00 * eth0\n") << QString();
    QTest::newRow("not Ethernet") << QByteArray("10.1.2.3 0x20 0x2 02:aa:bb:cc:dd:08 * ib0\n") << QString();
    QTest::newRow("address out of range")
        << QByteArray("10.1.2.256 0x1 0x2 02:aa:bb:cc:dd:09 * eth0\n") << QString();
    QTest::newRow("address with three parts")
        << QByteArray("10.1.2 0x1 0x2 02:aa:bb:cc:dd:09 * eth0\n") << QString();
    QTest::newRow("flags not hexadecimal")
        << QByteArray("10.1.2.3 0x1 0xZ2 02:aa:bb:cc:dd:0a * eth0\n") << QString();
    QTest::newRow("flags without 0x") << QByteArray("10.1.2.3 0x1 2 02:aa:bb:cc:dd:0a * eth0\n") << QString();
    // The value is still 2, but ten digits are more than the parser takes.
    QTest::newRow("flags too long")
        << QByteArray("10.1.2.3 0x1 0x0000000002 02:aa:bb:cc:dd:0a * eth0\n") << QString();
    QTest::newRow("MAC with hyphens") << QByteArray("10.1.2.3 0x1 0x2 02-aa-bb-cc-dd-0b * eth0\n") << QString();
    QTest::newRow("MAC too short") << QByteArray("10.1.2.3 0x1 0x2 02:aa:bb:cc:dd * eth0\n") << QString();
    // QByteArray::fromHex() skips characters that are not hex digits. Without a check beforehand,
    // the eleven digits left here would decode to six wrong bytes, 00:2a:ab:bc:cd:d0, instead of
    // being refused.
    QTest::newRow("MAC not hexadecimal") << QByteArray("10.1.2.3 0x1 0x2 02:aa:bb:cc:dd:0g * eth0\n") << QString();
    QTest::newRow("device missing") << QByteArray("10.1.2.3 0x1 0x2 02:aa:bb:cc:dd:0c *\n") << QString();
    QTest::newRow("extra field") << QByteArray("10.1.2.3 0x1 0x2 02:aa:bb:cc:dd:0c * eth0 x\n") << QString();
    // The literal has seven characters, so the length 8 takes in its terminating NUL as well. The
    // text therefore ends in a line holding only a NUL byte, after one with a control byte and a
    // non-ASCII byte.
    QTest::newRow("bad lines around a good one")
        << QByteArray("garbage\n\n") + good + QByteArray("\x01\xff 0x1\n", 8) << "02:aa:bb:cc:dd:05=192.168.0.5";
    QTest::newRow("tabs between fields")
        << QByteArray("10.9.8.7\t0x1\t0x2\t02:aa:bb:cc:dd:0d\t*\teth0\n") << "02:aa:bb:cc:dd:0d=10.9.8.7";
}

void TestDeviceAddressLookup::parseNeighbourTable()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QCOMPARE(Describe(CDeviceAddressLookup::ParseNeighbourTable(text)), expected);
}

void TestDeviceAddressLookup::lookupInFixture_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("expected");
    QTest::newRow("complete") << Mac("02:5e:10:00:00:21") << "192.168.10.21";
    QTest::newRow("upper-case digits in the table") << Mac("02:5e:10:00:00:2a") << "192.168.10.23";
    // Where one MAC has several addresses, the entry that comes first in the table wins.
    QTest::newRow("first of two entries") << Mac("02:5e:10:00:00:31") << "10.0.0.7";
    QTest::newRow("incomplete") << Mac("02:5e:10:00:00:22") << QString();
    QTest::newRow("not Ethernet") << Mac("02:5e:10:00:00:40") << QString();
    QTest::newRow("unknown") << Mac("02:5e:10:00:00:77") << QString();
    QTest::newRow("five bytes") << Mac("02:5e:10:00:00") << QString();
    // The first six bytes equal the "complete" key above, so a lookup that compared only a prefix
    // would wrongly answer 192.168.10.21.
    QTest::newRow("seven bytes") << Mac("02:5e:10:00:00:21:00") << QString();
    QTest::newRow("all zero") << Mac("00:00:00:00:00:00") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestDeviceAddressLookup::lookupInFixture()
{
    QFETCH(QByteArray, mac);
    QFETCH(QString, expected);
    // A new object for each row, so no row is answered from a table cached by an earlier one.
    CDeviceAddressLookup lookup(QStringLiteral(TZN_SOURCE_DIR "/tests/network/fixtures/neighbour_table.txt"));
    QCOMPARE(lookup.GetIpAddr(mac), expected);
}

void TestDeviceAddressLookup::tablesKeptUntilClear()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("arp"));
    const QByteArray mac = Mac("02:5e:10:00:01:01");
    QVERIFY(WriteFile(path, QByteArray(kHeader) + "172.16.0.1 0x1 0x2 02:5e:10:00:01:01 * eth0\n"));

    CDeviceAddressLookup lookup(path);
    QCOMPARE(lookup.GetIpAddr(mac), QStringLiteral("172.16.0.1"));

    // The neighbour moved; the cached table still answers until it is cleared.
    QVERIFY(WriteFile(path, QByteArray(kHeader) + "172.16.0.2 0x1 0x2 02:5e:10:00:01:01 * eth0\n"));
    QCOMPARE(lookup.GetIpAddr(mac), QStringLiteral("172.16.0.1"));
    QCOMPARE(lookup.ClearCmdResult(), 0);
    QCOMPARE(lookup.GetIpAddr(mac), QStringLiteral("172.16.0.2"));

    // A table that was read empty is kept as well: no neighbour, no reread.
    QVERIFY(WriteFile(path, QByteArray(kHeader)));
    lookup.ClearCmdResult();
    QCOMPARE(lookup.GetIpAddr(mac), QString());
    QVERIFY(WriteFile(path, QByteArray(kHeader) + "172.16.0.3 0x1 0x2 02:5e:10:00:01:01 * eth0\n"));
    QCOMPARE(lookup.GetIpAddr(mac), QString());
    lookup.ClearCmdResult();
    QCOMPARE(lookup.GetIpAddr(mac), QStringLiteral("172.16.0.3"));
}

void TestDeviceAddressLookup::unreadableTableIsNotKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("arp"));
    const QByteArray mac = Mac("02:5e:10:00:02:02");

    // Nothing has been written to the path yet, so the first lookup fails to open it. That must
    // differ from a table read as empty, which tablesKeptUntilClear() expects to be kept.
    CDeviceAddressLookup lookup(path);
    QCOMPARE(lookup.GetIpAddr(mac), QString());
    // The failed read left nothing cached: the next lookup reads again.
    QVERIFY(WriteFile(path, QByteArray(kHeader) + "172.16.1.2 0x1 0x2 02:5e:10:00:02:02 * eth0\n"));
    QCOMPARE(lookup.GetIpAddr(mac), QStringLiteral("172.16.1.2"));
}

void TestDeviceAddressLookup::kernelTablesInNamespace()
{
    if (!CNetnsLink::HasPrivileges())
        QSKIP("needs root (network namespaces)");
    CNetnsLink link;
    QVERIFY2(link.Create(1500), qPrintable(link.ErrorText()));
    const QString nearAddr = QStringLiteral("192.0.2.1");
    const QString farAddr = QStringLiteral("192.0.2.2");
    // Both ends get addresses in the same /24, so the kernel reaches the far one directly over the
    // link and has to resolve its MAC.
    QVERIFY(CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eNear), QStringLiteral("addr"),
                               QStringLiteral("add"), nearAddr + QStringLiteral("/24"), QStringLiteral("dev"),
                               link.Interface(CNetnsLink::eNear)}));
    QVERIFY(CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eFar), QStringLiteral("addr"),
                               QStringLiteral("add"), farAddr + QStringLiteral("/24"), QStringLiteral("dev"),
                               link.Interface(CNetnsLink::eFar)}));

    // The lookup reads the tables of the namespace its caller is in.
    QVERIFY2(link.Enter(CNetnsLink::eNear), qPrintable(link.ErrorText()));
    CDeviceAddressLookup lookup;
    // The PC's own adapter, by its hardware address.
    QCOMPARE(lookup.GetIpAddr(link.Mac(CNetnsLink::eNear)), nearAddr);
    // The far end has not been spoken to: not in the neighbour table yet.
    QCOMPARE(lookup.GetIpAddr(link.Mac(CNetnsLink::eFar)), QString());

    // One datagram makes the kernel resolve the far end (what a ping does).
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Nothing needs to listen on this port: the far end's MAC is resolved before the datagram can
    // be delivered.
    to.sin_port = htons(9);
    QCOMPARE(::inet_pton(AF_INET, "192.0.2.2", &to.sin_addr), 1);
    const char byte = 0;
    const ssize_t sent = ::sendto(fd, &byte, 1, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    ::close(fd);
    // Checked only after the close, since a failing QCOMPARE returns at once and would leave the
    // socket open.
    QCOMPARE(sent, ssize_t(1));

    // Still the cached table until it is cleared; then the neighbour's address.
    QCOMPARE(lookup.GetIpAddr(link.Mac(CNetnsLink::eFar)), QString());
    // Resolution finishes some time after sendto() returns, hence the polling for up to three
    // seconds. The macro evaluates the expression again on each try, and the comma operator clears
    // the cache first; otherwise every try would repeat the cached empty answer. The extra
    // parentheses keep that comma from splitting the macro's arguments.
    QTRY_COMPARE_WITH_TIMEOUT((lookup.ClearCmdResult(), lookup.GetIpAddr(link.Mac(CNetnsLink::eFar))), farAddr,
                              3000);
    QCOMPARE(lookup.GetIpAddr(link.Mac(CNetnsLink::eNear)), nearAddr);
    QVERIFY(link.Leave());

    // Each thread sees its own namespace's tables: a worker inside finds
    // both, while this thread, back outside, finds neither.
    QString ownInside;
    QString neighbourInside;
    bool entered = false;
    // The worker only stores its results, and the checks follow on the test's own thread. A
    // failing check in here would return from the lambda alone and let the test go on.
    std::thread worker([&] {
        entered = link.Enter(CNetnsLink::eNear);
        if (!entered)
            return;
        CDeviceAddressLookup inside;
        ownInside = inside.GetIpAddr(link.Mac(CNetnsLink::eNear));
        // No second datagram is needed, because the neighbour entry belongs to the namespace and
        // not to the thread that caused it.
        neighbourInside = inside.GetIpAddr(link.Mac(CNetnsLink::eFar));
        link.Leave();
    });
    // Joining before any check makes the worker's writes visible here. It also keeps a failed
    // check from destroying a joinable std::thread, which would terminate the program.
    worker.join();
    QVERIFY(entered);
    QCOMPARE(ownInside, nearAddr);
    QCOMPARE(neighbourInside, farAddr);
    // A new object is needed, since the earlier one still holds tables it cached inside the
    // namespace and would answer from them.
    CDeviceAddressLookup outside;
    QCOMPARE(outside.GetIpAddr(link.Mac(CNetnsLink::eNear)), QString());
    QCOMPARE(outside.GetIpAddr(link.Mac(CNetnsLink::eFar)), QString());
}

TZN_TEST_GUILESS_MAIN(TestDeviceAddressLookup)
#include "tst_device_address_lookup.moc"
