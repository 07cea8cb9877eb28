// Throughput of the windowed bulk transfer (CNetworkController::SetBulkFile)
// against the compiled benchmark peer (bench_peer.*) on a veth pair between
// two private network namespaces (needs root): a firmware image sent whole,
// acknowledged window by window and checked by the peer (size and CRC-32),
// beside the link's raw capacity measured the same way in the same run: as
// many 1452-byte bulk data frames sent through the transport without
// awaiting any acknowledgement, counted on the far side by the kernel (the
// far interface's rx_packets) and by the peer.
// Usage: bench_bulk_transfer [runs, default 3] [image MiB, default 8] [window, default 100]

#include "bench_peer.h"
#include "network_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const QByteArray kAgent = QByteArray::fromHex("024000000001");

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

double Mbps(long long bytes, qint64 nsecs)
{
    return nsecs > 0 ? bytes / (nsecs / 1e9) / 1e6 : 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::min(100, std::atoi(argv[1]))) : 3;
    const int mib = argc > 2 ? std::max(1, std::min(64, std::atoi(argv[2]))) : 8;
    const int window = argc > 3 ? std::max(1, std::min(100, std::atoi(argv[3]))) : 100;
    qInstallMessageHandler(QuietHandler);

    CBenchRig rig;
    QString error;
    if (!rig.Start(kAgent, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    CBenchPeer &peer = rig.m_peer;
    rig.m_store.Add(kAgent, QStringLiteral("GRV9768-10KZ"));
    rig.m_services.m_settingIni.insert(0, QString::number(window));

    const uint8_t *mac = reinterpret_cast<const uint8_t *>(kAgent.constData());
    const QByteArray image = Pattern(mib * 1024 * 1024);
    const int blocks = (image.size() + CNetworkController::kBulkBlockSize - 1) / CNetworkController::kBulkBlockSize;
    CNetworkController *started = rig.StartController<CNetworkController>(&error);
    if (!started) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    int failures = 0;
    double medianRate = 0.0;
    double rawRate = 0.0;
    {
        CNetworkController &controller = *started;

        std::printf("bulk transfer of a %d MiB image (%d blocks of %d bytes, window %d):\n", mib, blocks,
                    CNetworkController::kBulkBlockSize, window);
        std::vector<double> rates;
        for (int run = 0; run < runs; ++run) {
            const long long blocksBefore = peer.BulkBlocks();
            QElapsedTimer timer;
            timer.start();
            const StTznRetWithSwitchResult result = controller.SetBulkFile(
                mac, reinterpret_cast<const uint8_t *>(image.constData()), image.size(), 1);
            const qint64 nsecs = timer.nsecsElapsed();
            const CBenchPeer::StBulkReport report = peer.Bulk();
            if (result.result != 0 || !report.crcOk)
                ++failures;
            rates.push_back(Mbps(image.size(), nsecs));
            std::printf("  run %d: %.3f s = %.1f MB/s (result 0x%08X, peer's size and CRC check %s, %lld block "
                        "frames taken, %lld acknowledgements)\n",
                        run + 1, nsecs / 1e9, rates.back(), static_cast<unsigned>(result.result),
                        report.crcOk ? "ok" : "FAILED", peer.BulkBlocks() - blocksBefore, report.acks);
        }
        std::sort(rates.begin(), rates.end());
        medianRate = rates[rates.size() / 2];
        std::printf("  median %.1f MB/s\n", medianRate);

        // Raw capacity: the same number of bulk data frames, nothing awaited.
        // All carry block number 1, which the peer never acknowledges.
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
        if (controller.BulkFileTransferInit(mac, &start, &startReply) != 0)
            ++failures;
        std::unique_ptr<StBulkTransferData> block(new StBulkTransferData);
        std::unique_ptr<StBulkTransferDataReply> reply(new StBulkTransferDataReply);
        std::memset(block.get(), 0, sizeof(StBulkTransferData));
        block->b = 1;
        block->dataLength = CNetworkController::kBulkBlockSize;
        std::memcpy(block->data, image.constData(), static_cast<size_t>(block->dataLength));

        const long long rxBefore = rig.RxPackets(CNetnsLink::eFar);
        const long long peerBefore = peer.BulkBlocks();
        int sendErrors = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < blocks; ++i)
            sendErrors += controller.BulkFileTransfer(mac, block.get(), reply.get(), false, 0, 0) != 0 ? 1 : 0;
        const qint64 nsecs = timer.nsecsElapsed();
        // How long the peer takes to read the same frames: its own rate,
        // which bounds any acknowledged transfer to it.
        long long peerAfter = peer.BulkBlocks();
        while (peerAfter - peerBefore < blocks && timer.elapsed() < 10000) {
            QThread::msleep(1);
            peerAfter = peer.BulkBlocks();
        }
        const qint64 peerNsecs = timer.nsecsElapsed();
        const long long rxAfter = rig.RxPackets(CNetnsLink::eFar);
        const long long dataBytes = static_cast<long long>(blocks) * CNetworkController::kBulkBlockSize;
        rawRate = Mbps(dataBytes, nsecs);
        std::printf("raw link: %d bulk data frames (%d bytes of data each) sent in %.3f s = %.1f MB/s of data, "
                    "%d send errors;\n  counted on the far side: kernel %lld, peer %lld (read after %.3f s = "
                    "%.1f MB/s)\n",
                    blocks, CNetworkController::kBulkBlockSize, nsecs / 1e9, rawRate, sendErrors,
                    rxBefore >= 0 && rxAfter >= 0 ? rxAfter - rxBefore : -1LL, peerAfter - peerBefore,
                    peerNsecs / 1e9, Mbps(dataBytes, peerNsecs));
        std::printf("acknowledged transfer / raw link: %.2f\n", rawRate > 0 ? medianRate / rawRate : 0.0);
    }
    if (!rig.Stop(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
