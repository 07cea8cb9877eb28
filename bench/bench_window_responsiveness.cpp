// What the main window costs its user while the network is slow, on
// simulated switches of a private veth link (run as root, offscreen):
//
//  - the first search after a start: from the end of the window's
//    construction to the search at the switch, over ten starts (goal
//    200 ms); baseline: a search sent straight by the window's controller,
//    seen the same way;
//  - the agent dialog on a switch that answers 2 s late (the address read,
//    a new system name and its read-back): the GUI thread's longest pause
//    (goal 500 ms);
//  - a PoE stop request to a switch that never answers it: how long calls
//    queued to the window wait while the request waits (goal 100 ms);
//  - in a child process with a network namespace of its own and the
//    stand-in CMM service: the extra start time when the service takes the
//    connection and never answers, beside a start without it (goal: the
//    configuration's bound), and a pick of another adapter while it stays
//    silent: the pick's own time and the GUI thread's longest pause until
//    the change has ended (goal 500 ms each).
//
// The baseline of the pauses, in the same run: the same probe on the idle
// window. Exits non-zero when a goal is missed or something did not happen
// (no search, a dialog that did not finish, a request that did not wait, a
// change that did not end).
//
//   bench_window_responsiveness

#include "gui_burst.h"
#include "run_until.h"
#include "sim_window_start.h"

#include "../dante/cmm_service_rig.h"
#include "add_device_info.h"
#include "dante_interface_config.h"
#include "slavesettingdialog.h"
#include "ssysname_setting_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

constexpr double kFirstSearchGoalMs = 200;
constexpr double kAgentPauseGoalMs = 500;
constexpr double kQueuedCallGoalMs = 100;
constexpr double kPickGoalMs = 500;

const QByteArray kAgentMac = QByteArray::fromHex("024a00000001");
const char kAgentModel[] = "GRV9768-10KZ";
const QByteArray kPoeMac = QByteArray::fromHex("02d000000001");
const QByteArray kDeviceMac = QByteArray::fromHex("027700000002");
constexpr int kDevicePort = 3;

double Ms(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// The idle window's longest pause over ms.
double IdlePause(int ms)
{
    CStallProbe probe;
    probe.Start();
    RunUntil([] { return false; }, ms);
    double max = 0;
    double p99 = 0;
    probe.Stop(&max, &p99);
    return max;
}

bool IsSearch(const QJsonValue &entry)
{
    const QJsonObject e = entry.toObject();
    return e.value(QStringLiteral("kind")).toInt(-1) == 0 && e.value(QStringLiteral("subtype")).toInt(-1) == 0;
}

// Milliseconds from the end of start() until the switch logged a search
// (0 when it came before); -1 when none came within 10 s.
double UntilSearch(CSimSession &sim, const std::function<void()> &start)
{
    sim.Clear();
    start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        const QJsonArray log = sim.Log();
        if (std::any_of(log.begin(), log.end(), IsSearch))
            return Ms(clock);
        QThread::msleep(1);
    }
    return -1;
}

QByteArray Scenario(const QByteArray &pcMac)
{
    const auto mac = [](const QByteArray &m) { return CSimSession::MacText(m); };
    const QJsonArray agentParams{
        QJsonObject{{"key", "firmware-revision"}, {"value", "Rev.1.00.00"}},
        QJsonObject{{"key", "serial-number"}, {"value", "S00000001"}},
        QJsonObject{{"key", "ap-ip-vlan-address"}, {"index", 0}, {"value", "10 192.168.1.5/24"}},
        QJsonObject{{"key", "ap-ip-vlan-address"}, {"index", 1}, {"value", "10 192.168.1.5/24"}},
        QJsonObject{{"key", "status-port-speed"}, {"value", 0}},
        QJsonObject{{"key", "status-port-speed"}, {"index", 1}, {"value", 5}},
    };
    const QJsonObject agent{
        {"name", "sw"},
        {"mac", mac(kAgentMac)},
        {"model", kAgentModel},
        {"system_name", "bench"},
        {"ports", 10},
        {"neighbours", QJsonObject{{"1", mac(pcMac)}, {"2", mac(kPoeMac)}}},
        {"params", agentParams},
    };
    const QJsonObject poe{
        {"name", "poe"},
        {"mac", mac(kPoeMac)},
        {"model", "GRV8796P-10G"},
        {"system_name", "poe-switch"},
        {"ports", 10},
        {"neighbours", QJsonObject{{"1", mac(kAgentMac)}, {QString::number(kDevicePort), mac(kDeviceMac)}}},
        {"params", QJsonArray{QJsonObject{{"key", "firmware-revision"}, {"value", "Rev.2.01.00"}},
                              QJsonObject{{"key", "serial-number"}, {"value", "S00000777"}}}},
    };
    return QJsonDocument(QJsonObject{{"agents", QJsonArray{agent, poe}}}).toJson(QJsonDocument::Compact);
}

