// GUI-thread time of one redraw of each usage tab (icons hidden, front-panel
// picture, stack row, number picture and the icons of the chosen member) of
// a four-member stack: the bandwidth-usage tab on 52-port switches, every
// port linked, some looped or warned, the last two of each member stopped; the PoE supply tab on the largest PoE stack model
// (28 ports, 24 PoE ports in every PoE state, 4 SFP ports). The baseline,
// run beside it, is the same redraw with every picture decoded anew (the
// process's pixmap cache emptied before each redraw). The run fails when a
// redraw takes 10 ms or more (median), when it is slower than the baseline,
// or when the two leave different icons. Run offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_usage_tabs [redraws]
//
// The window's workers run in a network namespace of their own when run as
// root, and its files in a temporary home.

#include "gui_burst.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmapCache>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "search_reply.h"

namespace {

constexpr int kMembers = 4;
constexpr int kPorts = 52;
constexpr int kPoePorts = 28;
constexpr double kGoalMs = 10.0;

struct StTimes
{
    std::vector<double> wall, cpu;
    double Median(std::vector<double> v) const
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// What the labels show: per port, its visibility, place and picture.
QList<QPair<QRect, qint64>> Snapshot(TZNmonitor &window, int tab)
{
    QList<QPair<QRect, qint64>> out;
    const QString prefix = tab == 1 ? QStringLiteral("labelUsagePort") : QStringLiteral("labelPoEFeedingPort");
    for (int port = 1; port <= 52; ++port) {
        auto *label = window.findChild<QLabel *>(prefix + QString::number(port));
        const QImage image = label->pixmap(Qt::ReturnByValue).toImage();
        out.append({label->isHidden() ? QRect() : label->geometry(),
                    static_cast<qint64>(qHashBits(image.constBits(), static_cast<size_t>(image.sizeInBytes())))});
    }
    return out;
}

// A four-member stack of the model below top, member 3 chosen, selected
// through the tree as the user does; false when it is not selected.
bool SelectStack(CFixtureWindow &window, const QByteArray &top, const QByteArray &stackMac, const char *model,
                 int ports)
{
    CModelInfo *store = window.GetCModelInfo();
    StNetworkSearchInfo reply;
    std::memset(&reply, 0, sizeof reply);
    std::memcpy(reply.agentMac, stackMac.constData(), 6);
    std::strcpy(reply.modelName, model);
    reply.multiName = 1;
    reply.neighbourCount = kMembers * ports;
    store->SetModelDataInfoList(reply);
    StStackInfo stack;
    stack.m_value2 = 2;
    stack.m_value3 = kMembers;
    for (int unit = 1; unit <= kMembers; ++unit) {
        StStackUnitInfo member;
        member.m_unitNo = unit;
        stack.m_unitList.append(member);
    }
    store->SetModelStackInfo(stackMac, stack);
    const int codes[] = {2, 4, 5, 6, 7, 9, 10, 13};
    for (int m = 0; m < kMembers; ++m) {
        for (int p = 1; p <= ports; ++p) {
            const int port = m * 200 + p;
            // Every PoE state code in turn.
            store->SetModelPortInfo(stackMac, port, codes[(p + m) % 8], 0, (p + m) % 23, 0.0, 0);
            if (p % 13 == 0)
                store->UpdateModelDataInfoLoopStatus(2, stackMac, port, 1);
            if (p % 17 == 0)
                store->SetModelPortInfoSfpSendPortStatus(stackMac, port, 1);
        }
    }
    store->SetModelSelectStackID(stackMac, 2);
    window.m_tree = {StCompareMatchInfo(top, 1, stackMac, OK)};
    window.updateNetworkState();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    combo->setCurrentIndex(combo->findData(top));
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == stackMac)
            tree->setCurrentItem(*it);
    }
    return window.GetMacAddressSelectTree() == stackMac;
}

// Times the redraw of the tab against the baseline; false when it failed.
bool Measure(CFixtureWindow &window, int tab, int rounds, const char *title, int expectShown)
{
    window.findChild<QTabWidget *>(QStringLiteral("tabWidgetSlaveImage"))->setCurrentIndex(tab);
    StTimes ours, baseline;
    QList<QPair<QRect, qint64>> ourIcons, baselineIcons;
    auto redraw = [&](StTimes &times, bool cold) {
        if (cold)
            QPixmapCache::clear();
        QElapsedTimer timer;
        const double cpu = GuiThreadCpuMs();
        timer.start();
        window.ProcImageDisp(tab);
        times.wall.push_back(timer.nsecsElapsed() / 1e6);
        times.cpu.push_back(GuiThreadCpuMs() - cpu);
    };
    redraw(ours, false);   // warms what both share (fonts, style)
    ours = StTimes();
    for (int i = 0; i < rounds; ++i) {
        redraw(baseline, true);
        if (i == 0)
            baselineIcons = Snapshot(window, tab);
        redraw(ours, false);
        if (i == 0)
            ourIcons = Snapshot(window, tab);
    }
    int shown = 0;
    for (const auto &icon : qAsConst(ourIcons))
        shown += icon.first.isValid() ? 1 : 0;

    const double ourWall = ours.Median(ours.wall);
    const double baseWall = baseline.Median(baseline.wall);
    std::printf("%s, member 3 (%d icons shown), %d redraws each\n", title, shown, rounds);
    std::printf("  program (pixmap cache)     wall median %6.2f ms | thread CPU median %6.2f ms\n", ourWall,
                ours.Median(ours.cpu));
    std::printf("  baseline (decode each)     wall median %6.2f ms | thread CPU median %6.2f ms\n", baseWall,
                baseline.Median(baseline.cpu));
    bool failed = false;
    if (ourIcons != baselineIcons || shown != expectShown) {
        std::printf("FAIL: the icons differ from the baseline's, or not the %d icons are shown (%d)\n", expectShown,
                    shown);
        failed = true;
    }
    if (ourWall >= kGoalMs) {
        std::printf("FAIL: a redraw takes %.2f ms, the goal is under %.0f ms\n", ourWall, kGoalMs);
        failed = true;
    }
    if (ours.Median(ours.cpu) > baseline.Median(baseline.cpu)) {
        std::printf("FAIL: slower than the baseline\n");
        failed = true;
    }
    return !failed;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 50;
    QTemporaryDir home;
    QTimer closer;
    if (!PrepareBurstBench(home, closer))
        return 1;

    CFixtureWindow window;
    const QByteArray top = FixtureMac(1);
    window.GetCModelInfo()->SetModelDataModelName(top, QStringLiteral("GRV8796-52GT"));
    bool ok = true;
    if (!SelectStack(window, top, FixtureMac(2), "GRV8796-52GT", kPorts)) {
        std::fprintf(stderr, "the 52-port stack is not selected\n");
        return 1;
    }
    ok = Measure(window, 1, rounds, "bandwidth-usage redraw, 4 x 52-port stack", kPorts) && ok;
    if (!SelectStack(window, top, FixtureMac(3), "GRV8796P-28GT", kPoePorts)) {
        std::fprintf(stderr, "the PoE stack is not selected\n");
        return 1;
    }
    // The 24 PoE ports (one state code draws nothing but shows its label)
    // and the 4 SFP ports.
    ok = Measure(window, 2, rounds, "PoE supply redraw, 4 x 28-port PoE stack", kPoePorts) && ok;
    return ok ? 0 : 1;
}
