// The compare-match list over small fixture networks: every status with the
// pass that produced it, access-point sub-addresses, the PC's own link,
// repeated entries, the dump lines, and the keep-alive follow-up driven
// through the test store and services.

#include "keep_alive_state_manager.h"
#include "log_capture.h"
#include "network_compare.h"
#include "snapshot_records.h"
#include "test_services.h"
#include "tzn_port_records.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QMap>
#include <QStringList>
#include <QtTest>

Q_DECLARE_METATYPE(QList<StConnectInfo>)
Q_DECLARE_METATYPE(QList<StTermConnectInfo>)
Q_DECLARE_METATYPE(QList<StSnapConnectInfo>)

namespace {

// The fixture's devices: two switches, an access point with its virtual
// controller, the PC and six devices.
const QMap<QString, QByteArray> &Macs()
{
    static const QMap<QString, QByteArray> macs = [] {
        QMap<QString, QByteArray> m;
        const QStringList names{"S1", "S2", "AP", "VC", "PC", "D1", "D2", "D3", "D4", "D5", "D6"};
        for (int i = 0; i < names.size(); ++i)
            m.insert(names.at(i), QByteArray::fromHex("02005e0000") + QByteArray(1, char(0x10 + i)));
        return m;
    }();
    return macs;
}

QByteArray Mac(const QString &name) { return Macs().value(name); }

QString Name(const QByteArray &mac)
{
    const QString name = Macs().key(mac);
    return name.isEmpty() ? QString::fromLatin1(mac.toHex()) : name;
}

// "S1:2 D1": device D1 on port 2 of S1.
void ParseLink(const QString &text, QByteArray &parent, int &port, QByteArray &mac)
{
    const QStringList parts = text.split(QRegularExpression("[: ]"));
    parent = Mac(parts.at(0));
    port = parts.at(1).toInt();
    mac = Mac(parts.at(2));
}

QList<StConnectInfo> Links(const QStringList &texts)
{
    QList<StConnectInfo> out;
    for (const QString &text : texts) {
        StConnectInfo link;
        ParseLink(text, link.m_parentMacAddr, link.m_port, link.m_macAddr);
        out.append(link);
    }
    return out;
}

// "S2:3 D2 1": a terminal with its state.
QList<StTermConnectInfo> Terms(const QStringList &texts)
{
    QList<StTermConnectInfo> out;
    for (const QString &text : texts) {
        StTermConnectInfo term;
        ParseLink(text.section(' ', 0, 1), term.m_parentMacAddr, term.m_port, term.m_macAddr);
        term.m_state = text.section(' ', 2, 2).toInt();
        out.append(term);
    }
    return out;
}

QList<StSnapConnectInfo> Snaps(const QStringList &texts)
{
    QList<StSnapConnectInfo> out;
    for (const QString &text : texts) {
        StSnapConnectInfo link;
        ParseLink(text, link.m_parentMacAddr, link.m_port, link.m_macAddr);
        out.append(link);
    }
    return out;
}

const char *const kStatusNames[] = {"OK", "PORT_UNMATCH", "MODEL_UNMATCH", "UNKNOW", "LACK"};

// "4 PORT_UNMATCH S1:4 D1": kind, status, position.
QStringList Describe(const QList<StCompareMatchInfo> &matches)
{
    QStringList out;
    for (const StCompareMatchInfo &m : matches)
        out << QStringLiteral("%1 %2 %3:%4 %5")
                   .arg(m.m_kind)
                   .arg(QString::fromLatin1(kStatusNames[m.m_status]))
                   .arg(Name(m.m_parentMacAddr))
                   .arg(m.m_port)
                   .arg(Name(m.m_macAddr));
    return out;
}

QStringList Describe(const QList<CKeepAliveConnectInfo> &list)
{
    QStringList out;
    for (const CKeepAliveConnectInfo &k : list)
        out << QStringLiteral("%1:%2 %3").arg(Name(k.GetParentMacAddr())).arg(k.GetPort()).arg(Name(k.GetMacAddr()));
    return out;
}

CKeepAliveConnectInfo KeepAlive(const QString &text)
{
    QByteArray parent;
    QByteArray mac;
    int port = 0;
    ParseLink(text, parent, port, mac);
    CKeepAliveConnectInfo entry;
    entry.SetParentMacAddr(parent);
    entry.SetPort(port);
    entry.SetMacAddr(mac);
    return entry;
}

StPortSurvivalInfo Survival(CTestStore &store, const QString &device, int port)
{
    StModelDataInfo record;
    store.GetModelDataInfo(Mac(device), record);
    int position = 0;
    if (!record.FindPortSurvivalInfo(port, position))
        return StPortSurvivalInfo(-1, false, -1, -1, -1);
    return record.GetPortSurvivalInfoList().at(position);
}

} // namespace

