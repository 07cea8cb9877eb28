// The bandwidth-usage and PoE supply tabs on fixture records: which picture
// each port label shows (judged against the picture file the model table
// names), where it sits and whether it is seen; stack members and their
// stopped stack ports; the shared, SFP and QSFP28 ports; the tab counts the
// tabs are added at; the stack rows of the built pages; a redraw after the
// store's notification; the model-table rules the drawing leans on; and the
// pages removed and rebuilt while redraws are queued. Devices are selected
// and tabs changed through the window's own tree and tab widget.

#include "fixture_window.h"

#include "add_device_info.h"
#include "search_reply.h"

#include "test_main.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// The store's own record list, reached for the usage steps that only the
// bandwidth sampler fills.
struct StorePeer : CModelInfo {
    // Naming the member through the derived class gets past the access check, while the resulting
    // pointer has the type of a CModelInfo member. It can therefore be applied to the window's
    // real store with "->*", and no StorePeer object is ever created.
    static QList<StModelDataInfo> CModelInfo::*List() { return &StorePeer::m_modelDataInfoList; }
    // The mutex is reached in the same way. The tests hold it whenever they walk the list
    // directly.
    static QMutex CModelInfo::*Mutex() { return &StorePeer::m_mutexModelDataInfo; }
};

// The device that the others are selected below. Its number 1 lies outside the range from 0x10 up
// that m_nextDevice hands out.
const QByteArray kTop = FixtureMac(1);
// Used to open picture files, and its length is used to cut the folder off the full paths that the
// model table returns.
const QString kResources = QStringLiteral(":/TZNmonitor/Resources/");

// One port record as the store keeps it.
struct Port {
    // The test rows fill this struct by position, so the order of the fields matters: {3, 6, 0, 0,
    // 0, 0, 3, 7} is port 3 with link 6, receive step 3 and send step 7. Fields left out keep
    // their defaults.
    int port;
    // 0 means link down. The other values are passed on to the store and also take part in the
    // choice of the bandwidth picture.
    int link;
    int loop = 0;
    int sfpRecv = 0;
    int qosSend = 0;
    // For a shared port, 1 stands for the SFP side and 2 for the copper side in the rows below.
    int combo = 0;
    int rxStep = 0;
    int txStep = 0;
    // The default code 1 has no picture, so a record that sets nothing else leaves its PoE label
    // visible but empty.
    int poe = 1;
};

CAddDeviceInfoManager *Table()
{
    return CAddDeviceInfoManager::GetInstance();
}

// QImage compares as unequal when the pixel formats differ, even if the pictures look the same.
// Both sides of each comparison are therefore brought to one format first.
QImage Argb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// An empty name gives a null image. So does a name that is not in the resources, which is why
// bandwidthIcon checks for null before it compares.
QImage Picture(const QString &name)
{
    return name.isEmpty() ? QImage() : Argb(QImage(kResources + name));
}

// Pairs count from 1 and the position table from 0, so pair must be at least 1. The label sits 5
// pixels above the table's y: a position of (100, 50) would give a 26 by 21 rectangle at (100,
// 45).
QRect PairRect(int model, int pair)
{
    const StPortPosition p = Table()->GetPortPositionTable(model)[pair - 1];
    return QRect(p.x, p.y - 5, 26, 21);
}

// Builds the stack description for the given unit numbers, with m_value3 kept equal to the length
// of the list: Stack({1, 2}) has m_value3 at 2 and two members.
StStackInfo Stack(const QList<int> &units)
{
    StStackInfo stack;
    stack.m_value2 = 2;
    stack.m_value3 = units.size();
    for (int unit : units) {
        StStackUnitInfo member;
        member.m_unitNo = unit;
        stack.m_unitList.append(member);
    }
    return stack;
}

} // namespace

// Needed before QTest::addColumn and QFETCH can carry these types. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Port)
Q_DECLARE_METATYPE(QList<Port>)

class TestUsageTabs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others and cleanupTestCase once after them. One
    // window and one store therefore serve the whole run, and devices added by one test are still
    // there in the next.
    void initTestCase();
    void cleanupTestCase();

    void bandwidthIcon_data();
    void bandwidthIcon();
    void turnedArrowOnNewTab();
    void samplerNotificationRedrawsUsage();
    void poeCode_data();
    void poeCode();
    void poeFixedPorts_data();
    void poeFixedPorts();
    void addTabAtItsCount_data();
    void addTabAtItsCount();
    void stackButtonsOfUsageTabs();
    void redrawLeavesStackNumberAndIconsUp_data();
    void redrawLeavesStackNumberAndIconsUp();
    void modelTableRules();
    void pagesRebuiltWhileRedrawsQueued();

