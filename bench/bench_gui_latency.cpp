// The GUI thread's latency under a flood of change notifications, as a
// stream of switch events at 1 000, 10 000 and 100 000 a second makes the
// network model send them, for one second at each rate, on a window showing
// 64 switches with 10 terminals each. A 2 ms probe timer measures the
// longest time the window did not answer. Goal: no stall above 50 ms, every
// notification taken, the last state drawn. The baseline, run beside it at
// the lowest rate, is one refresh per notification (how the window once
// answered them). Fails (exit 1) when a goal is missed or the window lost
// against the baseline. Run offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_gui_latency
//
// The window's workers run in a network namespace of their own when run as
// root, and its files in a temporary home.

#include "gui_burst.h"

#include <QComboBox>

#include <cstdio>

namespace {

constexpr int kSwitches = 64;
constexpr int kTerminals = 10;
constexpr double kStallGoalMs = 50.0;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    QTimer closer;
    if (!PrepareBurstBench(home, closer))
        return 1;

    CCountingWindow window;
    // Switch 0 at the top, 7 below it, the others 8 below each of those.
    const QList<StCompareMatchInfo> tree = BuildBurstNetwork(window.GetCModelInfo(), kSwitches, kTerminals, 7, false);
    window.SetThreadConditionChangeIdle(true);
    window.m_tree = tree;
    window.resize(1400, 760);
    window.show();
    window.updateNetworkState();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    combo->setCurrentIndex(combo->findData(BurstMac(1, 0)));
    QApplication::processEvents();

    bool lost = false;
    double ourMaxAtLowest = 0;
    for (int rate : {1000, 10000, 100000}) {
        const StBurstResult ours = RunBurst(window, rate, rate, false);
        PrintBurst(qPrintable(QStringLiteral("%1/s, window's connection").arg(rate)), ours);
        if (rate == 1000)
            ourMaxAtLowest = ours.maxStallMs;
        // The window's own workers may add a notification of their own.
        if (ours.delivered < ours.sent || !ours.drawnLatest) {
            std::printf("FAIL: notifications lost or the last state not drawn at %d/s\n", rate);
            lost = true;
        }
        if (ours.maxStallMs > kStallGoalMs) {
            std::printf("FAIL: a GUI stall of %.1f ms at %d/s (goal %.0f ms)\n", ours.maxStallMs, rate, kStallGoalMs);
            lost = true;
        }
    }
    const StBurstResult base = RunBurst(window, 1000, 1000, true, 500, 60000);
    PrintBurst("1000/s, refresh per notice", base);
    if (ourMaxAtLowest > base.maxStallMs) {
        std::printf("FAIL: the window stalled longer than one refresh per notice\n");
        lost = true;
    }
    return lost ? 1 : 0;
}
