// Parameter round trips of CWinPcapController against the simulated switch
// (tests/sim/kaldo_sim.py) on a veth pair between two private network
// namespaces (needs root): gets of "firmware-revision", one after the other,
// each a full exchange (send, reply routed by the receive thread, waiter woken).
// Usage: bench_winpcap_controller [seconds, default 10]

#include "main_window_services.h"
#include "model_info.h"
#include "netns_link.h"
#include "param_table.h"
#include "winpcap_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QByteArray kAgent = QByteArray::fromHex("021000000001");

class BenchStore : public CModelInfo
{
public:
    void Add(const QByteArray &mac, const QString &model)
    {
        StModelDataInfo record;
        record.m_macAddr = mac;
        record.SetModelName(model);
        QMutexLocker lock(&m_mutexModelDataInfo);
        m_modelDataInfoList.append(record);
    }
};

class BenchServices : public CMainWindowServices
{
public:
    CModelInfo *GetCModelInfo() const override { return m_store; }
    BenchStore *m_store = nullptr;
};

class BenchController : public CWinPcapController
{
public:
    std::mutex &RequestLock() { return m_mxRequest; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!CNetnsLink::HasPrivileges()) {
        std::fprintf(stderr, "needs root (network namespaces and raw capture)\n");
        return 2;
    }
    CNetnsLink link;
    if (!link.Create(1800) || !link.Enter(CNetnsLink::eNear)) {
        std::fprintf(stderr, "link: %s\n", qPrintable(link.ErrorText()));
        return 1;
    }
    BenchStore store;
    store.Add(kAgent, QStringLiteral("GRV8675-24G"));
    BenchServices services;
    services.m_store = &store;
    services.SetNetworkIF(link.Interface(CNetnsLink::eNear), link.Mac(CNetnsLink::eNear));
    CMainWindowServices::SetServices(&services);

    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("scenario.json"));
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"agents": [{"name": "sw1", "mac": "02:10:00:00:00:01", "model": "GRV8675-24G",
                   "params": [{"key": "firmware-revision", "value": "Rev.2.01.05"}]}]})");
    file.close();
    QProcess sim;
    sim.start(QStringLiteral("ip"),
              link.ExecArguments(CNetnsLink::eFar, QStringLiteral("python3"),
                                 {QStringLiteral(TZN_BENCH_SOURCE_DIR "/tests/sim/kaldo_sim.py"),
                                  QStringLiteral("--ifname"), link.Interface(CNetnsLink::eFar),
                                  QStringLiteral("--scenario"), scenario, QStringLiteral("--timeout"),
                                  QString::number(seconds + 60)}));
    QElapsedTimer timer;
    timer.start();
    while (!sim.canReadLine() && timer.elapsed() < 15000 && sim.state() != QProcess::NotRunning)
        sim.waitForReadyRead(100);
    if (sim.readLine().trimmed() != "READY") {
        std::fprintf(stderr, "simulator did not start: %s\n", sim.readAllStandardError().constData());
        return 1;
    }

    int failures = 0;
    long long count = 0;
    std::vector<double> latencies;
    {
        BenchController controller;
        controller.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const StParamTableEntry *entry = FindParamByName("firmware-revision");
        StParamRequest request;
        std::memset(&request, 0, sizeof(request));
        request.operation = 2;
        request.paramId = entry->m_id;
        request.valueKind = KALDO_VALUE_NULL;
        StParamReply reply;
        const uint8_t *mac = reinterpret_cast<const uint8_t *>(kAgent.constData());
        // Warm-up.
        for (int i = 0; i < 20; ++i) {
            std::lock_guard<std::mutex> lock(controller.RequestLock());
            controller.ParamRequest(&request, &reply, mac, 0);
        }
        timer.restart();
        while (timer.elapsed() < seconds * 1000LL) {
            QElapsedTimer one;
            one.start();
            int ret = 0;
            {
                std::lock_guard<std::mutex> lock(controller.RequestLock());
                ret = controller.ParamRequest(&request, &reply, mac, 0);
            }
            if (ret != 0 || reply.status != 0)
                ++failures;
            else
                latencies.push_back(one.nsecsElapsed() / 1000.0);
            ++count;
        }
        const double elapsedS = timer.nsecsElapsed() / 1e9;
        std::sort(latencies.begin(), latencies.end());
        const auto pct = [&](double p) {
            return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
        };
        std::printf("parameter round trips: %lld in %.2f s = %.0f per second, %d failed\n", count, elapsedS,
                    count / elapsedS, failures);
        std::printf("latency (us): median %.0f, p99 %.0f, max %.0f\n", pct(0.5), pct(0.99), pct(1.0));
        controller.Stop();
    }
    sim.write("quit\n");
    if (!sim.waitForFinished(3000)) {
        sim.kill();
        sim.waitForFinished(3000);
    }
    CMainWindowServices::SetServices(nullptr);
    link.Destroy();
    return failures == 0 ? 0 : 1;
}
