// From an event frame leaving the switch to its row being on disk in
// "history.csv" (needs root): the compiled benchmark peer sends PoE
// supply-stop notifications (one history row each) on a private veth link;
// the network manager's monitor drains them, registers the rows, and the
// history writer rewrites the file. Measured per row: the time from the
// frame's send to the first rewrite of the file that holds the row.
// Single events come 30 ms plus up to one turn apart; the burst is 1000
// frames back to back, with the number of rewrites it cost (goal: at most
// 20; the exit status is 1 when it took more, or a row never arrived).
// Usage: bench_history_write [single events, default 200] [turn ms, default 500]
// The monitor drains the event queue once per turn; the default turn is the
// program's own, a shorter one shows what the rest of the path costs.

#include "bench_peer.h"
#include "history_file.h"
#include "network_manager.h"
#include "search_reply.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kSwitch = QByteArray::fromHex("025300000001");
const QByteArray kDevice = QByteArray::fromHex("025300000033");

// The file's inode and size; a rewrite renames a new file into place.
bool FileVersion(const QByteArray &path, ino_t *inode)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || st.st_size == 0)
        return false;
    *inode = st.st_ino;
    return true;
}

int CountRows(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count('\n')) : 0;
}

void Report(const char *what, std::vector<double> ms, int rewrites)
{
    if (ms.empty()) {
        std::printf("%s: no rows measured\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
    std::printf("%-28s rows %5zu  median %8.2f ms  p99 %8.2f ms  max %8.2f ms", what, ms.size(), at(0.5), at(0.99),
                ms.back());
    if (rewrites >= 0)
        std::printf("  rewrites %d", rewrites);
    std::printf("\n");
}

// Waits until the file holds rows rows, recording for each row the first
// version that holds it. False after 30 s.
bool Collect(const QString &path, const std::vector<Clock::time_point> &sent, int firstRow,
             std::vector<double> *latencies, int *seenRows)
{
    const QByteArray native = QFile::encodeName(path);
    ino_t last = 0;
    FileVersion(native, &last);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (*seenRows < firstRow + static_cast<int>(sent.size())) {
        if (Clock::now() > deadline)
            return false;
        ino_t inode = 0;
        if (!FileVersion(native, &inode) || inode == last) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        const Clock::time_point now = Clock::now();
        last = inode;
        const int rows = CountRows(path);
        for (int r = std::max(*seenRows, firstRow); r < rows && r - firstRow < static_cast<int>(sent.size()); ++r)
            latencies->push_back(std::chrono::duration<double, std::milli>(now - sent[r - firstRow]).count());
        *seenRows = std::max(*seenRows, rows);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int singles = argc > 1 ? std::max(1, std::min(900, std::atoi(argv[1]))) : 200;
    const int turnMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());

    CBenchRig rig;
    QString error;
    if (!rig.Start(kSwitch, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    if (!rig.StartController<CNetworkController>(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    rig.m_store.Add(kSwitch, QStringLiteral("GRV8796P-10G"));
    int failed = 0;
    {
        CNetworkManager manager;
        manager.UpdateNetworkInfo(PeerSearchReply(kSwitch, kDevice).get());
        manager.SetMonitorTiming(turnMs, 600000);
        manager.StartAllThread();
        const QString path = HistoryCsvPath();
        std::printf("history rows on disk after the event frame, monitor turn %d ms\n", turnMs);

        // Single events.
        std::vector<double> single;
        int seen = 0;
        for (int i = 0; i < singles; ++i) {
            std::vector<Clock::time_point> sent{Clock::now()};
            rig.m_peer.SendNotification(1, 25, {1 + i % 8, 5});
            if (!Collect(path, sent, i, &single, &seen)) {
                std::fprintf(stderr, "single event %d never reached the file (%d rows)\n", i, seen);
                ++failed;
                break;
            }
            // A gap that falls anywhere in the monitor's turn.
            std::this_thread::sleep_for(std::chrono::milliseconds(30 + std::rand() % (turnMs + 1)));
        }
        Report("single events", single, -1);

        // A burst of 1000 into an empty history.
        manager.DeleteAllNetworkEventInfo();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int rewritesBefore = manager.HistoryWriter()->RewriteCount();
        std::vector<Clock::time_point> sent;
        sent.reserve(1000);
        for (int i = 0; i < 1000; ++i) {
            sent.push_back(Clock::now());
            rig.m_peer.SendNotification(1, 25, {1 + i % 8, 5});
        }
        std::vector<double> burst;
        seen = 0;
        if (!Collect(path, sent, 0, &burst, &seen)) {
            std::fprintf(stderr, "the burst reached the file with %d of 1000 rows\n", seen);
            ++failed;
        }
        const int burstRewrites = manager.HistoryWriter()->RewriteCount() - rewritesBefore;
        Report("burst of 1000", burst, burstRewrites);
        // The goal of the burst: a few rewrites, not one per row.
        std::printf("burst of 1000: %d rewrites, goal at most 20: %s\n", burstRewrites,
                    burstRewrites <= 20 ? "met" : "MISSED");
        if (burstRewrites > 20)
            ++failed;
        manager.StopRequestAllThread();
        for (int i = 0; i < 1000 && !manager.IsFinishAllThread(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    rig.Stop(nullptr);
    return failed == 0 ? 0 : 1;
}
