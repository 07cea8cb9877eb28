// The item edit dialog of the settings window for port items, opened through
// the window's own ExecSettingDialog over GRV8675-8G, GRV8675-24G and
// GRV6958 switches: the rows and initial values each item shows, the fit of
// the dialog to them, the question at OK and the value packed afterwards;
// cancelling and closing; the tagged-VLAN inputs; the window's VLAN lists
// changing while the dialog is open; the step from the packed value to the
// settings thread's codes; and, end to end, the edit reaching a simulated
// GRV8675-24G through the settings thread.

#include "grv8675_setting.h"
#include "ui_grv8675_setting.h"
#include "grv8675_setting_display.h"
#include "ui_grv8675_setting_display.h"

#include "display_edit_host.h"
#include "grv8675_setting_thread.h"
#include "log_capture.h"
#include "network_controller.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "sim_rig.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The simulator scenario below lists the 24-port and the PoE switch under these same addresses, so
// a change to k24 or kPoe has to be made in both places. ModelOf and Display also choose the
// model, port count and counter count by comparing against them.
const QByteArray k24 = QByteArray::fromHex("025200000001");   // GRV8675-24G
const QByteArray k8 = QByteArray::fromHex("025200000002");    // GRV8675-8G
const QByteArray k58 = QByteArray::fromHex("025200000003");   // GRV6958P-8G
const QByteArray kPoe = QByteArray::fromHex("025200000004");  // GRV8675-8PoE

// Two of the four switches are simulated. The other two appear only in tests that open dialogs or
// convert values and need no switch to answer.
const char kScenario[] = R"({"agents": [
  {"name": "sw24", "mac": "02:52:00:00:00:01", "model": "GRV8675-24G", "system_name": "core-24", "ports": 24},
  {"name": "swpoe", "mac": "02:52:00:00:00:04", "model": "GRV8675-8PoE", "system_name": "poe-core", "ports": 8}
]})";

// The entry number comes before the VLAN ID; the two are easily swapped, as both are plain ints. A
// flag of 1 means the port takes part in the VLAN as a trunk member, 0 that it does not.
vlanData V(int entry, int id, const char *name, int flag = 0)
{
    return vlanData{entry, id, QString::fromUtf8(name), flag};
}

// Expected combo indexes follow from this order: VLAN 20 is third, hence index 2 in a plain VLAN
// list. Entry numbers (1 to 3) and IDs (1, 10, 20) differ on purpose in value, so an expectation
// such as access=3/20 shows which of them ended up where.
const QList<vlanData> kRegistered = {V(1, 1, "default"), V(2, 10, "sales"), V(3, 20, "dev")};

// An address that matches none of the first three falls through to 13, the model index used for
// k58.
int ModelOf(const QByteArray &mac)
{
    return mac == k24 ? 15 : mac == k8 ? 14 : mac == kPoe ? 16 : 13;
}

// Visible rows as ranges: "0-8", "74-77,80-82".
QString Rows(const QTableWidget *table)
{
    // The loop runs one step past the last row and treats that step as hidden, so a range still
    // open at the end of the table gets closed. Rows 9 and 10 give "9-10", and row 2 alone gives
    // "2" because start equals row - 1.
    QStringList ranges;
    int start = -1;
    for (int row = 0; row <= table->rowCount(); ++row) {
        const bool shown = row < table->rowCount() && !table->isRowHidden(row);
        if (shown && start < 0)
            start = row;
        if (!shown && start >= 0) {
            ranges << (start == row - 1 ? QString::number(start) : QStringLiteral("%1-%2").arg(start).arg(row - 1));
            start = -1;
        }
    }
    return ranges.join(QLatin1Char(','));
}

// A disabled box has its mark in front: "!1" is ticked but cannot be changed, "0" is clear and
// enabled.
QString Box(const QCheckBox *b)
{
    return QString(b->isEnabled() ? "" : "!") + (b->isChecked() ? "1" : "0");
}

// Here the mark comes after the number, so "0!" is a disabled combo on its first entry and "-1"
// one with no choice made.
QString Index(const QComboBox *c)
{
    return QString::number(c->currentIndex()) + (c->isEnabled() ? "" : "!");
}

// Trunk VLANs are written as id:flag in stored order, so a changed order fails a comparison as
// well. Names and trunk entry numbers are left out; a test that cares about a name has to add it
// itself. An empty list ends the text with "trunk=".
QString Entry(const StPortVlanEntry &e)
{
    QStringList trunk;
    for (const vlanData &t : e.vlanList)
        trunk << QStringLiteral("%1:%2").arg(t.vlanId).arg(t.flag);
    return QStringLiteral("mode=%1 access=%2/%3 trunk=%4")
        .arg(e.mode)
        .arg(e.access.entryNumber)
        .arg(e.access.vlanId)
        .arg(trunk.join(QLatin1Char(',')));
}

