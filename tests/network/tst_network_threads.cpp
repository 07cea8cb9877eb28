// The network manager's worker threads and their registry: the VLAN lists
// stored per port against simulated switches (bulk read with access, trunk
// and missing ports; per-port read), the table without VLANs of a model that
// cannot tell them, the IP-address refresh of the devices below a switch,
// one thread per key, reaping and a bounded close.

#include "log_capture.h"
#include "network_controller.h"
#include "network_manager.h"
#include "network_update_threads.h"
#include "port_status_word.h"
#include "search_reply.h"
#include "sim_rig.h"
#include "test_helpers.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

const QByteArray kBulk = QByteArray::fromHex("024000000001");   // VLANs by the bulk read
const QByteArray kPerPort = QByteArray::fromHex("024000000002"); // VLANs port by port
const QByteArray kGhost = QByteArray::fromHex("024000000009");   // a switch the test plants
const QByteArray kSilent1 = QByteArray::fromHex("02400000000a"); // devices that never answer
const QByteArray kSilent2 = QByteArray::fromHex("02400000000b");
const QByteArray kSilent3 = QByteArray::fromHex("02400000000c");

const char kScenario[] = R"({"agents": [
  {"name": "bulk", "mac": "02:40:00:00:00:01", "model": "GRV8796P-10G",
   "ext": [{"key": "vlan-port-vlan-all", "elements": [
     1, 0, 10, 0, 0,
     2, 1, 20, 0, 3, 30, 20, 10,
     3, 1, 1, 0, 12, 112, 111, 110, 109, 108, 107, 106, 105, 104, 103, 102, 101]}],
   "params": [{"key": "ap-ip-vlan-address", "index": 0, "value": "1 192.168.40.2/24"}]},
  {"name": "perport", "mac": "02:40:00:00:00:02", "model": "GRV8675-8G",
   "params": [
     {"key": "vlan-port-mode", "index": 1, "value": 1},
     {"key": "vlan-port-mode", "index": 2, "value": 2},
     {"key": "vlan-trunk", "value": 0},
     {"key": "vlan-trunk", "index": [1, 2], "value": 1},
     {"key": "vlan-trunk", "index": [1, 3], "value": 1},
     {"key": "vlan-trunk", "index": [2, 3], "value": 1},
     {"key": "vlan-access", "index": 2, "value": 4},
     {"key": "vlan-id", "index": 2, "value": 20},
     {"key": "vlan-id", "index": 3, "value": 30},
     {"key": "vlan-id", "index": 4, "value": 40}
   ]}
]})";

using Vlans = QList<QPair<int, int>>; // (VLAN id, tag mode) of one port

QMap<int, Vlans> Table(const QList<StPortVlanInfo> &list)
{
    QMap<int, Vlans> out;
    QStringList dump;
    for (const StPortVlanInfo &p : list) {
        QStringList ids;
        for (const StVlanIdInfo &id : p.m_vlanIdList)
            ids << QStringLiteral("%1/%2").arg(id.m_vlanId).arg(id.m_tagMode);
        dump << QStringLiteral("%1:[%2]").arg(p.m_port).arg(ids.join(','));
    }
    qInfo("%s", qPrintable(dump.join(' ')));
    for (const StPortVlanInfo &p : list) {
        Vlans v;
        for (const StVlanIdInfo &id : p.m_vlanIdList)
            v.append(qMakePair(id.m_vlanId, id.m_tagMode));
        out.insert(p.m_port, v);
    }
    return out;
}

} // namespace

class TestNetworkThreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void tableWithoutVlans_data();
    void tableWithoutVlans();
    void bulkVlanListsMatchSwitch();
    void perPortVlanListsMatchSwitch();
    void selectedDeviceOnly();
    void vlanStopMidReadStoresNothing();
    void ipRefreshStoresDeviceAddress();
    void ipRefreshSkippedWhileIdle();
    void oneThreadPerKeyReapedAndClosedInTime();
    void portRecordFromStatusWords_data();
    void portRecordFromStatusWords();

private:
    // Waits until the store has taken n VLAN updates.
    bool WaitVlanUpdates(int n, int timeoutMs);
    QList<StPortVlanInfo> StoredVlans(const QByteArray &mac);

    CSimRig m_rig;
    std::unique_ptr<CNetworkManager> m_manager;
    bool m_simReady = false;
};

void TestNetworkThreads::initTestCase()
{
    TznLogCapture::Install();
    if (!CSimSession::Available())
        return;
    QString error;
    QVERIFY2(m_rig.StartSession(QByteArray(kScenario), 300, &error), qPrintable(error));
    QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
    m_simReady = true;
}

