// The detail panel on a fixture network with a real store and network
// manager: the detail texts to the character, the PoE block with its
// over-budget history rows, the selection dispatch (scroll position, Dante
// panel, setting buttons, image tabs), the manual refresh paths and the
// missing-switch judgement.

#include "fixture_window.h"

#include "network_event_codes.h"
#include "network_manager.h"
#include "test_helpers.h"
#include "tzn_standard_c_lib.h"

#include "test_main.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// The store's own record list, reached for the fields that only the
// switches' answers fill (function values, stack state, port list order).
struct StorePeer : CModelInfo {
    // The members belong to CModelInfo, so &StorePeer::m_modelDataInfoList has the type of a
    // CModelInfo member pointer. Naming it through the derived class satisfies the access check,
    // and the pointer can then be applied to the real store, which is no StorePeer.
    static QList<StModelDataInfo> CModelInfo::*List() { return &StorePeer::m_modelDataInfoList; }
    static QMutex CModelInfo::*Mutex() { return &StorePeer::m_mutexModelDataInfo; }
};

// FixtureMac(n) puts n in the last byte: 3 appears in the expected texts as 02:00:00:00:00:03 and
// 0x21 as 02:00:00:00:00:21.
const QByteArray kRoot = FixtureMac(1);     // GRV8796-52GT: both setting buttons
const QByteArray kPoe = FixtureMac(2);      // GRV7586-5PoE: 70 W budget
const QByteArray kPlain = FixtureMac(3);    // GRV7586-8G: base setting only
const QByteArray kMissing = FixtureMac(4);  // GRV8796-52GT, LACK
const QByteArray kAp = FixtureMac(5);       // VNA658: no bandwidth tab, no PoE tab
const QByteArray kTerm = FixtureMac(0x21);
const QByteArray kDante = FixtureMac(0x22);
// Never labelled and never put in the tree, so Select() would fail on it; only the direct text
// call uses it.
const QByteArray kUnknown = FixtureMac(0x23);

// Ports 1 to 5 give 0x41 to 0x45, clear of the fixture devices above and of the 0x61 to 0x63 that
// deviceLack uses.
QByteArray PoeDevice(int port)
{
    return FixtureMac(0x40 + port);
}

// Must agree with the label and detail values that init() writes. It ends without a line break, so
// every non-empty tail in the data rows begins with one.
const QString kPlainPrefix = QStringLiteral(
    "ラベル：Edge\n機種名：GRV7586-8G\nコメント：\nメーカー：Ostrel\nIPアドレス：192.168.0.3\n"
    "MACアドレス：02:00:00:00:00:03\nシリアル番号：S0003\nファームウェア：Rev.1.0.2\nスナップショット機能：On\n"
    "省電力機能：有効");
// The energy-saving line comes from the same detail object that init() fills for kPlain and then
// reuses for this switch.
const QString kPoePrefix = QStringLiteral(
    "ラベル：Feeder\n機種名：GRV7586-5PoE\nコメント：\nメーカー：Ostrel\nIPアドレス：192.168.0.2\n"
    "MACアドレス：02:00:00:00:00:02\nシリアル番号：S0002\nファームウェア：Rev.1.0.0\nスナップショット機能：On\n"
    "省電力機能：有効");

// "1:3000,2:3100"
QList<QPair<int, quint16>> Fans(const QString &text)
{
    // An empty text gives an empty list, because empty parts are skipped. "1:3000,2:3100" gives
    // the pairs (1, 3000) and (2, 3100).
    QList<QPair<int, quint16>> fans;
    for (const QString &fan : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        fans.append(qMakePair(fan.section(QLatin1Char(':'), 0, 0).toInt(),
                              static_cast<quint16>(fan.section(QLatin1Char(':'), 1, 1).toInt())));
    return fans;
}

// Texts compared in full: a difference shows both as the user reads them.
#define COMPARE_TEXT(actual, expected)                                                                 \
    do {                                                                                               \
        const QString a_ = (actual), e_ = (expected);                                                  \
        if (a_ != e_)                                                                                  \
            qWarning("actual:\n%s\nexpected:\n%s", a_.toUtf8().constData(), e_.toUtf8().constData()); \
        QCOMPARE(a_, e_);                                                                              \
    } while (false)

} // namespace

// One window, store and manager serve all the tests. init() puts the fixture records and the tree
// back before each data row, but the event history goes on growing, so tests on it count from
// where they started.
class TestDetailPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void otherDeviceTexts_data();
    void otherDeviceTexts();
    void switchTexts_data();
    void switchTexts();
    void poeBlock_data();
    void poeBlock();
    void overBudgetHistoryOncePerChange();
    void overBudgetReportAfterPanelLock();
    void scrollKeptOnRefreshTopOnSelection();
    void poeLinesStayInViewAcrossRefreshes_data();
    void poeLinesStayInViewAcrossRefreshes();
    void danteDeviceTakesTabWidgetsPlace();
    void settingButtons_data();
    void settingButtons();
    void deviceLack_data();
    void deviceLack();
    void immediateRefresh_data();
    void immediateRefresh();
    void accessPointUpdateKeepsOtherTab();
    void selectionDropsUnsupportedTabs_data();
    void selectionDropsUnsupportedTabs();

