// The main window and the PC's Dante software: at start the adapter that
// the CMM service names as the Dante primary interface is opened in place of
// the saved one, a later pick moves the Dante primary there (keeping the
// secondary), and a service that never answers is waited for once at the
// start, up to the configuration's bound, and beside the window at a pick:
// the window's event loop turns while the pick waits. (How long either
// costs is a figure of bench_window_responsiveness.) Runs in a network
// namespace of its own with the stand-in CMM service; needs root.
//
// Then Dante through the program's own start-up and interface changes: a
// simulated Dante device published on a real avahi-daemon (avahi_rig.h),
// its interfaces told by the stand-in ConMon service, seen behind a port of
// a simulated switch; the window lives in the daemon's namespace. Its name
// reaches the store after the start, and again after a change of interface
// and back.

#include "../dante/avahi_rig.h"
#include "../dante/cmm_service_rig.h"
#include "../dante/conmon_service_rig.h"
#include "dante_far_switch.h"
#include "dante_interface_config.h"
#include "gui_turn.h"
#include "log_capture.h"
#include "model_info.h"
#include "network_controller.h"
#include "network_manager.h"
#include "private_home.h"
#include "test_helpers.h"
#include "timing_slack.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace {

bool Ip(const QStringList &args)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), args);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

QString MacText(int last)
{
    return QStringLiteral("02:52:bb:00:00:%1").arg(last, 2, 10, QLatin1Char('0'));
}

QByteArray Mac(int last)
{
    return QByteArray::fromHex(MacText(last).remove(QLatin1Char(':')).toLatin1());
}

// The Dante device of the stand-in ConMon service, by its first interface.
const char *const kDevice = "amp-1";
const QByteArray kDeviceMac = QByteArray::fromHex("001dc1000001");
const QByteArray kSwitchMac = QByteArray::fromHex("025400000001");

// Holds the interface change's thread at its line that the CMM service did
// not answer (the change is still under way there) until the GUI thread has
// run an event, which notes whether the window still saw the change running.
// A GUI thread that waited for the change would never get to that event.
std::atomic<bool> g_holdChange{false};
std::atomic<int> g_heldChanges{0};
std::atomic<bool> g_guiTurnedWhileChanging{false};
std::atomic<bool> g_changeRunningOnTurn{false};
std::atomic<TZNmonitor *> g_changingWindow{nullptr};
QtMessageHandler g_handlerBeforeHold = nullptr;

void HoldChangeAtNoAnswer(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_handlerBeforeHold)
        g_handlerBeforeHold(type, context, text);
    if (!g_holdChange.load() || QThread::currentThread() == qApp->thread()
        || !text.contains(QLatin1String("ConfigureDanteInterfaces: no answer from the CMM service"))
        || g_heldChanges.fetch_add(1) != 0)
        return;
    g_guiTurnedWhileChanging.store(GuiThreadTurnsWhilePending([] {
        if (TZNmonitor *window = g_changingWindow.load())
            g_changeRunningOnTurn.store(window->IsNetworkIFChangeRunning());
    }));
}

} // namespace

class TestDanteStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsOnTheDantePrimary();
    void pickMovesThePrimaryAndKeepsTheSecondary();
    void silentServiceIsWaitedForOnceAtTheStart();
    void pickWaitsBesideTheWindowAndRefusesASecond();
    void deviceNameReachesTheStoreAfterStartAndChangeBack();

private:
    QString Name(int i) const { return QStringLiteral("tzd%1n%2").arg(::getpid()).arg(i); }
    QJsonObject Service() const;
    QComboBox *Box() const { return m_window->findChild<QComboBox *>(QStringLiteral("comboBoxNetworkIF")); }
    // The store's Dante name of the device ("" while it has none).
    QString StoredDanteName() const;
    // The far switch is in the window's compared network, as a switch: its
    // events count from now on (the window drops those of devices it does
    // not know yet).
    bool SwitchKnown() const;
    // A user's pick in the box, its question answered Yes; waits until the
    // change has ended.
    bool PickAndWait(int index);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<TZNmonitor> m_window;
    CCmmServiceRig m_rig;
    QTimer m_closer;
    // Questions of the window: answered Yes when set, else closed.
    bool m_answerYes = false;
    std::unique_ptr<CAvahiRig> m_avahi;
    QString m_avahiMissing;
    std::unique_ptr<CConmonServiceRig> m_conmon;
    std::unique_ptr<CDanteFarSwitch> m_switch;
    int m_ownNamespace = -1;
};

QString TestDanteStartup::StoredDanteName() const
{
    StDanteInfo dante;
    if (!m_window || m_window->GetCModelInfo()->GetDanteInfo(kDeviceMac, dante) != 0)
        return QString();
    return dante.GetDeviceName();
}

