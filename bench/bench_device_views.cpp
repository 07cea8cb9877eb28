// GUI-thread time of one device tree rebuild and one device list rebuild on a
// network of 256 switches with 48 terminals each, all known to the store and
// the label file, each with the layout and paint of the event processing
// that follows it. A refresh rebuilds the list over the rows it left; the
// list built into an emptied table (a first showing) is timed on its own.
// Then a discovery's burst of network-state notifications (one for each of
// 259 changes, 2 ms apart) through the window's own connection, against the
// same burst with one refresh per notification (the baseline, run beside it):
// the window must draw the last state, refresh far less often, settle no
// later and spend no more GUI time than the baseline, or the run fails.
// Run offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_device_views [rebuilds]
//
// The window's workers run in a network namespace of their own when run as
// root, and its files in a temporary home.

#include "gui_burst.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTreeWidgetItemIterator>
#include <QTableWidget>
#include <QTreeWidget>


#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kSwitches = 256;
constexpr int kTerminals = 48;

// Wall time, and the CPU time of the GUI thread alone: on a loaded machine
// the wall time also holds the time the thread waited for a processor.
struct StTimes
{
    std::vector<double> wall, cpu;
};

void Time(StTimes &times, const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpu = GuiThreadCpuMs();
    timer.start();
    work();
    times.wall.push_back(timer.nsecsElapsed() / 1e6);
    times.cpu.push_back(GuiThreadCpuMs() - cpu);
}

void Report(const char *what, StTimes times)
{
    std::sort(times.wall.begin(), times.wall.end());
    std::sort(times.cpu.begin(), times.cpu.end());
    std::printf("%-34s wall median %7.2f max %7.2f ms | thread CPU median %7.2f max %7.2f ms (%zu rebuilds)\n", what,
                times.wall[times.wall.size() / 2], times.wall.back(), times.cpu[times.cpu.size() / 2],
                times.cpu.back(), times.wall.size());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir home;
    QTimer closer;
    if (!PrepareBurstBench(home, closer))
        return 1;

    CCountingWindow window;
    // Switch 0 at the top, 15 below it, the others 16 below each of those;
    // every switch has 48 terminals.
    const QList<StCompareMatchInfo> tree = BuildBurstNetwork(window.GetCModelInfo(), kSwitches, kTerminals, 15, true);
    // The store's own workers refresh every record of this network in turn;
    // held idle, they leave the GUI thread's time alone to be measured.
    window.SetThreadConditionChangeIdle(true);
    window.m_tree = tree;
    window.resize(1400, 760);
    window.show();
    QApplication::processEvents();

    auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    auto *treeWidget = window.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    window.updateNetworkState();
    combo->setCurrentIndex(combo->findData(BurstMac(1, 0)));
    std::printf("tree items: %d top, %d switches placed\n", treeWidget->topLevelItemCount(),
                [&] {
                    int n = 0;
                    for (QTreeWidgetItemIterator it(treeWidget); *it; ++it)
                        ++n;
                    return n;
                }());
    // A switch deep in the tree is selected, so the rebuild carries it over.
    for (QTreeWidgetItemIterator it(treeWidget); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == BurstMac(1, 200))
            treeWidget->setCurrentItem(*it);
    }

    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    StTimes treeMs, listMs, emptyMs;
    for (int i = 0; i < rounds; ++i) {
        // tree, reference node and the selected device's list
        // Each with the layout and paint that follow it.
        Time(treeMs, [&] {
            window.updateNetworkState();
            QApplication::processEvents();
        });
        Time(listMs, [&] {
            window.requestListUpdate();
            QApplication::processEvents();
        });
        window.ClearDispList();
        // Outside a running event loop the table's released cell widgets
        // would pile up hidden until the end; the window's loop deletes them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        Time(emptyMs, [&] {
            window.requestListUpdate();
            QApplication::processEvents();
        });
    }
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    std::printf("list rows of the selected switch: %d (%d widgets in the table)\n", table->rowCount(),
                table->viewport()->findChildren<QWidget *>().size());
    Report("tree rebuild + paint", treeMs);
    Report("list rebuild + paint", listMs);
    Report("list into an emptied table", emptyMs);

    // A discovery: 259 changes, one notification each.
    constexpr int kBurst = 259;
    constexpr int kBurstRate = 500;
    const StBurstResult ours = RunBurst(window, kBurst, kBurstRate, false);
    const StBurstResult base = RunBurst(window, kBurst, kBurstRate, true);
    PrintBurst("burst, window's connection", ours);
    PrintBurst("burst, refresh per notice", base);
    // Refreshes the stream allows: one at once, one per gap while it runs,
    // the last one after it.
    const int streamMs = kBurst * 1000 / kBurstRate;
    const int allowed = streamMs / TZNmonitor::kNetworkStateRefreshGapMs + 2;
    bool lost = false;
    if (!ours.drawnLatest || ours.delivered < ours.sent) {
        std::printf("FAIL: the window did not take every notification or draw the last state\n");
        lost = true;
    }
    if (ours.refreshes > allowed) {
        std::printf("FAIL: %d refreshes for a burst of %d ms (at most %d)\n", ours.refreshes, streamMs, allowed);
        lost = true;
    }
    if (ours.settledMs > base.settledMs || ours.guiCpuMs > base.guiCpuMs) {
        std::printf("FAIL: the window settled later or spent more GUI time than one refresh per notice\n");
        lost = true;
    }
    return lost ? 1 : 0;
}