private:
    CModelInfo *Store() const { return m_window->GetCModelInfo(); }
    QTabWidget *Tabs() const { return m_window->findChild<QTabWidget *>(QStringLiteral("tabWidgetSlaveImage")); }
    // Looks the label up afresh on each call, because the usage pages are deleted and rebuilt as
    // the selection changes. The result is null while its page does not exist.
    QLabel *Label(const QString &name) const { return m_window->findChild<QLabel *>(name); }
    QByteArray AddDevice(const QString &model, const QList<Port> &ports);
    QByteArray AddStack(const QString &model, const QList<Port> &ports, int chosen);
    void Select(const QByteArray &mac) { SelectBelowTop(*m_window, kTop, mac); }
    // Selects the device and shows the tab (through the tab widget).
    void Show(const QByteArray &mac, int tab);

    // Declared before the window, so the folder is removed after the window even if
    // cleanupTestCase did not run.
    QTemporaryDir m_home;
    QTimer m_modalCloser;
    std::unique_ptr<CFixtureWindow> m_window;
    // Each added device takes the next number, so data rows never share a record.
    int m_nextDevice = 0x10;
};

void TestUsageTabs::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    // Closes whatever modal dialog comes up during the run, since its own event loop would
    // otherwise stop the test. It is started before the window is built so that construction is
    // covered too.
    connect(&m_modalCloser, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    m_modalCloser.start(50);
    m_window = std::make_unique<CFixtureWindow>();
    m_window->SetThreadConditionChangeIdle(true);
    QCOMPARE(Store()->SetModelDataModelName(kTop, QStringLiteral("GRV8796-28GT")), 0);
    m_window->show();
}

void TestUsageTabs::cleanupTestCase()
{
    // Destroys the window here, while the test object and its temporary folder still exist.
    m_window.reset();
}

// Enters the device and its ports through the store's own setters, then writes the usage steps
// straight into the records. Returns the new address, which is the key for the later calls.
QByteArray TestUsageTabs::AddDevice(const QString &model, const QList<Port> &ports)
{
    const QByteArray mac = FixtureMac(m_nextDevice++);
    Store()->SetModelDataModelName(mac, model);
    for (const Port &p : ports) {
        Store()->SetModelPortInfo(mac, p.port, p.link, 0, p.poe, 0.0, p.combo);
        Store()->SetModelPortInfoSfpRecvPortStatus(mac, p.port, p.sfpRecv);
        Store()->SetModelPortInfoSfpSendPortStatus(mac, p.port, p.qosSend);
        Store()->UpdateModelDataInfoLoopStatus(2, mac, p.port, static_cast<uint8_t>(p.loop));
    }
    // Taken after the setters have returned and held until the function ends, since the loop below
    // changes records in place.
    QMutexLocker lock(&(Store()->*StorePeer::Mutex()));
    for (StModelDataInfo &record : Store()->*StorePeer::List()) {
        if (record.GetMacAddr() != mac)
            continue;
        // The steps are matched by port number, not by position, so the order in which the store
        // keeps its records does not matter.
        for (StModelPortInfo &info : record.m_portInfoList) {
            for (const Port &p : ports) {
                if (p.port == info.m_port) {
                    info.m_rxUsageLevel = p.rxStep;
                    info.m_txUsageLevel = p.txStep;
                }
            }
        }
    }
    return mac;
}

// Enters a search reply with two equal slots, then adds the ports, the stack of units 1 and 2 and
// the chosen member. chosen counts from 0, so 1 selects member 2, whose ports are numbered from
// 200: 226 is its port 26.
QByteArray TestUsageTabs::AddStack(const QString &model, const QList<Port> &ports, int chosen)
{
    StNetworkSearchInfo reply;
    // Zeroing the reply first leaves the fields not set below at 0 and the unused name slots as
    // empty strings.
    std::memset(&reply, 0, sizeof reply);
    // The counter is read here without being advanced, because AddDevice below takes the same
    // number and then advances it. With the counter at 0x12 both calls work on FixtureMac(0x12),
    // and the next device gets 0x13.
    const QByteArray mac = FixtureMac(m_nextDevice);
    std::memcpy(reply.agentMac, mac.constData(), 6);
    const QByteArray name = model.toLatin1();
    // The model name and its terminator must fit the fixed-size fields of the reply.
    std::strcpy(reply.modelName, name.constData());
    std::strcpy(reply.slotNames[0], name.constData());
    std::strcpy(reply.slotNames[1], name.constData());
    reply.multiName = 1;
    reply.neighbourCount = 56;
    Store()->SetModelDataInfoList(reply);
    AddDevice(model, ports);
    Store()->SetModelStackInfo(mac, Stack({1, 2}));
    Store()->SetModelSelectStackID(mac, chosen);
    return mac;
}

// The device comes first because its model decides how many tabs there are. A failing check in
// here returns from this helper only: the test is marked as failed, but the caller goes on.
void TestUsageTabs::Show(const QByteArray &mac, int tab)
{
    Select(mac);
    QVERIFY(Tabs()->count() > tab);
    Tabs()->setCurrentIndex(tab);
    QCOMPARE(Tabs()->currentIndex(), tab);
}