class TstNetworkCompare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void snapshotLookups();
    void compare_data();
    void compare();
    void dumpLines();
    void keepAlive_data();
    void keepAlive();

private:
    CTestStore m_store;
    CTestServices m_services;
    CKeepAliveStateManager m_keepAlive;
};

void TstNetworkCompare::initTestCase()
{
    TznLogCapture::Install();
    m_services.m_store = &m_store;
    m_services.m_keepAlive = &m_keepAlive;
    m_services.m_apSubMacs.append(qMakePair(Mac("AP"), Mac("VC")));
    m_services.SetNetworkIF(QStringLiteral("veth-test"), Mac("PC"));
    CMainWindowServices::SetServices(&m_services);
}

void TstNetworkCompare::init()
{
    m_store.Clear();
    m_store.Add(Mac("S1"), QStringLiteral("TZN7-8"));
    m_store.Add(Mac("S2"), QStringLiteral("TZN7-8"));
    m_store.Add(Mac("AP"), QStringLiteral("VNA867"));
    m_keepAlive.SetKeepAliveConnectInfoList({});
    m_keepAlive.isInformationUpdate();
    m_services.ClearConfirmRequests();
    TznLogCapture::Clear();
}

void TstNetworkCompare::cleanupTestCase()
{
    CMainWindowServices::SetServices(nullptr);
    TznLogCapture::Restore();
}

void TstNetworkCompare::snapshotLookups()
{
    const QList<StSnapConnectInfo> snaps = Snaps({"S1:2 D1", "S1:3 D1", "S2:3 D1", "S1:3 D2"});
    int position = 99;
    QVERIFY(SearchSnapConnectInfoByMac(Mac("S1"), Mac("D1"), snaps, position));
    QCOMPARE(position, 0);
    QVERIFY(SearchSnapConnectInfoByMac(Mac("S2"), Mac("D1"), snaps, position));
    QCOMPARE(position, 2);
    QVERIFY(SearchSnapConnectInfoByMacPort(Mac("S1"), 3, Mac("D1"), snaps, position));
    QCOMPARE(position, 1);
    position = 99;
    QVERIFY(!SearchSnapConnectInfoByMac(Mac("S2"), Mac("D2"), snaps, position));
    QVERIFY(!SearchSnapConnectInfoByMacPort(Mac("S1"), 4, Mac("D2"), snaps, position));
    // A MAC of another length is another MAC.
    QVERIFY(!SearchSnapConnectInfoByMac(Mac("S1"), Mac("D1").left(5), snaps, position));
    QCOMPARE(position, 99);
}