// ---- The first search ------------------------------------------------------------

int FirstSearch(CSimSession &sim)
{
    int failures = 0;
    double worst = 0;
    double sum = 0;
    int starts = 0;
    for (int i = 0; i < 10; ++i) {
        std::unique_ptr<TZNmonitor> window;
        const double ms = UntilSearch(sim, [&window] { window = std::make_unique<TZNmonitor>(); });
        if (ms < 0) {
            std::printf("  start %d: NO SEARCH within 10 s\n", i + 1);
            ++failures;
            continue;
        }
        worst = std::max(worst, ms);
        sum += ms;
        ++starts;
    }
    // Baseline: the controller's own search on an open window.
    auto window = std::make_unique<TZNmonitor>();
    RunUntil([] { return false; }, 500);
    double baseWorst = 0;
    for (int i = 0; i < 10; ++i) {
        CNetworkController *controller = window->GetCNetworkController();
        baseWorst = std::max(baseWorst, UntilSearch(sim, [controller] { controller->SendNetworkSearchRequest(); }));
    }
    window.reset();
    std::printf("first search after a start: mean %.1f ms, worst %.1f ms over %d starts (goal %.0f ms); "
                "baseline, a search sent straight: worst %.1f ms\n",
                starts ? sum / starts : 0.0, worst, starts, kFirstSearchGoalMs, baseWorst);
    if (worst > kFirstSearchGoalMs)
        ++failures;
    return failures;
}

// ---- The agent dialog on a slow switch -------------------------------------------

int AgentDialog(TZNmonitor &window, CSimSession &sim)
{
    sim.Command(QStringLiteral("delay sw 2000"));
    CStallProbe probe;
    enum { eOpening, eReading, eNaming, eReadingBack, eDone } step = eOpening;
    bool measured = false;
    QElapsedTimer bound;
    bound.start();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->done(QMessageBox::Ok);
            return;
        }
        auto *agent = qobject_cast<SlaveSettingDialog *>(modal);
        if (bound.elapsed() > 180000) {
            if (modal)
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        if (step == eOpening && agent && agent->IsBusy()) {
            probe.Start();
            step = eReading;
        } else if (step == eReading && agent && !agent->IsBusy()) {
            step = eNaming;
            QMetaObject::invokeMethod(agent->findChild<QPushButton *>(QStringLiteral("pushButtonSetSwitchName")),
                                      "click", Qt::QueuedConnection);
        } else if (step == eNaming) {
            if (auto *name = qobject_cast<CSSysNameSettingDialog *>(modal)) {
                name->findChild<QLineEdit *>(QStringLiteral("lineEditSwitchName"))->setText(QStringLiteral("bench 1"));
                QPushButton *ok = name->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
                QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
                step = eReadingBack;
            }
        } else if (step == eReadingBack && agent && !agent->IsBusy()) {
            double p99 = 0;
            double max = 0;
            probe.Stop(&max, &p99);
            measured = true;
            step = eDone;
            std::printf("agent dialog, switch answers 2 s late (address read, name set, read-back): "
                        "GUI longest pause %.1f ms (goal %.0f ms) over %.1f s\n",
                        max, kAgentPauseGoalMs, probe.ElapsedMs() / 1000.0);
            QMetaObject::invokeMethod(agent, "reject", Qt::QueuedConnection);
            if (max > kAgentPauseGoalMs)
                measured = false;
        }
    });
    driver.start(20);
    window.SlaveBaseSetting(kAgentMac);
    driver.stop();
    sim.Command(QStringLiteral("delay sw 0"));
    if (step != eDone)
        std::printf("  MISMATCH: the dialog's run did not finish\n");
    return step == eDone && measured ? 0 : 1;
}