// ---- Bandwidth usage -------------------------------------------------------------

void TestUsageTabs::bandwidthIcon_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<Port>>("ports");
    QTest::addColumn<int>("stackId");   // -1: no stack
    QTest::addColumn<int>("label");
    QTest::addColumn<QString>("picture");   // file name; "" an empty label
    QTest::addColumn<bool>("visible");

    const QString m22 = QStringLiteral("GRV5897P-28G");   // 28 ports, even ones upside down
    // The larger step names the picture, ten per cent for each step: receive 3 and send 7 give 70.
    QTest::newRow("steps 3 and 7: the 70 % picture")
        << m22 << QList<Port>{{3, 6, 0, 0, 0, 0, 3, 7}} << -1 << 3 << QStringLiteral("bandwidth_up_70.png") << true;
    // Port 4 is even, so it takes the downward picture. Receive step 2 against send step 0 gives
    // 20.
    QTest::newRow("upside-down port: the downward picture, not turned")
        << m22 << QList<Port>{{4, 6, 0, 0, 0, 0, 2, 0}} << -1 << 4 << QStringLiteral("bandwidth_down_20.png")
        << true;
    // Both steps are 9, so a 90 % picture would show if the warning did not come first. The table
    // returns a full resource path, and mid() cuts it down to the file name that this column
    // holds.
    QTest::newRow("QoS 1: warning whatever the usage")
        << m22 << QList<Port>{{3, 6, 0, 0, 1, 0, 9, 9}} << -1 << 3
        << Table()->GetWarningPortImagePath(22, 3, 0).mid(kResources.size()) << true;
    QTest::newRow("QoS 1 with a loop: error")
        << m22 << QList<Port>{{3, 6, 1, 0, 1, 0, 9, 9}} << -1 << 3
        << Table()->GetErrorPortImagePath(22, 3, 0).mid(kResources.size()) << true;
    // The picture column is left empty because the test returns before comparing when a label is
    // meant to be hidden.
    QTest::newRow("link down: hidden") << m22 << QList<Port>{{3, 0}} << -1 << 3 << QString() << false;
    // The loop flag wins over the missing link: the same port without it is hidden in the row
    // above.
    QTest::newRow("link down with a loop: error shown")
        << m22 << QList<Port>{{3, 0, 1}} << -1 << 3 << Table()->GetErrorPortImagePath(22, 3, 0).mid(kResources.size())
        << true;
    // The counterpart of the stack rows below, where position 28 shows the stopped picture
    // whatever its step.
    QTest::newRow("single switch: port 28 shows its step")
        << m22 << QList<Port>{{28, 6, 0, 0, 0, 0, 0, 5}} << -1 << 28 << QStringLiteral("bandwidth_down_50.png")
        << true;

    const QString m32 = QStringLiteral("GRV8796-28GT");
    // Records of both members. With member 2 chosen, label 26 must come from 226 with step 4, not
    // from 26, which belongs to member 1 and has step 9.
    const QList<Port> member{{226, 6, 0, 0, 0, 0, 4, 0}, {227, 7, 0, 0, 0, 0, 4, 0}, {228, 7, 0, 0, 0, 0, 4, 0},
                             {26, 6, 0, 0, 0, 0, 9, 0}};
    // The expected path is asked of the model table with port 26, step 4 and link 6, the values of
    // record 226.
    QTest::newRow("stack: 226 its step") << m32 << member << 1 << 26
                                         << Table()->GetBandwidthImagePath(32, 26, 0, 4, 6, false).mid(kResources.size())
                                         << true;
    QTest::newRow("stack: 227 stopped") << m32 << member << 1 << 27 << QStringLiteral("sfp_color_stop.png") << true;
    QTest::newRow("stack: 228 stopped") << m32 << member << 1 << 28 << QStringLiteral("sfp_color_stop.png") << true;
}

void TestUsageTabs::bandwidthIcon()
{
    QFETCH(QString, model);
    QFETCH(QList<Port>, ports);
    QFETCH(int, stackId);
    QFETCH(int, label);
    QFETCH(QString, picture);
    QFETCH(bool, visible);

    // The rows use -1 for a device that is not a stack, so 0 stays free as the index of the first
    // member.
    const QByteArray mac = stackId >= 0 ? AddStack(model, ports, stackId) : AddDevice(model, ports);
    Show(mac, 1);
    const int modelNo = Store()->GetModelNo(mac);
    QLabel *shown = Label(QStringLiteral("labelUsagePort%1").arg(label));
    QVERIFY(shown);
    // isHidden reads the label's own flag and does not depend on whether its parents are on
    // screen, as isVisible would.
    QCOMPARE(!shown->isHidden(), visible);
    if (!visible)
        return;
    const QImage expected = Picture(picture);
    // Two null images compare as equal, so a missing picture file would let the comparison below
    // pass against an empty label.
    QVERIFY2(!expected.isNull(), qPrintable(picture));
    QCOMPARE(Argb(shown->pixmap(Qt::ReturnByValue).toImage()), expected);
    // Both rectangles are relative to the label's parent, and that is also the coordinate system
    // childAt expects.
    QCOMPARE(shown->geometry(), PairRect(modelNo, label));
    // Seen above the panel picture.
    QCOMPARE(shown->parentWidget()->childAt(shown->geometry().center()), shown);
    // The port-state and PoE icons stay hidden.
    QVERIFY(Label(QStringLiteral("labelPort%1").arg(label))->isHidden());
}

