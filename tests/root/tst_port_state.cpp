// The port-state tab on fixture records: which icon each port label shows
// (judged against the picture at the table's path, turned where the model
// draws the port upside down), where it sits and whether it is seen; the
// access point's radios; the stack row, its buttons and the number picture;
// the chosen member against a store refresh that runs while the buttons are
// pressed; and every picture the tab can ask for being there. Devices are
// selected through the window's own tree.

#include "fixture_window.h"

#include "add_device_info.h"
#include "search_reply.h"

#include "test_main.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// The device under which Select looks for the others. initTestCase stores its model before the
// first test runs.
const QByteArray kTop = FixtureMac(1);

// One port record as the store keeps it.
struct Port {
    // In a stack the number also carries the member: 200 times the member's index plus its own
    // port, so 405 is port 5 of index 2. The rows fill this struct by position, so the order of
    // the fields matters: {3, 6, 0, 2, 1} is port 3, link 6, no loop, sfpRecv 2, qosSend 1.
    int port;
    int link;
    int loop = 0;
    int sfpRecv = 0;
    // AddDevice stores this through SetModelPortInfoSfpSendPortStatus, next to the receive status
    // in sfpRecv.
    int qosSend = 0;
    // Picks one of two places and pictures for a port that has both: on GRV8796P-10G, port 9 sits
    // at pair 11 with 1 and at pair 9 with 2.
    int combo = 0;
};

CAddDeviceInfoManager *Table()
{
    return CAddDeviceInfoManager::GetInstance();
}

// QImage's comparison takes the pixel format into account, so both sides are brought to one format
// before they are compared.
QImage Argb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The label rectangle of position pair `pair` of the model (null for 0).
QRect PairRect(int model, int pair, int width = 26)
{
    if (pair == 0)
        return QRect();
    // Pairs count from 1 and the table from 0. The label starts 5 pixels above the table's y, so y
    // 100 gives a rectangle from 95 to 115.
    const StPortPosition p = Table()->GetPortPositionTable(model)[pair - 1];
    return QRect(p.x, p.y - 5, width, 21);
}

// Radio labels are larger than port labels and sit at the table's y without the shift of PairRect.
// Pair 0 has no meaning here and would index before the table, so the caller tests for it first.
QRect RadioRect(int model, int pair)
{
    const StPortPosition p = Table()->GetPortPositionTable(model)[pair - 1];
    return QRect(p.x, p.y, 38, 27);
}

// The count is passed apart from the list so that a row can make the two disagree. State 2 is the
// one in which the stack row is shown.
StStackInfo Stack(const QList<int> &units, int count, int state = 2)
{
    StStackInfo stack;
    stack.m_value2 = state;
    stack.m_value3 = count;
    for (int unit : units) {
        StStackUnitInfo member;
        member.m_unitNo = unit;
        stack.m_unitList.append(member);
    }
    return stack;
}

// Counts the hide events of the widgets it watches.
class CHideCount : public QObject
{
public:
    // A widget that is hidden and shown again within one redraw ends up with the same isHidden
    // value, so only its events give the flicker away.
    explicit CHideCount(const QList<QWidget *> &widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++count;
        // Returning false lets the watched widget handle the event as usual.
        return false;
    }
};

} // namespace

// QtTest keeps column values as QVariant, which needs these declarations before addColumn and
// QFETCH can use the types. They have to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Port)
Q_DECLARE_METATYPE(QList<Port>)

class TestPortState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void frontPanelPicture_data();
    void frontPanelPicture();
    void portIcon_data();
    void portIcon();
    void refreshLeavesUnchangedTabAlone_data();
    void refreshLeavesUnchangedTabAlone();
    void accessPointRadios_data();
    void accessPointRadios();
    void stackRow_data();
    void stackRow();
    void stackButtonRedrawsIconsAndNumber();
    void stackChoiceSurvivesStoreRefresh();
    void everyPictureOfTheTabExists();

