// The address-change watcher: the netlink message count on crafted buffers,
// notices for real address changes inside a private network namespace, and
// the end of the thread on a stop.

#include "netns_link.h"
#include "notify_addr_change_thread.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QtTest>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// One netlink message: header, then an ifaddrmsg of the family, padded;
// lengthOverride (when >= 0) is written as nlmsg_len instead of the true one.
QByteArray Message(uint16_t type, uint8_t family, int lengthOverride = -1)
{
    QByteArray bytes(NLMSG_SPACE(sizeof(ifaddrmsg)), '\0');
    nlmsghdr header{};
    header.nlmsg_len = lengthOverride >= 0 ? static_cast<uint32_t>(lengthOverride) : NLMSG_LENGTH(sizeof(ifaddrmsg));
    header.nlmsg_type = type;
    ifaddrmsg addr{};
    addr.ifa_family = family;
    addr.ifa_prefixlen = 24;
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + NLMSG_HDRLEN, &addr, sizeof addr);
    return bytes;
}

int Count(const QByteArray &bytes)
{
    // Aligned as the watcher's own receive buffer is.
    std::vector<uint64_t> aligned((static_cast<size_t>(bytes.size()) + 7) / 8 + 1);
    std::memcpy(aligned.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return CNotifyAddrChangeThread::CountAddrChanges(aligned.data(), static_cast<size_t>(bytes.size()));
}

// One link message: header, then an ifinfomsg; lengthOverride as above.
QByteArray LinkMessage(uint16_t type, int lengthOverride = -1)
{
    QByteArray bytes(NLMSG_SPACE(sizeof(ifinfomsg)), '\0');
    nlmsghdr header{};
    header.nlmsg_len = lengthOverride >= 0 ? static_cast<uint32_t>(lengthOverride) : NLMSG_LENGTH(sizeof(ifinfomsg));
    header.nlmsg_type = type;
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

int CountLinks(const QByteArray &bytes)
{
    std::vector<uint64_t> aligned((static_cast<size_t>(bytes.size()) + 7) / 8 + 1);
    std::memcpy(aligned.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return CNotifyAddrChangeThread::CountLinkChanges(aligned.data(), static_cast<size_t>(bytes.size()));
}

bool RunIpIn(const CNetnsLink &link, CNetnsLink::ESide side, const QStringList &args)
{
    return CNetnsLink::RunIp(QStringList{QStringLiteral("-n"), link.Namespace(side)} + args);
}

} // namespace

class TestNotifyAddrChange : public QObject
{
    Q_OBJECT
private slots:
    void countAddrChanges_data();
    void countAddrChanges();
    void countLinkChanges_data();
    void countLinkChanges();
    void addressChangesNotified();
    void stopEndsThread_data();
    void stopEndsThread();
};

void TestNotifyAddrChange::countAddrChanges_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("expected");
    const QByteArray added = Message(RTM_NEWADDR, AF_INET);
    const QByteArray removed = Message(RTM_DELADDR, AF_INET);
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("address added") << added << 1;
    QTest::newRow("address removed") << removed << 1;
    QTest::newRow("several in one datagram") << added + removed + added << 3;
    QTest::newRow("IPv6 address") << Message(RTM_NEWADDR, AF_INET6) << 0;
    QTest::newRow("link message") << Message(RTM_NEWLINK, AF_INET) << 0;
    QTest::newRow("done ends the buffer") << added + Message(NLMSG_DONE, 0) + added << 1;
    QTest::newRow("header cut short") << added.left(NLMSG_HDRLEN - 1) << 0;
    QTest::newRow("length beyond the buffer")
        << Message(RTM_NEWADDR, AF_INET, NLMSG_SPACE(sizeof(ifaddrmsg)) + 4) << 0;
    QTest::newRow("length below a header") << Message(RTM_NEWADDR, AF_INET, NLMSG_HDRLEN - 1) + added << 0;
    QTest::newRow("body shorter than an address message")
        << Message(RTM_NEWADDR, AF_INET, NLMSG_LENGTH(sizeof(ifaddrmsg) - 1)) << 0;
    QTest::newRow("good then cut") << added + removed.left(removed.size() - 1) << 1;
}

void TestNotifyAddrChange::countAddrChanges()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, expected);
    QCOMPARE(Count(buffer), expected);
}

void TestNotifyAddrChange::countLinkChanges_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("expected");
    QTest::newRow("link added and removed") << LinkMessage(RTM_NEWLINK) + LinkMessage(RTM_DELLINK) << 2;
    QTest::newRow("address messages only") << Message(RTM_NEWADDR, AF_INET) << 0;
    QTest::newRow("body shorter than a link message")
        << LinkMessage(RTM_NEWLINK, NLMSG_LENGTH(sizeof(ifinfomsg) - 1)) << 0;
    QTest::newRow("length beyond the buffer") << LinkMessage(RTM_NEWLINK, NLMSG_SPACE(sizeof(ifinfomsg)) + 4) << 0;
}

