// The Dante access object and its subscriber against the stand-in ConMon
// service (conmon_py/conmon_service.py, its own reading of the wire) on a
// loopback port of this test's choosing: each queued device is subscribed
// once on its keepalive channel, a lost response is given up after its
// bound and sent again later, a thread that ended by itself can be started
// again; with no ConMon service every getter answers its error at once and
// Stop/Reset end the threads.

#include "dante_manager.h"
#include "test_services.h"
#include "timing_slack.h"
#include "tzn_result.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *const kService = TZN_SOURCE_DIR "/tests/dante/conmon_py/conmon_service.py";

// A UDP port on 127.0.0.1 that nobody holds right now.
quint16 FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The stand-in service as a child process: control commands on its input,
// every request it receives as a JSON line on its output.
class Service
{
public:
    ~Service() { stop(); }
    bool start(quint16 port)
    {
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(QStringLiteral("python3"), {QString::fromLatin1(kService), QStringLiteral("--port"),
                                               QString::number(port)});
        if (!proc.waitForStarted(5000))
            return false;
        return waitFor([this] { return ready; }, 5000);
    }
    void stop()
    {
        if (proc.state() == QProcess::NotRunning)
            return;
        proc.write("quit\n");
        if (!proc.waitForFinished(3000)) {
            proc.kill();
            proc.waitForFinished(3000);
        }
    }
    bool command(const char *line)
    {
        const QByteArray want = QByteArray(line).split(' ').first();
        const int before = oks.count(want);
        proc.write(line);
        proc.write("\n");
        return waitFor([&] { return oks.count(want) > before; }, 3000);
    }
    void pump()
    {
        if (proc.state() != QProcess::Running)
            return;
        proc.waitForReadyRead(0);
        buffer += proc.readAllStandardOutput();
        int nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(nl);
            buffer.remove(0, nl + 1);
            if (line.startsWith("ready"))
                ready = true;
            else if (line.startsWith("rx "))
                rx.append(QJsonDocument::fromJson(line.mid(3)).object());
            else if (line.startsWith("ok "))
                oks.append(line.mid(3));
        }
    }
    // The subscribe requests received so far, as "type:name".
    QStringList subscriptions()
    {
        pump();
        QStringList out;
        for (const QJsonObject &o : rx)
            if (o.value("opcode").toInt() == 0x0310)
                out << QStringLiteral("%1:%2").arg(o.value("type").toInt()).arg(o.value("device_name").toString());
        return out;
    }
    template <class Done>
    bool waitFor(Done done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms * TimingSlack()) {
            proc.waitForReadyRead(20);
            pump();
        }
        return done();
    }

    QProcess proc;
    QByteArray buffer;
    bool ready = false;
    QList<QJsonObject> rx;
    QList<QByteArray> oks;
};

template <class Done>
bool WaitUntil(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms * TimingSlack())
        QTest::qWait(20);
    return done();
}

} // namespace

class TestDanteAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void eachQueuedDeviceSubscribedOnceOnKeepalive();
    void lostSubscribeResponseIsSentAgainLater();
    void threadThatEndedByItselfStartsAgain();
    void noConMonServiceGettersAnswerAtOnce();

private:
    CTestServices m_services;
};

void TestDanteAccess::initTestCase()
{
    m_services.m_danteEnable = true;
    CMainWindowServices::SetServices(&m_services);
}

void TestDanteAccess::cleanup()
{
    m_services.m_danteEnable = true;
}

void TestDanteAccess::eachQueuedDeviceSubscribedOnceOnKeepalive()
{
    const quint16 port = FreePort();
    Service service;
    QVERIFY(service.start(port));
    CDanteClient client;
    client.SetServerPort(port);
    // Queued before the thread connects; the flagged one is dropped.
    client.AddSubscribe("amp-1", 0);
    client.AddSubscribe("amp-x", 1);
    client.AddSubscribe("amp-2", 0);
    QCOMPARE(client.Start(), 0);
    QCOMPARE(client.Start(), 0); // once
    QVERIFY2(service.waitFor([&] { return service.subscriptions().size() >= 2; }, 5000),
             qPrintable(service.subscriptions().join(", ")));
    // Keepalive is channel type 6.
    QCOMPARE(service.subscriptions(), (QStringList{"6:amp-1", "6:amp-2"}));
    // A device found later is subscribed as well, still each only once.
    client.AddSubscribe("amp-3", 0);
    QVERIFY(service.waitFor([&] { return service.subscriptions().size() >= 3; }, 3000));
    service.waitFor([] { return false; }, 1200);
    QCOMPARE(service.subscriptions(), (QStringList{"6:amp-1", "6:amp-2", "6:amp-3"}));
    QCOMPARE(client.QueueSize(), size_t(0));
    QVERIFY(client.IsRunning());
    client.Stop();
    QVERIFY(!client.IsRunning());
}

