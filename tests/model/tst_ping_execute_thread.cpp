// The alive check: only a plain IPv4 address ever reaches the ping program,
// the failure count and the reports follow the results (a stand-in program
// gives the exit codes a test needs; only "no reply" counts, ping's own
// failures leave the state unknown and are logged once), a missing program is
// reported once and retried at the interval, a stop ends a ping at once, and a real ping
// between two private network namespaces goes up, down and up again while
// tshark counts one echo request per interval.

#include "far_capture.h"
#include "log_capture.h"
#include "netns_link.h"
#include "ping_execute_thread.h"
#include "ping_runner.h"
#include "test_helpers.h"
#include "test_services.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

const QByteArray kSwitch = QByteArray::fromHex("0a0000000001");
const QByteArray kDevice = QByteArray::fromHex("0a0000000002");
constexpr uint kPort = 7;

class CPingServices : public CTestServices
{
public:
    int GetMoniTimeIntExecution() const override { return m_interval.load(); }
    int GetMoniTimeWaitResponse() const override { return m_wait.load(); }
    int GetMoniNumDownDetect() const override { return m_downCount.load(); }
    std::atomic<int> m_interval{1};
    std::atomic<int> m_wait{1};
    std::atomic<int> m_downCount{3};
};

// What the thread reported, in order (signals arrive on the ping thread).
class CPingReports : public QObject
{
    Q_OBJECT
public:
    QList<int> States() const
    {
        QMutexLocker lock(&m_mutex);
        return m_states;
    }
    QList<QByteArray> Switches() const
    {
        QMutexLocker lock(&m_mutex);
        return m_switches;
    }
    int Downs() const
    {
        QMutexLocker lock(&m_mutex);
        return m_downs;
    }
    // The number of the run (1, 2, ...) that made each report.
    QList<int> ReportingRuns() const
    {
        QMutexLocker lock(&m_mutex);
        return m_runs;
    }
    std::atomic<int> m_finished{0};
    std::atomic<CPingExecuteThread *> m_thread{nullptr};
    // When set, the report of that number (1, 2, ...) stops the thread: it
    // comes on the ping thread between two runs, so no run starts after it.
    std::atomic<int> m_stopAtReport{0};

public slots:
    void OnChanged(const QByteArray &switchMac, uint, ePingResultState state, const QByteArray &)
    {
        QMutexLocker lock(&m_mutex);
        m_states << state;
        m_switches << switchMac;
        CPingExecuteThread *thread = m_thread.load();
        m_runs << (thread ? thread->GetPingRunCount() : 0);
        if (thread && m_states.size() == m_stopAtReport.load())
            thread->StopRequest();
    }
    void OnDown(const QByteArray &, uint, const QByteArray &)
    {
        QMutexLocker lock(&m_mutex);
        ++m_downs;
    }
    void OnFinished(uint) { m_finished.fetch_add(1); }

private:
    mutable QMutex m_mutex;
    QList<int> m_states;
    QList<QByteArray> m_switches;
    QList<int> m_runs;
    int m_downs = 0;
};

int StoredState(CTestStore &store)
{
    StModelDataInfo record;
    store.GetModelDataInfo(kDevice, record);
    int position = 0;
    if (!record.FindPortSurvivalInfo(static_cast<int>(kPort), position))
        return -1;
    return record.GetPortSurvivalInfoList().at(position).GetConfirmState();
}

} // namespace

class TestPingExecuteThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusesWhatIsNoAddress_data();
    void refusesWhatIsNoAddress();
    void resultsAndReports_data();
    void resultsAndReports();
    void newTargetsAreReportedAgain_data();
    void newTargetsAreReportedAgain();
    void aPortNoLongerWatchedTakesNoReport();
    void missingProgramReportedOnceAndPaced();
    void stopEndsARunningPing();
    void realPingBetweenNamespaces();
    void replyRoundTrip_data();
    void replyRoundTrip();
    void replyReadLateIsJudgedByItsRoundTrip_data();
    void replyReadLateIsJudgedByItsRoundTrip();