void TestNotifyAddrChange::countLinkChanges()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, expected);
    QCOMPARE(CountLinks(buffer), expected);
}

void TestNotifyAddrChange::addressChangesNotified()
{
    if (!CNetnsLink::HasPrivileges())
        QSKIP("needs root (network namespaces)");
    CNetnsLink link;
    QVERIFY2(link.Create(1500), qPrintable(link.ErrorText()));

    // The watcher lives in the near namespace: started from a thread inside it.
    CNotifyAddrChangeThread watcher;
    // The signal comes from the watcher's own thread: counted there, read here.
    std::atomic<int> notices{0};
    QObject::connect(
        &watcher, &CNotifyAddrChangeThread::NotifyIpAddrTebleUpdate, &watcher, [&notices] { ++notices; },
        Qt::DirectConnection);
    std::atomic<int> linkNotices{0};
    QObject::connect(
        &watcher, &CNotifyAddrChangeThread::NotifyInterfaceChange, &watcher, [&linkNotices] { ++linkNotices; },
        Qt::DirectConnection);
    QVERIFY2(link.Enter(CNetnsLink::eNear), qPrintable(link.ErrorText()));
    watcher.start();
    QVERIFY(link.Leave());

    const QString nearIf = link.Interface(CNetnsLink::eNear);
    const QString farIf = link.Interface(CNetnsLink::eFar);
    // Listening once it reports a change of its namespace: the near end's
    // MTU is changed until one is reported.
    QElapsedTimer ready;
    ready.start();
    for (int mtu = 1400; linkNotices.load() == 0 && ready.elapsed() < 30000; mtu = mtu == 1400 ? 1500 : 1400) {
        QVERIFY(RunIpIn(link, CNetnsLink::eNear, {"link", "set", nearIf, "mtu", QString::number(mtu)}));
        QTest::qWait(50);
    }
    QVERIFY(linkNotices.load() > 0);
    QCOMPARE(notices.load(), 0);
    // Another namespace's addresses are not the PC's.
    QVERIFY(RunIpIn(link, CNetnsLink::eFar, {"addr", "add", "198.51.100.2/24", "dev", farIf}));
    QTest::qWait(300);
    QCOMPARE(notices.load(), 0);

    QVERIFY(RunIpIn(link, CNetnsLink::eNear, {"addr", "add", "198.51.100.1/24", "dev", nearIf}));
    QTRY_VERIFY_WITH_TIMEOUT(notices.load() >= 1, 30000);
    const int afterAdd = notices.load();

    QVERIFY(RunIpIn(link, CNetnsLink::eNear, {"addr", "del", "198.51.100.1/24", "dev", nearIf}));
    QTRY_VERIFY_WITH_TIMEOUT(notices.load() > afterAdd, 30000);

    // An interface going down is an interface change, not an address change.
    const int linksBefore = linkNotices.load();
    const int addressesBefore = notices.load();
    QVERIFY(RunIpIn(link, CNetnsLink::eNear, {"link", "set", nearIf, "down"}));
    QTRY_VERIFY_WITH_TIMEOUT(linkNotices.load() > linksBefore, 30000);
    QCOMPARE(notices.load(), addressesBefore);

    watcher.StopRequest();
    QVERIFY(watcher.wait(30000));
}

void TestNotifyAddrChange::stopEndsThread_data()
{
    QTest::addColumn<bool>("stopBeforeStart");
    QTest::newRow("waiting for a change") << false;
    QTest::newRow("stopped before it ran") << true;
}

void TestNotifyAddrChange::stopEndsThread()
{
    QFETCH(bool, stopBeforeStart);
    if (!CNetnsLink::HasPrivileges())
        QSKIP("needs root (network namespaces)");
    CNetnsLink link;
    QVERIFY2(link.Create(1500), qPrintable(link.ErrorText()));

    CNotifyAddrChangeThread watcher;
    if (stopBeforeStart)
        watcher.StopRequest();
    QVERIFY2(link.Enter(CNetnsLink::eNear), qPrintable(link.ErrorText()));
    watcher.start();
    QVERIFY(link.Leave());
    if (!stopBeforeStart) {
        // Let it settle into its wait for a change.
        QTest::qWait(200);
        QVERIFY(watcher.isRunning());
        watcher.StopRequest();
    }
    // Bounded only to end a watcher that never sees its stop; how soon it
    // ends is bench_worker_latencies' figure.
    QVERIFY(watcher.wait(30000));
}

TZN_TEST_GUILESS_MAIN(TestNotifyAddrChange)
#include "tst_notify_addr_change.moc"
