// GUI-thread time of one fill of the Dante panel (name, both flow rows and
// bars, clock, format, pull-up, statistics, mute, link and node pictures),
// alternating between two devices so that every label changes each time.
// The baseline, run beside it, is the same fill with every picture decoded
// anew (the process's pixmap cache emptied before each fill). The run fails
// when a fill takes 10 ms or more (median), when it is slower than the
// baseline, or when the two leave different texts or pictures. Run
// offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_dante_panel [fills]
//
// The window's workers run in a network namespace of their own when run as
// root, and its files in a temporary home.

#include "gui_burst.h"

#include <QLabel>
#include <QPixmapCache>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kGoalMs = 10.0;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

StDanteInfo Device(int n)
{
    StDanteInfo info;
    info.SetDeviceName(n == 0 ? QStringLiteral("Stage-Box-48") : QStringLiteral("Amp-Rack-Left-Long-Name-Of-Rack"));
    info.SetTxFlowMax(32);
    info.SetTxFlowUsed1(4 + n);
    info.SetTxFlowUsed2(2 + n);
    info.SetRxFlowMax(16 + n);
    info.SetRxFlowUsed1(5 - n);
    info.SetRxFlowUsed2(3 + n);
    info.SetSampleRate(n == 0 ? 48000 : 44100);
    info.SetBitDepth(n == 0 ? 24 : 32);
    info.SetLatency(n == 0 ? 1000 : 2000);
    info.SetPullUpDown(n == 0 ? 0 : 2);
    info.SetTxUtilization(n == 0 ? 131072 : 600000000);
    info.SetRxUtilization(n == 0 ? 125000 : -1);
    info.SetTxErrors(7 + n);
    info.SetRxErrors(9 + n);
    info.SetMute(n != 0);
    info.SetClockLocked(n == 0);
    info.SetPrimaryLink(1);
    info.SetPrimarySpeed(n == 0 ? 1000 : 100);
    info.SetSecondaryLink(n == 0 ? 1 : 0);
    info.SetSecondarySpeed(1000);
    info.SetNodeMode(n == 0 ? 1 : 0);
    return info;
}

// What the panel's labels show: text, visibility and a hash of the picture.
QStringList Snapshot(TZNmonitor &window)
{
    QStringList out;
    QWidget *panel = window.findChild<QWidget *>(QStringLiteral("widgetDANTEImage"));
    const QList<QLabel *> labels = panel->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        const QImage image = label->pixmap(Qt::ReturnByValue).toImage();
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(label->objectName(), label->text())
                   .arg(label->isHidden())
                   .arg(qHashBits(image.constBits(), static_cast<size_t>(image.sizeInBytes())));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(4, atoi(argv[1])) : 100;
    QTemporaryDir home;
    QTimer closer;
    if (!PrepareBurstBench(home, closer))
        return 1;

    CFixtureWindow window;
    window.SetThreadConditionChangeIdle(true);
    window.show();
    const QByteArray mac = FixtureMac(0x22);
    const StDanteInfo devices[2] = {Device(0), Device(1)};
    window.DispDeviceWidgetDANTE();

    std::vector<double> ourWall, ourCpu, baseWall, baseCpu;
    QStringList ourScreen[2], baseScreen[2];
    auto fill = [&](int n, bool cold, std::vector<double> &wall, std::vector<double> &cpu) {
        if (cold)
            QPixmapCache::clear();
        QElapsedTimer timer;
        const double start = GuiThreadCpuMs();
        timer.start();
        window.DispDANTEInfo(mac, devices[n]);
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(GuiThreadCpuMs() - start);
    };
    std::vector<double> warmWall, warmCpu;
    fill(0, false, warmWall, warmCpu);   // warms what both share (fonts, style)
    fill(1, false, warmWall, warmCpu);
    for (int i = 0; i < rounds; ++i) {
        const int n = i % 2;
        fill(n, true, baseWall, baseCpu);
        if (i < 2)
            baseScreen[n] = Snapshot(window);
        fill(1 - n, false, ourWall, ourCpu);   // the other device: every label changes
        fill(n, false, ourWall, ourCpu);
        if (i < 2)
            ourScreen[n] = Snapshot(window);
    }

    const double ours = Median(ourWall), base = Median(baseWall);
    std::printf("Dante panel fill, two devices in turn, %d fills of the baseline, %d of the program\n", rounds,
                2 * rounds);
    std::printf("  program (pixmap cache)     wall median %6.3f ms | thread CPU median %6.3f ms\n", ours,
                Median(ourCpu));
    std::printf("  baseline (decode each)     wall median %6.3f ms | thread CPU median %6.3f ms\n", base,
                Median(baseCpu));
    bool failed = false;
    if (ourScreen[0] != baseScreen[0] || ourScreen[1] != baseScreen[1] || ourScreen[0] == ourScreen[1]) {
        std::printf("FAIL: the panel differs from the baseline's, or the two devices look the same\n");
        failed = true;
    }
    if (ours >= kGoalMs) {
        std::printf("FAIL: a fill takes %.3f ms, the goal is under %.0f ms\n", ours, kGoalMs);
        failed = true;
    }
    if (Median(ourCpu) > Median(baseCpu)) {
        std::printf("FAIL: slower than the baseline\n");
        failed = true;
    }
    return failed ? 1 : 0;
}
