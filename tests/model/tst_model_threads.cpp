// The store's worker threads as the main window drives them: the
// all-information sweep comes one interval after the start and a request
// restarts that waiting or ends a sweep in progress; the close reports which
// thread still runs and deletes what has ended; the interface change waits
// with a bound and leaves the common-information thread running; the Dante
// name threads are one per MAC, reaped, and find nothing without Dante. The
// network manager is a real one whose refresh seam the test observes.

#include "log_capture.h"
#include "model_info.h"
#include "model_update_threads.h"
#include "network_controller.h"
#include "network_manager.h"
#include "search_reply.h"
#include "test_helpers.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0250000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

// The network manager with its links, recording what the store asks of it.
// While m_hold is set, a device refresh does not return (a slow device);
// with m_honourFlags it still gives up on the caller's stop or request byte.
class CProbeManager : public CNetworkManager
{
public:
    int UpdateModelInfoAll(const std::atomic<uint8_t> *stop, const std::atomic<uint8_t> *request,
                           const QByteArray &mac) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_refreshed.append(qMakePair(mac, m_clock.elapsed()));
        }
        QElapsedTimer held;
        held.start();
        while (m_hold.load() && held.elapsed() < 60000) {
            if (m_honourFlags.load() && (stop->load() || request->load()))
                break;
            QThread::msleep(2);
        }
        return 0;
    }
    int StartVlanInfoUpdateThread(const QByteArray &mac, int portCount) override
    {
        Record(QStringLiteral("vlan %1 %2").arg(QString::fromLatin1(mac.toHex())).arg(portCount));
        return 0;
    }
    int StartIpAddrUpdateThread(const QByteArray &mac) override
    {
        Record(QStringLiteral("ip %1").arg(QString::fromLatin1(mac.toHex())));
        return 0;
    }
    int UpdateTermConnectInfo(const std::atomic<uint8_t> *, const std::atomic<uint8_t> *,
                              const QByteArray &mac) override
    {
        Record(QStringLiteral("learn %1").arg(QString::fromLatin1(mac.toHex())));
        return 0;
    }
    int NotifyTermConnectInfoForceUpdateRequest(const QByteArray &mac, int flag) override
    {
        Record(QStringLiteral("terminals %1 %2").arg(QString::fromLatin1(mac.toHex())).arg(flag));
        return 0;
    }

    // The refreshed MACs with the time of the call (ms since Reset()).
    // Whole copies: a copy that still shared the list's storage would be
    // read here while the store's thread appends in place.
    QList<QPair<QByteArray, qint64>> Refreshed()
    {
        QMutexLocker lock(&m_mutex);
        QList<QPair<QByteArray, qint64>> copy = m_refreshed;
        copy.detach();
        return copy;
    }
    QStringList Calls()
    {
        QMutexLocker lock(&m_mutex);
        QStringList copy = m_calls;
        copy.detach();
        return copy;
    }
    // Milliseconds on the clock of Refreshed() since the last Reset().
    qint64 Now()
    {
        QMutexLocker lock(&m_mutex);
        return m_clock.elapsed();
    }
    void Reset()
    {
        QMutexLocker lock(&m_mutex);
        m_refreshed.clear();
        m_calls.clear();
        m_clock.start();
        m_hold.store(false);
        m_honourFlags.store(true);
    }

    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_honourFlags{true};

private:
    void Record(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(call);
    }

    QMutex m_mutex;
    QElapsedTimer m_clock;
    QList<QPair<QByteArray, qint64>> m_refreshed;
    QStringList m_calls;
};

// The main window's side; while m_holdNearest is set, asking for the PC's
// switch does not return (a window busy elsewhere), which holds a common
// sweep between two devices.
class CHoldingServices : public CTestServices
{
public:
    QByteArray GetMACAddressNearestNode() const override
    {
        if (m_holdNearest.load())
            m_held.store(true);
        QElapsedTimer held;
        held.start();
        while (m_holdNearest.load() && held.elapsed() < 60000)
            QThread::msleep(2);
        return CTestServices::GetMACAddressNearestNode();
    }

    std::atomic<bool> m_holdNearest{false};
    mutable std::atomic<bool> m_held{false};
};

