// GUI-thread time of one detail-text rebuild of a 52-port PoE switch with a
// device on every port (each port record, link and label looked up, the
// port lines sorted, the text put into the widget and painted), through the
// window's own notification slot. Beside it, in the same run, the baseline:
// the same text handed to the widget directly, which is what the widget
// alone costs. Fails when a rebuild takes 10 ms or more (median), or when
// the rebuilt text is not the expected one. Run offscreen:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_detail_text [rebuilds]
//
// The window's workers run in a network namespace of their own when run as
// root, and its files in a temporary home.

#include "fixture_window.h"

#include "model_info.h"
#include "network_manager.h"
#include "test_helpers.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTreeWidget>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPorts = 52;
constexpr double kGoalMs = 10.0;
const QString kModel = QStringLiteral("GRV8796P-28GT");   // a PoE model of the table (370 W)

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct StTimes
{
    std::vector<double> wall, cpu;
    void Time(const std::function<void()> &work)
    {
        QElapsedTimer timer;
        const double cpuStart = ThreadCpuMs();
        timer.start();
        work();
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(ThreadCpuMs() - cpuStart);
    }
    double Median(std::vector<double> v) const
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void Report(const char *what) const
    {
        std::printf("%-36s wall median %6.2f max %6.2f ms | thread CPU median %6.2f ms (%zu rebuilds)\n", what,
                    Median(wall), *std::max_element(wall.begin(), wall.end()), Median(cpu), wall.size());
    }
};

QByteArray Mac(int kind, int n)
{
    QByteArray mac("\x02\x00\x00\x00\x00\x00", 6);
    mac[3] = static_cast<char>(kind);
    mac[5] = static_cast<char>(n);
    return mac;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    QTemporaryDir home;
    if (!PrepareWindowTest(home))
        return 1;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);

    CFixtureWindow window;
    window.SetThreadConditionChangeIdle(true);
    CModelInfo *store = window.GetCModelInfo();
    CNetworkManager *manager = window.GetCNetworkManager();
    const QByteArray sw = Mac(1, 1);

    // A device on every port, as the search replies give them; then the
    // records: the ports in a shuffled order, each supplying power.
    QList<QByteArray> neighbours;
    for (int port = 1; port <= kPorts; ++port)
        neighbours.append(Mac(2, port));
    manager->UpdateNetworkInfo(MakeSearchReply(sw, neighbours).get());
    store->SetModelDataModelName(sw, kModel);
    store->SetLabelSettingDefaultModelName(sw, kModel);
    for (int port = 1; port <= kPorts; ++port) {
        store->SetLabelSettingDefaultModelName(Mac(2, port), QStringLiteral("Camera"));
        if (port % 2)
            store->ChangeModelPowerConsumption(Mac(2, port), true, 4.5);
    }
    std::vector<int> order;
    for (int port = 1; port <= kPorts; ++port)
        order.push_back(port);
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    for (int port : order)
        store->SetModelPortInfo(sw, port, 6, 1 + port % 9, 2, 3.5, 0);

    window.m_tree = {StCompareMatchInfo(sw, 1, Mac(2, 1), OK)};
    window.resize(1400, 760);
    window.show();
    window.updateNetworkState();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    combo->setCurrentIndex(combo->findData(sw));
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    if (!tree || tree->topLevelItemCount() != 1) {
        std::printf("FAIL: the switch is not in the tree\n");
        return 1;
    }
    tree->setCurrentItem(tree->topLevelItem(0));
    QApplication::processEvents();

    auto *edit = window.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEditDetailInfo"));
    const QString text = edit->toPlainText();
    int portLines = 0;
    int lastPort = 0;
    bool sorted = true;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("    ポート")))
            continue;
        const int port = line.section(QChar(0xFF1A), 0, 0).section(QStringLiteral("ポート"), 1).section(QLatin1Char('.'), -1).toInt();
        sorted = sorted && port > lastPort;
        lastPort = port;
        ++portLines;
    }
    bool lost = false;
    if (portLines != kPorts || !sorted || !text.contains(QStringLiteral("供給電力量：182W / 370W"))) {
        std::printf("FAIL: the text holds %d port lines (sorted: %d), expected %d and 182 W of 370 W\n", portLines,
                    sorted, kPorts);
        lost = true;
    }

    StTimes ours, baseline;
    for (int i = 0; i < rounds; ++i) {
        ours.Time([&] {
            emit window.NotifyDetailDevInfoUpdate();
            QApplication::processEvents();
        });
        if (edit->toPlainText() != text) {
            std::printf("FAIL: rebuild %d gave another text\n", i);
            lost = true;
            break;
        }
        baseline.Time([&] {
            edit->setPlainText(text);
            QApplication::processEvents();
        });
    }
    ours.Report("detail text rebuild + paint");
    baseline.Report("same text set directly + paint");
    const double median = ours.Median(ours.wall);
    std::printf("rebuild overhead over the widget alone: %.2f ms (median)\n", median - baseline.Median(baseline.wall));
    if (median >= kGoalMs) {
        std::printf("FAIL: a rebuild takes %.2f ms, the goal is under %.0f ms\n", median, kGoalMs);
        lost = true;
    }
    return lost ? 1 : 0;
}
