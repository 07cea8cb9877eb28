#ifndef BULK_LINK_BASELINE_H
#define BULK_LINK_BASELINE_H

// The baseline of the bulk-transfer benchmarks: the link itself, measured
// with a plain AF_PACKET sender (not the program's send path) that sends
// bulk data frames to the benchmark peer, nothing awaited, until the far
// side has counted them.

#include "bench_peer.h"
#include "kaldo_codec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>

inline double Mbps(long long bytes, qint64 nsecs)
{
    return nsecs > 0 ? bytes / (nsecs / 1e9) / 1e6 : 0.0;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One bulk data frame as the program puts it on the wire (block number 1,
// which the peer never acknowledges), built once with the codec.
inline QByteArray BulkDataFrame(const QByteArray &nearMac, const QByteArray &agentMac, const QByteArray &data)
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
inline StRawRun RawLinkRun(CBenchRig &rig, int fd, const QByteArray &frame, int count)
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

#endif // BULK_LINK_BASELINE_H
