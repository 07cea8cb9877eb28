// The switch and access point queries against the simulated switches: what
// is asked, in which order (the simulator's request log), and what the
// records hold afterwards; the bulk port table and its per-port fallback;
// an abort by the stop byte; the agent summary refresh.

#include "model_info.h"
#include "network_manager.h"
#include "query_store.h"
#include "sim_rig.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// A model without the bulk peripheral read: fans one by one. It has no
// energy-saving or link-aggregation parameter, which the request engine
// then answers itself without asking the switch.
const QByteArray kFans = QByteArray::fromHex("024300000001");
const QByteArray kBulk = QByteArray::fromHex("024300000002");   // PoE model with the link table
// In the scenario this switch has the same model name as kBulk. What makes a test take the table
// road or the per-port road is the record's function value, set through Func, together with the
// table entry that only the bulk agent holds.
const QByteArray kPerPort = QByteArray::fromHex("024300000003"); // PoE model, no bulk tables
const QByteArray kAp = QByteArray::fromHex("024300000004");     // access point with radio 3
const QByteArray kEndless = QByteArray::fromHex("024300000005"); // answers every fan number
// The two settings families: their model group serves energy saving but not
// the address parameter, which the request engine answers itself (no
// address) without asking the switch, although the switch holds one.
const QByteArray kGrv8675 = QByteArray::fromHex("024300000006");
const QByteArray kGrv6958 = QByteArray::fromHex("024300000007");

// The link table's words: bits 25-31 the speed (7: 1G), bits 16-23 17 and
// low byte 4 a combo port on its SFP side; 1 << 25 no link.
constexpr qint64 kWord1G = 0x0E000000;
constexpr qint64 kWordDown = 0x02000000;
// The status-port-all entry in the scenario writes these words in decimal: 234881024 is kWord1G,
// 33554432 is kWordDown and 235995140 is kWord1GCombo. A word changed here has to be changed there
// as well, since the JSON text cannot use the constants.
constexpr qint64 kWord1GCombo = 0x0E110004;