private:
    // Store, Label and StackButton go through m_window, so they work only between initTestCase and
    // cleanupTestCase.
    CModelInfo *Store() const { return m_window->GetCModelInfo(); }
    QLabel *Label(const QString &name) const { return m_window->findChild<QLabel *>(name); }
    QPushButton *StackButton(int k) const
    {
        return m_window->findChild<QPushButton *>(QStringLiteral("pushButtonStack%1").arg(k));
    }
    // A fresh device of the model with the records, below kTop.
    QByteArray AddDevice(const QString &model, const QList<Port> &ports);
    // Selects the device in the window's tree (which draws it).
    void Select(const QByteArray &mac) { SelectBelowTop(*m_window, kTop, mac); }
    // A stack: search reply (two-word model text) and stack record.
    QByteArray AddStack(const QList<Port> &ports, const StStackInfo &stack, int chosen);

    QTemporaryDir m_home;
    QTimer m_modalCloser;
    // All tests share this one window and its store, so devices added by earlier tests are still
    // there when a later one runs.
    std::unique_ptr<CFixtureWindow> m_window;
    // Rises with each added device and is never reset, so every data row gets a MAC address of its
    // own and cannot meet the records of an earlier row. It starts well above the 1 used by kTop.
    int m_nextDevice = 0x10;
};

void TestPortState::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    // A modal dialog runs its own event loop and would hold up the test until someone closed it.
    // The timer still fires inside that loop and closes the active dialog within about 50 ms.
    connect(&m_modalCloser, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    m_modalCloser.start(50);
    m_window = std::make_unique<CFixtureWindow>();
    QCOMPARE(Store()->SetModelDataModelName(kTop, QStringLiteral("GRV8796-28GT")), 0);
}

// Widgets must be destroyed while the application object still exists, so the window goes here.
void TestPortState::cleanupTestCase()
{
    m_window.reset();
}

// Only fills the store; nothing is drawn until Select is called. A test therefore adds all its
// records first and selects the device last.
QByteArray TestPortState::AddDevice(const QString &model, const QList<Port> &ports)
{
    const QByteArray mac = FixtureMac(m_nextDevice++);
    Store()->SetModelDataModelName(mac, model);
    for (const Port &p : ports) {
        Store()->SetModelPortInfo(mac, p.port, p.link, 0, 1, 0.0, p.combo);
        Store()->SetModelPortInfoSfpRecvPortStatus(mac, p.port, p.sfpRecv);
        Store()->SetModelPortInfoSfpSendPortStatus(mac, p.port, p.qosSend);
        Store()->UpdateModelDataInfoLoopStatus(2, mac, p.port, static_cast<uint8_t>(p.loop));
    }
    return mac;
}

// Returns the MAC address of a device that has both a search reply and port records. The chosen
// member counts from 0, while the buttons count from 1.
QByteArray TestPortState::AddStack(const QList<Port> &ports, const StStackInfo &stack, int chosen)
{
    StNetworkSearchInfo reply;
    // Zeroing the struct gives every field not set below a defined value and leaves the unused
    // name slots as empty strings.
    std::memset(&reply, 0, sizeof reply);
    // The number is read here without being raised, because AddDevice below takes the same one and
    // raises it. That puts the reply, the ports and the stack under one address; another AddDevice
    // in between would split them over two devices.
    const QByteArray mac = FixtureMac(m_nextDevice);
    std::memcpy(reply.agentMac, mac.constData(), 6);
    std::strcpy(reply.modelName, "GRV8796-28GT");
    std::strcpy(reply.slotNames[0], "GRV8796-28GT");
    std::strcpy(reply.slotNames[1], "GRV8796-28GT");
    reply.multiName = 1;
    reply.neighbourCount = 56;
    Store()->SetModelDataInfoList(reply);
    AddDevice(QStringLiteral("GRV8796-28GT"), ports);
    Store()->SetModelStackInfo(mac, stack);
    Store()->SetModelSelectStackID(mac, chosen);
    return mac;
}

// ---- Front-panel picture ----------------------------------------------------

void TestPortState::frontPanelPicture_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("radioFlag");
    QTest::addColumn<QString>("picture");

    QTest::newRow("switch") << QStringLiteral("GRV8796P-10G") << 0 << QStringLiteral("grv8796p_10g.png");
    QTest::newRow("access point, first picture") << QStringLiteral("VNA697") << 0
                                                 << QStringLiteral("panel_vna697.png");
    QTest::newRow("access point, flag picks the second") << QStringLiteral("VNA697") << 1
                                                         << QStringLiteral("panel_vna697_6g.png");
}