// Joins the values with commas and no spaces; the expected strings in the tables are written the
// same way.
QString Ints(const QList<int> &list)
{
    QStringList parts;
    for (int v : list)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

// What a message box showed, copied before it was answered. seen stays false when no box came up,
// which the dialogs test compares with what the case expects.
struct StQuestion
{
    QString title;
    QString text;
    QString details;
    bool seen = false;
};

using Setup = std::function<void(nowData_Port &p, QSet<int> &neighbours)>;

// One dialog to open and what it must show. Empty strings carry meaning: no state means an item
// without editors, no explanation means a hidden label, no title means that OK must not ask
// anything.
struct StCase
{
    const char *name;
    QByteArray mac;
    // Doubles as the table row whose height the fit is worked out from.
    int item;
    // Counted from 1, while the setups index the port records from 0: port 3 is element 2.
    int port;
    Setup setup;
    // In the cases with editors this covers one row more than n, for example "9-10" with n = 1.
    QString rows;
    int n;              // rows the fit counts
    QString state;      // the editors as they open
    QString explanation;
    QString title;
    // Left empty, it is not compared, except for the PoE class item, where an empty text is itself
    // the expected result.
    QString details;
    // The value as Packed writes it, in the dialog's own numbering. The conversion to the codes of
    // the settings thread is tested separately in threadValues.
    QString packed;
};

// The port number is part of the text, so it fits only cases that open port 3.
const char kTagVlanText[] = "ポート3のタグVLANを設定します。\n「VLANの登録」で登録したVLANに参加させることができます。\n"
                            "「VLANの登録」はこのダイアログの左下のボタンまたは設定メニューから開くことができます。";

// The list is built anew on each call with the same content and order. That lets dialogs_data hand
// over a bare index and dialogs look up the same case again.
QList<StCase> Cases()
{
    const QString nl = QStringLiteral("\n");
    QList<StCase> c;
    // ---- GRV8675-8G ----
    c << StCase{"8G basic, neighbour on port 1", k8, PORT_ITEM_PORT_ACTION, 1,
                [](nowData_Port &p, QSet<int> &n) {
                    // Same order as the eight packed values. The negative entries are unread
                    // values and open as "on" here, so -1 for the crossover and -2 for loop
                    // detection both pack as 1. Speed 6 opens at combo index 5, as the stored
                    // speeds count from 1.
                    const int v[8] = {1, -1, 6, 0, 1, -2, 0, 1};
                    p.portUse[0] = v[0]; p.autoCrossover[0] = v[1]; p.speed[0] = v[2]; p.speedDownshift[0] = v[3];
                    p.flowControl[0] = v[4]; p.loopDetect[0] = v[5]; p.blockKaldoFrames[0] = v[6]; p.blockOtherFrames[0] = v[7];
                    // A neighbour on the port disables the "off" button of the port action; this
                    // is the trailing mark in "r1=on!".
                    n.insert(1);
                },
                "0-8", 8, "r1=on!,r2=on,speed=5,r4=off,r5=on,r6=on,r7=off,r8=on",
                "ポート1の基本機能を設定します。", "基本機能 (Port1)",
                QStringList{"ポートの動作 : 使用する", "クロスストレート自動判別 : 使用する",
                            "速度 : 1000BASE-T全二重(1000-fdx)", "リンクスピードダウンシフト : 使用しない",
                            "フロー制御 : 使用する", "ループ検出機能 : 使用する", "Kaldoフレームの遮断 : 遮断しない",
                            "Kaldo以外のフレームの遮断 : 遮断する"}.join(nl),
                "1,1,5,0,1,1,0,1"};
    // The setup stores nothing, so this pins the defaults the dialog falls back to for cleared
    // values. They are not all "off": crossover, downshift and loop detection open switched on.
    c << StCase{"8G basic, unread values", k8, PORT_ITEM_PORT_ACTION, 2, [](nowData_Port &, QSet<int> &) {},
                "0-8", 8, "r1=on,r2=on,speed=0,r4=on,r5=off,r6=on,r7=off,r8=off",
                "ポート2の基本機能を設定します。", "基本機能 (Port2)", QString(), "1,1,0,1,0,1,0,0"};
    // This model offers one QoS combo, while the 24-port model below offers three for the same
    // item.
    c << StCase{"8G DSCP, one row", k8, PORT_ITEM_DSCP_REMARKING, 3,
                [](nowData_Port &p, QSet<int> &) { p.dscpRemarking[2] = 2; },
                "9-10", 1, "qos0=2", QString(), "QoS (Port3)", "DSCPリマーキング : 優先度3", "2"};
    // The packed list holds the transmit slots first and then the receive slots, three of each
    // here and five of each on the 24-port model.
    c << StCase{"8G counters, three slots", k8, PORT_ITEM_TX_FRAME_COUNTER, 3,
                [](nowData_Port &p, QSet<int> &) {
                    // Slot 1 stays unread and opens at 13, the default for the second slot.
                    // Transmit code 27 opens at index 19, since the transmit codes have a gap that
                    // the combo closes.
                    p.txCounterType[2][0] = 27; p.txCounterType[2][2] = 0;
                    // Receive codes are not shifted: 25 opens at index 25. The -2 in the second
                    // slot counts as unread and gives that slot's default, 13.
                    p.rxCounterType[2][1] = -2; p.rxCounterType[2][2] = 25;
                },
                "74-77,80-82", 6, "tx=19,13,0 rx=0,13,25", QString(), "フレームカウンター (Port3)",
                "送信フレーム : \n  collisions\n  total-good-packets\n  packets\n\n"
                "受信フレーム : \n  packets\n  total-good-packets\n  control-packets\n",
                "19,13,0,0,13,25"};
    // Group 13 is stored as well, but the dialog makes eight boxes on this model, so it shows
    // neither among the ticked groups nor in the eight packed values.
    c << StCase{"8G multiple VLAN groups", k8, PORT_ITEM_MULTIPLE_VLAN_GROUP, 2,
                [](nowData_Port &p, QSet<int> &) { p.multipleVlan[1][0] = 1; p.multipleVlan[1][2] = 1; p.multipleVlan[1][12] = 1; },
                "49-57", 8, "groups=1,3/8", QString(), "マルチプルVLAN (Port2)", "参加グループ : 1,3",
                "1,0,1,0,0,0,0,0"};
    // The dialog lists the modes in another order than the records store them: stored mode 2,
    // hybrid, is combo index 0, and the packed value keeps the index.
    c << StCase{"8G tag VLAN hybrid", k8, PORT_ITEM_VLAN_MODE, 3,
                [](nowData_Port &p, QSet<int> &) {
                    p.vlan[2].mode = 2;
                    // VLAN 20 is the third registered VLAN, which makes the access combo open at
                    // index 2.
                    p.vlan[2].access = V(3, 20, "dev");
                    // Two boxes come from this list, since the default VLAN takes no part in trunk
                    // membership on these models. The flags 1 and 0 become a ticked and a clear
                    // box.
                    p.vlan[2].vlanList = {V(2, 10, "sales", 1), V(3, 20, "dev", 0)};
                },
                "13-17", 4, "mode=0,access=2,trunk=1,0", kTagVlanText,
                "タグVLAN (Port3)",
                "動作モード : ハイブリッドポート\nアクセスVLAN ID : 20 名前 : dev\n"
                "トランクVLAN ID : 10 名前 : sales 参加\nトランクVLAN ID : 20 名前 : dev 未参加\n",
                "mode=0 access=3/20 trunk=10:1,20:0"};
    // ---- GRV8675-24G ----
    c << StCase{"24G DSCP, three rows", k24, PORT_ITEM_DSCP_REMARKING, 3,
                [](nowData_Port &p, QSet<int> &) { p.dscpRemarking[2] = 1; p.txShaping[2] = 3; },
                "9-12", 3, "qos0=1,qos1=3,qos2=0", QString(), "QoS (Port3)",
                "DSCPリマーキング : 優先度4(最高優先度)\n送信シェーピング : 1Mbps\n受信ポリシング : 使用しない",
                "1,3,0"};
    // With all slots unread, each slot opens on a default of its own. Transmit and receive agree
    // up to the fourth slot and differ in the fifth, 19 against 20.
    c << StCase{"24G counters, five unread slots", k24, PORT_ITEM_TX_FRAME_COUNTER, 3, [](nowData_Port &, QSet<int> &) {},
                "74-84", 10, "tx=0,13,2,12,19 rx=0,13,2,12,20", QString(), "フレームカウンター (Port3)", QString(),
                "0,13,2,12,19,0,13,2,12,20"};
    // An odd port offers three classes and an even port two, as the count after the slash shows.
    // Stored class 5 is the third choice, so it opens and packs as 2.
    c << StCase{"24G PoE class 5 on odd port", k24, PORT_ITEM_POE_CLASS, 3,
                [](nowData_Port &p, QSet<int> &) { p.poeClass[2] = 5; },
                "84-85", 1, "poe=2/3", QString(), "給電クラス (Port3)", "Class4(30W)", "2"};
    // Same item on an even port: the list has two entries, so the highest class cannot be chosen
    // there.
    c << StCase{"24G PoE class 0 on even port", k24, PORT_ITEM_POE_CLASS, 2,
                [](nowData_Port &p, QSet<int> &) { p.poeClass[1] = 0; },
                "84-85", 1, "poe=0/2", QString(), "給電クラス (Port2)", "給電しない", "0"};
    // An unread class leaves the combo without a choice, and the -1 is packed as it is.
    // threadValues shows how that becomes the stored class again, so that OK does not switch off
    // the supply by accident.
    c << StCase{"24G PoE class unread", k24, PORT_ITEM_POE_CLASS, 3, [](nowData_Port &, QSet<int> &) {},
                "84-85", 1, "poe=-1/3", QString(), "給電クラス (Port3)", QString(), "-1"};
    // An unread mode opens as access port, which is index 1 on this model. The trunk boxes are
    // then disabled, yet the packed value still carries both trunk VLANs with flag 0.
    c << StCase{"24G tag VLAN unread mode", k24, PORT_ITEM_VLAN_MODE, 3, [](nowData_Port &, QSet<int> &) {},
                "13-17", 4, "mode=1,access=0,trunk=!0,!0", kTagVlanText, "タグVLAN (Port3)",
                "動作モード : アクセスポート\nアクセスVLAN ID : 1 名前 : default\n", "mode=1 access=1/1 trunk=10:0,20:0"};
    // This item's row is shown without an editor, and no value may come back. dialogs then checks
    // that OK neither asks nor closes.
    c << StCase{"24G item without editors", k24, PORT_ITEM_SPEED, 3, [](nowData_Port &, QSet<int> &) {},
                "2", 1, "", QString(), QString(), QString(), QString()};
    // ---- GRV6958 ----
    c << StCase{"6958 basic, four rows", k58, PORT_ITEM_PORT_ACTION, 2,
                [](nowData_Port &p, QSet<int> &) {
                    p.portUse[1] = 0; p.autoCrossover[1] = 1; p.speed[1] = 3; p.blockKaldoFrames[1] = 1;
                },
                "0-3,7", 4, "r1=off,r2=on,speed=2,r4=on,r5=off,r6=on,r7=on,r8=off",
                "ポート2の基本機能を設定します。", "基本機能 (Port2)",
                "ポートの動作 : 使用しない\nクロスストレート自動判別 : 使用する\n速度 : 10BASE-T全二重(10-fdx)\n"
                "Kaldoフィルター : 使用する\n",
                "0,1,2,1,0,1,1,0"};
    // The supply value is inverted: 0 means enabled. Reading it as a plain boolean would swap the
    // two buttons.
    c << StCase{"6958 PoE supply", k58, PORT_ITEM_POE_SUPPLY, 5, [](nowData_Port &p, QSet<int> &) { p.poeSupply[4] = 0; },
                "85-86", 1, "supply=on", "ポート5のPoE給電を設定します。", "PoE給電 (Port5)", "有効", "0"};
    // Unread counts as disabled here and packs as 1, so OK on an unread port asks for the supply
    // to be off.
    c << StCase{"6958 PoE supply unread", k58, PORT_ITEM_POE_SUPPLY, 5, [](nowData_Port &, QSet<int> &) {},
                "85-86", 1, "supply=off", "ポート5のPoE給電を設定します。", "PoE給電 (Port5)", "無効", "1"};
    // In trunk mode this model's combo starts with "none", so VLAN 10 sits at index 2 although it
    // is the second registered VLAN. The box of the native VLAN is disabled, which gives the "!0"
    // in the middle.
    c << StCase{"6958 trunk, native VLAN second", k58, PORT_ITEM_VLAN_MODE, 3,
                [](nowData_Port &p, QSet<int> &) {
                    p.vlan[2].mode = 1;
                    // Entry number 0 is what this model packs for the access VLAN; the VLAN is
                    // identified by its ID alone.
                    p.vlan[2].access = V(0, 10, "sales");
                    p.vlan[2].vlanList = {V(1, 1, "default"), V(2, 10, "sales"), V(3, 20, "dev", 1)};
                },
                "13-18", 5, "mode=1,access=2,trunk=0,!0,1", kTagVlanText, "タグVLAN (Port3)",
                "動作モード : トランクポート\nネイティブVLAN ID : 10(sales)\nトランクVLAN ID : 1(default) 未参加\n"
                "トランクVLAN ID : 10(sales) 未参加\nトランクVLAN ID : 20(dev) 参加\n",
                "mode=1 access=0/10 trunk=1:0,10:0,20:1"};
    // Access port is index 0 on this model, not 1 as on the GRV8675 ones, and the packed trunk
    // list is empty in access mode.
    c << StCase{"6958 access, unread", k58, PORT_ITEM_VLAN_MODE, 3, [](nowData_Port &, QSet<int> &) {},
                "13-18", 5, "mode=0,access=0,trunk=!0,!0,!0", kTagVlanText, "タグVLAN (Port3)",
                "動作モード : アクセスポート\nアクセスVLAN ID : 1(default)\n", "mode=0 access=0/1 trunk="};
    return c;
}

} // namespace

