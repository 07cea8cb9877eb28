// Bandwidth usage: the level of a port from two counter samples (bounds of
// every level, a counter wrap, a counter reset, a stack link), the first real
// level on the second sample of a port record the store just made, and the
// sampling query against the simulated switch on both roads (bulk and per
// port), with counters that run on between samples.

#include "model_info.h"
#include "network_manager.h"
#include "query_store.h"
#include "sim_rig.h"
#include "tzn_port_records.h"

#include "test_main.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

namespace {

constexpr quint64 kTop = ~quint64(0); // 2^64 - 1

const QByteArray kPerPort = QByteArray::fromHex("024400000001");
const QByteArray kBulk = QByteArray::fromHex("024400000002");

const char kScenario[] = R"({
  "agents": [
    {"name": "perport", "mac": "02:44:00:00:00:01", "model": "GRV8796P-10G",
     "params": [
       {"key": "status-counter-octet-tx", "index": 1, "value": 0, "step": 62500000},
       {"key": "status-counter-octet-rx", "index": 1, "value": 5000, "step": 0}
     ]},
    {"name": "bulk", "mac": "02:44:00:00:00:02", "model": "GRV8796P-10G",
     "ext": [{"key": "status-port-all", "members": [
       {"unit": 1, "error": 0, "ports": [
         {"port": 1, "error": 0, "attributes": [{"id": 3, "value": 7000, "error": 0},
                                               {"id": 4, "value": 9000, "error": 0}]}]}]}]}
  ]
})";

class CSampleStore : public CQueryStore
{
public:
    void PutSwitch(const QByteArray &mac, int portCount, int thirteenth)
    {
        StModelFuncInfo func;
        func.SetValue(12, thirteenth);
        PutRecord(mac, QStringLiteral("GRV8796P-10G"), portCount, func);
    }
    StModelPortInfo Port(const QByteArray &mac, int port)
    {
        QList<StModelPortInfo> ports;
        GetModelPortInfo(mac, ports);
        for (const StModelPortInfo &info : ports) {
            if (info.GetPort() == port)
                return info;
        }
        return StModelPortInfo();
    }
    bool HasPort(const QByteArray &mac, int port)
    {
        QList<StModelPortInfo> ports;
        GetModelPortInfo(mac, ports);
        for (const StModelPortInfo &info : ports) {
            if (info.GetPort() == port)
                return true;
        }
        return false;
    }
};

} // namespace

class TestBandwidthUsage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // ---- The level of one direction ----
    void level_data();
    void level();
    void sampleSequence();
    void firstLevelOnSecondSample_data();
    void firstLevelOnSecondSample();

    // ---- The query against the simulated switch ----
    void perPortRoad();
    void perPortAbortedByStopByte();
    void bulkRoad();

private:
    CSimRig m_rig;
    CSampleStore *m_store = nullptr;
    CNetworkManager m_manager;
    bool m_simReady = false;
};

void TestBandwidthUsage::initTestCase()
{
    if (!CSimSession::Available())
        return; // the level tests need no switch
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 300, &error), qPrintable(error));
    m_store = new CSampleStore;
    m_rig.m_services.m_store = m_store;
    m_rig.m_services.m_manager = &m_manager;
    QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
    m_simReady = true;
}

void TestBandwidthUsage::cleanupTestCase()
{
    if (!m_simReady)
        return;
    QString error;
    const bool stopped = m_rig.Stop(&error);
    delete m_store;
    m_store = nullptr;
    QVERIFY2(stopped, qPrintable(error));
}