void TestNetworkThreads::cleanupTestCase()
{
    TznLogCapture::Restore();
    if (!m_simReady)
        return;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestNetworkThreads::init()
{
    m_rig.m_store.Clear();
    m_rig.m_store.Add(kBulk, QStringLiteral("GRV8796P-10G"));
    m_rig.m_store.Add(kPerPort, QStringLiteral("GRV8675-8G"));
    m_rig.m_services.m_selectedMac.clear();
    m_rig.m_services.m_idle.store(false);
    m_rig.m_services.ClearEmitted();
    if (!m_simReady) {
        // Without the simulator only the cases that talk to no device run.
        m_rig.m_services.m_store = &m_rig.m_store;
        CMainWindowServices::SetServices(&m_rig.m_services);
    }
    m_manager.reset(new CNetworkManager);
}

void TestNetworkThreads::cleanup()
{
    if (!m_manager)
        return;
    m_manager->StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishAllThread(), 10000);
    m_manager.reset();
    if (!m_simReady)
        CMainWindowServices::SetServices(nullptr);
}

bool TestNetworkThreads::WaitVlanUpdates(int n, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_rig.m_store.VlanUpdates() < n) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QList<StPortVlanInfo> TestNetworkThreads::StoredVlans(const QByteArray &mac)
{
    StModelDataInfo record;
    m_rig.m_store.GetModelDataInfo(mac, record);
    return record.GetVlanInfoList();
}

void TestNetworkThreads::tableWithoutVlans_data()
{
    QTest::addColumn<bool>("stack");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("portCount");
    QTest::addColumn<QList<int>>("ports");
    QTest::newRow("single switch") << false << true << 3 << QList<int>{1, 2, 3};
    QTest::newRow("single switch, selected device") << false << false << 3 << QList<int>{1, 2, 3};
    // Two units: the second unit's ports count from 201.
    QList<int> counts;
    QList<int> offsets;
    CalcStackPortCountList(nullptr, {QStringLiteral("GRV8675-24G"), QStringLiteral("GRV8675-8G")}, 1, counts,
                           offsets);
    QList<int> stackPorts;
    for (int p = 1; p <= counts.value(0); ++p)
        stackPorts << p;
    for (int p = 1; p <= counts.value(1); ++p)
        stackPorts << 200 + p;
    QTest::newRow("stack numbered by unit") << true << true << int(stackPorts.size()) << stackPorts;
}

void TestNetworkThreads::tableWithoutVlans()
{
    QFETCH(bool, stack);
    QFETCH(bool, force);
    QFETCH(int, portCount);
    QFETCH(QList<int>, ports);
    // A model that cannot tell its VLANs (an unknown name): one entry without
    // a VLAN per port, stored at once and without a thread.
    const QByteArray mac = kGhost;
    StModelDataInfo record;
    record.SetMacAddr(mac);
    record.SetModelName(QStringLiteral("NO-SUCH-MODEL"));
    if (stack) {
        record.SetStackStatus(1);
        record.m_moduleNameList = QStringList{QStringLiteral("GRV8675-24G"), QStringLiteral("GRV8675-8G")};
    }
    m_rig.m_store.AddRecord(record);
    m_rig.m_services.m_selectedMac = mac;
    const int ret = force ? m_manager->StartVlanInfoUpdateThreadForce(mac, portCount)
                          : m_manager->StartVlanInfoUpdateThread(mac, portCount);
    QCOMPARE(ret, 0);
    QCOMPARE(m_manager->CountVlanInfoUpdateThread(), 0);
    QMap<int, Vlans> expected;
    for (int p : ports)
        expected.insert(p, Vlans{qMakePair(-1, 0)});
    QCOMPARE(Table(StoredVlans(mac)), expected);
    QCOMPARE(m_manager->StartVlanInfoUpdateThreadBody(QByteArray("short"), 3, true), -1);
}

