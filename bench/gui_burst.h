// A stream of network-state notifications sent to the main window from a
// worker thread, as the network model sends them during a discovery or an
// event flood, with a probe of the GUI thread's latency: a 2 ms timer whose
// longest gap between two ticks is the longest time the window did not
// answer. The window is the test fixture's; it counts its refreshes.

#ifndef GUI_BURST_H
#define GUI_BURST_H

#include "fixture_window.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

// Counts the reads of the network's tree (a refresh makes one or more) and
// records which notification each one drew from:
// the sender numbers its notifications, and a refresh reads the number of
// the last one sent before it.
class CCountingWindow : public CFixtureWindow
{
public:
    std::atomic<int> m_sent{-1};
    int m_refreshes = 0;
    int m_lastDrawn = -1;

protected:
    int GetCompareTree(QList<StCompareMatchInfo> &out) override
    {
        ++m_refreshes;
        m_lastDrawn = m_sent.load();
        return CFixtureWindow::GetCompareTree(out);
    }
};

// One refresh reads the network's tree more than once (the selected
// device's buttons ask it too): how many reads of the tree one refresh of
// the window makes now, to count refreshes by.
inline int ReadsPerRefresh(CCountingWindow &window)
{
    const int before = window.m_refreshes;
    window.RefreshNetworkState();
    const int reads = window.m_refreshes - before;
    QCoreApplication::processEvents();
    return std::max(1, reads);
}

struct StBurstResult
{
    int sent = 0;
    int delivered = 0;          // notifications the GUI thread took
    int refreshes = 0;
    bool drawnLatest = false;   // a refresh drew from the last notification
    double settledMs = 0;       // from the first notification to the end of the last refresh
    double maxStallMs = 0;      // the probe's longest gap
    double p99StallMs = 0;
    double guiCpuMs = 0;        // the GUI thread's CPU time over the run
};

// The MAC address of the n-th device of a kind (1 switches, 2 terminals).
inline QByteArray BurstMac(int kind, int n)
{
    QByteArray mac("\x02\x00\x00\x00\x00\x00", 6);
    mac[2] = static_cast<char>(kind);
    mac[4] = static_cast<char>(n >> 8);
    mac[5] = static_cast<char>(n & 0xff);
    return mac;
}

// Builds the network into the store and returns its tree: switch 0 at the
// top, fanout switches below it, the others fanout + 1 below each of those;
// every switch has the given number of terminals, on ports 1 and up. With
// addresses, every terminal has an IP address and the first of each switch
// is of unknown state.
inline QList<StCompareMatchInfo> BuildBurstNetwork(CModelInfo *store, int switches, int terminals, int fanout,
                                                   bool addresses)
{
    QList<StCompareMatchInfo> tree;
    for (int s = 0; s < switches; ++s) {
        store->SetModelDataModelName(BurstMac(1, s), QStringLiteral("GRV7586-5PoE"));
        if (s > 0) {
            const int parent = s <= fanout ? 0 : 1 + (s - fanout - 1) / (fanout + 1);
            tree << StCompareMatchInfo(BurstMac(1, parent), 49 + s % 2, BurstMac(1, s), OK);
        }
        for (int t = 0; t < terminals; ++t) {
            const int n = s * terminals + t;
            tree << StCompareMatchInfo(BurstMac(1, s), t + 1, BurstMac(2, n), addresses && t == 0 ? UNKNOW : OK);
            store->SetModelDataInfoList(BurstMac(1, s), t + 1, BurstMac(2, n));
            if (addresses)
                store->SetModelDataIpAddr(BurstMac(2, n),
                                          QStringLiteral("10.%1.%2.%3").arg(s / 256).arg(s % 256).arg(t + 1));
        }
    }
    store->UpdateModelLabelInfoList(tree);
    return tree;
}

// Prepares a private home for the window and starts closer, which closes
// any modal dialog the window opens; false (with a message) if the home
// cannot be prepared.
inline bool PrepareBurstBench(QTemporaryDir &home, QTimer &closer)
{
    if (!PrepareWindowTest(home)) {
        std::fprintf(stderr, "cannot prepare a private home\n");
        return false;
    }
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(50);
    return true;
}

