// Parameter round trips of CWinPcapController against the compiled benchmark
// peer (bench_peer.*) on a veth pair between two private network namespaces
// (needs root): gets of "status-counter-octet-rx", each a full exchange
// (send, reply routed by the receive thread, waiter woken). Every get names
// an index no other get of the run names, and the peer answers it with a
// value derived from parameter and index, so every reply is checked against
// the request it completed: a reply matched to the wrong request counts as a
// mismatch.
//
// Usage: bench_winpcap_controller [seconds per phase, default 10] [--inflight switches, default 32]
//                                 [--timeout ms, default 20] [--runs count, default 1]
//
// Each run has three phases on the same link, one after the other, so that
// their rates are comparable:
//   one requester: one switch, one get after the other through ParamRequest,
//     with the request lock held as the program's own accessors hold it;
//   in flight, clean: N switches (the peer plays them all), one thread each,
//     so N requests are in flight at once and the engine tells their replies
//     apart by sequence number alone; the request lock is left out on purpose;
//   in flight, lossy: the same N threads while the peer impairs the link (5 %
//     of the requests lost or taken twice, 5 % of the replies lost, sent twice
//     or reordered; no netem needed); each get goes through the engine's
//     SendAndWait with --timeout and no retry instead of the parameter path's
//     3-second time-out, so that a lost frame costs milliseconds.
// The baseline of the one-requester phase, in the same run on the same link:
// the same gets without the program, through a plain AF_PACKET socket, each
// frame built and each reply read with the codec as the program does:
//   bare, one thread: the requester reads its own reply off the socket (two
//     threads and the kernel per round trip: the requester and the peer);
//   bare, receive thread: another thread reads the socket and hands each
//     reply to the requester through a condition variable, the least that a
//     transport with one receive thread for all requesters does.
// Every phase starts with a warm-up on a clean link, checked like the rest
// (with so short a time-out a loaded machine may time out there too). With
// more than one run, the summary gives min / median / max of each phase.
//
// Last, on a clean link, against switches that never answer:
//   the abort of a waiting request, from the abort to the request's return
//     (goal: under 50 ms);
//   a get through the parameter path with its retries (two attempts, and one
//     with flags 1), each attempt waiting its whole 3 s before the cancel:
//     how far beyond attempts x 3000 ms the request returns (goal: under
//     1 500 ms over);
//   an extended-function part (its time-out 2000 ms, no retry) at a time-out
//     percentage of 5 (rule: 100 ms; goal: ended under 1 000 ms) and at 100
//     (rule: 2000 ms; goal: ended under 3 000 ms).
// The baseline of each of these waits is a bare condition-variable wait of
// the rule's length, started at the same moment on another thread: how late
// the machine itself ends a wait of that length right now. Goals are
// reported, not enforced.
//
// Exit status: 0 when no reply mismatched, nothing failed (time-outs are
// allowed only in the lossy phase), every abort ended its request and every
// wait for a silent switch ended with a time-out, no sooner than its rule;
// 1 otherwise; 2 when the rig could not start.

#include "bench_peer.h"
#include "param_table.h"
#include "winpcap_nif.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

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

// Runs call (a wait of the program's that should end after ruleMs) beside a
// bare condition-variable wait of ruleMs started at the same moment on
// another thread. *ourMs and *bareMs: how far beyond ruleMs each ended.
template <typename Call>
int TimedBesideBareWait(int ruleMs, Call call, double *ourMs, double *bareMs)
{
    std::mutex mx;
    std::condition_variable cv;
    bool never = false;
    const auto t0 = std::chrono::steady_clock::now();
    const auto due = t0 + std::chrono::milliseconds(ruleMs);
    double bare = 0;
    std::thread baseline([&] {
        std::unique_lock<std::mutex> lock(mx);
        cv.wait_until(lock, due, [&] { return never; });
        bare = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - due).count();
    });
    const int ret = call();
    *ourMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - due).count();
    baseline.join();
    *bareMs = bare;
    return ret;
}

// What one bare baseline run measured.
struct StBareRun {
    long long count = 0;
    long long mismatches = 0;
    long long timeouts = 0;
    long long failures = 0;
    double seconds = 0;
    std::vector<double> latencies; // of matched round trips, microseconds
};