// An entry with an index answers for that index; one without answers for the indexes not listed.
// So agent fans has link on port 1 only, and agent endless gives 2500 rpm for whatever fan is
// asked. The last ten numbers of status-port-all are the words of ports 1 to 10: ports 1 and 9
// have link, 9 as a combo port. The bulk agent also holds per-port speeds for 1 and 9, so that the
// fallback road finds the same two ports.
const char kScenario[] = R"({
  "agents": [
    {"name": "fans", "mac": "02:43:00:00:00:01", "model": "GRV5897P-10G", "system_name": "fan-switch",
     "params": [
       {"key": "ap-ip-vlan-address", "value": "192.168.0.10"},
       {"key": "serial-number", "value": "S0001"},
       {"key": "firmware-revision", "value": "Rev.1.00.01"},
       {"key": "energy-saving", "value": 1},
       {"key": "status-fan", "value": 0},
       {"key": "status-fan-rpm", "index": 1, "value": 3000},
       {"key": "status-fan-rpm", "index": 2, "value": 3100},
       {"key": "status-fan-rpm", "index": 3, "value": -1},
       {"key": "status-poe-temperature", "value": 41},
       {"key": "lag-type", "value": 2},
       {"key": "status-port-speed", "index": 1, "value": 6},
       {"key": "status-port-speed", "value": 0}
     ]},
    {"name": "bulk", "mac": "02:43:00:00:00:02", "model": "GRV8796P-10G",
     "params": [
       {"key": "firmware-revision", "value": "Rev.9.99.99"},
       {"key": "status-poe-state", "value": 4},
       {"key": "status-poe-supply-detail", "value": 125},
       {"key": "status-port-speed", "index": 1, "value": 6},
       {"key": "status-port-speed", "index": 9, "value": 6},
       {"key": "status-port-speed", "value": 0},
       {"key": "status-combo-port", "value": 2},
       {"key": "status-port-sfp-rx-power", "value": 77}
     ],
     "ext": [{"key": "status-port-all", "parts": [[1, 0, 2, 0, 1, 1, 10, 0,
        234881024, 33554432, 33554432, 33554432, 33554432, 33554432, 33554432, 33554432, 235995140, 33554432]]}]},
    {"name": "perport", "mac": "02:43:00:00:00:03", "model": "GRV8796P-10G",
     "params": [
       {"key": "status-poe-state", "index": 1, "value": 4},
       {"key": "status-poe-state", "index": 2, "value": 1},
       {"key": "status-poe-supply-detail", "index": 1, "value": 125},
       {"key": "status-port-speed", "index": 1, "value": 6},
       {"key": "status-port-speed", "index": 2, "value": 4},
       {"key": "status-port-speed", "value": 0}
     ]},
    {"name": "endless", "mac": "02:43:00:00:00:05", "model": "GRV5897P-10G",
     "params": [
       {"key": "ap-ip-vlan-address", "value": "192.168.0.11"},
       {"key": "serial-number", "value": "S0002"},
       {"key": "firmware-revision", "value": "Rev.1.00.01"},
       {"key": "status-fan", "value": 0},
       {"key": "status-fan-rpm", "value": 2500},
       {"key": "status-poe-temperature", "value": 40}
     ]},
    {"name": "s8675", "mac": "02:43:00:00:00:06", "model": "GRV8675-24G", "system_name": "s8675",
     "params": [
       {"key": "ap-ip-vlan-address", "value": "1 192.168.0.16/24"},
       {"key": "serial-number", "value": "S0006"},
       {"key": "firmware-revision", "value": "Rev.2.01.05"},
       {"key": "energy-saving", "value": 1},
       {"key": "status-fan", "value": 1},
       {"key": "status-poe-temperature", "value": 38}
     ]},
    {"name": "s6958", "mac": "02:43:00:00:00:07", "model": "GRV6958P-8G", "system_name": "s6958",
     "params": [
       {"key": "ap-ip-vlan-address", "value": "1 192.168.0.17/24"},
       {"key": "serial-number", "value": "S0007"},
       {"key": "firmware-revision", "value": "Rev.1.02.00"},
       {"key": "energy-saving", "value": 1},
       {"key": "status-poe-temperature", "value": 39}
     ]},
    {"name": "ap", "mac": "02:43:00:00:00:04", "model": "VNA985",
     "params": [
       {"key": "status-port-speed", "value": 6},
       {"key": "airlink-enable", "index": 1, "value": 1},
       {"key": "airlink-bandwidth", "index": 1, "value": 20},
       {"key": "airlink-enable", "index": 2, "value": 1},
       {"key": "airlink-bandwidth", "index": 2, "value": 0},
       {"key": "airlink-enable", "index": 3, "value": 1},
       {"key": "airlink-bandwidth", "index": 3, "value": 40}
     ]}
  ]
})";

// Records the main window's redraw requests that the queries make.
class CQueryServices : public CTestServices
{
public:
    void EmitNotifyConnectPortInfoUpdate() override { Note(QStringLiteral("ConnectPortInfo")); }
    void EmitNotifyDetailDevInfoUpdate() override { Note(QStringLiteral("DetailDevInfo")); }
    void EmitNotifyWirelessAPInfoUpdate() override { Note(QStringLiteral("WirelessAPInfo")); }
    void EmitNotifyIpAddrSettingChange(const QByteArray &mac, const QString &address) override
    {
        Note(QStringLiteral("IpAddr %1 %2").arg(QString::fromLatin1(mac.toHex()), address));
    }
    // Returns a copy made while the lock is held, so a note added later does not change a list
    // that a test is already comparing.
    QStringList Notes()
    {
        QMutexLocker lock(&m_mutex);
        return m_notes;
    }
    void ClearNotes()
    {
        QMutexLocker lock(&m_mutex);
        m_notes.clear();
    }

private:
    // The redraw overrides all end here. Notes are appended in the order of the calls, which lets
    // a test check the order of the redraws and not just their presence.
    void Note(const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        m_notes.append(text);
    }
    // Guards m_notes, whichever thread a notification comes from.
    QMutex m_mutex;
    QStringList m_notes;
};

