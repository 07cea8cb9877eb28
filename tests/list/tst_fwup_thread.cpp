// The bulk firmware update thread against simulated switches on a private
// link: the simulator takes the images, checks size and CRC, restarts
// (answering nothing for a while) and then reports the revision its own
// header reader finds in the image. The thread's counterpart is a small
// receiver that stores each status in the record, as the dialog does.

#include "fw_image_builder.h"
#include "firmware_image.h"
#include "fwup_thread.h"
#include "network_controller.h"
#include "private_home.h"
#include "race_detector_handover.h"
#include "sim_rig.h"
#include "timing_slack.h"
#include "tzn_device_records.h"

#include "test_main.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// The engine's reply time-out in the test: 1.5 s a try, two tries a read.
constexpr int kTimeoutPercent = 50;
// A restart that outlasts a whole revision read, so that the thread sees it.
const int kRestartSeconds = 4;

QByteArray MacOf(int n)
{
    return QByteArray::fromHex(QByteArray("0240000000") + QByteArray::number(n, 16).rightJustified(2, '0'));
}

} // namespace

// The dialog's side: the four control signals, the record store of each
// status and the abort notice (which comes on the worker thread).
class CStatusReceiver : public QObject
{
    Q_OBJECT
public:
    QList<StFwupTargetInfo *> m_targets;
    QMap<QByteArray, QList<int>> m_sequences;
    std::atomic<int> m_abortComplete{0};
    // Runs in the slot, on the GUI thread, after the status was stored.
    std::function<void(const QByteArray &, int)> m_onStatus;

    QString Sequence(const QByteArray &mac) const
    {
        QStringList parts;
        for (int s : m_sequences.value(mac))
            parts << QString::number(s);
        return parts.join(QLatin1Char(','));
    }

#ifdef TZN_RACE_DETECTOR
    // As the dialog's: the thread's status calls.
    bool event(QEvent *event) override
    {
        TznHandoverAcquireBeforeMetaCall(this, event);
        return QObject::event(event);
    }
#endif

signals:
    void Signal_Start();
    void Signal_Stop();
    void Signal_Pause();
    void Signal_Resume();

public slots:
    // As the dialog's: the thread's arguments by reference, under the
    // hand-over the thread tells the race detector.
    void Slot_ChangeStatus(const QByteArray &mac, const SLAVES_FWUPDATE_STATUS &status)
    {
        const TznHandoverScope handover(static_cast<const QObject *>(this));
        for (StFwupTargetInfo *target : m_targets) {
            if (target->Mac == mac)
                target->Status = status;
        }
        m_sequences[mac] << status;
        if (m_onStatus)
            m_onStatus(mac, status);
    }
    void Slot_AbortComplete() { m_abortComplete.store(1); }
};

class TestFwupThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void threeSwitches();
    void scenarios_data();
    void scenarios();

private:
    // Starts the simulator with the agents and a controller against it.
    bool StartRig(const QJsonArray &agents);
    // Runs the thread over the targets until it has ended.
    void Run(CStatusReceiver &receiver, bool confirm, qint64 limitMs);
    StFwupTargetInfo *Target(int n, const QString &model, const QString &current, const QString &image,
                             const QString &fileRevision);
    QString Build(const QString &name, const QStringList &arguments);
    QJsonArray Log(int n) { return m_rig.m_session.Log(CSimSession::MacText(MacOf(n))); }
    bool AskedForRevision(int n);
    bool SentAnything(int n);

    QTemporaryDir m_dir;
    QMap<QString, QString> m_images;   // name -> path
    CSimRig m_rig;
    std::vector<std::unique_ptr<StFwupTargetInfo>> m_records;
    bool m_simReady = false;
};

QString TestFwupThread::Build(const QString &name, const QStringList &arguments)
{
    return BuildFirmwareImage(m_dir.filePath(name + QStringLiteral(".bin")), arguments);
}

void TestFwupThread::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(UsePrivateHome(m_dir.filePath(QStringLiteral("home"))));
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    const QList<QPair<QString, QStringList>> images{
        {"kz", {"--model", "GRV9768-10KZ", "--fields", "2,1,5,0", "--size", "20000"}},
        {"kz-b100", {"--model", "GRV9768-10KZ", "--fields", "1,2,3,100", "--size", "9000", "--seed", "2"}},
        {"kz-other", {"--model", "GRV9768-10KZ", "--fields", "2,1,5,0", "--code", "OWJ8"}},
        {"g5", {"--model", "GRV6958-5G", "--fields", "3,0,2,0", "--size", "6000", "--seed", "3"}},
        {"px", {"--model", "GRV5897-8G", "--fields", "1,3,0,0"}},
    };
    for (const auto &image : images) {
        const QString path = Build(image.first, image.second);
        QVERIFY2(!path.isEmpty(), qPrintable(image.first));
        m_images.insert(image.first, path);
    }
    m_simReady = true;
}

