// The Dante panel of a real window on a fixture network: the exact texts and
// pictures a device record gives, the flow bars read back from the screen,
// the emptied panel, the clear button's pictures and the tree's PTP leader
// marks, through the window's own selection and notification slots.

#include "fixture_window.h"

#include "qpaintlabel.h"

#include "test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>

namespace {

// Drives one shared window and compares what its widgets, found by object name, hold afterwards.
// Panel texts, bars and pictures are checked through Show, which edits a fresh KnownRecord and
// hands it straight to DispDANTEInfo. The selection and PTP leader tests write the record into the
// store instead, and those that need the tree call BuildTree, then emit the window's notification
// signal and wait for the widgets to follow. Window and store live from initTestCase to
// cleanupTestCase and keep their state between tests, so a test first sets the values it depends
// on.
const QByteArray kRoot = FixtureMac(1);
const QByteArray kDante = FixtureMac(0x22);
const QByteArray kTerm = FixtureMac(0x21);

QString Res(const char *name)
{
    return QStringLiteral(":/TZNmonitor/Resources/") + QLatin1String(name);
}

// An empty path gives a null image, equal to what Shown returns for a label without a picture.
// Both convert to ARGB32 because QImage's comparison also takes the format into account. A path
// that does not load gives a null image too, so callers that need a real picture check isNull.
QImage Picture(const QString &path)
{
    // Through a pixmap, as the labels hold them.
    return path.isEmpty() ? QImage() : QPixmap(path).toImage().convertToFormat(QImage::Format_ARGB32);
}

// What a label shows: its picture, or nothing.
QImage Shown(const QLabel *label)
{
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    return pixmap.isNull() ? QImage() : pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Takes the first size the icon holds, so that the picture is not scaled to a size chosen here. An
// icon without pixmaps gives a null image, whose width is 0.
QImage IconImage(const QIcon &icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QImage() : icon.pixmap(sizes.first()).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A record with every value known: 48 kHz, 24 bit, 1 ms, both links at
// 1 Gbps, redundant.
StDanteInfo KnownRecord()
{
    StDanteInfo info;
    info.SetDeviceName(QStringLiteral("Stage-Box"));
    info.SetTxFlowMax(32);
    info.SetTxFlowUsed1(4);   // transmit unicast
    info.SetTxFlowUsed2(2);   // transmit multicast
    info.SetRxFlowMax(16);
    info.SetRxFlowUsed1(5);   // receive multicast
    info.SetRxFlowUsed2(3);   // receive unicast
    info.SetSampleRate(48000);
    info.SetBitDepth(24);
    info.SetLatency(1000);
    info.SetPullUpDown(0);
    info.SetTxUtilization(131072);
    info.SetRxUtilization(125000);
    info.SetTxErrors(7);
    info.SetRxErrors(9);
    info.SetPrimaryLink(1);
    info.SetPrimarySpeed(1000);
    info.SetSecondaryLink(1);
    info.SetSecondarySpeed(1000);
    info.SetNodeMode(1);
    return info;
}

} // namespace

class TestDantePanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void dataText_data();
    void dataText();
    void utilisation_data();
    void utilisation();
    void pullUpDown_data();
    void pullUpDown();
    void flows_data();
    void flows();
    void flowBar();
    void longNameElided();
    void pictures_data();
    void pictures();
    void lockAndMute_data();
    void lockAndMute();
    void clearKeepsPullUp();
    void selectionAndNotification();
    void clearButtonPictures();
    void ptpLeaderIcon_data();
    void ptpLeaderIcon();
    void ptpLeaderInTree();

private:
    void Show(const std::function<void(StDanteInfo &)> &edit);
    void BuildTree();
    // Searches the window's children at any depth by object name and by type, so T has to be the
    // widget's class or a base of it: the flow bars are asked for as QPaintLabel, plain labels use
    // the default.
    template <typename T = QLabel>
    T *W(const char *name) const
    {
        T *widget = m_window->findChild<T *>(QLatin1String(name));
        Q_ASSERT(widget);
        return widget;
    }
    QString Text(const char *name) const { return W(name)->text(); }

    QTemporaryDir m_home;
    QTimer m_boxCloser;
    std::unique_ptr<CFixtureWindow> m_window;
    // Taken from the window in initTestCase and not deleted here.
    CModelInfo *m_store = nullptr;
};

void TestDantePanel::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    // The timer runs before the window is constructed, because a modal box opened inside the
    // constructor would otherwise wait there for a click.
    connect(&m_boxCloser, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();   // the window's own boxes about the missing interface
    });
    m_boxCloser.start(20);
    m_window = std::make_unique<CFixtureWindow>();
    m_store = m_window->GetCModelInfo();
    m_window->SetThreadConditionChangeIdle(true);
    // A failure in initTestCase keeps Qt Test from running the test functions, so a machine
    // without the library reports a failure here and not a row of wrong texts.
    QVERIFY(m_window->IsDanteEnable());   // the DNS-SD library of the test machine
    m_window->show();
}

