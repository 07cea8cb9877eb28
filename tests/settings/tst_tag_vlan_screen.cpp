// The tagged VLAN screen opened directly with a switch's records: what it
// shows for access, trunk and unread ports, mode round trips that keep the
// access VLAN and the trunk memberships, the native VLAN's own box, the
// entry handed back after OK and nothing after Cancel, the confirmation box,
// the VLAN registration shortcut, and the screen's own copy of the VLAN list
// against a window list that a refresh reorders; end to end, the edits reach
// a simulated GRV6958 through the settings thread and read back from it.

#include "grv8675_setting_tag_vlan.h"
#include "ui_grv8675_setting_tag_vlan.h"

#include "grv8675_setting_thread.h"
#include "network_controller.h"
#include "screen_host.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "sim_rig.h"
#include "test_services.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Port 3 a trunk port (native 10, joins 20), ports 1 and 2 access ports.
const char kScenario[] = R"({"agents": [
  {"name": "sw58", "mac": "02:53:00:00:00:58", "model": "GRV6958P-8G", "system_name": "sw58", "ports": 8,
   "ext": [{"key": "vlan-port-vlan-all", "parts": [[1, 0, 1, 0, 1, 1, 2, 0, 20, 0, 1, 20, 3, 1, 10, 0, 2, 10, 20]]}]}
]})";

// Builds one registered VLAN record. The name literal is read as UTF-8, and the flag stays 0
// unless the caller gives one.
vlanData V(int entry, int id, const char *name, int flag = 0)
{
    return vlanData{entry, id, QString::fromUtf8(name), flag};
}

// The tests address these by position. Check box n belongs to kVlans[n], and so does row n of the
// VLAN combo in access mode. In trunk mode "none" comes first and shifts the combo by one: row 2
// is VLAN 20 for an access port but VLAN 10 for a trunk port.
const QList<vlanData> kVlans = {V(1, 1, "default"), V(2, 10, "sales"), V(3, 20, "dev"), V(4, 30, "audio")};

// The access VLAN gets an empty name and the members get "-", so a proper name such as "10(sales)"
// in a result can't have come from the stored entry. Each listed member carries flag 1; VLANs that
// are not joined are simply absent.
StPortVlanEntry Entry(int mode, int accessId, const QList<int> &members = {})
{
    StPortVlanEntry e;
    e.mode = mode;
    e.access = vlanData{0, accessId, QString(), 0};
    for (int id : members)
        e.vlanList << vlanData{0, id, QStringLiteral("-"), 1};
    return e;
}

// Flattens an entry to one comparable line. Entry(1, 10, {20}) gives "mode=1 vlan=10() list=20:1".
// List order counts, so a comparison also pins the order of the memberships.
QString Text(const StPortVlanEntry &e)
{
    QStringList trunk;
    for (const vlanData &t : e.vlanList)
        trunk << QStringLiteral("%1:%2").arg(t.vlanId).arg(t.flag);
    return QStringLiteral("mode=%1 vlan=%2(%3) list=%4")
        .arg(e.mode)
        .arg(e.access.vlanId)
        .arg(e.access.name)
        .arg(trunk.join(QLatin1Char(',')));
}

// A main window that counts the openings of the VLAN registration dialog.
class CRegistrationWindow : public CTestServices
{
public:
    // Opens nothing and reports success, so the shortcut can be tested without a second dialog
    // that would need closing.
    bool OpenVlanIdSetting() override
    {
        ++m_opened;
        return true;
    }
    int m_opened = 0;
};

} // namespace

class TestTagVlanScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opens_data();
    void opens();
    void modeRoundTrips();
    void nativeVlanBox();
    void handsBack_data();
    void handsBack();
    void confirmationBox();
    void registrationShortcut_data();
    void registrationShortcut();
    void ownCopyOfTheVlanList();
    void endToEnd();

private:
    std::unique_ptr<CGRV8675SettingTagVlan> Open(const QList<vlanData> &vlans, const StPortVlanEntry &entry,
                                                 QEventLoop *loop = nullptr);
    std::unique_ptr<CGRV8675SettingTagVlan> Run(const QList<vlanData> &vlans, const StPortVlanEntry &entry,
                                                const std::function<void(CGRV8675SettingTagVlan &)> &act);
    // Check boxes: "" enabled, "!" disabled; 1 checked, 0 not.
    static QString Boxes(const CGRV8675SettingTagVlan &w);
    static QString Items(const QComboBox *c);
    static StPortVlanEntry Result(const CGRV8675SettingTagVlan &w, int port);

    CScreenHost m_host;
    CSimRig m_rig;
    bool m_simReady = false;
    // Stands in for the rig's services while a test needs it: it outlives
    // the controller, whose threads read the process's services at any time.
    CRegistrationWindow m_registration;
};