void TestPortState::frontPanelPicture()
{
    QFETCH(QString, model);
    QFETCH(int, radioFlag);
    QFETCH(QString, picture);

    // The switch row gets an access point record too, with flag 0, and must still show its own
    // picture.
    const QByteArray mac = AddDevice(model, {{1, 6}});
    StWirelessApInfo ap;
    ap.SetRadioFlag(static_cast<quint8>(radioFlag));
    Store()->SetWlessApInfo(mac, ap);
    Select(mac);
    QCOMPARE(m_window->GetDevicePanelImagePath(mac), QStringLiteral(":/TZNmonitor/Resources/") + picture);
    const QImage expected(QStringLiteral(":/TZNmonitor/Resources/") + picture);
    // A path without a file loads as a null image, which would equal the pixmap of an empty label.
    // This check keeps the comparison below from passing on nothing.
    QVERIFY(!expected.isNull());
    QLabel *label = Label(QStringLiteral("labelPortState"));
    QVERIFY(!label->isHidden());
    QCOMPARE(Argb(label->pixmap(Qt::ReturnByValue).toImage()), Argb(expected));
    // The label reserves 15 pixels more than the picture is wide: a picture of 600 needs a minimum
    // of 615.
    QCOMPARE(label->minimumWidth(), expected.width() + 15);
}

// ---- Port icons ----------------------------------------------------------------

void TestPortState::portIcon_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<Port>>("ports");
    QTest::addColumn<int>("stackMember");   // -1: no stack
    QTest::addColumn<int>("label");         // the port label judged; 0: every label hidden
    QTest::addColumn<QString>("icon");      // "error", "warning", "link"
    QTest::addColumn<Port>("drawn");        // the record whose icon the label shows
    QTest::addColumn<bool>("turned");
    QTest::addColumn<int>("pair");          // position pair; 0: the null rectangle
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("visible");

    const QString m31 = QStringLiteral("GRV8796-18GT");   // even ports upside down
    const Port loopDown{3, 0, 1};
    // The loop outranks the link: with link 0 the label would be hidden, as the next row shows,
    // but loop 1 brings it up with the error icon.
    QTest::newRow("loop on a link-down port") << m31 << QList<Port>{loopDown} << -1 << 3 << QStringLiteral("error") << loopDown
                                              << false << 3 << 26 << true;
    const Port down{3, 0};
    QTest::newRow("link down, no loop") << m31 << QList<Port>{down} << -1 << 3 << QStringLiteral("link") << down << false << 3 << 26
                                        << false;
    const Port qos{3, 6, 0, 0, 1};
    QTest::newRow("QoS 1 alone") << m31 << QList<Port>{qos} << -1 << 3 << QStringLiteral("warning") << qos << false << 3 << 26
                                 << true;
    // Differs from the row before only in sfpRecv 2, which lifts the warning to an error.
    const Port qosSfp{3, 6, 0, 2, 1};
    QTest::newRow("QoS 1 with SFP 2") << m31 << QList<Port>{qosSfp} << -1 << 3 << QStringLiteral("error") << qosSfp << false << 3
                                      << 26 << true;
    const Port upsideDown{4, 6};
    QTest::newRow("upside-down link is turned") << m31 << QList<Port>{upsideDown} << -1 << 4 << QStringLiteral("link") << upsideDown
                                                << true << 4 << 26 << true;
    // The same port as the row before with a loop added: the half turn applies to its link picture
    // but not to its error picture.
    const Port upsideDownLoop{4, 6, 1};
    QTest::newRow("upside-down error is not turned") << m31 << QList<Port>{upsideDownLoop} << -1 << 4 << QStringLiteral("error")
                                                     << upsideDownLoop << false << 4 << 26 << true;
    const QString m34 = QStringLiteral("GRV8796P-10G");
    // The label keeps the port's name while its place comes from another pair: labelPort9 is drawn
    // where port 11 has its position.
    const Port sfpSide{9, 7, 0, 0, 0, 1};
    QTest::newRow("entry 34 port 9 mode 1 at port 11") << m34 << QList<Port>{sfpSide} << -1 << 9 << QStringLiteral("link")
                                                       << sfpSide << false << 11 << 26 << true;
    const Port copperSide{9, 6, 0, 0, 0, 2};
    QTest::newRow("entry 34 port 9 mode 2 at port 9") << m34 << QList<Port>{copperSide} << -1 << 9 << QStringLiteral("link")
                                                      << copperSide << false << 9 << 26 << true;
    const QString m32 = QStringLiteral("GRV8796-28GT");
    const Port member2{405, 6};
    // Three records end in port 5: number 5 belongs to index 0, 205 to index 1 and 405 to index 2.
    // With index 2 chosen only 405 may be drawn, and the 205 that follows it must not overwrite
    // it.
    QTest::newRow("member 2: 405 on labelPort5, 205 skipped")
        << m32 << QList<Port>{{5, 4}, member2, {205, 2}} << 2 << 5 << QStringLiteral("link") << member2 << false << 5 << 26 << true;
    // 200 leaves port 0 after the division, and no label has that number. Label 0 sends portIcon
    // into the branch that wants every label hidden, so the columns after it are fillers.
    QTest::newRow("member 0: 200 is skipped") << m32 << QList<Port>{{200, 6}} << 0 << 0 << QStringLiteral("link") << Port{0, 0}
                                              << false << 0 << 0 << false;
    // The width depends on the model and the port: 38 pixels here, but 26 for port 29 of entry 33
    // below.
    const Port wide53{29, 16};
    QTest::newRow("entry 53 port 29 wide") << QStringLiteral("GRV9586-30VQ") << QList<Port>{wide53} << -1 << 29
                                           << QStringLiteral("link") << wide53 << false << 29 << 38 << true;
    const Port wide56{30, 16};
    QTest::newRow("entry 56 port 30 wide") << QStringLiteral("GRV5679-30DJs") << QList<Port>{wide56} << -1 << 30
                                           << QStringLiteral("link") << wide56 << false << 30 << 38 << true;
    const QString m33 = QStringLiteral("GRV8796-52GT");
    const Port plain29{29, 6};
    QTest::newRow("entry 33 port 29 plain") << m33 << QList<Port>{plain29} << -1 << 29 << QStringLiteral("link") << plain29 << false
                                            << 29 << 26 << true;
    const Port plain30{30, 6};
    QTest::newRow("entry 33 port 30 plain") << m33 << QList<Port>{plain30} << -1 << 30 << QStringLiteral("link") << plain30 << true
                                            << 30 << 26 << true;
    const Port port53{53, 6};
    // The label is not hidden, but an empty rectangle leaves nothing of it to see. That is why
    // visible is true here while pair and width are 0.
    QTest::newRow("port 53 gets the null rectangle") << m33 << QList<Port>{port53} << -1 << 53 << QStringLiteral("link") << port53
                                                     << false << 0 << 0 << true;
    // A five-port model's table ends at pair 5: a record for port 30 is not
    // placed from beyond it.
    const Port beyond{30, 6};
    QTest::newRow("port beyond the model's table") << QStringLiteral("GRV6958-5G") << QList<Port>{beyond} << -1
                                                   << 30 << QStringLiteral("link") << beyond << false << 0 << 0
                                                   << true;
    // These link codes hide the label although they are not 0, just as link down does.
    for (int code : {1, 11, 12}) {
        const Port hidden{3, code};
        QTest::newRow(qPrintable(QStringLiteral("code %1 hidden").arg(code)))
            << m31 << QList<Port>{hidden} << -1 << 3 << QStringLiteral("link") << hidden << false << 3 << 26 << false;
    }
}