void TestUsageTabs::turnedArrowOnNewTab()
{
    const QImage arrow = Argb(QImage(kResources + QStringLiteral("arrow.png")));
    // Mirroring on both axes is the same as a turn by 180 degrees.
    const QImage turned = arrow.mirrored(true, true);
    // Asks for the icon at the arrow's own size, so that no scaling changes the pixels before they
    // are compared.
    auto iconOf = [&arrow](QPushButton *button) { return Argb(button->icon().pixmap(arrow.size()).toImage()); };

    const QByteArray plain = AddDevice(QStringLiteral("GRV5897P-10G"), {{1, 6}});
    const QByteArray ap = AddDevice(QStringLiteral("VNA658"), {{1, 6}});
    Select(plain);
    // Folded while the bandwidth tab is current, then a device without the
    // tab and one with it: the new page's button shows the turned arrow.
    Tabs()->setCurrentIndex(1);
    QWidget *inner = m_window->findChild<QWidget *>(QStringLiteral("widgetBandwidt"));
    QVERIFY(inner);
    QPushButton *hide = inner->findChild<QPushButton *>();
    QTest::mouseClick(hide, Qt::LeftButton);
    QVERIFY(m_window->IsDetailHidden());
    // This model has a single tab, so the bandwidth page is removed. The pointers taken from it
    // are no longer valid, and inner is looked up again once the page is back.
    Select(ap);
    QCOMPARE(Tabs()->count(), 1);
    Select(plain);
    inner = m_window->findChild<QWidget *>(QStringLiteral("widgetBandwidt"));
    QVERIFY(inner);
    QPushButton *fresh = inner->findChild<QPushButton *>();
    QCOMPARE(iconOf(fresh), turned);
    // The scroll area keeps the frame's width minus 35.
    Tabs()->setCurrentIndex(1);
    inner->resize(700, inner->height());
    // The new width may arrive only after events have run, so the check is repeated until it
    // holds. At 700 pixels the scroll area has to be 665 wide.
    QTRY_COMPARE(inner->findChild<QScrollArea *>()->width(), inner->width() - 35);
    QCOMPARE(inner->findChild<QScrollArea *>()->x(), 32);
    // The new page's button unfolds, and every button shows the plain arrow.
    QTest::mouseClick(fresh, Qt::LeftButton);
    QVERIFY(!m_window->IsDetailHidden());
    QCOMPARE(iconOf(fresh), arrow);
    QCOMPARE(iconOf(m_window->findChild<QPushButton *>(QStringLiteral("pushButtonDeviceDetailHide"))), arrow);
}

void TestUsageTabs::samplerNotificationRedrawsUsage()
{
    // Receive step 1 against send step 0 gives the 10 % picture, the starting point for the change
    // below.
    const QByteArray mac = AddDevice(QStringLiteral("GRV5897P-28G"), {{5, 6, 0, 0, 0, 0, 1, 0}});
    Show(mac, 1);
    QLabel *port5 = Label(QStringLiteral("labelUsagePort5"));
    QCOMPARE(Argb(port5->pixmap(Qt::ReturnByValue).toImage()), Picture(QStringLiteral("bandwidth_up_10.png")));
    {
        // The device has one port, so its record is the first in the list. Raising the send step
        // to 10 makes it the larger one and calls for the 100 % picture. The block releases the
        // mutex before the event loop runs again.
        QMutexLocker lock(&(Store()->*StorePeer::Mutex()));
        for (StModelDataInfo &record : Store()->*StorePeer::List()) {
            if (record.GetMacAddr() == mac)
                record.m_portInfoList[0].m_txUsageLevel = 10;
        }
    }
    // The sampler's notification, as it comes from its thread: queued.
    QMetaObject::invokeMethod(m_window.get(), "NotifyConnectPortInfoUpdate", Qt::QueuedConnection);
    // The queued call is delivered only when events are processed, which QTRY_COMPARE does between
    // its attempts.
    QTRY_COMPARE(Argb(port5->pixmap(Qt::ReturnByValue).toImage()), Picture(QStringLiteral("bandwidth_up_100.png")));
}

// ---- PoE supply -------------------------------------------------------------------

