// The browse part of the Dante access against real Avahi daemons (two
// network namespaces, a daemon on each side, see avahi_rig.h): a device
// published on the far side with its media, ConMon and channel services
// appears in the browse list with its interface MACs and is subscribed once
// on its keepalive channel, as the stand-in ConMon service sees it; a
// safe-mode device gives one notice and no entry; Reset followed by Start
// empties the list and fills it again; withdrawn services take the device's
// entries out.
//
// The interface MACs and capability bits come from the status queries, which
// this test stands in for (CFakeQueries); the subscriber is the real one.

#include "avahi_rig.h"
#include "conmon_service_rig.h"
#include "dante_manager.h"
#include "network_controller.h"
#include "test_helpers.h"
#include "test_services.h"

#include "test_main.h"

#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

const char *const kDevice = "tzn-dev1";
const char *const kSafe = "tzn-safe1";
const char *const kId = "001dc1fffe0a0b0c";
const DanteMac kMac1 = {0x02, 0x1d, 0xc1, 0x0a, 0x0b, 0x01};
const DanteMac kMac2 = {0x02, 0x1d, 0xc1, 0x0a, 0x0b, 0x02};
const char *const kLate = "tzn-late";
const DanteMac kMac3 = {0x02, 0x1d, 0xc1, 0x0a, 0x0b, 0x03};
const DanteMac kNeighbourMac = {0x02, 0x54, 0x00, 0x00, 0x00, 0x07};

// Stands in for the status queries and the listener; passes subscriptions
// to a real subscriber.
class CFakeQueries : public CDanteBrowseServices
{
public:
    bool IsListenerRunning() const override { return true; }
    int GetInterfaceMacList(const std::string &name, const DanteDeviceId &id, std::vector<DanteMac> *macs,
                            bool *provisional) override
    {
        std::unique_lock<std::mutex> lock(m_mx);
        m_macQueries++;
        if (name == m_held) {
            // A device whose status query takes its time: answered when the
            // test lets it go (bounded, like a real query).
            m_holding = true;
            m_release.wait_for(lock, std::chrono::seconds(30), [this] { return m_held.empty(); });
            m_holding = false;
            return -1;
        }
        if (name == kLate) {
            // Its status answer is missing at first: the kernel's neighbour
            // MAC stands in until it comes.
            *macs = {m_lateAnswers ? kMac3 : kNeighbourMac};
            *provisional = !m_lateAnswers;
            return 0;
        }
        if (name != kDevice || QByteArray(reinterpret_cast<const char *>(id.data()), 8).toHex() != kId)
            return -1;
        *macs = {kMac1, kMac2};
        *provisional = false;
        return 0;
    }
    void LateAnswers()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_lateAnswers = true;
    }
    int GetCapabilityFlags(const std::string &, uint32_t *flags) override
    {
        *flags = 0x7;
        return 0;
    }
    void AddSubscribe(const std::string &name, int flag) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_subscribed << QString::fromStdString(name);
        }
        if (m_client)
            m_client->AddSubscribe(name, flag);
    }
    void DeviceListChanged() override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_listChanges++;
    }
    void SafeModeDevice(const std::string &name) override
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_safeMode << QString::fromStdString(name);
    }
    QStringList Subscribed() const
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_subscribed;
    }
    QStringList SafeMode() const
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_safeMode;
    }

    void Hold(const std::string &name)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_held = name;
    }
    bool Holding() const
    {
        std::lock_guard<std::mutex> lock(m_mx);
        return m_holding;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mx);
            m_held.clear();
        }
        m_release.notify_all();
    }

    CDanteClient *m_client = nullptr;

private:
    mutable std::mutex m_mx;
    std::condition_variable m_release;
    std::string m_held;
    bool m_holding = false;
    bool m_lateAnswers = false;
    int m_macQueries = 0;
    int m_listChanges = 0;
    QStringList m_subscribed;
    QStringList m_safeMode;
};

QStringList Names(const std::vector<StDanteDeviceEntry> &entries)
{
    QStringList out;
    for (const StDanteDeviceEntry &e : entries)
        out << QString::fromStdString(e.deviceName);
    return out;
}

} // namespace