// The baseline's side of the link: a raw socket on the near interface, the
// gets' frames built with the codec, the replies read with it. Sequence
// numbers of its own (the controller's receive thread drops its replies,
// which no request of the controller waits for).
class CBareRequester
{
public:
    CBareRequester(CBenchRig &rig, const QByteArray &agent, const StParamRequest &base)
        : m_fd(rig.m_link.OpenRawSocket(CNetnsLink::eNear)), m_near(rig.m_link.Mac(CNetnsLink::eNear)),
          m_agent(agent), m_base(base), m_request(new StKaldoMessage), m_reply(new StKaldoMessage)
    {
        if (m_fd >= 0) {
            // Bounded reads: a lost reply or a stop is seen within 50 ms.
            timeval tv{0, 50000};
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        }
    }
    ~CBareRequester()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CBareRequester(const CBareRequester &) = delete;
    CBareRequester &operator=(const CBareRequester &) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    // Gets one after the other for nsecs; receiveThread: the replies are read
    // by a thread of their own.
    StBareRun Run(bool receiveThread, int32_t firstIndex, int32_t step, qint64 nsecs)
    {
        StBareRun run;
        run.latencies.reserve(1 << 18);
        // The socket saw the controller's traffic since the last run; left
        // queued, those frames would fill its buffer and push replies out.
        uint8_t stale[2048];
        for (int i = 0; i < 1000000 && ::recv(m_fd, stale, sizeof(stale), MSG_DONTWAIT) >= 0; ++i) {
        }
        std::thread reader;
        if (receiveThread) {
            m_stop.store(false);
            reader = std::thread([this] {
                std::unique_ptr<StKaldoMessage> reply(new StKaldoMessage);
                while (!m_stop.load()) {
                    int64_t value = 0;
                    int32_t sequence = 0;
                    if (!ReadReply(reply.get(), &sequence, &value))
                        continue;
                    std::lock_guard<std::mutex> lock(m_mx);
                    if (m_awaiting && sequence == m_awaited) {
                        m_value = value;
                        m_awaiting = false;
                        m_cv.notify_one();
                    }
                }
            });
        }
        int32_t index = firstIndex;
        QElapsedTimer timer;
        timer.start();
        while (timer.nsecsElapsed() < nsecs) {
            const int32_t sequence = m_sequence++;
            const int64_t expected = CBenchPeer::ParamValue(m_base.paramId, index, 0);
            QElapsedTimer one;
            one.start();
            int outcome = 3;
            if (receiveThread) {
                std::unique_lock<std::mutex> lock(m_mx);
                m_awaited = sequence;
                m_awaiting = true;
                lock.unlock();
                if (Send(sequence, index)) {
                    lock.lock();
                    const bool came = m_cv.wait_for(lock, std::chrono::seconds(1), [&] { return !m_awaiting; });
                    m_awaiting = false;
                    outcome = !came ? 2 : m_value == expected ? 0 : 1;
                }
            } else if (Send(sequence, index)) {
                outcome = 2;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (std::chrono::steady_clock::now() < deadline) {
                    int64_t value = 0;
                    int32_t got = 0;
                    if (ReadReply(m_reply.get(), &got, &value) && got == sequence) {
                        outcome = value == expected ? 0 : 1;
                        break;
                    }
                }
            }
            const double us = one.nsecsElapsed() / 1000.0;
            index = index > INT32_MAX - step ? firstIndex : index + step;
            ++run.count;
            if (outcome == 0)
                run.latencies.push_back(us);
            run.mismatches += outcome == 1;
            run.timeouts += outcome == 2;
            run.failures += outcome == 3;
        }
        run.seconds = timer.nsecsElapsed() / 1e9;
        if (reader.joinable()) {
            m_stop.store(true);
            reader.join();
        }
        return run;
    }

private:
    bool Send(int32_t sequence, int32_t index)
    {
        StKaldoMessage &m = *m_request;
        std::memset(&m, 0, sizeof(m));
        m.kind = 0;
        m.subtype = 8;
        m.sequence = sequence;
        std::memcpy(m.source, m_near.constData(), 6);
        std::memcpy(m.destination, m_agent.constData(), 6);
        m.body.paramRequest = m_base;
        m.body.paramRequest.indexValue1 = index;
        uint8_t frame[1600];
        std::memcpy(frame, CWinPcapNIF::kSearchGroup, 6);
        std::memcpy(frame + 6, m_near.constData(), 6);
        frame[12] = uint8_t(CWinPcapNIF::kEtherTypeGroup >> 8);
        frame[13] = uint8_t(CWinPcapNIF::kEtherTypeGroup & 0xFF);
        size_t length = 0;
        if (CKaldoCodec::pdu_encode(frame + 14, sizeof(frame) - 14, &m, &length) != 0)
            return false;
        return ::send(m_fd, frame, length + 14, 0) == static_cast<ssize_t>(length + 14);
    }

