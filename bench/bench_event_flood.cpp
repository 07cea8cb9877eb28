// The GUI thread's latency under a flood of switch event frames (needs
// root): the compiled benchmark peer sends PoE supply-stop notifications at
// 1 000, 10 000 and 100 000 frames a second, one second each (or as fast as
// it can, with the rate it reached), on a private veth link; the program's
// own path takes them on the near end: receive thread, the controller's
// event queue (bounded), the network monitor thread, the network manager,
// its history and the main window's notifications. The main window
// (offscreen, on a network of 64 switches with 10 terminals each; its own
// idle network manager stopped, so that the benchmark's is the only one to
// take events) runs a 2 ms probe timer whose longest gap is the longest GUI
// stall. Baseline, in the same run: the probe on the same window for a
// second with no flood.
// Reported per rate: frames sent, frames the receive handle counted (and
// lost in its capture buffer), events the manager took, events dropped at
// the queue's bound, the queue's peak while sending, the window's
// notifications and redraws, the longest GUI stall and its 99th percentile.
// Goal: no stall above 50 ms, every event taken up to the queue's bound.
// Fails (exit 1) when an event the receive handle counted was neither taken
// by the manager nor dropped at the queue's bound, or a stall exceeded 50 ms.
//
//   sudo QT_QPA_PLATFORM=offscreen build/bench/bench_event_flood

#include "bench_peer.h"
#include "gui_burst.h"
#include "network_manager.h"
#include "search_reply.h"

#include <cstring>

