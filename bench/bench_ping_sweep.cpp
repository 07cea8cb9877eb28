// The ping sweep's network search of a /24 in which three hosts answer, on a
// private veth link between two network namespaces made here (run as root):
// time to completion, the program's CPU time, and the GUI thread's longest
// stall (a 5 ms probe timer's longest gap). Baseline in the same run: the
// same addresses pinged by xargs, ten at a time, one `ping -n -c 1 -W 1`
// each. Beside them, in the same process: the probe alone beside the idle
// dialog, and 254 bare posix_spawn launches of /bin/true, ten threads at a
// time (what one process per address costs this program before any ping).
// Exits non-zero when the answering addresses differ from the baseline's or
// a goal is missed: within 1.15 times the time of xargs, under 2 s of CPU and
// not much above its launches, no stall above 50 ms. With --loaded (a run
// beside other load) only the answering addresses are judged.
//
// Then the stop: a range sweep of addresses that never answer (reply wait
// 5 s), stopped by its button once ten pings run. The click's time on the
// GUI thread (goal 200 ms: the window does not wait for the threads) and
// until no ping runs any more, beside the baseline of ten such pings killed
// and reaped one after the other on the GUI thread (what a stop that waited
// for them would cost). Exits non-zero when the click misses its goal or a
// ping outlives its own reply wait.
//
//   bench_ping_sweep [runs] [--loaded]

#include "main_window_services.h"
#include "netns_link.h"
#include "network_manager.h"
#include "ping_send_dialog.h"
#include "run_until.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

class CBenchServices : public CMainWindowServices
{
public:
    CNetworkManager *GetCNetworkManager() const override { return m_manager; }
    int GetMoniTimeWaitResponse() const override { return m_wait.load(); }
    CNetworkManager *m_manager = nullptr;
    std::atomic<int> m_wait{1};
};

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QStringList Sorted(QStringList list)
{
    list.removeDuplicates();
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return QHostAddress(a).toIPv4Address() < QHostAddress(b).toIPv4Address();
    });
    return list;
}

struct StRun
{
    double seconds = 0;
    double cpu = 0;        // this process (the program's threads)
    double childCpu = 0;   // its ping processes
    double stallMs = 0;
    QStringList answered;
};

// Runs the GUI thread's event loop until done() or 120 s, measuring the
// time, the CPU and the probe's longest gap.
template <typename Start, typename Done>
void Measure(StRun &run, Start start, Done done)
{
    QElapsedTimer probeClock;
    qint64 lastTick = -1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        if (lastTick >= 0)
            run.stallMs = std::max(run.stallMs, (now - lastTick) / 1e6);
        lastTick = now;
    });
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const double child0 = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    probeClock.start();
    probe.start(5);
    start();
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (done(clock.elapsed()) || clock.elapsed() > 120000)
            loop.quit();
    });
    watch.start(20);
    loop.exec();
    run.seconds = clock.elapsed() / 1000.0;
    probe.stop();
    run.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    run.childCpu = CpuSeconds(RUSAGE_CHILDREN) - child0;
}

// The floor of any sweep that runs one process per address in this
// program: 254 bare launches of /bin/true (posix_spawn and waitpid), ten
// threads at a time, with the dialog open; and the probe alone beside the
// idle dialog.
StRun RunLaunchesOnly(bool launch)
{
    StRun run;
    PingSendDialog dialog;
    dialog.show();
    std::atomic<int> next{0};
    QList<QThread *> threads;
    if (launch) {
        for (int i = 0; i < 10; ++i) {
            threads << QThread::create([&next] {
                while (next.fetch_add(1) < 254) {
                    char program[] = "/bin/true";
                    char *const arguments[] = {program, nullptr};
                    pid_t pid = 0;
                    int status = 0;
                    if (posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) == 0)
                        waitpid(pid, &status, 0);
                }
            });
        }
    }
    Measure(
        run, [&] { for (QThread *t : threads) t->start(); },
        [&](qint64 elapsedMs) {
            if (!launch)
                return elapsedMs >= 5000;
            return std::all_of(threads.begin(), threads.end(), [](QThread *t) { return t->isFinished(); });
        });
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    return run;
}

StRun RunSweep()
{
    StRun run;
    PingSendDialog dialog;
    dialog.show();
    Measure(
        run, [&] { dialog.findChild<QPushButton *>(QStringLiteral("pushButtonNetworkSearch"))->click(); },
        [&](qint64) { return dialog.GetPingStatus() == PING_STATUS_IDLE; });
    for (const QString &line :
         dialog.findChild<QPlainTextEdit *>(QStringLiteral("textExecResult"))->toPlainText().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char(':')))
            run.answered << line.section(QLatin1Char(':'), 0, 0).trimmed();
    }
    run.answered = Sorted(run.answered);
    return run;
}

