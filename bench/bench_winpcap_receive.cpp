// Receive throughput of CWinPcapNIF on a veth pair between two private network
// namespaces (needs root). A raw socket at the far end plays the agents:
//  1. bursts of 1000 search replies sent back to back, drained after each
//     burst the way the network monitor thread does: every reply must arrive;
//  2. a sustained stream, drained while it runs: frames received and
//     dispatched per second.
// libpcap's own counters (pcap_stats) are printed with each figure.
//  3. the stop: from the request to the receive thread's end.
// Exit status: 0 when every frame of the bursts and of the stream was taken
// and the stop met its goal; 3 when any frame was lost (or could not be
// sent); 4 when the stop missed its goal; 1 or 2 when the rig failed.
// Usage: bench_winpcap_receive [bursts, default 20] [stream frames, default 200000]

#include "bare_baselines.h"
#include "kaldo_codec.h"
#include "main_window_services.h"
#include "netns_link.h"
#include "tzn_result.h"
#include "winpcap_nif.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray Length(int n)
{
    QByteArray out;
    if (n < 0x80)
        out.append(char(n));
    else if (n < 0x100)
        out.append(char(0x81)).append(char(n));
    else
        out.append(char(0x82)).append(char(n >> 8)).append(char(n & 0xFF));
    return out;
}

QByteArray Tlv(quint8 tag, const QByteArray &content)
{
    return QByteArray(1, char(tag)) + Length(content.size()) + content;
}

QByteArray Integer(int value)
{
    QByteArray bytes;
    bytes.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
    while (bytes.size() > 1 && bytes.at(0) == char(0) && !(quint8(bytes.at(1)) & 0x80))
        bytes.remove(0, 1);
    return Tlv(0x02, bytes);
}

// A search reply of an agent with a neighbour table of 24 MACs, as a frame
// to the search group (built by hand, not by the codec under test).
QByteArray SearchReplyFrame(int sequence, int agent)
{
    QByteArray mac = QByteArray::fromHex("02aa00000000");
    mac[4] = char(agent >> 8);
    mac[5] = char(agent);
    QByteArray macs;
    for (int i = 0; i < 24; ++i) {
        QByteArray neighbour = mac;
        neighbour[3] = char(i + 1);
        macs += Tlv(0x04, neighbour);
    }
    const QByteArray body = Integer(1) + Tlv(0x04, mac) + Integer(2) + Tlv(0x04, "SWX2310-28GT")
                            + Tlv(0x04, "agent-" + QByteArray::number(agent)) + Tlv(0x30, macs);
    const QByteArray pdu = Tlv(0x30, Integer(0) + Integer(sequence) + Tlv(0x04, mac)
                                         + Tlv(0x04, QByteArray::fromHex("035bc700e812")) + Tlv(0x61, body));
    return QByteArray::fromHex("035bc700e812") + mac + QByteArray::fromHex("e812") + pdu;
}

struct StStats {
    unsigned received = 0;
    unsigned dropped = 0;
};