void TstNetworkCompare::compare_data()
{
    QTest::addColumn<QStringList>("connects");
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QStringList>("snaps");
    QTest::addColumn<QStringList>("expected");

    // Without a snapshot: links, then shown terminals not yet listed; state
    // 0 and the access point's own virtual controller stay out; the repeated
    // link is listed once.
    QTest::newRow("no snapshot")
        << QStringList{"S1:1 S2", "S1:2 D1", "S1:2 D1"}
        << QStringList{"S2:3 D2 1", "S2:4 D3 0", "AP:-1 VC 1", "S1:2 D1 1", "S2:3 D2 1", "AP:-1 D4 1"}
        << QStringList{}
        << QStringList{"0 OK S1:1 S2", "0 OK S1:2 D1", "0 OK S2:3 D2", "0 OK AP:-1 D4"};
    QTest::newRow("snapshot equal to the network")
        << QStringList{"S1:1 S2", "S1:2 D1"} << QStringList{"S2:3 D2 1", "S2:4 D3 0"}
        << QStringList{"S1:1 S2", "S1:2 D1", "S2:3 D2"}
        << QStringList{"3 OK S1:1 S2", "3 OK S1:2 D1", "3 OK S2:3 D2"};
    QTest::newRow("moved to another port of the same switch")
        << QStringList{"S1:1 S2", "S1:4 D1"} << QStringList{} << QStringList{"S1:1 S2", "S1:2 D1"}
        << QStringList{"3 OK S1:1 S2", "4 PORT_UNMATCH S1:4 D1"};
    QTest::newRow("replaced by another device")
        << QStringList{"S1:1 S2", "S1:2 D2"} << QStringList{} << QStringList{"S1:1 S2", "S1:2 D1"}
        << QStringList{"3 OK S1:1 S2", "5 MODEL_UNMATCH S1:2 D1", "5 UNKNOW S1:2 D2"};
    QTest::newRow("moved below another switch")
        << QStringList{"S1:1 S2", "S2:3 D1"} << QStringList{} << QStringList{"S1:1 S2", "S1:2 D1"}
        << QStringList{"3 OK S1:1 S2", "8 UNKNOW S2:3 D1", "9 LACK S1:2 D1"};
    QTest::newRow("new device and missing device")
        << QStringList{"S1:1 S2", "S1:3 D3"} << QStringList{} << QStringList{"S1:1 S2", "S1:2 D1"}
        << QStringList{"3 OK S1:1 S2", "6 UNKNOW S1:3 D3", "7 LACK S1:2 D1"};
    // The PC is not in the snapshot yet is "OK"; the access point's wireless
    // client (port -1) is "OK" without a snapshot link, while a device on a
    // wired port of the access point and a port -1 terminal of a switch are
    // compared; the virtual controller stays out.
    QTest::newRow("own link and access point clients")
        << QStringList{"S1:1 S2", "S1:5 PC", "S1:6 AP", "AP:2 D6"}
        << QStringList{"AP:-1 D4 1", "AP:-1 VC 1", "S2:-1 D5 1"} << QStringList{"S1:1 S2", "S1:6 AP"}
        << QStringList{"1 OK S1:5 PC", "2 OK AP:-1 D4", "3 OK S1:1 S2", "3 OK S1:6 AP", "6 UNKNOW AP:2 D6",
                       "6 UNKNOW S2:-1 D5"};
    // The snapshot's PC links never come back as "LACK" or as a move,
    // wherever the snapshot saw the PC and whether or not it is seen now.
    QTest::newRow("own link in the snapshot")
        << QStringList{"S1:1 S2", "S1:5 PC"} << QStringList{} << QStringList{"S1:1 S2", "S1:5 PC"}
        << QStringList{"1 OK S1:5 PC", "3 OK S1:1 S2"};
    QTest::newRow("own link moved since the snapshot")
        << QStringList{"S1:1 S2"} << QStringList{"S2:4 PC 1"} << QStringList{"S1:1 S2", "S1:5 PC", "S2:3 PC"}
        << QStringList{"1 OK S2:4 PC", "3 OK S1:1 S2"};
    QTest::newRow("own link not seen yet")
        << QStringList{"S1:1 S2"} << QStringList{} << QStringList{"S1:1 S2", "S1:5 PC"}
        << QStringList{"3 OK S1:1 S2"};
    QTest::newRow("repeated entries with a snapshot")
        << QStringList{"S1:1 S2", "S1:3 D3", "S1:3 D3"} << QStringList{"S1:3 D3 1"} << QStringList{"S1:1 S2"}
        << QStringList{"3 OK S1:1 S2", "6 UNKNOW S1:3 D3"};
    // A snapshot link taken by one live link is not found again by a later
    // one: the repeated S2 link is left over and the second D1 is new, while
    // every snapshot link of a port that changed hands goes, in order.
    QTest::newRow("snapshot links are taken once")
        << QStringList{"S1:1 S2", "S1:4 D1", "S1:5 D1", "S1:2 D2"} << QStringList{}
        << QStringList{"S1:1 S2", "S1:1 S2", "S1:3 D1", "S1:2 D4", "S1:2 D3"}
        << QStringList{"3 OK S1:1 S2", "4 PORT_UNMATCH S1:4 D1", "5 MODEL_UNMATCH S1:2 D4",
                       "5 MODEL_UNMATCH S1:2 D3", "5 UNKNOW S1:2 D2", "6 UNKNOW S1:5 D1", "7 LACK S1:1 S2"};
}