void TestPortState::portIcon()
{
    QFETCH(QString, model);
    QFETCH(QList<Port>, ports);
    QFETCH(int, stackMember);
    QFETCH(int, label);
    QFETCH(QString, icon);
    QFETCH(Port, drawn);
    QFETCH(bool, turned);
    QFETCH(int, pair);
    QFETCH(int, width);
    QFETCH(bool, visible);

    // AddStack always stores the model GRV8796-28GT, so a stack row has to name that model as
    // well; the comparison of model numbers below fails otherwise.
    const QByteArray mac = stackMember >= 0 ? AddStack(ports, Stack({1, 2, 3}, 3), stackMember)
                                            : AddDevice(model, ports);
    Select(mac);
    const int modelNo = Store()->GetModelNo(mac);
    QCOMPARE(Table()->GetIndex(model), modelNo);

    if (label == 0) {
        // Covers every label up to 53, since a skipped record must not turn up under any other
        // number either.
        for (int n = 1; n <= 53; ++n)
            QVERIFY2(Label(QStringLiteral("labelPort%1").arg(n))->isHidden(), qPrintable(QString::number(n)));
        return;
    }
    QLabel *shown = Label(QStringLiteral("labelPort%1").arg(label));
    QVERIFY(shown);
    // The picture table knows the ports of a single device, so a stack number is cut down to its
    // own port: 405 becomes 5.
    const int port = drawn.port % 200;
    QString path;
    if (icon == QLatin1String("error"))
        path = Table()->GetErrorPortImagePath(modelNo, port, drawn.combo);
    else if (icon == QLatin1String("warning"))
        path = Table()->GetWarningPortImagePath(modelNo, port, drawn.combo);
    else
        path = Table()->GetLinkSpeedImagePath(modelNo, port, drawn.combo, drawn.link);
    QImage expected(path);
    // A hidden label may have a path without a picture. Both sides are then null images and still
    // compare equal, so the file is demanded only where the icon is seen.
    if (visible)
        QVERIFY2(!expected.isNull(), qPrintable(path));
    // Mirroring in both directions is a half turn.
    if (turned)
        expected = expected.mirrored(true, true);
    QCOMPARE(Argb(shown->pixmap(Qt::ReturnByValue).toImage()), Argb(expected));
    if (pair == 0)
        QVERIFY(shown->geometry().isEmpty());
    else
        QCOMPARE(shown->geometry(), PairRect(modelNo, pair, width));
    // isHidden reads the label's own flag and does not ask whether its window is shown, so the
    // check works without showing the window.
    QCOMPARE(!shown->isHidden(), visible);
    // Seen: above the front-panel picture, not beneath it.
    if (visible && pair != 0)
        QCOMPARE(shown->parentWidget()->childAt(shown->geometry().center()), shown);
}

