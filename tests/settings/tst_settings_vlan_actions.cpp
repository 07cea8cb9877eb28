// The settings window's VLAN, tagged VLAN and port mirroring buttons, end to
// end: the window opened as the main window opens it against simulated
// switches on a private veth link (a GRV8675-24G and a GRV6958P-8G), its own
// buttons clicked, the screens they open filled in and confirmed as a user
// does, and the result judged by the progress box's final text, the writes
// the simulator received ("sets") and the switch's tables read back.
//
// The GRV8675-24G starts with ports 1-4 trunk members of VLANs 10 and 20
// (entries 2 and 3) and port 5 an access port of VLAN 20; the other ports
// are access ports of VLAN 1. The GRV6958P-8G has port 3 a trunk port with
// native VLAN 10 joining 20, and mirrors port 5 to port 3.

#include "grv8675_data_update_thread.h"
#include "grv8675_setting.h"
#include "grv8675_setting_display.h"
#include "grv8675_setting_thread.h"
#include "network_controller.h"
#include "setting_common.h"
#include "setting_item_tables.h"
#include "sim_rig.h"
#include "timing_slack.h"

#include "test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

const QByteArray k24 = QByteArray::fromHex("025300000024");   // GRV8675-24G
const QByteArray k58 = QByteArray::fromHex("025300000058");   // GRV6958P-8G
constexpr int kPorts24 = 24;
constexpr int kEntries = 4;   // the VLAN table entries read back

const char kScenario[] = R"({"agents": [
  {"name": "sw24", "mac": "02:53:00:00:00:24", "model": "GRV8675-24G", "system_name": "sw24", "ports": 24,
   "params": [
     {"key": "loopdetect-count", "value": 5}, {"key": "loopdetect-linkdown", "value": 0},
     {"key": "loopdetect-recovery-timer", "value": 100}, {"key": "mirroring-use", "value": 0},
     {"key": "mirroring-dest", "value": 1}, {"key": "mirroring-src-rx", "value": 0},
     {"key": "mirroring-src-tx", "value": 0}, {"key": "port-use", "value": 1},
     {"key": "port-auto-crossover", "value": 1}, {"key": "port-speed", "value": 1},
     {"key": "port-speed-downshift", "value": 0}, {"key": "port-flow-control", "value": 0},
     {"key": "loopdetect-port-use", "value": 0}, {"key": "port-blocking-control-packet", "value": 0},
     {"key": "port-blocking-data-packet", "value": 0}, {"key": "qos-dscp-remark-type", "value": 0},
     {"key": "qos-dscp-remark-class", "value": 0}, {"key": "qos-speed-unit", "value": 1},
     {"key": "qos-shaping-use", "value": 0}, {"key": "qos-shaping-speed", "value": 4},
     {"key": "qos-policing-use", "value": 0}, {"key": "qos-policing-speed", "value": 4},
     {"key": "vlan-multiple", "value": 0}, {"key": "counter-frame-tx-type", "value": 0},
     {"key": "counter-frame-rx-type", "value": 0},
     {"key": "vlan-id", "value": 0}, {"key": "vlan-id", "index": 1, "value": 1},
     {"key": "vlan-id", "index": 2, "value": 10}, {"key": "vlan-id", "index": 3, "value": 20},
     {"key": "vlan-port-mode", "value": 0}, {"key": "vlan-access", "value": 1}, {"key": "vlan-trunk", "value": 0}]},
  {"name": "sw58", "mac": "02:53:00:00:00:58", "model": "GRV6958P-8G", "system_name": "sw58", "ports": 8,
   "params": [
     {"key": "led-brightness", "value": 0}, {"key": "energy-saving", "value": 1}, {"key": "port-use", "value": 1},
     {"key": "port-auto-crossover", "value": 1}, {"key": "port-speed", "value": 1},
     {"key": "port-blocking-control-packet", "value": 0}, {"key": "status-poe-state", "value": 0}],
   "ext": [{"key": "flow-control-system-use", "parts": [[0, 1]]}, {"key": "loopdetect-system-use", "parts": [[0, 0]]},
           {"key": "qos-system-use", "parts": [[0, 1]]}, {"key": "igmp-snooping-system-use", "parts": [[0, 0]]}]}
]})";

// The GRV6958's VLAN groups (port, mode, VLAN, 0, count, VLAN IDs) and its
// mirroring (sniffer 3 watching port 5 receive), as the tests start them.
const char kPortVlans58[] = R"({"elements": [1, 0, 1, 0, 1, 1, 2, 0, 20, 0, 1, 20, 3, 1, 10, 0, 2, 10, 20,
  4, 0, 1, 0, 1, 1, 5, 0, 1, 0, 1, 1, 6, 0, 1, 0, 1, 1, 7, 0, 1, 0, 1, 1, 8, 0, 1, 0, 1, 1]})";
const char kMirroring58[] = "[[0, 1, 3, 1, 5, 0]]";

vlanData V(int entry, int id, const char *name, int flag = 0)
{
    return vlanData{entry, id, QString::fromUtf8(name), flag};
}

QList<vlanData> Registered()
{
    return {V(1, 1, "default"), V(2, 10, "sales"), V(3, 20, "dev")};
}