void TestUsageTabs::poeCode_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("picture");   // "" a visible, empty label

    // What the switch's codes mean on the screen, code by code.
    const QStringList byCode{QStringLiteral("poe_stop"),      QString(),
                             QStringLiteral("poe_class0"),    QStringLiteral("poe_class1"),
                             QStringLiteral("poe_class2"),    QStringLiteral("poe_class3"),
                             QStringLiteral("poe_class4"),    QStringLiteral("poe_irregular"),
                             QStringLiteral("poe_irregular"), QStringLiteral("poe_stop"),
                             QStringLiteral("poe_irregular"), QStringLiteral("poe_irregular"),
                             QStringLiteral("poe_irregular"), QStringLiteral("poe_irregular"),
                             QStringLiteral("poe_stop"),      QStringLiteral("poe_irregular"),
                             QStringLiteral("poe_irregular"), QStringLiteral("poe_stop"),
                             QStringLiteral("poe_class5"),    QStringLiteral("poe_class6"),
                             QStringLiteral("poe_class7"),    QStringLiteral("poe_class8")};
    // The position in the list is the code, so the loop makes rows for codes 0 to 21, and an empty
    // entry stays an empty name.
    for (int code = 0; code < byCode.size(); ++code) {
        QTest::newRow(qPrintable(QStringLiteral("code %1").arg(code)))
            << QStringLiteral("GRV6958P-8G") << 3 << code
            << (byCode[code].isEmpty() ? QString() : byCode[code] + QStringLiteral(".png"));
    }
    // 22 is the first code past the end of the list.
    QTest::newRow("code 22: nothing") << QStringLiteral("GRV6958P-8G") << 3 << 22 << QString();
    // Code 3 is class 1 in the list above. Port 4 of this model is drawn upside down, so its
    // picture is the "_r" one.
    QTest::newRow("code 3 upside down") << QStringLiteral("GRV5897P-10G") << 4 << 3 << QStringLiteral("poe_class1_r.png");
}

void TestUsageTabs::poeCode()
{
    QFETCH(QString, model);
    QFETCH(int, port);
    QFETCH(int, code);
    QFETCH(QString, picture);

    Port record{port, 6};
    record.poe = code;
    const QByteArray mac = AddDevice(model, {record});
    Show(mac, 2);
    QLabel *label = Label(QStringLiteral("labelPoEFeedingPort%1").arg(port));
    // The label has to be up even for codes without a picture, such as 1 and 22. There it is the
    // null pixmap that shows nothing was drawn.
    QVERIFY(!label->isHidden());
    QCOMPARE(label->geometry(), PairRect(Store()->GetModelNo(mac), port));
    if (picture.isEmpty())
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
    else
        QCOMPARE(Argb(label->pixmap(Qt::ReturnByValue).toImage()), Picture(picture));
}

void TestUsageTabs::poeFixedPorts_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<Port>>("ports");
    QTest::addColumn<int>("stackId");
    QTest::addColumn<int>("label");
    QTest::addColumn<QString>("picture");
    // The position whose rectangle the label takes. It equals the label's number except in the
    // mode 1 row, where label 9 moves to position 11.
    QTest::addColumn<int>("pair");

    // Code 5 would be the class 3 picture on an ordinary port, so the stopped picture can only
    // come from the rule for this model's port 9.
    Port class3{9, 6};
    class3.poe = 5;
    QTest::newRow("entry 34: port 9 class 3 shows stopped")
        << QStringLiteral("GRV8796P-10G") << QList<Port>{class3} << -1 << 9 << QStringLiteral("poe_stop.png") << 9;
    QTest::newRow("entry 34: position 11 the SFP side")
        << QStringLiteral("GRV8796P-10G") << QList<Port>{class3} << -1 << 11 << QStringLiteral("sfp_color_stop.png")
        << 11;
    // No port records are given, so the SFP picture has to appear without any.
    QTest::newRow("entry 35: position 19 the SFP side of 17")
        << QStringLiteral("GRV8796P-18G") << QList<Port>{} << -1 << 19 << QStringLiteral("sfp_color_stop.png") << 19;
    Port sfpSide{9, 7, 0, 0, 0, 1};
    sfpSide.poe = 0;
    QTest::newRow("entry 24: mode 1 at the place of port 11")
        << QStringLiteral("GRV7659P-10KZ") << QList<Port>{sfpSide} << -1 << 9 << QStringLiteral("sfp_color_stop.png")
        << 11;
    // Mode 2 keeps label 9 at position 9 and shows its PoE state: code 4 is class 2.
    Port copperSide{9, 6, 0, 0, 0, 2};
    copperSide.poe = 4;
    QTest::newRow("entry 24: mode 2 at its own place")
        << QStringLiteral("GRV7659P-10KZ") << QList<Port>{copperSide} << -1 << 9 << QStringLiteral("poe_class2.png")
        << 9;
    // Code 4 would give the class 2 picture on a copper port, which makes a PoE state drawn here
    // by mistake visible.
    Port sfp25{25, 7};
    sfp25.poe = 4;
    QTest::newRow("SFP port 25: stopped, never a PoE state")
        << QStringLiteral("GRV9768P-26KZ") << QList<Port>{sfp25} << -1 << 25 << QStringLiteral("sfp_color_stop.png")
        << 25;
    // 203 is port 3 of member 2, and code 6 is class 4. The plain record 3 beside it belongs to
    // member 1 and has the default code, so using it by mistake would leave the label empty.
    Port member203{203, 6};
    member203.poe = 6;
    QTest::newRow("stack: 203 on port 3") << QStringLiteral("GRV8796P-28GT") << QList<Port>{member203, {3, 6}} << 1 << 3
                                          << QStringLiteral("poe_class4.png") << 3;
    QTest::newRow("stack: SFP ports by their plain numbers")
        << QStringLiteral("GRV8796P-28GT") << QList<Port>{member203} << 1 << 27 << QStringLiteral("sfp_color_stop.png")
        << 27;
}

