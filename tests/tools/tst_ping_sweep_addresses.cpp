// The ping sweep's address arithmetic against Python's ipaddress module:
// range sizes with the carry between octets, the ends a sweep never takes,
// and the host addresses of the PC's network, with the networks that have
// none (/31, /32) or no usable netmask. Python answers every row; the test
// only chooses the inputs.

#include "ping_sweep_addresses.h"

#include "test_main.h"

#include <QProcess>
#include <QtTest>

// Checks the ping sweep's range and network calculations by rendering each result as one line of
// text and comparing it with the line a Python script gives for the same input. Each data function
// hands its input pairs to AddRows, which runs the script once and stores its answers as the
// expected column. The matching test function then runs once per row, formatting its own result
// exactly as the script does. Rows and answers are paired only by position, so the script must
// print one line per input line, in order.
class TestPingSweepAddresses : public QObject
{
    Q_OBJECT
private slots:
    void rangeCounts_data();
    void rangeCounts();
    void networks_data();
    void networks();

private:
    struct StCase
    {
        const char *name;
        // Start address for "R" rows, the PC's own address for "N" rows; second is then the
        // range's end or the netmask.
        QString first;
        QString second;
    };
    // Adds the rows (name, first, second, Python's answer), asking Python
    // once for all of them. kind: "R" ranges, "N" networks.
    static void AddRows(const char *kind, const QList<StCase> &cases);
};

void TestPingSweepAddresses::AddRows(const char *kind, const QList<StCase> &cases)
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("python");
    QByteArray input;
    for (const StCase &c : cases)
        input += QStringLiteral("%1\t%2\t%3\n").arg(QLatin1String(kind), c.first, c.second).toUtf8();
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(TZN_SOURCE_DIR "/tests/tools/sweep_addresses.py")});
    // A failed check returns from AddRows at once, so no row is added without an expected answer.
    QVERIFY2(python.waitForStarted(10000), "python3 did not start");
    python.write(input);
    // Signals end of input; a script that reads until then would otherwise keep waiting until the
    // timeout below.
    python.closeWriteChannel();
    QVERIFY2(python.waitForFinished(60000), "python3 did not end");
    const QStringList answers = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The newline after the last answer leaves an empty final piece, so 13 cases need at least 14
    // pieces. This also keeps answers.at(i) in bounds.
    QVERIFY(answers.size() > cases.size());
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << cases.at(i).first << cases.at(i).second << answers.at(i);
}

void TestPingSweepAddresses::rangeCounts_data()
{
    // In the third-octet carry, 250 to 255 and 0 to 5 give six addresses each, twelve counting
    // both ends.
    AddRows("R", {
        {"one address", "10.0.0.5", "10.0.0.5"},
        {"end below start", "10.0.0.5", "10.0.0.4"},
        {"carry into the third octet", "192.168.0.250", "192.168.1.5"},
        {"carry over two octets", "10.0.255.250", "10.1.0.3"},
        {"carry into the first octet", "9.255.255.255", "10.0.0.0"},
        {"a first octet lower, the rest higher", "10.200.200.200", "11.0.0.1"},
        {"up to the last address before broadcast", "255.255.255.250", "255.255.255.254"},
        {"ends at 255.255.255.255", "255.255.255.250", "255.255.255.255"},
        {"single 255.255.255.255", "255.255.255.255", "255.255.255.255"},
        {"the hosts of a /16", "10.0.0.1", "10.0.255.254"},
        {"one more than a /16's hosts", "10.0.0.0", "10.0.255.254"},
        {"everything", "0.0.0.0", "255.255.255.254"},
        {"octet above 255", "10.0.0.256", "10.0.1.1"},
        {"empty octet", "10..0.1", "10.0.0.2"},
        {"three octets", "10.0.1", "10.0.0.2"},
        {"shell text", "1.2.3.4; touch x", "1.2.3.4"},
        {"option text", "-c 9 1.2.3.4", "1.2.3.4"},
    });
}

void TestPingSweepAddresses::rangeCounts()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, python);
    const QString &start = first;
    const QString &end = second;
    qint64 count = 0;
    const bool valid = PingSweep::IsValidSweep(start, end, true, &count);
    // The count enters the text only for a valid range, so its value after a refusal is not
    // tested.
    QCOMPARE(valid ? QStringLiteral("valid %1").arg(count) : QStringLiteral("invalid"), python);
    // A single address is the range of that address alone.
    if (start == end) {
        qint64 single = 0;
        QCOMPARE(PingSweep::IsValidSweep(start, QString(), false, &single), valid);
        if (valid)
            QCOMPARE(single, qint64(1));
    }
}

void TestPingSweepAddresses::networks_data()
{
    AddRows("N", {
        {"/24", "192.168.1.10", "255.255.255.0"},
        {"/28 of the test link", "10.9.0.1", "255.255.255.240"},
        {"/30", "172.16.5.6", "255.255.255.252"},
        {"/31", "172.16.5.6", "255.255.255.254"},
        {"/32", "172.16.5.6", "255.255.255.255"},
        {"/23 across an octet", "10.1.3.77", "255.255.254.0"},
        {"/16", "10.20.30.40", "255.255.0.0"},
        {"/15", "10.21.30.40", "255.254.0.0"},
        {"/8", "10.20.30.40", "255.0.0.0"},
        {"/0", "10.20.30.40", "0.0.0.0"},
        {"no netmask", "10.20.30.40", ""},
        {"mask with a hole", "10.20.30.40", "255.0.255.0"},
        {"mask not an address", "10.20.30.40", "255.255.255"},
    });
}

void TestPingSweepAddresses::networks()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, python);
    const QString &address = first;
    const QString &mask = second;
    const PingSweep::StNetwork network = PingSweep::ComputeNetwork(address, mask);
    QString ours = QStringLiteral("nomask");
    if (network.hasMask) {
        // With no hosts, dashes replace both ends and firstHost and lastHost are not read.
        ours = network.hostCount > 0 ? QStringLiteral("%1 %2 %3 %4")
                                           .arg(network.NetworkText())
                                           .arg(network.hostCount)
                                           .arg(PingSweep::Ipv4Text(network.firstHost),
                                                PingSweep::Ipv4Text(network.lastHost))
                                     : QStringLiteral("%1 0 - -").arg(network.NetworkText());
    }
    QCOMPARE(ours, python);
}

TZN_TEST_GUILESS_MAIN(TestPingSweepAddresses)
#include "tst_ping_sweep_addresses.moc"