// An open dialog blocks the test inside ExecSettingDialog, so whatever happens to it has to run
// from timers. Exec waits for the dialog, Answer waits for its question, and both build on When.
// Each wait is bounded, and a wait that runs out sets m_gaveUp, which the tests check right after
// Exec returns.
class TestItemEditPort : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dialogs_data();
    void dialogs();
    void cancelAndClose_data();
    void cancelAndClose();
    void tagVlanModesGrv8675();
    void tagVlanFlipsKeepBothEntries();
    void vlanListsChangedWhileOpen();
    void storedTrunkListLongerThanBoxes();
    void vlanButton_data();
    void vlanButton();
    void threadValues_data();
    void threadValues();
    void endToEnd();

private:
    std::unique_ptr<CGRV8675SettingDisplay> Display(const QByteArray &mac, int port, const Setup &setup);
    // Runs the window's dialog for item; act runs once it is shown.
    bool Exec(CGRV8675SettingDisplay &d, int item, const std::function<void(CGRV8675Setting &)> &act, QVariant *value);
    // Calls then once cond holds; gives up (and closes the dialog) after
    // the bound.
    void When(const std::function<bool()> &cond, const std::function<void()> &then);
    // Answers the next question of dlg with button, noting what it asked.
    void Answer(CGRV8675Setting &dlg, QMessageBox::StandardButton button, StQuestion *seen);
    static QString State(const CGRV8675Setting &w);
    static QString Packed(const QVariant &v, int item, int port);
    QStringList Sets(const QByteArray &mac);

    // Holds the model store and the services in both setups, and the simulated switches as well
    // when the simulator is available.
    CSimRig m_rig;
    // Set once both the session and the controller are up; cleanupTestCase chooses its way of
    // shutting down by it.
    bool m_simReady = false;
    // Reset by Exec and set by When. Check it before any other result, as values gathered from a
    // dialog that was closed by force mean little.
    bool m_gaveUp = false;
    // Directory for the pictures dialogs takes of each case.
    QString m_artefacts;
};

void TestItemEditPort::initTestCase()
{
    // Paired with the Restore call in cleanupTestCase.
    TznLogCapture::Install();
    RegisterSettingMetaTypes();
    // As the main window sets it up: the form's font, else the installed
    // Japanese font.
    if (!QFontDatabase().hasFamily(QStringLiteral("Meiryo UI")))
        QFont::insertSubstitutions(QStringLiteral("Meiryo UI"),
                                   {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")});
    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("Meiryo UI"));
    QApplication::setFont(font);
    // All four switches are registered whether or not the simulator runs, since the dialogs need
    // their models even when no switch can answer.
    m_rig.m_store.Add(k24, QStringLiteral("GRV8675-24G"));
    m_rig.m_store.Add(k8, QStringLiteral("GRV8675-8G"));
    m_rig.m_store.Add(k58, QStringLiteral("GRV6958P-8G"));
    m_rig.m_store.Add(kPoe, QStringLiteral("GRV8675-8PoE"));
    m_rig.m_services.m_store = &m_rig.m_store;
    m_artefacts = QStringLiteral(TZN_BINARY_DIR "/test-artefacts/item_edit_port");
    QDir().mkpath(m_artefacts);
    // The simulator is optional. Without it the rig's services are installed directly, so the
    // dialog tests still run, and endToEnd alone asks for the simulator.
    if (CSimSession::Available()) {
        QString error;
        QVERIFY2(m_rig.StartSession(kScenario, 600, &error), qPrintable(error));
        CNetworkController *controller = m_rig.StartController<CNetworkController>(&error);
        QVERIFY2(controller, qPrintable(error));
        // Comes last because QVERIFY2 leaves the function on failure, so the flag stays false
        // unless both steps worked.
        m_simReady = true;
    } else {
        CMainWindowServices::SetServices(&m_rig.m_services);
    }
}

void TestItemEditPort::cleanupTestCase()
{
    TznLogCapture::Restore();
    if (m_simReady) {
        QString error;
        QVERIFY2(m_rig.Stop(&error), qPrintable(error));
    } else {
        // The services belong to the rig, a member of this object, so the global pointer is taken
        // back before the object goes away.
        CMainWindowServices::SetServices(nullptr);
    }
}

// Builds a settings window with its fields filled in directly instead of being opened for a
// switch. The order matters: the records are cleared, then given the registered VLANs, and setup
// runs last so that its values win.
std::unique_ptr<CGRV8675SettingDisplay> TestItemEditPort::Display(const QByteArray &mac, int port, const Setup &setup)
{
    auto d = std::make_unique<CGRV8675SettingDisplay>();
    d->m_mac = mac;
    d->m_modelNo = ModelOf(mac);
    d->m_portCount = mac == k24 ? 24 : 8;
    // Decides how many counter slots a direction gets: five on the 24-port model, three on the
    // others. The PoE model takes the 8-port values here too.
    d->m_frameCounterCount = mac == k24 ? 5 : 3;
    d->m_currentPort = port;
    d->m_ui->tabWidget->setCurrentIndex(1);
    ClearSwitchData(&d->m_switchData);
    ClearPortData(&d->m_portData);
    d->m_switchData.vlanList = kRegistered;
    // The ports' trunk lists as the window holds them: the GRV8675 models
    // without the default VLAN, the others with every registered VLAN. The
    // setup then gives the port what it stores.
    for (StPortVlanEntry &e : d->m_portData.vlan) {
        // Each port gets a list of its own; taking the first entry out of one leaves kRegistered
        // and the other ports as they are.
        e.vlanList = kRegistered;
        if (d->m_modelNo != 13)
            e.vlanList.removeFirst();
    }
    QSet<int> neighbours;
    setup(d->m_portData, neighbours);
    // Neighbours are known to the window's host, not to the port record, so the set is passed on
    // separately after setup has filled it.
    static_cast<CDisplayEditHost *>(d->EditHost())->SetNeighbourPorts(neighbours);
    return d;
}

// Polls cond every 5 ms from the event loop. It returns at once, so it can be armed before a call
// that blocks, and it keeps firing inside the nested loops of the dialog and its message box.
void TestItemEditPort::When(const std::function<bool()> &cond, const std::function<void()> &then)
{
    auto *timer = new QTimer(this);
    auto *clock = new QElapsedTimer;
    clock->start();
    // Twenty seconds, stretched by the slack factor for slow machines.
    const qint64 bound = 20000LL * TimingSlack();
    connect(timer, &QTimer::timeout, this, [this, timer, clock, cond, then, bound]() {
        if (cond()) {
            // The timer has to stop before then runs, because then may open a nested event loop (a
            // click on OK does) in which the timer would fire again on a deleted clock.
            // deleteLater is used because this lambda belongs to the timer's connection and is
            // still running.
            timer->stop();
            timer->deleteLater();
            delete clock;
            then();
        } else if (clock->elapsed() > bound) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            // Set before anything is closed, so the test sees it as soon as Exec returns.
            m_gaveUp = true;
            // Boxes are rejected before the dialogs are closed, as a box runs its loop on top of
            // the dialog's. Once both are gone the blocked ExecSettingDialog can return and the
            // test fails instead of hanging.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    box->reject();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<CGRV8675Setting *>(w))
                    w->close();
        }
    });
    timer->start(5);
}

