// Cold discovery by the network manager (needs root): 256 switches played by
// the Python simulator in one private network namespace; each run starts a
// fresh manager and measures the time from its first search to all 256 in
// its switch list, with libpcap's drop counter of the capture. The baseline,
// taken in the same run on a raw socket of its own at the interface, is when
// the last switch's reply arrived: the difference is the program's own work
// (goal: under a second; the exit status is 1 when a run missed it).
// Usage: bench_network_discovery [runs, default 5] [turn ms, default 500] [scenario]
// The monitor takes replies once per turn; the default turn is the
// program's own, a shorter one shows what the replies themselves cost.
// A scenario file (such as the demo network's, scaled:
// tests/sim/demo_scenario.py --switches 256 -o demo256.json) replaces the
// 256 unlinked switches; all of its agents are awaited.

#include "network_controller.h"
#include "network_manager.h"
#include "sim_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr int kDefaultSwitches = 256;

class CBenchController : public CNetworkController
{
public:
    int Drops()
    {
        unsigned received = 0;
        unsigned dropped = 0;
        if (m_nif.GetCaptureStats(&received, &dropped) != 0)
            return -1;
        return static_cast<int>(dropped);
    }
};

QByteArray Scenario()
{
    QStringList agents;
    for (int i = 1; i <= kDefaultSwitches; ++i) {
        QByteArray mac = QByteArray::fromHex("024000000000");
        mac[4] = char(i >> 8);
        mac[5] = char(i & 0xff);
        agents << QStringLiteral(R"({"mac": "%1", "model": "GRV6958-8G"})").arg(CSimSession::MacText(mac));
    }
    return QStringLiteral("{\"agents\": [%1]}").arg(agents.join(QLatin1Char(','))).toUtf8();
}

// The first frame of each switch seen at the near interface, timed on the
// run's clock: before its discovery a switch is asked nothing, so its first
// frame is its search reply.
class CReplyWatch
{
public:
    CReplyWatch(int fd, const std::set<QByteArray> &agents) : m_fd(fd), m_agents(agents)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~CReplyWatch()
    {
        m_stop.store(true);
        m_thread.join();
        ::close(m_fd);
    }
    void Begin(const QElapsedTimer *clock)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_seen.clear();
        m_lastNs = -1;
        m_clock = clock;
    }
    // Distinct switches heard since Begin, and when the last new one was.
    int Seen(double *lastMs)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        *lastMs = m_lastNs / 1e6;
        return static_cast<int>(m_seen.size());
    }

private:
    void Run()
    {
        unsigned char frame[2048];
        while (!m_stop.load()) {
            pollfd waitFd = {m_fd, POLLIN, 0};
            if (::poll(&waitFd, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, frame, sizeof frame, 0);
            if (n < 12)
                continue;
            const QByteArray source(reinterpret_cast<const char *>(frame + 6), 6);
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_clock || !m_agents.count(source) || !m_seen.insert(source).second)
                continue;
            m_lastNs = m_clock->nsecsElapsed();
        }
    }

    int m_fd;
    const std::set<QByteArray> m_agents;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::set<QByteArray> m_seen;
    qint64 m_lastNs = -1;
    const QElapsedTimer *m_clock = nullptr;
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int turnMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    if (!CSimSession::Available()) {
        std::fprintf(stderr, "needs root (network namespaces and raw capture)\n");
        return 2;
    }
    QByteArray scenario = Scenario();
    int switches = kDefaultSwitches;
    if (argc > 3) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[3]);
            return 2;
        }
        scenario = file.readAll();
        switches = QJsonDocument::fromJson(scenario).object().value(QStringLiteral("agents")).toArray().size();
        if (switches < 1) {
            std::fprintf(stderr, "%s holds no agents\n", argv[3]);
            return 2;
        }
    }
    CSimRig rig;
    QString error;
    if (!rig.StartSession(scenario, 600, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    CBenchController *controller = rig.StartController<CBenchController>(&error);
    if (!controller) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    std::set<QByteArray> agents;
    for (const QJsonValue &agent : QJsonDocument::fromJson(scenario).object().value(QStringLiteral("agents")).toArray())
        agents.insert(QByteArray::fromHex(agent.toObject().value(QStringLiteral("mac")).toString().remove(QLatin1Char(':')).toLatin1()));
    const int fd = rig.m_session.Link().OpenRawSocket(CNetnsLink::eNear);
    if (fd < 0) {
        std::fprintf(stderr, "no raw socket at the near interface\n");
        return 1;
    }
    CReplyWatch watch(fd, agents);
    std::printf("cold discovery of %d simulated switches, monitor turn %d ms\n", switches, turnMs);
    int failed = 0;
    for (int run = 1; run <= runs; ++run) {
        const int dropsBefore = controller->Drops();
        CNetworkManager manager;
        manager.SetMonitorTiming(turnMs, 60000);
        rig.m_services.m_manager = &manager;
        rig.m_services.m_searchSwitchSource = &manager;
        QElapsedTimer timer;
        timer.start();
        watch.Begin(&timer);
        manager.StartAllThread();
        QList<StSlaveConnectInfo> list;
        while (timer.elapsed() < 10000) {
            manager.GetSlaveConnectInfoList(list);
            if (list.size() >= switches)
                break;
            QThread::usleep(200);
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        manager.StopRequestAllThread();
        while (!manager.IsFinishAllThread())
            QThread::msleep(5);
        rig.m_services.m_manager = nullptr;
        rig.m_services.m_searchSwitchSource = nullptr;
        const int drops = controller->Drops() - dropsBefore;
        double lastReplyMs = -1;
        const int heard = watch.Seen(&lastReplyMs);
        watch.Begin(nullptr);
        std::printf("run %d: last of %d replies arrived at %.1f ms; %d of %d switches listed at %.1f ms "
                    "(%.1f ms after the last reply), pcap drops %d\n",
                    run, heard, lastReplyMs, list.size(), switches, ms, ms - lastReplyMs, drops);
        // Goal: every switch listed within a second of the last reply (the
        // first search's drain, not a later search).
        const bool soon = ms - lastReplyMs < 1000;
        if (!soon)
            std::printf("run %d: listed %.1f ms after the last reply, goal < 1000 ms: MISSED\n", run, ms - lastReplyMs);
        if (list.size() < switches || heard < switches || drops != 0 || !soon)
            ++failed;
        QThread::msleep(200);
    }
    rig.Stop(nullptr);
    return failed ? 1 : 0;
}