// Builds the function values of a record with only positions 3 and 4 set, counted from 0. In the
// detail read a fourth value of 1 makes the query ask for status-port-all first, and 0 makes it
// ask port by port.
StModelFuncInfo Func(int fourth, int fifth = 0)
{
    StModelFuncInfo func;
    func.SetValue(3, fourth);
    func.SetValue(4, fifth);
    return func;
}

// Puts one port into a single comparable text: port:status/PoE class/PoE status/supply/combo
// medium. "9:6/3/4/12.5/2" is port 9 with status 6, class 3, PoE status 4, a supply of 12.5 (the
// switch answered 125) and combo medium 2.
QString PortText(const StModelPortInfo &port)
{
    return QStringLiteral("%1:%2/%3/%4/%5/%6")
        .arg(port.GetPort())
        .arg(port.GetPortStatus())
        .arg(port.GetPoeClass())
        .arg(port.GetPoeStatus())
        .arg(port.GetPoeSupply())
        .arg(port.GetComboMedium());
}

} // namespace

// The tests call the store's queries directly and then look at three things: the simulator's log
// for what was asked, the store for what was kept, and the recorded notes for what the window was
// told. Simulator, store and services are shared by all tests, so a test that changes an agent's
// parameter or behaviour sets it back for the ones after it.
class TestSwitchQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commonInfoFans();
    void commonInfoTextsAndAddressAsUsed();
    void commonInfoAbortedByStopByte();
    void commonInfoFanListBounded();
    void commonInfoFailedRequestStoresNothing();
    void commonInfoSettingsFamilies_data();
    void commonInfoSettingsFamilies();
    void detailInfoRoads_data();
    void detailInfoRoads();
    void detailInfoFailedBulkReadFallsBack();
    void detailInfoDropsPortWithoutLink();
    void accessPointRadios();
    void slaveInfoData();

private:
    // Gives the requests logged for the agent as texts such as "status-fan-rpm[1]", in the order
    // they arrived. The log grows until the session is cleared, so a second query in the same test
    // adds to the first one's requests.
    QStringList AskedOf(const QString &agent) { return Requests(m_rig.m_session.Log(agent)); }
    QStringList Ports(const QByteArray &mac);

    CSimRig m_rig;
    // Created in initTestCase and deleted in cleanupTestCase. Both services objects hold the same
    // pointer, so it has to outlive the rig's run.
    CQueryStore *m_store = nullptr;
    CNetworkManager m_manager;
    CQueryServices m_services;
    // Set as the last step of initTestCase. While it is false, for example after a skip without
    // root, cleanupTestCase has nothing to take down.
    bool m_simReady = false;
};

void TestSwitchQueries::initTestCase()
{
    // A skip in initTestCase skips the test functions as well, which is why they do not check for
    // the simulator themselves.
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 300, &error), qPrintable(error));
    m_store = new CQueryStore;
    // Store and manager are put into the rig's services before the controller starts, so they are
    // in place from its first use of them.
    m_rig.m_services.m_store = m_store;
    m_rig.m_services.m_manager = &m_manager;
    QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
    // The same main window side, with the redraw requests recorded.
    m_services.SetNetworkIF(m_rig.m_services.GetDeviceNameNetworkIF(), m_rig.m_services.GetMacAddressNetworkIFArray());
    m_services.m_store = m_store;
    m_services.m_controller = m_rig.m_services.m_controller;
    m_services.m_manager = &m_manager;
    // From here on the queries' notifications reach m_services and are recorded. It was given the
    // rig's interface, controller, store and manager first, so the queries work with the same
    // objects as before.
    CMainWindowServices::SetServices(&m_services);
    m_simReady = true;
}