bool TestDanteStartup::SwitchKnown() const
{
    QList<StCompareMatchInfo> compared;
    m_window->GetCNetworkManager()->GetCompareMatchInfoList(compared);
    const bool listed = std::any_of(compared.begin(), compared.end(), [](const StCompareMatchInfo &m) {
        return m.GetMacAddr() == kSwitchMac || m.GetParentMacAddr() == kSwitchMac;
    });
    const int kind = m_window->GetCModelInfo()->GetModelType(kSwitchMac);
    return listed && (kind == 0 || kind == 2);
}

bool TestDanteStartup::PickAndWait(int index)
{
    m_answerYes = true;
    Box()->setCurrentIndex(index);
    m_answerYes = false;
    QElapsedTimer t;
    t.start();
    while (m_window->IsNetworkIFChangeRunning() && t.elapsed() < 20000 * TimingSlack())
        QTest::qWait(20);
    return !m_window->IsNetworkIFChangeRunning() && Box()->currentIndex() == index;
}

QJsonObject TestDanteStartup::Service() const
{
    QJsonObject config = CCmmServiceRig::RedundantPc();
    config.insert(QStringLiteral("interfaces"),
                  QJsonArray{QJsonArray{Name(0), MacText(1)}, QJsonArray{Name(1), MacText(2)},
                             QJsonArray{Name(2), MacText(3)}});
    // Primary on the second adapter, secondary on the third.
    config.insert(QStringLiteral("current"), QJsonArray{Name(1), Name(2)});
    return config;
}

void TestDanteStartup::initTestCase()
{
    const QString why = CCmmServiceRig::EnterPrivateNetwork();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    // Three adapters, each one end of a veth pair whose other end is down.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("add"), Name(i), QStringLiteral("address"), MacText(i + 1),
                    QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                    Name(i) + QStringLiteral("p")}));
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), Name(i), QStringLiteral("up")}));
    }
    // The daemons of the Dante device's test start first: the system bus's
    // address is read once per process, at the first DNS-SD use, and the
    // windows before that test browse already.
    m_avahiMissing = CAvahiRig::MissingPrerequisite();
    if (m_avahiMissing.isEmpty()) {
        m_avahi = std::make_unique<CAvahiRig>();
        const QString error = m_avahi->Start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(UsePrivateHome(m_home->path()));
    // The saved choice is the first adapter.
    QSettings().setValue(QStringLiteral("NetworkIF"), Mac(1));
    connect(&m_closer, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (m_answerYes && box->button(QMessageBox::Yes))
            box->button(QMessageBox::Yes)->click();
        else
            box->close();
    });
    m_closer.start(20);
    TznLogCapture::Install();
}

void TestDanteStartup::cleanupTestCase()
{
    m_window.reset();
    TznLogCapture::Restore();
    m_rig.Stop();
    m_switch.reset();
    m_conmon.reset();
    m_avahi.reset();
    if (m_ownNamespace >= 0) {
        ::setns(m_ownNamespace, CLONE_NEWNET);
        ::close(m_ownNamespace);
    }
}

void TestDanteStartup::startsOnTheDantePrimary()
{
    if (!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1")))
        QSKIP("no DNS-SD client library: the window has no Dante support here");
    QCOMPARE(m_rig.Start(Service()), QString());
    m_window = std::make_unique<TZNmonitor>();
    QVERIFY(m_window->IsDanteEnable());
    QCOMPARE(Box()->currentData(Qt::UserRole).toByteArray(), Mac(2));
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), Mac(2));
    // Opening it told the service again, with the secondary kept.
    const QList<QJsonObject> sets = m_rig.Received(CMM_OPCODE_SET_CONFIG);
    QCOMPARE(sets.size(), 1);
    QCOMPARE(sets[0].value(QStringLiteral("body")).toObject().value(QStringLiteral("config")).toArray(),
             (QJsonArray{QJsonArray{Name(1), MacText(2)}, QJsonArray{Name(2), MacText(3)}}));
}

void TestDanteStartup::pickMovesThePrimaryAndKeepsTheSecondary()
{
    if (!m_window)
        QSKIP("the window did not start with Dante support");
    const int before = m_rig.Received(CMM_OPCODE_SET_CONFIG).size();
    m_window->ProcChangeNewtworkIF(0, Mac(1));
    const QList<QJsonObject> sets = m_rig.Received(CMM_OPCODE_SET_CONFIG);
    QCOMPARE(sets.size(), before + 1);
    QCOMPARE(sets.last().value(QStringLiteral("body")).toObject().value(QStringLiteral("config")).toArray(),
             (QJsonArray{QJsonArray{Name(0), MacText(1)}, QJsonArray{Name(2), MacText(3)}}));
    uint8_t primary[6] = {}, secondary[6] = {};
    QCOMPARE(GetDanteConfiguredInterfaceMacs(primary, secondary), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(primary), 6), Mac(1));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(secondary), 6), Mac(3));
}