void TestTagVlanScreen::initTestCase()
{
    RegisterSettingMetaTypes();
    m_rig.m_store.Add(m_host.m_mac, QStringLiteral("GRV6958P-8G"));
    m_rig.m_services.m_store = &m_rig.m_store;
    // The simulator is optional: without it the tests that need only the screen still run. The
    // flag is set after both starts succeed, because a failing QVERIFY2 returns from the function
    // at once.
    if (CSimSession::Available()) {
        QString error;
        QVERIFY2(m_rig.StartSession(kScenario, 300, &error), qPrintable(error));
        QVERIFY2(m_rig.StartController<CNetworkController>(&error), qPrintable(error));
        m_simReady = true;
    }
}

void TestTagVlanScreen::cleanupTestCase()
{
    // Stops the rig only if initTestCase brought it up completely.
    if (m_simReady) {
        QString error;
        QVERIFY2(m_rig.Stop(&error), qPrintable(error));
    }
}

// Builds the screen without showing it or running a loop, which is enough for tests that only set
// combos and read state. The entry goes into the slot of the host's current port, and the other
// ports keep their default entries.
std::unique_ptr<CGRV8675SettingTagVlan> TestTagVlanScreen::Open(const QList<vlanData> &vlans,
                                                                const StPortVlanEntry &entry, QEventLoop *loop)
{
    nowData_Switch sw;
    sw.vlanList = vlans;
    nowData_Port port;
    port.vlan[m_host.m_currentPort - 1] = entry;
    // The host's live list starts out equal to the list in the record. A test that wants the two
    // to differ changes the host's list afterwards.
    m_host.m_vlans = vlans;
    return std::make_unique<CGRV8675SettingTagVlan>(loop, sw, port, &m_host);
}

// Shows the screen, runs act on it from inside the event loop and returns once the screen has
// ended that loop. The screen comes back still alive, so the caller can ask it for its result.
std::unique_ptr<CGRV8675SettingTagVlan> TestTagVlanScreen::Run(const QList<vlanData> &vlans,
                                                               const StPortVlanEntry &entry,
                                                               const std::function<void(CGRV8675SettingTagVlan &)> &act)
{
    QEventLoop loop;
    auto w = Open(vlans, entry, &loop);
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    CGRV8675SettingTagVlan *screen = w.get();
    // Queued rather than called directly, so that act runs once the loop is turning and a close
    // made by act can end it. Capturing act by reference is sound because Run stays on the stack
    // until the loop returns.
    QTimer::singleShot(0, screen, [screen, &act] { act(*screen); });
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, screen, [screen] { screen->close(); });
    // Upper limit of 30 seconds, scaled for slow machines. The timer only closes the screen;
    // ending the loop is still up to the screen that was given it.
    bound.start(int(30000 * TimingSlack()));
    // If the screen is already closed, nothing would be left to end the loop, so it is not
    // entered.
    if (screen->isVisible())
        loop.exec();
    return w;
}

// Gives one item per check box in list order. For kVlans, "0 !0 1 1" means VLAN 1 free and not
// joined, 10 locked and not joined, 20 and 30 joined.
QString TestTagVlanScreen::Boxes(const CGRV8675SettingTagVlan &w)
{
    QStringList boxes;
    for (const QCheckBox *b : w.m_checkBoxes)
        boxes << QString(b->isEnabled() ? "" : "!") + (b->isChecked() ? "1" : "0");
    return boxes.join(QLatin1Char(' '));
}

QString TestTagVlanScreen::Items(const QComboBox *c)
{
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items.join(QLatin1Char(','));
}

// When the screen has nothing to hand back, a default entry is returned, so the caller's
// comparison fails with a readable text. The port number counts from 1, the array from 0.
StPortVlanEntry TestTagVlanScreen::Result(const CGRV8675SettingTagVlan &w, int port)
{
    QVariant v;
    if (!w.GetSettingData(&v))
        return StPortVlanEntry{};
    return v.value<nowData_Port>().vlan[port - 1];
}