void TestBandwidthUsage::level_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<quint64>("lastTime");
    QTest::addColumn<quint64>("now");
    QTest::addColumn<quint64>("last");
    QTest::addColumn<quint64>("current");
    QTest::addColumn<int>("level");

    // One second between the samples unless the row says otherwise.
    QTest::newRow("1G 50 %") << 6 << quint64(1000) << quint64(2000) << quint64(0) << quint64(62500000) << 5;
    QTest::newRow("10M 1 %") << 2 << quint64(1000) << quint64(2000) << quint64(0) << quint64(12500) << 0;
    QTest::newRow("10M just below 7.5 %") << 3 << quint64(1000) << quint64(2000) << quint64(0) << quint64(93749) << 0;
    QTest::newRow("10M 7.5 %") << 3 << quint64(1000) << quint64(2000) << quint64(0) << quint64(93750) << 1;
    QTest::newRow("10M 75 %") << 2 << quint64(1000) << quint64(2000) << quint64(0) << quint64(937500) << 8;
    QTest::newRow("100M 25 %") << 4 << quint64(1000) << quint64(2000) << quint64(0) << quint64(3125000) << 3;
    QTest::newRow("100M just below 25 %") << 5 << quint64(1000) << quint64(2000) << quint64(0) << quint64(3124999)
                                          << 2;
    QTest::newRow("1G 95 %") << 6 << quint64(1000) << quint64(2000) << quint64(0) << quint64(118750000) << 10;
    QTest::newRow("1G just below 95 %") << 6 << quint64(1000) << quint64(2000) << quint64(0) << quint64(118749999)
                                        << 9;
    QTest::newRow("10G 50 %") << 7 << quint64(1000) << quint64(2000) << quint64(0) << quint64(625000000) << 5;
    QTest::newRow("2.5G 15 %") << 9 << quint64(1000) << quint64(2000) << quint64(0) << quint64(46875000) << 2;
    QTest::newRow("5G 85 %") << 10 << quint64(1000) << quint64(2000) << quint64(0) << quint64(531250000) << 9;
    QTest::newRow("25G 15 %") << 13 << quint64(1000) << quint64(2000) << quint64(0) << quint64(468750000) << 2;
    QTest::newRow("100G 65 %") << 16 << quint64(1000) << quint64(2000) << quint64(0) << quint64(8125000000ULL) << 7;
    QTest::newRow("1G over half a second") << 6 << quint64(1000) << quint64(1500) << quint64(0)
                                           << quint64(31250000) << 5;
    QTest::newRow("no nominal rate, traffic") << 11 << quint64(1000) << quint64(2000) << quint64(0) << quint64(1) << 1;
    QTest::newRow("unchanged counter") << 6 << quint64(1000) << quint64(2000) << quint64(500) << quint64(500) << 0;
    QTest::newRow("no earlier sample") << 6 << quint64(0) << quint64(2000) << quint64(0) << quint64(62500000) << 0;
    QTest::newRow("same millisecond") << 6 << quint64(2000) << quint64(2000) << quint64(0) << quint64(1)
                                      << StModelPortInfo::kNoTimePassed;
    // A counter that passed 2^64: new + 2^64 - last octets moved.
    QTest::newRow("wrap") << 6 << quint64(1000) << quint64(2000) << (kTop - 999) << quint64(62499000) << 5;
    // Backwards by a large step: the device restarted or cleared its
    // counters; no 100 % spike.
    QTest::newRow("reset") << 6 << quint64(1000) << quint64(2000) << quint64(5000000000ULL) << quint64(100)
                           << StModelPortInfo::kCounterReset;
    QTest::newRow("reset to zero") << 11 << quint64(1000) << quint64(2000) << quint64(7) << quint64(0)
                                   << StModelPortInfo::kCounterReset;
}

void TestBandwidthUsage::level()
{
    QFETCH(int, code);
    QFETCH(quint64, lastTime);
    QFETCH(quint64, now);
    QFETCH(quint64, last);
    QFETCH(quint64, current);
    QFETCH(int, level);
    QCOMPARE(StModelPortInfo::CalcTrafficLevel(code, lastTime, now, last, current), level);
}

void TestBandwidthUsage::sampleSequence()
{
    StModelPortInfo port;
    port.SetPortStatus(6);
    const auto sample = [&port](quint64 rx, quint64 tx, qint64 now) {
        port.UpdateTrafficLevelsAt(rx, tx, now);
        return QStringLiteral("%1/%2").arg(port.GetRxUsageLevel()).arg(port.GetTxUsageLevel());
    };
    QCOMPARE(sample(0, 0, 1000), QStringLiteral("0/0")); // first sample: a baseline only
    QCOMPARE(sample(12500000, 62500000, 2000), QStringLiteral("1/5"));
    // The device restarted: no spike, and the next sample counts from it.
    QCOMPARE(sample(12500000, 100, 3000), QStringLiteral("0/0"));
    QCOMPARE(sample(12500000, 100 + 62500000, 4000), QStringLiteral("0/5"));
    // A sample in the same millisecond is dropped.
    QCOMPARE(sample(0, 0, 4000), QStringLiteral("0/5"));
    QCOMPARE(port.GetLastSampleTime(), qint64(4000));

    // A stack link stores no counters; when the link comes back as a
    // normal link its first sample is a baseline, not a jump from zero.
    port.SetPortStatus(StModelPortInfo::kStackLinkCode);
    QCOMPARE(sample(0, 0, 5000), QStringLiteral("0/0"));
    QCOMPARE(sample(0, 0, 6000), QStringLiteral("0/0"));
    port.SetPortStatus(6);
    QCOMPARE(sample(900000000, 900000000, 7000), QStringLiteral("0/0"));
    QCOMPARE(sample(900000000 + 62500000, 900000000, 8000), QStringLiteral("5/0"));
}

