// GUI-thread time of one agent view rebuild: the agent list built from the
// compared tree and put in route order, then the shown table brought up to
// date (the hidden ones are filled when their tab opens), for 256 agents
// behind a four-hop chain (the PC's switch, three switches in a row, 252
// agents on the last one), every agent admitted to all three tables. Beside it, the list rebuild
// alone. The run fails when a whole rebuild takes 50 ms or more (median) or
// when a table does not show every agent. Run offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_agent_view [rebuilds]
//
// The window's workers run in a network namespace of their own when run as
// root, and its files in a temporary home.

#include "fixture_window.h"

#include "add_device_info.h"
#include "model_info.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kAgents = 256;
constexpr int kChain = 4;   // the PC's switch and three behind it
constexpr double kGoalMs = 50.0;

QByteArray AgentMac(int n)
{
    QByteArray mac("\x02\x00\x00\x00\x00\x00", 6);
    mac[4] = static_cast<char>(n >> 8);
    mac[5] = static_cast<char>(n & 0xFF);
    return mac;
}

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rebuilds = argc > 1 ? std::max(3, atoi(argv[1])) : 21;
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

    CFixtureWindow window;
    window.resize(1400, 800);
    window.show();
    CModelInfo *store = window.GetCModelInfo();
    // A switch model that takes firmware updates and CONFIG files.
    const CAddDeviceInfoManager *models = CAddDeviceInfoManager::GetInstance();
    QString model;
    for (int index = 1; index <= 65 && model.isEmpty(); ++index) {
        const StAddDeviceInfo row = models->GetDeviceInfo(index);
        if (row.m_category == 0 && models->IsConfigTransferSupported(index)
            && (!models->IsFwUpdateGateEnabled(index) ? models->IsFwUpdateSupported(index)
                                                      : models->GetFwUpdateGate(index) == QLatin1String("enable")))
            model = row.m_modelName;
    }
    if (model.isEmpty()) {
        std::fprintf(stderr, "no model takes both operations\n");
        return 1;
    }
    const QByteArray pc = QByteArray::fromHex("02ff00000001");
    window.SetNetworkIF(QStringLiteral("bench"), pc);
    QList<StCompareMatchInfo> tree{StCompareMatchInfo(AgentMac(1), 1, pc, OK)};
    for (int n = 1; n <= kAgents; ++n) {
        const QByteArray mac = AgentMac(n);
        store->SetModelDataModelName(mac, model);
        store->SetModelDataSystemName(mac, QStringLiteral("agent-%1").arg(n, 3, 10, QLatin1Char('0')));
        StModelDetailInfo detail;
        detail.SetIpAddr(QStringLiteral("10.0.%1.%2").arg(n / 250).arg(1 + n % 250));
        detail.SetSerialNo(QStringLiteral("S%1").arg(n, 8, 10, QLatin1Char('0')));
        detail.SetFirmwareRevision(QStringLiteral("Rev.2.01.%1").arg(n % 13, 2, 10, QLatin1Char('0')));
        store->SetModelDetailInfo(mac, detail);
        if (n >= 2 && n <= kChain)
            tree.append(StCompareMatchInfo(AgentMac(n - 1), 24, mac, OK));
        else if (n > kChain)
            tree.append(StCompareMatchInfo(AgentMac(kChain), n - kChain, mac, OK));
    }
    window.m_tree = tree;
    store->UpdateModelLabelInfoList(tree);

    auto *list = window.findChild<QTableWidget *>(QStringLiteral("tableWidget_Slaves"));
    auto *fwup = window.findChild<QTableWidget *>(QStringLiteral("tableWidget_Slaves_FwUp"));
    auto *config = window.findChild<QTableWidget *>(QStringLiteral("tableWidget_Slaves_Config"));
    std::vector<double> wall, cpu, listOnly;
    // The agent view is shown: only the table on screen is filled at a
    // rebuild, the others when their tab opens (visited at the end).
    window.findChild<QPushButton *>(QStringLiteral("pushButton_Slaves"))->click();
    window.UpdateSlaveList();   // first fill: widgets and pictures made once
    for (int run = 0; run < rebuilds; ++run) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = CpuMs();
        window.UpdateSlaveList();
        wall.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(CpuMs() - cpuStart);
        clock.start();
        window.UpdateSlavesInfo();
        listOnly.push_back(clock.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget_Slaves"));
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(2);
    tabs->setCurrentIndex(0);
    const bool complete = list->rowCount() == kAgents && fwup->rowCount() == kAgents && config->rowCount() == kAgents;
    QList<SlavesInfo> rows;
    window.GetSlavesInfo("bench", __LINE__, &rows);
    const QString lastRoute = rows.isEmpty() ? QString() : rows.last().m_route;
    std::printf("agent view rebuild, %d agents behind a %d-hop chain, %d rebuilds\n", kAgents, kChain, rebuilds);
    std::printf("  rows: list %d, firmware %d, CONFIG %d; last route %s\n", list->rowCount(), fwup->rowCount(),
                config->rowCount(), qPrintable(lastRoute));
    std::printf("  whole rebuild (list + the shown table): median %.1f ms wall, %.1f ms GUI-thread CPU, max %.1f ms\n",
                Median(wall), Median(cpu), *std::max_element(wall.begin(), wall.end()));
    std::printf("  list rebuild alone: median %.2f ms\n", Median(listOnly));
    if (!complete) {
        std::fprintf(stderr, "a table does not show every agent\n");
        return 1;
    }
    if (Median(wall) >= kGoalMs) {
        std::fprintf(stderr, "median %.1f ms is over the goal of %.0f ms\n", Median(wall), kGoalMs);
        return 1;
    }
    return 0;
}
