// The alive check at its largest: 256 watched devices at a 1 s interval, one
// CPingExecuteThread each (the window's own thread class, each running the
// system's `ping` once per interval), on a private veth link between two
// network namespaces made here whose far end holds the 256 addresses (run as
// root). Over a window of the given length: the process's CPU share (itself
// and its ping children), its thread count, and the missed intervals (an
// interval in which a device was not pinged). Baseline in the same run: 256
// plain `ping -n -i 1 -W 1` processes, one per address, for the same time;
// their CPU and the echo requests they sent (from their own summary); and
// the floor of one process per ping: one bare thread per address starting
// `ping -n -c 1 -W 1` once a second with posix_spawn and reaping it.
// Every device answers: exits non-zero when one never reports UP or is ever
// reported DOWN, and, unless --loaded is given (a run beside other load,
// where only those two are judged), when a goal is missed: missed intervals
// within 2 points of the baseline's, the monitor's own CPU (without its ping
// processes) below 25 % of a core, and the whole (with them) below 81 %.
//
//   bench_alive_check [seconds] [devices] [--loaded]

#include "main_window_services.h"
#include "netns_link.h"
#include "ping_execute_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CBenchServices : public CMainWindowServices
{
public:
    int GetMoniTimeIntExecution() const override { return 1; }
    int GetMoniTimeWaitResponse() const override { return 1; }
    int GetMoniNumDownDetect() const override { return 3; }
};

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int ThreadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Threads:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString Address(int i)
{
    return QStringLiteral("10.78.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
}

struct StRun {
    double seconds = 0;
    double cpu = 0;        // the process itself
    double childCpu = 0;   // the ping processes it ran
    int threads = 0;       // the most seen beside the main thread's own
    qint64 pings = 0;
    int up = 0;            // devices that reported UP
    int downs = 0;         // DOWN reports (every device answers: each is wrong)
    double Missed(int devices) const
    {
        const double expected = devices * seconds;
        return 100.0 * std::max(0.0, expected - static_cast<double>(pings)) / expected;
    }
};

// Runs the event loop, sampling the thread count every 200 ms.
void RunFor(int ms, int &threads)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        threads = std::max(threads, ThreadCount());
        QThread::msleep(200);
    }
}

StRun RunMonitor(int devices, int seconds)
{
    StRun run;
    std::vector<std::unique_ptr<CPingExecuteThread>> checks;
    std::vector<std::atomic<bool>> up(static_cast<size_t>(devices));
    std::atomic<int> downs{0};
    const int threads0 = ThreadCount();
    const double self0 = CpuSeconds(RUSAGE_SELF);
    const double child0 = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < devices; ++i) {
        const QByteArray mac = QByteArray::fromHex("02ee0000") + QByteArray(1, char(i >> 8)) + QByteArray(1, char(i));
        auto check = std::make_unique<CPingExecuteThread>(nullptr, QByteArray::fromHex("02d000000001"), mac,
                                                          static_cast<uint>(1 + i % 48), Address(i).toLatin1(),
                                                          static_cast<uint>(i));
        std::atomic<bool> *flag = &up[static_cast<size_t>(i)];
        QObject::connect(check.get(), &CPingExecuteThread::PingStateChanged, check.get(),
                         [flag, &downs](const QByteArray &, uint, ePingResultState state, const QByteArray &) {
                             if (state == PING_STATE_UP)
                                 flag->store(true);
                             else if (state == PING_STATE_DOWN)
                                 downs.fetch_add(1);
                         },
                         Qt::DirectConnection);
        check->StartThread();
        checks.push_back(std::move(check));
    }
    int threads = threads0;
    RunFor(seconds * 1000, threads);
    for (auto &check : checks)
        check->StopRequest();
    for (auto &check : checks)
        check->wait();
    run.seconds = clock.elapsed() / 1000.0;
    run.cpu = CpuSeconds(RUSAGE_SELF) - self0;
    run.childCpu = CpuSeconds(RUSAGE_CHILDREN) - child0;
    run.threads = threads - threads0;
    for (const auto &check : checks)
        run.pings += check->GetPingRunCount();
    run.up = static_cast<int>(std::count_if(up.begin(), up.end(), [](const std::atomic<bool> &f) { return f.load(); }));
    run.downs = downs.load();
    return run;
}

