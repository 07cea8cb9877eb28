// More switches than a search request can name: once the manager knows 32
// or more, each search names the first 32 of its switch list, never more;
// with fewer it names none. Judged from what the simulated switches received.

#include "network_controller.h"
#include "network_manager.h"
#include "sim_rig.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

constexpr int kAgents = 40;

QByteArray AgentMac(int i)
{
    QByteArray mac = QByteArray::fromHex("023000000000");
    mac[4] = char(i >> 8);
    mac[5] = char(i & 0xff);
    return mac;
}

QByteArray Scenario()
{
    QStringList agents;
    for (int i = 1; i <= kAgents; ++i)
        agents << QStringLiteral(R"({"mac": "%1", "model": "GRV6958-8G"})").arg(CSimSession::MacText(AgentMac(i)));
    return QStringLiteral("{\"agents\": [%1]}").arg(agents.join(QLatin1Char(','))).toUtf8();
}

// The switch lists of the search requests in the simulator's log, in order.
QList<QList<QByteArray>> SearchedSwitches(const QJsonArray &log)
{
    QList<QList<QByteArray>> out;
    for (const QJsonValue &entry : log) {
        const QJsonObject e = entry.toObject();
        if (e.value("kind").toInt() != 0 || e.value("subtype").toInt() != 0)
            continue;
        QList<QByteArray> macs;
        for (const QJsonValue &m : e.value("body").toObject().value("switches").toArray())
            macs << QByteArray::fromHex(m.toObject().value("hex").toString().toLatin1());
        out << macs;
    }
    return out;
}

} // namespace

class TestNetworkSearchMany : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchNamesAtMost32Switches();

private:
    CSimRig m_rig;
};

void TestNetworkSearchMany::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture)");
    QString error;
    QVERIFY2(m_rig.StartSession(Scenario(), 400, &error), qPrintable(error));
    QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
}

void TestNetworkSearchMany::cleanupTestCase()
{
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestNetworkSearchMany::searchNamesAtMost32Switches()
{
    QVERIFY(m_rig.m_session.Clear());
    CNetworkManager manager;
    manager.SetMonitorTiming(50, 300);
    m_rig.m_services.m_manager = &manager;
    m_rig.m_services.m_searchSwitchSource = &manager;
    manager.StartAllThread();
    QList<StSlaveConnectInfo> switches;
    QTRY_VERIFY_WITH_TIMEOUT((manager.GetSlaveConnectInfoList(switches), switches.size() == kAgents), 5000);
    // The searches that follow name the first 32 switches of the list.
    QTRY_VERIFY_WITH_TIMEOUT(SearchedSwitches(m_rig.m_session.Log()).size() >= 3, 5000);
    manager.StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(manager.IsFinishAllThread(), 5000);
    m_rig.m_services.m_manager = nullptr;
    m_rig.m_services.m_searchSwitchSource = nullptr;

    const QList<QList<QByteArray>> searched = SearchedSwitches(m_rig.m_session.Log());
    QVERIFY(searched.size() >= 3);
    QVERIFY(searched.first().isEmpty());   // nothing known yet
    QList<QByteArray> first32;
    for (int i = 0; i < CNetworkManager::kSearchSwitchSlots; ++i)
        first32 << switches.at(i).m_macAddr;
    QCOMPARE(searched.last(), first32);
}

TZN_TEST_GUILESS_MAIN(TestNetworkSearchMany)
#include "tst_network_search_many.moc"