QString Vlans(const QList<vlanData> &list)
{
    QStringList parts;
    for (const vlanData &v : list)
        parts << QStringLiteral("%1/%2:%3").arg(v.entryNumber).arg(v.vlanId).arg(v.name);
    return parts.join(QLatin1Char(','));
}

// What the window holds for a port: mode, access VLAN and the trunk list as
// "VLAN:flag".
QString PortText(const StPortVlanEntry &e)
{
    QStringList trunk;
    for (const vlanData &v : e.vlanList)
        trunk << QStringLiteral("%1:%2").arg(v.vlanId).arg(v.flag);
    return QStringLiteral("mode%1 a%2 %3").arg(e.mode).arg(e.access.vlanId).arg(trunk.join(QLatin1Char(',')));
}

QPushButton *CellButton(QTableWidget *table, int row, int column)
{
    QWidget *cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QPushButton *>() : nullptr;
}

template <class T>
T *CellChild(QTableWidget *table, int row, int column)
{
    QWidget *cell = table ? table->cellWidget(row, column) : nullptr;
    return cell ? cell->findChild<T *>() : nullptr;
}

// A visible top-level widget of the class (by name) that no step acted on yet.
QWidget *Screen(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className) && !w->property("tznActed").toBool())
            return w;
    }
    return nullptr;
}

// Plays the user at the screens that an action opens. Each step waits for
// its widget (its finder answers it once it is visible) and then acts on it
// from an event of its own, so that an action that runs a local loop (OK
// that asks a question) leaves the next step free to answer. When a step's
// widget does not come within the bound, every screen is closed so that the
// action's loops end, and the step is reported.
class CUser : public QObject
{
public:
    using Find = std::function<QWidget *()>;
    using Act = std::function<void(QWidget *)>;

    explicit CUser(QWidget *keep) : m_keep(keep) {}
    void Then(const QString &what, Find find, Act act) { m_steps.append({what, std::move(find), std::move(act)}); }
    // A question box of a screen: its details are kept, OK pressed.
    void ThenConfirm()
    {
        Then(QStringLiteral("the confirmation"), [this] { return Box(); }, [this](QWidget *w) {
            auto *box = static_cast<QMessageBox *>(w);
            m_details << box->detailedText();
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
        });
    }
    // A visible message box other than the window's progress box.
    QWidget *Box() const
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != m_keep && qobject_cast<QMessageBox *>(w) && !w->property("tznActed").toBool())
                return w;
        }
        return nullptr;
    }

    // Runs action (a click whose slot runs the screens) and reports what
    // went wrong; empty when every step came and acted.
    QStringList Run(const std::function<void()> &action)
    {
        const int bound = 30000 * TimingSlack();
        QElapsedTimer waited;
        waited.start();
        bool givenUp = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (givenUp) {
                CloseScreens();
                return;
            }
            if (m_next >= m_steps.size())
                return;
            StStep &step = m_steps[m_next];
            if (QWidget *w = step.find()) {
                if (w->isVisible()) {
                    w->setProperty("tznActed", true);
                    ++m_next;
                    waited.restart();
                    QPointer<QWidget> target(w);
                    Act act = step.act;
                    QTimer::singleShot(0, this, [target, act] {
                        if (target)
                            act(target);
                    });
                    return;
                }
            }
            if (waited.elapsed() > bound) {
                m_problems << QStringLiteral("%1 did not come; open: %2").arg(step.what, OpenScreens());
                givenUp = true;
                CloseScreens();
            }
        });
        poll.start(10);
        action();
        // What the action left open (it should be nothing) goes too.
        const QString left = OpenScreens();
        if (!left.isEmpty() && !givenUp)
            m_problems << QStringLiteral("left open: %1").arg(left);
        poll.stop();
        CloseScreens();
        for (int k = m_next; k < m_steps.size() && !givenUp; ++k)
            m_problems << QStringLiteral("%1 never came").arg(m_steps.at(k).what);
        return m_problems;
    }

    QStringList m_details;

private:
    struct StStep
    {
        QString what;
        Find find;
        Act act;
    };

    QString OpenScreens() const
    {
        QStringList open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == m_keep || w->inherits("CGRV8675SettingDisplay"))
                continue;
            auto *box = qobject_cast<QMessageBox *>(w);
            open << QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()),
                                                   box ? box->text() : w->windowTitle());
        }
        return open.join(QStringLiteral(", "));
    }
    void CloseScreens()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != m_keep && !w->inherits("CGRV8675SettingDisplay"))
                w->close();
        }
    }

    QWidget *m_keep;
    QList<StStep> m_steps;
    int m_next = 0;
    QStringList m_problems;
};

using DialogEdit = std::function<void(QWidget *dialog)>;

} // namespace

Q_DECLARE_METATYPE(DialogEdit)

class TestSettingsVlanActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void vlanListEdits_data();
    void vlanListEdits();
    void vlanDeletionCancelledStaysUndone();
    void vlanLimit();
    void vlanAPortDidNotHold();
    void tagVlanScreenOnAGrv6958();
    void vlanModePageOnAGrv8675();
    void mirroring_data();
    void mirroring();