private:
    // The edit runs with the store's mutex held, so it should touch only the record it is given
    // and not call back into the store.
    void EditRecord(const QByteArray &mac, const std::function<void(StModelDataInfo &)> &edit);
    void SetLabel(const QByteArray &mac, const QString &model, const QString &label, const QString &maker);
    void BuildTree();
    // Moves the tree's current item as a user would. Choosing the item that is already current
    // raises no selection change in Qt, so tests that need a fresh selection go to another device
    // first.
    void Select(const QByteArray &mac);
    // The PoE switch's ports ("port:link:class:power", power "nan" allowed)
    // and the devices on them ("port" class maximum, "port=W" entered).
    void SetPoePorts(const QString &ports, const QString &devices);
    // Read from the widget itself, so the comparisons cover what the panel shows and not an
    // intermediate string.
    QString DetailText() const { return m_window->findChild<QPlainTextEdit *>("plainTextEditDetailInfo")->toPlainText(); }
    QList<int> PoeEvents();
    template <typename T>
    T *Widget(const char *name) const
    {
        // Both the object name and the type must match. Asking for a plain QWidget accepts any
        // widget class, which is enough for the tests that only look at isHidden().
        T *widget = m_window->findChild<T *>(QLatin1String(name));
        Q_ASSERT(widget);
        return widget;
    }

    // Declared before the window, so the directory is removed only after the window is gone.
    QTemporaryDir m_home;
    // A modal box runs its own event loop and would hold the test until someone closed it; this
    // timer still fires inside that loop.
    QTimer m_boxCloser;
    std::unique_ptr<CFixtureWindow> m_window;
    // Borrowed from m_window, as is the manager below; both pointers are dead once the window is
    // reset.
    CModelInfo *m_store = nullptr;
    CNetworkManager *m_manager = nullptr;
};

void TestDetailPanel::initTestCase()
{
    QVERIFY(PrepareWindowTest(m_home));
    connect(&m_boxCloser, &QTimer::timeout, this, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();   // the window's own boxes about the missing interface
    });
    // Started before the window is constructed, so that a box opened during construction is closed
    // as well.
    m_boxCloser.start(20);
    m_window = std::make_unique<CFixtureWindow>();
    m_store = m_window->GetCModelInfo();
    m_manager = m_window->GetCNetworkManager();
    // The workers held idle: what they would read fails without an
    // interface, and the records stay as the tests write them.
    m_window->SetThreadConditionChangeIdle(true);
    QVERIFY(m_window->IsDanteEnable());   // the DNS-SD library of the test machine
    // The window has to be shown for isVisible() to hold in immediateRefresh() and for the panel
    // to get a layout with scroll ranges.
    m_window->show();
}

void TestDetailPanel::cleanupTestCase()
{
    // Destroys the window at the end of the test run instead of leaving it to the test object's
    // destructor. m_store and m_manager must not be used after this.
    m_window.reset();
}

void TestDetailPanel::init()
{
    // A settingButtons row can end with the panel folded (the folded switch does), and the
    // button's slot toggles it, so it is called only when the panel is hidden.
    if (m_window->IsDetailHidden())
        m_window->DeviceDetailHideButtonClicked();
    SetLabel(kRoot, QStringLiteral("GRV8796-52GT"), QStringLiteral("Core"), QStringLiteral("Ostrel"));
    SetLabel(kPoe, QStringLiteral("GRV7586-5PoE"), QStringLiteral("Feeder"), QStringLiteral("Ostrel"));
    SetLabel(kPlain, QStringLiteral("GRV7586-8G"), QStringLiteral("Edge"), QStringLiteral("Ostrel"));
    SetLabel(kMissing, QStringLiteral("GRV8796-52GT"), QString(), QString());
    SetLabel(kAp, QStringLiteral("VNA658"), QString(), QString());
    SetLabel(kTerm, QStringLiteral("PC-1"), QStringLiteral("Desk"), QStringLiteral("Acme"));
    QCOMPARE(m_store->SetModelDataModelName(kPoe, QStringLiteral("GRV7586-5PoE")), 0);
    // A new object, so that peripheral units or link aggregation written by an earlier test do not
    // survive in the two switches' details.
    StModelDetailInfo detail;
    detail.SetIpAddr(QStringLiteral("192.168.0.3"));
    detail.SetSerialNo(QStringLiteral("S0003"));
    detail.SetFirmwareRevision(QStringLiteral("Rev.1.0.2"));
    detail.SetEnergySaving(1);
    QCOMPARE(m_store->SetModelDetailInfo(kPlain, detail), 0);
    detail.SetIpAddr(QStringLiteral("192.168.0.2"));
    detail.SetSerialNo(QStringLiteral("S0002"));
    detail.SetFirmwareRevision(QStringLiteral("Rev.1.0.0"));
    QCOMPARE(m_store->SetModelDetailInfo(kPoe, detail), 0);
    // The Dante device: six clock texts, then its name (which marks it).
    StDanteInfo dante;
    dante.SetClockStatusList({"c0", "c1", "c2", "c3", "c4", "c5"});
    QCOMPARE(m_store->SetDanteInfo(kDante, dante), 0);
    QCOMPARE(m_store->SetDanteDeviceName(kDante, QStringLiteral("Mixer")), 0);
    SetLabel(kDante, QStringLiteral("Mixer"), QStringLiteral("Stage"), QStringLiteral("Audio"));
    // Undoes the stack marking of switchTexts(); otherwise a later row with stackId -1 would still
    // be drawn as a stack.
    EditRecord(kPlain, [](StModelDataInfo &record) {
        record.m_funcInfo = StModelFuncInfo();
        record.m_stackInfo = StStackInfo();
    });
    // Comes last, when the store already holds the names and details of the devices.
    BuildTree();
}

void TestDetailPanel::EditRecord(const QByteArray &mac, const std::function<void(StModelDataInfo &)> &edit)
{
    // The parentheses are needed because & binds more tightly than ->*; without them the address
    // of the pointer variable m_store would be taken.
    QMutexLocker lock(&(m_store->*StorePeer::Mutex()));
    // Iterates by reference, so the edit changes the stored record and not a copy. An address
    // without a record changes nothing and raises no error.
    for (StModelDataInfo &record : m_store->*StorePeer::List()) {
        if (record.GetMacAddr() == mac)
            edit(record);
    }
}

