// Parameter round trips of CWinPcapController against the compiled benchmark
// peer (bench_peer.*) on a veth pair between two private network namespaces
// (needs root): gets of "status-counter-octet-rx", one after the other, each
// a full exchange (send, reply routed by the receive thread, waiter woken).
// Every get names another index, and the peer answers it with a value
// derived from parameter and index, so every reply is checked against the
// request it completed: a reply matched to the wrong request counts as a
// mismatch.
//
// Usage: bench_winpcap_controller [seconds, default 10] [--lossy [time-out ms, default 20]]
//
// --lossy puts netem on both ends of the link (5 % loss, 5 % duplication,
// 5 % reordering, 1 ms delay) and sends each get through the engine's
// SendAndWait with the given time-out and no retry instead of the parameter
// path's 3-second time-out, so that lost frames cost milliseconds; it reports
// mismatches (must be 0) and time-outs.

#include "bench_peer.h"
#include "param_table.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const QByteArray kAgent = QByteArray::fromHex("021000000001");
const char kParamKey[] = "status-counter-octet-rx";
constexpr int kImpairPercent = 5;

class BenchController : public CWinPcapController
{
public:
    std::mutex &RequestLock() { return m_mxRequest; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    bool lossy = false;
    int lossyTimeoutMs = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lossy") == 0) {
            lossy = true;
            if (i + 1 < argc && std::atoi(argv[i + 1]) > 0)
                lossyTimeoutMs = std::min(3000, std::atoi(argv[++i]));
        } else {
            seconds = std::max(1, std::min(3600, std::atoi(argv[i])));
        }
    }

    CBenchRig rig;
    QString error;
    if (!rig.Start(kAgent, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    rig.m_store.Add(kAgent, QStringLiteral("GRV8675-24G"));
    BenchController *controller = rig.StartController<BenchController>(&error);
    if (!controller) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    const StParamTableEntry *entry = FindParamByName(kParamKey);
    if (!entry) {
        std::fprintf(stderr, "no parameter %s\n", kParamKey);
        return 1;
    }
    if (lossy) {
        rig.m_peer.SetImpairment(kImpairPercent, kImpairPercent, kImpairPercent);
        std::printf("lossy link: %d %% loss, %d %% duplication, %d %% reordering each way at the peer; time-out %d ms, "
                    "no retry\n",
                    kImpairPercent, kImpairPercent, kImpairPercent, lossyTimeoutMs);
    }

    const uint8_t *mac = reinterpret_cast<const uint8_t *>(kAgent.constData());
    StParamRequest request;
    std::memset(&request, 0, sizeof(request));
    request.operation = CWinPcapController::kOpGet;
    request.paramId = entry->m_id;
    request.valueKind = KALDO_VALUE_NULL;
    request.indexKind = 1;
    std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);

    long long count = 0;
    long long mismatches = 0;
    long long timeouts = 0;
    long long failures = 0;
    int32_t index = 0;
    std::vector<double> latencies;
    latencies.reserve(1 << 20);

    // One get of the next index: 0 matched, 1 mismatch, 2 time-out, 3 other failure.
    const auto exchange = [&]() {
        index = index == INT32_MAX ? 1 : index + 1;
        request.indexValue1 = index;
        const int64_t expected = CBenchPeer::ParamValue(request.paramId, index, 0);
        std::lock_guard<std::mutex> lock(controller->RequestLock());
        if (!lossy) {
            StParamReply reply;
            std::memset(&reply, 0, sizeof(reply));
            const int ret = controller->ParamRequest(&request, &reply, mac, 0);
            if (ret == TZN_RET_TRANSFER_TIMEOUT)
                return 2;
            if (ret != 0)
                return 3;
            return reply.status == 0 && reply.valueKind == KALDO_VALUE_INTEGER && reply.value.integer == expected ? 0
                                                                                                                 : 1;
        }
        std::memset(message.get(), 0, sizeof(StKaldoMessage));
        message->subtype = 8;
        message->body.paramRequest = request;
        const int ret = controller->SendAndWait(message.get(), mac, true, 0, true, controller->GetSequenceNo(), 0,
                                                lossyTimeoutMs);
        if (ret == TZN_RET_TRANSFER_TIMEOUT)
            return 2;
        if (ret != 0)
            return 3;
        const StParamReply &reply = message->body.paramReply;
        return message->subtype == 9 && reply.status == 0 && reply.valueKind == KALDO_VALUE_INTEGER
                       && reply.value.integer == expected
                   ? 0
                   : 1;
    };

    for (int i = 0; i < 20; ++i) // warm-up
        exchange();
    index = 0;
    const long long repliesBefore = rig.m_peer.ParamReplies();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000LL) {
        QElapsedTimer one;
        one.start();
        const int outcome = exchange();
        const double us = one.nsecsElapsed() / 1000.0;
        ++count;
        switch (outcome) {
        case 0:
            latencies.push_back(us);
            break;
        case 1:
            ++mismatches;
            break;
        case 2:
            ++timeouts;
            break;
        default:
            ++failures;
            break;
        }
    }
    const double elapsedS = timer.nsecsElapsed() / 1e9;
    const long long peerReplies = rig.m_peer.ParamReplies() - repliesBefore;
    std::sort(latencies.begin(), latencies.end());
    const auto pct = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
    };
    std::printf("parameter round trips: %lld in %.2f s = %.0f per second (%lld matched, %.0f per second)\n", count,
                elapsedS, count / elapsedS, static_cast<long long>(latencies.size()), latencies.size() / elapsedS);
    std::printf("replies checked against their requests: %lld mismatched, %lld timed out, %lld failed otherwise; "
                "the peer sent %lld replies\n",
                mismatches, timeouts, failures, peerReplies);
    if (lossy) {
        const CBenchPeer::StImpairmentCounts impaired = rig.m_peer.Impairments();
        std::printf("frames the peer lost %lld, duplicated %lld, reordered %lld\n", impaired.lost, impaired.duplicated,
                    impaired.reordered);
    }
    std::printf("latency of matched round trips (us): median %.0f, p99 %.0f, max %.0f\n", pct(0.5), pct(0.99),
                pct(1.0));
    if (!rig.Stop(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    // Time-outs are expected on a lossy link; a mismatch or other failure never is.
    return mismatches == 0 && failures == 0 && (lossy || timeouts == 0) ? 0 : 1;
}