// The window's own refreshes of the selected device (the network state's,
// which rebuilds the tree; the connect list's; the image tab's) draw the tab
// again: what stays the same stays up, with the pixmaps it has, and what
// changed is drawn; the device gone from the network, the tab is emptied and
// its setting buttons go.
void TestPortState::refreshLeavesUnchangedTabAlone_data()
{
    QTest::addColumn<int>("refresh");
    QTest::newRow("network state") << 0;
    QTest::newRow("connect list") << 1;
    QTest::newRow("image tab") << 2;
}

void TestPortState::refreshLeavesUnchangedTabAlone()
{
    QFETCH(int, refresh);
    // The three ways to refresh go through one lambda, so each data row runs the same checks.
    const auto redraw = [&] {
        if (refresh == 0)
            m_window->updateNetworkState();
        else if (refresh == 1)
            emit m_window->NotifyListUpdateRequest();
        else
            emit m_window->NotifyInformationDeviceSelectTree();
    };
    // Hiding reaches the screen only in a window that shows.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A failing QVERIFY or QCOMPARE returns from the function at once. The guard hides the window
    // on that path too, so later tests find it as before.
    const auto hideWindow = qScopeGuard([this] { m_window->hide(); });
    // Even ports of this model are drawn upside down.
    const QByteArray mac = AddDevice(QStringLiteral("GRV8796-18GT"), {{1, 6}, {2, 6}, {3, 0}});
    Select(mac);
    QLabel *picture = Label(QStringLiteral("labelPortState"));
    // isVisible, unlike isHidden, also requires all parents to be shown, so this proves that the
    // tab itself is up before any hiding is counted.
    QVERIFY(Label(QStringLiteral("labelPort1"))->isVisible());
    QLabel *port1 = Label(QStringLiteral("labelPort1"));
    QLabel *port2 = Label(QStringLiteral("labelPort2"));
    QLabel *port3 = Label(QStringLiteral("labelPort3"));
    QVERIFY(!port1->isHidden() && !port2->isHidden() && port3->isHidden());
    // The key stands for the pixmap's data and not for its looks: a picture turned afresh gets a
    // new key even when all its pixels are the same.
    const qint64 pictureKey = picture->pixmap(Qt::ReturnByValue).cacheKey();
    const qint64 turnedKey = port2->pixmap(Qt::ReturnByValue).cacheKey();
    const int width = picture->minimumWidth();
    // A null pixmap has key 0, so two empty labels would otherwise pass as unchanged.
    QVERIFY(pictureKey != 0 && turnedKey != 0);

    // The detail panel's setting button of the switch stays up as well.
    auto *settings = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonBaseSetting"));
    QVERIFY(settings && settings->isVisible());
    // Watching starts after the first drawing, so only hiding caused by the redraw is counted.
    // Port 3 is left out because it is hidden already.
    CHideCount hides({picture, port1, port2, settings});
    redraw();
    QCOMPARE(hides.count, 0);
    QVERIFY(!port1->isHidden() && !port2->isHidden() && port3->isHidden());
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).cacheKey(), pictureKey);
    QCOMPARE(port2->pixmap(Qt::ReturnByValue).cacheKey(), turnedKey);
    QCOMPARE(picture->minimumWidth(), width);

    // Port 1 loses its link and port 3 gains one, while port 2 keeps its record. The redraw has to
    // tell the three apart on the same selected device.
    Store()->SetModelPortInfo(mac, 1, 0, 0, 1, 0.0, 0);
    Store()->SetModelPortInfo(mac, 3, 6, 0, 1, 0.0, 0);
    redraw();
    QVERIFY(port1->isHidden());
    QVERIFY(!port2->isHidden());
    QVERIFY(!port3->isHidden());
    QCOMPARE(Argb(port3->pixmap(Qt::ReturnByValue).toImage()),
             Argb(QImage(Table()->GetLinkSpeedImagePath(Store()->GetModelNo(mac), 3, 0, 6))));

    // Emptying the tree takes the device off the network. The network state is refreshed directly
    // here, whichever refresh the row names. Port 1 is hidden since the step before, so only the
    // other labels are checked.
    m_window->m_tree.clear();
    m_window->updateNetworkState();
    QVERIFY(port2->isHidden());
    QVERIFY(port3->isHidden());
    QVERIFY(picture->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(picture->minimumWidth(), 0);
    QVERIFY(settings->isHidden());
}