void TestDetailPanel::SetLabel(const QByteArray &mac, const QString &model, const QString &label,
                               const QString &maker)
{
    // An empty model skips this call only; the calls below still run with the empty text.
    if (!model.isEmpty())
        m_store->SetModelDataModelName(mac, model);
    m_store->SetLabelSettingDefaultModelName(mac, model);
    m_store->ChangeModelName(mac, model);
    m_store->ChangeModelLabel(mac, label);
    m_store->ChangeModelMaker(mac, maker);
}

void TestDetailPanel::BuildTree()
{
    // Each entry is parent, parent's port, child and status. All six devices hang directly on
    // kRoot, and kMissing differs from it in status, not in model.
    m_window->m_tree = {StCompareMatchInfo(kRoot, 1, kPoe, OK),     StCompareMatchInfo(kRoot, 2, kPlain, OK),
                        StCompareMatchInfo(kRoot, 3, kMissing, LACK), StCompareMatchInfo(kRoot, 4, kAp, OK),
                        StCompareMatchInfo(kRoot, 5, kTerm, OK),     StCompareMatchInfo(kRoot, 6, kDante, OK)};
    m_window->updateNetworkState();
    // The tree is drawn from the node chosen here. findData() gives -1 if the root is not offered,
    // which clears the choice, and the item count below would then catch it.
    auto *combo = Widget<QComboBox>("comboBoxReferenceNode");
    combo->setCurrentIndex(combo->findData(kRoot));
    QCOMPARE(Widget<QTreeWidget>("treeWidget")->topLevelItemCount(), 1);
}

void TestDetailPanel::Select(const QByteArray &mac)
{
    auto *tree = Widget<QTreeWidget>("treeWidget");
    // The iterator visits nested items as well, so devices below the root are found without
    // knowing their depth.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toByteArray() == mac) {
            tree->setCurrentItem(*it);
            QCOMPARE(m_window->GetSelectedMacAddress(), mac);
            return;
        }
    }
    // Records the failure and returns from this helper only; the calling test goes on with its
    // next statement.
    QFAIL(qPrintable(QStringLiteral("not in the tree: ") + ConvertMacAddressToString(mac)));
}

void TestDetailPanel::SetPoePorts(const QString &ports, const QString &devices)
{
    // The devices become the switch's links through a search reply, as the
    // network monitor delivers it (slot n is port n + 1).
    QList<QByteArray> neighbours;
    // Five slots for the five ports of the model. An empty address means no neighbour on that
    // port, and a port number in the text must lie between 1 and 5.
    for (int slot = 0; slot < 5; ++slot)
        neighbours.append(QByteArray());
    for (const QString &device : devices.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int port = device.section(QLatin1Char('='), 0, 0).toInt();
        neighbours[port - 1] = PoeDevice(port);
    }
    // The reply is owned by the temporary that MakeSearchReply() returns, which lives until the
    // end of this statement, so the raw pointer is valid for the whole call.
    m_manager->UpdateNetworkInfo(MakeSearchReply(kPoe, neighbours).get());
    // Written after the reply has been taken in, so the record has the PoE model whatever the
    // reply left in it.
    QCOMPARE(m_store->SetModelDataModelName(kPoe, QStringLiteral("GRV7586-5PoE")), 0);
    for (const QString &device : devices.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int port = device.section(QLatin1Char('='), 0, 0).toInt();
        m_store->SetLabelSettingDefaultModelName(PoeDevice(port), QStringLiteral("Camera"));
        // "3=6.5" enters 6.5 W for the device on port 3. A bare "5" leaves the consumption
        // unentered, and the panel then counts the maximum of the port's PoE class.
        const bool entered = device.contains(QLatin1Char('='));
        m_store->ChangeModelPowerConsumption(PoeDevice(port), entered,
                                             entered ? device.section(QLatin1Char('='), 1, 1).toDouble() : 0.0);
    }
    QList<StModelPortInfo> list;
    for (const QString &port : ports.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Trimmed because the rows separate ports with a comma and a space. Each port needs all
        // four fields, since at() does not tolerate a missing one.
        const QStringList f = port.trimmed().split(QLatin1Char(':'));
        StModelPortInfo info;
        info.m_port = f.at(0).toInt();
        info.m_portStatus = f.at(1).toInt();
        // The stored value is one above the class shown: 3 is displayed as クラス2 and 1 as クラス0. In
        // the expected texts a port with 0 here gets no line of its own.
        info.m_poeClass = f.at(2).toInt();
        info.m_poeSupply = f.at(3) == QLatin1String("nan") ? std::numeric_limits<double>::quiet_NaN() : f.at(3).toDouble();
        list.append(info);
    }
    // Replaces the whole port list after the search reply, keeping the order of the text, so that
    // "5, 2, 4" really reaches the panel unsorted.
    EditRecord(kPoe, [&](StModelDataInfo &record) { record.m_portInfoList = list; });
}

// Levels in the order the manager lists its events, 1 for above the budget and 0 for back below
// it. Callers take the new ones with mid(), so they rely on new events being listed last.
QList<int> TestDetailPanel::PoeEvents()
{
    QList<StNetworkEventInfo> events;
    m_manager->GetNetworkEventInfo(events);
    QList<int> levels;
    for (const StNetworkEventInfo &event : qAsConst(events)) {
        if (event.GetCode() == EV_POE_MAX_SUPPLY_LEVEL && event.GetMacAddr() == kPoe)
            levels << event.GetValue4();
    }
    return levels;
}

// ---- Texts ---------------------------------------------------------------------

