// The controller's long device operations against the simulated switch on a
// private veth link: configuration file write and read, the windowed bulk
// transfer, and the firmware update thread with its cancel. The simulator
// checks what arrives with its own codec and its own CRC-32 (zlib).

#include "log_capture.h"
#include "scoped_thread.h"
#include "test_helpers.h"
#include "network_controller.h"
#include "sim_rig.h"
#include "tzn_result.h"

#include "test_main.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace {

const QByteArray kCfg = QByteArray::fromHex("023000000001");
const QByteArray kBulk = QByteArray::fromHex("023000000002");
const QByteArray kFw = QByteArray::fromHex("023000000003");
// Bound of the simulator's answer to a command that builds or lists a file of 16 MiB.
const int kSlowSimCommandMs = 180000;

const char kScenario[] = R"({
  "agents": [
    {"name": "cfg", "mac": "02:30:00:00:00:01", "model": "GRV9768-10KZ"},
    {"name": "bulk", "mac": "02:30:00:00:00:02", "model": "GRV9768-10KZ"},
    {"name": "fw", "mac": "02:30:00:00:00:03", "model": "GRV9768-10KZ"}
  ]
})";

const uint8_t *Mac(const QByteArray &mac)
{
    return reinterpret_cast<const uint8_t *>(mac.constData());
}

const uint8_t *Bytes(const QByteArray &data)
{
    return reinterpret_cast<const uint8_t *>(data.constData());
}

// Deterministic bytes that differ from seed to seed.
QByteArray Pattern(int size, uint32_t seed)
{
    QByteArray out(size, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 12345u;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(x >> 16);
    }
    return out;
}

// "number:length ..." of a [[number, length], ...] list.
QString BlockText(const QJsonArray &blocks)
{
    QStringList parts;
    for (const QJsonValue &block : blocks) {
        const QJsonArray pair = block.toArray();
        parts << QStringLiteral("%1:%2").arg(pair.at(0).toInt()).arg(pair.at(1).toInt());
    }
    return parts.join(QLatin1Char(' '));
}

// "window/block size ..." of the bulk starts.
QString StartText(const QJsonArray &starts)
{
    QStringList parts;
    for (const QJsonValue &start : starts) {
        const QJsonObject s = start.toObject();
        parts << QStringLiteral("%1/%2").arg(s.value(QStringLiteral("e")).toInt()).arg(s.value(QStringLiteral("f")).toInt());
    }
    return parts.join(QLatin1Char(' '));
}

// Whether a simulator log holds a cancel message.
bool CancelSent(const QJsonArray &log)
{
    for (const QJsonValue &value : log) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("kind")).toInt() == 0 && entry.value(QStringLiteral("subtype")).toInt() == 6)
            return true;
    }
    return false;
}

QString Repeat(const QString &text, int times)
{
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << text;
    return parts.join(QLatin1Char(' '));
}

// The controller with a shorter wait of the cancel.
class CQuickCancelController : public CNetworkController
{
public:
    void SetCancelWaitMs(int ms) { m_cancelWaitMs = ms; }
};

// The store with stalls of transfer progress reports: each StallNextProgress()
// arms one stall, which holds the next transfer that reports progress
// (outside any device exchange) until that stall is released. A held
// transfer cannot end by itself, whatever its timers do. Only the first
// report after arming stalls, so transfers that report later run freely.
class CStallingStore : public CTestStore
{
public:
    // Returns the stall's number, for Release().
    int StallNextProgress()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_armed = ++m_lastStall;
        return m_armed;
    }
    // Until the stall with this number holds its transfer.
    bool WaitStalled(int stall, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mx);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_holding.count(stall) > 0; });
    }
    void Release(int stall)
    {
        std::lock_guard<std::mutex> lock(m_mx);
        if (m_armed == stall)
            m_armed = 0;
        m_released.insert(stall);
        m_cv.notify_all();
    }
    void ReleaseAll()
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_armed = 0;
        for (int stall = 1; stall <= m_lastStall; ++stall)
            m_released.insert(stall);
        m_cv.notify_all();
    }

    void EmitNotifyStatusFWUpdate(qint64 value, const StTznRetWithSwitchResult &result, int flag) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mx);
            if (m_armed != 0 && value >= 0) {
                const int stall = m_armed;
                m_armed = 0;
                m_holding.insert(stall);
                m_cv.notify_all();
                // Bounded: a test that forgets to release does not hang.
                m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return m_released.count(stall) > 0; });
                m_holding.erase(stall);
            }
        }
        CTestStore::EmitNotifyStatusFWUpdate(value, result, flag);
    }