void TestSwitchQueries::cleanupTestCase()
{
    if (!m_simReady)
        return;
    // The rig's own services go back in before the rig stops, and the store is deleted only after
    // the stop. The result of Stop is kept and checked last, because a failing QVERIFY returns at
    // once and would leave the store undeleted.
    CMainWindowServices::SetServices(&m_rig.m_services);
    QString error;
    const bool stopped = m_rig.Stop(&error);
    delete m_store;
    m_store = nullptr;
    QVERIFY2(stopped, qPrintable(error));
}

void TestSwitchQueries::init()
{
    // Clears the log, the notes and the selection only. Parameters and behaviours set through Sim
    // stay as they are, and so do the records in the store.
    QVERIFY(m_rig.m_session.Clear());
    m_services.ClearNotes();
    m_services.m_selectedMac.clear();
}

QStringList TestSwitchQueries::Ports(const QByteArray &mac)
{
    QList<StModelPortInfo> ports;
    m_store->GetModelPortInfo(mac, ports);
    QStringList out;
    for (const StModelPortInfo &port : ports)
        out.append(PortText(port));
    // Sorted as text, so the order in which the store holds the ports does not matter. The order
    // is not numeric: "10:" would come before "1:", because the digit 0 sorts before the colon.
    out.sort();
    return out;
}

void TestSwitchQueries::commonInfoFans()
{
    // PutRecord leaves a record without the texts of earlier reads, although the store is shared
    // by the tests. slaveInfoData relies on this too: it puts kFans a second time and then expects
    // an empty system name.
    m_store->PutRecord(kFans, QStringLiteral("GRV5897P-10G"), 10, Func(0));
    m_services.m_selectedMac = kFans;
    // Two flags can end the query early, each by being non-zero. With both at 0 it runs through to
    // its last request.
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwCommonInfo(&stop, &request, kFans), 0);
    // Fans one by one until the first rpm of -1; no bulk peripheral read.
    QCOMPARE(AskedOf(QStringLiteral("fans")),
             (QStringList{"system-name", "ap-ip-vlan-address[0]", "serial-number", "firmware-revision", "status-fan",
                          "status-fan-rpm[1]", "status-fan-rpm[2]", "status-fan-rpm[3]", "status-poe-temperature"}));
    StModelDataInfo record;
    m_store->GetModelDataInfo(kFans, record);
    QCOMPARE(record.GetSystemName(), QStringLiteral("fan-switch"));
    const StModelDetailInfo detail = record.GetDetailInfo();
    QCOMPARE(detail.GetIpAddr(), QStringLiteral("192.168.0.10"));
    QCOMPARE(detail.GetSerialNo(), QStringLiteral("S0001"));
    QCOMPARE(detail.GetFirmwareRevision(), QStringLiteral("Rev.1.00.01"));
    QCOMPARE(detail.GetPeripheralList().size(), 1);
    const StPeripheralInfo fans = detail.GetPeripheralList().at(0);
    QCOMPARE(fans.m_unitId, 1);
    // The level is the answer to status-poe-temperature, 41 for this agent.
    QCOMPARE(fans.m_level, 41);
    // The third fan answered -1. That answer ends the list and is not stored as a fan.
    QCOMPARE(fans.m_slotValueList, (QList<QPair<int, quint16>>{{1, 3000}, {2, 3100}}));
    QVERIFY(record.GetUpdateTime().isValid());
    QCOMPARE(m_services.Notes(),
             (QStringList{"IpAddr 024300000001 192.168.0.10", "DetailDevInfo", "ConnectPortInfo"}));

    // The same answers again: nothing changes, not even the update time.
    m_services.ClearNotes();
    m_services.m_selectedMac.clear();
    const QDateTime stamped = record.GetUpdateTime();
    // The pause makes sure that a time stamp written again would differ from the first; without it
    // both reads could fall into the same millisecond and the comparison would prove nothing.
    QTest::qWait(20);
    QCOMPARE(m_store->GetSwCommonInfo(&stop, &request, kFans), 0);
    m_store->GetModelDataInfo(kFans, record);
    QCOMPARE(record.GetUpdateTime(), stamped);
    QCOMPARE(m_services.Notes(), QStringList());
}