void TestBandwidthUsage::firstLevelOnSecondSample_data()
{
    QTest::addColumn<bool>("detailReadFirst");
    // The detail read makes the port record (no traffic sample), or the
    // first traffic sample makes it.
    QTest::newRow("record from the detail read") << true;
    QTest::newRow("record from the first sample") << false;
}

void TestBandwidthUsage::firstLevelOnSecondSample()
{
    // The store's own path: the first sample comes in the record's first
    // millisecond, as it does when the bandwidth read follows the detail
    // read at once. That sample is the baseline; the next one gives the
    // level (0, 5, 5 ..., not 0, 0, 5).
    QFETCH(bool, detailReadFirst);
    CSampleStore store;
    store.PutSwitch(kPerPort, 1, 0);
    const auto sample = [&store](quint64 tx) {
        return store.SetModelPortInfo(kPerPort, 1, 6, static_cast<quint32>(tx), 0, 0, 0, 0, 1, 0.0, 0, 3);
    };
    if (detailReadFirst)
        QCOMPARE(store.SetModelPortInfo(kPerPort, 1, 6, 0, 0, 0, 0, 0, 1, 0.0, 0, 2), 0);
    QCOMPARE(sample(1000), 0);
    QCOMPARE(store.Port(kPerPort, 1).GetTxUsageLevel(), 0);
    // A rate needs time between the samples; 125,000,000 octets give at
    // least level 1 on the 1G link for any gap up to 10 s.
    QTest::qSleep(20);
    QCOMPARE(sample(1000 + 125000000), 0);
    QVERIFY2(store.Port(kPerPort, 1).GetTxUsageLevel() >= 1,
             qPrintable(QString::number(store.Port(kPerPort, 1).GetTxUsageLevel())));
}

void TestBandwidthUsage::perPortRoad()
{
    if (!m_simReady)
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QVERIFY(m_rig.m_session.Clear());
    m_store->PutSwitch(kPerPort, 3, 0);
    // Port 1 a 1G link, port 2 a stack link, port 3 without a record.
    m_store->SetModelPortInfo(kPerPort, 1, 6, 0, 0, 0, 0, 3, 4, 12.5, 0, 2);
    m_store->SetModelPortInfo(kPerPort, 2, 8, 0, 0, 0, 0, 0, 1, 0.0, 0, 2);
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwDetailInfo_BandwidthUsage(&stop, &request, kPerPort), 0);
    QCOMPARE(Requests(m_rig.m_session.Log(QStringLiteral("perport"))),
             (QStringList{"status-counter-octet-tx[1]", "status-counter-octet-rx[1]"}));
    QVERIFY(!m_store->HasPort(kPerPort, 3));
    QCOMPARE(m_store->Port(kPerPort, 1).GetTxUsageLevel(), 0);
    // The PoE values of the detail read stay as they were.
    QCOMPARE(m_store->Port(kPerPort, 1).GetPoeSupply(), 12.5);

    // About a second later: the transmit counter ran on by 62,500,000.
    // The level is that step over the time the store measured between the
    // two samples, not over the planned second: 62,500,000 octets are 50 %
    // of the 1G link in 1 s (level 5), but 45 % at 1.11 s (4) and 35 % at
    // 1.43 s (3), as a loaded machine may take. So the level is judged
    // against the gap that was really measured, by the 0-10 bounds of a
    // percentage (below 7.5 % 0, below 15 % 1, below 25 % 2, then one level
    // per 10 % up to 10 from 95 %).
    const StModelPortInfo before = m_store->Port(kPerPort, 1);
    QTest::qWait(1000);
    QCOMPARE(m_store->GetSwDetailInfo_BandwidthUsage(&stop, &request, kPerPort), 0);
    const StModelPortInfo after = m_store->Port(kPerPort, 1);
    const qint64 gapMs = after.GetLastSampleTime() - before.GetLastSampleTime();
    QCOMPARE(after.GetLastTxOctets() - before.GetLastTxOctets(), qint64(62500000));
    QVERIFY(before.GetLastSampleTime() != StModelPortInfo::kNoSample);
    QVERIFY2(gapMs > 0, qPrintable(QString::number(gapMs)));
    // Octets per second truncated, then the share of the nominal 1e9 bit/s.
    const double percent = std::trunc(62500000.0 / (double(gapMs) / 1000.0)) * 8.0 * 100.0 / 1e9;
    int expected = 0;
    for (double bound : {7.5, 15.0, 25.0, 35.0, 45.0, 55.0, 65.0, 75.0, 85.0, 95.0})
        expected += percent >= bound ? 1 : 0;
    const int level = after.GetTxUsageLevel();
    QVERIFY2(level == expected, qPrintable(QStringLiteral("level %1, expected %2 for %3 % over %4 ms")
                                               .arg(level)
                                               .arg(expected)
                                               .arg(percent, 0, 'f', 2)
                                               .arg(gapMs)));
    qInfo("level %d for %.2f %% over the measured %lld ms", level, percent, static_cast<long long>(gapMs));
    QCOMPARE(m_store->Port(kPerPort, 1).GetRxUsageLevel(), 0);
    QCOMPARE(m_store->Port(kPerPort, 2).GetTxUsageLevel(), 0);

    // The switch clears its counters: level 0, not a 100 % spike.
    QJsonObject answer = m_rig.Sim(QStringLiteral("param perport status-counter-octet-tx index=1 1000 step=62500000"));
    QVERIFY2(!answer.contains(QStringLiteral("error")), qPrintable(CSimSession::JsonText(answer)));
    QTest::qWait(200);
    QCOMPARE(m_store->GetSwDetailInfo_BandwidthUsage(&stop, &request, kPerPort), 0);
    QCOMPARE(m_store->Port(kPerPort, 1).GetTxUsageLevel(), 0);
    QCOMPARE(m_store->Port(kPerPort, 1).GetLastTxOctets(), qint64(1000));
}