private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    int m_lastStall = 0;
    int m_armed = 0;            // the stall the next report takes, 0 none
    std::set<int> m_holding;    // stalls that hold a transfer now
    std::set<int> m_released;
};

} // namespace

class TestFileTransfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void configRoundTrip_data();
    void configRoundTrip();
    void configReadFailsPartWay_data();
    void configReadFailsPartWay();
    void configReadIsBounded();

    void bulkTransfer_data();
    void bulkTransfer();
    void bundleSizeWindow_data();
    void bundleSizeWindow();

    void firmwareStartRefused_data();
    void firmwareStartRefused();
    void firmwareChoosesTransfer_data();
    void firmwareChoosesTransfer();
    void firmwareSecondStartAndCancel();
    void cancelLeavesOtherSwitchTransfer();
    void cancelThatTimesOutLeavesNothingBehind();

private:
    QJsonObject Sim(const QString &command) { return m_rig.Sim(command); }
    QJsonObject BulkReport(const QByteArray &mac);

    CSimRig m_rig;
    CStallingStore m_store;
    CTestServices &m_services = m_rig.m_services;
    CQuickCancelController *m_controller = nullptr;
};

QJsonObject TestFileTransfers::BulkReport(const QByteArray &mac)
{
    return Sim(QStringLiteral("bulk ") + CSimSession::MacText(mac)).value(QStringLiteral("bulk")).toObject();
}

void TestFileTransfers::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 600, &error), qPrintable(error));
    TznLogCapture::Install();
    // The request engine reports transfer progress to this store.
    m_services.m_store = &m_store;

    m_store.Add(kCfg, QStringLiteral("GRV9768-10KZ"));
    m_store.Add(kBulk, QStringLiteral("GRV9768-10KZ"));
    m_store.Add(kFw, QStringLiteral("GRV9768-10KZ"));
    m_controller = m_rig.StartController<CQuickCancelController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
}

void TestFileTransfers::cleanupTestCase()
{
    TznLogCapture::Restore();
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestFileTransfers::init()
{
    QVERIFY(Sim(QStringLiteral("clear")).value(QStringLiteral("ok")).toBool());
    Sim(QStringLiteral("config_set cfg {\"config_fail\": null}"));
    Sim(QStringLiteral("bulk_set bulk {}"));
    Sim(QStringLiteral("bulk_set fw {}"));
    m_services.ClearProgress();
    m_services.m_settingIni.clear();
    m_controller->SetTimeoutPercent(100);
}

void TestFileTransfers::cleanup()
{
    // A test that failed while it held a transfer lets it go on.
    m_store.ReleaseAll();
    m_controller->SetCancelWaitMs(CNetworkController::kCancelWaitMs);
    // Whatever we sent must have had the canonical form.
    const QJsonArray complaints = m_rig.m_session.Complaints();
    QVERIFY2(complaints.isEmpty(), qPrintable(CSimSession::JsonText(complaints)));
}

// ---- Configuration file ------------------------------------------------------------

void TestFileTransfers::configRoundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("writeBlocks");
    QTest::addColumn<int>("progressMax");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<int>("readRequests"); // blocks asked for, the empty one included

    // A multiple of 512 ends with an empty block; anything else with its short block.
    QTest::newRow("1024 bytes") << 1024 << "1:512 2:512 3:0" << 3 << QList<int>{1, 2} << 3;
    QTest::newRow("300 bytes") << 300 << "1:300" << 1 << QList<int>{} << 2;
    QTest::newRow("1500 bytes") << 1500 << "1:512 2:512 3:476" << 3 << QList<int>{1, 2} << 4;
}

