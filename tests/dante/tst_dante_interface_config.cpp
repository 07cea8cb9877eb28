// Reading and setting the PC's Dante interfaces against the stand-in CMM
// service, in a network namespace of the test's own.
#include "test_main.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cmm_service_rig.h"
#include "dante_interface_config.h"

namespace {

// Keeps the order of the names, which carries meaning: the first is the primary interface, the
// second the secondary.
QJsonArray Names(const QStringList &names)
{
    QJsonArray a;
    for (const QString &n : names)
        a.append(n);
    return a;
}

QJsonArray Entry(const QString &name)
{
    // Compared with what the client sends to the service, so these addresses have to agree with
    // those in the rig's configuration. A name that is not listed gets the zero MAC, which is how
    // the expected entry for an unused secondary slot is formed.
    static const QMap<QString, QString> macs{{QStringLiteral("eth0"), QStringLiteral("02:00:00:00:00:01")},
                                             {QStringLiteral("eth1"), QStringLiteral("02:00:00:00:00:02")},
                                             {QStringLiteral("eth2"), QStringLiteral("02:00:00:00:00:03")}};
    return QJsonArray{name, macs.value(name, QStringLiteral("00:00:00:00:00:00"))};
}

// A Qt message handler is a plain function pointer and cannot carry state, so the captured lines
// have to live outside it.
QStringList g_debugLines;

void CaptureDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Messages of other types are dropped while this handler is installed, so text logged as a
    // warning would not satisfy the test.
    if (type == QtDebugMsg)
        g_debugLines.append(text);
}

QByteArray Hex(const uint8_t *mac)
{
    return QByteArray(reinterpret_cast<const char *>(mac), 6).toHex();
}

} // namespace

class TestDanteInterfaceConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readsTheConfiguredMacs_data();
    void readsTheConfiguredMacs();
    void configureKeepsTheSecondary_data();
    void configureKeepsTheSecondary();
    void refusals_data();
    void refusals();
    void boundedWithoutAnAnsweringService_data();
    void boundedWithoutAnAnsweringService();
    void progressGoesToTheDebugLog();

private:
    // One rig serves the whole class. Each test starts it with a configuration of its own, and
    // cleanup stops it again.
    CCmmServiceRig m_rig;
};

void TestDanteInterfaceConfig::initTestCase()
{
    const QString why = CCmmServiceRig::EnterPrivateNetwork();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
}

void TestDanteInterfaceConfig::cleanup()
{
    m_rig.Stop();
    // Zero selects the default bound again. Without this, a row that sets 400 ms would shorten the
    // calls of the tests after it.
    SetDanteInterfaceConfigBoundMs(0);
}

void TestDanteInterfaceConfig::readsTheConfiguredMacs_data()
{
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QByteArray>("primary");
    QTest::addColumn<QByteArray>("secondary");
    QTest::newRow("redundant") << QStringList{QStringLiteral("eth0"), QStringLiteral("eth2")}
                               << QByteArray("020000000001") << QByteArray("020000000003");
    // One configured interface leaves the secondary output as it was.
    QTest::newRow("primary only") << QStringList{QStringLiteral("eth1")} << QByteArray("020000000002")
                                  << QByteArray("aaaaaaaaaaaa");
}

void TestDanteInterfaceConfig::readsTheConfiguredMacs()
{
    QFETCH(QStringList, current);
    QFETCH(QByteArray, primary);
    QFETCH(QByteArray, secondary);
    QJsonObject config = CCmmServiceRig::RedundantPc();
    config.insert(QStringLiteral("current"), Names(current));
    QCOMPARE(m_rig.Start(config), QString());
    uint8_t p[6], s[6];
    // The filler makes an output that was left alone distinguishable from one that was set to
    // zero. The "primary only" row expects exactly these bytes back in the secondary.
    std::memset(p, 0xaa, 6);
    std::memset(s, 0xaa, 6);
    QCOMPARE(GetDanteConfiguredInterfaceMacs(p, s), 0);
    QCOMPARE(Hex(p), primary);
    QCOMPARE(Hex(s), secondary);
    // Reading sends no change.
    QCOMPARE(m_rig.Received(CMM_OPCODE_SET_CONFIG).size(), 0);
}

void TestDanteInterfaceConfig::configureKeepsTheSecondary_data()
{
    QTest::addColumn<int>("networks");
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QStringList>("sent");
    const QString e0 = QStringLiteral("eth0"), e1 = QStringLiteral("eth1"), e2 = QStringLiteral("eth2");
    // With two networks the client sends two entries, the second one blank when there is no
    // secondary to keep; with one network it sends a single entry. An interface cannot hold both
    // places: when eth2 moves from secondary to primary, its old place is left blank and eth0 is
    // not moved into it.
    QTest::newRow("configured secondary stays") << 2 << QStringList{e0, e2} << e1 << QStringList{e1, e2};
    QTest::newRow("secondary made primary") << 2 << QStringList{e0, e2} << e2 << QStringList{e2, QString()};
    QTest::newRow("no secondary configured") << 2 << QStringList{e0} << e1 << QStringList{e1, QString()};
    QTest::newRow("one network") << 1 << QStringList{e0} << e1 << QStringList{e1};
}