namespace {

const QByteArray kSwitch = QByteArray::fromHex("025300000001");
const QByteArray kDevice = QByteArray::fromHex("025300000033");
constexpr double kStallGoalMs = 50.0;
constexpr int kSwitches = 64;
constexpr int kTerminals = 10;
constexpr int kSettleLimitMs = 30000; // after the last frame, for the path to drain
constexpr int kQuietMs = 500;         // nothing more taken for this long: drained

// The controller with the receive handle's counters: frames that passed its
// filter, and those among them its capture buffer had no room for.
class CFloodController : public CNetworkController
{
public:
    bool CaptureCounts(long long *received, long long *dropped)
    {
        unsigned r = 0;
        unsigned d = 0;
        if (m_nif.GetCaptureStats(&r, &d) != 0)
            return false;
        *received = r;
        *dropped = d;
        return true;
    }
};

// Counts the events the monitor thread hands to the manager.
class CFloodManager : public CNetworkManager
{
public:
    std::atomic<long long> m_taken{0};

protected:
    int UpdateEventInfo(const StEventData *event) override
    {
        if (event)
            m_taken.fetch_add(1);
        return CNetworkManager::UpdateEventInfo(event);
    }
};

// The rig's services, whose redraw signals reach the main window.
class CFloodServices : public CTestServices
{
public:
    TZNmonitor *m_window = nullptr;
    void EmitNotifyNetworkStateUpdate() override { m_window->EmitNotifyNetworkStateUpdate(); }
    void EmitNotifyNotifyMessageDispRequest() override { m_window->EmitNotifyNotifyMessageDispRequest(); }
    void EmitNotifyHistoryMessageDispRequest() override { m_window->EmitNotifyHistoryMessageDispRequest(); }
};

struct StFloodResult
{
    long long sent = 0;
    double sendSeconds = 0;
    long long seen = -1;      // the receive handle's count
    long long ringDropped = 0; // among them, lost in its capture buffer
    long long taken = 0;
    long long dropped = 0;    // at the queue's bound
    size_t peakQueue = 0;
    int notices = 0;          // the window's notifications the GUI thread took
    int refreshes = 0;        // the window's redraws of the network state
    double maxStallMs = 0;
    double p99StallMs = 0;
};

// Sends frames at rate for a second (none for rate 0) from a worker and runs
// the GUI thread's event loop with the 2 ms probe until the path has drained.
StFloodResult RunFlood(CCountingWindow &window, CBenchRig &rig, CFloodController *controller, CFloodManager &manager,
                       int rate)
{
    StFloodResult r;
    QCoreApplication::processEvents();
    QObject counter;
    for (auto signal : {&TZNmonitor::NotifyNetworkStateUpdate, &TZNmonitor::NotifyNotifyMessageDispRequest,
                        &TZNmonitor::NotifyHistoryMessageDispRequest})
        QObject::connect(&window, signal, &counter, [&r] { ++r.notices; }, Qt::QueuedConnection);
    const int readsPerRefresh = ReadsPerRefresh(window);
    const int refreshesBefore = window.m_refreshes;
    long long seenBefore = 0;
    long long ringBefore = 0;
    const bool counted = controller->CaptureCounts(&seenBefore, &ringBefore);
    const long long takenBefore = manager.m_taken.load();
    const long long droppedBefore = controller->EventDataDropped();

    CStallProbe probe;

    std::atomic<long long> sent{0};
    std::atomic<size_t> peak{0};
    std::atomic<double> sendSeconds{0};
    CBenchPeer *peer = &rig.m_peer;
    std::unique_ptr<QThread> sender(QThread::create([=, &sent, &peak, &sendSeconds] {
        // Paced by the clock; a wake-up that is late sends what is due, so
        // the rate falls short only when the sender cannot keep up. Bounded
        // at 10 s.
        QElapsedTimer pace;
        pace.start();
        long long i = 0;
        bool sending = true;
        while (sending && i < rate && pace.elapsed() < 10000) {
            const long long due = std::min<long long>(rate, pace.nsecsElapsed() * rate / 1000000000LL + 1);
            for (; sending && i < due; ++i)
                sending = peer->SendNotification(1, 25, {1 + i % 8, 5});
            peak.store(std::max(peak.load(), controller->EventDataCount()));
            if (i < rate)
                QThread::usleep(200);
        }
        sendSeconds.store(pace.nsecsElapsed() / 1e9);
        sent.store(i);
    }));

    probe.Start();
    sender->start();
    long long lastTaken = -1;
    double lastChange = 0;
    const double floor = rate == 0 ? 1000.0 : 0.0; // the quiet baseline runs a second
    while (probe.ElapsedMs() < 10000 + kSettleLimitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double now = probe.ElapsedMs();
        const long long taken = manager.m_taken.load() + controller->EventDataDropped();
        if (taken != lastTaken) {
            lastTaken = taken;
            lastChange = now;
        }
        if (sender->isFinished() && now >= floor && controller->EventDataCount() == 0
            && now - lastChange >= kQuietMs)
            break;
    }
    probe.Stop(&r.maxStallMs, &r.p99StallMs);
    sender->wait();
    QCoreApplication::processEvents();

    r.sent = sent.load();
    r.sendSeconds = sendSeconds.load();
    long long seenAfter = 0;
    long long ringAfter = 0;
    if (counted && controller->CaptureCounts(&seenAfter, &ringAfter)) {
        r.seen = seenAfter - seenBefore;
        r.ringDropped = ringAfter - ringBefore;
    }
    r.taken = manager.m_taken.load() - takenBefore;
    r.dropped = controller->EventDataDropped() - droppedBefore;
    r.peakQueue = peak.load();
    r.refreshes = (window.m_refreshes - refreshesBefore + readsPerRefresh - 1) / readsPerRefresh;
    return r;
}

void PrintFlood(const char *what, const StFloodResult &r)
{
    std::printf("%-10s sent %6lld (%6.0f/s) | seen %6lld, %6lld of them lost in the capture buffer | taken %6lld | dropped at bound %6lld | peak queue %6zu | "
                "window notices %5d refreshes %4d | GUI stall max %6.1f p99 %5.1f ms\n",
                what, r.sent, r.sendSeconds > 0 ? r.sent / r.sendSeconds : 0.0, r.seen, r.ringDropped, r.taken, r.dropped,
                r.peakQueue, r.notices, r.refreshes, r.maxStallMs, r.p99StallMs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (geteuid() != 0) {
        std::fprintf(stderr, "needs root (network namespaces and raw capture)\n");
        return 2;
    }
    QTemporaryDir home;
    QTimer closer;
    if (!PrepareBurstBench(home, closer))
        return 1;

    CCountingWindow window;
    window.m_tree = BuildBurstNetwork(window.GetCModelInfo(), kSwitches, kTerminals, 7, false);
    window.SetThreadConditionChangeIdle(true);
    window.resize(1400, 760);
    window.show();
    window.updateNetworkState();
    QApplication::processEvents();

    // The window's own manager, idle without an interface, would take the
    // events from whichever controller the services name: the benchmark's
    // manager is the only one.
    CNetworkManager *idle = window.GetCNetworkManager();
    idle->StopRequestAllThread();
    for (int i = 0; i < 1000 && !idle->IsFinishAllThread(); ++i)
        QThread::msleep(10);
    if (!idle->IsFinishAllThread()) {
        std::fprintf(stderr, "the window's network manager did not stop\n");
        return 1;
    }
    CBenchRig rig;
    QString error;
    if (!rig.Start(kSwitch, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    CFloodController *controller = rig.StartController<CFloodController>(&error);
    if (!controller) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        rig.Stop(nullptr);
        return 1;
    }
    rig.m_store.Add(kSwitch, QStringLiteral("GRV8796P-10G"));

    bool failed = false;
    {
        CFloodServices services;
        services.m_window = &window;
        services.m_store = &rig.m_store;
        services.m_controller = controller;
        services.SetNetworkIF(rig.m_link.Interface(CNetnsLink::eNear), rig.m_link.Mac(CNetnsLink::eNear));
        CFloodManager manager;
        services.m_manager = &manager;
        CMainWindowServices::SetServices(&services);
        manager.UpdateNetworkInfo(PeerSearchReply(kSwitch, kDevice).get());
        manager.SetMonitorTiming(manager.MonitorTurnMs(), 600000);
        manager.StartAllThread();

        std::printf("event flood through the receive path, queue bound %zu, monitor turn %d ms\n",
                    controller->EventDataCapacity(), manager.MonitorTurnMs());
        const StFloodResult quiet = RunFlood(window, rig, controller, manager, 0);
        PrintFlood("no flood", quiet);
        for (int rate : {1000, 10000, 100000}) {
            const StFloodResult r = RunFlood(window, rig, controller, manager, rate);
            PrintFlood(qPrintable(QStringLiteral("%1/s").arg(rate)), r);
            const long long seen = r.seen < 0 ? r.sent : std::min(r.seen, r.sent);
            if (r.taken + r.dropped < seen) {
                std::printf("FAIL: %lld events lost below the queue's bound at %d/s (%lld in the capture buffer)\n",
                            seen - r.taken - r.dropped, rate, r.ringDropped);
                failed = true;
            }
            if (r.maxStallMs > kStallGoalMs) {
                std::printf("FAIL: a GUI stall of %.1f ms at %d/s (goal %.0f ms; quiet window %.1f ms)\n",
                            r.maxStallMs, rate, kStallGoalMs, quiet.maxStallMs);
                failed = true;
            }
        }
        manager.StopRequestAllThread();
        for (int i = 0; i < 1000 && !manager.IsFinishAllThread(); ++i)
            QThread::msleep(10);
        CMainWindowServices::SetServices(&rig.m_services);
    }
    rig.Stop(nullptr);
    return failed ? 1 : 0;
}