void TestFileTransfers::configRoundTrip()
{
    QFETCH(int, size);
    QFETCH(QString, writeBlocks);
    QFETCH(int, progressMax);
    QFETCH(QList<int>, progress);
    QFETCH(int, readRequests);

    const QByteArray file = Pattern(size, static_cast<uint32_t>(size));
    const StTznRetWithSwitchResult written = m_controller->SetConfigFile(Mac(kCfg), Bytes(file), file.size());
    QCOMPARE(written.result, 0);
    QCOMPARE(written.switchResult, 0);
    QCOMPARE(m_services.ConfigMax(), progressMax);
    QCOMPARE(m_services.ConfigCounts(), progress);

    const QJsonObject write = Sim(QStringLiteral("config cfg")).value(QStringLiteral("config")).toObject();
    QCOMPARE(write.value(QStringLiteral("direction")).toString(), QStringLiteral("write"));
    QCOMPARE(BlockText(write.value(QStringLiteral("blocks")).toArray()), writeBlocks);
    QVERIFY2(write.value(QStringLiteral("crc_ok")).toBool(), "the agent's CRC-32 of the file differs from the start's");
    QVERIFY(write.value(QStringLiteral("complete")).toBool());

    QByteArray read("stale");
    const StTznRetWithSwitchResult got = m_controller->GetConfigFile(Mac(kCfg), &read);
    QCOMPARE(got.result, 0);
    QCOMPARE(read, file);
    const QJsonObject reading = Sim(QStringLiteral("config cfg")).value(QStringLiteral("config")).toObject();
    QCOMPARE(reading.value(QStringLiteral("direction")).toString(), QStringLiteral("read"));
    // Read requests carry no data: numbered 1, 2, ... up to the one answered empty.
    QStringList asked;
    for (int n = 1; n <= readRequests; ++n)
        asked << QStringLiteral("%1:0").arg(n);
    QCOMPARE(BlockText(reading.value(QStringLiteral("blocks")).toArray()), asked.join(QLatin1Char(' ')));
}

void TestFileTransfers::configReadFailsPartWay_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("switchResult");
    QTest::addColumn<int>("timeoutPercent"); // the engine's time-outs (six attempts of 3 s in full)

    // A refusal carries the device's status; silence keeps the status of the last reply (block 1: 0).
    QTest::newRow("status 1") << "1" << int(TZN_RET_TRANSFER_FAILED) << 1 << 100;
    // Half the time-outs: block 1's answer, which a loaded machine may give late, is still taken.
    QTest::newRow("silent") << "\"silent\"" << int(TZN_RET_TRANSFER_TIMEOUT) << 0 << 50;
}

void TestFileTransfers::configReadFailsPartWay()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(int, switchResult);
    QFETCH(int, timeoutPercent);
    QCOMPARE(m_controller->SetTimeoutPercent(timeoutPercent), 0);

    const QByteArray file = Pattern(1500, 77);
    QVERIFY(Sim(QStringLiteral("config_set cfg {\"hex\": \"%1\", \"config_fail\": {\"block\": 2, \"answer\": %2}}")
                    .arg(QString::fromLatin1(file.toHex()), answer))
                .value(QStringLiteral("ok"))
                .toBool());
    const QString failLine = QStringLiteral("FileTranDataRequest fail result:%1").arg(result);
    const int logged = TznLogCapture::CountLogLines(failLine);

    QByteArray read;
    const StTznRetWithSwitchResult got = m_controller->GetConfigFile(Mac(kCfg), &read);
    QCOMPARE(got.result, result);
    QCOMPARE(got.switchResult, switchResult);
    QCOMPARE(read, file.left(512));
    QCOMPARE(TznLogCapture::CountLogLines(failLine), logged + 1);
}