private:
    // A stand-in for ping: logs its arguments to "runs" and exits with the
    // code of the line of "codes" that its run number names ("sleep" hangs);
    // the runs after the list repeat its last line, so that they keep the
    // state the list ended in and can make no report the test did not expect.
    // Without a list, every run exits 1.
    QString StandIn();
    std::unique_ptr<CPingExecuteThread> MakeThread(const QByteArray &ip);
    QStringList Runs() const;
    void StopAndJoin();
    // Starts a thread whose first run answers and whose second run waits
    // for ReleaseHeldRun; returns once that second run is under way.
    // beforeReport, when set, becomes the thread's hook before each report.
    void StartWithHeldSecondRun(std::function<void()> beforeReport = {});
    void ReleaseHeldRun();
    // Why a real ping between namespaces cannot run here, or null.
    static const char *RealPingUnavailable();
    // Makes the link and gives its two ends addresses of a /24 of their own.
    static bool MakeAddressedLink(CNetnsLink &link, QString *nearIp, QString *farIp);

    QTemporaryDir m_dir;
    CTestStore m_store;
    CPingServices m_services;
    std::unique_ptr<CPingReports> m_reportsOwned;
    std::unique_ptr<CPingExecuteThread> m_thread;
};

void TestPingExecuteThread::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TznLogCapture::Install();
}

void TestPingExecuteThread::init()
{
    m_store.Clear();
    m_services.m_store = &m_store;
    m_services.m_interval = 1;
    m_services.m_wait = 1;
    m_services.m_downCount = 3;
    CMainWindowServices::SetServices(&m_services);
    m_reportsOwned.reset(new CPingReports);
    CPingRunner::ForgetLateness();
    QFile::remove(m_dir.filePath(QStringLiteral("runs")));
    QFile::remove(m_dir.filePath(QStringLiteral("codes")));
    QFile::remove(m_dir.filePath(QStringLiteral("go")));
}

void TestPingExecuteThread::cleanup()
{
    StopAndJoin();
    m_thread.reset();
    CMainWindowServices::SetServices(nullptr);
}

void TestPingExecuteThread::StopAndJoin()
{
    if (m_thread && m_thread->isRunning()) {
        m_thread->StopRequest();
        QVERIFY(m_thread->wait(10000));
    }
}

QString TestPingExecuteThread::StandIn()
{
    const QString path = m_dir.filePath(QStringLiteral("ping-stand-in"));
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "echo \"$*\" >> '%1/runs'\n"
                                          "n=$(wc -l < '%1/runs')\n"
                                          "code=$(sed -n \"${n}p\" '%1/codes' 2>/dev/null)\n"
                                          // Past its list, each run does what the last one did.
                                          "[ -n \"$code\" ] || code=$(sed -n '$p' '%1/codes' 2>/dev/null)\n"
                                          "[ \"$code\" = sleep ] && exec sleep 30\n"
                                          // "hold": answers (exit 0) once the test has made the file "go".
                                          "if [ \"$code\" = hold ]; then\n"
                                          "  while [ ! -e '%1/go' ]; do sleep 0.02; done\n"
                                          "  exit 0\n"
                                          "fi\n"
                                          "exit ${code:-1}\n")
                               .arg(m_dir.path());
    return WriteScript(path, script) ? path : QString();
}

QStringList TestPingExecuteThread::Runs() const
{
    return FileLines(m_dir.filePath(QStringLiteral("runs")));
}