void TestDetailPanel::otherDeviceTexts_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QString>("text");
    QTest::newRow("terminal: six lines, the last without a break")
        << kTerm
        << QStringLiteral("ラベル：Desk\n機種名：PC-1\nコメント：\nメーカー：Acme\nMACアドレス：02:00:00:00:00:21\n"
                          "スナップショット機能：On");
    QTest::newRow("Dante: six clock texts give four multicast lines")
        << kDante
        << QStringLiteral("ラベル：Stage\n機種名：Mixer\nコメント：\nメーカー：Audio\nMACアドレス：02:00:00:00:00:22\n"
                          "スナップショット機能：On\nPrimary v1 Multicast : c0\nPrimary v2 Multicast : c1\n"
                          "Secondary v1 Multicast : c2\nSecondary v2 Multicast : c3");
    QTest::newRow("unrecognised: empty") << kUnknown << QString();
}

void TestDetailPanel::otherDeviceTexts()
{
    QFETCH(QByteArray, mac);
    QFETCH(QString, text);
    // Called directly instead of through Select(), because the unrecognised address has no tree
    // item to select.
    m_window->DispDeviceInfo(mac, true);
    COMPARE_TEXT(DetailText(), text);
}

void TestDetailPanel::switchTexts_data()
{
    // -1 stands for unknown, 0 for normal and 1 for abnormal; only a known state brings the state
    // line and the fan list.
    QTest::addColumn<int>("fanState");
    QTest::addColumn<QString>("fans");
    // 255 means no reading and suppresses the temperature line; negative values such as -5 are
    // shown as they are.
    QTest::addColumn<int>("temperature");
    // -1 leaves the line out. Both 0 and the unsupported 7 read as disabled, and 2 names its port
    // pairs.
    QTest::addColumn<int>("lag");
    QTest::addColumn<QString>("supplies");   // "slot:rpm:status,..."
    QTest::addColumn<int>("stackId");        // -1: not a stack
    QTest::addColumn<QString>("tail");

    QTest::newRow("fan state unknown hides the fan list") << -1 << "1:3000,2:3100" << 255 << -1 << "" << -1 << "";
    QTest::newRow("fans normal, temperature unknown")
        << 0 << "1:3000,2:3100" << 255 << -1 << "" << -1
        << "\nファンの状態：正常\nファン1回転数：3000rpm\nファン2回転数：3100rpm";
    QTest::newRow("fan abnormal, temperature -5") << 1 << "" << -5 << -1 << "" << -1
                                                  << "\nファンの状態：異常\n内部温度：-5℃";
    // The expected text ends with a space after 無効, which the full comparison requires.
    QTest::newRow("link aggregation 0") << -1 << "" << 255 << 0 << "" << -1 << "\nリンクアグリゲーション：無効 ";
    QTest::newRow("link aggregation 7") << -1 << "" << 255 << 7 << "" << -1 << "\nリンクアグリゲーション：無効 ";
    QTest::newRow("link aggregation 2") << -1 << "" << 255 << 2 << "" << -1
                                        << "\nリンクアグリゲーション：タイプB (ポート21-22・ポート23-24)";
    QTest::newRow("two power supply slots repeat the caption")
        << -1 << "" << 255 << -1 << "1:4000:Powered,2:0:Failed(In)" << -1
        << "\n電源ユニット\n  Power slot 1 : Powered(FAN : 4000rpm)\n電源ユニット\n  Power slot 2 : Failed(In)(FAN : 0rpm)";
    // Unit 1 reports 30 degrees, unit 3 (member 1) 41 degrees and one fan.
    QTest::newRow("stack member 1 shows unit 3") << -1 << "" << 30 << -1 << "" << 1
                                                 << "\nファンの状態：正常\nファン1回転数：2000rpm\n内部温度：41℃";
    // Member 7 does not exist, so the text falls back to unit 1 and its 30 degrees, not to unit 3
    // and its 41.
    QTest::newRow("stack ID out of range shows unit 1") << -1 << "" << 30 << -1 << "" << 7 << "\n内部温度：30℃";
}

void TestDetailPanel::switchTexts()
{
    QFETCH(int, fanState);
    QFETCH(QString, fans);
    QFETCH(int, temperature);
    QFETCH(int, lag);
    QFETCH(QString, supplies);
    QFETCH(int, stackId);
    QFETCH(QString, tail);

    StModelDetailInfo detail;
    // Starts from the stored detail, so that the address, serial number and firmware that
    // kPlainPrefix expects are kept.
    m_store->GetModelDetailInfo(kPlain, detail);
    StPeripheralInfo unit1;
    unit1.m_unitId = 1;
    unit1.m_state = fanState;
    unit1.m_slotValueList = Fans(fans);
    unit1.m_level = temperature;
    for (const QString &supply : supplies.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        StPeripheralModuleInfo module;
        module.m_number = supply.section(QLatin1Char(':'), 0, 0).toInt();
        // The first value of a module is its fan speed: "1:4000:Powered" is shown as FAN : 4000rpm
        // on slot 1.
        module.m_values[0] = supply.section(QLatin1Char(':'), 1, 1).toInt();
        module.m_statusText = supply.section(QLatin1Char(':'), 2, 2);
        unit1.m_moduleList.append(module);
    }
    StPeripheralInfo unit3;
    unit3.m_unitId = 3;
    unit3.m_state = 0;
    unit3.m_slotValueList = Fans(QStringLiteral("1:2000"));
    unit3.m_level = 41;
    // Unit 3 is present in every row, so the rows without a stack also prove that its fan and its
    // 41 degrees stay out of the text.
    detail.SetPeripheralList({unit1, unit3});
    detail.SetLinkAggregationType(lag);
    QCOMPARE(m_store->SetModelDetailInfo(kPlain, detail), 0);
    // The chosen member is the stack buttons' own field: a record written
    // whole keeps the member chosen before.
    QCOMPARE(m_store->SetModelSelectStackID(kPlain, qMax(stackId, 0)), 0);
    // Both values are set for the stack rows only, to make the panel choose a unit by member;
    // init() clears them before the next row.
    if (stackId >= 0) {
        EditRecord(kPlain, [](StModelDataInfo &record) {
            record.m_funcInfo.SetValue(4, 1);
            record.m_stackInfo.m_value2 = 2;
        });
    }
    Select(kPlain);
    emit m_window->NotifyDetailDevInfoUpdate();
    COMPARE_TEXT(DetailText(), kPlainPrefix + tail);
}

