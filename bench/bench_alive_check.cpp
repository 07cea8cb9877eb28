// The alive check at its largest: 256 watched devices at a 1 s interval, one
// CPingExecuteThread each (the window's own thread class, each running the
// system's `ping` once per interval), on a private veth link between two
// network namespaces made here whose far end holds the 256 addresses (run as
// root). Over a window of the given length: the process's CPU share (itself
// and its ping children), its thread count, and the missed intervals (an
// interval in which a device was not pinged). Baseline in the same run: 256
// plain `ping -n -i 1 -W 1` processes, one per address, for the same time;
// their CPU and the echo requests they sent (from their own summary).
// Exits non-zero when a device never reports UP, or more than 5 % of the
// intervals are missed.
//
//   bench_alive_check [seconds] [devices]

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

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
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
                         [flag](const QByteArray &, uint, ePingResultState state, const QByteArray &) {
                             if (state == PING_STATE_UP)
                                 flag->store(true);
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

void Print(const char *name, const StRun &run, int devices)
{
    const double expected = devices * run.seconds;
    const double missed = std::max(0.0, expected - static_cast<double>(run.pings));
    std::printf("%-9s %7.1f %8.2f %8.2f %7.1f %%   %7d %8lld %8.0f %6.2f %% %5d\n", name, run.seconds, run.cpu,
                run.childCpu, 100.0 * (run.cpu + run.childCpu) / run.seconds, run.threads,
                static_cast<long long>(run.pings), missed, 100.0 * missed / expected, run.up);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each row as soon as it is known
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const int devices = argc > 2 ? std::clamp(atoi(argv[2]), 1, 500) : 256;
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
    std::printf("%-9s %7s %8s %8s %9s   %7s %8s %8s %8s %5s\n", "run", "time s", "CPU s", "ping CPU", "share",
                "threads", "pings", "missed", "missed", "up");
    const StRun base = RunBaseline(devices, seconds);
    Print("ping -i 1", base, devices);
    const StRun ours = RunMonitor(devices, seconds);
    Print("monitor", ours, devices);
    CMainWindowServices::SetServices(nullptr);
    link.Leave();

    int failures = 0;
    if (ours.up != devices) {
        std::printf("  %d device(s) never reported UP\n", devices - ours.up);
        ++failures;
    }
    if (static_cast<double>(ours.pings) < 0.95 * devices * ours.seconds) {
        std::printf("  more than 5 %% of the intervals missed\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