std::unique_ptr<CPingExecuteThread> TestPingExecuteThread::MakeThread(const QByteArray &ip)
{
    // The window watches the port before it starts a check.
    m_store.SetModelPortInfoConfirmationSurveivalState(kDevice, static_cast<int>(kPort), true, PING_STATE_CHECKING);
    std::unique_ptr<CPingExecuteThread> thread(new CPingExecuteThread(nullptr, kSwitch, kDevice, kPort, ip, 42));
    CPingReports *reports = m_reportsOwned.get();
    reports->m_thread = thread.get();
    connect(thread.get(), &CPingExecuteThread::PingStateChanged, reports, &CPingReports::OnChanged,
            Qt::DirectConnection);
    connect(thread.get(), &CPingExecuteThread::PingDownStateUpdate, reports, &CPingReports::OnDown,
            Qt::DirectConnection);
    connect(thread.get(), &CPingExecuteThread::PingThreadFinished, reports, &CPingReports::OnFinished,
            Qt::DirectConnection);
    return thread;
}

void TestPingExecuteThread::refusesWhatIsNoAddress_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("arguments");

    QTest::newRow("shell command") << QByteArray("1.2.3.4; touch MARKER") << 2 << "";
    QTest::newRow("option") << QByteArray("-c 1000 1.2.3.4") << 2 << "";
    QTest::newRow("option alone") << QByteArray("-f") << 2 << "";
    QTest::newRow("number too large") << QByteArray("1.2.3.256") << 2 << "";
    QTest::newRow("three parts") << QByteArray("1.2.3") << 2 << "";
    QTest::newRow("line end") << QByteArray("1.2.3.4\n") << 2 << "";
    QTest::newRow("name") << QByteArray("localhost") << 2 << "";
    QTest::newRow("empty") << QByteArray() << 2 << "";
    QTest::newRow("plain address") << QByteArray("127.0.0.1") << 0 << "-n -c 1 -W 1.1 127.0.0.1";
}

void TestPingExecuteThread::refusesWhatIsNoAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(int, result);
    QFETCH(QString, arguments);
    const QString marker = m_dir.filePath(QStringLiteral("MARKER"));
    address.replace("MARKER", marker.toUtf8());
    std::unique_ptr<CPingExecuteThread> thread = MakeThread(address);
    thread->SetPingProgram(StandIn());
    QCOMPARE(thread->ExecPing(address, 1000), result);
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(Runs(), arguments.isEmpty() ? QStringList() : QStringList{arguments});
    QCOMPARE(thread->GetPingRunCount(), arguments.isEmpty() ? 0 : 1);
}

void TestPingExecuteThread::resultsAndReports_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QString>("failureLog"); // logged once when set

    QTest::newRow("three failures: down once")
        << QStringList{"1", "1", "1", "1", "1"} << 3 << QList<int>{PING_STATE_DOWN} << "";
    QTest::newRow("an answer resets the count")
        << QStringList{"1", "0", "1", "1", "0"} << 3 << QList<int>{PING_STATE_UP} << "";
    QTest::newRow("down, then up") << QStringList{"1", "1", "0"} << 2
                                   << QList<int>{PING_STATE_DOWN, PING_STATE_UP} << "";
    QTest::newRow("answer stays up") << QStringList{"0", "0", "0"} << 3 << QList<int>{PING_STATE_UP} << "";
    // Exit status 2 is ping's own failure ("Operation not permitted"): the
    // device is not missed, its state is unknown once, the log says it once.
    QTest::newRow("ping's own failure: unknown, never down")
        << QStringList{"0", "2", "2", "2"} << 1 << QList<int>{PING_STATE_UP, PING_STATE_CHECKING}
        << "failed with exit status 2";
    QTest::newRow("ping's own failure, then an answer")
        << QStringList{"2", "0"} << 1 << QList<int>{PING_STATE_UP} << "failed with exit status 2";
    QTest::newRow("a hung ping is no miss")
        << QStringList{"0", "sleep"} << 1 << QList<int>{PING_STATE_UP, PING_STATE_CHECKING} << "did not end";
}