void TestDetailPanel::poeBlock_data()
{
    // In each tail the first figure adds up what the devices may draw, and the second adds up what
    // the ports supply now, against the 70 W budget.
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QString>("devices");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<bool>("reported");

    // Stored class 3 is shown as クラス2. The entered 6.5 W counts towards the maximum, while the
    // supply is the measured 5.2 W.
    QTest::newRow("6.5 W entered on port 3")
        << "3:6:3:5.2" << "3=6.5"
        << "\n接続機器への最大供給電力量の合計：6.5W\n供給電力量：5.2W / 70W\n    ポート3：5.2W (クラス2)" << true;
    // Port 5 has no entry and counts 30 W for class 4, which with the 4 W on port 2 makes 34 W.
    // The supply is 12.5 + 3.1 = 15.6 W, and port 4 gets no line.
    QTest::newRow("records out of order come out sorted; class maximum without an entry")
        << "5:6:5:12.5, 2:4:2:3.1, 4:0:0:0" << "5,2=4"
        << "\n接続機器への最大供給電力量の合計：34W\n供給電力量：15.6W / 70W\n    ポート2：3.1W (クラス1)"
           "\n    ポート5：12.5W (クラス4)"
        << true;
    // Port 1 is linked but its device is not known, so no total can be given and no report is
    // queued. Port 2 still gets a line, as its stored class is not 0.
    QTest::newRow("linked port without a known device is pending")
        << "1:6:3:4.4, 2:0:1:0" << ""
        << "\n接続機器への最大供給電力量の合計：取得中\n供給電力量：4.4W / 70W\n    ポート1：4.4W (クラス2)"
           "\n    ポート2：0W (クラス0)"
        << false;
    // None of these link values counts as waiting for a device, so the total is a definite 0 W and
    // is reported, unlike the pending row above.
    QTest::newRow("free ports and a stack link give a total")
        << "1:0:0:0, 2:8:0:0, 3:11:0:0, 4:1:0:0" << ""
        << "\n接続機器への最大供給電力量の合計：0W\n供給電力量：0W / 70W" << true;
    // The unreadable supply is printed as dashes and left out of the sum, which is 7.5 W; adding
    // it would turn the whole sum into NaN. The maxima, 5 + 5 W, are not affected.
    QTest::newRow("supply power not a number")
        << "1:6:3:nan, 2:6:4:7.5" << "1=5,2=5"
        << "\n接続機器への最大供給電力量の合計：10W\n供給電力量：7.5W / 70W\n    ポート1：----W (クラス2)"
           "\n    ポート2：7.5W (クラス3)"
        << true;
    // The maxima make 50 + 30 = 80 W, above 70, although only 25 + 20 = 45 W are being supplied.
    // The text carries no warning of its own.
    QTest::newRow("above the budget") << "1:6:6:25, 2:6:5:20" << "1=50,2=30"
                                      << "\n接続機器への最大供給電力量の合計：80W\n供給電力量：45W / 70W"
                                         "\n    ポート1：25W (クラス5)\n    ポート2：20W (クラス4)"
                                      << true;
}

void TestDetailPanel::poeBlock()
{
    QFETCH(QString, ports);
    QFETCH(QString, devices);
    QFETCH(QString, tail);
    QFETCH(bool, reported);
    SetPoePorts(ports, devices);
    Select(kPoe);
    m_window->SendPoeOverBudgetReports();   // those of earlier builds
    QCOMPARE(m_window->PendingPoeOverBudgetReports(), 0);
    // Exactly one build after the queue was emptied, so the count below belongs to this build
    // alone.
    emit m_window->NotifyDetailDevInfoUpdate();
    COMPARE_TEXT(DetailText(), kPoePrefix + tail);
    // A build with a definite total queues one report whether or not it is above the budget; a
    // pending total queues none.
    QCOMPARE(m_window->PendingPoeOverBudgetReports(), reported ? 1 : 0);
}

void TestDetailPanel::overBudgetHistoryOncePerChange()
{
    // Several builds with an unchanged state must add no further row, so each step is repeated and
    // then checked against the history.
    const auto rebuild = [this](int times) {
        for (int i = 0; i < times; ++i) {
            emit m_window->NotifyDetailDevInfoUpdate();
            // Lets the queued report go out between builds, so that repeated reports really reach
            // the history and are not merely merged in the queue.
            QCoreApplication::processEvents();
        }
        // The last report sent, as the window's event loop sends it.
        QTRY_COMPARE(m_window->PendingPoeOverBudgetReports(), 0);
    };
    // From a state below the budget.
    SetPoePorts(QStringLiteral("1:6:6:25"), QStringLiteral("1=5"));
    Select(kPoe);
    rebuild(1);
    // The history is shared with the tests that ran earlier, so only the entries after this count
    // are compared.
    const int before = PoeEvents().size();
    // The last recorded state must not be above the budget, or the 80 W that follow would be no
    // change and would add no row.
    QVERIFY(before == 0 || PoeEvents().last() == 0);

    SetPoePorts(QStringLiteral("1:6:6:25, 2:6:5:20"), QStringLiteral("1=50,2=30"));
    // 50 + 30 = 80 W exceeds 70 W; three builds give a single entry with level 1.
    rebuild(3);
    QCOMPARE(PoeEvents().mid(before), QList<int>{1});
    // A device is being learned on a linked port: while the total is
    // pending the last state stands, however low the known part is.
    SetPoePorts(QStringLiteral("1:6:6:25, 2:6:5:20, 3:6:0:0"), QStringLiteral("1=5"));
    // Port 1 accounts for only 5 W, but ports 2 and 3 are linked without a device given for them,
    // so no level 0 may be recorded yet.
    rebuild(3);
    QCOMPARE(PoeEvents().mid(before), QList<int>{1});
    // Learned: below the budget, once.
    SetPoePorts(QStringLiteral("1:6:6:25, 2:6:5:20, 3:6:0:0"), QStringLiteral("1=5,2=5,3=5"));
    // All three devices are now known, 5 + 5 + 5 = 15 W, and this one change adds a single 0.
    rebuild(3);
    QCOMPARE(PoeEvents().mid(before), (QList<int>{1, 0}));
}