    // One frame off the socket: true when it was a parameter reply of the
    // agent to this side, with its sequence and integer value (-1 otherwise).
    bool ReadReply(StKaldoMessage *reply, int32_t *sequence, int64_t *value)
    {
        uint8_t frame[2048];
        sockaddr_ll from;
        socklen_t fromLength = sizeof(from);
        const ssize_t n =
            ::recvfrom(m_fd, frame, sizeof(frame), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 14 || from.sll_pkttype == PACKET_OUTGOING)
            return false;
        const unsigned etherType = (unsigned(frame[12]) << 8) | frame[13];
        if (etherType != CWinPcapNIF::kEtherTypeGroup && etherType != CWinPcapNIF::kEtherTypeUnicast)
            return false;
        if (CKaldoCodec::pdu_decode(reply, frame + 14, size_t(n) - 14) != 0 || reply->subtype != 9
            || std::memcmp(reply->source, m_agent.constData(), 6) != 0)
            return false;
        const StParamReply &r = reply->body.paramReply;
        *sequence = reply->sequence;
        *value = r.status == 0 && r.valueKind == KALDO_VALUE_INTEGER ? r.value.integer : -1;
        return true;
    }

    int m_fd;
    QByteArray m_near;
    QByteArray m_agent;
    StParamRequest m_base;
    std::unique_ptr<StKaldoMessage> m_request;
    std::unique_ptr<StKaldoMessage> m_reply;
    int32_t m_sequence = 0x40000000;
    std::atomic<bool> m_stop{false};
    std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_awaiting = false;
    int32_t m_awaited = 0;
    int64_t m_value = 0;
};

// The p-th fraction (0..1) of sorted values; 0 when there are none.
double Percentile(const std::vector<double> &sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(p * (sorted.size() - 1))];
}