void TestDanteInterfaceConfig::configureKeepsTheSecondary()
{
    QFETCH(int, networks);
    QFETCH(QStringList, current);
    QFETCH(QString, primary);
    QFETCH(QStringList, sent);
    QJsonObject config = CCmmServiceRig::RedundantPc();
    config.insert(QStringLiteral("max_networks"), networks);
    config.insert(QStringLiteral("current"), Names(current));
    QCOMPARE(m_rig.Start(config), QString());
    // Zero-filled because toWCharArray writes no terminator; the zeros behind the copied
    // characters end the string.
    wchar_t name[128] = {};
    primary.toWCharArray(name);
    // Passing null for the secondary asks for the configured one to be kept, not for it to be
    // cleared.
    QCOMPARE(ConfigureDanteInterfaces(name, nullptr), 0);
    const QList<QJsonObject> sets = m_rig.Received(CMM_OPCODE_SET_CONFIG);
    QCOMPARE(sets.size(), 1);
    QJsonArray expected;
    for (const QString &n : sent)
        expected.append(Entry(n));
    const QJsonObject body = sets[0].value(QStringLiteral("body")).toObject();
    QCOMPARE(body.value(QStringLiteral("flags")).toInt(), 1);
    QCOMPARE(body.value(QStringLiteral("config")).toArray(), expected);
    // The call came back after the service applied it.
    uint8_t p[6] = {}, s[6] = {};
    // A second, separate call reads the setting back. For eth1 the expected "02:00:00:00:00:02"
    // becomes 020000000002 once its colons are removed, the form in which Hex writes it.
    QCOMPARE(GetDanteConfiguredInterfaceMacs(p, s), 0);
    QCOMPARE(Hex(p), Entry(primary).at(1).toString().remove(QLatin1Char(':')).toLatin1());
}

void TestDanteInterfaceConfig::refusals_data()
{
    QTest::addColumn<int>("networks");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("sent");
    // In the first three rows the client refuses by itself: nothing is sent, so the status
    // prepared in the service plays no part. In the last two the request goes out once, and the
    // service's status decides the result, 257 giving 4 and 258 giving 5. The count of sent
    // requests is what separates the two ways to a 4.
    QTest::newRow("unknown adapter") << 2 << 1 << QStringLiteral("wlan9") << QString() << 4 << 0;
    QTest::newRow("unknown secondary") << 2 << 1 << QStringLiteral("eth0") << QStringLiteral("wlan9") << 4 << 0;
    QTest::newRow("secondary on one network") << 1 << 1 << QStringLiteral("eth0") << QStringLiteral("eth1") << 4 << 0;
    QTest::newRow("service refuses") << 2 << 257 << QStringLiteral("eth1") << QString() << 4 << 1;
    QTest::newRow("service in the wrong state") << 2 << 258 << QStringLiteral("eth1") << QString() << 5 << 1;
}

void TestDanteInterfaceConfig::refusals()
{
    QFETCH(int, networks);
    QFETCH(int, status);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(int, result);
    QFETCH(int, sent);
    QJsonObject config = CCmmServiceRig::RedundantPc();
    config.insert(QStringLiteral("max_networks"), networks);
    config.insert(QStringLiteral("set_config_status"), status);
    QCOMPARE(m_rig.Start(config), QString());
    wchar_t p[128] = {}, s[128] = {};
    primary.toWCharArray(p);
    secondary.toWCharArray(s);
    // An empty column stands for no secondary at all, so null is passed and not an empty name.
    QCOMPARE(ConfigureDanteInterfaces(p, secondary.isEmpty() ? nullptr : s), result);
    QCOMPARE(m_rig.Received(CMM_OPCODE_SET_CONFIG).size(), sent);
    // The session was ended politely either way.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.Received(2).size(), 1, 30000);
}

void TestDanteInterfaceConfig::boundedWithoutAnAnsweringService_data()
{
    QTest::addColumn<QString>("service"); // "none", "silent" (no Connect answer), "slow" (config applied late)
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("waitsTheBound");
    // Without a listener the connection fails at once, so only the upper limit on the time applies
    // to this row. The others have to last until their bound. A bound of 0 in this column means
    // the default.
    QTest::newRow("no service") << QStringLiteral("none") << 0 << int(AUD_ERR_CONNRESET) << false;
    QTest::newRow("connect never answered, default bound") << QStringLiteral("silent") << 0 << int(AUD_ERR_TIMEDOUT) << true;
    QTest::newRow("connect never answered, short bound") << QStringLiteral("silent") << 400 << int(AUD_ERR_TIMEDOUT) << true;
    QTest::newRow("configuration applied late") << QStringLiteral("slow") << 600 << int(AUD_ERR_TIMEDOUT) << true;
}