StRun RunBaseline(int devices, int seconds)
{
    StRun run;
    std::vector<std::unique_ptr<QProcess>> pings;
    const double self0 = CpuSeconds(RUSAGE_SELF);
    const double child0 = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < devices; ++i) {
        auto ping = std::make_unique<QProcess>();
        ping->start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-i"),
                                             QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("1"),
                                             Address(i)});
        pings.push_back(std::move(ping));
    }
    int threads = 0;
    RunFor(seconds * 1000, threads);
    for (auto &ping : pings)
        ::kill(static_cast<pid_t>(ping->processId()), SIGINT);   // ping prints its summary
    static const QRegularExpression summary(QStringLiteral("(\\d+) packets transmitted, (\\d+) received"));
    for (auto &ping : pings) {
        ping->waitForFinished(10000);
        const QRegularExpressionMatch match = summary.match(QString::fromLatin1(ping->readAllStandardOutput()));
        if (match.hasMatch()) {
            run.pings += match.captured(1).toInt();
            if (match.captured(2).toInt() > 0)
                ++run.up;
        }
    }
    run.seconds = clock.elapsed() / 1000.0;
    run.cpu = CpuSeconds(RUSAGE_SELF) - self0;
    run.childCpu = CpuSeconds(RUSAGE_CHILDREN) - child0;
    run.threads = 0;
    return run;
}