void TestFileTransfers::configReadIsBounded()
{
    // A device whose file never ends (here: one block beyond the bound) stops the read with an error.
    const int bound = CNetworkController::kConfigReadMaxBytes;
    // The simulator makes the whole file, byte by byte in Python, before it
    // answers: minutes on a machine under load, the wait still ending at its
    // answer.
    QVERIFY(m_rig.Sim(QStringLiteral("config_set cfg {\"size\": %1, \"seed\": 2}").arg(bound + 1),
                      kSlowSimCommandMs * TimingSlack())
                .value(QStringLiteral("ok"))
                .toBool());
    QByteArray read;
    const StTznRetWithSwitchResult got = m_controller->GetConfigFile(Mac(kCfg), &read);
    QCOMPARE(got.result, int(TZN_RET_TRANSFER_FAILED));
    QCOMPARE(read.size(), bound);
    // The simulator's report lists every one of the 32 769 blocks: on a busy
    // machine writing it takes longer than an ordinary command.
    const QJsonObject reading =
        m_rig.Sim(QStringLiteral("config cfg"), kSlowSimCommandMs * TimingSlack())
            .value(QStringLiteral("config"))
            .toObject();
    QCOMPARE(reading.value(QStringLiteral("blocks")).toArray().size(), bound / 512 + 1);
    QVERIFY(!reading.value(QStringLiteral("complete")).toBool());
}

// ---- Bulk transfer -----------------------------------------------------------------

void TestFileTransfers::bulkTransfer_data()
{
    QTest::addColumn<QString>("settings");   // the agent's bulk settings
    QTest::addColumn<QString>("bundleSize"); // setting.ini BundleSize
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("switchResult");
    QTest::addColumn<QString>("starts");     // window/block size of each start sent
    QTest::addColumn<QString>("blocks");     // number:length of each block sent
    QTest::addColumn<int>("windows");        // progress maximum (0: never told)
    QTest::addColumn<QList<int>>("counts");  // windows acknowledged, -1 failure

    QTest::newRow("1000 B, window 100: one block and the final one")
        << "{}" << "" << 1000 << 0 << 0 << "100/1452" << "1:1000 0:0" << 1 << QList<int>{1};
    QTest::newRow("2904 B, window 2: blocks 1, 2, then the final one")
        << "{}" << "2" << 2904 << 0 << 0 << "2/1452" << "1:1452 2:1452 0:0" << 2 << QList<int>{1, 2};
    QTest::newRow("a lost acknowledgement resends the window")
        << R"({"drop_acks": [{"block": 2, "times": 1}]})" << "2" << 2904 << 0 << 0 << "2/1452"
        << "1:1452 2:1452 1:1452 2:1452 0:0" << 2 << QList<int>{1, 2};
    QTest::newRow("five lost acknowledgements end the transfer")
        << R"({"drop_acks": [{"block": 2, "times": 5}]})" << "2" << 2904 << int(TZN_RET_TRANSFER_TIMEOUT) << 0
        << "2/1452" << Repeat(QStringLiteral("1:1452 2:1452"), 5) << 2 << QList<int>{-1};
    QTest::newRow("busy start proposing window 0: again with 1/512")
        << R"({"start_busy": 1, "propose": [0, 1452]})" << "" << 1000 << 0 << 0 << "100/1452 1/512"
        << "1:512 2:488 0:0" << 3 << QList<int>{1, 2, 3};
    QTest::newRow("busy start proposing block size 1000: again with 1/512")
        << R"({"start_busy": 1, "propose": [5, 1000]})" << "" << 1000 << 0 << 0 << "100/1452 1/512"
        << "1:512 2:488 0:0" << 3 << QList<int>{1, 2, 3};
    QTest::newRow("busy start proposing 2/512: again with those")
        << R"({"start_busy": 1, "propose": [2, 512]})" << "" << 1000 << 0 << 0 << "100/1452 2/512"
        << "1:512 2:488 0:0" << 2 << QList<int>{1, 2};
    QTest::newRow("always busy: ten starts, then -1")
        << R"({"start_busy": 50})" << "" << 1000 << -1 << 2 << Repeat(QStringLiteral("100/1452"), 10) << ""
        << 0 << QList<int>{-1};
    QTest::newRow("ready reply with window 0: -1")
        << R"({"window": 0})" << "" << 1000 << -1 << 0 << "100/1452" << "" << 0 << QList<int>{-1};
    QTest::newRow("ready reply with block size 1000: -1")
        << R"({"block_size": 1000})" << "" << 1000 << -1 << 0 << "100/1452" << "" << 0 << QList<int>{-1};
    QTest::newRow("start refused with status 5")
        << R"({"status": 5})" << "" << 1000 << int(TZN_RET_TRANSFER_FAILED) << 5 << "100/1452" << "" << 0
        << QList<int>{-1};
}