double MedianOf(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

struct StCounts {
    long long count = 0;
    long long mismatches = 0;
    long long timeouts = 0;
    long long failures = 0;
    std::vector<double> latencies; // of matched round trips, microseconds

    void Add(const StCounts &other)
    {
        count += other.count;
        mismatches += other.mismatches;
        timeouts += other.timeouts;
        failures += other.failures;
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
    }
};

// What one phase of one run measured.
struct StPhaseResult {
    double perSecond = 0;        // round trips
    double matchedPerSecond = 0;
    double medianUs = 0;
};

enum EPhase { ePhaseOne, ePhaseInFlight, ePhaseLossy, ePhaseCount };

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    int lossyTimeoutMs = 20;
    int inflight = kMaxSwitches;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            lossyTimeoutMs = std::max(1, std::min(3000, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--inflight") == 0 && i + 1 < argc) {
            inflight = std::max(1, std::min(kMaxSwitches, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::min(100, std::atoi(argv[++i])));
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
    const auto exchange = [&](const uint8_t *mac, int32_t index, bool alone, bool lossy, StKaldoMessage *message) {
        const StParamRequest request = makeGet(index);
        const int64_t expected = CBenchPeer::ParamValue(request.paramId, index, 0);
        // One requester takes the request lock, as the accessors do; several
        // in flight go without it.
        std::unique_lock<std::mutex> lock(controller->RequestLock(), std::defer_lock);
        if (alone)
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
    std::vector<int32_t> nextIndex(static_cast<size_t>(inflight));
    for (int t = 0; t < inflight; ++t)
        nextIndex[size_t(t)] = t + 1;
    const auto runFor = [&](int t, bool alone, bool lossy, qint64 nsecs, bool record, StCounts *c) {
        const uint8_t *mac = reinterpret_cast<const uint8_t *>(switches[size_t(t)].constData());
        std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
        int32_t &index = nextIndex[size_t(t)];
        if (record)
            c->latencies.reserve(1 << 18);
        QElapsedTimer timer;
        timer.start();
        while (timer.nsecsElapsed() < nsecs) {
            QElapsedTimer one;
            one.start();
            const int outcome = exchange(mac, index, alone, lossy, message.get());
            const double us = one.nsecsElapsed() / 1000.0;
            index = index > INT32_MAX - inflight ? t + 1 : index + inflight;
            ++c->count;
            if (outcome == 0 && record)
                c->latencies.push_back(us);
            c->mismatches += outcome == 1;
            c->timeouts += outcome == 2;
            c->failures += outcome == 3;
        }
    };
    // threads requesters at once (switches 0 .. threads - 1); the sum of their counts.
    const auto runAll = [&](int threads, bool lossy, qint64 nsecs, bool record) {
        std::vector<StCounts> counts(static_cast<size_t>(threads));
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t)
            workers.emplace_back(runFor, t, threads == 1, lossy, nsecs, record, &counts[size_t(t)]);
        runFor(0, threads == 1, lossy, nsecs, record, &counts[0]);
        for (std::thread &worker : workers)
            worker.join();
        StCounts all;
        for (const StCounts &c : counts)
            all.Add(c);
        return all;
    };

    static const char *const kPhaseNames[ePhaseCount] = {"one requester, clean", "in flight, clean",
                                                         "in flight, lossy"};
    std::vector<StPhaseResult> results[ePhaseCount];
    static const char *const kBareNames[2] = {"bare, one thread", "bare, receive thread"};
    std::vector<StPhaseResult> bareResults[2];
    CBareRequester bare(rig, switches[0], makeGet(1));
    if (!bare.IsOpen()) {
        std::fprintf(stderr, "no raw socket on the near interface for the baseline\n");
        return 2;
    }
    long long mismatches = 0;
    long long failures = 0;
    long long cleanTimeouts = 0;
    std::printf("%d switch%s in flight; %d s per phase, %d run%s; lossy phase: %d %% loss, %d %% duplication, "
                "%d %% reordering each way at the peer, time-out %d ms, no retry\n",
                inflight, inflight == 1 ? "" : "es", seconds, runs, runs == 1 ? "" : "s", kImpairPercent,
                kImpairPercent, kImpairPercent, lossyTimeoutMs);
    for (int run = 0; run < runs; ++run) {
        for (int phase = 0; phase < ePhaseCount; ++phase) {
            const int threads = phase == ePhaseOne ? 1 : inflight;
            const bool lossy = phase == ePhaseLossy;
            rig.m_peer.SetImpairment(0, 0, 0);
            const StCounts warm = runAll(threads, lossy, 200 * 1000000LL, false);
            mismatches += warm.mismatches;
            failures += warm.failures;
            cleanTimeouts += lossy ? 0 : warm.timeouts;
            if (lossy)
                rig.m_peer.SetImpairment(kImpairPercent, kImpairPercent, kImpairPercent);
            const long long repliesBefore = rig.m_peer.ParamReplies();
            const CBenchPeer::StImpairmentCounts impairedBefore = rig.m_peer.Impairments();
            QElapsedTimer timer;
            timer.start();
            StCounts all = runAll(threads, lossy, seconds * 1000000000LL, true);
            const double elapsedS = timer.nsecsElapsed() / 1e9;
            rig.m_peer.SetImpairment(0, 0, 0);
            const long long peerReplies = rig.m_peer.ParamReplies() - repliesBefore;
            mismatches += all.mismatches;
            failures += all.failures;
            cleanTimeouts += lossy ? 0 : all.timeouts;

            std::vector<double> &latencies = all.latencies;
            std::sort(latencies.begin(), latencies.end());
            const auto pct = [&](double p) { return Percentile(latencies, p); };
            StPhaseResult result;
            result.perSecond = all.count / elapsedS;
            result.matchedPerSecond = latencies.size() / elapsedS;
            result.medianUs = pct(0.5);
            results[phase].push_back(result);
            std::printf("run %d, %s (%d requester%s): %lld round trips in %.2f s = %.0f/s, %.0f/s matched; "
                        "warm-up %lld, %lld mismatched, %lld timed out, %lld failed\n",
                        run + 1, kPhaseNames[phase], threads, threads == 1 ? "" : "s", all.count, elapsedS,
                        result.perSecond, result.matchedPerSecond, warm.count, warm.mismatches, warm.timeouts,
                        warm.failures);
            std::printf("  checked: %lld mismatched, %lld timed out, %lld failed otherwise; the peer sent %lld "
                        "replies; latency (us) median %.0f, p99 %.0f, max %.0f\n",
                        all.mismatches, all.timeouts, all.failures, peerReplies, pct(0.5), pct(0.99), pct(1.0));
            if (lossy) {
                const CBenchPeer::StImpairmentCounts impaired = rig.m_peer.Impairments();
                std::printf("  frames the peer lost %lld, duplicated %lld, reordered %lld\n",
                            impaired.lost - impairedBefore.lost, impaired.duplicated - impairedBefore.duplicated,
                            impaired.reordered - impairedBefore.reordered);
            }
            if (phase != ePhaseOne)
                continue;
            // The one requester's baseline, right after it on the same link.
            for (int b = 0; b < 2; ++b) {
                const bool receiveThread = b == 1;
                const StBareRun warmBare = bare.Run(receiveThread, 1, 1, 200 * 1000000LL);
                StBareRun bareRun = bare.Run(receiveThread, 1, 1, seconds * 1000000000LL);
                mismatches += warmBare.mismatches + bareRun.mismatches;
                failures += warmBare.failures + bareRun.failures;
                cleanTimeouts += warmBare.timeouts + bareRun.timeouts;
                std::vector<double> &bareLatencies = bareRun.latencies;
                std::sort(bareLatencies.begin(), bareLatencies.end());
                const auto barePct = [&](double p) { return Percentile(bareLatencies, p); };
                StPhaseResult bareResult;
                bareResult.perSecond = bareRun.count / bareRun.seconds;
                bareResult.matchedPerSecond = bareLatencies.size() / bareRun.seconds;
                bareResult.medianUs = barePct(0.5);
                bareResults[b].push_back(bareResult);
                std::printf("run %d, %s (baseline, 1 requester): %lld round trips in %.2f s = %.0f/s, %.0f/s "
                            "matched; %lld mismatched, %lld timed out, %lld failed; latency (us) median %.0f, "
                            "p99 %.0f, max %.0f\n",
                            run + 1, kBareNames[b], bareRun.count, bareRun.seconds, bareResult.perSecond,
                            bareResult.matchedPerSecond, bareRun.mismatches, bareRun.timeouts, bareRun.failures,
                            barePct(0.5), barePct(0.99), barePct(1.0));
            }
        }
    }

    // Min / median / max over the runs of each phase, side by side.
    const auto spread = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        char text[96];
        if (values.size() == 1)
            std::snprintf(text, sizeof(text), "%.0f", values[0]);
        else
            std::snprintf(text, sizeof(text), "%.0f / %.0f / %.0f", values.front(), values[values.size() / 2],
                          values.back());
        return std::string(text);
    };
    std::printf("summary over %d run%s%s:\n", runs, runs == 1 ? "" : "s", runs == 1 ? "" : " (min / median / max)");
    // One summary line: the spread of a phase's (or a baseline's) runs.
    const auto summary = [&](const char *name, int threads, const std::vector<StPhaseResult> &of, const char *tail) {
        std::vector<double> rate, matched, median;
        for (const StPhaseResult &r : of) {
            rate.push_back(r.perSecond);
            matched.push_back(r.matchedPerSecond);
            median.push_back(r.medianUs);
        }
        std::printf("  %-22s %2d requester%s: %s round trips/s, %s matched/s, median round trip %s us%s\n", name,
                    threads, threads == 1 ? " " : "s", spread(rate).c_str(), spread(matched).c_str(),
                    spread(median).c_str(), tail);
    };
    for (int phase = 0; phase < ePhaseCount; ++phase) {
        summary(kPhaseNames[phase], phase == ePhaseOne ? 1 : inflight, results[phase], "");
        if (phase == ePhaseOne) {
            for (int b = 0; b < 2; ++b)
                summary(kBareNames[b], 1, bareResults[b], " (baseline)");
        }
    }
    std::printf("  %lld mismatched, %lld failed otherwise, %lld timed out on a clean link\n", mismatches, failures,
                cleanTimeouts);

    // The abort of a request that waits for a switch that never answers:
    // from the abort to the request's return (goal: under 50 ms), beside the
    // matched round trips above.
    long long abortFailures = 0;
    std::vector<double> aborts;
    {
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
        std::printf("  abort of a waiting request: median %.2f ms, max %.2f ms (%zu of 10 ended by it), goal < 50 ms: "
                    "%s\n",
                    abortMs, aborts.empty() ? -1 : aborts.back(), aborts.size(),
                    !aborts.empty() && abortMs < 50 ? "met" : "missed");
    }
    // Requests to a switch that never answers: how far beyond their rule
    // they return, beside a bare wait of the rule's length.
    long long silentFailures = 0;
    {
        QByteArray silent = kAgent;
        silent[5] = char(0xED);
        rig.m_store.Add(silent, QStringLiteral("GRV8796P-10G"));
        const uint8_t *silentMac = reinterpret_cast<const uint8_t *>(silent.constData());

        // The parameter path: each attempt waits its whole time-out, then
        // cancels; serial-number is retried once, flags 1 asks for one attempt.
        const StParamTableEntry *serial = FindParamByName("serial-number");
        const struct {
            int flags;
            int attempts;
        } retryCases[] = {{0, 2}, {1, 1}};
        for (const auto &c : retryCases) {
            StParamRequest request;
            std::memset(&request, 0, sizeof(request));
            request.flags = c.flags;
            request.operation = CWinPcapController::kOpGet;
            request.paramId = serial ? serial->m_id : 0;
            request.valueKind = KALDO_VALUE_NULL;
            request.indexKind = serial ? serial->m_indexKind : 0;
            const int ruleMs = c.attempts * CWinPcapController::kDefaultTimeoutMs;
            double over = 0, bareOver = 0;
            const int ret = TimedBesideBareWait(
                ruleMs,
                [&] {
                    std::lock_guard<std::mutex> lock(controller->RequestLock());
                    StParamReply reply;
                    return controller->ParamRequest(&request, &reply, silentMac, 0);
                },
                &over, &bareOver);
            // Ended by its time-out, and not before the attempts had their time.
            const bool ok = serial && ret == TZN_RET_TRANSFER_TIMEOUT && over >= -50;
            silentFailures += ok ? 0 : 1;
            std::printf("  silent switch, parameter get with %d attempt%s (rule %d ms): returned %+.1f ms after "
                        "the rule, bare wait %+.1f ms; goal < +1500 ms: %s%s\n",
                        c.attempts, c.attempts == 1 ? "" : "s", ruleMs, over, bareOver,
                        over < 1500 ? "met" : "missed", ok ? "" : " (FAILED: not ended by its time-out)");
        }

        // One extended-function part at 5 % of its time-out, then at 100 %.
        const StParamTableEntry *info = FindParamByName("status-kaldo-info");
        const int extTimeoutMs = info ? CWinPcapController::GetExtFuncTimeout(info->m_id) : 0;
        const struct {
            int percent;
            int rounds;
            int goalMs;
        } percentCases[] = {{5, 5, 1000}, {100, 2, 3000}};
        for (const auto &c : percentCases) {
            const int ruleMs = extTimeoutMs * c.percent / 100;
            std::vector<double> ended, bare;
            bool ok = info && extTimeoutMs > 0;
            controller->SetTimeoutPercent(c.percent);
            for (int round = 0; round < c.rounds && ok; ++round) {
                StExtFuncRequest ext = {0, 0, CWinPcapController::kOpGet, info->m_id, nullptr};
                double over = 0, bareOver = 0;
                const int ret = TimedBesideBareWait(
                    ruleMs,
                    [&] {
                        std::lock_guard<std::mutex> lock(controller->RequestLock());
                        StExtFuncReply reply;
                        std::memset(&reply, 0, sizeof(reply));
                        return controller->ExtFuncRequest(&ext, &reply, silentMac);
                    },
                    &over, &bareOver);
                ok = ret == TZN_RET_TRANSFER_TIMEOUT && over >= -5;
                ended.push_back(ruleMs + over);
                bare.push_back(ruleMs + bareOver);
            }
            controller->SetTimeoutPercent(100);
            silentFailures += ok ? 0 : 1;
            const double median = MedianOf(ended);
            std::printf("  silent switch, extended function at %d %% (rule %d ms): ended after median %.1f ms, max "
                        "%.1f ms (%zu round%s), bare wait %.1f ms; goal < %d ms: %s%s\n",
                        c.percent, ruleMs, median, ended.empty() ? -1 : *std::max_element(ended.begin(), ended.end()),
                        ended.size(), ended.size() == 1 ? "" : "s", MedianOf(bare), c.goalMs,
                        median < c.goalMs ? "met" : "missed", ok ? "" : " (FAILED: not ended by its time-out)");
        }
    }
    if (!rig.Stop(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    // Time-outs are expected on a lossy link; a mismatch or other failure never is.
    return mismatches == 0 && failures == 0 && cleanTimeouts == 0 && abortFailures == 0 && silentFailures == 0 ? 0
                                                                                                               : 1;
}