void TestDantePanel::cleanupTestCase()
{
    m_window.reset();
}

// Starts from KnownRecord on each call, so edit sets just the fields a test is about and the
// others keep known values. A failed check in here marks the test as failed but returns from Show
// alone; the caller carries on.
void TestDantePanel::Show(const std::function<void(StDanteInfo &)> &edit)
{
    StDanteInfo info = KnownRecord();
    edit(info);
    QCOMPARE(m_window->DispDANTEInfo(kDante, info), 0);
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents, so
    // the check concerns the panel's own switch between the two pages.
    QVERIFY(W<QWidget>("tabWidgetSlaveImage")->isHidden());
    QVERIFY(!W<QWidget>("widgetDANTEImage")->isHidden());
}

void TestDantePanel::dataText_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("latency");
    QTest::addColumn<QString>("text");
    QTest::newRow("known") << 48000 << 24 << 1000 << "48kHz  24bit  1000us";
    // An unknown field is written as "----" with two spaces after it, so the text keeps trailing
    // spaces when the latency is unknown, while a known latency ends at "us". Rate and depth use
    // -1 for unknown, latency uses 0.
    QTest::newRow("all unknown") << -1 << -1 << 0 << "----  ----  ----  ";
    // The rate gets a decimal when it is not a whole number of kHz: 44100 gives 44.1kHz, while
    // 48000 in the first row gives 48kHz.
    QTest::newRow("44.1kHz") << 44100 << 16 << 250 << "44.1kHz  16bit  250us";
    QTest::newRow("88.2kHz, latency unknown") << 88200 << 24 << 0 << "88.2kHz  24bit  ----  ";
    QTest::newRow("176.4kHz") << 176400 << 32 << 2000 << "176.4kHz  32bit  2000us";
    QTest::newRow("192kHz whole") << 192000 << -1 << 500 << "192kHz  ----  500us";
    // The store's record before its first read holds 0 for all three.
    QTest::newRow("never read") << 0 << 0 << 0 << "----  ----  ----  ";
}

void TestDantePanel::dataText()
{
    QFETCH(int, rate);
    QFETCH(int, depth);
    QFETCH(int, latency);
    QFETCH(QString, text);
    Show([&](StDanteInfo &info) {
        info.SetSampleRate(rate);
        info.SetBitDepth(depth);
        info.SetLatency(latency);
    });
    QCOMPARE(Text("labelDanteData"), text);
}

void TestDantePanel::utilisation_data()
{
    QTest::addColumn<int>("tx");
    QTest::addColumn<int>("rx");
    QTest::addColumn<QString>("txText");
    QTest::addColumn<QString>("rxText");
    // -1 stands for unknown and gives dashes, while 0 is a real reading and gives 0Kbps.
    QTest::newRow("unknown and 0") << -1 << 0 << "---" << "0Kbps";
    // The input counts bytes, the text bits, in steps of 1024 and cut, not rounded: 131072 * 8 =
    // 1048576 bits is exactly 1Mbps, and 125000 * 8 = 1000000 bits / 1024 = 976.56 gives 976Kbps.
    QTest::newRow("binary prefixes") << 131072 << 125000 << "1Mbps" << "976Kbps";
    // 4.8 Gbit/s: wraps to 481Mbps when the bits are counted in 32 bits.
    QTest::newRow("600 MB/s") << 600000000 << 1024 << "4577Mbps" << "8Kbps";
    // One byte below the switch to Mbps: 131071 * 8 / 1024 = 1023.99, cut to 1023Kbps.
    QTest::newRow("just below 1Mbps") << 131071 << -1 << "1023Kbps" << "---";
}

