// Parameter round trips of CWinPcapController against the compiled benchmark
// peer (bench_peer.*) on a veth pair between two private network namespaces
// (needs root): gets of "status-counter-octet-rx", each a full exchange
// (send, reply routed by the receive thread, waiter woken). Every get names
// an index no other get of the run names, and the peer answers it with a
// value derived from parameter and index, so every reply is checked against
// the request it completed: a reply matched to the wrong request counts as a
// mismatch.
//
// Usage: bench_winpcap_controller [seconds, default 10] [--lossy [time-out ms, default 20]]
//                                 [--inflight switches, default 1]
//
// --inflight N: N switches (the peer plays them all), one thread each, so N
// requests are in flight at once; the engine tells their replies apart by
// sequence number alone. The request lock, which makes the program's own
// accessors go one at a time, is left out here on purpose.
//
// --lossy: the peer impairs the link (5 % of the requests lost or taken
// twice, 5 % of the replies lost, sent twice or reordered; no netem needed)
// and each get goes through the engine's SendAndWait with the given time-out
// and no retry instead of the parameter path's 3-second time-out, so that a
// lost frame costs milliseconds. The impairment starts after the warm-up,
// whose round trips are checked like all others (with so short a time-out a
// loaded machine may time out there too).
//
// On a clean link, then: the abort of a request waiting for a switch that
// never answers, from the abort to the request's return (goal: under 50 ms).
//
// Exit status: 0 when no reply mismatched, nothing failed (time-outs are
// allowed only with --lossy) and the abort met its goal; 1 otherwise; 2 when
// the rig could not start.

#include "bench_peer.h"
#include "param_table.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QByteArray kAgent = QByteArray::fromHex("021000000001");
const char kParamKey[] = "status-counter-octet-rx";
constexpr int kImpairPercent = 5;
constexpr int kMaxSwitches = 32;

class BenchController : public CWinPcapController
{
public:
    std::mutex &RequestLock() { return m_mxRequest; }
};

} // namespace

