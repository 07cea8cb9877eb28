// The Dante panel end to end: a Dante device published on a real
// avahi-daemon (tests/dante/avahi_rig.h), its routing answered by the
// simulated ARCP device (tests/dante/arcp_py) and, when there is one, its
// status by the stand-in ConMon service (tests/dante/conmon_py), plugged
// into a port of a simulated switch. The window lives in the daemon's
// namespace, finds switch and device through its own start-up, and the
// device picked in its tree with the mouse fills the panel with the values
// the simulators give. Without a ConMon service (a Linux PC has none) the
// device is known by the MAC the kernel learnt for its address, and the
// status fields show their dashes while the routing values still show.
//
// Each case runs in a process of its own (the DNS-SD library and the system
// bus's address are set up once per process). With TZN_SCREENSHOT_DIR set
// (and an X display) the screen is taken with `import -window root` once the
// panel is filled. Needs root.

#include "../dante/avahi_rig.h"
#include "../dante/conmon_service_rig.h"
#include "../dante/dr_sim_rig.h"
#include "dante_far_switch.h"
#include "network_controller.h"
#include "private_home.h"
#include "qpaintlabel.h"
#include "test_helpers.h"
#include "timing_slack.h"
#include "tznmonitor.h"

#include "test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <memory>

namespace {

const char *const kDevice = "amp-1";   // known to the stand-in ConMon service
// Its first interface, as the service tells it.
const QByteArray kConmonMac = QByteArray::fromHex("001dc1000001");
// Discovery, DNS-SD and the device reads on a machine loaded by other work.
constexpr int kBoundMs = 60000;

QString Res(const char *name)
{
    return QStringLiteral(":/TZNmonitor/Resources/") + QLatin1String(name);
}

QImage Picture(const char *name)
{
    return QPixmap(Res(name)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Shown(const QLabel *label)
{
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage IconImage(const QIcon &icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QImage() : icon.pixmap(sizes.first()).toImage().convertToFormat(QImage::Format_ARGB32);
}

QTreeWidgetItem *TreeItem(QTreeWidget *tree, const QByteArray &mac)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == mac)
            return *it;
    }
    return nullptr;
}

} // namespace

class TestDantePanelSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void selectedDeviceShowsTheSimulatorsValues();
    void withoutConmonTheStatusShowsDashes();

private:
    // Starts the window with the device on port 3 (ConMon service or not)
    // and picks the device in the tree with the mouse; mac is the MAC the
    // device is known by.
    void StartAndSelect(bool conmon, const QByteArray &mac);
    // The panel's row of format and latency, once the device's read filled it.
    void WaitForReadValues(const QString &data);
    void Screenshot(const QString &name);
    template <typename T = QLabel>
    T *W(const char *name) const
    {
        T *widget = m_window->findChild<T *>(QLatin1String(name));
        Q_ASSERT(widget);
        return widget;
    }
    QString Text(const char *name) const { return W(name)->text(); }
    QString Failure(const QString &what) const;

    std::unique_ptr<QTemporaryDir> m_home;
    QTimer m_closer;
    QTimer m_arcpAwake;
    std::unique_ptr<CAvahiRig> m_avahi;
    std::unique_ptr<CConmonServiceRig> m_conmon;
    std::unique_ptr<CDrSimRig> m_arcp;
    std::unique_ptr<CDanteFarSwitch> m_switch;
    std::unique_ptr<TZNmonitor> m_window;
    bool m_entered = false;
};

