// Idle cost of the monitor (needs root): the program runs on the demo
// network (scripts/demo-network.sh) of 12, 64 and 256 simulated switches,
// offscreen, and once it has settled its CPU time and its wake-ups (the
// voluntary and involuntary context switches of all its threads, from
// /proc/<pid>/task/*/status) are measured over a window. The baseline,
// measured in the same run, is a bare Qt Widgets process with one shown
// window and nothing else: what any idle window costs.
// Usage: bench_idle_cost [--monitor PROGRAM] [--window SECONDS] [switch counts...]
// Fails (exit 1) when a run could not be measured, or when at 64 switches
// the monitor uses 1 % of a core or more, or wakes 50 times a second or more.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double cpuSeconds = 0; // user + system of all threads
    long long switches = 0; // context switches of the live threads
    Clock::time_point at;
};

bool ReadSample(qint64 pid, Sample *out)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime
    // are the 12th and 13th of them.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return false;
    const double tick = double(sysconf(_SC_CLK_TCK));
    out->cpuSeconds = (fields.at(11).toLongLong() + fields.at(12).toLongLong()) / tick;
    out->switches = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &row : status.readAll().split('\n')) {
            if (row.startsWith("voluntary_ctxt_switches:") || row.startsWith("nonvoluntary_ctxt_switches:"))
                out->switches += row.mid(row.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    out->at = Clock::now();
    return true;
}

// The process whose output is read away while a window passes (null: none).
QProcess *g_drain = nullptr;

void Pass(int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (!g_drain) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, left)));
            continue;
        }
        g_drain->waitForReadyRead(std::max(1, std::min(left, 100)));
        g_drain->readAll();
    }
}

struct Rate {
    double cpuPercent = -1;
    double wakeups = -1;
};

// Measures pid over windowMs; -1 figures when the process went away.
Rate Measure(qint64 pid, int windowMs)
{
    Rate rate;
    Sample a, b;
    if (!ReadSample(pid, &a))
        return rate;
    Pass(windowMs);
    if (!ReadSample(pid, &b))
        return rate;
    const double seconds = std::chrono::duration<double>(b.at - a.at).count();
    rate.cpuPercent = 100.0 * (b.cpuSeconds - a.cpuSeconds) / seconds;
    rate.wakeups = (b.switches - a.switches) / seconds;
    return rate;
}

// Waits (bounded) until three windows in a row agree: the process has
// settled. Returns the last window, or -1 figures.
Rate Settle(qint64 pid, int boundMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
    Rate last = Measure(pid, 2000);
    int calmWindows = 0;
    while (last.wakeups >= 0 && Clock::now() < end) {
        const Rate next = Measure(pid, 2000);
        if (next.wakeups < 0)
            return next;
        const bool calm = std::abs(next.wakeups - last.wakeups) <= 0.2 * std::max(10.0, last.wakeups)
                          && std::abs(next.cpuPercent - last.cpuPercent) <= std::max(0.5, 0.2 * last.cpuPercent);
        last = next;
        calmWindows = calm ? calmWindows + 1 : 0;
        if (calmWindows >= 2)
            break;
    }
    return last;
}

void StopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

int RunBare(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return RunBare(argc, argv);

    QCoreApplication app(argc, argv);
    QString monitor = QStringLiteral(TZN_BUILD_DIR "/TZNmonitor");
    int windowS = 10;
    QList<int> counts;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--monitor") && i + 1 < args.size())
            monitor = args.at(++i);
        else if (args.at(i) == QLatin1String("--window") && i + 1 < args.size())
            windowS = std::max(2, args.at(++i).toInt());
        else if (args.at(i).toInt() >= 2)
            counts << args.at(i).toInt();
        else {
            std::fprintf(stderr, "usage: bench_idle_cost [--monitor PROGRAM] [--window SECONDS] [switch counts...]\n");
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
        // The monitor's debug lines come through the script: they tell when
        // every switch has answered.
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(QStringLiteral("bash"), {QStringLiteral(TZN_SOURCE_DIR "/scripts/demo-network.sh"),
                                            QStringLiteral("--switches"), QString::number(count),
                                            QStringLiteral("--monitor"), monitor});
        qint64 pid = 0;
        const auto end = Clock::now() + std::chrono::seconds(120);
        QByteArray pending;
        while (pid == 0 && Clock::now() < end && demo.state() != QProcess::NotRunning) {
            demo.waitForReadyRead(1000);
            pending += demo.readAll();
            for (const QByteArray &line : pending.split('\n')) {
                if (line.startsWith("demo: monitor pid "))
                    pid = line.mid(18).split(' ').value(0).toLongLong();
            }
        }
        if (pid == 0) {
            std::fprintf(stderr, "%d switches: the demo network did not start the monitor\n", count);
            StopProcess(demo);
            failed = true;
            continue;
        }
        // Discovery is over when every switch has answered a search; then
        // the tree, the first detail reads and the learning settle.
        QSet<QByteArray> items;
        const auto found = Clock::now() + std::chrono::seconds(60 + count);
        while (items.size() < count && Clock::now() < found && demo.state() != QProcess::NotRunning) {
            demo.waitForReadyRead(1000);
            pending += demo.readAll();
            const int end = pending.lastIndexOf('\n');
            if (end < 0)
                continue;
            for (const QByteArray &line : pending.left(end).split('\n')) {
                const int at = line.indexOf("NetworkSearch Replay Mac:");
                if (at >= 0)
                    items.insert(line.mid(at + 25, 17));
            }
            pending.remove(0, end + 1);
        }
        if (items.size() < count) {
            std::fprintf(stderr, "%d switches: only %d answered the search\n", count, int(items.size()));
            StopProcess(demo);
            failed = true;
            continue;
        }
        // From here on the output is only drained, so that the monitor never
        // blocks on a full pipe.
        g_drain = &demo;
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
