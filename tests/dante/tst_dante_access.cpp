// The Dante access object and its subscriber against the stand-in ConMon
// service (conmon_py/conmon_service.py, its own reading of the wire) on a
// loopback port of this test's choosing: each queued device is subscribed
// once on its keepalive channel, a lost response is given up after its
// bound and sent again later, a thread that ended by itself can be started
// again; with no ConMon service every getter answers its error at once and
// Stop/Reset end the threads.

#include "conmon_service_rig.h"
#include "dante_manager.h"
#include "test_helpers.h"
#include "test_services.h"
#include "tzn_result.h"

#include "test_main.h"

#include <QtTest>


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
    CConmonServiceRig service;
    QVERIFY(service.start(port));
    CDanteClient client;
    client.SetServerPort(port);
    // Queued before the thread connects; the flagged one is dropped.
    client.AddSubscribe("amp-1", 0);
    client.AddSubscribe("amp-x", 1);
    client.AddSubscribe("amp-2", 0);
    QCOMPARE(client.Start(), 0);
    QCOMPARE(client.Start(), 0); // once
    QVERIFY2(WaitUntil([&] { return service.subscriptions().size() >= 2; }, 30000),
             qPrintable(service.subscriptions().join(", ")));
    // Keepalive is channel type 6.
    QCOMPARE(service.subscriptions(), (QStringList{"6:amp-1", "6:amp-2"}));
    // A device found later is subscribed as well, still each only once.
    client.AddSubscribe("amp-3", 0);
    QVERIFY(WaitUntil([&] { return service.subscriptions().size() >= 3; }, 30000));
    WaitUntil([] { return false; }, 1200);
    QCOMPARE(service.subscriptions(), (QStringList{"6:amp-1", "6:amp-2", "6:amp-3"}));
    QCOMPARE(client.QueueSize(), size_t(0));
    QVERIFY(client.IsRunning());
    client.Stop();
    QVERIFY(!client.IsRunning());
}

void TestDanteAccess::lostSubscribeResponseIsSentAgainLater()
{
    const quint16 port = FreePort();
    CConmonServiceRig service;
    QVERIFY(service.start(port));
    CDanteClient client;
    client.SetServerPort(port);
    client.Start();
    QVERIFY(WaitUntil([&] { return client.IsRunning() && service.received().size() >= 1; }, 30000));
    QVERIFY(service.command("silent"));
    client.AddSubscribe("amp-1", 0);
    client.AddSubscribe("amp-2", 0);
    // The first response never comes: after its bound the next name goes.
    QVERIFY2(WaitUntil([&] { return service.subscriptions().size() >= 2; }, CDanteClient::kResponseWaitMs + 30000),
             qPrintable(service.subscriptions().join(", ")));
    QVERIFY(service.command("speak"));
    // Both are sent again after the pause and then answered.
    QVERIFY2(WaitUntil([&] { return service.subscriptions().count("6:amp-1") >= 2 && client.QueueSize() == 0
                                    && service.subscriptions().count("6:amp-2") >= 2; },
                       2 * CDanteClient::kResponseWaitMs + CDanteClient::kRetryPauseMs + 30000),
             qPrintable(service.subscriptions().join(", ")));
    // Answered ones are not sent a third time.
    WaitUntil([] { return false; }, 1200);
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
    QVERIFY(WaitUntil([&] { return !client.IsRunning(); }, CDanteClient::kResponseWaitMs + 30000));
    // Starting again joins the ended thread first (no std::terminate) and
    // reaches the service that is there now.
    CConmonServiceRig service;
    QVERIFY(service.start(port));
    client.AddSubscribe("amp-1", 0);
    client.Start();
    QVERIFY(WaitUntil([&] { return service.subscriptions() == QStringList{"6:amp-1"}; }, 30000));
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
    QVERIFY(WaitUntil([&] { return !dante.IsRunning() && !dante.GetClient()->IsRunning(); }, 30000));
    QCOMPARE(dante.Start(), 0);
    QCOMPARE(dante.Reset(), 0);
    QVERIFY(!dante.IsRunning() && !dante.GetClient()->IsRunning());
    QVERIFY(dante.GetBrowse()->Entries().empty());
}

TZN_TEST_GUILESS_MAIN(TestDanteAccess)
#include "tst_dante_access.moc"