void TestUsageTabs::poeFixedPorts()
{
    QFETCH(QString, model);
    QFETCH(QList<Port>, ports);
    QFETCH(int, stackId);
    QFETCH(int, label);
    QFETCH(QString, picture);
    QFETCH(int, pair);

    const QByteArray mac = stackId >= 0 ? AddStack(model, ports, stackId) : AddDevice(model, ports);
    Show(mac, 2);
    QLabel *shown = Label(QStringLiteral("labelPoEFeedingPort%1").arg(label));
    QVERIFY(!shown->isHidden());
    QCOMPARE(Argb(shown->pixmap(Qt::ReturnByValue).toImage()), Picture(picture));
    QCOMPARE(shown->geometry(), PairRect(Store()->GetModelNo(mac), pair));
    QCOMPARE(shown->parentWidget()->childAt(shown->geometry().center()), shown);
}

// ---- Building the tabs ---------------------------------------------------------

void TestUsageTabs::addTabAtItsCount_data()
{
    QTest::addColumn<QString>("model");   // selected first: gives the tab count
    QTest::addColumn<int>("tab");         // the tab added
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("countAfter");

    const QString ap = QStringLiteral("VNA658");                // 1 tab
    const QString bandwidth = QStringLiteral("GRV8796-28GT");   // 2 tabs
    const QString poe = QStringLiteral("GRV6958P-8G");          // 3 tabs
    // A page can be added only when the tab count equals its own index: bandwidth at 1, PoE at 2.
    // Any other count returns 0x10000001 and leaves the tabs as they were.
    QTest::newRow("bandwidth at 1") << ap << 1 << 0 << 2;
    QTest::newRow("bandwidth at 2") << bandwidth << 1 << 0x10000001 << 2;
    QTest::newRow("bandwidth at 3") << poe << 1 << 0x10000001 << 3;
    QTest::newRow("PoE at 1: never without bandwidth") << ap << 2 << 0x10000001 << 1;
    QTest::newRow("PoE at 2") << bandwidth << 2 << 0 << 3;
    QTest::newRow("PoE at 3") << poe << 2 << 0x10000001 << 3;
}