// The store with a view of its threads.
class CThreadStore : public CModelInfo
{
public:
    // As the window does before it deletes the store: the threads end while
    // this object is still whole (they call its virtual functions).
    ~CThreadStore() override
    {
        StopRequestAllThread();
        for (int i = 0; i < 500 && !IsFinishAllThread(); ++i)
            QThread::msleep(10);
    }
    bool Runs(const QThread *thread) const { return thread && thread->isRunning(); }
    bool AllRuns() const { return Runs(m_modelInfoAllUpdateThread); }
    bool CmnRuns() const { return Runs(m_modelCmnInfoUpdateThread); }
    bool DetailRuns() const { return Runs(m_modelDetailInfoUpdateThread); }
    bool ConnectRuns() const { return Runs(m_modelConnectModelUpdateThread); }
    bool AnyThreadLeft() const
    {
        return m_modelInfoAllUpdateThread || m_modelCmnInfoUpdateThread || m_modelDetailInfoUpdateThread
               || m_modelConnectModelUpdateThread || m_modelThreadController;
    }
    int DevNameThreads()
    {
        QMutexLocker lock(&m_mutexDanteDevName);
        return m_danteDevNameUpdateThreadList.size();
    }
    void Add(const StModelDataInfo &record)
    {
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.append(record);
    }
};

// The last "Thread End Flg" value logged, or -1.
int LastEndFlags()
{
    const QStringList lines = TznLogCapture::LogLines();
    const QString tag = QStringLiteral("[CModelInfo] Thread End Flg : 0x");
    for (int i = lines.size() - 1; i >= 0; --i) {
        const int at = lines.at(i).indexOf(tag);
        if (at >= 0)
            return lines.at(i).mid(at + tag.size(), 8).toInt(nullptr, 16);
    }
    return -1;
}

} // namespace

class TestModelThreads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void firstSweepAfterOneInterval_data();
    void firstSweepAfterOneInterval();
    void requestEndsSweep();
    void finishReportsRunningThread();
    void forceUpdateAndRestart();
    void restartWaitIsBounded();
    void commonSweepInMacOrder();
    void connectModelReadsOnce();
    void danteNameThreadPerMac_data();
    void danteNameThreadPerMac();

private:
    CHoldingServices m_services;
    CTestStore m_netStore;
    std::unique_ptr<CProbeManager> m_manager;
};

void TestModelThreads::initTestCase()
{
    TznLogCapture::Install();
    m_services.m_store = &m_netStore;
    CMainWindowServices::SetServices(&m_services);
    m_manager.reset(new CProbeManager);
    m_services.m_manager = m_manager.get();
    // Switch 1 with devices 2, 3 and 4 on its ports 1 to 3.
    m_manager->UpdateNetworkInfo(MakeSearchReply(MacOf(1), {MacOf(2), MacOf(3), MacOf(4)}).get());
    QList<StConnectInfo> links;
    m_manager->GetConnectInfoList(links);
    QCOMPARE(links.size(), 3);
}

void TestModelThreads::cleanupTestCase()
{
    m_services.m_manager = nullptr;
    m_manager.reset();
    CMainWindowServices::SetServices(nullptr);
    TznLogCapture::Restore();
}

void TestModelThreads::init()
{
    m_manager->Reset();
    m_services.m_moniTimeIntTermInfo.store(1);
    m_services.m_moniTimeIntFuncStatus.store(10);
    m_services.m_selectedMac.clear();
    m_services.m_idle.store(false);
    m_services.m_holdNearest.store(false);
    m_services.m_controller = nullptr;
    TznLogCapture::Clear();
}

void TestModelThreads::firstSweepAfterOneInterval_data()
{
    QTest::addColumn<int>("requestAtMs");   // -1: no request
    QTest::addColumn<int>("earliestMs");

    QTest::newRow("no request: one interval") << -1 << 1000;
    QTest::newRow("a request restarts the waiting") << 500 << 1500;
}

void TestModelThreads::firstSweepAfterOneInterval()
{
    QFETCH(int, requestAtMs);
    QFETCH(int, earliestMs);

    CThreadStore store;
    m_manager->Reset();
    store.StartAllUpdateThread();
    if (requestAtMs >= 0) {
        QThread::msleep(requestAtMs);
        // The request restarts the wait: the first sweep is one interval
        // after it (later than planned on a busy machine).
        const qint64 requestedAt = m_manager->Now();
        if (!m_manager->Refreshed().isEmpty())
            QSKIP("the first interval ended before the request could be made (a busy machine)");
        store.NotifyModelInfoAllUpdateRequest();
        earliestMs = int(std::max<qint64>(earliestMs, requestedAt + 1000));
    }
    QVERIFY(WaitFor([&] { return m_manager->Refreshed().size() >= 3; }, earliestMs + 30000));
    const auto refreshed = m_manager->Refreshed();
    // Not before its interval; how soon after it is a figure of the machine.
    QVERIFY2(refreshed.first().second >= earliestMs, qPrintable(QString::number(refreshed.first().second)));
    // Each link's child, in list order.
    QCOMPARE(refreshed.at(0).first, MacOf(2));
    QCOMPARE(refreshed.at(1).first, MacOf(3));
    QCOMPARE(refreshed.at(2).first, MacOf(4));
    QVERIFY(TznLogCapture::LogLines().filter(QStringLiteral("@@ [Timeout] ModelInfoAllUpdateThread @@@@@")).size()
            >= 1);
}