private:
    // Opens the window for mac as the main window does and waits for its
    // refresh pass when asked to.
    void Open(const QByteArray &mac, bool waitForPass = true);
    QTableWidget *Table(bool switchTable) const
    {
        return m_display->findChild<QTableWidget *>(switchTable ? "tableWidget_switch" : "tableWidget_port");
    }
    void ShowPort(int port);
    // Clicks button through the user's steps; the problems are failures.
    QStringList Click(QPushButton *button, CUser &user);
    // The progress box's final text (after the "in progress" one); the box
    // is then closed by its OK, as the user does. Empty after the bound.
    QString Result();
    // The writes the agent received, as "key[index]=value" (functions:
    // "key=values").
    QStringList Sets(const char *agent);
    // The GRV8675-24G's VLAN tables as the controller reads them.
    QMap<QString, int> Tables24();
    static QStringList Changes(const QMap<QString, int> &before, const QMap<QString, int> &after);
    QList<vlanData> RegisteredNow() const;
    // Puts the simulated switches' VLAN and mirroring tables back as the
    // scenario starts them.
    void ResetSwitches();
    void Screenshot(QWidget *w, const QString &name);
    QMessageBox *ProgressBox() const { return &m_display->m_messageBox; }

    bool m_simReady = false;
    CSimRig m_rig;
    CNetworkController *m_controller = nullptr;
    CGRV8675SettingDisplay *m_display = nullptr;
};

void TestSettingsVlanActions::initTestCase()
{
    RegisterSettingMetaTypes();
    if (!CSimSession::Available())
        QSKIP("needs root (network namespaces and raw capture); skipped in this unprivileged run");
    QString error;
    QVERIFY2(m_rig.StartSession(kScenario, 900, &error), qPrintable(error));
    m_rig.m_store.Add(k24, QStringLiteral("GRV8675-24G"));
    m_rig.m_store.Add(k58, QStringLiteral("GRV6958P-8G"));
    m_controller = m_rig.StartController<CNetworkController>(&error);
    QVERIFY2(m_controller, qPrintable(error));
    m_simReady = true;
}

void TestSettingsVlanActions::cleanupTestCase()
{
    m_controller = nullptr;
    QString error;
    QVERIFY2(m_rig.Stop(&error), qPrintable(error));
}

void TestSettingsVlanActions::init()
{
    m_display = new CGRV8675SettingDisplay(nullptr);
    if (!m_simReady)
        return;
    m_rig.m_services.SetVlanIdList(Registered());
    ResetSwitches();
    QVERIFY(m_rig.m_session.Clear());
}

void TestSettingsVlanActions::cleanup()
{
    // Deleting the window stops and joins whatever of it still runs.
    delete m_display;
    m_display = nullptr;
}

void TestSettingsVlanActions::ResetSwitches()
{
    auto param = [this](const QString &line) {
        return m_rig.m_session.Command(QStringLiteral("param sw24 ") + line).value("ok").toBool();
    };
    for (int p = 1; p <= kPorts24; ++p) {
        QVERIFY(param(QStringLiteral("vlan-port-mode index=%1 %2").arg(p).arg(p <= 4 ? 1 : 0)));
        QVERIFY(param(QStringLiteral("vlan-access index=%1 %2").arg(p).arg(p == 5 ? 3 : 1)));
        for (int e = 1; e <= kEntries; ++e)
            QVERIFY(param(QStringLiteral("vlan-trunk index=%1,%2 %3").arg(p).arg(e).arg(p <= 4 && (e == 2 || e == 3) ? 1 : 0)));
    }
    const int ids[kEntries + 1] = {0, 1, 10, 20, 0};
    for (int e = 1; e <= kEntries; ++e)
        QVERIFY(param(QStringLiteral("vlan-id index=%1 %2").arg(e).arg(ids[e])));
    QVERIFY(m_rig.m_session.Command(QStringLiteral("ext sw58 vlan-port-vlan-all ") + QLatin1String(kPortVlans58))
                .value("ok").toBool());
    QVERIFY(m_rig.m_session.Command(QStringLiteral("ext sw58 mirroring-all ") + QLatin1String(kMirroring58))
                .value("ok").toBool());
}

void TestSettingsVlanActions::Open(const QByteArray &mac, bool waitForPass)
{
    // As the main window's OpenSwitchSettingWindow: open, then show
    // application-modal.
    m_display->OpenSwitch(mac);
    m_display->setWindowModality(Qt::ApplicationModal);
    m_display->show();
    if (!waitForPass)
        return;
    const auto threads = m_display->findChildren<CGRV8675DataUpdateThread *>();
    QVERIFY(!threads.isEmpty());
    CGRV8675DataUpdateThread *pass = threads.last();
    QTRY_VERIFY_WITH_TIMEOUT(pass->IsPassComplete(), 60000 * TimingSlack());
}

void TestSettingsVlanActions::ShowPort(int port)
{
    m_display->findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
    m_display->findChild<QListWidget *>("listwidget_port")->setCurrentRow(port - 1);
    // The tagged VLAN section, where the VLAN mode button is, opens by its
    // header.
    if (!m_display->m_sectionTagVlan.open)
        CellButton(Table(false), PORT_ITEM_TAG_VLAN_TITLE, 1)->click();
    QVERIFY(!Table(false)->isRowHidden(PORT_ITEM_VLAN_MODE));
}