void TestUsageTabs::addTabAtItsCount()
{
    QFETCH(QString, model);
    QFETCH(int, tab);
    QFETCH(int, result);
    QFETCH(int, countAfter);

    // Selecting the device brings the tab widget to the count the row needs, before the page is
    // added by hand.
    Select(AddDevice(model, {{1, 6}}));
    const int ret = tab == 1 ? m_window->AddTabBandwidthUsage() : m_window->AddTabPoEFeedingCondition();
    QCOMPARE(ret, result);
    QCOMPARE(Tabs()->count(), countAfter);
    // A refused call must not leave a second page behind, so the pages are counted by object name
    // as well as through the tab widget.
    QCOMPARE(m_window->findChildren<QWidget *>(QStringLiteral("widgetBandwidt")).size(), countAfter >= 2 ? 1 : 0);
    QCOMPARE(m_window->findChildren<QWidget *>(QStringLiteral("widgetPoEFeeding")).size(), countAfter >= 3 ? 1 : 0);
    if (ret == 0) {
        QCOMPARE(Tabs()->tabText(tab), tab == 1 ? QStringLiteral("帯域使用量(％)") : QStringLiteral("PoE給電状態(クラス)"));
        QCOMPARE(m_window->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^labelUsagePort\\d+$"))).size(), 52);
    }
}

void TestUsageTabs::stackButtonsOfUsageTabs()
{
    // Port 5 differs between the members: link 4 with step 2 on member 1, link 6 with step 8 on
    // member 2. The picture therefore tells which member was drawn.
    const QByteArray mac =
        AddStack(QStringLiteral("GRV8796P-28GT"), {{5, 4, 0, 0, 0, 0, 2, 0}, {205, 6, 0, 0, 0, 0, 0, 8}}, 0);
    Show(mac, 1);
    QWidget *usagePage = Tabs()->widget(1);
    QList<QPushButton *> buttons;
    // The fold button carries an icon and no text, so this filter leaves the stack buttons. Their
    // index is the member's index: buttons[0] is member 1.
    for (QPushButton *button : usagePage->findChildren<QPushButton *>()) {
        if (!button->text().isEmpty())
            buttons.append(button);
    }
    QCOMPARE(buttons.size(), 4);
    QVERIFY(!buttons[0]->isHidden());
    QVERIFY(!buttons[1]->isHidden());
    // The row has four buttons but the stack has two units, so the third must stay hidden.
    QVERIFY(buttons[2]->isHidden());
    QVERIFY(buttons[0]->isChecked());
    QLabel *port5 = Label(QStringLiteral("labelUsagePort5"));
    const int modelNo = Store()->GetModelNo(mac);
    QCOMPARE(Argb(port5->pixmap(Qt::ReturnByValue).toImage()),
             Argb(QImage(Table()->GetBandwidthImagePath(modelNo, 5, 0, 2, 4, false))));
    QLabel *number = Label(QStringLiteral("labelUsageStackNo"));
    QVERIFY(!number->isHidden());
    QCOMPARE(Argb(number->pixmap(Qt::ReturnByValue).toImage()), Picture(QStringLiteral("1.png")));

    // Member 2 on the bandwidth tab: its icons, its number; the PoE tab
    // shows the same member checked.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    // The choice is read back from the store, which both tabs draw from. Index 1 is member 2.
    StModelDetailInfo detail;
    Store()->GetModelDetailInfo(mac, detail);
    QCOMPARE(detail.GetSelectStackID(), 1);
    QCOMPARE(Argb(port5->pixmap(Qt::ReturnByValue).toImage()),
             Argb(QImage(Table()->GetBandwidthImagePath(modelNo, 5, 0, 8, 6, false))));
    QCOMPARE(Argb(number->pixmap(Qt::ReturnByValue).toImage()), Picture(QStringLiteral("2.png")));
    QVERIFY(Label(QStringLiteral("labelPort5"))->isHidden());
    Tabs()->setCurrentIndex(2);
    QWidget *poePage = Tabs()->widget(2);
    QList<QPushButton *> poeButtons;
    for (QPushButton *button : poePage->findChildren<QPushButton *>()) {
        if (!button->text().isEmpty())
            poeButtons.append(button);
    }
    QCOMPARE(poeButtons.size(), 4);
    QVERIFY(poeButtons[1]->isChecked());
    QVERIFY(!poeButtons[0]->isChecked());
    QVERIFY(!Label(QStringLiteral("labelPoEFeedingStackNo"))->isHidden());
    QVERIFY(buttons[0]->isHidden());   // the other tab's row is hidden
}

void TestUsageTabs::redrawLeavesStackNumberAndIconsUp_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("port");
    QTest::newRow("bandwidth") << 1 << "labelUsageStackNo" << "labelUsagePort24";
    QTest::newRow("PoE supply") << 2 << "labelPoEFeedingStackNo" << "labelPoEFeedingPort24";
}

void TestUsageTabs::redrawLeavesStackNumberAndIconsUp()
{
    QFETCH(int, tab);
    QFETCH(QString, number);
    QFETCH(QString, port);
    // A stack member with all its ports reporting: a redraw leaves the
    // number picture up (it was neither hidden nor shown again once per
    // port record, nor at all), and the port icons in place.
    QList<Port> ports;
    // Inside the loop the int named port hides the fetched label name of the same name, which is
    // used again after it.
    for (int port = 1; port <= 24; ++port) {
        Port record{port, 6};
        record.poe = 4;
        ports.append(record);
    }
    const QByteArray mac = AddStack(QStringLiteral("GRV8796P-28GT"), ports, 0);
    Show(mac, tab);
    QLabel *numberLabel = Label(number);
    QVERIFY(!numberLabel->isHidden());

    // Counts show and hide events on the object it watches. It returns false so that the events
    // still reach the label, and a comparison adds 1 or 0 to the count.
    struct ShowCounter : QObject {
        int changes = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            changes += event->type() == QEvent::Show || event->type() == QEvent::Hide;
            return false;
        }
    } counter, portCounter;
    // Installed after the page is up, so the events of the first drawing are not counted.
    numberLabel->installEventFilter(&counter);
    QLabel *port24 = Label(port);
    QVERIFY(!port24->isHidden());
    port24->installEventFilter(&portCounter);
    // The redraw that the store's notification runs, counted alone (other
    // redraws of the selection may still be queued).
    QCOMPARE(m_window->DispDeviceImage(mac), 0);
    // Taken off before the checks, so later events on the labels no longer reach the local
    // counters.
    numberLabel->removeEventFilter(&counter);
    port24->removeEventFilter(&portCounter);
    QCOMPARE(counter.changes, 0);
    QCOMPARE(portCounter.changes, 0);
    QVERIFY(!numberLabel->isHidden() && !port24->isHidden());
    if (tab == 2)
        QCOMPARE(Argb(port24->pixmap(Qt::ReturnByValue).toImage()), Picture(QStringLiteral("poe_class2_r.png")));
}

