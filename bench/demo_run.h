// The demo network as the benchmarks that run the real program use it: the
// process figures of a running program (CPU time, context switches of all
// its threads), the simulators' control sockets, and a wait for discovery
// judged from the simulators' own logs.

#ifndef TZN_BENCH_DEMO_RUN_H
#define TZN_BENCH_DEMO_RUN_H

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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace demo_run {

using Clock = std::chrono::steady_clock;

struct Sample {
    double cpuSeconds = 0; // user + system of all threads
    long long switches = 0; // context switches of the live threads
    Clock::time_point at;
};

inline bool ReadSample(qint64 pid, Sample *out)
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
inline QProcess *g_drain = nullptr;

inline void Pass(int ms)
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
inline Rate Measure(qint64 pid, int windowMs)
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
inline Rate Settle(qint64 pid, int boundMs)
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

inline QString ErrorText(const QJsonObject &answer)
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
inline bool OpenSimulators(const QString &pattern, std::vector<Simulator> *sims, int *agents, QString *error)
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
inline bool CheckReached(std::vector<Simulator> *sims, QString *error)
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

inline void StopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}


// Starts scripts/demo-network.sh (script) with count switches and the given
// monitor program, its terminal tables read every terminalIntervalS seconds;
// its output and the monitor's come through one channel.
// Reads the monitor's process id and the simulators' control socket pattern
// from the script's lines. False when they did not come within two minutes.
inline bool StartDemo(QProcess &demo, const QString &script, int count, const QString &monitor,
                      int terminalIntervalS, const QProcessEnvironment &env, qint64 *pid, QString *sockets)
{
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral("bash"), {script, QStringLiteral("--switches"), QString::number(count),
                                        QStringLiteral("--monitor"), monitor, QStringLiteral("--terminal-interval"),
                                        QString::number(terminalIntervalS)});
    *pid = 0;
    sockets->clear();
    const auto end = Clock::now() + std::chrono::seconds(120);
    QByteArray pending;
    while ((*pid == 0 || sockets->isEmpty()) && Clock::now() < end && demo.state() != QProcess::NotRunning) {
        demo.waitForReadyRead(1000);
        pending += demo.readAll();
        const int last = pending.lastIndexOf('\n');
        if (last < 0)
            continue;
        for (const QByteArray &line : pending.left(last).split('\n')) {
            if (line.startsWith("demo: monitor pid "))
                *pid = line.mid(18).split(' ').value(0).toLongLong();
            else if (line.startsWith("demo: simulator control sockets "))
                *sockets = QString::fromLocal8Bit(line.mid(32).trimmed());
        }
        pending.remove(0, last + 1);
    }
    return *pid != 0 && !sockets->isEmpty();
}

// Discovery is over when the monitor has sent every switch a request of its
// own. Waits for that (bounded: 60 s plus one a switch), letting time pass
// through pass(ms), then empties the simulators' logs so that they do not
// grow on. False with *error set when it did not happen.
inline bool AwaitDiscovery(const QString &sockets, int count, const QProcess &demo,
                           const std::function<void(int)> &pass, QString *error)
{
    std::vector<Simulator> sims;
    int agents = 0;
    if (!OpenSimulators(sockets, &sims, &agents, error) || agents != count) {
        if (error->isEmpty())
            *error = QStringLiteral("the simulators play %1 agents").arg(agents);
        return false;
    }
    const auto found = Clock::now() + std::chrono::seconds(60 + count);
    int waiting = count;
    while (waiting > 0 && error->isEmpty() && Clock::now() < found && demo.state() != QProcess::NotRunning) {
        pass(1000);
        if (!CheckReached(&sims, error))
            break;
        waiting = 0;
        for (const Simulator &sim : sims)
            waiting += sim.waiting.size();
    }
    for (const Simulator &sim : sims) {
        const QJsonObject answer = sim.control->Command("clear");
        if (error->isEmpty() && !answer.value(QStringLiteral("ok")).toBool())
            *error = QStringLiteral("%1: clear: %2").arg(sim.control->Path(), ErrorText(answer));
    }
    if (waiting > 0 && error->isEmpty())
        *error = QStringLiteral("only %1 were sent a request by the monitor").arg(count - waiting);
    return error->isEmpty();
}

// The baseline of the benchmarks: a bare Qt Widgets process with one shown
// window and nothing else (what any idle window costs).
inline int RunBareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}

} // namespace demo_run

#endif