void TestDantePanel::utilisation()
{
    QFETCH(int, tx);
    QFETCH(int, rx);
    QFETCH(QString, txText);
    QFETCH(QString, rxText);
    Show([&](StDanteInfo &info) {
        info.SetTxUtilization(tx);
        info.SetRxUtilization(rx);
    });
    QCOMPARE(Text("labelUtilizationTx"), txText);
    QCOMPARE(Text("labelUtilizationRx"), rxText);
    // The error counts come unedited from KnownRecord. They differ, so that a mix-up of the two
    // directions would show.
    QCOMPARE(Text("labelErrosTx"), QStringLiteral("7"));
    QCOMPARE(Text("labelErrosRx"), QStringLiteral("9"));
}

void TestDantePanel::pullUpDown_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown") << -1 << "----";
    QTest::newRow("none") << 0 << "NONE";
    QTest::newRow("1") << 1 << "+4.1667%";
    QTest::newRow("2") << 2 << "+0.1%";
    QTest::newRow("3") << 3 << "-0.1%";
    QTest::newRow("4") << 4 << "-4.0%";
    // The codes 0 to 4 have a text of their own. 5 and -2 are the nearest values outside the
    // handled range of -1 to 4, and both must overwrite the earlier text with the one for unknown.
    QTest::newRow("above the known codes") << 5 << "----";
    QTest::newRow("below -1") << -2 << "----";
}

void TestDantePanel::pullUpDown()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // A different text first, so that a code left unwritten shows.
    Show([](StDanteInfo &info) { info.SetPullUpDown(1); });
    Show([&](StDanteInfo &info) { info.SetPullUpDown(code); });
    QCOMPARE(Text("labelPullUpDown"), text);
}

void TestDantePanel::flows_data()
{
    QTest::addColumn<int>("txMax");
    QTest::addColumn<int>("txUnicast");
    QTest::addColumn<int>("txMulticast");
    QTest::addColumn<int>("rxMax");
    QTest::addColumn<int>("rxUnicast");
    QTest::addColumn<int>("rxMulticast");
    QTest::addColumn<QStringList>("tx");   // max, unicast, multicast, free
    QTest::addColumn<QStringList>("rx");
    // Free is the maximum less both used counts: 32 - 4 - 2 = 26 for transmit and 16 - 3 - 5 = 8
    // for receive. The unequal counts let a swap of unicast and multicast show.
    QTest::newRow("32/4/2 and 16/3/5") << 32 << 4 << 2 << 16 << 3 << 5 << QStringList{"32", "4", "2", "26"}
                                       << QStringList{"16", "3", "5", "8"};
    // More flows in use than the maximum: 2 - 3 - 1 = -2 and 0 - 0 - 1 = -1 are both shown as 0,
    // while the used counts appear as given.
    QTest::newRow("free below 0 shows 0") << 2 << 3 << 1 << 0 << 0 << 1 << QStringList{"2", "3", "1", "0"}
                                          << QStringList{"0", "0", "1", "0"};
    QTest::newRow("all free") << 8 << 0 << 0 << 4 << 0 << 0 << QStringList{"8", "0", "0", "8"}
                              << QStringList{"4", "0", "0", "4"};
}

void TestDantePanel::flows()
{
    QFETCH(int, txMax);
    QFETCH(int, txUnicast);
    QFETCH(int, txMulticast);
    QFETCH(int, rxMax);
    QFETCH(int, rxUnicast);
    QFETCH(int, rxMulticast);
    QFETCH(QStringList, tx);
    QFETCH(QStringList, rx);
    Show([&](StDanteInfo &info) {
        info.SetTxFlowMax(txMax);
        info.SetTxFlowUsed1(txUnicast);
        info.SetTxFlowUsed2(txMulticast);
        info.SetRxFlowMax(rxMax);
        // On the receive side Used2 is the unicast count and Used1 the multicast count, the
        // reverse of the transmit side above.
        info.SetRxFlowUsed2(rxUnicast);
        info.SetRxFlowUsed1(rxMulticast);
    });
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE((QStringList{Text("labelTransmitFlowsMax"), Text("labelTransmitFlowsUnicast"),
                          Text("labelTransmitFlowsMulticast"), Text("labelTransmitFlowsFree")}),
             tx);
    QCOMPARE((QStringList{Text("labelReceiveFlowsMax"), Text("labelReceiveFlowsUnicast"),
                          Text("labelReceiveFlowsMulticast"), Text("labelReceiveFlowsFree")}),
             rx);
}

