// The whole-map button on simulated switches (the demo network's layout of
// four switches with terminals, the PC on the core): the VLAN refresh reads
// the VLANs of every switch, the chosen reference node first, never starts a
// refresh for the PC's own interface, and the map opens afterwards; with
// every switch answering late, Escape leaves the progress dialog open and
// Cancel stops the refresh threads and ends it within its bound, and the map
// opens all the same; while it waits for the refresh threads, the worker
// sleeps until they end. The window lives in the near namespace of a private
// veth link, so its traffic reaches only the simulator. Needs root.

#include "log_capture.h"
#include "network_manager.h"
#include "private_home.h"
#include "sim_session.h"
#include "sim_window_start.h"
#include "timing_slack.h"
#include "tzn_standard_c_lib.h"
#include "tznmonitor.h"
#include "whole_map.h"
#include "whole_map_vlan_update_dialog.h"

#include "test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kSwitches = 4;
// Discovery and the first reading of every switch on a loaded machine.
constexpr int kSettleMs = 90000;

QByteArray MacOf(const QString &text)
{
    return QByteArray::fromHex(QString(text).remove(QLatin1Char(':')).toLatin1());
}

// The MAC of every VLAN read the simulator logged, in arrival order.
QStringList VlanReads(const QJsonArray &log)
{
    QStringList out;
    for (const QJsonValue &value : log) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("key")).toString().contains(QLatin1String("vlan")))
            out << entry.value(QStringLiteral("dst")).toString().toLower();
    }
    return out;
}

// The voluntary context switches of the process's thread of that name so
// far: how often it went to sleep. -1 when no such thread runs.
qint64 VoluntarySwitches(const QByteArray &threadName)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != threadName)
            continue;
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return -1;
}

CWholeMap *OpenMap()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *map = qobject_cast<CWholeMap *>(widget); map && map->isVisible())
            return map;
    }
    return nullptr;
}

} // namespace

class TestWholeMapVlan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void refreshReadsEverySwitchReferenceFirst();
    void cancelEndsWithinBoundAndMapOpens();
    void waitSleepsUntilRefreshThreadsEnd();

private:
    CNetworkManager *Manager() const { return m_window->GetCNetworkManager(); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSimSession> m_sim;
    std::unique_ptr<TZNmonitor> m_window;
    QStringList m_switchMacs;   // "02:..", as the simulator writes them
    QTimer m_boxCloser;
};

void TestWholeMapVlan::initTestCase()
{
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    TznLogCapture::Install();
    const QByteArray nearMac = CNetnsLink().Mac(CNetnsLink::eNear);
    QByteArray scenario;
    QString error;
    QVERIFY2(MakeDemoScenario(kSwitches, nearMac, &scenario, &error), qPrintable(error));
    for (const QJsonValue &agent : QJsonDocument::fromJson(scenario).object().value(QStringLiteral("agents")).toArray())
        m_switchMacs << agent.toObject().value(QStringLiteral("mac")).toString().toLower();
    QCOMPARE(m_switchMacs.size(), kSwitches);

    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && UsePrivateHome(m_home->path()));
    // The window's message boxes would wait for a user; the progress dialog
    // and the map, modal as well, stay.
    connect(&m_boxCloser, &QTimer::timeout, this, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->close();
    });
    m_boxCloser.start(100);
    m_sim = std::make_unique<CSimSession>();
    QVERIFY2(m_sim->Start(scenario, &error, 900), qPrintable(error));
    QSettings settings;
    settings.setValue(QStringLiteral("NetworkIF"), m_sim->NearMac());
    settings.setValue(QStringLiteral("MoniTimeIntSlave"), 2);

    m_window = std::make_unique<TZNmonitor>();
    QList<StSlaveConnectInfo> switches;
    QVERIFY(QTest::qWaitFor(
        [&] {
            Manager()->GetSlaveConnectInfoList(switches);
            return Manager()->IsNetworkSettled() && switches.size() == kSwitches;
        },
        kSettleMs));
    // Every switch is in the compared network, and the reference node can be
    // chosen among them.
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    QVERIFY(combo);
    QTRY_VERIFY_WITH_TIMEOUT(combo->findData(MacOf(m_switchMacs.last())) >= 0, kSettleMs);
}

