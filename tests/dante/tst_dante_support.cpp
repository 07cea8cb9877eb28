// Dante support end to end, through the controller as the rest of the system
// reaches it: a device published with its services on a real Avahi daemon
// (far side of the rig, see avahi_rig.h) is found by the browse thread, its
// interface MACs come from the status queries through the stand-in ConMon
// service (conmon_service_rig.h), and then every Dante getter of the
// controller, asked by MAC, gives the simulated device's values; its status
// messages become events in the controller's queue, one per interface; it
// is subscribed once; a change of the device list reaches the owner's hook.
//
// The test process runs in a network namespace of its own (main), so the
// ConMon port 127.0.0.1:8900 is the test's alone; the Avahi daemons are
// reached through their buses' socket paths.

#include "avahi_rig.h"
#include "conmon_service_rig.h"
#include "dante_manager.h"
#include "netns_link.h"
#include "network_controller.h"
#include "test_helpers.h"
#include "test_services.h"

#include "test_main.h"

#include <QtTest>

#include <sched.h>

#include <atomic>

namespace {

bool g_privateNetwork = false;

const char *const kDevice = "amp-1"; // known to the stand-in service
const QByteArray kMac1 = QByteArray::fromHex("001dc1000001");
const QByteArray kMac2 = QByteArray::fromHex("001dc1000002");

} // namespace

class TestDanteSupport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void gettersThroughController();
    void statusMessageBecomesTwoEvents();
    void subscribedOnce();

private:
    // Takes every queued event with this code from the controller.
    QList<StEventData> TakeEvents(int32_t code);

    CAvahiRig m_rig;
    CConmonServiceRig m_service;
    CTestServices m_services;
    std::unique_ptr<CNetworkController> m_controller;
    std::atomic<int> m_listChanges{0};
    QList<StEventData> m_otherEvents;
};

void TestDanteSupport::initTestCase()
{
    if (!g_privateNetwork)
        QSKIP("needs root for a network namespace of its own");
    const QString missing = CAvahiRig::MissingPrerequisite();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QString output;
    QVERIFY2(CNetnsLink::RunIp({"link", "set", "lo", "up"}, &output), qPrintable(output));
    const QString error = m_rig.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(m_service.start());
    QVERIFY(m_service.command("answer on"));
    m_services.m_danteEnable = true;
    CMainWindowServices::SetServices(&m_services);

    QVERIFY(m_rig.PublishDanteDevice(QString::fromLatin1(kDevice)));

    // As the main window does on an interface change: reset, index, start.
    m_controller.reset(new CNetworkController);
    m_controller->SetDanteListChangedHook([this] { m_listChanges++; });
    QCOMPARE(m_controller->ResetDante(), 0);
    QCOMPARE(m_controller->SetDanteInterfaceIndex(int(m_rig.NearIndex())), 0);
    QCOMPARE(m_controller->GetDanteManager()->Start(), 0);
    // Found by DNS-SD, then its interfaces read through the service.
    QString name;
    QVERIFY2(WaitUntil([&] { return m_controller->GetDanteDeviceName(kMac2, &name) == 0; }, 20000),
             "the device's second interface never reached the browse list");
    QCOMPARE(name, QString::fromLatin1(kDevice));
}

void TestDanteSupport::cleanupTestCase()
{
    if (m_controller) {
        m_controller->GetDanteManager()->Stop();
        m_controller->SetDanteListChangedHook({});
        m_controller.reset();
    }
    m_service.stop();
    m_rig.Stop();
    CMainWindowServices::SetServices(nullptr);
}

QList<StEventData> TestDanteSupport::TakeEvents(int32_t code)
{
    QList<StEventData> wanted;
    StEventData event;
    while (m_controller->GetEventData(&event) == 0x50040000) {
        if (event.eventCode == code)
            wanted << event;
        else
            m_otherEvents << event;
    }
    return wanted;
}