void TestDanteInterfaceConfig::boundedWithoutAnAnsweringService()
{
    QFETCH(QString, service);
    QFETCH(int, boundMs);
    QFETCH(int, result);
    QFETCH(bool, waitsTheBound);
    SetDanteInterfaceConfigBoundMs(boundMs);
    // Read back because a row may pass 0; the time limits below have to use the bound that is
    // really in force.
    const int bound = DanteInterfaceConfigBoundMs();
    QCOMPARE(bound, boundMs > 0 ? boundMs : kDanteInterfaceConfigBoundMs);
    QJsonObject config = CCmmServiceRig::RedundantPc();
    if (service == QLatin1String("silent"))
        config.insert(QStringLiteral("answer_connect"), false);
    if (service == QLatin1String("slow"))
        config.insert(QStringLiteral("apply_delay"), 30);
    if (service != QLatin1String("none"))
        QCOMPARE(m_rig.Start(config), QString());

    // Bounded: it ends instead of waiting for an answer for good, and not
    // before its bound when it has to wait. How far past its bound it ends
    // is a figure of bench_worker_latencies, not of this test.
    const int slack = 10000;
    QElapsedTimer t;
    t.start();
    wchar_t name[] = L"eth1";
    QCOMPARE(ConfigureDanteInterfaces(name, nullptr), result);
    qint64 took = t.elapsed();
    QVERIFY2(took <= bound + slack, qPrintable(QString::number(took)));
    // Timers may round, so 20 ms below the bound are allowed. For the 400 ms row the call has to
    // take between 380 and 10400 ms.
    if (waitsTheBound)
        QVERIFY2(took >= bound - 20, qPrintable(QString::number(took)));

    // The slow service does answer the connect and is late only in applying a change, so the
    // timeout expected of the read below does not apply to it.
    if (service == QLatin1String("slow"))
        return;
    uint8_t p[6], s[6];
    std::memset(p, 0x55, 6);
    std::memset(s, 0x55, 6);
    // The read is measured from zero because it has the whole bound to itself. When it fails, both
    // outputs must still hold the filler, so a caller never sees half a result.
    t.restart();
    QCOMPARE(GetDanteConfiguredInterfaceMacs(p, s), result);
    took = t.elapsed();
    QVERIFY2(took <= bound + slack, qPrintable(QString::number(took)));
    QCOMPARE(Hex(p), QByteArray("555555555555"));
    QCOMPARE(Hex(s), QByteArray("555555555555"));
}

void TestDanteInterfaceConfig::progressGoesToTheDebugLog()
{
    QCOMPARE(m_rig.Start(CCmmServiceRig::RedundantPc()), QString());
    // Standard output is the program's own; the exchange writes nothing there.
    std::fflush(stdout);
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    // Keeps the real standard output open under another descriptor, since the dup2 that follows
    // replaces it.
    const int savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    g_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CaptureDebug);
    wchar_t name[] = L"eth1";
    // The result is only stored here. A failing check returns from the function at once, which
    // would leave standard output pointing into the pipe and the capturing handler installed.
    const int result = ConfigureDanteInterfaces(name, nullptr);
    qInstallMessageHandler(previous);
    // Pushes text still held in the stdio buffer into the pipe while the redirection lasts.
    // Without it such text would come out later on the real output, and the test would miss it.
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(pipeFds[1]);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    char buf[256];
    // The read does not block, so an empty pipe gives 0 or -1 instead of hanging the test. A
    // positive count means that something was printed.
    const ssize_t written = ::read(pipeFds[0], buf, sizeof buf);
    ::close(pipeFds[0]);
    QCOMPARE(result, 0);
    QVERIFY2(written <= 0, qPrintable(QString::fromLocal8Bit(buf, int(written))));
    const QString log = g_debugLines.join(QLatin1Char('\n'));
    // The leading spaces belong to the expected text. The lines are searched for in the joined
    // log, so their order and any other lines between them do not matter.
    for (const char *expected : {"  Client connection state is now CONNECTED", "  Max Dante Networks: 2",
                                 "    eth1(02:00:00:00:00:02)", "    eth2(02:00:00:00:00:03)",
                                 "Action complete, configuration has been applied!"})
        QVERIFY2(log.contains(QLatin1String(expected)), expected);
}

TZN_TEST_GUILESS_MAIN(TestDanteInterfaceConfig)
#include "tst_dante_interface_config.moc"