void TestDanteStartup::silentServiceIsWaitedForOnceAtTheStart()
{
    if (!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1")))
        QSKIP("no DNS-SD client library: the window has no Dante support here");
    m_window.reset();
    // A service that takes the Connect and never answers: the start waits
    // for it once, held to the bound (it gives up on it), and opens the
    // saved adapter without asking it again.
    QJsonObject config = Service();
    config.insert(QStringLiteral("answer_connect"), false);
    QCOMPARE(m_rig.Start(config), QString());
    QSettings().setValue(QStringLiteral("NetworkIF"), Mac(1));
    const QString gaveUp = QStringLiteral("GetDanteConfiguredInterfaceMacs: no answer from the CMM service");
    const int before = TznLogCapture::LogLines().filter(gaveUp).size();
    m_window = std::make_unique<TZNmonitor>();
    QCOMPARE(Box()->currentData(Qt::UserRole).toByteArray(), Mac(1)); // the saved one
    QCOMPARE(TznLogCapture::LogLines().filter(gaveUp).size(), before + 1);
    QCOMPARE(m_rig.Received(1).size(), 1);
    m_window.reset();
}

void TestDanteStartup::pickWaitsBesideTheWindowAndRefusesASecond()
{
    if (!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1")))
        QSKIP("no DNS-SD client library: the window has no Dante support here");
    m_window.reset();
    // A service that takes the Connect and never answers: each request to it
    // costs the configuration's whole bound.
    QJsonObject config = Service();
    config.insert(QStringLiteral("answer_connect"), false);
    QCOMPARE(m_rig.Start(config), QString());
    QSettings().setValue(QStringLiteral("NetworkIF"), Mac(1));
    m_window = std::make_unique<TZNmonitor>();
    QCOMPARE(Box()->currentIndex(), 0);
    const int asked = m_rig.Received(1).size();

    // The window's event loop keeps turning while the change waits.
    g_heldChanges.store(0);
    g_guiTurnedWhileChanging.store(false);
    g_changeRunningOnTurn.store(false);
    g_changingWindow.store(m_window.get());
    g_handlerBeforeHold = qInstallMessageHandler(HoldChangeAtNoAnswer);
    g_holdChange.store(true);
    const auto unhold = qScopeGuard([] {
        g_holdChange.store(false);
        qInstallMessageHandler(g_handlerBeforeHold);
        g_changingWindow.store(nullptr);
    });
    m_answerYes = true;
    Box()->setCurrentIndex(1);
    m_answerYes = false;

    // Under way: said in the status bar, the box closed to a second pick.
    QVERIFY(m_window->IsNetworkIFChangeRunning());
    auto *changing = m_window->findChild<QLabel *>(QStringLiteral("labelNetworkIFChanging"));
    QVERIFY(changing);
    QCOMPARE(changing->text(), TZNmonitor::tr("ネットワークインターフェースを切り替えています..."));
    QVERIFY(!m_window->statusBar()->isHidden());
    QVERIFY(!Box()->isEnabled());
    Box()->setCurrentIndex(2);
    QCOMPARE(Box()->currentIndex(), 1);
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), Mac(2));

    QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsNetworkIFChangeRunning(),
                             DanteInterfaceConfigBoundMs() + 60000 * TimingSlack());
    // The silent service was asked and waited for, on the change's thread.
    QVERIFY(m_rig.Received(1).size() > asked);
    QCOMPARE(g_heldChanges.load(), 1);
    QVERIFY(g_guiTurnedWhileChanging.load());
    QVERIFY(g_changeRunningOnTurn.load());
    QVERIFY(changing->isHidden());
    QVERIFY(m_window->statusBar()->isHidden());
    QVERIFY(Box()->isEnabled());
    QCOMPARE(m_window->GetDeviceNameNetworkIF(), Name(1));
    m_window.reset();
    m_rig.Stop();
}