void TstNetworkCompare::compare()
{
    QFETCH(QStringList, connects);
    QFETCH(QStringList, terms);
    QFETCH(QStringList, snaps);
    QFETCH(QStringList, expected);

    QList<StSnapConnectInfo> snapList = Snaps(snaps);
    // Left-overs of an earlier build are dropped.
    QList<StCompareMatchInfo> matches{StCompareMatchInfo(Mac("S2"), 9, Mac("D6"), LACK)};
    QCOMPARE(UpdateCompareMatchInfoList(Links(connects), Terms(terms), snapList, matches), 0);
    QCOMPARE(Describe(matches), expected);
    // No keep-alive entry: the list is not stored back.
    QVERIFY(!m_keepAlive.isInformationUpdate());
}

void TstNetworkCompare::dumpLines()
{
    QList<StSnapConnectInfo> snaps = Snaps({"S1:1 S2", "S1:2 D1"});
    QList<StCompareMatchInfo> matches;
    UpdateCompareMatchInfoList(Links({"S1:1 S2", "S1:2 D2"}), Terms({"S2:3 D2 0"}), snaps, matches);

    const QString mac = ConvertMacAddressToString(Mac("D1"));
    const QString s1 = ConvertMacAddressToString(Mac("S1"));
    QCOMPARE(TznLogCapture::CountLogLines(QString(111, '=')), 1);
    QCOMPARE(TznLogCapture::CountLogLines(QString(112, '=')), 0);
    for (int pass = 1; pass <= 8; ++pass)
        QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral("[%1] Cnct:").arg(pass)), 1);
    QVERIFY(!TznLogCapture::FindLogLine(QStringLiteral("[3] Cnct:1  Snap:1  Match:1")).isEmpty());
    QVERIFY(!TznLogCapture::FindLogLine(QStringLiteral("[5] Cnct:0  Snap:0  Match:3")).isEmpty());
    // Stage 0 and eight passes: nine dumps of four blocks.
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral("-- TermConnectList(1) ")), 9);
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral("-- MatchList(3) ")), 4);

    const QString header = TznLogCapture::FindLogLine(QStringLiteral("-- SnapList(2) "));
    const QString headerText = header.mid(header.indexOf(QStringLiteral("-- SnapList(2) ")));
    QCOMPARE(headerText, QStringLiteral("-- SnapList(2) ") + QString(111 - 15, '-'));
    QVERIFY(!TznLogCapture::FindLogLine(QStringLiteral("[1] Parent:%1  Port:02  MacAddr:%2").arg(s1, mac)).isEmpty());
    QVERIFY(!TznLogCapture::FindLogLine(QStringLiteral("[1][5] Parent:%1  Port:02  MacAddr:%2  StatusFlg:MODEL_UNMATCH")
                                            .arg(s1, mac))
                 .isEmpty());
    QVERIFY(TznLogCapture::FindLogLine(QStringLiteral(" (none)")).endsWith(QStringLiteral(" (none)")));

    // Without a snapshot there is nothing to dump.
    TznLogCapture::Clear();
    snaps.clear();
    UpdateCompareMatchInfoList(Links({"S1:1 S2"}), {}, snaps, matches);
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral("Cnct:")), 0);
}

void TstNetworkCompare::keepAlive_data()
{
    QTest::addColumn<QString>("watched");       // the keep-alive entry
    QTest::addColumn<QStringList>("snaps");
    QTest::addColumn<QString>("ipAddr");        // the watched device's address in the store
    QTest::addColumn<bool>("aliveCheck");       // the store's flag for the watched port
    QTest::addColumn<QStringList>("expectedMatches");
    QTest::addColumn<bool>("stored");           // the keep-alive list was stored back
    QTest::addColumn<QStringList>("expectedKeepAlive");
    QTest::addColumn<bool>("follows");          // the alive check moved to S1:4

    // The live network is always S2 on S1:1 and D1 on S1:4.
    QTest::newRow("moved, no snapshot: the entry follows")
        << "S1:2 D1" << QStringList{} << "192.0.2.10" << true
        << QStringList{"0 OK S1:1 S2", "0 OK S1:4 D1"} << true << QStringList{"S1:4 D1"} << true;
    QTest::newRow("moved against the snapshot: old entry kept too")
        << "S1:2 D1" << QStringList{"S1:1 S2", "S1:2 D1"} << "192.0.2.10" << true
        << QStringList{"3 OK S1:1 S2", "4 PORT_UNMATCH S1:4 D1"} << true << QStringList{"S1:2 D1", "S1:4 D1"}
        << true;
    QTest::newRow("not moved") << "S1:4 D1" << QStringList{} << "192.0.2.10" << true
                               << QStringList{"0 OK S1:1 S2", "0 OK S1:4 D1"} << false << QStringList{"S1:4 D1"}
                               << false;
    QTest::newRow("no address yet: left alone") << "S1:2 D1" << QStringList{} << "" << true
                                                << QStringList{"0 OK S1:1 S2", "0 OK S1:4 D1"} << false
                                                << QStringList{"S1:2 D1"} << false;
    QTest::newRow("alive check off: entry dropped") << "S1:2 D1" << QStringList{} << "192.0.2.10" << false
                                                    << QStringList{"0 OK S1:1 S2", "0 OK S1:4 D1"} << true
                                                    << QStringList{} << false;
    QTest::newRow("absent device keeps an OK entry")
        << "S2:7 D6" << QStringList{"S1:1 S2", "S1:4 D1"} << "192.0.2.10" << true
        << QStringList{"3 OK S1:1 S2", "3 OK S1:4 D1", "0 OK S2:7 D6"} << false << QStringList{"S2:7 D6"} << false;
}

