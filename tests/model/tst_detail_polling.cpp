// The detail polling threads with short intervals: the function-status
// poll's cadence, its request served at once, and its hold while the agent
// list view is shown, the bandwidth sampler that ends a running sample on a
// new request, the Dante clock sweeper's coalescing of requests (also with
// polling off), and the agent poller that skips agents missing from the
// network.

#include "detail_polling_threads.h"
#include "model_info.h"
#include "network_manager.h"
#include "private_home.h"
#include "slave_info_update_thread.h"
#include "test_helpers.h"
#include "test_services.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

const QByteArray kSwitch = QByteArray::fromHex("024500000001");

// Counts the function-status signals (with their times) and hands out a
// settable bandwidth interval and agent rows.
class CPollServices : public CTestServices
{
public:
    void EmitUpdateFuncStatus() override
    {
        QMutexLocker lock(&m_mutex);
        m_funcStatusTimes.append(m_clock.elapsed());
    }
    int GetMoniTimeIntBandwidthusage() const override { return m_bandwidthInterval.load(); }
    int GetSlavesInfo(const char *, int, QList<SlavesInfo> *out) const override
    {
        if (!out)
            return -1;
        *out = m_rows;
        return 0;
    }
    QList<qint64> FuncStatusTimes()
    {
        QMutexLocker lock(&m_mutex);
        return m_funcStatusTimes;
    }
    void Restart()
    {
        QMutexLocker lock(&m_mutex);
        m_funcStatusTimes.clear();
        m_clock.start();
    }

    std::atomic<int> m_bandwidthInterval{3};
    QList<SlavesInfo> m_rows;

private:
    QMutex m_mutex;
    QElapsedTimer m_clock;
    QList<qint64> m_funcStatusTimes;
};

// A store whose bandwidth sample runs until its stop or request byte asks
// it to end (bounded), and that records what the agent poller asks.
class CPollStore : public CTestStore
{
public:
    int GetModelType(const QByteArray &) override { return 0; }
    int GetSwDetailInfo_BandwidthUsage(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                                       const QByteArray &) override
    {
        m_samplesStarted.fetch_add(1);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            if (stop->load() == 1 || request->load() == 1) {
                m_samplesAborted.fetch_add(1);
                return -1;
            }
            QThread::msleep(5);
        }
        return 0;
    }
    std::atomic<int> m_samplesStarted{0};
    std::atomic<int> m_samplesAborted{0};
};

} // namespace

class TestDetailPolling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void funcStatusCadence();
    void funcStatusRequestServedAtOnce();
    void funcStatusHeldInAgentView();
    void bandwidthNewRequestEndsRunningSample();
    void bandwidthKinds();
    void danteClockRequestsCoalesce_data();
    void danteClockRequestsCoalesce();
    void managerSwitchesPollingOnAndOff();
    void agentPollerOnlyInAgentView();

private:
    QTemporaryDir m_home;
    CPollServices m_services;
    CPollStore m_store;
};

void TestDetailPolling::initTestCase()
{
    // The network manager reads and writes its history files there.
    QVERIFY(m_home.isValid());
    QVERIFY(UsePrivateHome(m_home.path()));
}

void TestDetailPolling::init()
{
    m_services.m_store = &m_store;
    m_services.m_selectedMac = kSwitch;
    m_services.m_dispSlavesMode = 0;
    m_services.m_moniTimeIntFuncStatus.store(1);
    m_services.m_bandwidthInterval.store(1);
    m_services.m_danteEnable = true;
    m_services.Restart();
    m_store.m_samplesStarted.store(0);
    m_store.m_samplesAborted.store(0);
    CMainWindowServices::SetServices(&m_services);
}

void TestDetailPolling::cleanup()
{
    CMainWindowServices::SetServices(nullptr);
}

void TestDetailPolling::funcStatusCadence()
{
    CUpdateFuncStatus thread(nullptr);
    thread.UpdateRequest();
    // One signal per interval (1 s), never sooner, tested every 500 ms.
    QTRY_VERIFY_WITH_TIMEOUT(m_services.FuncStatusTimes().size() >= 3, 30000);
    thread.StopRequest();
    QVERIFY(thread.wait(10000));
    const QList<qint64> times = m_services.FuncStatusTimes();
    for (int i = 1; i < times.size(); ++i)
        QVERIFY2(times.at(i) - times.at(i - 1) >= 950, qPrintable(QString::number(times.at(i) - times.at(i - 1))));
    // Ended by the stop request, and ready to be started again.
    m_services.Restart();
    thread.UpdateRequest();
    QTRY_VERIFY_WITH_TIMEOUT(!m_services.FuncStatusTimes().isEmpty(), 30000);
    thread.StopRequest();
    QVERIFY(thread.wait(10000));
}

void TestDetailPolling::funcStatusRequestServedAtOnce()
{
    // An interval far longer than any wait here: a signal that comes can
    // only be the request's, served at once rather than at the interval.
    m_services.m_moniTimeIntFuncStatus.store(600);
    CUpdateFuncStatus thread(nullptr);
    thread.UpdateRequest();
    QTRY_COMPARE_WITH_TIMEOUT(m_services.FuncStatusTimes().size(), 1, 60000);
    // A request while the thread waits out its interval.
    thread.UpdateRequest();
    QTRY_COMPARE_WITH_TIMEOUT(m_services.FuncStatusTimes().size(), 2, 60000);
    thread.StopRequest();
    QVERIFY(thread.wait(10000));
}