bool TestItemEditPort::Exec(CGRV8675SettingDisplay &d, int item, const std::function<void(CGRV8675Setting &)> &act,
                            QVariant *value)
{
    // Cleared per dialog, so one wait that ran out does not fail the tests after it.
    m_gaveUp = false;
    // Armed before ExecSettingDialog, which does not return until the dialog is finished. act
    // therefore has to end the dialog itself, by a button or by closing it.
    When([&d]() { return d.m_editDialog && d.m_editDialog->isVisible(); },
         [&d, act]() { act(*static_cast<CGRV8675Setting *>(d.m_editDialog)); });
    return d.ExecSettingDialog(item, value);
}

// Call this before the click that raises the question, since that click does not return while the
// box is open. seen may be null, and otherwise has to live until the box is answered.
void TestItemEditPort::Answer(CGRV8675Setting &dlg, QMessageBox::StandardButton button, StQuestion *seen)
{
    // The dialog may be deleted while the wait is running. The guard then turns null, the
    // condition stays false, and the wait ends at its bound instead of touching a dead object.
    QPointer<CGRV8675Setting> guard(&dlg);
    When([guard]() { return guard && guard->messageBox() && guard->messageBox()->isVisible(); },
         [guard, button, seen]() {
             QMessageBox *box = guard->messageBox();
             // Read before the click, which ends the box.
             if (seen) {
                 seen->seen = true;
                 seen->title = box->windowTitle();
                 seen->text = box->text();
                 seen->details = box->detailedText();
             }
             box->button(button)->click();
         });
}

// Describes the editors that exist and skips those the item did not create, whose pointers are
// null. One text thus pins both which editors there are and what they show.
QString TestItemEditPort::State(const CGRV8675Setting &w)
{
    QStringList s;
    for (int k = 0; k < 8; ++k) {
        const QRadioButton *on = w.m_radioPortOn[static_cast<size_t>(k)];
        const QRadioButton *off = w.m_radioPortOff[static_cast<size_t>(k)];
        // The third setting is a combo, so "speed=" stands where "r3=" would be.
        if (k == 2 && w.m_comboSpeed)
            s << QStringLiteral("speed=") + Index(w.m_comboSpeed);
        // The mark tells whether the "off" button is enabled, which is what a neighbour on the
        // port changes. "none" would show a pair with neither button checked.
        if (on)
            s << QStringLiteral("r%1=%2%3").arg(k + 1).arg(on->isChecked() ? "on" : off->isChecked() ? "off" : "none",
                                                         off->isEnabled() ? "" : "!");
    }
    for (int q = 0; q < 3; ++q)
        if (w.m_comboQos[static_cast<size_t>(q)])
            s << QStringLiteral("qos%1=").arg(q) + Index(w.m_comboQos[static_cast<size_t>(q)]);
    if (w.m_comboVlanMode) {
        s << QStringLiteral("mode=") + Index(w.m_comboVlanMode) << QStringLiteral("access=") + Index(w.m_comboAccessVlan);
        QStringList boxes;
        for (const QCheckBox *b : w.m_checkTrunkVlan)
            if (b)
                boxes << Box(b);
        s << QStringLiteral("trunk=") + boxes.join(QLatin1Char(','));
    }
    QStringList groups;
    int groupBoxes = 0;
    for (int j = 0; j < 24; ++j) {
        // All 24 places are looked at, but just the boxes made are counted: "groups=1,3/8" means
        // groups 1 and 3 ticked out of eight boxes. The group is named by the box's text, so wrong
        // labels fail too.
        if (const QCheckBox *b = w.m_checkVlanGroup[static_cast<size_t>(j)]) {
            ++groupBoxes;
            if (b->isChecked())
                groups << b->text();
        }
    }
    if (groupBoxes)
        s << QStringLiteral("groups=%1/%2").arg(groups.join(QLatin1Char(','))).arg(groupBoxes);
    QStringList tx, rx;
    for (int j = 0; j < 5; ++j) {
        if (w.m_comboTxCounter[static_cast<size_t>(j)])
            tx << Index(w.m_comboTxCounter[static_cast<size_t>(j)]);
        if (w.m_comboRxCounter[static_cast<size_t>(j)])
            rx << Index(w.m_comboRxCounter[static_cast<size_t>(j)]);
    }
    // Receive slots are written along with the transmit ones, so rx without tx would not show.
    if (!tx.isEmpty())
        s << QStringLiteral("tx=%1 rx=%2").arg(tx.join(QLatin1Char(',')), rx.join(QLatin1Char(',')));
    // Index and count together, because the number of choices depends on the port.
    if (w.m_comboPoeClass)
        s << QStringLiteral("poe=%1/%2").arg(w.m_comboPoeClass->currentIndex()).arg(w.m_comboPoeClass->count());
    if (w.m_radioPoeEnable)
        s << QStringLiteral("supply=") + (w.m_radioPoeEnable->isChecked() ? "on" : "off");
    return s.join(QLatin1Char(','));
}

// The dialog returns three kinds of value: a whole port record for the VLAN item, a list of ints
// for rows with several editors, and a single int otherwise. An invalid value, as after a dialog
// that was not accepted, gives an empty text.
QString TestItemEditPort::Packed(const QVariant &v, int item, int port)
{
    if (!v.isValid())
        return QString();
    // Only the edited port's entry is looked at; port counts from 1.
    if (item == PORT_ITEM_VLAN_MODE)
        return Entry(v.value<nowData_Port>().vlan[port - 1]);
    if (v.userType() == qMetaTypeId<QList<int>>())
        return Ints(v.value<QList<int>>());
    return QString::number(v.toInt());
}