void TestDetailPanel::overBudgetReportAfterPanelLock()
{
    // A slot that takes the panel's lock answers the history notification
    // at once: the report must come after the panel has released the lock.
    int reentered = 0;
    // The direct connection runs the lambda inside the emitting call. If the panel still held its
    // lock there, updateDetailDevInfo() would block on it.
    QMetaObject::Connection connection =
        connect(m_window.get(), &TZNmonitor::NotifyHistoryMessageDispRequest, this,
                [&] {
                    // Only the first notification re-enters the panel, so a notification caused by
                    // the update cannot recurse.
                    if (reentered++ == 0)
                        m_window->updateDetailDevInfo();
                },
                Qt::DirectConnection);
    SetPoePorts(QStringLiteral("1:6:6:25"), QStringLiteral("1=5"));
    Select(kPoe);
    // Lets the report of the 5 W state go out first, so that 90 W against the budget of 70 W is
    // the change that gets notified.
    QCoreApplication::processEvents();
    SetPoePorts(QStringLiteral("1:6:6:25"), QStringLiteral("1=90"));
    emit m_window->NotifyDetailDevInfoUpdate();
    // The report is sent from the event loop after the build, so the count is waited for and not
    // read straight after the signal.
    QTRY_COMPARE(reentered, 1);
    // The lambda refers to the local counter, so the connection has to end before this function
    // does.
    disconnect(connection);
}

// ---- Dispatch ----------------------------------------------------------------------

void TestDetailPanel::scrollKeptOnRefreshTopOnSelection()
{
    StModelDetailInfo detail;
    m_store->GetModelDetailInfo(kPlain, detail);
    StPeripheralInfo unit;
    unit.m_unitId = 1;
    unit.m_state = 0;
    // Eighty fan lines make the text longer than the view; without a scroll range the position
    // checks would prove nothing.
    for (int fan = 1; fan <= 80; ++fan)
        unit.m_slotValueList.append(qMakePair(fan, static_cast<quint16>(1000 + fan)));
    detail.SetPeripheralList({unit});
    m_store->SetModelDetailInfo(kPlain, detail);
    Select(kPlain);
    QScrollBar *bar = Widget<QPlainTextEdit>("plainTextEditDetailInfo")->verticalScrollBar();
    QVERIFY(bar->maximum() > 20);
    bar->setValue(20);
    emit m_window->NotifyDetailDevInfoUpdate();
    // A refresh of the same device keeps the reader's place.
    QCOMPARE(bar->value(), 20);
    // Going to another device and back makes this a real selection change, which must start the
    // text at the top again.
    Select(kRoot);
    Select(kPlain);
    QCOMPARE(bar->value(), 0);
}

// The lower PoE lines of a PoE switch, scrolled into view, stay there through
// the window's own refreshes: the network state's (which builds the tree
// again and redraws the selected device's panels) and the selected device's. A refresh
// that brings a change redraws the text in place; one that brings none
// leaves the text as it is.
void TestDetailPanel::poeLinesStayInViewAcrossRefreshes_data()
{
    QTest::addColumn<bool>("networkState");
    QTest::newRow("network state refresh") << true;
    QTest::newRow("device detail refresh") << false;
}

void TestDetailPanel::poeLinesStayInViewAcrossRefreshes()
{
    QFETCH(bool, networkState);
    // All five ports carry a class and a known device, so each gets its own line and port 5 is the
    // last line of the text.
    SetPoePorts(QStringLiteral("1:6:3:4.4, 2:6:4:7.5, 3:6:3:5.2, 4:6:2:3.1, 5:6:5:12.5"),
                QStringLiteral("1=5,2=8,3=6.5,4=4,5=20"));
    Select(kPoe);
    auto *edit = Widget<QPlainTextEdit>("plainTextEditDetailInfo");
    QScrollBar *bar = edit->verticalScrollBar();
    QScrollBar *across = edit->horizontalScrollBar();
    // Waits for the layout. Both bars need a range, since a bar that cannot move would pass every
    // check below.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && across->maximum() > 0, 5000);
    bar->setValue(bar->maximum());
    // Halfway across, so that a jump to either end shows.
    across->setValue(across->maximum() / 2);
    const int bottom = bar->value();
    const int right = across->value();
    // Attached after the first drawing, so it counts only the redraws that the refreshes cause.
    QSignalSpy redrawn(edit, &QPlainTextEdit::textChanged);
    // A network-state refresh reads the tree once it has begun, and ends
    // within the same turn of the event loop.
    const auto refresh = [&] {
        // Taken before the signal, so that a tree read happening at once is not missed by the
        // wait.
        const int reads = m_window->m_treeReads;
        if (networkState) {
            emit m_window->NotifyNetworkStateUpdate();
            QTRY_VERIFY_WITH_TIMEOUT(m_window->m_treeReads > reads, 5000);
        } else {
            emit m_window->NotifyDetailDevInfoUpdate();
        }
    };
    // The supply becomes 5.4, 6.4 and 7.4 W in turn. Each round differs from the one before, so
    // each refresh has a change to draw.
    for (int change = 1; change <= 3; ++change) {
        // Port 1's supply, high in the text, changes.
        EditRecord(kPoe, [&](StModelDataInfo &record) { record.m_portInfoList[0].m_poeSupply = 4.4 + change; });
        refresh();
        // At least one change signal per round; the comparison is not exact because one redraw may
        // emit textChanged more than once.
        QTRY_VERIFY_WITH_TIMEOUT(redrawn.count() >= change, 5000);
        QApplication::processEvents();
        QCOMPARE(bar->value(), bottom);
        QCOMPARE(across->value(), right);
        QVERIFY(edit->toPlainText().contains(QStringLiteral("ポート1：%1W").arg(QString::number(4.4 + change))));
        // The bottom line is unchanged while a line higher up is redrawn, so the same scroll
        // position still shows the same lines.
        QVERIFY(edit->toPlainText().endsWith(QStringLiteral("ポート5：12.5W (クラス4)")));
    }
    const QString shown = edit->toPlainText();
    // From here the record stays as it is: a refresh that set the same text again would still emit
    // textChanged and be counted.
    redrawn.clear();
    refresh();
    QApplication::processEvents();
    QCOMPARE(redrawn.count(), 0);
    QCOMPARE(edit->toPlainText(), shown);
    QCOMPARE(bar->value(), bottom);
    QCOMPARE(across->value(), right);
}

