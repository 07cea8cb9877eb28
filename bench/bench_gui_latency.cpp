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

QByteArray Mac(int kind, int n)
{
    QByteArray mac("\x02\x00\x00\x00\x00\x00", 6);
    mac[2] = static_cast<char>(kind);
    mac[4] = static_cast<char>(n >> 8);
    mac[5] = static_cast<char>(n & 0xff);
    return mac;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    if (!PrepareWindowTest(home)) {
        std::fprintf(stderr, "cannot prepare a private home\n");
        return 1;
    }
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(50);

    CCountingWindow window;
    CModelInfo *store = window.GetCModelInfo();
    // Switch 0 at the top, 7 below it, the others 8 below each of those.
    QList<StCompareMatchInfo> tree;
    for (int s = 0; s < kSwitches; ++s) {
        store->SetModelDataModelName(Mac(1, s), QStringLiteral("GRV7586-5PoE"));
        if (s > 0) {
            const int parent = s <= 7 ? 0 : 1 + (s - 8) / 8;
            tree << StCompareMatchInfo(Mac(1, parent), 49 + s % 2, Mac(1, s), OK);
        }
        for (int t = 0; t < kTerminals; ++t) {
            const int n = s * kTerminals + t;
            tree << StCompareMatchInfo(Mac(1, s), t + 1, Mac(2, n), OK);
            store->SetModelDataInfoList(Mac(1, s), t + 1, Mac(2, n));
        }
    }
    store->UpdateModelLabelInfoList(tree);
    window.SetThreadConditionChangeIdle(true);
    window.m_tree = tree;
    window.resize(1400, 760);
    window.show();
    window.updateNetworkState();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    combo->setCurrentIndex(combo->findData(Mac(1, 0)));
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