void TestWholeMapVlan::cleanupTestCase()
{
    m_window.reset();
    if (m_sim)
        m_sim->Stop();
    TznLogCapture::Restore();
}

void TestWholeMapVlan::cleanup()
{
    if (CWholeMap *map = OpenMap())
        map->close();
    if (m_sim)
        for (const QString &mac : qAsConst(m_switchMacs))
            m_sim->Command(QStringLiteral("delay %1 0").arg(mac));
    // The refresh threads of a cancelled run end at their next stop check.
    if (m_window)
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->IsFinishVlanInfoUpdateThread(false), 60000);
}

void TestWholeMapVlan::refreshReadsEverySwitchReferenceFirst()
{
    // The last switch of the scenario hangs below the core: as reference
    // node it comes first although the compared list names the core first.
    const QString reference = m_switchMacs.last();
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    combo->setCurrentIndex(combo->findData(MacOf(reference)));
    QVERIFY(m_sim->Clear());
    TznLogCapture::Clear();

    m_window->on_WholeMapButton();

    // Every switch's VLANs were read on the wire. (The refresh threads run
    // side by side, so the order in which their first requests arrive is
    // not fixed; the order of the starts is the program's.)
    const QStringList reads = VlanReads(m_sim->Log());
    for (const QString &mac : qAsConst(m_switchMacs))
        QVERIFY2(reads.contains(mac), qPrintable(mac));
    // The reference node is started first, each device once, the PC's own
    // interface never.
    QStringList started;
    for (const QString &line : TznLogCapture::LogLines()) {
        const int at = line.indexOf(QStringLiteral("CWholeMapVlanIdUpdateConfirmThread::Get VlanID Get Mac: "));
        if (at >= 0)
            started << line.mid(line.lastIndexOf(QLatin1Char(' ')) + 1).toLower();
    }
    QCOMPARE(started.first(), reference);
    QCOMPARE(started.removeDuplicates(), 0);
    QVERIFY(!started.contains(QString::fromLatin1(m_sim->NearMac().toHex(':'))));
    QVERIFY(!TznLogCapture::FindLogLine(QStringLiteral("CWholeMapVlanIdUpdateConfirmThread::run thread finish")).isEmpty());

    // The map opens on the reference node.
    CWholeMap *map = OpenMap();
    QVERIFY(map);
    QVERIFY(!map->NodeInfoList().isEmpty());
    QCOMPARE(map->NodeInfoList().first().m_macAddr, MacOf(reference));
}