struct StCounts {
    long long count = 0;
    long long mismatches = 0;
    long long timeouts = 0;
    long long failures = 0;
    std::vector<double> latencies; // of matched round trips, microseconds
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    bool lossy = false;
    int lossyTimeoutMs = 20;
    int inflight = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lossy") == 0) {
            lossy = true;
            if (i + 1 < argc && std::atoi(argv[i + 1]) > 0)
                lossyTimeoutMs = std::min(3000, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--inflight") == 0 && i + 1 < argc) {
            inflight = std::max(1, std::min(kMaxSwitches, std::atoi(argv[++i])));
        } else {
            seconds = std::max(1, std::min(3600, std::atoi(argv[i])));
        }
    }

    std::vector<QByteArray> switches;
    for (int i = 0; i < inflight; ++i) {
        QByteArray mac = kAgent;
        mac[5] = char(i + 1);
        switches.push_back(mac);
    }
    CBenchRig rig;
    rig.m_peer.SetMoreAgents(std::vector<QByteArray>(switches.begin() + 1, switches.end()));
    QString error;
    if (!rig.Start(kAgent, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    for (const QByteArray &mac : switches)
        rig.m_store.Add(mac, QStringLiteral("GRV8675-24G"));
    BenchController *controller = rig.StartController<BenchController>(&error);
    if (!controller) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 2;
    }
    const StParamTableEntry *entry = FindParamByName(kParamKey);
    if (!entry) {
        std::fprintf(stderr, "no parameter %s\n", kParamKey);
        return 2;
    }

    // A get of the parameter at index.
    const auto makeGet = [&](int32_t index) {
        StParamRequest request;
        std::memset(&request, 0, sizeof(request));
        request.operation = CWinPcapController::kOpGet;
        request.paramId = entry->m_id;
        request.valueKind = KALDO_VALUE_NULL;
        request.indexKind = 1;
        request.indexValue1 = index;
        return request;
    };
    // One get of index on the switch: 0 matched, 1 mismatch, 2 time-out, 3 other failure.
    const auto exchange = [&](const uint8_t *mac, int32_t index, StKaldoMessage *message) {
        const StParamRequest request = makeGet(index);
        const int64_t expected = CBenchPeer::ParamValue(request.paramId, index, 0);
        // One switch at a time takes the request lock, as the accessors do;
        // several in flight go without it.
        std::unique_lock<std::mutex> lock(controller->RequestLock(), std::defer_lock);
        if (inflight == 1)
            lock.lock();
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
        std::memset(message, 0, sizeof(StKaldoMessage));
        message->subtype = 8;
        message->body.paramRequest = request;
        const int ret =
            controller->SendAndWait(message, mac, true, 0, true, controller->GetSequenceNo(), 0, lossyTimeoutMs);
        if (ret == TZN_RET_TRANSFER_TIMEOUT)
            return 2;
        if (ret != 0)
            return 3;
        const StParamReply &reply = message->body.paramReply;
        return message->subtype == 9 && std::memcmp(message->source, mac, 6) == 0 && reply.status == 0
                       && reply.valueKind == KALDO_VALUE_INTEGER && reply.value.integer == expected
                   ? 0
                   : 1;
    };

    // Each switch's thread names the indexes t + 1, t + 1 + N, ...: no two
    // gets of the run name the same one.
    std::vector<StCounts> counts(static_cast<size_t>(inflight));
    std::vector<int32_t> nextIndex(static_cast<size_t>(inflight));
    for (int t = 0; t < inflight; ++t)
        nextIndex[size_t(t)] = t + 1;
    const auto runFor = [&](int t, qint64 nsecs, bool record) {
        const uint8_t *mac = reinterpret_cast<const uint8_t *>(switches[size_t(t)].constData());
        std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
        StCounts &c = counts[size_t(t)];
        int32_t &index = nextIndex[size_t(t)];
        QElapsedTimer timer;
        timer.start();
        while (timer.nsecsElapsed() < nsecs) {
            QElapsedTimer one;
            one.start();
            const int outcome = exchange(mac, index, message.get());
            const double us = one.nsecsElapsed() / 1000.0;
            index = index > INT32_MAX - inflight ? t + 1 : index + inflight;
            ++c.count;
            if (outcome == 0 && record)
                c.latencies.push_back(us);
            c.mismatches += outcome == 1;
            c.timeouts += outcome == 2;
            c.failures += outcome == 3;
        }
    };
    const auto runAll = [&](qint64 nsecs, bool record) {
        std::vector<std::thread> threads;
        for (int t = 1; t < inflight; ++t)
            threads.emplace_back(runFor, t, nsecs, record);
        runFor(0, nsecs, record);
        for (std::thread &thread : threads)
            thread.join();
    };

    // Warm-up on a clean link, checked like the rest.
    runAll(200 * 1000000LL, false);
    StCounts warm;
    for (StCounts &c : counts) {
        warm.count += c.count;
        warm.mismatches += c.mismatches;
        warm.timeouts += c.timeouts;
        warm.failures += c.failures;
        c = StCounts();
    }
    std::printf("%d switch%s, %s; warm-up: %lld round trips, %lld mismatched, %lld timed out, %lld failed\n",
                inflight, inflight == 1 ? " (request lock held)" : "es in flight at once",
                lossy ? "lossy link" : "clean link", warm.count, warm.mismatches, warm.timeouts, warm.failures);
    if (lossy) {
        rig.m_peer.SetImpairment(kImpairPercent, kImpairPercent, kImpairPercent);
        std::printf("lossy link: %d %% loss, %d %% duplication, %d %% reordering each way at the peer; time-out %d ms, "
                    "no retry\n",
                    kImpairPercent, kImpairPercent, kImpairPercent, lossyTimeoutMs);
    }

    const long long repliesBefore = rig.m_peer.ParamReplies();
    QElapsedTimer timer;
    timer.start();
    for (StCounts &c : counts)
        c.latencies.reserve(1 << 18);
    runAll(seconds * 1000000000LL, true);
    const double elapsedS = timer.nsecsElapsed() / 1e9;
    const long long peerReplies = rig.m_peer.ParamReplies() - repliesBefore;
    StCounts all;
    for (const StCounts &c : counts) {
        all.count += c.count;
        all.mismatches += c.mismatches;
        all.timeouts += c.timeouts;
        all.failures += c.failures;
        all.latencies.insert(all.latencies.end(), c.latencies.begin(), c.latencies.end());
    }
    std::vector<double> &latencies = all.latencies;
    std::sort(latencies.begin(), latencies.end());
    const auto pct = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
    };
    std::printf("parameter round trips: %lld in %.2f s = %.0f per second (%lld matched, %.0f per second)\n",
                all.count, elapsedS, all.count / elapsedS, static_cast<long long>(latencies.size()),
                latencies.size() / elapsedS);
    std::printf("replies checked against their requests: %lld mismatched, %lld timed out, %lld failed otherwise; "
                "the peer sent %lld replies\n",
                all.mismatches, all.timeouts, all.failures, peerReplies);
    if (lossy) {
        const CBenchPeer::StImpairmentCounts impaired = rig.m_peer.Impairments();
        std::printf("frames the peer lost %lld, duplicated %lld, reordered %lld\n", impaired.lost, impaired.duplicated,
                    impaired.reordered);
    }
    std::printf("latency of matched round trips (us): median %.0f, p99 %.0f, max %.0f\n", pct(0.5), pct(0.99),
                pct(1.0));

    // The abort of a request that waits for a switch that never answers:
    // from the abort to the request's return (goal: under 50 ms), beside the
    // matched round trip above.
    long long abortFailures = 0;
    std::vector<double> aborts;
    if (!lossy) {
        QByteArray silent = kAgent;
        silent[5] = char(0xEE);
        rig.m_store.Add(silent, QStringLiteral("GRV8675-24G"));
        const uint8_t *silentMac = reinterpret_cast<const uint8_t *>(silent.constData());
        for (int round = 0; round < 10; ++round) {
            const StParamRequest request = makeGet(1);
            QElapsedTimer clock;
            clock.start();
            std::atomic<qint64> endedNs{0};
            int ret = 1;
            std::thread caller([&] {
                std::lock_guard<std::mutex> lock(controller->RequestLock());
                StParamReply reply;
                ret = controller->ParamRequest(&request, &reply, silentMac, 0);
                endedNs.store(clock.nsecsElapsed());
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const qint64 abortNs = clock.nsecsElapsed();
            controller->SetRequestAbort(1);
            caller.join();
            controller->SetRequestAbort(0);
            if (ret != TZN_RET_ABORTED)
                ++abortFailures;
            else
                aborts.push_back((endedNs.load() - abortNs) / 1e6);
        }
        std::sort(aborts.begin(), aborts.end());
        const double abortMs = aborts.empty() ? -1 : aborts[aborts.size() / 2];
        const bool met = abortFailures == 0 && abortMs < 50;
        std::printf("abort of a waiting request: median %.2f ms, max %.2f ms (%zu of 10 ended by it), matched round "
                    "trip %.3f ms, goal < 50 ms: %s\n",
                    abortMs, aborts.empty() ? -1 : aborts.back(), aborts.size(), pct(0.5) / 1000.0,
                    met ? "met" : "MISSED");
        if (!met)
            ++abortFailures;
    }
    if (!rig.Stop(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    // Time-outs are expected on a lossy link; a mismatch or other failure never is.
    const long long mismatches = warm.mismatches + all.mismatches;
    const long long failures = warm.failures + all.failures;
    return mismatches == 0 && failures == 0 && abortFailures == 0 && (lossy || warm.timeouts + all.timeouts == 0) ? 0
                                                                                                                : 1;
}