// One thread per address, each starting one ping a second and reaping it:
// what a ping process per interval costs at the least.
StRun RunBareSpawns(int devices, int seconds)
{
    StRun run;
    std::atomic<bool> stop{false};
    std::atomic<qint64> pings{0};
    std::atomic<int> up{0};
    const double self0 = CpuSeconds(RUSAGE_SELF);
    const double child0 = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < devices; ++i) {
        threads.emplace_back([i, &stop, &pings, &up] {
            const QByteArray address = Address(i).toLatin1();
            char program[] = "/bin/ping";
            char n[] = "-n", c[] = "-c", one[] = "1", w[] = "-W";
            char *const arguments[] = {program, n, c, one, w, one, const_cast<char *>(address.constData()), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            bool answered = false;
            auto next = std::chrono::steady_clock::now();
            while (!stop.load()) {
                pid_t pid = 0;
                int status = 0;
                if (posix_spawn(&pid, program, &actions, nullptr, arguments, environ) == 0
                    && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    answered = true;
                pings.fetch_add(1);
                next += std::chrono::seconds(1);
                std::this_thread::sleep_until(next);
            }
            posix_spawn_file_actions_destroy(&actions);
            if (answered)
                up.fetch_add(1);
        });
    }
    int threadsSeen = 0;
    RunFor(seconds * 1000, threadsSeen);
    stop.store(true);
    for (std::thread &thread : threads)
        thread.join();
    run.seconds = clock.elapsed() / 1000.0;
    run.cpu = CpuSeconds(RUSAGE_SELF) - self0;
    run.childCpu = CpuSeconds(RUSAGE_CHILDREN) - child0;
    run.pings = pings.load();
    run.up = up.load();
    return run;
}

void Print(const char *name, const StRun &run, int devices)
{
    const double expected = devices * run.seconds;
    const double missed = std::max(0.0, expected - static_cast<double>(run.pings));
    std::printf("%-9s %7.1f %8.2f %8.2f %7.1f %% %7.1f %%   %7d %8lld %8.0f %6.2f %% %5d %5d\n", name, run.seconds,
                run.cpu, run.childCpu, 100.0 * run.cpu / run.seconds, 100.0 * (run.cpu + run.childCpu) / run.seconds,
                run.threads, static_cast<long long>(run.pings), missed, run.Missed(devices), run.up, run.downs);
}

constexpr double kMissedPointsGoal = 2.0;  // beyond the baseline's
constexpr double kOwnShareGoal = 25.0;     // % of a core, without the ping processes
constexpr double kWholeShareGoal = 81.0;   // % of a core, with them

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each row as soon as it is known
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const int devices = argc > 2 ? std::clamp(atoi(argv[2]), 1, 500) : 256;
    const bool loaded = argc > 3 && std::strcmp(argv[3], "--loaded") == 0;
    if (!CNetnsLink::HasPrivileges()) {
        std::fprintf(stderr, "bench_alive_check: needs root (network namespaces)\n");
        return 2;
    }
    CNetnsLink link;
    if (!link.Create(1500)) {
        std::fprintf(stderr, "bench_alive_check: %s\n", qPrintable(link.ErrorText()));
        return 2;
    }
    bool ok = CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eNear), QStringLiteral("addr"),
                                 QStringLiteral("add"), QStringLiteral("10.78.0.1/16"), QStringLiteral("dev"),
                                 link.Interface(CNetnsLink::eNear)});
    // One batch for the far end's addresses.
    QString batch;
    for (int i = 0; i < devices; ++i)
        batch += QStringLiteral("addr add %1/16 dev %2\n").arg(Address(i), link.Interface(CNetnsLink::eFar));
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("-n"), link.Namespace(CNetnsLink::eFar), QStringLiteral("-batch"),
                                    QStringLiteral("-")});
    ip.write(batch.toLatin1());
    ip.closeWriteChannel();
    ok = ok && ip.waitForFinished(30000) && ip.exitCode() == 0;
    if (!ok || !link.Enter(CNetnsLink::eNear)) {
        std::fprintf(stderr, "bench_alive_check: link set-up failed\n");
        return 2;
    }
    CBenchServices services;
    CMainWindowServices::SetServices(&services);

    std::printf("%d watched devices at a 1 s interval (reply wait 1 s), %d s each\n", devices, seconds);
    std::printf("%-9s %7s %8s %8s %9s %9s   %7s %8s %8s %8s %5s %5s\n", "run", "time s", "CPU s", "ping CPU",
                "own", "whole", "threads", "pings", "missed", "missed", "up", "down");
    const StRun base = RunBaseline(devices, seconds);
    Print("ping -i 1", base, devices);
    const StRun bare = RunBareSpawns(devices, seconds);
    Print("bare", bare, devices);
    const StRun ours = RunMonitor(devices, seconds);
    Print("monitor", ours, devices);
    CMainWindowServices::SetServices(nullptr);
    link.Leave();

    int failures = 0;
    if (ours.up != devices) {
        std::printf("  MISMATCH: %d device(s) never reported UP\n", devices - ours.up);
        ++failures;
    }
    if (ours.downs != 0) {
        std::printf("  MISMATCH: %d DOWN report(s) of devices that answer\n", ours.downs);
        ++failures;
    }
    const double ownShare = 100.0 * ours.cpu / ours.seconds;
    const double wholeShare = 100.0 * (ours.cpu + ours.childCpu) / ours.seconds;
    const double missedBeyond = ours.Missed(devices) - base.Missed(devices);
    std::printf("missed %.2f points beyond the baseline (goal %.0f), own CPU %.1f %% of a core (goal %.0f %%), "
                "whole %.1f %% (goal %.0f %%; bare ping processes %.1f %%)%s\n",
                missedBeyond, kMissedPointsGoal, ownShare, kOwnShareGoal, wholeShare, kWholeShareGoal,
                100.0 * (bare.cpu + bare.childCpu) / bare.seconds, loaded ? "; beside other load: not judged" : "");
    if (!loaded && (missedBeyond > kMissedPointsGoal || ownShare >= kOwnShareGoal || wholeShare >= kWholeShareGoal)) {
        std::printf("  goal missed\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