void TestWholeMapVlan::cancelEndsWithinBoundAndMapOpens()
{
    // Every switch answers 20 s late: the refresh threads wait on their
    // requests.
    for (const QString &mac : qAsConst(m_switchMacs))
        QVERIFY(m_sim->Command(QStringLiteral("delay %1 20000").arg(mac)).value(QStringLiteral("ok")).toBool());
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    combo->setCurrentIndex(combo->findData(MacOf(m_switchMacs.first())));
    TznLogCapture::Clear();

    QElapsedTimer sinceCancel;
    bool escapeKeptOpen = false;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<CWholeMapVlanIdUpdateMessageDialog *>(QApplication::activeModalWidget());
        if (!dialog || sinceCancel.isValid())
            return;
        // Once the refresh threads run (the requests are on their way).
        if (TznLogCapture::FindLogLine(QStringLiteral("VlanID Get Start Count")).isEmpty())
            return;
        QTest::keyClick(dialog, Qt::Key_Escape);
        escapeKeptOpen = QApplication::activeModalWidget() == dialog && dialog->isVisible();
        sinceCancel.start();
        dialog->findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
    });
    user.start(20);
    m_window->on_WholeMapButton();
    user.stop();

    QVERIFY(sinceCancel.isValid());
    const qint64 took = sinceCancel.elapsed();
    qInfo("Cancel closed the dialog after %lld ms", static_cast<long long>(took));
    QVERIFY(escapeKeptOpen);
    // Within the dialog's bound and the worker's last turn, with room for a
    // loaded machine: well before the answers, which come 20 s late.
    QVERIFY2(took < CWholeMapVlanIdUpdateConfirmThread::kCancelWaitMs + 10000,
             qPrintable(QStringLiteral("Cancel took %1 ms").arg(took)));
    QVERIFY(TznLogCapture::FindLogLine(QStringLiteral("CWholeMapVlanIdUpdateConfirmThread::run thread finish")).isEmpty());
    QVERIFY(OpenMap());
    // The stop reached the requests the refresh threads were waiting on:
    // they ended before the dialog closed, not 20 s later with the
    // answers (nor after every part's retries of every switch in turn).
    QVERIFY(TznLogCapture::FindLogLine(QStringLiteral("not waited for")).isEmpty());
    // (An ended thread is reaped a moment after its end.)
    QTRY_VERIFY_WITH_TIMEOUT(Manager()->IsFinishVlanInfoUpdateThread(false), 10000 * TimingSlack());
}

void TestWholeMapVlan::waitSleepsUntilRefreshThreadsEnd()
{
    // Every answer comes 1.5 s late: the refresh of the four switches, one
    // request at a time, lasts several seconds, all of which the worker
    // spends waiting for the refresh threads to end.
    for (const QString &mac : qAsConst(m_switchMacs))
        QVERIFY(m_sim->Command(QStringLiteral("delay %1 1500").arg(mac)).value(QStringLiteral("ok")).toBool());
    auto *combo = m_window->findChild<QComboBox *>(QStringLiteral("comboBoxReferenceNode"));
    combo->setCurrentIndex(combo->findData(MacOf(m_switchMacs.first())));
    TznLogCapture::Clear();

    // The worker's thread, as Qt names it after its class.
    const QByteArray worker = QByteArray("CWholeMapVlanIdUpdateConfirmThread").left(15);
    constexpr qint64 kWindowMs = 1000;
    QElapsedTimer window;
    qint64 first = -1;
    qint64 sleeps = -1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (sleeps >= 0 || TznLogCapture::FindLogLine(QStringLiteral("VlanID Get Start Count")).isEmpty()
            || !TznLogCapture::FindLogLine(QStringLiteral("run thread finish")).isEmpty())
            return;
        const qint64 now = VoluntarySwitches(worker);
        if (now < 0)
            return;
        if (!window.isValid()) {
            window.start();
            first = now;
        } else if (window.elapsed() >= kWindowMs) {
            sleeps = now - first;
        }
    });
    watch.start(20);
    m_window->on_WholeMapButton();
    watch.stop();

    // It went to sleep once per refresh thread's end (and for the odd
    // wake-up of every worker), not once per short turn.
    QVERIFY2(sleeps >= 0, "the refresh ended before a second of waiting was seen");
    qInfo("the worker slept %lld times in %lld ms", static_cast<long long>(sleeps),
          static_cast<long long>(window.elapsed()));
    QVERIFY2(sleeps <= 2 * kSwitches, qPrintable(QStringLiteral("slept %1 times").arg(sleeps)));
    // It saw the end, and the map opened.
    QVERIFY(!TznLogCapture::FindLogLine(QStringLiteral("CWholeMapVlanIdUpdateConfirmThread::run thread finish")).isEmpty());
    QVERIFY(OpenMap());
}

TZN_TEST_MAIN(TestWholeMapVlan)
#include "tst_whole_map_vlan.moc"