class TestDanteBrowseAvahi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void publishedDeviceListedWithItsInterfaces();
    void repeatedAnnouncementsKeepOneSetOfEntries();
    void resetThenStartEmptiesAndRefills();
    void withdrawnDeviceLeavesTheList();
    void standInMacGivesWayToTheDevicesAnswer();
    void slowStatusQueryLeavesDnssdServed();

private:
    CAvahiRig m_rig;
    CTestServices m_services;
    CConmonServiceRig m_conmon;
    CFakeQueries m_queries;
    std::unique_ptr<CDanteClient> m_client;
    std::unique_ptr<CDanteBrowse> m_browse;
};

void TestDanteBrowseAvahi::initTestCase()
{
    const QString missing = CAvahiRig::MissingPrerequisite();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString error = m_rig.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_services.m_danteEnable = true;
    CMainWindowServices::SetServices(&m_services);

    const quint16 port = FreePort();
    QVERIFY(m_conmon.start(port));
    m_client.reset(new CDanteClient);
    m_client->SetServerPort(port);
    m_client->Start();
    m_queries.m_client = m_client.get();

    QVERIFY(m_rig.StartPublisher({QString::fromLatin1(kDevice), QStringLiteral("_netaudio-arc._udp"),
                                  QStringLiteral("4440"), QStringLiteral("arcp_vers=2.7.41"),
                                  QStringLiteral("router_vers=4.2.1")}));
    QVERIFY(m_rig.StartPublisher({QString::fromLatin1(kDevice), QStringLiteral("_netaudio-cmc._udp"),
                                  QStringLiteral("8800"), QStringLiteral("id=") + kId, QStringLiteral("process=5")}));
    QVERIFY(m_rig.StartPublisher({QStringLiteral("01@") + kDevice, QStringLiteral("_netaudio-chan._udp"),
                                  QStringLiteral("4455"), QStringLiteral("id=1"), QStringLiteral("rate=48000")}));
    QVERIFY(m_rig.StartPublisher({QString::fromLatin1(kSafe), QStringLiteral("_dante-safe._udp"),
                                  QStringLiteral("8700"), QStringLiteral("id=001dc1fffe0d0e0f"),
                                  QStringLiteral("process=0"), QStringLiteral("safe=2")}));
}

void TestDanteBrowseAvahi::cleanupTestCase()
{
    if (m_browse)
        m_browse->Stop();
    if (m_client)
        m_client->Stop();
    m_conmon.stop();
    m_rig.Stop();
    CMainWindowServices::SetServices(nullptr);
}

void TestDanteBrowseAvahi::publishedDeviceListedWithItsInterfaces()
{
    m_browse.reset(new CDanteBrowse(&m_queries));
    m_browse->SetInterfaceIndex(int(m_rig.NearIndex()));
    QCOMPARE(m_browse->Start(), 0);
    QCOMPARE(m_browse->Start(), 0);
    auto listed = [this] {
        const auto entries = m_browse->Entries();
        return entries.size() == 2 && entries[0].mac == kMac1 && entries[1].mac == kMac2;
    };
    QVERIFY2(WaitUntil(listed, 15000), qPrintable(Names(m_browse->Entries()).join(", ")));
    QVERIFY(m_browse->IsRunning());

    std::string name;
    QCOMPARE(m_browse->GetDeviceNameByMac(kMac2.data(), &name), 0);
    QCOMPARE(QString::fromStdString(name), QString::fromLatin1(kDevice));
    const QByteArray id = QByteArray::fromHex(kId);
    QCOMPARE(m_browse->GetDeviceNameById(reinterpret_cast<const uint8_t *>(id.constData()), &name), 0);
    uint8_t mac[6] = {};
    QCOMPARE(m_browse->GetDeviceMac(kDevice, mac, 1), 0);
    QVERIFY(std::equal(mac, mac + 6, kMac2.begin()));
    uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
    QCOMPARE(m_browse->GetDeviceMac(kDevice, untouched, 2), -1);
    QCOMPARE(untouched[0], uint8_t(9));
    QVERIFY(m_browse->IsDanteDevice(kMac1.data()));
    QVERIFY(m_browse->CanQuerySampleRate(kDevice) && m_browse->CanQueryPullUp(kDevice));
    QCOMPARE(m_browse->SetInterfaceLinkState(kDevice, 0, 1), 0);
    QVERIFY(!m_browse->IsDanteDevice(kMac2.data()));
    QCOMPARE(m_browse->SetInterfaceLinkState(kDevice, 1, 1), 0);

    // The device is subscribed once on its keepalive channel (6).
    QVERIFY2(WaitUntil([this] { return !m_conmon.subscriptions().isEmpty(); }, 5000),
             m_conmon.lines().join('\n').constData());
    QTest::qWait(1500);
    QCOMPARE(m_conmon.subscriptions(), QStringList{QStringLiteral("6:") + kDevice});
    QCOMPARE(m_queries.Subscribed(), QStringList{QString::fromLatin1(kDevice)});
    // The safe-mode device: one notice, no entry.
    QCOMPARE(m_queries.SafeMode(), QStringList{QString::fromLatin1(kSafe)});
    QVERIFY(!Names(m_browse->Entries()).contains(QString::fromLatin1(kSafe)));
}