void TestDanteStartup::deviceNameReachesTheStoreAfterStartAndChangeBack()
{
    if (!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1")))
        QSKIP("no DNS-SD client library: the window has no Dante support here");
    if (!m_avahiMissing.isEmpty())
        QSKIP(qPrintable(m_avahiMissing));
    QVERIFY(m_avahi);
    m_window.reset();
    const CNetnsLink &link = m_avahi->Link();

    // The window, its threads and the ConMon service live in the daemon's
    // namespace: the interface it opens is the daemon's link.
    m_ownNamespace = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    QVERIFY(m_ownNamespace >= 0);
    const int near = ::open(QFile::encodeName(QStringLiteral("/var/run/netns/") + link.Namespace(CNetnsLink::eNear))
                                .constData(),
                            O_RDONLY | O_CLOEXEC);
    QVERIFY(near >= 0);
    QCOMPARE(::setns(near, CLONE_NEWNET), 0);
    ::close(near);
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));
    // A second interface to change to; the daemon does not serve it.
    const QString other = QStringLiteral("tzdx%1").arg(::getpid());
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("add"), other, QStringLiteral("address"), MacText(9),
                QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                other + QStringLiteral("p"), QStringLiteral("netns"), link.Namespace(CNetnsLink::eFar)}));
    QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), other, QStringLiteral("up")}));
    QVERIFY(Ip({QStringLiteral("-n"), link.Namespace(CNetnsLink::eFar), QStringLiteral("link"), QStringLiteral("set"),
                other + QStringLiteral("p"), QStringLiteral("up")}));

    m_conmon = std::make_unique<CConmonServiceRig>();
    QVERIFY(m_conmon->start());
    QVERIFY(m_conmon->command("answer on"));
    QVERIFY(m_avahi->PublishDanteDevice(QString::fromLatin1(kDevice)));
    m_switch = std::make_unique<CDanteFarSwitch>();
    // The PC hangs on its port 1: the switch is in the window's network, and
    // its events (the device's link coming up) count.
    const QByteArray daemonLink = link.Mac(CNetnsLink::eNear);
    QCOMPARE(m_switch->Start(link.Namespace(CNetnsLink::eFar), link.Interface(CNetnsLink::eFar), daemonLink), QString());

    QSettings().setValue(QStringLiteral("NetworkIF"), daemonLink);
    m_window = std::make_unique<TZNmonitor>();
    QVERIFY(m_window->IsDanteEnable());
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), daemonLink);
    const int daemonIndex = Box()->currentIndex();
    const int otherIndex = Box()->findText(other);
    QVERIFY(otherIndex >= 0);
    CNetworkController *controller = m_window->GetCNetworkController();
    // mDNS answers and the ConMon reads are fast here; the bound is for a
    // machine loaded by other work.
    const int boundMs = 60000;
    const int waitMs = boundMs * TimingSlack();
    QString name;
    QElapsedTimer started;
    started.start();
    const auto found = [&] {
        return WaitUntil([&] { return controller->GetDanteDeviceName(kDeviceMac, &name) == 0; }, boundMs);
    };
    // On a failure, what each side knew: tells DNS-SD apart from ConMon.
    const auto state = [&] {
        return QStringLiteral("not found after %1 ms; near daemon:\n%2\nConMon requests: %3")
            .arg(started.elapsed())
            .arg(m_avahi->Browse(0))
            .arg(m_conmon->received().size());
    };

    // After the start the Dante threads run: the device is found by DNS-SD
    // and its interfaces through ConMon. Plugged into the switch, it is
    // learned there, and its name reaches the store.
    if (!found())
        QFAIL(qPrintable(state()));
    // Plugged once the window knows the switch: the link-up of an unknown
    // device would be dropped, and the device never learned there.
    QTRY_VERIFY_WITH_TIMEOUT(SwitchKnown(), waitMs);
    QVERIFY(m_switch->PlugDevice(kDeviceMac));
    QTRY_COMPARE_WITH_TIMEOUT(StoredDanteName(), QString::fromLatin1(kDevice), waitMs);

    // Pulled, and the other interface chosen: the Dante side forgets the
    // device there. The store forgets its name too, so that its return
    // shows the Dante side read it again. The browse's second network takes
    // the first interface that answers, here the daemon's link, where the
    // device is found again as soon as ConMon names its interfaces: ConMon
    // keeps silent meanwhile, so that what is seen is the forgetting.
    QVERIFY(m_switch->PlugDevice(QByteArray()));
    QVERIFY(m_conmon->command("silent"));
    QVERIFY(PickAndWait(otherIndex));
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), Mac(9));
    QVERIFY(controller->GetDanteDeviceName(kDeviceMac, &name) != 0);
    QCOMPARE(m_window->GetCModelInfo()->SetDanteDeviceName(kDeviceMac, QString()), 0);
    QCOMPARE(StoredDanteName(), QString());
    QVERIFY(m_conmon->command("speak"));

    // Back on the daemon's link: found again, plugged in again, named again.
    QVERIFY(PickAndWait(daemonIndex));
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), daemonLink);
    started.restart();
    if (!found())
        QFAIL(qPrintable(state()));
    QTRY_VERIFY_WITH_TIMEOUT(SwitchKnown(), waitMs);
    QVERIFY(m_switch->PlugDevice(kDeviceMac));
    QTRY_COMPARE_WITH_TIMEOUT(StoredDanteName(), QString::fromLatin1(kDevice), waitMs);
    m_window.reset();
}

TZN_TEST_MAIN(TestDanteStartup)
#include "tst_dante_startup.moc"