// ---- Access point --------------------------------------------------------------

void TestPortState::accessPointRadios_data()
{
    QTest::addColumn<QString>("model");
    // The bytes go, in this order, to SetRadio1Enable, SetRadio2Enable, SetRadio18Enable and
    // SetRadio3Enable.
    QTest::addColumn<QList<int>>("radios");   // the four radio bytes
    QTest::addColumn<QList<int>>("pairs");    // 2.4 GHz, 5 GHz, third label: pair, 0 hidden

    // All four bytes are on, yet this model shows two radio labels and leaves the third hidden.
    QTest::newRow("57: third label untouched") << QStringLiteral("VNA867") << QList<int>{1, 1, 1, 1}
                                               << QList<int>{2, 3, 0};
    QTest::newRow("61: radios after two LAN ports") << QStringLiteral("VNA856") << QList<int>{1, 1, 0, 0}
                                                    << QList<int>{3, 4, 0};
    // The places are fixed: with the 5 GHz radio off, the third label stays at pair 4 and does not
    // move up to 3.
    QTest::newRow("65: fourth byte alone shows the third") << QStringLiteral("VNA697") << QList<int>{1, 0, 0, 1}
                                                           << QList<int>{2, 0, 4};
    QTest::newRow("65: third and fourth off") << QStringLiteral("VNA697") << QList<int>{0, 1, 0, 0}
                                              << QList<int>{0, 3, 0};
}

void TestPortState::accessPointRadios()
{
    QFETCH(QString, model);
    QFETCH(QList<int>, radios);
    QFETCH(QList<int>, pairs);

    // LAN port 1 loops without link (an access point shows no error icon),
    // port 2 links at 1 Gbps.
    const QByteArray mac = AddDevice(model, {{1, 0, 1}, {2, 6}});
    StWirelessApInfo ap;
    ap.SetRadio1Enable(static_cast<quint8>(radios[0]));
    ap.SetRadio2Enable(static_cast<quint8>(radios[1]));
    ap.SetRadio18Enable(static_cast<quint8>(radios[2]));
    ap.SetRadio3Enable(static_cast<quint8>(radios[3]));
    Store()->SetWlessApInfo(mac, ap);
    Select(mac);
    const int modelNo = Store()->GetModelNo(mac);

    QVERIFY(Label(QStringLiteral("labelPort1"))->isHidden());
    QLabel *lan2 = Label(QStringLiteral("labelPort2"));
    // Both mirror flags take the same answer, so the expected picture gets a half turn or none,
    // whichever the table says for this model.
    QCOMPARE(Argb(lan2->pixmap(Qt::ReturnByValue).toImage()), Argb(QImage(Table()->GetLinkSpeedImagePath(modelNo, 2, 0, 6))
                                                       .mirrored(Table()->IsPortImageReversed(modelNo, 2),
                                                                 Table()->IsPortImageReversed(modelNo, 2))));
    QVERIFY(!lan2->isHidden());

    const QStringList names{QStringLiteral("labelPort24GHz"), QStringLiteral("labelPort5GHz"),
                            QStringLiteral("labelPort5GHz_2")};
    for (int i = 0; i < names.size(); ++i) {
        QLabel *radio = Label(names[i]);
        QCOMPARE(!radio->isHidden(), pairs[i] != 0);
        // Only a shown radio has a pair to look up; RadioRect cannot take 0.
        if (pairs[i] != 0)
            QCOMPARE(radio->geometry(), RadioRect(modelNo, pairs[i]));
    }
}

// ---- Stack ---------------------------------------------------------------------

