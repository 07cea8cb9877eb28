// The start-up check of the right to capture: which capabilities a process
// status names as missing, and the verdict on real interfaces.

#include "capture_check.h"

#include "test_main.h"

#include <QtTest>

#include <unistd.h>

// Feeds made-up process status texts to MissingCaptureCapabilities and compares the returned
// names, then asks CaptureProblem about actual interfaces. The first half needs no privilege and
// is table-driven. The second half checks a nonexistent interface under any user, and checks
// usable ones only as root.
class TestCaptureCheck : public QObject
{
    Q_OBJECT
private slots:
    void missingCapabilities_data();
    void missingCapabilities();
    void interfaces();
};

void TestCaptureCheck::missingCapabilities_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("missing");
    // The permitted set here is full, so the rows that still expect both names prove that only the
    // CapEff line decides.
    const QByteArray head = "Name:\tTZNmonitor\nCapInh:\t0000000000000000\nCapPrm:\t000001ffffffffff\n";
    const QStringList both{QStringLiteral("cap_net_raw"), QStringLiteral("cap_net_admin")};
    QTest::newRow("root") << head + "CapEff:\t000001ffffffffff\nCapBnd:\t000001ffffffffff\n" << QStringList();
    // On Linux cap_net_admin is bit 12 (0x1000) and cap_net_raw is bit 13 (0x2000), so 0x3000
    // holds exactly the two.
    QTest::newRow("file capabilities") << head + "CapEff:\t0000000000003000\n" << QStringList();
    QTest::newRow("plain user") << head + "CapEff:\t0000000000000000\n" << both;
    QTest::newRow("raw only") << head + "CapEff:\t0000000000002000\n" << QStringList{QStringLiteral("cap_net_admin")};
    QTest::newRow("admin only") << head + "CapEff:\t0000000000001000\n" << QStringList{QStringLiteral("cap_net_raw")};
    // Permitted but not effective does not count.
    QTest::newRow("permitted only") << QByteArray("CapPrm:\t0000000000003000\nCapEff:\t0000000000000000\n") << both;
    QTest::newRow("no line") << head << both;
    QTest::newRow("not hex") << QByteArray("CapEff:\tzz\n") << both;
    // More than 16 hex digits do not fit in 64 bits; the line then counts as no capabilities.
    QTest::newRow("too long") << QByteArray("CapEff:\t1ffffffffffffffffff\n") << both;
    QTest::newRow("empty") << QByteArray() << both;
}

void TestCaptureCheck::missingCapabilities()
{
    QFETCH(QByteArray, status);
    QFETCH(QStringList, missing);
    QCOMPARE(MissingCaptureCapabilities(status), missing);
}

void TestCaptureCheck::interfaces()
{
    const QString exe = QStringLiteral("/opt/x/TZNmonitor");
    // At most twelve characters, within Linux's limit of 15 for interface names.
    const QString gone = CaptureProblem(QStringLiteral("tzn-none%1").arg(getpid() % 10000), exe);
    QVERIFY2(gone.contains(QStringLiteral("tzn-none")), qPrintable(gone));
    if (geteuid() != 0)
        QSKIP("the verdict on an interface that opens needs root");
    QCOMPARE(CaptureProblem(QStringLiteral("lo"), exe), QString());
    QCOMPARE(CaptureProblem(QString(), exe), QString());
}

TZN_TEST_GUILESS_MAIN(TestCaptureCheck)
#include "tst_capture_check.moc"