void TestTagVlanScreen::opens_data()
{
    QTest::addColumn<QList<vlanData>>("vlans");
    QTest::addColumn<StPortVlanEntry>("entry");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("label");
    const QString all = "1(default),10(sales),20(dev),30(audio)";
    // The stored member list {20} leaves no tick: in access mode the boxes are all disabled and
    // unchecked, and the VLAN shows only in the combo.
    QTest::newRow("access port of VLAN 20") << kVlans << Entry(0, 20, {20}) << 0 << all << 2 << "!0 !0 !0 !0"
                                            << "アクセスVLAN ID";
    // Native 10 is row 2 because "none" takes row 0 and VLAN 1 row 1. Its own box is disabled,
    // while 20 and 30 are ticked from the member list.
    QTest::newRow("trunk: native 10, joins 20 and 30")
        << kVlans << Entry(1, 10, {20, 30}) << 1 << "none," + all << 2 << "0 !0 1 1" << "ネイティブVLAN ID";
    // VLAN ID 0 means no native VLAN and selects "none"; no box is then locked.
    QTest::newRow("trunk without native") << kVlans << Entry(1, 0, {1, 30}) << 1 << "none," + all << 0 << "1 0 0 1"
                                          << "ネイティブVLAN ID";
    // Negative modes have no row in the mode combo and are shown as access. The stored VLAN is
    // still looked up, here 10 at row 1.
    QTest::newRow("not read yet opens as access") << kVlans << Entry(-1, 10) << 0 << all << 1 << "!0 !0 !0 !0"
                                                  << "アクセスVLAN ID";
    QTest::newRow("read failed opens as access") << kVlans << Entry(-2, 30) << 0 << all << 3 << "!0 !0 !0 !0"
                                                 << "アクセスVLAN ID";
    // VLAN 99 is not in the list, so the first row is selected instead of leaving the combo empty.
    QTest::newRow("unregistered VLAN falls back") << kVlans << Entry(0, 99) << 0 << all << 0 << "!0 !0 !0 !0"
                                                  << "アクセスVLAN ID";
    QTest::newRow("only VLAN 1, access") << QList<vlanData>{V(1, 1, "default")} << Entry(0, 1) << 0 << "1(default)"
                                         << 0 << "!0" << "アクセスVLAN ID";
    QTest::newRow("only VLAN 1, trunk") << QList<vlanData>{V(1, 1, "default")} << Entry(1, 0, {1}) << 1
                                        << "none,1(default)" << 0 << "1" << "ネイティブVLAN ID";
}

void TestTagVlanScreen::opens()
{
    QFETCH(QList<vlanData>, vlans);
    QFETCH(StPortVlanEntry, entry);
    QFETCH(int, mode);
    QFETCH(QString, items);
    QFETCH(int, index);
    QFETCH(QString, boxes);
    QFETCH(QString, label);
    auto w = Open(vlans, entry);
    // Two rows on top of one per VLAN: 6 for kVlans, 3 when only VLAN 1 exists.
    QCOMPARE(w->m_ui->tableWidget_port->rowCount(), vlans.size() + 2);
    QCOMPARE(w->m_modeCombo->currentIndex(), mode);
    QCOMPARE(Items(w->m_vlanCombo), items);
    QCOMPARE(w->m_vlanCombo->currentIndex(), index);
    QCOMPARE(Boxes(*w), boxes);
    QCOMPARE(w->m_vlanLabelItem->text(), "    " + label);
    QCOMPARE(w->m_ui->itemLabel->text(), QStringLiteral("タグVLAN"));
    QVERIFY(w->m_ui->label_ExtextPort->text().startsWith(QStringLiteral("ポート3のタグVLANを設定します。")));
    // Few rows: the table shrinks, the buttons follow it.
    QCOMPARE(w->m_ui->settingOK->y(), w->m_ui->tableWidget_port->geometry().bottom() + 11);
    // QRect::bottom() is the last pixel row inside the rectangle, so adding 11 leaves a gap of 10
    // pixels, here below the button and above between table and button.
    QCOMPARE(w->height(), w->m_ui->settingOK->geometry().bottom() + 11);
}

