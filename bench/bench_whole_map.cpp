// The whole-network map of 256 switches with 10 terminals each (2 816 rows):
// the time the GUI thread spends opening it, once after a change of the data
// it draws (built anew) and once with the data unchanged (the last drawing
// shown again), beside a baseline built in the same run that creates only
// the same boxes as bare labels with the same texts (what a map made of a
// widget per box would cost at the least); and the printing of it to a
// PDF file: its time, and its peak memory beside the map window's own, each
// measured by /usr/bin/time -v in a process of its own, with the former way
// of printing (the whole map grabbed into one image) as the baseline.
// The run fails (exit 1) when a map lacks a row, the build takes more than
// 1 s, or printing needs more than 200 MB above the window.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_whole_map
//
// The window's workers run in a network namespace of their own when run as
// root, and its files in a temporary home.

#include "gui_burst.h"

#include "whole_map.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSwitches = 256;
constexpr int kTerminals = 10;
constexpr int kRows = kSwitches * (kTerminals + 1);
constexpr double kBuildGoalMs = 1000;
constexpr double kReopenGoalMs = 300;
constexpr double kPrintMemoryGoalMb = 200;

class CBenchMap : public CWholeMap
{
public:
    explicit CBenchMap(CFixtureWindow *window) : m_window(window) {}

protected:
    int GetCompareMatchList(QList<StCompareMatchInfo> &out) override
    {
        out = m_window->m_tree;
        return 0;
    }

private:
    CFixtureWindow *m_window;
};