void TestFileTransfers::bulkTransfer()
{
    QFETCH(QString, settings);
    QFETCH(QString, bundleSize);
    QFETCH(int, size);
    QFETCH(int, result);
    QFETCH(int, switchResult);
    QFETCH(QString, starts);
    QFETCH(QString, blocks);
    QFETCH(int, windows);
    QFETCH(QList<int>, counts);

    QVERIFY(Sim(QStringLiteral("bulk_set bulk ") + settings).value(QStringLiteral("ok")).toBool());
    if (!bundleSize.isEmpty())
        m_services.m_settingIni.insert(0, bundleSize);
    const int retryLogged = TznLogCapture::CountLogLines(QStringLiteral("BulkFileTransfer RetryFail"));
    QSignalSpy progress(&m_store, &CTestStore::NotifyStatusFWUpdate);

    const QByteArray file = Pattern(size, 5);
    const StTznRetWithSwitchResult got = m_controller->SetBulkFile(Mac(kBulk), Bytes(file), file.size(), 1);
    QCOMPARE(got.result, result);
    QCOMPARE(got.switchResult, switchResult);
    QCOMPARE(m_services.FwMax(), windows);
    QCOMPARE(m_services.FwCounts(), counts);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), result == 0 ? qint64(size) : qint64(-1));
    QCOMPARE(TznLogCapture::CountLogLines(QStringLiteral("BulkFileTransfer RetryFail")),
             retryLogged + (result == int(TZN_RET_TRANSFER_TIMEOUT) ? 1 : 0));

    const QJsonObject report = BulkReport(kBulk);
    QCOMPARE(StartText(report.value(QStringLiteral("starts")).toArray()), starts);
    QCOMPARE(BlockText(report.value(QStringLiteral("blocks")).toArray()), blocks);
    const QJsonObject first = report.value(QStringLiteral("starts")).toArray().at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("b")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("c")).toInt(), size);
    if (result == 0) {
        QVERIFY(report.value(QStringLiteral("complete")).toBool());
        QVERIFY2(report.value(QStringLiteral("crc_ok")).toBool(), "size or CRC-32 differ at the agent");
        QCOMPARE(report.value(QStringLiteral("data_sha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex()));
    }
}

void TestFileTransfers::bundleSizeWindow_data()
{
    QTest::addColumn<QString>("bundleSize");
    QTest::addColumn<int>("window");

    QTest::newRow("not a number") << "abc" << 100;
    QTest::newRow("0 would divide by zero") << "0" << 100;
    QTest::newRow("above 100") << "101" << 100;
    QTest::newRow("negative") << "-3" << 100;
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("100") << "100" << 100;
    QTest::newRow("1") << "1" << 1;
}

void TestFileTransfers::bundleSizeWindow()
{
    QFETCH(QString, bundleSize);
    QFETCH(int, window);

    m_services.m_settingIni.insert(0, bundleSize);
    const QByteArray file = Pattern(3000, 9);
    QCOMPARE(m_controller->SetBulkFile(Mac(kBulk), Bytes(file), file.size(), 1).result, 0);
    const QJsonArray starts = BulkReport(kBulk).value(QStringLiteral("starts")).toArray();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.at(0).toObject().value(QStringLiteral("e")).toInt(), window);
}

// ---- Firmware update thread ------------------------------------------------------------

void TestFileTransfers::firmwareStartRefused_data()
{
    QTest::addColumn<bool>("withData");
    QTest::addColumn<int>("size");

    QTest::newRow("null data") << false << 100;
    QTest::newRow("size 0") << true << 0;
    QTest::newRow("negative size") << true << -1;
}

void TestFileTransfers::firmwareStartRefused()
{
    QFETCH(bool, withData);
    QFETCH(int, size);

    const QByteArray image = Pattern(100, 1);
    const StTznRetWithSwitchResult got =
        m_controller->StartFirmwareUpdateThread(Mac(kFw), withData ? Bytes(image) : nullptr, size);
    QCOMPARE(got.result, 2);
    QCOMPARE(got.switchResult, 0);
    QCOMPARE(got.otherError, 0);
    QVERIFY(!m_controller->IsFirmwareUpdateRunning());
    QCOMPARE(int(m_store.GetModelFwUpdateExec(kFw)), 0);
}

void TestFileTransfers::firmwareChoosesTransfer_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<int>("kind"); // 8 bulk transfer, else the kind of the image transfer
    QTest::addColumn<int>("size");

    QTest::newRow("update type 0: image head transfer") << "GRV7586-24G" << "" << 5 << 1500;
    QTest::newRow("bulk gate closed: block transfer") << "TZN7-8" << "Rev.1.00.00" << 0 << 1501;
    QTest::newRow("bulk gate open") << "GRV9768-10KZ" << "" << 8 << 3000;
    QTest::newRow("gate revision reached") << "TZN9" << "Rev.2.03.14" << 8 << 3001;
    QTest::newRow("gate revision not reached") << "TZN9" << "Rev.2.03.13" << 0 << 1502;
    QTest::newRow("gate revision unknown") << "TZN9" << "" << 0 << 1503;
}