// ---- A PoE stop to a silent switch -----------------------------------------------

// The worst wait of rounds calls queued to the window while pending() holds
// (every round when there is no such condition); rounds counts them.
double QueuedCalls(TZNmonitor &window, const std::function<bool()> &pending, int *rounds)
{
    double worst = 0;
    *rounds = 0;
    for (int i = 0; i < 20 && pending(); ++i) {
        bool reached = false;
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(&window, [&reached] { reached = true; }, Qt::QueuedConnection);
        RunUntil([&reached] { return reached; }, 30000);
        worst = std::max(worst, Ms(clock));
        ++*rounds;
        RunUntil([] { return false; }, 50);
    }
    return worst;
}

int PoeStop(TZNmonitor &window, CSimSession &sim)
{
    CNetworkManager *manager = window.GetCNetworkManager();
    const bool known = RunUntil(
        [&] {
            QList<StCompareMatchInfo> links;
            manager->GetConnectInfo(kPoeMac, links);
            return std::any_of(links.begin(), links.end(), [](const StCompareMatchInfo &c) {
                return c.GetPort() == kDevicePort && c.GetMacAddr() == kDeviceMac;
            });
        },
        120000);
    if (!known) {
        std::printf("  MISMATCH: the device on the PoE switch's port %d was never learned\n", kDevicePort);
        return 1;
    }
    int idleRounds = 0;
    const double idle = QueuedCalls(window, [] { return true; }, &idleRounds);
    sim.Command(QStringLiteral("behaviour poe silent stop-poe-supply"));
    window.poeSupplyStopAuto(kPoeMac, kDevicePort, kDeviceMac);
    int rounds = 0;
    const double waiting =
        QueuedCalls(window, [&] { return window.IsPoeSupplyHeldOff(kPoeMac, kDevicePort); }, &rounds);
    RunUntil([&] { return !window.IsPoeSupplyHeldOff(kPoeMac, kDevicePort); }, 120000);
    sim.Command(QStringLiteral("behaviour poe normal stop-poe-supply"));
    std::printf("PoE stop to a silent switch: queued calls waited at worst %.1f ms over %d calls (goal %.0f ms); "
                "idle window: %.1f ms over %d calls\n",
                waiting, rounds, kQueuedCallGoalMs, idle, idleRounds);
    if (rounds == 0) {
        std::printf("  MISMATCH: the request did not wait\n");
        return 1;
    }
    return waiting > kQueuedCallGoalMs ? 1 : 0;
}

// ---- Dante: a silent CMM service (child process) ---------------------------------