void TestDanteBrowseAvahi::repeatedAnnouncementsKeepOneSetOfEntries()
{
    QVERIFY(m_browse && m_browse->Entries().size() == 2);
    DanteDeviceId id{};
    const QByteArray raw = QByteArray::fromHex(kId);
    std::copy(raw.begin(), raw.end(), id.begin());
    auto twoInterfaces = [this] {
        const auto entries = m_browse->Entries();
        return entries.size() == 2 && entries[0].mac == kMac1 && entries[1].mac == kMac2;
    };
    // The device announced again, and changed at device level: its two
    // entries stay as they are (no second set, no duplicate of the second
    // interface after the interfaces are read again).
    m_browse->QueueChange(kDevice, CDanteBrowse::eAdded, id);
    m_browse->QueueChange(kDevice, CDanteBrowse::eChanged, id);
    // Other devices come and go, so the refresh index runs past the list's
    // end once they are gone.
    for (const char *other : {"tzn-a", "tzn-b", "tzn-c"})
        m_browse->QueueChange(other, CDanteBrowse::eAdded, DanteDeviceId{});
    QVERIFY(WaitUntil([this] { return m_browse->Entries().size() == 5; }, 30000));
    QTest::qWait(600); // rounds of the refresh over the longer list
    for (const char *other : {"tzn-a", "tzn-b", "tzn-c"})
        m_browse->QueueChange(other, CDanteBrowse::eRemoved, DanteDeviceId{});
    QVERIFY(WaitUntil([this] { return m_browse->Entries().size() == 2; }, 30000));
    QTest::qWait(600);
    QVERIFY2(twoInterfaces(), qPrintable(Names(m_browse->Entries()).join(", ")));
    QVERIFY(m_browse->IsRunning());
    QCOMPARE(m_queries.Subscribed(), QStringList{QString::fromLatin1(kDevice)});
}

void TestDanteBrowseAvahi::resetThenStartEmptiesAndRefills()
{
    // Through the controller, as the main window drives it on an interface
    // change: reset, interface index, start.
    CNetworkController controller;
    CDanteManager &dante = *controller.GetDanteManager();
    dante.GetClient()->SetServerPort(FreePort()); // nobody there: the subscriber ends by itself
    QCOMPARE(controller.ResetDante(), 0);
    QCOMPARE(controller.SetDanteInterfaceIndex(int(m_rig.NearIndex())), 0);
    QCOMPARE(dante.Start(), 0);
    CDanteBrowse *browse = dante.GetBrowse();
    auto found = [browse] { return Names(browse->Entries()).contains(QString::fromLatin1(kDevice)); };
    QVERIFY(WaitUntil(found, 15000));
    QVERIFY(dante.IsRunning() && !controller.IsFinishThread());

    // The safe-mode device reached the controller's queue once, by name.
    StEventData event;
    bool taken = false;
    QVERIFY(WaitUntil([&] { return taken || (taken = controller.GetEventData(&event) == 0x50040000); }, 30000));
    QCOMPARE(event.eventCode, 0x10000009);
    QCOMPARE(QByteArray(event.deviceName), QByteArray(kSafe));
    QCOMPARE(controller.GetEventData(&event), 0x50040001);

    QCOMPARE(controller.ResetDante(), 0);
    QVERIFY(!dante.IsRunning());
    QVERIFY(browse->Entries().empty());
    QCOMPARE(dante.Start(), 0);
    QVERIFY(WaitUntil(found, 15000));
    QCOMPARE(Names(browse->Entries()), QStringList{QString::fromLatin1(kDevice)});
    QCOMPARE(dante.Stop(), 0);
    QVERIFY(WaitUntil([&] { return controller.IsFinishThread(); }, 30000));
}