void TestSwitchQueries::commonInfoTextsAndAddressAsUsed()
{
    // A serial number beyond ASCII reads as the switch wrote it (UTF-8), and
    // reading it again is no change; an address answered with its VLAN and
    // prefix is stored as the address alone.
    const QString serial = QString::fromUtf8("SN-é日本");
    // The simulator reports a refused command in its reply text, so the reply is searched for
    // "error". Without this check a mistyped command would leave the old value in place and the
    // test would fail later for an unclear reason.
    QVERIFY(!m_rig.Sim(QStringLiteral("param fans serial-number \"%1\"").arg(serial)).contains(QStringLiteral("error")));
    QVERIFY(!m_rig.Sim(QStringLiteral("param fans ap-ip-vlan-address index=0 \"1 192.168.0.10/24\""))
                 .contains(QStringLiteral("error")));
    m_store->PutRecord(kFans, QStringLiteral("GRV5897P-10G"), 10, Func(0));
    m_services.m_selectedMac = kFans;
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwCommonInfo(&stop, &request, kFans), 0);
    StModelDetailInfo detail;
    m_store->GetModelDetailInfo(kFans, detail);
    QCOMPARE(detail.GetSerialNo(), serial);
    QCOMPARE(detail.GetIpAddr(), QStringLiteral("192.168.0.10"));
    QVERIFY(m_services.Notes().contains(QStringLiteral("IpAddr 024300000001 192.168.0.10")));

    m_services.ClearNotes();
    m_services.m_selectedMac.clear();
    // The second read meets the same answers. If the stored and the new text were decoded
    // differently, or the address were compared with its VLAN and prefix still on, this read would
    // count as a change and leave notes.
    QCOMPARE(m_store->GetSwCommonInfo(&stop, &request, kFans), 0);
    m_store->GetModelDetailInfo(kFans, detail);
    QCOMPARE(detail.GetSerialNo(), serial);
    QCOMPARE(m_services.Notes(), QStringList());

    // Back to the scenario's values, which commonInfoFans and the other users of this agent
    // expect.
    m_rig.Sim(QStringLiteral("param fans serial-number \"S0001\""));
    m_rig.Sim(QStringLiteral("param fans ap-ip-vlan-address index=0 \"192.168.0.10\""));
}

void TestSwitchQueries::commonInfoAbortedByStopByte()
{
    m_store->PutRecord(kFans, QStringLiteral("GRV5897P-10G"), 10, Func(0));
    m_services.m_selectedMac = kFans;
    TznThreadFlag stop{1};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwCommonInfo(&stop, &request, kFans), -1);
    // The first request goes out; the byte is looked at after it.
    QCOMPARE(AskedOf(QStringLiteral("fans")), QStringList{"system-name"});
    // The request flag alone ends the query in the same way, with the stop flag at 0.
    TznThreadFlag noStop{0};
    TznThreadFlag newRequest{1};
    QCOMPARE(m_store->GetSwCommonInfo(&noStop, &newRequest, kFans), -1);
    StModelDataInfo record;
    m_store->GetModelDataInfo(kFans, record);
    // The system name had already been answered in both runs, yet the record stays blank: answers
    // reach the store only when the whole read has succeeded.
    QCOMPARE(record.GetSystemName(), QString());
    QVERIFY(!record.GetUpdateTime().isValid());
    QCOMPARE(m_services.Notes(), QStringList());
}

