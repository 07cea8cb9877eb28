// The switch settings window on a GRV8675-24G with 32 VLANs, played by the
// Python simulator on a private veth link (run as root): one full refresh
// pass (requests and time), then the window's 100 ms redraw tick on the
// switch tab and on the port tab with every section open and every value
// read (the steady state the window spends its time in).
// Usage: bench_settings_refresh [redraw ticks per tab, default 50]

#include "grv8675_data_update_thread.h"
#include "grv8675_setting_display.h"
#include "network_controller.h"
#include "sim_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray k24 = QByteArray::fromHex("025300000024");
constexpr int kVlans = 32;

struct StTicks
{
    double meanMs = 0;
    double worstMs = 0;
};

StTicks Ticks(CGRV8675SettingDisplay &display, int ticks)
{
    StTicks out;
    QElapsedTimer clock;
    double total = 0;
    for (int i = 0; i < ticks; ++i) {
        clock.start();
        QMetaObject::invokeMethod(&display, "timeout_GRV8675Config", Qt::DirectConnection);
        const double ms = clock.nsecsElapsed() / 1e6;
        total += ms;
        out.worstMs = std::max(out.worstMs, ms);
        QApplication::processEvents();
    }
    out.meanMs = total / ticks;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    if (!CSimSession::Available()) {
        std::fprintf(stderr, "needs root (network namespaces and raw capture)\n");
        return 2;
    }
    QProcess gen;
    gen.start(QStringLiteral("python3"), {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/sim/settings_scenario.py"),
                                          QStringLiteral("--vlans"), QString::number(kVlans)});
    if (!gen.waitForFinished(30000) || gen.exitCode() != 0) {
        std::fprintf(stderr, "scenario generator failed\n");
        return 1;
    }
    CSimRig rig;
    QString error;
    if (!rig.StartSession(gen.readAllStandardOutput(), 600, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    rig.m_store.Add(k24, QStringLiteral("GRV8675-24G"));
    QList<vlanData> registered{vlanData{1, 1, QStringLiteral("default"), 0}};
    for (int e = 2; e <= kVlans; ++e)
        registered << vlanData{e, 100 + e - 1, QStringLiteral("vlan-%1").arg(100 + e - 1), 0};
    rig.m_services.SetVlanIdList(registered);
    if (!rig.StartController<CNetworkController>(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    int status = 0;
    {
        CGRV8675SettingDisplay display;
        rig.m_session.Clear();
        QElapsedTimer clock;
        clock.start();
        display.OpenSwitch(k24);
        display.show();
        CGRV8675DataUpdateThread *thread = display.findChildren<CGRV8675DataUpdateThread *>().last();
        while (!thread->IsPassComplete() && clock.elapsed() < 600000)
            QThread::msleep(5);   // the pass alone: no redraw runs meanwhile
        const qint64 passMs = clock.elapsed();
        const int requests = CSimSession::RequestedKeys(rig.m_session.Log(QStringLiteral("sw24"))).size();
        std::printf("refresh pass, GRV8675-24G, %d VLANs: %d requests (%d counted by the thread), %lld ms, %.2f ms per request\n",
                    kVlans, requests, thread->ReadCount(), static_cast<long long>(passMs), double(passMs) / std::max(1, requests));
        if (!thread->IsPassComplete())
            status = 1;

        display.onButtonPortMirroringOpenClose();
        display.onButtonVlanOpenClose();
        Ticks(display, 2);   // the first draw of the values read
        const StTicks sw = Ticks(display, ticks);
        display.findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
        display.findChild<QListWidget *>("listwidget_port")->setCurrentRow(0);
        display.onButtonTagVlanOpenClose();
        display.onButtonMultipleVlanOpenClose();
        Ticks(display, 2);
        const StTicks port = Ticks(display, ticks);
        std::printf("redraw tick, switch tab (81 rows, sections open): mean %.2f ms, worst %.2f ms over %d ticks\n",
                    sw.meanMs, sw.worstMs, ticks);
        std::printf("redraw tick, port tab (87 rows, sections open): mean %.2f ms, worst %.2f ms over %d ticks\n",
                    port.meanMs, port.worstMs, ticks);
        display.close();
    }
    rig.Stop(&error);
    return status;
}