QByteArray DanteMac(int i)
{
    return QByteArray::fromHex(QStringLiteral("0252cc0000%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
}

int DanteChild()
{
    const QString why = CCmmServiceRig::EnterPrivateNetwork();
    if (!why.isEmpty()) {
        std::printf("Dante: %s\n", qPrintable(why));
        return 2;
    }
    if (!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1"))) {
        std::printf("Dante: no DNS-SD client library, not measured\n");
        return 2;
    }
    QJsonArray interfaces;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("tzb%1n%2").arg(::getpid()).arg(i);
        const QString macText = QString::fromLatin1(DanteMac(i + 1).toHex(':'));
        CNetnsLink::RunIp({QStringLiteral("link"), QStringLiteral("add"), name, QStringLiteral("address"), macText,
                           QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                           QStringLiteral("name"), name + QStringLiteral("p")});
        CNetnsLink::RunIp({QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")});
        interfaces.append(QJsonArray{name, macText});
    }
    QTemporaryDir home;
    if (!home.isValid() || !UsePrivateHome(home.path()))
        return 1;
    bool answerYes = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&answerYes] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && answerYes && box->button(QMessageBox::Yes))
            box->button(QMessageBox::Yes)->click();
        else if (box)
            box->close();
    });
    closer.start(20);

    CCmmServiceRig rig;
    QSettings().setValue(QStringLiteral("NetworkIF"), DanteMac(1));
    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<TZNmonitor>();
    const double plain = Ms(clock);
    window.reset();

    QJsonObject config = CCmmServiceRig::RedundantPc();
    config.insert(QStringLiteral("interfaces"), interfaces);
    config.insert(QStringLiteral("current"), QJsonArray{interfaces.at(1).toArray().at(0), interfaces.at(2).toArray().at(0)});
    config.insert(QStringLiteral("answer_connect"), false);
    const QString error = rig.Start(config);
    if (!error.isEmpty()) {
        std::printf("Dante: the stand-in service did not start: %s\n", qPrintable(error));
        return 1;
    }
    QSettings().setValue(QStringLiteral("NetworkIF"), DanteMac(1));
    clock.restart();
    window = std::make_unique<TZNmonitor>();
    const double silent = Ms(clock);
    const int bound = DanteInterfaceConfigBoundMs();
    std::printf("start with a silent CMM service: %.0f ms beside %.0f ms without a service: %.0f ms more "
                "(goal: at most the bound, %d ms)\n",
                silent, plain, silent - plain, bound);
    int failures = silent - plain > bound ? 1 : 0;

    const double idle = IdlePause(2000);
    auto *box = window->findChild<QComboBox *>(QStringLiteral("comboBoxNetworkIF"));
    CStallProbe probe;
    probe.Start();
    answerYes = true;
    clock.restart();
    box->setCurrentIndex(1);
    const double pick = Ms(clock);
    answerYes = false;
    const bool running = window->IsNetworkIFChangeRunning();
    const bool ended = RunUntil([&] { return !window->IsNetworkIFChangeRunning(); }, 60000);
    double pause = 0;
    double p99 = 0;
    probe.Stop(&pause, &p99);
    std::printf("pick of another adapter, CMM service silent: the pick %.1f ms, GUI longest pause %.1f ms until the "
                "change ended after %.1f s (goal %.0f ms each); idle window: %.1f ms\n",
                pick, pause, probe.ElapsedMs() / 1000.0, kPickGoalMs, idle);
    if (!running || !ended) {
        std::printf("  MISMATCH: %s\n", !running ? "the change was not under way after the pick" : "the change did not end");
        ++failures;
    } else if (pick > kPickGoalMs || pause > kPickGoalMs) {
        ++failures;
    }
    window.reset();
    rig.Stop();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && QByteArray(argv[1]) == "--dante")
        return DanteChild();
    if (!CSimSession::Available()) {
        std::fprintf(stderr, "bench_window_responsiveness: needs root (network namespaces and raw capture)\n");
        return 2;
    }
    int failures = 0;

    // The Dante part first, in its own process and network namespace.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--dante")});
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() == 1) {
        std::printf("  the Dante part FAILED\n");
        ++failures;
    }

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<CSimSession> sim;
    QTimer closer;
    QString error;
    if (!StartSimWindowTest(home, closer, 50, sim, Scenario(CNetnsLink().Mac(CNetnsLink::eNear)), 1800, &error)) {
        std::fprintf(stderr, "bench_window_responsiveness: %s\n", qPrintable(error));
        return 2;
    }
    closer.stop();   // the agent dialog's driver answers the boxes itself
    // The longest search interval: a periodic search does not mix in.
    QSettings().setValue(QStringLiteral("BasicConfigInfo/MoniTimeIntSlave"), 10);
    failures += FirstSearch(*sim);

    auto window = std::make_unique<TZNmonitor>();
    window->resize(1400, 850);
    window->show();
    const int index = CAddDeviceInfoManager::GetInstance()->GetIndex(QLatin1String(kAgentModel));
    if (!RunUntil([&] { return window->GetCModelInfo()->GetModelNo(kAgentMac) == index; }, 120000)) {
        std::printf("  MISMATCH: the switch never came into the store\n");
        return 1;
    }
    std::printf("idle window (baseline): GUI longest pause %.1f ms over 3 s\n", IdlePause(3000));
    failures += AgentDialog(*window, *sim);
    failures += PoeStop(*window, *sim);
    window.reset();
    sim->Stop();
    return failures == 0 ? 0 : 1;
}