void TestFileTransfers::firmwareChoosesTransfer()
{
    QFETCH(QString, model);
    QFETCH(QString, revision);
    QFETCH(int, kind);
    QFETCH(int, size);

    m_store.Add(kFw, model, revision);
    // A different image for every row, so that a transfer of an earlier row cannot pass for this one.
    const QByteArray image = Pattern(size, static_cast<uint32_t>(size));
    {
        // The caller's buffer is gone as soon as the start returns.
        std::vector<uint8_t> buffer(image.begin(), image.end());
        const StTznRetWithSwitchResult started =
            m_controller->StartFirmwareUpdateThread(Mac(kFw), buffer.data(), static_cast<int>(buffer.size()));
        QCOMPARE(started.result, 0);
        std::fill(buffer.begin(), buffer.end(), uint8_t(0xEE));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->IsFirmwareUpdateRunning(), 30000);
    const StTznRetWithSwitchResult done = m_controller->GetFirmwareUpdateResult();
    QCOMPARE(done.result, 0);
    QCOMPARE(int(m_store.GetModelFwUpdateExec(kFw)), 0);

    if (kind == 8) {
        const QJsonObject report = BulkReport(kFw);
        QVERIFY(report.value(QStringLiteral("complete")).toBool());
        QVERIFY(report.value(QStringLiteral("crc_ok")).toBool());
        QCOMPARE(report.value(QStringLiteral("data_sha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
    } else {
        const QJsonObject firmware = Sim(QStringLiteral("firmware fw")).value(QStringLiteral("firmware")).toObject();
        QCOMPARE(firmware.value(QStringLiteral("kind")).toInt(), kind);
        QCOMPARE(QByteArray::fromHex(firmware.value(QStringLiteral("image")).toString().toLatin1()), image);
        QVERIFY(BulkReport(kFw).isEmpty());
    }
}

void TestFileTransfers::firmwareSecondStartAndCancel()
{
    m_store.Add(kFw, QStringLiteral("GRV9768-10KZ"));
    // The update is held part-way, so it is still running, whatever the
    // machine's load, when the second start and the cancel come.
    m_controller->SetCancelWaitMs(60000);
    const int stall = m_store.StallNextProgress();
    const QByteArray image = Pattern(400000, 3);
    StTznRetWithSwitchResult got = m_controller->StartFirmwareUpdateThread(Mac(kFw), Bytes(image), image.size());
    QCOMPARE(got.result, 0);
    QVERIFY(m_store.WaitStalled(stall, 30000));

    got = m_controller->StartFirmwareUpdateThread(Mac(kFw), Bytes(image), image.size());
    QCOMPARE(got.result, -1);
    QCOMPARE(got.switchResult, 0);
    QCOMPARE(got.otherError, 9);
    QCOMPARE(int(m_store.GetModelFwUpdateExec(kFw)), 1);
    QVERIFY(m_controller->IsFirmwareUpdateRunning());

    std::atomic<int> cancelled{-99};
    CScopedThread canceller([&] { cancelled.store(m_controller->CancelFileTransfer(Mac(kFw))); },
                            [&] { m_store.ReleaseAll(); });
    QVERIFY(WaitUntil([&] { return CancelSent(m_rig.m_session.Log(QStringLiteral("fw"))); }, 30000));
    QCOMPARE(cancelled.load(), -99); // the cancel waits for the held update
    m_store.Release(stall);
    canceller.Join();
    // Once the update moves again it sees the cancel at its next step: the
    // update ends cancelled (7) with the image not whole. (How soon the
    // cancel returns then: bench_bulk_transfer.)
    QCOMPARE(cancelled.load(), 0);
    QVERIFY(!m_controller->IsFirmwareUpdateRunning());
    QCOMPARE(int(m_store.GetModelFwUpdateExec(kFw)), 0);
    const StTznRetWithSwitchResult ended = m_controller->GetFirmwareUpdateResult();
    QCOMPARE(ended.result, -1);
    QCOMPARE(ended.otherError, 7);
    QVERIFY(!BulkReport(kFw).value(QStringLiteral("complete")).toBool());
    m_controller->SetCancelWaitMs(CNetworkController::kCancelWaitMs);

    // The cancel is spent: the next transfer runs to its end.
    QVERIFY(Sim(QStringLiteral("bulk_set fw {}")).value(QStringLiteral("ok")).toBool());
    const QByteArray small = Pattern(5000, 4);
    QCOMPARE(m_controller->StartFirmwareUpdateThread(Mac(kFw), Bytes(small), small.size()).result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->IsFirmwareUpdateRunning(), 10000);
    QCOMPARE(m_controller->GetFirmwareUpdateResult().result, 0);
    QVERIFY(BulkReport(kFw).value(QStringLiteral("crc_ok")).toBool());
}

// Two switches take a transfer at the same time; the firmware update of one
// is cancelled. The bulk transfer to the other must run to its end. Both
// transfers are held part-way (they cannot end by themselves) until the
// cancel has reached the update's switch; then the other transfer goes on
// while the cancel is in force, and only after it has ended the update.
void TestFileTransfers::cancelLeavesOtherSwitchTransfer()
{
    m_store.Add(kFw, QStringLiteral("GRV9768-10KZ"));
    // Only the held transfers may end the cancel's wait.
    m_controller->SetCancelWaitMs(60000);
    const QByteArray image = Pattern(400000, 6);
    const int fwStall = m_store.StallNextProgress();
    QCOMPARE(m_controller->StartFirmwareUpdateThread(Mac(kFw), Bytes(image), image.size()).result, 0);
    QVERIFY(m_store.WaitStalled(fwStall, 30000));

    // The other switch's transfer runs on its own thread, as the bulk
    // operations do.
    const QByteArray file = Pattern(600000, 7);
    StTznRetWithSwitchResult other{-99, 0, 0};
    const int otherStall = m_store.StallNextProgress();
    CScopedThread worker([&] { other = m_controller->SetBulkFile(Mac(kBulk), Bytes(file), file.size(), 1); },
                         [&] { m_store.ReleaseAll(); });
    QVERIFY(m_store.WaitStalled(otherStall, 30000));

    // The cancel waits for the update to end, so it runs on a thread too.
    std::atomic<int> cancelled{-99};
    CScopedThread canceller([&] { cancelled.store(m_controller->CancelFileTransfer(Mac(kFw))); },
                            [&] { m_store.ReleaseAll(); });
    QVERIFY(WaitUntil([&] { return CancelSent(m_rig.m_session.Log(QStringLiteral("fw"))); }, 10000));

    m_store.Release(otherStall);
    worker.Join();
    QCOMPARE(other.result, 0);
    QCOMPARE(other.otherError, 0);
    const QJsonObject report = BulkReport(kBulk);
    QVERIFY(report.value(QStringLiteral("complete")).toBool());
    QVERIFY(report.value(QStringLiteral("crc_ok")).toBool());
    QCOMPARE(cancelled.load(), -99); // the update still holds: the cancel still waits
    QVERIFY(m_controller->IsFirmwareUpdateRunning());

    m_store.Release(fwStall);
    canceller.Join();
    QCOMPARE(cancelled.load(), 0);
    QVERIFY(!m_controller->IsFirmwareUpdateRunning());
    QCOMPARE(m_controller->GetFirmwareUpdateResult().otherError, 7);
    QVERIFY(!BulkReport(kFw).value(QStringLiteral("complete")).toBool());
}

// A cancel whose transfer does not end within the cancel's wait: transfers to
// other switches, and a later update of the same switch, are not failed by it.
void TestFileTransfers::cancelThatTimesOutLeavesNothingBehind()
{
    m_store.Add(kFw, QStringLiteral("GRV9768-10KZ"));
    m_controller->SetCancelWaitMs(300);
    const int stall = m_store.StallNextProgress();
    const QByteArray image = Pattern(100000, 8);
    QCOMPARE(m_controller->StartFirmwareUpdateThread(Mac(kFw), Bytes(image), image.size()).result, 0);
    QVERIFY(m_store.WaitStalled(stall, 30000));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(m_controller->CancelFileTransfer(Mac(kFw)), 0);
    QVERIFY(timer.elapsed() >= 300);
    QVERIFY(m_controller->IsFirmwareUpdateRunning());

    // While the cancelled update still hangs: another switch's transfer.
    const QByteArray file = Pattern(20000, 9);
    const StTznRetWithSwitchResult other = m_controller->SetBulkFile(Mac(kBulk), Bytes(file), file.size(), 1);
    QCOMPARE(other.result, 0);
    QCOMPARE(other.otherError, 0);

    // The cancelled update ends as cancelled once it moves again.
    m_store.Release(stall);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->IsFirmwareUpdateRunning(), 10000);
    QCOMPARE(m_controller->GetFirmwareUpdateResult().otherError, 7);
    m_controller->SetCancelWaitMs(CNetworkController::kCancelWaitMs);

    // A later update of the same switch runs to its end.
    const QByteArray small = Pattern(5000, 10);
    QCOMPARE(m_controller->StartFirmwareUpdateThread(Mac(kFw), Bytes(small), small.size()).result, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->IsFirmwareUpdateRunning(), 10000);
    QCOMPARE(m_controller->GetFirmwareUpdateResult().result, 0);
    QVERIFY(BulkReport(kFw).value(QStringLiteral("crc_ok")).toBool());
}

TZN_TEST_GUILESS_MAIN(TestFileTransfers)
#include "tst_file_transfers.moc"