void TstNetworkCompare::keepAlive()
{
    QFETCH(QString, watched);
    QFETCH(QStringList, snaps);
    QFETCH(QString, ipAddr);
    QFETCH(bool, aliveCheck);
    QFETCH(QStringList, expectedMatches);
    QFETCH(bool, stored);
    QFETCH(QStringList, expectedKeepAlive);
    QFETCH(bool, follows);

    const CKeepAliveConnectInfo entry = KeepAlive(watched);
    StModelDataInfo record = MakeRecord(entry.GetMacAddr(), QString());
    StModelDetailInfo detail;
    detail.SetIpAddr(ipAddr);
    record.SetDetailInfo(detail);
    record.AddPortSurvivalInfo(StPortSurvivalInfo(entry.GetPort(), aliveCheck, 2, 1, 0));
    m_store.AddRecord(record);
    m_keepAlive.SetKeepAliveConnectInfoList({entry});
    m_keepAlive.isInformationUpdate();

    QList<StSnapConnectInfo> snapList = Snaps(snaps);
    QList<StCompareMatchInfo> matches;
    UpdateCompareMatchInfoList(Links({"S1:1 S2", "S1:4 D1"}), {}, snapList, matches);

    QCOMPARE(Describe(matches), expectedMatches);
    QCOMPARE(m_keepAlive.isInformationUpdate(), stored);
    QCOMPARE(Describe(m_keepAlive.GetKeepAliveConnectInfoList()), expectedKeepAlive);

    const QList<CTestServices::StConfirmRequest> requests = m_services.ConfirmRequests();
    if (!follows) {
        QVERIFY(requests.isEmpty());
        // The store keeps the watched port's entry as it was, and only that.
        StModelDataInfo after;
        m_store.GetModelDataInfo(entry.GetMacAddr(), after);
        QCOMPARE(after.GetPortSurvivalInfoList().size(), 1);
        const StPortSurvivalInfo kept = after.GetPortSurvivalInfoList().at(0);
        QCOMPARE(kept.GetPort(), entry.GetPort());
        QCOMPARE(kept.GetConfirmExist(), aliveCheck);
        QCOMPARE(kept.GetPoePauseState(), 1);
        return;
    }
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).m_macAddr, Mac("D1"));
    QCOMPARE(requests.at(0).m_parentMacAddr, Mac("S1"));
    QCOMPARE(requests.at(0).m_port, 4u);
    // The new port takes the watch with its state; the old one is unwatched.
    const StPortSurvivalInfo now = Survival(m_store, "D1", 4);
    QCOMPARE(now.GetConfirmExist(), true);
    QCOMPARE(now.GetConfirmState(), 2);
    QCOMPARE(now.GetPoePauseState(), 2);
    QCOMPARE(now.GetPoePauseValue(), 0);
    const StPortSurvivalInfo before = Survival(m_store, "D1", 2);
    QCOMPARE(before.GetConfirmExist(), false);
    QCOMPARE(before.GetConfirmState(), 0);
    QCOMPARE(before.GetPoePauseState(), 1);
}

TZN_TEST_GUILESS_MAIN(TstNetworkCompare)
#include "tst_network_compare.moc"