// ---- Rules of the model table that the drawing leans on ----------------------------

void TestUsageTabs::modelTableRules()
{
    // Goes through the whole table, so a new model that breaks one of these rules fails here under
    // its own name.
    for (int model = 0; model < CAddDeviceInfoManager::kRowCount; ++model) {
        const StAddDeviceInfo row = Table()->GetDeviceInfo(model);
        if (!row.m_poeControlSupported)
            continue;
        // The PoE tab is added only beside the bandwidth tab.
        QVERIFY2(row.m_bandwidthTabVisible, qPrintable(row.m_modelName));
        // A listed SFP or QSFP28 port outside 1 to 52 (53, say) is only
        // logged as an unknown port, never drawn: no row lists one.
        for (int port : row.m_sfpPortList + row.m_qsfpPortList)
            QVERIFY2(port >= 1 && port <= 52, qPrintable(QStringLiteral("%1 port %2").arg(row.m_modelName).arg(port)));
        // PoE states are drawn for ports 1 to 24: no supply port beyond.
        for (int port = 1; port <= Table()->GetPortCount(model); ++port) {
            // SFP and QSFP28 ports are left out because they show the stopped picture instead of a
            // PoE state, so the limit of 24 does not apply to them.
            if (!Table()->IsPoeSupplyPort(model, port) || row.m_sfpPortList.contains(port)
                || row.m_qsfpPortList.contains(port))
                continue;
            QVERIFY2(port <= 24, qPrintable(QStringLiteral("%1 port %2").arg(row.m_modelName).arg(port)));
        }
    }
}

// ---- Removal ------------------------------------------------------------------------

void TestUsageTabs::pagesRebuiltWhileRedrawsQueued()
{
    Port feeding{3, 6, 0, 0, 0, 0, 5, 0};
    feeding.poe = 4;
    const QByteArray poe = AddStack(QStringLiteral("GRV8796P-28GT"), {feeding}, 0);
    const QByteArray ap = AddDevice(QStringLiteral("VNA658"), {{1, 6}});
    // Alternates between tab 1 and tab 2, so each page is the current one in 100 of the 200
    // removals.
    for (int round = 0; round < 200; ++round) {
        Show(poe, 1 + round % 2);
        // Redraws queued as the store's threads send them, then the pages go.
        for (const char *signal : {"NotifyConnectPortInfoUpdate", "NotifyInformationDeviceSelectTree"})
            QMetaObject::invokeMethod(m_window.get(), signal, Qt::QueuedConnection);
        QMetaObject::invokeMethod(m_window.get(), "updateConnectPortInfo", Qt::QueuedConnection);
        // Moves to a model with one tab right after the calls were queued, so both pages are
        // removed without processEvents having been called for them here.
        Select(ap);
        QCOMPARE(Tabs()->count(), 1);
        // Delivers whatever is still queued, now that the pages are gone.
        QCoreApplication::processEvents();
    }
    QVERIFY(m_window->findChildren<QWidget *>(QStringLiteral("tabBandwidthUsage")).isEmpty());
    QVERIFY(m_window->findChildren<QWidget *>(QStringLiteral("tabPoEFeeding")).isEmpty());
    // Without the pages every part of their drawing touches nothing.
    QCOMPARE(m_window->DispBandwidthUsage(poe), 0);
    QCOMPARE(m_window->DispPoEFeedingCondition(poe), 0);
    QCOMPARE(m_window->DispPoEFeedingConditionSFP(poe), 0);
    QCOMPARE(m_window->DispPoEFeedingConditionCombo(poe), 0);
    QCOMPARE(m_window->ClearDeviceImage(1), 0);
    QCOMPARE(m_window->ClearDeviceImage(2), 0);
    QCOMPARE(m_window->HideDeviceImageAll(), 0);
    QCOMPARE(m_window->ClearTabBandwidthUsage(), 0);
    QCOMPARE(m_window->ClearTabPoEFeedingCondition(), 0);

    // The rebuilt page is the one that reacts.
    Show(poe, 1);
    QVERIFY(!Label(QStringLiteral("labelUsagePort3"))->isHidden());
    QList<QPushButton *> buttons;
    for (QPushButton *button : Tabs()->widget(1)->findChildren<QPushButton *>()) {
        if (!button->text().isEmpty())
            buttons.append(button);
    }
    QCOMPARE(buttons.size(), 4);
    // Clicking member 2 on the rebuilt page has to reach the store, which shows that the new
    // buttons are connected.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QVERIFY(buttons[1]->isChecked());
    StModelDetailInfo detail;
    Store()->GetModelDetailInfo(poe, detail);
    QCOMPARE(detail.GetSelectStackID(), 1);
    QVERIFY(Label(QStringLiteral("labelUsagePort3"))->isHidden());   // member 2 has no port 3 record
}

TZN_TEST_MAIN(TestUsageTabs)
#include "tst_usage_tabs.moc"