void TestSwitchQueries::commonInfoFanListBounded()
{
    // A switch that never ends its fan list is asked for 16 fans, no more.
    m_store->PutRecord(kEndless, QStringLiteral("GRV5897P-10G"), 10, Func(0));
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwCommonInfo(&stop, &request, kEndless), 0);
    const QStringList asked = AskedOf(QStringLiteral("endless"));
    QCOMPARE(asked.filter(QStringLiteral("status-fan-rpm[")).size(), 16);
    // Reaching the bound ends only the fan list. The query goes on to the temperature and still
    // returns 0.
    QCOMPARE(asked.last(), QStringLiteral("status-poe-temperature"));
    StModelDetailInfo detail;
    m_store->GetModelDetailInfo(kEndless, detail);
    QCOMPARE(detail.GetPeripheralList().size(), 1);
    QCOMPARE(detail.GetPeripheralList().at(0).m_slotValueList.size(), 16);
}

void TestSwitchQueries::commonInfoFailedRequestStoresNothing()
{
    m_store->PutRecord(kFans, QStringLiteral("GRV5897P-10G"), 10, Func(0));
    // Makes only the serial-number request of this agent fail; the two requests before it are
    // answered as usual. The query must stop there, so neither firmware nor fans appear in the
    // log.
    QVERIFY(!m_rig.Sim(QStringLiteral("behaviour fans 8 serial-number")).contains(QStringLiteral("error")));
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwCommonInfo(&stop, &request, kFans), -1);
    QCOMPARE(AskedOf(QStringLiteral("fans")), (QStringList{"system-name", "ap-ip-vlan-address[0]", "serial-number"}));
    StModelDataInfo record;
    m_store->GetModelDataInfo(kFans, record);
    QCOMPARE(record.GetSystemName(), QString());
    QCOMPARE(record.GetDetailInfo().GetIpAddr(), QString());
    m_rig.Sim(QStringLiteral("behaviour fans normal serial-number"));
}

void TestSwitchQueries::commonInfoSettingsFamilies_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("ports");
    QTest::newRow("GRV8675-24G") << QStringLiteral("s8675") << kGrv8675 << QStringLiteral("GRV8675-24G") << 24;
    QTest::newRow("GRV6958P-8G") << QStringLiteral("s6958") << kGrv6958 << QStringLiteral("GRV6958P-8G") << 8;
}

void TestSwitchQueries::commonInfoSettingsFamilies()
{
    // The common read of a settings family is complete without an address:
    // the address is never asked (the list shows none), and power saving,
    // which the family's settings window shows from this record, is.
    QFETCH(QString, agent);
    QFETCH(QByteArray, mac);
    QFETCH(QString, model);
    QFETCH(int, ports);
    m_store->PutRecord(mac, model, ports, Func(0));
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwCommonInfo(&stop, &request, mac), 0);
    const QStringList asked = AskedOf(agent);
    QCOMPARE(asked.filter(QStringLiteral("ap-ip-vlan-address")), QStringList());
    QVERIFY2(asked.contains(QStringLiteral("energy-saving")), qPrintable(asked.join(QLatin1Char(' '))));
    StModelDataInfo record;
    m_store->GetModelDataInfo(mac, record);
    // The agent names in the data rows equal the system_name values in the scenario, so one column
    // serves both the log lookup and this check.
    QCOMPARE(record.GetSystemName(), agent);
    const StModelDetailInfo detail = record.GetDetailInfo();
    QCOMPARE(detail.GetIpAddr(), QString());
    QCOMPARE(detail.GetEnergySaving(), 1);
    // The expected serial number comes from the last hex digit of the MAC: 024300000006 gives "6"
    // and so "S0006", as the scenario has it.
    QCOMPARE(detail.GetSerialNo(), QStringLiteral("S000") + mac.right(1).toHex().right(1));
}