// The transmit bar of 32 flows, 4 unicast and 2 multicast, as the screen
// shows it: green over the first eighth, yellow over the next sixteenth,
// the panel behind it after.
void TestDantePanel::flowBar()
{
    auto *bar = W<QPaintLabel>("labelTransmitFlows");
    // Empties the panel first, so that the grabbed bar gives the background to compare the free
    // part with, whatever colour the style paints there.
    m_window->DispDeviceWidgetDANTE();
    const QImage empty = bar->grab().toImage();
    Show([](StDanteInfo &) {});
    const QImage image = bar->grab().toImage();
    const int w = image.width(), y = image.height() / 2;
    // With 64 pixels or more, a flow is at least 2 pixels wide and the yellow part at least 4,
    // which leaves room for samples 2 pixels inside its edges.
    QVERIFY2(w >= 64, qPrintable(QString::number(w)));
    const double scale = w / 32.0;
    // Each part is cut to whole pixels by itself. For a bar 320 pixels wide the scale is 10, so
    // green ends at 40 and yellow at 60, and the samples fall at 2, 38, 42, 58, 62, 160 and 318.
    const int greenEnd = int(4 * scale), yellowEnd = greenEnd + int(2 * scale);
    const QColor green(64, 212, 92), yellow(251, 215, 16);
    QCOMPARE(image.pixelColor(2, y), green);
    QCOMPARE(image.pixelColor(greenEnd - 2, y), green);
    QCOMPARE(image.pixelColor(greenEnd + 2, y), yellow);
    QCOMPARE(image.pixelColor(yellowEnd - 2, y), yellow);
    for (int x : {yellowEnd + 2, w / 2, w - 2})
        QCOMPARE(image.pixelColor(x, y), empty.pixelColor(x, y));
}

void TestDantePanel::longNameElided()
{
    // 200 of the widest letters cannot fit the label, so the name has to end in an ellipsis,
    // U+2026.
    Show([](StDanteInfo &info) { info.SetDeviceName(QString(200, QLatin1Char('W'))); });
    const QString shown = Text("labelDeviceName");
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // Measured with the label's own font, since the width of the shortened text depends on it.
    QVERIFY(QFontMetrics(W("labelDeviceName")->font()).horizontalAdvance(shown) <= W("labelDeviceName")->width());
    // A short name afterwards must appear whole, so the shortening may not stick to the label.
    Show([](StDanteInfo &) {});
    QCOMPARE(Text("labelDeviceName"), QStringLiteral("Stage-Box"));
}

void TestDantePanel::pictures_data()
{
    // links and speeds "primary link:speed,secondary link:speed", node mode;
    // then what each label shows: "-" hidden, "" an empty picture, or the
    // picture's file.
    QTest::addColumn<QString>("links");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("node");
    QTest::newRow("redundant, both at 1G") << "1:1000,1:1000" << 1 << "DANTE_port_state_1G.png"
                                           << "DANTE_port_state_1G.png" << "Dante_node_Redundant.png";
    // A link that is down hides its label even though a speed is given. With one link left the
    // node picture is the single port one, although the mode is still 1.
    QTest::newRow("redundant, secondary down") << "1:100,0:1000" << 1 << "DANTE_port_state_100.png" << "-"
                                               << "Dante_node_SinglePort.png";
    // With both links up the mode decides: 0 gives the daisy chain picture, 1 the redundant one.
    QTest::newRow("daisy chain") << "1:1000,1:100" << 0 << "DANTE_port_state_1G.png"
                                 << "DANTE_port_state_100.png" << "Dante_node_DaisyChain.png";
    QTest::newRow("single interface") << "1:1000,0:-1" << 0 << "DANTE_port_state_1G.png" << "-"
                                      << "Dante_node_SinglePort.png";
    // A link that is up at a speed without a picture keeps its label visible but empty, unlike an
    // unknown speed, which hides the label.
    QTest::newRow("10 Mbps: empty picture") << "1:10,0:-1" << 0 << "" << "-" << "Dante_node_SinglePort.png";
    // The primary label is hidden for its unknown speed, yet its link still counts as up, so the
    // node picture stays the redundant one.
    QTest::newRow("speed unknown") << "1:-1,1:1000" << 1 << "-" << "DANTE_port_state_1G.png"
                                   << "Dante_node_Redundant.png";
    QTest::newRow("mode unknown") << "1:1000,0:-1" << -1 << "DANTE_port_state_1G.png" << "-" << "-";
    // Without a link the node picture is hidden as well, even though the mode is known.
    QTest::newRow("no link at all") << "0:1000,0:1000" << 1 << "-" << "-" << "-";
}