QStringList TestSettingsVlanActions::Click(QPushButton *button, CUser &user)
{
    if (!button)
        return {QStringLiteral("no button")};
    if (!button->isEnabled())
        return {QStringLiteral("button \"%1\" disabled").arg(button->text())};
    return user.Run([button] { button->click(); });
}

QString TestSettingsVlanActions::Result()
{
    const QString progress = CGRV8675SettingCommon().getMessageTable(0);
    QMessageBox *box = ProgressBox();
    const bool came = QTest::qWaitFor([&] { return box->isVisible() && box->text() != progress && box->button(QMessageBox::Ok); },
                                      30000 * TimingSlack());
    if (!came)
        return QString();
    const QString text = box->text();
    box->button(QMessageBox::Ok)->click();
    return text;
}

QStringList TestSettingsVlanActions::Sets(const char *agent)
{
    QStringList sets;
    const QJsonArray entries = m_rig.m_session.Command(QStringLiteral("sets %1").arg(QLatin1String(agent))).value("sets").toArray();
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        if (e.contains("values")) {
            sets << QStringLiteral("%1=%2").arg(e.value("key").toString(), CSimSession::JsonText(e.value("values")));
            continue;
        }
        QStringList index;
        for (const QJsonValue &i : e.value("index").toArray())
            index << CSimSession::JsonText(i);
        sets << QStringLiteral("%1[%2]=%3").arg(e.value("key").toString(), index.join(QLatin1Char(',')),
                                                CSimSession::JsonText(e.value("value")));
    }
    return sets;
}

QMap<QString, int> TestSettingsVlanActions::Tables24()
{
    const auto *mac = reinterpret_cast<const uint8_t *>(k24.constData());
    QMap<QString, int> t;
    // A failed read shows as -1000 - its code.
    auto read = [&](const QString &key, const std::function<int(int32_t *)> &get) {
        int32_t v = -1;
        const int ret = get(&v);
        t.insert(key, ret == 0 ? v : -1000 - ret);
    };
    CNetworkController *c = m_controller;
    for (int p = 1; p <= kPorts24; ++p) {
        read(QStringLiteral("mode[%1]").arg(p), [&](int32_t *v) { return c->GetVlanPortMode(p, v, mac); });
        read(QStringLiteral("access[%1]").arg(p), [&](int32_t *v) { return c->GetVlanAccess(p, v, mac); });
        for (int e = 2; e <= kEntries; ++e)
            read(QStringLiteral("trunk[%1,%2]").arg(p).arg(e), [&](int32_t *v) { return c->GetVlanTrunk(p, v, e, mac); });
    }
    for (int e = 1; e <= kEntries; ++e)
        read(QStringLiteral("id[%1]").arg(e), [&](int32_t *v) { return c->GetVlanIdEntry(v, e, mac); });
    return t;
}

QStringList TestSettingsVlanActions::Changes(const QMap<QString, int> &before, const QMap<QString, int> &after)
{
    QStringList changes;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            changes << QStringLiteral("%1 %2->%3").arg(it.key()).arg(before.value(it.key())).arg(it.value());
    }
    return changes;
}

QList<vlanData> TestSettingsVlanActions::RegisteredNow() const
{
    QList<vlanData> list;
    m_rig.m_services.GetVlanIdList(&list);
    return list;
}