void TestPortState::stackRow_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<int>>("units");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<bool>>("buttons");
    QTest::addColumn<bool>("label");

    QTest::newRow("three members") << 2 << QList<int>{1, 2, 3} << 3 << QList<bool>{true, true, true, false} << true;
    // The label depends on the state alone, while the buttons need members in the list: a count of
    // 3 with an empty list shows the label and no button.
    QTest::newRow("empty member list") << 2 << QList<int>{} << 3 << QList<bool>{false, false, false, false}
                                       << true;
    // A button belongs to a unit number and not to a position in the list, so units 4 and 2 show
    // buttons 2 and 4. The count of 4 is more than the two entries, and reading stops at the end
    // of the list.
    QTest::newRow("count cut at the list") << 2 << QList<int>{4, 2} << 4 << QList<bool>{false, true, false, true}
                                           << true;
    QTest::newRow("not stacked") << 0 << QList<int>{1, 2} << 2 << QList<bool>{false, false, false, false} << false;
}

void TestPortState::stackRow()
{
    QFETCH(int, state);
    QFETCH(QList<int>, units);
    QFETCH(int, count);
    QFETCH(QList<bool>, buttons);
    QFETCH(bool, label);

    Select(AddStack({{1, 6}}, Stack(units, count, state), 0));
    QCOMPARE(!Label(QStringLiteral("labelStackID"))->isHidden(), label);
    for (int k = 1; k <= 4; ++k)
        QCOMPARE(!StackButton(k)->isHidden(), buttons[k - 1]);
}

void TestPortState::stackButtonRedrawsIconsAndNumber()
{
    // Member 1 links port 5 at 100 Mbps, member 2 at 1 Gbps.
    const QByteArray mac = AddStack({{5, 4}, {205, 6}, {207, 6}}, Stack({1, 2}, 2), 0);
    Select(mac);
    QLabel *port5 = Label(QStringLiteral("labelPort5"));
    QLabel *port7 = Label(QStringLiteral("labelPort7"));
    QLabel *number = Label(QStringLiteral("labelStackNo"));
    const int modelNo = Store()->GetModelNo(mac);
    QCOMPARE(Argb(port5->pixmap(Qt::ReturnByValue).toImage()), Argb(QImage(Table()->GetLinkSpeedImagePath(modelNo, 5, 0, 4))));
    QVERIFY(port7->isHidden());
    QCOMPARE(Argb(number->pixmap(Qt::ReturnByValue).toImage()), Argb(QImage(QStringLiteral(":/TZNmonitor/Resources/1.png"))));
    const qint64 panelKey = Label(QStringLiteral("labelPortState"))->pixmap(Qt::ReturnByValue).cacheKey();

    QTest::mouseClick(StackButton(2), Qt::LeftButton);

    StModelDetailInfo detail;
    Store()->GetModelDetailInfo(mac, detail);
    // Button 2 stores index 1.
    QCOMPARE(detail.GetSelectStackID(), 1);
    // The buttons act as a group: pressing one has to release the one that was down.
    QVERIFY(StackButton(2)->isChecked());
    QVERIFY(!StackButton(1)->isChecked());
    QCOMPARE(Argb(port5->pixmap(Qt::ReturnByValue).toImage()), Argb(QImage(Table()->GetLinkSpeedImagePath(modelNo, 5, 0, 6))));
    QVERIFY(!port7->isHidden());
    QVERIFY(!number->isHidden());
    QCOMPARE(number->size(), QSize(15, 19));
    QCOMPARE(Argb(number->pixmap(Qt::ReturnByValue).toImage()), Argb(QImage(QStringLiteral(":/TZNmonitor/Resources/2.png"))));
    // The members share the panel picture: it is not put on again.
    QCOMPARE(Label(QStringLiteral("labelPortState"))->pixmap(Qt::ReturnByValue).cacheKey(), panelKey);
}