void TestModelThreads::requestEndsSweep()
{
    CThreadStore store;
    m_manager->Reset();
    m_manager->m_hold.store(true);
    store.StartAllUpdateThread();
    QVERIFY(WaitFor([&] { return m_manager->Refreshed().size() == 1; }, 30000));

    QElapsedTimer sinceRequest;
    sinceRequest.start();
    store.NotifyModelInfoAllUpdateRequest();
    // The refresh in progress gives up on the request and the rest of the
    // sweep is dropped.
    QThread::msleep(300);
    QCOMPARE(m_manager->Refreshed().size(), 1);

    m_manager->m_hold.store(false);
    QVERIFY(WaitFor([&] { return m_manager->Refreshed().size() >= 2; }, 30000));
    QVERIFY2(sinceRequest.elapsed() >= 1000, qPrintable(QString::number(sinceRequest.elapsed())));
    QCOMPARE(m_manager->Refreshed().at(1).first, MacOf(2));   // a whole new sweep
}

void TestModelThreads::finishReportsRunningThread()
{
    CThreadStore store;
    m_manager->Reset();
    // A device refresh that does not look at the flags keeps the
    // all-information thread busy after the stop.
    m_manager->m_hold.store(true);
    m_manager->m_honourFlags.store(false);
    store.StartAllUpdateThread();
    QVERIFY(WaitFor([&] { return m_manager->Refreshed().size() == 1; }, 30000));

    store.StopRequestAllThread();
    bool finished = true;
    QVERIFY(WaitFor(
        [&] {
            finished = store.IsFinishAllThread();
            return LastEndFlags() == 0x7E;
        },
        30000));
    QVERIFY(!finished);
    QVERIFY(store.AllRuns());
    // The ended threads are gone already.
    QCOMPARE(store.NotifyModelCmnInfoAllUpdateRequest(), -1);
    QCOMPARE(store.NotifyModelDetailInfoUpdateRequest(), -1);

    m_manager->m_hold.store(false);
    QVERIFY(WaitFor([&] { return store.IsFinishAllThread(); }, 30000));
    QVERIFY(!store.AnyThreadLeft());
    TznLogCapture::Clear();
    QVERIFY(store.IsFinishAllThread());
    QVERIFY(TznLogCapture::LogLines().filter(QStringLiteral("Thread End Flg")).isEmpty());
}

void TestModelThreads::forceUpdateAndRestart()
{
    CThreadStore store;
    QVERIFY(WaitFor([&] { return store.CmnRuns(); }, 30000));
    m_manager->Reset();

    // Nothing selected: no force update.
    store.NotifyModelInfoForceUpdateRequest();
    QVERIFY(!store.DetailRuns());
    QVERIFY(m_manager->Calls().isEmpty());

    const QByteArray selected = MacOf(1);
    m_services.m_selectedMac = selected;
    store.NotifyModelInfoForceUpdateRequest();
    QVERIFY(store.DetailRuns());
    const QString hex = QString::fromLatin1(selected.toHex());
    QCOMPARE(m_manager->Calls(), QStringList() << QStringLiteral("vlan %1 %2").arg(hex).arg(store.GetModelDataInfoPortCnt(selected))
                                                 << QStringLiteral("ip %1").arg(hex)
                                                 << QStringLiteral("terminals %1 0").arg(hex));

    store.RestartModelInfoUpdateThread();
    QVERIFY(store.CmnRuns());
    QVERIFY(!store.DetailRuns());
    QVERIFY(store.AllRuns());
}

void TestModelThreads::restartWaitIsBounded()
{
    CThreadStore store;
    QVERIFY(WaitFor([&] { return store.CmnRuns(); }, 30000));
    store.Add(MakeRecord(MacOf(2), QStringLiteral("GRV8675-24G")));
    // A full sweep that cannot go on: the common-information thread does not
    // see its stop byte for a while.
    m_services.m_held.store(false);
    m_services.m_holdNearest.store(true);
    store.NotifyModelCmnInfoAllUpdateRequest();
    QVERIFY(WaitFor([&] { return m_services.m_held.load(); }, 30000));

    // The window calls it from its interface change's own thread.
    qint64 waited = -1;
    std::unique_ptr<QThread> caller(QThread::create([&] {
        QElapsedTimer clock;
        clock.start();
        store.RestartModelInfoUpdateThread();
        waited = clock.elapsed();
    }));
    caller->start();
    const bool returned = caller->wait(10000);
    m_services.m_holdNearest.store(false);
    caller->wait(); // released: a failed check never leaves it running
    // Returned, after waiting its whole bound (3 s) for the busy thread.
    QVERIFY(returned);
    QVERIFY2(waited >= 2500, qPrintable(QString::number(waited)));
    // The busy thread was not left stopped: it goes on polling.
    QThread::msleep(200);
    QVERIFY(store.CmnRuns());
}