void TestItemEditPort::dialogs_data()
{
    QTest::addColumn<int>("index");
    const QList<StCase> cases = Cases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void TestItemEditPort::dialogs()
{
    QFETCH(int, index);
    const StCase c = Cases().at(index);
    auto d = Display(c.mac, c.port, c.setup);
    QString state, rows, explanation;
    bool explanationShown = false, vlanButton = false;
    int rowHeight = 0, tableTop = 0, tableHeight = 0, tableWidth = 0, okY = 0, okX = 0;
    QSize size;
    StQuestion q;
    const bool hasQuestion = !c.title.isEmpty();
    QVariant value;
    // Everything is copied out here and compared after Exec has returned. A failing QCOMPARE in
    // this callback would leave just the lambda, with the dialog still open and the test blocked.
    const bool accepted = Exec(*d, c.item, [&](CGRV8675Setting &dlg) {
        QTableWidget *table = dlg.ui->tableWidget_port;
        state = State(dlg);
        rows = Rows(table);
        explanationShown = dlg.ui->label_ExtextPort->isVisible();
        explanation = dlg.ui->label_ExtextPort->text();
        vlanButton = dlg.ui->settingVLAN->isVisible();
        // Taken from the live table, since the height depends on font and style; the expected
        // sizes below are worked out from it.
        rowHeight = table->rowHeight(c.item);
        tableTop = table->y();
        tableHeight = table->height();
        tableWidth = table->width();
        okX = dlg.ui->settingOK->x();
        okY = dlg.ui->settingOK->y();
        size = dlg.size();
        // The picture is for looking at; whether saving worked is not checked. Spaces in the case
        // name become underscores.
        dlg.grab().save(QStringLiteral("%1/%2.png").arg(m_artefacts, QString::fromLatin1(c.name).replace(' ', '_')));
        if (hasQuestion) {
            // The answer is armed first, because the click on OK blocks until the box is closed.
            Answer(dlg, QMessageBox::Ok, &q);
            dlg.ui->settingOK->click();
        } else {
            // No question: OK does nothing and the dialog stays open.
            dlg.ui->settingOK->click();
            // Becomes true if OK did close the dialog or raise a box, which then fails the
            // comparison of q.seen with hasQuestion.
            q.seen = !dlg.isVisible() || dlg.messageBox();
            dlg.ui->settingCancel->click();
        }
    }, &value);
    QVERIFY(!m_gaveUp);
    QCOMPARE(rows, c.rows);
    QCOMPARE(state, c.state);
    QCOMPARE(explanationShown, !c.explanation.isEmpty());
    if (explanationShown)
        QCOMPARE(explanation, c.explanation);
    QCOMPARE(vlanButton, c.item == PORT_ITEM_VLAN_MODE);
    // The fit: below the explanation when there is one, as high as the
    // item's rows, narrowed by the scroll bar's room and the hidden column.
    const int top = c.explanation.isEmpty() ? 39 : 112;
    QCOMPARE(tableTop, top);
    // With rows of 30 pixels, eight of them and an explanation, h is 240 and below 460 - 112 =
    // 348. The table is then 241 high, OK sits at 112 + 240 + 10 = 362, and the dialog is 749 by
    // 402.
    const int h = rowHeight * c.n;
    // A collapsed row would make the sizes below agree trivially.
    if (!c.state.isEmpty())
        QVERIFY(rowHeight > 1);
    if (c.state.isEmpty()) {
        // No rows: only the thin edge above the item's place.
    } else if (h < 460 - top) {
        QCOMPARE(tableHeight, h + 1);
        QCOMPARE(okY, top + h + 10);
        QCOMPARE(size, QSize(830 - 18 - 63, top + h + 10 + 11 + 30 - 1));
        QCOMPARE(tableWidth, 760 - 16 - 63);
        QCOMPARE(okX, 660 - 18 - 63);
    } else {
        // Too many rows for the space: the table ends at 460 and scrolls. The width for the scroll
        // bar is kept, so the dialog is 18 pixels wider than in the fitted case and the table 16.
        QCOMPARE(tableHeight, 460 - top);
        QCOMPARE(size, QSize(830 - 63, 510));
        QCOMPARE(tableWidth, 760 - 63);
    }
    QCOMPARE(q.seen, hasQuestion);
    // Answering the question with OK is what makes Exec return true; Cancel, used when there is no
    // question, gives false.
    QCOMPARE(accepted, hasQuestion);
    if (hasQuestion) {
        QCOMPARE(q.title, c.title);
        QCOMPARE(q.text, QStringLiteral("ポート %1 の設定を以下の通り変更します。\n実行してもよろしいですか？").arg(c.port));
        if (!c.details.isEmpty() || c.item == PORT_ITEM_POE_CLASS)
            QCOMPARE(q.details, c.details);
    }
    // Compared for items without editors too: their value stays invalid and gives the empty text
    // the case expects.
    QCOMPARE(Packed(value, c.item, c.port), c.packed);
}

void TestItemEditPort::cancelAndClose_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("cancel button") << 0;
    QTest::newRow("close button") << 1;
    QTest::newRow("closed while the question is open") << 2;
    QTest::newRow("settings window closed under the dialog") << 3;
}

void TestItemEditPort::cancelAndClose()
{
    QFETCH(int, how);
    auto d = Display(k24, 3, [](nowData_Port &p, QSet<int> &) { p.poeClass[2] = 0; });
    // A preset value shows whether a refused dialog writes to the result; it has to come back
    // unchanged in all four ways of leaving.
    QVariant value(QStringLiteral("untouched"));
    bool boxGone = false;
    const bool accepted = Exec(*d, PORT_ITEM_POE_CLASS, [&](CGRV8675Setting &dlg) {
        // Makes a real change first, so there is something that must not get out.
        dlg.m_comboPoeClass->setCurrentIndex(2);
        if (how == 0) {
            dlg.ui->settingCancel->click();
        } else if (how == 1) {
            dlg.close();
        } else if (how == 3) {
            // The window deletes its open dialog as it closes (its close
            // handling is armed when the window is opened for a switch).
            d->installEventFilter(d.get());
            d->close();
        } else {
            QPointer<CGRV8675Setting> guard(&dlg);
            // Waits for the question and then closes the dialog beneath it, in place of answering.
            // As with Answer, it is armed before the click on OK.
            When([guard]() { return guard && guard->messageBox() && guard->messageBox()->isVisible(); },
                 [guard, &boxGone]() {
                     // Held by QPointer because closing the dialog may delete the box. Deleted or
                     // merely hidden both count as gone, as long as the dialog no longer reports a
                     // box.
                     QPointer<QMessageBox> box = guard->messageBox();
                     guard->close();
                     boxGone = !guard->messageBox() && (!box || !box->isVisible());
                 });
            dlg.ui->settingOK->click();
        }
    }, &value);
    QVERIFY(!m_gaveUp);
    QVERIFY(!accepted);
    QCOMPARE(value.toString(), QStringLiteral("untouched"));
    if (how == 2)
        QVERIFY(boxGone);
    // The window must not keep pointing at a finished dialog, whichever way it ended.
    QVERIFY(!d->m_editDialog);
}