void TestSwitchQueries::detailInfoRoads_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("agent");
    // Passed to Func as the fourth function value; it selects the road, since both rows use the
    // same model name.
    QTest::addColumn<int>("fourth");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("ports");

    // The link table gives speed and combo state of every port at once;
    // PoE and the SFP side are asked per port as the model needs.
    QTest::newRow("bulk link table")
        << kBulk << "bulk" << 1
        << QStringList{"status-port-all", "status-poe-state[1]", "status-poe-supply-detail[1]",
                       "status-poe-state[9]", "status-poe-supply-detail[9]"}
        << QStringList{"1:6/3/4/12.5/0", "9:6/3/4/12.5/2"};
    // Without it: speed of every port, PoE of the linked ones, combo and SFP
    // from the first shared port on. Port 2's PoE status 1 is not supplying.
    QStringList perPort;
    // Each port is finished before the next one is asked. Port 1 answers PoE state 4, so its
    // supply is asked too; port 2 answers 1, so it is not. Ports 3 to 10 answer speed 0 and get no
    // further request, which makes 13 requests in all.
    for (int port = 1; port <= 10; ++port) {
        perPort << QStringLiteral("status-port-speed[%1]").arg(port);
        if (port == 1)
            perPort << "status-poe-state[1]" << "status-poe-supply-detail[1]";
        if (port == 2)
            perPort << "status-poe-state[2]";
    }
    QTest::newRow("per port") << kPerPort << "perport" << 0 << perPort
                              << QStringList{"1:6/3/4/12.5/0", "2:4/0/1/0/0"};
}

void TestSwitchQueries::detailInfoRoads()
{
    QFETCH(QByteArray, mac);
    QFETCH(QString, agent);
    QFETCH(int, fourth);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, ports);

    m_store->PutRecord(mac, QStringLiteral("GRV8796P-10G"), 10, Func(fourth));
    m_services.m_selectedMac = mac;
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwDetailInfo(&stop, &request, mac), 0);
    QCOMPARE(AskedOf(agent), asked);
    // In the bulk row the table's speed field of 7 is stored as status 6, the same value that a
    // per-port speed answer of 6 gives. Callers therefore see no difference between the two roads.
    QCOMPARE(Ports(mac), ports);
    // Only the last two notes are compared; notes made before them are left open here.
    QCOMPARE(m_services.Notes().mid(m_services.Notes().size() - 2), (QStringList{"ConnectPortInfo", "DetailDevInfo"}));
}

void TestSwitchQueries::detailInfoFailedBulkReadFallsBack()
{
    // A failed table read must not take every port down with it.
    m_store->PutRecord(kBulk, QStringLiteral("GRV8796P-10G"), 10, Func(1));
    QVERIFY(!m_rig.Sim(QStringLiteral("behaviour bulk 6 status-port-all")).contains(QStringLiteral("error")));
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwDetailInfo(&stop, &request, kBulk), 0);
    // Set back before the checks below, because a failing check returns from the test and would
    // leave the agent's table read broken for later tests.
    m_rig.Sim(QStringLiteral("behaviour bulk normal status-port-all"));
    const QStringList asked = AskedOf(QStringLiteral("bulk"));
    QCOMPARE(asked.first(), QStringLiteral("status-port-all"));
    // Port 10 is the last port, so its request shows that the fallback went through the whole
    // switch.
    QVERIFY2(asked.contains(QStringLiteral("status-port-speed[10]")), qPrintable(asked.join(' ')));
    // Port 9 is a combo port: its SFP side is asked.
    QVERIFY(asked.contains(QStringLiteral("status-combo-port[9]")));
    QCOMPARE(Ports(kBulk), (QStringList{"1:6/3/4/12.5/0", "9:6/3/4/12.5/2"}));
}

void TestSwitchQueries::detailInfoDropsPortWithoutLink()
{
    m_store->PutRecord(kPerPort, QStringLiteral("GRV8796P-10G"), 10, Func(0));
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwDetailInfo(&stop, &request, kPerPort), 0);
    QCOMPARE(Ports(kPerPort).size(), 2);
    // Port 2 was stored by the first read. With its speed now 0 the second read has to remove that
    // entry; merely skipping the port would leave the old link on show.
    QVERIFY(!m_rig.Sim(QStringLiteral("param perport status-port-speed index=2 0")).contains(QStringLiteral("error")));
    QCOMPARE(m_store->GetSwDetailInfo(&stop, &request, kPerPort), 0);
    QCOMPARE(Ports(kPerPort), QStringList{"1:6/3/4/12.5/0"});
    m_rig.Sim(QStringLiteral("param perport status-port-speed index=2 4"));
}