void TestDanteAccess::lostSubscribeResponseIsSentAgainLater()
{
    const quint16 port = FreePort();
    Service service;
    QVERIFY(service.start(port));
    CDanteClient client;
    client.SetServerPort(port);
    client.Start();
    QVERIFY(service.waitFor([&] { return client.IsRunning() && service.rx.size() >= 1; }, 3000));
    QVERIFY(service.command("silent"));
    client.AddSubscribe("amp-1", 0);
    client.AddSubscribe("amp-2", 0);
    // The first response never comes: after its bound the next name goes.
    QVERIFY2(service.waitFor([&] { return service.subscriptions().size() >= 2; },
                             CDanteClient::kResponseWaitMs + 2000),
             qPrintable(service.subscriptions().join(", ")));
    QVERIFY(service.command("speak"));
    // Both are sent again after the pause and then answered.
    QVERIFY2(service.waitFor([&] { return service.subscriptions().count("6:amp-1") >= 2 && client.QueueSize() == 0
                                          && service.subscriptions().count("6:amp-2") >= 2; },
                             2 * CDanteClient::kResponseWaitMs + CDanteClient::kRetryPauseMs + 3000),
             qPrintable(service.subscriptions().join(", ")));
    // Answered ones are not sent a third time.
    service.waitFor([] { return false; }, 1200);
    QCOMPARE(service.subscriptions().count("6:amp-1"), 2);
    client.Stop();
}

void TestDanteAccess::threadThatEndedByItselfStartsAgain()
{
    // Nobody on the port: the connect fails and the thread ends by itself.
    const quint16 port = FreePort();
    CDanteClient client;
    client.SetServerPort(port);
    client.Start();
    QVERIFY(WaitUntil([&] { return !client.IsRunning(); }, CDanteClient::kResponseWaitMs + 3000));
    // Starting again joins the ended thread first (no std::terminate) and
    // reaches the service that is there now.
    Service service;
    QVERIFY(service.start(port));
    client.AddSubscribe("amp-1", 0);
    client.Start();
    QVERIFY(service.waitFor([&] { return service.subscriptions() == QStringList{"6:amp-1"}; }, 5000));
    client.Stop();
}

void TestDanteAccess::noConMonServiceGettersAnswerAtOnce()
{
    CDanteManager dante;
    dante.GetClient()->SetServerPort(FreePort());
    QCOMPARE(dante.Start(), 0);
    QElapsedTimer t;
    t.start();
    const QByteArray mac = QByteArray::fromHex("001dc1000001");
    QString name;
    QCOMPARE(dante.GetDeviceName(mac, nullptr), int(TZN_RET_INVALID_ARGUMENT));
    QCOMPARE(dante.GetDeviceName(mac, &name), -1);
    QVERIFY(!dante.IsDanteDevice(mac));
    int value = 7;
    int four[4] = {};
    int six[6] = {};
    int eight[8] = {};
    unsigned char mute = 0, lock = 0;
    QStringList clocks;
    QString manufacturer, model;
    const QString dev = QStringLiteral("amp-1");
    for (int ret : {dante.GetBitDepth(dev, &value), dante.GetSampleRate(dev, &value),
                    dante.GetPullUpDown(dev, &value), dante.GetLatency(dev, &value),
                    dante.GetManufacturerName(dev, &manufacturer, &model), dante.GetMode(dev, six, mac),
                    dante.GetMuteStatus(dev, &mute, &lock, &clocks), dante.GetPortStatus(dev, eight, 0),
                    dante.GetInputFlow(dev, four), dante.GetOutputFlow(dev, four)})
        QVERIFY(ret != 0);
    QCOMPARE(value, 7);
    // Each status query waits at most 3 s for the service and 3 s for the
    // device.
    QVERIFY(t.elapsed() < 10 * 6000);
    // Stop ends the threads within a round; Reset joins them, empties the
    // browse list and leaves them stopped.
    QCOMPARE(dante.Stop(), 0);
    QVERIFY(WaitUntil([&] { return !dante.IsRunning() && !dante.GetClient()->IsRunning(); }, 3000));
    QCOMPARE(dante.Start(), 0);
    t.restart();
    QCOMPARE(dante.Reset(), 0);
    QVERIFY(t.elapsed() < 3000 * TimingSlack());
    QVERIFY(!dante.IsRunning() && !dante.GetClient()->IsRunning());
    QVERIFY(dante.GetBrowse()->Entries().empty());
}

QTEST_GUILESS_MAIN(TestDanteAccess)
#include "tst_dante_access.moc"