void TestItemEditPort::tagVlanModesGrv8675()
{
    auto d = Display(k8, 3, [](nowData_Port &p, QSet<int> &) {
        p.vlan[2].mode = 2;
        p.vlan[2].vlanList = {V(2, 10, "sales", 1), V(3, 20, "dev")};
    });
    QStringList states;
    QVariant value;
    Exec(*d, PORT_ITEM_VLAN_MODE, [&](CGRV8675Setting &dlg) {
        states << State(dlg);
        // The dialog opens at index 0, so the round starts at 2: selecting the current index again
        // would emit no change. Index 2 (trunk) disables the access combo, 1 (access) disables the
        // boxes but keeps their ticks, and 0 (hybrid) enables both.
        for (int mode : {2, 1, 0}) {
            dlg.m_comboVlanMode->setCurrentIndex(mode);
            states << State(dlg);
        }
        dlg.ui->settingCancel->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    QCOMPARE(states, (QStringList{"mode=0,access=0,trunk=1,0", "mode=2,access=0!,trunk=1,0",
                                  "mode=1,access=0,trunk=!1,!0", "mode=0,access=0,trunk=1,0"}));
}

// The dialog keeps one entry per mode, so switching between access and trunk must not lose what
// was chosen in the other. Each note records the editors and both entries; the native VLAN's name
// is added because Entry leaves names out.
void TestItemEditPort::tagVlanFlipsKeepBothEntries()
{
    auto d = Display(k58, 3, [](nowData_Port &p, QSet<int> &) {
        p.vlan[2].mode = 0;
        p.vlan[2].access = V(0, 20, "dev");
    });
    QStringList seen;
    StQuestion q;
    QVariant value;
    const bool accepted = Exec(*d, PORT_ITEM_VLAN_MODE, [&](CGRV8675Setting &dlg) {
        auto note = [&]() {
            seen << State(dlg) + QStringLiteral(" | ") + dlg.m_comboAccessVlan->currentText() + QStringLiteral(" | ")
                    + Entry(dlg.m_accessModeEntry) + QStringLiteral(" | ") + Entry(dlg.m_trunkModeEntry) + " name="
                    + dlg.m_trunkModeEntry.access.name;
        };
        note();
        // The same combo index names different VLANs in the two modes: 1 is VLAN 10 here, but VLAN
        // 1 in trunk mode, where "none" comes first.
        dlg.m_comboAccessVlan->setCurrentIndex(1);   // access VLAN 10
        dlg.m_comboVlanMode->setCurrentIndex(1);      // trunk: no native VLAN yet
        note();
        dlg.m_checkTrunkVlan[2]->setChecked(true);    // joins VLAN 20
        dlg.m_comboAccessVlan->setCurrentIndex(1);   // native VLAN 1
        // Back in access mode the combo has to show VLAN 10 again, while the trunk entry keeps
        // native VLAN 1 and the membership in VLAN 20.
        dlg.m_comboVlanMode->setCurrentIndex(0);
        note();
        // Native VLAN 1 returns with its box disabled, and the tick for VLAN 20 is still there.
        dlg.m_comboVlanMode->setCurrentIndex(1);
        note();
        // Choosing "none" sets the native VLAN to 0 and enables the box of VLAN 1 again.
        dlg.m_comboAccessVlan->setCurrentIndex(0);   // "none"
        note();
        Answer(dlg, QMessageBox::Ok, &q);
        dlg.ui->settingOK->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    QVERIFY(accepted);
    QCOMPARE(seen, (QStringList{
        "mode=0,access=2,trunk=!0,!0,!0 | 20(dev) | mode=0 access=0/20 trunk= | mode=0 access=0/0 trunk=1:0,10:0,20:0 name=",
        "mode=1,access=0,trunk=0,0,0 | none | mode=0 access=0/10 trunk= | mode=1 access=0/0 trunk=1:0,10:0,20:0 name=none",
        "mode=0,access=1,trunk=!0,!0,!0 | 10(sales) | mode=0 access=0/10 trunk= | mode=1 access=0/1 trunk=1:0,10:0,20:1 name=default",
        "mode=1,access=1,trunk=!0,0,1 | 1(default) | mode=0 access=0/10 trunk= | mode=1 access=0/1 trunk=1:0,10:0,20:1 name=default",
        "mode=1,access=0,trunk=0,0,1 | none | mode=0 access=0/10 trunk= | mode=1 access=0/0 trunk=1:0,10:0,20:1 name="}));
    QCOMPARE(q.details, QStringLiteral("動作モード : トランクポート\nネイティブVLAN ID : none\nトランクVLAN ID : 1(default) 未参加\n"
                                       "トランクVLAN ID : 10(sales) 未参加\nトランクVLAN ID : 20(dev) 参加\n"));
    QCOMPARE(Packed(value, PORT_ITEM_VLAN_MODE, 3), QStringLiteral("mode=1 access=0/0 trunk=1:0,10:0,20:1"));
}

// The dialog has to work on the lists it was opened with. If it looked things up in the window's
// lists instead, index 1 would now mean VLAN 20 and the port's trunk list would have no entry to
// tick.
void TestItemEditPort::vlanListsChangedWhileOpen()
{
    auto d = Display(k8, 3, [](nowData_Port &p, QSet<int> &) { p.vlan[2].mode = 2; });
    StQuestion q;
    QVariant value;
    const bool accepted = Exec(*d, PORT_ITEM_VLAN_MODE, [&](CGRV8675Setting &dlg) {
        // A refresh of the window: VLAN 10 gone, the port's list empty.
        d->LockData();
        d->m_switchData.vlanList = {V(1, 1, "default"), V(3, 20, "dev")};
        d->m_portData.vlan[2].vlanList.clear();
        d->UnlockData();
        dlg.m_comboAccessVlan->setCurrentIndex(1);    // VLAN 10 as the user saw it
        dlg.m_checkTrunkVlan[1]->setChecked(true);     // VLAN 20
        Answer(dlg, QMessageBox::Ok, &q);
        dlg.ui->settingOK->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    QVERIFY(accepted);
    QCOMPARE(Packed(value, PORT_ITEM_VLAN_MODE, 3), QStringLiteral("mode=0 access=2/10 trunk=10:0,20:1"));
    QVERIFY2(q.details.contains(QStringLiteral("アクセスVLAN ID : 10 名前 : sales")), qPrintable(q.details));
    // And what goes to the thread names the same VLANs, in the record's mode.
    QList<QVariant> sent;
    // Sender and receiver live in the same thread, so the signal arrives during SendPortEdit and
    // can be checked right after it.
    connect(d.get(), &CGRV8675SettingDisplay::execCommand_Port, this,
            [&sent](int, const QVariant &v, bool, int) { sent << v; });
    d->SendPortEdit(PORT_ITEM_VLAN_MODE, value);
    QCOMPARE(sent.size(), 1);
    // The packed mode was combo index 0; the record sent to the thread has 2, the stored code for
    // hybrid.
    QCOMPARE(Entry(sent.first().value<nowData_Port>().vlan[2]), QStringLiteral("mode=2 access=2/10 trunk=10:0,20:1"));
}

void TestItemEditPort::storedTrunkListLongerThanBoxes()
{
    // The records the dialog gets were copied before the window's lists
    // shrank: the port stores five memberships, in another order, while the
    // window offers two VLANs. Ticks are found by VLAN, the boxes made are
    // the only ones touched.
    auto d = Display(k8, 3, [](nowData_Port &, QSet<int> &) {});
    // A copy, so the window's own record keeps its two-entry trunk list while the dialog is given
    // five.
    nowData_Port stored = d->m_portData;
    stored.vlan[2].mode = 1;
    stored.vlan[2].vlanList = {V(3, 20, "dev", 1), V(4, 30, "x", 1), V(5, 40, "y", 1), V(6, 50, "z", 1),
                               V(2, 10, "sales", 0)};
    // The dialog wants a loop to end; this one is not run, as the dialog is driven without being
    // shown.
    QEventLoop loop;
    CGRV8675Setting dlg(1, PORT_ITEM_VLAN_MODE, &loop, d->m_switchData, stored, d->EditHost());
    // Stored mode 1 is trunk, index 2. The boxes follow the registered order 10, 20 and not the
    // stored order 20, 30, 40, 50, 10, which gives "0,1".
    QCOMPARE(State(dlg), QStringLiteral("mode=2,access=0!,trunk=0,1"));
    dlg.m_comboVlanMode->setCurrentIndex(1);
    // Calls all 33 check box handlers by name, "01" to "33", with the checked state (2), though
    // two boxes exist. invokeMethod fails if a handler is missing, and handlers without a box must
    // change nothing.
    for (int n = 1; n <= 33; ++n)
        QVERIFY(QMetaObject::invokeMethod(&dlg, qPrintable(QStringLiteral("onStateChangeTagVlanIDCheckbox%1").arg(n, 2, 10, QLatin1Char('0'))),
                                          Q_ARG(int, 2)));
    QCOMPARE(State(dlg), QStringLiteral("mode=1,access=0,trunk=!0,!1"));
}

void TestItemEditPort::vlanButton_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK hands over") << true;
    QTest::newRow("Cancel stays") << false;
}

void TestItemEditPort::vlanButton()
{
    QFETCH(bool, ok);
    auto d = Display(k8, 3, [](nowData_Port &, QSet<int> &) {});
    d->setWindowTitle(QStringLiteral("機器設定 - edge"));
    // Shown for real, because the test checks whether the window itself stays open or closes.
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // Lines are counted and compared with the number before the click, since other tests share the
    // same services and may have logged some already.
    auto vlanDialogLines = [this]() {
        return m_rig.m_services.Emitted().filter(QStringLiteral("OpenVlanIdSetting")).size();
    };
    const int logged = vlanDialogLines();
    StQuestion q;
    bool stillOpen = false;
    QVariant value;
    const bool accepted = Exec(*d, PORT_ITEM_VLAN_MODE, [&](CGRV8675Setting &dlg) {
        Answer(dlg, ok ? QMessageBox::Ok : QMessageBox::Cancel, &q);
        dlg.ui->settingVLAN->click();
        stillOpen = dlg.isVisible() && d->isVisible();
        // After OK the dialog has closed by itself. After Cancel it is still open and has to be
        // ended here for Exec to return.
        if (stillOpen)
            dlg.ui->settingCancel->click();
    }, &value);
    QVERIFY(!m_gaveUp);
    // Leaving for the VLAN registration discards the edit, so neither row counts as accepted.
    QVERIFY(!accepted);
    QCOMPARE(q.title, QStringLiteral("機器設定 - edge"));
    QCOMPARE(q.text, QStringLiteral("タグVLANの設定を終了し、「VLANの登録」ダイアログを開きますか?"));
    QCOMPARE(stillOpen, !ok);
    QCOMPARE(d->isVisible(), !ok);
    QCOMPARE(vlanDialogLines(), logged + (ok ? 1 : 0));
}

// Feeds packed values straight into the conversion, without a dialog. Two row names are looked up
// again in threadValues to prepare the port data, so renaming them means changing both places.
void TestItemEditPort::threadValues_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("model");
    QTest::addColumn<QVariant>("packed");
    QTest::addColumn<QString>("sent");
    auto ints = [](QList<int> l) { return QVariant::fromValue(l); };
    QTest::newRow("speed counts from 1") << int(PORT_ITEM_PORT_ACTION) << 14 << ints({1, 0, 5, 0, 1, 1, 0, 1})
                                         << "1,0,6,0,1,1,0,1";
    QTest::newRow("PoE none") << int(PORT_ITEM_POE_CLASS) << 15 << QVariant(0) << "0";
    QTest::newRow("PoE Class3") << int(PORT_ITEM_POE_CLASS) << 15 << QVariant(1) << "4";
    QTest::newRow("PoE Class4") << int(PORT_ITEM_POE_CLASS) << 15 << QVariant(2) << "5";
    // The current class is set to -2 in the test, so -2 in the result can come from the stored
    // value and not from the -1 that was packed.
    QTest::newRow("PoE no choice keeps the stored class") << int(PORT_ITEM_POE_CLASS) << 15 << QVariant(-1) << "-2";
    // The shift by 8 applies to transmit slots alone: 18, 19 and 20 become 26, 27 and 28, while 17
    // and 0 pass through and the receive slots keep 18 to 20.
    QTest::newRow("counters 18-20 are codes 26-28") << int(PORT_ITEM_TX_FRAME_COUNTER) << 15
                                                   << ints({18, 19, 20, 17, 0, 18, 19, 20, 21, 25})
                                                   << "tx=26,27,28,17,0 rx=18,19,20,21,25";
    QTest::newRow("DSCP alone on the 8G") << int(PORT_ITEM_DSCP_REMARKING) << 14 << ints({4}) << "type=1 class=1 unit=-1 remark=4";
    // Index 0 means off, so a rate index is one higher than the code sent: shaping 3 becomes speed
    // 2, policing 4 becomes speed 3. Both lie in group 1, which becomes the unit.
    QTest::newRow("DSCP and one rate group") << int(PORT_ITEM_DSCP_REMARKING) << 15 << ints({1, 3, 4})
                                             << "type=1 class=4 unit=1 remark=1 shaping=3/2 policing=4/3";
    // With both rates off there is no speed to send (-1), and the unit stays at the remembered 3.
    QTest::newRow("rates off") << int(PORT_ITEM_DSCP_REMARKING) << 15 << ints({0, 0, 0})
                               << "type=0 class=0 unit=3 remark=0 shaping=0/-1 policing=0/-1";
    // A switch has one rate unit, so a pair from different groups is refused with a message number
    // and no request.
    QTest::newRow("rate groups that do not combine") << int(PORT_ITEM_DSCP_REMARKING) << 15 << ints({0, 2, 6})
                                                     << "message 13";
    // This port's rates would fit on their own; port 8, prepared in the test, already uses group
    // 3.
    QTest::newRow("another port's rate group") << int(PORT_ITEM_DSCP_REMARKING) << 15 << ints({0, 1, 0})
                                               << "message 13";
    // A window that has not seen an edit remembers group 3; the switch's
    // unit is the one the other ports' rates are in.
    QTest::newRow("rates off keep the other ports' unit") << int(PORT_ITEM_DSCP_REMARKING) << 15 << ints({1, 0, 0})
                                                         << "type=1 class=4 unit=1 remark=1 shaping=0/-1 policing=0/-1";
    QTest::newRow("supply") << int(PORT_ITEM_POE_SUPPLY) << 13 << QVariant(0) << "0";
}

void TestItemEditPort::threadValues()
{
    QFETCH(int, item);
    QFETCH(int, model);
    QFETCH(QVariant, packed);
    QFETCH(QString, sent);
    nowData_Port current;
    ClearPortData(&current);
    // A recognisable stored value for port 3, used by the row without a choice.
    current.poeClass[2] = -2;
    if (QByteArray(QTest::currentDataTag()) == "another port's rate group")
        current.txShaping[7] = 9;   // port 8 at 540 Mbit/s: group 3
    if (QByteArray(QTest::currentDataTag()) == "rates off keep the other ports' unit")
        current.rxPolicing[5] = 4;   // port 6 polices at code 3: group 1
    // The remembered group, passed by pointer as part of the context.
    int rateUnit = 3;
    StPortEditContext ctx;
    ctx.port = 3;
    ctx.portCount = model == 15 ? 24 : 8;
    ctx.modelIndex = model;
    ctx.family = model == 13 ? 1 : 0;
    ctx.frameCounterCount = model == 15 ? 5 : 3;
    ctx.current = &current;
    ctx.rateUnit = &rateUnit;
    QVariant request;
    int message = 0;
    // False means refused: message then holds the number to show, and request is not looked at.
    const bool send = ToThreadValue(item, packed, ctx, &request, &message);
    QString text;
    if (!send) {
        text = QStringLiteral("message %1").arg(message);
    } else if (item == PORT_ITEM_PORT_ACTION) {
        const nowData_Port r = request.value<nowData_Port>();
        text = Ints({r.portUse[2], r.autoCrossover[2], r.speed[2], r.speedDownshift[2], r.flowControl[2],
                     r.loopDetect[2], r.blockKaldoFrames[2], r.blockOtherFrames[2]});
        // In the request the ports that were not edited stay at -1.
        QCOMPARE(r.portUse[1], -1);   // other ports are not compared
    } else if (item == PORT_ITEM_TX_FRAME_COUNTER) {
        const nowData_Port r = request.value<nowData_Port>();
        QList<int> tx, rx;
        for (int j = 0; j < 5; ++j) {
            tx << r.txCounterType[2][j];
            rx << r.rxCounterType[2][j];
        }
        text = QStringLiteral("tx=%1 rx=%2").arg(Ints(tx), Ints(rx));
    } else if (item == PORT_ITEM_DSCP_REMARKING) {
        const QosSetval q = request.value<QosSetval>();
        text = QStringLiteral("type=%1 class=%2 unit=%3 remark=%4")
                   .arg(q.dscpType).arg(q.dscpClass).arg(q.speedUnit).arg(q.dscpRemarking);
        // The 8-port model has no rate editors, so the rate fields are compared for the 24-port
        // model alone.
        if (model == 15)
            text += QStringLiteral(" shaping=%1/%2 policing=%3/%4")
                        .arg(q.shaping).arg(q.shapingSpeed).arg(q.policing).arg(q.policingSpeed);
    } else {
        text = QString::number(request.toInt());
    }
    QCOMPARE(text, sent);
}

// Lists the writes the simulated switch recorded as key[index]=value, for example
// "poe-class[3]=5". The order is kept, so the comparisons in endToEnd also check the order of the
// writes.
QStringList TestItemEditPort::Sets(const QByteArray &mac)
{
    QStringList sets;
    const QJsonArray entries =
        m_rig.m_session.Command(QStringLiteral("sets ") + CSimSession::MacText(mac)).value("sets").toArray();
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        QStringList index;
        for (const QJsonValue &i : e.value("index").toArray())
            index << CSimSession::JsonText(i);
        sets << QStringLiteral("%1[%2]=%3").arg(e.value("key").toString(), index.join(QLatin1Char(',')),
                                                CSimSession::JsonText(e.value("value")));
    }
    return sets;
}

void TestItemEditPort::endToEnd()
{
    REQUIRE_SIM();
    // PoE classes on the model with PoE; the rest on the GRV8675-24G.
    const Setup stored = [](nowData_Port &p, QSet<int> &) {
        p.poeClass[2] = 0;
        // Stored codes, not combo indexes: 27 in the fifth transmit slot is the one the dialog
        // shows at 19.
        const int tx[5] = {0, 13, 2, 12, 27};
        const int rx[5] = {0, 13, 2, 12, 20};
        for (int j = 0; j < 5; ++j) {
            p.txCounterType[2][j] = tx[j];
            p.rxCounterType[2][j] = rx[j];
        }
        p.vlan[2].mode = 1;
        p.vlan[2].vlanList = {V(2, 10, "sales", 0), V(3, 20, "dev", 1)};
    };
    // The display is declared before the thread, so the thread, which was given pointers into the
    // display's data, is destroyed first.
    struct StWindow
    {
        std::unique_ptr<CGRV8675SettingDisplay> display;
        std::unique_ptr<CGRV8675SettingThread> thread;
        StMirroringAll mirroring;
    };
    QStringList texts;
    // The windows are held by shared pointer because a QMap needs values it can copy, and the
    // unique pointers inside cannot be copied.
    QMap<QByteArray, std::shared_ptr<StWindow>> windows;
    for (const QByteArray &mac : {k24, kPoe}) {
        auto w = std::make_shared<StWindow>();
        w->display = Display(mac, 3, stored);
        w->thread = std::make_unique<CGRV8675SettingThread>();
        connect(w->thread.get(), &CGRV8675SettingThread::MessageUpdate, this, [&texts](const QString &t) { texts << t; });
        connect(w->display.get(), &CGRV8675SettingDisplay::execCommand_Port, w->thread.get(),
                &CGRV8675SettingThread::execKaldoMessage_Port);
        // The thread works on the window's own records, so a completed edit shows up in the data
        // from which the next dialog opens.
        QCOMPARE(w->thread->Start(w->display->EditHost(), &w->display->m_switchData, &w->display->m_portData,
                                  &w->mirroring), 0);
        windows.insert(mac, w);
    }
    const QString done = CGRV8675SettingCommon().getMessageTable(1);

    // One edit and the exact writes it may cause. Empty sets mean that OK must send nothing to the
    // switch, yet still end with the normal completion message.
    struct StStep
    {
        const char *name;
        QByteArray mac;
        int item;
        std::function<void(CGRV8675Setting &)> edit;
        QStringList sets;
    };
    // The steps build on each other and cannot be reordered freely: each dialog opens with what
    // the previous step left. The unchanged PoE step needs the class back at 0, and the unchanged
    // counter step needs the 27 written before it. The trunk step writes both memberships, also
    // the one that did not change.
    const QList<StStep> steps = {
        {"PoE Class4", kPoe, PORT_ITEM_POE_CLASS, [](CGRV8675Setting &w) { w.m_comboPoeClass->setCurrentIndex(2); },
         {"poe-class[3]=5"}},
        {"PoE back to none", kPoe, PORT_ITEM_POE_CLASS,
         [](CGRV8675Setting &w) { w.m_comboPoeClass->setCurrentIndex(0); }, {"poe-class[3]=0"}},
        {"OK without a change on a port stored as 0", kPoe, PORT_ITEM_POE_CLASS, [](CGRV8675Setting &) {}, {}},
        {"counter collisions", k24, PORT_ITEM_TX_FRAME_COUNTER,
         [](CGRV8675Setting &w) { w.m_comboTxCounter[1]->setCurrentIndex(19); }, {"counter-frame-tx-type[3,2]=27"}},
        {"OK without a change keeps collisions", k24, PORT_ITEM_TX_FRAME_COUNTER, [](CGRV8675Setting &) {}, {}},
        {"trunk membership", k24, PORT_ITEM_VLAN_MODE,
         [](CGRV8675Setting &w) { w.m_checkTrunkVlan[0]->setChecked(true); },
         {"vlan-port-mode[3]=1", "vlan-id[2]=10", "vlan-trunk[3,2]=1", "vlan-id[3]=20", "vlan-trunk[3,3]=1"}},
    };
    for (const StStep &step : steps) {
        CGRV8675SettingDisplay &d = *windows.value(step.mac)->display;
        // Forgets the writes of earlier steps, so Sets returns those of this step.
        QVERIFY(m_rig.m_session.Clear());
        texts.clear();
        QVariant value;
        const bool accepted = Exec(d, step.item, [&](CGRV8675Setting &w) {
            step.edit(w);
            // The answer's content is of no interest here, hence the null pointer.
            Answer(w, QMessageBox::Ok, nullptr);
            w.ui->settingOK->click();
        }, &value);
        QVERIFY2(!m_gaveUp && accepted, step.name);
        d.SendPortEdit(step.item, value);
        // The thread reports by message when it is done. Waiting for that before reading the
        // writes avoids looking at the switch halfway through the edit.
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), 30000 * TimingSlack());
        // Exactly one message, and the completion one: an error or a second report fails here.
        QCOMPARE(texts, QStringList{done});
        QVERIFY2(Sets(step.mac) == step.sets, qPrintable(QStringLiteral("%1: %2").arg(step.name, Sets(step.mac).join(" | "))));
    }
    // The window's records must hold the codes that were written, not combo indexes: 0 for the
    // class and 27 where index 19 was chosen.
    QCOMPARE(windows.value(kPoe)->display->m_portData.poeClass[2], 0);
    QCOMPARE(windows.value(k24)->display->m_portData.txCounterType[2][1], 27);
    // The threads are stopped while the windows they work on still exist; the map is destroyed
    // when the function ends.
    for (const auto &w : windows)
        w->thread->Stop();
}

// Supplies main. The generated moc code is included after it because the class with Q_OBJECT is
// defined in a source file, not a header.
TZN_TEST_MAIN(TestItemEditPort)
#include "tst_item_edit_port.moc"