void TestPingExecuteThread::resultsAndReports()
{
    QFETCH(QStringList, codes);
    QFETCH(int, threshold);
    QFETCH(QList<int>, reports);
    QFETCH(QString, failureLog);
    TznLogCapture::Clear();
    QFile file(m_dir.filePath(QStringLiteral("codes")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write((codes.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    m_services.m_downCount = threshold;

    m_thread = MakeThread("127.0.0.1");
    m_thread->SetPingProgram(StandIn());
    m_thread->StartThread();
    QVERIFY(WaitUntil([this] { return StoredState(m_store) >= PING_STATE_CHECKING; }, 30000, WaitTurn::Sleep));
    // Each turn takes the interval (1 s); a hung ping takes its wait and margin.
    QVERIFY2(WaitUntil([&] { return Runs().size() >= codes.size(); }, 30000 + codes.size() * 1500, WaitTurn::Sleep),
             qPrintable(Runs().join(QLatin1Char('|'))));
    // The last result is evaluated once its run ends; the runs after the
    // list keep its state, so nothing more can come.
    WaitUntil([&] { return m_reportsOwned->States() == reports; }, 30000, WaitTurn::Sleep);
    StopAndJoin();
    QCOMPARE(m_reportsOwned->States(), reports);
    QCOMPARE(m_reportsOwned->Downs(), reports.count(PING_STATE_DOWN));
    QCOMPARE(StoredState(m_store), reports.last());
    QCOMPARE(m_reportsOwned->m_finished.load(), 1);
    if (!failureLog.isEmpty())
        QCOMPARE(TznLogCapture::CountLogLines(failureLog), 1);
}

void TestPingExecuteThread::StartWithHeldSecondRun(std::function<void()> beforeReport)
{
    QFile file(m_dir.filePath(QStringLiteral("codes")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("0\nhold\n0\n");
    file.close();
    m_thread = MakeThread("127.0.0.1");
    m_thread->SetPingProgram(StandIn());
    if (beforeReport)
        m_thread->SetBeforeReportHook(std::move(beforeReport));
    m_thread->StartThread();
    QVERIFY(WaitUntil([this] { return m_reportsOwned->States().size() == 1; }, 30000, WaitTurn::Sleep));
    QVERIFY(WaitUntil([this] { return Runs().size() == 2; }, 30000, WaitTurn::Sleep));
}

void TestPingExecuteThread::ReleaseHeldRun()
{
    QFile go(m_dir.filePath(QStringLiteral("go")));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
}

// The target changes while the second run pings the old address, or as that
// run's answer is about to be reported: either way that run says nothing of
// the new target, and the report the change forces (the device answers as
// before) comes from the first run of the new address.
void TestPingExecuteThread::newTargetsAreReportedAgain_data()
{
    QTest::addColumn<bool>("asReported");
    QTest::newRow("during the run") << false;
    QTest::newRow("as its answer is reported") << true;
}

void TestPingExecuteThread::newTargetsAreReportedAgain()
{
    QFETCH(bool, asReported);
    const QByteArray otherSwitch = QByteArray::fromHex("0a0000000009");
    const auto move = [this, otherSwitch] { m_thread->UpdateTargetInfo(otherSwitch, kDevice, kPort, "127.0.0.2"); };
    std::function<void()> beforeReport;
    if (asReported) {
        // Once, on the ping thread, as the held run's answer is reported.
        beforeReport = [this, move] {
            if (m_thread->GetPingRunCount() == 2 && m_thread->GetIpAddress() == "127.0.0.1")
                move();
        };
    }
    StartWithHeldSecondRun(beforeReport);
    if (QTest::currentTestFailed())
        return;
    if (!asReported)
        move();
    ReleaseHeldRun();
    QVERIFY(WaitUntil([this] { return m_reportsOwned->States().size() == 2; }, 30000, WaitTurn::Sleep));
    QCOMPARE(m_reportsOwned->Switches().last(), otherSwitch);
    QCOMPARE(m_reportsOwned->ReportingRuns().last(), 3);
    QVERIFY(Runs().at(2).endsWith(QLatin1String(" 127.0.0.2")));
    // Without a change nothing more is reported.
    const int runs = Runs().size();
    QVERIFY(WaitUntil([&] { return Runs().size() >= runs + 2; }, 30000, WaitTurn::Sleep));
    QCOMPARE(m_reportsOwned->States().size(), 2);
}

void TestPingExecuteThread::aPortNoLongerWatchedTakesNoReport()
{
    // The window turns the check off (or moves it) while the second run is
    // held; that run's answer must not mark the old port watched again.
    StartWithHeldSecondRun();
    if (QTest::currentTestFailed())
        return;
    m_store.SetModelPortInfoConfirmationSurveivalState(kDevice, static_cast<int>(kPort), false, 0);
    ReleaseHeldRun();
    // The held run has been judged once the next one starts.
    QVERIFY(WaitUntil([this] { return Runs().size() >= 3; }, 30000, WaitTurn::Sleep));
    StopAndJoin();
    StModelDataInfo record;
    m_store.GetModelDataInfo(kDevice, record);
    int position = 0;
    QVERIFY(record.FindPortSurvivalInfo(static_cast<int>(kPort), position));
    QVERIFY(!record.GetPortSurvivalInfoList().at(position).GetConfirmExist());
    QCOMPARE(StoredState(m_store), 0);
    QCOMPARE(m_reportsOwned->States(), QList<int>{PING_STATE_UP});
}

void TestPingExecuteThread::missingProgramReportedOnceAndPaced()
{
    m_thread = MakeThread("127.0.0.1");
    m_thread->SetPingProgram(m_dir.filePath(QStringLiteral("no-such-ping")));
    TznLogCapture::Clear();
    QElapsedTimer clock;
    clock.start();
    m_thread->StartThread();
    QVERIFY(WaitUntil([this] { return m_thread->GetPingRunCount() >= 3; }, 30000, WaitTurn::Sleep));
    StopAndJoin();
    // One try per interval (1 s), not a tight loop: never more tries than
    // intervals begun.
    const qint64 intervals = clock.elapsed() / 1000 + 1;
    QVERIFY2(m_thread->GetPingRunCount() <= intervals,
             qPrintable(QStringLiteral("%1 tries in %2 ms").arg(m_thread->GetPingRunCount()).arg(clock.elapsed())));
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral("cannot be started")), 1);
    QVERIFY(m_reportsOwned->States().isEmpty());
    QCOMPARE(StoredState(m_store), int(PING_STATE_CHECKING));
}

void TestPingExecuteThread::stopEndsARunningPing()
{
    QFile file(m_dir.filePath(QStringLiteral("codes")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("sleep\n");
    file.close();
    // The ping waits 20 s for its answer: a stop that waited for it would
    // not end the thread within half that.
    m_services.m_wait = 20;
    m_thread = MakeThread("127.0.0.1");
    m_thread->SetPingProgram(StandIn());
    m_thread->StartThread();
    QVERIFY(WaitUntil([this] { return Runs().size() == 1; }, 30000, WaitTurn::Sleep));
    m_thread->StopRequest();
    QVERIFY(m_thread->wait(10000));
    // The stop is no failure.
    QVERIFY(m_reportsOwned->States().isEmpty());
}

void TestPingExecuteThread::realPingBetweenNamespaces()
{
    if (const char *reason = RealPingUnavailable())
        QSKIP(reason);
    CNetnsLink link;
    QString nearIp;
    QString farIp;
    QVERIFY2(MakeAddressedLink(link, &nearIp, &farIp), qPrintable(link.ErrorText()));

    CFarCapture capture;
    QString error;
    QVERIFY2(capture.Start(link, QStringLiteral("icmp[icmptype] == icmp-echo"), {QStringLiteral("frame.time_epoch")},
                           &error, {QStringLiteral("-a"), QStringLiteral("duration:120")}),
             qPrintable(error));

    m_services.m_downCount = 2;
    m_thread = MakeThread(farIp.toLatin1());
    // Up, down, up: the third report ends the thread before another ping
    // could start, so that the pings counted are all the wire can show.
    m_reportsOwned->m_stopAtReport = 3;
    // The thread, and the ping it runs, live in the near namespace.
    QVERIFY2(link.Enter(CNetnsLink::eNear), qPrintable(link.ErrorText()));
    m_thread->StartThread();
    QVERIFY(link.Leave());

    QVERIFY2(WaitUntil([this] { return m_reportsOwned->States() == QList<int>{PING_STATE_UP}; }, 30000,
                       WaitTurn::Sleep),
             qPrintable(QString::number(m_reportsOwned->States().value(0))));
    QCOMPARE(StoredState(m_store), int(PING_STATE_UP));

    // Loss: the far side can no longer answer (netem is not available on
    // every kernel; a blackhole route drops the replies just as well).
    const QStringList blackhole{QStringLiteral("-n"), link.Namespace(CNetnsLink::eFar), QStringLiteral("route"),
                                QStringLiteral("add"), QStringLiteral("blackhole"), nearIp + QStringLiteral("/32")};
    QVERIFY(CNetnsLink::RunIp(blackhole));
    QVERIFY(WaitUntil([this] { return m_reportsOwned->States().size() == 2; }, 30000, WaitTurn::Sleep));
    QCOMPARE(m_reportsOwned->States().last(), int(PING_STATE_DOWN));
    QCOMPARE(m_reportsOwned->Downs(), 1);
    QStringList removeBlackhole = blackhole;
    removeBlackhole[3] = QStringLiteral("del");
    QVERIFY(CNetnsLink::RunIp(removeBlackhole));
    QVERIFY(WaitUntil([this] { return m_reportsOwned->States().size() == 3; }, 30000, WaitTurn::Sleep));
    QCOMPARE(m_reportsOwned->States().last(), int(PING_STATE_UP));
    QVERIFY(m_thread->wait(10000));
    const int runs = m_thread->GetPingProcessCount();

    // Every echo request left the near end before the thread ended.
    QVERIFY2(capture.Finish(&error), qPrintable(error));
    QList<double> times;
    for (const QStringList &row : capture.Rows()) {
        bool ok = false;
        const double t = row.value(0).toDouble(&ok);
        if (ok)
            times << t;
    }
    // One echo request per ping process (a late "no reply" is asked once
    // more), one run per interval (1 s, from the
    // start of one ping to the next). The wire shows when each ping sent its
    // request, which on a loaded machine may be a good part of a second after
    // the thread started it, and a run longer than the interval delays the
    // next; so single gaps are not judged, only the median gap and the whole
    // span (which no start-up delay shortens by more than one delay), and
    // only against their lower bound: a busy machine stretches them.
    QCOMPARE(times.size(), runs);
    QVERIFY(times.size() >= 4);
    QList<double> gaps;
    for (int i = 1; i < times.size(); ++i)
        gaps << times.at(i) - times.at(i - 1);
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps.at(gaps.size() / 2);
    QVERIFY2(median > 0.8, qPrintable(QString::number(median)));
    const double span = times.last() - times.first();
    QVERIFY2(span > (times.size() - 1) * 1.0 - 0.8, qPrintable(QString::number(span)));
    link.Destroy();
}

const char *TestPingExecuteThread::RealPingUnavailable()
{
    if (!CNetnsLink::HasPrivileges())
        return "network namespaces need root";
    if (!QFile::exists(QString::fromLatin1(CPingRunner::kDefaultProgram)))
        return "ping (package iputils-ping) is not installed";
    return nullptr;
}

bool TestPingExecuteThread::MakeAddressedLink(CNetnsLink &link, QString *nearIp, QString *farIp)
{
    if (!link.Create(1500))
        return false;
    const int subnet = 10 + static_cast<int>(QCoreApplication::applicationPid() % 200);
    *nearIp = QStringLiteral("10.231.%1.1").arg(subnet);
    *farIp = QStringLiteral("10.231.%1.2").arg(subnet);
    return CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eNear), QStringLiteral("addr"),
                              QStringLiteral("add"), *nearIp + QStringLiteral("/24"), QStringLiteral("dev"),
                              link.Interface(CNetnsLink::eNear)})
           && CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eFar), QStringLiteral("addr"),
                                 QStringLiteral("add"), *farIp + QStringLiteral("/24"), QStringLiteral("dev"),
                                 link.Interface(CNetnsLink::eFar)});
}