void TestDanteSupport::gettersThroughController()
{
    CNetworkController &c = *m_controller;
    QString name;
    QCOMPARE(c.GetDanteDeviceName(kMac1, &name), 0);
    QCOMPARE(name, QString::fromLatin1(kDevice));
    QVERIFY(c.IsDanteLinkUp(kMac1));

    int value = -1;
    QCOMPARE(c.GetDanteSampleRate(kMac1, &value), 0);
    QCOMPARE(value, 48000);
    QCOMPARE(c.GetDanteBitDepth(kMac1, &value), 0);
    QCOMPARE(value, 24);
    QCOMPARE(c.GetDantePullUpDown(kMac1, &value), 0);
    QCOMPARE(value, 3);

    QString manufacturer, model;
    QCOMPARE(c.GetDanteManufacturerName(kMac1, &manufacturer, &model), 0);
    QCOMPARE(manufacturer, QStringLiteral("Quorvane Audio"));
    QCOMPARE(model, QStringLiteral("Stage Box 16"));

    // Asked through the primary MAC: the MAC-differs value is 0.
    int mode[6] = {-1, -1, -1, -1, -1, -1};
    QCOMPARE(c.GetDanteMode(kMac1, mode), 0);
    QCOMPARE((QList<int>{mode[0], mode[1], mode[2], mode[3], mode[4], mode[5]}),
             (QList<int>{1, 1000, 1, 100, 2, 0}));

    unsigned char mute = 9, locked = 9;
    QStringList clocks;
    QCOMPARE(c.GetDanteMuteStatus(kMac1, &mute, &locked, &clocks), 0);
    QCOMPARE(int(mute), 1);
    QCOMPARE(int(locked), 1);
    QCOMPARE(clocks, (QStringList{"Leader", "Follower", "-", "Listening", "Pre-Leader", "Passive"}));

    int ports[8] = {};
    QCOMPARE(c.GetDantePortStatus(kMac1, ports, 0), 0);
    QCOMPARE((QList<int>{ports[0], ports[1], ports[2], ports[3], ports[4], ports[5], ports[6], ports[7]}),
             (QList<int>{101, 103, 102, 104, 201, 203, 202, 204}));

    // A MAC that no Dante device carries: -1 and nothing asked.
    const int asked = m_service.countOpcode(1024);
    QCOMPARE(c.GetDanteSampleRate(QByteArray::fromHex("001dc1009999"), &value), -1);
    QCOMPARE(m_service.countOpcode(1024), asked);

    // The device list changed when the device came: the owner heard of it.
    QVERIFY(m_listChanges.load() >= 1);
}

void TestDanteSupport::statusMessageBecomesTwoEvents()
{
    TakeEvents(0);
    QVERIFY(m_service.command("announce amp-1 0x80"));
    QList<StEventData> events;
    QVERIFY(WaitUntil([&] { return (events += TakeEvents(0x10000003)).size() >= 2; }, 5000));
    QThread::msleep(200);
    events += TakeEvents(0x10000003);
    QCOMPARE(events.size(), 2);
    for (int index = 0; index < 2; index++) {
        const StEventData &e = events.at(index);
        QCOMPARE(e.interfaceIndex, index);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(e.deviceMac), 6), index ? kMac2 : kMac1);
        QCOMPARE(e.danteValues[0], 48000);
        QCOMPARE(QByteArray(e.deviceName), QByteArray(kDevice));
    }
}

void TestDanteSupport::subscribedOnce()
{
    QVERIFY2(WaitUntil([this] { return !m_service.subscriptions().isEmpty(); }, 10000),
             "no subscription reached the service");
    // The interfaces were read and the device re-announced meanwhile; still
    // one subscription, on the keepalive channel.
    QThread::msleep(500);
    QCOMPARE(m_service.subscriptions(), QStringList{QStringLiteral("6:") + kDevice});
}

int main(int argc, char **argv)
{
    g_privateNetwork = unshare(CLONE_NEWNET) == 0;
    QCoreApplication app(argc, argv);
    TestDanteSupport test;
    return TznTestMain::Exec(&test, argc, argv);
}

#include "tst_dante_support.moc"