StRun RunBaseline(const QString &prefix)
{
    StRun run;
    QByteArray input;
    for (int host = 1; host <= 254; ++host)
        input += QStringLiteral("%1.%2\n").arg(prefix).arg(host).toLatin1();
    QProcess xargs;
    xargs.setProcessChannelMode(QProcess::SeparateChannels);
    const double child0 = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    xargs.start(QStringLiteral("xargs"), {QStringLiteral("-P"), QStringLiteral("10"), QStringLiteral("-n"),
                                          QStringLiteral("1"), QStringLiteral("/bin/ping"), QStringLiteral("-n"),
                                          QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                                          QStringLiteral("1")});
    xargs.write(input);
    xargs.closeWriteChannel();
    xargs.waitForFinished(120000);
    run.seconds = clock.elapsed() / 1000.0;
    run.childCpu = CpuSeconds(RUSAGE_CHILDREN) - child0;
    static const QRegularExpression reply(QStringLiteral("bytes from ([0-9.]+):"));
    auto it = reply.globalMatch(QString::fromLatin1(xargs.readAllStandardOutput()));
    while (it.hasNext())
        run.answered << it.next().captured(1);
    run.answered = Sorted(run.answered);
    return run;
}

// The ping processes this process started, by process id.
QList<int> PingChildren()
{
    QList<int> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (text.contains("(ping)") && rest.size() > 1 && rest.at(1).toInt() == ::getpid())
            pids << pid;
    }
    return pids;
}

constexpr double kStopClickGoalMs = 200;
constexpr double kTimeRatioGoal = 1.15;