inline double GuiThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The GUI thread's latency probe: a 2 ms timer on the calling thread whose
// gaps between ticks are the times the thread did not answer.
class CStallProbe
{
public:
    CStallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = ElapsedMs();
            m_gaps.push_back(now - m_lastTick);
            m_lastTick = now;
        });
    }
    void Start()
    {
        m_gaps.clear();
        m_lastTick = 0;
        m_clock.start();
        m_timer.start(2);
    }
    // Milliseconds since Start().
    double ElapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
    // Stops the timer; the longest gap and the 99th percentile (0 without a tick).
    void Stop(double *maxMs, double *p99Ms)
    {
        m_timer.stop();
        std::sort(m_gaps.begin(), m_gaps.end());
        *maxMs = m_gaps.empty() ? 0 : m_gaps.back();
        *p99Ms = m_gaps.empty() ? 0 : m_gaps[std::min(m_gaps.size() - 1, m_gaps.size() * 99 / 100)];
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<double> m_gaps;
    double m_lastTick = 0;
};

// Sends count notifications at rate per second from a worker thread and runs
// the GUI thread's event loop until the window has settled: the last
// notification drawn and no refresh for quietMs. perNotification connects
// the signal straight to the refresh (every notification one refresh, as the
// window once did) instead of the window's own connection.
inline StBurstResult RunBurst(CCountingWindow &window, int count, int rate, bool perNotification,
                              int quietMs = 500, int limitMs = 120000)
{
    StBurstResult result;
    QMetaObject::Connection direct;
    if (perNotification) {
        QObject::disconnect(&window, &TZNmonitor::NotifyNetworkStateUpdate, &window,
                            &TZNmonitor::scheduleNetworkStateUpdate);
        direct = QObject::connect(&window, &TZNmonitor::NotifyNetworkStateUpdate, &window,
                                  &TZNmonitor::updateNetworkState, Qt::QueuedConnection);
    }
    int delivered = 0;
    QObject counter;
    QObject::connect(&window, &TZNmonitor::NotifyNetworkStateUpdate, &counter, [&delivered] { ++delivered; },
                     Qt::QueuedConnection);

    // Settle what an earlier run left.
    QCoreApplication::processEvents();
    const int readsPerRefresh = ReadsPerRefresh(window);
    window.m_refreshes = 0;
    window.m_lastDrawn = -1;
    window.m_sent.store(-1);

    CStallProbe probe;

    CCountingWindow *target = &window;
    std::unique_ptr<QThread> sender(QThread::create([target, count, rate] {
        // Paced by the clock: each wake-up sends what is due by then, and
        // the sender sleeps a millisecond between wake-ups.
        QElapsedTimer pace;
        pace.start();
        int i = 0;
        while (i < count) {
            const qint64 due = std::min<qint64>(count, pace.nsecsElapsed() * rate / 1000000000LL + 1);
            for (; i < due; ++i) {
                target->m_sent.store(i);
                target->EmitNotifyNetworkStateUpdate();
            }
            if (i < count)
                QThread::msleep(1);
        }
    }));

    const double cpuStart = GuiThreadCpuMs();
    probe.Start();
    sender->start();
    double lastRefreshEnd = 0;
    int seenRefreshes = 0;
    while (probe.ElapsedMs() < limitMs) {
        // Sleeps until the next event; the probe ticks every 2 ms.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double now = probe.ElapsedMs();
        if (window.m_refreshes != seenRefreshes) {
            seenRefreshes = window.m_refreshes;
            lastRefreshEnd = now;
        }
        if (sender->isFinished() && window.m_lastDrawn == count - 1 && now - lastRefreshEnd >= quietMs)
            break;
    }
    probe.Stop(&result.maxStallMs, &result.p99StallMs);
    sender->wait();
    result.guiCpuMs = GuiThreadCpuMs() - cpuStart;
    QCoreApplication::processEvents();

    result.sent = count;
    result.delivered = delivered;
    result.refreshes = (window.m_refreshes + readsPerRefresh - 1) / readsPerRefresh;
    result.drawnLatest = window.m_lastDrawn == count - 1;
    result.settledMs = lastRefreshEnd;
    if (perNotification) {
        QObject::disconnect(direct);
        QObject::connect(&window, &TZNmonitor::NotifyNetworkStateUpdate, &window,
                         &TZNmonitor::scheduleNetworkStateUpdate, Qt::QueuedConnection);
    }
    return result;
}

inline void PrintBurst(const char *what, const StBurstResult &r)
{
    std::printf("%-28s %6d sent %6d taken %5d refreshes | latest drawn %-3s settled %8.1f ms | "
                "GUI stall max %7.1f p99 %6.1f ms | GUI CPU %8.1f ms\n",
                what, r.sent, r.delivered, r.refreshes, r.drawnLatest ? "yes" : "NO", r.settledMs, r.maxStallMs,
                r.p99StallMs, r.guiCpuMs);
}

#endif // GUI_BURST_H