void TestDetailPolling::funcStatusHeldInAgentView()
{
    m_services.m_dispSlavesMode = 1;
    m_services.m_moniTimeIntFuncStatus.store(600);
    CUpdateFuncStatus thread(nullptr);
    thread.UpdateRequest();
    QTest::qWait(1200);
    QCOMPARE(m_services.FuncStatusTimes().size(), 0);
    // Back in the map view: the pending request is served at once (the
    // interval is far longer than this wait).
    m_services.m_dispSlavesMode = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!m_services.FuncStatusTimes().isEmpty(), 60000);
    thread.StopRequest();
    QVERIFY(thread.wait(10000));
}

void TestDetailPolling::bandwidthNewRequestEndsRunningSample()
{
    CUpdateBandwidthUsage thread(nullptr);
    thread.UpdateRequest();
    QTRY_COMPARE_WITH_TIMEOUT(m_store.m_samplesStarted.load(), 1, 30000);
    thread.UpdateRequest();
    // The running sample gives up, and the next one starts on the next turn.
    QTRY_COMPARE_WITH_TIMEOUT(m_store.m_samplesAborted.load(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_store.m_samplesStarted.load(), 2, 30000);
    thread.StopRequest();
    QVERIFY(thread.wait(5000));
    QCOMPARE(m_store.m_samplesAborted.load(), 2);
}

void TestDetailPolling::bandwidthKinds()
{
    CUpdateBandwidthUsage thread(nullptr);
    // Dante devices and access points get no sample; unknown kinds fail.
    QCOMPARE(thread.GetBandwidthUsage(kSwitch, 1), 0);
    QCOMPARE(thread.GetBandwidthUsage(kSwitch, 2), 0);
    QCOMPARE(thread.GetBandwidthUsage(kSwitch, 4), -1);
    QCOMPARE(m_store.m_samplesStarted.load(), 0);
}

void TestDetailPolling::danteClockRequestsCoalesce_data()
{
    QTest::addColumn<int>("interval");
    QTest::newRow("one second") << 1;
    // Polling off: the sweeps still keep their floor apart.
    QTest::newRow("polling off") << 0;
}

void TestDetailPolling::danteClockRequestsCoalesce()
{
    QFETCH(int, interval);
    m_services.m_moniTimeIntFuncStatus.store(interval);
    CGetDanteClockStatusThread thread(nullptr);
    thread.StartThread();
    QVERIFY(thread.isRunning());
    // Several requests give one sweep at the end of the current interval.
    emit thread.GetClockStatusSignal();
    emit thread.GetClockStatusSignal();
    emit thread.GetClockStatusSignal();
    // The sweep takes the request between the last look that still saw it
    // and the first that did not.
    QElapsedTimer clock;
    clock.start();
    qint64 lastSeen = clock.elapsed();
    while (thread.GetPeriodicRequest() != 0 && clock.elapsed() < 30000) {
        lastSeen = clock.elapsed();
        QTest::qWait(10);
    }
    QCOMPARE(thread.GetPeriodicRequest(), uint8_t(0));
    // That sweep began a new interval: the next request waits for its end
    // rather than being swept at once. Judged only while that end cannot
    // have come yet (the sweeps are at least kMinSweepIntervalMs apart).
    emit thread.GetClockStatusSignal();
    QTest::qWait(300);
    const uint8_t pending = thread.GetPeriodicRequest();
    if (clock.elapsed() < lastSeen + CGetDanteClockStatusThread::kMinSweepIntervalMs)
        QCOMPARE(pending, uint8_t(1));
    QTRY_COMPARE_WITH_TIMEOUT(thread.GetPeriodicRequest(), uint8_t(0), 30000);
    thread.StopRequest();
    QVERIFY(thread.wait(30000));
    // Dante support off: the thread ends at once.
    m_services.m_danteEnable = false;
    CGetDanteClockStatusThread off(nullptr);
    off.StartThread();
    QVERIFY(off.wait(30000));
}

void TestDetailPolling::managerSwitchesPollingOnAndOff()
{
    CNetworkManager manager;
    QCOMPARE(manager.NotifyFuncStatusChange(true), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_services.FuncStatusTimes().isEmpty(), 30000);
    QCOMPARE(manager.NotifyFuncStatusChange(false), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.GetUpdateFuncStatusThread()->isRunning(), 30000);
    QCOMPARE(manager.NotifyBandwidthUsageChange(true), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_store.m_samplesStarted.load(), 1, 30000);
    manager.StopRequestAllThread();
    QTRY_VERIFY_WITH_TIMEOUT(manager.IsFinishAllThread(), 30000);
}

void TestDetailPolling::agentPollerOnlyInAgentView()
{
    m_services.ClearEmitted();
    CSlaveInfoUpdateThread thread(nullptr);
    thread.start();
    // The map view is shown: the refresh request is dropped without a redraw.
    thread.UpdateRequest();
    QTRY_COMPARE_WITH_TIMEOUT(thread.GetUpdateRequest(), uint8_t(0), 30000);
    QVERIFY(!m_services.Emitted().contains(QStringLiteral("NotifyNetworkStateUpdate")));
    // The agent list view: the rows are refreshed and the tables redrawn.
    m_services.m_dispSlavesMode = 1;
    thread.UpdateRequest();
    QTRY_VERIFY_WITH_TIMEOUT(m_services.Emitted().contains(QStringLiteral("NotifyNetworkStateUpdate")),
                             30000);
    thread.StopRequest();
    QVERIFY(thread.wait(5000));
}

TZN_TEST_GUILESS_MAIN(TestDetailPolling)
#include "tst_detail_polling.moc"