// ping's reply lines as the runner reads them (the output is ping's, or a
// stand-in's).
void TestPingExecuteThread::replyRoundTrip_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<double>("ms");
    QTest::newRow("fast") << QByteArray("PING 10.0.0.2 (10.0.0.2) 56(84) bytes of data.\n"
                                        "64 bytes from 10.0.0.2: icmp_seq=1 ttl=64 time=0.045 ms\n\n"
                                        "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n")
                          << 0.045;
    QTest::newRow("whole milliseconds") << QByteArray("64 bytes from 10.0.0.2: icmp_seq=1 ttl=64 time=1302 ms")
                                        << 1302.0;
    QTest::newRow("no reply line") << QByteArray("1 packets transmitted, 0 received, time 0ms\n") << -1.0;
    QTest::newRow("cut after time=") << QByteArray("64 bytes from 10.0.0.2: icmp_seq=1 ttl=64 time=") << -1.0;
    QTest::newRow("no unit") << QByteArray("64 bytes from 10.0.0.2: icmp_seq=1 ttl=64 time=12") << -1.0;
    QTest::newRow("decimal comma") << QByteArray("64 bytes from 10.0.0.2: icmp_seq=1 ttl=64 time=0,045 ms") << -1.0;
    QTest::newRow("empty") << QByteArray() << -1.0;
}