void TestPortState::stackChoiceSurvivesStoreRefresh()
{
    const QByteArray mac = AddStack({{1, 6}, {201, 6}}, Stack({1, 2, 3, 4}, 4), 0);
    Select(mac);

    // A refresh that copied the record before the press stores it after.
    StModelDetailInfo stale;
    // The copy still holds the first choice, index 0. The press makes it 2 in the store, and
    // storing the copy afterwards must bring in the new serial number without taking the choice
    // back to 0.
    Store()->GetModelDetailInfo(mac, stale);
    QTest::mouseClick(StackButton(3), Qt::LeftButton);
    stale.SetSerialNo(QStringLiteral("S-REFRESHED"));
    QCOMPARE(Store()->SetModelDetailInfo(mac, stale), 0);
    StModelDetailInfo stored;
    Store()->GetModelDetailInfo(mac, stored);
    QCOMPARE(stored.GetSelectStackID(), 2);
    QCOMPARE(stored.GetSerialNo(), QStringLiteral("S-REFRESHED"));

    // The same while a refresh thread copies and stores the record without pause.
    std::atomic<bool> stop{false};
    std::atomic<int> refreshes{0};
    // Fetched here so that the thread works on the store alone and does not go through the window.
    CModelInfo *store = Store();
    std::unique_ptr<QThread> refresher(QThread::create([&] {
        while (!stop.load()) {
            StModelDetailInfo copy;
            store->GetModelDetailInfo(mac, copy);
            // The text changes with every round, so each store carries a record that differs from
            // the last.
            copy.SetFirmwareRevision(QStringLiteral("Rev.1.0.%1").arg(refreshes.load()));
            store->SetModelDetailInfo(mac, copy);
            refreshes.fetch_add(1);
        }
    }));
    refresher->start();
    // Waits for the first full round, so that the presses below meet a thread that is already
    // running.
    QTRY_VERIFY(refreshes.load() > 0);
    int lost = 0;
    for (int i = 0; i < 200; ++i) {
        // Runs through 1, 2, 3, 4 and starts again, so each press asks for another member than the
        // one before. At i = 5 button 2 is pressed and index 1 is expected.
        const int k = 1 + i % 4;
        QTest::mouseClick(StackButton(k), Qt::LeftButton);
        const int before = refreshes.load();
        // One round more would not be enough, because the round under way may have copied the
        // record before the press. With before at 10, round 11 may hold the old choice, while
        // round 12 began after the press.
        QTRY_VERIFY(refreshes.load() > before + 1);   // a whole refresh ran after the press
        Store()->GetModelDetailInfo(mac, stored);
        // Adds 1 for each lost choice. The sum is judged after the thread has ended, since a
        // failing QCOMPARE would leave the function while the thread still uses its local
        // variables.
        lost += stored.GetSelectStackID() != k - 1;
    }
    stop.store(true);
    QVERIFY(refresher->wait(10000));
    QCOMPARE(lost, 0);
}

// ---- Pictures ------------------------------------------------------------------

void TestPortState::everyPictureOfTheTabExists()
{
    // Many ports and models share a picture, and the set keeps each path once, so each file is
    // looked up a single time.
    QSet<QString> paths;
    for (int model = 1; model <= 65; ++model) {
        const StAddDeviceInfo row = Table()->GetDeviceInfo(model);
        QStringList colours = row.m_colorModelNameList;
        // Adds an empty colour name, so the icon is looked up without a listed colour too, also
        // for a model whose list is empty.
        colours << QString();
        for (const QString &colour : qAsConst(colours)) {
            paths << Table()->GetIconImageName(model, colour, 0) << Table()->GetIconImageName(model, colour, 1);
        }
        // The ranges are the same for every model, whatever its port count: 52 ports, 3 combo
        // values and 20 pictures make 3120 lookups each.
        for (int port = 1; port <= 52; ++port) {
            for (int combo = 0; combo <= 2; ++combo) {
                paths << Table()->GetErrorPortImagePath(model, port, combo)
                      << Table()->GetWarningPortImagePath(model, port, combo);
                for (int code = 0; code <= 17; ++code)
                    paths << Table()->GetLinkSpeedImagePath(model, port, combo, code);
            }
        }
        // Every port a label shows, and the stack number, has a place.
        QVERIFY(Table()->GetPortPositionCount(model) >= row.m_portCount);
    }
    for (int n = 1; n <= 4; ++n)
        paths << QStringLiteral(":/TZNmonitor/Resources/%1.png").arg(n);
    paths << QStringLiteral(":/TZNmonitor/Resources/vna579_wifi.png");
    QStringList missing;
    for (const QString &path : qAsConst(paths)) {
        // A path that ends in a slash names a folder and no picture, which is the answer for a
        // combination without one, so it does not count as missing.
        if (!path.endsWith(QLatin1Char('/')) && !QFile::exists(path))
            missing << path;
    }
    // A QSet has no fixed order; sorting makes the list of missing files the same from run to run.
    missing.sort();
    QCOMPARE(missing, QStringList());
}

TZN_TEST_MAIN(TestPortState)
#include "tst_port_state.moc"
