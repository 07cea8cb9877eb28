// One terminal-learning pass (needs root): 64 switches of 48 ports, 10
// terminals on every port in two pages of five, played by the Python
// simulator on a private link. The manager finds the switches from search
// replies, which starts one learning thread per switch as the program does;
// the pass ends when every terminal is in the terminal list. Prints the time,
// the learning's device reads and the simulator's counters.
// Usage: bench_term_learning [runs, default 3]

#include "network_controller.h"
#include "network_manager.h"
#include "search_reply.h"
#include "sim_rig.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

// Switch numbers run from 1 to this count and fill one byte in both SwitchMac and TermHex, so it
// must stay at 255 or below for the addresses to stay distinct.
constexpr int kSwitches = 64;
constexpr int kPorts = 48;
constexpr int kPerPort = 10;
// Has to divide kPerPort evenly, because Scenario writes full pages only: 12 terminals in pages of
// 5 would play 15, while the expected total counts 12.
constexpr int kPerPage = 5;

QByteArray SwitchMac(int i)
{
    QByteArray mac = QByteArray::fromHex("024100000000");
    mac[5] = char(i);
    return mac;
}

QString TermHex(int sw, int port, int k)
{
    // Two digits per field keep the text at 12 hex digits: switch 1, port 2, terminal 3 gives
    // 00a101020003.
    return QString::asprintf("00a1%02x%02x00%02x", sw, port, k);
}

QByteArray Scenario()
{
    QStringList agents;
    for (int s = 1; s <= kSwitches; ++s) {
        QStringList params{QStringLiteral(R"({"key": "status-port-speed", "value": 5})"),
                           QStringLiteral(R"({"key": "serial-number", "value": "S%1"})").arg(s)};
        for (int p = 1; p <= kPorts; ++p) {
            QStringList pages;
            // With 10 terminals in pages of five, the first page holds terminals 0 to 4 with
            // "second" 1, and the last holds 5 to 9 with "second" 0.
            for (int first = 0; first < kPerPort; first += kPerPage) {
                QString hex;
                for (int k = first; k < first + kPerPage; ++k)
                    hex += TermHex(s, p, k);
                pages << QStringLiteral(R"({"value": {"hex": "%1"}, "second": %2})")
                             .arg(hex)
                             .arg(first + kPerPage < kPerPort ? 1 : 0);
            }
            params << QStringLiteral(R"({"key": "status-macaddress-port", "index": %1, "pages": [%2]})")
                          .arg(p)
                          .arg(pages.join(QLatin1Char(',')));
        }
        agents << QStringLiteral(R"({"mac": "%1", "model": "GRV8675-24G", "ports": 1, "params": [%2]})")
                      .arg(CSimSession::MacText(SwitchMac(s)), params.join(QLatin1Char(',')));
    }
    return QStringLiteral("{\"agents\": [%1]}").arg(agents.join(QLatin1Char(','))).toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!CSimSession::Available()) {
        std::fprintf(stderr, "needs root (network namespaces and raw capture)\n");
        return 2;
    }
    CSimRig rig;
    QString error;
    if (!rig.StartSession(Scenario(), 900, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    for (int s = 1; s <= kSwitches; ++s) {
        rig.m_store.Add(SwitchMac(s), QStringLiteral("GRV8675-24G"));
        // The scenario has a terminal table for each port from 1 to 48, so the store is given the
        // same count.
        rig.m_store.SetPortCount(SwitchMac(s), kPorts);
    }
    if (!rig.StartController<CNetworkController>(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    // 64 x 48 x 10 = 30720, the list size at which a run stops waiting.
    const int expected = kSwitches * kPorts * kPerPort;
    std::printf("terminal learning: %d switches x %d ports x %d terminals (%d)\n", kSwitches, kPorts, kPerPort,
                expected);
    int failed = 0;
    for (int run = 1; run <= runs; ++run) {
        // The counters are read before and after each run, so that the printed difference covers
        // this run alone.
        const QJsonObject before = rig.Sim(QStringLiteral("stats")).value(QStringLiteral("stats")).toObject();
        // A new manager for each run, so no run starts with the terminals the previous one
        // learned.
        CNetworkManager manager;
        rig.m_services.m_manager = &manager;
        QElapsedTimer timer;
        timer.start();
        for (int s = 1; s <= kSwitches; ++s)
            manager.UpdateNetworkInfo(MakeSearchReply(SwitchMac(s), {}).get());
        QList<StTermConnectInfo> terms;
        // Gives up after 600 s; the run then counts as failed by its short list. The 2 ms sleep
        // also limits how finely the end of the pass is timed.
        while (timer.elapsed() < 600000) {
            manager.GetTermConnectInfoList(terms);
            if (terms.size() >= expected)
                break;
            QThread::msleep(2);
        }
        // Taken before the threads are stopped, so the shutdown is not part of the figure.
        const double ms = timer.nsecsElapsed() / 1e6;
        const quint64 reads = manager.TermLearningRequestCount();
        manager.StopRequestAllThread();
        // The threads must have ended before the services drop their pointer and the manager goes
        // out of scope at the end of this pass of the loop.
        while (!manager.IsFinishAllThread())
            QThread::msleep(5);
        rig.m_services.m_manager = nullptr;
        const QJsonObject after = rig.Sim(QStringLiteral("stats")).value(QStringLiteral("stats")).toObject();
        QStringList delta;
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            // A counter that was absent before the run reads as 0, so its whole value is shown;
            // unchanged counters are left out.
            const double d = it.value().toDouble() - before.value(it.key()).toDouble();
            if (d != 0)
                delta << QStringLiteral("%1 %2").arg(it.key()).arg(d);
        }
        std::printf("run %d: %d of %d terminals in %.1f ms; %llu learning reads; simulator: %s\n", run,
                    terms.size(), expected, ms, static_cast<unsigned long long>(reads),
                    qPrintable(delta.join(QStringLiteral(", "))));
        // A short run does not end the benchmark: the remaining runs still go, and the exit code
        // becomes 1.
        if (terms.size() < expected)
            ++failed;
    }
    rig.Stop(nullptr);
    return failed ? 1 : 0;
}
