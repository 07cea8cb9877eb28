// Throughput of the windowed bulk transfer (CNetworkController::SetBulkFile)
// against the simulated switch (tests/sim/kaldo_sim.py) on a veth pair
// between two private network namespaces (needs root): a firmware image sent
// whole, acknowledged window by window and checked by the agent (size and
// CRC-32), beside the link's raw capacity measured the same way: as many
// 1452-byte bulk data frames sent through the transport without awaiting any
// acknowledgement, counted on the far side by the kernel (the far interface's
// rx_packets) and by the simulator.
// Usage: bench_bulk_transfer [runs, default 3] [image MiB, default 8] [window, default 100]

#include "network_controller.h"
#include "sim_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QByteArray kAgent = QByteArray::fromHex("024000000001");

const char kScenario[] = R"({"agents": [{"name": "sw", "mac": "02:40:00:00:00:01", "model": "GRV9768-10KZ"}]})";

// The store announces every progress step on the debug output; a benchmark
// of thousands of blocks keeps only warnings and errors.
void QuietHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

QByteArray Pattern(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    uint32_t x = 0x12345678u;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(x >> 16);
    }
    return out;
}

// Frames the kernel counted as received on the far interface; -1 when unreadable.
long long FarRxPackets(CSimSession &session)
{
    CNetnsLink &link = session.Link();
    QProcess cat;
    cat.start(QStringLiteral("ip"),
              link.ExecArguments(CNetnsLink::eFar, QStringLiteral("cat"),
                                 {QStringLiteral("/sys/class/net/%1/statistics/rx_packets")
                                      .arg(link.Interface(CNetnsLink::eFar))}));
    if (!cat.waitForFinished(5000) || cat.exitCode() != 0)
        return -1;
    bool ok = false;
    const long long n = cat.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

long long SimReceived(CSimSession &session)
{
    const QJsonObject stats = session.Command(QStringLiteral("stats")).value(QStringLiteral("stats")).toObject();
    return stats.contains(QStringLiteral("received")) ? stats.value(QStringLiteral("received")).toVariant().toLongLong()
                                                      : -1;
}

double Mbps(long long bytes, qint64 nsecs)
{
    return nsecs > 0 ? bytes / (nsecs / 1e9) / 1e6 : 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int mib = argc > 2 ? std::max(1, std::min(64, std::atoi(argv[2]))) : 8;
    const int window = argc > 3 ? std::max(1, std::min(100, std::atoi(argv[3]))) : 100;
    if (!CSimSession::Available()) {
        std::fprintf(stderr, "needs root (network namespaces and raw capture)\n");
        return 2;
    }
    qInstallMessageHandler(QuietHandler);

    CSimRig rig;
    QString error;
    if (!rig.StartSession(kScenario, 900, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    CSimSession &session = rig.m_session;
    rig.m_store.Add(kAgent, QStringLiteral("GRV9768-10KZ"));
    rig.m_services.m_settingIni.insert(0, QString::number(window));

    const uint8_t *mac = reinterpret_cast<const uint8_t *>(kAgent.constData());
    const QByteArray image = Pattern(mib * 1024 * 1024);
    const int blocks = (image.size() + CNetworkController::kBulkBlockSize - 1) / CNetworkController::kBulkBlockSize;
    CNetworkController *started = rig.StartController<CNetworkController>(&error, 500);
    if (!started) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    int failures = 0;
    {
        CNetworkController &controller = *started;

        std::printf("bulk transfer of a %d MiB image (%d blocks of %d bytes, window %d):\n", mib, blocks,
                    CNetworkController::kBulkBlockSize, window);
        std::vector<double> rates;
        for (int run = 0; run < runs; ++run) {
            session.Command(QStringLiteral("clear"));
            QElapsedTimer timer;
            timer.start();
            const StTznRetWithSwitchResult result = controller.SetBulkFile(
                mac, reinterpret_cast<const uint8_t *>(image.constData()), image.size(), 1);
            const qint64 nsecs = timer.nsecsElapsed();
            const QJsonObject report = session.Command(QStringLiteral("bulk sw")).value(QStringLiteral("bulk")).toObject();
            const bool checked = report.value(QStringLiteral("crc_ok")).toBool();
            if (result.result != 0 || !checked)
                ++failures;
            rates.push_back(Mbps(image.size(), nsecs));
            std::printf("  run %d: %.3f s = %.1f MB/s (result 0x%08X, agent's CRC check %s, %d block frames sent)\n",
                        run + 1, nsecs / 1e9, rates.back(), static_cast<unsigned>(result.result),
                        checked ? "ok" : "FAILED", report.value(QStringLiteral("blocks")).toArray().size());
        }
        std::sort(rates.begin(), rates.end());
        std::printf("  median %.1f MB/s\n", rates[rates.size() / 2]);

        // Raw capacity: the same number of bulk data frames, nothing awaited.
        // All carry block number 1, which the agent never acknowledges.
        StBulkTransferStart start;
        std::memset(&start, 0, sizeof(start));
        start.b = 1;
        start.c = image.size();
        start.valueKind = KALDO_VALUE_OCTETS;
        start.octetLength = 4;
        start.e = window;
        start.f = CNetworkController::kBulkBlockSize;
        StBulkTransferStartReply startReply;
        std::memset(&startReply, 0, sizeof(startReply));
        session.Command(QStringLiteral("clear"));
        if (controller.BulkFileTransferInit(mac, &start, &startReply) != 0)
            ++failures;
        std::unique_ptr<StBulkTransferData> block(new StBulkTransferData);
        std::unique_ptr<StBulkTransferDataReply> reply(new StBulkTransferDataReply);
        std::memset(block.get(), 0, sizeof(StBulkTransferData));
        block->b = 1;
        block->dataLength = CNetworkController::kBulkBlockSize;
        std::memcpy(block->data, image.constData(), static_cast<size_t>(block->dataLength));

        const long long rxBefore = FarRxPackets(session);
        const long long simBefore = SimReceived(session);
        int sendErrors = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < blocks; ++i)
            sendErrors += controller.BulkFileTransfer(mac, block.get(), reply.get(), false, 0, 0) != 0 ? 1 : 0;
        const qint64 nsecs = timer.nsecsElapsed();
        // How long the simulator takes to take in the same frames: its own
        // rate, which bounds any acknowledged transfer to it.
        long long simAfter = simBefore;
        while (timer.elapsed() < 20000) {
            simAfter = SimReceived(session);
            if (simBefore < 0 || simAfter < 0 || simAfter - simBefore >= blocks)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const qint64 simNsecs = timer.nsecsElapsed();
        const long long rxAfter = FarRxPackets(session);
        const long long dataBytes = static_cast<long long>(blocks) * CNetworkController::kBulkBlockSize;
        std::printf("raw link: %d bulk data frames (%d bytes of data each) sent in %.3f s = %.1f MB/s of data, "
                    "%d send errors;\n  counted on the far side: kernel %lld, simulator %lld (taken in after "
                    "%.3f s = %.1f MB/s)\n",
                    blocks, CNetworkController::kBulkBlockSize, nsecs / 1e9, Mbps(dataBytes, nsecs), sendErrors,
                    rxBefore >= 0 && rxAfter >= 0 ? rxAfter - rxBefore : -1LL,
                    simBefore >= 0 && simAfter >= 0 ? simAfter - simBefore : -1LL, simNsecs / 1e9,
                    Mbps(dataBytes, simNsecs));
    }
    if (!rig.Stop(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