void TestSwitchQueries::accessPointRadios()
{
    m_store->PutRecord(kAp, QStringLiteral("VNA985"), 1, Func(0));
    m_services.m_selectedMac = kAp;
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    m_store->GetWlapDetailInfo(&stop, &request, kAp);
    StWirelessApInfo radios;
    m_store->GetWlessApInfo(kAp, radios);
    QCOMPARE(radios.GetRadio1Enable(), quint8(1));
    // Radio 2 answers 1 for airlink-enable but 0 for airlink-bandwidth, and a radio counts as on
    // only with both.
    QCOMPARE(radios.GetRadio2Enable(), quint8(0)); // enabled, but no bandwidth
    QCOMPARE(radios.GetRadio18Enable(), quint8(0));
    QCOMPARE(radios.GetRadio3Enable(), quint8(1));
    QCOMPARE(radios.GetRadioFlag(), quint8(1));
    QCOMPARE(Ports(kAp), QStringList{"1:6/0/1/0/0"});
    QCOMPARE(m_services.Notes(), QStringList{"WirelessAPInfo"});

    // A port without link: stored as such, and no radio is asked.
    m_rig.m_session.Clear();
    m_rig.Sim(QStringLiteral("param ap status-port-speed 0"));
    m_store->GetWlapDetailInfo(&stop, &request, kAp);
    QCOMPARE(AskedOf(QStringLiteral("ap")), QStringList{"status-port-speed[1]"});
    // Unlike a switch port, which is dropped without link, the access point's port stays in the
    // list with status 0.
    QCOMPARE(Ports(kAp), QStringList{"1:0/0/1/0/0"});
    m_rig.Sim(QStringLiteral("param ap status-port-speed 6"));
}

void TestSwitchQueries::slaveInfoData()
{
    const QByteArray unknown = QByteArray::fromHex("024300000099");
    // There is no record for this MAC, so the call fails.
    QCOMPARE(m_store->GetSlaveInfoData(unknown), -1);
    m_store->PutRecord(kFans, QStringLiteral("GRV5897P-10G"), 10, Func(0));
    // The short read takes no flags and ends after four requests: no fans and no temperature.
    QCOMPARE(m_store->GetSlaveInfoData(kFans), 0);
    QCOMPARE(AskedOf(QStringLiteral("fans")),
             (QStringList{"system-name", "ap-ip-vlan-address[0]", "serial-number", "firmware-revision"}));
    StModelDataInfo record;
    m_store->GetModelDataInfo(kFans, record);
    QCOMPARE(record.GetSystemName(), QStringLiteral("fan-switch"));
    QCOMPARE(record.GetDetailInfo().GetFirmwareRevision(), QStringLiteral("Rev.1.00.01"));
    // No update time and no redraw: the poller signals once after all agents.
    QVERIFY(!record.GetUpdateTime().isValid());
    QCOMPARE(m_services.Notes(), QStringList());

    // A failing firmware request: what was read before it is not stored.
    m_store->PutRecord(kFans, QStringLiteral("GRV5897P-10G"), 10, Func(0));
    // Firmware is the last of the four requests, so the three before it have been answered when
    // the read fails. The empty name below shows that none of them was written early.
    m_rig.Sim(QStringLiteral("behaviour fans 8 firmware-revision"));
    QCOMPARE(m_store->GetSlaveInfoData(kFans), -1);
    m_rig.Sim(QStringLiteral("behaviour fans normal firmware-revision"));
    m_store->GetModelDataInfo(kFans, record);
    QCOMPARE(record.GetSystemName(), QString());
}

TZN_TEST_GUILESS_MAIN(TestSwitchQueries)
#include "tst_switch_queries.moc"