void TestTagVlanScreen::modeRoundTrips()
{
    auto w = Open(kVlans, Entry(1, 10, {20, 30}));
    // Trunk -> access -> trunk: memberships and native VLAN come back.
    w->m_modeCombo->setCurrentIndex(0);
    QCOMPARE(Boxes(*w), "!0 !0 !0 !0");
    // The trunk state saved on leaving lists every VLAN with its flag, although the entry that was
    // opened named only the joined ones. The native VLAN 10 is saved with flag 0.
    QCOMPARE(Text(w->m_trunkEntry), "mode=1 vlan=10(sales) list=1:0,10:0,20:1,30:1");
    w->m_vlanCombo->setCurrentIndex(3); // access VLAN 30
    w->m_modeCombo->setCurrentIndex(1);
    // Row 2 is native 10 again. The access choice of 30 made in between must not leak into the
    // trunk side.
    QCOMPARE(w->m_vlanCombo->currentIndex(), 2);
    QCOMPARE(Boxes(*w), "0 !0 1 1");
    // Access -> trunk -> access keeps the access VLAN chosen before.
    w->m_checkBoxes[3]->setChecked(false);
    w->m_modeCombo->setCurrentIndex(0);
    // Row 3 is VLAN 30 from the earlier visit to access mode, not the VLAN 10 that was native a
    // moment ago.
    QCOMPARE(w->m_vlanCombo->currentIndex(), 3);
    QCOMPARE(Text(w->m_accessEntry), "mode=0 vlan=30(audio) list=");
    w->m_modeCombo->setCurrentIndex(1);
    // Box 3 was unticked just before leaving trunk mode, so the edit itself has to survive the
    // trip, not the memberships first loaded.
    QCOMPARE(Boxes(*w), "0 !0 1 0");
}

void TestTagVlanScreen::nativeVlanBox()
{
    auto w = Open(kVlans, Entry(1, 0, {10, 20}));
    QCOMPARE(Boxes(*w), "0 1 1 0");
    w->m_vlanCombo->setCurrentIndex(2); // native 10: its box goes off and out
    QCOMPARE(Boxes(*w), "0 !0 1 0");
    QCOMPARE(Text(w->m_trunkEntry), "mode=1 vlan=10(sales) list=1:0,10:0,20:1,30:0");
    // Removing the native VLAN unlocks the box of 10 but does not tick it again, although 10 was a
    // member when the screen opened.
    w->m_vlanCombo->setCurrentIndex(0); // none: every box enabled, native 0
    QCOMPARE(Boxes(*w), "0 0 1 0");
    // The working entry has an empty name for VLAN 0, whereas the entry handed back after OK reads
    // "0(none)".
    QCOMPARE(Text(w->m_trunkEntry), "mode=1 vlan=0() list=1:0,10:0,20:1,30:0");
}

void TestTagVlanScreen::handsBack_data()
{
    QTest::addColumn<StPortVlanEntry>("stored");
    QTest::addColumn<int>("mode");   // -1: leave
    QTest::addColumn<int>("index");  // -1: leave
    QTest::addColumn<int>("toggle"); // check box to flip, -1: none
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");
    // Toggle 3 is the box of VLAN 30. The result lists all four VLANs, including those with flag
    // 0.
    QTest::newRow("trunk joins 30") << Entry(1, 10, {20}) << -1 << -1 << 3 << true
                                    << "mode=1 vlan=10(sales) list=1:0,10:0,20:1,30:1";
    // Row 2 is read after the switch to access mode, so it means VLAN 20. The trunk memberships
    // are not handed back for an access port.
    QTest::newRow("trunk becomes access of 20") << Entry(1, 10, {20}) << 0 << 2 << -1 << true
                                                << "mode=0 vlan=20(dev) list=";
    // Row 0 is "none" and box 1 is VLAN 10. The former access VLAN 20 does not turn into a trunk
    // member by itself.
    QTest::newRow("access becomes trunk without native") << Entry(0, 20, {20}) << 1 << 0 << 1 << true
                                                         << "mode=1 vlan=0(none) list=1:0,10:1,20:0,30:0";
    // OK without an edit still hands back an entry, but the stored member list {30} is dropped for
    // access mode.
    QTest::newRow("unchanged access") << Entry(0, 30, {30}) << -1 << -1 << -1 << true << "mode=0 vlan=30(audio) list=";
    // The mode is changed before Cancel, so an edit was pending. The result column is not compared
    // in this case.
    QTest::newRow("cancel") << Entry(1, 10, {20}) << 0 << -1 << -1 << false << "";
}

