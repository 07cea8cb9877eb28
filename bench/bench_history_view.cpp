// GUI-thread time of one redraw of the message area's history view holding
// 1000 events (the history's bound), the event-to-text catalogue called once
// per event on the window's own store, with the layout and paint that
// follow. The baseline, run beside it on the same table, is the same redraw
// with the 1000 texts already at hand (no catalogue): the difference is what
// the texts cost. The run fails when the median redraw passes the goal of
// 50 ms, or when a row is missing or its text differs from the catalogue's.
// Run offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_history_view [redraws]
//
// The window's workers run in a network namespace of their own when run as
// root, and its files in a temporary home.

#include "gui_burst.h"

#include "event_texts.h"
#include "network_event_codes.h"
#include "network_manager.h"

#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kEvents = 1000;
constexpr int kSwitches = 50;
constexpr double kGoalMs = 50.0;

struct StTimes
{
    std::vector<double> wall, cpu;
    double Median(std::vector<double> v) const
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

void Time(StTimes &times, const std::function<void()> &work)
{
    QElapsedTimer timer;
    const double cpu = GuiThreadCpuMs();
    timer.start();
    work();
    QApplication::processEvents();
    times.wall.push_back(timer.nsecsElapsed() / 1e6);
    times.cpu.push_back(GuiThreadCpuMs() - cpu);
}

void Report(const char *what, const StTimes &times)
{
    std::vector<double> wall = times.wall;
    std::sort(wall.begin(), wall.end());
    std::printf("%-40s wall median %7.2f max %7.2f ms | thread CPU median %7.2f ms (%zu redraws)\n", what,
                times.Median(times.wall), wall.back(), times.Median(times.cpu), wall.size());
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

    CFixtureWindow window;
    window.SetThreadConditionChangeIdle(true);
    CModelInfo *store = window.GetCModelInfo();
    CNetworkManager *manager = window.GetCNetworkManager();
    // 50 labelled switches with port records; 1000 events of the kinds a
    // network gives most, spread over them.
    for (int s = 0; s < kSwitches; ++s) {
        const QByteArray mac = BurstMac(1, s);
        store->SetModelDataModelName(mac, QStringLiteral("GRV5897P-10G"));
        store->SetLabelSettingDefaultModelName(mac, QStringLiteral("GRV5897P-10G"));
        store->ChangeModelLabel(mac, QStringLiteral("switch %1").arg(s));
        for (int port = 1; port <= 10; ++port)
            store->SetModelPortInfo(mac, port, 6, 0, 0, 0.0, 0);
    }
    const int codes[] = {EV_LOOP_DETECT, EV_POE_STOP, EV_LINK_UP, EV_LINK_DOWN, EV_SFP_RX_LOW, EV_QOS_SEND_HIGH,
                         EV_POE_START_CLASS4, 0x20040000, EV_FAN_STOP, EV_STACK_LINK_DOWN};
    for (int i = 0; i < kEvents; ++i)
        manager->RegistNetworkEventInfoListCmn(BurstMac(1, i % kSwitches), codes[i % 10], 1 + i % 10, 0);
    QList<StNetworkEventInfo> events;
    manager->GetNetworkEventInfo(events);
    if (events.size() != kEvents) {
        std::fprintf(stderr, "the history holds %d events, not %d\n", int(events.size()), kEvents);
        return 2;
    }

    window.resize(1400, 760);
    window.show();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidgetMessage"));
    window.findChild<QPushButton *>(QStringLiteral("pushButtonHistory"))->click();
    QApplication::processEvents();

    // What every row must read: the catalogue on its own, newest first.
    QStringList expected;
    const CEventTextCatalogue catalogue(store, window.GetCompTargetDevice());
    for (int i = events.size() - 1; i >= 0; --i) {
        QString text;
        catalogue.Convert(text, EventTextArgsFromEvent(events.at(i)));
        expected << text;
    }

    StTimes ours, baseline;
    int mismatched = 0;
    for (int round = 0; round < rounds; ++round) {
        Time(ours, [&] { window.DispHisotryMessage(); });
        if (table->rowCount() != kEvents)
            mismatched += std::abs(kEvents - table->rowCount());
        for (int row = 0; row < std::min(kEvents, table->rowCount()); ++row) {
            if (!table->item(row, 1) || table->item(row, 1)->text() != expected.at(row) || expected.at(row).isEmpty())
                ++mismatched;
        }
        // The baseline: the same table, the same rows, the texts at hand.
        Time(baseline, [&] {
            window.ClearMessageTable();
            table->setUpdatesEnabled(false);
            table->setRowCount(kEvents);
            for (int row = 0; row < kEvents; ++row) {
                const StNetworkEventInfo &event = events.at(kEvents - 1 - row);
                table->setItem(row, 0, new QTableWidgetItem(QLocale::system().toString(event.GetTime(), QLocale::LongFormat)));
                table->setItem(row, 1, new QTableWidgetItem(expected.at(row)));
            }
            table->resizeColumnToContents(0);
            table->setUpdatesEnabled(true);
        });
    }
    Report("history view, 1000 events (catalogue)", ours);
    Report("baseline, the same texts at hand", baseline);
    const double median = ours.Median(ours.wall);
    std::printf("texts cost %.2f ms of the redraw; goal %.0f ms: %s; %d rows missing or mismatched\n",
                median - baseline.Median(baseline.wall), kGoalMs, median <= kGoalMs ? "met" : "NOT met", mismatched);
    return (median <= kGoalMs && mismatched == 0) ? 0 : 3;
}
