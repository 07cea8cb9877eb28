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
// Usage: bench_idle_cost [--monitor PROGRAM] [--window SECONDS] [switch counts...]
// Fails (exit 1) when a run could not be measured, or when at 64 switches
// the monitor uses 1 % of a core or more, or wakes 50 times a second or more.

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

// One simulator's control socket: a command line goes out, one JSON line
// ({"ok": true, ...} or {"ok": false, "error": ...}) comes back.
class SimControl
{
public:
    explicit SimControl(const QString &path) : m_path(path) {}

    bool Connect(int timeoutMs)
    {
        m_socket.connectToServer(m_path);
        return m_socket.waitForConnected(timeoutMs);
    }

    // The answer, or {"ok": false, "error": ...} when none came within
    // timeoutMs. After a missed answer the connection is dropped, so that a
    // late answer is never taken for the next command's.
    QJsonObject Command(const QByteArray &line, int timeoutMs = 10000)
    {
        if (m_socket.state() != QLocalSocket::ConnectedState)
            return Failure("not connected");
        m_socket.write(line + '\n');
        if (!m_socket.waitForBytesWritten(timeoutMs))
            return Drop("the command could not be sent");
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_socket.canReadLine()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || !m_socket.waitForReadyRead(int(left)))
                return Drop("no answer");
        }
        QJsonParseError error{};
        const QJsonDocument answer = QJsonDocument::fromJson(m_socket.readLine(), &error);
        if (error.error != QJsonParseError::NoError || !answer.isObject())
            return Drop("the answer is not a JSON object");
        return answer.object();
    }

    const QString &Path() const { return m_path; }

private:
    static QJsonObject Failure(const char *what)
    {
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromLatin1(what)}};
    }

    QJsonObject Drop(const char *what)
    {
        m_socket.abort();
        return Failure(what);
    }

    QString m_path;
    QLocalSocket m_socket;
};

QString ErrorText(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("error")).toString();
}

// The simulators behind the demo network and the agents of each that the
// monitor has not yet sent a request of their own.
struct Simulator {
    std::unique_ptr<SimControl> control;
    QSet<QString> waiting; // agent MACs, as the control lines write them
};

// Connects to every control socket matching pattern ("<dir>/control-*.sock")
// and asks each for its agents. False with *error set when any step fails.
bool OpenSimulators(const QString &pattern, std::vector<Simulator> *sims, int *agents, QString *error)
{
    const QFileInfo info(pattern);
    const QDir dir = info.dir();
    const QStringList names = dir.entryList({info.fileName()}, QDir::System | QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        *error = QStringLiteral("no control socket matches %1").arg(pattern);
        return false;
    }
    *agents = 0;
    for (const QString &name : names) {
        Simulator sim;
        sim.control = std::make_unique<SimControl>(dir.filePath(name));
        if (!sim.control->Connect(5000)) {
            *error = QStringLiteral("%1: cannot connect").arg(sim.control->Path());
            return false;
        }
        const QJsonObject answer = sim.control->Command("agents");
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            *error = QStringLiteral("%1: agents: %2").arg(sim.control->Path(), ErrorText(answer));
            return false;
        }
        for (const QJsonValue &agent : answer.value(QStringLiteral("agents")).toArray())
            sim.waiting.insert(agent.toObject().value(QStringLiteral("mac")).toString().toLower());
        *agents += sim.waiting.size();
        sims->push_back(std::move(sim));
    }
    return true;
}

// Takes off the waiting lists the agents that appear as "dst" in their
// simulator's log (searches go to the group address, so these are requests
// sent to the agent itself). False with *error set when a simulator failed
// to answer.
bool CheckReached(std::vector<Simulator> *sims, QString *error)
{
    for (Simulator &sim : *sims) {
        if (sim.waiting.isEmpty())
            continue;
        const QJsonObject answer = sim.control->Command("log");
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            *error = QStringLiteral("%1: log: %2").arg(sim.control->Path(), ErrorText(answer));
            return false;
        }
        for (const QJsonValue &entry : answer.value(QStringLiteral("log")).toArray())
            sim.waiting.remove(entry.toObject().value(QStringLiteral("dst")).toString().toLower());
    }
    return true;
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
        // The script's output and the monitor's come through one channel,
        // read for the script's lines and otherwise drained. The monitor's
        // debug output stays off: its cost is no part of the idle figure.
        demo.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        demo.setProcessEnvironment(env);
        demo.start(QStringLiteral("bash"), {QStringLiteral(TZN_SOURCE_DIR "/scripts/demo-network.sh"),
                                            QStringLiteral("--switches"), QString::number(count),
                                            QStringLiteral("--monitor"), monitor});
        qint64 pid = 0;
        QString sockets;
        const auto end = Clock::now() + std::chrono::seconds(120);
        QByteArray pending;
        while ((pid == 0 || sockets.isEmpty()) && Clock::now() < end && demo.state() != QProcess::NotRunning) {
            demo.waitForReadyRead(1000);
            pending += demo.readAll();
            const int last = pending.lastIndexOf('\n');
            if (last < 0)
                continue;
            for (const QByteArray &line : pending.left(last).split('\n')) {
                if (line.startsWith("demo: monitor pid "))
                    pid = line.mid(18).split(' ').value(0).toLongLong();
                else if (line.startsWith("demo: simulator control sockets "))
                    sockets = QString::fromLocal8Bit(line.mid(32).trimmed());
            }
            pending.remove(0, last + 1);
        }
        if (pid == 0 || sockets.isEmpty()) {
            std::fprintf(stderr, "%d switches: the demo network did not start the monitor and its simulators\n",
                         count);
            StopProcess(demo);
            failed = true;
            continue;
        }
        // From here on the output is only drained, so that the monitor never
        // blocks on a full pipe.
        g_drain = &demo;
        std::vector<Simulator> sims;
        int agents = 0;
        QString error;
        if (!OpenSimulators(sockets, &sims, &agents, &error) || agents != count) {
            if (error.isEmpty())
                error = QStringLiteral("the simulators play %1 agents").arg(agents);
            std::fprintf(stderr, "%d switches: %s\n", count, qPrintable(error));
            sims.clear();
            g_drain = nullptr;
            StopProcess(demo);
            failed = true;
            continue;
        }
        // Discovery is over when the monitor has sent every switch a request
        // of its own; then the tree, the first detail reads and the learning
        // settle.
        const auto found = Clock::now() + std::chrono::seconds(60 + count);
        int waiting = count;
        while (waiting > 0 && error.isEmpty() && Clock::now() < found && demo.state() != QProcess::NotRunning) {
            Pass(1000);
            if (!CheckReached(&sims, &error))
                break;
            waiting = 0;
            for (const Simulator &sim : sims)
                waiting += sim.waiting.size();
        }
        // The logs are emptied so that they do not grow on through the
        // measurement.
        for (const Simulator &sim : sims) {
            const QJsonObject answer = sim.control->Command("clear");
            if (error.isEmpty() && !answer.value(QStringLiteral("ok")).toBool())
                error = QStringLiteral("%1: clear: %2").arg(sim.control->Path(), ErrorText(answer));
        }
        sims.clear();
        if (waiting > 0 || !error.isEmpty()) {
            if (error.isEmpty())
                std::fprintf(stderr, "%d switches: only %d were sent a request by the monitor\n", count,
                             count - waiting);
            else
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