void TestDantePanelSim::initTestCase()
{
    const QString missing = CAvahiRig::MissingPrerequisite();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    // The daemons first: the system bus's address is read at the first
    // DNS-SD use of the process.
    m_avahi = std::make_unique<CAvahiRig>();
    const QString error = m_avahi->Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (!TZNmonitor::LoadDnssdLibrary(QStringLiteral("libdns_sd.so.1")))
        QSKIP("no DNS-SD client library: the window has no Dante support here");
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(UsePrivateHome(m_home->path()));
    connect(&m_closer, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    m_closer.start(50);

    // The window, its threads, the ConMon service and its loopback port
    // live in the daemon's namespace: the interface it opens is the
    // daemon's link.
    const CNetnsLink &link = m_avahi->Link();
    QVERIFY(const_cast<CNetnsLink &>(link).Enter(CNetnsLink::eNear));
    m_entered = true;
    QVERIFY(CNetnsLink::RunIp({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                               QStringLiteral("up")}));
    QSettings().setValue(QStringLiteral("NetworkIF"), link.Mac(CNetnsLink::eNear));
}

void TestDantePanelSim::cleanupTestCase()
{
    m_window.reset();
    m_switch.reset();
    m_arcpAwake.stop();
    if (m_arcp)
        m_arcp->Stop();
    m_arcp.reset();
    m_conmon.reset();
    if (m_entered)
        const_cast<CNetnsLink &>(m_avahi->Link()).Leave();
    m_avahi.reset();
}

QString TestDantePanelSim::Failure(const QString &what) const
{
    return QStringLiteral("%1; near daemon:\n%2\nConMon requests: %3")
        .arg(what, m_avahi->Browse(0))
        .arg(m_conmon ? m_conmon->received().size() : -1);
}

void TestDantePanelSim::StartAndSelect(bool conmon, const QByteArray &mac)
{
    const CNetnsLink &link = m_avahi->Link();
    if (conmon) {
        m_conmon = std::make_unique<CConmonServiceRig>();
        QVERIFY(m_conmon->start());
        QVERIFY(m_conmon->command("answer on"));
    }
    QVERIFY(m_avahi->PublishDanteDevice(QString::fromLatin1(kDevice)));
    m_switch = std::make_unique<CDanteFarSwitch>();
    QCOMPARE(m_switch->Start(link.Namespace(CNetnsLink::eFar), link.Interface(CNetnsLink::eFar),
                             link.Mac(CNetnsLink::eNear)),
             QString());

    // The routing side of the device, at the address its records resolve to:
    // 64 transmit flows at most, 30 unicast and 10 multicast in use; 32
    // receive flows, 1 unicast and 2 multicast; a receive latency of 3 ms.
    m_arcp = std::make_unique<CDrSimRig>();
    QVERIFY2(m_arcp->StartSimulator(link, QStringLiteral(TZN_SOURCE_DIR "/tests/dante/arcp_py/arcp_device_sim.py"),
                                    CAvahiRig::kFarAddress, nullptr),
             qPrintable(m_arcp->ErrorText()));
    QVERIFY(m_arcp->Command({{"cmd", "caps"}, {"tx_channels", 8}, {"rx_channels", 8}, {"tx_flow_slots", 4},
                             {"rx_flow_slots", 4}, {"max_tx_flows", 64}, {"max_rx_flows", 32},
                             {"max_interfaces", 1}, {"status_bits", 0}}));
    QVERIFY(m_arcp->Command({{"cmd", "txflows"}, {"flows", SimTxFlows()}}));
    QVERIFY(m_arcp->Command({{"cmd", "rxflows"}, {"flows", SimRxFlows()}}));
    QVERIFY(m_arcp->Command({{"cmd", "tables"},
                             {"props", QJsonObject{{QString::number(0x8204), 1250000},
                                                   {QString::number(0x8205), 2000000},
                                                   {QString::number(0x8301), 3000500},
                                                   {QString::number(0x8302), 5000000}}}}));
    connect(&m_arcpAwake, &QTimer::timeout, this, [this] { m_arcp->KeepAwake(); });
    m_arcpAwake.start(5000);

    m_window = std::make_unique<TZNmonitor>();
    QVERIFY(m_window->IsDanteEnable());
    QCOMPARE(m_window->GetMacAddressNetworkIFArray(), link.Mac(CNetnsLink::eNear));
    m_window->resize(1400, 860);
    m_window->show();

    // Found by DNS-SD (and its interfaces through ConMon, when there is a
    // service), then plugged into the switch and learnt there.
    CNetworkController *controller = m_window->GetCNetworkController();
    QString name;
    if (!WaitUntil([&] { return controller->GetDanteDeviceName(mac, &name) == 0; }, kBoundMs))
        QFAIL(qPrintable(Failure(QStringLiteral("the device was never found by its MAC"))));
    QVERIFY(m_switch->PlugDevice(mac));
    auto *tree = W<QTreeWidget>("treeWidget");
    if (!WaitUntil([&] { return m_window->IsDanteDevice(mac) && TreeItem(tree, mac); }, kBoundMs))
        QFAIL(qPrintable(Failure(QStringLiteral("the device never showed in the tree as a Dante device"))));

    // A user's click on the device's line.
    QTreeWidgetItem *item = TreeItem(tree, mac);
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    tree->scrollToItem(item);
    const QRect line = tree->visualItemRect(item);
    QVERIFY(line.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
    QCOMPARE(m_window->GetSelectedMacAddress(), mac);
    QVERIFY(W<QWidget>("tabWidgetSlaveImage")->isHidden());
    QVERIFY(!W<QWidget>("widgetDANTEImage")->isHidden());
}

void TestDantePanelSim::WaitForReadValues(const QString &data)
{
    // The selection asks the store for the device's full read; its answer
    // fills every field at once.
    if (!WaitUntil([&] { return Text("labelDanteData") == data; }, kBoundMs))
        QFAIL(qPrintable(Failure(QStringLiteral("the panel shows \"%1\"").arg(Text("labelDanteData")))));
}

void TestDantePanelSim::Screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("TZN_SCREENSHOT_DIR");
    if (folder.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    QApplication::processEvents();
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // The whole screen when ImageMagick is there, else the window as drawn.
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
        m_window->grab().save(file);
        return;
    }
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    if (!import.waitForFinished(20000))
        import.kill();
}

void TestDantePanelSim::selectedDeviceShowsTheSimulatorsValues()
{
    StartAndSelect(true, kConmonMac);
    if (QTest::currentTestFailed())
        return;
    // The service's 48 kHz and 24 bit; the routing side's 3 ms.
    WaitForReadValues(QStringLiteral("48kHz  24bit  3000us"));
    if (QTest::currentTestFailed())
        return;
    Screenshot(QStringLiteral("dante_panel"));
    QCOMPARE(Text("labelDeviceName"), QString::fromLatin1(kDevice));
    // Maximum, unicast, multicast, free.
    QCOMPARE((QStringList{Text("labelTransmitFlowsMax"), Text("labelTransmitFlowsUnicast"),
                          Text("labelTransmitFlowsMulticast"), Text("labelTransmitFlowsFree")}),
             (QStringList{"64", "30", "10", "24"}));
    QCOMPARE((QStringList{Text("labelReceiveFlowsMax"), Text("labelReceiveFlowsUnicast"),
                          Text("labelReceiveFlowsMulticast"), Text("labelReceiveFlowsFree")}),
             (QStringList{"32", "1", "2", "29"}));
    // The service's pull-down code 3.
    QCOMPARE(Text("labelPullUpDown"), QStringLiteral("-0.1%"));
    // The primary interface's statistics (the active one): 101 B/s received
    // with 103 errors, 102 B/s sent with 104 errors; below 1 Kbps.
    QCOMPARE(Text("labelUtilizationRx"), QStringLiteral("0Kbps"));
    QCOMPARE(Text("labelErrosRx"), QStringLiteral("103"));
    QCOMPARE(Text("labelUtilizationTx"), QStringLiteral("0Kbps"));
    QCOMPARE(Text("labelErrosTx"), QStringLiteral("104"));
    // Locked, muted, redundant with the primary at 1 Gbps and the secondary
    // at 100 Mbps.
    QVERIFY(Shown(W("labelDanteLockState")) == Picture("panel_dante_icon_locked.png"));
    QVERIFY(Shown(W("labelMute")) == Picture("panel_dante_ind_mute_on.png"));
    for (const char *label : {"labelDANTEPrimary", "labelDANTESecondary", "labelDANTENodeMode"})
        QVERIFY2(!W(label)->isHidden(), label);
    QVERIFY(Shown(W("labelDANTEPrimary")) == Picture("DANTE_port_state_1G.png"));
    QVERIFY(Shown(W("labelDANTESecondary")) == Picture("DANTE_port_state_100.png"));
    QVERIFY(Shown(W("labelDANTENodeMode")) == Picture("Dante_node_Redundant.png"));

    // The transmit bar as drawn: 30 of 64 green, then 10 yellow, then empty.
    auto *bar = W<QPaintLabel>("labelTransmitFlows");
    const QImage image = bar->grab().toImage();
    const int w = image.width(), y = image.height() / 2;
    QVERIFY2(w >= 64, qPrintable(QString::number(w)));
    const QColor green(64, 212, 92), yellow(251, 215, 16);
    QCOMPARE(image.pixelColor(w * 15 / 64, y), green);
    QCOMPARE(image.pixelColor(w * 35 / 64, y), yellow);
    const QColor rest = image.pixelColor(w * 52 / 64, y);
    QVERIFY(rest != green && rest != yellow);

    // The device leads the clock on its primary interface, the active one:
    // its line in the tree carries the primary leader mark at the left.
    const QImage crown = Picture("ptp_leader_primary.png");
    auto *tree = W<QTreeWidget>("treeWidget");
    QVERIFY(WaitUntil(
        [&] {
            QTreeWidgetItem *item = TreeItem(tree, kConmonMac);
            const QImage icon = item ? IconImage(item->icon(0)) : QImage();
            return icon.width() > crown.width()
                   && icon.copy(0, (icon.height() - crown.height()) / 2, crown.width(), crown.height()) == crown;
        },
        kBoundMs));
}

void TestDantePanelSim::withoutConmonTheStatusShowsDashes()
{
    // No service: the device's MAC is the one the kernel learnt for the
    // address its records resolve to, the far end of the link.
    const QByteArray mac = m_avahi->Link().Mac(CNetnsLink::eFar);
    StartAndSelect(false, mac);
    if (QTest::currentTestFailed())
        return;
    // The routing side's latency; rate and depth unknown.
    WaitForReadValues(QStringLiteral("----  ----  3000us"));
    if (QTest::currentTestFailed())
        return;
    Screenshot(QStringLiteral("dante_panel_no_conmon"));
    QCOMPARE(Text("labelDeviceName"), QString::fromLatin1(kDevice));
    QCOMPARE((QStringList{Text("labelTransmitFlowsMax"), Text("labelTransmitFlowsUnicast"),
                          Text("labelTransmitFlowsMulticast"), Text("labelTransmitFlowsFree")}),
             (QStringList{"64", "30", "10", "24"}));
    QCOMPARE((QStringList{Text("labelReceiveFlowsMax"), Text("labelReceiveFlowsUnicast"),
                          Text("labelReceiveFlowsMulticast"), Text("labelReceiveFlowsFree")}),
             (QStringList{"32", "1", "2", "29"}));
    QCOMPARE(Text("labelPullUpDown"), QStringLiteral("----"));
    QCOMPARE(Text("labelUtilizationTx"), QStringLiteral("---"));
    QCOMPARE(Text("labelUtilizationRx"), QStringLiteral("---"));
    // Error counts have no unknown form.
    QCOMPARE(Text("labelErrosTx"), QStringLiteral("0"));
    QCOMPARE(Text("labelErrosRx"), QStringLiteral("0"));
    // No interface is known to have a link.
    for (const char *label : {"labelDANTEPrimary", "labelDANTESecondary", "labelDANTENodeMode"})
        QVERIFY2(W(label)->isHidden(), label);
}

TZN_TEST_MAIN(TestDantePanelSim)
#include "tst_dante_panel_sim.moc"
