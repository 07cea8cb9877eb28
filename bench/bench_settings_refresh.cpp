// The switch settings window on a GRV8675-24G with 32 VLANs, played by the
// Python simulator on a private veth link (run as root): one full refresh
// pass (requests and time), then the window's 100 ms redraw tick on the
// switch tab and on the port tab with every section open and every value
// read (the steady state the window spends its time in).
//
// Then the window on a slow switch (every answer 500 ms late): a 20 ms timer
// on the window's thread while the refresh reads twice on each tab, its
// worst lateness (goal 150 ms); the close of the window in the middle of a
// read (goal 100 ms) and the refresh thread's end after it (goal 1000 ms:
// within the read in progress). And a factory reset through the window's
// settings thread on a switch that is silent for 2 s after it: the same
// timer's worst lateness until the result (goal 1000 ms). The baseline, in
// the same run: the same timer with the window open and idle. Exits
// non-zero when a goal is missed, the pass fails, the reads do not advance
// or the reset gives no result.
// Usage: bench_settings_refresh [redraw ticks per tab, default 50]

#include "grv8675_data_update_thread.h"
#include "grv8675_setting_display.h"
#include "grv8675_setting_thread.h"
#include "setting_item_tables.h"
#include "setting_records.h"
#include "network_controller.h"
#include "sim_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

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

// The worst lateness (ms) of a 20 ms timer on this thread, run until done()
// holds or limitMs pass; ticks counts its ticks. The event loop runs meanwhile.
double TimerLateness(const std::function<bool()> &done, int limitMs, int *ticks = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    int count = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last - 20);
        last = now;
        ++count;
    });
    tick.start(20);
    while (!done() && clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    if (ticks)
        *ticks = count;
    return double(std::max<qint64>(0, std::max(worst, clock.elapsed() - last - 20)));
}

constexpr double kLateGoalMs = 150;
constexpr double kCloseGoalMs = 100;
constexpr double kEndGoalMs = 1000;
constexpr double kResetLateGoalMs = 1000;

// The slow-switch figures on a fresh opening of display; 0 when every goal
// was met.
int SlowSwitch(CGRV8675SettingDisplay &display, CSimRig &rig)
{
    int failures = 0;
    const double idle = TimerLateness([] { return false; }, 3000);
    std::printf("idle window (baseline): timer worst %.1f ms late over 3 s\n", idle);

    rig.m_session.Command(QStringLiteral("delay sw24 500"));
    display.close();
    display.OpenSwitch(k24);
    display.show();
    CGRV8675DataUpdateThread *thread = display.findChildren<CGRV8675DataUpdateThread *>().last();
    const int before = thread->ReadCount();
    const double onSwitchTab = TimerLateness([&] { return thread->ReadCount() >= before + 2; }, 60000);
    display.findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    display.findChild<QListWidget *>("listwidget_port")->setCurrentRow(2);
    const int onPort = thread->ReadCount();
    const double onPortTab = TimerLateness([&] { return thread->ReadCount() >= onPort + 2; }, 60000);
    const bool advanced = thread->ReadCount() >= onPort + 2 && !thread->IsPassComplete();
    const double late = std::max(onSwitchTab, onPortTab);
    std::printf("slow switch (answers 500 ms late), four reads: timer worst %.1f ms late (goal %.0f ms)%s\n", late,
                kLateGoalMs, advanced ? "" : " READS DID NOT ADVANCE");

    QElapsedTimer closing;
    closing.start();
    display.close();
    const double closeMs = closing.nsecsElapsed() / 1e6;
    const bool ended = thread->wait(30000);
    const double endMs = closing.nsecsElapsed() / 1e6;
    std::printf("close in the middle of a read: %.1f ms (goal %.0f ms); refresh thread ended after %.0f ms "
                "(goal %.0f ms)%s\n",
                closeMs, kCloseGoalMs, endMs, kEndGoalMs, ended ? "" : " NOT ENDED");
    if (!advanced || !ended || late > kLateGoalMs || closeMs > kCloseGoalMs || endMs > kEndGoalMs)
        ++failures;

    // A factory reset on a switch silent for 2 s after it, through the
    // window's settings thread.
    rig.m_session.Command(QStringLiteral("delay sw24 0"));
    rig.m_session.Command(QStringLiteral("restart_silence sw24 2"));
    display.OpenSwitch(k24);
    display.show();
    CGRV8675SettingThread *settings = display.findChildren<CGRV8675SettingThread *>().last();
    QString result;
    QObject::connect(settings, &CGRV8675SettingThread::MessageUpdate, settings,
                     [&result](const QString &text) { result = text; }, Qt::QueuedConnection);
    InitReqSetval request;
    request.name = QStringLiteral("bench-reset");
    emit display.execCommand_Switch(SW_ITEM_FACTORY_RESET, QVariant::fromValue(request));
    int ticks = 0;
    const double resetLate = TimerLateness([&] { return !result.isEmpty(); }, 120000, &ticks);
    std::printf("factory reset, switch silent 2 s: timer worst %.1f ms late over %d ticks (goal %.0f ms)%s\n",
                resetLate, ticks, kResetLateGoalMs, result.isEmpty() ? " NO RESULT" : "");
    if (result.isEmpty() || resetLate > kResetLateGoalMs)
        ++failures;
    display.close();
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterSettingMetaTypes();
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
        if (SlowSwitch(display, rig) != 0)
            status = 1;
    }
    rig.Stop(&error);
    return status;
}