void TestDetailPanel::danteDeviceTakesTabWidgetsPlace()
{
    // Starts from a switch, so that the tab widget and the connected-device area are in use and
    // the Dante selection has to take them away.
    Select(kPlain);
    Select(kDante);
    // isHidden() reports the widget's own hidden flag, so the result does not depend on whether
    // its parents are on the screen.
    QVERIFY(Widget<QTabWidget>("tabWidgetSlaveImage")->isHidden());
    QVERIFY(!Widget<QWidget>("widgetDANTEImage")->isHidden());
    // The connected-device area belongs to the switches.
    QVERIFY(Widget<QWidget>("tableWidget")->isHidden());
    QVERIFY(Widget<QWidget>("pushButtonRefresh")->isHidden());
}

void TestDetailPanel::settingButtons_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<bool>("folded");
    QTest::addColumn<QString>("shown");   // B base, W web, D Dante Controller
    QTest::addColumn<bool>("foldedAfter");

    QTest::newRow("switch with both") << kRoot << false << "BW" << false;
    QTest::newRow("switch with base setting only") << kPlain << false << "B" << false;
    // The same model as kRoot, so it is the LACK status alone that takes the buttons away.
    QTest::newRow("missing switch") << kMissing << false << "" << false;
    QTest::newRow("access point") << kAp << false << "BW" << false;
    QTest::newRow("terminal") << kTerm << false << "" << false;
    QTest::newRow("Dante device") << kDante << false << "D" << false;
    QTest::newRow("folded switch stays without buttons") << kRoot << true << "" << true;
    // A switch leaves the panel folded, but a Dante device opens it again, so the panel ends
    // unfolded with its button shown.
    QTest::newRow("folded Dante device unfolds") << kDante << true << "D" << false;
}

void TestDetailPanel::settingButtons()
{
    QFETCH(QByteArray, mac);
    QFETCH(bool, folded);
    QFETCH(QString, shown);
    QFETCH(bool, foldedAfter);
    // From a device that shows all it can, so that a button left over shows.
    Select(kRoot);
    // Folded through the real button while kRoot is selected, so the selection below meets a panel
    // that is already hidden.
    if (folded) {
        QTest::mouseClick(Widget<QPushButton>("pushButtonDeviceDetailHide"), Qt::LeftButton);
        QVERIFY(m_window->IsDetailHidden());
        QVERIFY(Widget<QWidget>("plainTextEditDetailInfo")->isHidden());
    }
    Select(mac);
    // Letters are added in the fixed order B, W, D, which the expected strings follow.
    QString actual;
    if (!Widget<QPushButton>("pushButtonBaseSetting")->isHidden())
        actual += QLatin1Char('B');
    if (!Widget<QPushButton>("pushButtonWebSetting")->isHidden())
        actual += QLatin1Char('W');
    if (!Widget<QPushButton>("pushButtonDANTEController")->isHidden())
        actual += QLatin1Char('D');
    QCOMPARE(actual, shown);
    QCOMPARE(m_window->IsDetailHidden(), foldedAfter);
    // The text must follow the fold state: hidden exactly when the panel stays folded.
    QCOMPARE(Widget<QWidget>("plainTextEditDetailInfo")->isHidden(), foldedAfter);
}

void TestDetailPanel::deviceLack_data()
{
    QTest::addColumn<QString>("tree");   // "parent:port:child:status" with devices a, b, c
    QTest::addColumn<bool>("lack");      // of b

    // b occurs only as a parent here, so no entry gives it a status of its own.
    QTest::newRow("root of the tree") << "b:1:a:0" << false;
    QTest::newRow("present without children") << "a:1:b:0" << false;
    // The status 4 belongs to c, on an entry where b is the parent; it must not be taken for b's
    // own.
    QTest::newRow("present, first child missing") << "a:1:b:0,b:1:c:4" << false;
    QTest::newRow("moved to another port") << "a:1:b:1" << false;
    // Status 4 on the entry that has b as its child is what makes b missing.
    QTest::newRow("missing") << "a:1:b:4,b:2:c:4" << true;
    QTest::newRow("not in the tree") << "a:1:c:0" << false;
}

void TestDetailPanel::deviceLack()
{
    QFETCH(QString, tree);
    QFETCH(bool, lack);
    const QHash<QString, QByteArray> macs{{"a", FixtureMac(0x61)}, {"b", FixtureMac(0x62)}, {"c", FixtureMac(0x63)}};
    // Replaces the tree that init() built. The judgement reads m_tree directly, so the window
    // needs no refresh, and the next init() restores the fixture.
    m_window->m_tree.clear();
    for (const QString &entry : tree.split(QLatin1Char(','))) {
        const QStringList f = entry.split(QLatin1Char(':'));
        m_window->m_tree.append(StCompareMatchInfo(macs.value(f.at(0)), f.at(1).toInt(), macs.value(f.at(2)),
                                                   f.at(3).toInt()));
    }
    QCOMPARE(m_window->IsDeviceLack(macs.value("b")), lack);
}

