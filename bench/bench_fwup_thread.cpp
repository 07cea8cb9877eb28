// The bulk firmware update thread (CFwupThread) against N switches played
// by the compiled benchmark peer on a private veth link (needs root): each
// switch takes the image by bulk transfer, restarts (answers nothing) for a
// set time and then reports the new revision; the thread updates them all.
//
// Two figures per N (16, 64, 128):
//  - the transfer phase's rate (image bytes of all switches over the time
//    from the first transfer's start to the last one's end) against the raw
//    link measured in the same run (bulk_link_baseline.h); goal: at least half;
//  - the time from the last switch coming back from its restart to every
//    switch final (status 7); goal: a few seconds, not growing with N.
//
// Exit status: 0 when every switch ended in 7 with the new revision, every
// image arrived whole and the baseline lost no frame; 1 otherwise; 2 when
// the rig could not start.
// Usage: bench_fwup_thread [image KiB, default 512] [restart ms, default 5000] [N...]

#include "bench_peer.h"
#include "bulk_link_baseline.h"
#include "fwup_thread.h"
#include "network_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void QuietHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

QByteArray MacOf(int n)
{
    QByteArray mac = QByteArray::fromHex("024100000000");
    mac[4] = static_cast<char>(n >> 8);
    mac[5] = static_cast<char>(n & 0xFF);
    return mac;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

// The dialog's side: stores each status and notes when the phases end.
class CBenchReceiver : public QObject
{
    Q_OBJECT
public:
    QList<StFwupTargetInfo *> m_targets;
    int m_transferred = 0;
    int m_final = 0;
    int m_finished = 0;   // in 7
    Clock::time_point m_firstTransfer{};
    Clock::time_point m_lastTransferred{};
    Clock::time_point m_lastFinal{};

signals:
    void Signal_Start();
    void Signal_Stop();
    void Signal_Pause();
    void Signal_Resume();

public slots:
    void Slot_ChangeStatus(QByteArray mac, SLAVES_FWUPDATE_STATUS status)
    {
        for (StFwupTargetInfo *target : m_targets) {
            if (target->Mac == mac)
                target->Status = status;
        }
        const Clock::time_point now = Clock::now();
        if (status == SLAVES_FWUPDATE_STATUS_TRANSFER && m_firstTransfer == Clock::time_point())
            m_firstTransfer = now;
        if (status == SLAVES_FWUPDATE_STATUS_TRANSFERRED) {
            ++m_transferred;
            m_lastTransferred = now;
        }
        if (status >= SLAVES_FWUPDATE_STATUS_FINISH && status != SLAVES_FWUPDATE_STATUS_ABORT_CONFIRM
            && status != SLAVES_FWUPDATE_STATUS_SKIP) {
            ++m_final;
            m_lastFinal = now;
            if (status == SLAVES_FWUPDATE_STATUS_FINISH)
                ++m_finished;
        }
    }
    void Slot_AbortComplete() {}
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(QuietHandler);
    const int kib = argc > 1 ? std::max(16, std::min(8192, std::atoi(argv[1]))) : 512;
    const int restartMs = argc > 2 ? std::max(0, std::min(120000, std::atoi(argv[2]))) : 5000;
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::max(1, std::min(255 * 256, std::atoi(argv[i]))));
    if (sizes.empty())
        sizes = {16, 64, 128};

    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("image.bin"));
    QProcess builder;
    builder.start(QStringLiteral("python3"),
                  {QStringLiteral("-B"), QStringLiteral(TZN_SOURCE_DIR "/tests/sim/fw_image.py"), QStringLiteral("--model"),
                   QStringLiteral("GRV9768-10KZ"), QStringLiteral("--fields"), QStringLiteral("2,1,5,0"),
                   QStringLiteral("--size"), QString::number(kib * 1024), QStringLiteral("--out"), imagePath});
    if (!dir.isValid() || !builder.waitForFinished(120000) || builder.exitCode() != 0) {
        std::fprintf(stderr, "the image builder failed: %s\n", builder.readAllStandardError().constData());
        return 2;
    }
    QFile imageFile(imagePath);
    if (!imageFile.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray image = imageFile.readAll();
    const int blocks = (image.size() + CNetworkController::kBulkBlockSize - 1) / CNetworkController::kBulkBlockSize;

    std::printf("bulk firmware update of N switches of the benchmark peer: a %d KiB image each, restart %d ms\n", kib,
                restartMs);
    int failures = 0;
    for (const int n : sizes) {
        CBenchRig rig;
        std::vector<QByteArray> more;
        for (int i = 1; i < n; ++i)
            more.push_back(MacOf(i));
        rig.m_peer.SetMoreAgents(more);
        rig.m_peer.SetFirmwareRestart(restartMs, "Rev.1.00.00", "Rev.2.01.05");
        QString error;
        if (!rig.Start(MacOf(0), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        CBenchReceiver receiver;
        std::vector<std::unique_ptr<StFwupTargetInfo>> records;
        for (int i = 0; i < n; ++i) {
            records.emplace_back(new StFwupTargetInfo);
            StFwupTargetInfo *t = records.back().get();
            t->Mac = MacOf(i);
            t->ModelName = QStringLiteral("GRV9768-10KZ");
            t->CurrentRevision = QStringLiteral("Rev.1.00.00");
            t->FWFilePath = imagePath;
            t->FWFileRevision = QStringLiteral("Rev.2.01.05");
            rig.m_store.Add(t->Mac, t->ModelName, t->CurrentRevision);
            receiver.m_targets << t;
        }
        CNetworkController *controller = rig.StartController<CNetworkController>(&error);
        if (!controller) {
            std::fprintf(stderr, "controller: %s\n", qPrintable(error));
            return 2;
        }
        rig.m_services.m_idle.store(true);

        const long long blocksBefore = rig.m_peer.BulkBlocks();
        {
            CFwupThread thread(&receiver, &receiver.m_targets);
            QEventLoop loop;
            QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
            // Bounded: the thread's own limits end it long before this.
            QTimer::singleShot(600000, &loop, &QEventLoop::quit);
            emit receiver.Signal_Start();
            loop.exec();
            if (!thread.isFinished()) {
                emit receiver.Signal_Stop();
                thread.wait();
                ++failures;
            }
        }
        rig.m_services.m_idle.store(false);
        const long long dataBlocks = rig.m_peer.BulkBlocks() - blocksBefore;

        // The link, in the same run: the data frames of up to four images
        // (an unpaced sender overruns the peer's socket with many more), to
        // the first switch in a started transfer.
        const long long rawFrames = static_cast<long long>(blocks) * std::min(n, 4);
        StBulkTransferStart start;
        std::memset(&start, 0, sizeof(start));
        start.b = 1;
        start.c = image.size();
        start.valueKind = KALDO_VALUE_OCTETS;
        start.octetLength = 4;
        start.e = CNetworkController::kBulkWindowMax;
        start.f = CNetworkController::kBulkBlockSize;
        StBulkTransferStartReply startReply;
        std::memset(&startReply, 0, sizeof(startReply));
        const QByteArray mac0 = MacOf(0);
        const int rawSocket = rig.m_link.OpenRawSocket(CNetnsLink::eNear);
        const QByteArray frame = BulkDataFrame(rig.m_link.Mac(CNetnsLink::eNear), mac0,
                                               image.left(CNetworkController::kBulkBlockSize));
        StRawRun raw;
        if (rawSocket >= 0 && !frame.isEmpty()
            && controller->BulkFileTransferInit(reinterpret_cast<const uint8_t *>(mac0.constData()), &start,
                                                &startReply) == 0)
            raw = RawLinkRun(rig, rawSocket, frame, static_cast<int>(rawFrames));
        if (rawSocket >= 0)
            ::close(rawSocket);
        const bool rawWhole = raw.sendErrors == 0 && raw.peerCounted == rawFrames;

        int newRevisions = 0;
        for (const StFwupTargetInfo *t : receiver.m_targets) {
            StModelDetailInfo detail;
            rig.m_store.GetModelDetailInfo(t->Mac, detail);
            if (detail.GetFirmwareRevision() == QLatin1String("Rev.2.01.05") && t->Status == SLAVES_FWUPDATE_STATUS_FINISH)
                ++newRevisions;
        }
        const double transferSeconds = Seconds(receiver.m_lastTransferred - receiver.m_firstTransfer);
        const double rate = transferSeconds > 0 ? double(image.size()) * n / transferSeconds / 1e6 : 0.0;
        const double rawRate = Mbps(raw.peerCounted * CNetworkController::kBulkBlockSize, raw.nsecs);
        const double tail = Seconds(receiver.m_lastFinal - rig.m_peer.LastBack());
        const bool ok = receiver.m_finished == n && newRevisions == n && rig.m_peer.Restarts() == n && rawWhole
                        && dataBlocks >= static_cast<long long>(blocks) * n;
        if (!ok)
            ++failures;
        std::printf("N=%3d: transfers %.2f s = %.1f MB/s, raw link %.1f MB/s, ratio %.2f; last switch back -> all "
                    "final %.2f s; %d of %d in 7 with the new revision, %d restarts, raw %lld/%lld frames%s\n",
                    n, transferSeconds, rate, rawRate, rawRate > 0 ? rate / rawRate : 0.0, tail, newRevisions, n,
                    rig.m_peer.Restarts(), raw.peerCounted, rawFrames, ok ? "" : " FAILED");
        std::fflush(stdout);
        if (!rig.Stop(&error)) {
            std::fprintf(stderr, "controller: %s\n", qPrintable(error));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

#include "bench_fwup_thread.moc"