void TestSettingsVlanActions::Screenshot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("TZN_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// ---- The switch's VLAN list -----------------------------------------------------------------

void TestSettingsVlanActions::vlanListEdits_data()
{
    QTest::addColumn<int>("button");          // SW_ITEM_VLAN_ID: "新規", SW_ITEM_VLAN_1: the list
    QTest::addColumn<DialogEdit>("edit");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QStringList>("changes"); // of the switch's tables
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QStringList>("ports");   // the window's ports 1..5 afterwards
    QTest::addColumn<QString>("question");    // the details the question showed
    // Rows of the edit dialog: the new VLAN's row follows the three VLANs.
    auto table = [](QWidget *dialog) { return dialog->findChild<QTableWidget *>("tableWidget_switch"); };
    const CGRV8675SettingCommon texts;
    const QStringList members = {"mode1 a1 10:1,20:1", "mode1 a1 10:1,20:1", "mode1 a1 10:1,20:1",
                                 "mode1 a1 10:1,20:1", "mode0 a20 10:0,20:0"};

    QTest::newRow("新規 adds VLAN 30: registered, nothing sent")
        << int(SW_ITEM_VLAN_ID) << DialogEdit([table](QWidget *d) {
               QList<QLineEdit *> fields = table(d)->cellWidget(SW_ITEM_VLAN_1 + 3, 2)->findChildren<QLineEdit *>();
               std::sort(fields.begin(), fields.end(), [](QLineEdit *a, QLineEdit *b) { return a->y() < b->y(); });
               fields.at(0)->setText(QStringLiteral("30"));
               fields.at(1)->setText(QStringLiteral("audio"));
           })
        << QStringList() << QStringList() << "1/1:default,2/10:sales,3/20:dev,4/30:audio"
        << QStringList{"mode1 a1 10:1,20:1,30:0", "mode1 a1 10:1,20:1,30:0", "mode1 a1 10:1,20:1,30:0",
                       "mode1 a1 10:1,20:1,30:0", "mode0 a20 10:0,20:0,30:0"}
        << texts.getMessageTable(21) + "\n  30";
    QTest::newRow("VLAN 1 renames VLAN 10: registered, nothing sent")
        << int(SW_ITEM_VLAN_1) << DialogEdit([table](QWidget *d) {
               CellChild<QLineEdit>(table(d), SW_ITEM_VLAN_1 + 1, 2)->setText(QStringLiteral("office"));
           })
        << QStringList() << QStringList() << "1/1:default,2/10:office,3/20:dev" << members
        << texts.getMessageTable(22) + "\n  10\n";
    QStringList leave;
    for (int p = 1; p <= 4; ++p)
        leave << "vlan-id[3]=20" << QStringLiteral("vlan-trunk[%1,3]=0").arg(p);
    QTest::newRow("VLAN 1 deletes VLAN 20: ports 1-4 leave it, port 5 back on VLAN 1")
        << int(SW_ITEM_VLAN_1) << DialogEdit([table](QWidget *d) {
               CellChild<QCheckBox>(table(d), SW_ITEM_VLAN_1 + 2, 3)->setChecked(true);
           })
        << (leave << "vlan-access[5]=1")
        << QStringList{"access[5] 3->1", "trunk[1,3] 1->0", "trunk[2,3] 1->0", "trunk[3,3] 1->0", "trunk[4,3] 1->0"}
        << "1/1:default,2/10:sales"
        << QStringList{"mode1 a1 10:1", "mode1 a1 10:1", "mode1 a1 10:1", "mode1 a1 10:1", "mode0 a1 10:0"}
        << texts.getMessageTable(23) + "\n  20\n";
}

void TestSettingsVlanActions::vlanListEdits()
{
    REQUIRE_SIM();
    QFETCH(int, button);
    QFETCH(DialogEdit, edit);
    QFETCH(QStringList, sets);
    QFETCH(QStringList, changes);
    QFETCH(QString, registered);
    QFETCH(QStringList, ports);
    QFETCH(QString, question);
    Open(k24);
    const QMap<QString, int> before = Tables24();
    QCOMPARE(before.value("trunk[1,2]"), 1);
    QCOMPARE(before.value("access[5]"), 3);
    QVERIFY(m_rig.m_session.Clear());

    QTableWidget *sw = Table(true);
    CellButton(sw, SW_ITEM_VLAN_ID, 1)->click();   // the VLAN section opens
    CUser user(ProgressBox());
    user.Then(QStringLiteral("the edit dialog"), [] { return Screen("CGRV8675Setting"); }, [&](QWidget *d) {
        edit(d);
        Screenshot(d, QStringLiteral("vlan-edit-%1").arg(QTest::currentDataTag()));
        d->findChild<QPushButton *>("settingOK")->click();
    });
    user.ThenConfirm();
    QPushButton *clicked = button == SW_ITEM_VLAN_ID ? CellButton(sw, SW_ITEM_VLAN_ID, 3) : CellButton(sw, SW_ITEM_VLAN_1, 3);
    const QStringList problems = Click(clicked, user);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(user.m_details, QStringList{question});
    QCOMPARE(Result(), CGRV8675SettingCommon().getMessageTable(1));

    QCOMPARE(Sets("sw24"), sets);
    QCOMPARE(Changes(before, Tables24()), changes);
    QCOMPARE(Vlans(RegisteredNow()), registered);
    nowData_Switch now;
    nowData_Port port;
    m_display->CopyRecords(&now, &port);
    QCOMPARE(Vlans(now.vlanList), registered);
    QStringList held;
    for (int p = 1; p <= 5; ++p)
        held << PortText(port.vlan[p - 1]);
    QCOMPARE(held, ports);
    // The VLAN rows show the list: VLAN 1's own row, then one row each.
    const QList<vlanData> shown = RegisteredNow();
    for (int k = 1; k < shown.size(); ++k) {
        const int row = SW_ITEM_VLAN_1 + k;
        QTRY_VERIFY2_WITH_TIMEOUT(!sw->isRowHidden(row) && sw->item(row, 2)->text().contains(QString::number(shown.at(k).vlanId))
                                      && sw->item(row, 2)->text().contains(shown.at(k).name),
                                  qPrintable(sw->item(row, 2)->text()), 5000 * TimingSlack());
    }
    QVERIFY(sw->isRowHidden(SW_ITEM_VLAN_1 + shown.size()));
    sw->scrollToItem(sw->item(SW_ITEM_VLAN_1, 1));
    Screenshot(m_display, QStringLiteral("window-%1").arg(QTest::currentDataTag()));
}

// A deletion given up at the question (Escape, then the dialog's Cancel)
// sends nothing and is not kept: the next edit, a rename, deletes nothing.
void TestSettingsVlanActions::vlanDeletionCancelledStaysUndone()
{
    REQUIRE_SIM();
    Open(k24);
    const QMap<QString, int> before = Tables24();
    QVERIFY(m_rig.m_session.Clear());
    QTableWidget *sw = Table(true);
    QPointer<CGRV8675Setting> dialog;
    CUser giveUp(ProgressBox());
    giveUp.Then(QStringLiteral("the edit dialog"), [] { return Screen("CGRV8675Setting"); }, [&](QWidget *d) {
        dialog = qobject_cast<CGRV8675Setting *>(d);
        CellChild<QCheckBox>(d->findChild<QTableWidget *>("tableWidget_switch"), SW_ITEM_VLAN_1 + 2, 3)->setChecked(true);
        d->findChild<QPushButton *>("settingOK")->click();
    });
    giveUp.Then(QStringLiteral("the question"), [&giveUp] { return giveUp.Box(); },
                [](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
    giveUp.Then(QStringLiteral("the dialog again"),
                [&dialog]() -> QWidget * { return dialog && dialog->isVisible() && !dialog->messageBox() ? dialog.data() : nullptr; },
                [](QWidget *d) { d->findChild<QPushButton *>("settingCancel")->click(); });
    QStringList problems = Click(CellButton(sw, SW_ITEM_VLAN_1, 3), giveUp);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(!ProgressBox()->isVisible());
    QVERIFY(m_display->GetDeleteVlanList().isEmpty());
    QCOMPARE(Vlans(m_display->GetVlanList()), Vlans(Registered()));

    CUser rename(ProgressBox());
    rename.Then(QStringLiteral("the edit dialog"), [] { return Screen("CGRV8675Setting"); }, [](QWidget *d) {
        CellChild<QLineEdit>(d->findChild<QTableWidget *>("tableWidget_switch"), SW_ITEM_VLAN_1 + 1, 2)
            ->setText(QStringLiteral("office"));
        d->findChild<QPushButton *>("settingOK")->click();
    });
    rename.ThenConfirm();
    problems = Click(CellButton(sw, SW_ITEM_VLAN_1, 3), rename);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(Result(), CGRV8675SettingCommon().getMessageTable(1));
    QCOMPARE(Sets("sw24"), QStringList());
    QCOMPARE(Changes(before, Tables24()), QStringList());
    QCOMPARE(Vlans(RegisteredNow()), QStringLiteral("1/1:default,2/10:office,3/20:dev"));
}

// 32 VLANs, VLAN 1 included: "新規" adds the 32nd and refuses the 33rd.
void TestSettingsVlanActions::vlanLimit()
{
    REQUIRE_SIM();
    QList<vlanData> list = {V(1, 1, "default")};
    for (int k = 2; k <= 31; ++k)
        list << vlanData{k, 1000 + k, QStringLiteral("v%1").arg(1000 + k), 0};
    m_rig.m_services.SetVlanIdList(list);
    // "新規" looks at the window's list only: the pass need not end.
    Open(k24, false);
    QPushButton *add = CellButton(Table(true), SW_ITEM_VLAN_ID, 3);

    CUser first(ProgressBox());
    first.Then(QStringLiteral("the edit dialog"), [] { return Screen("CGRV8675Setting"); }, [](QWidget *d) {
        d->findChild<QPushButton *>("settingOK")->click();   // the proposal: VLAN 101
    });
    first.ThenConfirm();
    QStringList problems = Click(add, first);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(Result(), CGRV8675SettingCommon().getMessageTable(1));
    QCOMPARE(RegisteredNow().size(), 32);
    QCOMPARE(RegisteredNow().last(), V(32, 101, "VLAN101"));

    // The 33rd: the notice, and no dialog.
    CUser second(nullptr);
    QString notice;
    bool cancelShown = true;
    second.Then(QStringLiteral("the notice"), [this] { return ProgressBox()->isVisible() ? ProgressBox() : nullptr; },
                [&](QWidget *w) {
                    auto *box = static_cast<QMessageBox *>(w);
                    notice = box->text();
                    cancelShown = box->button(QMessageBox::Cancel) != nullptr;
                    box->button(QMessageBox::Ok)->click();
                });
    problems = Click(add, second);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(notice, CGRV8675SettingCommon().getMessageTable(3));
    QCOMPARE(notice, QStringLiteral("VLANは32個までしか登録できません。"));
    QVERIFY(!cancelShown);
    QCOMPARE(RegisteredNow().size(), 32);
    QCOMPARE(m_display->GetVlanList().size(), 32);
    QCOMPARE(Sets("sw24"), QStringList());
}

// A VLAN that a port's list did not hold is not ticked for that port after
// the VLAN list edit, whatever the port before it held: it would otherwise
// go to the switch with the port's next tagged VLAN edit.
void TestSettingsVlanActions::vlanAPortDidNotHold()
{
    REQUIRE_SIM();
    Open(k24);
    // Port 5's list names VLAN 99 where the others name VLAN 10 (port 4, just
    // before it, is a member of VLAN 10).
    m_display->LockData();
    QList<vlanData> &list5 = m_display->m_portData.vlan[4].vlanList;
    QCOMPARE(list5.first().vlanId, 10);
    list5[0] = V(9, 99, "other");
    m_display->UnlockData();

    CUser user(ProgressBox());
    user.Then(QStringLiteral("the edit dialog"), [] { return Screen("CGRV8675Setting"); }, [](QWidget *d) {
        CellChild<QLineEdit>(d->findChild<QTableWidget *>("tableWidget_switch"), SW_ITEM_VLAN_1 + 2, 2)
            ->setText(QStringLiteral("dev2"));
        d->findChild<QPushButton *>("settingOK")->click();
    });
    user.ThenConfirm();
    const QStringList problems = Click(CellButton(Table(true), SW_ITEM_VLAN_1, 3), user);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(Result(), CGRV8675SettingCommon().getMessageTable(1));
    nowData_Port port;
    m_display->CopyRecords(nullptr, &port);
    QCOMPARE(PortText(port.vlan[3]), QStringLiteral("mode1 a1 10:1,20:1"));
    QCOMPARE(PortText(port.vlan[4]), QStringLiteral("mode0 a20 10:0,20:0"));

    // Port 5's VLAN mode page shows VLAN 10 unticked; Cancel sends nothing.
    ShowPort(5);
    QString boxes;
    CUser look(ProgressBox());
    look.Then(QStringLiteral("the VLAN mode page"), [] { return Screen("CGRV8675Setting"); }, [&](QWidget *d) {
        auto *table = d->findChild<QTableWidget *>("tableWidget_port");
        for (int k = 0; k < 2; ++k) {
            auto *box = CellChild<QCheckBox>(table, PORT_ITEM_TRUNK_VLAN + k, 2);
            boxes += box ? QStringLiteral("%1%2 ").arg(box->text(), box->isChecked() ? "+" : "-") : QStringLiteral("? ");
        }
        d->findChild<QPushButton *>("settingCancel")->click();
    });
    const QStringList lookProblems = Click(CellButton(Table(false), PORT_ITEM_VLAN_MODE, 3), look);
    QVERIFY2(lookProblems.isEmpty(), qPrintable(lookProblems.join(QLatin1Char('\n'))));
    QCOMPARE(boxes, QStringLiteral("sales[VID=10]- dev2[VID=20]- "));
    QCOMPARE(Sets("sw24"), QStringList());
}

// ---- Tagged VLAN ---------------------------------------------------------------------------

void TestSettingsVlanActions::tagVlanScreenOnAGrv6958()
{
    REQUIRE_SIM();
    Open(k58);
    ShowPort(3);
    // Port 3: trunk, native 10, joins 20. To access and back to trunk: the
    // screen brings the memberships back, and they stay on the switch.
    QString before;
    QString after;
    CUser user(ProgressBox());
    user.Then(QStringLiteral("the tagged VLAN screen"), [] { return Screen("CGRV8675SettingTagVlan"); }, [&](QWidget *s) {
        auto *table = s->findChild<QTableWidget *>("tableWidget_port");
        auto *mode = CellChild<QComboBox>(table, 0, 2);
        auto boxes = [table] {
            QString text;
            for (int r = 2; r < table->rowCount(); ++r) {
                auto *box = CellChild<QCheckBox>(table, r, 2);
                text += QStringLiteral("%1%2%3 ").arg(box->isEnabled() ? "" : "!", box->text(), box->isChecked() ? "+" : "-");
            }
            return text;
        };
        before = boxes();
        mode->setCurrentIndex(0);
        mode->setCurrentIndex(1);
        after = boxes();
        Screenshot(s, QStringLiteral("tag-vlan-grv6958"));
        s->findChild<QPushButton *>("settingOK")->click();
    });
    user.ThenConfirm();
    const QStringList problems = Click(CellButton(Table(false), PORT_ITEM_VLAN_MODE, 3), user);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(before, QStringLiteral("1(default)- !10(sales)- 20(dev)+ "));
    QCOMPARE(after, before);
    QCOMPARE(Result(), CGRV8675SettingCommon().getMessageTable(1));
    QCOMPARE(Sets("sw58"), QStringList{"vlan-port-mode-all=[3,1,10,3,1,0,10,0,20,1]"});

    // The switch's answer for port 3: mode, native VLAN, members.
    QList<StBulkVlanPortVlanGroup> groups;
    QCOMPARE(m_controller->VlanPortVlanAll(reinterpret_cast<const uint8_t *>(k58.constData()), &groups), 0);
    QString port3;
    for (const StBulkVlanPortVlanGroup &g : groups) {
        if (g.m_header[0].Integer() != 3)
            continue;
        QStringList members;
        for (const StBulkElement &e : g.m_valueList)
            members << QString::number(e.Integer());
        port3 = QStringLiteral("mode=%1 vlan=%2 members=%3")
                    .arg(g.m_header[1].Integer())
                    .arg(g.m_header[2].Integer())
                    .arg(members.join(QLatin1Char(',')));
    }
    QCOMPARE(port3, QStringLiteral("mode=1 vlan=10 members=10,20"));
}

// On a GRV8675 the same button runs the item edit dialog's VLAN mode page:
// port 6, an access port of VLAN 1, becomes a trunk port joining VLAN 10.
void TestSettingsVlanActions::vlanModePageOnAGrv8675()
{
    REQUIRE_SIM();
    Open(k24);
    const QMap<QString, int> before = Tables24();
    QVERIFY(m_rig.m_session.Clear());
    ShowPort(6);
    CUser user(ProgressBox());
    user.Then(QStringLiteral("the VLAN mode page"), [] { return Screen("CGRV8675Setting"); }, [](QWidget *d) {
        auto *table = d->findChild<QTableWidget *>("tableWidget_port");
        CellChild<QComboBox>(table, PORT_ITEM_VLAN_MODE, 2)->setCurrentIndex(2);   // trunk
        CellChild<QCheckBox>(table, PORT_ITEM_TRUNK_VLAN, 2)->setChecked(true);    // VLAN 10
        d->findChild<QPushButton *>("settingOK")->click();
    });
    user.ThenConfirm();
    const QStringList problems = Click(CellButton(Table(false), PORT_ITEM_VLAN_MODE, 3), user);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(Result(), CGRV8675SettingCommon().getMessageTable(1));
    QCOMPARE(Sets("sw24"), (QStringList{"vlan-port-mode[6]=1", "vlan-id[2]=10", "vlan-trunk[6,2]=1", "vlan-id[3]=20",
                                        "vlan-trunk[6,3]=0"}));
    QCOMPARE(Changes(before, Tables24()), (QStringList{"mode[6] 0->1", "trunk[6,2] 0->1"}));
    nowData_Port port;
    m_display->CopyRecords(nullptr, &port);
    QCOMPARE(PortText(port.vlan[5]), QStringLiteral("mode1 a1 10:1,20:0"));
}

// ---- Port mirroring ------------------------------------------------------------------------

void TestSettingsVlanActions::mirroring_data()
{
    QTest::addColumn<DialogEdit>("edit");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QString>("switchHolds");
    QTest::newRow("sniffer 2 watching port 7 transmit") << DialogEdit([](QWidget *s) {
        auto *sniffer = s->findChild<QTableWidget *>("tableWidget_SnifferTarget");
        auto *monitor = s->findChild<QTableWidget *>("tableWidget_MonitoringPortInfo");
        CellChild<QComboBox>(sniffer, 0, 2)->setCurrentIndex(2);
        CellChild<QRadioButton>(monitor, 6, 1)->setChecked(true);
        CellChild<QComboBox>(monitor, 6, 3)->setCurrentIndex(2);
    }) << QStringList{"mirroring-all=[null,1,2,1,7,2]"} << "use=1 2:1[7/2]";
    QTest::newRow("使用しない switches mirroring off") << DialogEdit([](QWidget *s) {
        CellChild<QComboBox>(s->findChild<QTableWidget *>("tableWidget_SnifferTarget"), 0, 2)->setCurrentIndex(0);
    }) << QStringList{"mirroring-all=[null,0]"} << "use=0 ";
    QTest::newRow("unchanged: nothing sent") << DialogEdit([](QWidget *) {}) << QStringList() << "use=1 3:1[5/0]";
}

void TestSettingsVlanActions::mirroring()
{
    REQUIRE_SIM();
    QFETCH(DialogEdit, edit);
    QFETCH(QStringList, sets);
    QFETCH(QString, switchHolds);
    Open(k58);
    QVERIFY(m_rig.m_session.Clear());
    CUser user(ProgressBox());
    user.Then(QStringLiteral("the mirroring screen"), [] { return Screen("CGRV8675SettingMirroring"); }, [&](QWidget *s) {
        edit(s);
        s->findChild<QPushButton *>("settingOK")->click();
    });
    user.ThenConfirm();
    const QStringList problems = Click(CellButton(Table(true), SW_ITEM_PORT_MIRRORING, 3), user);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(Result(), QStringLiteral("設定が完了しました。"));
    QCOMPARE(Sets("sw58"), sets);

    auto text = [](const StMirroringAll &r) {
        QStringList groups;
        for (const StMirroringGroup &g : r.groups) {
            QStringList ports;
            for (const StMirroringPort &p : g.ports)
                ports << QStringLiteral("%1/%2").arg(p.port).arg(p.direction);
            groups << QStringLiteral("%1:%2[%3]").arg(g.snifferPort).arg(g.portCount).arg(ports.join(QLatin1Char(',')));
        }
        return QStringLiteral("use=%1 %2").arg(r.use).arg(groups.join(QLatin1Char(' ')));
    };
    StBulkMirroringAll wire;
    QCOMPARE(m_controller->GetMirroringAll(reinterpret_cast<const uint8_t *>(k58.constData()), &wire), 0);
    QCOMPARE(text(StMirroringAll{int(wire.m_entryCount.Integer()), MirroringGroupsFromWire(wire)}), switchHolds);
    // The window holds and shows what the switch holds.
    nowData_Switch now;
    m_display->CopyRecords(&now, nullptr);
    QCOMPARE(text(now.MirroringAll()), switchHolds);
    const QString shown = CGRV8675SettingCommon().getMirroringSettingString(now.MirroringAll());
    QTRY_VERIFY_WITH_TIMEOUT(Table(true)->item(SW_ITEM_PORT_MIRRORING, 2)->text().contains(shown), 5000 * TimingSlack());
}

TZN_TEST_MAIN(TestSettingsVlanActions)
#include "tst_settings_vlan_actions.moc"