void TestDantePanel::pictures()
{
    QFETCH(QString, links);
    QFETCH(int, mode);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(QString, node);
    // "1:1000,0:-1" is split at the comma and then at the colons: p becomes {"1", "1000"} and s
    // becomes {"0", "-1"}.
    const QStringList p = links.section(QLatin1Char(','), 0, 0).split(QLatin1Char(':'));
    const QStringList s = links.section(QLatin1Char(','), 1, 1).split(QLatin1Char(':'));
    // Everything shown first, so that a label left as it was shows.
    Show([](StDanteInfo &) {});
    Show([&](StDanteInfo &info) {
        info.SetPrimaryLink(p.at(0).toInt());
        info.SetPrimarySpeed(p.at(1).toInt());
        info.SetSecondaryLink(s.at(0).toInt());
        info.SetSecondarySpeed(s.at(1).toInt());
        info.SetNodeMode(mode);
    });
    const QList<QPair<const char *, QString>> expected{
        {"labelDANTEPrimary", primary}, {"labelDANTESecondary", secondary}, {"labelDANTENodeMode", node}};
    for (const auto &e : expected) {
        QLabel *label = W(e.first);
        if (e.second == QLatin1String("-")) {
            QVERIFY2(label->isHidden(), e.first);
            continue;
        }
        QVERIFY2(!label->isHidden(), e.first);
        // For the empty case both sides are null images, which compare equal. The label's name is
        // the message, so a failure tells which of the three is wrong.
        QVERIFY2(Shown(label) == Picture(e.second.isEmpty() ? QString() : Res(qPrintable(e.second))), e.first);
    }
}

void TestDantePanel::lockAndMute_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<QString>("lockPicture");
    QTest::addColumn<QString>("mutePicture");
    // The two flags are opposite in both rows, so a panel that took one for the other would fail.
    QTest::newRow("locked, not muted") << true << false << "panel_dante_icon_locked.png"
                                       << "panel_dante_ind_mute_off.png";
    QTest::newRow("unlocked, muted") << false << true << "panel_dante_icon_unlocked.png"
                                     << "panel_dante_ind_mute_on.png";
}

void TestDantePanel::lockAndMute()
{
    QFETCH(bool, locked);
    QFETCH(bool, mute);
    QFETCH(QString, lockPicture);
    QFETCH(QString, mutePicture);
    Show([&](StDanteInfo &info) {
        info.SetClockLocked(locked);
        info.SetMute(mute);
    });
    const QImage lock = Picture(Res(qPrintable(lockPicture))), muteImage = Picture(Res(qPrintable(mutePicture)));
    // A picture that did not load would be null and equal to an empty label, so the comparisons
    // below would pass without proving anything.
    QVERIFY(!lock.isNull() && !muteImage.isNull());
    QVERIFY(Shown(W("labelDanteLockState")) == lock);
    QVERIFY(Shown(W("labelMute")) == muteImage);
}