void TestTagVlanScreen::handsBack()
{
    QFETCH(StPortVlanEntry, stored);
    QFETCH(int, mode);
    QFETCH(int, index);
    QFETCH(int, toggle);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    // Has to exist before the loop runs: OK raises a confirmation box that would otherwise wait
    // for a user.
    CBoxAnswerer answers([](QMessageBox *) { return QMessageBox::Ok; });
    auto w = Run(kVlans, stored, [&](CGRV8675SettingTagVlan &s) {
        // The mode goes first because it decides what the combo rows mean and which boxes are
        // enabled. With the index set first, row 2 would name another VLAN.
        if (mode >= 0)
            s.m_modeCombo->setCurrentIndex(mode);
        if (index >= 0)
            s.m_vlanCombo->setCurrentIndex(index);
        if (toggle >= 0)
            s.m_checkBoxes[toggle]->toggle();
        (ok ? s.m_ui->settingOK : s.m_ui->settingCancel)->click();
    });
    QVariant v;
    // The return value alone tells OK from Cancel; the record is looked at only after OK.
    QCOMPARE(w->GetSettingData(&v), ok);
    if (ok) {
        const nowData_Port port = v.value<nowData_Port>();
        QCOMPARE(Text(port.vlan[2]), result);
        QCOMPARE(port.vlan[1].mode, -1); // only the current port's entry is filled
    }
}