void TestDanteBrowseAvahi::withdrawnDeviceLeavesTheList()
{
    QVERIFY(m_browse && !m_browse->Entries().empty());
    m_rig.StopPublishers();
    QVERIFY2(WaitUntil([this] { return m_browse->Entries().empty(); }, 10000),
             qPrintable(Names(m_browse->Entries()).join(", ")));
    uint8_t mac[6];
    QCOMPARE(m_browse->GetDeviceMac(kDevice, mac, 0), -1);
}

// The status service did not answer the first read (not yet reachable):
// the neighbour MAC stands in, and the device's own answer replaces it.
void TestDanteBrowseAvahi::standInMacGivesWayToTheDevicesAnswer()
{
    QVERIFY(m_browse && m_browse->IsRunning());
    DanteDeviceId id{};
    id[7] = 7;
    m_browse->QueueChange(kLate, CDanteBrowse::eAdded, id);
    uint8_t mac[6] = {};
    // The entry is listed before its interfaces are read (all-zero MAC).
    QVERIFY(WaitUntil(
        [&] { return m_browse->GetDeviceMac(kLate, mac, 0) == 0 && std::equal(mac, mac + 6, kNeighbourMac.begin()); },
        10000));
    m_queries.LateAnswers();
    QVERIFY(WaitUntil(
        [&] { return m_browse->GetDeviceMac(kLate, mac, 0) == 0 && std::equal(mac, mac + 6, kMac3.begin()); },
        30000));
    std::string name;
    QCOMPARE(m_browse->GetDeviceNameByMac(kMac3.data(), &name), 0);
    QCOMPARE(QString::fromStdString(name), QString::fromLatin1(kLate));
}

// A new device's interfaces are read by a status query that may take
// seconds; the devices DNS-SD reports meanwhile reach the list all the same.
void TestDanteBrowseAvahi::slowStatusQueryLeavesDnssdServed()
{
    QVERIFY(m_browse && m_browse->IsRunning());
    DanteDeviceId id{};
    id[7] = 9;
    m_queries.Hold("tzn-slow");
    m_browse->QueueChange("tzn-slow", CDanteBrowse::eAdded, id);
    QVERIFY(WaitUntil([this] { return m_queries.Holding(); }, 5000));
    QVERIFY(m_rig.StartPublisher({QStringLiteral("tzn-dev4"), QStringLiteral("_netaudio-arc._udp"),
                                  QStringLiteral("4440"), QStringLiteral("arcp_vers=2.7.41"),
                                  QStringLiteral("router_vers=4.2.1")}));
    const bool listed = WaitUntil([this] { return Names(m_browse->Entries()).contains(QStringLiteral("tzn-dev4")); },
                                  15000);
    const bool stillHeld = m_queries.Holding();
    m_queries.Release();
    QVERIFY2(listed, qPrintable(Names(m_browse->Entries()).join(", ")));
    QVERIFY(stillHeld);
    QVERIFY(Names(m_browse->Entries()).contains(QStringLiteral("tzn-slow")));
    m_browse->Stop();
    QVERIFY(!m_browse->IsRunning());
}

TZN_TEST_GUILESS_MAIN(TestDanteBrowseAvahi)
#include "tst_dante_browse_avahi.moc"