void TestDantePanel::clearKeepsPullUp()
{
    // Gives the pull-up label a text other than that of KnownRecord, so that its survival after
    // the clear can be told from a rewrite with NONE.
    Show([](StDanteInfo &info) { info.SetPullUpDown(3); });
    QCOMPARE(m_window->DispDeviceWidgetDANTE(), 0);
    QVERIFY(W<QWidget>("tabWidgetSlaveImage")->isHidden());
    QVERIFY(!W<QWidget>("widgetDANTEImage")->isHidden());
    QCOMPARE(Text("labelPullUpDown"), QStringLiteral("-0.1%"));
    for (const char *name : {"labelDeviceName", "labelTransmitFlowsMax", "labelTransmitFlowsUnicast",
                             "labelTransmitFlowsMulticast", "labelTransmitFlowsFree", "labelReceiveFlowsMax",
                             "labelReceiveFlowsUnicast", "labelReceiveFlowsMulticast", "labelReceiveFlowsFree",
                             "labelErrosTx", "labelErrosRx"})
        QVERIFY2(Text(name).isEmpty(), name);
    // The emptied panel shows zeros with their units here, not the dashes that a record with
    // unknown values gives.
    QCOMPARE(Text("labelDanteData"), QStringLiteral("0kHz  0bit  0us"));
    QCOMPARE(Text("labelUtilizationTx"), QStringLiteral("0Kbps"));
    QCOMPARE(Text("labelUtilizationRx"), QStringLiteral("0Kbps"));
    for (const char *name :
         {"labelDanteLockState", "labelDANTEPrimary", "labelDANTESecondary", "labelDANTENodeMode", "labelMute"})
        QVERIFY2(Shown(W(name)).isNull(), name);
    // Both bars show neither colour any more.
    for (const char *name : {"labelTransmitFlows", "labelReceiveFlows"}) {
        const QImage image = W<QPaintLabel>(name)->grab().toImage();
        // Scans one whole row at half height for the exact two bar colours; the message is the
        // column where one was found.
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, image.height() / 2);
            QVERIFY2(c != QColor(64, 212, 92) && c != QColor(251, 215, 16), qPrintable(QString::number(x)));
        }
    }
}

// Puts kTerm and kDante below kRoot and makes kRoot the reference node, so that the tree has it as
// its single top level item. The store entries for kRoot are written before updateNetworkState
// runs. As in Show, a failed check does not end the calling test.
void TestDantePanel::BuildTree()
{
    // The reference node: a switch the model table knows.
    m_store->SetModelDataModelName(kRoot, QStringLiteral("GRV8796-52GT"));
    m_store->SetLabelSettingDefaultModelName(kRoot, QStringLiteral("GRV8796-52GT"));
    m_store->ChangeModelName(kRoot, QStringLiteral("GRV8796-52GT"));
    m_window->m_tree = {StCompareMatchInfo(kRoot, 5, kTerm, OK), StCompareMatchInfo(kRoot, 6, kDante, OK)};
    m_window->updateNetworkState();
    auto *combo = W<QComboBox>("comboBoxReferenceNode");
    // The entry is looked up by the MAC address in its item data, not by its visible text.
    combo->setCurrentIndex(combo->findData(kRoot));
    QCOMPARE(W<QTreeWidget>("treeWidget")->topLevelItemCount(), 1);
}

// Walks the items at all levels and compares the MAC address kept under Qt::UserRole in column 0.
// Gives null when no item has it, so callers check the result or handle its absence.
static QTreeWidgetItem *TreeItem(QTreeWidget *tree, const QByteArray &mac)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == mac)
            return *it;
    }
    return nullptr;
}