StStats Stats(CWinPcapNIF &nif)
{
    StStats stats;
    nif.GetCaptureStats(&stats.received, &stats.dropped);
    return stats;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int bursts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int streamFrames = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 200000;
    const int burstSize = 1000;

    if (!CNetnsLink::HasPrivileges()) {
        std::fprintf(stderr, "needs root: makes network namespaces and captures raw frames\n");
        return 2;
    }
    CNetnsLink link;
    if (!link.Create(1500) || !link.Enter(CNetnsLink::eNear)) {
        std::fprintf(stderr, "link: %s\n", qPrintable(link.ErrorText()));
        return 1;
    }
    const int farSocket = link.OpenRawSocket(CNetnsLink::eFar);
    CMainWindowServices services;
    services.SetNetworkIF(link.Interface(CNetnsLink::eNear), link.Mac(CNetnsLink::eNear));
    CMainWindowServices::SetServices(&services);
    std::unique_ptr<CWinPcapNIF> nif(new CWinPcapNIF);
    std::string error;
    if (farSocket < 0 || nif->OpenDevice(link.Interface(CNetnsLink::eNear).toStdString(), &error) != 0) {
        std::fprintf(stderr, "open: %s\n", error.c_str());
        return 1;
    }
    nif->StartReceiveThread();
    std::unique_ptr<StKaldoMessage> reply(new StKaldoMessage);

    // 1. Bursts of 1000 search replies.
    std::vector<QByteArray> burst;
    const int frameBytes = SearchReplyFrame(1, 1).size();
    std::printf("search reply frame: %d bytes\n", frameBytes);
    int lostTotal = 0;
    std::vector<double> rates;
    for (int round = 0; round < bursts; ++round) {
        const int sequence = 1000 + round;
        burst.clear();
        for (int agent = 0; agent < burstSize; ++agent)
            burst.push_back(SearchReplyFrame(sequence, agent));
        const StStats before = Stats(*nif);
        const auto start = Clock::now();
        for (const QByteArray &frame : burst)
            CNetnsLink::SendRawFrame(farSocket, frame);
        const auto sent = Clock::now();
        // Let the burst settle (bounded), then drain it as the monitor thread would.
        int received = 0;
        auto last = Clock::now();
        while (received < burstSize && Clock::now() - last < std::chrono::milliseconds(500)) {
            if (nif->GetSearchReply(reply.get(), sequence) == TZN_RET_SEARCH_REPLY_TAKEN) {
                ++received;
                last = Clock::now();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        const auto done = last;
        const StStats after = Stats(*nif);
        const double sendMs = std::chrono::duration<double, std::milli>(sent - start).count();
        const double totalMs = std::chrono::duration<double, std::milli>(done - start).count();
        lostTotal += burstSize - received;
        rates.push_back(received / (totalMs / 1000.0));
        std::printf("burst %2d: %4d/%d received, sent in %.2f ms, all dispatched after %.2f ms, pcap received %u dropped %u\n",
                    round + 1, received, burstSize, sendMs, totalMs, after.received - before.received,
                    after.dropped - before.dropped);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("bursts: %d x %d frames, lost %d, median %.0f frames/s\n", bursts, burstSize, lostTotal,
                rates[rates.size() / 2]);

    // 2. A sustained stream, drained while it arrives.
    const int sequence = 5000;
    burst.clear();
    for (int agent = 0; agent < 256; ++agent)
        burst.push_back(SearchReplyFrame(sequence, agent));
    std::atomic<bool> sending{true};
    const StStats before = Stats(*nif);
    const auto start = Clock::now();
    std::atomic<int> sendErrors{0};
    std::thread sender([&]() {
        for (int i = 0; i < streamFrames; ++i) {
            if (!CNetnsLink::SendRawFrame(farSocket, burst[size_t(i) % burst.size()]))
                sendErrors.fetch_add(1);
        }
        sending.store(false);
    });
    int received = 0;
    auto last = Clock::now();
    while (received < streamFrames && (sending.load() || Clock::now() - last < std::chrono::milliseconds(500))) {
        if (nif->GetSearchReply(reply.get(), sequence) == TZN_RET_SEARCH_REPLY_TAKEN) {
            ++received;
            last = Clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    sender.join();
    const StStats after = Stats(*nif);
    const double seconds = std::chrono::duration<double>(last - start).count();
    const int lostStream = streamFrames - received;
    std::printf("stream: %d/%d received in %.2f s = %.0f frames/s, lost %d, send errors %d, pcap received %u "
                "dropped %u\n",
                received, streamFrames, seconds, received / seconds, lostStream, sendErrors.load(),
                after.received - before.received, after.dropped - before.dropped);
    lostTotal += lostStream;

    // The stop: from the request to the thread's end (goal: within a read
    // time-out or so, 500 ms), beside a bare thread woken and joined.
    QElapsedTimer stopClock;
    stopClock.start();
    nif->StopReceiveThread();
    while (nif->IsReceiveThreadRunning() && stopClock.elapsed() < 30000)
        QThread::usleep(200);
    const double stopMs = stopClock.nsecsElapsed() / 1e6;
    const double bareMs = BareStopJoinMs();
    const bool stopMet = stopMs < 500;
    std::printf("receive thread stop: %.2f ms (bare thread woken and joined: %.3f ms), goal < 500 ms: %s\n", stopMs,
                bareMs, stopMet ? "met" : "MISSED");
    nif.reset();
    CMainWindowServices::SetServices(nullptr);
    ::close(farSocket);
    link.Destroy();
    return lostTotal != 0 ? 3 : stopMet ? 0 : 4;
}
