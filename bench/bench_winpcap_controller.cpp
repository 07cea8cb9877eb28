// Parameter round trips of CWinPcapController against the simulated switch
// (tests/sim/kaldo_sim.py) on a veth pair between two private network
// namespaces (needs root): gets of "firmware-revision", one after the other,
// each a full exchange (send, reply routed by the receive thread, waiter woken).
// Usage: bench_winpcap_controller [seconds, default 10]

#include "param_table.h"
#include "sim_rig.h"
#include "winpcap_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QByteArray kAgent = QByteArray::fromHex("021000000001");

const char kScenario[] = R"({"agents": [{"name": "sw1", "mac": "02:10:00:00:00:01", "model": "GRV8675-24G",
                   "params": [{"key": "firmware-revision", "value": "Rev.2.01.05"}]}]})";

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
    if (!CSimSession::Available()) {
        std::fprintf(stderr, "needs root (network namespaces and raw capture)\n");
        return 2;
    }
    CSimRig rig;
    QString error;
    if (!rig.StartSession(kScenario, seconds + 60, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    rig.m_store.Add(kAgent, QStringLiteral("GRV8675-24G"));
    BenchController *controller = rig.StartController<BenchController>(&error, 500);
    if (!controller) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }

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
        std::lock_guard<std::mutex> lock(controller->RequestLock());
        controller->ParamRequest(&request, &reply, mac, 0);
    }
    int failures = 0;
    long long count = 0;
    std::vector<double> latencies;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000LL) {
        QElapsedTimer one;
        one.start();
        int ret = 0;
        {
            std::lock_guard<std::mutex> lock(controller->RequestLock());
            ret = controller->ParamRequest(&request, &reply, mac, 0);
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
    if (!rig.Stop(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