void TestBandwidthUsage::perPortAbortedByStopByte()
{
    if (!m_simReady)
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    m_store->PutSwitch(kPerPort, 1, 0);
    m_store->SetModelPortInfo(kPerPort, 1, 6, 0, 0, 0, 0, 0, 1, 0.0, 0, 2);
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwDetailInfo_BandwidthUsage(&stop, &request, kPerPort), 0);
    const qint64 sampled = m_store->Port(kPerPort, 1).GetLastTxOctets();
    QVERIFY(m_rig.m_session.Clear());
    request.store(1);
    QCOMPARE(m_store->GetSwDetailInfo_BandwidthUsage(&stop, &request, kPerPort), -1);
    // The first counter was asked; nothing of the sample was stored.
    QCOMPARE(Requests(m_rig.m_session.Log(QStringLiteral("perport"))), QStringList{"status-counter-octet-tx[1]"});
    QCOMPARE(m_store->Port(kPerPort, 1).GetLastTxOctets(), sampled);
}

void TestBandwidthUsage::bulkRoad()
{
    if (!m_simReady)
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QVERIFY(m_rig.m_session.Clear());
    m_store->PutSwitch(kBulk, 2, 0x10);
    m_store->SetModelPortInfo(kBulk, 1, 6, 0, 0, 0, 0, 0, 1, 0.0, 0, 2);
    m_store->SetModelPortInfo(kBulk, 2, 8, 0, 0, 0, 0, 0, 1, 0.0, 0, 2);
    TznThreadFlag stop{0};
    TznThreadFlag request{0};
    QCOMPARE(m_store->GetSwDetailInfo_BandwidthUsage(&stop, &request, kBulk), 0);
    // One exchange for every port.
    QCOMPARE(Requests(m_rig.m_session.Log(QStringLiteral("bulk"))), QStringList{"status-port-all"});
    QCOMPARE(m_store->Port(kBulk, 1).GetLastTxOctets(), qint64(9000)); // attribute 4
    QCOMPARE(m_store->Port(kBulk, 1).GetLastRxOctets(), qint64(7000)); // attribute 3

    // A linked port that the reply does not carry ends the query.
    m_store->SetModelPortInfo(kBulk, 2, 6, 0, 0, 0, 0, 0, 1, 0.0, 0, 2);
    QCOMPARE(m_store->GetSwDetailInfo_BandwidthUsage(&stop, &request, kBulk), -1);
}

TZN_TEST_GUILESS_MAIN(TestBandwidthUsage)
#include "tst_bandwidth_usage.moc"