void TestPingExecuteThread::replyRoundTrip()
{
    QFETCH(QByteArray, output);
    QFETCH(double, ms);
    QCOMPARE(CPingRunner::ReplyRoundTripMs(output), ms);
}

// A device that answers in time is not missed because the ping process was
// not scheduled until after its own wait had run out (a loaded machine): the
// ping of the runner is held stopped while the reply arrives. A reply slower
// than the wait still counts as none. The far end answers through a
// responder of the test's own, which delays each reply.
void TestPingExecuteThread::replyReadLateIsJudgedByItsRoundTrip_data()
{
    QTest::addColumn<double>("replyDelay");   // s
    QTest::addColumn<bool>("held");           // ping stopped for 1.5 s after its request
    QTest::addColumn<int>("result");
    QTest::newRow("in time, read after the wait") << 0.4 << true << int(CPingRunner::eAnswered);
    QTest::newRow("slower than the wait") << 1.6 << false << int(CPingRunner::eNoAnswer);
}

void TestPingExecuteThread::replyReadLateIsJudgedByItsRoundTrip()
{
    QFETCH(double, replyDelay);
    QFETCH(bool, held);
    QFETCH(int, result);
    if (const char *reason = RealPingUnavailable())
        QSKIP(reason);
    CNetnsLink link;
    QString nearIp;
    QString farIp;
    QVERIFY2(MakeAddressedLink(link, &nearIp, &farIp), qPrintable(link.ErrorText()));
    const QString far = link.Namespace(CNetnsLink::eFar);
    QProcess sysctl;
    sysctl.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), far, QStringLiteral("sysctl"),
                                        QStringLiteral("-q"), QStringLiteral("-w"),
                                        QStringLiteral("net.ipv4.icmp_echo_ignore_all=1")});
    QVERIFY(sysctl.waitForFinished(20000) && sysctl.exitCode() == 0);
    // Echo replies, each replyDelay after its request; each request is
    // logged as it arrives.
    const QString requests = m_dir.filePath(QStringLiteral("requests"));
    QVERIFY(QFile(requests).open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QString responder = QStringLiteral(
        "import socket, struct, sys, time\n"
        "s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)\n"
        "def csum(b):\n"
        "    b += b'\\0' * (len(b) % 2)\n"
        "    t = sum(struct.unpack('!%dH' % (len(b) // 2), b))\n"
        "    t = (t >> 16) + (t & 0xffff)\n"
        "    return ~(t + (t >> 16)) & 0xffff\n"
        "print('ready', flush=True)\n"
        "while True:\n"
        "    pkt, addr = s.recvfrom(65535)\n"
        "    icmp = pkt[(pkt[0] & 0x0f) * 4:]\n"
        "    if len(icmp) < 8 or icmp[0] != 8:\n"
        "        continue\n"
        "    with open(sys.argv[2], 'a') as log:\n"
        "        log.write('request\\n')\n"
        "    time.sleep(float(sys.argv[1]))\n"
        "    reply = b'\\0\\0\\0\\0' + icmp[4:]\n"
        "    reply = reply[:2] + struct.pack('!H', csum(reply)) + reply[4:]\n"
        "    s.sendto(reply, (addr[0], 0))\n");
    QProcess echo;
    echo.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), far, QStringLiteral("python3"),
                                      QStringLiteral("-c"), responder, QString::number(replyDelay), requests});
    const auto endEcho = qScopeGuard([&echo] {
        echo.kill();
        echo.waitForFinished(10000);
    });
    QVERIFY(echo.waitForReadyRead(30000) && echo.readAllStandardOutput().startsWith("ready"));

    // ping itself; when held, stopped for 1.5 s once its request has reached
    // the far end (looked for at most 10 s), so that its answer comes while
    // it cannot run.
    const QString hold = QStringLiteral("n=$(wc -l < '%1')\n"
                                        "( i=0\n"
                                        "  while [ \"$(wc -l < '%1')\" -le \"$n\" ] && [ $i -lt 1000 ]; do\n"
                                        "    sleep 0.01; i=$((i + 1))\n"
                                        "  done\n"
                                        "  kill -STOP $$; sleep 1.5; kill -CONT $$ ) &\n")
                             .arg(requests);
    const QString wrapper = m_dir.filePath(QStringLiteral("held-ping"));
    QVERIFY(WriteScript(wrapper, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1/runs'\n%2exec %3 \"$@\"\n")
                                     .arg(m_dir.path(), held ? hold : QString(),
                                          QString::fromLatin1(CPingRunner::kDefaultProgram))));

    QVERIFY2(link.Enter(CNetnsLink::eNear), qPrintable(link.ErrorText()));
    // The far end's address is learnt first (an unheld ping of its own).
    CPingRunner plain(nullptr);
    int tries = 0;
    while (plain.Run(farIp, 5).result != CPingRunner::eAnswered && ++tries < 5)
        continue;
    CPingRunner runner(nullptr);
    runner.SetProgram(wrapper);
    CPingRunner::ForgetLateness();
    const CPingRunner::StResult run = runner.Run(farIp, 1);
    QVERIFY(link.Leave());
    QVERIFY2(run.result == result, qPrintable(QStringLiteral("%1 %2").arg(run.result).arg(run.detail)));
    // The first ping is given the wait and the least margin: a silent
    // address costs little more than its wait. A held ping that lost its
    // answer to its own alarm was asked again with the longest margin.
    QCOMPARE(Runs().value(0), QStringLiteral("-n -c 1 -W 1.1 %1").arg(farIp));
    link.Destroy();
}

TZN_TEST_GUILESS_MAIN(TestPingExecuteThread)
#include "tst_ping_execute_thread.moc"