void TestNetworkThreads::bulkVlanListsMatchSwitch()
{
    REQUIRE_SIM();
    // The reply covers ports 1-3 of 10: an access port, a trunk whose native
    // VLAN is a member, and a trunk with 12 members of which the first 9 are
    // listed; the ports it leaves out are marked unread.
    QMap<int, Vlans> expected;
    expected.insert(1, Vlans{qMakePair(10, 0)});
    expected.insert(2, Vlans{qMakePair(10, 1), qMakePair(20, 0), qMakePair(30, 1)});
    Vlans trunk;
    for (int id = 104; id <= 112; ++id)
        trunk.append(qMakePair(id, 1));
    expected.insert(3, trunk);
    for (int p = 4; p <= 10; ++p)
        expected.insert(p, Vlans{qMakePair(-2, 0)});

    // The selected device's refresh, then the forced one of a device that
    // is not selected: both run the thread.
    m_rig.m_services.m_selectedMac = kBulk;
    QCOMPARE(m_manager->StartVlanInfoUpdateThread(kBulk, 10), 0);
    QVERIFY(WaitVlanUpdates(1, 15000));
    QCOMPARE(Table(StoredVlans(kBulk)), expected);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishVlanInfoUpdateThread(false), 5000);
    QCOMPARE(m_manager->CountVlanInfoUpdateThread(), 0);

    m_rig.m_store.Add(kBulk, QStringLiteral("GRV8796P-10G"));
    m_rig.m_services.m_selectedMac.clear();
    QCOMPARE(m_manager->StartVlanInfoUpdateThreadForce(kBulk, 10), 0);
    QVERIFY(WaitVlanUpdates(2, 15000));
    QCOMPARE(Table(StoredVlans(kBulk)), expected);
}

void TestNetworkThreads::perPortVlanListsMatchSwitch()
{
    REQUIRE_SIM();
    // Without the bulk read: port 1 links, port 2 has no port record, port 3
    // is down and so are the ports after it. Only port 1 is read: a port
    // without a record never takes the state of the port before it.
    StModelDataInfo record;
    record.SetMacAddr(kPerPort);
    record.SetModelName(QStringLiteral("GRV8675-8G"));
    StModelPortInfo up;
    up.m_port = 1;
    up.m_portStatus = 6;
    StModelPortInfo down;
    down.m_port = 3;
    down.m_portStatus = 0;
    record.AddPortInfo(up);
    record.AddPortInfo(down);
    m_rig.m_store.AddRecord(record);
    m_rig.m_services.m_selectedMac = kPerPort;

    QCOMPARE(m_manager->StartVlanInfoUpdateThread(kPerPort, 8), 0);
    QVERIFY(WaitVlanUpdates(1, 15000));
    QMap<int, Vlans> expected;
    // Port 1 a trunk of VLANs 20 and 30.
    expected.insert(1, Vlans{qMakePair(20, 1), qMakePair(30, 1)});
    QCOMPARE(Table(StoredVlans(kPerPort)), expected);
}

void TestNetworkThreads::selectedDeviceOnly()
{
    // Refreshes of a device other than the selected one are refused, and so
    // is every one in the agent-list view.
    m_rig.m_services.m_selectedMac = kPerPort;
    QCOMPARE(m_manager->StartVlanInfoUpdateThread(kBulk, 10), -1);
    m_rig.m_services.m_selectedMac.clear();
    QCOMPARE(m_manager->StartVlanInfoUpdateThread(QByteArray(), 10), -1);
    m_rig.m_services.m_selectedMac = kBulk;
    m_rig.m_services.m_dispSlavesMode = 1;
    QCOMPARE(m_manager->StartVlanInfoUpdateThread(kBulk, 10), -1);
    m_rig.m_services.m_dispSlavesMode = 0;
    QCOMPARE(m_manager->CountVlanInfoUpdateThread(), 0);
    QCOMPARE(m_rig.m_store.VlanUpdates(), 0);
}