// The device picked in the tree fills the panel from the store; a later
// change in the store reaches it through the store's notification.
void TestDantePanel::selectionAndNotification()
{
    StDanteInfo record = KnownRecord();
    // With the name in the record empty, the "Mixer" expected on the panel has to come from
    // SetDanteDeviceName.
    record.SetDeviceName(QString());
    QCOMPARE(m_store->SetDanteInfo(kDante, record), 0);
    QCOMPARE(m_store->SetDanteDeviceName(kDante, QStringLiteral("Mixer")), 0);
    BuildTree();
    auto *tree = W<QTreeWidget>("treeWidget");
    QTreeWidgetItem *root = TreeItem(tree, kRoot);
    QTreeWidgetItem *dante = TreeItem(tree, kDante);
    QVERIFY(root && dante);
    // Selecting the root first brings up the other page, so that picking the Dante device is a
    // real change of the current item and has to switch the pages.
    tree->setCurrentItem(root);
    QVERIFY(!W<QWidget>("tabWidgetSlaveImage")->isHidden());
    tree->setCurrentItem(dante);
    QCOMPARE(m_window->GetSelectedMacAddress(), kDante);
    QVERIFY(W<QWidget>("tabWidgetSlaveImage")->isHidden());
    QVERIFY(!W<QWidget>("widgetDANTEImage")->isHidden());
    QCOMPARE(Text("labelDeviceName"), QStringLiteral("Mixer"));
    QCOMPARE(Text("labelTransmitFlowsFree"), QStringLiteral("26"));
    QCOMPARE(Text("labelDanteData"), QStringLiteral("48kHz  24bit  1000us"));

    StDanteInfo changed;
    // Reads the stored record back and changes two fields, so that the rest, such as the 24 bit
    // depth expected below, stays as it was.
    QCOMPARE(m_store->GetDanteInfo(kDante, changed), 0);
    changed.SetLatency(2000);
    changed.SetSampleRate(44100);
    QCOMPARE(m_store->SetDanteInfo(kDante, changed), 0);
    // The test raises the signal itself; the retry below allows for a slot that runs later from
    // the event loop.
    emit m_window->NotifyDANTEInfoUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(Text("labelDanteData"), QStringLiteral("44.1kHz  24bit  2000us"), 10000);
}