void TestTagVlanScreen::confirmationBox()
{
    int boxes = 0;
    // The first box is dismissed without choosing a button, as Escape does, and later ones get OK.
    // One answerer thus covers both the refusal and the acceptance.
    CBoxAnswerer answers([&boxes](QMessageBox *) { return ++boxes == 1 ? QMessageBox::NoButton : QMessageBox::Ok; });
    bool openAfterEscape = false;
    auto w = Run(kVlans, Entry(1, 0, {20}), [&](CGRV8675SettingTagVlan &s) {
        s.m_ui->settingOK->click();
        // Read between the two clicks, because the second one closes the screen. A dismissed
        // confirmation must leave the screen open for further editing.
        openAfterEscape = s.isVisible();
        s.m_ui->settingOK->click();
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(answers.m_titles.first(), QStringLiteral("タグVLAN (Port3)"));
    QCOMPARE(answers.m_texts.first(), QStringLiteral("ポート 3 の設定を以下の通り変更します。\n実行してもよろしいですか？"));
    // The details name each registered VLAN, joined or not, so the user sees the complete state to
    // be written and not just the changes.
    QCOMPARE(answers.m_details.first(),
             QStringLiteral("動作モード : トランクポート\nネイティブVLAN ID : none\nトランクVLAN ID : 1(default) 未参加\n"
                            "トランクVLAN ID : 10(sales) 未参加\nトランクVLAN ID : 20(dev) 参加\n"
                            "トランクVLAN ID : 30(audio) 未参加\n"));
    QCOMPARE(answers.m_cancelShown.first(), false);
    QVariant v;
    QVERIFY(w->GetSettingData(&v));
}

void TestTagVlanScreen::registrationShortcut_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK opens the dialog, closes the screen and the window") << true;
    QTest::newRow("Cancel stays") << false;
}

void TestTagVlanScreen::registrationShortcut()
{
    QFETCH(bool, ok);
    CMainWindowServices *before = CMainWindowServices::GetServices();
    CRegistrationWindow &window = m_registration;
    // The object is shared by both data rows, so the count starts again for each. The host's close
    // counter is compared as a difference for the same reason.
    window.m_opened = 0;
    // The same interface, so that the controller's capture stays as it is.
    window.SetNetworkIF(m_rig.m_services.GetDeviceNameNetworkIF(), m_rig.m_services.GetMacAddressNetworkIFArray());
    CMainWindowServices::SetServices(&window);
    const int closedBefore = m_host.m_closed;
    CBoxAnswerer answers([ok](QMessageBox *) { return ok ? QMessageBox::Ok : QMessageBox::Cancel; });
    bool open = false;
    auto w = Run(kVlans, Entry(0, 1), [&](CGRV8675SettingTagVlan &s) {
        s.m_ui->settingVLAN->click();
        open = s.isVisible();
        // After Cancel the screen stays open, so the test closes it; otherwise Run would wait for
        // its time limit.
        if (open)
            s.close();
    });
    // Restored before the first comparison: a failing QCOMPARE returns at once and would leave the
    // counting window installed for later tests.
    CMainWindowServices::SetServices(before);
    QCOMPARE(answers.m_texts, QStringList{QStringLiteral("タグVLANの設定を終了し、「VLANの登録」ダイアログを開きますか?")});
    QCOMPARE(answers.m_titles, QStringList{m_host.m_title});
    QCOMPARE(open, !ok);
    QCOMPARE(window.m_opened, ok ? 1 : 0);
    // Polled with the event loop running, so a window close that is delivered late still counts.
    // In the Cancel case the difference has to be 0.
    QTRY_COMPARE(m_host.m_closed - closedBefore, ok ? 1 : 0);
    QVariant v;
    // Neither way out counts as OK of the VLAN settings, so no record may be handed back.
    QVERIFY(!w->GetSettingData(&v));
}

void TestTagVlanScreen::ownCopyOfTheVlanList()
{
    // A refresh reorders and extends the window's list while the screen is
    // open: the screen keeps naming the VLANs it was built for.
    CBoxAnswerer answers([](QMessageBox *) { return QMessageBox::Ok; });
    auto w = Run(kVlans, Entry(1, 10, {20}), [&](CGRV8675SettingTagVlan &s) {
        // In this order trunk row 4 would be VLAN 20 and box 1 VLAN 5. If the screen looked names
        // up in the live list, the result below would show it.
        m_host.m_vlans = {V(1, 1, "default"), V(5, 5, "new"), V(4, 30, "audio"), V(3, 20, "dev"), V(2, 10, "sales")};
        s.m_vlanCombo->setCurrentIndex(4); // 30(audio) as the screen shows it
        s.m_checkBoxes[1]->setChecked(true);
        s.m_ui->settingOK->click();
    });
    // Native moves from 10 to 30, which unlocks the box of 10 so that it can be ticked. VLAN 30 is
    // now native and stays at flag 0.
    QCOMPARE(Text(Result(*w, 3)), "mode=1 vlan=30(audio) list=1:0,10:1,20:1,30:0");
}

void TestTagVlanScreen::endToEnd()
{
    REQUIRE_SIM();
    // Port count and MAC address match the agent in kScenario, so that requests reach the
    // simulated switch.
    m_host.m_portCount = 8;
    m_host.m_currentPort = 3;
    m_host.m_mac = QByteArray::fromHex("025300000058");
    nowData_Switch now;
    now.vlanList = kVlans;
    nowData_Port port;
    // The same state as port 3 has in the scenario: trunk, native 10, joins 20.
    port.vlan[2] = Entry(1, 10, {20});
    StMirroringAll mirroring;
    CGRV8675SettingThread thread;
    QStringList texts;
    // With the test object as context, the lambda runs in the test's thread even when the signal
    // comes from another one, so the list needs no lock.
    connect(&thread, &CGRV8675SettingThread::MessageUpdate, this, [&texts](const QString &t) { texts << t; });
    // The thread gets the addresses of these local records, so they have to outlive its work;
    // Stop() comes at the end of the test.
    QCOMPARE(thread.Start(&m_host, &now, &port, &mirroring), 0);
    const QString done = CGRV8675SettingCommon().getMessageTable(1);

    // Port 3's group as the switch answers it: mode, VLAN, members.
    auto readBack = [this]() {
        QList<StBulkVlanPortVlanGroup> groups;
        // Asks the switch through the controller instead of looking at the local records, so it
        // shows what the switch really holds.
        const int ret = CMainWindowServices::RegisteredController()->VlanPortVlanAll(
            reinterpret_cast<const uint8_t *>(m_host.m_mac.constData()), &groups);
        if (ret != 0)
            return QStringLiteral("read failed %1").arg(ret);
        for (const StBulkVlanPortVlanGroup &g : groups) {
            // The group header is port, mode, VLAN. Groups of the other ports are passed over.
            if (g.m_header[0].Integer() != 3)
                continue;
            QStringList members;
            for (const StBulkElement &e : g.m_valueList)
                members << QString::number(e.Integer());
            return QStringLiteral("mode=%1 vlan=%2 members=%3")
                .arg(g.m_header[1].Integer())
                .arg(g.m_header[2].Integer())
                .arg(members.join(QLatin1Char(',')));
        }
        return QStringLiteral("no port 3");
    };
    // The switch counts the native VLAN 10 among the members, while the screen shows it unticked
    // with flag 0.
    QCOMPARE(readBack(), QStringLiteral("mode=1 vlan=10 members=10,20"));

    struct StStep
    {
        const char *name;
        std::function<void(CGRV8675SettingTagVlan &)> edit;
        QString sent;
        QString switchHolds;
    };
    // The steps build on each other. The second makes no lasting edit, yet expects VLAN 30 as a
    // member because the first one joined it, so their order matters. The trunk values are port,
    // mode, native VLAN, number of pairs, then VLAN and flag per pair: [3,1,10,4,1,0,...] is port
    // 3, trunk, native 10, four pairs, VLAN 1 not joined.
    const QList<StStep> steps = {
        {"trunk joins 30 while a refresh reorders the live list",
         [this](CGRV8675SettingTagVlan &s) {
             // VLAN 10 now sits at position 3 of the live list, but box 3 must still stand for
             // VLAN 30.
             m_host.m_vlans = {V(1, 1, "default"), V(4, 30, "audio"), V(3, 20, "dev"), V(2, 10, "sales")};
             s.m_checkBoxes[3]->setChecked(true);
         },
         "[3,1,10,4,1,0,10,0,20,1,30,1]", "mode=1 vlan=10 members=10,20,30"},
        {"mode round trip keeps the memberships",
         [](CGRV8675SettingTagVlan &s) {
             s.m_modeCombo->setCurrentIndex(0);
             s.m_modeCombo->setCurrentIndex(1);
         },
         "[3,1,10,4,1,0,10,0,20,1,30,1]", "mode=1 vlan=10 members=10,20,30"},
        {"access port of VLAN 20",
         [](CGRV8675SettingTagVlan &s) {
             s.m_modeCombo->setCurrentIndex(0);
             s.m_vlanCombo->setCurrentIndex(2);
         },
         "[3,0,20,0]", "mode=0 vlan=20 members=20"},
    };
    for (const StStep &step : steps) {
        // Drops the sets recorded so far, so that the comparison below sees those of this step
        // alone.
        QVERIFY(m_rig.m_session.Clear());
        texts.clear();
        CBoxAnswerer answers([](QMessageBox *) { return QMessageBox::Ok; });
        nowData_Switch sw;
        nowData_Port pd;
        // The settings thread holds pointers to both records, so they are copied under the lock.
        // The screen then works on the copies and the lock is not held while it is open.
        m_host.LockData();
        sw = now;
        pd = port;
        m_host.UnlockData();
        QEventLoop loop;
        CGRV8675SettingTagVlan screen(&loop, sw, pd, &m_host);
        screen.show();
        QTimer::singleShot(0, &screen, [&] {
            step.edit(screen);
            screen.m_ui->settingOK->click();
        });
        QTimer::singleShot(int(30000 * TimingSlack()), &screen, [&screen] { screen.close(); });
        loop.exec();
        QVariant value;
        QVERIFY2(screen.GetSettingData(&value), step.name);
        // Queued, so the call returns at once and the outcome arrives as a message. The slot is
        // looked up by name at run time, so the argument types have to match its signature
        // exactly.
        QMetaObject::invokeMethod(&thread, "execKaldoMessage_Port", Qt::QueuedConnection,
                                  Q_ARG(int, PORT_ITEM_VLAN_MODE), Q_ARG(QVariant, value), Q_ARG(bool, false),
                                  Q_ARG(int, 0));
        // Waiting here also runs the event loop, which delivers the message to texts. The
        // comparison after it demands exactly one message, the one for completion.
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), int(30000 * TimingSlack()));
        QCOMPARE(texts, QStringList{done});
        QStringList sent;
        for (const QJsonValue &v : m_rig.m_session.Command(QStringLiteral("sets sw58")).value("sets").toArray())
            sent << CSimSession::JsonText(v.toObject().value("values"));
        // All sets are joined with "|", so a second, unexpected set fails as well, and the failure
        // prints what was really sent.
        QVERIFY2(sent.join(QLatin1Char('|')) == step.sent, qPrintable(sent.join(QLatin1Char('|'))));
        QCOMPARE(readBack(), step.switchHolds);
    }
    thread.Stop();
}

TZN_TEST_MAIN(TestTagVlanScreen)
#include "tst_tag_vlan_screen.moc"