// The stop figures; 0 when the goal is met and every ping ended by the stop.
int RunStop(const QString &prefix, CBenchServices &services, bool loaded)
{
    // Baseline: ten pings that would wait 5 s, killed and reaped in turn.
    QList<QProcess *> pings;
    for (int i = 0; i < 10; ++i) {
        auto *ping = new QProcess;
        ping->start(QStringLiteral("/bin/ping"), {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"),
                                                 QStringLiteral("-W"), QStringLiteral("5"),
                                                 QStringLiteral("%1.%2").arg(prefix).arg(50 + i)});
        ping->waitForStarted(5000);
        pings << ping;
    }
    QElapsedTimer clock;
    clock.start();
    for (QProcess *ping : pings) {
        ping->kill();
        ping->waitForFinished(5000);
    }
    const double baseMs = clock.nsecsElapsed() / 1e6;
    qDeleteAll(pings);

    services.m_wait = 5;
    PingSendDialog dialog;
    dialog.show();
    dialog.findChild<QRadioButton *>(QStringLiteral("radioButtonIpAddr2"))->setChecked(true);
    const QStringList first = (prefix + QStringLiteral(".50")).split(QLatin1Char('.'));
    const QStringList last = (prefix + QStringLiteral(".150")).split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEditIpAddrStart%1").arg(i + 1))->setText(first.at(i));
        dialog.findChild<QLineEdit *>(QStringLiteral("lineEditIpAddrEnd%1").arg(i + 1))->setText(last.at(i));
    }
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonPingExec"));
    button->click();
    const bool running = RunUntil([] { return PingChildren().size() == 10; }, 30000);
    clock.restart();
    button->click();
    const double clickMs = clock.nsecsElapsed() / 1e6;
    const bool idle = dialog.GetPingStatus() == PING_STATUS_IDLE;
    // A ping that the stop did not end would run its whole reply wait.
    const bool ended = RunUntil([] { return PingChildren().isEmpty(); }, 4000);
    const double endedMs = clock.nsecsElapsed() / 1e6;
    services.m_wait = 1;
    std::printf("stop of a range sweep with ten pings running (reply wait 5 s): click %.1f ms (goal %.0f ms), "
                "no ping left after %.0f ms; baseline: ten pings killed and reaped in turn %.1f ms\n",
                clickMs, kStopClickGoalMs, endedMs, baseMs);
    if (!running || !idle || !ended) {
        std::printf("  MISMATCH: %s\n", !running ? "ten pings never ran" : !idle ? "the dialog not idle after the click"
                                                                                  : "a ping outlived the stop");
        return 1;
    }
    if (clickMs > kStopClickGoalMs && !loaded) {
        std::printf("  goal missed (%.0f ms click)\n", kStopClickGoalMs);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    const bool loaded = argc > 2 && qstrcmp(argv[2], "--loaded") == 0;
    if (!CNetnsLink::HasPrivileges()) {
        std::fprintf(stderr, "bench_ping_sweep: needs root (network namespaces)\n");
        return 2;
    }
    CNetnsLink link;
    if (!link.Create(1500)) {
        std::fprintf(stderr, "bench_ping_sweep: %s\n", qPrintable(link.ErrorText()));
        return 2;
    }
    const QString prefix = QStringLiteral("10.9.8");
    const QStringList hosts{prefix + QStringLiteral(".20"), prefix + QStringLiteral(".100"),
                            prefix + QStringLiteral(".200")};
    bool ok = CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eNear), QStringLiteral("addr"),
                                 QStringLiteral("add"), prefix + QStringLiteral(".1/24"), QStringLiteral("dev"),
                                 link.Interface(CNetnsLink::eNear)});
    for (const QString &host : hosts)
        ok = ok && CNetnsLink::RunIp({QStringLiteral("-n"), link.Namespace(CNetnsLink::eFar), QStringLiteral("addr"),
                                     QStringLiteral("add"), host + QStringLiteral("/24"), QStringLiteral("dev"),
                                     link.Interface(CNetnsLink::eFar)});
    if (!ok || !link.Enter(CNetnsLink::eNear)) {
        std::fprintf(stderr, "bench_ping_sweep: link set-up failed\n");
        return 2;
    }
    CNetworkManager manager;
    CBenchServices services;
    services.m_manager = &manager;
    services.SetNetworkIF(link.Interface(CNetnsLink::eNear), link.Mac(CNetnsLink::eNear));
    CMainWindowServices::SetServices(&services);

    int failures = 0;
    std::printf("network search of %s.0/24 (254 addresses; %s, %s, %s and the PC's own %s.1 answer), "
                "reply wait 1 s, ten at a time\n",
                qPrintable(prefix), qPrintable(hosts.at(0)), qPrintable(hosts.at(1)), qPrintable(hosts.at(2)),
                qPrintable(prefix));
    std::printf("%-10s %8s %10s %14s %14s %s\n", "run", "time s", "CPU s", "ping CPU s", "GUI stall ms", "answered");
    for (int i = 0; i < runs; ++i) {
        const StRun idle = RunLaunchesOnly(false);
        const StRun launches = RunLaunchesOnly(true);
        const StRun base = RunBaseline(prefix);
        const StRun ours = RunSweep();
        std::printf("%-10s %8.2f %10.3f %14s %14.1f -\n", "idle", idle.seconds, idle.cpu, "-", idle.stallMs);
        std::printf("%-10s %8.2f %10.3f %14.2f %14.1f -\n", "launches", launches.seconds, launches.cpu,
                    launches.childCpu, launches.stallMs);
        std::printf("%-10s %8.2f %10s %14.2f %14s %d\n", "xargs", base.seconds, "-", base.childCpu, "-",
                    int(base.answered.size()));
        std::printf("%-10s %8.2f %10.3f %14.2f %14.1f %d\n", "sweep", ours.seconds, ours.cpu, ours.childCpu,
                    ours.stallMs, int(ours.answered.size()));
        const QStringList expected = Sorted(hosts + QStringList{prefix + QStringLiteral(".1")});
        if (ours.answered != base.answered || ours.answered != expected) {
            std::printf("  MISMATCH: sweep %s, xargs %s\n", qPrintable(ours.answered.join(QLatin1Char(' '))),
                        qPrintable(base.answered.join(QLatin1Char(' '))));
            ++failures;
        }
        std::printf("the sweep took %.3f times the time of xargs (goal %.2f)%s\n", ours.seconds / base.seconds,
                    kTimeRatioGoal, loaded ? "; beside other load: only the answers are judged" : "");
        if (loaded)
            continue;
        // Ten at a time with one process per address, as the baseline: the
        // sweep may not be much slower than it, nor cost much more than
        // launching its processes does.
        if (ours.seconds > base.seconds * kTimeRatioGoal) {
            std::printf("  SLOWER than the baseline: goal missed\n");
            ++failures;
        }
        // The floor: its launches, and the open dialog with the probe for
        // as long as the sweep ran.
        const double floorCpu = launches.cpu + idle.cpu * ours.seconds / idle.seconds;
        if (ours.cpu > floorCpu * 1.5 + 0.5) {
            std::printf("  CPU above the cost of its launches and the open dialog (%.3f s)\n", floorCpu);
            ++failures;
        }
        if (ours.cpu > 2 || ours.stallMs > 50) {
            std::printf("  goal missed (2 s CPU, 50 ms stall)\n");
            ++failures;
        }
    }
    failures += RunStop(prefix, services, loaded);
    CMainWindowServices::SetServices(nullptr);
    link.Leave();
    link.Destroy();
    return failures == 0 ? 0 : 1;
}