void TestDetailPanel::immediateRefresh_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("selection") << "select";
    QTest::newRow("F5") << "f5";
    QTest::newRow("refresh button") << "button";
    QTest::newRow("function-status poll") << "poll";
}

void TestDetailPanel::immediateRefresh()
{
    QFETCH(QString, how);
    // The store's immediate refresh stamps the selected record with the
    // time of the request before its threads read the device.
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
    // Reads a copy of the record through the store's own getter, so it sees what the rest of the
    // program would see.
    const auto stamp = [this] {
        StModelDataInfo record;
        m_store->GetModelDataInfo(kPlain, record);
        return record.GetUpdateTime();
    };
    // The selection row must not start by selecting kPlain, because the selection itself is what
    // it tests.
    if (how != QLatin1String("select"))
        Select(kPlain);
    // Written after the selection above, which stamps the record itself and would otherwise hide
    // whether the key, button or poll does anything.
    EditRecord(kPlain, [&](StModelDataInfo &record) { record.SetUpdateTime(old); });
    if (how == QLatin1String("select")) {
        // Leaving kPlain first makes the second selection a real change. The old time is written
        // again in between, so only that selection can account for a new one.
        Select(kRoot);
        EditRecord(kPlain, [&](StModelDataInfo &record) { record.SetUpdateTime(old); });
        Select(kPlain);
    } else if (how == QLatin1String("f5")) {
        QTest::keyClick(m_window.get(), Qt::Key_F10);   // any other key asks nothing
        QCOMPARE(stamp(), old);
        QTest::keyClick(m_window.get(), Qt::Key_F5);
    } else if (how == QLatin1String("button")) {
        // The button works while an interface is open; the fixture has none.
        auto *button = Widget<QPushButton>("pushButtonRefresh");
        QVERIFY(button->isVisible());
        // A disabled button ignores the click, so it is enabled for this one click and disabled
        // again afterwards.
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
        button->setEnabled(false);
    } else {
        emit m_window->UpdateFuncStatus();
    }
    // Any present-day request time is later than 2001, so no exact time has to be matched.
    QVERIFY(stamp() > old);
}

void TestDetailPanel::accessPointUpdateKeepsOtherTab()
{
    Select(kAp);
    auto *tabs = Widget<QTabWidget>("tabWidgetSlaveImage");
    // An access point has the port-state tab only, so the page added below gets index 1.
    QCOMPARE(tabs->count(), 1);
    auto *other = new QWidget;
    tabs->addTab(other, QStringLiteral("other"));
    tabs->setCurrentIndex(1);
    QCOMPARE(m_window->GetImageTabIndex(), 1);
    // Another tab is shown: the access point's update leaves the picture of
    // that tab alone.
    emit m_window->NotifyWirelessAPInfoUpdate();
    QCOMPARE(m_window->GetImageTabIndex(), 1);
    tabs->setCurrentIndex(0);
    emit m_window->NotifyWirelessAPInfoUpdate();
    QCOMPARE(m_window->GetImageTabIndex(), 0);
    // Deleting the page also takes it out of the tab widget, so the following tests find the tabs
    // without it.
    delete other;
}

void TestDetailPanel::selectionDropsUnsupportedTabs_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<int>("tabCount");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("tabCountAfter");
    // kRoot has the port-state and bandwidth tabs, the PoE switch those two and the PoE tab, and
    // the access point only the first.
    QTest::newRow("access point: no bandwidth tab") << kRoot << 2 << kAp << 1;
    QTest::newRow("switch without PoE control: no PoE tab") << kPoe << 3 << kRoot << 2;
    QTest::newRow("access point after a PoE switch: both go") << kPoe << 3 << kAp << 1;
}

void TestDetailPanel::selectionDropsUnsupportedTabs()
{
    QFETCH(QByteArray, from);
    QFETCH(int, tabCount);
    QFETCH(QByteArray, to);
    QFETCH(int, tabCountAfter);
    // The last usage tab current: the selection of a model without it
    // removes it and shows the port-state tab, without entering the
    // tab-change slot (the selection holds the panel's lock).
    Select(from);
    auto *tabs = Widget<QTabWidget>("tabWidgetSlaveImage");
    QCOMPARE(tabs->count(), tabCount);
    tabs->setCurrentIndex(tabCount - 1);
    Select(to);
    // In the row from the PoE switch to the access point two tabs go in one selection, from 3 to
    // 1, so the removal must cope with indexes that shift.
    QCOMPARE(tabs->count(), tabCountAfter);
    QCOMPARE(tabs->currentIndex(), 0);
    // The window keeps an index of its own, which must agree with the tab widget even though the
    // tab-change slot was not entered.
    QCOMPARE(m_window->GetImageTabIndex(), 0);
    // What stays is the pages of their own tabs, nothing left over.
    const QStringList pages{QStringLiteral("tabPortState"), QStringLiteral("tabBandwidthUsage"),
                            QStringLiteral("tabPoEFeeding")};
    // The tabs are removed from the end, so those that remain are the first names of this list in
    // the same order.
    for (int i = 0; i < tabs->count(); ++i)
        QCOMPARE(tabs->widget(i)->objectName(), pages[i]);
    // Taking a tab out of a QTabWidget does not delete its page, so this looks through the whole
    // window for a PoE page left behind.
    QCOMPARE(m_window->findChildren<QWidget *>(QStringLiteral("tabPoEFeeding")).size(), tabCountAfter > 2 ? 1 : 0);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output has
// to be included below, after the class.
TZN_TEST_MAIN(TestDetailPanel)
#include "tst_detail_panel.moc"