void TestNetworkThreads::vlanStopMidReadStoresNothing()
{
    REQUIRE_SIM();
    // A switch read port by port that never answers: each port's read waits
    // for its time-out. A stop request ends the read after the port under
    // way, and nothing is stored.
    StModelDataInfo record;
    record.SetMacAddr(kSilent1);
    record.SetModelName(QStringLiteral("GRV8675-8G"));
    StModelPortInfo up;
    up.m_port = 1;
    up.m_portStatus = 6;
    record.AddPortInfo(up);
    m_rig.m_store.AddRecord(record);
    // One port's read of the silent switch, measured in this run.
    uint8_t silent[6];
    QCOMPARE(ConvertByteArrayToMacBytes(kSilent1, silent), 0);
    QElapsedTimer timeOut;
    timeOut.start();
    QList<QPair<int, int>> pairs;
    QVERIFY(m_rig.m_services.m_controller->GetVlanId(silent, 1, &pairs) != 0);
    const qint64 oneTimeOut = timeOut.elapsed();
    TznLogCapture::Clear();
    QCOMPARE(m_manager->StartVlanInfoUpdateThreadForce(kSilent1, 8), 0);
    QCOMPARE(m_manager->StartVlanInfoUpdateThreadForce(kSilent1, 8), 0);
    QCOMPARE(m_manager->CountVlanInfoUpdateThread(), 1);
    // The stop comes while the first port's read is under way (its line is
    // written as the read starts), however long the thread took to start.
    QTRY_VERIFY_WITH_TIMEOUT(
        TznLogCapture::CountLogLines(QStringLiteral("GetVlanInfo non support ex function is not stack Mac")) >= 1,
        15000);
    QCOMPARE(m_manager->StopRequestVlanInfoUpdateThread(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishVlanInfoUpdateThread(false), 15000);
    QCOMPARE(m_manager->CountVlanInfoUpdateThread(), 0);
    QCOMPARE(m_rig.m_store.VlanUpdates(), 0);
    // The port under way and perhaps the next, not all eight.
    const int portsRead = TznLogCapture::CountLogLines(QStringLiteral("GetVlanInfo non support ex function is not stack Mac"));
    QVERIFY2(portsRead <= 2,
             qPrintable(QStringLiteral("%1 ports read, one read %2 ms").arg(portsRead).arg(oneTimeOut)));
}

void TestNetworkThreads::ipRefreshStoresDeviceAddress()
{
    REQUIRE_SIM();
    // A change below the selected switch starts its IP refresh, which reads
    // the address of the switch behind its port from that switch; the
    // switch answers with its VLAN and prefix, the store keeps the address.
    m_rig.m_services.m_selectedMac = kGhost;
    m_manager->UpdateNetworkInfo(MakeSearchReply(kGhost, {kBulk}).get());
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.m_services.Emitted().contains(QStringLiteral("NotifyListUpdateRequest")), 15000);
    StModelDetailInfo detail;
    m_rig.m_store.GetModelDetailInfo(kBulk, detail);
    QCOMPARE(detail.GetIpAddr(), QStringLiteral("192.168.40.2"));
}

void TestNetworkThreads::ipRefreshSkippedWhileIdle()
{
    REQUIRE_SIM();
    m_rig.m_services.m_idle.store(true);
    m_rig.m_services.m_selectedMac = kGhost;
    m_manager->UpdateNetworkInfo(MakeSearchReply(kGhost, {kBulk}).get());
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishIpAddrUpdateThread(), 5000);
    StModelDetailInfo detail;
    m_rig.m_store.GetModelDetailInfo(kBulk, detail);
    QCOMPARE(detail.GetIpAddr(), QString());
    QVERIFY(!m_rig.m_services.Emitted().contains(QStringLiteral("NotifyListUpdateRequest")));
}

void TestNetworkThreads::oneThreadPerKeyReapedAndClosedInTime()
{
    REQUIRE_SIM();
    // Three switches below the planted one never answer: each address read
    // waits for its reply time-out, so the refresh runs for a while.
    for (const QByteArray &mac : {kSilent1, kSilent2, kSilent3})
        m_rig.m_store.Add(mac, QStringLiteral("GRV8796P-10G"));
    uint8_t silent[6];
    QCOMPARE(ConvertByteArrayToMacBytes(kSilent1, silent), 0);
    QElapsedTimer timeOut;
    timeOut.start();
    QString address;
    QVERIFY(m_rig.m_services.m_controller->GetIPAddress(silent, &address) != 0);
    const qint64 oneTimeOut = timeOut.elapsed();
    m_manager->UpdateNetworkInfo(MakeSearchReply(kGhost, {kSilent1, kSilent2, kSilent3}).get());
    m_manager->SetMonitorTiming(50, 600000);
    QCOMPARE(m_manager->StartAllThread(), 0);

    // A refresh with nothing below its switch ends at once; the reaper
    // deletes it.
    QCOMPARE(m_manager->StartIpAddrUpdateThread(kPerPort), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->CountIpAddrUpdateThread(), 0, 30000);

    TznLogCapture::Clear();
    QCOMPARE(m_manager->StartIpAddrUpdateThread(kGhost), 0);
    QCOMPARE(m_manager->StartIpAddrUpdateThread(kGhost), 0);
    QCOMPARE(m_manager->CountIpAddrUpdateThread(), 1);
    // A marker: a refresh of a switch with nothing below it, started after
    // the two, ends at once. Once the reaper has deleted it, a reaper pass
    // has run after both starts: the one refresh of kGhost is still listed
    // (a second start of it is still refused), and no second one came.
    QCOMPARE(m_manager->StartIpAddrUpdateThread(kPerPort), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->CountIpAddrUpdateThread(), 1, 30000);
    QCOMPARE(m_manager->StartIpAddrUpdateThread(kGhost), 0);
    QCOMPARE(m_manager->CountIpAddrUpdateThread(), 1);

    // Close: the refresh gives up after the read under way; the checks do
    // not wait for it (a time-out), and the last one is true only once the
    // thread has ended.
    m_manager->StopRequestAllThread();
    QCOMPARE(m_manager->StartIpAddrUpdateThread(kGhost), -1);
    QVERIFY(!m_manager->IsFinishAllThread());
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishAllThread(), 15000);
    QCOMPARE(m_manager->CountIpAddrUpdateThread(), 0);
    // It ended after the read under way (and perhaps the next), not after
    // all three.
    const int reads = TznLogCapture::CountLogLines(QStringLiteral("GetConnectModelIpAddr]["));
    QVERIFY2(reads <= 2,
             qPrintable(QStringLiteral("%1 failed reads, one read %2 ms").arg(reads).arg(oneTimeOut)));
}

