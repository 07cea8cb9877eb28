// Throughput of the windowed bulk transfer (CNetworkController::SetBulkFile)
// against the compiled benchmark peer (bench_peer.*) on a veth pair between
// two private network namespaces (needs root): a firmware image sent whole,
// acknowledged window by window and checked by the peer (size and CRC-32).
//
// The baseline is the link itself, measured in the same run, once after each
// transfer: a plain AF_PACKET sender (not the program's send path) sends as
// many bulk data frames of the same bytes, nothing awaited, and the time runs
// until the far side has counted them (the peer, and the kernel's rx_packets
// beside it). Both rates count data bytes that reached the far end.
//
// Then the cancel of a firmware update under way (one per run): the time the
// cancel takes to return, beside one window's exchange; goal under 1 s.
//
// Exit status: 0 when every transfer arrived whole, every baseline frame was
// counted on the far side and every cancel ended its update within the goal;
// 1 otherwise; 2 when the rig could not start.
// Usage: bench_bulk_transfer [runs, default 3] [image MiB, default 8] [window, default 100]

#include "bench_peer.h"
#include "bulk_link_baseline.h"
#include "kaldo_codec.h"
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

#include <sys/socket.h>
#include <unistd.h>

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
    const int rawSocket = rig.m_link.OpenRawSocket(CNetnsLink::eNear);
    const QByteArray frame = BulkDataFrame(rig.m_link.Mac(CNetnsLink::eNear), kAgent,
                                           image.left(CNetworkController::kBulkBlockSize));
    if (rawSocket < 0 || frame.isEmpty()) {
        std::fprintf(stderr, "no raw socket or frame for the baseline\n");
        return 2;
    }
    {
        CNetworkController &controller = *started;
        std::printf("bulk transfer of a %d MiB image (%d blocks of %d bytes, window %d), each run followed by the "
                    "raw link (%d frames of %d bytes from a plain AF_PACKET sender):\n",
                    mib, blocks, CNetworkController::kBulkBlockSize, window, blocks, int(frame.size()));
        std::vector<double> rates;
        std::vector<double> rawRates;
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
            std::printf("  run %d: transfer %.3f s = %.1f MB/s (result 0x%08X, peer's size and CRC check %s, %lld "
                        "block frames taken, %lld acknowledgements)\n",
                        run + 1, nsecs / 1e9, rates.back(), static_cast<unsigned>(result.result),
                        report.crcOk ? "ok" : "FAILED", peer.BulkBlocks() - blocksBefore, report.acks);

            // The link: the peer takes the frames as data blocks of a started
            // transfer that is never completed.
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
            const StRawRun raw = RawLinkRun(rig, rawSocket, frame, blocks);
            const long long dataBytes = raw.peerCounted * CNetworkController::kBulkBlockSize;
            rawRates.push_back(Mbps(dataBytes, raw.nsecs));
            const bool whole = raw.sendErrors == 0 && raw.peerCounted == blocks;
            if (!whole)
                ++failures;
            std::printf("         raw link %.3f s = %.1f MB/s (%lld sent, %lld send errors; counted on the far side: "
                        "peer %lld, kernel %lld)%s\n",
                        raw.nsecs / 1e9, rawRates.back(), raw.sent, raw.sendErrors, raw.peerCounted,
                        raw.kernelCounted, whole ? "" : " LOST FRAMES");
        }
        const double medianRate = Median(rates);
        const double rawRate = Median(rawRates);
        std::printf("median: transfer %.1f MB/s, raw link %.1f MB/s\n", medianRate, rawRate);
        std::printf("acknowledged transfer / raw link: %.2f\n", rawRate > 0 ? medianRate / rawRate : 0.0);

        // The cancel of a firmware update under way: from the call to its
        // return, which waits until the update has seen it at its next step
        // and ended. Baseline: one window's exchange of the transfers above.
        rig.m_store.Add(kAgent, QStringLiteral("GRV9768-10KZ"), QStringLiteral("Rev.1.00.00"));
        std::vector<double> cancels;
        for (int run = 0; run < runs; ++run) {
            const long long blocksBefore = peer.BulkBlocks();
            if (controller.StartFirmwareUpdateThread(mac, reinterpret_cast<const uint8_t *>(image.constData()),
                                                     image.size()).result != 0) {
                ++failures;
                break;
            }
            QElapsedTimer wait;
            wait.start();
            while (peer.BulkBlocks() - blocksBefore < blocks / 4 && controller.IsFirmwareUpdateRunning()
                   && wait.elapsed() < 60000)
                QThread::usleep(500);
            QElapsedTimer timer;
            timer.start();
            const int cancelled = controller.CancelFileTransfer(mac);
            const double ms = timer.nsecsElapsed() / 1e6;
            const StTznRetWithSwitchResult ended = controller.GetFirmwareUpdateResult();
            if (cancelled != 0 || controller.IsFirmwareUpdateRunning() || ended.otherError != 7)
                ++failures;
            else
                cancels.push_back(ms);
        }
        const double windowMs = medianRate > 0 ? double(window) * CNetworkController::kBulkBlockSize / medianRate / 1e3
                                               : 0.0;
        const double cancelMs = cancels.empty() ? -1 : Median(cancels);
        const bool cancelMet = !cancels.empty() && cancelMs < 1000;
        std::printf("cancel of an update under way: median %.1f ms (%zu of %d), one window's exchange %.2f ms, "
                    "goal < 1000 ms: %s\n",
                    cancelMs, cancels.size(), runs, windowMs, cancelMet ? "met" : "MISSED");
        if (!cancelMet)
            ++failures;
    }
    ::close(rawSocket);
    if (!rig.Stop(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