void TestFwupThread::cleanup()
{
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
    m_records.clear();
}

bool TestFwupThread::StartRig(const QJsonArray &agents)
{
    const QByteArray scenario = QJsonDocument(QJsonObject{{"agents", agents}}).toJson(QJsonDocument::Compact);
    QString error;
    if (!m_rig.StartSession(scenario, 600, &error)) {
        qWarning() << error;
        return false;
    }
    m_rig.m_services.m_store = &m_rig.m_store;
    CNetworkController *controller = m_rig.StartController<CNetworkController>(&error);
    if (!controller) {
        qWarning() << error;
        return false;
    }
    controller->SetTimeoutPercent(kTimeoutPercent);
    return true;
}

StFwupTargetInfo *TestFwupThread::Target(int n, const QString &model, const QString &current, const QString &image,
                                         const QString &fileRevision)
{
    m_records.emplace_back(new StFwupTargetInfo);
    StFwupTargetInfo *t = m_records.back().get();
    t->Mac = MacOf(n);
    t->ModelName = model;
    t->SystemName = QStringLiteral("sw%1").arg(n);
    t->CurrentRevision = current;
    t->FWFilePath = m_images.value(image);
    t->FWFileRevision = fileRevision;
    m_rig.m_store.Add(t->Mac, model, current);
    return t;
}

void TestFwupThread::Run(CStatusReceiver &receiver, bool confirm, qint64 limitMs)
{
    // The dialog holds the other workers idle for the whole run; the revision
    // reads are let through.
    m_rig.m_services.m_idle.store(true);
    CFwupThread thread(&receiver, &receiver.m_targets);
    thread.SetConfirmRevision(confirm);
    thread.SetConfirmLimitMs(limitMs);
    emit receiver.Signal_Start();
    QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), 120000 * TimingSlack());
    m_rig.m_services.m_idle.store(false);
}

bool TestFwupThread::AskedForRevision(int n)
{
    for (const QJsonValue &entry : Log(n)) {
        if (entry.toObject().value(QStringLiteral("key")).toString() == QLatin1String("firmware-revision"))
            return true;
    }
    return false;
}

bool TestFwupThread::SentAnything(int n)
{
    for (const QJsonValue &value : Log(n)) {
        const QJsonObject entry = value.toObject();
        const int kind = entry.value(QStringLiteral("kind")).toInt();
        const int subtype = entry.value(QStringLiteral("subtype")).toInt();
        if (kind == 8 || kind == 5 || (kind == 0 && (subtype == 2 || subtype == 4)))
            return true;
    }
    return false;
}