void TestNetworkThreads::portRecordFromStatusWords_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<quint32>("link");
    QTest::addColumn<quint32>("poe");
    QTest::addColumn<quint32>("power");
    QTest::addColumn<QString>("expected"); // port/speed/class/status/power/combo
    const quint32 up = 5u << 25;           // speed code 5
    QTest::newRow("link down: no PoE") << 1 << (1u << 25) << ((19u << 16) | 2) << 123u << "1/0/0/0/0/0";
    QTest::newRow("supplying status 19: class 7") << 2 << up << ((19u << 16) | 2) << 123u << "2/5/7/19/12.3/0";
    QTest::newRow("status 7: class 0, no power") << 3 << up << ((7u << 16) | 2) << 123u << "3/5/0/7/0/0";
    QTest::newRow("PoE supply off: not read") << 4 << up << ((19u << 16) | 1) << 123u << "4/5/0/0/0/0";
    QTest::newRow("combo port state") << 9 << (up | (17u << 16) | 4) << 0u << 0u << "9/5/0/0/0/2";
    QTest::newRow("second unit, position 4") << 205 << up << ((3u << 16) | 2) << 40u << "205/5/2/3/4/0";
    // Port 200 is position 255 of the unit at base 200: the word stays 0.
    QTest::newRow("position past the unit's words")
        << 200 << up << 0u << 0u << QStringLiteral("200/%1/0/0/0/0").arg(ConvertExtFuncToPortSpeed(0));
}

void TestNetworkThreads::portRecordFromStatusWords()
{
    REQUIRE_SIM();
    QFETCH(int, port);
    QFETCH(quint32, link);
    QFETCH(quint32, poe);
    QFETCH(quint32, power);
    QFETCH(QString, expected);
    // The switch's three unit status tables: a unit of 10 words at base 0
    // and one of 5 at base 200, the port's words at its position. With all
    // three tables present nothing is asked from the device.
    int idBase0 = -1;
    int idBase200 = -1;
    for (int id = 0; id < 16; ++id) {
        if (ConvertStackIdToPortBase(id) == 0 && idBase0 < 0)
            idBase0 = id;
        if (ConvertStackIdToPortBase(id) == 200 && idBase200 < 0)
            idBase200 = id;
    }
    QVERIFY(idBase0 >= 0 && idBase200 >= 0);
    const auto table = [&](quint32 word) {
        StUnitStatusTable t;
        StUnitStatusEntry first;
        first.m_unitId = idBase0;
        StUnitStatusEntry second;
        second.m_unitId = idBase200;
        for (int i = 0; i < 10; ++i)
            first.m_listA.append(0);
        for (int i = 0; i < 5; ++i)
            second.m_listA.append(0);
        StUnitStatusEntry &entry = port >= 200 ? second : first;
        const int position = port % 200 - 1;
        if (position >= 0 && position < entry.m_listA.size())
            entry.m_listA[position] = static_cast<qint32>(word);
        t.m_unitList = {first, second};
        return t;
    };
    StModelDetailInfo detail;
    detail.m_unitStatusTable1 = table(link);
    detail.m_unitStatusTable2 = table(poe);
    detail.m_unitStatusTable3 = table(power);
    QCOMPARE(m_rig.m_store.SetModelDetailInfo(kBulk, detail), 0);

    QCOMPARE(m_manager->StartPortInfoUpdateThread(kBulk, static_cast<uint32_t>(port), 7), 0);
    QCOMPARE(m_manager->StartPortInfoUpdateThread(kBulk, static_cast<uint32_t>(port), 7), 0);
    const QStringList stored{QStringLiteral("%1/%2").arg(QString::fromLatin1(kBulk.toHex()), expected)};
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.m_store.PortInfos(), stored, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->IsFinishPortInfoUpdateThread(), 5000);
    QCOMPARE(m_rig.m_store.PortInfos(), stored);
}

TZN_TEST_GUILESS_MAIN(TestNetworkThreads)
#include "tst_network_threads.moc"