void TestModelThreads::commonSweepInMacOrder()
{
    CThreadStore store;
    QVERIFY(WaitFor([&] { return store.CmnRuns(); }, 30000));
    // Added out of order; 5 has no model name, 6 is in no tree and is not
    // the PC's switch.
    store.Add(MakeRecord(MacOf(4), QStringLiteral("GRV8675-24G")));
    store.Add(MakeRecord(MacOf(2), QStringLiteral("GRV8675-24G")));
    store.Add(MakeRecord(MacOf(5), QString()));
    store.Add(MakeRecord(MacOf(6), QStringLiteral("GRV8675-24G")));
    store.Add(MakeRecord(MacOf(3), QStringLiteral("GRV8675-24G")));
    QList<StCompareMatchInfo> tree;
    m_manager->GetCompareMatchInfoList(tree);
    QVERIFY(!tree.isEmpty());

    const QString tag = QStringLiteral("ModelCmnInfoUpdateThread.");
    QCOMPARE(store.NotifyModelCmnInfoAllUpdateRequest(), 0);
    QVERIFY(WaitFor([&] { return TznLogCapture::LogLines().filter(tag).size() >= 3; }, 30000));
    QThread::msleep(100);
    QStringList visited;
    for (const QString &line : TznLogCapture::LogLines().filter(tag))
        visited << line.section(QLatin1Char('['), -1).section(QLatin1Char(']'), 0, 0);
    QCOMPARE(visited, QStringList() << ConvertMacAddressToString(MacOf(2)) << ConvertMacAddressToString(MacOf(3))
                                    << ConvertMacAddressToString(MacOf(4)));
}

void TestModelThreads::connectModelReadsOnce()
{
    CThreadStore store;
    // Below switch 1: 2 is a switch, 3 and 4 are unknown devices.
    store.Add(MakeRecord(MacOf(2), QStringLiteral("GRV8675-24G")));
    store.RequestModelConnectModelUpdate(MacOf(1));
    QVERIFY(WaitFor([&] { return m_manager->Calls().size() == 1; }, 30000));
    QVERIFY(WaitFor([&] { return !store.ConnectRuns(); }, 30000));
    QCOMPARE(m_manager->Calls(), QStringList() << QStringLiteral("learn %1").arg(QString::fromLatin1(MacOf(1).toHex())));

    // It ended by itself and starts again on the next request.
    store.RequestModelConnectModelUpdate(MacOf(1));
    QVERIFY(WaitFor([&] { return m_manager->Calls().size() == 2; }, 30000));
}

void TestModelThreads::danteNameThreadPerMac_data()
{
    QTest::addColumn<bool>("withController");

    QTest::newRow("no controller") << false;
    QTest::newRow("controller without Dante") << true;
}

void TestModelThreads::danteNameThreadPerMac()
{
    QFETCH(bool, withController);

    std::unique_ptr<CNetworkController> controller;
    if (withController) {
        controller.reset(new CNetworkController);
        m_services.m_controller = controller.get();
    }
    const QByteArray mac = MacOf(0x20);
    {
        CThreadStore store;
        StModelDataInfo record = MakeRecord(mac, QStringLiteral(""));
        store.Add(record);

        store.StartDanteDevNameUpdateThread(mac);
        store.StartDanteDevNameUpdateThread(mac);
        QCOMPARE(store.DevNameThreads(), 1);
        // Listed until reaped, whether it still runs or has ended.
        QVERIFY(WaitFor([&] { return store.IsFinishDanteDevNameUpdateThread(); }, 30000));
        QCOMPARE(store.DevNameThreads(), 0);

        store.StartDanteDevNameUpdateThread(mac);
        QCOMPARE(store.DevNameThreads(), 1);
        store.StartDanteDevNameUpdateThread(MacOf(0x21));
        QCOMPARE(store.DevNameThreads(), 2);
        // The reaper deletes them once they have ended.
        store.StartAllUpdateThread();
        QVERIFY(WaitFor([&] { return store.DevNameThreads() == 0; }, 30000));
        QVERIFY(store.IsFinishDanteMakerUpdateThread());

        // Nothing was found, so nothing was stored.
        StModelDataInfo after;
        store.GetModelDataInfo(mac, after);
        QCOMPARE(after.GetModelName(), QString());
        QVERIFY(!after.GetDanteFlag());
        const int failures =
            TznLogCapture::LogLines().filter(QStringLiteral("GetDanteDeviceName Failed")).size();
        QCOMPARE(failures, withController ? 3 : 0);
    }
    m_services.m_controller = nullptr;
}

TZN_TEST_GUILESS_MAIN(TestModelThreads)
#include "tst_model_threads.moc"
