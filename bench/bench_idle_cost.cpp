// Idle cost of the monitor (needs root): the program runs on the demo
// network (scripts/demo-network.sh) of 12, 64 and 256 simulated switches,
// offscreen, and once it has settled its CPU time and its wake-ups (the
// voluntary and involuntary context switches of all its threads, from
// /proc/<pid>/task/*/status) are measured over a window. The baseline,
// measured in the same run, is a bare Qt Widgets process with one shown
// window and nothing else: what any idle window costs.
// Discovery is judged from the simulators' control sockets (every agent has
// been sent a request of its own), so the monitor runs with its debug output
// off, as a user runs it.
// Usage: bench_idle_cost [--monitor PROGRAM] [--window SECONDS]
//                        [--terminal-interval SECONDS] [switch counts...]
// The monitor reads the terminal tables at a user's default interval
// (1800 s) unless told otherwise: a pass over the switches' ports is work
// the user asked for, not what the monitor costs while nothing is asked of
// it (at the demo network's own 30 s such passes fill many windows).
// Fails (exit 1) when a run could not be measured, or when at 64 switches
// the monitor uses 1 % of a core or more, or wakes 50 times a second or more.

#include "demo_run.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace demo_run;

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return RunBareWindow(argc, argv);

    QCoreApplication app(argc, argv);
    QString monitor = QStringLiteral(TZN_BUILD_DIR "/TZNmonitor");
    int windowS = 10;
    int terminalIntervalS = 1800;
    QList<int> counts;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--monitor") && i + 1 < args.size())
            monitor = args.at(++i);
        else if (args.at(i) == QLatin1String("--window") && i + 1 < args.size())
            windowS = std::max(2, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--terminal-interval") && i + 1 < args.size())
            terminalIntervalS = qBound(10, args.at(++i).toInt(), 86400);
        else if (args.at(i).toInt() >= 2)
            counts << args.at(i).toInt();
        else {
            std::fprintf(stderr, "usage: bench_idle_cost [--monitor PROGRAM] [--window SECONDS] "
                                 "[--terminal-interval SECONDS] [switch counts...]\n");
            return 2;
        }
    }
    if (counts.isEmpty())
        counts = {12, 64, 256};
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_idle_cost: the demo network needs root\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");

    // The baseline: a bare Qt window, measured once.
    QProcess bare;
    bare.start(app.applicationFilePath(), {QStringLiteral("--bare")});
    if (!bare.waitForStarted(10000)) {
        std::fprintf(stderr, "the bare Qt process did not start\n");
        return 1;
    }
    Settle(bare.processId(), 20000);
    const Rate base = Measure(bare.processId(), windowS * 1000);
    StopProcess(bare);
    if (base.wakeups < 0) {
        std::fprintf(stderr, "the bare Qt process could not be measured\n");
        return 1;
    }
    std::printf("bare Qt window:         %6.2f %% of a core  %8.1f wake-ups/s\n", base.cpuPercent, base.wakeups);
    std::fflush(stdout);

    bool failed = false;
    for (int count : counts) {
        QProcess demo;
        // The script's output and the monitor's are read for the script's
        // lines and otherwise drained. The monitor's debug output stays off:
        // its cost is no part of the idle figure.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        qint64 pid = 0;
        QString sockets;
        if (!StartDemo(demo, QStringLiteral(TZN_SOURCE_DIR "/scripts/demo-network.sh"), count, monitor,
                       terminalIntervalS, env, &pid, &sockets)) {
            std::fprintf(stderr, "%d switches: the demo network did not start the monitor and its simulators\n",
                         count);
            StopProcess(demo);
            failed = true;
            continue;
        }
        // From here on the output is only drained, so that the monitor never
        // blocks on a full pipe. Then the tree, the first detail reads and
        // the learning settle.
        g_drain = &demo;
        QString error;
        if (!AwaitDiscovery(sockets, count, demo, Pass, &error)) {
            std::fprintf(stderr, "%d switches: %s\n", count, qPrintable(error));
            g_drain = nullptr;
            StopProcess(demo);
            failed = true;
            continue;
        }
        Settle(pid, 60000 + count * 200);
        const Rate rate = Measure(pid, windowS * 1000);
        g_drain = nullptr;
        StopProcess(demo);
        if (rate.wakeups < 0) {
            std::fprintf(stderr, "%d switches: the monitor ended before it was measured\n", count);
            failed = true;
            continue;
        }
        std::printf("monitor, %3d switches:  %6.2f %% of a core  %8.1f wake-ups/s\n", count, rate.cpuPercent,
                    rate.wakeups);
        std::fflush(stdout);
        if (count == 64 && (rate.cpuPercent >= 1.0 || rate.wakeups >= 50.0)) {
            std::fprintf(stderr, "64 switches: above the goal (1 %% of a core, 50 wake-ups/s)\n");
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