void TestDantePanel::clearButtonPictures()
{
    auto *button = W<QPushButton>("pushButtonClear");
    const QImage normal = Picture(Res("panel_dante_btn_clear.png"));
    const QImage hover = Picture(Res("panel_dante_btn_clear_hover.png"));
    const QImage down = Picture(Res("panel_dante_btn_clear_down.png"));
    QVERIFY(!normal.isNull() && !hover.isNull() && !down.isNull());
    QVERIFY(hover != normal && down != hover);
    // Image comparison includes the size, so the icon is brought to the size of the normal
    // picture; the hover and down pictures must have that size as well.
    auto icon = [&] { return IconImage(button->icon()).scaled(normal.size()); };

    // Through the window's own event filter, as the pointer would send them.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    QCOMPARE(icon(), hover);
    emit button->pressed();
    QCOMPARE(icon(), down);
    // After the release the pointer still counts as being over the button, so the hover picture
    // returns, and the normal one not before the Leave event.
    emit button->released();
    QCOMPARE(icon(), hover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    QCOMPARE(icon(), normal);

    // Called directly for its return value: true for a handled event on the clear button, false
    // for another event type or for another widget.
    QVERIFY(m_window->eventFilterPushButtonClear(button, &enter));
    QEvent other(QEvent::FocusIn);
    QVERIFY(!m_window->eventFilterPushButtonClear(button, &other));
    QVERIFY(!m_window->eventFilterPushButtonClear(W<QWidget>("labelMute"), &enter));
}

void TestDantePanel::ptpLeaderIcon_data()
{
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<int>("active");
    QTest::addColumn<QString>("icon");
    const QString primary = Res("ptp_leader_primary.png"), secondary = Res("ptp_leader_secondary.png");
    // Active interface 0 looks at texts 0 and 1, interface 1 at texts 2 and 3. One "Leader" in the
    // pair is enough, and the interface decides between the primary and the secondary picture.
    QTest::newRow("primary leader") << QStringList{"Leader", "-", "-", "-", "-", "-"} << 0 << primary;
    QTest::newRow("primary, second text") << QStringList{"Follower", "Leader", "-", "-", "-", "-"} << 0
                                          << primary;
    QTest::newRow("leader at 2, active 0: none") << QStringList{"-", "-", "Leader", "-", "-", "-"} << 0 << "";
    QTest::newRow("leader at 2, active 1") << QStringList{"-", "-", "Leader", "-", "-", "-"} << 1 << secondary;
    // Both pairs hold a leader; with interface 1 active text 3 counts and text 0 does not, so the
    // secondary picture is expected.
    QTest::newRow("primary text passed over on 1") << QStringList{"Leader", "-", "-", "Leader", "-", "-"} << 1
                                                   << secondary;
    QTest::newRow("leader at 0, active 1: none") << QStringList{"Leader", "-", "-", "-", "-", "-"} << 1 << "";
    QTest::newRow("texts 4 and 5 not read") << QStringList{"-", "-", "-", "-", "Leader", "Leader"} << 1 << "";
    QTest::newRow("lower case is no leader") << QStringList{"leader", "-", "-", "-", "-", "-"} << 0 << "";
}

void TestDantePanel::ptpLeaderIcon()
{
    QFETCH(QStringList, states);
    QFETCH(int, active);
    QFETCH(QString, icon);
    StDanteInfo record = KnownRecord();
    record.SetClockStatusList(states);
    record.SetActiveInterface(active);
    QCOMPARE(m_store->SetDanteInfo(kDante, record), 0);
    QCOMPARE(m_store->SetDanteDeviceName(kDante, QStringLiteral("Mixer")), 0);
    // Starts at a value that no row uses, so that an output left unwritten would show.
    int got = -1;
    QCOMPARE(m_window->GetDanteActiveInterface(kDante, &got), 0);
    QCOMPARE(got, active);
    QCOMPARE(m_window->GetDantePtpLeaderIcon(kDante), icon);
    // A device that is no Dante device, and one the store does not hold.
    QCOMPARE(m_window->GetDantePtpLeaderIcon(kTerm), QString());
    QCOMPARE(m_window->GetDantePtpLeaderIcon(FixtureMac(0x7e)), QString());
    // For a MAC address the store does not hold, the call still returns 0 and sets the output to
    // 0; in the rows with interface 1, got held 1 before.
    QCOMPARE(m_window->GetDanteActiveInterface(FixtureMac(0x7e), &got), 0);
    QCOMPARE(got, 0);
}

// The tree's icon of the device gains the crown when a clock status change
// makes it the leader, and loses it again.
void TestDantePanel::ptpLeaderInTree()
{
    StDanteInfo record = KnownRecord();
    QCOMPARE(m_store->SetDanteInfo(kDante, record), 0);
    QCOMPARE(m_store->SetDanteDeviceName(kDante, QStringLiteral("Mixer")), 0);
    BuildTree();
    auto *tree = W<QTreeWidget>("treeWidget");
    // Looks the item up on each try and keeps no pointer, because an item may be deleted when the
    // tree is rebuilt. -1 lets the retry go on while the device is missing.
    auto iconWidth = [&] {
        QTreeWidgetItem *item = TreeItem(tree, kDante);
        return item ? IconImage(item->icon(0)).width() : -1;
    };
    const int plain = iconWidth();
    QVERIFY(plain > 0);

    record.SetClockStatusList({"Leader", "-", "-", "-", "-", "-"});
    QCOMPARE(m_store->SetDanteInfo(kDante, record), 0);
    emit m_window->NotifyDanteClockStatus();
    const QImage crown = Picture(Res("ptp_leader_primary.png"));
    // The crown widens the icon by its own width and a gap of 2 pixels: a plain icon of 24 with a
    // crown of 16 would become 42 wide.
    QTRY_COMPARE_WITH_TIMEOUT(iconWidth(), plain + crown.width() + 2, 10000);
    const QImage icon = IconImage(TreeItem(tree, kDante)->icon(0));
    // Cuts out the crown's place at the left edge, centred in height: a crown 12 high in an icon
    // 32 high starts at row 10. The match must be exact, so the crown may not be scaled.
    const QImage left = icon.copy(0, (icon.height() - crown.height()) / 2, crown.width(), crown.height());
    QCOMPARE(left, crown);

    record.SetClockStatusList(StDanteInfo::DefaultClockStatusList());
    QCOMPARE(m_store->SetDanteInfo(kDante, record), 0);
    emit m_window->NotifyDanteClockStatus();
    // Back to exactly the first width: the crown's space has to go with it, and nothing may pile
    // up from one update to the next.
    QTRY_COMPARE_WITH_TIMEOUT(iconWidth(), plain, 10000);
}

TZN_TEST_MAIN(TestDantePanel)
#include "tst_dante_panel.moc"