QJsonObject Agent(int n, const QString &model, const QString &revision, const QJsonObject &extra = {})
{
    QJsonObject agent{{"name", QStringLiteral("sw%1").arg(n)},
                      {"mac", CSimSession::MacText(MacOf(n))},
                      {"model", model},
                      {"restart_silence", kRestartSeconds * TimingSlack()},
                      {"params", QJsonArray{QJsonObject{{"key", "firmware-revision"}, {"value", revision}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        agent.insert(it.key(), it.value());
    return agent;
}

void TestFwupThread::threeSwitches()
{
    REQUIRE_SIM();
    const QString model = QStringLiteral("GRV9768-10KZ");
    QVERIFY(StartRig({Agent(1, model, "Rev.1.00.00"), Agent(2, model, "Rev.1.00.00"), Agent(3, model, "Rev.2.01.04")}));
    CStatusReceiver receiver;
    for (int n = 1; n <= 3; ++n)
        receiver.m_targets << Target(n, model, n == 3 ? "Rev.2.01.04" : "Rev.1.00.00", "kz", "Rev.2.01.05");
    Run(receiver, true, CFwupThread::kConfirmLimitMs);

    QFile file(m_images.value("kz"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(receiver.Sequence(MacOf(n)), QStringLiteral("1,2,6,7"));
        const QJsonObject bulk = m_rig.Sim("bulk sw" + QString::number(n)).value("bulk").toObject();
        QCOMPARE(bulk.value("data_sha256").toString(), sha);
        QCOMPARE(bulk.value("crc_ok").toBool(), true);
        StModelDetailInfo detail;
        m_rig.m_store.GetModelDetailInfo(MacOf(n), detail);
        QCOMPARE(detail.GetFirmwareRevision(), QStringLiteral("Rev.2.01.05"));
        QCOMPARE(receiver.m_targets.at(n - 1)->Revision, QStringLiteral("Rev.2.01.05"));
    }
    // Every transfer ended before the first revision read.
    const QJsonArray log = m_rig.m_session.Log();
    int lastFinalBlock = -1;
    int firstRead = -1;
    for (int i = 0; i < log.size(); ++i) {
        const QJsonObject entry = log.at(i).toObject();
        if (entry.value("kind").toInt() == 8 && entry.value("subtype").toInt() == 2
            && entry.value("body").toObject().value("b").toInt() == 0)
            lastFinalBlock = i;
        if (firstRead < 0 && entry.value("key").toString() == QLatin1String("firmware-revision"))
            firstRead = i;
    }
    QVERIFY(lastFinalBlock >= 0 && firstRead >= 0);
    QVERIFY2(lastFinalBlock < firstRead, qPrintable(QStringLiteral("%1 %2").arg(lastFinalBlock).arg(firstRead)));
}

// Each row: the agents (number, model, revision held, scenario extras), the
// targets (number, image, file revision; the current revision is the one
// the agent holds), the run's settings, what the receiver does on a status,
// and the status sequence each switch gets.
void TestFwupThread::scenarios_data()
{
    QTest::addColumn<QJsonArray>("agents");
    QTest::addColumn<QStringList>("targets");   // "n|image|file revision"
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("action");        // "", "stop@n:1", "pause@n:6:ms"
    QTest::addColumn<QStringList>("expected");  // "n|sequence|check"

    const QString kz = QStringLiteral("GRV9768-10KZ");
    const QString unknown = FwUnknownRevisionText();
    const int fullLimit = int(CFwupThread::kConfirmLimitMs);

    QTest::newRow("already current, build included")
        << QJsonArray{Agent(1, kz, "Rev.1.02.03 (build 100)"), Agent(2, kz, "Rev.1.02.03")}
        << QStringList{"1|kz-b100|Rev.1.02.03 (build 100)", "2|kz-b100|Rev.1.02.03 (build 100)"} << true
        << fullLimit << QString() << QStringList{"1|9,10|untouched", "2|1,2,6,7|"};
    QTest::newRow("confirm off")
        << QJsonArray{Agent(1, kz, "Rev.1.00.00")} << QStringList{"1|kz|Rev.2.01.05"} << false << fullLimit
        << QString() << QStringList{"1|1,3|no read"};
    QTest::newRow("rejected image, older method")
        << QJsonArray{Agent(1, "GRV6958-5G", "Rev.3.00.01", {{"fw_apply", "keep"}})}
        << QStringList{"1|g5|Rev.3.00.02"} << true << 20000 << QString() << QStringList{"1|1,2,6,11|"};
    QTest::newRow("silent after the restart")
        << QJsonArray{Agent(1, kz, "Rev.1.00.00", {{"restart_silence", 3600}})}
        << QStringList{"1|kz|Rev.2.01.05"} << true << 5000 << QString() << QStringList{"1|1,2,6,12|"};
    {
        // Eight switches never come back; the ninth does after its restart
        // and must be asked again within its limit, whatever the others cost.
        // The limit is what the ninth would wait behind the eight if their
        // reads went one at a time (eight read time-outs of 3 s, 24 s), less
        // a margin; its own restart (4 s) and a poll (1 s) are well inside.
        // The run is stopped once the ninth is final: the eight are still
        // being checked then.
        QJsonArray agents;
        QStringList targets;
        QStringList expected;
        for (int n = 1; n <= 9; ++n) {
            agents << Agent(n, kz, "Rev.1.00.00", n < 9 ? QJsonObject{{"restart_silence", 3600}} : QJsonObject{});
            targets << QStringLiteral("%1|kz|Rev.2.01.05").arg(n);
            expected << QStringLiteral("%1|%2|").arg(n).arg(n < 9 ? "1,2,6,8" : "1,2,6,7");
        }
        QTest::newRow("silent switches hold up no other") << agents << targets << true << 20000
                                                          << QStringLiteral("stop@9:7") << expected;
    }
    QTest::newRow("unknown file revision")
        << QJsonArray{Agent(1, kz, "Rev.1.00.00")} << QStringList{"1|kz|" + unknown} << true << fullLimit << QString()
        << QStringList{"1|1,2,6,13|no read"};
    QTest::newRow("stop during a transfer")
        << QJsonArray{Agent(1, kz, "Rev.1.00.00"), Agent(2, kz, "Rev.1.00.00"), Agent(3, kz, "Rev.1.00.00")}
        << QStringList{"1|kz|Rev.2.01.05", "2|kz|Rev.2.01.05", "3|kz|Rev.2.01.05"} << true << fullLimit
        << QStringLiteral("stop@2:1") << QStringList{"1|1,2|no read", "2|1,2|no read", "3|5|untouched"};
    QTest::newRow("pause during the check")
        << QJsonArray{Agent(1, kz, "Rev.1.00.00", {{"restart_silence", 10}})} << QStringList{"1|kz|Rev.2.01.05"}
        << true << 6000 << QStringLiteral("pause@1:6:9000") << QStringList{"1|1,2,6,7|"};
    QTest::newRow("image of another model")
        << QJsonArray{Agent(1, kz, "Rev.1.00.00")} << QStringList{"1|kz-other|Rev.2.01.05"} << true << fullLimit
        << QString() << QStringList{"1|1,4|untouched error 12"};
    QTest::newRow("model without firmware update")
        << QJsonArray{Agent(1, "GRV5897-8G", "Rev.1.00.00")} << QStringList{"1|px|Rev.1.03.00"} << true
        << fullLimit << QString() << QStringList{"1|1,4|untouched error 11"};
}

void TestFwupThread::scenarios()
{
    REQUIRE_SIM();
    QFETCH(QJsonArray, agents);
    QFETCH(QStringList, targets);
    QFETCH(bool, confirm);
    QFETCH(int, limitMs);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);

    QVERIFY(StartRig(agents));
    CStatusReceiver receiver;
    for (const QString &row : targets) {
        const QStringList f = row.split(QLatin1Char('|'));
        const int n = f.at(0).toInt();
        QString model;
        QString current;
        for (const QJsonValue &a : agents) {
            const QJsonObject agent = a.toObject();
            if (agent.value("name").toString() == QStringLiteral("sw%1").arg(n)) {
                model = agent.value("model").toString();
                current = agent.value("params").toArray().first().toObject().value("value").toString();
            }
        }
        receiver.m_targets << Target(n, model, current, f.at(1), f.at(2));
    }

    // The receiver's action, once: a stop when a switch enters a status
    // (its transfer, or its final status), or a pause when it enters the
    // revision check. The pause outlasts the switch's limit, and the switch
    // is still restarting when it ends: only a check clock that stood still
    // during the pause lets it finish.
    bool done = false;
    if (!action.isEmpty()) {
        const QStringList a = action.split(QRegularExpression(QStringLiteral("[@:]")));
        const QByteArray mac = MacOf(a.at(1).toInt());
        const int at = a.at(2).toInt();
        const int holdMs = a.size() > 3 ? a.at(3).toInt() : 0;
        receiver.m_onStatus = [&, mac, at, holdMs, a](const QByteArray &which, int status) {
            if (done || which != mac || status != at)
                return;
            done = true;
            if (a.at(0) == QLatin1String("stop")) {
                emit receiver.Signal_Stop();
            } else {
                emit receiver.Signal_Pause();
                // The pause itself is what is tested: it outlasts the limit.
                QTimer::singleShot(holdMs, &receiver, [&receiver] { emit receiver.Signal_Resume(); });
            }
        };
    }
    Run(receiver, confirm, limitMs);

    for (const QString &row : expected) {
        const QStringList f = row.split(QLatin1Char('|'));
        const int n = f.at(0).toInt();
        QCOMPARE(receiver.Sequence(MacOf(n)), f.at(1));
        const QString check = f.at(2);
        if (check.contains(QLatin1String("no read")))
            QVERIFY2(!AskedForRevision(n), qPrintable(row));
        if (check.contains(QLatin1String("untouched"))) {
            QVERIFY2(!SentAnything(n), qPrintable(row));
            QVERIFY2(!AskedForRevision(n), qPrintable(row));
        }
        const int error = check.section(QLatin1String("error "), 1).toInt();
        if (error)
            QCOMPARE(receiver.m_targets.at(n - 1)->OtherError, error);
    }
    if (action.startsWith(QLatin1String("stop")))
        QCOMPARE(receiver.m_abortComplete.load(), 1);
}

TZN_TEST_MAIN(TestFwupThread)
#include "tst_fwup_thread.moc"