// The baseline: the rows' boxes as bare labels with the map's texts.
void BuildBareLabels(QWidget *surface, const QList<StWholeMapNodeInfo> &rows, const QStringList &texts)
{
    int y = 0;
    for (int i = 0; i < rows.size(); ++i) {
        auto *label = new QLabel(texts.at(i), surface);
        label->setGeometry(120 * rows.at(i).m_depth + 30, y, rows.at(i).m_width, 80);
        label->show();
        y += rows.at(i).m_height;
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak resident memory in MB of this program run with mode, by /usr/bin/time -v.
double PeakMb(const QString &mode, QString *output)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/usr/bin/time"),
                {QStringLiteral("-v"), QCoreApplication::applicationFilePath(), QStringLiteral("--peak"), mode});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s run failed:\n%s\n", qPrintable(mode), child.readAll().constData());
        return -1;
    }
    const QString text = QString::fromLocal8Bit(child.readAll());
    const QRegularExpressionMatch peak =
        QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)")).match(text);
    const QRegularExpressionMatch line = QRegularExpression(QStringLiteral("(?m)^RESULT (.*)$")).match(text);
    if (output)
        *output = line.captured(1);
    return peak.hasMatch() ? peak.captured(1).toDouble() / 1024 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool peakRun = argc > 2 && std::strcmp(argv[1], "--peak") == 0;
    const QString mode = peakRun ? QString::fromLatin1(argv[2]) : QString();

    if (!peakRun) {
        // The memory of each way in a process of its own, first of all.
        QString window, print, grab;
        const double windowMb = PeakMb(QStringLiteral("window"), &window);
        const double printMb = PeakMb(QStringLiteral("print"), &print);
        const double grabMb = PeakMb(QStringLiteral("grab"), &grab);
        if (windowMb < 0 || printMb < 0 || grabMb < 0)
            return 1;
        std::printf("peak memory: map window %.0f MB | printed to PDF %.0f MB (+%.0f) [%s] | baseline, one image "
                    "of the map %.0f MB (+%.0f) [%s]\n",
                    windowMb, printMb, printMb - windowMb, qPrintable(print), grabMb, grabMb - windowMb,
                    qPrintable(grab));
        if (printMb - windowMb > kPrintMemoryGoalMb) {
            std::printf("FAIL: printing needs more than %.0f MB above the window\n", kPrintMemoryGoalMb);
            return 1;
        }
    }

    QTemporaryDir home;
    if (!PrepareWindowTest(home)) {
        std::fprintf(stderr, "cannot prepare a private home\n");
        return 1;
    }
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->close();
    });
    closer.start(50);
    CFixtureWindow window;
    window.m_tree = BuildBurstNetwork(window.GetCModelInfo(), kSwitches, kTerminals, 4, true);
    for (int s = 0; s < kSwitches; ++s)
        window.GetCModelInfo()->SetModelDataSystemName(BurstMac(1, s), QStringLiteral("switch-%1").arg(s));

    // The refresh button takes the reference node from the window's choice.
    window.updateNetworkState();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    if (!combo || combo->findData(BurstMac(1, 0)) < 0) {
        std::fprintf(stderr, "the reference node cannot be chosen\n");
        return 1;
    }
    combo->setCurrentIndex(combo->findData(BurstMac(1, 0)));
    auto *map = new CBenchMap(&window);
    QElapsedTimer timer;
    timer.start();
    map->Open(BurstMac(1, 0), QByteArray(), 0);
    QApplication::processEvents();
    if (map->NodeInfoList().size() != kRows) {
        std::printf("FAIL: %d rows drawn, %d expected\n", static_cast<int>(map->NodeInfoList().size()), kRows);
        return 1;
    }

    if (peakRun) {
        if (mode == QLatin1String("print")) {
            QPrinter printer(QPrinter::HighResolution);
            map->SetUpPrinter(&printer);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(home.path() + QStringLiteral("/map.pdf"));
            timer.restart();
            const int pages = map->PaintPages(&printer);
            std::printf("RESULT %d pages in %.0f ms\n", pages, timer.nsecsElapsed() / 1e6);
            if (pages < 2)
                return 1;
        } else if (mode == QLatin1String("grab")) {
            timer.restart();
            const QImage image = map->MapWidget()->grab().toImage();
            std::printf("RESULT %dx%d image in %.0f ms\n", image.width(), image.height(), timer.nsecsElapsed() / 1e6);
            if (image.isNull())
                return 1;
        } else {
            std::printf("RESULT window only\n");
        }
        return 0;
    }

    // The map button's path: a new window each time, once after a change of
    // the data it draws (one switch renamed: everything is built again) and
    // once with the data unchanged (the last drawing is shown again); then
    // the refresh button's path with the data unchanged.
    std::vector<double> build, buildCpu, reopen, reopenCpu, refresh, bare;
    QString name;
    for (int round = 0; round < 10; ++round) {
        const bool changed = round % 2 == 0;
        if (changed) {
            name = QStringLiteral("renamed-%1").arg(round);
            window.GetCModelInfo()->SetModelDataSystemName(BurstMac(1, 7), name);
        }
        delete map;
        map = new CBenchMap(&window);
        const double cpuStart = GuiThreadCpuMs();
        timer.restart();
        map->Open(BurstMac(1, 0), QByteArray(), 0);
        QApplication::processEvents();
        (changed ? build : reopen).push_back(timer.nsecsElapsed() / 1e6);
        (changed ? buildCpu : reopenCpu).push_back(GuiThreadCpuMs() - cpuStart);
        if (map->NodeInfoList().size() != kRows) {
            std::printf("FAIL: %d rows drawn, %d expected\n", static_cast<int>(map->NodeInfoList().size()), kRows);
            return 1;
        }
        const QString box = QStringLiteral("node_") + QString::fromLatin1(BurstMac(1, 7).toHex());
        bool renamed = false;
        for (const CWholeMapRows *rows : map->MapWidget()->findChildren<CWholeMapRows *>()) {
            for (const StWholeMapItem &item : rows->Items()) {
                if (item.m_owner == box && item.m_kind == StWholeMapItem::eText)
                    renamed = item.m_text.startsWith(name + QLatin1Char('\n'));
            }
        }
        if (!renamed) {
            std::printf("FAIL: the renamed switch does not show its name %s\n", qPrintable(name));
            return 1;
        }
    }
    for (int round = 0; round < 5; ++round) {
        timer.restart();
        map->updateTree();
        QApplication::processEvents();
        refresh.push_back(timer.nsecsElapsed() / 1e6);
        if (map->NodeInfoList().size() != kRows) {
            std::printf("FAIL: %d rows drawn on refresh, %d expected\n", static_cast<int>(map->NodeInfoList().size()),
                        kRows);
            return 1;
        }
    }
    // The baseline with the same rows and texts, in a scroll area of the
    // map window's size.
    QStringList texts;
    for (const StWholeMapNodeInfo &row : map->NodeInfoList())
        texts << QStringLiteral("%1\n%2\n-\n-").arg(QString::fromLatin1(row.m_macAddr.toHex()), row.m_vlanText);
    for (int round = 0; round < 5; ++round) {
        QScrollArea area;
        area.resize(1052, 808);
        auto *surface = new QWidget;
        surface->resize(map->MapWidget()->size());
        area.setWidget(surface);
        area.show();
        QApplication::processEvents();
        timer.restart();
        BuildBareLabels(surface, map->NodeInfoList(), texts);
        QApplication::processEvents();
        bare.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("map after a change of its data (%d rows, built anew): median %.0f ms, GUI thread CPU median "
                "%.0f ms | reopened, data unchanged: median %.0f ms, CPU %.0f ms (goal %.0f ms) | refresh, data "
                "unchanged: median %.0f ms | baseline, the same boxes as bare labels: median %.0f ms\n",
                kRows, Median(build), Median(buildCpu), Median(reopen), Median(reopenCpu), kReopenGoalMs,
                Median(refresh), Median(bare));
    delete map;
    if (Median(build) > kBuildGoalMs) {
        std::printf("FAIL: the build takes more than %.0f ms\n", kBuildGoalMs);
        return 1;
    }
    return 0;
}
