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
// Exit status: 0 when every transfer arrived whole and every baseline frame
// was counted on the far side; 1 otherwise; 2 when the rig could not start.
// Usage: bench_bulk_transfer [runs, default 3] [image MiB, default 8] [window, default 100]

#include "bench_peer.h"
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

double Mbps(long long bytes, qint64 nsecs)
{
    return nsecs > 0 ? bytes / (nsecs / 1e9) / 1e6 : 0.0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One bulk data frame as the program puts it on the wire (block number 1,
// which the peer never acknowledges), built once with the codec.
QByteArray BulkDataFrame(const QByteArray &nearMac, const QByteArray &agentMac, const QByteArray &data)
{
    std::unique_ptr<StKaldoMessage> message(new StKaldoMessage);
    std::memset(message.get(), 0, sizeof(StKaldoMessage));
    message->kind = 8;
    message->subtype = 2;
    message->sequence = 0x7000;
    std::memcpy(message->source, nearMac.constData(), 6);
    std::memcpy(message->destination, agentMac.constData(), 6);
    StBulkTransferData &block = message->body.bulkData;
    block.b = 1;
    block.dataLength = data.size();
    std::memcpy(block.data, data.constData(), static_cast<size_t>(data.size()));
    uint8_t pdu[1600];
    size_t length = 0;
    if (CKaldoCodec::pdu_encode(pdu, sizeof(pdu), message.get(), &length) != 0)
        return QByteArray();
    return agentMac + nearMac + QByteArray::fromHex("e813")
           + QByteArray(reinterpret_cast<const char *>(pdu), static_cast<int>(length));
}

struct StRawRun {
    long long sent = 0;
    long long sendErrors = 0;
    long long peerCounted = 0;
    long long kernelCounted = -1;
    qint64 nsecs = 0;           // from the first send to the last frame counted
};

// Sends count copies of frame on the raw socket and waits (bounded: 2 s
// without a new frame counted) until the peer has counted them all.
StRawRun RawLinkRun(CBenchRig &rig, int fd, const QByteArray &frame, int count)
{
    StRawRun run;
    const long long peerBefore = rig.m_peer.BulkBlocks();
    const long long rxBefore = rig.RxPackets(CNetnsLink::eFar);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (::send(fd, frame.constData(), static_cast<size_t>(frame.size()), 0) == frame.size())
            ++run.sent;
        else
            ++run.sendErrors;
    }
    long long counted = rig.m_peer.BulkBlocks() - peerBefore;
    qint64 lastCount = timer.nsecsElapsed();
    while (counted < run.sent && timer.nsecsElapsed() - lastCount < 2000000000LL) {
        QThread::usleep(200);
        const long long now = rig.m_peer.BulkBlocks() - peerBefore;
        if (now != counted) {
            counted = now;
            lastCount = timer.nsecsElapsed();
        }
    }
    run.peerCounted = counted;
    run.nsecs = lastCount;
    const long long rxAfter = rig.RxPackets(CNetnsLink::eFar);
    if (rxBefore >= 0 && rxAfter >= 0)
        run.kernelCounted = rxAfter - rxBefore;
    return run;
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
    }
    ::close(rawSocket);
    if (!rig.Stop(&error)) {
        std::fprintf(stderr, "controller: %s\n", qPrintable(error));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
